// Associative dimensions: where a dimension's association points now,
// finding associations for points (one at a time, or against a prebuilt
// index when a command places many dimensions), and bringing dimensions up to
// date after a command moved the geometry they follow. The after-command pass
// that runs this (and the hatch upkeep seam) is `after_command`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/hatch.hpp"
#include "engine/doc_state.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::assoc {

using geom::Vec2;

// One snap an entity offers, with where it lies now.
struct Candidate {
  doc::AssocSnap snap;
  Vec2 point;
};

struct Found {
  doc::Handle handle;
  doc::AssocSnap snap;
  bool operator==(const Found&) const = default;
};

struct ArcGeom {
  Vec2 center;
  double radius = 0;  // |r|
  double start = 0;   // normalised
  double end = 0;     // normalised
};

// The definition point a name sets: defpt, p13 to p16; none for any other
// name ("text" is read only).
doc::Vec3* def_point_mut(doc::Dimension& dim, std::string_view name);
// The point of a name for reading, "text" included.
std::optional<Vec2> def_point(const doc::Dimension& dim, std::string_view name);

ArcGeom arc_geom(const doc::Arc& arc);
// Where the association points in this drawing; none when its entity is
// gone or the snap does not apply to its kind.
std::optional<Vec2> snap_point(const doc::Drawing& drawing, const doc::DimAssoc& a);
std::vector<Candidate> candidates(const doc::EntityKind& kind);
// The best snap within (max(|x|, |y|) + 1) × 1e-6 of (x, y) in the space.
std::optional<Found> find_snap(const doc::Drawing& drawing, const doc::Space& space, double x, double y);

// The candidates of a space sorted by x, for commands that look up many
// points at once; answers as find_snap does.
class SnapIndex {
 public:
  struct Record {
    Vec2 point;
    std::size_t priority = 0;
    std::size_t seq = 0;
    doc::Handle handle;
    doc::AssocSnap snap;
  };

  SnapIndex(const doc::Drawing& drawing, const doc::Space& space);
  std::optional<Found> find(double x, double y) const;
  std::vector<doc::DimAssoc> auto_assoc(std::span<const std::pair<std::string, Vec2>> points) const;
  std::size_t size() const noexcept { return records_.size(); }

 private:
  std::vector<Record> records_;
  // The records' points, place for place: the searches read these packed
  // points, a quarter of the records' memory, and only the few records near
  // the point looked up.
  std::vector<Vec2> points_;
};

std::vector<doc::DimAssoc> auto_assoc(const doc::Drawing& drawing, const doc::Space& space,
                                      std::span<const std::pair<std::string, Vec2>> points);
// The associations a dimension gets from the geometry under its points.
std::vector<doc::DimAssoc> reassociate(const doc::Drawing& drawing, const doc::Space& space,
                                       const doc::Dimension& dim);

// The dimension made to follow its geometry: `dim` as it is now, `old` as it
// was before the command (when it existed then).
doc::Dimension recompute(const doc::Dimension& dim, const doc::Dimension* old, const doc::Drawing& before,
                         const doc::Drawing& after);
// Recomputes every associative dimension whose followed geometry changed
// between `before` and `after`; the count of dimensions replaced.
std::size_t update(doc::Drawing& after, const doc::Drawing& before);

// [SECTION] Hatch upkeep seam
// What the hatch upkeep asks of the drawing: hatches to replace (in order)
// and lines to echo. The hatching commands own the refit itself.
struct HatchUpkeep {
  std::vector<std::pair<doc::Handle, doc::Hatch>> changed;
  std::vector<std::string> messages;
};
// Keeps associative hatches on their boundary objects; filled in by the
// hatching commands, empty until they land.
HatchUpkeep hatch_upkeep(const doc::Drawing& before, const doc::Drawing& after);
// The hatch step's look at every entity, taken ahead (see warm_after_command).
void warm_hatch_upkeep(const doc::Drawing& d);

// [SECTION] The after-command pass
// Brings associative dimensions and hatches up to date after a command that
// started on `before`. With `check_document`, a command that switched
// documents (the active uid is not `uid`) is skipped.
void after_command(Session& session, const SharedDrawing* before, bool check_document, std::uint64_t uid);
// The pass's first look at every entity of a drawing just opened, taken on a
// worker before the first command (which then reads only what it changed).
void warm_after_command(const doc::Drawing& d);

}  // namespace kavrel::engine::assoc
