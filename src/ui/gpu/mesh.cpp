// Building the GPU mesh from a display list, its origin and its hash.
#include "ui/gpu/mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/memory.hpp"
#include "base/parallel.hpp"

namespace kavrel::ui::gpu {

namespace {

static_assert(std::endian::native == std::endian::little, "mesh bytes are written in native order");

void put_f32(std::uint8_t*& p, float v) {
  std::memcpy(p, &v, 4);
  p += 4;
}

double midpoint(double a, double b) noexcept {
  if ((a < 0) != (b < 0)) return a / 2 + b / 2;
  return a + (b - a) / 2;
}

std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct Sip {
  std::uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
                v3 = 0x7465646279746573ull;
  void round() noexcept {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void block(std::uint64_t m) noexcept {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

void push_instance(Stream& bytes, std::array<float, 2> a, std::array<float, 2> b,
                   std::array<std::uint8_t, 4> color, float width) {
  const std::size_t at = bytes.size();
  bytes.resize(at + kInstanceBytes);
  std::uint8_t* p = bytes.data() + at;
  put_f32(p, a[0]);
  put_f32(p, a[1]);
  put_f32(p, b[0]);
  put_f32(p, b[1]);
  std::memcpy(p, color.data(), 4);
  p += 4;
  put_f32(p, width);
}

namespace {

// The streams' lengths (line indices, fill vertices, instances, marks, line
// vertices).
struct Counts {
  std::size_t lines = 0;
  std::size_t fills = 0;
  std::size_t quads = 0;
  std::size_t marks = 0;
  std::size_t line_vertices = 0;
};

// The width a polyline is drawn with as instances; 0 for thin lines.
float wide_px(const render::DPrim& p, Wide wide) {
  if (wide == Wide::On && p.width > 0) return std::clamp(p.width * 3.78f, 1.0f, 12.0f);
  return 0;
}

// The stored vertices of a primitive other than a glyph, as
// DisplayList::vertices gives them, worked out here: the mesh asks for
// them for every primitive, twice.
std::span<const geom::Vec2> stored(const render::DisplayList& list, const render::DPrim& p) noexcept {
  const std::vector<geom::Vec2>& arr = render::uses_tri_points(p.kind) ? list.tri_points : list.points;
  if (std::uint64_t{p.start} + p.count > arr.size()) return {};
  return {arr.data() + p.start, p.count};
}

// What the primitives [first, last) add to each stream.
Counts count_range(const render::DisplayList& list, std::size_t first, std::size_t last, Wide wide,
                   double tolerance) {
  Counts c;
  for (std::size_t i = first; i < last; ++i) {
    const render::DPrim& p = list.prims[i];
    const std::span<const geom::Vec2> pts =
        p.kind == render::PrimKind::Glyph ? std::span<const geom::Vec2>{} : stored(list, p);
    const std::size_t n = p.kind == render::PrimKind::Glyph ? list.corner_count(p) : pts.size();
    switch (p.kind) {
      case render::PrimKind::Polyline:
        if (n < 2) break;
        if (wide_px(p, wide) > 1) {
          c.quads += n - 1;
        } else {
          std::size_t kept = n;
          if (tolerance > 0 && n > 2) {
            kept = 0;
            thin_points(pts, tolerance, [&](std::size_t) { ++kept; });
          }
          c.lines += 2 * (kept - 1);
          c.line_vertices += kept;
        }
        break;
      case render::PrimKind::Mask:
        ++c.marks;
        [[fallthrough]];
      case render::PrimKind::Triangles:
      case render::PrimKind::Glyph:
        c.fills += n / 3 * 3;
        break;
      case render::PrimKind::Point:
        if (n > 0) ++c.quads;
        break;
      case render::PrimKind::XLine:
      case render::PrimKind::Ray:
        break;
    }
  }
  return c;
}

void put_vertex(std::uint8_t*& p, std::array<float, 2> xy, std::array<std::uint8_t, 4> c) {
  put_f32(p, xy[0]);
  put_f32(p, xy[1]);
  std::memcpy(p, c.data(), 4);
  p += 4;
}

void put_instance(std::uint8_t*& p, std::array<float, 2> a, std::array<float, 2> b, std::array<std::uint8_t, 4> c,
                  float width) {
  put_f32(p, a[0]);
  put_f32(p, a[1]);
  put_f32(p, b[0]);
  put_f32(p, b[1]);
  std::memcpy(p, c.data(), 4);
  p += 4;
  put_f32(p, width);
}

// The vertices of a thin polyline of at least two, written from `out` on:
// returns where they end. Each coordinate is the difference from the origin
// rounded to a float, as put_vertex takes it.
std::uint8_t* put_line_vertices(std::uint8_t* out, std::span<const geom::Vec2> pts, geom::Vec2 origin,
                                std::array<std::uint8_t, 4> col) {
  std::uint32_t c;
  std::memcpy(&c, col.data(), 4);
#ifdef __SSE2__
  // Both coordinates in the same operations: a difference in doubles, then
  // each rounded to a float as a cast rounds it.
  const __m128d o = _mm_set_pd(origin.y, origin.x);
  for (const geom::Vec2& q : pts) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(_mm_sub_pd(_mm_loadu_pd(&q.x), o)));
    std::memcpy(out + 8, &c, 4);
    out += kVertexBytes;
  }
#else
  for (const geom::Vec2& q : pts) {
    const std::array<float, 2> xy{static_cast<float>(q.x - origin.x), static_cast<float>(q.y - origin.y)};
    std::memcpy(out, xy.data(), 8);
    std::memcpy(out + 8, &c, 4);
    out += kVertexBytes;
  }
#endif
  return out;
}

// The indices of the n - 1 segments of a thin polyline whose vertices are
// the stream's from `first` on (two each, counted from their runs' starts),
// written from `out` on, which is position `at` of the index stream; and
// where each run that starts among its vertices begins in that stream.
std::uint16_t* put_line_indices(std::uint16_t* out, std::size_t first, std::size_t n, std::size_t at,
                                std::vector<std::uint32_t>& runs) {
  constexpr std::size_t kMask = kLineRun - 1;
  static_assert(std::endian::native == std::endian::little, "an index pair is written as one word");
  std::uint32_t r = static_cast<std::uint32_t>(first & kMask);
  const auto put = [&](std::uint32_t from) {
    const std::uint32_t pair = from | ((from + 1) << 16);
    std::memcpy(out, &pair, sizeof pair);
    out += 2;
  };
  if (r + (n - 1) <= kLineRun) {
    // Within one run (most polylines are far shorter than one): each pair
    // is the one before it plus one in each half.
    std::uint32_t pair = r | ((r + 1) << 16);
    for (std::uint16_t* const end = out + 2 * (n - 1); out != end; out += 2, pair += 0x10001u) {
      std::memcpy(out, &pair, sizeof pair);
    }
  } else {
    for (std::size_t j = 0; j + 1 < n; ++j, r = (r + 1) & kMask) put(r);
  }
  // A run starting at vertex b begins after the segments whose first vertex
  // lies before b.
  for (std::size_t b = (first + kMask) & ~kMask; b < first + n; b += kLineRun) {
    runs[b >> kLineRunShift] = static_cast<std::uint32_t>(at + 2 * std::min(b - first, n - 1));
  }
  return out;
}

// Every colour is written opaque (a = 255): the canvas draws the mesh
// without blending.
struct Inks {
  std::array<std::uint8_t, 4> contrast;
  std::array<std::uint8_t, 4> back;
};

// Writes the primitives [first, last) at the stream positions `at`, which
// count what the primitives before `first` wrote.
void write_range(const render::DisplayList& list, std::size_t first, std::size_t last, Wide wide, geom::Vec2 origin,
                 double tolerance, const Inks& inks, MeshData& m, Counts at, std::vector<std::uint32_t>& line_table) {
  std::uint8_t* line_vertices = m.line_vertices.data() + at.line_vertices * kVertexBytes;
  std::size_t line_vertex = at.line_vertices;
  std::uint16_t* const line_indices = m.line_indices.data();
  std::uint16_t* lines = line_indices + at.lines;
  std::uint8_t* fills = m.fills.data() + at.fills * kVertexBytes;
  std::uint8_t* quads = m.quads.data() + at.quads * kInstanceBytes;
  std::size_t mark = at.marks;
  const auto rel = [&](geom::Vec2 q) {
    return std::array<float, 2>{static_cast<float>(q.x - origin.x), static_cast<float>(q.y - origin.y)};
  };
  const auto count = [&](const std::uint8_t* p, const Stream& v, std::size_t size) {
    return static_cast<std::uint32_t>(static_cast<std::size_t>(p - v.data()) / size);
  };
  std::vector<geom::Vec2> scratch, thin;
  std::uint32_t* const first_vertex = line_table.data();
  for (std::size_t i = first; i < last; ++i) {
    const render::DPrim& p = list.prims[i];
    first_vertex[i] = static_cast<std::uint32_t>(line_vertex);
    const std::array<std::uint8_t, 4> col =
        p.contrast ? inks.contrast : std::array<std::uint8_t, 4>{p.rgb.r, p.rgb.g, p.rgb.b, 255};
    const std::span<const geom::Vec2> pts =
        p.kind == render::PrimKind::Glyph ? list.corners(p, scratch) : stored(list, p);
    switch (p.kind) {
      case render::PrimKind::Polyline: {
        if (pts.size() < 2) break;
        const float px = wide_px(p, wide);
        if (px <= 1) {
          std::span<const geom::Vec2> drawn = pts;
          if (tolerance > 0 && pts.size() > 2) {
            thin.clear();
            thin_points(pts, tolerance, [&](std::size_t k) { thin.push_back(pts[k]); });
            drawn = thin;
          }
          line_vertices = put_line_vertices(line_vertices, drawn, origin, col);
          lines = put_line_indices(lines, line_vertex, drawn.size(), static_cast<std::size_t>(lines - line_indices),
                                   m.line_runs);
          line_vertex += drawn.size();
          break;
        }
        std::array<float, 2> from = rel(pts[0]);
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
          const std::array<float, 2> to = rel(pts[k + 1]);
          put_instance(quads, from, to, col, px);
          from = to;
        }
        break;
      }
      case render::PrimKind::Mask:
        m.marks[mark++] = {count(fills, m.fills, kVertexBytes), static_cast<std::uint32_t>(lines - line_indices),
                           count(quads, m.quads, kInstanceBytes)};
        [[fallthrough]];
      case render::PrimKind::Triangles:
      case render::PrimKind::Glyph: {
        const std::array<std::uint8_t, 4> c = p.kind == render::PrimKind::Mask ? inks.back : col;
        for (std::size_t k = 0; k + 3 <= pts.size(); k += 3) {
          for (std::size_t j = 0; j < 3; ++j) put_vertex(fills, rel(pts[k + j]), c);
        }
        break;
      }
      case render::PrimKind::Point:
        if (!pts.empty()) put_instance(quads, rel(pts[0]), rel(pts[0]), col, 1.5f);
        break;
      case render::PrimKind::XLine:
      case render::PrimKind::Ray:
        break;
    }
  }
}

// A stream of `bytes` fresh bytes, backed on several threads when large.
// On huge pages: a large mesh lies past the heap's own (hinted) room, and
// its first touch in small pages cost more than writing it (40 MB: 220 ms
// against 10 ms on huge pages, even when backed in advance). Fresh room is
// backed in one call whatever its size: a first frame's mesh of a megabyte
// or two faulted in page by page cost 12 ms, thirty times its writing.
template <class T>
void size_stream(std::vector<T, LeftUnset<T>>& v, std::size_t count) {
  const bool fresh = count > v.capacity();
  v.reserve(count);
  const std::size_t bytes = v.capacity() * sizeof(T);
  advise_huge_pages(v.data(), bytes);
  populate_in_parallel(v.data(), bytes);
  if (fresh) populate_now(v.data(), bytes);
  v.resize(count);
}

}  // namespace

MeshData build_mesh(const render::DisplayList& list, color::Rgb background, Wide wide, geom::Vec2 origin,
                    std::size_t parallel_from, MeshData reuse, double tolerance) {
  const double luma = (0.2126 * background.r + 0.7152 * background.g + 0.0722 * background.b) / 255.0;
  const Inks inks{luma < 0.5 ? std::array<std::uint8_t, 4>{255, 255, 255, 255}
                             : std::array<std::uint8_t, 4>{0, 0, 0, 255},
                  {background.r, background.g, background.b, 255}};
  const std::size_t prims = list.prims.size();
  const std::size_t parts = prims >= std::max<std::size_t>(parallel_from, 1) ? std::min(usable_cpus(), prims) : 1;
  // Each part counts its primitives, the streams are sized once, then each
  // part writes from where the parts before it end.
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t k = 0; k <= parts; ++k) bounds[k] = prims * k / parts;
  std::vector<Counts> at(parts + 1);
  run_parts(parts, [&](std::size_t k) { at[k + 1] = count_range(list, bounds[k], bounds[k + 1], wide, tolerance); });
  for (std::size_t k = 1; k <= parts; ++k) {
    at[k] = Counts{at[k - 1].lines + at[k].lines, at[k - 1].fills + at[k].fills, at[k - 1].quads + at[k].quads,
                   at[k - 1].marks + at[k].marks, at[k - 1].line_vertices + at[k].line_vertices};
  }
  MeshData m = std::move(reuse);
  m.line_vertices.clear();
  m.line_indices.clear();
  m.fills.clear();
  m.quads.clear();
  m.marks.clear();
  size_stream(m.line_vertices, at[parts].line_vertices * kVertexBytes);
  size_stream(m.line_indices, at[parts].lines);
  // Each run's start is written by the part holding its first vertex.
  const std::size_t runs = (at[parts].line_vertices + kLineRun - 1) >> kLineRunShift;
  m.line_runs.assign(runs + 1, 0);
  m.line_runs[runs] = static_cast<std::uint32_t>(at[parts].lines);
  size_stream(m.fills, at[parts].fills * kVertexBytes);
  size_stream(m.quads, at[parts].quads * kInstanceBytes);
  m.marks.resize(at[parts].marks);
  auto table = std::make_shared<LineTable>();
  table->first.resize(prims + 1);
  table->first[prims] = static_cast<std::uint32_t>(at[parts].line_vertices);
  table->tolerance = tolerance;
  run_parts(parts, [&](std::size_t k) {
    write_range(list, bounds[k], bounds[k + 1], wide, origin, tolerance, inks, m, at[k], table->first);
  });
  m.lines = std::move(table);
  return m;
}

namespace {

// Marks the mesh's vertices [from, to) of the thin path `p` with their
// distances along it, measured through every stored point (those the mesh
// left out too); false when they are not the points the mesh kept.
bool mark_thin(const render::DisplayList& list, const render::DPrim& p, const LineTable& lines, std::uint32_t from,
               std::uint32_t to, std::vector<float>& along_of) {
  const std::span<const geom::Vec2> pts = stored(list, p);
  std::size_t kept = 0;
  thin_points(pts, lines.tolerance, [&](std::size_t) { ++kept; });
  if (kept != to - from) return false;
  if (along_of.empty()) along_of.assign(lines.first.back(), -1.0f);
  double along = 0;
  std::size_t walked = 0;
  std::uint32_t v = from;
  thin_points(pts, lines.tolerance, [&](std::size_t k) {
    for (; walked < k; ++walked) {
      const double len = std::hypot(pts[walked + 1].x - pts[walked].x, pts[walked + 1].y - pts[walked].y);
      if (std::isfinite(len)) along += len;
    }
    along_of[v++] = static_cast<float>(along);
  });
  return true;
}

}  // namespace

OutlineMesh build_outline(const render::DisplayList& list, std::span<const std::uint32_t> prims, geom::Vec2 origin,
                          double tolerance, const LineTable* lines) {
  OutlineMesh out;
  if (lines && lines->first.size() != list.prims.size() + 1) lines = nullptr;  // another list's
  std::size_t points = 0;
  for (const std::uint32_t i : prims) {
    if (i >= list.prims.size()) continue;
    const render::DPrim& p = list.prims[i];
    points += p.kind == render::PrimKind::Polyline ? list.corner_count(p) : 5;
  }
  out.vertices.reserve(points * kOutlineVertexBytes);
  out.indices.reserve(points + prims.size());
  const auto put = [&](geom::Vec2 q, double along) {
    const std::size_t at = out.vertices.size();
    out.indices.push_back(static_cast<std::uint32_t>(at / kOutlineVertexBytes));
    out.vertices.resize(at + kOutlineVertexBytes);
    std::uint8_t* w = out.vertices.data() + at;
    put_f32(w, static_cast<float>(q.x - origin.x));
    put_f32(w, static_cast<float>(q.y - origin.y));
    put_f32(w, static_cast<float>(along));
  };
  // Vertices are counted by 32-bit indices, the restart's value excepted.
  const std::size_t room = kOutlineRestart - 1;
  std::vector<geom::Vec2> scratch, finite;
  for (const std::uint32_t i : prims) {
    if (i >= list.prims.size()) continue;
    const render::DPrim& p = list.prims[i];
    const std::size_t have = out.vertices.size() / kOutlineVertexBytes;
    switch (p.kind) {
      case render::PrimKind::Point:
      case render::PrimKind::XLine:
      case render::PrimKind::Ray:
        out.on_screen.push_back(i);
        break;
      case render::PrimKind::Polyline: {
        if (lines && lines->first[i + 1] > lines->first[i] && mark_thin(list, p, *lines, lines->first[i],
                                                                          lines->first[i + 1], out.line_along)) {
          break;
        }
        // Points that are not finite are left out and the path goes on from
        // the last finite one, as the painter's highlight does; of the rest
        // those the mesh leaves out are left out here too, the distance
        // along still measured through them.
        const std::span<const geom::Vec2> all = list.corners(p, scratch);
        finite.clear();
        for (const geom::Vec2 q : all) {
          if (q.is_finite()) finite.push_back(q);
        }
        if (finite.size() < 2 || finite.size() > room - have) break;
        double along = 0;
        std::size_t walked = 0;
        thin_points(std::span<const geom::Vec2>(finite), tolerance, [&](std::size_t k) {
          for (; walked < k; ++walked) {
            const double len = std::hypot(finite[walked + 1].x - finite[walked].x, finite[walked + 1].y - finite[walked].y);
            if (std::isfinite(len)) along += len;
          }
          put(finite[k], along);
        });
        out.indices.push_back(kOutlineRestart);
        break;
      }
      case render::PrimKind::Triangles:
      case render::PrimKind::Mask:
      case render::PrimKind::Glyph: {
        const std::span<const geom::Vec2> pts = list.corners(p, scratch);
        geom::Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
        for (const geom::Vec2 q : pts) {
          lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
          hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        if (!lo.is_finite() || !hi.is_finite() || 5 > room - have) break;
        // A box within the tolerance (a text a speck across) is one
        // segment across it, as the mesh draws such a path.
        const geom::Vec2 box[5] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo};
        thin_points(std::span<const geom::Vec2>(box), tolerance, [&](std::size_t k) { put(box[k], -1); });
        out.indices.push_back(kOutlineRestart);
        break;
      }
    }
  }
  return out;
}

geom::Vec2 mesh_origin(const geom::Bounds2& extents, double view_height, geom::Vec2 view_center) {
  if (!(extents.min.x <= extents.max.x && extents.min.y <= extents.max.y)) return {0, 0};
  const double larger = std::max(extents.max.x - extents.min.x, extents.max.y - extents.min.y);
  if (view_height > 0 && 2000 * view_height < larger && view_center.is_finite()) {
    const double step = 64 * view_height;
    return {std::round(view_center.x / step) * step, std::round(view_center.y / step) * step};
  }
  return {midpoint(extents.min.x, extents.max.x), midpoint(extents.min.y, extents.max.y)};
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept {
  Sip s;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    std::memcpy(&m, bytes.data() + i, 8);
    s.block(m);
  }
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t k = 0; i + k < n; ++k) last |= static_cast<std::uint64_t>(bytes[i + k]) << (8 * k);
  s.block(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace kavrel::ui::gpu
