// The command registry: one row per command (names, menu path, aliases, the
// scripted form, the machine factory, availability and flags), name and
// alias resolution, the availability checks and the helpers with which every
// scripted command reads its JSON parameters and reports bad ones.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

class Session;
class Interactive;

// One registry row. Texts are static; rows are plain values.
struct CommandSpec {
  using Factory = std::expected<std::unique_ptr<Interactive>, EngineError> (*)(const Session&);
  using Available = std::expected<void, std::string> (*)(const Session&);
  using Run = std::expected<JsonValue, EngineError> (*)(Session&, const JsonValue&);

  std::optional<std::string_view> shortcut;
  std::string_view id;     // lower case; sub-commands dotted
  std::string_view label;  // shown in menus and lists
  std::vector<std::string_view> menu;
  std::vector<std::string_view> aliases;
  std::string_view params;  // one-line description of the JSON form
  Factory factory = nullptr;  // set exactly when the command runs interactively
  Available available = nullptr;
  Run run = nullptr;
  bool modifies = false;
  bool transparent = false;

  // The row's availability now; a row without a check is always available.
  [[nodiscard]] std::expected<void, std::string> check(const Session& session) const;
  // {"id","label","menu","shortcut","aliases","params","interactive",
  // "enabled"[,"disabledReason"]} in this order; runs the check now.
  JsonValue info(const Session& session) const;
};

}  // namespace kavrel::engine

namespace kavrel::commands {

// The user alias table's answer for an ASCII-lower-cased word.
using UserAlias = std::optional<std::string> (*)(std::string_view word);

// The rows a session resolves commands against, with the user alias table.
struct Registry {
  std::span<const CommandSpec> rows;
  UserAlias user_alias = nullptr;

  // The process-wide registry.
  static Registry global();

  // The row whose id equals the ASCII-lower-cased text; aliases are not
  // consulted and nothing is trimmed.
  const CommandSpec* find(std::string_view text) const;
  // The command id typed text stands for: an id, else a user alias, else a
  // built-in alias; otherwise the lower-cased text itself.
  std::string resolve_alias(std::string_view text) const;
};

// The process-wide rows, built once on first use and never changed.
const std::vector<CommandSpec>& command_specs();
const CommandSpec* find_command(std::string_view text);
std::string resolve_alias(std::string_view text);

// [SECTION] Availability checks
// A check's refusal with this reason.
[[nodiscard]] std::unexpected<std::string> refuse(std::string_view reason);
[[nodiscard]] std::expected<void, std::string> always(const Session& session);
// "no drawing open" without an active document.
[[nodiscard]] std::expected<void, std::string> has_doc(const Session& session);
// "no drawing open", or "nothing selected" with an empty selection.
[[nodiscard]] std::expected<void, std::string> has_selection(const Session& session);

// [SECTION] Parameters
// A JSON number is read as a double whatever its stored form; a missing key
// and a value of the wrong type are alike unless said otherwise.

// "invalid parameters for `{id}`: {message}".
EngineError bad(std::string_view id, std::string_view message);

// An optional positive size (zero allowed with the flag); a bad value fails
// with "`{key}` must be positive" or "... zero or positive".
[[nodiscard]] std::expected<std::optional<double>, EngineError> size_param(std::string_view id,
                                                                           const JsonValue& params,
                                                                           std::string_view key, bool allow_zero);
// A point from "x,y" text (relative forms against the origin), [x, y, ...]
// or {"x", "y"}; both coordinates finite.
std::optional<geom::Vec2> point_value(const JsonValue& value);
std::optional<geom::Vec2> point_param(const JsonValue& params, std::string_view key);
// Every element a point, else nothing.
std::optional<std::vector<geom::Vec2>> points_param(const JsonValue& params, std::string_view key);
// Drops a point within 1e-12 of the last one kept.
std::vector<geom::Vec2> distinct_points(std::span<const geom::Vec2> points);
double f64_or(const JsonValue& params, std::string_view key, double def);
bool bool_or(const JsonValue& params, std::string_view key, bool def);
[[nodiscard]] std::expected<double, EngineError> f64_req(std::string_view id, const JsonValue& params,
                                                         std::string_view key);
[[nodiscard]] std::expected<geom::Vec2, EngineError> point_req(std::string_view id, const JsonValue& params,
                                                               std::string_view key);
// A view into the parameter object.
std::optional<std::string_view> str_param(const JsonValue& params, std::string_view key);
// "handles", else "handle", else the active document's selection.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> targets(const Session& session,
                                                                           const JsonValue& params);

}  // namespace kavrel::commands
