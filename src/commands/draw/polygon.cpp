// POLYGON: a closed regular polyline of 3 to 1024 sides, inscribed in or
// circumscribed about a circle, or built on an edge. POLYSIDES remembers the
// side count; the session remembers the last placement.
//
// Call flow: sides ─► centre ─► Inscribed|Circumscribed ─► radius ─► Done
//                   └► Edge ─► first end ─► second end ─► Done
#include <cmath>
#include <string>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// Clamps in 64 bits before narrowing, so a negative or huge stored value cannot wrap: -5 gives 3
// and 5000 gives 1024.
std::uint32_t clamp_sides(std::int64_t n) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 3, 1024)); }

double angle_of(Vec2 v) { return geom::norm_angle(std::atan2(v.y, v.x)); }

// The last side comes from the closed flag, so callers pass each corner once and do not repeat the
// first.
doc::EntityKind closed_poly(const std::vector<Vec2>& pts) {
  doc::LwPolyline p;
  for (const Vec2 q : pts) p.vertices.push_back(geom::PolyVertex{q, 0, 0, 0});
  p.closed = true;
  return p;
}

// POLYSIDES as stored (not clamped), or none when missing or unreadable.
std::optional<std::int64_t> polysides(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::HVal* v = d->header->get("POLYSIDES");
  return v != nullptr ? v->as_i64() : std::nullopt;
}

// A decimal integer with an optional '+', from 3 to 1024.
std::optional<std::uint32_t> parse_sides(std::string_view text) {
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // At most four digits, so n stays at or below 9999 and cannot overflow. Leading zeros count:
  // "0006" is 6, "00006" is refused. The sign is already gone, so "+1024" fits.
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (n < 3 || n > 1024) return std::nullopt;
  return n;
}

// There is no stage number: the members filled so far tell which question is open. prompt() and
// input() test them in the same order (sides, edge mode, centre, placement, radius), and a change
// to one needs the same change in the other.
class PolygonM final : public Interactive {
 public:
  std::string name() const override { return "POLYGON"; }

