// The Plot dialog and the Page Setup Manager: the two manager windows built
// on the page setup rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/managers/lists.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::exchange {
class PreviewTexture;
}

namespace kavrel::ui::managers {

// The Plot dialog's state for this frame: the stored one while it is of
// generation `gen` and names one of `layouts`, else a fresh one from the
// current layout and its page setup.
PlotState plot_state_for(const engine::Session& session, const std::optional<PlotState>& stored, std::uint32_t gen,
                         std::span<const std::string> layouts);

// The "plot" request's arguments (without "path").
JsonObject plot_args(const PlotState& state);

// "house-Layout1.pdf" for a drawing titled house.dwg: the title's stem (or
// "Drawing"), a hyphen, the layout and ".pdf", with path separators and
// control characters replaced, so it stays one file name.
std::string plot_file_name(std::string_view title, std::string_view layout);

// A file name from drawing data made safe for a file dialog: '/', '\\' and
// control characters become '_'.
std::string safe_file_name(std::string_view name);

// The Plot dialog's thumbnail: the sheet as Plot Preview draws it, for one
// set of page settings (`key`) and drawing revision.
struct PlotThumbnail {
  std::string key;
  int width = 0;
  int height = 0;
  std::size_t inked = 0;  // pixels that are not the paper's white
  std::shared_ptr<exchange::PreviewTexture> texture;  // none without a GPU
};
inline constexpr std::string_view kPlotThumbnailKey = "plot_thumbnail";

// One frame of the Plot dialog (kind "plot").
void plot_dialog(CadApp& app, bool& open);
// One frame of the Page Setup Manager (kind "pagesetup").
void pagesetup_manager(CadApp& app, bool& open);

}  // namespace kavrel::ui::managers
