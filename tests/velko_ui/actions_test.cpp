// Docking actions: the transaction, the permission check, each action's
// effect and refusals, and restoring hidden panels.
#include "velko/docking/model.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

using PL = Placement<Panel>;

// The parameters are taken by value and moved into the action, so a table row can name panels and
// anchors with plain string literals.
A move_to(Panel p, Panel anchor, PL placement) { return A{A::Move{std::move(p), std::move(anchor), std::move(placement)}}; }
A close_of(Panel p) { return A{A::Close{std::move(p)}}; }

// Turns the result inside out: nullopt means the action was applied, and a value is the reason it
// was refused. One comparison with a DockError therefore tests both that an action failed and why.
// The layout is taken by reference and changes on success, so successive calls on one layout build
// on each other.
std::optional<DockError> apply(L& l, A a) {
  auto r = l.apply_with_permissions(std::move(a), allow_all);
  if (r) return std::nullopt;
  return r.error();
}

// Each refused action leaves the layout exactly as it was.
TEST(Actions, RefusalsTable) {
  // The rows rely on where these panels sit: a and b are docked tabs, s is the one stack entry, f
  // and g share a floating group, and zz and n are nowhere.
  const L base = layout(hsplit(tabs({"a", "b"}), stack({{"s", true, {}}})), {floating({"f", "g"})});
  struct Case {
    const char* name;
    A action;
    DockError want;
  };
  // Several rows tell neighbouring errors apart. Moving s before itself into a's group is
  // UnsupportedPlacement, but before f, which exists in another group, it is MissingDestination. A
  // ResizeSplit path picks a child at each step, false for the first: {false} ends at the group of
  // a and b, which is no split, so the destination is missing. A path of 64 steps leads nowhere
  // here either, yet it is reported as LimitExceeded, so its length counts before its target.
  const Case cases[] = {
      {"move onto itself", move_to("a", "a", PL::tab()), DockError::UnsupportedPlacement},
      {"move to vanished anchor", move_to("a", "zz", PL::tab()), DockError::MissingDestination},
      {"move absent panel", move_to("zz", "a", PL::tab()), DockError::MissingSource},
      {"tab before itself across groups", move_to("s", "a", PL::tab("s")), DockError::UnsupportedPlacement},
      {"tab before a panel of another group", move_to("s", "a", PL::tab("f")), DockError::MissingDestination},
      {"split a floating group", move_to("a", "f", PL::split(Zone::Left)), DockError::UnsupportedPlacement},
      {"float with zero width", A{A::Float{"a", {0, 0, 0, 10}}}, DockError::InvalidGeometry},
      {"float absent panel", A{A::Float{"zz", {0, 0, 10, 10}}}, DockError::MissingSource},
      {"close absent panel", close_of("zz"), DockError::MissingSource},
      {"activate absent panel", A{A::Activate{"zz"}}, DockError::MissingSource},
      {"open without anchor into a tree", A{A::Open{"n", std::nullopt}}, DockError::MissingDestination},
      {"open at a missing anchor", A{A::Open{"n", Panel("zz")}}, DockError::MissingDestination},
      {"open-at before a panel of another group", A{A::OpenAt{"n", "a", PL::tab("s")}}, DockError::MissingDestination},
      {"open-at a missing anchor", A{A::OpenAt{"n", "zz", PL::split(Zone::Left)}}, DockError::MissingDestination},
      {"move-floating a docked panel", A{A::MoveFloating{"a", {0, 0, 10, 10}}}, DockError::MissingSource},
      {"move-floating to a NaN rect",
       A{A::MoveFloating{"f", {std::numeric_limits<float>::quiet_NaN(), 0, 10, 10}}}, DockError::InvalidGeometry},
      {"resize through a tab group", A{A::ResizeSplit{{false}, SplitSize::ratio(0.3f)}}, DockError::MissingDestination},
      {"resize with 64 steps", A{A::ResizeSplit{std::vector<bool>(64, false), SplitSize::ratio(0.3f)}},
       DockError::LimitExceeded},
      {"resize to ratio 1.5", A{A::ResizeSplit{{}, SplitSize::ratio(1.5f)}}, DockError::InvalidGeometry},
      {"stack-open a tab panel", A{A::SetStackOpen{"a", false}}, DockError::MissingSource},
      {"stack-open a floating panel", A{A::SetStackOpen{"f", false}}, DockError::MissingSource},
      {"resize stack to -1", A{A::ResizeStack{"s", -1.0f}}, DockError::InvalidGeometry},
      {"resize stack of a tab panel", A{A::ResizeStack{"a", 10.0f}}, DockError::MissingSource},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps a wrongly applied action from spoiling the rows after it.
    L l = base;
    EXPECT_EQ(apply(l, c.action), c.want) << c.name;
    // The error alone would not reveal a half-done change, such as a panel taken out of its group
    // before its destination proved to be missing.
    EXPECT_EQ(l, base) << c.name;
  }
}

