// Request routing: every named request tries the interface commands first and
// goes to the engine otherwise; engine errors are echoed into the history here,
// so every caller sees the same behaviour.
#include "ui/app/cad_app.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/ask.hpp"
#include "commands/file/sample.hpp"
#include "ui/menus/ui_commands.hpp"

namespace kavrel::ui {

namespace {

// Lines split at line feeds; a carriage return before one is dropped, a final
// empty line is not a line.
void echo_lines(engine::Session& session, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    session.echo(std::string(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

std::optional<bool> on_flag(const JsonValue& args) {
  const JsonValue* on = args.find("on");
  return on ? on->as_bool() : std::nullopt;
}

// The first word and what follows it (leading white space removed).
std::pair<std::string_view, std::string_view> first_word(std::string_view line) {
  line = trim_white_space_start(line);
  std::size_t end = 0;
  while (end < line.size()) {
    const std::string_view rest = line.substr(end);
    if (trim_white_space_start(rest).size() != rest.size()) break;
    ++end;
  }
  return {line.substr(0, end), trim_white_space_start(line.substr(end))};
}

// A command started by its name alone was given no parameters: its refusal
// is said in its own words, without the framing of a scripted call's.
std::string started_refusal(const engine::EngineError& error) {
  if (const auto* bad = error.as<engine::EngineError::InvalidParams>()) return bad->message;
  return error.display();
}

// "{stem}.pdf" of the drawing's title, "Drawing.pdf" when it has none.
std::string pdf_name(const engine::DocState& doc) {
  std::string stem = utf8_lossy(std::filesystem::path(doc.title).stem().string());
  return (stem.empty() ? std::string("Drawing") : stem) + ".pdf";
}

// A leading "_" only says the name is not translated (and "." that it is not
// redefined): the interface routes "_layer" as "layer", as the engine starts
// it, so every front-end of a command is met the same way.
std::string_view untranslated(std::string_view name) {
  if (name.starts_with("ui.")) return name;
  while (!name.empty() && (name.front() == '_' || name.front() == '.')) name.remove_prefix(1);
  return name;
}

// A command of the engine's table that the interface ran for a bare typed or
// clicked name (OPEN and SAVEAS meet the file dialog, LAYER its manager) is
// echoed as the engine echoes the commands it starts, ahead of what it said;
// the interface's own requests (ui.*) are not commands.
void echo_started(engine::Session& session, std::string_view name, std::size_t mark) {
  const std::string id = session.registry.resolve_alias(ascii_lowercase(untranslated(trim_white_space(name))));
  if (session.registry.find(id) == nullptr) return;
  mark = std::min(mark, session.history.size());
  const bool said = std::any_of(session.history.begin() + static_cast<std::ptrdiff_t>(mark), session.history.end(),
                                [](const std::string& line) { return line.starts_with("Command: "); });
  if (said) return;
  session.history.insert(session.history.begin() + static_cast<std::ptrdiff_t>(mark),
                         "Command: " + ascii_uppercase(id.substr(0, id.find('.'))));
}

}  // namespace

std::string_view CadApp::language() const { return i18n::resolve(ui_state.interface_language, system_languages); }

std::optional<std::expected<JsonValue, std::string>> CadApp::run_ui_command(std::string_view name,
                                                                            const JsonValue& args) {
  using Reply = std::expected<JsonValue, std::string>;
  name = untranslated(name);
  if (name == "ui.noop") return Reply(nullptr);
  if (name == "ui.quit") {
    quit_request = true;
    return Reply(nullptr);
  }
  // Typed names arrive as the user wrote them: an alias ("save") stands for
  // its command, so every route to these file commands meets the dialog.
  // (Only a bare name can be one of them: with arguments it is the engine's.)
  const std::string id =
      name.starts_with("ui.") || !args.is_null() ? std::string(name) : session.registry.resolve_alias(name);
  const engine::DocState* current = session.state();
  const bool never_saved = id == "qsave" && args.is_null() && current && !current->path;
  if ((id == "ui.open" || id == "open") && menus::no_file_given(name, args)) {
    if (!start_dialog(DialogPurpose::Open, {})) return Reply(std::unexpected(std::string(i18n::t("A file dialog is already open"))));
    return Reply(nullptr);
  }
  if (((id == "ui.saveas" || id == "saveas") && menus::no_file_given(name, args)) || never_saved) {
    const engine::DocState* doc = session.state();
    const std::string suggested = suggested_name(ui_state.save_format, doc ? std::optional<std::string_view>(doc->path ? *doc->path : doc->title) : std::nullopt);
    if (!start_dialog(DialogPurpose::SaveAs, suggested)) return Reply(std::unexpected(std::string(i18n::t("A file dialog is already open"))));
    return Reply(nullptr);
  }
  if (id == "exportpdf" && args.is_null() && current && has_save_dialog()) {
    const bool asked = ask_path(
        DialogRequest::Kind::Save, pdf_name(*current), {{"PDF", {"pdf"}}},
        [](CadApp& app, std::optional<std::string> path) {
          if (!path) return;
          if (app.run("exportpdf", JsonObject{{"path", *path}})) app.session.echo("Plotted to " + *path);
        },
        i18n::t("Export to PDF"));
    if (!asked) return Reply(std::unexpected(std::string(i18n::t("A file dialog is already open"))));
    return Reply(nullptr);
  }
  if (name == "ui.newtemplate") {
    // The templates to start from, the file dialog one click further.
    ui_state.dialog = "newtemplate";
    return Reply(nullptr);
  }
  if (name == "ui.sample") {
    (void)commands::file::sample::open(session);
    canvas.zoom_extents_next = true;
    ui_state.start_tab = false;
    return Reply(nullptr);
  }
  if (name == "ui.toggle.history") {
    bool& expanded = command_line.history_expanded;
    expanded = on_flag(args).value_or(!expanded);
    return Reply(JsonObject{{"on", expanded}});
  }
  if (name == "ui.cmdline.lines") {
    const JsonValue* lines = args.is_object() ? args.find("lines") : nullptr;
    if (lines) {
      if (auto n = lines->as_u64()) ui_state.history_lines = static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, 12));
    }
    return Reply(JsonObject{{"lines", ui_state.history_lines}});
  }
  if (name == "ui.cmdline.clear") {
    session.history.clear();
    return Reply(nullptr);
  }
  if (name == "ui.dock" || name == "ui.dock.reset") return docking::command(ui_state, name == "ui.dock.reset", args);
  if (name == "ui.hidepalettes") {
    ui_state.show_toolsets = false;
    ui_state.show_palettes = false;
    return Reply(nullptr);
  }
  return menus::run_ui_command_inner(*this, name, args);
}

std::expected<JsonValue, std::string> CadApp::run(std::string_view name, const JsonValue& params) {
  {
    i18n::LanguageScope scope(language());
    if (auto ui = run_ui_command(name, params)) return std::move(*ui);
  }
  // A DWG file converts on a worker thread; the window stays alive.
  if (ascii_lowercase(name) == "open") {
    if (auto started = start_dwg_open(params)) {
      if (!*started) session.echo(started->error());
      return std::move(*started);
    }
  }
  auto reply = session.execute(name, params);
  if (!reply) {
    std::string text = reply.error().display();
    session.echo(text);
    return std::unexpected(std::move(text));
  }
  if (const JsonValue* m = reply->find("message"); m && m->is_string()) echo_lines(session, *m->as_string());
  return std::move(*reply);
}

std::expected<JsonValue, std::string> CadApp::run_clicked(std::string_view name, const JsonValue& params) {
  if (ascii_lowercase(name) == "open") return run(name, params);
  {
    i18n::LanguageScope scope(language());
    if (auto ui = run_ui_command(name, params)) return std::move(*ui);
  }
  auto reply = session.execute(name, params);
  if (!reply) {
    std::string text = started_refusal(reply.error());
    session.echo(text);
    return std::unexpected(std::move(text));
  }
  if (const JsonValue* m = reply->find("message"); m && m->is_string()) echo_lines(session, *m->as_string());
  return std::move(*reply);
}

void CadApp::start(std::string_view name) {
  {
    // Started as if typed: a menu's or a shortcut's "LA" is the typed "la".
    // (A programmatic run keeps the exact name.)
    i18n::LanguageScope scope(language());
    const std::size_t mark = session.history.size();
    if (run_ui_command(ascii_lowercase(name), nullptr)) {
      echo_started(session, name, mark);
      return;
    }
  }
  // A command that runs from its parameters alone asks for them here.
  std::optional<engine::Result> asked = commands::ask::start(session, name);
  if (!asked) asked = session.start(name);
  if (!*asked) session.echo(started_refusal(asked->error()));
}

std::optional<std::string> CadApp::cmdline(std::string_view text) {
  if (!session.running) {
    const auto [word, rest] = first_word(text);
    // "open" alone asks for the file; with a path it is the engine's.
    if (ascii_lowercase(word) == "open" && rest.empty() && dialogs_.dialog && dialogs_.open) {
      session.echo("Command: OPEN");
      if (!start_dialog(DialogPurpose::Open, {})) set_status(std::string(i18n::t("A file dialog is already open")));
      return std::nullopt;
    }
    // "open" with its parameters typed: a DWG file converts on its worker.
    if (ascii_lowercase(word) == "open" && !rest.empty() && rest.front() == '{') {
      if (auto params = parse_json(rest)) {
        if (auto started = start_dwg_open(*params)) {
          session.echo("Command: OPEN");
          if (*started) return std::nullopt;
          session.echo(started->error());
          return started->error();
        }
      }
    }
    if (!word.empty() && (rest.empty() || rest.front() != '{')) {
      i18n::LanguageScope scope(language());
      const std::size_t mark = session.history.size();
      if (run_ui_command(ascii_lowercase(word), nullptr)) {
        echo_started(session, word, mark);
        return std::nullopt;
      }
    }
    // A blank line repeats the last command, which asks again too.
    const std::string_view named = word.empty() && session.last_command ? *session.last_command : word;
    if (!named.empty() && rest.empty()) {
      if (std::optional<engine::Result> asked = commands::ask::start(session, named)) {
        if (*asked) return std::nullopt;
        std::string shown = started_refusal(asked->error());
        session.echo(shown);
        return shown;
      }
    }
  }
  const bool bare_name = !session.running && first_word(text).second.empty();
  if (auto ok = session.cmdline(text); !ok) {
    std::string shown = bare_name ? started_refusal(ok.error()) : ok.error().display();
    session.echo(shown);
    return shown;
  }
  return std::nullopt;
}

void CadApp::open_path(std::string_view path) { opened(run("open", JsonObject{{"path", std::string(path)}})); }

void CadApp::opened(const std::expected<JsonValue, std::string>& result) {
  if (!result) {
    set_status(result.error());
    return;
  }
  // A DWG file still converting: this is called again when it is ready.
  if (const JsonValue* c = result->find("converting"); c && c->if_bool() && *c->if_bool()) return;
  ui_state.start_tab = false;
  canvas.zoom_extents_next = true;
  // What the reader repaired or left out is worth seeing before any save.
  if (const JsonValue* warnings = result->find("warnings"); warnings && warnings->is_array()) {
    for (const JsonValue& w : *warnings->if_array()) {
      if (const auto text = w.as_string()) session.echo("Warning: " + std::string(*text));
    }
  }
  // A save that did not finish left the whole drawing beside the file: the
  // status bar says so too, where it is seen without the command line.
  if (const JsonValue* kept = result->find("unfinishedSave"); kept && kept->is_string()) {
    set_status("A save of this file did not finish: the complete drawing is kept in " +
               std::string(*kept->as_string()));
    // The window offers that drawing in place of the damaged one.
    const JsonValue* at = result->find("index");
    const auto index = at != nullptr ? at->as_u64() : std::nullopt;
    if (index && *index < session.documents.size() && session.documents[*index].path) {
      const engine::DocState& d = session.documents[*index];
      unfinished_save = UnfinishedSave{d.uid, *d.path, std::string(*kept->as_string())};
    }
  }
}

void CadApp::set_status(std::string text) { status = {std::move(text), now_ms()}; }

}  // namespace kavrel::ui
