// The "options" request: interface preferences kept by the application and
// the drafting profile kept by the engine, set in one all-or-nothing call and
// answered with the options report. The profile loader and writer read and
// write colours and the stored interface keys through the same functions.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::options {

using Color = std::optional<theme::Rgba>;

// One slot per interface key; a slot left empty leaves the current value.
struct UiPrefs {
  std::optional<std::uint32_t> history_lines;
  std::optional<float> snap_marker_size;
  std::optional<Color> model_background;
  std::optional<Color> paper_background;
  std::optional<SaveFormat> save_format;
  std::optional<bool> system_cursor;
  std::optional<ThemePref> theme;
  std::optional<Preference> interface_language;
};

// None when `name` is not "options", "op" or "preferences"; null arguments
// open the Options dialog; otherwise the report or the first error.
std::optional<std::expected<JsonValue, std::string>> route(CadApp& app, std::string_view name, const JsonValue& args);
// Every interface key plus the engine's drafting profile, keys sorted.
JsonValue report(const CadApp& app);
// True: an interface key, recorded; false: not an interface key; the error
// text when the key is an interface key and its value is refused.
[[nodiscard]] std::expected<bool, std::string> parse_ui(std::string_view key, const JsonValue& value, UiPrefs& prefs);
// "#rrggbb" read leniently (blanks, any number of "#", either case).
Color parse_hex(std::string_view text);
// "#rrggbb" in lower case, or null.
JsonValue color_json(const Color& color);
// Sets every given slot on the application, in the fixed order.
void apply(CadApp& app, const UiPrefs& prefs);
// "system", "light" or "dark", as requests and reports spell the theme.
std::string_view theme_text(ThemePref t);

}  // namespace kavrel::ui::options
