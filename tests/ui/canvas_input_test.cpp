// Canvas input as the user meets it, driven through the input layer in a
// frame without a window: clicks with object snaps, implied windows by
// dragging, grips and their dimension fields, dynamic input, the grip menu
// and tracking; and the pure parts of dynamic input as tables.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "doc/shapes.hpp"
#include "engine/snap/pointmod.hpp"
#include "engine/snap_hit.hpp"
#include "headless_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/cursor_marks.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/canvas/dyninput.hpp"
#include "render/paper.hpp"
#include "ui/canvas/grip_dyn.hpp"
#include "ui/canvas/grips.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::canvas {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Every vertex colour the last frame drew.
bool drew_colour(std::uint32_t c) {
  // Compares the whole packed value, alpha included, so a blend of the asked colour does not
  // count. It tells that a colour was drawn somewhere in the frame, not where.
  const ImDrawData* data = ImGui::GetDrawData();
  // ImGui has no draw data until a frame has been rendered, and then the answer is simply no.
  if (data == nullptr) return false;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if (v.col == c) return true;
    }
  }
  return false;
}

// Starts each test with one line from (0,0) to (100,0) and a view 200 units wide centred on
// (50,0). The helpers push events into the input layer and then run frames, because a pushed event
// has no effect on the canvas until a frame consumes it.
struct CanvasInput : ::testing::Test {
  HeadlessApp h;
  engine::Session& s() { return h.app.session; }
  CanvasState& st() { return h.app.canvas; }
  void SetUp() override {
    h.app.own_title_bar = false;
    // With these two snaps the line offers points at x = 0, 50 and 100 and nowhere else. Tests
    // that need free points or other snaps overwrite osmode themselves.
    s().settings.osmode = engine::kSnapEndpoint | engine::kSnapMidpoint;
    ASSERT_TRUE(s().cmdline("line 0,0 100,0"));
    // An empty entry acts as Enter and ends LINE, which would otherwise go on asking for points.
    ASSERT_TRUE(s().cmdline(""));
    h.frames(2);
    // A view of 0..200 wide around the line.
    if (auto d = s().state_mut(); d) (*d)->store_view(engine::View{{50, 0}, 200});
    // The canvas takes the stored view over in a frame, so at() gives the intended pixels only
    // after these have run.
    h.frames(2);
    // at() dereferences the view without a check. A fatal failure in SetUp keeps the test body
    // from running.
    ASSERT_TRUE(st().view.has_value());
  }
  // Turns a world point into a pixel, with dx and dy added in pixels. The result is rounded to a
  // whole pixel, so turning it back gives a point slightly off p; tests therefore compare free
  // clicks with to_world() or last_point, not with the numbers they passed in.
  ScreenPt at(Vec2 p, float dx = 0, float dy = 0) {
    const ScreenPt q = st().view->to_screen(p);
    return {std::round(q.x + dx), std::round(q.y + dy)};
  }
  // The frame count matters to callers: 1 looks at the very first frame after the move, and a
  // large number lets the pointer rest in place.
  void move(ScreenPt p, int frames = 2) {
    h.layer.push(InputEvent::pointer_move(p.x, p.y));
    h.frames(frames);
  }
  // Moves first and runs a frame, so hover and snap belong to the clicked spot before the button
  // goes down. Button 0 is the left one and 1 the right one. In Modifiers the first flag is Ctrl
  // and the second Shift.
  void click(ScreenPt p, int button = 0, Modifiers m = {}) {
    move(p, 1);
    h.layer.push(InputEvent::pointer_button(button, true, p.x, p.y, m));
    h.layer.push(InputEvent::pointer_button(button, false, p.x, p.y, m));
    h.frames(2);
    // The modifiers go up in a frame of their own, after the release.
    if (m.shift || m.ctrl) h.layer.push(InputEvent::modifiers({}));
    h.frames(1);
  }
  // Gives the press a frame of its own and then moves in quarters. From (0,0) to (40,80) the
  // pointer passes (10,20), (20,40) and (30,60) and ends exactly on (40,80), where the button is
  // released.
  void drag(ScreenPt from, ScreenPt to) {
    move(from, 1);
    h.layer.push(InputEvent::pointer_button(0, true, from.x, from.y));
    h.frames(1);
    for (int k = 1; k <= 4; ++k) {
      move({from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4}, 1);
    }
    h.layer.push(InputEvent::pointer_button(0, false, to.x, to.y));
    h.frames(2);
  }
  void key(Key k) {
    h.layer.push(InputEvent::key_event(k, true));
    h.layer.push(InputEvent::key_event(k, false));
    h.frames(2);
  }
  // Enters characters without Enter, so a test can look at half-typed input; key(Key::Enter) sends
  // it.
  void type(const std::string& text) {
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
  }
  // Returns copies in the model's order, in which new entities come last: index 0 is the line from
  // SetUp and index 1 the first one a test draws. A result kept in a variable does not follow
  // later edits.
  std::vector<doc::Line> lines() {
    std::vector<doc::Line> out;
    for (const doc::EntityRef& e : entities()) {
      if (const auto* l = e->kind.get_if<doc::Line>()) out.push_back(*l);
    }
    return out;
  }
  // Equal values before and after a step show that the step wrote nothing to the document. Tests
  // use this for previews such as rubber bands and grip drags.
  std::uint64_t revision() { return s().state()->revision; }
  // The order is that of the model's iterator, so back() is the entity added last.
  std::vector<doc::EntityRef> entities() {
    std::vector<doc::EntityRef> out;
    for (const doc::EntityRef& e : s().drawing()->model->iter()) out.push_back(e);
    return out;
  }
};

