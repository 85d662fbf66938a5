// MLEDIT: edits multilines in place with twelve tools: crossings (CC, OC,
// MC), tees (CT, OT; MT is refused), corner joints (CJ), adding and deleting
// vertices (AV, DV), and cutting and welding elements (CS, CA, WA). Every
// worker reads its multilines afresh, edits copies and writes all of them in
// one change, so a refusal leaves the drawing untouched.
//
// Call flow: tool ─► { first pick ─► second pick | point ─► edit }* ─► Enter
//            (AV and DV edit at the first pick)
//
// [SECTION] Geometry helpers
// [SECTION] Workers
// [SECTION] Machine and JSON form
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "commands/draw/mline.hpp"
#include "doc/mline_ops.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// The position of each name is its value in Tool, so both lists must keep the same order.
constexpr std::array<std::string_view, 12> kTools = {"CC", "OC", "MC", "CT", "OT", "MT",
                                                     "CJ", "AV", "DV", "CS", "CA", "WA"};
// The order carries meaning, because the code tests ranges: up to CJ a tool takes two multilines,
// AV and DV take one multiline and a point, and from CS on one multiline and two points. A new
// tool has to go into the right group.
enum Tool : int { CC, OC, MC, CT, OT, MT, CJ, AV, DV, CS, CA, WA };
// Limit on the cuts held by one vertex; add_cut ignores further ones.
constexpr std::size_t kMaxCuts = 1000;

const char* const kInvalid = "*Invalid selection*";

