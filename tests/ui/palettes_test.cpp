// The Properties panel run through the application's headless frame: rows
// found in the recorded element list and pressed like a user would; edits
// checked in the drawing and its undo history.
#include "ui/palettes/properties.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/header.hpp"
#include "doc/shapes.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/palettes/summary.hpp"
#include "ui/palettes/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Drives the panel through the element list recorded by the last drawn frame. After a change to
// the drawing or the state, frames must run before find or row is asked again, otherwise they
// answer from the old list. The methods that type, press keys or select run those frames
// themselves.
struct Palette {
  HeadlessApp h;

  Palette() {
    // Set before the frames below, so that they are laid out at this size.
    ImGui::GetIO().DisplaySize = ImVec2(1200, 1000);
    // The Properties panel alone on the right, so every row is on screen.
    EXPECT_TRUE(h.app.run("ui.dock", JsonObject{{"operation", "close"}, {"panel", "layers"}}));
    h.frames(2);
  }
  // Takes the first widget whose label and role both match exactly. The result is a copy: it keeps
  // the old position and text when later frames move or change the widget.
  std::optional<control::Widget> find(std::string_view label, std::string_view role = "button") {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  // The editor of the row labelled `label`: the first widget of `role`
  // right of the label column on the label's line.
  std::optional<control::Widget> row(std::string_view label, std::string_view role) {
    // The list is walked once, so an editor is found only if it was recorded after its label.
    // Widgets before the label are skipped.
    std::optional<control::Widget> at;
    for (const control::Widget& w : control::widgets()) {
      if (!at) {
        if (w.role == "label" && w.label == label) at = w;
        continue;
      }
      // With a label at x 900 and y 300, a field at x 1010 and y 306 belongs to the row. One at x
      // 1000 does not, as the distance must exceed 100, nor does one at y 312, as the difference
      // must stay below 12.
      if (w.role == role && w.x > at->x + 100 && std::fabs(w.y - at->y) < 12) return w;
    }
    return std::nullopt;
  }
  void click_at(float x, float y) {
    h.click(x, y);
  }
  // Aims at the centre, rounded to whole pixels: a widget at x 900 with a width of 75 is clicked
  // at 938.
  void click(const control::Widget& w) { click_at(std::round(w.x + w.width / 2), std::round(w.y + w.height / 2)); }
  // Returns false without clicking when the widget is missing, so wrapping it in ASSERT_TRUE
  // checks presence and presses in one step.
  bool press(std::string_view label, std::string_view role = "button") {
    const std::optional<control::Widget> w = find(label, role);
    if (!w) return false;
    click(*w);
    return true;
  }
  // Clicks into a field, replaces its text and presses Enter.
  void type_into(const control::Widget& field, const std::string& text) {
    click(field);
    // Selects the old text, so that the text event replaces it and is not inserted into it.
    key(Key::A, Modifiers{.ctrl = true});
    h.layer.push(InputEvent::text_event(text));
    // The text gets a frame of its own, so the field has taken it in before Enter commits it.
    h.frames(1);
    key(Key::Enter, {});
  }
  // A key pressed in one frame and released in the next (the toolkit sees
  // only the state of each frame).
  void key(Key k, Modifiers m) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    // The release carries no modifiers, so Ctrl does not stay held for the next input.
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(2);
  }
  std::vector<control::Widget> fields() {
    std::vector<control::Widget> out;
    for (const control::Widget& w : control::widgets()) {
      if (w.role == "field") out.push_back(w);
    }
    return out;
  }
  std::optional<control::Widget> field_showing(std::string_view text) { return find(text, "field"); }

  // Puts the object into model space directly, without going through a command. Tests that count
  // undo steps read undo_depth after this call, so the count starts from a drawing that already
  // holds the object.
  doc::Handle add(doc::EntityKind kind, doc::Common common = {}) {
    auto d = h.app.session.doc_mut();
    EXPECT_TRUE(d);
    auto handle = (*d)->add(doc::Space::model(), std::move(common), std::move(kind));
    EXPECT_TRUE(handle);
    // The EXPECT above does not stop the function, so a failed add is reported first and then
    // still reaches this line.
    return *handle;
  }
  void select(std::vector<doc::Handle> handles) {
    h.app.session.set_selection(std::move(handles));
    // The panel must be drawn with the new selection before its rows can be looked up.
    h.frames(2);
  }
  // Asks the session anew each time. Tests fetch entity pointers again after an edit and do not
  // keep those from before it.
  const doc::Drawing& drawing() { return *h.app.session.drawing(); }
  // Tests compare two readings: equal means that no edit was recorded, one more means a single
  // step.
  std::size_t undo_depth() { return h.app.session.state()->undo.size(); }
};

