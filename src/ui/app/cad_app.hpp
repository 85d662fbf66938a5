// The application object of one window: the editing session, the persisted
// interface state, the status message, the closing flow, the control channel's
// bookkeeping and the theme; its frame logic, its drawing step and the routing
// of every named request to the interface commands or the engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/autosave/autosaver.hpp"
#include "engine/session.hpp"
#include "dwg/converter.hpp"
#include "dwg/warm.hpp"
#include "ui/app/autosave.hpp"
#include "ui/app/dwg_open.hpp"
#include "ui/app/frame_cap.hpp"
#include "ui/app/ui_state.hpp"
#include "ui/canvas/canvas_state.hpp"
#include "ui/chrome/clipboard.hpp"
#include "ui/chrome/cmdline.hpp"
#include "ui/control/control.hpp"
#include "ui/control/request.hpp"
#include "ui/control/widgets.hpp"
#include "ui/credits/credits.hpp"
#include "ui/dialogs/host.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/menus/context_menu.hpp"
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

// The closing prompt's answer.
enum class CloseAnswer : std::uint8_t { Save, DontSave, Cancel };

// Drawings being closed one by one across frames; documents are named by uid
// because indexes shift while they close.
struct CloseFlow {
  enum class Step : std::uint8_t {
    Advancing,   // closing what needs no answer
    Asking,      // waiting for the prompt's answer about `uid`
    ChoosePath,  // waiting for the save dialog of the untitled `uid`
  };
  Step step = Step::Advancing;
  std::uint64_t uid = 0;  // Asking and ChoosePath
  std::deque<std::uint64_t> queue;
  bool quit = false;
};

struct StatusMessage {
  std::string text;
  std::int64_t at_ms = 0;  // milliseconds since the UNIX epoch
};

