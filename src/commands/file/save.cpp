// Writing drawings: the bytes through the hooks, the atomic save that marks a
// document saved, the save options, quick save, save as, the drawing as
// bytes, and the report of objects a DWG file cannot hold yet.
#include <filesystem>
#include <string>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "commands/file/file.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::file {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;

// Entities the reader did not recognise are kept as doc::Unknown under their DXF type name. Counts
// add up in `out`, so one NotSaved can gather several stores: two of a type in the model and one
// in a block give 3.
void count_unknown(const doc::EntityStore& store, NotSaved& out) {
  for (const auto& e : store.iter()) {
    if (const auto* u = e->kind.get_if<doc::Unknown>()) ++out[u->dxf_type];
  }
}

// The first `n` characters of UTF-8 text.
std::string char_prefix(std::string_view text, std::size_t n) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls before a
  // starting byte and never splits a character. With n = 2, "aéb" (four bytes) is cut at i = 3 and
  // gives "aé". Text of n characters or fewer comes back whole.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && chars++ == n) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// Templates count as DWG here because DWT files go through the same writer and lose the same
// objects.
bool is_dwg_like(std::string_view path) {
  const std::string e = extension(path);
  return e == "dwg" || e == "dwt";
}

// Runs a save and reports what a DWG or DWT file left out.
template <class Save>
RunResult save_reporting(Session& session, const JsonValue& params, Save save) {
  // The count is taken before the save runs, from the drawing as it stands then. Without a drawing
  // the report stays empty and the save itself returns the error.
  const doc::Drawing* d = session.drawing();
  const NotSaved report = d != nullptr ? not_saved(*d) : NotSaved{};
  auto result = save(session, params);
  if (!result) return result;
  // The path is read from the result and not from the parameters, since a quick save may have
  // taken it from the document. Only a DWG or DWT target gets the report.
  const JsonValue* path = result->find("path");
  if (path != nullptr && path->is_string() && is_dwg_like(*path->if_string())) {
    report_not_saved(session, *result, report);
  }
  return result;
}

// The result shape shared by both save commands; save_reporting relies on its "path" being a
// string.
JsonValue saved(std::string_view path, std::uint64_t bytes) {
  JsonObject o;
  o.set("bytes", JsonValue(bytes));
  o.set("path", JsonValue(path));
  return JsonValue(std::move(o));
}

// A `path` parameter wins over the document's own path. With neither, the command refuses instead
// of making up a name.
RunResult run_save(Session& session, const JsonValue& params) {
  const DocState* d = session.state();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::string path;
  if (const auto p = str_param(params, "path")) {
    path = std::string(*p);
  } else if (d->path) {
    path = *d->path;
  } else {
    return std::unexpected(bad("qsave", "drawing has no file name yet; use saveas {path}"));
  }
  // A document last saved as binary DXF stays binary, but only while the target is a DXF:
  // write_bytes refuses the binary flag for other names, so passing it on would make a quick save
  // to a DWG fail. The version stays empty, which leaves ACADVER as it is.
  const SaveAs options{.version = {}, .binary = d->binary && is_dxf(path)};
  auto bytes = save_as(session, "save", path, options);
  if (!bytes) return std::unexpected(bytes.error());
  return saved(path, *bytes);
}

// Unlike quick save, the path must be given, and the version and encoding come from the parameters
// instead of from the document.
RunResult run_saveas_plain(Session& session, const JsonValue& params) {
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad("saveas", "`path` is required"));
  auto options = save_options("saveas", params);
  if (!options) return std::unexpected(options.error());
  auto bytes = save_as(session, "saveas", *path, *options);
  if (!bytes) return std::unexpected(bytes.error());
  JsonValue result = saved(*path, *bytes);
  // A picture has no drawing version or encoding, so its result holds only the size and the path.
  if (!is_drawing_file(*path)) return result;
  std::string version = options->version;
  // With no version asked for, the one reported is worked out from the drawing's ACADVER; a
  // missing or unmatched code is reported as 2018.
  if (version.empty()) {
    const doc::Drawing* d = session.drawing();
    const std::string acadver = d != nullptr ? d->header->str("ACADVER", "") : std::string();
    version = version_for_acadver(acadver).value_or("2018");
    // The writer makes no 2000 DWG: it writes 2004.
    if (version == "2000" && !is_dxf(*path)) version = "2004";
  }
  // The dereference holds because saved() always builds an object. The fields are added to a copy,
  // which then becomes the result.
  JsonObject o = *result.if_object();
  o.set("binary", JsonValue(options->binary));
  o.set("version", JsonValue(version));
  return JsonValue(std::move(o));
}

}  // namespace

