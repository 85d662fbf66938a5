// BLEND: a new spline bridging the picked ends of two open curves, leaving
// each end along its curve's direction; a cubic (tangent) or a quintic
// whose inner points follow the end directions longer (smooth). The source
// curves do not change.
//
// Call flow of BlendM:
//   begin (echo the continuity) ─► first pick | CONtinuity question
//        ─► second pick ─► blend ─► Done
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/reshape/reshape.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

using geom::Vec2;

namespace blend_impl {
namespace {

// The unit direction of travel of a chain piece at fraction 0 or 1.
Vec2 travel_direction(const geom::Segment& seg, double t) {
  // A line has one direction along its whole length, so `t` matters only for an arc.
  if (const auto* l = seg.line()) return (l->end - l->start).unit();
  const auto* da = seg.arc();
  const Vec2 q = seg.at(t);
  const Vec2 c = da->arc.center;
  // The radius turned a quarter turn left is the counterclockwise direction: at (1, 0) on a circle
  // about the origin it gives (0, 1). A clockwise arc travels the other way, so its result is
  // negated.
  const Vec2 d = Vec2{-(q.y - c.y), q.x - c.x}.unit();
  return da->ccw ? d : Vec2{-d.x, -d.y};
}

EngineError not_open() { return other("Select an open line, arc, polyline, ellipse arc or spline."); }
EngineError ends_coincide() { return other("The ends coincide."); }

}  // namespace
}  // namespace blend_impl

// Finds the end nearer the pick and the unit direction that leads out of the curve there. A kind
// with no chain, a closed chain or an empty one gives nothing, which both `blend` and the first
// pick turn into a refusal.
std::optional<CurveEnd> curve_end(const doc::EntityKind& kind, Vec2 pick) {
  const auto chain = curves::Chain::of(kind);
  if (!chain || chain->closed || chain->segments.empty()) return std::nullopt;
  const geom::Segment& first = chain->segments.front();
  const geom::Segment& last = chain->segments.back();
  const Vec2 s = first.at(0);
  const Vec2 e = last.at(1);
  // A pick equally far from both ends takes the last one. Travel at the last end already leads
  // outward; at the first end it leads into the curve, so it is negated below. For a line from (0,
  // 0) to (10, 0) picked at (2, 0), the result is (0, 0) with direction (-1, 0).
  if (pick.dist(e) <= pick.dist(s)) return CurveEnd{e, blend_impl::travel_direction(last, 1)};
  const Vec2 d = blend_impl::travel_direction(first, 0);
  return CurveEnd{s, Vec2{-d.x, -d.y}};
}

// The picks serve only to choose an end of each curve. Both handles may name the same curve: picks
// near its two ends bridge them, while picks near one end are refused because the ends coincide.
std::expected<doc::Handle, EngineError> blend(Session& s, doc::Handle first, doc::Handle second, bool smooth,
                                              Vec2 p1, Vec2 p2) {
  auto a = curves::entity(s, first);
  if (!a) return std::unexpected(a.error());
  auto b = curves::entity(s, second);
  if (!b) return std::unexpected(b.error());
  const auto e1 = curve_end(a->kind, p1);
  const auto e2 = curve_end(b->kind, p2);
  if (!e1 || !e2) return std::unexpected(blend_impl::not_open());
  const double g = e1->point.dist(e2->point);
  // Written as a negated test so that a NaN distance is refused too.
  if (!(g >= 1e-12)) return std::unexpected(blend_impl::ends_coincide());
  const Vec2 p0 = e1->point;
  const Vec2 p3 = e2->point;
  const Vec2 t0 = e1->dir;
  const Vec2 t3 = e2->dir;
  std::vector<Vec2> control;
  if (smooth) {
    // Three points at each end lie on a straight line in equal steps of a fifth of the gap. With a
    // gap of 10 the inner points stand 2 and 4 units out from each end.
    control = {p0, p0 + t0 * (g / 5), p0 + t0 * (2 * g / 5), p3 + t3 * (2 * g / 5), p3 + t3 * (g / 5), p3};
  } else {
    // One inner point per end, a third of the gap out: a gap of 9 puts it 3 units from the end.
    control = {p0, p0 + t0 * (g / 3), p3 + t3 * (g / 3), p3};
  }
  // The degree is one less than the number of control points above, six or four, and must change
  // together with them.
  const std::uint64_t degree = smooth ? 5 : 3;
  geom::Spline sp = geom::Spline::from_control(std::move(control), degree);
  if (!sp.is_valid() || sp.degree != degree) return std::unexpected(blend_impl::ends_coincide());
  return s.add_entity(std::move(sp));
}

