// Page setup JSON and layout construction.
#include "doc/layout.hpp"

#include <cmath>
#include <limits>

#include "base/json.hpp"
#include "doc/record_json.hpp"

namespace kavrel::doc {

// to_json_value sorts its keys, so the order here does not show in its result; the key names do.
template <class V>
void visit_fields(V& v, const PageSetup& r) {
  v.field("device", r.device);
  v.field("paper", r.paper);
  v.field("widthMm", r.width_mm);
  v.field("heightMm", r.height_mm);
  v.field("marginsMm", r.margins_mm);
  v.field("landscape", r.landscape);
  v.field("plotArea", r.plot_area);
  v.field("scaleToFit", r.scale_to_fit);
  v.field("scale", r.scale);
  v.field("plotStyleTable", r.plot_style_table);
  v.field("center", r.center);
  v.field("lineweights", r.lineweights);
  v.field("showPlotStyles", r.show_plot_styles);
}

JsonValue to_json_value(const PageSetup& setup) { return detail::record_tree(setup); }

bool PaperView::finite() const noexcept {
  return std::isfinite(center_x) && std::isfinite(center_y) && std::isfinite(height);
}

Layout Layout::named(std::string name, std::uint32_t tab_order) {
  Layout layout;
  layout.name = std::move(name);
  layout.tab_order = tab_order;
  return layout;
}

namespace {

// A template so that the span and the LayoutList overloads share one loop; it needs only iteration
// and a tab_order member.
template <class List>
std::uint32_t next_tab_order_of(const List& layouts) noexcept {
  std::uint32_t highest = 0;
  for (const auto& l : layouts) highest = std::max(highest, l.tab_order);
  // Orders 1, 5, 2 give 6: gaps are not refilled. An empty list leaves highest at 0 and gives 1.
  // At the maximum, adding 1 would wrap to 0, so the maximum is returned again and tab orders may
  // then repeat.
  return highest == std::numeric_limits<std::uint32_t>::max() ? highest : highest + 1;
}

}  // namespace

std::uint32_t next_tab_order(std::span<const Layout> layouts) noexcept { return next_tab_order_of(layouts); }

std::uint32_t next_tab_order(const LayoutList& layouts) noexcept { return next_tab_order_of(layouts); }

}  // namespace kavrel::doc
