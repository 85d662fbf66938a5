// Controls whose shown text is never parsed by the toolkit: names from
// drawings ("%s", "##x" and "###" included) show literally and the control's
// identity comes from a fixed label under the caller's id.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrel::ui::dialogs {

// A button showing `text`; `id` names it among its siblings.
bool literal_button(std::string_view text, int id);
// A selectable label showing `text`, marked when `selected`.
bool literal_selectable(std::string_view text, bool selected, int id);
// A link: the text in the accent colour, underlined while hovered.
bool link(std::string_view text, int id);
// A tooltip holding `text` while the last item is hovered.
void tooltip(std::string_view text);
// Plain text in a colour, unparsed.
void colored_text(std::uint32_t color, std::string_view text);

}  // namespace kavrel::ui::dialogs