std::optional<std::int64_t> header_int(const doc::Drawing& d, std::string_view name) {
  const doc::HVal* v = d.header->get(name);
  // A missing variable and one that cannot be read as an integer give the same empty result.
  return v ? v->as_i64() : std::nullopt;
}
std::optional<std::string> header_str(const doc::Drawing& d, std::string_view name) {
  const doc::HVal* v = d.header->get(name);
  // if_str gives a null pointer for a value of another kind, so a number is not turned into text
  // here.
  if (!v || !v->if_str()) return std::nullopt;
  return *v->if_str();
}

TEST(PropertiesPalette, NothingSelectedEditsTheCurrentSettings) {
  Palette p;
  {
    // The inner block ends the life of d before the frames below are run.
    auto d = p.h.app.session.doc_mut();
    ASSERT_TRUE(d);
    (*d)->ensure_layer("Walls");
  }
  p.h.frames(2);
  // Defaults of a new drawing, read from its header.
  for (const char* label : {"Color", "Layer", "Linetype", "Lineweight", "Text style"}) {
    EXPECT_TRUE(p.row(label, "button")) << label;
  }
  ASSERT_TRUE(p.row("Linetype scale", "field"));
  EXPECT_EQ(p.row("Linetype scale", "field")->label, "1.0000");

  // Layer: a pick menu of the layer names.
  ASSERT_TRUE(p.row("Layer", "button"));
  // The first click opens the menu. Its entries are then recorded as buttons of their own, which
  // is why the next line can press "Walls" by its label.
  p.click(*p.row("Layer", "button"));
  ASSERT_TRUE(p.press("Walls"));
  EXPECT_EQ(header_str(p.drawing(), "CLAYER"), "Walls");
  EXPECT_EQ(p.row("Layer", "button")->label, "Walls");

  // Colour: the current-colour menu has nine entries, "Color 8" is not one.
  p.click(*p.row("Color", "button"));
  EXPECT_FALSE(p.find("Color 8"));
  ASSERT_TRUE(p.press("Red"));
  // Red is colour index 1, and the header stores the number, not the name.
  EXPECT_EQ(header_int(p.drawing(), "CECOLOR"), 1);
  // The row's text has a marker before the colour name, while the menu entry was found by the bare
  // name.
  EXPECT_EQ(p.row("Color", "button")->label, "\xE2\x96\xA0 Red");

  // Linetype: ByBlock is one of the two fixed entries.
  p.click(*p.row("Linetype", "button"));
  ASSERT_TRUE(p.press("ByBlock"));
  EXPECT_EQ(header_str(p.drawing(), "CELTYPE"), "ByBlock");

  // Lineweight: a width is sent in millimetres.
  p.click(*p.row("Lineweight", "button"));
  ASSERT_TRUE(p.press("0.25 mm"));
  // The header keeps hundredths of a millimetre: 0.25 mm is stored as 25.
  EXPECT_EQ(header_int(p.drawing(), "CELWEIGHT"), 25);
  EXPECT_EQ(p.row("Lineweight", "button")->label, "0.25 mm");

  // Linetype scale through setvar; a text that does not parse sends nothing.
  p.type_into(*p.row("Linetype scale", "field"), "0.5");
  // The row is looked up again after the edit because the widget found before it still holds the
  // old text. The accepted 0.5 is shown with four decimals.
  EXPECT_EQ(p.row("Linetype scale", "field")->label, "0.5000");
  p.type_into(*p.row("Linetype scale", "field"), "abc");
  EXPECT_EQ(p.row("Linetype scale", "field")->label, "0.5000");
}

