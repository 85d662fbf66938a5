/*
 * Pins down the edge cases of the angle, vector, matrix and bounds code. Degenerate input such as
 * NaN, infinity, a tiny length or a near-singular matrix must give a fixed fallback or an empty
 * result, not a NaN that spreads. Values that rounding may disturb, such as those from rotations,
 * are compared within a small tolerance, the others exactly.
 */
#include "geom/bounds.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NormAngle, ReducesIntoHalfOpenTurn) {
  struct Case {
    double in;
    double want;
  } cases[] = {
      {0.0, 0.0},        {-1e-20, 0.0},          {kTau, 0.0},          {-kPi / 2, 3 * kPi / 2},
      {kNaN, 0.0},       {kInf, 0.0},            {-kInf, 0.0},         {7.0, 7.0 - kTau},
      {-kTau, 0.0},      {3 * kTau + 1.0, std::fmod(3 * kTau + 1.0, kTau)},
  };
  for (const auto& c : cases) {
    const double r = norm_angle(c.in);
    // For -1e-20, adding a full turn rounds to exactly kTau, which is outside the range, so the
    // answer has to be 0.
    EXPECT_EQ(r, c.want) << c.in;
    EXPECT_TRUE(r >= 0 && r < kTau);
  }
}

TEST(Vec2, UnitGuardsTinyVectors) {
  EXPECT_EQ((Vec2{3, 4}.unit()), (Vec2{0.6, 0.8}));
  EXPECT_EQ((Vec2{1e-10, 0}.unit()), (Vec2{0, 0}));
  // A NaN length compares false with any threshold, so a plain "too short" test would let it
  // through.
  EXPECT_EQ((Vec2{kNaN, 0}.unit()), (Vec2{0, 0}));
  // hypot avoids overflow where the sum of squares would not.
  EXPECT_DOUBLE_EQ((Vec2{3e200, 4e200}.length()), 5e200);
  EXPECT_EQ((Vec3{0, 0, 5}.unit()), (Vec3{0, 0, 1}));
}

TEST(Vec2, MirrorAcrossLine) {
  EXPECT_EQ(Vec2::mirror({1, 2}, {0, 0}, {1, 0}), (Vec2{1, -2}));
  // Mirroring across y = x swaps the coordinates, so (2, 0) goes to (0, 2).
  const Vec2 m = Vec2::mirror({2, 0}, {0, 0}, {1, 1});
  EXPECT_NEAR(m.x, 0, 1e-15);
  EXPECT_NEAR(m.y, 2, 1e-15);
  // Points closer than the length tolerance define no line.
  EXPECT_EQ(Vec2::mirror({5, 6}, {0, 0}, {1e-10, 0}), (Vec2{5, 6}));
}

TEST(Vec2, ParallelUsesRelativeTolerance) {
  EXPECT_TRUE(parallel({1, 0}, {-3, 0}));
  // The cross product is 1e10 * 1e-25 = 1e-15, tiny beside the product of the lengths, 1e10. In
  // the next case it is 1e-10 against 1, which is already too much.
  EXPECT_TRUE(parallel({1e10, 0}, {1, 1e-25}));
  EXPECT_FALSE(parallel({1, 0}, {1, 1e-10}));
  // A zero vector counts as parallel, so a true result does not prove that both inputs have a
  // direction.
  EXPECT_TRUE(parallel({0, 0}, {1, 1}));
}

TEST(Mat3, InverseAndComposition) {
  const Mat3 t = Mat3::translate(3, -4);
  EXPECT_EQ(*t.inverse(), Mat3::translate(-3, 4));
  // The determinant is 1e-301: not zero, yet small enough to be refused as singular.
  EXPECT_FALSE((Mat3{1e-301, 0, 0, 1, 0, 0}.inverse()));
  EXPECT_FALSE((Mat3{kNaN, 0, 0, 1, 0, 0}.inverse()));
  const Mat3 r = Mat3::rotate_about(2, 3, 0.7);
  EXPECT_EQ(r.then_before(Mat3::identity()), r);
  EXPECT_EQ(Mat3::identity().then_before(r), r);
  const Vec2 c = r.apply({2, 3});
  EXPECT_NEAR(c.x, 2, 1e-15);
  EXPECT_NEAR(c.y, 3, 1e-15);
  // Order: translate(q) after scale(s) after translate(-p).
  const Mat3 view = Mat3::translate(10, 20).then_before(Mat3::scale(2)).then_before(Mat3::translate(-1, -1));
  // The rightmost factor acts first: (2, 3) moves to (1, 2), scales to (2, 4) and moves to (12,
  // 24).
  EXPECT_EQ(view.apply({2, 3}), (Vec2{12, 24}));
  const Mat3 inv = *r.inverse();
  const Vec2 back = inv.apply(r.apply({5, -7}));
  EXPECT_NEAR(back.x, 5, 1e-12);
  EXPECT_NEAR(back.y, -7, 1e-12);
}

