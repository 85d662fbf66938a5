// TRIM and EXTEND: one pick applied through the geometry, quick-mode erasure
// of objects no edge crosses, and the scripted form's parameters.
#include "commands/trimextend/trimextend.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/modify/work.hpp"
#include "engine/registry.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::trimextend {

namespace {

// Carries out trims and extends at three levels. apply() handles one object and one pick; fence()
// and crossing() turn a shape into pick points per object and hand them to run_picks(), which
// applies them in order and follows the pieces each trim leaves. run() reads the scripted
// parameters and takes exactly one of these routes. Picks are all worked out on the untouched
// drawing before the first edit, with a tolerance scaled to the size of the fence or window.
std::string_view id_of(bool is_extend) { return is_extend ? "extend" : "trim"; }

// In place, as a trim writes its pieces: a quick-mode fence can erase many
// objects in one batch.
std::expected<void, EngineError> erase_one(Session& s, doc::Handle h) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->remove_entity(h);
  return {};
}

// Lets spellings of one word compare equal: "No Extend", "no_extend" and "NO-EXTEND" all become
// "noextend".
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : ascii_lowercase(text)) {
    if (c != ' ' && c != '_' && c != '-' && c != '\t') out.push_back(c);
  }
  return out;
}

}  // namespace

// An empty list is a success meaning nothing is left of the object, so callers must test the
// expected and not the list. `quick` and `batch` have no effect on an extend.
std::expected<std::vector<doc::Handle>, EngineError> apply(Session& s, doc::Handle h, bool is_extend,
                                                           const modify::EdgeSpec& spec, bool quick, geom::Vec2 pick,
                                                           const modify::BatchEdges* batch) {
  if (is_extend) {
    if (auto ok = modify::extend(s, h, spec, pick); !ok) return std::unexpected(ok.error());
    return std::vector<doc::Handle>{h};
  }
  auto made = modify::trim(s, h, spec, pick, batch);
  if (made) return *made;
  // Only the geometry's own "no crossing" verdict erases; a locked layer, a
  // missing object or a failed write never does.
  if (!quick || !made.error().no_crossing) return std::unexpected(made.error().error);
  if (auto ok = erase_one(s, h); !ok) return std::unexpected(ok.error());
  return std::vector<doc::Handle>{};
}


namespace {

// Where two segments cross, both parameters within [-1e-9, 1 + 1e-9];
// parallel segments do not cross.
std::optional<geom::Vec2> batch_cross(geom::Vec2 a0, geom::Vec2 a1, geom::Vec2 b0, geom::Vec2 b1) {
  const geom::Vec2 a = a1 - a0;
  const geom::Vec2 b = b1 - b0;
  // Solves a0 + t*a = b0 + u*b through cross products. For (0,0)-(10,0) and (4,-1)-(4,1), den is
  // 10*2 = 20, t = 8/20 = 0.4 and u = 10/20 = 0.5, which gives (4,0).
  const double den = a.x * b.y - a.y * b.x;
  // The cross product grows with both lengths, so it is compared with their product; the test then
  // depends on the angle and not on drawing scale. The tiny floor keeps the limit above zero, so a
  // zero-length segment is turned away before the division.
  if (std::fabs(den) < std::max(a.length() * b.length(), 1e-300) * 1e-14) return std::nullopt;
  const geom::Vec2 d = b0 - a0;
  const double t = (d.x * b.y - d.y * b.x) / den;
  const double u = (d.x * a.y - d.y * a.x) / den;
  if (t < -1e-9 || t > 1 + 1e-9 || u < -1e-9 || u > 1 + 1e-9) return std::nullopt;
  return a0 + a * t;
}

// Width plus height over 2000: a 30 by 10 box gives 40/2000 = 0.02. An invalid or point-sized box
// uses the 1e-9 floor, so the tolerance is never zero.
double batch_tol(const geom::Bounds2& box) {
  const double span = box.is_valid() ? (box.max.x - box.min.x) + (box.max.y - box.min.y) : 0.0;
  return std::max(span, 1e-9) / 2000;
}

EngineError none_found() { return EngineError::message("No objects found."); }

}  // namespace

