// Display texts of lineweights and transparencies, and the scale factor.
#include "doc/common.hpp"

#include <cmath>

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

}  // namespace kavrel::doc
