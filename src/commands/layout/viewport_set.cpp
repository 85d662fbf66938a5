// The viewport properties request: the view a viewport shows, its display
// lock and its per-viewport layer overrides.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "color/color.hpp"
#include "commands/layout/layout.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

// Reads or changes viewports and answers with their state as JSON. The request is first parsed in
// full into a `VpRequest`; then each target viewport is copied, checked against its lock, edited
// and described. A request that asks for no change ends there. Otherwise the edited copies go into
// a copy of the drawing, which replaces the session's drawing in one assignment at the end. An
// error at an earlier step therefore leaves the session's drawing as it was.
constexpr std::string_view kViewportSetId = "viewport.set";
// Entries past this count are dropped, not refused.
constexpr std::size_t kMaxColorEntries = 10'000;

using VpColorRequest = std::pair<std::string, std::optional<color::Color>>;

// Everything a call asks for, read before anything is written.
struct VpRequest {
  std::optional<double> scale;
  std::optional<double> view_height;
  std::optional<geom::Vec2> center;
  // Unset leaves the lock as it is, which differs from an explicit false: that unlocks.
  std::optional<bool> locked;
  std::vector<std::string> freeze;
  std::vector<std::string> thaw;
  // An empty optional means "remove the override for this layer".
  std::vector<VpColorRequest> colors;
  // The lock guards just these three; layer changes pass on a locked viewport.
  bool changes_view() const { return scale || view_height || center; }
  // A call with none of these only reads.
  bool asks_change() const {
    return changes_view() || locked || !freeze.empty() || !thaw.empty() || !colors.empty();
  }
};

