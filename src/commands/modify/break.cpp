// BREAK and BREAKATPOINT: the part of a line, arc, circle or open polyline
// between two points removed, the pieces left in the object's own space; and
// the BREAK machine that picks the object and asks for the second point.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/modify.hpp"
#include "commands/modify/work.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::EntityKind;
using geom::Vec2;

// Stands in for a sweep of zero: an arc whose start and end angles coincide is taken as a whole
// turn, not as nothing.
constexpr double kFullTurn = 2 * std::numbers::pi;

EngineError cannot_break() { return EngineError::message("Cannot break that object."); }
EngineError full_circle() { return EngineError::message("Arc cannot be full 360 degrees."); }

double span_length(const geom::Segment& seg) {
  if (const auto* l = seg.line()) return l->start.dist(l->end);
  const auto& a = seg.arc()->arc;
  const double sw = geom::norm_angle(a.end - a.start);
  // A radius of 2 from 0 to 90 degrees gives 2 * 1.5708 = 3.1416. The absolute value keeps the
  // length positive for a negative radius.
  return std::fabs(a.radius) * (sw > 1e-9 ? sw : kFullTurn);
}

// The distance along the chain to the point nearest p (earliest span on ties).
double distance_along(std::span<const geom::Segment> segs, Vec2 p) {
  // Infinity lets the first span win its comparison, so `at` comes from a real span whenever there
  // is one; an empty chain gives 0.
  double best = std::numeric_limits<double>::infinity();
  double at = 0;
  double before = 0;
  for (const auto& seg : segs) {
    Vec2 q;
    if (const auto* l = seg.line()) {
      const Vec2 d = l->end - l->start;
      const double l2 = d.length_sq();
      // The clamp keeps the nearest point within the span. A span of practically no length has no
      // direction to project on, so its start is used instead of dividing by almost zero.
      const double t = l2 > 1e-18 ? std::clamp((p - l->start).dot(d) / l2, 0.0, 1.0) : 0.0;
      q = l->start + d * t;
    } else {
      q = seg.arc()->arc.closest(p);
    }
    const double len = span_length(seg);
    const double dist = q.dist(p);
    if (dist < best) {
      best = dist;
      // With two straight spans of length 10 and p nearest the middle of the second, this is 10 +
      // 0.5 * 10 = 15.
      at = before + param_on(seg, q) * len;
    }
    before += len;
  }
  return at;
}

// Wraps both angles and takes the radius as positive, so callers may pass sums such as s + sweep
// that run past a full turn.
doc::Arc arc_of(Vec2 c, double r, double a0, double a1) {
  return doc::Arc{{c.x, c.y, 0}, std::fabs(r), geom::norm_angle(a0), geom::norm_angle(a1)};
}

