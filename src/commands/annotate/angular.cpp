// DIMANGULAR: the angle between two lines, over an arc, or from a vertex and
// two points (a circle pick gives the vertex and the first point). Every
// dimension made here is of the three-point kind.
//
// Call flow of AngularM:
//   pick ─► (line ─► second line | arc | circle ─► second point | Enter ─► three points)
//        ─► arc line location ─► Done      (Quadrant, Text/Mtext, Angle on the way)
#include <cmath>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

using Seg2 = std::pair<Vec2, Vec2>;

// Turns picked objects or JSON parameters into one angular dimension, described by a vertex and a
// point on each side. AngularM collects the picks, and geometry() tells it when they suffice to
// ask for the arc location; build() then makes the entity for both the preview and the final add.
// Where two line entities were picked, build() prefers angular_from_lines, which also records
// associations and is shared with run_angular. Both roads end in add_dim. The parallel test here
// is relative to the two lengths, so the scale of the drawing does not change its answer.
bool lines_parallel(Vec2 d1, Vec2 d2) {
  return std::fabs(d1.cross(d2)) < std::max(d1.length() * d2.length(), 1e-300) * 1e-14;
}

// The intersection of the two infinite lines; none when parallel.
std::optional<Vec2> crossing(const Seg2& a, const Seg2& b) {
  const Vec2 d1 = a.second - a.first;
  const Vec2 d2 = b.second - b.first;
  if (lines_parallel(d1, d2)) return std::nullopt;
  // The parameter t runs along the first line, and it may fall outside 0 to 1 because the lines
  // are infinite. For (0,0)-(10,0) and (5,-5)-(5,5) the products are 50 and 100, so t is 0.5 and
  // the crossing is (5,0).
  const double t = (b.first - a.first).cross(d2) / d1.cross(d2);
  return a.first + d1 * t;
}

// A vector too short to have a direction becomes zero instead of being divided by its tiny length.
// Its dot product with anything is then 0, so it favours no side in angular_from_lines.
Vec2 unit_or_zero(Vec2 v) {
  const double l = v.length();
  return l > 1e-9 ? v / l : Vec2{0, 0};
}

// The location goes into defpt, the two side points into p13 and p14, and the vertex into p15. The
// empty text means that no override is set here.
doc::Dimension angular_dim(const Session& s, Vec2 v, Vec2 p1, Vec2 p2, Vec2 at) {
  return make_dim(s, doc::DimKind{doc::DimKind::Angular3P{}}, "", at, p1, p2, v);
}

// The common form to which an arc, three points or two lines are reduced: the vertex first, then
// one point on each side of the angle.
struct Geometry {
  Vec2 v, p1, p2;
};

// The state is not stored as one value but follows from which members are filled. prompt() and
// input() test the same conditions in the same order (text, quadrant, location, vertex points,
// picking), so a change to one has to be made in the other, or the question shown will not match
// the answer handled.
class AngularM final : public Interactive {
 public:
  std::string name() const override { return "DIMANGULAR"; }

