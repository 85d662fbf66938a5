// Highlight outlines, the primitive index and the paper sheet.
#include "ui/canvas/highlight.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ui/canvas/draw_util.hpp"
#include "ui/canvas/paint.hpp"
#include "ui/canvas/screen_box.hpp"

namespace kavrel::ui::canvas {

namespace {

// The part [t0, t1] of the segment a + t (b - a), t in [0, 1], inside the
// box; none when it misses (Liang-Barsky).
std::optional<std::pair<double, double>> clip_segment(ImVec2 a, ImVec2 b, ImVec2 lo, ImVec2 hi) {
  // The result is in fractions of the segment, not in points. For a segment from x = 0 to 100 and
  // a box from 20 to 60, it is 0.2 to 0.6.
  const auto span = clip_span({a.x, a.y}, {b.x, b.y}, lo.x, lo.y, hi.x, hi.y);
  // A segment that only touches the box draws no dash.
  if (!span || !(span->first < span->second)) return std::nullopt;
  return span;
}

// Dashes of `on` points with gaps of `off` points along an open path, made
// only inside the painter's clip rectangle: a segment millions of screens
// long costs what its visible part costs, and the pattern keeps its phase.
void dashed_path(ImDrawList& painter, const std::vector<ImVec2>& path, float on, float off, ImU32 col, float width) {
  const double period = static_cast<double>(on) + off;
  // The clip box is widened by the stroke width and a little more, so the cut ends of a thick line
  // stay out of sight.
  const float margin = width + 2;
  const ImVec2 cmin = painter.GetClipRectMin(), cmax = painter.GetClipRectMax();
  const ImVec2 lo{cmin.x - margin, cmin.y - margin}, hi{cmax.x + margin, cmax.y + margin};
  double phase = 0;  // distance into the current on+off period
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const ImVec2 a = path[i], b = path[i + 1];
    // Widened to double before subtracting, so large float coordinates don't overflow or lose more
    // digits in the difference.
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::hypot(dx, dy);
    // Written as a negated test so that NaN is skipped too. Dividing by a zero length would give
    // no direction, and an infinite one would ruin the phase for the segments that follow.
    if (!(len > 0) || !std::isfinite(len)) continue;
    const auto part = clip_segment(a, b, lo, hi);
    if (part) {
      // Walked from the clipped start, not from the segment's: far along a
      // segment of 1e17 points a dash's step no longer moves the distance.
      const double ux = dx / len, uy = dy / len;
      const double sx = a.x + dx * part->first, sy = a.y + dy * part->first;
      const double end = (part->second - part->first) * len;
      // The pattern position at the clipped start, as if the hidden part had been walked. With 6
      // on and 4 off, phase 3 and 25 points hidden, fmod(28, 10) is 8, so the visible part begins
      // in a gap with 2 points left.
      double ph = std::fmod(phase + part->first * len, period);
      if (!(ph >= 0 && ph < period)) ph = 0;
      for (double u = 0; u < end;) {
        const bool drawing = ph < on;
        // Each step ends at the next change between dash and gap, or at the end of the visible
        // part if that comes first.
        const double step = std::min(end - u, drawing ? on - ph : period - ph);
        // A step that is zero or NaN would never advance u, and the loop would not end.
        if (!(step > 0)) break;
        if (drawing) {
          const ImVec2 pts[2] = {{static_cast<float>(sx + ux * u), static_cast<float>(sy + uy * u)},
                                 {static_cast<float>(sx + ux * (u + step)), static_cast<float>(sy + uy * (u + step))}};
          painter.AddPolyline(pts, 2, col, ImDrawFlags_None, width);
        }
        u += step;
        ph += step;
        if (ph >= period) ph = 0;
      }
    }
    // Advances by the full length even when the segment was clipped away, so dashes run on round
    // corners and don't shift as parts leave the view.
    phase = std::fmod(phase + len, period);
  }
}

}  // namespace

