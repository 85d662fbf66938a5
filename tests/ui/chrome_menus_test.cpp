// The right-click menus as the window's widgets carry them, driven through
// the input layer in a frame without a window: the canvas (Enter, the idle,
// command and snap menus), the tabs and the command line; and the keyword
// options menu of the command line's keys.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "headless_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/chrome/cmdline.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using canvas::ScreenPt;
using geom::Vec2;

// Drives a headless app through its input layer and tells which popup opened by looking up labels
// in the recorded widgets. SetUp leaves one line in the drawing, no command running and LINE as
// the command to repeat. Pushed events take effect only when frames run, so the input helpers end
// by running some. Tests that need a running command call two_segments() first, then judge the
// outcome by s().running and the line count.
struct ChromeMenus : ::testing::Test {
  HeadlessApp h;
  engine::Session& s() { return h.app.session; }
  canvas::CanvasState& st() { return h.app.canvas; }
  void SetUp() override {
    h.app.own_title_bar = false;
    // With no running object snaps the clicks keep the points they are given and are not pulled to
    // an end of the line drawn here.
    s().settings.osmode = 0;
    h.type_line("line 0,0 100,0");
    // The empty line is Enter: it ends LINE, which leaves the session idle with a command to
    // repeat.
    h.type_line("");
    h.frames(6);
    if (auto d = s().state_mut(); d) (*d)->store_view(engine::View{{50, 0}, 200});
    h.frames(2);
    // at() reads the view without a check, so a missing view has to stop the test before its body
    // runs.
    ASSERT_TRUE(st().view.has_value());
    ASSERT_FALSE(s().running);
  }
  // Rounds to whole pixels, so a picked point can lie up to half a pixel off the one asked for;
  // the tests count lines and do not compare coordinates.
  ScreenPt at(Vec2 p) {
    const ScreenPt q = st().view->to_screen(p);
    return {std::round(q.x), std::round(q.y)};
  }
  void move(ScreenPt p, int frames = 1) {
    h.layer.push(InputEvent::pointer_move(p.x, p.y));
    h.frames(frames);
  }
  // A press, `held` frames of 1/60 s, the release, and two frames more.
  void click(ScreenPt p, int button, Modifiers m = {}, int held = 0) {
    // The pointer gets a frame of its own, so the press meets a window that already knows what is
    // under it.
    move(p);
    if (m.shift || m.ctrl) {
      h.layer.push(InputEvent::modifiers(m));
      h.frames(1);
    }
    h.layer.push(InputEvent::pointer_button(button, true, p.x, p.y, m));
    // held = 20 makes 21 frames, about 0.35 s between press and release; the default of 0 makes a
    // single frame, the quick click.
    h.frames(1 + held);
    h.layer.push(InputEvent::pointer_button(button, false, p.x, p.y, m));
    h.frames(2);
    // Without this the modifier would stay down for the next click or key.
    if (m.shift || m.ctrl) h.layer.push(InputEvent::modifiers({}));
    h.frames(1);
  }
  void key(Key k) {
    h.layer.push(InputEvent::key_event(k, true));
    h.layer.push(InputEvent::key_event(k, false));
    h.frames(2);
  }
  // The pointer leads into a static copy of the list that the next call replaces, so take what is
  // needed from it before calling again. The first match wins; null means no such widget was
  // recorded.
  static const control::Widget* shown(std::string_view label, std::string_view role = "button") {
    static std::vector<control::Widget> last;
    last = control::widgets();
    for (const control::Widget& w : last) {
      if (w.label == label && w.role == role) return &w;
    }
    return nullptr;
  }
  static ScreenPt centre(const control::Widget& w) {
    return {std::round(w.x + w.width / 2), std::round(w.y + w.height / 2)};
  }
  std::size_t lines() {
    std::size_t n = 0;
    for (const doc::EntityRef& e : s().drawing()->model->iter()) n += e->kind.get_if<doc::Line>() != nullptr;
    return n;
  }
  // LINE with two segments drawn, waiting for the next point.
  void two_segments() {
    h.type_line("LINE");
    h.frames(2);
    click(at({20, 60}), 0);
    click(at({60, 60}), 0);
    click(at({60, 90}), 0);
    ASSERT_TRUE(s().running);
    // One line from SetUp and two segments from the three clicks.
    ASSERT_EQ(lines(), 3u);
  }
};

TEST_F(ChromeMenus, AtIdleARightClickOnTheCanvasOpensTheIdleMenu) {
  click(at({30, 60}), 1);
  EXPECT_NE(shown("Repeat LINE"), nullptr);
  EXPECT_FALSE(h.app.context_menus.snap_menu);
  // Its choice runs: repeating LINE starts the command.
  const control::Widget* repeat = shown("Repeat LINE");
  ASSERT_NE(repeat, nullptr);
  click(centre(*repeat), 0);
  ASSERT_TRUE(s().running);
  EXPECT_EQ(s().running->id, "line");
}

