// What the process reads before any window exists: the command line, the
// environment variables that steer start-up, the settings directory and the
// version line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::app {

// "kavrel 0.5.0 (<40 hex digits of the commit>)".
// The build identifier fixed at build time (40 lower-case hex digits).
std::string_view build_id();
std::string version_line();

// The value of an environment variable, or none when it is not set.
std::optional<std::string> env(const char* name);

// The settings directory: KAVREL_CONFIG_DIR when set and not empty, else
// $XDG_CONFIG_HOME/kavrel (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/kavrel; none without any of them.
std::optional<std::filesystem::path> config_dir();

// The port in `value` ("+08080" with blanks around it is 8080; 0 is a port).
// A bad value logs "{name}: "{value}" is not a port number; the control
// channel is off" and gives none; an absent value gives none silently.
std::optional<std::uint16_t> control_port_from(std::string_view name, const std::optional<std::string>& value);

// What the command line asks for.
struct StartArgs {
  std::vector<std::string> paths;  // drawings to open, in order
  std::optional<std::uint16_t> control_port;
  bool sample = false;
  bool version = false;  // print the version line and stop
  bool help = false;     // print the usage and stop
  // The first argument that looks like an option and is none: an error.
  std::optional<std::string> unknown_option;
};

// What "--help" prints.
std::string_view usage_text();

// Reads KAVREL_CONTROL_PORT first, then the arguments after the program name.
// "--control" takes the next argument whatever it is (no port when missing or
// bad, replacing an earlier one); "--version"/"-V" and "--help"/"-h" stop the
// walk, and so does any other argument that starts with "-" (an unknown
// option); after "--" every argument is a drawing path; anything else is a
// drawing path. Arguments that are not valid UTF-8 are repaired.
StartArgs parse_args(std::span<const char* const> args);

// Vertical synchronisation from KAVREL_VSYNC's text: "1", "on", "yes",
// "true" on; "0", "no", "off", "false" off (trimmed, any case); else on.
enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync };
PresentMode surface_config(const std::optional<std::string>& value);

}  // namespace kavrel::app
