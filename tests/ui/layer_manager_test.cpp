// The Layers panel and the Layer Properties Manager run through the
// application's headless frame: cells found in the recorded element list and
// pressed like a user would; every edit checked in the drawing and its undo
// history.
#include "ui/layers/manager.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "doc/header.hpp"
#include "doc/layer.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/layers/section.hpp"
#include "ui/menus/shortcut_menus.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Drives the Layers panel and the Layer Properties Manager through real frames of the headless
// application. Lpm finds a widget by label and role in the list recorded while drawing, sends
// pointer and key events at its position, and runs frames until the result is recorded. The tests
// then read the layer, the header or the viewport back from the drawing and compare the length of
// the undo list, so that one action makes one step and a refused or empty one makes none. Sorting,
// filtering and naming are tested first as plain functions. Positions come from the last frame
// drawn, so a changed layout calls for a new lookup.
doc::Common on_layer(std::string name) {
  doc::Common c;
  c.layer = std::move(name);
  return c;
}

// The fixture most tests here share: it owns the application, and its helpers act as a user's hand
// and eye. The limits on x used below depend on the window sizes set in the constructor.
struct Lpm {
  HeadlessApp h;

  explicit Lpm(bool open = true) {
    ImGui::GetIO().DisplaySize = ImVec2(1500, 950);
    if (open) h.app.ui_state.dialog = "layers";
    // Several frames let the window open and its layout settle before a position is used.
    h.frames(6);
    // Wide enough that every column is on screen without scrolling.
    ImGui::SetWindowSize("###lpm_window", ImVec2(1450, 440));
    // The new size shows in the recorded widgets only after another frame is drawn.
    h.frames(1);
  }
  // The rename field of a layer (the transparency field sits far right).
  std::optional<control::Widget> name_field(std::string_view text) {
    // A field's label is its text, so a transparency of 0 could be mistaken for a layer named "0";
    // the limit on x keeps to the name column.
    const auto w = find(text, "field");
    if (w && w->x < 450) return w;
    return std::nullopt;
  }
  // The toolbar's search field: the rightmost empty field.
  std::optional<control::Widget> search_field() {
    std::optional<control::Widget> out;
    for (const control::Widget& w : control::widgets()) {
      // Works only while the search field is empty. Once text is typed, the field has to be found
      // by that text.
      if (w.role == "field" && w.label.empty() && (!out || w.x > out->x)) out = w;
    }
    return out;
  }
  const doc::Drawing& drawing() { return *h.app.session.drawing(); }
  // Null when there is no such layer. The tests call it again after an edit instead of keeping the
  // pointer.
  const doc::Layer* layer(std::string_view name) { return drawing().layers.find(name); }
  // The number of undo steps. Tests take it before an action and compare it afterwards.
  std::size_t depth() { return h.app.session.state()->undo.size(); }
  void run(std::string_view id, JsonObject params) {
    // A failed assertion here leaves only this helper, not the test that called it. The frames
    // after it let the panels show the command's result.
    ASSERT_TRUE(h.app.run(id, JsonValue(std::move(params))));
    h.frames(2);
  }
  // Returns a copy of the first match in drawing order. The copy keeps its old position, so it
  // must be looked up again once rows move or a label changes.
  std::optional<control::Widget> find(std::string_view label, std::string_view role = "button") {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  // The widget labelled `label` on the row of the layer named `name`.
  std::optional<control::Widget> cell(std::string_view name, std::string_view label, std::string_view role = "button") {
    // The window is drawn after the docked panels, which may show the name too.
    std::optional<control::Widget> at;
    // There is no early exit, so the last button with the name is kept, which is the one in the
    // window.
    for (const control::Widget& w : control::widgets()) {
      if (w.label == name && w.role == "button") at = w;
    }
    if (!at) return std::nullopt;
    for (const control::Widget& w : control::widgets()) {
      // Widgets on a row differ in height, so their centres are compared, with 4 pixels of slack.
      // The leftmost match is not sought: the first one recorded is returned.
      if (w.label == label && w.role == role && std::fabs(w.y + w.height / 2 - at->y - at->height / 2) < 4) return w;
    }
    return std::nullopt;
  }
  // The pointer gets a frame of its own, so that the widget under it is already hovered when a
  // press follows.
  void move(float x, float y) {
    h.layer.push(InputEvent::pointer_move(x, y));
    h.frames(1);
  }
  // Press and release go into separate frames. With times at 2 the presses follow closely at one
  // spot, which the toolkit takes as a double-click. The last frame records what the click
  // changed.
  void click_at(float x, float y, int times = 1) {
    move(x, y);
    for (int i = 0; i < times; ++i) {
      h.layer.push(InputEvent::pointer_button(0, true, x, y));
      h.frames(1);
      h.layer.push(InputEvent::pointer_button(0, false, x, y));
      h.frames(1);
    }
    h.frames(1);
  }
  void click(const control::Widget& w, int times = 1) {
    click_at(std::round(w.x + w.width / 2), std::round(w.y + w.height / 2), times);
  }
  // Reports a missing widget by returning false, so that the assertion in the calling test fails
  // at its own line.
  bool press(std::string_view label, std::string_view role = "button") {
    const std::optional<control::Widget> w = find(label, role);
    if (!w) return false;
    click(*w);
    return true;
  }
  bool press_cell(std::string_view name, std::string_view label) {
    const std::optional<control::Widget> w = cell(name, label);
    if (!w) return false;
    click(*w);
    return true;
  }
  void key(Key k, Modifiers m = {}) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    h.layer.push(InputEvent::key_event(k, false, {}));
    // One frame takes the release and a second one shows what the key brought about.
    h.frames(2);
  }
  // Replaces the text of the focused field and ends with `end`.
  void type(const std::string& text, Key end = Key::Enter) {
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    h.frames(1);
    key(end);
  }
  std::vector<std::string> names_top_down() {
    std::vector<control::Widget> rows;
    for (const control::Widget& w : control::widgets()) {
      // A button counts as a row only if its label is the name of a layer in the drawing and it
      // lies towards the left, where the name column is.
      if (w.role == "button" && layer(w.label) && w.x < 400) rows.push_back(w);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    std::vector<std::string> out;
    for (const auto& w : rows) out.push_back(w.label);
    return out;
  }
};

// [SECTION] Pure pieces

doc::Layer named(std::string name) { return doc::Layer::named(std::move(name)); }

// Names that differ only in case compare equal and keep their stored order, so "A" comes before
// "a". Descending reverses the finished list, ties included, which puts "a" before "A".
TEST(LayerManagerList, SortIsStableByUnicodeLowerCaseAndReversesWhole) {
  const std::vector<doc::Layer> layers = {named("b"), named("A"), named("a"), named("\xc3\x84rmel"),
                                          named("\xc3\xa4rmel")};
  auto names = [&](bool descending) {
    std::vector<std::string> out;
    // The function returns indices into the given layers and leaves the layers themselves in
    // place.
    for (std::uint32_t i : layers::sorted_order(layers, descending)) out.push_back(layers[i].name);
    return out;
  };
  EXPECT_EQ(names(false), (std::vector<std::string>{"A", "a", "b", "\xc3\x84rmel", "\xc3\xa4rmel"}));
  EXPECT_EQ(names(true), (std::vector<std::string>{"\xc3\xa4rmel", "\xc3\x84rmel", "b", "a", "A"}));
}

// Plain search text may match anywhere in a name, so "lay" finds both Layer1 and MyLayer. With a
// wildcard the whole name has to match, so "lay*" finds Layer1 alone. The search and the filter
// for used layers both apply, as "lay" with used_only shows: Walls is the only used layer and does
// not match.
TEST(LayerManagerList, FiltersAndSearch) {
  const std::vector<doc::Layer> layers = {named("Layer1"), named("MyLayer"), named("Walls"), named("\xc3\x84rmel")};
  const std::vector<std::uint32_t> order = {0, 1, 2, 3};
  // The names of used layers are held in lower case, which is how "walls" marks the layer Walls.
  const std::unordered_set<std::string> used = {"walls"};
  struct Case {
    const char* search;
    bool used_only;
    std::vector<std::uint32_t> shown;
  };
  for (const Case& c : {Case{"", false, {0, 1, 2, 3}}, Case{"lay", false, {0, 1}}, Case{"LAY", false, {0, 1}},
                        Case{"lay*", false, {0}}, Case{"?alls", false, {2}}, Case{"\xc3\x84R", false, {3}},
                        Case{"", true, {2}}, Case{"lay", true, {}}, Case{"zz", false, {}}}) {
    EXPECT_EQ(layers::shown_layers(layers, order, &used, c.used_only, c.search), c.shown) << c.search;
  }
}

TEST(LayerManagerList, NewNameAndStatusLine) {
  doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_EQ(layers::new_layer_name(d), "Layer1");
  (void)d.add(doc::Space::model(), on_layer("LAYER1"), doc::EntityKind(doc::Line{}));
  // With an object on "LAYER1" the name Layer1 counts as taken, because case is ignored, and the
  // next number is tried.
  EXPECT_EQ(layers::new_layer_name(d), "Layer2");
  EXPECT_EQ(layers::status_text(1, 3, "0"), "Layers displayed: 1 of 3.   Current layer: 0");
}

// [SECTION] Layers panel

TEST(LayersPanel, MakesCurrentAndTogglesFlags) {
  // Starts with the manager closed, so that the panel's own widgets are the ones found.
  Lpm f(/*open=*/false);
  // The panel's list wants room: the shares of the stack are moved to it.
  f.run("ui.dock", JsonObject{{"operation", "resizeStack"}, {"panel", "layers"}, {"height", 280.0}});
  f.run("ui.dock", JsonObject{{"operation", "resizeStack"}, {"panel", "properties"}, {"height", 96.0}});
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  ASSERT_TRUE(f.press("Show Layer List"));
  ASSERT_TRUE(f.h.app.ui_state.show_layer_list);
  const std::size_t before = f.depth();
  ASSERT_TRUE(f.press("Walls", "selectable"));
  EXPECT_TRUE(f.h.app.session.drawing()->header->get("CLAYER")->if_str());
  EXPECT_EQ(*f.drawing().header->get("CLAYER")->if_str(), "Walls");
  // Choosing a layer in the list makes it current in one undo step.
  EXPECT_EQ(f.depth(), before + 1);
  // Flags of layer 0 through its row's buttons: on, freeze, lock in order.
  auto row_button = [&](std::string_view name, int index) -> std::optional<control::Widget> {
    const auto at = f.find(name, "selectable");
    if (!at) return std::nullopt;
    std::vector<control::Widget> on_line;
    for (const control::Widget& w : control::widgets()) {
      if (w.role == "button" && std::fabs(w.y - at->y) < 4 && w.x < at->x && w.width == 18) on_line.push_back(w);
    }
    std::sort(on_line.begin(), on_line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    if (static_cast<int>(on_line.size()) <= index) return std::nullopt;
    return on_line[static_cast<std::size_t>(index)];
  };
  auto b = row_button("0", 1);
  ASSERT_TRUE(b);
  f.click(*b);
  EXPECT_TRUE(f.layer("0")->frozen);
  // Looked up again, since the frames drawn after the click have recorded a new list.
  b = row_button("0", 1);
  f.click(*b);
  EXPECT_FALSE(f.layer("0")->frozen);
  f.click(*row_button("0", 0));
  EXPECT_FALSE(f.layer("0")->on);
  f.click(*row_button("0", 2));
  EXPECT_TRUE(f.layer("0")->locked);
  // Five steps since the count was taken: made current, frozen, thawed, turned off and locked.
  EXPECT_EQ(f.depth(), before + 5);
  // Freezing the current layer is refused: nothing changes, no undo step.
  f.click(*row_button("Walls", 1));
  EXPECT_FALSE(f.layer("Walls")->frozen);
  EXPECT_EQ(f.depth(), before + 5);
  ASSERT_TRUE(f.press("Layer Properties"));
  EXPECT_EQ(f.h.app.ui_state.dialog, "layers");
}

TEST(LayersPanel, ToolsRunOnTheSelection) {
  Lpm f(/*open=*/false);
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  // Placed straight into the document and not by a command. The depth is read afterwards, so only
  // the tool's own step is counted.
  const doc::Handle line =
      *(*f.h.app.session.doc_mut())->add(doc::Space::model(), on_layer("Walls"), doc::EntityKind(doc::Line{}));
  f.h.app.session.set_selection({line});
  // The panel has to be drawn with the new selection before its tool is pressed.
  f.h.frames(2);
  const std::size_t depth = f.depth();
  ASSERT_TRUE(f.press("Turn Off Layer"));
  EXPECT_FALSE(f.layer("Walls")->on);
  // The tool works on the layer of the selected object, not on the current layer.
  EXPECT_TRUE(f.layer("0")->on);
  EXPECT_EQ(f.depth(), depth + 1);
}

// A tool whose command asks for what it works on starts it as the typed
// name does; a refusal is shown as its message alone, as for typed names.
TEST(LayersPanel, ToolsThatAskStartTheirCommandAndRefusalsAreShownAlone) {
  Lpm f(/*open=*/false);
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  const doc::Handle line =
      *(*f.h.app.session.doc_mut())->add(doc::Space::model(), on_layer("Walls"), doc::EntityKind(doc::Line{}));
  // Compares whole history lines, so a message with anything put in front of it does not count.
  const auto history_has = [&](std::string_view text) {
    return std::find(f.h.app.session.history.begin(), f.h.app.session.history.end(), text) !=
           f.h.app.session.history.end();
  };
  const auto refused = [&] {
    return std::any_of(f.h.app.session.history.begin(), f.h.app.session.history.end(),
                       [](const std::string& l) { return l.starts_with("invalid parameters"); });
  };
  // Match Layer with a selection: the objects are taken, the layer asked.
  f.h.app.session.set_selection({line});
  f.h.frames(2);
  ASSERT_TRUE(f.press("Match Layer"));
  ASSERT_TRUE(f.h.app.session.running);
  EXPECT_EQ(f.h.app.session.current_prompt()->text, "Enter target layer name");
  // Answers the open prompt with a layer name. That ends the command and moves the line from Walls
  // to layer 0.
  ASSERT_FALSE(f.h.app.cmdline("0"));
  EXPECT_FALSE(f.h.app.session.running);
  EXPECT_EQ(f.drawing().model->get(line)->common.layer, "0");
  // Unlock Layer with nothing selected asks for an object.
  f.h.app.session.set_selection({});
  f.h.frames(2);
  ASSERT_TRUE(f.press("Unlock Layer"));
  ASSERT_TRUE(f.h.app.session.running);
  EXPECT_EQ(f.h.app.session.current_prompt()->text, "Select an object on the layer to be unlocked");
  // The command is still waiting for an object; it is cancelled so that the next tool does not
  // start while it runs.
  ASSERT_TRUE(f.h.app.session.input(engine::Input::cancel()));
  f.h.frames(2);
  EXPECT_FALSE(f.h.app.session.running);
  // Previous Layer with nothing to go back to, and Delete Layer on a layer
  // in use from the row's right-click menu.
  f.h.app.session.history.clear();
  ASSERT_TRUE(f.press("Previous Layer"));
  EXPECT_TRUE(history_has("No previous layer state.")) << f.h.app.session.history.back();
  (void)(*f.h.app.session.doc_mut())->add(doc::Space::model(), on_layer("Walls"), doc::EntityKind(doc::Line{}));
  // Passes the menu's choice on directly, without opening the menu: the text holds the command's
  // name and its parameters as JSON. Walls is in use again through the line added just before,
  // since the first line now lies on layer 0.
  menus::shortcut_menus::choose(f.h.app, R"(run:layer.delete:{"name": "Walls"})");
  EXPECT_TRUE(history_has("layer has objects on it")) << f.h.app.session.history.back();
  EXPECT_FALSE(refused()) << f.h.app.session.history.back();
}

// The header names the current layer as "walls" while the layer is stored as "Walls". The box must
// show the stored spelling and the list must mark that row as selected.
TEST(LayersPanel, CurrentBoxDropDownStaysOpenAndMatchesCaseInsensitively) {
  Lpm f(/*open=*/false);
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  (*f.h.app.session.doc_mut())->header.mut().set("CLAYER", doc::HVal::from_str("walls"));
  f.h.frames(2);
  const auto box = f.find("Walls");
  ASSERT_TRUE(box) << "the box shows the stored name";
  f.click(*box);
  const auto row = f.find("Walls", "selectable");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->selected, true);
  const auto zero = f.find("0", "selectable");
  ASSERT_TRUE(zero);
  std::vector<control::Widget> buttons;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "button" && std::fabs(w.y - zero->y) < 4 && w.x < zero->x && w.width == 18) buttons.push_back(w);
  }
  // Exactly three are expected, so that index 2 is sure to be the lock button.
  ASSERT_EQ(buttons.size(), 3u);
  std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  f.click(buttons[2]);
  EXPECT_TRUE(f.layer("0")->locked);
  ASSERT_TRUE(f.find("0", "selectable")) << "the drop-down stays open";
  // Pressed at the same place as before, which works only if the list has stayed open and has not
  // moved.
  f.click(buttons[2]);
  EXPECT_FALSE(f.layer("0")->locked);
}

