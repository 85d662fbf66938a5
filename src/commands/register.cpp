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

engine::assoc::HatchUpkeep refit_hatches(const doc::Drawing& before, const doc::Drawing& after) {
  engine::cmd::hatch::assoc::Update u = engine::cmd::hatch::assoc::update(before, after);
  return engine::assoc::HatchUpkeep{std::move(u.changed), std::move(u.messages)};
}

}  // namespace

void register_all() {
  namespace cmd = engine::cmd;
  engine::install_command_hooks(engine::CommandHooks{
      .rows = cmd::family_rows,
      .user_alias = cmd::file::pgp::user_alias,
      .groups_pass = cmd::groups::after_command,
      .expand_groups = cmd::groups::pick::expand,
      .constraints_pass = cmd::constraints::after_command,
      .hatch_upkeep = refit_hatches,
      .warm_hatch_upkeep = cmd::hatch::assoc::warm,
  });
}

}  // namespace kavrel::commands
