// Escape and placement of the dialogs: each closes on Escape as its close
// button would and opens centred over the canvas, wholly inside the window;
// an open menu-bar dropdown closes on Escape and takes the key.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "headless_app.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Looks at a headless application from two sides: the widget list filled by the frames that ran,
// and the application's own state. A test changes state or sends input, runs frames, then looks
// widgets up by exact label and role; a lookup tells nothing new until frames have run after the
// change. The dialog under test is named by ui_state.dialog, while session.running tells whether
// Escape also reached the command.
std::optional<control::Widget> find(std::string_view label, std::string_view role) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label && w.role == role) return w;
  }
  return std::nullopt;
}

// Queues the press and its release together, then runs two frames, so callers can check state and
// widgets as soon as it returns.
void press_escape(HeadlessApp& h) {
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(2);
}

// Aims at the middle, rounded to whole units: x 10 and width 25 give 22.5, so the click lands at
// 23.
void click(HeadlessApp& h, const control::Widget& w) {
  const float x = std::round(w.x + w.width / 2);
  const float y = std::round(w.y + w.height / 2);
  h.click(x, y);
}

struct DialogCase {
  const char* dialog;
  const char* title;
};

constexpr DialogCase kDialogs[] = {
    {"options", "Options"},
    {"dsettings", "Drafting Settings"},
    {"layers", "Layer Properties Manager"},
    {"linetype", "Linetype Manager"},
    {"plot", "Plot"},
    {"pagesetup", "Page Setup Manager"},
    {"qselect", "Quick Select"},
    {"units", "Drawing Units"},
    {"ptype", "Point Style"},
    {"about", "About Kavrel"},
    {"blocks", "Blocks"},
    {"battman", "Block Attribute Manager"},
    {"commands", "Command Reference"},
};

TEST(DialogEscape, EachDialogOpensCentredInsideTheWindowAndClosesOnEscape) {
  for (const DialogCase& c : kDialogs) {
    // A new application for each row keeps one dialog's placement from carrying over to the next.
    HeadlessApp h;
    // The bounds below repeat 1280 and 800 as literals, so a change here must be made there too.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    h.frames(2);
    h.app.ui_state.dialog = std::string(c.dialog);
    h.frames(6);
    const std::optional<control::Widget> bar = find(c.title, "window");
    ASSERT_TRUE(bar) << c.title;
    // The listed widget covers just the title bar; its id leads to the ImGui window, which has the
    // full position and size.
    const ImGuiWindow* window = ImGui::FindWindowByID(static_cast<ImGuiID>(bar->id));
    ASSERT_NE(window, nullptr) << c.title;
    const ImVec2 pos = window->Pos;
    const ImVec2 size = window->Size;
    EXPECT_GE(pos.x, 0) << c.title;
    EXPECT_GE(pos.y, 0) << c.title;
    EXPECT_LE(pos.x + size.x, 1280) << c.title;
    EXPECT_LE(pos.y + size.y, 800) << c.title;
    // Centred over the canvas, unless that would put it past the window's
    // edge.
    const auto& canvas = h.app.canvas.canvas_rect;
    ASSERT_TRUE(canvas);
    const float cx = (canvas->min.x + canvas->max.x) / 2;
    // With the canvas centre at 640, a width of 600 spans 340 to 940 and must be centred. With the
    // centre at 300, a width of 700 would start at -50, so only the bounds above apply.
    const bool fits = cx - size.x / 2 >= 8 && cx + size.x / 2 <= 1280 - 8;
    if (fits) {
      EXPECT_NEAR(pos.x + size.x / 2, cx, 1.5f) << c.title;
    }

    press_escape(h);
    EXPECT_FALSE(h.app.ui_state.dialog) << c.title;
    EXPECT_FALSE(find(c.title, "window")) << c.title;
  }
}

TEST(DialogEscape, EscapeGoesToTheDialogNotToTheRunningCommand) {
  HeadlessApp h;
  h.frames(2);
  ASSERT_TRUE(h.app.session.start("line"));
  h.app.ui_state.dialog = "units";
  h.frames(3);
  press_escape(h);
  EXPECT_FALSE(h.app.ui_state.dialog);
  ASSERT_TRUE(h.app.session.running);
  EXPECT_EQ(h.app.session.running->id, "line");
  // With the dialog gone the same key cancels the command again.
  press_escape(h);
  EXPECT_FALSE(h.app.session.running);
}

TEST(DialogEscape, EscapeClosesAnOpenMenuBarDropdownAndNothingElse) {
  HeadlessApp h;
  h.app.ui_state.in_window_menu = true;
  h.frames(2);
  // The running command is the witness: an Escape that got past the menu would cancel it.
  ASSERT_TRUE(h.app.session.start("line"));
  const std::optional<control::Widget> file = find("File", "button");
  ASSERT_TRUE(file);
  click(h, *file);
  // Without this check the lookup after Escape would also succeed for a menu that had not opened.
  ASSERT_TRUE(find("Open...", "button")) << "the File menu is open";
  press_escape(h);
  EXPECT_FALSE(find("Open...", "button")) << "the File menu is closed";
  ASSERT_TRUE(h.app.session.running) << "Escape closed the menu only";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
