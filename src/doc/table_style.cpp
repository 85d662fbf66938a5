// Table and cell styles: built-ins, lookup and storing, cleaning, number
// formatting and the JSON forms.
#include "doc/table_style.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "color/color_json.hpp"
#include "doc/property_json.hpp"
#include "doc/record_json.hpp"

namespace kavrel::doc {

namespace {

// enum_name indexes this table by the enumerator's value, so the order must follow CellFormat.
constexpr std::array<std::string_view, 4> kFormatNames = {"general", "decimal", "percent", "text"};
constexpr std::array<std::string_view, 3> kBuiltins = {"Title", "Header", "Data"};
constexpr std::size_t kMaxNameChars = 255;
constexpr double kMaxLength = 1e9;

// The first `max` scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t max) {
  // Steps over whole scalar values, so the cut never splits a multi-byte character; a two-byte
  // letter counts once.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max && pos < s.size(); ++n) (void)utf8_next(s, pos);
  return s.substr(0, pos);
}

}  // namespace

std::string_view enum_name(CellFormat f) noexcept { return kFormatNames[static_cast<std::size_t>(f)]; }

// [SECTION] Cell styles

bool CellStyle::is_builtin(std::string_view name) noexcept {
  return std::any_of(kBuiltins.begin(), kBuiltins.end(), [&](std::string_view b) { return ascii_iequals(b, name); });
}

CellStyle CellStyle::sanitized() const {
  // Works on a copy: the tests read the original fields, and only unusable values are replaced.
  CellStyle s = *this;
  // Trimmed before the cut, so leading spaces do not use up the 255 characters.
  s.name = std::string(first_chars(trim_white_space(name), kMaxNameChars));
  if (trim_white_space(text_style).empty()) s.text_style = "Standard";
  // A height of 0 is unusable and becomes 0.18, whereas a margin of 0 is valid. Unusable margins
  // become 0, not the 0.06 of a default style.
  s.text_height = std::isfinite(text_height) && text_height > 0 ? std::min(text_height, kMaxLength) : 0.18;
  s.margin_h = std::isfinite(margin_h) && margin_h >= 0 ? std::min(margin_h, kMaxLength) : 0.0;
  s.margin_v = std::isfinite(margin_v) && margin_v >= 0 ? std::min(margin_v, kMaxLength) : 0.0;
  // 4 is middle left, the default of CellStyle; 0 or 12 ends up there.
  if (align < 1 || align > 9) s.align = 4;
  s.precision = std::min<std::uint8_t>(precision, 8);
  return s;
}

std::string CellStyle::format_number(double value) const {
  if (!std::isfinite(value)) return "#NUM";
  // Limited again here because a style read from JSON has not been through sanitized().
  const int digits = std::min<int>(precision, 8);
  switch (format) {
    case CellFormat::Decimal:
      return fmt_fixed(value, digits);
    case CellFormat::Percent:
      return fmt_fixed(value * 100, digits) + "%";
    case CellFormat::General:
    case CellFormat::Text: {
      std::string s = fmt_fixed(value, digits);
      // Zeros are stripped only after a point, or 100 at precision 0 would shrink to 1. At
      // precision 2, 2.5 goes from "2.50" to "2.5", and 3 from "3.00" through "3." to "3".
      if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
      }
      // A small negative such as -0.001 can round to "-0.00" at two digits, which the stripping
      // leaves as "-0".
      if (s == "-0") s = "0";
      return s;
    }
  }
  std::unreachable();
}

// [SECTION] Table styles