TEST_F(CanvasInput, TwoClicksDrawALineFromAnEndpointSnapToAMidpointSnap) {
  h.type_line("LINE");
  h.frames(2);
  ASSERT_TRUE(s().running);
  // The pointer is a few pixels off the endpoint on purpose: a cursor of exactly (100,0) can then
  // come only from the snap.
  move(at({100, 0}, 3, -2));
  ASSERT_TRUE(st().snap.has_value());
  EXPECT_EQ(st().snap->kind, engine::kSnapEndpoint);
  EXPECT_EQ(*st().cursor, (Vec2{100, 0}));
  EXPECT_TRUE(drew_colour(col(Tokens::get().success))) << "the snap marker is painted";
  // Taken before the first click, so the comparison below covers both that click and the rubber
  // band that follows it.
  const std::uint64_t before = revision();
  click(at({100, 0}, 3, -2));
  move(at({50, 0}, -2, 3));
  ASSERT_TRUE(st().snap.has_value());
  EXPECT_EQ(st().snap->kind, engine::kSnapMidpoint);
  EXPECT_EQ(revision(), before) << "the rubber band does not write the drawing";
  click(at({50, 0}, -2, 3));
  // LINE goes on after the second point, so Enter is needed to end it before the result is read.
  key(Key::Enter);
  EXPECT_FALSE(s().running);
  const auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].a.xy(), (Vec2{100, 0}));
  EXPECT_EQ(all[1].b.xy(), (Vec2{50, 0}));
  ASSERT_TRUE(s().undo());
  EXPECT_EQ(lines().size(), 1u) << "one undo step takes the new line away";
}

TEST_F(CanvasInput, AClickWithoutASnapSendsThePlainCursorAndSelectPromptsGetNoSnap) {
  h.type_line("LINE");
  h.frames(2);
  // 60 units above the line, far outside the reach of its endpoint and midpoint.
  const ScreenPt p = at({20, 60});
  move(p);
  EXPECT_FALSE(st().snap.has_value());
  click(p);
  // Compared with the world point of the rounded pixel, since (20,60) itself may fall between two
  // pixels.
  EXPECT_EQ(s().last_point, st().view->to_world(p));
  // LINE has to end first, or ERASE would be typed into its point prompt.
  key(Key::Escape);
  h.type_line("ERASE");
  h.frames(2);
  // Two pixels from the endpoint, which is close enough to snap at a point prompt. A missing snap
  // is therefore due to the kind of prompt and not to distance.
  move(at({100, 0}, 2, 2));
  EXPECT_FALSE(st().snap.has_value()) << "Select objects takes no object snap";
}

TEST_F(CanvasInput, DraggingAWindowSelectsInsideAndACrossingSelectsWhatItTouches) {
  ASSERT_TRUE(s().cmdline("line 0,40 40,40"));
  ASSERT_TRUE(s().cmdline(""));
  h.frames(1);
  // In drawing order: handles[0] is the long line at y = 0 and handles[1] the short one at y = 40.
  const auto handles = [&] {
    std::vector<doc::Handle> out;
    for (const doc::EntityRef& e : entities()) out.push_back(e->handle);
    return out;
  }();
  const Tokens t = Tokens::get();
  // The first box spans x -10 to 50 and y 30 to 60, so it encloses the short line, which runs from
  // x 0 to 40, and misses the long one. The second spans x 20 to 60 and y -10 to 60; it cuts both
  // lines and encloses neither, so a window of the same size would select nothing.
  struct Case {
    Vec2 from, to;
    std::vector<doc::Handle> selected;
    bool crossing;
  } const cases[] = {
      // Left to right around the short line only: a window.
      {{-10, 60}, {50, 30}, {handles[1]}, false},
      // Right to left over both lines: a crossing.
      {{60, 60}, {20, -10}, {handles[0], handles[1]}, true},
  };
  for (const Case& c : cases) {
    // Without this the second case would start with the first one's selection.
    s().set_selection({});
    const ScreenPt a = at(c.from);
    const ScreenPt b = at(c.to);
    // The drag is spelled out instead of calling drag(), because the checks below need the button
    // still held down.
    move(a, 1);
    h.layer.push(InputEvent::pointer_button(0, true, a.x, a.y));
    h.frames(1);
    move({(a.x + b.x) / 2, (a.y + b.y) / 2}, 1);
    move(b, 1);
    ASSERT_TRUE(s().implied_window.has_value()) << c.crossing;
    EXPECT_TRUE(st().window_drag);
    // Both fills are checked in both cases, so drawing the two at once would fail as well.
    EXPECT_EQ(drew_colour(col(t.green_fill)), c.crossing);
    EXPECT_EQ(drew_colour(col(t.blue_fill)), !c.crossing);
    h.layer.push(InputEvent::pointer_button(0, false, b.x, b.y));
    h.frames(2);
    EXPECT_FALSE(s().implied_window.has_value());
    auto sel = s().selection();
    // The cases list their handles in ascending order, so the order in which the selection was
    // built does not matter.
    std::ranges::sort(sel, {}, &doc::Handle::value);
    EXPECT_EQ(sel, c.selected) << c.crossing;
  }
}

TEST_F(CanvasInput, APressDragStartingOnAGripStartsNoWindow) {
  s().set_selection({entities()[0]->handle});
  h.frames(1);
  // A selected line has a grip on its end at (100,0), so the press lands on a grip. If it started
  // a window instead, the selection could change on release.
  drag(at({100, 0}), at({140, 40}));
  EXPECT_FALSE(s().implied_window.has_value());
  EXPECT_EQ(s().selection().size(), 1u);
}

TEST_F(CanvasInput, GripClicksMakeGripsHotAndShiftCollectsThem) {
  const doc::Handle line = entities()[0]->handle;
  s().set_selection({line});
  h.frames(1);
  // A line's grips are numbered 0 for the start, 1 for the middle and 2 for the end. Four pixels
  // off in each direction still hits the grip, twelve to the side does not.
  EXPECT_EQ(grip_at(h.app, *st().view, at({100, 0}, 4, -4)), (GripKey{line, 2}));
  EXPECT_FALSE(grip_at(h.app, *st().view, at({100, 0}, 12, 0)).has_value()) << "beyond gripsize + 3";
  // Shift only collects hot grips: after two such clicks both are hot and still no command runs.
  // The plain click further down is what starts the grip command.
  click(at({0, 0}), 0, Modifiers{false, true, false, false});
  click(at({50, 0}), 0, Modifiers{false, true, false, false});
  EXPECT_EQ(st().hot_grips, (std::vector<GripKey>{{line, 0}, {line, 1}}));
  EXPECT_FALSE(s().running);
  click(at({0, 0}), 0, Modifiers{false, true, false, false});
  EXPECT_EQ(st().hot_grips, (std::vector<GripKey>{{line, 1}})) << "Shift-click on a hot grip cools it";
  click(at({100, 0}));
  EXPECT_EQ(st().hot_grips, (std::vector<GripKey>{{line, 2}})) << "a plain click on a cold grip drops the others";
  ASSERT_TRUE(s().running);
  EXPECT_EQ(s().running->id, "grip");
  EXPECT_TRUE(drew_colour(col(Tokens::get().error))) << "the hot grip is painted red";
}