TEST(PropertiesPalette, HeaderValuesOfOtherKindsShowTheirDefaults) {
  struct Case {
    const char* var;
    doc::HVal value;
    const char* row;
    const char* shown;
  };
  // Numbers and texts are both accepted where they make sense: colour "5" reads as Blue and " 2.5
  // " as 2.5000. What cannot be used falls back: the scale "wide" shows 1.0000, the lineweight 212
  // shows ByLayer and a layer given as a number shows 0. A linetype name keeps its spelling, as
  // BYLAYER does.
  const Case cases[] = {
      {"CECOLOR", doc::HVal::from_int(0), "Color", "\xE2\x96\xA0 ByBlock"},
      {"CECOLOR", doc::HVal::from_int(256), "Color", "\xE2\x96\xA0 ByLayer"},
      {"CECOLOR", doc::HVal::from_str("5"), "Color", "\xE2\x96\xA0 Blue"},
      {"CELWEIGHT", doc::HVal::from_int(-3), "Lineweight", "Default"},
      {"CELWEIGHT", doc::HVal::from_int(212), "Lineweight", "ByLayer"},
      {"CELTSCALE", doc::HVal::from_str(" 2.5 "), "Linetype scale", "2.5000"},
      {"CELTSCALE", doc::HVal::from_str("wide"), "Linetype scale", "1.0000"},
      {"CLAYER", doc::HVal::from_int(3), "Layer", "0"},
      {"CELTYPE", doc::HVal::from_str("BYLAYER"), "Linetype", "BYLAYER"},
  };
  for (const Case& c : cases) {
    // CECOLOR, CELWEIGHT and CELTSCALE come up more than once, so each case needs a drawing of its
    // own.
    Palette p;
    {
      auto d = p.h.app.session.doc_mut();
      ASSERT_TRUE(d);
      (*d)->header.mut().set(c.var, c.value);
    }
    p.h.frames(2);
    // The scale is typed into a field, while the other rows tested here are pick buttons.
    const std::string_view role = std::string_view(c.row) == "Linetype scale" ? "field" : "button";
    const auto w = p.row(c.row, role);
    ASSERT_TRUE(w) << c.var;
    EXPECT_EQ(w->label, c.shown) << c.var;
  }
}

TEST(PropertiesPalette, PlotRowsInModelSpace) {
  Palette p;
  EXPECT_EQ(p.row("Plot style", "button")->label, "ByColor");
  EXPECT_EQ(p.row("Plot style table", "button")->label, "None");
  EXPECT_EQ(p.row("Plot style attached to", "button")->label, "Model");
  EXPECT_EQ(p.row("Plot table type", "button")->label, "Not available");
}

TEST(PropertiesPalette, CircleRadiusIsOneRequestAndOneUndoStep) {
  Palette p;
  const doc::Handle c = p.add(doc::Circle{{1, 2, 0}, 3});
  p.select({c});
  EXPECT_TRUE(p.find("General", "label"));
  EXPECT_TRUE(p.find("Geometry", "label"));
  EXPECT_EQ(p.find("Circle")->label, "Circle");
  // Read after the circle was added, so the difference below comes from the radius edit alone.
  const std::size_t depth = p.undo_depth();
  ASSERT_TRUE(p.row("Radius", "field"));
  // The blanks around the number are part of the test: they must be dropped before the value is
  // sent.
  p.type_into(*p.row("Radius", "field"), " 2.5 ");
  EXPECT_EQ(p.drawing().entity(c)->kind.get_if<doc::Circle>()->radius, 2.5);
  EXPECT_EQ(p.undo_depth(), depth + 1);
  EXPECT_EQ(p.row("Radius", "field")->label, "2.5000");
  // A single undo has to bring back 3. Had the edit been split into several steps, one undo would
  // not be enough.
  ASSERT_TRUE(p.h.app.session.undo());
  EXPECT_EQ(p.drawing().entity(c)->kind.get_if<doc::Circle>()->radius, 3);
}

TEST(PropertiesPalette, CommittedNumbersThatAreNotValuesSendNothing) {
  // The comma is not a decimal separator here, and the words for infinity and not-a-number are
  // refused although common number parsers accept them.
  for (const char* typed : {"abc", "2,5", "inf", "nan", "-infinity", ""}) {
    Palette p;
    const doc::Handle c = p.add(doc::Circle{{1, 2, 0}, 3});
    p.select({c});
    const std::size_t depth = p.undo_depth();
    p.type_into(*p.row("Radius", "field"), typed);
    EXPECT_EQ(p.drawing().entity(c)->kind.get_if<doc::Circle>()->radius, 3) << typed;
    // An unchanged radius is not enough: setting the same value again could still record a step.
    EXPECT_EQ(p.undo_depth(), depth) << typed;
    // The field returns to the drawing's value and does not keep the refused text.
    EXPECT_EQ(p.row("Radius", "field")->label, "3.0000") << typed;
  }
}

