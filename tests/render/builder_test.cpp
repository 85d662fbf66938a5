// The Builder's operations: vertex runs, non-finite vertices, the vertex
// budget, raw pushes, and shaped text as outlines, fills and glyph records.
#include "render/builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <bit>
#include <memory>
#include <span>
#include <utility>
#include <numeric>

#include "doc/drawing.hpp"
#include "doc/plot_style.hpp"
#include "render/dispatch.hpp"
#include "render/dump.hpp"
#include "render/linetype.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

const double kNan = std::nan("");

struct Fixture {
  doc::Drawing drawing = doc::Drawing::bare();
  Ctx ctx = Ctx::top(drawing, 0x42);
  Ink ink{false, {255, 0, 0}, 1};
};

bool all_finite(const DisplayList& l) {
  for (const Vec2 p : l.points) {
    if (!p.is_finite()) return false;
  }
  for (const Vec2 p : l.tri_points) {
    if (!p.is_finite()) return false;
  }
  return true;
}

TEST(Builder, TooFewVerticesAddNothing) {
  Fixture f;
  Builder b(f.drawing, {}, false);
  const Vec2 one[] = {{1, 1}};
  const Vec2 two[] = {{1, 1}, {2, 2}};
  b.polyline(f.ctx, f.ink, one, 0.5f);
  b.tris(f.ctx, f.ink, two);
  EXPECT_TRUE(b.list.prims.empty());
  EXPECT_FALSE(b.list.extents.is_valid());
}

TEST(Builder, NonFiniteVerticesAreNeverStored) {
  struct Case {
    const char* name;
    std::vector<Vec2> in;
    std::vector<std::size_t> runs;  // vertex counts of the polylines made
  };
  const Case cases[] = {
      {"second vertex NaN", {{0, 0}, {kNan, 1}}, {}},
      {"NaN splits", {{0, 0}, {1, 0}, {kNan, 0}, {3, 0}, {4, 0}}, {2, 2}},
      {"lone vertex before NaN dropped", {{0, 0}, {kNan, 0}, {3, 0}, {4, 0}, {5, 1}}, {3}},
      {"infinity", {{0, 0}, {1, INFINITY}, {2, 0}}, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    Builder b(f.drawing, {}, false);
    b.polyline(f.ctx, f.ink, c.in, 0);
    ASSERT_EQ(b.list.prims.size(), c.runs.size()) << c.name;
    for (std::size_t i = 0; i < c.runs.size(); ++i) EXPECT_EQ(b.list.prims[i].count, c.runs[i]) << c.name;
    EXPECT_TRUE(all_finite(b.list)) << c.name;
    EXPECT_EQ(b.list.points.size(), std::accumulate(c.runs.begin(), c.runs.end(), std::size_t{0})) << c.name;
  }
  // A transform that overflows makes the vertex non-finite too.
  Fixture f;
  f.ctx.transform = Mat3::scale(1e308);
  Builder b(f.drawing, {}, false);
  const Vec2 pts[] = {{0, 0}, {10, 0}, {1, 1}};
  b.polyline(f.ctx, f.ink, pts, 0);
  EXPECT_TRUE(b.list.prims.empty());
  const Vec2 tri[] = {{0, 0}, {1e-308, 0}, {0, 1e-308}, {0, 0}, {10, 0}, {0, 10}};
  b.tris(f.ctx, f.ink, tri);
  ASSERT_EQ(b.list.prims.size(), 1u);
  EXPECT_EQ(b.list.prims[0].count, 3u);
  EXPECT_TRUE(all_finite(b.list));
}

TEST(Builder, PrimitiveRecordsOwnerColourAndRuns) {
  Fixture f;
  f.ctx.transform = Mat3::translate(10, 0);
  Builder b(f.drawing, {}, false);
  const Vec2 pts[] = {{0, 0}, {1, 0}, {1, 1}};
  b.polyline(f.ctx, f.ink, pts, 0.35f);
  b.tris(f.ctx, f.ink, pts);
  b.point(f.ctx, Ink{true, {255, 255, 255}, 7}, {5, 5});
  const auto& p = b.list.prims;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].kind, PrimKind::Polyline);
  EXPECT_EQ(p[0].owner, 0x42u);
  EXPECT_FLOAT_EQ(p[0].width, 0.35f);
  EXPECT_EQ(p[1].kind, PrimKind::Triangles);
  EXPECT_EQ(p[1].width, 0.0f);
  EXPECT_EQ(p[1].start, 0u);
  EXPECT_EQ(p[2].start, 3u);
  EXPECT_TRUE(p[2].contrast);
  EXPECT_EQ(b.list.points[0], (Vec2{10, 0}));
  EXPECT_EQ(b.list.extents, (Bounds2{{10, 0}, {15, 5}}));
}

