// Built-in linetypes and hatch patterns: golden dumps of both tables, metric
// conversion by the drawing's MEASUREMENT, and pattern lookup by name.
#include "doc/library.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "base/number.hpp"
#include "doc/header.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// The path ends in a slash, so expect_golden can append a bare file name to it.
const std::string kDir = std::string(KAVREL_TEST_DATA_DIR) + "/doc/tables/";

// Gives one line per linetype and one indented line per element, so a golden mismatch points at a
// single dash. Numbers go through fmt_real, which makes the comparison one of text, not of
// doubles.
std::string dump(const std::vector<Linetype>& list) {
  std::string out;
  for (const auto& t : list) {
    out += t.name + " | " + t.description + "\n";
    for (const auto& e : t.elements) {
      out += "  " + fmt_real(e.length);
      if (e.text) {
        out += " text=" + *e.text + " style=" + e.style.value_or("-") + " scale=" + fmt_real(e.scale) +
               " rot=" + fmt_real(e.rotation) + (e.absolute ? " abs" : " rel") + " x=" + fmt_real(e.x_offset) +
               " y=" + fmt_real(e.y_offset);
      } else if (e.scale != 1 || e.rotation != 0 || e.x_offset != 0 || e.y_offset != 0 || e.shape || e.absolute) {
        // An element without text should carry only its length. A leftover scale, rotation,
        // offset, shape or absolute flag would otherwise not show in the dump, so this marker
        // makes it visible as a difference from the golden file.
        out += " NOT PLAIN";
      }
      out += "\n";
    }
  }
  return out;
}

// Same layout for hatch patterns, with each line family written as angle; origin; delta; dashes.
// An unbroken line has no dashes and so ends at the last semicolon.
std::string dump(std::span<const HatchPattern> list) {
  std::string out;
  for (const auto& p : list) {
    out += std::string(p.name) + " | " + std::string(p.description) + "\n";
    for (const auto& l : p.lines) {
      out += "  " + fmt_real(l.angle) + "; " + fmt_real(l.origin.x) + ", " + fmt_real(l.origin.y) + "; " +
             fmt_real(l.delta.x) + ", " + fmt_real(l.delta.y) + ";";
      for (double d : l.dashes) out += " " + fmt_real(d);
      out += "\n";
    }
  }
  return out;
}

// Uses EXPECT, not ASSERT, so a test that checks two dumps still reports on the second when the
// first differs.
void expect_golden(const std::string& name, const std::string& got) {
  EXPECT_TRUE(kavrel::test::matches_golden(kDir + name, got));
}

TEST(Library, LinetypesGolden) {
  // Pins the number of linetypes in code as well, so a golden file regenerated from a shortened
  // table can't hide the loss.
  ASSERT_EQ(library::standard_linetypes().size(), 19u);
  expect_golden("linetypes_inch", dump(library::standard_linetypes()));
  expect_golden("linetypes_metric", dump(library::standard_linetypes_metric()));
}

TEST(Library, PatternsGolden) {
  ASSERT_EQ(library::standard_patterns().size(), 23u);
  expect_golden("patterns", dump(library::standard_patterns()));
}

// Returns a reference into the caller's list, so the list must outlive it. The name must match
// exactly, case included.
const Linetype& find(const std::vector<Linetype>& list, std::string_view name) {
  for (const auto& t : list) {
    if (t.name == name) return t;
  }
  // Static, because a reference to a local would dangle on return. An unknown name therefore gives
  // a linetype with no elements, which the size checks in the callers turn into a plain failure.
  static const Linetype none;
  return none;
}

// Only a value that reads as the integer 1 selects metric. Reals are rounded first, so 1.2 becomes
// 1 and counts while 1.5 becomes 2 and does not; text is trimmed but must have integer form, so "
// 1 " counts and "1.0" does not.
TEST(Library, MeasurementDecidesUnits) {
  struct Case {
    const char* what;
    std::optional<HVal> value;
    bool metric;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"0", HVal::from_int(0), false},
      {"1", HVal::from_int(1), true},
      {"2", HVal::from_int(2), false},
      {"text 1 between blanks", HVal::from_str(" 1 "), true},
      {"text not an integer", HVal::from_str("metric"), false},
      {"text 1.0", HVal::from_str("1.0"), false},
      {"real 1.2", HVal::from_real(1.2), true},
      {"real 1.5", HVal::from_real(1.5), false},
      {"real NaN", HVal::from_real(std::numeric_limits<double>::quiet_NaN()), false},
      {"point", HVal::from_point({1, 0, 0}), false},
  };
  for (const auto& c : cases) {
    Header h;
    // The "missing" case leaves the header without the variable, and the inch table is expected
    // then.
    if (c.value) h.set("$MEASUREMENT", *c.value);
    const auto& list = library::standard_linetypes_for(h);
    const auto& center = find(list, "CENTER");
    ASSERT_EQ(center.elements.size(), 4u) << c.what;
    // CENTER starts with a dash of 1.25 inches, and 1.25 * 25.4 = 31.75, so this one length tells
    // which table was returned.
    EXPECT_EQ(center.elements[0].length, c.metric ? 31.75 : 1.25) << c.what;
  }
  Header metric;
  // The variable is set here without its dollar sign, and must be found just the same.
  metric.set("MEASUREMENT", HVal::from_int(1));
  const auto& list = library::standard_linetypes_for(metric);
  const auto& center = find(list, "CENTER");
  std::vector<double> lengths;
  for (const auto& e : center.elements) lengths.push_back(e.length);
  EXPECT_EQ(lengths, (std::vector<double>{31.75, -6.35, 6.35, -6.35}));
  const auto& fence = find(list, "FENCELINE1").elements;
  ASSERT_EQ(fence.size(), 4u);
  EXPECT_EQ(fence[1].text, "o");
  // Text scale and offsets are lengths too, so they are converted: 0.1 * 25.4 = 2.54 and -0.035 *
  // 25.4 = -0.889. The rotation is an angle and stays as it is.
  EXPECT_DOUBLE_EQ(fence[1].scale, 2.54);
  EXPECT_DOUBLE_EQ(fence[1].x_offset, -0.889);
  EXPECT_DOUBLE_EQ(fence[1].y_offset, -0.889);
  EXPECT_EQ(fence[1].rotation, 0);
  EXPECT_EQ(fence[0].scale, 1.0);  // plain elements keep scale 1
  EXPECT_DOUBLE_EQ(find(list, "ZIGZAG").elements[0].length, 0.00254);
}

