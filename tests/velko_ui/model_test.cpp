// Validation, listing, locations and group membership of dock layouts.
#include "velko/docking/model.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

// Each of the checked float fields has to refuse this explicitly, as NaN is neither below a lower
// limit nor above an upper one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Turns the result around, so that "valid" is an empty optional and a table can hold the wanted
// outcome of every row in one type.
std::optional<DockError> check(const L& l) {
  auto r = l.validate();
  if (r) return std::nullopt;
  return r.error();
}

// A balanced tree of exactly `count` nodes (count odd), panels named uniquely.
N tree_of(std::size_t count, int& next) {
  // A single node is a leaf: a tab group with one panel, named from the shared counter.
  if (count == 1) return tabs({"t" + std::to_string(next++)});
  // One node goes to the split itself. `count` has to be odd, so that the rest is even and can be
  // divided into two odd subtrees; an even count would end in a subtree of 0 or 2 nodes, which
  // cannot be built.
  std::size_t rest = count - 1;
  std::size_t left = rest / 2;
  // Both halves have to be odd. For 5 nodes the rest is 4 and half of it 2, so the left side takes
  // 1 and the right side 3; for 7 nodes both sides take 3 and nothing is adjusted.
  if (left % 2 == 0) --left;
  // Built in two statements and not inside the call below, because the order in which arguments
  // are evaluated is not fixed and the panel names should run from left to right.
  N first = tree_of(left, next);
  N second = tree_of(rest - left, next);
  return hsplit(std::move(first), std::move(second));
}

// Every split has two children, so a tree's node count is odd: 8191 is the
// largest tree within the limit of 8192 nodes.
N tree_with_nodes(std::size_t count) {
  // Names start again at t0 for each tree, so they are unique within one tree but not across two.
  int next = 0;
  return tree_of(count, next);
}

TEST(Validate, Table) {
  // An empty `want` means the layout is valid.
  struct Case {
    const char* name;
    L layout;
    std::optional<DockError> want;
  };
  std::vector<Case> cases;
  cases.push_back({"empty layout", layout(std::nullopt), std::nullopt});
  // An empty group has no panel to point at, yet 0 is accepted as its active index; the next row
  // shows that 1 is not.
  cases.push_back({"empty tabs active 0", layout(tabs({}, 0)), std::nullopt});
  cases.push_back({"empty tabs active 1", layout(tabs({}, 1)), DockError::ActiveOutOfBounds});
  cases.push_back({"tabs active past end", layout(tabs({"a", "b"}, 2)), DockError::ActiveOutOfBounds});
  cases.push_back({"empty stack", layout(stack({})), std::nullopt});
  // An empty group is fine in the tree but not as a floating window, where it counts as a geometry
  // fault.
  cases.push_back({"empty floating group", layout(std::nullopt, {floating({})}), DockError::InvalidGeometry});
  cases.push_back({"floating active past end", layout(std::nullopt, {floating({"a"}, 1)}),
                   DockError::ActiveOutOfBounds});
  // Floating windows need a size above 0, unlike stack heights, where 0 is accepted further down.
  cases.push_back({"floating width 0", layout(std::nullopt, {floating({"a"}, 0, {0, 0, 0, 10})}),
                   DockError::InvalidGeometry});
  // Floats near one million are 0.0625 apart, so this is the very next value above the limit. A
  // smaller excess would round back to the limit and pass.
  cases.push_back({"floating height above limit",
                   layout(std::nullopt, {floating({"a"}, 0, {0, 0, 10, 1000000.0625f})}), DockError::InvalidGeometry});
  cases.push_back({"floating x below limit", layout(std::nullopt, {floating({"a"}, 0, {-1000000.0625f, 0, 10, 10})}),
                   DockError::InvalidGeometry});
  // The limits themselves are allowed, for positions as well as for sizes.
  cases.push_back({"floating x and height at limits",
                   layout(std::nullopt, {floating({"a"}, 0, {-1000000.0f, 0, 10, 1000000.0f})}), std::nullopt});
  cases.push_back({"floating NaN y", layout(std::nullopt, {floating({"a"}, 0, {0, kNaN, 10, 10})}),
                   DockError::InvalidGeometry});
  cases.push_back({"floating infinite height", layout(std::nullopt, {floating({"a"}, 0, {0, 0, 10, kInf})}),
                   DockError::InvalidGeometry});
  cases.push_back({"ratio 1", layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::ratio(1.0f))), std::nullopt});
  cases.push_back({"ratio 0", layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::ratio(0.0f))), std::nullopt});
  // Negative zero compares equal to 0, so it counts as inside the range and not as a negative
  // ratio.
  cases.push_back({"ratio -0", layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::ratio(-0.0f))), std::nullopt});
  cases.push_back({"ratio 1.01", layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::ratio(1.01f))),
                   DockError::InvalidGeometry});
  cases.push_back({"ratio -0.5", layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::ratio(-0.5f))),
                   DockError::InvalidGeometry});
  cases.push_back({"fixed first 1e6",
                   layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::fixed_first(1000000.0f))), std::nullopt});
  cases.push_back({"fixed second NaN", layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::fixed_second(kNaN))),
                   DockError::InvalidGeometry});
  cases.push_back({"stack height 0", layout(stack({{"a", true, 0.0f}})), std::nullopt});
  cases.push_back({"stack height NaN", layout(stack({{"a", true, kNaN}})), DockError::InvalidGeometry});
  cases.push_back({"stack height -1", layout(stack({{"a", true, -1.0f}})), DockError::InvalidGeometry});
  // The limit is inclusive: 64 levels pass and 65 fail.
  cases.push_back({"depth 64", layout(chain(64)), std::nullopt});
  cases.push_back({"depth 65", layout(chain(65)), DockError::LimitExceeded});
  // A tree of this size has (8191 + 1) / 2 = 4096 leaves with one panel each, so it also sits
  // exactly at the panel limit. Being balanced, it is only 13 levels deep and stays far from the
  // depth limit.
  cases.push_back({"8191 nodes", layout(tree_with_nodes(8191)), std::nullopt});
  cases.push_back({"8193 nodes", layout(tree_with_nodes(8193)), DockError::LimitExceeded});
  cases.push_back({"tab and floating duplicate", layout(tabs({"a"}), {floating({"a"})}), DockError::DuplicatePanel});
  // Two faults at once fix the order of the checks: the tree repeats "a", and the floating group
  // is empty with a bad active index. The tree is checked first, so the duplicate is reported.
  cases.push_back({"tree duplicate before floating fault",
                   layout(hsplit(tabs({"a"}), stack({{"a", true, std::nullopt}})), {floating({}, 3)}),
                   DockError::DuplicatePanel});
  // The active index 5 in the tree is reported before the second "a" in the floating group is met.
  // Callers see only the first fault.
  cases.push_back({"tree geometry before floating duplicate",
                   layout(tabs({"a"}, 5), {floating({"a"})}), DockError::ActiveOutOfBounds});
  for (const auto& c : cases) EXPECT_EQ(check(c.layout), c.want) << c.name;
}