// Works on geometry alone and changes no drawing. The result holds none, one or two pieces; none
// means the break covers the whole object. The order of p1 and p2 matters only for a circle.
std::expected<std::vector<EntityKind>, EngineError> pieces_of(const EntityKind& kind, Vec2 p1, Vec2 p2) {
  std::vector<EntityKind> out;
  if (const auto* l = kind.get_if<doc::Line>()) {
    const Vec2 a{l->a.x, l->a.y};
    const Vec2 b{l->b.x, l->b.y};
    const Vec2 d = b - a;
    const double l2 = d.length_sq();
    // Points beside the line are projected onto it and points past an end are moved to that end.
    // From (0,0) to (10,0), breaking at (7,1) and (3,0) gives 0.7 and 0.3, which leaves 0 to 3 and
    // 7 to 10.
    auto t = [&](Vec2 p) { return l2 > 1e-18 ? std::clamp((p - a).dot(d) / l2, 0.0, 1.0) : 0.0; };
    const double lo = std::min(t(p1), t(p2));
    const double hi = std::max(t(p1), t(p2));
    // A break that reaches an end leaves no piece on that side; the small tolerance avoids pieces
    // of no length.
    if (lo > 1e-12) {
      const Vec2 m = a + d * lo;
      out.emplace_back(doc::Line{{a.x, a.y, 0}, {m.x, m.y, 0}});
    }
    if (hi < 1 - 1e-12) {
      const Vec2 m = a + d * hi;
      out.emplace_back(doc::Line{{m.x, m.y, 0}, {b.x, b.y, 0}});
    }
    return out;
  }
  if (const auto* c = kind.get_if<doc::Circle>()) {
    const Vec2 ctr{c->center.x, c->center.y};
    // A circle has no ends, so the order of the points decides: the part counterclockwise from p1
    // to p2 goes. With p1 at 0 and p2 at 90 degrees, the arc from 90 on round to 0 stays.
    const double a1 = geom::norm_angle((p1 - ctr).angle());
    const double a2 = geom::norm_angle((p2 - ctr).angle());
    // Two points on one ray leave no gap either: the zero sweep would read
    // as the whole circle.
    if (p1.dist(p2) <= 1e-12 || !(geom::norm_angle(a1 - a2) > 1e-9)) return std::unexpected(full_circle());
    out.emplace_back(arc_of(ctr, c->radius, a2, a1));
    return out;
  }
  if (const auto* a = kind.get_if<doc::Arc>()) {
    const Vec2 ctr{a->center.x, a->center.y};
    const double s = geom::norm_angle(a->start);
    const double sw0 = geom::norm_angle(a->end - a->start);
    const double sweep = sw0 > 1e-9 ? sw0 : kFullTurn;
    // The angle from the arc's start, capped at its sweep. On an arc from 0 to 90 degrees a point
    // at 45 gives 45, while one at 200 counts as the end, 90.
    auto t = [&](Vec2 p) { return std::min(geom::norm_angle((p - ctr).angle() - s), sweep); };
    const double lo = std::min(t(p1), t(p2));
    const double hi = std::max(t(p1), t(p2));
    if (lo > 1e-12) out.emplace_back(arc_of(ctr, a->radius, s, s + lo));
    if (hi < sweep - 1e-12) out.emplace_back(arc_of(ctr, a->radius, s + hi, s + sweep));
    return out;
  }
  // A closed polyline fails this test and ends at the refusal below, like any other kind not
  // handled here.
  if (const auto* lw = kind.get_if<doc::LwPolyline>(); lw != nullptr && !lw->closed) {
    const auto segs = geom::Polyline{lw->vertices, false}.segments();
    double total = 0;
    for (const auto& seg : segs) total += span_length(seg);
    // Both points become distances along the whole chain, so a break may begin in one span and end
    // in another, straight or curved.
    const double d1 = distance_along(segs, p1);
    const double d2 = distance_along(segs, p2);
    const double lo = std::min(d1, d2);
    const double hi = std::max(d1, d2);
    auto piece = [&](double from, double to) {
      doc::LwPolyline pl;
      pl.vertices = sub_polyline(segs, from, to);
      return pl;
    };
    if (lo > 1e-12) out.emplace_back(piece(0, lo));
    if (hi < total - 1e-12) out.emplace_back(piece(hi, total));
    return out;
  }
  return std::unexpected(cannot_break());
}

// The first target, or "`handle` is required".
std::expected<doc::Handle, EngineError> first_target(Session& s, std::string_view id, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad(id, "`handle` is required"));
  return targets->front();
}

Run break_result(const std::expected<std::vector<doc::Handle>, EngineError>& r) {
  if (!r) return std::unexpected(r.error());
  return draw::added_all(*r);
}

}  // namespace

