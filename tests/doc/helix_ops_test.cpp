// Helix operations: repair, sampling, step counts and the plan-view spline
// with its elevations.
#include "doc/helix_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Helix, StepCounts) {
  // Eight steps per turn, rounded up and held between 4 and 4,000: 2.3 turns give 18.4, so 19, and
  // 0.6 gives 4.8, so 5. A non-finite count is treated as one turn, and a negative one lands on
  // the minimum.
  const std::pair<double, std::uint64_t> cases[] = {
      {0.0001, 4}, {2.3, 19}, {kNaN, 8}, {kInf, 8}, {10'000, 4'000}, {-3, 4}, {0.5, 4}, {0.6, 5}, {3, 24}, {500, 4'000},
  };
  for (const auto& [turns, n] : cases) EXPECT_EQ(helix_steps(turns), n) << turns;
}

TEST(Helix, SamplesWindAsStoredEvenBeyondTheStepCap) {
  Helix h;
  h.turns = 10'000;
  const HelixSpline hs = spline3(h);
  EXPECT_EQ(hs.spline.fit.size(), 4'001u);
  // 10,000 turns over 4,000 steps: 2.5 turns per step, so sample 1 sits half
  // way round.
  const auto pts = fit_points(h, 4'000);
  // The two whole turns in each step drop out, leaving half a turn on the default unit radius. The
  // turns are used as stored: cut to the 500 that sanitized allows, a step would be only an eighth
  // of a turn.
  EXPECT_NEAR(pts[1].x, -1, 1e-9);
  EXPECT_NEAR(pts[1].y, 0, 1e-9);

  Helix tiny;
  tiny.turns = 0.0001;
  EXPECT_EQ(spline3(tiny).spline.fit.size(), 5u);
}

TEST(Helix, Sanitized) {
  // Non-finite coordinates and angles become 0, a negative radius loses its sign, and an unusable
  // top radius takes the repaired base radius. Finite values beyond a limit are clamped, so zero
  // turns become 0.001. Direction and constraint pass through unchanged.
  Helix h;
  h.center = {kNaN, 2, -kInf};
  h.base_radius = -5;
  h.top_radius = kNaN;
  h.height = 2e12;
  h.turns = 0;
  h.start_angle = kInf;
  h.ccw = false;
  h.constrain = HelixConstrain::Height;
  const Helix c = sanitized(h);
  EXPECT_EQ(c.center, (geom::Vec3{0, 2, 0}));
  EXPECT_EQ(c.base_radius, 5);
  EXPECT_EQ(c.top_radius, 5);
  EXPECT_EQ(c.height, 1e12);
  EXPECT_EQ(c.turns, 0.001);
  EXPECT_EQ(c.start_angle, 0);
  EXPECT_FALSE(c.ccw);
  EXPECT_EQ(c.constrain, HelixConstrain::Height);

  h.base_radius = 1e15;
  h.top_radius = -7;
  h.height = kNaN;
  h.turns = 900;
  const Helix d = sanitized(h);
  EXPECT_EQ(d.base_radius, 1e12);
  EXPECT_EQ(d.top_radius, 7);
  EXPECT_EQ(d.height, 0);
  EXPECT_EQ(d.turns, 500);
  // NaN cannot be clamped, so it gets a fixed count of 3 instead of either limit.
  h.turns = kNaN;
  EXPECT_EQ(sanitized(h).turns, 3);
}

TEST(Helix, ClockwiseRunsBackwards) {
  Helix h;
  h.turns = 1;
  h.ccw = false;
  h.base_radius = h.top_radius = 2;
  const auto pts = fit_points(h, 4);
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_NEAR(pts[1].x, 0, 1e-12);
  // One step of four is a quarter turn, and clockwise takes it to -90 degrees: (0, -2). Height
  // still rises, here by a quarter.
  EXPECT_NEAR(pts[1].y, -2, 1e-12);
  EXPECT_NEAR(pts[1].z, 0.25, 1e-15);
  // No steps: the start point alone, not a division by zero.
  EXPECT_EQ(fit_points(h, 0), (std::vector<geom::Vec3>{{2, 0, 0}}));
}

TEST(Helix, SplinePassesThroughTheSamplesAndRisesLinearly) {
  Helix h;
  h.center = {1, 2, 3};
  h.base_radius = 2;
  h.top_radius = 4;
  h.height = 10;
  h.turns = 2.3;
  const HelixSpline hs = spline3(h);
  EXPECT_EQ(hs.spline.degree, 3u);
  // There is one elevation per control point, running from the centre's z of 3 to 3 + 10 = 13 and
  // never falling.
  ASSERT_EQ(hs.elevations.size(), hs.spline.control.size());
  EXPECT_DOUBLE_EQ(hs.elevations.front(), 3);
  EXPECT_DOUBLE_EQ(hs.elevations.back(), 13);
  for (std::size_t i = 1; i < hs.elevations.size(); ++i) EXPECT_GE(hs.elevations[i], hs.elevations[i - 1]);
  const auto [t0, t1] = hs.spline.domain();
  // The 19 must match helix_steps(2.3); with another count these would not be the points the
  // spline was fitted through.
  const auto pts = fit_points(h, 19);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // Samples sit at even parameter steps across the domain, so sample i is found at the fraction
    // i/19.
    const geom::Vec2 p = hs.spline.eval(t0 + (t1 - t0) * static_cast<double>(i) / 19);
    EXPECT_NEAR(p.x, pts[i].x, 1e-9) << i;
    EXPECT_NEAR(p.y, pts[i].y, 1e-9) << i;
  }
}

TEST(Helix, CacheGivesTheSameCurveByValue) {
  Helix h;
  h.turns = 7.5;
  const auto a = spline3_cached(h);
  Helix copy = h;  // another object, same values
  const auto b = spline3_cached(copy);
  // Equal pointers show that the lookup goes by the helix's values, not by its address.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->spline, spline3(h).spline);
  // Height leaves the plan curve alone but changes the elevations, so it has to be part of the
  // cache key.
  copy.height = 2;
  const auto c = spline3_cached(copy);
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(c->spline, a->spline);  // the plan view does not depend on height
  EXPECT_NE(c->elevations, a->elevations);

  // Many threads at once, many distinct helices: every answer is right.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        Helix x;
        // Each thread meets 50 different turn counts four times over, and the 0.01 offset keeps
        // the threads' values apart: 200 distinct helices in all, mixing hits with new entries.
        x.turns = 1 + (i % 50) * 0.5 + t * 0.01;
        const auto got = spline3_cached(x);
        if (got->spline.fit.size() != helix_steps(x.turns) + 1) ADD_FAILURE() << x.turns;
      }
    });
  }
  // Every thread must be joined before the vector is destroyed, as destroying a joinable
  // std::thread ends the program.
  for (auto& th : threads) th.join();
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
