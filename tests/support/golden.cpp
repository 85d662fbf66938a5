/*
 * Compares text a test produced with a stored reference and, when they differ, leaves the output
 * and a diff in the case's folder. Equality is decided on copies with negative zeros normalised,
 * but the diff and the saved output use the texts as they are. The diff works on views into both
 * texts and copies lines only into its result.
 */
#include "support/golden.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "base/file_io.hpp"

namespace kavrel::test {

namespace fs = std::filesystem;

namespace {

// Takes any char value, where std::isdigit needs a cast to unsigned char first.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The views point into `s`, which must outlive them. A final newline adds no empty line: "a\nb\n"
// gives two lines, as "a\nb" does.
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    const std::size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

std::string normalise_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A '-' that starts a number (not after a digit, letter or dot) whose
    // digits are all zero is dropped.
    const bool starts = c == '-' && (i == 0 || !(is_digit(text[i - 1]) || std::isalpha(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.'));
    if (starts && i + 1 < text.size() && is_digit(text[i + 1])) {
      std::size_t j = i + 1;
      bool zero = true, dot = false;
      // Takes at most one dot, so the scan ends at the second dot of something like 0.0.1.
      while (j < text.size() && (is_digit(text[j]) || (text[j] == '.' && !dot))) {
        if (text[j] == '.') dot = true;
        else if (text[j] != '0') zero = false;
        ++j;
      }
      const bool exponent = j < text.size() && (text[j] == 'e' || text[j] == 'E');
      // Skips the sign alone; the following rounds copy the digits, so "-0.000" becomes "0.000".
      if (zero && !exponent) continue;
    }
    out += c;
  }
  return out;
}

std::string line_diff(std::string_view expected, std::string_view actual, std::size_t max_lines) {
  const auto a = lines_of(expected), b = lines_of(actual);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // Bounded by what the head left over, so no line counts in both. For "x" against "x\nx" the head
  // takes 1, the tail 0, and one added line remains.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

  // One hunk per run of changes, found through the longest common
  // subsequence of the differing middle; a middle too large for the table
  // (4M cells) shows as one hunk.
  struct Hunk {
    std::size_t line;  // in the expected text, from 1
    std::vector<std::string_view> removed, added;
  };
  std::vector<Hunk> hunks;
  // `i` counts from the end of the common head, hence head + i + 1. The reference holds only until
  // the next hunk is pushed, so callers use it at once.
  auto hunk_at = [&](std::size_t i, bool fresh) -> Hunk& {
    if (fresh || hunks.empty()) hunks.push_back(Hunk{head + i + 1, {}, {}});
    return hunks.back();
  };
  if (n * m <= 4'000'000) {
    // lcs[i][j]: the common subsequence length of a[head+i..] and b[head+j..].
    std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
    // Filled from the end, since a cell reads its neighbours at i + 1 and j + 1; the extra last
    // row and column stay 0.
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    bool in_hunk = false;
    // Walks the table from the start. An equal line closes the hunk, and a tie goes to the
    // removal, so a replaced line is taken out before its successor is added.
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        ++i, ++j;
        in_hunk = false;
      } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
        hunk_at(i, !in_hunk).removed.push_back(a[head + i]);
        ++i;
        in_hunk = true;
      } else {
        hunk_at(i, !in_hunk).added.push_back(b[head + j]);
        ++j;
        in_hunk = true;
      }
    }
  } else {
    // `n` or `m` may be large here, so the whole middle goes in without looking for equal lines.
    Hunk& h = hunk_at(0, true);
    h.removed.assign(a.begin() + static_cast<std::ptrdiff_t>(head), a.end() - static_cast<std::ptrdiff_t>(tail));
    h.added.assign(b.begin() + static_cast<std::ptrdiff_t>(head), b.end() - static_cast<std::ptrdiff_t>(tail));
  }

  std::string out = "--- expected\n+++ actual\n";
  // Only changed lines count towards the limit, not hunk headings. With a limit of 10, one hunk of
  // 500 added lines shows 10 and reports 490 more.
  std::size_t shown = 0, left = 0;
  for (const Hunk& h : hunks) {
    if (shown >= max_lines) {
      left += h.removed.size() + h.added.size();
      continue;
    }
    out += "@@ line " + std::to_string(h.line) + " @@\n";
    for (const auto& [lines, sign] : {std::pair{&h.removed, '-'}, std::pair{&h.added, '+'}}) {
      for (const std::string_view line : *lines) {
        if (shown >= max_lines) {
          ++left;
          continue;
        }
        out += sign;
        out += line;
        out += '\n';
        ++shown;
      }
    }
  }
  if (left > 0) out += "… " + std::to_string(left) + " more lines\n";
  return out;
}

::testing::AssertionResult matches_golden(const fs::path& case_dir, std::string_view actual, std::string_view ext) {
  const fs::path ref = case_dir / ("expected" + std::string(ext));
  const fs::path out = case_dir / "actual.out";
  const fs::path diff = case_dir / "actual.diff";
  const auto expected = read_text_file_limited(ref, 64 << 20);
  if (expected && normalise_numbers(*expected) == normalise_numbers(actual)) {
    // With an error_code, remove does not throw, and the result is ignored: the outputs are often
    // not there.
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(diff, ec);
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure();
  if (!expected) failure << ref.string() << " cannot be read\n";
  // An unreadable reference counts as empty text, so the diff shows every line as added and both
  // outputs are still written.
  const std::string d = line_diff(expected ? *expected : std::string(), actual);
  for (const auto& [path, text] : {std::pair{out, actual}, std::pair{diff, std::string_view(d)}}) {
    // A failed write ends the comparison here, with its reason in place of the diff.
    if (auto written = write_file_atomic(path, text); !written) {
      return failure << path.string() << " cannot be written: " << written.error();
    }
  }
  return failure << case_dir.filename().string() << " differs from its reference; see " << diff.string()
                 << " (tools/promote-goldens accepts " << out.filename().string() << ")\n"
                 << d.substr(0, 1200);
}

}  // namespace kavrel::test