TEST(Actions, InvalidLayoutRefusesEverything) {
  // Tab index 4 is active in a group of one, so the layout is invalid before the action starts.
  // Activating a would set a valid index, but an action is not allowed to repair a broken layout.
  L l = layout(tabs({"a"}, 4));
  const L before = l;
  EXPECT_EQ(apply(l, A{A::Activate{"a"}}), DockError::ActiveOutOfBounds);
  // On a valid layout with a tree, an empty Loc gives MissingDestination, as the Refusals test of
  // Restore shows. Getting the layout's own error here means the layout is checked before the
  // location.
  EXPECT_EQ(err(l.restore("b", Loc{})), DockError::ActiveOutOfBounds);
  EXPECT_EQ(l, before);
}

TEST(Actions, ResultOverLimitsIsRefused) {
  std::vector<Panel> full;
  // Panels p0 to p4095 fill one group, and the panel opened below would be number 4097. Its anchor
  // p0 exists, so the refusal cannot come from a missing destination.
  for (int i = 0; i < 4096; ++i) full.push_back("p" + std::to_string(i));
  L l = layout(tabs(full));
  const L before = l;
  EXPECT_EQ(apply(l, A{A::Open{"one-more", Panel("p0")}}), DockError::LimitExceeded);
  EXPECT_EQ(l, before);
}

