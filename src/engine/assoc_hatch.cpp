// The hatch step of the after-command association pass: associative hatches
// are refitted to their boundary objects by the hatching commands' upkeep,
// which they install as a hook.
#include "engine/assoc.hpp"
#include "engine/command_hooks.hpp"

namespace kavrel::engine::assoc {

HatchUpkeep hatch_upkeep(const doc::Drawing& before, const doc::Drawing& after) {
  const auto upkeep = command_hooks().hatch_upkeep;
  return upkeep != nullptr ? upkeep(before, after) : HatchUpkeep{};
}

void warm_hatch_upkeep(const doc::Drawing& d) {
  if (const auto warm = command_hooks().warm_hatch_upkeep) warm(d);
}

}  // namespace kavrel::engine::assoc
