// The right-click menus: the canvas's idle, snap and command menus and the
// shortcut menus of tabs, layers, command line and the properties palette,
// with the choices they run.
#include "ui/menus/context_menu.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "headless_app.hpp"
#include "ui/menus/shortcut_menus.hpp"

namespace kavrel::ui::menus {
namespace {
namespace KAVREL_UNITY_ID {

namespace cm = context_menu;
namespace sm = shortcut_menus;

// Has no toolkit context of its own, which is enough for building entries and running most
// choices. Tests that draw frames or use the clipboard create a HeadlessApp instead.
CadApp make_app() {
  CadApp app(engine::Session(), HeadlessApp::providers());
  app.session.new_drawing(false);
  return app;
}

// Every item's label (submenus as "Label>"), a group per inner list.
std::vector<std::vector<std::string>> labels(const Groups& groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto& g : groups) {
    auto& row = out.emplace_back();
    for (const Entry& e : g) row.push_back(e.is_item() ? e.label : e.label + ">");
  }
  return out;
}

// Looks at the top entries and one level of children, each entry before its own children, and
// returns the first match or null. The pointer leads into groups, so it is good only as long as
// they live unchanged.
const Entry* find(const Groups& groups, std::string_view label) {
  for (const auto& g : groups) {
    for (const Entry& e : g) {
      if (e.label == label) return &e;
      for (const Entry& c : e.children) {
        if (c.label == label) return &c;
      }
    }
  }
  return nullptr;
}

// A failed insert is recorded, but the test goes on with an empty handle, because ASSERT cannot be
// used in a function that returns a value.
doc::Handle add(CadApp& app, doc::EntityKind kind) {
  auto h = app.session.add_entity(std::move(kind));
  EXPECT_TRUE(h);
  return h ? *h : doc::Handle{};
}

doc::LwPolyline pline() {
  doc::LwPolyline p;
  p.vertices.resize(2);
  p.vertices[1].p = {5, 5};
  return p;
}

TEST(CanvasMenu, IdleWithoutSelection) {
  CadApp app = make_app();
  const Groups g = cm::entries(app);
  const auto l = labels(g);
  // No editing, draw order, object or selection-tool groups, no properties.
  EXPECT_EQ(find(g, "Erase"), nullptr);
  EXPECT_EQ(find(g, "Draw Order"), nullptr);
  EXPECT_EQ(find(g, "properties"), nullptr);
  // Whether each entry is expected is read from the registry: it must be in the menu exactly when
  // the engine knows the command.
  for (std::string_view id : {"u", "redo", "pan", "zoom", "qselect", "find", "options"}) {
    bool seen = false;
    for (const auto& grp : g) {
      for (const Entry& e : grp) seen = seen || e.command == id;
    }
    EXPECT_EQ(seen, app.session.registry.find(id) != nullptr) << id;
  }
  // The search above went by label; this goes by command id, so a renamed entry is caught too.
  for (const auto& grp : g) {
    for (const Entry& e : grp) EXPECT_NE(e.command, "properties");
  }
}

TEST(CanvasMenu, IdleWithSelectionAndRepeat) {
  CadApp app = make_app();
  const doc::Handle a = add(app, doc::Line{{0, 0, 0}, {1, 1, 0}});
  // The started command becomes the one the first entry offers to repeat. Its id is shown in
  // capitals but kept unchanged as the command.
  app.start("zoom.extents");  // something to repeat
  app.session.set_selection({a});
  const Groups g = cm::entries(app);
  ASSERT_FALSE(g.empty());
  ASSERT_FALSE(g[0].empty());
  EXPECT_EQ(g[0][0].label, "Repeat ZOOM.EXTENTS");
  EXPECT_EQ(g[0][0].command, "zoom.extents");
  // Found by command id, because the label is what is being tested: with a selection it reads
  // "Copy Selection".
  const Entry* copy = nullptr;
  for (const auto& grp : g) {
    for (const Entry& e : grp) {
      if (e.command == "copy") copy = &e;
    }
  }
  if (app.session.registry.find("copy")) {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->label, "Copy Selection");
  }
  bool props = false;
  for (const auto& grp : g) {
    for (const Entry& e : grp) props = props || e.command == "properties";
  }
  EXPECT_EQ(props, app.session.registry.find("properties") != nullptr);
}

TEST(CanvasMenu, ObjectEntriesByKind) {
  CadApp app = make_app();
  const doc::Handle line = add(app, doc::Line{{0, 0, 0}, {1, 1, 0}});
  const doc::Handle p1 = add(app, pline());
  const doc::Handle p2 = add(app, pline());
  // A line and a polyline together share no object entry, so the list is empty. Two polylines get
  // a single common entry, not one each.
  app.session.set_selection({line, p1});
  EXPECT_TRUE(cm::object_entries(app.session).empty());
  app.session.set_selection({p1, p2});
  const auto e = cm::object_entries(app.session);
  if (app.session.registry.find("pedit")) {
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].label, "Polyline Edit");
  }
  // A block reference without attributes: no "Edit Attributes...".
  doc::Insert ins;
  ins.block = "B";
  const doc::Handle r = add(app, ins);
  app.session.set_selection({r});
  // Also passes on an empty list; the only claim is that attedit is not offered.
  for (const Entry& x : cm::object_entries(app.session)) EXPECT_NE(x.command, "attedit");
}