// Whole layouts are compared, so a row also fails when the action does its work but disturbs a
// size, an active index or another group.
TEST(Actions, EffectsTable) {
  struct Case {
    const char* name;
    L before;
    A action;
    L want;
  };
  const Rect r{1, 2, 30, 40};
  // The close rows pin down the active index. From a, b, c with index 1 active, closing b keeps
  // index 1, which is now c. With index 2 active, closing a shifts it to 1, still c, while closing
  // c leaves no tab at 2, so it drops to 1, which is b. A group that loses its last panel
  // disappears, and a split left with one child is replaced by that child, dropping its size.
  const Case cases[] = {
      {"close the active middle tab shows the next", layout(tabs({"a", "b", "c"}, 1)), close_of("b"),
       layout(tabs({"a", "c"}, 1))},
      {"close the first tab keeps the active one", layout(tabs({"a", "b", "c"}, 2)), close_of("a"),
       layout(tabs({"b", "c"}, 1))},
      {"close the active last tab shows the new last", layout(tabs({"a", "b", "c"}, 2)), close_of("c"),
       layout(tabs({"a", "b"}, 1))},
      {"move the only panel of the first child collapses the split",
       layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::fixed_first(200.0f))), move_to("a", "b", PL::tab()),
       layout(tabs({"b", "a"}, 1))},
      {"split bottom at a two-tab group", layout(tabs({"a", "b"})), move_to("c", "a", PL::split(Zone::Bottom)),
       layout(tabs({"a", "b"}))},  // c is absent: replaced below
      {"tab before itself in its own group changes nothing", layout(tabs({"a", "b"}, 1)), move_to("a", "b", PL::tab("a")),
       layout(tabs({"a", "b"}, 1))},
      {"float the last docked panel", layout(tabs({"a"}), {floating({"f"})}), A{A::Float{"a", r}},
       layout(std::nullopt, {floating({"f"}), floating({"a"}, 0, r)})},
      {"taking the last panel of a floating group removes it",
       layout(tabs({"a"}), {floating({"f"}), floating({"g", "h"})}), move_to("f", "a", PL::tab()),
       layout(tabs({"a", "f"}, 1), {floating({"g", "h"})})},
      {"open a present panel activates it", layout(tabs({"a", "b"}, 0)), A{A::Open{"b", Panel("zz")}},
       layout(tabs({"a", "b"}, 1))},
      {"open into an empty layout makes a one-tab root", layout(std::nullopt), A{A::Open{"a", std::nullopt}},
       layout(tabs({"a"}))},
      {"open at a floating anchor appends and activates", layout(std::nullopt, {floating({"f", "g"})}),
       A{A::Open{"n", Panel("f")}}, layout(std::nullopt, {floating({"f", "g", "n"}, 2)})},
      {"open at a stack anchor appends an open entry", layout(stack({{"s", false, 5.0f}})),
       A{A::Open{"n", Panel("s")}}, layout(stack({{"s", false, 5.0f}, {"n", true, {}}}))},
      {"activate a stack entry opens it", layout(stack({{"s", false, {}}})), A{A::Activate{"s"}},
       layout(stack({{"s", true, {}}}))},
      {"resize the root split with an empty path", layout(hsplit(tabs({"a"}), tabs({"b"}))),
       A{A::ResizeSplit{{}, SplitSize::fixed_second(300.0f)}},
       layout(hsplit(tabs({"a"}), tabs({"b"}), SplitSize::fixed_second(300.0f)))},
      {"resize a nested split", layout(hsplit(tabs({"a"}), vsplit(tabs({"b"}), tabs({"c"})))),
       A{A::ResizeSplit{{true}, SplitSize::ratio(0.25f)}},
       layout(hsplit(tabs({"a"}), vsplit(tabs({"b"}), tabs({"c"}), SplitSize::ratio(0.25f))))},
      {"move a stack entry keeps its state", layout(vsplit(tabs({"a"}), stack({{"s", false, 9.0f}, {"t", true, {}}}))),
       move_to("s", "t", PL::split(Zone::Center)), layout(vsplit(tabs({"a"}), stack({{"t", true, {}}, {"s", false, 9.0f}})))},
      {"split center at a floating anchor goes right after it", layout(tabs({"a"}), {floating({"f", "g"})}),
       move_to("a", "f", PL::split(Zone::Center)), layout(std::nullopt, {floating({"f", "a", "g"}, 1)})},
      {"open-at a present panel moves it", layout(tabs({"a", "b"})), A{A::OpenAt{"a", "b", PL::split(Zone::Left)}},
       layout(hsplit(tabs({"a"}), tabs({"b"})))},
      {"set stack open", layout(stack({{"s", true, {}}})), A{A::SetStackOpen{"s", false}},
       layout(stack({{"s", false, {}}}))},
      {"clear a stack height", layout(stack({{"s", true, 40.0f}})), A{A::ResizeStack{"s", std::nullopt}},
       layout(stack({{"s", true, {}}}))},
  };
  for (const auto& c : cases) {
    L l = c.before;
    // This row's own action would move c, which is not in the layout, so its action and expected
    // layout are not used. The branch is chosen by the row's name, and both strings must change
    // together. The string_view makes this a comparison of text instead of pointers.
    if (std::string_view(c.name) == "split bottom at a two-tab group") {
      // A panel that is not present cannot be moved; open it there instead.
      ASSERT_EQ(apply(l, A{A::OpenAt{"c", "a", PL::split(Zone::Bottom)}}), std::nullopt);
      // The new split goes around the anchor's whole group: a and b stay together on top, and c
      // gets the lower half.
      EXPECT_EQ(l, layout(vsplit(tabs({"a", "b"}), tabs({"c"}), SplitSize::ratio(0.5f)))) << c.name;
      continue;
    }
    // A failed ASSERT returns from the test, so the rows after the failing one do not run; a
    // failed EXPECT lets the loop go on.
    ASSERT_EQ(apply(l, c.action), std::nullopt) << c.name;
    EXPECT_EQ(l, c.want) << c.name;
  }
}

// In both moves x leaves a group of its own, so the old split collapses before the new one is seen
// in the result. The anchor only points out the group: a and b serve equally well, and neither is
// separated from the other.
TEST(Actions, MoveBesideAnchorSplitsItsGroup) {
  L l = layout(hsplit(tabs({"x"}), tabs({"a", "b"})));
  ASSERT_EQ(apply(l, move_to("x", "a", PL::split(Zone::Bottom))), std::nullopt);
  EXPECT_EQ(l, layout(vsplit(tabs({"a", "b"}), tabs({"x"}))));
  ASSERT_EQ(apply(l, move_to("x", "b", PL::split(Zone::Left))), std::nullopt);
  EXPECT_EQ(l, layout(hsplit(tabs({"x"}), tabs({"a", "b"}))));
}

