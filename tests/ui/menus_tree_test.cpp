// The menu tree: its golden text (labels, order, shortcuts, availability),
// the insertion rules, the shortcut texts, and the in-window menu bar
// clicked through the toolkit.
#include "ui/menus/menu_tree.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "draw_raster.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"
#include "headless_app.hpp"
#include "io/plot/raster.hpp"
#include "ui/control/widgets.hpp"
#include "ui/menus/menu_ui.hpp"

namespace kavrel::ui::menus {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

void write_entries(std::ostringstream& out, const std::vector<MenuEntry>& entries, int depth) {
  for (const MenuEntry& e : entries) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    if (e.kind == Entry::Kind::Submenu) {
      out << e.label << " >\n";
      write_entries(out, e.children, depth + 1);
      continue;
    }
    out << e.label << " | " << e.command << " | " << e.shortcut.value_or("-") << " | "
        << (e.enabled ? "enabled" : "disabled") << "\n";
  }
}

std::string tree_text(const MenuTree& tree) {
  std::ostringstream out;
  for (const auto& [title, entries] : tree) {
    out << title << "\n";
    write_entries(out, entries, 1);
  }
  return out.str();
}

// The whole tree of the program's registry with one new drawing open: a
// change in any label, order, shortcut or availability shows here.
TEST(MenuTree, Golden) {
  engine::Session session;
  session.new_drawing(false);
  const std::string got = tree_text(tree(session));
  const fs::path dir = fs::path(KAVREL_TEST_DATA_DIR) / "ui" / "menus" / "tree";
  EXPECT_TRUE(kavrel::test::matches_golden(dir, got));
}

TEST(MenuTree, TitlesInOrderEvenWhenEmpty) {
  engine::Session session(commands::Registry{});
  const MenuTree t = tree(session);
  ASSERT_EQ(t.size(), kMenuTitles.size());
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].first, kMenuTitles[i]);
  // Only interface rows: the visible label is the path's last element.
  const auto& view = t[2].second;
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(view[0].label, "Accessibility");
  const auto& help = t[10].second;
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[2].label, "Kavrel Help");
  EXPECT_EQ(help[2].command, "ui.dialog.commands");
  EXPECT_EQ(help[2].shortcut, "F1");
}

// The frame builds only the open menu: for every title, with and without a
// drawing (availability differs), it is the whole tree's entries there.
TEST(MenuTree, OneMenuIsTheTreesEntriesUnderItsTitle) {
  engine::Session without;
  engine::Session with;
  with.new_drawing(false);
  for (const engine::Session* session : {&without, &with}) {
    const MenuTree whole = tree(*session);
    ASSERT_EQ(whole.size(), kMenuTitles.size());
    for (const auto& [title, entries] : whole) {
      SCOPED_TRACE(title);
      EXPECT_FALSE(entries.empty());
      EXPECT_EQ(menu(*session, title), entries);
    }
    EXPECT_TRUE(menu(*session, "Nowhere").empty());
    EXPECT_TRUE(menu(*session, "").empty());
  }
}

std::expected<void, std::string> never(const engine::Session&) { return std::unexpected("not now"); }

