// Installed fonts the tests use (fonts-dejavu-core).
#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/shaped.hpp"

namespace kavrel::fonts::test {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline FontBytes read_font(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// One shared copy for the whole test run, as the program keeps its fonts.
inline const FontBytes& dejavu_sans() {
  static const FontBytes bytes = read_font(kDejaVuSans);
  return bytes;
}

}  // namespace kavrel::fonts::test

#include <gtest/gtest.h>

namespace kavrel::fonts::test {

// Polylines equal point by point within a tolerance.
inline ::testing::AssertionResult near(const Polyline& a, const Polyline& b, double tol = 1e-9) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::abs(a[i].x - b[i].x) <= tol && std::abs(a[i].y - b[i].y) <= tol))
      return ::testing::AssertionFailure() << "point " << i << ": (" << a[i].x << ", " << a[i].y
                                           << ") vs (" << b[i].x << ", " << b[i].y << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace kavrel::fonts::test
