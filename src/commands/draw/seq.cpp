// ARC and its construction variants, and the three point/diameter circle
// variants: one sequence machine that collects up to three points or values
// in the order its variant fixes, the tangential continuation, and their
// JSON forms.
//
// Call flow of SeqM: begin ─► { step prompt ─► point | typed value |
// keyword (switches variant) }* ─► build ─► add ─► Done
//   Enter at the very first ARC prompt ─► continuation ─► end point ─► Done
#include <cmath>
#include <variant>

#include "commands/draw/draw.hpp"
#include "commands/finite_number.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// Builds arcs and circles from an ordered list of points and numbers, interactively or from JSON.
// In SeqM the variant fixes the meaning of each position: step_of describes the question,
// value_from_point or typed_value turns the answer into a value, and build makes the entity once
// needed values are there. Keywords change the variant but keep the values already given. The
// tangential continuation is shared by SeqM and ArcContinueM, and the run functions construct
// their geometry directly from named keys without using the machine.
enum class ArcV : std::uint8_t {
  ThreePoints,
  StartEnd,
  StartCenterEnd,
  StartCenterAngle,
  StartCenterLength,
  StartEndAngle,
  StartEndDirection,
  StartEndRadius,
  CenterStartEnd,
  CenterStartAngle,
  CenterStartLength,
  CircleCenterDiameter,
  CircleTwoPoints,
  CircleThreePoints,
};

// Relies on the enum order: the circle variants have to stay together at the end, and an arc
// variant added after them would be taken for a circle.
bool makes_circle(ArcV v) { return v >= ArcV::CircleCenterDiameter; }
// Number of values that completes a variant. The last question is therefore at position 1 for two
// of the circles and at position 2 for everything else.
std::size_t needed(ArcV v) { return v == ArcV::CircleCenterDiameter || v == ArcV::CircleTwoPoints ? 2 : 3; }

using SeqValue = std::variant<Vec2, double>;

// What an answer means: a location, the angle of a pick seen from the base point, the angle
// between a reference point and the pick around the base, or the distance from the base. The last
// three can also be typed.
enum class StepKind : std::uint8_t { Point, Direction, Included, Distance };

// One question of a variant. The defaults describe a plain point, so point steps give only their
// text.
struct StepDef {
  std::string_view text;
  StepKind kind = StepKind::Point;
  // For the angle and distance kinds, this has to name a position that already holds a point;
  // otherwise a pick gives no value.
  std::size_t base = 0;  // positions (0-based) of earlier values
  // Read only for Included, where it names the point at which the angle starts.
  std::size_t ref = 0;
};

// Position i here must mean the same as in build, since the answers are stored without labels and
// told apart by index alone.
StepDef step_of(ArcV v, std::size_t i) {
  constexpr std::string_view start = "Specify start point of arc";
  constexpr std::string_view second = "Specify second point of arc";
  constexpr std::string_view end = "Specify end point of arc";
  constexpr std::string_view center = "Specify center point of arc";
  switch (v) {
    case ArcV::ThreePoints:
      return {i == 0 ? start : i == 1 ? second : end};
    case ArcV::StartEnd:
      return {i == 0 ? start : i == 1 ? end : center};
    case ArcV::StartCenterEnd:
      return {i == 0 ? start : i == 1 ? center : end};
    case ArcV::StartCenterAngle:
      if (i < 2) return {i == 0 ? start : center};
      // The angle is measured around the center, value 1, beginning at the start point, value 0.
      return {"Specify included angle", StepKind::Included, 1, 0};
    case ArcV::StartCenterLength:
      if (i < 2) return {i == 0 ? start : center};
      // The chord runs from the start point, so the pick is measured from value 0 and not from the
      // center.
      return {"Specify length of chord", StepKind::Distance, 0, 0};
    case ArcV::StartEndAngle:
      if (i < 2) return {i == 0 ? start : end};
      // A pick counts as the angle of the line from the start point to the cursor; there is no
      // center yet to measure around.
      return {"Specify included angle", StepKind::Direction, 0, 0};
    case ArcV::StartEndDirection:
      if (i < 2) return {i == 0 ? start : end};
      return {"Specify tangent direction for the start point of arc", StepKind::Direction, 0, 0};
    case ArcV::StartEndRadius:
      if (i < 2) return {i == 0 ? start : end};
      // A picked radius is the distance from the end point, value 1.
      return {"Specify radius of arc", StepKind::Distance, 1, 0};
    case ArcV::CenterStartEnd:
      return {i == 0 ? center : i == 1 ? start : end};
    case ArcV::CenterStartAngle:
      if (i < 2) return {i == 0 ? center : start};
      // Center and start have changed places compared with the start-first variant, so base and
      // ref are swapped too.
      return {"Specify included angle", StepKind::Included, 0, 1};
    case ArcV::CenterStartLength:
      if (i < 2) return {i == 0 ? center : start};
      return {"Specify length of chord", StepKind::Distance, 1, 0};
    case ArcV::CircleCenterDiameter:
      if (i == 0) return {"Specify center point for circle"};
      // The distance from the center to the pick is the whole diameter: a pick 4 away gives radius
      // 2.
      return {"Specify diameter of circle", StepKind::Distance, 0, 0};
    case ArcV::CircleTwoPoints:
      return {i == 0 ? "Specify first end point of circle's diameter"
                     : "Specify second end point of circle's diameter"};
    case ArcV::CircleThreePoints:
      return {i == 0   ? "Specify first point on circle"
              : i == 1 ? "Specify second point on circle"
                       : "Specify third point on circle"};
  }
  std::unreachable();
}