// The tree as `insert` places each registry row, then each interface row,
// one by one: for rows that exercise every rule, and for the program's own.
TEST(MenuTree, PlacesEachRowAsInsertDoes) {
  using P = std::vector<std::string_view>;
  const struct {
    P menu;
    std::string_view label;
    std::optional<std::string_view> shortcut;
    bool available;
  } made[] = {
      {{"Draw", "Arc", "3 Points"}, "a", std::nullopt, true},
      {{"Draw", "Arc", "Center"}, "b", "Cmd+B", true},
      {{"Draw", "Arc"}, "c", std::nullopt, false},
      {{"Draw", "Arc", ""}, "Fallback", std::nullopt, true},
      {{"Draw", "Arc"}, "d", std::nullopt, true},
      {{"Draw", "Ring"}, "e", std::nullopt, true},  // an item first, then a submenu of its label
      {{"Draw", "Ring", "Inner"}, "f", std::nullopt, true},
      {{"Nowhere", "X"}, "g", std::nullopt, true},
      {{"file", "X"}, "h", std::nullopt, true},
      {{"Draw"}, "i", std::nullopt, true},
      {{}, "j", std::nullopt, true},
      {{"Modify", "Deep", "Deeper", "Deepest", "Row"}, "k", std::nullopt, false},
      {{"Modify", "Deep", "Other"}, "l", "F5", true},
      {{"Modify", "Deep", "Deeper", "Two"}, "m", std::nullopt, true},
      {{"Help", "Last"}, "n", std::nullopt, true},
  };
  std::vector<engine::CommandSpec> rows;
  for (const auto& m : made) {
    engine::CommandSpec row;
    row.id = m.label;
    row.label = m.label;
    row.menu = m.menu;
    row.shortcut = m.shortcut;
    if (!m.available) row.available = never;
    rows.push_back(std::move(row));
  }
  // A title and a submenu spelled in other storage than the literals the
  // title table and the rows above hold: found by their text all the same.
  const std::string elsewhere = "DrawArc";
  engine::CommandSpec spelled;
  spelled.id = "o";
  spelled.label = "o";
  spelled.menu = {std::string_view(elsewhere).substr(0, 4), std::string_view(elsewhere).substr(4), "Held Elsewhere"};
  rows.push_back(std::move(spelled));
  engine::Session own(commands::Registry{rows, nullptr});
  engine::Session without;
  engine::Session with;
  with.new_drawing(false);
  for (const engine::Session* session : {&own, &without, &with}) {
    MenuTree expected;
    for (std::string_view title : kMenuTitles) expected.emplace_back(title, std::vector<MenuEntry>{});
    for (const engine::CommandSpec& row : session->registry.rows) {
      insert(expected, row.menu, row.label, row.id, row.shortcut, row.check(*session).has_value());
    }
    for (const UiCommand& row : ui_commands()) insert(expected, row.menu, row.label, row.id, row.shortcut, true);
    EXPECT_EQ(tree(*session), expected);
  }
}

TEST(MenuTree, InsertRules) {
  using P = std::vector<std::string_view>;
  MenuTree t;
  for (std::string_view title : kMenuTitles) t.emplace_back(title, std::vector<MenuEntry>{});
  const auto put = [&](P path, std::string_view label = "Row") {
    insert(t, path, label, "cmd", std::nullopt, /*enabled=*/true);
  };
  put({"Nowhere", "X"});          // no such menu
  put({"file", "X"});             // letter case counts
  put({"Draw"});                  // a title alone places nothing
  put({"Draw", "Arc", "3 Points"});
  put({"Draw", "Arc", "Center"});  // shares the submenu
  put({"Draw", "Arc"});            // an item beside the submenu of that label
  put({"Draw", "Arc", ""}, "Fallback");
  put({"Draw", "Arc"});  // no de-duplication
  EXPECT_TRUE(t[0].second.empty());
  const auto& draw = t[6].second;
  ASSERT_EQ(draw.size(), 3u);
  EXPECT_EQ(draw[0].kind, Entry::Kind::Submenu);
  ASSERT_EQ(draw[0].children.size(), 3u);
  EXPECT_EQ(draw[0].children[1].label, "Center");
  EXPECT_EQ(draw[0].children[2].label, "Fallback");
  EXPECT_EQ(draw[1].kind, Entry::Kind::Item);
  EXPECT_EQ(draw[1].label, "Arc");
  EXPECT_EQ(draw[2].label, "Arc");
}

