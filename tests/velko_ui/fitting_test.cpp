// Tab strip and toolbar fitting.
#include "velko/layout/toolbar.hpp"
#include "velko/tabs.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velko {

// gtest finds this through argument-dependent lookup when a comparison of fits fails, so it has to
// stay in `velko` and outside the unnamed namespace below. Moved in there, it would be passed over
// and failures would lose their readable text.
void PrintTo(const TabFit& f, std::ostream* os) {
  *os << "shown";
  for (const auto& [i, w] : f.shown) *os << " (" << i << ", " << w << ")";
  *os << " overflow";
  for (std::size_t i : f.overflow) *os << " " << i;
  *os << " button " << f.overflow_width;
}

namespace {
namespace KAVREL_UNITY_ID {

// Stands for a width that cannot be measured. Tab fitting counts it as 0, while toolbar fitting
// refuses the whole call.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Shown = std::vector<std::pair<std::size_t, float>>;
using Indices = std::vector<std::size_t>;

// Tabs first shrink towards a common cap; only when their minimums do not fit does the button
// appear and some tabs overflow. For ten tabs in 200 the minimums need 400, so the button takes 22
// and leaves 178. That holds four tabs of at least 40: the active one, 7, is kept first, then 0, 1
// and 2, each 178 / 4 = 44.5 wide.
TEST(TabsFit, Table) {
  // `want` lists the shown tabs as index and width, then the overflowing indices, then the button
  // width, which is 0 when nothing overflows.
  struct Case {
    const char* name;
    std::vector<float> widths;
    std::size_t active;
    float available, min_width, button;
    TabFit want;
  };
  const std::vector<float> ten(10, 100.0f);
  // A tab narrower than the minimum only needs its own width. For {100, 100, 10} in 80 the button
  // leaves 58: tab 0 reserves 40, tab 1 no longer fits in 18, but tab 2 does, and tab 0 then
  // widens to 58 - 10 = 48. The active tab is shown even when its minimum does not fit, cut to
  // what is left, down to 0.
  const Case cases[] = {
      {"no tabs", {}, 0, 300, 40, 22, {}},
      {"all fit at natural width", {100, 100, 100}, 0, 400, 40, 22, {{{0, 100}, {1, 100}, {2, 100}}, {}, 0}},
      {"one wide tab takes the room", {500}, 0, 300, 40, 22, {{{0, 300}}, {}, 0}},
      {"one wide tab below the minimum", {500}, 0, 30, 40, 22, {{{0, 30}}, {}, 0}},
      {"squeezed to a common cap", {100, 100, 100}, 0, 240, 40, 22, {{{0, 80}, {1, 80}, {2, 80}}, {}, 0}},
      {"narrow tabs keep their width", {200, 50}, 0, 200, 40, 22, {{{0, 150}, {1, 50}}, {}, 0}},
      {"ten tabs, active 7", ten, 7, 200, 40, 22,
       {{{0, 44.5f}, {1, 44.5f}, {2, 44.5f}, {7, 44.5f}}, {3, 4, 5, 6, 8, 9}, 22}},
      {"greedy skip keeps a later narrow tab", {100, 100, 10}, 0, 80, 40, 22, {{{0, 48}, {2, 10}}, {1}, 22}},
      {"active tab over budget is clipped", {100, 20}, 0, 50, 40, 22, {{{0, 28}}, {1}, 22}},
      {"active past the end is the last", {100, 100, 100}, 99, 100, 40, 22, {{{2, 78}}, {0, 1}, 22}},
      {"button wider than the room", {100, 100}, 1, 20, 40, 50, {{{1, 0}}, {0}, 20}},
      {"minimum 0 never overflows", ten, 0, 50, 0, 22,
       {{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}, {}, 0}},
      {"bad widths count as 0", {kNaN, -5, kInf, 100}, 0, 100, 40, 22, {{{0, 0}, {1, 0}, {2, 0}, {3, 100}}, {}, 0}},
      {"huge widths count as 1e6", {3e6f, 3e6f}, 0, 3e38f, 40, 22, {{{0, 500000}, {1, 500000}}, {}, 0}},
      {"huge available counts as 1e6", {600000, 600000}, 0, 5e6f, 40, 22, {{{0, 500000}, {1, 500000}}, {}, 0}},
  };
  for (const auto& c : cases) {
    // The comparison uses `==` without a tolerance, so a wanted width has to be the exact float
    // result.
    EXPECT_EQ(tabs::fit(c.widths, c.active, c.available, c.min_width, c.button), c.want) << c.name;
  }
}

TEST(TabsSqueeze, OrderAndMissingIndices) {
  const std::vector<float> widths{100, 30, 100};
  // The result keeps this order, and tab 1 is absent because it is not listed. The two wide tabs
  // share 120 as 60 each, since the missing tab takes nothing.
  const std::size_t order[] = {2, 0, 7};  // 7 is past the end: a tab of width 0
  EXPECT_EQ(tabs::squeeze(widths, order, 120, 40), (Shown{{2, 60}, {0, 60}, {7, 0}}));
  // An empty order gives an empty result, without a division by the number of tabs.
  EXPECT_TRUE(tabs::squeeze(widths, {}, 120, 40).empty());
}

TEST(ToolbarFit, Table) {
  // Two outcomes look alike and differ: `ToolbarFit{}` is a successful fit with nothing to show,
  // while nullopt means the input was refused or not even the button fits.
  struct Case {
    const char* name;
    std::vector<float> widths;
    float available, spacing, button;
    std::optional<ToolbarFit> want;
  };
  const std::vector<float> three{100, 100, 100};
  // Spacing counts between items and before the button. The whole row needs 300 + 2 * 10 = 320; at
  // 250, two items, two gaps and the button fill the room exactly: 100 + 10 + 100 + 10 + 30.
  // Unlike tabs, items are kept as a prefix: after 200 fails to fit, the item of 10 overflows too
  // although it would fit.
  const Case cases[] = {
      {"no items", {}, 100, 10, 30, ToolbarFit{}},
      {"whole row fits exactly", three, 320, 10, 30, ToolbarFit{{{0, 100}, {1, 100}, {2, 100}}, {}, 0}},
      {"prefix beside the button", three, 250, 10, 30, ToolbarFit{{{0, 100}, {1, 100}}, {2}, 30}},
      {"room only for the button", three, 30, 10, 30, ToolbarFit{{}, {0, 1, 2}, 30}},
      {"later narrow items are not considered", {100, 200, 10}, 200, 10, 30, ToolbarFit{{{0, 100}}, {1, 2}, 30}},
      {"not even the button fits", three, 29, 10, 30, std::nullopt},
      {"available 0", three, 0, 10, 30, std::nullopt},
      {"available -0 is 0", {}, -0.0f, 10, 30, ToolbarFit{}},
      {"negative available", {}, -1, 10, 30, std::nullopt},
      {"item of width 0", {100, 0}, 500, 10, 30, std::nullopt},
      {"negative item", {-100}, 500, 10, 30, std::nullopt},
      {"NaN item", {kNaN}, 500, 10, 30, std::nullopt},
      {"infinite item", {kInf}, 500, 10, 30, std::nullopt},
      {"item above 1e6", {1000001}, 500, 10, 30, std::nullopt},
      {"button of width 0", three, 500, 10, 0, std::nullopt},
      {"NaN spacing", three, 500, kNaN, 30, std::nullopt},
      {"available above 1e6", three, 1000001, 10, 30, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolbar::fit_toolbar(c.widths, c.available, c.spacing, c.button), c.want) << c.name;
  }
  // The items add up to only 4097, far below the room given, so it is their number that is
  // refused. The next line accepts 4096 items and also shows that an available width of exactly
  // 1e6 is allowed.
  EXPECT_FALSE(toolbar::fit_toolbar(std::vector<float>(4097, 1.0f), 1e6f, 0, 30));
  EXPECT_TRUE(toolbar::fit_toolbar(std::vector<float>(4096, 1.0f), 1e6f, 0, 30));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko
