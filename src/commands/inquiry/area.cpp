// ID (the coordinates of one point) and AREA (the area and perimeter of a
// polygon of corners or of an object, with add and subtract modes keeping a
// running total).
//
// Call flow of AreaM:
//   corners { point | Undo | Length ─► typed length }* ─► Enter/Total ─► measured
//   Object ─► { selection ─► measured per object }* ─► Enter
//   measured: no mode ─► Done; add/subtract ─► running total, back to corners
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/hatch.hpp"
#include "doc/region_ops.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "geom/region.hpp"

namespace kavrel::commands::inquiry {

namespace {

// Reports a point's coordinates and measures area and perimeter, both as interactive machines and
// as JSON commands. The two forms of AREA share their arithmetic: area_of handles a list of
// corners, object_area handles one entity, and area_text words the result. AreaM adds the dialogue
// on top, switching between corners, a typed length and object selection, and keeps a running
// total while an add or subtract mode is on.
constexpr std::string_view kAreaId = "area";
constexpr double kPi = std::numbers::pi;

// Points are two-dimensional here, so Z is a constant 0 put through the same number format.
std::string id_text(const Session& s, geom::Vec2 p) {
  return "X = " + fmt_d(s, p.x) + "     Y = " + fmt_d(s, p.y) + "     Z = " + fmt_d(s, 0);
}

// Ends after a single input of whatever kind; only a point or a picked object echoes coordinates
// first.
class IdM final : public Interactive {
 public:
  std::string name() const override { return "ID"; }
  Prompt prompt(const Session& /*s*/) const override {
    return Prompt::ask("Specify point", Accept{.point = true, .enter = true});
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (const auto* p = in.as<Input::Point>()) s.echo(id_text(s, p->p));
    if (const auto* p = in.as<Input::Picked>()) s.echo(id_text(s, p->hit.point));
    return Step::Done;
  }
};

// Even-odd containment against closed point lists of more than two points.
bool inside_odd(geom::Vec2 p, std::span<const std::vector<geom::Vec2>> lists, std::size_t skip) {
  bool in = false;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    // The loop under test is skipped because its own first point lies on its outline, where a
    // containment test has no dependable answer.
    if (k == skip || lists[k].size() <= 2) continue;
    if (geom::region::point_in_polygon(p, lists[k])) in = !in;
  }
  return in;
}

geom::Polyline closed(const std::vector<geom::PolyVertex>& v) {
  geom::Polyline pl;
  pl.vertices = v;
  pl.closed = true;
  return pl;
}

// A loop lying inside an odd number of others counts as a hole. Squares of side 10, 4 and 2 nested
// in each other give 100 - 16 + 4 = 88 for the area, while the perimeter adds every outline: 40 +
// 16 + 8 = 64.
Measure hatch_measure(const doc::Hatch& h) {
  std::vector<geom::Polyline> loops;
  std::vector<std::vector<geom::Vec2>> flat;
  for (const doc::HatchLoop& l : h.loops) {
    loops.push_back(closed(l.vertices));
    // The tessellated points serve only the containment test; area and length below come from the
    // polylines themselves.
    flat.push_back(loops.back().tessellate(0.001));
  }
  Measure m;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const double a = std::fabs(loops[i].area());
    // The loop's first point alone decides, which presumes that loops do not cross each other.
    const bool hole = !flat[i].empty() && inside_odd(flat[i].front(), flat, i);
    m.area += hole ? -a : a;
    m.perimeter += loops[i].len();
  }
  return m;
}

enum class Mode : std::uint8_t { None, Add, Subtract };

