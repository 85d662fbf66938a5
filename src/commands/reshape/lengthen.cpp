// LENGTHEN: measuring open objects and changing their length at the end
// nearer a pick, by a distance, an angle, a percentage, to a total, or
// dynamically to a point; the scripted form and the interactive machine
// share the geometry and the writer.
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::reshape {

namespace {

using doc::EntityKind;
using geom::Vec2;
using Kind = LengthenMode::Kind;

// Computes a new end for an open object and writes the object back under its handle. lengthen_kind
// sends each kind to its own routine and returns new geometry without touching the drawing;
// measure_len gives the length and, for arcs, the angle. run_lengthen makes one change or
// measurement from JSON parameters, while LengthenM collects a mode and picks step by step and
// keeps an undo list. Both write through set_kind. Angles are radians inside and degrees in
// parameters and messages.
constexpr double kCircle = 2 * std::numbers::pi;
// Degrees in one radian: dividing turns degrees into radians, as 90 / 57.2958 = 1.5708, and
// multiplying goes back.
constexpr double kDegrees = 57.29577951308232;

// Folds an angle into one turn and maps NaN and infinity to 0, so that they do not spread into the
// sweep.
double turn(double a) { return std::isfinite(a) ? geom::norm_angle(a) : 0.0; }

EngineError too_short() { return other("Lengthening would make the object zero length or negative."); }
EngineError arcs_only() { return other("Angle options apply to arcs."); }
EngineError not_lengthenable() { return other("Select a line, arc, open polyline, elliptical arc or open spline."); }

// The end f stays, the end m moves along the line, and n is the new distance between them.
std::expected<EntityKind, EngineError> lengthen_line(const doc::Line& l, std::optional<Vec2> pick,
                                                     const LengthenMode& mode) {
  const Vec2 a{l.a.x, l.a.y};
  const Vec2 b{l.b.x, l.b.y};
  const bool at_end = curve_edits::end_moves(a, b, pick);
  const Vec2 f = at_end ? a : b;
  const Vec2 m = at_end ? b : a;
  const double len = m.dist(f);
  // Written as a negated comparison so that a NaN length is refused too; the division below needs
  // a real length.
  if (!(len > 1e-9)) return std::unexpected(other("Zero-length line."));
  const Vec2 u = (m - f) / len;
  double n = 0;
  // For a length of 10, a delta of 2.5 gives 12.5 and 150 percent gives 15. A target point counts
  // by its projection on the line: from (0,0) toward (10,0), the point (14,3) gives 14.
  switch (mode.kind) {
    case Kind::Delta: n = len + mode.value; break;
    case Kind::Percent: n = len * mode.value / 100; break;
    case Kind::Total: n = mode.value; break;
    case Kind::To: n = u.dot(mode.to - f); break;
    default: return std::unexpected(arcs_only());
  }
  // A delta of -12 on a length of 10 gives -2 and is refused here, as the moving end would pass
  // the fixed one.
  if (!std::isfinite(n) || !(n > 1e-12)) return std::unexpected(too_short());
  const Vec2 moved = f + u * n;
  // Both ends are written with z = 0, including the one that does not move.
  doc::Line out{{a.x, a.y, 0}, {b.x, b.y, 0}};
  (at_end ? out.b : out.a) = {moved.x, moved.y, 0};
  return EntityKind(out);
}

// Everything is turned into a sweep angle n, and then one end angle is set from the other.
std::expected<EntityKind, EngineError> lengthen_arc(const doc::Arc& arc, std::optional<Vec2> pick,
                                                    const LengthenMode& mode) {
  const double s = turn(arc.start);
  const double e = turn(arc.end);
  const double r = std::fabs(arc.radius);
  const double w0 = turn(e - s);
  // Equal start and end angles mean a full circle, not an empty arc.
  const double w = w0 > 1e-9 ? w0 : kCircle;
  const Vec2 c{arc.center.x, arc.center.y};
  const bool at_end = curve_edits::end_moves(c + Vec2::polar(s) * r, c + Vec2::polar(e) * r, pick);
  double n = 0;
  // Keeps the divisions defined for a zero radius. A length of 1 then becomes an angle of 1e300,
  // which the range test refuses.
  const double rr = std::max(r, 1e-300);
  switch (mode.kind) {
    // A length along the arc is divided by the radius: with radius 2 and a sweep of 1, a delta of
    // 1 gives 1.5 radians.
    case Kind::Delta: n = w + mode.value / rr; break;
    case Kind::DeltaAngle: n = w + mode.value; break;
    case Kind::Percent: n = w * mode.value / 100; break;
    case Kind::Total: n = mode.value / rr; break;
    case Kind::TotalAngle: n = mode.value; break;
    case Kind::To: {
      // Only the direction of the point from the centre matters, not its distance. The sweep runs
      // from the fixed end to that direction.
      const double theta = turn((mode.to - c).angle());
      n = at_end ? turn(theta - s) : turn(e - theta);
      break;
    }
  }
  // The sweep must lie strictly between nothing and a full circle. A target point has the wider
  // lower margin of 1e-9, since one in the direction of the fixed end gives a sweep near zero.
  const bool ok = std::isfinite(n) && n > 1e-12 && n < kCircle - 1e-9 && (mode.kind != Kind::To || n > 1e-9);
  if (!ok) return std::unexpected(other("The new arc would be zero length or a full circle."));
  doc::Arc out{{c.x, c.y, 0}, r, s, e};
  if (at_end) {
    out.end = turn(s + n);
  } else {
    // Moving the start keeps the end and goes back from it by the new sweep.
    out.start = turn(e - n);
  }
  return EntityKind(out);
}

// Needs at least two vertices, which lengthen_kind checks. Only the end segment changes length;
// the other vertices keep their places.
std::expected<EntityKind, EngineError> lengthen_polyline(const doc::LwPolyline& pl, std::optional<Vec2> pick,
                                                         const LengthenMode& mode) {
  const double total = geom::Polyline{pl.vertices, false}.len();
  const bool at_end = curve_edits::end_moves(pl.vertices.front().p, pl.vertices.back().p, pick);
  // Reversed when the start moves, so that the moving end is the last vertex in both cases.
  std::vector<geom::PolyVertex> vs =
      at_end ? pl.vertices : curves::reverse_vertices(pl.vertices, false);
  const std::size_t k = vs.size();
  // The last span's bulge sits on the vertex before the end. Arcs elsewhere in the polyline are
  // accepted and count toward the total.
  if (std::fabs(vs[k - 2].bulge) > 1e-12) {
    return std::unexpected(other("The end segment is an arc; explode the polyline or use an open line end."));
  }
  const Vec2 q = vs[k - 2].p;
  const Vec2 e = vs[k - 1].p;
  const double n0 = e.dist(q);
  if (!(n0 > 1e-9)) return std::unexpected(other("Zero-length end segment."));
  const Vec2 u = (e - q) / n0;
  double n = 0;
  switch (mode.kind) {
    case Kind::Delta: n = n0 + mode.value; break;
    // Percent and total refer to the whole polyline, and the end segment takes the full
    // difference. With a total of 20 and an end segment of 5, 110 percent adds 2 and gives 7,
    // while a total of 14 gives -1 and is refused.
    case Kind::Percent: n = n0 + (total * mode.value / 100 - total); break;
    case Kind::Total: n = n0 + (mode.value - total); break;
    case Kind::To: n = u.dot(mode.to - q); break;
    default: return std::unexpected(arcs_only());
  }
  if (!std::isfinite(n) || !(n > 1e-12)) return std::unexpected(too_short());
  vs[k - 1].p = q + u * n;
  doc::LwPolyline out = pl;
  out.closed = false;
  // Reversed back, so the polyline keeps its original direction.
  out.vertices = at_end ? std::move(vs) : curves::reverse_vertices(vs, false);
  return EntityKind(std::move(out));
}

}  // namespace

// Closed polylines and those with fewer than two vertices match no branch and end in the error.
std::expected<EntityKind, EngineError> lengthen_kind(const EntityKind& kind, std::optional<Vec2> pick,
                                                     const LengthenMode& mode) {
  if (const auto* l = kind.get_if<doc::Line>()) return lengthen_line(*l, pick, mode);
  if (const auto* a = kind.get_if<doc::Arc>()) return lengthen_arc(*a, pick, mode);
  if (const auto* pl = kind.get_if<doc::LwPolyline>(); pl != nullptr && !pl->closed && pl->vertices.size() >= 2) {
    return lengthen_polyline(*pl, pick, mode);
  }
  if (const auto* el = kind.get_if<doc::Ellipse>()) return curve_edits::lengthen_ellipse(*el, pick, mode);
  if (const auto* sp = kind.get_if<geom::Spline>()) return curve_edits::lengthen_spline(*sp, pick, mode);
  return std::unexpected(not_lengthenable());
}

// The angle is filled in for arcs only. A spline that is not valid falls through to the chain, and
// the result is empty if that cannot be built either.
std::optional<LengthMeasure> measure_len(const EntityKind& kind) {
  if (const auto* a = kind.get_if<doc::Arc>()) {
    const double w0 = turn(a->end - a->start);
    const double w = w0 > 1e-9 ? w0 : kCircle;
    return LengthMeasure{std::fabs(a->radius) * w, w};
  }
  if (const auto* el = kind.get_if<doc::Ellipse>()) return LengthMeasure{curve_edits::ellipse_length(*el), {}};
  if (const auto* sp = kind.get_if<geom::Spline>(); sp != nullptr && sp->is_valid()) {
    const auto [t0, t1] = sp->domain();
    return LengthMeasure{sp->length_between(t0, t1), {}};
  }
  if (const auto chain = curves::Chain::of(kind)) return LengthMeasure{chain->len(), {}};
  return std::nullopt;
}

namespace {

// JSON has no notation for NaN or infinity.
JsonValue number_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// The first key holding a finite number wins, in the order listed, and `to` is looked at last; an
// unusable value is passed over like an absent one. An empty result makes run_lengthen measure
// instead of change.
std::optional<LengthenMode> mode_of(const JsonValue& p) {
  if (p.if_object() == nullptr) return std::nullopt;
  const std::pair<const char*, Kind> keys[] = {{"delta", Kind::Delta},
                                               {"deltaAngle", Kind::DeltaAngle},
                                               {"percent", Kind::Percent},
                                               {"total", Kind::Total},
                                               {"totalAngle", Kind::TotalAngle}};
  for (const auto& [key, kind] : keys) {
    const JsonValue* v = p.find(key);
    const auto d = v != nullptr ? v->as_f64() : std::nullopt;
    if (!d || !std::isfinite(*d)) continue;
    const bool angle = kind == Kind::DeltaAngle || kind == Kind::TotalAngle;
    return LengthenMode{kind, angle ? *d / kDegrees : *d, {}};
  }
  if (const auto to = point_param(p, "to")) return LengthenMode{Kind::To, 0, *to};
  return std::nullopt;
}

// The entity must come from the open drawing, which is used here without a null test. A layer that
// is not found counts as unlocked.
bool on_locked_layer(const Session& s, const doc::Entity& e) {
  const doc::Layer* l = s.drawing()->layer(e.common.layer);
  return l != nullptr && l->locked;
}

}  // namespace

// Uses the first target only and ignores the rest.
std::expected<JsonValue, EngineError> run_lengthen(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad("lengthen", "`handle` is required"));
  auto e = curves::entity(s, targets->front());
  if (!e) return std::unexpected(e.error());
  const auto mode = mode_of(p);
  // Measuring comes before the lock test, so objects on locked layers can still be measured.
  if (!mode) {
    const auto m = measure_len(e->kind);
    if (!m) return std::unexpected(other("Cannot measure that object."));
    return JsonValue(JsonObject{{"length", number_or_null(m->length)},
                                {"angle", m->angle ? number_or_null(*m->angle * kDegrees) : JsonValue(nullptr)}});
  }
  if (on_locked_layer(s, *e)) return std::unexpected(other("The object is on a locked layer."));
  auto kind = lengthen_kind(e->kind, point_param(p, "pick"), *mode);
  if (!kind) return std::unexpected(kind.error());
  // Measured before the write, because set_kind is given the kind by move.
  const auto m = measure_len(*kind);
  if (auto ok = set_kind(s, e->handle, std::move(*kind)); !ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"handle", JsonValue(e->handle.hex())},
                              {"length", m ? number_or_null(m->length) : JsonValue(nullptr)}});
}