std::vector<std::uint32_t> PrimIndex::prims(std::uint64_t list_generation, std::span<const render::DPrim> list,
                                            std::span<const std::uint64_t> handles) {
  if (handles.empty()) return {};
  const auto by_owner = [](const render::DPrim& a, const render::DPrim& b) { return a.owner < b.owner; };
  // The index is rebuilt only when the generation number differs, so a changed list must come with
  // a new number; otherwise old positions are returned.
  if (!built || generation != list_generation) {
    pairs.clear();
    pairs.shrink_to_fit();
    // A list already in owner order can be searched directly, which saves the memory for the
    // pairs.
    list_is_index = std::is_sorted(list.begin(), list.end(), by_owner);
    if (!list_is_index) {
      pairs.reserve(list.size());
      // Pairs sort by owner, then by position. Owners 7, 3, 7 give (3,1), (7,0), (7,2), so asking
      // for 7 yields 0 and 2.
      for (std::size_t i = 0; i < list.size(); ++i) pairs.emplace_back(list[i].owner, static_cast<std::uint32_t>(i));
      std::sort(pairs.begin(), pairs.end());
    }
    built = true;
    generation = list_generation;
  }
  std::vector<std::uint32_t> out;
  for (std::uint64_t h : handles) {
    if (list_is_index) {
      // A dummy primitive that carries only the owner, since the comparison looks at nothing else.
      render::DPrim key;
      key.owner = h;
      const auto [lo, hi] = std::equal_range(list.begin(), list.end(), key, by_owner);
      for (auto it = lo; it != hi; ++it) out.push_back(static_cast<std::uint32_t>(it - list.begin()));
      continue;
    }
    // Position 0 makes this the smallest possible pair for the owner, so the search lands on its
    // first entry.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::pair<std::uint64_t, std::uint32_t>{h, 0});
    for (; it != pairs.end() && it->first == h; ++it) out.push_back(it->second);
  }
  // Handles may come in any order or twice. Sorting and removing repeats gives one ascending list,
  // which update can compare directly with the previous one.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool SelectionPrims::update(PrimIndex& index, std::uint64_t generation, std::span<const render::DPrim> list,
                            std::span<const doc::Handle> chosen) {
  // The cheap way out for an unchanged frame. The comparison is by order as well, so the same
  // objects selected in another order are looked up again.
  if (built && list_generation == generation && std::equal(selection.begin(), selection.end(), chosen.begin(), chosen.end())) {
    return false;
  }
  selection.assign(chosen.begin(), chosen.end());
  std::vector<std::uint64_t> handles(chosen.size());
  std::transform(chosen.begin(), chosen.end(), handles.begin(), [](doc::Handle h) { return h.value; });
  std::vector<std::uint32_t> found = index.prims(generation, list, handles);
  const bool same = found == prims;
  built = true;
  // Recorded even when the primitives turn out the same, so the next call with this list and
  // selection returns early.
  list_generation = generation;
  if (same) return false;
  prims = std::move(found);
  // The version moves only when the indices differ. A regenerated list with the same positions
  // leaves it alone and returns false, so a caller that also depends on the geometry must watch
  // the generation too.
  ++version;
  return true;
}

// A plain scan with no index to keep. It costs list size times handle count, so it suits a few
// handles; the result is ascending and free of repeats.
std::vector<std::uint32_t> prims_of(std::span<const render::DPrim> list, std::span<const std::uint64_t> handles) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (std::find(handles.begin(), handles.end(), list[i].owner) != handles.end()) {
      out.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return out;
}

