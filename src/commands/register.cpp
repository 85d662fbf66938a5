// The hooks the command families lend the engine.
#include "commands/register.hpp"

#include "commands/constraints/constraints.hpp"
#include "commands/families.hpp"
#include "commands/file/pgp.hpp"
#include "commands/groups/groups.hpp"
#include "commands/hatch/hatch.hpp"
#include "engine/command_hooks.hpp"

namespace kavrel::commands {

namespace {

// Runs the hatch update on the drawing before and after a command, then moves its changed list and
// messages into the engine's own result type, so the engine needs no hatch header.
engine::assoc::HatchUpkeep refit_hatches(const doc::Drawing& before, const doc::Drawing& after) {
  commands::hatch::assoc::Update u = commands::hatch::assoc::update(before, after);
  return engine::assoc::HatchUpkeep{std::move(u.changed), std::move(u.messages)};
}

}  // namespace

// The hooks go in as one value through designated initialisers, which must keep the field order of
// CommandHooks.
void register_all() {
  engine::install_command_hooks(engine::CommandHooks{
      .rows = commands::family_rows,
      .user_alias = commands::file::pgp::user_alias,
      .groups_pass = commands::groups::after_command,
      .expand_groups = commands::groups::pick::expand,
      .constraints_pass = commands::constraints::after_command,
      .hatch_upkeep = refit_hatches,
      .warm_hatch_upkeep = commands::hatch::assoc::warm,
  });
}

}  // namespace kavrel::commands
