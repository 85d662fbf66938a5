// The layer tools: isolating and unisolating, freezing, turning off, locking
// and unlocking the layers of picked objects, turning all layers on and
// thawing them all, going back to the previous layer table, moving objects to
// a named or the current layer, and making an object's layer current.
#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

// A layer-table snapshot text read back; none for anything that is not an
// array of layer records (an empty text included).
std::optional<std::vector<doc::Layer>> read_snapshot(const doc::Drawing& drawing, std::string_view var) {
  const std::string text = drawing.header->str(var, "");
  auto layers = doc::parse_layers(text);
  if (!layers) return std::nullopt;
  return std::move(*layers);
}

// Puts the saved settings back on the layers that still exist. The table
// itself keeps its layers: bringing back a deleted layer or dropping one made
// since would strand objects or lose the protected layers, and the current
// layer stays thawed as every tool keeps it.
std::expected<void, EngineError> restore_table(Session& session, const doc::Drawing& drawing,
                                               const std::vector<doc::Layer>& saved) {
  const std::string current = current_name(drawing);
  std::vector<doc::Layer> layers = *drawing.layers;
  for (doc::Layer& l : layers) {
    auto from = std::ranges::find(saved, l.name, &doc::Layer::name);
    if (from == saved.end()) {
      from = std::ranges::find_if(saved, [&](const doc::Layer& x) { return ascii_iequals(x.name, l.name); });
    }
    if (from == saved.end()) continue;
    std::string name = std::move(l.name);
    l = *from;
    l.name = std::move(name);
    if (ascii_iequals(l.name, current)) l.frozen = false;
  }
  if (*drawing.layers == layers) return {};
  doc::Drawing next = drawing;
  next.layers.mut() = std::move(layers);
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return {};
}

// Every layer of the table set on (`on`) or thawed (not `on`).
std::expected<JsonValue, EngineError> all_layers(Session& session, bool on) {
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  doc::Drawing next = **d;
  prev_push(next);
  for (doc::Layer& l : next.layers.mut()) {
    if (on) {
      l.on = true;
    } else {
      l.frozen = false;
    }
  }
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return JsonValue(nullptr);
}

// The targets' handles moved to `layer` (created first when `create`); every
// handle is checked before anything changes, so a bad one changes nothing.
std::expected<JsonValue, EngineError> move_to_layer(Session& session, const std::vector<doc::Handle>& handles,
                                                    const std::string& layer, bool create) {
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const JsonValue out(JsonObject{{"changed", JsonValue(static_cast<std::uint64_t>(handles.size()))}});
  for (const doc::Handle h : handles) {
    if (!(*d)->entity(h)) return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
  }
  doc::Drawing next = **d;
  const bool created = create && next.ensure_layer(layer);
  if (handles.empty() && !created) return out;
  for (const doc::Handle h : handles) {
    auto ok = next.modify_entity(h, [&](doc::Entity& e) { e.common.layer = layer; });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return out;
}

JsonValue names_json(const std::vector<std::string>& names) {
  JsonArray arr;
  arr.reserve(names.size());
  for (const std::string& n : names) arr.emplace_back(n);
  return JsonValue(std::move(arr));
}

}  // namespace

std::expected<std::vector<std::string>, EngineError> obj_layers(const Session& session, const JsonValue& params) {
  auto handles = commands::targets(session, params);
  if (!handles) return std::unexpected(handles.error());
  const doc::Drawing* d = session.drawing();
  std::vector<std::string> names;
  if (d == nullptr) return names;
  for (const doc::Handle h : *handles) {
    if (const auto e = d->entity(h)) names.push_back(e->common.layer);
  }
  std::ranges::sort(names);
  const auto [first, last] = std::ranges::unique(names);
  names.erase(first, last);
  return names;
}

