// The default docking on a 1280 by 800 window: Properties shows a dozen rows
// of one selected object, and a panel shown later (External References,
// QuickCalc) takes no other panel's room; a floating panel has a close button.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Returns the first widget whose label and role both match exactly, or nothing. The result is a
// copy, so a position taken before more frames run can still be compared with one taken after
// them.
std::optional<control::Widget> find(std::string_view label, std::string_view role) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label && w.role == role) return w;
  }
  return std::nullopt;
}

// The starting point of each test here: a fresh application whose drawing holds one selected line,
// laid out long enough for the widget list to be read.
struct Window {
  HeadlessApp h;
  Window() {
    // The member h is already constructed when this body runs, so the size is in place before the
    // first frames below lay the panels out.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    h.app.ui_state.in_window_menu = true;
    h.frames(2);
    // One line, selected.
    h.type_line("line 0,0 10,4");
    h.frames(2);
    h.layer.push(InputEvent::key_event(Key::Enter, true));
    h.layer.push(InputEvent::key_event(Key::Enter, false));
    h.frames(2);
    // A failed EXPECT does not stop the test body, so a test that depends on the selection has to
    // assert it itself.
    EXPECT_TRUE(h.app.run("selectall", nullptr));
    h.frames(4);
  }
  // Without a canvas rectangle this is 0, and property_rows then counts no row at a positive y.
  float dock_bottom() const { return h.app.canvas.canvas_rect ? h.app.canvas.canvas_rect->max.y : 0; }
  // The canvas's right edge stands in for the left edge of the palettes docked beside it.
  float right_column() const { return h.app.canvas.canvas_rect ? h.app.canvas.canvas_rect->max.x : 0; }
  // The palette's rows (section headings and property names) wholly shown
  // under the Properties tab.
  int property_rows() {
    const std::optional<control::Widget> tab = find("Properties", "tab");
    // A missing tab counts as no rows, so the lower bounds in the tests fail instead of an empty
    // optional being read.
    if (!tab) return 0;
    int rows = 0;
    for (const control::Widget& w : control::widgets()) {
      if (w.role != "label" || !w.visible || w.x < right_column() || w.height < 19) continue;
      // Both edges must fit. With the tab ending at 424 and the dock at 780, a row from 424 to 446
      // counts and one from 770 to 792 does not.
      if (w.y >= tab->y + tab->height && w.y + w.height <= dock_bottom()) ++rows;
    }
    return rows;
  }
};

TEST(DockDefaults, PropertiesShowsADozenRowsOfOneSelectedObject) {
  Window win;
  ASSERT_EQ(win.h.app.session.selection().size(), 1u);
  EXPECT_GE(win.property_rows(), 12);
  // Layers shows its pickers and the list switch whole.
  const std::optional<control::Widget> list = find("Show Layer List", "button");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->visible);
  const std::optional<control::Widget> props = find("Properties", "tab");
  ASSERT_TRUE(props);
  // Screen y grows downwards, so this says that the button ends before the Properties tab begins.
  EXPECT_LE(list->y + list->height, props->y);
}

TEST(DockDefaults, ExternalReferencesJoinsTheStackWithoutSqueezingLayersOrProperties) {
  Window win;
  const std::optional<control::Widget> before = find("Show Layer List", "button");
  ASSERT_TRUE(before);
  ASSERT_TRUE(win.h.app.run("xref", nullptr));
  win.h.frames(3);
  const std::optional<control::Widget> xrefs = find("External References", "tab");
  ASSERT_TRUE(xrefs);
  const std::optional<control::Widget> list = find("Show Layer List", "button");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->y, before->y);
  EXPECT_LE(list->y + list->height, xrefs->y) << "Layers keeps its room";
  EXPECT_GE(win.property_rows(), 6) << "Properties keeps rows";
}

TEST(DockDefaults, QuickCalcFloatsOverTheCanvasAndClosesFromItsHeader) {
  Window win;
  ASSERT_TRUE(win.h.app.run("ui.panel.quickcalc", nullptr));
  win.h.frames(3);
  const auto& floating = win.h.app.ui_state.docking.layout.floating;
  ASSERT_EQ(floating.size(), 1u);
  const auto& canvas = *win.h.app.canvas.canvas_rect;
  const auto& r = floating[0].rect;
  // The rectangle holds x, y, width and height, so its right and bottom edges are the sums checked
  // below.
  EXPECT_GE(r[0], canvas.min.x);
  EXPECT_GE(r[1], canvas.min.y);
  EXPECT_LE(r[0] + r[2], canvas.max.x);
  EXPECT_LE(r[1] + r[3], canvas.max.y);
  const std::optional<control::Widget> close = find("Close panel", "button");
  ASSERT_TRUE(close);
  ASSERT_TRUE(close->visible);
  // The centre is rounded to a whole pixel: a button at x 700 that is 17 wide has its centre at
  // 708.5 and is clicked at 709.
  const float x = std::round(close->x + close->width / 2), y = std::round(close->y + close->height / 2);
  win.h.click(x, y);
  EXPECT_FALSE(win.h.app.ui_state.docking.layout.contains(Panel::QuickCalc));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
