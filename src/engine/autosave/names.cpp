// Autosave and lock file names.
#include "engine/autosave/names.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>

#include <unistd.h>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace kavrel::engine::autosave {

namespace {

// Builds session tags and autosave file names, and reads them and lock names back. file_name joins
// stem, tag and id with underscores in that order; parse_file_name cuts from the right, so a stem
// may hold underscores of its own. Both parsers leave the tag to is_session_tag and return slices
// of the caller's text, valid only while that text lives. The code keeps no state and touches no
// file.
constexpr std::size_t kMaxStemChars = 80;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_lower_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f'); }

bool keeps(char32_t c) noexcept {
  return c == U' ' || c == U'.' || c == U'-' || c == U'_' || c == U'(' || c == U')' || is_alphanumeric(c);
}

std::string_view trim_dots(std::string_view s) noexcept {
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

// Digits only (no sign, no blanks), within 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view digits) noexcept {
  std::uint64_t v = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With d = 5 the bound
    // is 1844674407370955161, so 18446744073709551615 still fits; a final 6 lowers the bound by
    // one and the number is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::string make_session_tag() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // Process 4711 at 255 ms gives "4711-ff". A clock set before the epoch counts as 0.
  return fmt::format("{}-{:x}", static_cast<long long>(::getpid()), static_cast<unsigned long long>(ms < 0 ? 0 : ms));
}

bool is_session_tag(std::string_view text) noexcept {
  // Cuts at the first dash; a second one lands in the hex part and fails there. No underscore
  // passes either, which lets parse_file_name split on them.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view digits = text.substr(0, dash);
  const std::string_view hex = text.substr(dash + 1);
  if (digits.empty() || digits.size() > 10 || hex.empty() || hex.size() > 32) return false;
  for (const char c : digits) {
    if (!is_digit(c)) return false;
  }
  for (const char c : hex) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

std::string file_name(std::string_view title, std::string_view tag, std::uint64_t id) {
  // Invalid bytes become U+FFFD first, which is then replaced like any other
  // character that is not kept.
  const std::string text = utf8_lossy(title);
  std::string mapped;
  std::size_t pos = 0;
  std::size_t chars = 0;
  // Counts code points, not bytes, so a multi-byte letter is never cut in half.
  while (pos < text.size() && chars < kMaxStemChars) {
    const std::size_t start = pos;
    const auto c = utf8_next(text, pos);
    if (!c) break;
    if (keeps(*c)) {
      mapped.append(text, start, pos - start);
    } else {
      mapped.push_back('-');
    }
    ++chars;
  }
  // Until neither end has a blank or a dot: " . name . " is "name", and a
  // title of dots and blanks alone leaves nothing.
  std::string_view stem = mapped;
  // Starting one above the size forces a first pass; the loop ends when a pass removes nothing. ".
  // a" needs two: the dot goes first, then the blank it shielded.
  for (std::size_t before = stem.size() + 1; stem.size() != before;) {
    before = stem.size();
    stem = trim_dots(trim_white_space(stem));
  }
  if (stem.empty()) stem = "Drawing";
  return fmt::format("{}_{}_{}.{}", stem, tag, id, kExtension);
}

std::optional<ParsedName> parse_file_name(std::string_view name) noexcept {
  constexpr std::string_view kDotExt = ".sv$";
  if (!name.ends_with(kDotExt)) return std::nullopt;
  const std::string_view rest = name.substr(0, name.size() - kDotExt.size());
  // "a_b_4711-ff_3.sv$" yields id 3, then tag "4711-ff", then stem "a_b".
  const std::size_t last = rest.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view id_text = rest.substr(last + 1);
  // parse_u64 would read an empty text as 0.
  if (id_text.empty()) return std::nullopt;
  for (const char c : id_text) {
    if (!is_digit(c)) return std::nullopt;
  }
  const auto id = parse_u64(id_text);
  if (!id) return std::nullopt;
  const std::string_view front = rest.substr(0, last);
  const std::size_t second = front.rfind('_');
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view tag = front.substr(second + 1);
  if (!is_session_tag(tag)) return std::nullopt;
  const std::string_view stem = front.substr(0, second);
  if (stem.empty()) return std::nullopt;
  return ParsedName{stem, tag, *id};
}

std::optional<std::string_view> parse_lock_name(std::string_view name) noexcept {
  constexpr std::string_view kLock = ".lock";
  if (!name.ends_with(kLock)) return std::nullopt;
  const std::string_view tag = name.substr(0, name.size() - kLock.size());
  if (!is_session_tag(tag)) return std::nullopt;
  return tag;
}

}  // namespace kavrel::engine::autosave