TEST(PropertiesPalette, CircleCentreRowsSendTheWholePoint) {
  Palette p;
  const doc::Handle c = p.add(doc::Circle{{1, 2, 0}, 3});
  p.select({c});
  // The request carries both coordinates. From the centre (1, 2) the typed 5 must give (5, 2); a Y
  // that was left out or sent as zero would fail the check below.
  p.type_into(*p.row("Center X", "field"), "5");
  const auto* circle = p.drawing().entity(c)->kind.get_if<doc::Circle>();
  EXPECT_EQ(circle->center.x, 5);
  EXPECT_EQ(circle->center.y, 2);
  p.type_into(*p.row("Center Y", "field"), "-1");
  // Fetched again, because the pointer from before the edit may no longer belong to the current
  // drawing.
  circle = p.drawing().entity(c)->kind.get_if<doc::Circle>();
  EXPECT_EQ(circle->center.x, 5);
  EXPECT_EQ(circle->center.y, -1);
}

TEST(PropertiesPalette, LineRowsAndTheirOwnFields) {
  Palette p;
  // Runs straight down from the origin: delta 0 and -2, length 2. The angle is shown as 270, not
  // as -90.
  const doc::Handle l = p.add(doc::Line{{0, 0, 0}, {0, -2, 0}});
  p.select({l});
  // The deltas are found with the role "button", whereas length and angle below are fields.
  EXPECT_EQ(p.row("Delta X", "button")->label, "0.0000");
  EXPECT_EQ(p.row("Delta Y", "button")->label, "-2.0000");
  EXPECT_EQ(p.row("Length", "field")->label, "2.0000");
  EXPECT_EQ(p.row("Angle", "field")->label, "270.0000");
  // Start X and Start Y keep their texts apart: editing one leaves the
  // other's value.
  p.type_into(*p.row("Start X", "field"), "7");
  const auto* line = p.drawing().entity(l)->kind.get_if<doc::Line>();
  EXPECT_EQ(line->a.x, 7);
  EXPECT_EQ(line->a.y, 0);
  // Checked after X became 7: a text shared between the two fields would show 7.0000 here as well.
  EXPECT_EQ(p.row("Start Y", "field")->label, "0.0000");
  p.type_into(*p.row("Start Y", "field"), "1");
  line = p.drawing().entity(l)->kind.get_if<doc::Line>();
  EXPECT_EQ(line->a.x, 7);
  EXPECT_EQ(line->a.y, 1);
}

TEST(PropertiesPalette, ZeroLengthLineShowsAngleZero) {
  Palette p;
  // Both ends are at (3, 3), so there is no direction to take an angle from; the row must still
  // show a plain zero.
  p.select({p.add(doc::Line{{3, 3, 0}, {3, 3, 0}})});
  EXPECT_EQ(p.row("Angle", "field")->label, "0.0000");
}

TEST(PropertiesPalette, TwoObjectsShowVariesAndOnePickSetsBoth) {
  Palette p;
  doc::Common red, blue;
  // Two different indexes, 1 and 5, so that the colour row has no common value to show.
  red.color = doc::Color::from_index(1);
  blue.color = doc::Color::from_index(5);
  const doc::Handle a = p.add(doc::Line{{0, 0, 0}, {1, 0, 0}}, red);
  const doc::Handle b = p.add(doc::Circle{{0, 0, 0}, 1}, blue);
  p.select({a, b});
  EXPECT_EQ(p.find("All (2)")->label, "All (2)");
  EXPECT_EQ(p.row("Color", "button")->label, "\xE2\x96\xA0 *VARIES*");
  // Neither object was given a layer, so both are on 0 and the row shows that common value beside
  // the differing colours.
  EXPECT_EQ(p.row("Layer", "button")->label, "0");
  // The geometry rows belong to one kind of object, so a line and a circle together leave the
  // section out.
  EXPECT_FALSE(p.find("Geometry", "label"));
  const std::size_t depth = p.undo_depth();
  p.click(*p.row("Color", "button"));
  // The menu for selected objects offers this entry, unlike the one for the current colour when
  // nothing is selected.
  ASSERT_TRUE(p.press("Color 8"));
  EXPECT_EQ(p.drawing().entity(a)->common.color, doc::Color::from_index(8));
  EXPECT_EQ(p.drawing().entity(b)->common.color, doc::Color::from_index(8));
  // Two objects were changed, yet one undo must take back both.
  EXPECT_EQ(p.undo_depth(), depth + 1);
  EXPECT_EQ(p.row("Color", "button")->label, "\xE2\x96\xA0 Color 8");
}