  Prompt prompt(const Session&) const override {
    if (auto p = text_.prompt()) return *p;
    if (asking_quadrant_) return Prompt::ask("Specify quadrant", accept_point_enter());
    if (geometry()) {
      return Prompt::ask("Specify dimension arc line location", accept_point_enter())
          .kw({"Mtext", "Text", "Angle", "Quadrant"});
    }
    if (vertex_mode_) {
      static constexpr std::string_view kAsk[] = {"Specify angle vertex", "Specify first angle endpoint",
                                                  "Specify second angle endpoint"};
      // The number of points already given selects the question: none asks for the vertex, one for
      // the first endpoint, two for the second. The clamp keeps the index inside the array.
      return Prompt::ask(std::string(kAsk[std::min<std::size_t>(points_.size(), 2)]), accept_point_enter());
    }
    if (first_) return Prompt::ask("Select second line", accept_point_enter());
    return Prompt::ask("Select arc, circle, line", accept_point_enter()).with_default("specify vertex");
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // An open text or angle question must see the input first, otherwise its answer would be taken
    // as a location or a pick.
    if (text_.answer(s, in)) return Step::Continue;
    const auto* pt = in.as<Input::Point>();
    if (asking_quadrant_) {
      // Only a point changes the quadrant. Enter or other input closes the question and keeps the
      // earlier quadrant, if there was one.
      if (pt != nullptr) quadrant_ = pt->p;
      asking_quadrant_ = false;
      return Step::Continue;
    }
    // This has to come before the vertex_mode_ test, because that flag stays set after the third
    // point and would otherwise keep collecting points.
    if (geometry()) {
      if (pt != nullptr) {
        auto h = add_dim(s, build(s, pt->p));
        if (!h) return std::unexpected(h.error());
        return Step::Done;
      }
      if (const auto* k = in.as<Input::Keyword>()) {
        if (k->word == "Quadrant") {
          asking_quadrant_ = true;
        } else {
          text_.keyword(k->word);
        }
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) return Step::Cancelled;
      return Step::Continue;
    }
    if (vertex_mode_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      if (pt != nullptr) {
        // The comparison is negated so that a distance that is not a number is refused as well.
        // The vertex itself, being the first point, has nothing to be compared with.
        if (!points_.empty() && !(pt->p.dist(points_[0]) > 1e-12)) {
          return std::unexpected(EngineError::message("The angle endpoint must differ from the vertex."));
        }
        points_.push_back(pt->p);
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // Enter means two things here: before any line is chosen it switches to the three-point
      // road, after the first line it cancels.
      if (first_) return Step::Cancelled;
      vertex_mode_ = true;
      return Step::Continue;
    }
    if (pt == nullptr) return Step::Continue;
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) {
      s.echo("*Invalid selection*");
      return Step::Continue;
    }
    const doc::EntityRef e = s.drawing()->entity(*h);
    if (e && !first_) {
      if (const auto* c = e->kind.get_if<doc::Circle>()) {
        const geom::Circle circle{c->center.xy(), std::fabs(c->radius)};
        if (!(circle.radius > 1e-12)) {
          s.echo("Select an arc, circle or line.");
          return Step::Continue;
        }
        vertex_mode_ = true;
        // A circle fills in the first two of the three points, its centre as the vertex and the
        // spot on it nearest to the pick as the first endpoint. The dialogue then continues in
        // vertex mode and asks only for the second endpoint.
        points_ = {circle.center, circle.closest(pt->p)};
        return Step::Continue;
      }
    }
    const auto seg = segment_at(s, *h, pt->p);
    if (seg && seg->line() != nullptr) {
      // The handle is kept beside the coordinates because build() needs the entities for
      // association, while geometry() needs only the segment ends.
      handles_.push_back(*h);
      const Seg2 l{seg->line()->start, seg->line()->end};
      if (first_) {
        second_ = l;
      } else {
        first_ = l;
      }
      return Step::Continue;
    }
    // An arc is complete by itself, so it is accepted only while no first line is waiting for its
    // partner.
    if (seg && seg->arc() != nullptr && !first_ && seg->arc()->arc.radius > 1e-12) {
      const geom::Arc& a = seg->arc()->arc;
      arc_ = Geometry{a.center, a.start_point(), a.end_point()};
      return Step::Continue;
    }
    s.echo("Select an arc, circle or line.");
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    if (!geometry()) return {};
    return {build(s, c)};
  }

 private:
  // Empty until the picks determine an angle, which includes the case of two parallel lines. For
  // lines the end farther from the crossing is used: with the crossing at (0,0), a line from (1,0)
  // to (5,0) gives (5,0).
  std::optional<Geometry> geometry() const {
    if (arc_) return arc_;
    if (points_.size() == 3) return Geometry{points_[0], points_[1], points_[2]};
    if (first_ && second_) {
      const auto v = crossing(*first_, *second_);
      if (!v) return std::nullopt;
      auto far = [&](const Seg2& l) { return l.first.dist(*v) > l.second.dist(*v) ? l.first : l.second; };
      return Geometry{*v, far(*first_), far(*second_)};
    }
    return std::nullopt;
  }