TEST_F(CanvasInput, AGripDragTakesItsLengthAndAngleFromTypedFields) {
  const doc::Handle line = entities()[0]->handle;
  s().settings.dyndivis = 2;  // every dimension the grip has
  s().set_selection({line});
  h.frames(1);
  // A plain click makes the end grip hot and starts the grip command, whose dimensions then take
  // the typed text.
  click(at({100, 0}));
  ASSERT_TRUE(s().running);
  move(at({120, 30}));
  const std::uint64_t before = revision();
  // Length 50 from the other end, Tab past the change of length, angle 90.
  type("50");
  key(Key::Tab);
  // Tab stores the text under the index of its field, empties the command line and moves on to the
  // next field.
  EXPECT_EQ(st().grip_dyn.typed, (std::vector<std::pair<std::size_t, std::string>>{{0, "50"}}));
  EXPECT_EQ(st().grip_dyn.current, 1u);
  EXPECT_TRUE(h.app.command_line.input.empty());
  // Nothing was typed for field 1, so it stays free and follows from the others. The next field,
  // number 2, is the angle.
  key(Key::Tab);
  // Not closed with Tab: text still being typed constrains the grip as well.
  type("90");
  move(at({130, 20}));
  // Length 50 at 90 degrees from the fixed end (0,0) gives (50 cos 90, 50 sin 90) = (0,50),
  // although the pointer is near (130,20). The tolerance allows for a cosine that is not exactly
  // zero.
  EXPECT_NEAR(st().cursor->x, 0, 1e-9) << "the fixed values hold the grip";
  EXPECT_NEAR(st().cursor->y, 50, 1e-9);
  EXPECT_EQ(revision(), before) << "the drag writes nothing before Enter";
  key(Key::Enter);
  EXPECT_FALSE(s().running);
  const auto all = lines();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].a.xy(), (Vec2{0, 0}));
  EXPECT_NEAR(all[0].b.x, 0, 1e-9);
  EXPECT_NEAR(all[0].b.y, 50, 1e-9);
  EXPECT_FALSE(st().grip_dyn.active);
  ASSERT_TRUE(s().undo());
  EXPECT_EQ(lines()[0].b.xy(), (Vec2{100, 0}));
}

// A point modifier typed while a grip is hot asks its own points: the
// rewritten prompt has no hot grip, so the grip's fields go and what is typed
// reaches the prompt shown.
TEST_F(CanvasInput, APointModifierAtAHotGripTakesTheTypedPoints) {
  const doc::Handle line = entities()[0]->handle;
  s().set_selection({line});
  h.frames(1);
  click(at({100, 0}));
  ASSERT_TRUE(s().running);
  move(at({120, 30}));
  // Shows that the grip had fields to begin with, so finding them empty after the modifier means
  // something.
  ASSERT_FALSE(grip_dyn::dims(h.app).empty());
  type("from");
  key(Key::Enter);
  ASSERT_NE(s().prompt_text().find("Base point"), std::string::npos) << s().prompt_text();
  EXPECT_FALSE(s().current_prompt()->hot_grip);
  EXPECT_TRUE(grip_dyn::dims(h.app).empty());
  EXPECT_FALSE(st().grip_dyn.active);
  // A lone number is typed while the base point is asked for. Were the grip's fields still active,
  // it would be taken as a length and the end would move to 5 units from the start.
  type("5");
  key(Key::Enter);
  EXPECT_EQ(lines()[0].b.xy(), (Vec2{100, 0})) << "the typed value went to the grip";
  key(Key::Escape);
  key(Key::Escape);
  // Typed points: the base, then the offset from it.
  s().set_selection({line});
  h.frames(1);
  click(at({100, 0}));
  ASSERT_TRUE(s().running);
  // The base (10,10) plus the offset (5,0) puts the end at (15,10). The other end stays at (0,0).
  for (const char* text : {"from", "10,10", "@5,0"}) {
    type(text);
    key(Key::Enter);
  }
  EXPECT_EQ(lines()[0].b.xy(), (Vec2{15, 10}));
  EXPECT_EQ(lines()[0].a.xy(), (Vec2{0, 0}));
  key(Key::Escape);
  // A transparent command's prompt has no hot grip either.
  s().set_selection({line});
  h.frames(1);
  // The end grip sits at (15,10) now, where the previous step left it.
  click(at({15, 10}));
  ASSERT_TRUE(s().running);
  ASSERT_FALSE(grip_dyn::dims(h.app).empty());
  // The leading apostrophe runs ZOOM inside the grip command, which is suspended meanwhile; the
  // prompt shown then belongs to ZOOM.
  type("'zoom");
  key(Key::Enter);
  ASSERT_TRUE(s().suspended) << s().prompt_text();
  EXPECT_FALSE(s().current_prompt()->hot_grip);
  EXPECT_TRUE(grip_dyn::dims(h.app).empty());
  key(Key::Escape);
  key(Key::Escape);
}

TEST_F(CanvasInput, DynamicInputFieldsSendDistanceAndAngle) {
  // No object snap may pull the cursor, since the expected points come from the typed values
  // alone.
  s().settings.osmode = 0;
  h.type_line("LINE");
  h.frames(2);
  click(at({20, 60}));
  // The point really sent, after rounding to a pixel; the expected end is worked out from it.
  const Vec2 first = s().last_point;
  move(at({80, 90}));
  type("10");
  EXPECT_EQ(st().dyn.locked_copy, std::nullopt);
  // Tab after the first value writes the angle separator, so the command line holds "10<" and the
  // next text becomes the angle. A second Tab then locks that angle.
  key(Key::Tab);
  EXPECT_EQ(h.app.command_line.input, "10<");
  type("45");
  key(Key::Tab);
  EXPECT_TRUE(dyninput::second_locked(h.app));
  // Below the first point and far from the 45 degree direction, so a cursor that still followed
  // the pointer would show at once.
  move(at({30, 20}));
  EXPECT_NEAR(st().cursor->x, first.x + 10 * std::cos(M_PI / 4), 1e-9) << "the locked angle holds the cursor";
  EXPECT_NEAR(st().cursor->y, first.y + 10 * std::sin(M_PI / 4), 1e-9);
  // The first Enter sends the completed point, the second ends LINE.
  key(Key::Enter);
  key(Key::Enter);
  const auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NEAR(all[1].b.x, first.x + 10 * std::cos(M_PI / 4), 1e-9);
  EXPECT_NEAR(all[1].b.y, first.y + 10 * std::sin(M_PI / 4), 1e-9);
}

