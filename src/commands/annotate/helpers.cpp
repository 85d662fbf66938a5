// The road every new dimension takes (style, header overrides, association,
// the last dimension), picking the object under a click, and the text-override
// sub-dialogue the dimension machines embed.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/styles.hpp"
#include "engine/assoc.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "render/dim.hpp"

namespace kavrel::commands::annotate {

namespace {

// New dimensions lie in the plane z = 0, whatever the height of the objects they measure.
doc::Vec3 flat(Vec2 p) { return {p.x, p.y, 0}; }

}  // namespace

// [SECTION] Building and adding dimensions

std::string style(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return "Standard";
  // The current style is the header's DIMSTYLE. With no drawing, no such variable or a value that
  // is not a string, the name falls back to "Standard".
  const doc::HVal* v = d->header->get("DIMSTYLE");
  if (v == nullptr || v->if_str() == nullptr) return "Standard";
  return *v->if_str();
}

bool assoc_enabled(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return false;
  const doc::HVal* v = d->header->get("DIMASSOC");
  if (v == nullptr) return true;
  const auto n = v->as_i64();
  // Only an integer 0 turns association off. A missing variable or one that does not read as an
  // integer leaves it on.
  return !(n && *n == 0);
}

doc::Dimension make_dim(const Session& s, doc::DimKind kind, std::string text, Vec2 defpt, Vec2 p13, Vec2 p14,
                        Vec2 p15, Vec2 p16) {
  doc::Dimension d;
  d.kind = kind;
  d.defpt = flat(defpt);
  d.p13 = flat(p13);
  d.p14 = flat(p14);
  d.p15 = flat(p15);
  d.p16 = flat(p16);
  d.text = std::move(text);
  d.style = style(s);
  if (const doc::Drawing* dr = s.drawing()) {
    // The drawing's current overrides are copied into the new dimension beside its style name, so
    // later header changes do not reach it through this map.
    for (const JsonMember& m : dr->dim_overrides()) d.overrides.emplace(m.key, m.value);
  }
  return d;
}

doc::EntityKind dim(const Session& s, doc::DimKind kind, std::string text, Vec2 defpt, Vec2 p13, Vec2 p14, Vec2 p15,
                    Vec2 p16) {
  return make_dim(s, kind, std::move(text), defpt, p13, p14, p15, p16);
}

std::expected<doc::Handle, EngineError> add_dim(Session& s, doc::EntityKind kind) {
  // Association is worked out only for a dimension that brings none of its own. The order of the
  // tests matters: assoc_enabled() is false without a drawing, which makes the dereference below
  // valid.
  if (auto* d = kind.get_if<doc::Dimension>(); d != nullptr && d->assoc.empty() && assoc_enabled(s)) {
    d->assoc = assoc::reassociate(*s.drawing(), s.space(), *d);
  }
  auto h = s.add_entity(std::move(kind));
  if (!h) return std::unexpected(h.error());
  // This is set only after the entity was added, so a failure keeps the previous dimension.
  // echo_text() reads it and must therefore run after add_dim().
  s.last_dimension = *h;
  return *h;
}

std::optional<std::string> shown_text(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::nullopt;
  const auto* dm = e->kind.get_if<doc::Dimension>();
  if (dm == nullptr) return std::nullopt;
  const doc::DimStyle* found = d->dim_style(dm->style);
  // A style name that is not in the drawing falls back to default style values, so there is still
  // a text to show.
  const doc::DimStyle style = found != nullptr ? *found : doc::DimStyle{};
  return render::dim::dimension_geometry_with(*dm, style, render::dim_text(*d, style), 1.0).plain;
}

void echo_text(Session& s) {
  if (!s.last_dimension) return;
  if (auto t = shown_text(s, *s.last_dimension)) s.echo("Dimension text = " + *t);
}

// [SECTION] Geometry of picked objects

std::optional<std::pair<Vec2, double>> circle_of(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::nullopt;
  // The radius is taken by its size, so callers need not handle a negative one.
  if (const auto* c = e->kind.get_if<doc::Circle>()) return std::pair{c->center.xy(), std::fabs(c->radius)};
  if (const auto* a = e->kind.get_if<doc::Arc>()) return std::pair{a->center.xy(), std::fabs(a->radius)};
  return std::nullopt;
}

double normalised(double a) { return geom::norm_angle(a); }

namespace {

double segment_distance(const geom::Segment& seg, Vec2 p) {
  if (const geom::Line* l = seg.line()) {
    const Vec2 d = l->end - l->start;
    // A line no longer than 1e-9 is treated as a point, since the division below would be by
    // almost nothing.
    if (d.length_sq() <= 1e-18) return p.dist(l->start);
    // The clamp keeps the nearest point on the segment. For a line from (0, 0) to (10, 0) and the
    // point (13, 4), t is 1.3 and becomes 1, so the distance is 5 to the end and not 4 to the
    // extended line.
    const double t = std::clamp((p - l->start).dot(d) / d.length_sq(), 0.0, 1.0);
    return p.dist(l->start + d * t);
  }
  return p.dist(seg.arc()->arc.closest(p));
}

// Total order on distances: NaN sorts last, so it never wins.
bool nearer(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

std::optional<geom::Segment> segment_at(const Session& s, doc::Handle h, Vec2 p) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::nullopt;
  // Lines and arcs are a single segment and are returned whatever the point is. Only a polyline
  // uses it to choose.
  if (const auto* l = e->kind.get_if<doc::Line>()) return geom::Segment{geom::Line{l->a.xy(), l->b.xy()}};
  if (const auto* a = e->kind.get_if<doc::Arc>()) {
    return geom::Segment{
        geom::DirectedArc{geom::Arc{a->center.xy(), std::fabs(a->radius), normalised(a->start), normalised(a->end)},
                          true}};
  }
  if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
    const geom::Polyline poly{pl->vertices, pl->closed};
    const std::vector<geom::Segment> segs = poly.segments();
    std::optional<std::size_t> best;
    double best_d = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const double dist = segment_distance(segs[i], p);
      // The first segment is taken unconditionally, so a polyline with segments yields one even if
      // all distances are NaN. A later segment must be strictly nearer, so a tie keeps the earlier
      // one.
      if (!best || nearer(dist, best_d)) {
        best = i;
        best_d = dist;
      }
    }
    if (best) return segs[*best];
  }
  return std::nullopt;
}

