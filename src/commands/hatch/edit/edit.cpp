// HATCHEDIT from JSON: pattern, scale, angle, style and origin of existing
// hatches, linking and unlinking their boundary objects, recreating their
// boundaries as polylines and separating them by outer loops.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/extents.hpp"
#include "doc/library.hpp"
#include "doc/shapes.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::hatch::edit {

namespace {

// Applies one set of JSON options to the selected hatches. The options are validated first, then
// each hatch is copied, changed in the copy and written back once, after which it may be split
// into one hatch per outer area. Linking looks for objects whose closed shape matches a loop,
// under a search budget shared by the whole run. Handles of created objects and notes about loops
// that could not be linked are gathered along the way and returned together.
std::unexpected<EngineError> fail(std::string_view message) { return std::unexpected(commands::bad(kHatchEditId, message)); }

// The validated options of one run.
struct Options {
  // An empty optional means the option was not given and the hatch keeps its current value.
  std::optional<std::uint8_t> style;
  std::optional<Vec2> origin;
  std::optional<OriginMode> mode;
  bool recreate = false;
  std::optional<std::string> pattern;
  std::optional<std::vector<doc::Handle>> boundary;
  bool associate = false;
};

// Runs before any hatch is touched, so a rejected option leaves the drawing as it was. Parameters
// that are not an object give the defaults.
std::expected<Options, EngineError> validate(const doc::Drawing& d, std::span<const doc::Handle> hs,
                                             const JsonValue& params) {
  Options o;
  if (!params.is_object()) return o;
  if (const JsonValue* v = params.find("style"); v != nullptr && v->is_string()) {
    o.style = island_style(*v->if_string());
    if (!o.style) return fail("`style` is \"normal\", \"outer\" or \"ignore\"");
  }
  if (const JsonValue* v = params.find("origin")) o.origin = commands::point_value(*v);
  if (const JsonValue* v = params.find("originMode"); v != nullptr && v->is_string()) {
    o.mode = OriginMode::parse(*v->if_string());
    if (!o.mode) return fail("unknown `originMode`");
  }
  if (const JsonValue* v = params.find("recreate"); v != nullptr && !v->is_null()) {
    if (v->is_bool()) {
      o.recreate = *v->if_bool();
    } else if (v->is_string() && ascii_iequals(*v->if_string(), "polyline")) {
      o.recreate = true;
    } else if (v->is_string() && ascii_iequals(*v->if_string(), "region")) {
      return fail("region boundaries are not available yet; use \"polyline\"");
    } else {
      return fail("`recreate` is \"polyline\"");
    }
  }
  if (const JsonValue* v = params.find("pattern"); v != nullptr && v->is_string()) {
    const std::string name = ascii_uppercase(trim_white_space(*v->if_string()));
    if (!name.empty()) {
      const bool known = name == "SOLID" || doc::library::pattern(name) != nullptr || patfile::user_pattern(name);
      // A name that neither the library nor the user patterns know is still accepted when every
      // selected hatch already uses it, so sending back a hatch's own pattern does not fail.
      const bool carried = std::all_of(hs.begin(), hs.end(), [&](doc::Handle h) {
        const doc::EntityRef e = d.entity(h);
        const doc::Hatch* x = e ? e->kind.get_if<doc::Hatch>() : nullptr;
        return x != nullptr && x->pattern == name;
      });
      if (!known && !carried) return fail("unknown pattern " + name);
      o.pattern = name;
    }
  }
  if (const JsonValue* v = params.find("boundary"); v != nullptr && !v->is_null()) {
    if (!v->is_array()) return fail("`boundary` is an array of object handles");
    std::vector<doc::Handle> list;
    for (const JsonValue& e : *v->if_array()) {
      // The list is cut at kMaxBoundary, and entries that are not valid handles are skipped
      // without an error.
      if (list.size() >= kMaxBoundary) break;
      if (!e.is_string()) continue;
      if (auto h = doc::Handle::parse_hex(*e.if_string())) list.push_back(*h);
    }
    // An empty list is still stored and differs from no list: linking then has no candidates,
    // whereas without a list it searches the space.
    o.boundary = std::move(list);
  }
  if (const JsonValue* v = params.find("associate"); v != nullptr && v->is_bool()) o.associate = *v->if_bool();
  return o;
}

// Whether the candidate is the loop's boundary object: its box on the loop's
// box first (cheap), then its closed shape.
bool link(const doc::Drawing& d, doc::Handle hatch, const doc::HatchLoop& loop, const geom::Bounds2& box, double tol,
          const doc::Entity& cand) {
  // A hatch must not become its own boundary.
  if (cand.handle == hatch) return false;
  const geom::Bounds2 b = doc::extents::entity_bounds(d, cand, 0);
  if (!b.is_valid() || !box.is_valid()) return false;
  // Written as negated comparisons so that a NaN distance counts as no match.
  if (!(b.min.dist(box.min) <= tol) || !(b.max.dist(box.max) <= tol)) return false;
  const auto closed = closed_loop(cand.kind);
  if (!closed) return false;
  return assoc::same_shape(*closed, loop.vertices);
}

// Links every loop that needs it; the number of loops left without an object.
std::size_t link_loops(const doc::Drawing& d, doc::Handle h, doc::Hatch& work,
                       const std::optional<std::vector<doc::Handle>>& boundary, std::size_t& budget) {
  const std::optional<doc::Space> space = d.space_of(h);
  const auto index = space ? select::index_for(d, *space) : nullptr;
  std::size_t missing = 0;
  for (doc::HatchLoop& loop : work.loops) {
    // Without an explicit list, loops that already have sources keep them. With one, every loop is
    // matched again against that list.
    if (!boundary && !loop.sources.empty()) continue;
    // Once the budget is spent, the remaining loops count as missing, which keeps their hatch from
    // becoming associative through this step.
    if (budget == 0) {
      ++missing;
      continue;
    }
    --budget;
    const geom::Bounds2 box = geom::Bounds2::from_points(outline(loop));
    // Follows the same scale as same_shape(): a 4 by 5 loop gives 1e-4 * 10 = 0.001.
    const double tol = box.is_valid() ? 1e-4 * (1 + box.width() + box.height()) : 1e-4;
    std::optional<doc::Handle> found;
    if (boundary) {
      for (doc::Handle c : *boundary) {
        const doc::EntityRef e = d.entity(c);
        if (e && link(d, h, loop, box, tol, *e)) {
          found = c;
          break;
        }
      }
    } else if (space && box.is_valid()) {
      // Only objects whose box corners lie within tol of the loop's can
      // pass, so the index's window around the loop holds every candidate.
      auto visit = [&](const select::Candidate& c) {
        // Returning true moves on to the next candidate and false ends the search, so the first
        // match wins.
        if (!link(d, h, loop, box, tol, *c.entity)) return true;
        found = c.entity->handle;
        return false;
      };
      (void)select::candidates(d, *space, index.get(), box.grown(tol), /*with_unbounded=*/false,
                               /*topmost_first=*/false, visit);
    }
    if (!found) {
      ++missing;
      continue;
    }
    loop.sources = {*found};
  }
  return missing;
}

// Sums triangles fanned out from the first point. Working relative to that point keeps precision
// for shapes far from the origin. For the square (0,0), (2,0), (2,2), (0,2) the two terms are 4
// and 4, and half their sum is 4.
double abs_area(std::span<const Vec2> pts) {
  if (pts.size() < 3) return 0;
  double sum = 0;
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    const Vec2 a = pts[i] - pts[0];
    const Vec2 b = pts[i + 1] - pts[0];
    sum += a.x * b.y - a.y * b.x;
  }
  return std::abs(sum) * 0.5;
}

}  // namespace

