// The options request, its report and the readers of the interface keys.
#include "ui/options/options.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/settings/options.hpp"
#include "ui/app/cad_app.hpp"

namespace kavrel::ui::options {

namespace {

using Reply = std::expected<JsonValue, std::string>;


// Value 0 to 15 of one hexadecimal digit in either case, or -1 for anything else. The callers test
// for a negative result, so -1 must stay outside the digit range.
int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Two characters as one byte: two hexadecimal digits, or "+" and one digit.
std::optional<std::uint8_t> hex_pair(char a, char b) {
  const int lo = hex_value(b);
  if (lo < 0) return std::nullopt;
  // The plus sign stands in for a high digit of zero, so "+f" gives 15, the same as "0f".
  if (a == '+') return static_cast<std::uint8_t>(lo);
  const int hi = hex_value(a);
  if (hi < 0) return std::nullopt;
  // Both digits are at most 15, so the largest result is 15 * 16 + 15 = 255 and the cast loses
  // nothing.
  return static_cast<std::uint8_t>(hi * 16 + lo);
}

std::string must_be_text(std::string_view key) { return std::string(key) + " must be text"; }

// Null is a valid answer here and gives an empty colour, which is different from an error: it
// later clears the background instead of leaving it alone.
std::expected<Color, std::string> background(std::string_view key, const JsonValue& value) {
  if (value.is_null()) return Color{};
  if (const std::optional<std::string_view> text = value.as_string()) {
    // The test asks whether a colour was read, not what it is, so "#000000" is accepted.
    if (Color c = parse_hex(*text)) return c;
  }
  return std::unexpected(std::string(key) + " must be \"#rrggbb\" or null");
}

// The profile keys and `reset` go to the engine; the interface keys are
// checked here first so a refusal leaves both sides as they were.
struct Split {
  // Filled by parse_ui; nothing in it touches the application until apply runs.
  UiPrefs prefs;
  JsonObject engine;
};

// The members are visited in key order, so the error reported does not depend on how the caller
// ordered them: with both "theme" and "historyLines" wrong, "historyLines" is the one named.
std::expected<Split, std::string> split(const JsonObject& args) {
  // Pointers into `args`, which must outlive the sort and the loop.
  std::vector<const JsonMember*> members;
  members.reserve(args.size());
  for (const JsonMember& m : args) members.push_back(&m);
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
  Split out;
  for (const JsonMember* m : members) {
    const std::expected<bool, std::string> taken = parse_ui(m->key, m->value, out.prefs);
    if (!taken) return std::unexpected(taken.error());
    // Whatever parse_ui does not know goes to the engine, including "reset" and misspelt names, so
    // judging those is left to the engine.
    if (!*taken) out.engine.set(m->key, m->value);
  }
  return out;
}

// Puts the interface settings back to their defaults but leaves the interface language as it is.
// The route calls it before apply, so values given along with the reset win.
void reset_interface(CadApp& app) {
  const UiState fresh = UiState::defaults();
  app.ui_state.theme = fresh.theme;
  app.ui_state.save_format = fresh.save_format;
  app.ui_state.system_cursor = fresh.system_cursor;
  app.ui_state.history_lines = fresh.history_lines;
  // An empty background is reported as null by color_json.
  app.canvas_settings.model_background.reset();
  app.canvas_settings.paper_background.reset();
  app.canvas_settings.snap_marker_size = 11.0f;
}

}  // namespace

// Blanks are trimmed before the "#" signs, so " ##1A2b3C " reads as 26, 43, 60, while "# 1a2b3c"
// keeps its inner blank, counts seven characters and is refused.
Color parse_hex(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  // The cast matters where char is signed: byte 0xC3 would otherwise be negative and pass as
  // smaller than 0x80.
  if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
    return std::nullopt;
  }
  std::uint8_t rgb[3];
  for (std::size_t i = 0; i < 3; ++i) {
    // Pairs start at characters 0, 2 and 4; the length check above keeps 2 * i + 1 inside the
    // text.
    const std::optional<std::uint8_t> v = hex_pair(text[2 * i], text[2 * i + 1]);
    if (!v) return std::nullopt;
    rgb[i] = *v;
  }
  return theme::Rgba{rgb[0], rgb[1], rgb[2], 255};
}