TEST(PropertiesPalette, HeaderNarrowsTheSelectionByKind) {
  Palette p;
  const doc::Handle l1 = p.add(doc::Line{{0, 0, 0}, {1, 0, 0}});
  const doc::Handle c = p.add(doc::Circle{{0, 0, 0}, 1});
  const doc::Handle l2 = p.add(doc::Line{{0, 1, 0}, {1, 1, 0}});
  // The circle stands between the lines, so narrowing has to pick from the middle of the list and
  // cannot just cut its end.
  p.select({l1, c, l2});
  ASSERT_TRUE(p.press("All (3)"));
  ASSERT_TRUE(p.find("Line (2)"));
  ASSERT_TRUE(p.find("Circle (1)"));
  ASSERT_TRUE(p.press("Line (2)"));
  // The remaining handles keep their order from before.
  EXPECT_EQ(p.h.app.session.selection(), (std::vector<doc::Handle>{l1, l2}));
  EXPECT_TRUE(p.find("Line (2)"));
  // The header's menu has closed as well; while it was open, its entry for the circle was in the
  // element list.
  EXPECT_FALSE(p.find("Circle (1)"));
}

TEST(PropertiesPalette, HeaderButtons) {
  Palette p;
  EXPECT_TRUE(p.find("No selection"));
  const bool before = p.h.app.session.settings.pickadd;
  // The button's text depends on the setting, so the test builds the matching one and does not
  // assume a starting value.
  const char* label = before ? "Toggle PICKADD (on: picks add to the selection)"
                             : "Toggle PICKADD (off: each pick replaces the selection)";
  ASSERT_TRUE(p.press(label));
  EXPECT_EQ(p.h.app.session.settings.pickadd, !before);
  ASSERT_TRUE(p.press("Quick Select"));
  EXPECT_EQ(p.h.app.ui_state.dialog, "qselect");
  // Quick Select left its dialog open; it is cleared and a frame drawn before the next header
  // button is pressed.
  p.h.app.ui_state.dialog.reset();
  p.h.frames(1);
  ASSERT_TRUE(p.press("Select Objects"));
  // running is empty when no command is active, and the next line reads through it.
  ASSERT_TRUE(p.h.app.session.running);
  EXPECT_EQ(p.h.app.session.running->id, "select");
}

TEST(PropertiesPalette, TransparencyMenuSendsTheNamesAndThePercentage) {
  Palette p;
  doc::Common thirty, fifty;
  thirty.transparency = doc::Transparency::percent(30);
  fifty.transparency = doc::Transparency::percent(50);
  const doc::Handle a = p.add(doc::Line{{0, 0, 0}, {1, 0, 0}}, thirty);
  const doc::Handle b = p.add(doc::Line{{0, 1, 0}, {1, 1, 0}}, fifty);
  p.select({a, b});
  EXPECT_EQ(p.row("Transparency", "button")->label, "*VARIES*");
  // Differing values start the percentage at 0, and releasing at 0 sends 0.
  p.click(*p.row("Transparency", "button"));
  // The field is found by its text "0", which proves that it shows neither 30 nor 50.
  const std::optional<control::Widget> percent = p.find("0", "field");
  ASSERT_TRUE(percent);
  p.click(*percent);
  // A click away from the panel takes the focus from the field, which ends the edit without Enter.
  p.click_at(20, 500);
  // The 0 was already shown before the click, yet it is sent and replaces both 30 and 50.
  EXPECT_EQ(p.drawing().entity(a)->common.transparency, doc::Transparency::percent(0));
  EXPECT_EQ(p.drawing().entity(b)->common.transparency, doc::Transparency::percent(0));
  p.click(*p.row("Transparency", "button"));
  ASSERT_TRUE(p.press("ByBlock"));
  EXPECT_EQ(p.drawing().entity(a)->common.transparency, doc::Transparency::by_block());
}