// Milliseconds since the UNIX epoch (never below 0): what status messages
// and screenshot deadlines are timed by.
std::int64_t now_ms();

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
  // One-shot request to close the window, taken by the shell wrapper.
  bool quit_request = false;
  // A window close is no longer intercepted (the closing flow let it through).
  bool allow_close = false;
  double last_frame_ms = 0;  // how long the last drawing of the frame took
  std::uint64_t frames_drawn = 0;  // runs of draw() since the start
  // The last frame with input (the start until there is one): carets blink
  // for a while after it and then stay lit, so an idle window needs no frames.
  std::chrono::steady_clock::time_point last_input_at = std::chrono::steady_clock::now();
  static constexpr std::chrono::seconds kCaretBlinkFor{5};
  bool carets_blink() const { return std::chrono::steady_clock::now() - last_input_at < kCaretBlinkFor; }
  canvas::CanvasState canvas;
  // A drawing's closing or opening: what the driver, the reader and the
  // workers free in the frames after it goes back to the system a moment
  // later. The documents open at the last frame tell what opened or closed.
  bool had_document = false;
  std::vector<std::uint64_t> open_uids;
  std::optional<std::chrono::steady_clock::time_point> closed_at;
  std::optional<CloseFlow> close_flow;
  // Asked of the window shell after drawing: a repaint within this many
  // milliseconds, maximising or restoring the window, and the colour the
  // frame is cleared to (the main window's background, when opaque).
  std::optional<std::int64_t> repaint_request_ms;
  bool toggle_maximize = false;
  std::optional<theme::Rgba> clear_color;
  // The system clipboard (none: a private one) and what the bridge keeps.
  std::unique_ptr<clipboard::SystemClipboard> system_clipboard;
  clipboard::Memory clipboard_memory;
  // The command line over the canvas.
  CmdLine command_line;
  // The canvas right-click menus' recent input and kind.
  menus::ContextMenuState context_menus;
  // The key and text events of the current frame, as the toolkit got them.
  std::vector<InputEvent> frame_events;
  // Window state that outlives a frame (dialog selections, typed filters),
  // for this run only.
  managers::TempStore temp_store;
  // The frame's modal windows (closing prompt, recovery window), nested.
  dialogs::ModalStack modals;
  // Who takes this frame's Escape press (decided first in the frame).
  dialogs::EscapeTaker escape = dialogs::EscapeTaker::None;
  // The build identifier the About box shows with the version (empty when
  // the program was built without one).
  std::string build_id;
  // Opens the program's own web links (tests put a recorder here).
  credits::LinkOpener link_opener = [](std::string_view url) { (void)credits::open_in_browser(url); };

  // [SECTION] Theme
  theme::Canvas canvas_settings;
  std::optional<Theme> applied_theme;
  bool applied_follow_system = false;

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

  // [SECTION] Requests (routing.cpp)
  // The interface language of this window's entry points.
  std::string_view language() const;
  // Runs a request: an interface command when one has the name, else the
  // engine's; an engine error is echoed to the history and returned as its
  // text; a reply's "message" text is echoed line by line.
  [[nodiscard]] std::expected<JsonValue, std::string> run(std::string_view name, const JsonValue& params);
  // Runs a request for a clicked button or menu entry: as `run`, but a
  // refusal of its parameters is shown as its message alone, as for a
  // typed name.
  [[nodiscard]] std::expected<JsonValue, std::string> run_clicked(std::string_view name, const JsonValue& params);
  // Starts a command as if typed; errors reach the history only.
  void start(std::string_view name);
  // Submits one command-line text; the error text when the engine refused it.
  std::optional<std::string> cmdline(std::string_view text);
  // Opens a drawing by path; a failure becomes the status message.
  void open_path(std::string_view path);
  // Shows the result of an open request made elsewhere.
  void opened(const std::expected<JsonValue, std::string>& result);
  void set_status(std::string text);
  // Whether the host has a save / open file dialog to ask.
  // Asks the open-file dialog for a template; the chosen one starts a new
  // drawing from it. False when there is no dialog or one is open already.
  bool browse_template();
  bool has_save_dialog() const noexcept { return dialogs_.dialog && dialogs_.save; }
  bool has_open_dialog() const noexcept { return dialogs_.dialog && dialogs_.open; }
  // A file dialog is asking now (in the window or on the desktop).
  bool file_dialog_open() const { return dialogs_.dialog && dialogs_.dialog->is_open(); }
  // Asks the host's file dialog for a path for a window's own use; `done`
  // gets the chosen path (none when cancelled) on a later frame. Non-empty
  // `filters` replace the provider's. False when there is no such dialog or
  // one is open already.
  using PathChosen = std::function<void(CadApp&, std::optional<std::string>)>;
  // `title` names what is asked for (empty: the drawing dialog's own title).
  bool ask_path(DialogRequest::Kind kind, std::string_view suggested_name, std::vector<DialogFilter> filters,
                PathChosen done, std::string_view title = {});

  // [SECTION] DWG files (dwg_open.cpp)
  // The converter DWG files open through (tests put a stand-in here).
  dwg::Converter dwg_converter = dwg::Converter::installed();
  // The DWG file being converted, while one is; one at a time.
  std::unique_ptr<DwgOpening> dwg_opening;
  // Whether this program keeps the converter warm as `warm_plan` says (the
  // program does; tests that drive the interface do not).
  bool keep_dwg_converter_warm = false;
  dwg::WarmPlan warm_plan;
  // The plan's clock (tests put their own here); empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> warm_clock;
  // Each frame after the first: starts or ends the warm converter as the
  // plan says, and asks for the frame its next step is due in.
  void tend_warm_converter(ShellControl& shell);
  // Stops the conversion at once; the frame loop then reports it cancelled.
  void cancel_dwg_open();
  // The status line while a DWG file converts: its name, the step and the
  // seconds it has taken.
  std::optional<std::string> dwg_open_progress() const;
  // Hands a finished conversion to the session (or reports its error), to
  // the control request waiting for it and to the window; true while one is
  // still running.
  bool poll_dwg_open();

  // [SECTION] Closing flow (closing.cpp)
  // Queues the document at `index`, else the active one.
  void request_close(std::optional<std::size_t> index = std::nullopt);
  void request_close_all();
  void request_close_others(std::size_t index);
  // Starts the flow the window's close button starts: every document, quit on.
  void request_quit();
  void advance_close();
  void answer_close(CloseAnswer answer);
  void close_front(std::size_t index);
  // Takes the one-shot close request for the shell wrapper: true when the
  // window may close now; with unsaved drawings it starts the quitting flow
  // instead (unless the flow already let the close through).
  bool take_close_request();
  // The document the prompt asks about, while it asks.
  const engine::DocState* asked_document() const;

  // The settings folder (none when it could not be found): screenshots asked
  // for without a path go into a private folder under it when the session
  // has no runtime folder.
  std::optional<std::filesystem::path> settings_dir;

  // [SECTION] Autosave and recovery (recovery.cpp)
  // The run's autosave service (none until enabled at start).
  std::unique_ptr<engine::autosave::Autosaver> autosaver;
  // Autosave files of earlier runs offered for recovery; shrinks as they are
  // answered, refilled by the Drawing Recovery Manager.
  autosave::Recovery recovery;
  // Once at start: the autosave folder (unless one is configured), the
  // service with this run's tag, stale locks pruned, the recovery list read.
  void enable_autosave(const std::filesystem::path& folder);
  // Opens recovery entry `index` as an unsaved copy bound to its autosave
  // file; the error text leaves the entry in the list.
  [[nodiscard]] std::expected<void, std::string> recover_item(std::size_t index);
  // Removes entry `index` and deletes its autosave file.
  void discard_item(std::size_t index);
  // Program exit: the service keeps the autosaves of unsaved drawings and
  // removes the rest with its lock.
  void shutdown_autosave();

  // [SECTION] A save that did not finish (unfinished_save.cpp)
  // A drawing just opened whose last save stopped part-way, leaving the
  // complete drawing it was writing in `kept` beside `file`.
  struct UnfinishedSave {
    std::uint64_t uid = 0;  // the document opened from the damaged file
    std::string file;
    std::string kept;
  };
  // Offered in a modal window until answered (or the document closes).
  std::optional<UnfinishedSave> unfinished_save;
  // Opens the kept drawing in place of the damaged one, unsaved, under the
  // damaged file's name, so that a save writes it over that file; the error
  // text leaves the damaged drawing open.
  [[nodiscard]] std::expected<void, std::string> open_kept_drawing();
  // Keeps the damaged drawing as opened; the kept file stays where it is.
  void keep_opened_drawing() { unfinished_save.reset(); }

  // [SECTION] Preferences and profile (prefs.cpp)
  std::string prefs_json() const;
  // Both apply what they can read and answer what they left out, for the
  // window to tell (a stored setting that silently fell back is a surprise).
  std::vector<std::string> load_prefs(std::string_view text);
  std::string profile_json() const;
  std::vector<std::string> load_profile(std::string_view text);

  // Queues input events made by the program (the control channel); they
  // reach the toolkit one batch per frame.
  void queue_input(InputEvent e) { synthetic_.push_back(std::move(e)); }
  bool has_queued_input() const noexcept { return !synthetic_.empty(); }
  const std::deque<InputEvent>& queued_input() const noexcept { return synthetic_; }

  // [SECTION] Frame steps
  void raw_input_hook(std::vector<InputEvent>& events);
  // The events the toolkit gets this frame (after the input layer cut it).
  void frame_input(std::span<const InputEvent> events) { frame_events.assign(events.begin(), events.end()); }
  void logic(ShellControl& shell);
  void blink_carets(ShellControl& shell);
  // Draws the frame in the interface language.
  void ui();
  void draw();
  // Passes what the drawing asked of the window to the shell.
  void after_draw(ShellControl& shell);

  const std::string& input_text() const noexcept { return command_line.input; }
  void clear_input() { command_line.input.clear(); }

 private:
  // What the one file dialog was opened for.
  enum class DialogPurpose : std::uint8_t { Open, SaveAs, CloseSave, Template, Asked };

  // An open of a DWG file started on its worker ({"converting": true}), the
  // busy message while another converts, or none when `params` name no DWG
  // file (the engine opens it).
  std::optional<std::expected<JsonValue, std::string>> start_dwg_open(const JsonValue& params);
  // The interface commands; none when `name` is not one of them.
  std::optional<std::expected<JsonValue, std::string>> run_ui_command(std::string_view name, const JsonValue& args);
  bool start_dialog(DialogPurpose purpose, std::string_view suggested_name);
  void poll_dialog(ShellControl& shell);
  void save_chosen(std::optional<std::string> path);
  void saveas_chosen(const std::string& path);
  void close_not_saved(std::uint64_t uid, const std::optional<std::string>& error);
  void apply_theme(ShellControl& shell);
  // The window's central area: the dock area with the drawing when a
  // document is open and the start tab is off, else the start page.
  void draw_central_area(const chrome::Rect& area);
  // A moment after the last drawing closed, returns the freed memory.
  void trim_after_close();
  void forget_closed();
  // The drawing canvas and what it hosts (the command line over it).
  void draw_document_view(const chrome::Rect& area);
  // Asks for the closing prompt while the flow waits for an answer; the
  // answer arrives after the modals are drawn.
  void draw_closing_prompt(std::optional<CloseAnswer>& answer);
  // Asks for the unfinished-save window while one is offered.
  void draw_unfinished_save();
  void drain_requests(ShellControl& shell);
  bool held_for_dwg_open(const control::HandlerResult& result, control::ControlRequest& request);
  void collect_screenshots(ShellControl& shell);
  void issue_screenshots(ShellControl& shell);

  FileDialogProviders dialogs_;
  control::WidgetList widgets_;
  std::deque<InputEvent> synthetic_;
  DialogPurpose dialog_purpose_ = DialogPurpose::Open;
  PathChosen path_chosen_;  // DialogPurpose::Asked
};

// The batch of queued events one frame takes: a pointer event alone (after a
// move to its place and the modifiers it needs), else everything up to and
// including the first key release.
std::vector<InputEvent> take_synthetic_batch(std::deque<InputEvent>& queue);

}  // namespace kavrel::ui
