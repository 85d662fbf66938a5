// Dimension styles: the field table that pairs JSON keys, DIM variables and
// members, the JSON form, per-dimension overrides and the moved-text rule.
//
// [SECTION] Field table
// [SECTION] JSON
// [SECTION] Overrides
// [SECTION] Moved text
#include "doc/styles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "color/color_json.hpp"
#include "doc/record_json.hpp"

namespace kavrel::doc {

// [SECTION] Field table

namespace {

// The tag tells which member pointer of a DimFieldDef row is set. The switches in visit_fields,
// read_dim_style and OverrideApplier::apply branch on it, so a new kind of field needs a case in
// all three, as well as a pointer and an F overload.
enum class DimType : std::uint8_t { Real, U8, I16, Flag, Text, Colour };

// When an override value is refused for being out of range.
enum class Range : std::uint8_t { Any, NotNegative, Positive, JogAngle, AtMost3, AtMost2, Lineweight };

// One row of the table. Just the pointer that matches `type` is set and the other five stay null;
// code must switch on `type` before using a pointer, since going through a null member pointer is
// undefined.
struct DimFieldDef {
  std::string_view key;
  DimType type;
  Range range;
  double DimStyle::*real = nullptr;
  std::uint8_t DimStyle::*u8 = nullptr;
  std::int16_t DimStyle::*i16 = nullptr;
  bool DimStyle::*flag = nullptr;
  std::string DimStyle::*text = nullptr;
  Color DimStyle::*colour = nullptr;
};

// Overload resolution on the member's type picks the tag and the pointer together, so a row cannot
// carry a tag that disagrees with its member. Changing a member's type in DimStyle moves its row
// to another overload, and with it to other coercion rules.
constexpr DimFieldDef F(std::string_view k, double DimStyle::*m, Range r) {
  DimFieldDef d{k, DimType::Real, r};
  d.real = m;
  return d;
}
constexpr DimFieldDef F(std::string_view k, std::uint8_t DimStyle::*m, Range r) {
  DimFieldDef d{k, DimType::U8, r};
  d.u8 = m;
  return d;
}
constexpr DimFieldDef F(std::string_view k, std::int16_t DimStyle::*m, Range r) {
  DimFieldDef d{k, DimType::I16, r};
  d.i16 = m;
  return d;
}
constexpr DimFieldDef F(std::string_view k, bool DimStyle::*m, Range r) {
  DimFieldDef d{k, DimType::Flag, r};
  d.flag = m;
  return d;
}
constexpr DimFieldDef F(std::string_view k, std::string DimStyle::*m, Range r) {
  DimFieldDef d{k, DimType::Text, r};
  d.text = m;
  return d;
}
constexpr DimFieldDef F(std::string_view k, Color DimStyle::*m, Range r) {
  DimFieldDef d{k, DimType::Colour, r};
  d.colour = m;
  return d;
}

// Declaration order: the JSON text order and the positional array form.
constexpr std::array<DimFieldDef, 69> kFields = {
    F("name", &DimStyle::name, Range::Any),
    F("scale", &DimStyle::scale, Range::NotNegative),
    F("arrowSize", &DimStyle::arrow_size, Range::NotNegative),
    F("extOffset", &DimStyle::ext_offset, Range::Any),
    F("extExtend", &DimStyle::ext_extend, Range::Any),
    F("textHeight", &DimStyle::text_height, Range::Positive),
    F("textGap", &DimStyle::text_gap, Range::Any),
    F("decimals", &DimStyle::decimals, Range::Any),
    F("angularDecimals", &DimStyle::angular_decimals, Range::Any),
    F("linearFactor", &DimStyle::linear_factor, Range::Any),
    F("textAbove", &DimStyle::text_above, Range::Any),
    F("textInsideHorizontal", &DimStyle::text_inside_horizontal, Range::Any),
    F("textOutsideHorizontal", &DimStyle::text_outside_horizontal, Range::Any),
    F("arrowBlock", &DimStyle::arrow_block, Range::Any),
    F("tickSize", &DimStyle::tick_size, Range::NotNegative),
    F("dimLineColor", &DimStyle::dim_line_color, Range::Any),
    F("extLineColor", &DimStyle::ext_line_color, Range::Any),
    F("textColor", &DimStyle::text_color, Range::Any),
    F("textStyle", &DimStyle::text_style, Range::Any),
    F("post", &DimStyle::post, Range::Any),
    F("centerMark", &DimStyle::center_mark, Range::Any),
    F("zeroSuppression", &DimStyle::zero_suppression, Range::Any),
    F("linearUnit", &DimStyle::linear_unit, Range::Any),
    F("tolerance", &DimStyle::tolerance, Range::Any),
    F("tolPlus", &DimStyle::tol_plus, Range::Any),
    F("tolMinus", &DimStyle::tol_minus, Range::Any),
    F("baselineSpacing", &DimStyle::baseline_spacing, Range::Any),
    F("annotative", &DimStyle::annotative, Range::Any),
    F("arrowBlock1", &DimStyle::arrow_block1, Range::Any),
    F("arrowBlock2", &DimStyle::arrow_block2, Range::Any),
    F("dimLineExtend", &DimStyle::dim_line_extend, Range::Any),
    F("textJust", &DimStyle::text_just, Range::Any),
    F("round", &DimStyle::round, Range::Any),
    F("decimalSeparator", &DimStyle::decimal_separator, Range::Any),
    F("fractionFormat", &DimStyle::fraction_format, Range::Any),
    F("limits", &DimStyle::limits, Range::Any),
    F("tolDecimals", &DimStyle::tol_decimals, Range::Any),
    F("tolScale", &DimStyle::tol_scale, Range::Positive),
    F("tolZeroSuppression", &DimStyle::tol_zero_suppression, Range::Any),
    F("alt", &DimStyle::alt, Range::Any),
    F("altFactor", &DimStyle::alt_factor, Range::Any),
    F("altDecimals", &DimStyle::alt_decimals, Range::Any),
    F("altPost", &DimStyle::alt_post, Range::Any),
    F("altRound", &DimStyle::alt_round, Range::Any),
    F("altUnit", &DimStyle::alt_unit, Range::Any),
    F("altZeroSuppression", &DimStyle::alt_zero_suppression, Range::Any),
    F("angularUnit", &DimStyle::angular_unit, Range::Any),
    F("suppressExt1", &DimStyle::suppress_ext1, Range::Any),
    F("suppressExt2", &DimStyle::suppress_ext2, Range::Any),
    F("suppressDim1", &DimStyle::suppress_dim1, Range::Any),
    F("suppressDim2", &DimStyle::suppress_dim2, Range::Any),
    F("fit", &DimStyle::fit, Range::AtMost3),
    F("textInside", &DimStyle::text_inside, Range::Any),
    F("suppressOutsideArrows", &DimStyle::suppress_outside_arrows, Range::Any),
    F("forceLineInside", &DimStyle::force_line_inside, Range::Any),
    F("textMove", &DimStyle::text_move, Range::AtMost2),
    F("textVerticalPos", &DimStyle::text_vertical_pos, Range::Any),
    F("tolJust", &DimStyle::tol_just, Range::AtMost2),
    F("angularZeroSuppression", &DimStyle::angular_zero_suppression, Range::AtMost3),
    F("arcSymbol", &DimStyle::arc_symbol, Range::AtMost2),
    F("leaderArrowBlock", &DimStyle::leader_arrow_block, Range::Any),
    F("dimLinetype", &DimStyle::dim_linetype, Range::Any),
    F("extLinetype1", &DimStyle::ext_linetype1, Range::Any),
    F("extLinetype2", &DimStyle::ext_linetype2, Range::Any),
    F("dimLineweight", &DimStyle::dim_lineweight, Range::Lineweight),
    F("extLineweight", &DimStyle::ext_lineweight, Range::Lineweight),
    F("fixedExt", &DimStyle::fixed_ext, Range::Any),
    F("fixedExtLength", &DimStyle::fixed_ext_length, Range::NotNegative),
    F("jogAngle", &DimStyle::jog_angle, Range::JogAngle),};

// Must stay the position of the "name" row in kFields: OverrideApplier::apply refuses this index,
// which keeps an override from renaming the style.
constexpr std::size_t kNameField = 0;

// Each field text has to match a kFields key letter for letter, because field_index looks it up by
// exact comparison. "name" and "annotative" have no variable, hence 67 rows against 69. The array
// size must follow the row count: a size too large would leave blank rows that match no field.
constexpr std::array<DimVar, 67> kDimVars = {{
    {"DIMSCALE", "scale"},
    {"DIMASZ", "arrowSize"},
    {"DIMEXO", "extOffset"},
    {"DIMEXE", "extExtend"},
    {"DIMTXT", "textHeight"},
    {"DIMGAP", "textGap"},
    {"DIMDEC", "decimals"},
    {"DIMADEC", "angularDecimals"},
    {"DIMLFAC", "linearFactor"},
    {"DIMTAD", "textAbove"},
    {"DIMTIH", "textInsideHorizontal"},
    {"DIMTOH", "textOutsideHorizontal"},
    {"DIMBLK", "arrowBlock"},
    {"DIMBLK1", "arrowBlock1"},
    {"DIMBLK2", "arrowBlock2"},
    {"DIMTSZ", "tickSize"},
    {"DIMCLRD", "dimLineColor"},
    {"DIMCLRE", "extLineColor"},
    {"DIMCLRT", "textColor"},
    {"DIMTXSTY", "textStyle"},
    {"DIMPOST", "post"},
    {"DIMCEN", "centerMark"},
    {"DIMZIN", "zeroSuppression"},
    {"DIMLUNIT", "linearUnit"},
    {"DIMTOL", "tolerance"},
    {"DIMTP", "tolPlus"},
    {"DIMTM", "tolMinus"},
    {"DIMDLI", "baselineSpacing"},
    {"DIMDLE", "dimLineExtend"},
    {"DIMJUST", "textJust"},
    {"DIMRND", "round"},
    {"DIMDSEP", "decimalSeparator"},
    {"DIMFRAC", "fractionFormat"},
    {"DIMLIM", "limits"},
    {"DIMTDEC", "tolDecimals"},
    {"DIMTFAC", "tolScale"},
    {"DIMTZIN", "tolZeroSuppression"},
    {"DIMALT", "alt"},
    {"DIMALTF", "altFactor"},
    {"DIMALTD", "altDecimals"},
    {"DIMAPOST", "altPost"},
    {"DIMALTRND", "altRound"},
    {"DIMALTU", "altUnit"},
    {"DIMALTZ", "altZeroSuppression"},
    {"DIMAUNIT", "angularUnit"},
    {"DIMSE1", "suppressExt1"},
    {"DIMSE2", "suppressExt2"},
    {"DIMSD1", "suppressDim1"},
    {"DIMSD2", "suppressDim2"},
    {"DIMATFIT", "fit"},
    {"DIMTIX", "textInside"},
    {"DIMSOXD", "suppressOutsideArrows"},
    {"DIMTOFL", "forceLineInside"},
    {"DIMTMOVE", "textMove"},
    {"DIMTVP", "textVerticalPos"},
    {"DIMTOLJ", "tolJust"},
    {"DIMAZIN", "angularZeroSuppression"},
    {"DIMARCSYM", "arcSymbol"},
    {"DIMLDRBLK", "leaderArrowBlock"},
    {"DIMLTYPE", "dimLinetype"},
    {"DIMLTEX1", "extLinetype1"},
    {"DIMLTEX2", "extLinetype2"},
    {"DIMLWD", "dimLineweight"},
    {"DIMLWE", "extLineweight"},
    {"DIMFXLON", "fixedExt"},
    {"DIMFXL", "fixedExtLength"},
    {"DIMJOGANG", "jogAngle"},}};

// Both spellings of every field, ignoring ASCII case, to its index in kFields.
const std::unordered_map<std::string_view, std::uint8_t, AsciiIHash, AsciiIEqual>& field_index() {
  // Built on the first call and shared afterwards; initialisation of a local static is
  // thread-safe. The keys are views of the string literals in the two tables, so they stay valid
  // for the whole run.
  static const auto index = [] {
    std::unordered_map<std::string_view, std::uint8_t, AsciiIHash, AsciiIEqual> m;
    // Room for the 67 variables and 69 field keys, 136 entries in 138 places, so the map does not
    // rehash while it fills.
    m.reserve(2 * kFields.size());
    auto slot = [](std::string_view key) {
      for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].key == key) return static_cast<std::uint8_t>(i);
      }
      // Reached if a kDimVars row names a field that kFields lacks, which is undefined behaviour.
      // Renaming a key therefore means changing both tables at once.
      std::unreachable();
    };
    // emplace keeps the entry already there, so if a variable and a field key ever matched
    // ignoring case, the variable would win.
    for (const auto& v : kDimVars) m.emplace(v.dim, slot(v.field));
    for (std::size_t i = 0; i < kFields.size(); ++i) m.emplace(kFields[i].key, static_cast<std::uint8_t>(i));
    return m;
  }();
  return index;
}

