// Distances and angles as text: reading every notation, writing every unit
// form, and typed directions against the angle base and direction.
#include "engine/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "doc/header.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using units::ParsedAngle;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

// Lets the tables state angles in degrees while the functions under test work in radians.
double deg(double d) { return d * kRadiansPerDegree; }

TEST(Units, ParseDistanceTable) {
  struct Case {
    const char* text;
    // Empty when the text must be refused
    std::optional<double> want;
  };
  // Feet count 12: 5'-6 1/2 is 60 + 6.5 = 66.5. A leading minus covers the whole length, so -1'-3
  // 1/2 is -(12 + 3.5) = -15.5 and not -12 + 3.5. Closing inch marks are optional. Words such as
  // inf and nan are refused, although common number readers accept them.
  const Case cases[] = {
      {"5'6", 66},
      {"5'6\"", 66},
      {"5'-6 1/2", 66.5},
      {"5'-6 1/2\"", 66.5},
      {"-1'-3 1/2", -15.5},
      {"5'", 60},
      {"3/4", 0.75},
      {"1 1/2", 1.5},
      {"1 1/2\"\"", 1.5},
      {"  12.5  ", 12.5},
      {"+7", 7},
      {"2.5e1", 25},
      {"5' 6", 66},
      {"5'--6", 66},
      {"1/0", std::nullopt},
      {"1/2 1/4", std::nullopt},  // a fraction first
      {"1 2 3", std::nullopt},
      {"x'6", std::nullopt},
      {"5'x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e308'", std::nullopt},  // feet overflow to infinity
  };
  for (const auto& c : cases) {
    const auto got = units::parse_distance(c.text);
    if (c.want) {
      // Must end the test on failure, since the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text << " gave " << got.value_or(0);
    }
  }
}

TEST(Units, ParseDmsTable) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Minutes count 1/60 and seconds 1/3600 of a degree, and the sign covers all parts: -10d30 is
  // -10.5. Minutes left empty count as 0, so 45d'30 is 45 degrees and 30 seconds.
  const Case cases[] = {
      {"45d30'15", 45 + 30.0 / 60 + 15.0 / 3600},
      {"45d30'15\"", 45 + 30.0 / 60 + 15.0 / 3600},
      {"-10d30", -10.5},
      {"45", 45},
      {" 45d ", 45},
      {"45d'30", 45 + 30.0 / 3600},
      {"45d30\"", std::nullopt},     // the inch mark is then part of the minutes
      {"45d30'15 \"", std::nullopt},  // a blank before the quotes is not trimmed away
      {"45D30", std::nullopt},       // the d is matched in lower case only
      {"d30", std::nullopt},
      {"", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = units::parse_dms(c.text);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_NEAR(*got, *c.want, 1e-12) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text;
    }
  }
}

TEST(Units, ParseUnitsTable) {
  using K = ParsedAngle::Kind;
  struct Case {
    const char* text;
    // The unit for a number without a mark of its own
    int form;
    K kind;
    double degrees;
  };
  // A suffix beats the form: 100G is 90 degrees even under form 3. A plain 45 is read as grads
  // under form 2, giving 40.5. Bearings start at north (90) or south (270) and turn towards the
  // last letter: N45d30'E is 90 - 45.5 = 44.5, s30w is 270 - 30 = 240. They come back as Absolute,
  // which matters where an angle base is applied.
  const Case cases[] = {
      {"100g", 0, K::Relative, 90},
      {"100G", 3, K::Relative, 90},
      {"1.5r", 0, K::Relative, 1.5 * kDegreesPerRadian},
      {"N45d30'E", 0, K::Absolute, 44.5},
      {"n45d30'w", 0, K::Absolute, 135.5},
      {"S30E", 0, K::Absolute, 300},
      {"s30w", 0, K::Absolute, 240},
      {"45", 0, K::Relative, 45},
      {"45", 1, K::Relative, 45},
      {"45", 2, K::Relative, 40.5},
      {"1", 3, K::Relative, kDegreesPerRadian},
      {"45", 4, K::Relative, 45},
      {"45d30'", 0, K::Relative, 45.5},
      {"-10D30", 0, K::Relative, -10.5},  // lower-cased before the DMS reader
      {"n", 0, K::None, 0},
      {"nxe", 0, K::None, 0},
      {"", 0, K::None, 0},
      {"abc", 0, K::None, 0},
      {"xg", 0, K::None, 0},
      {"infr", 0, K::None, 0},
      {"1e308", 0, K::Relative, 1e308},  // still finite in radians
      {"1e308g", 0, K::Relative, 0.9e308},
      {"nan", 0, K::None, 0},
  };
  for (const auto& c : cases) {
    const ParsedAngle got = units::parse_units(c.text, c.form);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    // For None the radians are left unchecked, so callers should look at the kind first.
    if (c.kind != K::None) {
      // The tolerance grows with the value, because an absolute one would mean nothing for the
      // rows near 1e308.
      EXPECT_NEAR(got.radians, deg(c.degrees), std::fabs(deg(c.degrees)) * 1e-14) << c.text;
    }
  }
}

