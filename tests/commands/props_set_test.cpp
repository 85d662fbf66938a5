// PROPERTIES and "properties.set": the property record and the current
// settings, each refusal's exact message with nothing changed and no undo
// step, the value forms, the kind rules, and one undo step per change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "commands/props/props.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "props_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// Gives the handle as a quoted JSON string, ready to be pasted into a parameter text.
std::string hx(doc::Handle h) { return "\"" + h.hex() + "\""; }

// The cases run one after another on the same two lines. Each is refused, so none of them depends
// on what an earlier one did.
TEST(PropsSet, RefusalsChangeNothing) {
  PropsSession f;
  const doc::Handle a = f.line({0, 0}, {3, 4});
  const doc::Handle b = f.line({0, 0}, {1, 0});
  f.settle();
  const std::string both = "[" + hx(a) + ", " + hx(b) + "]";
  const std::string p = "invalid parameters for `properties.set`: ";
  struct Case {
    std::string params, message;
  };
  // The transparency range is checked before the fraction is dropped: 90.5 is refused although it
  // would cut down to 90. A colour number must be whole, so 1.5 is refused too. The handle `FFFF`
  // is reported in decimal, as 65535.
  for (const Case& c : {
           Case{R"({"handles": [], "color": 1})", p + "nothing selected"},
           Case{R"({"handles": )" + both + R"(, "color": 40000})", p + "bad colour"},
           Case{R"({"handles": )" + both + R"(, "color": 1.5})", p + "bad colour"},
           Case{R"({"handles": )" + both + R"(, "color": "purplish"})", p + "bad colour"},
           Case{R"({"handles": )" + both + R"(, "transparency": 90.5})",
                p + "transparency must be ByLayer, ByBlock or a percentage from 0 to 90"},
           Case{R"({"handles": )" + both + R"(, "transparency": -1})",
                p + "transparency must be ByLayer, ByBlock or a percentage from 0 to 90"},
           Case{R"({"handles": )" + both + R"(, "transparency": "91"})",
                p + "transparency must be ByLayer, ByBlock or a percentage from 0 to 90"},
           Case{R"({"handles": )" + both + R"(, "lineweight": "thin"})", p + "bad lineweight"},
           Case{R"({"handles": )" + both + R"(, "linetype": "DASHED"})", p + "linetype `DASHED` is not loaded"},
           // The layer that would be made is not made either.
           Case{R"({"handles": )" + both + R"(, "layer": "NEW", "dimStyle": "Nope"})",
                p + "dimension style `Nope` not found"},
           // One missing object stops the whole call before anything changes.
           Case{std::string(R"({"handles": [)") + hx(a) + R"(, "FFFF"], "color": 1})", "no such entity Handle(65535)"},
       }) {
    EXPECT_EQ(f.refusal("properties.set", c.params), c.message) << c.params;
  }
  // The unknown dimension style comes after a valid new layer in the same call, so this shows that
  // checking is finished before the layer is added.
  EXPECT_EQ(f.drawing().layer("NEW"), nullptr);
}

