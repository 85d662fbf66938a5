// The hatch step of the after-command association pass. Refitting a hatch to
// its boundary objects belongs to the hatching commands, which fill this in;
// until they land, associative hatches are left as they are.
#include "engine/assoc.hpp"

namespace kavrel::engine::assoc {

HatchUpkeep hatch_upkeep(const doc::Drawing& /*before*/, const doc::Drawing& /*after*/) { return {}; }

}  // namespace kavrel::engine::assoc
