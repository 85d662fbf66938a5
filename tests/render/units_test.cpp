// Dimension numbers as text: every linear unit form with rounding, zero
// suppression, separators and fractions, and the four angle forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "render/units.hpp"

namespace kavrel::render::units {
namespace {
namespace KAVREL_UNITY_ID {

// Rows fill these fields by position, so a field moved or inserted here shifts the values of the
// whole table below.
struct LinCase {
  // The rows show 1 as scientific, 2 as decimal, 3 as feet with decimal inches, 4 as feet with
  // fractional inches and 5 as plain fractions; 0 and 9 print as decimal too.
  std::uint8_t unit;
  // Decimals for units 1 to 3, where 12 still prints only eight. For units 4 and 5 it is a power
  // of two for the finest fraction: 2 means quarters, 4 means sixteenths.
  std::uint8_t precision;
  // DIMZIN bits. In decimal text 4 drops the leading zero (0.5 to .5000), 8 the trailing ones
  // (100.00 to 100), and 12 does both.
  std::uint8_t zin;
  // Chooses how a fraction is written: 0 gives \S1/4; and 1 gives \S1#4; as stacks, 2 gives plain
  // 1/4 after a space.
  std::uint8_t frac;
  // Step the value is rounded to before printing; 0 leaves it alone. With 0.25, 1.13 is 4.52
  // steps, so 5 steps, 1.25.
  double round;
  const char* sep;
  double value;
  const char* text;
};

// Besides the forms themselves, the rows pin the edges: a negative value that rounds to zero loses
// its sign, 9.9999 carries into the next exponent (1.00E+01), and NaN and infinity print as zero.
TEST(Units, FormatLinear) {
  const LinCase cases[] = {
      {2, 2, 0, 0, 0, ".", -0.001, "0.00"},
      {2, 2, 8, 0, 0, ".", -0.001, "0"},
      {2, 4, 4, 0, 0, ".", 0.5, ".5000"},
      {2, 4, 4, 0, 0, ".", -0.5, "-.5000"},
      {2, 2, 8, 0, 0, ".", 100, "100"},
      {2, 2, 12, 0, 0, ".", 0.25, ".25"},
      {2, 2, 0, 0, 0, ",", 12.25, "12,25"},
      {2, 2, 0, 0, 0, " dec ", 1.5, "1 dec 50"},
      {2, 2, 0, 0, 0.25, ".", 1.13, "1.25"},
      {2, 0, 0, 0, 0, ".", 2.5, "2"},  // ties to even in the fixed print
      {2, 12, 0, 0, 0, ".", 1, "1.00000000"},
      {0, 1, 0, 0, 0, ".", 1, "1.0"},
      {9, 1, 0, 0, 0, ".", 1, "1.0"},
      {1, 2, 0, 0, 0, ".", 0, "0.00E+00"},
      {1, 2, 0, 0, 0, ".", 9.9999, "1.00E+01"},
      {1, 2, 0, 0, 0, ".", 0.00123, "1.23E-03"},
      {1, 2, 8, 0, 0, ".", 1200, "1.2E+03"},
      {3, 2, 0, 0, 0, ".", 18, "1'-6.00\""},
      {3, 2, 8, 0, 0, ".", 18, "1'-6\""},
      {3, 2, 0, 0, 0, ".", 12, "1'"},
      {3, 2, 1, 0, 0, ".", 12, "1'-0.00\""},
      {3, 2, 0, 0, 0, ".", -18, "-1'-6.00\""},
      {4, 4, 0, 0, 0, ".", 30.25, "2'-6\\S1/4;\""},
      {4, 4, 0, 2, 0, ".", 30.25, "2'-6 1/4\""},
      {4, 4, 0, 1, 0, ".", 30.25, "2'-6\\S1#4;\""},
      {4, 4, 0, 0, 0, ".", 0.5, "\\S1/2;\""},
      {4, 4, 0, 0, 0, ".", 0, "0\""},
      {4, 4, 0, 0, 0, ".", -0.001, "0\""},
      {4, 0, 0, 0, 0, ".", 60, "5'"},
      {4, 0, 1, 0, 0, ".", 60, "5'-0\""},
      {4, 0, 2, 0, 0, ".", 60, "5'"},
      {4, 0, 3, 0, 0, ".", 60, "5'-0\""},
      {4, 0, 1, 0, 0, ".", 6, "0'-6\""},
      {4, 0, 3, 0, 0, ".", 6, "6\""},
      {5, 2, 0, 0, 0, ".", -0.75, "-\\S3/4;"},
      {5, 2, 0, 1, 0, ".", 1.5, "1\\S1#2;"},
      {5, 2, 0, 0, 0, ".", -0.01, "0"},
      {5, 3, 0, 2, 0, ".", 2.375, "2 3/8"},
      {2, 2, 0, 0, 0, ".", std::numeric_limits<double>::quiet_NaN(), "0.00"},
      {4, 4, 0, 0, 0, ".", std::numeric_limits<double>::infinity(), "0\""},
  };
  // A new LinearFormat for each row keeps one row's settings out of the next.
  for (const LinCase& c : cases) {
    LinearFormat f;
    f.unit = c.unit;
    f.precision = c.precision;
    f.zero_suppression = c.zin;
    f.fraction_format = c.frac;
    f.round = c.round;
    f.decimal_separator = c.sep;
    EXPECT_EQ(format_linear(f, c.value), c.text) << "unit " << int(c.unit) << " value " << c.value;
  }
}

// At precision 8 a step is 1/256 inch, so the limit is 9e15 / 256 = 35156250000000 inches, and a
// twelfth of that is the 2929687500000 feet expected.
TEST(Units, HugeArchitecturalValuesAreClamped) {
  LinearFormat f;
  f.unit = 4;
  f.precision = 8;
  // 9e15 steps of 1/256 inch: whole feet, no inches shown.
  EXPECT_EQ(format_linear(f, 1e300), "2929687500000'");
  // The limit applies to the magnitude; the sign survives it.
  EXPECT_EQ(format_linear(f, -1e300), "-2929687500000'");
}

// Architectural and fractional text under every zero-suppression setting.
// Bits 0 and 1 of DIMZIN choose which of zero feet and zero inches show;
// bits 2 and 3 (decimal zeros) change nothing here. A fraction below one
// inch keeps its whole 0 after the feet (4'-0 1/4", never 4'-1/4") and stands
// alone without them.
struct ZinRow {
  double value;
  // The index is the low two DIMZIN bits alone, so one row serves every setting of the decimal
  // bits.
  const char* text[4];  // by DIMZIN 0, 1, 2, 3
};

TEST(Units, ArchitecturalAndFractionalByZeroSuppression) {
  // Rounding to quarters comes before the split into feet and inches: 59.9 is 239.6 quarters, so
  // 240, a full 60 inches and 5' rather than 4'-12". Likewise -0.1 is -0.4 quarters and becomes an
  // unsigned zero.
  const ZinRow architectural[] = {
      {0, {"0\"", "0'-0\"", "0'", "0\""}},
      {-0.1, {"0\"", "0'-0\"", "0'", "0\""}},
      {0.25, {"1/4\"", "0'-0 1/4\"", "0'-0 1/4\"", "1/4\""}},
      {6.25, {"6 1/4\"", "0'-6 1/4\"", "0'-6 1/4\"", "6 1/4\""}},
      {48, {"4'", "4'-0\"", "4'", "4'-0\""}},
      {59.9, {"5'", "5'-0\"", "5'", "5'-0\""}},
      {48.25, {"4'-0 1/4\"", "4'-0 1/4\"", "4'-0 1/4\"", "4'-0 1/4\""}},
      {48.36356523110595, {"4'-0 1/4\"", "4'-0 1/4\"", "4'-0 1/4\"", "4'-0 1/4\""}},
      {-48.25, {"-4'-0 1/4\"", "-4'-0 1/4\"", "-4'-0 1/4\"", "-4'-0 1/4\""}},
      {54.5, {"4'-6 1/2\"", "4'-6 1/2\"", "4'-6 1/2\"", "4'-6 1/2\""}},
  };
  // Without feet there is nothing for bits 0 and 1 to choose, so the four columns agree, and 48
  // stays 48.
  const ZinRow fractional[] = {
      {0, {"0", "0", "0", "0"}},
      {-0.1, {"0", "0", "0", "0"}},
      {0.25, {"1/4", "1/4", "1/4", "1/4"}},
      {-0.25, {"-1/4", "-1/4", "-1/4", "-1/4"}},
      {6.25, {"6 1/4", "6 1/4", "6 1/4", "6 1/4"}},
      {48, {"48", "48", "48", "48"}},
  };
  // The two tables differ in length; spans give both pairs one type, which the braced list needs.
  for (const auto& [unit, rows] : {std::pair{std::uint8_t{4}, std::span<const ZinRow>(architectural)},
                                   std::pair{std::uint8_t{5}, std::span<const ZinRow>(fractional)}}) {
    for (const ZinRow& row : rows) {
      for (std::uint8_t z = 0; z < 4; ++z) {
        // Combined with z, these four values run through all sixteen settings of the four bits.
        for (const std::uint8_t decimal_bits : {0, 4, 8, 12}) {
          LinearFormat f;
          f.unit = unit;
          f.precision = 2;
          f.fraction_format = 2;
          f.zero_suppression = static_cast<std::uint8_t>(z | decimal_bits);
          EXPECT_EQ(format_linear(f, row.value), row.text[z])
              << "unit " << int(unit) << " DIMZIN " << int(f.zero_suppression) << " value " << row.value;
        }
      }
    }
  }
  // The sample drawing's dimension: stacked diagonally, zero inches off.
  LinearFormat f;
  // One format serves the three checks below, each changing only what it names; unit and precision
  // carry over.
  f.unit = 4;
  f.precision = 2;
  f.fraction_format = 1;
  // Bits 0 and 1 are clear here, so 0.25 alone prints no feet and no whole inches, just the stack.
  f.zero_suppression = 8;
  EXPECT_EQ(format_linear(f, 48.36356523110595), "4'-0\\S1#4;\"");
  f.fraction_format = 0;
  EXPECT_EQ(format_linear(f, 0.25), "\\S1/4;\"");
  // Now zero feet and zero inches both show, and the stack follows the 0 with no space between.
  f.zero_suppression = 1;
  EXPECT_EQ(format_linear(f, 0.25), "0'-0\\S1/4;\"");
}

struct AngCase {
  // 0 is decimal degrees, 1 degrees with minutes and seconds, 2 grads, 3 radians; 7 prints as
  // decimal degrees.
  std::uint8_t unit;
  std::uint8_t precision;
  // Bit 8 drops trailing zeros, as in linear text: 45.00 becomes 45.
  std::uint8_t flags;
  double radians;
  const char* text;
};

// For unit 1 the precision picks the smallest part shown: 0 stops at degrees, 1 at minutes, 4 at
// seconds.
TEST(Units, FormatAngle) {
  // format_angle takes radians, so rows given in degrees are scaled by this.
  const double deg = M_PI / 180;
  const AngCase cases[] = {
      {0, 0, 0, M_PI / 2, "90\u00b0"},
      {0, 2, 0, M_PI / 4, "45.00\u00b0"},
      {0, 2, 8, M_PI / 4, "45\u00b0"},
      {1, 1, 0, 45.5 * deg, "45\u00b030'"},
      {1, 0, 0, 45.5 * deg, "46\u00b0"},
      {1, 4, 0, (10 + 20.0 / 60 + 30.0 / 3600) * deg, "10\u00b020'30\""},
      {1, 1, 0, -deg, "0\u00b00'"},
      {2, 0, 0, M_PI / 2, "100g"},
      {3, 2, 8, 1, "1r"},
      {3, 2, 0, 1, "1.00r"},
      {7, 0, 0, M_PI, "180\u00b0"},
      {0, 0, 0, std::numeric_limits<double>::quiet_NaN(), "0\u00b0"},
  };
  for (const AngCase& c : cases) {
    EXPECT_EQ(format_angle(c.unit, c.precision, c.flags, c.radians), c.text) << "unit " << int(c.unit);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render::units