// Tests which panel is asked for which permission: the one that moves, or the anchor whose group
// it would join. Joining as a tab or in the centre asks the anchor for can_share, while splitting
// beside it does not.
TEST(Permissions, WhoIsAsked) {
  // Each row: the panel whose flag is off, the flag, the action, refused?
  struct Case {
    const char* name;
    Panel panel;
    // A pointer to member lets each row name the flag to switch off, so one permission callback
    // serves the whole table.
    bool Permissions::*flag;
    A action;
    bool refused;
  };
  const Rect r{0, 0, 50, 50};
  const Case cases[] = {
      {"move needs can_move of the panel", "a", &Permissions::can_move, move_to("a", "c", PL::split(Zone::Left)), true},
      {"move as a tab needs can_share of the anchor", "c", &Permissions::can_share, move_to("a", "c", PL::tab()), true},
      {"move as center needs can_share", "c", &Permissions::can_share, move_to("a", "c", PL::split(Zone::Center)), true},
      {"move beside does not ask the anchor", "c", &Permissions::can_share, move_to("a", "c", PL::split(Zone::Top)),
       false},
      {"float needs can_float", "a", &Permissions::can_float, A{A::Float{"a", r}}, true},
      {"float needs can_move", "a", &Permissions::can_move, A{A::Float{"a", r}}, true},
      {"close needs can_close", "a", &Permissions::can_close, close_of("a"), true},
      {"open with anchor asks the anchor's can_share", "c", &Permissions::can_share, A{A::Open{"n", Panel("c")}},
       true},
      {"open of a present panel still asks the anchor", "c", &Permissions::can_share, A{A::Open{"a", Panel("c")}},
       true},
      {"open-at needs can_move of the new panel", "n", &Permissions::can_move,
       A{A::OpenAt{"n", "c", PL::split(Zone::Top)}}, true},
      {"move-floating needs can_move", "f", &Permissions::can_move, A{A::MoveFloating{"f", r}}, true},
      {"activate asks nothing", "a", &Permissions::can_move, A{A::Activate{"a"}}, false},
  };
  for (const auto& c : cases) {
    L l = layout(hsplit(tabs({"a", "b"}), tabs({"c"})), {floating({"f"})});
    const L before = l;
    // Only one flag of one panel is switched off and everything else keeps its default, so a
    // refusal can be traced to that flag alone.
    auto perms = [&](const Panel& p) {
      Permissions out;
      if (p == c.panel) out.*c.flag = false;
      return out;
    };
    auto res = l.apply_with_permissions(c.action, perms);
    if (c.refused) {
      // This must stop the test on failure, because the next line reads the error, which a
      // successful result does not hold.
      ASSERT_FALSE(res) << c.name;
      EXPECT_EQ(res.error(), DockError::NotPermitted) << c.name;
      EXPECT_EQ(l, before) << c.name;
    } else {
      EXPECT_TRUE(res) << c.name;
    }
  }
}

