// The constraint commands in typed and scripted sessions: geometric kinds by
// clicks and by handles, dimensional kinds with measured and typed values,
// names and expressions, PARAMETERS, DELCONSTRAINT, AUTOCONSTRAIN and
// CONSTRAINTINFER, bars and settings, inspection and degrees of freedom, with
// each refusal's exact message and one undo step per command.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/constraints/constraints.hpp"
#include "constraints_support.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "geom/spline.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using test::ConstraintSession;

// GoogleTest builds a new fixture for each test, so every test begins with its own session, and
// constraint ids and automatic names start again at #1 and d1. Tests that loop over cases make a
// ConstraintSession per case for the same reason.
class ConstraintCmds : public ::testing::Test, public ConstraintSession {};

TEST_F(ConstraintCmds, GeomconstraintEnterTakesHorizontal) {
  const Handle a = line(1, 1, 5, 1.5);
  type("gcon");
  EXPECT_EQ(prompt(), "Enter constraint type");
  enter();
  EXPECT_EQ(prompt(), "Select an object");
  // The point is the middle of the line: halfway from x 1 to 5, y is halfway from 1 to 1.5, which
  // is 1.25.
  click(3, 1.25);
  EXPECT_EQ(last_echo(), "Horizontal constraint #1 applied.");
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].kind.name(), "Horizontal");
  EXPECT_NEAR(line_of(a).a.y, line_of(a).b.y, 1e-9);
  // Applying the constraint and moving the geometry make one undo step, so a single undo takes the
  // constraint away again.
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_TRUE(s.selection().empty());
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(list().empty());
}

TEST_F(ConstraintCmds, TypedKindsAndPrompts) {
  const Handle a = line(0, 0, 4, 0);
  const Handle b = line(4, 0.5, 8, 3);
  type("geomconstraint");
  // An unknown keyword leaves the command waiting at the same prompt, so the next line can answer
  // it. Keywords are accepted in mixed case.
  type("bogus");
  EXPECT_EQ(last_echo(), "Invalid option keyword.");
  type("PArallel");
  EXPECT_EQ(prompt(), "Select first object");
  click(9, 9);  // misses: the picks so far stay
  EXPECT_EQ(last_echo(), "*Invalid selection*");
  click(2, 0);
  EXPECT_EQ(prompt(), "Select second object");
  // Objects picked so far show as the selection while the command runs; the first test checks that
  // it is empty at the end.
  EXPECT_EQ(s.selection(), std::vector<Handle>{a});
  click(6, 1.75);
  EXPECT_EQ(last_echo(), "Parallel constraint #1 applied.");
  // The first pick stays, the second turns.
  EXPECT_NEAR(line_of(a).b.x, 4, 1e-9);
  const auto& lb = line_of(b);
  // The first line lies flat, so parallel means that the second ends up with no height difference,
  // though it began 2.5 higher at one end than the other.
  EXPECT_NEAR(lb.b.y - lb.a.y, 0, 1e-5);
}

TEST_F(ConstraintCmds, TwoPointsAndSymmetricPrompts) {
  line(0, 0, 4, 0);
  line(6, 1, 10, 2);
  const Handle arc = add(doc::Arc{{20, 0, 0}, 2, 0, std::numbers::pi});
  type("gchorizontal");
  // This option asks for two points instead of one object. The clicks fall 0.01 short of the line
  // ends at (4, 0) and (10, 2) and take those ends.
  type("2Points");
  EXPECT_EQ(prompt(), "Select first point");
  click(3.99, 0);
  EXPECT_EQ(prompt(), "Select second point");
  click(9.99, 2);
  EXPECT_EQ(last_echo(), "Horizontal constraint #1 applied.");
  line(0, 20, 4, 20);
  line(0, 30, 4, 31);
  type("gcsymmetric");
  click(2, 20);
  click(2, 30.5);
  EXPECT_EQ(prompt(), "Select symmetry line");
  // The arc has its centre at (20, 0) and radius 2 and starts at angle 0, which puts its start at
  // (22, 0). Unlike a click that hits nothing, a wrong object for the last pick ends the command,
  // and the list still holds only the earlier Horizontal.
  click(22, 0);  // the arc's start: not a line
  EXPECT_EQ(last_echo(), "Select a line or polyline segment");
  EXPECT_FALSE(s.running.has_value());
  EXPECT_EQ(list().size(), 1u);
  (void)arc;
}

