// A drawing file as a block: telling a file answer from a block name, the
// name a file gives, defining a block from a file's model space (its layers,
// styles and nested blocks adopted the way pasting adopts them), the scripted
// INSERT's first pass and exploding a placed reference.
//
// define: read (bounded, regular files only) ─► read hook ─► copy of the
// drawing ─► merge definitions ─► adopt model space ─► self-reference test
// ─► store ─► the copy becomes the drawing (one change, or none at all)
#include <cmath>
#include <filesystem>
#include <utility>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/modify/modify.hpp"
#include "engine/clipboard/clipboard.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::insert_file {

namespace {

using blocks::kInsertId;

// The path, then with ".dwg" and ".dxf" when its last part has no extension.
std::vector<std::string> candidates(const std::string& path) {
  std::string_view last = path;
  if (const auto slash = last.find_last_of("/\\"); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  if (stem(path) != last) return {path};
  return {path, path + ".dwg", path + ".dxf"};
}

std::string read_error(const std::string& path, const FileReadError& e) {
  if (e.fault == FileReadFault::NotFound) return path + ": file not found";
  return path + ": " + e.message(kMaxFileBytes);
}

}  // namespace

// The hook's message without the spans it quotes in backquotes: a reader
// may quote what it failed on, and nothing of a file's bytes is repeated.
std::string without_quoted(std::string_view message) {
  std::string out;
  for (;;) {
    const auto open = message.find('`');
    const auto close = open == std::string_view::npos ? open : message.find('`', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view head = message.substr(0, open);
    while (head.ends_with(' ')) head.remove_suffix(1);
    out += head;
    message.remove_prefix(close + 1);
  }
  out += message;
  return out;
}

std::string stem(std::string_view path) {
  std::string_view last = path;
  if (const auto slash = last.find_last_of("/\\"); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  const auto dot = last.rfind('.');
  if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
  return std::string(last);
}

std::set<std::string> block_names(const doc::Drawing& d) { return clipboard::block_names(d); }

std::optional<FileRef> file_ref(const Session& s, std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (const auto eq = t.find('='); eq != std::string_view::npos) {
    const std::string name(trim_white_space(t.substr(0, eq)));
    if (name.empty()) return std::nullopt;
    std::string path(trim_white_space(t.substr(eq + 1)));
    if (path.empty()) path = name;
    return FileRef{name, std::move(path), true};
  }
  const bool separator = t.find_first_of("/\\") != std::string_view::npos;
  const std::string tail = t.size() >= 4 ? ascii_lowercase(t.substr(t.size() - 4)) : std::string();
  if (!separator && tail != ".dwg" && tail != ".dxf") return std::nullopt;
  const doc::Drawing* d = s.drawing();
  if (d != nullptr && d->block(t)) return std::nullopt;  // an existing block wins
  return FileRef{stem(t), std::string(t), false};
}

bool FileRef::ask_redefine(const Session& s) const {
  if (confirmed) return false;
  const doc::Drawing* d = s.drawing();
  return d != nullptr && static_cast<bool>(d->block(name));
}

std::expected<std::string, EngineError> FileRef::define(Session& s) const {
  if (!io_hooks_installed()) return std::unexpected(bad(kInsertId, kNoFileFormats));
  std::optional<doc::Drawing> source;
  std::string last_error;
  for (const std::string& candidate : candidates(path)) {
    auto bytes = read_file_bytes(std::filesystem::path(candidate), kMaxFileBytes);
    if (!bytes) {
      last_error = read_error(candidate, bytes.error());
      continue;
    }
    auto read = read_drawing(bytes->bytes(), candidate);
    if (!read) return std::unexpected(bad(kInsertId, candidate + ": " + without_quoted(read.error())));
    source = std::move(*read);
    break;
  }
  if (!source) return std::unexpected(bad(kInsertId, last_error));
  if (!blocks::valid_block_name(name)) {
    return std::unexpected(bad(kInsertId, "\"" + name + "\" is not a valid block name"));
  }
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Drawing& src = *source;

  doc::Drawing w = *current;
  const std::string key = blocks::stored_key(w, name).value_or(name);
  // The new definition's name counts as taken while the file's blocks are
  // merged, so a block of that name in the file is never copied over it.
  if (!w.blocks->contains(key)) w.blocks.mut().insert_or_assign(key, make_cow<doc::Block>(doc::Block::named(key)));
  auto names = clipboard::merge(w, src, src.model->size());
  if (!names) return std::unexpected(names.error());

  doc::Block block = doc::Block::named(key);
  if (const doc::HVal* v = src.header->get("INSBASE")) {
    if (const geom::Vec3* p = v->if_point(); p != nullptr && std::isfinite(p->x) && std::isfinite(p->y) &&
                                              std::isfinite(p->z)) {
      block.base = *p;
    }
  }
  // The file's store is taken over whole, its drawing dropped afterwards:
  // each record is then held only there and gets its handle and names
  // where it lies instead of being copied or moved to a new store.
  block.entities = std::exchange(source->model.mut(), doc::EntityStore{});
  // Objects mostly come in runs on one layer: each run's layer is made sure
  // of once (a layer name is shared by the objects that use it). The blocks
  // the objects place are noted as each is adopted (under the names the
  // merge gave them), not found by a second walk over them all.
  const std::string* ensured = nullptr;
  std::vector<std::string> placed;
  const bool adopted = block.entities.renew_handles([&](doc::Entity& e) {
    if (!clipboard::adopt_in_place(w, e, *names)) return false;
    if (const std::string& layer = e.common.layer.str(); &layer != ensured) {
      (void)w.ensure_layer(layer);
      ensured = &layer;
    }
    if (const auto* ins = e.kind.get_if<doc::Insert>()) placed.push_back(ins->block);
    return true;
  });
  if (!adopted) return std::unexpected(EngineError::message(std::string(blocks::kNoHandleLeft)));
  if (blocks::leads_to_block(w, std::move(placed), key)) {
    return std::unexpected(bad(kInsertId, "Block \"" + key + "\" references itself."));
  }
  w.blocks.mut().insert_or_assign(key, make_cow<doc::Block>(std::move(block)));

  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(w);
  return key;
}

std::expected<JsonValue, EngineError> json_params(Session& s, const JsonValue& params) {
  JsonValue out = params;
  std::optional<std::string> name;
  if (JsonObject* o = out.if_object()) {
    if (const JsonValue* n = o->find("name"); n != nullptr && n->if_string() != nullptr) {
      std::string_view t = trim_white_space(*n->if_string());
      const bool explode = t.starts_with('*');
      if (explode) t = trim_white_space(t.substr(1));
      // Taken before the object gains a member: that may move the text `t`
      // views.
      name = std::string(t);
      if (explode) o->set("explode", JsonValue(true));
    }
    if (const JsonValue* f = o->find("file"); f != nullptr && f->if_string() != nullptr) {
      const std::string file = *f->if_string();
      const FileRef ref{name && !name->empty() ? *name : stem(file), file, true};
      auto defined = ref.define(s);
      if (!defined) return std::unexpected(defined.error());
      name = std::move(*defined);
    }
    if (name) o->set("name", JsonValue(*name));
  }
  return out;
}

std::expected<std::vector<doc::Handle>, EngineError> explode_insert(Session& s, doc::Handle handle) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (!d->entity(handle)) return std::unexpected(EngineError::message("no such object"));
  // EXPLODE's own routine: pieces in the reference's space, which is the
  // current one, all or nothing, a reference on a locked layer left whole.
  const doc::Handle one[] = {handle};
  return modify::explode(s, one);
}

}  // namespace kavrel::commands::insert_file
