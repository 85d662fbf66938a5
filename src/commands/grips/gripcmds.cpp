// The scripted grip commands and the multi-grip stretch.
#include "commands/grips/gripcmds.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/finite_number.hpp"
#include "commands/grips/griphot.hpp"
#include "commands/modify/modify.hpp"
#include "commands/rows.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/grips.hpp"
#include "doc/styles.hpp"
#include "engine/curves.hpp"
#include "engine/grips/grips.hpp"
#include "engine/session.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::gripcmds {

using geom::Vec2;

namespace {

constexpr double kPi = geom::kPi;

EngineError doc_error(const doc::DocError& e) { return EngineError::message(e.display()); }

// Handles go out as hexadecimal text, in the order given.
JsonValue handle_list(std::span<const doc::Handle> hs) {
  JsonArray arr;
  arr.reserve(hs.size());
  for (doc::Handle h : hs) arr.emplace_back(h.hex());
  return JsonValue(std::move(arr));
}

JsonValue handles_result(std::span<const doc::Handle> hs) { return JsonObject{{"handles", handle_list(hs)}}; }

// Negative, fractional and non-numeric values count as absent, so callers answer them with their
// "`index` is required" message.
std::optional<std::size_t> index_param(const JsonValue& params) {
  const JsonValue* v = params.find("index");
  if (v == nullptr) return std::nullopt;
  const JsonNumber* n = v->if_number();
  if (n == nullptr || !n->is_integer()) return std::nullopt;
  const auto u = n->as_u64();
  if (!u) return std::nullopt;
  // Clamping matters where size_t has 32 bits: a plain cast would turn 4294967296 into 0, a valid
  // grip, while SIZE_MAX fails the range check later.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*u, SIZE_MAX));
}

std::optional<doc::Handle> handle_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.find(key);
  if (v == nullptr) return std::nullopt;
  return curves::handle_value(*v);
}

// The entity's layer is locked (the layer found by name, ignoring case).
bool locked_in(const doc::Drawing& d, const doc::Entity& e) {
  // An entity whose layer is not in the drawing counts as unlocked.
  const doc::Layer* l = d.layer(e.common.layer);
  return l != nullptr && l->locked;
}

// The first grip of the kind within t of g.
std::optional<std::size_t> grip_near(const doc::EntityKind& kind, Vec2 g, double t) {
  // The lowest grip index wins when several lie within reach, and a distance of exactly t still
  // counts.
  const auto gs = doc::grips(kind);
  for (std::size_t i = 0; i < gs.size(); ++i) {
    if (gs[i].dist(g) <= t) return i;
  }
  return std::nullopt;
}

// The tolerance grows with the distance from the origin, as floating-point rounding does: 1e-9 at
// (0, 0), about 5e-6 at (3000, 4000). The added 1 keeps it above zero at the origin.
double coincide_tol(Vec2 g) { return (g.length() + 1) * 1e-9; }

// [SECTION] Base points and matrices

std::expected<Vec2, EngineError> base_point(const Session& s, std::string_view id, const JsonValue& params,
                                            std::span<const doc::Handle> targets) {
  // An explicit `base` point wins and needs no index. Otherwise the base is a grip of `baseHandle`
  // or, without that, of the first target, and then `index` is required.
  if (auto b = point_param(params, "base")) return *b;
  std::optional<doc::Handle> h = handle_param(params, "baseHandle");
  if (!h && !targets.empty()) h = targets.front();
  if (!h) return std::unexpected(bad(id, "`base` or `baseHandle` + `index` is required"));
  const auto index = index_param(params);
  if (!index) return std::unexpected(bad(id, "`index` (grip number) is required"));
  auto e = curves::entity(s, *h);
  if (!e) return std::unexpected(e.error());
  const auto gs = doc::grips(e->kind);
  // The index comes from the caller and may be past the last grip, so it is checked before use.
  if (*index >= gs.size()) return std::unexpected(bad(id, "no such grip"));
  return gs[*index];
}

// The objects a grip transform takes and its base point.
struct GripTransform {
  // The objects to transform, in the order targets() gives them.
  std::vector<doc::Handle> targets;
  // The fixed point of a rotation or scaling, the start of a move, or the first point of the
  // mirror line.
  Vec2 base;
};

