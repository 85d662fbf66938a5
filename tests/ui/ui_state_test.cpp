// The persisted interface state read from JSON, and the cursor switch.
#include "ui/app/ui_state.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Checks how stored JSON becomes a UiState and how an optional text becomes the cursor switch.
// read_ui_state lays the keys it finds over a base state: absent ones keep the base's value, as
// showPalettes does here, and the unknown "extra" is passed over. One bad value fails the whole
// read.
TEST(UiState, ReadsPresentKeysOverTheBase) {
  auto v = parse_json(R"({"showToolbar": false, "historyLines": 7, "dialog": "layers", "theme": "light",
                          "interfaceLanguage": "pt-BR", "saveFormat": "dwg", "extra": {"x": 1}})");
  ASSERT_TRUE(v);
  // A dock workspace with the layers palette closed.
  docking::Workspace closed = docking::Workspace::default_workspace();
  ASSERT_TRUE(closed.apply(docking::Action{docking::Action::Close{Panel::Layers}}));
  // The workspace goes through to_json and back, and must compare equal to the one built here.
  v->if_object()->set("docking", closed.to_json());
  auto s = read_ui_state(*v, UiState{});
  ASSERT_TRUE(s) << s.error();
  EXPECT_FALSE(s->show_toolbar);
  EXPECT_TRUE(s->show_palettes);
  EXPECT_EQ(s->history_lines, 7u);
  EXPECT_EQ(s->dialog, "layers");
  EXPECT_EQ(s->theme, ThemePref::Light);
  EXPECT_EQ(s->interface_language.code, "pt-BR");
  EXPECT_EQ(s->save_format, SaveFormat::Dwg);
  EXPECT_EQ(s->docking, closed);
  EXPECT_EQ(s->docking.hidden.size(), 1u);
}

TEST(UiState, WrongTypesAreErrors) {
  // Each text parses as JSON, so the refusal comes from read_ui_state. Case counts in a language
  // code: "pt-br" fails where "pt-BR" reads.
  const char* cases[] = {
      R"({"showToolbar": "no"})",   R"({"historyLines": 1.5})",     R"({"collapsedGroups": [1]})",
      R"({"theme": "blue"})",       R"({"interfaceLanguage": "pt-br"})", R"({"docking": {"layout": {}}})",
  };
  for (const char* text : cases) {
    auto v = parse_json(text);
    ASSERT_TRUE(v) << text;
    EXPECT_FALSE(read_ui_state(*v, UiState{})) << text;
  }
}

TEST(UiState, SystemCursorSwitch) {
  // "off" is false but "OFF" is true, and blanks count as unset.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false},  {"  ", false},   {"0", false}, {"off", false}, {"false", false},
      {" 1 ", true},         {"yes", true}, {"OFF", true}, {"\xff", false},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(system_cursor_from(value), want) << value.value_or("(unset)");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
