// RECTANG: one closed polyline rectangle from two corners, or from an area
// and one side, or from dimensions, optionally turned, with fillet or
// chamfer corners, width, elevation and thickness.
//
// Call flow: first corner (options: Chamfer, Elevation, Fillet, Thickness,
// Width) ─► other corner (options: Area, Dimensions, Rotation) ─► Done
#include <cmath>
#include <string>

#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

constexpr double kT = 0.41421356237309503;  // tan(22.5°): a quarter-circle bulge

// Returns the outline counter-clockwise from the lower left, whichever two opposite corners a and
// b are. A fillet is tried first, then a chamfer; one that does not fit is left out without an
// error, and if neither applies the corners are plain.
std::vector<geom::PolyVertex> rect_with_corners(Vec2 a, Vec2 b, double r, double c1, double c2) {
  const double x0 = std::min(a.x, b.x);
  const double x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y);
  const double y1 = std::max(a.y, b.y);
  const double w = x1 - x0;
  const double h = y1 - y0;
  struct P {
    double x, y, bulge;
  };
  std::vector<P> pts;
  // Two radii have to fit on the shorter side, and the small slack lets an exact fit pass despite
  // rounding. On a 10 by 6 rectangle a radius of 3 fits and one of 4 does not.
  if (r > 0 && 2 * r <= std::min(w, h) + 1e-12) {
    // A bulge belongs to the segment that leaves its vertex, so it sits on the second point of
    // each side. Being positive on a counter-clockwise outline, it makes the corners round
    // outwards.
    pts = {{x0 + r, y0, 0}, {x1 - r, y0, kT}, {x1, y0 + r, 0}, {x1, y1 - r, kT},
           {x1 - r, y1, 0}, {x0 + r, y1, kT}, {x0, y1 - r, 0}, {x0, y0 + r, kT}};
  } else if (c1 > 0 && c2 > 0 && 2 * c1 <= w + 1e-12 && 2 * c2 <= h + 1e-12) {
    // c1 is cut from the horizontal sides and c2 from the vertical ones. A 10 by 6 rectangle with
    // 2 and 1 starts (2,0), (8,0), (10,1), (10,5). Both must be above zero.
    pts = {{x0 + c1, y0, 0}, {x1 - c1, y0, 0}, {x1, y0 + c2, 0}, {x1, y1 - c2, 0},
           {x1 - c1, y1, 0}, {x0 + c1, y1, 0}, {x0, y1 - c2, 0}, {x0, y0 + c2, 0}};
  } else {
    pts = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  }
  std::vector<geom::PolyVertex> out;
  for (const P& p : pts) out.push_back(geom::PolyVertex{{p.x, p.y}, p.bulge, 0, 0});
  return out;
}

// Shared by the interactive command and run_rectang2. rotation is in radians. rect_kind applies
// all of these but thickness, which add_rect sets on the finished entity.
struct RectOptions {
  double fillet = 0;
  double chamfer1 = 0;
  double chamfer2 = 0;
  double width = 0;
  double elevation = 0;
  double thickness = 0;
  double rotation = 0;
};

// x and y are signed sizes in the rectangle's own frame, so negative ones extend it the other way
// from o.
doc::LwPolyline rect_kind(Vec2 o, double rot, double x, double y, const RectOptions& opt) {
  doc::LwPolyline p;
  const double c = std::cos(rot);
  const double s = std::sin(rot);
  for (geom::PolyVertex v : rect_with_corners({0, 0}, {x, y}, opt.fillet, opt.chamfer1, opt.chamfer2)) {
    // The outline is built at the origin, then turned and moved, which leaves the bulges valid.
    // With o at (5,5), a quarter turn and a size of 4 by 2, the corner (4,2) turns to (-2,4) and
    // lands at (3,9).
    v.p = o + Vec2{v.p.x * c - v.p.y * s, v.p.x * s + v.p.y * c};
    p.vertices.push_back(v);
  }
  p.closed = true;
  p.const_width = std::isnan(opt.width) ? 0 : opt.width;
  p.elevation = opt.elevation;
  return p;
}

// The corner offset in the rotated frame.
Vec2 local_offset(Vec2 first, Vec2 q, double rot) {
  // Turns by -rot, the reverse of the step in rect_kind. After a quarter turn a point at (-2,4)
  // from the first corner gives back the size (4,2).
  const Vec2 d = q - first;
  const double c = std::cos(rot);
  const double s = std::sin(rot);
  return {d.x * c + d.y * s, d.y * c - d.x * s};
}

