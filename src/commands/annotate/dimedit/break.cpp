// DIMBREAK: gaps stored in dimensions where other objects cross their drawn
// lines (found through the spatial index), placed between two points, or
// removed.
//
// Call flow of DimBreakM:
//   dimension | Multiple ─► (objects | Auto | Remove | Manual ─► two points) ─► run
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "commands/select_feed.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/select/spatial.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"
#include "render/dim.hpp"

namespace kavrel::commands::dimedit {

namespace {

// Adds p unless it lies within 1e-9 of a kept point; false once full.
bool keep(std::vector<Vec2>& out, Vec2 p) {
  // The cap is tested before the duplicate check, so a full list returns false even for a point it
  // already holds, and crossings() stops there.
  if (out.size() >= kMaxCrossings) return false;
  for (const Vec2& q : out) {
    // A repeat counts as success, so the search goes on. It arises, for example, when an object
    // passes through the vertex shared by two pieces of one polyline: both pieces report the same
    // point, and one gap is enough.
    if (q.dist(p) < 1e-9) return true;
  }
  out.push_back(p);
  return true;
}

// The pieces an object breaks with. A dimension's own primitives are only
// its definition point, so a named dimension breaks with its drawn lines.
std::vector<doc::Prim> breaking_prims(const doc::Drawing& drawing, const doc::Entity& e) {
  const auto* dim = e.kind.get_if<doc::Dimension>();
  if (dim == nullptr) return doc::prims(e.kind);
  std::vector<doc::Prim> out;
  for (const auto& line : render::dimension_in(drawing, *dim).lines) {
    // Written as `i + 1 < size` because the size is unsigned: `size - 1` would wrap around for an
    // empty line. A line of four points gives three segments.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      out.push_back(doc::Prim{doc::Prim::Seg{geom::Segment{geom::Line{line[i], line[i + 1]}}}});
    }
  }
  return out;
}

// Applies when the caller named no objects. Texts and other dimensions then cause no gaps, but
// Breakers::eligible() lets them through when they are listed by handle.
bool breaks_by_default(const doc::EntityKind& k) {
  const doc::KindId id = k.id();
  return id != doc::KindId::Text && id != doc::KindId::MText && id != doc::KindId::Dimension;
}

}  // namespace

// Tests every segment of the drawn lines against every primitive and gathers the distinct meeting
// points, ordered by line, segment and primitive. The result holds at most kMaxCrossings points;
// once keep() refuses one, the points found so far are returned.
std::vector<Vec2> crossings(std::span<const std::vector<Vec2>> lines, std::span<const doc::Prim> prims) {
  std::vector<Vec2> out;
  for (const std::vector<Vec2>& line : lines) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const Vec2 a = line[i], b = line[i + 1], d = b - a;
      const geom::Segment seg{geom::Line{a, b}};
      for (const doc::Prim& prim : prims) {
        if (const auto* s = std::get_if<doc::Prim::Seg>(&prim.v)) {
          for (const Vec2& p : geom::intersect::intersect_segments_ext(seg, s->seg, /*extend=*/false)) {
            if (!keep(out, p)) return out;
          }
        } else if (const auto* c = std::get_if<doc::Prim::Circle>(&prim.v)) {
          // The circle is met with the unbounded line through a and b, so hits beyond the segment
          // come back too and are dropped by their parameter t. From (0,0) to (10,0), a circle at
          // (12,0) with radius 3 is hit at x = 9 (t = 0.9, kept) and x = 15 (t = 1.5, dropped).
          for (const auto& hit : geom::intersect::line_circle(geom::Line{a, b}, geom::Circle{c->center, c->radius})) {
            if (hit.t < -1e-9 || hit.t > 1.000000001) continue;
            if (!keep(out, hit.p)) return out;
          }
        } else if (const auto* inf = std::get_if<doc::Prim::Infinite>(&prim.v)) {
          // Solves a + d*sp = P + D*u with cross products. For a = (0,0), b = (10,0), P = (4,-3)
          // and D = (0,1), cr is 10 and sp is 4/10, which gives the point (4,0).
          const Vec2 P = inf->base, D = inf->dir;
          const double cr = d.x * D.y - d.y * D.x;
          // Skips parallel directions before the division by cr. The limit scales with both
          // lengths, so it acts on the angle and not on the size of the drawing; the 1e-300 floor
          // keeps it above zero, so a zero-length segment is skipped as well.
          if (std::fabs(cr) < std::max(d.length() * D.length(), 1e-300) * 1e-14) continue;
          const double sp = ((P.x - a.x) * D.y - (P.y - a.y) * D.x) / cr;
          if (sp < -1e-9 || sp > 1.000000001) continue;
          // This quotient is u, the position along the infinite object. A ray exists only in front
          // of its base, so a negative u is a miss; a line that runs both ways takes any u.
          if (inf->ray && ((P.x - a.x) * d.y - (P.y - a.y) * d.x) / cr < -1e-9) continue;
          if (!keep(out, a + d * sp)) return out;
        }
      }
    }
  }
  return out;
}