// The cases run in order on one line and build on each other. Each row gives the full expected
// state, which is why `255,0,0` stays in the later rows that set only transparency or lineweight.
// Moving a row changes what the rows after it must expect.
TEST(PropsSet, ValueForms) {
  PropsSession f;
  const doc::Handle a = f.line({0, 0}, {3, 4});
  f.settle();
  struct Case {
    std::string params;
    std::string color, lineweight;
    JsonValue transparency;
  };
  const std::string h = R"({"handle": )" + hx(a) + ", ";
  // Colour 0 means ByBlock, while 256 and -1 both mean ByLayer. A percentage may be a number or a
  // text with a percent sign, and its fraction is cut off, so 45.7 gives 45. Lineweights outside
  // the range are brought to its ends: 3 reads back as 2.11 mm and -1 as 0.00 mm.
  for (const Case& c : {
           Case{h + R"("color": 0})", "ByBlock", "ByLayer", JsonValue("ByLayer")},
           Case{h + R"("color": 256})", "ByLayer", "ByLayer", JsonValue("ByLayer")},
           Case{h + R"("color": -1})", "ByLayer", "ByLayer", JsonValue("ByLayer")},
           Case{h + R"("color": "255,0,0"})", "255,0,0", "ByLayer", JsonValue("ByLayer")},
           Case{h + R"("transparency": "40%"})", "255,0,0", "ByLayer", JsonValue(40)},
           Case{h + R"("transparency": "40 %"})", "255,0,0", "ByLayer", JsonValue(40)},
           Case{h + R"("transparency": 45.7})", "255,0,0", "ByLayer", JsonValue(45)},
           Case{h + R"("transparency": "bylayer"})", "255,0,0", "ByLayer", JsonValue("ByLayer")},
           Case{h + R"("lineweight": 3})", "255,0,0", "2.11 mm", JsonValue("ByLayer")},
           Case{h + R"("lineweight": -1})", "255,0,0", "0.00 mm", JsonValue("ByLayer")},
       }) {
    ASSERT_TRUE(f.run("properties.set", c.params)) << c.params;
    // The result is read through the record and not from the entity, so each row covers both the
    // parsing of the value and its written form.
    auto rec = f.run("properties", R"({"handle": )" + hx(a) + "}");
    ASSERT_TRUE(rec);
    const JsonValue& o = (*rec->find("objects")->if_array())[0];
    EXPECT_EQ(*o.find("color"), JsonValue(c.color)) << c.params;
    EXPECT_EQ(*o.find("lineweight"), JsonValue(c.lineweight)) << c.params;
    EXPECT_EQ(*o.find("transparency"), c.transparency) << c.params;
  }
  // A record's own values sent back leave the object as it was.
  auto rec = f.run("properties", R"({"handle": )" + hx(a) + "}");
  const JsonValue& o = (*rec->find("objects")->if_array())[0];
  // The forms a record writes, here `255,0,0`, `0.00 mm` and `ByLayer`, must also be accepted as
  // input and lead to the same stored values.
  f.same("properties.set", h + R"("color": )" + to_json(*o.find("color")) + R"(, "lineweight": )" +
                               to_json(*o.find("lineweight")) + R"(, "transparency": )" +
                               to_json(*o.find("transparency")) + "}");
}

// One call changes the linetype and colour and also makes the missing layer. The count of 1 is for
// the object alone; the new layer is not counted.
TEST(PropsSet, OneUndoStepAndNoneForANoOp) {
  PropsSession f;
  const doc::Handle a = f.line({0, 0}, {3, 4});
  f.edit().linetypes.mut().push_back(doc::Linetype{"DASHED", "Dashed", {}});
  f.settle();
  const std::string h = R"({"handle": )" + hx(a) + ", ";
  EXPECT_EQ(f.step("properties.set", h + R"("linetype": "dashed", "layer": "NEW", "color": 3})"),
            JsonValue(JsonObject{{"changed", 1}}));
  // The request said `dashed`, but the object takes the spelling of the linetype table.
  EXPECT_EQ(f.get(a).common.linetype, "DASHED");
  EXPECT_EQ(f.get(a).common.layer, "NEW");
  ASSERT_NE(f.drawing().layer("NEW"), nullptr);
  // All three values are already in place, so the call must neither change the drawing nor add an
  // undo step.
  f.same("properties.set", h + R"("linetype": "DASHED", "layer": "NEW", "color": 3})");
  f.step("properties.set", h + R"("linetype": "bylayer"})");
  // `bylayer` is not an entry of the table, so it is kept as typed.
  EXPECT_EQ(f.get(a).common.linetype, "bylayer");
}