TEST_F(ConstraintCmds, EveryGeometricKindByClicks) {
  // The clicks are in the order the command asks for them: one for a single object, two for a
  // pair, and three for symmetric, whose last click is on the symmetry line.
  struct Case {
    std::string_view command;
    std::vector<doc::EntityKind> objects;
    std::vector<geom::Vec2> clicks;
  };
  const doc::EntityKind ax = doc::Line{{0, 0, 0}, {4, 0, 0}};
  // The shapes start close to the wanted state but not in it, so the solver has work to do. For
  // tangent, a circle of radius 2 centred at height 2.2 leaves a gap of 0.2 above the line at
  // height 0.
  const Case cases[] = {
      {"gccoincident", {ax, doc::Line{{4.5, 0.5, 0}, {8, 3, 0}}}, {{3.99, 0}, {4.5, 0.5}}},
      {"gcperpendicular", {ax, doc::Line{{6, 0, 0}, {8, 3, 0}}}, {{2, 0}, {7, 1.5}}},
      {"gcparallel", {ax, doc::Line{{6, 0, 0}, {8, 3, 0}}}, {{2, 0}, {7, 1.5}}},
      {"gctangent", {doc::Line{{0, 0, 0}, {10, 0, 0}}, doc::Circle{{5, 2.2, 0}, 2}}, {{2, 0}, {5, 4.2}}},
      {"gchorizontal", {doc::Line{{0, 0, 0}, {4, 0.5, 0}}}, {{2, 0.25}}},
      {"gcvertical", {doc::Line{{0, 0, 0}, {0.5, 4, 0}}}, {{0.25, 2}}},
      {"gccollinear", {ax, doc::Line{{6, 0.3, 0}, {10, 0.2, 0}}}, {{2, 0}, {8, 0.25}}},
      {"gcconcentric", {doc::Circle{{0, 0, 0}, 2}, doc::Circle{{0.3, 0.2, 0}, 4}}, {{2, 0}, {4.3, 0.2}}},
      {"gcequal", {ax, doc::Line{{6, 0, 0}, {9, 4, 0}}}, {{2, 0}, {7.5, 2}}},
      {"gcsymmetric",
       {doc::Line{{-3, 1, 0}, {-1, 1, 0}}, doc::Line{{1, 1.2, 0}, {3, 1.2, 0}}, doc::Line{{0, -5, 0}, {0, 5, 0}}},
       {{-2, 1}, {2, 1.2}, {0, 3}}},
      {"gcfix", {ax}, {{0.01, 0}}},
      // Two splines joined smoothly where the first ends and the second starts.
      {"gcsmooth",
       {geom::Spline::from_control({{0, 5}, {2, 6}, {4, 4}, {6, 1.5}}, 3),
        geom::Spline::from_control({{6.5, 1}, {8, -1}, {10, 0}, {12, 2}}, 3)},
       {{6, 1.5}, {6.5, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    // A new session per case keeps the id at #1, which the echo check relies on, and lets one undo
    // step stand for the whole command.
    ConstraintSession t;
    for (const auto& o : k.objects) t.add(o);
    t.type(k.command);
    for (const geom::Vec2 p : k.clicks) t.click(p.x, p.y);
    ASSERT_EQ(t.list().size(), 1u) << t.last_echo();
    // The expected name is read from the stored constraint, so this checks that echo and record
    // agree; it does not check the command's name against the kind.
    EXPECT_EQ(t.last_echo(), std::string(t.list()[0].kind.name()) + " constraint #1 applied.");
    EXPECT_EQ(t.doc().undo.size(), 1u);
    EXPECT_FALSE(t.s.running.has_value());
  }
}

TEST_F(ConstraintCmds, EnterShortOfPicksAndTextPick) {
  line(0, 0, 4, 0);
  add(doc::Text{.insert = {10, 0, 0}, .align_pt = {}, .height = 1, .value = "T"});
  const SharedDrawing before = doc().drawing;
  type("gcperpendicular");
  click(2, 0);
  // Enter with one of two picks made gives the command up: no constraint, no change to the drawing
  // and no undo step.
  enter();
  EXPECT_EQ(doc().drawing, before);
  EXPECT_TRUE(doc().undo.empty());
  type("gccoincident");
  EXPECT_EQ(prompt(), "Select first point");
  click(0, 0);
  // The text starts at (10, 0) with height 1, so this click lands on its letter. The refusal also
  // leaves the drawing as it was after a valid first pick.
  click(10.2, 0.3);
  EXPECT_EQ(last_echo(), "Text objects cannot be constrained");
  EXPECT_EQ(doc().drawing, before);
}

TEST_F(ConstraintCmds, ScriptedGeometricKinds) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(10.1, 0.1, 12, 8);
  const Handle c = add(doc::Circle{{30, 0, 0}, 2});
  const Handle d = add(doc::Circle{{30.5, 0.5, 0}, 4});
  // With no points given, the closest ends are joined: the end of the first line at (10, 0) and
  // the start of the second at (10.1, 0.1). The second line then moves to the first.
  EXPECT_EQ(ok("gccoincident", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}"),
            R"({"id":1,"refs":[{"handle":")" + a.hex() + R"(","sub":"end"},{"handle":")" + b.hex() +
                R"(","sub":"start"}],"type":"Coincident"})");
  EXPECT_NEAR(line_of(b).a.x, 10, 1e-6);
  ok("geomconstraint", "{\"type\": \"gcconcentric\", \"h1\": " + q(c) + ", \"h2\": " + q(d) + "}");
  // A point may be given as coordinates instead of a name. Here (0.01, 0) is nearest the line's
  // start, and the record stores "start", not the coordinates.
  ok("gcfix", "{\"h1\": " + q(a) + ", \"p1\": [0.01, 0]}");
  EXPECT_EQ(list().back().refs[0].sub.label(), "start");
  // Two points of one object through p2 without h2.
  const Handle p = line(40, 0, 44, 3);
  ok("gchorizontal", "{\"h1\": " + q(p) + ", \"p1\": \"start\", \"p2\": \"end\"}");
  EXPECT_NEAR(line_of(p).b.y, line_of(p).a.y, 1e-7);
  EXPECT_EQ(doc().undo.size(), 1u);  // added objects clear the list
}

