// The application the window shell runs: the application object plus, frame
// by frame, the workspace file, the key-value entries, the Tab key for the
// command line and the orderly exit; and the creation step that builds it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control_server.hpp"
#include "native_menu.hpp"
#include "startup.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/platform/window_shell.hpp"
#include "workspace.hpp"

namespace kavrel::app {

// What start-up hands to the creation step.
struct CreationPayload {
  std::vector<std::string> paths;
  PresentMode present_mode = PresentMode::AutoVsync;
  std::optional<std::uint16_t> control_port;
  bool sample = false;
  std::optional<std::filesystem::path> config_dir;
  // The commands the session resolves against.
  commands::Registry registry = commands::Registry::global();
};

class App final : public ui::ShellApp {
 public:
  App(ui::CadApp cad, workspace::Workspace store, std::optional<std::string> load_message);

  ui::CadApp app;
  workspace::Workspace store;
  std::optional<std::string> last_reported;
  std::optional<NativeMenu> native_menu;
  // The control channel, when a port was given.
  std::unique_ptr<ControlServer> control;

  void raw_input_hook(std::vector<ui::InputEvent>& events, bool text_field_focused) override;
  void frame_input(std::span<const ui::InputEvent> events) override { app.frame_input(events); }
  void logic(ui::ShellControl& shell) override;
  void ui(ui::ShellControl& shell) override;
  void save(ui::KeyValueStore& storage) override;
  void on_exit() override;

  // Saves the workspace file when the interface state changed; reports each
  // new failure once (standard error and status bar). `retry` writes again
  // after a failure even when nothing changed.
  void persist_workspace(bool retry);
};

// The system's language list: KAVREL_LOCALE alone when set (even empty),
// else LANGUAGE's entries then the first of LC_ALL, LC_MESSAGES, LANG, as
// tags ("pt_BR.UTF-8" is "pt-BR"; "C" and "POSIX" count as none).
std::vector<std::string> system_languages();

// The creation step: session, application object, workspace, languages,
// key-value entries, sample drawing and the paths.
std::unique_ptr<App> create(ui::CreationContext& ctx, const CreationPayload& payload);

}  // namespace kavrel::app