std::expected<JsonValue, EngineError> set_obj_layers(Session& session, const JsonValue& params, LayerChange change) {
  auto names = obj_layers(session, params);
  if (!names) return std::unexpected(names.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  // Nothing picked changes nothing: no snapshot, so no undo step either.
  if (names->empty()) return JsonValue(JsonObject{{"layers", names_json(*names)}});
  doc::Drawing next = **d;
  const std::string current = current_name(next);
  prev_push(next);
  for (const std::string& name : *names) {
    doc::Layer* l = next.layer_mut(name);
    if (l == nullptr) continue;
    switch (change) {
      case LayerChange::Freeze:
        // The current layer never ends frozen.
        if (!ascii_iequals(l->name, current)) l->frozen = true;
        break;
      case LayerChange::Off:
        l->on = false;
        break;
      case LayerChange::Lock:
        l->locked = true;
        break;
      case LayerChange::Unlock:
        l->locked = false;
        break;
    }
  }
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  session.set_selection({});
  return JsonValue(JsonObject{{"layers", names_json(*names)}});
}

std::expected<JsonValue, EngineError> run_layfrz(Session& session, const JsonValue& params) {
  return set_obj_layers(session, params, LayerChange::Freeze);
}
std::expected<JsonValue, EngineError> run_layoff(Session& session, const JsonValue& params) {
  return set_obj_layers(session, params, LayerChange::Off);
}
std::expected<JsonValue, EngineError> run_laylck(Session& session, const JsonValue& params) {
  return set_obj_layers(session, params, LayerChange::Lock);
}
std::expected<JsonValue, EngineError> run_layulk(Session& session, const JsonValue& params) {
  return set_obj_layers(session, params, LayerChange::Unlock);
}

std::expected<JsonValue, EngineError> run_layon(Session& session, const JsonValue& /*params*/) {
  return all_layers(session, /*on=*/true);
}
std::expected<JsonValue, EngineError> run_laythw(Session& session, const JsonValue& /*params*/) {
  return all_layers(session, /*on=*/false);
}

std::expected<JsonValue, EngineError> run_layiso(Session& session, const JsonValue& params) {
  auto names = obj_layers(session, params);
  if (!names) return std::unexpected(names.error());
  if (names->empty()) return bad("layiso", "select objects on the layers to isolate");
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  doc::Drawing next = **d;
  prev_push(next);
  next.header.mut().set_str("KAVREL_LAYISO", next.header->str("KAVREL_LAYERP", ""));
  for (doc::Layer& l : next.layers.mut()) {
    if (std::ranges::none_of(*names, [&](const std::string& n) { return ascii_iequals(n, l.name); })) l.on = false;
  }
  next.header.mut().set_str("CLAYER", names->front());
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  std::string joined;
  for (const std::string& n : *names) joined += (joined.empty() ? "" : ", ") + n;
  return JsonValue(JsonObject{{"message", JsonValue("Layer(s) " + joined + " have been isolated.")}});
}

std::expected<JsonValue, EngineError> run_layuniso(Session& session, const JsonValue& /*params*/) {
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  auto saved = read_snapshot(**d, "KAVREL_LAYISO");
  if (!saved) return bad("layuniso", "No isolated layers.");
  if (auto ok = restore_table(session, **d, *saved); !ok) return std::unexpected(ok.error());
  return JsonValue(nullptr);
}

std::expected<JsonValue, EngineError> run_layerp(Session& session, const JsonValue& /*params*/) {
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  auto saved = read_snapshot(**d, "KAVREL_LAYERP");
  if (!saved) return bad("layerp", "No previous layer state.");
  if (auto ok = restore_table(session, **d, *saved); !ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"message", JsonValue(std::string("Restored previous layer states."))}});
}

std::expected<JsonValue, EngineError> run_laymch(Session& session, const JsonValue& params) {
  auto handles = commands::targets(session, params);
  if (!handles) return std::unexpected(handles.error());
  const auto layer = commands::str_param(params, "layer");
  if (!layer) return bad("laymch", "`layer` is required");
  // The layer may be created here, so it obeys the same naming rules.
  if (!valid_name(*layer)) return bad("laymch", "invalid name");
  return move_to_layer(session, *handles, std::string(*layer), /*create=*/true);
}

std::expected<JsonValue, EngineError> run_laycur(Session& session, const JsonValue& params) {
  auto handles = commands::targets(session, params);
  if (!handles) return std::unexpected(handles.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  return move_to_layer(session, *handles, current_name(**d), /*create=*/false);
}

std::expected<JsonValue, EngineError> run_laymcur(Session& session, const JsonValue& params) {
  auto names = obj_layers(session, params);
  if (!names) return std::unexpected(names.error());
  if (names->empty()) return bad("laymcur", "select an object");
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const std::string& name = names->front();
  const doc::HVal* stored = (*d)->header->get("CLAYER");
  if (stored == nullptr || stored->if_str() == nullptr || *stored->if_str() != name) {
    doc::Drawing next = **d;
    next.header.mut().set_str("CLAYER", name);
    if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return JsonValue(JsonObject{{"message", JsonValue(name + " is now the current layer.")}});
}

}  // namespace kavrel::commands::layer
