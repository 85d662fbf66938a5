/*
 * Turns helix values into points and into a fitted plan-view spline with elevations. fit_points
 * calls helix_point at evenly spaced t; spline3 takes its sample count from helix_steps, fits x
 * and y, and derives each z from the knots. spline3_cached puts one process-wide, mutex-guarded
 * table of recent results in front of spline3. None of the sampling or fitting functions calls
 * sanitized, so a helix is evaluated as given unless the caller repairs it first.
 */
#include "doc/helix_ops.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

#include "base/saturate.hpp"

namespace kavrel::doc {

using geom::Vec2;
using geom::Vec3;

Helix sanitized(const Helix& h) {
  Helix out = h;
  auto finite_or = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  out.center = {finite_or(h.center.x, 0), finite_or(h.center.y, 0), finite_or(h.center.z, 0)};
  out.base_radius = std::isfinite(h.base_radius) ? std::min(std::abs(h.base_radius), 1e12) : 1.0;
  // Uses the repaired base radius, so it must follow it: base -3 with a NaN top gives 3 and 3, a
  // cylinder.
  out.top_radius = std::min(std::isfinite(h.top_radius) ? std::abs(h.top_radius) : out.base_radius, 1e12);
  out.height = std::clamp(finite_or(h.height, 0), -1e12, 1e12);
  // The finite test comes first because std::clamp would pass a NaN through; infinite turns become
  // 3, not 500.
  out.turns = std::clamp(finite_or(h.turns, 3), 0.001, 500.0);
  out.start_angle = finite_or(h.start_angle, 0);
  return out;
}

Vec3 helix_point(const Helix& h, double t) {
  const double sign = h.ccw ? 1.0 : -1.0;
  // Clockwise flips the sweep but not start_angle. With 3 turns counter-clockwise, t = 0.5 lies 3π
  // past the start.
  const double angle = h.start_angle + t * sign * 2 * geom::kPi * h.turns;
  const double r = h.base_radius + t * (h.top_radius - h.base_radius);
  return {h.center.x + r * std::cos(angle), h.center.y + r * std::sin(angle), h.center.z + t * h.height};
}

std::vector<Vec3> fit_points(const Helix& h, std::uint64_t n) {
  // Without this exit the loop would compute 0 / 0 and yield a NaN point.
  if (n == 0) return {helix_point(h, 0)};
  std::vector<Vec3> out;
  out.reserve(n + 1);
  const double dn = static_cast<double>(n);
  // Dividing i by n, instead of adding up a step, makes the last t exactly 1.
  for (std::uint64_t i = 0; i <= n; ++i) out.push_back(helix_point(h, static_cast<double>(i) / dn));
  return out;
}

std::uint64_t helix_steps(double turns) noexcept {
  if (!std::isfinite(turns)) return 8;
  // 2.3 turns give ceil(18.4) = 19 steps; 0.1 turns give 1, which the next line raises to 4.
  const double n = std::ceil(8 * std::min(std::max(turns, 0.001), 500.0));
  return std::max<std::uint64_t>(4, saturating_cast<std::uint64_t>(n));
}

HelixSpline spline3(const Helix& h) {
  const std::vector<Vec3> samples = fit_points(h, helix_steps(h.turns));
  std::vector<Vec2> plan;
  plan.reserve(samples.size());
  for (const Vec3& p : samples) plan.push_back(p.xy());
  geom::FitOptions opts;
  // The samples are evenly spaced in t, so uniform knots keep the spline parameter in step with t.
  opts.knots = geom::KnotParam::Uniform;
  HelixSpline out{geom::Spline::fit_with(plan, /*closed=*/false, opts), {}};

  const geom::Spline& s = out.spline;
  const std::size_t d = s.degree;
  const std::size_t m = s.control.size();
  const auto& k = s.knots;
  // The curve's domain runs from knot d to knot m; 0 and 1 stand in when the knot list is too
  // short.
  const double t0 = d < k.size() ? k[d] : 0.0;
  const double t1 = m < k.size() ? k[m] : 1.0;
  const double span = t1 - t0 > 1e-12 ? t1 - t0 : 1.0;
  const std::size_t p = std::max<std::size_t>(d, 1);
  out.elevations.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    double sum = 0;
    // Averages the p knots after knot i (the Greville abscissa); control values set this way
    // reproduce a linear function. Degree 3 with knots 0 0 0 0 1 2 2 2 2: control 1 averages 0, 0,
    // 1 to 1/3, which is 1/6 of the domain, so z rises by height / 6.
    for (std::size_t j = i + 1; j <= i + p; ++j) sum += j < k.size() ? k[j] : t1;
    const double greville = sum / static_cast<double>(p);
    out.elevations.push_back(h.center.z + h.height * std::clamp((greville - t0) / span, 0.0, 1.0));
  }
  return out;
}