TEST(PropertiesPalette, TypedTextDoesNotFollowTheSelection) {
  Palette p;
  const doc::Handle a = p.add(doc::Circle{{0, 0, 0}, 1});
  const doc::Handle b = p.add(doc::Circle{{5, 0, 0}, 2});
  p.select({a});
  p.click(*p.row("Radius", "field"));
  // No Enter follows, so the 9 stays unfinished in the field.
  p.h.layer.push(InputEvent::text_event("9"));
  p.h.frames(1);
  // Read while the text is still pending, so a later commit of it would raise the count.
  const std::size_t depth = p.undo_depth();
  // Another selection while the text is unfinished: the text is dropped.
  p.select({b});
  // Leaving a field can commit its text, so this click would give circle b the radius 9 if the
  // text had followed the selection. The same click is repeated once a is selected again.
  p.click_at(20, 500);
  p.select({a});
  p.click_at(20, 500);
  EXPECT_EQ(p.drawing().entity(a)->kind.get_if<doc::Circle>()->radius, 1);
  EXPECT_EQ(p.drawing().entity(b)->kind.get_if<doc::Circle>()->radius, 2);
  EXPECT_EQ(p.undo_depth(), depth);
  EXPECT_EQ(p.row("Radius", "field")->label, "1.0000");
}

TEST(PropertiesPalette, DrawingNamesShowLiterally) {
  Palette p;
  {
    auto d = p.h.app.session.doc_mut();
    ASSERT_TRUE(d);
    (*d)->ensure_layer("%n##a");
  }
  doc::Common on_odd;
  // ImGui cuts a label at ##, and a percent sign starts a conversion in its formatted text calls.
  // A name passed on unescaped would therefore show shortened or garbled.
  on_odd.layer = "%n##a";
  p.select({p.add(doc::Line{{0, 0, 0}, {1, 0, 0}}, on_odd)});
  ASSERT_TRUE(p.row("Layer", "button"));
  EXPECT_EQ(p.row("Layer", "button")->label, "%n##a");
  p.click(*p.row("Layer", "button"));
  EXPECT_TRUE(p.find("%n##a"));
}

TEST(PropertiesPalette, PolylineRows) {
  Palette p;
  doc::LwPolyline open;
  // Two sides of length 2 at a right angle: the open length is 4, and once closed the triangle has
  // the area 2 * 2 / 2 = 2.
  open.vertices = {{{0, 0}}, {{2, 0}}, {{2, 2}}};
  doc::LwPolyline closed = open;
  closed.closed = true;
  p.select({p.add(open)});
  EXPECT_EQ(p.row("Length", "button")->label, "4.0000");
  // An open polyline encloses nothing, so the row is left out and not shown as zero.
  EXPECT_FALSE(p.row("Area", "button"));
  const doc::Handle c = p.add(closed);
  p.select({c});
  EXPECT_EQ(p.row("Area", "button")->label, "2.0000");
  // The box is ticked because the polyline is closed; pressing it opens the polyline again.
  ASSERT_TRUE(p.press("Yes", "checkbox"));
  EXPECT_FALSE(p.drawing().entity(c)->kind.get_if<doc::LwPolyline>()->closed);
}

TEST(PropertiesPalette, PickMenuTranslatesOnlyTheTwoByValues) {
  Palette p;
  p.h.app.ui_state.interface_language.code = "de";
  p.h.frames(2);
  const std::string by_block(i18n::tr("de", "ByBlock"));
  // Were the entry the same in both languages, the check on the header below would prove nothing.
  ASSERT_NE(by_block, "ByBlock");
  p.click(*p.row(std::string(i18n::tr("de", "Linetype")), "button"));
  ASSERT_TRUE(p.press(by_block));
  // The header gets the fixed name, not the translated text that was pressed; a translated name
  // would not be a linetype the drawing knows.
  EXPECT_EQ(header_str(p.drawing(), "CELTYPE"), "ByBlock");
}

