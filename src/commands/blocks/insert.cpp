// The scripted INSERT: an optional drawing file defined as the block first,
// then one reference placed with its attribute values, exploded at once when
// asked for.
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/blocks/blocks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::blocks {

// Turns one JSON request into a placed reference without asking anything. `json_params` has to
// come first and may already change the drawing, because a `file` is defined as a block there; the
// numbers are read only afterwards. `insert_with` then places the reference from the gathered
// values. The answer is either its handle, with any attribute keys that matched no tag, or
// whatever the explode command returns.
Run run_insert(Session& s, const JsonValue& raw) {
  auto pre = insert_file::json_params(s, raw);
  if (!pre) return std::unexpected(pre.error());
  const JsonValue& params = *pre;
  // Read from the rewritten parameters: a request with only `file` has its name by now, and a
  // leading `*` has become `explode`.
  const auto name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kInsertId, "`name` is required"));
  auto at = point_req(kInsertId, params, "at");
  if (!at) return std::unexpected(at.error());
  double sx = 1;
  double sy = 1;
  if (const JsonValue* scale = params.find("scale")) {
    if (scale->is_array()) {
      const auto p = point_value(*scale);
      if (!p) return std::unexpected(bad(kInsertId, "`scale` must be a number or [x, y]"));
      sx = p->x;
      sy = p->y;
    } else if (const auto n = scale->is_number() ? scale->as_f64() : std::nullopt; n && std::isfinite(*n)) {
      sx = *n;
      sy = *n;
    }
  }
  // Tested once for both forms, so 0 and [2, 0] fail alike; negative factors pass.
  if (sx == 0 || sy == 0) return std::unexpected(bad(kInsertId, "scale cannot be 0"));
  double rotation = 0;
  if (const JsonValue* r = params.find("rotation"); r != nullptr && r->is_number()) {
    if (const auto deg = r->as_f64(); deg && std::isfinite(*deg)) rotation = *deg * (std::numbers::pi / 180.0);
  }
  JsonValue attribs{JsonObject{}};
  if (const JsonValue* a = params.find("attribs"); a != nullptr && a->is_object()) attribs = *a;
  // Left empty, the block's own base point lands on `at`.
  std::optional<geom::Vec2> base_point;
  if (const JsonValue* b = params.find("basePoint")) base_point = point_value(*b);

  auto handle = insert_with(s, *name, base_point, attribs, at->x, at->y, sx, sy, rotation);
  if (!handle) return std::unexpected(handle.error());
  if (bool_or(params, "explode", false)) {
    const CommandSpec* explode = find_command("explode");
    if (explode == nullptr || explode->run == nullptr) {
      return std::unexpected(EngineError::unknown_command("explode"));
    }
    return explode->run(s, JsonValue(JsonObject{{"handles", JsonValue(JsonArray{JsonValue(handle->hex())})}}));
  }
  return attedit::with_unknown_tags(s, *handle, attribs, JsonValue(JsonObject{{"handle", JsonValue(handle->hex())}}));
}

}  // namespace kavrel::commands::blocks