TEST(PropsSet, KindRules) {
  PropsSession f;
  const doc::Handle ln = f.line({0, 0}, {3, 4});
  const doc::Handle ln2 = f.line({0, 0}, {3, 4});
  const doc::Handle circle = f.add(doc::Circle{{0, 0, 0}, 3});
  const doc::Handle arc = f.add(doc::Arc{{0, 0, 0}, 1, 0, 1});
  doc::MText mt;
  const doc::Handle mtext = f.add(mt);
  doc::Text centred;
  centred.insert = {1, 1, 0};
  // A centred text is placed by its alignment point, and the insert point lies one unit to its
  // left. Setting the position has to move both.
  centred.align_pt = geom::Vec3{2, 1, 0};
  centred.halign = doc::HAlign::Center;
  centred.height = 1;
  const doc::Handle text = f.add(centred);
  doc::Insert ins;
  ins.block = "B";
  // The insert starts at scale 2 with an attribute of height 1. Attributes hold their final size
  // and place, so a new scale is applied to them as a ratio to the old one.
  ins.scale = {2, 2, 2};
  doc::Attrib at;
  at.text.insert = {1, 0, 0};
  at.text.height = 1;
  ins.attribs.push_back(at);
  const doc::Handle ref = f.add(ins);
  doc::Hatch gh;
  gh.gradient = doc::Gradient{};
  const doc::Handle hatch = f.add(gh);
  f.settle();
  // The assertion returns only from this lambda. After a failed call the test goes on with the
  // checks that follow.
  const auto set = [&](doc::Handle h, std::string_view rest) {
    ASSERT_TRUE(f.run("properties.set", R"({"handle": )" + hx(h) + ", " + std::string(rest) + "}")) << rest;
  };
  set(ln, R"("length": 10)");
  // The line from (0,0) to (3,4) has length 5. Setting 10 keeps the start and the direction, so
  // the end moves to (6,8).
  EXPECT_NEAR(f.kind<doc::Line>(ln).b.x, 6, 1e-12);
  EXPECT_NEAR(f.kind<doc::Line>(ln).b.y, 8, 1e-12);
  set(ln2, R"("angle": 90)");
  // The angle is given in degrees and the length of 5 is kept, so the end turns to (0,5).
  EXPECT_NEAR(f.kind<doc::Line>(ln2).b.x, 0, 1e-12);
  EXPECT_NEAR(f.kind<doc::Line>(ln2).b.y, 5, 1e-12);
  set(circle, R"("area": 3.141592653589793)");
  // The radius is the square root of the area divided by pi, here 1.
  EXPECT_NEAR(f.kind<doc::Circle>(circle).radius, 1, 1e-15);
  set(circle, R"("radius": 2, "diameter": 10)");
  // When both are given the diameter wins: 10 gives radius 5, not the 2 asked for. The negative
  // radius in the next call is skipped without the call failing.
  EXPECT_EQ(f.kind<doc::Circle>(circle).radius, 5);
  set(circle, R"("radius": -2)");  // ignored
  EXPECT_EQ(f.kind<doc::Circle>(circle).radius, 5);
  set(arc, R"("startAngle": -90)");
  // Angles are stored in radians and brought into one full turn, so -90 degrees becomes 270.
  EXPECT_NEAR(f.kind<doc::Arc>(arc).start, 3 * std::numbers::pi / 2, 1e-12);
  set(mtext, R"("text": "a\nb")");
  // The JSON text contains a real line break, which the contents store as the paragraph code `\P`.
  EXPECT_EQ(f.kind<doc::MText>(mtext).contents, "a\\Pb");
  set(text, R"("position": [5, 5])");
  // The alignment point lands on the given position. The insert point moves by the same (3,4),
  // from (1,1) to (4,5).
  EXPECT_EQ(f.kind<doc::Text>(text).align_pt->x, 5);
  EXPECT_EQ(f.kind<doc::Text>(text).insert.x, 4);
  EXPECT_EQ(f.kind<doc::Text>(text).insert.y, 5);
  set(ref, R"("rotation": 90)");
  // The attribute turns with the insert about its insertion point: (1,0) goes to (0,1), and its
  // own rotation grows by the same quarter turn.
  EXPECT_NEAR(f.kind<doc::Insert>(ref).attribs[0].text.insert.x, 0, 1e-12);
  EXPECT_NEAR(f.kind<doc::Insert>(ref).attribs[0].text.insert.y, 1, 1e-12);
  EXPECT_NEAR(f.kind<doc::Insert>(ref).attribs[0].text.rotation, std::numbers::pi / 2, 1e-12);
  set(ref, R"("scale": 4)");
  // Going from scale 2 to 4 doubles the attribute's distance and height: y goes from 1 to 2 and
  // the height from 1 to 2. A single number sets the scale on all axes, z included.
  EXPECT_NEAR(f.kind<doc::Insert>(ref).attribs[0].text.insert.y, 2, 1e-12);
  EXPECT_NEAR(f.kind<doc::Insert>(ref).attribs[0].text.height, 2, 1e-12);
  EXPECT_EQ(f.kind<doc::Insert>(ref).scale.z, 4);
  set(ref, R"("scale": -1)");
  EXPECT_EQ(f.kind<doc::Insert>(ref).scale.x, -1);
  // The negative scale is stored on the insert, but the attribute keeps its height of 2.
  EXPECT_NEAR(f.kind<doc::Insert>(ref).attribs[0].text.height, 2, 1e-12);
  set(hatch, R"("pattern": "ANSI31")");
  // A pattern and a gradient exclude each other, so setting a pattern removes the gradient.
  EXPECT_FALSE(f.kind<doc::Hatch>(hatch).gradient.has_value());
  set(hatch, R"("pattern": "solid")");
  // The name `solid` is matched in any case. It sets the solid flag as well as the pattern name,
  // which is stored in capitals.
  EXPECT_TRUE(f.kind<doc::Hatch>(hatch).solid);
  EXPECT_EQ(f.kind<doc::Hatch>(hatch).pattern, "SOLID");
}

