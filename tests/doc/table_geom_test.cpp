// Table geometry: break parts, their placement, bounds, cell hits and grips.
#include "doc/table_geom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using Rows = std::vector<std::uint64_t>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rows run towards smaller y from the insertion point at y 20, so n rows of height 1 reach down to
// 20 - n. The default columns make the table 5 wide, and the tests read both facts into their
// expected coordinates.
Table make_table(std::size_t rows, double row_h = 1, std::vector<double> cols = {2, 3}) {
  Table t;
  t.insert = {10, 20, 5};
  t.col_widths = std::move(cols);
  t.row_heights.assign(rows, row_h);
  return t;
}

// Leaves direction and the repeat flags at the defaults of TableBreak. The cases below count on
// those defaults: repeated top rows, no repeated bottom row, and parts placed to the right.
TableBreak breaking(double height) {
  TableBreak b;
  b.enabled = true;
  b.height = height;
  b.spacing = 1;
  return b;
}

// Half-open: range(5, 8) gives 5, 6, 7. from must not exceed to, because the unsigned difference
// would wrap to a huge size.
Rows range(std::uint64_t from, std::uint64_t to) {
  Rows r(to - from);
  std::iota(r.begin(), r.end(), from);
  return r;
}

std::vector<Rows> rows_of(const Table& t) {
  std::vector<Rows> out;
  for (const auto& p : parts(t)) out.push_back(p.rows);
  return out;
}

TEST(TableParts, NoRowsGivesOneEmptyPartAtTheInsertionPoint) {
  const Table t = make_table(0);
  const auto ps = parts(t);
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_TRUE(ps[0].rows.empty());
  EXPECT_EQ(ps[0].origin, (Vec2{10, 20}));
  // Without rows the bounds keep the full width of 5 and have zero height.
  EXPECT_EQ(bounds(t), (geom::Bounds2{{10, 20}, {15, 20}}));
}

