// AUDIT, RECOVER and DRAWINGRECOVERY: their rows, scripted forms and machines.
//
// Call flow:
//   AUDIT    prompt Yes/No ─► run_audit ─► repair a copy ─► keep it when fixing
//   RECOVER  prompt name ─► run_recover ─► read hook ─► open ─► repair in place
//   DRAWINGRECOVERY list | discard | open (─► run_recover as an unsaved copy)
#include "commands/audit/audit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/file/file.hpp"
#include "engine/audit/audit.hpp"
#include "engine/autosave/native.hpp"
#include "engine/file_hooks.hpp"
#include "engine/process_settings.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::audit {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;
namespace repair = engine::audit;

// Implements the commands as run_ functions that take and return JSON, with typed machines on top
// that turn an answer into the same parameters and echo the result's message. Typed and scripted
// use therefore share one path. Drawings are held by shared pointers: a repair works on a copy,
// which replaces the document's pointer only when it found something. Comparing that pointer with
// the saved one is how a document shows as changed, so the choice of pointer matters as much as
// the content.
JsonValue files_json(const std::vector<autosave::native::Recoverable>& files) {
  JsonArray list;
  list.reserve(files.size());
  for (const auto& f : files) list.push_back(f.to_json());
  JsonObject o;
  o.set("files", JsonValue(std::move(list)));
  return JsonValue(std::move(o));
}

// With no autosave folder set there is nothing to scan, and the list is empty.
std::vector<autosave::native::Recoverable> listed() {
  const std::string folder = autosave::savefilepath();
  if (folder.empty()) return {};
  return autosave::native::recoverable(folder, "");
}

// [SECTION] Machines

class AuditM final : public Interactive {
 public:
  std::string name() const override { return "AUDIT"; }
  Prompt prompt(const Session& /*session*/) const override {
    return Prompt::ask("Fix any errors detected?", Accept{.text = true, .enter = true}).kw({"Yes", "No"}).with_default(
        "N");
  }
  // Enter means No, in line with the default shown. Keywords and plain text are both matched
  // against the prompt's own keywords, and other kinds of input leave the question open.
  std::expected<Step, EngineError> input(Session& session, Input in) override {
    std::optional<bool> fix;
    if (in.is<Input::Enter>()) {
      fix = false;
    } else {
      std::string typed;
      if (const auto* k = in.as<Input::Keyword>()) {
        typed = k->word;
      } else if (const auto* t = in.as<Input::Text>()) {
        typed = t->text;
      } else {
        return Step::Continue;
      }
      // Asking prompt() for its keywords keeps the accepted words in one place.
      const auto word = prompt(session).match_keyword(typed);
      if (!word) return std::unexpected(bad("audit", "answer Yes or No"));
      fix = *word == "Yes";
    }
    JsonObject p;
    p.set("fix", JsonValue(*fix));
    auto result = run_audit(session, JsonValue(std::move(p)));
    if (!result) return std::unexpected(result.error());
    echo_result(session, *result);
    return Step::Done;
  }
};

class RecoverM final : public Interactive {
 public:
  std::string name() const override { return "RECOVER"; }
  Prompt prompt(const Session& /*session*/) const override {
    return Prompt::ask("Enter name of drawing file to recover", Accept{.text = true, .enter = true});
  }
  // An answer with no name in it cancels: Enter, white space, or just a pair of quotes.
  std::expected<Step, EngineError> input(Session& session, Input in) override {
    // Only a view into the answer held by in, so it is copied into a string before it goes into
    // the parameters.
    std::string_view typed;
    if (const auto* k = in.as<Input::Keyword>()) {
      typed = k->word;
    } else if (const auto* t = in.as<Input::Text>()) {
      typed = t->text;
    } else if (in.is<Input::Enter>()) {
      return Step::Cancelled;
    } else {
      return Step::Continue;
    }
    // Trimming has to come before the quotes are removed, or a space outside them would hide them.
    // For example, a space followed by "plan one.dxf" in quotes becomes plan one.dxf, with the
    // inner space kept.
    typed = trim_white_space(typed);
    while (!typed.empty() && typed.front() == '"') typed.remove_prefix(1);
    while (!typed.empty() && typed.back() == '"') typed.remove_suffix(1);
    if (typed.empty()) return Step::Cancelled;
    JsonObject p;
    p.set("path", JsonValue(std::string(typed)));
    auto result = run_recover(session, JsonValue(std::move(p)));
    if (!result) return std::unexpected(result.error());
    echo_result(session, *result);
    return Step::Done;
  }
};

