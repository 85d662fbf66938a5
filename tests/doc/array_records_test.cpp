// Associative array records: validity, placement, item inserts,
// re-synchronisation with the block, JSON.
#include "doc/array_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/json.hpp"
#include "doc/store.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kPi = std::numbers::pi;

// The fill angle is in degrees. Rotation is switched on because polar_degrees reads each item's
// angle from its rotation.
ArrayParams polar(std::uint32_t items, double fill, geom::Vec2 center = {10, 0}) {
  ArrayParams p;
  p.source = "SRC";
  PolarArray a;
  a.center = center;
  a.items = items;
  a.fill = fill;
  a.rotate = true;
  p.kind = a;
  return p;
}

ArrayParams rect(std::uint32_t cols, std::uint32_t rows, double cs = 10, double rs = 5) {
  ArrayParams p;
  p.source = "SRC";
  p.kind = RectArray{cols, rows, cs, rs, 0, 0};
  return p;
}

// The angle of each item seen from the centre, in degrees from the source.
std::vector<double> polar_degrees(const ArrayParams& p) {
  const auto items = p.items();
  std::vector<double> out;
  // Rounds to a millionth of a degree, so the expected angles can be compared as whole numbers
  // despite the conversion from radians.
  for (const ArrayItem& it : *items) out.push_back(std::round(it.rotation * 180 / kPi * 1e6) / 1e6);
  return out;
}

TEST(ArrayParams, PolarAngles) {
  // A full circle is divided by the number of items, 360 / 4 = 90, since a last item at 360° would
  // cover the first. A partial fill is divided by the gaps, 180 / 3 = 60, so its last item sits at
  // the end of the angle. A negative fill runs clockwise.
  EXPECT_EQ(polar_degrees(polar(4, 360)), (std::vector<double>{0, 90, 180, 270}));
  EXPECT_EQ(polar_degrees(polar(4, 180)), (std::vector<double>{0, 60, 120, 180}));
  EXPECT_EQ(polar_degrees(polar(4, -360)), (std::vector<double>{0, -90, -180, -270}));
  // The item at 90° around (10, 0) from the source at the origin: (10, -10).
  const auto items = polar(4, 360).items();
  // Seen from the centre the source is at (-10, 0); a quarter turn anticlockwise gives (0, -10),
  // and adding the centre back gives (10, -10).
  EXPECT_NEAR((*items)[1].offset.x, 10, 1e-12);
  EXPECT_NEAR((*items)[1].offset.y, -10, 1e-12);
}

TEST(ArrayParams, SingleItemAndRingsFromTheOrigin) {
  // One item has no gaps to divide the 90° by, so it must simply stay on the source.
  auto one = polar(1, 90).items();
  ASSERT_EQ(one->size(), 1u);
  EXPECT_NEAR(one->front().offset.x, 0, 1e-12);
  EXPECT_NEAR(one->front().offset.y, 0, 1e-12);
  // The centre coincides with the source, so there is no outward direction to take from them. The
  // rings then run along +x, and the third lies at 2 * 2 = 4.
  auto p = polar(1, 360, {0, 0});
  std::get<PolarArray>(p.kind).rows = 3;
  std::get<PolarArray>(p.kind).row_spacing = 2;
  const auto rings = p.items();
  ASSERT_EQ(rings->size(), 3u);
  EXPECT_EQ((*rings)[2].offset, (geom::Vec3{4, 0, 0}));
  EXPECT_EQ((*rings)[2].j, 2u);
}

TEST(ArrayParams, RectangularAxis) {
  auto p = rect(2, 2, 10, 5);
  std::get<RectArray>(p.kind).axis_angle = kPi / 2;
  p.levels = 2;
  p.level_spacing = 3;
  const auto items = p.items();
  // 2 columns * 2 rows * 2 levels. The column changes fastest, so index 1 is the next column, 2
  // the next row and 4 the next level.
  ASSERT_EQ(items->size(), 8u);
  // Columns along +y, rows along -x; order level, row, column.
  EXPECT_NEAR((*items)[1].offset.y, 10, 1e-12);
  EXPECT_NEAR((*items)[1].offset.x, 0, 1e-12);
  EXPECT_NEAR((*items)[2].offset.x, -5, 1e-12);
  EXPECT_EQ((*items)[2].j, 1u);
  EXPECT_EQ((*items)[4].offset.z, 3.0);
  EXPECT_EQ((*items)[4].level, 1u);
}

// The limit of ten million items is inclusive and counts levels too. Zero counts, blank sources
// and numbers that are not finite are refused, and items() gives no result for an invalid record.
TEST(ArrayParams, Validity) {
  EXPECT_TRUE(rect(10000, 1000).is_valid());  // 10,000,000
  EXPECT_FALSE(rect(10000001, 1).is_valid());
  auto over = rect(10000, 1000);
  over.levels = 2;
  EXPECT_FALSE(over.is_valid());
  EXPECT_FALSE(over.items());
  auto huge = rect(4294967295u, 4294967295u);
  huge.levels = 4294967295u;  // the product overflows 64 bits
  EXPECT_FALSE(huge.is_valid());
  EXPECT_FALSE(rect(0, 1).is_valid());
  auto no_levels = rect(1, 1);
  no_levels.levels = 0;
  EXPECT_FALSE(no_levels.is_valid());
  auto blank = rect(1, 1);
  blank.source = " \t ";
  EXPECT_FALSE(blank.is_valid());
  auto nan_rise = polar(3, 360);
  std::get<PolarArray>(nan_rise.kind).row_elevation = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(nan_rise.is_valid());
  auto nan_level = rect(1, 1);
  nan_level.level_spacing = std::nan("");
  EXPECT_FALSE(nan_level.is_valid());
}

TEST(ArrayParams, ItemEntitiesTakeHandlesAndLaterReplacementsWin) {
  auto p = rect(3, 1);
  // Each entry names column, row, level and block. Two of them compete for item 1, and the third
  // asks for a level that the array does not have.
  p.replaced = {{1, 0, 0, "A"}, {1, 0, 0, "B"}, {2, 0, 5, "C"}};
  std::uint64_t seed = 0x100;
  const auto items = p.item_entities(seed);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 3u);
  // The seed advances by one for each item, so the caller can go on handing out handles from
  // 0x103.
  EXPECT_EQ(seed, 0x103u);
  EXPECT_EQ((*items)[0].handle, Handle(0x100));
  EXPECT_EQ((*items)[0].kind.get_if<Insert>()->block, "SRC");
  EXPECT_EQ((*items)[1].kind.get_if<Insert>()->block, "B");
  EXPECT_EQ((*items)[2].kind.get_if<Insert>()->block, "SRC");  // level 5 does not match
  const Common& c = (*items)[0].common;
  // Colour, linetype and lineweight are all set to ByBlock, so the items take them from the
  // reference that shows the array.
  EXPECT_EQ(c.color, Color::by_block());
  EXPECT_EQ(c.linetype, "ByBlock");
  EXPECT_EQ(c.lineweight, Lineweight::by_block());
  EXPECT_EQ((*items)[1].kind.get_if<Insert>()->insert, (geom::Vec3{10, 0, 0}));

  // A seed that cannot give three more distinct handles refuses and stays.
  std::uint64_t late = std::numeric_limits<std::uint64_t>::max() - 2;
  EXPECT_FALSE(p.item_entities(late));
  EXPECT_EQ(late, std::numeric_limits<std::uint64_t>::max() - 2);
}

// Stands in for the content of an array block: one insert for each name, in item order, with
// handles from 1 upwards.
EntityStore inserts(std::initializer_list<const char*> blocks) {
  EntityStore s;
  std::uint64_t h = 1;
  for (const char* b : blocks) {
    Insert ins;
    ins.block = b;
    s.push(Entity{EntityKind(std::move(ins)), Common{}, Handle(h++)});
  }
  return s;
}

TEST(ArrayParams, SyncNames) {
  auto p = rect(3, 1);
  p.source = "src";
  p.replaced = {{1, 0, 0, "old"}};
  // Names are taken over by position. Items 0 and 2 are plain, so the source adopts the "SRC" of
  // the first, and "Src" passes as the same name in another case. Item 1 is replaced, so its entry
  // takes "NEW".
  ASSERT_TRUE(p.sync_names(inserts({"SRC", "NEW", "Src"})));
  EXPECT_EQ(p.source, "SRC");
  EXPECT_EQ(p.replaced[0].block, "NEW");

  auto q = rect(3, 1);
  // The content must hold exactly one insert for each item: two and four are both refused for an
  // array of three.
  EXPECT_FALSE(q.sync_names(inserts({"SRC", "SRC"})));
  EXPECT_FALSE(q.sync_names(inserts({"SRC", "SRC", "SRC", "SRC"})));
  auto r = rect(3, 1);
  // Item 1 has another block but no replacement entry, so the content does not fit the record. The
  // refusal leaves the source name alone.
  EXPECT_FALSE(r.sync_names(inserts({"SRC", "OTHER", "SRC"})));
  EXPECT_EQ(r.source, "SRC");
  EntityStore mixed = inserts({"SRC", "SRC"});
  // Brings the count to the right three, so that only the kind of the last entity can cause the
  // refusal.
  mixed.push(Entity{EntityKind(Line{}), Common{}, Handle(9)});
  EXPECT_FALSE(r.sync_names(mixed));
}

// Pins the exact text, including the order of the fields and the difference between integers, such
// as 6, and floating-point numbers, such as 270.0. The pending source edit is left out of the
// text, so it has to be reset before the comparison.
TEST(ArrayParams, JsonRoundTrip) {
  auto p = polar(6, 270, {1.5, -2});
  p.replaced = {{2, 0, 0, "X"}};
  p.source_edit = SourceEdit{};  // not written
  const std::string text = to_json_text(p);
  EXPECT_EQ(text,
            R"({"source":"SRC","kind":{"type":"polar","center":{"x":1.5,"y":-2.0},"items":6,"fill":270.0,)"
            R"("rotate":true,"rows":1,"rowSpacing":0.0,"rowElevation":0.0},"levels":1,"levelSpacing":0.0,)"
            R"("replaced":[{"i":2,"j":0,"level":0,"block":"X"}]})");
  auto back = read_json_text(text, read_array_params);
  ASSERT_TRUE(back) << back.error().what();
  p.source_edit.reset();
  EXPECT_EQ(*back, p);

  const auto plain = rect(2, 3);
  const std::string plain_text = to_json_text(plain);
  // An empty list of replacements is not written at all, and reading the text must still give an
  // equal record.
  EXPECT_EQ(plain_text.find("replaced"), std::string::npos);
  auto plain_back = read_json_text(plain_text, read_array_params);
  ASSERT_TRUE(plain_back);
  EXPECT_EQ(*plain_back, plain);
}

TEST(ArrayParams, JsonTypeAnywhereAndDefaults) {
  // The type comes after a field that depends on it, so the reader cannot rely on the order. The
  // text also has a point written as an array, integers for floating-point fields and an unknown
  // field `x`, which is ignored.
  auto p = read_json_text(
      R"({"kind":{"rows":2,"type":"polar","center":[0,1],"items":5,"fill":360,"rotate":false,"x":[]},"source":"S"})",
      read_array_params);
  ASSERT_TRUE(p) << p.error().what();
  EXPECT_EQ(p->levels, 1u);
  EXPECT_EQ(p->level_spacing, 0.0);
  const auto& a = std::get<PolarArray>(p->kind);
  EXPECT_EQ(a.rows, 2u);
  EXPECT_EQ(a.row_spacing, 0.0);
  EXPECT_EQ(a.row_elevation, 0.0);
  EXPECT_EQ(a.center, (geom::Vec2{0, 1}));

  // Records can also be given as arrays, with the fields in order and the type first. Trailing
  // fields that are absent take their defaults.
  auto arr = read_json_text(R"(["S",["rect",2,3,1.0,2.0]])", read_array_params);
  ASSERT_TRUE(arr) << arr.error().what();
  EXPECT_EQ(std::get<RectArray>(arr->kind).rows, 3u);

  struct Case {
    const char* text;
    const char* message;
  };
  // Each text has one defect, and the message has to name the field or variant concerned. In the
  // last case the replacement gives no row, and the reader does not assume 0 for it.
  const Case refused[] = {
      {R"({"source":"S","kind":{"cols":1,"rows":1,"colSpacing":0,"rowSpacing":0}})", "missing field `type`"},
      {R"({"source":"S","kind":{"type":"spiral"}})", "unknown variant `spiral`, expected `rect` or `polar`"},
      {R"({"source":"S","kind":{"type":"rect","cols":1,"cols":2,"rows":1,"colSpacing":0,"rowSpacing":0}})",
       "duplicate field `cols`"},
      {R"({"source":"S","kind":{"type":"rect","rows":1,"colSpacing":0,"rowSpacing":0}})", "missing field `cols`"},
      {R"({"source":"S","source":"T","kind":{"type":"rect","cols":1,"rows":1,"colSpacing":0,"rowSpacing":0}})",
       "duplicate field `source`"},
      {R"({"kind":{"type":"rect","cols":1,"rows":1,"colSpacing":0,"rowSpacing":0}})", "missing field `source`"},
      {R"({"source":"S","kind":{"type":"rect","cols":1,"rows":1,"colSpacing":0,"rowSpacing":0},"replaced":[{"i":0,"block":"B"}]})",
       "missing field `j`"},
  };
  for (const auto& c : refused) {
    auto got = read_json_text(c.text, read_array_params);
    ASSERT_FALSE(got) << c.text;
    // Errors found only after an object has been read, such as a missing field, must carry a
    // position too.
    EXPECT_TRUE(got.error().has_position()) << c.text;
    EXPECT_EQ(got.error().message, c.message) << c.text;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
