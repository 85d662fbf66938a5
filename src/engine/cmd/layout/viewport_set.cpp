// The viewport properties request and the scale and layer-list readers it
// shares with the other layout commands.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "color/color.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "engine/cmd/layout/layout.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::layout {

namespace {

// Changes the view, lock and layer overrides of one or more viewports from a single JSON request.
// run_viewport_set picks the targets, has read_request turn the parameters into a Request, and
// only then asks for the mutable drawing, so a malformed request is refused before any viewport is
// written. Each viewport is then copied, changed by apply, described for the reply by
// viewport_json and written back. parse_scale and layer_list also serve callers outside this
// request.
constexpr std::string_view kViewportSetId = "viewport.set";
// Caps each name list and the `colors` members; entries past it are dropped without an error.
// Repeated names count towards it.
constexpr std::size_t kMaxNames = 10'000;

using ColorRequest = std::pair<std::string, std::optional<color::Color>>;

// Everything a call asks for, read before anything is written.
struct Request {
  // An empty optional means the viewport keeps its present value.
  std::optional<double> scale;
  std::optional<double> view_height;
  std::optional<geom::Vec2> center;
  std::optional<bool> locked;
  std::vector<std::string> freeze;
  std::vector<std::string> thaw;
  // Layer name and new colour; no colour means the layer's override is removed.
  std::vector<ColorRequest> colors;
  // True for the changes a locked viewport refuses. Lock and layer changes are left out, so they
  // go through on a locked viewport.
  bool changes_view() const { return scale || view_height || center; }
};

std::expected<Request, EngineError> read_request(const JsonValue& params) {
  Request r;
  const JsonObject* o = params.if_object();
  // Parameters that are not an object, or are empty, give a Request that changes nothing; the
  // targets are still reported.
  if (o == nullptr || o->empty()) return r;
  if (const JsonValue* v = o->find("scale")) {
    r.scale = parse_scale(*v);
    if (!r.scale) {
      return std::unexpected(cmd::bad(kViewportSetId, "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""));
    }
  }
  if (const JsonValue* v = o->find("viewHeight")) {
    const std::optional<double> h = v->as_f64();
    if (!h || !std::isfinite(*h) || !(*h > 0)) return std::unexpected(cmd::bad(kViewportSetId, "`viewHeight` must be positive"));
    r.view_height = h;
  }
  if (const JsonValue* v = o->find("center")) {
    r.center = cmd::point_value(*v);
    if (!r.center) return std::unexpected(cmd::bad(kViewportSetId, "`center` must be a point [x, y]"));
  }
  if (const JsonValue* v = o->find("locked")) r.locked = v->as_bool();
  if (const JsonValue* v = o->find("freeze")) r.freeze = layer_list(*v);
  if (const JsonValue* v = o->find("thaw")) r.thaw = layer_list(*v);
  // A `colors` value that is not an object is ignored, unlike a bad value inside it, which fails
  // the call.
  if (const JsonValue* v = o->find("colors"); v != nullptr && v->is_object()) {
    // Keys in byte order, whatever order the object was built in.
    std::vector<const JsonMember*> members;
    for (const JsonMember& m : *v->if_object()) members.push_back(&m);
    // The order decides the result when keys differ only in case, since apply matches names
    // without case and the last one wins: of "WALL" and "Wall", "WALL" sorts first and the colour
    // of "Wall" stays.
    std::ranges::stable_sort(members, {}, [](const JsonMember* m) -> std::string_view { return m->key; });
    // Cut after sorting, so which members survive does not depend on how the object was built. The
    // dropped ones are not validated.
    if (members.size() > kMaxNames) members.resize(kMaxNames);
    for (const JsonMember* m : members) {
      const JsonValue& c = m->value;
      if (c.is_null()) {
        r.colors.emplace_back(m->key, std::nullopt);
      } else if (c.is_number()) {
        const std::optional<std::uint64_t> n = c.as_u64();
        // The range must be checked before the cast to eight bits, where 256 would wrap to 0.
        if (!n || *n < 1 || *n > 255) return std::unexpected(cmd::bad(kViewportSetId, "colour index 1..255"));
        r.colors.emplace_back(m->key, color::Color::from_index(static_cast<std::uint8_t>(*n)));
      } else if (const std::optional<std::string_view> text = c.as_string()) {
        const std::optional<color::Color> parsed = color::Color::parse(*text);
        if (!parsed) return std::unexpected(cmd::bad(kViewportSetId, "bad colour for `" + m->key + "`"));
        // The override has to be a concrete colour; null, not ByLayer, is the way to take it off.
        if (parsed->kind() == color::Color::Kind::ByLayer || parsed->kind() == color::Color::Kind::ByBlock) {
          return std::unexpected(cmd::bad(kViewportSetId, "a viewport layer colour must be an index or true colour"));
        }
        r.colors.emplace_back(m->key, *parsed);
      } else {
        return std::unexpected(cmd::bad(kViewportSetId, "`colors` values are colours or null"));
      }
    }
  }
  return r;
}

// JSON has no NaN or infinity, so such values are reported as null.
JsonValue num(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

JsonValue viewport_json(doc::Handle h, const doc::Viewport& vp) {
  JsonArray frozen;
  for (const std::string& name : vp.frozen_layers) frozen.emplace_back(name);
  JsonArray colors;
  for (const auto& [layer, c] : vp.layer_colors) {
    colors.emplace_back(JsonObject::ordered({{"layer", layer}, {"color", c.name()}}));
  }
  return JsonObject::ordered({
      {"handle", h.hex()},
      {"id", vp.id},
      {"center", JsonArray{num(vp.center.x), num(vp.center.y)}},
      {"width", num(vp.width)},
      {"height", num(vp.height)},
      {"viewCenter", JsonArray{num(vp.view_center.x), num(vp.view_center.y)}},
      {"viewHeight", num(vp.view_height)},
      {"scale", num(vp.view_height > 0 ? vp.height / vp.view_height : 0.0)},
      {"locked", vp.locked},
      {"on", vp.on},
      {"clip", vp.clip ? JsonValue(vp.clip->hex()) : JsonValue(nullptr)},
      {"frozenLayers", std::move(frozen)},
      {"layerColors", std::move(colors)},
  });
}

// Works on the caller's copy, not on the drawing. Later steps win: an explicit view height
// replaces the one derived from the scale, and a layer named in both `freeze` and `thaw` ends up
// thawed.
void apply(doc::Viewport& vp, const Request& r) {
  if (r.scale) {
    // Scale is paper height over view height, so a viewport 200 high at 1:50 (0.02) shows 200 /
    // 0.02 = 10000 drawing units.
    const double v = vp.height / *r.scale;
    // A zero viewport height, or a quotient that overflows, leaves the old view height in place.
    if (std::isfinite(v) && v > 0) vp.view_height = v;
  }
  if (r.view_height) vp.view_height = *r.view_height;
  if (r.center) vp.view_center = *r.center;
  if (r.locked) vp.locked = *r.locked;
  for (const std::string& name : r.freeze) {
    // Names match without regard to ASCII case, so freezing "walls" when "Walls" is already listed
    // adds nothing.
    const bool there = std::ranges::any_of(vp.frozen_layers, [&](const std::string& f) { return ascii_iequals(f, name); });
    if (!there) vp.frozen_layers.push_back(name);
  }
  std::erase_if(vp.frozen_layers, [&](const std::string& f) {
    return std::ranges::any_of(r.thaw, [&](const std::string& t) { return ascii_iequals(f, t); });
  });
  for (const auto& [layer, c] : r.colors) {
    // The old entry goes first, whatever its case, so a new colour replaces it instead of standing
    // beside it; with null this removal is the whole step.
    std::erase_if(vp.layer_colors, [&](const auto& entry) { return ascii_iequals(entry.first, layer); });
    if (c) vp.layer_colors.emplace_back(layer, *c);
  }
}

}  // namespace

// Reads a number as it is, divides the two sides of a ratio ("1:50" gives 0.02), and otherwise
// reads a plain number with an optional x suffix ("0.5x" gives 0.5). The forms share one range
// check at the end.
std::optional<double> parse_scale(const JsonValue& value) {
  std::optional<double> out;
  if (value.is_number()) {
    out = value.as_f64();
  } else if (const std::optional<std::string_view> raw = value.as_string()) {
    const std::string_view text = trim_white_space(*raw);
    const std::size_t sep = text.find_first_of(":/");
    if (sep != std::string_view::npos) {
      const std::optional<double> a = parse_real(trim_white_space(text.substr(0, sep)));
      const std::optional<double> b = parse_real(trim_white_space(text.substr(sep + 1)));
      if (a && b) out = *a / *b;
    } else {
      std::string_view number = text;
      while (!number.empty() && (number.back() == 'x' || number.back() == 'X')) number.remove_suffix(1);
      out = parse_real(number);
    }
  }
  // Also catches a ratio with a zero divisor: "1:0" divides to infinity and is refused here.
  if (out && std::isfinite(*out) && *out > 0) return out;
  return std::nullopt;
}

// A text is split at its commas, so "A, ,B" gives A and B. Array items are not split: ["A,B"] is
// one name. Items that are not text are skipped, and duplicates are kept.
std::vector<std::string> layer_list(const JsonValue& value) {
  std::vector<std::string> out;
  const auto take = [&](std::string_view name) {
    name = trim_white_space(name);
    if (!name.empty() && out.size() < kMaxNames) out.emplace_back(name);
  };
  if (const JsonArray* a = value.if_array()) {
    for (const JsonValue& v : *a) {
      if (const std::optional<std::string_view> s = v.as_string()) take(*s);
    }
  } else if (const std::optional<std::string_view> s = value.as_string()) {
    std::string_view rest = *s;
    while (out.size() < kMaxNames) {
      const std::size_t comma = rest.find(',');
      // Without a comma the position is npos, and substr then takes the whole rest, which is the
      // last name.
      take(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

std::expected<JsonValue, EngineError> run_viewport_set(Session& session, const JsonValue& params) {
  const DocState* doc = session.state();
  const doc::Drawing* before = session.drawing();
  if (doc == nullptr || before == nullptr) return std::unexpected(EngineError::no_document());
  auto handles = cmd::targets(session, params);
  if (!handles) return std::unexpected(handles.error());
  std::vector<doc::Handle> list;
  for (const doc::Handle h : *handles) {
    const doc::EntityRef e = before->entity(h);
    const auto* vp = e ? e->kind.get_if<doc::Viewport>() : nullptr;
    // Entities that are not viewports, and viewports with id 1, are passed over, so a mixed
    // selection still works.
    if (vp != nullptr && vp->id != 1) list.push_back(h);
  }
  // The active viewport stands in only when no handle was given. Otherwise a handle that matches
  // no usable viewport would change a different one.
  const bool named = params.find("handle") != nullptr || params.find("handles") != nullptr;
  if (list.empty() && !named) {
    if (const std::optional<ActiveViewport> active = doc->active_viewport()) list.push_back(active->handle);
  }
  if (list.empty()) return std::unexpected(cmd::bad(kViewportSetId, "no viewport given (pass `handle` or select a viewport)"));
  const auto request = read_request(params);
  if (!request) return std::unexpected(request.error());

  auto drawing = session.doc_mut();
  if (!drawing) return std::unexpected(drawing.error());
  JsonArray out;
  for (const doc::Handle h : list) {
    // Looked up again in the mutable drawing, as the earlier lookup went through the read-only
    // one.
    const doc::EntityRef e = (*drawing)->entity(h);
    const auto* current = e ? e->kind.get_if<doc::Viewport>() : nullptr;
    if (current == nullptr) return std::unexpected(cmd::bad(kViewportSetId, doc::DocError::no_such_entity(h).display()));
    doc::Viewport vp = *current;
    // An absent `locked` does not equal false, so a view change on a locked viewport is refused
    // unless the same call unlocks it: {"locked": false, "scale": "1:50"} passes.
    if (vp.locked && request->changes_view() && request->locked != std::optional<bool>(false)) {
      return std::unexpected(cmd::bad(kViewportSetId, "viewport " + h.hex() + " is locked"));
    }
    apply(vp, *request);
    // The reply must be built before the write, which moves the copy away.
    out.push_back(viewport_json(h, vp));
    auto written = (*drawing)->modify_entity(h, [&](doc::Entity& en) { en.kind = doc::EntityKind(std::move(vp)); });
    if (!written) return std::unexpected(cmd::bad(kViewportSetId, written.error().display()));
  }
  return JsonValue(std::move(out));
}

namespace {

std::vector<CommandSpec> build() {
  return {
      CommandSpec{.shortcut = std::nullopt,
                  .id = kViewportSetId,
                  .label = "Viewport Properties",
                  .menu = {},
                  .aliases = {},
                  .params = "{handle? (default: selected viewports), scale?: paper units per model unit | \"1:50\", "
                            "viewHeight?, center?: [x,y], locked?, freeze?: [layer], thaw?: [layer], colors?: "
                            "{layer: color | null}}",
                  .factory = nullptr,
                  .available = cmd::has_doc,
                  .run = run_viewport_set,
                  .modifies = true,
                  .transparent = false},
  };
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built once on first use; the span points into this static vector and stays valid.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::engine::layout