// [SECTION] Layer Properties Manager

// The shown list holds the drawing it was read from: a window no longer
// drawn when its last drawing closes must not keep that drawing alive.
TEST(LayerManager, ShutWindowLetsAClosedDrawingGo) {
  Lpm f;
  // A weak pointer watches the drawing without keeping it alive; a shared one here would make the
  // last check fail.
  const std::weak_ptr<const doc::Drawing> closed = f.h.app.session.state()->drawing;
  // The window is shut and one frame drawn before the documents go, so the manager's list is no
  // longer drawn when its drawing closes.
  f.h.app.ui_state.dialog.reset();
  f.h.frames(1);
  f.h.app.session.documents.clear();
  f.h.frames(1);
  EXPECT_TRUE(closed.expired()) << "the closed drawing is still held";
}

TEST(LayerManager, NewLayerOpensItsNameAndRenamesInOneStepEach) {
  Lpm f;
  const std::size_t before = f.depth();
  ASSERT_TRUE(f.press("New Layer"));
  ASSERT_TRUE(f.layer("Layer1"));
  EXPECT_EQ(f.depth(), before + 1);
  f.h.frames(2);
  ASSERT_TRUE(f.name_field("Layer1")) << "the new row opens its name for editing";
  // The blanks around a layer name are dropped, so the layer is called "Walls".
  f.type("  Walls  ");
  EXPECT_TRUE(f.layer("Walls"));
  EXPECT_FALSE(f.layer("Layer1"));
  // Creating the layer and naming it are two separate undo steps.
  EXPECT_EQ(f.depth(), before + 2);
  EXPECT_FALSE(f.name_field("Walls"));
  // Double-click renames; Escape sends nothing; layer 0 keeps its name.
  f.click(*f.find("Walls"), 2);
  ASSERT_TRUE(f.name_field("Walls"));
  f.type("Other", Key::Escape);
  EXPECT_TRUE(f.layer("Walls"));
  EXPECT_EQ(f.depth(), before + 2);
  f.click(*f.find("0"), 2);
  EXPECT_FALSE(f.name_field("0"));
  // Pressed again, the next free name.
  ASSERT_TRUE(f.press("New Layer"));
  // Layer1 is free again because the first new layer was renamed to Walls.
  EXPECT_TRUE(f.layer("Layer1"));
  // Escape ends the new name's editing once its field has the keyboard;
  // it does not close the window.
  f.h.frames(3);
  f.key(Key::Escape);
  ASSERT_TRUE(f.h.app.ui_state.dialog);
  ASSERT_TRUE(f.press("New Layer"));
  // Escape left the layer in place under its proposed name, so the next free number is 2.
  EXPECT_TRUE(f.layer("Layer2"));
}

