// Reading and writing distances and angles in the drawing's unit forms.
#include "engine/units.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/header.hpp"

namespace kavrel::engine {
namespace {

// Also the minute mark in parse_dms, as kInchMark is also the second mark there; what a mark means
// depends on which reader meets it.
constexpr char kFootMark = '\'';
constexpr char kInchMark = '"';

std::string_view trim(std::string_view s) noexcept { return trim_white_space(s); }

// Strips the whole run of c and not just one, so 6" and 6"" leave the same text.
std::string_view trim_end_char(std::string_view s, char c) noexcept {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

std::string_view trim_start_char(std::string_view s, char c) noexcept {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}

// The last gate of the readers: parse_real accepts inf and nan, and sums or products can overflow,
// so results pass through here before a caller may use them as coordinates.
std::optional<double> finite_or_none(double v) noexcept {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Splits at runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < s.size()) {
    // utf8_next moves pos past the character, so its start is kept to end the piece before the
    // blank. A byte sequence that does not decode counts as part of a piece, not as a separator.
    const std::size_t at = pos;
    const auto c = utf8_next(s, pos);
    const bool blank = c && is_white_space(*c);
    if (blank) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// The upper bound also limits the denominators of format_distance: 1 << 8 gives 256 at most.
int clamp_precision(int p) noexcept { return std::clamp(p, 0, 8); }

// A whole-valued double as digits ("12", never "12.0" or an exponent).
std::string whole(double v) { return fmt_real(v); }

// " r/den" reduced to lowest terms, or nothing when r is 0.
std::string fraction_suffix(std::int64_t r, std::int64_t den) {
  // The leading space sets the fraction off from the whole number written before it. With r = 8
  // and den = 16 the divisor is 8 and the result is " 1/2".
  if (r == 0) return {};
  const std::int64_t g = std::gcd(r, den);
  std::string out(1, ' ');
  out += std::to_string(r / g);
  out += '/';
  out += std::to_string(den / g);
  return out;
}

// Upper-case exponential form with `decimals` in the mantissa and a plain
// exponent: 1.2345E3, 1.25E-3.
std::string format_scientific(double v, int decimals) {
  // Expects a finite v, which format_distance checks first: inf or nan would print without the "e"
  // that the split below relies on. With at most 8 decimals the text fits the buffer easily.
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, decimals);
  const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const std::size_t e = text.find('e');
  std::string out(text.substr(0, e));
  out.push_back('E');
  std::string_view exp = text.substr(e + 1);
  bool negative = false;
  if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) {
    negative = exp.front() == '-';
    exp.remove_prefix(1);
  }
  // Drops the padding of the exponent: "e+03" becomes "E3" and "e-03" becomes "E-3". An exponent
  // of "00" is stripped to nothing and put back as "0".
  exp = trim_start_char(exp, '0');
  if (exp.empty()) exp = "0";
  if (negative) out.push_back('-');
  out += exp;
  return out;
}

}  // namespace

// [SECTION] Angle settings

AngleSettings AngleSettings::from_header(const doc::Header& header) {
  AngleSettings s;
  if (const doc::HVal* v = header.get("AUNITS")) {
    if (const auto* i = v->if_int()) {
      // Clamped while still 64 bits wide, so a huge value cannot wrap round into one of the known
      // forms when narrowed; it stays unknown and reads as decimal degrees.
      s.aunits = static_cast<int>(std::clamp<std::int64_t>(*i, INT32_MIN, INT32_MAX));
    }
  }
  if (const doc::HVal* v = header.get("ANGBASE")) {
    // The base may be held as an integer, a real or text. Text that does not parse leaves it
    // empty, and the default of 0 stays.
    std::optional<double> base;
    if (const auto* i = v->if_int()) base = static_cast<double>(*i);
    if (const auto* r = v->if_real()) base = *r;
    if (const auto* t = v->if_str()) base = parse_real(trim(*t));
    if (base && std::isfinite(*base)) s.angbase = *base;
  }
  if (const doc::HVal* v = header.get("ANGDIR")) {
    if (const auto* i = v->if_int()) s.clockwise = *i != 0;
  }
  return s;
}

std::optional<double> AngleSettings::direction(std::string_view text) const {
  const std::string_view t = trim(text);
  // The longer prefix must be tested first, since "<<<" also starts with "<<".
  if (t.starts_with("<<<")) {
    const units::ParsedAngle a = units::parse_units(t.substr(3), aunits);
    if (a.kind == units::ParsedAngle::Kind::None) return std::nullopt;
    return a.radians;
  }
  if (t.starts_with("<<")) {
    // The degrees form only decides how a bare number reads. A suffix still wins, so "<<50g" is 50
    // grads, or 45 degrees.
    const units::ParsedAngle a = units::parse_units(t.substr(2), kAunitsDegrees);
    if (a.kind == units::ParsedAngle::Kind::None) return std::nullopt;
    return a.radians;
  }
  const units::ParsedAngle a = units::parse_units(t, aunits);
  switch (a.kind) {
    case units::ParsedAngle::Kind::None:
      return std::nullopt;
    case units::ParsedAngle::Kind::Absolute:
      return a.radians;
    case units::ParsedAngle::Kind::Relative:
      // With a base of 90 degrees and a typed 30, the direction is 120 degrees, or 60 when
      // clockwise. The sum is not brought back into one turn.
      return finite_or_none(clockwise ? angbase - a.radians : angbase + a.radians);
  }
  // Each Kind returns above; a new one needs its own case, as reaching this point is undefined
  // behaviour.
  std::unreachable();
}

namespace units {

// [SECTION] Reading

std::optional<double> parse_mixed(std::string_view token) {
  const std::size_t slash = token.find('/');
  if (slash == std::string_view::npos) return parse_real(token);
  const auto num = parse_real(trim(token.substr(0, slash)));
  const auto den = parse_real(trim(token.substr(slash + 1)));
  // Only a zero divisor is refused here. The quotient may still be infinite or nan, which
  // parse_distance catches at its end.
  if (!num || !den || *den == 0) return std::nullopt;
  return *num / *den;
}

std::optional<double> parse_distance(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  // Plain numbers go first, so signs and exponents such as "-1e3" never reach the feet and inches
  // below. A plain inf or nan is refused at once.
  if (const auto plain = parse_real(t)) return finite_or_none(*plain);

  // The sign is taken off and applied to the total, so -5'-6" is -(60 + 6) = -66 and not -60 + 6.
  const bool negative = t.front() == '-';
  if (negative) t = trim(t.substr(1));

  double total = 0;
  std::string_view rest = t;
  if (const std::size_t foot = t.find(kFootMark); foot != std::string_view::npos) {
    const auto feet = parse_real(trim(t.substr(0, foot)));
    if (!feet) return std::nullopt;
    total = *feet * 12;
    // A hyphen right after the foot mark is a separator, not a minus. For 5'-6 1/2" the total is
    // 60 so far and the rest is 6 1/2".
    rest = trim(trim_start_char(t.substr(foot + 1), '-'));
  }

  rest = trim(trim_end_char(rest, kInchMark));
  if (!rest.empty()) {
    const auto tokens = split_white_space(rest);
    std::optional<double> inches;
    // One token is a number or a fraction, two are a whole number and a fraction (6 + 1/2 = 6.5);
    // more than two leave inches empty and the text is refused. No inches at all is fine: 5' is
    // 60.
    if (tokens.size() == 1) {
      inches = parse_mixed(tokens[0]);
    } else if (tokens.size() == 2) {
      const auto whole_part = parse_real(tokens[0]);
      const auto frac_part = parse_mixed(tokens[1]);
      if (whole_part && frac_part) inches = *whole_part + *frac_part;
    }
    if (!inches) return std::nullopt;
    total += *inches;
  }
  return finite_or_none(negative ? -total : total);
}

std::optional<double> parse_dms(std::string_view text) {
  std::string_view t = trim(text);
  const bool negative = !t.empty() && t.front() == '-';
  if (negative) t = trim(t.substr(1));

  // Without a "d", find gives npos and substr takes the whole text, which is how plain degrees are
  // read. parse_units lowers the case before it calls this.
  const std::size_t d = t.find('d');
  const auto degrees = parse_real(trim(t.substr(0, d)));
  if (!degrees) return std::nullopt;
  double value = *degrees;

  if (d != std::string_view::npos) {
    const std::string_view after = trim(t.substr(d + 1));
    if (!after.empty()) {
      // Without a minute mark all that follows the "d" is minutes, so 45d30 is 45.5 while 45d15"
      // is refused. Minutes left empty before the mark count as 0. Nothing limits minutes or
      // seconds to 60: 10d90 is 11.5.
      const std::size_t apos = after.find(kFootMark);
      const std::string_view minutes_text = trim(after.substr(0, apos));
      if (!minutes_text.empty()) {
        const auto minutes = parse_real(minutes_text);
        if (!minutes) return std::nullopt;
        value += *minutes / 60;
      }
      if (apos != std::string_view::npos) {
        // Not trimmed again once the quotes are gone: 15 " is not seconds.
        const std::string_view seconds_text = trim_end_char(trim(after.substr(apos + 1)), kInchMark);
        if (!seconds_text.empty()) {
          const auto seconds = parse_real(seconds_text);
          if (!seconds) return std::nullopt;
          value += *seconds / 3600;
        }
      }
    }
  }
  return finite_or_none(negative ? -value : value);
}

ParsedAngle parse_units(std::string_view text, int aunits) {
  const std::string t = ascii_lowercase(trim(text));
  if (t.empty()) return ParsedAngle::none();
  const std::string_view s = t;

  const auto relative_degrees = [](double deg) {
    const double r = deg * kRadiansPerDegree;
    return std::isfinite(r) ? ParsedAngle::relative(r) : ParsedAngle::none();
  };

  // A suffix overrides aunits and settles the matter: if the rest is not a number, no later form
  // is tried. 100g is 100 * 0.9 = 90 degrees.
  if (s.ends_with('g')) {
    const auto v = parse_real(trim(s.substr(0, s.size() - 1)));
    return v ? relative_degrees(*v * 0.9) : ParsedAngle::none();
  }
  if (s.ends_with('r')) {
    const auto v = parse_real(trim(s.substr(0, s.size() - 1)));
    return v && std::isfinite(*v) ? ParsedAngle::relative(*v) : ParsedAngle::none();
  }
  if ((s.front() == 'n' || s.front() == 's') && s.size() > 1 && (s.back() == 'e' || s.back() == 'w')) {
    if (const auto a = parse_dms(trim(s.substr(1, s.size() - 2)))) {
      const bool north = s.front() == 'n';
      const bool east = s.back() == 'e';
      // A bearing turns from north (90) or south (270) towards east or west: n45d30'e is 90 - 45.5
      // = 44.5 degrees, s30w is 270 - 30 = 240. It is returned as absolute so that direction()
      // leaves out the angle base.
      const double deg = north ? (east ? 90 - *a : 90 + *a) : (east ? 270 + *a : 270 - *a);
      const double r = deg * kRadiansPerDegree;
      return std::isfinite(r) ? ParsedAngle::absolute(r) : ParsedAngle::none();
    }
  }
  // Must come before parse_dms, which also takes a plain number but would read it as degrees even
  // when aunits asks for grads or radians.
  if (const auto v = parse_real(s)) {
    if (aunits == kAunitsGrads) return relative_degrees(*v * 0.9);
    if (aunits == kAunitsRadians) return std::isfinite(*v) ? ParsedAngle::relative(*v) : ParsedAngle::none();
    return relative_degrees(*v);
  }
  if (const auto deg = parse_dms(s)) return relative_degrees(*deg);
  return ParsedAngle::none();
}

// [SECTION] Writing

std::string format_distance(int lunits, int precision, double value) {
  if (!std::isfinite(value)) return "0";
  const int p = clamp_precision(precision);

  if (lunits == kLunitsScientific) return format_scientific(value, p);
  if (lunits != kLunitsEngineering && lunits != kLunitsArchitectural && lunits != kLunitsFractional) {
    return fmt_fixed(value, p);
  }

  // The sign is written once and the rest works on the magnitude, so the remainders below are
  // never negative.
  std::string out = value < 0 ? "-" : "";
  const double a = std::fabs(value);

  if (lunits == kLunitsEngineering) {
    // fmod is exact, so the inches always lie in [0, 12) and the feet are whole.
    double inches = std::fmod(a, 12.0);
    double feet = std::round((a - inches) / 12);
    // The carry is decided on the rounded text, not on the value, so it agrees with what is shown
    // at any precision.
    std::string inch_text = fmt_fixed(inches, p);
    // 35.999 at two decimals reads 3'-0.00", not 2'-12.00".
    if (parse_real(inch_text).value_or(0) >= 12) {
      feet += 1;
      inch_text = fmt_fixed(0.0, p);
    }
    out += whole(feet);
    out += "'-";
    out += inch_text;
    out.push_back(kInchMark);
    return out;
  }

  const std::int64_t den = std::int64_t{1} << p;
  // Rounding once, to whole smallest fractions, lets carries fall out of the division: 11.99 at
  // precision 4 is 191.84, rounded to 192 sixteenths, which is exactly one foot and prints 1'-0".
  const double units = std::round(a * static_cast<double>(den));  // halves away from zero
  if (lunits == kLunitsArchitectural) {
    const double per_foot = 12.0 * static_cast<double>(den);
    const double rem = std::fmod(units, per_foot);  // exact, below 12 * 2^p
    // 66.5 at precision 4 is 1064 sixteenths; 192 make a foot, so 104 remain and the feet are 5.
    // Then 104 / 16 gives 6 inches and 8 sixteenths, printed 5'-6 1/2", which parse_distance reads
    // back as 66.5.
    const double feet = std::round((units - rem) / per_foot);
    const auto rem_units = saturating_cast<std::int64_t>(rem);
    out += whole(feet);
    out += "'-";
    out += std::to_string(rem_units / den);
    out += fraction_suffix(rem_units % den, den);
    out.push_back(kInchMark);
    return out;
  }

  // The same split without feet: 2.75 at precision 3 is 22 eighths, 2 whole and 6 over, giving "2
  // 3/4".
  const double rem = std::fmod(units, static_cast<double>(den));
  out += whole(std::round((units - rem) / static_cast<double>(den)));
  out += fraction_suffix(saturating_cast<std::int64_t>(rem), den);
  return out;
}

std::string format_angle(int aunits, int precision, double radians) {
  const int p = clamp_precision(precision);
  // fmod keeps the sign of its input, so a negative angle gets a full turn added. For a tiny
  // negative one that sum can round to the full turn itself, which the second test brings back to
  // 0.
  double r = std::isfinite(radians) ? std::fmod(radians, kFullTurn) : 0.0;
  if (r < 0) r += kFullTurn;
  if (r >= kFullTurn) r = 0;
  const double deg = r * kDegreesPerRadian;

  switch (aunits) {
    case kAunitsDms: {
      // Precision up to 4 shows whole seconds; each step above adds a decimal, so 6 gives two.
      const int decimals = std::max(p - 4, 0);
      double d = std::trunc(deg);
      double m = std::trunc((deg - d) * 60);
      // Rounding in the subtraction can leave a hair below zero, which would otherwise show as
      // negative seconds.
      const double s = std::max(0.0, (deg - d - m / 60) * 3600);
      std::string seconds = fmt_fixed(s, decimals);
      // Rounding must not show 60 seconds (30.5 degrees read back from radians
      // is 30d30'0", not 30d29'60"); carry into minutes and degrees.
      if (parse_real(seconds).value_or(0) >= 60) {
        seconds = fmt_fixed(0.0, decimals);
        m += 1;
        if (m >= 60) {
          m = 0;
          d += 1;
          // 359d59'60" wraps to 0d0'0", keeping the degrees below 360.
          if (d >= 360) d = 0;
        }
      }
      return whole(d) + "d" + whole(m) + "'" + seconds + "\"";
    }
    case kAunitsGrads:
      return fmt_fixed(deg / 0.9, p) + "g";
    case kAunitsRadians:
      return fmt_fixed(r, p) + "r";
    case kAunitsSurveyor: {
      // The inverse of the bearings in parse_units, in decimal degrees: 44.5 gives 90 - 44.5, so
      // "N 45.50d E" at two decimals. An angle on an axis falls to the earlier quadrant: 90 is "N
      // 0.00d E".
      if (deg <= 90) return "N " + fmt_fixed(90 - deg, p) + "d E";
      if (deg <= 180) return "N " + fmt_fixed(deg - 90, p) + "d W";
      if (deg <= 270) return "S " + fmt_fixed(270 - deg, p) + "d W";
      return "S " + fmt_fixed(deg - 270, p) + "d E";
    }
    default:
      return fmt_fixed(deg, p);
  }
}

}  // namespace units
}  // namespace kavrel::engine
