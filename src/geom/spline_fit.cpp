// Fit options, and fitting splines through points: parameters, knot vectors,
// interpolation, least squares, periodic and cornered fits.
#include "geom/spline_fit.hpp"

#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace kavrel::geom {

// [SECTION] Options

std::optional<KnotParam> parse_knot_param(std::string_view text) {
  struct Name {
    std::string_view text;
    KnotParam kind;
  };
  static constexpr std::array<Name, 12> kNames{{
      {"0", KnotParam::Chord},
      {"c", KnotParam::Chord},
      {"chord", KnotParam::Chord},
      {"1", KnotParam::SqrtChord},
      {"s", KnotParam::SqrtChord},
      {"sqrt", KnotParam::SqrtChord},
      {"squareroot", KnotParam::SqrtChord},
      {"square root", KnotParam::SqrtChord},
      {"centripetal", KnotParam::SqrtChord},
      {"2", KnotParam::Uniform},
      {"u", KnotParam::Uniform},
      {"uniform", KnotParam::Uniform},
  }};
  const std::string_view t = trim_white_space(text);
  for (const Name& n : kNames) {
    if (ascii_iequals(t, n.text)) return n.kind;
  }
  return std::nullopt;
}

std::string_view knot_param_name(KnotParam k) noexcept {
  switch (k) {
    case KnotParam::Chord:
      return "Chord";
    case KnotParam::SqrtChord:
      return "SqrtChord";
    case KnotParam::Uniform:
      return "Uniform";
  }
  return "Chord";
}

FitOptions FitOptions::sanitized() const noexcept {
  FitOptions o = *this;
  for (std::optional<Vec2>* t : {&o.start_tangent, &o.end_tangent}) {
    if (!*t) continue;
    const Vec2 v = **t;
    if (!v.is_finite() || !(v.length() > kBulgeTol)) {
      t->reset();
      continue;
    }
    *t = v.unit();
  }
  if (!std::isfinite(o.tolerance) || o.tolerance < 0) o.tolerance = 0;
  return o;
}

}  // namespace kavrel::geom
