// DIMRADIUS, DIMDIAMETER, DIMANGULAR, DIMARC and DIMORDINATE: definition
// points from picks and scripted calls, sub-prompts, refusals with their
// exact messages, and association of the angular form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The prompt as the command line shows it, without the command's name.
std::string shown(const test::DrawSession& d) {
  // With no prompt open the result is an empty string, so a prompt check after an early end of the
  // command fails as a mismatch.
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

using doc::Vec3;

// Looks the dimension up afresh, so the tests can call it again after each command instead of
// holding on to an earlier result.
const doc::Dimension& dim_of(const test::DrawSession& d) { return d.last_as<doc::Dimension>(); }

// Only x and y are compared with the expected point. The z of the actual point must be exactly 0,
// whatever the expected one holds.
void expect_near(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_EQ(a.z, 0.0);
}

TEST(AnnotateRadial, TypedPicksAndTextPlacement) {
  struct Case {
    const char* command;
    const char* at;
    Vec3 defpt, p15, text_mid;
    bool user_pos;
  };
  // A radius dimension has the centre in defpt and the point on the circle in p15; a diameter has
  // the two opposite circle points. A location inside the circle, such as 2,0 with radius 5, also
  // becomes the text position. One exactly on the circle counts as outside and leaves the text
  // where the style puts it.
  const Case cases[] = {
      {"dimradius", "10,0", {0, 0, 0}, {5, 0, 0}, {0, 0, 0}, false},
      {"dimdiameter", "10,0", {-5, 0, 0}, {5, 0, 0}, {0, 0, 0}, false},
      {"dimradius", "2,0", {0, 0, 0}, {5, 0, 0}, {2, 0, 0}, true},
      {"dimradius", "5,0", {0, 0, 0}, {5, 0, 0}, {0, 0, 0}, false},  // on the circle: outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.at);
    test::DrawSession d;
    ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 5})"));
    d.type({c.command});
    EXPECT_EQ(shown(d), "Select arc or circle:");
    // Nothing suitable lies at this spot. The command reports it and goes on asking, so the next
    // point can still pick the circle.
    d.type({"20,20"});
    EXPECT_EQ(d.last_echo(), "Object selected is not a circle or arc.");
    d.type({"0,5"});
    EXPECT_EQ(shown(d), "Specify dimension line location or [Mtext/Text/Angle]:");
    d.type({c.at});
    EXPECT_FALSE(d.running());
    const doc::Dimension& dm = dim_of(d);
    expect_near(dm.defpt, c.defpt);
    // The pick at 0,5 merely selects the circle. The direction comes from the location, so 10,0
    // gives (5,0) and not (0,5).
    expect_near(dm.p15, c.p15);
    expect_near(dm.text_mid, c.text_mid);
    EXPECT_EQ(dm.user_text_pos, c.user_pos);
    EXPECT_FALSE(dm.assoc.empty());
    // One step for the circle and one for the dimension; the missed pick adds none.
    EXPECT_EQ(d.undo_steps(), 2u);
  }
}

TEST(AnnotateRadial, ScriptedFormsAndRefusals) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 2})"));  // 100
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));         // 101
  ASSERT_TRUE(d.call("dimradius", R"({"handle": "100"})"));
  // Without `at` the point is placed at 45 degrees on the circle: 2 · 0.7071 = 1.4142 in both x
  // and y.
  expect_near(dim_of(d).p15, {2 * 0.7071067811865476, 2 * 0.7071067811865475, 0});
  ASSERT_TRUE(d.call("dimdiameter", R"({"center": [0,0], "point": [3,4]})"));
  // The given point is (3,4), and the other end of the diameter is its mirror image through the
  // centre.
  expect_near(dim_of(d).defpt, {-3, -4, 0});
  expect_near(dim_of(d).p15, {3, 4, 0});
  // A one-element `handles` list works like `handle`. The location (1,0) lies inside the circle,
  // so p15 is pushed out to (2,0) and the text counts as placed by the user.
  ASSERT_TRUE(d.call("dimradius", R"({"handles": ["100"], "at": [1,0]})"));
  expect_near(dim_of(d).p15, {2, 0, 0});
  EXPECT_TRUE(dim_of(d).user_text_pos);
  const std::size_t before = d.count();
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  };
  // A location on the centre gives no direction to draw in. It is refused with the same words as a
  // `point` equal to `center`, although the parameter was `at`.
  const Case cases[] = {
      {"dimdiameter", R"({"center": [1,1], "point": [1,1]})",
       "invalid parameters for `dimdiameter`: `point` must differ from `center`"},
      {"dimradius", R"({"center": [0,0]})",
       "invalid parameters for `dimradius`: `handle` of a circle/arc, or {center, point}"},
      {"dimradius", R"({"handle": "101"})", "invalid parameters for `dimradius`: object is not a circle or arc"},
      {"dimradius", R"({"handle": "100", "at": [0,0]})",
       "invalid parameters for `dimradius`: `point` must differ from `center`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
  }
  // The refused calls must leave nothing behind, not even a partly built dimension.
  EXPECT_EQ(d.count(), before);
}

