// The GPU mesh of a display list: thin-line vertices, fill vertices and
// wide-line instances relative to a mesh origin, built once per list and
// reused while the view moves; with the origin and key that decide rebuilds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

// An allocator whose resize leaves new elements as they are: a mesh's
// streams are sized once and then written whole, and clearing them first
// was one more pass over tens of megabytes of memory. A stream of
// megabytes is a mapping of its own, on whole huge pages: in the heap it
// left room behind that the next list was built around.
template <class T>
struct LeftUnset : std::allocator<T> {
  static constexpr std::size_t kMappedFrom = 2 * kHugePage;

  LeftUnset() = default;
  template <class U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  T* allocate(std::size_t n) {
    if (n < kMappedFrom / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = map_huge_block(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n < kMappedFrom / sizeof(T)) return std::allocator<T>::deallocate(p, n);
    release_huge_block(p, n * sizeof(T));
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

// One stream of a mesh.
template <class T>
using Stream = std::vector<T, LeftUnset<T>>;

// Ends each thin polyline's run in `line_indices`.
inline constexpr std::uint32_t kRestart = 0xFFFFFFFFu;

struct MeshData {
  // Thin polylines as strips: each point once, and each polyline's vertex
  // numbers in order, ended by kRestart (two vertices a segment stored
  // every inner point twice: a fifth more bytes, all of them fresh memory
  // in a first frame, for a drawing of circles, arcs and stroked text).
  // The vertex numbers stay below kRestart: the list's own runs start at
  // 32-bit positions.
  Stream<std::uint8_t> line_vertices;
  Stream<std::uint32_t> line_indices;
  Stream<std::uint8_t> fills;  // three vertices per triangle
  Stream<std::uint8_t> quads;  // one instance per wide segment or point
  // Stream lengths (fill vertices, line indices, instances) where each
  // background-coloured fill began: draw order restarts there.
  Stream<std::array<std::uint32_t, 3>> marks;
  // The rays and construction lines among the list's primitives, which the
  // mesh leaves to the painter (they reach past any extents).
  Stream<std::uint32_t> infinite;
};

// Whether lineweights are shown.
enum class Wide : bool { Off, On };

// Lists of this many primitives and more are meshed on several threads.
inline constexpr std::size_t kMeshParallelFrom = 32768;

// The same bytes however many threads make it, and whatever `reuse` held:
// its streams' memory is written over (a mesh being replaced, whose pages
// the process has backed already, where new streams would be fresh pages).
MeshData build_mesh(const render::DisplayList& list, color::Rgb background, Wide wide, geom::Vec2 origin,
                    std::size_t parallel_from = kMeshParallelFrom, MeshData reuse = {});

// Appends one instance.
void push_instance(std::vector<std::uint8_t>& bytes, std::array<float, 2> a, std::array<float, 2> b,
                   std::array<std::uint8_t, 4> color, float width);

// The origin a mesh is built around: the middle of the extents, or for
// extents far larger than the view, the view centre snapped to steps of 64
// view heights so precision holds near the view.
geom::Vec2 mesh_origin(const geom::Bounds2& extents, double view_height, geom::Vec2 view_center);

// SipHash-1-3 with a zero key.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace kavrel::ui::gpu
