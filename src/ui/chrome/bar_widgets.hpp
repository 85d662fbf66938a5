// Widgets the status bar's controls share: the square icon button, the scale
// box with its chevron, and the drop-down list of scale names. Included by
// chrome sources only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "ui/chrome/draw.hpp"
#include "ui/chrome/rect.hpp"

namespace kavrel::ui::chrome {

// A square icon button with its hover text (the English label, translated);
// true when clicked.
bool icon_button(ImDrawList& dl, const char* id, const Rect& r, std::uint32_t icon, std::string_view label,
                 const Tokens& tokens);

struct ScaleBox {
  ImVec2 min, max;
  bool clicked = false;
};

// A box right-aligned at x_r, 18 high about cy, holding `text` (at most
// `max_text_width` wide) and a down chevron; filled with the control colour
// at half strength, or the hover colour while hovered. `hover_text` is shown
// on hover and names the box for the control channel.
ScaleBox scale_box(ImDrawList& dl, const char* id, float x_r, float cy, std::string_view text, float max_text_width,
                   theme::Rgba text_colour, std::string_view hover_text, const Tokens& tokens);

// Opens the popup, or closes it when open.
void toggle_popup(const char* popup_id);

// Inside an open popup: the names as selectable lines in a scroll area at
// most 360 high; the index of the line clicked this frame. Names may be
// drawing data, so none is read as a toolkit id.
std::optional<std::size_t> scale_rows(std::span<const std::string_view> names,
                                      const std::function<bool(std::size_t)>& selected);

}  // namespace kavrel::ui::chrome
