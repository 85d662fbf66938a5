// The multileader options a session remembers from one MLEADER to the next:
// which end is placed first, the leader line's type and point limit, the
// landing, the content and its block, and the angle steps. Not part of any
// drawing.
#pragma once

#include <cstdint>
#include <string>

namespace kavrel::commands::annotate {

enum class LeaderOrder : std::uint8_t { ArrowheadFirst, LandingFirst, ContentFirst };
enum class LeaderType : std::uint8_t { Straight, Spline, None };

struct MLeaderOptions {
  std::string block;         // content block name
  double first_angle = 0;    // radians; 0 = free
  double second_angle = 0;   // radians; 0 = free
  unsigned max_points = 2;   // points of the leader line, landing included
  LeaderOrder order = LeaderOrder::ArrowheadFirst;
  LeaderType leader_type = LeaderType::Straight;
  bool landing = true;
  bool has_content = true;   // false: content "None"
  bool block_content = false;
  bool center_attach = true;  // block centred on its extents, else by its insertion point

  bool operator==(const MLeaderOptions&) const = default;
};

}  // namespace kavrel::commands::annotate
