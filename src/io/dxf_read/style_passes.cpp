// Table styles, table style references and multileader references.
#include "io/dxf_read/style_passes.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "base/ascii.hpp"
#include "io/codecs/dxf_table.hpp"

namespace kavrel::io::dxf_read {

void apply_table_styles(doc::Drawing& d, const Rx& rx, const Objects& objects) {
  if (!objects.table_styles.empty()) {
    auto& list = d.table_styles.mut();
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < list.size(); ++i) index.try_emplace(ascii_uppercase(list[i].name), i);
    for (const auto& [key, tags] : objects.table_styles) {
      const auto it = objects.names.find(key);
      if (it == objects.names.end() || it->second.empty()) continue;
      doc::TableStyle st = dxf_table::read_table_style(it->second, tags);
      const auto [at, fresh] = index.try_emplace(ascii_uppercase(st.name), list.size());
      if (fresh) {
        list.push_back(std::move(st));
      } else {
        list[at->second] = std::move(st);
      }
    }
  }
  if (objects.names.empty()) return;
  for (const auto& [table, key] : rx.table_style_refs) {
    const auto it = objects.names.find(key);
    if (it == objects.names.end()) continue;
    const std::string& name = it->second;
    // A table written by another program carries no table text height of
    // ours; its text is drawn at its style's size (ratio 1), not at 0.18
    // scaled against a style that may be metres high or a tenth of that.
    std::optional<double> height;
    if (const doc::TableStyle* st = d.table_style(name); st && std::isfinite(st->text_height) && st->text_height > 0) {
      height = st->text_height;
    }
    (void)d.modify_entity(table->handle, [&name, height](doc::Entity& e) {
      if (auto* t = e.kind.get_if<doc::Table>()) {
        t->style = name;
        if (height) t->text_height = *height;
      }
    });
  }
}

void apply_mleaders(doc::Drawing& d, const Rx& rx, const Objects& objects) {
  if (rx.mleader_refs.empty()) return;
  dxf_mleader::NameMap styles;
  for (const auto& [key, tags] : objects.mleader_styles) {
    if (const auto it = objects.names.find(key); it != objects.names.end()) styles.try_emplace(key, it->second);
  }
  std::vector<std::pair<doc::Handle, dxf_mleader::Pending>> pending;
  pending.reserve(rx.mleader_refs.size());
  for (const auto& [entity, refs] : rx.mleader_refs) pending.emplace_back(entity->handle, refs);
  dxf_mleader::apply(d, pending, styles);
}

}  // namespace kavrel::io::dxf_read