// Drops targets that are missing or not hatches and stops at kMaxHatches; the order of the
// selection is kept.
std::vector<doc::Handle> hatches(const doc::Drawing& d, std::span<const doc::Handle> targets) {
  std::vector<doc::Handle> out;
  for (doc::Handle h : targets) {
    if (out.size() >= kMaxHatches) break;
    const doc::EntityRef e = d.entity(h);
    if (e && e->kind.id() == doc::KindId::Hatch) out.push_back(h);
  }
  return out;
}

std::vector<Vec2> outline(const doc::HatchLoop& loop) { return flatten(loop.vertices, 0.001); }

// Groups loops by nesting depth: an even number of containers starts an area of its own, an odd
// number makes an island. For nested squares A around B around C, the counts are 0, 1 and 2, so A
// and C each start a group and B is the island in A.
std::vector<Loops> areas(std::span<const doc::HatchLoop> loops) {
  const std::size_t n = loops.size();
  std::vector<std::vector<Vec2>> outlines(n);
  std::vector<double> area(n);
  for (std::size_t i = 0; i < n; ++i) {
    outlines[i] = outline(loops[i]);
    area[i] = abs_area(outlines[i]);
  }
  std::vector<std::vector<std::size_t>> containers(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (outlines[i].empty()) continue;
    // One vertex stands for the whole loop, which relies on the loops not crossing each other.
    const Vec2 probe = outlines[i].front();
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i && outlines[j].size() >= 3 && inside(probe, outlines[j])) containers[i].push_back(j);
    }
    // Sorted by area so that the front is the smallest, and thus the immediate, container. NaN
    // areas sort last, which keeps the comparison a consistent order.
    std::stable_sort(containers[i].begin(), containers[i].end(), [&](std::size_t a, std::size_t b) {
      const double x = area[a], y = area[b];
      if (std::isnan(x)) return false;
      return std::isnan(y) || x < y;
    });
  }
  std::vector<Loops> groups;
  std::vector<std::optional<std::size_t>> group_of(n);
  // All groups must exist before islands are placed, as an island can precede its container in the
  // input.
  for (std::size_t i = 0; i < n; ++i) {
    if (containers[i].size() % 2 != 0) continue;
    group_of[i] = groups.size();
    doc::HatchLoop l = loops[i];
    l.outer = true;
    groups.push_back(Loops{std::move(l)});
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (containers[i].size() % 2 == 0) continue;
    const auto g = group_of[containers[i].front()];
    // Without a group for its immediate container, the loop goes into no area.
    if (!g) continue;
    doc::HatchLoop l = loops[i];
    l.outer = false;
    groups[*g].push_back(std::move(l));
  }
  return groups;
}

