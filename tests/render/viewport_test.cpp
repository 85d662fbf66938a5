// Nested contexts of block references and the clipped copy of a list into
// another, per primitive kind.
#include "render/viewport.hpp"

#include <gtest/gtest.h>

#include "render/blocks.hpp"
#include "scene.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Each row resolves one reference's properties against the same parent, covering the three sources
// a value can come from: the parent's block values, the layer, and the reference itself.
TEST(SubCtx, InheritedProperties) {
  auto s = test::parse_scene("layer Walls color=1 lw=50 lt=Center\n");
  ASSERT_TRUE(s);
  const doc::Drawing& d = s->drawing;
  Builder b(d, {}, false);
  // The parent's block lineweight is not set here, which is why the by-block row expects the
  // default weight while its colour and linetype come from the parent.
  Ctx parent = Ctx::top(d, 9);
  parent.block_linetype = "Dashed";
  parent.block_color = Color::from_index(3);
  parent.block_layer = "Walls";

  struct Case {
    const char* name;
    doc::Common ref;
    std::optional<std::string> layer;
    Color color;
    std::string linetype;
    Lineweight lw;
  };
  doc::Common byblock;
  byblock.color = Color::by_block();
  byblock.linetype = "BYBLOCK";
  byblock.lineweight = Lineweight::by_block();
  doc::Common on_zero;  // ByLayer everything on layer 0: the parent's block layer decides
  // No such layer exists in the drawing: the name is kept, while colour, linetype and weight fall
  // back to 7, Continuous and the default.
  doc::Common missing;
  missing.layer = "Nowhere";
  doc::Common own;
  own.layer = "Walls";
  own.color = Color::from_index(5);
  own.linetype = "Phantom";
  own.lineweight = Lineweight::mm100(13);
  const Case cases[] = {
      {"by block", byblock, "Walls", Color::from_index(3), "Dashed", Lineweight::default_weight()},
      {"layer 0 by layer", on_zero, "Walls", Color::from_index(1), "Center", Lineweight::mm100(50)},
      {"missing layer", missing, "Nowhere", Color::from_index(7), "Continuous", Lineweight::default_weight()},
      {"own values", own, "Walls", Color::from_index(5), "Phantom", Lineweight::mm100(13)},
  };
  for (const Case& c : cases) {
    const Ctx sub = sub_ctx(b, parent, c.ref, Mat3::translate(1, 2));
    EXPECT_EQ(sub.block_layer, c.layer) << c.name;
    EXPECT_EQ(sub.block_color, c.color) << c.name;
    EXPECT_EQ(sub.block_linetype, c.linetype) << c.name;
    EXPECT_EQ(sub.block_lineweight, c.lw) << c.name;
    // Depth, owner and transform do not depend on the row: one level below the top, the parent's
    // owner 9, and the reference's translation.
    EXPECT_EQ(sub.depth, 1u);
    EXPECT_EQ(sub.owner, 9u);
    EXPECT_EQ(sub.transform.apply({0, 0}), (Vec2{1, 2}));
  }
}

// Seven primitives go in and six come out, in the order they were added; only the point at (20, 2)
// has nothing inside.
TEST(AppendClipped, EachKindAgainstRectangleAndRegion) {
  doc::Drawing d = doc::Drawing::bare();
  Builder src(d, {}, false);
  const Ctx ctx = Ctx::top(d, 5);
  const Ink ink{false, {1, 2, 3}, 0};
  const Vec2 line[] = {{-5, 5}, {15, 5}};
  // The edge x = 0 cuts this into a four-sided shape, which must still arrive as a single
  // Triangles primitive.
  const Vec2 tri[] = {{-5, 0}, {5, 0}, {5, 10}};
  src.polyline(ctx, ink, line, 0.5f);
  src.tris(ctx, ink, tri);
  src.tris(ctx, ink, tri);
  // Turns the triangles just added into a mask, so this has to stay directly after that call.
  src.list.prims.back().kind = PrimKind::Mask;
  src.point(ctx, ink, {2, 2});
  src.point(ctx, ink, {20, 2});
  src.infinite(ctx, ink, {5, 5}, {1, 0}, /*ray=*/true);
  src.infinite(ctx, ink, {5, 5}, {0, 1}, /*ray=*/false);

  // The rectangle and the region outline the same square, so one set of expectations holds for
  // both passes.
  const Bounds2 box{{0, 0}, {10, 10}};
  const auto region = PolyClip::make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  for (const bool use_region : {false, true}) {
    Builder dst(d, {}, false);
    append_clipped(dst, src.list, ClipArea{use_region ? &*region : nullptr, box});
    const auto& p = dst.list.prims;
    // An ASSERT, because the checks below index up to p[5].
    ASSERT_EQ(p.size(), 6u) << use_region;
    EXPECT_EQ(p[0].kind, PrimKind::Polyline);
    EXPECT_EQ(dst.list.vertices(p[0])[0], (Vec2{0, 5}));
    EXPECT_FLOAT_EQ(p[0].width, 0.5f);
    EXPECT_EQ(p[0].owner, 5u);
    EXPECT_EQ(p[1].kind, PrimKind::Triangles);
    EXPECT_EQ(p[2].kind, PrimKind::Mask);
    EXPECT_EQ(p[3].kind, PrimKind::Point);  // the outside point is gone
    EXPECT_EQ(p[4].kind, PrimKind::Polyline);  // the ray, cut at the edge
    EXPECT_EQ(dst.list.vertices(p[4])[1], (Vec2{10, 5}));
    EXPECT_EQ(p[5].kind, PrimKind::Polyline);
    for (const DPrim& q : p) EXPECT_EQ(q.rgb, (Rgb{1, 2, 3}));
    // The cut lines span 0 to 10 both ways, so the extents equal the box only if they are built
    // from clipped points, without the line width.
    EXPECT_EQ(dst.list.extents, box);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
