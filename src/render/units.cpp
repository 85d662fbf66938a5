// Dimension numbers as text (see units.hpp).
#include "render/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <fmt/format.h>

#include "base/number.hpp"
#include "base/saturate.hpp"

namespace kavrel::render::units {
namespace {

// Turns lengths and angles into dimension text without keeping any state between calls.
// format_linear cleans the value, applies the rounding increment and then picks a unit form. The
// decimal, scientific and engineering forms get their digits from format_decimal, the
// architectural and fractional ones from mixed, and both forms with feet are joined by
// feet_inches. Rounding comes before any split into feet, degrees or exponent, so a carry reaches
// the larger unit. Values that are not finite are written as zero.
constexpr double kStepCap = 9e15;

bool only_zero_chars(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || c == '.' || c == '0'; });
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_away(double v) { return std::round(v); }

struct Mixed {
  std::string text;
  bool zero = false;
  bool fraction_only = false;  // a fraction under one: no whole number in front
};

// Whole number and fraction in steps of 1/2^p.
Mixed mixed(std::uint8_t p, std::uint8_t fraction_format, double x) {
  const std::int64_t d = std::int64_t{1} << std::min<int>(p, 8);
  // The cap lies below 2^53, so the steps stay exact as a double and fit the integer below; an
  // overflowing product ends at the cap.
  const double scaled = std::clamp(round_away(x * static_cast<double>(d)), -kStepCap, kStepCap);
  const std::int64_t n = saturating_cast<std::int64_t>(scaled);
  const std::int64_t w = n / d;
  const std::int64_t r = n % d;
  if (r == 0) return {fmt::format("{}", w), w == 0};
  // With p = 4 and x = 2.375, d is 16 and n is 38, so w = 2 and r = 6; dividing by the gcd 2
  // leaves 3/8. Callers pass x without a sign, so r is never negative.
  const std::int64_t g = std::gcd(r, d);
  const std::int64_t num = r / g, den = d / g;
  std::string frac;
  switch (fraction_format) {
    case 1:
      frac = fmt::format("\\S{}#{};", num, den);
      break;
    case 2:
      frac = fmt::format("{}/{}", num, den);
      break;
    default:
      frac = fmt::format("\\S{}/{};", num, den);
      break;
  }
  if (w == 0) return {frac, false, true};
  // An unstacked fraction needs the space, or 2 and 3/8 would read as 23/8.
  if (fraction_format == 2) return {fmt::format("{} {}", w, frac), false};
  return {fmt::format("{}{}", w, frac), false};
}

// Zero feet are hidden when the two low bits are 0 or 3, and written when they are 1 or 2.
bool feet_shown(std::int64_t feet, std::uint8_t z) { return !(feet == 0 && ((z & 3) == 0 || (z & 3) == 3)); }

std::string feet_inches(bool negative, std::int64_t feet, std::string_view inch_text, bool inches_zero,
                        std::uint8_t z) {
  const bool show_feet = feet_shown(feet, z);
  // Zero inches go only if feet are written, so the text is never empty: with z = 0, 48 inches
  // give 4' and 0 gives 0".
  const bool show_inches = !(inches_zero && (z & 1) == 0 && show_feet);
  std::string out;
  if (negative && !(feet == 0 && inches_zero)) out += '-';
  if (show_feet) {
    out += fmt::format("{}'", feet);
    if (show_inches) out += '-';
  }
  if (show_inches) {
    out += inch_text;
    out += '"';
  }
  return out;
}

double round_to(double v, int places) {
  const double k = std::pow(10.0, places);
  return round_away(v * k) / k;
}

}  // namespace

std::string format_decimal(std::uint8_t precision, std::uint8_t flags, std::string_view separator, double value) {
  if (!std::isfinite(value)) value = 0;
  const int p = std::min<int>(precision, 8);
  std::string s = fmt_fixed(value, p);
  // A small negative value can round to "-0.00"; the sign is dropped when no other digit is left.
  if (!s.empty() && s.front() == '-' && only_zero_chars(s)) s.erase(0, 1);
  // Only digits after a point may go; without this test "100" would shrink to "1".
  if ((flags & 8) != 0 && s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if ((flags & 4) != 0) {
    if (s.size() >= 2 && s.starts_with("0.")) {
      s.erase(0, 1);
    } else if (s.starts_with("-0.")) {
      s = std::string("-").append(std::string_view(s).substr(2));
    }
  }
  if (s.empty() || s == "-") s.assign(1, '0');
  // The separator is put in last because the steps above search for a point.
  if (separator.empty() || separator == ".") return s;
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '.') {
      out += separator;
    } else {
      out += c;
    }
  }
  return out;
}

