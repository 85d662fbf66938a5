// PLINE: scripted calls with their refusals, typed sessions with arc and
// line segments, widths, the arc options, Undo and Close, and one entity
// replaced in place (one undo step per command).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::PolyVertex;
using geom::Vec2;

// The table covers how many vertices survive and which calls are refused; the single call after it
// checks the values stored on a vertex.
TEST(DrawPline, ScriptedCalls) {
  struct Case {
    const char* params;
    // Expected vertex count; 0 marks a refused call, which must add neither an entity nor an undo
    // step.
    std::size_t vertices;
    const char* error;
  };
  // `points` works as another name for `vertices`. An entry that is no point, like the 7, is
  // skipped, so two vertices remain and the call succeeds. A string in place of the list gets the
  // same message as a list that is too short. Widths that are negative or not numbers are refused
  // under the name of their key.
  const Case cases[] = {
      {R"({"vertices": [[0,0], {"p": [10,0], "bulge": 1}, [10,10]]})", 3, ""},
      {R"({"points": [[0,0],[5,5]], "width": 2})", 2, ""},
      {R"({"vertices": [[0,0], 7, [1,1]], "closed": true})", 2, ""},
      {R"({"vertices": [[0,0]]})", 0, "invalid parameters for `pline`: `vertices` needs at least 2 points"},
      {R"({"vertices": "0,0 1,1"})", 0, "invalid parameters for `pline`: `vertices` needs at least 2 points"},
      {R"({})", 0, "invalid parameters for `pline`: `vertices` needs at least 2 points"},
      {R"({"vertices": [[0,0], {"p": [1,0], "startWidth": -1}]})", 0,
       "invalid parameters for `pline`: `startWidth` must be zero or positive"},
      {R"({"vertices": [[0,0], {"p": [1,0], "endWidth": "x"}]})", 0,
       "invalid parameters for `pline`: `endWidth` must be zero or positive"},
      {R"({"vertices": [[0,0],[1,0]], "width": -2})", 0,
       "invalid parameters for `pline`: `width` must be zero or positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("pline", c.params), c.error);
    EXPECT_EQ(d.count(), c.vertices > 0 ? 1u : 0u);
    EXPECT_EQ(d.undo_steps(), c.vertices > 0 ? 1u : 0u);
    if (c.vertices > 0) {
      EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices.size(), c.vertices);
    }
  }
  test::DrawSession d;
  ASSERT_TRUE(
      d.call("pline", R"({"vertices": [[0,0], {"p": [10,0], "bulge": 1, "startWidth": 2}, [10,10]], "closed": true})"));
  const auto& p = d.last_as<doc::LwPolyline>();
  EXPECT_TRUE(p.closed);
  // The fields are point, bulge, start width and end width. Giving just `startWidth` leaves the
  // end width at 0 and does not set a constant width.
  EXPECT_EQ(p.vertices[1], (PolyVertex{{10, 0}, 1, 2, 0}));
  EXPECT_EQ(p.const_width, 0);
}

TEST(DrawPline, ScriptedVertexListIsCapped) {
  test::DrawSession d;
  std::string params = R"({"vertices": [)";
  // Counting from 0 through 20000 makes 20001 points, one more than allowed. The list is refused
  // outright, not cut to the limit.
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + ",1]";
  params += "]}";
  EXPECT_EQ(d.refusal("pline", params), "invalid parameters for `pline`: `vertices` holds more than 20000 points");
}

