// The calculator language (numbers and 2D points, trigonometry in degrees,
// point geometry), its unit conversion tables and the values measured from
// picked points. Every evaluation is a pure function of its text and the
// caller's variables.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "geom/vec.hpp"

namespace kavrel::commands::utility::calc {

inline constexpr std::size_t kMaxText = 10'000;
inline constexpr int kMaxDepth = 200;

// A number, or a point that doubles as a vector.
struct Val {
  std::variant<double, geom::Vec2> v;

  static Val number(double x) { return Val{x}; }
  static Val point(geom::Vec2 p) { return Val{p}; }
  bool is_number() const noexcept { return v.index() == 0; }
  bool is_point() const noexcept { return v.index() == 1; }
  double num() const noexcept { return std::get<0>(v); }
  geom::Vec2 pt() const noexcept { return std::get<1>(v); }

  // "28"; a point as "3,4".
  std::string text() const;
  // {"value": x} or {"point": [x, y]}; non-finite numbers are null.
  JsonValue json() const;
};

using Out = std::expected<Val, std::string>;

// Evaluates a whole expression; `vars` is a JSON object or anything else
// (then no variables).
[[nodiscard]] Out eval_val(std::string_view text, const JsonValue& vars);
// A function by its lower-cased name on evaluated arguments.
[[nodiscard]] Out call(std::string_view name, std::span<const Val> args);
// 14 -> "14", 1/3 -> "0.3333333333", 1e15 -> "1e15", -1e-7 -> "-1e-7".
std::string num_text(double x);

// The intersection of the infinite lines a1-a2 and b1-b2.
[[nodiscard]] std::expected<geom::Vec2, std::string> intersection(geom::Vec2 a1, geom::Vec2 a2, geom::Vec2 b1,
                                                                  geom::Vec2 b2);

// What picked points measure.
enum class Pick : std::uint8_t { Point, Distance, Angle, Intersection };
std::optional<Pick> parse_pick(std::string_view word);
// 1, 2, 2 and 4 points.
std::size_t points_needed(Pick pick) noexcept;
[[nodiscard]] Out pick_value(Pick pick, std::span<const geom::Vec2> points);

// [SECTION] Unit conversion (units.cpp)

// `kind` one of "length", "area", "volume", "angle" (any case), or none to
// take the first table that knows both units.
[[nodiscard]] std::expected<double, std::string> convert(std::optional<std::string_view> kind, std::string_view from,
                                                         std::string_view to, double value);
// {"length": [{"id", "symbol"}...], "area": ..., "volume": ..., "angle": ...}.
JsonValue units_json();

}  // namespace kavrel::commands::utility::calc
