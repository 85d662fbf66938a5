// Echoing a many-line text (a result's message, a listing) on the command
// line, one history line per line of it.
#pragma once

#include <string_view>

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands {

// Every line of the text, empty ones and an empty text too; a carriage return
// ending a line is dropped.
void echo_lines(engine::Session& session, std::string_view text);

}  // namespace kavrel::commands
