// The pieces a layer row opens: its name cell's context menu and the
// linetype and lineweight popups. They append requests to the window's
// queue, which runs them in order after the window is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel::doc {
struct Layer;
struct Linetype;
}  // namespace kavrel::doc

namespace kavrel::ui::layers {

// The window's requests: (request name, parameters), run in order.
using RequestQueue = std::vector<std::pair<std::string, JsonValue>>;
// The layer whose name is being edited and the text of the rename field.
using Renaming = std::optional<std::pair<std::string, std::string>>;

struct LineweightEntry {
  std::optional<std::uint16_t> mm100;  // none: "Default"
  float line = 1;                      // sample stroke width in px
};
// "Default", then the 24 standard widths; line widths mm / 100 × 3 within 1..7.
std::span<const LineweightEntry> lineweight_entries();

void row_menu(RequestQueue& queue, std::string_view layer, Renaming& renaming);
void linetype_picker(std::uint32_t text, std::uint32_t heading, std::uint32_t highlight,
                     std::span<const doc::Linetype> linetypes, const doc::Layer& layer, RequestQueue& queue,
                     std::string_view layer_name, std::span<const std::string> not_loaded);
void linetype_load_menu(std::span<const std::string> not_loaded, RequestQueue& queue, std::string_view layer_name);
void lineweight_picker(const doc::Layer& layer, std::uint32_t text, std::uint32_t highlight, RequestQueue& queue,
                       std::string_view layer_name);

}  // namespace kavrel::ui::layers