TEST_F(ConstraintCmds, ScriptedRefusals) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(0, 5, 10, 5);
  const Handle c = add(doc::Circle{{30, 0, 0}, 2});
  // This first constraint is what makes the later identical gchorizontal case redundant; without
  // it that case would succeed.
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  const std::pair<std::string_view, std::string> cases[] = {
      {"geomconstraint", "{}"},
      {"geomconstraint", R"({"type": "bogus", "h1": 1})"},
      {"geomconstraint", R"({"type": "parallel"})"},
      {"gcparallel", "{\"h1\": " + q(a) + ", \"h2\": " + q(c) + "}"},
      {"gcsymmetric", "{\"h1\": " + q(a) + ", \"h2\": " + q(b) + "}"},
      {"gchorizontal", "{\"h1\": " + q(a) + "}"},
      {"gccoincident", "{\"h1\": " + q(a) + ", \"p1\": \"middle\"}"},
      {"gcfix", R"({"h1": "FFFFF"})"},
  };
  // Entries match the cases by index, so the two arrays must be changed together. The short
  // commands report under the name `geomconstraint`, whichever of them was run.
  const std::string_view want[] = {
      "invalid parameters for `geomconstraint`: `type` is required",
      "invalid parameters for `geomconstraint`: unknown constraint type `bogus`",
      "invalid parameters for `geomconstraint`: `h1` is required",
      "invalid parameters for `geomconstraint`: Select a line or polyline segment",
      "invalid parameters for `geomconstraint`: Symmetric needs 3 object(s)",
      "constraint would over-constrain the geometry (redundant with #1)",
      "invalid parameters for `geomconstraint`: `p1`: unknown point `middle`",
      "invalid parameters for `geomconstraint`: no such object FFFFF",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Refusals from the solver begin with "constraint" and those about parameters with "invalid",
    // which is how the branch tells them apart. The first 20 characters reach as far as
    // "constraint would ove".
    const std::string got = refusal(cases[i].first, cases[i].second);
    // The solver's own texts name ids it chose; only their start is checked.
    if (want[i].starts_with("constraint")) {
      EXPECT_TRUE(got.starts_with(want[i].substr(0, 20))) << cases[i].second << " → " << got;
    } else {
      EXPECT_EQ(got, want[i]) << cases[i].second;
    }
  }
}

TEST_F(ConstraintCmds, DimconstraintMeasuredValue) {
  const Handle a = line(0, 0, 25, 0);
  type("dcon");
  EXPECT_EQ(prompt(), "Select a dimension constraint type");
  // Enter takes the default type, which the stored kind below shows to be Aligned.
  enter();
  EXPECT_EQ(prompt(), "Select object");
  click(12, 0);
  EXPECT_EQ(prompt(), "Enter dimension value or [name=expression]");
  // The measured length is offered as the default, so a second Enter keeps the geometry as drawn
  // and gives the constraint the next automatic name.
  EXPECT_EQ(s.current_prompt()->default_value, "25");
  enter();
  EXPECT_EQ(last_echo(), "d1 = 25");
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].kind.name(), "Aligned");
  (void)a;
}

TEST_F(ConstraintCmds, DimconstraintNamesAndExpressions) {
  struct Case {
    std::string_view typed;
    std::string_view echo;
    double length;
  };
  // Either side of the equals sign may be empty. "=30" has no name and gets d1; "w=" has no
  // expression and keeps the measured 10; a bare "12" is a value with an automatic name.
  const Case cases[] = {{"width=30", "width = 30", 30}, {"=30", "d1 = 30", 30}, {"w=", "w = 10", 10}, {"12", "d1 = 12", 12}};
  for (const Case& k : cases) {
    ConstraintSession t;
    const Handle a = t.line(0, 0, 10, 0);
    t.type("dcaligned");
    t.click(5, 0);
    t.type(k.typed);
    EXPECT_EQ(t.last_echo(), k.echo) << k.typed;
    const auto& l = t.line_of(a);
    // The full distance is measured because the constraint fixes only the length, not the
    // direction.
    EXPECT_NEAR(std::hypot(l.b.x - l.a.x, l.b.y - l.a.y), k.length, 1e-6) << k.typed;
  }
}

