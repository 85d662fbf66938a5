// The routines every measuring command shares (unit formatting, typed
// lengths along a path, points picked through a layout viewport) and DIST.
//
// Call flow of DistM:
//   point ─► point ─► report ─► Done
//          └► "Multiple points" ─► { point ─► running total | Length ─► typed length | Undo }*
//                                  ─► Total / Enter ─► total ─► Done
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/header.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::inquiry {

namespace {

// Measures distances and provides the formatting, parsing and echo helpers that other inquiry
// commands call. The interactive command collects points in sheet coordinates and remembers next
// to each one the viewport it was picked through. When all points share one viewport, lengths are
// taken between the model points instead. dist_text builds the report for both the two-point form
// and run_dist, which works on given coordinates without a viewport.
constexpr std::string_view kDistId = "dist";

int header_int(const Session& s, std::string_view name, int def) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return def;
  const std::int64_t v = d->header->i64(name, def);
  // Only the forms and precisions 0..8 mean anything; keep far values far.
  if (v < -1000) return -1000;
  if (v > 1000) return 1000;
  // The two limits above make this narrowing lossless. Without them 4294967298 would wrap to 2 and
  // pass for a real setting.
  return static_cast<int>(v);
}

// The direction of a vector in [0, 2π); 0 when it is not finite.
double direction(geom::Vec2 d) {
  double a = std::atan2(d.y, d.x);
  if (!std::isfinite(a)) return 0;
  if (a < 0) a += 2 * std::numbers::pi;
  // A tiny negative angle such as -1e-20 rounds to exactly 2π when the turn is added. Folding it
  // to 0 keeps the end of the range excluded.
  return a >= 2 * std::numbers::pi ? 0 : a;
}

// Adds up the lengths of the segments; fewer than two points give 0. The points (0, 0), (3, 4),
// (3, 10) give 5 + 6 = 11.
double path_total(std::span<const geom::Vec2> pts) {
  double t = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) t += (pts[i] - pts[i - 1]).length();
  return t;
}

