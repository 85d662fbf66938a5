// The vector icon set: every icon of the interface is a small drawing on a
// 24-unit grid, painted with the toolkit's painter in the theme's icon
// colours (dimmed when disabled). No icon images ship with the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/chrome/rect.hpp"

struct ImDrawList;

namespace kavrel::ui::icons {

// The icons by number, 0 to 134; callers keep their own tables of numbers.
enum class Icon : std::uint8_t {};
inline constexpr unsigned kIconCount = 135;
constexpr std::optional<Icon> icon(unsigned number) {
  if (number >= kIconCount) return std::nullopt;
  return static_cast<Icon>(number);
}

// The stroke width for a target rectangle of this width: width / 16, kept
// between 1 and 1.6 points.
float stroke_width(float rect_width);

// Each channel times 0.4, rounded (alpha included): the disabled colour.
std::uint32_t dim(std::uint32_t color);
// A premultiplied colour in the form the toolkit's renderer blends (straight
// alpha): handing it over premultiplied would fade it twice, so a disabled
// icon drawn at 40 % showed at 16 %.
std::uint32_t toolkit_colour(std::uint32_t premultiplied);

// Draws the icon into the rectangle (scaled by its width).
void paint(ImDrawList& painter, const chrome::Rect& rect, Icon icon, bool disabled);

// A square icon button of size x size points with a translated hover text;
// records itself for the control channel under its English label. True when
// clicked. A size that is not finite, not positive or above 4096 takes no
// space and draws nothing.
bool button(Icon icon, std::string_view label, bool selected, float size);

// Description, focus outline and control-channel record for a control the
// caller painted itself (the last drawn item); `selected` absent for controls
// without that state.
void describe_control(std::string_view label, std::optional<bool> selected, bool is_tab);

}  // namespace kavrel::ui::icons