namespace {

// The breaking objects of one space: through the spatial index when the
// space has one, else (small spaces) by a scan; at most the first 20,000
// eligible objects in draw order count.
class Breakers {
 public:
  // Keeps references to the drawing and the store, so both must outlive this object and stay
  // unchanged while it is used.
  Breakers(const doc::Drawing& drawing, const doc::EntityStore& store, std::optional<std::vector<doc::Handle>> objects)
      : drawing_(drawing),
        store_(store),
        index_(store.size() >= spatial::kMinIndexed ? spatial::index_store(drawing, store) : nullptr) {
    // A given but empty list still sets listed_, and then no object is eligible. Without a list
    // the default kinds apply.
    if (objects) listed_.emplace(objects->begin(), objects->end());
    // With an index and a store no larger than the cap, the limit cannot cut anything off, so the
    // walk over the store is saved.
    if (!index_ || store.size() > kMaxBreakObjects) cutoff();
  }

  // The primitives of the objects whose box touches the window, in draw order.
  std::vector<doc::Prim> prims_near(const geom::Bounds2& window, doc::Handle self) {
    std::vector<doc::Prim> out;
    const auto take = [&](std::uint32_t pos, const doc::Entity& e) {
      // A dimension must not break at its own lines, so self is left out even when it is listed.
      // Positions after last_ lie beyond the object limit.
      if (e.handle == self || !eligible(e) || (last_ && pos > *last_)) return;
      // One Breakers serves all dimensions of a run, so the pieces of an object are worked out
      // once and reused. That matters most for a listed dimension, whose lines have to be drawn
      // first.
      auto it = cache_.find(pos);
      if (it == cache_.end()) it = cache_.emplace(pos, breaking_prims(drawing_, e)).first;
      out.insert(out.end(), it->second.begin(), it->second.end());
    };
    if (index_) {
      // Unbounded objects are asked for as well, since rays and infinite lines may cross the
      // window without having a finite box.
      const auto hits = index_->query_hits(window, /*with_unbounded=*/true);
      // A query without a result falls through to the scan below instead of reporting no objects.
      if (hits) {
        for (const spatial::Hit& h : *hits) {
          if (h.entity != nullptr) take(h.pos, *h.entity);
        }
        return out;
      }
    }
    std::uint32_t pos = 0;
    // The scan does not look at the window: it returns the pieces of every eligible object within
    // the limit. That costs time but adds no false gaps, because crossings() computes the actual
    // meeting points.
    for (const auto& e : store_.iter()) take(pos++, *e);
    return out;
  }

 private:
  bool eligible(const doc::Entity& e) const {
    // An explicit list replaces the default rule completely, so a named text counts and an unnamed
    // line does not.
    return listed_ ? listed_->contains(e.handle) : breaks_by_default(e.kind);
  }

  // The draw position of the last object that still counts.
  void cutoff() {
    std::size_t n = 0;
    std::uint32_t pos = 0;
    for (const auto& e : store_.iter()) {
      // Objects that are not eligible use up a position but not the allowance. With a cap of 3 and
      // eligible objects at positions 0, 2, 5 and 7, last_ becomes 5 and the object at 7 is
      // ignored.
      if (eligible(*e) && ++n == kMaxBreakObjects) {
        last_ = pos;
        return;
      }
      ++pos;
    }
  }

  const doc::Drawing& drawing_;
  const doc::EntityStore& store_;
  // Null when the store is below spatial::kMinIndexed or no index was returned; prims_near() then
  // scans.
  spatial::IndexRef index_;
  std::optional<std::unordered_set<doc::Handle>> listed_;
  // Last draw position that counts, inclusive. Empty means there is no cut-off.
  std::optional<std::uint32_t> last_;
  // Keyed by draw position, so an entry is valid only as long as the store keeps its order and
  // content.
  std::unordered_map<std::uint32_t, std::vector<doc::Prim>> cache_;
};

}  // namespace