// Spaces around the name and its case do not matter: " cc " gives 0.
std::optional<int> tool_of(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  for (std::size_t i = 0; i < kTools.size(); ++i) {
    if (ascii_iequals(t, kTools[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

// [SECTION] Geometry helpers

struct MlSeg {
  Vec2 a;
  Vec2 b;
};

// The plan position of vertex i; the editing geometry ignores z.
Vec2 q(const doc::MLine& ml, std::size_t i) { return {ml.vertices[i].p.x, ml.vertices[i].p.y}; }

// A closed multiline has one more segment, from the last vertex back to the first: four vertices
// make 4 segments closed and 3 open.
std::size_t segment_count(const doc::MLine& ml) {
  const std::size_t n = ml.vertices.size();
  if (n < 2) return 0;
  return ml.closed ? n : n - 1;
}

// Wraps round for the closing segment. There must be at least one vertex, since the remainder
// divides by their number.
std::size_t next_vertex(const doc::MLine& ml, std::size_t s) { return (s + 1) % ml.vertices.size(); }

MlSeg centre(const doc::MLine& ml, std::size_t s) { return {q(ml, s), q(ml, next_vertex(ml, s))}; }

// Distance from p to the segment, the projection clamped to its ends, and
// the foot of p on it.
std::pair<double, Vec2> foot(const MlSeg& g, Vec2 p) {
  const Vec2 d = g.b - g.a;
  const double l2 = d.dot(d);
  Vec2 f = g.a;
  // A segment without length answers with its start point. Otherwise, for (0, 0) to (4, 0) and p =
  // (6, 3), the projection 1.5 is clamped to 1, so the foot is (4, 0) and the distance about 3.61.
  if (l2 > 1e-18) f = g.a + d * std::clamp((p - g.a).dot(d) / l2, 0.0, 1.0);
  return {(p - f).length(), f};
}

// Gives the zero vector for a very short segment, so projections onto it come out as 0 instead of
// NaN.
Vec2 unit(const MlSeg& g) {
  const Vec2 d = g.b - g.a;
  const double l = d.length();
  return l > 1e-9 ? d * (1.0 / l) : Vec2{0, 0};
}

// Measured to the centre lines, not to the elements drawn. On a tie the earlier segment wins, and
// a multiline without segments gives no result.
std::optional<std::size_t> nearest_seg(const doc::MLine& ml, Vec2 p) {
  const std::size_t n = segment_count(ml);
  std::optional<std::size_t> best;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t s = 0; s < n; ++s) {
    const double d = foot(centre(ml, s), p).first;
    if (!best || d < best_d) {
      best = s;
      best_d = d;
    }
  }
  return best;
}

// (largest, smallest) effective offset: the last of equal largest, the first
// of equal smallest.
std::optional<std::pair<std::size_t, std::size_t>> outer(const std::vector<double>& offs) {
  // The results are positions in the list, not offsets: {0.5, 0, -0.5} gives (0, 2), and a single
  // element gives (0, 0).
  if (offs.empty()) return std::nullopt;
  std::size_t hi = 0;
  std::size_t lo = 0;
  for (std::size_t i = 1; i < offs.size(); ++i) {
    if (offs[i] >= offs[hi]) hi = i;
    if (offs[i] < offs[lo]) lo = i;
  }
  return std::pair{hi, lo};
}

// The element lines of one segment, one per element.
struct Lines {
  // Filled even when the segment is not valid, in which case `lines` stays empty. Callers
  // therefore compare an index with lines.size() before using it.
  std::vector<double> offsets;
  std::vector<MlSeg> lines;
};

Lines element_lines(const doc::MLine& ml, std::size_t s) {
  Lines out;
  out.offsets = doc::offsets(ml);
  if (s >= segment_count(ml)) return out;
  const std::vector<Vec2> m = doc::miters(ml);
  const std::size_t t = next_vertex(ml, s);
  if (s >= m.size() || t >= m.size()) return out;
  // Each end moves along its own vertex's miter vector, so the lines of neighbouring segments
  // share their end points at a corner. It also means that elements of one segment can differ in
  // start and length.
  for (const double o : out.offsets) out.lines.push_back(MlSeg{q(ml, s) + m[s] * o, q(ml, t) + m[t] * o});
  return out;
}

// Signed distance along `a` from its start to where it crosses the infinite
// extension of `b`; none when nearly parallel or not finite.
std::optional<double> meet(const MlSeg& a, const MlSeg& b) {
  const Vec2 d1 = a.b - a.a;
  const Vec2 d2 = b.b - b.a;
  const double cr = d1.cross(d2);
  // The cross product is compared relative to both lengths, so the test depends on the angle and
  // not on the size of the drawing. The tiny floor makes a zero-length line count as parallel.
  if (std::abs(cr) < std::max(d1.length() * d2.length(), 1e-300) * 1e-14) return std::nullopt;
  // For a from (0, 0) to (4, 0) and b from (3, -1) to (3, 1), t = 6/8 = 0.75 and the distance is
  // 3. It can be negative or exceed the length of a, as neither line is clamped.
  const double t = (b.a - a.a).cross(d2) / cr;
  const double dist = t * d1.length();
  if (!std::isfinite(dist)) return std::nullopt;
  return dist;
}

// A cut belongs to the vertex where its segment starts and is measured as a distance along that
// element's line. The two ends may come in either order and are stored sorted.
void add_cut(std::vector<doc::MLineVertex>& vs, std::size_t s, std::size_t element, double a, double b) {
  if (s >= vs.size()) return;
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  // Equal or NaN ends make no cut, and neither does a vertex that is already full; the caller is
  // not told.
  if (!(lo < hi) || vs[s].cuts.size() >= kMaxCuts) return;
  vs[s].cuts.push_back(doc::MLineCut{element, lo, hi});
}

// Opens the given elements of one target segment where the cutter passes, from one outermost line
// of the cutter to the other. A cutter with offsets 0.5 and -0.5 crossing at right angles 5 along
// the line leaves a gap from 4.5 to 5.5. A cutter with a single element gives two equal distances,
// hence no gap.
void cut_across(doc::MLine& target, std::size_t st, const std::vector<std::size_t>& elems, const doc::MLine& cutter,
                std::size_t sc) {
  const Lines tl = element_lines(target, st);
  const Lines cl = element_lines(cutter, sc);
  const auto o = outer(cl.offsets);
  if (!o || o->first >= cl.lines.size() || o->second >= cl.lines.size()) return;
  for (const std::size_t e : elems) {
    if (e >= tl.lines.size()) continue;
    const auto d1 = meet(tl.lines[e], cl.lines[o->first]);
    const auto d2 = meet(tl.lines[e], cl.lines[o->second]);
    // An element parallel to the cutter is left whole while the others are still cut.
    if (d1 && d2) add_cut(target.vertices, st, e, *d1, *d2);
  }
}

std::vector<std::size_t> all_elements(const doc::MLine& ml) {
  std::vector<std::size_t> v(doc::offsets(ml).size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

std::vector<std::size_t> outer_elements(const doc::MLine& ml) {
  const auto o = outer(doc::offsets(ml));
  if (!o) return {};
  // With one element the largest and smallest are the same, and it must not be listed twice.
  if (o->first == o->second) return {o->first};
  return {o->first, o->second};
}

// Ends the multiline at distance x along the centre line of segment s, measured from that
// segment's start. On an open one keep_start selects the part before the point or the part after
// it. x may lie outside the segment, which then is lengthened to reach the point.
std::optional<doc::MLine> trim_at(const doc::MLine& ml, std::size_t s, bool keep_start, double x) {
  const std::size_t n = ml.vertices.size();
  if (s >= n || n < 2) return std::nullopt;
  const MlSeg c = centre(ml, s);
  const Vec2 tp = c.a + unit(c) * x;
  if (!std::isfinite(tp.x) || !std::isfinite(tp.y)) return std::nullopt;
  const doc::MLineVertex t{{tp.x, tp.y, 0}, {}};
  // Copied whole first, so style, scale and the other properties carry over and only the vertices
  // are rebuilt.
  doc::MLine out = ml;
  out.vertices.clear();
  // A closed multiline is opened at the point instead, and keep_start plays no part. Vertices 0 to
  // 3 trimmed on segment 1 become t, 2, 3, 0, 1, t, with both new ends uncapped.
  if (ml.closed) {
    out.vertices.push_back(t);
    for (std::size_t k = 1; k <= n; ++k) out.vertices.push_back(ml.vertices[(s + k) % n]);
    // The last vertex copied is s itself. Its cuts were measured on the segment that has just
    // changed, so they are dropped.
    out.vertices.back().cuts.clear();
    out.vertices.push_back(t);
    out.closed = false;
    out.no_start_caps = true;
    out.no_end_caps = true;
    return out;
  }
  if (keep_start) {
    for (std::size_t k = 0; k <= s; ++k) out.vertices.push_back(ml.vertices[k]);
    // Here too s is the last vertex copied, and its segment now ends at the new point, so its old
    // cuts go.
    out.vertices.back().cuts.clear();
    out.vertices.push_back(t);
    out.no_end_caps = true;
  } else {
    // The new point takes the place of vertex s and starts without cuts; the later vertices keep
    // theirs.
    out.vertices.push_back(t);
    for (std::size_t k = s + 1; k < n; ++k) out.vertices.push_back(ml.vertices[k]);
    out.no_start_caps = true;
  }
  if (out.vertices.size() < 2) return std::nullopt;
  return out;
}

// [SECTION] Workers

[[nodiscard]] std::expected<doc::MLine, EngineError> mline_of(const Session& s, doc::Handle h) {
  // The caller gets its own copy, so it can edit freely and nothing reaches the drawing before
  // write_all. Refuses anything that is not a multiline.
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  const auto* ml = e->kind.get_if<doc::MLine>();
  if (ml == nullptr) return std::unexpected(other("Select a multiline."));
  // Editing a multiline on a locked layer would change what the layer lock
  // promises to keep.
  if (curves::is_locked(s, h)) return std::unexpected(other("The object is on a locked layer."));
  return *ml;
}

// Every change of one edit in a single write: the multilines stored under
// their handles, then the removal; applied to a copy and put in place only
// when every step succeeded.
[[nodiscard]] std::expected<void, EngineError> write_all(Session& s,
                                                         std::vector<std::pair<doc::Handle, doc::MLine>> edits,
                                                         std::optional<doc::Handle> remove = std::nullopt) {
  // An edit that changes nothing (a crossing whose cutter misses, a cut
  // clamped to nothing) leaves no undo step behind.
  if (!remove && std::all_of(edits.begin(), edits.end(), [&](const auto& ed) {
        // Compares with what is stored now. A handle that cannot be read counts as a change, so it
        // goes on to the write below, where a failure is reported.
        auto e = curves::entity(s, ed.first);
        const auto* ml = e ? e->kind.template get_if<doc::MLine>() : nullptr;
        return ml != nullptr && *ml == ed.second;
      })) {
    return {};
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  // All edits go to this copy, so an error at the second multiline also discards the first.
  doc::Drawing copy = **d;
  for (auto& [h, ml] : edits) {
    // Moves the multiline out of `edits`, which must not be read after this loop.
    auto ok = copy.modify_entity(h, [&ml](doc::Entity& e) { e.kind = std::move(ml); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  if (remove && !copy.remove_entity(*remove)) {
    return std::unexpected(EngineError::message(doc::DocError::no_such_entity(*remove).display()));
  }
  **d = std::move(copy);
  return {};
}

[[nodiscard]] std::expected<void, EngineError> tee(int tool, doc::MLine& a, std::size_t sa, doc::MLine& b,
                                                   std::size_t sb, Vec2 p1) {
  // Ends `a` at the near edge of `b`; for OT the edge it meets is opened as well. Both arguments
  // are changed in place, and writing them is left to the caller.
  const Lines bl = element_lines(b, sb);
  const auto ob = outer(bl.offsets);
  if (sa >= a.vertices.size() || !ob || ob->first >= bl.lines.size() || ob->second >= bl.lines.size()) {
    return std::unexpected(other(kInvalid));
  }
  const MlSeg ca = centre(a, sa);
  const auto t1 = meet(ca, bl.lines[ob->first]);
  const auto t2 = meet(ca, bl.lines[ob->second]);
  if (!t1 || !t2) return std::unexpected(other("The multilines are parallel."));
  // How far along a's centre line the first pick lies. This decides which side of `b` survives.
  const double d = (p1 - ca.a).dot(unit(ca));
  const double m = (*t1 + *t2) / 2;
  // The picked side is kept and stops at the first outer line it reaches. With crossings at 4.5
  // and 5.5 the middle is 5: a pick at 2 keeps the start and ends at 4.5, a pick at 8 keeps the
  // rest and begins at 5.5.
  const bool keep_start = d < m;
  const double x = keep_start ? std::min(*t1, *t2) : std::max(*t1, *t2);
  // The exact comparison is reliable because x was copied from one of the two values.
  const std::size_t chosen = x == *t1 ? ob->first : ob->second;
  auto trimmed = trim_at(a, sa, keep_start, x);
  if (!trimmed) return std::unexpected(other("Nothing would be left of the first multiline."));
  a = std::move(*trimmed);
  if (tool != OT) return {};
  // The segment of the trimmed multiline that touches `b`: the last one when the start was kept,
  // otherwise the first. It has to be worked out after the trim, which renumbers the vertices.
  const std::size_t touch = keep_start ? a.vertices.size() - 2 : 0;
  const Lines al = element_lines(a, touch);
  const auto oa = outer(al.offsets);
  // If the opening cannot be worked out, the trim stands and `b` stays whole.
  if (!oa || oa->first >= al.lines.size() || oa->second >= al.lines.size()) return {};
  // Measured along the touched line of `b`, since that is how its cuts are stored.
  const auto c1 = meet(bl.lines[chosen], al.lines[oa->first]);
  const auto c2 = meet(bl.lines[chosen], al.lines[oa->second]);
  if (c1 && c2) add_cut(b.vertices, sb, chosen, *c1, *c2);
  return {};
}

[[nodiscard]] std::expected<void, EngineError> mledit_pair(Session& s, int tool, doc::Handle h1, doc::Handle h2,
                                                           Vec2 p1, Vec2 p2) {
  if (h1 == h2) return std::unexpected(other("Select two different multilines."));
  auto a = mline_of(s, h1);
  if (!a) return std::unexpected(a.error());
  auto b = mline_of(s, h2);
  if (!b) return std::unexpected(b.error());
  // Each pick selects the segment worked on, so the same two multilines can be edited at different
  // crossings.
  const auto sa = nearest_seg(*a, p1);
  if (!sa) return std::unexpected(other("The first multiline has no segments."));
  const auto sb = nearest_seg(*b, p2);
  if (!sb) return std::unexpected(other("The second multiline has no segments."));
  switch (tool) {
    case CC:
      // Only the first multiline is opened, so the second appears to pass over it.
      cut_across(*a, *sa, all_elements(*a), *b, *sb);
      break;
    case OC: {
      // The first cut changes *a, so the second one uses a copy taken beforehand and sees both
      // multilines as they were read.
      const doc::MLine a0 = *a;
      cut_across(*a, *sa, all_elements(*a), *b, *sb);
      // Just the outer lines of the second multiline open, so its inner elements run on through
      // the crossing.
      cut_across(*b, *sb, outer_elements(*b), a0, *sa);
      break;
    }
    case MC: {
      const doc::MLine a0 = *a;
      // Opens the outer lines on both sides while the inner elements of both cross unbroken.
      cut_across(*a, *sa, outer_elements(*a), *b, *sb);
      cut_across(*b, *sb, outer_elements(*b), a0, *sa);
      break;
    }
    case CT:
    case OT: {
      auto ok = tee(tool, *a, *sa, *b, *sb, p1);
      if (!ok) return std::unexpected(ok.error());
      break;
    }
    case MT:
      return std::unexpected(other("Merged tee is not available yet."));
    case CJ: {
      if (*sa >= a->vertices.size() || *sb >= b->vertices.size()) return std::unexpected(other(kInvalid));
      const MlSeg ca = centre(*a, *sa);
      const MlSeg cb = centre(*b, *sb);
      // The centre lines are extended without limit, so multilines that stop short of each other
      // can still be joined.
      const auto hit = geom::intersect::line_line_infinite(ca.a, ca.b, cb.a, cb.b);
      if (!hit) return std::unexpected(other("The multilines are parallel."));
      if (a->closed || b->closed) return std::unexpected(other("Corner joints need open multilines."));
      // The hit gives a fraction of the segment, while trim_at expects a distance.
      const double dist_a = hit->t * (ca.b - ca.a).length();
      const bool keep_a = (p1 - ca.a).dot(unit(ca)) < dist_a;
      auto ta = trim_at(*a, *sa, keep_a, dist_a);
      if (!ta) return std::unexpected(other("Nothing would be left of the first multiline."));
      const double dist_b = hit->u * (cb.b - cb.a).length();
      const bool keep_b = (p2 - cb.a).dot(unit(cb)) < dist_b;
      auto tb = trim_at(*b, *sb, keep_b, dist_b);
      if (!tb) return std::unexpected(other("Nothing would be left of the second multiline."));
      // Only multilines of the same style, definition, justification and scale can become one
      // object.
      const bool same = ascii_iequals(ta->style, tb->style) && ta->def == tb->def &&
                        ta->justification == tb->justification && ta->scale == tb->scale;
      // The two sides differ, so one part ends at the corner and the other begins there, and they
      // can be chained without reversing either. If both end or both begin at the corner, they
      // stay two multilines that meet.
      if (same && keep_a != keep_b) {
        // `first` is the part that ends at the corner, whichever multiline was picked first.
        const doc::MLine& first = keep_a ? *ta : *tb;
        const doc::MLine& second = keep_a ? *tb : *ta;
        // The shared corner counts once: 3 and 3 vertices make 5.
        if (first.vertices.size() + second.vertices.size() - 1 > kMaxPoints) {
          return std::unexpected(other("Too many vertices."));
        }
        doc::MLine joined = first;
        // Skips the first vertex of the second part, which is the corner `first` already ends
        // with.
        joined.vertices.insert(joined.vertices.end(), second.vertices.begin() + 1, second.vertices.end());
        // The start settings come from `first`, but the far end now belongs to `second`.
        joined.no_end_caps = second.no_end_caps;
        // The result is stored under the first picked handle and the second multiline is removed,
        // even when the second one supplies the beginning.
        return write_all(s, {{h1, std::move(joined)}}, h2);
      }
      *a = std::move(*ta);
      *b = std::move(*tb);
      break;
    }
    default:
      return std::unexpected(other(kInvalid));
  }
  return write_all(s, {{h1, std::move(*a)}, {h2, std::move(*b)}});
}

// AV inserts a vertex at the foot of p on the nearest segment; DV removes the vertex nearest to p.
[[nodiscard]] std::expected<void, EngineError> mledit_vertex(Session& s, int tool, doc::Handle h, Vec2 p) {
  auto ml = mline_of(s, h);
  if (!ml) return std::unexpected(ml.error());
  auto& vs = ml->vertices;
  if (tool == AV) {
    const auto sg = nearest_seg(*ml, p);
    if (!sg || *sg >= vs.size()) return std::unexpected(other(kInvalid));
    const MlSeg c = centre(*ml, *sg);
    const Vec2 f = foot(c, p).second;
    // A new vertex on an existing one would make a segment without length. The size test also ends
    // up here and keeps the count at 20000 or below.
    if ((f - c.a).length() <= 1e-9 || (f - c.b).length() <= 1e-9 || vs.size() > 19999) {
      return std::unexpected(other("A vertex is already there."));
    }
    const double d = (f - c.a).length();
    doc::MLineVertex nv{{f.x, f.y, vs[*sg].p.z}, {}};
    std::vector<doc::MLineCut> keep;
    // Cuts are distances from the segment's start, so those that begin after the new vertex move
    // to it and are measured from there. With d = 3, a cut from 1 to 2 stays and one from 5 to 6
    // becomes 2 to 3.
    for (const doc::MLineCut& k : vs[*sg].cuts) {
      if (std::min(k.start, k.end) < d) {
        keep.push_back(k);
      } else {
        nv.cuts.push_back(doc::MLineCut{k.element, k.start - d, k.end - d});
      }
    }
    vs[*sg].cuts = std::move(keep);
    // On the closing segment this appends at the end, which is the place between the last and the
    // first vertex.
    vs.insert(vs.begin() + static_cast<std::ptrdiff_t>(*sg + 1), std::move(nv));
    return write_all(s, {{h, std::move(*ml)}});
  }
  // After the deletion a closed multiline still has at least three vertices and an open one two.
  if (vs.size() < (ml->closed ? 4u : 3u)) {
    return std::unexpected(other("The multiline has too few vertices to delete one."));
  }
  std::size_t k = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < vs.size(); ++i) {
    const double d = (q(*ml, i) - p).length();
    if (d < best) {
      best = d;
      k = i;
    }
  }
  vs.erase(vs.begin() + static_cast<std::ptrdiff_t>(k));
  if (k > 0) {
    // The segment before the removed vertex now runs to a different point, so cuts measured along
    // it no longer fit.
    vs[k - 1].cuts.clear();
  } else if (ml->closed) {
    // With the first vertex gone, the closing segment is the one that changed, and its cuts sit on
    // the last vertex.
    vs.back().cuts.clear();
  } else {
    vs.front().cuts.clear();
  }
  return write_all(s, {{h, std::move(*ml)}});
}

// CS cuts one element, CA every element of the segment, and WA closes cuts. Both points are
// measured on the segment nearest p1, even if p2 lies beside another one.
[[nodiscard]] std::expected<void, EngineError> mledit_cut(Session& s, int tool, doc::Handle h, Vec2 p1, Vec2 p2) {
  auto ml = mline_of(s, h);
  if (!ml) return std::unexpected(ml.error());
  const auto sg = nearest_seg(*ml, p1);
  if (!sg) return std::unexpected(other(kInvalid));
  const Lines el = element_lines(*ml, *sg);
  // Extents of the two points along a line, clamped to it.
  const auto extents = [&](const MlSeg& g) {
    const double l = (g.b - g.a).length();
    const Vec2 u = unit(g);
    // Points beyond an end are taken as that end. Two points past the same end give equal values,
    // so no cut is made and write_all leaves the drawing alone.
    const auto ext = [&](Vec2 x) { return std::clamp((x - g.a).dot(u), 0.0, std::max(l, 0.0)); };
    return std::pair{ext(p1), ext(p2)};
  };
  auto& cuts = ml->vertices[*sg].cuts;
  if (tool == CS) {
    if (el.lines.empty()) return std::unexpected(other(kInvalid));
    // The element closest to the first point is cut; the second point only sets how far.
    std::size_t e = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < el.lines.size(); ++i) {
      const double d = foot(el.lines[i], p1).first;
      if (d < best) {
        best = d;
        e = i;
      }
    }
    const auto [a, b] = extents(el.lines[e]);
    add_cut(ml->vertices, *sg, e, a, b);
  } else if (tool == CA) {
    for (std::size_t i = 0; i < el.lines.size(); ++i) {
      // Worked out anew for each element, because mitred corners give the lines different start
      // points.
      const auto [a, b] = extents(el.lines[i]);
      add_cut(ml->vertices, *sg, i, a, b);
    }
  } else {
    std::vector<doc::MLineCut> kept;
    for (const doc::MLineCut& c : cuts) {
      // A cut on an element this segment has no line for cannot be measured and is dropped.
      if (c.element >= el.lines.size()) continue;
      const auto [a, b] = extents(el.lines[c.element]);
      const double lo = std::min(a, b);
      const double hi = std::max(a, b);
      const double cs = std::min(c.start, c.end);
      const double ce = std::max(c.start, c.end);
      // Removes the span from lo to hi from the cut and keeps what sticks out on either side.
      // Welding 4 to 6 in a cut from 2 to 8 leaves 2 to 4 and 6 to 8; a cut wholly inside the span
      // disappears.
      if (cs < lo) kept.push_back(doc::MLineCut{c.element, cs, std::min(ce, lo)});
      if (ce > hi) kept.push_back(doc::MLineCut{c.element, std::max(cs, hi), ce});
    }
    cuts = std::move(kept);
  }
  return write_all(s, {{h, std::move(*ml)}});
}

// [SECTION] Machine and JSON form

constexpr std::string_view kToolList = "CC OC MC CT OT MT CJ AV DV CS CA WA";

// The tool is chosen once and kept, while first_ is set and cleared for each edit, so several
// edits can follow with the same tool. Each one is written on its own.
class MleditM final : public Interactive {
 public:
  std::string name() const override { return "MLEDIT"; }

  Prompt prompt(const Session&) const override {
    if (!tool_) {
      Accept a;
      a.enter = true;
      return Prompt::ask("Enter mline editing option", a)
          .kw({"CC", "OC", "MC", "CT", "OT", "MT", "CJ", "AV", "DV", "CS", "CA", "WA"});
    }
    if (!first_) return Prompt::ask(*tool_ <= CJ ? "Select first mline" : "Select mline", accept_point_enter());
    if (*tool_ <= CJ) return Prompt::ask("Select second mline", accept_point_enter()).kw({"Undo"});
    Prompt p = Prompt::ask("Select second point", accept_point_enter()).kw({"Undo"});
    p.base = first_->second;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!tool_) {
      if (in.is<Input::Enter>() || in.is<Input::Cancel>()) return Step::Cancelled;
      std::optional<std::string_view> word;
      if (const auto* k = in.as<Input::Keyword>()) word = k->word;
      if (const auto* t = in.as<Input::Text>()) word = t->text;
      if (!word) return Step::Continue;
      tool_ = tool_of(*word);
      // tool_ is empty again at this point, so the question for the tool is repeated.
      if (!tool_) return std::unexpected(other("Enter one of " + std::string(kToolList) + "."));
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Done;
    // Forgets the first pick; edits already written are not taken back.
    if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Undo") {
      first_.reset();
      return Step::Continue;
    }
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const int tool = *tool_;
    if (!first_) {
      // Type and layer lock are checked at the pick itself, so an unsuitable object is refused
      // before a second point is asked for.
      auto h = picked(s, pt->p);
      if (!h) return std::unexpected(h.error());
      if (tool == AV || tool == DV) {
        auto ok = mledit_vertex(s, tool, *h, pt->p);
        if (!ok) return std::unexpected(ok.error());
        return Step::Continue;
      }
      first_ = std::pair{*h, pt->p};
      return Step::Continue;
    }
    std::expected<void, EngineError> ok;
    // The second point of a cutting tool is only a position and need not lie on a multiline. The
    // pair tools have to find a second one there.
    if (tool >= CS) {
      ok = mledit_cut(s, tool, first_->first, first_->second, pt->p);
    } else {
      auto h = picked(s, pt->p);
      if (!h) return std::unexpected(h.error());
      ok = mledit_pair(s, tool, first_->first, *h, first_->second, pt->p);
    }
    // After a refusal first_ is still set, so only the second pick has to be repeated.
    if (!ok) return std::unexpected(ok.error());
    first_.reset();
    return Step::Continue;
  }

 private:
  // The multiline under the point.
  [[nodiscard]] static std::expected<doc::Handle, EngineError> picked(const Session& s, Vec2 p) {
    const auto h = curves::pick_at(s, p.x, p.y);
    if (!h) return std::unexpected(other("Select a multiline."));
    // Read just for its checks, namely that the object is a multiline and not on a locked layer;
    // the copy itself is not used.
    auto ml = mline_of(s, *h);
    if (!ml) return std::unexpected(ml.error());
    return *h;
  }

  std::optional<int> tool_;
  std::optional<std::pair<doc::Handle, Vec2>> first_;
};

// A missing key and a value that is no handle give the same message.
[[nodiscard]] std::expected<doc::Handle, EngineError> handle_req(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  const auto h = v != nullptr ? curves::handle_value(*v) : std::nullopt;
  if (!h) return std::unexpected(bad("mledit", "`" + std::string(key) + "` (multiline handle) is required"));
  return *h;
}

}  // namespace

MachinePtr make_mledit(const Session&) { return std::make_unique<MleditM>(); }

Run run_mledit(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "mledit";
  // Parameters that are not an object, a missing `tool` and one that is not a string all lead to
  // the error listing the valid names.
  const JsonValue* tv = params.is_object() ? params.find("tool") : nullptr;
  const auto tool = tv != nullptr && tv->if_string() != nullptr ? tool_of(*tv->if_string()) : std::nullopt;
  if (!tool) return std::unexpected(bad(id, "`tool` must be one of " + std::string(kToolList)));
  std::expected<void, EngineError> ok;
  // Each group of tools has its own keys: `first`, `p1`, `second`, `p2` for pairs, `handle` and
  // `point` for vertices, `handle`, `p1`, `p2` for cuts. MT passes this far and is refused in
  // mledit_pair.
  if (*tool <= CJ) {
    auto h1 = handle_req(params, "first");
    if (!h1) return std::unexpected(h1.error());
    auto p1 = point_req(id, params, "p1");
    if (!p1) return std::unexpected(p1.error());
    auto h2 = handle_req(params, "second");
    if (!h2) return std::unexpected(h2.error());
    auto p2 = point_req(id, params, "p2");
    if (!p2) return std::unexpected(p2.error());
    ok = mledit_pair(s, *tool, *h1, *h2, *p1, *p2);
  } else if (*tool <= DV) {
    auto h = handle_req(params, "handle");
    if (!h) return std::unexpected(h.error());
    auto p = point_req(id, params, "point");
    if (!p) return std::unexpected(p.error());
    ok = mledit_vertex(s, *tool, *h, *p);
  } else {
    auto h = handle_req(params, "handle");
    if (!h) return std::unexpected(h.error());
    auto p1 = point_req(id, params, "p1");
    if (!p1) return std::unexpected(p1.error());
    auto p2 = point_req(id, params, "p2");
    if (!p2) return std::unexpected(p2.error());
    ok = mledit_cut(s, *tool, *h, *p1, *p2);
  }
  if (!ok) return std::unexpected(ok.error());
  // An edit adds no new objects, so success is reported as null instead of a list of handles.
  return JsonValue(nullptr);
}

}  // namespace kavrel::commands::draw
