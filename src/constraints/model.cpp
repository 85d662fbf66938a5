// Building the unknown vector from a drawing, reading references back from
// any candidate vector, and writing a solved vector into the entities.
#include "constraints/model.hpp"

#include <algorithm>
#include <cmath>

#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "geom/tol.hpp"

namespace kavrel::constraints {
namespace {

using geom::kPi;
using geom::kTau;
using Kind = Sub::Kind;

// (a) reduced into [0, 2π); a non-finite angle or a result of 2π gives 0.
double reduce(double a) {
  // fmod of an infinity is NaN, so such input is answered before any arithmetic.
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTau);
  // fmod keeps the sign of its first argument: -π/2 comes back as -π/2 and is lifted here to 3π/2.
  if (r < 0) r += kTau;
  // A tiny negative such as -1e-20 rounds to exactly 2π once the turn is added, which would break
  // the half-open range.
  if (!(r < kTau)) r = 0;
  return r;
}

// Sweep of an arc from s to e before the full-turn rule.
double raw_sweep(double s, double e) { return reduce(e - s); }

// Walks half the sweep forward from s instead of averaging the angles: from 350° to 10° the sweep
// is 20° and the middle 360°, where the average would give 180°. A sweep of at most 1e-9 counts as
// a full turn, so the middle lies opposite the start. The result is not reduced.
double mid_angle(double s, double e) {
  const double sw = raw_sweep(s, e);
  return sw <= 1e-9 ? s + kPi : s + sw / 2;
}

// The caller must ensure that first + count stays within k. The negated comparison makes a NaN
// knot fail the test.
bool clamped_at(const std::vector<double>& k, std::size_t first, std::size_t count, double tol) {
  for (std::size_t i = first; i < first + count; ++i) {
    if (!(std::abs(k[i] - k[first]) <= tol)) return false;
  }
  return true;
}

// An open control-point spline touches its first and last control points only when degree + 1
// knots coincide at both ends. For a cubic with knots 0,0,0,0,1,1,1,1 the two runs tested are 0 to
// 3 and 4 to 7. The tolerance grows with the largest knot.
bool clamped_both(const geom::Spline& s) {
  const std::size_t d = static_cast<std::size_t>(s.degree);
  const std::size_t m = s.knots.size();
  // With fewer knots than one run needs, m - d - 1 below would wrap around.
  if (m < d + 1) return false;
  double big = 1;
  for (double k : s.knots) big = std::max(big, std::abs(k));
  const double tol = 1e-12 * big;
  return clamped_at(s.knots, 0, d + 1, tol) && clamped_at(s.knots, m - d - 1, d + 1, tol);
}

Vec2 rotate(Vec2 p, double a) {
  const double c = std::cos(a);
  const double s = std::sin(a);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

}  // namespace

// [SECTION] Building

Model Model::build(const doc::Drawing& d, std::span<const Handle> handles) {
  Model m;
  for (const Handle h : handles) {
    // A repeated handle must not receive a second set of unknowns, or the two copies could be
    // solved to different places.
    if (m.index.contains(h)) continue;
    const doc::EntityRef e = d.entity(h);
    if (!e) continue;
    // Everything from this position on belongs to the current entity, which is what lets a
    // rejected one be cut off again below.
    const std::size_t offset = m.x.size();
    Slot s;
    s.handle = h;
    s.offset = offset;
    auto& x = m.x;
    const auto& k = e->kind;
    bool modelled = true;
    if (const auto* l = k.get_if<doc::Line>()) {
      s.kind = SlotKind::Line;
      x.insert(x.end(), {l->a.x, l->a.y, l->b.x, l->b.y});
    } else if (const auto* p = k.get_if<doc::Point>()) {
      s.kind = SlotKind::Point;
      x.insert(x.end(), {p->p.x, p->p.y});
    } else if (const auto* c = k.get_if<doc::Circle>()) {
      s.kind = SlotKind::Circle;
      x.insert(x.end(), {c->center.x, c->center.y, c->radius});
    } else if (const auto* a = k.get_if<doc::Arc>()) {
      s.kind = SlotKind::Arc;
      x.insert(x.end(), {a->center.x, a->center.y, a->radius, a->start, a->end});
    } else if (const auto* el = k.get_if<doc::Ellipse>()) {
      s.kind = SlotKind::Ellipse;
      const double sw = raw_sweep(el->start, el->end);
      // A sweep near zero or near 2π counts as a closed ellipse. Ends at 0 and 2π reduce to a
      // sweep of 0, so the flag stays false and the slot has five unknowns instead of seven.
      s.flag = sw > 1e-9 && std::abs(sw - kTau) >= 1e-9;
      x.insert(x.end(), {el->center.x, el->center.y, el->major.x, el->major.y, el->ratio});
      if (s.flag) x.insert(x.end(), {el->start, el->end});
    } else if (const auto* pl = k.get_if<doc::LwPolyline>()) {
      const std::size_t n = pl->vertices.size();
      // The limit applies to the whole unknown vector, since offset is included. Leaving here is
      // harmless because nothing has been appended yet.
      if (n < 2 || offset + 2 * n > kMaxSlotUnknowns) continue;
      s.kind = SlotKind::Polyline;
      s.flag = pl->closed;
      s.count = static_cast<std::uint32_t>(n);
      for (const auto& v : pl->vertices) x.insert(x.end(), {v.p.x, v.p.y});
    } else if (const auto* sp = k.get_if<doc::Spline>()) {
      // Fit points serve as the unknowns only when there are at least two and the fit tolerance is
      // zero; otherwise the control points do. The flag records the choice, and spline() depends
      // on it to rebuild the curve the same way.
      const bool fit = sp->fit.size() >= 2 && sp->fit_opts.tolerance == 0;
      const auto& pts = fit ? sp->fit : sp->control;
      if (pts.size() < 2 || pts.size() > kMaxSplinePoints || offset + 2 * pts.size() > kMaxSlotUnknowns) continue;
      if (!fit && !sp->is_valid()) continue;
      s.kind = SlotKind::Spline;
      s.flag = fit;
      s.count = static_cast<std::uint32_t>(pts.size());
      // Tells whether the first and last points can be referred to as Start and End. A closed
      // spline has neither, an open fitted one has both, and an open control-point spline needs
      // clamped knots.
      s.ends = (fit || sp->closed) ? !sp->closed : clamped_both(*sp);
      for (const auto& q : pts) x.insert(x.end(), {q.x, q.y});
      // The unknowns carry points only, so the degree, knots and fit options are kept here for
      // spline().
      m.splines[h] = *sp;
    } else if (const auto* ins = k.get_if<doc::Insert>()) {
      s.kind = SlotKind::Rigid;
      std::vector<Vec2> local;
      // Undoes the insertion point and rotation but leaves the scale in, so point() needs just the
      // three rigid unknowns to place a vertex. With the insert at (10, 0) turned by 90°, a
      // drawing point (10, 2) is stored as (2, 0).
      for (const Vec2 q : model::rigid_points(d, *e)) local.push_back(rotate(q - ins->insert.xy(), -ins->rotation));
      s.count = static_cast<std::uint32_t>(local.size());
      x.insert(x.end(), {ins->insert.x, ins->insert.y, ins->rotation});
      m.rigid[h] = std::move(local);
    } else {
      modelled = false;
    }
    if (!modelled) continue;
    const bool finite = std::all_of(x.begin() + static_cast<std::ptrdiff_t>(offset), x.end(),
                                    [](double v) { return std::isfinite(v); });
    // The kinds without a size check of their own are caught here, as is any entity with a
    // non-finite value.
    if (x.size() > kMaxSlotUnknowns || !finite) {
      // The slot has not been registered yet, so dropping its unknowns and side-table entries
      // removes every trace and the next entity starts at the same offset.
      x.resize(offset);
      m.splines.erase(h);
      m.rigid.erase(h);
      continue;
    }
    s.len = x.size() - offset;
    // The index is taken before the push, when the current size is the position the new slot will
    // get.
    m.index[h] = m.slots.size();
    m.slots.push_back(s);
  }
  return m;
}

// The pointer refers into slots and is valid only as long as that vector is not changed.
const Slot* Model::slot_of(Handle h) const {
  const auto it = index.find(h);
  return it == index.end() ? nullptr : &slots[it->second];
}

// For a model fresh from build this equals x.size(), because the slots lie end to end. It is 0
// without slots.
std::size_t Model::slots_end() const {
  std::size_t end = 0;
  for (const Slot& s : slots) end = std::max(end, s.offset + s.len);
  return end;
}

// [SECTION] Readings

namespace {

// The slot of a reference when x holds all of its unknowns.
const Slot* readable(const Model& m, std::span<const double> x, const GeomRef& r) {
  const Slot* s = m.slot_of(r.handle);
  // A candidate vector may be shorter than the model's own; this check is what lets the readings
  // below index x without further bounds tests.
  if (s == nullptr || x.size() < s->offset + s->len) return nullptr;
  return s;
}

Vec2 at(std::span<const double> x, std::size_t i) { return {x[i], x[i + 1]}; }

}  // namespace

// Coordinates come from the x passed in, not from the member of that name, so one reference can be
// read at the start, at a trial step or at the solution. A sub-reference that the slot's kind does
// not offer gives nullopt.
std::optional<Vec2> Model::point(std::span<const double> x, const GeomRef& r) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr) return std::nullopt;
  const std::size_t o = s->offset;
  const Kind sub = r.sub.kind();
  const std::uint32_t n = s->count;
  switch (s->kind) {
    case SlotKind::Line:
      if (sub == Kind::Start) return at(x, o);
      if (sub == Kind::End) return at(x, o + 2);
      if (sub == Kind::Mid) return (at(x, o) + at(x, o + 2)) * 0.5;
      return std::nullopt;
    case SlotKind::Circle:
      if (sub == Kind::Center) return at(x, o);
      return std::nullopt;
    case SlotKind::Arc: {
      const Vec2 c = at(x, o);
      const double rad = x[o + 2];
      // The radius is used with its sign, so a negative one puts the point across the centre.
      // write_back keeps to the same reading when it makes the radius positive.
      if (sub == Kind::Start) return c + Vec2::polar(x[o + 3]) * rad;
      if (sub == Kind::End) return c + Vec2::polar(x[o + 4]) * rad;
      if (sub == Kind::Mid) return c + Vec2::polar(mid_angle(x[o + 3], x[o + 4])) * rad;
      if (sub == Kind::Center) return c;
      return std::nullopt;
    }
    case SlotKind::Polyline:
      // Without this, n - 1 would wrap around for an empty slot.
      if (n == 0) return std::nullopt;
      if (sub == Kind::Start) return at(x, o);
      if (sub == Kind::End) return at(x, o + 2 * (n - 1));
      if (sub == Kind::Vertex && r.sub.index() < n) return at(x, o + 2 * std::size_t{r.sub.index()});
      return std::nullopt;
    case SlotKind::Point:
      if (sub == Kind::Whole || sub == Kind::Start || sub == Kind::Center) return at(x, o);
      return std::nullopt;
    case SlotKind::Ellipse: {
      // ellipse() answers only whole references, so the sub-reference is left out here and applied
      // afterwards.
      const auto e = ellipse(x, GeomRef{r.handle, Sub()});
      if (!e) return std::nullopt;
      if (sub == Kind::Center) return e->center;
      if (sub == Kind::Vertex) {
        // The axis vectors run from the centre to the curve, so vertices 0 to 3 are the four axis
        // ends. With a major axis of length 4 and a ratio of 0.5, vertices 1 and 3 lie 2 from the
        // centre.
        const Vec2 minor = e->major.perp() * e->ratio;
        switch (r.sub.index()) {
          case 0: return e->center + e->major;
          case 1: return e->center + minor;
          case 2: return e->center - e->major;
          case 3: return e->center - minor;
          default: return std::nullopt;
        }
      }
      // A closed ellipse has axis ends but no start, end or middle.
      if (!s->flag) return std::nullopt;
      if (sub == Kind::Start) return e->at(e->start);
      if (sub == Kind::End) return e->at(e->end);
      if (sub == Kind::Mid) return e->at(mid_angle(e->start, e->end));
      return std::nullopt;
    }
    case SlotKind::Spline:
      if (n == 0) return std::nullopt;
      if (sub == Kind::Start && s->ends) return at(x, o);
      if (sub == Kind::End && s->ends) return at(x, o + 2 * (n - 1));
      if (sub == Kind::Vertex && r.sub.index() < n) return at(x, o + 2 * std::size_t{r.sub.index()});
      return std::nullopt;
    case SlotKind::Rigid: {
      const Vec2 ins = at(x, o);
      if (sub == Kind::Whole || sub == Kind::Start || sub == Kind::Center) return ins;
      if (sub != Kind::Vertex || r.sub.index() >= n) return std::nullopt;
      // The stored points are in the insert's own unrotated frame, so the current rotation and
      // position are applied to follow the unknowns.
      const auto it = rigid.find(r.handle);
      if (it == rigid.end() || r.sub.index() >= it->second.size()) return std::nullopt;
      return ins + rotate(it->second[r.sub.index()], x[o + 2]);
    }
  }
  return std::nullopt;
}

