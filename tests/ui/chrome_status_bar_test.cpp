// The status bar and its annotation-scale control, headless: toggles, layout
// tabs, the readout, and the scale popup.
#include <gtest/gtest.h>

#include "headless_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

void click(HeadlessApp& h, float x, float y) {
  h.layer.push(InputEvent::pointer_move(x, y));
  h.layer.push(InputEvent::pointer_button(0, true, x, y));
  h.layer.push(InputEvent::pointer_button(0, false, x, y));
  h.frames(4);
}

std::optional<control::Widget> find(std::string_view label) {
  for (const control::Widget& w : control::widgets()) {
    // The Properties panel's row labels ("Annotation scale") are not controls.
    if (w.label == label && w.role != "label") return w;
  }
  return std::nullopt;
}

// The status bar runs from y 674 to 700 in the 1000 x 700 headless window;
// the toggles start at 1000 - 8 - 336 = 656, one every 24 points.
constexpr float kCy = 687;
float toggle_x(std::size_t k) { return 656 + 24.0f * static_cast<float>(k) + 10; }

TEST(ChromeStatusBar, TogglesShowTheirStateAndStartTheirCommand) {
  HeadlessApp h;
  h.frames(2);
  struct Case {
    std::uint32_t osmode;
    bool on;
  };
  for (const Case c : {Case{16384 + 4, false}, Case{4, true}, Case{0, false}}) {
    h.app.session.settings.osmode = c.osmode;
    EXPECT_EQ(chrome::toggle_on(h.app, 6), c.on) << c.osmode;
  }
  // Without ANNOALLVISIBLE in the header the annotation toggle is on.
  EXPECT_TRUE(chrome::toggle_on(h.app, 11));
  EXPECT_FALSE(chrome::toggle_on(h.app, 12));
  // The recorded buttons carry the on state.
  h.app.session.settings.gridmode = true;
  h.frames(1);
  const auto grid = find("Grid (F7)");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->selected, std::optional<bool>(true));
  EXPECT_NEAR(grid->x, 656, 0.5);
  EXPECT_NEAR(grid->y, kCy - 10, 0.5);
  // Each click starts the row's command as if typed: a drafting command
  // flips its setting, or the engine's answer lands in the history.
  for (std::size_t k : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u}) {
    const std::size_t before = h.app.session.history.size();
    const bool was = chrome::toggle_on(h.app, k);
    click(h, toggle_x(k), kCy);
    EXPECT_TRUE(chrome::toggle_on(h.app, k) != was || h.app.session.history.size() > before)
        << chrome::kStatusToggles[k].id;
  }
}

TEST(ChromeStatusBar, LayoutTabsInTabOrderAndClickSetsTheLayout) {
  HeadlessApp h;
  h.frames(2);
  std::vector<std::string> tabs;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "tab" && w.y > 670) tabs.push_back(w.label);
  }
  EXPECT_EQ(tabs, (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
  EXPECT_EQ(find("Model")->selected, std::optional<bool>(true));
  const auto layout1 = find("Layout1");
  ASSERT_TRUE(layout1);
  EXPECT_NEAR(find("Model")->x, 232, 0.5);  // the tool sets are shown
  click(h, layout1->x + 5, kCy);
  ASSERT_TRUE(h.app.session.state()->layout);
  EXPECT_EQ(*h.app.session.state()->layout, "Layout1");
  h.frames(1);
  EXPECT_EQ(find("Layout1")->selected, std::optional<bool>(true));
  // In a layout the annotation scale gives way to the model/paper switch.
  EXPECT_FALSE(find("Annotation scale"));
  EXPECT_TRUE(find("PAPER"));
  // With the tool sets hidden the tabs start at 60.
  h.app.ui_state.show_toolsets = false;
  h.frames(1);
  EXPECT_NEAR(find("Model")->x, 60, 0.5);
  click(h, find("Model")->x + 5, kCy);
  EXPECT_FALSE(h.app.session.state()->layout);
}

TEST(ChromeStatusBar, MessageThenCoordinates) {
  HeadlessApp h;
  h.app.session.cursor = {1.5, 2.25};
  EXPECT_EQ(chrome::coordinates_text(h.app, 1.5, 2.25), "1.5000, 2.2500, 0.0000");
  h.app.set_status("Saved");
  h.frames(1);
  ASSERT_TRUE(h.app.repaint_request_ms);
  EXPECT_LE(*h.app.repaint_request_ms, chrome::kStatusShownMs);
  EXPECT_GT(*h.app.repaint_request_ms, chrome::kStatusShownMs - 2000);
  h.app.repaint_request_ms.reset();
  h.app.status.at_ms -= chrome::kStatusShownMs;  // older than five seconds
  h.frames(1);
  EXPECT_FALSE(h.app.repaint_request_ms);
}

TEST(ChromeStatusBar, ADisplayLimitIsSaidBesideTheCoordinates) {
  struct Case {
    bool truncated;
    std::uint64_t omitted;
    std::optional<std::string> notice;
  } const cases[] = {
      {false, 0, std::nullopt},
      {true, 0, "Display limit reached: part of the drawing is not shown."},
      {false, 42, "Block arrays shown in part: 42 copies not drawn."},
      {true, 7,
       "Display limit reached: part of the drawing is not shown. Block arrays shown in part: 7 copies not drawn."},
  };
  for (const Case& c : cases) {
    render::DisplayList l;
    l.truncated = c.truncated;
    l.omitted_copies = c.omitted;
    EXPECT_EQ(canvas::limit_notice(l), c.notice);
  }
  // The canvas's list holds copies left out: the bar says so.
  HeadlessApp h;
  ASSERT_TRUE(h.app.session.cmdline("line 0,0 1,0"));
  (void)h.app.session.cmdline("");
  h.frames(2);
  EXPECT_FALSE(find("Block arrays shown in part: 5 copies not drawn."));
  ASSERT_TRUE(h.app.canvas.list);
  h.app.canvas.list->omitted_copies = 5;
  h.frames(1);
  EXPECT_TRUE(find("Block arrays shown in part: 5 copies not drawn."));
}

TEST(ChromeAnnoScale, PopupListsScalesAndPickingSetsTheScale) {
  HeadlessApp h;
  h.frames(2);
  const auto box = find("Annotation scale");
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->x + box->width, 656 - 8, 0.5);
  const doc::Drawing* drawing = h.app.session.drawing();
  ASSERT_TRUE(drawing);
  ASSERT_GE(drawing->anno_scales->size(), 2u);
  const std::string second = (*drawing->anno_scales)[1].name;
  click(h, box->x + 4, kCy);
  const auto row = find(second);
  ASSERT_TRUE(row) << "the popup lists the drawing's scales";
  ASSERT_TRUE(find("Scale List..."));
  const std::uint64_t generation = h.app.canvas.list_generation;
  click(h, row->x + 4, row->y + row->height / 2);
  // "setvar" made the scale current, or its refusal became the status message.
  if (h.app.status.text.empty()) {
    EXPECT_EQ(h.app.session.drawing()->current_anno_scale().name, second);
  } else {
    EXPECT_EQ(h.app.status.text, h.app.session.history.back());
    EXPECT_NE(h.app.status.text.find("setvar"), std::string::npos);
  }
  EXPECT_GT(h.app.canvas.list_generation, generation) << "the cached display list was dropped and rebuilt";
  EXPECT_FALSE(find(second)) << "the popup closed";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