// Stops at the first bad value. Missing or empty parameters give an empty request, which the
// caller treats as a read.
std::expected<VpRequest, EngineError> read_vp_request(const JsonValue& params) {
  VpRequest r;
  const JsonObject* o = params.if_object();
  if (o == nullptr || o->empty()) return r;
  if (const JsonValue* v = o->find("scale")) {
    r.scale = parse_scale(*v);
    if (!r.scale) {
      return std::unexpected(commands::bad(kViewportSetId, "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""));
    }
  }
  if (const JsonValue* v = o->find("viewHeight")) {
    const std::optional<double> h = v->as_f64();
    // Infinity passes the `> 0` test, so finiteness is tested separately.
    if (!h || !std::isfinite(*h) || !(*h > 0)) return std::unexpected(commands::bad(kViewportSetId, "`viewHeight` must be positive"));
    r.view_height = h;
  }
  if (const JsonValue* v = o->find("center")) {
    r.center = commands::point_value(*v);
    if (!r.center) return std::unexpected(commands::bad(kViewportSetId, "`center` must be a point [x, y]"));
  }
  if (const JsonValue* v = o->find("locked")) r.locked = v->as_bool();
  if (const JsonValue* v = o->find("freeze")) r.freeze = layer_list(*v);
  if (const JsonValue* v = o->find("thaw")) r.thaw = layer_list(*v);
  if (const JsonValue* v = o->find("colors"); v != nullptr && v->is_object()) {
    // Keys in byte order, whatever order the object was built in.
    std::vector<const JsonMember*> members;
    for (const JsonMember& m : *v->if_object()) members.push_back(&m);
    // The order decides who wins when two keys differ only in case, because a later entry replaces
    // an earlier one in `apply_vp_request`. "WALLS" sorts before "walls" in bytes, so the colour
    // given for "walls" stays.
    std::ranges::stable_sort(members, {}, [](const JsonMember* m) -> std::string_view { return m->key; });
    // The cut comes after the sort, so which entries survive depends on the keys and not on how
    // the object was built.
    if (members.size() > kMaxColorEntries) members.resize(kMaxColorEntries);
    for (const JsonMember* m : members) {
      const JsonValue& c = m->value;
      if (c.is_null()) {
        r.colors.emplace_back(m->key, std::nullopt);
      } else if (c.is_number()) {
        const std::optional<std::uint64_t> n = c.as_u64();
        // The range test must come before the cast: 256 would wrap to 0 in eight bits.
        if (!n || *n < 1 || *n > 255) return std::unexpected(commands::bad(kViewportSetId, "colour index 1..255"));
        r.colors.emplace_back(m->key, color::Color::from_index(static_cast<std::uint8_t>(*n)));
      } else if (const std::optional<std::string_view> text = c.as_string()) {
        const std::optional<color::Color> parsed = color::Color::parse(*text);
        if (!parsed) return std::unexpected(commands::bad(kViewportSetId, "bad colour for `" + m->key + "`"));
        // An override has to carry a colour of its own; to go back to the layer's colour the
        // caller sends null.
        if (parsed->kind() == color::Color::Kind::ByLayer || parsed->kind() == color::Color::Kind::ByBlock) {
          return std::unexpected(commands::bad(kViewportSetId, "a viewport layer colour must be an index or true colour"));
        }
        r.colors.emplace_back(m->key, *parsed);
      } else {
        return std::unexpected(commands::bad(kViewportSetId, "`colors` values are colours or null"));
      }
    }
  }
  return r;
}

// JSON has no form for infinity or NaN, so they become null.
JsonValue vps_num(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

}  // namespace

// Takes the viewport by value of its state, not by lookup, so it can describe an edited copy
// before that copy is written.
JsonValue viewport_json(doc::Handle h, const doc::Viewport& vp) {
  JsonArray frozen;
  for (const std::string& name : vp.frozen_layers) frozen.emplace_back(name);
  JsonArray colors;
  for (const auto& [layer, c] : vp.layer_colors) {
    colors.emplace_back(JsonObject::ordered({{"layer", layer}, {"color", c.name()}}));
  }
  // `scale` is derived, not stored: a viewport 200 high with a view height of 10000 reports 0.02,
  // which is 1:50. A view height of zero or less reports 0 and avoids the division.
  return JsonObject::ordered({
      {"handle", h.hex()},
      {"id", vp.id},
      {"center", JsonArray{vps_num(vp.center.x), vps_num(vp.center.y)}},
      {"width", vps_num(vp.width)},
      {"height", vps_num(vp.height)},
      {"viewCenter", JsonArray{vps_num(vp.view_center.x), vps_num(vp.view_center.y)}},
      {"viewHeight", vps_num(vp.view_height)},
      {"scale", vps_num(vp.view_height > 0 ? vp.height / vp.view_height : 0.0)},
      {"locked", vp.locked},
      {"on", vp.on},
      {"clip", vp.clip ? JsonValue(vp.clip->hex()) : JsonValue(nullptr)},
      {"frozenLayers", std::move(frozen)},
      {"layerColors", std::move(colors)},
  });
}

namespace {

// The order settles conflicts: `viewHeight` is applied after `scale` and wins over it, and thawing
// follows freezing, so a layer named in both ends up thawed.
void apply_vp_request(doc::Viewport& vp, const VpRequest& r) {
  if (r.scale) {
    // Inverse of the scale that `viewport_json` reports: 200 high at 0.02 gives a view height of
    // 10000. A scale as small as 1e-310 overflows to infinity, and a zero height gives 0; in both
    // cases the old view height stays.
    const double v = vp.height / *r.scale;
    if (std::isfinite(v) && v > 0) vp.view_height = v;
  }
  if (r.view_height) vp.view_height = *r.view_height;
  if (r.center) vp.view_center = *r.center;
  if (r.locked) vp.locked = *r.locked;
  for (const std::string& name : r.freeze) {
    // Names are compared without case. The list is searched again after each addition, so a name
    // repeated in the request is added once.
    const bool there = std::ranges::any_of(vp.frozen_layers, [&](const std::string& f) { return ascii_iequals(f, name); });
    if (!there) vp.frozen_layers.push_back(name);
  }
  std::erase_if(vp.frozen_layers, [&](const std::string& f) {
    return std::ranges::any_of(r.thaw, [&](const std::string& t) { return ascii_iequals(f, t); });
  });
  for (const auto& [layer, c] : r.colors) {
    // Erasing before adding keeps one entry per layer name, whatever its case. For a null colour
    // the erase is the whole job.
    std::erase_if(vp.layer_colors, [&](const auto& entry) { return ascii_iequals(entry.first, layer); });
    if (c) vp.layer_colors.emplace_back(layer, *c);
  }
}

}  // namespace

std::expected<JsonValue, EngineError> run_viewport_set(Session& session, const JsonValue& params) {
  const DocState* doc = session.state();
  const doc::Drawing* before = session.drawing();
  if (doc == nullptr || before == nullptr) return std::unexpected(EngineError::no_document());
  auto handles = commands::targets(session, params);
  if (!handles) return std::unexpected(handles.error());
  std::vector<doc::Handle> list;
  for (const doc::Handle h : *handles) {
    const doc::EntityRef e = before->entity(h);
    const auto* vp = e ? e->kind.get_if<doc::Viewport>() : nullptr;
    // Targets that are not viewports are skipped silently. Number 1 is skipped too;
    // `next_viewport_id` starts new numbers at 2.
    if (vp != nullptr && vp->id != 1) list.push_back(h);
  }
  // The active viewport stands in only when the call named no handle. A handle that leads to no
  // usable viewport ends in an error instead of changing a different viewport.
  const bool named = params.find("handle") != nullptr || params.find("handles") != nullptr;
  if (list.empty() && !named) {
    if (const std::optional<ActiveViewport> active = doc->active_viewport()) list.push_back(active->handle);
  }
  if (list.empty()) return std::unexpected(commands::bad(kViewportSetId, "no viewport given (pass `handle` or select a viewport)"));
  const auto request = read_vp_request(params);
  if (!request) return std::unexpected(request.error());

  // Every viewport is changed in a copy and checked first: a locked one
  // refuses the whole call, so nothing is left half done.
  JsonArray out;
  std::vector<std::pair<doc::Handle, doc::Viewport>> changed;
  for (const doc::Handle h : list) {
    const doc::EntityRef e = before->entity(h);
    // The active viewport's handle was not looked up above, so the lookup is checked here as well.
    const auto* current = e ? e->kind.get_if<doc::Viewport>() : nullptr;
    if (current == nullptr) return std::unexpected(commands::bad(kViewportSetId, doc::DocError::no_such_entity(h).display()));
    doc::Viewport vp = *current;
    // Only an explicit `locked: false` lets a view change through, so one call can unlock and
    // rescale. With `locked` absent or true the call is refused.
    if (vp.locked && request->changes_view() && request->locked != std::optional<bool>(false)) {
      return std::unexpected(commands::bad(kViewportSetId, "viewport " + h.hex() + " is locked"));
    }
    apply_vp_request(vp, *request);
    out.push_back(viewport_json(h, vp));
    changed.emplace_back(h, std::move(vp));
  }
  // A call that asks for no change only reads: it takes no undo step.
  if (!request->asks_change()) return JsonValue(std::move(out));
  // If a later write fails, this copy is dropped together with the writes before it.
  doc::Drawing next = *before;
  for (auto& [h, vp] : changed) {
    // Replacing just the kind keeps the rest of the entity. The viewport is moved out, which is
    // fine because its JSON was made earlier.
    auto written = next.modify_entity(h, [&](doc::Entity& en) { en.kind = doc::EntityKind(std::move(vp)); });
    if (!written) return std::unexpected(commands::bad(kViewportSetId, written.error().display()));
  }
  // Write access is requested last, when no viewport can fail any more.
  auto drawing = session.doc_mut();
  if (!drawing) return std::unexpected(drawing.error());
  **drawing = std::move(next);
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::layout
