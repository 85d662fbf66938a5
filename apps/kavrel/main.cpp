// Process entry of the kavrel program: logger, arguments and environment,
// log file, file hooks, then the window until it closes.
#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "app.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "commands/register.hpp"
#include "file_hooks.hpp"
#include "logging.hpp"
#include "startup.hpp"
#include "ui/platform/window_shell.hpp"

using namespace kavrel;

namespace {

std::string machine() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  return u.machine;
}

}  // namespace

int main(int argc, char** argv) {
  app::logging::AppLogger* logger = app::logging::install();
  commands::register_all();

  const app::StartArgs args = app::parse_args(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (args.version) {
    std::printf("%s\n", app::version_line().c_str());
    return 0;
  }
  if (args.help) {
    const std::string_view usage = app::usage_text();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (args.unknown_option) {
    std::fprintf(stderr, "kavrel: unknown option %s\nTry 'kavrel --help' for the options.\n",
                 kavrel::to_json(kavrel::JsonValue(*args.unknown_option)).c_str());
    return 2;
  }

  const std::optional<std::filesystem::path> config = app::config_dir();
  if (logger) {
    if (config) {
      if (auto file = logger->attach_dir(*config / "logs")) {
        log_info("kavrel", "{} ({} {}), log file {}", app::version_line(), "linux", machine(), file->string());
      } else {
        log_warn("kavrel", "no log file: {}", file.error());
      }
    } else {
      logger->stderr_only();
      log_warn("kavrel", "no log file: no settings directory (set KAVREL_CONFIG_DIR)");
    }
  }

  app::install_io();

  std::optional<std::string> vsync = app::env("KAVREL_VSYNC");
  if (vsync && !is_valid_utf8(*vsync)) vsync.reset();
  const app::PresentMode present = app::surface_config(vsync);

  ui::WindowOptions options;
  options.vsync = present == app::PresentMode::AutoVsync;
  static constexpr std::uint8_t kIconPng[] = {
#include "icon_png.inc"
  };
  if (auto icon = ui::decode_icon(kIconPng)) {
    options.icon = std::move(*icon);
  } else {
    log_warn("kavrel", "app icon: {}", icon.error());
  }

  app::CreationPayload payload{args.paths, present, args.control_port, args.sample, config};
  std::optional<std::filesystem::path> storage;
  if (config) storage = *config / "settings.json";
  auto ran = ui::run_window(options, storage, [&payload](ui::CreationContext& ctx) -> std::unique_ptr<ui::ShellApp> {
    return app::create(ctx, payload);
  });
  if (!ran) {
    std::fprintf(stderr, "kavrel: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
