// ELLIPSE: a full ellipse or an elliptical arc from one axis and the other
// half axis (or a rotation about the first), or from a centre and one axis
// end point; three JSON forms.
//
// Call flow: axis end ─► other axis end ─► distance | Rotation ─► angle
//            ─► Done, or with Arc: ─► start angle ─► end angle ─► Done
#include <cmath>

#include "commands/draw/draw.hpp"
#include "commands/settings/iso.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// rotation_ellipse compares |cos θ| with this bound, so angles within 0.6° of 90° or 270° are
// refused: 89° gives 0.01745 and passes, 90° gives about 0 and fails.
constexpr double kMinCos = 0.010471784116245646;  // cos 89.4°

// The geometry shared by the command and the JSON forms. `major` is the half axis as a vector from
// the centre, not a point, and the other half axis is perpendicular to it with length ratio *
// |major|. The builders swap axes where needed so that ratio does not exceed 1.
struct Ell {
  Vec2 c;
  Vec2 major;
  double ratio = 1;
};

// Places the ellipse in the z = 0 plane. `start` and `end` are ellipse parameters in radians, not
// ray angles, so a caller holding ray angles converts them with param_of_angle first; 0 to kTau is
// the full ellipse.
doc::EntityKind ellipse_kind(const Ell& e, double start, double end) {
  return doc::Ellipse{{e.c.x, e.c.y, 0}, {e.major.x, e.major.y, 0}, e.ratio, start, end};
}

// The full ellipse on axis (c, m) whose other half axis reaches p.
std::optional<Ell> build(Vec2 c, Vec2 m, Vec2 p) {
  const double l = m.length();
  // Written as a negated >= so that a NaN length is refused along with a zero one, before the
  // divisions by l.
  if (!(l >= 1e-12)) return std::nullopt;
  // The distance of p from the axis line, wherever p lies along it: with m = (4, 0) and p - c =
  // (1, 2) the cross product is -8, so d = 2 and the ratio is 0.5.
  const double d = std::abs((p - c).cross(m)) / l;
  Ell e{c, m, d / l};
  // The given axis turns out to be the shorter one, so the major axis becomes its perpendicular: m
  // = (2, 0) with d = 3 gives major (0, 3) and ratio 2/3.
  if (l < d) e = Ell{c, Vec2{-m.y, m.x} * (d / l), l / d};
  // A point on the axis line gives d = 0 and would make a flat ellipse.
  if (!(e.ratio > 1e-9)) return std::nullopt;
  e.ratio = std::min(e.ratio, 1.0);
  return e;
}

// Treats m as the radius of a circle tilted about m by theta and seen from above: the other half
// axis shrinks by |cos θ|, so 60° gives ratio 0.5, and 120° gives the same.
std::optional<Ell> rotation_ellipse(Vec2 c, Vec2 m, double theta) {
  const double k = std::abs(std::cos(theta));
  if (!(k >= kMinCos)) return std::nullopt;
  return Ell{c, m, std::min(k, 1.0)};
}

// The parameter whose point lies on the ray from the centre at angle α from
// the major axis.
double param_of_angle(const Ell& e, double alpha) {
  const double ml = e.major.length();
  // An axis too short to divide by has no usable direction, so the parameter falls back to 0.
  if (!(ml >= 1e-9)) return 0;
  const Vec2 u = e.major / ml;
  const Vec2 v{-u.y, u.x};
  const Vec2 w = Vec2::polar(std::atan2(e.major.y, e.major.x) + alpha);
  // A point at parameter t is ml·cos t along u and ratio·ml·sin t along v. Dividing each component
  // of the ray by its half axis therefore leaves cos t and sin t up to a common scale, which atan2
  // ignores. With ml = 2, ratio 0.5 and alpha 45° the arguments are 0.7071 and 0.3536, giving
  // about 63.4°. The lower bound of 1e-9 keeps the divisor of a very thin ellipse away from zero.
  return geom::norm_angle(std::atan2(w.dot(v) / std::max(e.ratio * ml, 1e-9), w.dot(u) / ml));
}

// The stage is not stored as such but follows from what is set: iso_ while the isocircle helper is
// asking, arc_ell_ once the ellipse is fixed and the arc ends are wanted, and otherwise the number
// of points. iso_ and arc_ell_ are never set together. At most two points are kept, because the
// third answer is used up at once.
class EllipseM final : public Interactive {
 public:
  explicit EllipseM(bool arc) : arc_(arc) {}

