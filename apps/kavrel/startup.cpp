// Start-up inputs: arguments, environment, settings directory, version.
#include "startup.hpp"

#include <cstdlib>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "build_id.hpp"

namespace kavrel::app {

std::string_view build_id() { return KAVREL_BUILD_ID; }

std::string version_line() { return std::string("kavrel ") + KAVREL_VERSION + " (" + KAVREL_BUILD_ID + ")"; }

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> config_dir() {
  if (auto dir = env("KAVREL_CONFIG_DIR"); dir && !dir->empty()) return std::filesystem::path(*dir);
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / "kavrel";
  }
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".config" / "kavrel";
  return std::nullopt;
}

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::uint16_t> control_port_from(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  if (auto port = parse_port(*value)) return port;
  log_warn("kavrel", "{}: {} is not a port number; the control channel is off", name,
           to_json(JsonValue(utf8_lossy(*value))));
  return std::nullopt;
}

std::string_view usage_text() {
  return "Usage: kavrel [OPTION]... [DRAWING]...\n"
         "Opens the drawings (DXF, or DWG through the converter) in the Kavrel drafting window.\n"
         "\n"
         "  --sample          open the sample drawing first\n"
         "  --control PORT    take control requests on 127.0.0.1:PORT (0: any free port)\n"
         "  -V, --version     print the version and exit\n"
         "  -h, --help        print this help and exit\n"
         "  --                every later argument is a drawing, even one starting with -\n"
         "\n"
         "Environment: KAVREL_CONFIG_DIR (settings folder), KAVREL_CONTROL_PORT, KAVREL_VSYNC, KAVREL_LOCALE.\n";
}

StartArgs parse_args(std::span<const char* const> args) {
  StartArgs out;
  if (auto port = env("KAVREL_CONTROL_PORT")) {
    out.control_port = control_port_from("KAVREL_CONTROL_PORT", utf8_lossy(*port));
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--sample") {
      out.sample = true;
    } else if (arg == "--control") {
      std::optional<std::string> value;
      if (i + 1 < args.size()) value = utf8_lossy(args[++i]);
      out.control_port = control_port_from("--control", value);
    } else if (arg == "--version" || arg == "-V") {
      out.version = true;
      return out;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
      return out;
    } else if (arg == "--") {
      for (++i; i < args.size(); ++i) out.paths.push_back(utf8_lossy(args[i]));
      return out;
    } else if (arg.size() > 1 && arg.front() == '-') {
      out.unknown_option = utf8_lossy(arg);
      return out;
    } else {
      out.paths.push_back(utf8_lossy(arg));
    }
  }
  return out;
}

PresentMode surface_config(const std::optional<std::string>& value) {
  if (!value) return PresentMode::AutoVsync;
  const std::string v = ascii_lowercase(trim_white_space(*value));
  if (v == "0" || v == "no" || v == "off" || v == "false") return PresentMode::AutoNoVsync;
  return PresentMode::AutoVsync;
}

}  // namespace kavrel::app
