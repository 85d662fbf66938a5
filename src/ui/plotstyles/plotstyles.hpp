// The plot style manager: the plot style tables of the open drawing picked,
// copied, created, deleted and assigned to the current layout, and the grid
// that edits one table's styles. Every change is one request after the window.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/plot_style.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::plotstyles {

// A request a control produced; the last one of the frame wins.
struct StyleRequest {
  std::string name;
  JsonValue args;
};

// The current layout's name and plot style settings, when a layout is current.
struct LayoutAssignment {
  std::string layout;
  std::string table;
  bool show_plot_styles = false;
};

// The table shown: the picked one while it is listed, else the layout's,
// else the first (names compared ASCII case-insensitively).
std::string selected_table(std::span<const std::string> names, const std::optional<std::string>& picked,
                           const std::optional<LayoutAssignment>& layout);

// "monochrome" for monochrome.ctb: the name up to its last '.'.
std::string copy_stem(std::string_view name);

// The 12 lineweight choices in millimetres.
std::span<const double> lineweight_choices();
// Hundredths of a millimetre for a choice, rounded, at most 65535.
std::uint32_t lineweight_hundredths(double mm);

// The style grid of `table`; a change sets `pending`.
void style_grid(const doc::PlotStyleTable& table, std::span<const std::string> linetypes,
                std::optional<StyleRequest>& pending, CadApp& app);

// Opens the manager for a bare "stylesmanager".
std::optional<JsonValue> route(CadApp& app, std::string_view name, const JsonValue& args);

// One frame of the manager window (dialog name "stylesmanager").
void dialog(CadApp& app, bool& open);

}  // namespace kavrel::ui::plotstyles
