// Header variables: name normalisation, the typed views, JSON form, presets.
#include "doc/header.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Names are upper-cased and stripped of all leading dollars on writing, reading and removal alike,
// so every spelling here reaches a single entry.
TEST(Header, DollarNamesAreOneVariable) {
  Header h;
  h.set("$dimscale", HVal::from_real(2.0));
  EXPECT_EQ(h.f64("DIMSCALE", 0), 2.0);
  EXPECT_EQ(h.f64("$$DimScale", 0), 2.0);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.vars().begin()->first, "DIMSCALE");
  h.set("$$$", HVal::from_int(1));  // only dollars: the empty key
  EXPECT_NE(h.get(""), nullptr);
  EXPECT_TRUE(h.remove("dimScale"));
  // The first removal took the entry out under its normalised name, so a second one finds nothing
  // and reports false.
  EXPECT_FALSE(h.remove("DIMSCALE"));
}

TEST(HVal, IntegerView) {
  struct Case {
    HVal v;
    std::optional<std::int64_t> want;
  };
  // Reals round half away from zero and saturate at the integer limits, while NaN and infinity
  // have no integer view. Strings are trimmed and take one optional sign and decimal digits only;
  // one past the maximum gives nothing instead of saturating as a real does.
  const Case cases[] = {
      {HVal::from_real(2.5), 3},
      {HVal::from_real(-2.5), -3},
      {HVal::from_real(1e30), kMax},
      {HVal::from_real(-1e30), kMin},
      {HVal::from_real(std::nan("")), std::nullopt},
      {HVal::from_real(kInf), std::nullopt},
      {HVal::from_str(" 42 "), 42},
      {HVal::from_str("+7"), 7},
      {HVal::from_str("4.2"), std::nullopt},
      {HVal::from_str("+"), std::nullopt},
      {HVal::from_str(""), std::nullopt},
      {HVal::from_str("0x10"), std::nullopt},
      {HVal::from_str("--1"), std::nullopt},
      {HVal::from_str("-9223372036854775808"), kMin},
      {HVal::from_str("9223372036854775808"), std::nullopt},
      {HVal::from_point({1, 2, 3}), std::nullopt},
      {HVal::from_int(-5), -5},
  };
  for (const auto& c : cases) {
    // The serialized value in the message identifies the failing row.
    EXPECT_EQ(c.v.as_i64(), c.want) << to_json(c.v.serialize());
  }
  Header h;
  h.set("X", HVal::from_str("nope"));
  // The default covers both a value that cannot be converted and a missing name.
  EXPECT_EQ(h.i64("X", 9), 9);
  EXPECT_EQ(h.i64("MISSING", 9), 9);
}

TEST(HVal, RealView) {
  EXPECT_EQ(HVal::from_str(" 1e3 ").as_f64(), 1000.0);
  EXPECT_EQ(HVal::from_str("INFINITY").as_f64(), kInf);
  // The optional does hold a value here, namely NaN, which must be tested with isnan because it
  // equals nothing.
  EXPECT_TRUE(std::isnan(*HVal::from_str("nan").as_f64()));
  EXPECT_EQ(HVal::from_str("abc").as_f64(), std::nullopt);
  EXPECT_EQ(HVal::from_point({}).as_f64(), std::nullopt);
  EXPECT_EQ(HVal::from_int(-4).as_f64(), -4.0);
  EXPECT_EQ(HVal::from_real(kInf).as_f64(), kInf);

  // The header's getter is stricter than as_f64: it lets only finite values through, whether they
  // came from a string or a real.
  Header h;
  h.set("A", HVal::from_str("1e3"));
  h.set("B", HVal::from_str("inf"));
  h.set("C", HVal::from_str("nan"));
  h.set("D", HVal::from_real(-kInf));
  EXPECT_EQ(h.f64("A", 5), 1000.0);
  EXPECT_EQ(h.f64("B", 5), 5.0);  // not finite: the default
  EXPECT_EQ(h.f64("C", 5), 5.0);
  EXPECT_EQ(h.f64("D", 5), 5.0);
}

TEST(Header, TextViewDoesNotFormatNumbers) {
  Header h;
  h.set("N", HVal::from_int(3));
  h.set_str("S", "Standard");
  // A number is not turned into "3"; any value that is not a string gives the default.
  EXPECT_EQ(h.str("N", "def"), "def");
  EXPECT_EQ(h.str("s", "def"), "Standard");
  h.set("S", HVal::from_point({1, 2, 3}));  // another kind replaces
  EXPECT_EQ(h.get("S")->kind(), HVal::Kind::Point);
  EXPECT_EQ(h.str("S", "def"), "def");
}

// No kind is written, so the JSON shape alone tells them apart: a whole real keeps its ".0" to
// differ from an integer. JSON has no infinity, hence null.
TEST(HVal, SerializeIsUntagged) {
  EXPECT_EQ(to_json(HVal::from_real(kInf).serialize()), "null");
  EXPECT_EQ(to_json(HVal::from_real(2.0).serialize()), "2.0");
  EXPECT_EQ(to_json(HVal::from_int(-1).serialize()), "-1");
  EXPECT_EQ(to_json(HVal::from_str("a\"b").serialize()), R"("a\"b")");
  EXPECT_EQ(to_json(HVal::from_point({1, 2, 3}).serialize()), R"({"x":1.0,"y":2.0,"z":3.0})");
}

TEST(Header, Presets) {
  // The sizes are exact, so adding or dropping a preset variable means updating these counts as
  // well.
  EXPECT_EQ(Header::common().size(), 33u);
  const Header m = Header::metric();
  const Header i = Header::imperial();
  EXPECT_EQ(m.size(), 40u);
  EXPECT_EQ(i.size(), 42u);
  // The default -1 differs from every expected value, so a missing variable cannot pass unnoticed.
  EXPECT_EQ(m.i64("MEASUREMENT", -1), 1);
  EXPECT_EQ(m.i64("INSUNITS", -1), 4);
  EXPECT_EQ(m.get("CHAMFERA"), nullptr);
  // if_point is dereferenced unchecked, so the variable must exist and hold a point.
  EXPECT_EQ(*m.get("LIMMAX")->if_point(), (geom::Vec3{420, 297, 0}));
  EXPECT_EQ(i.i64("INSUNITS", -1), 1);
  EXPECT_EQ(i.f64("TEXTSIZE", -1), 0.2);
  EXPECT_EQ(*i.get("LIMMAX")->if_point(), (geom::Vec3{12, 9, 0}));
  // The kind is checked directly because the numeric getters convert between integer and real and
  // would hide a wrong one.
  EXPECT_EQ(i.get("CECOLOR")->kind(), HVal::Kind::Int);
  EXPECT_EQ(i.get("CELTSCALE")->kind(), HVal::Kind::Real);
  EXPECT_EQ(i.str("DIMSTYLE", ""), "Standard");
  EXPECT_EQ(i.str("CANNOSCALE", ""), "1:1");
  EXPECT_EQ(*i.get("SNAPUNIT")->if_point(), (geom::Vec3{0.5, 0.5, 0}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
