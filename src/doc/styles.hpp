// Dimension and text styles. A dimension style holds 69 settings: its name,
// the 67 that mirror the DIM variables one for one, and an annotative flag.
// A dimension draws with its named style passed through `with_overrides`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "color/color.hpp"
#include "doc/dimension.hpp"

namespace kavrel::doc {

using color::Color;

// Default construction gives the built-in style "Standard" (imperial sizes).
// Lineweights are hundredths of a millimetre, -1 by layer, -2 by block,
// -3 default.
struct DimStyle {
  std::string name = "Standard";  // matched ignoring ASCII case
  // DIMSCALE, the overall scale of the style's sizes; a dimension's override
  // "scale" replaces it for that dimension.
  double scale = 1.0;
  double arrow_size = 0.18;
  double ext_offset = 0.0625;
  double ext_extend = 0.18;
  double text_height = 0.18;
  double text_gap = 0.09;
  std::uint8_t decimals = 4;
  std::uint8_t angular_decimals = 0;
  double linear_factor = 1.0;
  std::uint8_t text_above = 0;  // 0 centred, 1 above, 2 away from the definition points, 4 below
  bool text_inside_horizontal = true;
  bool text_outside_horizontal = true;
  std::string arrow_block;  // empty: the default arrowhead
  double tick_size = 0.0;
  Color dim_line_color = Color::by_block();
  Color ext_line_color = Color::by_block();
  Color text_color = Color::by_block();
  std::string text_style = "Standard";
  std::string post;
  double center_mark = 0.09;
  std::uint8_t zero_suppression = 0;
  std::uint8_t linear_unit = 2;
  bool tolerance = false;
  double tol_plus = 0.0;
  double tol_minus = 0.0;
  double baseline_spacing = 0.38;
  bool annotative = false;
  std::string arrow_block1;
  std::string arrow_block2;
  double dim_line_extend = 0.0;
  std::uint8_t text_just = 0;
  double round = 0.0;
  std::string decimal_separator = ".";
  std::uint8_t fraction_format = 0;
  bool limits = false;
  std::uint8_t tol_decimals = 4;
  double tol_scale = 1.0;
  std::uint8_t tol_zero_suppression = 0;
  bool alt = false;
  double alt_factor = 25.4;
  std::uint8_t alt_decimals = 2;
  std::string alt_post;
  double alt_round = 0.0;
  std::uint8_t alt_unit = 2;
  std::uint8_t alt_zero_suppression = 0;
  std::uint8_t angular_unit = 0;
  bool suppress_ext1 = false;
  bool suppress_ext2 = false;
  bool suppress_dim1 = false;
  bool suppress_dim2 = false;
  std::uint8_t fit = 3;
  bool text_inside = false;
  bool suppress_outside_arrows = false;
  bool force_line_inside = false;
  std::uint8_t text_move = 0;  // 0: the dimension line follows moved text
  double text_vertical_pos = 0.0;
  std::uint8_t tol_just = 1;
  std::uint8_t angular_zero_suppression = 0;
  std::uint8_t arc_symbol = 0;
  std::string leader_arrow_block;
  std::string dim_linetype;
  std::string ext_linetype1;
  std::string ext_linetype2;
  std::int16_t dim_lineweight = -2;
  std::int16_t ext_lineweight = -2;
  bool fixed_ext = false;
  double fixed_ext_length = 1.0;
  double jog_angle = 45.0;  // degrees

  bool operator==(const DimStyle&) const = default;

  // The metric "ISO-25" preset.
  static DimStyle iso25();

  // The canonical field name of a DIM variable or field name given in any
  // letter case ("dimblk1" -> "arrowBlock1"); also "name" and "annotative".
  static std::optional<std::string_view> field_name(std::string_view key);

  // Applies per-dimension overrides, keys in ascending byte order, each value
  // coerced to its field's type and range-checked; returns the refused keys
  // as spelled, in that order. A refused key leaves the style as it was.
  std::vector<std::string> apply_fields(const DimOverrides& overrides);
  // The same for a JSON object; its keys are taken in ascending byte order.
  std::vector<std::string> apply_fields(const JsonObject& overrides);

  // The effective style of a dimension: a copy with the overrides applied and
  // refused keys dropped.
  DimStyle with_overrides(const DimOverrides& overrides) const;

  // After text was placed by hand on a linear or aligned dimension, moves its
  // dimension line (defpt) through the text when `text_move` is 0. The
  // fallback scale serves when the style's scale is not finite and above 0.
  void follow_text(Dimension& dim, double fallback_scale) const;
};

// One row of the DIM variable table: the variable and its field's JSON key.
struct DimVar {
  std::string_view dim;
  std::string_view field;
};

// The 67 DIM variables in table order (declaration order, except DIMBLK1 and
// DIMBLK2 right after DIMBLK).
std::span<const DimVar> dim_variables();

// JSON: every one of the 69 keys always written, reals as floats (non-finite
// as null). Text lists keys in declaration order, the value tree in ascending
// byte order.
std::string to_json_text(const DimStyle& style);
JsonValue to_json_value(const DimStyle& style);
// An object (absent keys take the "Standard" values, unknown ones skipped) or
// an array of values in declaration order; "struct DimStyle".
[[nodiscard]] JsonResult<DimStyle> read_dim_style(JsonReader& r);

// Default construction gives the built-in "Standard" text style.
struct TextStyle {
  std::string name = "Standard";  // matched ignoring ASCII case
  std::string font = "Kavrel Stroke";  // the built-in stroke font
  std::string big_font;
  double height = 0.0;  // 0: no fixed height
  double width_factor = 1.0;
  double oblique = 0.0;  // radians
  bool backwards = false;
  bool upside_down = false;
  bool vertical = false;
  bool annotative = false;

  bool operator==(const TextStyle&) const = default;
};

}  // namespace kavrel::doc