TEST(Builder, InfiniteLinesAndRawPushes) {
  Fixture f;
  Builder b(f.drawing, {}, false);
  b.infinite(f.ctx, f.ink, {3, 4}, {0, 5}, /*ray=*/false);
  ASSERT_EQ(b.list.prims.size(), 1u);
  EXPECT_EQ(b.list.prims[0].kind, PrimKind::XLine);
  EXPECT_EQ(b.list.points[1], (Vec2{0, 1}));
  EXPECT_FALSE(b.list.extents.is_valid());  // infinite lines reach no extents

  DPrim tmpl;
  tmpl.owner = 7;
  tmpl.width = 0.5f;
  const Vec2 one[] = {{1, 2}};
  const Vec2 two[] = {{1, 2}, {3, 4}};
  push_raw(b, tmpl, PrimKind::Point, one);
  push_raw(b, tmpl, PrimKind::Triangles, two);
  ASSERT_EQ(b.list.prims.size(), 2u);
  EXPECT_EQ(b.list.prims[1].kind, PrimKind::Point);
  EXPECT_EQ(b.list.prims[1].owner, 7u);
  EXPECT_EQ(b.list.prims[1].width, 0.0f);
}

TEST(Builder, VertexBudgetRefusesAndMarksTheListTruncated) {
  Fixture f;
  Builder b(f.drawing, {}, false);
  b.vertex_budget = 10;
  const std::vector<Vec2> eight(8, Vec2{1, 1});
  const std::vector<Vec2> four(4, Vec2{2, 2});
  b.polyline(f.ctx, f.ink, eight, 0);
  EXPECT_FALSE(b.list.truncated);
  b.polyline(f.ctx, f.ink, four, 0);
  EXPECT_TRUE(b.list.truncated);
  EXPECT_EQ(b.list.points.size(), 8u);
  EXPECT_EQ(b.list.prims.size(), 1u);
}

// A plot style table whose first style draws blue with round ends: what
// the styled builds of the tests below draw through.
std::shared_ptr<const doc::PlotStyleTable> blue_round_styles() {
  doc::PlotStyleTable t = doc::PlotStyleTable::color_dependent("t.ctb", "", [](doc::PlotStyle&) {});
  t.styles[0].color = Rgb{0, 0, 255};
  t.styles[0].end = doc::EndStyle::Round;
  return std::make_shared<const doc::PlotStyleTable>(std::move(t));
}

// Everything a list holds of its polylines and triangles, to the bit.
std::vector<std::uint64_t> list_bits(const Builder& b) {
  std::vector<std::uint64_t> out;
  const auto put = [&](double v) { out.push_back(std::bit_cast<std::uint64_t>(v)); };
  for (const DPrim& p : b.list.prims) {
    out.insert(out.end(), {p.owner, std::bit_cast<std::uint32_t>(p.width), p.start, p.count, p.rgb.r, p.rgb.g,
                           p.rgb.b, static_cast<std::uint64_t>(p.kind), p.contrast});
  }
  for (const auto* points : {&b.list.points, &b.list.tri_points}) {
    out.push_back(points->size());
    for (const Vec2 q : *points) {
      put(q.x);
      put(q.y);
    }
  }
  for (const pen::Pen& p : b.list.pens) out.insert(out.end(), {p.end, p.join, p.fill});
  const Bounds2& e = b.list.extents;
  for (const double v : {e.min.x, e.min.y, e.max.x, e.max.y}) put(v);
  out.insert(out.end(), {b.list.truncated, b.room_asked, b.list.prims.size(), b.list.pens.size()});
  return out;
}

