// The after-command passes; the constraint pass stays empty until its
// command family lands.
#include "engine/passes.hpp"

#include "engine/assoc.hpp"
#include "engine/cmd/groups/groups.hpp"

namespace kavrel::engine::passes {

void groups(Session& session, const SharedDrawing* start) { cmd::groups::after_command(session, start); }
void constraints(Session& /*session*/, const SharedDrawing* /*start*/, bool /*solve*/) {}
void assoc(Session& session, const SharedDrawing* start, bool had_start, std::uint64_t uid) {
  engine::assoc::after_command(session, start, /*check_document=*/had_start, uid);
}

}  // namespace kavrel::engine::passes
