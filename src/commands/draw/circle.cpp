// CIRCLE: centre and radius or diameter, three points, two points, or
// tangent-tangent-radius handed to the tangent-circle machine; the radius is
// remembered in CIRCLERAD. Also the tangent-circle machine and its JSON forms.
//
// Call flow of CircleM: centre ─► radius | Diameter ─► diameter ─► Done
//                       3P ─► p1 ─► p2 ─► p3 ─► Done;  2P ─► p1 ─► p2 ─► Done
//                       Ttr ─► delegate (TanCircleM) until it ends
#include <array>
#include <cmath>

#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

EngineError not_positive() { return EngineError::message("Value must be positive and nonzero."); }

// Adds the circle and remembers its radius.
[[nodiscard]] std::expected<void, EngineError> finish_circle(Session& s, Vec2 c, double r) {
  // The circle goes in first, so a failed add leaves CIRCLERAD as it was.
  auto h = add(s, circle_kind(c, r));
  if (!h) return std::unexpected(h.error());
  return set_circlerad(s, r);
}

// The step is not stored as such: it follows from `mode_` and the number of points held. Once
// `delegate_` is set, prompts, input and previews all go to it and the other fields no longer
// matter.
class CircleM final : public Interactive {
 public:
  enum class Mode : std::uint8_t { Center, ThreeP, TwoP, Ttr };

  std::string name() const override { return "CIRCLE"; }