TEST_F(CanvasInput, TypingALengthAndClickingUsesTheConstrainedPointAndClearsTheText) {
  s().settings.osmode = 0;
  h.type_line("LINE");
  h.frames(2);
  click(at({20, 60}));
  const Vec2 first = s().last_point;
  // The trailing comma fixes the x offset at 30 and leaves y to the pointer. Pointing 5 right and
  // 40 up therefore gives a point 30 to the right; its y comes from a rounded pixel and is not
  // compared.
  type("30,");
  const ScreenPt p = at({first.x + 5, first.y + 40});
  move(p);
  click(p);
  // The click uses the typed text up, so none of it is left for the next point prompt.
  EXPECT_TRUE(h.app.command_line.input.empty());
  EXPECT_NEAR(s().last_point.x, first.x + 30, 1e-9);
  key(Key::Escape);
}

TEST_F(CanvasInput, TheGripMenuOfAPolylineVertexAddsAVertex) {
  ASSERT_TRUE(s().cmdline("pline 0,50 60,50 60,90"));
  ASSERT_TRUE(s().cmdline(""));
  const doc::EntityRef pl = entities().back();
  ASSERT_NE(pl->kind.get_if<doc::LwPolyline>(), nullptr);
  s().set_selection({pl->handle});
  h.frames(1);
  const ScreenPt vertex = at({60, 50});
  click(vertex, 1);
  ASSERT_TRUE(st().grip_menu_for.has_value());
  // The pointer to the "Add Vertex" entry found below points into this vector, so the vector has
  // to stay alive and unchanged until the click position has been worked out.
  const auto widgets = control::widgets();
  std::vector<std::string> labels;
  const control::Widget* add = nullptr;
  for (const control::Widget& w : widgets) {
    if (w.role != "menuitem") continue;
    labels.push_back(w.label);
    if (w.label == "Add Vertex") add = &w;
  }
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels[0], "Stretch Vertex");
  EXPECT_NE(std::ranges::find(labels, "Remove Vertex"), labels.end());
  ASSERT_NE(add, nullptr);
  // Looked up before the menu entry is clicked, so the hot grip can afterwards be compared with
  // the one the menu was opened for.
  const auto grip = grip_at(h.app, *st().view, vertex);
  ASSERT_TRUE(grip.has_value());
  const ScreenPt item{std::round(add->x + add->width / 2), std::round(add->y + add->height / 2)};
  click(item);
  EXPECT_FALSE(st().grip_menu_for.has_value());
  ASSERT_TRUE(s().running);
  EXPECT_EQ(st().hot_grips, (std::vector<GripKey>{*grip}));
  const std::uint64_t before = revision();
  move(at({30, 20}));
  EXPECT_EQ(revision(), before);
  // The menu entry only starts the edit; this click places the new vertex and ends the command,
  // taking the polyline from 3 vertices to 4.
  click(at({30, 20}));
  EXPECT_FALSE(s().running);
  // Found by handle in the current drawing, so the count is that of the edited polyline.
  const auto* after = s().drawing()->entity(pl->handle)->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->vertices.size(), 4u);
  ASSERT_TRUE(s().undo());
  EXPECT_EQ(s().drawing()->entity(pl->handle)->kind.get_if<doc::LwPolyline>()->vertices.size(), 3u);
}

TEST_F(CanvasInput, ALineEndGripOffersStretchAndNoGripActionsOpensNoGripMenu) {
  // Stretch is the first entry even when the grip lists no actions.
  EXPECT_EQ(grip_menu_entries({})[0].label, "Stretch");
  const doc::Handle line = entities()[0]->handle;
  s().set_selection({line});
  h.frames(1);
  const auto actions = grip_actions_of(h.app, {line, 2});
  const auto entries = grip_menu_entries(actions);
  EXPECT_EQ(entries[0].label, "Stretch");
  // The right click is tried when the line's end lists no actions, which is the case in which no
  // menu may open.
  if (actions.empty()) {
    click(at({100, 0}), 1);
    EXPECT_FALSE(st().grip_menu_for.has_value());
  }
}

TEST_F(CanvasInput, HoveringAnEndpointAcquiresItAndShowsTrackingLines) {
  s().settings.otrack = true;
  s().settings.osmode = engine::kSnapEndpoint;
  h.type_line("LINE");
  h.frames(2);
  click(at({30, 60}));
  // Rest on the endpoint long enough to acquire it.
  move(at({100, 0}, 2, 0), 40);
  ASSERT_EQ(s().tracker.acquired.size(), 1u);
  // Straight above the acquired endpoint but three pixels to the side, so an x of exactly 100
  // shows that the vertical path through (100,0) holds the cursor.
  move(at({100, 40}, 3, 0), 3);
  ASSERT_TRUE(st().track.has_value());
  // More than one path may run through the cursor, so it is enough that one of them is anchored at
  // the endpoint.
  EXPECT_TRUE(std::ranges::any_of(st().track->paths, [](const auto& p) { return p.anchor == Vec2{100, 0}; }));
  EXPECT_NEAR(st().cursor->x, 100, 1e-9) << "the cursor sits on the tracking line";
  EXPECT_TRUE(drew_colour(rgb(0xf4f4f4))) << "the readout box is painted";
  click(at({100, 40}, 3, 0));
  key(Key::Enter);
  const auto all = lines();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NEAR(all[1].b.x, 100, 1e-9);
}

