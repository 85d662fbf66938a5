// The colour button and the colour palette it opens: index colours 1 to 255,
// ByLayer and ByBlock when allowed, and a true colour mixed and applied. The
// palette's tab and unfinished mix are kept per palette id for the run.
#pragma once

#include <optional>
#include <string_view>

#include "color/color.hpp"

namespace kavrel::ui::managers {
class TempStore;
}

namespace kavrel::ui::layers {

// Which swatch row of the grid shows which shade: the even shades first.
inline constexpr int kShadeRows[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
// The index colour of grid column `hue` (0..23) and row `row` (0..9).
constexpr int grid_index(int hue, int row) { return 10 * (hue + 1) + kShadeRows[row]; }

// A swatch, the translated colour name and a popup with the palette; the
// colour picked in this frame. `id` names the button, its popup and the
// palette's remembered tab and mix.
std::optional<color::Color> color_button(managers::TempStore& store, std::string_view id, const color::Color& colour,
                                         bool allow_by, float width);
// The palette body, in any container; the colour chosen in this frame.
std::optional<color::Color> color_palette(managers::TempStore& store, std::string_view id,
                                          const color::Color& current, bool allow_by);
// The colour button's popup body: the palette, the pick written into
// `result`, the popup closed on a pick.
void color_popup(managers::TempStore& store, std::optional<color::Color>& result, std::string_view id,
                 const color::Color& current, bool allow_by);

}  // namespace kavrel::ui::layers
