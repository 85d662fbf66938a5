// What PURGE counts as in use, one scan per record kind. Beyond the object
// and block-name limits the scans refuse rather than answer: a record used
// only by objects past a limit would look unused and be removed.
#include <string_view>

#include "base/json.hpp"
#include "commands/layer/layer.hpp"
#include "commands/props/props.hpp"
#include "commands/purge/purge.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/tolerance.hpp"

namespace kavrel::commands::purge {

namespace {

// Views of names held by the drawing while it is scanned.
using ViewSet = std::unordered_set<std::string_view, AsciiIHash, AsciiIEqual>;

FoldedSet owned(const ViewSet& views) {
  FoldedSet out;
  out.reserve(views.size());
  for (const std::string_view v : views) out.emplace(v);
  return out;
}

// Every object of model space, the layouts and the block definitions.
template <class Visit>
void each_object(const doc::Drawing& d, Visit&& visit) {
  for (const doc::EntityRef& e : d.model->iter()) visit(*e);
  for (const doc::Layout& l : *d.layouts) {
    for (const doc::EntityRef& e : l.entities.iter()) visit(*e);
  }
  for (const auto& [key, block] : *d.blocks) {
    if (!block) continue;
    for (const doc::EntityRef& e : block->entities.iter()) visit(*e);
  }
}

// A text override of a dimension or leader, by its style field name.
std::optional<std::string_view> override_text(const doc::DimOverrides& overrides, std::string_view field) {
  const auto it = overrides.find(field);
  if (it == overrides.end() || it->second.if_string() == nullptr) return std::nullopt;
  return std::string_view(*it->second.if_string());
}

constexpr std::string_view kArrowFields[] = {"arrowBlock", "arrowBlock1", "arrowBlock2", "leaderArrowBlock"};
constexpr std::string_view kLinetypeFields[] = {"dimLinetype", "extLinetype1", "extLinetype2"};

}  // namespace

std::expected<void, EngineError> check_scan_size(const doc::Drawing& d) {
  std::uint64_t n = d.model->size();
  for (const doc::Layout& l : *d.layouts) n += l.entities.size();
  for (const auto& [key, block] : *d.blocks) n += block ? block->entities.size() : 0;
  if (n <= kMaxScanned) return {};
  return std::unexpected(EngineError::message("Nothing was purged: the drawing holds " + std::to_string(n) +
                                              " objects, more than the " + std::to_string(kMaxScanned) +
                                              " that can be checked for what is in use."));
}

std::expected<FoldedSet, EngineError> used_layers(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  // The layer family's rule, so that PURGE keeps exactly what layer.delete
  // refuses to delete.
  FoldedSet used;
  for (std::string name : layer::used_layers(d)) used.insert(std::move(name));
  return used;
}

std::expected<FoldedSet, EngineError> used_linetypes(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  ViewSet used;
  each_object(d, [&](const doc::Entity& e) {
    used.insert(e.common.linetype);
    if (e.kind.id() == doc::KindId::Insert) {
      for (const doc::Attrib& a : e.kind.get_if<doc::Insert>()->attribs) {
        if (a.props.linetype) used.insert(*a.props.linetype);
      }
    } else if (e.kind.id() == doc::KindId::AttDef) {
      if (const auto& l = e.kind.get_if<doc::Attrib>()->props.linetype) used.insert(*l);
    } else if (e.kind.id() == doc::KindId::Dimension) {
      for (const std::string_view f : kLinetypeFields) {
        if (const auto v = override_text(e.kind.get_if<doc::Dimension>()->overrides, f)) used.insert(*v);
      }
    }
  });
  for (const doc::Layer& l : *d.layers) used.insert(l.linetype);
  for (const doc::DimStyle& st : *d.dim_styles) {
    used.insert(st.dim_linetype);
    used.insert(st.ext_linetype1);
    used.insert(st.ext_linetype2);
  }
  return owned(used);
}

std::expected<FoldedSet, EngineError> used_dimstyles(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  ViewSet used;
  each_object(d, [&](const doc::Entity& e) {
    switch (e.kind.id()) {
      case doc::KindId::Dimension: used.insert(e.kind.get_if<doc::Dimension>()->style); break;
      case doc::KindId::Tolerance: used.insert(e.kind.get_if<doc::Tolerance>()->style); break;
      case doc::KindId::Leader: used.insert(e.kind.get_if<doc::Leader>()->style); break;
      default: break;
    }
  });
  return owned(used);
}

std::expected<FoldedSet, EngineError> used_mleaderstyles(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  ViewSet used;
  each_object(d, [&](const doc::Entity& e) {
    if (e.kind.id() == doc::KindId::MLeader) used.insert(e.kind.get_if<doc::MLeader>()->style);
  });
  return owned(used);
}

std::expected<FoldedSet, EngineError> used_tablestyles(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  ViewSet used;
  each_object(d, [&](const doc::Entity& e) {
    if (e.kind.id() == doc::KindId::Table) used.insert(e.kind.get_if<doc::Table>()->style);
  });
  return owned(used);
}

std::expected<FoldedSet, EngineError> used_textstyles(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  // The style commands' own list: dimension, multileader and table styles
  // (their cell styles) and every text-bearing object.
  FoldedSet used;
  for (std::string& name : props::text_styles_in_use(d)) used.insert(std::move(name));
  return used;
}

std::expected<FoldedSet, EngineError> used_blocks(const doc::Drawing& d) {
  if (auto ok = check_scan_size(d); !ok) return std::unexpected(ok.error());
  // A name is walked once: repeated references add nothing, so the limit
  // counts distinct names and a drawing of many references of a few blocks
  // is never cut short.
  ViewSet used;
  std::vector<std::string_view> work;
  bool over = false;
  const auto take = [&](std::string_view name) {
    if (over || used.contains(name)) return;
    if (used.size() >= kMaxBlockNames) {
      over = true;
      return;
    }
    used.insert(name);
    work.push_back(name);
  };
  const auto roots = [&](const doc::Entity& e) {
    switch (e.kind.id()) {
      case doc::KindId::Insert: take(e.kind.get_if<doc::Insert>()->block); break;
      case doc::KindId::Dimension: {
        const auto* dim = e.kind.get_if<doc::Dimension>();
        if (dim->block) take(*dim->block);
        for (const std::string_view f : kArrowFields) {
          if (const auto v = override_text(dim->overrides, f); v && !v->empty()) take(*v);
        }
        break;
      }
      case doc::KindId::MLeader:
        if (const auto& b = e.kind.get_if<doc::MLeader>()->block) take(b->block);
        break;
      default: break;
    }
  };
  for (const doc::EntityRef& e : d.model->iter()) roots(*e);
  for (const doc::Layout& l : *d.layouts) {
    for (const doc::EntityRef& e : l.entities.iter()) roots(*e);
  }
  // Arrowheads are blocks that dimension and leader styles name.
  for (const doc::DimStyle& st : *d.dim_styles) {
    for (const std::string* b : {&st.arrow_block, &st.arrow_block1, &st.arrow_block2, &st.leader_arrow_block}) {
      if (!b->empty()) take(*b);
    }
  }
  while (!work.empty() && !over) {
    const std::string_view name = work.back();
    work.pop_back();
    if (const Cow<doc::Block>& block = d.block(name)) {
      for (const doc::EntityRef& e : block->entities.iter()) roots(*e);
    }
  }
  if (over) {
    return std::unexpected(EngineError::message("Nothing was purged: the drawing's objects name more than " +
                                                std::to_string(kMaxBlockNames) +
                                                " blocks, more than can be checked for what is in use."));
  }
  return owned(used);
}

}  // namespace kavrel::commands::purge
