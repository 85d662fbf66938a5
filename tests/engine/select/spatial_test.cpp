// The spatial index: when a space gets one, reuse of unchanged chunks and of
// whole indexes, the rebuilds forced by what boxes depend on, query edges,
// and answers after random edits and undo steps against a plain scan.
#include "engine/select/spatial.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "doc/block.hpp"
#include "doc/extents.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/select/hit_draw.hpp"
#include "engine/select/select.hpp"
#include "render/space.hpp"

namespace kavrel::engine::spatial {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Drawing;
using doc::Entity;
using geom::Bounds2;
using geom::Vec2;

doc::Line seg(double x0, double y0, double x1, double y1) { return doc::Line{{x0, y0, 0}, {x1, y1, 0}}; }

doc::Handle add(Drawing& d, doc::EntityKind kind, std::string layer = "0") {
  doc::Common c;
  c.layer = std::move(layer);
  const doc::Handle h = *d.take_handle();
  d.model.mut().push(Entity{std::move(kind), std::move(c), h});
  return h;
}

// n unit lines side by side along x, line i at x = i.
Drawing lines(std::size_t n) {
  Drawing d = Drawing::bare();
  for (std::size_t i = 0; i < n; ++i) add(d, seg(static_cast<double>(i), 0, static_cast<double>(i), 1));
  return d;
}

class SpatialTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_cache(); }
  void TearDown() override { clear_cache(); }
};

TEST_F(SpatialTest, SmallSpacesAreScannedAndTheTwoHundredFiftySixthEntityBuildsAnIndex) {
  Drawing d = lines(255);
  EXPECT_EQ(index(d, doc::Space::model()), nullptr);
  add(d, seg(0, 5, 1, 5));
  const IndexRef ix = index(d, doc::Space::model());
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(ix->store.size(), 256u);
  EXPECT_EQ(index(d, doc::Space::paper("NoSuchLayout")), nullptr);
}

TEST_F(SpatialTest, AnUnchangedDrawingGetsTheSameIndexWithoutMeasuring) {
  const Drawing d = lines(3000);
  const IndexRef a = index(d, doc::Space::model());
  const Drawing copy = d;  // a copy shares its chunks
  const IndexRef b = index(copy, doc::Space::model());
  EXPECT_EQ(a, b);
}