std::optional<CellStyle> TableStyle::base_cell_style(std::string_view name) const {
  // A default CellStyle is already named Data and aligned 4, so Data needs no changes beyond the
  // height and margins. Title and Header adjust this same start.
  CellStyle s;
  s.text_height = text_height;
  s.margin_h = margin;
  s.margin_v = margin;
  if (ascii_iequals(name, "Title")) {
    s.name = "Title";
    // A text height of 0.18 gives a title height of 0.252.
    s.text_height = text_height * 1.4;
    s.align = 5;
    s.merge = true;
    return s;
  }
  if (ascii_iequals(name, "Header")) {
    s.name = "Header";
    s.align = 5;
    return s;
  }
  if (ascii_iequals(name, "Data")) return s;
  return std::nullopt;
}

CellStyle TableStyle::cell_style(std::string_view name) const {
  auto stored = [this](std::string_view n) -> const CellStyle* {
    for (const auto& s : cell_styles) {
      if (ascii_iequals(s.name, n)) return &s;
    }
    return nullptr;
  };
  // Stored styles come first, so an override of Title, Header or Data hides the computed one. The
  // result is a copy; changing it does not change the table style.
  if (const CellStyle* s = stored(name)) return *s;
  if (auto base = base_cell_style(name)) return std::move(*base);
  if (const CellStyle* s = stored("Data")) return *s;
  // The dereference holds because base_cell_style has a value for "Data" whatever the table style
  // contains.
  return *base_cell_style("Data");
}

void TableStyle::set_cell_style(CellStyle style) {
  CellStyle clean = style.sanitized();
  // Erasing comes before both early returns below. So storing a style equal to its built-in
  // removes an earlier override, and replacing a style still works when 64 are held.
  std::erase_if(cell_styles, [&](const CellStyle& s) { return ascii_iequals(s.name, clean.name); });
  if (auto base = base_cell_style(clean.name)) {
    // Takes over the given spelling, so "title" and "Title" do not count as a difference. The rest
    // must match exactly, measured against this table style's current text height and margin.
    base->name = clean.name;
    if (*base == clean) return;  // the built-in applies again
  }
  // A new name beyond the limit is dropped without any report to the caller.
  if (cell_styles.size() >= kMaxCellStyles) return;
  cell_styles.push_back(std::move(clean));
}

std::vector<std::string> TableStyle::cell_style_names() const {
  std::vector<std::string> names(kBuiltins.begin(), kBuiltins.end());
  for (const auto& s : cell_styles) {
    // Overrides of built-ins are skipped, as their names already lead the list.
    if (!CellStyle::is_builtin(s.name)) names.push_back(s.name);
  }
  return names;
}

// [SECTION] JSON

template <class V>
void visit_fields(V& v, const CellBorder& r) {
  // The order of these calls is the key order of the text form. The readers below spell the keys
  // again, so a key renamed or added here needs the same change there.
  v.field("visible", r.visible);
  v.field("color", r.color);
  v.field("lineweight", r.lineweight);
}
template <class V>
void visit_fields(V& v, const CellBorders& r) {
  v.field("top", r.top);
  v.field("insideH", r.inside_h);
  v.field("bottom", r.bottom);
  v.field("left", r.left);
  v.field("insideV", r.inside_v);
  v.field("right", r.right);
}
template <class V>
void visit_fields(V& v, const CellStyle& r) {
  v.field("name", r.name);
  v.field("textStyle", r.text_style);
  v.field("textHeight", r.text_height);
  v.field("textColor", r.text_color);
  v.field("fill", r.fill);
  v.field("align", r.align);
  v.field("marginH", r.margin_h);
  v.field("marginV", r.margin_v);
  v.field("borders", r.borders);
  v.field("format", r.format);
  v.field("precision", r.precision);
  v.field("merge", r.merge);
}
template <class V>
void visit_fields(V& v, const TableStyle& r) {
  v.field("name", r.name);
  v.field("textHeight", r.text_height);
  v.field("margin", r.margin);
  v.field("title", r.title);
  v.field("header", r.header);
  // Left out altogether when no style is stored, rather than written as an empty array.
  v.field_unless_empty("cellStyles", r.cell_styles);
}

