// Quick select: the type, layer, colour and property filters with each
// operator, the three modes, applyTo, the parameter refusals, the property
// list's order and flattening, qselect.info, and the shared wildcard.
#include "commands/qselect/qselect.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/file/sample.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "io/io.hpp"
#include "support/paths.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace q = commands::qselect;
using doc::Handle;

// Unwraps the parse result at once, so the text passed in has to be valid JSON; malformed text
// cannot reach the command through this helper.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Colour falls back to ByLayer, so an object carries a colour of its own only where a test passes
// one. The remaining common properties stay at their defaults, which is what lets a linetype
// filter for "bylayer" match.
doc::Common on(std::string layer, doc::Color c = doc::Color::by_layer()) {
  doc::Common common;
  common.layer = std::move(layer);
  common.color = c;
  return common;
}

// Each test gets a fresh session with six model space objects and one on Layout1. The order of the
// add calls matters: expected lists follow it, and the circles are named by radius, so circle2
// comes before circle1.
class QselectTest : public ::testing::Test {
 protected:
  QselectTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    const auto add = [&](doc::Common c, doc::EntityKind k) { return *d.add(doc::Space::model(), std::move(c), std::move(k)); };
    line1 = add(on("A"), doc::Line{{0, 0, 0}, {1, 0, 0}});
    // The one object with an explicit colour, index 1, so both "red" and 1 must pick it alone.
    line2 = add(on("b", doc::Color::from_index(1)), doc::Line{{0, 1, 0}, {1, 1, 0}});
    circle2 = add(on("A"), doc::Circle{{5, 5, 0}, 2});
    // The layer shares its name with colour 1 on purpose: filtering the layer property by "1"
    // finds this circle, because the comparison treats "Red" and "1" as the same.
    circle1 = add(on("Red"), doc::Circle{{0, 0, 0}, 1});
    // Neither polyline has vertices; they serve the type filters. "polyline" takes both,
    // "LWPOLYLINE" just this one and "3D Polyline" just the next.
    lw = add(on("A"), doc::LwPolyline{});
    p3 = add(on("A"), doc::Polyline3d{});
    // Lies outside model space, so a drawing-wide filter must not return it. It can be kept only
    // when the filter is applied to a selection that already holds it.
    paper = *d.add(doc::Space::paper("Layout1"), on("A"), doc::Line{{0, 0, 0}, {2, 0, 0}});
    s.documents[s.active].undo.clear();
  }
  // The selected handles after a successful qselect.
  std::vector<Handle> pick(const std::string& params) {
    // The reported count is checked against the selection the command left behind. After an
    // unexpected error the empty list may equal an expected empty one, but the failed expectation
    // has already marked the test.
    auto r = s.execute("qselect", json(params));
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().display());
    if (!r) return {};
    EXPECT_EQ((*r->find("message")->as_string()), std::to_string(s.selection().size()) + " item(s) selected");
    return s.selection();
  }
  std::string refusal(const std::string& params) {
    // Starts from a known selection so that the check below can show a refused call leaves it as
    // it was. A call that goes through returns "accepted", which equals none of the error texts.
    s.set_selection({line1});
    auto r = s.execute("qselect", json(params));
    EXPECT_EQ(s.selection(), std::vector<Handle>{line1}) << params;
    return r ? "accepted" : r.error().display();
  }

  Session s;
  Handle line1, line2, circle2, circle1, lw, p3, paper;
};