std::expected<std::size_t, EngineError> run_picks(Session& s, std::span<const PickList> picks, double tol,
                                                  bool is_extend, const modify::EdgeSpec& spec, bool quick) {
  std::size_t done = 0;
  std::optional<EngineError> last;
  modify::BatchEdges batch;
  // For a trim, the batch keeps the drawing as it was before the first pick, with its index, and
  // `became` adds what each object turned into. modify::trim thus receives the starting state even
  // after earlier picks have changed the drawing.
  if (!is_extend && s.state() != nullptr && s.state()->drawing) {
    batch.start = s.state()->drawing;
    batch.space = s.space();
    batch.index = select::index_for(*batch.start, batch.space);
  }
  for (const PickList& obj : picks) {
    std::vector<doc::Handle> candidates{obj.handle};
    for (geom::Vec2 p : obj.points) {
      // Fetched again for every point, because the previous apply() may have replaced the drawing
      // and left an older pointer stale.
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      std::optional<doc::Handle> best;
      double best_dist = std::numeric_limits<double>::infinity();
      for (doc::Handle h : candidates) {
        const doc::EntityRef e = d->entity(h);
        if (!e) continue;
        const double dist = select::entity_distance(*d, *e, p.x, p.y, tol);
        // With a tolerance of 0.02 a candidate must lie within 0.06 of the pick. The strict
        // comparison lets the earlier candidate win a tie.
        if (dist <= 3 * tol && dist < best_dist) {
          best = h;
          best_dist = dist;
        }
      }
      // A pick with no candidate near it, for instance on a part already trimmed away, is passed
      // over without counting as a success or a refusal.
      if (!best) continue;
      auto left = apply(s, *best, is_extend, spec, quick, p, &batch);
      if (left) {
        if (!is_extend) batch.became[best->value] = *left;
        // The old handle goes out before the pieces come in, so a piece that keeps the handle is
        // listed once. When the object was erased nothing comes in, and later picks on it find no
        // candidate.
        std::erase(candidates, *best);
        candidates.insert(candidates.end(), left->begin(), left->end());
        ++done;
      } else {
        // A refusal does not stop the batch; it is reported only if no pick at all succeeds.
        last = left.error();
      }
      // Ends the object after the first pick that found it, whether the extend succeeded or was
      // refused.
      if (is_extend) break;
    }
  }
  if (done > 0) return done;
  if (last) return std::unexpected(*last);
  return std::unexpected(none_found());
}

std::expected<std::size_t, EngineError> fence(Session& s, std::span<const geom::Vec2> points, bool is_extend,
                                              const modify::EdgeSpec& spec, bool quick) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  geom::Bounds2 box;
  for (geom::Vec2 p : points) box.extend(p);
  const double tol = batch_tol(box);
  std::vector<PickList> picks;
  for (doc::Handle h : select::select_fence(*d, s.space(), points)) {
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    const auto outline = select::hit_polylines(*d, *e, tol);
    PickList obj{h, {}};
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const geom::Vec2 f0 = points[i];
      const geom::Vec2 f1 = points[i + 1];
      std::vector<geom::Vec2> here;
      for (const auto& line : outline) {
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
          const auto x = batch_cross(line[k], line[k + 1], f0, f1);
          if (!x) continue;
          // Compares with crossings from earlier fence segments. A fence vertex lying on the
          // object is met by both segments that share it and must give only one pick.
          const bool seen = std::ranges::any_of(obj.points, [&](geom::Vec2 q) { return q.dist(*x) <= tol; });
          if (!seen) here.push_back(*x);
        }
      }
      // Orders the crossings along the fence segment from its start, so picks are applied in the
      // direction the fence was drawn. strong_order is a total order even for NaN, which a plain
      // less-than is not.
      std::ranges::stable_sort(here, [&](geom::Vec2 a, geom::Vec2 b) {
        return std::strong_order(a.dist(f0), b.dist(f0)) < 0;
      });
      std::optional<geom::Vec2> kept;
      for (geom::Vec2 x : here) {
        // Two outline segments sharing a vertex both report a crossing there. At tolerance 0.02,
        // crossings 5.00, 5.01 and 7.00 along the fence leave picks at 5.00 and 7.00.
        if (kept && kept->dist(x) <= tol) continue;
        obj.points.push_back(x);
        kept = x;
      }
    }
    picks.push_back(std::move(obj));
  }
  return run_picks(s, picks, tol, is_extend, spec, quick);
}

std::expected<std::size_t, EngineError> crossing(Session& s, geom::Vec2 first, geom::Vec2 second, bool is_extend,
                                                 const modify::EdgeSpec& spec, bool quick) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  geom::Bounds2 window;
  // Extending the box by both points makes the window the same whichever corner came first.
  // `first` still matters below, as the pick nearest to it is chosen.
  window.extend(first);
  window.extend(second);
  const double tol = batch_tol(window);
  auto inside = [&](geom::Vec2 p) {
    return p.x >= window.min.x - tol && p.x <= window.max.x + tol && p.y >= window.min.y - tol &&
           p.y <= window.max.y + tol;
  };
  // Listed in order around the window, so corner c and corner (c + 1) % 4 bound one side and the
  // last side closes back to the first.
  const geom::Vec2 corners[4] = {window.min, {window.max.x, window.min.y}, window.max, {window.min.x, window.max.y}};
  std::vector<PickList> picks;
  for (doc::Handle h : select::select_window(*d, s.space(), window, /*crossing=*/true)) {
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    std::optional<geom::Vec2> best;
    auto consider = [&](geom::Vec2 c) {
      if (inside(c) && (!best || c.dist(first) < best->dist(first))) best = c;
    };
    for (const auto& line : select::hit_polylines(*d, *e, tol)) {
      if (line.size() == 1) consider(line[0]);
      for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const geom::Vec2 a = line[k];
        const geom::Vec2 b = line[k + 1];
        consider(a);
        consider(b);
        const geom::Vec2 ab = b - a;
        const double l2 = ab.length_sq();
        // Projects the first corner onto the segment and clamps to its ends; a segment shorter
        // than 1e-9 uses its start to avoid dividing by almost nothing.
        consider(l2 < 1e-18 ? a : a + ab * std::clamp((first - a).dot(ab) / l2, 0.0, 1.0));
        for (int c = 0; c < 4; ++c) {
          // The nearest point may lie outside the window. For corners (0,0) and (10,10) and a
          // segment (-4,0)-(4,8), the projection is (-2,2), outside, so the crossing at (0,4)
          // beats the inside end (4,8).
          if (const auto x = batch_cross(a, b, corners[c], corners[(c + 1) % 4])) consider(*x);
        }
      }
    }
    if (best) picks.push_back(PickList{h, {*best}});
  }
  return run_picks(s, picks, tol, is_extend, spec, quick);
}

