// The box measured without shaping against the box of the placed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fonts/place.hpp"
#include "fonts/ttf.hpp"
#include "test_fonts.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every point the placed run draws: its lines and its outlines.
geom::Bounds2 drawn_box(const Shaped& run) {
  geom::Bounds2 box;
  for (const std::span<const Vec2> pl : run.polylines)
    for (const Vec2 p : pl) box.extend(p);
  for (const ContourGroups::Group group : run.contours)
    for (const std::span<const Vec2> c : group)
      for (const Vec2 p : c) box.extend(p);
  return box;
}

// The rectangle around the drawn points along the direction at angle r,
// boxed: what the index takes for a placed text.
geom::Bounds2 frame_box(const Shaped& run, double r) {
  const Vec2 dir{std::cos(r), std::sin(r)};
  const Vec2 up{-dir.y, dir.x};
  geom::Bounds2 uv;
  const auto take = [&](Vec2 p) { uv.extend({p.dot(dir), p.dot(up)}); };
  for (const std::span<const Vec2> pl : run.polylines)
    for (const Vec2 p : pl) take(p);
  for (const ContourGroups::Group group : run.contours)
    for (const std::span<const Vec2> c : group)
      for (const Vec2 p : c) take(p);
  geom::Bounds2 box;
  if (!uv.is_valid()) return box;
  for (const Vec2 c : {uv.min, Vec2{uv.max.x, uv.min.y}, uv.max, Vec2{uv.min.x, uv.max.y}})
    box.extend(dir * c.x + up * c.y);
  return box;
}

// The line's direction as place() sets it.
double direction(const TextPlacement& p) {
  if ((p.halign == HAlign::Aligned || p.halign == HAlign::Fit) && p.align) {
    const Vec2 d = *p.align - p.insert;
    return std::atan2(d.y, d.x);
  }
  return p.rotation;
}

struct Case {
  const char* name;
  std::string text;
  TextPlacement spec;
};

std::vector<Case> cases() {
  const auto with = [](auto change) {
    TextPlacement p;
    p.insert = {3, -2};
    p.height = 2.5;
    change(p);
    return p;
  };
  return {
      {"plain", "A-12", with([](TextPlacement&) {})},
      {"empty", "", with([](TextPlacement&) {})},
      {"blanks only", "   ", with([](TextPlacement&) {})},
      {"punctuation", ".:;,", with([](TextPlacement&) {})},
      {"centre", "Centre", with([](TextPlacement& p) { p.halign = HAlign::Center; p.align = Vec2{10, 4}; })},
      {"right top", "Right", with([](TextPlacement& p) {
         p.halign = HAlign::Right; p.valign = VAlign::Top; p.align = Vec2{-5, 1}; })},
      {"middle", "Mid", with([](TextPlacement& p) { p.halign = HAlign::Middle; p.align = Vec2{1, 1}; })},
      {"left bottom", "Lb", with([](TextPlacement& p) { p.valign = VAlign::Bottom; p.align = Vec2{2, 2}; })},
      {"aligned", "Aligned", with([](TextPlacement& p) { p.halign = HAlign::Aligned; p.align = Vec2{40, 17}; })},
      {"fit", "Fit", with([](TextPlacement& p) { p.halign = HAlign::Fit; p.align = Vec2{-9, 30}; })},
      {"width factor", "Wide", with([](TextPlacement& p) { p.width_factor = 1.7; })},
      {"negative width factor", "Neg", with([](TextPlacement& p) { p.width_factor = -0.6; })},
      {"oblique", "Lean", with([](TextPlacement& p) { p.oblique = 15 * kPi / 180; })},
      {"back oblique", "Back", with([](TextPlacement& p) { p.oblique = -30 * kPi / 180; })},
      {"rotated", "Turned", with([](TextPlacement& p) { p.rotation = 0.7; })},
      {"rotated oblique wide", "All", with([](TextPlacement& p) {
         p.rotation = 2.9; p.oblique = 0.3; p.width_factor = 0.8; })},
      {"mirrored", "Mirror", with([](TextPlacement& p) { p.backward = true; p.upside_down = true; })},
      {"lacking glyph", "a\uE123b", with([](TextPlacement&) {})},
      {"control codes", "%%uUnder%%u %%oOver%%o %%d%%p%%c", with([](TextPlacement& p) { p.rotation = -1.1; })},
      {"open rules", "%%u%%oruled", with([](TextPlacement& p) { p.halign = HAlign::Right; p.align = Vec2{}; })},
      {"bad height", "H", with([](TextPlacement& p) { p.height = -1; })},
      {"negative zeros", "Nil", with([](TextPlacement& p) { p.rotation = -0.0; p.oblique = -0.0; })},
      {"upright turn", "l.", with([](TextPlacement& p) { p.rotation = kPi / 2; })},
  };
}

