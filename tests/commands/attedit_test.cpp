// ATTEDIT and -ATTEDIT: values by tag from JSON, find-and-replace over the
// attributes that specifications choose (invisible ones, constant ones, the
// current space), the size limit of a replaced value, each refusal's
// message, and the typed machines: one reference value by value, one
// attribute at a time (value, string change, layer, colour) and global
// editing with its counts.
#include "commands/attedit/attedit.hpp"

#include <gtest/gtest.h>

#include "attrib_support.hpp"
#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace ae = commands::attedit;
using doc::Handle;

class AtteditTest : public ::testing::Test, public test::AttribSession {
 protected:
  AtteditTest() {
    define("DOOR", {{"TAG1", "A"}, {"TAG2", "K", /*constant=*/true}, {"TAG3", "", false, /*invisible=*/true}});
    define("WIN", {{"W", "w"}});
    r1 = place("DOOR", 10, 0, R"({"TAG1": "AA", "TAG3": "hidden A"})");
    r2 = place("DOOR", 20, 0, R"({"TAG1": "C"})");
    w1 = place("WIN", 30, 0, R"({"W": "glass"})");
  }
  Handle r1;
  Handle r2;
  Handle w1;
};

// [SECTION] Shared routines

TEST_F(AtteditTest, SpecificationsAndReplacement) {
  for (const auto& [spec, text, want] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"A*, \\", "ABC", true},
           {"A*, \\", "", true},
           {"A*, \\", "B", false},
           {"", "", true},
           {"", "x", false},
           {"door*", "DOOR-1", true},
           {"a,,b", "", true},
           {"##", "12", true},
       }) {
    EXPECT_EQ(ae::spec_matches(spec, text), want) << spec << " / " << text;
  }
  // Only the first 1000 pieces of a specification are tried.
  std::string many;
  for (int i = 0; i < 999; ++i) many += "x,";
  EXPECT_TRUE(ae::spec_matches(many + "ABC", "abc"));
  EXPECT_FALSE(ae::spec_matches(many + "x,ABC", "abc"));
  EXPECT_EQ(ae::replaced("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ae::replaced("Hello", "l", ""), "Heo");
  EXPECT_EQ(ae::replaced("Hello", "L", "x"), std::nullopt);
  EXPECT_EQ(ae::replaced("Hello", "", "x"), std::nullopt);
  // The result may reach 65,536 bytes but not pass it.
  std::string big(60000, 'b');
  big[100] = 'a';
  EXPECT_EQ(ae::replaced(big, "a", std::string(6000, 'c')), std::nullopt);
  ASSERT_TRUE(ae::replaced(big, "a", std::string(5537, 'c')));
  EXPECT_EQ(ae::replaced(big, "a", std::string(5537, 'c'))->size(), 65536u);
  EXPECT_EQ(ae::replaced(big, "a", std::string(5538, 'c')), std::nullopt);
}

// [SECTION] Scripted ATTEDIT

TEST_F(AtteditTest, ScriptedValuesByTagInAnyCase) {
  EXPECT_EQ(to_json(ok("attedit", R"({"handle": ")" + r1.hex() + R"(", "values": {"tag1": "X"}})")),
            R"({"changed":1})");
  EXPECT_EQ(values(r1), "TAG1=X TAG3=hidden A");
  EXPECT_EQ(undo_steps(), 1u);
  // The same value again still counts, and leaves no undo step.
  EXPECT_EQ(to_json(ok("attedit", R"({"handle": ")" + r1.hex() + R"(", "values": {"TAG1": "X"}})")),
            R"({"changed":1})");
  EXPECT_EQ(undo_steps(), 1u);
  EXPECT_EQ(to_json(ok("attedit", R"({"handles": [")" + r2.hex() + R"(", ")" + r1.hex() +
                                      R"("], "values": {"NOPE": 1, "tag3": "v"}})")),
            R"({"changed":1,"unknownTags":["NOPE"]})");
  EXPECT_EQ(values(r2), "TAG1=C TAG3=v");
  EXPECT_EQ(values(r1), "TAG1=X TAG3=hidden A");
}

