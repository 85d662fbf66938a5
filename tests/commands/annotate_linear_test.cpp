// DIMLINEAR, DIM and DIMALIGNED: the automatic direction, typed sessions with
// their sub-prompts and object picks, the scripted forms and their refusals,
// association under DIMASSOC, the style and overrides a new dimension takes,
// and one undo step per dimension.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/annotate/annotate.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The prompt as the command line shows it, without the command's name.
std::string shown(const test::DrawSession& d) {
  // Once a command has ended there is no prompt, and the result is an empty string.
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

using geom::Vec2;

// Refers to the newest entity at the time of the call, so the tests fetch it again after each
// command.
const doc::Dimension& last_dim(const test::DrawSession& d) { return d.last_as<doc::Dimension>(); }

// A function that returns a value cannot use ASSERT, so a dimension of another kind records a
// failure and yields -1, an angle no case expects, instead of following a null pointer.
double rotation_of(const doc::Dimension& d) {
  const auto* l = std::get_if<doc::DimKind::Linear>(&d.kind.v);
  EXPECT_NE(l, nullptr);
  return l != nullptr ? l->rotation : -1;
}

TEST(AnnotateLinear, DirectionFollowsTheLocation) {
  struct Case {
    const char* at;
    double rotation;
  };
  // The origins span a box from x 0 to 10 and y 0 to 5. Above it, as at [5,8], the dimension is
  // horizontal (rotation 0); beside it, as at [15,2] or [-1,0], it is vertical (pi/2). Inside the
  // box and beyond its corner at [15,8] it is horizontal as well.
  const Case cases[] = {{"[5,8]", 0}, {"[15,2]", std::numbers::pi / 2}, {"[15,8]", 0}, {"[5,2]", 0}, {"[-1,0]", std::numbers::pi / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    test::DrawSession d;
    ASSERT_TRUE(d.call("dimlinear", std::string(R"({"p1": [0,0], "p2": [10,5], "at": )") + c.at + "}"));
    EXPECT_DOUBLE_EQ(rotation_of(last_dim(d)), c.rotation);
  }
}

TEST(AnnotateLinear, TypedPointsMakeOneDimensionAndEchoItsText) {
  test::DrawSession d;
  d.type({"dimlinear"});
  EXPECT_EQ(shown(d), "Specify first extension line origin <select object>:");
  d.type({"0,0", "10,5"});
  EXPECT_EQ(shown(d), "Specify dimension line location or [Mtext/Text/Angle/Horizontal/Vertical/Rotated]:");
  d.type({"5,8"});
  EXPECT_FALSE(d.running());
  // The measurement is the x distance from 0 to 10, not the slanted distance between the origins,
  // because the location above them made the dimension horizontal.
  EXPECT_EQ(d.last_echo(), "Dimension text = 10.0000");
  const doc::Dimension& dm = last_dim(d);
  EXPECT_EQ(dm.p13, (doc::Vec3{0, 0, 0}));
  EXPECT_EQ(dm.p14, (doc::Vec3{10, 5, 0}));
  EXPECT_EQ(dm.defpt, (doc::Vec3{5, 8, 0}));
  EXPECT_EQ(dm.style, "Standard");
  // The whole dialogue counts as one step, however many answers it took.
  EXPECT_EQ(d.undo_steps(), 1u);
  EXPECT_EQ(d.s.last_dimension, d.last().handle);
}

TEST(AnnotateLinear, KeywordsAndSubPrompts) {
  test::DrawSession d;
  d.type({"dimlinear", "0,0", "10,5", "V"});
  // With the direction fixed by V, the three direction keywords are no longer offered.
  EXPECT_EQ(shown(d), "Specify dimension line location or [Mtext/Text/Angle]:");
  // The same location gives a horizontal dimension when the direction is left automatic, so a
  // vertical result shows that the keyword wins.
  d.type({"5,8"});
  EXPECT_DOUBLE_EQ(rotation_of(last_dim(d)), std::numbers::pi / 2);

  d.type({"dimlinear", "0,0", "10,5", "R"});
  EXPECT_EQ(shown(d), "Specify angle of dimension line:");
  // A bad angle is refused without leaving the sub-prompt, so the next answer is again read as an
  // angle.
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires a valid angle.");
  EXPECT_EQ(shown(d), "Specify angle of dimension line:");
  // A leading plus sign is accepted. The answer is in degrees and the stored rotation in radians:
  // 30 becomes pi/6.
  d.type({"+30", "5,8"});
  EXPECT_NEAR(rotation_of(last_dim(d)), std::numbers::pi / 6, 1e-12);

  // A text override with blanks is one answer; the text angle takes degrees.
  ASSERT_TRUE(d.s.cmdline("dimaligned"));
  d.type({"0,0", "3,4", "T"});
  EXPECT_EQ(shown(d), "Enter dimension text (<> = measurement):");
  ASSERT_TRUE(d.s.cmdline("dia <> 0.1"));
  d.type({"A", "45", "0,5"});
  EXPECT_FALSE(d.running());
  const doc::Dimension& al = last_dim(d);
  EXPECT_TRUE(std::holds_alternative<doc::DimKind::Aligned>(al.kind.v));
  EXPECT_EQ(al.text, "dia <> 0.1");
  EXPECT_NEAR(al.text_rotation, std::numbers::pi / 4, 1e-12);
  // The origins (0,0) and (3,4) are 5 apart, so <> is shown as 5.0000. Only the echo is expanded;
  // the stored text keeps the <> mark.
  EXPECT_EQ(d.last_echo(), "Dimension text = dia 5.0000 0.1");

  // Enter at the text prompt keeps the earlier (empty) text.
  d.type({"dimlinear", "0,0", "4,0", "T"});
  ASSERT_TRUE(d.s.cmdline(""));
  d.type({"2,3"});
  EXPECT_EQ(last_dim(d).text, "");
}

TEST(AnnotateLinear, PickedObjectsGiveTheirOrigins) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [5,5], "radius": 2})"));
  ASSERT_TRUE(d.call("pline", R"({"vertices": [[20,0],[30,0],[30,10],[20,10]]})"));
  ASSERT_TRUE(d.call("text", R"({"at": [50,50], "height": 1, "text": "x"})"));
  d.type({"dimlinear"});
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_EQ(shown(d), "Select object to dimension:");
  // Nothing lies at this point. The selection prompt stays open after the refusal, so the next
  // pick still counts.
  d.type({"100,100"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  // The pick at (7,5) is on the circle of radius 2 about (5,5). With the location above it, the
  // origins are the ends of the horizontal diameter, at x 5 - 2 and 5 + 2.
  d.type({"7,5", "5,10"});
  EXPECT_EQ(last_dim(d).p13, (doc::Vec3{3, 5, 0}));
  EXPECT_EQ(last_dim(d).p14, (doc::Vec3{7, 5, 0}));

  // The segment under the pick, not the polyline's first one.
  d.type({"dimlinear"});
  ASSERT_TRUE(d.s.cmdline(""));
  // (25,10) lies on the segment drawn from (30,10) to (20,10), and the origins keep that drawing
  // order.
  d.type({"25,10", "25,15"});
  EXPECT_EQ(last_dim(d).p13, (doc::Vec3{30, 10, 0}));
  EXPECT_EQ(last_dim(d).p14, (doc::Vec3{20, 10, 0}));
  // One record for each origin.
  EXPECT_EQ(last_dim(d).assoc.size(), 2u);
}

TEST(AnnotateLinear, ScriptedFormsAndRefusals) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[4,0]]})"));  // 100 = 256
  auto r = d.call("dimlinear", R"({"object": "100", "at": [0,5]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(last_dim(d).p13, (doc::Vec3{0, 0, 0}));
  EXPECT_EQ(last_dim(d).p14, (doc::Vec3{4, 0, 0}));
  EXPECT_EQ(last_dim(d).defpt, (doc::Vec3{0, 5, 0}));
  // A JSON number is taken as the handle's value, while a string is read as hex: 256 and "100"
  // name the same line.
  ASSERT_TRUE(d.call("dim", R"({"object": 256, "at": [0,5]})"));
  EXPECT_EQ(last_dim(d).p14, (doc::Vec3{4, 0, 0}));
  // An object that is no valid handle gives way to p1 and p2 instead of causing a refusal. The
  // rotation is in degrees and overrides the direction that the location would give.
  ASSERT_TRUE(d.call("dimlinear", R"({"object": "zz", "p1": [0,0], "p2": [1,0], "at": [0,1], "rotation": 90})"));
  EXPECT_DOUBLE_EQ(rotation_of(last_dim(d)), std::numbers::pi / 2);
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [1,0], "at": [0,1], "text": "A <>"})"));
  EXPECT_EQ(last_dim(d).text, "A <>");

  // An entity that exists but has no origins to offer; in the cases below it gets the same refusal
  // as the handle FFFF, which names nothing.
  ASSERT_TRUE(d.call("text", R"({"at": [50,50], "height": 1, "text": "x"})"));
  const std::string text_handle = d.last().handle.hex();
  // Counted after the setup, so that any entity left behind by a refused call shows up at the end.
  const std::size_t before = d.count();
  struct Case {
    const char* id;
    // An owning string, because one case is put together at run time from the text's handle.
    std::string params;
    const char* error;
  };
  // The dim case reports its error under the name dimlinear.
  const Case cases[] = {
      {"dimaligned", R"({"p1": [0,0], "p2": [1,0]})", "invalid parameters for `dimaligned`: `at` ([x, y]) is required"},
      {"dimlinear", R"({"p2": [1,0], "at": [0,1]})", "invalid parameters for `dimlinear`: `p1` ([x, y]) is required"},
      {"dim", R"({"p1": [0,0], "at": [0,1]})", "invalid parameters for `dimlinear`: `p2` ([x, y]) is required"},
      {"dimlinear", R"({"object": ")" + text_handle + R"(", "at": [0,1]})",
       "invalid parameters for `dimlinear`: `object` must be a line, arc, circle or polyline segment"},
      {"dimlinear", R"({"object": "FFFF", "at": [0,1]})",
       "invalid parameters for `dimlinear`: `object` must be a line, arc, circle or polyline segment"},
      {"dimlinear", R"({"p1": [2,2], "p2": [2,2], "at": [0,1]})",
       "invalid parameters for `dimlinear`: `p1` and `p2` must differ"},
      {"dimaligned", R"({"p1": [2,2], "p2": [2,2], "at": [0,1]})",
       "invalid parameters for `dimaligned`: `p1` and `p2` must differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
  }
  EXPECT_EQ(d.count(), before);
}

