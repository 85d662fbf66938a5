// Small private helpers shared by the tag layer's sources (not installed for
// other modules).
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"

namespace kavrel::dxf::detail {

// The value of one hexadecimal digit of either case; -1 for any other byte.
constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool is_ascii_space(unsigned char c) noexcept { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Trims the Unicode White_Space set. ASCII blanks are stripped here; only a
// non-ASCII byte at either end sends the rest through the full set.
inline std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80)) {
    return trim_white_space(s);
  }
  return s;
}

// A decimal integer: an optional sign, then ASCII digits only, at least one,
// within the range of I. Short numbers (the common case) are read inline.
template <class I>
inline std::optional<I> parse_integer(std::string_view s) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  const std::size_t digits = s.size() - i;
  if (digits == 0 || digits > 18) return parse_int<I>(s);  // long: the general parser
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - static_cast<unsigned>('0');
    if (d > 9) return std::nullopt;
    v = v * 10 + d;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) return std::nullopt;
  return static_cast<I>(v);
}

// A real as parse_real reads it; plain decimals go straight to from_chars.
inline std::optional<double> parse_real_fast(std::string_view s) noexcept {
  const std::size_t lead = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (s.size() > lead && static_cast<unsigned>(s[lead] - '0') <= 9) {
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == s.data() + s.size()) return v;
  }
  return parse_real(s);
}

// A decimal integer, else a real truncated toward zero (saturating, NaN 0),
// else nothing. `s` is already trimmed.
inline std::optional<std::int64_t> parse_int_lenient(std::string_view s) noexcept {
  if (auto i = parse_integer<std::int64_t>(s)) return i;
  if (auto r = parse_real_fast(s)) return saturating_cast<std::int64_t>(*r);
  return std::nullopt;
}

}  // namespace kavrel::dxf::detail
