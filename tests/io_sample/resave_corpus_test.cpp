// A file saved, opened and saved again is the same file: every drawing of the
// shared corpus, the sample drawing and the new drawings give the same bytes
// on their second save as on their first, in ASCII and in binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "commands/file/sample.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "io/dxf_test_util.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::string save_as(const doc::Drawing& d, bool binary) {
  SaveAs options;
  options.binary = binary;
  auto bytes = write_with(d, "resave.dxf", options);
  if (!bytes) throw std::runtime_error(bytes.error().display());
  return std::move(*bytes);
}

// Where two saves first part, with the lines around it (ASCII), or the byte
// offset (binary), for the failure message.
std::string first_difference(const std::string& a, const std::string& b, bool binary) {
  const auto parted = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
  const std::size_t at = static_cast<std::size_t>(parted - a.begin());
  if (binary) return fmt::format("at byte {} of {} / {}", at, a.size(), b.size());
  // Six lines before the place and three after.
  const auto around = [at](const std::string& s) {
    std::size_t from = std::min(at, s.size());
    for (int n = 0; n < 6 && from > 0; ++n) {
      const std::size_t line = s.rfind('\n', from - 1);
      from = line == std::string::npos ? 0 : line;
    }
    std::size_t to = std::min(at, s.size());
    for (int n = 0; n < 3 && to < s.size(); ++n) {
      const std::size_t line = s.find('\n', to + 1);
      to = line == std::string::npos ? s.size() : line;
    }
    std::string out = s.substr(from, to - from);
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
  };
  return fmt::format("at byte {} of {} / {}\nfirst save:\n{}\nsecond save:\n{}", at, a.size(), b.size(), around(a),
                     around(b));
}

// Saves the drawing, opens the save and saves that: the two saves are the
// same bytes.
void expect_settled(const doc::Drawing& d, std::string_view what) {
  for (const bool binary : {false, true}) {
    const std::string first = save_as(d, binary);
    const std::string second = save_as(test::open(first), binary);
    EXPECT_TRUE(first == second) << what << (binary ? " (binary)" : " (ASCII)") << ": the second save differs "
                                 << first_difference(first, second, binary);
  }
}

TEST(ResaveCorpus, EveryCorpusFileSettlesOnItsFirstSave) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && io::ext(entry.path().string()) == "dxf") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 51u);
  for (const auto& path : files) {
    auto d = read(test::file_bytes(path), path.string());
    if (!d) {
      // Binary DXF of release 12 has one-byte group codes, which the reader
      // refuses with its message: there is no drawing to save.
      EXPECT_EQ(path.filename(), "a-sample_AC1009_binary.dxf") << d.error().display();
      continue;
    }
    expect_settled(*d, path.filename().string());
  }
}

TEST(ResaveCorpus, ProgramDrawingsSettleOnTheirFirstSave) {
  expect_settled(commands::file::sample::bracket(), "the sample drawing");
  expect_settled(doc::Drawing::new_imperial(), "a new imperial drawing");
  expect_settled(doc::Drawing::new_metric(), "a new metric drawing");
  // One dimension, drawn by nothing but this program.
  doc::Drawing one = doc::Drawing::new_imperial();
  doc::Dimension dim;
  dim.kind = doc::DimKind{doc::DimKind::Linear{0}};
  dim.p13 = {0, 0, 0};
  dim.p14 = {4, 0, 0};
  dim.defpt = {4, 1.5, 0};
  ASSERT_TRUE(one.add(doc::Space::model(), doc::Common{}, std::move(dim)));
  expect_settled(one, "a new drawing with one dimension");
}

// One dimension whose picture another program drew, inserting arrowheads
// of a block of its own (make_resave_fixture.py).
TEST(ResaveCorpus, DimensionDrawnByAnotherProgramSettlesOnTheFirstSave) {
  const std::filesystem::path path = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "resave_dim_2018.dxf";
  expect_settled(test::open(test::file_bytes(path)), "resave_dim_2018.dxf");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
