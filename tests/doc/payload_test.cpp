// Payload records: defaults, attribute overrides, array references and the
// equality rules that tell look-alike values apart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/region.hpp"
#include "doc/styles.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// over() starts from the owner's Common and replaces just the fields set in the AttribProps. The
// owner gets values unlike the overrides used below, so a field that is wrongly reset or wrongly
// kept changes a comparison.
TEST(AttribProps, OverTakesOnlyPresentOverrides) {
  Common owner;
  owner.layer = "Doors";
  owner.color = Color::from_index(3);
  owner.linetype = "DASHED";
  owner.lineweight = Lineweight::mm100(35);
  owner.ltscale = 2;
  owner.transparency = Transparency::percent(40);
  owner.anno_scales_mut().emplace_back("1:2", 1, 2);

  EXPECT_EQ(AttribProps{}.over(owner), owner);

  // Copying the owner and changing one field makes the whole-record comparison also check that
  // nothing else moved.
  AttribProps only_color;
  only_color.color = Color::from_index(1);
  Common want = owner;
  want.color = Color::from_index(1);
  EXPECT_EQ(only_color.over(owner), want);

  // ByBlock is an explicit override, not a sign that the field is absent, so it has to replace the
  // owner's mm100(35).
  AttribProps by_block;
  by_block.lineweight = Lineweight::by_block();
  EXPECT_EQ(by_block.over(owner).lineweight, Lineweight::by_block());

  // The braces fill the members by position: layer, color, linetype, lineweight. Reordering
  // AttribProps would change what this line sets.
  AttribProps all{OptText("L2"), Color::by_block(), OptText("CENTER"), Lineweight::default_weight()};
  const Common got = all.over(owner);
  EXPECT_EQ(got.layer, "L2");
  EXPECT_EQ(got.color, Color::by_block());
  EXPECT_EQ(got.linetype, "CENTER");
  EXPECT_EQ(got.lineweight, Lineweight::default_weight());
  EXPECT_EQ(got.ltscale, 2.0);  // never overridden
  EXPECT_EQ(got.transparency, Transparency::percent(40));
  EXPECT_EQ(got.anno_scales(), owner.anno_scales());
}

// One count above 1 is enough to make an array. So 0x5 is one because of its rows, while 0x0 and
// 1x1 are not.
TEST(Insert, ArrayOnlyFromTwoColumnsOrRows) {
  struct Case {
    std::uint32_t cols, rows;
    bool array;
  };
  for (const Case c : {Case{1, 1, false}, Case{0, 0, false}, Case{2, 1, true}, Case{1, 2, true}, Case{0, 5, true}}) {
    Insert ins;
    ins.cols = c.cols;
    ins.rows = c.rows;
    EXPECT_EQ(ins.is_array(), c.array) << c.cols << "x" << c.rows;
  }
}

TEST(Equality, OptionalAndColumnsAreData) {
  Text a;
  Text b;
  // An alignment point at the origin differs from no point at all, so equality must compare
  // presence as well as coordinates.
  b.align_pt = Vec3{0, 0, 0};
  EXPECT_NE(a, b);

  MText m1;
  MText m2;
  m2.columns = MTextColumns{};
  m2.columns->count = 1;
  EXPECT_NE(m1, m2);
}

TEST(Equality, DimensionOverridesKeepNumberKinds) {
  Dimension plain;
  Dimension with_scale;
  with_scale.overrides["scale"] = JsonValue(1);
  EXPECT_NE(plain, with_scale);  // empty map vs one entry

  Dimension as_float = with_scale;
  as_float.overrides["scale"] = JsonValue(1.0);
  EXPECT_NE(with_scale, as_float);  // 1 != 1.0
  Dimension again = with_scale;
  EXPECT_EQ(again, with_scale);
}

