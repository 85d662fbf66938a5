// The quick calculator's state: variables, history, units and picks.
#include "ui/palettes/quickcalc/state.hpp"

#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/i18n/i18n.hpp"

namespace kavrel::ui::palettes::quickcalc {

namespace {

// Turns what the user typed into `cal` requests and files the replies in State. Evaluating,
// converting and adding a variable follow one path: trim the text, send it with the current
// variables, then either set the error and leave the rest alone, or store the result and clear the
// error. The unit lists are fetched on first use and kept, in the order of this table, so that one
// index, `kind`, serves both. Picks come back by another way, as prefixed lines in the command
// history that import_pick searches once the command has ended.
constexpr std::array<Category, 4> kCategories = {{
    {"length", "Length", "mm", "in"},
    {"area", "Area", "m2", "ft2"},
    {"volume", "Volume", "l", "galus"},
    {"angle", "Angle", "deg", "rad"},
}};

constexpr std::string_view kPickPrefix = "QuickCalc: ";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and "_", beginning with a letter, and no reserved word.
bool valid_name(std::string_view name) {
  if (name.empty() || !is_ascii_letter(name.front())) return false;
  for (const char c : name) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  }
  // The comparison is case-sensitive; add_var lowers the name beforehand, so "Pi" is refused as
  // well.
  return name != "e" && name != "pi" && name != "ans";
}

UnitList units_of(const JsonValue& reply, std::string_view key) {
  UnitList out;
  // Each level is checked before the next is opened, so a null reply or one of another shape gives
  // an empty list. Further down, an item lacking a string id or symbol is skipped and the others
  // are kept.
  const JsonValue* units = reply.is_object() ? reply.find("units") : nullptr;
  const JsonValue* list = units && units->is_object() ? units->find(key) : nullptr;
  const JsonArray* items = list ? list->if_array() : nullptr;
  if (!items) return out;
  for (const JsonValue& item : *items) {
    if (!item.is_object()) continue;
    const JsonValue* id = item.find("id");
    const JsonValue* symbol = item.find("symbol");
    if (!id || !symbol || !id->if_string() || !symbol->if_string()) continue;
    out.emplace_back(*id->if_string(), *symbol->if_string());
  }
  return out;
}

std::size_t position_of(const UnitList& units, std::string_view id) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i].first == id) return i;
  }
  // An unknown id falls back to the first unit. For an empty list 0 is itself out of range, so
  // users of the index compare it with the list size first.
  return 0;
}

// The text a result is kept and shown as: a point between brackets, so it
// reads back as one point and not as two numbers.
std::string result_text(const JsonValue& reply) {
  const JsonValue* message = reply.is_object() ? reply.find("message") : nullptr;
  const std::string text = message && message->if_string() ? *message->if_string() : std::string();
  // Only a reply with a non-null point is bracketed here: the message "1,2,0" is then kept as
  // "[1,2,0]".
  const JsonValue* point = reply.is_object() ? reply.find("point") : nullptr;
  if (point && !point->is_null()) return bracketed(text);
  return text;
}

}  // namespace

std::span<const Category> categories() { return kCategories; }

UnitLists State::units(CadApp& app) {
  if (unit_lists) return *unit_lists;
  const auto reply = app.run("cal", JsonObject{{"units", true}});
  // A failed request becomes a null value, which gives one empty list per category. That result is
  // kept as well, so the panel does not repeat the request every frame.
  const JsonValue got = reply ? *reply : JsonValue(nullptr);
  UnitLists lists;
  for (const Category& c : kCategories) lists.emplace_back(std::string(c.key), units_of(got, c.key));
  unit_lists = std::move(lists);
  // Has to follow the assignment above, since default_pair looks the default ids up in the stored
  // lists.
  default_pair();
  return *unit_lists;
}

void State::default_pair() {
  // An index outside the table takes the angle pair.
  const Category& c = kind < kCategories.size() ? kCategories[kind] : kCategories.back();
  if (!unit_lists || kind >= unit_lists->size()) {
    from_unit = 0;
    to_unit = 0;
    return;
  }
  const UnitList& units = (*unit_lists)[kind].second;
  from_unit = position_of(units, c.from);
  to_unit = position_of(units, c.to);
}

JsonValue State::vars_json() const {
  JsonObject out;
  for (const auto& [name, value] : vars) out.set(name, value);
  if (ans && !out.contains("ans")) out.set("ans", *ans);
  return JsonValue(std::move(out));
}

void State::evaluate(CadApp& app) {
  const std::string expr(trim_white_space(input));
  if (expr.empty()) return;
  const auto reply = app.run("cal", JsonObject{{"expr", expr}, {"vars", vars_json()}});
  // On failure the input, the history and the last answer stay as they were, so the expression can
  // be corrected in place.
  if (!reply) {
    error = reply.error();
    return;
  }
  std::string text = result_text(*reply);
  // A reply without a value empties the last answer, and later requests then carry no "ans" from
  // it.
  ans = result_value(*reply);
  // Dropping the oldest entry before adding keeps the list at no more than kMaxHistory.
  if (history.size() >= kMaxHistory) history.erase(history.begin());
  history.emplace_back(expr, text);
  // The result becomes the new input, ready to be built upon. The move has to come after the
  // history has taken its copy of the text.
  input = std::move(text);
  error.reset();
}

