// The preferences ("kavrel.prefs": theme, language, save format and version)
// and the profile ("kavrel.profile": drafting variables and canvas display
// options) as compact JSON texts; reading them is lenient, key by key.
#include "ui/app/cad_app.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/json.hpp"
#include "commands/settings/options.hpp"
#include "dxf/version.hpp"
#include "engine/sysvar.hpp"
#include "ui/options/options.hpp"

namespace kavrel::ui {

namespace {

constexpr std::size_t kMaxProfileBytes = 65536;

// The profile keeps the drafting variables OPTIONS owns plus the autosave
// settings, which belong to the application rather than to drafting.
constexpr std::string_view kAutosaveVars[] = {"SAVEFILEPATH", "SAVETIME"};

JsonValue profile_vars(const engine::Session& session) {
  JsonValue vars = commands::options::profile(session);
  if (JsonObject* o = vars.if_object()) {
    for (std::string_view name : kAutosaveVars) {
      if (auto v = engine::sysvars::get(session, name)) o->set(std::string(name), std::move(*v));
    }
  }
  return vars;
}

// Lenient: an unknown or refused entry is skipped, the rest still apply.
void restore_vars(engine::Session& session, const JsonValue& vars) {
  if (!vars.is_object()) return;
  commands::options::restore(session, vars);
  for (std::string_view name : kAutosaveVars) {
    if (const JsonValue* v = vars.find(name)) (void)engine::sysvars::set(session, name, *v);
  }
}

}  // namespace

std::string CadApp::prefs_json() const {
  JsonObject o;
  o.set("interfaceLanguage", ui_state.interface_language.code);
  o.set("saveFormat", std::string(save_format_name(ui_state.save_format)));
  o.set("saveVersion", ui_state.save_version);
  o.set("theme", std::string(kThemeNames[static_cast<std::size_t>(ui_state.theme)]));
  return to_json(o);
}

void CadApp::load_prefs(std::string_view text) {
  auto v = parse_json(text);
  if (!v || !v->is_object()) return;
  auto text_of = [&](std::string_view key) -> std::optional<std::string_view> {
    const JsonValue* x = v->find(key);
    return x ? x->as_string() : std::nullopt;
  };
  if (auto s = text_of("theme")) {
    if (auto t = parse_theme_pref(*s)) ui_state.theme = *t;
  }
  if (auto s = text_of("interfaceLanguage")) {
    if (auto p = Preference::parse(*s)) ui_state.interface_language = *p;
  }
  if (auto s = text_of("saveFormat")) {
    if (auto f = parse_save_format(*s)) ui_state.save_format = *f;
  }
  if (auto s = text_of("saveVersion")) {
    if (auto ver = dxf::version::parse(*s)) ui_state.save_version = std::string(dxf::version::year(*ver));
  }
}

std::string CadApp::profile_json() const {
  JsonObject o;
  o.set("modelBackground", options::color_json(canvas_settings.model_background));
  o.set("paperBackground", options::color_json(canvas_settings.paper_background));
  const float size = canvas_settings.snap_marker_size;
  o.set("snapMarkerSize", std::isfinite(size) ? JsonValue(static_cast<double>(size)) : JsonValue(nullptr));
  o.set("systemCursor", ui_state.system_cursor);
  o.set("sysvars", profile_vars(session));
  o.set("version", 1);
  return to_json(o);
}

void CadApp::load_profile(std::string_view text) {
  if (text.size() > kMaxProfileBytes) return;
  auto v = parse_json(text);
  if (!v || !v->is_object()) return;
  if (const JsonValue* vars = v->find("sysvars")) restore_vars(session, *vars);
  // The options request's readers, their refusals ignored key by key.
  options::UiPrefs read;
  for (std::string_view key : {"systemCursor", "modelBackground", "paperBackground", "snapMarkerSize"}) {
    if (const JsonValue* x = v->find(key)) (void)options::parse_ui(key, *x, read);
  }
  // A stored false never hides a cursor the environment asked for.
  if (read.system_cursor == false) read.system_cursor.reset();
  options::apply(*this, read);
}

}  // namespace kavrel::ui
