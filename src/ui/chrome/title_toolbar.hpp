// The top panel: the in-window title bar and the toolbar of 25 commands in 8
// groups; the groups that do not fit move, whole, into a "more" menu.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/chrome/rect.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::chrome {

inline constexpr float kTitleHeight = 28.0f;
inline constexpr float kToolbarHeight = 34.0f;

struct ToolbarItem {
  std::string_view command;
  std::string_view label;  // English
  std::uint32_t icon = 0;
  std::string_view shortcut;  // may be empty
};

// The 8 groups in order.
std::span<const std::span<const ToolbarItem>> toolbar_groups();

// The title text: product, six blanks, then Start or the drawing's title.
std::string title_text(const CadApp& app);
// The top panel's height for the application's state.
float title_toolbar_height(const CadApp& app);

void title_and_toolbar(CadApp& app, const Rect& area);

}  // namespace kavrel::ui::chrome
