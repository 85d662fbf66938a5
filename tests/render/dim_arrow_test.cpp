// Built-in arrowheads: names to kinds, and the shape of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/dim_arrow.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

using K = Arrowhead::Kind;

// The table expects outer spaces, leading underscores, letter case, hyphens and inner spaces not
// to matter: "__Open 90" gives Open90 and "Arch-Tick" gives ArchTick. An unknown or empty name
// gives ClosedFilled, not an error.
TEST(Arrowhead, Parse) {
  const struct {
    const char* name;
    K kind;
  } cases[] = {
      {" _DotSmall ", K::DotSmall}, {"_ARCHTICK", K::ArchTick}, {"Arch-Tick", K::ArchTick},
      {"__Open 90", K::Open90},     {"_Nonexistent", K::ClosedFilled}, {"", K::ClosedFilled},
      {"_None", K::None},           {"box", K::BoxBlank},          {"RightAngle", K::Open90},
      {"_Origin2", K::Origin2},     {"datumtriangle", K::DatumBlank}, {"_Closed", K::Closed},
  };
  for (const auto& c : cases) EXPECT_EQ(Arrowhead::parse(c.name).kind, c.kind) << c.name;
}

TEST(Arrowhead, BlockNamesParseBackToTheirKind) {
  // The loop casts 0 up to None, so it covers just the kinds numbered no higher than None; a kind
  // placed after it would go untested here.
  for (int i = 0; i <= static_cast<int>(K::None); ++i) {
    const Arrowhead a{static_cast<K>(i)};
    EXPECT_EQ(Arrowhead::parse(a.block_name()), a) << a.block_name();
  }
}

// Compares each coordinate to within 1e-9, as the expected points involve thirds and square roots.
// A failure is reported at these lines, not at the call.
void expect_near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(Arrowhead, ExactShapes) {
  const auto filled = dim::arrowhead({K::ClosedFilled}, {0, 0}, {1, 0}, 1);
  // ASSERT, not EXPECT: the checks below index into the fill and must not run on a shorter one.
  ASSERT_EQ(filled.fill.size(), 3u);
  EXPECT_TRUE(filled.strokes.empty());
  // At size 1 the base lies 1 behind the tip and reaches 1/6 to either side.
  expect_near(filled.fill[1], {-1, 1.0 / 6});
  expect_near(filled.fill[2], {-1, -1.0 / 6});

  const auto open90 = dim::arrowhead({K::Open90}, {0, 0}, {1, 0}, 2);
  ASSERT_EQ(open90.strokes.size(), 1u);
  ASSERT_EQ(open90.strokes[0].size(), 3u);
  // At size 2 each arm ends 1 behind the tip and 1 to the side, so the two arms meet at a right
  // angle.
  expect_near(open90.strokes[0][0], {-1, -1});
  expect_near(open90.strokes[0][2], {-1, 1});

  // Oblique strokes lie the same way whichever way the end points.
  for (const Vec2 d : {Vec2{-1, 0}, Vec2{1, 0}}) {
    const auto ob = dim::arrowhead({K::Oblique}, {0, 0}, d, 2);
    ASSERT_EQ(ob.strokes.size(), 1u);
    // A stroke of length 2 centred on the tip reaches 1 each way; at 45° that is about 0.707 in x
    // and in y.
    expect_near(ob.strokes[0][0], {-std::sqrt(0.5), -std::sqrt(0.5)});
    expect_near(ob.strokes[0][1], {std::sqrt(0.5), std::sqrt(0.5)});
  }

  const auto dot = dim::arrowhead({K::Dot}, {1, 1}, {1, 0}, 1);
  // 72 corners are 24 triangles; the outline below has 25 points because its first is repeated to
  // close it.
  ASSERT_EQ(dot.fill.size(), 72u);
  expect_near(dot.fill[1], {1.25, 1});
  const auto blank = dim::arrowhead({K::DotBlank}, {1, 1}, {1, 0}, 1);
  ASSERT_EQ(blank.strokes.size(), 1u);
  ASSERT_EQ(blank.strokes[0].size(), 25u);
  EXPECT_EQ(blank.strokes[0].front(), blank.strokes[0].back());
}

// Every kind: stroke and fill counts, and the extent along the arrow.
TEST(Arrowhead, EveryKind) {
  const struct {
    K kind;
    std::size_t strokes;
    // Counts corners, three to a triangle, while the stroke count is of whole polylines.
    std::size_t fill;
    double behind;  // farthest reach behind the tip along -direction
  } cases[] = {
      {K::ClosedFilled, 0, 3, 1},      {K::ClosedBlank, 1, 0, 1}, {K::Closed, 2, 0, 1},
      {K::Dot, 0, 72, 0.25},           {K::DotSmall, 0, 72, 0.125}, {K::DotBlank, 1, 0, 0.25},
      {K::Oblique, 1, 0, 0.5 * std::sqrt(0.5)}, {K::ArchTick, 0, 6, 0.5 * std::sqrt(0.5) + std::sqrt(0.5) / 16},
      {K::Open, 1, 0, 0.9863939238321437}, {K::Open90, 1, 0, 0.5}, {K::Open30, 1, 0, 0.9659258262890683},
      {K::Origin, 1, 0, 0.5},          {K::Origin2, 2, 0, 0.5},   {K::Small, 0, 3, 0.5},
      {K::BoxFilled, 0, 6, 0.25},      {K::BoxBlank, 1, 0, 0.25}, {K::DatumFilled, 0, 3, 1},
      {K::DatumBlank, 1, 0, 1},        {K::Integral, 1, 0, 0.5 * std::sqrt(0.5)},
      {K::None, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto g = dim::arrowhead({c.kind}, {0, 0}, {1, 0}, 1);
    EXPECT_EQ(g.strokes.size(), c.strokes) << static_cast<int>(c.kind);
    EXPECT_EQ(g.fill.size(), c.fill) << static_cast<int>(c.kind);
    // Starting from 0 leaves out points ahead of the tip and gives None, which has no points, a
    // reach of 0.
    double behind = 0;
    for (const auto& s : g.strokes) {
      for (const Vec2 p : s) behind = std::max(behind, -p.x);
    }
    for (const Vec2 p : g.fill) behind = std::max(behind, -p.x);
    EXPECT_NEAR(behind, c.behind, 1e-3) << static_cast<int>(c.kind);
  }
}

TEST(Arrowhead, BadDirectionAndSizeFallBack) {
  // A zero direction has no angle, so the head is expected to point along +x.
  const auto zero_dir = dim::arrowhead({K::ClosedFilled}, {0, 0}, {0, 0}, 1);
  const auto plain = dim::arrowhead({K::ClosedFilled}, {0, 0}, {1, 0}, 1);
  EXPECT_EQ(zero_dir.fill, plain.fill);
  const auto nan_size = dim::arrowhead({K::ClosedFilled}, {2, 3}, {1, 0}, std::numeric_limits<double>::quiet_NaN());
  // With a NaN size the corners collapse exactly onto the tip, so no NaN reaches the fill.
  for (const Vec2 p : nan_size.fill) EXPECT_EQ(p, (Vec2{2, 3}));
  const auto negative = dim::arrowhead({K::ClosedFilled}, {0, 0}, {1, 0}, -1);
  EXPECT_EQ(negative.fill, plain.fill);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
