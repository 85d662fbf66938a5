// Common entity properties, object coordinates and angle normalisation.
#include "io/dxf_read/common.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "geom/mat.hpp"

namespace kavrel::io::dxf_read {

namespace {

doc::Color color_of(std::int64_t v) {
  if (v < 0) return doc::Color::by_layer();
  const std::uint64_t w = static_cast<std::uint64_t>(v) & 0xFFFFu;
  if (w == 0) return doc::Color::by_block();
  if (w <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(w));
  return doc::Color::by_layer();
}

doc::Color true_color_of(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  return doc::Color::from_rgb({static_cast<std::uint8_t>((u >> 16) & 0xFF), static_cast<std::uint8_t>((u >> 8) & 0xFF),
                               static_cast<std::uint8_t>(u & 0xFF)});
}

doc::Lineweight lineweight_of(std::int64_t v) {
  const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu));
  if (x == -3) return doc::Lineweight::default_weight();
  if (x == -2) return doc::Lineweight::by_block();
  if (x >= 0 && x <= 211) return doc::Lineweight::mm100(static_cast<std::uint16_t>(x));
  return doc::Lineweight::by_layer();
}

doc::Transparency transparency_of(std::int64_t v) {
  const std::uint32_t low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
  const std::uint32_t t = low >> 24;
  const std::uint32_t a = low & 0xFFu;
  if (t == 2) {
    const std::uint32_t p = 100 - (a * 100 + 127) / 255;
    return doc::Transparency::percent(static_cast<std::uint8_t>(p > 90 ? 90 : p));
  }
  if (t == 1) return doc::Transparency::by_block();
  return doc::Transparency::by_layer();
}

}  // namespace

doc::Common common(std::span<const dxf::Tag> tags, CommonWalk* walk) {
  // One pass keeps the first group of each code this reader wants.
  const dxf::Tag* layer = nullptr;
  const dxf::Tag* linetype = nullptr;
  const dxf::Tag* aci = nullptr;
  const dxf::Tag* rgb = nullptr;
  const dxf::Tag* weight = nullptr;
  const dxf::Tag* ltscale = nullptr;
  const dxf::Tag* invisible = nullptr;
  const dxf::Tag* transparency = nullptr;
  const dxf::Tag* thickness = nullptr;
  const dxf::Tag* ex = nullptr;
  const dxf::Tag* ey = nullptr;
  const dxf::Tag* ez = nullptr;
  const dxf::Tag* paper = nullptr;
  // The linetype scale belongs to the entity's common part: a 48 after the
  // kind's own subclass marker is something else (an MTEXT's column width).
  bool own_part = false;
  for (const dxf::Tag& t : tags) {
    if (t.code == 100 && !own_part) {
      const auto m = t.value.text_if();
      if (m && !type_is(*m, "AcDbEntity")) own_part = true;
    }
    const dxf::Tag** slot = nullptr;
    switch (t.code) {
      case 8: slot = &layer; break;
      case 6: slot = &linetype; break;
      case 62: slot = &aci; break;
      case 420: slot = &rgb; break;
      case 370: slot = &weight; break;
      case 48: slot = own_part ? nullptr : &ltscale; break;
      case 60: slot = &invisible; break;
      case 440: slot = &transparency; break;
      case 39: slot = &thickness; break;
      case 210: slot = &ex; break;
      case 220: slot = &ey; break;
      case 230: slot = &ez; break;
      case 67: slot = &paper; break;
      default: break;
    }
    if (slot != nullptr && *slot == nullptr) *slot = &t;
  }
  if (walk != nullptr) walk->paper = paper;

  doc::Common c;
  // Interned from the group's own text: nearly every entity names its
  // layer, and a string made of it first would only be copied and dropped.
  const auto name_of = [](const dxf::Tag& t, doc::SharedName& into) {
    if (const auto text = t.value.text_if()) {
      into = *text;
    } else {
      into = t.str();
    }
  };
  if (layer) name_of(*layer, c.layer);
  if (linetype) name_of(*linetype, c.linetype);
  if (aci) c.color = color_of(aci->value.as_i64());
  if (rgb) c.color = true_color_of(rgb->value.as_i64());
  if (weight) c.lineweight = lineweight_of(weight->value.as_i64());
  if (ltscale) {
    const double s = ltscale->f64();
    c.ltscale = s > 0 ? s : 1.0;
  }
  if (invisible) c.visible = invisible->value.as_i64() != 1;
  if (transparency) c.transparency = transparency_of(transparency->value.as_i64());
  if (thickness) c.set_thickness(thickness->f64());
  // Without extrusion groups the default stands: most entities then hold no
  // box of rare properties at all.
  if (ex || ey || ez) c.set_extrusion({ex ? ex->f64() : 0.0, ey ? ey->f64() : 0.0, ez ? ez->f64() : 1.0});
  return c;
}

geom::Vec3 ocs_n(geom::Vec3 n, geom::Vec3 p) noexcept {
  if (std::abs(n.z - 1) < 1e-12 && std::abs(n.x) < 1e-12 && std::abs(n.y) < 1e-12) return p;
  // The arbitrary-axis matrix is affine (last row 0 0 0 1), so w is 1.
  return geom::Mat4::ocs(n).apply(p);
}

double normalize_angle(double a) noexcept {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTau);
  if (r < 0) r += kTau;
  if (!(r < kTau)) return 0;
  return r;
}

}  // namespace kavrel::io::dxf_read
