// Installed fonts the tests use (fonts-dejavu-core, fonts-droid-fallback,
// fonts-noto-mono, fonts-urw-base35).
#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fonts/shaped.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::fonts::test {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
inline const char* const kNotoMono = "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf";
inline const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The package that installs each test font, for the message when one is
// missing.
inline const char* font_package(const std::string& path) {
  if (path.find("/dejavu/") != std::string::npos) return "fonts-dejavu-core";
  if (path.find("/droid/") != std::string::npos) return "fonts-droid-fallback";
  if (path.find("/noto/") != std::string::npos) return "fonts-noto-mono";
  return "fonts-urw-base35";
}

inline FontBytes read_font(const std::string& path) {
  if (!std::ifstream(path, std::ios::binary)) return nullptr;
  return std::make_shared<const FontFile>(kavrel::test::file_octets(path));
}

// One shared copy for the whole test run, as the program keeps its fonts.
inline const FontBytes& dejavu_sans() {
  static const FontBytes bytes = read_font(kDejaVuSans);
  return bytes;
}

}  // namespace kavrel::fonts::test

#include <gtest/gtest.h>

namespace kavrel::fonts::test {

// The bytes of an installed test font; when it is missing the test fails
// with the package to install (the caller then stops on a null result).
inline FontBytes require_font(const std::string& path) {
  FontBytes bytes = read_font(path);
  if (bytes && !bytes->empty()) return bytes;
  ADD_FAILURE() << "test font " << path << " is missing: install " << font_package(path)
                << " (tools/setup)";
  return nullptr;
}

// Polylines equal point by point within a tolerance.
inline ::testing::AssertionResult near(std::span<const Vec2> a, std::span<const Vec2> b, double tol = 1e-9) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::abs(a[i].x - b[i].x) <= tol && std::abs(a[i].y - b[i].y) <= tol))
      return ::testing::AssertionFailure() << "point " << i << ": (" << a[i].x << ", " << a[i].y
                                           << ") vs (" << b[i].x << ", " << b[i].y << ")";
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult near(std::span<const Vec2> a, const Polyline& b, double tol = 1e-9) {
  return near(a, std::span<const Vec2>(b), tol);
}
inline ::testing::AssertionResult near(const Polyline& a, const Polyline& b, double tol = 1e-9) {
  return near(std::span<const Vec2>(a), std::span<const Vec2>(b), tol);
}

}  // namespace kavrel::fonts::test