  Prompt prompt(const Session& s) const override {
    if (delegate_) return delegate_->prompt(s);
    const std::size_t n = points_.size();
    std::optional<Vec2> last = n > 0 ? std::optional<Vec2>(points_.back()) : std::nullopt;
    switch (mode_) {
      case Mode::Center: {
        if (n == 0) {
          // The mode keywords are offered only while no point is held, so the mode is settled
          // before points gather. Diameter is offered only once the centre is known.
          return Prompt::ask("Specify center point for circle", accept_point_enter())
              .kw({"3P", "2P", "Ttr (tan tan radius)"});
        }
        Prompt p = diameter_ ? Prompt::ask("Specify diameter of circle", accept_point_number_enter())
                             : Prompt::ask("Specify radius of circle", accept_point_number_enter()).kw({"Diameter"});
        p.base = points_[0];
        // CIRCLERAD holds a radius, so it is offered as the default only when a radius is asked
        // for.
        if (!diameter_) {
          // A missing or non-positive value gives no default. The text is rounded to four
          // decimals, but Enter draws with the full stored value: 2.123456 is shown as 2.1235 and
          // used unrounded.
          if (const auto r = circlerad(s); r && *r > 0) p = std::move(p).with_default(fmt_fixed(*r, 4));
        }
        return p;
      }
      case Mode::ThreeP: {
        static constexpr std::array<std::string_view, 3> texts = {
            "Specify first point on circle", "Specify second point on circle", "Specify third point on circle"};
        // The cap keeps the index inside the three texts even when three points are already held.
        Prompt p = Prompt::ask(std::string(texts[std::min<std::size_t>(n, 2)]), accept_point_enter());
        p.base = last;
        return p;
      }
      case Mode::TwoP: {
        Prompt p = Prompt::ask(
            n == 0 ? "Specify first end point of circle's diameter" : "Specify second end point of circle's diameter",
            accept_point_enter());
        p.base = last;
        return p;
      }
      // Reached only without a delegate, as the first line of this method answers for it
      // otherwise; the general question below then serves.
      case Mode::Ttr:
        break;
    }
    return Prompt::ask("Specify center point for circle", accept_point_enter());
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Has to come first: after Ttr, points and text belong to the tangent-circle machine, and its
    // result, Done or Cancelled included, is passed on as this command's own.
    if (delegate_) return delegate_->input(s, std::move(in));
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "3P") mode_ = Mode::ThreeP;
      if (k->word == "2P") mode_ = Mode::TwoP;
      if (k->word == "Diameter") diameter_ = true;
      if (k->word == "Ttr (tan tan radius)") {
        mode_ = Mode::Ttr;
        // Setting the mode alone would not be enough, since the tangent picks live in the
        // delegate.
        delegate_ = tan_circle_ttr();
      }
      return Step::Continue;
    }
    if (const auto* pt = in.as<Input::Point>()) return on_point(s, pt->p);
    // Typed text that reaches this point counts only as a size, so it is refused in the 3P and 2P
    // modes and also before the centre is known.
    if (const auto* t = in.as<Input::Text>()) {
      if (mode_ != Mode::Center) return std::unexpected(EngineError::message("Invalid point."));
      if (points_.empty()) return std::unexpected(need_point());
      const auto v = units::parse_distance(t->text);
      if (!v) return std::unexpected(EngineError::message("Requires numeric distance or second point."));
      // After Diameter, a typed 10 gives a radius of 5.
      const double r = diameter_ ? *v / 2 : *v;
      // The second test is written with `!`, and together the two refuse zero, negative, infinite
      // and NaN values.
      if (!std::isfinite(r) || !(r > 0)) return std::unexpected(not_positive());
      if (auto ok = finish_circle(s, points_[0], r); !ok) return std::unexpected(ok.error());
      return Step::Done;
    }
    if (in.is<Input::Enter>()) {
      // Enter after the centre accepts the remembered radius. If none is usable the question is
      // repeated; at every other stage Enter cancels the command.
      if (mode_ == Mode::Center && !points_.empty()) {
        const auto r = circlerad(s);
        if (!r || !(*r > 0)) return Step::Continue;
        if (auto ok = finish_circle(s, points_[0], *r); !ok) return std::unexpected(ok.error());
        return Step::Done;
      }
      return Step::Cancelled;
    }
    return Step::Continue;
  }

  // Applies the same formulas as `on_point`, with the cursor in place of the point still to come.
  // It is const and stores nothing, so it can be called for any number of cursor positions.
  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (delegate_) return delegate_->preview(s, cursor);
    const std::size_t n = points_.size();
    if (mode_ == Mode::ThreeP && n == 2) {
      // Some triples, such as points on one straight line, have no circle; the preview is then
      // empty.
      if (const auto c = geom::Circle::from_3_points(points_[0], points_[1], cursor)) {
        return {circle_kind(c->center, c->radius)};
      }
      return {};
    }
    // With the first end at (0, 0) and the cursor at (6, 8), the centre is (3, 4) and the radius
    // 5.
    if (mode_ == Mode::TwoP && n == 1) return {circle_kind((points_[0] + cursor) / 2, points_[0].dist(cursor) / 2)};
    if (mode_ == Mode::Center && n == 1) {
      const double r = points_[0].dist(cursor);
      // The line shows the distance being measured. For a diameter the circle reaches only half
      // way along it.
      return {circle_kind(points_[0], diameter_ ? r / 2 : r), line_kind(points_[0], cursor)};
    }
    return {};
  }

 private:
  // Stores the point first, then checks whether the mode has enough of them. Each path that
  // refuses the completed set takes the last point off again, so the same question can be answered
  // anew.
  [[nodiscard]] std::expected<Step, EngineError> on_point(Session& s, Vec2 p) {
    points_.push_back(p);
    std::optional<std::pair<Vec2, double>> circle;
    if (mode_ == Mode::TwoP && points_.size() == 2) {
      circle = std::pair{(points_[0] + points_[1]) / 2, points_[0].dist(points_[1]) / 2};
    } else if (mode_ == Mode::ThreeP && points_.size() == 3) {
      const auto c = geom::Circle::from_3_points(points_[0], points_[1], points_[2]);
      // No circle passes through the three points: only the third is dropped, no error is
      // returned, and the third point is asked for again.
      if (!c) {
        points_.pop_back();
        return Step::Continue;
      }
      circle = std::pair{c->center, c->radius};
    } else if (mode_ == Mode::Center && points_.size() == 2) {
      // With the centre at (0, 0), a click at (3, 4) gives a radius of 5, or 2.5 after Diameter.
      const double r = points_[0].dist(points_[1]);
      circle = std::pair{points_[0], diameter_ ? r / 2 : r};
    }
    // Still empty means that more points are needed.
    if (!circle) return Step::Continue;
    // A point on the centre (or on the first end of the diameter) would give
    // a circle of no size: ask again.
    if (!std::isfinite(circle->second) || !(circle->second > 1e-12)) {
      points_.pop_back();
      return std::unexpected(not_positive());
    }
    if (auto ok = finish_circle(s, circle->first, circle->second); !ok) {
      // If the point stayed, the next click in Center mode would bring the count to three, match
      // no branch above and never draw a circle.
      points_.pop_back();
      return std::unexpected(ok.error());
    }
    return Step::Done;
  }

  // In the order given; in Center mode the first is the centre.
  std::vector<Vec2> points_;
  // Null until Ttr is chosen, and never cleared afterwards.
  std::unique_ptr<Interactive> delegate_;
  bool diameter_ = false;
  Mode mode_ = Mode::Center;
};

