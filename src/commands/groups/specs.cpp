// The group family's registry rows, in their fixed order.
#include <vector>

#include "commands/groups/groups.hpp"
#include "commands/rows.hpp"

namespace kavrel::commands::groups {

namespace {

// Produces the registry rows for the group commands and exposes them as a read-only span. The
// builder fills a local vector, finishes one row by hand because it needs extra fields, and
// returns the vector by value. The accessor keeps that vector in a function-local static, so the
// rows are built on the first call and later calls return a view of the same storage.
std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // The order of this list is the order callers see through specs(); the pickstyle row is appended
  // after it and so comes last.
  std::vector<CommandSpec> rows{
      family_row("group", "Group", V{"Tools", "Group"}, V{"g"},
                 "{name? (default: an unnamed group *A1, *A2\u2026), "
                 "description?, handles? (default the selection), "
                 "selectable?: bool (default true)} \u2192 {name, members}",
                 make_group, run_group, true),
      family_row("ungroup", "Ungroup", V{"Tools", "Ungroup"}, {},
                 "{name?: \"G1\" | \"G1,G2\" | [names]} | {handles?} (default "
                 "the selection: every group holding one of "
                 "the objects) \u2192 {ungrouped: [names]}",
                 make_ungroup, run_ungroup, true),
      family_row("groupedit", "Group Edit", {}, {},
                 "{name, add?: [handles], remove?: [handles], rename?: new "
                 "name} \u2192 {name, members}. Removing every "
                 "member deletes the group.",
                 make_groupedit, run_groupedit, true),
      family_row("groups.list", "List Groups", {}, {},
                 "{} \u2192 {groups: [{name, description, selectable, unnamed, "
                 "members: [handles]}]}",
                 nullptr, run_list, false),
      family_row("-group", "Group Options", {}, V{"-g"},
                 "{option?: \"create\" (default) | \"?\" | \"order\" | \"add\" "
                 "| \"remove\" | \"explode\" | \"rename\" | "
                 "\"selectable\", name?, ...}: create {name?, description?, "
                 "handles?, selectable?}; ? {name?: \"A*,B\" "
                 "(default *)} \u2192 {groups}; order {name, from, to, count?: "
                 "1} (0-based positions); add/remove {name, "
                 "handles? (default the selection)}; explode {name}; rename "
                 "{name, newName}; selectable {name, "
                 "selectable?: bool (default: toggle)}",
                 dash::make_machine, dash::run, true),
  };
  // Kept as a named local because its shortcut, availability and transparency are assigned after
  // family_row returns.
  CommandSpec pick = family_row("pickstyle", "Group Selection", {}, {},
                                "{value?: 0 none | 1 group selection | 2 "
                                "associative hatch | 3 both} (no value: group "
                                "selection on/off) \u2192 {value, message}",
                                pick::make_machine, pick::run, false);
  pick.shortcut = "Cmd+Shift+A";
  pick.available = commands::always;
  pick.transparent = true;
  // This must follow the assignments above: once pick is moved from, setting its fields would no
  // longer reach the stored row.
  rows.push_back(std::move(pick));
  return rows;
}

} // namespace

std::span<const CommandSpec> specs() {
  // The static gives the returned span a lifetime beyond the call, and const keeps the vector from
  // growing and moving the rows under it.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

} // namespace kavrel::commands::groups