TEST_F(SpatialTest, MovingOneEntityMeasuresOnlyItsChunk) {
  Drawing d = lines(10'000);
  const IndexRef first = index(d, doc::Space::model());
  ASSERT_EQ(first->measured_chunks, first->chunks.size());
  ASSERT_GE(first->chunks.size(), 9u);
  ASSERT_TRUE(d.modify_entity(doc::Handle(0x100 + 5000), [](Entity& e) {
    e.kind = seg(-50, -50, -49, -49);
  }));
  const IndexRef next = index(d, doc::Space::model());
  EXPECT_EQ(next->measured_chunks, 1u);
  EXPECT_EQ(next->query(Bounds2{{-50, -50}, {-49.5, -49.5}}, false), std::vector<std::uint32_t>{5000});
  // The old index still answers for the old drawing state.
  EXPECT_EQ(first->query(Bounds2{{-50, -50}, {-49.5, -49.5}}, false), std::vector<std::uint32_t>{});
}

TEST_F(SpatialTest, WhatBoxesDependOnForcesAFullMeasure) {
  struct Case {
    const char* what;
    void (*change)(Drawing&);
    bool full;
  };
  const Case cases[] = {
      {"DIMSCALE text with blanks equal to the real", [](Drawing& d) { d.header.mut().set("DIMSCALE", doc::HVal::from_str(" 2.5 ")); }, false},
      {"DIMSCALE changed", [](Drawing& d) { d.header.mut().set("DIMSCALE", doc::HVal::from_real(3.0)); }, true},
      {"block redefined under the same name",
       [](Drawing& d) {
         doc::Block b = *d.blocks->at("B");
         d.blocks.mut()["B"] = make_cow<doc::Block>(std::move(b));
       },
       true},
      {"dimension style changed", [](Drawing& d) { d.dim_styles.mut().front().scale = 7; }, true},
      {"layer frozen", [](Drawing& d) { d.layers.mut().front().frozen = true; }, true},
      {"ANNOALLVISIBLE 0", [](Drawing& d) { d.header.mut().set("ANNOALLVISIBLE", doc::HVal::from_int(0)); }, true},
  };
  for (const Case& c : cases) {
    clear_cache();
    Drawing d = lines(3000);
    d.header.mut().set("DIMSCALE", doc::HVal::from_real(2.5));
    d.blocks.mut()["B"] = make_cow<doc::Block>(doc::Block::named("B"));
    const IndexRef before = index(d, doc::Space::model());
    c.change(d);
    const IndexRef after = index(d, doc::Space::model());
    if (c.full) {
      EXPECT_EQ(after->measured_chunks, after->chunks.size()) << c.what;
    } else {
      EXPECT_EQ(after, before) << c.what;
    }
  }
}

TEST_F(SpatialTest, QueryEdges) {
  Drawing d = lines(300);
  const doc::Handle ray = add(d, doc::Ray{{{5, 5, 0}, {1, 0, 0}}});
  add(d, doc::XLine{{{5, 5, 0}, {0, 1, 0}}});
  // A hidden annotative object (a scale other than the current one, with
  // ANNOALLVISIBLE 0) has no box: it is never found but keeps its position,
  // so the entity after it is still 303.
  d.header.mut().set("ANNOALLVISIBLE", doc::HVal::from_int(0));
  doc::Text hidden;
  hidden.height = 1;
  hidden.value = "x";
  const doc::Handle h = add(d, hidden);
  ASSERT_TRUE(d.modify_entity(h, [](Entity& e) { e.common.set_anno_scales({doc::AnnoScale{"1:50", 1, 50}}); }));
  add(d, seg(1000, 1000, 1001, 1001));
  (void)ray;
  const IndexRef ix = index(d, doc::Space::model());
  ASSERT_NE(ix, nullptr);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ix->query(Bounds2{{5, 0}, {4, 1}}, true), (std::vector<std::uint32_t>{300, 301}));
  EXPECT_EQ(ix->query(Bounds2{{5, 0}, {4, 1}}, false), std::vector<std::uint32_t>{});
  EXPECT_EQ(ix->query(Bounds2{{nan, 0}, {4, 1}}, false), std::vector<std::uint32_t>{});
  EXPECT_EQ(ix->query(Bounds2{{-inf, 0}, {4, 1}}, false), std::nullopt);
  // Touching the box edge of line 7 (x = 7) finds it, and line 6 too.
  const auto touch = ix->query(Bounds2{{7, 1}, {7, 3}}, false);
  ASSERT_TRUE(touch);
  EXPECT_EQ(*touch, (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(ix->query(Bounds2{{1000.5, 1000.5}, {2000, 2000}}, false), std::vector<std::uint32_t>{303});
  EXPECT_EQ(ix->query(Bounds2{{-1e9, -1e9}, {1e9, 1e9}}, false)->size(), 301u);  // 300 lines + the far one
}

// A text is indexed by the box it is drawn in, not by the estimate from its
// characters beside it: a fitted TEXT between two points 10 apart (its sixty
// characters estimate far more) and an MTEXT whose second column stands
// right of its width are found where their glyphs are, and only there.
TEST_F(SpatialTest, TextsAreFoundWhereTheyAreDrawn) {
  doc::Text fitted;
  fitted.insert = {2000, 0, 0};
  fitted.align_pt = doc::Vec3{2010, 0, 0};
  fitted.height = 1;
  fitted.value = std::string(60, 'W');
  fitted.halign = doc::HAlign::Fit;
  doc::MText columns;
  columns.insert = {3000, 0, 0};
  columns.height = 1;
  columns.width = 10;
  for (int i = 0; i < 80; ++i) columns.contents += "words ";
  columns.columns = doc::MTextColumns{.count = 2, .gutter = 1, .height = 4, .heights = {}};
  Drawing d = lines(300);
  add(d, fitted);
  add(d, columns);
  const IndexRef ix = index(d, doc::Space::model());
  ASSERT_NE(ix, nullptr);
  std::uint32_t pos = 0;
  for (const doc::EntityRef& e : d.model->iter()) {
    if (pos++ < 300) continue;
    SCOPED_TRACE(pos - 1);
    const Bounds2 drawn = render::build_entity(d, *e, {}).extents;
    const Bounds2 estimate = doc::extents::entity_bounds(d, *e, 0);
    ASSERT_TRUE(drawn.is_valid());
    // Inside the drawn box it is found; in the estimate past it, not.
    const Vec2 mid = (drawn.min + drawn.max) * 0.5;
    EXPECT_EQ(ix->query(Bounds2{mid, mid}, false), std::vector<std::uint32_t>{pos - 1});
    if (estimate.max.x > drawn.max.x + 1 || estimate.max.x < drawn.max.x - 1) {
      const double x = (drawn.max.x + estimate.max.x) / 2;
      EXPECT_EQ(ix->query(Bounds2{{x, mid.y}, {x, mid.y}}, false),
                estimate.max.x > drawn.max.x ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{pos - 1});
    }
    if (estimate.min.y < drawn.min.y - 1) {
      const double y = (estimate.min.y + drawn.min.y) / 2;
      EXPECT_EQ(ix->query(Bounds2{{mid.x, y}, {mid.x, y}}, false), std::vector<std::uint32_t>{});
    }
  }
}

TEST_F(SpatialTest, TheFifthStateEvictsTheFirst) {
  const Drawing d = lines(300);
  const IndexRef first = index(d, doc::Space::model());
  std::vector<Drawing> others;
  for (int i = 0; i < 4; ++i) {
    Drawing o = d;
    add(o, seg(0, 0, static_cast<double>(i), 1));
    others.push_back(o);
    (void)index(others.back(), doc::Space::model());
  }
  const IndexRef again = index(d, doc::Space::model());
  EXPECT_NE(again, first);
  // Rebuilt from the cached neighbours' chunk records, not measured anew.
  EXPECT_LE(again->measured_chunks, 1u);
}

// A reference's box counts only block contents on visible layers; freezing
// such a layer must shrink the cached box.
TEST_F(SpatialTest, FreezingALayerInsideABlockShrinksTheReferencesBox) {
  Drawing d = lines(300);
  d.ensure_layer("Inner");
  doc::Block b = doc::Block::named("B");
  b.entities.push(Entity{seg(0, 0, 1, 0), doc::Common{}, *d.take_handle()});
  doc::Common inner;
  inner.layer = "Inner";
  b.entities.push(Entity{seg(0, 0, 500, 0), inner, *d.take_handle()});
  d.blocks.mut()["B"] = make_cow<doc::Block>(std::move(b));
  doc::Insert ins;
  ins.block = "B";
  ins.insert = {0, -100, 0};
  add(d, ins);
  const Bounds2 far{{400, -101}, {450, -99}};
  EXPECT_EQ(index(d, doc::Space::model())->query(far, false)->size(), 1u);
  d.layer_mut("Inner")->frozen = true;
  EXPECT_EQ(index(d, doc::Space::model())->query(far, false)->size(), 0u);
}

// Positions whose box (measured now, from scratch) touches the widened
// window.
std::vector<std::uint32_t> scan(const Drawing& d, const Bounds2& w) {
  const double pad = ((w.max.x - w.min.x) + (w.max.y - w.min.y)) * 1e-9 +
                     (std::fabs(w.min.x) + std::fabs(w.min.y) + std::fabs(w.max.x) + std::fabs(w.max.y)) * 1e-12 +
                     1e-300;
  const Bounds2 wide = w.grown(pad);
  std::vector<std::uint32_t> out;
  std::uint32_t pos = 0;
  for (const doc::EntityRef& e : d.model->iter()) {
    // A text counts where it is drawn, the rest by their stored extents.
    Bounds2 b = doc::extents::entity_bounds(d, *e, 0);
    if (select::detail::own_text(*e) && b.is_valid()) {
      b = select::detail::laid_out_box(d, *e, b, select::detail::MTextBy::Picture);
    }
    if (b.is_valid() && b.min.x <= wide.max.x && wide.min.x <= b.max.x && b.min.y <= wide.max.y &&
        wide.min.y <= b.max.y) {
      out.push_back(pos);
    }
    ++pos;
  }
  return out;
}

TEST_F(SpatialTest, RandomEditsAndUndoAnswerLikeAScan) {
  std::mt19937_64 rng(2026);
  std::uniform_real_distribution<double> coord(0, 1000);
  Drawing d = Drawing::bare();
  for (int i = 0; i < 4000; ++i) {
    const double x = coord(rng), y = coord(rng);
    if (i % 3 == 0) {
      add(d, doc::Circle{{x, y, 0}, 3});
    } else {
      add(d, seg(x, y, x + 5, y + 2));
    }
  }
  std::vector<Drawing> history;  // undo steps: earlier states of the drawing
  for (int step = 0; step < 150; ++step) {
    const auto handles = d.model->handles();
    const doc::Handle pick = handles[rng() % handles.size()];
    switch (rng() % 6) {
      case 0:
      case 1:
        history.push_back(d);
        ASSERT_TRUE(d.modify_entity(pick, [&](Entity& e) { e.kind = seg(coord(rng), coord(rng), coord(rng), coord(rng)); }));
        break;
      case 2:
        history.push_back(d);
        d.remove_entity(pick);
        break;
      case 3:
        history.push_back(d);
        for (int k = 0; k < 30; ++k) add(d, doc::Circle{{coord(rng), coord(rng), 0}, 1});
        break;
      case 4:
        history.push_back(d);
        d.model.mut().move_next_to(pick, handles[rng() % handles.size()], doc::Place::Before);
        break;
      default:
        if (!history.empty()) {  // undo
          d = history.back();
          history.pop_back();
        }
        break;
    }
    const IndexRef ix = index(d, doc::Space::model());
    ASSERT_NE(ix, nullptr);
    for (int q = 0; q < 4; ++q) {
      const double x = coord(rng), y = coord(rng);
      const Bounds2 w{{x, y}, {x + coord(rng) / 4, y + coord(rng) / 4}};
      ASSERT_EQ(ix->query(w, false), scan(d, w)) << "step " << step;
    }
  }
}

// Entities drawn in no spatial order, so every chunk spans the whole drawing
// and small windows are answered through each chunk's grid of occupied
// cells. Windows that end exactly on box edges, on cell edges and one step
// either side of them, and far outside, must answer as a scan does.
TEST_F(SpatialTest, ShuffledChunksAnswerLikeAScanAtBoxAndCellEdges) {
  struct Layout {
    const char* what;
    // The kind at grid place (i, j) of a 64 x 64 field of 8-unit cells.
    doc::EntityKind (*at)(int i, int j);
  };
  const Layout layouts[] = {
      {"short lines on cell edges",
       [](int i, int j) -> doc::EntityKind { return seg(8.0 * i, 8.0 * j, 8.0 * i + 8, 8.0 * j); }},
      {"points and circles",
       [](int i, int j) -> doc::EntityKind {
         if ((i + j) % 2 == 0) return doc::Point{{8.0 * i, 8.0 * j, 0}};
         return doc::Circle{{8.0 * i + 4, 8.0 * j + 4, 0}, 0.5};
       }},
      {"one column (an envelope of no width)",
       [](int, int j) -> doc::EntityKind { return seg(5, 8.0 * j, 5, 8.0 * j + 3); }},
      {"one row (an envelope of no height)",
       [](int i, int) -> doc::EntityKind { return seg(8.0 * i, 7, 8.0 * i + 2, 7); }},
      {"long lines over many cells among short ones",
       [](int i, int j) -> doc::EntityKind {
         if (i % 16 == 0) return seg(0, 8.0 * j, 512, 8.0 * j + 1);
         return seg(8.0 * i, 8.0 * j, 8.0 * i + 1, 8.0 * j + 1);
       }},
      {"one far-off line stretching the envelope",
       [](int i, int j) -> doc::EntityKind {
         if (i == 63 && j == 63) return seg(1e15, 1e15, 1e15 + 1, 1e15);
         return seg(8.0 * i, 8.0 * j, 8.0 * i + 1, 8.0 * j + 1);
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    clear_cache();
    std::vector<std::pair<int, int>> places;
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 64; ++j) places.emplace_back(i, j);
    }
    std::shuffle(places.begin(), places.end(), std::mt19937_64(63));
    Drawing d = Drawing::bare();
    for (const auto& [i, j] : places) add(d, layout.at(i, j));
    ASSERT_GE(d.model->chunks().size(), 4u);
    const IndexRef ix = index(d, doc::Space::model());
    ASSERT_NE(ix, nullptr);
    std::vector<Bounds2> windows = {
        Bounds2{{-1e9, -1e9}, {1e9, 1e9}}, Bounds2{{-10, -10}, {-9, -9}}, Bounds2{{600, 600}, {601, 601}},
        Bounds2{{0, 0}, {0, 0}},           Bounds2{{504, 504}, {504, 504}}, Bounds2{{1e15, 1e15}, {1e15, 1e15}},
    };
    // Every 97th entity: windows on its box corners, just before and just
    // after them, and a window ending on its lower edge.
    std::uint32_t pos = 0;
    for (const doc::EntityRef& e : d.model->iter()) {
      if (pos++ % 97 != 0) continue;
      const Bounds2 b = doc::extents::entity_bounds(d, *e, 0);
      for (const Vec2 c : {b.min, b.max, Vec2{b.min.x, b.max.y}}) {
        windows.push_back(Bounds2{c, c});
        const Vec2 below{std::nextafter(c.x, -1e300), std::nextafter(c.y, -1e300)};
        const Vec2 above{std::nextafter(c.x, 1e300), std::nextafter(c.y, 1e300)};
        windows.push_back(Bounds2{below, below});
        windows.push_back(Bounds2{above, above});
        windows.push_back(Bounds2{c - Vec2{3, 3}, c});
      }
      windows.push_back(Bounds2{b.min - Vec2{0.25, 0.25}, b.min - Vec2{0.125, 0.125}});
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-8, 520), side(0, 8);
    for (int k = 0; k < 200; ++k) {
      const double x = coord(rng), y = coord(rng);
      windows.push_back(Bounds2{{x, y}, {x + side(rng), y + side(rng)}});
    }
    for (const Bounds2& w : windows) {
      ASSERT_EQ(ix->query(w, false), scan(d, w)) << w.min.x << " " << w.min.y << " " << w.max.x << " " << w.max.y;
    }
  }
}

// The topmost object nearest the point within the tolerance, by measuring
// every object of model space.
std::optional<doc::Handle> pick_by_walk(const Drawing& d, double x, double y, double t) {
  std::vector<const Entity*> all;
  for (const doc::EntityRef& e : d.model->iter()) all.push_back(e.get());
  std::optional<doc::Handle> best;
  double best_d = std::numeric_limits<double>::infinity();
  for (auto it = all.rbegin(); it != all.rend() && best_d != 0; ++it) {
    const double dist = select::entity_distance(d, **it, x, y, t / 4);
    if (!(dist <= t)) continue;
    if (!best || dist < best_d - 1e-12) {
      best = (*it)->handle;
      best_d = dist;
    }
  }
  return best;
}

// The kind at place (i, j) of a 128 x 128 field of 8-unit cells.
using Place = doc::EntityKind (*)(int i, int j);

doc::EntityKind mixed_kind(int i, int j) {
  const double x = 8.0 * i, y = 8.0 * j;
  switch ((i + 3 * j) % 5) {
    case 0: return seg(x, y, x + 6, y + 3);
    case 1: return doc::Circle{{x + 4, y + 4, 0}, 3};
    case 2: return doc::Arc{{x + 4, y + 4, 0}, 3, 0.5, 2.5};
    case 3: {
      doc::LwPolyline pl;
      pl.vertices = {{{x, y}, 0, 0, 0}, {{x + 5, y}, 0.5, 0, 0}, {{x + 5, y + 5}, 0, 0, 0}};
      return pl;
    }
    default: {
      doc::Text t;
      t.insert = {x, y, 0};
      t.height = 2;
      t.value = "A-12";
      return t;
    }
  }
}

Drawing shuffled_field(Place at, int rows) {
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < rows; ++j) places.emplace_back(i, j);
  }
  std::shuffle(places.begin(), places.end(), std::mt19937_64(128));
  Drawing d = Drawing::bare();
  for (const auto& [i, j] : places) add(d, at(i, j));
  return d;
}

