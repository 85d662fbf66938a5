// SPLINE: a spline through picked fit points with knot, tangent and
// tolerance options; the control-vertex machine it hands over to (also the
// row SPLINE CV); and the conversion of straight polylines into splines in
// place. SPLKNOTS remembers the knot parametrisation.
//
// Call flow (SPLINE): begin ─► { point | option ─► answer }* ─► Enter | Close |
//   end tangent ─► Done;  Method ─► CV ─► the control-vertex machine;
//   Object ─► { pick | selection }* ─► Enter ─► convert ─► Done
//
// [SECTION] index: Options · Conversion · Control vertices · Fit points · JSON
#include "geom/spline.hpp"

#include <cmath>
#include <string>
#include <variant>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::KnotParam;
using geom::Vec2;

// [SECTION] Options

std::string_view knot_name(KnotParam k) {
  switch (k) {
    case KnotParam::Chord:
      return "Chord";
    case KnotParam::SqrtChord:
      return "Square root";
    case KnotParam::Uniform:
      return "Uniform";
  }
  std::unreachable();
}

// Integer stored for each knot choice. current_knots reads the same setting back through
// geom::parse_knot_param, so these numbers and that parser have to stay in agreement.
std::int64_t knot_code(KnotParam k) {
  switch (k) {
    case KnotParam::Chord:
      return 0;
    case KnotParam::SqrtChord:
      return 1;
    case KnotParam::Uniform:
      return 2;
  }
  std::unreachable();
}

// Knot choice saved in the drawing. Chord is the fallback in three cases: no drawing is open, the
// variable is absent (the 0 default stands for Chord in knot_code), or the stored number is one
// the parser rejects.
KnotParam current_knots(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return KnotParam::Chord;
  // The integer goes through text so that one parser serves header values, typed answers and JSON
  // alike: a stored 2 becomes "2" before it is parsed.
  return geom::parse_knot_param(std::to_string(d->header->i64("SPLKNOTS", 0))).value_or(KnotParam::Chord);
}

// Stores the choice in the drawing header, so later SPLINE runs and JSON calls without `knots`
// pick it up through current_knots. Fails when the session gives no writable document.
[[nodiscard]] std::expected<void, EngineError> set_splknots(Session& s, KnotParam k) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set("SPLKNOTS", doc::HVal::from_int(knot_code(k)));
  return {};
}

EngineError bad_keyword() { return EngineError::message("Invalid option keyword."); }

// The unit vector, or zero at a length of 1e-9 or less.
Vec2 spline_unit_or_zero(Vec2 v) {
  const double l = v.length();
  return l <= 1e-9 ? Vec2{} : v / l;
}

[[nodiscard]] std::expected<doc::Handle, EngineError> add_spline(Session& s, geom::Spline sp) {
  return add(s, doc::EntityKind(std::move(sp)));
}

// [SECTION] Conversion

// The spline through a straight polyline's vertices, or why it cannot be made.
std::expected<geom::Spline, std::string> polyline_spline(const doc::EntityKind& kind, const geom::FitOptions& opts) {
  // Both polyline kinds are reduced to one list of 2D points, so the clean-up and the size checks
  // below are shared. The error strings are sentence fragments, because callers place them after
  // "not converted: ".
  std::vector<Vec2> pts;
  bool closed = false;
  if (const auto* p = kind.get_if<doc::LwPolyline>()) {
    for (const auto& v : p->vertices) {
      // A non-zero bulge means an arc segment, which a list of vertices cannot express, so a
      // single one refuses the whole polyline.
      if (std::abs(v.bulge) > 1e-12) return std::unexpected(std::string("it has arc segments"));
    }
    for (const auto& v : p->vertices) pts.push_back(v.p);
    closed = p->closed;
  } else if (const auto* p3 = kind.get_if<doc::Polyline3d>()) {
    // The first vertex sets the reference height. With z values 5, 5, 5.1 the third differs by 0.1
    // and the polyline is refused. An empty list gets 0.0 here and is turned away later by the
    // vertex count.
    const double z0 = p3->points.empty() ? 0.0 : p3->points.front().z;
    for (const auto& q : p3->points) {
      // Written as a negated "within tolerance" test so that a NaN height, for which every
      // comparison is false, is refused as well.
      if (!(std::abs(q.z - z0) <= 1e-9)) return std::unexpected(std::string("it is not planar"));
    }
    for (const auto& q : p3->points) pts.push_back(q.xy());
    closed = p3->closed;
  } else {
    return std::unexpected(std::string("it is not a polyline"));
  }
  pts = distinct_points(pts);
  // A closed outline may also repeat its first vertex at the end. A, B, C, A with the closed flag
  // becomes A, B, C, because fit_with receives `closed` separately and the repeat would be a
  // zero-length last span.
  if (closed && pts.size() >= 3 && pts.back().dist(pts.front()) <= 1e-12) pts.pop_back();
  if (pts.size() < 2 || pts.size() > kMaxPoints)
    return std::unexpected(std::string("it has too few or too many vertices"));
  // Checked after the repeat is dropped: a closed A, B, A shrinks to A, B and is refused here,
  // although it began with three vertices.
  if (closed && pts.size() == 2) return std::unexpected(std::string("it has too few vertices to close"));
  return geom::Spline::fit_with(pts, closed, opts);
}

