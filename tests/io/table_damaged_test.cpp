// ACAD_TABLE records whose structure is not sane (a DWG converter's garbled
// widths, no rows, a direction that is no unit vector): kept as they came,
// named in the open's notes, drawn within bounded memory and written back
// unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_read/table.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "render/space.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

// The groups of a table record: `widths` as 142 groups, `heights` as 141.
Tags table_record(std::int64_t rows, std::int64_t cols, const std::vector<double>& heights,
                  const std::vector<double>& widths, std::optional<geom::Vec3> dir = geom::Vec3{1, 0, 0}) {
  Tags t = {S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbBlockReference"), S(2, "*T1"), R(10, 1), R(20, 2),
            R(30, 0),           S(100, "AcDbTable")};
  if (dir) {
    t.push_back(R(11, dir->x));
    t.push_back(R(21, dir->y));
    t.push_back(R(31, dir->z));
  }
  t.push_back(I(91, rows));
  t.push_back(I(92, cols));
  for (const double h : heights) t.push_back(R(141, h));
  for (const double w : widths) t.push_back(R(142, w));
  for (std::int64_t i = 0; i < rows * cols; ++i) {
    t.push_back(I(171, 1));
    t.push_back(S(1, "c"));
  }
  return t;
}

TEST(TableDamaged, WhatMakesATableUnusable) {
  struct Case {
    const char* what;
    Tags tags;
    std::optional<std::string_view> fault;
  } const cases[] = {
      {"sane", table_record(2, 2, {0.5, 0.5}, {3, 40}), std::nullopt},
      {"sizes missing or zero take the defaults", table_record(2, 2, {0}, {}), std::nullopt},
      {"no direction written", table_record(1, 1, {1}, {1}, std::nullopt), std::nullopt},
      {"a direction of six digits", table_record(1, 1, {1}, {1}, geom::Vec3{0.707107, 0.707107, 0}), std::nullopt},
      {"widths a million apart", table_record(1, 2, {1}, {0.001, 1000}), std::nullopt},
      {"a negative width", table_record(1, 2, {1}, {3, -1}), "its column widths are not usable"},
      {"widths 1e-322 and 5e154", table_record(1, 2, {1}, {3.36e-322, 5.05e154}), "its column widths are not usable"},
      {"a negative height", table_record(2, 1, {1, -8e170}, {1}), "its row heights are not usable"},
      {"heights 1e-300 and 1", table_record(2, 1, {1e-300, 1}, {1}), "its row heights are not usable"},
      {"a direction of 1e-320", table_record(1, 1, {1}, {1}, geom::Vec3{2.065e-320, 8.4e-323, 8.4e-323}),
       "its direction is not a unit vector"},
      {"a direction of length 2", table_record(1, 1, {1}, {1}, geom::Vec3{2, 0, 0}), "its direction is not a unit vector"},
      {"no rows", table_record(0, 3, {}, {1, 1, 1}), "it has no rows"},
      {"no columns", table_record(3, 0, {1, 1, 1}, {}), "it has no columns"},
      // The widths past the column count are not the table's.
      {"a stray width past the columns", table_record(1, 1, {1}, {1, -5}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dxf_read::table_fault(c.tags), c.fault) << c.what;
}

// The record a DWG converter wrote for a damaged table of a real 2007 file:
// 17 columns, no rows, widths from 3.4e-322 to -8.0e170, a direction of
// about 1e-320; beside a line.
constexpr std::string_view kGarbled =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n5\n2F\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n10.0\n31\n0.0\n"
    "0\nACAD_TABLE\n5\nFFF0\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n10\n18.39\n20\n-140.70\n30\n0.0\n"
    "2\n*T16\n100\nAcDbTable\n342\n0\n90\n164\n11\n2.065e-320\n21\n8.4e-323\n31\n8.4e-323\n92\n17\n91\n0\n"
    "142\n3.36e-322\n142\n2.548437345747533e-233\n142\n1.0\n142\n0.0\n142\n1.0\n142\n-8.007184669962517e+170\n"
    "142\n-3.685809252853233e+170\n142\n-3.685809252853233e+170\n142\n2.852494879121349e-306\n"
    "142\n1.93997520447154e-132\n142\n-6.572749042029077e+144\n142\n8.188067981927329e+38\n"
    "142\n5.0489109191631e+154\n142\n1.446312013823583e-307\n142\n7.405984519530706e-305\n"
    "142\n3.27448307230486e-135\n142\n1.132483827425252e-233\n94\n172523648\n95\n17862686\n96\n4263953\n"
    "0\nENDSEC\n0\nEOF\n";

// The groups of the file's ACAD_TABLE record, its owner left out (a save
// writes the owner's handle anew).
Tags table_groups(std::string_view bytes) {
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  EXPECT_TRUE(tags.has_value());
  if (!tags) return {};
  Tags out;
  bool in = false;
  for (const dxf::Tag& t : *tags) {
    if (t.code == 0) {
      if (in) break;
      const auto name = t.value.text_if();
      in = name && *name == "ACAD_TABLE";
      continue;
    }
    if (in && t.code != 330) out.push_back(t);
  }
  return out;
}

const doc::Entity* kept_table(const doc::Drawing& d) {
  for (const doc::EntityRef& e : d.model->iter()) {
    const auto* u = e->kind.get_if<doc::Unknown>();
    if (u && u->dxf_type == "ACAD_TABLE") return &*e;
  }
  return nullptr;
}

TEST(TableDamaged, OpensDrawsBoundedAndSavesTheRecordAsItCame) {
  const Tags given = table_groups(kGarbled);
  ASSERT_GT(given.size(), 30u);
  std::string bytes(kGarbled);
  for (int round = 0; round < 2; ++round) {
    const doc::Drawing d = test::open(bytes);
    EXPECT_EQ(*d.read_notes, std::vector<std::string>{"1 ACAD_TABLE drawn without its cells: its column widths are not usable"})
        << round;
    ASSERT_NE(kept_table(d), nullptr) << round;
    EXPECT_EQ(d.model->size(), 2u);
    // Drawn, the space holds the line and nothing of the table.
    render::DisplayList list;
    render::build_space(list, d, doc::Space::model(), render::BuildOptions{}, /*plot=*/false);
    EXPECT_FALSE(list.truncated);
    EXPECT_LE(list.vertex_count(), 16u) << round;
    bytes = dxf_write::bytes(d, dxf::Version::R2018, false);
    EXPECT_EQ(table_groups(bytes), given) << round;
  }
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed to check the save (tools/setup installs it)";
  EXPECT_EQ(test::ezdxf_check(bytes, "garbled_table"), "");
}

// Two damaged tables are named in one note.
TEST(TableDamaged, ANoteCountsTheTablesOfEachFault) {
  std::string two(kGarbled);
  const std::size_t at = two.find("0\nACAD_TABLE\n5\nFFF0");
  const std::size_t end = two.find("0\nENDSEC");
  std::string copy = two.substr(at, end - at);
  copy.replace(copy.find("FFF0"), 4, "FFF1");
  two.insert(end, copy);
  const doc::Drawing d = test::open(two);
  EXPECT_EQ(*d.read_notes,
            std::vector<std::string>{"2 ACAD_TABLEs drawn without their cells: their column widths are not usable"});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
