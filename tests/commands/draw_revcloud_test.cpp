// REVCLOUD: clouds along rectangles, polygons and freehand paths, objects
// converted in place (not on locked layers), the arc length remembered in
// REVCLOUDARCLEN, and typed sessions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Builds revision clouds from JSON parameters, typed answers and raw point input, and judges them
// mostly by vertex count, since each vertex starts one arc. The first test covers boundary forms,
// arc lengths and styles, and later ones cover the point limit and the conversion of existing
// objects. Refusals are checked for leaving the drawing as it was. The typed sessions share one
// drawing on purpose, because the arc length chosen by one command becomes the default of the
// next.
TEST(DrawRevcloud, ScriptedCalls) {
  struct Case {
    const char* id;
    const char* params;
    std::size_t vertices;
    double bulge;
    double end_width;
    const char* error;
  };
  // Arcs are counted side by side, not over the whole perimeter: at arc length 2 the sides of 10
  // take 5 arcs and the sides of 5 take 3, so 2 * (5 + 3) = 16. A side gets at least one arc,
  // which is why length 100 leaves 4. The polygonal row lists its corners clockwise and still gets
  // a positive bulge; only `reverse` flips the sign. The calligraphy end width is 0.15 times the
  // arc length, 0.3 here.
  const Case cases[] = {
      {"revcloud", R"({"p1": [0,0], "p2": [10,5], "arcLength": 1})", 30, 0.5, 0, ""},
      {"revcloud", R"({"p1": [0,5], "p2": [10,0], "arcLength": 1})", 30, 0.5, 0, ""},
      {"revcloud", R"({"p1": [0,0], "p2": [10,5], "arcLength": 100})", 4, 0.5, 0, ""},
      {"revcloud", R"({"p1": [0,0], "p2": [10,5], "arcLength": 1, "reverse": true})", 30, -0.5, 0, ""},
      {"revcloud", R"({"p1": [0,0], "p2": [10,5], "arcLength": 2, "style": "CALLIGRAPHY"})", 16, 0.5, 0.3, ""},
      {"revcloud.polygonal", R"({"points": [[0,0],[0,5],[10,5],[10,0]], "arcLength": 1})", 30, 0.5, 0, ""},
      {"revcloud.freehand", R"({"freehand": [[0,0],[10,0],[10,5],[0,5]], "arcLength": 0.5})", 60, 0.5, 0, ""},
      {"revcloud.freehand", R"({"freehand": [[0,0],[0.1,0],[0,0.1]], "arcLength": 1})", 3, 0.5, 0, ""},
      {"revcloud", R"({"points": [[0,0],[5,0],[10,0]]})", 0, 0, 0,
       "invalid parameters for `revcloud`: the boundary needs an area"},
      {"revcloud", R"({"arcLength": 1})", 0, 0, 0,
       "invalid parameters for `revcloud`: give {p1, p2}, {points}, {freehand} or {handle}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      continue;
    }
    const auto& p = d.last_as<doc::LwPolyline>();
    EXPECT_TRUE(p.closed);
    ASSERT_EQ(p.vertices.size(), c.vertices);
    EXPECT_EQ(p.vertices[0].bulge, c.bulge);
    EXPECT_EQ(p.vertices[0].end_width, c.end_width);
    // Counter-clockwise boundaries: the cloud starts at the lowest left corner.
    if (c.vertices == 30 && std::string_view(c.id) == "revcloud") {
      EXPECT_EQ(p.vertices[0].p, (Vec2{0, 0}));
    }
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawRevcloud, ScriptedBoundaryIsCapped) {
  test::DrawSession d;
  std::string params = R"({"points": [)";
  // The loop writes 20001 points. Alternating y between 0 and 1 gives the boundary an area, so the
  // count is what gets it refused.
  for (int i = 0; i <= 20000; ++i) params += (i ? ",[" : "[") + std::to_string(i) + "," + std::to_string(i % 2) + "]";
  params += "]}";
  EXPECT_EQ(d.refusal("revcloud", params), "invalid parameters for `revcloud`: too many points");
  EXPECT_EQ(d.count(), 0u);
}

TEST(DrawRevcloud, ConvertsObjectsButNotOnLockedLayers) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 5})"));
  ASSERT_TRUE(d.s.doc_mut());
  // The first entity of the session has handle 0x100. Its colour is changed directly in the
  // document to show later that the cloud takes it over.
  ASSERT_TRUE((*d.s.doc_mut())->modify_entity(doc::Handle(0x100), [](doc::Entity& e) {
    e.common.color = doc::Color::from_index(3);
  }));
  const auto r = d.call("revcloud", R"({"handle": "100", "arcLength": 1})");
  const doc::Handle cloud = d.handle_of(r);
  ASSERT_EQ(d.count(), 1u);
  EXPECT_EQ(d.last().handle, cloud);
  // The circumference is 2 * pi * 5 = 31.4, which rounds to 31 arcs of length 1.
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices.size(), 31u);
  EXPECT_EQ(d.last().common.color, doc::Color::from_index(3));
  // One step for the circle and one for the conversion; the direct colour change adds none.
  EXPECT_EQ(d.undo_steps(), 2u);

  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,1]]})"));
  EXPECT_EQ(d.refusal("revcloud", R"({"handle": "102"})"),
            "Select a closed polyline, circle, ellipse or closed spline.");
  ASSERT_TRUE(d.call("circle", R"({"center": [20,0], "radius": 5})"));
  const doc::Handle locked = d.last().handle;
  d.lock(locked);
  // Taken after the lock, so only the refused conversion could make these numbers differ.
  const std::size_t count = d.count();
  const std::size_t steps = d.undo_steps();
  EXPECT_EQ(d.refusal("revcloud", "{\"handle\": \"" + locked.hex() + "\"}"), "The object is on a locked layer.");
  EXPECT_EQ(d.count(), count);
  EXPECT_EQ(d.undo_steps(), steps);
  // Interactively the same: the circle stays, the machine waits for another pick.
  d.type({"revcloud", "o", "25,0"});
  // The pick at (25,0) lies on the circle, whose centre is at x = 20 with radius 5.
  EXPECT_EQ(d.last_echo(), "The object is on a locked layer.");
  EXPECT_TRUE(d.running());
  EXPECT_EQ(d.count(), count);
}