// The word is compared exactly, including case, with the keyword that comes in.
struct KeywordSwitch {
  std::string_view word;
  ArcV to;
};

// The keywords offered at a position and the variant each selects.
std::vector<KeywordSwitch> keywords_at(ArcV v, std::size_t i) {
  if (v == ArcV::ThreePoints && i == 0) return {{"Center", ArcV::CenterStartEnd}};
  if (v == ArcV::ThreePoints && i == 1) return {{"Center", ArcV::StartCenterEnd}, {"End", ArcV::StartEnd}};
  if (v == ArcV::StartEnd && i == 2) {
    // All three targets begin with start and end, so only the last question changes.
    return {{"Angle", ArcV::StartEndAngle}, {"Direction", ArcV::StartEndDirection}, {"Radius", ArcV::StartEndRadius}};
  }
  if (v == ArcV::StartCenterEnd && i == 2) {
    return {{"Angle", ArcV::StartCenterAngle}, {"chord Length", ArcV::StartCenterLength}};
  }
  if (v == ArcV::CenterStartEnd && i == 2) {
    return {{"Angle", ArcV::CenterStartAngle}, {"chord Length", ArcV::CenterStartLength}};
  }
  return {};
}

// Gives null both for a position not yet filled and for one that holds a number. The pointer
// refers into the vector and must not be kept across a push_back.
const Vec2* point_at(const std::vector<SeqValue>& vals, std::size_t i) {
  return i < vals.size() ? std::get_if<Vec2>(&vals[i]) : nullptr;
}
const double* number_at(const std::vector<SeqValue>& vals, std::size_t i) {
  return i < vals.size() ? std::get_if<double>(&vals[i]) : nullptr;
}

// Angle of p as seen from base, in radians. A pick exactly on the base gives atan2(0, 0), which is
// 0 and not an error.
double angle_to(Vec2 p, Vec2 base) { return curves::reduce(std::atan2(p.y - base.y, p.x - base.x)); }

doc::EntityKind arc_kind(const geom::Arc& a) { return doc::Arc{{a.center.x, a.center.y, 0}, a.radius, a.start, a.end}; }

