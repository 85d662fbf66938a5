// Number text: the shortest decimal that reads back to the same double, fixed
// precision, and parsing that accepts a leading '+'.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

// Shortest round-trip decimal, never with an exponent and without a fraction
// when whole: 0.1 -> "0.1", 2.0 -> "2", 1e20 -> "100000000000000000000",
// 1e-7 -> "0.0000001", -0.0 -> "-0". NaN -> "NaN", infinities "inf"/"-inf".
std::string fmt_real(double v);
// The same for a single-precision value (shortest form of the float).
std::string fmt_real(float v);

// Debug form: shortest round-trip with at least one fractional digit, and an
// exponent outside 1e-4 <= |v| < 1e16: 2.0 -> "2.0", 1e16 -> "1e16",
// 1.5e-7 -> "1.5e-7", 0.0 -> "0.0".
std::string fmt_real_debug(double v);

// Fixed number of digits after the point, the exact binary value rounded with
// ties to even: fmt_fixed(0.125, 2) -> "0.12", fmt_fixed(2.5, 0) -> "2".
// NaN -> "NaN", infinities "inf"/"-inf". Precision is clamped to [0, 60].
std::string fmt_fixed(double v, int precision);

// Appends fmt_real(v) to out without a temporary string.
void append_real(std::string& out, double v);

// Parses a decimal real: optional sign ('+' or '-'), digits with an optional
// point (".5" and "5." are accepted), optional exponent; or "inf",
// "infinity", "nan" in any case. No blanks (trim first where blanks are
// allowed). A value too large gives an infinity, too small gives zero.
std::optional<double> parse_real(std::string_view s) noexcept;

// IEEE totalOrder as a strict weak order: -0.0 before +0.0, negative NaNs
// before everything and positive NaNs after everything.
constexpr bool total_less(double a, double b) noexcept {
  const auto key = [](double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

namespace detail {
std::optional<unsigned long long> parse_digits_u64(std::string_view digits) noexcept;
}

// Parses a decimal integer: optional sign ('+', or '-' for signed types),
// then one or more digits, nothing else; out of range gives no value.
template <std::integral I>
std::optional<I> parse_int(std::string_view s) noexcept {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (negative && !std::is_signed_v<I>) return std::nullopt;
  const auto mag = detail::parse_digits_u64(s);
  if (!mag) return std::nullopt;
  if constexpr (std::is_signed_v<I>) {
    using U = std::make_unsigned_t<I>;
    const auto max_pos = static_cast<unsigned long long>(static_cast<U>(std::numeric_limits<I>::max()));
    if (negative) {
      if (*mag > max_pos + 1) return std::nullopt;
      if (*mag == max_pos + 1) return std::numeric_limits<I>::min();
      return static_cast<I>(-static_cast<I>(*mag));
    }
    if (*mag > max_pos) return std::nullopt;
    return static_cast<I>(*mag);
  } else {
    if (*mag > static_cast<unsigned long long>(std::numeric_limits<I>::max())) return std::nullopt;
    return static_cast<I>(*mag);
  }
}

}  // namespace kavrel
