// The canvas as the user meets it in a frame without a window: the screen
// transform, zoom at the cursor, panning, extents, the tile layout, the grid
// at several scales and when the cached display list is rebuilt.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "engine/chunk_memo.hpp"
#include "engine/select/spatial.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/grid.hpp"
#include "ui/canvas/grips.hpp"
#include "ui/control/widgets.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "render/dim.hpp"
#include "render/space.hpp"
#include "ui/canvas/view_control.hpp"
#include "ui/gpu/canvas_gpu.hpp"
#include "ui/gpu/mesh.hpp"

namespace kavrel::ui::canvas {
namespace {
namespace KAVREL_UNITY_ID {

// Short lines 10 units apart along the x axis, far more than are drawn in
// part: views at x = 150,000 and beyond still find lines.
constexpr std::uint64_t kLargeSpace = 20'010;
static_assert(kLargeSpace > kPartFrom);

TEST(ScreenView, MapsDrawingPointsWithYUpAndBack) {
  const ScreenView v{{{100, 50}, {500, 350}}, {10, 20}, 4};
  struct Case {
    geom::Vec2 world;
    ScreenPt screen;
  };
  const Case cases[] = {{{10, 20}, {300, 200}}, {{11, 20}, {304, 200}}, {{10, 21}, {300, 196}}, {{-40, -17.5}, {100, 350}}};
  for (const Case& c : cases) {
    EXPECT_EQ(v.to_screen(c.world), c.screen) << c.world.x << "," << c.world.y;
    const geom::Vec2 back = v.to_world(c.screen);
    EXPECT_NEAR(back.x, c.world.x, 1e-9);
    EXPECT_NEAR(back.y, c.world.y, 1e-9);
  }
  const geom::Bounds2 vis = v.visible();
  EXPECT_DOUBLE_EQ(vis.min.x, -40);
  EXPECT_DOUBLE_EQ(vis.max.x, 60);
  EXPECT_DOUBLE_EQ(vis.min.y, -17.5);
  EXPECT_DOUBLE_EQ(vis.max.y, 57.5);
}

TEST(ScreenView, ZoomLevelIsThePowerOfTwoOfUnitsPerPoint) {
  const std::pair<double, std::int32_t> cases[] = {{1, 0}, {0.5, 1}, {0.4, 1}, {2, -1}, {3, -2}, {1e-300, 996},
                                                   {0, INT32_MAX}, {1e300, -997}};
  for (auto [scale, level] : cases) EXPECT_EQ(zoom_level(scale), level) << scale;
}

TEST(ViewControl, TilesAreLaidOutFromTheBottomLeftAndShrunkByAPoint) {
  std::vector<engine::ModelTile> tiles(2);
  tiles[0].rect = {{0, 0}, {0.5, 1}};
  tiles[1].rect = {{0.5, 0.5}, {1.5, 1}};  // clamped to the canvas
  tiles[1].active = true;
  const ScreenRect canvas{{10, 20}, {410, 220}};
  const auto layout = tile_rects(canvas, tiles);
  ASSERT_EQ(layout.size(), 2u);
  EXPECT_EQ(layout[0].first, (ScreenRect{{11, 21}, {209, 219}}));
  EXPECT_EQ(layout[1].first, (ScreenRect{{211, 21}, {409, 119}}));
  EXPECT_EQ(active_rect(canvas, layout), layout[1].first);
  EXPECT_EQ(active_rect(canvas, {}), canvas);
}

TEST(ViewControl, WheelZoomFactorFollowsZoomfactorWithinItsBounds) {
  struct Case {
    double dy;
    std::uint32_t zoomfactor;
    double factor;
  } const cases[] = {
      {50, 60, std::exp(50.0 / 300)}, {-50, 60, std::exp(-50.0 / 300)}, {50, 1, std::exp(50.0 / 300 * 3 / 60)},
      {50, 500, std::exp(50.0 / 300 * 100 / 60)}, {1e9, 60, std::exp(40.0)}, {INFINITY, 60, 1}, {NAN, 60, 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(wheel_zoom_factor(c.dy, c.zoomfactor), c.factor) << c.dy;
}

// The running application's canvas, driven by the input layer.
struct CanvasRun : ::testing::Test {
  HeadlessApp h;
  CanvasState& state() { return h.app.canvas; }
  engine::View view() { return h.app.session.state()->view(); }
  void SetUp() override {
    h.app.own_title_bar = false;
    h.frames(2);
    ASSERT_TRUE(state().view.has_value());
  }
};

TEST_F(CanvasRun, WheelZoomKeepsThePointUnderTheCursorInPlace) {
  const ScreenRect r = *state().canvas_rect;
  // The toolkit rounds the pointer position to whole points.
  const ScreenPt at{std::floor(r.min.x + r.width() * 0.3f), std::floor(r.min.y + r.height() * 0.7f)};
  for (float notches : {1.0f, -2.0f}) {
    const geom::Vec2 before = state().view->to_world(at);
    const double height = view().height;
    h.layer.push(InputEvent::pointer_move(at.x, at.y));
    h.frames(1);
    h.layer.push(InputEvent::wheel(0, notches));
    h.frames(2);
    EXPECT_NEAR(view().height, height / std::exp(notches * 50.0 / 300), height * 1e-9) << notches;
    const geom::Vec2 after = state().view->to_world(at);
    EXPECT_NEAR(after.x, before.x, height * 1e-6);
    EXPECT_NEAR(after.y, before.y, height * 1e-6);
  }
}

TEST_F(CanvasRun, MiddleDragPansTheDrawingAlongAndDoubleClickShowsExtents) {
  const ScreenRect r = *state().canvas_rect;
  const ScreenPt c = r.center();
  const engine::View before = view();
  const double scale = state().view->scale;
  h.layer.push(InputEvent::pointer_move(c.x, c.y));
  h.layer.push(InputEvent::pointer_button(2, true, c.x, c.y));
  h.frames(2);
  h.layer.push(InputEvent::pointer_move(c.x + 40, c.y - 30));
  h.frames(2);
  h.layer.push(InputEvent::pointer_button(2, false, c.x + 40, c.y - 30));
  h.frames(2);
  EXPECT_NEAR(view().center.x, before.center.x - 40 / scale, 1e-9);
  EXPECT_NEAR(view().center.y, before.center.y - 30 / scale, 1e-9);
  EXPECT_EQ(view().height, before.height);
  EXPECT_FALSE(state().pan_anchor.has_value());

  (void)h.app.session.cmdline("line 100,100 140,120");
  (void)h.app.session.cmdline("");
  for (int i = 0; i < 2; ++i) {
    h.layer.push(InputEvent::pointer_button(2, true, c.x, c.y));
    h.frames(1);
    h.layer.push(InputEvent::pointer_button(2, false, c.x, c.y));
    h.frames(1);
  }
  h.frames(1);
  const geom::Bounds2 vis = state().view->visible();
  EXPECT_LE(vis.min.x, 100);
  EXPECT_GE(vis.max.x, 140);
  EXPECT_LE(vis.min.y, 100);
  EXPECT_GE(vis.max.y, 120);
  EXPECT_LT(vis.max.x - vis.min.x, 200) << "the view hugs the drawing";
}

TEST_F(CanvasRun, DraggingUpDuringRealtimeZoomZoomsIn) {
  ASSERT_TRUE(h.app.session.cmdline("zoom"));
  ASSERT_TRUE(h.app.session.cmdline(""));
  ASSERT_TRUE(h.app.session.realtime_zoom_active()) << h.app.session.prompt_text();
  const double before = view().height;
  const ScreenPt c = state().canvas_rect->center();
  h.layer.push(InputEvent::pointer_move(c.x, c.y));
  h.layer.push(InputEvent::pointer_button(0, true, c.x, c.y));
  h.frames(2);
  for (int i = 1; i <= 5; ++i) {
    h.layer.push(InputEvent::pointer_move(c.x, c.y - 20.0f * i));
    h.frames(1);
  }
  h.layer.push(InputEvent::pointer_button(0, false, c.x, c.y - 100));
  h.frames(2);
  EXPECT_LT(view().height, before * 0.9);
  // Without the real-time prompt the same drag leaves the view alone.
  h.app.session.cancel();
  const double now = view().height;
  h.layer.push(InputEvent::pointer_button(0, true, c.x, c.y));
  h.frames(2);
  h.layer.push(InputEvent::pointer_move(c.x, c.y - 100));
  h.frames(2);
  h.layer.push(InputEvent::pointer_button(0, false, c.x, c.y - 100));
  h.frames(2);
  EXPECT_EQ(view().height, now);
}

TEST_F(CanvasRun, ClickingAnInactiveTileMakesItActiveAndOnlyThat) {
  doc::VportConfig c;
  c.name = "*Active";
  c.tiles = {doc::VportTile{{0, 0}, {0.5, 1}, {1, 1}, 5, 0}, doc::VportTile{{0.5, 0}, {1, 1}, {20, 20}, 8, 0}};
  (*h.app.session.doc_mut())->vport_configs.mut().push_back(c);
  h.frames(1);
  const ScreenRect canvas = *state().canvas_rect;
  ASSERT_LT(canvas.width(), 500) << "the active view is the left tile";
  const std::size_t entities = h.app.session.drawing()->model->size();
  const float x = canvas.max.x + canvas.width() / 2, y = canvas.center().y;
  h.layer.push(InputEvent::pointer_move(x, y));
  h.layer.push(InputEvent::pointer_button(0, true, x, y));
  h.frames(1);
  h.layer.push(InputEvent::pointer_button(0, false, x, y));
  h.frames(2);
  const auto tiles = h.app.session.model_tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_TRUE(tiles[1].active);
  EXPECT_EQ(view().center, (geom::Vec2{20, 20}));
  EXPECT_GT(state().canvas_rect->min.x, canvas.max.x) << "the right tile is the active view now";
  EXPECT_EQ(h.app.session.drawing()->model->size(), entities) << "the click was no point input";
}

TEST_F(CanvasRun, TheListIsRebuiltOnlyWhenItsStampChanges) {
  const std::uint64_t g0 = state().list_generation;
  ASSERT_GT(g0, 0u);
  h.frames(3);
  EXPECT_EQ(state().list_generation, g0) << "an idle frame reuses the list";

  // Panning never rebuilds; zooming within one power of two does not either.
  const engine::View v = view();
  const double level_height = std::exp2(std::floor(std::log2(v.height / state().view->rect.height())));
  const double rect_h = state().view->rect.height();
  auto d = h.app.session.state_mut();
  ASSERT_TRUE(d);
  (*d)->set_view_quiet({{v.center.x + 3, v.center.y - 2}, level_height * rect_h * 1.1});
  h.frames(1);
  const std::uint64_t g1 = state().list_generation;
  (*d)->set_view_quiet({{v.center.x - 7, v.center.y + 1}, level_height * rect_h * 1.9});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1);
  // Zooming out two powers of two keeps the (finer) list, in by one too; in
  // by two the chords would stray by more than a point, and out by three the
  // list is far finer than needed: those rebuild, and so does an edit.
  for (const double k : {2.1, 4.1, 0.6, 1.0}) {
    (*d)->set_view_quiet({v.center, level_height * rect_h * k});
    h.frames(1);
    EXPECT_EQ(state().list_generation, g1) << k;
  }
  (*d)->set_view_quiet({v.center, level_height * rect_h * 0.3});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1 + 1);
  EXPECT_EQ(state().list_stamp->zoom_level, zoom_level(state().view->scale));
  (*d)->set_view_quiet({v.center, level_height * rect_h * 1.5});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1 + 1) << "back out by two levels";
  (*d)->set_view_quiet({v.center, level_height * rect_h * 2.5});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1 + 2) << "out by three levels";
  (*d)->set_view_quiet({v.center, level_height * rect_h * 2.1});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1 + 2);
  const std::size_t prims = state().list->prims.size();
  (void)h.app.session.cmdline("line 0,0 1,1");
  (void)h.app.session.cmdline("");
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1 + 3);
  EXPECT_EQ(state().list->prims.size(), prims + 1);
  // The lineweight display switch rebuilds too.
  h.app.session.settings.lwdisplay = !h.app.session.settings.lwdisplay;
  h.frames(1);
  EXPECT_EQ(state().list_generation, g1 + 4);
}