  Prompt prompt(const Session& s) const override {
    if (!sides_) {
      Prompt p = Prompt::ask("Enter number of sides", accept_number_enter());
      return std::move(p).with_default(std::to_string(polysides(s).value_or(4)));
    }
    // Has to come before the centre test, because center_ stays empty in edge mode and the centre
    // question would be asked again.
    if (edge_mode_) {
      Accept a;
      a.point = true;
      Prompt p = Prompt::ask(edge_.empty() ? "Specify first endpoint of edge" : "Specify second endpoint of edge", a);
      if (!edge_.empty()) p.base = edge_[0];
      return p;
    }
    if (!center_) {
      Accept a;
      a.point = true;
      return Prompt::ask("Specify center of polygon", a).kw({"Edge"});
    }
    if (!placement_) {
      Accept a;
      a.text = true;
      a.enter = true;
      return Prompt::ask("Enter an option", a)
          .kw({"Inscribed in circle", "Circumscribed about circle"})
          .with_default(s.last_polygon_circumscribed ? "C" : "I");
    }
    Accept a;
    a.point = true;
    a.number = true;
    Prompt p = Prompt::ask("Specify radius of circle", a);
    p.base = center_;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!sides_) return sides_input(s, in);
    if (edge_mode_) {
      const auto* pt = in.as<Input::Point>();
      if (pt == nullptr) return Step::Continue;
      // Two equal points give an edge with neither length nor direction. The first end is kept
      // after the refusal.
      if (!edge_.empty() && edge_[0].dist(pt->p) <= 1e-12) {
        return std::unexpected(EngineError::message("The edge end points must differ."));
      }
      edge_.push_back(pt->p);
      if (edge_.size() < 2) return Step::Continue;
      return place(s, polygon_from_edge(*sides_, edge_[0], edge_[1]));
    }
    if (!center_) {
      if (const auto* pt = in.as<Input::Point>()) center_ = pt->p;
      if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Edge") edge_mode_ = true;
      return Step::Continue;
    }
    if (!placement_) {
      if (const auto* k = in.as<Input::Keyword>()) {
        // The first letter is enough to tell the two keywords apart; true stands for
        // circumscribed.
        placement_ = k->word.front() == 'C';
      } else if (const auto* t = in.as<Input::Text>()) {
        const std::string_view w = trim_white_space(t->text);
        // Typed text not starting with c or C, empty text included, means inscribed.
        placement_ = !w.empty() && (w.front() == 'c' || w.front() == 'C');
      } else if (in.is<Input::Enter>()) {
        placement_ = s.last_polygon_circumscribed;
      } else {
        return Step::Continue;
      }
      // Kept in the session, so the next POLYGON offers this choice as its default.
      s.last_polygon_circumscribed = *placement_;
      return Step::Continue;
    }
    if (const auto* pt = in.as<Input::Point>()) {
      if (pt->p.dist(*center_) <= 1e-12)
        return std::unexpected(EngineError::message("Value must be positive and nonzero."));
      // The clicked point gives both size and rotation: it becomes a corner of an inscribed
      // polygon, or the middle of a side of a circumscribed one. The flag is negated because
      // placement_ is true for circumscribed while the parameter means inscribed.
      return place(s, polygon_vertices(*sides_, !*placement_, *center_, pt->p));
    }
    if (const auto* t = in.as<Input::Text>()) {
      const auto r = units::parse_distance(t->text);
      if (!r) return std::unexpected(EngineError::message("Requires numeric distance or point."));
      // A zero, negative or non-finite radius would give a polygon of no size.
      if (!std::isfinite(*r) || !(*r > 1e-12)) {
        return std::unexpected(EngineError::message("Value must be positive and nonzero."));
      }
      const double n = clamp_sides(*sides_);
      // A typed radius has no direction, so one is chosen that makes the bottom side level.
      // Circumscribed puts a side's middle straight down at -90°. Inscribed puts a corner half a
      // step past that: for a square at -45°, with its neighbour at -135°.
      const double a = *placement_ ? -geom::kPi / 2 : geom::kPi / n - geom::kPi / 2;
      return place(s, polygon_vertices(*sides_, !*placement_, *center_, *center_ + Vec2::polar(a) * *r));
    }
    return Step::Continue;
  }

  // Draws only when the next point would finish the polygon, and uses the same vertex functions as
  // input(), so the preview matches what a click there would add.
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    const std::uint32_t n = sides_.value_or(4);
    if (edge_mode_ && edge_.size() == 1 && edge_[0].dist(cursor) > 1e-12) {
      return {closed_poly(polygon_from_edge(n, edge_[0], cursor))};
    }
    if (center_ && placement_ && center_->dist(cursor) > 1e-12) {
      return {closed_poly(polygon_vertices(n, !*placement_, *center_, cursor))};
    }
    return {};
  }

  // Regular polygon through the radius point p about c.
  static std::vector<Vec2> polygon_vertices(std::uint32_t sides, bool inscribed, Vec2 c, Vec2 p) {
    const std::uint32_t n = clamp_sides(sides);
    double r = p.dist(c);
    double a0 = angle_of(p - c);
    const double step = geom::kTau / n;
    if (!inscribed) {
      // Here p is the middle of a side, so the corners lie farther out by 1/cos(π/n) and half a
      // step to each side. For a square about (0, 0) with p = (0, -10), r becomes about 14.14 and
      // the first corners are (-10, -10) and (10, -10), with p halfway between them.
      r = r / std::cos(step / 2);
      a0 = a0 - step / 2;
    }
    std::vector<Vec2> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(c + Vec2::polar(a0 + i * step) * r);
    // Puts back the exact point given, which the trip through angle and radius may have changed by
    // a rounding error.
    if (inscribed) out[0] = p;
    return out;
  }

  // Starts with the edge itself and walks on, turning left by one step per side, so the polygon
  // lies to the left of a→b. For a square on (0, 0) and (10, 0) the next corners are (10, 10) and
  // (0, 10). Swapping the ends puts it on the other side.
  static std::vector<Vec2> polygon_from_edge(std::uint32_t sides, Vec2 a, Vec2 b) {
    const std::uint32_t n = clamp_sides(sides);
    const double len = a.dist(b);
    double h = angle_of(b - a);
    const double step = geom::kTau / n;
    std::vector<Vec2> out{a, b};
    for (std::uint32_t i = 2; i < n; ++i) {
      h += step;
      out.push_back(out.back() + Vec2::polar(h) * len);
    }
    return out;
  }

 private:
  [[nodiscard]] std::expected<Step, EngineError> sides_input(Session& s, const Input& in) {
    std::uint32_t n = 0;
    if (const auto* t = in.as<Input::Text>()) {
      const auto parsed = parse_sides(t->text);
      if (!parsed) return std::unexpected(EngineError::message("Requires an integer between 3 and 1024."));
      n = *parsed;
    } else if (in.is<Input::Enter>()) {
      // The header value may be out of range, so it is clamped here, whereas typed text out of
      // range is refused.
      n = clamp_sides(polysides(s).value_or(4));
    } else {
      return Step::Continue;
    }
    // Stores the count before sides_ is set; if the drawing cannot be changed, the question stays
    // open.
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (*d)->header.mut().set("POLYSIDES", doc::HVal::from_int(n));
    sides_ = n;
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> place(Session& s, const std::vector<Vec2>& pts) {
    auto h = add(s, closed_poly(pts));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  std::optional<std::uint32_t> sides_;
  std::optional<Vec2> center_;
  // Holds the first end while the second is awaited.
  std::vector<Vec2> edge_;
  bool edge_mode_ = false;
  std::optional<bool> placement_;  // true: circumscribed
};

}  // namespace

