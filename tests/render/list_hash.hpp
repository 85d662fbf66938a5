// A hash of a whole display list, to the bit, for tests that pin what a
// build draws where the golden dumps' rounding would hide a change.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "render/display_list.hpp"

namespace kavrel::render::test {

namespace detail {

// FNV-1a over a list. `placed`: each glyph use is taken by the corners it
// places rather than by the mesh and transform it names.
inline std::uint64_t hash_list(const DisplayList& l, bool placed) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto put = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 0x100000001b3ull;
    }
  };
  const auto put_d = [&](double v) { put(std::bit_cast<std::uint64_t>(v)); };
  const auto put_points = [&](const std::vector<Vec2>& pts) {
    put(pts.size());
    for (const Vec2 q : pts) {
      put_d(q.x);
      put_d(q.y);
    }
  };
  put(l.prims.size());
  for (const DPrim& p : l.prims) {
    for (const std::uint64_t v : {p.owner, std::uint64_t{std::bit_cast<std::uint32_t>(p.width)}, std::uint64_t{p.start},
                                  std::uint64_t{p.count}, std::uint64_t{p.rgb.r}, std::uint64_t{p.rgb.g},
                                  std::uint64_t{p.rgb.b}, static_cast<std::uint64_t>(p.kind),
                                  std::uint64_t{p.contrast}}) {
      put(v);
    }
  }
  put_points(l.points);
  put_points(l.tri_points);
  put(l.glyph_uses.size());
  if (placed) {
    std::vector<Vec2> scratch;
    for (const DPrim& p : l.prims) {
      if (p.kind != PrimKind::Glyph) continue;
      for (const Vec2 q : l.corners(p, scratch)) {
        put_d(q.x);
        put_d(q.y);
      }
    }
  } else {
    for (const GlyphUse& u : l.glyph_uses) {
      put(u.mesh);
      put(u.transform);
      for (const Vec2 q : {u.origin, u.x_axis, u.y_axis}) {
        put_d(q.x);
        put_d(q.y);
      }
    }
  }
  put(l.glyph_corners);
  for (const pen::Pen& p : l.pens) put(std::uint64_t{p.end} | std::uint64_t{p.join} << 8 | std::uint64_t{p.fill} << 16);
  for (const std::uint32_t id : l.layer_ids) put(id);
  for (const double v : {l.extents.min.x, l.extents.min.y, l.extents.max.x, l.extents.max.y}) put_d(v);
  put(l.expanded);
  put(l.truncated);
  return h;
}

}  // namespace detail

// Everything a list holds, to the bit: its records, vertices, glyph uses,
// pens, layer ids, extents and flags.
inline std::uint64_t list_hash(const DisplayList& l) { return detail::hash_list(l, /*placed=*/false); }

// The same but for glyph uses, taken by the corners they place: what a list
// draws, whichever kept meshes it numbers them by. A list built on several
// threads keeps each piece's meshes apart, so its numbering follows the
// number of pieces, and so the machine's processors; what it draws does not.
inline std::uint64_t picture_hash(const DisplayList& l) { return detail::hash_list(l, /*placed=*/true); }

}  // namespace kavrel::render::test
