// The modify commands' registry rows: both modules' ids in order, the shared
// columns, aliases, the scripted-only row, and the rows not built yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/modify/modify.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The order counts: the tests compare these ids with the module's rows by position, so a new row
// needs its id at the same place here.
const char* const kFirst[] = {"erase",   "move",  "copy",    "rotate",  "scale", "mirror",       "stretch", "offset",
                              "trim",    "extend", "fillet", "chamfer", "explode", "break", "breakatpoint", "join"};
const char* const kSecond[] = {"pedit",   "splinedit", "lengthen", "align",     "blend",   "reverse",
                               "ncopy",   "chspace",   "flatten",  "arraypath", "textedit"};
// The ids that must be available once a drawing is open. Order does not matter here, because the
// list is searched and not indexed.
const char* const kBuilt[] = {"erase",   "move",  "copy",         "rotate", "scale",   "mirror",
                              "stretch", "explode", "break", "breakatpoint", "join", "lengthen",
                              "pedit",   "trim",    "extend",       "offset",
                              "align",   "blend",   "reverse",      "flatten", "ncopy", "chspace",
                              "arraypath", "textedit", "fillet",  "chamfer",
                              "splinedit"};

// Comparing a string_view with a C string compares the text, not the pointers.
bool built(std::string_view id) { return std::ranges::find(kBuilt, id) != std::end(kBuilt); }

TEST(ModifyRows, BothModulesInOrderWithSharedColumns) {
  const auto first = commands::modify::specs();
  const auto second = commands::reshape::specs();
  // These sizes must hold before the loop, which indexes both id lists by row number and would
  // read past their ends otherwise.
  ASSERT_EQ(first.size(), std::size(kFirst));
  ASSERT_EQ(second.size(), std::size(kSecond));
  const auto all = commands::modify::rows();
  ASSERT_EQ(all.size(), first.size() + second.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& r = all[i];
    // The rows of the second module follow those of the first: with 16 in the first, row 16 is
    // matched with kSecond[0], "pedit".
    EXPECT_EQ(r.id, i < first.size() ? kFirst[i] : kSecond[i - first.size()]);
    EXPECT_FALSE(r.shortcut);
    EXPECT_TRUE(r.modifies) << r.id;
    EXPECT_FALSE(r.transparent) << r.id;
    EXPECT_NE(r.run, nullptr) << r.id;
    // breakatpoint is the one row without a factory, so it has no interactive machine and works
    // through run with parameters.
    EXPECT_EQ(r.factory != nullptr, r.id != "breakatpoint") << r.id;
  }
  // The rows are picked by position: 2 is copy and 7 is offset in the first module, 0 is pedit and
  // 10 is textedit in the second.
  EXPECT_EQ(first[2].params, "{handles?, delta: [dx,dy] | from,to, count?: n}");
  EXPECT_EQ(first[7].params, "{handle, distance, side: [x,y], erase?: bool, layer?: \"source\"|\"current\"}");
  EXPECT_EQ(second[0].menu, (std::vector<std::string_view>{"Modify", "Object", "Polyline"}));
  EXPECT_EQ(second[10].label, "Edit Text...");
}

TEST(ModifyRows, AliasesAndTheRowsWithoutMenuOrMachine) {
  test::DrawSession d;
  const std::pair<const char*, const char*> aliases[] = {{"delete", "erase"},     {"e", "erase"},
                                                         {"cp", "copy"},          {"co", "copy"},
                                                         {"blendcurves", "blend"}, {"ddedit", "textedit"},
                                                         {"ed", "textedit"},      {"x", "explode"},
                                                         {"mi", "mirror"}};
  // Aliases are resolved through the session's own registry, so this also shows that the rows were
  // registered there.
  for (const auto& [alias, id] : aliases) EXPECT_EQ(d.s.registry.resolve_alias(alias), id) << alias;
  const CommandSpec* reverse = d.s.registry.find("reverse");
  ASSERT_NE(reverse, nullptr);
  // With no menu entry and no alias, reverse is reached by its full id.
  EXPECT_TRUE(reverse->menu.empty());
  EXPECT_TRUE(reverse->aliases.empty());
  const CommandSpec* bap = d.s.registry.find("breakatpoint");
  ASSERT_NE(bap, nullptr);
  // The interactive flag that info reports follows the factory column: false for the row without a
  // machine, true for erase.
  EXPECT_EQ(*bap->info(d.s).find("interactive"), JsonValue(false));
  EXPECT_EQ(*d.s.registry.find("erase")->info(d.s).find("interactive"), JsonValue(true));
}

TEST(ModifyRows, AvailabilityWithAndWithoutADrawing) {
  // A session with no document open, set against one with a drawing, so each row is checked in
  // both states.
  Session none;
  test::DrawSession open;
  for (const auto& r : commands::modify::rows()) {
    SCOPED_TRACE(std::string(r.id));
    const auto closed = r.check(none);
    // This has to stop the test, because reading error() is not valid when the check returned a
    // value.
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error(), "no drawing open");
    const auto now = r.check(open.s);
    // Compared both ways: a listed row must be available, and a row left out of kBuilt must be
    // refused with the same reason from the check and from a scripted call.
    EXPECT_EQ(now.has_value(), built(r.id));
    if (!now) {
      EXPECT_EQ(now.error(), "not available in this build");
      EXPECT_EQ(open.refusal(r.id, "{}"),
                "command `" + std::string(r.id) + "` is not available right now: not available in this build");
    }
  }
  // Every row is built now: typed, none is refused as unavailable (a row
  // without a machine may still want its parameters), and Esc leaves no step.
  for (const auto& r : commands::modify::rows()) {
    SCOPED_TRACE(std::string(r.id));
    const auto typed = open.s.cmdline(std::string(r.id));
    if (!typed) {
      EXPECT_EQ(typed.error().display().find("not available"), std::string::npos) << typed.error().display();
    }
    // A command still waiting for input would take the next id as its answer, so it is cancelled
    // before the loop goes on.
    if (open.running()) open.s.cancel();
    EXPECT_FALSE(open.running());
  }
  // Checked once after the loop, so it covers the typed and cancelled commands of all the rows
  // together.
  EXPECT_EQ(open.undo_steps(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