// Typed, scripted and menu view changes move the camera only: the list (and
// so the GPU mesh stamped like it) is not rebuilt, while the view changes.
TEST_F(CanvasRun, ViewCommandsReuseTheList) {
  (void)h.app.session.cmdline("line 0,0 10,10");
  (void)h.app.session.cmdline("");
  (void)h.app.session.cmdline("zoom e");
  h.frames(2);
  const std::uint64_t g = state().list_generation;
  const auto run = [&](std::string_view id, std::string_view params) {
    return h.app.session.execute(id, parse_json(params).value());
  };
  const std::string_view typed[] = {"pan 0,0 1,1", "zoom 2x", "zoom 0.5x", "-pan", "zoom c 5,5 20", "zoom p"};
  for (const std::string_view line : typed) {
    const engine::View before = view();
    if (line == "-pan") {
      ASSERT_TRUE(run("pan.right", "{}"));
    } else {
      ASSERT_TRUE(h.app.session.cmdline(line)) << line;
    }
    h.frames(1);
    EXPECT_NE(view(), before) << line;
    EXPECT_EQ(state().list_generation, g) << line;
  }
  for (const std::string_view id : {"zoom.in", "zoom.out", "pan.up", "zoom.extents", "redraw"}) {
    ASSERT_TRUE(run(id, "{}")) << id;
    h.frames(1);
    EXPECT_EQ(state().list_generation, g) << id;
  }
  // REGEN rebuilds.
  ASSERT_TRUE(h.app.session.cmdline("regen"));
  h.frames(1);
  EXPECT_EQ(state().list_generation, g + 1);
}

