// Linetype construction from plain dash lengths.
#include "doc/linetype.hpp"

#include <utility>

namespace kavrel::doc {

Linetype Linetype::simple(std::string name, std::string description, std::span<const double> lengths) {
  Linetype lt{std::move(name), std::move(description), {}};
  lt.elements.reserve(lengths.size());
  for (double l : lengths) lt.elements.push_back(DashElement::plain(l));
  return lt;
}

}  // namespace kavrel::doc
