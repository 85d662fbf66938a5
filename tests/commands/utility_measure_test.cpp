// radius.measure, angle.measure and MEASUREGEOM's four modes (distance and
// area run the inquiry commands by id).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json.hpp"
#include "commands/utility/utility.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Unwraps the parse result with no check, so the text passed in must be well-formed JSON.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// The shapes are placed so that handles alone give known answers: `vertical` crosses `line` at the
// origin at a right angle, `collinear` lies on the same x axis and so counts as parallel, and
// `paper_line` runs at 45 degrees to it.
class MeasureTest : public ::testing::Test {
 protected:
  MeasureTest() {
    s.new_drawing(false);
    circle = *s.add_entity(doc::Circle{{0, 0, 0}, 5});
    arc = *s.add_entity(doc::Arc{{0, 0, 0}, 2.5, 0, 1});
    line = *s.add_entity(doc::Line{{-1, 0, 0}, {3, 0, 0}});
    vertical = *s.add_entity(doc::Line{{0, -1, 0}, {0, 2, 0}});
    collinear = *s.add_entity(doc::Line{{5, 0, 0}, {7, 0, 0}});
    // Added through the drawing, which takes the space by name, so this line belongs to Layout1
    // whichever tab is current.
    paper_line = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Line{{0, 0, 0}, {1, 1, 0}});
  }
  // Folds success and failure into one string, so a table row can expect either a JSON result or
  // an error text with the same comparison.
  std::string run(std::string_view id, const std::string& params) {
    auto r = s.execute(id, json(params));
    return r ? to_json(*r) : r.error().display();
  }
  std::string hx(doc::Handle h) { return "\"" + h.hex() + "\""; }

  Session s;
  doc::Handle circle, arc, line, vertical, collinear, paper_line;
};

TEST_F(MeasureTest, RadiusAndAngleTable) {
  // The raw literals keep `\n` as a backslash and an n, which is how JSON text spells a line
  // break. In the second row the arc comes first in `handles` and its radius of 2.5 is the answer,
  // not the circle's.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"handle\":" + hx(circle) + "}",
       R"({"diameter":10.0,"message":"Radius = 5.0000\nDiameter = 10.0000","radius":5.0})"},
      {"{\"handles\":[" + hx(arc) + "," + hx(circle) + "]}",
       R"({"diameter":5.0,"message":"Radius = 2.5000\nDiameter = 5.0000","radius":2.5})"},
      {"{\"handle\":" + hx(line) + "}", "invalid parameters for `radius.measure`: select an arc or circle"},
      {"{}", "invalid parameters for `radius.measure`: `handle` is required"},
  };
  for (const auto& [params, want] : cases) EXPECT_EQ(run("radius.measure", params), want) << params;

  const std::pair<std::string, std::string> angles[] = {
      {R"({"vertex":[0,0],"p1":[1,0],"p2":[0,1]})", "{\"angle\":90.0,\"message\":\"Angle = 90.0000\u00b0\"}"},
      {R"({"vertex":[0,0],"p1":[0,1],"p2":[1,0]})", "{\"angle\":90.0,\"message\":\"Angle = 90.0000\u00b0\"}"},
      {R"({"vertex":[0,0],"p1":[1,0],"p2":[-1,-1]})", "{\"angle\":135.0,\"message\":\"Angle = 135.0000\u00b0\"}"},
      {R"({"vertex":"0,0","p1":{"x":2,"y":0},"p2":[2,2]})", "{\"angle\":45.0,\"message\":\"Angle = 45.0000\u00b0\"}"},
      {"{\"h1\":" + hx(line) + ",\"h2\":" + hx(vertical) + "}", "{\"angle\":90.0,\"message\":\"Angle = 90.0000\u00b0\"}"},
      {"{\"h1\":" + hx(line) + ",\"h2\":" + hx(collinear) + "}",
       "invalid parameters for `angle.measure`: lines are parallel"},
      {"{\"h1\":" + hx(circle) + ",\"h2\":" + hx(line) + "}", "invalid parameters for `angle.measure`: h1 is not a line"},
      {"{\"h1\":" + hx(line) + ",\"h2\":\"FFFF\"}", "invalid parameters for `angle.measure`: h2 is not a line"},
      {"{\"h1\":" + hx(paper_line) + ",\"h2\":" + hx(line) + "}",
       "{\"angle\":45.0,\"message\":\"Angle = 45.0000\u00b0\"}"},
      {R"({"vertex":[0,0],"p1":[1,0]})", "invalid parameters for `angle.measure`: give {vertex,p1,p2} or {h1,h2}"},
      {R"({"h1":"zz","h2":"1"})", "invalid parameters for `angle.measure`: give {vertex,p1,p2} or {h1,h2}"},
  };
  for (const auto& [params, want] : angles) EXPECT_EQ(run("angle.measure", params), want) << params;
}

