// Every manager's last row stays in view with the interface font, at the
// size it opens with in a 1280 x 800 window and at the smallest size it can
// be dragged to.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <string_view>

#include "commands/file/sample.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

struct LastRow {
  const char* kind;
  const char* title;
  const char* label;  // a control of the manager's last row
  const char* role;
};

constexpr LastRow kManagers[] = {
    {"textstyle", "Text Style", "New", "button"},
    {"tablestyle", "Table Style", "New", "button"},
    {"mleaderstyle", "Multileader Style", "New", "button"},
    {"linetype", "Linetype Manager", "0.5", "field"},  // the sample's global scale
    {"pagesetup", "Page Setup Manager", "Plot object lineweights", "checkbox"},
    {"parameters", "Parameters Manager", "\xC6\x92x  New User Parameter", "button"},
};

std::optional<control::Widget> find(std::string_view label, std::string_view role) {
  std::optional<control::Widget> out;
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label && w.role == role) out = w;  // the last one drawn
  }
  return out;
}

// Where the control lies outside the part of the window that shows
// content; empty when it is wholly inside.
std::string outside(const LastRow& c) {
  const std::optional<control::Widget> bar = find(c.title, "window");
  if (!bar) return "no window";
  const ImGuiWindow* window = ImGui::FindWindowByID(static_cast<ImGuiID>(bar->id));
  if (window == nullptr) return "no window";
  const std::optional<control::Widget> w = find(c.label, c.role);
  if (!w) return "no control";
  const ImRect clip = window->InnerClipRect;
  if (w->x >= clip.Min.x && w->y >= clip.Min.y && w->x + w->width <= clip.Max.x + 0.5f &&
      w->y + w->height <= clip.Max.y + 0.5f) {
    return "";
  }
  return "control at y " + std::to_string(w->y) + ".." + std::to_string(w->y + w->height) + ", window shows y " +
         std::to_string(clip.Min.y) + ".." + std::to_string(clip.Max.y) + " (size " + std::to_string(window->Size.x) +
         " x " + std::to_string(window->Size.y) + ")";
}

TEST(ManagerRows, TheLastRowIsInViewOpenedAndAtTheSmallestSize) {
  for (const LastRow& c : kManagers) {
    HeadlessApp h;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    ASSERT_TRUE(theme::install_fonts(*h.ctx));
    unsigned char* pixels = nullptr;
    int tw = 0, th = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
    io.DisplaySize = ImVec2(1280, 800);
    (void)commands::file::sample::open(h.app.session);
    h.frames(2);
    h.app.ui_state.dialog = std::string(c.kind);
    h.frames(4);
    EXPECT_EQ(outside(c), "") << c.title << ", as opened";

    // Dragged as small as it goes.
    ImGui::SetWindowSize(c.title, ImVec2(1, 1));
    h.frames(3);
    EXPECT_EQ(outside(c), "") << c.title << ", at its smallest";
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
