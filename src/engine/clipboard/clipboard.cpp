// The session clipboard: storing, pasting, pasting as a block and the text
// form traded with the system clipboard.
#include "engine/clipboard/clipboard.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include <unordered_set>
#include "doc/text.hpp"
#include "engine/file_hooks.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::clipboard {

namespace {

constexpr std::string_view kTextName = "clipboard.dxf";

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The first two lines are "0" and "SECTION" once trimmed: the start of a
// DXF text drawing. Only those two lines are looked at.
bool starts_as_drawing_text(std::string_view text) {
  const auto line = [&text]() {
    const auto end = text.find('\n');
    const std::string_view l = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return trim(l);
  };
  if (text.empty()) return false;
  if (line() != "0") return false;
  return line() == "SECTION";
}

// Handles for the merged blocks and `extra` more.
bool room(const doc::Drawing& d, const doc::Drawing* defs, std::uint64_t extra) {
  const std::uint64_t blocks = defs ? plan(d, *defs).handles : 0;
  return blocks + extra >= blocks && has_handles(d, blocks + extra);
}

std::string candidate(std::uint64_t seed, std::uint32_t k) {
  return fmt::format("A$C{:08X}", static_cast<std::uint32_t>(seed + k));
}

// Whether PASTEBLOCK finds a name once the planned merge is done.
bool free_block_name(const doc::Drawing& d, const Plan& p) {
  std::unordered_set<std::string> added;
  for (const auto& [from, to] : p.names) added.insert(ascii_uppercase(to));
  const std::uint64_t seed = d.handseed + p.handles;
  for (std::uint32_t k = 0; k < kMaxPasteBlockNames; ++k) {
    const std::string name = candidate(seed, k);
    if (!d.block(name) && !added.contains(ascii_uppercase(name))) return true;
  }
  return false;
}

}  // namespace

std::expected<void, EngineError> copy(Session& s, std::vector<doc::Entity> entities, geom::Vec2 base) {
  const DocState* state = s.state();
  if (state == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing defs = defs_for(*state->drawing, entities);
  set(s, std::move(entities), std::move(defs), state->uid, base);
  return {};
}

void set(Session& s, std::vector<doc::Entity> entities, doc::Drawing defs, std::optional<std::uint64_t> source,
         geom::Vec2 base) {
  s.clip = std::move(entities);
  s.clip_base = base;
  const std::uint64_t serial = s.clip_meta ? s.clip_meta->serial + 1 : 1;
  s.clip_meta = ClipMeta{source, std::make_shared<const doc::Drawing>(std::move(defs)), serial};
}

// Availability checks of the paste rows: hot, beside the registry's own
// checks and the menu code that runs them (see engine/registry.cpp).
[[gnu::hot]] std::expected<void, std::string> has_clip(const Session& s) {
  if (!s.has_document()) return commands::refuse(kNoDrawingOpen);
  if (s.clip.empty()) return commands::refuse(kEmpty);
  return {};
}

[[gnu::hot]] std::expected<void, std::string> can_paste_orig(const Session& s) {
  if (auto r = has_clip(s); !r) return r;
  if (s.clip_meta && s.clip_meta->source && *s.clip_meta->source == s.state()->uid) {
    return commands::refuse(kSameDrawing);
  }
  return {};
}

std::expected<std::vector<doc::Handle>, EngineError> paste(Session& s, const geom::Mat3& m) {
  // Own copies: the clipboard stays as it is whatever happens.
  const std::vector<doc::Entity> items = s.clip;
  const std::shared_ptr<const doc::Drawing> defs = s.clip_meta ? s.clip_meta->defs : nullptr;
  const doc::Space space = s.space();
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  if (s.drawing()->space(space) == nullptr) return std::unexpected(EngineError::message("no such layout"));
  // Checked before the drawing is taken for writing, so a refusal leaves
  // the document untouched.
  if (!room(*s.drawing(), defs.get(), items.size())) {
    return std::unexpected(EngineError::message(std::string(kNoHandleLeft)));
  }
  RenameMap names;
  auto target_ptr = s.doc_mut();
  if (!target_ptr) return std::unexpected(target_ptr.error());
  doc::Drawing& target = **target_ptr;
  if (defs) {
    auto merged = merge(target, *defs, items.size());
    if (!merged) return std::unexpected(merged.error());
    names = std::move(*merged);
  }
  // The identity changes no geometry; skipping it keeps what a transform
  // drops (a dimension's picture block).
  const bool moves = !(m == geom::Mat3::identity());
  std::vector<doc::Handle> handles;
  handles.reserve(items.size());
  for (const doc::Entity& e : items) {
    auto adopted = adopt(target, e, names);
    if (!adopted) break;  // not reached: the handles were counted above
    if (moves) adopted->kind.transform(m);
    (void)target.ensure_layer(adopted->common.layer);
    handles.push_back(adopted->handle);
    target.space_mut(space)->push(std::move(*adopted));
  }
  s.set_selection(handles);
  return handles;
}

std::optional<std::string> paste_block_name(const doc::Drawing& d) {
  for (std::uint32_t k = 0; k < kMaxPasteBlockNames; ++k) {
    std::string name = candidate(d.handseed, k);
    if (!d.block(name)) return name;
  }
  return std::nullopt;
}

std::expected<doc::Handle, EngineError> paste_block(Session& s, geom::Vec2 at) {
  const std::vector<doc::Entity> items = s.clip;
  if (items.empty()) return std::unexpected(EngineError::invalid_params("pasteblock", std::string(kEmpty)));
  const std::shared_ptr<const doc::Drawing> defs = s.clip_meta ? s.clip_meta->defs : nullptr;
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  // The items and the reference need handles besides the merged blocks.
  const std::uint64_t extra = items.size() + 1;
  if (!room(*s.drawing(), defs.get(), extra)) {
    return std::unexpected(EngineError::message(std::string(kNoHandleLeft)));
  }
  {
    // The name is chosen after the merge, which adds blocks and uses
    // handles: try it on the names and seed the merge will leave.
    const Plan p = plan(*s.drawing(), defs ? *defs : doc::Drawing::bare());
    if (!free_block_name(*s.drawing(), p)) {
      return std::unexpected(EngineError::invalid_params("pasteblock", "no free block name"));
    }
  }
  auto target_ptr = s.doc_mut();
  if (!target_ptr) return std::unexpected(target_ptr.error());
  doc::Drawing& target = **target_ptr;
  RenameMap names;
  if (defs) {
    auto merged = merge(target, *defs, extra);
    if (!merged) return std::unexpected(merged.error());
    names = std::move(*merged);
  }
  const auto free_name = paste_block_name(target);
  if (!free_name) return std::unexpected(EngineError::invalid_params("pasteblock", "no free block name"));
  const std::string name = *free_name;
  doc::Block block = doc::Block::named(name);
  block.base = {s.clip_base.x, s.clip_base.y, 0};
  for (const doc::Entity& e : items) {
    auto adopted = adopt(target, e, names);
    if (!adopted) break;  // not reached: the handles were counted above
    (void)target.ensure_layer(adopted->common.layer);
    block.entities.push(std::move(*adopted));
  }
  target.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(block)));
  doc::Insert insert;
  insert.block = name;
  insert.insert = {at.x, at.y, 0};
  auto handle = s.add_entity(std::move(insert));
  if (!handle) return std::unexpected(handle.error());
  s.set_selection({*handle});
  return *handle;
}

