// SPLINEDIT's scripted form: checks the spline, reads the option's
// parameters in a fixed order, runs the operation and writes the new
// geometry back in place; with Close, Open, Purge, Refit, Join and the
// parameter readers the machine shares.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/reshape/reshape.hpp"
#include "commands/reshape/splinedit/splinedit.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::splinedit {

namespace {

using geom::Spline;
using geom::Vec2;

// Upper limit for one refit: 20000 points are accepted and 20001 are refused.
constexpr std::size_t kRefitCap = 20000;

// Rebuilds through the fit points when there are at least two, and otherwise closes the control
// points by repeating the first at the end, so 4 points become 5.
Spline spe_close(const Spline& sp) {
  if (sp.closed) return sp;
  if (sp.fit.size() >= 2) return Spline::fit_with(sp.fit, /*closed=*/true, sp.fit_opts);
  std::vector<Vec2> pts = sp.control;
  if (!pts.empty()) pts.push_back(pts.front());
  Spline out = Spline::from_control(std::move(pts), sp.degree);
  // from_control is given no closed flag, so it has to be set on the result.
  out.closed = true;
  return out;
}

// Drops a last point that repeats the first (only when more than two).
std::vector<Vec2> spe_unrepeated(std::vector<Vec2> pts) {
  if (pts.size() > 2 && pts.back().dist(pts.front()) <= 1e-9) pts.pop_back();
  return pts;
}

// Undoes what spe_close does to the points: 5 control points whose last repeats the first become 4
// again. The repeated point is dropped first, or the opened curve would still end where it starts.
Spline spe_open(const Spline& sp) {
  if (!sp.closed) return sp;
  if (sp.fit.size() >= 2) return Spline::fit_with(spe_unrepeated(sp.fit), /*closed=*/false, sp.fit_opts);
  Spline out = Spline::from_control(spe_unrepeated(sp.control), sp.degree);
  out.closed = false;
  return out;
}

// Works on its own copy and clears only the fit points and their options; the control points are
// not touched, so the curve keeps its shape.
Spline spe_purge(Spline sp) {
  sp.fit.clear();
  sp.fit_opts = geom::FitOptions{};
  return sp;
}

std::expected<Spline, EngineError> spe_refit(const Spline& sp, const JsonValue& p) {
  std::vector<Vec2> pts = sp.fit;
  // Points given with the call take the place of the stored ones, so a spline without fit data can
  // be refitted too. The closed flag and the fit options still come from the spline.
  if (auto given = points_param(p, "fit")) pts = std::move(*given);
  if (pts.size() < 2 || pts.size() > kRefitCap) {
    return std::unexpected(reshape::other("The spline has no fit data; give `fit` points."));
  }
  return Spline::fit_with(pts, sp.closed, sp.fit_opts);
}

// The objects to join: "handles2", else the current selection.
std::vector<doc::Handle> spe_join_list(const Session& s, const JsonValue& p) {
  const JsonValue* v = p.find("handles2");
  std::vector<doc::Handle> out;
  // Only a missing or null list falls back to the selection. An empty array stays empty, and
  // join() then refuses it.
  if (v == nullptr || v->is_null()) {
    if (const DocState* st = s.state()) out = st->selection;
    return out;
  }
  if (const JsonArray* a = v->if_array()) {
    for (const JsonValue& x : *a) {
      // An element that does not read as a handle is skipped without an error.
      if (auto h = curves::handle_value(x)) out.push_back(*h);
    }
  }
  return out;
}

// The operation an option names, on a copy of the spline; the polyline
// conversion and Join are answered by the caller.
std::expected<Spline, EngineError> spe_edit(const Spline& sp, std::string_view option, const JsonValue& p) {
  const auto at_index = [&]() { return index(p); };
  if (option == "close") return spe_close(sp);
  if (option == "open") return spe_open(sp);
  if (option == "reverse") return sp.reversed();
  if (option == "refit") return spe_refit(sp, p);
  if (option == "purge") return spe_purge(sp);
  if (option == "move" || option == "fitmove" || option == "vertexmove") {
    auto i = at_index();
    if (!i) return std::unexpected(i.error());
    auto to = point_req("splinedit", p, "to");
    if (!to) return std::unexpected(to.error());
    // Plain "move" follows the spline: with fit points, index 2 means fit point 2, and without
    // them control point 2. The two longer names fix the list whatever the spline holds.
    if (option == "vertexmove" || (option == "move" && sp.fit.empty())) return move_control(sp, *i, *to);
    return move_fit(sp, *i, *to);
  }
  if (option == "fitadd") {
    auto i = at_index();
    if (!i) return std::unexpected(i.error());
    auto to = point_req("splinedit", p, "to");
    if (!to) return std::unexpected(to.error());
    return add_fit(sp, *i, bool_or(p, "before", false), *to);
  }
  if (option == "fitdelete" || option == "vertexdelete") {
    auto i = at_index();
    if (!i) return std::unexpected(i.error());
    return option == "fitdelete" ? delete_fit(sp, *i) : delete_control(sp, *i);
  }
  if (option == "kink" || option == "vertexadd") {
    auto at = point_req("splinedit", p, "at");
    if (!at) return std::unexpected(at.error());
    return option == "kink" ? kink(sp, *at) : add_control(sp, *at);
  }
  if (option == "tangents") {
    auto start = dir_param(p, "start");
    // Two layers are tested: an error means a malformed direction, while success may still carry
    // an empty value, meaning none was given.
    if (!start) return std::unexpected(start.error());
    auto end = dir_param(p, "end");
    if (!end) return std::unexpected(end.error());
    return tangents(sp, *start, *end);
  }
  if (option == "tolerance") {
    auto v = f64_req("splinedit", p, "tolerance");
    if (!v) return std::unexpected(v.error());
    return tolerance(sp, *v);
  }
  if (option == "weight") {
    auto i = at_index();
    if (!i) return std::unexpected(i.error());
    auto w = f64_req("splinedit", p, "weight");
    if (!w) return std::unexpected(w.error());
    return set_weight(sp, *i, *w);
  }
  if (option == "elevate") {
    const JsonValue* o = p.find("order");
    const auto order = o != nullptr ? o->as_u64() : std::nullopt;
    if (!order) return std::unexpected(bad("splinedit", "`order` is required"));
    // Far beyond any order the range check accepts; kept in range of size_t.
    return elevate(sp, static_cast<std::size_t>(std::min<std::uint64_t>(*order, 1'000'000)));
  }
  return std::unexpected(bad("splinedit", "unknown option"));
}

}  // namespace

