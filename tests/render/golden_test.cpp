// Golden display lists: every folder under tests/data/render with a
// scene.txt is built as its "build" lines say and the text dump compared
// with expected.txt. A mismatch writes actual.out beside it;
// tests/data/render/promote.sh makes the outputs the new references.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/file_io.hpp"
#include "render/dump.hpp"
#include "render/space.hpp"
#include "scene.hpp"

namespace kavrel::render {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(KAVREL_TEST_DATA_DIR) / "render";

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
    DisplayList list;
    build_space(list, scene.drawing, r.space, r.options, r.plot);
    out += "== build " + r.label + "\n" + dump(list, 4);
  }
  return out;
}

// The first line that differs, both ways, for the failure message.
std::string first_difference(std::string_view expected, std::string_view actual) {
  std::size_t line = 1, i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
    if (expected[i] == '\n') ++line;
    ++i;
  }
  auto line_at = [](std::string_view s, std::size_t pos) {
    const std::size_t begin = s.rfind('\n', pos == 0 ? 0 : pos - 1);
    const std::size_t from = begin == std::string_view::npos || pos == 0 ? 0 : begin + 1;
    return s.substr(from, s.find('\n', from) - from).substr(0, 200);
  };
  return "line " + std::to_string(line) + "\n- " + std::string(line_at(expected, i)) + "\n+ " +
         std::string(line_at(actual, i));
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpected) {
  const fs::path dir = kRoot / GetParam();
  const auto text = read_text_file_limited(dir / "scene.txt", 1 << 20);
  ASSERT_TRUE(text) << dir;
  const auto scene = test::parse_scene(*text);
  ASSERT_TRUE(scene) << GetParam() << ": " << scene.error();
  ASSERT_FALSE(scene->builds.empty()) << GetParam() << ": no build line";
  const std::string actual = render_case(*scene);
  const auto expected = read_text_file_limited(dir / "expected.txt", 16 << 20);
  const fs::path out = dir / "actual.out";
  if (expected && *expected == actual) {
    std::error_code ec;
    fs::remove(out, ec);
    return;
  }
  ASSERT_TRUE(write_file_atomic(out, actual)) << out;
  ADD_FAILURE() << GetParam() << ": the display list differs from expected.txt; see " << out
                << " (tests/data/render/promote.sh accepts it)\n"
                << first_difference(expected ? *expected : std::string(), actual);
}

INSTANTIATE_TEST_SUITE_P(Render, Golden, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace kavrel::render