std::string format_linear(const LinearFormat& f, double v) {
  if (!std::isfinite(v)) v = 0;
  if (std::isfinite(f.round) && f.round > 0) v = round_away(v / f.round) * f.round;
  // Dividing by a tiny increment can overflow, so the result is tested again.
  if (!std::isfinite(v)) v = 0;
  const std::uint8_t p = std::min<std::uint8_t>(f.precision, 8);
  const std::string_view sep = f.decimal_separator;
  switch (f.unit) {
    case 1: {
      const std::uint8_t z = f.zero_suppression & 8;
      // Zero has no logarithm and is answered before the exponent is computed.
      if (v == 0) return format_decimal(p, z, sep, 0) + "E+00";
      int e = saturating_cast<std::int32_t>(std::floor(std::log10(std::fabs(v))));
      double m = v / std::pow(10.0, e);
      // Rounding can push the mantissa to 10: 9999.99 with two places has e = 3 and m = 9.99999,
      // which would print as 10.00E+03. The shift makes it 1.00E+04.
      if (std::fabs(round_to(m, p)) >= 10) {
        m /= 10;
        ++e;
      }
      return fmt::format("{}E{}{:02}", format_decimal(p, z, sep, m), e >= 0 ? '+' : '-', std::abs(e));
    }
    case 3: {
      // Rounding before the split turns 11.999 with two places into 1' instead of 12.00".
      const double a = round_to(std::fabs(v), p);
      const double feet = std::floor(a / 12 + 1e-12);
      const double inches = std::max(a - 12 * feet, 0.0);
      const std::string inch = format_decimal(p, f.zero_suppression & 12, sep, inches);
      // Less than half of the last shown place counts as zero, which is 0.005 for two places.
      const bool zero = inches < 0.5 / std::pow(10.0, p);
      return feet_inches(v < 0, saturating_cast<std::int64_t>(feet), inch, zero, f.zero_suppression);
    }
    case 4: {
      const std::int64_t d = std::int64_t{1} << p;
      const double scaled = std::min(round_away(std::fabs(v) * static_cast<double>(d)), kStepCap);
      const std::int64_t n = saturating_cast<std::int64_t>(scaled);
      // Feet are split off in whole steps: 54.25 with p = 2 is 217 steps of a quarter, 48 to the
      // foot, so 4 feet and 25 steps, or 6.25 inches, remain.
      const std::int64_t feet = n / (12 * d);
      const double inches = static_cast<double>(n - 12 * d * feet) / static_cast<double>(d);
      Mixed m = mixed(p, f.fraction_format, inches);
      // Only inches that are exactly zero go: after the feet a fraction keeps
      // its whole 0 (4'-0 1/4"), as drawings of other programs show it.
      if (m.fraction_only && feet_shown(feet, f.zero_suppression)) {
        m.text.insert(0, f.fraction_format == 2 ? "0 " : "0");
      }
      return feet_inches(v < 0, feet, m.text, m.zero, f.zero_suppression);
    }
    case 5: {
      const Mixed m = mixed(p, f.fraction_format, std::fabs(v));
      if (v < 0 && m.text != "0") {
        std::string out(1, '-');
        out.append(m.text);
        return out;
      }
      return m.text;
    }
    default:
      // Unit 2 and every value without a case of its own end here.
      return format_decimal(p, f.zero_suppression, sep, v);
  }
}

std::string format_angle(std::uint8_t unit, std::uint8_t precision, std::uint8_t flags, double a) {
  if (!std::isfinite(a)) a = 0;
  const double deg = a * 57.29577951308232;
  switch (unit) {
    case 1: {
      const std::int64_t step = precision == 0 ? 3600 : precision <= 2 ? 60 : 1;
      // Whole steps are counted first so that a carry works: 29.9999 degrees in minutes is 1800
      // steps, or 30 degrees 0 minutes. Negative angles become 0 in this form.
      const std::int64_t q = std::max<std::int64_t>(saturating_round<std::int64_t>(deg * 3600 / static_cast<double>(step)), 0);
      const std::int64_t s = q > INT64_MAX / step ? INT64_MAX : q * step;
      const std::int64_t d = s / 3600, m = (s / 60) % 60, sec = s % 60;
      if (precision == 0) return fmt::format("{}\u00b0", d);
      if (precision <= 2) return fmt::format("{}\u00b0{}'", d, m);
      return fmt::format("{}\u00b0{}'{}\"", d, m, sec);
    }
    case 2:
      return format_decimal(precision, flags, ".", deg / 0.9) + "g";
    case 3:
      return format_decimal(precision, flags, ".", a) + "r";
    default:
      return format_decimal(precision, flags, ".", deg) + "\u00b0";
  }
}

}  // namespace kavrel::render::units
