// Real DWG files of the corpus (the dwg/ folder beside dxf/) and the small
// fixtures committed under tests/data/dwg: each opens through the installed
// converter, and the program's model space holds as many entities as
// python3-ezdxf reads from the converter's DXF text.
#include "io/io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dwg/bridge.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::filesystem::path dwg_corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dwg";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dwg";
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(DwgCorpus, EveryFileOpensWithTheEntitiesEzdxfReads) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path fixtures = std::filesystem::path(KAVREL_TEST_DATA_DIR) / "dwg";
  for (const std::filesystem::path& dir : {dwg_corpus_dir(), fixtures}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().extension() == ".dwg") files.push_back(e.path());
    }
  }
  if (files.empty()) GTEST_SKIP() << "no DWG files in " << dwg_corpus_dir() << " or " << fixtures;
  ASSERT_TRUE(dwg::Converter::installed().present()) << "the DWG converter is not installed: run tools/setup";
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is missing: run tools/setup";
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = file_bytes(path);
    auto text = dwg::dwg_to_dxf_with(bytes, kMaxDwgBytes, kMaxDrawingFileBytes);
    ASSERT_TRUE(text) << text.error();
    auto d = read(bytes, path.string());
    ASSERT_TRUE(d) << d.error().display();
    const std::string counted = test::ezdxf_script(*text, "dwg_corpus", "print(len(d.modelspace()))");
    EXPECT_EQ(counted, std::to_string(d->model->size()) + "\n");
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