std::string to_json_text(const CellStyle& style) { return detail::record_text(style); }
std::string to_json_text(const CellBorders& borders) { return detail::record_text(borders); }
std::string to_json_text(const CellBorder& border) { return detail::record_text(border); }
JsonValue to_json_value(const CellStyle& style) { return detail::record_tree(style); }
JsonValue to_json_value(const CellBorders& borders) { return detail::record_tree(borders); }
JsonValue to_json_value(const CellBorder& border) { return detail::record_tree(border); }
JsonValue to_json_value(CellFormat format) { return JsonValue(enum_name(format)); }
JsonValue to_json_value(const TableStyle& style) { return detail::record_tree(style); }

JsonResult<CellFormat> read_cell_format(JsonReader& r) { return read_unit_enum<CellFormat>(r, kFormatNames); }

JsonResult<CellBorder> read_cell_border(JsonReader& r) {
  CellBorder b;
  const JsonField fields[] = {
      json_field("visible", b.visible, JsonPresence::Default),
      json_field("color", b.color, JsonPresence::Default),
      json_field("lineweight", b.lineweight, JsonPresence::Default),
  };
  if (auto ok = read_struct(r, "CellBorder", fields); !ok) return std::unexpected(std::move(ok.error()));
  return b;
}

JsonResult<CellBorders> read_cell_borders(JsonReader& r) {
  CellBorders b;
  const JsonField fields[] = {
      json_field("top", b.top, JsonPresence::Default),       json_field("insideH", b.inside_h, JsonPresence::Default),
      json_field("bottom", b.bottom, JsonPresence::Default), json_field("left", b.left, JsonPresence::Default),
      json_field("insideV", b.inside_v, JsonPresence::Default), json_field("right", b.right, JsonPresence::Default),
  };
  if (auto ok = read_struct(r, "CellBorders", fields); !ok) return std::unexpected(std::move(ok.error()));
  return b;
}

JsonResult<CellStyle> read_cell_style(JsonReader& r) {
  // Missing keys keep the defaults of CellStyle, not those of the built-in that the name refers
  // to. {"name": "Title"} gives height 0.18, align 4 and no merge, unlike the computed Title.
  CellStyle s;
  const JsonField fields[] = {
      json_field("name", s.name, JsonPresence::Default),
      json_field("textStyle", s.text_style, JsonPresence::Default),
      json_field("textHeight", s.text_height, JsonPresence::Default),
      json_field("textColor", s.text_color, JsonPresence::Default),
      json_field("fill", s.fill, JsonPresence::Default),
      json_field("align", s.align, JsonPresence::Default),
      json_field("marginH", s.margin_h, JsonPresence::Default),
      json_field("marginV", s.margin_v, JsonPresence::Default),
      json_field("borders", s.borders, JsonPresence::Default),
      json_field("format", s.format, JsonPresence::Default),
      json_field("precision", s.precision, JsonPresence::Default),
      json_field("merge", s.merge, JsonPresence::Default),
  };
  if (auto ok = read_struct(r, "CellStyle", fields); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// The styles come back as read: kMaxCellStyles is not applied and names may repeat, in which case
// the lookup in cell_style takes the first match. set_cell_style is what cleans and replaces.
JsonResult<std::vector<CellStyle>> read_cell_styles(JsonReader& r) {
  return read_json_list<CellStyle>(r, read_cell_style);
}

JsonResult<void> read_json_into(JsonReader& r, CellStyle& out) { return read_json_with(r, out, read_cell_style); }
JsonResult<void> read_json_into(JsonReader& r, CellBorders& out) { return read_json_with(r, out, read_cell_borders); }
JsonResult<void> read_json_into(JsonReader& r, CellBorder& out) { return read_json_with(r, out, read_cell_border); }
JsonResult<void> read_json_into(JsonReader& r, CellFormat& out) { return read_json_with(r, out, read_cell_format); }

}  // namespace kavrel::doc
