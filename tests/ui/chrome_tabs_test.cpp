// Title bar, toolbar, file tabs and start page, headless.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "headless_app.hpp"
#include "ui/chrome/file_tabs.hpp"
#include "ui/chrome/title_toolbar.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

void click(HeadlessApp& h, float x, float y) {
  h.layer.push(InputEvent::pointer_move(x, y));
  h.layer.push(InputEvent::pointer_button(0, true, x, y));
  h.layer.push(InputEvent::pointer_button(0, false, x, y));
  h.frames(4);
}

std::optional<control::Widget> find(std::string_view label) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label) return w;
  }
  return std::nullopt;
}

void click(HeadlessApp& h, std::string_view label) {
  const auto w = find(label);
  ASSERT_TRUE(w) << label;
  click(h, w->x + w->width / 2, w->y + w->height / 2);
}

TEST(ChromeTitle, TitleTextNamesTheDrawingOrStart) {
  HeadlessApp h;
  // A drawing never saved is named with the extension its first save
  // takes: the save format of the interface (DXF unless DWG was chosen).
  const std::string untitled = h.app.session.state()->title;
  EXPECT_EQ(chrome::title_text(h.app), "Kavrel      " + untitled + ".dxf");
  h.app.ui_state.save_format = SaveFormat::Dwg;
  EXPECT_EQ(chrome::title_text(h.app), "Kavrel      " + untitled + ".dwg");
  h.app.session.documents[0].title = "plan.dxf";
  EXPECT_EQ(chrome::title_text(h.app), "Kavrel      plan.dxf");
  h.app.ui_state.start_tab = true;
  EXPECT_EQ(chrome::title_text(h.app), "Kavrel      Start");
  h.app.own_title_bar = false;
  h.app.ui_state.show_toolbar = false;
  EXPECT_EQ(chrome::title_toolbar_height(h.app), 0);
}

TEST(ChromeToolbar, ButtonsStartTheirCommandAndNarrowWindowsOverflow) {
  HeadlessApp h;
  h.frames(2);
  // 1000 points hold all groups but the last two.
  ASSERT_TRUE(find("Undo (Ctrl+Z)"));
  EXPECT_TRUE(find("Blocks"));
  EXPECT_FALSE(find("Area"));
  EXPECT_TRUE(find("More toolbar commands"));
  ImGui::GetIO().DisplaySize = ImVec2(1100, 700);
  h.frames(2);
  EXPECT_TRUE(find("Help"));
  EXPECT_FALSE(find("More toolbar commands"));
  const std::size_t docs = h.app.session.documents.size();
  click(h, "New Drawing (Ctrl+N)");
  EXPECT_EQ(h.app.session.documents.size(), docs + 1);
  // Narrower: whole groups move into the "more" menu from the last backwards.
  ImGui::GetIO().DisplaySize = ImVec2(500, 700);
  h.frames(2);
  EXPECT_TRUE(find("More toolbar commands"));
  EXPECT_TRUE(find("Undo (Ctrl+Z)"));
  EXPECT_FALSE(find("Blocks"));
  click(h, "More toolbar commands");
  EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
}

TEST(ChromeFileTabs, TabsSwitchCloseAndShowTheModifiedMark) {
  HeadlessApp h;
  h.app.session.new_drawing(false);
  h.frames(2);
  auto tabs = chrome::file_tab_list(h.app);
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_TRUE(tabs[1].active);
  const std::string first = tabs[0].label;
  click(h, first);
  EXPECT_EQ(h.app.session.active, 0u);
  EXPECT_EQ(find(first)->selected, std::optional<bool>(true));
  // A change marks the tab.
  ASSERT_FALSE(h.app.cmdline("line 0,0 5,5"));
  (void)h.app.session.input(engine::Input::enter());
  h.frames(1);
  tabs = chrome::file_tab_list(h.app);
  EXPECT_EQ(tabs[0].label, first + "*");
  // The Start tab: selected, no drawing tab active, the start page shows.
  click(h, "Start");
  EXPECT_TRUE(h.app.ui_state.start_tab);
  EXPECT_EQ(find("Start")->selected, std::optional<bool>(true));
  EXPECT_EQ(find(first + "*")->selected, std::optional<bool>(false));
  EXPECT_TRUE(find("Open sample drawing"));
  // The close button of the second (unmodified) drawing closes it at once.
  click(h, tabs[1].label);
  EXPECT_FALSE(h.app.ui_state.start_tab);
  click(h, "Close " + tabs[1].label);
  EXPECT_EQ(h.app.session.documents.size(), 1u);
  // New drawing button: a new drawing, the Start tab deselected.
  h.app.ui_state.start_tab = true;
  h.frames(1);
  click(h, "New Drawing");
  EXPECT_EQ(h.app.session.documents.size(), 2u);
  EXPECT_FALSE(h.app.ui_state.start_tab);
}

// A long file name is shortened with an ellipsis before the tab's close
// cross; the whole name is the tab's tooltip.
TEST(ChromeFileTabs, LongNamesEndInAnEllipsisBeforeTheCloseCross) {
  HeadlessApp h;
  const std::string name = "site plan, north wing, second floor, revision 12 (final).dxf";
  h.app.session.documents[0].title = name;
  h.frames(2);
  const auto tab = find(name);
  ASSERT_TRUE(tab);
  const std::string caption = chrome::tab_caption(name, tab->width, /*closable=*/true);
  EXPECT_TRUE(caption.ends_with("\u2026")) << caption;
  EXPECT_TRUE(name.starts_with(caption.substr(0, caption.size() - 3))) << caption;
  // The text ends before the close cross (12 points wide, 5 from the edge).
  const float text_end = tab->x + 8 + ImGui::GetFont()->CalcTextSizeA(chrome::kTabTextSize, 1e9f, 0.0f,
                                                                        caption.c_str()).x;
  EXPECT_LE(text_end, tab->x + tab->width - 17);
  // Short names stay whole.
  EXPECT_EQ(chrome::tab_caption("a.dxf", tab->width, true), "a.dxf");
  // Hovering the tab shows the whole name.
  h.layer.push(InputEvent::pointer_move(tab->x + 30, tab->y + tab->height / 2));
  h.frames(3);
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->Active);
}

TEST(ChromeStartPage, ActionsRunTheirRequests) {
  HeadlessApp h;
  h.app.ui_state.start_tab = true;
  h.frames(2);
  for (const char* label : {"Open...", "New", "New (metric)", "Open sample drawing"}) {
    EXPECT_TRUE(find(label)) << label;
  }
  const std::size_t docs = h.app.session.documents.size();
  click(h, "New (metric)");
  EXPECT_EQ(h.app.session.documents.size(), docs + 1);
  EXPECT_FALSE(h.app.ui_state.start_tab);
  h.app.ui_state.start_tab = true;
  h.frames(1);
  click(h, "Open sample drawing");
  EXPECT_EQ(h.app.session.state()->title, "Bracket");
  EXPECT_FALSE(h.app.ui_state.start_tab);
  // No drawing open: the start page, and the command line takes no keys.
  while (!h.app.session.documents.empty()) h.app.close_front(0);
  h.layer.push(InputEvent::text_event("x"));
  h.frames(2);
  EXPECT_TRUE(h.app.command_line.input.empty());
  EXPECT_EQ(find("Start")->selected, std::optional<bool>(true));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