// Shared start of the move, rotate, scale and mirror commands. Targets are resolved first because
// the base may fall back to a grip of the first one.
std::expected<GripTransform, EngineError> transform_of(const Session& s, std::string_view id, const JsonValue& params) {
  auto t = targets(s, params);
  if (!t) return std::unexpected(t.error());
  auto base = base_point(s, id, params, *t);
  if (!base) return std::unexpected(base.error());
  return GripTransform{std::move(*t), *base};
}

// Returns the handles that transform_entities reports, which need not be the targets when `copy`
// is set.
std::expected<JsonValue, EngineError> apply(Session& s, std::span<const doc::Handle> targets, const geom::Mat3& m,
                                            bool copy) {
  auto out = modify::transform_entities(s, targets, m, copy);
  if (!out) return std::unexpected(out.error());
  return handles_result(*out);
}

// Shifts the base to the origin, applies the linear part and shifts back, so the base itself stays
// put. With base (2, 1) and scale 3, the point (3, 1) goes to (1, 0), then (3, 0), then (5, 1).
geom::Mat3 about(Vec2 base, const geom::Mat3& linear) {
  return geom::Mat3::translate(base).then_before(linear.then_before(geom::Mat3::translate(-base)));
}

// [SECTION] The single-grip stretch

std::expected<JsonValue, EngineError> stretch(Session& s, std::string_view id, const JsonValue& params) {
  // A failure here is not returned at once: with an explicit `handle` the stretch goes on, just
  // without other objects to move along.
  const auto all = targets(s, params);
  std::optional<doc::Handle> h = handle_param(params, "handle");
  if (!h) {
    if (!all || all->empty()) return std::unexpected(bad(id, "`handle` is required"));
    h = all->front();
  }
  const auto index = index_param(params);
  if (!index) return std::unexpected(bad(id, "`index` (grip number) is required"));
  auto to = point_req(id, params, "to");
  if (!to) return std::unexpected(to.error());
  // A locked lead object is an error, whereas locked objects among the other targets are passed
  // over below.
  if (s.has_document() && curves::is_locked(s, *h)) {
    return std::unexpected(EngineError::message("The object is on a locked layer."));
  }
  auto e = curves::entity(s, *h);
  if (!e) return std::unexpected(e.error());
  // Works on a value and leaves the drawing alone. All new shapes are gathered in `changes` before
  // the drawing is taken for writing, so a refused stretch changes nothing.
  auto first = grips::stretch_grip(e->kind, *index, *to);
  if (!first) return std::unexpected(bad(id, "no such grip, or the result would be degenerate"));
  std::vector<std::pair<doc::Handle, doc::EntityKind>> changes;
  changes.emplace_back(*h, std::move(*first));
  // Grips of the other targets lying on the dragged grip move along.
  const Vec2 g = doc::grips(e->kind)[*index];
  const double t = coincide_tol(g);
  if (all) {
    // Starting with the lead object keeps it from being stretched a second time when it is also
    // among the targets; repeated targets are caught the same way.
    std::unordered_set<doc::Handle> listed{*h};
    for (doc::Handle o : *all) {
      if (listed.contains(o) || curves::is_locked(s, o)) continue;
      auto oe = curves::entity(s, o);
      if (!oe) continue;
      const auto gi = grip_near(oe->kind, g, t);
      if (!gi) continue;
      // The other grip goes to the very point `to`, not by an offset, so grips that differed by
      // rounding coincide exactly afterwards.
      if (auto k = grips::stretch_grip(oe->kind, *gi, *to)) {
        changes.emplace_back(o, std::move(*k));
        listed.insert(o);
      }
    }
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  doc::Drawing& dr = **d;
  std::vector<doc::Handle> done;
  for (auto& [ch, kind] : changes) {
    // Text placed by hand carries the dimension line with it when the
    // style's text-movement rule says so.
    if (auto* dim = kind.get_if<doc::Dimension>()) {
      // The old dimension must be read before modify_entity replaces it, since only a comparison
      // shows whether the text was moved.
      const doc::EntityRef old = dr.entity(ch);
      const auto* od = old ? old->kind.get_if<doc::Dimension>() : nullptr;
      // Stretching another grip that leaves the text where it was must not trigger the
      // text-movement rule.
      if (od != nullptr && !(od->text_mid == dim->text_mid)) {
        // A style missing from the drawing is replaced by the default one, and the dimension's own
        // overrides go on top in either case.
        const doc::DimStyle* st = dr.dim_style(dim->style);
        const doc::DimStyle style = (st != nullptr ? *st : doc::DimStyle{}).with_overrides(dim->overrides);
        style.follow_text(*dim, dr.header->f64("DIMSCALE", 1.0));
      }
    }
    auto ok = dr.modify_entity(ch, [&](doc::Entity& en) { en.kind = std::move(kind); });
    if (!ok) return std::unexpected(doc_error(ok.error()));
    done.push_back(ch);
  }
  // "handle" is the lead object; "handles" lists it first, followed by the objects that moved
  // along.
  return JsonObject{{"handle", h->hex()}, {"handles", handle_list(done)}};
}

// [SECTION] Several hot grips

std::expected<JsonValue, EngineError> stretch_many(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "grip.stretch";
  // The key must be present, as find() is dereferenced unchecked; run_grip_stretch calls this only
  // after testing for it.
  const JsonArray* arr = params.find("grips")->if_array();
  if (arr == nullptr) return std::unexpected(bad(id, "`grips` must be an array of [handle, index] pairs"));
  if (arr->empty()) return std::unexpected(bad(id, "`grips` is empty"));
  std::vector<GripRef> pairs;
  // Pairs beyond kMaxGrips are neither read nor checked.
  for (std::size_t i = 0; i < arr->size() && i < kMaxGrips; ++i) {
    const JsonValue& el = (*arr)[i];
    const JsonArray* p = el.if_array();
    std::optional<doc::Handle> h;
    std::optional<std::uint64_t> gi;
    // Elements after the second are ignored. A pair with a bad handle or index refuses the whole
    // request before anything is changed.
    if (p != nullptr && p->size() >= 2) {
      h = curves::handle_value((*p)[0]);
      if (const JsonNumber* n = (*p)[1].if_number(); n != nullptr && n->is_integer()) gi = n->as_u64();
    }
    if (!h || !gi) return std::unexpected(bad(id, "`grips`: " + to_json(el) + " is not a [handle, index] pair"));
    pairs.emplace_back(*h, static_cast<std::size_t>(std::min<std::uint64_t>(*gi, SIZE_MAX)));
  }
  // One offset serves all hot grips. A given `delta` wins; otherwise it is `to` minus the base,
  // where the base is the `base` point or the first pair's grip. Base (2, 3) and `to` (5, 3) give
  // (3, 0).
  Vec2 delta;
  if (auto d = point_param(params, "delta")) {
    delta = *d;
  } else {
    auto to = point_req(id, params, "to");
    if (!to) return std::unexpected(to.error());
    Vec2 base;
    if (auto b = point_param(params, "base")) {
      base = *b;
    } else {
      auto e = curves::entity(s, pairs.front().first);
      if (!e) return std::unexpected(e.error());
      const auto gs = doc::grips(e->kind);
      if (pairs.front().second >= gs.size()) return std::unexpected(bad(id, "no such grip"));
      base = gs[pairs.front().second];
    }
    delta = *to - base;
  }
  std::vector<doc::Handle> handles;
  // Without `handles`, the selection is searched for grips that coincide with the hot ones.
  if (params.find("handles") == nullptr) {
    handles = s.selection();
  } else {
    auto t = targets(s, params);
    if (!t) return std::unexpected(t.error());
    handles = std::move(*t);
  }
  auto out = stretch_grips(s, pairs, handles, bool_or(params, "copy", false), delta);
  if (!out) return std::unexpected(out.error());
  // An empty list means that no pair led to a change; a scripted caller gets this as an error and
  // not as an empty success.
  if (out->empty()) {
    return std::unexpected(bad(id, "no grip could be stretched (locked, missing, or the result would be degenerate)"));
  }
  return handles_result(*out);
}

// [SECTION] Rows

CommandSpec row(std::string_view id, std::string_view label, std::string_view params, CommandSpec::Factory factory,
                CommandSpec::Run run) {
  // Grip commands have no menu entry and no aliases.
  return family_row(id, label, /*menu=*/{}, /*aliases=*/{}, params, factory, run);
}

// Only "grip" has a factory, since it is the interactive one; the others run from their parameters
// alone.
std::vector<CommandSpec> build() {
  return {
      row("grip.move", "Grip Stretch",
          "{handle?, handles?, index, to} (stretch the grip) | {handles?, index, baseHandle?, to, mode: \"move\", "
          "copy?} (move about the grip)",
          nullptr, run_grip_move),
      row("grip.stretch", "Grip Stretch",
          "{handle?, handles?, index, to} | {grips: [[handle, index], ...] (several hot grips), delta | to (+ "
          "base?), handles?, copy?}",
          nullptr, run_grip_stretch),
      row("grip.rotate", "Grip Rotate", "{handles?, base | baseHandle+index, angle (degrees) | to, copy?}", nullptr,
          run_grip_rotate),
      row("grip.scale", "Grip Scale", "{handles?, base | baseHandle+index, factor | to, copy?}", nullptr,
          run_grip_scale),
      row("grip.mirror", "Grip Mirror", "{handles?, base | baseHandle+index, to (second mirror point), copy?}",
          nullptr, run_grip_mirror),
      row("grip.option", "Grip Option",
          "{handle, index, option: addVertex|removeVertex|toArc|toLine|lengthen|radius, to? (point), value? "
          "(lengthen: length change; radius)}",
          nullptr, run_grip_option),
      row("grip", "Grip Edit",
          "interactive: select grips, then the grip modes with [Base point/Copy/Undo/Reference/eXit]; JSON: use "
          "grip.stretch/move/rotate/scale/mirror",
          griphot::factory, run_grip),
  };
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built on the first call and kept until the program ends, so the returned span stays valid.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

// [SECTION] Multi-grip stretch

std::vector<std::pair<doc::Handle, doc::EntityKind>> stretched(const Session& session, std::span<const GripRef> grips,
                                                               std::span<const doc::Handle> handles, Vec2 delta) {
  // Computes the new shapes without changing the drawing; stretch_grips applies them. Without a
  // drawing there is nothing to stretch.
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return {};
  // The grip moves gathered for one object, so that it is rebuilt once with all of them and
  // appears once in the result.
  struct Moves {
    doc::Handle handle;
    // Grip index and target point, in the order they are to be applied.
    std::vector<std::pair<std::size_t, Vec2>> to;
    std::unordered_set<std::size_t> listed;  // grip indexes already in `to`
  };
  // Up to a million (pair, handle) visits: lookups by hash, grips of the
  // searched objects computed once.
  std::vector<Moves> moves;
  // Maps a handle to its place in `moves`. An index is kept and not a pointer, because `moves` may
  // reallocate as it grows.
  std::unordered_map<doc::Handle, std::size_t> slot;
  const auto add = [&](doc::Handle h, std::size_t i, Vec2 p) {
    // moves.size() is the place the new entry is about to take, so the push must follow directly
    // when the handle is new.
    auto [it, fresh] = slot.try_emplace(h, moves.size());
    if (fresh) moves.push_back({h, {}, {}});
    Moves& m = moves[it->second];
    // The first target point for a grip stands; a grip reached again, through a repeated pair or a
    // coincident one, is not moved twice.
    if (m.listed.insert(i).second) m.to.emplace_back(i, p);
  };
  const std::size_t nh = std::min(handles.size(), kMaxHandles);
  std::vector<std::vector<Vec2>> searched(nh);
  for (std::size_t j = 0; j < nh; ++j) {
    // A handle without an entity leaves its grip list empty and so never matches.
    if (const doc::EntityRef o = d->entity(handles[j])) searched[j] = doc::grips(o->kind);
  }
  for (std::size_t k = 0; k < grips.size() && k < kMaxGrips; ++k) {
    const auto [h, i] = grips[k];
    const doc::EntityRef e = d->entity(h);
    // Pairs whose object is gone or whose index has no grip are skipped, and the rest go on.
    if (!e) continue;
    const auto gs = doc::grips(e->kind);
    if (i >= gs.size()) continue;
    const Vec2 g = gs[i];
    // The hot grip moves whether or not its object is in `handles`; that list only supplies the
    // objects that may follow.
    add(h, i, g + delta);
    const double t = coincide_tol(g);
    for (std::size_t j = 0; j < nh; ++j) {
      // Other grips of the same object at the same spot are not pulled along by this search; they
      // move only if another pair reaches them.
      if (handles[j] == h) continue;
      const auto& og = searched[j];
      // At most one grip of each searched object follows a hot grip, the first within reach. With
      // g = (10, 0), delta = (0, 5) and another object's grip 1 at (10, 0), that grip is sent to
      // (10, 5).
      const auto hit = std::find_if(og.begin(), og.end(), [&](Vec2 q) { return q.dist(g) <= t; });
      if (hit != og.end()) add(handles[j], static_cast<std::size_t>(hit - og.begin()), g + delta);
    }
  }
  std::vector<std::pair<doc::Handle, doc::EntityKind>> out;
  for (const Moves& m : moves) {
    // The reference is not tested because an object enters `moves` only after it was found in this
    // same drawing.
    const doc::EntityRef e = d->entity(m.handle);
    if (locked_in(*d, *e)) continue;
    // Each stretch builds on the result of the one before. The target points were fixed from the
    // original grips, so the offset does not add up over several grips.
    doc::EntityKind kind = e->kind;
    bool any = false;
    for (const auto& [i, p] : m.to) {
      // A stretch that fails is left out and the others still count; an object for which none
      // worked is dropped.
      if (auto k = grips::stretch_grip(kind, i, p)) {
        kind = std::move(*k);
        any = true;
      }
    }
    if (any) out.emplace_back(m.handle, std::move(kind));
  }
  return out;
}

std::expected<std::vector<doc::Handle>, EngineError> stretch_grips(Session& session, std::span<const GripRef> grips,
                                                                  std::span<const doc::Handle> handles, bool copy,
                                                                  Vec2 delta) {
  auto changes = stretched(session, grips, handles, delta);
  // Nothing to stretch (locked, missing, degenerate): the drawing is not
  // taken for writing, so no empty undo step follows.
  if (changes.empty()) return std::vector<doc::Handle>{};
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  doc::Drawing& dr = **d;
  std::vector<doc::Handle> out;
  // In place, the object keeps its handle and only its shape is replaced. As a copy, the source
  // stays untouched and the returned handle is the new object's.
  for (auto& [h, kind] : changes) {
    if (!copy) {
      auto ok = dr.modify_entity(h, [&](doc::Entity& e) { e.kind = std::move(kind); });
      if (!ok) return std::unexpected(doc_error(ok.error()));
      out.push_back(h);
      continue;
    }
    // The copy goes into the same space as its source and takes over the source's common
    // properties, such as the layer.
    const auto space = dr.space_of(h);
    const doc::EntityRef src = dr.entity(h);
    if (!space || !src) continue;
    auto nh = dr.add(*space, src->common, std::move(kind));
    if (!nh) return std::unexpected(doc_error(nh.error()));
    out.push_back(*nh);
  }
  return out;
}

// [SECTION] Run functions

std::expected<JsonValue, EngineError> run_grip_move(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "grip.move";
  const auto mode = str_param(params, "mode");
  // The move needs either mode "move", in any letter case, or a `base` point without an `index`.
  // Everything else is a stretch, which asks for `index` itself.
  const bool move_mode = (mode && ascii_iequals(*mode, "move")) ||
                         (params.find("index") == nullptr && point_param(params, "base").has_value());
  if (!move_mode) return stretch(s, id, params);
  auto tr = transform_of(s, id, params);
  if (!tr) return std::unexpected(tr.error());
  auto to = point_req(id, params, "to");
  if (!to) return std::unexpected(to.error());
  // The objects shift by `to` minus the base: from (1, 1) to (4, 3) is an offset of (3, 2).
  return apply(s, tr->targets, geom::Mat3::translate(*to - tr->base), bool_or(params, "copy", false));
}

std::expected<JsonValue, EngineError> run_grip_stretch(Session& s, const JsonValue& params) {
  // The key alone decides, so a `grips` value of the wrong type is reported by stretch_many and
  // does not fall back to the single-grip form.
  if (params.find("grips") != nullptr) return stretch_many(s, params);
  return stretch(s, "grip.stretch", params);
}

std::expected<JsonValue, EngineError> run_grip_rotate(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "grip.rotate";
  auto tr = transform_of(s, id, params);
  if (!tr) return std::unexpected(tr.error());
  const Vec2 base = tr->base;
  double angle = 0;
  // `angle` is in degrees and is converted to radians: 90 becomes about 1.5708. An angle that is
  // not a finite number counts as absent, so `to` is then required.
  if (const auto given = finite_number(params, "angle")) {
    angle = *given * kPi / 180;
  } else {
    auto to = point_req(id, params, "to");
    if (!to) return std::unexpected(to.error());
    // The direction from the base to the point is the angle: base (1, 1) and `to` (1, 4) give a
    // quarter turn.
    angle = geom::norm_angle((*to - base).angle());
  }
  return apply(s, tr->targets, geom::Mat3::rotate_about(base.x, base.y, angle), bool_or(params, "copy", false));
}

std::expected<JsonValue, EngineError> run_grip_scale(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "grip.scale";
  auto tr = transform_of(s, id, params);
  if (!tr) return std::unexpected(tr.error());
  const Vec2 base = tr->base;
  double factor = 0;
  if (const auto given = finite_number(params, "factor")) {
    // Zero would collapse the objects onto the base and a negative factor would flip them, so both
    // are refused.
    if (!(*given > 0)) return std::unexpected(bad(id, "factor must be positive"));
    factor = *given;
  } else {
    auto to = point_req(id, params, "to");
    if (!to) return std::unexpected(to.error());
    // The distance itself is the factor: base (0, 0) and `to` (3, 4) scale by 5, and a point one
    // unit away leaves the size as it is.
    factor = base.dist(*to);
    // A point on the base gives a factor of practically zero, and huge coordinates can overflow to
    // infinity; neither makes a usable matrix.
    if (!(factor > 1e-9) || !std::isfinite(factor)) return std::unexpected(bad(id, "scale factor would be zero"));
  }
  return apply(s, tr->targets, about(base, geom::Mat3::scale(factor)), bool_or(params, "copy", false));
}

std::expected<JsonValue, EngineError> run_grip_mirror(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "grip.mirror";
  auto tr = transform_of(s, id, params);
  if (!tr) return std::unexpected(tr.error());
  auto to = point_req(id, params, "to");
  if (!to) return std::unexpected(to.error());
  // The mirror line runs from the base through `to`; no matrix comes back when the two points do
  // not define a line.
  const auto m = grips::mode_matrix(grips::GripMode::Mirror, tr->base, *to);
  if (!m) return std::unexpected(bad(id, "the mirror line needs two distinct points"));
  return apply(s, tr->targets, *m, bool_or(params, "copy", false));
}

std::expected<JsonValue, EngineError> run_grip_option(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "grip.option";
  const auto h = handle_param(params, "handle");
  if (!h) return std::unexpected(bad(id, "`handle` is required"));
  const auto index = index_param(params);
  if (!index) return std::unexpected(bad(id, "`index` (grip number) is required"));
  const JsonValue* ov = params.find("option");
  // A missing option is turned into the same error state as an unknown one, so both get the
  // message that lists the choices.
  const auto action = ov != nullptr ? grips::action_from_json(*ov) : std::unexpected(std::string());
  if (!action) {
    return std::unexpected(bad(id, "`option` must be addVertex, removeVertex, toArc, toLine, lengthen or radius"));
  }
  // Without a drawing the lock test is skipped and the entity lookup below decides.
  if (const doc::Drawing* d = s.drawing()) {
    if (const doc::EntityRef e = d->entity(*h); e && locked_in(*d, *e)) {
      return std::unexpected(EngineError::message("The object is on a locked layer."));
    }
  }
  auto e = curves::entity(s, *h);
  if (!e) return std::unexpected(e.error());
  // `value` and `to` are optional and a malformed one counts as absent, because which of them is
  // needed depends on the action; grip_action judges that.
  const JsonValue* vv = params.find("value");
  const std::optional<double> value = vv != nullptr ? vv->as_f64() : std::nullopt;
  const JsonValue* tv = params.find("to");
  const std::optional<Vec2> to = tv != nullptr ? point_value(*tv) : std::nullopt;
  auto kind = grips::grip_action(e->kind, *index, *action, to, value);
  if (!kind) {
    return std::unexpected(bad(id, "that option doesn't apply to this grip, or the result would be degenerate"));
  }
  // The drawing is taken for writing only once the new shape exists, so a refused option does not
  // touch it.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  auto ok = (*d)->modify_entity(*h, [&](doc::Entity& en) { en.kind = std::move(*kind); });
  if (!ok) return std::unexpected(doc_error(ok.error()));
  return JsonObject{{"handle", h->hex()}};
}

// The interactive form starts through the row's factory; a call with parameters lands here and is
// pointed to the scripted commands.
std::expected<JsonValue, EngineError> run_grip(Session& /*s*/, const JsonValue& /*params*/) {
  return std::unexpected(
      bad("grip", "GRIP is interactive; use grip.stretch, grip.move, grip.rotate, grip.scale or grip.mirror"));
}

}  // namespace kavrel::commands::gripcmds
