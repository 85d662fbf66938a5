// Cursor snapping in the session: object snap, tracking hover and paths,
// grid and isometric lattice, polar distance snap and ortho, in that order
// of precedence; and the grid frame and lattice it uses.
#include <algorithm>
#include <cmath>

#include "engine/session.hpp"
#include "engine/snap/osnap.hpp"
#include "engine/units.hpp"

namespace kavrel::engine {

using geom::Vec2;

namespace snap {

std::pair<Vec2, double> grid_frame(const doc::Drawing& drawing) {
  Vec2 base{0, 0};
  if (const doc::HVal* v = drawing.header->get("SNAPBASE")) {
    if (const auto* p = v->if_point(); p != nullptr && p->xy().is_finite()) base = p->xy();
  }
  double rot = 0;
  if (const doc::HVal* v = drawing.header->get("SNAPANG")) {
    if (const auto a = v->as_f64(); a && std::isfinite(*a)) rot = *a * 0.017453292519943295;
  }
  if (!std::isfinite(rot)) rot = 0;
  return {base, rot};
}

namespace iso {

Vec2 lattice_snap(Vec2 p, double c, Vec2 base, double r) {
  if (!(c > 1e-12) || !std::isfinite(c)) return p;
  if (!std::isfinite(r)) r = 0;
  const double cr = std::cos(r), sr = std::sin(r);
  const Vec2 d = p - base;
  const double u = d.x * cr + d.y * sr, v = -d.x * sr + d.y * cr;
  const double m = c * 0.8660254037844386, h = c / 2;
  const double col = u / m;
  const double rel = (v - col * h) / c;
  if (!std::isfinite(col) || !std::isfinite(rel)) return p;
  const double i = std::floor(col), j = std::floor(rel);
  const double cand[4][2] = {{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}};
  Vec2 best;
  double best_d = 0;
  for (int k = 0; k < 4; ++k) {
    const Vec2 q{m * cand[k][0], h * cand[k][0] + c * cand[k][1]};
    const double dd = (q - Vec2{u, v}).length();
    if (k == 0 || dd < best_d) {
      best = q;
      best_d = dd;
    }
  }
  const Vec2 out = base + Vec2{cr * best.x - sr * best.y, sr * best.x + cr * best.y};
  return out.is_finite() ? out : p;
}

}  // namespace iso
}  // namespace snap

namespace {

// Half away from zero.
double round_half_away(double x) { return std::round(x); }

// SNAPUNIT when a point with both spacings finite and above 0, else 0.5 each.
Vec2 snap_unit(const doc::Drawing& d) {
  if (const doc::HVal* v = d.header->get("SNAPUNIT")) {
    if (const auto* p = v->if_point()) {
      const Vec2 s = p->xy();
      if (s.is_finite() && s.x > 0 && s.y > 0) return s;
    }
  }
  return {0.5, 0.5};
}

}  // namespace

CursorSnap Session::snap_cursor(const CursorContext& ctx, Vec2 cursor) {
  CursorSnap out;
  out.point = cursor;
  const doc::Drawing* d = drawing();
  if (d == nullptr || !cursor.is_finite()) return out;
  const SnapVars& st = snap_vars;
  const AngleSettings angles = AngleSettings::from_header(*d->header);
  const doc::Space where = space();

  std::optional<double> seg_angle;
  if (last_segment && ctx.base) {
    const auto [a, b] = *last_segment;
    const double tol = (b.length() + 1) * 1e-9;
    if (std::isfinite(tol) && (*ctx.base - b).length() <= tol) {
      double ang = std::fmod(std::atan2(b.y - a.y, b.x - a.x), 2 * 3.141592653589793);
      if (ang < 0) ang += 2 * 3.141592653589793;
      if (!std::isfinite(ang) || ang >= 2 * 3.141592653589793) ang = 0;
      seg_angle = ang;
    }
  }
  snap::tracking::PolarSettings ps;
  ps.polar_on = st.polar_on;
  ps.ortho = st.orthomode;
  ps.otrack = st.otrack;
  ps.polarmode = st.polarmode;
  ps.polarang = st.polarang;
  ps.polaraddang = st.polaraddang;
  ps.osmode = st.osmode;
  const auto config = snap::tracking::TrackConfig::relative_to(ps, seg_angle, angles.angbase);

  const std::uint32_t mode = st.osmode | (st.osnaphatch ? kSnapModeHatch : 0);
  const auto hit = snap::osnap(*d, where, mode, ctx.base, ctx.deferred, cursor, ctx.aperture);
  const auto cand = snap::tracking::candidate(*d, where, hit, config, ctx.base, cursor, ctx.aperture);
  out.hover_pending = tracker.hover(cand, config.shift_acquire, ctx.acquire, ctx.time);
  if (hit) {
    tracker.current.reset();
    out.hit = hit;
    out.point = hit->point;
    return out;
  }

  const Vec2 unit = snap_unit(*d);
  Vec2 p = cursor;
  bool iso_branch = false;
  if (st.snapmode && st.isodraft) {
    const auto [base, rot] = snap::grid_frame(*d);
    p = snap::iso::lattice_snap(cursor, unit.y, base, rot);
    iso_branch = true;
  } else if (st.snapmode && !st.polarsnap) {
    const auto [b, a0] = snap::grid_frame(*d);
    const double a = std::isfinite(a0) ? a0 : 0;
    const Vec2 dd = cursor - b;
    double u = dd.x * std::cos(a) + dd.y * std::sin(a);
    double v = dd.y * std::cos(a) - dd.x * std::sin(a);
    if (unit.x > 1e-12) u = unit.x * round_half_away(u / unit.x);
    if (unit.y > 1e-12) v = unit.y * round_half_away(v / unit.y);
    const Vec2 q = b + Vec2{u * std::cos(a) - v * std::sin(a), u * std::sin(a) + v * std::cos(a)};
    if (q.is_finite()) p = q;
  }

  if (auto track = tracker.track(*d, where, config, ctx.base, p, ctx.aperture, ctx.track_tolerance)) {
    if (st.snapmode && st.polarsnap && !iso_branch) {
      const double inc = st.polardist > 0 ? st.polardist : unit.x;
      if (auto snapped = snap::tracking::polar_snap(*track, inc)) {
        track = snapped;
        tracker.current = snapped;
      }
    }
    out.track = track;
    out.point = track->point;
    return out;
  }

  if (st.orthomode && ctx.base) {
    // Plain ortho; the isometric planes' axes come with isometric drafting.
    const Vec2 b = *ctx.base;
    const Vec2 dd = p - b;
    p = std::fabs(dd.x) >= std::fabs(dd.y) ? Vec2{p.x, b.y} : Vec2{b.x, p.y};
    const double s = unit.y;
    if (std::isfinite(s) && s > 1e-12 && st.snapmode && st.isodraft) {
      const Vec2 dv = p - b;
      const double len = dv.length();
      const Vec2 dir = len > 1e-9 ? dv * (1 / len) : Vec2{0, 0};
      const Vec2 q = b + dir * (s * round_half_away(len / s));
      if (q.is_finite()) p = q;
    }
  }
  out.point = p;
  return out;
}

Result Session::input_snapped(const CursorSnap& snap) {
  const bool only_overrides = std::ranges::all_of(
      frames, [](const pointmod::Frame& f) { return f.kind == pointmod::Frame::Kind::Snap && f.mask != 0; });
  std::optional<snap::tracking::Track> saved = pick_track;
  if (only_overrides) pick_track = snap.track;
  Result r = snap.hit ? input(Input::picked(*snap.hit)) : input(Input::point(snap.point));
  pick_track = std::move(saved);
  return r;
}

}  // namespace kavrel::engine
