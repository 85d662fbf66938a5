// The drawing without its external references' content, for saving.
#include "io/dxf_write/xref.hpp"

#include <algorithm>
#include <vector>

namespace kavrel::io::dxf_xref {

namespace {

template <class R>
bool any_dependent(const std::vector<R>& list) {
  return std::any_of(list.begin(), list.end(), [](const R& r) { return dependent(r.name); });
}

template <class R>
void drop_dependent(std::vector<R>& list) {
  std::erase_if(list, [](const R& r) { return dependent(r.name); });
}

bool needs_copy(const doc::Drawing& d) {
  for (const auto& [key, block] : *d.blocks) {
    if (dependent(key) || (block && block->xref_path)) return true;
  }
  return any_dependent(*d.layers) || any_dependent(*d.linetypes) || any_dependent(*d.text_styles) ||
         any_dependent(*d.dim_styles) || any_dependent(*d.mleader_styles) || any_dependent(*d.table_styles);
}

}  // namespace

bool dependent(std::string_view name) noexcept { return name.find('|') != std::string_view::npos; }

std::optional<doc::Drawing> saved_view(const doc::Drawing& drawing) {
  if (!needs_copy(drawing)) return std::nullopt;
  // Every part is shared until written, so the copy costs pointer copies
  // plus the parts changed below.
  doc::Drawing copy = drawing;
  doc::BlockMap& blocks = copy.blocks.mut();
  std::erase_if(blocks, [](const auto& entry) { return dependent(entry.first); });
  for (auto& [key, block] : blocks) {
    if (!block || !block->xref_path || block->entities.empty()) continue;
    make_mut(block).entities = doc::EntityStore{};
  }
  if (any_dependent(*copy.layers)) drop_dependent(copy.layers.mut());
  if (any_dependent(*copy.linetypes)) drop_dependent(copy.linetypes.mut());
  if (any_dependent(*copy.text_styles)) drop_dependent(copy.text_styles.mut());
  if (any_dependent(*copy.dim_styles)) drop_dependent(copy.dim_styles.mut());
  if (any_dependent(*copy.mleader_styles)) drop_dependent(copy.mleader_styles.mut());
  if (any_dependent(*copy.table_styles)) drop_dependent(copy.table_styles.mut());
  return copy;
}

}  // namespace kavrel::io::dxf_xref
