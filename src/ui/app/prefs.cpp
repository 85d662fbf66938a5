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

std::vector<std::string> CadApp::load_prefs(std::string_view text) {
  std::vector<std::string> left_out;
  auto v = parse_json(text);
  if (!v || !v->is_object()) {
    left_out.emplace_back("the preferences are not a JSON object; the defaults apply");
    return left_out;
  }
  // Present and valid: applied; present and not: told, the default stays.
  const auto take = [&](std::string_view key, const auto& apply) {
    const JsonValue* x = v->find(key);
    if (x == nullptr) return;
    const auto s = x->as_string();
    if (s && apply(*s)) return;
    left_out.push_back(fmt::format("the preference \"{}\" is not valid; its default applies", key));
  };
  take("theme", [&](std::string_view s) {
    const auto t = parse_theme_pref(s);
    if (t) ui_state.theme = *t;
    return t.has_value();
  });
  take("interfaceLanguage", [&](std::string_view s) {
    const auto p = Preference::parse(s);
    if (p) ui_state.interface_language = *p;
    return p.has_value();
  });
  take("saveFormat", [&](std::string_view s) {
    const auto f = parse_save_format(s);
    if (f) ui_state.save_format = *f;
    return f.has_value();
  });
  take("saveVersion", [&](std::string_view s) {
    const auto ver = dxf::version::parse(s);
    if (ver) ui_state.save_version = std::string(dxf::version::year(*ver));
    return ver.has_value();
  });
  return left_out;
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

std::vector<std::string> CadApp::load_profile(std::string_view text) {
  std::vector<std::string> left_out;
  const auto v = text.size() > kMaxProfileBytes ? std::nullopt : std::optional(parse_json(text));
  if (!v || !*v || !(*v)->is_object()) {
    left_out.emplace_back("the drafting profile is not a JSON object of at most 64 KiB; the defaults apply");
    return left_out;
  }
  const JsonValue& profile = **v;
  if (const JsonValue* vars = profile.find("sysvars")) {
    if (vars->is_object()) {
      restore_vars(session, *vars);
    } else {
      left_out.emplace_back("the profile's drafting variables are not a JSON object; their defaults apply");
    }
  }
  // The options request's readers, key by key: a refused one keeps its
  // default and is told.
  options::UiPrefs read;
  for (std::string_view key : {"systemCursor", "modelBackground", "paperBackground", "snapMarkerSize"}) {
    const JsonValue* x = profile.find(key);
    if (x == nullptr) continue;
    if (auto parsed = options::parse_ui(key, *x, read); !parsed) {
      left_out.push_back(fmt::format("the profile's \"{}\" is not valid ({}); its default applies", key,
                                     parsed.error()));
    }
  }
  // A stored false never hides a cursor the environment asked for.
  if (read.system_cursor == false) read.system_cursor.reset();
  options::apply(*this, read);
  return left_out;
}

}  // namespace kavrel::ui
