// The picture the display draws for one entity, turned into what a pick
// measures: its strokes become lines and its filled triangles areas. Built
// continuous (a pick in the gap of a dash still hits the object) and with
// fills and text on, as the screen shows them.
#include "engine/select/hit_draw.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/extents.hpp"
#include "doc/hatch.hpp"
#include "doc/ocs.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "render/space.hpp"
#include "render/text.hpp"

namespace kavrel::engine::select::detail {

namespace {

bool has_width(const doc::LwPolyline& pl) {
  if (pl.const_width != 0) return true;
  for (const geom::PolyVertex& v : pl.vertices) {
    if (v.start_width != 0 || v.end_width != 0) return true;
  }
  return false;
}

void take_list(const render::DisplayList& list, Budget& budget, HitShape& out) {
  std::vector<geom::Vec2> scratch;
  for (const render::DPrim& p : list.prims) {
    const std::span<const geom::Vec2> v = list.corners(p, scratch);
    switch (p.kind) {
      case render::PrimKind::Polyline:
      case render::PrimKind::Point:
        if (v.empty() || !budget.take(v.size())) return;
        out.lines.emplace_back(v.begin(), v.end());
        break;
      case render::PrimKind::XLine:
      case render::PrimKind::Ray: {
        if (v.size() < 2 || !budget.take(2)) return;
        const geom::Vec2 far = v[1] * 1e9;
        if (p.kind == render::PrimKind::Ray) {
          out.lines.push_back({v[0], v[0] + far});
        } else {
          out.lines.push_back({v[0] - far, v[0], v[0] + far});
        }
        break;
      }
      case render::PrimKind::Triangles:
      case render::PrimKind::Glyph:
        for (std::size_t i = 0; i + 3 <= v.size(); i += 3) {
          if (!budget.take(3)) return;
          out.areas.push_back({v[i], v[i + 1], v[i + 2]});
        }
        break;
      case render::PrimKind::Mask:
        // The background colour: what it hides is not the object.
        break;
    }
  }
}

render::BuildOptions hit_options(double tolerance, std::size_t budget) {
  render::BuildOptions opts;
  // A NaN or non-positive tolerance flattens at the display's own default.
  if (tolerance > 0 && std::isfinite(tolerance)) opts.tolerance = tolerance;
  opts.min_pattern = std::numeric_limits<double>::infinity();
  opts.vertex_budget = budget;
  opts.block_cache = false;
  opts.parallel_from = std::numeric_limits<std::uint64_t>::max();
  return opts;
}

// How a text's box is measured: on the display's picture, or from its
// placed glyphs (a box that holds the picture's, for the index).
enum class Measure : bool { Drawn, Placed };

// Whatever the layer or flag says, the object itself was asked for.
render::DisplayList picture(const doc::Drawing& d, const doc::Entity& e, const render::BuildOptions& opts) {
  if (e.common.visible) return render::build_entity(d, e, opts);
  doc::Entity shown = e;
  shown.common.visible = true;
  return render::build_entity(d, shown, opts);
}

void join(geom::Bounds2& out, const geom::Bounds2& b) {
  if (!b.is_valid() || !b.min.is_finite() || !b.max.is_finite()) return;
  out.extend(b.min);
  out.extend(b.max);
}

// The box a one-line text is drawn within, from its placed glyphs alone:
// the display fills or strokes those very points, or draws the box of the
// text's own frame around them when the text is tiny on screen, so the
// frame's box holds either. Glyphs are neither filled nor cached, which an
// index of a drawing with many texts would otherwise pay for each one. None
// where the display draws the text through a plane or a scale of its own.
std::optional<geom::Bounds2> placed_box(const doc::Drawing& d, const doc::Entity& e, TextFonts* fonts = nullptr) {
  if (!e.common.anno_scales().empty() || doc::ocs::plan_map(e)) return std::nullopt;
  const doc::Text* t = e.kind.get_if<doc::Text>();
  std::string_view value;
  if (t != nullptr) {
    value = t->value;
  } else if (const doc::Attrib* a = e.kind.get_if<doc::Attrib>(); a != nullptr && e.kind.id() == doc::KindId::AttDef) {
    t = &a->text;
    value = a->tag;
  } else {
    return std::nullopt;
  }
  // Measured from each glyph's extent, without building the lines; placed
  // in full only where shaping alone tells (lines set right to left).
  if (fonts != nullptr) {
    const auto [style, font] = fonts->of(d, t->style);
    if (auto measured = render::text_entity_bounds(*font, *style, *t, value)) return measured;
  } else if (auto measured = render::text_entity_bounds(d, *t, value)) {
    return measured;
  }
  const fonts::Shaped run = render::place_text_entity(d, *t, value).first;
  geom::Vec2 dir{1, 0};
  if (!run.glyphs.empty() && run.glyphs.front().x_axis.length() > 1e-300) {
    dir = run.glyphs.front().x_axis * (1.0 / run.glyphs.front().x_axis.length());
  }
  if (!dir.is_finite()) dir = {1, 0};
  const geom::Vec2 up{-dir.y, dir.x};
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  const auto take = [&](std::span<const geom::Vec2> points) {
    for (const geom::Vec2 p : points) {
      if (!p.is_finite()) continue;
      const double u = p.dot(dir), v = p.dot(up);
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
  };
  for (const auto& pl : run.polylines) take(pl);
  for (const auto& group : run.contours) {
    for (const auto& contour : group) take(contour);
  }
  geom::Bounds2 out;
  if (!(u0 <= u1 && v0 <= v1)) return out;  // draws nothing
  for (const geom::Vec2 c : {dir * u0 + up * v0, dir * u1 + up * v0, dir * u1 + up * v1, dir * u0 + up * v1}) {
    out.extend(c);
  }
  return out;
}

// The box of a text as drawn, or the estimate when nothing is drawn.
geom::Bounds2 drawn_or(const geom::Bounds2& drawn, const geom::Bounds2& estimate) {
  return drawn.is_valid() && drawn.min.is_finite() && drawn.max.is_finite() ? drawn : estimate;
}

// The box of an attribute of a reference as drawn: its text, placed.
geom::Bounds2 attrib_box(const doc::Drawing& d, const doc::Entity& owner, const doc::Attrib& a,
                         const render::BuildOptions& opts, Measure measure = Measure::Drawn) {
  const doc::Entity text{a.text, a.props.over(owner.common), owner.handle};
  if (measure == Measure::Placed) {
    if (const auto placed = placed_box(d, text)) return drawn_or(*placed, doc::extents::text_box(a.text));
  }
  return drawn_or(picture(d, text, opts).extents, doc::extents::text_box(a.text));
}

// Flattening for a box: a small share of the stored box, for speed; the
// pick box covers the difference.
double box_tolerance(const geom::Bounds2& stored) {
  if (!stored.is_valid()) return 0;
  return std::max(stored.width(), stored.height()) * 1e-3;
}

}  // namespace

std::int64_t attmode(const doc::Drawing& d) { return d.header->i64("ATTMODE", 1); }

bool attrib_drawn(const doc::Drawing& d, const doc::Attrib& a) { return attrib_drawn(attmode(d), a); }

bool attrib_drawn(std::int64_t mode, const doc::Attrib& a) { return mode != 0 && (!a.invisible || mode == 2); }

double point_size(const doc::Drawing& d) {
  const double size = d.header->f64("PDSIZE", 0);
  return std::isfinite(size) && size > 0 ? size : 0;
}

bool drawn_beyond_extents(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Table:
    case doc::KindId::Dimension:
    case doc::KindId::Leader:
    case doc::KindId::MLeader:
    case doc::KindId::Tolerance:
    case doc::KindId::Point:  // drawn at its figure's size
      return true;
    case doc::KindId::Insert:
      return !e.kind.get_if<doc::Insert>()->attribs.empty();
    default:
      return false;
  }
}

geom::Bounds2 text_box(const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& stored) {
  if (!drawn_beyond_extents(e)) return stored;
  return drawn_or(picture(d, e, hit_options(box_tolerance(stored), kPointBudget)).extents, stored);
}

bool own_text(const doc::Entity& e) {
  const doc::KindId k = e.kind.id();
  return k == doc::KindId::Text || k == doc::KindId::MText || k == doc::KindId::AttDef;
}

std::pair<const doc::TextStyle*, const fonts::TextFont*> TextFonts::of(const doc::Drawing& d, std::string_view name) {
  if (last_ < found_.size() && found_[last_].name == name) return {&found_[last_].style, &found_[last_].font};
  for (std::size_t i = 0; i < found_.size(); ++i) {
    if (found_[i].name != name) continue;
    last_ = i;
    return {&found_[i].style, &found_[i].font};
  }
  doc::TextStyle style = render::text_style(d, name);
  fonts::TextFont font = render::resolve_font(d, style.font);
  if (found_.size() == kKept) found_.pop_back();
  found_.push_back(Found{std::string(name), std::move(style), std::move(font)});
  last_ = found_.size() - 1;
  return {&found_.back().style, &found_.back().font};
}

geom::Bounds2 laid_out_box(const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& stored, MTextBy by,
                           TextFonts& fonts) {
  if (const auto placed = placed_box(d, e, &fonts)) return drawn_or(*placed, stored);
  return laid_out_box(d, e, stored, by);
}

geom::Bounds2 laid_out_box(const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& stored, MTextBy by) {
  if (const auto placed = placed_box(d, e)) return drawn_or(*placed, stored);
  // Flat in the plane, one column and of its own size: the layout alone,
  // without building the glyphs, places it as the display does.
  if (const auto* m = e.kind.get_if<doc::MText>(); m != nullptr && by == MTextBy::Layout && !m->columns &&
                                                    e.common.anno_scales().empty() && !doc::ocs::plan_map(e)) {
    return drawn_or(render::layout_mtext_entity(d, *m).bounds, stored);
  }
  return drawn_or(picture(d, e, hit_options(box_tolerance(stored), kPointBudget)).extents, stored);
}

std::size_t AttribBoxes::place_of(const Key& k) noexcept {
  std::size_t h = std::hash<std::string_view>{}(k.value);
  const auto mix = [&h](std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  // By bits: +0 and -0 may fall to different places, which costs a layout.
  for (const double v : {k.height, k.rotation, k.width_factor, k.align_x, k.align_y}) {
    mix(std::bit_cast<std::uint64_t>(v));
  }
  return (h ^ (h >> 29)) % kPlaces;
}

const geom::Bounds2* AttribBoxes::find(const Key& key) const {
  if (places_.empty()) return nullptr;
  const Place& p = places_[place_of(key)];
  return p.used && p.key == key ? &p.box : nullptr;
}

void AttribBoxes::keep(const Key& key, const geom::Bounds2& box) {
  if (places_.empty()) places_.resize(kPlaces);
  places_[place_of(key)] = Place{key, box, true};
}

geom::Bounds2 laid_out_attrib_box(const doc::Drawing& d, const doc::Entity& owner, const doc::Attrib& a,
                                  AttribBoxes& kept, TextFonts& fonts) {
  const doc::Text& t = a.text;
  const geom::Vec2 at = t.insert.xy();
  // Flat in the plane and of its own size, a text's box moves with its
  // first point alone: laid out once about the origin, then moved.
  const bool movable = owner.common.anno_scales().empty() && owner.common.extrusion() == doc::Vec3{0, 0, 1} &&
                       at.is_finite() && (!t.align_pt || t.align_pt->xy().is_finite());
  if (!movable) {
    const geom::Bounds2 estimate = doc::extents::text_box(t);
    return attrib_box(d, owner, a, hit_options(box_tolerance(estimate), kPointBudget), Measure::Placed);
  }
  AttribBoxes::Key key{.value = t.value,
                       .style = t.style,
                       .height = t.height,
                       .rotation = t.rotation,
                       .width_factor = t.width_factor,
                       .oblique = t.oblique,
                       .align = t.align_pt.has_value(),
                       .halign = static_cast<std::uint8_t>(t.halign),
                       .valign = static_cast<std::uint8_t>(t.valign),
                       .backward = t.backward,
                       .upside_down = t.upside_down};
  if (t.align_pt) {
    const geom::Vec2 delta = t.align_pt->xy() - at;
    key.align_x = delta.x;
    key.align_y = delta.y;
  }
  const auto moved = [&](const geom::Bounds2& box) {
    return box.is_valid() ? geom::Bounds2{at + box.min, at + box.max} : box;
  };
  if (const geom::Bounds2* box = kept.find(key)) return moved(*box);
  doc::Text about = t;
  about.insert = {0, 0, t.insert.z};
  if (t.align_pt) about.align_pt = doc::Vec3{key.align_x, key.align_y, t.align_pt->z};
  const auto [style, font] = fonts.of(d, t.style);
  geom::Bounds2 box;
  if (const auto measured = render::text_entity_bounds(*font, *style, about, about.value)) {
    const bool drawn = measured->is_valid() && measured->min.is_finite() && measured->max.is_finite();
    box = drawn ? *measured : doc::extents::text_box(about);
  } else {
    // Placed in full (a line set right to left), as attrib_box places it.
    doc::Attrib whole = a;
    whole.text = std::move(about);
    const geom::Bounds2 estimate = doc::extents::text_box(whole.text);
    box = attrib_box(d, owner, whole, hit_options(box_tolerance(estimate), kPointBudget), Measure::Placed);
  }
  kept.keep(key, box);
  return moved(box);
}

geom::Bounds2 drawn_bounds(const doc::Drawing& d, const doc::Entity& e, const geom::Bounds2& stored) {
  if (!drawn_beyond_extents(e)) return stored;
  // A dimension with its picture block is measured on that block already.
  if (const doc::Dimension* dim = e.kind.get_if<doc::Dimension>(); dim != nullptr && d.dimension_picture(*dim)) {
    return stored;
  }
  // A point figure of a size in drawing units lies within that size of it;
  // one sized relative to the view is measured at the point.
  if (e.kind.id() == doc::KindId::Point) {
    const double size = point_size(d);
    if (!(size > 0) || !stored.is_valid()) return stored;
    return stored.grown(size);
  }
  // A text is where it is drawn: the estimate may run far past it (a fitted
  // text's character count). One the annotation scale hides has no box.
  if (own_text(e)) return stored.is_valid() ? laid_out_box(d, e, stored, MTextBy::Picture) : stored;
  geom::Bounds2 out = stored;
  const render::BuildOptions opts = hit_options(box_tolerance(stored), kPointBudget);
  // A single reference: its attributes; an array repeats them in its cells,
  // so its picture is asked for whole.
  if (const doc::Insert* ins = e.kind.get_if<doc::Insert>(); ins != nullptr && ins->cols < 2 && ins->rows < 2) {
    for (const doc::Attrib& a : ins->attribs) {
      if (attrib_drawn(d, a)) join(out, attrib_box(d, e, a, opts, Measure::Placed));
    }
    return out;
  }
  join(out, picture(d, e, opts).extents);
  return out;
}

bool drawn_for_hits(const doc::Entity& e) {
  switch (e.kind.id()) {
    case doc::KindId::Insert:
    case doc::KindId::Dimension:
    case doc::KindId::Leader:
    case doc::KindId::MLeader:
    case doc::KindId::MLine:
    case doc::KindId::Hatch:
    case doc::KindId::Point:
    case doc::KindId::Wipeout:
    case doc::KindId::Image:
    case doc::KindId::Face3d:
      return true;
    case doc::KindId::LwPolyline:
      return has_width(*e.kind.get_if<doc::LwPolyline>());
    case doc::KindId::Unknown:
      return !doc::kept_dimension_block(*e.kind.get_if<doc::Unknown>()).empty();
    case doc::KindId::Line:
    case doc::KindId::Circle:
    case doc::KindId::Arc:
    case doc::KindId::Ellipse:
    case doc::KindId::Polyline3d:
    case doc::KindId::Spline:
    case doc::KindId::Helix:
    case doc::KindId::Ray:
    case doc::KindId::XLine:
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::AttDef:
    case doc::KindId::Solid:
    case doc::KindId::Trace:
    case doc::KindId::Region:
    case doc::KindId::Viewport:
    case doc::KindId::Table:
    case doc::KindId::Tolerance:
      return false;
  }
  return false;
}

void draw(const doc::Drawing& d, const doc::Entity& e, double tolerance, Budget& budget, HitShape& out) {
  const render::BuildOptions opts = hit_options(tolerance, budget.points);
  take_list(picture(d, e, opts), budget, out);
  // Attributes are hit anywhere on their text box, as texts are.
  if (const doc::Insert* ins = e.kind.get_if<doc::Insert>()) {
    for (const doc::Attrib& a : ins->attribs) {
      if (!attrib_drawn(d, a)) continue;
      const geom::Bounds2 b = attrib_box(d, e, a, opts);
      if (!b.is_valid() || !budget.take(4)) continue;
      out.areas.push_back({b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y}});
    }
  }
}

}  // namespace kavrel::engine::select::detail
