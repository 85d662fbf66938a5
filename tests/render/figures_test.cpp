// Point figures, multilines, tolerance frames, tables and MTEXT pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/mline.hpp"
#include "doc/table.hpp"
#include "doc/table_geom.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "render/figures.hpp"
#include "render/point.hpp"
#include "render/space.hpp"
#include "render/table.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// Builds small drawings in memory and checks the primitives or layouts computed from them. Some
// tests call the point, tolerance and table geometry functions directly; others pass an entity
// through build_entity and read the vertices back from the display list. Each test makes its own
// drawing, so none depends on state left by another. The inputs are small round numbers, so the
// expected coordinates and counts can be worked out by hand.
constexpr double kPi = 3.141592653589793;

TEST(PointFigure, ModesAndSizes) {
  struct Case {
    long long mode;
    double size;
    std::size_t lines;
    bool dot;
  };
  // Modes add up: 98 is 64 + 32 + 2, so a square, a circle and the two strokes of the plus make
  // four lines. With size 0 the figure shrinks to a dot, except for 33, whose base mode 1 draws
  // nothing. A NaN size also ends as a dot.
  const Case cases[] = {
      {0, 2, 0, true},   {1, 2, 0, false}, {2, 2, 2, false}, {3, 2, 2, false}, {4, 2, 1, false},
      {5, 2, 0, true},   {33, 2, 1, false}, {32, 2, 1, true}, {98, 2, 4, false}, {64, 2, 1, true},
      {98, 0, 0, true},  {33, 0, 0, false}, {2, std::nan(""), 0, true},
  };
  for (const Case& c : cases) {
    const point::Figure f = point::figure(c.mode, c.size, 0, 0, 0, 0.01);
    EXPECT_EQ(f.polylines.size(), c.lines) << c.mode << " " << c.size;
    EXPECT_EQ(f.dot, c.dot) << c.mode << " " << c.size;
  }
  // The cross reaches the corners of the square of side PDSIZE.
  const point::Figure x = point::figure(3, 2, 0, 0, 0, 0.01);
  EXPECT_EQ(x.polylines[0].front(), (Vec2{-1, -1}));
  EXPECT_EQ(x.polylines[0].back(), (Vec2{1, 1}));
  // A tick turned by a quarter turn points to -x.
  const point::Figure tick = point::figure(4, 2, 5, 5, kPi / 2, 0.01);
  // Unturned, the tick of half size 1 would end at (5, 6); the quarter turn about (5, 5) takes
  // that end to (4, 5). The cosine of kPi / 2 is not exactly zero, hence the tolerance.
  EXPECT_NEAR(tick.polylines[0].back().x, 4, 1e-12);
  EXPECT_NEAR(tick.polylines[0].back().y, 5, 1e-12);
}

TEST(PointFigure, RelativeSizeFromTheReferenceHeight) {
  struct Case {
    double pdsize;
    double expected;  // half the arm of the plus at point height 100
  };
  // Zero means 5 % of the reference height: 5, so half is 2.5. A negative size is a percentage: 20
  // % of 100 is 20, half is 10. A positive size is absolute and ignores the height: half of 2 is
  // 1.
  const Case cases[] = {{0, 2.5}, {-20, 10}, {2, 1}};
  for (const Case& c : cases) {
    doc::Drawing d = doc::Drawing::bare();
    d.header.mut().set("PDMODE", doc::HVal::from_int(2));
    d.header.mut().set("PDSIZE", doc::HVal::from_real(c.pdsize));
    doc::Entity e;
    e.handle = doc::Handle{0x10};
    e.kind = doc::Point{{0, 0, 0}, 0};
    BuildOptions opts;
    opts.point_height = 100;
    const DisplayList l = build_entity(d, e, opts);
    ASSERT_EQ(l.prims.size(), 2u) << c.pdsize;
    EXPECT_NEAR(l.vertices(l.prims[0])[1].x, c.expected, 1e-12) << c.pdsize;
  }
}

// The elements lie at offsets 1 and -1 from an axis along y = 0, so a test can tell them apart by
// y alone. The linetype names must match those that mline_drawing defines.
doc::Entity mline_entity() {
  doc::MLine m;
  m.justification = doc::MLineJust::Zero;
  m.def.elements = {{1, Color::by_layer(), "ByLayer"}, {-1, Color::from_index(1), "Hidden"}};
  m.def.fill = Color::by_block();
  // The cap runs across from one element to the other, so it matches neither of the dash filters,
  // which want both ends at the same y.
  m.def.start_caps.line = true;
  m.vertices = {doc::MLineVertex{{0, 0, 0}, {}}, doc::MLineVertex{{10, 0, 0}, {}}};
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  e.common.color = Color::from_index(3);
  e.common.lineweight = Lineweight::mm100(50);
  e.common.linetype = "Dashed";
  e.kind = m;
  return e;
}

