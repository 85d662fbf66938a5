// CENTERMARK and CENTERLINE: crosses and centre lines on the CENTER linetype
// (loaded once), the extension from CENTEREXE or the drawing's units, and
// typed sessions.
#include <gtest/gtest.h>

#include <string>

#include "base/ascii.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;

// Checks the lines that CENTERMARK and CENTERLINE add: how far they reach past the object, which
// linetype they carry and what is refused. Lengths come out as the object's own size plus an
// extension at each end, taken from CENTEREXE when that is a number and otherwise from the
// drawing's units. This helper counts the linetypes named "center" in any letter case, which shows
// whether a command loaded a second one. The scripted tests refer to objects by handles counted
// from hexadecimal 100, so the order in which objects are created matters.
std::size_t center_linetypes(const doc::Drawing& d) {
  std::size_t n = 0;
  for (const auto& lt : *d.linetypes) n += ascii_iequals(lt.name, "center") ? 1 : 0;
  return n;
}

TEST(DrawCenter, MarksOfCirclesAndArcs) {
  struct Case {
    bool metric;
    const char* centerexe;  // "" for none
    const char* make_id;
    const char* make;
    double half;
  };
  // `half` is the radius plus the extension: 10 + 3.5 in a metric drawing, 10 + 0.12 otherwise. "
  // 2 " is read as 2 despite the blanks and gives 12, while "x" is no number and falls back to
  // 0.12.
  const Case cases[] = {
      {true, "", "circle", R"({"center": [0,0], "radius": 10})", 13.5},
      {false, "", "circle", R"({"center": [0,0], "radius": 10})", 10.12},
      {false, " 2 ", "circle", R"({"center": [0,0], "radius": 10})", 12},
      {false, "x", "circle", R"({"center": [0,0], "radius": 10})", 10.12},
      {false, "", "arc", R"({"center": [0,0], "radius": 5, "start": 0, "end": 90})", 5.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.make) + c.centerexe);
    test::DrawSession d;
    if (c.metric) {
      // Drops the drawing the session opened with, so the metric one is the only document.
      d.s.documents.clear();
      (void)d.s.new_drawing(/*metric=*/true);
    }
    if (*c.centerexe != '\0') (*d.s.doc_mut())->header.mut().set_str("CENTEREXE", c.centerexe);
    ASSERT_TRUE(d.call(c.make_id, c.make));
    auto r = d.call("centermark", R"({"handle": "100"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->find("handles")->if_array()->size(), 2u);
    const auto es = d.entities();
    ASSERT_EQ(es.size(), 3u);
    // The horizontal line is added before the vertical one, and both come after the marked object
    // at index 0.
    const auto* h = es[1]->kind.get_if<doc::Line>();
    const auto* v = es[2]->kind.get_if<doc::Line>();
    ASSERT_TRUE(h && v);
    EXPECT_NEAR(h->a.x, -c.half, 1e-12);
    EXPECT_NEAR(h->b.x, c.half, 1e-12);
    EXPECT_NEAR(v->a.y, -c.half, 1e-12);
    EXPECT_NEAR(v->b.y, c.half, 1e-12);
    EXPECT_EQ(es[1]->common.linetype, "CENTER");
    EXPECT_EQ(center_linetypes(d.drawing()), 1u);
  }
}