TEST(Builder, ARunOfPolylinesDrawsWhatEachDrawnInTurnDraws) {
  const std::vector<std::vector<Vec2>> gapped = {
      {{0, 0}, {1, 0}},
      {{-0.0, 2}},  // too few: skipped
      {{2, -0.0}, {3, 1}, {kNan, 0}, {4, 4}, {5, 5}, {6, INFINITY}, {7, 7}},
      {},
      {{1e300, 1e300}, {-1e300, 2}, {0, -0.0}},
      {{8, 8}, {9, 9}, {10, 8}, {8, 8}},
  };
  const std::vector<std::vector<Vec2>> whole = {{{0, 0}, {1, 0}}, {{2, 2}, {3, 3}, {-0.0, 4}}, {{5, 5}, {6, 5}}};
  struct Frame {
    const char* name;
    Mat3 m;
  };
  const Frame frames[] = {{"identity", Mat3::identity()},
                          {"moved", Mat3::translate(-0.0, 5)},
                          {"turned", Mat3::rotate_about(1, 2, 0.3)},
                          {"overflowing", Mat3::scale(1e10)}};
  const auto styles = blue_round_styles();
  const Vec2 before[] = {{-1, -1}, {-2, -1}};  // already in the list: the run starts after it
  for (const auto* lines : {&gapped, &whole}) {
    std::uint64_t given = std::size(before);
    for (const auto& l : *lines) given += l.size() >= 2 ? l.size() : 0;
    for (const Frame& fr : frames) {
      for (const bool styled : {false, true}) {
        // Budgets: ample; room for every vertex given, to the vertex; one
        // short of that (the last line of the whole run then finds no room,
        // each gapped line still does once its non-finite vertices are left
        // out); room for the first line only.
        for (const std::uint64_t budget : {std::uint64_t{1000}, given, given - 1, std::uint64_t{5}}) {
          const std::string what = std::string(fr.name) + (lines == &whole ? " whole" : " gapped") +
                                   (styled ? " styled" : "") + " budget " + std::to_string(budget);
          Fixture f;
          f.ctx.transform = fr.m;
          BuildOptions opts;
          if (styled) opts.plot_styles = styles;
          Builder one(f.drawing, opts, styled), run(f.drawing, opts, styled);
          one.vertex_budget = run.vertex_budget = budget;
          for (Builder* b : {&one, &run}) b->polyline(f.ctx, f.ink, before, 0.25f);
          const Ink ink{false, {255, 0, 0}, 1};
          for (const auto& l : *lines) one.polyline(f.ctx, ink, l, 0.5f);
          const std::vector<std::span<const Vec2>> spans(lines->begin(), lines->end());
          run.polylines(f.ctx, ink, spans, 0.5f);
          EXPECT_EQ(list_bits(run), list_bits(one)) << what;
          EXPECT_TRUE(all_finite(run.list)) << what;
        }
      }
    }
  }
}

// A run drawn moved (each point by + p as it is stored) draws what the run
// of the moved points draws, to the bit: through a transform or none, near
// and over the budget, with non-finite points and -0 on either side.
TEST(Builder, AMovedRunOfPolylinesDrawsWhatTheMovedPointsDraw) {
  const std::vector<std::vector<Vec2>> lines = {
      {{0, 0}, {1, 0}},
      {{-0.0, 2}},  // too few: skipped
      {{2, -0.0}, {3, 1}, {kNan, 0}, {4, 4}, {5, 5}, {6, INFINITY}, {7, 7}},
      {},
      {{1e300, 1e300}, {-1e300, 2}, {0, -0.0}, {0.1, 0.7}},
      {{8, 8}, {9, 9}, {10, 8}, {8, 8}},
  };
  const Vec2 moves[] = {{-0.0, -0.0}, {0.0, 0.0}, {-2, -0.0}, {123456.789, -7.25e7}, {1e300, -1e-300}};
  const Mat3 frames[] = {Mat3::identity(), Mat3::translate(-0.0, 5), Mat3::rotate_about(1, 2, 0.3),
                         Mat3::scale(1e10)};
  const Vec2 before[] = {{-1, -1}, {-2, -1}};  // already in the list: the run starts after it
  for (std::size_t mv = 0; mv < std::size(moves); ++mv) {
    const Vec2 by = moves[mv];
    std::vector<std::vector<Vec2>> moved = lines;
    for (auto& l : moved) {
      for (Vec2& p : l) p = by + p;
    }
    for (std::size_t fr = 0; fr < std::size(frames); ++fr) {
      for (const std::uint64_t budget : {std::uint64_t{1000}, std::uint64_t{16}, std::uint64_t{15}, std::uint64_t{5}}) {
        const std::string what =
            "move " + std::to_string(mv) + " frame " + std::to_string(fr) + " budget " + std::to_string(budget);
        Fixture f;
        f.ctx.transform = frames[fr];
        Builder direct(f.drawing, {}, false), run(f.drawing, {}, false);
        direct.vertex_budget = run.vertex_budget = budget;
        for (Builder* b : {&direct, &run}) b->polyline(f.ctx, f.ink, before, 0.25f);
        const std::vector<std::span<const Vec2>> moved_spans(moved.begin(), moved.end());
        direct.polylines(f.ctx, f.ink, moved_spans, 0.5f);
        const std::vector<std::span<const Vec2>> spans(lines.begin(), lines.end());
        run.polylines_moved(f.ctx, f.ink, spans, by, 0.5f);
        EXPECT_EQ(list_bits(run), list_bits(direct)) << what;
      }
    }
  }
}