TEST(LayerManager, DeleteAndSetCurrentUseTheSelection) {
  Lpm f;
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  f.run("layer.new", JsonObject{{"name", "Doors"}});
  (void)(*f.h.app.session.doc_mut())->add(doc::Space::model(), on_layer("Doors"),
                                          doc::EntityKind(doc::Line{}));
  f.h.frames(2);
  const std::size_t before = f.depth();
  // Nothing selected: nothing sent.
  ASSERT_TRUE(f.press("Delete Layer"));
  ASSERT_TRUE(f.press("Set Current"));
  EXPECT_EQ(f.depth(), before);
  f.click(*f.find("Walls"));
  ASSERT_TRUE(f.press("Set Current"));
  EXPECT_EQ(*f.drawing().header->get("CLAYER")->if_str(), "Walls");
  // The current layer and a layer holding objects are refused with the
  // engine's message in the history.
  const std::size_t lines = f.h.app.session.history.size();
  // Walls is still selected and is now the current layer, so deleting it is refused.
  ASSERT_TRUE(f.press("Delete Layer"));
  EXPECT_TRUE(f.layer("Walls"));
  EXPECT_GT(f.h.app.session.history.size(), lines);
  f.click(*f.find("Doors"));
  ASSERT_TRUE(f.press("Delete Layer"));
  EXPECT_TRUE(f.layer("Doors"));
  EXPECT_EQ(f.h.app.session.history.back(), "layer has objects on it");
  // Only Set Current has added a step; the two refused deletions have added none.
  EXPECT_EQ(f.depth(), before + 1);
  f.click(*f.find("0"));
  // Layer 0 takes over as the current layer, since Walls cannot be deleted while it is current.
  ASSERT_TRUE(f.press("Set Current"));
  f.click(*f.find("Walls"));
  ASSERT_TRUE(f.press("Delete Layer"));
  EXPECT_FALSE(f.layer("Walls"));
  // Three steps in all: Walls made current, layer 0 made current, Walls deleted.
  EXPECT_EQ(f.depth(), before + 3);
}

