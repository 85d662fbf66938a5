// The hot-grip machine.
#include "commands/grips/griphot.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "commands/modify/modify.hpp"
#include "doc/drawing.hpp"
#include "doc/grips.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/guard.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::griphot {

namespace {

using Kind = GripEditState::Kind;

// Enter is accepted at each of the machine's prompts: it ends selecting, cycles the mode, takes a
// default or falls back to the mode prompt, depending on the state.
Accept accept_of(bool point, bool number) {
  Accept a;
  a.point = point;
  a.number = number;
  a.enter = true;
  return a;
}

// A pick on an object counts as the point where it hit, so clicks on geometry and on empty space
// steer the machine alike. Text, keywords and Enter give nullopt.
std::optional<Vec2> point_of(const Input& in) {
  if (const auto* p = in.as<Input::Point>()) return p->p;
  if (const auto* p = in.as<Input::Picked>()) return p->hit.point;
  return std::nullopt;
}

// The rubber-band line of the previews, flat at z = 0.
doc::EntityKind band(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

bool is_rotate_or_scale(GripMode m) { return m == GripMode::Rotate || m == GripMode::Scale; }

}  // namespace

// Comparing with > also turns away NaN, and the bound of 1e-12 rather than 0 keeps a scale from
// collapsing objects to a point.
std::expected<double, EngineError> positive(double x) {
  if (std::isfinite(x) && x > 1e-12) return x;
  return std::unexpected(other("Requires a positive number."));
}

EngineError other(std::string text) { return EngineError::message(std::move(text)); }

// [SECTION] Building

std::expected<std::unique_ptr<GripEdit>, EngineError> GripEdit::make(const Session& session,
                                                                     std::span<const GripRef> grips) {
  // Pairs go in one at a time because the first one sets the base point; the first pair that can't
  // be added fails the whole build.
  auto m = std::make_unique<GripEdit>();
  for (const auto& [h, i] : grips) {
    if (auto ok = m->add_hot(session, h, i); !ok) return std::unexpected(ok.error());
  }
  return m;
}

// Keeps two rules: a pair is hot at most once, and each hot grip's object is in `objects`. A
// duplicate, or a pair beyond kMaxHot, is ignored and still reported as success.
std::expected<void, EngineError> GripEdit::add_hot(const Session& session, doc::Handle handle, std::size_t grip) {
  const GripRef pair{handle, grip};
  if (std::find(hot_grips.begin(), hot_grips.end(), pair) != hot_grips.end()) return {};
  if (hot_grips.size() >= kMaxHot) return {};
  auto pts = session.grips_of(handle);
  if (!pts) return std::unexpected(pts.error());
  if (grip >= pts->size()) return std::unexpected(other("no such grip"));
  // The first hot grip fixes the base point and brings the whole selection along, its own object
  // first. With A and B selected, heating grip 0 of A gives objects [A, B]; heating a grip of an
  // unselected C later appends C and leaves the base point on A. The test relies on the pair being
  // pushed only afterwards.
  if (hot_grips.empty()) {
    base_pt = (*pts)[grip];
    objects.push_back(handle);
    for (doc::Handle h : session.selection()) {
      if (h != handle && std::find(objects.begin(), objects.end(), h) == objects.end()) objects.push_back(h);
    }
  } else if (std::find(objects.begin(), objects.end(), handle) == objects.end()) {
    objects.push_back(handle);
  }
  hot_grips.push_back(pair);
  return {};
}

// With no grips given, the machine starts in its selecting phase, where clicks supply the hot
// grips through select_input.
std::expected<std::unique_ptr<Interactive>, EngineError> factory(const Session& session) {
  auto m = GripEdit::make(session, {});
  if (!m) return std::unexpected(m.error());
  (*m)->selecting = true;
  return std::unique_ptr<Interactive>(std::move(*m));
}

std::expected<void, EngineError> start_grip_edit(Session& session, std::span<const GripRef> grips) {
  // The running command is cancelled before anything is read, since the machine is built from the
  // session's selection and grip positions as they stand after that.
  if (session.running) session.cancel();
  if (grips.empty()) return std::unexpected(other("no grip"));
  // Built before the session is changed further, so a bad grip returns its error with no
  // half-started command in `running`.
  auto m = GripEdit::make(session, grips);
  if (!m) return std::unexpected(m.error());
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  // Read now because *m is moved into the guard below, while the banner is echoed only after that.
  const GripMode mode = (*m)->grip_mode;
  const DocState& d = *session.state();
  // Finishing records an undo step against the drawing as it is now, and
  // cancelling puts it back.
  auto guarded = std::make_unique<guard::Guarded>(std::unique_ptr<Interactive>(std::move(*m)));
  session.running = Running{"grip", d.selection, std::move(guarded), d.drawing, d.uid};
  session.implied_window.reset();
  session.frames.clear();
  session.echo(std::string(grips::mode_banner(mode)));
  return {};
}

// [SECTION] Prompts

std::vector<GripAction> GripEdit::offered(const Session& session) const {
  // Actions belong to one grip of one object, so a second hot grip or any mode but stretch offers
  // none. Both the prompt and mode_input ask here, which keeps the keywords shown and the keywords
  // accepted in step.
  if (grip_mode != GripMode::Stretch || hot_grips.size() != 1) return {};
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return {};
  const doc::EntityRef e = d->entity(hot_grips.front().first);
  if (!e) return {};
  return grips::grip_actions(e->kind, hot_grips.front().second);
}

Prompt GripEdit::prompt(const Session& session) const {
  if (selecting) {
    return Prompt::ask(hot_grips.empty() ? "Select grip" : "Select grip or <edit the hot grips>",
                       accept_of(/*point=*/true, /*number=*/false));
  }
  const bool rs = is_rotate_or_scale(grip_mode);
  const bool rotate = grip_mode == GripMode::Rotate;
  Prompt p;
  switch (state.kind) {
    case Kind::Mode: {
      // Indexed by the numeric value of grip_mode, so the order of these texts must follow the
      // enumerators of GripMode.
      static constexpr std::string_view kTexts[] = {
          "** STRETCH ** Specify stretch point", "** MOVE ** Specify move point",
          "** ROTATE ** Specify rotation angle", "** SCALE ** Specify scale factor",
          "** MIRROR ** Specify second point"};
      p = Prompt::ask(std::string(kTexts[static_cast<std::size_t>(grip_mode)]), accept_of(true, rs));
      // mode_input compares these words literally; a changed spelling here must be changed there
      // too, or the keyword falls through without effect.
      std::vector<std::string> kw = {"Base point", "Copy", "Undo"};
      if (rs) kw.emplace_back("Reference");
      const auto actions = offered(session);
      // The label doubles as the keyword, and mode_input finds the action again by comparing
      // labels.
      for (GripAction a : actions) kw.emplace_back(grips::action_label(a));
      kw.emplace_back("eXit");
      p = std::move(p).kw(kw);
      p.base = base_pt;
      if (grip_mode == GripMode::Stretch && hot_grips.size() == 1) {
        p.hot_grip = HotGrip{hot_grips.front().first, hot_grips.front().second};
      }
      return p;
    }
    case Kind::BasePoint:
      return Prompt::ask("Specify base point", accept_of(true, false));
    case Kind::ReferenceFirst:
      // The defaults shown here must agree with what input stores on Enter: 0 for an angle, 1 for
      // a length.
      return Prompt::ask(rotate ? "Specify reference angle" : "Specify reference length", accept_of(true, true))
          .with_default(rotate ? "0" : "1");
    case Kind::ReferenceSecond:
      p = Prompt::ask("Specify second point", accept_of(true, false));
      p.base = state.first;
      return p;
    case Kind::ReferenceSet:
      p = Prompt::ask(rotate ? "Specify new angle" : "Specify new length", accept_of(true, true));
      p.base = base_pt;
      return p;
    case Kind::Option: {
      std::string_view request;
      bool number = false;
      switch (state.action) {
        case GripAction::AddVertex:
          request = "Specify new vertex point";
          break;
        case GripAction::ToArc:
          request = "Specify a point on the arc";
          break;
        case GripAction::Lengthen:
          request = "Specify end point or length change";
          number = true;
          break;
        case GripAction::Radius:
          request = "Specify radius";
          number = true;
          break;
        // These two need no point and are carried out from mode_input at once, so the Option state
        // isn't entered with them.
        case GripAction::RemoveVertex:
        case GripAction::ToLine:
          break;
      }
      p = Prompt::ask(std::string(grips::action_banner(state.action)) + " " + std::string(request),
                      accept_of(true, number))
              .kw({"eXit"});
      p.base = base_pt;
      return p;
    }
  }
  std::unreachable();
}

// [SECTION] Input

std::expected<Step, EngineError> GripEdit::begin(Session& /*session*/) { return Step::Continue; }

// Selecting comes before any state. After that `state.kind` decides what the input means, and
// resetting `state` to {} is the way back to the mode prompt.
std::expected<Step, EngineError> GripEdit::input(Session& session, Input in) {
  if (selecting) return select_input(session, in);
  const auto p = point_of(in);
  switch (state.kind) {
    case Kind::Mode:
      return mode_input(session, in);
    case Kind::BasePoint:
      if (p) {
        // Only the point that later edits measure from moves; the hot grips and objects stay as
        // they are.
        base_pt = *p;
        state = {};
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) {
        state = {};
        return Step::Continue;
      }
      return std::unexpected(other("Requires a point."));
    case Kind::ReferenceFirst: {
      const bool rotate = grip_mode == GripMode::Rotate;
      if (p) {
        state = {Kind::ReferenceSecond, *p, 0, {}};
        return Step::Continue;
      }
      // A typed reference skips the second point and goes straight to ReferenceSet.
      if (const auto* t = in.as<Input::Text>()) {
        auto v = reference_input(session, t->text);
        if (!v) return std::unexpected(v.error());
        state = {Kind::ReferenceSet, {}, *v, {}};
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) state = {Kind::ReferenceSet, {}, rotate ? 0.0 : 1.0, {}};
      return Step::Continue;
    }
    case Kind::ReferenceSecond: {
      if (p) {
        const Vec2 q = state.first;
        // Coinciding points have no direction to rotate from and would give a zero length, by
        // which ReferenceSet divides.
        if (p->dist(q) <= 1e-12) return std::unexpected(other("The two points must differ."));
        // From (1,1) to (4,5) the reference length for scaling is 5. From (1,1) to (1,3) the
        // reference angle for rotating is a quarter turn.
        const double v = grip_mode == GripMode::Rotate ? geom::norm_angle((*p - q).angle()) : p->dist(q);
        state = {Kind::ReferenceSet, {}, v, {}};
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) state = {};
      return Step::Continue;
    }
    case Kind::ReferenceSet: {
      if (p) return edit(session, matrix(*p), *p);
      if (const auto* t = in.as<Input::Text>()) {
        auto v = reference_input(session, t->text);
        if (!v) return std::unexpected(v.error());
        if (grip_mode == GripMode::Rotate) {
          // The objects turn by the difference: with a reference of 30 degrees, typing 90 rotates
          // them by 60.
          return edit(session, geom::Mat3::rotate_about(base_pt.x, base_pt.y, *v - state.reference), base_pt);
        }
        // A reference of 4 and a new length of 10 scale by 2.5. Both numbers are already above
        // 1e-12, yet their quotient can still be too small or overflow, hence the second check.
        auto f = positive(*v / state.reference);
        if (!f) return std::unexpected(f.error());
        const auto m = geom::Mat3::translate(base_pt).then_before(
            geom::Mat3::scale(*f).then_before(geom::Mat3::translate(-base_pt)));
        return edit(session, m, base_pt);
      }
      if (in.is<Input::Enter>()) state = {};
      return Step::Continue;
    }
    case Kind::Option: {
      const GripAction action = state.action;
      if (p) return act(session, action, *p, std::nullopt);
      if (const auto* t = in.as<Input::Text>()) {
        // The same two actions for which the prompt accepts a number; the others can be placed
        // only by a point.
        if (action == GripAction::Lengthen || action == GripAction::Radius) {
          const auto v = units::parse_distance(t->text);
          if (!v || !std::isfinite(*v)) return std::unexpected(other("Requires a number or point."));
          return act(session, action, std::nullopt, *v);
        }
        return std::unexpected(other("Requires a point."));
      }
      if (in.is<Input::Enter>()) {
        // Enter gives up the action but keeps the grips hot, and the banner shows that the mode
        // prompt is back.
        state = {};
        session.echo(std::string(grips::mode_banner(grip_mode)));
        return Step::Continue;
      }
      if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "eXit") return Step::Done;
      return std::unexpected(other("Requires a point."));
    }
  }
  std::unreachable();
}