TEST_F(MeasureTest, MeasuregeomModes) {
  EXPECT_EQ(run("measuregeom", "{\"mode\":\"Radius\",\"handle\":" + hx(circle) + "}"),
            run("radius.measure", "{\"handle\":" + hx(circle) + "}"));
  EXPECT_EQ(run("measuregeom", "{\"mode\":\"r\",\"handle\":" + hx(arc) + "}"),
            run("radius.measure", "{\"handle\":" + hx(arc) + "}"));
  EXPECT_EQ(run("measuregeom", R"({"mode":"A","vertex":[0,0],"p1":[1,0],"p2":[0,1]})"),
            "{\"angle\":90.0,\"message\":\"Angle = 90.0000\u00b0\"}");
  // The error names `angle.measure`, so a caller of `measuregeom` sees the text of the command
  // that did the work.
  EXPECT_EQ(run("measuregeom", R"({"mode":"angle"})"),
            "invalid parameters for `angle.measure`: give {vertex,p1,p2} or {h1,h2}");
  // An empty mode is refused, whereas a missing one, the `{}` below, means distance.
  for (const char* bad : {R"({"mode":""})", R"({"mode":"length"})"}) {
    EXPECT_EQ(run("measuregeom", bad), "invalid parameters for `measuregeom`: mode must be distance, radius, angle or area")
        << bad;
  }
  // Distance and area are the inquiry commands' own answers, whatever they
  // are: the same parameters give the same result or error.
  for (const auto& [params, id] : {std::pair{std::string("{}"), "dist"}, std::pair{std::string(R"({"mode":"d","p1":[0,0],"p2":[3,4]})"), "dist"},
                                   std::pair{std::string(R"({"mode":"ar","points":[[0,0],[1,0],[1,1]]})"), "area"},
                                   std::pair{std::string(R"({"mode":"AREA"})"), "area"}}) {
    // The same text goes to both commands, so `dist` and `area` also have to accept the extra
    // `mode` key.
    EXPECT_EQ(run("measuregeom", params), run(id, params)) << params;
  }
  // And those answers are measurements: a 3-4-5 distance, a half-unit triangle.
  const JsonValue distance = json(run("measuregeom", R"({"mode":"d","p1":[0,0],"p2":[3,4]})"));
  ASSERT_TRUE(distance.is_object());
  EXPECT_DOUBLE_EQ(distance.find("distance")->as_f64().value_or(-1), 5.0);
  const JsonValue area = json(run("measuregeom", R"({"mode":"ar","points":[[0,0],[1,0],[1,1]]})"));
  ASSERT_TRUE(area.is_object());
  EXPECT_DOUBLE_EQ(area.find("area")->as_f64().value_or(-1), 0.5);
  // The outline is closed: sides of 1 and 1 plus the unlisted side from [1,1] back to [0,0],
  // sqrt(2) long.
  EXPECT_DOUBLE_EQ(area.find("perimeter")->as_f64().value_or(-1), 2 + std::sqrt(2.0));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