// The block holds a picture drawn with the old style, so it must go when the style changes. The
// style name takes the spelling of the table, `Fine`.
TEST(PropsSet, DimensionStyleDropsThePictureBlock) {
  PropsSession f;
  doc::Dimension dim;
  dim.block = "*D5";
  const doc::Handle d = f.add(dim);
  f.edit().dim_styles.push_back(test::named<doc::DimStyle>("Fine"));
  f.settle();
  f.step("properties.set", R"({"handle": )" + hx(d) + R"(, "dimStyle": "fine"})");
  EXPECT_EQ(f.kind<doc::Dimension>(d).style, "Fine");
  EXPECT_FALSE(f.kind<doc::Dimension>(d).block.has_value());
}

// Objects of many kinds over several chunks of model space and a layout,
// placed alike in every session: the same handles each time.
std::vector<doc::Handle> mixed_objects(PropsSession& f) {
  std::vector<doc::Handle> out;
  // Even numbers give lines, arcs and mtexts on layer `0`, odd ones circles, texts and polylines
  // on `Walls`. Every 97th object goes to the layout, and since 97 leaves 1 when divided by 6, all
  // six kinds turn up there. For example, i = 97 is a circle on `Walls` in Layout1.
  for (int i = 0; i < 2200; ++i) {
    const double x = i;
    const doc::Space where = i % 97 == 0 ? doc::Space::paper("Layout1") : doc::Space::model();
    doc::Common c;
    c.layer = i % 2 == 0 ? "0" : "Walls";
    switch (i % 6) {
      case 0:
        out.push_back(f.add(doc::Line{{x, 0, 0}, {x + 3, 4, 0}}, c, where));
        break;
      case 1:
        out.push_back(f.add(doc::Circle{{x, 0, 0}, 1}, c, where));
        break;
      case 2:
        out.push_back(f.add(doc::Arc{{x, 0, 0}, 2, 0, 1}, c, where));
        break;
      case 3: {
        doc::Text t;
        t.insert = {x, 1, 0};
        t.height = 0.5;
        t.value = "T";
        out.push_back(f.add(t, c, where));
        break;
      }
      case 4: {
        doc::MText m;
        m.contents = "M";
        out.push_back(f.add(m, c, where));
        break;
      }
      default: {
        doc::LwPolyline pl;
        pl.vertices = {{{x, 0}}, {{x + 1, 1}}};
        out.push_back(f.add(pl, c, where));
        break;
      }
    }
  }
  f.settle();
  return out;
}

std::string handle_list(std::span<const doc::Handle> hs) {
  std::string out = "[";
  // A length above 1 means that something already follows the bracket, so a comma is needed. An
  // empty list gives `[]`, and repeats are kept.
  for (const doc::Handle h : hs) out += (out.size() > 1 ? ", " : "") + hx(h);
  return out + "]";
}

