// JSON form of splines and fit options.
#include "geom/spline_json.hpp"

#include "base/json.hpp"
#include "geom/vec_json.hpp"

namespace kavrel::geom {

namespace {

// Turns splines and fit options into JSON along two parallel paths: one streams through a
// JsonWriter, the other builds JsonValue trees. Both give the same keys in the same order, so a
// key added, renamed or moved on one path needs the same change on the other. The Spline overloads
// only wrap the field functions in an object, and those nest the FitOptions form under fit_opts.
void write_tangent(JsonWriter& w, const std::optional<Vec2>& t) {
  if (t) {
    write_json(w, *t);
  } else {
    w.null();
  }
}

// The test is for presence, not length: a present zero tangent is still written as a vector, and
// only an absent one becomes null.
JsonValue tangent_value(const std::optional<Vec2>& t) { return t ? to_json_value(*t) : JsonValue(nullptr); }

void write_points(JsonWriter& w, const std::vector<Vec2>& pts) {
  // An empty vector still opens and closes the array, so its key holds an empty array rather than
  // null.
  w.begin_array();
  for (const Vec2& p : pts) write_json(w, p);
  w.end_array();
}

void write_numbers(JsonWriter& w, const std::vector<double>& xs) {
  w.begin_array();
  for (double x : xs) w.value(x);
  w.end_array();
}

JsonValue points_value(const std::vector<Vec2>& pts) {
  JsonArray a;
  a.reserve(pts.size());
  for (const Vec2& p : pts) a.push_back(to_json_value(p));
  return a;
}

JsonValue numbers_value(const std::vector<double>& xs) {
  JsonArray a;
  a.reserve(xs.size());
  for (double x : xs) a.emplace_back(x);
  return a;
}

}  // namespace

void write_json(JsonWriter& w, const FitOptions& o) {
  w.begin_object();
  w.field("knots", knot_param_name(o.knots));
  w.key("start_tangent");
  write_tangent(w, o.start_tangent);
  w.key("end_tangent");
  write_tangent(w, o.end_tangent);
  w.field("tolerance", o.tolerance);
  w.end_object();
}

JsonValue to_json_value(const FitOptions& o) {
  return JsonObject::ordered({{"knots", knot_param_name(o.knots)},
                              {"start_tangent", tangent_value(o.start_tangent)},
                              {"end_tangent", tangent_value(o.end_tangent)},
                              {"tolerance", o.tolerance}});
}

void write_json_fields(JsonWriter& w, const Spline& s) {
  w.field("degree", s.degree);
  // Each key call is followed directly by the one helper that writes its value; keep the pairs
  // together when reordering.
  w.key("knots");
  write_numbers(w, s.knots);
  w.key("control");
  write_points(w, s.control);
  w.key("weights");
  write_numbers(w, s.weights);
  w.key("fit");
  write_points(w, s.fit);
  w.field("closed", s.closed);
  w.key("fit_opts");
  write_json(w, s.fit_opts);
}

void append_json_fields(JsonObject& o, const Spline& s) {
  o.push_back("degree", JsonValue(s.degree));
  o.push_back("knots", numbers_value(s.knots));
  o.push_back("control", points_value(s.control));
  o.push_back("weights", numbers_value(s.weights));
  o.push_back("fit", points_value(s.fit));
  o.push_back("closed", s.closed);
  o.push_back("fit_opts", to_json_value(s.fit_opts));
}

void write_json(JsonWriter& w, const Spline& s) {
  w.begin_object();
  write_json_fields(w, s);
  w.end_object();
}

JsonValue to_json_value(const Spline& s) {
  JsonObject o;
  append_json_fields(o, s);
  return o;
}

}  // namespace kavrel::geom
