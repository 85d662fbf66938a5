// The after-command passes: the group and constraint passes are the hooks
// their command families install; the association pass is the engine's own.
#include "engine/passes.hpp"

#include "engine/assoc.hpp"
#include "engine/command_hooks.hpp"

namespace kavrel::engine::passes {

void groups(Session& session, const SharedDrawing* start) {
  if (const auto pass = command_hooks().groups_pass) pass(session, start);
}
void constraints(Session& session, const SharedDrawing* start, bool solve) {
  if (const auto pass = command_hooks().constraints_pass) pass(session, start, solve);
}
void assoc(Session& session, const SharedDrawing* start, bool had_start, std::uint64_t uid) {
  engine::assoc::after_command(session, start, /*check_document=*/had_start, uid);
}

}  // namespace kavrel::engine::passes
