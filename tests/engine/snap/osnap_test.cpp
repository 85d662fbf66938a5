// Snap points per entity kind (also inside blocks) and the snap engine's
// modes, ranking, intersections, last-point and deferred snaps.
#include "engine/snap/osnap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "geom/spline.hpp"

namespace kavrel::engine::snap {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Drawing;
using geom::Vec2;
constexpr double kPi = std::numbers::pi;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// The candidates one entity kind offers with all point kinds on, near a
// cursor square wide enough to take in everything.
std::vector<Candidate> offered(const doc::EntityKind& kind, std::uint32_t flags = 0xFFFF,
                               std::optional<geom::Mat3> xf = std::nullopt) {
  Sink s;
  s.aperture = 1e6;
  s.rect = {-1e6, -1e6, 1e6, 1e6};
  s.flags = flags;
  s.object(kind, xf);
  return s.candidates;
}

std::vector<Candidate> of_kind(const std::vector<Candidate>& cs, std::uint32_t kind) {
  std::vector<Candidate> out;
  for (const Candidate& c : cs) {
    if (c.kind == kind) out.push_back(c);
  }
  return out;
}

void expect_points(const std::vector<Candidate>& cs, const std::vector<Vec2>& pts, const char* what) {
  ASSERT_EQ(cs.size(), pts.size()) << what;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(cs[i].point.x, pts[i].x, 1e-9) << what << " #" << i;
    EXPECT_NEAR(cs[i].point.y, pts[i].y, 1e-9) << what << " #" << i;
  }
}

TEST(SnapGeometry, PointsPerKind) {
  const auto circle = offered(doc::Circle{{1, 1, 0}, 2});
  expect_points(of_kind(circle, kSnapCenter), {{1, 1}}, "circle centre");
  expect_points(of_kind(circle, kSnapQuadrant), {{3, 1}, {1, 3}, {-1, 1}, {1, -1}}, "circle quadrants in order");
  EXPECT_EQ(circle.front().kind, kSnapCenter);

  expect_points(of_kind(offered(doc::Arc{{0, 0, 0}, 1, kPi / 4, 3 * kPi / 4}), kSnapQuadrant), {{0, 1}},
                "45 to 135 degree arc");
  expect_points(of_kind(offered(doc::Arc{{0, 0, 0}, 1, 0, 0}), kSnapMidpoint), {{-1, 0}}, "zero-sweep arc");

  const auto full = offered(doc::Ellipse{{0, 0, 0}, {2, 0, 0}, 0.5, 0, 2 * kPi});
  EXPECT_TRUE(of_kind(full, kSnapEndpoint).empty());
  EXPECT_TRUE(of_kind(full, kSnapMidpoint).empty());
  const auto quarter = offered(doc::Ellipse{{0, 0, 0}, {2, 0, 0}, 0.5, 0, kPi / 2});
  expect_points(of_kind(quarter, kSnapEndpoint), {{2, 0}, {0, 1}}, "quarter ellipse ends");
  EXPECT_EQ(of_kind(quarter, kSnapMidpoint).size(), 1u);

  geom::Spline open = geom::Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 3);
  expect_points(of_kind(offered(open), kSnapEndpoint), {{0, 0}, {4, 0}}, "open spline");
  geom::Spline closed = open;
  closed.closed = true;
  EXPECT_TRUE(of_kind(offered(closed), kSnapEndpoint).empty());

  doc::LwPolyline flat;
  flat.closed = true;
  flat.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{2, 0}, 0, 0, 0}};
  EXPECT_TRUE(of_kind(offered(flat), kSnapGeometricCenter).empty());
  doc::LwPolyline square = flat;
  square.vertices = {{{0, 0}, 0, 0, 0}, {{2, 0}, 0, 0, 0}, {{2, 2}, 0, 0, 0}, {{0, 2}, 0, 0, 0}};
  expect_points(of_kind(offered(square), kSnapGeometricCenter), {{1, 1}}, "square centroid");

  expect_points(of_kind(offered(doc::Point{{3, 4, 0}, 0}), kSnapNode), {{3, 4}}, "point node");
  doc::Text t;
  t.insert = {5, 5, 0};
  t.height = 1;
  t.value = "A";
  EXPECT_TRUE(of_kind(offered(t), kSnapNode).empty());
  expect_points(of_kind(offered(doc::Ray{{{1, 2, 0}, {1, 0, 0}}}), kSnapEndpoint), {{1, 2}}, "ray base");
  EXPECT_TRUE(offered(doc::XLine{{{1, 2, 0}, {1, 0, 0}}}).empty());

  doc::Solid solid;
  solid.corners = {geom::Vec3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  EXPECT_EQ(of_kind(offered(solid), kSnapEndpoint).size(), 4u);

  // Only the asked kinds are offered.
  EXPECT_TRUE(offered(doc::Circle{{1, 1, 0}, 2}, kSnapEndpoint).empty());
}

