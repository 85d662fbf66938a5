// DIMLINEAR (also DIM) and DIMALIGNED: one dimension between two
// extension-line origins from two clicks or from a picked object.
//
// Call flow of LinearM:
//   first origin ─► second origin ─► dimension line location ─► Done
//   Enter at the first prompt ─► select object ─► dimension line location
//   (Rotated, Text/Mtext and Angle open sub-prompts that return where they were)
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/drawing.hpp"
#include "doc/prims.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::annotate {

namespace {

constexpr std::string_view kObjectMessage = "`object` must be a line, arc, circle or polyline segment";

// Vertical when the location lies beside the origins' box, else horizontal.
double auto_rotation(Vec2 a, Vec2 b, Vec2 at) {
  // The result is vertical only if the location is level with the box of the two origins and
  // outside it to the left or right. For (0, 0) and (10, 4), a location at (15, 2) gives pi/2,
  // while (15, 9) and (5, 2) give 0.
  const double xmin = std::min(a.x, b.x), xmax = std::max(a.x, b.x);
  const double ymin = std::min(a.y, b.y), ymax = std::max(a.y, b.y);
  if (ymin <= at.y && at.y <= ymax && (at.x < xmin || at.x > xmax)) return std::numbers::pi / 2;
  return 0;
}

// The state is tested in a fixed order: the rotation question, the text sub-dialogue, object
// selection, then the number of points. prompt() and input() must keep the same order, or an
// answer would go to a question that is not on screen.
class LinearM final : public Interactive {
 public:
  explicit LinearM(bool aligned) : aligned_(aligned) {}

  std::string name() const override { return aligned_ ? "DIMALIGNED" : "DIMLINEAR"; }

