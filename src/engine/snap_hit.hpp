// The object-snap vocabulary every snap consumer shares: the snap kinds with
// their OSMODE bits, labels and typed override words, the mode word handed to
// the snap engine, and the record of one snap result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "doc/handle.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

// [SECTION] Snap kinds

// One snap kind: its OSMODE bit, its label (shown beside the marker and kept
// in the hit) and the words a typed override accepts for it.
struct SnapMode {
  std::uint32_t bit;
  std::string_view label;
  std::span<const std::string_view> words;
};

namespace detail {
inline constexpr std::string_view kEndpointWords[] = {"endpoint"};
inline constexpr std::string_view kMidpointWords[] = {"midpoint"};
inline constexpr std::string_view kCenterWords[] = {"center", "centre"};
inline constexpr std::string_view kGcenterWords[] = {"gcenter", "gcentre"};
inline constexpr std::string_view kNodeWords[] = {"node"};
inline constexpr std::string_view kQuadrantWords[] = {"quadrant"};
inline constexpr std::string_view kIntersectionWords[] = {"intersection"};
inline constexpr std::string_view kExtensionWords[] = {"extension"};
inline constexpr std::string_view kInsertionWords[] = {"insertion"};
inline constexpr std::string_view kPerpendicularWords[] = {"perpendicular"};
inline constexpr std::string_view kTangentWords[] = {"tangent"};
inline constexpr std::string_view kNearestWords[] = {"nearest"};
inline constexpr std::string_view kApparentWords[] = {"apparent", "appint"};
inline constexpr std::string_view kParallelWords[] = {"parallel"};
inline constexpr std::string_view kNoneWords[] = {"none"};
}  // namespace detail

inline constexpr std::uint32_t kSnapEndpoint = 1;
inline constexpr std::uint32_t kSnapMidpoint = 2;
inline constexpr std::uint32_t kSnapCenter = 4;
inline constexpr std::uint32_t kSnapNode = 8;
inline constexpr std::uint32_t kSnapQuadrant = 16;
inline constexpr std::uint32_t kSnapIntersection = 32;
inline constexpr std::uint32_t kSnapInsertion = 64;
inline constexpr std::uint32_t kSnapPerpendicular = 128;
inline constexpr std::uint32_t kSnapTangent = 256;
inline constexpr std::uint32_t kSnapNearest = 512;
inline constexpr std::uint32_t kSnapGeometricCenter = 1024;
inline constexpr std::uint32_t kSnapApparentIntersection = 2048;
inline constexpr std::uint32_t kSnapExtension = 4096;
inline constexpr std::uint32_t kSnapParallel = 8192;

// The fourteen kinds in table order.
inline constexpr std::array<SnapMode, 14> SNAP_MODES = {{
    {kSnapEndpoint, "Endpoint", detail::kEndpointWords},
    {kSnapMidpoint, "Midpoint", detail::kMidpointWords},
    {kSnapCenter, "Center", detail::kCenterWords},
    {kSnapGeometricCenter, "Geometric Center", detail::kGcenterWords},
    {kSnapNode, "Node", detail::kNodeWords},
    {kSnapQuadrant, "Quadrant", detail::kQuadrantWords},
    {kSnapIntersection, "Intersection", detail::kIntersectionWords},
    {kSnapExtension, "Extension", detail::kExtensionWords},
    {kSnapInsertion, "Insertion", detail::kInsertionWords},
    {kSnapPerpendicular, "Perpendicular", detail::kPerpendicularWords},
    {kSnapTangent, "Tangent", detail::kTangentWords},
    {kSnapNearest, "Nearest", detail::kNearestWords},
    {kSnapApparentIntersection, "Apparent Intersection", detail::kApparentWords},
    {kSnapParallel, "Parallel", detail::kParallelWords},
}};

// One entry of the typed-override table: the words and the mask they give.
struct SnapOverride {
  std::uint32_t mask;
  std::span<const std::string_view> words;
};