TEST(AnnotateLinear, CoincidentOriginsAreRefusedInteractively) {
  test::DrawSession d;
  // The repeated point is refused and the prompt for the second origin stays. Of the next two
  // answers, (2,1) is therefore that origin and (1,3) the location, which makes exactly one
  // dimension.
  d.type({"dimlinear", "1,1", "1,1"});
  EXPECT_EQ(d.last_echo(), "The second extension line origin must differ from the first.");
  EXPECT_EQ(shown(d), "Specify second extension line origin:");
  d.type({"2,1", "1,3"});
  EXPECT_EQ(d.count(), 1u);
}

TEST(AnnotateLinear, AssociationFollowsDimassoc) {
  struct Case {
    const char* kind;  // "", "int", "real", "text"
    const char* value;
    std::size_t records;
  };
  // Association is on when the variable is absent, and off only for values that come down to zero:
  // the integer 0, the real 0.4 and the text 0, with or without blanks around it. Text that is no
  // number, such as x, leaves it on.
  const Case cases[] = {{"", "", 2}, {"int", "1", 2}, {"int", "2", 2}, {"int", "0", 0},
                        {"real", "0.4", 0}, {"text", "0", 0}, {"text", " 0 ", 0}, {"text", "x", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + c.value);
    test::DrawSession d;
    ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[4,0]]})"));
    // For the case with an empty kind none of the three lines below applies, so the header keeps
    // its default state.
    auto& h = (*d.s.doc_mut())->header.mut();
    if (std::string(c.kind) == "int") h.set("DIMASSOC", doc::HVal::from_int(std::stoll(c.value)));
    if (std::string(c.kind) == "real") h.set("DIMASSOC", doc::HVal::from_real(std::stod(c.value)));
    if (std::string(c.kind) == "text") h.set_str("DIMASSOC", c.value);
    // The origins are the ends of the line, so with association on each of them has something to
    // attach to.
    ASSERT_TRUE(d.call("dimaligned", R"({"p1": [0,0], "p2": [4,0], "at": [2,3]})"));
    EXPECT_EQ(last_dim(d).assoc.size(), c.records);
    EXPECT_EQ(commands::annotate::assoc_enabled(d.s), c.records != 0);
  }
}