namespace {

// The helix's values bit for bit (NaNs of one pattern compare equal, -0 and
// +0 apart), so a key never depends on where a helix lives.
using HelixKey = std::array<std::uint64_t, 9>;

// constrain is left out because spline3 does not read it. A new field that changes the geometry
// must join the key, or different helices would share a result.
HelixKey key_of(const Helix& h) noexcept {
  return {std::bit_cast<std::uint64_t>(h.center.x), std::bit_cast<std::uint64_t>(h.center.y),
          std::bit_cast<std::uint64_t>(h.center.z), std::bit_cast<std::uint64_t>(h.base_radius),
          std::bit_cast<std::uint64_t>(h.top_radius), std::bit_cast<std::uint64_t>(h.height),
          std::bit_cast<std::uint64_t>(h.turns), std::bit_cast<std::uint64_t>(h.start_angle),
          std::uint64_t{h.ccw}};
}

struct KeyHash {
  std::size_t operator()(const HelixKey& k) const noexcept {
    std::uint64_t x = 0xcbf29ce484222325ull;
    for (std::uint64_t v : k) {
      x ^= v;
      x *= 0x100000001b3ull;
      // Multiplication carries differences upward only, and reals such as 1.0 and 2.0 differ just
      // in high bits; the shift brings those back down.
      x ^= x >> 29;
    }
    return static_cast<std::size_t>(x);
  }
};

// Least recently used first out; bounded by entries and by stored points so
// a drawing full of long helices cannot grow it without limit.
class HelixCache {
 public:
  std::shared_ptr<const HelixSpline> get(const Helix& h) {
    const HelixKey key = key_of(h);
    {
      std::lock_guard lock(mu_);
      if (auto it = index_.find(key); it != index_.end()) {
        // splice relinks the node without copying it, so the iterator kept in index_ stays valid.
        order_.splice(order_.begin(), order_, it->second);
        return it->second->value;
      }
    }
    // Fitted outside the lock; two threads may fit the same helix once each.
    auto value = std::make_shared<const HelixSpline>(spline3(h));
    const std::size_t weight = value->spline.control.size() + value->spline.fit.size() + 1;
    std::lock_guard lock(mu_);
    // Another thread may have stored this helix during the fit. Adding a second entry would leave
    // a list node that index_ does not point to.
    if (auto it = index_.find(key); it != index_.end()) return it->second->value;
    order_.push_front(Entry{key, value, weight});
    index_.emplace(key, order_.begin());
    points_ += weight;
    // The newest entry stays even when it alone exceeds kMaxPoints. Callers still holding an
    // evicted result keep it alive through their shared_ptr.
    while (order_.size() > 1 && (order_.size() > kMaxEntries || points_ > kMaxPoints)) {
      points_ -= order_.back().weight;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
    return value;
  }

 private:
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::size_t kMaxPoints = 1 << 20;

  struct Entry {
    HelixKey key;
    std::shared_ptr<const HelixSpline> value;
    std::size_t weight;
  };
  std::mutex mu_;
  std::list<Entry> order_;
  std::unordered_map<HelixKey, std::list<Entry>::iterator, KeyHash> index_;
  std::size_t points_ = 0;
};

}  // namespace

std::shared_ptr<const HelixSpline> spline3_cached(const Helix& h) {
  static HelixCache cache;
  return cache.get(h);
}

}  // namespace kavrel::doc