void draw_highlight(ImDrawList& painter, const ScreenView& view, const render::DisplayList& list,
                    std::span<const std::uint32_t> indices, float width, color::Rgb color, Dashed dashed) {
  const ImU32 col = packed(color);
  std::vector<geom::Vec2> path;
  std::vector<ImVec2> run;
  const auto stroke = [&](const std::vector<geom::Vec2>& p) {
    // Nothing is stroked for a single point or for a width that is zero, negative or NaN.
    if (p.size() < 2 || !(width > 0)) return;
    if (dashed == Dashed::Yes) {
      run.clear();
      for (geom::Vec2 q : p) run.push_back({static_cast<float>(q.x), static_cast<float>(q.y)});
      dashed_path(painter, run, 6, 4, col, width);
      return;
    }
    stroke_screen_path(painter, p, col, width);
  };
  std::vector<geom::Vec2> scratch;
  for (std::uint32_t i : indices) {
    // Indices may come from an earlier list, so those beyond the end are skipped.
    if (i >= list.prims.size()) continue;
    const render::DPrim& p = list.prims[i];
    // The scratch buffer is shared by all passes of the loop, so the points must not be kept
    // beyond this one.
    const std::span<const geom::Vec2> pts = list.corners(p, scratch);
    switch (p.kind) {
      case render::PrimKind::Point:
        // Points get a ring and filled shapes a box outline, both solid and one point thick: the
        // width and dash choice apply only to the line kinds.
        if (!pts.empty()) ring(painter, view.to_screen_exact(pts[0]), 3, col, 0, 1);
        break;
      case render::PrimKind::Triangles:
      case render::PrimKind::Mask:
      case render::PrimKind::Glyph: {
        if (pts.empty()) break;
        // The box starts inside out, so if no corner counts, lo stays above hi and the test below
        // draws nothing.
        geom::Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
        for (geom::Vec2 q : pts) {
          const geom::Vec2 s = view.to_screen_exact(q);
          if (std::isnan(s.x) || std::isnan(s.y)) continue;
          lo = {std::min(lo.x, s.x), std::min(lo.y, s.y)};
          hi = {std::max(hi.x, s.x), std::max(hi.y, s.y)};
        }
        if (lo.x <= hi.x && lo.y <= hi.y) box_outline(painter, lo, hi, col, 0, 1);
        break;
      }
      case render::PrimKind::Polyline:
        path.clear();
        for (geom::Vec2 q : pts) {
          // A non-finite vertex is dropped and its neighbours are joined directly.
          if (q.is_finite()) path.push_back(view.to_screen_exact(q));
        }
        stroke(path);
        break;
      case render::PrimKind::XLine:
      case render::PrimKind::Ray: {
        // An infinite line needs two points to have a direction. Its ends are cut to the view
        // before stroking, and the flag tells a ray from a line running both ways.
        if (pts.size() < 2) break;
        const auto [a, b] = clip_infinite(pts[0], pts[1], view, p.kind == render::PrimKind::Ray);
        stroke({{a.x, a.y}, {b.x, b.y}});
        break;
      }
    }
  }
}

void draw_sheet(ImDrawList& painter, const ScreenView& view, const render::Sheet& sheet, color::Rgb paper) {
  // Painted back to front: surroundings, shadow, paper, then the printable outline. Another order
  // would cover what should be seen.
  painter.AddRectFilled(im(view.rect.min), im(view.rect.max), IM_COL32(0x50, 0x57, 0x63, 255));
  // The sheet's origin is its lower left corner and screen y points down, so the top left on
  // screen is (0, height). For a 297 by 210 sheet the corners are (0, 210) and (297, 0).
  const geom::Vec2 a = view.to_screen_exact({0, sheet.height}), b = view.to_screen_exact({sheet.width, 0});
  box_filled(painter, {a.x + 5, a.y + 5}, {b.x + 5, b.y + 5}, IM_COL32(0, 0, 0, 110));
  box_filled(painter, a, b, packed(paper));
  if (!sheet.printable.is_valid()) return;
  const ScreenPt p0 = view.to_screen(sheet.printable.min), p1 = view.to_screen(sheet.printable.max);
  // The first corner is repeated at the end because dashed_path treats its path as open and would
  // leave out the fourth side.
  const std::vector<ImVec2> outline{{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}, {p0.x, p0.y}};
  dashed_path(painter, outline, 4, 4, IM_COL32(0x96, 0x96, 0x96, 255), 1);
}

}  // namespace kavrel::ui::canvas
