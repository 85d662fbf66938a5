// The small vector pictures the chrome's buttons show, by icon number. Only
// the numbers the chrome uses have their own picture; any other number
// shows a plain frame.
#pragma once

#include <cstdint>

#include "ui/chrome/rect.hpp"
#include "ui/theme/theme.hpp"

struct ImDrawList;

namespace kavrel::ui::chrome {

void paint_icon(ImDrawList& dl, std::uint32_t icon, const Rect& r, theme::Rgba colour);

}  // namespace kavrel::ui::chrome
