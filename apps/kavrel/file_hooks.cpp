// File hooks and dialog providers.
#include "file_hooks.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "engine/file_hooks.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"

namespace kavrel::app {

namespace {

std::expected<doc::Drawing, std::string> read_drawing(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto drawing = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!drawing) return std::unexpected(drawing.error().display());
  return std::move(*drawing);
}
std::expected<doc::Drawing, std::string> read_drawing_from(FileBytes& bytes, const std::filesystem::path& path,
                                                           std::string_view name) {
  auto drawing = io::read_from(bytes, path, name);
  if (!drawing) return std::unexpected(drawing.error().display());
  return std::move(*drawing);
}
std::expected<engine::Bytes, std::string> write_drawing(const doc::Drawing& drawing, std::string_view name) {
  auto text = io::write_framed(drawing, name, std::nullopt);
  if (!text) return std::unexpected(text.error().display());
  return engine::Bytes(text->begin(), text->end());
}
std::expected<engine::Bytes, std::string> plot_drawing(const doc::Drawing& drawing, const doc::Space& space,
                                                       const JsonValue& options) {
  auto bytes = io::plotter::plot(drawing, space, options);
  if (!bytes) return std::unexpected(bytes.error().display());
  return engine::Bytes(bytes->begin(), bytes->end());
}
std::expected<std::uint64_t, std::string> write_drawing_to(const doc::Drawing& drawing, std::string_view name,
                                                           const engine::ByteSink& sink) {
  auto count = io::write_framed(drawing, name, std::nullopt, sink);
  if (!count) return std::unexpected(count.error().display());
  return *count;
}
std::expected<std::uint64_t, std::string> plot_drawing_to(const doc::Drawing& drawing, const doc::Space& space,
                                                          const JsonValue& options, const engine::ByteSink& sink) {
  auto count = io::plotter::plot(drawing, space, options, sink);
  if (!count) return std::unexpected(count.error().display());
  return *count;
}
std::expected<engine::Bytes, std::string> write_as_drawing(const doc::Drawing& drawing, std::string_view name,
                                                           engine::SaveAs options) {
  std::optional<dxf::Version> version;
  if (!options.version.empty()) {
    version = dxf::version::parse(options.version);
    if (!version) return std::unexpected("unknown drawing file version `" + options.version + "`");
  }
  auto text = io::write_with(drawing, name, io::SaveAs{.binary = options.binary, .version = version});
  if (!text) return std::unexpected(text.error().display());
  return engine::Bytes(text->begin(), text->end());
}

}  // namespace

void install_io() {
  // The drawing-file library plugs in here: read, write (whole drawing, no
  // export window), plot and write-as.
  (void)engine::install_io_hooks({.read = read_drawing,
                                   .write = write_drawing,
                                   .plot = plot_drawing,
                                   .write_to = write_drawing_to,
                                   .plot_to = plot_drawing_to,
                                   .read_from = read_drawing_from});
  (void)engine::install_write_as_hook(write_as_drawing);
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
  p.open = [] { return ui::DialogRequest{ui::DialogRequest::Kind::Open, open_filters(), {}, {}}; };
  p.save = [](std::string_view suggested) {
    return ui::DialogRequest{ui::DialogRequest::Kind::Save, filters_for_save(suggested), std::string(suggested), {}};
  };
  p.dialog = ui::make_file_dialog();
  return p;
}

}  // namespace kavrel::app