// Model space, the layouts and the block definitions each have their own entity store, so all
// three must be walked for a full count. An object inside a block counts once, however often the
// block is inserted.
NotSaved not_saved(const doc::Drawing& drawing) {
  NotSaved out;
  count_unknown(*drawing.model, out);
  for (const auto& l : *drawing.layouts) count_unknown(l.entities, out);
  for (const auto& [name, block] : *drawing.blocks) count_unknown(block->entities, out);
  return out;
}

// No message at all for an empty report, which is how report_not_saved knows to stay silent. Two
// objects of type A and one of type B end the text with "2 A, 1 B".
std::optional<std::string> not_saved_message(const NotSaved& report) {
  if (report.empty()) return std::nullopt;
  std::string list;
  for (const auto& [type, count] : report) {
    if (!list.empty()) list += ", ";
    list += std::to_string(count) + " " + type;
  }
  return "Not saved in the DWG file (its writer can't write these object types yet; DXF keeps them): " + list;
}

// Tells the user by an echo and the scripted caller by a "notSaved" object of counts per type. The
// echo comes first, so it appears even when the result is not an object.
void report_not_saved(Session& session, JsonValue& result, const NotSaved& report) {
  const auto message = not_saved_message(report);
  if (!message) return;
  session.echo(*message);
  const JsonObject* o = result.if_object();
  if (o == nullptr) return;
  JsonObject counts;
  for (const auto& [type, count] : report) counts.set(type, JsonValue(count));
  // `o` points into `result`, so the object is copied and extended before `result` is overwritten.
  JsonObject changed = *o;
  changed.set("notSaved", JsonValue(std::move(counts)));
  result = JsonValue(std::move(changed));
}

// Makes the whole file in memory without touching the disk or the document's state; both save_as
// and run_bytes build on it. The extension of `path` matters even when no such file will be
// written.
std::expected<Bytes, EngineError> write_bytes(Session& session, std::string_view id, std::string_view path,
                                              const SaveAs& options) {
  if (!io_hooks_installed()) return std::unexpected(bad(id, kNoFileFormats));
  if (options.binary && !is_dxf(path)) return std::unexpected(bad(id, "binary applies to DXF files only"));
  // Only a chosen version or binary encoding needs the write-as hook. A plain save goes through
  // the ordinary write hook and still works where the other is not installed.
  const bool chosen = options.binary || !options.version.empty();
  const doc::Drawing* d = session.drawing();
  if (chosen) {
    if (!write_as_hook_installed()) {
      return std::unexpected(bad(id, "saving at a chosen version or as binary DXF is not available in this build"));
    }
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    auto bytes = write_drawing_as(*d, path, options);
    if (!bytes) return std::unexpected(bad(id, bytes.error()));
    return std::move(*bytes);
  }
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto bytes = write_drawing(*d, path);
  if (!bytes) return std::unexpected(bad(id, bytes.error()));
  return std::move(*bytes);
}

// Drops the step from the helper's message so that the path stands first. For "a.dxf", the message
// "cannot create a.dxf: disk full" becomes "a.dxf: disk full". A message that does not name the
// path is kept whole behind it.
std::string path_error(std::string_view path, std::string_view write_message) {
  // The helper writes "cannot {step} {path}: {system text}".
  const std::string named = std::string(path) + ": ";
  const std::size_t at = write_message.find(named);
  const std::string_view error = at == std::string_view::npos ? write_message : write_message.substr(at + named.size());
  return named + std::string(error);
}

namespace {

// A picture (or any other name that is not a drawing file) saved with no
// version or encoding asked for goes to its file as it is made, as EXPORT
// writes it: a large one never stands whole in memory. The same checks and
// messages as the whole-bytes save.
std::expected<std::uint64_t, EngineError> save_picture(Session& session, std::string_view id, std::string_view path) {
  if (!io_hooks_installed()) return std::unexpected(bad(id, kNoFileFormats));
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const auto written = write_file_streamed(
      std::filesystem::path(std::string(path)), [&](const ByteSink& sink) -> std::expected<void, std::string> {
        auto made = write_drawing_to(*d, path, sink);
        if (!made) return std::unexpected(std::move(made.error()));
        return {};
      });
  // An error not marked `in_file` is passed on unchanged under the caller's id. One from the file
  // itself goes through path_error and is reported under "save", as in save_as.
  if (!written) {
    if (!written.error().in_file) return std::unexpected(bad(id, written.error().text));
    return std::unexpected(bad("save", path_error(path, written.error().text)));
  }
  return *written;
}

}  // namespace

