// The command guard: a fault inside a command machine ends that command with
// an internal error, never the program.
#pragma once

#include <exception>
#include <string>

namespace kavrel::engine::guard {

// The text of a caught fault: the message of a Fault or any standard
// exception, or a thrown text (a string literal or std::string); "panic" for
// anything else.
std::string message(std::exception_ptr fault);

}  // namespace kavrel::engine::guard