TEST(AnnotateRadial, DegenerateCirclesAndCentreClicksAreRefused) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("arc", R"({"center": [0,0], "radius": 5, "start": 0, "end": 90})"));
  // The first point picks the arc at its end (0,5); the second is its centre, from which no
  // direction follows. The command refuses that location and keeps waiting for another.
  d.type({"dimradius", "0,5", "0,0"});
  EXPECT_EQ(d.last_echo(), "The dimension line location must differ from the center.");
  EXPECT_TRUE(d.running());
  d.type({"0,-9"});  // the arc's whole circle: the chord point may lie off the arc
  // The ray from the centre through (0,-9) meets the circle of radius 5 at (0,-5).
  expect_near(dim_of(d).p15, {0, -5, 0});
}

TEST(AnnotateAngular, TwoLinesChooseTheirEndsAndAssociate) {
  struct Case {
    const char* l1;
    const char* l2;
    const char* at;
    const char* dimassoc;  // "" absent
    Vec3 p13, p14;
    std::size_t records;
  };
  // Where the lines cross, the location decides which end of each line is used: (-3,-3) takes
  // (-10,0) and (0,-10). With DIMASSOC 0 the points are the same but no association records are
  // kept.
  const Case cases[] = {
      {"[[0,0],[10,0]]", "[[0,0],[0,10]]", "[3,3]", "", {10, 0, 0}, {0, 10, 0}, 3},
      {"[[0,0],[10,0]]", "[[0,0],[0,10]]", "[3,3]", "0", {10, 0, 0}, {0, 10, 0}, 0},
      {"[[-10,0],[10,0]]", "[[0,-10],[0,10]]", "[-3,-3]", "", {-10, 0, 0}, {0, -10, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    test::DrawSession d;
    ASSERT_TRUE(d.call("line", std::string(R"({"points": )") + c.l1 + "}"));
    ASSERT_TRUE(d.call("line", std::string(R"({"points": )") + c.l2 + "}"));
    // Any non-empty entry switches this on, and the value set is 0 in that case.
    if (*c.dimassoc != '\0') (*d.s.doc_mut())->header.mut().set("DIMASSOC", doc::HVal::from_int(0));
    // Handles may be hexadecimal text or plain numbers: "100" is the first line and 257 is 0x101,
    // the second. The `true` between them is skipped instead of making the call fail.
    ASSERT_TRUE(d.call("dimangular", std::string(R"({"lines": ["100", true, 257], "at": )") + c.at + "}"));
    const doc::Dimension& dm = dim_of(d);
    // Two picked lines are stored as the three-point kind, with their intersection as the vertex
    // in p15.
    EXPECT_TRUE(std::holds_alternative<doc::DimKind::Angular3P>(dm.kind.v));
    expect_near(dm.p13, c.p13);
    expect_near(dm.p14, c.p14);
    expect_near(dm.p15, {0, 0, 0});
    // Fatal on a mismatch, because the code below indexes the third record.
    ASSERT_EQ(dm.assoc.size(), c.records);
    if (c.records == 3) {
      EXPECT_EQ(dm.assoc[2].point, "p15");
      // The vertex record refers to the crossing with the second line, 0x101.
      EXPECT_EQ(dm.assoc[2].snap, (doc::AssocSnap{doc::AssocSnap::Intersection{doc::Handle(0x101)}}));
    }
  }
}

TEST(AnnotateAngular, TypedForms) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[-10,0],[10,0]]})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[0,-10],[0,10]]})"));
  ASSERT_TRUE(d.call("line", R"({"points": [[-10,2],[10,2]]})"));  // parallel to the first
  ASSERT_TRUE(d.call("circle", R"({"center": [30,0], "radius": 5})"));
  // The parallel pick stays recorded, so the dimension is built from the
  // far ends; Quadrant moves the location onto the ray through (-1,-1).
  d.type({"dimangular"});
  EXPECT_EQ(shown(d), "Select arc, circle, line <specify vertex>:");
  d.type({"5,0"});
  EXPECT_EQ(shown(d), "Select second line:");
  d.type({"-5,2"});  // parallel: the machine keeps asking
  EXPECT_EQ(shown(d), "Select second line:");
  d.type({"0,5"});
  EXPECT_EQ(shown(d), "Specify dimension arc line location or [Mtext/Text/Angle/Quadrant]:");
  d.type({"Q", "-1,-1", "3,3"});
  EXPECT_FALSE(d.running());
  // The location (3,3) is √18 from the vertex. At the same distance on the ray through (-1,-1)
  // lies (-3,-3).
  expect_near(dim_of(d).defpt, {-3, -3, 0});
  expect_near(dim_of(d).p13, {10, 0, 0});
  expect_near(dim_of(d).p14, {0, 10, 0});
  EXPECT_FALSE(dim_of(d).assoc.empty());

  // A circle pick gives the vertex and the first endpoint.
  d.type({"dimangular", "33,4"});
  EXPECT_EQ(shown(d), "Specify second angle endpoint:");
  d.type({"30,10", "40,10"});
  expect_near(dim_of(d).p15, {30, 0, 0});
  expect_near(dim_of(d).p13, {33, 4, 0});

  // Three typed points.
  d.type({"dimangular"});
  // An empty line at the first prompt switches from picking objects to typing the vertex.
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_EQ(shown(d), "Specify angle vertex:");
  // In order: the vertex, the two angle endpoints and the location of the arc line.
  d.type({"50,50", "51,50", "50,51", "52,52"});
  expect_near(dim_of(d).p15, {50, 50, 0});
  // These points lie away from all drawn objects, so there is nothing to associate with.
  EXPECT_TRUE(dim_of(d).assoc.empty());

  d.type({"dimangular", "100,100"});
  EXPECT_EQ(d.last_echo(), "*Invalid selection*");
}

