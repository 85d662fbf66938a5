// The properties every entity record carries (layer, colour, linetype,
// lineweight, transparency, thickness, extrusion ...), the mapping of object
// coordinates to world coordinates, and the angle normalisation the entity
// readers share.
#pragma once

#include <cstring>
#include <numbers>
#include <span>
#include <string>
#include <string_view>

#include "doc/common.hpp"
#include "dxf/tag.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_read {

// What common() finds on its walk for a record's head: the first
// paper-space flag (67), which may stand anywhere.
struct CommonWalk {
  const dxf::Tag* paper = nullptr;
};

// The common properties of one record (the first group of each code wins,
// anywhere in the record); absent groups give the defaults of a new entity.
// With `walk`, also what the walk found for the head.
doc::Common common(std::span<const dxf::Tag> tags, CommonWalk* walk = nullptr);

// A point given in the object coordinate system of extrusion n, in world
// coordinates; unchanged when n is (0, 0, 1) within 1e-12.
geom::Vec3 ocs_n(geom::Vec3 n, geom::Vec3 p) noexcept;

// The angle in [0, 2π): the remainder of a by 2π, 2π added when negative; a
// result of 2π or more (rounding) and a non-finite angle give 0.
double normalize_angle(double a) noexcept;

// Whether a record's type is `name`: the length first, then bytes of a
// length known here (a comparison of views calls the library's compare for
// every type of that length, and each record meets a dozen of them).
template <std::size_t N>
inline bool type_is(std::string_view type, const char (&name)[N]) noexcept {
  return type.size() == N - 1 && std::memcmp(type.data(), name, N - 1) == 0;
}

// Degrees to radians.
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTau = 2 * std::numbers::pi;

// The stored text of a text or binary group; empty for the other kinds.
inline std::string_view text_of(const dxf::Tag& t) {
  const auto s = t.value.text_if();
  return s ? std::string_view(*s) : std::string_view();
}

}  // namespace kavrel::io::dxf_read