// Windows near the field (small ones are looked up in the chunk map, large
// ones walk every chunk) answer as a scan; picks as a walk over every object.
void expect_answers_like_a_walk(const Drawing& d, std::mt19937_64& rng, int windows, int picks) {
  const IndexRef ix = index(d, doc::Space::model());
  ASSERT_NE(ix, nullptr);
  std::uniform_real_distribution<double> coord(-20, 1044), side(0, 12), tol(0.05, 2);
  for (int k = 0; k < windows; ++k) {
    const double x = coord(rng), y = coord(rng);
    const double s = k % 10 == 0 ? side(rng) * 40 : side(rng);
    const Bounds2 w{{x, y}, {x + s, y + side(rng)}};
    ASSERT_EQ(ix->query(w, false), scan(d, w)) << w.min.x << " " << w.min.y << " " << w.max.x << " " << w.max.y;
  }
  for (int k = 0; k < picks; ++k) {
    const double x = coord(rng), y = coord(rng), t = tol(rng);
    ASSERT_EQ(select::pick(d, doc::Space::model(), x, y, t), pick_by_walk(d, x, y, t)) << x << " " << y << " " << t;
  }
}

// Objects drawn in no spatial order, so every chunk spans the drawing and
// small windows find their chunks through the map of which chunks lie where.
TEST_F(SpatialTest, ShuffledChunksFoundThroughTheChunkMapAnswerLikeAWalk) {
  struct Layout {
    const char* what;
    Place at;
  };
  const Layout layouts[] = {
      {"lines, circles, arcs, polylines and texts", mixed_kind},
      {"every twentieth a circle over much of the field (chunks listed everywhere)",
       [](int i, int j) -> doc::EntityKind {
         if ((i * 128 + j) % 20 == 0) return doc::Circle{{8.0 * i, 8.0 * j, 0}, 400};
         return mixed_kind(i, j);
       }},
      {"one circle around everything and one far-off line",
       [](int i, int j) -> doc::EntityKind {
         if (i == 5 && j == 5) return doc::Circle{{512, 512, 0}, 800};
         if (i == 77 && j == 3) return seg(1e7, 1e7, 1e7 + 1, 1e7);
         return mixed_kind(i, j);
       }},
      {"points only, many on one spot", [](int i, int j) -> doc::EntityKind {
         if (j % 4 == 0) return doc::Point{{300, 300, 0}};
         return doc::Point{{8.0 * i, 8.0 * j, 0}};
       }},
  };
  std::mt19937_64 rng(11);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    clear_cache();
    const Drawing d = shuffled_field(layout.at, 128);
    ASSERT_NE(index(d, doc::Space::model())->map, nullptr);
    expect_answers_like_a_walk(d, rng, 120, 60);
  }
}

