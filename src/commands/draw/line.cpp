// LINE: a chain of separate line entities, each added as soon as its end is
// given, with Undo and Close; a first point picked with a deferred tangent
// or perpendicular snap waits for the second point. JSON form: run_line.
//
// Call flow: begin ─► "Specify first point" ─► point (typed: kept; picked:
// pending) ─► { next point ─► add line }* ─► Enter | Close
#include <cmath>

#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// One end of a line: a point, perhaps with a deferred snap still to resolve.
struct End {
  // With a deferred snap this is merely the point shown to the user; the true end is known once
  // the other end is.
  Vec2 p;
  std::optional<DeferredSnap> deferred;
};

// The point of a deferred snap's geometry that makes the line from `other`
// tangent or perpendicular, nearest the point shown for the snap.
std::optional<Vec2> resolve_one(const DeferredSnap& d, Vec2 other) {
  if (const auto* l = std::get_if<DeferredGeom::Line>(&d.geometry.shape)) {
    // A straight line has no tangent point, so perpendicular is the one snap it can answer.
    if (d.kind != kSnapPerpendicular) return std::nullopt;
    const Vec2 dir = l->b - l->a;
    const double l2 = dir.length_sq();
    if (l2 <= 1e-18) return std::nullopt;
    // The foot of `other` on the line, which may lie beyond a or b: for a line from (0, 0) to (4,
    // 0) and other = (1, 3) the factor is 4/16, giving (1, 0).
    return l->a + dir * ((other - l->a).dot(dir) / l2);
  }
  // The shape has to be a circle at this point, since std::get throws on any other alternative.
  const auto& c = std::get<DeferredGeom::Circle>(d.geometry.shape);
  std::vector<Vec2> cands;
  if (d.kind == kSnapTangent) {
    cands = geom::Circle{c.center, c.radius}.tangent_points(other);
  } else {
    const Vec2 v = other - c.center;
    const double len = v.length();
    // From the centre every direction is perpendicular to the circle, so no single point can be
    // chosen.
    if (len <= 1e-9) return std::nullopt;
    // A line perpendicular to a circle runs through its centre and meets it twice: for centre (0,
    // 0), radius 2 and other = (5, 0) the candidates are (2, 0) and (-2, 0).
    cands = {c.center + v * (c.radius / len), c.center - v * (c.radius / len)};
  }
  std::optional<Vec2> best;
  for (const Vec2 q : cands) {
    // The snap's position decides between the candidates. On a tie the earlier one stays, and with
    // no candidates the result is empty.
    if (!best || q.dist(d.at) < best->dist(d.at)) best = q;
  }
  return best;
}

// Both ends with their deferred snaps resolved; none when no such line
// exists. Two deferred tangents on circles take the common tangent whose
// touch points lie nearest the shown points.
std::optional<std::pair<Vec2, Vec2>> resolve_deferred(const End& a, const End& b) {
  // Whichever end is deferred, the pair comes back in the order first end, second end, and the
  // callers depend on that for the direction of the chain.
  std::optional<std::pair<Vec2, Vec2>> out;
  if (!a.deferred && !b.deferred) {
    out = std::pair{a.p, b.p};
  } else if (a.deferred && !b.deferred) {
    if (const auto q = resolve_one(*a.deferred, b.p)) out = std::pair{*q, b.p};
  } else if (!a.deferred && b.deferred) {
    if (const auto q = resolve_one(*b.deferred, a.p)) out = std::pair{a.p, *q};
  } else {
    const auto* ca = std::get_if<DeferredGeom::Circle>(&a.deferred->geometry.shape);
    const auto* cb = std::get_if<DeferredGeom::Circle>(&b.deferred->geometry.shape);
    // With both ends deferred, just the pairing of two circle tangents is solved; other
    // combinations leave `out` empty and count as no line.
    if (ca != nullptr && cb != nullptr && a.deferred->kind == kSnapTangent && b.deferred->kind == kSnapTangent) {
      double best = std::numeric_limits<double>::infinity();
      for (const auto& [p, q] : geom::Circle{ca->center, ca->radius}.common_tangents({cb->center, cb->radius})) {
        // The sum of both touch points' distances from their snaps, so that the tangent chosen
        // suits both picks together rather than one of them.
        const double score = p.dist(a.deferred->at) + q.dist(b.deferred->at);
        if (score < best) {
          best = score;
          out = std::pair{p, q};
        }
      }
    }
  }
  // Keeps NaN or infinite coordinates out of the drawing.
  if (out && !(out->first.is_finite() && out->second.is_finite())) return std::nullopt;
  return out;
}

