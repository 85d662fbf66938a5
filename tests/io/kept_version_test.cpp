// Kept records are written in the layout of the version they were read in,
// whatever the drawing was saved as before; a save's CLASSES section counts
// what it writes; a save opened and saved again gives the same bytes.
// Fixtures: the shared corpus, and small files built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doc/header.hpp"
#include "dxf/version.hpp"
#include "dxf_test_util.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

constexpr dxf::Version kVersions[] = {dxf::Version::R2000, dxf::Version::R2004, dxf::Version::R2007,
                                      dxf::Version::R2010, dxf::Version::R2013, dxf::Version::R2018};

// A save as the SAVEAS command makes it: the drawing takes the version it
// was saved in.
std::string save_as(doc::Drawing& d, dxf::Version v, bool binary) {
  auto bytes = write_with(d, "kept.dxf", SaveAs{binary, v});
  if (!bytes) throw std::runtime_error(bytes.error().display());
  d.header.mut().set_str("ACADVER", std::string(dxf::version::acadver(v)));
  return std::move(*bytes);
}

// The (code, value) pairs of an ASCII file, values trimmed.
std::vector<std::pair<std::string, std::string>> pairs_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(line.begin());
    lines.push_back(std::move(line));
    at = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) out.emplace_back(lines[i], lines[i + 1]);
  return out;
}

struct Census {
  std::map<std::string, std::size_t> records;      // type -> records of it
  std::map<std::string, std::string> class_count;  // class name -> its group 91 ("" when none)
};

Census census(const std::string& bytes) {
  Census c;
  const auto p = pairs_of(bytes);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i].first != "0") continue;
    if (p[i].second != "CLASS") {
      ++c.records[p[i].second];
      continue;
    }
    std::string name;
    std::string count;
    for (std::size_t k = i + 1; k < p.size() && p[k].first != "0"; ++k) {
      if (p[k].first == "1") name = p[k].second;
      if (p[k].first == "91") count = p[k].second;
    }
    c.class_count[name] = count;
  }
  return c;
}

std::string corpus(std::string_view name) { return test::file_bytes(test::corpus_dxf_dir() / name); }

// Files with kept records of several kinds: visual styles read in 2007
// (one layout), in 2018 (another), raster images and geolocation data.
constexpr const char* kKeptFiles[] = {"a-sample_AC1021_ascii.dxf", "a-sample_AC1032_binary.dxf",
                                      "e-image__images.dxf"};

// Whatever version a drawing was saved in before, a save in a version
// writes exactly what a save in that version straight after the open
// writes: the kept records follow the version they were read in.
TEST(KeptVersion, KeptRecordsFollowTheVersionTheyWereReadIn) {
  for (const char* name : kKeptFiles) {
    const std::string file = corpus(name);
    ASSERT_FALSE(file.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
    const doc::Drawing opened = test::open(file);
    std::map<dxf::Version, std::string> direct;
    for (const dxf::Version v : kVersions) {
      doc::Drawing d = opened;
      direct[v] = save_as(d, v, /*binary=*/false);
    }
    for (const dxf::Version first : kVersions) {
      for (const dxf::Version then : kVersions) {
        doc::Drawing d = opened;
        (void)save_as(d, first, /*binary=*/true);
        EXPECT_TRUE(save_as(d, then, /*binary=*/false) == direct[then])
            << name << ": " << dxf::to_string(first) << " then " << dxf::to_string(then);
      }
    }
  }
}

// The 2007 file's 24 visual styles: kept in every version with their layout
// (2000 to 2007), left out of the others with their class, and the class
// counts the records written.
TEST(KeptVersion, VisualStylesOfA2007FileAfterAnyOtherSave) {
  const std::string file = corpus("a-sample_AC1021_ascii.dxf");
  ASSERT_FALSE(file.empty()) << "no corpus (set KAVREL_CORPUS_DIR)";
  ASSERT_EQ(census(file).records["VISUALSTYLE"], 24u);
  const doc::Drawing opened = test::open(file);
  for (const dxf::Version before : {dxf::Version::R2007, dxf::Version::R2013, dxf::Version::R2018}) {
    doc::Drawing d = opened;
    (void)save_as(d, before, /*binary=*/true);
    for (const dxf::Version v : kVersions) {
      doc::Drawing again = d;
      Census c = census(save_as(again, v, /*binary=*/false));
      const bool same_layout = v <= dxf::Version::R2007;
      EXPECT_EQ(c.records["VISUALSTYLE"], same_layout ? 24u : 0u)
          << dxf::to_string(before) << " then " << dxf::to_string(v);
      if (same_layout) {
        EXPECT_EQ(c.class_count["VISUALSTYLE"], "24") << dxf::to_string(before) << " then " << dxf::to_string(v);
      } else {
        EXPECT_FALSE(c.class_count.contains("VISUALSTYLE")) << dxf::to_string(before) << " then " << dxf::to_string(v);
      }
    }
  }
}

// Every corpus file saved as binary 2018, opened and saved so again, gives
// the same bytes.
TEST(KeptVersion, EveryCorpusFileSavesTheSameTheSecondTime) {
  const auto dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    auto d = read(test::file_bytes(entry.path()), name);
    if (!d) continue;
    const std::string first = save_as(*d, dxf::Version::R2018, /*binary=*/true);
    doc::Drawing again = test::open(first);
    EXPECT_TRUE(save_as(again, dxf::Version::R2018, /*binary=*/true) == first) << name;
    ++files;
  }
  EXPECT_GE(files, 50u);
}