TEST(Units, DirectionAgainstBaseAndDirection) {
  const AngleSettings cw{.aunits = kAunitsDegrees, .angbase = deg(10), .clockwise = true};
  // Clockwise angles are subtracted from the base: 10 - 30 = -20. The result is not brought into
  // the range 0 to 360.
  EXPECT_NEAR(*cw.direction("30"), deg(-20), 1e-12);
  // The prefix << skips both the base and the clockwise setting, so 30 stays 30.
  EXPECT_NEAR(*cw.direction("<<30"), deg(30), 1e-12);
  EXPECT_NEAR(*cw.direction("<<<N30dE"), deg(60), 1e-12);
  EXPECT_NEAR(*cw.direction(" N30dE "), deg(60), 1e-12);  // a bearing is already a direction

  // Counter-clockwise, with plain numbers in grads: 100 grads are 90 degrees, and the base of 10
  // makes 100.
  const AngleSettings ccw{.aunits = kAunitsGrads, .angbase = deg(10), .clockwise = false};
  EXPECT_NEAR(*ccw.direction("100"), deg(100), 1e-12);
  EXPECT_NEAR(*ccw.direction("<<<100"), deg(90), 1e-12);  // drawing's form, base bypassed
  EXPECT_NEAR(*ccw.direction("<<100"), deg(100), 1e-12);  // decimal degrees, base bypassed

  EXPECT_FALSE(ccw.direction("").has_value());
  // A prefix with nothing after it is refused like an empty text.
  EXPECT_FALSE(ccw.direction("<<").has_value());
  EXPECT_FALSE(ccw.direction("<<<x").has_value());
  // Base and angle are both finite, but their sum of 3.4e308 is beyond the largest double.
  const AngleSettings huge{.aunits = kAunitsRadians, .angbase = 1.7e308, .clockwise = false};
  EXPECT_FALSE(huge.direction("1.7e308").has_value());  // base + angle overflows
}

TEST(Units, AngleSettingsFromHeader) {
  doc::Header h;
  // A header without these variables gives the defaults.
  EXPECT_EQ(AngleSettings::from_header(h), AngleSettings{});

  h.set("AUNITS", doc::HVal::from_int(2));
  // The angle base may be stored as text, with blanks around it, as a real or as an integer.
  h.set("ANGBASE", doc::HVal::from_str("  1.5 "));
  h.set("ANGDIR", doc::HVal::from_int(1));
  EXPECT_EQ(AngleSettings::from_header(h), (AngleSettings{2, 1.5, true}));

  h.set("ANGBASE", doc::HVal::from_int(2));
  EXPECT_EQ(AngleSettings::from_header(h).angbase, 2.0);
  h.set("ANGBASE", doc::HVal::from_real(0.25));
  EXPECT_EQ(AngleSettings::from_header(h).angbase, 0.25);

  // Values of the wrong kind, or not finite, keep the defaults.
  h.set("AUNITS", doc::HVal::from_real(3.0));
  h.set("ANGBASE", doc::HVal::from_str("inf"));
  h.set("ANGDIR", doc::HVal::from_str("1"));
  // Each variable falls back separately. The text "1" is not taken for ANGDIR, although ANGBASE
  // does accept numeric text.
  EXPECT_EQ(AngleSettings::from_header(h), AngleSettings{});
  h.set("ANGBASE", doc::HVal::from_real(kNaN));
  EXPECT_EQ(AngleSettings::from_header(h).angbase, 0.0);
}