TEST(SnapGeometry, TransformsInsideBlocks) {
  // A circle in a block scaled 2 x 1 becomes an ellipse: its quadrants lie
  // at the ends of the new axes.
  const geom::Mat3 stretch{2, 0, 0, 1, 10, 0};
  const auto q = of_kind(offered(doc::Circle{{0, 0, 0}, 1}, kSnapQuadrant, stretch), kSnapQuadrant);
  expect_points(q, {{12, 0}, {10, 1}, {8, 0}, {10, -1}}, "stretched circle");
  // A mirror keeps an arc's ends where they are mapped.
  const geom::Mat3 mirror{-1, 0, 0, 1, 0, 0};
  const auto ends = of_kind(offered(doc::Arc{{0, 0, 0}, 1, 0, kPi / 2}, kSnapEndpoint, mirror), kSnapEndpoint);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NEAR(ends[0].point.x, -1, 1e-12);
  EXPECT_NEAR(ends[1].point.y, 1, 1e-12);
}

// A drawing with the cursor-near geometry the engine tables use.
struct Scene {
  Drawing d = Drawing::bare();
  doc::Handle add(doc::EntityKind k, std::string layer = "0") {
    doc::Common c;
    c.layer = std::move(layer);
    return *d.add(doc::Space::model(), c, std::move(k));
  }
  std::optional<SnapHit> snap(std::uint32_t mode, Vec2 cursor, double aperture = 1,
                              std::optional<Vec2> last = std::nullopt, bool deferred = false) const {
    return osnap(d, doc::Space::model(), mode, last, deferred, cursor, aperture);
  }
};

TEST(Osnap, ModeWordsAndRanking) {
  Scene s;
  s.add(seg({0, 0}, {10, 0}));  // endpoint at 0, midpoint at 5
  EXPECT_FALSE(s.snap(0, {0, 0}));
  EXPECT_FALSE(s.snap(kSnapEndpoint | kSnapModeOff, {0, 0}));
  EXPECT_FALSE(s.snap(kSnapEndpoint, {std::nan(""), 0}));
  EXPECT_FALSE(s.snap(kSnapEndpoint, {0, 0}, 0));
  // Cursor between the endpoint at 0 and the midpoint at 5 with an
  // aperture of 10: the endpoint wins while it is at most 0.15 apertures
  // farther.
  const auto at = [&](double x) { return s.snap(kSnapEndpoint | kSnapMidpoint, {x, 0}, 10); };
  EXPECT_EQ(at(3.0)->label, "Endpoint");  // the endpoint 0.1 apertures farther
  EXPECT_EQ(at(3.0)->point, (Vec2{0, 0}));
  EXPECT_EQ(at(3.5)->label, "Midpoint");  // 0.2 apertures farther
  EXPECT_EQ(at(3.5)->point, (Vec2{5, 0}));
}

TEST(Osnap, TiesKeepTheFirstGathered) {
  Scene s;
  s.add(seg({0, 0}, {2, 0}));
  s.add(seg({2, 2}, {4, 2}));
  const auto h = s.snap(kSnapEndpoint, {2, 1}, 2);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->point, (Vec2{2, 0}));
}

TEST(Osnap, IntersectionsAndApparentIntersections) {
  Scene s;
  s.add(seg({-5, 0}, {5, 0}));
  s.add(seg({0, -5}, {0, 5}));
  s.add(seg({10, 1}, {20, 1}));
  s.add(seg({9, 2}, {9, 10}));  // its extension meets the line above at (9, 1)
  const auto both = s.snap(kSnapIntersection | kSnapApparentIntersection, {0.3, 0.2});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->label, "Intersection");
  EXPECT_EQ(both->point, (Vec2{0, 0}));
  const auto apparent = s.snap(kSnapApparentIntersection, {0.3, 0.2});
  ASSERT_TRUE(apparent);
  EXPECT_EQ(apparent->label, "Apparent Intersection");
  const auto extended = s.snap(kSnapApparentIntersection, {9.2, 1.3});
  ASSERT_TRUE(extended);
  EXPECT_EQ(extended->point, (Vec2{9, 1}));
  EXPECT_FALSE(s.snap(kSnapIntersection, {9.2, 1.3}));
}

