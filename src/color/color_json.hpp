// JSON form of a colour: {"kind":"byLayer"}, {"kind":"index","value":1},
// {"kind":"true","value":[255,128,0]}; read back from that object (members in
// any order) or from the pair ["index", 1].
#pragma once

#include "base/json_fwd.hpp"
#include "color/color.hpp"

namespace kavrel::color {

void write_json(JsonWriter& w, const Color& c);
JsonValue to_json_value(const Color& c);

// Refuses a missing or repeated "kind" or "value", an unknown kind (case
// matters), a value of the wrong type or range, and any other shape.
[[nodiscard]] JsonResult<Color> read_color(JsonReader& r);
// For field tables; an optional colour reads null as absent.
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, Color& out);

}  // namespace kavrel::color
