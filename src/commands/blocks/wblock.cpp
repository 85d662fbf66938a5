// WBLOCK writes a block, or chosen objects, to a drawing file of its own;
// BASE sets the point at which this drawing is inserted elsewhere.
#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/file/file.hpp"
#include "engine/clipboard/clipboard.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::blocks {

namespace {

// The largest handle the block definitions carry over; the new drawing's
// own copies are numbered above it, so the written file repeats none.
std::uint64_t highest_block_handle(const doc::Drawing& d) {
  // Stays 0 when no block holds an entity, which leaves the new drawing's own handle seed in
  // force.
  std::uint64_t top = 0;
  for (const auto& [key, block] : *d.blocks) {
    for (const auto& e : block->entities.iter()) top = std::max(top, e->handle.value);
  }
  return top;
}

}  // namespace

// Builds a new drawing in memory, copies the chosen objects into its model space, and writes the
// file as the last step. The current drawing is only read.
Run run_wblock(Session& s, const JsonValue& params) {
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kWblockId, "`path` is required"));
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());

  // The tables and all block definitions are taken over whole, so layers, styles and nested blocks
  // the copied objects name are found in the new file.
  doc::Drawing out = doc::Drawing::new_imperial();
  out.layers = current->layers;
  out.linetypes = current->linetypes;
  out.text_styles = current->text_styles;
  out.dim_styles = current->dim_styles;
  out.blocks = current->blocks;
  // The objects are moved so that the base point falls on the origin, so the insertion base has to
  // be the origin too.
  out.header.mut().set("INSBASE", doc::HVal::from_point({0, 0, 0}));

  std::optional<geom::Vec2> base;
  if (const JsonValue* b = params.find("base")) base = point_value(*b);

  std::vector<doc::EntityRef> objects;
  geom::Vec2 shift{0, 0};
  if (const auto name = str_param(params, "name")) {
    const Cow<doc::Block>& block = current->block(*name);
    if (!block) return std::unexpected(bad(kWblockId, "no block `" + std::string(*name) + "`"));
    for (const auto& e : block->entities.iter()) objects.push_back(e);
    // An explicit `base` wins over the block's own. With base (2,3) the shift is (-2,-3), and a
    // point at (5,5) is written at (3,2).
    const geom::Vec2 from = base.value_or(block->base.xy());
    shift = {-from.x, -from.y};
  } else {
    auto handles = targets(s, params);
    if (!handles) return std::unexpected(handles.error());
    std::unordered_set<doc::Handle> seen;
    for (const doc::Handle h : *handles) {
      // A handle given twice is written once, at its first place in the list.
      if (!seen.insert(h).second) continue;
      // Handles that name no entity are passed over without an error.
      if (doc::EntityRef e = current->entity(h)) objects.push_back(std::move(e));
    }
    // Loose objects have no base of their own, so without `base` they keep their coordinates.
    if (base) shift = {-base->x, -base->y};
  }

  const std::uint64_t top = highest_block_handle(out);
  // The seed is only ever raised: top 0x2F with seed 0x20 gives 0x30. At UINT64_MAX adding 1 would
  // wrap to 0, so the seed stays at the maximum.
  if (top >= out.handseed) out.handseed = top == UINT64_MAX ? UINT64_MAX : top + 1;
  // Checked for the whole list first, so a shortage of handles ends in an error and not in a
  // partly filled file.
  if (!clipboard::has_handles(out, objects.size())) {
    return std::unexpected(bad(kWblockId, std::string(kNoHandleLeft)));
  }
  const bool moves = shift.x != 0 || shift.y != 0;
  const geom::Mat3 m = geom::Mat3::translate(shift);
  doc::EntityStore& model = out.model.mut();
  for (const doc::EntityRef& e : objects) {
    // The entity is shared with the current drawing, so the move and the new handle go to a copy.
    doc::Entity copy = *e;
    if (moves) copy.kind.transform(m);
    const auto h = out.take_handle();
    if (!h) break;  // not reached: counted above
    copy.handle = *h;
    model.push(std::move(copy));
  }

  if (!io_hooks_installed()) return std::unexpected(bad(kWblockId, kNoFileFormats));
  auto bytes = write_drawing(out, *path);
  if (!bytes) return std::unexpected(bad(kWblockId, bytes.error()));
  // Reached only once the drawing is encoded, so an encoding error leaves an existing file at this
  // path as it was.
  if (auto w = write_file_atomic(std::filesystem::path(std::string(*path)), *bytes); !w) {
    return std::unexpected(bad(kWblockId, file::path_error(*path, w.error())));
  }
  JsonObject o;
  o.set("bytes", JsonValue(static_cast<std::uint64_t>(bytes->size())));
  o.set("entities", JsonValue(static_cast<std::uint64_t>(objects.size())));
  o.set("path", JsonValue(*path));
  return JsonValue(std::move(o));
}

// The point is checked before doc_mut, so a bad `at` fails before the drawing is opened for
// change. The elevation is set to 0.
Run run_base(Session& s, const JsonValue& params) {
  auto at = point_req(kBaseId, params, "at");
  if (!at) return std::unexpected(at.error());
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set("INSBASE", doc::HVal::from_point({at->x, at->y, 0}));
  return JsonValue(nullptr);
}

}  // namespace kavrel::commands::blocks
