// Constraint names and value texts.
#include "constraints/names.hpp"

#include <unordered_set>
#include <utility>

#include "base/number.hpp"

namespace kavrel::constraints {

namespace {
constexpr unsigned kMaxNameNumber = 100000;
}

std::string_view name_prefix(NameKind kind) {
  switch (kind) {
    case NameKind::Distance: return "d";
    case NameKind::Angular: return "ang";
    case NameKind::Radius: return "rad";
    case NameKind::Diameter: return "dia";
    case NameKind::Other: return "d";
  }
  std::unreachable();
}

std::string next_name(std::span<const std::string> parameter_names,
                      std::span<const std::string> constraint_names, NameKind kind) {
  const std::string_view prefix = name_prefix(kind);
  // One hash set, so a drawing full of taken names costs one pass, not one
  // scan per candidate.
  std::unordered_set<std::string_view> taken;
  // The set holds views into the callers' strings, so both lists must stay unchanged while it is
  // in use.
  taken.reserve(parameter_names.size() + constraint_names.size());
  for (const auto& n : parameter_names) taken.insert(n);
  for (const auto& n : constraint_names) taken.insert(n);
  std::string candidate(prefix);
  for (unsigned i = 1; i <= kMaxNameNumber; ++i) {
    // Cutting back to the prefix lets one buffer serve the whole search: d1 becomes d, then d2.
    candidate.resize(prefix.size());
    candidate += std::to_string(i);
    if (!taken.contains(candidate)) return candidate;
  }
  // This last resort is not looked up in the set; add() compares the name it gets with those in
  // use.
  return std::string(prefix) + "_x";
}

std::string format_value(double x) {
  // Zeros go first, then the point: 10.000000 becomes 10. and then 10, as the first loop stops at
  // the point and spares the whole part.
  std::string s = fmt_fixed(x, 6);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  // -0.0000004 prints as -0.000000 and is cut down to -0, so its sign is dropped here.
  if (s.empty() || s == "-0") return "0";
  return s;
}

std::string ids_text(std::span<const std::uint32_t> ids) {
  if (ids.empty()) return "existing constraints";
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += '#';
    out += std::to_string(ids[i]);
  }
  return out;
}

}  // namespace kavrel::constraints