// [SECTION] The LENGTHEN machine

namespace {

bool word_is(const Input& in, std::string_view w) {
  const auto* kw = in.as<Input::Keyword>();
  return kw != nullptr && ascii_iequals(kw->word, w);
}

// The dialogue runs on state_: 0 measures or takes an option, 1 to 5 read a value, 6 picks an
// object to change, and 7 takes its new end point in dynamic mode. prompt() and input() switch on
// the same numbers and must be changed together.
class LengthenM final : public Interactive {
 public:
  std::string name() const override { return "LENGTHEN"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    s.set_selection({});
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    const Accept num = draw::accept_number_enter();
    const Accept pt = draw::accept_point_enter();
    switch (state_) {
      case 0:
        return Prompt::ask("Select an object to measure", pt)
            .kw({"DElta", "Percent", "Total", "DYnamic"})
            .with_default("DYnamic");
      case 1: return Prompt::ask("Enter delta length", num).kw({"Angle"}).with_default("0.0000");
      case 2: return Prompt::ask("Enter delta angle", num).with_default("0");
      case 3: return Prompt::ask("Enter percentage length", num).with_default("100.0000");
      case 4: return Prompt::ask("Specify total length", num).kw({"Angle"}).with_default("1.0000");
      case 5: return Prompt::ask("Specify total angle", num).with_default("57");
      case 6: return Prompt::ask("Select an object to change", pt).kw({"Undo"});
      default: return Prompt::ask("Specify new end point", pt);
    }
  }