TEST(AnnotateAngular, ArcsAndRefusals) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("arc", R"({"center": [0,0], "radius": 10, "start": 0, "end": 90})"));  // 100
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[1,0]]})"));                            // 101
  ASSERT_TRUE(d.call("line", R"({"points": [[0,1],[1,1]]})"));                            // 102
  ASSERT_TRUE(d.call("dimangular", R"({"arc": "100", "at": [8,8]})"));
  // The arc supplies all three points: its start in p13, its end in p14 and its centre in p15.
  expect_near(dim_of(d).p13, {10, 0, 0});
  expect_near(dim_of(d).p14, {0, 10, 0});
  expect_near(dim_of(d).p15, {0, 0, 0});
  // The plain three-point form must succeed once before the count is taken, so that the last two
  // rows differ from a working call by just their faulty parameter.
  ASSERT_TRUE(d.call("dimangular", R"({"vertex": [0,0], "p1": [1,0], "p2": [0,1], "at": [2,2]})"));
  const std::size_t before = d.count();
  struct Case {
    const char* params;
    const char* error;
  };
  const Case cases[] = {
      {R"({"lines": ["101"], "at": [0,0]})", "invalid parameters for `dimangular`: `lines` needs two line handles"},
      {R"({"lines": ["101", "102"], "at": [0,0]})",
       "invalid parameters for `dimangular`: objects must be two non-parallel lines"},
      {R"({"lines": ["101", "100"], "at": [0,0]})",
       "invalid parameters for `dimangular`: objects must be two non-parallel lines"},
      {R"({"arc": "101", "at": [0,0]})", "invalid parameters for `dimangular`: object is not an arc"},
      {R"({"vertex": [0,0], "p1": [0,0], "p2": [1,1], "at": [2,2]})",
       "invalid parameters for `dimangular`: `p1` and `p2` must differ from `vertex`"},
      {R"({"vertex": [0,0], "p1": [1,0], "p2": [1,1]})", "invalid parameters for `dimangular`: `at` ([x, y]) is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal("dimangular", c.params), c.error);
  }
  EXPECT_EQ(d.count(), before);
}