// Hover, a click at idle and a click at a command's pick all take the object
// the engine's picking rule takes: a dimension made in this session is found
// on its dimension line, never in the empty middle of its box.
// The hovered object gets the solid hover highlight; once it is selected,
// only the dashed selection highlight.
TEST_F(CanvasInput, AHoveredObjectThatIsSelectedShowsOnlyItsSelection) {
  const doc::Handle line = entities()[0]->handle;
  move(at({50, 0}));
  ASSERT_EQ(st().hover_pick, line);
  EXPECT_TRUE(drew_colour(packed(st().colors.hover)));
  EXPECT_FALSE(drew_colour(packed(st().colors.selection)));
  s().set_selection({line});
  h.frames(2);
  // The pick is still there after selecting; only its highlight gives way. This rules out that the
  // hover colour vanished because nothing was hovered.
  ASSERT_EQ(st().hover_pick, line);
  EXPECT_FALSE(drew_colour(packed(st().colors.hover)));
  EXPECT_TRUE(drew_colour(packed(st().colors.selection)));
}

// A layout's sheet is fitted again when PAGESETUP changes its paper: the
// whole of the larger sheet shows without a ZOOM.
TEST_F(CanvasInput, ANewPaperIsFittedIntoTheCanvas) {
  ASSERT_TRUE(h.app.run("layout.set", JsonObject{{"name", "Layout1"}}));
  h.frames(3);
  // True when the visible world rectangle contains the sheet from (0,0) to its width and height.
  // The sheet is read again on each call, because its paper changes between calls.
  const auto sheet_shown = [&] {
    // EXPECT and a return, because gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    const std::optional<render::Sheet> sheet = render::paper::sheet(*s().drawing(), "Layout1");
    EXPECT_TRUE(sheet);
    if (!sheet || !st().view) return false;
    const geom::Bounds2 shown = st().view->visible();
    return shown.min.x <= 0 && shown.min.y <= 0 && shown.max.x >= sheet->width && shown.max.y >= sheet->height;
  };
  for (const char* paper : {R"({"layout": "Layout1", "paper": "A1", "landscape": true})",
                            R"({"layout": "Layout1", "paper": "A4", "landscape": false})"}) {
    ASSERT_TRUE(h.app.run("pagesetup", *parse_json(paper))) << paper;
    h.frames(3);
    EXPECT_TRUE(sheet_shown()) << paper;
  }
  // A paper changed while the layout is not shown is fitted when it is.
  ASSERT_TRUE(h.app.run("layout.set", JsonObject{{"name", "Model"}}));
  h.frames(2);
  ASSERT_TRUE(h.app.run("pagesetup", *parse_json(R"({"layout": "Layout1", "paper": "A0", "landscape": true})")));
  ASSERT_TRUE(h.app.run("layout.set", JsonObject{{"name", "Layout1"}}));
  h.frames(3);
  EXPECT_TRUE(sheet_shown()) << "A0 set from model space";
  // The view the user chose stays while the paper does.
  const engine::View chosen{{5, 5}, 2};
  if (auto d = s().state_mut(); d) (*d)->store_view(chosen);
  h.frames(3);
  EXPECT_EQ(s().state()->view(), chosen);
}

TEST_F(CanvasInput, HoverAndClicksPickANewDimensionOnItsDrawnLine) {
  // Measures from (0,20) to (100,20) with the dimension line at y = 60. Its box thus covers y 20
  // to 60, and (30,50) lies inside it without touching anything drawn.
  ASSERT_TRUE(s().cmdline("dimlinear 0,20 100,20 50,60"));
  const doc::Handle dim = entities().back()->handle;
  // Close in, so the pick box is smaller than the margin of its box.
  if (auto d = s().state_mut(); d) (*d)->store_view(engine::View{{30, 55}, 20});
  h.frames(2);
  move(at({30, 50}));
  EXPECT_FALSE(st().hover_pick.has_value()) << "the empty middle of its box";
  move(at({30, 60}));
  ASSERT_TRUE(st().hover_pick.has_value());
  EXPECT_EQ(*st().hover_pick, dim);
  click(at({30, 60}));
  EXPECT_EQ(s().selection(), std::vector<doc::Handle>{dim});
  key(Key::Escape);
  ASSERT_TRUE(s().cmdline("dimtedit"));
  h.frames(2);
  click(at({30, 60}));
  // DIMTEDIT asks for the text's place only after it has a dimension, so this prompt shows that
  // the click picked it.
  EXPECT_NE(s().prompt_text().find("Specify new location for dimension text"), std::string::npos) << s().prompt_text();
}

// The object under a pointer that stays still is looked for again when what
// lies under it changes: the view moves, or the drawing is edited.
TEST_F(CanvasInput, HoverFollowsTheViewAndTheDrawingUnderAStillPointer) {
  // Worked out once, before the view changes, so it stays the same pixel throughout. No pointer
  // event follows the first move; the later steps only run frames.
  const ScreenPt still = at({50, 0});
  move(still);
  ASSERT_TRUE(st().hover_pick.has_value());
  const doc::Handle line = *st().hover_pick;
  // The line leaves the spot under the pointer.
  if (auto d = s().state_mut(); d) (*d)->store_view(engine::View{{50, 60}, 200});
  h.frames(2);
  EXPECT_FALSE(st().hover_pick.has_value()) << "after the view moved";
  ASSERT_TRUE(s().cmdline("line 0,60 100,60"));
  ASSERT_TRUE(s().cmdline(""));
  h.frames(2);
  ASSERT_TRUE(st().hover_pick.has_value()) << "after a line was drawn under the pointer";
  EXPECT_NE(*st().hover_pick, line);
  ASSERT_TRUE(s().cmdline("u"));
  h.frames(2);
  EXPECT_FALSE(st().hover_pick.has_value()) << "after the line was undone";
}

// The object under the pointer is looked for only once the document's first
// list is shown: for a large drawing that search builds its spatial index,
// which would otherwise hold up the first frame of a drawing just opened.
TEST_F(CanvasInput, ADrawingJustOpenedIsShownBeforeTheObjectUnderThePointerIsLookedFor) {
  // Hovering in the first drawing leaves a pick behind, so the empty pick after opening the second
  // one shows that it was not carried over.
  move(at({50, 0}));
  ASSERT_TRUE(st().hover_pick.has_value());
  doc::Drawing other = doc::Drawing::new_imperial();
  ASSERT_TRUE(other.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {100, 0, 0}}));
  s().open_drawing(std::move(other), "other", std::nullopt);
  if (auto d = s().state_mut(); d) (*d)->store_view(engine::View{{50, 0}, 200});
  const std::uint64_t uid = s().state()->uid;
  // One frame only: the new document's list has been made by then, and the search for the object
  // under the pointer has to wait for the next frame.
  move(at({52, 0}), 1);
  ASSERT_TRUE(st().list_stamp.has_value());
  EXPECT_EQ(st().list_stamp->doc_uid, uid);
  EXPECT_FALSE(st().hover_pick.has_value());
  move(at({54, 0}), 1);
  EXPECT_TRUE(st().hover_pick.has_value());
}