// A dashed curve draws what its pieces drawn in turn draw (a dot as a
// point, a dash as a polyline), to the bit: dots between dashes, a curve
// cut into several runs, non-finite and -0 vertices, through a transform
// or none, styled or not, near and over the budget.
TEST(Builder, ADashedCurveDrawsWhatItsPiecesDrawnInTurnDraw) {
  const auto pattern = [](std::initializer_list<double> lengths) {
    doc::Linetype lt;
    lt.name = "T";
    for (const double l : lengths) lt.elements.push_back(doc::DashElement::plain(l));
    return lt;
  };
  struct Curve {
    const char* name;
    std::vector<Vec2> pts;
    doc::Linetype lt;
  };
  std::vector<Vec2> fine;  // some 2,600 dashes: two runs
  for (int i = 0; i <= 20; ++i) fine.push_back({static_cast<double>(i) * 0.5, i % 2 == 0 ? -0.0 : 0.25});
  const Curve curves[] = {
      {"corner", {{0, 0}, {1, 0}, {1, 1}}, pattern({0.125, -0.0625})},
      {"dots between dashes", {{-0.0, 0}, {2, -0.0}, {2, 3}}, pattern({0.5, -0.25, 0, -0.25, 0, 0, -0.1})},
      {"starting on a dot", {{0, 0}, {3, 0}}, pattern({0, -0.3, 0.4, -0.2})},
      {"several runs", fine, pattern({0.0025, -0.0015})},
      // A non-finite vertex starts the first dash; the spans beside it are
      // passed over.
      {"non-finite vertices", {{kNan, 0}, {0, 0}, {2, 0}, {3, 1}, {kNan, 1}, {5, 2}, {7, 2}}, pattern({0.75, -0.25})},
      {"large", {{1e150, 1e150}, {-1e150, 1e150}, {-1e150, 0}}, pattern({3e149, -1e149})},
      {"too long: solid, overflowing", {{1e300, 1e300}, {-1e300, 1e300}, {-1e300, 0}}, pattern({3e299, -1e299})},
      {"too fine: solid", {{0, 0}, {1, 0}, {1, 1}}, pattern({1e-13, -1e-13})},
      {"one point", {{1, 2}}, pattern({0.5, -0.5})},
  };
  const Mat3 frames[] = {Mat3::identity(), Mat3::translate(-0.0, 5), Mat3::rotate_about(1, 2, 0.3),
                         Mat3::scale(1e10)};
  const auto styles = blue_round_styles();
  const Vec2 before[] = {{-1, -1}, {-2, -1}};  // already in the list
  for (const Curve& c : curves) {
    const auto pieces = linetype::apply(c.pts, c.lt, 1, 0);
    std::uint64_t given = std::size(before);
    for (const auto& piece : pieces) given += piece.size();
    for (std::size_t fr = 0; fr < std::size(frames); ++fr) {
      for (const bool styled : {false, true}) {
        // Budgets: ample; every vertex, to the vertex; one short; a few.
        for (const std::uint64_t budget : {given + 1000, given, given - 1, std::uint64_t{7}}) {
          const std::string what = std::string(c.name) + " frame " + std::to_string(fr) +
                                   (styled ? " styled" : "") + " budget " + std::to_string(budget);
          Fixture f;
          f.ctx.transform = frames[fr];
          BuildOptions opts;
          if (styled) opts.plot_styles = styles;
          Builder each(f.drawing, opts, styled), run(f.drawing, opts, styled);
          each.vertex_budget = run.vertex_budget = budget;
          for (Builder* b : {&each, &run}) b->polyline(f.ctx, f.ink, before, 0.25f);
          for (const auto& piece : pieces) {
            if (piece.size() == 1) {
              each.point(f.ctx, f.ink, piece[0]);
            } else {
              each.polyline(f.ctx, f.ink, piece, 0.5f);
            }
          }
          run.dashed(f.ctx, f.ink, c.pts, c.lt, 1, 0, 0.5f);
          EXPECT_EQ(list_bits(run), list_bits(each)) << what;
          EXPECT_TRUE(all_finite(run.list)) << what;
        }
      }
    }
  }
}

