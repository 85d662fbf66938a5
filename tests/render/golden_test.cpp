// Golden display lists: every folder under tests/data/render with a
// scene.txt is built as its "build" lines say and the text dump compared
// with expected.txt (the shared golden helper).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/file_io.hpp"
#include "render/dump.hpp"
#include "render/space.hpp"
#include "scene.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// Turns each scene folder into one parameterised test: the folder names are gathered first, then
// each scene is parsed, rendered to text and compared. A new folder with a scene becomes a new
// test with no change here.
const fs::path kRoot = fs::path(KAVREL_TEST_DATA_DIR) / "render";

// Directory order is unspecified, so the names are sorted. They also serve as test names, which
// GoogleTest limits to letters, digits and underscores.
std::vector<std::string> cases() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(kRoot)) {
    if (entry.is_directory() && fs::exists(entry.path() / "scene.txt")) out.push_back(entry.path().filename());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string render_case(const test::Scene& scene) {
  std::string out;
  for (const test::BuildRequest& r : scene.builds) {
    // A fresh list per request keeps one build's primitives out of the next dump.
    DisplayList list;
    build_space(list, r.drawing ? *r.drawing : scene.drawing, r.space, r.options, r.plot);
    out += "== build " + r.label + "\n" + dump(list, 4);
  }
  return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpected) {
  const fs::path dir = kRoot / GetParam();
  const auto text = read_text_file_limited(dir / "scene.txt", 1 << 20);
  ASSERT_TRUE(text) << dir;
  const auto scene = test::parse_scene(*text);
  ASSERT_TRUE(scene) << GetParam() << ": " << scene.error();
  // Without a build the rendered text would be empty and the comparison would test nothing.
  ASSERT_FALSE(scene->builds.empty()) << GetParam() << ": no build line";
  EXPECT_TRUE(kavrel::test::matches_golden(dir, render_case(*scene)));
}

INSTANTIATE_TEST_SUITE_P(Render, Golden, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