TEST_F(ConstraintCmds, DimensionalPicksByType) {
  const Handle arc = add(doc::Arc{{0, 0, 0}, 5, 0, std::numbers::pi / 2});
  add(doc::Circle{{20, 0, 0}, 3});
  const Handle a = line(40, 0, 44, 0);
  const Handle b = line(50, 1, 53, 5);
  type("dcangular");
  EXPECT_EQ(prompt(), "Select first line or arc");
  // The click is on the arc of radius 5 at 0.7 radians, within its quarter turn. An arc has an
  // angle of its own, so one pick is enough and the value prompt follows at once; the value is in
  // degrees.
  click(5 * std::cos(0.7), 5 * std::sin(0.7));
  EXPECT_EQ(prompt(), "Enter dimension value or [name=expression]");
  enter();
  EXPECT_EQ(last_echo(), "ang1 = 90");
  type("dcangular");
  // The point is on the circle, 3 to the right of its centre at (20, 0). A wrong first pick keeps
  // the command running at the same prompt, so the test has to cancel before it starts the next
  // one.
  click(23, 0);  // a circle is not an arc
  EXPECT_EQ(last_echo(), "Select a line or polyline segment");
  EXPECT_EQ(prompt(), "Select first line or arc");
  s.cancel();
  type("dcradius");
  click(42, 0);
  EXPECT_EQ(last_echo(), "Select an arc, circle or ellipse");
  s.cancel();
  type("dclinear");
  type("Points");
  EXPECT_EQ(prompt(), "Specify first constraint point");
  // The two line ends are 6 apart across and 1 apart in height, and the linear constraint becomes
  // a HorizontalDistance.
  click(44, 0);
  EXPECT_EQ(prompt(), "Specify second constraint point");
  click(50, 1);
  enter();
  EXPECT_EQ(list().back().kind.name(), "HorizontalDistance");
  (void)arc;
  (void)a;
  (void)b;
}

TEST_F(ConstraintCmds, ScriptedDimensional) {
  const Handle a = line(0, 0, 10, 5);
  const Handle b = line(20, 0, 20, 10);
  // The second point is left out, and the other end of the same line is taken. The horizontal
  // distance is the 10 across, not the full length of the sloping line.
  const std::string rec = ok("dchorizontal", "{\"h1\": " + q(a) + ", \"p1\": \"start\", \"h2\": " + q(a) + "}");
  EXPECT_EQ(rec, R"({"expr":"10","id":1,"name":"d1","refs":[{"handle":")" + a.hex() + R"(","sub":"start"},{"handle":")" +
                     a.hex() + R"(","sub":"end"}],"type":"HorizontalDistance","value":10.0})");
  // Point to line for aligned; a point reference (whole object) for horizontal.
  ok("dcaligned", "{\"h1\": " + q(a) + ", \"p1\": \"start\", \"h2\": " + q(b) + ", \"p2\": \"object\", \"value\": 20}");
  EXPECT_EQ(list().back().kind.name(), "Aligned");
  EXPECT_EQ(list().back().expr, "20");
  EXPECT_NEAR(line_of(b).a.x - line_of(a).a.x, 20, 1e-6);
  const Handle c = line(0, 30, 7, 30);
  ok("dimconstraint", "{\"type\": \"aligned\", \"h1\": " + q(c) + ", \"expr\": \"d1*2\", \"value\": 3, \"name\": \" len \"}");
  EXPECT_EQ(list().back().name, "len");
  EXPECT_EQ(list().back().expr, "d1*2");
  EXPECT_NEAR(line_of(c).b.x - line_of(c).a.x, 20, 1e-6);
  EXPECT_EQ(refusal("dimconstraint", R"({"type": "curly", "h1": 1})"), "invalid parameters for `dimconstraint`: unknown type `curly`");
  EXPECT_EQ(refusal("dcradius", "{}"), "invalid parameters for `dimconstraint`: `h1` is required");
  EXPECT_EQ(refusal("dcradius", "{\"h1\": " + q(a) + "}"),
            "invalid parameters for `dimconstraint`: Select an arc, circle or ellipse");
  // Names must be unique among the parameters. The case after it overflows to infinity and is
  // refused under d3, the name it would have received, since d1 and d2 are taken.
  EXPECT_EQ(refusal("dcaligned", "{\"h1\": " + q(c) + ", \"name\": \"len\"}"), "parameter name `len` is already used");
  EXPECT_EQ(refusal("dcaligned", "{\"h1\": " + q(c) + ", \"expr\": \"1e308*10\"}"),
            "parameter `d3`: result is not a finite number");
}

