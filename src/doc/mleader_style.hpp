// Multileader styles: the defaults new multileaders take.
#pragma once

#include <string>

#include "base/json_fwd.hpp"

namespace kavrel::doc {

// Default construction gives the built-in "Standard" style.
struct MLeaderStyle {
  std::string name = "Standard";  // matched ignoring ASCII case
  double arrow_size = 0.18;
  double text_height = 0.18;
  double landing_gap = 0.09;
  double dogleg = 0.36;
  std::string text_style = "Standard";
  bool annotative = false;

  bool operator==(const MLeaderStyle&) const = default;
};

// An object value with all seven keys in ascending byte order; a non-finite
// real is null. There is no reader: the commands take their own parameters.
JsonValue to_json_value(const MLeaderStyle& style);

}  // namespace kavrel::doc