  doc::EntityKind build(const Session& s, Vec2 l) const {
    // Callers must have checked geometry() first, as input() and preview() do; the dereference has
    // no test of its own.
    const Geometry g = *geometry();
    // With a quadrant chosen, the location moves onto the ray from the vertex through the quadrant
    // point and keeps its distance. Vertex (0,0), quadrant (0,2) and location (3,4) give (0,5).
    if (quadrant_ && quadrant_->dist(g.v) > 1e-12 && l.dist(g.v) > 1e-12) {
      const Vec2 q = *quadrant_ - g.v;
      const double ql = q.length();
      const Vec2 u = ql > 1e-9 ? q / ql : Vec2{0, 0};
      l = g.v + u * l.dist(g.v);
    }
    doc::EntityKind kind;
    std::optional<doc::EntityKind> from_lines;
    // angular_from_lines accepts only line entities, so a segment picked from a polyline yields
    // nothing there and the plain points from geometry() are used, without association records
    // from this step.
    if (handles_.size() == 2 && !arc_) from_lines = angular_from_lines(s, handles_[0], handles_[1], l);
    kind = from_lines ? *from_lines : doc::EntityKind(angular_dim(s, g.v, g.p1, g.p2, l));
    return text_.apply(std::move(kind));
  }

  std::optional<Seg2> first_;
  std::optional<Seg2> second_;
  std::optional<Geometry> arc_;
  std::optional<Vec2> quadrant_;
  std::vector<doc::Handle> handles_;
  std::vector<Vec2> points_;
  DimText text_;
  bool vertex_mode_ = false;
  bool asking_quadrant_ = false;
};

}  // namespace

// Gives none without a drawing, for a missing entity, for anything but two lines and for parallel
// lines. The caller decides whether that is an error, as in run_angular, or a reason to fall back,
// as in AngularM.
std::optional<doc::EntityKind> angular_from_lines(const Session& s, doc::Handle a, doc::Handle b, Vec2 at) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityRef ea = d->entity(a);
  const doc::EntityRef eb = d->entity(b);
  if (!ea || !eb) return std::nullopt;
  const auto* la = ea->kind.get_if<doc::Line>();
  const auto* lb = eb->kind.get_if<doc::Line>();
  if (la == nullptr || lb == nullptr) return std::nullopt;
  const Seg2 sa{la->a.xy(), la->b.xy()};
  const Seg2 sb{lb->a.xy(), lb->b.xy()};
  const auto v = crossing(sa, sb);
  if (!v) return std::nullopt;
  const Vec2 ul = unit_or_zero(at - *v);
  // Which end of a line the dimension takes: the near end when it lies on
  // the side of the location, else the far end; true = the line's start.
  auto choose = [&](const Seg2& l) -> std::pair<Vec2, bool> {
    const bool start_far = l.first.dist(*v) > l.second.dist(*v);
    const Vec2 far = start_far ? l.first : l.second;
    const Vec2 near = start_far ? l.second : l.first;
    // With the vertex at (0,0), a line from (-1,0) to (5,0) and the location (-3,2), the near end
    // (-1,0) points towards the location (about 0.83 against -0.83) and wins. A near end lying on
    // the vertex is excluded because it gives no direction.
    const bool near_wins =
        unit_or_zero(near - *v).dot(ul) > unit_or_zero(far - *v).dot(ul) && near.dist(*v) > 1e-9;
    return near_wins ? std::pair{near, !start_far} : std::pair{far, start_far};
  };
  const auto [p13, a_start] = choose(sa);
  const auto [p14, b_start] = choose(sb);
  doc::Dimension dm = angular_dim(s, *v, p13, p14, at);
  // The chosen ends are recorded so that each point names the line end it came from, and the
  // vertex names the intersection of the two lines. A DIMASSOC of 0 leaves the records out, and an
  // absent one counts as 2.
  if (d->header->i64("DIMASSOC", 2) != 0) {
    auto end_snap = [](bool start) { return start ? doc::AssocSnap{doc::AssocSnap::Start{}} : doc::AssocSnap{doc::AssocSnap::End{}}; };
    dm.assoc.push_back({"p13", a, end_snap(a_start)});
    dm.assoc.push_back({"p14", b, end_snap(b_start)});
    dm.assoc.push_back({"p15", a, doc::AssocSnap{doc::AssocSnap::Intersection{b}}});
  }
  return doc::EntityKind(std::move(dm));
}