// Edits patch the list: only what they changed is drawn again, and the
// list is the one a build of the whole space makes; REGEN builds it whole.
TEST_F(CanvasRun, EditsPatchTheListToTheOneAWholeBuildMakes) {
  for (const char* line : {"line 0,0 10,10", "circle 5,5 3", "line 20,0 30,5", "text 0,-5 2 0 Ab"}) {
    (void)h.app.session.cmdline(line);
    (void)h.app.session.cmdline("");
  }
  (void)h.app.session.cmdline("zoom e");
  h.frames(2);
  ASSERT_TRUE(state().list.has_value());
  const auto same_as_whole = [&](const char* what) {
    SCOPED_TRACE(what);
    render::DisplayList whole;
    render::build_space(whole, *h.app.session.drawing(), doc::Space::model(),
                        list_options(h.app.session, state().view->scale), /*plot=*/false);
    const render::DisplayList& shown = *state().list;
    ASSERT_EQ(shown.prims.size(), whole.prims.size());
    std::vector<geom::Vec2> a, b;
    for (std::size_t i = 0; i < whole.prims.size(); ++i) {
      const render::DPrim &p = shown.prims[i], &q = whole.prims[i];
      EXPECT_TRUE(p.owner == q.owner && p.kind == q.kind && p.rgb == q.rgb && p.count == q.count) << i;
      const auto pa = shown.corners(p, a), qb = whole.corners(q, b);
      EXPECT_TRUE(std::equal(pa.begin(), pa.end(), qb.begin(), qb.end())) << i;
    }
  };
  const std::vector<doc::Handle> handles = h.app.session.drawing()->model->handles();
  ASSERT_EQ(handles.size(), 4u);
  const auto run = [&](std::string_view id, JsonValue params) {
    ASSERT_TRUE(h.app.session.execute(id, params)) << id;
    h.frames(1);
  };
  run("move", JsonObject{{"handles", JsonArray{handles[1].hex()}}, {"delta", JsonArray{4.0, 1.0}}});
  EXPECT_GT(state().list_patched_vertices, 0u) << "the move was patched in";
  same_as_whole("move");
  run("erase", JsonObject{{"handles", JsonArray{handles[0].hex()}}});
  same_as_whole("erase");
  run("undo", JsonObject{});
  same_as_whole("undo");
  run("regen", JsonObject{});
  EXPECT_EQ(state().list_patched_vertices, 0u) << "REGEN builds the whole list";
  same_as_whole("regen");
}

