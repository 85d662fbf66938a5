// The duplicate and overlap passes of OVERKILL.
#include "commands/overkill/overkill.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/entity_json.hpp"
#include "engine/session.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::overkill {

namespace {

using geom::Vec2;
using geom::Vec3;

// Finds redundant objects in the current space, then deletes or merges them. overkill gathers the
// unlocked candidates and gives those with equal compared properties the same class number. The
// passes for duplicates, lines, circles with arcs, and polylines then run in that order over one
// shared Work, recording removals, replacement shapes and counts, and each later pass skips what
// is already removed. The drawing is opened for change only after the passes, and only if they
// found something.
constexpr double kFoldLow = -1.234567;
// Line angles are folded into this half turn, low end included and high end not, so both drawing
// directions of a line give one angle: -π/2 becomes π/2 and π becomes 0. The ends lie away from
// horizontal, vertical and 45 degree lines, so rounding noise cannot put two such lines at
// opposite ends of the range.
constexpr double kFoldHigh = 1.9070256535897931;  // π − 1.234567

// An object under comparison. The pointer leads into the drawing that overkill holds on to, so it
// stays valid while the passes run and during the writing pass.
struct Cand {
  const doc::Entity* e = nullptr;
  std::uint32_t cls = 0;
  // Set for objects that a dimension refers to when associativity is on. No pass removes or
  // reshapes such an object.
  bool assoc = false;
};

// dir is a unit vector and may be flipped by the angle folding, while s and e keep the drawn
// order. The line may therefore run against dir.
struct LineRec {
  Vec2 dir;
  Vec2 s;
  Vec2 e;
  std::size_t cand = 0;
  double angle = 0;
  double z = 0;
  double length = 0;
  std::uint32_t cls = 0;
};

// An interval on a line or a circle: distances along the reference direction for lines, radians
// for arcs.
struct Span {
  double s = 0;
  double e = 0;
  std::size_t cand = 0;
};

// Spans joined into one. The keeper is the span with the lowest start, so only the end can grow;
// extended says that it did and that the keeper needs a new shape.
struct Run {
  double s = 0;
  double e = 0;
  std::size_t keeper = 0;
  bool extended = false;
};

double round_away(double x) { return std::round(x); }  // std::round rounds half away from zero

// Total order of doubles for the sorts that decide ties.
bool total_less(double a, double b) {
  return std::strong_order(a, b) < 0;
}

// The state shared by the passes. cands keeps the store's order, removed runs parallel to it, and
// modified maps a candidate's index to the shape to write.
struct Work {
  const Opts& opts;
  std::vector<Cand> cands;
  std::vector<std::uint8_t> removed;
  std::map<std::size_t, doc::EntityKind> modified;
  Counts counts;
  // The working tolerance, at least 1e-12, so divisions by it stay defined when the option is 0.
  double t = 0;
};

enum class Absorb : std::uint8_t { Inside, Partial, Gap, EndToEnd };

// Places a span against the end of a run that starts no later. With run_end 10 and tol 0.1, 3 to 9
// is Inside, 8 to 12 is Partial, 11 to 12 is Gap and 10.05 to 12 is EndToEnd. The order of the
// tests matters, since Inside must win over Partial.
Absorb classify(double s, double e, double run_end, double tol) {
  if (e <= run_end + tol) return Absorb::Inside;
  if (s < run_end - tol) return Absorb::Partial;
  if (s > run_end + tol) return Absorb::Gap;
  return Absorb::EndToEnd;
}

// A contained span may go whatever the options say, and a gap is never bridged.
bool allowed(Absorb a, const Opts& o) {
  switch (a) {
    case Absorb::Inside:
      return true;
    case Absorb::Partial:
      return o.partial_overlap;
    case Absorb::Gap:
      return false;
    case Absorb::EndToEnd:
      return o.end_to_end;
  }
  return false;
}

// Merges sorted spans into runs, marking absorbed candidates removed.
std::vector<Run> merge_spans(Work& w, const std::vector<Span>& spans, double tol) {
  // The spans must be sorted by start. A refused span ends beyond the current run, so the newest
  // run reaches furthest and later spans need comparing with that one alone. Spans 0 to 4, 3 to 6
  // and 9 to 10 give runs 0 to 6 and 9 to 10 if partial overlap is allowed.
  std::vector<Run> runs;
  for (const Span& sp : spans) {
    if (runs.empty()) {
      runs.push_back({sp.s, sp.e, sp.cand, false});
      continue;
    }
    Run& cur = runs.back();
    if (!allowed(classify(sp.s, sp.e, cur.e, tol), w.opts)) {
      runs.push_back({sp.s, sp.e, sp.cand, false});
      continue;
    }
    w.removed[sp.cand] = 1;
    ++w.counts.overlapping;
    // Also true for an Inside span that ends past the run within the tolerance, so the small
    // overhang is kept.
    if (sp.e > cur.e) {
      cur.e = sp.e;
      cur.extended = true;
    }
  }
  return runs;
}

// Objects are equal when their class and serialized geometry give the same text, so one hash
// lookup replaces comparing all pairs.
void duplicates(Work& w) {
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(w.cands.size());
  std::string key;
  for (std::size_t i = 0; i < w.cands.size(); ++i) {
    JsonValue v = doc::serialize(w.cands[i].e->kind);
    // With a tolerance the numbers are replaced by grid steps first: at step 0.5, both 0.9 and 1.1
    // become 2. At 0 the text must match exactly.
    if (w.opts.tolerance > 0) quantize(v, w.t);
    key = std::to_string(w.cands[i].cls);
    key.push_back('\x1f');
    key += to_json(v);
    const auto [it, fresh] = seen.try_emplace(key, i);
    if (fresh) continue;
    const std::size_t j = it->second;
    // The first object seen stays unless a later equal one is associated, which then takes its
    // place as the one to compare with. Plain, associated, plain leaves just the middle one and
    // counts 2; two associated equals both stay.
    if (!w.cands[i].assoc) {
      w.removed[i] = 1;
      ++w.counts.duplicates;
    } else if (!w.cands[j].assoc) {
      it->second = i;
      w.removed[j] = 1;
      ++w.counts.duplicates;
    }
  }
}

// Merges lines of one class that lie on a common line. The groups from lines are formed loosely,
// so each member is checked here against one reference.
void collinear(Work& w, const std::vector<const LineRec*>& group) {
  const LineRec* ref = group.front();
  for (const LineRec* r : group) {
    // The longest line serves as reference because its direction suffers least from small errors
    // in its end points. Among equals the last one wins.
    if (r->length >= ref->length) ref = r;
  }
  const Vec2 base = ref->s;
  const Vec2 d = ref->dir;
  const Vec2 n{-d.y, d.x};
  // Distance from the reference line; along gives the signed position on it, measured from base.
  const auto off = [&](Vec2 p) { return std::abs(n.x * (p.x - base.x) + n.y * (p.y - base.y)); };
  const auto along = [&](Vec2 p) { return d.x * (p.x - base.x) + d.y * (p.y - base.y); };
  std::vector<Span> spans;
  for (const LineRec* r : group) {
    // Both ends must lie within the tolerance of the reference line, and the height must agree.
    // Lines that fail take no part in this merge.
    if (off(r->s) > w.t || off(r->e) > w.t || std::abs(r->z - ref->z) > w.t) continue;
    const double a = along(r->s);
    const double b = along(r->e);
    spans.push_back({std::min(a, b), std::max(a, b), r->cand});
  }
  if (spans.size() < 2) return;
  // With equal starts the object earlier in the store comes first and so becomes the keeper, which
  // makes the result repeatable.
  std::ranges::sort(spans, [](const Span& x, const Span& y) {
    if (x.s != y.s) return total_less(x.s, y.s);
    return x.cand < y.cand;
  });
  for (const Run& run : merge_spans(w, spans, w.t)) {
    // Without growth the keeper already covers its run, so its own coordinates stay untouched.
    if (!run.extended) continue;
    const auto* line = w.cands[run.keeper].e->kind.get_if<doc::Line>();
    if (line == nullptr) continue;
    const Vec2 p{base.x + d.x * run.s, base.y + d.y * run.s};
    const Vec2 q{base.x + d.x * run.e, base.y + d.y * run.e};
    // The sign tells whether the keeper was drawn along d or against it, so its direction
    // survives. A keeper from (10,0) to (0,0) merged over 0 to 15 with d (1,0) becomes (15,0) to
    // (0,0).
    const double dot = (line->b.x - line->a.x) * d.x + (line->b.y - line->a.y) * d.y;
    doc::Line out;
    const Vec2 first = dot >= 0 ? p : q;
    const Vec2 second = dot >= 0 ? q : p;
    out.a = {first.x, first.y, line->a.z};
    out.b = {second.x, second.y, line->b.z};
    w.modified[run.keeper] = doc::EntityKind(out);
  }
}

// Sorts lines by class and angle, splits them into near-parallel groups, splits those by sideways
// offset, and gives each group of two or more to collinear.
void lines(Work& w) {
  std::vector<LineRec> recs;
  for (std::size_t i = 0; i < w.cands.size(); ++i) {
    if (w.removed[i] || w.cands[i].assoc) continue;
    const auto* l = w.cands[i].e->kind.get_if<doc::Line>();
    if (l == nullptr) continue;
    const double c[6] = {l->a.x, l->a.y, l->a.z, l->b.x, l->b.y, l->b.z};
    if (!std::ranges::all_of(c, [](double x) { return std::isfinite(x); })) continue;
    // The merge works in XY, so lines that climb by more than the tolerance are left alone.
    if (std::abs(l->a.z - l->b.z) > w.t) continue;
    const double len = std::hypot(l->b.x - l->a.x, l->b.y - l->a.y);
    // Shorter lines have no dependable direction. The test also keeps the divisions below away
    // from zero.
    if (!(len > w.t)) continue;
    LineRec r;
    r.dir = {(l->b.x - l->a.x) / len, (l->b.y - l->a.y) / len};
    double angle = std::atan2(r.dir.y, r.dir.x);
    if (!std::isfinite(angle)) {
      angle = 0;
    } else if (angle < kFoldLow) {
      // The direction is flipped together with the angle; otherwise offsets of opposite lines
      // would get opposite signs and end up in different groups.
      angle += geom::kPi;
      r.dir = {-r.dir.x, -r.dir.y};
    } else if (angle >= kFoldHigh) {
      angle -= geom::kPi;
      r.dir = {-r.dir.x, -r.dir.y};
    }
    r.s = {l->a.x, l->a.y};
    r.e = {l->b.x, l->b.y};
    r.cand = i;
    r.angle = angle;
    r.z = l->a.z;
    r.length = len;
    r.cls = w.cands[i].cls;
    recs.push_back(r);
  }
  if (recs.size() < 2) return;
  double shortest = recs.front().length;
  for (const LineRec& r : recs) shortest = std::min(shortest, r.length);
  // Over its length the shortest line may swing sideways by about twice the tolerance: a tolerance
  // of 0.001 and a length of 4 give 0.0005 radians. The limits keep the value between 1e-12 and
  // 0.01.
  const double angle_tol = std::clamp(2 * w.t / shortest, 1e-12, 0.01);
  std::ranges::stable_sort(recs, [](const LineRec& a, const LineRec& b) {
    if (a.cls != b.cls) return a.cls < b.cls;
    return total_less(a.angle, b.angle);
  });
  std::size_t begin = 0;
  while (begin < recs.size()) {
    std::size_t end = begin + 1;
    // Each angle is compared with its neighbour, not with the first of the group, so a chain of
    // small steps can spread wider than angle_tol. collinear makes the closer check.
    while (end < recs.size() && recs[end].cls == recs[begin].cls &&
           recs[end].angle - recs[end - 1].angle <= angle_tol) {
      ++end;
    }
    if (end - begin >= 2) {
      // same_direction: sort the group by perpendicular offset.
      const LineRec& first = recs[begin];
      std::vector<std::pair<double, const LineRec*>> offs;
      offs.reserve(end - begin);
      for (std::size_t k = begin; k < end; ++k) {
        const LineRec& r = recs[k];
        // A cross product with the line's own unit direction: the signed distance from the first
        // line's start to this line.
        offs.emplace_back(r.dir.x * (r.s.y - first.s.y) - r.dir.y * (r.s.x - first.s.x), &r);
      }
      std::ranges::stable_sort(offs, [](const auto& a, const auto& b) { return a.first < b.first; });
      std::size_t a = 0;
      while (a < offs.size()) {
        // Two lines that each lie within the tolerance of a reference can be twice that apart,
        // hence the 2 in the gap test below.
        std::size_t b = a + 1;
        while (b < offs.size() && offs[b].first - offs[b - 1].first <= 2 * w.t) ++b;
        if (b - a >= 2) {
          std::vector<const LineRec*> sub;
          for (std::size_t k = a; k < b; ++k) sub.push_back(offs[k].second);
          collinear(w, sub);
        }
        a = b;
      }
    }
    begin = end;
  }
}

// Brings an angle into 0 up to, but not including, a full turn. The last test is needed because a
// tiny negative value plus kTau can round to kTau itself.
double reduce_angle(double a) {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, geom::kTau);
  if (r < 0) r += geom::kTau;
  if (r >= geom::kTau) r = 0;
  return r;
}

// Collects circles and arcs with the same class, centre, radius and height on a grid. A circle
// swallows the rest of its bucket; arcs alone are merged as angle spans.
void same_circle(Work& w) {
  const double g = std::max(w.opts.tolerance, 1e-9);
  using Key = std::tuple<std::uint32_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
  std::map<Key, std::vector<std::size_t>> buckets;
  for (std::size_t i = 0; i < w.cands.size(); ++i) {
    if (w.removed[i] || w.cands[i].assoc) continue;
    Vec3 c;
    double r = 0;
    if (const auto* ci = w.cands[i].e->kind.get_if<doc::Circle>()) {
      c = ci->center;
      r = ci->radius;
    } else if (const auto* ar = w.cands[i].e->kind.get_if<doc::Arc>()) {
      c = ar->center;
      r = ar->radius;
    } else {
      continue;
    }
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(r) || !(r > w.t)) {
      continue;
    }
    const double q[4] = {c.x / g, c.y / g, r / g, c.z / g};
    // Keeps the conversion to a 64-bit integer in range, since converting a larger value is
    // undefined. Such objects just take no part in this pass.
    if (!std::ranges::all_of(q, [](double x) { return std::abs(x) <= 1e15; })) continue;
    const auto k = [](double x) { return static_cast<std::int64_t>(round_away(x)); };
    buckets[Key{w.cands[i].cls, k(q[0]), k(q[1]), k(q[2]), k(q[3])}].push_back(i);
  }
  for (auto& [key, list] : buckets) {
    if (list.size() < 2) continue;
    // The first circle in store order stays, as it covers everything else in the bucket. Other
    // circles count as duplicates, arcs as overlapping.
    const auto circle = std::ranges::find_if(list, [&](std::size_t i) {
      return w.cands[i].e->kind.get_if<doc::Circle>() != nullptr;
    });
    if (circle != list.end()) {
      for (const std::size_t i : list) {
        if (i == *circle) continue;
        w.removed[i] = 1;
        if (w.cands[i].e->kind.get_if<doc::Circle>()) {
          ++w.counts.duplicates;
        } else {
          ++w.counts.overlapping;
        }
      }
      continue;
    }
    std::vector<Span> arcs;
    double radius = 1;
    for (const std::size_t i : list) {
      const auto* ar = w.cands[i].e->kind.get_if<doc::Arc>();
      const double s = reduce_angle(ar->start);
      // Measured from start to end in the direction of growing angle, so an arc across zero gets
      // an end beyond a full turn: 350 to 10 degrees becomes 350 to 370. Equal start and end count
      // as a full turn.
      double sweep = reduce_angle(ar->end - ar->start);
      if (sweep <= 1e-9) sweep = geom::kTau;
      arcs.push_back({s, s + sweep, i});
      radius = ar->radius;
    }
    if (arcs.size() < 2) continue;
    std::ranges::sort(arcs, [](const Span& x, const Span& y) {
      if (x.s != y.s) return total_less(x.s, y.s);
      return x.cand < y.cand;
    });
    // The angle whose arc length at this radius equals the tolerance: 0.01 at radius 2 gives 0.005
    // radians.
    const double a = std::min(w.t / radius, 1.0);
    std::vector<Run> runs = merge_spans(w, arcs, a);
    // Sorting by start cuts the circle at zero, so the last run can still reach round to the
    // first. In degrees, runs 10 to 60 and 350 to 380 compare 10 to 60 with an end of 20, a
    // partial overlap, and the last run becomes 350 to 420.
    if (runs.size() >= 2) {
      Run& first = runs.front();
      Run& last = runs.back();
      const double l = last.e - geom::kTau;
      const Absorb how = classify(first.s, first.e, l, a);
      if (how == Absorb::Inside) {
        w.removed[first.keeper] = 1;
        ++w.counts.overlapping;
        // Erasing comes after the last use of first and last, because it invalidates both
        // references.
        runs.erase(runs.begin());
      } else if (allowed(how, w.opts)) {
        w.removed[first.keeper] = 1;
        ++w.counts.overlapping;
        last.e = first.e + geom::kTau;
        last.extended = true;
        runs.erase(runs.begin());
      }
    }
    for (const Run& run : runs) {
      if (!run.extended) continue;
      const auto* ar = w.cands[run.keeper].e->kind.get_if<doc::Arc>();
      if (ar == nullptr) continue;
      // Arcs that together close the turn, up to the tolerance, become one full circle.
      if (run.e - run.s >= geom::kTau - a) {
        w.modified[run.keeper] = doc::EntityKind(doc::Circle{ar->center, ar->radius});
      } else {
        // Ends beyond a full turn are brought back here, so 350 to 420 degrees is stored as 350 to
        // 60.
        w.modified[run.keeper] =
            doc::EntityKind(doc::Arc{ar->center, ar->radius, reduce_angle(run.s), reduce_angle(run.e)});
      }
    }
  }
}

// True for a straight segment without width, the only kind that can be joined to a neighbour
// without losing its look.
bool plain(const geom::PolyVertex& v) { return v.bulge == 0 && v.start_width == 0 && v.end_width == 0; }

// Drops needless vertices in two sweeps, repeated points first and then points on a straight run.
// Each sweep stops at 3 vertices for a closed polyline and 2 for an open one.
void polylines(Work& w) {
  for (std::size_t i = 0; i < w.cands.size(); ++i) {
    if (w.removed[i] || w.cands[i].assoc) continue;
    const auto* pl = w.cands[i].e->kind.get_if<doc::LwPolyline>();
    if (pl == nullptr) continue;
    std::vector<geom::PolyVertex> v = pl->vertices;
    const std::size_t min_count = pl->closed ? 3 : 2;
    const auto dist = [](Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); };
    // Zero-length segments.
    std::size_t k = 0;
    while (k + 1 < v.size() && v.size() > min_count) {
      if (dist(v[k].p, v[k + 1].p) <= w.t) {
        // The dropped vertex starts the segment that follows, so its bulge and end width move to
        // the one that stays. k does not advance, so a longer cluster of equal points collapses
        // too.
        v[k].bulge = v[k + 1].bulge;
        v[k].end_width = v[k + 1].end_width;
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      } else {
        ++k;
      }
    }
    // On a closed polyline the last point can repeat the first, a pair the loop above does not
    // compare.
    if (pl->closed && v.size() > min_count && dist(v.back().p, v.front().p) <= w.t) v.pop_back();
    // Collinear vertices.
    k = 0;
    while (k + 2 < v.size() && v.size() > min_count) {
      const Vec2 a = v[k].p;
      const Vec2 b = v[k + 1].p;
      const Vec2 c = v[k + 2].p;
      const double ac = dist(a, c);
      const Vec2 ab{b.x - a.x, b.y - a.y};
      const Vec2 acv{c.x - a.x, c.y - a.y};
      const Vec2 bc{c.x - b.x, c.y - b.y};
      // The middle point must lie within the tolerance of the line from a to c and between the
      // two. (0,0), (5,0), (10,0) drops the middle; (0,0), (12,0), (10,0) keeps it because the
      // path turns back. Testing ac first avoids a division by zero.
      const bool drop = ac > w.t && std::abs(ab.x * acv.y - ab.y * acv.x) / ac <= w.t &&
                        ab.x * acv.x + ab.y * acv.y > 0 && bc.x * acv.x + bc.y * acv.y > 0 && plain(v[k]) &&
                        plain(v[k + 1]);
      if (drop) {
        // k stays where it is, so a long straight row shrinks to its two end points.
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      } else {
        ++k;
      }
    }
    if (v.size() != pl->vertices.size()) {
      // Starts from a copy, so the polyline's other fields carry over and only the vertices
      // change.
      doc::LwPolyline out = *pl;
      w.counts.segments += pl->vertices.size() - v.size();
      out.vertices = std::move(v);
      w.modified[i] = doc::EntityKind(std::move(out));
    }
  }
}

}  // namespace

std::vector<std::string> Opts::ignored_names() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ignore.size(); ++i) {
    if (ignore[i]) out.emplace_back(kIgnoreNames[i].keyword);
  }
  return out;
}

void quantize(JsonValue& v, double step) {
  if (const JsonNumber* n = v.if_number()) {
    if (n->is_integer()) return;
    const double r = round_away(n->as_f64() / step);
    v = std::isfinite(r) ? JsonValue(r) : JsonValue(nullptr);
  } else if (JsonArray* a = v.if_array()) {
    for (JsonValue& x : *a) quantize(x, step);
  } else if (JsonObject* o = v.if_object()) {
    for (JsonMember& m : *o) quantize(m.value, step);
  }
}

// Unset targets mean the whole current space, while an empty list means no object. Objects on
// locked layers are left out either way.
std::expected<Counts, EngineError> overkill(Session& s, const std::optional<std::vector<doc::Handle>>& targets,
                                            const Opts& opts) {
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  const doc::Space space = s.space();
  // Held so the candidates' entities stay alive until the writing pass.
  const SharedDrawing keep = s.state()->drawing;
  const doc::Drawing& d = *keep;
  std::unordered_set<doc::Handle> target_set;
  if (targets) target_set.insert(targets->begin(), targets->end());
  std::unordered_set<doc::Handle> associated;
  if (opts.associativity) {
    // Model space and all layouts are scanned, so a dimension in another space protects the
    // objects it refers to as well.
    const auto note = [&](const doc::EntityStore& store) {
      for (const auto& e : store.iter()) {
        if (const auto* dim = e->kind.get_if<doc::Dimension>()) {
          for (const doc::DimAssoc& a : dim->assoc) associated.insert(a.handle);
        }
      }
    };
    note(*d.model);
    for (const doc::Layout& l : *d.layouts) note(l.entities);
  }

  Work w{opts, {}, {}, {}, {}, std::max(opts.tolerance, 1e-12)};
  const doc::EntityStore* store = d.space(space);
  if (store == nullptr) return Counts{};
  const doc::LayerLookup layers(d.layers);
  std::unordered_map<std::string, std::uint32_t> classes;
  std::string text;
  for (const auto& e : store->iter()) {
    if (targets && !target_set.contains(e->handle)) continue;
    if (const doc::Layer* l = layers.find(e->common.layer); l != nullptr && l->locked) continue;
    // A copy used for comparison only. Ignored properties are set to their defaults so they cannot
    // differ, while the object keeps its real ones. The numbers must follow the order of
    // kIgnoreNames.
    doc::Common c = e->common;
    const doc::Common def;
    if (opts.ignore[0]) c.color = def.color;
    if (opts.ignore[1]) c.layer = def.layer;
    if (opts.ignore[2]) c.linetype = def.linetype;
    if (opts.ignore[3]) c.ltscale = def.ltscale;
    if (opts.ignore[4]) c.lineweight = def.lineweight;
    if (opts.ignore[5]) c.set_thickness(def.thickness());
    if (opts.ignore[6]) c.transparency = def.transparency;
    if (opts.ignore[7]) c.set_plot_style(def.plot_style());
    text.clear();
    doc::serialize(c, text);
    // The map's size before insertion becomes the new class number, so classes run 0, 1, 2 in
    // order of first appearance.
    const auto [it, fresh] = classes.try_emplace(text, static_cast<std::uint32_t>(classes.size()));
    w.cands.push_back({e.get(), it->second, associated.contains(e->handle)});
  }
  // Must come after the candidates are gathered and before the passes, which index it without a
  // size check.
  w.removed.assign(w.cands.size(), 0);

  // Runs first so equal copies are counted as duplicates; the line and circle passes would
  // otherwise meet many of them as overlaps.
  duplicates(w);
  lines(w);
  same_circle(w);
  if (opts.plines) polylines(w);

  const bool changes = std::ranges::any_of(w.removed, [](std::uint8_t r) { return r != 0; }) || !w.modified.empty();
  // Returns before doc_mut, so a run that finds nothing does not open the drawing for change.
  if (!changes) return w.counts;
  auto target = s.doc_mut();
  if (!target) return std::unexpected(target.error());
  for (std::size_t i = 0; i < w.cands.size(); ++i) {
    const doc::Handle h = w.cands[i].e->handle;
    if (w.removed[i]) {
      (void)(*target)->remove_entity(h);
      continue;
    }
    const auto it = w.modified.find(i);
    if (it == w.modified.end()) continue;
    // Only the shape is replaced; the handle, layer and other common properties stay those of the
    // keeper.
    auto ok = (*target)->modify_entity(h, [&](doc::Entity& e) { e.kind = it->second; });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  return w.counts;
}

// Two lines joined by a newline, which the interactive form splits again. With 1 duplicate, 2
// overlapping and 3 segments the second line counts 5 and adds the 3 in brackets.
std::string report_message(const Counts& c) {
  std::string out = std::to_string(c.duplicates) + " duplicate(s) deleted\n" +
                    std::to_string(c.overlapping + c.segments) + " overlapping object(s) or segment(s) deleted";
  if (c.segments > 0) out += " (" + std::to_string(c.segments) + " polyline segment(s))";
  return out;
}

}  // namespace kavrel::commands::overkill