// The polyline enters the drawing with its second vertex and is then rewritten for each further
// one. The handle must stay the same, since other code can refer to the entity by it.
TEST(DrawPline, TypedLinesAndArcsOneEntity) {
  test::DrawSession d;
  d.type({"pline 0,0"});
  EXPECT_EQ(d.last_echo(), "Current line-width is 0.0000");
  EXPECT_EQ(d.count(), 0u);
  d.type({"10,0"});
  EXPECT_EQ(d.count(), 1u);  // added at the second vertex
  const doc::Handle h = d.last().handle;
  d.type({"a", "10,10"});
  EXPECT_EQ(d.prompt(),
            "PLINE Specify endpoint of arc or "
            "[Angle/CEnter/CLose/Direction/Halfwidth/Line/Radius/Second pt/Undo/Width]:");
  d.type({"l", "0,10", "c"});
  EXPECT_FALSE(d.running());
  ASSERT_EQ(d.count(), 1u);
  EXPECT_EQ(d.last().handle, h);  // replaced in place
  const auto& p = d.last_as<doc::LwPolyline>();
  EXPECT_TRUE(p.closed);
  ASSERT_EQ(p.vertices.size(), 4u);
  // The arc leaves (10,0) tangent to +X and ends at (10,10): a half circle.
  EXPECT_NEAR(p.vertices[1].bulge, 1, 1e-12);
  // The bulge belongs to the vertex where a span starts, so this is the straight span drawn after
  // switching back with "l".
  EXPECT_EQ(p.vertices[2].bulge, 0);
  // Although the entity was rewritten several times, the command counts as one step, and a single
  // undo removes it entirely.
  EXPECT_EQ(d.undo_steps(), 1u);
  ASSERT_TRUE(d.s.undo().has_value());
  EXPECT_EQ(d.count(), 0u);
}

// With no span before it, the first arc heads along +X. An end point at (5,0) lies straight ahead,
// where no arc can be tangent, so the span becomes a line with bulge 0.
TEST(DrawPline, ArcStraightAheadAndClosingArc) {
  test::DrawSession d;
  d.type({"pline 0,0 a 5,0"});
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices[0].bulge, 0);
  d.type({"5,5", "cl"});
  const auto& p = d.last_as<doc::LwPolyline>();
  EXPECT_TRUE(p.closed);
  // The closing arc leaves (5,5) heading −X, tangent to the half circle before it.
  const auto segs = geom::Polyline{p.vertices, true}.segments();
  // The third segment is the closing one, from the last vertex back to the first; it exists
  // because the polyline is built as closed.
  ASSERT_EQ(segs.size(), 3u);
  const Vec2 t = segs[2].tangent(0);
  EXPECT_NEAR(t.x, -1, 1e-9);
  EXPECT_NEAR(t.y, 0, 1e-9);
}