std::optional<Seg> Model::line(std::span<const double> x, const GeomRef& r) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr) return std::nullopt;
  const std::size_t o = s->offset;
  if (s->kind == SlotKind::Line) {
    if (r.sub.kind() != Kind::Whole) return std::nullopt;
    return Seg{at(x, o), at(x, o + 2)};
  }
  if (s->kind != SlotKind::Polyline) return std::nullopt;
  const std::size_t n = s->count;
  if (r.sub.kind() == Kind::Whole) {
    // A polyline as a whole stands for a line only when it consists of a single segment.
    if (n != 2) return std::nullopt;
    return Seg{at(x, o), at(x, o + 2)};
  }
  if (r.sub.kind() != Kind::Segment) return std::nullopt;
  const std::size_t i = r.sub.index();
  if (i + 1 < n) return Seg{at(x, o + 2 * i), at(x, o + 2 * i + 2)};
  // The closing segment runs from the last vertex back to the first: with four vertices, index 3
  // joins vertices 3 and 0. With two vertices it would merely retrace segment 0, so it is refused.
  if (i + 1 == n && s->flag && n > 2) return Seg{at(x, o + 2 * i), at(x, o)};
  return std::nullopt;
}

std::optional<geom::Circle> Model::circle(std::span<const double> x, const GeomRef& r) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr || r.sub.kind() != Kind::Whole) return std::nullopt;
  if (s->kind != SlotKind::Circle && s->kind != SlotKind::Arc) return std::nullopt;
  // The radius is passed on as it stands in x and may be negative during a solve.
  return geom::Circle{at(x, s->offset), x[s->offset + 2]};
}

