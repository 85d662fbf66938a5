// Hatching: the HATCH, GRADIENT, BOUNDARY, REGION and HATCHEDIT rows, the
// hatch settings read from the HP* header variables, boundary detection
// around a picked point (detect.cpp), hatch creation (make.cpp), the
// interactive machines (machines.cpp), BOUNDARY and REGION (region.cpp), the
// associative upkeep (assoc/), hatch editing (edit/) and the user pattern
// list (patfile/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/hatch.hpp"
#include "doc/lin_pat.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::hatch {

using geom::Vec2;
using Loops = std::vector<doc::HatchLoop>;

inline constexpr std::string_view kHatchId = "hatch";
inline constexpr std::string_view kGradientId = "gradient";
inline constexpr std::string_view kBoundaryId = "boundary";
inline constexpr std::string_view kRegionId = "region";
inline constexpr std::string_view kHatchEditId = "hatchedit";
inline constexpr std::string_view kNotFound = "Valid hatch boundary not found.";
inline constexpr std::string_view kNoClosed = "No closed boundary objects selected.";

// The family's five rows (a new list on every call).
std::vector<CommandSpec> specs();

// [SECTION] Settings (settings.cpp)

// Where the pattern origin goes over the box of a hatch's loops.
struct OriginMode {
  std::uint8_t value = 0;  // 0 current, 1 bottom left, 2 bottom right, 3 top right, 4 top left, 5 centre

  // Trimmed, lower-cased, with spaces, underscores and hyphens removed.
  static std::optional<OriginMode> parse(std::string_view text);
  // The origin over the finite vertices of the loops; `current` when there
  // are none or the mode is 0.
  Vec2 origin(std::span<const doc::HatchLoop> loops, Vec2 current) const;
};

// 0 normal, 1 outer, 2 ignore.
std::optional<std::uint8_t> island_style(std::string_view text);

struct HatchSettings {
  std::string pattern = "ANSI31";
  std::optional<doc::Gradient> gradient;
  double scale = 1;
  double angle = 0;  // radians
  Vec2 origin;
  bool associative = true;
  bool separate = false;
  std::uint8_t origin_mode = 0;
  std::uint8_t style = 0;
  // A metric drawing's new hatches carry the built-in pattern's lines in
  // millimetres: the built-in table itself is in inches.
  bool metric = false;

  // From the active drawing's header, then the keys of `params` (an object);
  // never fails.
  static HatchSettings from(const Session& s, const JsonValue& params, bool gradient);
  doc::Hatch hatch(Loops loops) const;
};

// [SECTION] Boundary detection (detect.cpp)

// Pieces a pick feeds into the region graph: the spatial index culls the
// space around the pick, widening until a region closes.
inline constexpr std::size_t kMaxWidenings = 12;

// The loops around an internal point: outer loop first, then closed-object
// islands, then islands of the graph.
[[nodiscard]] std::expected<Loops, EngineError> loops_at(const Session& s, Vec2 pick);
// One loop per closed object among the handles, the first marked outer.
[[nodiscard]] std::expected<Loops, EngineError> loops_from_handles(const Session& s,
                                                                   std::span<const doc::Handle> handles);
// The exact closed loop of a circle, full ellipse, closed polyline or closed
// spline; none for anything else.
std::optional<std::vector<geom::PolyVertex>> closed_loop(const doc::EntityKind& kind);
// The object as polylines for the region graph; infinite lines become
// segments that span `box` well.
std::vector<std::vector<Vec2>> object_polys(const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& box,
                                            double tolerance);
// New closed polylines along the loops around the point.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> boundary_at(Session& s, Vec2 pick);
// The distinct handles of the polylines, ascending.
std::vector<doc::Handle> handles_of(std::span<const doc::Handle> handles, std::span<const std::uint64_t> indices);
// HPGAPTOL clamped to 0 ... 5000.
double gap_tolerance(const doc::Drawing& d);
// A flattening tolerance from the object's own size: a small circle in a
// huge drawing stays round.
double own_tolerance(const geom::Bounds2& box, double floor);

// [SECTION] Creation (make.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> make(Session& s, const JsonValue& params, bool gradient);
// One hatch per group with `separate`, else one for all; each goes first in
// the current space's draw order. Handles in creation order.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> add_hatches(Session& s,
                                                                              const HatchSettings& settings,
                                                                              std::vector<Loops> groups);
