// Paper names and layout sheets.
#include "render/paper.hpp"

#include <gtest/gtest.h>

#include "doc/drawing.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// The queries vary case, separators, aliases and full names. A bare "A" finds nothing although
// "A-size" does, and "A44" shows that starting with a known name is not enough.
TEST(PaperSize, LooseNamesFindTheirEntry) {
  struct Case {
    const char* query;
    const char* expected;  // null: nothing found
  };
  const Case cases[] = {
      {"a4", "ISO A4 (210.00 x 297.00 MM)"},
      {"ISO-A4", "ISO A4 (210.00 x 297.00 MM)"},
      {"iso_a4", "ISO A4 (210.00 x 297.00 MM)"},
      {"A 4", "ISO A4 (210.00 x 297.00 MM)"},
      {"ISO A4 (210.00 x 297.00 MM)", "ISO A4 (210.00 x 297.00 MM)"},
      {"Letter", "ANSI A (8.50 x 11.00 Inches)"},
      {"letter", "ANSI A (8.50 x 11.00 Inches)"},
      {"A-size", "ANSI A (8.50 x 11.00 Inches)"},
      {"ANSI A (8.50 x 11.00 Inches)", "ANSI A (8.50 x 11.00 Inches)"},
      {"Tabloid", "ANSI B (11.00 x 17.00 Inches)"},
      {"ledger", "ANSI B (11.00 x 17.00 Inches)"},
      {"D size", "ANSI D (22.00 x 34.00 Inches)"},
      {"arch\u00a0e1", "ARCH E1 (30.00 x 42.00 Inches)"},  // no-break space is white space
      {"A", nullptr},
      {"", nullptr},
      {" \t ", nullptr},
      {"A44", nullptr},
  };
  for (const Case& c : cases) {
    const auto p = paper::paper_size(c.query);
    // A null `expected` has to be handled first, because comparing a name with a null C string is
    // undefined. The ASSERT in the other branch stops the test before an empty result is
    // dereferenced.
    if (c.expected == nullptr) {
      EXPECT_FALSE(p) << c.query;
    } else {
      ASSERT_TRUE(p) << c.query;
      EXPECT_EQ(p->name, c.expected) << c.query;
    }
  }
}

TEST(PaperSize, TableHasTwentyFivePortraitEntriesInInchesExactly) {
  const auto sizes = paper::sizes();
  ASSERT_EQ(sizes.size(), 25u);
  // Portrait here means width no greater than height, so a square entry would pass too.
  for (const PaperSize& p : sizes) EXPECT_LE(p.width, p.height) << p.name;
  const auto letter = paper::paper_size("letter");
  // Widths are in millimetres even for entries named in inches. The comparison has no tolerance,
  // so the stored value must equal this product to the last bit.
  EXPECT_EQ(letter->width, 8.5 * 25.4);
  EXPECT_TRUE(letter->inches);
  EXPECT_FALSE(paper::paper_size("a0")->inches);
}

struct SheetCase {
  double w, h;
  // In millimetres, starting left, bottom, right: {-5, 10, 0, 0} lifts printable min.y to 10, and
  // {150, 0, 150, 0} takes 300 from a width of 210.
  std::array<double, 4> margins;
  bool landscape;
  std::int64_t measurement;  // -1: missing
  // `unit_mm` is the number of millimetres in one sheet unit, 1 or 25.4. In the quarter-inch case
  // 279.4 / 25.4 gives width 11, and 6.35 / 25.4 gives 0.25, so printable x runs from 0.25 to
  // 10.75.
  Sheet expected;
};

TEST(PaperSheet, OrientationUnitsAndMargins) {
  const double in = 25.4;
  const SheetCase cases[] = {
      // Stored order does not matter; orientation decides.
      {297, 210, {0, 0, 0, 0}, false, 1, {{{0, 0}, {210, 297}}, 210, 297, 1}},
      {210, 297, {0, 0, 0, 0}, true, 1, {{{0, 0}, {297, 210}}, 297, 210, 1}},
      // Imperial units: millimetres divided by 25.4.
      {210, 297, {0, 0, 0, 0}, true, -1, {{{0, 0}, {297 / in, 210 / in}}, 297 / in, 210 / in, in}},
      {210, 297, {0, 0, 0, 0}, true, 0, {{{0, 0}, {297 / in, 210 / in}}, 297 / in, 210 / in, in}},
      // ANSI A landscape with quarter-inch margins.
      {215.9, 279.4, {6.35, 6.35, 6.35, 6.35}, true, -1, {{{0.25, 0.25}, {10.75, 8.25}}, 11, 8.5, in}},
      // Margins that leave no room are ignored.
      {210, 297, {150, 0, 150, 0}, false, 1, {{{0, 0}, {210, 297}}, 210, 297, 1}},
      // A negative margin counts as 0.
      {210, 297, {-5, 10, 0, 0}, false, 1, {{{0, 10}, {210, 297}}, 210, 297, 1}},
      // Unusable sizes fall back to ANSI A; huge ones are cut.
      {0, 0, {0, 0, 0, 0}, false, 1, {{{0, 0}, {215.9, 279.4}}, 215.9, 279.4, 1}},
      {1e9, 100, {0, 0, 0, 0}, false, 1, {{{0, 0}, {100, 100000}}, 100, 100000, 1}},
  };
  for (const SheetCase& c : cases) {
    // A fresh drawing for each case keeps one case's MEASUREMENT from reaching the next.
    doc::Drawing d = doc::Drawing::bare();
    // A missing variable and 0 both expect inches; 1 expects millimetres.
    if (c.measurement >= 0) d.header.mut().set("MEASUREMENT", doc::HVal::from_int(c.measurement));
    auto& l = d.layouts.mut().front();
    l.page_setup.width_mm = c.w;
    l.page_setup.height_mm = c.h;
    l.page_setup.margins_mm = c.margins;
    l.page_setup.landscape = c.landscape;
    const auto s = paper::sheet(d, l.name);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->width, c.expected.width, 1e-9);
    EXPECT_NEAR(s->height, c.expected.height, 1e-9);
    EXPECT_NEAR(s->printable.min.x, c.expected.printable.min.x, 1e-9);
    EXPECT_NEAR(s->printable.min.y, c.expected.printable.min.y, 1e-9);
    EXPECT_NEAR(s->printable.max.x, c.expected.printable.max.x, 1e-9);
    EXPECT_NEAR(s->printable.max.y, c.expected.printable.max.y, 1e-9);
    // Compared exactly, unlike the lengths above, which come out of divisions and may round.
    EXPECT_EQ(s->unit_mm, c.expected.unit_mm);
  }
}

TEST(PaperSheet, LayoutFoundExactlyThenIgnoringCaseElseNone) {
  doc::Drawing d = doc::Drawing::bare();
  auto& layouts = d.layouts.mut();
  layouts[0].name = "sheet";
  layouts[0].page_setup.landscape = false;
  layouts[1].name = "SHEET";
  layouts[1].page_setup.landscape = true;
  // The two names differ only in case, so orientation tells the layouts apart. A lookup that
  // ignored case from the start would return one sheet for both names and fail this strict
  // comparison.
  EXPECT_LT(paper::sheet(d, "sheet")->width, paper::sheet(d, "SHEET")->width);
  // This spelling matches neither name exactly and both when case is ignored; the test does not
  // fix which layout wins.
  EXPECT_TRUE(paper::sheet(d, "Sheet"));
  EXPECT_FALSE(paper::sheet(d, "Nope"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
