// The selection window, the snap marker, the crosshair and the tracking display.
#include "ui/canvas/cursor_marks.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "engine/units.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/i18n/i18n.hpp"

namespace kavrel::ui::canvas {

using geom::Vec2;
namespace tracking = engine::snap::tracking;

namespace {

constexpr double kPi = 3.141592653589793;

// Dashes start every `dash + gap` points and the last is cut at the end: 20 points with 5 and 3
// give 0 to 5, 8 to 13 and 16 to 20. The sum must be above zero or the loop would not advance. The
// number of dashes grows with the length, so callers should cut long lines first.
void dashed_line(ImDrawList& painter, ImVec2 a, ImVec2 b, std::uint32_t colour, float dash, float gap) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  if (len <= 0) return;
  const ImVec2 u{(b.x - a.x) / len, (b.y - a.y) / len};
  for (float s = 0; s < len; s += dash + gap) {
    const float e = std::min(s + dash, len);
    painter.AddLine({a.x + u.x * s, a.y + u.y * s}, {a.x + u.x * e, a.y + u.y * e}, colour, 1);
  }
}

// Brings an angle into [0, 2π): -π/2 becomes 3π/2. fmod keeps the sign, hence the added turn, and
// for a tiny negative angle that sum can round to a full turn, which the last test folds to 0.
double full_turn(double a) {
  a = std::fmod(a, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  if (a >= 2 * kPi) a = 0;
  return a;
}

}  // namespace

void selection_window(ImDrawList& painter, const ScreenView& view, Vec2 corner, Vec2 pointer) {
  const Tokens t = Tokens::get();
  // Cut to the canvas: a corner far out would make the dashes endless.
  const auto box = clip_box(view.to_screen_exact(corner), view.to_screen_exact(pointer), clip_of(painter), 3);
  if (!box) return;
  const ImVec2 lo = im(box->min), hi = im(box->max);
  // The direction of the drag, in drawing units, chooses the style: left to right, or straight up
  // and down, is solid blue; right to left is dashed green. It must be read from the original
  // points, since the clipped box no longer tells which corner came first.
  if (corner.x <= pointer.x) {
    painter.AddRectFilled(lo, hi, col(t.blue_fill));
    painter.AddRect(lo, hi, col(t.blue_line), 0, 0, 1);
    return;
  }
  painter.AddRectFilled(lo, hi, col(t.green_fill));
  const std::uint32_t line = col(t.green_line);
  dashed_line(painter, lo, {hi.x, lo.y}, line, 5, 3);
  dashed_line(painter, {hi.x, lo.y}, hi, line, 5, 3);
  dashed_line(painter, hi, {lo.x, hi.y}, line, 5, 3);
  dashed_line(painter, {lo.x, hi.y}, lo, line, 5, 3);
}

void snap_marker(ImDrawList& painter, const ScreenView& view, const engine::SnapHit& hit, float marker_size) {
  if (hit.kind == 0) return;
  const Tokens t = Tokens::get();
  const std::uint32_t c = col(t.success);
  constexpr float w = 2;
  const auto r = clip_radius(marker_size / 2.0, kMostMarkerRadius);
  // The point exists only when the radius does, so the one test below covers both, and `*r` may be
  // read after it. The margin leaves room for the radius and the line width, so a marker partly
  // inside the canvas is still drawn.
  const auto p = r ? clip_point(view.to_screen_exact(hit.point), clip_of(painter), *r + w + 2) : std::nullopt;
  if (!p) return;
  const float x = p->x;
  const float y = p->y;
  const float h = *r;
  const auto square = [&] { painter.AddRect({x - h, y - h}, {x + h, y + h}, c, 0, 0, w); };
  const auto diagonals = [&] {
    painter.AddLine({x - h, y - h}, {x + h, y + h}, c, w);
    painter.AddLine({x + h, y - h}, {x - h, y + h}, c, w);
  };
  const auto circle = [&] { painter.AddCircle({x, y}, h, c, 32, w); };
  const auto closed = [&](std::initializer_list<ImVec2> pts) {
    for (const ImVec2& q : pts) painter.PathLineTo(q);
    painter.PathStroke(c, ImDrawFlags_Closed, w);
  };
  // `kind` is a set of bits and the lowest one chooses the symbol: 6 has bits 1 and 2 and draws
  // the triangle of bit 1. The loop ends because a kind of zero has returned above.
  int bit = 0;
  while (((hit.kind >> bit) & 1u) == 0) ++bit;
  switch (bit) {
    case 0: square(); break;
    case 1: closed({{x, y - h}, {x + h, y + 0.8f * h}, {x - h, y + 0.8f * h}}); break;
    case 2:
    case 10: circle(); break;
    case 3: circle(); diagonals(); break;
    case 4: closed({{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}}); break;
    case 5: diagonals(); break;
    case 6: closed({{x - h, y - h}, {x, y - h}, {x, y}, {x + h, y}, {x + h, y + h}, {x - h, y + h}}); break;
    case 7:
      painter.PathLineTo({x - h, y - h});
      painter.PathLineTo({x - h, y + h});
      painter.PathLineTo({x + h, y + h});
      painter.PathStroke(c, 0, w);
      painter.PathLineTo({x - h, y});
      painter.PathLineTo({x, y});
      painter.PathLineTo({x, y + h});
      painter.PathStroke(c, 0, 1);
      break;
    case 8:
      circle();
      painter.AddLine({x - h, y - h}, {x + h, y - h}, c, w);
      break;
    case 11: square(); diagonals(); break;
    // Bit 9 and those from 12 up get an hourglass: the point order makes the two sides cross.
    default: closed({{x - h, y - h}, {x + h, y - h}, {x - h, y + h}, {x + h, y + h}}); break;
  }
  const std::string_view label = i18n::t(hit.label);
  const ImVec2 ts = text_size(label);
  const ImVec2 a{x + 10, y + 10};
  box_filled(painter, {a.x, a.y}, {a.x + ts.x + 6, a.y + ts.y + 2}, rgb(0xffffe1), 2);
  text_at(painter, {a.x + 3, a.y + 1}, IM_COL32(0, 0, 0, 255), label);
}

// The arm is a percentage of the canvas height, at least 12 points: 5 percent of 800 gives 40,
// while 5 percent of 100 would give 5 and becomes 12. The gap is half the pick box's side, 4.5 for
// a pickbox of 3, and is set only while picking objects and when the value is finite and large
// enough.
CrossSize cross_size(float canvas_height, double cursorsize, double pickbox, bool picking) {
  CrossSize out;
  out.arm = std::max(static_cast<float>(canvas_height * cursorsize / 100), 12.0f);
  const double half = pickbox * 1.5;
  if (picking && std::isfinite(half) && half >= 0.99999997) out.gap = static_cast<float>(half);
  return out;
}

void crosshair(CadApp& app, ImDrawList& painter, ScreenPt at, float canvas_height) {
  const engine::Settings& s = app.session.settings;
  const CrossSize size = cross_size(canvas_height, s.cursorsize, s.pickbox, app.session.picking_objects());
  const std::uint32_t c = col(Tokens::get().cursor);
  if (size.gap > 0) box_outline(painter, {at.x - size.gap, at.y - size.gap}, {at.x + size.gap, at.y + size.gap}, c, 0, 1);
  double angles[2] = {0, 90};
  // Each isometric plane uses two of the three axes at 30, 90 and 150 degrees in place of the
  // upright cross.
  if (s.isodraft) {
    switch (s.isoplane) {
      case engine::IsoPlane::Left: angles[0] = 90; angles[1] = 150; break;
      case engine::IsoPlane::Top: angles[0] = 30; angles[1] = 150; break;
      case engine::IsoPlane::Right: angles[0] = 30; angles[1] = 90; break;
    }
  }
  for (const double deg : angles) {
    // Screen y grows downwards: a counter-clockwise screen angle flips y.
    const float ux = static_cast<float>(std::cos(deg * kPi / 180));
    const float uy = static_cast<float>(-std::sin(deg * kPi / 180));
    // Both directions of an axis, each starting at the edge of the gap, so the middle stays open
    // over the object being picked.
    for (const float side : {1.0f, -1.0f}) {
      segment(painter, {at.x + side * ux * size.gap, at.y + side * uy * size.gap},
              {at.x + side * ux * size.arm, at.y + side * uy * size.arm}, c, 1);
    }
  }
}

// Samples a path around the tracked point T, reaching about L drawing units to each side, as a
// polyline for `draw_tracking`. Straight shapes need two points, curves get 97. The direction of a
// ray or line must have length one, since it is multiplied by distances, and L must not be
// negative.
std::vector<Vec2> tracking_path_points(const tracking::PathShape& shape, Vec2 T, double L) {
  std::vector<Vec2> out;
  if (const auto* r = std::get_if<tracking::PathShape::Ray>(&shape.v)) {
    // Backwards a ray stops at its origin: with T 3 units along it and L of 10 it reaches back 3.
    // A T behind the origin gives 0.
    const double s = std::clamp(r->dir.dot(T - r->origin), 0.0, L);
    out = {T - r->dir * s, T + r->dir * L};
  } else if (const auto* l = std::get_if<tracking::PathShape::Line>(&shape.v)) {
    out = {T - l->dir * L, T + l->dir * L};
  } else if (const auto* c = std::get_if<tracking::PathShape::Circle>(&shape.v)) {
    const double t = full_turn(std::atan2(T.y - c->center.y, T.x - c->center.x));
    // L as an angle, at most half a turn to each side so that the circle is not traced twice: L of
    // 2 on a radius of 4 gives 0.5 radians.
    const double h = std::min(L / c->radius, kPi);
    for (int i = 0; i <= 96; ++i) {
      const double u = t - h + 2 * h * i / 96;
      out.push_back(c->center + Vec2{c->radius * std::cos(u), c->radius * std::sin(u)});
    }
  } else if (const auto* e = std::get_if<tracking::PathShape::Ellipse>(&shape.v)) {
    const double major = e->major.length();
    const Vec2 minor = Vec2{-e->major.y, e->major.x} * e->ratio;
    double t = 0;
    if (major >= 1e-9) {
      // The parameter angle: T's coordinates along the axes, the minor one
      // scaled back to a circle.
      const Vec2 d = T - e->center;
      const double u = d.dot(e->major) / (major * major);
      // With a major axis of (4, 0), a ratio of 0.5 and T at (0, 2) from the centre, u is 0 and v
      // is 8 / 16 / 0.5 = 1, so t is a quarter turn. A ratio of zero has no minor coordinate to
      // scale back.
      const double v = e->ratio != 0 ? d.dot(Vec2{-e->major.y, e->major.x}) / (major * major) / e->ratio : 0;
      t = full_turn(std::atan2(v, u));
    }
    // Divided by the shorter half axis, where the point moves slowest with the parameter, so the
    // arc reaches at least L to each side or closes the ellipse.
    const double h = std::min(L / (major * std::min(e->ratio, 1.0)), kPi);
    for (int i = 0; i <= 96; ++i) {
      const double u = t - h + 2 * h * i / 96;
      out.push_back(e->center + e->major * std::cos(u) + minor * std::sin(u));
    }
  }
  return out;
}

std::string tracking_readout(const tracking::Track& track) {
  std::string out;
  for (const tracking::Path& p : track.paths) {
    const Vec2 d = track.point - p.anchor;
    const std::string dist = engine::units::format_distance(engine::kLunitsDecimal, 4, d.length());
    // Rounded before the second fmod: 359.7 degrees rounds to 360 and must read as 0.
    const double deg = std::fmod(std::round(full_turn(std::atan2(d.y, d.x)) * engine::kDegreesPerRadian), 360.0);
    const std::string angle = std::to_string(static_cast<int>(deg));
    std::string text;
    if (p.label == "Polar") {
      text = i18n::format("Polar: {distance} < {angle}\xC2\xB0", {{"distance", dist}, {"angle", angle}});
    } else {
      text = i18n::format("{name}: {distance} < {angle}\xC2\xB0",
                          {{"name", i18n::t(p.label)}, {"distance", dist}, {"angle", angle}});
    }
    if (!out.empty()) out += ", ";
    out += text;
  }
  if (track.label) {
    if (!out.empty()) out += ", ";
    out += i18n::t(*track.label);
  }
  return out;
}

// The marks of acquired points are drawn even when nothing is being tracked; the dotted paths, the
// cross and the readout need a track with at least one path.
void draw_tracking(CadApp& app, ImDrawList& painter, const ScreenView& view) {
  const std::uint32_t c = col(Tokens::get().success);
  for (const tracking::Acquired& a : app.session.tracker.acquired) {
    Vec2 at;
    bool parallel = false;
    std::visit([&](const auto& v) { at = v.p; }, a.v);
    parallel = std::holds_alternative<tracking::Acquired::Parallel>(a.v);
    const auto mark = clip_point(view.to_screen_exact(at), clip_of(painter), 8);
    if (!mark) continue;
    const ScreenPt p = *mark;
    if (parallel) {
      painter.AddLine({p.x - 5, p.y + 3}, {p.x - 1, p.y - 5}, c, 1);
      painter.AddLine({p.x + 1, p.y + 3}, {p.x + 5, p.y - 5}, c, 1);
    } else {
      painter.AddLine({p.x - 4, p.y}, {p.x + 4, p.y}, c, 1);
      painter.AddLine({p.x, p.y - 4}, {p.x, p.y + 4}, c, 1);
    }
  }
  const std::optional<tracking::Track>& track = app.canvas.track;
  if (!track || track->paths.empty()) return;
  // Four view heights in drawing units: 600 points at a scale of 3 are 200 units, so L is 800. A
  // scale that is not positive gives 0 and leaves no path to see.
  const double L = 4 * (view.scale > 0 ? view.rect.height() / view.scale : 0);
  for (const tracking::Path& path : track->paths) {
    const std::vector<Vec2> pts = tracking_path_points(path.shape, track->point, L);
    // Dots of radius 1 every 6 points along the screen path.
    float carry = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const ScreenPt a = view.to_screen(pts[i - 1]);
      const ScreenPt b = view.to_screen(pts[i]);
      const float len = std::hypot(b.x - a.x, b.y - a.y);
      // Points far out overflow float to infinity; such a segment is left out and the carry stays
      // for the next one.
      if (!std::isfinite(len)) continue;
      float s = carry;
      // Long segments are clipped to the view so the dot count stays bounded.
      const float limit = std::min(len, 4 * (view.rect.width() + view.rect.height()) + 6);
      for (; s <= limit; s += 6) {
        // A segment of no length puts its dot at the start instead of dividing by zero.
        const float k = len > 0 ? s / len : 0;
        const ImVec2 q{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
        if (q.x >= view.rect.min.x - 2 && q.x <= view.rect.max.x + 2 && q.y >= view.rect.min.y - 2 &&
            q.y <= view.rect.max.y + 2) {
          painter.AddCircleFilled(q, 1, c, 6);
        }
      }
      // What the last step overshot, so the spacing runs on across the joints: on a segment of 10
      // points the dots sit at 0 and 6, the next would be at 12, and the following segment starts
      // 2 points in. A segment cut by the limit starts the next at 0.
      carry = s - len > 0 ? s - len : 0;
    }
  }
  const Vec2 T = view.to_screen_exact(track->point);
  // The cross marks a point that is fixed by two or more paths or has a label of its own; a point
  // on a single path gets only the readout.
  if (track->paths.size() >= 2 || track->label) {
    segment(painter, {T.x - 4, T.y - 4}, {T.x + 4, T.y + 4}, c, 1);
    segment(painter, {T.x + 4, T.y - 4}, {T.x - 4, T.y + 4}, c, 1);
  }
  const std::string text = tracking_readout(*track);
  const ImVec2 ts = text_size(text);
  const Vec2 a{T.x + 16, T.y + 18};
  box_filled(painter, a, {a.x + ts.x + 8, a.y + ts.y + 4}, rgb(0xf4f4f4), 2);
  text_at(painter, {a.x + 4, a.y + 2}, rgb(0x202020), text);
}

}  // namespace kavrel::ui::canvas