doc::Drawing mline_drawing() {
  doc::Drawing d = doc::Drawing::bare();
  doc::Linetype dashed;
  dashed.name = "Dashed";
  dashed.elements = {doc::DashElement::plain(1), doc::DashElement::plain(-1)};
  doc::Linetype hidden;
  hidden.name = "Hidden";
  hidden.elements = {doc::DashElement::plain(2.5), doc::DashElement::plain(-2.5)};
  d.linetypes.mut() = {dashed, hidden};
  return d;
}

TEST(Multiline, ElementInksLinetypesFillAndWidths) {
  const doc::Drawing d = mline_drawing();
  const doc::Entity e = mline_entity();
  BuildOptions opts;
  const DisplayList l = build_entity(d, e, opts);
  std::size_t fills = 0, green_dashes = 0, red_dashes = 0;
  for (const DPrim& p : l.prims) {
    EXPECT_EQ(p.width, 0.0f);  // lineweights off
    if (p.kind == PrimKind::Triangles) {
      ++fills;
      EXPECT_EQ(p.rgb, (Rgb{0, 255, 0}));  // ByBlock fill: the entity's ink
      continue;
    }
    const auto v = l.vertices(p);
    if (v.size() == 2 && v[0].y == 1 && v[1].y == 1 && p.rgb == (Rgb{0, 255, 0})) ++green_dashes;
    if (v.size() == 2 && v[0].y == -1 && v[1].y == -1 && p.rgb == (Rgb{255, 0, 0})) ++red_dashes;
  }
  EXPECT_EQ(fills, 1u);
  // One dash and gap take 2 units, so the 10 unit line holds five dashes.
  EXPECT_EQ(green_dashes, 5u);  // ByLayer element: the entity's Dashed
  // The period here is 5 units, which gives two dashes on the same length.
  EXPECT_EQ(red_dashes, 2u);    // Hidden
  opts.fill = false;
  opts.lineweights = true;
  // The range is a data member of the returned list, so the temporary lives until the loop ends.
  for (const DPrim& p : build_entity(d, e, opts).prims) {
    EXPECT_NE(p.kind, PrimKind::Triangles);
    EXPECT_EQ(p.width, 0.5f);
  }
}

TEST(ToleranceFrame, AngleFromTheDirectionAndTextOption) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Tolerance t;
  t.text = "{\\Fgdt;j}%%v0.1";
  struct Case {
    Vec2 dir;
    double angle;
  };
  // The downward direction must give 3/2 pi, not -pi/2. A zero or NaN direction has no angle and
  // falls back to 0.
  const Case cases[] = {{{0, 0}, 0}, {{0, -1}, 3 * kPi / 2}, {{1, 1}, kPi / 4}, {{std::nan(""), 1}, 0}};
  for (const Case& c : cases) {
    t.dir = {c.dir.x, c.dir.y, 0};
    const doc::GdtLayout lay = tolerance::tolerance_in(d, t);
    ASSERT_FALSE(lay.texts.empty());
    EXPECT_NEAR(lay.texts[0].rotation, c.angle, 1e-12) << c.dir.x << "," << c.dir.y;
  }
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  t.dir = {1, 0, 0};
  e.kind = t;
  BuildOptions opts;
  // The count with text is the baseline: without it, a frame that never drew any text would pass
  // the checks below.
  const std::size_t all = build_entity(d, e, opts).prims.size();
  opts.text = false;
  const DisplayList boxes = build_entity(d, e, opts);
  EXPECT_LT(boxes.prims.size(), all);
  for (const DPrim& p : boxes.prims) EXPECT_EQ(boxes.vertices(p).size(), 2u);  // separators and edges only
}

// Columns are 2 wide and rows 1 high, from the top left corner (0, 10) downwards: grid(3, 3) spans
// x 0 to 6 and y 7 to 10. Cells stay empty, so tests that need text fill them in.
doc::Table grid(std::size_t rows, std::size_t cols) {
  doc::Table t;
  t.col_widths.assign(cols, 2);
  t.row_heights.assign(rows, 1);
  t.insert = {0, 10, 0};
  return t;
}

