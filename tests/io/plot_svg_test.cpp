// SVG export: the exact document of small lists, framing with and without a
// window, colours, and primitives whose coordinates are not finite.
#include "io/plot/svg.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../bench/support/mixed_drawing.hpp"
#include "base/cow.hpp"
#include "base/number.hpp"
#include "doc/block.hpp"
#include "doc/layout.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "io/io.hpp"
#include "plot_test_util.hpp"
#include "support/attribute_block.hpp"
#include "support/paths.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::io::svg {
namespace {
namespace KAVREL_UNITY_ID {

using test_plot::add;
using render::DisplayList;
using render::PrimKind;

constexpr std::string_view kHead = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )";
constexpr std::string_view kRect = R"(<rect width="100%" height="100%" fill="white"/>)";

TEST(SvgExport, EmptyModelSpace) {
  const doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_EQ(export_window(d, doc::Space::model(), std::nullopt),
            std::string(kHead) + R"(1.040000 1.040000" width="1600" height="1600">)" + std::string(kRect) + "</svg>");
}

TEST(SvgExport, LineFramedByExtentsOrWindow) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {100, 50}}, {255, 0, 0});
  const std::string line =
      R"(<polyline fill="none" stroke="#ff0000" stroke-width="0.069333" stroke-linecap="round" )"
      R"(stroke-linejoin="round" points="2.000000,52.000000 102.000000,2.000000 "/>)";
  EXPECT_EQ(write_list(l, std::nullopt), std::string(kHead) + R"(104.000000 54.000000" width="1600" height="830.7692307692307">)" +
                                             std::string(kRect) + line + "</svg>");
  // An inverted window counts as none.
  EXPECT_EQ(write_list(l, geom::Bounds2{{10, 10}, {0, 0}}), write_list(l, std::nullopt));
  const std::string windowed = write_list(l, geom::Bounds2{{0, 0}, {100, 100}});
  EXPECT_NE(windowed.find(R"(viewBox="0 0 100.000000 100.000000" width="1600" height="1600")"), std::string::npos);
  EXPECT_NE(windowed.find(R"(points="0.000000,100.000000 100.000000,50.000000 ")"), std::string::npos);
}