// Collects hot grips click by click until Enter. Enter with none hot ends the command.
std::expected<Step, EngineError> GripEdit::select_input(Session& session, const Input& in) {
  if (in.is<Input::Enter>()) {
    if (hot_grips.empty()) return Step::Done;
    selecting = false;
    session.echo(std::string(grips::mode_banner(grip_mode)));
    return Step::Continue;
  }
  const auto p = point_of(in);
  if (!p) return std::unexpected(other("Requires a point on a grip."));
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The pick box is sized in pixels and converted to drawing units: at 0.5 units per pixel and a
  // gripsize of 5 it reaches 4 units to each side.
  double t = session.pixel_size() * (session.settings.gripsize + 3);
  // A floor that grows with the distance from the origin, so that at deep zoom the box doesn't
  // shrink below the rounding of large coordinates. A million units out it is about 0.001.
  t = std::max(t, 1e-9 * (p->length() + 1));
  std::vector<GripRef> found;
  const auto sel = session.selection();
  // Only selected objects are searched, and at most kMaxPickObjects of them, which bounds the work
  // of one click.
  for (std::size_t k = 0; k < sel.size() && k < kMaxPickObjects; ++k) {
    const doc::Handle h = sel[k];
    if (curves::is_locked(session, h)) continue;
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    const auto gs = doc::grips(e->kind);
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < gs.size(); ++i) {
      // A square box, tested per axis. Written as a negated <=, it also skips grips whose
      // coordinates are NaN.
      if (!(std::abs(gs[i].x - p->x) <= t) || !(std::abs(gs[i].y - p->y) <= t)) continue;
      const double dist = gs[i].dist(*p);
      // The nearest grip in the box wins; at equal distance the lower index stays.
      if (!best || dist < best_d) {
        best = i;
        best_d = dist;
      }
    }
    if (best) found.emplace_back(h, *best);
  }
  if (found.empty()) return std::unexpected(other("No grip of a selected object there."));
  // One click can heat a grip on several objects that meet at the point, so they stretch together.
  // Clicking a hot grip again changes nothing, as add_hot drops duplicates.
  for (const auto& [h, i] : found) {
    if (auto ok = add_hot(session, h, i); !ok) return std::unexpected(ok.error());
  }
  return Step::Continue;
}