// One crossing per pair of curve kinds, found with only Intersection on;
// ellipses and splines intersect as flattened pieces, so those crossings
// are close rather than exact.
TEST(Osnap, IntersectionsOfEveryPairOfCurveKinds) {
  const doc::EntityKind line = seg({-10, 0}, {10, 0});                      // y = 0
  const doc::EntityKind circle_across = doc::Circle{{0, 0, 0}, 5};           // crosses y = 0 at x = ±5
  const doc::EntityKind arc = doc::Arc{{0, 0, 0}, 5, 0, kPi / 2};            // from (5, 0) to (0, 5)
  const doc::EntityKind ellipse = doc::Ellipse{{0, 0, 0}, {5, 0, 0}, 0.5, 0, 2 * kPi};
  const doc::EntityKind spline = geom::Spline::from_control({{5, -4}, {5, -1}, {5, 1}, {5, 4}}, 3);  // x = 5
  const doc::EntityKind xline = doc::XLine{{{5, -100, 0}, {0, 1, 0}}};      // x = 5
  doc::LwPolyline bulged;
  bulged.vertices = {{{5, -5}, 0.4142135623730951, 0, 0}, {{5, 5}, 0, 0, 0}};  // a 90-degree arc bulging right
  struct Case {
    const char* what;
    doc::EntityKind a, b;
    Vec2 cursor;
    Vec2 expected;
    double tol;
  };
  const double r = std::sqrt(50.0);  // the bulge's arc: centre (0, 0), radius √50
  const Case cases[] = {
      {"line x circle", line, circle_across, {4.8, 0.1}, {5, 0}, 1e-12},
      {"line x arc", line, arc, {4.8, 0.1}, {5, 0}, 1e-12},
      {"line x ellipse", line, ellipse, {4.8, 0.1}, {5, 0}, 1e-3},
      {"line x spline", line, spline, {4.8, 0.1}, {5, 0}, 1e-9},
      {"line x xline", line, xline, {4.8, 0.1}, {5, 0}, 1e-12},
      {"line x polyline arc", line, bulged, {7, 0.1}, {r, 0}, 1e-9},
      {"circle x arc", circle_across, doc::Arc{{5, 0, 0}, 5, kPi / 2, kPi}, {2.4, 4.2}, {2.5, 5 * std::sqrt(3.0) / 2}, 1e-9},
      {"circle x xline", circle_across, xline, {4.9, 0.2}, {5, 0}, 1e-12},
      {"arc x ellipse", arc, doc::Ellipse{{0, 0, 0}, {10, 0, 0}, 0.1, 0, 2 * kPi}, {4.9, 0.9}, {std::sqrt(25 - 75.0 / 99), std::sqrt(75.0 / 99)}, 5e-3},
      {"ellipse x spline", ellipse, spline, {4.9, 0.2}, {5, 0}, 1e-3},
      {"spline x xline", doc::EntityKind(geom::Spline::from_control({{0, 1}, {3, 1}, {7, 1}, {10, 1}}, 3)), xline,
       {4.9, 1.1}, {5, 1}, 1e-9},
  };
  for (const Case& c : cases) {
    Scene s;
    s.add(c.a);
    s.add(c.b);
    const auto h = s.snap(kSnapIntersection, c.cursor, 0.6);
    ASSERT_TRUE(h) << c.what;
    EXPECT_EQ(h->label, "Intersection") << c.what;
    EXPECT_NEAR(h->point.x, c.expected.x, c.tol) << c.what;
    EXPECT_NEAR(h->point.y, c.expected.y, c.tol) << c.what;
  }
}

