// Hatch drawing: fills, gradients, island styles, pattern families and the
// caps that keep a hostile hatch bounded.
#include "render/hatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

doc::HatchLoop square(double x, double y, double size) {
  doc::HatchLoop l;
  l.vertices = {{{x, y}}, {{x + size, y}}, {{x + size, y + size}}, {{x, y + size}}};
  return l;
}

DisplayList draw(const doc::Hatch& h, BuildOptions opts = {}) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  e.kind = h;
  return build_entity(d, e, opts);
}

std::size_t count(const DisplayList& l, PrimKind k) {
  std::size_t n = 0;
  for (const DPrim& p : l.prims) n += p.kind == k;
  return n;
}

doc::PatternLine family(double angle, double dy, std::vector<double> dashes = {}) {
  doc::PatternLine p;
  p.angle = angle;
  p.delta = {0, dy};
  p.dashes = std::move(dashes);
  return p;
}

TEST(Hatch, FillChoiceAndTheFillOption) {
  doc::Hatch h;
  h.loops = {square(0, 0, 10)};
  h.pattern = "solid";  // any case, `solid` clear
  EXPECT_EQ(count(draw(h), PrimKind::Triangles), 1u);
  EXPECT_EQ(count(draw(h), PrimKind::Polyline), 0u);
  BuildOptions nofill;
  nofill.fill = false;
  EXPECT_TRUE(draw(h, nofill).prims.empty());
  h.pattern = "ANSI31";
  h.background = Color::from_index(5);
  EXPECT_EQ(count(draw(h), PrimKind::Triangles), 1u);
  EXPECT_EQ(count(draw(h, nofill), PrimKind::Triangles), 0u);
  EXPECT_GT(count(draw(h, nofill), PrimKind::Polyline), 0u);
}

TEST(Hatch, PatternLinesChosenByName) {
  doc::Hatch h;
  h.loops = {square(0, 0, 10)};
  const std::size_t ansi31 = count(draw(h), PrimKind::Polyline);
  h.pattern = "MINE";  // not built in, no lines: ANSI31
  EXPECT_EQ(count(draw(h), PrimKind::Polyline), ansi31);
  h.pattern_lines = {family(0, 1)};  // stored lines under an unknown name
  // Lines at y = 0 to 9: the top edge is not crossed at y = 10.
  EXPECT_EQ(count(draw(h), PrimKind::Polyline), 10u);
  h.pattern = "ansi31";  // stored lines win over the built-in ones
  EXPECT_EQ(count(draw(h), PrimKind::Polyline), 10u);
  h.pattern_lines.clear();
  EXPECT_EQ(count(draw(h), PrimKind::Polyline), ansi31);
}

TEST(Hatch, FamilyLinesAreClippedAtTheBoundary) {
  const std::vector<std::vector<Vec2>> loops{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
  std::vector<std::vector<Vec2>> pieces;
  std::size_t budget = hatch::kMaxPieces;
  std::uint64_t walk = hatch::kMaxWalk;
  hatch::family(loops, family(45, 0.125), 0, {}, 1, pieces, budget, walk);
  EXPECT_NEAR(static_cast<double>(pieces.size()), 113, 2);
  for (const auto& p : pieces) {
    ASSERT_EQ(p.size(), 2u);
    for (const Vec2 q : p) {
      EXPECT_GE(q.x, -1e-9);
      EXPECT_LE(q.x, 10 + 1e-9);
      EXPECT_GE(q.y, -1e-9);
      EXPECT_LE(q.y, 10 + 1e-9);
    }
  }
  struct Skip {
    const char* what;
    doc::PatternLine line;
    double scale;
  };
  const Skip skipped[] = {{"too many lines", family(45, 0.125), 0.00001}, {"no spacing", family(0, 0), 1}};
  for (const Skip& s : skipped) {
    pieces.clear();
    hatch::family(loops, s.line, 0, {}, s.scale, pieces, budget, walk);
    EXPECT_TRUE(pieces.empty()) << s.what;
  }
}

// The scale is the pattern's size: neighbouring lines lie the family's
// spacing times the scale apart and dashes are their length times it, below
// 1 as above, at any hatch angle and origin (a scale of 1 and an angle of 0
// make wrong rules agree).
TEST(Hatch, SpacingAndDashesFollowTheScale) {
  struct Case {
    const char* what;
    const char* pattern;  // built in, or "MINE" with a dashed family 1 apart, dashes 2 long and gaps 1
    double scale;
    double angle;  // the hatch's, degrees
    Vec2 origin;
    double spacing;  // between neighbouring lines, drawing units
    double dash;     // the longest piece (0: lines unbroken)
  };
  const Case cases[] = {
      {"half", "MINE", 0.5, 0, {0, 0}, 0.5, 1},
      {"quarter turned", "MINE", 0.25, 30, {0.3, -0.7}, 0.25, 0.5},
      {"one", "MINE", 1, 0, {0, 0}, 1, 2},
      {"two and a half turned", "MINE", 2.5, -20, {1, 2}, 2.5, 5},
      {"ANSI31 at 0.4", "ANSI31", 0.4, 0, {0, 0}, 0.05, 0},
      {"ANSI31 at 3 turned", "ANSI31", 3, 15, {0, 0}, 0.375, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc::Hatch h;
    h.pattern = c.pattern;
    if (std::string_view(c.pattern) == "MINE") h.pattern_lines = {family(0, 1, {2, -1})};
    h.loops = {square(3, 1, 10)};
    h.scale = c.scale;
    h.angle = c.angle * M_PI / 180;
    h.origin = c.origin;
    const DisplayList l = draw(h);
    // The lines' direction: the hatch angle plus the family's own (45 for
    // ANSI31).
    const double theta = h.angle + (std::string_view(c.pattern) == "ANSI31" ? M_PI / 4 : 0);
    const Vec2 normal{-std::sin(theta), std::cos(theta)};
    std::vector<double> offsets;
    double longest = 0;
    for (const DPrim& p : l.prims) {
      if (p.kind != PrimKind::Polyline || p.count != 2) continue;
      const Vec2 a = l.points[p.start], b = l.points[p.start + 1];
      longest = std::max(longest, a.dist(b));
      offsets.push_back(a.dot(normal));
    }
    ASSERT_GT(offsets.size(), 3u) << "pattern lines drawn";
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end(), [](double x, double y) { return y - x < 1e-7; }),
                  offsets.end());
    for (std::size_t i = 1; i < offsets.size(); ++i) {
      const double gap = offsets[i] - offsets[i - 1];
      if (std::fabs(gap - c.spacing) > 1e-7) {
        ADD_FAILURE() << "neighbouring pattern lines lie " << gap << " apart, not " << c.spacing;
        break;
      }
    }
    if (c.dash > 0) {
      EXPECT_NEAR(longest, c.dash, 1e-7) << "the longest dash";
    }
  }
}

