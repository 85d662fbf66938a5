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

#include "color/color.hpp"
#include "geom/vec.hpp"
#include "render/display_list.hpp"

namespace kavrel::ui::gpu {

inline constexpr std::size_t kVertexBytes = 12;    // x, y (float), r g b a
inline constexpr std::size_t kInstanceBytes = 24;  // a, b (2 floats each), r g b a, width (float)

// Leaves an element made without a value as it is: a stream is sized once
// and every byte of it is then written, so clearing it first would only
// write it twice.
template <class T>
struct LeftUnset : std::allocator<T> {
  using value_type = T;
  LeftUnset() noexcept = default;
  template <class U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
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

struct MeshData {
  Stream lines;                         // two vertices per thin segment
  Stream fills;                         // three vertices per triangle
  Stream quads;                         // one instance per wide segment or point
  // Stream lengths (fill vertices, line vertices, instances) where each
  // background-coloured fill began: draw order restarts there.
  std::vector<std::array<std::uint32_t, 3>> marks;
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
void push_instance(Stream& bytes, std::array<float, 2> a, std::array<float, 2> b,
                   std::array<std::uint8_t, 4> color, float width);

// The origin a mesh is built around: the middle of the extents, or for
// extents far larger than the view, the view centre snapped to steps of 64
// view heights so precision holds near the view.
geom::Vec2 mesh_origin(const geom::Bounds2& extents, double view_height, geom::Vec2 view_center);

// SipHash-1-3 with a zero key.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace kavrel::ui::gpu
