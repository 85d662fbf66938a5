// Plotter configurations: one output device with its format, resolution,
// orientation and papers, the cleaning every configuration passes through,
// name matching, the file name a user device is stored under, and the JSON
// file text of a configuration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel::doc {

enum class PlotOutput : std::uint8_t { Pdf, Png, Svg };
enum class Orientation : std::uint8_t { Portrait, Landscape };

// "pdf", "png", "svg"; "portrait", "landscape".
std::string_view json_name(PlotOutput v) noexcept;
std::string_view json_name(Orientation v) noexcept;

// Typed input: blanks around and ASCII case ignored (" PDF " is Pdf).
std::optional<PlotOutput> parse_plot_output(std::string_view text);

struct DevicePaper {
  std::string name;  // unique within its device by plotter::key
  double width = 210;   // millimetres; not above the height once sanitised
  double height = 297;
  std::array<double, 4> margins{};  // left, bottom, right, top, in millimetres

  bool operator==(const DevicePaper&) const = default;

  // Sizes brought to 1..5080 mm and upright, margins to 0..1000 mm (all 0 when
  // they leave no printable area), the name cleaned or made from the size.
  [[nodiscard]] DevicePaper sanitized() const&;
  [[nodiscard]] DevicePaper sanitized() &&;
};

struct PlotterConfig {
  std::string name;
  std::string description;  // may hold line feeds
  PlotOutput output = PlotOutput::Pdf;
  std::uint32_t resolution = 300;  // dots per inch, for raster output
  Orientation orientation = Orientation::Landscape;
  std::string default_paper_name;  // "defaultPaper"
  std::vector<DevicePaper> papers;

  bool operator==(const PlotterConfig&) const = default;

  // Cleans name and description, clamps the resolution to 50..2400, keeps at
  // most 512 papers with distinct keys and makes the default paper name one
  // of theirs (empty without papers).
  [[nodiscard]] PlotterConfig sanitized() const&;
  [[nodiscard]] PlotterConfig sanitized() &&;

  // The first paper whose name has the same key; none for an empty key.
  const DevicePaper* paper(std::string_view name) const noexcept;
  // paper(default_paper_name), else the first paper, else none.
  const DevicePaper* default_paper() const noexcept;

  // Indented JSON of the sanitised configuration with the version key
  // "kavrelPlotter". The configuration itself is not changed.
  std::string to_file_text() const;
  // At most 1 MiB of text; the configuration read is sanitised and must have
  // a name. The error is one line for the user.
  [[nodiscard]] static std::expected<PlotterConfig, std::string> from_file_text(std::string_view text);
};

// The largest file text from_file_text reads.
inline constexpr std::size_t kPlotterFileLimit = 1024 * 1024;

namespace plotter {
// Trimmed, control characters dropped, at most 100 characters, trimmed again.
std::string clean_name(std::string_view name);
// The comparison key of plotter and paper names: white space, '-' and '_'
// dropped, ASCII letters lower-cased ("ISO A4", "iso-a4", "ISO_A4" -> "isoa4").
std::string key(std::string_view name);
// The file a user device is stored in: the cleaned name with every character
// but letters, digits, blanks and "()+,-" turned into '_', then
// ".plotter.json". None when nothing is left. Never holds a path separator or
// a dot of its own, so it cannot leave the plotters folder.
std::optional<std::string> plotter_file_name(std::string_view name);
}  // namespace plotter

// [SECTION] JSON forms

// Value trees with every key, members in ascending byte order of their keys.
JsonValue to_json_value(const DevicePaper& p);
JsonValue to_json_value(const PlotterConfig& c);

// Record readers ("struct DevicePaper", "struct PlotterConfig"): no key is
// required, unknown keys are skipped, the array form is accepted; nothing is
// cleaned.
[[nodiscard]] JsonResult<DevicePaper> read_device_paper(JsonReader& r);
[[nodiscard]] JsonResult<PlotterConfig> read_plotter_config(JsonReader& r);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, PlotOutput& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, Orientation& out);

}  // namespace kavrel::doc