TEST(Osnap, LastPointDeferredAndNearest) {
  Scene s;
  s.add(doc::Circle{{0, 0, 0}, 5});
  s.add(seg({20, 0}, {30, 0}));
  // No last point, deferred wanted: the circle point nearest the cursor.
  const auto deferred = s.snap(kSnapTangent, {0.3, 5.2}, 1, std::nullopt, true);
  ASSERT_TRUE(deferred);
  EXPECT_EQ(deferred->label, "Deferred Tangent");
  ASSERT_TRUE(deferred->deferred);
  EXPECT_EQ(deferred->deferred->kind, kSnapTangent);
  EXPECT_NEAR(deferred->point.length(), 5, 1e-12);
  // With a last point: the true tangent point.
  const auto real = s.snap(kSnapTangent, {0, 5}, 1, Vec2{0, 10}, true);
  ASSERT_FALSE(real);  // from (0, 10) the touch points are at y = 2.5
  const auto touch = s.snap(kSnapTangent, {4.3, 2.5}, 1, Vec2{0, 10}, true);
  ASSERT_TRUE(touch);
  EXPECT_EQ(touch->label, "Tangent");
  EXPECT_NEAR(touch->point.y, 2.5, 1e-9);
  // A perpendicular foot beyond the line's end, within the aperture.
  const auto foot = s.snap(kSnapPerpendicular, {19.5, 0.2}, 1, Vec2{19.2, 7});
  ASSERT_TRUE(foot);
  EXPECT_EQ(foot->point, (Vec2{19.2, 0}));
  // Nearest only when nothing else is within reach.
  const auto near = s.snap(kSnapNearest | kSnapEndpoint, {25, 0.5}, 1);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->label, "Nearest");
  EXPECT_EQ(near->point, (Vec2{25, 0}));
  EXPECT_EQ(s.snap(kSnapNearest | kSnapEndpoint, {20.5, 0.5}, 1)->label, "Endpoint");
}

// Points of circles and arcs exactly one aperture from the cursor still
// count, one just beyond do not; an arc piece whose own box is out of reach
// is not near, however near the rest of its circle comes.
TEST(Osnap, CircleAndArcPointsAtTheApertureEdge) {
  struct Case {
    const char* what;
    doc::EntityKind kind;
    std::uint32_t mode;
    std::optional<Vec2> last;
  };
  const Case cases[] = {
      {"circle quadrant", doc::Circle{{0, 0, 0}, 4}, kSnapQuadrant, std::nullopt},
      {"arc endpoint", doc::Arc{{0, 0, 0}, 4, 0, kPi / 2}, kSnapEndpoint, std::nullopt},
      {"perpendicular on a circle", doc::Circle{{0, 0, 0}, 4}, kSnapPerpendicular, Vec2{10, 0}},
      {"perpendicular on an arc", doc::Arc{{0, 0, 0}, 4, 0, kPi / 2}, kSnapPerpendicular, Vec2{10, 0}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.add(c.kind);
    const auto on_edge = s.snap(c.mode, {7, 0}, 3, c.last);
    ASSERT_TRUE(on_edge) << c.what;
    EXPECT_EQ(on_edge->point, (Vec2{4, 0})) << c.what;
    EXPECT_FALSE(s.snap(c.mode, {7.000001, 0}, 3, c.last)) << c.what;
  }
  // A lower half circle from (4, 0) to (-4, 0), then two lines: the
  // outline comes near the cursor, the arc piece does not, though the top
  // of its circle does.
  doc::LwPolyline outline;
  outline.vertices = {{{4, 0}, -1, 0, 0}, {{-4, 0}, 0, 0, 0}, {{-4, 20}, 0, 0, 0}, {{10, 20}, 0, 0, 0}};
  Scene s;
  s.add(outline);
  EXPECT_FALSE(s.snap(kSnapPerpendicular, {0.3, 6.5}, 2.6, Vec2{0.3, 30}));
  EXPECT_TRUE(s.snap(kSnapPerpendicular, {0.3, 2.5}, 2.6, Vec2{0.3, 30}));
}

TEST(Osnap, ThroughPaperSpaceViewports) {
  Drawing d = Drawing::bare();
  (void)d.add(doc::Space::model(), doc::Common{}, seg({10, 10}, {30, 10}));
  // A 20 x 10 viewport at (50, 50) on the sheet showing model (20, 10) at
  // scale 0.5 (view height 20).
  doc::Viewport vp;
  vp.center = {50, 50, 0};
  vp.width = 20;
  vp.height = 10;
  vp.view_center = {20, 10};
  vp.view_height = 20;
  vp.id = 2;
  const doc::Handle h = *d.add(doc::Space::paper("Layout1"), doc::Common{}, vp);
  const doc::Space paper = doc::Space::paper("Layout1");
  // The model endpoint (10, 10) lies on paper at (45, 50); a paper
  // aperture of 0.5 is a model aperture of 1.
  const auto hit = osnap(d, paper, kSnapEndpoint, std::nullopt, false, {45.3, 50.2}, 0.5);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->point, (Vec2{45, 50}));
  ASSERT_TRUE(hit->via);
  EXPECT_EQ(hit->via->viewport, h);
  EXPECT_EQ(hit->via->model_point, (Vec2{10, 10}));
  EXPECT_EQ(hit->via->scale, 0.5);

  // The sheet's own viewport, or one on a frozen layer, is never used; one
  // on a layer that is only off is.
  const auto with = [&](std::uint32_t id, bool frozen, bool off) {
    Drawing e = Drawing::bare();
    (void)e.add(doc::Space::model(), doc::Common{}, seg({10, 10}, {30, 10}));
    e.ensure_layer("V");
    e.layer_mut("V")->frozen = frozen;
    e.layer_mut("V")->on = !off;
    doc::Viewport v = vp;
    v.id = id;
    doc::Common c;
    c.layer = "V";
    (void)e.add(paper, c, v);
    return osnap(e, paper, kSnapEndpoint, std::nullopt, false, {45.3, 50.2}, 0.5).has_value();
  };
  EXPECT_FALSE(with(1, false, false));
  EXPECT_FALSE(with(2, true, false));
  EXPECT_TRUE(with(2, false, true));

  // At scale 0.25 the viewport shows model x -20 to 60; the endpoint at
  // x = 61 is within the model aperture of the cursor but maps beyond the
  // sheet rectangle.
  Drawing far = Drawing::bare();
  (void)far.add(doc::Space::model(), doc::Common{}, seg({-30, 10}, {61, 10}));
  doc::Viewport small = vp;
  small.view_height = 40;
  (void)far.add(paper, doc::Common{}, small);
  EXPECT_FALSE(osnap(far, paper, kSnapEndpoint, std::nullopt, false, {60.1, 50}, 2.0));
}

