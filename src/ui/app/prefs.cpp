// The preferences ("kavrel.prefs": theme, language, save format and version)
// and the profile ("kavrel.profile": drafting variables and canvas display
// options) as compact JSON texts; reading them is lenient, key by key.
#include "ui/app/cad_app.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/json.hpp"
#include "dxf/version.hpp"
#include "engine/cmd/settings/options.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::ui {

namespace {

constexpr std::size_t kMaxProfileBytes = 65536;
constexpr std::string_view kThemeNames[] = {"system", "light", "dark"};

JsonValue color_json(const std::optional<theme::Rgba>& c) {
  if (!c) return nullptr;
  return fmt::format("#{:02x}{:02x}{:02x}", c->r, c->g, c->b);
}

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "#rrggbb" or "rrggbb"; none for anything else.
std::optional<theme::Rgba> parse_color(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint8_t v[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_digit(text[2 * i]);
    const int lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return theme::Rgba{v[0], v[1], v[2], 255};
}

// A background value: a colour text, or null for none; nothing when invalid.
std::optional<std::optional<theme::Rgba>> background_value(const JsonValue& v) {
  if (v.is_null()) return std::optional<theme::Rgba>{};
  const auto text = v.as_string();
  if (!text) return std::nullopt;
  auto c = parse_color(*text);
  if (!c) return std::nullopt;
  return c;
}

// The profile keeps the drafting variables OPTIONS owns plus the autosave
// settings, which belong to the application rather than to drafting.
constexpr std::string_view kAutosaveVars[] = {"SAVEFILEPATH", "SAVETIME"};

JsonValue profile_vars(const engine::Session& session) {
  JsonValue vars = engine::cmd::options::profile(session);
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
  engine::cmd::options::restore(session, vars);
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
  o.set("modelBackground", color_json(canvas_settings.model_background));
  o.set("paperBackground", color_json(canvas_settings.paper_background));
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
  if (const JsonValue* x = v->find("systemCursor"); x && x->as_bool() == true) ui_state.system_cursor = true;
  for (const char* key : {"modelBackground", "paperBackground"}) {
    const JsonValue* x = v->find(key);
    if (!x) continue;
    if (auto bg = background_value(*x)) {
      (std::string_view(key) == "modelBackground" ? canvas_settings.model_background
                                                  : canvas_settings.paper_background) = *bg;
    }
  }
  if (const JsonValue* x = v->find("snapMarkerSize")) {
    if (auto size = x->as_f64(); size && *size >= 5 && *size <= 31) canvas_settings.snap_marker_size = static_cast<float>(*size);
  }
}

}  // namespace kavrel::ui
