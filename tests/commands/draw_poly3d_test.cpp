// 3DPOLY: one entity written from the second point and rewritten in place
// after every point, Undo and Close; the scripted form with z values.
#include <gtest/gtest.h>

#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;

// Entries with fewer than two numbers, like [5], or of another type are skipped, and a missing z
// is read as 0. Two equal points are accepted here, whereas the typed command drops a repeated
// point.
TEST(Draw3dpoly, ScriptedCalls) {
  struct Case {
    const char* params;
    std::vector<Vec3> points;
    bool closed;
    const char* error;
  };
  const Case cases[] = {
      {R"({"points": [[0,0,0],[10,0,5],"x",[5]]})", {{0, 0, 0}, {10, 0, 5}}, false, ""},
      {R"({"points": [[0,0],[1,1]], "closed": true})", {{0, 0, 0}, {1, 1, 0}}, true, ""},
      {R"({"points": [[0,0],[0,0]]})", {{0, 0, 0}, {0, 0, 0}}, false, ""},
      {R"({"points": [[1,2,3]]})",
       {},
       false,
       "invalid parameters for `3dpoly`: `points` needs 2 or more [x,y,z] points"},
      {R"({"points": "0,0 1,1"})",
       {},
       false,
       "invalid parameters for `3dpoly`: `points` needs 2 or more [x,y,z] points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("3dpoly", c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      continue;
    }
    EXPECT_EQ(d.last_as<doc::Polyline3d>().points, c.points);
    EXPECT_EQ(d.last_as<doc::Polyline3d>().closed, c.closed);
  }
  test::DrawSession d;
  std::string params = R"({"points": [)";
  // This makes 20001 points. Going over the limit is reported with the same message as having too
  // few.
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + ",1]";
  params += "]}";
  EXPECT_EQ(d.refusal("3dpoly", params), "invalid parameters for `3dpoly`: `points` needs 2 or more [x,y,z] points");
}

TEST(Draw3dpoly, TypedOneEntityRewrittenInPlace) {
  test::DrawSession d;
  d.type({"3dpoly", "0,0"});
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.prompt(), "3DPOLY Specify endpoint of line or [Undo]:");
  d.type({"10,0"});
  ASSERT_EQ(d.count(), 1u);
  const doc::Handle h = d.last().handle;
  // The second 10,10 repeats the last point and is ignored, so three points are stored, not four.
  d.type({"10,10", "10,10"});
  ASSERT_EQ(d.count(), 1u);
  EXPECT_EQ(d.last().handle, h);
  EXPECT_EQ(d.last_as<doc::Polyline3d>().points.size(), 3u);
  // Close was missing from the prompt after a single point; with three points it is offered.
  EXPECT_EQ(d.prompt(), "3DPOLY Specify endpoint of line or [Close/Undo]:");
  d.type({"c"});
  EXPECT_FALSE(d.running());
  EXPECT_TRUE(d.last_as<doc::Polyline3d>().closed);
  EXPECT_EQ(d.undo_steps(), 1u);
  // Undo below two points takes the entity away again.
  d.type({"3dpoly", "0,0", "1,1", "u"});
  // The one entity left is the polyline of the first session; the new one fell to a single point
  // and is gone.
  EXPECT_EQ(d.count(), 1u);
  d.type({"2,2"});
  EXPECT_EQ(d.count(), 2u);
  // The point 2,2 brings the count back to two, and the entity is added afresh under a handle of
  // its own.
  EXPECT_NE(d.last().handle, h);
  d.type({"u", "u", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 1u);
  // The second command ends with nothing in the drawing, so it must not add an undo step to that
  // of the first.
  EXPECT_EQ(d.undo_steps(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
