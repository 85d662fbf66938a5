// The built-in linetypes and hatch patterns every drawing can use without a
// support file, defined in inches. The tables are built once and shared.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "doc/linetype.hpp"
#include "doc/pattern.hpp"

namespace kavrel::doc {

class Header;

struct HatchPattern {
  std::string_view name;
  std::string_view description;
  std::vector<PatternLine> lines;  // empty for SOLID

  bool operator==(const HatchPattern&) const = default;
};

namespace library {

// Whether the built-in tables come in millimetres for this drawing:
// MEASUREMENT read as the integer 1.
bool is_metric(const Header& header);

// The 19 built-in linetypes, lengths in inches.
const std::vector<Linetype>& standard_linetypes();
// The same converted for a metric drawing (MEASUREMENT read as the integer 1):
// lengths and offsets times 25.4, and the scale of texts and shapes too.
// Any other drawing gets the inch table.
const std::vector<Linetype>& standard_linetypes_for(const Header& header);
// The metric table itself.
const std::vector<Linetype>& standard_linetypes_metric();

// The 23 built-in hatch patterns, never converted for metric drawings.
std::span<const HatchPattern> standard_patterns();
// The pattern whose name equals `name` ignoring ASCII case, or null.
const HatchPattern* pattern(std::string_view name);
// The built-in patterns converted for a metric drawing: origins, deltas and
// dashes times 25.4, angles as they are.
std::span<const HatchPattern> standard_patterns_metric();
// The metric pattern whose name equals `name` ignoring ASCII case, or null.
const HatchPattern* pattern_metric(std::string_view name);

}  // namespace library
}  // namespace kavrel::doc