TEST(DrawCenter, ScriptedRefusalsAndLines) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));        // 100
  ASSERT_TRUE(d.call("line", R"({"points": [[10,4],[0,4]]})"));        // 101
  ASSERT_TRUE(d.call("line", R"({"points": [[-1,-1],[1,1]]})"));       // 102
  ASSERT_TRUE(d.call("line", R"({"points": [[-1,1],[1,-1]]})"));       // 103
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));  // 104
  struct Case {
    const char* id;
    const char* params;
    Vec3 a, b;
    const char* error;
  };
  // Handles 100 and 101 run in opposite directions at y = 0 and y = 4; the result lies midway at y
  // = 2 and reaches 0.12 past both ends, from -0.12 to 10.12. The number 258 is hexadecimal 102,
  // the same object the string "102" would name. A number written as 26.0 does not count as a
  // handle and is reported like a missing one.
  const Case cases[] = {
      {"centerline", R"({"h1": "100", "h2": "101"})", {-0.12, 2, 0}, {10.12, 2, 0}, ""},
      {"centerline", R"({"h1": 258, "h2": "103"})", {-1.12, 0, 0}, {1.12, 0, 0}, ""},
      {"centerline", R"({"h1": "100", "h2": "104"})", {}, {}, "Select a line."},
      {"centerline", R"({"h1": "100", "h2": "100"})", {}, {}, ""},
      {"centerline", R"({"h2": "100"})", {}, {}, "invalid parameters for `centerline`: `h1` is required"},
      {"centerline", R"({"h1": "100", "h2": 26.0})", {}, {}, "invalid parameters for `centerline`: `h2` is required"},
      {"centermark", R"({"handle": "100"})", {}, {}, "Select a circle or arc."},
      {"centermark", R"({"handle": "FFF"})", {}, {}, "no such object"},
      {"centermark", R"({})", {}, {}, "invalid parameters for `centermark`: `handle` or `handles` is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // The rows share one drawing, so the count is taken again before each call.
    const std::size_t n = d.count();
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
    // The row that gives the same line twice has no error and equal a and b, so it is checked for
    // acceptance only.
    if (*c.error != '\0' || c.a == c.b) continue;
    ASSERT_EQ(d.count(), n + 1);
    const auto& l = d.last_as<doc::Line>();
    EXPECT_NEAR(l.a.x, c.a.x, 1e-12);
    EXPECT_NEAR(l.a.y, c.a.y, 1e-12);
    EXPECT_NEAR(l.b.x, c.b.x, 1e-12);
    EXPECT_NEAR(l.b.y, c.b.y, 1e-12);
  }
  // Lines of no length define nothing.
  test::DrawSession e;
  ASSERT_TRUE(e.s.add_entity(doc::Line{{2, 2, 0}, {2, 2, 0}}));
  ASSERT_TRUE(e.s.add_entity(doc::Line{{2, 2, 0}, {2, 2, 0}}));
  EXPECT_EQ(e.refusal("centerline", R"({"h1": "100", "h2": "101"})"), "The lines do not define a center line.");
  // A drawing with its own Center linetype gets no second one.
  test::DrawSession f;
  doc::Linetype own;
  own.name = "Center";
  (*f.s.doc_mut())->linetypes.mut().push_back(own);
  ASSERT_TRUE(f.call("circle", R"({"center": [0,0], "radius": 1})"));
  ASSERT_TRUE(f.call("circle", R"({"center": [9,0], "radius": 1})"));
  auto r = f.call("centermark", R"({"handles": ["100", "101"]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find("handles")->if_array()->size(), 4u);
  EXPECT_EQ(center_linetypes(f.drawing()), 1u);
  // The new lines say CENTER although the drawing's own linetype is spelled Center, so looking a
  // linetype up by name has to ignore case.
  EXPECT_EQ(f.last().common.linetype, "CENTER");
}

TEST(DrawCenter, TypedSessions) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 1})"));
  ASSERT_TRUE(d.call("circle", R"({"center": [5,0], "radius": 1})"));
  // A circle selected beforehand is not marked: the command clears the selection and asks for a
  // pick.
  d.s.set_selection({doc::Handle(0x100)});
  d.type({"centermark"});
  EXPECT_TRUE(d.s.selection().empty());
  EXPECT_EQ(d.prompt(), "CENTERMARK Select circle or arc to add center mark:");
  d.type({"3,3"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  d.type({"1,0", "6,0", ""});
  // Two circles plus two lines for each of the two picked circles.
  EXPECT_EQ(d.count(), 6u);
  ASSERT_TRUE(d.call("line", R"({"points": [[0,10],[10,10]]})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,14],[10,14]]})"));
  // This point lies at 45 degrees on the second circle, away from the centre mark's horizontal and
  // vertical lines, so the pick finds the circle and not a line.
  d.type({"centerline", "5.7071067811865475,0.7071067811865476"});
  EXPECT_EQ(d.last_echo(), "Select a line.");
  d.type({"5,10"});
  EXPECT_EQ(d.prompt(), "CENTERLINE Select second line:");
  d.type({"5,14"});
  EXPECT_FALSE(d.running());
  EXPECT_NEAR(d.last_as<doc::Line>().a.y, 12, 1e-12);
  // Two circles, one CENTERMARK run, two lines and one CENTERLINE. Both circles marked in the same
  // run share a step.
  EXPECT_EQ(d.undo_steps(), 6u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
