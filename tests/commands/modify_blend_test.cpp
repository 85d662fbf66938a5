// BLEND: the chosen ends and outward directions, tangent and smooth
// bridges, the scripted refusals that add nothing, and typed sessions with
// the continuity question.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// Compares both coordinates within an absolute 1e-9, since directions and control points come from
// floating-point work. It uses EXPECT, so a mismatch is recorded and the calling test carries on.
void expect_near(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(ModifyBlend, CurveEnds) {
  using commands::reshape::curve_end;
  // Halfway along a line picks its end point.
  auto e = curve_end(doc::Line{{0, 0, 0}, {10, 0, 0}}, {5, 3});
  // ASSERT stops the test before the optional is dereferenced in the checks below.
  ASSERT_TRUE(e.has_value());
  expect_near(e->point, {10, 0});
  expect_near(e->dir, {1, 0});
  e = curve_end(doc::Line{{0, 0, 0}, {10, 0, 0}}, {1, 0});
  expect_near(e->point, {0, 0});
  // Near the start the outward direction runs against the line's own sense: the line goes towards
  // +x, so leaving it at (0, 0) means going towards -x.
  expect_near(e->dir, {-1, 0});
  // A clockwise polyline arc: the direction still points out of the curve.
  doc::LwPolyline pl;
  // Bulge -1 from (0, 0) to (2, 0) is a half circle of radius 1 about (1, 0), passing through (1,
  // 1). Travel is straight down on arrival at (2, 0) and straight up on leaving (0, 0); reversing
  // the latter to point outwards gives (0, -1) at both ends.
  pl.vertices = {{{0, 0}, -1, 0, 0}, {{2, 0}, 0, 0, 0}};  // clockwise half circle over the top
  e = curve_end(pl, {2, 0});
  expect_near(e->point, {2, 0});
  expect_near(e->dir, {0, -1});
  e = curve_end(pl, {0, 0});
  expect_near(e->dir, {0, -1});
  // A circle is closed and a text is no curve, so neither has an end to offer and the result is
  // empty.
  EXPECT_FALSE(curve_end(doc::Circle{{0, 0, 0}, 1}, {1, 0}).has_value());
  EXPECT_FALSE(curve_end(doc::Text{}, {0, 0}).has_value());
}

TEST(ModifyBlend, ScriptedBridgesAndRefusals) {
  test::DrawSession f;
  const Handle a = *f.s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
  const Handle b = *f.s.add_entity(doc::Line{{20, 5, 0}, {30, 5, 0}});
  const Handle c = *f.s.add_entity(doc::Circle{{50, 50, 0}, 2});
  const Handle d = *f.s.add_entity(doc::Line{{10, 0, 0}, {10, -5, 0}});
  // The two handles are written as quoted hex. Whatever is passed as rest must bring its own
  // leading comma, because it is pasted straight before the closing brace.
  const auto with = [](Handle h1, Handle h2, std::string rest) {
    return "{\"h1\": \"" + h1.hex() + "\", \"h2\": \"" + h2.hex() + "\"" + rest + "}";
  };
  struct Case {
    std::string params;
    const char* error;
  };
  // A handle of the wrong JSON type, here -1, gets the same message as an absent one. In the
  // coincidence case the picks (9, 0) and (10, -1) select the end of one line and the start of the
  // other, both at (10, 0), which leaves no gap to bridge.
  const Case cases[] = {
      {R"({"h2": "1", "p1": [0, 0], "p2": [0, 0]})", "invalid parameters for `blend`: `h1` is required"},
      {"{\"h1\": \"" + a.hex() + "\", \"h2\": -1}", "invalid parameters for `blend`: `h2` is required"},
      {with(a, b, R"(, "p2": [0, 0])"), "invalid parameters for `blend`: `p1` ([x, y]) is required"},
      {with(a, c, R"(, "p1": [9, 0], "p2": [52, 50])"), "Select an open line, arc, polyline, ellipse arc or spline."},
      {with(a, d, R"(, "p1": [9, 0], "p2": [10, -1])"), "The ends coincide."},
      {with(a, Handle{0xFFFF}, R"(, "p1": [9, 0], "p2": [0, 0])"), "no such object"},
  };
  // Taken after the four setup objects, so an unchanged count shows that a refusal left no partial
  // bridge behind.
  const std::size_t before = f.count();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    EXPECT_EQ(f.refusal("blend", k.params), k.error);
    EXPECT_EQ(f.count(), before);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
  auto r = f.call("blend", with(a, b, R"(, "p1": [9, 0], "p2": [21, 5])"));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  const auto& t = f.last_as<geom::Spline>();
  EXPECT_EQ(f.handle_of(r), f.last().handle);
  EXPECT_EQ(t.degree, 3u);
  // The gap runs from (10, 0) to (20, 5), so g is about 11.18. The cubic's inner control points
  // lie g/3, about 3.73, out along each end's direction: near (13.73, 0) and (16.27, 5).
  const double g = std::hypot(10.0, 5.0);
  ASSERT_EQ(t.control.size(), 4u);
  expect_near(t.control[1], {10 + g / 3, 0});
  expect_near(t.control[2], {20 - g / 3, 5});
  r = f.call("blend", with(a, b, R"(, "p1": [9, 0], "p2": [21, 5], "continuity": "SMOOTH")"));
  ASSERT_TRUE(r.has_value());
  const auto& s = f.last_as<geom::Spline>();
  EXPECT_EQ(s.degree, 5u);
  ASSERT_EQ(s.control.size(), 6u);
  // The quintic's third control point from each end is 2g/5, about 4.47, out and still on that
  // line's extension: near (14.47, 0) and (15.53, 5).
  expect_near(s.control[2], {10 + 2 * g / 5, 0});
  expect_near(s.control[3], {20 - 2 * g / 5, 5});
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyBlend, TypedTangentAndSmooth) {
  test::DrawSession f;
  ASSERT_TRUE(f.s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}}).has_value());
  ASSERT_TRUE(f.s.add_entity(doc::Line{{20, 5, 0}, {30, 5, 0}}).has_value());
  const Handle circle = *f.s.add_entity(doc::Circle{{50, 50, 0}, 2});
  (void)circle;
  f.type({"blend"});
  EXPECT_EQ(f.last_echo(), "Continuity = Tangent");
  // Nothing lies at (40, 40), while (52, 50) is on the circle's rim but the circle is closed. Both
  // picks are turned down and the command stays at its first pick, which is why the two line picks
  // further down still complete it.
  f.type({"40,40"});
  EXPECT_EQ(f.last_echo(), "*Invalid selection*");
  f.type({"52,50"});
  EXPECT_EQ(f.last_echo(), "Select an open curve.");
  f.type({"9,0", "21,5"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.last_as<geom::Spline>().degree, 3u);
  EXPECT_EQ(f.undo_steps(), 1u);
  // The continuity question, then the same ends with a quintic.
  f.type({"blendcurves", "CON", "s"});
  // Answering the continuity question must lead back to the first pick and not end the command.
  EXPECT_NE(f.prompt().find("Select first object"), std::string::npos);
  f.type({"9,0", "21,5"});
  EXPECT_EQ(f.last_as<geom::Spline>().degree, 5u);
  // A new run starts with tangent again; Enter after the first pick cancels.
  f.type({"blend"});
  EXPECT_EQ(f.last_echo(), "Continuity = Tangent");
  f.type({"9,0", ""});
  EXPECT_FALSE(f.running());
  // The two finished bridges account for both steps; the cancelled run adds none.
  EXPECT_EQ(f.undo_steps(), 2u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