TEST(Builder, TrianglesEachTheirOwnDrawWhatEachDrawnInTurnDraws) {
  // Five triangles (and two points over): the second has a NaN corner, the
  // fourth an infinite one, and -0 shows whether a corner went through the
  // transform as tris() takes it.
  const std::vector<Vec2> pts = {{0, 0},    {1, 0},  {0, 1},  {2, 2}, {kNan, 3}, {3, 2}, {-0.0, 4}, {5, 4},
                                 {4, -0.0}, {6, 6},  {7, 6},  {6, INFINITY}, {8, 8}, {9, 8}, {8, 9}, {10, 10},
                                 {11, 11}};
  const Mat3 frames[] = {Mat3::identity(), Mat3::translate(-0.0, 5), Mat3::rotate_about(1, 2, 0.3), Mat3::scale(1e308)};
  const auto styles = blue_round_styles();
  const Vec2 before[] = {{-1, -1}, {-2, -1}};  // already in the list
  for (std::size_t fr = 0; fr < std::size(frames); ++fr) {
    for (const bool styled : {false, true}) {
      // Budgets: ample; room for every corner given, to the vertex; one
      // short of that; room for the first triangle only.
      for (const std::uint64_t budget : {std::uint64_t{1000}, std::uint64_t{17}, std::uint64_t{16}, std::uint64_t{5}}) {
        const std::string what =
            "frame " + std::to_string(fr) + (styled ? " styled" : "") + " budget " + std::to_string(budget);
        Fixture f;
        f.ctx.transform = frames[fr];
        BuildOptions opts;
        if (styled) opts.plot_styles = styles;
        Builder one(f.drawing, opts, styled), each(f.drawing, opts, styled);
        one.vertex_budget = each.vertex_budget = budget;
        for (Builder* b : {&one, &each}) b->polyline(f.ctx, f.ink, before, 0.25f);
        for (std::size_t i = 0; i + 3 <= pts.size(); i += 3) one.tris(f.ctx, f.ink, std::span(pts).subspan(i, 3));
        each.one_tri_each(f.ctx, f.ink, pts);
        EXPECT_EQ(list_bits(each), list_bits(one)) << what;
        EXPECT_TRUE(all_finite(each.list)) << what;
      }
    }
  }
}

// Three square glyph groups, glyph records for groups 0 and 2 only.
fonts::Shaped three_glyphs() {
  fonts::Shaped s;
  for (int g = 0; g < 3; ++g) {
    const double x = 2.0 * g;
    s.contours.push_back({{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}});
  }
  auto bytes = std::make_shared<const fonts::FontFile>(std::vector<std::uint8_t>{1, 2, 3});
  for (std::size_t g : {0u, 2u}) {
    fonts::TextGlyph glyph;
    glyph.font = bytes;
    glyph.contour = g;
    glyph.origin = {2.0 * static_cast<double>(g), 0};
    glyph.x_axis = {0.001, 0};
    glyph.y_axis = {0, 0.001};
    glyph.ch = g == 0 ? U'A' : U'C';
    glyph.glyph_id = static_cast<std::uint16_t>(10 + g);
    s.glyphs.push_back(glyph);
  }
  s.polylines.push_back({{0, -0.2}, {5, -0.2}});  // an underline
  return s;
}