void State::convert(CadApp& app) {
  // Comes before the unit indices are read, because a first fetch resets them to the default pair.
  const UnitLists lists = units(app);
  if (kind >= lists.size()) return;
  const UnitList& list = lists[kind].second;
  if (from_unit >= list.size() || to_unit >= list.size()) return;
  std::string value(trim_white_space(conv_value));
  // An empty value field converts 1, the hint the panel shows in it.
  if (value.empty()) value = "1";
  // The request carries the category key and the unit ids; the symbols serve only for display.
  JsonObject what{{"type", lists[kind].first},
                  {"from", list[from_unit].first},
                  {"to", list[to_unit].first},
                  {"value", std::move(value)}};
  const auto reply = app.run("cal", JsonObject{{"convert", JsonValue(std::move(what))}, {"vars", vars_json()}});
  if (!reply) {
    error = reply.error();
    return;
  }
  const JsonValue* number = reply->is_object() ? reply->find("value") : nullptr;
  conv_result = number && number->is_number() ? fmt_real(number->as_f64().value_or(0)) : std::string();
  error.reset();
}

void State::add_var(CadApp& app) {
  const std::string name = ascii_lowercase(trim_white_space(new_name));
  if (!valid_name(name)) {
    error = std::string(i18n::t("A variable name starts with a letter and has only letters, digits and _"));
    return;
  }
  // Redefining a known name is allowed with a full list, as it does not make the list longer.
  const bool known = std::any_of(vars.begin(), vars.end(), [&](const auto& v) { return v.first == name; });
  // A full list is said, and the typed name and expression stay for later.
  if (!known && vars.size() >= kMaxVars) {
    error = i18n::format("The variable list is full (at most {n})", {{"n", std::to_string(kMaxVars)}});
    return;
  }
  const std::string expr(trim_white_space(new_expr));
  const auto reply = app.run("cal", JsonObject{{"expr", expr}, {"vars", vars_json()}});
  if (!reply) {
    error = reply.error();
    return;
  }
  std::optional<JsonValue> value = result_value(*reply);
  if (!value) return;
  // The old entry goes only after the new value has been computed, so a definition may use its own
  // former value: with a = 2, defining a as a+1 sends the old a and stores 3. The renewed variable
  // moves to the end of the list.
  std::erase_if(vars, [&](const auto& v) { return v.first == name; });
  vars.emplace_back(name, std::move(*value));
  new_name.clear();
  new_expr.clear();
  error.reset();
}

std::optional<JsonValue> result_value(const JsonValue& reply) {
  if (!reply.is_object()) return std::nullopt;
  if (const JsonValue* p = reply.find("point")) return p->is_null() ? std::nullopt : std::optional<JsonValue>(*p);
  const JsonValue* v = reply.find("value");
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

std::string var_text(const JsonValue& value) {
  if (value.is_number()) return fmt_real(value.as_f64().value_or(0));
  const JsonArray* items = value.if_array();
  if (!items) return {};
  std::string out = "[";
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (i != 0) out += ',';
    // An element that is no number still keeps its comma, so the ones after it stay in position:
    // 1, null, 3 reads "[1,,3]".
    if ((*items)[i].is_number()) out += fmt_real((*items)[i].as_f64().value_or(0));
  }
  out += ']';
  return out;
}

std::string bracketed(std::string_view text) {
  // Without a comma the text is taken as a single value: "5" stays "5", while "1,2" becomes
  // "[1,2]".
  if (text.find(',') == std::string_view::npos) return std::string(text);
  if (text.starts_with('[') && text.ends_with(']')) return std::string(text);
  return "[" + std::string(text) + "]";
}

bool continues(std::string_view input) {
  if (input.empty()) return true;
  // After an operator, an opening bracket, a comma or a space a value can follow, so "2*" is
  // continued; "25" is complete and gets replaced.
  return std::string_view(" (*+,-/[^").find(input.back()) != std::string_view::npos;
}

std::string paste_text(std::string_view input) {
  std::string_view text = trim_white_space(input);
  while (!text.empty() && text.front() == '[') text.remove_prefix(1);
  while (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return std::string(text);
}

void import_pick(State& state, std::span<const std::string> history, bool command_active) {
  // While a command is active the mark is kept, and the check is made again on the next call.
  if (!state.pick_mark || command_active) return;
  const std::size_t mark = *state.pick_mark;
  // Cleared before the search, whether or not a line is found, so a cancelled pick also frees the
  // pick buttons.
  state.pick_mark.reset();
  const std::size_t n = history.size();
  // Lines dropped meanwhile: only the newest 20 are looked at.
  const std::size_t first = mark > n ? (n < 20 ? 0 : n - 20) : mark;
  // Runs from the newest line back and stops at the first match. Using i as one past the line
  // avoids unsigned wrap at zero. With mark 50 and 53 lines it looks at 52, 51 and 50; had the
  // history shrunk to 30 lines, it would look at 29 down to 10.
  for (std::size_t i = n; i > first; --i) {
    const std::string& line = history[i - 1];
    if (line.size() < kPickPrefix.size() || !line.starts_with(kPickPrefix)) continue;
    const std::string text = bracketed(trim_white_space(std::string_view(line).substr(kPickPrefix.size())));
    // An echoed "1,2" turns the input "2*" into "2*[1,2]", but replaces the input "7" with
    // "[1,2]".
    if (continues(state.input)) {
      state.input += text;
    } else {
      state.input = text;
    }
    return;
  }
}

}  // namespace kavrel::ui::palettes::quickcalc