TEST(AnnotateLinear, AGivenAssociationListIsKept) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[4,0]]})"));
  (*d.s.doc_mut())->header.mut().set("DIMASSOC", doc::HVal::from_int(0));
  // Built through the functions beneath the commands, so that the test can add a record of its own
  // before the dimension enters the drawing.
  doc::Dimension dm = commands::annotate::make_dim(d.s, doc::DimKind{doc::DimKind::Aligned{}}, "", {2, 3}, {0, 0}, {4, 0});
  dm.assoc.push_back({"p13", d.last().handle, doc::AssocSnap{doc::AssocSnap::End{}}});
  // With DIMASSOC at 0 no records would be made, so a list found afterwards can only be the one
  // given here.
  const auto kept = dm.assoc;
  ASSERT_TRUE(commands::annotate::add_dim(d.s, dm));
  EXPECT_EQ(last_dim(d).assoc, kept);
}

TEST(AnnotateLinear, StyleAndOverridesComeFromTheHeader) {
  test::DrawSession d;
  EXPECT_EQ(commands::annotate::style(d.s), "Standard");
  (*d.s.doc_mut())->header.mut().set("DIMSTYLE", doc::HVal::from_int(3));
  // DIMSTYLE holds a number at this point, which is no style name, so the dimension falls back to
  // Standard.
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [1,0], "at": [0,1]})"));
  EXPECT_EQ(last_dim(d).style, "Standard");
  EXPECT_TRUE(last_dim(d).overrides.empty());
  (*d.s.doc_mut())->header.mut().set_str("DIMSTYLE", "Standard");
  (*d.s.doc_mut())->header.mut().set("DIMASZ", doc::HVal::from_real(0.5));
  // DIMASZ was set in the header, not in the style, and so it travels with the new dimension as
  // the override arrowSize.
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [1,0], "at": [0,1]})"));
  // Asserted first, because at() throws when the key is absent.
  ASSERT_TRUE(last_dim(d).overrides.contains("arrowSize"));
  EXPECT_EQ(*last_dim(d).overrides.at("arrowSize").as_f64(), 0.5);
}

