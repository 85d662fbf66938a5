// DONUT: the ring polyline, scripted refusals, and typed sessions that
// remember DONUTID and DONUTOD.
#include <gtest/gtest.h>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::PolyVertex;

TEST(DrawDonut, ScriptedCalls) {
  struct Case {
    const char* params;
    double r;
    double width;
    const char* error;
  };
  // The polyline runs along the middle of the ring: r is (inside + outside) / 4 and width is
  // (outside - inside) / 2. For 0.5 and 1 that is 0.375 and 0.25, which are also the diameters
  // used when none are given. An inside of 0 fills the disc.
  const Case cases[] = {
      {R"({"center": [0,0], "inside": 0.5, "outside": 1})", 0.375, 0.25, ""},
      {R"({"center": [0,0], "inside": 0, "outside": 2})", 0.5, 1, ""},
      {R"({"center": [0,0]})", 0.375, 0.25, ""},
      {R"({"center": [0,0], "inside": 2, "outside": 1})", 0, 0,
       "invalid parameters for `donut`: `inside` must not be larger than `outside`"},
      {R"({"center": [0,0], "outside": 0})", 0, 0, "invalid parameters for `donut`: `outside` must be positive"},
      {R"({"center": [0,0], "inside": -1})", 0, 0, "invalid parameters for `donut`: `inside` must be zero or positive"},
      {R"({"inside": 1})", 0, 0, "invalid parameters for `donut`: `center` ([x, y]) is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    // The scripted form ignores the remembered diameters.
    (*d.s.doc_mut())->header.mut().set("DONUTID", doc::HVal::from_real(7));
    // With the stored 7 in use, the row that gives no diameters would be refused, as 7 is larger
    // than the default outside of 1.
    EXPECT_EQ(d.refusal("donut", c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      continue;
    }
    const auto& p = d.last_as<doc::LwPolyline>();
    EXPECT_TRUE(p.closed);
    // Two vertices with bulge 1 are two half circles, and the second one exists only because the
    // polyline is closed.
    EXPECT_EQ(p.vertices, (std::vector<PolyVertex>{{{-c.r, 0}, 1, 0, 0}, {{c.r, 0}, 1, 0, 0}}));
    EXPECT_EQ(p.const_width, c.width);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawDonut, TypedSessionsRememberTheDiameters) {
  test::DrawSession d;
  d.type({"donut"});
  EXPECT_EQ(d.prompt(), "DONUT Specify inside diameter of donut <0.5000>:");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires a distance.");
  d.type({"2", "1"});
  EXPECT_EQ(d.prompt(), "DONUT Specify center of donut:");
  // Each centre places a donut until the empty line ends the command, and both donuts share one
  // undo step.
  d.type({"0,0", "10,0", ""});
  EXPECT_FALSE(d.running());
  ASSERT_EQ(d.count(), 2u);
  // Inside larger than outside gives the ring of the two swapped.
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices[0].p, (geom::Vec2{10 - 0.75, 0}));
  // Swapped to 1 and 2, the diameters give a radius of 3 / 4 = 0.75 and a width of 0.5.
  EXPECT_EQ(d.last_as<doc::LwPolyline>().const_width, 0.5);
  EXPECT_EQ(d.undo_steps(), 1u);
  // This run stores 3 and 4, which the next run must offer as its defaults.
  d.type({"donut", "3", "4", "0,0", ""});
  d.type({"donut"});
  EXPECT_EQ(d.prompt(), "DONUT Specify inside diameter of donut <3.0000>:");
  d.type({""});
  EXPECT_EQ(d.prompt(), "DONUT Specify outside diameter of donut <4.0000>:");
  d.type({"", "5,5", ""});
  // Empty answers take the stored values: (4 - 3) / 2 = 0.5 wide, with a radius of 7 / 4 = 1.75.
  EXPECT_EQ(d.last_as<doc::LwPolyline>().const_width, 0.5);
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices[0].p, (geom::Vec2{5 - 1.75, 5}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
