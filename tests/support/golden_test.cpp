// The shared golden-file helper: what counts as equal, the diff it leaves,
// and the files it writes and clears.
#include "support/golden.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/file_io.hpp"

namespace kavrel::test {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

TEST(GoldenNumbers, NegativeZeroIsZeroAndNothingElseChanges) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"-0", "0"},
      {"x -0.000 y", "x 0.000 y"},
      {"(-0,-0.0)", "(0,0.0)"},
      {"-0.001", "-0.001"},
      {"-0e5", "-0e5"},      // an exponent: left alone
      {"a-0", "a-0"},        // part of a name
      {"10-0", "10-0"},      // a subtraction, not a sign
      {"-10", "-10"},
      {"--0", "-0"},         // the second '-' starts the number
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_numbers(c.in), c.out) << c.in;
}

TEST(GoldenDiff, ShowsOnlyTheChangedMiddleLines) {
  EXPECT_EQ(line_diff("a\nb\nc\nd\n", "a\nB\nC\nd\n"), "--- expected\n+++ actual\n@@ line 2 @@\n-b\n-c\n+B\n+C\n");
  EXPECT_EQ(line_diff("a\nb\n", "a\nb\nc\n"), "--- expected\n+++ actual\n@@ line 3 @@\n+c\n");
  // Two separate changes make two hunks; the equal lines between stay out.
  EXPECT_EQ(line_diff("a\nb\nc\nd\ne\n", "a\nB\nc\nd\nE\nf\n"),
            "--- expected\n+++ actual\n@@ line 2 @@\n-b\n+B\n@@ line 5 @@\n-e\n+E\n+f\n");
  // A line inserted early does not show every later line as changed.
  EXPECT_EQ(line_diff("1\n2\n3\n4\n5\n", "0\n1\n2\n3\n4\n6\n"),
            "--- expected\n+++ actual\n@@ line 1 @@\n+0\n@@ line 5 @@\n-5\n+6\n");
  const std::string many(500, '\n');
  EXPECT_NE(line_diff("", "x" + many, 10).find("more lines"), std::string::npos);
}

TEST(GoldenFiles, ADifferenceLeavesOutputAndDiffAndAMatchClearsThem) {
  const fs::path dir = fs::temp_directory_path() / ("kavrel_golden_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(write_file_atomic(dir / "expected.txt", std::string_view("one\ntwo -0.0\n")));

  const auto differs = matches_golden(dir, "one\nthree\n");
  EXPECT_FALSE(differs);
  EXPECT_NE(std::string(differs.message()).find("-two -0.0\n+three"), std::string::npos) << differs.message();
  EXPECT_EQ(*read_text_file_limited(dir / "actual.out", 1000), "one\nthree\n");
  EXPECT_TRUE(fs::exists(dir / "actual.diff"));

  EXPECT_TRUE(matches_golden(dir, "one\ntwo 0.0\n"));
  EXPECT_FALSE(fs::exists(dir / "actual.out"));
  EXPECT_FALSE(fs::exists(dir / "actual.diff"));

  // No reference yet: fails and leaves the output to be promoted.
  const auto missing = matches_golden(dir, "new\n", ".json");
  EXPECT_FALSE(missing);
  EXPECT_NE(std::string(missing.message()).find("cannot be read"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "actual.out"));
  fs::remove_all(dir);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::test
