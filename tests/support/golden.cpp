#include "support/golden.hpp"

#include <cctype>
#include <vector>

#include "base/file_io.hpp"

namespace kavrel::test {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
      while (j < text.size() && (is_digit(text[j]) || (text[j] == '.' && !dot))) {
        if (text[j] == '.') dot = true;
        else if (text[j] != '0') zero = false;
        ++j;
      }
      const bool exponent = j < text.size() && (text[j] == 'e' || text[j] == 'E');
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
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  std::string out = "--- expected\n+++ actual\n@@ line " + std::to_string(head + 1) + " @@\n";
  auto hunk = [&](const std::vector<std::string_view>& lines, char sign) {
    const std::size_t end = lines.size() - tail;
    for (std::size_t i = head; i < end && i < head + max_lines; ++i) {
      out += sign;
      out += lines[i];
      out += '\n';
    }
    if (end > head + max_lines) out += sign + std::string(" … ") + std::to_string(end - head - max_lines) + " more lines\n";
  };
  hunk(a, '-');
  hunk(b, '+');
  return out;
}

::testing::AssertionResult matches_golden(const fs::path& case_dir, std::string_view actual, std::string_view ext) {
  const fs::path ref = case_dir / ("expected" + std::string(ext));
  const fs::path out = case_dir / "actual.out";
  const fs::path diff = case_dir / "actual.diff";
  const auto expected = read_text_file_limited(ref, 64 << 20);
  if (expected && normalise_numbers(*expected) == normalise_numbers(actual)) {
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(diff, ec);
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure();
  if (!expected) failure << ref.string() << " cannot be read\n";
  const std::string d = line_diff(expected ? *expected : std::string(), actual);
  for (const auto& [path, text] : {std::pair{out, actual}, std::pair{diff, std::string_view(d)}}) {
    if (auto written = write_file_atomic(path, text); !written) {
      return failure << path.string() << " cannot be written: " << written.error();
    }
  }
  return failure << case_dir.filename().string() << " differs from its reference; see " << diff.string()
                 << " (tools/promote-goldens accepts " << out.filename().string() << ")\n"
                 << d.substr(0, 1200);
}

}  // namespace kavrel::test