// The stage is read from the fields: no first_, then first_ alone, then points_ for a longer path,
// with length_ set while a typed length is awaited. prompt, input and preview each derive the
// stage themselves, so a new stage must be added to all of them.
class DistM final : public Interactive {
 public:
  std::string name() const override { return "DIST"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (!first_) return Prompt::ask("Specify first point", Accept{.point = true, .enter = true});
    // length_ is set only after points_ exists, so it can be tested before points_ here.
    if (length_) return Prompt::ask("Specify length of line", Accept{.number = true, .enter = true});
    if (!points_) {
      Prompt p = Prompt::ask("Specify second point", Accept{.point = true, .enter = true}).kw({"Multiple points"});
      p.base = *first_;
      return p;
    }
    // With one point held there is nothing to total yet, so Total is offered from the second point
    // on.
    if (points_->size() < 2) {
      Prompt p = Prompt::ask("Specify second point", Accept{.point = true, .enter = true}).kw({"Arc", "Length", "Undo"});
      p.base = points_->front();
      return p;
    }
    Prompt p = Prompt::ask("Specify next point", Accept{.point = true, .enter = true})
                   .kw({"Arc", "Length", "Undo", "Total"})
                   .with_default("Total");
    p.base = points_->back();
    return p;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    const std::optional<geom::Vec2> pt = point_of(in);
    if (!first_) {
      if (pt) {
        first_ = *pt;
        // The session describes the pick belonging to the current input, so it has to be copied
        // now, before the next point replaces it.
        first_via_ = s.via;
        return Step::Continue;
      }
      return in.is<Input::Enter>() ? Step::Done : Step::Continue;
    }
    if (!points_) {
      if (pt) {
        geom::Vec2 a = *first_;
        geom::Vec2 b = *pt;
        // Two points picked through the same viewport are measured in the model. At a scale of
        // 0.01, points 1 apart on the sheet report 100. If either was picked directly or through
        // another viewport, the sheet points are used.
        if (first_via_ && s.via && first_via_->viewport == s.via->viewport) {
          a = first_via_->model_point;
          b = s.via->model_point;
        }
        echo_text(s, dist_text(s, a, b));
        return Step::Done;
      }
      if (const auto* k = in.as<Input::Keyword>(); k && k->word == "Multiple points") {
        points_ = std::vector<geom::Vec2>{*first_};
        // The first point seeds both lists. From here on points_ and vias_ must have the same
        // length, with entry i of each describing the same point.
        vias_ = {first_via_};
        return Step::Continue;
      }
      return in.is<Input::Enter>() ? Step::Done : Step::Continue;
    }
    if (length_) return typed_length(s, in);
    if (pt) {
      points_->push_back(*pt);
      vias_.push_back(s.via);
      s.echo("Distance = " + fmt_d(s, total()));
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return finish(s);
    const auto* k = in.as<Input::Keyword>();
    if (k == nullptr) return Step::Continue;
    if (k->word == "Undo") {
      // The first point is not removed, so Undo with one point held does nothing and
      // points_->front() and back() remain valid in prompt.
      if (points_->size() >= 2) {
        points_->pop_back();
        if (!vias_.empty()) vias_.pop_back();
      }
      return Step::Continue;
    }
    if (k->word == "Total") return finish(s);
    if (k->word == "Length") {
      length_ = true;
      return Step::Continue;
    }
    s.echo(k->word + ": not available yet");
    return Step::Continue;
  }

  // Drawn from the sheet points, even when the distances are taken in the model, so that the line
  // follows the cursor.
  std::vector<doc::EntityKind> preview(const Session& /*s*/, geom::Vec2 cursor) const override {
    if (!first_) return {};
    if (!points_) return {doc::Line{{first_->x, first_->y, 0}, {cursor.x, cursor.y, 0}}};
    doc::LwPolyline pl;
    for (const geom::Vec2 p : *points_) pl.vertices.push_back(geom::PolyVertex{p});
    pl.vertices.push_back(geom::PolyVertex{cursor});
    return {doc::EntityKind(std::move(pl))};
  }

 private:
  static std::optional<geom::Vec2> point_of(const Input& in) {
    if (const auto* p = in.as<Input::Point>()) return p->p;
    // A click that hits an entity counts as a point too, at the position of the hit.
    if (const auto* p = in.as<Input::Picked>()) return p->hit.point;
    return std::nullopt;
  }

  double total() const {
    // Worked out anew each time. A single point picked outside the shared viewport switches the
    // whole path to sheet distances, and undoing that point switches it back.
    if (const auto model = model_points(vias_)) return path_total(*model);
    return path_total(*points_);
  }

  Step finish(Session& s) const {
    s.echo("Distance = " + fmt_d(s, total()));
    return Step::Done;
  }

  std::expected<Step, EngineError> typed_length(Session& s, const Input& in) {
    const auto model = model_points(vias_);
    auto got = length_input(model ? std::span<const geom::Vec2>(*model) : std::span<const geom::Vec2>(*points_), in);
    if (!got) return std::unexpected(got.error());
    if (!*got) {
      // An input that yields no point ends the length stage and leaves the path as it was.
      length_ = false;
      return Step::Continue;
    }
    geom::Vec2 next = **got;
    std::optional<ViewportVia> via;
    if (model) {
      // When `model` has a value, each entry of vias_ is set, so the last one can be dereferenced.
      const ViewportVia& last = *vias_.back();
      // length_input worked in model units, so the step is scaled back to the sheet. From sheet
      // (2, 0) and model (200, 0) at scale 0.01, a typed 100 gives model (300, 0) and sheet (3,
      // 0).
      next = points_->back() + (**got - last.model_point) * last.scale;
      via = ViewportVia{**got, last.viewport, last.scale};
    }
    // Checked before either list grows, so a refused point leaves the two in step.
    if (!next.is_finite()) return std::unexpected(commands::bad(kDistId, "the next point is too large"));
    points_->push_back(next);
    vias_.push_back(via);
    s.echo("Distance = " + fmt_d(s, total()));
    length_ = false;
    return Step::Continue;
  }

  std::optional<geom::Vec2> first_;
  std::optional<ViewportVia> first_via_;
  std::optional<std::vector<geom::Vec2>> points_;
  // Runs parallel to points_; an empty entry marks a point with no viewport behind it.
  std::vector<std::optional<ViewportVia>> vias_;
  bool length_ = false;
};

}  // namespace

// Reads the header on each call, so a changed setting shows in the next report. The defaults apply
// when there is no drawing or no such variable.
std::string fmt_d(const Session& s, double v) {
  return units::format_distance(header_int(s, "LUNITS", 2), header_int(s, "LUPREC", 4), v);
}

std::string fmt_a(const Session& s, double radians) {
  return units::format_angle(header_int(s, "AUNITS", 0), header_int(s, "AUPREC", 0), radians);
}