TEST(CanvasMenu, SnapMenuGreyedAtIdle) {
  CadApp app = make_app();
  const Groups g = cm::snap_entries(app.session);
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(labels(g)[1], (std::vector<std::string>{"Endpoint", "Midpoint", "Intersection", "Apparent Intersection",
                                                     "Extension"}));
  EXPECT_EQ(labels(g)[2], (std::vector<std::string>{"Center", "Geometric Center", "Quadrant", "Tangent"}));
  EXPECT_EQ(labels(g)[3], (std::vector<std::string>{"Perpendicular", "Parallel", "Node", "Insertion", "Nearest"}));
  // Leaves out the last group, whose settings entry must work at idle too. Submenus may stay
  // enabled as long as the items are greyed.
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    for (const Entry& e : g[i]) {
      EXPECT_FALSE(e.enabled && e.is_item()) << e.label;
    }
  }
  EXPECT_TRUE(g[5][0].enabled);
  EXPECT_EQ(g[5][0].command, "dsettings");
  // Checked by position: the fourth entry of the first group is a submenu, and its fourth child is
  // ".xy". An entry put in front of either shifts these indexes.
  EXPECT_EQ(g[0][3].children[3].command, ".xy");
}

TEST(CanvasMenu, CommandMenuAtAPointPrompt) {
  CadApp app = make_app();
  EXPECT_FALSE(cm::command_entries(app));
  app.start("line");
  ASSERT_TRUE(app.session.running);
  // Input is trimmed, blank input is dropped, and a repeat moves to the end: "1,2", "B", "1,2" and
  // blanks leave "B", "1,2". The list is kept oldest first, while the menu shows it the other way
  // round.
  cm::note_input(app, " 1,2 ");
  cm::note_input(app, "B");
  cm::note_input(app, "1,2");
  cm::note_input(app, "   ");
  EXPECT_EQ(app.context_menus.recent_input, (std::vector<std::string>{"B", "1,2"}));
  const std::optional<Groups> g = cm::command_entries(app);
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)[0][0].command, "key:enter");
  EXPECT_EQ((*g)[0][1].command, "key:cancel");
  ASSERT_EQ((*g)[1][0].label, "Recent Input");
  EXPECT_EQ((*g)[1][0].children[0].command, "type:1,2");  // newest first
  EXPECT_EQ((*g)[1][0].children[1].command, "type:B");
  // Holds the whole Snap Overrides submenu; the loop below looks for the endpoint override among
  // its children.
  const Entry* endpoint = find(*g, "Snap Overrides");
  ASSERT_NE(endpoint, nullptr);
  bool found = false;
  for (const Entry& e : endpoint->children) found = found || e.command == "snap:_endp";
  EXPECT_TRUE(found);
  if (const Entry* pan = find(*g, "Pan")) {
    // The leading apostrophe marks a transparent command, one that runs without ending the command
    // in progress.
    EXPECT_EQ(pan->children[0].command, "type:'pan.left");
  }
  // Adds "0" to "9" to the two remembered inputs, twelve in all. The list keeps the last eight, so
  // "B", "1,2", "0" and "1" drop out and "2" is now the oldest.
  for (int i = 0; i < 10; ++i) cm::note_input(app, std::to_string(i));
  EXPECT_EQ(app.context_menus.recent_input.size(), 8u);
  EXPECT_EQ(app.context_menus.recent_input.front(), "2");
  app.session.cancel();
  cm::note_input(app, "line");  // no command running: not remembered
  EXPECT_EQ(app.context_menus.recent_input.back(), "9");
}