TEST(Osnap, HatchesOnlyWithTheHatchFlag) {
  Scene s;
  doc::Hatch h;
  h.loops.push_back(doc::HatchLoop{{{{0, 0}, 0, 0, 0}, {{4, 0}, 0, 0, 0}, {{4, 4}, 0, 0, 0}}, true, {}});
  s.add(h);
  EXPECT_FALSE(s.snap(kSnapEndpoint, {4.1, 0.1}));
  EXPECT_TRUE(s.snap(kSnapEndpoint | kSnapModeHatch, {4.1, 0.1}));
}

TEST(Osnap, BlockWalks) {
  Scene s;
  s.d.ensure_layer("Frozen");
  s.d.layer_mut("Frozen")->frozen = true;
  s.d.layer_mut("0")->on = false;
  doc::Common frozen;
  frozen.layer = "Frozen";
  doc::Block inner = doc::Block::named("Inner");
  inner.entities.push(doc::Entity{doc::Point{{1, 1, 0}, 0}, doc::Common{}, *s.d.take_handle()});
  inner.entities.push(doc::Entity{doc::Point{{2, 2, 0}, 0}, frozen, *s.d.take_handle()});
  s.d.blocks.mut()["Inner"] = make_cow<doc::Block>(std::move(inner));
  doc::Insert ref;
  ref.block = "Inner";
  ref.insert = {100, 0, 0};
  // The reference itself lies on a visible layer; its content on layer "0"
  // counts although "0" is off; content on a frozen layer does not.
  s.d.ensure_layer("Refs");
  s.add(ref, "Refs");
  EXPECT_EQ(s.snap(kSnapNode, {101, 1})->point, (Vec2{101, 1}));
  EXPECT_FALSE(s.snap(kSnapNode, {102, 2}, 0.5));

  // Sixteen levels of nesting are walked; a seventeenth is not.
  for (int level = 1; level <= 17; ++level) {
    doc::Block b = doc::Block::named("L" + std::to_string(level));
    if (level == 1) {
      b.entities.push(doc::Entity{doc::Point{{0, 0, 0}, 0}, doc::Common{}, *s.d.take_handle()});
    } else {
      doc::Insert down;
      down.block = "L" + std::to_string(level - 1);
      down.insert = {1, 0, 0};
      b.entities.push(doc::Entity{down, doc::Common{}, *s.d.take_handle()});
    }
    const std::string name = b.name;
    s.d.blocks.mut()[name] = make_cow<doc::Block>(std::move(b));
  }
  doc::Insert deep16;
  deep16.block = "L16";
  deep16.insert = {0, 500, 0};
  s.add(deep16, "Refs");
  EXPECT_TRUE(s.snap(kSnapNode, {15, 500}, 0.5));
  doc::Insert deep17 = deep16;
  deep17.block = "L17";
  deep17.insert = {0, 700, 0};
  s.add(deep17, "Refs");
  EXPECT_FALSE(s.snap(kSnapNode, {16, 700}, 0.5));

  // A 200 x 200 array of a ten-point block spends the budget part-way.
  doc::Block ten = doc::Block::named("Ten");
  for (int i = 0; i < 10; ++i) {
    ten.entities.push(doc::Entity{doc::Point{{0.01 * i, 0, 0}, 0}, doc::Common{}, *s.d.take_handle()});
  }
  s.d.blocks.mut()["Ten"] = make_cow<doc::Block>(std::move(ten));
  doc::Insert grid;
  grid.block = "Ten";
  grid.insert = {0, 1000, 0};
  grid.cols = grid.rows = 200;
  grid.col_spacing = grid.row_spacing = 1;
  s.add(grid, "Refs");
  EXPECT_TRUE(s.snap(kSnapNode, {0, 1000}, 0.3));
  EXPECT_FALSE(s.snap(kSnapNode, {199, 1199}, 0.3));
}