TEST(Validate, PanelAndGroupLimits) {
  std::vector<Panel> many;
  for (int i = 0; i < 4097; ++i) many.push_back("p" + std::to_string(i));
  EXPECT_EQ(check(layout(tabs(many))), DockError::LimitExceeded);
  // The first 4096 names of the list above, so the two checks differ by a single panel.
  std::vector<Panel> exact(many.begin(), many.begin() + 4096);
  EXPECT_EQ(check(layout(tabs(exact))), std::nullopt);
  // 4096 in the tree plus one floating panel is one too many for the layout.
  EXPECT_EQ(check(layout(tabs(exact), {floating({"extra"})})), DockError::LimitExceeded);

  // Each group gets one panel of its own, since an empty group or a repeated name would fail for
  // another reason. Removing one group brings the layout back within the limits.
  std::vector<Floating<Panel>> groups;
  for (int i = 0; i < 4097; ++i) groups.push_back(floating({"f" + std::to_string(i)}));
  EXPECT_EQ(check(layout(std::nullopt, groups)), DockError::LimitExceeded);
  groups.pop_back();
  EXPECT_EQ(check(layout(std::nullopt, groups)), std::nullopt);
}

TEST(Validate, HostileDeepTreeIsBounded) {
  // Far past the depth limit: validation stops at depth 65 without walking the rest.
  L l = layout(chain(2000));
  EXPECT_EQ(check(l), DockError::LimitExceeded);
  // Listing is called here on a layout that has failed validation, so it has to be bounded by
  // itself and cannot rely on a valid tree.
  EXPECT_LE(l.panels().size(), kMaxPanels);
}

