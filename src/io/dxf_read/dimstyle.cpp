// DIMSTYLE records: the group code table of dimension variables, their
// decoding by kind, and the style built from them and from the program's
// own DIMVARS list.
#include "io/dxf_read/dimstyle.hpp"

#include <array>
#include <cmath>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "io/dxf_ext.hpp"

namespace kavrel::io::dxf_read {

namespace {

// One line of the dimension variable table: the group code that carries the value, the JSON field
// it fills, and the rule decode() applies to it.
struct Row {
  std::int32_t code;
  std::string_view field;
  DimValueKind kind;
};

using K = DimValueKind;
// The size must equal the number of rows: with fewer rows the array is padded with zeroed ones,
// and dim_row(0) would then find a row with an empty field name. Codes are distinct, so the order
// of rows changes no answer. Group 287 has no row because it fills two fields and goes through
// set_old_fit().
constexpr std::array<Row, 67> kRows = {{
    {3, "post", K::Text},
    {4, "altPost", K::Text},
    {40, "scale", K::Real},
    {41, "arrowSize", K::Real},
    {42, "extOffset", K::Real},
    {43, "baselineSpacing", K::Real},
    {44, "extExtend", K::Real},
    {45, "round", K::Real},
    {46, "dimLineExtend", K::Real},
    {47, "tolPlus", K::Real},
    {48, "tolMinus", K::Real},
    {140, "textHeight", K::Real},
    {141, "centerMark", K::Real},
    {142, "tickSize", K::Real},
    {143, "altFactor", K::Real},
    {144, "linearFactor", K::Real},
    {146, "tolScale", K::Real},
    {147, "textGap", K::Real},
    {148, "altRound", K::Real},
    {71, "tolerance", K::Flag},
    {72, "limits", K::Flag},
    {73, "textInsideHorizontal", K::Flag},
    {74, "textOutsideHorizontal", K::Flag},
    {75, "suppressExt1", K::Flag},
    {76, "suppressExt2", K::Flag},
    {77, "textAbove", K::Integer},
    {78, "zeroSuppression", K::Integer},
    {170, "alt", K::Flag},
    {171, "altDecimals", K::Integer},
    {176, "dimLineColor", K::Colour},
    {177, "extLineColor", K::Colour},
    {178, "textColor", K::Colour},
    {179, "angularDecimals", K::Integer},
    {271, "decimals", K::Integer},
    {272, "tolDecimals", K::Integer},
    {273, "altUnit", K::Integer},
    {275, "angularUnit", K::Integer},
    {276, "fractionFormat", K::Integer},
    {277, "linearUnit", K::Integer},
    {278, "decimalSeparator", K::Character},
    {280, "textJust", K::Integer},
    {284, "tolZeroSuppression", K::Integer},
    {285, "altZeroSuppression", K::Integer},
    {340, "textStyle", K::TextStyle},
    {342, "arrowBlock", K::Block},
    {343, "arrowBlock1", K::Block},
    {344, "arrowBlock2", K::Block},
    {49, "fixedExtLength", K::Real},
    {50, "jogAngle", K::Angle},
    {79, "angularZeroSuppression", K::Integer},
    {90, "arcSymbol", K::Integer},
    {145, "textVerticalPos", K::Real},
    {172, "forceLineInside", K::Flag},
    {174, "textInside", K::Flag},
    {175, "suppressOutsideArrows", K::Flag},
    {279, "textMove", K::Integer},
    {281, "suppressDim1", K::Flag},
    {282, "suppressDim2", K::Flag},
    {283, "tolJust", K::Integer},
    {289, "fit", K::Integer},
    {290, "fixedExt", K::Flag},
    {341, "leaderArrowBlock", K::Block},
    {345, "dimLinetype", K::Linetype},
    {346, "extLinetype1", K::Linetype},
    {347, "extLinetype2", K::Linetype},
    {371, "dimLineweight", K::Integer},
    {372, "extLineweight", K::Integer},
}};

// Release 13 and 14 files give fit and text movement in one variable
// (DIMFIT, group 287), which later files split in two: 0 to 3 choose what
// moves out of a narrow space with the text staying put, 4 moves the text
// alone with a leader, 5 without one. Fields the record gives in the later
// form stand.
constexpr std::int32_t kOldFit = 287;

// Call this after all other groups are read, since it fills only fields that are still absent. A
// value outside 0 to 5 changes nothing.
void set_old_fit(std::int64_t v, JsonObject& fields) {
  if (v < 0 || v > 5) return;
  if (v <= 3 && !fields.contains("fit")) fields.set("fit", JsonValue(v));
  // With v = 2, fit becomes 2 and textMove 0; with v = 4 or 5, textMove becomes 1 or 2 and fit is
  // left alone.
  if (!fields.contains("textMove")) fields.set("textMove", JsonValue(std::int64_t{v <= 3 ? 0 : v - 3}));
}

// The handle goes through handle_key() so that it has the form of the map's keys.
std::optional<JsonValue> resolve(const dxf::Tag& t, const std::unordered_map<std::string, std::string>& map) {
  const auto it = map.find(dxf_ext::handle_key(t.str()));
  if (it == map.end()) return std::nullopt;
  return JsonValue(it->second);
}

}  // namespace

// The returned field views a string literal, so it stays valid for the whole run.
std::optional<DimRow> dim_row(std::int32_t code) noexcept {
  for (const Row& r : kRows) {
    if (r.code == code) return DimRow{r.field, r.kind};
  }
  return std::nullopt;
}

// An empty result tells both readers to leave the field unset, which differs from a decoded zero
// or false.
std::optional<JsonValue> decode(DimValueKind kind, const dxf::Tag& t, const Rx& rx) {
  switch (kind) {
    case DimValueKind::Real:
      return JsonValue(t.f64());
    case DimValueKind::Integer:
      return JsonValue(t.value.as_i64());
    case DimValueKind::Flag:
      return JsonValue(t.value.as_i64() != 0);
    case DimValueKind::Text:
      return JsonValue(t.str());
    case DimValueKind::Colour: {
      const std::int64_t v = t.value.as_i64();
      // Beyond the signed 16-bit range the value is dropped. Within it, 256 and negative numbers
      // such as -7 end up as "ByLayer".
      if (v < -32768 || v > 32767) return std::nullopt;
      if (v == 0) return JsonValue("ByBlock");
      if (v >= 1 && v <= 255) return JsonValue(v);
      return JsonValue("ByLayer");
    }
    case DimValueKind::Character: {
      const std::int64_t v = t.value.as_i64();
      // The range is checked on the 64-bit value before it is narrowed to char32_t. Surrogates and
      // values past the last Unicode code point are refused because UTF-8 cannot encode them; 44
      // gives ",".
      if (v < 32 || (v >= 127 && v <= 159) || v >= 0x110000 || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
      std::string s;
      utf8_append(s, static_cast<char32_t>(v));
      return JsonValue(std::move(s));
    }
    case DimValueKind::TextStyle:
      return resolve(t, rx.style_handles);
    case DimValueKind::Block:
      return resolve(t, rx.block_record_handles);
    case DimValueKind::Linetype:
      return resolve(t, rx.linetype_handles);
    case DimValueKind::Angle: {
      // Scaling by 1e9 before the test means an overflow of the product also yields 0. A value of
      // 0.7853981633974483 comes out as exactly 45.
      const double deg = t.f64() * 57.29577951308232 * 1e9;
      if (!std::isfinite(deg)) return JsonValue(0.0);
      return JsonValue(std::round(deg) / 1e9);
    }
  }
  return std::nullopt;
}

JsonObject read_dimvar_list(std::span<const dxf::Tag> list, const Rx& rx) {
  JsonObject out;
  std::optional<std::int64_t> old_fit;
  const std::size_t n = list.size() < 8192 ? list.size() : 8192;
  // The bound i + 1 < n guarantees a value group after each code, so a lone 1070 at the end is
  // ignored.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (list[i].code != 1070) continue;
    const std::int64_t code = list[i].value.as_i64();
    if (code == kOldFit) {
      // Held back until the loop ends, because fit or textMove may still follow in the list; the
      // last 287 counts.
      old_fit = list[i + 1].value.as_i64();
      ++i;
      continue;
    }
    const auto row = dim_row(static_cast<std::int32_t>(code));
    if (!row) continue;
    if (auto v = decode(row->kind, list[i + 1], rx)) out.set(std::string(row->field), std::move(*v));
    // The value is stepped over even when it did not decode, since it may be a 1070 group itself.
    // In the pair 1070/271, 1070/4 the 4 is the number of decimals; read as a code, it would
    // select altPost.
    ++i;
  }
  if (old_fit) set_old_fit(*old_fit, out);
  return out;
}

std::optional<doc::DimStyle> read_dimstyle(std::span<const dxf::Tag> tags, const Rx& rx, bool named_arrows) {
  const dxf::Tag* name = nullptr;
  for (const dxf::Tag& t : tags) {
    if (t.code == 2) {
      name = &t;
      break;
    }
  }
  // Only the first group 2 is considered, so an empty first name rejects the record even if
  // another follows.
  if (!name || name->str().empty()) return std::nullopt;
  JsonObject fields;
  const dxf::Tag* old_fit = nullptr;
  for (const dxf::Tag& t : tags) {
    // Extended data starts at 1000 and is read separately below through xdata().
    if (t.code > 999) break;
    if (t.code == kOldFit && old_fit == nullptr) old_fit = &t;
    if (named_arrows && t.code >= 5 && t.code <= 7) {
      // An empty name is the closed filled arrow, the style's default.
      static constexpr std::string_view kNamed[] = {"arrowBlock", "arrowBlock1", "arrowBlock2"};
      // Code 6 gives index 1, arrowBlock1. The first non-empty name for each field is kept.
      const std::string_view field = kNamed[t.code - 5];
      if (!t.str().empty() && !fields.contains(field)) fields.set(std::string(field), JsonValue(t.str()));
      continue;
    }
    const auto row = dim_row(t.code);
    if (!row) continue;
    if (auto v = decode(row->kind, t, rx)) fields.set(std::string(row->field), std::move(*v));
  }
  // Resolved before the list is merged, so it yields only to the record's own fields. A 287 inside
  // the list is settled by read_dimvar_list() against that list alone.
  if (old_fit) set_old_fit(old_fit->value.as_i64(), fields);
  const JsonObject vars = read_dimvar_list(dxf_ext::xdata_list(dxf_ext::xdata(tags, "KAVREL"), "DIMVARS"), rx);
  // Merged last so that the program's own values take precedence over the record's groups.
  for (const auto& m : vars) fields.set(m.key, m.value);
  doc::DimStyle s;
  s.name = name->str();
  (void)s.apply_fields(fields);  // fields the model has no place for are dropped
  return s;
}

}  // namespace kavrel::io::dxf_read
