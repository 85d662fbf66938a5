// LINE: scripted calls with their refusals, typed sessions with Undo and
// Close, deferred tangent first points, and one undo step per command.
#include <gtest/gtest.h>

#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;

TEST(DrawLine, ScriptedCalls) {
  struct Case {
    const char* params;
    std::size_t lines;  // added
    const char* error;  // "" when accepted
  };
  const Case cases[] = {
      {R"({"points": [[0,0],[10,0],[10,10]], "closed": true})", 3, ""},
      {R"({"points": [[0,0],[10,0]], "closed": true})", 1, ""},
      {R"({"points": ["0,0", {"x": 3, "y": 4}, [3,4], [6,0]]})", 2, ""},
      {R"({"points": [[1,1],[1,1]]})", 0, "invalid parameters for `line`: need at least 2 different points"},
      {R"({"points": [[1,1]]})", 0, "invalid parameters for `line`: need at least 2 points"},
      {R"({})", 0, "invalid parameters for `line`: `points` [[x,y],...] (2 or more) is required"},
      {R"({"points": [[0,0],[1,"a"]]})", 0,
       "invalid parameters for `line`: `points` [[x,y],...] (2 or more) is required"},
      {R"({"points": [[0,0],"nan,0"]})", 0,
       "invalid parameters for `line`: `points` [[x,y],...] (2 or more) is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    auto r = d.call("line", c.params);
    EXPECT_EQ(r ? std::string() : r.error().display(), c.error);
    EXPECT_EQ(d.count(), c.lines);
    EXPECT_EQ(d.undo_steps(), c.lines > 0 ? 1u : 0u);
    if (r) {
      EXPECT_EQ(r->find("handles")->if_array()->size(), c.lines);
    }
  }
}

TEST(DrawLine, ScriptedPointListIsCapped) {
  test::DrawSession d;
  std::string params = R"({"points": [)";
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + ",0]";
  params += "]}";
  EXPECT_EQ(d.refusal("line", params), "invalid parameters for `line`: `points` holds more than 20000 points");
  EXPECT_EQ(d.count(), 0u);
}

TEST(DrawLine, TypedChainWithUndoAndClose) {
  test::DrawSession d;
  d.type({"line", "0,0", "10,0", "10,0"});
  EXPECT_EQ(d.count(), 1u);  // the repeated point adds nothing
  EXPECT_EQ(d.prompt(), "LINE Specify next point or [Undo]:");
  d.type({"10,10"});
  EXPECT_EQ(d.prompt(), "LINE Specify next point or [Close/Undo]:");
  d.type({"5,5", "u"});
  EXPECT_EQ(d.count(), 2u);
  d.type({"0,10", "c"});
  EXPECT_FALSE(d.running());
  const auto es = d.entities();
  ASSERT_EQ(es.size(), 4u);
  EXPECT_EQ(*es[3]->kind.get_if<doc::Line>(), (doc::Line{Vec3{0, 10, 0}, Vec3{0, 0, 0}}));
  EXPECT_EQ(es[3]->common.layer, "0");
  EXPECT_EQ(d.undo_steps(), 1u);
  ASSERT_TRUE(d.s.undo().has_value());
  EXPECT_EQ(d.count(), 0u);
}

TEST(DrawLine, TypedRelativePointsAndRefusals) {
  test::DrawSession d;
  d.type({"l 1,1 @4,0 @0,3"});
  EXPECT_EQ(d.count(), 2u);
  EXPECT_EQ(d.last_as<doc::Line>().b, (Vec3{5, 4, 0}));
  d.type({"bogus"});
  EXPECT_EQ(d.last_echo(), "Point or option keyword required.");
  d.type({""});
  EXPECT_FALSE(d.running());
  // Undo down past the first point leaves LINE at its first prompt.
  d.type({"line 0,0 1,0 u u"});
  EXPECT_EQ(d.prompt(), "LINE Specify first point:");
  d.type({""});
  EXPECT_EQ(d.count(), 2u);
  EXPECT_EQ(d.undo_steps(), 1u);  // a LINE taken back to nothing records no step
}

TEST(DrawLine, DeferredTangentFirstPoint) {
  test::DrawSession d;
  d.type({"line"});
  SnapHit hit;
  hit.point = {0, 5};
  hit.kind = kSnapTangent;
  hit.deferred = DeferredSnap{DeferredGeom{DeferredGeom::Circle{{0, 0}, 5}}, {0, 5}, kSnapTangent};
  ASSERT_TRUE(d.s.input(Input::picked(hit)).has_value());
  EXPECT_EQ(d.count(), 0u);
  // A second point inside the circle has no tangent: the pick is kept.
  ASSERT_TRUE(d.s.cmdline("1,1").has_value());
  EXPECT_EQ(d.last_echo(), "No tangent line through that point; pick another point.");
  d.type({"10,5"});
  ASSERT_EQ(d.count(), 1u);
  const auto& l = d.last_as<doc::Line>();
  // The touch point lies on the circle and the line is perpendicular to its radius there.
  EXPECT_NEAR(std::hypot(l.a.x, l.a.y), 5, 1e-9);
  EXPECT_NEAR(l.a.x * (l.b.x - l.a.x) + l.a.y * (l.b.y - l.a.y), 0, 1e-9);
  EXPECT_EQ(d.s.last_point, (geom::Vec2{10, 5}));
  d.type({""});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
