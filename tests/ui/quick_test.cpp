// Quick Properties run through the application's headless frame: the window
// appears beside the pointer for a selection, its rows edit the selection and
// its Close button turns the feature off.
#include "ui/quick/quick.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Pointer, key and text events are pushed into a headless app, and the results are read from the
// widget list, the drawing and the undo stack. The Quick fixture turns on qpmode and parks the
// pointer at (400, 300), since the window takes its place from the pointer. Tests add entities,
// select them, which draws two frames, and then look up rows by label. Lookups read the widgets as
// they are at the call, so they must be repeated after a change.
struct Quick {
  HeadlessApp h;

  Quick() {
    ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
    h.app.session.settings.qpmode = true;
    h.frames(2);
    move(400, 300);
  }
  void move(float x, float y) {
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
  }
  std::optional<control::Widget> window() {
    for (const control::Widget& w : control::widgets()) {
      // The window is recognised only by a left edge between 300 and 900, so a test that moves the
      // pointer must keep the window inside that span.
      if (w.role == "window" && w.x > 300 && w.x < 900) return w;
    }
    return std::nullopt;
  }
  // The editor of a row inside the window.
  std::optional<control::Widget> row(std::string_view label, std::string_view role) {
    const std::optional<control::Widget> win = window();
    if (!win) return std::nullopt;
    std::optional<control::Widget> at;
    for (const control::Widget& w : control::widgets()) {
      if (w.x < win->x || w.x > win->x + win->width || w.y < win->y) continue;
      // The label is found first, and only widgets listed after it can be its editor. The editor
      // must start more than 40 pixels to the right and less than 12 above or below: for a label
      // at y 400, one at 411 fits and one at 412 does not.
      if (!at) {
        if (w.role == "label" && w.label == label) at = w;
        continue;
      }
      if (w.role == role && w.x > at->x + 40 && std::fabs(w.y - at->y) < 12) return w;
    }
    return std::nullopt;
  }
  std::optional<control::Widget> find(std::string_view label, std::string_view role) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  void click(const control::Widget& w) {
    const float x = std::round(w.x + w.width / 2), y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  void key(Key k, Modifiers m) {
    // Press and release go into separate frames, and the release carries no modifiers, so Ctrl
    // does not outlast Ctrl+A.
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(2);
  }
  void type_into(const control::Widget& field, const std::string& text) {
    click(field);
    // Selects the old text so that the new text replaces it; otherwise the typed characters would
    // be added to what is there.
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    key(Key::Enter, {});
  }
  doc::Handle add(doc::EntityKind kind, doc::Common common = {}) {
    auto d = h.app.session.doc_mut();
    EXPECT_TRUE(d);
    auto handle = (*d)->add(doc::Space::model(), std::move(common), std::move(kind));
    EXPECT_TRUE(handle);
    return *handle;
  }
  void select(std::vector<doc::Handle> handles) {
    h.app.session.set_selection(std::move(handles));
    h.frames(2);
  }
  const doc::Drawing& drawing() { return *h.app.session.drawing(); }
};

TEST(QuickProperties, AppearsBesideThePointerAndEditsTheCircle) {
  Quick q;
  EXPECT_FALSE(q.window());
  const doc::Handle c = q.add(doc::Circle{{2, 3, 0}, 1});
  q.select({c});
  const auto win = q.window();
  ASSERT_TRUE(win);
  EXPECT_EQ(win->label, "Circle");
  // The window opens 28 pixels right of and below the pointer: 400 + 28 and 300 + 28.
  EXPECT_EQ(win->x, 428);
  EXPECT_EQ(win->y, 328);
  // Measured after the circle is added, so only the edits below count. Each accepted edit must add
  // exactly one undo step.
  const std::size_t depth = q.h.app.session.state()->undo.size();
  ASSERT_TRUE(q.row("Radius", "field"));
  q.type_into(*q.row("Radius", "field"), "1 1/2");
  EXPECT_EQ(q.drawing().entity(c)->kind.get_if<doc::Circle>()->radius, 1.5);
  EXPECT_EQ(q.h.app.session.state()->undo.size(), depth + 1);
  q.type_into(*q.row("Center Y", "field"), "10");
  const auto* circle = q.drawing().entity(c)->kind.get_if<doc::Circle>();
  EXPECT_EQ(circle->center.x, 2);
  EXPECT_EQ(circle->center.y, 10);
  // Text that is no number, and the unchanged text, send nothing.
  q.type_into(*q.row("Radius", "field"), "abc");
  q.type_into(*q.row("Radius", "field"), "1.5000");
  EXPECT_EQ(q.h.app.session.state()->undo.size(), depth + 2);
}

TEST(QuickProperties, MixedSelectionShowsTheCommonRowsOnly) {
  Quick q;
  doc::Common red, odd;
  red.color = doc::Color::from_index(1);
  // ImGui hides the part of a label from ## on, and % starts a conversion in a format string, so
  // this name comes out wrong wherever it is passed on unescaped.
  odd.layer = "%n##a";
  {
    auto d = q.h.app.session.doc_mut();
    ASSERT_TRUE(d);
    (*d)->ensure_layer("%n##a");
  }
  const doc::Handle a = q.add(doc::Line{{0, 0, 0}, {1, 0, 0}}, red);
  const doc::Handle b = q.add(doc::Circle{{0, 0, 0}, 1}, odd);
  const doc::Handle l = q.add(doc::Line{{0, 1, 0}, {1, 1, 0}}, odd);
  // The last handle names no entity in the drawing, so the title counts three objects, not four.
  q.select({a, b, l, doc::Handle(0xFFFFFF)});
  ASSERT_TRUE(q.window());
  EXPECT_EQ(q.window()->label, "All (3)");
  EXPECT_FALSE(q.row("Radius", "field"));
  EXPECT_FALSE(q.row("Length", "field"));
  // Mixed colours show ByLayer; the differing layers show *VARIES*.
  ASSERT_TRUE(q.row("Color", "button"));
  EXPECT_EQ(q.row("Color", "button")->label, "ByLayer");
  EXPECT_TRUE(q.find("*VARIES*", "combo"));
  // Picking ByLayer sends it for every selected object.
  q.select({a, b, l});
  const control::Widget colour = *q.row("Color", "button");
  q.click(colour);
  std::optional<control::Widget> by_layer;
  for (const control::Widget& w : control::widgets()) {
    // The row's own button and the entry in the opened picker are both "ByLayer" buttons. Only one
    // more than 20 pixels below the row's button and within 300 pixels sideways is taken, measured
    // from the copy made before the click.
    if (w.label == "ByLayer" && w.role == "button" && w.y > colour.y + 20 && std::fabs(w.x - colour.x) < 300) by_layer = w;
  }
  ASSERT_TRUE(by_layer);
  q.click(*by_layer);
  // This line began with colour index 1, so the choice was applied even though the button already
  // read "ByLayer".
  EXPECT_EQ(q.drawing().entity(a)->common.color, doc::Color::by_layer());
  // A layer name with toolkit markers shows as it is.
  q.select({b});
  EXPECT_TRUE(q.find("%n##a", "combo"));
}

TEST(QuickProperties, OneWindowForEverySelection) {
  Quick q;
  std::vector<doc::Handle> circles;
  for (int i = 0; i < 5; ++i) circles.push_back(q.add(doc::Circle{{double(i), 0, 0}, 1}));
  q.select({circles[0]});
  // ImGui keeps a window in this list once it has been created, so a window name that varied with
  // the selection would make the count grow.
  const int windows = GImGui->Windows.Size;
  for (int i = 1; i < 5; ++i) {
    q.select({circles[static_cast<std::size_t>(i)]});
    ASSERT_TRUE(q.window());
  }
  EXPECT_EQ(GImGui->Windows.Size, windows);
}

TEST(QuickProperties, HiddenWhileACommandRunsAndClosedByItsButton) {
  Quick q;
  const doc::Handle c = q.add(doc::Circle{{0, 0, 0}, 1});
  q.select({c});
  ASSERT_TRUE(q.window());
  q.h.app.start("line");
  q.h.frames(2);
  EXPECT_FALSE(q.window());
  // While the command runs the state stays in the store, but its handles are emptied.
  const auto kept = q.h.app.temp_store.get<quick::QpState>(quick::kStateKey);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->handles.empty());
  // The command has to end first, since the window stays hidden while one runs.
  q.h.app.session.cancel();
  q.select({c});
  ASSERT_TRUE(q.window());
  ASSERT_TRUE(q.find("Close", "button"));
  q.click(*q.find("Close", "button"));
  EXPECT_FALSE(q.h.app.session.settings.qpmode);
  EXPECT_FALSE(q.window());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
