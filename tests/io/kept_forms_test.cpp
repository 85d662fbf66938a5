// What a save writes other readers take as it is meant: a polyline's widths
// on every vertex once one has a width, a grid of references with its own
// subclass and grid, no kept picture for readers that do not know a type
// when the record is written as itself, a zero extrusion as the default one,
// and kept records only in a layout the version written has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

// The groups of every record of a type in the file (code-0 group left out).
std::vector<std::vector<dxf::Tag>> records_of(const std::string& bytes, std::string_view type) {
  std::vector<std::vector<dxf::Tag>> out;
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  if (!tags) return out;
  for (const dxf::Section& s : dxf::sections(*tags)) {
    for (const dxf::Section& r : dxf::records(s.tags)) {
      if (r.name == type) out.emplace_back(r.tags.begin(), r.tags.end());
    }
  }
  return out;
}

std::size_t count_code(const std::vector<dxf::Tag>& groups, std::int32_t code) {
  std::size_t n = 0;
  for (const dxf::Tag& t : groups) n += t.code == code ? 1 : 0;
  return n;
}

std::string corpus(std::string_view name) { return test::file_bytes(test::corpus_dxf_dir() / name); }

constexpr dxf::Version kAll[] = {dxf::Version::R2000, dxf::Version::R2004, dxf::Version::R2007,
                                 dxf::Version::R2010, dxf::Version::R2013, dxf::Version::R2018};

// A width on the last vertex only: every vertex gets its 40 and 41.
TEST(KeptForms, PolylineWidthsOnEveryVertexOnceOneHasOne) {
  const std::string file = test::ascii_file(
      {{"ENTITIES",
        {S(0, "LWPOLYLINE"), S(5, "2F"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbPolyline"), I(90, 3), I(70, 0),
         R(10, 0), R(20, 0), R(10, 10), R(20, 0), R(10, 10), R(20, 5), R(40, 1), R(41, 2)}}});
  const doc::Drawing d = test::open(file);
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const auto recs = records_of(dxf_write::bytes(d, v, /*binary=*/false), "LWPOLYLINE");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(count_code(recs[0], 10), 3u);
    EXPECT_EQ(count_code(recs[0], 40), 3u);
    EXPECT_EQ(count_code(recs[0], 41), 3u);
  }
  // Without any width, none is written.
  const doc::Drawing plain = test::open(test::ascii_file(
      {{"ENTITIES", {S(0, "LWPOLYLINE"), S(5, "2F"), S(8, "0"), I(90, 2), I(70, 0), R(10, 0), R(20, 0), R(10, 1), R(20, 0)}}}));
  const auto recs = records_of(dxf_write::bytes(plain, dxf::Version::R2018, false), "LWPOLYLINE");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(count_code(recs[0], 40), 0u);
}

// The corpus's grid of references (5 by 5, 10 apart) keeps its subclass and
// its grid; an ordinary reference keeps its own subclass.
TEST(KeptForms, GridOfReferencesHasItsOwnSubclassAndGrid) {
  const std::string original = corpus("e-multi_insert_with_attribs.dxf");
  ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
  const doc::Drawing d = test::open(original);
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const std::string saved = dxf_write::bytes(d, v, /*binary=*/false);
    std::size_t grids = 0;
    for (const auto& r : records_of(saved, "INSERT")) {
      const bool grid = count_code(r, 70) > 0;
      std::string sub;
      for (const dxf::Tag& t : r) {
        if (t.code == 100 && t.str() != "AcDbEntity") sub = t.str();
      }
      EXPECT_EQ(sub, grid ? "AcDbMInsertBlock" : "AcDbBlockReference");
      if (!grid) continue;
      ++grids;
      for (const dxf::Tag& t : r) {
        if (t.code == 70 || t.code == 71) {
          EXPECT_EQ(t.value.as_i64(), 5);
        }
        if (t.code == 44 || t.code == 45) {
          EXPECT_DOUBLE_EQ(t.f64(), 10.0);
        }
      }
    }
    EXPECT_EQ(grids, 1u);
    if (test::have_ezdxf()) {
      EXPECT_EQ(test::ezdxf_script(saved, "minsert",
                                   "print([(e.dxf.row_count, e.dxf.column_count) for e in d.modelspace()"
                                   ".query('INSERT') if e.mcount > 1])\n"),
                "[(5, 5)]\n");
    }
  }
}

// Kept records written as themselves (another program's arc length and large
// radial dimensions, a PDF underlay) carry no proxy picture in any version.
TEST(KeptForms, KeptRecordsWrittenAsThemselvesCarryNoProxyPicture) {
  for (const char* name : {"e-uncommon.dxf", "a-sample_AC1015_ascii.dxf", "a-sample_AC1032_ascii.dxf"}) {
    const std::string original = corpus(name);
    ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
    const doc::Drawing d = test::open(original);
    for (const dxf::Version v : kAll) {
      const std::string saved = dxf_write::bytes(d, v, /*binary=*/false);
      std::size_t seen = 0;
      for (const char* type : {"ARC_DIMENSION", "LARGE_RADIAL_DIMENSION", "PDFUNDERLAY"}) {
        for (const auto& r : records_of(saved, type)) {
          ++seen;
          EXPECT_EQ(count_code(r, 310), 0u) << name << " " << type << " in " << dxf::to_string(v);
          EXPECT_EQ(count_code(r, 92) + count_code(r, 160), 0u) << name << " " << type << " in " << dxf::to_string(v);
        }
      }
      EXPECT_GT(seen, 0u) << name;
    }
  }
}