TEST(SvgExport, KindsAndColours) {
  DisplayList l;
  add(l, PrimKind::Triangles, {{0, 0}, {10, 0}, {0, 10}, {5, 5}}, {1, 2, 3});
  add(l, PrimKind::Mask, {{0, 0}, {1, 0}, {0, 1}}, {0, 0, 0});
  add(l, PrimKind::Polyline, {{0, 0}, {10, 10}}, {9, 9, 9}, 0, /*contrast=*/true);
  add(l, PrimKind::Point, {{5, 5}}, {0, 128, 255});
  const std::string s = write_list(l, geom::Bounds2{{0, 0}, {10, 10}});
  EXPECT_NE(s.find(R"(<path fill="#010203" d="M0.000000 10.000000L10.000000 10.000000L0.000000 0.000000Z"/>)"),
            std::string::npos);
  EXPECT_NE(s.find(R"(<path fill="#ffffff" d="M0.000000 10.000000L1.000000 10.000000L0.000000 9.000000Z"/>)"),
            std::string::npos);
  EXPECT_NE(s.find(R"(stroke="#000000")"), std::string::npos);
  EXPECT_NE(s.find(R"(<circle cx="5.000000" cy="5.000000" r="0.006667" fill="#0080ff"/>)"), std::string::npos);
}

// NaN or inf would make the document malformed: such primitives are left out.
TEST(SvgExport, NonFinitePrimitivesAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {10, 10}});
  add(l, PrimKind::Polyline, {{0, 0}, {nan, 10}});
  add(l, PrimKind::Triangles, {{0, 0}, {inf, 0}, {0, 1}});
  add(l, PrimKind::Point, {{-inf, 0}});
  add(l, PrimKind::XLine, {{0, 0}, {nan, 1}});
  const std::string s = write_list(l, geom::Bounds2{{0, 0}, {10, 10}});
  for (const char* bad : {"nan", "NaN", "inf"}) EXPECT_EQ(s.find(bad), std::string::npos) << bad;
  EXPECT_EQ(s.find("<path"), std::string::npos);
  EXPECT_EQ(s.find("<circle"), std::string::npos);
  EXPECT_EQ(s.find("<line"), std::string::npos);
  std::size_t polylines = 0;
  for (std::size_t at = s.find("<polyline"); at != std::string::npos; at = s.find("<polyline", at + 1)) ++polylines;
  EXPECT_EQ(polylines, 1u);

  // Extents too wide for a double frame the document as an empty drawing;
  // the primitive that would overflow once framed is left out.
  DisplayList wide;
  add(wide, PrimKind::Polyline, {{1.7e308, 0}, {-1.7e308, 0}});
  add(wide, PrimKind::Polyline, {{0, 0}, {1, 1}});
  const std::string w = write_list(wide, std::nullopt);
  for (const char* bad : {"nan", "NaN", "inf"}) EXPECT_EQ(w.find(bad), std::string::npos) << bad;
  EXPECT_NE(w.find(R"(viewBox="0 0 1.040000 1.040000")"), std::string::npos);
  EXPECT_NE(w.find(R"(points="0.000000,1.000000 1.000000,0.000000 ")"), std::string::npos);
}

TEST(SvgExport, InfiniteLinesReachAcrossTheFrame) {
  DisplayList l;
  add(l, PrimKind::XLine, {{0, 5}, {1, 0}});
  add(l, PrimKind::Ray, {{5, 5}, {0, 1}});
  const std::string s = write_list(l, geom::Bounds2{{0, 0}, {10, 10}});
  // L = 2 (W + H) + |p - c| with the window: 40 + 5 for the line, 40 for the ray.
  EXPECT_NE(s.find(R"(<line x1="-45.000000" y1="5.000000" x2="45.000000" y2="5.000000")"), std::string::npos);
  EXPECT_NE(s.find(R"(<line x1="5.000000" y1="5.000000" x2="5.000000" y2="-35.000000")"), std::string::npos);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::svg

namespace kavrel::io::svg {
namespace {
namespace KAVREL_UNITY_ID {

// Six-decimal numbers must be correctly rounded, the same text as {fmt}'s
// exact formatting, also next to ties and on them (odd multiples of 1/128
// lie halfway between millionths: ties go to the even one), for negative
// zeros and large values.
TEST(SvgExport, SixDecimalFormMatchesExactFormatting) {
  std::vector<geom::Vec2> pts = {{0.0000005, 0.0000015}, {-0.0000001, 2.0000005}, {999999.9999995, 1e6 + 0.5},
                                 {-123.4565, 1e15 + 0.25}, {-0.0, 0.1234565}};
  for (int k = 1; k < 400; k += 2) pts.push_back({k / 128.0, -(999'999 + (k % 128) / 128.0)});
  std::uint64_t s = 12345;
  for (int i = 0; i < 20000; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const double mag = std::pow(10.0, static_cast<double>(s % 15) - 7.0);
    const double v = (static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5) * mag;
    const double half = std::nearbyint(v * 1e6) / 1e6 + 5e-7;  // near a tie
    pts.push_back({v, i % 2 ? half : -half});
  }
  DisplayList l;
  test_plot::add(l, PrimKind::Polyline, pts);
  // A window whose left edge is 0 and top edge 0 writes x and -y unchanged.
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  std::string want = "points=\"";
  for (const auto& p : pts) want += fmt::format("{:.6f},{:.6f} ", p.x, 0.0 - p.y);
  EXPECT_NE(doc.find(want), std::string::npos);
}

// Every width of the whole part (one to seven digits, the last when a value
// just under a million rounds up to it), the values on each side of every
// power of ten, of the rounding step into it and of values that round up to
// it, zeros of both signs, the smallest fractions and every four digits in
// each place of the whole part and of the fraction: each the same text as
// {fmt}'s exact formatting.
TEST(SvgExport, SixDecimalFormAtEveryWidth) {
  std::vector<double> values = {0.0, -0.0, 4e-7, 5e-7, 5.000000000000001e-7, 1e-6, 1.5e-6, 999999.9999994,
                                999999.9999995, 999999.99999949, 0.9999995, 0.99999949999, 123456.654321};
  for (int k = 0; k < 10'000; ++k) {
    const double fraction = ((9'999 - k) * 100 + k % 100) * 1e-6;
    values.push_back(k + fraction);
    if (k <= 100) values.push_back(k * 10'000 + 1'234 + fraction);
  }
  std::uint64_t s = 777;
  for (double ten = 1; ten <= 1e6; ten *= 10) {
    for (const double at : {ten, ten - 3e-7, ten - 5e-7, ten - 1e-6}) {
      double v = at;
      for (int i = 0; i < 4; ++i) v = std::nextafter(v, 0.0);
      for (int i = 0; i < 9; ++i, v = std::nextafter(v, 2e6)) values.push_back(v);
    }
    // Values spread over the widths below this power of ten.
    for (int i = 0; i < 500; ++i) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      values.push_back(static_cast<double>(s >> 11) / 9007199254740992.0 * ten);
    }
  }
  std::vector<geom::Vec2> pts;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    pts.push_back({i % 2 ? -v : v, i % 3 ? v : -v});
  }
  DisplayList l;
  test_plot::add(l, PrimKind::Polyline, pts);
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  std::string want = "points=\"";
  for (const auto& p : pts) want += fmt::format("{:.6f},{:.6f} ", p.x, 0.0 - p.y);
  want += "\"/>";
  const std::size_t at = doc.find("points=\"");
  ASSERT_NE(at, std::string::npos);
  const std::string got = doc.substr(at, want.size());
  EXPECT_EQ(got, want);
}

// Polylines of every length up to a dozen vertices, whose numbers take
// each width of the whole part and either sign, one of them now and then
// past ten thousand or next to a tie, and one of every whole part below ten
// thousand: each the same text as {fmt}'s exact formatting, however the
// vertices fall into runs written together.
TEST(SvgExport, PolylinesOfEveryLengthMatchExactFormatting) {
  DisplayList l;
  std::string want;
  std::uint64_t s = 4242;
  const auto next = [&] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 11;
  };
  for (int n = 1; n <= 12; ++n) {
    for (int copy = 0; copy < 40; ++copy) {
      std::vector<geom::Vec2> pts;
      want += R"(points=")";
      for (int k = 0; k < n; ++k) {
        double xy[2];
        for (double& v : xy) {
          const std::uint64_t r = next();
          v = static_cast<double>(r % 10'000'000'000) * 1e-6 / std::pow(10.0, static_cast<double>(r % 4));
          if (r % 97 == 0) v += 10'000;
          if (r % 89 == 0) v = std::nearbyint(v * 1e6) / 1e6 + 5e-7;
          if (r % 2 == 0) v = -v;
        }
        pts.push_back({xy[0], xy[1]});
        want += fmt::format("{:.6f},{:.6f} ", xy[0], 0.0 - xy[1]);
      }
      want += R"("/>)";
      add(l, PrimKind::Polyline, pts);
    }
  }
  // Every whole part below ten thousand, of either sign, in one polyline.
  std::vector<geom::Vec2> every;
  want += R"(points=")";
  for (int k = 0; k < 10'000; ++k) {
    const double v = k + ((9'999 - k) * 100 + k % 100) * 1e-6;
    every.push_back({k % 2 ? -v : v, k % 3 ? v : -v});
    want += fmt::format("{:.6f},{:.6f} ", every.back().x, 0.0 - every.back().y);
  }
  want += R"("/>)";
  add(l, PrimKind::Polyline, every);
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  std::string got;
  for (std::size_t at = doc.find(R"(points=")"); at != std::string::npos; at = doc.find(R"(points=")", at + 1)) {
    got.append(doc, at, doc.find("/>", at) + 2 - at);
  }
  EXPECT_EQ(got, want);
}

// From 1e17 on a double has no fraction: such numbers are written in their
// shortest exact form with an exponent, not hundreds of fixed digits.
TEST(SvgExport, HugeNumbersTakeTheirShortestExactForm) {
  DisplayList l;
  test_plot::add(l, PrimKind::Polyline, {{1e300, -1e300}, {-2.5e17, 1.5e200}, {99999999999999984.0, 0}});
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  EXPECT_NE(doc.find(R"(points="1e300,1e300 -2.5e17,-1.5e200 99999999999999984.000000,0.000000 ")"), std::string::npos)
      << doc;
  EXPECT_LT(doc.size(), 400u);
}

fonts::FontBytes dejavu() {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::ifstream(path, std::ios::binary)) return nullptr;
  return std::make_shared<const fonts::FontFile>(kavrel::test::file_octets(path));
}

// The document is written into room reserved from the list's extents; a
// list whose vertices lie far outside them needs more, and is still written
// whole and in order.
TEST(SvgExport, VerticesBeyondTheExtentsAreWrittenWhole) {
  DisplayList l;
  std::string want;
  for (int i = 0; i < 3000; ++i) {
    std::vector<geom::Vec2> pts;
    want += R"(points=")";
    for (int k = 0; k < 8; ++k) {
      const double x = 1e15 + i * 1000.0 + k + 0.25;
      const double y = -(2e15 + i * 7.0 + k) - 0.5;
      pts.push_back({x, y});
      want += fmt::format("{:.6f},{:.6f} ", x, 0.0 - y);
    }
    want += R"("/>)";
    add(l, PrimKind::Polyline, pts);
  }
  l.extents = {{0, -1}, {1, 0}};
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  std::string got;
  for (std::size_t at = doc.find(R"(points=")"); at != std::string::npos; at = doc.find(R"(points=")", at + 1)) {
    got.append(doc, at, doc.find("/>", at) + 2 - at);
  }
  EXPECT_EQ(got, want);
  EXPECT_TRUE(doc.ends_with("</svg>"));
}

// A document larger than the buffer it is written through reaches its sink
// in pieces of whole elements, in order, with an element larger than the
// buffer whole in one piece; a piece refused ends the writing.
TEST(SvgExport, LargeDocumentsReachTheSinkInWholePieces) {
  DisplayList l;
  std::string want;
  const auto polyline = [&](int i, int points) {
    std::vector<geom::Vec2> pts;
    want += R"(points=")";
    for (int k = 0; k < points; ++k) {
      const double x = i * 10.0 + k * 0.001;
      const double y = -(i * 3.0 + k * 0.002);
      pts.push_back({x, y});
      want += fmt::format("{:.6f},{:.6f} ", x, 0.0 - y);
    }
    want += R"("/>)";
    add(l, PrimKind::Polyline, pts);
  };
  for (int i = 0; i < 4000; ++i) polyline(i, i == 2000 ? 40'000 : 8);
  l.extents = {{0, -1}, {1, 0}};
  std::vector<std::string> pieces;
  ASSERT_TRUE(write_list(l, geom::Bounds2{{0, -1}, {1, 0}}, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  }));
  ASSERT_GT(pieces.size(), 2u);
  std::string doc;
  std::size_t largest = 0;
  for (const std::string& p : pieces) {
    EXPECT_TRUE(p.ends_with(">")) << "a piece ends inside an element";
    largest = std::max(largest, p.size());
    doc += p;
  }
  EXPECT_GT(largest, want.size() / 2) << "the long polyline came in more than one piece";
  std::string got;
  for (std::size_t at = doc.find(R"(points=")"); at != std::string::npos; at = doc.find(R"(points=")", at + 1)) {
    got.append(doc, at, doc.find("/>", at) + 2 - at);
  }
  EXPECT_EQ(got, want);
  EXPECT_TRUE(doc.starts_with(kHead));
  EXPECT_TRUE(doc.ends_with("</svg>"));

  std::size_t calls = 0;
  EXPECT_FALSE(write_list(l, std::nullopt, [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);
}

// Glyph records may come in any order; of several for one primitive the
// last stands, as if only it had been recorded.
TEST(SvgExport, GlyphRecordsInAnyOrderLastOneStanding) {
  const fonts::FontBytes font = dejavu();
  ASSERT_TRUE(font) << "fonts-dejavu-core is missing: tools/setup installs it";
  const auto glyph = [&](std::uint16_t id, std::uint32_t prim) {
    render::PlotText t;
    t.font = font;
    t.glyph = id;
    t.prim = prim;
    t.origin = {prim * 2.0, 1};
    t.x_axis = {1, 0};
    t.y_axis = {0, 1};
    return t;
  };
  DisplayList shuffled;
  for (int i = 0; i < 3; ++i) add(shuffled, PrimKind::Triangles, {{i * 2.0, 0}, {i * 2.0 + 1, 0}, {i * 2.0, 1}});
  DisplayList plain = shuffled;
  shuffled.texts = {glyph(40, 2), glyph(37, 1), glyph(36, 0), glyph(38, 0), glyph(39, 7)};
  plain.texts = {glyph(38, 0), glyph(37, 1), glyph(40, 2)};
  const std::string want = write_list(plain, std::nullopt);
  EXPECT_EQ(write_list(shuffled, std::nullopt), want);
  EXPECT_NE(want.find(R"(<use xlink:href="#g2")"), std::string::npos) << want;
  EXPECT_EQ(want.find("<path fill="), std::string::npos) << want;
}

// The transform attribute of a glyph record in the frame these tests write
// (y turned downwards about the origin).
std::string matrix_attribute(const render::PlotText& t) {
  const double m[6] = {t.x_axis.x * 1e-3, -t.x_axis.y * 1e-3, t.y_axis.x * 1e-3,
                       -t.y_axis.y * 1e-3, t.origin.x - 0.0,  0.0 - t.origin.y};
  std::string text = R"(transform="matrix()";
  for (int k = 0; k < 6; ++k) text += (k > 0 ? " " : "") + fmt_real_debug(m[k]);
  return text + ")\"/>";
}

// A glyph's matrix is written in the shortest form that reads back the same
// (the debug form: a fractional digit, an exponent at the extremes).
TEST(SvgExport, GlyphMatricesTakeTheirShortestForm) {
  const fonts::FontBytes font = dejavu();
  ASSERT_TRUE(font) << "fonts-dejavu-core is missing: tools/setup installs it";
  DisplayList l;
  std::vector<std::string> want;
  std::uint64_t s = 99;
  const auto next = [&s] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const double mag = std::pow(10.0, static_cast<double>(s % 48) - 24.0);
    return (static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5) * mag;
  };
  const std::vector<double> fixed = {0.0, -0.0, 1e16, 9999999999999998.0, 1e-4, 0.0001 * (1 - 1e-16), 2.0, -1.5e-7,
                                     123456789012345680.0, 5e-324};
  for (std::size_t i = 0; i < 600; ++i) {
    add(l, PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}});
    render::PlotText t;
    t.font = font;
    t.glyph = 36;
    t.prim = static_cast<std::uint32_t>(i);
    t.x_axis = {i < fixed.size() ? fixed[i] : next(), next()};
    t.y_axis = {next(), next()};
    t.origin = {i < fixed.size() ? fixed[i] : next(), next()};
    l.texts.push_back(t);
    want.push_back(matrix_attribute(t));
  }
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  std::size_t at = 0;
  for (const std::string& w : want) {
    at = doc.find("transform=", at);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(doc.substr(at, w.size()), w);
    ++at;
  }
}

// Glyphs in a row with the same axes (or on one level line) write the same
// matrix numbers, and axes equal in value but not in the sign of a zero do
// not, nor do lines a unit in the last place apart: each matrix is the
// shortest form of its own numbers.
TEST(SvgExport, GlyphsSharingAxesKeepTheirOwnZeros) {
  const fonts::FontBytes font = dejavu();
  ASSERT_TRUE(font) << "fonts-dejavu-core is missing: tools/setup installs it";
  struct Axes {
    geom::Vec2 x, y;
  };
  const Axes rows[] = {
      {{2.5, 0.0}, {0.0, 2.5}},   {{2.5, 0.0}, {0.0, 2.5}},  {{2.5, -0.0}, {0.0, 2.5}},
      {{2.5, -0.0}, {-0.0, 2.5}}, {{2.5, 0.0}, {0.0, 2.5}},  {{-0.0, 1.0}, {-1.0, 0.0}},
      {{0.0, 1.0}, {-1.0, 0.0}},  {{0.0, 1.0}, {-1.0, 0.0}}, {{2.5, 0.0}, {0.0, 2.5000000000000004}},
  };
  DisplayList l;
  std::vector<std::string> want;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    add(l, PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}});
    render::PlotText t;
    t.font = font;
    t.glyph = 36;
    t.prim = static_cast<std::uint32_t>(i);
    t.x_axis = rows[i].x;
    t.y_axis = rows[i].y;
    // Runs of glyphs on one level line, and lines close by.
    const double level[] = {0.5, 0.5, 0.25, 0.25, 0.5, 1e-7, 1e-7, 0.5, 0.5000000000000001};
    t.origin = {static_cast<double>(i), level[i]};
    l.texts.push_back(t);
    want.push_back(matrix_attribute(t));
  }
  const std::string doc = write_list(l, geom::Bounds2{{0, -1}, {1, 0}});
  std::vector<std::string> got;
  for (std::size_t at = doc.find("transform="); at != std::string::npos; at = doc.find("transform=", at + 1)) {
    got.push_back(doc.substr(at, doc.find("/>", at) + 2 - at));
  }
  EXPECT_EQ(got, want);
}

// The pieces a sink was handed, joined.
struct Joined {
  std::string text;
  std::size_t pieces = 0;
  Sink sink() {
    return [this](std::string_view piece) {
      text += piece;
      ++pieces;
      return true;
    };
  }
};

// A model space handed to a sink is built and written in parts of a
// thousand entities; the document is the very one its whole list writes,
// whatever lies in which part: the entity that frames it last, outline
// glyphs in a middle part only (its head names their namespace), block
// references drawn from the build's kept block lists, circles, a window.
TEST(SvgExport, ModelSpaceInPartsWritesTheWholeListsDocument) {
  struct Case {
    const char* name;
    int entities;
    bool outline_font;
    std::optional<geom::Bounds2> window;
  };
  const Case cases[] = {
      {"empty", 0, false, std::nullopt},
      {"one part", 1024, false, std::nullopt},
      {"one past a part", 1025, false, std::nullopt},
      {"stroke texts", 10'000, false, std::nullopt},
      {"outline texts in the middle part", 10'000, true, std::nullopt},
      {"window", 10'000, true, geom::Bounds2{{100, -5}, {300, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Drawing d = doc::Drawing::new_imperial();
    if (c.outline_font) {
      for (doc::TextStyle& style : d.text_styles.mut()) style.font = "DejaVuSans";
    }
    doc::Block block = doc::Block::named("B");
    for (const doc::EntityKind& kind : {doc::EntityKind(doc::Circle{{0, 0, 0}, 0.75}),
                                        doc::EntityKind(doc::Line{{-1, -1, 0}, {1, 1, 0}})}) {
      doc::Entity member;
      member.handle = d.take_handle().value();
      member.common.layer = "0";
      member.kind = kind;
      block.entities.push(std::move(member));
    }
    d.blocks.mut().insert_or_assign("B", make_cow<doc::Block>(std::move(block)));
    for (int i = 0; i < c.entities; ++i) {
      const double x = (i % 100) * 3.0, y = (i / 100) * 2.0;
      doc::Common common;
      common.color = doc::Color::from_index(1 + i % 7);
      doc::EntityKind kind = doc::Line{{x, y, 0}, {x + 2.5, y + 1.5, 0}};
      if (i % 97 == 5) kind = doc::Circle{{x, y, 0}, 1.25};
      if (i % 301 == 7) {
        doc::Insert at;
        at.block = "B";
        at.insert = {x, y, 0};
        kind = at;
      }
      if (i >= 1024 && i < 2048 && i % 10 == 0) {
        doc::Text t;
        t.insert = {x, y, 0};
        t.height = 0.8;
        t.value = "Part " + std::to_string(i);
        kind = t;
      }
      // The last entity reaches furthest: the frame depends on it.
      if (i == c.entities - 1) kind = doc::Line{{-50, -70, 0}, {x + 400, y + 90, 0}};
      ASSERT_TRUE(d.add(doc::Space::model(), common, kind));
    }
    const auto whole = export_window(d, doc::Space::model(), c.window);
    ASSERT_TRUE(whole) << whole.error().display();
    Joined parts;
    const auto written = export_window(d, doc::Space::model(), c.window, parts.sink());
    ASSERT_TRUE(written) << written.error().display();
    EXPECT_EQ(*written, parts.text.size());
    EXPECT_TRUE(parts.text == *whole) << "the document written in parts differs from the whole list's";
    if (c.outline_font) {
      EXPECT_NE(whole->find("<use xlink:href="), std::string::npos);
      EXPECT_NE(whole->find("xmlns:xlink"), std::string::npos);
    }
    if (c.entities > 4096) {
      EXPECT_GT(parts.pieces, 1u);
    }
  }
}

// Curves whose centres, chords and vertices lie inside the extents drawn
// before them while their curves reach just past (by a twentieth of the
// radius) frame the document as the whole list does.
TEST(SvgExport, ModelSpaceInPartsFramesCurvesReachingJustPast) {
  doc::LwPolyline bulged;
  bulged.vertices = {{{10, 99.5}, -0.2}, {{20, 99.5}}};  // rises 1 above its chord
  const doc::EntityKind kinds[] = {
      doc::Circle{{99, 50, 0}, 1.05},
      doc::Arc{{50, 1, 0}, 1.05, 4.2, 5.2},  // through the bottom
      bulged,
      doc::Arc{{1, 50, 0}, 1.05, 2.8, 3.5},  // through the left
  };
  for (const doc::EntityKind& kind : kinds) {
    doc::Drawing d = doc::Drawing::new_metric();
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {100, 100, 0}}));
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, kind));
    const auto whole = export_window(d, doc::Space::model(), std::nullopt);
    ASSERT_TRUE(whole);
    Joined parts;
    ASSERT_TRUE(export_window(d, doc::Space::model(), std::nullopt, parts.sink()));
    EXPECT_TRUE(parts.text == *whole) << "the document written in parts differs from the whole list's";
    EXPECT_EQ(whole->find(R"(viewBox="0 0 104.000000 104.000000")"), std::string::npos) << "framed by the line alone";
  }
}