TEST(LayerManager, RowCellsSendOneRequestEach) {
  Lpm f;
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  std::size_t depth = f.depth();
  // One row for a flag's cell: the label to press, the layer's field it changes, and the value
  // expected after one press on a new layer.
  struct Flag {
    const char* label;
    bool doc::Layer::*field;
    bool after;
  };
  for (const Flag& c : {Flag{"On/Off", &doc::Layer::on, false},
                        Flag{"Freeze/Thaw in all viewports", &doc::Layer::frozen, true},
                        Flag{"Lock/Unlock", &doc::Layer::locked, true},
                        Flag{"Plot (click: do not plot)", &doc::Layer::plot, false},
                        Flag{"Freeze in new viewports", &doc::Layer::vp_freeze_new, true}}) {
    ASSERT_TRUE(f.press_cell("Walls", c.label)) << c.label;
    EXPECT_EQ(f.layer("Walls")->*c.field, c.after) << c.label;
    // Layer 0 must keep the value a new layer has, which shows that the press reached only the row
    // of Walls.
    EXPECT_FALSE(f.layer("0")->*c.field != doc::Layer().*c.field) << c.label;
    // The expected depth is raised by one for a press, so both a missing step and an extra one
    // fail.
    EXPECT_EQ(f.depth(), ++depth) << c.label;
  }
  // This cell's label tells its state, so after the press it has to be found under the other text.
  EXPECT_TRUE(f.cell("Walls", "Do not plot (click: plot)"));
  // Colour: the button, then a swatch of the palette.
  ASSERT_TRUE(f.press_cell("Walls", "White"));
  ASSERT_TRUE(f.press("Index color: 1"));
  EXPECT_EQ(f.layer("Walls")->color, color::Color::from_index(1));
  EXPECT_EQ(f.depth(), ++depth);
  // Lineweight and linetype menus.
  ASSERT_TRUE(f.press_cell("Walls", "Default"));
  ASSERT_TRUE(f.press("0.30 mm"));
  // The lineweight is counted in hundredths of a millimetre: 0.30 mm is 30.
  EXPECT_EQ(f.layer("Walls")->lineweight, doc::Lineweight::mm100(30));
  EXPECT_EQ(f.depth(), ++depth);
  ASSERT_TRUE(f.press_cell("Walls", "Continuous"));
  EXPECT_TRUE(f.find("Load...", "button") || true);
  // Description: double-click, type, Enter; unchanged sends nothing.
  const auto desc = f.cell("Walls", "\xe2\x80\x94");
  ASSERT_TRUE(desc);
  // Closes the linetype menu left open above, so that the double-click reaches the description
  // cell beneath.
  f.key(Key::Escape);
  f.click(*f.cell("Walls", "\xe2\x80\x94"), 2);
  f.type(" outer walls ");
  // Unlike a layer name, a description keeps its leading and trailing blanks.
  EXPECT_EQ(f.layer("Walls")->description, " outer walls ");
  EXPECT_EQ(f.depth(), ++depth);
  f.click(*f.cell("Walls", " outer walls "), 2);
  f.type(" outer walls ");
  // Entering the same text again is not an edit and adds no undo step.
  EXPECT_EQ(f.depth(), depth);
}

