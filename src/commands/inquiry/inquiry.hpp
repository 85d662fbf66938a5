// The inquiry family: the measuring commands (DIST, ID, AREA), LIST and the
// entity summary, TIME and STATUS, the drawing inspection and entity queries
// for programs, COUNT with its lists and tables, and (regions/) the region
// Booleans and MASSPROP. Everything here reads the drawing; only COUNTTABLE
// and the Booleans change it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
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
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "engine/snap_hit.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::inquiry {

using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

// The eleven inquiry rows, then UNION, SUBTRACT, INTERSECT and MASSPROP.
std::span<const CommandSpec> specs();

// [SECTION] Shared measuring routines (measure.cpp)

// A distance, coordinate or area in the drawing's LUNITS and LUPREC.
std::string fmt_d(const Session& s, double v);
// An angle (radians) in the drawing's AUNITS and AUPREC.
std::string fmt_a(const Session& s, double radians);
// The model-space positions when every entry was picked through the same
// viewport as the first; none otherwise.
std::optional<std::vector<geom::Vec2>> model_points(std::span<const std::optional<ViewportVia>> vias);
// The point a typed length gives along the path of `held` (no point for an
// input that is not text, an empty path or a result that is not finite);
// "Requires a distance." for text that is no distance.
[[nodiscard]] std::expected<std::optional<geom::Vec2>, EngineError> length_input(std::span<const geom::Vec2> held,
                                                                                 const Input& in);
// The two-line DIST report.
std::string dist_text(const Session& s, geom::Vec2 p1, geom::Vec2 p2);
// Each line of the text to the history (a "\r" before a break dropped, no
// empty last line).
void echo_text(Session& s, std::string_view text);
// echo_text of the result's "message" when it is a string.
void echo_lines(Session& s, const JsonValue& result);
// The handle of a JSON string (hexadecimal) or a non-negative integer
// written without a decimal point.
std::optional<doc::Handle> handle_value(const JsonValue& v);

[[nodiscard]] std::expected<JsonValue, EngineError> run_dist(Session& s, const JsonValue& params);
MachinePtr make_dist(const Session& s);

// [SECTION] ID and AREA (area.cpp)

struct Measure {
  double area = 0;
  double perimeter = 0;
};
Measure area_of(std::span<const geom::Vec2> points);
[[nodiscard]] std::expected<Measure, EngineError> object_area(const Session& s, doc::Handle h);
std::string area_text(const Session& s, Measure m);

[[nodiscard]] std::expected<JsonValue, EngineError> run_id(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_area(Session& s, const JsonValue& params);
MachinePtr make_id(const Session& s);
MachinePtr make_area(const Session& s);

// [SECTION] LIST and the entity summary (list.cpp)

// "LINE", "LWPOLYLINE", "ACAD_TABLE", ...; an unknown entity's own type.
std::string_view dxf_name(const doc::EntityKind& kind);
// The DXF name of a kind; empty for the unknown kind.
std::string_view dxf_name(doc::KindId id);
std::string list_text(const Session& s, doc::Handle h);
// {"color","geometry","handle","layer","transparency","type"}; "geometry" is
// null for a kind without a JSON form.
JsonValue entity_summary(const doc::Entity& e);

[[nodiscard]] std::expected<JsonValue, EngineError> run_list(Session& s, const JsonValue& params);
MachinePtr make_list(const Session& s);

// [SECTION] TIME, STATUS, inspection and queries (report.cpp, inspect.cpp)

// Entities one reply may carry: larger limits are refused.
inline constexpr std::uint64_t kMaxReplyEntities = 100000;

[[nodiscard]] std::expected<JsonValue, EngineError> run_time(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_status(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_inspect(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_entities(Session& s, const JsonValue& params);

// [SECTION] Counting (count.cpp, count_table.cpp)

inline constexpr std::uint64_t kMaxCountHandles = 100000;
inline constexpr std::uint64_t kMaxExpandWork = 5000000;
inline constexpr std::uint32_t kCountDepth = 15;

using Counts = std::map<std::string, std::uint64_t, std::less<>>;

struct Scope {
  enum class Kind : std::uint8_t { Model, Layout, All, Handles };
  Kind kind = Kind::Model;
  std::string layout;                // of Layout, as stored
  std::vector<doc::Handle> handles;  // of Handles

  [[nodiscard]] static std::expected<Scope, EngineError> parse(std::string_view id, const Session& s,
                                                               const JsonValue& params, bool default_all);
  std::string label() const;
  // (space name, entity) in scope order.
  std::vector<std::pair<std::string, doc::EntityRef>> objects(const doc::Drawing& d) const;
};

struct Tally {
  std::vector<doc::Handle> handles;
  Counts blocks;
  Counts nested;
  std::map<std::string, Counts, std::less<>> spaces;
  bool truncated = false;
};

// Expansions of block definitions into the blocks they hold, cached per
// (lower-cased name, depth) for one tally; a work counter bounds the whole.
class Expander {
 public:
  explicit Expander(const doc::Drawing& d) : d_(d) {}
  std::shared_ptr<const Counts> expand(std::string_view name, std::uint32_t depth);
  bool truncated() const noexcept { return truncated_; }

 private:
  const doc::Drawing& d_;
  std::map<std::pair<std::string, std::uint32_t>, std::shared_ptr<const Counts>> cache_;
  std::uint64_t work_ = 0;
  bool truncated_ = false;
};

Tally tally(const doc::Drawing& d, const Scope& scope, bool nested, std::optional<std::string_view> filter);
JsonValue count_block(const doc::Drawing& d, const Scope& scope, bool nested, std::string_view name);
std::optional<std::string> shape_key(const doc::EntityKind& kind);
// Rounds every floating-point number to 1e-6 in place, levels 0 to 64.
void round(JsonValue& v, int depth);
[[nodiscard]] std::expected<JsonValue, EngineError> count_like(const doc::Drawing& d, const Scope& scope, bool nested,
                                                               doc::Handle h);
[[nodiscard]] std::expected<JsonValue, EngineError> run(Session& s, std::string_view id, const JsonValue& params,
                                                        bool default_all);

[[nodiscard]] std::expected<JsonValue, EngineError> run_count(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_countlist(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_counttable(Session& s, const JsonValue& params);
MachinePtr make_count(const Session& s);
MachinePtr make_counttable(const Session& s);

// [SECTION] Region Booleans and mass properties (regions/)

namespace regions {

enum class Op : std::uint8_t { Union, Subtract, Intersect };

// The loops of a combination; none when the boundaries meet.
using Combined = std::optional<std::vector<doc::HatchLoop>>;

[[nodiscard]] std::expected<Combined, EngineError> combine(const doc::Region& a, const doc::Region& b, Op op);
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> handles(const JsonValue& params,
                                                                           std::string_view key);

[[nodiscard]] std::expected<JsonValue, EngineError> run_union(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_intersect(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_subtract(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_massprop(Session& s, const JsonValue& params);
MachinePtr make_union(const Session& s);
MachinePtr make_intersect(const Session& s);
MachinePtr make_subtract(const Session& s);
MachinePtr make_massprop(const Session& s);

}  // namespace regions

}  // namespace kavrel::commands::inquiry
