// Commands that run from their parameters alone, started by name (a menu
// entry, a typed word) with none given: a machine asks for each one on the
// command line and then runs the scripted form with the answers.
//
// Call flow of AskRun:
//   begin ─► (a selection step and a selection made first: taken) ─► ask
//   ask ─► { prompt ─► input (a "?" lists the names and asks again) }* ─► run ─► Done
//   Enter at a question without a default ends it without a change.
#pragma once

#include <optional>
#include <string_view>

#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::ask {

// Starts the command a bare typed or clicked name stands for as Session::start
// does, with the asking machine, when the table names it and its row has no
// machine; none otherwise (the caller starts it the usual way). Scripted
// calls and the engine's own command line keep running these rows at once.
[[nodiscard]] std::optional<Result> start(Session& session, std::string_view name);

// Whether the table asks for the parameters of the row with this id.
[[nodiscard]] bool asks(std::string_view id);

}  // namespace kavrel::commands::ask
