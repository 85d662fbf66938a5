// RAY and XLINE: scripted calls with their refusals and typed sessions of
// every XLINE option (through points, Hor, Ang with Reference, Bisect,
// Offset by distance and through a point, with OFFSETDIST remembered).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;

// Runs the ray and xline commands and compares the stored base point and direction through this
// helper, to 1e-9 in x and y and exactly 0 in z. Directions are expected as unit vectors: a ray
// from 1,1 through 4,5 has 0.6, 0.8. Source lines, circles and polylines are created first,
// because offsets and angle references need an object to name or pick. Typed sessions in one test
// share the drawing, so header values such as ANGDIR and OFFSETDIST carry over to the next
// command.
void expect_line(const doc::RayLine& r, Vec2 base, Vec2 dir) {
  EXPECT_NEAR(r.base.x, base.x, 1e-9);
  EXPECT_NEAR(r.base.y, base.y, 1e-9);
  EXPECT_NEAR(r.dir.x, dir.x, 1e-9);
  EXPECT_NEAR(r.dir.y, dir.y, 1e-9);
  EXPECT_EQ(r.base.z, 0);
  EXPECT_EQ(r.dir.z, 0);
}

TEST(DrawRay, ScriptedAndTyped) {
  test::DrawSession d;
  EXPECT_EQ(d.refusal("ray", R"({"base": [1,1], "through": [1,1]})"),
            "invalid parameters for `ray`: through point equals base");
  EXPECT_EQ(d.refusal("ray", R"({"base": [1,1]})"), "invalid parameters for `ray`: `through` ([x, y]) is required");
  ASSERT_TRUE(d.call("ray", R"({"base": [1,1], "through": [4,5]})"));
  expect_line(d.last_as<doc::Ray>(), {1, 1}, {0.6, 0.8});
  // After the start point, 10,0 and 0,5 each add a ray. The last entry equals the start, gives no
  // direction, adds nothing and leaves the prompt open.
  d.type({"ray", "0,0", "10,0", "0,5", "0,0"});
  EXPECT_EQ(d.prompt(), "RAY Specify through point:");
  d.type({""});
  ASSERT_EQ(d.count(), 3u);
  // An entity of another type is replaced by an empty ray, so the comparison fails instead of
  // dereferencing null.
  expect_line(d.entities()[1]->kind.get_if<doc::Ray>() ? *d.entities()[1]->kind.get_if<doc::Ray>() : doc::Ray{}, {0, 0},
              {1, 0});
  expect_line(d.last_as<doc::Ray>(), {0, 0}, {0, 1});
  // The scripted ray is one step; the two typed rays share the other.
  EXPECT_EQ(d.undo_steps(), 2u);
}