TEST(DrawPline, WidthsAndHalfWidths) {
  test::DrawSession d;
  d.type({"pline 0,0 w 0 5 10,0 20,0", ""});
  const auto& taper = d.last_as<doc::LwPolyline>();
  EXPECT_EQ(taper.const_width, 0);
  // The taper from 0 to 5 applies to the first span alone. The next span carries on with the
  // ending width, 5 at both ends.
  EXPECT_EQ(taper.vertices[0], (PolyVertex{{0, 0}, 0, 0, 5}));
  EXPECT_EQ(taper.vertices[1], (PolyVertex{{10, 0}, 0, 5, 5}));

  d.type({"pline 0,0 w 2 2 10,0 20,0", ""});
  const auto& even = d.last_as<doc::LwPolyline>();
  // When all spans share one width it is stored once as the constant width, and the widths on the
  // vertices stay 0.
  EXPECT_EQ(even.const_width, 2);
  EXPECT_EQ(even.vertices[0].start_width, 0);

  d.type({"pline 0,0 h 1.5"});
  EXPECT_EQ(d.prompt(), "PLINE Specify ending half-width <1.5000>:");
  d.type({"", "10,0", ""});
  // Half-widths are doubled when stored: 1.5 at both ends makes a width of 3.
  EXPECT_EQ(d.last_as<doc::LwPolyline>().const_width, 3);
  d.type({"pline 0,0 w abc"});
  EXPECT_EQ(d.last_echo(), "Requires a distance.");
  // Three Enters: the starting width, the ending width, and the end of the command. With one
  // vertex only, nothing is added, so the count stays at the three polylines from before.
  d.type({"", "", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 3u);
}

TEST(DrawPline, ArcOptions) {
  const double r2 = std::sqrt(2.0);
  struct Case {
    std::initializer_list<std::string_view> lines;
    Vec2 end;
    double bulge;  // of the first span
  };
  // The bulge is the tangent of a quarter of the included angle, positive when counterclockwise:
  // 180° gives 1 and 90° gives about 0.414. In the second row (0,0) turns 90° clockwise around
  // (0,-5) and ends at (5,-5). In the third, radius 5 and 90° make a chord of 2 × 5 × sin 45° =
  // 5√2 in direction 0. A start direction of 90° ending at (10,0) bends over the top, which is
  // clockwise, hence -1. In the last row "l 5" extends the line from 10 to 15.
  const Case cases[] = {
      {{"pline 0,0 a a 180 10,0"}, {10, 0}, 1},
      {{"pline 0,0 a a -90 ce 0,-5"}, {5, -5}, -std::tan(std::numbers::pi / 8)},
      {{"pline 0,0 a a 90 r 5 0"}, {5 * r2, 0}, std::tan(std::numbers::pi / 8)},
      {{"pline 0,0 a ce 5,0 10,0"}, {10, 0}, 1},
      {{"pline 0,0 a ce 5,0 l 10"}, {10, 0}, 1},
      {{"pline 0,0 a d 90 10,0"}, {10, 0}, -1},
      {{"pline 0,0 a r 5 10,0"}, {10, 0}, 1},
      {{"pline 0,0 a s 5,5 10,0"}, {10, 0}, -1},
      {{"pline 0,0 10,0 l 5"}, {15, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    test::DrawSession d;
    d.type(c.lines);
    ASSERT_EQ(d.count(), 1u) << d.last_echo();
    const auto& v = d.last_as<doc::LwPolyline>().vertices;
    ASSERT_GE(v.size(), 2u);
    EXPECT_NEAR(v.back().p.x, c.end.x, 1e-9);
    EXPECT_NEAR(v.back().p.y, c.end.y, 1e-9);
    // The last span keeps its bulge on the vertex before last. In the final row that is the second
    // span, in the others the only one.
    EXPECT_NEAR(v[v.size() - 2].bulge, c.bulge, 1e-9);
    d.type({""});
  }
}

// A full 360° is outside the range, and 0.000000001 counts as zero. A radius of 1 spans at most 2
// and cannot reach (5,0). A centre on the start point leaves no radius.
TEST(DrawPline, ArcOptionRefusals) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    const char* message;
  };
  const Case cases[] = {
      {{"pline 0,0 a a 360"}, "The included angle must be between 0 and 360 degrees."},
      {{"pline 0,0 a a 0.000000001"}, "The included angle must be between 0 and 360 degrees."},
      {{"pline 0,0 a a xyz"}, "Requires an angle."},
      {{"pline 0,0 a a 5,5"}, "Requires an angle."},
      {{"pline 0,0 a r 0"}, "Requires a nonzero radius."},
      {{"pline 0,0 a r 1 5,0"}, "Invalid arc for these values."},
      {{"pline 0,0 a ce 0,0"}, "Invalid arc for these values."},
      {{"pline 0,0 l -2"}, "Requires a positive length."},
      {{"pline 0,0 x"}, "Point or option keyword required."},
  };
  for (const auto& [lines, message] : cases) {
    SCOPED_TRACE(*lines.begin());
    test::DrawSession d;
    d.type(lines);
    EXPECT_EQ(d.last_echo(), message);
    EXPECT_TRUE(d.running());
    // After a refusal there is still just the start point, so nothing may have been written.
    EXPECT_EQ(d.count(), 0u);
  }
}

// The first Undo goes from two vertices to one, too few for an entity, so it leaves the drawing.
// The second takes the start point too, and the command asks for it anew. In the end nothing has
// changed, so no undo step may be left.
TEST(DrawPline, UndoRemovesTheEntity) {
  test::DrawSession d;
  d.type({"pline 0,0 10,0"});
  EXPECT_EQ(d.count(), 1u);
  d.type({"u"});
  EXPECT_EQ(d.count(), 0u);
  d.type({"u"});
  EXPECT_EQ(d.prompt(), "PLINE Specify start point:");
  d.type({"0,0", ""});
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.undo_steps(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