// Real drawings of every kind (blocks, texts in the stroke font and in an
// outline font, hatches, dimensions, linetypes, leaning and wide objects)
// written in parts give the whole list's document: as read, where the
// measuring walk passes over what lies inside the extents found so far,
// and with a line across them all drawn first, past which it passes over
// every plain entity.
TEST(SvgExport, ModelSpaceInPartsPassesOverOnlyWhatCannotMoveTheFrame) {
  const char* env = std::getenv("KAVREL_CORPUS_DIR");
  if (env == nullptr || *env == 0) GTEST_SKIP() << "no corpus (set KAVREL_CORPUS_DIR)";
  const std::filesystem::path dir = std::filesystem::path(env) / "dxf";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    // A binary file holds the drawing of its ASCII twin.
    const std::string name = f.path().filename().string();
    if (f.path().extension() == ".dxf" && name.find("_binary") == std::string::npos) files.push_back(f.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 30u);
  std::size_t compared = 0;
  for (const auto& path : files) {
    for (const bool outline_font : {false, true}) {
      for (const bool across : {false, true}) {
        SCOPED_TRACE(path.filename().string() + (outline_font ? " outline font" : "") + (across ? " across" : ""));
        auto d = io::read_file(path);
        if (!d || d->model->empty()) continue;
        if (outline_font) {
          for (doc::TextStyle& style : d->text_styles.mut()) style.font = "DejaVuSans";
        }
        if (across) {
          doc::Entity line;
          line.handle = d->take_handle().value();
          line.common.layer = "0";
          line.kind = doc::Line{{-1e6, -1e6, 0}, {1e6, 1e6, 0}};
          d->model.mut().push_front(std::move(line));
        }
        const auto whole = export_window(*d, doc::Space::model(), std::nullopt);
        Joined parts;
        const auto written = export_window(*d, doc::Space::model(), std::nullopt, parts.sink());
        ASSERT_EQ(whole.has_value(), written.has_value());
        if (!whole) continue;
        EXPECT_TRUE(parts.text == *whole) << "the document written in parts differs from the whole list's";
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 4 * 30u);
}

// A model space whose block references pass the expansion limit only
// together, from different parts, is refused as its whole list is, before
// any piece reaches the sink. (The block holds an attribute definition
// alone: each copy counts, none draws, so the test stays fast.)
TEST(SvgExport, ModelSpaceInPartsIsRefusedWhenLimitsAddUpAcrossParts) {
  doc::Drawing d = doc::Drawing::new_imperial();
  kavrel::test::add_attribute_only_block(d, "B");
  const auto copies = [&](std::uint32_t cols, std::uint32_t rows) {
    doc::Insert at;
    at.block = "B";
    at.cols = cols;
    at.rows = rows;
    at.col_spacing = at.row_spacing = 1;
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, at));
  };
  copies(1000, 1500);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {1.0 * i, 1, 0}}));
  }
  copies(1000, 600);
  const auto whole = export_window(d, doc::Space::model(), std::nullopt);
  ASSERT_FALSE(whole);
  Joined parts;
  const auto written = export_window(d, doc::Space::model(), std::nullopt, parts.sink());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), whole.error().display());
  EXPECT_EQ(parts.pieces, 0u);
}

