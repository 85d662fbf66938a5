// Tab strip fitting. Sums run in double precision; widths, the bisection's
// midpoints and the budget are single precision, so results are exact and
// repeatable.
#include "velko/tabs.hpp"

#include <algorithm>
#include <cmath>

namespace velko::tabs {

namespace {

// Bad input is mended rather than refused: NaN, infinities and negatives become 0, and large
// values stop at the upper bound.
float sanitise(float v) {
  if (!std::isfinite(v) || v < 0.0f) return 0.0f;
  return std::min(v, 1000000.0f);
}

// Narrows w to cap, but never below min_width and never wider than w was. With min_width 50 and
// cap 80, 120 becomes 80 while 30 stays 30.
float capped(float w, float cap, float min_width) { return std::min(w, std::max(cap, std::min(w, min_width))); }

}  // namespace

// Finds one common cap, so the widest tabs give way first and narrow ones keep their width. Widths
// 100, 60 and 20 in 150 with a minimum of 10 settle at a cap of about 70, giving 70, 60 and 20.
std::vector<std::pair<std::size_t, float>> squeeze(std::span<const float> widths, std::span<const std::size_t> order,
                                                   float available, float min_width) {
  std::vector<std::pair<std::size_t, float>> out;
  if (order.empty()) return out;
  auto width = [&](std::size_t i) { return i < widths.size() ? widths[i] : 0.0f; };
  float hi = min_width;
  for (std::size_t i : order) hi = std::max(hi, width(i));
  auto total = [&](float cap) {
    double sum = 0.0;
    for (std::size_t i : order) sum += static_cast<double>(capped(width(i), cap, min_width));
    return sum;
  };
  const double limit = static_cast<double>(available);
  float cap = hi;
  if (total(hi) > limit) {
    float lo = min_width;
    // hi always marks a cap whose total is too wide, and lo moves up only to caps that fit. Taking
    // lo at the end therefore keeps the total within the limit, provided the minimum widths fit.
    for (int step = 0; step < 32; ++step) {
      const float mid = lo + (hi - lo) * 0.5f;
      if (total(mid) > limit) hi = mid;
      else lo = mid;
    }
    cap = lo;
  }
  out.reserve(order.size());
  float remainder = available;
  for (std::size_t i : order) {
    // The remainder catches what rounding leaves over, and cuts the tab short when even its
    // minimum exceeds the space, as can happen to a lone active tab.
    const float x = std::min(capped(width(i), cap, min_width), remainder);
    remainder = std::max(remainder - x, 0.0f);
    out.emplace_back(i, x);
  }
  return out;
}

TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width,
           float overflow_width) {
  const float a = sanitise(available);
  const float m = sanitise(min_width);
  TabFit out;
  const std::size_t n = widths.size();
  if (n == 0) return out;

  std::vector<float> w(n);
  std::vector<std::size_t> order(n);
  double natural = 0.0;
  double minimum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = sanitise(widths[i]);
    order[i] = i;
    natural += static_cast<double>(w[i]);
    minimum += static_cast<double>(std::min(w[i], m));
  }
  if (natural <= static_cast<double>(a)) {
    out.shown.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.shown.emplace_back(i, w[i]);
    return out;
  }
  // A single tab takes whatever space there is, even below the minimum, and never goes to the
  // overflow.
  if (n == 1) {
    out.shown.emplace_back(0, a);
    return out;
  }
  if (minimum <= static_cast<double>(a)) {
    out.shown = squeeze(w, order, a, m);
    return out;
  }

  // Held to the available width, so the budget cannot become negative.
  const float button = std::min(sanitise(overflow_width), a);
  const float budget = a - button;
  const std::size_t act = std::min(active, n - 1);
  std::vector<bool> keep(n, false);
  keep[act] = true;
  // The active tab is charged first and without a test, so it stays shown however small the budget
  // is; an index past the end means the last tab.
  double sum = static_cast<double>(std::min(w[act], m));
  for (std::size_t i = 0; i < n; ++i) {
    if (i == act) continue;
    const double cost = static_cast<double>(std::min(w[i], m));
    // A tab that does not fit is skipped and the search goes on, so a narrower one after it may
    // still be kept and the overflow need not be a run at the end.
    if (sum + cost <= static_cast<double>(budget)) {
      keep[i] = true;
      sum += cost;
    }
  }
  std::vector<std::size_t> kept;
  // Walking by index keeps both lists in strip order, wherever the active tab stands.
  for (std::size_t i = 0; i < n; ++i) (keep[i] ? kept : out.overflow).push_back(i);
  out.shown = squeeze(w, kept, budget, m);
  out.overflow_width = button;
  return out;
}

}  // namespace velko::tabs