void expect_placed_run_box(const TextFont& font) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto [run, cell] = place(font, c.text, c.spec);
    const geom::Bounds2 want = frame_box(run, direction(c.spec));
    const geom::Bounds2 points = drawn_box(run);
    const std::optional<geom::Bounds2> got = placed_bounds(font, c.text, c.spec);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->is_valid(), want.is_valid());
    if (!want.is_valid()) continue;
    const double tol = 1e-9 * (1 + std::max(want.width(), want.height()));
    EXPECT_NEAR(got->min.x, want.min.x, tol);
    EXPECT_NEAR(got->min.y, want.min.y, tol);
    EXPECT_NEAR(got->max.x, want.max.x, tol);
    EXPECT_NEAR(got->max.y, want.max.y, tol);
    EXPECT_LE(got->min.x, points.min.x + tol);
    EXPECT_LE(got->min.y, points.min.y + tol);
    EXPECT_GE(got->max.x, points.max.x - tol);
    EXPECT_GE(got->max.y, points.max.y - tol);
    if (std::fmod(direction(c.spec), kPi / 2) == 0) {
      EXPECT_NEAR(got->min.x, points.min.x, tol);
      EXPECT_NEAR(got->max.y, points.max.y, tol);
    }
  }
}

// The measured box is the placed run's box along its direction, to
// rounding; it holds every drawn point, and is their own box when the line
// is square to the axes.
TEST(PlacedBounds, StrokeFontEqualsPlacedRun) { expect_placed_run_box(TextFont{}); }

TEST(PlacedBounds, OutlineFontEqualsPlacedRun) {
  const FontBytes bytes = test::require_font(test::kDejaVuSans);
  if (!bytes) return;
  expect_placed_run_box(TextFont{bytes, 0});
}

// In the stroke font, the box of the placed points themselves is had
// without shaping, to the bit: a tiny text drawn as that box looks as it did
// when it was shaped first.
TEST(PlacedBounds, StrokePointsBoxIsThePlacedPointsOwnToTheBit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const geom::Bounds2 want = drawn_box(place(TextFont{}, c.text, c.spec).first);
    const std::optional<geom::Bounds2> got = stroke_points_bounds(c.text, c.spec);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->is_valid(), want.is_valid());
    if (!want.is_valid()) continue;
    EXPECT_EQ(got->min, want.min);
    EXPECT_EQ(got->max, want.max);
  }
  EXPECT_FALSE(stroke_points_bounds("\u05E9\u05DC\u05D5\u05DD", {}).has_value());
  EXPECT_FALSE(stroke_points_bounds("a\u4E2D", {}).has_value());
  TextPlacement far;
  far.insert = {1.79e308, 0};
  far.height = 1e306;
  EXPECT_FALSE(stroke_points_bounds("far", far).has_value());
}