// Adds the rectangle and sets its thickness; the polyline stays when the
// thickness cannot be set.
[[nodiscard]] std::expected<doc::Handle, EngineError> add_rect(Session& s, Vec2 o, double x, double y,
                                                               const RectOptions& opt) {
  auto h = add(s, rect_kind(o, opt.rotation, x, y, opt));
  if (!h) return std::unexpected(h.error());
  if (opt.thickness != 0) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    const double t = opt.thickness;
    auto ok = (*d)->modify_entity(*h, [t](doc::Entity& e) { e.common.set_thickness(t); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  return *h;
}

std::string fixed4(double v) { return fmt_fixed(v, 4); }

// sub_ is empty while a corner is awaited and otherwise holds the number of the open option
// question. prompt, the keyword tables, number_text, number_default and sub_input all use the same
// numbers and must be changed together. Some questions lead to others: 0 to 1, 6 to 7 and then 8
// or 9, 10 to 11, 12 to 13 to 14.
class RectM2 final : public Interactive {
 public:
  std::string name() const override { return "RECTANG"; }

  Prompt prompt(const Session&) const override {
    if (!sub_) {
      if (!first_) {
        return Prompt::ask("Specify first corner point", accept_point_enter())
            .kw({"Chamfer", "Elevation", "Fillet", "Thickness", "Width"});
      }
      Prompt p = Prompt::ask("Specify other corner point", accept_point_enter()).kw({"Area", "Dimensions", "Rotation"});
      p.base = first_;
      return p;
    }
    const int n = *sub_;
    switch (n) {
      case 7: {
        Accept a;
        a.enter = true;
        a.text = true;
        // The choice is read from the typed text's first letter, so the
        // bracketed list is part of the question rather than keywords (which
        // would put "or" in front of it).
        return Prompt::ask("Calculate rectangle dimensions based on [Length/Width]", a).with_default("Length");
      }
      case 12: {
        Accept a = accept_point_number_enter();
        return Prompt::ask("Specify rotation angle or", a)
            .kw({"Pick points"})
            .with_default(fmt_real(opt_.rotation * kDegreesPerRadian));
      }
      case 13:
        return Prompt::ask("Specify first point", accept_point_enter());
      case 14: {
        Prompt p = Prompt::ask("Specify second point", accept_point_enter());
        p.base = pick_;
        return p;
      }
      default:
        break;
    }
    // The default is shown with four decimals, but Enter takes the unrounded number_default value
    // in sub_input.
    return Prompt::ask(std::string(number_text(n)), accept_number_enter()).with_default(fixed4(number_default(n)));
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (sub_) return sub_input(s, in);
    if (const auto* pt = in.as<Input::Point>()) {
      if (!first_) {
        first_ = pt->p;
        return Step::Continue;
      }
      Vec2 off = local_offset(*first_, pt->p, opt_.rotation);
      // Once dimensions are set, the point only chooses the direction: with 10 by 5, an offset of
      // (-3,2) becomes (-10,5).
      if (dims_) off = {off.x < 0 ? -dims_->first : dims_->first, off.y < 0 ? -dims_->second : dims_->second};
      return make(s, off.x, off.y);
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      static constexpr std::pair<std::string_view, int> before[] = {
          {"Chamfer", 0}, {"Fillet", 2}, {"Width", 3}, {"Elevation", 4}, {"Thickness", 5}};
      static constexpr std::pair<std::string_view, int> after[] = {{"Area", 6}, {"Dimensions", 10}, {"Rotation", 12}};
      const std::span<const std::pair<std::string_view, int>> words =
          first_ ? std::span<const std::pair<std::string_view, int>>(after)
                 : std::span<const std::pair<std::string_view, int>>(before);
      // A word that is not in the current table leaves sub_ empty, so the corner question stays.
      for (const auto& [w, n] : words) {
        if (k->word == w) sub_ = n;
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Cancelled;
    return Step::Continue;
  }

  // Computes the offset just as input() does, and shows nothing while an option question is open.
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (sub_ || !first_) return {};
    Vec2 off = local_offset(*first_, cursor, opt_.rotation);
    if (dims_) off = {off.x < 0 ? -dims_->first : dims_->first, off.y < 0 ? -dims_->second : dims_->second};
    if (!(std::abs(off.x) > 1e-12 && std::abs(off.y) > 1e-12)) return {};
    return {rect_kind(*first_, opt_.rotation, off.x, off.y, opt_)};
  }

 private:
  static std::string_view number_text(int n) {
    switch (n) {
      case 0:
        return "Specify first chamfer distance for rectangles";
      case 1:
        return "Specify second chamfer distance for rectangles";
      case 2:
        return "Specify fillet radius for rectangles";
      case 3:
        return "Specify line width for rectangles";
      case 4:
        return "Specify the elevation for rectangles";
      case 5:
        return "Specify thickness for rectangles";
      case 6:
        return "Enter area of rectangle in current units";
      case 8:
        return "Enter rectangle length";
      case 9:
        return "Enter rectangle width";
      case 10:
        return "Specify length for rectangles";
      case 11:
        return "Specify width for rectangles";
      default:
        return "";
    }
  }

  // Gives both the default shown by prompt and the value that Enter stands for, so the two cannot
  // differ beyond rounding.
  double number_default(int n) const {
    switch (n) {
      case 0:
        return opt_.chamfer1;
      case 1:
        return opt_.chamfer2;
      case 2:
        return opt_.fillet;
      case 3:
        return opt_.width;
      case 4:
        return opt_.elevation;
      case 5:
        return opt_.thickness;
      case 6:
        return area_ > 0 ? area_ : 100;
      case 10:
        return dims_ ? dims_->first : 10;
      case 11:
        return dims_ ? dims_->second : 10;
      default:
        return 10;
    }
  }

  [[nodiscard]] std::expected<Step, EngineError> make(Session& s, double x, double y) {
    if (!first_) return Step::Cancelled;
    // The negated tests catch NaN as well as zero sizes. Clearing sub_ returns the user to the
    // corner question instead of the last option.
    if (!(std::abs(x) >= 1e-12) || !(std::abs(y) >= 1e-12)) {
      sub_.reset();
      return std::unexpected(EngineError::message("The rectangle has no area."));
    }
    auto h = add_rect(s, *first_, x, y, opt_);
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  [[nodiscard]] std::expected<Step, EngineError> sub_input(Session& s, const Input& in) {
    const int n = *sub_;
    if (n == 7) {
      char c = 'l';
      if (const auto* k = in.as<Input::Keyword>()) c = k->word.empty() ? 'l' : k->word.front();
      if (const auto* t = in.as<Input::Text>()) c = t->text.empty() ? 'l' : t->text.front();
      // Only a leading w, in either case, asks for the width. Enter and other letters mean length.
      sub_ = (c == 'w' || c == 'W') ? 9 : 8;
      return Step::Continue;
    }
    if (n == 12) {
      if (const auto* pt = in.as<Input::Point>()) {
        opt_.rotation = first_ ? direction(*first_, pt->p) : 0;
      } else if (const auto* t = in.as<Input::Text>()) {
        const doc::Drawing* d = s.drawing();
        const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
        const auto a = angles.direction(t->text);
        if (!a || !std::isfinite(*a)) return std::unexpected(EngineError::message("Requires a valid angle."));
        opt_.rotation = *a;
      } else if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Pick points") {
        sub_ = 13;
        return Step::Continue;
      }
      // Enter arrives here with the rotation unchanged, while an unreadable angle has returned
      // earlier and leaves the question open.
      sub_.reset();
      return Step::Continue;
    }
    if (n == 13 || n == 14) {
      const auto* pt = in.as<Input::Point>();
      if (pt == nullptr) {
        sub_.reset();
        return Step::Continue;
      }
      if (n == 13) {
        pick_ = pt->p;
        sub_ = 14;
      } else {
        opt_.rotation = direction(pick_, pt->p);
        sub_.reset();
      }
      return Step::Continue;
    }
    double v = number_default(n);
    if (const auto* t = in.as<Input::Text>()) {
      const auto parsed = units::parse_distance(t->text);
      if (!parsed) return std::unexpected(EngineError::message("Requires a number."));
      v = *parsed;
    } else if (!in.is<Input::Enter>()) {
      return std::unexpected(EngineError::message("Requires a number."));
    }
    // Questions 8 and 9 divide the area by v, so zero must not get through. The error returns
    // before sub_ is cleared, and the same question is asked again.
    if ((n == 6 || n == 8 || n == 9) && !(v > 0))
      return std::unexpected(EngineError::message("Value must be positive."));
    // Cleared first, so that an option ends at the corner question unless its case below sets a
    // follow-up.
    sub_.reset();
    switch (n) {
      case 0:
        // Setting both makes the first distance the default of the second: 2 and then Enter gives
        // 2 and 2. Negative input becomes 0.
        opt_.chamfer1 = opt_.chamfer2 = std::max(v, 0.0);
        sub_ = 1;
        break;
      case 1:
        opt_.chamfer2 = std::max(v, 0.0);
        break;
      case 2:
        opt_.fillet = std::max(v, 0.0);
        break;
      case 3:
        opt_.width = std::max(v, 0.0);
        break;
      case 4:
        opt_.elevation = v;
        break;
      case 5:
        opt_.thickness = v;
        break;
      case 6:
        area_ = v;
        sub_ = 7;
        break;
      case 8:
        // The other side follows from the area: 100 with a length of 20 gives 5. Both are
        // positive, so the rectangle grows from the first corner along its positive axes, and no
        // second corner is asked for.
        return make(s, v, area_ / v);
      case 9:
        return make(s, area_ / v, v);
      case 10:
        // Signs are dropped because the second corner, still to be picked, decides the direction.
        dims_ = std::pair{std::abs(v), dims_ ? dims_->second : 10.0};
        sub_ = 11;
        break;
      case 11:
        dims_ = std::pair{dims_ ? dims_->first : 10.0, std::abs(v)};
        break;
      default:
        break;
    }
    return Step::Continue;
  }

  static double direction(Vec2 p, Vec2 q) {
    const double a = std::atan2(q.y - p.y, q.x - p.x);
    return geom::norm_angle(a);
  }

  std::optional<Vec2> first_;
  std::optional<std::pair<double, double>> dims_;
  std::optional<int> sub_;
  Vec2 pick_;
  RectOptions opt_;
  double area_ = 0;
};

}  // namespace

MachinePtr make_rectang(const Session&) { return std::make_unique<RectM2>(); }

// Takes the size from `dimensions` first, then from `area`, and from `p2` when neither is usable.
// Angles are in degrees here, and `p1` is required in each form.
Run run_rectang2(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "rectang";
  auto p1 = point_req(id, params, "p1");
  if (!p1) return std::unexpected(p1.error());
  RectOptions opt;
  if (const JsonValue* r = params.find("rotation"); r != nullptr && r->is_number()) {
    const double deg = r->if_number()->as_f64();
    if (std::isfinite(deg)) opt.rotation = deg * (geom::kPi / 180);
  }
  if (const JsonValue* c = params.find("chamfer"); c != nullptr && c->is_array()) {
    const JsonArray& a = *c->if_array();
    auto dist = [&](std::size_t i) {
      // A missing or unusable entry counts as 0, and since a chamfer needs two positive distances,
      // [2] alone leaves the corners plain.
      if (i >= a.size() || !a[i].is_number()) return 0.0;
      const double d = a[i].if_number()->as_f64();
      return std::isfinite(d) ? d : 0.0;
    };
    opt.chamfer1 = dist(0);
    opt.chamfer2 = dist(1);
    if (opt.chamfer1 < 0 || opt.chamfer2 < 0) {
      return std::unexpected(bad(id, "`chamfer` distances must be zero or positive"));
    }
  }
  auto fillet = size_param(id, params, "fillet", /*allow_zero=*/true);
  if (!fillet) return std::unexpected(fillet.error());
  opt.fillet = fillet->value_or(0);
  auto width = size_param(id, params, "width", /*allow_zero=*/true);
  if (!width) return std::unexpected(width.error());
  opt.width = width->value_or(0);
  Vec2 off;
  const JsonValue* area = params.find("area");
  if (const JsonValue* dims = params.find("dimensions"); dims != nullptr && dims->is_array()) {
    const JsonArray& a = *dims->if_array();
    auto num = [&](std::size_t i) -> std::optional<double> {
      if (i >= a.size() || !a[i].is_number()) return std::nullopt;
      const double d = a[i].if_number()->as_f64();
      return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    const auto l = num(0);
    const auto w = num(1);
    if (!l || !w) return std::unexpected(bad(id, "dimensions: [length, width]"));
    off = {std::abs(*l), std::abs(*w)};
    // With dimensions given, `p2` is optional and only picks the direction. For [10, 5] from (0,0)
    // without rotation, a `p2` at (-1,3) gives (-10,5).
    if (const auto p2 = point_param(params, "p2")) {
      const Vec2 lo = local_offset(*p1, *p2, opt.rotation);
      off = {lo.x >= 0 ? off.x : -off.x, lo.y < 0 ? -off.y : off.y};
    }
  } else if (area != nullptr && area->is_number() && std::isfinite(area->if_number()->as_f64())) {
    const double a = area->if_number()->as_f64();
    if (!(a > 0)) return std::unexpected(bad(id, "area must be positive"));
    const double length = f64_or(params, "length", 0);
    const double breadth = f64_or(params, "breadth", 0);
    // `length` wins if both sides are given: an area of 120 with a length of 20 gives a breadth of
    // 6.
    if (length > 0) {
      off = {length, a / length};
    } else if (breadth > 0) {
      off = {a / breadth, breadth};
    } else {
      return std::unexpected(bad(id, "area needs `length` or `breadth`"));
    }
  } else {
    auto p2 = point_req(id, params, "p2");
    if (!p2) return std::unexpected(p2.error());
    off = local_offset(*p1, *p2, opt.rotation);
  }
  // Dividing the area by a very small side can overflow, so the size must be finite as well as not
  // zero before add_rect runs.
  if (!off.is_finite() || std::abs(off.x) < 1e-12 || std::abs(off.y) < 1e-12) {
    return std::unexpected(bad(id, "rectangle has no area"));
  }
  opt.elevation = f64_or(params, "elevation", 0);
  opt.thickness = f64_or(params, "thickness", 0);
  auto h = add_rect(s, *p1, off.x, off.y, opt);
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
