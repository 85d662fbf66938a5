// Layers and saved layer states: the records, their defaults and their JSON
// text form, which is also the storage form of the previous-layer and
// isolation snapshots and of the saved states in drawing files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"

namespace kavrel::doc {

// Default construction gives the layer "0" every drawing starts from.
struct Layer {
  std::string name = "0";  // held as given; looked up ignoring ASCII case
  Color color = Color::from_index(7);
  std::string linetype = "Continuous";
  Lineweight lineweight = Lineweight::default_weight();
  bool on = true;
  bool frozen = false;
  bool locked = false;
  bool plot = true;
  std::uint8_t transparency = 0;  // percent; the layer commands keep it to 0..90
  std::string description;
  std::string plot_style = "Normal";  // style in a named plot style table
  bool vp_freeze_new = false;         // frozen in layout viewports made from now on

  // The layer as it is created on demand: the defaults under another name.
  static Layer named(std::string name);

  bool operator==(const Layer&) const = default;
};

// A named snapshot of the whole layer table, in table order.
struct LayerState {
  std::string name;
  std::vector<Layer> layers;

  bool operator==(const LayerState&) const = default;
};

// [SECTION] JSON text (compact, keys in field order, every key written)

std::string to_json_text(const Layer& layer);
std::string to_json_text(std::span<const Layer> layers);
std::string to_json_text(const LayerState& state);
std::string to_json_text(std::span<const LayerState> states);

// A missing key takes the default of Layer (the name included); a repeated
// key, a value of the wrong type and a transparency outside 0..255 fail the
// whole read. The positional array form is accepted too.
[[nodiscard]] JsonResult<Layer> read_layer(JsonReader& r);
[[nodiscard]] JsonResult<std::vector<Layer>> read_layers(JsonReader& r);
// Both keys are required.
[[nodiscard]] JsonResult<LayerState> read_layer_state(JsonReader& r);
[[nodiscard]] JsonResult<std::vector<LayerState>> read_layer_states(JsonReader& r);

// From JSON text (nothing but white space may follow the value).
[[nodiscard]] JsonResult<std::vector<Layer>> parse_layers(std::string_view text);
[[nodiscard]] JsonResult<std::vector<LayerState>> parse_layer_states(std::string_view text);

// For field tables (found by argument-dependent lookup).
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, Layer& out);

// [SECTION] Saving and restoring states

// Copies the table into a state named `name`, drops any state of exactly that
// name (case counts) and appends the new one at the end.
void save_layer_state(std::vector<LayerState>& states, std::string name, std::span<const Layer> layers);

// Each saved layer replaces, as a whole record, the current layer whose name
// matches ignoring ASCII case; saved layers without a counterpart are passed
// over and layers the state does not name stay as they are.
void restore_layer_state(std::vector<Layer>& layers, const LayerState& state);

}  // namespace kavrel::doc
