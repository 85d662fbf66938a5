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
  Counts operator+(const Counts& o) const noexcept {
    return {lines + o.lines, fills + o.fills, quads + o.quads, marks + o.marks, line_vertices + o.line_vertices};
  }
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

// What the primitives [first, last) add to each stream; without
// `thin_lines`, to the fills, the instances and the marks only (the thin
// lines are then the line table's).
Counts count_range(const render::DisplayList& list, std::size_t first, std::size_t last, Wide wide,
                   double tolerance, bool thin_lines = true) {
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
        } else if (thin_lines) {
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

// Where the primitives of a range are written: each stream's memory from
// its position `at` on (the lengths of what the primitives before the range
// wrote), the run starts (indexed by run, the whole mesh's) and the line
// table's entries from the range's first primitive on.
struct MeshOut {
  std::uint8_t* line_vertices;
  std::uint16_t* line_indices;
  std::uint8_t* fills;
  std::uint8_t* quads;
  std::array<std::uint32_t, 3>* marks;
  Counts at;
  std::vector<std::uint32_t>& runs;
  std::uint32_t* first_vertex;
};

// Writes the primitives [first, last) of `list` to `out`.
void write_range(const render::DisplayList& list, std::size_t first, std::size_t last, Wide wide, geom::Vec2 origin,
                 double tolerance, const Inks& inks, const MeshOut& out) {
  std::uint8_t* line_vertices = out.line_vertices;
  std::size_t line_vertex = out.at.line_vertices;
  std::uint16_t* lines = out.line_indices;
  std::uint8_t* fills = out.fills;
  std::uint8_t* quads = out.quads;
  std::array<std::uint32_t, 3>* mark = out.marks;
  const auto rel = [&](geom::Vec2 q) {
    return std::array<float, 2>{static_cast<float>(q.x - origin.x), static_cast<float>(q.y - origin.y)};
  };
  // Stream positions of the whole mesh.
  const auto line_at = [&] { return out.at.lines + static_cast<std::size_t>(lines - out.line_indices); };
  const auto fill_at = [&] {
    return out.at.fills + static_cast<std::size_t>(fills - out.fills) / kVertexBytes;
  };
  const auto quad_at = [&] {
    return out.at.quads + static_cast<std::size_t>(quads - out.quads) / kInstanceBytes;
  };
  std::vector<geom::Vec2> scratch, thin;
  for (std::size_t i = first; i < last; ++i) {
    const render::DPrim& p = list.prims[i];
    out.first_vertex[i - first] = static_cast<std::uint32_t>(line_vertex);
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
          lines = put_line_indices(lines, line_vertex, drawn.size(), line_at(), out.runs);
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
        *mark++ = {static_cast<std::uint32_t>(fill_at()), static_cast<std::uint32_t>(line_at()),
                   static_cast<std::uint32_t>(quad_at())};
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

Inks inks_for(color::Rgb background) {
  const double luma = (0.2126 * background.r + 0.7152 * background.g + 0.0722 * background.b) / 255.0;
  return {luma < 0.5 ? std::array<std::uint8_t, 4>{255, 255, 255, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 255},
          {background.r, background.g, background.b, 255}};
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

namespace {

MeshShape shape_of(const MeshData& m, color::Rgb background, Wide wide, geom::Vec2 origin) {
  return {m.line_vertices.size() / kVertexBytes,
          m.line_indices.size(),
          m.fills.size() / kVertexBytes,
          m.quads.size() / kInstanceBytes,
          m.line_runs,
          m.marks,
          background,
          wide,
          origin};
}


// The thin lines of the primitives [first, last) by the line table: their
// vertices, and two indices for each segment (a thin polyline has two
// vertices or more, so one with any vertices is one with segments).
void count_lines(std::span<const std::uint32_t> first_vertex, std::size_t first, std::size_t last, Counts& c) {
  std::size_t paths = 0;
  for (std::size_t i = first; i < last; ++i) paths += first_vertex[i + 1] > first_vertex[i] ? 1 : 0;
  c.line_vertices = first_vertex[last] - first_vertex[first];
  c.lines = 2 * (c.line_vertices - paths);
}

template <class T>
std::span<const std::uint8_t> bytes_of(const T* data, std::size_t count) {
  return {reinterpret_cast<const std::uint8_t*>(data), count * sizeof(T)};
}

template <class T, class A>
void splice_stream(std::vector<T, A>& v, const StreamEdit& e) {
  const std::size_t from = e.from / sizeof(T), to = e.to / sizeof(T), n = e.bytes.size() / sizeof(T);
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(from);
  if (n > to - from) {
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), n - (to - from), T{});
  } else if (n < to - from) {
    v.erase(at + static_cast<std::ptrdiff_t>(n), v.begin() + static_cast<std::ptrdiff_t>(to));
  }
  if (n > 0) std::memcpy(v.data() + from, e.bytes.data(), n * sizeof(T));
}

}  // namespace

std::optional<MeshEdit> patch_mesh(const LineTable& made, const render::DisplayList& list, std::size_t first,
                                   std::size_t was, std::size_t now) {
  const MeshShape& old = made.shape;
  const std::size_t count = list.prims.size();
  if (first > count || now > count - first || made.first.size() != count - now + was + 1 ||
      made.first.back() != old.line_vertices || old.line_runs.empty()) {
    return std::nullopt;
  }
  const std::size_t old_count = count - now + was;
  const std::span<const std::uint32_t> table(made.first);
  // The streams' lengths before the stretch and after it: the same
  // primitives in both lists.
  Counts before = count_range(list, 0, first, old.wide, 0, /*thin_lines=*/false);
  count_lines(table, 0, first, before);
  Counts after = count_range(list, first + now, count, old.wide, 0, /*thin_lines=*/false);
  count_lines(table, first + was, old_count, after);
  const Counts old_total{old.line_indices, old.fills, old.quads, old.marks.size(), old.line_vertices};
  const auto past = [](std::size_t total, std::size_t a, std::size_t b) -> std::optional<std::size_t> {
    if (a + b > total) return std::nullopt;
    return total - b;
  };
  // Where the stretch ended in the old streams.
  const auto end_lines = past(old_total.lines, before.lines, after.lines);
  const auto end_fills = past(old_total.fills, before.fills, after.fills);
  const auto end_quads = past(old_total.quads, before.quads, after.quads);
  const auto end_marks = past(old_total.marks, before.marks, after.marks);
  const auto end_vertices = past(old_total.line_vertices, before.line_vertices, after.line_vertices);
  if (!end_lines || !end_fills || !end_quads || !end_marks || !end_vertices) return std::nullopt;
  const Counts stretch = count_range(list, first, first + now, old.wide, made.tolerance);
  const Counts total = before + stretch + after;
  if (total.line_vertices > UINT32_MAX || total.lines > UINT32_MAX || total.fills > UINT32_MAX ||
      total.quads > UINT32_MAX) {
    return std::nullopt;
  }
  // Vertices moved: every later segment's indices change with them.
  const bool shifted = stretch.line_vertices != *end_vertices - before.line_vertices;

  auto lines = std::make_shared<LineTable>();
  lines->tolerance = made.tolerance;
  lines->first.resize(count + 1);
  std::copy(made.first.begin(), made.first.begin() + static_cast<std::ptrdiff_t>(first), lines->first.begin());
  MeshShape& shape = lines->shape;
  shape = MeshShape{total.line_vertices, total.lines, total.fills, total.quads, {}, {}, old.background, old.wide,
                    old.origin};
  const std::size_t runs = (total.line_vertices + kLineRun - 1) >> kLineRunShift;
  shape.line_runs.assign(runs + 1, 0);
  // Runs starting among the vertices before the stretch start where they
  // did; those after it, where they did as far on, unless they moved.
  const std::size_t stretch_end_vertex = before.line_vertices + stretch.line_vertices;
  for (std::size_t k = 0; k < runs; ++k) {
    const std::size_t b = k << kLineRunShift;
    if (b < before.line_vertices) {
      shape.line_runs[k] = old.line_runs[k];
    } else if (b >= stretch_end_vertex && !shifted && k < old.line_runs.size()) {
      shape.line_runs[k] = static_cast<std::uint32_t>(old.line_runs[k] + total.lines - old_total.lines);
    }
  }
  shape.line_runs[runs] = static_cast<std::uint32_t>(total.lines);

  MeshEdit edit;
  edit.line_vertices = {before.line_vertices * kVertexBytes, *end_vertices * kVertexBytes,
                        std::vector<std::uint8_t>(stretch.line_vertices * kVertexBytes)};
  const std::size_t index_end = shifted ? old_total.lines : *end_lines;
  const std::size_t indices = (shifted ? total.lines - before.lines : stretch.lines);
  std::vector<std::uint16_t> index_bytes(indices);
  edit.fills = {before.fills * kVertexBytes, *end_fills * kVertexBytes,
                std::vector<std::uint8_t>(stretch.fills * kVertexBytes)};
  edit.quads = {before.quads * kInstanceBytes, *end_quads * kInstanceBytes,
                std::vector<std::uint8_t>(stretch.quads * kInstanceBytes)};
  std::vector<std::array<std::uint32_t, 3>> marks(stretch.marks);
  write_range(list, first, first + now, old.wide, old.origin, made.tolerance, inks_for(old.background),
              MeshOut{edit.line_vertices.bytes.data(), index_bytes.data(), edit.fills.bytes.data(), edit.quads.bytes.data(),
                  marks.data(), before, shape.line_runs, lines->first.data() + first});
  // The line table and the segments after the stretch: moved by as many
  // vertices as the stretch's changed by.
  const auto moved_by = static_cast<std::int64_t>(stretch.line_vertices) -
                        static_cast<std::int64_t>(*end_vertices - before.line_vertices);
  for (std::size_t i = first + now; i <= count; ++i) {
    lines->first[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(made.first[i - now + was]) + moved_by);
  }
  if (shifted) {
    std::uint16_t* out = index_bytes.data() + stretch.lines;
    for (std::size_t i = first + now; i < count; ++i) {
      const std::size_t v = lines->first[i], n = lines->first[i + 1] - v;
      if (n == 0) continue;
      out = put_line_indices(out, v, n, before.lines + static_cast<std::size_t>(out - index_bytes.data()),
                             shape.line_runs);
    }
  }
  const auto b = bytes_of(index_bytes.data(), index_bytes.size());
  edit.line_indices = {before.lines * sizeof(std::uint16_t), index_end * sizeof(std::uint16_t),
                       std::vector<std::uint8_t>(b.begin(), b.end())};
  // Marks: those before the stretch as they were, the stretch's, and those
  // after it moved by what each stream grew or shrank by.
  shape.marks.reserve(total.marks);
  shape.marks.insert(shape.marks.end(), old.marks.begin(), old.marks.begin() + static_cast<std::ptrdiff_t>(before.marks));
  shape.marks.insert(shape.marks.end(), marks.begin(), marks.end());
  for (std::size_t k = *end_marks; k < old.marks.size(); ++k) {
    const std::array<std::uint32_t, 3>& m = old.marks[k];
    shape.marks.push_back({static_cast<std::uint32_t>(m[0] + total.fills - old_total.fills),
                           static_cast<std::uint32_t>(m[1] + total.lines - old_total.lines),
                           static_cast<std::uint32_t>(m[2] + total.quads - old_total.quads)});
  }
  edit.lines = std::move(lines);
  return edit;
}

void apply_edit(MeshData& mesh, const MeshEdit& edit) {
  splice_stream(mesh.line_vertices, edit.line_vertices);
  splice_stream(mesh.line_indices, edit.line_indices);
  splice_stream(mesh.fills, edit.fills);
  splice_stream(mesh.quads, edit.quads);
  mesh.line_runs = edit.lines->shape.line_runs;
  mesh.marks = edit.lines->shape.marks;
  mesh.lines = edit.lines;
}

MeshData build_mesh(const render::DisplayList& list, color::Rgb background, Wide wide, geom::Vec2 origin,
                    std::size_t parallel_from, MeshData reuse, double tolerance) {
  const Inks inks = inks_for(background);
  const std::size_t prims = list.prims.size();
  const std::size_t parts = prims >= std::max<std::size_t>(parallel_from, 1) ? std::min(usable_cpus(), prims) : 1;
  // Each part counts its primitives, the streams are sized once, then each
  // part writes from where the parts before it end.
  std::vector<std::size_t> bounds(parts + 1);
  for (std::size_t k = 0; k <= parts; ++k) bounds[k] = prims * k / parts;
  std::vector<Counts> at(parts + 1);
  run_parts(parts, [&](std::size_t k) { at[k + 1] = count_range(list, bounds[k], bounds[k + 1], wide, tolerance); });
  for (std::size_t k = 1; k <= parts; ++k) at[k] = at[k - 1] + at[k];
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
    const Counts& c = at[k];
    write_range(list, bounds[k], bounds[k + 1], wide, origin, tolerance, inks,
                MeshOut{m.line_vertices.data() + c.line_vertices * kVertexBytes, m.line_indices.data() + c.lines,
                    m.fills.data() + c.fills * kVertexBytes, m.quads.data() + c.quads * kInstanceBytes,
                    m.marks.data() + c.marks, c, m.line_runs, table->first.data() + bounds[k]});
  });
  table->shape = shape_of(m, background, wide, origin);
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