End end_of(const SnapHit& hit) { return End{hit.point, hit.deferred}; }

// points_ holds the chain and added_ the lines between its points, so while the chain is not empty
// there is one point more than there are lines. pending_ is set only while points_ is empty: the
// first end cannot join the chain before it is resolved.
class LineM final : public Interactive {
 public:
  std::string name() const override { return "LINE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Has to happen before the first line is added, because done() goes back to this state when no
    // line remains.
    start_.remember(s);
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (points_.empty() && !pending_) {
      Prompt p = Prompt::ask("Specify first point", accept_point_enter());
      p.with_snap = true;
      return p;
    }
    Accept a = accept_point_enter();
    Prompt p = Prompt::ask("Specify next point", a);
    // The first end is still open, so there is no base point to give for the next one.
    if (pending_) {
      p.with_snap = true;
      return std::move(p).kw({"Undo"});
    }
    p.base = points_.back();
    // Closing needs two lines already drawn; with one, the closing line would retrace it.
    if (points_.size() >= 3) return std::move(p).kw({"Close", "Undo"});
    return std::move(p).kw({"Undo"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // The second end settles the waiting first one. Other input, such as Undo or Enter, falls
    // through to the general handling below.
    if (pending_ && points_.empty()) {
      if (const auto* pt = in.as<Input::Point>()) return resolve_first(s, End{pt->p, std::nullopt});
      if (const auto* pk = in.as<Input::Picked>()) return resolve_first(s, end_of(pk->hit));
    }
    if (const auto* pt = in.as<Input::Point>()) return to_point(s, pt->p);
    if (const auto* pk = in.as<Input::Picked>()) {
      if (points_.empty()) {
        // Every picked first point waits here, whether or not its snap is deferred;
        // resolve_deferred copes with both.
        pending_ = pk->hit;
        return Step::Continue;
      }
      // The last point of the chain is fixed, so only the new end can move, and the second of the
      // pair is all that is needed.
      const auto pair = resolve_deferred(End{points_.back(), std::nullopt}, end_of(pk->hit));
      if (!pair) return std::unexpected(EngineError::message("No tangent or perpendicular from the last point."));
      return to_point(s, pair->second);
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Undo") return undo(s);
      if (k->word == "Close" && points_.size() >= 3) {
        // Ends exactly on the first point. The chain itself is not extended, as the command is
        // over after this.
        auto h = add(s, line_kind(points_.back(), points_.front()));
        if (!h) return std::unexpected(h.error());
        added_.push_back(*h);
        return Step::Done;
      }
      if (k->word == "Close" && points_.empty()) return done(s);
      return std::unexpected(need_point());
    }
    if (in.is<Input::Enter>()) return done(s);
    return std::unexpected(need_point());
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (pending_) {
      // The cursor plays the part of the second end, as a click would in resolve_first; where no
      // tangent or perpendicular exists nothing is shown.
      const auto pair = resolve_deferred(end_of(*pending_), End{cursor, std::nullopt});
      if (!pair) return {};
      return {line_kind(pair->first, pair->second)};
    }
    if (points_.empty()) return {};
    return {line_kind(points_.back(), cursor)};
  }

 private:
  // Ends the command; with every segment taken back, the drawing is the one
  // the command found.
  [[nodiscard]] std::expected<Step, EngineError> done(Session& s) {
    if (added_.empty()) start_.restore(s);
    return Step::Done;
  }

  [[nodiscard]] std::expected<Step, EngineError> to_point(Session& s, Vec2 p) {
    if (points_.empty()) {
      points_.push_back(p);
      return Step::Continue;
    }
    // A repeated point is passed over without an error, so no zero-length line is made.
    if (points_.back().dist(p) <= 1e-12) return Step::Continue;
    // The line is added before the lists change, so a failure leaves the chain as it was and the
    // point can be given again.
    auto h = add(s, line_kind(points_.back(), p));
    if (!h) return std::unexpected(h.error());
    added_.push_back(*h);
    points_.push_back(p);
    return Step::Continue;
  }

  // Adds the first line when its start was waiting on a snap. On failure pending_ is kept, so
  // another second point can be tried.
  [[nodiscard]] std::expected<Step, EngineError> resolve_first(Session& s, const End& second) {
    const auto pair = resolve_deferred(end_of(*pending_), second);
    if (!pair) {
      const bool tangent = pending_->deferred && pending_->deferred->kind == kSnapTangent;
      return std::unexpected(EngineError::message(std::string("No ") + (tangent ? "tangent" : "perpendicular") +
                                                  " line through that point; pick another point."));
    }
    auto h = add(s, line_kind(pair->first, pair->second));
    if (!h) return std::unexpected(h.error());
    added_.push_back(*h);
    // The chain starts with both resolved ends, matching the one line just added.
    points_ = {pair->first, pair->second};
    pending_.reset();
    // The resolved end can differ from the point picked, so the session's last point is set from
    // the result.
    s.last_point = pair->second;
    return Step::Continue;
  }

  // Takes back one step at a time, latest first. After points A, B, C, the first Undo removes line
  // BC, the second AB, and the third drops A, which brings back the question for the first point.
  [[nodiscard]] std::expected<Step, EngineError> undo(Session& s) {
    if (pending_) {
      pending_.reset();
      return Step::Continue;
    }
    if (!added_.empty()) {
      // Write access is obtained before either list is touched, so an error here leaves them in
      // step with the drawing.
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      (void)(*d)->remove_entity(added_.back());
      added_.pop_back();
      points_.pop_back();
      return Step::Continue;
    }
    if (!points_.empty()) points_.pop_back();
    return Step::Continue;
  }

  StartDrawing start_;
  std::optional<SnapHit> pending_;
  std::vector<Vec2> points_;
  std::vector<doc::Handle> added_;
};

}  // namespace

MachinePtr make_line(const Session&) { return std::make_unique<LineM>(); }

Run run_line(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "line";
  auto arr = capped_array(id, params, "points");
  if (!arr) return std::unexpected(arr.error());
  const auto pts = points_param(params, "points");
  if (*arr == nullptr || !pts) return std::unexpected(bad(id, "`points` [[x,y],...] (2 or more) is required"));
  if (pts->size() < 2) return std::unexpected(bad(id, "need at least 2 points"));
  const auto distinct = distinct_points(*pts);
  // Checked again after repeats are dropped, since two equal points would pass the count above.
  if (distinct.size() < 2) return std::unexpected(bad(id, "need at least 2 different points"));
  std::vector<doc::Handle> hs;
  // One line for each neighbouring pair, so n points give n - 1 lines.
  for (std::size_t i = 1; i < distinct.size(); ++i) {
    auto h = add(s, line_kind(distinct[i - 1], distinct[i]));
    if (!h) return std::unexpected(h.error());
    hs.push_back(*h);
  }
  const JsonValue* closed = params.find("closed");
  // A closing line is added only with three or more points and when the last is not already on the
  // first. Four corners of a square with `closed` give 3 + 1 = 4 lines.
  if (closed != nullptr && closed->is_bool() && *closed->if_bool() && distinct.size() > 2 &&
      distinct.back().dist(distinct.front()) > 1e-12) {
    auto h = add(s, line_kind(distinct.back(), distinct.front()));
    if (!h) return std::unexpected(h.error());
    hs.push_back(*h);
  }
  return added_all(hs);
}

}  // namespace kavrel::commands::draw