// The documents of varied drawings, pinned to the byte by their length and
// hash (taken when the writer was last changed on purpose): the fixtures'
// model spaces (written in parts and whole) and layouts (viewports, clips),
// in their own fonts and in an outline font, and the generated mixed
// drawing the large plots are measured on. A change to any number, colour,
// element or their order shows here; compare the documents themselves
// (KAVREL_SVG_PIN_OUT names a folder to write them into) to see which.
TEST(SvgExport, DocumentsOfVariedDrawingsArePinned) {
  struct Pin {
    const char* source;
    bool outline_font;
    std::uint64_t bytes;
    std::uint64_t hash;
  };
  // clang-format off
  const Pin pins[] = {
      {"codecs_2018.dxf", false, 15840, 0x65219f5edef413f6},
      {"codecs_2018.dxf", true, 21682, 0x2bdb1aab98d5a4c8},
      {"entities_2018.dxf", false, 76868, 0xfdb82efd85ecb00c},
      {"fid_mtext_columns_2000.dxf", false, 23590, 0xd7f8a0dab456243c},
      {"fid_mtext_columns_2000.dxf", true, 29118, 0x2fed03d3a6d5e300},
      {"fid_pline_widths_2000.dxf", false, 1006, 0xe3c489313f7cb7a4},
      {"fid_small_2000.dxf", false, 7256, 0xa35b6d2450e24db8},
      {"fid_small_2000.dxf", true, 11580, 0xe75a9bcafe991824},
      {"fid_stable_2018.dxf", false, 6282, 0x3912019063374b28},
      {"fid_stable_2018.dxf", true, 10626, 0x36f7064fe4683c74},
      {"fid_text_flags_2000.dxf", false, 13844, 0x154615db5a5b9798},
      {"fid_text_flags_2000.dxf", true, 18320, 0x352a3d05f46887b4},
      {"foreign_2018.dxf", false, 1116, 0x8625bebf02f05206},
      {"hatch_own_angle_2018.dxf", false, 3042170, 0x046f349c3b0b8760},
      {"kept_decimal_comma_2018.dxf", false, 13894, 0x1c0ccdf301de2d6c},
      {"kept_decimal_comma_2018.dxf", true, 19664, 0xca3efc9a7e9b3a6c},
      {"kept_tilted_attribs_2018.dxf", false, 7842, 0x57ec41cb390dca98},
      {"kept_tilted_attribs_2018.dxf", true, 12198, 0xd588f4fabff2c154},
      {"kept_vp_overrides_2018.dxf", false, 3013, 0xdb54d1d8529c9f11},
      {"kept_wipeout_2018.dxf", false, 1492, 0x2552687735f00872},
      {"kinds_2018.dxf", false, 484687, 0x3a122e505ed84e6b},
      {"kinds_2018.dxf", true, 485782, 0xd1f447789488afc0},
      {"layer_overrides_2018.dxf", false, 3641, 0x95bff29f1be543df},
      {"objects_2018.dxf", false, 4648, 0xc17cf3777af3f70c},
      {"polylines_r12.dxf", false, 12634, 0xa577f975c276a884},
      {"roundtrip_2018.dxf", false, 14784, 0xd39edda4885c8f44},
      {"roundtrip_2018.dxf", true, 23608, 0xd73658e8dda9cc90},
      {"small.dxf", false, 18760, 0x66d82e8285027f92},
      {"small_kinds.dxf", false, 552501, 0x26e977fc4562f756},
      {"small_kinds.dxf", true, 568779, 0x004bbc623c640005},
      {"tables_2018.dxf", false, 10354, 0x2d50f9afae2c571c},
      {"mixed", false, 9438666, 0x1cac313013be016f},
      {"mixed", true, 6890614, 0x3ab02146e0cbd033},
  };
  // clang-format on
  const auto drawing_of = [](std::string_view source) -> std::optional<doc::Drawing> {
    if (source == "mixed") return bench::mixed_drawing(3000);
    auto d = io::read_file(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / source);
    if (!d) return std::nullopt;
    return std::move(*d);
  };
  const char* out_dir = std::getenv("KAVREL_SVG_PIN_OUT");
  std::string table;
  bool all_same = true;
  for (const Pin& pin : pins) {
    SCOPED_TRACE(fmt::format("{}{}", pin.source, pin.outline_font ? " outline font" : ""));
    std::optional<doc::Drawing> d = drawing_of(pin.source);
    ASSERT_TRUE(d);
    if (pin.outline_font) {
      for (doc::TextStyle& style : d->text_styles.mut()) style.font = "DejaVuSans";
    }
    std::vector<std::string> docs;
    Joined parts;
    const auto written = export_window(*d, doc::Space::model(), std::nullopt, parts.sink());
    ASSERT_TRUE(written) << written.error().display();
    docs.push_back(std::move(parts.text));
    const auto whole = export_window(*d, doc::Space::model(), std::nullopt);
    ASSERT_TRUE(whole) << whole.error().display();
    docs.push_back(*whole);
    for (const doc::Layout& layout : *d->layouts) {
      const auto paper = export_window(*d, doc::Space::paper(layout.name), std::nullopt);
      if (paper) docs.push_back(*paper);
    }
    std::uint64_t bytes = 0;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t k = 0; k < docs.size(); ++k) {
      bytes += docs[k].size();
      for (const char c : docs[k]) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
      }
      hash ^= 0xff;  // each document ends here, whatever follows
      hash *= 0x100000001b3ull;
      if (out_dir != nullptr && *out_dir != 0) {
        std::ofstream(std::filesystem::path(out_dir) /
                      fmt::format("{}{}.{}.svg", pin.source, pin.outline_font ? ".outline" : "", k),
                      std::ios::binary)
            << docs[k];
      }
    }
    const bool same = bytes == pin.bytes && hash == pin.hash;
    all_same &= same;
    EXPECT_TRUE(same) << "documents " << bytes << " bytes, hash 0x" << std::hex << hash;
    table += fmt::format("      {{\"{}\", {}, {}, 0x{:016x}}},\n", pin.source, pin.outline_font, bytes, hash);
  }
  if (!all_same) ADD_FAILURE() << "the documents now:\n" << table;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::svg