TEST(TableParts, RowsBeyondTheCapBelongToNoPart) {
  const Table t = make_table(12'000);
  const auto ps = parts(t);
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0].rows, range(0, 10'000));
  EXPECT_EQ(bounds(t), (geom::Bounds2{{10, 20 - 10'000.0}, {15, 20}}));
  // Half a unit below the last kept row. Row 10,000 would lie here, but as it belongs to no part
  // it cannot be hit.
  EXPECT_FALSE(cell_at_point(t, {11, 20 - 10'000.5}).has_value());
}

TEST(TableParts, Cases) {
  struct Case {
    const char* name;
    Table table;
    std::vector<Rows> want;
  };
  std::vector<Case> cases;
  {
    Table t = make_table(4);
    t.breaks = breaking(2);
    // A height of 2 would split the four rows in two, so the single part comes from the flag
    // alone.
    t.breaks->enabled = false;
    cases.push_back({"disabled", t, {range(0, 4)}});
  }
  {
    Table t = make_table(4);
    t.breaks = breaking(0);
    // Neither the per-part entries nor the fallback height of 0 is a usable limit, so the table
    // stays whole.
    t.breaks->heights = {kNaN, -1, 0};
    cases.push_back({"no usable height", t, {range(0, 4)}});
  }
  {
    Table t = make_table(2);
    // Title and header take both rows. With no body row left there is nothing to break, although
    // the two rows exceed the limit of 1.
    t.title = t.header = true;
    t.breaks = breaking(1);
    cases.push_back({"only title and header", t, {range(0, 2)}});
  }
  {
    Table t = make_table(3);
    t.title = t.header = true;
    // The two top rows already fill the limit, yet the one body row still joins them: a part takes
    // at least one body row, even over its limit.
    t.breaks = breaking(2);
    t.breaks->repeat_bottom = true;
    cases.push_back({"bottom row inactive (2 + 1 is not below 3)", t, {range(0, 3)}});
  }
  {
    Table t = make_table(6);
    t.title = true;
    t.breaks = breaking(3);
    t.breaks->repeat_bottom = true;
    // Title 1 + bottom 1 reserved: one body row per part.
    cases.push_back({"repeat top and bottom", t, {{0, 1, 5}, {0, 2, 5}, {0, 3, 5}, {0, 4, 5}}});
  }
  {
    Table t = make_table(5);
    t.title = true;
    t.row_heights = {1, 1, 7, 1, 1};
    // The repeated title leaves 2 for body rows. Row 2, 7 high, does not fit beside row 1 and gets
    // its own part despite being too tall. Without repetition rows 0 and 1 use 2 of 3, and row 2
    // again starts a new part.
    t.breaks = breaking(3);
    cases.push_back({"a tall row stands alone", t, {{0, 1}, {0, 2}, {0, 3, 4}}});
    t.breaks->repeat_top = false;
    cases.push_back({"without repeated rows", t, {{0, 1}, {2}, {3, 4}}});
  }
  {
    Table t = make_table(4, 0.1);
    t.breaks = breaking(0.3);
    // 0.1 + 0.1 + 0.1 exceeds 0.3 by less than 1e-9: the third row stays.
    cases.push_back({"fills the limit within 1e-9", t, {{0, 1, 2}, {3}}});
  }
  {
    Table t = make_table(8);
    t.breaks = breaking(0);
    // The second part has no entry of its own and falls back to height 0, which sets no limit, so
    // it takes all three remaining rows.
    t.breaks->heights = {5};
    cases.push_back({"heights entry only for the first part", t, {range(0, 5), range(5, 8)}});
  }
  {
    Table t = make_table(1'500);
    t.breaks = breaking(1);
    std::vector<Rows> want;
    for (std::uint64_t k = 0; k < 999; ++k) want.push_back({k});
    // The last allowed part takes everything left, rows 999 to 1,499, whatever its limit, so the
    // cap loses no row.
    want.push_back(range(999, 1'500));
    cases.push_back({"the 1,000-part cap", t, want});
  }
  for (const Case& c : cases) EXPECT_EQ(rows_of(c.table), c.want) << c.name;
}

TEST(TableParts, PlacementByDirection) {
  // The negative and the infinite width count as zero, which leaves 2 + 4. One step sideways is
  // then 6 + 0.5 = 6.5, and one step down is the part's height of 2 + 0.5 = 2.5.
  Table t = make_table(4, 1, {2, -3, kInf, 4});  // W = 6
  t.breaks = breaking(2);
  t.breaks->spacing = 0.5;
  // Captures the table by reference, so each call sees the direction, heights and offsets set just
  // before it.
  auto origins = [&] {
    std::vector<Vec2> o;
    for (const auto& p : parts(t)) o.push_back(p.origin);
    return o;
  };
  EXPECT_EQ(origins(), (std::vector<Vec2>{{10, 20}, {16.5, 20}}));
  t.breaks->direction = BreakDirection::Left;
  EXPECT_EQ(origins(), (std::vector<Vec2>{{10, 20}, {3.5, 20}}));
  t.breaks->direction = BreakDirection::Down;
  EXPECT_EQ(origins(), (std::vector<Vec2>{{10, 20}, {10, 17.5}}));

  t.row_heights.assign(6, 1);
  // The first entry belongs to the second part, since the first part stays at the insertion point.
  // A NaN in one coordinate drops the whole entry, so y stays at 17.5. The third part would start
  // at {10, 15} and moves by {1, 1} to {11, 16}.
  t.breaks->offsets = {{kNaN, 1}, {1, 1}};
  EXPECT_EQ(origins(), (std::vector<Vec2>{{10, 20}, {10, 17.5}, {11, 16}}));
  EXPECT_EQ(grip_points(t), (std::vector<Vec2>{{10, 20}, {10, 17.5}, {11, 16}}));
  // The union of all parts: the shifted third part sets the right edge, 11 + 6 = 17, and the
  // bottom, 16 - 2 = 14.
  EXPECT_EQ(bounds(t), (geom::Bounds2{{10, 14}, {17, 20}}));
}

TEST(TableParts, GripsOfAnUnbrokenTableAreTheInsertionPoint) {
  EXPECT_EQ(grip_points(make_table(30)), (std::vector<Vec2>{{10, 20}}));
}

TEST(TableCells, Hits) {
  Table t = make_table(6);  // columns 2 and 3, rows of 1
  t.title = true;
  t.breaks = breaking(3);
  // Parts: {0,1,2} at (10,20), {0,3,4} at (16,20), {0,5} at (22,20).
  using Cell = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // A hit gives the row's index in the table, not its place in the part: {17, 18.5} is in the
  // second row of the second part, which is row 3.
  const std::pair<Vec2, Cell> cases[] = {
      {{10, 20}, Cell{{0, 0}}},         // the part's origin
      {{12, 19}, Cell{{0, 0}}},         // a corner shared by four cells: upper row, left column
      {{12.5, 18.5}, Cell{{1, 1}}},
      {{11, 18}, Cell{{1, 0}}},         // a row border belongs to the upper row
      {{16.5, 19.5}, Cell{{0, 0}}},     // the repeated title row of a later part
      {{17, 18.5}, Cell{{3, 0}}},
      {{22.5, 18.5}, Cell{{5, 0}}},
      {{9.999, 19.5}, Cell{}},          // left of the first part
      {{11, 20.001}, Cell{}},           // above
      {{15.5, 19.5}, Cell{}},           // in the gap between parts
      {{23, 17.5}, Cell{}},             // below the last part's rows
      {{kNaN, 19}, Cell{}},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(cell_at_point(t, p), want) << p.x << "," << p.y;

  Table no_cols = make_table(3, 1, {});
  // The same point hits cell {0, 0} when there are columns.
  EXPECT_FALSE(cell_at_point(no_cols, {10, 20}).has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