TEST_F(ChromeMenus, AQuickRightClickInACommandIsEnterAndOpensNoMenu) {
  two_segments();
  click(at({30, 20}), 1);
  EXPECT_FALSE(s().running) << "Enter ends LINE";
  EXPECT_EQ(lines(), 3u);
  // Two more frames give a menu that opens late the time to show up.
  h.frames(2);
  EXPECT_EQ(shown("Repeat LINE"), nullptr) << "the release that was Enter opens no idle menu";
  EXPECT_EQ(shown("Cancel"), nullptr);
}

TEST_F(ChromeMenus, AHeldRightPressInACommandOpensTheCommandMenu) {
  two_segments();
  click(at({30, 20}), 1, {}, /*held=*/20);
  ASSERT_TRUE(s().running) << "a held press is not Enter";
  const control::Widget* cancel = shown("Cancel");
  ASSERT_NE(cancel, nullptr);
  // Where it is, before the next look at the widgets replaces their list.
  const ScreenPt at_cancel = centre(*cancel);
  EXPECT_NE(shown("Enter"), nullptr);
  click(at_cancel, 0);
  EXPECT_FALSE(s().running);
  EXPECT_EQ(lines(), 3u);
}

TEST_F(ChromeMenus, AShiftRightClickGivesTheSnapMenuWithOrWithoutACommand) {
  two_segments();
  click(at({30, 20}), 1, Modifiers{false, true, false, false});
  EXPECT_TRUE(s().running) << "no Enter with Shift held";
  EXPECT_TRUE(h.app.context_menus.snap_menu);
  EXPECT_NE(shown("Temporary track point"), nullptr);
  // Two presses, as both the menu and LINE are open; only after the second must the command be
  // over.
  key(Key::Escape);
  key(Key::Escape);
  ASSERT_FALSE(s().running);
  // Another modifier, now with no command running: the snap menu comes in place of the idle menu.
  click(at({30, 20}), 1, Modifiers{true, false, false, false});
  EXPECT_NE(shown("Temporary track point"), nullptr);
  EXPECT_EQ(shown("Repeat LINE"), nullptr);
}

TEST_F(ChromeMenus, TheDrawingAndLayoutTabsAndTheCommandLineHaveTheirMenus) {
  h.frames(1);
  // The line from SetUp has modified the drawing, and the tab's label carries the mark.
  const std::string title = s().documents[s().active].title + (s().state()->modified() ? "*" : "");
  const control::Widget* tab = shown(title, "tab");
  ASSERT_NE(tab, nullptr);
  click(centre(*tab), 1);
  EXPECT_NE(shown("Close All Other Drawings"), nullptr);
  key(Key::Escape);

  const control::Widget* model = shown("Model", "tab");
  ASSERT_NE(model, nullptr);
  click(centre(*model), 1);
  // Its items need layout commands the registry may not hold; the menu opens.
  EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
  EXPECT_EQ(shown("Close All Other Drawings"), nullptr);
  key(Key::Escape);

  ASSERT_TRUE(st().canvas_rect.has_value());
  const canvas::ScreenRect c = *st().canvas_rect;
  // The bar lies over the canvas, so its middle is also a canvas point and the click could reach
  // either.
  const chrome::Rect bar = cmdline::bar({c.min.x, c.min.y, c.max.x, c.max.y});
  click({std::round((bar.x0 + bar.x1) / 2), std::round((bar.y0 + bar.y1) / 2)}, 1);
  EXPECT_NE(shown("Copy History"), nullptr);
  EXPECT_EQ(shown("Repeat LINE"), nullptr) << "the canvas under the command line opens nothing";
}

TEST_F(ChromeMenus, TheSpaceKeyLeavesTheOptionsMenuOpenAndTheBlankPicks) {
  two_segments();
  const std::vector<std::string> words = s().current_prompt()->keywords;
  const auto close = std::ranges::find(words, "Close");
  ASSERT_NE(close, words.end());
  key(Key::Down);
  ASSERT_TRUE(st().dyn.menu.has_value());
  // One press for each keyword ahead of Close: at index 1 that is one more, so the press that
  // opened the menu must already stand on the first entry.
  for (auto i = words.begin(); i != close; ++i) key(Key::Down);
  // Space arrives as a key press and then as the text of a blank.
  h.layer.push(InputEvent::key_event(Key::Space, true));
  h.layer.push(InputEvent::text_event(" "));
  h.layer.push(InputEvent::key_event(Key::Space, false));
  h.frames(3);
  EXPECT_FALSE(st().dyn.menu.has_value());
  EXPECT_FALSE(s().running);
  // Close adds a fourth line, the one back to the start; Enter would have ended LINE with three.
  EXPECT_EQ(lines(), 4u) << "Close was picked, not Enter";
}

TEST_F(ChromeMenus, TheOptionsMenuClosesWhenDynamicPromptsAreOff) {
  two_segments();
  key(Key::Down);
  ASSERT_TRUE(st().dyn.menu.has_value());
  s().settings.dynprompt = false;
  h.frames(1);
  EXPECT_FALSE(st().dyn.menu.has_value());
  // Only the menu goes; the command keeps waiting for its point.
  EXPECT_TRUE(s().running);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
