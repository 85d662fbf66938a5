// The drawing without its external references' content, for saving.
#include "io/dxf_write/xref.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"

namespace kavrel::io::dxf_xref {

namespace {

template <class R>
bool any_dependent(const std::vector<R>& list) {
  return std::any_of(list.begin(), list.end(), [](const R& r) { return dependent(r.name); });
}

// Upper-cased dependent names, one set per table.
struct Used {
  std::unordered_set<std::string> layers, linetypes, text_styles, dim_styles, mleader_styles, table_styles;

  static void add(std::unordered_set<std::string>& set, const std::string& name) {
    if (dependent(name)) set.insert(ascii_uppercase(name));
  }
};

// The dependent symbols an object of the host names. Such an object stays in
// the file on its layer and style, so their records must stay as well: a file
// that names a layer it does not hold reads back with a default layer in its
// place, which the reference's own layer then cannot replace.
void note(const doc::Entity& e, Used& u) {
  const auto attrib = [&u](const doc::Attrib& a) {
    Used::add(u.text_styles, a.text.style);
    if (a.props.layer) Used::add(u.layers, *a.props.layer);
    if (a.props.linetype) Used::add(u.linetypes, *a.props.linetype);
  };
  Used::add(u.layers, e.common.layer);
  Used::add(u.linetypes, e.common.linetype);
  if (const auto* t = e.kind.get_if<doc::Text>()) {
    Used::add(u.text_styles, t->style);
  } else if (const auto* m = e.kind.get_if<doc::MText>()) {
    Used::add(u.text_styles, m->style);
  } else if (const auto* a = e.kind.get_if<doc::Attrib>()) {
    attrib(*a);
  } else if (const auto* i = e.kind.get_if<doc::Insert>()) {
    for (const doc::Attrib& at : i->attribs) attrib(at);
  } else if (const auto* d = e.kind.get_if<doc::Dimension>()) {
    Used::add(u.dim_styles, d->style);
  } else if (const auto* l = e.kind.get_if<doc::Leader>()) {
    Used::add(u.dim_styles, l->style);
  } else if (const auto* ml = e.kind.get_if<doc::MLeader>()) {
    Used::add(u.mleader_styles, ml->style);
    if (ml->text) Used::add(u.text_styles, ml->text->style);
  } else if (const auto* tb = e.kind.get_if<doc::Table>()) {
    Used::add(u.table_styles, tb->style);
  }
}

void note_store(const doc::EntityStore& s, Used& u) {
  for (const doc::EntityRef& e : s.iter()) note(*e, u);
}

// What the saved host names: model space, the layouts and the blocks whose
// bodies are written, then the linetypes and text styles those symbols name.
Used used_by_host(const doc::Drawing& d) {
  Used u;
  note_store(*d.model, u);
  for (const doc::Layout& l : *d.layouts) note_store(l.entities, u);
  for (const auto& [key, block] : *d.blocks) {
    if (block && !dependent(key) && !block->xref_path) note_store(block->entities, u);
  }
  for (const doc::Layer& l : *d.layers) {
    if (u.layers.contains(ascii_uppercase(l.name))) Used::add(u.linetypes, l.linetype);
  }
  for (const doc::DimStyle& s : *d.dim_styles) {
    if (u.dim_styles.contains(ascii_uppercase(s.name))) Used::add(u.text_styles, s.text_style);
  }
  for (const doc::MLeaderStyle& s : *d.mleader_styles) {
    if (u.mleader_styles.contains(ascii_uppercase(s.name))) Used::add(u.text_styles, s.text_style);
  }
  return u;
}

template <class R>
bool any_dropped(const std::vector<R>& list, const std::unordered_set<std::string>& keep) {
  return std::any_of(list.begin(), list.end(),
                     [&keep](const R& r) { return dependent(r.name) && !keep.contains(ascii_uppercase(r.name)); });
}

template <class Table>
void drop_dependent(Table& table, const std::unordered_set<std::string>& keep) {
  if (!any_dropped(*table, keep)) return;
  std::erase_if(table.mut(), [&keep](const auto& r) { return dependent(r.name) && !keep.contains(ascii_uppercase(r.name)); });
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

int dep_flags(std::string_view name) noexcept { return dependent(name) ? 48 : 0; }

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
  const Used keep = used_by_host(copy);
  drop_dependent(copy.layers, keep.layers);
  drop_dependent(copy.linetypes, keep.linetypes);
  drop_dependent(copy.text_styles, keep.text_styles);
  drop_dependent(copy.dim_styles, keep.dim_styles);
  drop_dependent(copy.mleader_styles, keep.mleader_styles);
  drop_dependent(copy.table_styles, keep.table_styles);
  return copy;
}

}  // namespace kavrel::io::dxf_xref
