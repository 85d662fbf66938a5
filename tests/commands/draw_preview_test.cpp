// The rubber band of the drawing machines: what each shows for a cursor
// position at its main questions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Types command lines into a DrawSession, leaves the machine waiting at a question and compares
// what preview() returns for a cursor position with the expected entities. kinds() reduces a band
// to its type names in order, so the tables check which entities appear and in what sequence.
// Geometry is checked after each table on single bands. Each table row gets its own session, so an
// unfinished command cannot leak into the next row.
std::vector<std::string> kinds(const std::vector<doc::Entity>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.emplace_back(e.kind.type_name());
  return out;
}

TEST(DrawPreview, MachinesShowWhatAClickWouldMake) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    geom::Vec2 cursor;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"line"}, {1, 1}, {}},
      {{"line 0,0"}, {1, 1}, {"Line"}},
      {{"circle 0,0"}, {3, 4}, {"Circle", "Line"}},
      {{"circle 3p 1,0 0,1"}, {-1, 0}, {"Circle"}},
      {{"circle 3p 0,0 1,1"}, {2, 2}, {}},  // collinear: nothing
      {{"arc 1,0 0,1"}, {-1, 0}, {"Line", "Arc"}},
      {{"arc.sca 1,0 0,0"}, {0, 1}, {"Line", "Arc"}},
      {{"pline 0,0"}, {5, 0}, {"Line"}},
      {{"pline 0,0 a"}, {5, 5}, {"Polyline"}},
      {{"polygon 5 0,0 i"}, {0, 3}, {"Polyline"}},
      {{"rectang 0,0"}, {4, 2}, {"Polyline"}},
      {{"rectang 0,0"}, {4, 0}, {}},  // no area: nothing
      {{"ellipse 0,0 10,0"}, {5, 3}, {"Ellipse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    test::DrawSession d;
    d.type(c.lines);
    // Rows that want an empty band prove something only while the machine still waits for an
    // answer.
    ASSERT_TRUE(d.running());
    EXPECT_EQ(kinds(d.s.preview(c.cursor)), c.want);
  }
  test::DrawSession d;
  d.type({"pline 0,0 a"});
  const auto band = d.s.preview({5, 5});
  ASSERT_EQ(band.size(), 1u);
  // A bulge is the tangent of a quarter of the arc's angle. Leaving (0,0) along +x and ending at
  // (5,5) is a 90 degree turn, hence tan(pi/8).
  EXPECT_NEAR(band[0].kind.get_if<doc::LwPolyline>()->vertices[0].bulge, std::tan(std::numbers::pi / 8), 1e-12);
  // Enter ends the polyline, so the next line starts a command instead of answering the arc
  // question.
  d.type({""});
  d.type({"circle 0,0"});
  const auto circle = d.s.preview({3, 4});
  EXPECT_EQ(circle[0].kind.get_if<doc::Circle>()->radius, 5);
}

TEST(DrawPreview, SecondFamilyShowsWhatAClickWouldMake) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    geom::Vec2 cursor;
    std::vector<std::string> want;
  };
  // The band follows the question reached, not just the command: `helix 0,0` shows a circle, one
  // more answer turns it into a helix, and `donut 1` still lacks a diameter.
  const Case cases[] = {
      {{"ray"}, {1, 1}, {}},
      {{"ray 0,0"}, {1, 1}, {"Ray"}},
      {{"ray 0,0"}, {0, 0}, {}},
      {{"xline h"}, {1, 1}, {"Xline"}},
      {{"xline b 0,0 1,0"}, {0, 1}, {"Xline"}},
      {{"donut 1 2"}, {5, 5}, {"Polyline"}},
      {{"donut 1"}, {5, 5}, {}},
      {{"revcloud 0,0"}, {4, 2}, {"Polyline"}},
      {{"wipeout 0,0 4,0"}, {4, 4}, {"Polyline"}},
      {{"3dpoly 0,0"}, {4, 4}, {"Line"}},
      {{"helix 0,0"}, {1, 0}, {"Circle"}},
      {{"helix 0,0 1"}, {2, 0}, {"Helix"}},
      {{"spline 0,0"}, {4, 4}, {"Spline"}},
      {{"spline.cv 0,0"}, {4, 4}, {"Spline"}},
      {{"point"}, {1, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    test::DrawSession d;
    d.type(c.lines);
    ASSERT_TRUE(d.running());
    EXPECT_EQ(kinds(d.s.preview(c.cursor)), c.want);
  }
  // The donut in the rubber band is the one a click there adds.
  test::DrawSession d;
  d.type({"donut 1 3"});
  const auto band = d.s.preview({5, 5});
  ASSERT_EQ(band.size(), 1u);
  // Diameters 1 and 3 put the centre line at radius (1 + 3) / 4 = 1, so the first vertex lies one
  // unit left of (5,5).
  EXPECT_EQ(band[0].kind.get_if<doc::LwPolyline>()->vertices[0].p, (geom::Vec2{4, 5}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
