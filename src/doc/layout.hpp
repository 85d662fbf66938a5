// Page setups and layouts: how a sheet is plotted and the paper-space sheet
// itself with its own entities.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/cow_list.hpp"
#include "base/json_fwd.hpp"
#include "doc/store.hpp"

namespace kavrel::doc {

// Default construction gives the page setup every layout starts from.
// Lengths are millimetres.
struct PageSetup {
  std::string device = "None";  // plotter configuration; "None" names none
  std::string paper = "ANSI A (8.50 x 11.00 Inches)";
  double width_mm = 215.9;   // of the sheet as named, before `landscape`
  double height_mm = 279.4;
  std::array<double, 4> margins_mm = {6.35, 6.35, 6.35, 6.35};  // left, bottom, right, top
  bool landscape = true;
  std::string plot_area = "layout";  // "layout", "extents", "display", "limits" or "window"
  bool scale_to_fit = false;
  double scale = 1.0;  // paper units per drawing unit
  std::string plot_style_table;  // empty or "None": no table
  bool center = false;
  bool lineweights = true;
  bool show_plot_styles = false;

  bool operator==(const PageSetup&) const = default;
};

// An object value with all thirteen keys in ascending byte order; a
// non-finite real is null.
JsonValue to_json_value(const PageSetup& setup);

// The saved paper-space view of a layout.
struct PaperView {
  double center_x = 0;
  double center_y = 0;
  double height = 0;

  // Drawing files carry the view only when all three values are finite.
  bool finite() const noexcept;
  bool operator==(const PaperView&) const = default;
};

struct Layout {
  std::string name;
  std::uint32_t tab_order = 0;
  PageSetup page_setup;
  EntityStore entities;  // paper-space entities in draw order; copies share chunks
  std::optional<PaperView> paper_view;

  // A new layout: the default page setup, no entities, no saved view.
  static Layout named(std::string name, std::uint32_t tab_order);
};

// A drawing's layouts: each shared on its own, so a layout edit copies that
// layout alone.
using LayoutList = CowList<Layout>;

// The tab order of a new layout: one above the highest (1 with no layouts),
// staying at the largest value instead of wrapping.
std::uint32_t next_tab_order(std::span<const Layout> layouts) noexcept;
std::uint32_t next_tab_order(const LayoutList& layouts) noexcept;

}  // namespace kavrel::doc
