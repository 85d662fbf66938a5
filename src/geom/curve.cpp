// Elementary curves and bulge polylines.
//
// [SECTION] Flattening rule
// [SECTION] Lines and circles
// [SECTION] Arcs
// [SECTION] Ellipses
// [SECTION] Bulges and segments
// [SECTION] Polylines
#include "geom/curve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/saturate.hpp"
#include "geom/flattening.hpp"

namespace kavrel::geom {

namespace {

// Sweeps at or below this read as a whole turn.
constexpr double kFullSweepTol = 1e-9;
constexpr int kMaxPieces = 4096;

double span_of(double start, double end) noexcept {
  const double s = norm_angle(end - start);
  return s <= kFullSweepTol ? kTau : s;
}

// The on-arc test shared by arcs and elliptical arcs. The second clause
// accepts angles a hair below the start.
bool on_sweep(double start, double end, double angle) noexcept {
  const double sweep = norm_angle(end - start);
  const double limit = (sweep <= kFullSweepTol ? kTau : sweep) + kBulgeTol;
  const double phi = norm_angle(angle - start);
  return phi <= limit || kTau - phi < kBulgeTol;
}

// [SECTION] Flattening rule

// Number of chords for a curve of size r over the sweep s so that no chord
// strays more than tol from the curve; never more than 4096.
int flatten_pieces(double r, double sweep, double tol, int min_pieces) noexcept {
  if (!(r > kLenTol) || !std::isfinite(r)) return min_pieces;
  // fmax drops a NaN tolerance in favour of the floor.
  const double t = std::fmin(std::fmax(tol, r * 1e-6), r);
  const double c = std::clamp(1 - t / r, -1.0, 1.0);
  const double step = 2 * std::acos(c);
  long long n = kMaxPieces;
  if (step > 1e-6) {
    n = saturating_cast<long long>(std::ceil(sweep / step));
    if (n == 0) n = 1;
    n = std::min<long long>(n, kMaxPieces);
  }
  return static_cast<int>(std::max<long long>(n, min_pieces));
}

// Appends the n + 1 points `place` makes of each flattening angle's (cos,
// sin), placed in a pass of their own once all are worked out.
template <class Place>
void append_flattening(std::vector<Vec2>& out, double start, double sweep, int n, Place place) {
  const std::size_t from = out.size();
  flattening_units(out, start, sweep, n);
  for (Vec2& p : std::span<Vec2>(out.data() + from, out.size() - from)) p = place(p);
}

}  // namespace

// The pairs are written straight into `out` and placed in a second pass:
// read back as one the moment the call had stored its halves apart, each
// waited for both stores to land (a quarter of a 2,000-point flattening).
void flattening_units(std::vector<Vec2>& out, double start, double sweep, int pieces) {
  const std::size_t from = out.size();
  out.resize(from + static_cast<std::size_t>(pieces) + 1);
  const std::span<Vec2> units(out.data() + from, static_cast<std::size_t>(pieces) + 1);
  for (int i = 0; i <= pieces; ++i) {
    Vec2& p = units[static_cast<std::size_t>(i)];
    // The C library's call that std::cos and std::sin of one angle become,
    // so each point is the one point_at or point gives, to the bit.
    ::sincos(start + sweep * static_cast<double>(i) / static_cast<double>(pieces), &p.y, &p.x);
  }
}

namespace {

// The foot of the perpendicular from p on the segment, clamped to its ends.
Vec2 segment_closest(const Line& l, Vec2 p) noexcept {
  const Vec2 d = l.end - l.start;
  const double len_sq = d.length_sq();
  double t = len_sq <= kLenSqTol ? 0.0 : (p - l.start).dot(d) / len_sq;
  t = std::clamp(t, 0.0, 1.0);
  return l.start + d * t;
}

}  // namespace

// [SECTION] Lines and circles

double Line::dist(Vec2 p) const noexcept { return segment_closest(*this, p).dist(p); }

std::optional<Circle> Circle::from_3_points(Vec2 p1, Vec2 p2, Vec2 p3) noexcept {
  if (!p1.is_finite() || !p2.is_finite() || !p3.is_finite()) return std::nullopt;
  const Vec2 u = p2 - p1;
  const Vec2 v = p3 - p1;
  const double den = 2 * u.cross(v);
  if (!std::isfinite(den) || std::fabs(den) <= std::max(u.length() * v.length(), kDivTol) * 1e-12) {
    return std::nullopt;
  }
  const double uu = u.length_sq();
  const double vv = v.length_sq();
  const Vec2 center{p1.x + (uu * v.y - u.y * vv) / den, p1.y + (u.x * vv - v.x * uu) / den};
  if (!center.is_finite()) return std::nullopt;
  const double r = center.dist(p1);
  if (!std::isfinite(r)) return std::nullopt;
  return Circle{center, r};
}

Vec2 Circle::closest(Vec2 p) const noexcept {
  const Vec2 d = p - center;
  if (d.length() < kLenTol) return {center.x + radius, center.y};
  return center + d.unit() * radius;
}

std::vector<Vec2> Circle::tangent_points(Vec2 p) const {
  const Vec2 d = p - center;
  const double dist = d.length();
  // Written so that a NaN distance also gives nothing.
  if (!(dist > radius + kLenTol)) return {};
  const double beta = norm_angle(d.angle());
  const double alpha = std::acos(std::clamp(radius / dist, -1.0, 1.0));
  return {center + Vec2::polar(beta + alpha) * radius, center + Vec2::polar(beta - alpha) * radius};
}

std::vector<std::pair<Vec2, Vec2>> Circle::common_tangents(const Circle& other) const {
  std::vector<std::pair<Vec2, Vec2>> out;
  const Vec2 delta = other.center - center;
  const double d = delta.length();
  if (!(d > kLenTol) || !std::isfinite(d) || !std::isfinite(radius) || !std::isfinite(other.radius)) {
    return out;
  }
  const Vec2 u = delta / d;
  const Vec2 q = u.perp();
  constexpr double kLimit = 0.999999999;
  auto add = [&](Vec2 a, Vec2 b) {
    if (a.is_finite() && b.is_finite() && a.dist(b) > kLenTol) out.emplace_back(a, b);
  };
  const double m = (radius - other.radius) / d;
  if (std::fabs(m) <= kLimit) {
    const double h = std::sqrt(std::max(1 - m * m, 0.0));
    for (const Vec2 n : {u * m + q * h, u * m - q * h}) add(center + n * radius, other.center + n * other.radius);
  }
  const double k = (radius + other.radius) / d;
  if (std::fabs(k) <= kLimit) {
    const double h = std::sqrt(std::max(1 - k * k, 0.0));
    for (const Vec2 n : {u * k + q * h, u * k - q * h}) add(center + n * radius, other.center - n * other.radius);
  }
  return out;
}

// [SECTION] Arcs

double Arc::span() const noexcept { return span_of(start, end); }

bool Arc::contains_angle(double angle) const noexcept { return on_sweep(start, end, angle); }

std::optional<Arc> Arc::from_3_points(Vec2 p_start, Vec2 p_mid, Vec2 p_end) noexcept {
  const auto c = Circle::from_3_points(p_start, p_mid, p_end);
  if (!c) return std::nullopt;
  const double a0 = norm_angle((p_start - c->center).angle());
  const double a1 = norm_angle((p_mid - c->center).angle());
  const double a2 = norm_angle((p_end - c->center).angle());
  const double r = std::fabs(c->radius);
  if (on_sweep(a0, a2, a1)) return Arc{c->center, r, a0, a2};
  return Arc{c->center, r, a2, a0};
}

Arc Arc::from_start_center_end(Vec2 p_start, Vec2 center, Vec2 p_end) noexcept {
  return {center, p_start.dist(center), norm_angle((p_start - center).angle()),
          norm_angle((p_end - center).angle())};
}

Vec2 Arc::mid_point() const noexcept {
  const double s = sweep();
  return point_at(s <= kFullSweepTol ? start + kPi : start + s / 2);
}

Vec2 Arc::closest(Vec2 p) const noexcept {
  const double theta = norm_angle((p - center).angle());
  if (contains_angle(theta) && p.dist(center) > kLenTol) return point_at(theta);
  const Vec2 a = start_point();
  const Vec2 b = end_point();
  return p.dist(b) < p.dist(a) ? b : a;
}

Bounds2 Arc::bounds() const noexcept {
  Bounds2 b;
  b.extend(start_point());
  b.extend(end_point());
  for (const double theta : {0.0, kPi / 2, kPi, 3 * kPi / 2}) {
    if (contains_angle(theta)) b.extend(point_at(theta));
  }
  return b;
}

void Arc::tessellate(std::vector<Vec2>& out, double tolerance) const {
  append_flattening(out, start, span(), arc_pieces(*this, tolerance), [this](Vec2 unit) { return point_of(unit); });
}

int arc_pieces(const Arc& arc, double tolerance) noexcept {
  return flatten_pieces(std::fabs(arc.radius), arc.span(), tolerance, 1);
}

// [SECTION] Ellipses

Vec2 Ellipse::point(double t) const noexcept { return point_of(Vec2{std::cos(t), std::sin(t)}); }

Vec2 Ellipse::point_of(Vec2 unit) const noexcept {
  return center + major * unit.x + major.perp() * (ratio * unit.y);
}

Vec2 Ellipse::derivative(double t) const noexcept {
  return major * -std::sin(t) + major.perp() * (ratio * std::cos(t));
}

double Ellipse::span() const noexcept { return span_of(start, end); }

bool Ellipse::contains_param(double t) const noexcept { return on_sweep(start, end, t); }

void Ellipse::tessellate(std::vector<Vec2>& out, double tolerance) const {
  const double s = span();
  const int n = flatten_pieces(major.length(), s, tolerance, 8);
  append_flattening(out, start, s, n, [this](Vec2 unit) { return point_of(unit); });
}

Bounds2 Ellipse::bounds() const noexcept {
  Bounds2 b;
  b.extend(point(start));
  b.extend(point(end));
  const double tx = std::atan2(-ratio * major.y, major.x);
  const double ty = std::atan2(ratio * major.x, major.y);
  for (const double t : {tx, tx + kPi, ty, ty + kPi}) {
    if (contains_param(t)) b.extend(point(t));
  }
  return b;
}

Vec2 Ellipse::closest(Vec2 p) const {
  // The chords of tessellate(major length / 1000), walked as they are made:
  // a call per cursor move need not fill (and fault in) a buffer of points.
  const double s = span();
  const int n = flatten_pieces(major.length(), s, major.length() * 0.001, 8);
  const auto at = [&](int i) { return point(start + s * static_cast<double>(i) / static_cast<double>(n)); };
  Vec2 a = at(0);
  Vec2 best = a;
  double best_d = p.dist(best);
  for (int i = 0; i < n; ++i) {
    const Vec2 b = at(i + 1);
    const Vec2 q = segment_closest({a, b}, p);
    const double d = q.dist(p);
    if (i == 0 || d < best_d) {
      best = q;
      best_d = d;
    }
    a = b;
  }
  return best;
}

double Ellipse::param_of(Vec2 p) const noexcept {
  const double r = major.length();
  if (r < kLenTol) return 0;
  const Vec2 u = major / r;
  const Vec2 w = p - center;
  const double x = u.dot(w) / r;
  const double y = u.cross(w) / std::max(r * ratio, kLenTol);
  return norm_angle(std::atan2(y, x));
}

double Ellipse::arc_length_from(double t0, double sweep) const noexcept {
  if (!std::isfinite(t0) || !std::isfinite(sweep) || !(sweep > 0)) return 0;
  // Five-point Gauss-Legendre nodes and weights on [-1, 1].
  static constexpr std::array<double, 5> kNode{0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                               0.9061798459386640};
  static constexpr std::array<double, 5> kWeight{0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                                 0.2369268850561891, 0.2369268850561891};
  const long long n = std::clamp(saturating_cast<long long>(std::ceil(sweep / kTau * 128)), 1LL, 512LL);
  const double h = sweep / static_cast<double>(n);
  double sum = 0;
  for (long long i = 0; i < n; ++i) {
    const double mid = t0 + h * (static_cast<double>(i) + 0.5);
    double piece = 0;
    for (std::size_t k = 0; k < kNode.size(); ++k) piece += kWeight[k] * speed(mid + kNode[k] * h / 2);
    sum += piece * h / 2;
  }
  return std::isfinite(sum) ? sum : 0;
}

std::optional<double> Ellipse::param_at_length(double t0, double length) const noexcept {
  if (!std::isfinite(t0) || !std::isfinite(length)) return std::nullopt;
  const double perimeter = arc_length_from(t0, kTau);
  if (!(perimeter > kLenTol) || std::fabs(length) >= perimeter) return std::nullopt;
  const bool forward = length >= 0;
  const double target = std::fabs(length);
  double lo = 0;
  double hi = kTau;
  for (int i = 0; i < 80; ++i) {
    const double mid = (lo + hi) / 2;
    const double travelled = forward ? arc_length_from(t0, mid) : arc_length_from(t0 - mid, mid);
    if (travelled < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double delta = (lo + hi) / 2;
  return forward ? t0 + delta : t0 - delta;
}

// [SECTION] Bulges and segments

namespace {

// A span is straight when its bulge is negligible or its arc so flat that
// its sweep would read as a whole turn.
bool straight_bulge(double bulge) noexcept {
  const double b = std::fabs(bulge);
  // From 1e-9 on the sweep, over four times that, is past the tolerance:
  // no arc tangent needed for the bulges drawings hold.
  return b < kBulgeTol || (b < 1e-9 && 4 * std::atan(b) <= kFullSweepTol);
}

}  // namespace

std::optional<DirectedArc> bulge_to_arc(Vec2 p0, Vec2 p1, double bulge) noexcept {
  if (!std::isfinite(bulge) || straight_bulge(bulge)) return std::nullopt;
  const double chord = p0.dist(p1);
  if (!(chord > kLenTol)) return std::nullopt;
  const double theta = 4 * std::atan(bulge);
  const double half = theta / 2;
  const double r = chord / (2 * std::fabs(std::sin(half)));
  double d = r * std::fabs(std::cos(half));
  if (bulge < 0) d = -d;
  const Vec2 u = (p1 - p0) / chord;
  const Vec2 m = (p0 + p1) * 0.5;
  const Vec2 center = std::fabs(theta) < kPi ? m + u.perp() * d : m - u.perp() * d;
  const double a0 = norm_angle((p0 - center).angle());
  const double a1 = norm_angle((p1 - center).angle());
  if (bulge > 0) return DirectedArc{Arc{center, std::fabs(r), a0, a1}, true};
  return DirectedArc{Arc{center, std::fabs(r), a1, a0}, false};
}

Vec2 Segment::start() const noexcept {
  if (const Line* l = line()) return l->start;
  const DirectedArc& a = *arc();
  return a.ccw ? a.arc.start_point() : a.arc.end_point();
}

Vec2 Segment::end() const noexcept {
  if (const Line* l = line()) return l->end;
  const DirectedArc& a = *arc();
  return a.ccw ? a.arc.end_point() : a.arc.start_point();
}

Vec2 Segment::at(double t) const noexcept {
  if (const Line* l = line()) return l->start + (l->end - l->start) * t;
  const DirectedArc& a = *arc();
  const double s = a.arc.span();
  return a.arc.point_at(a.ccw ? a.arc.start + t * s : a.arc.start + (1 - t) * s);
}

Vec2 Segment::tangent(double t) const noexcept {
  if (const Line* l = line()) return l->dir();
  const DirectedArc& a = *arc();
  const Vec2 dir = (at(t) - a.arc.center).perp().unit();
  return a.ccw ? dir : -dir;
}

void Segment::tessellate(std::vector<Vec2>& out, double tolerance) const {
  if (const Line* l = line()) {
    out.push_back(l->start);
    out.push_back(l->end);
    return;
  }
  const DirectedArc& a = *arc();
  const auto first = static_cast<std::ptrdiff_t>(out.size());
  a.arc.tessellate(out, tolerance);
  if (!a.ccw) std::reverse(out.begin() + first, out.end());
}

// [SECTION] Polylines

std::vector<Segment> Polyline::segments() const {
  std::vector<Segment> out;
  const std::size_t n = vertices.size();
  if (n == 0) return out;
  const std::size_t spans = closed ? n : n - 1;
  out.reserve(spans);
  for (std::size_t i = 0; i < spans; ++i) {
    const Vec2 p0 = vertices[i].p;
    const Vec2 p1 = vertices[(i + 1) % n].p;
    const double b = vertices[i].bulge;
    if (!(p0.dist(p1) > kLenTol) && straight_bulge(b)) continue;
    // A span touching a NaN or infinite vertex is degenerate and left out, as
    // a straight one already is (its chord compares false): a bulged one
    // would otherwise become a NaN line.
    if (!p0.is_finite() || !p1.is_finite()) continue;
    if (const auto a = bulge_to_arc(p0, p1, b)) {
      out.push_back({*a});
    } else {
      out.push_back({Line{p0, p1}});
    }
  }
  return out;
}

std::vector<Vec2> Polyline::tessellate(double tolerance) const {
  std::vector<Vec2> out;
  const std::vector<Segment> segs = segments();
  if (segs.empty()) {
    if (!vertices.empty()) out.push_back(vertices.front().p);
    return out;
  }
  std::vector<Vec2> piece;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    piece.clear();
    segs[i].tessellate(piece, tolerance);
    auto from = piece.begin();
    if (i > 0 && !piece.empty() && piece.front().dist(out.back()) <= kLenTol) ++from;
    out.insert(out.end(), from, piece.end());
  }
  return out;
}

double Polyline::len() const {
  double total = 0;
  for (const Segment& s : segments()) {
    if (const Line* l = s.line()) {
      total += l->start.dist(l->end);
    } else {
      const Arc& a = s.arc()->arc;
      total += a.radius * a.span();
    }
  }
  return total;
}

double Polyline::area() const noexcept {
  const std::size_t n = vertices.size();
  if (n == 0) return 0;
  const Vec2 v0 = vertices[0].p;
  double sum = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) sum += (vertices[i].p - v0).cross(vertices[i + 1].p - v0);
  const std::size_t spans = closed ? n : n - 1;
  for (std::size_t i = 0; i < spans; ++i) {
    const auto a = bulge_to_arc(vertices[i].p, vertices[(i + 1) % n].p, vertices[i].bulge);
    if (!a) continue;
    const double phi = a->ccw ? a->arc.span() : -a->arc.span();
    sum += a->arc.radius * a->arc.radius * (phi - std::sin(phi));
  }
  return sum / 2;
}

Bounds2 Polyline::bounds() const {
  Bounds2 b;
  for (const PolyVertex& v : vertices) b.extend(v.p);
  for (const Segment& s : segments()) {
    if (const Line* l = s.line()) {
      Bounds2 lb;
      lb.extend(l->start);
      lb.extend(l->end);
      b = Bounds2::union_(b, lb);
    } else {
      b = Bounds2::union_(b, s.arc()->arc.bounds());
    }
  }
  return b;
}

double shoelace(const std::vector<Vec2>& points) noexcept {
  if (points.size() < 3) return 0;
  const Vec2 p0 = points[0];
  double sum = 0;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    sum += (points[i] - p0).cross(points[i + 1] - p0);
  }
  return sum / 2;
}

}  // namespace kavrel::geom
