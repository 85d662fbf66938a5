// Construction helpers the commands share: support texts read from a file or
// handed in with the parameters, and the vertex lists of regular polygons and
// of rectangles with filleted or chamfered corners.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::helpers {

// A support text and where it came from: the file path, or "the given text".
struct SupportText {
  std::string text;
  std::string source;
  bool operator==(const SupportText&) const = default;
};

// Support files and texts are refused above 8 MB.
inline constexpr std::uint64_t kSupportTextLimit = 8388608;

// The text under `text_key`, else the file named under `file_key` (a regular
// file, invalid UTF-8 replaced); none when neither is given (or params is not
// an object). Errors are the command's invalid-parameter errors and name the
// key or the path, never the file's bytes.
[[nodiscard]] std::expected<std::optional<SupportText>, EngineError> support_text(std::string_view id,
                                                                                  const JsonValue& params,
                                                                                  std::string_view file_key,
                                                                                  std::string_view text_key);

enum class PolygonFit : std::uint8_t {
  Inscribed,      // the radius point is a vertex
  Circumscribed,  // the radius point is the middle of an edge
};

// A regular polygon about `center` (3 to 1024 sides), counter-clockwise.
std::vector<geom::PolyVertex> polygon_vertices(std::int64_t sides, PolygonFit fit, geom::Vec2 center,
                                               geom::Vec2 radius_point);
// A regular polygon on the edge p1 → p2, lying to its left.
std::vector<geom::PolyVertex> polygon_from_edge(std::int64_t sides, geom::Vec2 p1, geom::Vec2 p2);
// The rectangle of two corners with fillet arcs (radius above 0 that fits),
// else chamfers (both distances above 0 that fit), else plain corners.
std::vector<geom::PolyVertex> rect_with_corners(geom::Vec2 p1, geom::Vec2 p2, double fillet, double chamfer1,
                                                double chamfer2);

}  // namespace kavrel::engine::helpers
