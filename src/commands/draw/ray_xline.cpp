// RAY and XLINE: half-infinite lines from one start point, and construction
// lines through two points, horizontal, vertical, at an angle, bisecting an
// angle or parallel to a picked line. Both go on until Enter.
//
// Call flow (XLINE): point ─► { through point }*
//   Hor|Ver ─► { point }* · Ang ─► angle | Reference ─► line ─► angle ─► { point }*
//   Bisect ─► vertex ─► start ─► { end }* · Offset ─► distance|Through ─► { line ─► side }*
#include <cmath>
#include <limits>
#include <string>

#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// The unit vector, or zero at a length of 1e-9 or less.
Vec2 xl_unit_or_zero(Vec2 v) {
  const double l = v.length();
  // A length that is not finite gives zero as well, so callers need one test, against Vec2{}, for
  // both cases.
  return l <= 1e-9 || !std::isfinite(l) ? Vec2{} : v / l;
}

doc::EntityKind xline_kind(Vec2 p, Vec2 u) {
  doc::XLine x;
  x.base = {p.x, p.y, 0};
  x.dir = {u.x, u.y, 0};
  return x;
}

doc::EntityKind ray_kind(Vec2 p, Vec2 u) {
  doc::Ray r;
  r.base = {p.x, p.y, 0};
  r.dir = {u.x, u.y, 0};
  return r;
}

EngineError invalid_direction() { return EngineError::message("Invalid direction."); }

// Normalises and checks before anything is added, so callers may pass the raw difference of two
// points. A direction of zero length or a base that is not finite leaves the drawing untouched.
[[nodiscard]] std::expected<doc::Handle, EngineError> add_xline(Session& s, Vec2 p, Vec2 dir) {
  const Vec2 u = xl_unit_or_zero(dir);
  if (u == Vec2{} || !p.is_finite()) return std::unexpected(invalid_direction());
  return add(s, xline_kind(p, u));
}

// The bisector of the angle at v between the legs to a and to b.
std::optional<Vec2> bisect_dir(Vec2 v, Vec2 a, Vec2 b) {
  const Vec2 u1 = xl_unit_or_zero(a - v);
  const Vec2 u2 = xl_unit_or_zero(b - v);
  if (u1 == Vec2{} || u2 == Vec2{}) return std::nullopt;
  // Adding unit legs makes both count the same whatever their lengths. With v at (0,0), a at (5,0)
  // and b at (0,2) the units are (1,0) and (0,1), their sum is (1,1), and the result is
  // (0.707,0.707), the 45 degree line.
  const Vec2 w = u1 + u2;
  const double l = w.length();
  // Opposite legs cancel out and leave nothing to normalise, so the first leg turned by 90 degrees
  // is used: a at (1,0) and b at (-1,0) around the origin give (0,1).
  if (l < 1e-12) return Vec2{-u1.y, u1.x};
  if (l > 1e-9) return w / l;
  // A sum from 1e-12 to 1e-9 long yields the zero vector, which add_xline refuses as an invalid
  // direction.
  return Vec2{};
}

// A point on a straight object and its unit direction.
[[nodiscard]] std::expected<std::pair<Vec2, Vec2>, EngineError> linear_of(const Session& s, doc::Handle h,
                                                                          std::optional<Vec2> pick) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  const auto not_line = [] { return std::unexpected(EngineError::message("Select a line object.")); };
  if (const auto* r = e->kind.get_if<doc::Ray>()) return std::pair{r->base.xy(), xl_unit_or_zero(r->dir.xy())};
  if (const auto* x = e->kind.get_if<doc::XLine>()) return std::pair{x->base.xy(), xl_unit_or_zero(x->dir.xy())};
  if (const auto* l = e->kind.get_if<doc::Line>()) return std::pair{l->a.xy(), xl_unit_or_zero(l->b.xy() - l->a.xy())};
  const auto* p = e->kind.get_if<doc::LwPolyline>();
  if (p == nullptr) return not_line();
  const auto segs = geom::Polyline{p->vertices, p->closed}.segments();
  if (segs.empty()) return not_line();
  // Without a pick, as when run_xline2 passes a handle, the first segment is taken.
  std::size_t best = 0;
  if (pick) {
    double best_d = std::numeric_limits<double>::infinity();
    // Arcs take part in the search, so a pick nearest to an arc is refused below instead of
    // jumping to a straight neighbour. On equal distances the earlier segment stays, because the
    // test is a strict less-than.
    for (std::size_t i = 0; i < segs.size(); ++i) {
      double dist = 0;
      if (const auto* l = segs[i].line()) {
        dist = geom::Line{l->start, l->end}.dist(*pick);
      } else {
        dist = segs[i].arc()->arc.closest(*pick).dist(*pick);
      }
      if (dist < best_d) {
        best_d = dist;
        best = i;
      }
    }
  }
  const auto* l = segs[best].line();
  if (l == nullptr) return not_line();
  return std::pair{l->start, xl_unit_or_zero(l->end - l->start)};
}