// [SECTION] Tangent circles

[[nodiscard]] std::expected<curves::TanObj, EngineError> tan_obj(const Session& s, doc::Handle h, Vec2 pick) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  const auto t = curves::TanObj::from_kind(e->kind, pick);
  if (!t) return std::unexpected(EngineError::message("Select a line, circle, arc or polyline segment."));
  return *t;
}

// With a radius it takes two picks and then a size; without one it takes three picks and solves
// for the size. Only the first form reads or writes CIRCLERAD.
class TanCircleM final : public Interactive {
 public:
  explicit TanCircleM(bool with_radius) : with_radius_(with_radius) {}

  std::string name() const override { return "CIRCLE"; }

  Prompt prompt(const Session& s) const override {
    const std::size_t n = picks_.size();
    if (with_radius_) {
      if (n < 2) {
        return Prompt::ask(n == 0 ? "Specify point on object for first tangent of circle"
                                  : "Specify point on object for second tangent of circle",
                           accept_point_enter());
      }
      Prompt p = Prompt::ask("Specify radius of circle", accept_point_number_enter());
      // A clicked radius is measured from the second pick, so the prompt uses that point as its
      // base.
      p.base = picks_[1].second;
      if (const auto r = circlerad(s); r && *r > 0) p = std::move(p).with_default(fmt_real(*r));
      return p;
    }
    static constexpr std::array<std::string_view, 3> texts = {"Specify first point on circle: _tan to",
                                                              "Specify second point on circle: _tan to",
                                                              "Specify third point on circle: _tan to"};
    return Prompt::ask(std::string(texts[std::min<std::size_t>(n, 2)]), accept_point_enter());
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Must precede the point branch: once two objects are held, a point means a distance, not a
    // third object.
    if (with_radius_ && picks_.size() == 2) return radius_input(s, in);
    if (const auto* pt = in.as<Input::Point>()) {
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      if (!h) return std::unexpected(EngineError::message("*Invalid selection*"));
      auto t = tan_obj(s, *h, pt->p);
      if (!t) return std::unexpected(t.error());
      // Stored only after both the pick and the shape check succeed, so a failed pick leaves the
      // step unchanged. The point is kept beside the object because several circles can touch the
      // same objects, and the solvers are given the points as well.
      picks_.emplace_back(*t, pt->p);
      if (!with_radius_ && picks_.size() == 3) {
        const std::array<std::pair<curves::TanObj, Vec2>, 3> three = {picks_[0], picks_[1], picks_[2]};
        const auto c = curves::ttt(three);
        if (!c) {
          // Starts over from the first tangent. If the three picks stayed, the next would make
          // four and the test for exactly three would never hold again.
          picks_.clear();
          return std::unexpected(EngineError::message("Circle does not exist."));
        }
        auto h2 = add(s, circle_kind(c->center, c->radius));
        if (!h2) return std::unexpected(h2.error());
        return Step::Done;
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Cancelled;
    return std::unexpected(EngineError::message("Select an object."));
  }

 private:
  // Accepts the radius as a click, as typed text or as Enter for the remembered one, then sends
  // all three through the same check.
  [[nodiscard]] std::expected<Step, EngineError> radius_input(Session& s, const Input& in) {
    std::optional<double> r;
    if (const auto* pt = in.as<Input::Point>()) {
      // With the second pick at (10, 0), a click at (10, 4) means a radius of 4.
      r = pt->p.dist(picks_[1].second);
    } else if (const auto* t = in.as<Input::Text>()) {
      r = units::parse_distance(t->text);
      if (!r) return std::unexpected(EngineError::message("Requires numeric distance or second point."));
    } else if (in.is<Input::Enter>()) {
      // Gives a missing document its own error; a radius that was never stored falls through to
      // the not-positive message below.
      if (!s.has_document()) return std::unexpected(EngineError::no_document());
      r = circlerad(s);
    } else {
      return Step::Continue;
    }
    if (!r || !std::isfinite(*r) || !(*r > 0)) return std::unexpected(not_positive());
    const auto c = curves::ttr(picks_[0].first, picks_[1].first, picks_[0].second, picks_[1].second, *r);
    if (!c) {
      // Ends the command with a message, whereas the three-tangent form returns an error and
      // clears its picks.
      s.echo("Circle does not exist.");
      return Step::Done;
    }
    if (auto ok = finish_circle(s, c->center, c->radius); !ok) return std::unexpected(ok.error());
    return Step::Done;
  }

  std::vector<std::pair<curves::TanObj, Vec2>> picks_;
  bool with_radius_;
};

// A missing key and an unreadable handle give the same error, which names the key.
[[nodiscard]] std::expected<doc::Handle, EngineError> handle_req(std::string_view id, const JsonValue& params,
                                                                 std::string_view key) {
  const JsonValue* v = params.find(key);
  const auto h = v != nullptr ? curves::handle_value(*v) : std::nullopt;
  if (!h) return std::unexpected(bad(id, "`" + std::string(key) + "` is required"));
  return *h;
}

// Reads a handle and its pick point; the targets are made once every
// parameter has been read.
struct PickParam {
  doc::Handle h;
  Vec2 p;
};

// Takes no session, so it can judge only the parameters; whether the object exists and can carry a
// tangent is left to `target`.
[[nodiscard]] std::expected<PickParam, EngineError> pick_param(std::string_view id, const JsonValue& params,
                                                               std::string_view hkey, std::string_view pkey) {
  auto h = handle_req(id, params, hkey);
  if (!h) return std::unexpected(h.error());
  auto p = point_req(id, params, pkey);
  if (!p) return std::unexpected(p.error());
  return PickParam{*h, *p};
}

// The second half of reading a pick: looks the object up and pairs it with its point, in the form
// that `curves::ttr` and `curves::ttt` take.
[[nodiscard]] std::expected<std::pair<curves::TanObj, Vec2>, EngineError> target(const Session& s,
                                                                                 const PickParam& pp) {
  auto t = tan_obj(s, pp.h, pp.p);
  if (!t) return std::unexpected(t.error());
  return std::pair{*t, pp.p};
}

}  // namespace

// Lets `CircleM` fill its `delegate_` without a session at hand.
std::unique_ptr<Interactive> tan_circle_ttr() { return std::make_unique<TanCircleM>(/*with_radius=*/true); }

MachinePtr make_circle(const Session&) { return std::make_unique<CircleM>(); }
MachinePtr make_circle_ttr(const Session&) { return std::make_unique<TanCircleM>(/*with_radius=*/true); }
MachinePtr make_circle_ttt(const Session&) { return std::make_unique<TanCircleM>(/*with_radius=*/false); }

Run run_circle(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "circle";
  Vec2 c;
  double r = 0;
  // A given centre decides the form: `p1` and `p2` are then not looked at.
  if (const auto center = point_param(params, "center")) {
    c = *center;
    auto radius = size_param(id, params, "radius", /*allow_zero=*/false);
    if (!radius) return std::unexpected(radius.error());
    // Two layers: the outer one carries an error for a bad value, the inner one is empty when the
    // key is absent. A radius wins over a diameter, which is then not even read.
    if (*radius) {
      r = **radius;
    } else {
      auto diameter = size_param(id, params, "diameter", /*allow_zero=*/false);
      if (!diameter) return std::unexpected(diameter.error());
      if (!*diameter) return std::unexpected(bad(id, "`radius` or `diameter` is required"));
      r = **diameter / 2;
    }
  } else {
    const auto p1 = point_param(params, "p1");
    const auto p2 = point_param(params, "p2");
    if (!p1 || !p2) return std::unexpected(bad(id, "give {center, radius} or {p1, p2[, p3]}"));
    // Receives the whole parameter object as well, since the third point is optional.
    auto circle = circle_through(id, params, *p1, *p2);
    if (!circle) return std::unexpected(circle.error());
    c = circle->center;
    r = circle->radius;
  }
  // Applies to both forms and uses the same limit as the clicked circle, 1e-12.
  if (!std::isfinite(r) || !(r > 1e-12)) return std::unexpected(bad(id, "radius must be positive"));
  // Calls `add` directly and not `finish_circle`, so this form leaves CIRCLERAD alone.
  auto h = add(s, circle_kind(c, r));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

Run run_circle_ttr(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "circle.ttr";
  auto pa = pick_param(id, params, "h1", "p1");
  if (!pa) return std::unexpected(pa.error());
  auto pb = pick_param(id, params, "h2", "p2");
  if (!pb) return std::unexpected(pb.error());
  auto r = f64_req(id, params, "radius");
  if (!r) return std::unexpected(r.error());
  // Objects are looked up only after all parameters have been read, so a missing radius is
  // reported before an unsuitable object.
  auto a = target(s, *pa);
  if (!a) return std::unexpected(a.error());
  auto b = target(s, *pb);
  if (!b) return std::unexpected(b.error());
  const auto c = curves::ttr(a->first, b->first, a->second, b->second, *r);
  if (!c) return std::unexpected(EngineError::message("Circle does not exist."));
  auto h = add(s, circle_kind(c->center, c->radius));
  if (!h) return std::unexpected(h.error());
  // Set after the circle is in the drawing, so a failed add does not change the remembered radius.
  if (auto ok = set_circlerad(s, c->radius); !ok) return std::unexpected(ok.error());
  return added(*h);
}

Run run_circle_ttt(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "circle.ttt";
  std::array<std::pair<curves::TanObj, Vec2>, 3> picks;
  // Pairs each handle key with its point key; the position here is also the position in `pps` and
  // `picks`.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> keys = {
      std::pair{"h1", "p1"}, std::pair{"h2", "p2"}, std::pair{"h3", "p3"}};
  std::array<PickParam, 3> pps;
  // Reads all three picks before any lookup: a missing `h3` is reported even if the object in `h1`
  // could not be used.
  for (std::size_t i = 0; i < 3; ++i) {
    auto pp = pick_param(id, params, keys[i].first, keys[i].second);
    if (!pp) return std::unexpected(pp.error());
    pps[i] = *pp;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    auto t = target(s, pps[i]);
    if (!t) return std::unexpected(t.error());
    picks[i] = *t;
  }
  const auto c = curves::ttt(picks);
  if (!c) return std::unexpected(EngineError::message("Circle does not exist."));
  // The radius is a result of the three tangents and, as in the interactive form, is not written
  // to CIRCLERAD.
  auto h = add(s, circle_kind(c->center, c->radius));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
