// The written JSON form of splines.
#include "geom/spline_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/json.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

// Splines reach JSON by two routes, a streaming writer and a value tree that is serialised
// afterwards, and the tests require the same text from both. This helper runs the streaming route
// into a string, which is then compared with the tree's output and with literal text.
std::string streamed(const Spline& s) {
  std::string out;
  JsonWriter w(out);
  write_json(w, s);
  return out;
}

TEST(SplineJson, FromControl) {
  // Two points cannot carry degree 3, so the expected text has degree 1 and the knots 0, 0, 1, 1.
  const Spline s = Spline::from_control({{0, 0}, {1.5, 2}}, 3);
  const std::string want =
      R"({"degree":1,"knots":[0.0,0.0,1.0,1.0],"control":[{"x":0.0,"y":0.0},{"x":1.5,"y":2.0}],)"
      R"("weights":[],"fit":[],"closed":false,)"
      R"("fit_opts":{"knots":"Chord","start_tangent":null,"end_tangent":null,"tolerance":0.0}})";
  EXPECT_EQ(streamed(s), want);
  EXPECT_EQ(to_json(to_json_value(s)), want);
}

TEST(SplineJson, FittedWithTangentsAndWeights) {
  Spline s = Spline::from_control({{0, 0}, {1, 1}, {2, 0}}, 2);
  // JSON has no NaN, so the third weight must be written as null.
  s.weights = {1, 0.5, std::numeric_limits<double>::quiet_NaN()};
  s.fit = {{0, 0}, {2, 0}};
  s.closed = true;
  s.fit_opts = {KnotParam::SqrtChord, Vec2{0, 1}, std::nullopt, 0.25};
  const std::string text = streamed(s);
  EXPECT_EQ(to_json(to_json_value(s)), text);
  EXPECT_NE(text.find(R"("weights":[1.0,0.5,null])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("fit_opts":{"knots":"SqrtChord","start_tangent":{"x":0.0,"y":1.0},)"
                      R"("end_tangent":null,"tolerance":0.25})"),
            std::string::npos)
      << text;
  // As an entity payload, after the kind's tag.
  JsonObject entity = JsonObject::ordered({{"type", "spline"}});
  // Both field functions add to an object that is already open, so the tag stays first. The object
  // must be an ordered one for its text to match the stream.
  append_json_fields(entity, s);
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.field("type", "spline");
  write_json_fields(w, s);
  w.end_object();
  EXPECT_EQ(to_json(JsonValue(entity)), out);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind(R"({"type":"spline","degree":2,)", 0), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
