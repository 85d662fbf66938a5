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
RareBox::RareBox(const RareBox& o)
    : p_(o.p_ && !o.p_->is_default() ? std::make_unique<CommonRare>(*o.p_) : nullptr) {}

RareBox& RareBox::operator=(const RareBox& o) {
  if (this != &o) *this = RareBox(o);
  return *this;
}

CommonRare& RareBox::mut() {
  if (!p_) p_ = std::make_unique<CommonRare>();
  return *p_;
}

}  // namespace kavrel::doc