// Points and numbers are applied through edit, keywords change the state or run an action, and
// Enter cycles the mode or finishes.
std::expected<Step, EngineError> GripEdit::mode_input(Session& session, const Input& in) {
  if (const auto p = point_of(in)) return edit(session, matrix(*p), *p);
  if (const auto* t = in.as<Input::Text>()) {
    if (grip_mode == GripMode::Rotate) {
      const AngleSettings as = session.angle_settings();
      const auto a = units::parse_units(t->text, as.aunits);
      if (a.kind == units::ParsedAngle::Kind::None || !std::isfinite(a.radians)) {
        return std::unexpected(other("Requires an angle or point."));
      }
      // Rotation here is counterclockwise-positive, so under a clockwise setting a typed 90
      // degrees becomes a turn of -90.
      const double angle = as.clockwise ? -a.radians : a.radians;
      return edit(session, geom::Mat3::rotate_about(base_pt.x, base_pt.y, angle), base_pt);
    }
    if (grip_mode == GripMode::Scale) {
      const auto f = units::parse_distance(t->text);
      if (!f || !std::isfinite(*f) || !(*f > 1e-12)) return std::unexpected(other("Requires a positive number."));
      // Reads from the inside out: move the base point to the origin, scale, move back. With base
      // (10,0) and factor 2, the point (12,0) goes to (2,0), (4,0) and ends at (14,0).
      const auto m = geom::Mat3::translate(base_pt).then_before(
          geom::Mat3::scale(*f).then_before(geom::Mat3::translate(-base_pt)));
      return edit(session, m, base_pt);
    }
    return std::unexpected(other("Requires a point or an option keyword."));
  }
  if (const auto* k = in.as<Input::Keyword>()) {
    const std::string& w = k->word;
    if (w == "Base point") {
      state = {Kind::BasePoint, {}, 0, {}};
      return Step::Continue;
    }
    if (w == "Copy") {
      // Stays on for the rest of the command; each following edit then adds copies and returns to
      // the prompt instead of finishing.
      copy_mode = true;
      return Step::Continue;
    }
    if (w == "Undo") return undo_copy(session);
    if (w == "eXit") return Step::Done;
    if (w == "Reference" && is_rotate_or_scale(grip_mode)) {
      state = {Kind::ReferenceFirst, {}, 0, {}};
      return Step::Continue;
    }
    for (GripAction a : offered(session)) {
      if (grips::action_label(a) != w) continue;
      // These actions have nothing to ask for, so they run without passing through the Option
      // state.
      if (a == GripAction::RemoveVertex || a == GripAction::ToLine) return act(session, a, std::nullopt, std::nullopt);
      state = {Kind::Option, {}, 0, a};
      session.echo(std::string(grips::action_banner(a)));
      return Step::Continue;
    }
    return Step::Continue;
  }
  if (in.is<Input::Enter>()) {
    // Once copies exist, Enter means finished. If all of them have been undone the stack is empty
    // again, and Enter goes back to cycling modes.
    if (!copy_undo.empty()) return Step::Done;
    grip_mode = grips::next_mode(grip_mode);
    session.echo(std::string(grips::mode_banner(grip_mode)));
    return Step::Continue;
  }
  return Step::Continue;
}

