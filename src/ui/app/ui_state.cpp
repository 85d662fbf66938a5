// The persisted interface state and its JSON form.
#include "ui/app/ui_state.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"

namespace kavrel::ui {

namespace {

// Turns the interface state into a JSON object and back, and works out the save format, the
// proposed file name and the cursor default. Writing puts out every key in a fixed order; reading
// lays the keys present over a base state and hands the result back only when all of it was read,
// so an error never yields a half-read state. The name tables are indexed by enumerator value in
// both directions, so their order must follow the enums. The dock layout has its own JSON form and
// is converted in a second step after the other keys.
constexpr std::array<std::string_view, 2> kSaveFormatNames{"dxf", "dwg"};
// Equals the number of put calls in ui_state_json. It only sizes the reservation, so a stale count
// costs a reallocation or spare room, not a key.
constexpr std::size_t kUiStateKeys = 22;

}  // namespace

std::optional<SaveFormat> parse_save_format(std::string_view text) {
  // Only the view shrinks, nothing is copied: " .DWG " becomes "DWG" and matches, while "dxf.bak"
  // gives nullopt.
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  if (ascii_iequals(text, "dxf")) return SaveFormat::Dxf;
  if (ascii_iequals(text, "dwg")) return SaveFormat::Dwg;
  return std::nullopt;
}

// The index is unchecked, so format must be a declared enumerator. The view refers to a literal
// and stays valid for the whole run.
std::string_view save_format_name(SaveFormat format) { return kSaveFormatNames[static_cast<std::size_t>(format)]; }

std::string suggested_name(SaveFormat format, std::optional<std::string_view> current) {
  const std::string_view ext = save_format_name(format);
  const std::string_view name = current ? trim_white_space(*current) : std::string_view{};
  if (name.empty()) return fmt::format("Drawing.{}", ext);
  const std::size_t slash = name.find_last_of('/');
  // Only the part after the last slash is searched for a dot, so "v1.2/site" still becomes
  // "v1.2/site.dxf".
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.find('.');
  // Any extension counts, not just the two save formats: "site.txt" is returned as it is.
  if (dot != std::string_view::npos && dot != 0) return std::string(name);
  // A leading dot alone is no extension: ".site" becomes ".site.dxf", but ".site.dwg" is kept.
  if (dot == 0 && last.find('.', 1) != std::string_view::npos) return std::string(name);
  return fmt::format("{}.{}", name, ext);
}

bool system_cursor_from(const std::optional<std::string>& value) {
  if (!value || !is_valid_utf8(*value)) return false;
  const std::string_view t = trim_white_space(*value);
  // Compared exactly after trimming: " off " gives false, "1" and "OFF" give true.
  return !t.empty() && t != "0" && t != "off" && t != "false";
}

UiState UiState::defaults() {
  UiState s;
  const char* v = std::getenv("KAVREL_SYSTEM_CURSOR");
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  s.system_cursor = system_cursor_from(v ? std::optional<std::string>(v) : std::nullopt);
  return s;
}

namespace {

[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, Preference& out) {
  std::string text;
  if (auto ok = kavrel::read_json_into(r, text); !ok) return ok;
  auto p = Preference::parse(text);
  if (!p) return std::unexpected(r.value_error(fmt::format("unknown interface language `{}`, expected {}", text,
                                                           Preference::codes())));
  // Assigned only after the code parsed, so a failed read leaves the old language in place.
  out = *p;
  return {};
}

template <class E, std::size_t N>
[[nodiscard]] JsonResult<void> read_named(JsonReader& r, E& out, const std::array<std::string_view, N>& names) {
  auto i = read_unit_variant(r, names);
  if (!i) return std::unexpected(i.error());
  // The position in names becomes the enumerator: "dwg" is at 1, which is SaveFormat::Dwg.
  out = static_cast<E>(*i);
  return {};
}

}  // namespace

JsonValue ui_state_json(const UiState& s) {
  // Every key once, in order, in a list of its final size (an object grown
  // member by member moved its members five times).
  std::vector<JsonMember> o;
  o.reserve(kUiStateKeys);
  // Holds a reference to o, so it must not be called once o has been moved from at the end.
  const auto put = [&o](const char* key, JsonValue value) { o.push_back(JsonMember{key, std::move(value)}); };
  put("docking", s.docking.to_json());
  put("interfaceLanguage", s.interface_language.code);
  put("showToolsets", s.show_toolsets);
  put("showPalettes", s.show_palettes);
  put("showToolbar", s.show_toolbar);
  put("showFileTabs", s.show_file_tabs);
  put("showStatusBar", s.show_status_bar);
  put("showCommandLine", s.show_command_line);
  put("showViewcube", s.show_viewcube);
  put("showUcsIcon", s.show_ucs_icon);
  put("showLayerList", s.show_layer_list);
  put("systemCursor", s.system_cursor);
  put("toolsetTab", s.toolset_tab);
  put("collapsedGroups", JsonArray(s.collapsed_groups.begin(), s.collapsed_groups.end()));
  put("propertiesAll", s.properties_all);
  put("inWindowMenu", s.in_window_menu);
  put("startTab", s.start_tab);
  // Without a dialog the key is still written, as null.
  put("dialog", s.dialog ? JsonValue(*s.dialog) : JsonValue(nullptr));
  put("historyLines", s.history_lines);
  put("theme", kThemeNames[static_cast<std::size_t>(s.theme)]);
  put("saveFormat", kSaveFormatNames[static_cast<std::size_t>(s.save_format)]);
  put("saveVersion", s.save_version);
  return JsonObject::from_members(std::move(o));
}

std::expected<UiState, std::string> read_ui_state(const JsonValue& v, UiState base) {
  UiState s = std::move(base);
  JsonValue docking;
  bool have_docking = false;
  const JsonField fields[] = {
      {"docking", JsonPresence::Default,
       [&](JsonReader& r) -> JsonResult<void> {
         // Tells a missing key, which keeps the base layout, from one that is present, whatever
         // its value.
         have_docking = true;
         return kavrel::read_json_into(r, docking);
       }},
      {"interfaceLanguage", JsonPresence::Default, [&](JsonReader& r) { return read_json_into(r, s.interface_language); }},
      json_field("showToolsets", s.show_toolsets, JsonPresence::Default),
      json_field("showPalettes", s.show_palettes, JsonPresence::Default),
      json_field("showToolbar", s.show_toolbar, JsonPresence::Default),
      json_field("showFileTabs", s.show_file_tabs, JsonPresence::Default),
      json_field("showStatusBar", s.show_status_bar, JsonPresence::Default),
      json_field("showCommandLine", s.show_command_line, JsonPresence::Default),
      json_field("showViewcube", s.show_viewcube, JsonPresence::Default),
      json_field("showUcsIcon", s.show_ucs_icon, JsonPresence::Default),
      json_field("showLayerList", s.show_layer_list, JsonPresence::Default),
      json_field("systemCursor", s.system_cursor, JsonPresence::Default),
      json_field("toolsetTab", s.toolset_tab, JsonPresence::Default),
      {"collapsedGroups", JsonPresence::Default,
       [&](JsonReader& r) -> JsonResult<void> {
         auto list = read_json_list<std::string>(r, [](JsonReader& rr) -> JsonResult<std::string> {
           std::string one;
           if (auto ok = kavrel::read_json_into(rr, one); !ok) return std::unexpected(ok.error());
           return one;
         });
         if (!list) return std::unexpected(list.error());
         // Replaces the base's groups instead of adding to them; an empty list clears them.
         s.collapsed_groups = std::move(*list);
         return {};
       }},
      json_field("propertiesAll", s.properties_all, JsonPresence::Default),
      json_field("inWindowMenu", s.in_window_menu, JsonPresence::Default),
      json_field("startTab", s.start_tab, JsonPresence::Default),
      json_field("dialog", s.dialog, JsonPresence::Default),
      json_field("historyLines", s.history_lines, JsonPresence::Default),
      {"theme", JsonPresence::Default, [&](JsonReader& r) { return read_named(r, s.theme, kThemeNames); }},
      {"saveFormat", JsonPresence::Default, [&](JsonReader& r) { return read_named(r, s.save_format, kSaveFormatNames); }},
      json_field("saveVersion", s.save_version, JsonPresence::Default),
  };
  // The field readers write straight into s and docking through references, so both must outlive
  // this call.
  auto ok = read_json_value(v, [&](JsonReader& r) { return read_struct(r, "UiState", fields); });
  if (!ok) return std::unexpected(ok.error().what());
  if (have_docking) {
    // Runs after the whole struct was read, so a wrong type elsewhere is reported before a bad
    // layout.
    auto dock = DockLayout::from_json(docking);
    if (!dock) return std::unexpected(dock.error());
    s.docking = std::move(*dock);
  }
  return s;
}

}  // namespace kavrel::ui