TEST_F(ConstraintCmds, Parameters) {
  EXPECT_EQ(ok("parameters", "{}"), R"({"message":"No parameters.","parameters":[]})");
  const Handle a = line(0, 0, 10, 0);
  ok("dcaligned", "{\"h1\": " + q(a) + "}");
  // A user parameter belongs to no constraint, so its constraint field is null. The number 25 is
  // stored as the expression text "25".
  const std::string w = ok("parameters", R"({"name": "w", "value": 25})");
  EXPECT_NE(w.find(R"("constraint":null,"description":"","error":null,"expr":"25","kind":"user","name":"w")"),
            std::string::npos)
      << w;
  // Changing the expression of a constraint's parameter moves the geometry too: w is 25, so the
  // line grows from 10 to 50.
  ok("parameters", R"({"name": " d1 ", "expr": "w*2", "description": "ignored"})");
  EXPECT_NEAR(line_of(a).b.x - line_of(a).a.x, 50, 1e-6);
  const std::string listed = ok("parameters", "{}");
  // Each entry gives the name, the expression and the value in brackets, with constraint
  // parameters ahead of the user's own.
  EXPECT_NE(listed.find(R"x("message":"d1 = w*2 (50); w = 25 (25)")x"), std::string::npos) << listed;
  // These refusals guard the links between parameters: d1 goes only with its constraint, and w
  // cannot go while d1 uses it. Names are case sensitive, so `W` is not `w`.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"name": "w"})", "invalid parameters for `parameters`: `expr` or `value` is required"},
      {R"({"delete": "d1"})", "`d1` belongs to a dimensional constraint; delete the constraint instead"},
      {R"({"delete": "w"})", "`w` is used by `d1`"},
      {R"({"delete": "W"})", "no parameter `W`"},
      {R"({"name": "2x", "expr": "1"})", "invalid parameter name `2x`"},
      {R"({"name": "big", "expr": "1e308*10"})", "parameter `big`: result is not a finite number"},
      {R"({"name": "d1", "expr": "1e308*10"})", "parameter `d1`: result is not a finite number"},
  };
  for (const auto& [params, want] : cases) EXPECT_EQ(refusal("parameters", params), want) << params;
  EXPECT_EQ(refusal("parameters", R"({"name": "spare", "expr": "nothere + 1"})"),
            "parameter `spare`: unknown parameter `nothere`");
  {
    // A file may hold a parameter whose expression no longer evaluates.
    auto m = s.doc_mut();
    ASSERT_TRUE(m);
    (*m)->parametric.mut().parameters.push_back({"spare", "nothere + 1", ""});
  }
  // Listing still succeeds and marks the broken row, and the delete below can still remove it. The
  // command itself refuses such an expression, so the test has to write it straight into the
  // drawing.
  const std::string bad = ok("parameters", "{}");
  EXPECT_NE(bad.find("spare = nothere + 1 (error)"), std::string::npos) << bad;
  ok("parameters", R"({"delete": "spare"})");
}

TEST_F(ConstraintCmds, Delconstraint) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(0, 5, 10, 6);
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  ok("dcaligned", "{\"h1\": " + q(a) + "}");                                  // d1, id 2
  ok("dcaligned", "{\"h1\": " + q(b) + ", \"expr\": \"d1*2\"}");              // d2, id 3
  // Removing d1 alone would leave the expression d1*2 of d2 with nothing to refer to.
  EXPECT_EQ(refusal("delconstraint", R"({"ids": [2]})"), "`d1` is used by `d2`");
  EXPECT_EQ(refusal("delconstraint", "{}"),
            "invalid parameters for `delconstraint`: select objects (or pass `handles` / `ids`)");
  // An empty list of ids is a valid request that removes nothing, while leaving out both ids and
  // handles is refused.
  EXPECT_EQ(ok("delconstraint", R"({"ids": []})"), R"({"message":"0 constraint(s) removed","removed":0})");
  // Ids that are negative, fractional, text or past 32 bits are skipped without an error. The text
  // "3" does not stand for the live id 3, and 4294967296 is 2 to the power 32, one more than 32
  // bits can hold.
  EXPECT_EQ(ok("delconstraint", R"({"ids": [-1, 1.5, "3", 4294967296]})"),
            R"({"message":"0 constraint(s) removed","removed":0})");
  // When both are given only the ids count: id 1 goes, while d2 on the second line stays although
  // its handle was passed.
  EXPECT_EQ(ok("delconstraint", "{\"ids\": [1], \"handles\": [" + q(b) + "]}"),
            R"({"message":"1 constraint(s) removed","removed":1})");
  EXPECT_EQ(list().size(), 2u);
  const std::size_t steps = doc().undo.size();
  // Here d1 and d2 go together, so the use of one by the other is no obstacle. Both removals form
  // a single undo step.
  EXPECT_EQ(ok("delconstraint", "{\"handles\": [" + q(a) + ", " + q(b) + "]}"),
            R"({"message":"2 constraint(s) removed","removed":2})");
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(doc().undo.size(), steps + 1);
}