// object_ and length_ say which question is open. prompt and input test them in the same order, so
// an answer is read as a reply to the question shown; a new state has to be added to both.
class AreaM final : public Interactive {
 public:
  std::string name() const override { return "AREA"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (object_) return Prompt::ask(prefix() + "Select objects", Accept{.point = true, .select = true, .enter = true});
    if (length_) return Prompt::ask("Specify length of line", Accept{.number = true, .enter = true});
    const Accept pt{.point = true, .enter = true};
    if (corners_.empty()) {
      Prompt p = Prompt::ask("Specify first corner point", pt);
      switch (mode_) {
        case Mode::None:
          // Object is the default only without a mode, as Enter at this point then switches to
          // objects; in an add or subtract mode Enter ends the command.
          return std::move(p).kw({"Object", "Add area", "Subtract area"}).with_default("Object");
        case Mode::Add:
          return std::move(p).kw({"Object", "Subtract area"});
        case Mode::Subtract:
          return std::move(p).kw({"Object", "Add area"});
      }
      std::unreachable();
    }
    if (corners_.size() == 1) {
      Prompt p = Prompt::ask(prefix() + "Specify next point", pt).kw({"Arc", "Length", "Undo"});
      p.base = corners_.front();
      return p;
    }
    Prompt p = Prompt::ask(prefix() + "Specify next point", pt).kw({"Arc", "Length", "Undo", "Total"}).with_default("Total");
    p.base = corners_.back();
    return p;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (object_) return select_input(s, in);
    if (length_) {
      auto got = length_input(corners_, in);
      // Returning before length_ is cleared keeps the length question open, so the next input is
      // again taken as a length.
      if (!got) return std::unexpected(got.error());
      if (*got) corners_.push_back(**got);
      length_ = false;
      return Step::Continue;
    }
    if (const auto* p = in.as<Input::Point>()) {
      corners_.push_back(p->p);
      return Step::Continue;
    }
    if (const auto* p = in.as<Input::Picked>()) {
      corners_.push_back(p->hit.point);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Undo") {
        if (!corners_.empty()) corners_.pop_back();
      } else if (k->word == "Total") {
        return close(s) ? Step::Done : Step::Continue;
      } else if (k->word == "Object") {
        object_ = true;
      } else if (k->word == "Length") {
        length_ = true;
      } else if (k->word == "Add area") {
        mode_ = Mode::Add;
      } else if (k->word == "Subtract area") {
        mode_ = Mode::Subtract;
      } else {
        s.echo(k->word + ": not available yet");
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // With corners present Enter means Total. Without any, it ends a running add or subtract
      // session, or turns to object selection when no mode is set.
      if (!corners_.empty()) return close(s) ? Step::Done : Step::Continue;
      if (mode_ != Mode::None) return Step::Done;
      object_ = true;
      return Step::Continue;
    }
    return Step::Continue;
  }

  // Shows the polygon as it would close if the cursor were its next corner; there is nothing to
  // draw while objects or a length are being asked for.
  std::vector<doc::EntityKind> preview(const Session& /*s*/, geom::Vec2 cursor) const override {
    if (corners_.empty() || object_ || length_) return {};
    doc::LwPolyline pl;
    for (const geom::Vec2 p : corners_) pl.vertices.push_back(geom::PolyVertex{p});
    pl.vertices.push_back(geom::PolyVertex{cursor});
    pl.closed = true;
    return {doc::EntityKind(std::move(pl))};
  }

  // Echoes the measurement; says whether the command is finished.
  bool measured(Session& s, Measure m) {
    s.echo(area_text(s, m));
    if (mode_ == Mode::None) return true;
    // total_ starts at 0 and survives a change of mode: adding 100 and then subtracting 30 leaves
    // 70. Subtracting first takes it below zero.
    total_ = mode_ == Mode::Add ? total_ + m.area : total_ - m.area;
    s.echo("Total area = " + fmt_d(s, total_));
    return false;
  }

  bool close(Session& s) {
    // Emptying the member while taking the points lets the next polygon of an add or subtract
    // session start at the first corner again.
    const std::vector<geom::Vec2> pts = std::exchange(corners_, {});
    if (pts.size() >= 3) return measured(s, area_of(pts));
    // Fewer than three corners are not measured: without a mode the command ends, otherwise it
    // goes back to the first corner with the total unchanged.
    return mode_ == Mode::None;
  }

 private:
  std::string prefix() const {
    switch (mode_) {
      case Mode::None:
        return "";
      case Mode::Add:
        return "(ADD mode) ";
      case Mode::Subtract:
        return "(SUBTRACT mode) ";
    }
    std::unreachable();
  }

  std::expected<Step, EngineError> select_input(Session& s, const Input& in) {
    if (in.is<Input::Keyword>() || in.is<Input::Text>()) {
      s.echo("*Invalid selection*");
      return Step::Continue;
    }
    if (const auto* sel = in.as<Input::Selection>()) {
      for (const doc::Handle h : sel->handles) {
        const auto m = object_area(s, h);
        if (!m) {
          s.echo("The selected object has no area.");
          continue;
        }
        // Without a mode the first object that has an area ends the command, and the remaining
        // handles of the selection are not looked at. In a mode each one goes into the total.
        if (measured(s, *m)) return Step::Done;
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // Leaving object selection returns to the corners when a mode is on, with the total kept;
      // otherwise the command is over.
      object_ = false;
      return mode_ == Mode::None ? Step::Done : Step::Continue;
    }
    return Step::Continue;
  }

  std::vector<geom::Vec2> corners_;
  double total_ = 0;
  bool object_ = false;
  bool length_ = false;
  Mode mode_ = Mode::None;
};

}  // namespace

