// The parameter table (every named value with its current value or error),
// parameter changes with a re-solve, and the description of every
// constraint for the constraint bars.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "constraints/solve.hpp"

namespace kavrel::constraints {

struct ParamRow {
  std::string name;  // empty for an unnamed constraint
  std::string expr;
  std::optional<double> value;
  std::optional<std::string> error;
  std::string kind;  // "dimensional" or "user"
  std::optional<std::uint32_t> constraint;
  std::string description;  // kind name of a constraint, a parameter's own description
};

struct Glyph {
  std::uint32_t id = 0;
  std::string kind;
  bool dimensional = false;
  std::vector<std::string> handles;
  std::vector<Vec2> anchors;
  std::string name;
  std::string expr;
  std::optional<double> value;
  bool satisfied = false;
};

// Dimensional constraints first, then user parameters, each in list order.
[[nodiscard]] std::vector<ParamRow> parameter_table(const doc::Drawing& d);
// Sets (or creates) the parameter or named constraint and re-solves; the
// drawing changes only on success.
[[nodiscard]] std::expected<SolveReport, SolveError> set_parameter(doc::Drawing& d, std::string_view name,
                                                                   std::string_view text, const SolveOptions& opts);
[[nodiscard]] std::vector<Glyph> glyphs(const doc::Drawing& d);

// JSON objects, keys in ascending byte order.
JsonValue to_json_value(const ParamRow& r);
JsonValue to_json_value(const Glyph& g);

}  // namespace kavrel::constraints