// Everything that can be refused is checked on the current drawing first; the change is then made
// in a copy and committed as a whole. A return with an error before the commit just drops the
// copy.
std::expected<std::vector<doc::Handle>, EngineError> break_entity(Session& s, doc::Handle h, Vec2 p1, Vec2 p2) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = current->entity(h);
  const auto space = current->space_of(h);
  if (!e || !space) return std::unexpected(EngineError::message("no such object"));
  if (work::locked(*current, *e)) return std::unexpected(EngineError::message(std::string(work::kLockedObject)));
  auto pieces = pieces_of(e->kind, p1, p2);
  if (!pieces) return std::unexpected(pieces.error());
  doc::Drawing w = *current;
  // Each piece gets these common properties, and it is put into the space the original was in.
  const doc::Common common = e->common;
  w.remove_entity(h);
  std::vector<doc::Handle> made;
  for (auto& k : *pieces) {
    auto nh = work::push(w, *space, doc::Entity{std::move(k), common, {}});
    if (!nh) return std::unexpected(nh.error());
    made.push_back(*nh);
  }
  // One commit covers the removal and all the pieces. The returned handles are those of the
  // pieces, and the list is empty when the break covered the whole object.
  if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return made;
}

Run run_break(Session& s, const JsonValue& p) {
  auto h = first_target(s, "break", p);
  if (!h) return std::unexpected(h.error());
  auto p1 = point_req("break", p, "p1");
  if (!p1) return std::unexpected(p1.error());
  // Without p2 the object is cut at p1 and nothing is taken out: a line becomes two that touch
  // there, while a circle is refused.
  const Vec2 p2 = point_param(p, "p2").value_or(*p1);
  return break_result(break_entity(s, *h, *p1, p2));
}

Run run_breakat(Session& s, const JsonValue& p) {
  auto h = first_target(s, "breakatpoint", p);
  if (!h) return std::unexpected(h.error());
  auto at = point_req("breakatpoint", p, "at");
  if (!at) return std::unexpected(at.error());
  // The same point twice makes a gap of no length, so this shares the rules of an ordinary break.
  return break_result(break_entity(s, *h, *at, *at));
}

// [SECTION] The BREAK machine

namespace {

// Gathers an object and two points, then hands them to break_entity(). Its state is object_ and
// ask_first_: no object yet, waiting for a new first point, or waiting for the second.
class BreakM final : public Interactive {
 public:
  std::string name() const override { return "BREAK"; }

  Prompt prompt(const Session&) const override {
    if (!object_) return Prompt::ask("Select object", draw::accept_point_enter());
    if (ask_first_) return Prompt::ask("Specify first break point", draw::accept_point_enter());
    return Prompt::ask("Specify second break point", draw::accept_point_enter()).kw({"First point"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* pt = in.as<Input::Point>();
    // Enter ends the command at any question, and the drawing is unchanged because the only edit
    // is the last step.
    if (in.is<Input::Enter>()) return Step::Done;
    if (!object_) {
      if (pt == nullptr) return Step::Continue;
      const auto hit = curves::pick_at(s, pt->p.x, pt->p.y);
      if (!hit) {
        s.echo("*Invalid selection*");
        return Step::Continue;
      }
      object_ = *hit;
      // The pick does double duty: where the object was selected is also the first break point,
      // unless the user asks to give another.
      first_ = pt->p;
      s.set_selection({*hit});
      return Step::Continue;
    }
    // The word itself is not compared, since First point is the only keyword the prompt offers.
    if (in.as<Input::Keyword>() != nullptr) {
      ask_first_ = true;
      return Step::Continue;
    }
    if (pt == nullptr) return Step::Continue;
    if (ask_first_) {
      first_ = pt->p;
      ask_first_ = false;
      return Step::Continue;
    }
    auto made = break_entity(s, *object_, first_, pt->p);
    // object_ and first_ keep their values on a failure, so this machine can still take another
    // second point for the same object.
    if (!made) return std::unexpected(made.error());
    // The selected object no longer exists under its old handle, so the selection made at the pick
    // is emptied.
    s.set_selection({});
    return Step::Done;
  }

 private:
  std::optional<doc::Handle> object_;
  // Has a meaning only once object_ is set; both are filled by the same pick.
  Vec2 first_;
  bool ask_first_ = false;
};

}  // namespace

MachinePtr make_break(const Session&) { return std::make_unique<BreakM>(); }

}  // namespace kavrel::commands::modify
