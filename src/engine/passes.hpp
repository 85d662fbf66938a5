// The passes that follow a command: group upkeep, the parametric constraint
// pass and the association pass, each installed by its command family.
#pragma once

#include <cstdint>

#include "engine/doc_state.hpp"

namespace kavrel::engine {

class Session;

namespace passes {

// Removes vanished members from the active drawing's groups.
void groups(Session& session, const SharedDrawing* start);
// Keeps the parametric constraints up to date; solves when `solve`.
void constraints(Session& session, const SharedDrawing* start, bool solve);
// Brings associative dimensions and hatches up to date.
void assoc(Session& session, const SharedDrawing* start, bool had_start, std::uint64_t uid);

}  // namespace passes
}  // namespace kavrel::engine
