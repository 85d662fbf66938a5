// Importing a read drawing as a reference's contents: its symbols and blocks
// arrive under "{reference}|{name}" so they never clash with the host's, its
// model space becomes the reference block's entities, and every copied
// entity is re-pointed at the new names. The re-pointing routine also serves
// binding, with other renaming rules.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "commands/xref/xref.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"

namespace kavrel::commands::xref::load {

namespace {

constexpr std::size_t kSymKinds = static_cast<std::size_t>(Sym::TableStyle) + 1;

std::string dependent_name(std::string_view reference, std::string_view name) {
  return std::string(reference) + "|" + std::string(name);
}

// The dependent name, or none where a name keeps its meaning in any drawing.
std::optional<std::string> imported_name(std::string_view reference, Sym kind, const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (kind == Sym::Linetype &&
      (ascii_iequals(name, "ByBlock") || ascii_iequals(name, "ByLayer") || ascii_iequals(name, "Continuous"))) {
    return std::nullopt;
  }
  if (kind == Sym::Layer && name == "0") return std::nullopt;
  return dependent_name(reference, name);
}

// Appends copies of the source entries the host lacks under their new names.
template <class T, class Table, class Fix>
void merge_table(Table& host, const std::vector<T>& source, std::string_view ref, Sym kind, Fix fix) {
  for (const T& entry : source) {
    const auto name = imported_name(ref, kind, entry.name);
    if (!name) continue;
    const auto& rows = *host;
    if (std::any_of(rows.begin(), rows.end(), [&](const T& r) { return ascii_iequals(r.name, *name); })) continue;
    T copy = entry;
    copy.name = *name;
    fix(copy);
    host.mut().push_back(std::move(copy));
  }
}

bool space_block(const std::string& name) {
  const std::string upper = ascii_uppercase(name);
  return upper.starts_with("*MODEL_SPACE") || upper.starts_with("*PAPER_SPACE");
}

// Calls `ask` for every (kind, name) slot of the entity, in the fixed order.
// E is doc::Entity or const doc::Entity.
template <class E, class Ask>
void each_name(E& e, Ask&& ask) {
  const auto opt = [&ask](Sym kind, auto& name) {
    if (name) ask(kind, *name);
  };
  const auto attrib = [&](auto& a) {
    ask(Sym::TextStyle, a.text.style);
    opt(Sym::Layer, a.props.layer);
    opt(Sym::Linetype, a.props.linetype);
  };
  ask(Sym::Layer, e.common.layer);
  ask(Sym::Linetype, e.common.linetype);
  if (auto* t = e.kind.template get_if<doc::Text>()) ask(Sym::TextStyle, t->style);
  else if (auto* m = e.kind.template get_if<doc::MText>()) ask(Sym::TextStyle, m->style);
  else if (auto* a = e.kind.template get_if<doc::Attrib>()) attrib(*a);
  else if (auto* i = e.kind.template get_if<doc::Insert>()) {
    ask(Sym::Block, i->block);
    for (auto& at : i->attribs) attrib(at);
  } else if (auto* d = e.kind.template get_if<doc::Dimension>()) {
    ask(Sym::DimStyle, d->style);
    opt(Sym::Block, d->block);
  } else if (auto* l = e.kind.template get_if<doc::Leader>()) {
    ask(Sym::DimStyle, l->style);
  } else if (auto* ml = e.kind.template get_if<doc::MLeader>()) {
    ask(Sym::MLeaderStyle, ml->style);
    if (ml->text) ask(Sym::TextStyle, ml->text->style);
    if (ml->block) ask(Sym::Block, ml->block->block);
  } else if (auto* t = e.kind.template get_if<doc::Table>()) {
    ask(Sym::TableStyle, t->style);
  }
}

// The renaming of an import, asked once per name slot of every entity.
// Objects name few symbols, often in runs: a shared name (an entity's layer
// and linetype) is known by its held text, the last one of each kind tried
// first, then every one met so far (a drawing's objects may take their
// layers in turn, which a single kept name would miss every time); other
// names go through `rename`.
class ImportRenaming {
 public:
  explicit ImportRenaming(const Renaming& rename) : rename_(rename) {}

  void apply(doc::Entity& e) {
    each_name(e, [this](Sym kind, auto& name) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(name)>, doc::SharedName>) {
        if (const std::optional<doc::SharedName>& n = shared(kind, name)) name = *n;
      } else if (auto n = rename_(kind, name)) {
        name = n->str();
      }
    });
  }

 private:
  struct Known {
    // Held, so its text, which is the key, is not freed and made again
    // for another name while this renaming lasts.
    doc::SharedName from;
    std::optional<doc::SharedName> to;
  };

  const std::optional<doc::SharedName>& shared(Sym kind, const doc::SharedName& name) {
    const auto k = static_cast<std::size_t>(kind);
    const Known* l = last_[k];
    if (l != nullptr && l->from == name) return l->to;
    auto& known = known_[k];
    auto it = known.find(&name.str());
    if (it == known.end()) {
      it = known.emplace(&name.str(), Known{name, rename_(kind, name.str())}).first;
    }
    last_[k] = &it->second;
    return it->second.to;
  }

  const Renaming& rename_;
  std::array<std::unordered_map<const std::string*, Known>, kSymKinds> known_;
  std::array<const Known*, kSymKinds> last_{};
};

