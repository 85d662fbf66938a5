// Number formatting and parsing on std::to_chars / std::from_chars.
#include "base/number.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kavrel {

namespace {

// Splits the shortest scientific form "d.ddde±x" into its digits and decimal
// exponent: value = 0.DIGITS × 10^point.
struct Digits {
  char buf[32];
  int len = 0;
  int point = 0;  // position of the decimal point relative to the digits
};

template <class F>
Digits shortest_digits(F v) {
  std::array<char, 64> sci{};
  auto res = std::to_chars(sci.data(), sci.data() + sci.size(), v, std::chars_format::scientific);
  Digits d;
  const char* p = sci.data();
  const char* end = res.ptr;
  if (*p == '-') ++p;
  int exp = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') continue;
    d.buf[d.len++] = *p;
  }
  if (p < end && *p == 'e') {
    ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    for (; p < end; ++p) exp = exp * 10 + (*p - '0');
    if (neg) exp = -exp;
  }
  // Drop trailing zeros of the mantissa (to_chars's shortest form has none,
  // except for zero itself, which is the single digit 0).
  while (d.len > 1 && d.buf[d.len - 1] == '0') --d.len;
  d.point = exp + 1;
  return d;
}

bool append_non_finite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

template <class F>
void append_plain(std::string& out, F v) {
  if (append_non_finite(out, static_cast<double>(v))) return;
  if (std::signbit(v)) out.push_back('-');
  if (v == 0) {
    out.push_back('0');
    return;
  }
  const Digits d = shortest_digits(std::fabs(v));
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out.append(d.buf, static_cast<std::size_t>(d.len));
  } else if (d.point >= d.len) {
    out.append(d.buf, static_cast<std::size_t>(d.len));
    out.append(static_cast<std::size_t>(d.point - d.len), '0');
  } else {
    out.append(d.buf, static_cast<std::size_t>(d.point));
    out.push_back('.');
    out.append(d.buf + d.point, static_cast<std::size_t>(d.len - d.point));
  }
}

}  // namespace

void append_real(std::string& out, double v) { append_plain(out, v); }

std::string fmt_real(double v) {
  std::string out;
  append_plain(out, v);
  return out;
}

std::string fmt_real(float v) {
  std::string out;
  append_plain(out, v);
  return out;
}

std::string fmt_real_debug(double v) {
  std::string out;
  if (append_non_finite(out, v)) return out;
  if (std::signbit(v)) out.push_back('-');
  if (v == 0) {
    out += "0.0";
    return out;
  }
  const double a = std::fabs(v);
  if (a >= 1e-4 && a < 1e16) {
    append_plain(out, a);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  const Digits d = shortest_digits(a);
  out.push_back(d.buf[0]);
  if (d.len > 1) {
    out.push_back('.');
    out.append(d.buf + 1, static_cast<std::size_t>(d.len - 1));
  }
  out.push_back('e');
  out += std::to_string(d.point - 1);
  return out;
}

std::string fmt_fixed(double v, int precision) {
  std::string out;
  if (append_non_finite(out, v)) return out;
  if (precision < 0) precision = 0;
  if (precision > 60) precision = 60;
  // The exact binary value rounded to nearest, ties to even, as printf
  // gives it in the C locale, without printf's first call (its locale and
  // buffers cost a dimension's first drawing about a fifth of a
  // millisecond). The largest double takes 309 digits before the point.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  return std::string(buf, r.ptr);
}

namespace detail {

std::optional<unsigned long long> parse_digits_u64(std::string_view digits) noexcept {
  if (digits.empty()) return std::nullopt;
  unsigned long long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (v > (std::numeric_limits<unsigned long long>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace detail

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Checks the decimal grammar; from_chars accepts more (hex-free but with
// "nan(...)" payloads) and rejects a leading '+'.
bool is_decimal_real(std::string_view s) {
  std::size_t i = 0;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> parse_real(std::string_view s) noexcept {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (iequals_ascii(s, "inf") || iequals_ascii(s, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (iequals_ascii(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_real(s)) return std::nullopt;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset: tell overflow from underflow by the
    // decimal exponent of the first significant digit.
    long long exp10 = 0;
    std::size_t i = 0;
    long long lead = 0;  // digits before the point, ignoring leading zeros
    bool seen_nonzero = false;
    long long first_frac_nonzero = 0;
    for (; i < s.size() && s[i] != '.' && s[i] != 'e' && s[i] != 'E'; ++i) {
      if (s[i] != '0') seen_nonzero = true;
      if (seen_nonzero) ++lead;
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      long long pos = 0;
      for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        ++pos;
        if (!seen_nonzero && s[i] != '0') {
          seen_nonzero = true;
          first_frac_nonzero = pos;
        }
      }
    }
    if (i < s.size()) {
      ++i;
      bool eneg = false;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
      for (; i < s.size(); ++i) {
        if (exp10 < 100000000) exp10 = exp10 * 10 + (s[i] - '0');
      }
      if (eneg) exp10 = -exp10;
    }
    const long long magnitude = lead > 0 ? lead + exp10 : exp10 - first_frac_nonzero;
    return magnitude > 0 ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
  }
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace kavrel
