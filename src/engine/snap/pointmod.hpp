// Point modifiers typed while a command asks for a point: one-shot snap
// overrides, "from" base points, midpoints between two points, axis
// filters, angle locks, temporary and orthogonal tracking points. Each is a
// frame on the session's stack; the sub-prompts they show; and the list of
// snap candidates near the cursor the canvas cycles through.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/drawing.hpp"
#include "engine/prompt.hpp"
#include "engine/snap_hit.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::pointmod {

inline constexpr std::size_t kMaxFrames = 32;

struct Axes {
  bool x = false, y = false, z = false;

  // Exactly ".x", ".y", ".z", ".xy", ".xz" or ".yz", in any letter case.
  static std::optional<Axes> parse(std::string_view text);
  // ".X", ".XY", ...
  std::string name() const;
  // "X", "Y", "Z" in order, of the axes whose flag equals `wanted`.
  std::string letters(bool wanted) const;
  bool operator==(const Axes&) const = default;
};

struct Frame {
  enum class Kind : std::uint8_t { From, Mid, Filter, Angle, Snap, TempTrack, Tracking };
  Kind kind = Kind::From;
  std::optional<geom::Vec2> point;  // From base, Mid first, Filter first, Tracking last
  Axes axes;                         // Filter
  geom::Vec2 base, dir;              // Angle
  std::uint32_t mask = 0;            // Snap
  bool operator==(const Frame&) const = default;
};

// Trimmed, without leading "_" and "'".
std::string bare(std::string_view text);
// The mask of a snap override word or a prefix of 3 letters or more.
std::optional<std::uint32_t> parse_snap(std::string_view text);
// The label of a single-bit mask, else "None".
std::string_view snap_name(std::uint32_t mask);

// The command's prompt rewritten by the frames, bottom first.
Prompt rewrite(Prompt prompt, std::span<const Frame> frames);

// Every snap near the cursor: the one a click takes first, then one per
// enabled kind by distance, without a second copy of a kind at one place.
std::vector<SnapHit> snap_candidates(const doc::Drawing& drawing, const doc::Space& space, std::uint32_t mask,
                                     std::optional<geom::Vec2> base, bool deferred, geom::Vec2 cursor,
                                     double aperture);

}  // namespace kavrel::engine::pointmod
