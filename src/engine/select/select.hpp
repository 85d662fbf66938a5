// Object selection in one space: the candidate walk (through the spatial
// index for large spaces), the flattened outline every hit test uses, the
// distance from a point to an entity, picking, window and crossing tests,
// fences, polygons, groups, and the selection-mode sub-prompts. Nothing here
// changes the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/prompt.hpp"
#include "engine/select/spatial.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine::select {

// Largest number of points a fence or polygon is tested with; later points
// are ignored so a hostile list cannot make a selection quadratic without end.
inline constexpr std::size_t kMaxShapePoints = 10'000;

// A polyline of one point is a point; its segments are consecutive pairs.
using Polyline = std::vector<geom::Vec2>;
using HitPolylines = std::vector<Polyline>;

// One entity met by the candidate walk; the box is the index's cached one,
// which holds the entity's box but may be slightly larger (absent when the
// space was scanned).
struct Candidate {
  const doc::Entity* entity = nullptr;
  std::optional<geom::Bounds2> box;
  // From the index: the entity's handle and whether its flag and layer let
  // it be drawn, so a consumer can decide without reading the entity.
  std::optional<bool> shown;
  doc::Handle handle;
};

// A visitor of candidates; returning false stops the walk.
class CandidateSink {
 public:
  template <class F>
  CandidateSink(F& f) noexcept  // NOLINT: implicit, any callable
      : ctx_(&f), fn_([](void* c, const Candidate& cand) { return static_cast<bool>((*static_cast<F*>(c))(cand)); }) {}
  bool operator()(const Candidate& c) const { return fn_(ctx_, c); }

 private:
  void* ctx_;
  bool (*fn_)(void*, const Candidate&);
};

// Walks the candidates of a space: through the index when given and it
// answers (draw order, or reversed with topmost_first), else every entity of
// the space without a box (the window is then not applied). False when
// neither gives an answer (no such space).
bool candidates(const doc::Drawing& drawing, const doc::Space& space, const spatial::SpatialIndex* index,
                const geom::Bounds2& window, bool with_unbounded, bool topmost_first, CandidateSink visit);

// The index a selection in this space uses: none below 256 entities.
spatial::IndexRef index_for(const doc::Drawing& drawing, const doc::Space& space);

bool is_filled_kind(const doc::Entity& e);
bool is_boxed_kind(const doc::Entity& e);

HitPolylines hit_polylines(const doc::Drawing& drawing, const doc::Entity& entity, double tolerance);
// +infinity when the entity has nothing to measure.
double entity_distance(const doc::Drawing& drawing, const doc::Entity& entity, double x, double y, double tolerance);

std::optional<doc::Handle> pick(const doc::Drawing& drawing, const doc::Space& space, double x, double y,
                                double tolerance);
bool in_window(const doc::Drawing& drawing, const doc::Entity& entity, std::optional<geom::Bounds2> box,
               const geom::Bounds2& window, bool crossing, double tolerance);

std::vector<doc::Handle> select_window(const doc::Drawing& drawing, const doc::Space& space,
                                       const geom::Bounds2& window, bool crossing);
std::vector<doc::Handle> select_fence(const doc::Drawing& drawing, const doc::Space& space,
                                      std::span<const geom::Vec2> points);
std::vector<doc::Handle> select_polygon(const doc::Drawing& drawing, const doc::Space& space,
                                        std::span<const geom::Vec2> points, bool crossing);
// None when no group has the name (trimmed, ASCII case ignored) or the
// space does not exist; else its visible members in this space, in order.
std::optional<std::vector<doc::Handle>> select_group(const doc::Drawing& drawing, const doc::Space& space,
                                                     std::string_view name);

// Even-odd rule; a polygon of fewer than three points contains nothing.
bool point_in_polygon(geom::Vec2 p, std::span<const geom::Vec2> polygon);

// A selection-mode sub-prompt being answered.
struct SelectMode {
  enum class Kind : std::uint8_t { Window, Crossing, Fence, WPolygon, CPolygon, Box, Group };

  std::vector<geom::Vec2> points;
  Kind kind = Kind::Window;

  // "w"/"window", "c"/"crossing", "f"/"fence", "wp"/"wpolygon",
  // "cp"/"cpolygon", "box", "g"/"group" (trimmed, any case).
  static std::optional<SelectMode> from_keyword(std::string_view word);
  Prompt prompt() const;
  // None while the mode cannot select yet (fewer than two points, a polygon
  // of two, or the group mode).
  std::optional<std::vector<doc::Handle>> select(const doc::Drawing& drawing, const doc::Space& space) const;
  // Window, Crossing and Box: two corners select at once.
  bool two_corner() const noexcept { return kind == Kind::Window || kind == Kind::Crossing || kind == Kind::Box; }

  bool operator==(const SelectMode&) const = default;
};

}  // namespace kavrel::engine::select
