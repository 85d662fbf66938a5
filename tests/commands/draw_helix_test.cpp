// HELIX: scripted calls with their refusals and typed sessions with the
// radius, diameter, turns, turn height and twist options.
#include <gtest/gtest.h>

#include <cmath>

#include "doc/helix.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

TEST(DrawHelix, ScriptedCalls) {
  struct Case {
    const char* params;
    doc::Helix want;
    const char* error;
  };
  using HC = doc::HelixConstrain;
  // With only a centre and base radius, the top radius is 1, the height 1 and the turns 3,
  // counterclockwise. The second row sits on the accepted edges: a top radius of 0, a negative
  // height and 500 turns, with 90 degrees stored as π/2. A base radius of 0 is refused although a
  // top radius of 0 is not.
  const Case cases[] = {
      {R"({"center": [1,2], "baseRadius": 1})", {{1, 2, 0}, 1, 1, 1, 3, 0, true, HC::Height}, ""},
      {R"({"center": [0,0], "baseRadius": 2, "topRadius": 0, "height": -5, "turns": 500, "ccw": false,
          "startAngle": 90})",
       {{0, 0, 0}, 2, 0, -5, 500, 1.5707963267948966, false, HC::Height},
       ""},
      {R"({"center": [0,0], "baseRadius": 1, "turns": 0})",
       {},
       "invalid parameters for `helix`: radii must be positive and turns in (0, 500]"},
      {R"({"center": [0,0], "baseRadius": 0})",
       {},
       "invalid parameters for `helix`: radii must be positive and turns in (0, 500]"},
      {R"({"center": [0,0], "baseRadius": 1, "topRadius": -1})",
       {},
       "invalid parameters for `helix`: radii must be positive and turns in (0, 500]"},
      {R"({"center": [0,0], "baseRadius": 1, "height": 2e12})",
       {},
       "invalid parameters for `helix`: sizes are out of range"},
      {R"({"center": [0,0]})", {}, "invalid parameters for `helix`: `baseRadius` (number) is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("helix", c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      continue;
    }
    // This compares the whole value exactly, including the constraint, which stays Height.
    EXPECT_EQ(d.last_as<doc::Helix>(), c.want);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawHelix, TypedSessions) {
  test::DrawSession d;
  d.type({"helix"});
  EXPECT_EQ(d.last_echo(), "Number of turns = 3.0000     Twist=CCW");
  // After the centre, three empty answers accept the defaults for base radius, top radius and
  // height.
  d.type({"0,0", "", "", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_as<doc::Helix>(), (doc::Helix{{0, 0, 0}, 1, 1, 1, 3, 0, true, doc::HelixConstrain::Height}));

  // A point answers two things at once: its distance from the centre is the base radius, 2, and
  // its direction is the start angle, 270 degrees or about 4.712.
  d.type({"helix", "0,0", "0,-2"});  // straight below the centre
  EXPECT_EQ(d.prompt(), "HELIX Specify top radius or [Diameter] <2.0000>:");
  d.type({"d", "4"});
  EXPECT_EQ(d.prompt(), "HELIX Specify helix height or [Axis endpoint/Turns/turn Height/tWist] <1.0000>:");
  // Zero turns is refused and the question stays, so the 500 typed next answers it.
  d.type({"t", "0"});
  EXPECT_EQ(d.last_echo(), "Turns must be in (0, 500].");
  d.type({"500", "w", "cw", "h", "2"});
  EXPECT_FALSE(d.running());
  const auto& h = d.last_as<doc::Helix>();
  EXPECT_NEAR(h.start_angle, 4.71238898038469, 1e-12);
  EXPECT_EQ(h.base_radius, 2);
  EXPECT_EQ(h.top_radius, 2);
  EXPECT_EQ(h.turns, 500);
  // The h option sets the height of one turn and finishes the command: 500 turns of 2 give 1000.
  EXPECT_EQ(h.height, 1000);
  EXPECT_FALSE(h.ccw);

  d.type({"helix", "0,0", "d", "4"});
  // A diameter of 4 is halved, and the top radius default follows the base radius.
  EXPECT_EQ(d.prompt(), "HELIX Specify top radius or [Diameter] <2.0000>:");
  // Unlike the base radius, the top radius may be 0, which makes a cone, and a negative height
  // runs downward.
  d.type({"0", "-5"});
  EXPECT_EQ(d.last_as<doc::Helix>().top_radius, 0);
  EXPECT_EQ(d.last_as<doc::Helix>().height, -5);
  d.type({"helix", "0,0", "0"});
  EXPECT_EQ(d.last_echo(), "Requires a positive distance.");
  // Three helices were finished; the fourth session is still waiting for a radius and adds no
  // step.
  EXPECT_EQ(d.undo_steps(), 3u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
