// Annotation scales: the built-in lists, the scale lookup, the annotative
// switch and the per-scale copy.
#include "doc/anno.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The order matters, not just the content: reductions up to 1:100 fill the indexes 0 to 11, and
// the enlargements start at 12.
TEST(AnnoScales, MetricListHas17EntriesInOrder) {
  const auto m = anno::metric_scales();
  ASSERT_EQ(m.size(), 17u);
  EXPECT_EQ(m.front(), AnnoScale("1:1", 1, 1));
  EXPECT_EQ(m[11], AnnoScale("1:100", 1, 100));
  EXPECT_EQ(m[12], AnnoScale("2:1", 2, 1));
  EXPECT_EQ(m.back(), AnnoScale("100:1", 100, 1));
}

// The list is the 17 metric scales followed by 16 in feet and inches, 33 in all, so an index below
// 17 means the same scale in both lists.
TEST(AnnoScales, ImperialListIsMetricThenFeet) {
  const auto i = anno::imperial_scales();
  const auto m = anno::metric_scales();
  ASSERT_EQ(i.size(), 33u);
  for (std::size_t k = 0; k < m.size(); ++k) EXPECT_EQ(i[k], m[k]) << k;
  // Both numbers are in inches: 1/128 = 0.0078125 on paper stands for one foot, 12 inches, in the
  // drawing.
  EXPECT_EQ(i[17], AnnoScale("1/128\" = 1'-0\"", 0.0078125, 12));
  EXPECT_EQ(i[29], AnnoScale("1-1/2\" = 1'-0\"", 1.5, 12));
  EXPECT_EQ(i.back(), AnnoScale("1'-0\" = 1'-0\"", 12, 12));
  // The factor is drawing units over paper units: 12 / 0.25 = 48.
  EXPECT_DOUBLE_EQ(i[24].factor(), 48.0);  // 1/4" = 1'-0"
}

// Names are compared whole and without regard to case. A trailing blank makes a different name,
// and a mere beginning such as "Detai" does not match.
TEST(AnnoScales, SupportsScaleIgnoresCaseButNotBlanks) {
  Common c;
  EXPECT_FALSE(supports_scale(c, "1:50"));
  c.set_anno_scales({AnnoScale("1:50", 1, 50), AnnoScale("Detail", 1, 2)});
  EXPECT_TRUE(supports_scale(c, "1:50"));
  EXPECT_FALSE(supports_scale(c, "1:50 "));
  EXPECT_TRUE(supports_scale(c, "DETAIL"));
  EXPECT_FALSE(supports_scale(c, "Detai"));
}

// Covers the three rules of the switch: turning it on does nothing for a kind that cannot be
// annotative, adds the given scale only to an object that has none, and turning it off clears the
// list.
TEST(AnnoScales, SetAnnotative) {
  const AnnoScale s("1:2", 1, 2);
  Entity line{Line{}, {}, Handle{}};
  anno::set_annotative(line, anno::Annotative::On, s);
  EXPECT_TRUE(line.common.anno_scales().empty());

  Entity text{Text{}, {}, Handle{}};
  anno::set_annotative(text, anno::Annotative::On, s);
  ASSERT_EQ(text.common.anno_scales().size(), 1u);
  EXPECT_EQ(text.common.anno_scales()[0], s);

  // The list has entries but not the given 1:2. It must stay at two, since switching on does not
  // add to scales that were chosen before.
  text.common.set_anno_scales({AnnoScale("1:1", 1, 1), AnnoScale("1:5", 1, 5)});
  anno::set_annotative(text, anno::Annotative::On, s);
  EXPECT_EQ(text.common.anno_scales().size(), 2u);

  // Puts a scale on the line directly, past the switch. Off has to clear it even though On refuses
  // this kind.
  line.common.set_anno_scales({s});
  anno::set_annotative(line, anno::Annotative::Off, s);
  EXPECT_TRUE(line.common.anno_scales().empty());
}

