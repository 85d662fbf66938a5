// DIMRADIUS and DIMDIAMETER: a picked circle or arc and the point that sets
// the direction of the dimension line.
//
// Call flow of RadialM: select circle ─► dimension line location ─► Done
#include <cmath>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/drawing.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

// Direction used by the scripted form when `at` is absent: a unit vector up and to the right at 45
// degrees. A circle at (0,0) with radius 10 then gets its chord point near (7.07, 7.07).
constexpr Vec2 kDiagonal{0.7071067811865476, 0.7071067811865475};

// The dimension of a circle (C, r) with its chord point P; the text sits at
// L only when L is strictly inside the circle.
doc::Dimension radial_dim(const Session& s, bool diameter, Vec2 c, double r, Vec2 p, std::optional<Vec2> l) {
  doc::DimKind kind;
  if (diameter) {
    kind.v = doc::DimKind::Diameter{};
  } else {
    kind.v = doc::DimKind::Radius{};
  }
  // A diameter is defined by both ends of the chord, so P is mirrored through the centre: C (5,5)
  // and P (8,5) give (2,5). A radius runs from the centre itself.
  const Vec2 defpt = diameter ? c * 2.0 - p : c;
  doc::Dimension d = make_dim(s, kind, "", defpt, {}, {}, p);
  // The test is strict: an L on the circle or outside it sets the direction but leaves the text
  // position as make_dim gave it.
  if (l && l->dist(c) < r) {
    d.text_mid = {l->x, l->y, 0};
    d.user_text_pos = true;
  }
  return d;
}

// Projects L onto the circle along the ray from C: with C (0,0) and r 5, both (3,4) and (30,40)
// give (3,4). An L within 1e-9 of the centre has no direction and returns C, which avoids dividing
// by zero; input() refuses such a click, but preview() can still pass one while the cursor is on
// the centre.
Vec2 toward(Vec2 c, double r, Vec2 l) {
  const Vec2 d = l - c;
  const double len = d.length();
  const Vec2 u = len > 1e-9 ? d / len : Vec2{0, 0};
  return c + u * r;
}

class RadialM final : public Interactive {
 public:
  explicit RadialM(bool diameter) : diameter_(diameter) {}

  std::string name() const override { return diameter_ ? "DIMDIAMETER" : "DIMRADIUS"; }

  Prompt prompt(const Session&) const override {
    if (auto p = text_.prompt()) return *p;
    if (!circle_) return Prompt::ask("Select arc or circle", accept_point_enter());
    Prompt p = Prompt::ask("Specify dimension line location", accept_point_enter()).kw({"Mtext", "Text", "Angle"});
    p.base = circle_->first;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // The text options see the input first, so an Enter or a point that answers their question is
    // not taken for a cancel or a location.
    if (text_.answer(s, in)) return Step::Continue;
    if (in.is<Input::Enter>()) return Step::Cancelled;
    const auto* pt = in.as<Input::Point>();
    if (!circle_) {
      if (pt == nullptr) return Step::Continue;
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      // An empty pick and a pick of some other object both leave `c` empty and share the message
      // below.
      const auto c = h ? circle_of(s, *h) : std::nullopt;
      if (!c) {
        s.echo("Object selected is not a circle or arc.");
        return Step::Continue;
      }
      // Written as a negated comparison so that a NaN radius is refused too; an infinite one needs
      // the second test.
      if (!(c->second > 1e-12) || !std::isfinite(c->second)) {
        s.echo("Object selected has no radius to dimension.");
        return Step::Continue;
      }
      circle_ = c;
      return Step::Continue;
    }
    if (pt != nullptr) {
      // A click on the centre gives no direction for the dimension line.
      if (!(pt->p.dist(circle_->first) > 1e-9)) {
        return std::unexpected(EngineError::message("The dimension line location must differ from the center."));
      }
      auto h = add_dim(s, build(s, pt->p));
      if (!h) return std::unexpected(h.error());
      return Step::Done;
    }
    if (const auto* k = in.as<Input::Keyword>()) text_.keyword(k->word);
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    if (!circle_) return {};
    return {build(s, c)};
  }

 private:
  // Needs circle_ to be set, since it is dereferenced unchecked; both callers test it first.
  // Preview and click share this path, so the dimension shown is built the same way as the one
  // added.
  doc::EntityKind build(const Session& s, Vec2 l) const {
    const auto [c, r] = *circle_;
    doc::Dimension d = radial_dim(s, diameter_, c, r, toward(c, r, l), l);
    text_.apply_to(d);
    return d;
  }

  std::optional<std::pair<Vec2, double>> circle_;
  DimText text_;
  bool diameter_ = false;
};

Run radial(Session& s, const JsonValue& params, bool diameter) {
  const std::string_view id = diameter ? "dimdiameter" : "dimradius";
  Vec2 c, p;
  std::optional<Vec2> l;
  const auto center = point_param(params, "center");
  const auto point = point_param(params, "point");
  // Giving both points wins over a handle, and `at` is then not read, so the text is not placed by
  // hand. With just one of the two present, the handle form is tried.
  if (center && point) {
    c = *center;
    p = *point;
  } else {
    auto hs = targets(s, params);
    if (!hs) return std::unexpected(hs.error());
    if (hs->empty()) return std::unexpected(bad(id, "`handle` of a circle/arc, or {center, point}"));
    const auto circle = circle_of(s, hs->front());
    if (!circle) return std::unexpected(bad(id, "object is not a circle or arc"));
    c = circle->first;
    const double r = circle->second;
    l = point_param(params, "at");
    const Vec2 d = l ? *l - c : kDiagonal;
    const double len = d.length();
    // Scales the direction to the radius: centre (0,0), r 5 and `at` (6,8) have length 10 and give
    // (3,4). An `at` on the centre leaves p equal to c, which the check below refuses.
    p = len <= 1e-9 ? c : c + d * (r / len);
  }
  if (!(c.dist(p) > 1e-12)) return std::unexpected(bad(id, "`point` must differ from `center`"));
  auto added = add_dim(s, radial_dim(s, diameter, c, c.dist(p), p, l));
  if (!added) return std::unexpected(added.error());
  return handle_result(*added);
}

}  // namespace

MachinePtr make_radius(const Session&) { return std::make_unique<RadialM>(/*diameter=*/false); }
MachinePtr make_diameter(const Session&) { return std::make_unique<RadialM>(/*diameter=*/true); }
Run run_radius(Session& s, const JsonValue& params) { return radial(s, params, /*diameter=*/false); }
Run run_diameter(Session& s, const JsonValue& params) { return radial(s, params, /*diameter=*/true); }

}  // namespace kavrel::commands::annotate