// [SECTION] RAY

class RayM final : public Interactive {
 public:
  std::string name() const override { return "RAY"; }

  Prompt prompt(const Session&) const override {
    if (!base_) return Prompt::ask("Specify start point", accept_point_enter());
    Prompt p = Prompt::ask("Specify through point", accept_point_enter());
    p.base = base_;
    return p;
  }

  // The first point becomes the start and stays so; every later point adds one more ray from it.
  // Input other than a point or Enter is ignored.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    if (!base_) {
      base_ = pt->p;
      return Step::Continue;
    }
    // Keeps the division below away from zero. For a start at (1,1) and a point at (4,5) the
    // distance is 5 and the direction (0.6,0.8).
    if (pt->p.dist(*base_) <= 1e-9) return Step::Continue;
    auto h = add(s, ray_kind(*base_, (pt->p - *base_) / pt->p.dist(*base_)));
    if (!h) return std::unexpected(h.error());
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (!base_ || cursor.dist(*base_) <= 1e-12) return {};
    return {ray_kind(*base_, xl_unit_or_zero(cursor - *base_))};
  }

 private:
  std::optional<Vec2> base_;
};

// [SECTION] XLINE

enum class XState : std::uint8_t { First, Fixed, Angle, RefLine, RefAngle, Bisect, OffsetDist, OffsetLine, Side };

// OFFSETDIST as a number; 1 when missing, unreadable or not finite.
double offsetdist(const Session& s) {
  const doc::Drawing* d = s.drawing();
  // A negative value is passed on unchanged and stands for Through: offset_distance writes -1 for
  // it, the prompt shows the word, and Enter turns it into an empty offset_.
  return d != nullptr ? d->header->f64("OFFSETDIST", 1.0) : 1.0;
}

// state_ picks both the question and the meaning of the next input. It leaves First only through
// keyword() and does not come back. First with a start point, Fixed, and Bisect with two points
// repeat until Enter, while OffsetLine and Side take turns. States rely on values stored on the
// way to them: angle_ for Fixed, ref_angle_ for RefAngle, ref_ and offset_ for Side.
class XlineM2 final : public Interactive {
 public:
  std::string name() const override { return "XLINE"; }