// Shared by input and preview, so the shape shown is the shape created. It yields nothing if
// values are too few, of the wrong type, or do not define a curve.
std::optional<doc::EntityKind> build(ArcV v, const std::vector<SeqValue>& vals) {
  if (vals.size() < needed(v)) return std::nullopt;
  const Vec2* p1 = point_at(vals, 0);
  const Vec2* p2 = point_at(vals, 1);
  const Vec2* p3 = point_at(vals, 2);
  const double* n2 = number_at(vals, 1);
  const double* n3 = number_at(vals, 2);
  std::optional<geom::Arc> arc;
  switch (v) {
    case ArcV::ThreePoints:
      if (p1 && p2 && p3) arc = geom::Arc::from_3_points(*p1, *p2, *p3);
      break;
    case ArcV::StartEnd:
      // This variant stores start, end, center, while the constructor takes start, center, end;
      // hence the third value comes second.
      if (p1 && p2 && p3) arc = geom::Arc::from_start_center_end(*p1, *p3, *p2);
      break;
    case ArcV::StartCenterEnd:
      if (p1 && p2 && p3) arc = geom::Arc::from_start_center_end(*p1, *p2, *p3);
      break;
    case ArcV::CenterStartEnd:
      // Stored as center, start, end, so the first two values are exchanged.
      if (p1 && p2 && p3) arc = geom::Arc::from_start_center_end(*p2, *p1, *p3);
      break;
    case ArcV::StartCenterAngle:
      if (p1 && p2 && n3) arc = curves::arc_sca(*p1, *p2, *n3);
      break;
    case ArcV::StartCenterLength:
      if (p1 && p2 && n3) arc = curves::arc_scl(*p1, *p2, *n3);
      break;
    case ArcV::CenterStartAngle:
      // Center-first order again: the start point is value 1 and the center value 0.
      if (p1 && p2 && n3) arc = curves::arc_sca(*p2, *p1, *n3);
      break;
    case ArcV::CenterStartLength:
      if (p1 && p2 && n3) arc = curves::arc_scl(*p2, *p1, *n3);
      break;
    case ArcV::StartEndAngle:
      if (p1 && p2 && n3) arc = curves::arc_sea(*p1, *p2, *n3);
      break;
    case ArcV::StartEndDirection:
      // The stored number is an angle in radians; polar turns it into the tangent vector the
      // construction takes.
      if (p1 && p2 && n3) arc = curves::arc_sed(*p1, *p2, Vec2::polar(*n3));
      break;
    case ArcV::StartEndRadius:
      if (p1 && p2 && n3) arc = curves::arc_ser(*p1, *p2, *n3);
      break;
    case ArcV::CircleCenterDiameter:
      // The sign of a typed diameter is dropped: -4 gives radius 2. Zero is refused.
      if (p1 && n2 && std::isfinite(*n2) && std::abs(*n2) > 1e-12) return circle_kind(*p1, std::abs(*n2) / 2);
      return std::nullopt;
    case ArcV::CircleTwoPoints:
      if (p1 && p2) {
        const double r = p1->dist(*p2) / 2;
        // The two points are ends of a diameter, so the center is their midpoint: (0,0) and (6,0)
        // give center (3,0) and radius 3.
        if (r > 1e-12) return circle_kind((*p1 + *p2) / 2, r);
      }
      return std::nullopt;
    case ArcV::CircleThreePoints:
      if (p1 && p2 && p3) {
        if (const auto c = geom::Circle::from_3_points(*p1, *p2, *p3)) return circle_kind(c->center, c->radius);
      }
      return std::nullopt;
  }
  // Common test for all arc variants, as the circles have returned above. The negated comparison
  // also refuses a NaN radius.
  if (!arc || !arc->center.is_finite() || !std::isfinite(arc->radius) || !(arc->radius > 1e-12)) return std::nullopt;
  return arc_kind(*arc);
}

// What a picked point answers at step i.
std::optional<SeqValue> value_from_point(const StepDef& st, const std::vector<SeqValue>& vals, Vec2 p) {
  if (st.kind == StepKind::Point) return p;
  const Vec2* base = point_at(vals, st.base);
  // Without a base point there is nothing to measure from, so the pick gives no value and input
  // simply keeps waiting.
  if (base == nullptr) return std::nullopt;
  switch (st.kind) {
    case StepKind::Point:
      break;
    case StepKind::Direction:
      return angle_to(p, *base);
    case StepKind::Included: {
      const Vec2* ref = point_at(vals, st.ref);
      if (ref == nullptr) return std::nullopt;
      // With center (0,0), start (1,0) and a pick at (0,1) this is 90 degrees minus 0, a quarter
      // turn in radians.
      return curves::reduce(angle_to(p, *base) - angle_to(*ref, *base));
    }
    case StepKind::Distance:
      return p.dist(*base);
  }
  return std::nullopt;
}

// A continued arc: from a start point along a tangent direction.
struct Continuation {
  Vec2 start;
  // Tangent direction at start. The new arc leaves along it, which makes the joint with the
  // previous curve smooth.
  Vec2 dir;
};

Prompt continue_prompt(const Continuation& c) {
  Prompt p = Prompt::ask("Specify end point of arc (hold Ctrl to switch direction)", accept_point_enter());
  p.base = c.start;
  return p;
}