// Alpha is not written. Two padded digits per channel keep the text at the six digits parse_hex
// requires, so 10 becomes "0a".
JsonValue color_json(const Color& color) {
  if (!color) return nullptr;
  return fmt::format("#{:02x}{:02x}{:02x}", color->r, color->g, color->b);
}

// Keys must match exactly, while the words for theme and saveFormat are trimmed and compared
// without regard to case. A slot is written only after its value has passed.
std::expected<bool, std::string> parse_ui(std::string_view key, const JsonValue& value, UiPrefs& prefs) {
  if (key == "theme") {
    const std::optional<std::string_view> text = value.as_string();
    if (!text) return std::unexpected(must_be_text(key));
    const std::string_view t = trim_white_space(*text);
    if (ascii_iequals(t, "system")) prefs.theme = ThemePref::System;
    else if (ascii_iequals(t, "light")) prefs.theme = ThemePref::Light;
    else if (ascii_iequals(t, "dark")) prefs.theme = ThemePref::Dark;
    else return std::unexpected(std::string("theme must be system, light or dark"));
    return true;
  }
  if (key == "interfaceLanguage") {
    const std::optional<std::string_view> text = value.as_string();
    if (!text) return std::unexpected(must_be_text(key));
    std::optional<Preference> pref = Preference::parse(*text);
    // Comparing the parsed code with the text refuses any spelling that parses but is not the
    // exact code.
    if (!pref || pref->code != *text) {
      return std::unexpected("interfaceLanguage must be " + std::string(Preference::codes()));
    }
    prefs.interface_language = std::move(*pref);
    return true;
  }
  if (key == "saveFormat") {
    const std::optional<std::string_view> text = value.as_string();
    if (!text) return std::unexpected(must_be_text(key));
    const std::string_view t = trim_white_space(*text);
    if (ascii_iequals(t, "dxf")) prefs.save_format = SaveFormat::Dxf;
    else if (ascii_iequals(t, "dwg")) prefs.save_format = SaveFormat::Dwg;
    else return std::unexpected(std::string("saveFormat must be dxf or dwg"));
    return true;
  }
  if (key == "systemCursor") {
    const bool* b = value.if_bool();
    if (!b) return std::unexpected(std::string("systemCursor must be true or false"));
    prefs.system_cursor = *b;
    return true;
  }
  if (key == "historyLines") {
    // Only an integer literal counts: 3.0 is refused like 13.
    const JsonNumber* n = value.if_number();
    const std::optional<std::uint64_t> lines = n && n->is_integer() ? n->as_u64() : std::nullopt;
    // The range is checked before the narrowing below; otherwise 4294967296 would wrap to 0 and be
    // accepted.
    if (!lines || *lines > 12) return std::unexpected(std::string("historyLines must be a whole number from 0 to 12"));
    prefs.history_lines = static_cast<std::uint32_t>(*lines);
    return true;
  }
  if (key == "modelBackground" || key == "paperBackground") {
    std::expected<Color, std::string> c = background(key, value);
    if (!c) return std::unexpected(std::move(c.error()));
    (key == "modelBackground" ? prefs.model_background : prefs.paper_background) = *c;
    return true;
  }
  if (key == "snapMarkerSize") {
    const JsonNumber* n = value.if_number();
    // Compared in single precision, as it is kept.
    const float size = n ? static_cast<float>(n->as_f64()) : 0.0f;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Both
    // ends are allowed, and 31.0000001 passes because it rounds to 31 in single precision.
    if (!n || !(size >= 5.0f && size <= 31.0f)) return std::unexpected(std::string("snapMarkerSize must be from 5 to 31"));
    prefs.snap_marker_size = size;
    return true;
  }
  return false;
}

