// The helix payload.
#pragma once

#include <cstdint>

#include "geom/vec.hpp"

namespace kavrel::doc {

// Which value editing holds; carried, not read by the geometry.
enum class HelixConstrain : std::uint8_t { TurnHeight, Turns, Height };

struct Helix {
  geom::Vec3 center;  // of the base circle; the axis is vertical through it
  double base_radius = 1;
  double top_radius = 1;
  double height = 1;  // may be negative
  double turns = 3;
  double start_angle = 0;
  bool ccw = true;
  HelixConstrain constrain = HelixConstrain::Turns;

  bool operator==(const Helix&) const = default;
};

}  // namespace kavrel::doc