// Handles the single question of a continuation for both machines. A point that gives no arc
// leaves the continuation unchanged, so another point can be tried.
[[nodiscard]] std::expected<Step, EngineError> continue_input(Session& s, const Continuation& c, const Input& in) {
  if (const auto* pt = in.as<Input::Point>()) {
    const auto arc = curves::arc_sed(c.start, pt->p, c.dir);
    if (!arc) return std::unexpected(EngineError::message("Invalid end point."));
    auto h = add(s, arc_kind(*arc));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }
  if (in.is<Input::Enter>()) return Step::Cancelled;
  return std::unexpected(EngineError::message("Point required."));
}

// While the cursor is where no arc exists, nothing is drawn and no error is raised.
std::vector<doc::EntityKind> continue_preview(const Continuation& c, Vec2 cursor) {
  if (const auto arc = curves::arc_sed(c.start, cursor, c.dir)) return {arc_kind(*arc)};
  return {};
}

// The number of stored values is the current step, so no separate counter can drift away from
// them.
class SeqM final : public Interactive {
 public:
  explicit SeqM(ArcV v) : variant_(v) {}

  // Keywords lead only from arc variants to arc variants, so the name does not change during a
  // command.
  std::string name() const override { return makes_circle(variant_) ? "CIRCLE" : "ARC"; }

  Prompt prompt(const Session&) const override {
    // Once a continuation is set it takes over here, in input and in preview; the variant and
    // values no longer matter.
    if (cont_) return continue_prompt(*cont_);
    const std::size_t i = values_.size();
    const StepDef st = step_of(variant_, i);
    // Numbers are accepted only where a pick stands for an angle or a length; a point step takes a
    // point or Enter.
    Prompt p = Prompt::ask(std::string(st.text),
                           st.kind == StepKind::Point ? accept_point_enter() : accept_point_number_enter());
    if (st.kind == StepKind::Point) {
      // A point step is anchored at the previous answer, the other kinds at the point they measure
      // from. The first step has no anchor.
      if (const Vec2* last = i > 0 ? point_at(values_, i - 1) : nullptr) p.base = *last;
    } else if (const Vec2* base = point_at(values_, st.base)) {
      p.base = *base;
    }
    std::vector<std::string> words;
    for (const auto& k : keywords_at(variant_, i)) words.emplace_back(k.word);
    return std::move(p).kw(words);
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (cont_) return continue_input(s, *cont_, in);
    const std::size_t i = values_.size();
    if (const auto* k = in.as<Input::Keyword>()) {
      // Only words offered at this position are accepted. The list depends on the variant and the
      // step, so "Angle" is unknown before both earlier points exist.
      for (const auto& sw : keywords_at(variant_, i)) {
        if (sw.word == k->word) {
          variant_ = sw.to;
          return Step::Continue;
        }
      }
      return std::unexpected(EngineError::message("Point or value required."));
    }
    if (in.is<Input::Enter>()) {
      // Only an untouched three-point ARC continues the last curve. After any value or keyword,
      // Enter cancels, as it does in the circle variants.
      if (variant_ == ArcV::ThreePoints && values_.empty()) {
        if (const auto last = curves::last_curve_end(s)) {
          cont_ = Continuation{last->first, last->second};
          return Step::Continue;
        }
        s.echo("No line or arc to continue.");
      }
      return Step::Cancelled;
    }
    const StepDef st = step_of(variant_, i);
    std::optional<SeqValue> value;
    if (const auto* pt = in.as<Input::Point>()) {
      value = value_from_point(st, values_, pt->p);
      // A pick that cannot be turned into a value is ignored, and the same question stays open.
      if (!value) return Step::Continue;
    } else if (const auto* t = in.as<Input::Text>()) {
      auto typed = typed_value(s, variant_, st, t->text);
      if (!typed) return std::unexpected(typed.error());
      value = *typed;
    } else {
      return std::unexpected(EngineError::message("Point or value required."));
    }
    // Stored first, so that the count and build both see the complete list; the failure paths
    // below take it out again.
    values_.push_back(*value);
    if (values_.size() < needed(variant_)) return Step::Continue;
    const auto kind = build(variant_, values_);
    if (!kind) {
      // Drops only the last answer. The earlier ones stay, so after a third point on the line of
      // the first two, for example, just that point is asked for again.
      values_.pop_back();
      return std::unexpected(EngineError::message("Invalid arc or circle for these values."));
    }
    auto h = add(s, *kind);
    if (!h) {
      // Same rollback when adding fails, which keeps the list one short of complete; otherwise the
      // next step index would lie past the variant's last question.
      values_.pop_back();
      return std::unexpected(h.error());
    }
    // Reached for the circle variants only. The radius is recorded after the circle was added, so
    // a rejected circle does not change it.
    if (const auto* c = kind->get_if<doc::Circle>()) {
      if (auto ok = set_circlerad(s, c->radius); !ok) return std::unexpected(ok.error());
    }
    return Step::Done;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (cont_) return continue_preview(*cont_, cursor);
    const std::size_t i = values_.size();
    const StepDef st = step_of(variant_, i);
    const auto value = value_from_point(st, values_, cursor);
    if (!value) return {};
    std::vector<doc::EntityKind> out;
    // Start of the guide line to the cursor: the previous point for a point step, otherwise the
    // point being measured from.
    const Vec2* from =
        st.kind == StepKind::Point ? (i > 0 ? point_at(values_, i - 1) : nullptr) : point_at(values_, st.base);
    if (from != nullptr) out.push_back(line_kind(*from, cursor));
    // The shape itself can be shown only when the cursor supplies the last value. A copy of the
    // list is used, so previewing never changes the command's state.
    if (i + 1 == needed(variant_)) {
      auto vals = values_;
      vals.push_back(*value);
      if (auto kind = build(variant_, vals)) out.push_back(std::move(*kind));
    }
    return out;
  }

