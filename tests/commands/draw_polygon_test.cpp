// POLYGON: scripted calls with their refusals, typed sessions (inscribed,
// circumscribed, on an edge), POLYSIDES and the remembered placement, and
// degenerate polygons refused.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Compares the vertices in order, so the starting corner and the direction count as well as the
// shape. On a size mismatch the assertion returns from this helper before indexing, but the
// calling test goes on.
void expect_vertices(const doc::LwPolyline& p, std::initializer_list<Vec2> want) {
  EXPECT_TRUE(p.closed);
  ASSERT_EQ(p.vertices.size(), want.size());
  std::size_t i = 0;
  for (const Vec2 w : want) {
    EXPECT_NEAR(p.vertices[i].p.x, w.x, 1e-9) << i;
    EXPECT_NEAR(p.vertices[i].p.y, w.y, 1e-9) << i;
    EXPECT_EQ(p.vertices[i].bulge, 0);
    ++i;
  }
}

TEST(DrawPolygon, ScriptedCalls) {
  struct Case {
    const char* params;
    const char* error;
  };
  // Side counts outside 3..1024 are refused, not clamped, and 5.0 is refused because it is written
  // as a fraction and not as an integer. An edge needs two points that differ.
  const Case refusals[] = {
      {R"({"sides": 3, "edge": [[0,0],[0,0]]})", "invalid parameters for `polygon`: edge endpoints must differ"},
      {R"({"sides": 3, "edge": [[0,0]]})", "invalid parameters for `polygon`: edge needs 2 points"},
      {R"({"sides": 2, "center": [0,0], "radius": 1})", "invalid parameters for `polygon`: sides must be 3..1024"},
      {R"({"sides": 0, "center": [0,0], "radius": 1})", "invalid parameters for `polygon`: sides must be 3..1024"},
      {R"({"sides": 5.0, "center": [0,0], "radius": 1})", "invalid parameters for `polygon`: sides must be 3..1024"},
      {R"({"sides": 1025, "center": [0,0], "radius": 1})", "invalid parameters for `polygon`: sides must be 3..1024"},
      {R"({"center": [0,0]})", "invalid parameters for `polygon`: `radius` (number) is required"},
      {R"({"center": [0,0], "radius": 0})", "invalid parameters for `polygon`: `radius` must be positive"},
      {R"({"radius": 1})", "invalid parameters for `polygon`: `center` ([x, y]) is required"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("polygon", c.params), c.error);
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.undo_steps(), 0u);
  }
  // An inscribed square of radius 5 has its corners at 5/√2 = √12.5, about 3.54, on both axes.
  const double h = std::sqrt(12.5);
  test::DrawSession d;
  ASSERT_TRUE(d.call("polygon", R"({"center": [0,0], "radius": 5})"));
  expect_vertices(d.last_as<doc::LwPolyline>(), {{h, -h}, {h, h}, {-h, h}, {-h, -h}});
  ASSERT_TRUE(d.call("polygon", R"({"sides": 4, "center": [0,0], "radius": 1, "inscribed": false})"));
  // For a circumscribed polygon the radius reaches the middle of the sides, so radius 1 gives
  // corners at ±1 and a side of 2.
  expect_vertices(d.last_as<doc::LwPolyline>(), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  ASSERT_TRUE(d.call("polygon", R"({"sides": 4, "edge": [[0,0],[1,0]]})"));
  // The remaining corners follow counterclockwise, so the polygon lies to the left of the edge's
  // direction.
  expect_vertices(d.last_as<doc::LwPolyline>(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ASSERT_TRUE(d.call("polygon", R"({"sides": 3, "center": [0,0], "radius": 2, "angle": 90})"));
  // `angle` turns the first corner to 90°, straight above the centre at the distance of the
  // radius.
  EXPECT_NEAR(d.last_as<doc::LwPolyline>().vertices[0].p.y, 2, 1e-12);
  EXPECT_EQ(d.undo_steps(), 4u);
  // Scripted calls do not store the side count, even though two sizes were used above; the typed
  // command does.
  EXPECT_FALSE(d.drawing().header->get("POLYSIDES"));
}

TEST(DrawPolygon, TypedInscribedHexagonAndCircumscribedSquare) {
  test::DrawSession d;
  d.type({"polygon 6 0,0 i 10"});
  const auto& hex = d.last_as<doc::LwPolyline>();
  ASSERT_EQ(hex.vertices.size(), 6u);
  // The first corner lies at 30° - 90° = -60° and the last at -120°, so both have the same height
  // and form the bottom edge.
  const double a0 = std::numbers::pi / 6 - std::numbers::pi / 2;
  EXPECT_NEAR(hex.vertices[0].p.x, 10 * std::cos(a0), 1e-9);
  EXPECT_NEAR(hex.vertices[0].p.y, 10 * std::sin(a0), 1e-9);
  EXPECT_NEAR(hex.vertices[0].p.y, hex.vertices[5].p.y, 1e-9);  // bottom edge horizontal
  EXPECT_EQ(d.drawing().header->i64("POLYSIDES", 0), 6);
  d.type({"pol 4 0,0 c 1"});
  expect_vertices(d.last_as<doc::LwPolyline>(), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  EXPECT_TRUE(d.s.last_polygon_circumscribed);
  // Enter keeps the remembered side count and placement.
  d.type({"polygon"});
  EXPECT_EQ(d.prompt(), "POLYGON Enter number of sides <4>:");
  d.type({"", "5,5"});
  EXPECT_EQ(d.prompt(), "POLYGON Enter an option or [Inscribed in circle/Circumscribed about circle] <C>:");
  // Enter takes the remembered placement, and the point 6,5 sets the radius by its distance from
  // the centre 5,5, which is 1.
  d.type({"", "6,5"});
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices.size(), 4u);
  d.type({"polygon 4 e 0,0 1,0"});
  expect_vertices(d.last_as<doc::LwPolyline>(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(d.undo_steps(), 4u);
}

TEST(DrawPolygon, TypedRefusals) {
  for (const char* sides : {"2", "+", "6.5", "1025", "abc"}) {
    test::DrawSession d;
    d.type({"polygon", sides});
    EXPECT_EQ(d.last_echo(), "Requires an integer between 3 and 1024.") << sides;
    // The count is asked again and the default is still 4, so a refused entry is not remembered.
    EXPECT_EQ(d.prompt(), "POLYGON Enter number of sides <4>:");
  }
  test::DrawSession d;
  d.type({"polygon"});
  // The text goes to the session directly so that its blanks reach the command; they and the plus
  // sign are accepted, though a plus sign alone was refused above.
  ASSERT_TRUE(d.s.input(Input::text(" +6 ")));
  EXPECT_EQ(d.drawing().header->i64("POLYSIDES", 0), 6);
  d.type({"0,0", "i", "0"});  // a polygon of no size
  EXPECT_EQ(d.last_echo(), "Value must be positive and nonzero.");
  // As a radius, a point equal to the centre is a distance of 0 and is refused like the typed 0.
  // The radius prompt stays open through all three refusals, so the 3 further down completes the
  // polygon.
  d.type({"0,0"});
  EXPECT_EQ(d.last_echo(), "Value must be positive and nonzero.");
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires numeric distance or point.");
  EXPECT_EQ(d.count(), 0u);
  d.type({"3"});
  EXPECT_EQ(d.count(), 1u);

  test::DrawSession e;
  e.type({"polygon 5 e 1,1 1,1"});
  EXPECT_EQ(e.last_echo(), "The edge end points must differ.");
  EXPECT_EQ(e.count(), 0u);
}

// A stored count of 2000 is shown unchanged in the prompt, but accepting it with Enter draws 1024
// sides and writes 1024 back to the header.
TEST(DrawPolygon, PolysidesDefaultIsClamped) {
  test::DrawSession d;
  {
    auto dr = d.s.doc_mut();
    ASSERT_TRUE(dr);
    (*dr)->header.mut().set("POLYSIDES", doc::HVal::from_int(2000));
  }
  d.type({"polygon"});
  EXPECT_EQ(d.prompt(), "POLYGON Enter number of sides <2000>:");
  d.type({"", "0,0", "i", "1"});
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices.size(), 1024u);
  EXPECT_EQ(d.drawing().header->i64("POLYSIDES", 0), 1024);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
