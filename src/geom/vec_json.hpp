// JSON forms of points and polyline vertices: Vec2 as {"x","y"}, Vec3 as
// {"x","y","z"}, PolyVertex as {"p","bulge","start_width","end_width"}. The
// streaming writer and the value-tree form give the same object.
#pragma once

#include "base/json_fwd.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::geom {

void write_json(JsonWriter& w, Vec2 p);
void write_json(JsonWriter& w, Vec3 p);
void write_json(JsonWriter& w, const PolyVertex& v);
JsonValue to_json_value(Vec2 p);
JsonValue to_json_value(Vec3 p);
JsonValue to_json_value(const PolyVertex& v);

// {"x": .., "y": ..} (both required, each once, other keys skipped) or
// [x, y]; anything else is a read error. Vec3 has no reader.
[[nodiscard]] JsonResult<Vec2> read_vec2(JsonReader& r);
// For field tables (found by argument-dependent lookup).
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, Vec2& out);

}  // namespace kavrel::geom