// The part before the first colon decides what a choice does: snap: sets an override, type: enters
// text, key: acts as a key press. An id without such a prefix runs as a command.
TEST(CanvasMenu, Choices) {
  CadApp app = make_app();
  app.start("line");
  ASSERT_TRUE(app.session.running);
  app.command_line.input = "12,";
  cm::choose(app, "snap:_endp");
  EXPECT_EQ(app.input_text(), "12,");  // an override leaves the typed text
  // Enters the point in place of the half-typed "12,", which leaves the input empty.
  cm::choose(app, "type:0,0");
  EXPECT_EQ(app.input_text(), "");
  cm::choose(app, "key:cancel");
  EXPECT_FALSE(app.session.running);
  cm::choose(app, "ui.toggle.statusbar");
  EXPECT_FALSE(app.ui_state.show_status_bar);
  EXPECT_EQ(cm::prefix_ids(Entry::submenu("S", {Entry::item("a", "x")}), "p:").children[0].command, "p:x");
}

// One frame of a canvas window: the right button's state, the time it took,
// and whether the command menu is open afterwards.
struct RightClick {
  HeadlessApp h;
  bool open = false;
  // Drives the toolkit directly instead of running the app's own frame, so each step has an exact
  // length. The mouse stays at (200, 200), inside the 600 by 600 window, and the result only
  // reports an Enter without carrying it out.
  bool frame(bool down, float dt, Modifiers mods = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    io.MousePos = ImVec2(200, 200);
    io.MouseDown[ImGuiMouseButton_Right] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 600));
    ImGui::Begin("canvas");
    const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    // The modifiers are read at the press and kept in the app, so they still count when the button
    // is released some frames later.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) h.app.context_menus.snap_menu = mods.shift || mods.ctrl;
    const bool enter = cm::in_command(h.app, /*hovered=*/true, /*clicked=*/released);
    // Asked before End, because a popup's id depends on the window it is looked up in. The name
    // must be the one in_command opens.
    open = ImGui::IsPopupOpen("qz_command_menu");
    ImGui::End();
    ImGui::Render();
    return enter;
  }
  // Presses, holds for `seconds`, releases; whether the release was Enter.
  bool click(float seconds, Modifiers mods = {}) {
    bool enter = frame(true, 0.01f, mods);
    // Holds the button in steps of 0.05 s: 0.1 gives two frames and 0.3 gives six. The small
    // margin keeps float rounding from dropping the last step. The call to frame stands left of
    // ||, so it runs even when Enter was already seen.
    for (float t = 0; t + 0.05f <= seconds + 1e-4f; t += 0.05f) enter = frame(true, 0.05f, mods) || enter;
    // The release frame is very short, so it adds next to nothing to the time held.
    return frame(false, 0.001f, mods) || enter;
  }
};