TEST(Units, FormatDistanceTable) {
  struct Case {
    int form;
    int precision;
    double value;
    const char* want;
  };
  // Rounding comes before the split into feet and inches, so 35.999 becomes 36.00 and carries to
  // 3'-0.00". In forms 4 and 5 the precision is a power of two: 4 means sixteenths and 8 means
  // 256ths. 0.3 is 4.8 sixteenths, shown as 5/16; 2.25 is 4.5 halves, rounded to 5 and shown as 2
  // 1/2. The minus is kept even when feet and inches are both 0.
  const Case cases[] = {
      {1, 4, 1234.5, "1.2345E3"},
      {1, 2, 0.00125, "1.25E-3"},
      {1, 2, -1234.5, "-1.23E3"},
      {1, 0, 0, "0E0"},
      {1, 3, 1e100, "1.000E100"},
      {2, 4, 12.5, "12.5000"},
      {2, 12, 1.0 / 3, "0.33333333"},  // precision above 8 acts as 8
      {2, -3, 2.7, "3"},               // negative precision counts as 0
      {7, 4, 12.5, "12.5000"},         // unknown forms are decimal
      {3, 2, 30.25, "2'-6.25\""},
      {3, 2, -30.25, "-2'-6.25\""},
      {3, 2, 35.999, "3'-0.00\""},  // never 2'-12.00"
      {3, 0, 5, "0'-5\""},
      {4, 4, 30.5, "2'-6 1/2\""},
      {4, 4, 11.99, "1'-0\""},
      {4, 0, 30.6, "2'-7\""},
      {4, 4, -0.0625, "-0'-0 1/16\""},
      {4, 8, 12 + 3 + 3.0 / 256, "1'-3 3/256\""},
      {5, 2, -3.75, "-3 3/4"},
      {5, 3, 3, "3"},
      {5, 4, 0.3, "0 5/16"},
      {5, 1, 2.25, "2 1/2"},  // halves away from zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(units::format_distance(c.form, c.precision, c.value), c.want)
        << "form " << c.form << " precision " << c.precision << " value " << c.value;
  }
  // Values that are not finite show as a plain 0, without the marks or decimals of the form.
  for (int form = 0; form <= 6; ++form) {
    EXPECT_EQ(units::format_distance(form, 4, kNaN), "0") << form;
    EXPECT_EQ(units::format_distance(form, 4, -kInf), "0") << form;
  }
}

TEST(Units, ArchitecturalTextReadsBack) {
  // What is shown in feet and inches reads back as the value rounded to the
  // smallest fraction.
  for (double v : {0.0, 0.5, 11.99, 12.0, 66.5, 100.03125, 1234.5678, -15.5, -0.4}) {
    // Precision 5 means 32nds, the same step as the rounding below. For -0.4 that is -12.8,
    // rounded to -13/32, so the minus must survive in front of zero feet and be read back.
    const std::string text = units::format_distance(kLunitsArchitectural, 5, v);
    const auto back = units::parse_distance(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_NEAR(*back, std::round(v * 32) / 32, 1e-12) << text;
  }
}

TEST(Units, FormatAngleTable) {
  struct Case {
    int form;
    int precision;
    double radians;
    const char* want;
  };
  // Angles are brought into one turn first: -pi/2 shows as 270 and 4 pi as 0. Rounding can reach a
  // full turn too, so 359.99999999 shows as 0d0'0". Degrees and minutes show whole seconds at
  // precision 4 and two decimals at 6. Bearings count from north or south: 135 is 45 past north
  // towards west, and 200 is 70 short of south at 270.
  const Case cases[] = {
      {0, 0, -kPi / 2, "270"},
      {0, 4, 4 * kPi, "0.0000"},
      {0, 2, deg(45), "45.00"},
      {9, 1, kPi, "180.0"},  // unknown forms are decimal degrees
      {3, 4, -kPi / 2, "4.7124r"},
      {2, 2, kPi / 2, "100.00g"},
      {1, 4, deg(45.5), "45d30'0\""},
      {1, 4, deg(30.5) - 1e-12, "30d30'0\""},  // never 30d29'60"
      {1, 6, deg(45 + 30.0 / 60 + 15.0 / 3600), "45d30'15.00\""},
      {1, 0, deg(359.99999999), "0d0'0\""},
      {4, 4, 0, "N 90.0000d E"},
      {4, 2, deg(135), "N 45.00d W"},
      {4, 2, deg(200), "S 70.00d W"},
      {4, 2, deg(300), "S 30.00d E"},
      {0, 20, 1, "57.29577951"},  // precision above 8 acts as 8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(units::format_angle(c.form, c.precision, c.radians), c.want)
        << "form " << c.form << " precision " << c.precision << " radians " << c.radians;
  }
  // Angles that are not finite show as 0 but, unlike distances, keep the decimals and suffix of
  // their form.
  EXPECT_EQ(units::format_angle(0, 0, kNaN), "0");
  EXPECT_EQ(units::format_angle(3, 2, kInf), "0.00r");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
