// CIRCLE and its variants: scripted calls with their refusals, typed
// sessions per construction, the remembered radius, tangent circles picked
// on objects, and one undo step per command.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;

// Runs CIRCLE and its variants from JSON and from typed lines, and checks the circle, the message,
// the undo steps and the radius kept in CIRCLERAD. That header value links one command to the
// next, because a typed radius question offers it as the default. This helper reads it and answers
// -1 when it is not set, so -1 means that nothing has been remembered. Tables use a new session
// for each row, while the other tests carry one session along and depend on the order of their
// commands.
double circlerad(const test::DrawSession& d) { return d.drawing().header->f64("CIRCLERAD", -1); }

TEST(DrawCircle, ScriptedCalls) {
  struct Case {
    const char* id;
    const char* params;
    Vec3 center;
    double radius;      // of the circle added
    const char* error;  // "" when accepted
  };
  // Two points are the ends of a diameter: [0,0] and [4,0] give centre (2,0) and radius 2. The
  // sign rule depends on the form: the plain command refuses a negative radius, while circle.cd
  // drops the sign, so a diameter of -4 gives radius 2.
  const Case cases[] = {
      {"circle", R"({"center": [1,2], "radius": 3})", {1, 2, 0}, 3, ""},
      {"circle", R"({"center": [1,2], "diameter": 3})", {1, 2, 0}, 1.5, ""},
      {"circle", R"({"p1": [0,0], "p2": [4,0]})", {2, 0, 0}, 2, ""},
      {"circle", R"({"p1": [1,0], "p2": [0,1], "p3": [-1,0]})", {0, 0, 0}, 1, ""},
      {"circle", R"({"center": [0,0]})", {}, 0, "invalid parameters for `circle`: `radius` or `diameter` is required"},
      {"circle",
       R"({"center": [0,0], "radius": 0})",
       {},
       0,
       "invalid parameters for `circle`: `radius` must be positive"},
      {"circle",
       R"({"center": [0,0], "radius": -2})",
       {},
       0,
       "invalid parameters for `circle`: `radius` must be positive"},
      {"circle",
       R"({"center": [0,0], "diameter": "x"})",
       {},
       0,
       "invalid parameters for `circle`: `diameter` must be positive"},
      {"circle", R"({"p1": [0,0]})", {}, 0, "invalid parameters for `circle`: give {center, radius} or {p1, p2[, p3]}"},
      {"circle", R"({"p1": [0,0], "p2": [0,0]})", {}, 0, "invalid parameters for `circle`: radius must be positive"},
      {"circle",
       R"({"p1": [0,0], "p2": [1,1], "p3": [2,2]})",
       {},
       0,
       "invalid parameters for `circle`: points are collinear"},
      {"circle.cd", R"({"center": [5,5], "diameter": -4})", {5, 5, 0}, 2, ""},
      {"circle.2p", R"({"p1": [0,0], "p2": [0,0]})", {}, 0, "invalid parameters for `circle`: radius must be positive"},
      {"circle.3p", R"({"p1": [1,0], "p2": [0,1], "p3": [-1,0]})", {0, 0, 0}, 1, ""},
      {"circle.cd",
       R"({})",
       {},
       0,
       "invalid parameters for `circle`: give {center, diameter}, {p1, p2} or {p1, p2, p3}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.params);
    test::DrawSession d;
    // Runs the command as well as checking its text; an accepted row expects the empty string and
    // finds its circle below.
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    ASSERT_EQ(d.count(), 1u);
    EXPECT_EQ(d.last_as<doc::Circle>().center, c.center);
    EXPECT_NEAR(d.last_as<doc::Circle>().radius, c.radius, 1e-12);
    EXPECT_EQ(d.undo_steps(), 1u);
    // The plain form leaves CIRCLERAD alone; the variants remember the radius.
    EXPECT_EQ(circlerad(d), std::string_view(c.id) == "circle" ? -1 : c.radius);
  }
}

TEST(DrawCircle, TypedCentreRadiusAndDiameter) {
  test::DrawSession d;
  d.type({"circle 0,0 5"});
  EXPECT_EQ(d.last_as<doc::Circle>().radius, 5);
  EXPECT_EQ(circlerad(d), 5);
  EXPECT_EQ(d.undo_steps(), 1u);
  // Enter takes the remembered radius, shown as the default.
  d.type({"c 3,3"});
  // The default comes from the circle drawn just before. In a drawing without CIRCLERAD the prompt
  // has no value in angle brackets.
  EXPECT_EQ(d.prompt(), "CIRCLE Specify radius of circle or [Diameter] <5.0000>:");
  d.type({""});
  EXPECT_EQ(d.last_as<doc::Circle>().center, (Vec3{3, 3, 0}));
  EXPECT_EQ(d.last_as<doc::Circle>().radius, 5);
  // The keyword switches the question to the diameter, so 10 is halved to radius 5.
  d.type({"circle 1,1 d 10"});
  EXPECT_EQ(d.last_as<doc::Circle>().radius, 5);
  // A point answers the radius question by its distance from the centre, here 4.
  d.type({"circle 0,0 4,0"});
  EXPECT_EQ(d.last_as<doc::Circle>().radius, 4);
  EXPECT_EQ(d.count(), 4u);
  // One step per circle: remembering the radius in CIRCLERAD does not add a step of its own.
  EXPECT_EQ(d.undo_steps(), 4u);
}

TEST(DrawCircle, TypedRefusalsKeepTheQuestion) {
  // The first message is for a value that was understood but is not above zero, the second for
  // text that gives no distance at all. "inf" belongs to the second group, so an infinite radius
  // never reaches the circle.
  const std::pair<const char*, const char*> cases[] = {
      {"-3", "Value must be positive and nonzero."},
      {"0", "Value must be positive and nonzero."},
      {"inf", "Requires numeric distance or second point."},
      {"abc", "Requires numeric distance or second point."},
      // A radius point on the centre would give a circle of no size.
      {"2,2", "Value must be positive and nonzero."},
  };
  for (const auto& [typed, message] : cases) {
    SCOPED_TRACE(typed);
    test::DrawSession d;
    d.type({"circle 2,2", typed});
    EXPECT_EQ(d.last_echo(), message);
    // The question stays open and still shows no default, so a refused value is not remembered.
    EXPECT_EQ(d.prompt(), "CIRCLE Specify radius of circle or [Diameter]:");
    EXPECT_EQ(d.count(), 0u);
  }
  test::DrawSession d;
  d.type({"circle 2,2", ""});  // no CIRCLERAD: the question stays
  EXPECT_TRUE(d.running());
  d.type({"1"});
  EXPECT_EQ(d.count(), 1u);
  // The radius 1 is remembered by now, but it answers only the radius question and not this one.
  d.type({"circle", ""});  // Enter at the centre question cancels
  EXPECT_EQ(d.last_echo(), "*Cancel*");
}

TEST(DrawCircle, TypedThreeAndTwoPoints) {
  test::DrawSession d;
  // Collinear third point: asked again; then a good one.
  d.type({"circle 3p 1,0 0,1 -1,2"});
  // (1,0), (0,1) and (-1,2) all lie on x + y = 1. Only the third point is asked for again; the
  // first two are kept, and (-1,0) then completes the unit circle.
  EXPECT_TRUE(d.running());
  EXPECT_EQ(d.prompt(), "CIRCLE Specify third point on circle:");
  d.type({"-1,0"});
  EXPECT_NEAR(d.last_as<doc::Circle>().radius, 1, 1e-12);
  d.type({"circle 2p 0,0 6,0"});
  EXPECT_EQ(d.last_as<doc::Circle>().center, (Vec3{3, 0, 0}));
  d.type({"circle 2p 1,1 1,1"});
  EXPECT_EQ(d.last_echo(), "Value must be positive and nonzero.");
  // Leaves the two-point command, which is still waiting after the refusal; otherwise the next
  // line would be taken as its answer.
  d.type({""});
  d.type({"circle.cd 0,0 10"});
  EXPECT_EQ(d.last_as<doc::Circle>().radius, 5);
  d.type({"circle.3p 0,0 1,1 2,2"});
  EXPECT_EQ(d.last_echo(), "Invalid arc or circle for these values.");
  d.type({"1,-1"});
  // One circle each from 3p, 2p, circle.cd and circle.3p; the refused points added nothing.
  EXPECT_EQ(d.count(), 4u);
}

TEST(DrawCircle, TangentTangentRadius) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[-10,0],[10,0]]})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,-10],[0,10]]})"));
  // Four circles of radius 1 touch both axes, one in each quadrant. The picks on the positive
  // halves choose the one centred at (1,1).
  d.type({"circle ttr 3,0 0,3 1"});
  ASSERT_EQ(d.count(), 3u);
  EXPECT_NEAR(d.last_as<doc::Circle>().center.x, 1, 1e-9);
  EXPECT_NEAR(d.last_as<doc::Circle>().center.y, 1, 1e-9);
  EXPECT_EQ(circlerad(d), 1);
  // Enter at the radius question takes CIRCLERAD.
  d.type({"circle.ttr -3,0 0,-3", ""});
  // The negative halves were picked and the radius 1 came from the command before, so the centre
  // is (-1,-1).
  EXPECT_NEAR(d.last_as<doc::Circle>().center.x, -1, 1e-9);
  // Nothing under the pick.
  d.type({"circle.ttr 50,50"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
  // Ends the command that is still asking for its first object before the scripted calls begin.
  d.type({""});

  // "FFFF" is a well-formed handle that names nothing, which is reported differently from a handle
  // that is not given.
  EXPECT_EQ(d.refusal("circle.ttr", R"({"h1": "FFFF", "p1": [0,0], "h2": "FFFF", "p2": [0,0], "radius": 1})"),
            "no such object");
  EXPECT_EQ(d.refusal("circle.ttr", R"({"p1": [0,0]})"), "invalid parameters for `circle.ttr`: `h1` is required");
  const std::string h1 = d.entities()[0]->handle.hex();
  const std::string h2 = d.entities()[1]->handle.hex();
  // Picks on the positive x half and the negative y half select the lower right quadrant, so
  // radius 2 puts the centre at (2,-2).
  auto r =
      d.call("circle.ttr", R"({"h1": ")" + h1 + R"(", "p1": [5,0], "h2": ")" + h2 + R"(", "p2": [0,-5], "radius": 2})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_NEAR(d.last_as<doc::Circle>().center.x, 2, 1e-9);
  EXPECT_NEAR(d.last_as<doc::Circle>().center.y, -2, 1e-9);

  // Lines at 60 degrees meeting at (3, -1), picked on their upper arms: the
  // circle lies 1.5 from both, in the corner the picks show, its touch
  // points on the arms' drawn parts.
  const geom::Vec2 corner{3, -1};
  const geom::Vec2 u1 = geom::Vec2::polar(std::numbers::pi / 9);
  const geom::Vec2 u2 = geom::Vec2::polar(std::numbers::pi / 9 + std::numbers::pi / 3);
  const auto arm = [&](geom::Vec2 u) {
    // Each line starts 2 units before the corner and ends 10 beyond it, so the two really cross
    // and form four corners; the picks, 4 units up the arms, have to select one.
    const geom::Vec2 a = corner - u * 2, b = corner + u * 10;
    return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}};
  };
  const doc::Handle l1 = *d.s.add_entity(arm(u1));
  const doc::Handle l2 = *d.s.add_entity(arm(u2));
  const geom::Vec2 p1 = corner + u1 * 4, p2 = corner + u2 * 4;
  // std::to_string writes six decimals, so the picks may lie slightly off the lines. The checks
  // below therefore use the exact directions u1 and u2.
  const auto pt = [](geom::Vec2 p) { return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "]"; };
  r = d.call("circle.ttr", R"({"h1": ")" + l1.hex() + R"(", "p1": )" + pt(p1) + R"(, "h2": ")" + l2.hex() +
                               R"(", "p2": )" + pt(p2) + R"(, "radius": 1.5})");
  ASSERT_TRUE(r) << r.error().display();
  const geom::Vec2 c = d.last_as<doc::Circle>().center.xy();
  for (const geom::Vec2 u : {u1, u2}) {
    // u has length 1, so its cross product with the offset from the corner is the distance to the
    // line, and the dot product is how far along the arm the touch point lies.
    EXPECT_NEAR(std::fabs(u.cross(c - corner)), 1.5, 1e-9) << "distance from the centre to a line";
    EXPECT_GT(u.dot(c - corner), 0) << "the touch point lies on the picked arm";
  }
  // The bisector makes 30 degrees with each line, so the centre is 1.5 / sin 30° = 3 from the
  // corner.
  EXPECT_NEAR(c.dist(corner), 1.5 / std::sin(std::numbers::pi / 6), 1e-9) << "the centre on the corner's bisector";
}

TEST(DrawCircle, TangentTangentTangent) {
  test::DrawSession d;
  // The closed call yields three separate lines, one per side of a 3-4-5 triangle. Its inscribed
  // circle has radius (3 + 4 - 5) / 2 = 1 and centre (1,1).
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[4,0],[0,3]], "closed": true})"));
  const auto es = d.entities();
  auto r =
      d.call("circle.ttt", R"({"h1": ")" + es[0]->handle.hex() + R"(", "p1": [2,0], "h2": ")" + es[1]->handle.hex() +
                               R"(", "p2": [2,1.5], "h3": ")" + es[2]->handle.hex() + R"(", "p3": [0,1.5]})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_NEAR(d.last_as<doc::Circle>().radius, 1, 1e-9);
  // The scripted three-tangent form does not set CIRCLERAD, unlike the typed
  // tangent-tangent-radius command.
  EXPECT_EQ(circlerad(d), -1);
  d.type({"circle.ttt 2,0 2,1.5 0,1.5"});
  EXPECT_NEAR(d.last_as<doc::Circle>().center.x, 1, 1e-9);
  EXPECT_EQ(d.count(), 5u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
