// Opening, creating, switching and closing documents: the drawing bytes go
// through the read hook; a failed read leaves the session as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Whether the file ends as a whole DXF drawing does: its last record is
// the end-of-file one ("0", "EOF" in text; "EOF" and its NUL in binary).
bool ends_whole(int fd, std::uint64_t size) {
  char tail[64];
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof tail));
  if (n == 0 || ::pread(fd, tail, n, static_cast<off_t>(size - n)) != static_cast<ssize_t>(n)) return false;
  std::string_view t(tail, n);
  if (t.ends_with(std::string_view("EOF\0", 4))) return true;
  const auto trim_end = [&] {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t')) {
      t.remove_suffix(1);
    }
  };
  trim_end();
  if (!t.ends_with("EOF")) return false;
  t.remove_suffix(3);
  trim_end();
  return t.ends_with("\n0") || t.ends_with(" 0") || t == "0";
}

// Whether the file holds exactly `bytes`.
bool holds_exactly(int fd, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::pread(fd, chunk.data(), std::min(chunk.size(), bytes.size() - at), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (!std::equal(chunk.begin(), chunk.begin() + n, bytes.begin() + static_cast<std::ptrdiff_t>(at))) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// A save of a file with several names rewrites it in place from a complete
// temporary beside it, removed only once the file is whole: a save killed
// part-way leaves the file damaged and the whole new drawing in the
// temporary, which the next save of the file would replace. Told at the
// open, it is not lost unseen.
std::optional<std::string> unfinished_save(const std::filesystem::path& file, std::span<const std::uint8_t> opened) {
  const std::filesystem::path temp = temporary_path(file);
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  struct stat target {};
  const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::stat(file.c_str(), &target) == 0 &&
                     (st.st_uid == target.st_uid || st.st_uid == ::geteuid()) &&
                     ends_whole(fd, static_cast<std::uint64_t>(st.st_size));
  // The same bytes: the save was done, only its temporary was not removed.
  const bool same = whole && static_cast<std::uint64_t>(st.st_size) == opened.size() && holds_exactly(fd, opened);
  ::close(fd);
  if (!whole || same) return std::nullopt;
  return "a save of this file did not finish: " + temp.string() +
         " beside it holds the complete drawing that save was writing; open it to recover that drawing (the next save "
         "of this file replaces it)";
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
    // Looked at before the reader gives the bytes back.
    const std::optional<std::string> unfinished = unfinished_save(file, bytes->bytes());
    auto drawing = read_drawing_from(*bytes, file, *path);
    // A file damaged by that save may not read at all: the refusal tells of
    // the complete drawing beside it too.
    if (!drawing && unfinished) drawing = std::unexpected(drawing.error() + "; " + *unfinished);
    auto index = open_read(session, std::move(drawing), binary, *path, std::string(*path));
    // The file's bytes are given back beside the drawing's first frame.
    const std::size_t size = bytes->size();
    release_in_background(std::move(*bytes), size);
    if (!index) return std::unexpected(index.error());
    xref::after_open(session, *index);
    JsonObject o;
    o.set("entities", JsonValue(entity_count(*session.documents[*index].drawing)));
    o.set("index", JsonValue(static_cast<std::uint64_t>(*index)));
    JsonValue warnings = read_warnings(*session.documents[*index].drawing);
    if (unfinished) {
      // First: of all the open has to say, it matters most before a save.
      JsonArray all{JsonValue(*unfinished)};
      for (JsonValue& w : *warnings.if_array()) all.push_back(std::move(w));
      warnings = JsonValue(std::move(all));
      o.set("unfinishedSave", JsonValue(temporary_path(file).string()));
    }
    o.set("warnings", std::move(warnings));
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