TEST(PaletteNumbers, FourDecimalsAndStrictParsing) {
  EXPECT_EQ(palettes::fmt4(1), "1.0000");
  EXPECT_EQ(palettes::fmt4(0.2), "0.2000");
  // The sign of a negative zero is kept in the text.
  EXPECT_EQ(palettes::fmt4(-0.0), "-0.0000");
  // Blanks, a leading plus and an exponent are fine. 1e999 is written correctly but too large for
  // a double, so it is refused and not turned into infinity.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {" 2.5 ", 2.5}, {"+3", 3.0}, {"1e2", 100.0}, {"2,5", std::nullopt}, {"inf", std::nullopt},
      {"NaN", std::nullopt}, {"", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(palettes::parse_number(text), want) << text;
}

TEST(SelectionSummary, CommonValuesAndGroups) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Common a, b;
  // Differs from the other object's 1 by less than four decimals can show. Both read 1.0000, so
  // the summary must not call them different.
  b.ltscale = 1.00001;
  auto h1 = d.add(doc::Space::model(), a, doc::Line{});
  auto h2 = d.add(doc::Space::model(), b, doc::Circle{});
  ASSERT_TRUE(h1 && h2);
  const engine::SharedDrawing shared = std::make_shared<const doc::Drawing>(d);
  // The middle handle belongs to no object. It is left out of found, which is 2, while
  // handle_texts below still returns a text for each of the three.
  const std::vector<doc::Handle> sel{*h1, doc::Handle(0xFFFFFF), *h2};
  const auto s = palettes::build_summary(1, shared, 0, sel);
  EXPECT_EQ(s->found, 2u);
  EXPECT_EQ(s->ltscale, "1.0000");
  EXPECT_EQ(s->layer, "0");
  ASSERT_EQ(s->groups.size(), 2u);
  EXPECT_EQ(palettes::summary_text(*s), "All (2)");
  EXPECT_EQ(palettes::handle_texts(sel).size(), 3u);
  const auto none = palettes::build_summary(1, shared, 0, std::vector<doc::Handle>{doc::Handle(0xFFFFFF)});
  EXPECT_EQ(palettes::summary_text(*none), "No selection");
  // With no object found there is no common value, so the colour falls to the same text as for
  // differing ones; first stays null.
  EXPECT_EQ(none->color, "*VARIES*");
  EXPECT_FALSE(none->first);
}