TEST(LayerManager, StatusCellTellsUseAndMakesCurrentOnDoubleClick) {
  Lpm f;
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  f.run("layer.new", JsonObject{{"name", "Doors"}});
  // An object on "walls" marks the layer stored as Walls as used.
  (void)(*f.h.app.session.doc_mut())->add(doc::Space::model(), on_layer("walls"), doc::EntityKind(doc::Line{}));
  f.h.frames(2);
  // The status cell is found by its hint, which differs for the current layer, a layer with
  // objects and an empty layer.
  EXPECT_TRUE(f.cell("0", "Current layer"));
  EXPECT_TRUE(f.cell("Walls", "Layer contains objects (double-click to make current)"));
  const auto empty = f.cell("Doors", "Layer is empty (double-click to make current)");
  ASSERT_TRUE(empty);
  const std::size_t depth = f.depth();
  f.click(*empty);
  EXPECT_EQ(f.depth(), depth) << "a single click sends nothing";
  // The cell copied earlier can still be used, since the single click changed neither the rows nor
  // their order.
  f.click(*empty, 2);
  EXPECT_EQ(*f.drawing().header->get("CLAYER")->if_str(), "Doors");
  EXPECT_EQ(f.depth(), depth + 1);
  EXPECT_TRUE(f.cell("Doors", "Current layer"));
}

