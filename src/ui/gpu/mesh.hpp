// The GPU mesh of a display list: thin-line vertices with the indices of
// their segments, fill vertices and wide-line instances relative to a mesh
// origin, built once per list and reused while the view moves; with the
// origin and key that decide rebuilds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory.hpp"
#include "color/color.hpp"
#include "geom/vec.hpp"
#include "render/display_list.hpp"

namespace kavrel::ui::gpu {

inline constexpr std::size_t kVertexBytes = 12;    // x, y (float), r g b a
inline constexpr std::size_t kInstanceBytes = 24;  // a, b (2 floats each), r g b a, width (float)

// Streams of this many bytes and more get a mapping of their own.
inline constexpr std::size_t kOwnMappingFrom = std::size_t{4} << 20;

// Leaves an element made without a value as it is: a stream is sized once
// and every byte of it is then written, so clearing it first would only
// write it twice. A large stream is a mapping of whole huge pages aligned to
// one: from the heap it crossed the heap's growth steps, whose first 2 MiB
// stay on 4 KiB pages, and a fresh process paid for each of those pages far
// more than for a huge page (a 100,000-entity mesh took 1,200 of them).
template <class T>
struct LeftUnset : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  LeftUnset() noexcept = default;
  template <class U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n >= kOwnMappingFrom / sizeof(T) && n <= SIZE_MAX / sizeof(T)) {
      if (void* block = map_huge_block(n * sizeof(T))) return static_cast<T*>(block);
      throw std::bad_alloc();
    }
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n >= kOwnMappingFrom / sizeof(T) && n <= SIZE_MAX / sizeof(T)) {
      release_huge_block(p, n * sizeof(T));
      return;
    }
    std::allocator<T>::deallocate(p, n);
  }
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Stream = std::vector<std::uint8_t, LeftUnset<std::uint8_t>>;

// Thin segments name their two vertices by 16-bit indices counted from the
// start of their run: the run of a segment whose first vertex is v starts
// at vertex (v >> kLineRunShift) << kLineRunShift, so no index passes
// 1 << kLineRunShift. Each vertex is stored once however many segments meet
// there (a polyline's inner ones end one segment and start the next).
inline constexpr unsigned kLineRunShift = 15;
inline constexpr std::size_t kLineRun = std::size_t{1} << kLineRunShift;

// Whether lineweights are shown.
enum class Wide : bool { Off, On };

// A mesh without its bytes: its streams' lengths (in elements) and tables,
// and what it was made with; what a patch of it needs besides the line
// table.
struct MeshShape {
  std::size_t line_vertices = 0;
  std::size_t line_indices = 0;
  std::size_t fills = 0;
  std::size_t quads = 0;
  std::vector<std::uint32_t> line_runs;
  std::vector<std::array<std::uint32_t, 3>> marks;
  color::Rgb background;
  Wide wide = Wide::Off;
  geom::Vec2 origin;
};

// Where each primitive's thin-line vertices lie in the mesh, and what the
// mesh was made with: what the selection's outline needs to mark the
// mesh's own vertices of a selected path, and a patch of the mesh.
struct LineTable {
  std::vector<std::uint32_t> first;  // per primitive, its first thin-line vertex; the total last
  double tolerance = 0;
  MeshShape shape;
};

struct MeshData {
  Stream line_vertices;                 // each thin polyline's vertices in turn
  std::vector<std::uint16_t, LeftUnset<std::uint16_t>> line_indices;  // two per thin segment
  // Where each run's indices begin in line_indices, and their end last:
  // run k holds the segments whose first vertex lies in [k, k + 1) times
  // kLineRun, and draws with its indices counted from k * kLineRun.
  std::vector<std::uint32_t> line_runs;
  Stream fills;                         // three vertices per triangle
  Stream quads;                         // one instance per wide segment or point
  // Stream lengths (fill vertices, line indices, instances) where each
  // background-coloured fill began: draw order restarts there.
  std::vector<std::array<std::uint32_t, 3>> marks;
  std::shared_ptr<const LineTable> lines;
};

// Lists of this many primitives and more are meshed on several threads.
inline constexpr std::size_t kMeshParallelFrom = 32768;

// The same bytes however many threads make it, and whatever `reuse` held:
// its streams' memory is written over (a mesh being replaced, whose pages
// the process has backed already, where new streams would be fresh pages).
//
// With a `tolerance` above 0 (the list's own), a thin polyline keeps its
// first and last points and each point between farther than the tolerance
// from the one kept before it; one whose points all lie that near its first
// is one segment from there to the farthest of them. Every point left out
// lies within the tolerance of the path drawn, as the list's chords lie
// within it of their curves: a view of a whole plan is mostly segments
// under a pixel (small texts' strokes, symbols, short arcs), and a software
// GPU sets up each one it is given.
MeshData build_mesh(const render::DisplayList& list, color::Rgb background, Wide wide, geom::Vec2 origin,
                    std::size_t parallel_from = kMeshParallelFrom, MeshData reuse = {}, double tolerance = 0);