// A stroke line measured with a height limit gives the box it gives without
// one, to the bit, or nothing; nothing only for a line at least that high,
// told from its first characters (the rest unread), at limits through its
// height and through its first glyph's: turned, sheared, mirrored, aligned.
TEST(PlacedBounds, StrokePointsBoxWithALimitIsAllOrNothing) {
  std::vector<Case> all = cases();
  all.push_back({"readable first glyph, right to left after", "H\u05E9", {}});
  all.push_back({"readable first glyph, fallback after", "H\u4E2D", {}});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    const std::optional<geom::Bounds2> whole = stroke_points_bounds(c.text, c.spec);
    const geom::Bounds2 first = drawn_box(place(TextFont{}, c.text.substr(0, 1), c.spec).first);
    std::vector<double> limits = {0.0, 1e-300, 1e300, INFINITY};
    for (const double h : {whole && whole->is_valid() ? whole->height() : 0.0,
                           first.is_valid() ? first.height() : 0.0, c.spec.height}) {
      for (const double k : {0.5, 0.99, 1 - 1e-9, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-9, 1.01, 1.1, 2.0}) {
        limits.push_back(h * k);
      }
    }
    for (const double low : limits) {
      SCOPED_TRACE(low);
      const std::optional<geom::Bounds2> got = stroke_points_bounds(c.text, c.spec, low);
      if (!whole) {
        EXPECT_FALSE(got.has_value());
        continue;
      }
      if (!got) {
        // Only a line surely as high as the limit is left unmeasured.
        EXPECT_TRUE(whole->is_valid());
        EXPECT_GE(whole->height(), low);
        continue;
      }
      EXPECT_EQ(got->is_valid(), whole->is_valid());
      if (!whole->is_valid()) continue;
      EXPECT_EQ(got->min, whole->min);
      EXPECT_EQ(got->max, whole->max);
      EXPECT_EQ(std::signbit(got->min.y), std::signbit(whole->min.y));
    }
  }
  // A line far higher than the limit from its first glyph on is told so
  // whatever follows it.
  EXPECT_FALSE(stroke_points_bounds("H\u05E9", {}, 0.1).has_value());
  EXPECT_FALSE(stroke_points_bounds("H\u4E2D", {}, 0.1).has_value());
}

// A line told readable from its first glyph is one the measure with the
// same limit leaves unmeasured, at limits through that glyph's height and
// the line's: upright, turned, mirrored, narrowed, stretched, sheared, led
// by a control code. It tells most upright lines so.
TEST(PlacedBounds, StrokeFirstGlyphSpansOnlyWhereTheMeasureSaysSo) {
  std::vector<Case> all = cases();
  const auto at = [](double rotation, double width_factor) {
    TextPlacement p;
    p.insert = {-7, 5};
    p.height = 2.5;
    p.rotation = rotation;
    p.width_factor = width_factor;
    return p;
  };
  for (const double r : {0.0, -0.0, 0.3, kPi / 2, kPi, -2.0, kNaN}) {
    for (const double w : {1.0, -1.0, 0.05, 1e-9, kNaN}) all.push_back({"upright", "Room 12 B", at(r, w)});
  }
  all.push_back({"dash first", "-12", at(0, 1)});
  all.push_back({"blank first", " A", at(0, 1)});
  all.push_back({"code first", "%%uA", at(0, 1)});
  all.push_back({"code after", "A%%u%%dB", at(0.2, 1)});
  all.push_back({"right to left after", "A\u05E9", at(0, 1)});
  std::size_t told = 0;
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.name) + " r=" + std::to_string(c.spec.rotation) + " w=" + std::to_string(c.spec.width_factor));
    const geom::Bounds2 first = drawn_box(place(TextFont{}, c.text.substr(0, 1), c.spec).first);
    const std::optional<geom::Bounds2> whole = stroke_points_bounds(c.text, c.spec);
    std::vector<double> limits = {0.0, -1.0, 1e-300, INFINITY};
    for (const double h : {first.is_valid() ? first.height() : 0.0, whole && whole->is_valid() ? whole->height() : 0.0,
                           first.is_valid() ? first.width() : 0.0}) {
      for (const double k : {0.5, 1 - 1e-6, 1 - 1e-9, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-9, 1.01, 2.0}) {
        limits.push_back(h * k);
      }
    }
    for (const double low : limits) {
      SCOPED_TRACE(low);
      if (!stroke_first_glyph_spans(c.text, c.spec, low)) continue;
      ++told;
      EXPECT_FALSE(stroke_points_bounds(c.text, c.spec, low).has_value());
      if (whole) {
        EXPECT_GE(whole->height(), low);
      }
    }
  }
  EXPECT_GT(told, all.size());
  // Upright lines led by a glyph higher than the limit are told; a limit
  // past the glyph's height is not.
  TextPlacement upright;
  upright.height = 2.5;
  EXPECT_TRUE(stroke_first_glyph_spans("Room 12 B", upright, 2.0));
  EXPECT_FALSE(stroke_first_glyph_spans("Room 12 B", upright, 2.6));
  EXPECT_FALSE(stroke_first_glyph_spans("", upright, 0.0));
}

