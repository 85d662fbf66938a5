// Geometry around the cursor: the snap and grid frame of a drawing, the
// isometric planes with their snap lattice, ortho and grid lines, and the
// mapping between a layout sheet and the model space its viewports show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/handle.hpp"
#include "doc/hatch.hpp"
#include "engine/snap_hit.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {
class Drawing;
class Space;
}  // namespace kavrel::doc

namespace kavrel::engine {

struct Settings;

// The current isometric drafting plane.
enum class IsoPlane : std::uint8_t { Left, Top, Right };

// "left", "top", "right": the plane's JSON text.
std::string_view iso_plane_name(IsoPlane plane) noexcept;
// Trimmed, case-insensitive prefixes of a plane's name: "l", " T ", "rig".
std::optional<IsoPlane> parse_iso_plane(std::string_view text);

namespace snap {

// The base point and rotation (radians) of the snap and grid.
struct GridFrame {
  geom::Vec2 base;
  double rotation = 0;
  bool operator==(const GridFrame&) const = default;
};

// SNAPBASE (a finite point, else the origin) and SNAPANG (degrees as an
// integer, a real or numeric text; anything else 0).
GridFrame grid_frame(const doc::Drawing& drawing);

namespace iso {

// cos 30°: the spacing of the lattice columns and of parallel grid lines.
inline constexpr double kColumnFactor = 0.8660254037844386;

// The plane's two drawing axes in degrees: first and second.
std::array<double, 2> axes_degrees(IsoPlane plane) noexcept;

// The nearest point of the isometric lattice of spacing c at `base`, rotated;
// p unchanged for a spacing that is not a finite number above 1e-12.
geom::Vec2 lattice_snap(geom::Vec2 p, double spacing, geom::Vec2 base, double rotation);

// Ortho: horizontal or vertical from `from`, or along the current plane's
// axis nearer to the rubber band in isometric drafting.
geom::Vec2 constrain(const Settings& settings, geom::Vec2 from, geom::Vec2 to);

struct GridLine {
  geom::Vec2 a;
  geom::Vec2 b;
  bool major = false;
  bool operator==(const GridLine&) const = default;
};

// At most this many lines per family; a denser grid is not drawn at all.
inline constexpr std::int64_t kMaxLineSpan = 2000;

// The lines of the three families (30, 90, 150 degrees) crossing the visible
// rectangle [x0, y0, x1, y1], clipped to it; every n-th line is major.
std::vector<GridLine> grid_lines(const std::array<double, 4>& rect, std::uint32_t major_every, double spacing,
                                 geom::Vec2 base, double rotation);

}  // namespace iso

namespace viewport {

// At most this many viewport entities of a layout are looked at per snap.
inline constexpr std::size_t kMaxViewports = 256;

// The mapping of one paper-space viewport between sheet and model space.
struct Projection {
  doc::Viewport viewport;
  doc::Handle handle;
  double scale = 1;               // paper units per model unit
  std::array<double, 4> model{};  // x0, y0, x1, y1
  std::array<double, 4> paper{};  // x0, y0, x1, y1

  // None for the sheet's own viewport (id 1) and for degenerate ones.
  static std::optional<Projection> make(doc::Handle handle, const doc::Viewport& viewport);

  geom::Vec2 to_paper(geom::Vec2 model_point) const noexcept;
  geom::Vec2 to_model(geom::Vec2 paper_point) const noexcept;

  // A model-space hit as seen on the sheet; none outside the viewport.
  std::optional<SnapHit> hit(const SnapHit& model_hit) const;
};

// The usable viewports of a layout whose sheet rectangle touches the square
// cursor ± aperture, in draw order; empty for model space.
std::vector<Projection> near(const doc::Drawing& drawing, const doc::Space& space, geom::Vec2 cursor, double aperture);

}  // namespace viewport
}  // namespace snap
}  // namespace kavrel::engine
