// Cursor snapping: the precedence of object snap, tracking, grid and ortho,
// grid rounding, polar distance snapping and the isometric lattice.
#include "engine/snap/cursor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Starts each test from a new drawing with object snap, polar and object tracking off, so a test
// turns on just the modes it needs.
struct Fixture {
  Session s;
  Fixture() {
    s.new_drawing(false);
    s.settings.osmode = 0;
    s.settings.polarmode = false;
    s.settings.otrack = false;
  }
  // The spacing lives in the drawing's header, not in the session settings, so a drawing must be
  // open before this call.
  void snapunit(geom::Vec3 u) { (*s.doc_mut())->header.mut().set("SNAPUNIT", doc::HVal::from_point(u)); }
  CursorSnap at(Vec2 cursor, std::optional<Vec2> base = std::nullopt, double aperture = 0.5) {
    CursorContext c;
    c.base = base;
    c.aperture = aperture;
    c.track_tolerance = 0.2;
    return s.snap_cursor(c, cursor);
  }
};

TEST(CursorSnap, GridRounding) {
  Fixture f;
  f.s.settings.snapmode = true;
  f.snapunit({10, 5, 0});
  // Halves round up: 14.9 / 10 = 1.49 gives 1 step, while 2.5 / 5 = 0.5 gives 1 step, hence (10,
  // 5).
  EXPECT_EQ(f.at({14.9, 2.5}).point, (Vec2{10, 5}));
  EXPECT_EQ(f.at({15, 2.4}).point, (Vec2{20, 0}));
  // One zero spacing discards both: Y also falls back to 0.5, since 0.26 / 0.5 = 0.52 rounds to
  // one step, where a spacing of 5 would give 0.
  f.snapunit({0, 5, 0});
  EXPECT_EQ(f.at({0.74, 0.26}).point, (Vec2{0.5, 0.5}));
  // With polar snap on, no rectangular grid.
  f.s.settings.polarsnap = true;
  EXPECT_EQ(f.at({0.74, 0.26}).point, (Vec2{0.74, 0.26}));
}

TEST(CursorSnap, ObjectSnapWinsOverEverything) {
  Fixture f;
  (void)f.s.add_entity(doc::Line{{1, 1, 0}, {5, 1, 0}});
  f.s.settings.osmode = kSnapEndpoint;
  f.s.settings.snapmode = f.s.settings.orthomode = f.s.settings.polarmode = f.s.settings.otrack = true;
  // The cursor is about 0.22 from the endpoint (1, 1), inside the 0.5 aperture.
  const CursorSnap r = f.at({1.2, 1.1}, Vec2{0, 0});
  ASSERT_TRUE(r.hit);
  EXPECT_FALSE(r.track);
  EXPECT_EQ(r.point, (Vec2{1, 1}));
}

TEST(CursorSnap, PolarTrackingWithDistanceSnap) {
  Fixture f;
  f.s.settings.polarmode = true;
  f.s.settings.polarang = 3.141592653589793 / 2;
  // The cursor lies 0.1 off the 0-degree ray, within the 0.2 tracking tolerance, so it is
  // projected onto it.
  const CursorSnap r = f.at({3.7, 0.1}, Vec2{0, 0});
  ASSERT_TRUE(r.track);
  EXPECT_EQ(r.point, (Vec2{3.7, 0}));
  f.s.settings.snapmode = f.s.settings.polarsnap = true;
  f.s.settings.polardist = 2;
  // The distance along the ray is rounded: 3.7 / 2 = 1.85 gives 2 steps, or 4.
  EXPECT_EQ(f.at({3.7, 0.1}, Vec2{0, 0}).point, (Vec2{4, 0}));
  f.s.settings.polardist = 0;  // the X snap spacing, 0.5 by default
  EXPECT_EQ(f.at({3.7, 0.1}, Vec2{0, 0}).point, (Vec2{3.5, 0}));
}

TEST(CursorSnap, OrthoAndNoDocument) {
  Fixture f;
  f.s.settings.orthomode = true;
  // The axis with the larger offset from the base is kept.
  EXPECT_EQ(f.at({3, 1}, Vec2{0, 0}).point, (Vec2{3, 0}));
  EXPECT_EQ(f.at({1, 3}, Vec2{0, 0}).point, (Vec2{0, 3}));
  EXPECT_EQ(f.at({1, 3}).point, (Vec2{1, 3}));  // no base: nothing to constrain to
  Session none;
  CursorContext c;
  c.aperture = 1;
  EXPECT_EQ(none.snap_cursor(c, {7, 8}).point, (Vec2{7, 8}));
  EXPECT_FALSE(none.snap_cursor(c, {7, 8}).hit);
}

TEST(CursorSnap, IsometricLattice) {
  Fixture f;
  f.s.settings.snapmode = f.s.settings.isodraft = true;
  f.snapunit({10, 10, 0});
  // The nearest lattice point is 10 units along the 30-degree axis, (10 cos 30°, 10 sin 30°); a
  // rectangular grid would give x = 10.
  const CursorSnap r = f.at({8.6, 5});
  EXPECT_NEAR(r.point.x, 8.660254037844386, 1e-12);
  EXPECT_NEAR(r.point.y, 5, 1e-12);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