MachinePtr make_angular(const Session&) { return std::make_unique<AngularM>(); }

// The parameters are tried in a fixed order: a `lines` array, then an `arc` that reads as a
// handle, then the vertex with its two points. The first form that applies decides, and keys of
// the later ones are ignored.
Run run_angular(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimangular";
  const JsonValue* lines = params.is_object() ? params.find("lines") : nullptr;
  if (lines != nullptr && lines->if_array() != nullptr) {
    std::vector<doc::Handle> hs;
    for (const JsonValue& v : *lines->if_array()) {
      // Elements that do not read as handles are skipped and reading stops at two, so ["1A", -3,
      // "1B", "1C"] uses 1A and 1B.
      if (const auto h = handle_value(v)) hs.push_back(*h);
      if (hs.size() == 2) break;
    }
    if (hs.size() < 2) return std::unexpected(bad(id, "`lines` needs two line handles"));
    auto at = point_req(id, params, "at");
    if (!at) return std::unexpected(at.error());
    auto k = angular_from_lines(s, hs[0], hs[1], *at);
    if (!k) return std::unexpected(bad(id, "objects must be two non-parallel lines"));
    auto added = add_dim(s, std::move(*k));
    if (!added) return std::unexpected(added.error());
    return handle_result(*added);
  }
  const JsonValue* arc = params.is_object() ? params.find("arc") : nullptr;
  if (const auto h = arc != nullptr ? handle_value(*arc) : std::nullopt) {
    auto at = point_req(id, params, "at");
    if (!at) return std::unexpected(at.error());
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const doc::EntityRef e = d->entity(*h);
    const auto* a = e ? e->kind.get_if<doc::Arc>() : nullptr;
    if (a == nullptr) return std::unexpected(bad(id, "object is not an arc"));
    const double r = std::fabs(a->radius);
    if (!(r > 1e-12) || !std::isfinite(r)) return std::unexpected(bad(id, "the arc has no radius to dimension"));
    const Vec2 c = a->center.xy();
    // The side points are the two ends of the arc, computed from its centre, the absolute radius
    // and its start and end angles.
    const Vec2 p13 = c + Vec2::polar(normalised(a->start)) * r;
    const Vec2 p14 = c + Vec2::polar(normalised(a->end)) * r;
    auto added = add_dim(s, angular_dim(s, c, p13, p14, *at));
    if (!added) return std::unexpected(added.error());
    return handle_result(*added);
  }
  auto v = point_req(id, params, "vertex");
  if (!v) return std::unexpected(v.error());
  auto p1 = point_req(id, params, "p1");
  if (!p1) return std::unexpected(p1.error());
  auto p2 = point_req(id, params, "p2");
  if (!p2) return std::unexpected(p2.error());
  auto at = point_req(id, params, "at");
  if (!at) return std::unexpected(at.error());
  // The check comes after all four points are read, so a missing parameter is reported before a
  // coincident one.
  if (coincide(*p1, *v) || coincide(*p2, *v)) return std::unexpected(bad(id, "`p1` and `p2` must differ from `vertex`"));
  auto added = add_dim(s, angular_dim(s, *v, *p1, *p2, *at));
  if (!added) return std::unexpected(added.error());
  return handle_result(*added);
}

}  // namespace kavrel::commands::annotate
