// The non-finite check over a whole drawing, and the session's refusal of a
// result that fails it.
#include "engine/non_finite.hpp"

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
  for (const auto& layout : *after.layouts) {
    const doc::EntityStore* old = nullptr;
    for (const auto& b : *before.layouts) {
      if (ascii_iequals(b.name, layout.name)) {
        old = &b.entities;
        break;
      }
    }
    if (auto h = doc::finite::changed_non_finite(old, layout.entities, bounds)) return h;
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
