// The readers of inserts, dimensions, tolerances, leaders, tables,
// viewports and wipeouts, on records built in code, and attributes
// following their insert through the entity stream.
#include "io/dxf_read/insert.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "doc/table.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_read/entity.hpp"
#include "io/dxf_read/table.hpp"
#include "io/dxf_read/viewport.hpp"
#include "io/io.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;
using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

// Hands short tag lists straight to the record readers and checks the values that come back: what
// an absent group defaults to, how numbers out of range are clamped, and how an extrusion changes
// points and angles. The normal reaches a reader through its doc::Common argument, prepared by
// extruded(), not through the tags. The table tests on grid size share table_tags(), whose
// declared size and actual cell count can be set apart. Only the last test goes through io::read
// on a whole file, because pairing attributes with their insert takes several records in sequence.
constexpr double kDeg = 0.017453292519943295;

doc::Common extruded(Vec3 n) {
  doc::Common c;
  c.set_extrusion(n);
  return c;
}

TEST(InsertRead, DefaultsClampsAndMirroring) {
  doc::Insert k = insert(Tags{S(2, "Door")}, doc::Common{});
  EXPECT_EQ(k.block, "Door");
  EXPECT_EQ(k.scale, (Vec3{1, 1, 1}));
  EXPECT_EQ(k.cols, 1u);
  // A count of zero or less becomes 1 and a huge one stops at 10000, so columns and rows stay
  // within 1 to 10000.
  EXPECT_EQ(insert(Tags{I(70, 0)}, doc::Common{}).cols, 1u);
  EXPECT_EQ(insert(Tags{I(70, 50000)}, doc::Common{}).cols, 10000u);
  EXPECT_EQ(insert(Tags{I(71, -3)}, doc::Common{}).rows, 1u);
  const Tags m = {R(10, 1), R(20, 2), R(30, 3), R(41, 2), R(50, 30), R(44, 5), R(45, 7)};
  // Under the normal (0, 0, -1) the x axis points backwards, so (1, 2, 3) lands at (-1, 2, -3).
  // The mirroring moves into the x scale (2 to -2), which also turns the sign of the rotation and
  // the column spacing; the row spacing stays 7.
  k = insert(m, extruded({0, 0, -1}));
  EXPECT_EQ(k.scale.x, -2);
  EXPECT_DOUBLE_EQ(k.rotation, -30 * kDeg);
  EXPECT_EQ(k.col_spacing, -5);
  EXPECT_EQ(k.row_spacing, 7);
  EXPECT_NEAR(k.insert.x, -1, 1e-12);
  EXPECT_NEAR(k.insert.y, 2, 1e-12);
  EXPECT_NEAR(k.insert.z, -3, 1e-12);
  // A tilted normal is not treated as a mirror, even with its negative z: the same tags keep their
  // point and scale as written.
  k = insert(m, extruded({0.6, 0, -0.8}));
  EXPECT_EQ(k.insert, (Vec3{1, 2, 3}));
  EXPECT_EQ(k.scale.x, 2);
}

TEST(DimensionRead, KindsFromTheFlags) {
  struct Case {
    std::int64_t flags;
    std::size_t kind;
    bool user_pos;
  };
  // The second number is the index in the kind variant, not the type code: codes 1 and 7 share
  // index 1, while 5 gives 3 and 3 gives 4. In 166 = 128 + 32 + 6 the 128 marks text placed by
  // hand; 102 = 64 + 32 + 6 lacks it.
  const Case cases[] = {{32, 0, false}, {33, 1, false}, {7, 1, false}, {2, 2, false}, {5, 3, false},
                        {3, 4, false},  {4, 5, false},  {8, 7, false}, {166, 6, true}, {102, 6, false}};
  for (const Case& c : cases) {
    const doc::Dimension d = dimension(Tags{I(70, c.flags), R(50, 90)}, doc::Common{});
    EXPECT_EQ(d.kind.v.index(), c.kind) << c.flags;
    EXPECT_EQ(d.user_text_pos, c.user_pos) << c.flags;
  }
  // Bit 64 makes an ordinate measure x; it is set in 102 and not in 166.
  EXPECT_TRUE(std::get<doc::DimKind::Ordinate>(dimension(Tags{I(70, 102)}, {}).kind.v).x_type);
  EXPECT_FALSE(std::get<doc::DimKind::Ordinate>(dimension(Tags{I(70, 166)}, {}).kind.v).x_type);
  EXPECT_DOUBLE_EQ(std::get<doc::DimKind::Linear>(dimension(Tags{I(70, 32), R(50, 90)}, {}).kind.v).rotation, 90 * kDeg);
}