// Reads the typed text of both reference prompts, as radians when rotating and as a length above
// 1e-12 when scaling; that lower bound is what makes the division by `reference` possible.
std::expected<double, EngineError> GripEdit::reference_input(const Session& session, std::string_view text) const {
  if (grip_mode == GripMode::Rotate) {
    const auto v = session.angle_settings().direction(text);
    if (!v || !std::isfinite(*v)) return std::unexpected(other("Requires an angle or point."));
    return *v;
  }
  const auto v = units::parse_distance(text);
  if (!v || !std::isfinite(*v) || !(*v > 1e-12)) return std::unexpected(other("Requires a positive number."));
  return *v;
}

// Steps back one copying edit by putting the drawing kept before it in place. Each call takes one
// entry, newest first.
std::expected<Step, EngineError> GripEdit::undo_copy(Session& session) {
  if (copy_undo.empty()) return std::unexpected(other("Nothing to undo."));
  SharedDrawing back = std::move(copy_undo.back());
  copy_undo.pop_back();
  auto st = session.state_mut();
  if (!st) return std::unexpected(st.error());
  // Header changes made meanwhile stay in force.
  doc::Drawing restored = *back;
  restored.header = (*st)->drawing->header;
  (*st)->drawing = std::make_shared<const doc::Drawing>(std::move(restored));
  return Step::Continue;
}

