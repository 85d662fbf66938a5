// Multileader leader paths: straight and fitted paths, and their box.
#include "doc/leader_path.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Each path is the leader's stored points plus the landing, so three stored points give 4. One
// stored point gives 2 even with the spline flag set.
TEST(LeaderPaths, Cases) {
  struct Case {
    const char* name;
    std::vector<std::vector<geom::Vec3>> leaders;
    bool spline;
    std::vector<std::size_t> sizes;  // 0: fitted (many points)
  };
  const Case cases[] = {
      {"no leaders", {}, true, {}},
      {"one point, straight", {{{0, 0, 0}}}, false, {2}},
      {"one point, spline flag set", {{{0, 0, 0}}}, true, {2}},
      {"straight", {{{0, 0, 0}, {1, 1, 0}, {2, 1, 0}}}, false, {4}},
      {"two leaders", {{{0, 0, 0}}, {{5, 0, 0}, {4, 1, 0}}}, false, {2, 3}},
  };
  for (const Case& c : cases) {
    MLeader ml;
    ml.leaders = c.leaders;
    // The z of 7 must not matter: every path has to end at the flat point (3, 2).
    ml.landing = {3, 2, 7};
    ml.spline = c.spline;
    const auto paths = leader_paths(ml);
    // Stops before the loop indexes sizes and leaders with a count that does not match.
    ASSERT_EQ(paths.size(), c.sizes.size()) << c.name;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(paths[i].size(), c.sizes[i]) << c.name;
      EXPECT_EQ(paths[i].back(), (Vec2{3, 2})) << c.name;
      EXPECT_EQ(paths[i].front(), c.leaders[i].front().xy()) << c.name;
    }
  }
}

TEST(LeaderPaths, FittedThroughTheStoredPointsAndTheLanding) {
  MLeader ml;
  ml.leaders = {{{0, 0, 0}, {2, 2, 0}}};
  ml.landing = {4, 0, 0};
  ml.spline = true;
  const auto paths = leader_paths(ml);
  ASSERT_EQ(paths.size(), 1u);
  const auto& p = paths[0];
  // A straight path here would have exactly 3 points, two stored and the landing, so more than 3
  // means a sampled curve.
  ASSERT_GT(p.size(), 3u);
  EXPECT_NEAR(p.front().x, 0, 1e-12);
  EXPECT_NEAR(p.back().x, 4, 1e-12);
  EXPECT_NEAR(p.back().y, 0, 1e-12);
  // The curve passes through the middle point, so it rises to about 2.
  double top = 0;
  for (Vec2 q : p) top = std::max(top, q.y);
  EXPECT_NEAR(top, 2, 0.05);
  // With the check above, the highest sample lies between 2 - 1e-9 and 2.05, so a sampling that
  // steps over the middle point fails.
  EXPECT_GE(top, 2 - 1e-9);
}

TEST(LeaderPaths, BoundsSkipNonFinitePoints) {
  MLeader ml;
  // The point with a NaN x also carries y = 9. The expected top of 5 shows that the whole point is
  // dropped, not just its bad coordinate.
  ml.leaders = {{{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 9, 0}}, {{-1, 5, 0}}};
  ml.landing = {3, 2, 0};
  EXPECT_EQ(leader_bounds(ml), (geom::Bounds2{{-1, 0}, {3, 5}}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