// A spline whose extrusion is zero names no plane: the save writes the
// default one, which the independent reader takes as (0, 0, 1).
TEST(KeptForms, ZeroExtrusionIsWrittenAsTheDefault) {
  const std::string file = test::ascii_file(
      {{"ENTITIES",
        {S(0, "SPLINE"), S(5, "30"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbSpline"), R(210, 0), R(220, 0),
         R(230, 0), I(70, 8), I(71, 1), I(72, 4), I(73, 2), I(74, 0), R(40, 0), R(40, 0), R(40, 1), R(40, 1),
         R(10, 0), R(20, 0), R(30, 0), R(10, 5), R(20, 5), R(30, 0)}}});
  const doc::Drawing d = test::open(file);
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false);
  const auto recs = records_of(saved, "SPLINE");
  ASSERT_EQ(recs.size(), 1u);
  for (const dxf::Tag& t : recs[0]) {
    if (t.code == 230) {
      EXPECT_EQ(t.f64(), 1.0);
    }
  }
  if (test::have_ezdxf()) {
    EXPECT_EQ(test::ezdxf_script(saved, "zero_extrusion", "print(d.modelspace()[0].dxf.extrusion)\n"),
              "(0.0, 0.0, 1.0)\n");
  }
}

// Which layout a visual style's groups have: 0 before 2010, 1 with the
// property markers (176) of 2010, 2 with 2013's property count (a second
// 70 before the first marker).
int visual_style_layout(const std::vector<dxf::Tag>& r) {
  std::size_t seventies = 0;
  for (const dxf::Tag& t : r) {
    if (t.code == 176) return seventies >= 2 ? 2 : 1;
    if (t.code == 70) ++seventies;
  }
  return 0;
}

int layout_of(dxf::Version v) { return v >= dxf::Version::R2013 ? 2 : v >= dxf::Version::R2010 ? 1 : 0; }

// Every corpus file's visual styles, saved in every version, are written
// only where the version has their layout (left out elsewhere); a save in
// the file's own version keeps all of them.
TEST(KeptForms, KeptRecordsOnlyInALayoutTheVersionHas) {
  const auto dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::file_bytes(entry.path());
    auto d = read(bytes, name);
    if (!d) continue;
    const std::size_t in_file = records_of(bytes, "VISUALSTYLE").size();
    if (in_file == 0) continue;
    const auto own = dxf::version::for_acadver(d->header->str("ACADVER", ""));
    ASSERT_TRUE(own.has_value()) << name;
    for (const dxf::Version v : kAll) {
      const auto recs = records_of(dxf_write::bytes(*d, v, /*binary=*/false), "VISUALSTYLE");
      for (const auto& r : recs) EXPECT_EQ(visual_style_layout(r), layout_of(v)) << name << " in " << dxf::to_string(v);
      if (v == *own) {
        EXPECT_EQ(recs.size(), in_file) << name;
      }
      kept += recs.size();
    }
  }
  EXPECT_GT(kept, 100u);
}

// A leader keeps what links it to its annotation through a save in any
// version: the annotation's kind, the annotation itself, the text's size and
// the offset from the annotation, as the independent reader reads them.
TEST(KeptForms, LeaderKeepsItsAnnotation) {
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed (tools/setup installs it)";
  const std::string script =
      "for l in d.layouts:\n"
      "  for e in l.query('LEADER'):\n"
      "    a = e.dxf.get('annotation_handle')\n"
      "    o = e.dxf.get('leader_offset_annotation_placement')\n"
      "    print(e.dxf.handle, e.dxf.get('annotation_type'), a, a in d.entitydb if a else None,\n"
      "          '%.4f %.4f' % (e.dxf.get('text_height', 0), e.dxf.get('text_width', 0)),\n"
      "          None if o is None else '%.4f %.4f' % (o[0], o[1]))\n";
  for (const char* name : {"a-sample_AC1015_ascii.dxf", "a-sample_AC1032_ascii.dxf"}) {
    const std::string original = corpus(name);
    ASSERT_FALSE(original.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
    const std::string want = test::ezdxf_script(original, "leader_orig", script);
    ASSERT_NE(want.find(" True "), std::string::npos) << want;
    const doc::Drawing d = test::open(original);
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
      const std::string saved = dxf_write::bytes(d, v, /*binary=*/false);
      EXPECT_EQ(test::ezdxf_script(saved, "leader_saved", script), want) << name << " in " << dxf::to_string(v);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
