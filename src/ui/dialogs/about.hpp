// The About box: name, version, description, maker, licence and the
// libraries the program is built with, and the two credits tabs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavrel::ui::credits {
struct Gui;
}

namespace kavrel::ui::dialogs {

enum class AboutTab : std::uint8_t { About = 0, Contributors = 1, Models = 2 };

// The program's version, as the command line's version option prints it.
const char* program_version();

// "0.5.0 (build)", or the version alone without a build identifier.
std::string version_text(std::string_view build_id);

// One library the program links or runs, and its licence.
struct Library {
  std::string_view name;
  std::string_view licence;
};
std::span<const Library> libraries();

void about(credits::Gui& gui, std::string_view build_id, bool& open);

}  // namespace kavrel::ui::dialogs