TEST(Osnap, InsertionPointsFollowTheJustification) {
  Scene s;
  doc::Text left;
  left.insert = {0, 0, 0};
  left.align_pt = geom::Vec3{3, 0, 0};
  left.height = 1;
  left.value = "ABC";
  s.add(left);
  doc::Text centred = left;
  centred.insert = {0, 10, 0};
  centred.align_pt = geom::Vec3{3, 10, 0};
  centred.halign = doc::HAlign::Center;
  s.add(centred);
  EXPECT_EQ(s.snap(kSnapInsertion, {0.2, 0.2})->point, (Vec2{0, 0}));
  EXPECT_FALSE(s.snap(kSnapInsertion, {2.8, 0.2}, 0.5));
  EXPECT_EQ(s.snap(kSnapInsertion, {2.8, 10.2}, 0.5)->point, (Vec2{3, 10}));
}

// A dimension drawn in this session has no picture block: its snaps come
// from the lines the display draws for it, as its picture block's would.
// Here a horizontal one from (0, 0) to (10, 0) with its line at y = 5 under
// the default style (extension lines from 0.0625 above the points to 0.18
// past the dimension line).
TEST(Osnap, DimensionsWithoutAPictureBlockSnapToTheirDrawnLines) {
  Scene s;
  doc::Dimension dim;
  dim.kind.v = doc::DimKind::Linear{};
  dim.defpt = {10, 5, 0};
  dim.text_mid = {5, 5, 0};
  dim.p13 = {0, 0, 0};
  dim.p14 = {10, 0, 0};
  dim.measurement = 10;
  s.add(dim);
  struct Case {
    const char* what;
    std::uint32_t mode;
    Vec2 cursor;
    const char* label;
    Vec2 expected;
  };
  const Case cases[] = {
      {"extension line's far end", kSnapEndpoint, {0.1, 5.3}, "Endpoint", {0, 5.18}},
      {"extension line's near end", kSnapEndpoint, {0.1, 0.1}, "Endpoint", {0, 0.0625}},
      {"extension line's middle", kSnapMidpoint, {0.1, 2.5}, "Midpoint", {0, (0.0625 + 5.18) / 2}},
      {"extension line across the dimension line", kSnapIntersection, {0.2, 4.8}, "Intersection", {0, 5}},
      {"on the second extension line", kSnapNearest, {10.3, 3}, "Nearest", {10, 3}},
      {"definition point", kSnapNode, {0.1, -0.1}, "Node", {0, 0}},
  };
  for (const Case& c : cases) {
    const auto h = s.snap(c.mode, c.cursor, 0.5);
    ASSERT_TRUE(h) << c.what;
    EXPECT_EQ(h->label, c.label) << c.what;
    EXPECT_NEAR(h->point.x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(h->point.y, c.expected.y, 1e-9) << c.what;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::snap