// Sums cross products of triangles fanned out from the first point. For the rectangle (0,0),
// (4,0), (4,3), (0,3) that is 12 + 12 = 24, halved to 12, with a perimeter of 14. Using offsets
// from p[0] keeps the products small for shapes far from the origin, and the absolute value makes
// the direction of travel irrelevant.
Measure area_of(std::span<const geom::Vec2> p) {
  Measure m;
  if (p.size() < 2) return m;
  double twice = 0;
  for (std::size_t i = 1; i + 1 < p.size(); ++i) twice += (p[i] - p[0]).cross(p[i + 1] - p[0]);
  m.area = std::fabs(twice) / 2;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) m.perimeter += (p[i] - p[i + 1]).length();
  // The closing side is added separately, so two points give area 0 and twice their distance as
  // the perimeter.
  m.perimeter += (p.back() - p.front()).length();
  return m;
}

std::expected<Measure, EngineError> object_area(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(h);
  if (!e) return std::unexpected(commands::bad(kAreaId, "no such object"));
  const doc::EntityKind& k = e->kind;
  if (const auto* c = k.get_if<doc::Circle>()) return Measure{kPi * c->radius * c->radius, 2 * kPi * c->radius};
  if (const auto* el = k.get_if<doc::Ellipse>()) {
    double sweep = std::fmod(el->end - el->start, 2 * kPi);
    if (sweep < 0) sweep += 2 * kPi;
    // A complete turn from 0 to 2π leaves a remainder of 0, so a sweep near zero counts as full,
    // as does one just short of 2π. An arc from 0 to π has the sweep π and is refused.
    const bool full = !std::isfinite(sweep) || sweep <= 1e-9 || std::fabs(sweep - 2 * kPi) <= 1e-9;
    if (!full) return std::unexpected(commands::bad(kAreaId, "object has no area"));
    const double a = std::hypot(el->major.x, el->major.y, el->major.z);
    const double b = a * el->ratio;
    // The perimeter is Ramanujan's approximation, since an ellipse has no elementary formula. With
    // a = b = 1 it gives π(6 - 4) = 2π, the exact circle.
    return Measure{kPi * a * b, kPi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)))};
  }
  if (const auto* pl = k.get_if<doc::LwPolyline>()) {
    // Measured as closed whatever the entity says, so the side from the last vertex back to the
    // first counts in both values.
    const geom::Polyline p = closed(pl->vertices);
    return Measure{std::fabs(p.area()), p.len()};
  }
  if (const auto* hatch = k.get_if<doc::Hatch>()) return hatch_measure(*hatch);
  if (const auto* r = k.get_if<doc::Region>()) return Measure{doc::area(*r), doc::perimeter(*r)};
  return std::unexpected(commands::bad(kAreaId, "object has no area"));
}

std::string area_text(const Session& s, Measure m) {
  return "Area = " + fmt_d(s, m.area) + ", Perimeter = " + fmt_d(s, m.perimeter);
}

std::expected<JsonValue, EngineError> run_id(Session& s, const JsonValue& params) {
  const auto p = commands::point_req("id", params, "at");
  if (!p) return std::unexpected(p.error());
  s.last_point = *p;
  JsonObject out{{"x", JsonValue(p->x)}, {"y", JsonValue(p->y)}, {"message", JsonValue(id_text(s, *p))}};
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_area(Session& s, const JsonValue& params) {
  std::optional<Measure> m;
  // Points win over handles when both are given, and of several targets only the first is
  // measured.
  if (const auto pts = commands::points_param(params, "points")) {
    m = area_of(*pts);
  } else {
    const auto targets = commands::targets(s, params);
    if (!targets) return std::unexpected(targets.error());
    if (targets->empty()) return std::unexpected(commands::bad(kAreaId, "`points` or `handle` is required"));
    auto got = object_area(s, targets->front());
    if (!got) return std::unexpected(got.error());
    m = *got;
  }
  JsonObject out{{"area", JsonValue(m->area)},
                 {"perimeter", JsonValue(m->perimeter)},
                 {"message", JsonValue(area_text(s, *m))}};
  return JsonValue(std::move(out));
}

MachinePtr make_id(const Session& /*s*/) { return std::make_unique<IdM>(); }
// Each call makes a new machine, so the mode and the running total never carry over from one AREA
// to the next.
MachinePtr make_area(const Session& /*s*/) { return std::make_unique<AreaM>(); }

}  // namespace kavrel::commands::inquiry
