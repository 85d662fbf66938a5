// The display list: the device-independent picture of a space (flat arrays of
// coloured polylines, triangles and points in display coordinates) that the
// canvas, hit testing and the PDF, SVG and PNG writers all draw from.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <vector>

#include "color/color.hpp"
#include "fonts/shaped.hpp"
#include "geom/bounds.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"
#include "render/paper.hpp"

namespace kavrel::render {

using color::Rgb;
using geom::Bounds2;
using geom::Mat3;
using geom::Vec2;

// The stored values are part of the contract with every consumer.
enum class PrimKind : std::uint8_t {
  XLine = 0,      // 2 vertices in `points`: base, unit direction; infinite both ways
  Ray = 1,        // 2 vertices in `points`: base, unit direction
  Polyline = 2,   // at least 2 vertices in `points`; closed figures repeat the first
  Triangles = 3,  // corners in `tri_points`, three per triangle
  Mask = 4,       // triangles in the output's background colour (wipeouts)
  Point = 5,      // 1 vertex in `points`: a dot of device size
  Glyph = 6,      // filled triangles of a kept glyph mesh placed by `glyph_uses[start]`; `count` corners
};

// One primitive: a fixed-size record referring to a run of one of the two
// vertex arrays, so a list needs no allocation per primitive.
struct DPrim {
  std::uint64_t owner = 0;  // top-level entity handle; 0 inside layout viewports
  float width = 0;          // millimetres; 0 is the device's thinnest line
  std::uint32_t start = 0;  // first vertex in `points` or `tri_points`
  std::uint32_t count = 0;
  Rgb rgb;
  PrimKind kind = PrimKind::Polyline;
  bool contrast = false;  // drawn in the colour that contrasts with the background
};
static_assert(sizeof(DPrim) == 32, "a primitive stays one half cache line");

constexpr bool uses_tri_points(PrimKind k) noexcept { return k == PrimKind::Triangles || k == PrimKind::Mask; }

// A glyph tessellated at one level of detail: triangles (three corners each)
// in outline units, and the outline's first point, by which a use checks
// that its placed contours are this glyph's.
struct GlyphMesh {
  std::vector<Vec2> triangles;
  std::optional<Vec2> first;
  Bounds2 ink;  // of the flattened outline
  // The corners that can come outermost wherever the mesh is placed (those
  // on or near the hull of all of them), each once, in the order they first
  // come among the triangles; every other corner lies at least `rim_depth`
  // inside their hull, and no coordinate passes `reach` either way. Empty
  // when not worked out: every corner then counts (find_rim() fills them).
  std::vector<Vec2> rim;
  double rim_depth = 0;
  double reach = 0;
};

// One glyph drawn from its mesh: each corner q lands at
// transform(origin + x_axis * q.x + y_axis * q.y), in that order of
// operations, so the corners are those a list of plain triangles would hold.
struct GlyphUse {
  std::uint32_t mesh = 0;       // in `glyph_meshes`
  std::uint32_t transform = 0;  // in `glyph_transforms`
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
};

// The colour handed to every drawing operation. `aci` picks a colour-dependent
// plot style: 1..255 for index colours, 0 for true colours.
struct Ink {
  bool contrast = false;
  Rgb rgb;
  std::uint8_t aci = 0;
  bool operator==(const Ink&) const = default;
};

// A filled glyph that a writer may emit as real text.
struct PlotText {
  // Glyph links: not yet matched to a copied primitive, or cut by clipping.
  static constexpr std::uint32_t kUnmatched = 0xFFFFFFFFu;
  static constexpr std::uint32_t kClipped = 0xFFFFFFFEu;

  Bounds2 bounds;
  fonts::FontBytes font;
  std::uint32_t face = 0;
  std::uint64_t group = 0;
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
  std::uint32_t ch = 0;
  std::uint16_t glyph = 0;
  std::uint32_t prim = kUnmatched;
  std::uint32_t count = 0;
  // The sheet outline (even-odd) of the layout viewport whose edge cuts the
  // glyph: its primitive then holds only the inside of its triangles, and a
  // writer drawing the glyph whole clips it to this outline. Null otherwise.
  std::shared_ptr<const std::vector<Vec2>> clip;
};

namespace pen {
// A plot style's line end, join and fill codes for one primitive; 0 leaves
// that aspect to the object.
struct Pen {
  std::uint8_t end = 0;
  std::uint8_t join = 0;
  std::uint8_t fill = 0;
  bool operator==(const Pen&) const = default;
};
}  // namespace pen

// Layer index recorded for a primitive whose layer does not exist.
inline constexpr std::uint32_t kNoLayer = 0xFFFFFFFFu;

// The most characters of one single-line text laid out: a longer one (a
// damaged or generated record of megabytes) is drawn, measured and picked
// as its first characters and "...", kMaxTextChars in all, so its glyphs
// stay within what a frame can lay out.
inline constexpr std::size_t kMaxTextChars = 100'000;

struct DisplayList {
  std::optional<Sheet> sheet;       // the paper of a layout
  std::vector<DPrim> prims;         // in draw order
  std::vector<Vec2> points;         // XLine, Ray, Polyline and Point vertices
  std::vector<Vec2> tri_points;     // Triangles and Mask corners
  // Glyphs held by reference (screen builds): a text's corners are as many
  // as its meshes make at each use, and most of a large list's memory, so
  // the list keeps the few meshes and where each glyph goes instead.
  std::vector<GlyphUse> glyph_uses;
  std::vector<std::shared_ptr<const GlyphMesh>> glyph_meshes;
  std::vector<Mat3> glyph_transforms;
  std::uint64_t glyph_corners = 0;  // the corners the Glyph primitives stand for
  std::vector<std::uint32_t> layer_ids;  // plotting builds: one per primitive
  std::vector<PlotText> texts;      // plotting builds only
  std::vector<pen::Pen> pens;       // may be shorter than prims (missing: all zero)
  Bounds2 extents;                  // of every stored vertex (rays and xlines excepted)
  std::uint64_t expanded = 0;       // entities drawn from inside blocks and viewports
  // Set when the vertex budget refused a primitive or the expansion limit
  // stopped a walk: the picture is incomplete.
  bool truncated = false;
  // Copies of block-reference arrays left out by the per-array budget (the
  // first copies in row order are drawn).
  std::uint64_t omitted_copies = 0;
  // Texts longer than kMaxTextChars, drawn cut to that many characters
  // and "...".
  std::uint64_t cut_texts = 0;
  // Polylines drawn only where they touch the build's cut_region.
  std::uint64_t cut_polylines = 0;

  // The vertex run of a primitive; empty when the run lies outside its array
  // and for a Glyph, whose corners are not stored.
  std::span<const Vec2> vertices(const DPrim& p) const noexcept;
  // The corners of any primitive as it is drawn: a Glyph's worked out into
  // `scratch` (the one place their arithmetic is written), anything else's
  // stored vertices. Every consumer draws from this.
  std::span<const Vec2> corners(const DPrim& p, std::vector<Vec2>& scratch) const;
  // How many corners corners() gives, without working them out.
  std::size_t corner_count(const DPrim& p) const noexcept;
  // Vertices stored or stood for, as the vertex budget counts them.
  std::uint64_t vertex_count() const noexcept { return points.size() + tri_points.size() + glyph_corners; }
  // Bytes held by the arrays (capacity), for memory accounting.
  std::size_t heap_bytes() const noexcept;
};

}  // namespace kavrel::render
