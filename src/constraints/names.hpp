// Names for new dimensional constraints and the short texts of values and id
// lists that constraint messages use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavrel::constraints {

// The kinds of dimensional constraint that differ in their name prefix.
enum class NameKind {
  Distance,  // aligned, horizontal and vertical distances: "d"
  Angular,   // "ang"
  Radius,    // "rad"
  Diameter,  // "dia"
  Other,     // "d"
};

[[nodiscard]] std::string_view name_prefix(NameKind kind);

// The first of prefix1 .. prefix100000 that is neither a user parameter's nor
// a constraint's name (exact comparison); prefix + "_x" when all are taken.
[[nodiscard]] std::string next_name(std::span<const std::string> parameter_names,
                                    std::span<const std::string> constraint_names, NameKind kind);

// Six digits after the point, trailing zeros and point removed: 2.5 -> "2.5",
// 10 -> "10", 1/3 -> "0.333333", -0.0000004 -> "0".
[[nodiscard]] std::string format_value(double x);

// "#4, #7"; an empty list reads "existing constraints".
[[nodiscard]] std::string ids_text(std::span<const std::uint32_t> ids);

}  // namespace kavrel::constraints
