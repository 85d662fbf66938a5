// The hatch step of the after-command association pass: associative hatches
// are refitted to their boundary objects by the hatching commands' upkeep.
#include "engine/assoc.hpp"
#include "engine/cmd/hatch/hatch.hpp"

namespace kavrel::engine::assoc {

HatchUpkeep hatch_upkeep(const doc::Drawing& before, const doc::Drawing& after) {
  cmd::hatch::assoc::Update u = cmd::hatch::assoc::update(before, after);
  return HatchUpkeep{std::move(u.changed), std::move(u.messages)};
}

void warm_hatch_upkeep(const doc::Drawing& d) { cmd::hatch::assoc::warm(d); }

}  // namespace kavrel::engine::assoc