// One call on many objects leaves each exactly as a call of its own on it
// would, wherever it is and in whatever order the list names it; the
// drawing it started from stays as it was, and one undo brings it back.
TEST(PropsSet, ManyAtOnceMatchesOneByOne) {
  struct Case {
    const char* name;
    std::string fields;
  };
  // Each set of fields goes to all six kinds, so many objects receive fields that do not apply to
  // them. The call must still succeed for those.
  for (const Case& c : {
           Case{"common", R"("color": 5, "layer": "Doors", "lineweight": 0.3, "transparency": 40, "visible": false)"},
           Case{"sizes", R"("length": 10, "angle": 30, "radius": 2, "height": 2, "width": 0.5, "ltscale": 3)"},
           Case{"text and angles", R"("text": "a\nb", "rotation": 45, "startAngle": 90, "closed": true)"},
           Case{"points", R"("start": [1, 2], "center": [3, 4], "position": [5, 6])"},
       }) {
    SCOPED_TRACE(c.name);
    PropsSession bulk;
    const std::vector<doc::Handle> hs = mixed_objects(bulk);
    PropsSession single;
    // Objects are compared across the two sessions by handle, which only works if both sessions
    // gave out the same ones.
    ASSERT_EQ(mixed_objects(single), hs);
    // Out of draw order, with a repeat.
    std::vector<doc::Handle> order(hs.rbegin(), hs.rend());
    // The list now runs from hs[1199] down to hs[0], then from hs[2199] down to hs[1200], and ends
    // with hs[5] a second time.
    std::rotate(order.begin(), order.begin() + 1000, order.end());
    order.push_back(hs[5]);
    const SharedDrawing start = bulk.doc().drawing;
    std::vector<doc::Entity> start_values;
    for (const doc::Handle h : hs) start_values.push_back(*start->entity(h));

    // The count follows the list and not the distinct objects: 2201 entries for 2200 objects. The
    // fields hold absolute values, so applying them twice to hs[5] gives the same result as once.
    EXPECT_EQ(bulk.step("properties.set", R"({"handles": )" + handle_list(order) + ", " + c.fields + "}"),
              JsonValue(JsonObject{{"changed", static_cast<std::uint64_t>(order.size())}}));
    for (const doc::Handle h : hs) {
      ASSERT_TRUE(single.run("properties.set", R"({"handle": )" + hx(h) + ", " + c.fields + "}"));
    }
    for (const doc::Handle h : hs) ASSERT_EQ(bulk.get(h), single.get(h)) << h.hex();
    // The layer `Doors` is made by the first case. The bulk call must leave the same layer table
    // as thousands of single calls.
    EXPECT_EQ(*bulk.drawing().layers, *single.drawing().layers);
    for (std::size_t i = 0; i < hs.size(); ++i) ASSERT_EQ(*start->entity(hs[i]), start_values[i]) << hs[i].hex();

    // The undo has to come before the last check. With the colour 5 of the first case still set,
    // `ByLayer` would be a real change.
    ASSERT_TRUE(bulk.s.undo());
    EXPECT_EQ(bulk.doc().drawing, start);
    // Setting what is already there is no change and no step.
    bulk.same("properties.set", R"({"handles": )" + handle_list(hs) + R"(, "color": "ByLayer"})");
  }
}

// The records of a selection, whatever its order, are the records of each
// object asked for on its own, in the order given (a repeat listed again, a
// missing handle left out).
TEST(PropsGet, ManyRecordsMatchOneByOne) {
  PropsSession f;
  const std::vector<doc::Handle> hs = mixed_objects(f);
  std::vector<doc::Handle> sparse;
  // The step of 37 leaves 1 when divided by 6, so the sparse list still goes through all the
  // kinds.
  for (std::size_t i = 3; i < hs.size(); i += 37) sparse.push_back(hs[i]);
  std::vector<doc::Handle> shuffled(hs.rbegin(), hs.rend());
  std::rotate(shuffled.begin(), shuffled.begin() + 700, shuffled.end());
  // The list holds 700 objects, one repeat and one handle that names nothing: 702 entries that
  // must give 701 records.
  std::vector<doc::Handle> middle(hs.begin() + 1500, hs.end());
  middle.push_back(hs[1600]);
  middle.push_back(doc::Handle(0xFFFFFF));
  struct Case {
    const char* name;
    std::vector<doc::Handle> list;
  };
  for (const Case& c : {Case{"all", hs}, Case{"sparse", sparse}, Case{"shuffled", shuffled},
                        Case{"from the middle, repeat and missing", middle}}) {
    SCOPED_TRACE(c.name);
    auto all = f.run("properties", R"({"handles": )" + handle_list(c.list) + "}");
    ASSERT_TRUE(all);
    const JsonArray& records = *all->find("objects")->if_array();
    // Counts records, not list entries. The two drift apart once a missing handle has been passed.
    std::size_t k = 0;
    for (const doc::Handle h : c.list) {
      auto one = f.run("properties", R"({"handle": )" + hx(h) + "}");
      ASSERT_TRUE(one);
      const JsonArray& single = *one->find("objects")->if_array();
      // Asking for a missing handle on its own succeeds with an empty list, so it has no record to
      // compare and k must stay where it is.
      if (single.empty()) continue;
      ASSERT_LT(k, records.size());
      ASSERT_EQ(to_json(records[k]), to_json(single[0])) << h.hex();
      ++k;
    }
    // Catches extra records at the end, which the loop alone would not notice.
    EXPECT_EQ(k, records.size());
  }
}