TEST_F(QselectTest, FiltersTable) {
  using V = std::vector<Handle>;
  // Worked rows: "1 1/2" reads as 1.5, so radius 2 passes ">" and radius 1 does not. 2.0000000001
  // is within tolerance of 2. Exclude inverts the property condition among objects of the type: of
  // the two lines, line1 is on layer A, so line2 remains and the circles stay out. A wildcard
  // without a value takes every object that has the property, and none when the name is unknown.
  const struct {
    std::string params;
    V expected;
  } cases[] = {
      {R"({})", {line1, line2, circle2, circle1, lw, p3}},
      {R"({"type":"line"})", {line1, line2}},
      {R"({"type":"polyline"})", {lw, p3}},
      {R"({"type":"LWPOLYLINE"})", {lw}},
      {R"({"type":"3D Polyline"})", {p3}},
      {R"({"type":" all "})", {line1, line2, circle2, circle1, lw, p3}},
      {R"({"layer":"a"})", {line1, circle2, lw, p3}},
      {R"({"color":"red"})", {line2}},
      {R"({"color":1})", {line2}},
      {R"({"property":"Object Type","operator":"=","value":"circle"})", {circle2, circle1}},
      {R"({"type":"circle","property":"radius","operator":">","value":"1 1/2"})", {circle2}},
      {R"({"type":"circle","property":"radius","operator":"<","value":1.5})", {circle1}},
      {R"({"type":"circle","property":"radius","operator":"=","value":2.0000000001})", {circle2}},
      {R"({"type":"circle","property":"radius","operator":"ne","value":2})", {circle1}},
      {R"({"type":"circle","property":"center X","value":5})", {circle2}},
      {R"({"property":"visible","value":"yes"})", {line1, line2, circle2, circle1, lw, p3}},
      {R"({"property":"layer","value":"1"})", {circle1}},
      {R"({"property":"Line_Type","value":"bylayer","type":"Line"})", {line1, line2}},
      {R"({"property":"layer","operator":"*"})", {line1, line2, circle2, circle1, lw, p3}},
      {R"({"property":"layer","operator":"like","value":"r?D"})", {circle1}},
      {R"({"property":"nosuchthing","operator":"*"})", {}},
      {R"({"type":"Line","property":"layer","value":"A","mode":"exclude"})", {line2}},
      {R"({"applyTo":"Selection"})", {}},
  };
  for (const auto& c : cases) {
    // The rows share one session, so the previous result must go first; the last row filters the
    // current selection and expects nothing only because it is empty.
    s.set_selection({});
    EXPECT_EQ(pick(c.params), c.expected) << c.params;
  }
}

TEST_F(QselectTest, ModesAndApplyTo) {
  s.set_selection({circle1});
  // Append keeps what was selected in front and adds the matches in drawing order.
  EXPECT_EQ(pick(R"({"type":"line","mode":"append"})"), (std::vector<Handle>{circle1, line1, line2}));
  // Both circles match, but circle1 is already selected and is not added again; circle2 goes to
  // the end.
  EXPECT_EQ(pick(R"({"type":"circle","mode":"Append"})"), (std::vector<Handle>{circle1, line1, line2, circle2}));
  s.set_selection({line2, circle2});
  // Applied to the selection, the type filter narrows it: line2 drops out and circle1, though a
  // circle, is not considered.
  EXPECT_EQ(pick(R"({"applyTo":"sel","type":"circle"})"), std::vector<Handle>{circle2});
  s.set_selection({paper, line1});
  // The result follows the order of the selection, not of the drawing, and the paper space line
  // stays because the candidates come from the selection.
  EXPECT_EQ(pick(R"({"applyTo":"current","type":"line","mode":"include"})"), (std::vector<Handle>{paper, line1}));
  // Off layers, hidden flags and the hidden-object set do not keep objects out.
  (*s.doc_mut())->layer_mut("Red")->on = false;
  EXPECT_EQ(pick(R"({"layer":"red"})"), std::vector<Handle>{circle1});
}