TEST(AnnotateArcLength, WholeAndPartialArcs) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("arc", R"({"center": [0,0], "radius": 10, "start": 0, "end": 90})"));  // 100
  ASSERT_TRUE(d.call("circle", R"({"center": [50,0], "radius": 3})"));                    // 101
  ASSERT_TRUE(d.call("dimarc", R"({"handle": "100", "at": [10,10]})"));
  // This reference is read before the next dimension is added; the later checks look the dimension
  // up again.
  const doc::Dimension& whole = dim_of(d);
  EXPECT_TRUE(std::holds_alternative<doc::DimKind::ArcLength>(whole.kind.v));
  expect_near(whole.p13, {10, 0, 0});
  expect_near(whole.p14, {0, 10, 0});
  expect_near(whole.p15, {0, 0, 0});
  expect_near(whole.defpt, {10, 10, 0});
  // The measured arc, as upper-case hexadecimal text.
  ASSERT_TRUE(whole.overrides.contains("handle"));
  // The value is a JSON string, quotes included, and not the number 100.
  EXPECT_EQ(to_json(whole.overrides.at("handle")), "\"100\"");
  EXPECT_EQ(d.refusal("dimarc", R"({"handle": "101", "at": [0,0]})"),
            "invalid parameters for `dimarc`: object is not an arc");
  EXPECT_EQ(d.refusal("dimarc", R"({"at": [0,0]})"), "invalid parameters for `dimarc`: `handle` of an arc is required");

  // The points at 30 and 60 degrees on the arc of radius 10 are (8.66, 5) and (5, 8.66), so the
  // two values serve for both.
  const double c30 = 10 * std::cos(std::numbers::pi / 6), s30 = 5;
  // The point lies on the circle around (50,0). A full circle is not accepted here, and the
  // command asks again.
  d.type({"dimarc", "53,0"});
  EXPECT_EQ(d.last_echo(), "Select an arc.");
  d.type({"7.0710678,7.0710678"});  // off the arc's ends, which the first dimension marks
  EXPECT_EQ(shown(d), "Specify arc length dimension location or [Mtext/Text/Angle/Partial]:");
  // Both points lie straight below the centre, so they lead to the same place on the arc and would
  // leave a part of no length. The command stays open and Partial can be chosen again.
  d.type({"P", "0,-20", "0,-30"});  // both beyond the end
  EXPECT_EQ(d.last_echo(), "The two points must be different.");
  d.type({"P", std::to_string(c30) + "," + std::to_string(s30), std::to_string(s30) + "," + std::to_string(c30)});
  d.type({"12,12"});
  EXPECT_FALSE(d.running());
  // std::to_string writes six decimals, so the typed points are slightly rounded and need this
  // wider tolerance instead of expect_near.
  EXPECT_NEAR(dim_of(d).p13.x, c30, 1e-5);
  EXPECT_NEAR(dim_of(d).p13.y, 5, 1e-5);
  EXPECT_NEAR(dim_of(d).p14.x, 5, 1e-5);
  EXPECT_NEAR(dim_of(d).p14.y, c30, 1e-5);
  EXPECT_EQ(to_json(dim_of(d).overrides.at("handle")), "\"100\"");  // a part of the same arc
}

TEST(AnnotateOrdinate, DatumChoice) {
  struct Case {
    const char* keyword;  // "" none
    const char* leader;
    bool x_type;
  };
  // Without a keyword the larger offset from the feature point (5,5) decides. A leader at 5,9 runs
  // along y and gives the x type; 9,6 goes 4 in x and 1 in y and gives the y type; the tie at 8,8
  // also gives the y type. A keyword overrules the direction in both ways.
  const Case cases[] = {{"", "5,9", true}, {"", "9,6", false}, {"", "8,8", false}, {"Y", "5,9", false}, {"X", "9,6", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + c.leader);
    test::DrawSession d;
    d.type({"dimordinate", "5,5"});
    if (*c.keyword != '\0') {
      d.type({c.keyword});
      // Once the datum is chosen, its two keywords disappear from the prompt while the other
      // options remain.
      EXPECT_EQ(shown(d), "Specify leader endpoint or [Mtext/Text/Angle]:");
    } else {
      EXPECT_EQ(shown(d), "Specify leader endpoint or [Xdatum/Ydatum/Mtext/Text/Angle]:");
    }
    d.type({c.leader});
    const auto* k = std::get_if<doc::DimKind::Ordinate>(&dim_of(d).kind.v);
    // Fatal, because the pointer is null for another kind of dimension and is read on the next
    // line.
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->x_type, c.x_type);
    // The ordinate is measured from the origin in defpt; p13 holds the feature point.
    expect_near(dim_of(d).defpt, {0, 0, 0});
    expect_near(dim_of(d).p13, {5, 5, 0});
  }
  test::DrawSession d;
  // The leader goes straight up, which by itself would give the x type, so `xtype` false is seen
  // to overrule it.
  ASSERT_TRUE(d.call("dimordinate", R"({"feature": [1,2], "leader": [1,5], "xtype": false})"));
  EXPECT_FALSE(std::get<doc::DimKind::Ordinate>(dim_of(d).kind.v).x_type);
  // A text in place of a boolean does not make the call fail. The result is the x type, which this
  // upright leader would also give with no `xtype` at all.
  ASSERT_TRUE(d.call("dimordinate", R"({"feature": [1,2], "leader": [1,5], "xtype": "yes"})"));
  EXPECT_TRUE(std::get<doc::DimKind::Ordinate>(dim_of(d).kind.v).x_type);
  EXPECT_EQ(d.refusal("dimordinate", R"({"feature": [1,2]})"),
            "invalid parameters for `dimordinate`: `leader` ([x, y]) is required");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The echoed text of new dimensions under the header's dimension variables