 private:
  [[nodiscard]] static std::expected<SeqValue, EngineError> typed_value(const Session& s, ArcV v, const StepDef& st,
                                                                        std::string_view text) {
    const doc::Drawing* d = s.drawing();
    // Without a drawing, default angle settings apply, so typed angles can still be read.
    const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
    switch (st.kind) {
      case StepKind::Point:
        return std::unexpected(EngineError::message("Point or value required."));
      case StepKind::Direction:
      case StepKind::Included: {
        std::optional<double> a;
        // Decided by the variant and not the step kind, because StartEndAngle also uses the
        // Direction kind but expects the size of an angle. Only a real direction goes through the
        // drawing's direction settings.
        if (v == ArcV::StartEndDirection) {
          a = angles.direction(text);
        } else if (const auto parsed = units::parse_units(text, angles.aunits);
                   parsed.kind != units::ParsedAngle::Kind::None) {
          a = parsed.radians;
        }
        if (!a || !std::isfinite(*a)) return std::unexpected(EngineError::message("Requires a valid angle."));
        return *a;
      }
      case StepKind::Distance: {
        // Negative values pass, unlike with a picked distance, which cannot be negative. The sign
        // of a chord or radius reaches the arc construction unchanged.
        const auto v = units::parse_distance(text);
        if (!v || !std::isfinite(*v)) {
          return std::unexpected(EngineError::message("Requires numeric distance or a point."));
        }
        return *v;
      }
    }
    std::unreachable();
  }

  // Set by Enter at the first prompt and never cleared afterwards.
  std::optional<Continuation> cont_;
  // Answers in the order given; their meaning depends on variant_.
  std::vector<SeqValue> values_;
  ArcV variant_;
};

// The continuation as a command of its own. It finds the last curve in begin, whereas SeqM does so
// only when Enter is pressed.
class ArcContinueM final : public Interactive {
 public:
  std::string name() const override { return "ARC"; }
  // Has to run before input can do anything useful: it fills cont_, or ends the command at once
  // when there is no curve to continue.
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const auto last = curves::last_curve_end(s);
    if (!last) {
      s.echo("No line or arc to continue.");
      return Step::Cancelled;
    }
    cont_ = Continuation{last->first, last->second};
    return Step::Continue;
  }
  Prompt prompt(const Session&) const override {
    // The fixed continuation at the origin only lets a prompt be formed before begin has
    // succeeded; input never builds an arc from it.
    return cont_ ? continue_prompt(*cont_) : continue_prompt(Continuation{{}, {1, 0}});
  }
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!cont_) return Step::Cancelled;
    return continue_input(s, *cont_, in);
  }
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (!cont_) return {};
    return continue_preview(*cont_, cursor);
  }

 private:
  std::optional<Continuation> cont_;
};

MachinePtr seq(ArcV v) { return std::make_unique<SeqM>(v); }

