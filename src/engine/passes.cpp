// The after-command passes; empty until their command families land.
#include "engine/passes.hpp"

namespace kavrel::engine::passes {

void groups(Session& /*session*/, const SharedDrawing* /*start*/) {}
void constraints(Session& /*session*/, const SharedDrawing* /*start*/, bool /*solve*/) {}
void assoc(Session& /*session*/, const SharedDrawing* /*start*/, bool /*had_start*/, std::uint64_t /*uid*/) {}

}  // namespace kavrel::engine::passes