  std::string name() const override { return "ELLIPSE"; }

  Prompt prompt(const Session& s) const override {
    if (iso_) return iso_->prompt();
    if (arc_ell_) {
      const bool first = !start_;
      // The keyword offered is the mode that is not active, so the user can switch back and forth
      // before either end.
      Prompt p = Prompt::ask(param_mode_ ? (first ? "Specify start parameter" : "Specify end parameter")
                                         : (first ? "Specify start angle" : "Specify end angle"),
                             accept_point_number_enter())
                     .kw({param_mode_ ? "Angle" : "Parameter"});
      p.base = arc_ell_->c;
      return p;
    }
    const std::size_t n = points_.size();
    if (n == 0) {
      if (center_mode_) return Prompt::ask("Specify center of ellipse", accept_point_enter());
      Prompt p = Prompt::ask("Specify axis endpoint of ellipse", accept_point_enter()).kw({"Arc", "Center"});
      if (s.settings.isodraft) p.keywords.emplace_back("Isocircle");
      return p;
    }
    if (n == 1) {
      Prompt p = Prompt::ask(center_mode_ ? "Specify endpoint of axis" : "Specify other endpoint of axis",
                             accept_point_enter());
      p.base = points_[0];
      return p;
    }
    const auto [c, m] = axis();
    Prompt p = rotation_ ? Prompt::ask("Specify rotation around major axis", accept_point_number_enter())
                         : Prompt::ask("Specify distance to other axis", accept_point_number_enter()).kw({"Rotation"});
    p.base = c;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (arc_ell_) return arc_input(s, in);
    if (iso_) {
      auto got = iso_->input(s, in);
      if (!got) return std::unexpected(got.error());
      // Anything but an ellipse in the result means the helper still needs input.
      const auto* e = std::get_if<doc::Ellipse>(&*got);
      if (e == nullptr) return Step::Continue;
      // Must be cleared before place(): with Arc in force the command goes on to the arc stage,
      // and prompt() tests iso_ before arc_ell_.
      iso_.reset();
      return place(s, Ell{{e->center.x, e->center.y}, {e->major.x, e->major.y}, e->ratio});
    }
    const std::size_t n = points_.size();
    if (const auto* pt = in.as<Input::Point>()) {
      if (n < 2) {
        points_.push_back(pt->p);
        return Step::Continue;
      }
      const auto [c, m] = axis();
      const auto e = rotation_ ? rotation_ellipse(c, m, std::atan2(pt->p.y - c.y, pt->p.x - c.x)) : build(c, m, pt->p);
      // A point that gives no ellipse, such as one on the axis line, changes nothing, and the same
      // question is asked again.
      if (!e) return Step::Continue;
      return place(s, *e);
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      // Keywords just set flags. arc_ takes effect in place(), once the ellipse is known, and
      // center_mode_ changes how axis() reads the points.
      if (k->word == "Arc") arc_ = true;
      if (k->word == "Center") center_mode_ = true;
      if (k->word == "Rotation" && n == 2) rotation_ = true;
      if (k->word == "Isocircle" && n == 0) iso_.emplace();
      return Step::Continue;
    }
    if (const auto* t = in.as<Input::Text>()) {
      if (n != 2) return Step::Continue;
      const auto [c, m] = axis();
      if (rotation_) {
        const doc::Drawing* d = s.drawing();
        const int aunits = d != nullptr ? AngleSettings::from_header(*d->header).aunits : kAunitsDegrees;
        const auto a = units::parse_units(t->text, aunits);
        // Text that is no angle and an angle too close to 90° both end up as an empty result and
        // share one message.
        const auto e = a.kind == units::ParsedAngle::Kind::None ? std::nullopt : rotation_ellipse(c, m, a.radians);
        if (!e) return std::unexpected(EngineError::message("Requires an angle between 0 and 89.4 degrees."));
        return place(s, *e);
      }
      const auto dist = units::parse_distance(t->text);
      if (!dist) return std::unexpected(EngineError::message("Requires a distance."));
      const Vec2 u = m.unit();
      // The typed distance is turned into a point straight out from the centre, so build() handles
      // typed and picked answers alike. Its absolute value makes -3 the same as 3.
      const auto e = build(c, m, c + Vec2{-u.y, u.x} * *dist);
      if (!e) return Step::Continue;
      return place(s, *e);
    }
    if (in.is<Input::Enter>()) return Step::Cancelled;
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (iso_) {
      if (const auto e = iso_->preview(s, cursor)) return {*e};
      return {};
    }
    const std::size_t n = points_.size();
    if (n == 1) return {line_kind(points_[0], cursor)};
    if (n < 2) return {};
    const auto [c, m] = axis();
    // Uses the same calculation as the point branch of input(), so the shape shown is the one a
    // click would give; change the two together.
    const auto e = rotation_ ? rotation_ellipse(c, m, std::atan2(cursor.y - c.y, cursor.x - c.x)) : build(c, m, cursor);
    if (!e) return {};
    return {ellipse_kind(*e, 0, geom::kTau)};
  }