  Prompt prompt(const Session& s) const override {
    Accept pe = accept_point_enter();
    Accept te;
    te.text = true;
    te.enter = true;
    switch (state_) {
      case XState::First: {
        if (!base_) return Prompt::ask("Specify a point", pe).kw({"Hor", "Ver", "Ang", "Bisect", "Offset"});
        Prompt p = Prompt::ask("Specify through point", pe);
        p.base = base_;
        return p;
      }
      case XState::Fixed:
        return Prompt::ask("Specify through point", pe);
      case XState::Angle:
        return Prompt::ask("Enter angle of xline (0) or", te).kw({"Reference"});
      case XState::RefLine:
      case XState::OffsetLine:
        return Prompt::ask("Select a line object", pe);
      case XState::RefAngle:
        return Prompt::ask("Enter angle of xline", te).with_default("0");
      case XState::Bisect: {
        const char* text = bis_.empty()       ? "Specify angle vertex point"
                           : bis_.size() == 1 ? "Specify angle start point"
                                              : "Specify angle end point";
        Prompt p = Prompt::ask(text, pe);
        if (!bis_.empty()) p.base = bis_[0];
        return p;
      }
      case XState::OffsetDist: {
        const double d = offsetdist(s);
        return Prompt::ask("Specify offset distance or", te)
            .kw({"Through"})
            .with_default(d < 0 ? std::string("Through") : fmt_real(d));
      }
      case XState::Side:
        return Prompt::ask(offset_ ? "Specify side to offset" : "Specify through point", pe);
    }
    // Each case above returns. A new XState value needs its own case, or calling prompt in that
    // state is undefined behaviour.
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Enter finishes the command in every state but OffsetDist, where offset_distance takes it as
    // accepting the shown default.
    if (in.is<Input::Enter>() && state_ != XState::OffsetDist) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    const auto* kw = in.as<Input::Keyword>();
    const auto* tx = in.as<Input::Text>();
    switch (state_) {
      case XState::First:
        if (kw != nullptr) return keyword(kw->word);
        if (pt == nullptr) break;
        if (!base_) {
          base_ = pt->p;
          return Step::Continue;
        }
        if (pt->p.dist(*base_) > 1e-12) return added_or(add_xline(s, *base_, pt->p - *base_));
        return Step::Continue;
      case XState::Fixed:
        if (pt == nullptr) break;
        if (!pt->p.is_finite()) return std::unexpected(invalid_direction());
        return added_or(add_xline(s, pt->p, Vec2::polar(angle_)));
      case XState::Angle:
        if (kw != nullptr && kw->word == "Reference") {
          state_ = XState::RefLine;
          return Step::Continue;
        }
        if (tx == nullptr) break;
        if (const auto a = s.angle_settings().direction(tx->text)) {
          angle_ = *a;
          state_ = XState::Fixed;
          return Step::Continue;
        }
        return std::unexpected(EngineError::message("Requires a valid angle."));
      case XState::RefLine:
      case XState::OffsetLine:
        return pick_line(s, in);
      case XState::RefAngle: {
        if (tx == nullptr) break;
        const AngleSettings as = s.angle_settings();
        const auto v = units::parse_units(tx->text, as.aunits);
        if (v.kind == units::ParsedAngle::Kind::None)
          return std::unexpected(EngineError::message("Requires a valid angle."));
        // The typed value is a turn away from the reference line, so the sense of rotation has to
        // be applied here. With a reference at 30 degrees and a turn of 15 the xline lies at 45
        // degrees, or at 15 when the settings run clockwise.
        angle_ = as.clockwise ? ref_angle_ - v.radians : ref_angle_ + v.radians;
        state_ = XState::Fixed;
        return Step::Continue;
      }
      case XState::Bisect:
        if (pt == nullptr) break;
        // bis_ keeps the vertex and then the start point. The end point is not stored, so every
        // further one adds a bisector for the same first leg.
        if (bis_.size() < 2) {
          bis_.push_back(pt->p);
          return Step::Continue;
        }
        if (const auto d = bisect_dir(bis_[0], bis_[1], pt->p)) return added_or(add_xline(s, bis_[0], *d));
        return std::unexpected(EngineError::message("Invalid angle."));
      case XState::OffsetDist:
        return offset_distance(s, in);
      case XState::Side: {
        if (pt == nullptr) break;
        if (!ref_) return std::unexpected(EngineError::message("No line selected."));
        const auto [r, u] = *ref_;
        // Vec2{-u.y, u.x} is the normal to the left of u, and the cross product is positive for a
        // point on that side. For a line along (1,0) through the origin and an offset of 2, a
        // point at (5,3) gives the base (0,2) and one at (5,-3) gives (0,-2). A point on the line
        // counts as left. Without an offset the xline runs through the point.
        auto h = offset_ ? add_xline(s, r + Vec2{-u.y, u.x} * (u.cross(pt->p - r) >= 0 ? *offset_ : -*offset_), u)
                         : add_xline(s, pt->p, u);
        if (!h) return std::unexpected(h.error());
        state_ = XState::OffsetLine;
        return Step::Continue;
      }
    }
    return std::unexpected(EngineError::message("Invalid input."));
  }