TEST(DimensionRead, ValuesBlockAndMirroredTextPoint) {
  // An empty block name must read as no block, and a missing style as "Standard".
  doc::Dimension d = dimension(Tags{S(2, ""), S(1, "<> mm"), R(42, 12.5), R(53, 45)}, doc::Common{});
  EXPECT_FALSE(d.block);
  EXPECT_EQ(d.text, "<> mm");
  EXPECT_EQ(d.style, "Standard");
  EXPECT_EQ(d.measurement, 12.5);
  EXPECT_DOUBLE_EQ(d.text_rotation, 45 * kDeg);
  // With the mirrored normal only the text point changes, x 1 becoming -1; the definition point is
  // already in world coordinates and keeps its 4.
  d = dimension(Tags{S(2, "*D5"), S(3, "ISO"), R(10, 4), R(11, 1), R(21, 2), R(31, 0)}, extruded({0, 0, -1}));
  EXPECT_EQ(d.block, "*D5");
  EXPECT_EQ(d.style, "ISO");
  EXPECT_EQ(d.defpt, (Vec3{4, 0, 0}));
  EXPECT_NEAR(d.text_mid.x, -1, 1e-12);
  EXPECT_NEAR(d.text_mid.y, 2, 1e-12);
}

TEST(ToleranceAndLeaderRead, Defaults) {
  // The direction (0, 0, 1) has no part in the xy plane, so the x axis takes its place.
  doc::Tolerance t = tolerance(Tags{R(11, 0), R(21, 0), R(31, 1), S(1, std::string(5000, 'x'))});
  EXPECT_EQ(t.dir, (Vec3{1, 0, 0}));
  EXPECT_EQ(t.text.size(), 4096u);
  // The limit of 4096 counts characters, not bytes: 4095 of x plus one two-byte letter fit, and
  // the cut never splits a letter.
  EXPECT_EQ(tolerance(Tags{S(1, std::string(4095, 'x') + "\u00e9\u00e9")}).text, std::string(4095, 'x') + "\u00e9");
  // Each 10 group starts a vertex. The last has no 20 and is dropped, and the height 9 of the
  // first is flattened to 0.
  const doc::Leader l = leader(Tags{R(10, 1), R(20, 2), R(30, 9), R(10, 3), R(20, 4), R(10, 5)});
  EXPECT_EQ(l.vertices, (std::vector<Vec3>{{1, 2, 0}, {3, 4, 0}}));
  EXPECT_TRUE(l.arrow);
  EXPECT_FALSE(l.spline);
  EXPECT_FALSE(leader(Tags{I(71, 0)}).arrow);
}

// The sizes are the same for any grid, three row heights and one column width, so the lists can be
// shorter than the grid. Each 171 opens a cell.
Tags table_tags(std::int64_t rows, std::int64_t cols, int cells) {
  Tags t = {S(100, "AcDbEntity"), S(100, "AcDbBlockReference"), S(2, "*T1"), R(10, 1), R(20, 2), R(30, 0),
            S(100, "AcDbTable"), I(91, rows), I(92, cols), R(141, 0.5), R(141, -1), R(141, 0), R(142, 3)};
  for (int i = 0; i < cells; ++i) {
    t.push_back(I(171, 1));
    t.push_back(S(1, "c" + std::to_string(i)));
  }
  return t;
}

