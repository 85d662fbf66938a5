// The constrained entities as one flat vector of unknowns: which entity owns
// which run of the vector, and every geometric reading of a constraint
// reference (points, lines, circles, ellipses, curve ends, frozen indices)
// against any candidate vector. Also the write-back of a solved vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "constraints/curves.hpp"
#include "doc/constraint_records.hpp"
#include "doc/handle.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc {
class Drawing;
struct Entity;
}  // namespace kavrel::doc

namespace kavrel::constraints {

using doc::GeomRef;
using doc::Handle;
using doc::Sub;

// Most unknowns the slots of one model may own together.
inline constexpr std::size_t kMaxSlotUnknowns = 4000;
// Most points a modelled spline may have, and rigid points per block reference.
inline constexpr std::size_t kMaxSplinePoints = 500;
inline constexpr std::size_t kMaxRigidPoints = 256;

enum class SlotKind : std::uint8_t { Line, Circle, Arc, Polyline, Point, Ellipse, Spline, Rigid };

struct Slot {
  SlotKind kind = SlotKind::Point;
  // Polyline: closed; Ellipse: elliptical arc; Spline: solved through its fit points.
  bool flag = false;
  // Spline only: it passes through its first and last point.
  bool ends = false;
  std::uint32_t count = 0;  // vertices, spline points or rigid points
  Handle handle;
  std::size_t offset = 0;
  std::size_t len = 0;
};

using Seg = std::pair<Vec2, Vec2>;

struct Model {
  std::vector<Slot> slots;
  std::vector<double> x;  // every slot's unknowns, in slot order
  std::unordered_map<Handle, std::size_t> index;
  std::unordered_map<Handle, geom::Spline> splines;
  std::unordered_map<Handle, std::vector<Vec2>> rigid;  // in the reference's own frame

  // Models every entity of the list it can (repeats and missing or
  // unsupported entities are skipped), filled with their current values.
  [[nodiscard]] static Model build(const doc::Drawing& d, std::span<const Handle> handles);

  const Slot* slot_of(Handle h) const;
  // One past the last unknown any slot owns.
  std::size_t slots_end() const;

  // The readings below give nothing when the handle has no slot, the part
  // does not apply to its kind, or x is too short.
  [[nodiscard]] std::optional<Vec2> point(std::span<const double> x, const GeomRef& r) const;
  [[nodiscard]] std::optional<Seg> line(std::span<const double> x, const GeomRef& r) const;
  // The radius as it stands in x (negative during solving is possible).
  [[nodiscard]] std::optional<geom::Circle> circle(std::span<const double> x, const GeomRef& r) const;
  [[nodiscard]] std::optional<Ell> ellipse(std::span<const double> x, const GeomRef& r) const;
  // Sweep of an arc in [0, 2π); 1e-9 or less reads as a full turn.
  [[nodiscard]] std::optional<double> arc_sweep(std::span<const double> x, const GeomRef& r) const;
  // A point to hang a marker on for kinds without named points.
  [[nodiscard]] std::optional<Vec2> anchor(std::span<const double> x, const GeomRef& r) const;
  [[nodiscard]] std::optional<Frame> end_frame(std::span<const double> x, const GeomRef& r, bool at_end) const;
  bool is_spline(const GeomRef& r) const;
  // The indices a Fix on the reference freezes.
  [[nodiscard]] std::optional<std::vector<std::size_t>> lock_indices(const GeomRef& r) const;
  [[nodiscard]] std::optional<geom::Spline> spline(std::span<const double> x, const Slot& s) const;

  // Rewrites the entities whose unknowns moved; returns their handles in
  // slot order.
  std::vector<Handle> write_back(doc::Drawing& d, std::span<const double> solved) const;
};

namespace model {

// The named points of one entity, for picking constraint parts.
[[nodiscard]] std::vector<std::pair<Sub, Vec2>> ref_points(const doc::Drawing& d, Handle h);
// Key points of a block reference's block in drawing coordinates (at most 256).
[[nodiscard]] std::vector<Vec2> rigid_points(const doc::Drawing& d, const doc::Entity& insert);

}  // namespace model
}  // namespace kavrel::constraints