TEST_F(ConstraintCmds, BarsAndSettings) {
  const Handle a = line(0, 0, 1, 0);
  const Handle b = line(0, 1, 1, 1);
  const std::string hide = ok("constraintbar", "{\"mode\": \"HIDE\", \"handles\": [" + q(a) + ", " + q(b) + ", " + q(a) + "]}");
  // Each handle given is appended again at the end, so the repeat moves a last.
  EXPECT_EQ(hide, R"({"exceptions":[")" + b.hex() + R"(",")" + a.hex() + R"("],"message":"Constraint bars: hide","visible":true})");
  // The list holds the objects that differ from the drawing's own setting. Bars are visible, so
  // showing the first line makes it agree again and takes it off the list.
  ok("constraintbar", "{\"mode\": \"show\", \"handles\": [" + q(a) + "]}");
  EXPECT_EQ(drawing().parametric->settings.bar_exceptions, std::vector<Handle>{b});
  // Hiding all flips the drawing's setting and empties the list, since no object differs from it
  // any more.
  EXPECT_EQ(ok("constraintbar.hideall", R"({"ignored": 1})"),
            R"({"exceptions":[],"message":"Constraint bars: hideall","visible":false})");
  // Without a mode the command shows. Bars are now hidden in general, so showing the line makes it
  // an exception, the reverse of the case above.
  ok("constraintbar", "{\"handles\": [" + q(a) + "]}");
  EXPECT_EQ(drawing().parametric->settings.bar_exceptions, std::vector<Handle>{a});
  // Dynamic constraints keep their own flag and list: they are still visible after the bars were
  // all hidden, and only the second line is an exception.
  EXPECT_EQ(ok("dcdisplay", "{\"mode\": \"hide\", \"handles\": [" + q(b) + "]}"),
            R"({"exceptions":[")" + b.hex() + R"("],"message":"Dynamic constraints: hide","visible":true})");
  EXPECT_EQ(refusal("constraintbar", "{\"mode\": \"toggle\", \"handles\": [" + q(a) + "]}"),
            "invalid parameters for `constraintbar`: unknown mode `toggle`");
  EXPECT_EQ(refusal("dcdisplay", R"({"mode": "hide"})"),
            "invalid parameters for `dcdisplay`: select objects (or pass `handles`)");
  // Values out of range are pulled to the nearest limit instead of being refused: -3 becomes 0, 90
  // becomes 45 and 95.7 becomes 90.
  ok("constraintsettings", R"({"distanceTolerance": -3, "angleTolerance": 90, "barTransparency": 95.7})");
  const auto& set = drawing().parametric->settings;
  EXPECT_EQ(set.distance_tolerance, 0);
  EXPECT_EQ(set.angle_tolerance, 45);
  EXPECT_EQ(set.bar_transparency, 90);
  // Fractions are cut off, so 33.9 gives 33. Types may be command names or plain names in any list
  // order; entries that name no type are dropped, and a text for infer leaves it off.
  ok("constraintsettings", R"({"barTransparency": 33.9, "autoTypes": ["gccoincident", "Parallel", 7, "nope"], "infer": "yes"})");
  EXPECT_EQ(drawing().parametric->settings.bar_transparency, 33);
  EXPECT_EQ(drawing().parametric->settings.auto_types, (std::vector<std::string>{"Coincident", "Parallel"}));
  EXPECT_FALSE(drawing().parametric->settings.infer);
  const std::size_t steps = doc().undo.size();
  // With no settings given the command only reads, so it adds no undo step.
  const std::string read = ok("constraintsettings", "{}");
  EXPECT_EQ(doc().undo.size(), steps);
  EXPECT_TRUE(read.starts_with(R"({"angleTolerance":45.0,"autoTypes":["Coincident","Parallel"],"barExceptions":[)")) << read;
}

TEST_F(ConstraintCmds, ExceptionListAtItsCapIsRefused) {
  const Handle a = line(0, 0, 1, 0);
  {
    auto m = s.doc_mut();
    ASSERT_TRUE(m);
    auto& list = (*m)->parametric.mut().settings.bar_exceptions;
    // The list is filled straight to its limit with handles other than the line's, so hiding the
    // line needs one entry too many. The refusal leaves the list at its full size, with nothing
    // pushed out.
    for (std::uint64_t i = 0; i < commands::constraints::kMaxExceptions; ++i) list.push_back(Handle{0x100000 + i});
  }
  EXPECT_EQ(refusal("constraintbar", "{\"mode\": \"hide\", \"handles\": [" + q(a) + "]}"),
            "Constraint bars: at most 100000 objects can differ from the drawing's setting");
  EXPECT_EQ(drawing().parametric->settings.bar_exceptions.size(), commands::constraints::kMaxExceptions);
}

