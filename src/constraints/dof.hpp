// How far a drawing's constraints pin its geometry down: remaining degrees
// of freedom and redundant equations, in total and per object, from the rank
// of each component's Jacobian at the present geometry.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "constraints/solve.hpp"

namespace kavrel::constraints::dof {

// Limits of one analysis.
inline constexpr std::size_t kMaxEquations = 800;
inline constexpr double kMaxWork = 4e8;  // equations × free unknowns × the smaller of the two
inline constexpr std::size_t kMaxPerObject = 600;  // free unknowns for a per-object analysis
inline constexpr std::size_t kMaxListed = 10000;

enum class DofStatus : std::uint8_t { Unconstrained, Under, Fully, Over, Unknown };

std::string_view status_name(DofStatus s) noexcept;

struct ObjectDof {
  std::string handle;  // upper-case hexadecimal
  std::string type;    // the entity kind's display name; empty without an entity
  std::uint64_t params = 0;
  std::optional<std::uint64_t> dof;
  DofStatus status = DofStatus::Unknown;
};

struct DofReport {
  std::optional<std::uint64_t> dof;  // none when a component was too large
  DofStatus status = DofStatus::Unconstrained;
  std::uint64_t redundant = 0;
  std::uint64_t constraints = 0;
  std::vector<ObjectDof> objects;
  std::string message;
};

// handles: the objects asked about; empty for every constrained object.
[[nodiscard]] std::expected<DofReport, SolveError> dof(const doc::Drawing& d, std::span<const Handle> handles);

// Keys in ascending byte order.
JsonValue to_json_value(const ObjectDof& o);
JsonValue to_json_value(const DofReport& r);

}  // namespace kavrel::constraints::dof
