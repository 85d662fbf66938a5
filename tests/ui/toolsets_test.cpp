// The Tool Sets palette run through the application's headless frame: every
// tool of both tabs is pressed where the recorded element list shows it,
// against a registry that knows all tools but a few.
#include "ui/palettes/toolsets.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Commands the registry of these tests leaves out: their tools show disabled.
const std::set<std::string, std::less<>> kMissing = {"bedit", "mleaderalign", "loft", "zoom.extents"};

// Succeeds with null and changes nothing itself, so what a press alters in these tests comes from
// the application's own handling.
std::expected<JsonValue, engine::EngineError> ran(engine::Session&, const JsonValue&) { return JsonValue(nullptr); }

// One scripted row per tool command (each command once).
const std::vector<engine::CommandSpec>& tool_rows() {
  // Built on first use and kept for the whole run, so each Tools fixture gets the same rows.
  static const std::vector<engine::CommandSpec> rows = [] {
    std::vector<engine::CommandSpec> out;
    std::set<std::string_view> seen;
    for (auto groups : {palettes::drafting_groups(), palettes::modeling_groups()}) {
      for (const palettes::ToolGroup& g : groups) {
        for (auto tools : {g.primary, g.secondary}) {
          for (const palettes::ToolEntry& t : tools) {
            // The missing check comes first, and insert reports false for a command already seen.
            // A command shared by several tools therefore gets one row, with the label of the
            // first tool listed.
            if (kMissing.contains(t.command) || !seen.insert(t.command).second) continue;
            engine::CommandSpec spec;
            spec.id = t.command;
            spec.label = t.label;
            spec.run = ran;
            out.push_back(std::move(spec));
          }
        }
      }
    }
    return out;
  }();
  return rows;
}

// Drives the palette as a user would: state is set, frames are run, widgets are looked up in the
// recorded list, and their centres are clicked. Lookups see what was last drawn, so a direct
// change to ui_state needs frames before the next lookup.
struct Tools {
  HeadlessApp h{engine::Session(commands::Registry{tool_rows(), nullptr})};

  Tools() {
    ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
    h.frames(2);
  }
  // Label and role must both match exactly. The result is empty when nothing matches, and callers
  // check the count where a name must be unique.
  std::vector<control::Widget> all(std::string_view label, std::string_view role = "button") {
    std::vector<control::Widget> out;
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) out.push_back(w);
    }
    return out;
  }
  // A tool button (40 or 23 points) of the palette, not a group header of
  // the same name nor a toolbar button.
  std::optional<control::Widget> tool(std::string_view label) {
    // The Drafting tab serves as the anchor for the palette's position, whichever tab is selected.
    // Without exactly one such tab there is no palette to search, and the result is empty.
    const std::vector<control::Widget> tabs = all("Drafting", "tab");
    if (tabs.size() != 1) return std::nullopt;
    const control::Widget& left = tabs.front();
    for (const control::Widget& w : all(label)) {
      // The limit of 40.5 admits both button sizes with half a point to spare. The position test
      // keeps the match within 220 points right of the tab's left edge and below its top.
      if (w.width <= 40.5f && w.x >= left.x && w.x < left.x + 220 && w.y > left.y) return w;
    }
    return std::nullopt;
  }
  // Told from a tool of the same name by width alone: tools are at most 40 points wide, headers
  // more than 100.
  std::optional<control::Widget> header(std::string_view name) {
    for (const control::Widget& w : all(name)) {
      if (w.width > 100) return w;
    }
    return std::nullopt;
  }
  void click(const control::Widget& w) {
    // Whole-point coordinates: a 23-point button at x 10 has its centre at 21.5 and is clicked at
    // 22, still well inside.
    const float x = std::round(w.x + w.width / 2), y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  // Only `open` expanded, so its rows are on screen.
  void expand_only(std::span<const palettes::ToolGroup> groups, std::string_view open) {
    // The state lists collapsed groups, not open ones, so a group is opened by leaving its name
    // out. A name that matches no group would collapse them all.
    h.app.ui_state.collapsed_groups.clear();
    for (const palettes::ToolGroup& g : groups) {
      if (g.name != open) h.app.ui_state.collapsed_groups.emplace_back(g.name);
    }
    h.frames(2);
  }
};