std::expected<std::unique_ptr<Interactive>, EngineError> make_audit(const Session& /*session*/) {
  return std::make_unique<AuditM>();
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_recover(const Session& /*session*/) {
  return std::make_unique<RecoverM>();
}

// Fills in what the rows have in common: the File, Drawing Utilities menu path ending in the
// label, and not being transparent.
CommandSpec row(std::string_view id, std::string_view label, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Available available, CommandSpec::Run run, bool modifies) {
  CommandSpec r;
  r.id = id;
  r.label = label;
  r.menu = {"File", "Drawing Utilities", label};
  r.params = params;
  r.factory = factory;
  r.available = available;
  r.run = run;
  r.modifies = modifies;
  r.transparent = false;
  return r;
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid. The row for drawingrecovery has a null factory, as it has no typed machine here. Only
  // audit is marked as modifying, since the other two work on a document they open or on files.
  static const std::vector<CommandSpec> rows{
      row("audit", "Audit",
          "{fix?: bool} \u2192 {errors, fixed, issues: [{kind, location, handle?, message, fix}], message}",
          make_audit, has_doc, run_audit, /*modifies=*/true),
      row("recover", "Recover...",
          "{path, copy?: bool (an unsaved copy without a file name), title?} | {data: base64, name} \u2192 {index, "
          "uid, errors, fixed, issues, message}",
          make_recover, always, run_recover, /*modifies=*/false),
      row("drawingrecovery", "Drawing Recovery Manager...",
          "{action?: list|open|discard (default list), path? (one of the listed files)} \u2192 {files: [{path, "
          "drawing, modified, bytes}]} | (open: as RECOVER)",
          nullptr, always, run_drawingrecovery, /*modifies=*/false),
  };
  return rows;
}

// Finds errors by repairing a copy and reporting what had to be repaired. Without `fix` the copy
// is dropped, so a plain check gives the full list of issues and leaves the drawing alone.
RunResult run_audit(Session& session, const JsonValue& params) {
  const bool fix = bool_or(params, "fix", false);
  auto state = session.state_mut();
  if (!state) return std::unexpected(state.error());
  DocState& d = **state;
  doc::Drawing copy = *d.drawing;
  repair::Report report{repair::repair(copy), fix};
  // With no issues the old pointer stays even when fixing was asked for, so a sound drawing does
  // not turn into a changed one.
  if (fix && !report.issues.empty()) d.drawing = std::make_shared<doc::Drawing>(std::move(copy));
  return report.to_json();
}

// Reads the bytes from a file or from base64, opens the result as a new document and then repairs
// it there. When both `path` and `data` are given, `path` is used.
RunResult run_recover(Session& session, const JsonValue& params) {
  const auto path = str_param(params, "path");
  const auto data = str_param(params, "data");
  if (!params.is_object() || (!path && !data)) {
    return std::unexpected(bad("recover", "`path` or `data` (base64) is required"));
  }
  std::vector<std::uint8_t> bytes;
  std::string name;
  // Stays empty for base64 data, so such a document opens without a file of its own.
  std::optional<std::string> doc_path;
  if (path) {
    auto read = file::read_drawing_file("recover", *path);
    if (!read) return std::unexpected(read.error());
    bytes = std::move(*read);
    name = std::string(*path);
    doc_path = name;
  } else {
    auto decoded = file::base64_decode(*data);
    if (!decoded) return std::unexpected(bad("recover", "invalid base64"));
    bytes = std::move(*decoded);
    name = std::string(str_param(params, "name").value_or("Drawing.dxf"));
  }
  if (!io_hooks_installed()) return std::unexpected(bad("recover", kNoFileFormats));
  auto drawing = read_drawing(bytes, name);
  if (!drawing) return std::unexpected(bad("recover", fmt::format("{} can't be read: {}", name, drawing.error())));
  // An explicit title wins, otherwise the file name part of the path or given name is used.
  std::string title = str_param(params, "title") ? std::string(*str_param(params, "title")) : file::file_name(name);
  const bool copy = bool_or(params, "copy", false);
  // Dropped after the read, which needed the path: the copy keeps the content but has no tie to
  // the file it came from.
  if (copy) doc_path.reset();
  const std::size_t index = session.open_drawing(std::move(*drawing), std::move(title), std::move(doc_path));
  // Taken after the call above, because the index exists only once the document has been added.
  DocState& d = session.documents[index];
  // The saved handle keeps the drawing as read; the repair works on a copy.
  auto repaired = std::make_shared<doc::Drawing>(*d.saved);
  repair::Report report{repair::repair(*repaired), /*fixed=*/true};
  // Without issues both handles are the same pointer and the document counts as unchanged. With
  // issues the repaired copy differs from the saved one, so it counts as changed.
  d.drawing = report.issues.empty() ? d.saved : SharedDrawing(std::move(repaired));
  // An unsaved copy must count as changed, so closing it asks and autosave
  // keeps it.
  if (copy && d.drawing == d.saved) d.saved = std::make_shared<doc::Drawing>(*d.drawing);
  JsonValue result = report.to_json();
  // Points into result, so the two entries added below end up in the returned value. It is used
  // without a check, which relies on the report always being a JSON object.
  JsonObject* o = result.if_object();
  o->push_back("index", JsonValue(static_cast<std::uint64_t>(index)));
  o->push_back("uid", JsonValue(d.uid));
  return result;
}

// The action is matched without regard to case and defaults to list. Open and discard take only a
// path that equals one in the current list exactly, so other files can't be opened or deleted
// through this command.
RunResult run_drawingrecovery(Session& session, const JsonValue& params) {
  const auto action_text = str_param(params, "action");
  const std::string action = action_text ? ascii_lowercase(*action_text) : std::string("list");
  std::vector<autosave::native::Recoverable> files = listed();
  if (action == "list") return files_json(files);
  if (action != "open" && action != "discard") {
    return std::unexpected(bad("drawingrecovery", fmt::format("unknown action `{}` (list, open or discard)", action)));
  }
  const auto path = str_param(params, "path");
  if (!path) return std::unexpected(bad("drawingrecovery", "`path` is required"));
  const auto it =
      std::find_if(files.begin(), files.end(), [&](const autosave::native::Recoverable& f) { return f.path == *path; });
  if (it == files.end()) {
    return std::unexpected(bad("drawingrecovery", fmt::format("{} is not a recoverable autosave file", *path)));
  }
  if (action == "discard") {
    autosave::native::discard(it->path);
    // The folder is read again, since files was filled before the discard.
    return files_json(listed());
  }
  // Opened as a copy under the drawing's own name, so the document does not take the autosave file
  // as its file.
  JsonObject p;
  p.set("path", JsonValue(it->path));
  p.set("copy", JsonValue(true));
  p.set("title", JsonValue(it->drawing));
  return run_recover(session, JsonValue(std::move(p)));
}

// A result without a string "message" echoes nothing. Blank lines inside the text are kept, but a
// final newline adds none: "a\r\n\nb\n" echoes "a", an empty line and "b".
void echo_result(Session& session, const JsonValue& result) {
  const JsonValue* m = result.find("message");
  const std::string* text = m != nullptr ? m->if_string() : nullptr;
  if (text == nullptr) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    session.echo(std::string(line));
    // Must come before the step past the newline: npos + 1 wraps to 0, nothing would be removed
    // and the loop would never end.
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

}  // namespace kavrel::commands::audit
