// The interface commands: panels and bars shown or hidden, theme, language,
// the defaults new drawings are saved with, the one open interface dialog,
// and the dialog front-ends of engine commands typed without arguments.
#include "ui/menus/ui_commands.hpp"

#include <array>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/file/file.hpp"
#include "engine/autosave/autosaver.hpp"
#include "engine/autosave/native.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/exchange/exchange.hpp"
#include "ui/managers/managers.hpp"
#include "ui/options/options.hpp"
#include "ui/palettes/quickcalc/state.hpp"
#include "ui/plotstyles/plotstyles.hpp"
#include "ui/xrefs/xrefs.hpp"

namespace kavrel::ui::menus {

namespace {

using Reply = UiReply;

// The toggle rule: a boolean "on" sets the flag, anything else inverts it.
void toggle(bool& flag, const JsonValue& args) {
  // Arguments that are not an object, null included, count as having no "on", so a bare command
  // from a menu or the command line simply flips the flag.
  const JsonValue* on = args.is_object() ? args.find("on") : nullptr;
  // A value that is not a boolean reads as none. With the flag true, {"on": true} leaves it true,
  // while {"on": "yes"} or no arguments turn it false.
  const std::optional<bool> value = on ? on->as_bool() : std::nullopt;
  flag = value.value_or(!flag);
}

// Maps a plain toggle command to the address of its flag inside `s`, so the caller can change it
// in place; null means the name is no plain toggle. "ui.toggle.toolsets" is left out because
// run_ui_command_inner gives it a branch of its own.
bool* toggle_flag(UiState& s, std::string_view name) {
  if (name == "ui.toggle.palettes") return &s.show_palettes;
  if (name == "ui.toggle.toolbar") return &s.show_toolbar;
  if (name == "ui.toggle.filetabs") return &s.show_file_tabs;
  if (name == "ui.toggle.statusbar") return &s.show_status_bar;
  if (name == "ui.toggle.cmdline") return &s.show_command_line;
  if (name == "ui.toggle.viewcube") return &s.show_viewcube;
  if (name == "ui.toggle.ucsicon") return &s.show_ucs_icon;
  if (name == "ui.toggle.systemcursor") return &s.system_cursor;
  if (name == "ui.toggle.menubar") return &s.in_window_menu;
  return nullptr;
}

// The names accepted after "ui.dialog.". Keep the array size in step with the list: spare slots
// would be empty views, and an empty view equals the empty suffix of a bare "ui.dialog.".
constexpr std::array<std::string_view, 8> kDialogs = {"layers",   "blocks",   "about",     "qselect",
                                                       "language", "commands", "dsettings", "parameters"};

// Engine names that open an interface dialog when given without arguments.
std::optional<std::string_view> dialog_front_end(std::string_view name) {
  // Names are compared whole, so a longer command that merely begins with one of these aliases is
  // not caught here.
  if (name == "layer" || name == "layers" || name == "la") return "layers";
  // Layer states are kept in the layer manager.
  if (name == "layerstate" || name == "layerstate.save") return "layers";
  if (name == "units" || name == "un") return "units";
  if (name == "dsettings" || name == "ds" || name == "se") return "dsettings";
  if (name == "qselect" || name == "qs") return "qselect";
  if (name == "par" || name == "parameters") return "parameters";
  return std::nullopt;
}

// True when the theme in use came from the system and is light. An explicitly chosen light theme
// gives false here, which does no harm because theme_json lets an explicit choice override this
// value.
bool system_light(const CadApp& app) {
  return app.applied_follow_system && app.applied_theme == Theme::Light;
}

// The first `n` characters of a text.
std::string first_chars(std::string_view text, std::size_t n) {
  // `pos` counts bytes and `i` counts characters, so the cut falls between characters: forty
  // two-byte letters keep eighty bytes. A sequence that cannot be decoded ends the loop early.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
    if (!utf8_next(text, pos)) break;
  }
  return std::string(text.substr(0, pos));
}

// Parses before it stores anything, so a refused version leaves the earlier default in place. The
// error quotes at most 40 characters of the input, which keeps a long argument from flooding the
// message.
Reply set_save_version(CadApp& app, std::string_view text) {
  const std::optional<std::string> year = commands::file::parse_version(text);
  if (!year) {
    return std::unexpected("unknown version \"" + first_chars(text, 40) +
                           "\" (2000, 2004, 2007, 2010, 2013 or 2018)");
  }
  app.ui_state.save_version = *year;
  app.session.echo("New drawings will be saved as version " + *year);
  return JsonObject{{"saveVersion", *year}};
}

// Starts from the defaults and copies back the few fields that must survive. Any other field of
// UiState, a newly added one too, is reset unless it gets a line here.
UiState reset_palettes(const UiState& s) {
  UiState out = UiState::defaults();
  out.in_window_menu = s.in_window_menu;
  out.theme = s.theme;
  out.interface_language = s.interface_language;
  out.save_format = s.save_format;
  out.save_version = s.save_version;
  return out;
}

}  // namespace

