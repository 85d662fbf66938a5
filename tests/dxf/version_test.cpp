/*
 * Pins down how DXF versions are read from text and printed back, using tables of inputs and
 * expected results. Exact parsing and range mapping are checked separately because they disagree
 * on purpose: AC1009 is refused by the first and becomes R2000 in the second. A round trip over
 * six versions then ties both to the year and string lookups.
 */
#include "dxf/version.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kavrel::dxf {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Version, ParseAcceptsYearsAndVersionStrings) {
  struct Case {
    const char* text;
    std::optional<Version> want;
  };
  // Outer blanks are trimmed, Unicode ones included, and case is ignored. A single R may precede a
  // year but not an AC string, and a gap after it is refused.
  const Case cases[] = {
      {"2000", Version::R2000},   {"R2018", Version::R2018},  {"r2007", Version::R2007},
      {" 2010 ", Version::R2010}, {"AC1032", Version::R2018}, {"ac1015", Version::R2000},
      {"ac1027", Version::R2013}, {"2004", Version::R2004},   {"", std::nullopt},
      {"   ", std::nullopt},      {"AC1009", std::nullopt},   {"R", std::nullopt},
      {"RR2000", std::nullopt},   {"R2019", std::nullopt},    {"R 2010", std::nullopt},
      {"2019", std::nullopt},     {"RAC1015", std::nullopt},  {"\u00A02013\u3000", Version::R2013},
  };
  for (const Case& c : cases) EXPECT_EQ(version::parse(c.text), c.want) << '"' << c.text << '"';
}

TEST(Version, ForAcadverMapsReleaseNumbersByRange) {
  struct Case {
    const char* text;
    std::optional<Version> want;
  };
  // A number between two releases takes the lower one, so AC1019 gives R2004; anything under 1015
  // still gives R2000. Only digits may follow AC, and the value must fit 32 unsigned bits:
  // 4294967295 passes, one more yields nullopt.
  const Case cases[] = {
      {"AC1015", Version::R2000}, {"ac1032", Version::R2018},     {"AC1009", Version::R2000},
      {"AC1012", Version::R2000}, {"AC1014", Version::R2000},     {"AC1017", Version::R2000},
      {"AC1018", Version::R2004}, {"AC1019", Version::R2004},     {"AC1020", Version::R2004},
      {"AC1021", Version::R2007}, {"AC1023", Version::R2007},     {"AC1024", Version::R2010},
      {"AC1026", Version::R2010}, {"AC1027", Version::R2013},     {"AC1031", Version::R2013},
      {"AC1033", Version::R2018}, {"AC9999", Version::R2018},     {" AC1024 ", Version::R2010},
      {"Ac1", Version::R2000},    {"AC", std::nullopt},           {"AC+1015", std::nullopt},
      {"AC10.15", std::nullopt},  {"1015", std::nullopt},         {"AC9999999999", std::nullopt},
      {"AC4294967295", Version::R2018}, {"AC4294967296", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(version::for_acadver(c.text), c.want) << '"' << c.text << '"';
}

TEST(Version, TableOfYearsAndStrings) {
  // The three arrays are matched by index, so a new version needs an entry in each and a higher
  // loop bound.
  const Version all[] = {Version::R2000, Version::R2004, Version::R2007,
                         Version::R2010, Version::R2013, Version::R2018};
  const char* years[] = {"2000", "2004", "2007", "2010", "2013", "2018"};
  const char* strings[] = {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(version::year(all[i]), years[i]);
    EXPECT_EQ(version::acadver(all[i]), strings[i]);
    EXPECT_EQ(version::parse(years[i]), all[i]);
    EXPECT_EQ(version::parse(strings[i]), all[i]);
    EXPECT_EQ(version::for_acadver(strings[i]), all[i]);
    // The first entry has no predecessor; comparing neighbours is enough to prove ascending order.
    if (i > 0) {
      EXPECT_LT(all[i - 1], all[i]);
    }
  }
  EXPECT_GE(Version::R2018, Version::R2007);
  EXPECT_LT(Version::R2004, Version::R2007);
}

TEST(Version, DisplayIsTheYearWhateverTheWidth) {
  EXPECT_EQ(fmt::format("{}", Version::R2013), "2013");
  // A width is accepted but adds no padding.
  EXPECT_EQ(fmt::format("{:>8}", Version::R2013), "2013");
  EXPECT_EQ(fmt::format("[{:<10}]", Version::R2000), "[2000]");
  EXPECT_EQ(to_string(Version::R2018), "2018");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dxf
