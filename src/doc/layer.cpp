// Layer and layer-state records: JSON text, readers, saving and restoring.
#include "doc/layer.hpp"

#include <unordered_map>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "color/color_json.hpp"
#include "doc/property_json.hpp"
#include "doc/record_json.hpp"

namespace kavrel::doc {

// The order here is the key order of the JSON text. read_layer spells the same keys again, so a
// new field must be added in both places to survive writing and reading back.
template <class V>
void visit_fields(V& v, const Layer& r) {
  v.field("name", r.name);
  v.field("color", r.color);
  v.field("linetype", r.linetype);
  v.field("lineweight", r.lineweight);
  v.field("on", r.on);
  v.field("frozen", r.frozen);
  v.field("locked", r.locked);
  v.field("plot", r.plot);
  v.field("transparency", r.transparency);
  v.field("description", r.description);
  v.field("plotStyle", r.plot_style);
  v.field("vpFreezeNew", r.vp_freeze_new);
}

// read_layer_state requires both keys, so neither may be dropped here.
template <class V>
void visit_fields(V& v, const LayerState& r) {
  v.field("name", r.name);
  v.field("layers", r.layers);
}

Layer Layer::named(std::string name) {
  Layer layer;
  layer.name = std::move(name);
  return layer;
}

std::string to_json_text(const Layer& layer) { return detail::record_text(layer); }
std::string to_json_text(std::span<const Layer> layers) {
  // Costs one copy of every record per call; the overload for states walks its span in place
  // instead.
  return detail::record_text(std::vector<Layer>(layers.begin(), layers.end()));
}
std::string to_json_text(const LayerState& state) { return detail::record_text(state); }
std::string to_json_text(std::span<const LayerState> states) {
  std::string out;
  JsonWriter w(out);
  TextBackend backend(w);
  // Backend, writer and output string form a chain, each working on the one before, so they must
  // be declared in this order. An empty span gives an empty array.
  FieldWalker<TextBackend> walker(backend);
  backend.begin_array();
  for (const auto& s : states) walker.write(s);
  backend.end_array();
  return out;
}

JsonResult<Layer> read_layer(JsonReader& r) {
  // The table below points at the members of this local, which already hold their defaults; a key
  // absent from the input therefore leaves its default standing.
  Layer layer;
  const JsonField fields[] = {
      json_field("name", layer.name, JsonPresence::Default),
      json_field("color", layer.color, JsonPresence::Default),
      json_field("linetype", layer.linetype, JsonPresence::Default),
      json_field("lineweight", layer.lineweight, JsonPresence::Default),
      json_field("on", layer.on, JsonPresence::Default),
      json_field("frozen", layer.frozen, JsonPresence::Default),
      json_field("locked", layer.locked, JsonPresence::Default),
      json_field("plot", layer.plot, JsonPresence::Default),
      json_field("transparency", layer.transparency, JsonPresence::Default),
      json_field("description", layer.description, JsonPresence::Default),
      json_field("plotStyle", layer.plot_style, JsonPresence::Default),
      json_field("vpFreezeNew", layer.vp_freeze_new, JsonPresence::Default),
  };
  if (auto ok = read_struct(r, "Layer", fields); !ok) return std::unexpected(std::move(ok.error()));
  return layer;
}

JsonResult<void> read_json_into(JsonReader& r, Layer& out) {
  auto layer = read_layer(r);
  if (!layer) return std::unexpected(std::move(layer.error()));
  // Reached only after a complete read, so a failure leaves the caller's layer as it was.
  out = std::move(*layer);
  return {};
}

JsonResult<std::vector<Layer>> read_layers(JsonReader& r) { return read_json_list<Layer>(r, read_layer); }

namespace {
// Reads the layers member for the lambda in read_layer_state. As with the single-layer overload,
// out changes only on success.
JsonResult<void> read_json_into(JsonReader& r, std::vector<Layer>& out) {
  auto layers = read_layers(r);
  if (!layers) return std::unexpected(std::move(layers.error()));
  out = std::move(*layers);
  return {};
}
}  // namespace

JsonResult<LayerState> read_layer_state(JsonReader& r) {
  LayerState state;
  // The lambda holds a reference to the local state, so the table may be used only while this
  // function runs.
  const JsonField fields[] = {
      json_field("name", state.name),
      JsonField{"layers", JsonPresence::Required, [&state](JsonReader& rr) { return read_json_into(rr, state.layers); }},
  };
  if (auto ok = read_struct(r, "LayerState", fields); !ok) return std::unexpected(std::move(ok.error()));
  return state;
}

JsonResult<std::vector<LayerState>> read_layer_states(JsonReader& r) {
  return read_json_list<LayerState>(r, read_layer_state);
}

JsonResult<std::vector<Layer>> parse_layers(std::string_view text) { return read_json_text(text, read_layers); }
JsonResult<std::vector<LayerState>> parse_layer_states(std::string_view text) {
  return read_json_text(text, read_layer_states);
}

// The erase compares with name and so must run before name is moved from. Saving "A" over the
// states A, B leaves B, A, while saving "a" would add a third state. The layers span must not view
// the layers of a state in this list, because the erase could destroy them before they are copied.
void save_layer_state(std::vector<LayerState>& states, std::string name, std::span<const Layer> layers) {
  std::erase_if(states, [&](const LayerState& s) { return s.name == name; });
  states.push_back(LayerState{std::move(name), std::vector<Layer>(layers.begin(), layers.end())});
}

void restore_layer_state(std::vector<Layer>& layers, const LayerState& state) {
  // Keys are copies: a restored record may change the spelling of a name.
  std::unordered_map<std::string, std::size_t, AsciiIHash, AsciiIEqual> index;
  index.reserve(layers.size());
  // emplace keeps the first entry for a key, so of two current layers whose names differ only in
  // ASCII case, the earlier one is replaced.
  for (std::size_t i = 0; i < layers.size(); ++i) index.emplace(layers[i].name, i);
  for (const auto& saved : state.layers) {
    const auto it = index.find(saved.name);
    // Positions in index stay right because layers is neither resized nor reordered here. A saved
    // "Walls" overwrites a current "WALLS", spelling included; when two saved records match the
    // same layer, the later one wins.
    if (it != index.end()) layers[it->second] = saved;
  }
}

}  // namespace kavrel::doc