// A large drawing's spatial index is built beside the canvas from the frame
// after its first list; the object under the pointer is looked for once it is
// done, and closing the drawing waits for it.
TEST_F(CanvasInput, ALargeDrawingsIndexIsBuiltBesideTheCanvas) {
  doc::Drawing big = doc::Drawing::new_imperial();
  for (std::uint64_t i = 0; i < kPartFrom; ++i) {
    const double y = static_cast<double>(i % 200) * 10;
    const double x = static_cast<double>(i / 200) * 10;
    ASSERT_TRUE(big.add(doc::Space::model(), doc::Common{}, doc::Line{{x, y, 0}, {x + 5, y, 0}}));
  }
  s().open_drawing(std::move(big), "big", std::nullopt);
  if (auto d = s().state_mut(); d) (*d)->store_view(engine::View{{50, 0}, 200});
  move(at({2, 0}), 1);
  // valid() tells whether a build is pending or finished but not yet taken; index_warmup_uid names
  // the document it belongs to.
  EXPECT_FALSE(st().index_warmup.valid()) << "not beside the first frame";
  h.frames(1);
  EXPECT_EQ(st().index_warmup_uid, s().state()->uid);
  // A worker quick enough is already taken by that frame's look under the
  // pointer.
  if (st().index_warmup.valid()) st().index_warmup.wait();
  // With the build finished, this frame takes its result, which makes the future invalid again,
  // and finds the object under the pointer.
  move(at({3, 0}), 1);
  ASSERT_TRUE(st().hover_pick.has_value());
  EXPECT_FALSE(st().index_warmup.valid());
  // Once for the large drawing and once for the one from SetUp. With both gone the warm-up state
  // has to be back at its start.
  ASSERT_TRUE(s().execute("close", JsonValue(JsonObject{{"discard", true}})));
  ASSERT_TRUE(s().execute("close", JsonValue(JsonObject{{"discard", true}})));
  h.frames(1);
  EXPECT_FALSE(st().index_warmup.valid());
  EXPECT_EQ(st().index_warmup_uid, 0u);
}

TEST_F(CanvasInput, TabStepsThroughTheSnapCandidatesUntilThePointerMovesAway) {
  // Nearest adds a second candidate beside the endpoint; with one candidate there would be nothing
  // to step through.
  s().settings.osmode = engine::kSnapEndpoint | engine::kSnapMidpoint | engine::kSnapNearest;
  h.type_line("LINE");
  h.frames(2);
  const ScreenPt p = at({100, 0}, -3, 2);
  move(p);
  const Vec2 raw = st().view->to_world(p);
  // The same list the canvas steps through, asked from the unsnapped cursor. The aperture of 10
  // pixels is divided by the scale to get world units: at 5 pixels per unit it is 2 units.
  const auto candidates = engine::pointmod::snap_candidates(*s().drawing(), s().space(), s().settings.osmode,
                                                            std::nullopt, false, raw, 10 / st().view->scale);
  ASSERT_GE(candidates.size(), 2u);
  // Candidate 0 is the one already shown, so the first Tab goes to 1. The cycle index keeps
  // counting, and the remainder picks the candidate: with two of them the steps show 1, 0, 1.
  for (std::uint32_t i = 1; i <= 3; ++i) {
    key(Key::Tab);
    EXPECT_EQ(st().cycle_index, i);
    ASSERT_TRUE(st().snap.has_value());
    EXPECT_EQ(*st().snap, candidates[i % candidates.size()]) << i;
    EXPECT_EQ(*st().cursor, candidates[i % candidates.size()].point);
  }
  EXPECT_TRUE(h.app.command_line.input.empty());
  // 40 pixels across and 30 down make 50 pixels, well beyond the aperture of 10.
  move(at({100, 0}, -40, 30));
  EXPECT_FALSE(st().cycle_anchor.has_value()) << "moving beyond the aperture ends cycling";
  key(Key::Escape);
}

TEST_F(CanvasInput, TheDownKeyOpensThePromptOptionsAndEnterPicksOne) {
  s().settings.osmode = 0;
  h.type_line("LINE");
  h.frames(2);
  click(at({20, 60}));
  click(at({60, 60}));
  click(at({60, 90}));
  // A copy, because the prompt and its keywords change as the command goes on.
  const std::vector<std::string> words = s().current_prompt()->keywords;
  ASSERT_GE(words.size(), 2u);
  key(Key::Down);
  ASSERT_TRUE(st().dyn.menu.has_value());
  EXPECT_EQ(st().dyn.menu->options, words);
  key(Key::Up);
  EXPECT_EQ(st().dyn.menu->selected, words.size() - 1) << "Up on the first option wraps to the last";
  // Escape reaches the popup first; LINE and its three points stay.
  key(Key::Escape);
  EXPECT_FALSE(st().dyn.menu.has_value());
  ASSERT_TRUE(s().running) << "Escape closes the popup only";
  key(Key::Down);
  const auto close = std::ranges::find(words, "Close");
  ASSERT_NE(close, words.end());
  // The popup opens on its first option, so it takes one Down for each word that stands before
  // "Close".
  for (auto i = words.begin(); i != close; ++i) key(Key::Down);
  key(Key::Enter);
  EXPECT_FALSE(st().dyn.menu.has_value());
  EXPECT_FALSE(s().running) << "Close ends the command";
  // The line from SetUp, the two clicked segments and the closing one.
  EXPECT_EQ(lines().size(), 4u);
}