// Takes either spelling in any letter case and gives the row's index in kFields, or nothing for an
// unknown key. "dimasz" and "ARROWSIZE" both give 2.
std::optional<std::size_t> find_field(std::string_view key) {
  const auto& index = field_index();
  const auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::span<const DimVar> dim_variables() { return kDimVars; }

// The view returned points at the table's literal, not at the caller's `key`, so it may be kept
// after `key` is gone.
std::optional<std::string_view> DimStyle::field_name(std::string_view key) {
  const auto i = find_field(key);
  if (!i) return std::nullopt;
  return kFields[*i].key;
}

// Starts from the "Standard" defaults and replaces only what differs. A changed default in
// DimStyle therefore changes this preset too, unless the member is set here.
DimStyle DimStyle::iso25() {
  DimStyle s;
  s.name = "ISO-25";
  s.arrow_size = 2.5;
  s.ext_offset = 0.625;
  s.ext_extend = 1.25;
  s.text_height = 2.5;
  s.text_gap = 0.625;
  s.decimals = 2;
  s.text_above = 1;
  s.text_inside_horizontal = false;
  s.text_outside_horizontal = false;
  s.center_mark = 2.5;
  s.zero_suppression = 8;
  s.baseline_spacing = 3.75;
  s.force_line_inside = true;
  s.tol_just = 0;
  return s;
}

// [SECTION] JSON

template <class V>
void visit_fields(V& v, const DimStyle& s) {
  // Hands the fields over in table order, each with its own C++ type, so V needs a `field` that
  // accepts all six. Reordering kFields reorders whatever V writes.
  for (const auto& f : kFields) {
    switch (f.type) {
      case DimType::Real:
        v.field(f.key, s.*f.real);
        break;
      case DimType::U8:
        v.field(f.key, s.*f.u8);
        break;
      case DimType::I16:
        v.field(f.key, s.*f.i16);
        break;
      case DimType::Flag:
        v.field(f.key, s.*f.flag);
        break;
      case DimType::Text:
        v.field(f.key, s.*f.text);
        break;
      case DimType::Colour:
        v.field(f.key, s.*f.colour);
        break;
    }
  }
}

std::string to_json_text(const DimStyle& style) { return detail::record_text(style); }
JsonValue to_json_value(const DimStyle& style) { return detail::record_tree(style); }

// The field list is bound to the members of the local style, which begins with the "Standard"
// values; that is where the value of an absent key comes from. Pushing in table order gives the
// positions of the array form. The rows' ranges are not consulted here: they apply to overrides.
JsonResult<DimStyle> read_dim_style(JsonReader& r) {
  DimStyle s;
  std::vector<JsonField> fields;
  fields.reserve(kFields.size());
  for (const auto& f : kFields) {
    switch (f.type) {
      case DimType::Real:
        fields.push_back(json_field(f.key, s.*f.real, JsonPresence::Default));
        break;
      case DimType::U8:
        fields.push_back(json_field(f.key, s.*f.u8, JsonPresence::Default));
        break;
      case DimType::I16:
        fields.push_back(json_field(f.key, s.*f.i16, JsonPresence::Default));
        break;
      case DimType::Flag:
        fields.push_back(json_field(f.key, s.*f.flag, JsonPresence::Default));
        break;
      case DimType::Text:
        fields.push_back(json_field(f.key, s.*f.text, JsonPresence::Default));
        break;
      case DimType::Colour:
        fields.push_back(json_field(f.key, s.*f.colour, JsonPresence::Default));
        break;
    }
  }
  // On an error the partly filled local style is dropped, and the caller gets the error alone.
  if (auto ok = read_struct(r, "DimStyle", fields); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// [SECTION] Overrides
//
// The rules are those of writing the style as its JSON object, putting the
// coerced value in place of the field's and reading the object back: a value
// the reader would refuse (a text or null in a real field, an integer out of
// an integer field's range) refuses the key, and while any real field of the
// style is not finite (written as null) nothing reads back, so every key is
// refused except one that makes that field finite again.

namespace {

bool in_range(Range range, double v) {
  switch (range) {
    case Range::Any:
      return true;
    case Range::NotNegative:
      return !(v < 0);
    case Range::Positive:
      return v > 0;
    case Range::JogAngle:
      return !(v < 5 || v > 90);
    case Range::AtMost3:
      return !(v > 3);
    case Range::AtMost2:
      return !(v > 2);
    case Range::Lineweight:
      return !(v < -3 || v > 211);
  }
  std::unreachable();
}

// A finite real parsed from trimmed text; nothing when the text is no number
// or the number is not finite.
struct ParsedText {
  // Together the two members tell three cases apart: no number, a number that is not finite, and a
  // finite one. The i16 handler needs the difference, since it tries only the first case as a word
  // such as "bylayer".
  bool is_number = false;  // the text reads as a number
  std::optional<double> finite;
};

ParsedText parse_text_number(std::string_view s) {
  const auto v = parse_real(trim_white_space(s));
  if (!v) return {};
  if (!std::isfinite(*v)) return {true, std::nullopt};
  return {true, *v};
}

double round_clamp(double v, double lo, double hi) { return std::clamp(std::round(v), lo, hi); }

// Applies a run of overrides to one style. The handlers work out and check the new value before
// they assign, which is what leaves the style untouched by a refused key. The count of non-finite
// reals is taken once, at construction, so the style must not be changed by other means while an
// applier is in use.
class OverrideApplier {
 public:
  explicit OverrideApplier(DimStyle& s) : s_(s) {
    for (const auto& f : kFields) {
      if (f.type == DimType::Real && !std::isfinite(s_.*f.real)) ++non_finite_;
    }
  }

  // True when the key was applied.
  bool apply(std::string_view key, const JsonValue& value) {
    const auto i = find_field(key);
    if (!i || *i == kNameField) return false;
    const DimFieldDef& f = kFields[*i];
    // The other types are gated by readable() here, while Real does its own check, because a real
    // override may be the very one that repairs the style.
    switch (f.type) {
      case DimType::Real:
        return real(f, value);
      case DimType::U8:
        return readable() && u8(f, value);
      case DimType::I16:
        return readable() && i16(f, value);
      case DimType::Flag:
        return readable() && flag(f, value);
      case DimType::Text:
        return readable() && text(f, value);
      case DimType::Colour:
        return readable() && colour(f, value);
    }
    std::unreachable();
  }

 private:
  bool readable() const noexcept { return non_finite_ == 0; }

  bool real(const DimFieldDef& f, const JsonValue& value) {
    // A non-finite real counts as null in the JSON form, and a null field takes neither a boolean
    // nor a text, though a finite one takes both.
    const bool was_null = !std::isfinite(s_.*f.real);
    double x = 0;
    if (const JsonNumber* n = value.if_number()) {
      x = n->as_f64();
    } else if (was_null) {
      return false;  // a null field takes only numbers
    } else if (const bool* b = value.if_bool()) {
      x = *b ? 1 : 0;
    } else if (const std::string* t = value.if_string()) {
      const ParsedText p = parse_text_number(*t);
      if (!p.finite) return false;
      x = *p.finite;
    } else {
      return false;
    }
    if (!in_range(f.range, x)) return false;
    // The write must leave no non-finite real behind. With `scale` and `text_gap` both NaN the
    // count is 2, so setting `scale` leaves 2 - 1 = 1 and is refused. With `scale` alone it leaves
    // 0 and is applied.
    if (non_finite_ - (was_null ? 1 : 0) != 0) return false;
    s_.*f.real = x;
    // Lowering the count lets the later keys of the same run through. Keys that came earlier stay
    // refused: with a NaN `scale`, "arrowSize" fails before "scale" repairs the style.
    if (was_null) --non_finite_;
    return true;
  }

  // Texts and numbers differ on purpose of the rules above: the text "300" is clamped to 255,
  // while the integer 300 is refused. A number that as_u64 cannot give is rounded and clamped
  // instead.
  bool u8(const DimFieldDef& f, const JsonValue& value) {
    double x = 0;
    if (const bool* b = value.if_bool()) {
      x = *b ? 1 : 0;
    } else if (const std::string* t = value.if_string()) {
      const ParsedText p = parse_text_number(*t);
      if (!p.finite) return false;
      x = round_clamp(*p.finite, 0, 255);
    } else if (const JsonNumber* n = value.if_number()) {
      if (const auto u = n->as_u64()) {
        if (*u > 255) return false;  // refused by the range rule or by the reader
        x = static_cast<double>(*u);
      } else {
        x = round_clamp(n->as_f64(), 0, 255);
      }
    } else {
      return false;
    }
    // The range is tested after clamping. For `fit`, at most 3, the text "7" is refused but "-1"
    // has become 0 and is applied.
    if (!in_range(f.range, x)) return false;
    s_.*f.u8 = static_cast<std::uint8_t>(x);
    return true;
  }

  // Serves the two lineweight fields, which is why the clamp bounds are -3 and 211. The text "250"
  // is clamped to 211, whereas the integer 250 is kept as it is and then refused by the range
  // test.
  bool i16(const DimFieldDef& f, const JsonValue& value) {
    double x = 0;
    if (const bool* b = value.if_bool()) {
      x = *b ? 1 : 0;
    } else if (const std::string* t = value.if_string()) {
      const ParsedText p = parse_text_number(*t);
      if (p.is_number) {
        if (!p.finite) return false;
        x = round_clamp(*p.finite, -3, 211);
      } else {
        // Only text that is no number gets here. The words are matched trimmed and in any letter
        // case, so " ByLayer " gives -1.
        const std::string word = ascii_lowercase(trim_white_space(*t));
        if (word == "bylayer") {
          x = -1;
        } else if (word == "byblock") {
          x = -2;
        } else if (word == "default") {
          x = -3;
        } else {
          return false;
        }
      }
    } else if (const JsonNumber* n = value.if_number()) {
      if (n->is_integer()) {
        if (const auto i = n->as_i64()) {
          x = static_cast<double>(*i);
        } else {
          return false;  // above the signed range: far out of the lineweights
        }
      } else {
        x = round_clamp(n->as_f64(), -3, 211);
      }
    } else {
      return false;
    }
    if (!in_range(f.range, x)) return false;
    // The cast relies on the Lineweight range that both I16 rows carry. A row with Range::Any
    // would let a large integer reach it, and casting a double that does not fit is undefined.
    s_.*f.i16 = static_cast<std::int16_t>(x);
    return true;
  }

  // A text is never refused: the four words listed, in any letter case, give true, and any other
  // text gives false. The text is not trimmed, so " on" gives false. A number is true unless it is
  // zero, and null, arrays and objects are refused.
  bool flag(const DimFieldDef& f, const JsonValue& value) {
    if (const bool* b = value.if_bool()) {
      s_.*f.flag = *b;
    } else if (const JsonNumber* n = value.if_number()) {
      s_.*f.flag = n->as_f64() != 0;
    } else if (const std::string* t = value.if_string()) {
      const std::string word = ascii_lowercase(*t);
      s_.*f.flag = word == "1" || word == "on" || word == "yes" || word == "true";
    } else {
      return false;
    }
    return true;
  }

  bool text(const DimFieldDef& f, const JsonValue& value) {
    if (const std::string* t = value.if_string()) {
      s_.*f.text = *t;
      return true;
    }
    if (value.is_number()) {
      // A number is stored as its JSON text, so 12 becomes "12". Booleans and null are refused.
      s_.*f.text = to_json(value);
      return true;
    }
    return false;
  }

  bool colour(const DimFieldDef& f, const JsonValue& value) {
    if (const JsonNumber* n = value.if_number()) {
      const auto i = n->as_i64();
      // The test of `i` has to come before it is dereferenced. Fractions and integers outside the
      // signed 16-bit range are refused.
      if (!n->is_integer() || !i || *i < -32768 || *i > 32767) return false;
      if (*i == 0) {
        s_.*f.colour = Color::by_block();
      } else if (*i >= 1 && *i <= 255) {
        s_.*f.colour = Color::from_index(static_cast<std::uint8_t>(*i));
      } else {
        // What is left is the negative numbers and those above 255, so 256 and -1 both mean by
        // layer.
        s_.*f.colour = Color::by_layer();
      }
      return true;
    }
    if (const std::string* t = value.if_string()) {
      const auto c = Color::parse(*t);
      if (!c) return false;
      s_.*f.colour = *c;
      return true;
    }
    if (value.is_object() || value.is_array()) {
      auto c = read_json_value(value, color::read_color);
      if (!c) return false;
      s_.*f.colour = *c;
      return true;
    }
    return false;
  }

  DimStyle& s_;
  // The number of real fields of `s_` that are NaN or infinite; while it is above 0, readable() is
  // false.
  int non_finite_ = 0;
};

}  // namespace

std::vector<std::string> DimStyle::apply_fields(const DimOverrides& overrides) {
  std::vector<std::string> refused;
  // One applier serves the whole run, so a key that repairs a non-finite field helps those after
  // it. When both spellings of a field are given, both are applied and the later wins: "DIMSCALE"
  // sorts before "scale", as capitals come first in byte order, so the value of "scale" stays.
  OverrideApplier applier(*this);
  for (const auto& [key, value] : overrides) {
    if (!applier.apply(key, value)) refused.push_back(key);
  }
  return refused;
}

std::vector<std::string> DimStyle::apply_fields(const JsonObject& overrides) {
  // Pointers are sorted rather than members, which leaves the caller's object in its own order and
  // copies no values.
  std::vector<const JsonMember*> members;
  members.reserve(overrides.size());
  for (const auto& m : overrides) members.push_back(&m);
  if (!overrides.is_sorted()) {
    // The sort is stable so that members with equal keys keep their order in the object, and the
    // last of them decides the value.
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
  }
  std::vector<std::string> refused;
  OverrideApplier applier(*this);
  for (const JsonMember* m : members) {
    if (!applier.apply(m->key, m->value)) refused.push_back(m->key);
  }
  return refused;
}

// Works on a copy, so the named style that other dimensions draw with is not changed. With no
// overrides the applier's scan of the real fields is skipped.
DimStyle DimStyle::with_overrides(const DimOverrides& overrides) const {
  DimStyle out = *this;
  if (!overrides.empty()) (void)out.apply_fields(overrides);
  return out;
}

// [SECTION] Moved text

void DimStyle::follow_text(Dimension& dim, double fallback_scale) const {
  // Finds the unit direction (dx, dy) of the dimension line, takes the text's offset from the line
  // back off the text centre, and shifts `defpt` at right angles to the line until the line passes
  // through the point found. Dimensions other than linear and aligned return unchanged, as does
  // one whose text was not placed by hand.
  if (text_move != 0 || !dim.user_text_pos) return;
  double dx = 0;
  double dy = 0;
  if (const auto* lin = std::get_if<DimKind::Linear>(&dim.kind.v)) {
    dx = std::cos(lin->rotation);
    dy = std::sin(lin->rotation);
  } else if (std::holds_alternative<DimKind::Aligned>(dim.kind.v)) {
    const double ex = dim.p14.x - dim.p13.x;
    const double ey = dim.p14.y - dim.p13.y;
    const double len = std::hypot(ex, ey);
    // Points closer together than this give no usable direction; (0, 0) is left in place and the
    // check below returns before anything is moved.
    if (len > 1e-9) {
      dx = ex / len;
      dy = ey / len;
    }
  } else {
    return;
  }
  if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;

  // The style's own scale comes first, then the fallback, and 1 when neither is finite and above
  // 0.
  double k = 1;
  if (std::isfinite(scale) && scale > 0) {
    k = scale;
  } else if (std::isfinite(fallback_scale) && fallback_scale > 0) {
    k = fallback_scale;
  }

  // Upward normal of the reading direction (left to right, bottom to top).
  const bool up = std::abs(dx) > 1e-9 ? dx > 0 : dy > 0;
  // Both senses of a line give the same normal: directions (1, 0) and (-1, 0) give (0, 1), and (0,
  // 1) and (0, -1) give (-1, 0). The 1e-9 margin makes a rotation of 90 degrees, whose cosine is
  // not quite 0, count as vertical.
  const double ux = up ? -dy : dy;
  const double uy = up ? dx : -dx;

  double ox = 0;
  double oy = 0;
  if (text_above == 0) {
    // Centred text is offset only by `text_vertical_pos`, in text heights; at 0 the line goes
    // through the middle of the text.
    const double t = k * text_height * text_vertical_pos;
    ox = t * ux;
    oy = t * uy;
  } else {
    // The distance from the line to the text's centre: the gap plus half the text height, both
    // scaled. The sign of `text_gap` is dropped, so a negative gap spaces the text like a positive
    // one.
    const double g = k * std::abs(text_gap) + text_height * k * 0.5;
    if (text_above == 2) {
      // The cross product's sign tells on which side of `p13` the dimension line lies, and the
      // offset is taken to that same side, so the text sits beyond the line as seen from `p13`.
      const double c = dx * (dim.defpt.y - dim.p13.y) - dy * (dim.defpt.x - dim.p13.x);
      ox = c >= 0 ? g * -dy : g * dy;
      oy = c >= 0 ? g * dx : g * -dx;
    } else if (text_above == 4) {
      ox = -g * ux;
      oy = -g * uy;
    } else {
      ox = g * ux;
      oy = g * uy;
    }
  }
  const double px = dim.text_mid.x - ox;
  const double py = dim.text_mid.y - oy;
  // The signed distance from `defpt` to the wanted line, measured across it; movement along the
  // line is left out. With the ISO-25 values, direction (1, 0), `defpt` (10, 5) and text at (4,
  // 8), the offset is 0.625 + 1.25 = 1.875, the line belongs at y = 6.125, m is 1.125 and `defpt`
  // becomes (10, 6.125).
  const double m = dx * (py - dim.defpt.y) - dy * (px - dim.defpt.x);
  const double mx = -dy * m;
  const double my = dx * m;
  // Both shifts are checked before either is added, so a NaN or an overflow leaves `defpt` whole
  // instead of half moved.
  if (!std::isfinite(mx) || !std::isfinite(my)) return;
  dim.defpt.x += mx;
  dim.defpt.y += my;
}

}  // namespace kavrel::doc