// [SECTION] Applying

std::optional<geom::Mat3> GripEdit::matrix(Vec2 p) const {
  // The transform that takes the objects to p, shared by edit and preview so that what is shown
  // matches what is applied. After a reference, p is measured against it; otherwise the mode alone
  // decides.
  if (state.kind == Kind::ReferenceSet && grip_mode == GripMode::Rotate) {
    const double a = geom::norm_angle((p - base_pt).angle()) - state.reference;
    return geom::Mat3::rotate_about(base_pt.x, base_pt.y, a);
  }
  if (state.kind == Kind::ReferenceSet && grip_mode == GripMode::Scale) {
    // With base (0,0), reference 2 and p (3,4), the distance 5 gives a factor of 2.5. A p on the
    // base point gives 0 and so no matrix, which edit reports as an invalid point.
    const double f = base_pt.dist(p) / state.reference;
    if (!std::isfinite(f) || !(f > 1e-12)) return std::nullopt;
    return geom::Mat3::translate(base_pt).then_before(geom::Mat3::scale(f).then_before(geom::Mat3::translate(-base_pt)));
  }
  return grips::mode_matrix(grip_mode, base_pt, p);
}

// Applies the current mode once. Stretch uses only p, as an offset from the base point, and
// ignores m; the other modes use only m, which is why callers with a typed value can pass base_pt
// as p.
std::expected<Step, EngineError> GripEdit::edit(Session& session, std::optional<geom::Mat3> m, Vec2 p) {
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  // Holding the shared pointer keeps the earlier drawing alive, both for putting it back after a
  // refusal and as the undo entry of a copy.
  const SharedDrawing kept = session.state()->drawing;
  std::expected<std::vector<doc::Handle>, EngineError> changed;
  if (grip_mode == GripMode::Stretch) {
    changed = gripcmds::stretch_grips(session, hot_grips, objects, copy_mode, p - base_pt);
  } else {
    if (!m) return std::unexpected(other("Invalid point."));
    changed = modify::transform_entities(session, objects, *m, copy_mode);
  }
  // An empty result counts as a refusal too: nothing was changed, so the command must not finish
  // as if it had worked.
  if (!changed || changed->empty()) {
    // A refused edit leaves the drawing it found, not a changed-looking copy.
    if (session.state()->drawing != kept) session.state_mut().value()->drawing = kept;
    if (!changed) return std::unexpected(changed.error());
    return std::unexpected(other("The objects can't be edited that way (locked, or the result would be degenerate)."));
  }
  // Leaves ReferenceSet as well, so after a copy made by reference the next point is taken as a
  // plain mode point.
  state = {};
  if (!copy_mode) return Step::Done;
  // Pushed only after success, so each entry stands for one edit that Undo can take back.
  copy_undo.push_back(kept);
  return Step::Continue;
}

