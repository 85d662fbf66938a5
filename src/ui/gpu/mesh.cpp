// Building the GPU mesh from a display list, its origin and its hash.
#include "ui/gpu/mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kavrel::ui::gpu {

namespace {

static_assert(std::endian::native == std::endian::little, "mesh bytes are written in native order");

void put_f32(std::uint8_t*& p, float v) {
  std::memcpy(p, &v, 4);
  p += 4;
}

void push_vertex(std::vector<std::uint8_t>& bytes, std::array<float, 2> xy, std::array<std::uint8_t, 4> c) {
  const std::size_t at = bytes.size();
  bytes.resize(at + kVertexBytes);
  std::uint8_t* p = bytes.data() + at;
  put_f32(p, xy[0]);
  put_f32(p, xy[1]);
  std::memcpy(p, c.data(), 4);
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

void push_instance(std::vector<std::uint8_t>& bytes, std::array<float, 2> a, std::array<float, 2> b,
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

MeshData build_mesh(const render::DisplayList& list, color::Rgb background, Wide wide, geom::Vec2 origin) {
  const double luma = (0.2126 * background.r + 0.7152 * background.g + 0.0722 * background.b) / 255.0;
  const std::array<std::uint8_t, 4> contrast =
      luma < 0.5 ? std::array<std::uint8_t, 4>{255, 255, 255, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 255};
  const std::array<std::uint8_t, 4> back{background.r, background.g, background.b, 255};

  MeshData m;
  std::size_t segments = 0;
  for (const render::DPrim& p : list.prims) {
    if (p.kind == render::PrimKind::Polyline) segments += list.vertices(p).size() > 0 ? list.vertices(p).size() - 1 : 0;
  }
  m.lines.reserve(segments * 2 * kVertexBytes);
  m.fills.reserve(list.tri_points.size() * kVertexBytes);

  const auto rel = [&](geom::Vec2 q) {
    return std::array<float, 2>{static_cast<float>(q.x - origin.x), static_cast<float>(q.y - origin.y)};
  };
  const auto count = [](const std::vector<std::uint8_t>& v, std::size_t size) {
    return static_cast<std::uint32_t>(v.size() / size);
  };
  for (const render::DPrim& p : list.prims) {
    const std::array<std::uint8_t, 4> col =
        p.contrast ? contrast : std::array<std::uint8_t, 4>{p.rgb.r, p.rgb.g, p.rgb.b, 255};
    const std::span<const geom::Vec2> pts = list.vertices(p);
    switch (p.kind) {
      case render::PrimKind::Polyline: {
        if (pts.size() < 2) break;
        float px = 0;
        if (wide == Wide::On && p.width > 0) px = std::clamp(p.width * 3.78f, 1.0f, 12.0f);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
          if (px > 1) {
            push_instance(m.quads, rel(pts[i]), rel(pts[i + 1]), col, px);
          } else {
            push_vertex(m.lines, rel(pts[i]), col);
            push_vertex(m.lines, rel(pts[i + 1]), col);
          }
        }
        break;
      }
      case render::PrimKind::Mask:
        m.marks.push_back({count(m.fills, kVertexBytes), count(m.lines, kVertexBytes), count(m.quads, kInstanceBytes)});
        [[fallthrough]];
      case render::PrimKind::Triangles: {
        const std::array<std::uint8_t, 4> c = p.kind == render::PrimKind::Mask ? back : col;
        for (std::size_t i = 0; i + 3 <= pts.size(); i += 3) {
          for (std::size_t k = 0; k < 3; ++k) push_vertex(m.fills, rel(pts[i + k]), c);
        }
        break;
      }
      case render::PrimKind::Point:
        if (!pts.empty()) push_instance(m.quads, rel(pts[0]), rel(pts[0]), col, 1.5f);
        break;
      case render::PrimKind::XLine:
      case render::PrimKind::Ray:
        break;
    }
  }
  return m;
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
