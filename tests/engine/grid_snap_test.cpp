// The snap frame, isometric planes, lattice snap, ortho, isometric grid lines
// and the projection of model-space snap hits onto a layout sheet.
#include "engine/grid_snap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "doc/drawing.hpp"
#include "engine/drafting.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
// Checks the geometry behind snapping in two parts. The first part covers the drawing's snap
// frame, the isometric lattice, ortho and the isometric grid, mostly by working out the expected
// point or distance a second way and comparing within a tolerance. The second part builds small
// viewports on a layout sheet and follows a snap hit from model to paper coordinates, including
// the viewports that must be skipped. Angles are written in degrees and multiplied by this factor,
// because the functions under test take radians.
constexpr double kDeg = 0.017453292519943295;

// Compares each coordinate on its own with an absolute tolerance, which absorbs the rounding that
// sines and cosines bring in.
void expect_near(Vec2 a, Vec2 b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// The header holds the angle in degrees and the frame holds it in radians. A value of the wrong
// type, unreadable text or an infinite number falls back to zero instead of failing, and a base
// with one infinite coordinate is dropped whole: (inf, 1) gives (0, 0), not (0, 1).
TEST(GridFrame, ReadsSnapBaseAndAngleFromTheHeader) {
  struct Case {
    const char* name;
    std::optional<doc::HVal> base;
    std::optional<doc::HVal> angle;
    snap::GridFrame expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, {{0, 0}, 0}},
      {"point and integer", doc::HVal::from_point({2, 3, 0}), doc::HVal::from_int(45), {{2, 3}, 45 * kDeg}},
      {"real", std::nullopt, doc::HVal::from_real(12.5), {{0, 0}, 12.5 * kDeg}},
      {"numeric text", std::nullopt, doc::HVal::from_str(" 30 "), {{0, 0}, 30 * kDeg}},
      {"other text", std::nullopt, doc::HVal::from_str("thirty"), {{0, 0}, 0}},
      {"infinite angle", std::nullopt, doc::HVal::from_real(inf), {{0, 0}, 0}},
      {"base not a point", doc::HVal::from_real(2), std::nullopt, {{0, 0}, 0}},
      {"infinite base", doc::HVal::from_point({inf, 1, 0}), std::nullopt, {{0, 0}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Drawing d = doc::Drawing::bare();
    // An empty optional leaves the variable as `bare()` made it, so each row sets just the values
    // it is about.
    if (c.base) d.header.mut().set("SNAPBASE", *c.base);
    if (c.angle) d.header.mut().set("SNAPANG", *c.angle);
    // This comparison is exact, so the conversion has to give the same double as degrees times
    // `kDeg`.
    EXPECT_EQ(snap::grid_frame(d), c.expected);
  }
}

// Any non-empty prefix of a plane's name counts, in either case and with blanks around it. Text
// that runs past the name does not, so "rig" is Right but "rightt" is nothing.
TEST(IsoPlane, ParsesTrimmedPrefixes) {
  const std::pair<const char*, std::optional<IsoPlane>> cases[] = {
      {"t", IsoPlane::Top},     {"RIGHT", IsoPlane::Right}, {"  rig ", IsoPlane::Right}, {"l", IsoPlane::Left},
      {"Left", IsoPlane::Left}, {"", std::nullopt},         {"   ", std::nullopt},       {"tops", std::nullopt},
      {"lefty", std::nullopt},  {"x", std::nullopt},        {"rightt", std::nullopt},
  };
  for (const auto& [text, plane] : cases) EXPECT_EQ(parse_iso_plane(text), plane) << '"' << text << '"';
  // The names shown to the user must parse back to the same plane.
  for (IsoPlane p : {IsoPlane::Left, IsoPlane::Top, IsoPlane::Right}) EXPECT_EQ(parse_iso_plane(iso_plane_name(p)), p);
}

// The nearest lattice point by brute force over a wide neighbourhood.
Vec2 nearest_lattice_point(Vec2 p, double c, Vec2 base, double r) {
  // Columns of the lattice lie `m` apart, and each column is shifted up by half a spacing against
  // the one before. `u` and `v` are the point in the lattice's own axes, found by taking off the
  // base and turning back by `r`.
  const double m = c * snap::iso::kColumnFactor;
  const double u = (p.x - base.x) * std::cos(r) + (p.y - base.y) * std::sin(r);
  const double v = -(p.x - base.x) * std::sin(r) + (p.y - base.y) * std::cos(r);
  double best = std::numeric_limits<double>::infinity();
  Vec2 out;
  const double i0 = std::floor(u / m);
  // Removes the column's shift before counting rows. For (8.6, 5) with spacing 10, `u / m` is
  // about 0.993, so `i0` and `j0` are both 0, and the winner is i = 1, j = 0 at (8.66, 5).
  const double j0 = std::floor((v - u / m * c / 2) / c);
  // Three cells to either side leave a wide margin around the rounded-down guess, so the true
  // nearest point is among the 49 candidates.
  for (double i = i0 - 3; i <= i0 + 3; ++i) {
    for (double j = j0 - 3; j <= j0 + 3; ++j) {
      const double x = m * i;
      const double y = c / 2 * i + c * j;
      const double d = std::hypot(x - u, y - v);
      if (d < best) {
        best = d;
        // Turns the winner forward by `r` and adds the base again, which undoes the change of axes
        // above.
        out = {base.x + std::cos(r) * x - std::sin(r) * y, base.y + std::sin(r) * x + std::cos(r) * y};
      }
    }
  }
  return out;
}

TEST(IsoLattice, SnapsToTheNearestLatticePoint) {
  expect_near(snap::iso::lattice_snap({8.6, 5}, 10, {0, 0}, 0), {8.660254037844386, 5});
  expect_near(snap::iso::lattice_snap({0.1, 0.1}, 10, {0, 0}, 0), {0, 0});
  // Points spread over several cells, with and without a base and rotation.
  const struct {
    Vec2 base;
    double rotation;
  } frames[] = {{{0, 0}, 0}, {{3, -2}, 0}, {{1, 1}, 30 * kDeg}, {{-5, 7}, 100 * kDeg}};
  for (const auto& f : frames) {
    for (double x = -23; x < 23; x += 2.3) {
      for (double y = -17; y < 17; y += 1.9) {
        const Vec2 got = snap::iso::lattice_snap({x, y}, 4, f.base, f.rotation);
        const Vec2 want = nearest_lattice_point({x, y}, 4, f.base, f.rotation);
        const double d_got = std::hypot(got.x - x, got.y - y);
        const double d_want = std::hypot(want.x - x, want.y - y);
        // Compares distances, not points: where two lattice points are equally near, either one is
        // a correct answer.
        ASSERT_NEAR(d_got, d_want, 1e-9) << x << ", " << y << " rotation " << f.rotation;
      }
    }
  }
}

TEST(IsoLattice, LeavesThePointWhenTheSpacingIsUnusable) {
  const Vec2 p{1.25, 2.5};
  // Covers zero, negative, almost zero, NaN and infinite spacing. The point must come back
  // exactly, hence the comparison without a tolerance.
  for (double c : {0.0, -1.0, 1e-13, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(snap::iso::lattice_snap(p, c, {0, 0}, 0), p) << c;
  }
  // A rotation that is not finite counts as none.
  expect_near(snap::iso::lattice_snap({8.6, 5}, 10, {0, 0}, std::nan("")), {8.660254037844386, 5});
}

// Plain ortho keeps the longer of the two offsets and zeroes the other. Isometric ortho projects
// onto one of the two axes of the current plane: 30° and 150° for Top, 90° and 150° for Left, 30°
// and 90° for Right.
TEST(Ortho, ConstrainsToAxesOrIsometricAxes) {
  struct Case {
    bool iso;
    IsoPlane plane;
    Vec2 to;
    double axis_deg;  // NaN: the plain result below
    Vec2 plain;
  };
  const double none = std::nan("");
  const Case cases[] = {
      {false, IsoPlane::Left, {3, 3}, none, {3, 0}},  // ties go horizontal
      {false, IsoPlane::Left, {2, 3}, none, {0, 3}}, {false, IsoPlane::Left, {-5, 1}, none, {-5, 0}},
      {true, IsoPlane::Top, {10, 1}, 30, {}},        {true, IsoPlane::Top, {-10, 1}, 150, {}},
      {true, IsoPlane::Left, {1, 10}, 90, {}},       {true, IsoPlane::Left, {-10, 4}, 150, {}},
      {true, IsoPlane::Right, {10, 4}, 30, {}},      {true, IsoPlane::Right, {0.5, -10}, 90, {}},
  };
  for (const Case& c : cases) {
    Settings s;
    s.isodraft = c.iso;
    s.isoplane = c.plane;
    const Vec2 from{0, 0};
    const Vec2 got = snap::iso::constrain(s, from, c.to);
    SCOPED_TRACE(testing::Message() << c.to.x << ", " << c.to.y << " plane " << iso_plane_name(c.plane));
    if (std::isnan(c.axis_deg)) {
      EXPECT_EQ(got, c.plain);
      continue;
    }
    // Projects the target on the expected axis. For (10, 1) on 30° the length `t` is about 9.16,
    // which gives (7.93, 4.58); on 150° it would be only about -8.16, so 30° wins. A negative `t`
    // covers the opposite direction, so (0.5, -10) on 90° gives (0, -10).
    const Vec2 e{std::cos(c.axis_deg * kDeg), std::sin(c.axis_deg * kDeg)};
    const double t = c.to.x * e.x + c.to.y * e.y;
    expect_near(got, {e.x * t, e.y * t});
  }
  Settings iso;
  iso.isodraft = true;
  const Vec2 bad{std::nan(""), 1};
  const Vec2 got = snap::iso::constrain(iso, {0, 0}, bad);
  EXPECT_TRUE(std::isnan(got.x));  // the input point comes back
}

TEST(IsoGrid, LinesOfEachFamilyClippedToTheView) {
  // Spacing c with c·cos 30° = 2: parallel lines 2 apart.
  const double c = 2 / snap::iso::kColumnFactor;
  const auto lines = snap::iso::grid_lines({0, 0, 10, 10}, 5, c, {0, 0}, 0);
  ASSERT_FALSE(lines.empty());
  std::vector<double> vertical_x;
  std::vector<bool> vertical_major;
  for (const auto& l : lines) {
    for (const Vec2 p : {l.a, l.b}) {
      EXPECT_GE(p.x, -1e-9);
      EXPECT_LE(p.x, 10 + 1e-9);
      EXPECT_GE(p.y, -1e-9);
      EXPECT_LE(p.y, 10 + 1e-9);
    }
    // Equal x at both ends picks out the vertical family, whose positions are easy to state; lines
    // of the other families get only the bounds check above.
    if (std::fabs(l.a.x - l.b.x) < 1e-9) {
      vertical_x.push_back(l.a.x);
      vertical_major.push_back(l.major);
      EXPECT_NEAR(std::fabs(l.b.y - l.a.y), 10, 1e-9);
    }
  }
  ASSERT_EQ(vertical_x.size(), 6u);  // x = 10, 8, ..., 0 (borders included)
  // The order of the result matters here: the vertical lines come from right to left.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(vertical_x[i], 10 - 2.0 * static_cast<double>(i), 1e-9);
    EXPECT_EQ(vertical_major[i], i == 0 || i == 5);  // lines -5 and 0 of every 5th
  }
}

TEST(IsoGrid, EveryLineMajorBelowTwoAndNothingWhenTooDense) {
  // With 0 or 1 as the interval there are no minor lines to tell apart; 0 must not end in a
  // division by zero.
  for (std::uint32_t n : {0u, 1u}) {
    const auto lines = snap::iso::grid_lines({0, 0, 10, 10}, n, 1, {0, 0}, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::ranges::all_of(lines, [](const auto& l) { return l.major; }));
  }
  // 2001 lines per family still draw; more do not, for every family at once.
  const double step = snap::iso::kColumnFactor;
  // Vertical lines are `step` apart at spacing 1, so this width holds numbers 0 to 2000, while the
  // next view needs 2003 of them.
  EXPECT_FALSE(snap::iso::grid_lines({0, -1, 2000 * step, 1}, 5, 1, {0, 0}, std::nan("")).empty());
  EXPECT_TRUE(snap::iso::grid_lines({0, -1, 2002 * step, 1}, 5, 1, {0, 0}, 0).empty());
  EXPECT_TRUE(snap::iso::grid_lines({0, 0, 10, 10}, 5, 0, {0, 0}, 0).empty());
  EXPECT_TRUE(snap::iso::grid_lines({0, 0, std::nan(""), 10}, 5, 1, {0, 0}, 0).empty());
  // A view far beyond the range of line numbers: lines are counted without
  // overflowing (the sanitizer build checks), and none can be placed there.
  for (const auto& l : snap::iso::grid_lines({1e30, 1e30, 1e30, 1e30}, 5, 1, {0, 0}, 0)) {
    EXPECT_TRUE(std::isfinite(l.a.x));
  }
}

// [SECTION] Viewport projection

doc::Viewport viewport(std::uint32_t id, double scale) {
  doc::Viewport vp;
  vp.center = {10, 10, 0};
  vp.width = 4;
  vp.height = 2;
  vp.view_center = {100, 100};
  // The scale is paper height over model height, so height 2 at scale 0.25 means a view 8 units
  // high. The width follows from the 4 to 2 shape and becomes 16.
  vp.view_height = 2 / scale;
  vp.id = id;
  return vp;
}

TEST(ViewportProjection, MapsHitsInsideTheViewportOnly) {
  // A viewport with id 1 gets no projection, and neither does one without height, for which no
  // scale exists.
  EXPECT_FALSE(snap::viewport::Projection::make(doc::Handle(0x30), viewport(1, 1)));
  doc::Viewport flat = viewport(2, 1);
  flat.height = 0;
  EXPECT_FALSE(snap::viewport::Projection::make(doc::Handle(0x30), flat));

  const auto p = snap::viewport::Projection::make(doc::Handle(0x30), viewport(2, 0.25));
  ASSERT_TRUE(p);
  // The viewport shows model x 92 to 108, y 96 to 104.
  EXPECT_EQ(p->model, (std::array<double, 4>{92, 96, 108, 104}));
  EXPECT_EQ(p->paper, (std::array<double, 4>{8, 9, 12, 11}));

  SnapHit inside;
  inside.point = {104, 102};
  inside.kind = kSnapTangent;
  // The deferred part carries its own copy of the geometry and of the pick point, so both have to
  // be projected along with the hit.
  inside.deferred = DeferredSnap{DeferredGeom{DeferredGeom::Circle{{100, 100}, 4}}, {104, 102}, kSnapTangent};
  const auto hit = p->hit(inside);
  ASSERT_TRUE(hit);
  // (104 - 100) · 0.25 + 10 = 11 and (102 - 100) · 0.25 + 10 = 10.5. The untouched model point
  // stays available in `via`.
  EXPECT_EQ(hit->point, (Vec2{11, 10.5}));
  ASSERT_TRUE(hit->via);
  EXPECT_EQ(hit->via->model_point, (Vec2{104, 102}));
  EXPECT_EQ(hit->via->viewport, doc::Handle(0x30));
  EXPECT_EQ(hit->via->scale, 0.25);
  const auto& circle = std::get<DeferredGeom::Circle>(hit->deferred->geometry.shape);
  EXPECT_EQ(circle.center, (Vec2{10, 10}));
  // Lengths are scaled but not shifted: 4 · 0.25 = 1.
  EXPECT_EQ(circle.radius, 1);
  EXPECT_EQ(hit->deferred->at, (Vec2{11, 10.5}));

  SnapHit outside;
  outside.point = {120, 100};  // would land at x 15 on the sheet
  EXPECT_FALSE(p->hit(outside));
}

TEST(ViewportProjection, NearSkipsFrozenLayersAndTheSheetViewport) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Space sheet = doc::Space::paper("Layout1");
  d.layers.mut().push_back(doc::Layer{});
  d.layers.mut().back().name = "Frozen";
  d.layers.mut().back().frozen = true;
  d.layers.mut().push_back(doc::Layer{});
  d.layers.mut().back().name = "Off";
  d.layers.mut().back().on = false;
  // All five viewports share one place and size, so only the id, the layer and the visible flag
  // can decide which are found.
  const auto add = [&](std::uint32_t id, std::string layer, bool visible) {
    doc::Common c;
    c.layer = std::move(layer);
    c.visible = visible;
    return *d.add(sheet, c, doc::EntityKind(viewport(id, 1)));
  };
  add(1, "0", true);
  add(2, "Frozen", true);
  // A layer that is off does not hide the viewport from snapping, and nor does a layer name the
  // drawing lacks; a frozen layer does.
  const doc::Handle off = add(3, "Off", true);
  add(4, "0", false);
  const doc::Handle missing = add(5, "NoSuchLayer", true);
  const auto near = snap::viewport::near(d, sheet, {12.5, 10}, 0.5);  // touches the right edge
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0].handle, off);
  EXPECT_EQ(near[1].handle, missing);
  // The right edge is at x = 12. From 12.5 a reach of 0.5 just touches it, while from 12.6 it ends
  // at 12.1.
  EXPECT_TRUE(snap::viewport::near(d, sheet, {12.6, 10}, 0.5).empty());
  EXPECT_TRUE(snap::viewport::near(d, doc::Space::model(), {10, 10}, 1).empty());
  // The sheet name is matched with its case.
  EXPECT_TRUE(snap::viewport::near(d, doc::Space::paper("layout1"), {10, 10}, 1).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
