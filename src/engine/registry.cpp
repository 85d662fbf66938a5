// The command registry, name and alias resolution, availability checks and
// the JSON parameter helpers of scripted commands.
#include "engine/registry.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "engine/command_hooks.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {

// Hot, with the checks below.
[[gnu::hot]] std::expected<void, std::string> CommandSpec::check(const Session& session) const {
  if (available == nullptr) return {};
  return available(session);
}

// The check runs once and its result feeds both "enabled" and "disabledReason", so the two agree
// within one answer.
JsonValue CommandSpec::info(const Session& session) const {
  JsonArray menu_items(menu.begin(), menu.end());
  JsonArray alias_items(aliases.begin(), aliases.end());
  const auto ok = check(session);
  JsonObject o = JsonObject::ordered({
      {"id", id},
      {"label", label},
      {"menu", std::move(menu_items)},
      {"shortcut", shortcut ? JsonValue(*shortcut) : JsonValue(nullptr)},
      {"aliases", std::move(alias_items)},
      {"params", params},
      {"interactive", factory != nullptr},
      {"enabled", ok.has_value()},
  });
  // Appended after the fixed keys, and only on refusal: a reader should expect the key to be
  // absent for an enabled command.
  if (!ok) o.push_back("disabledReason", ok.error());
  return o;
}

}  // namespace kavrel::engine

namespace kavrel::commands {

// [SECTION] Registry

const std::vector<CommandSpec>& command_specs() {
  // Built once (a function-local static is initialised under a once-only
  // guard) from the families' rows, each block in its module's order.
  static const std::vector<CommandSpec> rows = [] {
    // The hook is read during the first call only. If it is null then, the list stays empty for
    // the rest of the process, so the hooks must be in place before anything asks for the rows.
    const auto families = command_hooks().rows;
    return families != nullptr ? families() : std::vector<CommandSpec>{};
  }();
  return rows;
}

// The user alias file's aliases come before the rows' own.
Registry Registry::global() { return Registry{command_specs(), command_hooks().user_alias}; }

// Only the typed text is lower-cased, so a row whose id held a capital would not be found. The
// pointer leads into the storage behind the span, not into the Registry, and stays good after the
// Registry is gone.
const CommandSpec* Registry::find(std::string_view text) const {
  const std::string lower = ascii_lowercase(text);
  for (const auto& row : rows) {
    if (row.id == lower) return &row;
  }
  return nullptr;
}

std::string Registry::resolve_alias(std::string_view text) const {
  std::string lower = ascii_lowercase(text);
  // Ids come first, so a user alias spelled like a command id does not redirect that command.
  if (find(lower) != nullptr) return lower;
  if (user_alias != nullptr) {
    // The user table's answer is returned as it stands, without a look at whether a row has that
    // id.
    if (auto mapped = user_alias(lower)) return std::move(*mapped);
  }
  for (const auto& row : rows) {
    // Rows are searched in order, so when two rows share an alias the earlier one gets it.
    for (const auto alias : row.aliases) {
      if (ascii_iequals(alias, text)) return std::string(row.id);
    }
  }
  // Unknown text is no error here: it comes back lower-cased, and a caller learns from find
  // whether it names a command.
  return lower;
}

// The temporary Registry ends with this statement, but the pointer leads into the static rows,
// which last as long as the process.
const CommandSpec* find_command(std::string_view text) { return Registry::global().find(text); }
std::string resolve_alias(std::string_view text) { return Registry::global().resolve_alias(text); }

// [SECTION] Availability

// The checks run for every row with a menu place each time a menu is made:
// they are marked hot so that they sit beside the menu's own code, and make
// their reasons through one function there (the string constructor's
// copies lie elsewhere in the program). A process's first run of a page of
// code cost 10-80 us on the virtual machines measured, most of a first menu.
[[gnu::hot, gnu::noinline]] std::unexpected<std::string> refuse(std::string_view reason) {
  return std::unexpected(std::string(reason));
}

[[gnu::hot]] std::expected<void, std::string> always(const Session& /*session*/) { return {}; }

[[gnu::hot]] std::expected<void, std::string> has_doc(const Session& session) {
  if (!session.has_document()) return refuse("no drawing open");
  return {};
}

[[gnu::hot]] std::expected<void, std::string> has_selection(const Session& session) {
  // Tested before the selection, both to give the more basic reason and because state() is
  // dereferenced on the next line.
  if (!session.has_document()) return refuse("no drawing open");
  if (session.state()->selection.empty()) return refuse("nothing selected");
  return {};
}

// [SECTION] Parameters

EngineError bad(std::string_view id, std::string_view message) {
  return EngineError::invalid_params(std::string(id), std::string(message));
}

namespace {

// Takes a pointer, null included, so callers can pass the result of find straight in. Numbers held
// as text, such as "5", are not converted.
std::optional<double> finite_number(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const double d = v->if_number()->as_f64();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::string backticked(std::string_view key) {
  std::string out(1, '`');
  out.append(key);
  out.push_back('`');
  return out;
}

}  // namespace

// Has three outcomes: an empty optional when the key is missing or null, the number when it fits,
// and an error for anything else. Unlike f64_or, a value of the wrong type is reported, not
// replaced.
std::expected<std::optional<double>, EngineError> size_param(std::string_view id, const JsonValue& params,
                                                             std::string_view key, bool allow_zero) {
  const JsonValue* v = params.find(key);
  if (v == nullptr || v->is_null()) return std::optional<double>{};
  // A value of 0 passes only with allow_zero; without it, 0 for key "radius" fails with "`radius`
  // must be positive".
  if (const auto d = finite_number(v); d && (*d > 0 || (allow_zero && *d == 0))) return std::optional<double>{*d};
  return std::unexpected(bad(id, backticked(key) + " must be " + (allow_zero ? "zero or positive" : "positive")));
}

std::optional<geom::Vec2> point_value(const JsonValue& value) {
  // Reads the text with default angle settings and the origin as last point, so "@3,4" equals
  // "3,4" and a lone "@" is (0,0). The session's own last point plays no part.
  if (const auto* s = value.if_string()) return prompt::parse_point_with(*s, AngleSettings{}, geom::Vec2{0, 0});
  if (const auto* a = value.if_array()) {
    // Elements after the second are not looked at: [1, 2, "x"] is the point (1,2).
    if (a->size() < 2) return std::nullopt;
    const auto x = finite_number(&(*a)[0]);
    const auto y = finite_number(&(*a)[1]);
    if (!x || !y) return std::nullopt;
    return geom::Vec2{*x, *y};
  }
  if (value.is_object()) {
    // A missing coordinate arrives as a null pointer, which finite_number turns into no value, so
    // {"x": 1} is not a point.
    const auto x = finite_number(value.find("x"));
    const auto y = finite_number(value.find("y"));
    if (!x || !y) return std::nullopt;
    return geom::Vec2{*x, *y};
  }
  return std::nullopt;
}

std::optional<geom::Vec2> point_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  if (v == nullptr) return std::nullopt;
  return point_value(*v);
}

// An empty array gives an empty list, which differs from nothing: callers that need a minimum
// number of points must check the size themselves.
std::optional<std::vector<geom::Vec2>> points_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  if (v == nullptr || !v->is_array()) return std::nullopt;
  std::vector<geom::Vec2> out;
  out.reserve(v->if_array()->size());
  for (const auto& e : *v->if_array()) {
    const auto p = point_value(e);
    if (!p) return std::nullopt;
    out.push_back(*p);
  }
  return out;
}