TEST(Builder, ShapedTextFillsOutlinesAndRecordsGlyphsOnlyWhenPlotting) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> textfill;
    bool fill_option;
    bool plot;
    std::size_t triangles, polylines, texts;
  };
  const Case cases[] = {
      {"screen", std::nullopt, true, false, 3, 1, 0},
      {"plot", std::nullopt, true, true, 3, 1, 2},
      {"TEXTFILL 0 outlines", 0, true, true, 0, 4, 0},
      {"fill option off", 1, false, false, 0, 4, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (c.textfill) f.drawing.header.mut().set("TEXTFILL", doc::HVal::from_int(*c.textfill));
    BuildOptions o;
    o.fill = c.fill_option;
    Builder b(f.drawing, o, c.plot);
    f.ctx.transform = Mat3::scale(2);
    b.shaped(f.ctx, f.ink, three_glyphs(), 0);
    std::size_t tri = 0, poly = 0;
    for (const DPrim& p : b.list.prims) (p.kind == PrimKind::Triangles ? tri : poly) += 1;
    EXPECT_EQ(tri, c.triangles) << c.name;
    EXPECT_EQ(poly, c.polylines) << c.name;
    ASSERT_EQ(b.list.texts.size(), c.texts) << c.name;
    if (c.texts == 2) {
      const PlotText& t = b.list.texts[1];
      EXPECT_EQ(t.ch, static_cast<std::uint32_t>(U'C'));
      EXPECT_EQ(t.group, 2u);
      const DPrim& p = b.list.prims[t.prim];
      EXPECT_EQ(p.kind, PrimKind::Triangles);
      EXPECT_EQ(p.count, t.count);
      EXPECT_EQ(t.origin, (Vec2{8, 0}));
      EXPECT_EQ(t.x_axis, (Vec2{0.002, 0}));
      EXPECT_EQ(t.bounds, (Bounds2{{8, 0}, {10, 2}}));
    }
  }
}

TEST(Builder, OverlappingContoursOfOneGlyphFillTheirUnion) {
  Fixture f;
  Builder b(f.drawing, {}, false);
  fonts::Shaped s;
  // Two overlapping contours wound the same way, as variable fonts draw them.
  s.contours.push_back({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}});
  b.shaped(f.ctx, f.ink, s, 0);
  ASSERT_EQ(b.list.prims.size(), 1u);
  double area = 0;
  const auto& t = b.list.tri_points;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) area += std::fabs((t[i + 1] - t[i]).cross(t[i + 2] - t[i])) / 2;
  EXPECT_NEAR(area, 7.0, 1e-9);  // 4 + 4 - 1: the overlap is not a hole
}

// Circles drawn from a build's kept unit circles are the very points worked
// out one by one: sizes from a point to the most steps, past the total the
// build keeps (about 300,000 points asked; circles are then worked out one
// by one again), with negative, tiny and non-finite radii.
TEST(Builder, KeptUnitCirclesGiveTheSamePoints) {
  std::vector<std::pair<double, double>> cases = {{-2.5, 0.001}, {1e-12, 0.001}, {kNan, 0.001},
                                                  {INFINITY, 0.001}, {1e9, 1e-9}, {3, 0}};
  for (double r = 1e-4; r < 1e5; r *= 1.02) cases.emplace_back(r, 0.001);
  UnitCircles units;
  std::size_t most = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [r, tol] : cases) {
      std::vector<Vec2> kept = {{7, 7}};
      std::vector<Vec2> worked = {{7, 7}};
      circle_points({3.25, -1.5}, r, tol, kept, &units);
      circle_points({3.25, -1.5}, r, tol, worked);
      most = std::max(most, worked.size());
      ASSERT_EQ(kept.size(), worked.size()) << r;
      EXPECT_EQ(std::memcmp(kept.data(), worked.data(), kept.size() * sizeof(Vec2)), 0) << "radius " << r;
    }
  }
  EXPECT_GT(most, 2000u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