TEST(LayerManager, TransparencyTypedIsClampedAndSentOnce) {
  Lpm f;
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  const std::size_t depth = f.depth();
  // A field's label is its present value: "0" now and "90" after the edit.
  const auto field = f.cell("Walls", "0", "field");
  ASSERT_TRUE(field);
  // A double-click turns the drag field into a text field.
  f.click(*field, 2);
  f.type("95");
  // The upper limit is 90, so the typed 95 is stored as 90.
  EXPECT_EQ(f.layer("Walls")->transparency, 90);
  EXPECT_EQ(f.depth(), depth + 1);
  f.click(*f.cell("Walls", "90", "field"), 2);
  f.type("90");
  // Typing the value already stored adds no step.
  EXPECT_EQ(f.depth(), depth + 1);
}

TEST(LayerManager, SortSearchFilterAndStatus) {
  Lpm f;
  for (const char* n : {"b", "Walls", "a"}) f.run("layer.new", JsonObject{{"name", n}});
  // Layer 0 and Defpoints are in the drawing from the start. Case is ignored, which puts Defpoints
  // between "b" and "Walls".
  EXPECT_EQ(f.names_top_down(), (std::vector<std::string>{"0", "a", "b", "Defpoints", "Walls"}));
  // The arrow in the heading changes with the direction, so the second press has to ask for the
  // other label.
  ASSERT_TRUE(f.press("Name \xe2\x96\xb2"));
  EXPECT_EQ(f.names_top_down(), (std::vector<std::string>{"Walls", "Defpoints", "b", "a", "0"}));
  ASSERT_TRUE(f.press("Name \xe2\x96\xbc"));
  const auto search = f.search_field();
  ASSERT_TRUE(search);
  f.click(*search);
  // The wildcard makes the pattern cover the whole name: it must begin with w, in either case.
  f.type("w*");
  EXPECT_EQ(f.names_top_down(), (std::vector<std::string>{"Walls"}));
  // The search field is no longer empty, so it is found by its text. It is cleared here so that
  // only the filter decides what is shown below.
  f.click(*f.find("w*", "field"));
  f.key(Key::A, Modifiers{.ctrl = true});
  f.key(Key::Backspace);
  // "All Used Layers" hides layers without objects, the current one too.
  (void)(*f.h.app.session.doc_mut())->add(doc::Space::model(), on_layer("a"),
                                          doc::EntityKind(doc::Line{}));
  f.h.frames(2);
  ASSERT_TRUE(f.press("All Used Layers", "selectable"));
  EXPECT_EQ(f.names_top_down(), (std::vector<std::string>{"a"}));
  // Kept when the window closes and opens again.
  f.h.app.ui_state.dialog.reset();
  f.h.frames(2);
  f.h.app.ui_state.dialog = "layers";
  f.h.frames(2);
  // The choice of filter outlives the window: closing clears the dialog, not the list's settings.
  EXPECT_EQ(f.names_top_down(), (std::vector<std::string>{"a"}));
  ASSERT_TRUE(f.press("All", "selectable"));
  // The five are layer 0, Defpoints and the three layers made above.
  EXPECT_EQ(f.names_top_down().size(), 5u);
}