// For a "ui." name the mere presence of "path" or "data" counts, whatever its value: {"path":
// null} is still a file given, while {} is not. For other names {} already counts as given, since
// those arguments are not null.
bool no_file_given(std::string_view name, const JsonValue& args) {
  if (name.starts_with("ui.")) {
    if (args.is_object() && args.find("path")) return false;
    return !(args.is_object() && args.find("data"));
  }
  return args.is_null();
}

// The system's state matters just for the System choice. With `light` false, System reports "dark"
// but Light still reports "light".
JsonValue theme_json(ThemePref choice, bool light) {
  std::string_view shown = light ? "light" : "dark";
  if (choice == ThemePref::Light) shown = "light";
  if (choice == ThemePref::Dark) shown = "dark";
  return JsonObject{{"shown", std::string(shown)}, {"theme", std::string(options::theme_text(choice))}};
}

// Has no failure path: text is parsed by the callers, so a format arriving here is already valid.
JsonValue set_save_format(CadApp& app, SaveFormat format) {
  app.ui_state.save_format = format;
  const std::string_view name = save_format_name(format);
  app.session.echo(std::string("New drawings will be saved as ") + (format == SaveFormat::Dxf ? "DXF" : "DWG"));
  return JsonObject{{"saveFormat", std::string(name)}};
}

// The version goes along just for a drawing that has no path yet, so the default for new drawings
// does not convert one that already has a file. Without a drawing, or with a stored version that
// does not parse, the result holds the path alone.
JsonValue saveas_params(std::string_view save_version, const engine::Session& session, std::string_view path) {
  JsonObject out{{"path", std::string(path)}};
  const engine::DocState* doc = session.state();
  if (doc && !doc->path) {
    if (auto year = commands::file::parse_version(save_version)) out.set("version", *year);
  }
  return out;
}

