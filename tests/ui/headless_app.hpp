// A test harness: the application object's frame in a toolkit context
// without a window, fed through the input layer as the real shell does, with
// a shell stand-in that records what the application asked of it.
#pragma once

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/cad_app.hpp"
#include "ui/platform/input.hpp"
#include "ui/platform/window_shell.hpp"

namespace kavrel::ui {

class FakeShell final : public ShellControl {
 public:
  void close() override { closed = true; }
  std::optional<bool> system_dark() const override { return dark; }
  void repaint_after(std::chrono::milliseconds delay) override { repaints.push_back(delay); }
  bool close_requested() const override { return close_asked; }
  std::vector<std::string> take_dropped_files() override { return std::exchange(dropped, {}); }
  void focus() override { focused = true; }
  void resize(int w, int h) override { size = {w, h}; }
  // The capture arrives with the next frame, as the real shell delivers it.
  void capture_next_frame(std::uint64_t number) override {
    Capture c{number, 4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200)};
    captures.push_back(std::move(c));
  }
  std::vector<Capture> take_captures() override { return std::exchange(captures, {}); }
  void set_clear_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) override { clear = {r, g, b, 255}; }
  bool focused = false;
  std::optional<theme::Rgba> clear;  // the last clear colour asked for
  std::pair<int, int> size;
  std::vector<Capture> captures;
  bool closed = false;
  bool close_asked = false;
  std::optional<bool> dark;
  std::vector<std::string> dropped;
  std::vector<std::chrono::milliseconds> repaints;  // every delay asked for
};

// The application's frame in a toolkit context without a window, fed by the
// input layer like the real shell does.
struct HeadlessApp {
  HeadlessApp() : HeadlessApp(engine::Session()) {}
  explicit HeadlessApp(engine::Session session) : HeadlessApp(std::move(session), providers()) {}
  // With the given file dialogs (none: a host without one).
  HeadlessApp(engine::Session session, FileDialogProviders dialogs) : app(std::move(session), std::move(dialogs)) {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    install_key_map(io);
    app.session.new_drawing(false);
    app.own_title_bar = true;
  }
  ~HeadlessApp() { ImGui::DestroyContext(ctx); }

  static FileDialogProviders providers() {
    FileDialogProviders p;
    p.open = [] { return DialogRequest{DialogRequest::Kind::Open, {{"Drawings", {"dxf"}}}, {}, {}}; };
    p.save = [](std::string_view name) {
      return DialogRequest{DialogRequest::Kind::Save, {{"Drawings", {"dxf"}}}, std::string(name), {}};
    };
    p.dialog = make_in_window_dialog();
    return p;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<InputEvent> events = layer.take_frame();
      app.raw_input_hook(events);
      layer.defer_undos(events);
      app.frame_input(events);
      apply_events(ImGui::GetIO(), events);
      ImGui::NewFrame();
      app.logic(shell);
      app.ui();
      ImGui::Render();
    }
  }
  // A left click at (x, y) as a hand makes it: the pointer arrives a frame
  // before the press, the release a frame after it, and two frames let what
  // it opened or closed settle.
  void click(float x, float y) {
    layer.push(InputEvent::pointer_move(x, y));
    frames(1);
    layer.push(InputEvent::pointer_button(0, true, x, y));
    frames(1);
    layer.push(InputEvent::pointer_button(0, false, x, y));
    frames(2);
  }
  void type_line(const std::string& text) {
    layer.push(InputEvent::text_event(text));
    layer.push(InputEvent::key_event(Key::Enter, true));
    layer.push(InputEvent::key_event(Key::Enter, false));
  }

  ImGuiContext* ctx;
  CadApp app;
  InputLayer layer;
  FakeShell shell;
};

}  // namespace kavrel::ui