// Swaps the geometry inside the existing entity instead of deleting and adding, so the handle and
// the entity's other fields are kept. `sp` is moved from within the callback and is spent
// afterwards.
[[nodiscard]] std::expected<void, EngineError> replace_kind(Session& s, doc::Handle h, geom::Spline sp) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  auto ok = (*d)->modify_entity(h, [&](doc::Entity& e) { e.kind = doc::EntityKind(std::move(sp)); });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return {};
}

// Converts each handle it can, echoing why others were left; ends SPLINE.
[[nodiscard]] std::expected<void, EngineError> convert_objects(Session& s, std::span<const doc::Handle> hs,
                                                               const geom::FitOptions& opts) {
  std::size_t n = 0;
  // A locked or unsuitable object is echoed and skipped, while a failed lookup or write ends the
  // loop with an error. With three handles, one locked and one containing arcs, two notices appear
  // and the total reads 1.
  for (const doc::Handle h : hs) {
    auto e = curves::entity(s, h);
    if (!e) return std::unexpected(e.error());
    if (curves::is_locked(s, h)) {
      s.echo("1 object was on a locked layer.");
      continue;
    }
    auto sp = polyline_spline(e->kind, opts);
    if (!sp) {
      s.echo("Object not converted: " + sp.error() + ".");
      continue;
    }
    if (auto ok = replace_kind(s, h, std::move(*sp)); !ok) return std::unexpected(ok.error());
    ++n;
  }
  s.echo(std::to_string(n) + " object(s) converted to splines");
  s.set_selection({});
  return {};
}

// [SECTION] Control vertices

geom::Spline cv_spline(std::vector<Vec2> pts, std::optional<std::uint64_t> degree, bool closed) {
  // A closed control polygon is made by repeating the first vertex: A, B, C becomes A, B, C, A.
  // `pts` must not be empty here; the callers that close check for at least two points first.
  if (closed) pts.push_back(pts.front());
  geom::Spline sp = geom::Spline::from_control(std::move(pts), degree.value_or(3));
  // from_control is not told about closing, so the flag is set on the result by hand.
  sp.closed = closed;
  return sp;
}