// Origins, deltas and dashes are multiplied by 25.4 and angles are not. The comparisons are exact,
// so the library must reach each value by that same single multiplication.
TEST(Library, MetricPatternsAreTheInchOnesInMillimetres) {
  const auto inch = library::standard_patterns();
  const auto mm = library::standard_patterns_metric();
  ASSERT_EQ(mm.size(), inch.size());
  for (std::size_t i = 0; i < inch.size(); ++i) {
    ASSERT_EQ(mm[i].name, inch[i].name);
    ASSERT_EQ(mm[i].lines.size(), inch[i].lines.size()) << inch[i].name;
    for (std::size_t k = 0; k < inch[i].lines.size(); ++k) {
      const PatternLine& a = inch[i].lines[k];
      const PatternLine& b = mm[i].lines[k];
      EXPECT_EQ(b.angle, a.angle) << inch[i].name;
      EXPECT_EQ(b.origin, a.origin * 25.4) << inch[i].name;
      EXPECT_EQ(b.delta, a.delta * 25.4) << inch[i].name;
      ASSERT_EQ(b.dashes.size(), a.dashes.size()) << inch[i].name;
      for (std::size_t d = 0; d < a.dashes.size(); ++d) EXPECT_EQ(b.dashes[d], a.dashes[d] * 25.4) << inch[i].name;
    }
  }
  // The metric lookup ignores case as well: 0.125 * 25.4 = 3.175. The trailing blank in the next
  // check makes it a different name.
  EXPECT_DOUBLE_EQ(library::pattern_metric("ansi31")->lines[0].delta.y, 3.175);
  EXPECT_EQ(library::pattern_metric("ANSI31 "), nullptr);
  Header metric;
  metric.set("MEASUREMENT", HVal::from_int(1));
  EXPECT_TRUE(library::is_metric(metric));
  EXPECT_FALSE(library::is_metric(Header{}));
}

TEST(Library, PatternLookupIgnoresAsciiCaseOnly) {
  for (const char* name : {"ANSI31", "ansi31", "AnSi31"}) {
    const HatchPattern* p = library::pattern(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->name, "ANSI31");
  }
  // Neither blanks, a prefix nor a longer name may match; a miss is a null pointer, so callers
  // have to test for it.
  for (const char* name : {"ANSI31 ", "", " ANSI31", "ANSI3", "ANSI311"}) {
    EXPECT_EQ(library::pattern(name), nullptr) << '"' << name << '"';
  }
  const HatchPattern* solid = library::pattern("solid");
  ASSERT_NE(solid, nullptr);
  // SOLID is a real record without line families, so an empty list of lines does not mean that the
  // lookup failed.
  EXPECT_TRUE(solid->lines.empty());
  EXPECT_NE(library::pattern("ar-conc"), nullptr);
  // Built once: the same record every time.
  EXPECT_EQ(library::pattern("GRASS"), library::pattern("grass"));
  // Compared without tolerance: the table must hold the full double for half the square root of
  // two, not a decimal rounded to a few places.
  EXPECT_EQ(library::pattern("GRASS")->lines[0].delta.x, std::numbers::sqrt2 / 2);
}

TEST(Linetype, SimpleBuildsPlainElements) {
  EXPECT_TRUE(Linetype::simple("N", "", {}).elements.empty());
  const double dot[] = {0};
  const Linetype one = Linetype::simple("N", "d", dot);
  ASSERT_EQ(one.elements.size(), 1u);
  // A dot is an element of length 0, which equals a default DashElement; simple must therefore
  // leave the other fields at their defaults.
  EXPECT_EQ(one.elements[0], DashElement{});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
