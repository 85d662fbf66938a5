// ARC and its variants: scripted calls (three JSON forms) with their
// refusals, typed sessions per construction, keywords that switch the
// variant, the tangential continuation, and one undo step per command.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Checks that scripted calls and typed lines for the same construction end in the same stored arc,
// and that refused input leaves no object and no undo step. The two tables give each row a fresh
// DrawSession, so their counts start from zero, and pass the result to expect_arc. The later tests
// keep one session through several commands and depend on the order of their lines. Stored arcs
// run counter-clockwise from start to end, so a clockwise request shows up as exchanged angles.
constexpr double kPi = std::numbers::pi;

// Angles are in radians although the JSON and typed values are in degrees. Refused rows leave this
// as {}, which is never compared.
struct ArcWant {
  double cx, cy, r, start, end;
};

// Angles are compared as plain numbers without wrapping, so an expected value has to be in the
// reduced form the arc stores: 3π/2 for -90 degrees, not -π/2.
void expect_arc(const doc::Arc& a, const ArcWant& w) {
  EXPECT_NEAR(a.center.x, w.cx, 1e-9);
  EXPECT_NEAR(a.center.y, w.cy, 1e-9);
  EXPECT_EQ(a.center.z, 0);
  EXPECT_NEAR(a.radius, w.r, 1e-9);
  EXPECT_NEAR(a.start, w.start, 1e-9);
  EXPECT_NEAR(a.end, w.end, 1e-9);
}