// Arguments are checked in the order h1, h2, p1, p2, and the first bad one is reported before the
// drawing is touched.
std::expected<JsonValue, EngineError> run_blend(Session& s, const JsonValue& p) {
  const JsonValue* v1 = p.find("h1");
  const auto h1 = v1 != nullptr ? curves::handle_value(*v1) : std::nullopt;
  if (!h1) return std::unexpected(bad("blend", "`h1` is required"));
  const JsonValue* v2 = p.find("h2");
  const auto h2 = v2 != nullptr ? curves::handle_value(*v2) : std::nullopt;
  if (!h2) return std::unexpected(bad("blend", "`h2` is required"));
  auto p1 = point_req("blend", p, "p1");
  if (!p1) return std::unexpected(p1.error());
  auto p2 = point_req("blend", p, "p2");
  if (!p2) return std::unexpected(p2.error());
  const JsonValue* c = p.find("continuity");
  // A missing continuity, a value that is not a string or any other word means tangent.
  const bool smooth = c != nullptr && c->if_string() != nullptr && ascii_iequals(*c->if_string(), "smooth");
  auto h = blend(s, *h1, *h2, smooth, *p1, *p2);
  if (!h) return std::unexpected(h.error());
  return draw::added(*h);
}

// [SECTION] The BLEND machine

namespace blend_impl {
namespace {

// Two members hold the state: while `asking_` is set the next input answers the continuity
// question, otherwise `first_` tells whether the first or the second pick is due.
class BlendM final : public Interactive {
 public:
  std::string name() const override { return "BLEND"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    s.set_selection({});
    s.echo(std::string("Continuity = ") + (smooth_ ? "Smooth" : "Tangent"));
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (asking_) {
      Accept a;
      a.text = true;
      a.enter = true;
      return Prompt::ask("Enter continuity", a).kw({"Tangent", "Smooth"}).with_default("Tangent");
    }
    if (!first_) return Prompt::ask("Select first object", draw::accept_point_enter()).kw({"CONtinuity"});
    return Prompt::ask("Select second point", draw::accept_point_enter());
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (asking_) {
      std::string_view t;
      bool answered = false;
      if (const auto* kw = in.as<Input::Keyword>()) t = kw->word, answered = true;
      if (const auto* tx = in.as<Input::Text>()) t = tx->text, answered = true;
      // Only the first letter counts, in either case: "s" and "Smooth" both choose smooth, while
      // other words and empty text choose tangent.
      if (answered) smooth_ = !t.empty() && ascii_lower(t.front()) == 's';
      asking_ = false;
      return Step::Continue;
    }
    if (const auto* pt = in.as<Input::Point>()) {
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      if (!h) return std::unexpected(other("*Invalid selection*"));
      if (!first_) {
        auto e = curves::entity(s, *h);
        if (!e) return std::unexpected(e.error());
        // An unsuitable curve is refused here, before `first_` is set, rather than after the
        // second pick. The second object gets the same test inside `blend`.
        if (!curve_end(e->kind, pt->p)) return std::unexpected(other("Select an open curve."));
        first_ = *h;
        first_pick_ = pt->p;
        return Step::Continue;
      }
      auto made = blend(s, *first_, *h, smooth_, first_pick_, pt->p);
      if (!made) return std::unexpected(made.error());
      return Step::Done;
    }
    if (in.is<Input::Keyword>()) {
      asking_ = true;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Cancelled;
    return Step::Continue;
  }

 private:
  std::optional<doc::Handle> first_;
  Vec2 first_pick_;
  bool smooth_ = false;
  bool asking_ = false;
};

}  // namespace
}  // namespace blend_impl

std::expected<std::unique_ptr<Interactive>, EngineError> make_blend(const Session&) {
  return std::make_unique<blend_impl::BlendM>();
}

}  // namespace kavrel::commands::reshape