// Returns the number of dimensions handled under `changed`. All three modes write through
// edit_dims(), and `auto` finishes its analysis before the first write.
Run run_dimbreak(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimbreak";
  const auto dims = annotate::target_dims(s, params, id, "select dimensions");
  if (!dims) return std::unexpected(dims.error());
  const auto mode_text = commands::str_param(params, "mode");
  const std::string mode = mode_text ? ascii_lowercase(*mode_text) : std::string("auto");
  auto size_opt = commands::size_param(id, params, "size", /*allow_zero=*/false);
  if (!size_opt) return std::unexpected(size_opt.error());
  // The dereference relies on target_dims(): it fails when no dimension is found, which includes
  // the case of no open drawing.
  const doc::Drawing& drawing = *s.drawing();
  double size = 0.125;
  if (*size_opt) {
    // An explicit size is used as given and is not multiplied by DIMSCALE. Without one, a DIMSCALE
    // of 48 gives a gap of 6, while zero, a negative or a huge value leaves 0.125.
    size = **size_opt;
  } else if (const double sc = drawing.header->f64("DIMSCALE", 1.0); sc > 0 && sc < 1e12) {
    size = 0.125 * sc;
  }
  if (mode == "remove") {
    auto n = edit_dims(s, *dims, [](doc::Dimension& d) {
      // Removal takes automatic and manual gaps alike. Dimensions without gaps return false and
      // stay out of the count.
      if (d.marks.breaks.empty()) return false;
      d.marks.breaks.clear();
      return true;
    });
    if (!n) return std::unexpected(n.error());
    return JsonValue(JsonObject{{"changed", *n}});
  }
  if (mode == "manual") {
    auto first = commands::point_req(id, params, "first");
    if (!first) return std::unexpected(first.error());
    auto second = commands::point_req(id, params, "second");
    if (!second) return std::unexpected(second.error());
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!(first->dist(*second) > 1e-12)) return std::unexpected(commands::bad(id, "`first` and `second` must differ"));
    const Vec2 mid = (*first + *second) * 0.5;
    // The gap is stored as a centre and a width: (2,0) and (5,0) give centre (3.5,0) and width 3.
    // The final false marks it as manual, which lets it survive later `auto` runs.
    const doc::DimBreak b{{mid.x, mid.y, 0}, first->dist(*second), false};
    // Two points describe a gap in one dimension, so only the first target is edited even when
    // several are given.
    const std::vector<doc::Handle> one{dims->front()};
    auto n = edit_dims(s, one, [&](doc::Dimension& d) {
      d.marks.breaks.push_back(b);
      return true;
    });
    if (!n) return std::unexpected(n.error());
    return JsonValue(JsonObject{{"changed", *n}});
  }
  if (mode != "auto") return std::unexpected(commands::bad(id, "unknown mode `" + mode + "` (auto, manual, remove)"));
  std::optional<std::vector<doc::Handle>> objects;
  // A null `objects` means the same as none. Otherwise the value is wrapped as `handles`, so it
  // goes through the same target parsing as the dimensions themselves.
  if (const JsonValue* o = params.find("objects"); o != nullptr && !o->is_null()) {
    auto listed = commands::targets(s, JsonValue(JsonObject{{"handles", *o}}));
    if (!listed) return std::unexpected(listed.error());
    objects = std::move(*listed);
  }
  const doc::EntityStore* store = drawing.space(s.space());
  if (store == nullptr) return std::unexpected(commands::bad(id, "no current space"));
  Breakers breakers(drawing, *store, std::move(objects));
  // Every dimension is analysed against the drawing as it was before.
  std::vector<std::vector<Vec2>> found;
  found.reserve(dims->size());
  for (const doc::Handle h : *dims) {
    const doc::Dimension* dim = find_dim(drawing, h);
    doc::Dimension bare = *dim;
    // The gaps are taken out of a copy before it is drawn; a crossing inside an existing gap would
    // otherwise have no line left to meet.
    bare.marks.breaks.clear();
    const render::DimGeometry g = render::dimension_in(drawing, bare);
    geom::Bounds2 box;
    for (const auto& line : g.lines) {
      for (const Vec2& p : line) box.extend(p);
    }
    if (!box.is_valid()) {
      // Even a dimension that draws nothing needs its entry, because the edit below pairs found
      // with dims by index.
      found.emplace_back();
      continue;
    }
    // The margin grows with the coordinates, as rounding errors do: a largest coordinate of
    // 999,999 gives 0.001. The added 1 keeps it above zero near the origin, so a flat box, such as
    // that of one horizontal line, still gets some height.
    const double margin = (std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x),
                                     std::fabs(box.max.y)}) + 1) * 1e-9;
    const std::vector<doc::Prim> prims = breakers.prims_near(box.grown(margin), h);
    found.push_back(crossings(g.lines, prims));
  }
  std::size_t i = 0;
  auto n = edit_dims(s, *dims, [&](doc::Dimension& d) {
    // Earlier automatic gaps are replaced, so repeated runs do not pile up, and a dimension that
    // nothing crosses any more loses them. Manual gaps stay.
    std::erase_if(d.marks.breaks, [](const doc::DimBreak& b) { return b.automatic; });
    for (const Vec2& p : found[i]) d.marks.breaks.push_back(doc::DimBreak{{p.x, p.y, 0}, size, true});
    ++i;
    // Returning true counts every dimension, even one without crossings; edit_dims() decides
    // separately whether anything has to be committed.
    return true;
  });
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"changed", *n}});
}

