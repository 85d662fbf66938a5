// The application object of one window, in its smallest form: the editing
// session, the interface state, a command line and a status message, drawn
// as one window. The full frame of the window (title bar, menus, canvas,
// palettes) replaces its drawing; the fields and calls here are the ones
// start-up and the control channel rely on.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "ui/app/frame_cap.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/canvas/canvas_state.hpp"
#include "ui/control/request.hpp"
#include "ui/control/widgets.hpp"
#include "ui/platform/file_dialog.hpp"
#include "ui/platform/input.hpp"

namespace kavrel::ui {

class ShellControl;

// What the file dialogs ask for, and the dialog that shows them.
struct FileDialogProviders {
  std::function<DialogRequest()> open;
  std::function<DialogRequest(std::string_view suggested_name)> save;
  std::unique_ptr<FileDialog> dialog;
};

struct StatusMessage {
  std::string text;
  std::int64_t at_ms = 0;  // milliseconds since the UNIX epoch
};

class CadApp {
 public:
  CadApp(engine::Session session, FileDialogProviders providers);

  // [SECTION] State
  engine::Session session;
  UiState ui_state = UiState::defaults();
  std::vector<std::string> system_languages;
  StatusMessage status;
  std::optional<FrameCap> frame_cap;
  bool own_title_bar = false;
  bool quit_request = false;
  double last_frame_ms = 0;  // how long the last drawing of the frame took
  canvas::CanvasState canvas;

  // [SECTION] Control channel
  // The queue the control server fills (none without a control channel).
  std::shared_ptr<control::RequestQueue> requests;
  struct ScheduledShot {
    std::uint64_t number = 0;
    std::int64_t due_ms = 0;
    std::uint32_t frames = 0;
  };
  struct PendingShot {
    control::ControlRequest request;
    std::optional<std::string> path;
    std::uint64_t number = 0;
    std::int64_t deadline_ms = 0;
  };
  std::uint64_t screenshot_counter = 0;
  std::vector<ScheduledShot> screenshot_schedule;
  std::vector<PendingShot> pending_screenshots;
  // Drops screenshots still waiting, so their connections stop waiting.
  void drop_pending_control() {
    pending_screenshots.clear();
    screenshot_schedule.clear();
  }

  // [SECTION] Requests
  // Runs an engine request; an error is echoed to the history and returned
  // as its text; a reply's "message" text is echoed line by line.
  [[nodiscard]] std::expected<JsonValue, std::string> run(std::string_view name, const JsonValue& params);
  // Submits one command-line text; the error text when the engine refused it.
  std::optional<std::string> cmdline(std::string_view text);
  // Opens a drawing by path; a failure becomes the status message.
  void open_path(std::string_view path);
  void set_status(std::string text);

  // Queues input events made by the program (the control channel); they
  // reach the toolkit one batch per frame.
  void queue_input(InputEvent e) { synthetic_.push_back(std::move(e)); }
  bool has_queued_input() const noexcept { return !synthetic_.empty(); }
  const std::deque<InputEvent>& queued_input() const noexcept { return synthetic_; }

  // [SECTION] Frame steps
  void raw_input_hook(std::vector<InputEvent>& events);
  void logic(ShellControl& shell);
  void ui();

  const std::string& input_text() const noexcept { return input_; }
  void clear_input() { input_.clear(); }

 private:
  void drain_requests(ShellControl& shell);
  void collect_screenshots(ShellControl& shell);
  void issue_screenshots(ShellControl& shell);

  FileDialogProviders dialogs_;
  control::WidgetList widgets_;
  std::deque<InputEvent> synthetic_;
  std::string input_;
  bool focus_input_ = true;
};

// The batch of queued events one frame takes: a pointer event alone (after a
// move to its place and the modifiers it needs), else everything up to and
// including the first key release.
std::vector<InputEvent> take_synthetic_batch(std::deque<InputEvent>& queue);

}  // namespace kavrel::ui