TEST(DrawXline, ScriptedCalls) {
  struct Case {
    const char* params;
    Vec2 base;
    Vec2 dir;
    const char* error;
  };
  // Both components of a unit vector at 45 degrees, about 0.7071.
  const double h = std::sqrt(0.5);
  // Rows show which parameter wins: hor beats angle, through serves as the base when only an angle
  // comes with it, and a handle that does not parse is passed over. The number 256 is the same
  // handle as hex "100". Opposite arms, a 180 degree angle, have their bisector at 90 degrees.
  // Offsetting the line on the x axis by 2 towards 5,-3 moves its start to 0,-2.
  const Case cases[] = {
      {R"({"base": [1,1], "through": [1,3]})", {1, 1}, {0, 1}, ""},
      {R"({"base": [1,1], "angle": 45})", {1, 1}, {h, h}, ""},
      {R"({"base": [1,1], "hor": true, "angle": 45})", {1, 1}, {1, 0}, ""},
      {R"({"base": [1,1], "ver": true})", {1, 1}, {0, 1}, ""},
      {R"({"through": [1,1], "angle": 90})", {1, 1}, {0, 1}, ""},
      {R"({"vertex": [0,0], "start": [1,0], "end": [0,1]})", {0, 0}, {h, h}, ""},
      {R"({"vertex": [0,0], "start": [1,0], "end": [-1,0]})", {0, 0}, {0, 1}, ""},
      {R"({"handle": "100", "distance": 2, "side": [5,-3]})", {0, -2}, {1, 0}, ""},
      {R"({"handle": 256, "through": [3,3]})", {3, 3}, {1, 0}, ""},
      {R"({"handle": "zz", "base": [0,0], "hor": true})", {0, 0}, {1, 0}, ""},
      {R"({"base": [0,0], "through": [0,0]})", {}, {}, "invalid parameters for `xline`: through point equals base"},
      {R"({"through": [1,1]})", {}, {}, "invalid parameters for `xline`: `angle` (number) is required"},
      {R"({"vertex": [0,0], "start": [0,0], "end": [0,1]})",
       {},
       {},
       "invalid parameters for `xline`: degenerate angle"},
      {R"({"handle": "100", "distance": 2})", {}, {}, "invalid parameters for `xline`: `side` ([x, y]) is required"},
      {R"({"handle": "101", "through": [0,0]})", {}, {}, "Select a line object."},
      {R"({"angle": 5})", {}, {}, "invalid parameters for `xline`: `base` is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    // The order matters: the line gets handle 100 and the circle 101, which the rows above refer
    // to.
    ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
    ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));
    EXPECT_EQ(d.refusal("xline", c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 2u);
      continue;
    }
    expect_line(d.last_as<doc::XLine>(), c.base, c.dir);
  }
  // A polyline whose first segment is an arc is not straight.
  test::DrawSession d;
  // A bulge of 1 makes the first segment a half circle. The straight segment after it does not
  // help when the polyline is named by handle.
  ASSERT_TRUE(d.call("pline", R"({"vertices": [{"p": [0,0], "bulge": 1}, [10,0], [10,10]]})"));
  EXPECT_EQ(d.refusal("xline", R"({"handle": "100", "distance": 2, "side": [0,5]})"), "Select a line object.");
}

TEST(DrawXline, TypedOptions) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,10]]})"));  // at 45°
  d.type({"xline"});
  EXPECT_EQ(d.prompt(), "XLINE Specify a point or [Hor/Ver/Ang/Bisect/Offset]:");
  // Each point after "h" adds one horizontal line, so two join the source line before Enter ends
  // the command.
  d.type({"h", "1,2", "3,4", ""});
  EXPECT_EQ(d.count(), 3u);
  expect_line(d.last_as<doc::XLine>(), {3, 4}, {1, 0});
  d.type({"xline", "a"});
  EXPECT_EQ(d.prompt(), "XLINE Enter angle of xline (0) or [Reference]:");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires a valid angle.");
  // The refused "abc" left the angle prompt open, so 30 answers it.
  d.type({"30", "0,0", ""});
  expect_line(d.last_as<doc::XLine>(), {0, 0}, {std::cos(M_PI / 6), 0.5});
  // The pick 5,5 lies on the source line and sets the reference to 45 degrees. The 10 typed next
  // is added to it, giving 55.
  d.type({"xline", "a", "r", "5,5"});
  EXPECT_EQ(d.prompt(), "XLINE Enter angle of xline <0>:");
  d.type({"10", "0,0", ""});
  expect_line(d.last_as<doc::XLine>(), {0, 0}, {std::cos(55 * M_PI / 180), std::sin(55 * M_PI / 180)});
  (*d.s.doc_mut())->header.mut().set("ANGDIR", doc::HVal::from_int(1));
  // With ANGDIR at 1 typed angles run clockwise, so the same answers now give 45 - 10 = 35
  // degrees.
  d.type({"xline", "a", "r", "5,5", "10", "0,0", ""});
  expect_line(d.last_as<doc::XLine>(), {0, 0}, {std::cos(35 * M_PI / 180), std::sin(35 * M_PI / 180)});
  d.type({"xline", "a", ""});  // Enter at the angle prompt ends without a line
  EXPECT_FALSE(d.running());
  const std::size_t n = d.count();
  // The source line, two horizontal lines and one each at 30, 55 and 35 degrees; the command ended
  // at the angle prompt added none.
  EXPECT_EQ(n, 6u);
  // Vertex and start point stay fixed while each end point adds a bisector: 0,1 gives 45 degrees
  // and -1,0 gives 90.
  d.type({"xline", "b", "0,0", "1,0", "0,1", "-1,0", ""});
  expect_line(d.last_as<doc::XLine>(), {0, 0}, {0, 1});
  EXPECT_EQ(d.count(), n + 2);
}