  // An error leaves state_ as it was, so the same question still applies.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* pt = in.as<Input::Point>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    switch (state_) {
      case 0: {
        if (pt != nullptr) {
          auto e = picked(s, pt->p);
          if (!e) return std::unexpected(e.error());
          const auto m = measure_len(e->kind);
          if (!m) {
            s.echo("Cannot measure that object.");
          } else if (m->angle) {
            s.echo("Current length: " + fmt_fixed(m->length, 4) + ", included angle: " + fmt_fixed(*m->angle * kDegrees, 0));
          } else {
            s.echo("Current length: " + fmt_fixed(m->length, 4));
          }
          // Measuring stays in state 0, so several objects can be measured before an option is
          // chosen.
          return Step::Continue;
        }
        if (word_is(in, "DElta")) return to(1);
        if (word_is(in, "Total")) return to(4);
        if (word_is(in, "Percent")) return to(3);
        // Enter means the option that the prompt offers as its default.
        if (enter || word_is(in, "DYnamic")) {
          dynamic_ = true;
          return to(6);
        }
        return std::unexpected(other("Invalid input."));
      }
      case 1: {
        if (word_is(in, "Angle")) return to(2);
        const auto d = text != nullptr ? units::parse_distance(text->text) : std::nullopt;
        if (!d) return std::unexpected(other("Requires a distance."));
        // A negative delta is accepted and shortens the object; percentages and totals must be
        // above zero.
        return chosen(Kind::Delta, *d);
      }
      // Both angle questions read the same kind of input, and the state tells whether the value is
      // a change or a total.
      case 2:
      case 5: {
        const auto a = text != nullptr ? angle_of(s, text->text) : std::nullopt;
        if (!a) return std::unexpected(other("Requires an angle."));
        return chosen(state_ == 2 ? Kind::DeltaAngle : Kind::TotalAngle, *a);
      }
      case 3: {
        const auto d = text != nullptr ? units::parse_distance(text->text) : std::nullopt;
        if (!d || !(*d > 0)) return std::unexpected(other("Requires a positive percentage."));
        return chosen(Kind::Percent, *d);
      }
      case 4: {
        if (word_is(in, "Angle")) return to(5);
        const auto d = text != nullptr ? units::parse_distance(text->text) : std::nullopt;
        if (!d || !(*d > 0)) return std::unexpected(other("Requires a positive length."));
        return chosen(Kind::Total, *d);
      }
      case 6: {
        if (enter) return Step::Done;
        // Undo is the only keyword this prompt offers, so the word itself is not compared.
        if (in.as<Input::Keyword>() != nullptr) return undo(s);
        if (pt == nullptr) return std::unexpected(other("Invalid input."));
        auto e = picked(s, pt->p);
        if (!e) return std::unexpected(e.error());
        if (on_locked_layer(s, *e)) return std::unexpected(other("The object is on a locked layer."));
        if (dynamic_) {
          // The handle and the first pick are kept for state 7: the pick decides which end moves,
          // the next point where it goes.
          object_ = e->handle;
          pick_ = pt->p;
          return to(7);
        }
        if (!mode_) return std::unexpected(other("No lengthen mode."));
        if (auto ok = change(s, *e, pt->p, *mode_); !ok) return std::unexpected(ok.error());
        return Step::Continue;
      }
      default: {
        if (enter) return Step::Done;
        if (pt == nullptr) return std::unexpected(other("Invalid input."));
        // Read again by handle, since only the handle was kept between the two inputs.
        auto e = curves::entity(s, object_);
        if (!e) return std::unexpected(e.error());
        if (auto ok = change(s, *e, pick_, LengthenMode{Kind::To, 0, pt->p}); !ok) return std::unexpected(ok.error());
        return to(6);
      }
    }
  }

  // Uses the same calculation as the real change with the cursor as target. Where that would fail,
  // nothing is drawn.
  std::vector<EntityKind> preview(const Session& s, Vec2 c) const override {
    if (state_ != 7) return {};
    auto e = curves::entity(s, object_);
    if (!e) return {};
    auto k = lengthen_kind(e->kind, pick_, LengthenMode{Kind::To, 0, c});
    if (!k) return {};
    return {std::move(*k)};
  }

 private:
  Step to(int state) {
    state_ = state;
    return Step::Continue;
  }
  Step chosen(Kind kind, double value) {
    mode_ = LengthenMode{kind, value, {}};
    return to(6);
  }
  // Reads the text in the drawing's angle units, or with units 0 when no drawing is open, and
  // returns radians.
  static std::optional<double> angle_of(const Session& s, std::string_view text) {
    const int aunits = s.drawing() != nullptr ? AngleSettings::from_header(*s.drawing()->header).aunits : 0;
    const auto a = units::parse_units(text, aunits);
    if (a.kind == units::ParsedAngle::Kind::None) return std::nullopt;
    return a.radians;
  }
  static std::expected<doc::Entity, EngineError> picked(Session& s, Vec2 p) {
    const auto h = curves::pick_at(s, p.x, p.y);
    if (!h) return std::unexpected(other("*Invalid selection*"));
    return curves::entity(s, *h);
  }
  // The old geometry goes on the undo list only after the write has succeeded, so a refused change
  // leaves nothing to undo.
  std::expected<void, EngineError> change(Session& s, const doc::Entity& e, Vec2 pick, const LengthenMode& mode) {
    auto k = lengthen_kind(e.kind, pick, mode);
    if (!k) return std::unexpected(k.error());
    if (auto ok = set_kind(s, e.handle, std::move(*k)); !ok) return ok;
    undo_.emplace_back(e.handle, e.kind);
    return {};
  }
  // Restores the latest change first; with an empty list it does nothing and the command goes on.
  std::expected<Step, EngineError> undo(Session& s) {
    if (undo_.empty()) return Step::Continue;
    auto [h, kind] = std::move(undo_.back());
    undo_.pop_back();
    if (auto ok = set_kind(s, h, std::move(kind)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  // Set by chosen() before state 6; dynamic mode leaves it empty and sets dynamic_ instead.
  std::optional<LengthenMode> mode_;
  int state_ = 0;
  doc::Handle object_;
  Vec2 pick_;
  // Handles with their geometry before each change, oldest first, kept for this run of the
  // command.
  std::vector<std::pair<doc::Handle, EntityKind>> undo_;
  bool dynamic_ = false;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_lengthen(const Session&) {
  return std::make_unique<LengthenM>();
}

}  // namespace kavrel::commands::reshape