TEST(Table, GridLinesJoinAcrossTheTable) {
  const doc::Drawing d = doc::Drawing::bare();
  EXPECT_TRUE(table::layout(d, grid(0, 3)).lines.empty());
  EXPECT_TRUE(table::layout(d, grid(3, 0)).lines.empty());
  const table::TableGeom g = table::layout(d, grid(3, 3));
  // Three rows and three columns have four horizontal and four vertical lines, in that order, each
  // joined into one piece: 3 * 2 = 6 long across and 3 * 1 = 3 down.
  ASSERT_EQ(g.lines.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(g.lines[i].end.x - g.lines[i].start.x, 6);
  for (std::size_t i = 4; i < 8; ++i) EXPECT_DOUBLE_EQ(g.lines[i].start.y - g.lines[i].end.y, 3);
  // With 1,001,000 positions the layout is cut down to the four border lines. The single cell has
  // text so that the check for no texts proves something.
  doc::Table big = grid(1001, 1000);
  big.cells.assign(1, std::vector<doc::TableCell>(1, doc::TableCell{"x", {}, {}, {}, {}}));
  const table::TableGeom border = table::layout(d, big);
  EXPECT_EQ(border.lines.size(), 4u);
  EXPECT_TRUE(border.texts.empty());
  EXPECT_EQ(border.lines[0].color, Color::by_block());
}

TEST(Table, MergesAlignmentAndScaledText) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Table t = grid(3, 3);
  t.cells.assign(3, std::vector<doc::TableCell>(3));
  for (auto& row : t.cells)
    for (auto& c : row) c.text = "t";
  // The pair is rows, then columns. The merge covers x 0 to 4 and y 8 to 10 and hides three of the
  // nine cells.
  t.cells[0][0].merged = std::pair{2u, 2u};
  // The margin grows by the same factor: 0.06 becomes the 0.12 expected below.
  t.text_height = 0.36;  // twice the style's 0.18
  const table::TableGeom g = table::layout(d, t);
  EXPECT_EQ(g.texts.size(), 6u);  // three covered positions give no text
  EXPECT_DOUBLE_EQ(g.texts[0].height, 0.36);
  // No line inside the merged rectangle (x in (0, 4), y in (8, 10)).
  for (const table::TableLine& l : g.lines) {
    const Vec2 m = (l.start + l.end) * 0.5;
    const bool inside = m.x > 0 && m.x < 4 && m.y > 8 && m.y < 10 && l.start.x > 0 && l.start.y < 10 &&
                        l.start.y > 8 && l.start.x < 4;
    EXPECT_FALSE(inside) << m.x << "," << m.y;
  }
  // The Data style is middle-left: the merged text sits mid-height of the
  // combined rectangle with a doubled margin.
  EXPECT_DOUBLE_EQ(g.texts[0].y, 9);
  EXPECT_NEAR(g.texts[0].x, 0.12, 1e-12);
}

TEST(Table, BrokenPartsReportSourceRows) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Table t = grid(4, 1);
  t.cells = {{doc::TableCell{"a", {}, {}, {}, {}}}, {doc::TableCell{"b", {}, {}, {}, {}}},
             {doc::TableCell{"c", {}, {}, {}, {}}}, {doc::TableCell{"d", {}, {}, {}, {}}}};
  const table::TableGeom whole = table::table_geometry(d, t);
  ASSERT_EQ(whole.texts.size(), 4u);
  // No break is set here, so each row gives one text, in order, with its own index.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(whole.texts[i].row, i);
}

TEST(Table, BrokenTableRepeatsTitleAndHeaderInEveryPart) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::Table t = grid(6, 1);
  t.title = true;
  t.header = true;
  for (const char* text : {"T", "H", "a", "b", "c", "d"}) t.cells.push_back({doc::TableCell{text, {}, {}, {}, {}}});
  // The first part holds T, H, a and b, the second T, H, c and d, so the merge would have to reach
  // c in the other part.
  t.cells[2][0].merged = std::pair{3u, 1u};  // rows 2 to 4, across the break
  doc::TableBreak br;
  br.enabled = true;
  br.height = 4;  // title, header and two body rows per part
  t.breaks = br;
  const auto parts = doc::parts(t);
  // With a single part the title count below would hold without any repetition.
  ASSERT_GE(parts.size(), 2u);
  const table::TableGeom g = table::table_geometry(d, t);
  std::vector<std::string> titles;
  for (const table::TableText& x : g.texts) {
    if (x.text == "T" || x.text == "H") {
      titles.push_back(x.text);
      // A repeated row keeps the index of its source row, not its position within the part.
      EXPECT_EQ(x.row, x.text == "T" ? 0u : 1u);
    }
  }
  EXPECT_EQ(titles.size(), 2 * parts.size());
  // The merge of rows 2 to 4 stops at the end of the first part: row 4
  // starts the next part as a cell of its own.
  bool c_alone = false;
  for (const table::TableText& x : g.texts) c_alone |= x.text == "c" && x.row == 4;
  EXPECT_TRUE(c_alone);
}

TEST(MTextPieces, InlineColoursBecomeInks) {
  const doc::Drawing d = doc::Drawing::bare();
  doc::MText m;
  m.height = 1;
  // Each run sets its own colour, so the entity's green can only come from the 256 run. Index 7 is
  // recognised by its contrast flag instead of a fixed colour.
  m.contents = "{\\C1;r}{\\C7;w}{\\C256;e}";
  doc::Entity e;
  e.handle = doc::Handle{0x10};
  e.common.color = Color::from_index(3);
  e.kind = m;
  const DisplayList l = build_entity(d, e, BuildOptions{});
  bool red = false, contrast = false, entity = false;
  for (const DPrim& p : l.prims) {
    red |= p.rgb == (Rgb{255, 0, 0}) && !p.contrast;
    contrast |= p.contrast;
    entity |= p.rgb == (Rgb{0, 255, 0});
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(contrast);
  EXPECT_TRUE(entity);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
