// Duplicate and overlap removal (OVERKILL): exact duplicates, collinear
// lines lying on one another, arcs and circles on one circle and redundant
// polyline vertices in the current space, decided on copies and written to
// the drawing in one last pass.
//
// Passes, in order: candidates ─► exact duplicates ─► lines (same_direction,
// collinear) ─► same_circle ─► polylines ─► writing.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
class Interactive;
}  // namespace kavrel::engine

namespace kavrel::commands::overkill {

inline constexpr double kMaxTolerance = 1'000'000;

struct IgnoreName {
  std::string_view keyword;  // display name; capitals mark the abbreviation
  std::string_view key;      // JSON property key
};
inline constexpr std::array<IgnoreName, 8> kIgnoreNames{{{"Color", "color"},
                                                         {"LAyer", "layer"},
                                                         {"LType", "linetype"},
                                                         {"LTScale", "ltscale"},
                                                         {"LWeight", "lineweight"},
                                                         {"THickness", "thickness"},
                                                         {"TRansparency", "transparency"},
                                                         {"PLotstyle", "plotStyle"}}};

struct Opts {
  std::array<bool, 8> ignore{};
  double tolerance = 1e-6;
  bool plines = true;
  bool partial_overlap = true;
  bool end_to_end = false;
  bool associativity = true;

  std::vector<std::string> ignored_names() const;
};

struct Counts {
  std::uint64_t duplicates = 0;
  std::uint64_t overlapping = 0;
  std::uint64_t segments = 0;
  bool operator==(const Counts&) const = default;
};

// Runs the passes over the targets (none: the whole current space).
[[nodiscard]] std::expected<Counts, EngineError> overkill(Session& s, const std::optional<std::vector<doc::Handle>>& targets,
                                                          const Opts& opts);

// Real numbers become their multiple count round(x / step) (null when not
// finite). Integers stay as they are: they hold codes and flags, which no
// tolerance may make equal.
void quantize(JsonValue& v, double step);

std::string report_message(const Counts& c);

[[nodiscard]] std::expected<JsonValue, EngineError> run_overkill(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_overkill(const Session& s);
// The "overkill" row, placed after the hatch commands.
std::span<const CommandSpec> specs();

}  // namespace kavrel::commands::overkill
