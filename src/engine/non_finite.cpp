// The non-finite check over a whole drawing, and the session's refusal of a
// result that fails it.
#include "engine/non_finite.hpp"

#include <string>
#include <unordered_map>

#include "base/ascii.hpp"
#include "doc/extents.hpp"
#include "doc/finite.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::finite {

std::optional<doc::Handle> first_non_finite(const doc::Drawing& before, const doc::Drawing& after) {
  // One block cache for the whole check, as the drawing does not change
  // during it: a command that changed a million objects asks a million times.
  doc::extents::BlockCache cache;
  const doc::finite::BoundsOf bounds = [&after, &cache](const doc::Entity& e) {
    return doc::extents::entity_bounds(after, e, 0, cache);
  };
  if (auto h = doc::finite::changed_non_finite(&*before.model, *after.model, bounds)) return h;
  if (before.layouts.ptr() != after.layouts.ptr()) {
    const doc::LayoutList& now = *after.layouts;
    const doc::LayoutList& then = *before.layouts;
    // A layout's earlier version is the first of its name (ASCII case
    // ignored): the few layouts a command changes are looked for one by
    // one, many through an index of folded names.
    constexpr std::size_t kWalks = 8;
    std::size_t walks = 0;
    std::unordered_map<std::string, std::size_t> by_name;
    const auto earlier = [&](const std::string& name) -> const doc::EntityStore* {
      if (++walks <= kWalks) {
        for (const doc::Layout& b : then) {
          if (ascii_iequals(b.name, name)) return &b.entities;
        }
        return nullptr;
      }
      if (by_name.empty()) {
        by_name.reserve(then.size());
        for (std::size_t j = 0; j < then.size(); ++j) by_name.try_emplace(ascii_lowercase(then[j].name), j);
      }
      const auto it = by_name.find(ascii_lowercase(name));
      return it == by_name.end() ? nullptr : &then[it->second].entities;
    };
    for (std::size_t i = 0; i < now.size(); ++i) {
      // A layout both versions share is unchanged.
      if (i < then.size() && then.ptr(i) == now.ptr(i)) continue;
      if (auto h = doc::finite::changed_non_finite(earlier(now[i].name), now[i].entities, bounds)) return h;
    }
  }
  const auto& old_blocks = *before.blocks;
  for (const auto& [name, block] : *after.blocks) {
    const auto it = old_blocks.find(name);
    if (it != old_blocks.end() && it->second == block) continue;
    const doc::EntityStore* old = (it != old_blocks.end() && it->second) ? &it->second->entities : nullptr;
    if (!block) continue;
    if (auto h = doc::finite::changed_non_finite(old, block->entities, bounds)) return h;
  }
  return std::nullopt;
}

}  // namespace kavrel::engine::finite

namespace kavrel::engine {

Result Session::refuse_non_finite(std::optional<std::uint64_t> uid, const SharedDrawing& start,
                                  const std::vector<doc::Handle>& start_selection, std::string_view id) {
  DocState* d = uid ? document_by_uid(*uid) : (has_document() ? &documents[active] : nullptr);
  if (d == nullptr || !start || d->drawing == start) return {};
  const auto bad = finite::first_non_finite(*start, *d->drawing);
  if (!bad) return {};
  d->drawing = start;
  d->selection = start_selection;
  return std::unexpected(EngineError::invalid_params(
      std::string(id), "the result is too large: object " + bad->hex() +
                           " would get infinite or undefined coordinates. Nothing was changed"));
}

}  // namespace kavrel::engine