// A line measured with a limit across gives the box it gives without one
// when that box is no wider across than the limit, and nothing otherwise,
// to the bit, at every height through the limit: left-aligned lines are
// told from their first glyph where it is wider than the limit alone.
TEST(PlacedBounds, OutlinePointsBoxWithALimitIsAllOrNothing) {
  const FontBytes bytes = test::require_font(test::kDejaVuSans);
  if (!bytes) return;
  const TextFont font{bytes, 0};
  struct Case {
    const char* text;
    double rotation;
    HAlign halign;
    double y;  // on the axis, a glyph on the baseline has an extreme of zero
  };
  const Case cases[] = {
      {"Room 12", 0, HAlign::Left, -3.25}, {"Tall", 0.7, HAlign::Left, -3.25}, {". Tall", 0, HAlign::Left, -3.25},
      {"Valve", 0, HAlign::Right, -3.25},  {" Ag", 0, HAlign::Left, -3.25},    {"A", 0, HAlign::Left, -3.25},
      {"Ag", 0, HAlign::Left, 0},
  };
  std::size_t boxes = 0, none = 0;
  for (const Case& c : cases) {
    for (int k = 0; k < 120; ++k) {
      TextPlacement spec;
      spec.insert = {12.5, c.y};
      spec.align = Vec2{40, c.y};
      spec.rotation = c.rotation;
      spec.halign = c.halign;
      spec.height = 0.5 * std::pow(1.01, k);
      const double low = 1.0;
      SCOPED_TRACE(std::string(c.text) + " at height " + std::to_string(spec.height));
      const std::optional<AxisBox> all = outline_points_box(font, c.text, spec);
      ASSERT_TRUE(all.has_value());
      const std::optional<AxisBox> got = outline_points_box(font, c.text, spec, low);
      if (!(all->hi.y - all->lo.y <= low)) {
        EXPECT_FALSE(got.has_value());
        ++none;
        continue;
      }
      ASSERT_TRUE(got.has_value());
      ++boxes;
      EXPECT_TRUE(got->axis == all->axis && got->lo == all->lo && got->hi == all->hi);
    }
  }
  EXPECT_GT(boxes, 100u);
  EXPECT_GT(none, 100u);
}

// The extent along the run's own axis of every point a placed run draws,
// its polylines first and then its contours, taken as a speck's box is
// taken of it; nothing where the axis is not finite.
std::optional<AxisBox> run_extent(const Shaped& run) {
  AxisBox out;
  out.axis = box_axis(run);
  if (!out.axis.is_finite()) return std::nullopt;
  const Vec2 d = out.axis, n{-d.y, d.x};
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  const auto take = [&](Vec2 p) {
    u0 = std::min(u0, p.dot(d));
    u1 = std::max(u1, p.dot(d));
    v0 = std::min(v0, p.dot(n));
    v1 = std::max(v1, p.dot(n));
  };
  for (const std::span<const Vec2> pl : run.polylines)
    for (const Vec2 p : pl) take(p);
  for (const ContourGroups::Group group : run.contours)
    for (const std::span<const Vec2> c : group)
      for (const Vec2 p : c) take(p);
  out.lo = {u0, v0};
  out.hi = {u1, v1};
  return out;
}

