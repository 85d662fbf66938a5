// The after-command passes, each installed by its command family.
#include "engine/passes.hpp"

#include "engine/assoc.hpp"
#include "engine/cmd/constraints/constraints.hpp"
#include "engine/cmd/groups/groups.hpp"

namespace kavrel::engine::passes {

void groups(Session& session, const SharedDrawing* start) { cmd::groups::after_command(session, start); }
void constraints(Session& session, const SharedDrawing* start, bool solve) {
  cmd::constraints::after_command(session, start, solve);
}
void assoc(Session& session, const SharedDrawing* start, bool had_start, std::uint64_t uid) {
  engine::assoc::after_command(session, start, /*check_document=*/had_start, uid);
}

}  // namespace kavrel::engine::passes