TEST_F(QselectTest, RefusalsInOrder) {
  // The operator is quoted back exactly as given, blanks and capitals included, whereas the mode
  // further down is quoted in lower case.
  EXPECT_EQ(refusal(R"({"operator":" Bogus "})"),
            "invalid parameters for `qselect`: unknown operator ` Bogus ` (use =, !=, >, <, *)");
  // Three things are wrong here: the operator, the missing value and the mode. The operator is
  // reported first; with it gone, the next call reports the value ahead of the mode.
  EXPECT_EQ(refusal(R"({"operator":"x","property":"layer","mode":"zz"})"),
            "invalid parameters for `qselect`: unknown operator `x` (use =, !=, >, <, *)");
  EXPECT_EQ(refusal(R"({"property":"layer","mode":"zz"})"),
            "invalid parameters for `qselect`: `value` is required with `property`");
  EXPECT_EQ(refusal(R"({"mode":"ZZ"})"), "invalid parameters for `qselect`: unknown mode `zz` (use new, append or exclude)");
  Session none;
  EXPECT_EQ(none.execute("qselect", json("{}")).error().display(),
            "command `qselect` is not available right now: no drawing open");
  // Calling the functions directly bypasses the session's availability check, so they have to
  // detect the missing drawing themselves and return their own error.
  EXPECT_EQ(q::run_qselect(none, json("{}")).error(), EngineError::no_document());
  EXPECT_EQ(q::run_info(none, json("{}")).error(), EngineError::no_document());
}

TEST_F(QselectTest, OperatorTexts) {
  const std::pair<const char*, q::Operator> cases[] = {
      {"==", q::Operator::Equal},      {" EQUALS ", q::Operator::Equal},      {"<>", q::Operator::NotEqual},
      {"not equal", q::Operator::NotEqual}, {"greater than", q::Operator::Greater}, {"LT", q::Operator::Less},
      {"wildcard match", q::Operator::Wildcard}, {"*", q::Operator::Wildcard},
  };
  // Case and surrounding blanks do not count, and words are accepted beside the signs. The
  // reversed "=>" checked after the loop is not an alias of anything.
  for (const auto& [text, op] : cases) EXPECT_EQ(q::parse_operator(text), op) << text;
  EXPECT_FALSE(q::parse_operator("=>"));
}

TEST_F(QselectTest, CompareRules) {
  // A text that reads as a number is compared as one. The gap of 1e-10 counts as equal, the 1e-5
  // in the next check does not.
  EXPECT_TRUE(q::compare(JsonValue(2.0), q::Operator::Equal, JsonValue("2.0000000001")));
  EXPECT_FALSE(q::compare(JsonValue(2.0), q::Operator::Equal, JsonValue(2.00001)));
  // abc against a number falls back to the lower-case texts.
  EXPECT_TRUE(q::compare(JsonValue(5), q::Operator::Less, JsonValue("abc")));
  EXPECT_TRUE(q::compare(JsonValue("ByLayer"), q::Operator::Equal, JsonValue("bylayer")));
  // Colour names and index numbers compare equal, with blanks trimmed.
  EXPECT_TRUE(q::compare(JsonValue("Red"), q::Operator::Equal, JsonValue(" 1 ")));
  EXPECT_TRUE(q::compare(JsonValue(true), q::Operator::Equal, JsonValue("YES")));
  EXPECT_EQ(q::as_text(JsonValue(2.5)), "2.5");
  // Property names are matched through this form, which drops case, spaces, underscores and
  // hyphens; it is why "Line_Type" finds linetype and "center X" finds centerX.
  EXPECT_EQ(q::norm("Object Type"), "objecttype");
  EXPECT_EQ(q::norm("object_type"), "objecttype");
  EXPECT_EQ(q::norm("OBJECT-TYPE"), "objecttype");
}