// Opens one group at a time and presses each of its tools, checking size, enabled state and
// effect. The label finds the button, while the command id decides what must happen.
TEST(ToolSets, EveryToolStartsItsCommandOrShowsUnavailable) {
  Tools t;
  for (const std::string_view tab : {"Drafting", "Modeling"}) {
    t.h.app.ui_state.toolset_tab = std::string(tab);
    const auto groups = palettes::toolset_groups(tab);
    for (const palettes::ToolGroup& g : groups) {
      t.expand_only(groups, g.name);
      for (const auto& [tools, side] : {std::pair{g.primary, 40.0f}, std::pair{g.secondary, 23.0f}}) {
        for (const palettes::ToolEntry& tool : tools) {
          const std::string where = std::string(g.name) + "/" + std::string(tool.command);
          const auto w = t.tool(tool.label);
          // Fatal on purpose, because the widget is dereferenced right below.
          ASSERT_TRUE(w) << where;
          EXPECT_EQ(w->width, side) << where;
          const bool missing = kMissing.contains(tool.command);
          EXPECT_EQ(w->enabled, !missing) << where;
          // Both traces are planted before the click so that either outcome shows: a started
          // command sets last_command and empties the input, while a disabled tool must leave both
          // as they were.
          t.h.app.session.last_command.reset();
          t.h.app.command_line.input = "typed";
          t.click(*w);
          if (missing) {
            EXPECT_FALSE(t.h.app.session.last_command) << where;
            EXPECT_EQ(t.h.app.command_line.input, "typed") << where;
          } else {
            EXPECT_EQ(t.h.app.session.last_command, std::string(tool.command)) << where;
            EXPECT_EQ(t.h.app.command_line.input, "") << where;
          }
        }
      }
    }
  }
}

TEST(ToolSets, GroupRowsHoldTheirButtonsInRowsOfEight) {
  Tools t;
  t.expand_only(palettes::drafting_groups(), "Modify");
  // One 40-point Move, then eighteen small tools in rows of 8, 8 and 2.
  std::vector<float> rows;
  // Index 3 has to be the Modify group expanded above; the tools of any other group would be off
  // screen and fail the lookup.
  for (const palettes::ToolEntry& tool : palettes::drafting_groups()[3].secondary) {
    const auto w = t.tool(tool.label);
    ASSERT_TRUE(w) << tool.label;
    // A new row is counted when the y differs from the last one, which relies on the tools being
    // listed in the order they are drawn.
    if (rows.empty() || rows.back() != w->y) rows.push_back(w->y);
  }
  EXPECT_EQ(rows.size(), 3u);
  const auto move = t.tool("Move");
  ASSERT_TRUE(move);
  EXPECT_LT(move->y, rows.front());
  const auto copy = t.tool("Copy");
  const auto rotate = t.tool("Rotate");
  ASSERT_TRUE(copy && rotate);
  // Holds only while Copy and Rotate are neighbours in the same row.
  EXPECT_EQ(rotate->x - copy->x, 25);  // 23 points and a gap of 2
  EXPECT_EQ(t.tool("Offset")->y, rows[1]);
}

