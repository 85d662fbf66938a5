// JSON forms of points and polyline vertices.
#include "geom/vec_json.hpp"

#include "base/json.hpp"

namespace kavrel::geom {

// Writes points and vertices either straight to a JsonWriter or as a JsonValue tree; the keys are
// spelled out in each, so a renamed key must change in both. A vertex nests its point under "p"
// through the Vec2 overload. Reading goes through read_vec2, which read_json_into wraps.
void write_json(JsonWriter& w, Vec2 p) {
  w.begin_object();
  w.field("x", p.x);
  w.field("y", p.y);
  w.end_object();
}

void write_json(JsonWriter& w, Vec3 p) {
  w.begin_object();
  w.field("x", p.x);
  w.field("y", p.y);
  w.field("z", p.z);
  w.end_object();
}

void write_json(JsonWriter& w, const PolyVertex& v) {
  w.begin_object();
  w.key("p");
  write_json(w, v.p);
  w.field("bulge", v.bulge);
  w.field("start_width", v.start_width);
  w.field("end_width", v.end_width);
  w.end_object();
}

JsonValue to_json_value(Vec2 p) { return JsonObject::ordered({{"x", p.x}, {"y", p.y}}); }

JsonValue to_json_value(Vec3 p) { return JsonObject::ordered({{"x", p.x}, {"y", p.y}, {"z", p.z}}); }

JsonValue to_json_value(const PolyVertex& v) {
  return JsonObject(
      {{"p", to_json_value(v.p)}, {"bulge", v.bulge}, {"start_width", v.start_width}, {"end_width", v.end_width}});
}

JsonResult<Vec2> read_vec2(JsonReader& r) {
  Vec2 p;
  const JsonField fields[] = {json_field("x", p.x), json_field("y", p.y)};
  if (auto ok = read_struct(r, "Vec2", fields); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

JsonResult<void> read_json_into(JsonReader& r, Vec2& out) {
  auto p = read_vec2(r);
  if (!p) return std::unexpected(std::move(p.error()));
  // Assigned only after the whole point was read, so on an error `out` keeps its old value.
  out = *p;
  return {};
}

}  // namespace kavrel::geom