TEST_F(QselectTest, PropertyListOrderAndFlattening) {
  const doc::Drawing& d = *s.drawing();
  const auto list = q::properties(d, *d.entity(circle2));
  std::vector<std::string> names;
  for (const auto& [n, v] : list) names.push_back(n);
  // Must stop the test when the list is short, because taking the first eight names below would
  // otherwise run past the end.
  ASSERT_GE(names.size(), 11u);
  const std::vector<std::string> lead(names.begin(), names.begin() + 8);
  EXPECT_EQ(lead, (std::vector<std::string>{"type", "layer", "color", "linetype", "lineweight", "ltscale", "handle",
                                            "visible"}));
  // The centre point is flattened into one entry for each axis, while nested records such as
  // bounds and geometry must not show up under their own names.
  for (const char* n : {"centerX", "centerY", "centerZ", "radius"}) {
    EXPECT_NE(std::ranges::find(names, n), names.end()) << n;
  }
  EXPECT_EQ(std::ranges::find(names, "bounds"), names.end());
  EXPECT_EQ(std::ranges::find(names, "geometry"), names.end());
  EXPECT_EQ(*q::property(d, *d.entity(circle2), "Center Y"), JsonValue(5.0));
  const auto line = q::properties(d, *d.entity(line1));
  EXPECT_NE(std::ranges::find(line, "bX", [](const auto& p) { return p.first; }), line.end());
}

TEST_F(QselectTest, InfoListsTypesAndProperties) {
  auto r = s.execute("qselect.info", json(R"({"type":"circle"})"));
  ASSERT_TRUE(r);
  // The type filter narrows only the property list: the count and the type table still cover all
  // six model space objects. Types come sorted by name, not in drawing order.
  EXPECT_EQ(*r->find("count"), JsonValue(6));
  EXPECT_EQ(to_json(*r->find("types")),
            R"([{"count":1,"type":"3D Polyline"},{"count":2,"type":"Circle"},{"count":2,"type":"Line"},)"
            R"({"count":1,"type":"Polyline"}])");
  EXPECT_EQ(to_json(*r->find("operators")), R"(["=","!=",">","<","*"])");
  const JsonArray& props = *r->find("properties")->if_array();
  EXPECT_EQ(std::ranges::find(props, JsonValue("handle")), props.end());
  EXPECT_NE(std::ranges::find(props, JsonValue("radius")), props.end());
  EXPECT_EQ(std::ranges::find(props, JsonValue("aX")), props.end());  // lines are not of the type asked for
  // The second handle belongs to no object. It still counts as selected, giving 2, but the type
  // table lists only the line that can be found.
  s.set_selection({line1, Handle{0x7777}});
  auto sel = s.execute("qselect.info", json(R"({"applyTo":"selection"})"));
  ASSERT_TRUE(sel);
  EXPECT_EQ(*sel->find("count"), JsonValue(2));
  EXPECT_EQ(to_json(*sel->find("types")), R"([{"count":1,"type":"Line"}])");
}

