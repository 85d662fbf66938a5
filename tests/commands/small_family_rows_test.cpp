// The rows of the small families the registry places between the big ones
// (quick select, duplicate removal, draw order, options, tolerance): their
// places in the registry order, their columns and aliases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "commands/edit/edit.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

std::ptrdiff_t index_of(std::string_view id) {
  const auto& rows = commands::command_specs();
  const auto it = std::ranges::find_if(rows, [&](const CommandSpec& r) { return r.id == id; });
  return it == rows.end() ? -1 : it - rows.begin();
}

TEST(SmallFamilyRows, EachGroupSitsInItsPlace) {
  const std::vector<std::string_view> groups[] = {
      {"qselect", "qselect.info"},
      {"overkill"},
      {"draworder", "draworder.front", "draworder.back", "draworder.above", "draworder.under", "texttofront",
       "texttofront.text", "texttofront.dimensions", "texttofront.leaders", "texttofront.all", "hatchtoback"},
      {"options"},
      {"tolerance"},
  };
  std::ptrdiff_t last = -1;
  for (const auto& group : groups) {
    // Consecutive within a group, and the groups in registry order.
    const std::ptrdiff_t first = index_of(group.front());
    ASSERT_GT(first, last) << group.front();
    for (std::size_t i = 0; i < group.size(); ++i) EXPECT_EQ(index_of(group[i]), first + std::ptrdiff_t(i)) << group[i];
    last = first + std::ptrdiff_t(group.size()) - 1;
  }
  // Quick select follows the edit commands and comes before the view and
  // drawing commands; duplicate removal and draw order follow the drawing
  // commands; options and tolerance follow the layer commands.
  EXPECT_EQ(index_of("qselect"), index_of(commands::edit::rows().back().id) + 1);
  EXPECT_LT(index_of("qselect.info"), index_of("zoom"));
  EXPECT_LT(index_of("mledit"), index_of("overkill"));
  EXPECT_LT(index_of("hatchtoback"), index_of("layer"));
  EXPECT_LT(index_of("layer"), index_of("options"));
  // The alias-file rows stay with the file commands, once.
  EXPECT_EQ(std::ranges::count_if(commands::command_specs(), [](const CommandSpec& r) { return r.id == "aliasedit"; }), 1);
  EXPECT_EQ(std::ranges::count_if(commands::command_specs(), [](const CommandSpec& r) { return r.id == "reinit"; }), 1);
}

TEST(SmallFamilyRows, AliasesResolve) {
  struct Case {
    const char* typed;
    const char* id;
  };
  for (const Case& c : {Case{"QS", "qselect"}, Case{"-overkill", "overkill"}, Case{"dr", "draworder"},
                        Case{"OP", "options"}, Case{"preferences", "options"}, Case{"tol", "tolerance"}}) {
    EXPECT_EQ(commands::resolve_alias(c.typed), c.id) << c.typed;
  }
  // No alias is listed twice in the whole registry.
  std::vector<std::string> all;
  for (const CommandSpec& r : commands::command_specs()) {
    for (const auto a : r.aliases) all.push_back(ascii_lowercase(a));
  }
  std::ranges::sort(all);
  EXPECT_EQ(std::ranges::adjacent_find(all), all.end()) << *std::ranges::adjacent_find(all);
}

TEST(SmallFamilyRows, ColumnsAndUnavailability) {
  Session none;
  Session open;
  (void)open.new_drawing(/*metric=*/false);
  struct Case {
    const char* id;
    const char* label;
    bool interactive;
    bool modifies;
    const char* reason_without_drawing;
  };
  for (const Case& c : {
           Case{"qselect", "Quick Select...", false, false, "no drawing open"},
           Case{"qselect.info", "Quick Select Properties", false, false, "no drawing open"},
           Case{"overkill", "Delete Duplicate Objects", true, true, "no drawing open"},
           Case{"draworder", "Draw Order", true, true, "no drawing open"},
           Case{"texttofront", "Bring Annotations to Front", true, true, "no drawing open"},
           Case{"texttofront.all", "All Annotation Objects", false, true, "no drawing open"},
           Case{"hatchtoback", "Send Hatches to Back", false, true, "no drawing open"},
           Case{"tolerance", "Tolerance...", true, true, "no drawing open"},
       }) {
    SCOPED_TRACE(c.id);
    const CommandSpec* row = commands::find_command(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->label, c.label);
    EXPECT_EQ(row->factory != nullptr, c.interactive);
    EXPECT_EQ(row->modifies, c.modifies);
    EXPECT_FALSE(row->transparent);
    EXPECT_FALSE(row->shortcut);
    EXPECT_EQ(row->check(none).error(), c.reason_without_drawing);
    EXPECT_TRUE(row->check(open));
  }
  const JsonValue info = commands::find_command("draworder.front")->info(open);
  EXPECT_EQ(to_json(info),
            R"({"id":"draworder.front","label":"Bring to Front","menu":["Tools","Draw Order","Bring to Front"],)"
            R"("shortcut":null,"aliases":[],"params":"{handles?}","interactive":true,"enabled":true})");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
