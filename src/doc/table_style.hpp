// Table styles and cell styles. A table style computes three built-in cell
// styles (Title, Header, Data) from its own text height and margin and stores
// at most 64 custom styles or overrides; asking for any name always yields a
// complete cell style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"

namespace kavrel::doc {

struct CellBorder {
  bool visible = true;
  Color color = Color::by_block();
  Lineweight lineweight = Lineweight::by_block();

  bool operator==(const CellBorder&) const = default;
};

struct CellBorders {
  CellBorder top;
  CellBorder inside_h;  // the inner horizontal lines
  CellBorder bottom;
  CellBorder left;
  CellBorder inside_v;  // the inner vertical lines
  CellBorder right;

  bool operator==(const CellBorders&) const = default;
};

// How numbers in a cell are shown.
enum class CellFormat : std::uint8_t { General, Decimal, Percent, Text };

std::string_view enum_name(CellFormat f) noexcept;

// Default construction gives the built-in Data style of the default table
// style.
struct CellStyle {
  std::string name = "Data";  // Title, Header and Data in any case are built-in names
  std::string text_style = "Standard";
  double text_height = 0.18;
  Color text_color = Color::by_block();
  std::optional<Color> fill;  // absent: no fill
  std::uint8_t align = 4;     // 1..9 in reading order, 5 middle centre
  double margin_h = 0.06;
  double margin_v = 0.06;
  CellBorders borders;
  CellFormat format = CellFormat::General;
  std::uint8_t precision = 2;  // digits after the point, 0..8
  bool merge = false;

  bool operator==(const CellStyle&) const = default;

  static bool is_builtin(std::string_view name) noexcept;

  // Trimmed and cut name, a text style, a usable text height and margins,
  // alignment 1..9 and precision at most 8; other fields kept.
  CellStyle sanitized() const;

  // The number with `precision` (at most 8) digits, ties to even; "#NUM"
  // for NaN and infinities. General and text drop trailing zeros.
  std::string format_number(double value) const;
};

inline constexpr std::size_t kMaxCellStyles = 64;

// Default construction gives the "Standard" table style.
struct TableStyle {
  std::string name = "Standard";
  double text_height = 0.18;  // Header and Data; Title uses 1.4 times it
  double margin = 0.06;       // both margins of the built-in styles
  bool title = true;          // tables have a title row
  bool header = true;         // tables have a header row
  std::vector<CellStyle> cell_styles;  // custom styles and overrides, in stored order

  bool operator==(const TableStyle&) const = default;

  // The built-in Title, Header or Data style (any letter case asked) computed
  // from this style, named canonically; nothing for other names.
  std::optional<CellStyle> base_cell_style(std::string_view name) const;
  // A stored style of that name, else the built-in, else a stored "Data",
  // else the built-in Data.
  CellStyle cell_style(std::string_view name) const;
  // Stores a cleaned copy, replacing any of the same name (which moves it to
  // the end). A style equal to its built-in apart from the name is not kept,
  // and nothing is stored once 64 styles are held.
  void set_cell_style(CellStyle style);
  // "Title", "Header", "Data", then the stored custom names in stored order.
  std::vector<std::string> cell_style_names() const;
};

// [SECTION] JSON. Text lists keys in declaration order, the value tree in
// ascending byte order; an absent fill is null; a format is a plain string.

std::string to_json_text(const CellStyle& style);
std::string to_json_text(const CellBorders& borders);
std::string to_json_text(const CellBorder& border);
JsonValue to_json_value(const CellStyle& style);
JsonValue to_json_value(const CellBorders& borders);
JsonValue to_json_value(const CellBorder& border);
JsonValue to_json_value(CellFormat format);
// "cellStyles" only when styles are stored. A table style is never read.
JsonValue to_json_value(const TableStyle& style);

// Every key may be missing (the Data-model default); unknown keys are
// skipped; fill reads null as absent. Nothing is cleaned here.
[[nodiscard]] JsonResult<CellStyle> read_cell_style(JsonReader& r);
[[nodiscard]] JsonResult<CellBorders> read_cell_borders(JsonReader& r);
[[nodiscard]] JsonResult<CellBorder> read_cell_border(JsonReader& r);
// Exactly "general", "decimal", "percent" or "text".
[[nodiscard]] JsonResult<CellFormat> read_cell_format(JsonReader& r);
// A JSON array of cell styles (the drawing file's payload of a table style).
[[nodiscard]] JsonResult<std::vector<CellStyle>> read_cell_styles(JsonReader& r);

[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, CellStyle& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, CellBorders& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, CellBorder& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, CellFormat& out);

}  // namespace kavrel::doc
