// Saturating conversion from floating point to integers. A plain cast of NaN,
// an infinity or an out-of-range value is undefined behaviour; much of the
// program wants the nearest representable bound instead.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace kavrel {

// Truncates toward zero like a cast; NaN gives 0, values beyond the range of I
// (infinities included) give its minimum or maximum.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) noexcept {
  if (std::isnan(v)) return I{0};
  using L = std::numeric_limits<I>;
  // The bounds as floating point: min() is a power of two (exact); max() + 1
  // is a power of two too, and every value below it truncates into range.
  constexpr F lo = static_cast<F>(L::min());
  constexpr F hi_excl = static_cast<F>(L::max() / 2 + 1) * F{2};
  if (v <= lo) return L::min();
  if (v >= hi_excl) return L::max();
  return static_cast<I>(v);
}

// Rounds half away from zero, then saturates.
template <std::integral I, std::floating_point F>
constexpr I saturating_round(F v) noexcept {
  return saturating_cast<I>(std::round(v));
}

// Adds two unsigned values, stopping at the type's maximum.
template <std::unsigned_integral U>
constexpr U saturating_add(U a, U b) noexcept {
  U r = a + b;
  return r < a ? std::numeric_limits<U>::max() : r;
}

}  // namespace kavrel
