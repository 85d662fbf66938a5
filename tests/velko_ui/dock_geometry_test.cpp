// Split geometry, drop zones and floating rectangles: the pure parts of the
// dock area.
#include "velko/docking/targets.hpp"
#include "velko/layout/resize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velko {
namespace {
namespace KAVREL_UNITY_ID {

// NaN fails every ordered comparison, so a range test such as `x < 0` lets it through. The rows
// that use it make sure such input comes back as nullopt and not as a NaN rectangle.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SplitRect, CutsRectangleIntoChildrenAndGap) {
  // The gap comes off first: 100 - 4 leaves 96 to share, half of it is 48, and the second child
  // starts after the gap at 52.
  auto l = geometry::split_rect({0, 0, 100, 50}, SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->first, (Bounds{0, 0, 48, 50}));
  EXPECT_EQ(l->gap_rect, (Bounds{48, 0, 52, 50}));
  EXPECT_EQ(l->second, (Bounds{52, 0, 100, 50}));
  EXPECT_FLOAT_EQ(l->available, 96);
  // A fixed second child is measured from the far end: 1000 - 4 = 996, less 300 leaves 696 for the
  // first, so the second starts at 696 + 4 = 700.
  auto v = geometry::split_rect({0, 0, 50, 1000}, SplitAxis::Vertical, SplitSize::fixed_second(300), 4, 0);
  ASSERT_TRUE(v);
  EXPECT_FLOAT_EQ(v->first_len, 696);
  EXPECT_EQ(v->second, (Bounds{0, 700, 50, 1000}));
}

TEST(SplitRect, Edges) {
  // An empty `first_len` means the split must be refused. In the rows with a fixed size of 5000
  // the request is cut to the 1000 available, and a minimum of 50 then holds back room for the
  // second child, giving 950.
  struct Case {
    Bounds rect;
    SplitSize size;
    float gap, minimum;
    std::optional<float> first_len;
  } cases[] = {
      {{0, 0, 1000, 10}, SplitSize::fixed_first(5000), 0, 0, 1000},
      {{0, 0, 1000, 10}, SplitSize::fixed_first(5000), 0, 50, 950},
      {{0, 0, 10, 10}, SplitSize::ratio(0.5f), 20, 0, 0},  // the gap fills the rectangle
      {{0, 0, 0, 0}, SplitSize::ratio(0.5f), 4, 0, 0},     // zero size is accepted
      {{0, 0, 10, 10}, SplitSize::ratio(kNaN), 4, 0, std::nullopt},
      {{0, 0, -1, 10}, SplitSize::ratio(0.5f), 4, 0, std::nullopt},
      {{0, 0, 10, 10}, SplitSize::ratio(0.5f), -1, 0, std::nullopt},
      {{kNaN, 0, 10, 10}, SplitSize::ratio(0.5f), 4, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto l = geometry::split_rect(c.rect, SplitAxis::Horizontal, c.size, c.gap, c.minimum);
    // Compared before any dereference; the assertion leaves the test when only one side has a
    // value.
    ASSERT_EQ(l.has_value(), c.first_len.has_value());
    if (l) {
      EXPECT_FLOAT_EQ(l->first_len, *c.first_len);
    }
  }
  // A gap of 20 in a width of 10 is cut to 10, so it covers the whole rectangle and the first
  // child has length 0.
  auto full = geometry::split_rect({0, 0, 10, 10}, SplitAxis::Horizontal, SplitSize::ratio(0.5f), 20, 0);
  EXPECT_EQ(full->gap_rect, (Bounds{0, 0, 10, 10}));
}

// The kind of the result follows the size passed in, while its value comes from the moved divider.
// With 400 available and the divider at 100, a move of 100 gives 200 / 400 = 0.5; a move of -500
// stops at 0; a move of 50 leaves 400 - 150 = 250 for a fixed second child.
TEST(SplitRect, ResizedKeepsKind) {
  SplitLayout l;
  l.available = 400;
  l.first_len = 100;
  EXPECT_EQ(l.resized(SplitSize::ratio(0.25f), 100, 0), SplitSize::ratio(0.5f));
  EXPECT_EQ(l.resized(SplitSize::ratio(0.25f), -500, 0), SplitSize::ratio(0.0f));
  EXPECT_EQ(l.resized(SplitSize::fixed_first(100), 50, 0), SplitSize::fixed_first(150));
  EXPECT_EQ(l.resized(SplitSize::fixed_second(300), 50, 0), SplitSize::fixed_second(250));
  EXPECT_EQ(l.resized(SplitSize::ratio(0.25f), kNaN, 0), std::nullopt);
  // With nothing available there is no length to express a ratio of, so the result is nullopt and
  // not a division by zero.
  l.available = 0;
  EXPECT_EQ(l.resized(SplitSize::ratio(0.25f), 10, 0), std::nullopt);
}

TEST(DropZone, NearestEdgeWithinAQuarter) {
  const Bounds r{0, 0, 100, 100};
  // A quarter of the 100-wide square is 25, and that distance still counts as the edge: x = 25 is
  // Left, x = 26 is Center. On equal distances Left beats Top, and Top beats Right, as (90, 10)
  // shows. With a band of 26, the point (10, 5) is Center although the top edge is nearest.
  struct Case {
    Vec2 p;
    float band;
    std::optional<Zone> zone;
  } cases[] = {
      {{25, 50}, 0, Zone::Left},   {{26, 50}, 0, Zone::Center},  {{10, 10}, 0, Zone::Left},  // tie: left wins
      {{90, 10}, 0, Zone::Top},    {{95, 50}, 0, Zone::Right},   {{50, 95}, 0, Zone::Bottom},
      {{50, 50}, 0, Zone::Center}, {{10, 5}, 26, Zone::Center},  // the top band joins
      {{101, 50}, 0, std::nullopt}, {{kNaN, 50}, 0, std::nullopt}, {{10, 50}, -1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(targets::drop_zone(r, c.band, c.p), c.zone) << c.p.x << "," << c.p.y;
  // The point lies on the border of a rectangle without width, which still has no zones.
  EXPECT_EQ(targets::drop_zone({0, 0, 0, 10}, 0, {0, 5}), std::nullopt);
}

TEST(DropZone, ZoneRects) {
  // The origin is off zero and the sides differ, so mixing up axes or forgetting the offset
  // changes the result. The midlines are x = 10 + 50 = 60 and y = 20 + 100 = 120.
  const Bounds r{10, 20, 110, 220};
  EXPECT_EQ(targets::zone_rect(r, Zone::Center), r);
  EXPECT_EQ(targets::zone_rect(r, Zone::Left), (Bounds{10, 20, 60, 220}));
  EXPECT_EQ(targets::zone_rect(r, Zone::Right), (Bounds{60, 20, 110, 220}));
  EXPECT_EQ(targets::zone_rect(r, Zone::Top), (Bounds{10, 20, 110, 120}));
  EXPECT_EQ(targets::zone_rect(r, Zone::Bottom), (Bounds{10, 120, 110, 220}));
  // Center would otherwise hand the rectangle back unchanged; an empty one gives nullopt instead.
  EXPECT_EQ(targets::zone_rect({0, 0, 0, 0}, Zone::Center), std::nullopt);
}

TEST(ClampFloat, KeepsInsideArea) {
  const Bounds area{0, 0, 1600, 1000};
  // Size is limited before position: the width of 5000 is cut to 1600, which leaves 0 as the only
  // x that fits, while y and the height stay.
  EXPECT_EQ(surface::clamp_float({100, 100, 5100, 300}, area), (Bounds{0, 100, 1600, 300}));
  // A rectangle without size grows to 1 by 1 at its own corner.
  EXPECT_EQ(surface::clamp_float({50, 60, 50, 60}, area), (Bounds{50, 60, 51, 61}));
  // A rectangle that fits by size is moved, not cut: it is 200 by 200 and hangs out by 100 on both
  // axes, so it shifts by -100.
  EXPECT_EQ(surface::clamp_float({1500, 900, 1700, 1100}, area), (Bounds{1400, 800, 1600, 1000}));
  EXPECT_EQ(surface::clamp_float({-50, -50, 50, 50}, area), (Bounds{0, 0, 100, 100}));
  const Bounds r{1, 2, 3, 4};
  EXPECT_EQ(surface::clamp_float(r, {0, 0, 0, 0}), r);  // unusable area: unchanged
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko
