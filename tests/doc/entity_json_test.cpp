// The JSON form of entity kinds and common properties: golden compact texts
// for every kind and dimension type, the agreement of the text and the value
// tree on hostile values, and the omission rules.
#include "doc/entity_json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "base/json.hpp"
#include "geom/spline_json.hpp"
#include "entity_samples.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// Checks the two JSON forms of an entity kind against each other and against fixed texts. One
// serialize call writes compact text into a string with type first, the other returns a JsonValue
// tree, which prints with its keys sorted. Plain samples are compared with golden files, random
// samples are written, parsed back and compared with the tree, and hand-written texts pin single
// rules, such as null for numbers that are not finite. The values come from the sample sources or
// are set up in the test itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string text_of(const EntityKind& k) {
  std::string out;
  serialize(k, out);
  return out;
}

std::string tree_text(const EntityKind& k) { return to_json(serialize(k)); }

std::filesystem::path golden_dir() { return std::filesystem::path(KAVREL_TEST_DATA_DIR) / "doc" / "entity_json"; }

void expect_golden(const std::string& name, const std::string& text) {
  // The compact text has no final newline, so one is added before the comparison; the extension is
  // passed apart from the name.
  EXPECT_TRUE(kavrel::test::matches_golden(golden_dir() / name, text + "\n", ".json"));
}

TEST(EntityJson, GoldenTextForEveryKindAndDimensionType) {
  // The source counts upward across all samples, so the numbers in each golden depend on what was
  // drawn before it. An extra draw in one builder changes the goldens of later samples as well as
  // its own.
  samples::PlainSource src;
  const auto all = samples::all(src);
  // 30 kinds plus seven more dimensions make 37. A shorter list has to end the test here, before
  // the loop below indexes past it.
  ASSERT_EQ(all.size(), kKindCount + 7);
  for (std::size_t i = 0; i < kKindCount; ++i) {
    // Ties each sample's position to its kind id, so a kind that moves without its sample shows up
    // here by name.
    EXPECT_EQ(static_cast<std::size_t>(all[i].kind.id()), i) << all[i].name;
  }
  for (const auto& s : all) expect_golden(s.name, text_of(s.kind));

  Common c;
  // Called at once, the lambda gives the text as an expression; c still has its defaults at this
  // point.
  expect_golden("common_default", [&] {
    std::string out;
    serialize(c, out);
    return out;
  }());
  c.layer = "Walls";
  c.color = Color::from_rgb({255, 128, 0});
  c.lineweight = Lineweight::mm100(25);
  c.transparency = Transparency::percent(40);
  c.set_anno_scales({AnnoScale("1:50", 1, 50)});
  expect_golden("common_annotative", [&] {
    std::string out;
    serialize(c, out);
    return out;
  }());
}

// Parsing the compact text gives the value tree, key for key, and both print
// the same once sorted, whatever the values hold.
TEST(EntityJson, TextParsesToTheValueTreeForAllKinds) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    samples::RandomSource src(seed);
    for (const auto& s : samples::all(src)) {
      const std::string text = text_of(s.kind);
      auto parsed = parse_json(text);
      // A parse failure ends the test, since *parsed is read next. The message carries the name,
      // seed and text, enough to build the same sample again.
      ASSERT_TRUE(parsed.has_value()) << s.name << " seed " << seed << ": " << parsed.error().what() << "\n" << text;
      const JsonValue tree = serialize(s.kind);
      // This can hold for samples with NaN because both forms turn it into null; a NaN kept in the
      // tree would not even equal itself.
      EXPECT_EQ(*parsed, tree) << s.name << " seed " << seed;
      // Value equality counts 0.0 and -0.0 as the same, so the printed forms are compared as well.
      EXPECT_EQ(to_json(*parsed), to_json(tree)) << s.name << " seed " << seed;
    }
  }
}

// The geometry kernel writes splines on its own too; both give the same JSON.
TEST(EntityJson, SplineAgreesWithTheKernelWriter) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    samples::RandomSource src(seed);
    for (const auto& s : samples::all(src)) {
      // One sample per seed is a spline, so this gives 40 comparisons. The samples before it still
      // matter, as they use up draws and so decide the spline's values.
      const geom::Spline* sp = s.kind.get_if<geom::Spline>();
      if (sp == nullptr) continue;
      std::string kernel;
      JsonWriter w(kernel);
      w.begin_object();
      // The kernel writes only the fields, so the enclosing object and the type key come from the
      // test, type first as in the entity text.
      w.field("type", "spline");
      geom::write_json_fields(w, *sp);
      w.end_object();
      EXPECT_EQ(text_of(s.kind), kernel) << seed;
      JsonObject o{{"type", "spline"}};
      geom::append_json_fields(o, *sp);
      EXPECT_EQ(serialize(s.kind), JsonValue(o)) << seed;
    }
  }
}

TEST(EntityJson, LineInBothForms) {
  // The integer literals become doubles in the points, so they print as 1.0 and not 1. Sorting
  // puts type after a and b in the tree.
  const EntityKind line = Line{{0, 0, 0}, {1, 2, 0}};
  EXPECT_EQ(text_of(line), R"({"type":"line","a":{"x":0.0,"y":0.0,"z":0.0},"b":{"x":1.0,"y":2.0,"z":0.0}})");
  EXPECT_EQ(tree_text(line), R"({"a":{"x":0.0,"y":0.0,"z":0.0},"b":{"x":1.0,"y":2.0,"z":0.0},"type":"line"})");
}

TEST(EntityJson, NonFiniteNumbersAreNullInBothForms) {
  // The radius is NaN and the end is infinite. JSON has no notation for either, so null takes the
  // value's place and the key stays.
  const EntityKind arc = Arc{{}, kNaN, 0, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(text_of(arc), R"({"type":"arc","center":{"x":0.0,"y":0.0,"z":0.0},"radius":null,"start":0.0,"end":null})");
  EXPECT_EQ(tree_text(arc), R"({"center":{"x":0.0,"y":0.0,"z":0.0},"end":null,"radius":null,"start":0.0,"type":"arc"})");
}

TEST(EntityJson, InvalidUtf8IsReplacedInBothForms) {
  Text t;
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  t.value = "a\xFF" "b";
  const EntityKind k = t;
  // The three bytes are U+FFFD in UTF-8, so one bad byte grows to three.
  EXPECT_NE(text_of(k).find("\"value\":\"a\xEF\xBF\xBD" "b\""), std::string::npos);
  // The tree holds the repaired string itself; the repair is not left to printing.
  EXPECT_EQ(*serialize(k).find("value"), JsonValue("a\xEF\xBF\xBD" "b"));
}

// Override keys that differ only in invalid bytes repair to the same key; the
// tree keeps the later one, as parsing the text does.
TEST(EntityJson, RepairedOverrideKeysAgreeInBothForms) {
  Dimension d;
  d.overrides["a\xFE"] = JsonValue(1);
  d.overrides["a\xFF"] = JsonValue(2);
  // Here the key ending in \xFF comes first, against byte order, and the value 2 of the second
  // still wins: the given order decides, not the bytes.
  d.overrides["b"] = JsonObject::ordered({{"z\xFF", 1}, {"z\xFE", 2}, {"y", 3}});
  const EntityKind k = d;
  auto parsed = parse_json(text_of(k));
  ASSERT_TRUE(parsed.has_value());
  const JsonValue tree = serialize(k);
  EXPECT_EQ(*parsed, tree);
  EXPECT_EQ(to_json(*parsed), to_json(tree));
  EXPECT_EQ(to_json(*tree.find("overrides")), "{\"a\xEF\xBF\xBD\":2,\"b\":{\"y\":3,\"z\xEF\xBF\xBD\":2}}");
}

TEST(EntityJson, SharedPayloadsDifferOnlyInTheTag) {
  Ray r;
  XLine x;
  r.base = x.base = {1, 2, 3};
  r.dir = x.dir = {0, 1, 0};
  // The first comma follows the type tag, so cutting there separates the tag from the payload,
  // which has to be the same for both.
  std::string rt = text_of(r), xt = text_of(x);
  EXPECT_EQ(rt.substr(rt.find(",")), xt.substr(xt.find(",")));
  EXPECT_EQ(rt.substr(0, rt.find(",")), R"({"type":"ray")");
  EXPECT_EQ(xt.substr(0, xt.find(",")), R"({"type":"xLine")");
  Solid so;
  Trace tr;
  so.corners[1] = tr.corners[1] = {1, 0, 0};
  rt = text_of(so);
  xt = text_of(tr);
  EXPECT_EQ(rt.substr(rt.find(",")), xt.substr(xt.find(",")));
}

// The keys each form leaves out, as the text and the parsed text show them.
TEST(EntityJson, OmittedKeys) {
  // text is the complete expected output, so a key that appears, goes missing or moves fails the
  // case.
  struct Case {
    const char* what;
    EntityKind kind;
    std::string text;
  };
  Hatch with_sources;
  // Handles are written in decimal: 0x1234 is 4096 + 512 + 48 + 4 = 4660.
  with_sources.loops = {HatchLoop{{}, true, {Handle{0x1234}}}};
  Attrib layer_only;
  layer_only.props.layer = "L1";
  MText columns;
  // The columns are present but their list of heights is empty, which leaves out that key and
  // keeps the rest.
  columns.columns = MTextColumns{};
  MLeader block_only;
  block_only.block = Insert{};
  Dimension oblique_nan;
  oblique_nan.marks.oblique = kNaN;
  Table table;
  // One cell with everything unset: merged is written as null, while style and formula are left
  // out.
  table.cells = {{TableCell{}}};
  MLine mline;
  mline.vertices = {MLineVertex{}};
  // An absent part takes one of two forms. Some keys stay with null, such as alignPt, gradient,
  // background and a dimension's block; others vanish, such as patternLines, props and marks.
  // Adjacent raw strings join into one text with nothing between them.
  const Case cases[] = {
      {"dimension ends with block", Dimension{},
       R"({"type":"dimension","kind":{"linear":{"rotation":0.0}},"defpt":{"x":0.0,"y":0.0,"z":0.0},)"
       R"("textMid":{"x":0.0,"y":0.0,"z":0.0},"p13":{"x":0.0,"y":0.0,"z":0.0},"p14":{"x":0.0,"y":0.0,"z":0.0},)"
       R"("p15":{"x":0.0,"y":0.0,"z":0.0},"p16":{"x":0.0,"y":0.0,"z":0.0},"text":"","style":"Standard",)"
       R"("measurement":0.0,"textRotation":0.0,"userTextPos":false,"block":null})"},
      {"hatch: no patternLines, null gradient and background", Hatch{},
       R"({"type":"hatch","pattern":"ANSI31","solid":false,"loops":[],"scale":1.0,"angle":0.0,"associative":false,)"
       R"("style":0,"elevation":0.0,"gradient":null,"origin":{"x":0.0,"y":0.0},"background":null})"},
      {"hatch loop sources as integers", with_sources,
       R"({"type":"hatch","pattern":"ANSI31","solid":false,"loops":[{"vertices":[],"outer":true,"sources":[4660]}],)"
       R"("scale":1.0,"angle":0.0,"associative":false,"style":0,"elevation":0.0,"gradient":null,)"
       R"("origin":{"x":0.0,"y":0.0},"background":null})"},
      {"attdef without props", Attrib{},
       R"({"type":"attDef","tag":"","text":{"insert":{"x":0.0,"y":0.0,"z":0.0},"alignPt":null,"height":0.0,)"
       R"("value":"","rotation":0.0,"widthFactor":1.0,"oblique":0.0,"style":"Standard","halign":"left",)"
       R"("valign":"baseline"},"invisible":false,"constant":false,"prompt":""})"},
      {"attdef with a layer override only", layer_only,
       R"({"type":"attDef","tag":"","text":{"insert":{"x":0.0,"y":0.0,"z":0.0},"alignPt":null,"height":0.0,)"
       R"("value":"","rotation":0.0,"widthFactor":1.0,"oblique":0.0,"style":"Standard","halign":"left",)"
       R"("valign":"baseline"},"invisible":false,"constant":false,"prompt":"","props":{"layer":"L1"}})"},
      {"mtext columns without heights", columns,
       R"({"type":"mText","insert":{"x":0.0,"y":0.0,"z":0.0},"height":0.0,"width":0.0,"attach":1,"rotation":0.0,)"
       R"("style":"Standard","contents":"","lineSpacing":1.0,"lineSpacingExact":false,"columns":{"type":"static",)"
       R"("count":1,"gutter":0.0,"height":0.0,"autoHeight":false,"flowReversed":false}})"},
      {"mleader with block and no text", block_only,
       R"({"type":"mLeader","leaders":[],"landing":{"x":0.0,"y":0.0,"z":0.0},"dogleg":0.0,"text":null,)"
       R"("style":"Standard","arrowSize":0.0,"spline":false,"block":{"block":"","insert":{"x":0.0,"y":0.0,"z":0.0},)"
       R"("scale":{"x":1.0,"y":1.0,"z":1.0},"rotation":0.0,"attribs":[],"cols":1,"rows":1,"colSpacing":0.0,)"
       R"("rowSpacing":0.0}})"},
      {"viewport: frozenLayers then on", Viewport{},
       R"({"type":"viewport","center":{"x":0.0,"y":0.0,"z":0.0},"width":0.0,"height":0.0,)"
       R"("viewCenter":{"x":0.0,"y":0.0},"viewHeight":0.0,"id":0,"locked":false,"frozenLayers":[],"on":true})"},
      {"image: path then clipping", Image{},
       R"({"type":"image","insert":{"x":0.0,"y":0.0,"z":0.0},"u":{"x":0.0,"y":0.0,"z":0.0},)"
       R"("v":{"x":0.0,"y":0.0,"z":0.0},"size":{"x":0.0,"y":0.0},"path":"","clipping":false,"display":1,)"
       R"("brightness":50,"contrast":50,"fade":0,"pixelSize":{"x":1.0,"y":1.0},"resolutionUnits":0})"},
      {"table cell without merge, style and formula", table,
       R"({"type":"table","insert":{"x":0.0,"y":0.0,"z":0.0},"colWidths":[],"rowHeights":[],)"
       R"("cells":[[{"text":"","merged":null}]],"style":"Standard","textHeight":0.18,"title":false,"header":false})"},
      {"mline vertex without cuts", mline,
       R"({"type":"mLine","style":"STANDARD","def":{"name":"STANDARD","description":"","elements":[)"
       R"({"offset":0.5,"color":{"kind":"byLayer"},"linetype":"ByLayer"},)"
       R"({"offset":-0.5,"color":{"kind":"byLayer"},"linetype":"ByLayer"}],)"
       R"("startCaps":{"line":false,"outerArc":false,"innerArcs":false,"angle":1.5707963267948966},)"
       R"("endCaps":{"line":false,"outerArc":false,"innerArcs":false,"angle":1.5707963267948966},)"
       R"("joints":false,"fill":null},"scale":1.0,"justification":"top","closed":false,"noStartCaps":false,)"
       R"("noEndCaps":false,"vertices":[{"p":{"x":0.0,"y":0.0,"z":0.0}}]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.kind), c.text) << c.what;
    // Parses the hand-written text, not the output, so the tree is held to the same expectation.
    // Key order plays no part in this comparison.
    auto parsed = parse_json(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.what;
    EXPECT_EQ(*parsed, serialize(c.kind)) << c.what;
  }

  // A present NaN oblique angle keeps "marks" with "oblique": null.
  const std::string t = text_of(oblique_nan);
  // Taking everything from block to the closing brace also shows that marks comes last and has no
  // key for the marks that are unset.
  EXPECT_EQ(t.substr(t.find("\"block\"")), R"("block":null,"marks":{"oblique":null}})");
}

TEST(EntityJson, DimensionRecords) {
  Dimension d;
  d.kind = {DimKind::Ordinate{true}};
  // assoc is a list and keeps this order, p13 before defpt, whereas the keys of overrides come out
  // sorted although dimtxt is set first.
  d.assoc = {DimAssoc{"p13", Handle{42}, {AssocSnap::Vertex{0}}},
             DimAssoc{"defpt", Handle{7}, {AssocSnap::Mid{}}}};
  d.marks.breaks = {DimBreak{{1, 0, 0}, 0.5, true}, DimBreak{{2, 0, 0}, 0.25, false}};
  d.overrides["dimtxt"] = JsonValue(1.0);
  d.overrides["dimdec"] = JsonValue(2);
  const std::string t = text_of(d);
  EXPECT_NE(t.find(R"("kind":{"ordinate":{"x_type":true}})"), std::string::npos);
  // A snap with data is an object under its name, and one without is the bare name, as vertex and
  // mid show.
  EXPECT_NE(t.find(R"("overrides":{"dimdec":2,"dimtxt":1.0},"assoc":[{"point":"p13","handle":42,)"
                   R"("snap":{"vertex":{"index":0}}},{"point":"defpt","handle":7,"snap":"mid"}])"),
            std::string::npos);
  EXPECT_NE(t.find(R"("marks":{"breaks":[{"at":{"x":1.0,"y":0.0,"z":0.0},"size":0.5,"auto":true},)"
                   R"({"at":{"x":2.0,"y":0.0,"z":0.0},"size":0.25,"auto":false}]})"),
            std::string::npos);
  // The tree keeps 1.0 a float and 2 an integer, and sorts the break's keys.
  const JsonValue tree = serialize(d);
  const JsonValue* ov = tree.find("overrides");
  ASSERT_NE(ov, nullptr);
  // Both numbers are whole, so only the stored type tells them apart, and equality of overrides
  // depends on it: 1 and 1.0 are unequal.
  EXPECT_FALSE(ov->find("dimtxt")->if_number()->is_integer());
  EXPECT_TRUE(ov->find("dimdec")->if_number()->is_integer());
  EXPECT_EQ(to_json(tree.find("marks")->find("breaks")->if_array()->at(0)),
            R"({"at":{"x":1.0,"y":0.0,"z":0.0},"auto":true,"size":0.5})");

  d.kind = {DimKind::Radius{}};
  // A dimension type without data is a plain string, while ordinate, which carries a flag, is
  // written as an object.
  EXPECT_EQ(serialize(d).find("kind")->as_string(), "radius");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