std::expected<std::size_t, EngineError> index(const JsonValue& p) {
  const JsonValue* v = p.find("index");
  const auto u = v != nullptr ? v->as_u64() : std::nullopt;
  if (!u) return std::unexpected(bad("splinedit", "`index` is required"));
  // Checks only that an index is there; its upper limit depends on the list it is used with. The
  // cap matters where size_t is narrower than 64 bits: a huge value would otherwise wrap to a
  // small index that looks valid.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*u, SIZE_MAX));
}

std::optional<std::size_t> nearest(std::span<const Vec2> points, Vec2 p) {
  std::optional<std::size_t> best;
  double d = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double di = points[i].dist(p);
    // The strict comparison keeps the earlier point on a tie: for points at x = 0 and x = 10 and a
    // pick at x = 5, index 0 wins. An empty list gives no index.
    if (!best || di < d) {
      best = i;
      d = di;
    }
  }
  return best;
}

std::expected<std::optional<Vec2>, EngineError> dir_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  // Missing and null both mean that no direction was given, which is a valid answer and not an
  // error.
  if (v == nullptr || v->is_null()) return std::optional<Vec2>{};
  const auto d = point_value(*v);
  if (!d || !(d->length() > 1e-12)) {
    return std::unexpected(bad("splinedit", "`" + std::string(key) + "` must be a direction [dx, dy]"));
  }
  const double l = d->length();
  // Scales the direction to length 1, so [3, 4] becomes [0.6, 0.8] and only its heading counts.
  return std::optional<Vec2>(l > 1e-9 ? *d / l : Vec2{0, 0});
}