  Prompt prompt(const Session&) const override {
    if (asking_rotation_) {
      Accept a;
      a.number = true;
      a.enter = true;
      return Prompt::ask("Specify angle of dimension line", a);
    }
    if (auto p = text_.prompt()) return *p;
    if (selecting_) return Prompt::ask("Select object to dimension", accept_point_enter());
    if (points_.empty()) return Prompt::ask("Specify first extension line origin", accept_point_enter()).with_default("select object");
    if (points_.size() == 1) {
      Prompt p = Prompt::ask("Specify second extension line origin", accept_point_enter());
      p.base = points_[0];
      return p;
    }
    Prompt p = Prompt::ask("Specify dimension line location", accept_point_enter());
    // Once a rotation is fixed, the three keywords that set it are no longer offered. An aligned
    // dimension takes its direction from its origins and never offers them.
    if (!aligned_ && !rotation_) return std::move(p).kw({"Mtext", "Text", "Angle", "Horizontal", "Vertical", "Rotated"});
    return std::move(p).kw({"Mtext", "Text", "Angle"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (asking_rotation_) {
      if (const auto* t = in.as<Input::Text>()) {
        const doc::Drawing* d = s.drawing();
        const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
        const auto a = angles.direction(t->text);
        if (!a) {
          s.echo("Requires a valid angle.");
          // The question stays open after an unreadable angle. Any input other than text closes it
          // and keeps the former rotation.
          return Step::Continue;
        }
        rotation_ = *a;
      }
      asking_rotation_ = false;
      return Step::Continue;
    }
    // An open text or angle question takes the input before the points do, so Enter there answers
    // that question and does not cancel the command.
    if (text_.answer(s, in)) return Step::Continue;
    const auto* pt = in.as<Input::Point>();
    if (selecting_) {
      if (pt == nullptr) return Step::Continue;
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      if (!h) {
        s.echo("*Invalid selection*");
        return Step::Continue;
      }
      // The click is passed along so that a polyline gives the segment under it.
      const auto o = object_origins(s, *h, pt->p);
      if (!o) {
        s.echo("Object cannot be dimensioned this way.");
        return Step::Continue;
      }
      // Both origins are set at once, which takes the dialogue straight to the line location.
      points_ = {o->first, o->second};
      selecting_ = false;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      if (points_.empty()) {
        // Enter means "select an object" only while there is no origin yet. Later it cancels.
        selecting_ = true;
        return Step::Continue;
      }
      return Step::Cancelled;
    }
    if (pt != nullptr) {
      // Equal origins would measure nothing. The first origin is kept when the second is refused.
      if (points_.size() == 1 && coincide(points_[0], pt->p)) {
        return std::unexpected(EngineError::message("The second extension line origin must differ from the first."));
      }
      if (points_.size() < 2) {
        points_.push_back(pt->p);
        return Step::Continue;
      }
      auto h = add_dim(s, build(s, pt->p));
      if (!h) return std::unexpected(h.error());
      // The echo reads the last dimension, which add_dim() has just set.
      echo_text(s);
      return Step::Done;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Rotated") {
        asking_rotation_ = true;
      } else if (k->word == "Vertical") {
        // A fixed angle switches off the automatic choice, so the line stays vertical wherever the
        // location is clicked.
        rotation_ = std::numbers::pi / 2;
      } else if (k->word == "Horizontal") {
        rotation_ = 0.0;
      } else {
        // The remaining keywords, Mtext, Text and Angle, belong to the embedded sub-dialogue.
        text_.keyword(k->word);
      }
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    if (points_.size() == 1) return {doc::Line{{points_[0].x, points_[0].y, 0}, {c.x, c.y, 0}}};
    // The preview uses the same build() as the final click, so both show the same kind, rotation
    // and text.
    if (points_.size() == 2 && !selecting_) return {build(s, c)};
    return {};
  }

 private:
  doc::EntityKind build(const Session& s, Vec2 at) const {
    doc::DimKind kind;
    if (aligned_) {
      kind.v = doc::DimKind::Aligned{};
    } else {
      // This needs both origins. Without a fixed rotation it is chosen anew for each location, so
      // the preview can flip between horizontal and vertical as the cursor moves.
      kind.v = doc::DimKind::Linear{rotation_ ? *rotation_ : auto_rotation(points_[0], points_[1], at)};
    }
    return text_.apply(dim(s, kind, "", at, points_[0], points_[1]));
  }

  // Empty means that the location decides between horizontal and vertical. A stored 0 is a real
  // choice, namely horizontal.
  std::optional<double> rotation_;
  std::vector<Vec2> points_;
  DimText text_;
  bool aligned_ = false;
  bool selecting_ = false;
  bool asking_rotation_ = false;
};

}  // namespace

std::optional<std::pair<Vec2, Vec2>> object_origins(const Session& s, doc::Handle h, std::optional<Vec2> at) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::nullopt;
  std::optional<std::pair<Vec2, Vec2>> out;
  if (const auto* c = e->kind.get_if<doc::Circle>()) {
    const Vec2 ctr = c->center.xy();
    const double r = std::fabs(c->radius);
    // A circle is measured across its horizontal diameter: centre (5, 5) and radius 3 give (2, 5)
    // and (8, 5).
    out = std::pair{Vec2{ctr.x - r, ctr.y}, Vec2{ctr.x + r, ctr.y}};
  } else if (at && e->kind.get_if<doc::LwPolyline>() != nullptr) {
    // The segment under the pick, not the polyline's first one.
    if (const auto seg = segment_at(s, h, *at)) out = std::pair{seg->start(), seg->end()};
  } else {
    // Other objects give the ends of their first segment, and so does a polyline when there is no
    // pick point. An object without segments leaves the result empty.
    for (const doc::Prim& p : doc::prims(e->kind)) {
      if (const auto* sg = std::get_if<doc::Prim::Seg>(&p.v)) {
        out = std::pair{sg->seg.start(), sg->seg.end()};
        break;
      }
    }
  }
  // A zero-length piece (or a circle of no radius) measures nothing.
  if (out && (coincide(out->first, out->second) || !out->first.is_finite() || !out->second.is_finite())) return std::nullopt;
  return out;
}

MachinePtr make_linear(const Session&) { return std::make_unique<LinearM>(/*aligned=*/false); }
MachinePtr make_aligned(const Session&) { return std::make_unique<LinearM>(/*aligned=*/true); }

Run run_linear(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimlinear";
  Vec2 p1, p2;
  const JsonValue* obj = params.is_object() ? params.find("object") : nullptr;
  const std::optional<doc::Handle> h = obj != nullptr ? handle_value(*obj) : std::nullopt;
  // A readable object handle takes precedence, and p1 and p2 are then not looked at. Otherwise
  // both points are required.
  if (h) {
    // A script has no click, so a polyline is measured by its first segment.
    const auto o = object_origins(s, *h, std::nullopt);
    if (!o) return std::unexpected(bad(id, kObjectMessage));
    p1 = o->first;
    p2 = o->second;
  } else {
    auto a = point_req(id, params, "p1");
    if (!a) return std::unexpected(a.error());
    auto b = point_req(id, params, "p2");
    if (!b) return std::unexpected(b.error());
    p1 = *a;
    p2 = *b;
  }
  auto at = point_req(id, params, "at");
  if (!at) return std::unexpected(at.error());
  if (coincide(p1, p2)) return std::unexpected(bad(id, "`p1` and `p2` must differ"));
  // The automatic rotation is only the starting value. A numeric `rotation`, given in degrees,
  // replaces it, so 90 makes the line vertical wherever `at` lies.
  double rot = auto_rotation(p1, p2, *at);
  if (const JsonValue* r = params.is_object() ? params.find("rotation") : nullptr; r != nullptr && r->if_number()) {
    rot = r->if_number()->as_f64() * kDeg;
    // The check comes after the conversion, so it covers the value that is really stored.
    if (!std::isfinite(rot)) return std::unexpected(bad(id, "`rotation` must be a finite number"));
  }
  std::string text(str_param(params, "text").value_or(""));
  auto added = add_dim(s, dim(s, doc::DimKind{doc::DimKind::Linear{rot}}, std::move(text), *at, p1, p2));
  if (!added) return std::unexpected(added.error());
  return handle_result(*added);
}

Run run_aligned(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimaligned";
  auto p1 = point_req(id, params, "p1");
  if (!p1) return std::unexpected(p1.error());
  auto p2 = point_req(id, params, "p2");
  if (!p2) return std::unexpected(p2.error());
  auto at = point_req(id, params, "at");
  if (!at) return std::unexpected(at.error());
  // An aligned dimension runs along the line from p1 to p2, and coinciding points would give it no
  // direction.
  if (coincide(*p1, *p2)) return std::unexpected(bad(id, "`p1` and `p2` must differ"));
  std::string text(str_param(params, "text").value_or(""));
  // No angle is stored with this kind, because the direction follows from the two origins. `at`
  // sets only where the dimension line goes.
  auto added = add_dim(s, dim(s, doc::DimKind{doc::DimKind::Aligned{}}, std::move(text), *at, *p1, *p2));
  if (!added) return std::unexpected(added.error());
  return handle_result(*added);
}

}  // namespace kavrel::commands::annotate