// Follows one collapsed group through a click, a tab switch, the JSON form and a second click, so
// each stage depends on the state left by the one before.
TEST(ToolSets, TabsAndCollapsedGroupsAreKeptInTheInterfaceState) {
  Tools t;
  EXPECT_TRUE(t.header("Draw"));
  EXPECT_TRUE(t.tool("Line"));
  // Collapsing Draw keeps its header and hides its tools.
  t.click(*t.header("Draw"));
  EXPECT_EQ(t.h.app.ui_state.collapsed_groups, std::vector<std::string>{"Draw"});
  EXPECT_FALSE(t.tool("Line"));
  ASSERT_TRUE(t.header("Draw"));
  // For a header, selected means expanded.
  EXPECT_EQ(t.header("Draw")->selected, false);

  // The Modeling tab, then back: Draw stays collapsed.
  const auto modeling = t.all("Modeling", "tab");
  ASSERT_EQ(modeling.size(), 1u);
  t.click(modeling.front());
  EXPECT_EQ(t.h.app.ui_state.toolset_tab, "Modeling");
  EXPECT_TRUE(t.header("Primitives"));
  EXPECT_FALSE(t.header("Draw"));
  t.click(t.all("Drafting", "tab").front());
  EXPECT_EQ(t.h.app.ui_state.toolset_tab, "Drafting");
  // Line is still hidden because switching tabs leaves collapsed_groups untouched.
  EXPECT_FALSE(t.tool("Line"));

  // Both survive the workspace's JSON form.
  const auto back = read_ui_state(ui_state_json(t.h.app.ui_state), UiState::defaults());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->collapsed_groups, std::vector<std::string>{"Draw"});
  EXPECT_EQ(back->toolset_tab, "Drafting");

  // Expanding again removes only the first equal name.
  t.h.app.ui_state.collapsed_groups = {"Draw", "Nowhere", "Draw"};
  t.h.frames(2);
  t.click(*t.header("Draw"));
  // Names that match no group, such as Nowhere, are kept in place too. Draw is still listed once,
  // so it is still collapsed after this click.
  EXPECT_EQ(t.h.app.ui_state.collapsed_groups, (std::vector<std::string>{"Nowhere", "Draw"}));
}

// The tab text is compared exactly, so even lower-case "drafting" falls through to the modeling
// groups.
TEST(ToolSets, AnyOtherTabTextListsTheModelingGroups) {
  for (const char* tab : {"drafting", "", "Sketch"}) {
    Tools t;
    t.h.app.ui_state.toolset_tab = tab;
    t.h.frames(2);
    EXPECT_TRUE(t.header("Primitives")) << tab;
    EXPECT_FALSE(t.header("Draw")) << tab;
    for (const char* name : {"Drafting", "Modeling"}) {
      const auto w = t.all(name, "tab");
      ASSERT_EQ(w.size(), 1u);
      // The fallback affects only the groups listed; neither tab is highlighted for a text it does
      // not equal.
      EXPECT_EQ(w.front().selected, false) << tab;
    }
  }
}

TEST(ToolSets, TheCollapseButtonHidesThePaletteOnly) {
  Tools t;
  // A collapsed group is planted so the test can tell hiding the palette from resetting its state.
  t.h.app.ui_state.collapsed_groups = {"Hatch"};
  t.h.frames(2);
  const auto w = t.all("Collapse Tool Sets");
  ASSERT_EQ(w.size(), 1u);
  t.click(w.front());
  EXPECT_FALSE(t.h.app.ui_state.show_toolsets);
  EXPECT_EQ(t.h.app.ui_state.collapsed_groups, std::vector<std::string>{"Hatch"});
  EXPECT_EQ(t.h.app.ui_state.toolset_tab, "Drafting");
  // Searches every button rather than using tool(), which would also come back empty merely
  // because the tabs are gone.
  EXPECT_TRUE(t.all("Line").empty());
}

TEST(ToolSets, TranslatedNamesKeepTheEnglishKey) {
  Tools t;
  t.h.app.ui_state.interface_language = i18n::Preference{"de"};
  t.h.frames(2);
  const std::string_view draw = i18n::tr("de", "Draw");
  // If the catalog returned the English text, the final check would hold without proving anything.
  ASSERT_NE(draw, "Draw");
  t.click(*t.header(draw));
  // The click went to the German header, yet the stored key is the English name, so a collapsed
  // group stays collapsed after a change of language.
  EXPECT_EQ(t.h.app.ui_state.collapsed_groups, std::vector<std::string>{"Draw"});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
