// MATCHPROP: the switches and their parameter forms, the copy by kind, the
// targets that are skipped, and the machine whose settings persist in the
// session.
#include <gtest/gtest.h>

#include <string>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "props_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// Copies properties from a source object to targets and checks which ones arrive, first through
// parameters and then through the interactive command. Tests put objects straight into the
// drawing, call settle, run MATCHPROP on their handles and read the targets back by handle.
// Targets may be passed over without an error, so the returned count matters as much as the
// objects themselves. This helper gives a handle as a quoted JSON string, ready to be pasted into
// the parameter text.
std::string hx(doc::Handle h) { return "\"" + h.hex() + "\""; }

// Values that differ from those of a plain object, so a copy shows up. The layer is only a name
// here and need not exist in the drawing yet.
doc::Common styled(std::string layer, std::uint8_t colour) {
  doc::Common c;
  c.layer = std::move(layer);
  c.color = doc::Color::from_index(colour);
  c.ltscale = 2;
  return c;
}

TEST(PropsMatch, ParametersAndRefusals) {
  PropsSession f;
  const doc::Handle src = f.add(doc::Line{}, styled("Red", 1));
  const doc::Handle dst = f.add(doc::Line{});
  f.settle();
  const std::string p = "invalid parameters for `matchprop`: ";
  const std::string known =
      " (known: color, layer, linetype, ltscale, lineweight, transparency, thickness, plotStyle, dimension, text, "
      "hatch, polyline, viewport, table, multileader)";
  // Left open on purpose: each use appends its `properties` value and the closing brace.
  const std::string t = R"({"source": )" + hx(src) + R"(, "targets": [)" + hx(dst) + "], ";
  struct Case {
    std::string params, message;
  };
  // `properties` may be a list of names or an object of switches, and each form has its own
  // message for a bad entry. An unknown name is refused with the full list of known ones.
  for (const Case& c : {
           Case{R"({"targets": []})", p + "`source` (object handle) is required"},
           Case{R"({"source": "FFFF", "targets": []})", p + "no such source object"},
           Case{t + R"("properties": {"color": 1}})", p + "`properties.color` must be true or false"},
           Case{t + R"("properties": ["colour"]})", p + "unknown property `colour`" + known},
           Case{t + R"("properties": [1]})", p + "`properties` holds names, got 1"},
           Case{t + R"("properties": "all"})", p + "`properties` must be a list of names or {name: bool}, got \"all\""},
       }) {
    EXPECT_EQ(f.refusal("matchprop", c.params), c.message) << c.params;
  }
  // Only the colour.
  f.step("matchprop", t + R"("properties": ["COLOR"]})");
  EXPECT_EQ(f.get(dst).common.color, doc::Color::from_index(1));
  EXPECT_EQ(f.get(dst).common.layer, "0");
  // A list with nothing on still counts the target and changes nothing.
  EXPECT_EQ(f.same("matchprop", t + R"("properties": []})"), JsonValue(JsonObject{{"changed", 1}}));
  // Everything but the colour (already equal): layer made and taken.
  f.step("matchprop", t + R"("properties": {"color": false}})");
  EXPECT_EQ(f.get(dst).common.layer, "Red");
  EXPECT_EQ(f.get(dst).common.ltscale, 2);
  EXPECT_NE(f.drawing().layer("Red"), nullptr);
  // The source itself is skipped as a target, so the count is 0.
  EXPECT_EQ(f.same("matchprop", R"({"source": )" + hx(src) + R"(, "targets": [)" + hx(src) + "]}"),
            JsonValue(JsonObject{{"changed", 0}}));
}

