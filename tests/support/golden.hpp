// Golden files: one folder per case holding its input (where the case has
// one) and the reference ("expected" plus an extension); after a difference
// the text produced (actual.out) and a readable diff (actual.diff) lie beside
// them. tools/promote-goldens makes the outputs the new references; look at
// the diffs first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kavrel::test {

// Compares `actual` with <case_dir>/expected<ext>, both with numbers
// normalised (a negative zero is zero). A match removes stale outputs; a
// difference writes actual.out and actual.diff and fails with the first line
// that differs.
::testing::AssertionResult matches_golden(const std::filesystem::path& case_dir, std::string_view actual,
                                          std::string_view ext = ".txt");

// The text with every negative zero ("-0", "-0.000") written without its
// sign, so that a value rounding to zero from either side compares equal.
std::string normalise_numbers(std::string_view text);

// The changed lines of the two texts, one hunk per run of changes ("@@ line N
// @@" in the expected text, its "-" expected lines, then its "+" actual
// lines), at most `max_lines` changed lines in all.
std::string line_diff(std::string_view expected, std::string_view actual, std::size_t max_lines = 200);

}  // namespace kavrel::test