TEST(AnnotateLinear, TheLastDimensionIsTheNewest) {
  test::DrawSession d;
  const doc::Handle a = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [1,0], "at": [0,1]})"));
  const doc::Handle b = d.handle_of(d.call("dimaligned", R"({"p1": [0,0], "p2": [1,0], "at": [0,1]})"));
  EXPECT_NE(a, b);
  EXPECT_EQ(d.s.last_dimension, b);
  // Undo does not touch it: it is not part of the drawing.
  ASSERT_TRUE(d.s.undo());
  // The handle now names a dimension that the undo took out of the drawing, so code that uses
  // last_dimension has to allow for a lookup that finds nothing.
  EXPECT_EQ(d.s.last_dimension, b);
  EXPECT_EQ(d.count(), 1u);
}

TEST(AnnotateLinear, PreviewShowsTheDimensionToBe) {
  test::DrawSession d;
  d.type({"dimlinear", "0,0"});
  // With one origin placed there is nothing to measure yet, so the preview is a plain line.
  auto one = d.s.preview({3, 4});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NE(one[0].kind.get_if<doc::Line>(), nullptr);
  d.type({"10,0"});
  // From the second origin on, the cursor stands for the location: the preview is a full dimension
  // whose defpt is the cursor point.
  auto two = d.s.preview({5, 4});
  ASSERT_EQ(two.size(), 1u);
  ASSERT_NE(two[0].kind.get_if<doc::Dimension>(), nullptr);
  EXPECT_EQ(two[0].kind.get_if<doc::Dimension>()->defpt, (doc::Vec3{5, 4, 0}));
  // Previews are handed back to the caller and never enter the drawing.
  EXPECT_EQ(d.count(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