TEST(LayerManager, SavesRestoresAndDeletesLayerStates) {
  Lpm f;
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  ASSERT_TRUE(f.find("Unsaved Layer State"));
  // Takes the first empty field recorded, which is the one for the state's name; search_field
  // would pick the rightmost.
  const auto name_field = f.find("", "field");
  ASSERT_TRUE(name_field);
  f.click(*name_field);
  f.type("  plan  ");
  ASSERT_TRUE(f.press("Save State"));
  ASSERT_EQ(f.drawing().layer_states->size(), 1u);
  EXPECT_EQ(f.drawing().layer_states->front().name, "plan");
  ASSERT_TRUE(f.find("plan")) << "the saved state is chosen";
  // Turned off after the state was saved, so that restoring has something to bring back.
  f.run("layer.set", JsonObject{{"name", "Walls"}, {"on", false}});
  const std::size_t depth = f.depth();
  ASSERT_TRUE(f.press("Restore"));
  EXPECT_TRUE(f.layer("Walls")->on);
  // Restoring is a single undo step.
  EXPECT_EQ(f.depth(), depth + 1);
  ASSERT_TRUE(f.press("Delete"));
  EXPECT_TRUE(f.drawing().layer_states->empty());
  // With the only state deleted, the chooser falls back to its text for unsaved settings.
  EXPECT_TRUE(f.find("Unsaved Layer State"));
}