// The `direction` key: degrees (a number) or a vector longer than 1e-12.
std::optional<double> direction_param(const JsonValue& params) {
  const JsonValue* v = params.find("direction");
  if (v == nullptr) return std::nullopt;
  if (const auto* n = v->if_number()) {
    const double r = n->as_f64() * kRadiansPerDegree;
    if (!std::isfinite(r)) return std::nullopt;
    return r;
  }
  if (v->is_array() || v->is_object()) {
    const auto p = point_value(*v);
    if (!p || !(p->length() > 1e-12)) return std::nullopt;
    // Only the angle is kept: [0, 2] and [0, 5] both give a quarter turn. The length test above
    // rules out vectors too short to have one.
    return curves::reduce(std::atan2(p->y, p->x));
  }
  return std::nullopt;
}

Run add_arc(Session& s, const geom::Arc& a) {
  auto h = add(s, arc_kind(a));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace

// The makers set only the starting variant. This one begins with the general form, from which
// keywords lead to the start-center, start-end and center-first families.
MachinePtr make_arc(const Session&) { return seq(ArcV::ThreePoints); }
MachinePtr make_arc_sce(const Session&) { return seq(ArcV::StartCenterEnd); }
MachinePtr make_arc_sca(const Session&) { return seq(ArcV::StartCenterAngle); }
MachinePtr make_arc_scl(const Session&) { return seq(ArcV::StartCenterLength); }
MachinePtr make_arc_sea(const Session&) { return seq(ArcV::StartEndAngle); }
MachinePtr make_arc_sed(const Session&) { return seq(ArcV::StartEndDirection); }
MachinePtr make_arc_ser(const Session&) { return seq(ArcV::StartEndRadius); }
MachinePtr make_arc_cse(const Session&) { return seq(ArcV::CenterStartEnd); }
MachinePtr make_arc_csa(const Session&) { return seq(ArcV::CenterStartAngle); }
MachinePtr make_arc_csl(const Session&) { return seq(ArcV::CenterStartLength); }
MachinePtr make_circle_cd(const Session&) { return seq(ArcV::CircleCenterDiameter); }
MachinePtr make_circle_2p(const Session&) { return seq(ArcV::CircleTwoPoints); }
MachinePtr make_circle_3p(const Session&) { return seq(ArcV::CircleThreePoints); }
// A separate machine, because a continuation asks for one point and stores no list of values.
MachinePtr make_arc_continue(const Session&) { return std::make_unique<ArcContinueM>(); }

Run run_arc(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "arc";
  const auto p1 = point_param(params, "p1");
  const auto p2 = point_param(params, "p2");
  const auto p3 = point_param(params, "p3");
  // Three points take precedence: with all of them present, other keys such as center or radius
  // are not read.
  if (p1 && p2 && p3) {
    const auto arc = geom::Arc::from_3_points(*p1, *p2, *p3);
    if (!arc) return std::unexpected(bad(id, "points are collinear"));
    return add_arc(s, *arc);
  }
  const auto start = point_param(params, "start");
  const auto center = point_param(params, "center");
  const auto end = point_param(params, "end");
  geom::Arc arc;
  // start and end can be points or degrees. Only if all three read as points is this form used;
  // otherwise the same keys are read again as numbers below.
  if (start && center && end) {
    arc = geom::Arc::from_start_center_end(*start, *center, *end);
  } else {
    if (!center) return std::unexpected(bad(id, "give {p1,p2,p3}, {start,center,end} or {center,radius,start,end}"));
    auto r = f64_req(id, params, "radius");
    if (!r) return std::unexpected(r.error());
    // Zero passes this test and is refused by the 1e-9 limit further down.
    if (*r < 0) return std::unexpected(bad(id, "`radius` must be positive"));
    auto a0 = f64_req(id, params, "start");
    if (!a0) return std::unexpected(a0.error());
    auto a1 = f64_req(id, params, "end");
    if (!a1) return std::unexpected(a1.error());
    // The angles arrive in degrees and are stored in radians: 90 becomes about 1.571.
    arc = geom::Arc{*center, *r, curves::reduce(*a0 * kRadiansPerDegree), curves::reduce(*a1 * kRadiansPerDegree)};
  }
  // Covers both forms, because the constructor from start, center and end returns an arc without a
  // way to report failure.
  if (!arc.center.is_finite() || !std::isfinite(arc.start) || !std::isfinite(arc.end) || !std::isfinite(arc.radius) ||
      !(arc.radius > 1e-9)) {
    return std::unexpected(bad(id, "these values do not define an arc"));
  }
  return add_arc(s, arc);
}

// Serves all nine construction rows. The keys present select the construction, and the order in
// which they are tested decides when a request carries more than one.
Run run_arc_variant(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "arc";
  const auto start = point_param(params, "start");
  const auto center = point_param(params, "center");
  const auto end = point_param(params, "end");
  const auto angle_deg = finite_number(params, "angle");
  // Converted here, once, because the constructions take radians while the JSON gives degrees.
  const std::optional<double> angle = angle_deg ? std::optional<double>(*angle_deg * kRadiansPerDegree) : std::nullopt;
  const auto length = finite_number(params, "length");
  const auto radius = finite_number(params, "radius");
  const auto direction = direction_param(params);
  // Every construction here needs a start point, including those whose commands ask for the center
  // first.
  if (!start) return std::unexpected(bad(id, "give start with center and/or end (see params)"));
  std::optional<geom::Arc> arc;
  if (center) {
    // With a center, an end point outranks angle, and angle outranks length.
    if (end) {
      arc = geom::Arc::from_start_center_end(*start, *center, *end);
    } else if (angle) {
      arc = curves::arc_sca(*start, *center, *angle);
    } else if (length) {
      arc = curves::arc_scl(*start, *center, *length);
    } else {
      return std::unexpected(bad(id, "start+center needs `end`, `angle` or `length`"));
    }
  } else {
    if (!end) return std::unexpected(bad(id, "give start with center and/or end (see params)"));
    // Without a center, angle outranks direction, and direction outranks radius.
    if (angle) {
      arc = curves::arc_sea(*start, *end, *angle);
    } else if (direction) {
      arc = curves::arc_sed(*start, *end, Vec2::polar(*direction));
    } else if (radius) {
      arc = curves::arc_ser(*start, *end, *radius);
    } else {
      return std::unexpected(bad(id, "start+end needs `angle`, `direction` or `radius`"));
    }
  }
  if (!arc || !std::isfinite(arc->radius) || !(arc->radius > 1e-12)) {
    return std::unexpected(bad(id, "these values do not define an arc"));
  }
  return add_arc(s, *arc);
}

Run run_arc_continue(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "arc.continue";
  auto end = point_req(id, params, "end");
  if (!end) return std::unexpected(end.error());
  const auto start = point_param(params, "start");
  const auto direction = direction_param(params);
  std::optional<geom::Arc> arc;
  // An explicit tangent needs both keys. If either is absent or unusable, both are ignored and the
  // last line or arc supplies start and direction together, so the two never come from different
  // sources.
  if (start && direction) {
    arc = curves::arc_sed(*start, *end, Vec2::polar(*direction));
  } else {
    const auto last = curves::last_curve_end(s);
    if (!last) return std::unexpected(bad(id, "no line or arc to continue from"));
    arc = curves::arc_sed(last->first, *end, last->second);
  }
  if (!arc) return std::unexpected(bad(id, "end point is on the tangent line"));
  return add_arc(s, *arc);
}

Run run_circle_variant(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "circle";
  const auto center = point_param(params, "center");
  const auto diameter = finite_number(params, "diameter");
  const auto p1 = point_param(params, "p1");
  const auto p2 = point_param(params, "p2");
  Vec2 c;
  double r = 0;
  // Center with diameter is tested before the point form, so p1 and p2 are ignored when both are
  // given.
  if (center && diameter) {
    c = *center;
    // A negative diameter is taken by its size, the same as in the interactive command: -10 gives
    // radius 5.
    r = std::abs(*diameter / 2);
  } else if (p1 && p2) {
    auto circle = circle_through(id, params, *p1, *p2);
    if (!circle) return std::unexpected(circle.error());
    c = circle->center;
    r = circle->radius;
  } else {
    return std::unexpected(bad(id, "give {center, diameter}, {p1, p2} or {p1, p2, p3}"));
  }
  // Applies to both forms; the negated comparison refuses zero and the finite test refuses NaN and
  // infinity.
  if (!std::isfinite(r) || !(r > 1e-12)) return std::unexpected(bad(id, "radius must be positive"));
  auto h = add(s, circle_kind(c, r));
  if (!h) return std::unexpected(h.error());
  // Stored only after the circle was added, so a failed request leaves the remembered radius
  // alone.
  if (auto ok = set_circlerad(s, r); !ok) return std::unexpected(ok.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