std::vector<geom::Vec2> distinct_points(std::span<const geom::Vec2> points) {
  std::vector<geom::Vec2> out;
  for (const auto& p : points) {
    // Compares with the last point kept, not the previous input, so tiny steps add up: x at 0,
    // 0.6e-12 and 1.2e-12 keeps the first and third. Equal points that are not neighbours both
    // stay, such as the first and last of a closed ring.
    if (!out.empty() && std::hypot(p.x - out.back().x, p.y - out.back().y) <= 1e-12) continue;
    out.push_back(p);
  }
  return out;
}

double f64_or(const JsonValue& params, std::string_view key, double def) {
  return finite_number(params.find(key)).value_or(def);
}

// Only a real JSON boolean counts; 1 or "true" yields the default without an error.
bool bool_or(const JsonValue& params, std::string_view key, bool def) {
  const JsonValue* v = params.find(key);
  if (v == nullptr || !v->is_bool()) return def;
  return *v->if_bool();
}

std::expected<double, EngineError> f64_req(std::string_view id, const JsonValue& params, std::string_view key) {
  if (const auto d = finite_number(params.find(key))) return *d;
  return std::unexpected(bad(id, backticked(key) + " (number) is required"));
}

std::expected<geom::Vec2, EngineError> point_req(std::string_view id, const JsonValue& params,
                                                 std::string_view key) {
  if (const auto p = point_param(params, key)) return *p;
  return std::unexpected(bad(id, backticked(key) + " ([x, y]) is required"));
}

// The view points at the string inside params and must not be used once that object is changed or
// destroyed. An empty string is returned as an empty view, not as nothing.
std::optional<std::string_view> str_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string_view(*v->if_string());
}

namespace {

// Text is read as hexadecimal and a number by its value, so "10" is handle 16 while 10 is handle
// 10.
std::optional<doc::Handle> handle_value(const JsonValue& v) {
  if (const auto* s = v.if_string()) return doc::Handle::parse_hex(*s);
  if (const auto u = v.as_u64()) return doc::Handle(*u);
  return std::nullopt;
}

EngineError not_a_handle(std::string_view key, const JsonValue& v) {
  return EngineError::message(backticked(key) + ": " + to_json(v) + " is not an object handle (a hex string such as \"1A2\")");
}

}  // namespace

std::expected<std::vector<doc::Handle>, EngineError> targets(const Session& session, const JsonValue& params) {
  // "handles" wins even when "handle" is given too; null counts as missing for both keys.
  if (const JsonValue* hs = params.find("handles"); hs != nullptr && !hs->is_null()) {
    const auto* arr = hs->if_array();
    if (arr == nullptr) {
      return std::unexpected(
          EngineError::message("`handles` must be an array of object handles, got " + to_json(*hs)));
    }
    std::vector<doc::Handle> out;
    out.reserve(arr->size());
    // One bad element fails the whole call, so a command does not act on part of a list. Order and
    // duplicates are kept, nothing here looks the handles up in the drawing, and an empty array
    // returns an empty list without falling back to the selection.
    for (const auto& e : *arr) {
      const auto h = handle_value(e);
      if (!h) return std::unexpected(not_a_handle("handles", e));
      out.push_back(*h);
    }
    return out;
  }
  if (const JsonValue* h = params.find("handle"); h != nullptr && !h->is_null()) {
    const auto one = handle_value(*h);
    if (!one) return std::unexpected(not_a_handle("handle", *h));
    return std::vector<doc::Handle>{*one};
  }
  // Reached only when neither key holds a value.
  return session.selection();
}

}  // namespace kavrel::commands