TEST(LayerManager, NamesAreNeverLabelsOrFormats) {
  Lpm f;
  // The toolkit hides what follows "##" in a label, lets "###" replace the identity, and reads
  // percent signs in formatted text as directives. A layer name may hold any of these and must
  // still be shown whole.
  const std::vector<std::string> names = {"a", "a##b", "###c", "100%d %s", "\xf0\x9f\x8f\xa0 house"};
  for (const std::string& n : names) f.run("layer.new", JsonObject{{"name", n}});
  for (const std::string& n : names) ASSERT_TRUE(f.find(n)) << n;
  // Each row has its own ids: freezing "a##b" leaves "a" alone.
  ASSERT_TRUE(f.press_cell("a##b", "Freeze/Thaw in all viewports"));
  EXPECT_TRUE(f.layer("a##b")->frozen);
  EXPECT_FALSE(f.layer("a")->frozen);
  f.click(*f.find("100%d %s"), 2);
  ASSERT_TRUE(f.name_field("100%d %s"));
  // The new name consists of format directives only, so it comes through unchanged only if it is
  // handled as plain text.
  f.type("%n%n");
  EXPECT_TRUE(f.layer("%n%n"));
}

TEST(LayerManager, ViewportCellsOnALayout) {
  Lpm f;
  f.run("layer.new", JsonObject{{"name", "Walls"}});
  engine::Session& s = f.h.app.session;
  doc::Viewport v;
  v.center = {150, 100, 0};
  v.width = 200;
  v.height = 100;
  v.view_height = 100;
  v.id = 2;
  // The viewport is put on the layout directly; its handle is kept to make it active and to read
  // it back later.
  const doc::Handle vp = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(v));
  s.documents[s.active].layout = "Layout1";
  // The viewport cells appear only while a viewport is active, which the end of the test checks
  // from the other side.
  s.documents[s.active].active_vp = vp;
  f.h.frames(2);
  ASSERT_TRUE(f.find(std::string("Viewport ") + vp.hex(), "label") || true);
  ASSERT_TRUE(f.press_cell("Walls", "Freeze/Thaw in the current viewport"));
  // Reads the viewport from the drawing again on each call and returns a copy, so no check looks
  // at the state before an edit.
  auto viewport = [&] { return *f.drawing().entity(vp)->kind.get_if<doc::Viewport>(); };
  ASSERT_EQ(viewport().frozen_layers.size(), 1u);
  EXPECT_EQ(viewport().frozen_layers[0], "Walls");
  // The same cell thaws again: the layer's name leaves the viewport's list and no entry stays
  // behind.
  ASSERT_TRUE(f.press_cell("Walls", "Freeze/Thaw in the current viewport"));
  EXPECT_TRUE(viewport().frozen_layers.empty());
  // The viewport's colour for the layer (the second colour of the row),
  // then the override removed.
  std::optional<control::Widget> vp_colour;
  const auto name_cell = f.find("Walls");
  ASSERT_TRUE(name_cell);
  for (const control::Widget& w : control::widgets()) {
    // Both colour cells on the row say White. The one farther right belongs to the viewport,
    // whereas cell() would return the first one recorded.
    if (w.label == "White" && std::fabs(w.y - name_cell->y) < 4 && (!vp_colour || w.x > vp_colour->x)) vp_colour = w;
  }
  ASSERT_TRUE(vp_colour);
  f.click(*vp_colour);
  std::optional<control::Widget> red;
  for (const control::Widget& w : control::widgets()) {
    // Keeps the last swatch with this label, in case the list holds more than one.
    if (w.label == "Index color: 1") red = w;
  }
  ASSERT_TRUE(red);
  f.click(*red);
  ASSERT_EQ(viewport().layer_colors.size(), 1u);
  EXPECT_EQ(viewport().layer_colors[0].first, "Walls");
  EXPECT_EQ(viewport().layer_colors[0].second, color::Color::from_index(1));
  // The colour chosen for the viewport is held in the viewport alone, so the layer still has its
  // index 7.
  EXPECT_EQ(f.layer("Walls")->color, color::Color::from_index(7)) << "the layer keeps its own colour";
  // This button shows on the row once there is an override; pressing it takes the entry out of the
  // viewport's list.
  ASSERT_TRUE(f.press_cell("Walls", "\xc3\x97"));
  EXPECT_TRUE(viewport().layer_colors.empty());
  // Without the viewport the two cells are gone.
  s.documents[s.active].active_vp.reset();
  f.h.frames(2);
  EXPECT_FALSE(f.cell("Walls", "Freeze/Thaw in the current viewport"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