TEST_F(AtteditTest, ScriptedAtteditRefusalsAndNonReferences) {
  const Handle line = *s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  s.documents[s.active].undo.clear();
  EXPECT_EQ(to_json(ok("attedit", R"({"handle": ")" + line.hex() + R"(", "values": {"A": "b"}})")),
            R"({"changed":0,"unknownTags":["A"]})");
  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_EQ(refused("attedit", R"({"values": {"A": "b"}})"), "invalid parameters for `attedit`: `handle` is required");
  EXPECT_EQ(refused("attedit", R"({"handle": "FFFFF", "values": {"A": "b"}})"),
            "no such entity Handle(1048575)");
  EXPECT_EQ(refused("attedit", R"({"handle": [1]})"),
            "`handle`: [1] is not an object handle (a hex string such as \"1A2\")");
}

// [SECTION] Scripted -ATTEDIT

TEST_F(AtteditTest, GlobalFindReplaceChoosesBySpecifications) {
  // Every reference of the space; invisible attributes included, constant never.
  EXPECT_EQ(to_json(ok("-attedit", R"({"find": "A", "replace": "B"})")), R"({"changed":2})");
  EXPECT_EQ(values(r1), "TAG1=BB TAG3=hidden B");
  EXPECT_EQ(undo_steps(), 1u);
  EXPECT_EQ(to_json(ok("-attedit", R"({"find": "B", "replace": "Z", "tag": "tag3"})")), R"({"changed":1})");
  EXPECT_EQ(values(r1), "TAG1=BB TAG3=hidden Z");
  EXPECT_EQ(to_json(ok("-attedit", R"({"find": "s", "replace": "S", "block": "w*", "value": "gl*"})")),
            R"({"changed":1})");
  EXPECT_EQ(values(w1), "W=glaSS");
  for (const char* params : {R"({"find": "B", "handles": []})", R"({"find": "B", "block": ""})",
                             R"({"find": "K"})", R"({"find": "x", "value": "\\"})"}) {
    EXPECT_EQ(to_json(ok("-attedit", params)), R"({"changed":0})") << params;
  }
  EXPECT_EQ(to_json(ok("-attedit", R"({"find": "C", "replace": "", "handle": ")" + r2.hex() + R"("})")),
            R"({"changed":1})");
  EXPECT_EQ(values(r2), "TAG1= TAG3=");
}

TEST_F(AtteditTest, GlobalEditsOnlyTheCurrentSpace) {
  // A reference in a layout is not in the current (model) space.
  doc::Drawing& d = **s.doc_mut();
  doc::Entity paper{ref(r1), {}, *d.take_handle()};
  d.layouts.mut()[0].entities.push(paper);
  EXPECT_EQ(to_json(ok("-attedit", R"({"find": "A", "replace": "Q"})")), R"({"changed":2})");
  EXPECT_EQ(values(paper.handle), "TAG1=AA TAG3=hidden A");
}

TEST_F(AtteditTest, GlobalRefusals) {
  const std::string need = "invalid parameters for `-attedit`: `find` (a non-empty string) is required";
  for (const char* params : {"{}", R"({"find": ""})", R"({"find": 3})", "[]", "null"}) {
    EXPECT_EQ(refused("-attedit", params), need) << params;
  }
  EXPECT_EQ(refused("-attedit", R"({"find": "a", "handles": "x"})"),
            "`handles` must be an array of object handles, got \"x\"");
}

// [SECTION] Typed ATTEDIT

TEST_F(AtteditTest, TypedAtteditAsksEachEditableValue) {
  const Handle line = *s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  define("KONLY", {{"K", "k", /*constant=*/true}});
  const Handle konly = place("KONLY", 0, 0);
  type({"attedit"});
  EXPECT_EQ(ask(), "Select block reference:");
  EXPECT_EQ(feed(Input::text("door")), "Select a block reference.");
  EXPECT_EQ(feed(Input::selection({})), "Select a block reference.");
  EXPECT_EQ(feed(Input::selection({line})), "Select a block reference.");
  EXPECT_EQ(feed(Input::selection({line, konly})), "That block reference has no editable attributes.");
  EXPECT_EQ(feed(Input::selection({konly, r1})), "");
  EXPECT_EQ(ask(), "Enter value for TAG1 <AA>:");
  ASSERT_TRUE(s.input(Input::text(" new ")));
  EXPECT_EQ(ask(), "Enter value for TAG3 <hidden A>:");
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(running());
  EXPECT_EQ(values(r1), "TAG1= new  TAG3=hidden A");
  EXPECT_EQ(undo_steps(), 1u);
  // Enter at every value changes nothing and leaves no undo step.
  type({"attedit"});
  ASSERT_TRUE(s.input(Input::selection({r2})));
  ASSERT_TRUE(s.input(Input::enter()));
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(running());
  EXPECT_EQ(undo_steps(), 1u);
}