std::expected<std::vector<doc::Handle>, EngineError> separate(Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(h);
  const doc::Hatch* x = e ? e->kind.get_if<doc::Hatch>() : nullptr;
  if (x == nullptr) return std::vector<doc::Handle>{};
  if (x->loops.size() > kMaxSeparateLoops) {
    return fail("a hatch with more than " + std::to_string(kMaxSeparateLoops) + " loops can't be separated");
  }
  // Loops, properties and space are copied out before the drawing is opened for changes, so
  // nothing below reads from the entity being replaced.
  const doc::Hatch hatch = *x;
  const doc::Common common = e->common;
  const std::optional<doc::Space> space = d->space_of(h);
  std::vector<Loops> groups = areas(hatch.loops);
  // With fewer than two areas there is nothing to split, and the drawing is not opened for
  // changes.
  if (groups.size() < 2 || !space) return std::vector<doc::Handle>{};
  auto dm = s.doc_mut();
  if (!dm) return std::unexpected(dm.error());
  std::vector<doc::Handle> made;
  // Starts at 1 because group 0 stays with the original hatch, which keeps its handle.
  for (std::size_t g = 1; g < groups.size(); ++g) {
    doc::Hatch part = hatch;
    // A part stays associative only if each of its loops has a source to follow.
    part.associative = hatch.associative && std::all_of(groups[g].begin(), groups[g].end(), [](const doc::HatchLoop& l) {
                         return !l.sources.empty();
                       });
    part.loops = std::move(groups[g]);
    auto nh = (*dm)->add(*space, common, std::move(part));
    if (!nh) return std::unexpected(EngineError::message(nh.error().display()));
    // Moves the new part behind the other objects, so that splitting a hatch does not cover what
    // was drawn over it.
    if (doc::EntityStore* st = (*dm)->space_mut(*space)) (void)st->send_to_back(*nh);
    made.push_back(*nh);
  }
  // The original gives up the other areas only after all of them have been added as new hatches.
  auto ok = (*dm)->modify_entity(h, [&](doc::Entity& ent) { ent.kind.get_if<doc::Hatch>()->loops = std::move(groups[0]); });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return made;
}

