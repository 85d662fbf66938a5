// Polar and object-snap tracking: polar angle lists, paths, tracked points
// at paths and crossings, polar snapping, acquisition by hovering.
#include "engine/snap/tracking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/shapes.hpp"

namespace kavrel::engine::snap::tracking {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

TEST(Tracking, PolarAngleLists) {
  // Steps of 90 degrees from 0 give 0, 90, 180 and 270. An extra 45 is a new direction and makes
  // five, while an extra 90 repeats a step and is not listed twice.
  EXPECT_EQ(polar_angles({}, 90 * kDeg, 0).size(), 4u);
  const double extra45[] = {45 * kDeg};
  EXPECT_EQ(polar_angles(extra45, 90 * kDeg, 0).size(), 5u);
  const double extra90[] = {90 * kDeg};
  EXPECT_EQ(polar_angles(extra90, 90 * kDeg, 0).size(), 4u);
  // A full turn in half-degree steps would need 720 angles, yet the list holds 360. A zero
  // increment with a NaN base still yields the single angle 0 and not an empty or NaN list.
  EXPECT_EQ(polar_angles({}, 0.5 * kDeg, 0).size(), 360u);
  EXPECT_EQ(polar_angles({}, 0, std::nan("")), std::vector<double>{0});

  PolarSettings st;
  st.polar_on = true;
  st.polarang = 90 * kDeg;
  st.polaraddang = {45 * kDeg};
  st.polarmode = 4 | 1;
  // The 10-degree base turns the polar list only, so it starts at 10 and includes the extra angle.
  // The tracking list keeps its four right-angle directions, with 90 degrees still at index 1.
  const TrackConfig rel = TrackConfig::relative_to(st, 10 * kDeg, 0);
  ASSERT_EQ(rel.polar_angles.size(), 5u);
  EXPECT_NEAR(rel.polar_angles[0], 10 * kDeg, 1e-12);
  EXPECT_EQ(rel.track_angles.size(), 4u);
  EXPECT_NEAR(rel.track_angles[1], kPi / 2, 1e-12);
  // Ortho empties the polar list even though polar_on is still set.
  st.ortho = true;
  EXPECT_TRUE(TrackConfig::relative_to(st, std::nullopt, 0).polar_angles.empty());
}

doc::Drawing empty() { return doc::Drawing::bare(); }

TEST(Tracking, PolarPathsAndSnapping) {
  const doc::Drawing d = empty();
  Tracker t;
  TrackConfig c;
  c.polar_angles = polar_angles({}, 90 * kDeg, 0);
  // Near the 0-degree ray from (0, 0).
  const auto tr = t.track(d, doc::Space::model(), c, Vec2{0, 0}, {7.3, 0.2}, 1, 0.5);
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->paths.size(), 1u);  // polar rays share their anchor: no crossing
  // The cursor is 0.2 off the ray, within the 0.5 tolerance, so the tracked point is its foot on
  // the ray: y drops to 0 and x stays 7.3.
  EXPECT_EQ(tr->point, (Vec2{7.3, 0}));
  EXPECT_FALSE(tr->label);
  const auto along = tr->along();
  ASSERT_TRUE(along);
  EXPECT_EQ(along->first, (Vec2{0, 0}));
  EXPECT_NEAR(along->second.x, 1, 1e-15);
  EXPECT_EQ(along->second.y, 0);
  // 7.3 is 1.46 increments of 5 from the anchor, which snaps to one increment.
  EXPECT_EQ(polar_snap(*tr, 5)->point, (Vec2{5, 0}));
  // On a ray the smallest step is one increment, never the anchor.
  Track close = *tr;
  close.point = {0.4, 0};
  EXPECT_EQ(polar_snap(close, 5)->point, (Vec2{5, 0}));
  // Beyond the tracking tolerance from every path: nothing.
  EXPECT_FALSE(t.track(d, doc::Space::model(), c, Vec2{0, 0}, {7.3, 0.7}, 1, 0.5));
  // A miss leaves no current track behind, so a distance typed next cannot follow a path the
  // cursor has left.
  EXPECT_FALSE(t.current);
}

TEST(Tracking, CrossingOfTwoAcquiredPoints) {
  const doc::Drawing d = empty();
  Tracker t;
  // With no base point and no polar angles, the paths come from these two points alone. The
  // horizontal through (0, 5) and the vertical through (8, 0) cross at (8, 5). The cursor is 0.3
  // from one and 0.2 from the other, so both paths are reported and the crossing replaces either
  // foot.
  t.toggle(Acquired{Acquired::Point{std::nullopt, "Endpoint", {0, 5}}});
  t.toggle(Acquired{Acquired::Point{std::nullopt, "Endpoint", {8, 0}}});
  TrackConfig c;
  c.otrack = true;
  c.track_angles = {0, kPi / 2, kPi, 3 * kPi / 2};
  const auto tr = t.track(d, doc::Space::model(), c, std::nullopt, {8.2, 4.7}, 1, 0.5);
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->paths.size(), 2u);
  EXPECT_NEAR(tr->point.x, 8, 1e-12);
  EXPECT_NEAR(tr->point.y, 5, 1e-12);
  EXPECT_FALSE(tr->along());  // a crossing gives no direction for a distance
}

