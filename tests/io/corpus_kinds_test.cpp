// The hatches, texts, MTEXTs, inserts and dimensions of real files read to
// the values python3-ezdxf, an independent reader, found in the same files
// (tests/data/io/corpus_kinds.txt, made by make_corpus_kinds.py). Runs when
// the shared corpus is there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "io/dxf_read/read.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;

// Compares entities read by dxf_read::read with a table of expected values, one row per entity,
// whose fields are separated by '|'. The test groups the rows by drawing name, reads each named
// drawing from the corpus folder once, and looks up each row's entity by handle in model space.
// Field 2 of the row names the type, which decides what the later fields mean and which members
// they are compared with. The helpers above the test turn fields into numbers and points and
// compare them within a tolerance.
std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// Keeps empty fields, because callers address fields by position.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::stringstream ss(s);
  while (std::getline(ss, cur, sep)) out.push_back(cur);
  // getline yields nothing after a final separator, so the last empty field is added here: "A|B|"
  // gives "A", "B" and "", not just two fields.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

// Text that doesn't start with a number, including an empty field, gives 0 rather than an error.
double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Takes "x,y,z"; with fewer than three parts, at() throws and the test fails.
Vec3 pt(const std::string& s) {
  const auto p = split(s, ',');
  return {num(p.at(0)), num(p.at(1)), num(p.at(2))};
}

void near(double got, double want, const std::string& what) {
  // The tolerance is relative above magnitude 1 and absolute below it: 5000 allows 5e-6, while
  // 0.01 allows 1e-9.
  EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::abs(want))) << what;
}
void near(Vec3 got, Vec3 want, const std::string& what) {
  near(got.x, want.x, what + " x");
  near(got.y, want.y, what + " y");
  near(got.z, want.z, what + " z");
}

TEST(CorpusKinds, ValuesEqualWhatAnIndependentReaderReads) {
  if (!std::filesystem::is_directory(corpus_dir())) GTEST_SKIP() << "no corpus";
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/corpus_kinds.txt");
  std::map<std::string, std::vector<std::vector<std::string>>> by_file;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    auto v = split(line, '|');
    // The name stays in the row as field 0, so the handle is field 1, the type field 2 and the
    // values start at 3.
    by_file[v[0]].push_back(std::move(v));
  }
  // The stream isn't checked when opened; a missing or empty table ends up here as an empty map.
  ASSERT_FALSE(by_file.empty());
  int checked = 0;
  for (const auto& [name, rows] : by_file) {
    std::ifstream in(corpus_dir() / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto d = dxf_read::read(ss.str());
    ASSERT_TRUE(d.has_value()) << name;
    for (const auto& v : rows) {
      const std::string what = name + " " + v[1] + " " + v[2];
      SCOPED_TRACE(what);
      const auto h = doc::Handle::parse_hex(v[1]);
      // A failed ASSERT ends the whole test, so later rows and drawings go unchecked; a failed
      // EXPECT lets the remaining comparisons run.
      ASSERT_TRUE(h);
      const auto e = d->model->get(*h);
      ASSERT_TRUE(e);
      const std::string& type = v[2];
      if (type == "HATCH") {
        const auto* k = e->kind.get_if<doc::Hatch>();
        ASSERT_TRUE(k);
        EXPECT_EQ(k->pattern, v[3]);
        EXPECT_EQ(k->solid, v[4] == "1");
        EXPECT_EQ(k->loops.size(), std::stoul(v[5]));
        near(k->scale, num(v[6]), "scale");
        near(k->angle, num(v[7]), "angle");
      } else if (type == "TEXT") {
        const auto* k = e->kind.get_if<doc::Text>();
        ASSERT_TRUE(k);
        EXPECT_EQ(k->value, v[3]);
        near(k->insert, pt(v[4]), "insert");
        near(k->height, num(v[5]), "height");
        EXPECT_EQ(static_cast<int>(k->halign), std::stoi(v[6]));
        EXPECT_EQ(static_cast<int>(k->valign), std::stoi(v[7]));
        near(k->rotation, num(v[8]), "rotation");
      } else if (type == "MTEXT") {
        const auto* k = e->kind.get_if<doc::MText>();
        ASSERT_TRUE(k);
        near(k->insert, pt(v[3]), "insert");
        near(k->height, num(v[4]), "height");
        near(k->width, num(v[5]), "width");
        EXPECT_EQ(k->attach, std::stoi(v[6]));
        // Column data comes from the 75 to 79 groups or, in newer files, from
        // the embedded object after group 101.
        EXPECT_EQ(k->columns ? static_cast<int>(k->columns->count) : 0, std::stoi(v[7]));
      } else if (type == "INSERT") {
        const auto* k = e->kind.get_if<doc::Insert>();
        ASSERT_TRUE(k);
        EXPECT_EQ(k->block, v[3]);
        near(k->insert, pt(v[4]), "insert");
        near(k->scale.x, num(v[5]), "x scale");
        near(k->scale.y, num(v[6]), "y scale");
        near(k->rotation, num(v[7]), "rotation");
        EXPECT_EQ(k->attribs.size(), std::stoul(v[8]));
        EXPECT_EQ(k->cols, std::stoul(v[9]));
        EXPECT_EQ(k->rows, std::stoul(v[10]));
      } else if (type == "DIMENSION") {
        const auto* k = e->kind.get_if<doc::Dimension>();
        ASSERT_TRUE(k);
        // Kind order: linear, aligned, angular, angular3P, diameter, radius,
        // ordinate, arcLength; by the low four bits of the type.
        const std::map<int, std::size_t> kinds = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 3}, {6, 6}, {8, 7}};
        // Masking drops the flag bits above the low four: 163 is 128 + 32 + 3, so it looks up 3
        // and expects index 4. A number without an entry, such as 7, makes at() throw.
        EXPECT_EQ(k->kind.v.index(), kinds.at(std::stoi(v[3]) & 15));
        near(k->defpt, pt(v[4]), "defpt");
        near(k->text_mid, pt(v[5]), "text_mid");
        EXPECT_EQ(k->style, v[6]);
      }
      ++checked;
    }
  }
  // Guards against a table that has shrunk: at least 91 rows must have been reached.
  EXPECT_GT(checked, 90);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
