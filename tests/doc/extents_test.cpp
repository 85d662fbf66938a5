// Font-free text boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/text_box.hpp"

namespace kavrel::doc::extents {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Bounds2;

// Four characters at height 2.5 measure 0.9 * 2.5 * 4 = 9 wide, the width that most expected boxes
// below start from.
Text abcd() {
  Text t;
  t.height = 2.5;
  t.value = "ABCD";
  return t;
}

// Takes the lower left corner, then the upper right one. A NaN coordinate fails too, since it is
// near nothing.
void expect_box(const Bounds2& b, double x0, double y0, double x1, double y1) {
  EXPECT_NEAR(b.min.x, x0, 1e-12);
  EXPECT_NEAR(b.min.y, y0, 1e-12);
  EXPECT_NEAR(b.max.x, x1, 1e-12);
  EXPECT_NEAR(b.max.y, y1, 1e-12);
}

TEST(TextBox, Justification) {
  expect_box(text_box(abcd()), 0, 0, 9, 2.5);
  Text right = abcd();
  right.halign = HAlign::Right;
  expect_box(text_box(right), -9, 0, 0, 2.5);  // no alignment point: the insertion point
  right.align_pt = Vec3{10, 0, 0};
  // The right edge sits on the alignment point: 10 - 9 = 1.
  expect_box(text_box(right), 1, 0, 10, 2.5);
  Text bottom = abcd();
  bottom.valign = VAlign::Bottom;
  bottom.align_pt = Vec3{0, 0, 0};
  // Bottom alignment lifts the box by a third of the text height above the alignment point.
  expect_box(text_box(bottom), 0, 2.5 / 3, 9, 2.5 + 2.5 / 3);
  Text middle = abcd();
  middle.halign = HAlign::Middle;
  middle.valign = VAlign::Top;  // middle centres vertically whatever valign says
  middle.align_pt = Vec3{0, 0, 0};
  // Centred both ways: half of 9 and half of 2.5 on each side of the point.
  expect_box(text_box(middle), -4.5, -1.25, 4.5, 1.25);
  Text fit = abcd();
  fit.halign = HAlign::Fit;
  fit.insert = Vec3{1, 1, 0};
  fit.align_pt = Vec3{50, 50, 0};  // fitted text starts at its insertion point
  expect_box(text_box(fit), 1, 1, 10, 3.5);
}

TEST(TextBox, WidthFactorCountsAndRotation) {
  Text t = abcd();
  t.width_factor = 0;
  // A factor of 0 is raised to 0.01, as is NaN below, while -2 counts by its magnitude: 9 * 2 =
  // 18.
  expect_box(text_box(t), 0, 0, 9 * 0.01, 2.5);
  t.width_factor = -2;
  expect_box(text_box(t), 0, 0, 18, 2.5);
  t.width_factor = std::nan("");
  expect_box(text_box(t), 0, 0, 9 * 0.01, 2.5);
  Text one = abcd();
  one.value = "é";  // one character of two bytes
  Text none = abcd();
  none.value.clear();
  // Empty text is measured as one character, 0.9 * 2.5 = 2.25 wide, and a two-byte character also
  // counts once.
  EXPECT_EQ(text_box(one), text_box(none));
  expect_box(text_box(one), 0, 0, 2.25, 2.5);
  Text turned = abcd();
  turned.rotation = std::numbers::pi / 2;
  // A quarter turn takes (x, y) to (-y, x), so the 9 by 2.5 box becomes 2.5 wide, to the left of
  // the origin, and 9 high.
  expect_box(text_box(turned), -2.5, 0, 0, 9);
  Text bad = abcd();
  bad.insert.x = std::nan("");
  EXPECT_FALSE(text_box(bad).is_valid());
}

TEST(TextBox, Blank) {
  EXPECT_TRUE(blank(""));
  // The escape \~ counts as a space, and so do the tab and the wide space U+3000; a lone backslash
  // does not.
  EXPECT_TRUE(blank(" \\~ \\~\t\u3000"));
  EXPECT_FALSE(blank("\\~x"));
  EXPECT_FALSE(blank("\\"));
  EXPECT_EQ(measure(2, "abc"), 0.9 * 2 * 3);
}

TEST(MTextBox, LinesColumnsAttachment) {
  MText m;
  m.height = 1;
  m.contents = "AB\\PABCDE";
  // The longest line sets the width, five characters at 0.8 each, and the two lines reach 3.32
  // down from the insertion point.
  expect_box(mtext_box(m), 0, -3.32, 4, 0);
  MText trailing = m;
  trailing.contents = "AB\\P";  // an empty last line still counts
  expect_box(mtext_box(trailing), 0, -3.32, 1.6, 0);
  MText cols = m;
  cols.width = 10;
  cols.columns = MTextColumns{};
  cols.columns->count = 2;
  cols.columns->gutter = 1;
  cols.columns->height = 20;
  // Two columns of 10 and one gutter of 1 make 21; the height comes from the column setting, not
  // from the lines.
  expect_box(mtext_box(cols), 0, -20, 21, 0);
  MText centred = m;
  centred.attach = 5;
  // Attachment 5 centres the 4 by 3.32 box on the insertion point; 9 below puts its lower right
  // corner there.
  expect_box(mtext_box(centred), -2, -1.66, 2, 1.66);
  MText bottom_right = m;
  bottom_right.attach = 9;
  expect_box(mtext_box(bottom_right), -4, 0, 0, 3.32);
  MText nan_width = m;
  nan_width.width = std::nan("");
  expect_box(mtext_box(nan_width), 0, -3.32, 4, 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc::extents