std::optional<Ell> Model::ellipse(std::span<const double> x, const GeomRef& r) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr || r.sub.kind() != Kind::Whole || s->kind != SlotKind::Ellipse) return std::nullopt;
  const std::size_t o = s->offset;
  Ell e{at(x, o), at(x, o + 2), x[o + 4], 0, kTau, false};
  if (s->flag && s->len >= 7) {
    e.start = x[o + 5];
    e.end = x[o + 6];
    e.is_arc = true;
  }
  return e;
}

std::optional<double> Model::arc_sweep(std::span<const double> x, const GeomRef& r) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr || r.sub.kind() != Kind::Whole || s->kind != SlotKind::Arc) return std::nullopt;
  const double sw = raw_sweep(x[s->offset + 3], x[s->offset + 4]);
  // Coinciding ends mean a full turn, with the same 1e-9 threshold as mid_angle.
  return sw <= 1e-9 ? kTau : sw;
}

// Supplies one extra point for the kinds listed: the end of the minor axis (vertex 1 in point()),
// the middle spline point (index 2 of 5) or the insertion point.
std::optional<Vec2> Model::anchor(std::span<const double> x, const GeomRef& r) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr) return std::nullopt;
  const std::size_t o = s->offset;
  switch (s->kind) {
    case SlotKind::Ellipse: return at(x, o) + at(x, o + 2).perp() * x[o + 4];
    case SlotKind::Spline: {
      if (s->count == 0) return std::nullopt;
      return at(x, o + 2 * std::size_t{s->count / 2});
    }
    case SlotKind::Rigid: return at(x, o);
    case SlotKind::Line:
    case SlotKind::Circle:
    case SlotKind::Arc:
    case SlotKind::Polyline:
    case SlotKind::Point: return std::nullopt;
  }
  return std::nullopt;
}

// Gives position, unit tangent and curvature at one end. The flag at_end picks the end, while the
// sub-reference only selects which segment of a polyline is meant.
std::optional<Frame> Model::end_frame(std::span<const double> x, const GeomRef& r, bool at_end) const {
  const Slot* s = readable(*this, x, r);
  if (s == nullptr) return std::nullopt;
  GeomRef lr = r;
  const Kind sub = r.sub.kind();
  // line() accepts a line entity only as a whole, so a reference to one of its ends is widened
  // first.
  if (s->kind == SlotKind::Line && (sub == Kind::Start || sub == Kind::End)) lr.sub = Sub();
  if (s->kind == SlotKind::Polyline) {
    if (sub == Kind::Start) lr.sub = Sub::segment(0);
    if (sub == Kind::End && !s->flag) {
      if (s->count < 2) return std::nullopt;
      // The last segment of an open polyline: with four vertices it is number 2, joining vertices
      // 2 and 3.
      lr.sub = Sub::segment(s->count - 2);
    }
  }
  if (const auto seg = line(x, lr)) {
    const Vec2 d = seg->second - seg->first;
    const double len = d.length();
    // The tangent points from first to second at both ends. A segment of no length falls through,
    // and no later branch accepts a line or polyline, so the result is nullopt.
    if (len > 1e-300 && std::isfinite(len)) return Frame{at_end ? seg->second : seg->first, d / len, 0.0};
  }
  if (sub != Kind::Whole && sub != Kind::Start && sub != Kind::End) return std::nullopt;
  const std::size_t o = s->offset;
  if (s->kind == SlotKind::Arc) {
    const double rad = x[o + 2];
    if (!(std::abs(rad) > 1e-300)) return std::nullopt;
    const double a = at_end ? x[o + 4] : x[o + 3];
    const Vec2 pos = at(x, o) + Vec2::polar(a) * rad;
    // This is the derivative of the position by the angle, so a negative radius flips the tangent
    // and the curvature together. At angle 0, radius 2 gives (0, 1) and 0.5, radius -2 gives (0,
    // -1) and -0.5.
    const Vec2 tan = (Vec2{-std::sin(a), std::cos(a)} * rad).unit();
    return Frame{pos, tan, 1.0 / rad};
  }
  if (s->kind == SlotKind::Ellipse && s->flag) {
    const auto e = ellipse(x, GeomRef{r.handle, Sub()});
    if (!e) return std::nullopt;
    return e->frame(at_end ? e->end : e->start);
  }
  if (s->kind == SlotKind::Spline && s->ends) {
    const auto sp = spline(x, *s);
    if (!sp) return std::nullopt;
    return curves::spline_end(*sp, at_end);
  }
  return std::nullopt;
}

bool Model::is_spline(const GeomRef& r) const {
  const Slot* s = slot_of(r.handle);
  return s != nullptr && s->kind == SlotKind::Spline;
}

// Lists the positions in the unknown vector that hold a reference in place. It gives nullopt where
// the point is computed from other unknowns, as with an arc's ends, a midpoint or a vertex of a
// rigid slot.
std::optional<std::vector<std::size_t>> Model::lock_indices(const GeomRef& r) const {
  const Slot* s = slot_of(r.handle);
  if (s == nullptr) return std::nullopt;
  const std::size_t o = s->offset;
  const std::size_t n = s->count;
  const SlotKind k = s->kind;
  const bool spline_ends = k == SlotKind::Spline && s->ends;
  std::vector<std::size_t> out;
  switch (r.sub.kind()) {
    case Kind::Whole:
      for (std::size_t i = 0; i < s->len; ++i) out.push_back(o + i);
      return out;
    case Kind::Start:
      if (k == SlotKind::Line || k == SlotKind::Polyline || k == SlotKind::Rigid || spline_ends) {
        return std::vector<std::size_t>{o, o + 1};
      }
      return std::nullopt;
    case Kind::End:
      if (k == SlotKind::Line) return std::vector<std::size_t>{o + 2, o + 3};
      if ((k == SlotKind::Polyline || spline_ends) && n > 0) return std::vector<std::size_t>{o + 2 * n - 2, o + 2 * n - 1};
      return std::nullopt;
    case Kind::Mid: return std::nullopt;
    case Kind::Center:
      if (k == SlotKind::Circle || k == SlotKind::Arc || k == SlotKind::Ellipse || k == SlotKind::Rigid) {
        return std::vector<std::size_t>{o, o + 1};
      }
      return std::nullopt;
    case Kind::Vertex: {
      const std::size_t i = r.sub.index();
      if ((k == SlotKind::Polyline || k == SlotKind::Spline) && i < n) return std::vector<std::size_t>{o + 2 * i, o + 2 * i + 1};
      return std::nullopt;
    }
    case Kind::Segment: {
      if (k != SlotKind::Polyline) return std::nullopt;
      const std::size_t i = r.sub.index();
      if (i + 1 < n) return std::vector<std::size_t>{o + 2 * i, o + 2 * i + 1, o + 2 * i + 2, o + 2 * i + 3};
      // Matches the closing segment in line(): with o = 10 and four vertices, segment 3 yields 16,
      // 17, 10, 11.
      if (i + 1 == n && s->flag && n > 2) return std::vector<std::size_t>{o + 2 * i, o + 2 * i + 1, o, o + 1};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<geom::Spline> Model::spline(std::span<const double> x, const Slot& s) const {
  if (s.kind != SlotKind::Spline) return std::nullopt;
  const auto it = splines.find(s.handle);
  // The slot arrives directly and not through readable(), so the length of x has to be checked
  // here.
  if (it == splines.end() || x.size() < s.offset + 2 * std::size_t{s.count}) return std::nullopt;
  std::vector<Vec2> pts;
  pts.reserve(s.count);
  for (std::size_t i = 0; i < s.count; ++i) pts.push_back(at(x, s.offset + 2 * i));
  // Fit points are interpolated anew; for control points, the stored spline is copied and only its
  // control points are replaced, which keeps degree and knots.
  if (s.flag) return geom::Spline::fit_with(pts, it->second.closed, it->second.fit_opts);
  geom::Spline out = it->second;
  out.control = std::move(pts);
  return out;
}

// [SECTION] Write-back

namespace {

// The new payload of an ellipse slot, or none when nothing is to be written.
std::optional<doc::Ellipse> solved_ellipse(const doc::Ellipse& old, std::span<const double> v, bool arc) {
  doc::Ellipse e = old;
  Vec2 major{v[2], v[3]};
  double ratio = v[4];
  double start = old.start;
  double end = old.end;
  if (arc && v.size() >= 7) {
    start = v[5];
    end = v[6];
  }
  if (ratio < 0) {
    // A negative ratio runs the minor axis the other way, which mirrors the
    // curve's parameter: the same points lie at -t, so an elliptical arc keeps
    // its place when its ends are mirrored and swapped.
    ratio = -ratio;
    if (arc) {
      const double s = start;
      // An arc from 0.2 to 1.0 becomes -1.0 to -0.2, which reduce later turns into about 5.283 to
      // 6.083.
      start = -end;
      end = -s;
    }
  }
  // Here the minor axis is the longer one, so the axes trade places: length 2 with ratio 1.5
  // becomes length 3 with ratio 2/3. The parameter then starts a quarter turn later, hence the
  // shift by π/2. The sign must be settled first, so that -1.5 also gets here.
  if (ratio > 1) {
    major = major.perp() * ratio;
    ratio = 1 / ratio;
    if (arc) {
      start -= kPi / 2;
      end -= kPi / 2;
    }
  }
  // A major axis of practically no length gives no direction, so the entity keeps its old shape.
  if (!(major.length() > 1e-12)) return std::nullopt;
  e.center.x = v[0];
  e.center.y = v[1];
  e.major.x = major.x;
  e.major.y = major.y;
  e.ratio = std::clamp(ratio, 1e-9, 1.0);
  if (arc) {
    e.start = reduce(start);
    e.end = reduce(end);
  }
  return e;
}

}  // namespace

std::vector<Handle> Model::write_back(doc::Drawing& d, std::span<const double> solved) const {
  std::vector<Handle> out;
  for (const Slot& s : slots) {
    // x is the state build recorded and solved the new one; a slot must lie fully inside both to
    // be compared.
    if (s.len == 0 || s.offset + s.len > x.size() || s.offset + s.len > solved.size()) continue;
    const std::span<const double> v = solved.subspan(s.offset, s.len);
    // A non-finite value holds back this entity alone; the others are still written.
    if (!std::all_of(v.begin(), v.end(), [](double a) { return std::isfinite(a); })) continue;
    double big = 1;
    for (std::size_t i = 0; i < s.len; ++i) big = std::max(big, std::abs(x[s.offset + i]));
    // The threshold follows the size of the slot's own values: at coordinates around 1e6 a change
    // must exceed 1e-7. Entities that have not moved are neither modified nor reported.
    const double tol = 1e-13 * big;
    bool moved = false;
    for (std::size_t i = 0; i < s.len; ++i) {
      if (std::abs(v[i] - x[s.offset + i]) > tol) moved = true;
    }
    if (!moved) continue;
    std::optional<geom::Spline> rebuilt;
    if (s.kind == SlotKind::Spline) {
      rebuilt = spline(solved, s);
      // Any fit points kept beside the control points describe the curve before the move, so they
      // are dropped.
      if (rebuilt && !s.flag) rebuilt->fit.clear();
    }
    // Each branch checks the entity's type again, because the drawing may have changed since
    // build; on a mismatch the entity is left as it is. Coordinates other than x and y are not
    // assigned.
    auto change = [&](doc::Entity& e) {
      auto& k = e.kind;
      switch (s.kind) {
        case SlotKind::Line:
          if (auto* l = k.get_if<doc::Line>(); l && s.len == 4) {
            l->a.x = v[0], l->a.y = v[1], l->b.x = v[2], l->b.y = v[3];
          }
          return;
        case SlotKind::Point:
          if (auto* p = k.get_if<doc::Point>(); p && s.len == 2) p->p.x = v[0], p->p.y = v[1];
          return;
        case SlotKind::Circle:
          if (auto* c = k.get_if<doc::Circle>(); c && s.len == 3) {
            c->center.x = v[0], c->center.y = v[1];
            // A circle is the same for either sign of the radius, so the absolute value is enough
            // here, unlike for an arc. The floor keeps the radius above zero.
            c->radius = std::max(std::abs(v[2]), 1e-12);
          }
          return;
        case SlotKind::Arc:
          if (auto* a = k.get_if<doc::Arc>(); a && s.len == 5) {
            // A negative radius puts every point on the far side of the
            // centre; turning both angles by π keeps the same points with a
            // positive radius, so the arc stays where it was solved.
            double r = v[2];
            double start = v[3];
            double end = v[4];
            if (r < 0) {
              r = -r;
              start += kPi;
              end += kPi;
            }
            a->center.x = v[0], a->center.y = v[1];
            a->radius = std::max(r, 1e-12);
            a->start = reduce(start);
            a->end = reduce(end);
          }
          return;
        case SlotKind::Polyline:
          // Vertices are matched by position, so the count must still agree. Only p is assigned;
          // other vertex data stays.
          if (auto* pl = k.get_if<doc::LwPolyline>(); pl && pl->vertices.size() == s.count && s.len == 2 * s.count) {
            for (std::size_t i = 0; i < s.count; ++i) pl->vertices[i].p = {v[2 * i], v[2 * i + 1]};
          }
          return;
        case SlotKind::Ellipse:
          if (auto* el = k.get_if<doc::Ellipse>(); el && s.len >= 5) {
            if (auto ne = solved_ellipse(*el, v, s.flag)) *el = *ne;
          }
          return;
        case SlotKind::Spline:
          if (auto* sp = k.get_if<doc::Spline>(); sp && rebuilt) *sp = std::move(*rebuilt);
          return;
        case SlotKind::Rigid:
          if (auto* ins = k.get_if<doc::Insert>(); ins && s.len == 3) {
            ins->insert.x = v[0], ins->insert.y = v[1];
            ins->rotation = reduce(v[2]);
          }
          return;
      }
    };
    if (d.modify_entity(s.handle, change)) out.push_back(s.handle);
  }
  return out;
}

// [SECTION] Points of one entity

namespace model {

// Builds a model of just this entity and asks point() for each possible name, so the list matches
// what references can resolve to. An entity that build rejects gives an empty list.
std::vector<std::pair<Sub, Vec2>> ref_points(const doc::Drawing& d, Handle h) {
  const Handle one[] = {h};
  const Model m = Model::build(d, one);
  const Slot* s = m.slot_of(h);
  std::vector<std::pair<Sub, Vec2>> out;
  if (s == nullptr) return out;
  // The order decides which name survives when several fall on one point: an insert's position is
  // listed as Whole, and a polyline's first vertex as Start, not as vertex 0.
  std::vector<Sub> subs{Sub(Kind::Whole), Sub(Kind::Center), Sub(Kind::Start), Sub(Kind::End), Sub(Kind::Mid)};
  std::uint32_t vertices = 0;
  if (s->kind == SlotKind::Polyline || s->kind == SlotKind::Spline || s->kind == SlotKind::Rigid) vertices = s->count;
  // Ellipse slots leave count at zero, so the four axis ends are set by hand.
  if (s->kind == SlotKind::Ellipse) vertices = 4;
  for (std::uint32_t i = 0; i < vertices; ++i) subs.push_back(Sub::vertex(i));
  for (const Sub sub : subs) {
    const auto p = m.point(m.x, GeomRef{h, sub});
    if (!p) continue;
    // The comparison is exact: names that read the same unknowns agree to the last bit, while
    // points that are merely close are both kept.
    const bool seen = std::any_of(out.begin(), out.end(), [&](const auto& q) { return q.second.x == p->x && q.second.y == p->y; });
    if (!seen) out.emplace_back(sub, *p);
  }
  return out;
}

// Returns the block's characteristic points in drawing coordinates. Their order matters, since a
// vertex reference to a rigid slot is an index into this list.
std::vector<Vec2> rigid_points(const doc::Drawing& d, const doc::Entity& insert) {
  std::vector<Vec2> out;
  const auto* ins = insert.kind.get_if<doc::Insert>();
  if (ins == nullptr) return out;
  const auto& block = d.block(ins->block);
  if (!block) return out;
  const Vec2 base = block->base.xy();
  auto map = [&](Vec2 p) {
    const Vec2 q = p - base;
    // Scaling comes before rotation, then the move. With base (1, 1), scale 2, rotation 90° and
    // insert (10, 0), the block point (3, 1) becomes (2, 0), (4, 0), (0, 4) and finally (10, 4).
    return ins->insert.xy() + rotate(Vec2{q.x * ins->scale.x, q.y * ins->scale.y}, ins->rotation);
  };
  auto keep = [&](Vec2 p) {
    const Vec2 q = map(p);
    // A dropped point leaves no gap, so the points after it take lower indices.
    if (q.is_finite()) out.push_back(q);
  };
  for (const doc::EntityRef& e : block->entities.iter()) {
    const auto& k = e->kind;
    if (const auto* l = k.get_if<doc::Line>()) {
      keep(l->a.xy());
      keep(l->b.xy());
    } else if (const auto* p = k.get_if<doc::Point>()) {
      keep(p->p.xy());
    } else if (const auto* c = k.get_if<doc::Circle>()) {
      keep(c->center.xy());
    } else if (const auto* a = k.get_if<doc::Arc>()) {
      const double r = std::abs(a->radius);
      keep(a->center.xy() + Vec2::polar(reduce(a->start)) * r);
      keep(a->center.xy() + Vec2::polar(reduce(a->end)) * r);
      keep(a->center.xy());
    } else if (const auto* el = k.get_if<doc::Ellipse>()) {
      keep(el->center.xy());
    } else if (const auto* pl = k.get_if<doc::LwPolyline>()) {
      const std::size_t n = std::min<std::size_t>(pl->vertices.size(), kMaxRigidPoints);
      for (std::size_t i = 0; i < n; ++i) keep(pl->vertices[i].p);
    } else if (const auto* in = k.get_if<doc::Insert>()) {
      // A nested insert contributes its insertion point only; its own block is not opened, so
      // there is no recursion.
      keep(in->insert.xy());
    }
    if (out.size() >= kMaxRigidPoints) break;
  }
  // The loop checks the limit only between entities, so the last one may overshoot: an arc adds
  // three points and can end two above it.
  if (out.size() > kMaxRigidPoints) out.resize(kMaxRigidPoints);
  return out;
}

}  // namespace model
}  // namespace kavrel::constraints
