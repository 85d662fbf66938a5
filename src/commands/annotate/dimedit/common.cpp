// The pieces every dimension edit shares: the dimension filter, the one
// change loop that clears pictures and commits once, and small readers.
#include "commands/annotate/dimedit/dimedit.hpp"

#include <cmath>
#include <unordered_set>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

// Narrows handles to dimensions, edits them in one transaction and converts values between the
// drawing and JSON parameters. Commands usually pass from target_dims() or dims_of() to
// edit_dims() with a callback that changes one dimension. Because the filter yields distinct,
// existing dimensions in input order, callbacks may count their calls to find matching precomputed
// data.
std::vector<doc::Handle> dims_of(const doc::Drawing& drawing, std::span<const doc::Handle> handles) {
  std::vector<doc::Handle> out;
  std::unordered_set<doc::Handle> seen;
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = drawing.entity(h);
    if (!e || e->kind.get_if<doc::Dimension>() == nullptr) continue;
    // A dimension named twice would be edited twice (an angle added again).
    if (seen.insert(h).second) out.push_back(h);
  }
  return out;
}

// Without an open drawing the result is empty, the same as when no handle names a dimension.
std::vector<doc::Handle> dims_of(const Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* d = s.drawing();
  return d != nullptr ? dims_of(*d, handles) : std::vector<doc::Handle>{};
}

// Success guarantees at least one dimension and an open drawing, so callers may use front() and
// dereference s.drawing(). Other entities among the targets are dropped; `none` is the error text
// when nothing remains.
std::expected<std::vector<doc::Handle>, EngineError> target_dims(const Session& s, const JsonValue& params,
                                                                 std::string_view id, std::string_view none) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  std::vector<doc::Handle> dims = dims_of(s, *targets);
  if (dims.empty()) return std::unexpected(commands::bad(id, none));
  return dims;
}

}  // namespace kavrel::commands::annotate

namespace kavrel::commands::dimedit {

std::expected<std::uint64_t, EngineError> edit_dims(Session& s, std::span<const doc::Handle> handles,
                                                    const Change& change) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // Built in a copy so that a handle failing late leaves earlier dimensions
  // as they were, and committed only when something differs.
  doc::Drawing next = *current;
  std::uint64_t count = 0;
  bool differs = false;
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = next.entity(h);
    // An unknown handle abandons the whole edit, while an entity of another kind is merely
    // skipped, without a call to change.
    if (!e) return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
    const auto* dim = e->kind.get_if<doc::Dimension>();
    if (dim == nullptr) continue;
    doc::Dimension edited = *dim;
    // False means that the dimension is left alone: not counted, not written, and its block kept.
    if (!change(edited)) continue;
    edited.block.reset();
    ++count;
    // Compared after the block is cleared, so a stored block alone makes a dimension differ. The
    // count is already raised: setting two texts, one of which was the same and had no block,
    // returns 2 but writes one entity.
    if (edited == *dim) continue;
    differs = true;
    auto ok = next.modify_entity(h, [&](doc::Entity& ent) {
      if (auto* d = ent.kind.get_if<doc::Dimension>()) *d = std::move(edited);
    });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  // With no difference the document is not opened for writing at all.
  if (!differs) return count;
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(next);
  return count;
}

JsonValue handles_json(std::span<const doc::Handle> handles) {
  JsonArray a;
  a.reserve(handles.size());
  for (const doc::Handle h : handles) a.emplace_back(h.hex());
  return JsonValue(std::move(a));
}

bool pickfirst(const Session& s) { return s.settings.pickfirst; }

// Overrides of the dimension win over its named style, and a missing style falls back to the
// default one. The second value is the drawing's DIMSCALE, or 1 when it is not set.
std::pair<doc::DimStyle, double> effective_style(const doc::Drawing& drawing, const doc::Dimension& d) {
  const doc::DimStyle* named = drawing.dim_style(d.style);
  const doc::DimStyle base = named != nullptr ? *named : doc::DimStyle{};
  return {base.with_overrides(d.overrides), drawing.header->f64("DIMSCALE", 1.0)};
}

// Null when the handle is unknown or names another kind of entity. Look the dimension up again
// after edit_dims() has committed.
const doc::Dimension* find_dim(const doc::Drawing& drawing, doc::Handle h) {
  const doc::EntityRef e = drawing.entity(h);
  return e ? e->kind.get_if<doc::Dimension>() : nullptr;
}

// JSON has no NaN or infinity, so such a coordinate is written as null.
JsonValue point_json(Vec2 p) {
  JsonArray a;
  a.emplace_back(std::isfinite(p.x) ? JsonValue(p.x) : JsonValue(nullptr));
  a.emplace_back(std::isfinite(p.y) ? JsonValue(p.y) : JsonValue(nullptr));
  return JsonValue(std::move(a));
}

}  // namespace kavrel::commands::dimedit