std::optional<doc::Handle> handle_value(const JsonValue& v) {
  // Strings are read as hexadecimal and numbers by value, so "1F" and 31 name the same handle.
  // Fractions and negative numbers give none.
  if (const auto* t = v.if_string()) return doc::Handle::parse_hex(*t);
  if (const auto* n = v.if_number(); n != nullptr && n->is_integer()) {
    if (const auto u = n->as_u64()) return doc::Handle(*u);
  }
  return std::nullopt;
}

// The negated comparison makes a NaN distance count as coinciding, so the callers that refuse
// equal points refuse NaN points too.
bool coincide(Vec2 a, Vec2 b) { return !(a.dist(b) > 1e-12); }

Accept accept_point_enter() {
  Accept a;
  a.point = true;
  a.enter = true;
  return a;
}

JsonValue handle_result(doc::Handle h) { return JsonObject::ordered({{"handle", h.hex()}}); }

// [SECTION] The text-override sub-dialogue

void DimText::keyword(std::string_view word) {
  // Words that are not listed here leave the state alone, so a host command can pass on keywords
  // it does not handle itself.
  if (word == "Text" || word == "Mtext") state_ = State::AskingText;
  if (word == "Angle") state_ = State::AskingAngle;
}

bool DimText::answer(Session& s, const Input& in) {
  // The result tells the host whether the input was used up. False means no question is open and
  // the host must treat the input itself.
  if (state_ == State::Idle) return false;
  if (state_ == State::AskingText) {
    // Anything but text, such as Enter, closes the question and keeps the earlier text.
    if (const auto* t = in.as<Input::Text>()) text_ = t->text;
    state_ = State::Idle;
    return true;
  }
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) {
    state_ = State::Idle;
    return true;
  }
  const doc::Drawing* d = s.drawing();
  const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
  const auto a = angles.direction(t->text);
  if (!a) {
    s.echo("Requires a valid angle.");
    // The state stays at AskingAngle, so the same question comes up again. The input still counts
    // as used.
    return true;
  }
  angle_ = *a;
  state_ = State::Idle;
  return true;
}

std::optional<Prompt> DimText::prompt() const {
  if (state_ == State::AskingText) {
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Enter dimension text (<> = measurement)", a);
  }
  if (state_ == State::AskingAngle) {
    Accept a;
    a.number = true;
    a.enter = true;
    return Prompt::ask("Specify angle of dimension text", a);
  }
  // With no question open there is no prompt, and the host shows its own.
  return std::nullopt;
}

void DimText::apply_to(doc::Dimension& d) const {
  // Both values are written unconditionally, so a text or rotation already in the dimension is
  // replaced.
  d.text = text_;
  d.text_rotation = angle_;
}

doc::EntityKind DimText::apply(doc::EntityKind kind) const {
  if (auto* d = kind.get_if<doc::Dimension>()) apply_to(*d);
  return kind;
}

}  // namespace kavrel::commands::annotate