TEST_F(CanvasInput, CtrlClickDuringAGripEditCopies) {
  const doc::Handle line = entities()[0]->handle;
  s().set_selection({line});
  h.frames(1);
  click(at({100, 0}));
  ASSERT_TRUE(s().running);
  // The first flag is Ctrl. The click places a copy instead of moving the line, so the drawing
  // holds two lines while the command keeps running.
  click(at({120, -50}), 0, Modifiers{true, false, false, false});  // clear of the view cube
  EXPECT_TRUE(s().running) << "copying goes on";
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0].b.xy(), (Vec2{100, 0})) << "the original stays";
  key(Key::Escape);
}

TEST_F(CanvasInput, OnlyTheFirst200SelectedObjectsOfferGrips) {
  std::vector<doc::Handle> selection;
  for (int i = 0; i < 300; ++i) {
    // Just two lines lie where they are tested: index 150 at y = 80, within the first 200, and
    // index 250 at y = 60, beyond them. The others lie at y = 500, away from both points.
    const double y = i == 150 ? 80 : i == 250 ? 60 : 500;
    ASSERT_TRUE(s().cmdline("line 20," + std::to_string(y) + " 30," + std::to_string(y)));
    ASSERT_TRUE(s().cmdline(""));
    selection.push_back(entities().back()->handle);
  }
  s().set_selection(selection);
  h.frames(1);
  EXPECT_EQ(grip_at(h.app, *st().view, at({20, 80})), (GripKey{selection[150], 0}));
  EXPECT_FALSE(grip_at(h.app, *st().view, at({20, 60})).has_value()) << "the 251st object is not looked at";
}

TEST_F(CanvasInput, AShiftRightClickOnAGripOpensNoGripMenu) {
  ASSERT_TRUE(s().cmdline("pline 0,50 60,50 60,90"));
  ASSERT_TRUE(s().cmdline(""));
  s().set_selection({entities().back()->handle});
  h.frames(1);
  click(at({60, 50}), 1, Modifiers{false, true, false, false});
  EXPECT_TRUE(st().snap_menu);
  EXPECT_FALSE(st().grip_menu_for.has_value());
  // A click on the status bar closes the snap menu the first click opened.
  click({520, 690});
  // The same click without Shift on the same grip, which shows that Shift alone decided which menu
  // opened.
  click(at({60, 50}), 1);
  EXPECT_FALSE(st().snap_menu);
  EXPECT_TRUE(st().grip_menu_for.has_value());
}

TEST_F(CanvasInput, TabMovesThroughTheGripFieldsAndAFixedValueIsReplaced) {
  const doc::Handle line = entities()[0]->handle;
  s().set_selection({line});
  h.frames(1);
  click(at({100, 0}));
  move(at({120, 30}));
  const std::size_t fields = grip_dyn::dims(h.app).size();
  ASSERT_EQ(fields, 2u) << "length and change of length by default";
  key(Key::Tab);
  EXPECT_EQ(st().grip_dyn.current, 1u) << "Tab on an empty line moves on";
  key(Key::Tab);
  EXPECT_EQ(st().grip_dyn.current, 0u) << "and wraps after the last field";
  // Tab fixes 40 in field 0 and moves to field 1; a second Tab wraps back to field 0. There 60
  // replaces the 40, which is why a single entry is left and not two for one field.
  type("40");
  key(Key::Tab);
  key(Key::Tab);
  type("60");
  key(Key::Tab);
  EXPECT_EQ(st().grip_dyn.typed, (std::vector<std::pair<std::size_t, std::string>>{{0, "60"}}));
  key(Key::Tab);
  ASSERT_EQ(st().grip_dyn.current, 0u);
  // Typed over the fixed 60 without Tab. The text being typed wins, and since the other end is at
  // (0,0) the cursor's length equals the line's length.
  type("70");
  move(at({120, 30}));
  EXPECT_NEAR(st().cursor->length(), 70, 1e-9) << "text typed over a fixed value is used instead";
  key(Key::Escape);
}