// A model space of kPartFrom entities or more is drawn in part: what lies
// near the view, found by the spatial index, at the view's detail. Moving
// within the part keeps the list, leaving it builds the part there, a view
// of everything builds the whole space; nothing is cut short on the way.
// Closing the drawing lets go of all of it.
TEST_F(CanvasRun, ALargeModelSpaceIsDrawnNearTheViewAndLetGoOnClose) {
  // Short lines 10 units apart along the x axis: line i from (10i, 0).
  const std::uint64_t n = kLargeSpace;
  std::vector<doc::Handle> handles;
  {
    auto d = h.app.session.doc_mut();
    ASSERT_TRUE(d);
    for (std::uint64_t i = 0; i < n; ++i) {
      const double x = 10.0 * static_cast<double>(i);
      handles.push_back(*(*d)->add(doc::Space::model(), doc::Common{}, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
    }
  }
  const auto owners = [&] {
    std::set<std::uint64_t> out;
    for (const render::DPrim& p : state().list->prims) out.insert(p.owner);
    return out;
  };
  const auto shows = [&](std::size_t i) { return owners().contains(handles[i].value); };
  auto d = h.app.session.state_mut();
  ASSERT_TRUE(d);
  (*d)->set_view_quiet({{5000, 0}, 100});
  h.frames(1);
  ASSERT_TRUE(state().list_region.has_value());
  const geom::Bounds2 shown = state().view->visible();
  EXPECT_TRUE(shows(500));
  EXPECT_FALSE(shows(0));
  EXPECT_FALSE(shows(n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    if (x + 1 >= shown.min.x && x <= shown.max.x) {
      ASSERT_TRUE(shows(i)) << "line " << i << " is in the view";
    }
  }
  EXPECT_LT(state().list->prims.size(), 100u);
  const std::uint64_t g = state().list_generation;
  (*d)->set_view_quiet({{5015, 10}, 100});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g) << "a pan within the part keeps the list";
  (*d)->set_view_quiet({{150000, 0}, 100});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g + 1);
  EXPECT_TRUE(shows(15000));
  EXPECT_FALSE(shows(500));
  // (Built beside the canvas: the toolkit's painter, the canvas's path
  // without a GPU, cannot take this many lines in one frame.)
  {
    CanvasState all;
    const ScreenView everything = ScreenView::fit(*state().canvas_rect, {100000, 0}, 300000);
    ASSERT_TRUE(refresh_list(h.app.session, all, everything.scale, everything.visible()));
    EXPECT_FALSE(all.list_region.has_value()) << "everything is shown: the whole space";
    EXPECT_EQ(all.list->prims.size(), n);
    EXPECT_FALSE(limit_notice(*all.list).has_value());
  }
  // Closing the only drawing: the canvas keeps nothing of it, nor does
  // anything else (the properties palette's selection summary held it).
  const std::weak_ptr<const doc::Drawing> closed = h.app.session.state()->drawing;
  ASSERT_TRUE(state().list_drawing);
  h.app.session.documents.clear();
  h.frames(1);
  EXPECT_FALSE(state().list.has_value());
  EXPECT_FALSE(state().list_drawing);
  EXPECT_FALSE(state().mesh_key.has_value());
  EXPECT_FALSE(state().parametric);
  EXPECT_TRUE(closed.expired()) << "the closed drawing is still held";
}

// Closing one drawing while another stays open lets go of all that was kept
// for the closed one: the canvas's list and mesh, the spatial index a pick
// or a selection built on it and the after-command pass's look at it (both
// hold the drawing's entities).
TEST_F(CanvasRun, ClosingOneOfTwoDrawingsLetsGoOfTheClosedOne) {
  {
    auto d = h.app.session.doc_mut();
    ASSERT_TRUE(d);
    for (std::uint64_t i = 0; i < kLargeSpace; ++i) {
      const double x = 10.0 * static_cast<double>(i);
      ASSERT_TRUE((*d)->add(doc::Space::model(), doc::Common{}, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
      // A dimension in every chunk, so the pass looks into each one.
      if (i % 500 == 0) {
        doc::Dimension dim;
        dim.kind.v = doc::DimKind::Linear{};
        dim.p13 = {x, 0, 0};
        dim.p14 = {x + 1, 0, 0};
        dim.defpt = {x, 2, 0};
        ASSERT_TRUE((*d)->add(doc::Space::model(), doc::Common{}, doc::EntityKind(dim)));
      }
    }
  }
  h.frames(2);
  ASSERT_TRUE(state().list_drawing);
  // The worker took the after-command pass's first look beside the index,
  // so the first edit need not.
  ASSERT_TRUE(state().index_warmup.valid());
  state().index_warmup.wait();
  EXPECT_GE(engine::ChunkMemo::held_chunks(), h.app.session.state()->drawing->model->chunks().size());
  std::weak_ptr<const doc::Drawing> closed;
  std::weak_ptr<const doc::Chunk> chunk;
  {
    const engine::SharedDrawing shown = h.app.session.state()->drawing;
    ASSERT_TRUE(engine::spatial::index(*shown, doc::Space::model()));
    closed = shown;
    chunk = shown->model->chunks().front();
  }
  const std::uint64_t first = h.app.session.state()->uid;
  (void)h.app.session.new_drawing(/*metric=*/false);
  h.frames(2);
  ASSERT_EQ(h.app.session.documents.size(), 2u);
  ASSERT_TRUE(h.app.session.execute("close", JsonObject{{"index", JsonValue(std::uint64_t{0})}, {"discard", true}}));
  h.frames(2);
  ASSERT_EQ(h.app.session.documents.size(), 1u);
  EXPECT_NE(h.app.session.state()->uid, first);
  EXPECT_TRUE(closed.expired()) << "the closed drawing is still held";
  EXPECT_TRUE(chunk.expired()) << "the closed drawing's entities are still held";
  EXPECT_EQ(engine::ChunkMemo::held_chunks(), 0u);
}

// A large drawing just fitted to its extents (as after opening) is drawn
// whole at once: the view shows all of it, so no part is looked for (the
// spatial index is not built only to learn the drawing's extent), and views
// within it keep the list. Invisible entities far out, which no extent
// counts, do not make the list a part either. (Few are visible: the
// toolkit's painter, the canvas's path without a GPU, cannot take a large
// list in one frame.)
TEST_F(CanvasRun, ALargeDrawingFittedToItsExtentsIsDrawnWholeAtOnce) {
  constexpr std::uint64_t kShown = 10;
  {
    auto d = h.app.session.doc_mut();
    ASSERT_TRUE(d);
    for (std::uint64_t i = 0; i < kShown; ++i) {
      const double x = 10.0 * static_cast<double>(i);
      ASSERT_TRUE((*d)->add(doc::Space::model(), doc::Common{}, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
    }
    doc::Common hidden;
    hidden.visible = false;
    for (std::uint64_t i = 0; i < kPartFrom; ++i) {
      const double x = 1e5 + 10.0 * static_cast<double>(i);
      ASSERT_TRUE((*d)->add(doc::Space::model(), hidden, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
    }
  }
  state().zoom_extents_next = true;
  h.frames(1);
  ASSERT_TRUE(state().list.has_value());
  EXPECT_FALSE(state().list_region.has_value()) << "the view shows the whole drawing";
  EXPECT_EQ(state().list->prims.size(), kShown);
  const std::uint64_t g = state().list_generation;
  auto d = h.app.session.state_mut();
  ASSERT_TRUE(d);
  const engine::View fitted = view();
  (*d)->set_view_quiet({{fitted.center.x + 20, fitted.center.y}, fitted.height});
  h.frames(1);
  EXPECT_EQ(state().list_generation, g) << "a pan keeps the whole list";
  // A list built anew for a view that holds the drawing's known extents is
  // whole too; one for a view of a part of it looks for its part.
  (*d)->set_view_quiet(fitted);
  state().list.reset();
  state().list_stamp.reset();
  h.frames(1);
  ASSERT_TRUE(state().list.has_value());
  EXPECT_FALSE(state().list_region.has_value()) << "the view holds the extents";
  EXPECT_EQ(state().list->prims.size(), kShown);
  (*d)->set_view_quiet({{fitted.center.x - 30, fitted.center.y}, fitted.height / 8});
  state().list.reset();
  state().list_stamp.reset();
  h.frames(1);
  ASSERT_TRUE(state().list.has_value());
  EXPECT_TRUE(state().list_region.has_value());
}

// With background builds (the windowed canvas) a list of the same drawing
// seen anew is built on a worker: the old list stays until the new one is
// done and serves. An edit is built at once.
TEST_F(CanvasRun, ViewChangesOfTheSameDrawingAreBuiltBesideTheOldList) {
  std::vector<doc::Handle> handles;
  {
    auto d = h.app.session.doc_mut();
    ASSERT_TRUE(d);
    for (std::uint64_t i = 0; i < kLargeSpace; ++i) {
      const double x = 10.0 * static_cast<double>(i);
      handles.push_back(*(*d)->add(doc::Space::model(), doc::Common{}, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
    }
  }
  CanvasState cs;
  cs.background_builds = true;
  const ScreenRect rect{{0, 0}, {800, 500}};
  const auto at = [&](double x) { return ScreenView::fit(rect, {x, 0}, 100); };
  const auto owns = [&](std::size_t i) {
    return std::any_of(cs.list->prims.begin(), cs.list->prims.end(),
                       [&](const render::DPrim& p) { return p.owner == handles[i].value; });
  };
  const auto refresh = [&](const ScreenView& v) { return refresh_list(h.app.session, cs, v.scale, v.visible()); };
  ASSERT_TRUE(refresh(at(5000))) << "the first list is built at once";
  EXPECT_FALSE(cs.pending);
  EXPECT_TRUE(owns(500));
  // Far away: the old list stays while the new part is built.
  EXPECT_FALSE(refresh(at(150000)));
  ASSERT_TRUE(cs.pending);
  EXPECT_TRUE(owns(500));
  EXPECT_EQ(cs.list_generation, 1u);
  cs.pending->built.wait();
  ASSERT_TRUE(refresh(at(150000)));
  EXPECT_FALSE(cs.pending);
  EXPECT_EQ(cs.list_generation, 2u);
  EXPECT_TRUE(owns(15000));
  EXPECT_FALSE(owns(500));
  // The worker made the mesh as well: the frame that takes the list takes
  // it as it is, the same mesh as one made now.
  ASSERT_TRUE(cs.premade_mesh);
  ASSERT_TRUE(gpu::refresh_mesh(cs, at(150000), gpu::Wide::Off));
  EXPECT_FALSE(cs.premade_mesh);
  {
    std::lock_guard lock(cs.mesh_slot->mutex);
    ASSERT_TRUE(cs.mesh_slot->mesh);
    const gpu::MeshData made = gpu::build_mesh(*cs.list, cs.colors.background, gpu::Wide::Off, cs.mesh_origin,
                                               gpu::kMeshParallelFrom, {},
                                               canvas::list_tolerance(cs.list_stamp->zoom_level));
    EXPECT_EQ(cs.mesh_slot->mesh->line_vertices, made.line_vertices);
    EXPECT_EQ(cs.mesh_slot->mesh->line_indices, made.line_indices);
    EXPECT_EQ(cs.mesh_slot->mesh->line_runs, made.line_runs);
    EXPECT_FALSE(made.line_vertices.empty());
  }
  // A build that no longer serves when it lands (the view moved on, as in
  // a long drag) is still taken, being nearer, and the next one starts.
  EXPECT_FALSE(refresh(at(50000)));
  ASSERT_TRUE(cs.pending);
  cs.pending->built.wait();
  EXPECT_TRUE(refresh(at(100000)));
  EXPECT_EQ(cs.list_generation, 3u);
  EXPECT_TRUE(owns(5000));
  ASSERT_TRUE(cs.pending) << "the part at 50000 does not hold the view at 100000";
  cs.pending->built.wait();
  ASSERT_TRUE(refresh(at(100000)));
  EXPECT_TRUE(owns(10000));
  EXPECT_FALSE(cs.pending);
  // A build of a drawing since edited is dropped.
  EXPECT_FALSE(refresh(at(20000)));
  ASSERT_TRUE(cs.pending);
  cs.pending->built.wait();
  {
    auto d = h.app.session.doc_mut();
    ASSERT_TRUE(d);
    (void)(*d)->add(doc::Space::model(), doc::Common{}, doc::Line{{0, 5, 0}, {1, 6, 0}});
  }
  const std::uint64_t before_edit = cs.list_generation;
  ASSERT_TRUE(refresh(at(20000)));
  EXPECT_EQ(cs.list_generation, before_edit + 1) << "built at once, the stale build dropped";
  EXPECT_EQ(cs.list_stamp->drawing_id, current_stamp(h.app.session, at(20000).scale).drawing_id);
  EXPECT_TRUE(owns(2000));
  EXPECT_FALSE(cs.pending);
  // REGEN: the same drawing, built beside the old list.
  ASSERT_TRUE(h.app.session.cmdline("regen"));
  EXPECT_FALSE(refresh(at(100000)));
  ASSERT_TRUE(cs.pending);
  cs.pending->built.wait();
  ASSERT_TRUE(refresh(at(100000)));
  const std::uint64_t g = cs.list_generation;
  // An edit is shown at once.
  ASSERT_TRUE(h.app.session.cmdline("line 100000,20 100001,21"));
  (void)h.app.session.cmdline("");
  ASSERT_TRUE(refresh(at(100000)));
  EXPECT_EQ(cs.list_generation, g + 1);
  EXPECT_FALSE(cs.pending);
  EXPECT_EQ(cs.list_stamp->revision, h.app.session.state()->revision);
}

TEST_F(CanvasRun, ALayoutShowsItsSheetInsteadOfTheGrid) {
  EXPECT_FALSE(state().list->sheet.has_value());
  const std::uint64_t g = state().list_generation;
  h.app.session.documents[h.app.session.active].layout = "Layout1";
  h.frames(1);
  EXPECT_EQ(state().list_generation, g + 1);
  ASSERT_TRUE(state().list->sheet.has_value()) << "the layout's list carries its paper";
  EXPECT_GT(state().list->sheet->width, 0);
}

// A selected radius dimension offers no grip for the two definition points
// it does not use (they sit at the origin), nor for the text point it never
// set: the text grip is where its text is drawn. The grips keep their indices.
TEST_F(CanvasRun, ARadiusDimensionShowsNoGripAtTheOrigin) {
  doc::Dimension dim;
  dim.kind.v = doc::DimKind::Radius{};
  dim.defpt = {20, 10, 0};
  dim.p15 = {24, 10, 0};
  const doc::Handle dh =
      *(*h.app.session.doc_mut())->add(doc::Space::model(), doc::Common{}, doc::EntityKind(dim));
  auto d = h.app.session.state_mut();
  ASSERT_TRUE(d);
  (*d)->set_view_quiet({{12, 8}, 40});
  h.app.session.set_selection({dh});
  h.frames(2);
  const ScreenView& v = *state().view;
  EXPECT_FALSE(grip_at(h.app, v, v.to_screen({0, 0})).has_value()) << "a stray grip at the origin";
  const auto at_def = grip_at(h.app, v, v.to_screen({20, 10}));
  ASSERT_TRUE(at_def.has_value());
  EXPECT_EQ(at_def->second, 2u) << "indices are kept";
  const geom::Vec2 text = render::dimension_in(*h.app.session.drawing(), dim).text_pos;
  ASSERT_GT(text.dist({0, 0}), 1.0);
  const auto at_text = grip_at(h.app, v, v.to_screen(text));
  ASSERT_TRUE(at_text.has_value());
  EXPECT_EQ(at_text->second, 3u);
}

// The session zooms to the canvas's real size, and inspection reports the
// rectangle as [x, y, width, height].
TEST_F(CanvasRun, TheCanvasReportsItsRectangle) {
  const ScreenRect r = *state().canvas_rect;
  EXPECT_EQ(h.app.session.canvas_width, static_cast<std::uint32_t>(r.width()));
  EXPECT_EQ(h.app.session.canvas_height, static_cast<std::uint32_t>(r.height()));
  const JsonValue got = *control::inspect(h.app).find("canvasRect");
  EXPECT_EQ(got, JsonValue(JsonArray{static_cast<double>(r.min.x), static_cast<double>(r.min.y),
                                     static_cast<double>(r.width()), static_cast<double>(r.height())}));
}

TEST_F(CanvasRun, WithoutADocumentTheCanvasOnlyTakesItsSpace) {
  h.app.session.documents.clear();
  state().view.reset();
  h.frames(1);
  EXPECT_TRUE(state().canvas_rect.has_value());
  EXPECT_FALSE(state().view.has_value());
  EXPECT_EQ(h.app.session.canvas_width, static_cast<std::uint32_t>(state().canvas_rect->width()));
}

// [SECTION] Grid

struct GridCount {
  int minor = 0, major = 0, axis_x = 0, axis_y = 0;
  float min_gap = 1e9f;  // between neighbouring vertical lines
};

GridCount count(const std::vector<GridSegment>& segs) {
  GridCount c;
  std::vector<float> xs;
  for (const GridSegment& s : segs) {
    switch (s.ink) {
      case GridInk::Minor: ++c.minor; break;
      case GridInk::Major: ++c.major; break;
      case GridInk::AxisX: ++c.axis_x; break;
      case GridInk::AxisY: ++c.axis_y; break;
    }
    if ((s.ink == GridInk::Minor || s.ink == GridInk::Major) && s.a.x == s.b.x) xs.push_back(s.a.x);
  }
  for (std::size_t i = 1; i < xs.size(); ++i) c.min_gap = std::min(c.min_gap, xs[i] - xs[i - 1]);
  return c;
}

TEST(Grid, CoarsensByFivesAndMarksMajorLinesAtSeveralScales) {
  engine::Settings s;
  s.gridunit = {10, 10};
  s.gridmajor = 5;
  struct Case {
    double scale;       // points per unit
    geom::Vec2 center;  // of a 400 x 200 view
    int minor, major;   // vertical and horizontal lines together
    bool axes;
  } const cases[] = {
      {1, {0, 0}, 32 + 16, 8 + 6, true},    // step 10: 41 columns, 21 rows; multiples of 50 major
      {0.4, {0, 0}, 16 + 8, 5 + 3, true},   // 4 points apart is too dense: step 50, major 250
      {0.1, {5000, 5000}, 14 + 8, 3 + 1, false},  // step 250 after two coarsenings; origin off screen
      {10, {5, 5}, 3 + 1, 1 + 1, true},     // 100 points apart
  };
  for (const Case& c : cases) {
    const ScreenView v{{{0, 0}, {400, 200}}, c.center, c.scale};
    const GridCount got = count(grid_segments(v, s, {}));
    EXPECT_EQ(got.minor, c.minor) << c.scale;
    EXPECT_EQ(got.major, c.major) << c.scale;
    EXPECT_EQ(got.axis_x, c.axes ? 1 : 0) << c.scale;
    EXPECT_EQ(got.axis_y, c.axes ? 1 : 0) << c.scale;
    EXPECT_GE(got.min_gap, 8.0f - 1e-3f) << c.scale;
  }
}

TEST(Grid, SpacingMajorEveryAndSwitches) {
  const ScreenView v{{{0, 0}, {100, 100}}, {0, 0}, 10};  // -5..5
  engine::Settings s;
  s.gridunit = {0, 0};
  s.snapunit = {1, 1};
  s.gridmajor = 1;
  GridCount c = count(grid_segments(v, s, {}));
  EXPECT_EQ(c.minor, 0) << "every line is major";
  EXPECT_EQ(c.major, 22) << "grid spacing 0 takes the snap spacing: 11 columns, 11 rows";
  s.gridmode = false;
  c = count(grid_segments(v, s, {}));
  EXPECT_EQ(c.minor + c.major, 0);
  EXPECT_EQ(c.axis_x + c.axis_y, 2) << "the axes show with the grid off";
  s.gridmode = true;
  s.isodraft = true;
  s.gridunit = {1, 1};
  c = count(grid_segments(v, s, {}));
  EXPECT_GT(c.minor + c.major, 0);
  for (const GridSegment& seg : grid_segments(v, s, {})) {
    if (seg.ink == GridInk::Minor || seg.ink == GridInk::Major) {
      EXPECT_FALSE(seg.a.y == seg.b.y) << "no horizontal lines on the isometric grid";
    }
  }
}

TEST(Grid, TooManyLinesPaintsNoRectangularGrid) {
  engine::Settings s;
  s.gridunit = {1e-12, 1e-12};
  const ScreenView v{{{0, 0}, {400, 200}}, {0, 0}, 1e-20};
  const GridCount c = count(grid_segments(v, s, {}));
  EXPECT_EQ(c.minor + c.major, 0);
  EXPECT_EQ(c.axis_x + c.axis_y, 2);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas
