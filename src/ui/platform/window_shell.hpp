// The window shell: one SDL window with an OpenGL 3.3 core context, the GUI
// toolkit drawn through its OpenGL renderer, our own input layer in front of
// it, and a runner loop that sleeps until an event, a timer or a repaint
// request. The application plugs in through ShellApp.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/platform/input.hpp"
#include "ui/platform/kv_store.hpp"

struct ImGuiContext;

namespace kavrel::ui {

// A decoded window icon: RGBA rows, top row first.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes PNG bytes; the decoder's message on failure.
[[nodiscard]] std::expected<WindowIcon, std::string> decode_icon(std::span<const std::uint8_t> png);

struct WindowOptions {
  std::string title = "Kavrel";
  int width = 1600;  // points
  int height = 1000;
  int min_width = 900;
  int min_height = 560;
  bool vsync = true;
  std::optional<WindowIcon> icon;
};

// The first size of the window on a screen whose usable area is screen_w x
// screen_h: the wanted size, shrunk to fit the screen; the wanted size when
// the screen is unknown (zero or negative).
std::pair<int, int> first_window_size(const WindowOptions& options, int screen_w, int screen_h);

// A presented frame as the window showed it: RGBA rows, top row first.
struct Capture {
  std::uint64_t number = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the application may ask of the shell during a frame.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // Ends the loop after this frame.
  virtual void close() = 0;
  // Draws another frame after `delay` at the latest.
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;
  // The window manager asked to close (the application decides).
  virtual bool close_requested() const = 0;
  // Paths of files dropped onto the window since the last call.
  virtual std::vector<std::string> take_dropped_files() = 0;
  virtual void focus() = 0;
  // The window's inner size in points.
  virtual void resize(int width, int height) = 0;
  // Captures the next presented frame; it arrives through take_captures()
  // in a later frame, tagged with `number`.
  virtual void capture_next_frame(std::uint64_t number) = 0;
  virtual std::vector<Capture> take_captures() = 0;
  // Whether the window is maximised, when the shell knows; maximise or restore.
  virtual std::optional<bool> maximized() const { return std::nullopt; }
  virtual void set_maximized(bool /*on*/) {}
  // The desktop's light (false) or dark (true) preference, when it says.
  virtual std::optional<bool> system_dark() const { return std::nullopt; }
  // The opaque colour this frame starts from, under everything the toolkit
  // draws. Clearing to it costs a software GPU far less than a window-sized
  // quad of the same colour.
  virtual void set_clear_color(std::uint8_t /*r*/, std::uint8_t /*g*/, std::uint8_t /*b*/) {}
  // Every paint callback of this frame's draw lists draws what it drew in
  // the frame before (the same pixels over the same clip rectangle): the
  // shell may keep them. Said for one frame; without it a callback counts
  // as changed.
  virtual void paint_callbacks_unchanged() {}
};

// Asks the runner loop for a frame; callable from any thread.
void wake_window();

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  // Before the toolkit sees a frame's input; `text_field_focused` tells
  // whether a text field had the keyboard in the last frame.
  virtual void raw_input_hook(std::vector<InputEvent>& events, bool text_field_focused) = 0;
  // The events the toolkit gets this frame, after the input layer cut it.
  virtual void frame_input(std::span<const InputEvent> /*events*/) {}
  virtual void logic(ShellControl& shell) = 0;
  virtual void ui(ShellControl& shell) = 0;
  // At the shell's interval and at exit.
  virtual void save(KeyValueStore& storage) = 0;
  virtual void on_exit() = 0;
};

struct CreationContext {
  ImGuiContext* imgui = nullptr;
  KeyValueStore* storage = nullptr;  // none without a settings directory
  bool has_gpu = false;
};

using CreateApp = std::function<std::unique_ptr<ShellApp>(CreationContext&)>;

// Runs the window until it closes. `storage_file` holds the key-value entries
// (none: no storage). The error is the window system's text.
[[nodiscard]] std::expected<void, std::string> run_window(const WindowOptions& options,
                                                          std::optional<std::filesystem::path> storage_file,
                                                          const CreateApp& create);

}  // namespace kavrel::ui