TEST(Mat3, Mirror) {
  // Two equal points give no axis, and the result is the identity.
  EXPECT_EQ(Mat3::mirror(1, 1, 1, 1), Mat3::identity());
  const Mat3 m = Mat3::mirror(0, 1, 5, 1);  // about y = 1
  EXPECT_EQ(m.det(), -1.0);
  EXPECT_EQ(m.apply({3, 4}), (Vec2{3, -2}));
  // Vectors ignore the translation part. As a point, (0, 1) lies on the axis and would stay put.
  EXPECT_EQ(m.apply_vec({0, 1}), (Vec2{0, -1}));
}

TEST(Mat4, ArbitraryAxis) {
  EXPECT_EQ(Mat4::ocs({0, 0, 1}), Mat4::identity());
  EXPECT_EQ(Mat4::ocs({0, 0, 5}), Mat4::identity());
  EXPECT_EQ(Mat4::ocs({0, 0, 0}), Mat4::identity());
  // Ax is Y x N = (-1, 0, 0) and Ay is N x Ax = (0, 1, 0).
  const Mat4 down = Mat4::ocs({0, 0, -1});
  // Columns are Ax, Ay, N.
  EXPECT_EQ((Vec3{down.at(0, 0), down.at(1, 0), down.at(2, 0)}), (Vec3{-1, 0, 0}));
  EXPECT_EQ((Vec3{down.at(0, 1), down.at(1, 1), down.at(2, 1)}), (Vec3{0, 1, 0}));
  EXPECT_EQ(down.apply({1, 2, 0}), (Vec3{-1, 2, 0}));
  // Just inside 1/64 the world y axis is used, just outside the world z axis.
  const Vec3 n1 = Vec3{0.01, 0, 1}.unit();
  const Vec3 ax1 = Vec3{0, 1, 0}.cross(n1).unit();
  const Mat4 m1 = Mat4::ocs({0.01, 0, 1});
  EXPECT_EQ((Vec3{m1.at(0, 0), m1.at(1, 0), m1.at(2, 0)}), ax1);
  const Vec3 n2 = Vec3{0.02, 0, 1}.unit();
  // Here n2.x is about 0.019996, above 1/64 = 0.015625, while n1.x was about 0.01.
  const Vec3 ax2 = Vec3{0, 0, 1}.cross(n2).unit();
  const Mat4 m2 = Mat4::ocs({0.02, 0, 1});
  EXPECT_EQ((Vec3{m2.at(0, 0), m2.at(1, 0), m2.at(2, 0)}), ax2);
  EXPECT_EQ(m2.at(3, 3), 1.0);
}

TEST(Bounds2, BuildersAndCenter) {
  EXPECT_FALSE(Bounds2::from_points(std::vector<Vec2>{}).is_valid());
  EXPECT_FALSE(Bounds2::from_points(std::vector<Vec2>{{kNaN, 1}, {1, kInf}}).is_valid());
  // A point with one bad coordinate is dropped whole, otherwise its 9 would end up in max.y.
  const Bounds2 one = Bounds2::from_points(std::vector<Vec2>{{2, 3}, {kNaN, 9}});
  EXPECT_TRUE(one.is_valid());
  EXPECT_EQ(one.min, (Vec2{2, 3}));
  EXPECT_EQ(one.max, (Vec2{2, 3}));
  EXPECT_EQ(Bounds2::empty().center(), (Vec2{0, 0}));
  // The width, 2e308, overflows a double here, and in the next case the sum, 2.7e308, does. The
  // centre must therefore avoid both max - min and min + max, for example by halving each corner
  // first.
  EXPECT_EQ((Bounds2{{-1e308, -1}, {1e308, 3}}.center()), (Vec2{0, 1}));
  EXPECT_EQ((Bounds2{{1e308, 0}, {1.7e308, 2}}.center()), (Vec2{1.35e308, 1}));
  EXPECT_EQ(Bounds2::union_(Bounds2::empty(), one), one);
  // A box with a NaN corner adds nothing to the union, just like the empty one.
  EXPECT_EQ(Bounds2::union_(one, Bounds2{{kNaN, 0}, {1, 1}}), one);
  const Bounds2 u = Bounds2::union_(one, Bounds2{{-1, 5}, {0, 6}});
  EXPECT_EQ(u, (Bounds2{{-1, 3}, {2, 6}}));
  EXPECT_EQ(u.grown(1), (Bounds2{{-2, 2}, {3, 7}}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
