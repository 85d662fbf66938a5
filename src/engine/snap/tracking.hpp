// Polar and object-snap tracking: alignment paths from the last point and
// from acquired points (polar rays, tracking rays, extensions, parallels,
// apparent-intersection shapes), the tracked point at a path, a crossing of
// two paths or a path and the drawing; and the acquisition of tracking
// points by hovering.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/drawing.hpp"
#include "engine/snap_hit.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::snap::tracking {

// Acquired points kept at most.
inline constexpr std::size_t kMaxAcquired = 7;
// Polar angles at most.
inline constexpr std::size_t kMaxPolarAngles = 360;
// Near paths taking part in one update at most.
inline constexpr std::size_t kMaxNearPaths = 64;
// Seconds the cursor rests on an item before it is acquired.
inline constexpr double kHoverSeconds = 0.4;

struct PathShape {
  struct Ray {
    geom::Vec2 origin, dir;
    bool operator==(const Ray&) const = default;
  };
  struct Line {
    geom::Vec2 point, dir;
    bool operator==(const Line&) const = default;
  };
  // With `arc`, the extension of an arc: only the circle outside its sweep.
  struct Circle {
    bool arc = false;
    double start = 0, end = 0;
    geom::Vec2 center;
    double radius = 0;
    bool operator==(const Circle&) const = default;
  };
  struct Ellipse {
    bool arc = false;
    double start = 0, end = 0;
    geom::Vec2 center, major;
    double ratio = 1;
    bool operator==(const Ellipse&) const = default;
  };
  std::variant<Ray, Line, Circle, Ellipse> v;

  std::optional<geom::Vec2> foot(geom::Vec2 q) const;
  bool contains(geom::Vec2 q) const;
  std::vector<geom::Segment> segments() const;
  bool is_finite() const;
  bool operator==(const PathShape&) const = default;
};

struct Path {
  enum Kind : std::uint8_t { Polar = 0, Tracking = 1, Extension = 2, Parallel = 3, Apparent = 4 };
  PathShape shape;
  std::string_view label;
  geom::Vec2 anchor;
  std::uint8_t kind = Polar;
  bool operator==(const Path&) const = default;
};

struct Acquired {
  struct Point {
    std::optional<PathShape> extension;
    std::string_view label;
    geom::Vec2 p;
    bool operator==(const Point&) const = default;
  };
  struct Parallel {
    geom::Vec2 p, dir;
    bool operator==(const Parallel&) const = default;
  };
  struct Shape {
    PathShape shape;
    geom::Vec2 p;
    bool operator==(const Shape&) const = default;
  };
  struct Temporary {
    geom::Vec2 p;
    bool operator==(const Temporary&) const = default;
  };
  std::variant<Point, Parallel, Shape, Temporary> v;

  static bool same(const Acquired& a, const Acquired& b);
  bool operator==(const Acquired&) const = default;
};

// The drafting settings tracking reads.
struct PolarSettings {
  bool polar_on = false;
  bool ortho = false;
  bool otrack = false;
  std::int64_t polarmode = 0;  // 1 relative to the last segment, 2 track at polar angles, 4 additional angles, 8 Shift acquires
  double polarang = 1.5707963267948966;
  std::vector<double> polaraddang;
  std::uint32_t osmode = 0;
};

struct TrackConfig {
  std::vector<double> polar_angles;
  std::vector<double> track_angles;
  std::uint32_t osmode = 0;
  bool otrack = false;
  bool shift_acquire = false;

  static TrackConfig relative_to(const PolarSettings& settings, std::optional<double> last_segment_angle,
                                 double base_angle);
};

struct Track {
  std::vector<Path> paths;
  geom::Vec2 point;
  std::optional<std::string_view> label;

  // (anchor, unit direction) for a typed distance along a single path.
  std::optional<std::pair<geom::Vec2, geom::Vec2>> along() const;
};

std::vector<double> polar_angles(std::span<const double> additional, double increment, double base);
std::optional<Track> polar_snap(const Track& track, double increment);

struct Tracker {
  std::optional<Acquired> hovered;
  double hover_since = 0;
  std::optional<Acquired> last_toggled;
  std::vector<Acquired> acquired;
  std::optional<Track> current;

  std::vector<Path> paths(const TrackConfig& config, std::optional<geom::Vec2> last) const;
  std::optional<Track> track(const doc::Drawing& drawing, const doc::Space& space, const TrackConfig& config,
                             std::optional<geom::Vec2> last, geom::Vec2 cursor, double aperture, double tolerance);
  // True while a timed acquisition is pending.
  bool hover(const std::optional<Acquired>& candidate, bool shift_acquire, bool shift_held, double now);
  void toggle(const Acquired& candidate);
  void acquire_temporary(geom::Vec2 p);
};

std::optional<Acquired> candidate(const doc::Drawing& drawing, const doc::Space& space, const std::optional<SnapHit>& hit,
                                  const TrackConfig& config, std::optional<geom::Vec2> last, geom::Vec2 cursor,
                                  double aperture);

}  // namespace kavrel::engine::snap::tracking