// Writes first and changes the document last: a write that fails leaves its path, title and saved
// state as they were. Returns the number of bytes written.
std::expected<std::uint64_t, EngineError> save_as(Session& session, std::string_view id, std::string_view path,
                                                  const SaveAs& options) {
  // A target that cannot take the file is told before the drawing is made.
  if (path.empty()) return std::unexpected(bad(id, "no file name was given"));
  if (auto target = check_write_target(std::filesystem::path(std::string(path))); !target) {
    return std::unexpected(bad("save", path_error(path, target.error())));
  }
  // Asking for a version or binary encoding sends even a picture name down the whole-bytes route,
  // where write_bytes can refuse the combination.
  if (!is_drawing_file(path) && !options.binary && options.version.empty()) return save_picture(session, id, path);
  auto bytes = write_bytes(session, id, path, options);
  if (!bytes) return std::unexpected(bytes.error());
  // On failure the old file stays and no temporary is left behind. What the
  // new file could not keep of the old one (its access list) is told.
  auto written = write_file_noting(std::filesystem::path(std::string(path)), *bytes);
  if (!written) return std::unexpected(bad("save", path_error(path, written.error())));
  for (const std::string& note : *written) session.echo("Warning: " + note);
  const std::uint64_t count = bytes->size();
  // Exporting a picture does not save the drawing, so the document keeps its path, title and
  // unsaved changes.
  if (!is_drawing_file(path)) return count;
  auto state = session.state_mut();
  if (!state) return std::unexpected(state.error());
  DocState& d = **state;
  // From here the drawing just written is the saved one, and later quick saves go to this path.
  d.saved = d.drawing;
  d.path = std::string(path);
  d.title = file_name(path);
  (void)d.end_undo_group();
  d.binary = options.binary;
  // After a save at a chosen version the header takes that version's code, so a later plain save
  // starts from it. An equal code is left alone, which avoids taking the drawing for writing
  // without need.
  if (!options.version.empty()) {
    const std::string_view code = acadver_code(options.version);
    if (d.drawing->header->str("ACADVER", "") != code) {
      auto drawing = session.doc_mut();
      if (!drawing) return std::unexpected(drawing.error());
      (*drawing)->header.mut().set_str("ACADVER", code);
      // The header changed after the saved state was recorded above, so it is recorded again with
      // the new ACADVER.
      d.saved = d.drawing;
    }
  }
  return count;
}

// Absent and null parameters both mean "not chosen" and leave the defaults: an empty version and
// whatever SaveAs gives `binary`.
std::expected<SaveAs, EngineError> save_options(std::string_view id, const JsonValue& params) {
  SaveAs out;
  const JsonValue* v = params.is_object() ? params.find("version") : nullptr;
  // The version may come as text or as a number: 2018 and "2018" both reach parse_version as the
  // text 2018.
  if (v != nullptr && !v->is_null()) {
    std::string text;
    if (const auto s = v->as_string()) {
      text = std::string(*s);
    } else if (v->is_number()) {
      text = to_json(*v);
    }
    auto year = parse_version(text);
    if (!year) {
      // The rejected text is shown only up to 40 characters, which keeps the message short for
      // long input.
      const std::string shown = char_prefix(text, 40);
      return std::unexpected(bad(id, "unknown version `" + shown + "` (use 2000, 2004, 2007, 2010, 2013, 2018)"));
    }
    out.version = std::move(*year);
  }
  const JsonValue* b = params.is_object() ? params.find("binary") : nullptr;
  if (b != nullptr && !b->is_null()) {
    // Only a real boolean is taken; the text "true" or the number 1 is refused.
    const bool* flag = b->if_bool();
    if (flag == nullptr) return std::unexpected(bad(id, "`binary` must be true or false"));
    out.binary = *flag;
  }
  return out;
}

RunResult run_qsave(Session& session, const JsonValue& params) { return save_reporting(session, params, run_save); }

RunResult run_saveas(Session& session, const JsonValue& params) {
  return save_reporting(session, params, run_saveas_plain);
}

// Returns the file's content in the result and leaves the document's path and saved state alone.
RunResult run_bytes(Session& session, const JsonValue& params) {
  const std::string format = std::string(str_param(params, "format").value_or("dxf"));
  auto options = save_options("document.bytes", params);
  if (!options) return std::unexpected(options.error());
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const NotSaved report = not_saved(*d);
  // The writer is picked by extension, so the format is turned into a file name that is never
  // opened: "dwg" gives "drawing.dwg". Without a format it is "drawing.dxf".
  const std::string name = "drawing." + format;
  auto bytes = write_bytes(session, "document.bytes", name, *options);
  if (!bytes) return std::unexpected(bytes.error());
  JsonObject o;
  // The size before encoding; the Base64 text is about a third longer, 3 bytes giving 4
  // characters.
  o.set("bytes", JsonValue(static_cast<std::uint64_t>(bytes->size())));
  o.set("data", JsonValue(base64_encode(*bytes)));
  JsonValue result(std::move(o));
  if (is_dwg_like(name)) report_not_saved(session, result, report);
  return result;
}

}  // namespace kavrel::commands::file