TEST_F(QselectTest, InfoCountsThreeLinesAndACircle) {
  Session t;
  t.new_drawing(false);
  for (int i = 0; i < 3; ++i) (void)*t.add_entity(doc::Line{{0, double(i), 0}, {1, double(i), 0}});
  (void)*t.add_entity(doc::Circle{{0, 0, 0}, 1});
  auto r = t.execute("qselect.info", json("{}"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->find("count"), JsonValue(4));
  // The circle was added last yet is listed first, since the types are sorted by name.
  EXPECT_EQ(to_json(*r->find("types")), R"([{"count":1,"type":"Circle"},{"count":3,"type":"Line"}])");
}

// The names every object offers, in the order first met: what the dialog's
// property list reads, one record per object.
JsonArray names_one_by_one(const doc::Drawing& d) {
  JsonArray out;
  std::set<std::string> have;
  for (const doc::EntityRef& e : d.model->iter()) {
    for (const auto& [name, v] : q::properties(d, *e)) {
      // The handle is skipped because the info list leaves it out too. The insert succeeds only
      // for a name not met before, so the output keeps first-met order while the set merely
      // answers membership.
      if (name != "handle" && have.insert(name).second) out.emplace_back(name);
    }
  }
  return out;
}

// The list is built from one record per shape of record, and still names
// what one record per object names, in the same order: objects whose names
// differ only by a value that is not a number (a linetype scale, a measured
// length), closed and open polylines, dimension overrides with a member
// named like an axis, text, and every drawing of the corpus.
TEST(QselectInfo, NamesTheSameAsOneRecordPerObject) {
  std::vector<std::pair<std::string, doc::Drawing>> drawings;
  {
    doc::Drawing d = doc::Drawing::new_imperial();
    const auto add = [&](doc::Common c, doc::EntityKind k) { (void)d.add(doc::Space::model(), std::move(c), std::move(k)); };
    doc::Common odd;
    // A scale that is not a number changes the value of a property but must not change which names
    // are listed.
    odd.ltscale = std::numeric_limits<double>::quiet_NaN();
    add(odd, doc::Line{{0, 0, 0}, {1, 0, 0}});
    add({}, doc::Line{{0, 0, 0}, {1e308, 0, 0}});
    // The ends are 2e308 apart, beyond the largest double of about 1.8e308, so this length
    // overflows; the 1e308 of the line before can still be represented.
    add({}, doc::Line{{-1e308, 0, 0}, {1e308, 0, 0}});
    doc::LwPolyline open;
    open.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}};
    add({}, open);
    // Copied from the open one so that the closed flag is the sole difference between the two.
    doc::LwPolyline closed = open;
    closed.closed = true;
    add({}, closed);
    doc::Dimension plain;
    add({}, plain);
    doc::Dimension axis = plain;
    // Members called x and y could be mistaken for the axes of a point; one is a number and the
    // other text, so the record has a different shape from the plain dimension's.
    axis.overrides["x"] = JsonValue(2.5);
    axis.overrides["y"] = JsonValue("text");
    add({}, axis);
    doc::Text t;
    t.value = "T";
    add({}, t);
    drawings.emplace_back("edge cases", std::move(d));
  }
  drawings.emplace_back("sample", commands::file::sample::bracket());
  const char* corpus = std::getenv("KAVREL_CORPUS_DIR");
  // An empty environment variable counts as unset and selects the directory beside the sources.
  const std::filesystem::path dir = corpus != nullptr && *corpus != 0
                                        ? std::filesystem::path(corpus) / "dxf"
                                        : std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
  // Without the directory the test still runs on the drawings built above; files that cannot be
  // read are likewise passed over.
  if (std::filesystem::is_directory(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".dxf") continue;
      if (auto d = io::read_file(entry.path())) drawings.emplace_back(entry.path().filename().string(), std::move(*d));
    }
  }
  for (auto& [name, drawing] : drawings) {
    SCOPED_TRACE(name);
    // Has to be computed before the drawing is moved into the session below.
    const JsonValue want(names_one_by_one(drawing));
    Session s;
    (void)s.open_drawing(std::move(drawing), name, std::nullopt);
    auto r = s.execute("qselect.info", json("{}"));
    ASSERT_TRUE(r);
    const JsonArray& got = *r->find("properties")->if_array();
    // The list stops growing at 200 names.
    if (want.if_array()->size() <= 200) {
      // Comparing the serialised arrays checks the order of the names as well as their presence.
      EXPECT_EQ(to_json(JsonValue(got)), to_json(want));
    }
  }
}

// The pattern must cover the whole text, so "a*b" rejects "ab c". "#" stands for one digit and
// does not match itself, "?" takes one character even when it is two bytes long in UTF-8, and case
// is ignored for accented letters too. An empty pattern matches only empty text.
TEST(QselectWildcard, Rules) {
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"a*c", "ABC", true}, {"a*c", "ac", true},  {"#1?", "217", true}, {"#1?", "x17", false},
      {"*", "", true},      {"", "", true},       {"", "a", false},     {"#", "#", false},
      {"?", "é", true},     {"É*", "été", true},  {"a*b*c", "axxbyyc", true}, {"a*b", "ab c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(q::wildcard(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
