// The pieces of a comma list.
#include "commands/comma_pieces.hpp"

#include "base/utf8.hpp"

namespace kavrel::commands {

std::vector<std::string> comma_pieces(std::string_view text, std::size_t most) {
  std::vector<std::string> out;
  while (out.size() < most) {
    const auto comma = text.find(',');
    // Without a comma, substr(0, npos) takes all the remaining text.
    const std::string_view piece = trim_white_space(text.substr(0, comma));
    // Blank pieces don't count towards `most`: "a, ,b" with `most` 2 gives both a and b.
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace kavrel::commands
