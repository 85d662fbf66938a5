// The quick calculator's state and the operations on it. The calculator
// computes nothing itself: evaluation, conversion and the unit lists come
// from the engine's `cal` request; the state builds the requests and keeps
// what comes back.
//
// Field names: `input`, `kind`, `conv_value`, `conv_result`, `new_name`,
// `new_expr` and `unit_lists` (the panel's names); `unit_lists` keeps the
// catalogue apart from `units()`, which fetches it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::palettes::quickcalc {

// (unit id, unit symbol) in the engine's order.
using UnitList = std::vector<std::pair<std::string, std::string>>;
// (category key, units), one entry per category in table order.
using UnitLists = std::vector<std::pair<std::string, UnitList>>;

struct Category {
  std::string_view key;
  std::string_view label;  // English; shown translated
  std::string_view from;   // default unit ids
  std::string_view to;
};
std::span<const Category> categories();

inline constexpr std::size_t kMaxHistory = 100;
inline constexpr std::size_t kMaxVars = 50;
// The toolkit memory the state lives in between frames.
inline constexpr std::string_view kMemoryKey = "kavrel-quickcalc";

struct State {
  std::optional<std::size_t> pick_mark;  // history lines when a pick started
  std::string input;
  std::vector<std::pair<std::string, std::string>> history;  // (expression, result), oldest first
  std::vector<std::pair<std::string, JsonValue>> vars;       // lower-case names, in order of definition
  std::string new_name;
  std::string new_expr;
  std::string conv_value;
  std::string conv_result;
  std::optional<std::string> error;
  std::optional<UnitLists> unit_lists;
  std::optional<JsonValue> ans;
  std::size_t kind = 0;
  std::size_t from_unit = 0;
  std::size_t to_unit = 0;

  // A copy of the unit lists, fetched once (a failed fetch gives empty lists).
  UnitLists units(CadApp& app);
  void default_pair();
  void evaluate(CadApp& app);
  void convert(CadApp& app);
  // One member per variable, then "ans" unless a variable has that name.
  JsonValue vars_json() const;
  void add_var(CadApp& app);
};

// A reply's "point", else its "value"; null or missing gives nothing.
std::optional<JsonValue> result_value(const JsonValue& reply);
// A number in shortest decimal form, an array as "[a,b]", anything else "".
std::string var_text(const JsonValue& value);
// A text holding a comma, put between brackets unless it already is.
std::string bracketed(std::string_view text);
// True when a value is added to the end of `input` rather than replacing it.
bool continues(std::string_view input);
// The expression line as the command line takes it: trimmed, brackets off.
std::string paste_text(std::string_view input);
// Takes the value a finished pick echoed ("QuickCalc: ...") into the input;
// acts only while a pick is pending and no command is active.
void import_pick(State& state, std::span<const std::string> history, bool command_active);

// The panel body, drawn by the dock every frame while it shows.
void show(CadApp& app);
// "ui.panel.quickcalc": opens the panel, floating where it was never placed.
[[nodiscard]] std::expected<JsonValue, std::string> open(CadApp& app);

}  // namespace kavrel::ui::palettes::quickcalc
