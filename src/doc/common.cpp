// Display texts of lineweights and transparencies, and the scale factor.
#include "doc/common.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/number.hpp"

namespace kavrel::doc {

std::string Lineweight::name() const {
  switch (kind_) {
    case Kind::ByLayer:
      return "ByLayer";
    case Kind::ByBlock:
      return "ByBlock";
    case Kind::Default:
      return "Default";
    case Kind::Mm100: {
      // Integer arithmetic: the payload is exact hundredths.
      std::string out = std::to_string(width_ / 100);
      out += '.';
      const unsigned frac = width_ % 100u;
      out += static_cast<char>('0' + frac / 10);
      out += static_cast<char>('0' + frac % 10);
      out += " mm";
      return out;
    }
  }
  return {};
}

std::string Transparency::name() const {
  switch (kind_) {
    case Kind::ByLayer:
      return "ByLayer";
    case Kind::ByBlock:
      return "ByBlock";
    case Kind::Percent:
      return std::to_string(value_);
  }
  return {};
}

double AnnoScale::factor() const noexcept {
  const double f = drawing_units / paper_units;
  return std::isfinite(f) && f > 0 ? f : 1.0;
}

bool CommonRare::is_default() const noexcept {
  const auto same = [](double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  return same(thickness, 0.0) && same(extrusion.x, 0.0) && same(extrusion.y, 0.0) && same(extrusion.z, 1.0) &&
         plot_style == "ByLayer" && anno_scales.empty();
}

// A copy drops a box that holds only the defaults (one set and set back).
Common::Common(const Common& o)
    : layer(o.layer),
      linetype(o.linetype),
      color(o.color),
      lineweight(o.lineweight),
      transparency(o.transparency),
      visible(o.visible),
      ltscale(o.ltscale),
      rare_(o.rare_ && !o.rare_->is_default() ? std::make_unique<CommonRare>(*o.rare_) : nullptr) {}

Common& Common::operator=(const Common& o) {
  if (this != &o) *this = Common(o);
  return *this;
}

CommonRare& Common::rare_mut() {
  if (!rare_) rare_ = std::make_unique<CommonRare>();
  return *rare_;
}

bool operator==(const Common& a, const Common& b) {
  return a.layer == b.layer && a.color == b.color && a.linetype == b.linetype && a.lineweight == b.lineweight &&
         a.ltscale == b.ltscale && a.transparency == b.transparency && a.visible == b.visible &&
         ((!a.rare_ && !b.rare_) || a.rare() == b.rare());
}

}  // namespace kavrel::doc
