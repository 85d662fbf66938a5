// TEXT, ATTDEF and ATTRIB records. Mirrored text (extrusion down -Z) is
// brought to world space here once, so that nothing downstream has to know
// about object coordinates of text.
#include "io/dxf_read/text.hpp"

#include <algorithm>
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
bool mirrored(const T& r) {
  const dxf::Tag* z = r.first(230);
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
  const T r(tags);
  std::int64_t h = r.i64(72);
  if (h < 0 || h > 5) h = 0;
  std::int64_t v = r.has(73) ? r.i64(73) : r.i64(74);
  if (v < 1 || v > 3) v = 0;
  const bool plain = h == 0 && v == 0;
  std::optional<geom::Vec3> align;
  if (r.has(11)) align = r.p(11);

  doc::Text t;
  t.height = r.has(40) ? std::max(r.f64(40), 1e-9) : 0.2;
  t.value = r.str(1);
  t.rotation = r.f64(50) * kDegToRad;
  t.width_factor = r.f64(41, 1.0);
  t.oblique = r.f64(51) * kDegToRad;
  t.style = r.str(7, "Standard");
  t.valign = static_cast<doc::VAlign>(v);
  t.halign = static_cast<doc::HAlign>(h);
  const std::int64_t generation = r.i64(71);
  t.backward = (generation & 2) != 0;
  t.upside_down = (generation & 4) != 0;

  if (!mirrored(r)) {
    t.insert = r.p(10);
    if (align && !plain) t.align_pt = align;
    return t;
  }
  const geom::Vec3 n = r.p(210);
  const geom::Vec3 w10 = ocs_n(n, r.p(10));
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
  if (!mirrored(r)) a.extrusion = c.extrusion();
  return a;
}

}  // namespace kavrel::io::dxf_read
