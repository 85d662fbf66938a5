// Opening, creating, switching and closing documents: the drawing bytes go
// through the read hook; a failed read leaves the session as it was.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "base/release.hpp"
#include "commands/file/file.hpp"
#include "commands/xref/xref.hpp"
#include "dxf/tokenizer.hpp"
#include "engine/chunk_memo.hpp"
#include "engine/select/spatial.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::file {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;

// A binary DXF file starts with its sentinel.
bool is_binary_dxf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < dxf::kBinarySentinel.size()) return false;
  return std::equal(dxf::kBinarySentinel.begin(), dxf::kBinarySentinel.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint64_t entity_count(const doc::Drawing& d) {
  std::uint64_t n = d.model->size();
  for (const auto& l : *d.layouts) n += l.entities.size();
  return n;
}

// A non-negative integer "index".
std::optional<std::size_t> index_param(const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("index") : nullptr;
  const auto n = v != nullptr ? v->as_u64() : std::nullopt;
  if (!n || *n > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

void cancel_running(Session& session) {
  if (session.running) session.cancel();
}

// What is kept between commands for the drawings shown (the after-command
// pass's chunks, the spatial indexes) must not hold a closed one, whatever
// else stays open.
void let_go_of_closed(const Session& session) {
  ChunkMemo::forget_all();
  std::vector<const doc::Drawing*> open;
  for (const DocState& doc : session.documents) {
    if (doc.drawing) open.push_back(doc.drawing.get());
  }
  spatial::keep_only(open);
}

}  // namespace

// The interface asks the user first (its closing flow) and then says so with
// "discard".
std::expected<void, EngineError> refuse_unsaved(std::string_view id, const Session& session,
                                                std::span<const std::size_t> indexes, const JsonValue& params) {
  if (bool_or(params, "discard", false)) return {};
  std::string titles;
  std::size_t count = 0;
  for (const std::size_t i : indexes) {
    if (!session.documents[i].modified()) continue;
    if (count++ > 0) titles += ", ";
    titles += session.documents[i].title;
  }
  if (count == 0) return {};
  return std::unexpected(bad(id, "unsaved changes in " + titles + ": save " + (count == 1 ? "it" : "them") +
                                     " first, or pass \"discard\": true to close without saving"));
}

std::expected<std::vector<std::uint8_t>, EngineError> read_drawing_file(std::string_view id, std::string_view path) {
  auto bytes = read_file_limited(std::filesystem::path(std::string(path)), kMaxDrawingBytes);
  if (!bytes) return std::unexpected(bad(id, std::string(path) + ": " + bytes.error().message(kMaxDrawingBytes)));
  return std::move(*bytes);
}

std::expected<std::size_t, EngineError> open_read(Session& session, std::expected<doc::Drawing, std::string> drawing,
                                                  bool binary, std::string_view name, std::optional<std::string> path) {
  if (!drawing) return std::unexpected(bad("open", drawing.error()));
  const std::size_t index = session.open_drawing(std::move(*drawing), file_name(name), std::move(path));
  session.documents[index].binary = binary;
  return index;
}

std::expected<std::size_t, EngineError> open_bytes(Session& session, std::span<const std::uint8_t> bytes,
                                                   std::string_view name, std::optional<std::string> path) {
  if (!io_hooks_installed()) return std::unexpected(bad("open", kNoFileFormats));
  return open_read(session, read_drawing(bytes, name), is_binary_dxf(bytes), name, std::move(path));
}

RunResult run_new(Session& session, const JsonValue& params) {
  auto from_template = templates::run_new(session, params);
  if (!from_template) return std::unexpected(from_template.error());
  if (*from_template) return std::move(**from_template);
  const JsonValue* m = params.is_object() ? params.find("metric") : nullptr;
  const bool metric = m != nullptr && m->if_bool() != nullptr && *m->if_bool();
  const std::size_t index = session.new_drawing(metric);
  JsonObject o;
  o.set("index", JsonValue(static_cast<std::uint64_t>(index)));
  o.set("title", JsonValue(session.documents[index].title));
  return JsonValue(std::move(o));
}

// What the reader repaired or left out on the way in, so that a caller learns
// of it at once rather than only from a later AUDIT.
JsonValue read_warnings(const doc::Drawing& d) {
  JsonArray out;
  for (const std::string& note : *d.read_notes) out.push_back(JsonValue(note));
  return JsonValue(std::move(out));
}

RunResult run_open(Session& session, const JsonValue& params) {
  if (const auto path = str_param(params, "path")) {
    // The file lands in a block of its own (huge pages when large), not in a
    // vector: the path a drafter waits on copies the bytes nowhere.
    const std::filesystem::path file{std::string(*path)};
    auto bytes = read_file_bytes(file, kMaxDrawingBytes);
    if (!bytes) return std::unexpected(bad("open", std::string(*path) + ": " + bytes.error().message(kMaxDrawingBytes)));
    if (!io_hooks_installed()) return std::unexpected(bad("open", kNoFileFormats));
    // The reader gives the bytes' memory back as it goes: their kind is
    // looked at first.
    const bool binary = is_binary_dxf(bytes->bytes());
    auto index = open_read(session, read_drawing_from(*bytes, file, *path), binary, *path, std::string(*path));
    // The file's bytes are given back beside the drawing's first frame.
    const std::size_t size = bytes->size();
    release_in_background(std::move(*bytes), size);
    if (!index) return std::unexpected(index.error());
    xref::after_open(session, *index);
    JsonObject o;
    o.set("entities", JsonValue(entity_count(*session.documents[*index].drawing)));
    o.set("index", JsonValue(static_cast<std::uint64_t>(*index)));
    o.set("warnings", read_warnings(*session.documents[*index].drawing));
    return JsonValue(std::move(o));
  }
  if (const auto data = str_param(params, "data")) {
    auto bytes = base64_decode(*data);
    if (!bytes) return std::unexpected(bad("open", "invalid base64"));
    const std::string name(str_param(params, "name").value_or("Drawing.dxf"));
    auto index = open_bytes(session, *bytes, name, std::nullopt);
    if (!index) return std::unexpected(index.error());
    xref::after_open(session, *index);
    JsonObject o;
    o.set("index", JsonValue(static_cast<std::uint64_t>(*index)));
    o.set("warnings", read_warnings(*session.documents[*index].drawing));
    return JsonValue(std::move(o));
  }
  return std::unexpected(bad("open", "`path` or `data` (base64) is required"));
}

RunResult run_close(Session& session, const JsonValue& params) {
  const std::size_t index = index_param(params).value_or(session.active);
  if (index >= session.documents.size()) return std::unexpected(bad("close", "no such drawing"));
  const std::size_t one[] = {index};
  if (auto ok = refuse_unsaved("close", session, one, params); !ok) return std::unexpected(ok.error());
  cancel_running(session);
  session.documents.erase(session.documents.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < session.active) --session.active;
  session.active = session.documents.empty() ? 0 : std::min(session.active, session.documents.size() - 1);
  let_go_of_closed(session);
  return JsonValue(nullptr);
}

RunResult run_closeall(Session& session, const JsonValue& params) {
  std::vector<std::size_t> all(session.documents.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (auto ok = refuse_unsaved("closeall", session, all, params); !ok) return std::unexpected(ok.error());
  cancel_running(session);
  session.documents.clear();
  session.active = 0;
  return JsonValue(nullptr);
}

RunResult run_switch(Session& session, const JsonValue& params) {
  const auto index = index_param(params);
  if (!index) return std::unexpected(bad("document.switch", "`index` is required"));
  if (*index >= session.documents.size()) return std::unexpected(bad("document.switch", "no such drawing"));
  cancel_running(session);
  session.active = *index;
  return JsonValue(nullptr);
}

}  // namespace kavrel::commands::file