[[nodiscard]] std::expected<JsonValue, EngineError> run_hatch(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_gradient(Session& s, const JsonValue& params);

// [SECTION] BOUNDARY and REGION (region.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_boundary(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_region(Session& s, const JsonValue& params);

// [SECTION] Machines (machines.cpp)

using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;
MachinePtr make_hatch_machine(const Session& s);
MachinePtr make_gradient_machine(const Session& s);
MachinePtr make_boundary_machine(const Session& s);

// [SECTION] Shared geometry helpers (settings.cpp)

// The loop's vertices as a closed bulge polyline flattened at `tolerance`.
std::vector<Vec2> flatten(std::span<const geom::PolyVertex> vertices, double tolerance);
// Shoelace area, 0 below three points.
double area_of(std::span<const Vec2> points);
// Even-odd crossing test.
bool inside(Vec2 p, std::span<const Vec2> polygon);
// Straight vertices of the points, zero widths.
std::vector<geom::PolyVertex> straight(std::span<const Vec2> points);

// [SECTION] Associative upkeep (assoc/assoc.cpp)
namespace assoc {

inline constexpr std::size_t kMaxSources = 4096;
inline constexpr std::size_t kMaxVerified = 1000;
inline constexpr std::uint64_t kMaxMatchWork = 4000000;

enum class Failure : std::uint8_t { Erased, NoArea };

std::vector<doc::Handle> follow(std::span<const doc::Handle> sources, const doc::Drawing& d);
[[nodiscard]] std::expected<std::vector<geom::PolyVertex>, Failure> refill(const doc::Drawing& before,
                                                                          const doc::Drawing& after,
                                                                          const doc::HatchLoop& loop);
bool same_shape(std::span<const geom::PolyVertex> a, std::span<const geom::PolyVertex> b);

struct Update {
  std::vector<std::pair<doc::Handle, doc::Hatch>> changed;
  std::vector<std::string> messages;
};
Update update(const doc::Drawing& before, const doc::Drawing& after);
// Finds the drawing's associative hatches ahead of `update`, which then
// reads only the chunks a command changed.
void warm(const doc::Drawing& d);

}  // namespace assoc

// [SECTION] User pattern files (patfile/patfile.cpp)
namespace patfile {

inline constexpr std::size_t kMaxUser = 4096;

struct Loaded {
  std::vector<std::string> added;
  std::vector<std::string> warnings;
};

Loaded load(std::string_view text);
std::optional<doc::UserPattern> user_pattern(std::string_view name);
std::vector<std::string> names();
std::vector<doc::PatternLine> lines_for(std::string_view name);
// Loads "patternFile" or "patternText" of a scripted HATCH.
[[nodiscard]] std::expected<void, EngineError> load_param(const JsonValue& params);
// For text typed at the pattern prompt that ends in ".pat": the pattern to
// use (possibly empty); none when the text names no file.
std::optional<std::string> typed_file(Session& s, std::string_view typed);
[[nodiscard]] std::expected<JsonValue, EngineError> run_patterns(Session& s, const JsonValue& params);
// The "hatch.patterns" row, for the properties commands' table.
CommandSpec patterns_row();
// Empties the list (tests).
void clear();

}  // namespace patfile

// [SECTION] Hatch editing (edit/edit.cpp, edit/machine.cpp)
namespace edit {

inline constexpr std::size_t kMaxHatches = 10000;
inline constexpr std::size_t kMaxBoundary = 10000;
inline constexpr std::size_t kLinkBudget = 2000;
inline constexpr std::size_t kMaxSeparateLoops = 2000;

std::vector<doc::Handle> hatches(const doc::Drawing& d, std::span<const doc::Handle> targets);
std::vector<Vec2> outline(const doc::HatchLoop& loop);
// Loop groups for separation: each outer loop with its islands.
std::vector<Loops> areas(std::span<const doc::HatchLoop> loops);
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> separate(Session& s, doc::Handle h);
[[nodiscard]] std::expected<JsonValue, EngineError> run_hatchedit(Session& s, const JsonValue& params);
MachinePtr make_machine(const Session& s);

}  // namespace edit

}  // namespace kavrel::commands::hatch