// Selecting all of a large model space walks it in parts on several
// threads: the summary is the one the walk over every object in turn gives
// (the same selection with its first two objects swapped takes that walk).
// Each case differs in one property of one object far into the drawing.
TEST(SelectionSummary, WholeModelInPartsAsOneWalk) {
  struct Case {
    const char* name;
    // Applied to the properties of a single object before it is added; the case "none" leaves them
    // alone.
    std::function<void(doc::Common&)> change;
  };
  const Case cases[] = {
      {"none", [](doc::Common&) {}},
      {"layer", [](doc::Common& c) { c.layer = "Other"; }},
      {"linetype scale", [](doc::Common& c) { c.ltscale = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Drawing d = doc::Drawing::new_imperial();
    std::vector<doc::Handle> all;
    constexpr std::size_t n = 300'000;
    for (std::size_t i = 0; i < n; ++i) {
      doc::Common common;
      // Object 299,000 of 300,000: a part near the end must report the difference, and joining the
      // parts must not lose it.
      if (i == n - 1000) c.change(common);
      const double x = static_cast<double>(i);
      // Each seventh object is a circle, starting with number 3, which makes 42,857 circles and
      // 257,143 lines. The first object is a line, so that kind comes first in the groups.
      auto h = i % 7 == 3 ? d.add(doc::Space::model(), common, doc::Circle{{x, 0, 0}, 1})
                          : d.add(doc::Space::model(), common, doc::Line{{x, 0, 0}, {x, 1, 0}});
      ASSERT_TRUE(h);
      all.push_back(*h);
    }
    // Moved, not copied, since the drawing holds 300,000 objects and is not needed on its own any
    // more.
    const engine::SharedDrawing shared = std::make_shared<const doc::Drawing>(std::move(d));
    const auto whole = palettes::build_summary(1, shared, 0, all);
    // Out of draw order the parts are not taken: one object at a time.
    std::vector<doc::Handle> one_by_one = all;
    // Numbers 0 and 1 are both lines, so the swap breaks the draw order without changing which
    // kind is seen first.
    std::swap(one_by_one[0], one_by_one[1]);
    const auto walked = palettes::build_summary(1, shared, 0, one_by_one);
    EXPECT_EQ(whole->found, n);
    EXPECT_EQ(whole->found, walked->found);
    EXPECT_EQ(whole->selection, all);
    // Built without a drawing, this summary has nothing but the handles to work from, so the hash
    // must depend on the selection alone.
    EXPECT_EQ(whole->selection_hash, palettes::build_summary(1, nullptr, 0, all)->selection_hash);
    ASSERT_EQ(whole->groups.size(), walked->groups.size());
    ASSERT_EQ(whole->groups.size(), 2u);
    for (std::size_t g = 0; g < 2; ++g) {
      EXPECT_EQ(whole->groups[g].kind, walked->groups[g].kind);
      EXPECT_EQ(whole->groups[g].count, walked->groups[g].count);
    }
    // Compared with the drawing and not with walked, whose selection starts with the other line.
    EXPECT_EQ(whole->first, shared->entity(all.front()));
    EXPECT_FALSE(whole->single);
    // Pointers to members let one loop compare the six texts; the list compiles because the
    // members share one type.
    for (const auto field : {&palettes::SelectionSummary::color, &palettes::SelectionSummary::layer,
                             &palettes::SelectionSummary::linetype, &palettes::SelectionSummary::ltscale,
                             &palettes::SelectionSummary::lineweight, &palettes::SelectionSummary::transparency}) {
      EXPECT_EQ((*whole).*field, (*walked).*field);
    }
    // Exactly the property changed in this case may vary. If both walks missed the difference they
    // would still agree, which is why the text is checked by itself.
    EXPECT_EQ(whole->layer, std::string_view(c.name) == "layer" ? "*VARIES*" : "0");
    EXPECT_EQ(whole->ltscale, std::string_view(c.name) == "linetype scale" ? "*VARIES*" : "1.0000");
  }
}

// A large selection of some of the objects in draw order is found by one
// pass over model space, matching handles without reading the objects left
// out: the summary is the one the look-up of each handle gives.
TEST(SelectionSummary, DrawOrderSubsetAsLookups) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<doc::Handle> picked;
  constexpr std::size_t n = 30'000;
  for (std::size_t i = 0; i < n; ++i) {
    doc::Common common;
    // Left out of the selection: a differing layer would show as "*VARIES*".
    if (i % 3 != 0) common.layer = "Other";
    // Number 29,997 is divisible by 3 and so the last object picked; reading must go on to the
    // very end to notice its colour.
    if (i == n - 3) common.color = doc::Color::from_index(5);
    const double x = static_cast<double>(i);
    // Odd numbers are circles. The picked ones are 0, 3, 6, 9 and so on, so lines and circles take
    // turns, 5,000 of each.
    auto h = i % 2 ? d.add(doc::Space::model(), common, doc::Circle{{x, 0, 0}, 1})
                   : d.add(doc::Space::model(), common, doc::Line{{x, 0, 0}, {x, 1, 0}});
    ASSERT_TRUE(h);
    if (i % 3 == 0) picked.push_back(*h);
  }
  const engine::SharedDrawing shared = std::make_shared<const doc::Drawing>(std::move(d));
  const auto walked = palettes::build_summary(1, shared, 0, picked);
  // Two lines swapped: out of draw order, the same kinds first seen.
  std::vector<doc::Handle> swapped = picked;
  // Places 0 and 2 of the selection hold objects 0 and 6, both lines; swapping with place 1 would
  // have put a circle first and reversed the groups.
  std::swap(swapped[0], swapped[2]);
  const auto looked_up = palettes::build_summary(1, shared, 0, swapped);
  EXPECT_EQ(walked->found, picked.size());
  EXPECT_EQ(walked->found, looked_up->found);
  ASSERT_EQ(walked->groups.size(), 2u);
  ASSERT_EQ(looked_up->groups.size(), 2u);
  for (std::size_t g = 0; g < 2; ++g) {
    EXPECT_EQ(walked->groups[g].kind, looked_up->groups[g].kind);
    EXPECT_EQ(walked->groups[g].count, looked_up->groups[g].count);
  }
  // Checked for the ordered selection alone, because the swapped one starts with a different line.
  EXPECT_EQ(walked->first, shared->entity(picked.front()));
  // The objects between the picked ones are on "Other", so a common 0 shows that none of them was
  // counted in.
  EXPECT_EQ(walked->layer, "0");
  EXPECT_EQ(looked_up->layer, "0");
  EXPECT_EQ(walked->color, "*VARIES*");
  EXPECT_EQ(walked->linetype, looked_up->linetype);
  EXPECT_EQ(walked->ltscale, looked_up->ltscale);
  // The selection's copy and hash, made on the way, are the ones made on their own.
  EXPECT_EQ(walked->selection, picked);
  EXPECT_EQ(walked->selection_hash, palettes::build_summary(1, nullptr, 0, picked)->selection_hash);
  // The copy keeps the caller's order; it is not sorted back into draw order.
  EXPECT_EQ(looked_up->selection, swapped);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
