// What the command families lend the engine's core: the registry's rows and
// the user alias table, and the steps the core runs around commands (group
// upkeep and group picking, the constraint pass, the refit of associative
// hatches). The command library installs them once at start-up, before the
// first session; until then the registry has no rows and every step leaves
// the drawing as it is. Only function pointers: installing is safe from a
// static initialiser, and the rows are still built on first use.
#pragma once

#include <vector>

#include "engine/assoc.hpp"
#include "engine/doc_state.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {

struct CommandHooks {
  // Every family's rows in registry order.
  std::vector<CommandSpec> (*rows)() = nullptr;
  commands::UserAlias user_alias = nullptr;
  // Removes vanished members from the active drawing's groups.
  void (*groups_pass)(Session& s, const SharedDrawing* before) = nullptr;
  // The picked handles followed by the other members of their groups.
  std::vector<doc::Handle> (*expand_groups)(const Session& s, std::vector<doc::Handle> handles) = nullptr;
  // Keeps the parametric constraints up to date; solves when `modified`.
  void (*constraints_pass)(Session& s, const SharedDrawing* before, bool modified) = nullptr;
  assoc::HatchUpkeep (*hatch_upkeep)(const doc::Drawing& before, const doc::Drawing& after) = nullptr;
  void (*warm_hatch_upkeep)(const doc::Drawing& d) = nullptr;
};

// Replaces the installed hooks; call before the first session and the first
// registry lookup.
void install_command_hooks(const CommandHooks& hooks);
const CommandHooks& command_hooks();

}  // namespace kavrel::engine