// Checks that closing a panel and restoring it at its saved location is a round trip. The hard
// rows are those where closing removes structure: with p alone on the right, the split collapses
// into the group of x and y, and restoring must rebuild it with the second side fixed at 300.
// Above a nested split, p must return beside the whole subtree of x and y, not beside one of them.
TEST(Restore, PutsClosedPanelsBack) {
  struct Case {
    const char* name;
    L layout;
    Panel panel;
  };
  const Case cases[] = {
      {"middle tab", layout(tabs({"a", "b", "c"}, 1)), "b"},
      {"last tab", layout(tabs({"a", "b", "c"}, 2)), "c"},
      {"alone on the right of a split", layout(hsplit(tabs({"x", "y"}), tabs({"p"}), SplitSize::fixed_second(300.0f))),
       "p"},
      {"alone above a nested split",
       layout(vsplit(tabs({"p"}), hsplit(tabs({"x"}), tabs({"y"})), SplitSize::fixed_first(80.0f))), "p"},
      {"deep in the first child", layout(hsplit(vsplit(tabs({"p"}), tabs({"q"}), SplitSize::ratio(0.3f)), tabs({"z"}))),
       "p"},
      {"a stack entry in the middle", layout(stack({{"a", true, {}}, {"s", false, 70.0f}, {"b", true, 5.0f}})), "s"},
      {"a lone stack entry beside a group",
       layout(hsplit(tabs({"a"}), stack({{"s", false, 70.0f}}), SplitSize::fixed_second(250.0f))), "s"},
      {"the only docked panel", layout(tabs({"a"}), {floating({"f"})}), "a"},
      {"a lone stack at the root", layout(stack({{"s", false, 3.0f}})), "s"},
      {"a floating tab", layout(tabs({"a"}), {floating({"f", "g", "h"}, 1)}), "g"},
      {"the last floating group alone", layout(tabs({"a"}), {floating({"g"}), floating({"f"}, 0, {7, 8, 90, 100})}),
       "f"},
  };
  for (const auto& c : cases) {
    L l = c.layout;
    // The location has to be taken while the panel is still in the layout, since closing removes
    // the panel it describes.
    auto loc = l.location(c.panel);
    ASSERT_TRUE(loc) << c.name;
    ASSERT_EQ(apply(l, close_of(c.panel)), std::nullopt) << c.name;
    ASSERT_FALSE(l.contains(c.panel)) << c.name;
    auto r = l.restore(c.panel, *loc);
    ASSERT_TRUE(r) << c.name << ": " << message(r.error());
    // Equality covers the active index, split sizes, stack heights and open flags, and the
    // rectangle of a floating group that had vanished.
    EXPECT_EQ(l, c.layout) << c.name;
  }
}

TEST(Restore, Refusals) {
  L l = layout(tabs({"a", "b", "c"}));
  const L before = l;
  auto loc = l.location("b");
  ASSERT_TRUE(loc);
  // The location is still accurate here; the refusal comes from b being in the layout already.
  EXPECT_EQ(err(l.restore("b", *loc)), DockError::DuplicatePanel);

  // The `before` neighbour has left the anchor's group.
  ASSERT_EQ(apply(l, close_of("b")), std::nullopt);
  // Now a and c stand in separate groups. Both still exist, so only their being apart makes the
  // saved location unusable.
  ASSERT_EQ(apply(l, move_to("c", "a", PL::split(Zone::Right))), std::nullopt);
  // The close and the move above were applied, so the refusals that follow are compared with this
  // state and not with the one at the start.
  const L moved = l;
  EXPECT_EQ(err(l.restore("b", *loc)), DockError::MissingDestination);
  EXPECT_EQ(l, moved);

  // The copy keeps the stale destination that was just refused, so InvalidGeometry here shows that
  // sizes are checked before the destination is looked up. The stack height below follows the same
  // order.
  Loc bad_size = *loc;
  bad_size.size = SplitSize::ratio(2.0f);
  EXPECT_EQ(err(l.restore("b", bad_size)), DockError::InvalidGeometry);
  Loc bad_height = *loc;
  bad_height.stack = StackState{true, -3.0f};
  EXPECT_EQ(err(l.restore("b", bad_height)), DockError::InvalidGeometry);

  // The empty first member means a docked location, and the last one lists the panels of the
  // subtree to split beside. Naming a twice is refused.
  Loc siblings{{}, Panel("a"), PL::split(Zone::Left), {}, {}, {"a", "a"}};
  EXPECT_EQ(err(l.restore("b", siblings)), DockError::UnsupportedPlacement);
  siblings.sibling = {"c"};
  EXPECT_EQ(err(l.restore("b", siblings)), DockError::UnsupportedPlacement);  // the anchor is not a sibling
  // This list has no repeats and includes the anchor, so it passes the two checks above and fails
  // only when the subtree is looked up.
  siblings.sibling = {"a", "zz"};
  EXPECT_EQ(err(l.restore("b", siblings)), DockError::MissingDestination);    // no such subtree
  EXPECT_EQ(l, moved);

  // A rectangle in the first member marks the location as floating, so a docked anchor does not
  // count even though the panel exists.
  Loc floating_anchor{Rect{0, 0, 10, 10}, Panel("a"), PL::tab(), {}, {}, {}};
  EXPECT_EQ(err(l.restore("b", floating_anchor)), DockError::MissingDestination);  // a is docked, not floating
  Loc no_anchor;
  EXPECT_EQ(err(l.restore("b", no_anchor)), DockError::MissingDestination);        // a tree exists
  EXPECT_EQ(l, moved);
  (void)before;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing
