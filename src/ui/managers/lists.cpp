// The manager windows' lists, rebuilt from the drawing every frame.
#include "ui/managers/lists.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "doc/drawing.hpp"
#include "doc/library.hpp"

namespace kavrel::ui::managers {

namespace {

// Derives the manager windows' plain lists from the drawing's tables, returning fresh copies that
// callers may keep or change. The two layout lists share this ordering step, and the linetype
// lists share one filter for the by-name entries. This helper alone returns pointers: they refer
// to the drawing's own layouts, so they must be used before that table changes, and its callers
// copy what they need at once.
std::vector<const doc::Layout*> layouts_by_tab(const doc::Drawing& drawing) {
  std::vector<const doc::Layout*> out;
  for (const doc::Layout& layout : drawing.layouts.get()) out.push_back(&layout);
  std::stable_sort(out.begin(), out.end(),
                   [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });
  return out;
}

// ByBlock and ByLayer stand for an inherited linetype and have no dashes of their own, so the
// lists treat them apart from real entries.
bool is_by_name(std::string_view name) { return ascii_iequals(name, "ByBlock") || ascii_iequals(name, "ByLayer"); }

}  // namespace

std::vector<std::string> plot_layouts(const doc::Drawing& drawing) {
  // "Model" is put in front by hand and takes no part in the sort, so it stays first whatever tab
  // orders the layouts have.
  std::vector<std::string> out{"Model"};
  for (const doc::Layout* layout : layouts_by_tab(drawing)) out.push_back(layout->name);
  return out;
}

std::vector<PageSetupRow> page_setup_rows(const doc::Drawing& drawing) {
  std::vector<PageSetupRow> out;
  for (const doc::Layout* layout : layouts_by_tab(drawing)) {
    out.push_back({layout->tab_order, layout->name, layout->page_setup});
  }
  return out;
}

std::vector<std::string> text_style_names(const doc::Drawing& drawing) {
  std::vector<std::string> out;
  for (const auto& style : drawing.text_styles.get()) out.push_back(style.name);
  return out;
}

std::vector<LinetypeRow> linetype_rows(const doc::Drawing& drawing) {
  std::vector<LinetypeRow> out;
  for (const doc::Linetype& lt : drawing.linetypes.get()) {
    // The window adds these two rows itself, so letting them through would list them twice.
    if (is_by_name(lt.name)) continue;
    LinetypeRow row{lt.name, lt.description, {}};
    // Only the lengths are copied; their signs are kept because they tell dashes from gaps.
    for (const doc::DashElement& e : lt.elements) row.pattern.push_back(e.length);
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<std::string> unloaded_linetypes(const doc::Drawing& drawing) {
  std::vector<std::string> out;
  for (const doc::Linetype& lt : doc::library::standard_linetypes()) {
    // A library entry disappears from this list once the drawing has a linetype of that name, even
    // if its pattern differs.
    if (!drawing.linetypes.find(lt.name)) out.push_back(lt.name);
  }
  return out;
}

std::vector<std::string> plot_style_linetype_names(const doc::Drawing& drawing) {
  std::vector<std::string> out;
  for (const doc::Linetype& lt : drawing.linetypes.get()) {
    if (!is_by_name(lt.name)) out.push_back(lt.name);
  }
  return out;
}

std::vector<std::string> toggle_constraint_kind(std::span<const std::string> all, std::span<const std::string> current,
                                                std::string_view changed, bool checked) {
  std::vector<std::string> out;
  for (const std::string& kind : all) {
    // The changed kind depends on the check box alone, whatever current says. With all {a, b, c},
    // current {A, c} and b now checked, the result is {a, b, c}: order and spelling come from all,
    // and names in current that all lacks are dropped.
    if (kind == changed) {
      if (checked) out.push_back(kind);
      continue;
    }
    const bool in_set =
        std::any_of(current.begin(), current.end(), [&](const std::string& c) { return ascii_iequals(c, kind); });
    if (in_set) out.push_back(kind);
  }
  return out;
}

}  // namespace kavrel::ui::managers