// Gives the entities of `store` the host's next handles and the renamed
// symbols where they lie. The store is the read drawing's own, so each
// record is held only there and is rewritten in place rather than copied
// (one held anywhere else is copied as usual).
std::expected<void, std::string> adopt_store(doc::Drawing& host, doc::EntityStore& store, ImportRenaming& rename) {
  const bool ok = store.renew_handles([&host, &rename](doc::Entity& e) {
    const auto handle = host.take_handle();
    if (!handle) return false;
    e.handle = *handle;
    rename.apply(e);
    if (auto* d = e.kind.get_if<doc::Dimension>()) d->assoc.clear();
    return true;
  });
  if (!ok) return std::unexpected(std::string("the drawing has no handles left"));
  return {};
}

}  // namespace

void rename_refs(doc::Entity& e, const Renaming& rename) {
  each_name(e, [&rename](Sym kind, auto& name) {
    if (auto n = rename(kind, name)) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(name)>, doc::SharedName>) {
        name = std::move(*n);
      } else {
        name = n->str();
      }
    }
  });
}

bool renames_any(const doc::Entity& e, const Renaming& rename) {
  bool any = false;
  each_name(e, [&](Sym kind, const std::string& name) {
    if (!any && rename(kind, name)) any = true;
  });
  return any;
}

std::expected<void, std::string> import(doc::Drawing& host, const std::string& ref, doc::Drawing& read,
                                        LoadWalk& walk) {
  // Counted from the stores' sizes before anything is copied.
  std::uint64_t n = read.model->size();
  for (const auto& [name, block] : *read.blocks) n = saturating_add<std::uint64_t>(n, block->entities.size());
  walk.objects = saturating_add<std::uint64_t>(walk.objects, n);
  if (walk.objects > kMaxObjects) return std::unexpected("more than " + std::to_string(kMaxObjects) + " objects");

  merge_table(host.layers, *read.layers, ref, Sym::Layer, [&](doc::Layer& l) {
    if (auto lt = imported_name(ref, Sym::Linetype, l.linetype)) l.linetype = std::move(*lt);
  });
  merge_table(host.linetypes, *read.linetypes, ref, Sym::Linetype, [](doc::Linetype&) {});
  merge_table(host.text_styles, *read.text_styles, ref, Sym::TextStyle, [](doc::TextStyle&) {});
  merge_table(host.dim_styles, *read.dim_styles, ref, Sym::DimStyle, [&](doc::DimStyle& s) {
    if (!s.text_style.empty()) s.text_style = dependent_name(ref, s.text_style);
  });
  merge_table(host.mleader_styles, *read.mleader_styles, ref, Sym::MLeaderStyle, [&](doc::MLeaderStyle& s) {
    if (!s.text_style.empty()) s.text_style = dependent_name(ref, s.text_style);
  });
  merge_table(host.table_styles, *read.table_styles, ref, Sym::TableStyle, [](doc::TableStyle&) {});

  // Each name is worked out once per kind.
  std::array<std::unordered_map<std::string, std::optional<doc::SharedName>>, kSymKinds> seen;
  const Renaming by_name = [&ref, &seen](Sym kind, const std::string& name) {
    auto& found = seen[static_cast<std::size_t>(kind)];
    auto it = found.find(name);
    if (it == found.end()) {
      std::optional<doc::SharedName> renamed;
      if (auto n = imported_name(ref, kind, name)) renamed.emplace(*n);
      it = found.emplace(name, std::move(renamed)).first;
    }
    return it->second;
  };
  ImportRenaming rename(by_name);
  std::vector<std::string> block_names;
  for (const auto& [name, block] : *read.blocks) {
    if (!space_block(name)) block_names.push_back(name);
  }
  for (const std::string& name : block_names) {
    doc::Block* block = read.block_mut(name);
    doc::Block copy = doc::Block::named(dependent_name(ref, name));
    copy.base = block->base;
    copy.description = block->description;
    copy.anonymous = block->anonymous;
    copy.explodable = block->explodable;
    copy.units = block->units;
    copy.entities = std::exchange(block->entities, doc::EntityStore{});
    if (auto ok = adopt_store(host, copy.entities, rename); !ok) return ok;
    std::string key = copy.name;
    host.blocks.mut().insert_or_assign(std::move(key), make_cow<doc::Block>(std::move(copy)));
  }
  doc::EntityStore model = std::exchange(read.model.mut(), doc::EntityStore{});
  if (auto ok = adopt_store(host, model, rename); !ok) return ok;

  geom::Vec3 base{0, 0, 0};
  if (const doc::HVal* v = read.header->get("INSBASE"); v != nullptr && v->if_point() != nullptr) {
    const geom::Vec3 p = *v->if_point();
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) base = p;
  }
  std::uint8_t units = 0;
  if (const doc::HVal* v = read.header->get("INSUNITS"); v != nullptr) {
    if (const auto i = v->as_i64(); i && *i >= 0 && *i <= 255) units = static_cast<std::uint8_t>(*i);
  }
  if (doc::Block* b = host.block_mut(ref); b != nullptr) {
    b->entities = std::move(model);
    b->base = base;
    b->units = units;
  }
  return {};
}

}  // namespace kavrel::commands::xref::load