std::optional<std::string> system_text(const Session& s) {
  if (s.clip.empty() || s.clip.size() > kMaxTextObjects || !io_hooks_installed()) return std::nullopt;
  doc::Drawing d = doc::Drawing::new_imperial();
  RenameMap names;
  if (s.clip_meta && s.clip_meta->defs) {
    d.header = s.clip_meta->defs->header;
    auto merged = merge(d, *s.clip_meta->defs, s.clip.size());
    if (!merged) return std::nullopt;
    names = std::move(*merged);
  }
  d.header.mut().set("INSBASE", doc::HVal::from_point({s.clip_base.x, s.clip_base.y, 0}));
  for (const doc::Entity& e : s.clip) {
    auto adopted = adopt(d, e, names);
    if (!adopted) return std::nullopt;
    (void)d.ensure_layer(adopted->common.layer);
    d.model.mut().push(std::move(*adopted));
  }
  auto bytes = write_drawing(d, kTextName);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

bool load_system_text(Session& s, std::string_view text) {
  // The size is checked before anything reads the text.
  if (text.size() > kMaxSystemTextBytes) return false;
  if (!starts_as_drawing_text(text)) return false;
  if (!io_hooks_installed()) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto read = read_drawing(std::span<const std::uint8_t>(bytes, text.size()), kTextName);
  if (!read) return false;
  const doc::Drawing& d = *read;
  const std::uint64_t count = d.model->size();
  if (count == 0 || count > kMaxTextObjects) return false;
  std::vector<doc::Entity> items;
  items.reserve(count);
  for (const auto& e : d.model->iter()) items.push_back(*e);
  geom::Vec2 base{0, 0};
  if (const doc::HVal* v = d.header->get("INSBASE")) {
    if (const geom::Vec3* p = v->if_point(); p != nullptr && std::isfinite(p->x) && std::isfinite(p->y)) {
      base = {p->x, p->y};
    }
  }
  doc::Drawing defs = defs_for(d, items);
  set(s, std::move(items), std::move(defs), std::nullopt, base);
  return true;
}

}  // namespace kavrel::engine::clipboard
