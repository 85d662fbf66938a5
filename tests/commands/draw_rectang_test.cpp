// RECTANG: scripted calls with their refusals, typed sessions with corner
// options (fillet, chamfer, width, thickness), rotation, dimensions and area,
// and one undo step per command.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
// Drives the rectangle command both with JSON parameters and with typed lines, and expects the
// same closed outlines from either way in. expect_points compares the corners by position and
// order, so the start corner and the direction of travel are part of the contract. Table rows run
// in sessions of their own, which lets them check absolute entity and undo counts. The last test
// keeps one session through a chain of refusals and defaults, so its lines depend on the ones
// before.
constexpr double kT = 0.41421356237309503;

// The size check must stay ahead of the loop, which indexes the vertices by the expected count. A
// failed ASSERT leaves only this helper, and the calling test goes on. The tolerance absorbs the
// rounding that a rotated rectangle brings.
void expect_points(const doc::LwPolyline& p, std::initializer_list<Vec2> want) {
  EXPECT_TRUE(p.closed);
  ASSERT_EQ(p.vertices.size(), want.size());
  std::size_t i = 0;
  for (const Vec2 w : want) {
    EXPECT_NEAR(p.vertices[i].p.x, w.x, 1e-9) << i;
    EXPECT_NEAR(p.vertices[i].p.y, w.y, 1e-9) << i;
    ++i;
  }
}

