// Quick Properties: a small window beside the pointer while objects are
// selected and no command runs, editing colour, layer, linetype and a few
// values of one object in place through "properties.set".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "doc/handle.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::quick {

// Kept between frames under "qp_state": the selection the window was placed
// for and where.
struct QpState {
  std::vector<doc::Handle> handles;
  std::optional<std::pair<float, float>> pos;
};
inline constexpr std::string_view kStateKey = "qp_state";
// The one window id the window always has (its place follows the state).
inline constexpr std::string_view kWindowId = "quick_properties";

// Drawn by the dialog host once per frame; decides itself whether to show.
void quick_properties(CadApp& app);

}  // namespace kavrel::ui::quick