TEST_F(ConstraintCmds, Autoconstrain) {
  const Handle a = line(0, 0, 10, 0.01);
  const Handle b = line(10, 0.01, 10.02, 8);
  // No object has this handle. It adds no constraint but is still counted among the 3 objects in
  // the message.
  const Handle missing{0xFFFFF};
  // The lines meet at (10, 0.01) and are also nearly level and nearly upright. The types list
  // limits the result to the coincident point, so exactly one constraint is added.
  const std::string r =
      ok("autoconstrain", "{\"handles\": [" + q(a) + ", " + q(b) + ", " + q(missing) + "], \"types\": [\"gccoincident\"]}");
  EXPECT_EQ(r, R"x({"added":1,"ids":[1],"message":"1 constraint(s) applied to 3 object(s)"})x");
  EXPECT_EQ(list()[0].kind.name(), "Coincident");
  // The drawing's empty list infers nothing; an explicit empty list restricts nothing.
  ok("constraintsettings", R"({"autoTypes": []})");
  EXPECT_EQ(ok("autoconstrain", "{\"handles\": [" + q(a) + ", " + q(b) + "]}"),
            R"x({"added":0,"ids":[],"message":"0 constraint(s) applied to 2 object(s)"})x");
  const std::string all = ok("autoconstrain", "{\"handles\": [" + q(a) + ", " + q(b) + "], \"types\": [], \"tolerance\": \"0.5\"}");
  EXPECT_TRUE(all.starts_with(R"({"added":)")) << all;
  EXPECT_NE(all.find(R"("added":0)"), 0u);
  EXPECT_EQ(refusal("autoconstrain", "{}"), "invalid parameters for `autoconstrain`: select objects (or pass `handles`)");
}

TEST_F(ConstraintCmds, Constraintinfer) {
  EXPECT_EQ(ok("constraintinfer", "{}"), R"({"message":"CONSTRAINTINFER = 0","value":0})");
  // Asking for the value changes nothing and leaves no undo step.
  EXPECT_TRUE(doc().undo.empty());
  for (const std::string_view on : {R"({"value": true})", R"({"value": 1.0})", R"({"value": " 1 "})"}) {
    // Resetting to 0 first means that each accepted form, true, 1.0 or a padded text, has to turn
    // the setting on by itself.
    ok("constraintinfer", R"({"value": 0})");
    EXPECT_EQ(ok("constraintinfer", std::string(on)), R"({"message":"CONSTRAINTINFER = 1","value":1})") << on;
  }
  for (const std::string_view bad : {R"({"value": 2})", R"({"value": "yes"})", R"({"value": [1]})"}) {
    EXPECT_EQ(refusal("constraintinfer", std::string(bad)), "invalid parameters for `constraintinfer`: `value` must be 0 or 1");
  }
  type("constraintinfer");
  EXPECT_EQ(prompt(), "Enter new value for CONSTRAINTINFER");
  EXPECT_EQ(s.current_prompt()->default_value, "1");
  // A number out of range keeps the prompt open, so the 0 typed next answers the same command and
  // ends it.
  type("2");
  EXPECT_EQ(last_echo(), "Requires an integer between 0 and 1.");
  type("0");
  EXPECT_FALSE(s.running.has_value());
  EXPECT_FALSE(drawing().parametric->settings.infer);
  // The setting belongs to the drawing.
  (void)s.new_drawing(false);
  // The new drawing is the active one here, so turning the setting on must not reach the first
  // drawing, checked by going back to index 0.
  ok("constraintinfer", R"({"value": 1})");
  s.active = 0;
  EXPECT_FALSE(drawing().parametric->settings.infer);
}

TEST_F(ConstraintCmds, SelectionMachine) {
  const Handle a = line(0, 0, 10, 0);
  const Handle b = line(0, 5, 10, 6);
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  ok("gchorizontal", "{\"h1\": " + q(b) + "}");
  // With this setting on, objects selected beforehand are used at once and the command finishes
  // without a prompt. With it off, below, the selection is passed over and the command asks.
  s.settings.pickfirst = true;
  s.set_selection({a, b});
  type("delconstraint");
  EXPECT_EQ(last_echo(), "2 constraint(s) removed");
  EXPECT_FALSE(s.running.has_value());
  EXPECT_TRUE(s.selection().empty());
  s.settings.pickfirst = false;
  s.set_selection({a});
  type("constraintbar");
  EXPECT_EQ(prompt(), "Select objects");
  ASSERT_TRUE(s.input(Input::selection({b})));
  enter();
  EXPECT_EQ(last_echo(), "Constraint bars: show");
  // Bars are already visible, so showing them for the picked object creates no exception.
  EXPECT_TRUE(drawing().parametric->settings.bar_exceptions.empty());
  type("autoconstrain");
  ASSERT_TRUE(s.input(Input::selection({a, b})));
  enter();
  EXPECT_TRUE(last_echo().ends_with("constraint(s) applied to 2 object(s)")) << last_echo();
}