TEST(CanvasMenu, QuickRightClickIsEnterHeldOpensTheMenu) {
  RightClick r;
  // One frame with the button up, so the next one counts as a fresh press.
  r.frame(false, 0.01f);
  EXPECT_FALSE(r.click(0.1f));  // at idle: never Enter
  r.h.app.start("line");
  ASSERT_TRUE(r.h.app.session.running);
  EXPECT_TRUE(r.click(0.1f));
  EXPECT_FALSE(r.open);
  // Held for 0.3 s the same button opens the menu instead. The line command is still running,
  // because the Enter reported above was never passed on to it.
  EXPECT_FALSE(r.click(0.3f));
  EXPECT_TRUE(r.open);
  r.frame(false, 0.01f);
  EXPECT_TRUE(r.open);  // stays open until a choice or a click elsewhere
}

// Esc closes the canvas's right-click menu, as it closes any other menu.
TEST(CanvasMenu, EscapeClosesTheCanvasMenu) {
  HeadlessApp h;
  // The canvas rectangle is known only once frames have been drawn.
  h.frames(3);
  ASSERT_TRUE(h.app.canvas.canvas_rect);
  const canvas::ScreenPt c = h.app.canvas.canvas_rect->center();
  // With these two flags the toolkit ignores which popup is meant and at what level, so any open
  // one counts.
  const auto any_popup = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); };
  // The pointer has to be over the canvas before the right button, number 1, goes down there.
  h.app.queue_input(InputEvent::pointer_move(c.x, c.y));
  h.app.queue_input(InputEvent::pointer_button(1, true, c.x, c.y));
  h.app.queue_input(InputEvent::pointer_button(1, false, c.x, c.y));
  h.frames(5);
  ASSERT_TRUE(any_popup());
  h.app.queue_input(InputEvent::key_event(Key::Escape, true, {}));
  h.app.queue_input(InputEvent::key_event(Key::Escape, false, {}));
  h.frames(3);
  EXPECT_FALSE(any_popup());
}

// Shift at the press asks for the snap menu. Even a quick release is then no Enter, and the
// command menu must stay closed as well.
TEST(CanvasMenu, SnapClickDuringACommandIsNotEnter) {
  RightClick r;
  r.frame(false, 0.01f);
  r.h.app.start("line");
  ASSERT_TRUE(r.h.app.session.running);
  EXPECT_FALSE(r.click(0.1f, {.shift = true}));
  EXPECT_FALSE(r.open);
}

TEST(ShortcutMenus, LayerRow) {
  CadApp app = make_app();
  const Groups g = sm::layer_entries(app, "0");
  EXPECT_EQ(labels(g), (std::vector<std::vector<std::string>>{{"Set Current"},
                                                               {"Turn Off Layer", "Freeze Layer", "Lock Layer"},
                                                               {"Delete Layer"},
                                                               {"Layer Properties Manager"}}));
  // A run: key holds the command and its arguments as JSON, so the choice needs nothing else from
  // the menu.
  EXPECT_EQ(g[1][0].command, R"(run:layer.set:{"name":"0","on":false})");
  // A layer that does not exist gets no groups at all, not greyed entries.
  EXPECT_TRUE(sm::layer_entries(app, "nosuch").empty());
  ASSERT_TRUE(app.run("layer.new", JsonObject{{"name", "Walls"}}));
  const Groups w = sm::layer_entries(app, "WALLS");  // found in other letter case, sent as given
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0][0].command, R"(run:layer.current:{"name":"WALLS"})");
  // Runs the key just as a click would. The layer is then off, so the entry in the same place,
  // once built again, offers to turn it on.
  sm::choose(app, w[1][0].command);
  EXPECT_FALSE(app.session.drawing()->layer("Walls")->on);
  EXPECT_EQ(sm::layer_entries(app, "Walls")[1][0].label, "Turn On Layer");
}

