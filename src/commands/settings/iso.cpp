// ISODRAFT, ISOPLANE and the isometric circle. A circle drawn in an
// isometric plane is seen as an ellipse whose major axis lies across the
// plane and whose axes are √1.5·r and r/√2.
#include "commands/settings/iso.hpp"

#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::settings::iso {

namespace {

// Switches isometric drafting, changes the current isometric plane and draws circles as they look
// in that plane. The run functions read their JSON through plane_param and write the session
// settings; the two prompt classes turn an answer into the same JSON and call them, so both forms
// share one set of rules. run_isocircle and the IsoCircle prompt both end in isocircle(), which
// builds the ellipse from a radius and the plane's fixed angles.
constexpr double kMajorScale = 1.224744871391589;  // √1.5
// Minor axis over major axis. With r = 2 the half axes are 2.449 and 2.449 × 0.57735 = 1.414,
// which is r/√2.
constexpr double kRatio = 0.5773502691896258;      // 1/√3
constexpr double kDeg = 0.017453292519943295;

struct PlaneGeometry {
  double first;   // degrees
  double second;  // degrees
  double major;   // radians
};

// The major axis follows the long diagonal of the rhombus that the two drawing axes span. Left has
// axes at 90° and 150°, so it lies at 120° (2.0944 rad). Right has 30° and 90°, giving 60°, stored
// as the opposite direction 240° (4.1888 rad), which is the same line.
PlaneGeometry geometry(IsoPlane plane) {
  switch (plane) {
    case IsoPlane::Left:
      return {90, 150, 2.0943951023931953};
    case IsoPlane::Top:
      return {30, 150, 3.141592653589793};
    case IsoPlane::Right:
      return {30, 90, 4.1887902047863905};
  }
  std::unreachable();
}

// ISOPLANE's prompt shows this result as its default and run_isoplane uses it when no plane is
// given, so Enter does what the prompt offers.
IsoPlane next_plane(IsoPlane p) {
  switch (p) {
    case IsoPlane::Left:
      return IsoPlane::Top;
    case IsoPlane::Top:
      return IsoPlane::Right;
    case IsoPlane::Right:
      return IsoPlane::Left;
  }
  std::unreachable();
}

bool finite(geom::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Runs the scripted form for one answer; the report's message ends the
// command, an error leaves the prompt.
std::expected<Step, EngineError> answer(Session& s, const Input& in, Run (*run)(Session&, const JsonValue&)) {
  JsonValue params = JsonObject{};
  if (const auto* k = in.as<Input::Keyword>()) {
    params = JsonObject{{"plane", k->word}};
  } else if (const auto* t = in.as<Input::Text>()) {
    params = JsonObject{{"plane", t->text}};
  } else if (in.is<Input::Cancel>()) {
    return Step::Cancelled;
  } else if (!in.is<Input::Enter>()) {
    return Step::Continue;
  }
  auto r = run(s, params);
  if (!r) return std::unexpected(r.error());
  if (const JsonValue* m = r->find("message"); m != nullptr && m->is_string()) s.echo(*m->if_string());
  return Step::Done;
}

Accept enter_only() {
  Accept a;
  a.enter = true;
  return a;
}

// The default has to name what Enter will do. Enter sends empty parameters, which toggle, so it is
// Orthographic while isometric drafting is on and the stored plane while it is off.
class IsodraftM final : public Interactive {
 public:
  std::string name() const override { return "ISODRAFT"; }
  Prompt prompt(const Session& s) const override {
    return Prompt::ask("Drafting mode?", enter_only())
        .kw({"Orthographic", "Left", "Top", "Right"})
        .with_default(s.settings.isodraft ? std::string_view("Orthographic") : plane_label(s.settings.isoplane));
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override { return answer(s, in, run_isodraft); }
};

class IsoplaneM final : public Interactive {
 public:
  std::string name() const override { return "ISOPLANE"; }
  Prompt prompt(const Session& s) const override {
    return Prompt::ask("Isometric plane?", enter_only())
        .kw({"Left", "Top", "Right"})
        .with_default(plane_label(next_plane(s.settings.isoplane)));
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override { return answer(s, in, run_isoplane); }
};

}  // namespace

std::string_view plane_label(IsoPlane plane) noexcept {
  switch (plane) {
    case IsoPlane::Left:
      return "Left";
    case IsoPlane::Top:
      return "Top";
    case IsoPlane::Right:
      return "Right";
  }
  std::unreachable();
}

std::expected<PlaneChoice, EngineError> plane_param(std::string_view id, const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("plane") : nullptr;
  // A plane that is absent or not a string counts as no choice, not as an error, so {"plane": 5}
  // makes ISOPLANE step to the next plane.
  if (v == nullptr || !v->is_string()) return PlaneChoice{};
  const std::string t = ascii_lowercase(trim_white_space(*v->if_string()));
  constexpr std::string_view kOrtho = "orthographic";
  // A prefix is enough, so "o" and "ortho" both match. The empty test is needed because every
  // string starts with the empty one; a blank answer has to reach the error below.
  if (!t.empty() && kOrtho.starts_with(t)) return PlaneChoice{Orthographic{}};
  if (const auto p = parse_iso_plane(t); p && !t.empty()) return PlaneChoice{*p};
  return std::unexpected(bad(id, "`plane` is left, top, right or orthographic"));
}

JsonValue report(bool isodraft, IsoPlane plane) {
  const std::string_view label = plane_label(plane);
  return JsonObject{{"message", isodraft ? "<Isodraft " + std::string(label) + ">" : std::string("<Isodraft off>")},
                    {"on", isodraft},
                    {"plane", label},
                    {"snapisopair", static_cast<int>(plane)},
                    {"snapstyl", isodraft ? 1 : 0}};
}

Run run_isodraft(Session& s, const JsonValue& params) {
  auto choice = plane_param("isodraft", params);
  if (!choice) return std::unexpected(choice.error());
  if (*choice) {
    if (const auto* p = std::get_if<IsoPlane>(&**choice)) {
      s.settings.isodraft = true;
      s.settings.isoplane = *p;
    } else {
      s.settings.isodraft = false;
    }
  } else {
    const JsonValue* on = params.is_object() ? params.find("on") : nullptr;
    // Reached only when no plane was given. "on" counts only as a boolean; anything else flips the
    // switch.
    s.settings.isodraft = on != nullptr && on->is_bool() ? *on->if_bool() : !s.settings.isodraft;
  }
  s.touch();
  return report(s.settings.isodraft, s.settings.isoplane);
}

Run run_isoplane(Session& s, const JsonValue& params) {
  auto choice = plane_param("isoplane", params);
  if (!choice) return std::unexpected(choice.error());
  IsoPlane plane = next_plane(s.settings.isoplane);
  if (*choice) {
    const auto* p = std::get_if<IsoPlane>(&**choice);
    // plane_param accepts orthographic whatever the command, so one that needs a real plane must
    // turn it down itself.
    if (p == nullptr) return std::unexpected(bad("isoplane", "`plane` is left, top or right"));
    plane = *p;
  }
  s.settings.isoplane = plane;
  s.touch();
  JsonValue out = report(s.settings.isodraft, plane);
  out.if_object()->set("message", "<Isoplane " + std::string(plane_label(plane)) + ">");
  return out;
}

// The major axis is a vector from the centre, and 0 to 2π makes the ellipse a full one. For r = 2
// in the Top plane the vector is about (-2.449, 0).
doc::Ellipse isocircle(geom::Vec2 c, double r, IsoPlane plane) {
  const double m = geometry(plane).major;
  const double len = r * kMajorScale;
  return doc::Ellipse{{c.x, c.y, 0}, {len * std::cos(m), len * std::sin(m), 0}, kRatio, 0, 6.283185307179586};
}

Run run_isocircle(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "ellipse";
  const JsonValue* spec = params.is_object() ? params.find("isocircle") : nullptr;
  if (spec == nullptr) return std::unexpected(bad(id, "`isocircle` is required"));
  auto c = point_req(id, *spec, "center");
  if (!c) return std::unexpected(c.error());
  double r = 0;
  if (spec->find("diameter") != nullptr) {
    auto d = f64_req(id, *spec, "diameter");
    if (!d) return std::unexpected(d.error());
    r = *d / 2;
  } else {
    auto rr = f64_req(id, *spec, "radius");
    if (!rr) return std::unexpected(rr.error());
    r = *rr;
  }
  auto choice = plane_param(id, *spec);
  if (!choice) return std::unexpected(choice.error());
  IsoPlane plane = s.settings.isoplane;
  if (*choice) {
    const auto* p = std::get_if<IsoPlane>(&**choice);
    if (p == nullptr) return std::unexpected(bad(id, "an isocircle's `plane` is left, top or right"));
    plane = *p;
  }
  // Written as !(r > 1e-12) so that NaN fails too; r <= 1e-12 would let it through.
  if (!(r > 1e-12) || !std::isfinite(r) || !finite(*c)) {
    return std::unexpected(bad(id, "the isocircle needs a finite center and a positive radius"));
  }
  auto h = s.add_entity(isocircle(*c, r, plane));
  if (!h) return std::unexpected(h.error());
  return JsonValue(JsonObject{{"handle", h->hex()}, {"plane", plane_label(plane)}});
}

MachinePtr make_isodraft(const Session& /*s*/) { return std::make_unique<IsodraftM>(); }
MachinePtr make_isoplane(const Session& /*s*/) { return std::make_unique<IsoplaneM>(); }

// [SECTION] The isocircle input of ELLIPSE

Prompt IsoCircle::prompt() const {
  Accept a;
  a.point = true;
  a.enter = true;
  // The centre decides which question is asked. Diameter is offered only until it is chosen, as
  // nothing here switches back to radius.
  if (!center_) return Prompt::ask("Specify center of isocircle", a);
  a.number = true;
  Prompt p = diameter_ ? Prompt::ask("Specify diameter of isocircle", a)
                       : Prompt::ask("Specify radius of isocircle", a).kw({"Diameter"});
  p.base = center_;
  return p;
}

// Writes the offset from the centre as u·a + w·b along the plane's two unit axes, solved by
// Cramer's rule, and returns √(u² + w²). In the Top plane an offset of (0, 1) gives u = w = 1 and
// a radius of 1.414; that ellipse passes through the point, its minor half axis being 1.414/√2 =
// 1.
std::optional<double> IsoCircle::radius_to(IsoPlane plane, geom::Vec2 p) const {
  if (!center_) return std::nullopt;
  const PlaneGeometry g = geometry(plane);
  const geom::Vec2 a{std::cos(g.first * kDeg), std::sin(g.first * kDeg)};
  const geom::Vec2 b{std::cos(g.second * kDeg), std::sin(g.second * kDeg)};
  const double det = a.x * b.y - a.y * b.x;
  if (!(std::abs(det) >= 1e-12)) return std::nullopt;
  const geom::Vec2 v{p.x - center_->x, p.y - center_->y};
  const double u = (v.x * b.y - v.y * b.x) / det;
  const double w = (a.x * v.y - a.y * v.x) / det;
  if (!std::isfinite(u) || !std::isfinite(w)) return std::nullopt;
  const double d = std::sqrt(u * u + w * w);
  if (!(d > 1e-12) || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Input other than a point is ignored until the centre is set. Pending means the step is not
// finished; the centre and the diameter mode are kept, also after the error for text that is no
// distance.
std::expected<IsoCircle::Outcome, EngineError> IsoCircle::input(const Session& s, const Input& in) {
  if (!center_) {
    if (const auto* pt = in.as<Input::Point>()) center_ = pt->p;
    return Pending{};
  }
  std::optional<double> value;
  if (const auto* k = in.as<Input::Keyword>()) {
    if (k->word == "Diameter") diameter_ = true;
    return Pending{};
  }
  if (const auto* pt = in.as<Input::Point>()) {
    value = radius_to(s.settings.isoplane, pt->p);
    if (!value) return Pending{};
  } else if (const auto* t = in.as<Input::Text>()) {
    value = units::parse_distance(trim_white_space(t->text));
    if (!value) return std::unexpected(EngineError::message("Requires a distance."));
  } else {
    return Pending{};
  }
  // A measured distance is halved just like a typed one: in diameter mode a point 10 away gives
  // radius 5.
  const double r = diameter_ ? *value / 2 : *value;
  if (!(r > 1e-12) || !std::isfinite(r) || !finite(*center_)) return Pending{};
  return isocircle(*center_, r, s.settings.isoplane);
}

// Measures and halves as input() does, so the shape shown is the one a click there would make.
// radius_to gives nothing before the centre is set, which is why center_ can be dereferenced
// below.
std::optional<doc::Ellipse> IsoCircle::preview(const Session& s, geom::Vec2 cursor) const {
  const auto d = radius_to(s.settings.isoplane, cursor);
  if (!d) return std::nullopt;
  const double r = diameter_ ? *d / 2 : *d;
  if (!(r > 1e-12) || !finite(*center_)) return std::nullopt;
  return isocircle(*center_, r, s.settings.isoplane);
}

}  // namespace kavrel::commands::settings::iso