std::optional<UiReply> run_ui_command_inner(CadApp& app, std::string_view name, const JsonValue& args) {
  UiState& s = app.ui_state;
  // The four routers get the name before any branch below, so a name one of them answers never
  // reaches this function's own handling. An empty result passes the name on.
  if (auto handled = xrefs::route(app, name, args)) return std::move(*handled);
  if (auto answered = options::route(app, name, args)) return std::move(*answered);
  if (auto opened = managers::route(app, name, args)) return Reply(std::move(*opened));
  if (auto opened = plotstyles::route(app, name, args)) return Reply(std::move(*opened));
  // Bare export, import, publish and preview ask for a path or open the
  // preview; with a drawing only (the engine answers "no drawing" itself).
  if (args.is_null() && exchange::is_exchange_name(name) && app.session.has_document()) {
    return exchange::route(app, name);
  }
  // The pointer leads into app.ui_state, so the toggle takes effect at once and needs no writing
  // back.
  if (bool* flag = toggle_flag(s, name)) {
    toggle(*flag, args);
    return Reply(nullptr);
  }
  // Panels: shown where they were last (or beside the drawing) and brought
  // to the front of their group.
  // QuickCalc floats beside the window the first time it is opened.
  if (name == "ui.panel.quickcalc") return Reply(palettes::quickcalc::open(app));
  if (name == "ui.panel.layers" || name == "ui.panel.properties" || name == "ui.panel.quickcalc") {
    const Panel panel = name == "ui.panel.layers"       ? Panel::Layers
                        : name == "ui.panel.properties" ? Panel::Properties
                                                        : Panel::QuickCalc;
    // Revealing can fail; the error text then becomes the reply instead of a null success.
    if (auto ok = s.docking.reveal_panel(panel); !ok) return Reply(std::unexpected(ok.error()));
    return Reply(nullptr);
  }
  if (name == "ui.dock.reset") {
    s.docking = docking::Workspace::default_workspace();
    return Reply(nullptr);
  }
  if (name == "ui.toggle.toolsets") {
    // Asked on: the panel is opened where the dock keeps it; the flag stays.
    const JsonValue* on = args.is_object() ? args.find("on") : nullptr;
    // {"on": true} reveals the panel and returns. {"on": false} and a bare call go on to the flag
    // below, the first clearing it and the second inverting it.
    if (on && on->as_bool() == true) {
      if (auto ok = s.docking.reveal_panel(Panel::ToolSets); !ok) return Reply(std::unexpected(ok.error()));
      return Reply(nullptr);
    }
    toggle(s.show_toolsets, args);
    return Reply(nullptr);
  }
  if (name == "ui.resetpalettes") {
    // `s` refers to the application's own state, so this assignment replaces that state in place,
    // the open dialog and the docking included.
    s = reset_palettes(s);
    return Reply(nullptr);
  }
  if (name == "ui.start") {
    s.start_tab = true;
    return Reply(nullptr);
  }
  if (name == "ui.theme") {
    const JsonValue* t = args.is_object() ? args.find("theme") : nullptr;
    // Without a string "theme" this is a query: the choice stays as it is and the reply reports
    // it.
    if (t && t->is_string()) {
      const std::optional<ThemePref> parsed = parse_theme_pref(*t->as_string());
      if (!parsed) return Reply(std::unexpected("unknown theme \"" + std::string(*t->as_string()) + "\" (system, light or dark)"));
      s.theme = *parsed;
    }
    return Reply(theme_json(s.theme, system_light(app)));
  }
  if (name == "ui.theme.system" || name == "ui.theme.light" || name == "ui.theme.dark") {
    // The dereference relies on the test above: dropping the nine characters of "ui.theme." leaves
    // system, light or dark, which the parser must accept. A new name in that test needs a
    // matching word there.
    s.theme = *parse_theme_pref(name.substr(9));
    return Reply(theme_json(s.theme, system_light(app)));
  }
  if (name == "ui.language") {
    const JsonValue* lang = args.is_object() ? args.find("lang") : nullptr;
    // A missing, non-string or unknown "lang" ends in the same error, so unlike the theme and the
    // save defaults this command has no query form.
    const std::optional<Preference> pref =
        lang && lang->is_string() ? Preference::parse(*lang->as_string()) : std::nullopt;
    if (!pref) return Reply(std::unexpected("language must be " + std::string(Preference::codes())));
    s.interface_language = *pref;
    return Reply(JsonObject{{"interfaceLanguage", pref->code}});
  }
  if (name == "ui.saveformat") {
    const JsonValue* f = args.is_object() ? args.find("format") : nullptr;
    if (!f || !f->is_string()) return Reply(JsonObject{{"saveFormat", std::string(save_format_name(s.save_format))}});
    const std::optional<SaveFormat> parsed = parse_save_format(*f->as_string());
    if (!parsed) return Reply(std::unexpected("unknown save format \"" + std::string(*f->as_string()) + "\" (dxf or dwg)"));
    return Reply(set_save_format(app, *parsed));
  }
  if (name == "ui.saveformat.dxf") return Reply(set_save_format(app, SaveFormat::Dxf));
  if (name == "ui.saveformat.dwg") return Reply(set_save_format(app, SaveFormat::Dwg));
  if (name == "ui.saveversion") {
    const JsonValue* v = args.is_object() ? args.find("version") : nullptr;
    if (!v) return Reply(JsonObject{{"saveVersion", s.save_version}});
    // A version that is not a string is turned into its JSON text, so a number goes through the
    // same parser and error message as typed text.
    return set_save_version(app, v->is_string() ? std::string(*v->as_string()) : to_json(*v));
  }
  if (name.starts_with("ui.saveversion.")) return set_save_version(app, name.substr(15));
  if (name.starts_with("ui.dialog.")) {
    const std::string_view which = name.substr(10);
    if (which == "close") {
      s.dialog.reset();
      return Reply(nullptr);
    }
    // A name outside the list is reported as not handled, which leaves the open dialog untouched.
    for (std::string_view d : kDialogs) {
      if (d == which) {
        s.dialog = std::string(d);
        return Reply(nullptr);
      }
    }
    return std::nullopt;
  }
  // Dialog front-ends of engine commands.
  if (!args.is_null()) {
    if (name == "textscr") {
      app.command_line.history_expanded = true;
      return Reply(JsonObject{{"on", true}});
    }
    return std::nullopt;
  }
  if (auto d = dialog_front_end(name)) {
    s.dialog = std::string(*d);
    return Reply(nullptr);
  }
  if (name == "properties" || name == "props" || name == "pr" || name == "ch") {
    return Reply(docking::command(s, /*reset=*/false, JsonObject{{"operation", "open"}, {"panel", "properties"}}));
  }
  // The manager is the recovery window, filled afresh from the autosave
  // folder (this run's own files aside); with nothing to offer it says so.
  if (name == "drawingrecovery") {
    const std::string folder = engine::autosave::savefilepath();
    // Cleared before the folder is checked, so a list from an earlier call does not linger when no
    // autosave folder is set.
    app.recovery.clear();
    if (!folder.empty()) {
      app.recovery = engine::autosave::native::recoverable(folder, app.autosaver ? app.autosaver->tag() : "");
    }
    if (app.recovery.empty()) app.session.echo("There are no autosaved drawings to recover.");
    return Reply(nullptr);
  }
  if (name == "parametersclose") {
    // Closes the dialog just when it is the parameters one; another open dialog stays.
    if (s.dialog == "parameters") s.dialog.reset();
    return Reply(nullptr);
  }
  if (name == "textscr") {
    app.command_line.history_expanded = true;
    return Reply(JsonObject{{"on", true}});
  }
  if (name == "close") {
    app.request_close();
    return Reply(nullptr);
  }
  if (name == "closeall") {
    app.request_close_all();
    return Reply(nullptr);
  }
  if (name == "qsave") {
    const engine::DocState* doc = app.session.state();
    // A drawing without a path is sent to the save-as command, which can ask for one. With a path,
    // or with no drawing, the name falls through as not handled and the engine answers it.
    if (doc && !doc->path) return app.run("ui.saveas", nullptr);
  }
  return std::nullopt;
}

}  // namespace kavrel::ui::menus