TEST(Panels, TreeOrderThenFloating) {
  L l = layout(hsplit(vsplit(tabs({"a", "b"}), stack({{"c", false, std::nullopt}})), tabs({"d"})),
               {floating({"e", "f"}), floating({"g"})});
  // The first child of a split comes before the second at every level, tabs and stack entries keep
  // their own order, and the floating groups follow in the order they are stored.
  EXPECT_EQ(names(l), (std::vector<Panel>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_TRUE(l.contains("g"));
  EXPECT_FALSE(l.contains("z"));
  EXPECT_TRUE(names(layout(std::nullopt)).empty());
}

TEST(Location, Table) {
  const L group = layout(tabs({"a", "b", "c"}));
  // The size is given explicitly, so that the wanted location can show it is copied from the
  // enclosing split.
  const L beside = layout(hsplit(tabs({"x", "y"}), tabs({"p"}), SplitSize::fixed_second(300.0f)));
  const Rect rect{5, 6, 70, 80};
  const L floats = layout(std::nullopt, {floating({"f"}, 0, rect)});
  const L stacked = layout(vsplit(tabs({"q"}), stack({{"s", false, 120.0f}})));

  // Rows point to the layouts declared above, so several rows can share one and those have to
  // outlive the table.
  struct Case {
    const char* name;
    const L* layout;
    Panel panel;
    Loc want;
  };
  auto loc = [](std::optional<Rect> fl, std::optional<Panel> anchor, Placement<Panel> placement,
                std::optional<SplitSize> size = {}, std::optional<StackState> st = {},
                std::vector<Panel> sibling = {}) {
    return Loc{fl, std::move(anchor), std::move(placement), size, st, std::move(sibling)};
  };
  // In a group the anchor is the first other member, not the nearest: "c" is anchored to "a". The
  // tab is placed before its right neighbour, or at the end when it has none. A panel alone in its
  // group is described by the split around it instead: "p" is the second child of a horizontal
  // split, so it lies to the right of "x", with the split's size and all panels of the sibling.
  // Floating alone, it keeps its rectangle and has no anchor.
  const Case cases[] = {
      {"middle of a group", &group, "b", loc({}, "a", Placement<Panel>::tab("c"))},
      {"first of a group", &group, "a", loc({}, "b", Placement<Panel>::tab("b"))},
      {"last of a group", &group, "c", loc({}, "a", Placement<Panel>::tab())},
      {"alone beside a split sibling", &beside, "p",
       loc({}, "x", Placement<Panel>::split(Zone::Right), SplitSize::fixed_second(300.0f), {}, {"x", "y"})},
      {"alone in a floating group", &floats, "f", loc(rect, {}, Placement<Panel>::tab())},
      {"alone in a stack below", &stacked, "s",
       loc({}, "q", Placement<Panel>::split(Zone::Bottom), SplitSize::ratio(0.5f), StackState{false, 120.0f}, {"q"})},
      {"alone in the top group", &stacked, "q",
       loc({}, "s", Placement<Panel>::split(Zone::Top), SplitSize::ratio(0.5f), {}, {"s"})},
  };
  for (const auto& c : cases) {
    auto got = c.layout->location(c.panel);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(Location, FailuresAndLoneRoot) {
  EXPECT_EQ(layout(std::nullopt).location("a").error(), DockError::MissingSource);
  // The panel exists, but the whole layout is validated before it is looked up, so the bad active
  // index is what the caller sees.
  EXPECT_EQ(layout(tabs({"a"}, 3)).location("a").error(), DockError::ActiveOutOfBounds);
  // Alone at the root, with only an empty group across the split: no anchor.
  auto l = layout(hsplit(tabs({}), tabs({"a"}))).location("a");
  ASSERT_TRUE(l);
  // Without an anchor the size of the split is left out as well, since there is no panel it could
  // be applied next to.
  EXPECT_EQ(*l, (Loc{{}, {}, Placement<Panel>::tab(), {}, {}, {}}));
}

TEST(SameGroup, TreeThenFloating) {
  // Covers the three kinds of group: tabs and a stack in the tree, and a floating window. Entries
  // of one stack count as a group just as tabs do.
  L l = layout(hsplit(tabs({"a", "b"}), stack({{"c", true, {}}, {"d", true, {}}})), {floating({"e", "f"})});
  EXPECT_TRUE(l.same_group("a", "b"));
  EXPECT_TRUE(l.same_group("c", "d"));
  EXPECT_TRUE(l.same_group("f", "e"));
  EXPECT_FALSE(l.same_group("a", "c"));
  EXPECT_FALSE(l.same_group("d", "e"));
  // A panel shares a group with itself, but only when it is in the layout: the next line asks
  // about an unknown one and gets false, so equal names alone are not enough.
  EXPECT_TRUE(l.same_group("a", "a"));
  EXPECT_FALSE(l.same_group("z", "z"));
}

// The wording is compared exactly, so a changed message has to be changed here too.
TEST(Errors, DisplayTexts) {
  EXPECT_EQ(message(DockError::LimitExceeded), "docking layout exceeds its size or depth limit");
  EXPECT_EQ(message(DockError::NotPermitted), "this panel does not allow the requested docking operation");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing
