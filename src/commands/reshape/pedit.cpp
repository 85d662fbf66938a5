// PEDIT's option engine: every polyline option goes through `pedit_apply`,
// which the scripted form calls once per handle and the machine once per
// option; with the biarc fit, the cubic B-spline sampling and the line and
// arc conversion.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

namespace {

using geom::PolyVertex;
using geom::Vec2;

// The output cap shared with the draw commands' point budget.
constexpr std::size_t kSplineCap = 20000;

// Vectors no longer than 1e-9 become exactly zero instead of being divided by a tiny length;
// chord_dir relies on that exact zero.
Vec2 unit_or_zero(Vec2 v) {
  const double l = v.length();
  return l > 1e-9 ? v / l : Vec2{0, 0};
}

// Falls back to the X axis when the two points coincide, so for finite points the result is a unit
// vector.
Vec2 chord_dir(Vec2 prev, Vec2 next) {
  const Vec2 u = unit_or_zero(next - prev);
  return u == Vec2{0, 0} ? Vec2{1, 0} : u;
}

// Tangent direction at vertex i: the caller's own if given, otherwise the direction from the
// previous vertex to the next, wrapping around on a closed polyline. An open polyline needs at
// least three vertices here, because its ends read v[2] and v[n - 3]; fit_vertices returns early
// for fewer.
Vec2 tangent_at(std::span<const PolyVertex> v, bool closed, std::span<const std::optional<Vec2>> given,
                std::size_t i) {
  const std::size_t n = v.size();
  if (i < given.size() && given[i]) return *given[i];
  if (closed) return chord_dir(v[(i + n - 1) % n].p, v[(i + 1) % n].p);
  if (i > 0 && i + 1 < n) return chord_dir(v[i - 1].p, v[i + 1].p);
  if (i == 0) {
    const Vec2 c = unit_or_zero(v[1].p - v[0].p);
    const Vec2 t = chord_dir(v[0].p, v[2].p);
    // Mirrors the next vertex's chord direction across the first chord, as the two end tangents of
    // a single arc mirror each other. For (0,0), (1,1), (2,0) the direction at the middle is
    // (1,0), and the start gets (1,1) - (1,0) = (0,1). The last vertex is handled the same way
    // below.
    return c * (2 * c.dot(t)) - t;
  }
  const Vec2 c = unit_or_zero(v[n - 1].p - v[n - 2].p);
  const Vec2 t = chord_dir(v[n - 3].p, v[n - 1].p);
  return c * (2 * c.dot(t)) - t;
}

// tan of half the signed angle from `dir` to the chord `c`; 0 when either
// is degenerate.
double arc_bulge(Vec2 dir, Vec2 c) {
  if (c.length() < 1e-9 || dir.length() <= 1e-9) return 0;
  // An arc turns through twice the angle between its start tangent and its chord, and a bulge is
  // the tangent of a quarter of that turn, hence the half angle. Direction (1,0) with chord (1,1)
  // gives 45 degrees and tan 22.5 = 0.414, a quarter circle to the left.
  const double b = std::tan(std::atan2(dir.cross(c), dir.dot(c)) / 2);
  return std::isfinite(b) ? b : 0;
}

// A point of a valid polynomial spline of degree below 8 (de Boor). The
// kernel's own evaluation checks the whole record on every call, which costs
// a sweep of the control points per sample on long polylines.
Vec2 de_boor(const geom::Spline& sp, double t) {
  const std::size_t p = sp.degree;
  const std::size_t n = sp.control.size();
  // The curve is defined only between knots[p] and knots[n]; a parameter outside is pulled to the
  // nearer end.
  const double lo = sp.knots[p];
  const double hi = sp.knots[n];
  t = std::clamp(t, lo, hi);
  // The span [knots[k], knots[k + 1]) holding t, kept within p..n-1.
  auto it = std::upper_bound(sp.knots.begin() + static_cast<std::ptrdiff_t>(p),
                             sp.knots.begin() + static_cast<std::ptrdiff_t>(n), t);
  std::size_t k = static_cast<std::size_t>(it - sp.knots.begin());
  // The search yields the first knot above t, so the span starts one before it. At the very end no
  // such knot is found, the search yields n, and stepping back gives n - 1, so the end point is
  // evaluated in the last span.
  k = std::clamp<std::size_t>(k == 0 ? 0 : k - 1, p, n - 1);
  // Holds the degree + 1 control points that affect the span, which is why the degree must stay
  // below 8.
  Vec2 d[8];
  for (std::size_t j = 0; j <= p; ++j) d[j] = sp.control[j + k - p];
  for (std::size_t r = 1; r <= p; ++r) {
    // Runs downwards because d[j] needs d[j - 1] from the previous round; going upwards would read
    // a value already overwritten.
    for (std::size_t j = p; j >= r; --j) {
      const double a0 = sp.knots[j + k - p];
      const double den = sp.knots[j + 1 + k - r] - a0;
      // Repeated knots make the denominator zero; alpha is then 0 rather than the result of a
      // division by zero.
      const double alpha = den > 0 ? (t - a0) / den : 0;
      d[j] = d[j - 1] * (1 - alpha) + d[j] * alpha;
    }
  }
  return d[p];
}

EngineError not_polyline() { return other("Object selected is not a polyline."); }
EngineError locked() { return other("The object is on a locked layer."); }

// Matches exactly, so the name must already be in lower case. Both the full names and their
// one-letter forms are listed; option_letter then reduces either form to the letter that
// pedit_apply switches on.
bool known_option(std::string_view o) {
  static constexpr std::string_view names[] = {"close", "open", "join",    "width",    "fit",     "spline",
                                               "decurve", "ltypegen", "reverse", "vertex", "c", "o",
                                               "j",     "w",    "f",       "s",        "d",       "l",
                                               "r",     "e"};
  return std::ranges::find(names, o) != std::end(names);
}

char option_letter(std::string_view o) {
  if (o == "ltypegen") return 'l';
  // The vertex option is the one whose letter is not its first: "vertex" and "e" both give 'e'.
  if (o == "vertex") return 'e';
  return o.empty() ? '\0' : o.front();
}

// The checks every option makes before it changes anything: the object, its
// layer, its kind and the option name; the working copy on success.
std::expected<doc::LwPolyline, EngineError> working_copy(const Session& s, doc::Handle h, std::string_view option,
                                                         const JsonValue& p) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  if (curves::is_locked(s, h)) return std::unexpected(locked());
  std::optional<doc::LwPolyline> pl;
  if (const auto* own = e->kind.get_if<doc::LwPolyline>()) {
    pl = *own;
  } else if (e->kind.get_if<doc::Line>() != nullptr || e->kind.get_if<doc::Arc>() != nullptr) {
    const JsonValue* conv = p.find("convert");
    // Only an explicit false refuses the conversion of a line or arc; a missing or non-boolean
    // `convert` lets it go ahead.
    if (conv != nullptr && conv->if_bool() != nullptr && !*conv->if_bool()) return std::unexpected(not_polyline());
    pl = as_lwpoly(e->kind);
    if (!pl) return std::unexpected(other("Cannot convert."));
  } else {
    return std::unexpected(not_polyline());
  }
  if (!known_option(option)) return std::unexpected(bad("pedit", "unknown option"));
  return *pl;
}

JsonValue handle_json(doc::Handle h) { return JsonValue(JsonObject{{"handle", JsonValue(h.hex())}}); }

// Reads `handles2`, or `join` when that key is absent; a `handles2` that is present but not an
// array gives an empty list without trying `join`. Items that are not handles are skipped.
std::vector<doc::Handle> join_list(const JsonValue& p) {
  const JsonValue* v = p.find("handles2");
  if (v == nullptr) v = p.find("join");
  std::vector<doc::Handle> out;
  if (v == nullptr || v->if_array() == nullptr) return out;
  for (const JsonValue& x : *v->if_array()) {
    if (auto h = curves::handle_value(x)) out.push_back(*h);
  }
  return out;
}

}  // namespace

// A polyline comes back as it is, widths included, while a line or an arc is rebuilt from its
// chain with zero widths. Any other kind gives no value.
std::optional<doc::LwPolyline> as_lwpoly(const doc::EntityKind& kind) {
  if (const auto* pl = kind.get_if<doc::LwPolyline>()) return *pl;
  if (kind.get_if<doc::Line>() == nullptr && kind.get_if<doc::Arc>() == nullptr) return std::nullopt;
  auto chain = curves::Chain::of(kind);
  if (!chain) return std::nullopt;
  doc::LwPolyline out;
  out.vertices = chain->vertices();
  for (PolyVertex& v : out.vertices) v.start_width = v.end_width = 0;
  return out;
}

// Replaces each span by two arcs that meet at a joint with a shared tangent, so the curve passes
// through every original vertex. An open polyline of 4 vertices has 3 spans and yields 7 vertices;
// a closed one yields twice its count.
std::vector<PolyVertex> fit_vertices(std::span<const PolyVertex> v, bool closed,
                                     std::span<const std::optional<Vec2>> tangents) {
  const std::size_t n = v.size();
  std::vector<PolyVertex> out(v.begin(), v.end());
  // With two vertices or fewer there are no neighbours to derive tangents from, so the result is
  // simply straight.
  if (n <= 2) {
    for (PolyVertex& x : out) x.bulge = 0;
    return out;
  }
  std::vector<Vec2> tan(n);
  for (std::size_t i = 0; i < n; ++i) tan[i] = tangent_at(v, closed, tangents, i);
  out.clear();
  out.reserve(2 * n);
  const std::size_t spans = closed ? n : n - 1;
  for (std::size_t j = 0; j < spans; ++j) {
    const Vec2 a = v[j].p;
    const Vec2 b = v[(j + 1) % n].p;
    const Vec2 ta = tan[j];
    const Vec2 tb = tan[(j + 1) % n];
    const Vec2 d = b - a;
    const Vec2 sum = ta + tb;
    // len is the positive root of u*len² + 2*(d·sum)*len - d·d = 0, the tangent length shared by
    // both arcs. From (0,0) to (2,0) with tangents (0,1) and (0,-1), u is 4 and d·sum is 0, so len
    // is sqrt(16)/4 = 1 and the joint is (1,1), the top of a half circle.
    const double u = 2 * (1 - ta.dot(tb));
    double len = 0;
    // For parallel tangents the quadratic term vanishes and dividing by u would fail, so the
    // remaining linear equation is solved. If the chord is also perpendicular to the tangents,
    // that has no solution either, and half the chord length stands in.
    if (std::fabs(u) < 1e-12) {
      const double e = d.dot(tb);
      len = std::fabs(e) < 1e-12 ? d.length() / 2 : d.dot(d) / (4 * e);
    } else {
      const double ds = d.dot(sum);
      // Rounding could push the root's argument slightly below zero; the clamp keeps that from
      // becoming a NaN.
      len = (std::sqrt(std::max(ds * ds + u * d.dot(d), 0.0)) - ds) / u;
    }
    const Vec2 joint = (a + b + (ta - tb) * len) / 2;
    // The whole width change of the original span happens on the first arc; the second keeps the
    // end width throughout.
    out.push_back({a, arc_bulge(ta, joint - a), v[j].start_width, v[j].end_width});
    // The second arc is measured backwards from b, where its tangent is -tb, and negated because
    // reversing an arc flips the sign of its bulge.
    out.push_back({joint, -arc_bulge(-tb, joint - b), v[j].end_width, v[j].end_width});
  }
  // An open polyline still lacks its last vertex, which begins no span. On a closed one the last
  // span runs back to the first vertex, so nothing is added.
  if (!closed) out.push_back({v[n - 1].p, 0, 0, 0});
  return out;
}

// Samples a cubic B-spline that uses the vertices as control points, so the result generally does
// not pass through them. With more than two vertices, bulges and widths are dropped.
std::vector<PolyVertex> spline_vertices(std::span<const PolyVertex> v, bool closed, std::int64_t segs) {
  const std::size_t n = v.size();
  if (n <= 2) return {v.begin(), v.end()};
  std::size_t k = static_cast<std::size_t>(std::clamp<std::int64_t>(segs, 1, 64));
  // Lowers the samples per vertex to fit the cap: 1000 vertices allow 20 each even if 64 were
  // asked for. At least one is kept, because the division gives zero above 20000 vertices.
  k = std::min(k, std::max<std::size_t>(kSplineCap / n, 1));
  std::vector<PolyVertex> out;
  if (closed) {
    out.reserve(n * k);
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p0 = v[(i + n - 1) % n].p;
      const Vec2 p1 = v[i].p;
      const Vec2 p2 = v[(i + 1) % n].p;
      const Vec2 p3 = v[(i + 2) % n].p;
      // The end of each span is left out, being the start of the next. At t = 0 the weights are
      // 1/6, 4/6, 1/6 and 0, so the sample is (p0 + 4*p1 + p2) / 6.
      for (std::size_t l = 0; l < k; ++l) {
        const double t = static_cast<double>(l) / static_cast<double>(k);
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double b0 = (1 - t) * (1 - t) * (1 - t) / 6;
        const double b1 = (3 * t3 - 6 * t2 + 4) / 6;
        const double b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
        const double b3 = t3 / 6;
        out.push_back({p0 * b0 + p1 * b1 + p2 * b2 + p3 * b3, 0, 0, 0});
      }
    }
    return out;
  }
  std::vector<Vec2> pts;
  pts.reserve(n);
  for (const PolyVertex& x : v) pts.push_back(x.p);
  const geom::Spline sp = geom::Spline::from_control(std::move(pts), 3);
  const std::size_t m = std::min(k * (n - 1), kSplineCap);
  // de_boor ignores weights, does not check the record and has room for a degree below 8 only; a
  // spline outside those limits goes through the kernel's slower evaluation.
  const bool own = sp.is_valid() && sp.weights.empty() && sp.degree < 8;
  out.reserve(m + 1);
  // Both ends are included, so m steps give m + 1 vertices: 5 vertices at 8 segments make 32 steps
  // and 33 points.
  for (std::size_t i = 0; i <= m; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(m);
    out.push_back({own ? de_boor(sp, t) : sp.eval(t), 0, 0, 0});
  }
  return out;
}

// Edits a working copy and writes it back once after the switch, so an option that fails before
// that has changed nothing. Join, and a vertex action that returns handles, do their own writing
// and return early.
std::expected<JsonValue, EngineError> pedit_apply(Session& s, doc::Handle h, std::string_view option,
                                                  const JsonValue& p) {
  auto work = working_copy(s, h, option, p);
  if (!work) return std::unexpected(work.error());
  doc::LwPolyline& pl = *work;
  switch (option_letter(option)) {
    case 'c': pl.closed = pl.vertices.size() >= 2; break;
    case 'o': pl.closed = false; break;
    case 'w': {
      auto w = f64_req("pedit", p, "width");
      if (!w) return std::unexpected(w.error());
      // Written as a negated comparison so that a NaN is refused along with negative widths.
      if (!(*w >= 0)) return std::unexpected(bad("pedit", "width must be non-negative"));
      pl.const_width = *w;
      // Clears the per-vertex widths so that the constant width is the only one left on the
      // polyline.
      for (PolyVertex& v : pl.vertices) v.start_width = v.end_width = 0;
      break;
    }
    case 'f': {
      auto tans = pedit_vertex::tangent_param(p, pl.vertices.size());
      if (!tans) return std::unexpected(tans.error());
      pl.vertices = fit_vertices(pl.vertices, pl.closed, *tans);
      break;
    }
    case 's': {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      pl.vertices = spline_vertices(pl.vertices, pl.closed, d->header->i64("SPLINESEGS", 8));
      break;
    }
    case 'd':
      for (PolyVertex& v : pl.vertices) v.bulge = 0;
      break;
    case 'l': {
      const JsonValue* on = p.find("on");
      // Without a boolean `on` the flag is toggled.
      pl.plinegen = on != nullptr && on->if_bool() != nullptr ? *on->if_bool() : !pl.plinegen;
      break;
    }
    case 'r': pl.vertices = curves::reverse_vertices(pl.vertices, pl.closed); break;
    case 'j': {
      // A converted line or arc is written first so the join finds a
      // polyline; a polyline is left to the join's single write.
      if (auto e = curves::entity(s, h); e && e->kind.get_if<doc::LwPolyline>() == nullptr) {
        if (auto ok = set_kind(s, h, pl); !ok) return std::unexpected(ok.error());
      }
      const auto list = join_list(p);
      const double fuzz = f64_or(p, "fuzz", 0);
      auto n = pedit_join(s, h, list, fuzz);
      if (!n) return std::unexpected(n.error());
      return JsonValue(JsonObject{{"handle", JsonValue(h.hex())}, {"joined", JsonValue(static_cast<double>(*n))}});
    }
    case 'e': {
      auto made = pedit_vertex::vertex_action(s, h, pl, p);
      if (!made) return std::unexpected(made.error());
      // No handle list means the edit is left in pl, and control goes on to the common write
      // below; a list is returned to the caller without that write.
      if (!*made) break;
      JsonArray hs;
      for (const doc::Handle x : **made) hs.push_back(JsonValue(x.hex()));
      return JsonValue(JsonObject{{"handle", JsonValue(h.hex())}, {"handles", JsonValue(std::move(hs))}});
    }
    default: return std::unexpected(bad("pedit", "unknown option"));
  }
  if (auto ok = set_kind(s, h, std::move(pl)); !ok) return std::unexpected(ok.error());
  return handle_json(h);
}

std::expected<JsonValue, EngineError> run_pedit(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad("pedit", "`handle` is required"));
  const auto opt = str_param(p, "option");
  if (!opt) return std::unexpected(bad("pedit", "`option` is required"));
  // known_option and option_letter compare lower-case text only.
  const std::string option = ascii_lowercase(*opt);
  // Every handle is looked at before any is changed, so a bad one in the
  // list leaves the drawing as it was.
  for (const doc::Handle h : *targets) {
    if (auto ok = working_copy(s, h, option, p); !ok) return std::unexpected(ok.error());
  }
  // A later failure (a bad width, say) still leaves nothing half-done.
  const auto* state = s.state();
  // Keeps a shared hold on the drawing as it was before the loop. If the second of three handles
  // fails, the line that puts it back also undoes the change to the first.
  const SharedDrawing start = state != nullptr ? state->drawing : nullptr;
  JsonArray results;
  for (const doc::Handle h : *targets) {
    auto r = pedit_apply(s, h, option, p);
    if (!r) {
      if (auto st = s.state_mut(); st && start) (*st)->drawing = start;
      return std::unexpected(r.error());
    }
    results.push_back(std::move(*r));
  }
  // A single target returns its plain result object; several are wrapped in a `results` array, in
  // target order.
  if (results.size() == 1) return std::move(results.front());
  return JsonValue(JsonObject{{"results", JsonValue(std::move(results))}});
}

}  // namespace kavrel::commands::reshape

namespace kavrel::commands::pedit_vertex {

// Returns one slot per vertex, empty where the fit should work out the tangent itself. If an index
// is repeated, the last entry wins.
std::expected<std::vector<std::optional<geom::Vec2>>, EngineError> tangent_param(const JsonValue& p, std::size_t n) {
  std::vector<std::optional<geom::Vec2>> out(n);
  const JsonValue* list = p.find("tangents");
  if (list == nullptr || list->is_null()) return out;
  if (list->if_array() == nullptr) {
    return std::unexpected(bad("pedit", "`tangents` must be an array of {index, angle | direction}"));
  }
  for (const JsonValue& item : *list->if_array()) {
    const JsonValue* idx = item.find("index");
    const auto index = idx != nullptr ? idx->as_u64() : std::nullopt;
    if (!item.is_object() || !index) return std::unexpected(bad("pedit", "each tangent needs an `index`"));
    std::optional<geom::Vec2> dir;
    if (const JsonValue* d = item.find("direction")) dir = point_value(*d);
    // `direction` takes precedence, and the angle is read only when no point could be made of it.
    // An angle of 90 degrees becomes (0,1) within rounding.
    if (!dir) {
      const JsonValue* a = item.find("angle");
      const auto deg = a != nullptr ? a->as_f64() : std::nullopt;
      if (!deg || !std::isfinite(*deg)) {
        return std::unexpected(bad("pedit", "each tangent needs an `angle` (degrees) or a `direction`"));
      }
      const double r = *deg * std::numbers::pi / 180;
      dir = geom::Vec2{std::cos(r), std::sin(r)};
    }
    const double l = dir->length();
    // The negated test also refuses a NaN length.
    if (!(l > 1e-12) || !std::isfinite(l)) return std::unexpected(bad("pedit", "a tangent direction can't be zero"));
    if (*index >= n) return std::unexpected(bad("pedit", "tangent vertex index out of range"));
    // Stored at unit length because the arc fit's formula for u assumes unit tangents.
    out[*index] = *dir / l;
  }
  return out;
}

}  // namespace kavrel::commands::pedit_vertex