// The words of a typed snap override, in the order the override parser tries
// them; "none" (mask 0) turns snapping off for one point.
inline constexpr std::array<SnapOverride, 15> SNAP_OVERRIDES = {{
    {kSnapEndpoint, detail::kEndpointWords},
    {kSnapMidpoint, detail::kMidpointWords},
    {kSnapCenter, detail::kCenterWords},
    {kSnapGeometricCenter, detail::kGcenterWords},
    {kSnapNode, detail::kNodeWords},
    {kSnapQuadrant, detail::kQuadrantWords},
    {kSnapIntersection, detail::kIntersectionWords},
    {kSnapApparentIntersection, detail::kApparentWords},
    {kSnapExtension, detail::kExtensionWords},
    {kSnapInsertion, detail::kInsertionWords},
    {kSnapPerpendicular, detail::kPerpendicularWords},
    {kSnapTangent, detail::kTangentWords},
    {kSnapNearest, detail::kNearestWords},
    {kSnapParallel, detail::kParallelWords},
    {0, detail::kNoneWords},
}};

inline constexpr std::string_view kSnapLabelFallback = "Snap";
inline constexpr std::string_view kDeferredPerpendicularLabel = "Deferred Perpendicular";
inline constexpr std::string_view kDeferredTangentLabel = "Deferred Tangent";

// The label of a kind: a single bit numbered 0 to 13 gives its row's label,
// anything else "Snap".
std::string_view snap_label(std::uint32_t kind) noexcept;

// [SECTION] Mode word

// The OSMODE bits sit in the low 16 bits of the mode word, flags above them.
inline constexpr std::uint32_t kSnapModeOsmodeMask = 0xFFFF;
// The OSMODE bit that switches running snaps off, whatever else is set.
inline constexpr std::uint32_t kSnapModeOff = 16384;
// The OSNAPHATCH flag: hatches offer snap points only when it is set.
inline constexpr std::uint32_t kSnapModeHatch = std::uint32_t{1} << 16;

// The kinds a mode word asks for: none when it is switched off.
constexpr std::uint32_t snap_mode_kinds(std::uint32_t mode) noexcept {
  if (mode & kSnapModeOff) return 0;
  return mode & kSnapModeOsmodeMask;
}
constexpr bool snap_mode_hatch(std::uint32_t mode) noexcept { return (mode & kSnapModeHatch) != 0; }

// [SECTION] Snap hit

// A hit found in model space through a paper-space viewport.
struct ViewportVia {
  geom::Vec2 model_point;
  doc::Handle viewport;
  double scale = 1;  // paper units per model unit

  bool operator==(const ViewportVia&) const = default;
};

// The geometry a deferred tangent or perpendicular snap is resolved against
// once the other end of its line is known.
struct DeferredGeom {
  struct Line {
    geom::Vec2 a;
    geom::Vec2 b;
    bool operator==(const Line&) const = default;
  };
  struct Circle {
    geom::Vec2 center;
    double radius = 0;
    bool operator==(const Circle&) const = default;
  };
  std::variant<Line, Circle> shape;

  bool operator==(const DeferredGeom&) const = default;
};

struct DeferredSnap {
  DeferredGeom geometry;
  geom::Vec2 at;  // the point shown for it, equal to the hit's point
  std::uint32_t kind = kSnapPerpendicular;  // perpendicular or tangent

  bool operator==(const DeferredSnap&) const = default;
};

// One object-snap result.
struct SnapHit {
  geom::Vec2 point;  // in the coordinates of the space the cursor is in
  std::uint32_t kind = 0;  // the kind's table bit
  std::string_view label = kSnapLabelFallback;  // static text
  std::optional<ViewportVia> via;
  std::optional<DeferredSnap> deferred;

  bool operator==(const SnapHit&) const = default;
};

}  // namespace kavrel::engine