// (precision, zero suppression, units, prefixes and angles).
TEST(AnnotateText, MeasuredTextsFollowTheHeader) {
  // The value column has a meaning only where a variable is named.
  struct Case {
    const char* id;
    const char* params;
    const char* var;  // "" none
    std::int64_t value;
    const char* text;
  };
  // The first rows vary a single variable on the same length: 10.5 reads 10.5000 by default, 10.50
  // with DIMDEC 2 and 10.5 with DIMZIN 8, which drops trailing zeros. DIMZIN 4 drops the leading
  // zero, so 0.5 reads .5000. Angles follow DIMADEC instead and show no decimals by default.
  const Case cases[] = {
      {"dimlinear", R"({"p1": [0,0], "p2": [10.5,0], "at": [5,2]})", "", 0, "10.5000"},
      {"dimlinear", R"({"p1": [0,0], "p2": [10.5,0], "at": [5,2]})", "DIMDEC", 2, "10.50"},
      {"dimlinear", R"({"p1": [0,0], "p2": [10.5,0], "at": [5,2]})", "DIMZIN", 8, "10.5"},
      {"dimlinear", R"({"p1": [0,0], "p2": [0.5,0], "at": [5,2]})", "DIMZIN", 4, ".5000"},
      {"dimaligned", R"({"p1": [0,0], "p2": [3,4], "at": [0,2]})", "DIMDEC", 1, "5.0"},
      {"dimradius", R"({"center": [0,0], "point": [2.5,0]})", "", 0, "R2.5000"},
      {"dimangular", R"({"vertex": [0,0], "p1": [1,0], "p2": [0,1], "at": [2,2]})", "", 0, "90°"},
      {"dimangular", R"({"vertex": [0,0], "p1": [1,0], "p2": [1,1], "at": [2,1]})", "DIMADEC", 1, "45.0°"},
      {"dimordinate", R"({"feature": [7.25,3], "leader": [7.25,6]})", "DIMDEC", 2, "7.25"},
      // At an angle and off the origin: a rotated dimension measures the
      // points' distance along its direction (6·cos 30° + 3·sin 30°), an
      // aligned one the whole distance (√58), an unrotated one the
      // horizontal or vertical part its location picks.
      {"dimlinear", R"({"p1": [1,2], "p2": [7,5], "at": [2,9], "rotation": 30})", "", 0, "6.6962"},
      {"dimlinear", R"({"p1": [1,2], "p2": [7,5], "at": [2,9], "rotation": -60})", "", 0, "0.4019"},
      {"dimaligned", R"({"p1": [1,2], "p2": [8,5], "at": [3,6]})", "", 0, "7.6158"},
      {"dimlinear", R"({"p1": [1,2], "p2": [7,5], "at": [4,9]})", "", 0, "6.0000"},
      {"dimlinear", R"({"p1": [1,2], "p2": [7,5], "at": [11,3]})", "", 0, "3.0000"},
      {"dimangular", R"({"vertex": [2,1], "p1": [5,1], "p2": [3,2.7320508075688772], "at": [4,3]})", "", 0, "60°"},
      {"dimangular", R"({"vertex": [2,1], "p1": [5,1], "p2": [0,3], "at": [2,3]})", "", 0, "135°"},
      {"dimradius", R"({"center": [3,-2], "point": [4.2,-1.1]})", "", 0, "R1.5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.var);
    test::DrawSession d;
    // Set before the dimension is created, so the variable already applies when the text is
    // formed.
    if (*c.var != '\0') (*d.s.doc_mut())->header.mut().set(c.var, doc::HVal::from_int(c.value));
    const doc::Handle h = d.handle_of(d.call(c.id, c.params));
    // A dimension without a text shows up as a mismatch against "?" and does not stop the
    // remaining rows.
    EXPECT_EQ(commands::annotate::shown_text(d.s, h).value_or("?"), c.text);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