TEST(Equality, DimensionKindsDiffer) {
  Dimension linear;
  // v is a variant, so the two dimensions differ by the alternative held even though the other
  // fields were copied.
  linear.kind.v = DimKind::Linear{0.0};
  Dimension aligned = linear;
  aligned.kind.v = DimKind::Aligned{};
  EXPECT_NE(linear, aligned);
  Dimension ordinate;
  ordinate.kind.v = DimKind::Ordinate{};
  EXPECT_FALSE(std::get<DimKind::Ordinate>(ordinate.kind.v).x_type);  // Y ordinate by default
}

TEST(Equality, HatchViewportImage) {
  Hatch solid;
  solid.pattern = "SOLID";
  solid.solid = true;
  Hatch pattern_only = solid;
  pattern_only.solid = false;
  EXPECT_NE(solid, pattern_only);

  Viewport v1;
  // Both viewports hold the same two pairs in opposite order, and the order counts as part of the
  // value.
  v1.layer_colors = {{"A", Color::from_index(1)}, {"B", Color::from_index(2)}};
  Viewport v2;
  v2.layer_colors = {{"B", Color::from_index(2)}, {"A", Color::from_index(1)}};
  EXPECT_NE(v1, v2);

  Image i1;
  Image i2;
  i2.display = 3;
  EXPECT_NE(i1, i2);
}

TEST(Defaults, MLineStyleTableRegionStyles) {
  const MLineStyle st;
  EXPECT_EQ(st.name, "STANDARD");
  EXPECT_TRUE(st.description.empty());
  ASSERT_EQ(st.elements.size(), 2u);
  EXPECT_EQ(st.elements[0].offset, 0.5);
  EXPECT_EQ(st.elements[1].offset, -0.5);
  for (const auto& e : st.elements) {
    EXPECT_EQ(e.color, Color::by_layer());
    EXPECT_EQ(e.linetype, "ByLayer");
  }
  for (const MLineCaps& caps : {st.start_caps, st.end_caps}) {
    // This is pi/2 as a double, compared exactly rather than within a tolerance.
    EXPECT_EQ(caps.angle, 1.5707963267948966);
    EXPECT_FALSE(caps.line || caps.outer_arc || caps.inner_arcs);
  }
  EXPECT_FALSE(st.joints);
  EXPECT_FALSE(st.fill.has_value());

  const Table t;
  EXPECT_EQ(t.style, "Standard");
  EXPECT_EQ(t.text_height, 0.18);
  EXPECT_TRUE(t.col_widths.empty() && t.row_heights.empty() && t.cells.empty() && t.row_styles.empty());
  EXPECT_FALSE(t.title || t.header);
  EXPECT_FALSE(t.breaks || t.data_link);
  EXPECT_EQ(t.insert, (Vec3{0, 0, 0}));

  const TableBreak br;
  EXPECT_FALSE(br.enabled);
  EXPECT_EQ(br.direction, BreakDirection::Right);
  EXPECT_TRUE(br.repeat_top);
  EXPECT_FALSE(br.repeat_bottom);
  EXPECT_EQ(br.spacing, 0.5);

  const Region empty;
  EXPECT_EQ(empty, Region{});

  const DimStyle ds;
  EXPECT_EQ(ds.name, "Standard");
  EXPECT_EQ(ds.scale, 1.0);
  EXPECT_EQ(ds.text_height, 0.18);
  EXPECT_EQ(ds.text_gap, 0.09);
}

TEST(Equality, TableBreakNaNAndNegativeZero) {
  TableBreak a;
  TableBreak b;
  // IEEE comparison treats -0.0 and 0.0 as equal, so the untouched height in a still matches. A
  // bytewise comparison would tell them apart.
  b.height = -0.0;
  EXPECT_EQ(a, b);
  // NaN is unequal to itself, so b differs even from itself. Equality therefore can't take a
  // shortcut when both sides are the same object.
  b.heights = {std::numeric_limits<double>::quiet_NaN()};
  EXPECT_NE(b, b);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
