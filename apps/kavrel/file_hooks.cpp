// File hooks and dialog providers.
#include "file_hooks.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "engine/file_hooks.hpp"

namespace kavrel::app {

namespace {

// Stand-ins while this build has no drawing-file library: every call answers
// the engine's own "not available" text, so the user sees one clear message.
std::expected<doc::Drawing, std::string> read_unavailable(std::span<const std::uint8_t>, std::string_view) {
  return std::unexpected(std::string(engine::kNoFileFormats));
}
std::expected<engine::Bytes, std::string> write_unavailable(const doc::Drawing&, std::string_view) {
  return std::unexpected(std::string(engine::kNoFileFormats));
}
std::expected<engine::Bytes, std::string> plot_unavailable(const doc::Drawing&, const doc::Space&,
                                                           const JsonValue&) {
  return std::unexpected(std::string(engine::kNoPlotting));
}
std::expected<engine::Bytes, std::string> write_as_unavailable(const doc::Drawing&, std::string_view,
                                                               engine::SaveAs) {
  return std::unexpected(std::string(engine::kNoFileFormats));
}

}  // namespace

void install_io() {
  // The drawing-file library plugs in here: read, write (whole drawing, no
  // export window), plot and write-as.
  (void)engine::install_io_hooks({.read = read_unavailable, .write = write_unavailable, .plot = plot_unavailable});
  (void)engine::install_write_as_hook(write_as_unavailable);
}

std::vector<ui::DialogFilter> open_filters() {
  return {{"Drawings (DWG, DXF)", {"dwg", "dxf", "dwt"}}, {"All files", {"*"}}};
}

std::vector<ui::DialogFilter> filters_for_save(std::string_view suggested_name) {
  std::vector<ui::DialogFilter> filters{{"Drawing (DXF)", {"dxf"}},          {"Drawing (DWG)", {"dwg"}},
                                        {"Drawing Template (DWT)", {"dwt"}}, {"SVG", {"svg"}},
                                        {"PNG", {"png"}},                    {"PDF", {"pdf"}}};
  const std::string name = ascii_lowercase(suggested_name);
  const auto matches = [&name](const ui::DialogFilter& f) {
    const std::string suffix = "." + f.extensions.front();
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  std::stable_partition(filters.begin(), filters.end(), matches);
  return filters;
}

ui::FileDialogProviders services() {
  ui::FileDialogProviders p;
  p.open = [] { return ui::DialogRequest{ui::DialogRequest::Kind::Open, open_filters(), {}}; };
  p.save = [](std::string_view suggested) {
    return ui::DialogRequest{ui::DialogRequest::Kind::Save, filters_for_save(suggested), std::string(suggested)};
  };
  p.dialog = ui::make_file_dialog();
  return p;
}

}  // namespace kavrel::app
