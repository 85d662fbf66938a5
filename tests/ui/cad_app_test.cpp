// The application object's request paths and its queue of program-made input.
#include "ui/app/cad_app.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <utility>

#include "ui/platform/window_shell.hpp"

namespace kavrel::ui {
namespace {

using K = InputEvent::Kind;

TEST(SyntheticInput, OneBatchPerFrame) {
  std::deque<InputEvent> q;
  q.push_back(InputEvent::text_event("l"));
  q.push_back(InputEvent::key_event(Key::Enter, true));
  q.push_back(InputEvent::key_event(Key::Enter, false));
  q.push_back(InputEvent::pointer_button(0, true, 10, 20, {.ctrl = true}));
  q.push_back(InputEvent::pointer_move(3, 4));
  q.push_back(InputEvent::text_event("z"));

  auto a = take_synthetic_batch(q);  // up to and including the first key release
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2].kind, K::Key);
  EXPECT_FALSE(a[2].pressed);

  auto b = take_synthetic_batch(q);  // a button: moved there first, with its modifiers
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].kind, K::PointerMove);
  EXPECT_EQ(b[0].x, 10);
  EXPECT_EQ(b[1].kind, K::ModifiersChanged);
  EXPECT_TRUE(b[1].mods.ctrl);
  EXPECT_EQ(b[2].kind, K::PointerButton);

  auto c = take_synthetic_batch(q);  // a move: modifiers all off
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].mods, Modifiers{});

  auto d = take_synthetic_batch(q);  // no release left: the rest
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(take_synthetic_batch(q).empty());
}

TEST(CadApp, ErrorsAreEchoedAndReturned) {
  CadApp app(engine::Session(), FileDialogProviders{});
  app.session.new_drawing(false);
  auto r = app.run("nosuchcommand", nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown command `nosuchcommand`");
  ASSERT_FALSE(app.session.history.empty());
  EXPECT_EQ(app.session.history.back(), r.error());

  app.open_path("/nowhere/a.dxf");
  EXPECT_FALSE(app.status.text.empty());
  EXPECT_GT(app.status.at_ms, 0);
}

class FakeShell final : public ShellControl {
 public:
  void close() override { closed = true; }
  void repaint_after(std::chrono::milliseconds) override {}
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
  bool focused = false;
  std::pair<int, int> size;
  std::vector<Capture> captures;
  bool closed = false;
  bool close_asked = false;
  std::vector<std::string> dropped;
};

// The application's frame in a toolkit context without a window, fed by the
// input layer like the real shell does.
struct HeadlessApp {
  HeadlessApp() : app(engine::Session(), providers()) {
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
    p.open = [] { return DialogRequest{DialogRequest::Kind::Open, {{"Drawings", {"dxf"}}}, {}}; };
    p.dialog = make_in_window_dialog();
    return p;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<InputEvent> events = layer.take_frame();
      app.raw_input_hook(events);
      layer.defer_undos(events);
      apply_events(ImGui::GetIO(), events);
      ImGui::NewFrame();
      app.logic(shell);
      app.ui();
      ImGui::Render();
    }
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

TEST(CadAppFrame, TypedLinesReachTheSession) {
  HeadlessApp h;
  h.frames(2);
  h.type_line("nosuch");
  h.frames(4);
  ASSERT_FALSE(h.app.session.history.empty());
  EXPECT_EQ(h.app.session.history.back(), "unknown command `nosuch`");
  EXPECT_EQ(h.app.input_text(), "");

  // Queued program input goes the same way, one batch per frame.
  for (char c : std::string("zz")) h.app.queue_input(InputEvent::text_event(std::string(1, c)));
  h.app.queue_input(InputEvent::key_event(Key::Enter, true));
  h.app.queue_input(InputEvent::key_event(Key::Enter, false));
  h.frames(4);
  EXPECT_EQ(h.app.session.history.back(), "unknown command `zz`");
}

TEST(CadAppFrame, OpenAloneAsksForTheFileWithoutBlocking) {
  HeadlessApp h;
  h.frames(2);
  h.type_line("open");
  h.frames(3);
  // The in-window dialog now has the keyboard; its answer opens the path.
  h.type_line("/nowhere/plan.dxf");
  h.frames(4);
  EXPECT_FALSE(h.app.status.text.empty());
  EXPECT_EQ(h.app.status.text, h.app.session.history.back());

  h.type_line("open");
  h.frames(3);
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(3);
  EXPECT_EQ(h.app.status.text, "Open cancelled");
}

TEST(CadAppFrame, WindowCloseAndDroppedFiles) {
  HeadlessApp h;
  h.shell.dropped = {"/nowhere/dropped.dxf"};
  h.frames(1);
  EXPECT_FALSE(h.app.status.text.empty());
  EXPECT_FALSE(h.app.quit_request);
  h.shell.close_asked = true;
  h.frames(1);
  EXPECT_TRUE(h.app.quit_request);
}

}  // namespace
}  // namespace kavrel::ui