std::expected<JsonValue, EngineError> run_hatchedit(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  const std::vector<doc::Handle> hs = hatches(*s.drawing(), *targets);
  if (hs.empty()) return fail("select one or more hatches");
  auto opts = validate(*s.drawing(), hs, params);
  if (!opts) return std::unexpected(opts.error());
  const Options& o = *opts;
  // Declared outside the loop so that all hatches of the run draw on one budget.
  std::size_t budget = kLinkBudget;
  std::vector<std::string> messages;
  std::vector<doc::Handle> created;
  const JsonValue* scale = params.is_object() ? params.find("scale") : nullptr;
  const JsonValue* angle = params.is_object() ? params.find("angle") : nullptr;
  const JsonValue* associative = params.is_object() ? params.find("associative") : nullptr;

  for (doc::Handle h : hs) {
    // Looked up anew on each pass, because the previous pass may have changed the drawing.
    const doc::EntityRef e = s.drawing()->entity(h);
    const doc::Hatch* cur = e ? e->kind.get_if<doc::Hatch>() : nullptr;
    if (cur == nullptr) continue;
    doc::Hatch x = *cur;
    if (o.pattern) {
      x.pattern = *o.pattern;
      x.solid = x.pattern == "SOLID";
      // A library pattern clears the hatch's own lines, and a user pattern copies its lines in. A
      // name accepted only because the hatches already carry it matches neither, so the existing
      // lines stay.
      if (!x.solid) {
        x.gradient.reset();
        if (doc::library::pattern(x.pattern) != nullptr) {
          x.pattern_lines.clear();
        } else if (auto u = patfile::user_pattern(x.pattern)) {
          x.pattern_lines = std::move(u->lines);
        }
      }
    }
    if (scale != nullptr) {
      // A scale that is zero, negative or not finite is ignored and the old one stays.
      if (auto v = scale->as_f64(); v && std::isfinite(*v) && *v > 0) x.scale = *v;
    }
    if (angle != nullptr) {
      // The option is in degrees and the hatch stores radians: 90 becomes about 1.5708.
      if (auto v = angle->as_f64(); v && std::isfinite(*v)) x.angle = *v * kRadiansPerDegree;
    }
    if (o.style) x.style = *o.style;
    if (o.origin || o.mode) {
      const OriginMode mode = o.mode.value_or(OriginMode{0});
      // Computed from the loops, with the hatch's current origin passed along when no point was
      // given.
      x.origin = mode.origin(x.loops, o.origin.value_or(x.origin));
    }
    if (associative != nullptr && associative->is_bool()) {
      if (!*associative->if_bool()) {
        x.associative = false;
        for (doc::HatchLoop& l : x.loops) l.sources.clear();
      } else {
        // Linking works on a second copy, so a hatch with one unmatched loop keeps its former
        // sources instead of a partial set. The other options set on x still apply.
        doc::Hatch work = x;
        const std::size_t missing = link_loops(*s.drawing(), h, work, o.boundary, budget);
        if (missing > 0) {
          messages.push_back("Hatch " + h.hex() + ": no boundary object found for " + std::to_string(missing) +
                             " loop(s); it stays non-associative.");
        } else {
          x = std::move(work);
          x.associative = true;
        }
      }
    }
    if (o.recreate) {
      for (std::size_t i = 0; i < x.loops.size(); ++i) {
        doc::LwPolyline pl;
        // The vertices are copied, not moved, because x still needs its loops for the write below.
        pl.vertices = x.loops[i].vertices;
        pl.closed = true;
        auto nh = s.add_entity(std::move(pl));
        if (!nh) return std::unexpected(nh.error());
        created.push_back(*nh);
        // Replaces whatever sources the loop had, so the hatch follows the new polyline from here
        // on.
        if (o.associate) x.loops[i].sources = {*nh};
      }
      if (o.associate) x.associative = true;
    }
    auto dm = s.doc_mut();
    if (!dm) return std::unexpected(dm.error());
    // The single write for this hatch; x is moved from here and must not be read afterwards.
    auto ok = (*dm)->modify_entity(h, [&](doc::Entity& ent) { ent.kind = doc::EntityKind(std::move(x)); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    // Comes after the write because separate() reads the hatch from the drawing, and must see the
    // new pattern, sources and origin to pass them on to its parts.
    if (commands::bool_or(params, "separate", false)) {
      auto parts = separate(s, h);
      if (!parts) return std::unexpected(parts.error());
      created.insert(created.end(), parts->begin(), parts->end());
    }
  }
  // Echoed before the loop below moves the strings out.
  for (const std::string& m : messages) s.echo(m);
  JsonArray made;
  for (doc::Handle h : created) made.emplace_back(h.hex());
  JsonArray notes;
  for (std::string& m : messages) notes.emplace_back(std::move(m));
  JsonObject out;
  out.set("changed", JsonValue(hs.size()));
  out.set("handles", JsonValue(std::move(made)));
  out.set("messages", JsonValue(std::move(notes)));
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::hatch::edit
