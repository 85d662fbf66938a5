// Knot vectors of Bézier chains, Bézier degree elevation and arc-length
// quadrature.
#include "geom/nurbs.hpp"

#include "geom/spline.hpp"

namespace kavrel::geom::nurbs {

std::vector<double> bezier_knots(std::span<const double> breakpoints, std::uint64_t degree) {
  std::vector<double> out;
  const std::size_t last = breakpoints.size() - 1;
  for (std::size_t i = 0; i < breakpoints.size(); ++i) {
    const std::uint64_t rep = (i == 0 || i == last) ? degree + 1 : degree;
    out.insert(out.end(), static_cast<std::size_t>(rep), breakpoints[i]);
  }
  return out;
}

}  // namespace kavrel::geom::nurbs