 private:
  // Centre and half axis from the two stored points, both of which must exist. For (0, 0) and (4,
  // 0) centre mode gives c = (0, 0), m = (4, 0); otherwise the points are the two axis ends,
  // giving c = (2, 0), m = (2, 0).
  std::pair<Vec2, Vec2> axis() const {
    if (center_mode_) return {points_[0], points_[1] - points_[0]};
    const Vec2 c = (points_[0] + points_[1]) / 2;
    return {c, points_[1] - c};
  }

  // Takes the finished ellipse. For an arc it is held in arc_ell_ and the drawing stays unchanged
  // until both ends are given.
  [[nodiscard]] std::expected<Step, EngineError> place(Session& s, const Ell& e) {
    if (arc_) {
      arc_ell_ = e;
      return Step::Continue;
    }
    auto h = add(s, ellipse_kind(e, 0, geom::kTau));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // Turns each answer into an ellipse parameter. The first is kept in start_, the second adds the
  // arc. A refused text leaves start_ as it was, so the same end is asked for again.
  [[nodiscard]] std::expected<Step, EngineError> arc_input(Session& s, const Input& in) {
    const Ell& e = *arc_ell_;
    double t = 0;
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Angle") param_mode_ = false;
      if (k->word == "Parameter") param_mode_ = true;
      return Step::Continue;
    }
    const double ml = e.major.length();
    if (const auto* pt = in.as<Input::Point>()) {
      const Vec2 d = pt->p - e.c;
      if (!(ml >= 1e-9)) {
        t = 0;
      } else if (param_mode_) {
        t = geom::norm_angle(std::atan2(d.y, d.x)) - geom::norm_angle(std::atan2(e.major.y, e.major.x));
      } else {
        const Vec2 u = e.major / ml;
        const Vec2 v{-u.y, u.x};
        // The conversion of param_of_angle applied to the picked offset itself; the distance of
        // the pick from the centre cancels in atan2.
        t = std::atan2(d.dot(v) / std::max(e.ratio * ml, 1e-9), d.dot(u) / ml);
      }
    } else if (const auto* tx = in.as<Input::Text>()) {
      const doc::Drawing* dr = s.drawing();
      const int aunits = dr != nullptr ? AngleSettings::from_header(*dr->header).aunits : kAunitsDegrees;
      const auto a = units::parse_units(tx->text, aunits);
      if (a.kind == units::ParsedAngle::Kind::None) return std::unexpected(EngineError::message("Requires an angle."));
      t = param_mode_ ? a.radians : param_of_angle(e, a.radians);
    } else {
      return Step::Continue;
    }
    // The subtraction above can leave a negative value, such as 30° - 90° = -60°.
    t = geom::norm_angle(t);
    if (!start_) {
      start_ = t;
      return Step::Continue;
    }
    auto h = add(s, ellipse_kind(e, *start_, t));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  std::optional<settings::iso::IsoCircle> iso_;
  std::optional<Ell> arc_ell_;
  std::optional<double> start_;
  std::vector<Vec2> points_;
  bool center_mode_ = false;
  bool arc_;
  bool rotation_ = false;
  bool param_mode_ = false;
};

[[nodiscard]] std::expected<Ell, EngineError> center_major_ratio(std::string_view id, const JsonValue& params) {
  auto c = point_req(id, params, "center");
  if (!c) return std::unexpected(c.error());
  auto m = point_req(id, params, "major");
  if (!m) return std::unexpected(m.error());
  auto r = f64_req(id, params, "ratio");
  if (!r) return std::unexpected(r.error());
  // The negated tests also refuse NaN. `major` is the half axis relative to the centre, so a zero
  // vector has no direction.
  if (!(*r > 0 && *r <= 1) || !(m->length() >= 1e-12)) {
    return std::unexpected(bad(id, "ratio must be in (0, 1] and major non-zero"));
  }
  return Ell{*c, *m, *r};
}

[[nodiscard]] std::expected<Ell, EngineError> axis_ellipse_params(std::string_view id, const JsonValue& params) {
  auto p1 = point_req(id, params, "p1");
  if (!p1) return std::unexpected(p1.error());
  auto p2 = point_req(id, params, "p2");
  if (!p2) return std::unexpected(p2.error());
  double f = 0;
  // p3 takes precedence; `distance` is required only when p3 is absent.
  if (const auto p3 = point_param(params, "p3")) {
    const Vec2 d = *p2 - *p1;
    const double l2 = d.length_sq();
    // The foot of p3 on the infinite line through p1 and p2. Coinciding points would divide by
    // zero, so p1 stands in and the length check below refuses the axis.
    const Vec2 foot = l2 <= 1e-18 ? *p1 : *p1 + d * ((*p3 - *p1).dot(d) / l2);
    f = p3->dist(foot);
  } else {
    auto dist = f64_req(id, params, "distance");
    if (!dist) return std::unexpected(dist.error());
    f = *dist;
  }
  const Vec2 c = (*p1 + *p2) / 2;
  const Vec2 h = *p2 - c;
  const double g = h.length();
  f = std::abs(f);
  if (!std::isfinite(f) || f < 1e-12 || !(g >= 1e-12)) return std::unexpected(bad(id, "degenerate ellipse"));
  // Same swap as in build(). For p1 = (0, 0), p2 = (4, 0), p3 = (1, 3): f = 3, g = 2, so the major
  // half axis is (0, 3) and the ratio 2/3.
  if (g < f) return Ell{c, Vec2{-h.y, h.x} * (f / g), g / f};
  return Ell{c, h, f / g};
}

Run add_ellipse(Session& s, const Ell& e, double start, double end) {
  auto h = add(s, ellipse_kind(e, start, end));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace

MachinePtr make_ellipse(const Session&) { return std::make_unique<EllipseM>(/*arc=*/false); }
MachinePtr make_ellipse_arc(const Session&) { return std::make_unique<EllipseM>(/*arc=*/true); }

Run run_ellipse(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "ellipse";
  if (params.find("isocircle") != nullptr) return settings::iso::run_isocircle(s, params);
  auto e = center_major_ratio(id, params);
  if (!e) return std::unexpected(e.error());
  // These degrees become ellipse parameters directly, without param_of_angle, unlike in
  // run_ellipse_arc. On an ellipse of ratio 0.5, 45 here means parameter 45°, there about 63.4°.
  const double start = f64_or(params, "start", 0) * kRadiansPerDegree;
  const double end = f64_or(params, "end", 360) * kRadiansPerDegree;
  return add_ellipse(s, *e, start, end);
}

Run run_ellipse_axis(Session& s, const JsonValue& params) {
  auto e = axis_ellipse_params("ellipse.axis", params);
  if (!e) return std::unexpected(e.error());
  return add_ellipse(s, *e, 0, geom::kTau);
}

Run run_ellipse_arc(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "ellipse.arc";
  // The presence of a readable `center` selects the form; otherwise the axis end points are
  // required.
  auto e = point_param(params, "center") ? center_major_ratio(id, params) : axis_ellipse_params(id, params);
  if (!e) return std::unexpected(e.error());
  auto a0 = f64_req(id, params, "start");
  if (!a0) return std::unexpected(a0.error());
  auto a1 = f64_req(id, params, "end");
  if (!a1) return std::unexpected(a1.error());
  return add_ellipse(s, *e, param_of_angle(*e, *a0 * kRadiansPerDegree), param_of_angle(*e, *a1 * kRadiansPerDegree));
}

}  // namespace kavrel::commands::draw