  // Repeats the geometry of input() without adding anything, so a change to one has to be made in
  // the other as well.
  std::vector<doc::EntityKind> preview(const Session&, Vec2 c) const override {
    std::optional<std::pair<Vec2, Vec2>> line;
    if (state_ == XState::First && base_) line = std::pair{*base_, c - *base_};
    if (state_ == XState::Fixed) line = std::pair{c, Vec2::polar(angle_)};
    if (state_ == XState::Bisect && bis_.size() == 2) {
      if (const auto d = bisect_dir(bis_[0], bis_[1], c)) line = std::pair{bis_[0], *d};
    }
    if (state_ == XState::Side && ref_) {
      const auto [r, u] = *ref_;
      line =
          offset_ ? std::pair{r + Vec2{-u.y, u.x} * (u.cross(c - r) >= 0 ? *offset_ : -*offset_), u} : std::pair{c, u};
    }
    if (!line) return {};
    const Vec2 u = xl_unit_or_zero(line->second);
    if (u == Vec2{} || !line->first.is_finite()) return {};
    return {xline_kind(line->first, u)};
  }

 private:
  // Drops the handle and carries on, so the command asks for further points after each xline.
  static std::expected<Step, EngineError> added_or(const std::expected<doc::Handle, EngineError>& h) {
    if (!h) return std::unexpected(h.error());
    return Step::Continue;
  }

  std::expected<Step, EngineError> keyword(std::string_view w) {
    if (w == "Hor") {
      angle_ = 0;
      state_ = XState::Fixed;
    } else if (w == "Ver") {
      angle_ = geom::kPi / 2;
      state_ = XState::Fixed;
    } else if (w == "Ang") {
      state_ = XState::Angle;
    } else if (w == "Bisect") {
      state_ = XState::Bisect;
    } else if (w == "Offset") {
      state_ = XState::OffsetDist;
    } else {
      return std::unexpected(EngineError::message("Invalid input."));
    }
    return Step::Continue;
  }

  // Serves both line questions; state_ tells what the line is for. Each failure returns before
  // state_ changes, so the user can pick again.
  [[nodiscard]] std::expected<Step, EngineError> pick_line(Session& s, const Input& in) {
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return std::unexpected(EngineError::message("Invalid input."));
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(EngineError::message("*Invalid selection*"));
    auto l = linear_of(s, *h, pt->p);
    if (!l) return std::unexpected(l.error());
    if (state_ == XState::RefLine) {
      // The angle follows the direction in which the line was drawn: for one from (4,0) to (0,0)
      // atan2 gives 180 degrees, not 0.
      ref_angle_ = curves::reduce(std::atan2(l->second.y, l->second.x));
      state_ = XState::RefAngle;
    } else {
      ref_ = *l;
      state_ = XState::Side;
    }
    return Step::Continue;
  }

  // Sets offset_ from the word Through, a typed number or Enter, then moves on to OffsetLine. An
  // empty offset_ means Through; 0 is a real distance and puts the xline on the picked line
  // itself.
  [[nodiscard]] std::expected<Step, EngineError> offset_distance(Session& s, const Input& in) {
    double d = 0;
    if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Through") {
      d = -1;
    } else if (const auto* t = in.as<Input::Text>()) {
      const auto v = units::parse_distance(t->text);
      // The negated test makes NaN fail too. Negative numbers are refused because the sign is
      // reserved for Through.
      if (!v || !(*v >= 0)) return std::unexpected(EngineError::message("Requires a non-negative distance."));
      d = *v;
    } else if (in.is<Input::Enter>()) {
      // Enter writes nothing, but a document is still required; without this test offsetdist would
      // answer 1.
      if (!s.has_document()) return std::unexpected(EngineError::no_document());
      d = offsetdist(s);
      offset_ = d >= 0 ? std::optional<double>(d) : std::nullopt;
      state_ = XState::OffsetLine;
      return Step::Continue;
    } else {
      return std::unexpected(EngineError::message("Invalid input."));
    }
    // A new choice is saved in the header and becomes the default of the next Offset. If the
    // document cannot be changed, offset_ and state_ keep their values.
    auto doc = s.doc_mut();
    if (!doc) return std::unexpected(doc.error());
    (*doc)->header.mut().set("OFFSETDIST", doc::HVal::from_real(d));
    offset_ = d >= 0 ? std::optional<double>(d) : std::nullopt;
    state_ = XState::OffsetLine;
    return Step::Continue;
  }

  XState state_ = XState::First;
  std::optional<Vec2> base_;
  std::optional<double> offset_;
  std::optional<std::pair<Vec2, Vec2>> ref_;
  double angle_ = 0;
  double ref_angle_ = 0;
  std::vector<Vec2> bis_;
};

}  // namespace

