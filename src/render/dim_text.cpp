// Dimension text as MTEXT source: the formatted measurement with prefix,
// limits or tolerances as stacks, DIMPOST, alternate units, the user's
// override and the inspection label and rate; and the dimension text font.
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "doc/dimension.hpp"
#include "doc/styles.hpp"
#include "render/dim.hpp"
#include "render/text.hpp"
#include "render/units.hpp"

namespace kavrel::render {
namespace {

// Scanning resumes after each match in `s`, so a `with` that itself contains `what` is not
// expanded again. `what` must not be empty: find() would then match at `i` forever.
std::string replace_all(std::string_view s, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t j = s.find(what, i);
    if (j == std::string_view::npos) break;
    out.append(s.substr(i, j - i));
    out.append(with);
    i = j + what.size();
  }
  out.append(s.substr(i));
  return out;
}

// Tells whether a formatted tolerance goes without a sign: "0.00" and "0,0" do, and so does an
// empty string.
bool zero_text(std::string_view s) {
  for (char c : s) {
    if (c != '0' && c != '.' && c != ',') return false;
  }
  return true;
}

units::LinearFormat main_format(const doc::DimStyle& s) {
  return {s.linear_unit, s.decimals, s.zero_suppression, s.fraction_format, s.round, s.decimal_separator};
}

}  // namespace

namespace dim {

// With "<> mm", "5" becomes "5 mm"; a pattern without "<>" is a plain suffix, so an empty one
// leaves the text as it is.
std::string post(std::string_view p, std::string_view text) {
  if (p.find("<>") != std::string_view::npos) return replace_all(p, "<>", text);
  return std::string(text).append(p);
}

// Label "A", text "12" and rate "100%" give "A  12  100%"; an empty part leaves no gap behind.
std::string inspected(std::string_view text, const doc::Dimension& d) {
  if (!d.marks.inspect) return std::string(text);
  std::string out;
  for (std::string_view part : {std::string_view(d.marks.inspect->label), text, std::string_view(d.marks.inspect->rate)}) {
    if (part.empty()) continue;
    if (!out.empty()) out += "  ";
    out.append(part);
  }
  return out;
}

// The label and rate go on last, so they remain even when a blank override hides the measurement.
std::string linear_text(const doc::Dimension& d, const doc::DimStyle& s, std::string_view prefix, double m) {
  return inspected(override_text(d.text, linear_measurement(s, prefix, m)), d);
}

std::string linear_measurement(const doc::DimStyle& s, std::string_view prefix, double m) {
  const double v = m * s.linear_factor;
  const units::LinearFormat main = main_format(s);
  // The stacks' height factor, spelled only where a stack is.
  const auto stack_height = [&] {
    // An unusable scale counts as 1. The trailing "x" makes the height relative to the surrounding
    // text, and the point is fixed because this is a code, not a displayed number.
    const double k = std::isfinite(s.tol_scale) && s.tol_scale > 0 ? s.tol_scale / 0.7 : 1 / 0.7;
    return units::format_decimal(4, 8, ".", k) + "x";
  };
  std::string text;
  if (s.limits) {
    // 10 with +0.1 and -0.2 stacks 10.1 over 9.8, without the prefix. The doubled braces print as
    // single ones, which confine the height change to the stack.
    text = fmt::format("{{\\H{};\\S{}^{};}}", stack_height(), units::format_linear(main, v + s.tol_plus),
                       units::format_linear(main, v - s.tol_minus));
  } else {
    text = std::string(prefix).append(units::format_linear(main, v));
  }
  if (!s.post.empty()) text = post(s.post, text);
  if (s.tolerance && !s.limits) {
    // The tolerance is appended after the pattern was applied, so it repeats what follows the
    // first "<>": "<> mm" gives "10 mm%%p0.1 mm". Without "<>" the whole pattern is the suffix.
    const std::size_t at = s.post.find("<>");
    const std::string_view suffix = at == std::string::npos ? std::string_view(s.post)
                                                            : std::string_view(s.post).substr(at + 2);
    units::LinearFormat tf = main;
    tf.precision = s.tol_decimals;
    tf.zero_suppression = s.tol_zero_suppression;
    // The style's rounding step is meant for the measurement and must not swallow a small
    // tolerance.
    tf.round = 0;
    if (std::fabs(s.tol_plus - s.tol_minus) < 1e-12) {
      text += fmt::format("%%p{}{}", units::format_linear(tf, s.tol_plus), suffix);
    } else {
      const std::string up = units::format_linear(tf, s.tol_plus) + std::string(suffix);
      std::string lo = units::format_linear(tf, s.tol_minus) + std::string(suffix);
      // A negative upper tolerance already brings its own minus.
      const std::string upper = zero_text(up) || s.tol_plus < 0 ? up : "+" + up;
      std::string lower;
      if (s.tol_minus < 0) {
        // `tol_minus` counts downwards, so -0.05 lies above the measurement: its minus is stripped
        // and "+0.05" is shown.
        lower = "+" + lo.substr(lo.find_first_not_of('-') == std::string::npos ? lo.size() : lo.find_first_not_of('-'));
      } else {
        lower = zero_text(lo) ? lo : "-" + lo;
      }
      const std::string align = s.tol_just == 0 ? "\\A0;" : s.tol_just == 1 ? "" : "\\A2;";
      text += fmt::format("{{\\H{};{}\\S{}^{};}}", stack_height(), align, upper, lower);
    }
  }
  if (s.alt) {
    units::LinearFormat af;
    std::uint8_t ff = s.fraction_format;
    // Units 6 and 7 are 4 and 5 with fraction format 2; values outside 1 to 7 fall back to 2.
    switch (s.alt_unit) {
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        af.unit = s.alt_unit;
        break;
      case 6:
        af.unit = 4;
        ff = 2;
        break;
      case 7:
        af.unit = 5;
        ff = 2;
        break;
      default:
        af.unit = 2;
        break;
    }
    af.precision = s.alt_decimals;
    af.zero_suppression = s.alt_zero_suppression;
    af.fraction_format = ff;
    af.round = s.alt_round;
    af.decimal_separator = s.decimal_separator;
    // Converts `v`, which already includes the linear factor; the tolerances are not converted.
    text += fmt::format(" [{}]", post(s.alt_post, units::format_linear(af, v * s.alt_factor)));
  }
  return text;
}

// Empty user text means the measurement, only whitespace means no text, and otherwise each "<>" is
// filled in: "2x <>" with "5" gives "2x 5".
std::string override_text(std::string_view user, std::string_view measured) {
  if (user.empty()) return std::string(measured);
  bool blank = true;
  for (char c : user) blank = blank && is_ascii_space(c);
  if (blank) return {};
  return replace_all(user, "<>", measured);
}

}  // namespace dim

// Height 0 stands for no usable height in the text style; a negative oblique angle is kept.
DimTextFont dim_text_font(const doc::TextStyle& ts, fonts::TextFont font) {
  DimTextFont f;
  f.font = std::move(font);
  f.height = std::isfinite(ts.height) && ts.height > 0 ? ts.height : 0;
  f.width_factor = std::isfinite(ts.width_factor) && ts.width_factor > 0 ? ts.width_factor : 1.0;
  f.oblique = std::isfinite(ts.oblique) ? ts.oblique : 0.0;
  return f;
}

DimTextFont dim_text(const doc::Drawing& drawing, const doc::DimStyle& style) {
  const doc::TextStyle ts = text_style(drawing, style.text_style);
  return dim_text_font(ts, resolve_font(drawing, ts.font));
}

}  // namespace kavrel::render