TEST(PropsMatch, KindsAndLockedLayers) {
  PropsSession f;
  doc::Text st;
  st.style = "Notes";
  st.height = 3;
  st.width_factor = 0.8;
  const doc::Handle text = f.add(st);
  doc::MText mt;
  mt.height = 1;
  const doc::Handle mtext = f.add(mt);
  doc::LwPolyline wide;
  wide.const_width = 0.5;
  wide.vertices = {{{0, 0}}, {{1, 0}}};
  const doc::Handle pw = f.add(wide);
  doc::LwPolyline tapered;
  // The first vertex has widths of its own, which must give way when a constant width is copied
  // over them.
  tapered.vertices = {{{0, 0}, 0, 1, 2}, {{1, 0}}};
  const doc::Handle pt = f.add(tapered);
  doc::Dimension sd;
  sd.style = "Fine";
  doc::Dimension td;
  td.block = "*D4";
  td.overrides["arrowSize"] = JsonValue(3);
  td.text = "keep";
  const doc::Handle dsrc = f.add(sd);
  const doc::Handle ddst = f.add(td);
  doc::Viewport vs;
  vs.height = 100;
  vs.view_height = 1000;
  doc::Viewport vt;
  vt.height = 50;
  vt.view_height = 10;
  const doc::Handle vsrc = f.add(vs, {}, doc::Space::paper("Layout1"));
  const doc::Handle vdst = f.add(vt, {}, doc::Space::paper("Layout1"));
  doc::Layer locked;
  locked.name = "Locked";
  locked.locked = true;
  f.edit().layers.push_back(locked);
  const doc::Handle on_locked = f.add(doc::Line{}, styled("Locked", 3));
  const doc::Handle src = f.add(doc::Line{}, styled("0", 1));
  f.settle();
  // Passes no `properties`, so every switch is on and the kinds of the two objects decide what is
  // copied.
  const auto match = [&](doc::Handle a, doc::Handle b) {
    return f.run("matchprop", R"({"source": )" + hx(a) + R"(, "targets": [)" + hx(b) + "]}");
  };
  // Text and MText are different types, yet style and height pass from one to the other.
  ASSERT_TRUE(match(text, mtext));
  EXPECT_EQ(f.kind<doc::MText>(mtext).style, "Notes");
  EXPECT_EQ(f.kind<doc::MText>(mtext).height, 3);
  ASSERT_TRUE(match(pw, pt));
  EXPECT_EQ(f.kind<doc::LwPolyline>(pt).const_width, 0.5);
  // The vertex's own start width is cleared, leaving the constant width of 0.5 to apply.
  EXPECT_EQ(f.kind<doc::LwPolyline>(pt).vertices[0].start_width, 0);
  // The target takes the style and loses its overrides, which would otherwise hide the new style.
  // Its stored picture name is dropped as out of date, but its own text is content and stays.
  ASSERT_TRUE(match(dsrc, ddst));
  EXPECT_EQ(f.kind<doc::Dimension>(ddst).style, "Fine");
  EXPECT_TRUE(f.kind<doc::Dimension>(ddst).overrides.empty());
  EXPECT_FALSE(f.kind<doc::Dimension>(ddst).block.has_value());
  EXPECT_EQ(f.kind<doc::Dimension>(ddst).text, "keep");
  ASSERT_TRUE(match(vsrc, vdst));
  // The scale is copied, not the view height: the source shows 1000 units in a height of 100, a
  // ratio of 10, so the target's height of 50 needs 500.
  EXPECT_EQ(f.kind<doc::Viewport>(vdst).view_height, 500);
  const std::size_t steps = f.depth();
  // A target on a locked layer is skipped without an error. The count is 0, no undo step is
  // recorded and its colour stays 3.
  EXPECT_EQ(*match(src, on_locked), JsonValue(JsonObject{{"changed", 0}}));
  EXPECT_EQ(f.depth(), steps);
  EXPECT_EQ(f.get(on_locked).common.color, doc::Color::from_index(3));
}

TEST(PropsMatch, MachineKeepsItsSettings) {
  PropsSession f;
  const doc::Handle src = f.add(doc::Line{}, styled("Red", 1));
  const doc::Handle dst = f.add(doc::Line{});
  f.settle();
  std::size_t mark = f.s.history.size();
  f.type("matchprop");
  ASSERT_TRUE(f.s.input(Input::selection({src})));
  EXPECT_EQ(f.since(mark).back(),
            "Current active settings: Color Layer Ltype Ltscale Lineweight Transparency Thickness PlotStyle Dim Text "
            "Hatch Polyline Viewport Table Multileader");
  f.answer("s");
  // None switches everything off first, so the following LA leaves Layer as the only one on. An
  // unknown keyword is reported and the question is asked again.
  f.answer("None");
  EXPECT_EQ(f.since(mark).back(), "Current active settings: None");
  f.answer("LA");
  EXPECT_EQ(f.since(mark).back(), "Current active settings: Layer");
  f.answer("bogus");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  // An empty answer leaves the settings and returns to picking targets.
  f.answer("");
  ASSERT_TRUE(f.s.input(Input::selection({dst})));
  EXPECT_EQ(f.get(dst).common.layer, "Red");
  // The colour stays ByLayer because its switch was off, although the source has colour 1.
  EXPECT_EQ(f.get(dst).common.color, doc::Color::by_layer());
  f.answer("");
  EXPECT_FALSE(f.s.running.has_value());
  // The whole command makes one undo step, whatever happened in its settings.
  EXPECT_EQ(f.depth(), 1u);
  // The next MATCHPROP starts with the same switches (PICKFIRST source).
  mark = f.s.history.size();
  // With an object already selected the command takes it as the source and goes straight to the
  // settings line, which still shows only Layer.
  f.s.set_selection({src});
  f.type("matchprop");
  EXPECT_EQ(f.since(mark).back(), "Current active settings: Layer");
  f.answer("");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