// Runs a multifunction action on the first hot grip and ends the command; copy mode plays no part
// here.
std::expected<Step, EngineError> GripEdit::act(Session& session, GripAction action, std::optional<Vec2> point,
                                               std::optional<double> value) {
  const auto degenerate = [] { return std::unexpected(other("That would make a degenerate object.")); };
  if (hot_grips.empty() || !session.has_document()) return degenerate();
  const auto [h, i] = hot_grips.front();
  const doc::EntityRef e = session.drawing()->entity(h);
  if (!e) return degenerate();
  // The new shape is worked out completely before the document is asked for write access, so a
  // refused action leaves the drawing untouched.
  auto kind = grips::grip_action(e->kind, i, action, point, value);
  if (!kind) return degenerate();
  if (curves::is_locked(session, h)) return std::unexpected(other("The object is on a locked layer."));
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  auto ok = (*d)->modify_entity(h, [&](doc::Entity& en) { en.kind = std::move(*kind); });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return Step::Done;
}

// [SECTION] Preview

std::vector<doc::EntityKind> GripEdit::preview(const Session& session, Vec2 cursor) const {
  // Shapes are built on the side and returned; the session is const and nothing is stored.
  std::vector<doc::EntityKind> out;
  if (selecting) return out;
  switch (state.kind) {
    case Kind::BasePoint:
    case Kind::ReferenceFirst:
      return out;
    case Kind::ReferenceSecond:
      out.push_back(band(state.first, cursor));
      return out;
    case Kind::Mode:
    case Kind::ReferenceSet: {
      if (grip_mode == GripMode::Stretch) {
        auto changes = gripcmds::stretched(session, hot_grips, objects, cursor - base_pt);
        // Capped at kMaxPreview shapes to keep cursor movement responsive with large selections;
        // the band is added on top of that.
        for (std::size_t k = 0; k < changes.size() && k < kMaxPreview; ++k) out.push_back(std::move(changes[k].second));
      } else if (const auto m = matrix(cursor)) {
        const doc::Drawing* d = session.drawing();
        for (std::size_t k = 0; d != nullptr && k < objects.size() && out.size() < kMaxPreview; ++k) {
          const doc::EntityRef e = d->entity(objects[k]);
          if (!e) continue;
          // A copy, so transforming it leaves the drawing's own entity alone.
          doc::EntityKind kind = e->kind;
          kind.transform(*m);
          out.push_back(std::move(kind));
        }
      }
      out.push_back(band(base_pt, cursor));
      return out;
    }
    case Kind::Option: {
      const doc::Drawing* d = session.drawing();
      if (d != nullptr && !hot_grips.empty()) {
        if (const doc::EntityRef e = d->entity(hot_grips.front().first)) {
          // The cursor stands in for the point to come. Where the action would fail there, only
          // the band is drawn.
          if (auto k = grips::grip_action(e->kind, hot_grips.front().second, state.action, cursor, std::nullopt)) {
            out.push_back(std::move(*k));
          }
        }
      }
      out.push_back(band(base_pt, cursor));
      return out;
    }
  }
  std::unreachable();
}

}  // namespace kavrel::commands::griphot
