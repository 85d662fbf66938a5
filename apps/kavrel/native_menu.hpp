// The desktop's own application menu. Linux desktops have none to offer, so
// installing it always answers "not available" and the window keeps its
// in-window menu bar.
#pragma once

#include <optional>

namespace kavrel::app {

class NativeMenu {
 public:
  // The installed menu, or none where the platform has no application menu.
  static std::optional<NativeMenu> install();
  // Hands the menu's picks to the application (nothing to hand here).
  void poll() {}
};

}  // namespace kavrel::app