TEST(DrawXline, TypedRefusalsKeepTheState) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));
  ASSERT_TRUE(d.call("pline", R"({"vertices": [[10,0],[20,0],[20,10]]})"));
  d.type({"xline", "h", "abc"});
  EXPECT_EQ(d.last_echo(), "Invalid input.");
  EXPECT_EQ(d.prompt(), "XLINE Specify through point:");
  // The leading empty line ends the previous command, which is still waiting for a point. In the
  // new one, 5,5 hits nothing.
  d.type({"", "xline", "a", "r", "5,5"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  // This pick does hit something, the circle, so the message is about the type of object instead.
  d.type({"1,0"});
  EXPECT_EQ(d.last_echo(), "Select a line object.");
  // The polyline segment nearest the pick gives the reference: 90°, then 30 more.
  d.type({"20,5", "30", "0,0", ""});
  ASSERT_EQ(d.count(), 3u);
  expect_line(d.last_as<doc::XLine>(), {0, 0}, {std::cos(2 * M_PI / 3), std::sin(2 * M_PI / 3)});
  // The end point equals the vertex, so that arm has no direction. Only the end point is asked for
  // again.
  d.type({"xline", "b", "0,0", "1,0", "0,0"});
  EXPECT_EQ(d.last_echo(), "Invalid angle.");
  EXPECT_EQ(d.prompt(), "XLINE Specify angle end point:");
  // Enter first leaves the bisect session, and the one after "o" accepts the default distance 1.
  // The pick 15,0 selects the first segment and 15,-1 the side below it.
  d.type({"", "xline", "o", "", "15,0", "15,-1"});
  d.type({"50,50"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  d.type({""});
  // The base is the start of the picked segment, 10,0, moved down by 1; the failed pick in between
  // changed nothing.
  expect_line(d.last_as<doc::XLine>(), {10, -1}, {1, 0});
  EXPECT_EQ(d.count(), 4u);
}

TEST(DrawXline, TypedOffsetRemembersTheDistance) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[-10,0],[10,0]]})"));
  d.type({"xline", "o"});
  EXPECT_EQ(d.prompt(), "XLINE Specify offset distance or [Through] <1>:");
  d.type({"-2"});
  EXPECT_EQ(d.last_echo(), "Requires a non-negative distance.");
  // The refused -2 did not replace the default, so Enter still takes 1.
  d.type({"", "1,0"});
  EXPECT_EQ(d.prompt(), "XLINE Specify side to offset:");
  d.type({"5,-3", ""});
  // The side point only chooses the side: it is 3 below the line, but the offset is 1. The base is
  // the line's start -10,0 moved down.
  expect_line(d.last_as<doc::XLine>(), {-10, -1}, {1, 0});
  d.type({"xline", "o", "2.5", "1,0", "0,4", ""});
  expect_line(d.last_as<doc::XLine>(), {-10, 2.5}, {1, 0});
  d.type({"xline", "o"});
  EXPECT_EQ(d.prompt(), "XLINE Specify offset distance or [Through] <2.5>:");
  // Through mode takes the direction from the picked line and the given point itself as the base.
  d.type({"t", "1,0", "3,3", ""});
  expect_line(d.last_as<doc::XLine>(), {3, 3}, {1, 0});
  d.type({"xline", "o"});
  EXPECT_EQ(d.prompt(), "XLINE Specify offset distance or [Through] <Through>:");
  // Through was remembered as the new default, so Enter selects it and the command asks for a
  // point, not a side.
  d.type({"", "1,0"});
  EXPECT_EQ(d.prompt(), "XLINE Specify through point:");
  d.type({"7,7", ""});
  expect_line(d.last_as<doc::XLine>(), {7, 7}, {1, 0});
  // Through mode is stored as -1 in the variable that otherwise holds the distance, so whoever
  // reads it has to treat that value as a mode. The fallback 0 would expose a missing variable.
  EXPECT_EQ(d.drawing().header->f64("OFFSETDIST", 0), -1);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