TEST(DrawRectang, ScriptedCalls) {
  struct Case {
    const char* params;
    std::initializer_list<Vec2> points;
    // Empty when the call must succeed; otherwise the exact refusal, and `points` is not looked
    // at.
    const char* error;
  };
  // Unrotated outlines start at the lower left and run counter-clockwise whichever corners are
  // given. Area 20 with length 5 gives breadth 4. With `dimensions`, `p2` only chooses the side:
  // (-1,-1) sends the 4 by 2 rectangle to (-4,-2). Chamfer [2, 1] cuts 2 off the horizontal edges
  // and 1 off the vertical ones, and a zero distance leaves the corners square. So does fillet 3,
  // as 3 + 3 exceeds the side of 5. At rotation 90 the length runs along +y.
  const Case cases[] = {
      {R"({"p1": [0,0], "p2": [10,5]})", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, ""},
      {R"({"p1": [10,5], "p2": [0,0]})", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, ""},
      {R"({"p1": [0,0], "area": 20, "length": 5})", {{0, 0}, {5, 0}, {5, 4}, {0, 4}}, ""},
      {R"({"p1": [0,0], "area": 20, "breadth": 2})", {{0, 0}, {10, 0}, {10, 2}, {0, 2}}, ""},
      {R"({"p1": [0,0], "dimensions": [4, 2], "p2": [-1,-1]})", {{-4, -2}, {0, -2}, {0, 0}, {-4, 0}}, ""},
      {R"({"p1": [0,0], "p2": [10,5], "chamfer": [2, 1]})",
       {{2, 0}, {8, 0}, {10, 1}, {10, 4}, {8, 5}, {2, 5}, {0, 4}, {0, 1}},
       ""},
      {R"({"p1": [0,0], "p2": [10,5], "chamfer": [2, 0]})", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, ""},
      {R"({"p1": [0,0], "p2": [10,5], "fillet": 3})", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, ""},
      {R"({"p1": [0,0], "p2": [-5,10], "rotation": 90})", {{0, 0}, {0, 10}, {-5, 10}, {-5, 0}}, ""},
      {R"({"p1": [0,0], "area": 20})", {}, "invalid parameters for `rectang`: area needs `length` or `breadth`"},
      {R"({"p1": [0,0], "area": 0, "length": 1})", {}, "invalid parameters for `rectang`: area must be positive"},
      {R"({"p1": [0,0], "p2": [3,0]})", {}, "invalid parameters for `rectang`: rectangle has no area"},
      {R"({"p1": [0,0]})", {}, "invalid parameters for `rectang`: `p2` ([x, y]) is required"},
      {R"({"p2": [1,1]})", {}, "invalid parameters for `rectang`: `p1` ([x, y]) is required"},
      {R"({"p1": [0,0], "p2": [1,1], "chamfer": [1, -1]})",
       {},
       "invalid parameters for `rectang`: `chamfer` distances must be zero or positive"},
      {R"({"p1": [0,0], "p2": [1,1], "fillet": -1})",
       {},
       "invalid parameters for `rectang`: `fillet` must be zero or positive"},
      {R"({"p1": [0,0], "p2": [1,1], "width": -1})",
       {},
       "invalid parameters for `rectang`: `width` must be zero or positive"},
      {R"({"p1": [0,0], "dimensions": [4]})", {}, "invalid parameters for `rectang`: dimensions: [length, width]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("rectang", c.params), c.error);
    // A refused call must leave neither an entity nor an undo step behind.
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    ASSERT_EQ(d.count(), 1u);
    expect_points(d.last_as<doc::LwPolyline>(), c.points);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawRectang, ScriptedFilletWidthElevationThickness) {
  test::DrawSession d;
  ASSERT_TRUE(
      d.call("rectang", R"({"p1": [0,0], "p2": [10,5], "fillet": 1, "width": 0.5, "elevation": 2, "thickness": 2})"));
  const auto& p = d.last_as<doc::LwPolyline>();
  ASSERT_EQ(p.vertices.size(), 8u);
  EXPECT_EQ(p.vertices[0].p, (Vec2{1, 0}));
  // Vertices come in pairs per side: the even ones start a straight edge, the odd ones start the
  // corner arc. kT is tan(22.5 degrees), the bulge of a quarter circle, and is compared exactly,
  // so its digits matter.
  const double bulges[] = {0, kT, 0, kT, 0, kT, 0, kT};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(p.vertices[i].bulge, bulges[i]) << i;
  EXPECT_EQ(p.const_width, 0.5);
  EXPECT_EQ(p.elevation, 2);
  EXPECT_EQ(d.last().common.thickness(), 2);
  EXPECT_EQ(d.undo_steps(), 1u);
  // The call before this one used thickness 2, so an explicit 0 has to win over it.
  ASSERT_TRUE(d.call("rectang", R"({"p1": [0,0], "p2": [1,1], "thickness": 0})"));
  EXPECT_EQ(d.last().common.thickness(), 0);
}

TEST(DrawRectang, TypedSessions) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    std::initializer_list<Vec2> points;
  };
  // Enter after `c 1` repeats the first chamfer distance. `r p 0,0 0,1` takes the angle from two
  // points, here 90 degrees. After `a 20`, `w 2` names the known side, so the length becomes 10.
  const Case cases[] = {
      {{"rectang 0,0 10,5"}, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
      {{"rec c 2 1 0,0 10,5"}, {{2, 0}, {8, 0}, {10, 1}, {10, 4}, {8, 5}, {2, 5}, {0, 4}, {0, 1}}},
      {{"rec c 1", "", "0,0 10,5"}, {{1, 0}, {9, 0}, {10, 1}, {10, 4}, {9, 5}, {1, 5}, {0, 4}, {0, 1}}},
      {{"rec 0,0 r 90 -5,10"}, {{0, 0}, {0, 10}, {-5, 10}, {-5, 0}}},
      {{"rec 0,0 r p 0,0 0,1 -5,10"}, {{0, 0}, {0, 10}, {-5, 10}, {-5, 0}}},
      {{"rec 0,0 d 4 2 -1,-1"}, {{-4, -2}, {0, -2}, {0, 0}, {-4, 0}}},
      {{"rec 0,0 a 20 l 5"}, {{0, 0}, {5, 0}, {5, 4}, {0, 4}}},
      {{"rec 0,0 a 20 w 2"}, {{0, 0}, {10, 0}, {10, 2}, {0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    test::DrawSession d;
    d.type(c.lines);
    EXPECT_FALSE(d.running()) << d.prompt();
    ASSERT_EQ(d.count(), 1u);
    expect_points(d.last_as<doc::LwPolyline>(), c.points);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
  test::DrawSession d;
  d.type({"rectang f 1 w 0.25 t 3 0,0 10,5"});
  const auto& p = d.last_as<doc::LwPolyline>();
  EXPECT_EQ(p.vertices.size(), 8u);
  EXPECT_EQ(p.const_width, 0.25);
  EXPECT_EQ(d.last().common.thickness(), 3);
}

TEST(DrawRectang, TypedRefusalsAndPrompts) {
  test::DrawSession d;
  d.type({"rectang"});
  EXPECT_EQ(d.prompt(), "RECTANG Specify first corner point or [Chamfer/Elevation/Fillet/Thickness/Width]:");
  d.type({"f", "abc"});
  EXPECT_EQ(d.last_echo(), "Requires a number.");
  // The bad answer changes nothing: the same question is still open for the next line.
  EXPECT_EQ(d.prompt(), "RECTANG Specify fillet radius for rectangles <0.0000>:");
  d.type({"-2", "0,0"});  // a negative fillet counts as none
  d.type({"r"});
  EXPECT_EQ(d.prompt(), "RECTANG Specify rotation angle or [Pick points] <0>:");
  // Turned by 90 degrees, (0,10) lies straight along the length axis from (0,0), so the breadth is
  // zero.
  d.type({"90", "0,10"});
  EXPECT_EQ(d.last_echo(), "The rectangle has no area.");
  d.type({"a", "-1"});
  EXPECT_EQ(d.last_echo(), "Value must be positive.");
  d.type({""});
  EXPECT_EQ(d.prompt(), "RECTANG Calculate rectangle dimensions based on [Length/Width] <Length>:");
  // The first Enter accepts Length, the second its default of 10, and the breadth follows as 100 /
  // 10 = 10.
  d.type({"", ""});  // area 100, length 10
  ASSERT_EQ(d.count(), 1u);
  const auto& p = d.last_as<doc::LwPolyline>();
  EXPECT_EQ(p.vertices.size(), 4u);
  // The rotation answered before the refusals still holds: 10 along +y and then 10 along -x puts
  // the third corner at (-10,10).
  EXPECT_NEAR(p.vertices[2].p.x, -10, 1e-9);
  EXPECT_NEAR(p.vertices[2].p.y, 10, 1e-9);
  d.type({"rectang", ""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  EXPECT_EQ(d.undo_steps(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
