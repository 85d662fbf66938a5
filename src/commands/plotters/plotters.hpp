// Plotter devices: the store of user configuration files in the settings
// folder, the three built-in devices and the lookup across both, the plot
// options a device completes, and the plotter manager (scripted and typed).
#pragma once

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/layout.hpp"
#include "doc/plotter.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::plotters {

// [SECTION] Device store (store.cpp)

// The four file operations on the plotters folder. Every operation finds the
// folder again, so a change of the environment counts at once.
struct PlotterStore {
  std::expected<std::vector<std::string>, std::string> (*list)() = nullptr;
  std::expected<std::string, std::string> (*read)(std::string_view file) = nullptr;
  std::expected<void, std::string> (*write)(std::string_view file, std::string_view text) = nullptr;
  std::expected<void, std::string> (*remove)(std::string_view file) = nullptr;
};

inline constexpr std::string_view kNoFolder = "there is no settings folder for plotter configurations";
inline constexpr std::size_t kMaxListed = 1000;

// The store over the settings folder: KAVREL_CONFIG_DIR when set and not
// empty, else $XDG_CONFIG_HOME/kavrel, else ~/.config/kavrel; "plotters" in it.
const PlotterStore& store();

// A user device with the file it was read from.
struct UserDevice {
  doc::PlotterConfig config;
  std::string file;
};

// Every readable user device: built-in names dropped, sorted by lower-cased
// name, of names equal ignoring ASCII case only the first listed kept.
std::vector<UserDevice> user_device_files();
std::vector<doc::PlotterConfig> user_devices();

// Writes the device to `file` (the file it came from), or to the file its
// name gives when `file` is empty. Errors are parameter errors of
// `plottermanager`.
[[nodiscard]] std::expected<void, EngineError> save_device(const doc::PlotterConfig& config,
                                                           std::string_view file = {});

// [SECTION] Built-in devices and lookup (devices.cpp)

struct BuiltinRow {
  std::string_view name;
  doc::PlotOutput output;
  std::string_view description;
};
inline constexpr std::array<BuiltinRow, 3> kBuiltinDevices{{
    {"Kavrel PDF", doc::PlotOutput::Pdf, "Vector PDF"},
    {"Kavrel PNG", doc::PlotOutput::Png, "Raster PNG image"},
    {"Kavrel SVG", doc::PlotOutput::Svg, "Vector SVG image"},
}};

// The name, trimmed, is one of the built-in names in any ASCII case.
bool is_builtin(std::string_view name);
// A device with every paper of the paper table, 300 dpi, landscape, A4 first.
doc::PlotterConfig builtin(std::string_view name, doc::PlotOutput output, std::string_view description);

// A device found by name; `file` is empty for a built-in device.
struct Device {
  doc::PlotterConfig config;
  std::string file;
  bool is_user() const noexcept { return !file.empty(); }
};
// Built-in names first, then the file the name gives, then every user
// device; none for a blank name or "None". Never fails.
std::optional<Device> locate_device(std::string_view name);
std::optional<doc::PlotterConfig> find_device(std::string_view name);
// The built-in names, then the user devices' names.
std::vector<std::string> device_names();
// "unknown plotter `{}` (devices: {})" as a parameter error of `id`.
EngineError unknown_device(std::string_view id, std::string_view name);

// [SECTION] Plot options (options.cpp)

// The request of `plot` or `exportpdf` completed with the device's output,
// resolution, paper size and margins.
[[nodiscard]] std::expected<JsonValue, EngineError> plot_options(const Session& session, const JsonValue& request,
                                                                 std::string_view id);
// Applies the requested (or kept) device to a page setup being edited; true
// when the device set the paper.
[[nodiscard]] std::expected<bool, EngineError> page_device(std::string_view id, const JsonValue& request,
                                                           doc::PageSetup& page);

// [SECTION] Plotter manager (manager.cpp, manager_m.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_plottermanager(Session& session, const JsonValue& params);
// The summary the list, new and load actions answer.
JsonValue summary(const doc::PlotterConfig& config);

class PlotterManagerM final : public Interactive {
 public:
  enum class Stage : std::uint8_t { Menu, NewName, NewOutput, DeleteName, PaperDevice, PaperName, PaperDims };

  std::string name() const override { return "PLOTTERMANAGER"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  Stage stage() const noexcept { return stage_; }

 private:
  Stage stage_ = Stage::Menu;
  std::string device_;
  std::string paper_;
};

[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_plottermanager_m(const Session& session);

}  // namespace kavrel::commands::plotters
