// Cursor snapping in the session: object snap, tracking hover and paths,
// grid and isometric lattice, polar distance snap and ortho, in that order
// of precedence.
#include <algorithm>
#include <cmath>

#include "engine/session.hpp"
#include "engine/grid_snap.hpp"
#include "engine/snap/osnap.hpp"
#include "engine/units.hpp"

namespace kavrel::engine {

using geom::Vec2;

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
  // Without a drawing, or with a non-finite cursor, the point goes back as it came and the tracker
  // is left untouched.
  if (d == nullptr || !cursor.is_finite()) return out;
  const Settings st = drafting_settings();
  const AngleSettings angles = AngleSettings::from_header(*d->header);
  const doc::Space where = space();

  std::optional<double> seg_angle;
  if (last_segment && ctx.base) {
    const auto [a, b] = *last_segment;
    // The last segment's direction counts only while the prompt's base still stands at its end.
    // The tolerance grows with the coordinates: an end 999 units from the origin allows about
    // 1e-6.
    const double tol = (b.length() + 1) * 1e-9;
    if (std::isfinite(tol) && (*ctx.base - b).length() <= tol) {
      double ang = std::fmod(std::atan2(b.y - a.y, b.x - a.x), 2 * 3.141592653589793);
      if (ang < 0) ang += 2 * 3.141592653589793;
      // Adding a full turn to a tiny negative angle such as -1e-20 rounds to exactly 2π, so the
      // range check comes after the addition and gives 0.
      if (!std::isfinite(ang) || ang >= 2 * 3.141592653589793) ang = 0;
      seg_angle = ang;
    }
  }
  snap::tracking::PolarSettings ps;
  ps.polar_on = st.polarmode;
  ps.ortho = st.orthomode;
  ps.otrack = st.otrack;
  ps.polarmode = st.polarFlags;
  ps.polarang = st.polarang;
  ps.polaraddang = st.polaraddang;
  ps.osmode = st.osmode;
  const auto config = snap::tracking::TrackConfig::relative_to(ps, seg_angle, angles.angbase);

  const std::uint32_t mode = st.osmode | (st.osnaphatch ? kSnapModeHatch : 0);
  const auto hit = snap::osnap(*d, where, mode, ctx.base, ctx.deferred, cursor, ctx.aperture);
  // Candidate and hover run before the early return below, so the tracker is still fed, and
  // hover_pending still set, when an object snap wins.
  const auto cand = snap::tracking::candidate(*d, where, hit, config, ctx.base, cursor, ctx.aperture);
  out.hover_pending = tracker.hover(cand, config.shift_acquire, ctx.acquire, ctx.time);
  if (hit) {
    tracker.current.reset();
    out.hit = hit;
    out.point = hit->point;
    return out;
  }

  const Vec2 unit = snap_unit(*d);
  const Vec2 spacing = st.snapunit;  // the snapshot's X and Y snap spacing
  Vec2 p = cursor;
  bool iso_branch = false;
  if (st.snapmode && st.isodraft) {
    const snap::GridFrame frame = snap::grid_frame(*d);
    p = snap::iso::lattice_snap(cursor, spacing.y, frame.base, frame.rotation);
    iso_branch = true;
  } else if (st.snapmode && !st.polarsnap) {
    const snap::GridFrame frame = snap::grid_frame(*d);
    const Vec2 b = frame.base;
    const double a = std::isfinite(frame.rotation) ? frame.rotation : 0;
    const Vec2 dd = cursor - b;
    // The offset is turned into the grid's axes, rounded there and turned back. With a unit of
    // 0.5, u = 1.3 is 2.6 steps, rounded to 3, so 1.5.
    double u = dd.x * std::cos(a) + dd.y * std::sin(a);
    double v = dd.y * std::cos(a) - dd.x * std::sin(a);
    if (unit.x > 1e-12) u = unit.x * round_half_away(u / unit.x);
    if (unit.y > 1e-12) v = unit.y * round_half_away(v / unit.y);
    const Vec2 q = b + Vec2{u * std::cos(a) - v * std::sin(a), u * std::sin(a) + v * std::cos(a)};
    if (q.is_finite()) p = q;
  }

  if (auto track = tracker.track(*d, where, config, ctx.base, p, ctx.aperture, ctx.track_tolerance)) {
    // The snapped track replaces both the local one and tracker.current, so the returned track and
    // the tracker's agree. A polar distance of 0 falls back to the X spacing.
    if (st.snapmode && st.polarsnap && !iso_branch) {
      const double inc = st.polardist > 0 ? st.polardist : spacing.x;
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
    const Vec2 b = *ctx.base;
    p = snap::iso::constrain(settings, b, p);
    const double s = spacing.y;
    // The constraint can pull the point off the isometric lattice, so its distance from the base
    // is rounded once more: with a spacing of 0.5, a length of 1.3 becomes 1.5.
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
  // all_of holds for an empty list too, so the track is handed over when no frame is open or when
  // only snap overrides are. pick_track is set just for the call to input and then put back, so
  // later inputs do not see this track.
  const bool only_overrides = std::ranges::all_of(
      frames, [](const pointmod::Frame& f) { return f.kind == pointmod::Frame::Kind::Snap && f.mask != 0; });
  std::optional<snap::tracking::Track> saved = pick_track;
  if (only_overrides) pick_track = snap.track;
  Input in = snap.hit ? Input::picked(*snap.hit) : Input::point(snap.point);
  Result r = input(std::move(in).with_shift(snap.shift));
  pick_track = std::move(saved);
  return r;
}

}  // namespace kavrel::engine