TEST(Tracking, ArcExtensionsLieOutsideTheArc) {
  // The angles 0 to 90 degrees bound the arc itself, and the extension is the rest of the circle.
  // The point at 45 degrees is therefore off the path, and (-1, 0) is on it.
  const PathShape ext{PathShape::Circle{true, 0, kPi / 2, {0, 0}, 1}};
  EXPECT_FALSE(ext.contains({std::cos(kPi / 4), std::sin(kPi / 4)}));
  EXPECT_TRUE(ext.contains({-1, 0}));
  EXPECT_TRUE(ext.foot({-3, 0}));
  // (3, 3) projects to 45 degrees, inside the arc, so it has no foot. (-3, 0) lands on (-1, 0) and
  // has one.
  EXPECT_FALSE(ext.foot({3, 3}));
  const PathShape ray{PathShape::Ray{{0, 0}, {1, 0}}};
  // The projection falls at x = -1, behind the ray's start.
  EXPECT_FALSE(ray.foot({-1, 1}));
  EXPECT_FALSE((PathShape{PathShape::Circle{false, 0, 0, {0, 0}, 0}}).is_finite());
}

TEST(Tracking, HoverAcquiresAfterFourTenths) {
  Tracker t;
  const Acquired end{Acquired::Point{std::nullopt, "Endpoint", {1, 1}}};
  // True means the rest is still being timed. It turns false at 10.4, when 0.4 has passed since
  // the first hover and the point is acquired.
  EXPECT_TRUE(t.hover(end, false, false, 10.0));
  EXPECT_TRUE(t.hover(end, false, false, 10.39));
  EXPECT_TRUE(t.acquired.empty());
  EXPECT_FALSE(t.hover(end, false, false, 10.4));
  EXPECT_EQ(t.acquired.size(), 1u);
  EXPECT_FALSE(t.hover(end, false, false, 12.0));  // resting longer keeps it
  EXPECT_EQ(t.acquired.size(), 1u);
  // Leaving rearms the timer. Without it the point would stay acquired however long the cursor
  // rests, and the next full rest, 13.0 to 13.4, releases it.
  EXPECT_FALSE(t.hover(std::nullopt, false, false, 12.1));  // leaves
  EXPECT_TRUE(t.hover(end, false, false, 13.0));
  EXPECT_FALSE(t.hover(end, false, false, 13.4));
  EXPECT_TRUE(t.acquired.empty());  // released

  // With Shift acquiring, resting never acquires; Shift acquires at once, once.
  Tracker s;
  EXPECT_FALSE(s.hover(end, true, false, 1));
  EXPECT_FALSE(s.hover(end, true, false, 5));
  EXPECT_TRUE(s.acquired.empty());
  EXPECT_FALSE(s.hover(end, true, true, 6));
  // Shift still held on the same point must not toggle it off again.
  EXPECT_FALSE(s.hover(end, true, true, 7));
  EXPECT_EQ(s.acquired.size(), 1u);
}

TEST(Tracking, AcquisitionLimits) {
  Tracker t;
  // Eight points go in at x = 0 to 7 and seven remain. The oldest, at x = 0, is dropped, so the
  // front is now x = 1.
  for (int i = 0; i < 8; ++i) t.toggle(Acquired{Acquired::Point{std::nullopt, "Endpoint", {double(i), 0}}});
  ASSERT_EQ(t.acquired.size(), 7u);
  EXPECT_EQ(std::get<Acquired::Point>(t.acquired.front().v).p, (Vec2{1, 0}));
  Tracker u;
  u.acquire_temporary({2, 2});
  // A point 1e-12 away counts as the same one, and a NaN coordinate is not acquired, so one point
  // remains.
  u.acquire_temporary({2, 2 + 1e-12});
  u.acquire_temporary({std::nan(""), 0});
  EXPECT_EQ(u.acquired.size(), 1u);
}

TEST(Tracking, Candidates) {
  doc::Drawing d = doc::Drawing::bare();
  (void)d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {10, 0, 0}});
  TrackConfig ext;
  ext.osmode = kSnapExtension;
  // The cursor is about 0.22 from the end at (10, 0), inside the 0.5 aperture. The candidate is
  // labelled by the endpoint, but carries a ray leading away from the line.
  const auto end = candidate(d, doc::Space::model(), std::nullopt, ext, std::nullopt, {10.2, 0.1}, 0.5);
  ASSERT_TRUE(end);
  const auto& p = std::get<Acquired::Point>(end->v);
  EXPECT_EQ(p.label, "Endpoint");
  EXPECT_EQ(p.p, (Vec2{10, 0}));
  ASSERT_TRUE(p.extension);
  EXPECT_EQ(*p.extension, (PathShape{PathShape::Ray{{10, 0}, {1, 0}}}));

  TrackConfig par;
  par.osmode = kSnapParallel;
  const auto on_line = candidate(d, doc::Space::model(), std::nullopt, par, Vec2{3, 7}, {5, 0.1}, 0.5);
  ASSERT_TRUE(on_line);
  EXPECT_EQ(std::get<Acquired::Parallel>(on_line->v).dir, (Vec2{1, 0}));
  // Parallel needs a base point to draw from, so the same hover without one gives no candidate.
  EXPECT_FALSE(candidate(d, doc::Space::model(), std::nullopt, par, std::nullopt, {5, 0.1}, 0.5));
  EXPECT_FALSE(candidate(d, doc::Space::model(), std::nullopt, TrackConfig{}, Vec2{3, 7}, {5, 0.1}, 0.5));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::snap::tracking