// Edits leave the chunks they replace out of the map until enough have
// piled up to lay it again (over the same grid, or a new one once objects
// went far outside it); every state in between, and every undo, answers
// like a walk.
TEST_F(SpatialTest, TheChunkMapAnswersThroughEditsAndUndo) {
  Drawing d = shuffled_field(mixed_kind, 160);
  std::mt19937_64 rng(160);
  std::uniform_real_distribution<double> coord(0, 1024);
  std::vector<Drawing> history;
  std::set<const ChunkMap*> maps;
  bool saw_unmapped = false;
  for (int step = 0; step < 140; ++step) {
    const auto handles = d.model->handles();
    const doc::Handle h = handles[rng() % handles.size()];
    history.push_back(d);
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
        ASSERT_TRUE(d.modify_entity(h, [&](Entity& e) { e.kind = seg(coord(rng), coord(rng), coord(rng), coord(rng)); }));
        break;
      case 3:
        d.remove_entity(h);
        break;
      case 4:
        for (int k = 0; k < 40; ++k) add(d, doc::Circle{{coord(rng), coord(rng), 0}, 2});
        break;
      case 5:
        d.model.mut().move_next_to(h, handles[rng() % handles.size()], doc::Place::Before);
        break;
      case 6:
        if (step > 100) {  // far outside the grid the map was laid on
          ASSERT_TRUE(d.modify_entity(h, [&](Entity& e) { e.kind = seg(-5000, -5000, -4990, -4995); }));
        }
        break;
      default:
        history.pop_back();
        if (!history.empty()) {  // undo
          d = history.back();
          history.pop_back();
        }
        break;
    }
    const IndexRef ix = index(d, doc::Space::model());
    ASSERT_NE(ix, nullptr);
    if (ix->map) maps.insert(ix->map.get());
    saw_unmapped = saw_unmapped || !ix->unmapped.empty();
    expect_answers_like_a_walk(d, rng, 3, 1);
    ASSERT_EQ(ix->query(Bounds2{{-5000, -5000}, {-4995, -4990}}, false), scan(d, Bounds2{{-5000, -5000}, {-4995, -4990}}))
        << "step " << step;
  }
  EXPECT_TRUE(saw_unmapped);
  EXPECT_GE(maps.size(), 3u);
}

// Lookups from several threads share the cache: each thread edits its own
// copy of one drawing and must still get answers for its own state.
TEST_F(SpatialTest, ConcurrentLookupsAnswerForTheirOwnDrawing) {
  const Drawing shared = lines(3000);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, &failures, t] {
      Drawing mine = shared;
      for (int i = 0; i < 20; ++i) {
        const double x = 5000.0 + t * 100 + i;
        add(mine, seg(x, 0, x, 1));
        const IndexRef ix = index(mine, doc::Space::model());
        const auto found = ix->query(Bounds2{{x, 0}, {x, 1}}, false);
        if (!found || found->size() != 1 || found->front() != 3000u + static_cast<std::uint32_t>(i)) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::spatial