// Collects control vertices and builds one spline from them on Enter or Close. While degree_asked_
// is set, the next input is read as the degree and not as a vertex. Runs as a command of its own
// or as the delegate of SplineM; in both cases it owns its points and degree.
class SplineCvM final : public Interactive {
 public:
  std::string name() const override { return "SPLINE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    s.echo("Current settings: Method=CV   Degree=" + std::to_string(degree_.value_or(3)));
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    // Tested before the points so that Degree can interrupt at the first-point prompt, after which
    // the point prompts carry on unchanged.
    if (degree_asked_) {
      return Prompt::ask("Enter degree of spline", accept_number_enter())
          .with_default(std::to_string(degree_.value_or(3)));
    }
    if (points_.empty()) {
      Accept a = accept_point_enter();
      return Prompt::ask("Specify first point", a).kw({"Method", "Degree", "Object"});
    }
    Prompt p = Prompt::ask("Enter next point", accept_point_enter());
    p.base = points_.back();
    if (points_.size() >= 3) return std::move(p).kw({"Close", "Undo"});
    if (points_.size() == 2) return std::move(p).kw({"Undo"});
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (degree_asked_) {
      if (const auto* t = in.as<Input::Text>()) {
        const auto v = units::parse_distance(t->text);
        // The negated range test also refuses NaN. A refusal returns before degree_asked_ is
        // cleared, so the degree question stays open for another try.
        if (!v || !(*v >= 1 && *v <= 10)) return std::unexpected(EngineError::message("Degree must be 1..10."));
        // The cast drops the fraction: 4.7 is stored as 4. The range test ran on the uncut value,
        // so 0.9 and 10.5 have already been refused.
        degree_ = static_cast<std::uint64_t>(*v);
      }
      // Enter arrives here without touching degree_, which keeps the earlier degree, or 3 if none
      // was given.
      degree_asked_ = false;
      return Step::Continue;
    }
    if (const auto* pt = in.as<Input::Point>()) {
      // Points past the limit are dropped without a message; the command goes on and can still be
      // finished with those already held.
      if (points_.size() < kMaxPoints) points_.push_back(pt->p);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Close") {
        if (points_.size() < 2) return Step::Continue;
        // points_ is passed by value, so the machine keeps its vertices if adding the spline
        // fails.
        auto h = add_spline(s, cv_spline(points_, degree_, /*closed=*/true));
        if (!h) return std::unexpected(h.error());
        return Step::Done;
      }
      if (k->word == "Degree") {
        degree_asked_ = true;
      } else if (k->word == "Undo") {
        if (!points_.empty()) points_.pop_back();
      } else {
        // Method and Object end up here: this machine answers them with a hint and stays at the
        // same prompt.
        s.echo(k->word + ": use SPLINE for fit points.");
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // A spline needs two control vertices; with fewer, Enter ends the command and adds nothing.
      if (points_.size() < 2) return Step::Done;
      auto h = add_spline(s, cv_spline(points_, degree_, /*closed=*/false));
      if (!h) return std::unexpected(h.error());
      return Step::Done;
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (points_.empty()) return {};
    std::vector<Vec2> pts = points_;
    // The cursor stands in for the next vertex, so a curve shows from the first picked point on.
    // It is drawn open, since closing is decided only by the Close keyword.
    pts.push_back(cursor);
    return {doc::EntityKind(cv_spline(std::move(pts), degree_, false))};
  }

 private:
  // Empty until the user gives a degree; readers substitute 3.
  std::optional<std::uint64_t> degree_;
  std::vector<Vec2> points_;
  bool degree_asked_ = false;
};

// [SECTION] Fit points

enum class Ask : std::uint8_t { Knots, StartTangent, EndTangent, Tolerance, Object };

// Maps a keyword to the question it opens. The words must match the spellings offered in
// SplineM::prompt exactly, odd capitals included. Undo, Method and Close are handled before this
// is called, so an empty result means an unknown word.
std::optional<Ask> ask_of(std::string_view word) {
  if (word == "Knots") return Ask::Knots;
  if (word == "Object") return Ask::Object;
  if (word == "toLerance") return Ask::Tolerance;
  if (word == "end Tangency") return Ask::EndTangent;
  if (word == "start Tangency") return Ask::StartTangent;
  return std::nullopt;
}

// Fit-point machine with four modes, tested in the same order by prompt and input: a delegate
// takes everything, then an open option (ask_), then the method question, then plain point entry.
// Changing that order in one of the two would make the prompt disagree with how the answer is
// read.
class SplineM final : public Interactive {
 public:
  std::string name() const override { return "SPLINE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Takes the drawing's knot choice as the starting value; without begin, opts_ would hold its
    // own default and ignore SPLKNOTS.
    opts_.knots = current_knots(s);
    s.echo("Current settings: Method=Fit   Knots=" + std::string(knot_name(opts_.knots)));
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    if (delegate_) return delegate_->prompt(s);
    if (ask_) return option_prompt();
    if (method_asked_) {
      Accept a;
      a.enter = true;
      return Prompt::ask("Enter spline creation method", a).kw({"Fit", "CV"}).with_default("Fit");
    }
    if (points_.empty())
      return Prompt::ask("Specify first point", accept_point_enter()).kw({"Method", "Knots", "Object"});
    Prompt p = Prompt::ask("Enter next point", accept_point_enter());
    p.base = points_.back();
    // Keywords follow the point count: a start tangent is offered right after the first point, an
    // end tangent and Undo from the second, and Close from the third.
    if (points_.size() == 1) return std::move(p).kw({"start Tangency", "toLerance"});
    if (points_.size() == 2) return std::move(p).kw({"end Tangency", "toLerance", "Undo"});
    return std::move(p).kw({"end Tangency", "toLerance", "Undo", "Close"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Once CV has been chosen, this machine is a pass-through and its own points and options are
    // no longer consulted.
    if (delegate_) return delegate_->input(s, std::move(in));
    if (ask_) return option_input(s, in);
    if (method_asked_) {
      if (const auto* k = in.as<Input::Keyword>()) {
        // Cleared before to_cv runs, so if the hand-over fails this machine is back in point entry
        // and not stuck in the method question.
        method_asked_ = false;
        if (k->word == "CV") return to_cv(s);
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) {
        method_asked_ = false;
        return Step::Continue;
      }
      // Typed text that is not a keyword is an error, and the method question stays open because
      // the flag is still set.
      if (in.is<Input::Text>()) return std::unexpected(bad_keyword());
      return Step::Continue;
    }
    if (const auto* pt = in.as<Input::Point>()) {
      if (points_.size() < kMaxPoints) points_.push_back(pt->p);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Undo") {
        if (!points_.empty()) points_.pop_back();
        return Step::Continue;
      }
      if (k->word == "Method") {
        method_asked_ = true;
        return Step::Continue;
      }
      if (k->word == "Close") return finish(s, /*closed=*/true);
      const auto a = ask_of(k->word);
      if (!a) return std::unexpected(bad_keyword());
      ask_ = *a;
      // Each option starts with an empty pick list, so Object cannot inherit handles from an
      // earlier round.
      picked_.clear();
      return Step::Continue;
    }
    if (in.is<Input::Text>()) return std::unexpected(need_point());
    if (in.is<Input::Enter>()) return finish(s, /*closed=*/false);
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (delegate_) return delegate_->preview(s, cursor);
    if (points_.empty()) return {};
    std::vector<Vec2> pts = points_;
    geom::FitOptions o = opts_;
    // In point entry the cursor acts as the next fit point. With an option open the points stay
    // fixed, and the cursor matters only for the two tangent questions, where it bends one end of
    // the curve.
    if (!ask_) {
      pts.push_back(cursor);
    } else {
      // One fit point and no cursor point give no curve to draw.
      if (points_.size() == 1) return {};
      // With the cursor practically on the fit point there is no direction, so the preview falls
      // back to no tangent at that end.
      const auto tangent = [](Vec2 d) { return d.length() <= 1e-12 ? std::nullopt : std::optional<Vec2>(d); };
      if (*ask_ == Ask::StartTangent) o.start_tangent = tangent(cursor - points_.front());
      if (*ask_ == Ask::EndTangent) o.end_tangent = tangent(cursor - points_.back());
    }
    return {doc::EntityKind(geom::Spline::fit_with(pts, false, o))};
  }

 private:
  Prompt option_prompt() const {
    switch (*ask_) {
      case Ask::Knots: {
        Accept a;
        a.enter = true;
        return Prompt::ask("Enter knot parameterization", a)
            .kw({"Chord", "Square root", "Uniform"})
            .with_default(knot_name(opts_.knots));
      }
      case Ask::StartTangent:
      case Ask::EndTangent: {
        const bool start = *ask_ == Ask::StartTangent;
        Prompt p = Prompt::ask(start ? "Specify start tangent" : "Specify end tangent", accept_point_number_enter());
        // The rubber band starts at the fit point the tangent belongs to, the same point
        // option_input measures the direction from.
        if (!points_.empty()) p.base = start ? points_.front() : points_.back();
        return p;
      }
      case Ask::Tolerance:
        return Prompt::ask("Specify a fit tolerance", accept_number_enter())
            .with_default(fmt_fixed(opts_.tolerance, 4));
      case Ask::Object: {
        Accept a = accept_point_enter();
        a.select = true;
        return Prompt::ask("Select spline-fit polylines to convert", a);
      }
    }
    std::unreachable();
  }

  // Handles input while ask_ holds a question. Resetting ask_ is what closes the question;
  // returning an error or a bare Continue before that leaves it open, so a wrong answer can be
  // given again.
  [[nodiscard]] std::expected<Step, EngineError> option_input(Session& s, const Input& in) {
    const auto* tx = in.as<Input::Text>();
    switch (*ask_) {
      case Ask::Tolerance: {
        if (tx != nullptr) {
          const auto v = units::parse_distance(tx->text);
          if (!v || !std::isfinite(*v) || *v < 0)
            return std::unexpected(EngineError::message("Requires a non-negative number."));
          // Reached with a finite value of zero or more. Enter skips this assignment and keeps the
          // current tolerance.
          opts_.tolerance = *v;
        } else if (!in.is<Input::Enter>()) {
          return Step::Continue;
        }
        ask_.reset();
        return Step::Continue;
      }
      case Ask::Knots: {
        // Stays empty when the word or text does not parse, which is reported below. Enter takes
        // the current choice and therefore always has a value.
        std::optional<KnotParam> k;
        if (const auto* kw = in.as<Input::Keyword>())
          k = geom::parse_knot_param(kw->word);
        else if (tx != nullptr)
          k = geom::parse_knot_param(tx->text);
        else if (in.is<Input::Enter>())
          k = opts_.knots;
        else
          return Step::Continue;
        if (!k) return std::unexpected(bad_keyword());
        // The drawing is written before opts_ is changed. If the write fails, the machine keeps
        // its old choice and the question stays open, so the two do not drift apart.
        if (auto ok = set_splknots(s, *k); !ok) return std::unexpected(ok.error());
        opts_.knots = *k;
        ask_.reset();
        return Step::Continue;
      }
      case Ask::StartTangent:
      case Ask::EndTangent: {
        const bool start = *ask_ == Ask::StartTangent;
        // Left empty by Enter, and the assignment below then clears a tangent given earlier for
        // that end.
        std::optional<Vec2> t;
        if (const auto* pt = in.as<Input::Point>()) {
          const Vec2 b = points_.empty() ? Vec2{} : (start ? points_.front() : points_.back());
          // The tangent runs from the fit point to the picked point. With the last fit point at
          // (2,1) and a pick at (5,5), d is (3,4) and the stored direction is (0.6, 0.8).
          const Vec2 d = pt->p - b;
          if (d.length() < 1e-12) {
            return std::unexpected(EngineError::message("The tangent point must differ from the fit point."));
          }
          t = spline_unit_or_zero(d);
        } else if (tx != nullptr) {
          // Typed text is read as an angle under the session's angle settings, so the same text
          // can mean different directions in different setups.
          const auto a = s.angle_settings().direction(tx->text);
          if (!a) return std::unexpected(EngineError::message("Requires a point or an angle."));
          t = Vec2::polar(*a);
        } else if (!in.is<Input::Enter>()) {
          return Step::Continue;
        }
        (start ? opts_.start_tangent : opts_.end_tangent) = t;
        ask_.reset();
        // The two ends differ here: after a start tangent more points follow, while an end tangent
        // completes the spline at once.
        if (start) return Step::Continue;
        if (points_.size() < 2) return Step::Done;
        return finish(s, /*closed=*/false);
      }
      case Ask::Object: {
        if (const auto* pt = in.as<Input::Point>()) {
          // A pick that hits nothing is ignored and selection continues.
          if (const auto h = curves::pick_at(s, pt->p.x, pt->p.y)) add_picked(*h);
          return Step::Continue;
        }
        if (const auto* sel = in.as<Input::Selection>()) {
          for (const doc::Handle h : sel->handles) add_picked(h);
          return Step::Continue;
        }
        if (!in.is<Input::Enter>()) return Step::Continue;
        ask_.reset();
        if (picked_.empty()) return Step::Done;
        // The options set earlier in this command, such as the knot choice, apply to every
        // converted object.
        if (auto ok = convert_objects(s, picked_, opts_); !ok) return std::unexpected(ok.error());
        return Step::Done;
      }
    }
    std::unreachable();
  }

  // Keeps pick order and drops repeats. Without this an object picked twice would be converted
  // once and then, now being a spline, reported as "it is not a polyline".
  void add_picked(doc::Handle h) {
    if (std::find(picked_.begin(), picked_.end(), h) == picked_.end()) picked_.push_back(h);
  }

  // Shared end of Enter, Close and the end tangent. Fewer than two points end the command with
  // nothing added.
  [[nodiscard]] std::expected<Step, EngineError> finish(Session& s, bool closed) {
    if (points_.size() < 2) return Step::Done;
    auto h = add_spline(s, geom::Spline::fit_with(points_, closed, opts_));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // Finds the control-vertex machine through the command table, so the two machines are joined
  // only by the row name "spline.cv".
  [[nodiscard]] std::expected<Step, EngineError> to_cv(Session& s) {
    const CommandSpec* row = find_command("spline.cv");
    if (row == nullptr || row->factory == nullptr)
      return std::unexpected(EngineError::message("CV: not available yet"));
    auto m = row->factory(s);
    if (!m) return std::unexpected(m.error());
    // The new machine must be begun before it gets input. It is stored as the delegate only after
    // that succeeds, so a failure leaves this machine usable in Fit mode.
    auto step = (*m)->begin(s);
    if (!step) return std::unexpected(step.error());
    delegate_ = std::move(*m);
    return *step;
  }

  geom::FitOptions opts_;
  std::vector<Vec2> points_;
  // Empty means no option question is open; option_prompt and option_input dereference it and must
  // be called only when it is set.
  std::optional<Ask> ask_;
  std::vector<doc::Handle> picked_;  // the object selection so far
  std::unique_ptr<Interactive> delegate_;
  bool method_asked_ = false;
};

// [SECTION] JSON

[[nodiscard]] std::expected<geom::FitOptions, EngineError> json_options(const Session& s, const JsonValue& params) {
  constexpr std::string_view id = "spline";
  geom::FitOptions o;
  const JsonValue* k = params.find("knots");
  // A missing or null `knots` follows the drawing's setting. An explicit value applies to this
  // call alone and is not written to SPLKNOTS.
  if (k == nullptr || k->is_null()) {
    o.knots = current_knots(s);
  } else {
    std::optional<KnotParam> parsed;
    if (const auto* t = k->if_string()) parsed = geom::parse_knot_param(*t);
    // Integer codes are accepted next to names by turning them into text for the same parser.
    // Other JSON types leave `parsed` empty and are refused.
    if (const auto* n = k->if_number(); n != nullptr && n->is_integer()) {
      if (const auto u = n->as_u64()) parsed = geom::parse_knot_param(std::to_string(*u));
    }
    if (!parsed) return std::unexpected(bad(id, "`knots` must be \"chord\", \"sqrt\" or \"uniform\""));
    o.knots = *parsed;
  }
  o.tolerance = f64_or(params, "tolerance", 0.0);
  if (o.tolerance < 0) return std::unexpected(bad(id, "`tolerance` must be zero or positive"));
  for (const std::string_view key : {std::string_view("startTangent"), std::string_view("endTangent")}) {
    const JsonValue* v = params.find(key);
    if (v == nullptr || v->is_null()) continue;
    const auto d = point_value(*v);
    // The length test is negated so that a NaN component is refused together with a zero vector.
    if (!d || !(d->length() > 1e-12)) {
      return std::unexpected(bad(id, "`" + std::string(key) + "` must be a non-zero direction [dx, dy]"));
    }
    (key == "startTangent" ? o.start_tangent : o.end_tangent) = spline_unit_or_zero(*d);
  }
  return o;
}

// Lenient reading of `degree`: absent or not an unsigned integer gives 3, and other values are
// pulled into 1 to 10, so 0 becomes 1 and 25 becomes 10. The interactive prompt refuses such
// values instead.
std::uint64_t json_degree(const JsonValue& params) {
  const JsonValue* v = params.find("degree");
  const JsonNumber* n = v != nullptr ? v->if_number() : nullptr;
  const auto u = n != nullptr && n->is_integer() ? n->as_u64() : std::nullopt;
  if (!u) return 3;
  return std::clamp<std::uint64_t>(*u, 1, 10);
}

// JSON form of the Object option. Unlike convert_objects, which skips what it cannot convert, this
// stops with an error at the first locked or unsuitable object.
Run run_object(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "spline";
  // Dereferenced without a check: the caller must have made sure that `object` is present, as
  // run_spline does.
  const JsonValue& obj = *params.find("object");
  std::vector<doc::Handle> hs;
  // `true` means the targets of the call, anything else must be a handle. `false` is kept away
  // from handle_value and ends in the error below.
  if (obj.is_bool() && *obj.if_bool()) {
    auto t = targets(s, params);
    if (!t) return std::unexpected(t.error());
    if (t->empty())
      return std::unexpected(bad(id, "no polyline to convert: give `object` a handle or select polylines"));
    hs = std::move(*t);
  } else if (const auto h = obj.is_bool() ? std::nullopt : curves::handle_value(obj)) {
    hs.push_back(*h);
  } else {
    return std::unexpected(bad(id, "`object` must be a handle or true"));
  }
  auto opts = json_options(s, params);
  if (!opts) return std::unexpected(opts.error());
  std::vector<doc::Handle> done;
  for (const doc::Handle h : hs) {
    auto e = curves::entity(s, h);
    if (!e) return std::unexpected(e.error());
    if (curves::is_locked(s, h)) return std::unexpected(EngineError::message("The object is on a locked layer."));
    auto sp = polyline_spline(e->kind, *opts);
    if (!sp) return std::unexpected(EngineError::message("Object " + h.hex() + " not converted: " + sp.error() + "."));
    if (auto ok = replace_kind(s, h, std::move(*sp)); !ok) return std::unexpected(ok.error());
    done.push_back(h);
  }
  // Conversion happens in place, so the handles reported are the same ones that came in.
  return added_all(done);
}

}  // namespace

MachinePtr make_spline(const Session&) { return std::make_unique<SplineM>(); }
MachinePtr make_spline_cv(const Session&) { return std::make_unique<SplineCvM>(); }

// The parameters are tried in a fixed order: `object`, then `fit`, then `control`. When both point
// lists are given, `fit` wins and `control` is not used for the curve.
Run run_spline(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "spline";
  if (params.find("object") != nullptr) return run_object(s, params);
  // Both arrays go through the size cap before their points are read, even though at most one of
  // them ends up in the spline.
  auto fit_arr = capped_array(id, params, "fit");
  if (!fit_arr) return std::unexpected(fit_arr.error());
  auto control_arr = capped_array(id, params, "control");
  if (!control_arr) return std::unexpected(control_arr.error());
  std::optional<geom::Spline> sp;
  if (auto fit = points_param(params, "fit")) {
    // Repeats are removed before counting, so two identical fit points are refused as too few.
    const auto pts = distinct_points(*fit);
    if (pts.size() < 2) return std::unexpected(bad(id, "need 2+ different fit points"));
    auto opts = json_options(s, params);
    if (!opts) return std::unexpected(opts.error());
    sp = geom::Spline::fit_with(pts, bool_or(params, "closed", false), *opts);
  } else if (auto control = points_param(params, "control")) {
    if (control->size() < 2) return std::unexpected(bad(id, "need 2+ control points"));
    sp = geom::Spline::from_control(std::move(*control), json_degree(params));
  } else {
    return std::unexpected(bad(id, "`fit` or `control` points are required"));
  }
  auto h = add_spline(s, std::move(*sp));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

Run run_spline_cv(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "spline.cv";
  const JsonValue* v = params.find("control");
  // The length is checked on the raw array, so an oversized list is turned away before it is
  // converted to points.
  if (v != nullptr && v->is_array() && v->if_array()->size() > kMaxPoints) {
    return std::unexpected(bad(id, "need 2+ control points"));
  }
  auto pts = points_param(params, "control");
  if (!pts) return std::unexpected(bad(id, "`control` points are required"));
  if (pts->size() < 2) return std::unexpected(bad(id, "need 2+ control points"));
  const JsonValue* c = params.find("closed");
  // Anything but a JSON true, including a missing value, a number or a string, gives an open
  // spline.
  const bool closed = c != nullptr && c->is_bool() && *c->if_bool();
  // Uses the same builder as the interactive machine, so a closed request repeats the first vertex
  // here too. The check for two points above covers its need for a non-empty list.
  auto h = add_spline(s, cv_spline(std::move(*pts), json_degree(params), closed));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