MachinePtr make_polygon(const Session&) { return std::make_unique<PolygonM>(); }

Run run_polygon(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "polygon";
  // The JSON form starts from a fixed 4 and neither reads nor writes POLYSIDES. A null "sides"
  // counts as absent.
  std::uint32_t sides = 4;
  if (const JsonValue* v = params.find("sides"); v != nullptr && !v->is_null()) {
    const auto* n = v->if_number();
    const auto u = n != nullptr ? n->as_u64() : std::nullopt;
    if (!u || *u < 3 || *u > 1024) return std::unexpected(bad(id, "sides must be 3..1024"));
    sides = static_cast<std::uint32_t>(*u);
  }
  auto edge = capped_array(id, params, "edge");
  if (!edge) return std::unexpected(edge.error());
  if (*edge != nullptr) {
    // Two usable edge points settle the polygon alone; centre, radius and angle are then not read.
    if (auto pts = points_param(params, "edge")) {
      if (pts->size() < 2) return std::unexpected(bad(id, "edge needs 2 points"));
      if ((*pts)[0].dist((*pts)[1]) <= 1e-12) return std::unexpected(bad(id, "edge endpoints must differ"));
      auto h = add(s, closed_poly(PolygonM::polygon_from_edge(sides, (*pts)[0], (*pts)[1])));
      if (!h) return std::unexpected(h.error());
      return added(*h);
    }
  }
  auto c = point_req(id, params, "center");
  if (!c) return std::unexpected(c.error());
  auto r = size_param(id, params, "radius", /*allow_zero=*/false);
  if (!r) return std::unexpected(r.error());
  // Two layers to check: the error above is for a refused value, an empty result here for a
  // missing one.
  if (!*r) return std::unexpected(bad(id, "`radius` (number) is required"));
  const bool inscribed = bool_or(params, "inscribed", true);
  const double n = sides;
  // The same level-bottom direction as for a typed radius in the machine: an inscribed hexagon
  // gets 30° - 90° = -60°.
  const double def = inscribed ? geom::kPi / n - geom::kPi / 2 : -geom::kPi / 2;
  double a = def;
  if (const JsonValue* v = params.find("angle"); v != nullptr && v->is_number()) {
    const double deg = v->if_number()->as_f64();
    // The angle is in degrees and points from the centre to a corner if inscribed, or to the
    // middle of a side if circumscribed. An inscribed square of radius 10 about (0, 0) at angle 0
    // has its first corner at (10, 0). A non-finite angle keeps the default.
    if (std::isfinite(deg)) a = deg * kRadiansPerDegree;
  }
  auto h = add(s, closed_poly(PolygonM::polygon_vertices(sides, inscribed, *c, *c + Vec2::polar(a) * **r)));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