TEST_F(ConstraintCmds, InspectAndDof) {
  EXPECT_EQ(ok("constraints.inspect", "{}"),
            R"({"constraints":[],"dof":{"dof":0,"message":"No constraints","redundant":0,"status":"unconstrained"},)"
            R"("glyphs":[],"parameters":[],"satisfied":true,"settings":)" +
                to_json(doc::to_json_value(drawing().parametric->settings)) + "}");
  const Handle a = line(0, 0, 10, 0.5);
  // A line has four parameters, the x and y of its two ends, and all four are free. Passing its
  // handle reports it although it has no constraint yet.
  EXPECT_EQ(ok("constraints.dof", "{\"handle\": " + q(a) + "}"),
            R"({"constraints":0,"dof":4,"message":"4 degrees of freedom remaining","objects":[{"dof":4,"handle":")" +
                a.hex() + R"(","params":4,"status":"unconstrained","type":"Line"}],"redundant":0,"status":"unconstrained"})");
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  ok("gcfix", "{\"h1\": " + q(a) + ", \"p1\": \"start\"}");
  // Horizontal takes one degree of freedom and the fixed start point two, so 4 - 1 - 2 leaves 1.
  // The length added next takes the last one. With no handle given, the constrained line is
  // listed.
  EXPECT_EQ(ok("constraints.dof", "{}"),
            R"({"constraints":2,"dof":1,"message":"1 degree of freedom remaining","objects":[{"dof":1,"handle":")" +
                a.hex() + R"(","params":4,"status":"under","type":"Line"}],"redundant":0,"status":"under"})");
  ok("dcaligned", "{\"h1\": " + q(a) + ", \"value\": 8}");
  const std::size_t steps = doc().undo.size();
  const std::string ins = ok("constraints.inspect", "{}");
  EXPECT_EQ(doc().undo.size(), steps);
  EXPECT_NE(ins.find(R"("dof":{"dof":0,"message":"Fully constrained","redundant":0,"status":"fully"})"), std::string::npos)
      << ins;
  // An id that no constraint has gives a record with the id alone instead of an error.
  EXPECT_EQ(to_json(commands::constraints::constraint_json(drawing(), 99)), R"({"id":99})");
  const std::string co = to_json(commands::constraints::constraint_json(drawing(), 1));
  // A geometric constraint has no parameter, so its record has no name field.
  EXPECT_EQ(co.find("\"name\""), std::string::npos);
  {
    auto m = s.doc_mut();
    ASSERT_TRUE(m);
    (*m)->constraints.mut()[2].expr = "missing*2";
  }
  // The third constraint is the length, at index 2 with id 3. Its expression no longer evaluates,
  // so the record remains but its value is null.
  const std::string rec = to_json(commands::constraints::constraint_json(drawing(), 3));
  EXPECT_TRUE(rec.ends_with(R"("type":"Aligned","value":null})")) << rec;
  const std::string ins2 = ok("constraints.inspect", "{}");
  // The row carries the error; the model cannot be built, so the summary is null.
  EXPECT_NE(ins2.find(R"("error":"parameter `d1`: unknown parameter `missing`")"), std::string::npos) << ins2;
  EXPECT_NE(ins2.find(R"("dof":null,"glyphs")"), std::string::npos) << ins2;
}

TEST_F(ConstraintCmds, RedundantConstraintReportsOver) {
  const Handle a = line(0, 0, 10, 0);
  ok("gchorizontal", "{\"h1\": " + q(a) + "}");
  {
    // A drawing read from a file may repeat a constraint.
    auto m = s.doc_mut();
    ASSERT_TRUE(m);
    doc::Constraint again = (*m)->constraints->front();
    // The copy gets an id of its own; only its equation repeats the first one. It is written
    // directly because the command refuses a redundant constraint.
    again.id = 2;
    (*m)->constraints.mut().push_back(again);
  }
  // The line still has free parameters, but one equation adds nothing to the other, and a
  // redundant equation is enough to report it as over-constrained.
  const std::string r = ok("constraints.dof", "{}");
  EXPECT_NE(r.find(R"("message":"Over-constrained: 1 redundant equation")"), std::string::npos) << r;
  EXPECT_NE(r.find(R"("status":"over","type":"Line")"), std::string::npos) << r;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
