// QDIM: the measurable points of many objects laid out at once as a row of
// linear dimensions (continuous, staggered, baseline), as ordinate
// dimensions, or as one radius or diameter dimension per circle and arc.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::qdim {

using geom::Vec2;

inline constexpr std::size_t kMaxObjects = 100000;
inline constexpr std::size_t kMaxGathered = 200000;
inline constexpr std::size_t kMaxEdits = 100000;
inline constexpr std::size_t kMaxCircles = 100000;
inline constexpr std::size_t kPreviewObjects = 1000;
inline constexpr std::size_t kPreviewPoints = 2000;

enum class Mode : std::uint8_t { Continuous, Staggered, Baseline, Ordinate, Radius, Diameter };

// A JSON word or its first letter, trimmed, any letter case.
std::optional<Mode> parse_mode(std::string_view text);
std::string_view mode_word(Mode m);

struct Circle {
  Vec2 center;
  double radius = 0;
};

struct Gathered {
  std::vector<Vec2> points;
  std::vector<Circle> circles;
};

enum class Vertical : std::uint8_t { Auto, Yes, No };

[[nodiscard]] std::expected<Gathered, EngineError> geometry(const Session& s, std::span<const doc::Handle> handles);
// The nearest point within the tolerance (the earlier on equal distances).
std::optional<std::size_t> nearest(std::span<const Vec2> points, Vec2 p, double tolerance);
// For each removal point in order, takes away every gathered point within
// the tolerance, nearest first; the last point moves into a freed place.
void remove_points(std::vector<Vec2>& points, std::span<const Vec2> removals, double tolerance);
[[nodiscard]] std::expected<std::vector<doc::EntityKind>, EngineError> plan(const Session& s,
                                                                           std::span<const Vec2> points,
                                                                           std::span<const Circle> circles, Mode mode,
                                                                           Vertical vertical, Vec2 at,
                                                                           std::optional<Vec2> datum);

std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& params);
std::expected<std::unique_ptr<Interactive>, EngineError> make_qdim(const Session& s);

}  // namespace kavrel::commands::qdim
