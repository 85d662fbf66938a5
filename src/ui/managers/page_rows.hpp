// The page setup rows the Plot dialog and the Page Setup Manager share: the
// controls that report one change per frame, how a change is applied to a
// page setup held in memory, the scale field's ratio reader, the page a plot
// starts from and the small drawing of the sheet.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/layout.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::ui::managers {

struct PageRowOptions {
  std::vector<std::string> areas;  // plot-area keys offered, in order
  bool show_scale = false;
  bool show_center = false;
};

// A change the rows report: a page setup JSON key and its new value.
struct PageChange {
  std::string key;
  JsonValue value;
};

// A combo box whose shown text is painted as given (a name from a drawing
// is never parsed as a label); `id` is a fixed id. Pair with EndCombo when
// true.
bool begin_literal_combo(const char* id, std::string_view shown, float width);

// The 25 paper names the rows offer, in order.
std::vector<std::string_view> paper_names();
// "Extents" for "extents" and so on; any other key unchanged.
std::string_view plot_area_label(std::string_view key);
// The areas a layout offers: ["layout"] on paper, the four model areas else.
std::vector<std::string> plot_areas(bool model);

// Inside a two-column table: the rows, each ending its table row; the last
// change of the frame. `identity` names the controls (a drawing name in it
// is hashed, never shown or parsed).
std::optional<PageChange> page_rows(TempStore& store, std::string_view identity, const doc::PageSetup& page,
                                    const PageRowOptions& options);

void apply_page_change(doc::PageSetup& page, std::string_view key, const JsonValue& value);

// "1:50", "1/50", "2x" or a plain number; a value only when finite and > 0.
std::optional<double> parse_ratio(std::string_view text);

// The text the scale field shows: fmt_num, or "?" for a scale that is not a
// positive finite number or whose text would not read back (it rounds to 0
// or runs to more digits than a field can show).
std::string scale_text(double scale);

// The page setup to plot `layout` with: a paper-space layout's own (plot
// area "layout"), else the default fitted to extents (A4 when metric).
doc::PageSetup plot_page(const doc::Drawing& drawing, std::string_view layout);

// "297.0 × 210.0 mm": the sheet as oriented.
std::string sheet_size_text(const doc::PageSetup& page);

// The 120 × 120 sheet drawing with its size caption under it; `picture` (a
// toolkit texture of the whole sheet) fills the sheet when given.
void sheet_sketch(const doc::PageSetup& page, void* picture = nullptr);

}  // namespace kavrel::ui::managers