TEST(DrawRevcloud, TheFreehandPathEndsAfterTheCap) {
  test::DrawSession d;
  d.type({"revcloud.freehand"});
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(d.s.input(Input::point({static_cast<double>(i), static_cast<double>(i % 2)})));
  }
  EXPECT_TRUE(d.running());
  // The path took 20000 points and still ran; one more ends it without Enter and the cloud is
  // made.
  ASSERT_TRUE(d.s.input(Input::point({0, 100})));
  EXPECT_FALSE(d.running());
  const auto& p = d.last_as<doc::LwPolyline>();
  // No arc length is set in this test, so the count is given bounds instead of an exact value.
  EXPECT_GE(p.vertices.size(), 3u);
  EXPECT_LE(p.vertices.size(), 20000u);
}

TEST(DrawRevcloud, TypedSessions) {
  test::DrawSession d;
  (*d.s.doc_mut())->header.mut().set("MEASUREMENT", doc::HVal::from_int(1));
  // MEASUREMENT is set to 1 before the command starts, and the arc length then begins at 15.
  d.type({"revcloud"});
  EXPECT_EQ(d.last_echo(),
            "Minimum arc length: 15.0000   Maximum arc length: 15.0000   Style: Normal   Type: Rectangular");
  EXPECT_EQ(d.prompt(),
            "REVCLOUD Specify first corner point or [Arc length/Object/Rectangular/Polygonal/Freehand/Style] "
            "<Object>:");
  d.type({"a", "-1"});
  EXPECT_EQ(d.last_echo(), "Requires a positive value.");
  // The 1 answers the arc length question that the refused -1 left open.
  d.type({"1", "0,0", "10,5"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_echo(), "Revision cloud finished.");
  EXPECT_EQ(d.last_as<doc::LwPolyline>().vertices.size(), 30u);
  // The value is stored in the drawing's header, which is why the next command reports 1.0000
  // instead of 15.0000.
  EXPECT_EQ(d.drawing().header->f64("REVCLOUDARCLEN", 0), 1);

  d.type({"revcloud.polygonal"});
  EXPECT_EQ(d.last_echo(), "Minimum arc length: 1.0000   Maximum arc length: 1.0000   Style: Normal   Type: Polygonal");
  // All three points lie on one line, so Enter is refused, but they stay in the machine.
  d.type({"s", "c", "0,0", "5,0", "10,0", ""});
  EXPECT_EQ(d.last_echo(), "The revision cloud needs at least three points enclosing an area.");
  // Undo drops only (10,0); the two new points join (0,0) and (5,0) to enclose an area.
  d.type({"u", "10,5", "0,5", ""});
  EXPECT_FALSE(d.running());
  const auto& p = d.last_as<doc::LwPolyline>();
  EXPECT_EQ(p.vertices[0].end_width, 0.15);
  // Enter at the first prompt picks an object; Enter again cancels.
  d.type({"revcloud", "", ""});
  EXPECT_EQ(d.last_echo(), "*Cancel*");
  // The two finished clouds count; the cancelled command adds no step.
  EXPECT_EQ(d.undo_steps(), 2u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