std::expected<std::vector<std::pair<doc::Space, doc::Entity>>, EngineError> join(Session& s, doc::Handle spline,
                                                                                  bool closed,
                                                                                  std::span<const doc::Handle> handles) {
  if (closed) return std::unexpected(reshape::other("Cannot join to a closed spline."));
  std::vector<doc::Handle> list{spline};
  for (const doc::Handle h : handles) {
    // The spline is already first in the list, so it is left out here; selecting it along with the
    // others does no harm.
    if (h != spline) list.push_back(h);
  }
  if (list.size() == 1) return std::unexpected(reshape::other("Select objects to join to the spline."));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The objects are copied before the join, because those it uses up can no longer be read from
  // the drawing afterwards.
  std::vector<std::pair<doc::Space, doc::Entity>> copied;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const auto space = d->space_of(list[i]);
    const auto e = d->entity(list[i]);
    if (space && e) copied.emplace_back(*space, *e);
  }
  auto joined = curve_edits::join_curves(s, list);
  if (!joined) return std::unexpected(joined.error());
  // The drawing is fetched again, since the pointer taken before the join may no longer describe
  // the current state.
  const doc::Drawing* after = s.drawing();
  std::vector<std::pair<doc::Space, doc::Entity>> consumed;
  for (auto& [space, e] : copied) {
    // An object counts as used up only if its handle is gone. If A and B are given and B is still
    // in the drawing, the result holds A alone.
    if (after == nullptr || after->entity(e.handle) == nullptr) consumed.emplace_back(std::move(space), std::move(e));
  }
  return consumed;
}

std::expected<JsonValue, EngineError> run_splinedit(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad("splinedit", "`handle` is required"));
  // Only the first target is edited, even if more are given.
  const doc::Handle h = targets->front();
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  if (curves::is_locked(s, h)) return std::unexpected(reshape::other("The object is on a locked layer."));
  // This points into the local copy e, so e must stay alive and unmoved until the new geometry has
  // been worked out.
  const auto* sp = e->kind.get_if<Spline>();
  if (sp == nullptr) return std::unexpected(reshape::other("Object selected is not a spline."));
  const auto opt = str_param(p, "option");
  if (!opt) return std::unexpected(bad("splinedit", "`option` is required"));
  const std::string option = ascii_lowercase(*opt);
  const JsonValue handle_only(JsonObject{{"handle", JsonValue(h.hex())}});
  // Join writes to the drawing itself, so it is answered here and skips the set_kind call at the
  // end.
  if (option == "join") {
    const auto list = spe_join_list(s, p);
    auto used = join(s, h, sp->closed, list);
    if (!used) return std::unexpected(used.error());
    return JsonValue(JsonObject{{"handle", JsonValue(h.hex())}, {"joined", JsonValue(used->size())}});
  }
  if (option == "polyline") {
    const JsonValue* v = p.find("precision");
    const auto given = v != nullptr ? v->as_u64() : std::nullopt;
    // A missing precision gives 10, and one outside the range is pulled in: 0 becomes 1 and 250
    // becomes 99.
    const std::size_t precision = given ? static_cast<std::size_t>(std::clamp<std::uint64_t>(*given, 1, 99)) : 10;
    if (auto ok = reshape::set_kind(s, h, spline_to_poly(*sp, precision)); !ok) return std::unexpected(ok.error());
    return handle_only;
  }
  // The edit works on the copy and is checked before anything is written, so a refused option or
  // bad parameter leaves the drawing as it was.
  auto out = spe_edit(*sp, option, p);
  if (!out) return std::unexpected(out.error());
  if (auto ok = reshape::set_kind(s, h, std::move(*out)); !ok) return std::unexpected(ok.error());
  return handle_only;
}

}  // namespace kavrel::commands::splinedit