TEST(Hatch, DashedFamilyIsShiftedPerLineAndDotsOnTheBoundaryDrawn) {
  const std::vector<std::vector<Vec2>> loops{{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}};
  doc::PatternLine line = family(0, 1, {1, -1});
  line.delta.x = 0.5;
  std::vector<std::vector<Vec2>> pieces;
  std::size_t budget = hatch::kMaxPieces;
  std::uint64_t walk = hatch::kMaxWalk;
  hatch::family(loops, line, 0, {}, 1, pieces, budget, walk);
  // Line k starts its pattern at x = 0.5 k: line 1 with a dash at 0.5,
  // line 3 with the dash from -0.5 cut at the boundary.
  bool cut = false, shifted = false;
  for (const auto& p : pieces) {
    if (p[0].y == 3 && p[0].x == 0 && p[1].x == 0.5) cut = true;
    if (p[0].y == 1 && p[0].x == 0.5 && p[1].x == 1.5) shifted = true;
  }
  EXPECT_TRUE(cut);
  EXPECT_TRUE(shifted);
  pieces.clear();
  hatch::family(loops, family(0, 1, {0, -1}), 0, {}, 1, pieces, budget, walk);
  bool on_edge = false;
  for (const auto& p : pieces) on_edge |= p.size() == 1 && p[0].x == 0;
  EXPECT_TRUE(on_edge);
}

TEST(Hatch, IslandStyles) {
  // A square, an island, an island in the island: which loops stay.
  doc::Hatch h;
  h.loops = {square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)};
  const std::size_t kept[] = {3, 2, 1};
  for (std::uint8_t style = 0; style < 3; ++style) {
    h.style = style;
    EXPECT_EQ(hatch::fill_loops(h, 0.01).size(), kept[style]) << int{style};
  }
}

TEST(Hatch, HostileScaleStopsAtThePieceCap) {
  // A dashed family with a very fine pattern and tight line spacing: each
  // line crosses many dash periods, so without a per-piece cap one family
  // would ask for billions of pieces.
  doc::Hatch h;
  h.pattern = "HOSTILE";
  h.loops = {square(0, 0, 1000)};
  h.pattern_lines = {family(0, 1, {1e-3, -1e-3}), family(90, 1, {1e-3, -1e-3})};
  h.scale = 0.06;  // 16,667 lines per family, each 8 million dashes long
  const DisplayList l = draw(h);
  EXPECT_EQ(l.prims.size(), hatch::kMaxPieces);
}

TEST(Hatch, FlatteningOfManyArcLoopsIsBounded) {
  doc::Hatch h;
  for (int i = 0; i < 2000; ++i) {
    doc::HatchLoop loop;
    for (int k = 0; k < 100; ++k) loop.vertices.push_back({{k * 0.01, i * 1.0}, 0.99});
    h.loops.push_back(loop);
  }
  std::size_t total = 0;
  for (const auto& l : hatch::fill_loops(h, 1e-12)) total += l.size();
  EXPECT_LE(total, hatch::kMaxBoundaryPoints);
}