TEST(AnnoScaled, DimensionScaleEntryIsReplacedAndBlockCleared) {
  Dimension d;
  d.overrides.insert_or_assign("scale", JsonValue(2.0));
  d.block = "*D1";
  const Entity e{d, {}, Handle{}};
  // The factor replaces the old entry and is not multiplied by it: 50 gives 50, not 100. Zero,
  // negative, NaN and infinite factors fall back to 1.
  for (const auto& [factor, want] : {std::pair{50.0, 50.0}, {0.0, 1.0}, {-3.0, 1.0}, {kNaN, 1.0}, {kInf, 1.0}}) {
    const Entity c = anno::anno_scaled(e, factor);
    const auto* cd = c.kind.get_if<Dimension>();
    ASSERT_NE(cd, nullptr);
    ASSERT_TRUE(cd->overrides.contains("scale"));
    EXPECT_EQ(cd->overrides.at("scale"), JsonValue(want)) << factor;  // a float number, not an integer
    // The block name is cleared for the fallback factors as well, so no copy keeps a reference to
    // the picture of the original.
    EXPECT_FALSE(cd->block.has_value());
  }
  // The argument is not changed.
  EXPECT_EQ(e.kind.get_if<Dimension>()->block, "*D1");
}

// Scaling an insert enlarges its scales, its spacing and its attributes while the insertion point
// stays. Attribute positions grow with their distance from that point, here the origin, so (10, 0,
// 0) becomes (20, 0, 0). The z values are scaled too.
TEST(AnnoScaled, AttributesMoveAboutTheInsertionPoint) {
  Insert ins;
  ins.scale = {1, 2, 3};
  ins.col_spacing = 4;
  ins.insert = {0, 0, 0};
  Attrib a;
  a.text.insert = {10, 0, 0};
  a.text.align_pt = Vec3{1, 1, 1};
  a.text.height = 2.5;
  ins.attribs.push_back(a);
  const Entity c = anno::anno_scaled(Entity{ins, {}, Handle{}}, 2);
  const auto* ci = c.kind.get_if<Insert>();
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->insert, (Vec3{0, 0, 0}));
  EXPECT_EQ(ci->scale, (Vec3{2, 4, 6}));
  EXPECT_EQ(ci->col_spacing, 8);
  EXPECT_EQ(ci->attribs[0].text.insert, (Vec3{20, 0, 0}));
  EXPECT_EQ(ci->attribs[0].text.align_pt, (Vec3{2, 2, 2}));
  EXPECT_EQ(ci->attribs[0].text.height, 5);
}

TEST(AnnoScaled, SizesByKind) {
  Text t;
  t.height = 2;
  t.insert = {5, 5, 0};
  const Entity ct = anno::anno_scaled(Entity{t, {}, Handle{}}, 3);
  EXPECT_EQ(ct.kind.get_if<Text>()->height, 6);
  // A plain text grows in place: only the height is multiplied.
  EXPECT_EQ(ct.kind.get_if<Text>()->insert, (Vec3{5, 5, 0}));

  MLeader ml;
  ml.landing = {1, 1, 0};
  ml.arrow_size = 1;
  ml.dogleg = 2;
  MText mt;
  mt.insert = {2, 1, 0};
  mt.height = 1;
  mt.width = 10;
  ml.text = mt;
  ml.leaders = {{{0, 0, 0}}};
  const Entity cm = anno::anno_scaled(Entity{ml, {}, Handle{}}, 2);
  const auto* m = cm.kind.get_if<MLeader>();
  EXPECT_EQ(m->arrow_size, 2);
  EXPECT_EQ(m->dogleg, 4);
  // The text moves away from the landing point (1, 1): its offset of (1, 0) doubles to (2, 0),
  // which gives (3, 1). The leader points stay, because they show places in the drawing and not
  // sizes.
  EXPECT_EQ(m->text->insert, (Vec3{3, 1, 0}));
  EXPECT_EQ(m->text->width, 20);
  EXPECT_EQ(m->leaders, ml.leaders);

  Hatch h;
  h.scale = 1;
  EXPECT_EQ(anno::anno_scaled(Entity{h, {}, Handle{}}, 50).kind.get_if<Hatch>()->scale, 50);
  // A solid fill has no pattern to enlarge, so its scale stays at 1 where the patterned hatch goes
  // to 50.
  h.solid = true;
  EXPECT_EQ(anno::anno_scaled(Entity{h, {}, Handle{}}, 50).kind.get_if<Hatch>()->scale, 1);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
