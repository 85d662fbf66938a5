// Echoing a many-line text on the command line.
#include "commands/echo_lines.hpp"

#include <string>

#include "engine/session.hpp"

namespace kavrel::commands {

void echo_lines(engine::Session& session, std::string_view text) {
  while (true) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    session.echo(std::string(line));
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace kavrel::commands