TEST(MenuTree, ShortcutLabels) {
  struct Case {
    std::string_view text;
    bool mac;
    std::string_view want;
  };
  const Case cases[] = {
      {"Cmd+Shift+Z", false, "Ctrl+Shift+Z"},
      {"Cmd+O", false, "Ctrl+O"},
      {"F1", false, "F1"},
      {"Cmd+Shift+Z", true, "\u21e7\u2318Z"},
      {"Cmd+O", true, "\u2318O"},
      {"F1", true, "F1"},
      {"Alt+Cmd+X", true, "\u2318Alt+X"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortcut_label(c.text, c.mac), c.want) << c.text;
}

TEST(MenuTree, InterfaceTable) {
  EXPECT_EQ(ui_commands().size(), 49u);
  EXPECT_EQ(ui_commands().front().id, "ui.dock");
  EXPECT_EQ(ui_commands().back().id, "ui.quit");
  for (std::string_view id : {"ui.open", "ui.saveas", "ui.quit", "ui.noop"}) {
    ASSERT_NE(find_ui_command(id), nullptr) << id;
    EXPECT_TRUE(find_ui_command(id)->menu.empty()) << id;
  }
  EXPECT_EQ(find_ui_command("ui.dialog.close"), nullptr);
  const JsonValue item = entry_json(Entry::item("Open...", "ui.open", "Cmd+O"));
  EXPECT_EQ(to_json(item), R"({"command":"ui.open","enabled":true,"label":"Open...","shortcut":"Cmd+O"})");
  EXPECT_EQ(to_json(entry_json(Entry::submenu("S", {Entry::item("a", "b")}))),
            R"({"children":[{"command":"b","enabled":true,"label":"a","shortcut":null}],"label":"S"})");
}

// Clicks a recorded control by its label.
bool click(HeadlessApp& h, std::string_view label) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label != label) continue;
    const float x = w.x + w.width / 2, y = w.y + w.height / 2;
    h.layer.push(InputEvent::pointer_move(x, y));
    h.layer.push(InputEvent::pointer_button(0, true, x, y));
    h.layer.push(InputEvent::pointer_button(0, false, x, y));
    return true;
  }
  return false;
}

TEST(MenuBar, ChoosingAnEntryRunsItAndClearsTypedText) {
  HeadlessApp h;
  ASSERT_TRUE(h.app.ui_state.in_window_menu);  // no desktop menu: on by default
  h.frames(2);
  ASSERT_TRUE(click(h, "Window"));
  h.frames(4);
  h.app.command_line.input = "half-typ";
  ASSERT_TRUE(click(h, "Status Bar"));
  h.frames(4);
  EXPECT_FALSE(h.app.ui_state.show_status_bar);
  EXPECT_EQ(h.app.input_text(), "");
}

// The menu's Reference Manager toggles the panel; typed XR only opens it.
TEST(MenuBar, ReferenceManagerOpensAndClosesThePanel) {
  HeadlessApp h;
  h.frames(2);
  const auto& ws = h.app.ui_state.docking;
  for (const bool open : {true, false, true, false}) {
    ASSERT_TRUE(click(h, "Window"));
    h.frames(4);
    ASSERT_TRUE(click(h, "Reference Manager"));
    h.frames(4);
    EXPECT_EQ(ws.layout.contains(Panel::ExternalReferences), open);
  }
  ASSERT_TRUE(h.app.run("XR", nullptr));
  ASSERT_TRUE(h.app.run("XR", nullptr));
  EXPECT_TRUE(ws.layout.contains(Panel::ExternalReferences)) << "a typed XR never closes it";
}

// The window with the Window menu open, written for a person to look at.
TEST(MenuBar, Picture) {
  HeadlessApp h;
  h.frames(2);
  ASSERT_TRUE(click(h, "Window"));
  h.frames(3);
  ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  unsigned char* atlas = nullptr;
  int aw = 0, ah = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &aw, &ah);
  test::SoftCanvas c(1000, 700, 0.5f);
  for (int i = 0; i < data->CmdListsCount; ++i) c.draw(*data->CmdLists[i], atlas, aw, ah);
  raster::Image img{1000, 700, {}};
  for (float v : c.rgb) img.rgba.push_back(static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f));
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < img.rgba.size(); i += 3) {
    rgba.insert(rgba.end(), {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], 255});
  }
  img.rgba = std::move(rgba);
  const std::optional<std::string> png = raster::encode_png(img);
  ASSERT_TRUE(png);
  if (const char* dir = kavrel::test::pictures_dir()) std::ofstream(fs::path(dir) / "kavrel_menubar.png", std::ios::binary) << *png;
}

TEST(MenuBar, OffWhileTheFlagIsOff) {
  HeadlessApp h;
  h.app.ui_state.in_window_menu = false;
  h.frames(2);
  for (const control::Widget& w : control::widgets()) EXPECT_NE(w.label, "Window");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::menus