// [SECTION] Typed -ATTEDIT

TEST_F(AtteditTest, TypedOneAtATimeValueLayerAndColour) {
  (*s.doc_mut())->ensure_layer("WALLS");
  type({"-attedit"});
  EXPECT_EQ(ask(), "Edit attributes one at a time? [Yes/No] <Y>:");
  EXPECT_EQ(line_text("maybe"), "Invalid option keyword.");
  type({"", "", "", ""});
  EXPECT_EQ(ask(), "Select attributes:");
  // Two references with one visible editable attribute each.
  EXPECT_EQ(feed(Input::selection({r1, r2})), "2 found, 2 total");
  EXPECT_EQ(feed(Input::enter()), "TAG1 = AA");
  const auto lines = echoed(s.history.size() - 2);
  EXPECT_EQ(lines.front(), "2 attributes selected.");
  EXPECT_EQ(ask(), "Enter an option or [Value/Layer/Color/Next] <N>:");
  EXPECT_EQ(line_text("h"), "Height is not available yet.");
  EXPECT_EQ(line_text("po"), "Position is not available yet.");
  EXPECT_EQ(line_text("x"), "Invalid option keyword.");
  // Value, Replace.
  type({"v"});
  EXPECT_EQ(ask(), "Enter type of value modification or [Change/Replace] <R>:");
  type({""});
  EXPECT_EQ(line_text("Q"), "TAG1 = Q");
  // Value, Change a string.
  type({"v", "c"});
  EXPECT_EQ(feed(Input::enter()), "Requires the string to change.");
  type({"Q"});
  EXPECT_EQ(line_text("RR"), "TAG1 = RR");
  // Layer: the layer's own spelling; an unknown one is refused.
  type({"l"});
  EXPECT_EQ(ask(), "Enter new layer name <0>:");
  EXPECT_EQ(line_text("nope"), "Cannot find layer \"nope\".");
  type({"walls"});
  EXPECT_EQ(ref(r1).attribs[0].props.layer, "WALLS");
  // Colour: a number, a bad one, a true colour.
  type({"c"});
  EXPECT_EQ(ask(), "Enter new color or [Truecolor/COlorbook] <ByLayer>:");
  EXPECT_EQ(line_text("abc"), "Enter a color name or a number from 0 to 256.");
  EXPECT_EQ(line_text("co"), "Color books are not available yet.");
  type({"1"});
  EXPECT_EQ(ref(r1).attribs[0].props.color, doc::Color::from_index(1));
  type({"c", "t"});
  EXPECT_EQ(line_text("1"), "Enter three values from 0 to 255, separated by commas.");
  type({"255,0,0"});
  EXPECT_EQ(ref(r1).attribs[0].props.color, doc::Color::from_rgb({255, 0, 0}));
  // Next shows the second attribute; Next again ends.
  EXPECT_EQ(line_text("n"), "TAG1 = C");
  type({""});
  EXPECT_FALSE(running());
  EXPECT_EQ(values(r1), "TAG1=RR TAG3=hidden A");
  EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(AtteditTest, TypedGlobalEditingCounts) {
  type({"-attedit", "n"});
  EXPECT_EQ(s.history.back(), "Performing global editing of attribute values.");
  EXPECT_EQ(ask(), "Edit only attributes visible on screen? [Yes/No] <Y>:");
  type({"n", "", "", ""});
  EXPECT_EQ(s.history.back(), "5 attributes selected.");
  EXPECT_EQ(ask(), "Enter string to change:");
  type({"A"});
  EXPECT_EQ(line_text("B"), "2 attributes changed.");
  EXPECT_FALSE(running());
  EXPECT_EQ(values(r1), "TAG1=BB TAG3=hidden B");
  // Visible only, by selection: the invisible attribute is left out until ATTMODE is 2.
  type({"-attedit", "n", "y", "", "", ""});
  EXPECT_EQ(ask(), "Select attributes:");
  ASSERT_TRUE(s.input(Input::selection({r1})));
  EXPECT_EQ(feed(Input::enter()), "1 attribute selected.");
  type({"BB"});
  EXPECT_EQ(line_text("C"), "1 attribute changed.");
  // An empty selection ends the command.
  type({"-attedit", "", "", "", ""});
  EXPECT_EQ(feed(Input::enter()), "0 attributes selected.");
  EXPECT_FALSE(running());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