// The expected flags after the two texts are polar and whether a separator was typed. A lone "10"
// is a distance when the frame has an origin and an x value when it has none. "5," has its
// separator but an empty second value. A second separator, a leading @ or # and text that is no
// number are refused.
TEST(DynInput, ParsesFieldsAsTyped) {
  const dyninput::Frame relative{Vec2{1, 2}, false, false};
  const dyninput::Frame cartesian{std::nullopt, false, false};
  struct Case {
    std::string_view text;
    dyninput::Frame frame;
    std::optional<dyninput::Parsed> parsed;
  } const cases[] = {
      {"10", relative, dyninput::Parsed{"10", "", true, false}},
      {"10", cartesian, dyninput::Parsed{"10", "", false, false}},
      {" 10 , 5 ", relative, dyninput::Parsed{"10", "5", false, true}},
      {"10<45", relative, dyninput::Parsed{"10", "45", true, true}},
      {"5,", relative, dyninput::Parsed{"5", "", false, true}},
      {"5,x", relative, std::nullopt},
      {"5<3<4", relative, std::nullopt},
      {"@3,4", relative, std::nullopt},
      {"#3,4", relative, std::nullopt},
      {"abc", relative, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dyninput::parse(c.text, c.frame), c.parsed) << c.text;
}

// Relative text is used only when the last point is the frame's origin. Otherwise the sum is sent
// as absolute: (1,2) plus (10,5) gives "#11,7". With the frame's last flag set the values are sent
// as they stand. For "3," the missing y is 7 - 2 = 5 from the cursor, so the point is (1 + 3, 2 +
// 5) = (4,7).
TEST(DynInput, CompletesRelativeOrAbsolutePointTexts) {
  const Vec2 base{1, 2};
  struct Case {
    std::string_view text;
    dyninput::Frame frame;
    Vec2 last;
    std::optional<std::string> out;
  } const cases[] = {
      {"10,5", {base, false, false}, base, "@10,5"},
      {"10<45", {base, false, false}, base, "@10<<45"},
      {"10,5", {base, false, false}, Vec2{0, 0}, "#11,7"},
      {"10,5", {base, false, true}, base, "#10,5"},
      {"10", {base, false, false}, base, std::nullopt},
      {"3,", {base, false, false}, Vec2{9, 9}, "#4,7"},  // the live second value: cursor y - origin y
  };
  for (const Case& c : cases) {
    const auto p = dyninput::parse(c.text, c.frame);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(dyninput::complete(*p, c.frame, Vec2{6, 7}, c.last), c.out) << c.text;
  }
}

TEST(DynInput, ConstrainsTheCursorToTypedValues) {
  const dyninput::Frame f{Vec2{0, 0}, false, false};
  const auto polar = *dyninput::parse("10<90", f);
  // The angle 90 is typed but not locked, so the cursor still gives the direction: (3,4) has
  // length 5 and is stretched to 10, which gives (6,8).
  EXPECT_EQ(dyninput::constrain(polar, f, false, {3, 4}), (Vec2{6, 8})) << "distance along the cursor direction";
  // Locked, the typed angle counts and the cursor no longer does: 10 at 90 degrees is (0,10).
  const Vec2 locked = dyninput::constrain(polar, f, true, {3, 4});
  EXPECT_NEAR(locked.x, 0, 1e-12);
  EXPECT_NEAR(locked.y, 10, 1e-12);
  // A cursor on the base has no direction to stretch, so the x axis stands in for it.
  EXPECT_EQ(dyninput::constrain(polar, f, false, {0, 0}), (Vec2{10, 0})) << "on the base: along x";
  EXPECT_EQ(dyninput::constrain(*dyninput::parse("10,", f), f, false, {3, 4}), (Vec2{10, 4}));
  // Without a separator the cursor comes back unchanged; "10," in the line above already fixes x
  // and leaves y to the cursor.
  EXPECT_EQ(dyninput::constrain(*dyninput::parse("10", f), f, false, {3, 4}), (Vec2{3, 4}));
  EXPECT_TRUE(dyninput::can_lock_second("10<45", f));
  EXPECT_FALSE(dyninput::can_lock_second("10<", f));
}

TEST(CursorMarks, CrosshairArmsAndPickBox) {
  // The arm is a percentage of the size, 50 of 1000 giving 500, but does not shrink with it to the
  // end: 5 percent of 200 would be 10, and 12 is expected.
  EXPECT_EQ(cross_size(200, 5, 3, false).arm, 12.0f);
  EXPECT_EQ(cross_size(200, 5, 3, true).gap, 4.5f);
  EXPECT_EQ(cross_size(200, 5, 0, true).gap, 0.0f);
  EXPECT_EQ(cross_size(1000, 50, 3, false).arm, 500.0f);
}

TEST(CursorMarks, TrackingPathsAndReadout) {
  namespace tr = engine::snap::tracking;
  // A ray whose base lies beyond the tracked point starts at the tracked point.
  const auto ray = tracking_path_points({tr::PathShape::Ray{{10, 0}, {1, 0}}}, {5, 0}, 100);
  EXPECT_EQ(ray, (std::vector<Vec2>{{5, 0}, {105, 0}}));
  const auto circle = tracking_path_points({tr::PathShape::Circle{false, 0, 0, {0, 0}, 0.001}}, {0.001, 0}, 100);
  // 96 segments need 97 points, as the first is repeated at the end to close the circle. This
  // holds even for a radius of 0.001.
  ASSERT_EQ(circle.size(), 97u);
  EXPECT_NEAR(circle.front().x, circle.back().x, 1e-12) << "a tiny circle is drawn whole";
  tr::Track one;
  one.point = {10, 0};
  one.paths.push_back({{tr::PathShape::Ray{{0, 0}, {1, 0}}}, "Polar", {0, 0}, tr::Path::Polar});
  EXPECT_EQ(tracking_readout(one), "Polar: 10.0000 < 0\xC2\xB0");
  tr::Track near_full;
  // 359.6 degrees rounds to 360, which the readout has to show as 0. The distance is 1, since the
  // point lies on the unit circle around the anchor.
  near_full.point = {std::cos(359.6 * M_PI / 180), std::sin(359.6 * M_PI / 180)};
  near_full.paths.push_back({{tr::PathShape::Line{{0, 0}, {1, 0}}}, "Extension", {0, 0}, tr::Path::Extension});
  // With two paths the readout lists both, separated by a comma, each with its own label.
  near_full.paths.push_back(one.paths[0]);
  EXPECT_EQ(tracking_readout(near_full), "Extension: 1.0000 < 0\xC2\xB0, Polar: 1.0000 < 0\xC2\xB0");
}

// The dynamic-input box stays inside the canvas wherever the cursor is, so a
// panel docked at the canvas's edge never covers part of it.
TEST(DynamicInputBox, StaysInsideTheCanvasNearItsEdges) {
  HeadlessApp h;
  h.app.start("line");
  ASSERT_TRUE(h.app.session.running);
  h.app.session.settings.dynprompt = true;
  const ScreenRect rect{{100, 50}, {500, 350}};
  h.app.canvas.canvas_rect = rect;
  h.app.canvas.cursor = Vec2{12.5, 9.5};
  // Three points five units from two edges at once (top right, bottom right, top left) and one in
  // the middle as the plain case.
  for (const ScreenPt p : {ScreenPt{495, 55}, ScreenPt{495, 345}, ScreenPt{105, 55}, ScreenPt{300, 200}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // The frame is built by hand around a direct call, so the box can be measured alone, without
    // the rest of the canvas.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // Larger than the canvas rectangle, so it is canvas_rect and not the window that has to keep
    // the box inside.
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("box");
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // Vertices before this index belong to the window itself; those from here on come from
    // dynamic_input().
    const int first = painter.VtxBuffer.Size;
    dynamic_input(h.app, painter, p.x, p.y);
    // Without any new vertices the loop below would have nothing to check and would pass.
    ASSERT_GT(painter.VtxBuffer.Size, first);
    for (int i = first; i < painter.VtxBuffer.Size; ++i) {
      const ImVec2 v = painter.VtxBuffer[i].pos;
      // Anti-aliased edges reach up to a point beyond the box.
      EXPECT_TRUE(v.x >= rect.min.x - 1.5f && v.x <= rect.max.x + 1.5f && v.y >= rect.min.y - 1.5f &&
                  v.y <= rect.max.y + 1.5f)
          << v.x << "," << v.y;
      // One vertex outside is enough to tell; without the break a misplaced box would report each
      // of its vertices.
      if (HasFailure()) break;
    }
    // Reached after the break too, so the next point finds window and frame closed before it calls
    // NewFrame().
    ImGui::End();
    ImGui::EndFrame();
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas
