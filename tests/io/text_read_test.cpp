// The single-line text, attribute and MTEXT readers and the MTEXT contents
// and column codecs, on records built in code.
#include "io/dxf_read/text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "dxf_test_util.hpp"
#include "io/dxf_read/entity.hpp"
#include "io/dxf_read/mtext_dxf.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;
using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

constexpr double kPi = 3.141592653589793;

// For points that have been through a change of plane, where exact equality would ask too much of
// the arithmetic.
void near(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(TextRead, DefaultsFromTheValueAlone) {
  const doc::Text t = text_from(Tags{S(1, "hi")});
  EXPECT_EQ(t.insert, (Vec3{}));
  EXPECT_FALSE(t.align_pt);
  EXPECT_EQ(t.height, 0.2);
  EXPECT_EQ(t.value, "hi");
  EXPECT_EQ(t.rotation, 0);
  EXPECT_EQ(t.width_factor, 1.0);
  EXPECT_EQ(t.style, "Standard");
  EXPECT_EQ(t.halign, doc::HAlign::Left);
  EXPECT_EQ(t.valign, doc::VAlign::Baseline);
}

// Each value comes from the first group of its code, wherever the record
// repeats one (extended data holds 1, 10 and 40 groups of its own).
TEST(TextRead, TheFirstGroupOfEachCodeCounts) {
  // The second 72, 40 and 10 must lose to the first ones. So must the 230 of -1: if it counted,
  // the text would be mirrored and the insertion point would have a negative x.
  const doc::Text t = text_from(Tags{R(10, 1), S(1, "first"), R(40, 2.5), S(7, "Mine"), I(72, 1), R(20, 2),
                                     R(11, 4), R(21, 5), S(1, "second"), R(40, 9), R(10, 7), R(20, 8), I(72, 2),
                                     S(7, "Other"), R(11, 6), R(230, 1), R(230, -1)});
  EXPECT_EQ(t.value, "first");
  EXPECT_EQ(t.height, 2.5);
  EXPECT_EQ(t.style, "Mine");
  EXPECT_EQ(t.halign, doc::HAlign::Center);
  EXPECT_EQ(t.insert, (Vec3{1, 2, 0}));
  EXPECT_EQ(t.align_pt, (Vec3{4, 5, 0}));
}

TEST(TextRead, JustificationHeightAndRotationRules) {
  struct Case {
    Tags tags;
    doc::HAlign h;
    doc::VAlign v;
    bool align;
  };
  // 74 stands in for 73 only when 73 is absent: with 73 at 0 a 74 of 2 changes nothing, alone it
  // gives Middle. A 72 out of range falls back to Left. Plain left baseline text drops its 11
  // point even when the record has one.
  const Case cases[] = {
      {{I(72, 1), R(11, 5), R(21, 6)}, doc::HAlign::Center, doc::VAlign::Baseline, true},
      {{I(72, 0), I(73, 0), R(11, 5), R(21, 6)}, doc::HAlign::Left, doc::VAlign::Baseline, false},
      {{I(72, 7)}, doc::HAlign::Left, doc::VAlign::Baseline, false},
      {{I(72, -1)}, doc::HAlign::Left, doc::VAlign::Baseline, false},
      {{I(73, 0), I(74, 2)}, doc::HAlign::Left, doc::VAlign::Baseline, false},
      {{I(74, 2), R(11, 1)}, doc::HAlign::Left, doc::VAlign::Middle, true},
      {{I(72, 5), I(73, 3), R(11, 1)}, doc::HAlign::Fit, doc::VAlign::Top, true},
  };
  for (const Case& c : cases) {
    const doc::Text t = text_from(c.tags);
    EXPECT_EQ(t.halign, c.h);
    EXPECT_EQ(t.valign, c.v);
    EXPECT_EQ(t.align_pt.has_value(), c.align);
  }
  EXPECT_EQ(text_from(Tags{I(72, 1), R(11, 5), R(21, 6)}).align_pt, (Vec3{5, 6, 0}));
  // A height of zero or less is raised to a tiny positive one.
  EXPECT_EQ(text_from(Tags{R(40, 0)}).height, 1e-9);
  EXPECT_EQ(text_from(Tags{R(40, -3)}).height, 1e-9);
  // 450 degrees becomes 2.5 pi; the reader does not bring the angle back into one turn.
  EXPECT_EQ(text_from(Tags{R(50, 450)}).rotation, 7.853981633974483);
  // A negative width factor is kept as it is, unlike a negative height.
  EXPECT_EQ(text_from(Tags{R(41, -2)}).width_factor, -2);
}

TEST(TextRead, MirroredExtrusionSwapsTheJustification) {
  // Seen from the other side x changes sign and left becomes right. Right-justified text needs an
  // alignment point, so the insertion point serves as both, and 30 degrees turns into 330.
  doc::Text t = text_from(Tags{R(10, 1), R(20, 2), R(50, 30), R(230, -1)});
  EXPECT_EQ(t.halign, doc::HAlign::Right);
  near(t.insert, {-1, 2, 0});
  ASSERT_TRUE(t.align_pt);
  near(*t.align_pt, {-1, 2, 0});
  EXPECT_NEAR(t.rotation, 5.759586531581287, 1e-12);

  // The reverse case: right becomes left, the alignment point at 4 becomes the insertion point at
  // -4, and no alignment point is left.
  t = text_from(Tags{I(72, 2), R(10, 1), R(20, 2), R(11, 4), R(21, 2), R(230, -1)});
  EXPECT_EQ(t.halign, doc::HAlign::Left);
  near(t.insert, {-4, 2, 0});
  EXPECT_FALSE(t.align_pt);

  // Aligned text keeps its kind but trades its ends: the insertion point comes from 11 and the
  // alignment point from 10, each with x negated.
  t = text_from(Tags{I(72, 3), R(10, 1), R(20, 0), R(11, 5), R(21, 0), R(230, -1)});
  EXPECT_EQ(t.halign, doc::HAlign::Aligned);
  near(t.insert, {-5, 0, 0});
  near(*t.align_pt, {-1, 0, 0});

  // Another extrusion leaves the points as read; so does a 230 that is no
  // number.
  t = text_from(Tags{R(10, 1), R(20, 2), R(210, 1), R(230, 0)});
  EXPECT_EQ(t.insert, (Vec3{1, 2, 0}));
  t = text_from(Tags{R(10, 1), R(20, 2), dxf::Tag{230, dxf::Value::make_bool(true)}});
  EXPECT_EQ(t.insert, (Vec3{1, 2, 0}));
}

TEST(TextRead, AttributeDefinitionsAndAttributes) {
  // 70 is 3 = 1 + 2, which sets both flags. The blank at the end of the tag is part of it and
  // stays.
  doc::Attrib a = attdef(Tags{S(1, "v"), S(2, "Tag "), S(3, "Prompt?"), I(70, 3)});
  EXPECT_EQ(a.tag, "Tag ");
  EXPECT_EQ(a.prompt, "Prompt?");
  EXPECT_TRUE(a.invisible);
  EXPECT_TRUE(a.constant);
  // 12 is 4 + 8, so neither of the two bits is set.
  a = attdef(Tags{I(70, 12)});
  EXPECT_FALSE(a.invisible);
  EXPECT_FALSE(a.constant);

  // The second argument is the layer to compare with; a property is stored only where the record
  // says something of its own. An empty linetype name counts as none.
  a = attrib(Tags{S(2, "T"), S(8, "walls"), I(62, 3), S(6, ""), I(370, 25), I(70, 2)}, "WALLS");
  EXPECT_FALSE(a.props.layer);  // same layer but for letter case
  EXPECT_EQ(a.props.color, doc::Color::from_index(3));
  EXPECT_FALSE(a.props.linetype);
  EXPECT_EQ(a.props.lineweight, doc::Lineweight::mm100(25));
  // The bit 2 makes a definition constant, but not an attribute.
  EXPECT_FALSE(a.constant);
  a = attrib(Tags{S(8, "other"), S(6, "DASHED")}, "0");
  EXPECT_EQ(a.props.layer, "other");
  EXPECT_EQ(a.props.linetype, "DASHED");
  EXPECT_FALSE(a.props.color);
}

TEST(MTextCodec, DecodeAndEncode) {
  using mtext_dxf::decode_contents;
  using mtext_dxf::encode_contents;
  EXPECT_EQ(decode_contents("a^Ib^Jc"), "a\tb\nc");
  EXPECT_EQ(decode_contents("x^ y"), "x^y");
  // A caret before a character that forms no code, or at the very end, stands for itself.
  EXPECT_EQ(decode_contents("2^3"), "2^3");
  EXPECT_EQ(decode_contents("end^"), "end^");
  // The first caret pairs with nothing, as a caret is no code letter; the second one makes the
  // tab.
  EXPECT_EQ(decode_contents("^^I"), "^\t");
  EXPECT_EQ(encode_contents("a\tb\nc"), "a^Ib^Jc");
  EXPECT_EQ(encode_contents("x^y"), "x^ y");
  // Other control characters are dropped, those above 0x7F included, while the accented letter
  // passes.
  EXPECT_EQ(encode_contents("a\rb\u0085c\u00e9"), "abc\u00e9");
  EXPECT_EQ(encode_contents("plain \u00e9"), "plain \u00e9");
  // A literal caret has to be written with a blank behind it: without that, the text "^I" would
  // come back as a tab.
  for (const char* s : {"a\tb", "^^ ^I", "x^", "\u00e9^\n"}) EXPECT_EQ(decode_contents(encode_contents(s)), s);
}

TEST(MTextRead, ContentsRotationAttachAndSize) {
  const doc::Common plain;
  // The 3 groups are joined in order and the first 1 goes last, even where it stands between them.
  // A second 1 is ignored.
  doc::MText m = mtext(Tags{S(3, "ab"), S(1, "cd"), S(3, "ef"), S(1, "zz")}, plain);
  EXPECT_EQ(m.contents, "abefcd");
  // The pieces are joined before decoding, since a code may be cut in two at the border between
  // them.
  m = mtext(Tags{S(3, "line^"), S(1, "Jnext")}, plain);
  EXPECT_EQ(m.contents, "line\nnext");
  // A direction in 11 and 21 wins over the angle in 50. It has to be complete and not zero; in the
  // next two cases it is not, and the 30 degrees count.
  EXPECT_NEAR(mtext(Tags{R(11, 0), R(21, 1), R(50, 30)}, plain).rotation, kPi / 2, 1e-15);
  EXPECT_NEAR(mtext(Tags{R(11, 0), R(21, 0), R(50, 30)}, plain).rotation, kPi / 6, 1e-15);
  EXPECT_NEAR(mtext(Tags{R(11, 1), R(50, 30)}, plain).rotation, kPi / 6, 1e-15);
  EXPECT_EQ(mtext(Tags{I(75, 1), R(50, 30)}, plain).rotation, 0);  // a column height
  // The attachment point is held between 1 and 9.
  EXPECT_EQ(mtext(Tags{I(71, 0)}, plain).attach, 1);
  EXPECT_EQ(mtext(Tags{I(71, 12)}, plain).attach, 9);
  doc::Common down;
  down.set_extrusion({0, 0, -1});
  m = mtext(Tags{I(71, 1)}, down);
  // Facing down swaps left and right, so top left (1) becomes top right (3).
  EXPECT_EQ(m.attach, 3);
  // With neither 50 nor 11 the text runs along world X, which is half a turn from the plane's own
  // x axis.
  EXPECT_NEAR(m.rotation, kPi, 1e-15);
  // Facing down, the plane's x axis is world -X: an angle in the plane (50)
  // and a world direction (11) that name the same direction read alike.
  EXPECT_NEAR(mtext(Tags{R(50, 0)}, down).rotation, 0, 1e-15);
  EXPECT_NEAR(mtext(Tags{R(11, -1), R(21, 0)}, down).rotation, 0, 1e-15);
  EXPECT_NEAR(mtext(Tags{R(50, 30)}, down).rotation, 2 * kPi - kPi / 6, 1e-12);
  // This world direction is 30 degrees from the plane's x axis, so it must match the line above:
  // 330 degrees.
  EXPECT_NEAR(mtext(Tags{R(11, -std::sqrt(0.75)), R(21, 0.5)}, down).rotation, 2 * kPi - kPi / 6, 1e-12);
  // The middle attachment is its own mirror image.
  EXPECT_EQ(mtext(Tags{I(71, 5)}, down).attach, 5);
  EXPECT_EQ(mtext(Tags{R(40, 0)}, plain).height, 1e-9);
  EXPECT_EQ(mtext(Tags{}, plain).height, 0.2);
  // Text with columns and no width of its own takes the column width from 48.
  EXPECT_EQ(mtext(Tags{R(41, 0), I(75, 1), R(48, 3)}, plain).width, 3);
  EXPECT_EQ(mtext(Tags{R(41, 0)}, plain).width, 0);
  EXPECT_EQ(mtext(Tags{R(41, -5)}, plain).width, 0);
  m = mtext(Tags{R(44, 1.5), I(73, 2)}, plain);
  EXPECT_EQ(m.line_spacing, 1.5);
  EXPECT_TRUE(m.line_spacing_exact);
}

// The embedded object after a 101 group reuses the text's codes (its 40 and
// 44 are the column width, 71 and 73 flags): they are not the text's.
TEST(MTextRead, EmbeddedObjectGroupsAreNotTheTexts) {
  const Tags tags{R(10, 5),         R(40, 1),  R(41, 20),   S(3, "text"), I(101, 0), I(70, 1), R(10, 1),
                  R(11, 0),         R(21, 0),  R(40, 20),   R(41, 100),  I(71, 1),  I(72, 3), R(44, 20),
                  I(73, 2),         S(7, "X"), R(45, 1)};
  const doc::MText m = mtext(tags, doc::Common{});
  EXPECT_EQ(m.insert.x, 5);
  EXPECT_EQ(m.height, 1);
  EXPECT_EQ(m.width, 20);
  // Spacing, style and attachment appear only after the 101 here, so they must show their defaults
  // and not 20, "X" or a value from the object.
  EXPECT_EQ(m.line_spacing, 1);
  EXPECT_FALSE(m.line_spacing_exact);
  EXPECT_EQ(m.style, "Standard");
  EXPECT_EQ(m.attach, 1);
}

TEST(MTextColumns, ReadAndWriteBack) {
  // There is no 76 group, so the count has to come from the three 50 groups, which are column
  // heights here and not angles.
  const Tags dynamic = {R(41, 0), I(75, 2), I(79, 0), R(48, 4), R(49, 0.5), R(50, 2), R(50, 5), R(50, 3)};
  auto cols = mtext_dxf::read_columns(dynamic);
  ASSERT_TRUE(cols);
  EXPECT_EQ(cols->first.type, doc::MTextColumnType::Dynamic);
  // The overall height is the largest of the column heights.
  EXPECT_EQ(cols->first.height, 5);
  EXPECT_EQ(cols->first.count, 3);
  EXPECT_EQ(cols->first.heights, (std::vector<double>{2, 5, 3}));
  EXPECT_EQ(cols->second, 4);
  doc::MText m = mtext(dynamic, doc::Common{});
  const Tags back = mtext_dxf::column_tags(m);
  // The writer spells out the 76 count and the 78 flag that the input left out; reading its output
  // gives the same columns.
  const Tags want = {I(75, 2), I(76, 3), I(78, 0), I(79, 0), R(48, 4), R(49, 0.5), R(50, 2), R(50, 5), R(50, 3)};
  EXPECT_EQ(back, want);
  EXPECT_EQ(mtext(back, doc::Common{}).columns, m.columns);

  doc::MText s;
  s.width = 2;
  s.columns = doc::MTextColumns{doc::MTextColumnType::Static, 3, 0.1, 4, false, {}, false};
  const Tags st = mtext_dxf::column_tags(s);
  // Static columns list no heights of their own, so the common height is written once for each of
  // the 3 columns. Reading that back must give the empty list again.
  EXPECT_EQ(std::count_if(st.begin(), st.end(), [](const dxf::Tag& t) { return t.code == 50; }), 3);
  cols = mtext_dxf::read_columns(st);
  ASSERT_TRUE(cols);
  EXPECT_EQ(cols->first, *s.columns);

  // 75 knows no type 3, and a 75 behind a 101 belongs to the embedded object: neither gives
  // columns.
  EXPECT_FALSE(mtext_dxf::read_columns(Tags{I(75, 3)}));
  EXPECT_FALSE(mtext_dxf::read_columns(Tags{I(101, 0), I(75, 1)}));
  doc::MText none;
  none.columns = doc::MTextColumns{doc::MTextColumnType::Dynamic, 1, 0, 0, false, {}, false};
  const Tags nh = mtext_dxf::column_tags(none);
  EXPECT_EQ(nh[1], I(76, 1));
  // With no heights listed and a common height of 0 there is nothing to write, so no 50 group may
  // appear.
  EXPECT_EQ(std::count_if(nh.begin(), nh.end(), [](const dxf::Tag& t) { return t.code == 50; }), 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
