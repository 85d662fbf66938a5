// Geometric helpers that drawing, modify and grip commands share: entity
// access in the active drawing, picking, handles from JSON, distances, the
// five arc constructions, the end of the last drawn curve, bulge helpers and
// the tangent targets with the tangent-circle solvers.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::engine::curves {

using geom::Vec2;

// [SECTION] Angles

// Into [0, 2π): the remainder plus 2π when negative (never a negative
// result); a result that rounds to 2π and a non-finite angle give 0.
double reduce(double angle) noexcept;

// [SECTION] Entities of the active drawing

// A copy of the entity (model space, then layouts); "no active document" or
// "no such object".
[[nodiscard]] std::expected<doc::Entity, EngineError> entity(const Session& s, doc::Handle h);
// The object a click at (x, y) picks in the current space: the session's
// one picking rule at its pick tolerance, as a typed point at "Select
// objects" picks. Every command that picks one object asks here.
std::optional<doc::Handle> pick_at(const Session& s, double x, double y);
// The entity's layer (first ASCII case-insensitive name match) is locked.
bool is_locked(const Session& s, doc::Handle h);
// A hexadecimal string, or a JSON number written as a non-negative integer.
std::optional<doc::Handle> handle_value(const JsonValue& v);

// [SECTION] Arc constructions (stored counter-clockwise; none when the
// result is degenerate or not finite)

// Start, centre and included angle (positive counter-clockwise).
std::optional<geom::Arc> arc_sca(Vec2 s, Vec2 c, double a);
// Start, centre and chord length (negative: the major arc).
std::optional<geom::Arc> arc_scl(Vec2 s, Vec2 c, double l);
// Start, end and included angle (positive counter-clockwise).
std::optional<geom::Arc> arc_sea(Vec2 s, Vec2 e, double a);
// Start, end and the tangent direction at the start.
std::optional<geom::Arc> arc_sed(Vec2 s, Vec2 e, Vec2 d);
// Start, end and radius (negative: the major arc).
std::optional<geom::Arc> arc_ser(Vec2 s, Vec2 e, double r);

// Where the last line, open lightweight polyline or arc of the current space
// ends, and the unit direction in which it leaves.
std::optional<std::pair<Vec2, Vec2>> last_curve_end(const Session& s);

// [SECTION] Bulges

// The bulge of the polyline arc from p1 through p2 to p3; 0 without an arc.
double bulge_through(Vec2 p1, Vec2 p2, Vec2 p3);
// The same polyline travelled the other way.
std::vector<geom::PolyVertex> reverse_vertices(std::span<const geom::PolyVertex> vertices, bool closed);

// [SECTION] Chains: curves as arc-length lists of line and arc pieces

struct Chain {
  std::vector<geom::Segment> segments;
  bool closed = false;

  // None for kinds without a chain, or a chain without segments.
  static std::optional<Chain> of(const doc::EntityKind& kind);
  std::optional<Vec2> start() const;
  std::optional<Vec2> end() const;
  double len() const;
  std::vector<geom::PolyVertex> vertices() const;
  // The point at arc length s and the direction of travel there.
  std::optional<std::pair<Vec2, Vec2>> at_length(double s) const;
  // The same pieces in the opposite order, each travelled the other way.
  Chain reversed() const;
};

// A chain with the prefix sums of its piece lengths: `at_length` as the
// chain's own (same pieces, same sums, same result) in logarithmic time, for
// callers that ask for many positions along one curve.
class ChainIndex {
 public:
  explicit ChainIndex(const Chain& chain);
  std::optional<std::pair<Vec2, Vec2>> at_length(double s) const;

 private:
  const Chain* chain_;
  std::vector<std::size_t> pieces_;  // indexes of the pieces with length
  std::vector<double> before_;       // length before each of them
  std::vector<double> after_;        // length after each of them
};

// The chain of an entity of the active drawing; the errors of `entity`, or
// "Cannot divide/measure that object." for a kind without one.
[[nodiscard]] std::expected<Chain, EngineError> chain_of(const Session& s, doc::Handle h);

// The parameter of the spline point nearest p (401 samples over the domain,
// then a ternary search around the best one).
double spline_param_of(const geom::Spline& spline, Vec2 p);

// [SECTION] Tangent targets and tangent circles

struct TanObj {
  struct Line {
    Vec2 p1;
    Vec2 p2;
    bool operator==(const Line&) const = default;
  };
  struct Circle {
    Vec2 center;
    double radius = 0;
    bool operator==(const Circle&) const = default;
  };
  std::variant<Line, Circle> v;

  bool operator==(const TanObj&) const = default;

  // The target an entity offers near a pick point.
  static std::optional<TanObj> from_kind(const doc::EntityKind& kind, Vec2 pick);
  // Where a circle (c, r) touches the target.
  Vec2 touch(Vec2 c, double r) const;
  // The loci of centres of circles of radius d tangent to the target.
  std::vector<TanObj> offsets(double d) const;
};

// One tangency condition on a circle (x, y, r).
struct TanEq {
  struct Line {
    double c = 0, s = 0, nx = 0, ny = 0;  // nx·x + ny·y + c = s·r
    bool operator==(const Line&) const = default;
  };
  struct Circle {
    double cx = 0, cy = 0, r = 0, s = 0;
    bool inside = false;  // |(x,y) − c| = r_sought − R
    bool operator==(const Circle&) const = default;
  };
  std::variant<Line, Circle> v;
  bool operator==(const TanEq&) const = default;
};
std::vector<TanEq> eq_variants(const TanObj& t);

// The circle of radius r tangent to both targets whose touch points lie
// nearest the picks.
std::optional<geom::Circle> ttr(const TanObj& a, const TanObj& b, Vec2 pick_a, Vec2 pick_b, double r);
// The circle tangent to three targets whose touch points lie nearest the picks.
std::optional<geom::Circle> ttt(std::span<const std::pair<TanObj, Vec2>, 3> picks);

}  // namespace kavrel::engine::curves
