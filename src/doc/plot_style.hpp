// Plot style tables: how plotting changes an object's colour, lineweight,
// linetype, line ends, joins and fills, with the five built-in tables, the
// sanitising every table from outside passes through, and the JSON texts
// (indented file text, compact record text) in which tables are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "color/color.hpp"

namespace kavrel::doc {

// The first member of each enumeration is the default; "Object" keeps the
// object's own property.
enum class PlotStyleKind : std::uint8_t { ColorDependent, Named };
enum class EndStyle : std::uint8_t { Object, Butt, Square, Round, Diamond };
enum class JoinStyle : std::uint8_t { Object, Miter, Bevel, Round, Diamond };
enum class FillStyle : std::uint8_t {
  Object,
  Solid,
  Checkerboard,
  Crosshatch,
  Diamonds,
  HorizontalBars,
  SlantLeft,
  SlantRight,
  SquareDots,
  VerticalBars,
};

// JSON names: "colorDependent", "butt", "horizontalBars", ...
std::string_view json_name(PlotStyleKind v) noexcept;
std::string_view json_name(EndStyle v) noexcept;
std::string_view json_name(JoinStyle v) noexcept;
std::string_view json_name(FillStyle v) noexcept;

struct PlotStyle {
  std::string name;
  std::string description;
  std::optional<color::Rgb> color;  // absent: the object's colour
  bool grayscale = false;
  std::uint8_t screening = 100;           // percent ink; 0..100 once sanitised
  std::optional<std::string> linetype;    // absent: the object's linetype
  std::optional<std::uint16_t> lineweight;  // hundredths of a mm; 0..211 once sanitised
  EndStyle end = EndStyle::Object;
  JoinStyle join = JoinStyle::Object;
  FillStyle fill = FillStyle::Object;

  bool operator==(const PlotStyle&) const = default;

  // A style of that name that keeps every object property.
  static PlotStyle object(std::string name);
};

struct PlotStyleTable {
  std::string name;  // by convention "*.ctb" (colour-dependent) or "*.stb" (named)
  std::string description;
  PlotStyleKind kind = PlotStyleKind::ColorDependent;
  std::vector<PlotStyle> styles;

  bool operator==(const PlotStyleTable&) const = default;

  // 255 styles "Color_1".."Color_255" made by PlotStyle::object, each passed
  // to `edit`. Not sanitised.
  static PlotStyleTable color_dependent(std::string name, std::string description,
                                        const std::function<void(PlotStyle&)>& edit);
  // A fresh "Normal" followed by `styles`, sanitised.
  static PlotStyleTable named(std::string name, std::string description, std::vector<PlotStyle> styles);
  // "default.ctb", "monochrome.ctb", "grayscale.ctb", "default.stb",
  // "monochrome.stb"; the name is trimmed, ASCII-lower-cased and given ".ctb"
  // when it has neither extension. A fresh table per call.
  static std::optional<PlotStyleTable> builtin(std::string_view name);

  // Clamps ranges, trims and cuts texts, and repairs the style list: a
  // colour-dependent table gets exactly 255 styles named by position, a named
  // table 1..1024 uniquely named styles with "Normal" first. Never fails.
  [[nodiscard]] PlotStyleTable sanitized() const&;
  [[nodiscard]] PlotStyleTable sanitized() &&;

  // Indented JSON with the version key "kavrelPlotStyleTable"; the table is
  // written as it is, not sanitised.
  std::string to_file_text() const;
  // At most 4 MiB of text; the table read is sanitised. The error is one line
  // for the user.
  [[nodiscard]] static std::expected<PlotStyleTable, std::string> from_file_text(std::string_view text);
};

// The largest file text from_file_text reads.
inline constexpr std::size_t kPlotStyleTableFileLimit = 4 * 1024 * 1024;

// [SECTION] JSON forms

// The "#rrggbb" text form of a style colour.
namespace rgb_hex {
// "#" and six lower-case hexadecimal digits.
std::string serialize(color::Rgb c);
// null (no colour), a "#rrggbb" string (blanks and any number of leading '#'
// allowed, either case) or an array of three integers 0..255.
[[nodiscard]] JsonResult<std::optional<color::Rgb>> deserialize(JsonReader& r);
}  // namespace rgb_hex

// Value trees: members in ascending byte order of their keys; style keys at
// their defaults are left out.
JsonValue to_json_value(const PlotStyle& s);
JsonValue to_json_value(const PlotStyleTable& t);

// Compact record text: keys in field order, no blanks.
void write_json(JsonWriter& w, const PlotStyle& s);
void write_json(JsonWriter& w, const PlotStyleTable& t);
void write_json(JsonWriter& w, PlotStyleKind v);
void write_json(JsonWriter& w, EndStyle v);
void write_json(JsonWriter& w, JoinStyle v);
void write_json(JsonWriter& w, FillStyle v);
std::string to_json_text(const PlotStyleTable& t);

// Record readers over text or value trees ("struct PlotStyle", "struct
// PlotStyleTable"): missing keys take their defaults, unknown keys are skipped,
// the array form is accepted. Nothing is sanitised.
[[nodiscard]] JsonResult<PlotStyle> read_plot_style(JsonReader& r);
[[nodiscard]] JsonResult<PlotStyleTable> read_plot_style_table(JsonReader& r);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, PlotStyleKind& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, EndStyle& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, JoinStyle& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, FillStyle& out);
// Compact record text: a repeated key fails, and errors carry line and column.
[[nodiscard]] JsonResult<PlotStyleTable> plot_style_table_from_json_text(std::string_view text);

// [SECTION] Finding the table to plot with

namespace plotstyle {
// The table a page setup names: none for a blank name or "none"; otherwise the
// first of the drawing's tables with that name (ASCII case ignored, no
// extension added), else the built-in table of that name.
std::optional<PlotStyleTable> plot_style_table(std::span<const PlotStyleTable> drawing_tables, std::string_view name);
// The drawing's table names, then each built-in name not already listed.
std::vector<std::string> plot_style_table_names(std::span<const PlotStyleTable> drawing_tables);
}  // namespace plotstyle

}  // namespace kavrel::doc
