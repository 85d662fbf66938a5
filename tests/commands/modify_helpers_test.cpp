// The modify commands' shared helpers: positions along line and arc
// segments, pieces cut out of chains, and writing objects in place or into
// a space.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/modify/modify.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using std::numbers::pi;

geom::Segment line(Vec2 a, Vec2 b) { return geom::Segment{geom::Line{a, b}}; }
geom::Segment arc(Vec2 c, double r, double s, double e, bool ccw) {
  // The flag sets only the direction of travel, not which points the arc covers: with ccw false
  // the path starts at angle e and runs back to s.
  return geom::Segment{geom::DirectedArc{geom::Arc{c, r, s, e}, ccw}};
}

// The expected parameters are shares of the way along the segment in travel order, held to 0..1. A
// point off the segment counts by its projection on a line and by its angle alone on an arc, so
// its distance from the centre does not matter.
TEST(ModifyHelpers, ParamOn) {
  struct Case {
    geom::Segment seg;
    Vec2 p;
    double t;
  };
  const geom::Segment quarter_ccw = arc({0, 0}, 1, 0, pi / 2, true);
  const geom::Segment quarter_cw = arc({0, 0}, 1, 0, pi / 2, false);
  // At 30 degrees on the quarter arc, counter-clockwise travel has covered 30 of 90 degrees, 1/3;
  // clockwise travel starts at 90 and has covered 60, 2/3. A point at 180 degrees is off the arc
  // and takes the nearer end, the one at 90 degrees: 1 counter-clockwise, 0 clockwise. Equal start
  // and end angles mean a whole turn, so half a turn on gives 0.5.
  const Case cases[] = {
      {line({0, 0}, {10, 0}), {2.5, 7}, 0.25},
      {line({0, 0}, {10, 0}), {-3, 0}, 0},
      {line({0, 0}, {10, 0}), {20, 1}, 1},
      {line({3, 3}, {3, 3}), {5, 5}, 0},  // degenerate
      {quarter_ccw, Vec2::polar(pi / 4), 0.5},
      {quarter_cw, Vec2::polar(pi / 4), 0.5},
      {quarter_ccw, Vec2::polar(pi / 6) * 3, 1.0 / 3},
      {quarter_cw, Vec2::polar(pi / 6) * 3, 2.0 / 3},
      {quarter_ccw, Vec2::polar(pi), 1},  // in the gap
      {quarter_cw, Vec2::polar(pi), 0},
      {arc({0, 0}, 1, 1, 1, true), Vec2::polar(1 + pi), 0.5},  // a full circle
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(commands::modify::param_on(k.seg, k.p), k.t, 1e-12) << k.p.x << "," << k.p.y;
  }
}

TEST(ModifyHelpers, SubPolyline) {
  using V = geom::PolyVertex;
  const std::vector<geom::Segment> corner = {line({0, 0}, {10, 0}), line({10, 0}, {10, 10})};
  // The bounds are lengths along the whole chain, here 20 long: 5 lies on the first segment and 15
  // is 5 up the second, so the corner between them is kept as a vertex.
  const auto piece = commands::modify::sub_polyline(corner, 5, 15);
  ASSERT_EQ(piece.size(), 3u);
  EXPECT_EQ(piece[0], (V{{5, 0}, 0, 0, 0}));
  EXPECT_EQ(piece[1], (V{{10, 0}, 0, 0, 0}));
  EXPECT_EQ(piece[2], (V{{10, 5}, 0, 0, 0}));
  // A range wholly past either end gives nothing; it is not pulled back to the end point.
  EXPECT_TRUE(commands::modify::sub_polyline(corner, 25, 30).empty());
  EXPECT_TRUE(commands::modify::sub_polyline(corner, -10, -1).empty());
  // An empty range inside the chain still gives two vertices, both at the same point.
  const auto dot = commands::modify::sub_polyline(corner, 4, 4);
  ASSERT_EQ(dot.size(), 2u);
  EXPECT_EQ(dot[0].p, dot[1].p);

  // The first quarter of a half circle, counter-clockwise and clockwise.
  const std::vector<geom::Segment> half = {arc({0, 0}, 1, 0, pi, true)};
  const auto q = commands::modify::sub_polyline(half, 0, pi / 2);
  ASSERT_EQ(q.size(), 2u);
  // A bulge is the tangent of a quarter of the sweep, so a sweep of pi / 2 gives tan(pi / 8);
  // clockwise travel makes it negative.
  EXPECT_NEAR(q[0].bulge, std::tan(pi / 8), 1e-12);
  EXPECT_NEAR(q[0].p.x, 1, 1e-12);
  EXPECT_NEAR(q[1].p.y, 1, 1e-12);
  const std::vector<geom::Segment> back = {arc({0, 0}, 1, 0, pi, false)};
  const auto r = commands::modify::sub_polyline(back, 0, pi / 2);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].bulge, -std::tan(pi / 8), 1e-12);
  // Clockwise travel starts at the arc's end angle, pi, hence x = -1.
  EXPECT_NEAR(r[0].p.x, -1, 1e-12);
}

TEST(ModifyHelpers, PushEntityAndSetKind) {
  test::DrawSession d;
  doc::Common common;
  common.layer = "New";
  const auto h = commands::reshape::push_entity(d.s, doc::Space::model(), common, doc::Line{{0, 0, 0}, {1, 0, 0}});
  ASSERT_TRUE(h.has_value());
  // Nothing earlier in this test adds the layer; it is named only in the properties passed in.
  EXPECT_NE(d.drawing().layer("New"), nullptr);
  EXPECT_EQ(d.last().common.layer, "New");
  EXPECT_EQ(d.last().handle, *h);

  // An unknown layout: refused before anything is written.
  const auto before = d.s.state()->drawing;
  const auto bad = commands::reshape::push_entity(d.s, doc::Space::paper("Nowhere"), common, doc::Point{});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().display(), "no such space");
  EXPECT_EQ(d.s.state()->drawing, before);

  // In place: handle, properties and draw order stay.
  const doc::Handle first = *d.s.add_entity(doc::Line{{5, 5, 0}, {6, 5, 0}});
  (void)first;
  // A second object now follows this one, so erasing and adding again instead of replacing in
  // place would show up as a changed order in the checks below.
  ASSERT_TRUE(commands::reshape::set_kind(d.s, *h, doc::Circle{{1, 1, 0}, 2}).has_value());
  const auto es = d.entities();
  ASSERT_EQ(es.size(), 2u);
  EXPECT_EQ(es[0]->handle, *h);
  EXPECT_EQ(es[0]->common.layer, "New");
  EXPECT_NE(es[0]->kind.get_if<doc::Circle>(), nullptr);
  const auto missing = commands::reshape::set_kind(d.s, doc::Handle{0xFFFF}, doc::Point{});
  ASSERT_FALSE(missing.has_value());
  // The message gives the handle in decimal: 0xFFFF is 65535.
  EXPECT_EQ(missing.error().display(), "no such entity Handle(65535)");
  EXPECT_EQ(commands::reshape::other("Nothing to join.").display(), "Nothing to join.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
