// TEXT, ATTDEF and ATTRIB records. Mirrored text (extrusion down -Z) is
// brought to world space here once, so that nothing downstream has to know
// about object coordinates of text.
#include "io/dxf_read/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

// The 230 group makes text mirrored only when it holds a finite negative
// number; a boolean or binary value never does.
bool mirrored(const dxf::Tag* z) {
  if (z == nullptr) return false;
  const auto k = z->value.kind();
  if (k == dxf::Value::Kind::Bool || k == dxf::Value::Kind::Binary) return false;
  return z->f64() < 0;
}

doc::Attrib attrib_base(const T& r) {
  doc::Attrib a;
  a.tag = r.str(2);
  a.text = text_from(r.tags());
  a.invisible = r.has(70) && (r.i64(70) & 1) != 0;
  return a;
}

}  // namespace

doc::Text text_from(std::span<const dxf::Tag> tags) {
  // One walk finds the first group of each code a text reads (the first
  // group wins, as the record cursor finds it): every TEXT and ATTRIB comes
  // here, and a dozen look-ups of their own, most of absent codes, walked
  // the record a dozen times.
  enum Slot : std::uint8_t { k1, k7, k10, k20, k30, k11, k21, k31, k40, k41, k50, k51, k71, k72, k73, k74, k210,
                             k220, k230, kSlots };
  std::array<const dxf::Tag*, kSlots> at{};
  for (const dxf::Tag& t : tags) {
    Slot s;
    switch (t.code) {
      case 1: s = k1; break;
      case 7: s = k7; break;
      case 10: s = k10; break;
      case 20: s = k20; break;
      case 30: s = k30; break;
      case 11: s = k11; break;
      case 21: s = k21; break;
      case 31: s = k31; break;
      case 40: s = k40; break;
      case 41: s = k41; break;
      case 50: s = k50; break;
      case 51: s = k51; break;
      case 71: s = k71; break;
      case 72: s = k72; break;
      case 73: s = k73; break;
      case 74: s = k74; break;
      case 210: s = k210; break;
      case 220: s = k220; break;
      case 230: s = k230; break;
      default: continue;
    }
    if (at[s] == nullptr) at[s] = &t;
  }
  const auto f64 = [&at](Slot s, double def = 0.0) { return at[s] ? at[s]->f64() : def; };
  const auto i64 = [&at](Slot s) -> std::int64_t { return at[s] ? at[s]->value.as_i64() : 0; };
  // x, y and z each from its own first group, a missing one 0.
  const auto point = [&](Slot x, Slot y, Slot z) { return geom::Vec3{f64(x), f64(y), f64(z)}; };
  std::int64_t h = i64(k72);
  if (h < 0 || h > 5) h = 0;
  std::int64_t v = at[k73] ? i64(k73) : i64(k74);
  if (v < 1 || v > 3) v = 0;
  const bool plain = h == 0 && v == 0;
  std::optional<geom::Vec3> align;
  if (at[k11]) align = point(k11, k21, k31);

  doc::Text t;
  t.height = at[k40] ? std::max(f64(k40), 1e-9) : 0.2;
  t.value = at[k1] ? at[k1]->str() : std::string();
  t.rotation = f64(k50) * kDegToRad;
  t.width_factor = f64(k41, 1.0);
  t.oblique = f64(k51) * kDegToRad;
  t.style = at[k7] ? at[k7]->str() : std::string("Standard");
  t.valign = static_cast<doc::VAlign>(v);
  t.halign = static_cast<doc::HAlign>(h);
  const std::int64_t generation = i64(k71);
  t.backward = (generation & 2) != 0;
  t.upside_down = (generation & 4) != 0;

  if (!mirrored(at[k230])) {
    t.insert = point(k10, k20, k30);
    if (align && !plain) t.align_pt = align;
    return t;
  }
  const geom::Vec3 n = point(k210, k220, k230);
  const geom::Vec3 w10 = ocs_n(n, point(k10, k20, k30));
  std::optional<geom::Vec3> w11;
  if (align) w11 = ocs_n(n, *align);
  t.rotation = normalize_angle(-t.rotation);
  const bool baseline = v == 0;
  switch (h) {
    case 0:
      t.halign = doc::HAlign::Right;
      t.insert = w10;
      t.align_pt = (!baseline && w11) ? *w11 : w10;
      break;
    case 2:
      t.halign = doc::HAlign::Left;
      t.insert = w11.value_or(w10);
      if (!baseline) t.align_pt = t.insert;
      break;
    case 1:
    case 4:
      t.insert = w10;
      t.align_pt = w11;
      break;
    default:  // aligned and fit
      t.insert = w11.value_or(w10);
      t.align_pt = w10;
      break;
  }
  return t;
}

doc::Attrib attdef(std::span<const dxf::Tag> tags) {
  const T r(tags);
  doc::Attrib a = attrib_base(r);
  a.constant = r.has(70) && (r.i64(70) & 2) != 0;
  a.prompt = r.str(3);
  return a;
}

doc::Attrib attrib(std::span<const dxf::Tag> tags, std::string_view insert_layer) {
  const T r(tags);
  doc::Attrib a = attrib_base(r);
  const doc::Common c = common(tags);
  if (r.has(8)) {
    std::string layer = r.str(8);
    if (!layer.empty() && !ascii_iequals(layer, insert_layer)) a.props.layer = std::move(layer);
  }
  if (r.has(62) || r.has(420)) a.props.color = c.color;
  if (r.has(6)) {
    std::string lt = r.str(6);
    if (!lt.empty()) a.props.linetype = std::move(lt);
  }
  if (r.has(370)) a.props.lineweight = c.lineweight;
  // Mirrored text was brought to world space above; any other plane stays
  // the attribute's own.
  if (!mirrored(r.first(230))) a.extrusion = c.extrusion();
  return a;
}

}  // namespace kavrel::io::dxf_read
