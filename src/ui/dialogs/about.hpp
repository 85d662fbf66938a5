// The About box: name, version, description, the maker's links and licence,
// and the two credits tabs.
#pragma once

#include <cstdint>

namespace kavrel::ui::credits {
struct Gui;
}

namespace kavrel::ui::dialogs {

enum class AboutTab : std::uint8_t { About = 0, Contributors = 1, Models = 2 };

// The program's version, as the command line's version option prints it.
const char* program_version();

void about(credits::Gui& gui, bool& open);

}  // namespace kavrel::ui::dialogs