// A change of one stream: its bytes [from, to) replaced by `bytes`.
struct StreamEdit {
  std::size_t from = 0;
  std::size_t to = 0;
  std::vector<std::uint8_t> bytes;
};

// A mesh brought up to date with its list after a patch of the list: the
// bytes of each stream that changed, the new tables and line table. Where
// the thin lines' vertices grew or shrank, every later segment's indices
// change too (they count from their run's start), and are in the edit.
struct MeshEdit {
  StreamEdit line_vertices;
  StreamEdit line_indices;
  StreamEdit fills;
  StreamEdit quads;
  std::shared_ptr<const LineTable> lines;  // its shape holds the new runs and marks
};

// The edit that turns the mesh `made` describes, the mesh of a list whose
// primitives [first, first + was) became [first, first + now) of `list` (the
// rest the very same primitives), into the mesh build_mesh makes of `list`
// with what `made` was made with: only the new primitives are written, the
// positions of the rest are worked out from their counts. None when `made`
// is not of a list of that many primitives, or the edit would not fit.
std::optional<MeshEdit> patch_mesh(const LineTable& made, const render::DisplayList& list, std::size_t first,
                                   std::size_t was, std::size_t now);

// Applies `edit` to the mesh it was made for.
void apply_edit(MeshData& mesh, const MeshEdit& edit);

// The points of a thin polyline the mesh draws at `tolerance`, as their
// indices in `pts`, in order, each handed to `keep`; all of them when the
// tolerance is not above 0 or there are fewer than three.
template <class Keep>
void thin_points(std::span<const geom::Vec2> pts, double tolerance, Keep&& keep) {
  const std::size_t n = pts.size();
  if (!(tolerance > 0) || n < 3) {
    for (std::size_t k = 0; k < n; ++k) keep(k);
    return;
  }
  // Squared distances: a point that is not finite is never near, so it is
  // kept, as it would be drawn without the tolerance.
  const double near = tolerance * tolerance;
  const auto dist2 = [&](std::size_t a, std::size_t b) {
    const double dx = pts[a].x - pts[b].x, dy = pts[a].y - pts[b].y;
    return dx * dx + dy * dy;
  };
  keep(0);
  std::size_t last = 0;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    if (!(dist2(k, last) <= near)) {
      keep(k);
      last = k;
    }
  }
  if (last == 0 && dist2(n - 1, 0) <= near) {
    // A speck (a small closed shape ends where it began): one segment
    // across it, to the point farthest from its first, the first of equals.
    std::size_t far = 1;
    for (std::size_t k = 2; k < n; ++k) {
      if (dist2(k, 0) > dist2(far, 0)) far = k;
    }
    keep(far);
    return;
  }
  keep(n - 1);
}

// Appends one instance.
void push_instance(Stream& bytes, std::array<float, 2> a, std::array<float, 2> b,
                   std::array<std::uint8_t, 4> color, float width);

// The selection's outline over the mesh: each selected path dashed by the
// distance along it from its start, in drawing units, so the dashes keep
// their phase at any zoom (on the mesh's own vertices where the mesh draws
// it thin, else a thin line strip of its own), and a solid strip around the
// box of each selected fill or text (its distance below 0), relative to the
// mesh's origin. Made once per change of the selection or of the mesh; the
// view then moves only uniforms, as it does for the mesh.
inline constexpr std::size_t kOutlineVertexBytes = 12;  // x, y, distance along (floats)
// Ends one strip in `indices`.
inline constexpr std::uint32_t kOutlineRestart = 0xFFFFFFFFu;

struct OutlineMesh {
  Stream vertices;
  std::vector<std::uint32_t> indices;  // each strip's vertices in turn, a restart after each
  // With the mesh's line table: for each of the mesh's thin-line vertices
  // its distance along its selected path (below 0: not selected), so a
  // selected thin path is dashed on the mesh's own vertices, with no line
  // of its own to draw; empty when none is selected.
  std::vector<float> line_along;
  // The selected primitives the outline leaves to the screen's painter:
  // points (a dot of screen size) and rays and construction lines (clipped
  // to the view each frame).
  std::vector<std::uint32_t> on_screen;
};

// With a `tolerance` above 0 a path keeps the points the mesh keeps of it
// (see thin_points), its dashes still measured along all of them. With
// `lines` (the mesh's), the paths the mesh draws thin are marked in
// `line_along` instead of getting strips.
OutlineMesh build_outline(const render::DisplayList& list, std::span<const std::uint32_t> prims, geom::Vec2 origin,
                          double tolerance = 0, const LineTable* lines = nullptr);

// The origin a mesh is built around: the middle of the extents, or for
// extents far larger than the view, the view centre snapped to steps of 64
// view heights so precision holds near the view.
geom::Vec2 mesh_origin(const geom::Bounds2& extents, double view_height, geom::Vec2 view_center);

// SipHash-1-3 with a zero key.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace kavrel::ui::gpu
