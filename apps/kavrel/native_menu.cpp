// The desktop application menu on Linux: not available.
#include "native_menu.hpp"

namespace kavrel::app {

std::optional<NativeMenu> NativeMenu::install() { return std::nullopt; }

}  // namespace kavrel::app