bool same_bits(const AxisBox& a, const AxisBox& b) {
  const auto bits = [](const AxisBox& x) {
    return std::array{std::bit_cast<std::uint64_t>(x.axis.x), std::bit_cast<std::uint64_t>(x.axis.y),
                      std::bit_cast<std::uint64_t>(x.lo.x),   std::bit_cast<std::uint64_t>(x.lo.y),
                      std::bit_cast<std::uint64_t>(x.hi.x),   std::bit_cast<std::uint64_t>(x.hi.y)};
  };
  return bits(a) == bits(b);
}

// A stroke-font line with characters drawn from fallback faces is measured
// without shaping it as its placed run measures, axis and extent to the
// bit, over every placement of the table (turned, sheared, mirrored,
// stretched, aligned, ruled) and far from the origin; with a limit, all or
// nothing. Lines without such characters, and lines set right to left, are
// left to the other measures.
TEST(PlacedBounds, StrokeFallbackBoxIsThePlacedRunsToTheBit) {
  if (!ttf::fallback_glyph(U'\u00FC') || !ttf::fallback_glyph(U'\u0421')) GTEST_SKIP() << "no fallback face";
  const char* const texts[] = {"B\u00FCro 12", "\u0421\u043A\u043B\u0430\u0434", "20 m\u00B2", "%%uCaf\u00E9%%u 7",
                               "a\uE123\u00FC", "K\u00FCche 3 Room", "\u00FC"};
  std::size_t measured = 0, total = 0, limited = 0;
  for (const Case& c : cases()) {
    for (const char* text : texts) {
      for (const double far : {0.0, 3e6}) {
        SCOPED_TRACE(std::string(c.name) + ": " + text + " at " + std::to_string(far));
        TextPlacement spec = c.spec;
        spec.insert += Vec2{far, -far};
        if (spec.align) *spec.align += Vec2{far, -far};
        const std::optional<AxisBox> want = run_extent(place(TextFont{}, text, spec).first);
        const std::optional<AxisBox> got = stroke_fallback_box(text, spec);
        ++total;
        if (!got) continue;
        ASSERT_TRUE(want);
        EXPECT_TRUE(same_bits(*got, *want));
        ++measured;
        const double high = want->hi.y - want->lo.y;
        for (const double low : {0.0, high * 0.5, high * (1 - 1e-12), high, high * 1.01, 1e300}) {
          const std::optional<AxisBox> part = stroke_fallback_box(text, spec, low);
          if (part) {
            EXPECT_TRUE(same_bits(*part, *want)) << low;
          } else {
            EXPECT_GT(high, low);
            ++limited;
          }
        }
      }
    }
  }
  EXPECT_GT(measured * 10, total * 9);
  EXPECT_GT(limited, 100u);
  EXPECT_FALSE(stroke_fallback_box("Room 12", {}).has_value());
  EXPECT_FALSE(stroke_fallback_box("\u05E9\u05DC\u05D5\u05DD \u00FC", {}).has_value());
}

// What only shaping tells is left to the shaper: lines set right to left,
// and stroke-font lines with characters drawn from a fallback face.
TEST(PlacedBounds, LeavesShapedTextToTheShaper) {
  const FontBytes bytes = test::require_font(test::kDejaVuSans);
  if (!bytes) return;
  EXPECT_FALSE(placed_bounds(TextFont{bytes, 0}, "\u05E9\u05DC\u05D5\u05DD", {}).has_value());
  EXPECT_FALSE(placed_bounds(TextFont{}, "\u05E9\u05DC\u05D5\u05DD", {}).has_value());
  EXPECT_FALSE(placed_bounds(TextFont{}, "a\u4E2D", {}).has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