TEST(ShortcutMenus, LayoutTabs) {
  CadApp app = make_app();
  const bool layout = app.session.registry.find("layout") != nullptr;
  const auto model = labels(sm::layout_tab_entries(app, "Model"));
  // The model tab can never be deleted, renamed or copied, whether or not the engine has the
  // layout command.
  for (const auto& grp : model) {
    for (const std::string& l : grp) EXPECT_TRUE(l != "Delete Layout" && l != "Rename Layout" && l != "Copy Layout");
  }
  if (layout) {
    const Groups paper = sm::layout_tab_entries(app, "Layout1");
    const Entry* rename = find(paper, "Rename Layout");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->command, "layout:rename:Layout1");
  }
}

TEST(ShortcutMenus, DrawingTabs) {
  CadApp app = make_app();
  // A single drawing without a file: there are no others to close and no path to copy, so both
  // entries are present but greyed.
  Groups g = sm::drawing_tab_entries(app, 0);
  const Entry* others = find(g, "Close All Other Drawings");
  ASSERT_NE(others, nullptr);
  EXPECT_FALSE(others->enabled);
  const Entry* path = find(g, "Copy Full File Path");
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(path->enabled);
  const Entry* open = find(g, "Open...");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->shortcut, "Cmd+O");
  app.session.new_drawing(false);
  app.session.documents[0].path = "/tmp/a.dxf";
  // Entries are a snapshot, so they are built again after the change. The pointers found above led
  // into the old groups and must not be used from here on.
  g = sm::drawing_tab_entries(app, 0);
  EXPECT_TRUE(find(g, "Close All Other Drawings")->enabled);
  EXPECT_TRUE(find(g, "Copy Full File Path")->enabled);
  if (const Entry* save = find(g, "Save")) {
    EXPECT_EQ(save->command, "drawing:qsave:0");
  }
  // Malformed keys do nothing.
  sm::choose(app, "drawing:close:x");
  // The first key has a tab index that is no number, and this one has none. Neither may start
  // closing a drawing.
  sm::choose(app, "drawing:close");
  EXPECT_FALSE(app.close_flow);
}

TEST(ShortcutMenus, CommandLineAndPalette) {
  HeadlessApp h;  // a toolkit context for the clipboard
  CadApp& app = h.app;
  Groups g = sm::command_line_entries(app);
  const Entry* lines = find(g, "Lines of Command History");
  ASSERT_NE(lines, nullptr);
  std::vector<std::string> values;
  for (const Entry& e : lines->children) values.push_back(e.label);
  EXPECT_EQ(values, (std::vector<std::string>{"0", "1", "3", "5", "8", "12"}));
  // The fifth choice is "8", which becomes the new history height.
  sm::choose(app, lines->children[4].command);
  EXPECT_EQ(app.ui_state.history_lines, 8u);
  // Two known lines make the copied text exact: joined by one line break, with none at the end.
  app.session.history = {"one", "two"};
  g = sm::command_line_entries(app);
  EXPECT_TRUE(find(g, "Copy History")->enabled);
  sm::choose(app, "cmdline:copy");
  EXPECT_STREQ(ImGui::GetClipboardText(), "one\ntwo");
  app.session.history.clear();
  // The groups are a temporary here, but they live to the end of the expression, long enough for
  // the pointer that find returns.
  EXPECT_FALSE(find(sm::command_line_entries(app), "Copy History")->enabled);

  const Groups p = sm::properties_entries(app);
  const Entry* hide = find(p, "Hide Palette");
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(hide->command, R"(run:ui.dock:{"operation":"close","panel":"properties"})");
  // A run key without arguments' colon does nothing.
  sm::choose(app, "run:ui.toggle.statusbar");
  EXPECT_TRUE(app.ui_state.show_status_bar);
  // Only the first two colons divide the key; the one inside the JSON belongs to the arguments.
  sm::choose(app, "run:ui.toggle.statusbar:{\"on\":false}");
  EXPECT_FALSE(app.ui_state.show_status_bar);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::menus
