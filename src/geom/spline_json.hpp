// The written JSON form of splines and fit options (never read back). The
// streaming writer and the value-tree form give the same object.
#pragma once

#include "base/json_fwd.hpp"
#include "geom/spline.hpp"

namespace kavrel::geom {

// {"knots": "Chord"|"SqrtChord"|"Uniform", "start_tangent": {x,y}|null,
//  "end_tangent": {x,y}|null, "tolerance": n}
void write_json(JsonWriter& w, const FitOptions& o);
JsonValue to_json_value(const FitOptions& o);

// {"degree", "knots", "control", "weights", "fit", "closed", "fit_opts"} in
// that order.
void write_json(JsonWriter& w, const Spline& s);
JsonValue to_json_value(const Spline& s);

// The same keys written into an object the caller has open (an entity's
// payload follows its "type" tag).
void write_json_fields(JsonWriter& w, const Spline& s);
void append_json_fields(JsonObject& o, const Spline& s);

}  // namespace kavrel::geom