TEST(DrawArc, ScriptedCalls) {
  struct Case {
    const char* id;
    const char* params;
    ArcWant want;
    const char* error;  // "" when accepted
  };
  // Some rows give more than is needed and fix which value wins: `angle` 180 beats `radius` 99,
  // and `end` beats `angle` 10. For the negative chord length, a chord of √2 on radius 1 spans 90
  // degrees, and the minus sign asks for the larger arc, 270 degrees, hence the end at 3π/2. An
  // end point gives only a direction from the centre: [0,5] with a start at distance 2 keeps
  // radius 2.
  const Case cases[] = {
      {"arc", R"({"p1": [1,0], "p2": [0,1], "p3": [-1,0]})", {0, 0, 1, 0, kPi}, ""},
      {"arc", R"({"p1": [-1,0], "p2": [0,1], "p3": [1,0]})", {0, 0, 1, 0, kPi}, ""},
      {"arc", R"({"start": [2,0], "center": [0,0], "end": [0,5]})", {0, 0, 2, 0, kPi / 2}, ""},
      {"arc", R"({"center": [1,1], "radius": 2, "start": -90, "end": 90})", {1, 1, 2, 3 * kPi / 2, kPi / 2}, ""},
      {"arc", R"({"p1": [0,0], "p2": [1,1], "p3": [2,2]})", {}, "invalid parameters for `arc`: points are collinear"},
      {"arc",
       R"({"p1": [0,0]})",
       {},
       "invalid parameters for `arc`: give {p1,p2,p3}, {start,center,end} or {center,radius,start,end}"},
      {"arc",
       R"({"center": [0,0], "start": 0, "end": 90})",
       {},
       "invalid parameters for `arc`: `radius` (number) is required"},
      {"arc",
       R"({"center": [0,0], "radius": -1, "start": 0, "end": 90})",
       {},
       "invalid parameters for `arc`: `radius` must be positive"},
      {"arc",
       R"({"center": [0,0], "radius": 5e-10, "start": 0, "end": 90})",
       {},
       "invalid parameters for `arc`: these values do not define an arc"},
      {"arc",
       R"({"center": [0,0], "radius": 1, "end": 90})",
       {},
       "invalid parameters for `arc`: `start` (number) is required"},
      {"arc.sca", R"({"start": [1,0], "center": [0,0], "angle": -90})", {0, 0, 1, 3 * kPi / 2, 0}, ""},
      {"arc.scl", R"({"start": [1,0], "center": [0,0], "length": -1.4142135623730951})", {0, 0, 1, 0, 3 * kPi / 2}, ""},
      {"arc.sea", R"({"start": [1,0], "end": [-1,0], "angle": 180, "radius": 99})", {0, 0, 1, 0, kPi}, ""},
      {"arc.sed", R"({"start": [0,0], "end": [2,0], "direction": [0,1]})", {1, 0, 1, 0, kPi}, ""},
      {"arc.sed", R"({"start": [0,0], "end": [2,0], "direction": 270})", {1, 0, 1, kPi, 0}, ""},
      {"arc.ser", R"({"start": [1,0], "end": [-1,0], "radius": 1})", {0, 0, 1, 0, kPi}, ""},
      {"arc.cse", R"({"start": [1,0], "center": [0,0], "end": [0,1], "angle": 10})", {0, 0, 1, 0, kPi / 2}, ""},
      {"arc.csl", R"({"start": [5e-10,0], "center": [0,0], "end": [0,1]})", {0, 0, 5e-10, 0, kPi / 2}, ""},
      {"arc.sce",
       R"({"center": [0,0]})",
       {},
       "invalid parameters for `arc`: give start with center and/or end (see params)"},
      {"arc.sce",
       R"({"start": [1,0]})",
       {},
       "invalid parameters for `arc`: give start with center and/or end (see params)"},
      {"arc.sce",
       R"({"start": [1,0], "center": [0,0]})",
       {},
       "invalid parameters for `arc`: start+center needs `end`, `angle` or `length`"},
      {"arc.sea",
       R"({"start": [1,0], "end": [0,0]})",
       {},
       "invalid parameters for `arc`: start+end needs `angle`, `direction` or `radius`"},
      {"arc.ser",
       R"({"start": [1,0], "end": [-1,0], "radius": 0.5})",
       {},
       "invalid parameters for `arc`: these values do not define an arc"},
      {"arc.continue", R"({"start": [0,0], "direction": 90, "end": [2,0]})", {1, 0, 1, 0, kPi}, ""},
      {"arc.continue",
       R"({"end": [2,0]})",
       {},
       "invalid parameters for `arc.continue`: no line or arc to continue from"},
      {"arc.continue", R"({})", {}, "invalid parameters for `arc.continue`: `end` ([x, y]) is required"},
      {"arc.continue",
       R"({"start": [0,0], "direction": 0, "end": [2,0]})",
       {},
       "invalid parameters for `arc.continue`: end point is on the tangent line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.params);
    test::DrawSession d;
    // This call also runs the command, so the one arc checked below comes from here. An accepted
    // call has to return an empty string to match the row.
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    ASSERT_EQ(d.count(), 1u);
    expect_arc(d.last_as<doc::Arc>(), c.want);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawArc, TypedVariants) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    ArcWant want;
  };
  // One string carries a whole session, with spaces ending the answers as Enter would. In the
  // arc.ser row the radius -1 asks for the larger arc, but the ends are 2 apart, so radius 1
  // leaves only a half circle and both signs give the same arc.
  const Case cases[] = {
      {{"arc 1,0 0,1 -1,0"}, {0, 0, 1, 0, kPi}},
      {{"a c 0,0 1,0 0,5"}, {0, 0, 1, 0, kPi / 2}},                     // Center at the first prompt
      {{"arc 1,0 c 0,0 l 1.4142135623730951"}, {0, 0, 1, 0, kPi / 2}},  // chord Length
      {{"arc 1,0 e -1,0 r 1"}, {0, 0, 1, 0, kPi}},
      {{"arc 1,0 e -1,0 a 180"}, {0, 0, 1, 0, kPi}},
      {{"arc.sce 1,0 0,0 0,1"}, {0, 0, 1, 0, kPi / 2}},
      {{"arc.sca 1,0 0,0 -90"}, {0, 0, 1, 3 * kPi / 2, 0}},   // typed: clockwise
      {{"arc.sca 1,0 0,0 0,-1"}, {0, 0, 1, 0, 3 * kPi / 2}},  // picked: counter-clockwise
      {{"arc.sed 0,0 2,0 90"}, {1, 0, 1, 0, kPi}},
      {{"arc.ser 1,0 -1,0 -1"}, {0, 0, 1, 0, kPi}},
      {{"arc.csa 0,0 1,0 90"}, {0, 0, 1, 0, kPi / 2}},
      {{"arc.cse 0,0 2,0 0,1"}, {0, 0, 2, 0, kPi / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    test::DrawSession d;
    d.type(c.lines);
    // A row that leaves a question open is still running here; the prompt in the message shows
    // which question it stopped at.
    EXPECT_FALSE(d.running()) << d.prompt();
    ASSERT_EQ(d.count(), 1u);
    expect_arc(d.last_as<doc::Arc>(), c.want);
    EXPECT_EQ(d.undo_steps(), 1u);
    // CIRCLE offers CIRCLERAD as its default radius, so drawing an arc must not set it.
    EXPECT_FALSE(d.drawing().header->get("CIRCLERAD"));
  }
}

TEST(DrawArc, TypedDirectionFollowsAngleBaseButIncludedAngleDoesNot) {
  test::DrawSession d;
  {
    // The header holds ANGBASE in radians, while the typed angles below are in degrees. The braces
    // end dr before the first command is typed.
    auto dr = d.s.doc_mut();
    ASSERT_TRUE(dr);
    (*dr)->header.mut().set("ANGBASE", doc::HVal::from_real(kPi / 2));
  }
  d.type({"arc.sed 0,0 2,0 0"});  // 0 from a base of 90°: straight up
  expect_arc(d.last_as<doc::Arc>(), {1, 0, 1, 0, kPi});
  d.type({"arc.sca 1,0 0,0 90"});  // an included angle is not a direction
  // Had the base been added, the sweep would be 180 degrees and the end π; an end of π/2 shows
  // that the 90 was used as typed.
  expect_arc(d.last_as<doc::Arc>(), {0, 0, 1, 0, kPi / 2});
}

TEST(DrawArc, PromptsAndRefusals) {
  test::DrawSession d;
  d.type({"arc"});
  EXPECT_EQ(d.prompt(), "ARC Specify start point of arc or [Center]:");
  d.type({"1,0"});
  EXPECT_EQ(d.prompt(), "ARC Specify second point of arc or [Center/End]:");
  d.type({"c", "0,0"});
  EXPECT_EQ(d.prompt(), "ARC Specify end point of arc or [Angle/chord Length]:");
  // The keyword changes the question to the included angle, and text that is no angle is refused
  // without leaving that question.
  d.type({"a", "xyz"});
  EXPECT_EQ(d.last_echo(), "Requires a valid angle.");
  // Zero is a valid number, so it passes the check that stopped "xyz" and is refused later, when
  // no arc can be built from it. The prompt must still be the same question.
  d.type({"0"});
  EXPECT_EQ(d.last_echo(), "Invalid arc or circle for these values.");
  EXPECT_EQ(d.prompt(), "ARC Specify included angle:");
  // The included angle has no default, so an empty line ends the command and adds nothing.
  d.type({""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  EXPECT_EQ(d.count(), 0u);
  // A picked radius below half the chord asks again.
  d.type({"arc.ser 1,0 -1,0 -1,0.5"});
  // The pick is measured from the end point: (-1,0.5) lies 0.5 from (-1,0), while half the chord
  // is 1. From the start point it would be more than 2 and would give an arc.
  EXPECT_EQ(d.last_echo(), "Invalid arc or circle for these values.");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires numeric distance or a point.");
  d.type({""});
  EXPECT_EQ(d.undo_steps(), 0u);
}

TEST(DrawArc, ContinuesFromTheLastLine) {
  test::DrawSession d;
  d.type({"arc", ""});
  // With nothing drawn yet, Enter at the first prompt ends the command instead of asking again.
  // The message is the last but one line of the history, so last_echo would not find it.
  EXPECT_EQ(d.s.history[d.s.history.size() - 2], "No line or arc to continue.");
  EXPECT_FALSE(d.running());
  d.type({"line 0,0 10,0", ""});
  d.type({"arc", ""});
  EXPECT_EQ(d.prompt(), "ARC Specify end point of arc (hold Ctrl to switch direction):");
  d.type({"10,10"});
  // The line arrives at (10,0) heading along +x, so the centre lies straight above the joint. An
  // end at (10,10) puts it halfway, at (10,5) with radius 5, and the arc runs from 270 to 90
  // degrees.
  expect_arc(d.last_as<doc::Arc>(), {10, 5, 5, 3 * kPi / 2, kPi / 2});
  d.type({"arc.continue 10,0"});  // continues the arc just drawn
  // The previous arc ends at (10,10) heading along -x, so the way back to (10,0) is the other half
  // of the same circle, from 90 to 270 degrees.
  expect_arc(d.last_as<doc::Arc>(), {10, 5, 5, kPi / 2, 3 * kPi / 2});
  // One line and two arcs; the first ARC, which had nothing to continue, left no step.
  EXPECT_EQ(d.undo_steps(), 3u);
  d.type({"arc.continue", "bogus"});
  EXPECT_EQ(d.last_echo(), "Point required.");
  d.type({""});
  EXPECT_EQ(d.count(), 3u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
