// The Options dialog: six pages of interface preferences and drafting
// profile variables; every change of a frame goes out at once as one
// "options" request, and every value shown is read back each frame.
#pragma once

#include <string_view>

#include "base/json_fwd.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::options::dialog {

// The page key a dialog name shows: "options:<key>" for a known key, else
// "display".
std::string_view page_of(std::string_view dialog_name);

// One frame of the dialog for the whole `dialog_name`.
void dialog(CadApp& app, std::string_view dialog_name, bool& open);

// A colour button (the override, else `fallback`), its "#rrggbb" text and a
// "Default" button enabled while an override is set.
void color_row(const std::optional<theme::Rgba>& current, theme::Rgba fallback, std::string_view key,
               JsonObject& changes);
// A 36-point cell on the default model background with a square outline of
// `size` (clamped to 1 … 32) in `color`.
void preview_square(float size, theme::Rgba color);
// A wrapped line in the theme's secondary text colour.
void hint(std::string_view text);

}  // namespace kavrel::ui::options::dialog
