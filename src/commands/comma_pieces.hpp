// The pieces of a comma list the commands take (names, patterns), typed or
// given as one string.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::commands {

// The trimmed, non-empty pieces in order, at most `most` of them.
std::vector<std::string> comma_pieces(std::string_view text,
                                      std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace kavrel::commands