MachinePtr make_ray(const Session&) { return std::make_unique<RayM>(); }
MachinePtr make_xline(const Session&) { return std::make_unique<XlineM2>(); }

Run run_ray(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "ray";
  auto base = point_req(id, params, "base");
  if (!base) return std::unexpected(base.error());
  auto through = point_req(id, params, "through");
  if (!through) return std::unexpected(through.error());
  const double l = through->dist(*base);
  if (!(l > 1e-9)) return std::unexpected(bad(id, "through point equals base"));
  auto h = add(s, ray_kind(*base, (*through - *base) / l));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

// Tries the forms in a fixed order: an angle to bisect, then a line given by handle, then a base
// with a direction. An incomplete set of vertex, start and end, or a handle value that cannot be
// read, falls through to the next form.
Run run_xline2(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "xline";
  const auto vertex = point_param(params, "vertex");
  const auto start = point_param(params, "start");
  const auto end = point_param(params, "end");
  if (vertex && start && end) {
    if (!(vertex->dist(*start) > 1e-9) || !(vertex->dist(*end) > 1e-9)) {
      return std::unexpected(bad(id, "degenerate angle"));
    }
    const auto d = bisect_dir(*vertex, *start, *end);
    auto h = add_xline(s, *vertex, d.value_or(Vec2{}));
    if (!h) return std::unexpected(h.error());
    return added(*h);
  }
  const auto through = point_param(params, "through");
  if (const JsonValue* hv = params.find("handle")) {
    if (const auto handle = curves::handle_value(*hv)) {
      auto l = linear_of(s, *handle, std::nullopt);
      if (!l) return std::unexpected(l.error());
      const auto [r, u] = *l;
      if (through) {
        auto h = add_xline(s, *through, u);
        if (!h) return std::unexpected(h.error());
        return added(*h);
      }
      auto dist = f64_req(id, params, "distance");
      if (!dist) return std::unexpected(dist.error());
      auto side = point_req(id, params, "side");
      if (!side) return std::unexpected(side.error());
      const double sd = u.cross(*side - r) >= 0 ? *dist : -*dist;
      auto h = add_xline(s, r + Vec2{-u.y, u.x} * sd, u);
      if (!h) return std::unexpected(h.error());
      return added(*h);
    }
  }
  auto base = point_param(params, "base");
  const bool have_base = base.has_value();
  if (!base) {
    // `through` can take the place of a missing base, but then the direction has to come from hor,
    // ver or angle.
    if (!through) return std::unexpected(bad(id, "`base` is required"));
    base = through;
  }
  Vec2 dir;
  // The first match decides: hor, ver, base with through, then angle. The angle is in degrees from
  // the x axis, so 30 gives (0.866,0.5).
  if (bool_or(params, "hor", false)) {
    dir = {1, 0};
  } else if (bool_or(params, "ver", false)) {
    dir = {0, 1};
  } else if (have_base && through) {
    dir = *through - *base;
  } else {
    auto a = f64_req(id, params, "angle");
    if (!a) return std::unexpected(a.error());
    dir = Vec2::polar(*a * kRadiansPerDegree);
  }
  if (dir.length() < 1e-12) return std::unexpected(bad(id, "through point equals base"));
  auto h = add_xline(s, *base, dir);
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
