// Painting display lists and unbounded lines with the toolkit's painter.
#include "ui/canvas/paint.hpp"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "base/heap_room.hpp"
#include "base/memory.hpp"
#include "ui/canvas/draw_util.hpp"

namespace kavrel::ui::canvas {

namespace {

double midpoint(double a, double b) noexcept {
  // Written so that neither form overflows for far-apart finite values.
  if ((a < 0) != (b < 0)) return a / 2 + b / 2;
  return a + (b - a) / 2;
}

// A segment without the half-point shift of the toolkit's AddLine, so the
// painter and the GPU mesh put a line on the same pixels.
void exact_segment(ImDrawList& painter, ScreenPt a, ScreenPt b, ImU32 col, float width) {
  const auto part = clip_line({a.x, a.y}, {b.x, b.y}, clip_of(painter), 2.0 + width);
  if (!part) return;
  const ImVec2 pts[2] = {im(part->first), im(part->second)};
  painter.AddPolyline(pts, 2, col, ImDrawFlags_None, width);
}

void filled_square(ImDrawList& painter, ScreenPt c, float half, ImU32 col) {
  box_filled(painter, {c.x - half, c.y - half}, {c.x + half, c.y + half}, col);
}

// Room for `extra` more elements in one of the painter's buffers, made once:
// grown by halves through a large frame, they would copy and fault in
// several times the memory they keep. Never by less than a half, as the
// buffer grows itself: lists painted one after another (tiles) stay linear.
// The toolkit allocates with malloc, which the heap's growth hint never
// sees: the heap's new room is hinted here. The room is then backed in one
// call: a frame of a large list fills nearly all of it at once, and page
// by page each first touch costs a fault several times dearer on a virtual
// machine than the clearing it does.
template <class T>
void reserve_more(ImVector<T>& buffer, std::size_t extra) {
  const auto capacity = static_cast<std::size_t>(buffer.Capacity);
  const std::size_t want = static_cast<std::size_t>(buffer.Size) + extra;
  if (want <= capacity || want > INT_MAX) return;
  const std::size_t size = std::min<std::size_t>(std::max(want, capacity + capacity / 2), INT_MAX);
  buffer.reserve(static_cast<int>(size));
  hint_heap_growth();
  advise_huge_pages(buffer.Data, size * sizeof(T));
  populate_now(buffer.Data + buffer.Size, (size - static_cast<std::size_t>(buffer.Size)) * sizeof(T));
}

// Points of one stroke_path call: far below the 65,536 vertices one call
// can index, at most four vertices a point whatever the stroke. The painter
// keeps its scratch for one call on the stack (24 bytes a point): 1,024
// points stay in stack pages already touched, where 8,192 took 48 fresh
// ones on a frame's first long path.
constexpr std::size_t kPiecePoints = 1024;

// The painter's buffers sized for the list as thin strokes take it, every
// vertex counted: a buffer that runs out by a few grows by half, copying
// and faulting in again all it held.
void reserve_for(ImDrawList& painter, const render::DisplayList& list) {
  // Frames after the first find the room made: no walk over the primitives.
  const std::size_t all = list.vertex_count(), prims = list.prims.size();
  const auto has_room = [](const auto& buffer, std::size_t extra) {
    return static_cast<std::size_t>(buffer.Capacity - buffer.Size) >= extra;
  };
  if (has_room(painter.VtxBuffer, 3 * all + 4 * prims) && has_room(painter.IdxBuffer, 7 * all + 6 * prims)) return;
  std::size_t vertices = 0, indices = 0;
  for (const render::DPrim& p : list.prims) {
    const std::size_t n = p.count;
    switch (p.kind) {
      case render::PrimKind::Polyline: {
        // Two vertices a point and six indices a segment; each piece after
        // the first repeats the point it starts from.
        const std::size_t repeats = n / (kPiecePoints - 1);
        vertices += 2 * (n + repeats);
        indices += 6 * (n + repeats);
        break;
      }
      case render::PrimKind::Triangles:
      case render::PrimKind::Mask:
      case render::PrimKind::Glyph:
        // A filled triangle with its fringe: six vertices, twenty-one indices.
        vertices += 2 * n;
        indices += 7 * n;
        break;
      case render::PrimKind::Point:
      case render::PrimKind::XLine:
      case render::PrimKind::Ray:
        vertices += 4;
        indices += 6;
        break;
    }
  }
  if (vertices > INT_MAX || indices > INT_MAX) return;
  reserve_more(painter.VtxBuffer, vertices);
  reserve_more(painter.IdxBuffer, indices);
}

}  // namespace

void stroke_path(ImDrawList& painter, std::span<const ImVec2> path, std::uint32_t col, float width) {
  if (path.size() < 2) return;
  for (std::size_t start = 0; start + 1 < path.size(); start += kPiecePoints - 1) {
    const std::size_t count = std::min(kPiecePoints, path.size() - start);
    painter.AddPolyline(path.data() + start, static_cast<int>(count), col, ImDrawFlags_None, width);
  }
}

namespace {

// Points the painter takes as they are: floats hold them to a fraction of a
// point, and its joins and fringes stay finite.
constexpr double kNearCanvas = 1e6;
// Paths from this many points are cut and thinned before the painter.
constexpr std::size_t kThinPathFrom = 4'096;

bool near_canvas(geom::Vec2 p, const ScreenRect& clip) noexcept {
  return p.x >= clip.min.x - kNearCanvas && p.x <= clip.max.x + kNearCanvas && p.y >= clip.min.y - kNearCanvas &&
         p.y <= clip.max.y + kNearCanvas;
}

ImVec2 as_float(geom::Vec2 p) noexcept { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

void stroke_screen_path(ImDrawList& painter, std::span<const geom::Vec2> path, std::uint32_t col, float width) {
  if (path.size() < 2) return;
  const ScreenRect clip = clip_of(painter);
  thread_local std::vector<ImVec2> run;
  run.clear();
  const bool long_path = path.size() >= kThinPathFrom;
  if (!long_path && std::all_of(path.begin(), path.end(), [&](geom::Vec2 p) { return near_canvas(p, clip); })) {
    for (geom::Vec2 p : path) run.push_back(as_float(p));
    stroke_path(painter, run, col, width);
    return;
  }
  // A long path is cut to the canvas, and its points within half a point
  // of the last one kept are left out: the painter's buffers hold what can
  // be seen, whatever the path's length (they cannot report running out).
  ImVec2 tail{};  // where the run's last segment ended, kept or not
  const auto end_run = [&] {
    if (!run.empty() && (run.back().x != tail.x || run.back().y != tail.y)) run.push_back(tail);
    stroke_path(painter, run, col, width);
    run.clear();
  };
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const auto part = clip_line(path[i], path[i + 1], clip, 2.0 + width);
    if (!part) continue;
    const ImVec2 from = im(part->first), to = im(part->second);
    if (run.empty() || tail.x != from.x || tail.y != from.y) {
      end_run();
      run.push_back(from);
    }
    tail = to;
    if (long_path && std::fabs(to.x - run.back().x) < 0.5f && std::fabs(to.y - run.back().y) < 0.5f) continue;
    run.push_back(to);
  }
  end_run();
}

void fill_screen_triangle(ImDrawList& painter, geom::Vec2 a, geom::Vec2 b, geom::Vec2 c, std::uint32_t col) {
  if (!a.is_finite() || !b.is_finite() || !c.is_finite()) return;
  const ScreenRect clip = clip_of(painter);
  if (near_canvas(a, clip) && near_canvas(b, clip) && near_canvas(c, clip)) {
    painter.AddTriangleFilled(as_float(a), as_float(b), as_float(c), col);
    return;
  }
  // Cut to the canvas grown by two points, one side at a time
  // (Sutherland-Hodgman); a triangle gains at most one corner a side.
  const double x0 = clip.min.x - 2.0, y0 = clip.min.y - 2.0, x1 = clip.max.x + 2.0, y1 = clip.max.y + 2.0;
  geom::Vec2 poly[2][8] = {{a, b, c}, {}};
  int n = 3, cur = 0;
  for (int side = 0; side < 4 && n > 0; ++side) {
    const auto inside = [&](geom::Vec2 p) {
      switch (side) {
        case 0: return p.x >= x0;
        case 1: return p.x <= x1;
        case 2: return p.y >= y0;
        default: return p.y <= y1;
      }
    };
    const auto cross = [&](geom::Vec2 p, geom::Vec2 q) {
      // Divided in double: p and q are finite and on either side of the edge.
      const double t = side < 2 ? ((side == 0 ? x0 : x1) - p.x) / (q.x - p.x) : ((side == 2 ? y0 : y1) - p.y) / (q.y - p.y);
      return geom::Vec2{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
    };
    const geom::Vec2* in = poly[cur];
    geom::Vec2* out = poly[1 - cur];
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const geom::Vec2 p = in[i], q = in[(i + 1) % n];
      const bool pin = inside(p), qin = inside(q);
      if (pin) out[m++] = p;
      if (pin != qin && m < 8) out[m++] = cross(p, q);
    }
    n = m;
    cur = 1 - cur;
  }
  const geom::Vec2* kept = poly[cur];
  for (int i = 1; i + 1 < n; ++i) {
    if (!kept[0].is_finite() || !kept[i].is_finite() || !kept[i + 1].is_finite()) continue;
    painter.AddTriangleFilled(as_float(kept[0]), as_float(kept[i]), as_float(kept[i + 1]), col);
  }
}

std::uint32_t packed(color::Rgb c, std::uint8_t alpha) noexcept { return IM_COL32(c.r, c.g, c.b, alpha); }

color::Rgb prim_color(const render::DPrim& p, color::Rgb background) noexcept {
  if (!p.contrast) return p.rgb;
  const double luma = (0.2126 * background.r + 0.7152 * background.g + 0.0722 * background.b) / 255.0;
  return luma < 0.5 ? color::Rgb{255, 255, 255} : color::Rgb{0, 0, 0};
}

color::Rgb ink_ground(const CanvasState& state) noexcept {
  return state.list && state.list->sheet ? state.colors.paper : state.colors.background;
}

float stroke_points(float width_mm) noexcept { return std::clamp(width_mm * 3.78f, 1.0f, 12.0f); }

std::pair<ScreenPt, ScreenPt> clip_infinite(geom::Vec2 base, geom::Vec2 dir, const ScreenView& view, bool ray) {
  const geom::Bounds2 vis = view.visible();
  double r = 0;
  geom::Vec2 c{0, 0};
  if (vis.is_valid()) {
    r = 2 * ((vis.max.x - vis.min.x) + (vis.max.y - vis.min.y));
    c = {midpoint(vis.min.x, vis.max.x), midpoint(vis.min.y, vis.max.y)};
  }
  const double l = r + std::hypot(base.x - c.x, base.y - c.y);
  const geom::Vec2 end{base.x + l * dir.x, base.y + l * dir.y};
  const geom::Vec2 start = ray ? base : geom::Vec2{base.x - l * dir.x, base.y - l * dir.y};
  return {view.to_screen(start), view.to_screen(end)};
}

std::vector<std::uint32_t> infinite_prims(const render::DisplayList& list) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < list.prims.size(); ++i) {
    const render::PrimKind k = list.prims[i].kind;
    if (k == render::PrimKind::XLine || k == render::PrimKind::Ray) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

void draw_infinite(ImDrawList& painter, const ScreenView& view, const render::DisplayList& list,
                   std::span<const std::uint32_t> indices, color::Rgb background) {
  for (std::uint32_t i : indices) {
    if (i >= list.prims.size()) continue;
    const render::DPrim& p = list.prims[i];
    if (p.kind != render::PrimKind::XLine && p.kind != render::PrimKind::Ray) continue;
    const std::span<const geom::Vec2> pts = list.vertices(p);
    if (pts.size() < 2) continue;
    const auto [a, b] = clip_infinite(pts[0], pts[1], view, p.kind == render::PrimKind::Ray);
    exact_segment(painter, a, b, packed(prim_color(p, background)), 1.0f);
  }
}

void draw_list(ImDrawList& painter, const ScreenView& view, const render::DisplayList& list, color::Rgb background,
               Wide wide) {
  const geom::Bounds2 vis = view.visible();
  const double pixel = 1.0 / view.scale;
  reserve_for(painter, list);
  std::vector<geom::Vec2> path;
  std::vector<geom::Vec2> scratch;
  for (std::size_t i = 0; i < list.prims.size(); ++i) {
    const render::DPrim& p = list.prims[i];
    const std::span<const geom::Vec2> pts = list.corners(p, scratch);
    const ImU32 col = packed(prim_color(p, background));
    switch (p.kind) {
      case render::PrimKind::Polyline: {
        if (pts.empty()) break;
        geom::Bounds2 b;
        for (geom::Vec2 q : pts) b.extend(q);
        if (!b.is_valid() || b.max.x < vis.min.x || b.min.x > vis.max.x || b.max.y < vis.min.y ||
            b.min.y > vis.max.y) {
          break;
        }
        if (b.max.x - b.min.x < pixel && b.max.y - b.min.y < pixel) {
          filled_square(painter, view.to_screen({midpoint(b.min.x, b.max.x), midpoint(b.min.y, b.max.y)}), 0.5f, col);
          break;
        }
        const float w = (wide == Wide::On && p.width > 0) ? stroke_points(p.width) : 1.0f;
        path.clear();
        for (geom::Vec2 q : pts) {
          if (q.is_finite()) path.push_back(view.to_screen_exact(q));
        }
        stroke_screen_path(painter, path, col, w);
        break;
      }
      case render::PrimKind::Triangles:
      case render::PrimKind::Mask:
      case render::PrimKind::Glyph: {
        const ImU32 fill = p.kind == render::PrimKind::Mask ? packed(background) : col;
        for (std::size_t t = 0; t + 3 <= pts.size(); t += 3) {
          fill_screen_triangle(painter, view.to_screen_exact(pts[t]), view.to_screen_exact(pts[t + 1]),
                               view.to_screen_exact(pts[t + 2]), fill);
        }
        break;
      }
      case render::PrimKind::Point: {
        if (pts.empty()) break;
        const geom::Vec2 q = pts[0];
        if (q.x < vis.min.x || q.x > vis.max.x || q.y < vis.min.y || q.y > vis.max.y) break;
        filled_square(painter, view.to_screen(q), 0.75f, col);
        break;
      }
      case render::PrimKind::XLine:
      case render::PrimKind::Ray: {
        const std::uint32_t index = static_cast<std::uint32_t>(i);
        draw_infinite(painter, view, list, std::span(&index, 1), background);
        break;
      }
    }
  }
}

}  // namespace kavrel::ui::canvas