// Has no failing path, so it can follow the engine's success without a way back. Each value must
// already have been checked by parse_ui.
void apply(CadApp& app, const UiPrefs& prefs) {
  if (prefs.theme) app.ui_state.theme = *prefs.theme;
  if (prefs.interface_language) app.ui_state.interface_language = *prefs.interface_language;
  if (prefs.save_format) app.ui_state.save_format = *prefs.save_format;
  if (prefs.system_cursor) app.ui_state.system_cursor = *prefs.system_cursor;
  if (prefs.history_lines) app.ui_state.history_lines = *prefs.history_lines;
  // The slot holds an optional colour of its own: a filled slot with an empty colour clears the
  // background, an empty slot skips the line.
  if (prefs.model_background) app.canvas_settings.model_background = *prefs.model_background;
  if (prefs.paper_background) app.canvas_settings.paper_background = *prefs.paper_background;
  if (prefs.snap_marker_size) app.canvas_settings.snap_marker_size = *prefs.snap_marker_size;
}

JsonValue report(const CadApp& app) {
  JsonObject out;
  const float size = app.canvas_settings.snap_marker_size;
  out.set("theme", std::string(theme_text(app.ui_state.theme)));
  out.set("interfaceLanguage", app.ui_state.interface_language.code);
  out.set("saveFormat", std::string(save_format_name(app.ui_state.save_format)));
  out.set("systemCursor", app.ui_state.system_cursor);
  out.set("historyLines", static_cast<std::uint64_t>(app.ui_state.history_lines));
  out.set("modelBackground", color_json(app.canvas_settings.model_background));
  out.set("paperBackground", color_json(app.canvas_settings.paper_background));
  // JSON has no spelling for infinity or NaN, so such a size is reported as null.
  out.set("snapMarkerSize", std::isfinite(size) ? JsonValue(static_cast<double>(size)) : JsonValue(nullptr));
  JsonValue profile = commands::options::profile(app.session);
  if (JsonObject* vars = profile.if_object()) {
    // The profile is a local copy of the report's data, so its values can be moved out.
    for (JsonMember& m : *vars) out.set(m.key, std::move(m.value));
  }
  return out;
}

std::optional<Reply> route(CadApp& app, std::string_view name, const JsonValue& args) {
  if (name != "options" && name != "op" && name != "preferences") return std::nullopt;
  if (args.is_null()) {
    app.ui_state.dialog = std::string("options");
    return Reply(nullptr);
  }
  const JsonObject* object = args.if_object();
  if (object == nullptr) return Reply(std::unexpected(std::string("options: expected an object")));
  std::expected<Split, std::string> parts = split(*object);
  if (!parts) return Reply(std::unexpected(std::move(parts.error())));
  // This points into the engine object, which is moved away by the execute call, so the flag is
  // worked out before that.
  const JsonValue* reset = parts->engine.find("reset");
  const bool reset_ui = reset && reset->as_bool() == true;
  // The engine goes first because it can still refuse; returning then leaves the interface
  // settings unchanged.
  auto done = app.session.execute("options", JsonValue(std::move(parts->engine)));
  if (!done) return Reply(std::unexpected(done.error().display()));
  // Reset comes before apply, so {"reset": true, "theme": "dark"} ends with the dark theme and
  // defaults for the other settings reset here.
  if (reset_ui) reset_interface(app);
  apply(app, parts->prefs);
  return Reply(report(app));
}

std::string_view theme_text(ThemePref t) {
  switch (t) {
    case ThemePref::System:
      return "system";
    case ThemePref::Light:
      return "light";
    case ThemePref::Dark:
      return "dark";
  }
  // A new ThemePref value needs its own case above, as reaching this point is undefined behaviour.
  std::unreachable();
}

}  // namespace kavrel::ui::options
