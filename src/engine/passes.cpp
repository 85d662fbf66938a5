// The after-command passes; group upkeep and the constraint pass stay empty
// until their command families land.
#include "engine/passes.hpp"

#include "engine/assoc.hpp"

namespace kavrel::engine::passes {

void groups(Session& /*session*/, const SharedDrawing* /*start*/) {}
void constraints(Session& /*session*/, const SharedDrawing* /*start*/, bool /*solve*/) {}
void assoc(Session& session, const SharedDrawing* start, bool had_start, std::uint64_t uid) {
  engine::assoc::after_command(session, start, /*check_document=*/had_start, uid);
}

}  // namespace kavrel::engine::passes