namespace {

// Collects the answers for run_dimbreak(). The state follows from the fields, tested in this order
// by both prompt() and input(): an open selection, no dimension yet, manual points, then the
// objects to break with. A new state has to be added to both methods at the same place.
class DimBreakM final : public Interactive {
 public:
  std::string name() const override { return "DIMBREAK"; }

  Prompt prompt(const Session&) const override {
    if (phase_) return phase_->prompt();
    Accept a;
    a.point = true;
    a.enter = true;
    if (dims_.empty()) {
      a.select = true;
      return Prompt::ask("Select dimension to add/remove break", a).kw({"Multiple"});
    }
    if (manual_) {
      if (points_.empty()) return Prompt::ask("Specify first break point", a);
      Prompt p = Prompt::ask("Specify second break point", a);
      p.base = points_.front();
      return p;
    }
    a.select = true;
    Prompt p = Prompt::ask("Select object to break dimension", a);
    // After the first picked object the keywords and the default disappear, since Enter now means
    // breaking with the picked objects.
    if (!picked_.empty()) return p;
    // Manual is offered for a single dimension because that mode edits just the first target.
    if (dims_.size() == 1) return std::move(p).kw({"Auto", "Manual", "Remove"}).with_default("Auto");
    return std::move(p).kw({"Auto", "Remove"}).with_default("Auto");
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (phase_) {
      Selected picked = feed_select(*phase_, s, in, /*nothing=*/Step::Done);
      if (picked.answer) return *picked.answer;
      phase_.reset();
      // Non-dimensions in the selection are dropped silently here, and the command ends if nothing
      // is left.
      dims_ = annotate::dims_of(s, picked.handles);
      return dims_.empty() ? Step::Done : Step::Continue;
    }
    if (dims_.empty()) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      if (const auto* k = in.as<Input::Keyword>()) {
        if (k->word == "Multiple") phase_.emplace();
        return Step::Continue;
      }
      const auto* sel = in.as<Input::Selection>();
      if (sel == nullptr || sel->handles.empty()) return Step::Continue;
      const std::vector<doc::Handle> found = annotate::dims_of(s, sel->handles);
      if (found.empty()) {
        s.echo("Object selected is not a dimension.");
        return Step::Continue;
      }
      // A selection may hold several dimensions; outside Multiple the first one is taken.
      dims_ = {found.front()};
      return Step::Continue;
    }
    if (manual_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      const auto* pt = in.as<Input::Point>();
      if (pt == nullptr) return Step::Continue;
      if (points_.empty()) {
        points_.push_back(pt->p);
        return Step::Continue;
      }
      JsonObject p;
      p.set("mode", "manual");
      p.set("first", point_json(points_.front()));
      p.set("second", point_json(pt->p));
      // The second point is not stored but sent straight on. If it equals the first,
      // run_dimbreak() reports the error.
      return run(s, std::move(p));
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Manual") {
        manual_ = true;
        return Step::Continue;
      }
      JsonObject p;
      // No `objects` are sent with a keyword, so Auto uses the default kinds.
      p.set("mode", k->word == "Remove" ? "remove" : "auto");
      return run(s, std::move(p));
    }
    if (const auto* sel = in.as<Input::Selection>()) {
      for (const doc::Handle h : sel->handles) {
        // Skips repeated picks and the dimensions being edited, so these cannot be chosen as
        // breaking objects.
        if (std::ranges::find(dims_, h) == dims_.end() && std::ranges::find(picked_, h) == picked_.end()) {
          picked_.push_back(h);
        }
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      JsonObject p;
      p.set("mode", "auto");
      // Enter without picks leaves `objects` out, which equals Auto; an empty list would mean that
      // nothing breaks the dimension.
      if (!picked_.empty()) p.set("objects", handles_json(picked_));
      return run(s, std::move(p));
    }
    return Step::Continue;
  }

 private:
  std::expected<Step, EngineError> run(Session& s, JsonObject p) {
    // The handles are added here so that every mode acts on the same dims_.
    p.set("handles", handles_json(dims_));
    auto out = run_dimbreak(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    const JsonValue* n = out->find("changed");
    s.echo(std::to_string(n != nullptr ? n->as_u64().value_or(0) : 0) + " dimension(s) changed.");
    s.set_selection({});
    return Step::Done;
  }

  // Empty until the first question is answered; prompt() and input() use that as the state test.
  std::vector<doc::Handle> dims_;
  std::vector<doc::Handle> picked_;
  // Holds at most the first manual point.
  std::vector<Vec2> points_;
  std::optional<SelectPhase> phase_;
  bool manual_ = false;
};

}  // namespace

MachinePtr make_dimbreak(const Session&) { return std::make_unique<DimBreakM>(); }

}  // namespace kavrel::commands::dimedit