// The files with kept records settle so in every version.
TEST(KeptVersion, KeptFilesSaveTheSameTheSecondTimeInEveryVersion) {
  for (const char* name : kKeptFiles) {
    const doc::Drawing opened = test::open(corpus(name));
    for (const dxf::Version v : kVersions) {
      doc::Drawing d = opened;
      const std::string first = save_as(d, v, /*binary=*/false);
      doc::Drawing again = test::open(first);
      EXPECT_TRUE(save_as(again, v, /*binary=*/false) == first) << name << " in " << dxf::to_string(v);
    }
  }
}

// A dimension whose picture holds a record no reader knows: the picture
// drawn anew keeps the old entities' handles, but not that record's, which
// is written back under its own; saved, opened and saved again, the file
// is the same and no handle stands twice.
TEST(KeptVersion, DimensionPictureWithAnUnknownRecordSettles) {
  const std::string file = test::ascii_file(
      {{"HEADER", {S(9, "$ACADVER"), S(1, "AC1032")}},
       {"BLOCKS",
        {S(0, "BLOCK"), S(5, "31"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbBlockBegin"), S(2, "*D1"),
         I(70, 1), R(10, 0), R(20, 0), R(30, 0), S(3, "*D1"), S(1, ""), S(0, "LINE"), S(5, "4A"),
         S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbLine"), R(10, 0), R(20, 0), R(30, 0), R(11, 6), R(21, 0),
         R(31, 0), S(0, "MY_ENTITY"), S(5, "4B"), S(100, "AcDbEntity"), S(8, "0"), R(10, 1), R(20, 1), R(30, 0),
         S(0, "ENDBLK"), S(5, "32"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbBlockEnd")}},
       {"ENTITIES",
        {S(0, "DIMENSION"), S(5, "2F"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbDimension"), S(2, "*D1"),
         R(10, 0), R(20, 3), R(30, 0), R(11, 3), R(21, 3), R(31, 0), I(70, 32), S(1, "<>"),
         S(100, "AcDbAlignedDimension"), R(13, 0), R(23, 0), R(33, 0), R(14, 6), R(24, 0), R(34, 0), R(50, 0),
         S(100, "AcDbRotatedDimension")}}});
  doc::Drawing d = test::open(file);
  const std::string first = save_as(d, dxf::Version::R2018, /*binary=*/false);
  std::set<std::string> handles;
  for (const auto& [code, value] : pairs_of(first)) {
    if (code == "5" || code == "105") {
      EXPECT_TRUE(handles.insert(value).second) << "handle " << value << " twice";
    }
  }
  EXPECT_EQ(census(first).records["MY_ENTITY"], 1u);
  std::string prev = first;
  for (int round = 1; round <= 2; ++round) {
    doc::Drawing again = test::open(prev);
    const std::string next = save_as(again, dxf::Version::R2018, /*binary=*/false);
    EXPECT_TRUE(next == prev) << "save " << round + 1;
    prev = next;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