TEST(TableRead, GridSizesAndCells) {
  doc::Table t = table(table_tags(3, 2, 6));
  ASSERT_EQ(t.cells.size(), 3u);
  // Cells fill row by row: row 2, column 1 of two columns is number 2 * 2 + 1 = 5. Heights that
  // are not positive become 0.27, and a missing width becomes 2.5.
  EXPECT_EQ(t.cells[2][1].text, "c5");
  EXPECT_EQ(t.row_heights, (std::vector<double>{0.5, 0.27, 0.27}));
  EXPECT_EQ(t.col_widths, (std::vector<double>{3, 2.5}));
  EXPECT_EQ(t.insert, (Vec3{1, 2, 0}));
  // With four cells for six places, the last row is filled with default cells.
  t = table(table_tags(3, 2, 4));
  EXPECT_EQ(t.cells[1][1].text, "c3");
  EXPECT_EQ(t.cells[2][0], doc::TableCell{});
  EXPECT_EQ(table(table_tags(20000, 1, 0)).cells.size(), 10000u);  // 10,000 cells need no proof
  EXPECT_TRUE(table(table_tags(20000, 2, 0)).cells.empty());        // 20,000 do
  EXPECT_EQ(table(table_tags(20000, 0, 0)).row_heights.size(), 10000u);
  // 200 * 100 = 20,000 declared cells against six present: the grid is refused, its column widths
  // included.
  t = table(table_tags(200, 100, 6));
  EXPECT_TRUE(t.cells.empty());
  EXPECT_TRUE(t.col_widths.empty());
  const auto t0 = std::chrono::steady_clock::now();
  // The time limit shows that the work does not grow with the declared size.
  EXPECT_TRUE(table(table_tags(2000000000, 2000000000, 6)).cells.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(TableRead, CellTextMergesAndTitle) {
  Tags tags = {S(100, "AcDbTable"), I(91, 2), I(92, 3),
               I(171, 1), S(2, "Hel"), S(3, "lo "), S(1, "World"), I(173, 1), I(176, 1), I(175, 3),
               I(171, 1), I(173, 1), I(176, 1), I(175, 1),
               I(171, 1), I(173, 0), I(176, 2), I(175, 2)};
  // Text pieces join in file order. The merge pair is 176 then 175, one row by three columns; a 1
  // by 1 merge counts as none, and without the 173 flag the sizes are ignored.
  doc::Table t = table(tags);
  EXPECT_EQ(t.cells[0][0].text, "Hello World");
  EXPECT_EQ(t.cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
  EXPECT_FALSE(t.cells[0][1].merged);
  EXPECT_FALSE(t.cells[0][2].merged);
  EXPECT_TRUE(t.title);
  EXPECT_FALSE(t.header);
  tags.insert(tags.end(), {S(1001, "KAVREL"), S(1000, "TABLE"), I(1070, 1), I(1070, 1), R(1040, 0.25),
                           S(1000, "Mine")});
  t = table(tags);
  EXPECT_TRUE(t.title && t.header);
  EXPECT_EQ(t.text_height, 0.25);
  EXPECT_EQ(t.style, "Mine");
  EXPECT_EQ(t.cells[0][0].text, "Hello World");  // the extended data is no cell
}

TEST(ViewportRead, StatusClipAndPrivateLists) {
  // A viewport carrying this mark yields no entity at all.
  EXPECT_FALSE(entity("VIEWPORT", Tags{S(1001, "KAVREL"), S(1000, " PaperView ")}));
  doc::Viewport v = viewport(Tags{R(10, 5), R(20, 6)});
  EXPECT_EQ(v.view_height, 1);
  EXPECT_EQ(v.width, 1);
  EXPECT_TRUE(v.on);
  // 16384 locks the view and 131072 switches it off. The clip handle, hexadecimal text, counts
  // only while 65536 is set.
  v = viewport(Tags{I(90, 16384)});
  EXPECT_TRUE(v.locked && v.on);
  EXPECT_FALSE(viewport(Tags{I(90, 131072)}).on);
  EXPECT_EQ(viewport(Tags{S(340, "2F"), I(90, 65536)}).clip, doc::Handle(0x2F));
  EXPECT_FALSE(viewport(Tags{S(340, "2F"), I(90, 0)}).clip);
  // VPFROZEN lists bare names, VPCOLORS pairs of name and colour. The pair of B has no readable
  // colour and is left out, so one remains.
  v = viewport(Tags{I(69, 3), S(1001, "KAVREL"), S(1000, "VPFROZEN"), S(1002, "{"), S(1000, "A"), S(1000, "b"),
                S(1002, "}"), S(1000, "VPCOLORS"), S(1002, "{"), S(1000, "A"), S(1000, "red"), S(1000, "B"),
                S(1000, "not a colour"), S(1002, "}")});
  EXPECT_EQ(v.id, 3u);
  EXPECT_EQ(v.frozen_layers, (std::vector<std::string>{"A", "b"}));
  ASSERT_EQ(v.layer_colors.size(), 1u);
  EXPECT_EQ(v.layer_colors[0].first, "A");
  EXPECT_EQ(v.layer_colors[0].second, doc::Color::from_index(1));
}

TEST(WipeoutRead, ClipPointsToDrawingCoordinates) {
  // Clip points run from -0.5 to 0.5 with y downwards: (-0.5, -0.5) gives x = 10 and y = 20 + 1 =
  // 21, the upper left corner.
  const doc::Wipeout w = wipeout(Tags{R(10, 10), R(20, 20), R(11, 1), R(21, 0), R(12, 0), R(22, 1), R(14, -0.5),
                                  R(24, -0.5), R(14, 0.5), R(24, 0.5)});
  // Two points are the corners of a rectangle.
  EXPECT_EQ(w.boundary, (std::vector<Vec2>{{10, 21}, {11, 21}, {11, 20}, {10, 20}}));
}

// Through the whole reader: attributes follow their insert, an insert
// without 66 takes none, and the ATTRIB records never become entities.
TEST(StreamAttribs, AttributesFollowTheirInsert) {
  using test::Sec;
  const std::string file = test::ascii_file(
      {{"ENTITIES",
        {S(0, "INSERT"), S(5, "A0"), S(8, "Walls"), I(66, 1), S(2, "B"), R(10, 1), R(20, 1),
         S(0, "ATTRIB"), S(5, "A1"), S(8, "WALLS"), S(1, "one"), S(2, "T1"), I(62, 2),
         S(0, "ATTRIB"), S(5, "A2"), S(8, "Notes"), S(1, "two"), S(2, "T2"), I(70, 1),
         S(0, "SEQEND"), S(5, "A3"),
         S(0, "INSERT"), S(5, "B0"), S(2, "B"),
         S(0, "ATTRIB"), S(5, "B1"), S(1, "stray"), S(2, "T"),
         S(0, "SEQEND"), S(5, "B2")}},
       {"BLOCKS", {S(0, "BLOCK"), S(2, "B"), R(10, 0), R(20, 0), S(0, "ENDBLK")}}});
  const auto d = io::read(file, "t.dxf");
  ASSERT_TRUE(d.has_value());
  std::vector<const doc::Insert*> inserts;
  for (const auto& e : d->model->iter()) {
    const auto* ins = e->kind.get_if<doc::Insert>();
    ASSERT_TRUE(ins) << e->kind.type_name();
    inserts.push_back(ins);
  }
  ASSERT_EQ(inserts.size(), 2u);
  ASSERT_EQ(inserts[0]->attribs.size(), 2u);
  EXPECT_EQ(inserts[0]->attribs[0].tag, "T1");
  EXPECT_EQ(inserts[0]->attribs[0].text.value, "one");
  // WALLS and Walls are one layer, as case does not count, and an attribute on its insert's layer
  // stores none of its own.
  EXPECT_FALSE(inserts[0]->attribs[0].props.layer);
  EXPECT_EQ(inserts[0]->attribs[0].props.color, doc::Color::from_index(2));
  EXPECT_EQ(inserts[0]->attribs[1].props.layer, "Notes");
  EXPECT_TRUE(inserts[0]->attribs[1].invisible);
  EXPECT_TRUE(inserts[1]->attribs.empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
