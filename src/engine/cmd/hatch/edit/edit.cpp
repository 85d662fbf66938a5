// HATCHEDIT from JSON: pattern, scale, angle, style and origin of existing
// hatches, linking and unlinking their boundary objects, recreating their
// boundaries as polylines and separating them by outer loops.
#include "base/json.hpp"
#include "engine/cmd/hatch/hatch.hpp"
#include "engine/cmd/later.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::cmd::hatch::edit {

std::expected<JsonValue, EngineError> run_hatchedit(Session& s, const JsonValue& params) {
  return later_run(s, params);
}

MachinePtr make_machine(const Session& s) { return later_machine(s); }

}  // namespace kavrel::engine::cmd::hatch::edit