TEST(Hatch, GradientBandsRunFromTheFirstColourToTheSecond) {
  doc::Hatch h;
  h.loops = {square(0, 0, 10)};
  h.loops[0].vertices[1].p.x = 40;
  h.loops[0].vertices[2].p.x = 40;
  h.gradient = doc::Gradient{"LINEAR", Color::from_index(1), Color::from_index(5), 0, false};
  const DisplayList l = draw(h);
  ASSERT_GT(l.prims.size(), 2u);
  // First the mean colour, then bands: the leftmost triangle is red.
  auto colour_in = [](const DisplayList& l, double x) {
    for (std::size_t i = 1; i < l.prims.size(); ++i) {
      const auto v = l.vertices(l.prims[i]);
      for (std::size_t k = 0; k + 2 < v.size(); k += 3) {
        const double cx = (v[k].x + v[k + 1].x + v[k + 2].x) / 3;
        if (std::fabs(cx - x) < 0.5) return l.prims[i].rgb;
      }
    }
    return Rgb{1, 2, 3};
  };
  auto colour_at = [&](double x) { return colour_in(l, x); };
  EXPECT_GT(colour_at(0.3).r, 240);
  EXPECT_GT(colour_at(39.7).b, 240);
  // Uncentred, the middle colour lies at 30 % of the width.
  const Rgb mid = colour_at(12);
  EXPECT_NEAR(mid.r, 128, 12);
  EXPECT_NEAR(mid.b, 128, 12);
  h.gradient->name = "INVLINEAR";
  const DisplayList inv = draw(h);
  EXPECT_GT(colour_in(inv, 0.3).b, 240);
  EXPECT_GT(colour_in(inv, 39.7).r, 240);
  h.gradient = doc::Gradient{"LINEAR", Color::from_index(7), Color::from_index(7), 0, false};
  for (const DPrim& p : draw(h).prims) EXPECT_TRUE(p.contrast);
}

double area(std::span<const Vec2> v) {
  double sum = 0;
  for (std::size_t k = 0; k + 2 < v.size(); k += 3) {
    sum += std::fabs((v[k + 1] - v[k]).cross(v[k + 2] - v[k])) / 2;
  }
  return sum;
}

// A circular gradient (two half-circle bulges) of every kind stays within a
// few thousand triangles, and its bands cover exactly the mean fill: nothing
// is lost or drawn twice. Round kinds put the second colour at the centre.
TEST(Hatch, GradientBandsAreBoundedAndCoverTheFill) {
  doc::Hatch h;
  doc::HatchLoop circle;
  circle.vertices = {{{-50, 0}}, {{50, 0}}};
  circle.vertices[0].bulge = 1;
  circle.vertices[1].bulge = 1;
  h.loops = {circle, square(-10, -10, 5)};  // with an island
  for (const char* name : {"LINEAR", "CYLINDER", "CURVED", "SPHERICAL", "HEMISPHERICAL", "INVSPHERICAL"}) {
    for (const double angle : {0.0, 0.7}) {
      h.gradient = doc::Gradient{name, Color::from_index(1), Color::from_index(5), angle, true};
      BuildOptions o;
      o.tolerance = 1e-4;  // a finely flattened boundary
      const DisplayList l = draw(h, o);
      ASSERT_GE(l.prims.size(), 2u) << name;
      const double mean = area(l.vertices(l.prims[0]));
      double banded = 0;
      std::size_t corners = 0;
      for (std::size_t i = 1; i < l.prims.size(); ++i) {
        banded += area(l.vertices(l.prims[i]));
        corners += l.prims[i].count;
      }
      EXPECT_NEAR(banded, mean, mean * 1e-9) << name << " " << angle;
      EXPECT_NEAR(mean, M_PI * 2500 - 25, 1.0) << name;
      EXPECT_LE(corners / 3, 5000u) << name << " " << angle;
      EXPECT_GE(l.prims.size(), 30u) << name << ": the colours change in many bands";
    }
  }
  // The middle of a centred spherical gradient has the second colour.
  h.gradient = doc::Gradient{"SPHERICAL", Color::from_index(1), Color::from_index(5), 0, true};
  const DisplayList l = draw(h);
  const Rgb blue = l.prims.back().rgb;
  EXPECT_GT(blue.b, 240);
  bool centre_in_last = false;
  const auto v = l.vertices(l.prims.back());
  for (std::size_t k = 0; k + 2 < v.size(); k += 3) {
    const Vec2 c = (v[k] + v[k + 1] + v[k + 2]) * (1.0 / 3);
    if (c.length() < 3) centre_in_last = true;
  }
  EXPECT_TRUE(centre_in_last);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
