// What the manager windows keep between frames and the lists they rebuild
// from the active drawing every frame: the Plot dialog's settings, the style
// managers' rows, and the layout, page-setup and linetype lists.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/layout.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::ui::managers {

// The Plot dialog's settings while it is open; `generation` is the plot
// counter's value when they were made.
struct PlotState {
  std::string layout = "Model";
  doc::PageSetup page;
  std::array<double, 4> window = {0, 0, 0, 0};  // first corner x, y, opposite corner x, y
  std::uint32_t generation = 0;
  bool operator==(const PlotState&) const = default;
};

// One editable property of a style row.
struct NumberField {
  std::string_view key;
  std::string_view label;
  double value = 0;
};
struct FlagField {
  std::string_view key;
  std::string_view label;
  bool value = false;
};
struct ChoiceField {
  std::string_view key;
  std::string_view label;
  std::string value;
  std::vector<std::string> options;
};
using Field = std::variant<NumberField, FlagField, ChoiceField>;

// One row of a style manager.
struct Style {
  std::string name;
  std::vector<Field> fields;
};

struct LayoutEntry {
  std::uint32_t tab_order = 0;
  std::string name;
};

struct PageSetupRow {
  std::uint32_t tab_order = 0;
  std::string name;
  doc::PageSetup page;
};

// Element lengths in order: dash (> 0), gap (< 0), dot (0).
struct LinetypeRow {
  std::string name;
  std::string description;
  std::vector<double> pattern;
};

// Every sort here is stable, so entries with equal keys keep the drawing's order.

// "Model", then the layouts' names by tab order.
std::vector<std::string> plot_layouts(const doc::Drawing& drawing);
// One row per layout, by tab order.
std::vector<PageSetupRow> page_setup_rows(const doc::Drawing& drawing);
// The text styles' names in table order.
std::vector<std::string> text_style_names(const doc::Drawing& drawing);
// The drawing's linetypes in table order without ByBlock and ByLayer (any
// ASCII case).
std::vector<LinetypeRow> linetype_rows(const doc::Drawing& drawing);
// The library linetypes whose names the drawing lacks (ASCII case ignored),
// in library order.
std::vector<std::string> unloaded_linetypes(const doc::Drawing& drawing);
// The drawing's linetype names without ByBlock and ByLayer.
std::vector<std::string> plot_style_linetype_names(const doc::Drawing& drawing);
// The automatic constraint kinds after one check box changed: `all` walked in
// order, keeping `changed` (byte for byte) when it is now checked and every
// other kind in `current` (ASCII case ignored).
std::vector<std::string> toggle_constraint_kind(std::span<const std::string> all, std::span<const std::string> current,
                                                std::string_view changed, bool checked);

}  // namespace kavrel::ui::managers