// When several shapes are given, `fence` wins over `crossing`, and both win over a single `handle`
// with `pick`. Edge and mode settings come from the parameters alone, not from the drawing header.
std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& p, bool is_extend) {
  const std::string_view id = id_of(is_extend);
  modify::EdgeSpec spec;
  if (const JsonValue* edges = p.find("edges"); edges != nullptr && edges->if_array() != nullptr) {
    std::vector<doc::Handle> hs;
    for (const JsonValue& v : *edges->if_array()) {
      if (const auto* text = v.if_string()) {
        if (auto h = doc::Handle::parse_hex(*text)) hs.push_back(*h);
      }
    }
    // Any `edges` array replaces the default, even when none of its entries parse; without one
    // spec.objects is left as constructed. Entries that are not hex handles are skipped.
    spec.objects = std::move(hs);
  }
  if (const JsonValue* em = p.find("edgeMode"); em != nullptr && !em->is_null()) {
    const bool* flag = em->if_bool();
    const std::string* text = em->if_string();
    // A value that is neither boolean nor string yields a word that matches nothing and so gets
    // the error below.
    const std::string word = text != nullptr ? squeezed(*text) : std::string();
    if (flag != nullptr) {
      spec.extend_edges = *flag;
    } else if (word == "extend") {
      spec.extend_edges = true;
    } else if (word != "none" && word != "noextend") {
      return std::unexpected(bad(id, "`edgeMode` must be \"extend\" or \"none\""));
    }
  }
  // Scripts default to standard mode, whereas the interactive command treats an unset
  // TRIMEXTENDMODE as quick.
  bool quick = false;
  if (const JsonValue* m = p.find("mode"); m != nullptr && !m->is_null()) {
    const std::string* text = m->if_string();
    // The "?" stands in for a non-string value, so it fails both comparisons and gives the same
    // error as an unknown word.
    std::string word = text != nullptr ? ascii_lowercase(*text) : std::string("?");
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.pop_back();
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.erase(word.begin());
    if (word == "quick") {
      quick = true;
    } else if (word != "standard") {
      return std::unexpected(bad(id, "`mode` must be \"quick\" or \"standard\""));
    }
  }
  auto counted = [&](const std::expected<std::size_t, EngineError>& n) -> std::expected<JsonValue, EngineError> {
    if (!n) return std::unexpected(n.error());
    return JsonValue(JsonObject{{is_extend ? "extended" : "trimmed", JsonValue(static_cast<std::uint64_t>(*n))}});
  };
  if (const JsonValue* v = p.find("fence"); v != nullptr && !v->is_null()) {
    const auto pts = points_param(p, "fence");
    if (!pts || pts->size() < 2 || pts->size() > kMaxFencePoints) {
      return std::unexpected(bad(id, "`fence` needs two or more points [[x,y], ...]"));
    }
    return counted(fence(s, *pts, is_extend, spec, quick));
  }
  if (const JsonValue* v = p.find("crossing"); v != nullptr && !v->is_null()) {
    const auto pts = points_param(p, "crossing");
    if (!pts || pts->size() != 2) return std::unexpected(bad(id, "`crossing` needs two corners [[x,y], [x,y]]"));
    return counted(crossing(s, (*pts)[0], (*pts)[1], is_extend, spec, quick));
  }
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad(id, "`handle` is required"));
  auto pick = point_req(id, p, "pick");
  if (!pick) return std::unexpected(pick.error());
  // Only the first target is worked on, since the one pick point belongs to a single object.
  auto left = apply(s, targets->front(), is_extend, spec, quick, *pick);
  if (!left) return std::unexpected(left.error());
  // An extend leaves the same object, so there is nothing to report. A trim lists its pieces, and
  // the list is empty when quick mode erased the object.
  if (is_extend) return JsonValue(nullptr);
  JsonArray hs;
  for (doc::Handle h : *left) hs.emplace_back(ascii_uppercase(h.hex()));
  return JsonValue(JsonObject{{"handles", JsonValue(std::move(hs))}});
}

std::expected<JsonValue, EngineError> run_trim(Session& s, const JsonValue& p) { return run(s, p, false); }
std::expected<JsonValue, EngineError> run_extend(Session& s, const JsonValue& p) { return run(s, p, true); }

}  // namespace kavrel::commands::trimextend