TEST(PropsGet, RecordsAndCurrentSettings) {
  PropsSession f;
  const doc::Handle ln = f.line({0, 0}, {0, -1});
  // The arc runs from 350 to 10 degrees through zero, so its total angle must come out as 20 and
  // not as -340.
  const doc::Handle arc = f.add(doc::Arc{{0, 0, 0}, 2, 350 * std::numbers::pi / 180, 10 * std::numbers::pi / 180});
  // Equal start and end angles count as a full circle: 360 degrees, with an arc length of 2 pi for
  // radius 1.
  const doc::Handle full = f.add(doc::Arc{{0, 0, 0}, 1, 1, 1});
  doc::LwPolyline cw;
  cw.closed = true;
  // The square runs clockwise, which gives a negative signed area. The record must still report 1.
  cw.vertices = {{{0, 0}}, {{0, 1}}, {{1, 1}}, {{1, 0}}};
  const doc::Handle poly = f.add(cw);
  doc::Text t;
  t.height = 1;
  t.value = "x";
  doc::Common pct;
  pct.transparency = doc::Transparency::percent(40);
  const doc::Handle text = f.add(t, pct);
  f.settle();
  auto r = f.run("properties", "{\"handles\": [" + hx(ln) + "," + hx(arc) + "," + hx(full) + "," + hx(poly) + "," +
                                   hx(text) + ", \"FFFF\"]}");
  ASSERT_TRUE(r);
  // Six handles were asked for, but `FFFF` names nothing and is left out of the count.
  EXPECT_EQ(*r->find("count"), JsonValue(5));
  const JsonArray& o = *r->find("objects")->if_array();
  EXPECT_NEAR(*o[0].find("angle")->as_f64(), 270, 1e-9);
  // The key is absent for a line. The text below does have it, with the value false and an empty
  // list of scales.
  EXPECT_EQ(o[0].find("annotative"), nullptr);
  EXPECT_NEAR(*o[1].find("totalAngle")->as_f64(), 20, 1e-9);
  EXPECT_EQ(*o[2].find("totalAngle"), JsonValue(360.0));
  EXPECT_NEAR(*o[2].find("arcLength")->as_f64(), 2 * std::numbers::pi, 1e-12);
  EXPECT_NEAR(*o[3].find("area")->as_f64(), 1, 1e-12);
  EXPECT_EQ(*o[3].find("type"), JsonValue("Polyline"));
  EXPECT_EQ(*o[4].find("transparency"), JsonValue(40));
  EXPECT_EQ(*o[4].find("annotative"), JsonValue(false));
  EXPECT_EQ(*o[4].find("annotativeScales"), JsonValue(JsonArray{}));
  // Nothing to describe: the current settings.
  f.edit().header.mut().set("CECOLOR", doc::HVal::from_int(7));
  f.edit().header.mut().set("CELWEIGHT", doc::HVal::from_int(300));
  f.edit().header.mut().set_str("TEXTSIZE", " 3.5 ");
  // An empty list is refused by `properties.set` but is valid here. The text size is read as a
  // number despite the blanks around it, and the lineweight value 300 is shown as ByLayer.
  auto cur = f.run("properties", R"({"handles": []})");
  ASSERT_TRUE(cur);
  EXPECT_EQ(*cur->find("selection"), JsonValue("No selection"));
  EXPECT_EQ(*cur->find("color"), JsonValue("White"));
  EXPECT_EQ(*cur->find("lineweight"), JsonValue("ByLayer"));
  EXPECT_EQ(*cur->find("textHeight"), JsonValue(3.5));
  // Reading records no undo step.
  EXPECT_EQ(f.depth(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
