// The application object's request paths and its queue of program-made input.
#include "ui/app/cad_app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <utility>

#include "headless_app.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using K = InputEvent::Kind;

// The window's background is the frame's clear colour when it is opaque (no
// window-sized quad for the GPU to fill); a translucent one, which the clear
// colour could not stand for, stays the window's own.
TEST(MainWindow, OpaqueBackgroundIsTheClearColour) {
  const struct {
    theme::Rgba background;
    bool cleared;
  } cases[] = {{{0x22, 0x28, 0x2f, 255}, true}, {{250, 251, 252, 255}, true}, {{10, 20, 30, 128}, false}};
  for (const auto& c : cases) {
    HeadlessApp h;
    h.app.canvas_settings.model_background = c.background;
    h.frames(2);
    h.app.after_draw(h.shell);
    const ImGuiWindow* main = ImGui::FindWindowByName("Kavrel###kavrel-main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ((main->Flags & ImGuiWindowFlags_NoBackground) != 0, c.cleared);
    if (c.cleared) {
      EXPECT_EQ(h.shell.clear, c.background);
    } else {
      EXPECT_FALSE(h.shell.clear);
    }
  }
}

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

// A drawing opened at start-up, before the canvas has ever shown, is fitted
// to the canvas as it is laid out, not to the size the session assumed
// before: zooming to extents again changes nothing.
TEST(CadAppFrame, DrawingOpenedAtStartFitsTheCanvas) {
  HeadlessApp h;
  ASSERT_TRUE(h.app.run("ui.sample", nullptr));
  h.frames(2);
  const std::optional<canvas::ScreenRect> r = h.app.canvas.canvas_rect;
  ASSERT_TRUE(r && r->width() > 1);
  EXPECT_EQ(h.app.session.canvas_width, static_cast<std::uint32_t>(r->width()));
  const engine::View shown = h.app.session.state()->view();
  ASSERT_TRUE(h.app.session.zoom_extents());
  const engine::View fitted = h.app.session.state()->view();
  EXPECT_NEAR(shown.height, fitted.height, 1e-9 * fitted.height);
  EXPECT_NEAR(shown.center.x, fitted.center.x, 1e-9 * fitted.height);
  EXPECT_NEAR(shown.center.y, fitted.center.y, 1e-9 * fitted.height);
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

  h.type_line("Open");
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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