// All or nothing: an empty list, one missing viewport or one that differs from the first gives no
// result, so model and sheet points are not mixed in one path.
std::optional<std::vector<geom::Vec2>> model_points(std::span<const std::optional<ViewportVia>> vias) {
  if (vias.empty() || !vias.front()) return std::nullopt;
  std::vector<geom::Vec2> out;
  out.reserve(vias.size());
  for (const auto& v : vias) {
    if (!v || v->viewport != vias.front()->viewport) return std::nullopt;
    out.push_back(v->model_point);
  }
  return out;
}

// Continues the path by a typed distance in the direction of its last segment. With (0, 0) and (3,
// 4) held, 10 leads along (0.6, 0.8) to (9, 12). An error means text that is no distance, while an
// empty result means that no point was made.
std::expected<std::optional<geom::Vec2>, EngineError> length_input(std::span<const geom::Vec2> held,
                                                                   const Input& in) {
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) return std::optional<geom::Vec2>();
  const auto len = units::parse_distance(t->text);
  if (!len || !std::isfinite(*len)) return std::unexpected(EngineError::message("Requires a distance."));
  if (held.empty()) return std::optional<geom::Vec2>();
  geom::Vec2 dir{1, 0};
  if (held.size() >= 2) {
    const geom::Vec2 d = held[held.size() - 1] - held[held.size() - 2];
    const double l = d.length();
    dir = l > 1e-9 ? geom::Vec2{d.x / l, d.y / l} : geom::Vec2{0, 0};
    // Covers a last segment too short to have a direction, and one so long that the division gave
    // zero. Both then run along +X, like a path with one point.
    if (dir.x == 0 && dir.y == 0) dir = {1, 0};
  }
  const geom::Vec2 c = held.back() + dir * *len;
  if (!c.is_finite()) return std::optional<geom::Vec2>();
  return std::optional<geom::Vec2>(c);
}

std::string dist_text(const Session& s, geom::Vec2 p1, geom::Vec2 p2) {
  const geom::Vec2 d = p2 - p1;
  return "Distance = " + fmt_d(s, d.length()) + ",  Angle in XY Plane = " + fmt_a(s, direction(d)) +
         ",  Angle from XY Plane = 0\nDelta X = " + fmt_d(s, d.x) + ",  Delta Y = " + fmt_d(s, d.y) +
         ",   Delta Z = " + fmt_d(s, 0);
}

// Splits at line breaks and echoes each piece. "a\n\nb" echoes "a", an empty line and "b", while a
// break at the very end adds no extra line. A carriage return is cut only in front of a line
// break.
void echo_text(Session& s, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
    s.echo(std::string(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

void echo_lines(Session& s, const JsonValue& result) {
  const JsonValue* m = result.find("message");
  if (m != nullptr && m->is_string()) echo_text(s, *m->if_string());
}

// Accepts a hexadecimal string or a plain integer, so "2F" and 47 name the same handle.
std::optional<doc::Handle> handle_value(const JsonValue& v) {
  if (const std::string* t = v.if_string()) return doc::Handle::parse_hex(*t);
  if (const JsonNumber* n = v.if_number(); n != nullptr && n->is_integer()) {
    if (const auto u = n->as_u64()) return doc::Handle{*u};
  }
  return std::nullopt;
}

std::expected<JsonValue, EngineError> run_dist(Session& s, const JsonValue& params) {
  const auto p1 = commands::point_req(kDistId, params, "p1");
  if (!p1) return std::unexpected(p1.error());
  const auto p2 = commands::point_req(kDistId, params, "p2");
  if (!p2) return std::unexpected(p2.error());
  const geom::Vec2 d = *p2 - *p1;
  double deg = std::atan2(d.y, d.x) * (180 / std::numbers::pi);
  if (!std::isfinite(deg)) deg = 0;
  // Maps the angle into 0 to 360 with 360 excluded: (0, -1) gives -90 and then 270. The next line
  // catches a tiny negative angle that rounds up to 360. This member is in degrees, while the
  // message follows the drawing's angle settings.
  if (deg < 0) deg += 360;
  if (deg >= 360) deg = 0;
  JsonObject out{{"distance", JsonValue(d.length())},
                 {"angle", JsonValue(deg)},
                 {"dx", JsonValue(d.x)},
                 {"dy", JsonValue(d.y)},
                 {"message", JsonValue(dist_text(s, *p1, *p2))}};
  return JsonValue(std::move(out));
}

MachinePtr make_dist(const Session& /*s*/) { return std::make_unique<DistM>(); }

}  // namespace kavrel::commands::inquiry
