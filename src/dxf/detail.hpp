// Small private helpers shared by the tag layer's sources (not installed for
// other modules).
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The number the eight bytes of `x` make as digits, the first byte the
// most significant, each byte already a digit's value (0 to 9): one
// multiply folds each pair of neighbours, and so on up.
constexpr std::uint64_t eight_digit_values(std::uint64_t x) noexcept {
  x = x * 10 + (x >> 8);
  return ((x & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
          ((x >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
         32;
}

// Appends the digits from p on to m (wrapping past 19 digits, which the
// caller counts and refuses); the first byte that is not a digit. Eight
// bytes are looked at a step: the digits among them up to the first other
// byte are read at once, so a number's integer part and fraction take a
// step or two each, however long.
[[gnu::always_inline]] inline const char* append_digits(const char* p, const char* end, std::uint64_t& m) noexcept {
  static constexpr std::uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, sizeof v);
      // Digits become their values; any other byte keeps a bit of 0xF0
      // or is 10 to 15, and either way sets its high bit here.
      const std::uint64_t x = v ^ 0x3030303030303030;
      const std::uint64_t other = (((x & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | x) & 0x8080808080808080;
      if (other == 0) {
        m = m * 100000000 + eight_digit_values(x);
        p += 8;
        continue;
      }
      const auto k = static_cast<unsigned>(std::countr_zero(other)) / 8;
      // The k digits moved up to the last bytes, zeros before them.
      if (k > 0) m = m * kTens[k] + eight_digit_values(x << (8 * (8 - k)));
      return p + k;
    }
  }
  for (; p != end && static_cast<unsigned>(*p - '0') <= 9; ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  return p;
}

// A plain decimal with or without a point ("-12.5", "0.0", "3."), the way
// nearly every real of a file is written, as the correctly rounded double
// (the value from_chars gives) in `out`; false for any other form, and for
// the few plain ones it leaves to from_chars. plain_decimal_prefix reads
// one from p on and gives where it stopped (null where it refused), so a
// tokenizer reads a value line's number without first looking for the
// line's end. (A flag and an out-parameter, not an optional: the optional
// came back through memory, and reloading it whole after its two parts
// were stored apart stalled every call.)
//
// Up to 15 digits, they make an integer below 2^53 and the power of ten, up
// to 10^15, is exact, so one division gives the nearest double. Up to 19
// digits (a double written at full precision), where long double holds 64
// bits of mantissa: the digits make an integer below 2^64 and the power of
// ten, up to 10^27, is exact there, so the quotient is the exact value
// rounded once to 64 bits; rounding that to a double gives the nearest
// double unless it fell exactly on the midpoint between two doubles (a
// point of the 64-bit grid, so the first rounding never crosses it), which
// is left to from_chars. The midpoint is seen in the quotient's own bits:
// the eleven below a double's 53 are 10000000000.
inline const char* plain_decimal_prefix(const char* p, const char* const end, double& out) noexcept {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p != end && *p == '-';
  p += negative ? 1 : 0;
  const char* const first = p;
  std::uint64_t m = 0;
  p = append_digits(p, end, m);
  // A leading digit is required (".5" goes the general way, as before).
  const auto whole = static_cast<std::size_t>(p - first);
  if (whole == 0) return nullptr;
  std::size_t after_point = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    p = append_digits(p, end, m);
    after_point = static_cast<std::size_t>(p - fraction);
  }
  const std::size_t digits = whole + after_point;
  if (digits <= 15) {
    const double v = static_cast<double>(m) / kTens[after_point];
    out = negative ? -v : v;
    return p;
  }
  if constexpr (std::numeric_limits<long double>::digits != 64 || sizeof(long double) < sizeof(std::uint64_t)) {
    return nullptr;
  } else {
    static constexpr long double kLongTens[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                                1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                                1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    if (digits > 19 || after_point >= std::size(kLongTens)) return nullptr;
    const long double q = static_cast<long double>(m) / kLongTens[after_point];
    // The 64-bit significand, its integer bit explicit, is the first eight
    // bytes of the x87 extended format.
    std::uint64_t significand;
    std::memcpy(&significand, &q, sizeof significand);
    if ((significand & 0x7FF) == 0x400) return nullptr;
    const double v = static_cast<double>(q);
    out = negative ? -v : v;
    return p;
  }
}

inline bool parse_plain_decimal(std::string_view s, double& out) noexcept {
  double v = 0;
  if (plain_decimal_prefix(s.data(), s.data() + s.size(), v) != s.data() + s.size()) return false;
  out = v;
  return true;
}

// A real as parse_real reads it; plain decimals go straight to from_chars.
inline std::optional<double> parse_real_fast(std::string_view s) noexcept {
  if (double plain = 0; parse_plain_decimal(s, plain)) return plain;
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
