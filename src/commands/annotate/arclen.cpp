// DIMARC: the length of an arc, or of the part of it between two points.
//
// Call flow of ArcLenM:
//   select arc ─► location ─► Done;  location ─Partial─► first ─► second ─► location
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

// Dimensions the length along an arc, either whole or between two chosen points. Both the dialogue
// and the scripted call reduce the entity to an ArcPick, and arclen_dim turns that into the
// dimension passed to add_dim. The Partial option works by narrowing the angles of the stored
// ArcPick, so the preview and the final build need no separate case for it. Angles are in radians
// and run counter-clockwise from start to end.
constexpr double kTwoPi = 2 * std::numbers::pi;

struct ArcPick {
  Vec2 c;
  double r = 0;
  double start = 0;
  double end = 0;
  doc::Handle arc;  // the measured arc
};

// The ends of the measured part become p13 and p14 and the centre p15. The handle of the arc
// travels as hexadecimal text in the overrides, where it replaces an entry of the same key.
doc::Dimension arclen_dim(const Session& s, const ArcPick& a, Vec2 at) {
  const Vec2 p13 = a.c + Vec2::polar(a.start) * a.r;
  const Vec2 p14 = a.c + Vec2::polar(a.end) * a.r;
  doc::Dimension d = make_dim(s, doc::DimKind{doc::DimKind::ArcLength{}}, "", at, p13, p14, a.c);
  d.overrides.insert_or_assign("handle", JsonValue(a.arc.hex()));
  return d;
}

// Gives none for other entities and for a radius that is zero, infinite or not a number; the
// negated comparison catches the last case. The angles are normalised here, and the later steps
// rely on that.
std::optional<ArcPick> arc_pick(const doc::Entity& e) {
  const auto* a = e.kind.get_if<doc::Arc>();
  if (a == nullptr) return std::nullopt;
  const double r = std::fabs(a->radius);
  if (!(r > 1e-12) || !std::isfinite(r)) return std::nullopt;
  return ArcPick{a->center.xy(), r, normalised(a->start), normalised(a->end), e.handle};
}

// Where a point lies along the arc from its start, clamped to the arc.
double along(const ArcPick& a, double w, Vec2 x) {
  // The offset is measured counter-clockwise from the start. An offset of practically 0 is turned
  // into a full turn, which on a shorter arc the last line brings back to 0.
  double t = normalised(normalised(std::atan2(x.y - a.c.y, x.x - a.c.x)) - a.start);
  if (t <= 1e-9) t = kTwoPi;
  if (t <= w) return t;
  // A point beside the arc goes to the nearer end. With a start of 0° and a sweep of 90°, a point
  // at 350° is 10° from the start and 260° past the end, so it gives 0; a point at 120° gives the
  // full sweep.
  return kTwoPi - t <= t - w ? 0.0 : w;
}

class ArcLenM final : public Interactive {
 public:
  std::string name() const override { return "DIMARC"; }

  Prompt prompt(const Session&) const override {
    if (auto p = text_.prompt()) return *p;
    if (partial_ && partial_->size() == 1) {
      Prompt p = Prompt::ask("Specify second point for arc length dimension", accept_point_enter());
      p.base = partial_->front();
      return p;
    }
    if (partial_) return Prompt::ask("Specify first point for arc length dimension", accept_point_enter());
    if (arc_) {
      return Prompt::ask("Specify arc length dimension location", accept_point_enter())
          .kw({"Mtext", "Text", "Angle", "Partial"});
    }
    return Prompt::ask("Select arc or polyline arc segment", accept_point_enter());
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (text_.answer(s, in)) return Step::Continue;
    const auto* pt = in.as<Input::Point>();
    // Partial can be opened only once an arc is chosen, so this branch may rely on arc_. Enter
    // leaves it with the arc unchanged and returns to the location question.
    if (partial_) {
      if (in.is<Input::Enter>()) {
        partial_.reset();
      } else if (pt != nullptr && partial_->empty()) {
        partial_->push_back(pt->p);
      } else if (pt != nullptr) {
        choose(s, partial_->front(), pt->p);
        // The collected point is dropped even when choose() refuses the pair, so the dialogue
        // returns to the location question.
        partial_.reset();
      }
      return Step::Continue;
    }
    if (!arc_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      if (pt == nullptr) return Step::Continue;
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      const doc::EntityRef e = h ? s.drawing()->entity(*h) : doc::EntityRef{};
      const auto pick = e ? arc_pick(*e) : std::nullopt;
      if (!pick) {
        s.echo("Select an arc.");
        return Step::Continue;
      }
      arc_ = pick;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Cancelled;
    if (pt != nullptr) {
      auto h = add_dim(s, build(s, pt->p));
      if (!h) return std::unexpected(h.error());
      return Step::Done;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Partial") {
        partial_.emplace();
      } else {
        text_.keyword(k->word);
      }
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    // build() dereferences arc_, so nothing may be previewed before an arc is picked. The preview
    // also pauses while the Partial points are being asked for.
    if (!arc_ || partial_) return {};
    return {build(s, c)};
  }

 private:
  doc::EntityKind build(const Session& s, Vec2 at) const {
    doc::Dimension d = arclen_dim(s, *arc_, at);
    text_.apply_to(d);
    return d;
  }

  // The order of the two points does not matter. For an arc from 350° to 50°, points at 40° and
  // 10° lie 50° and 20° along it, so the new arc runs from 10° to 40°. Further use of Partial
  // narrows this result, not the original arc.
  void choose(Session& s, Vec2 a, Vec2 b) {
    double w = normalised(arc_->end - arc_->start);
    // Equal start and end angles mean a full turn, not an empty arc.
    if (w <= 1e-9) w = kTwoPi;
    const double ta = along(*arc_, w, a);
    const double tb = along(*arc_, w, b);
    const double lo = std::min(ta, tb), hi = std::max(ta, tb);
    if (hi - lo <= 1e-9) {
      s.echo("The two points must be different.");
      return;
    }
    const double st = arc_->start;
    arc_->start = normalised(st + lo);
    arc_->end = normalised(st + hi);
  }

  std::optional<ArcPick> arc_;
  std::optional<std::vector<Vec2>> partial_;
  DimText text_;
};

}  // namespace

MachinePtr make_arclen(const Session&) { return std::make_unique<ArcLenM>(); }

Run run_arclen(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimarc";
  auto hs = targets(s, params);
  if (!hs) return std::unexpected(hs.error());
  // Only the first target is dimensioned; any others are ignored.
  if (hs->empty()) return std::unexpected(bad(id, "`handle` of an arc is required"));
  auto at = point_req(id, params, "at");
  if (!at) return std::unexpected(at.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(hs->front());
  // The type is tested apart from arc_pick, which gives none for both cases, so that a degenerate
  // arc gets its own message.
  if (!e || e->kind.get_if<doc::Arc>() == nullptr) return std::unexpected(bad(id, "object is not an arc"));
  const auto pick = arc_pick(*e);
  if (!pick) return std::unexpected(bad(id, "the arc has no radius to dimension"));
  auto added = add_dim(s, arclen_dim(s, *pick, *at));
  if (!added) return std::unexpected(added.error());
  return handle_result(*added);
}

}  // namespace kavrel::commands::annotate
