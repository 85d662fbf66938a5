// Object groups: the name rules, naming of unnamed groups, lookups by name
// and by member, the operations that create, extend, shrink, rename and
// dissolve groups, the listings, the upkeep pass after commands, and the
// command rows of GROUP, UNGROUP, GROUPEDIT, groups.list, -GROUP (dash.cpp)
// and PICKSTYLE (pick.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/handle.hpp"
#include "engine/doc_state.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::groups {

inline constexpr std::size_t kMaxGroups = 100000;
inline constexpr std::size_t kMaxHandles = 1000000;

// The family's six rows.
std::span<const CommandSpec> specs();

// [SECTION] Lookups

// `name` already trimmed: below 256 bytes, not empty, no leading "*", no
// control characters and none of < > / \ " : ; ? * | , = `.
bool valid_name(std::string_view name);
// The group whose name equals the trimmed text exactly, else the first whose
// name equals it ignoring ASCII case: a file may hold names that differ only
// in case, and the one typed exactly is the one meant.
std::optional<std::size_t> find(const doc::Drawing& drawing, std::string_view name);
// Indices of the groups holding `h`, the last group first.
std::vector<std::size_t> groups_of(const doc::GroupList& groups, doc::Handle h);
// The most recent group holding the first picked object that is in any.
std::optional<std::size_t> picked_group(const doc::GroupList& groups, std::span<const doc::Handle> handles);
// The handles that name entities of model space or a layout, first
// occurrences only, in order.
std::vector<doc::Handle> existing(const doc::Drawing& drawing, std::span<const doc::Handle> handles);
// "*A" and the smallest number no group name takes (ignoring case).
std::string next_unnamed(const doc::GroupList& groups);
// The handle array under `key` (first million elements); empty when the key
// is missing or null. Errors are reported for `groupedit`.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> handles_at(const JsonValue& params,
                                                                              std::string_view key);
// "{name}: {description}, {n} object(s), selectable" per group (first 100,000).
std::vector<std::string> list_lines(const doc::GroupList& groups, const doc::Drawing& drawing);

// [SECTION] Operations on the active drawing

[[nodiscard]] std::expected<std::string, EngineError> create(Session& s, std::optional<std::string_view> name,
                                                             std::string_view description,
                                                             std::span<const doc::Handle> handles, bool selectable);
[[nodiscard]] std::expected<std::size_t, EngineError> add_members(Session& s, std::size_t index,
                                                                  std::span<const doc::Handle> handles);
// (members removed, group deleted).
[[nodiscard]] std::expected<std::pair<std::size_t, bool>, EngineError> remove_members(
    Session& s, std::size_t index, std::span<const doc::Handle> handles);
[[nodiscard]] std::expected<void, EngineError> rename(Session& s, std::size_t index, std::string_view new_name);
// The names of the dissolved groups, in the order of `indices`.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> ungroup(Session& s,
                                                                           std::span<const std::size_t> indices);
[[nodiscard]] std::expected<void, EngineError> echo_list(Session& s);
[[nodiscard]] std::expected<JsonValue, EngineError> run_list(Session& s, const JsonValue& params);

// The upkeep pass: drops members whose entities are gone and groups left
// empty. Returns at once when the command wrote nothing.
void after_command(Session& s, const SharedDrawing* before);

// [SECTION] Commands

[[nodiscard]] std::expected<JsonValue, EngineError> run_group(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_ungroup(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_groupedit(Session& s, const JsonValue& params);

using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;
MachinePtr make_group(const Session& s);
MachinePtr make_ungroup(const Session& s);
MachinePtr make_groupedit(const Session& s);

namespace dash {
[[nodiscard]] std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<std::size_t, EngineError> named(const Session& s, const JsonValue& params);
[[nodiscard]] std::expected<std::optional<std::uint64_t>, EngineError> usize_param(const JsonValue& params,
                                                                                  std::string_view key);
[[nodiscard]] std::expected<void, EngineError> reorder(Session& s, std::size_t index, std::uint64_t from,
                                                       std::uint64_t to, std::uint64_t count);
// The groups whose names match one of the comma-separated patterns (all
// groups for none), in list order.
std::vector<std::size_t> matching(const doc::GroupList& groups, std::string_view patterns);
MachinePtr make_machine(const Session& s);
}  // namespace dash

namespace pick {
[[nodiscard]] std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& params);
// The picked handles followed by the other members of their selectable
// groups (visible, in the current space) while group selection is on.
std::vector<doc::Handle> expand(const Session& s, std::vector<doc::Handle> handles);
MachinePtr make_machine(const Session& s);
}  // namespace pick

// [SECTION] Shared by the files of the family

// The invalid-parameters error of `id` as a failed result.
std::unexpected<EngineError> fail(std::string_view id, std::string message);
// The index of the group named `name` (trimmed, see find), or "no group
// named \"{name}\"" for `id`.
[[nodiscard]] std::expected<std::size_t, EngineError> index_named(const Session& s, std::string_view id,
                                                                  std::string_view name);
inline constexpr std::string_view kGroupId = "group";
inline constexpr std::string_view kGroupEditId = "groupedit";
inline constexpr std::string_view kUngroupId = "ungroup";
inline constexpr std::string_view kDashId = "-group";
inline constexpr std::string_view kPickstyleId = "pickstyle";

// The name in double quotes.
std::string in_quotes(std::string_view name);
// Keyword compared with its ASCII letters lower-cased.
bool is_kw(const Input& in, std::string_view lower);
// Whether the trimmed `typed` may name a new group; echoes why not.
bool new_name_ok(Session& s, std::string_view typed);
// The group named the trimmed `typed` (see find); echoes "No group named ..."
// when there is none.
std::optional<std::size_t> named_or_echo(Session& s, const doc::Drawing& d, std::string_view typed);
// The group of the picked objects (see picked_group), after clearing the
// selection; echoes why there is none.
std::optional<std::size_t> picked_or_echo(Session& s, const doc::Drawing& d, std::span<const doc::Handle> handles);
// The new name typed at the rename prompt of GROUPEDIT and -GROUP for the
// group named `name`: Enter ends, "?" lists the groups, a refused name is
// said and asked again; the rename itself ends the command.
[[nodiscard]] std::expected<Step, EngineError> rename_typed(Session& s, const Input& in, std::string_view id,
                                                            const std::string& name);

}  // namespace kavrel::commands::groups
