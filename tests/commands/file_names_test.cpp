// File names, extensions, versions and the base64 codec of the file family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/file/file.hpp"

namespace kavrel::commands::file {
namespace {
namespace KAVREL_UNITY_ID {

// Feeds tables of literal inputs to the helpers that split paths, recognise drawing files, map
// format versions and code base64, and compares the results with fixed answers. The paths are only
// text, so no file has to exist. The tests share no state and run in any order; loops name the
// failing row through a trace or a streamed input.
TEST(FileNames, NamesAndExtensions) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
    bool dxf, drawing;
  };
  // A path without an extension counts as a DXF drawing, and a leading or trailing dot makes no
  // extension. A trailing slash is dropped, so "/a/b/" is named "b". An invalid UTF-8 byte comes
  // back as U+FFFD.
  for (const Case& c : {
           Case{"/a/b/plan.dxf", "plan.dxf", "dxf", true, true},
           {"plan.DXF", "plan.DXF", "dxf", true, true},
           {"/a/plan.dwg", "plan.dwg", "dwg", false, true},
           {"x.DwT", "x.DwT", "dwt", false, true},
           {"/a/plan", "plan", "", true, true},
           {"plan.", "plan.", "", true, true},
           {".dxf", ".dxf", "", true, true},
           {"a.b/c", "c", "", true, true},
           {"plan.svg", "plan.svg", "svg", false, false},
           {"plan.dxfx", "plan.dxfx", "dxfx", false, false},
           {"/a/b/", "b", "", true, true},
           {"", "", "", true, true},
           {"/", "/", "", true, true},
           {"..", "..", "", true, true},
           {"/a/bad\xff.dxf", "bad\xef\xbf\xbd.dxf", "dxf", true, true},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name(c.path), c.name);
    EXPECT_EQ(extension(c.path), c.ext);
    EXPECT_EQ(is_dxf(c.path), c.dxf);
    EXPECT_EQ(is_drawing_file(c.path), c.drawing);
  }
}

TEST(FileNames, Versions) {
  struct Case {
    const char* text;
    std::optional<std::string> year;
  };
  // Blanks, letter case and one leading R are forgiven, but the rest must match exactly: AC1016
  // lies between two known codes and is refused.
  for (const Case& c : {Case{"2018", "2018"}, {" R2010 ", "2010"}, {"r2000", "2000"}, {"ac1027", "2013"},
                        {"AC1018", "2004"}, {"2019", std::nullopt}, {"R", std::nullopt}, {"", std::nullopt},
                        {"AC1016", std::nullopt}, {"RR2018", std::nullopt}}) {
    EXPECT_EQ(parse_version(c.text), c.year) << c.text;
  }
  // Here an unlisted code falls back to the nearest known one below, so AC1019 gives 2004. Codes
  // under AC1015 rise to 2000, and a bare year is refused.
  for (const Case& c : {Case{"AC1015", "2000"}, {"ac1032", "2018"}, {"AC1009", "2000"}, {"AC1019", "2004"},
                        {"AC1023", "2007"}, {"AC1026", "2010"}, {"AC1031", "2013"}, {"AC1040", "2018"},
                        {"AC", std::nullopt}, {"AC10x5", std::nullopt}, {"2018", std::nullopt}}) {
    EXPECT_EQ(version_for_acadver(c.text), c.year) << c.text;
  }
  EXPECT_EQ(acadver_code("2010"), "AC1024");
}

TEST(FileNames, Base64) {
  const auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* text;
    const char* encoded;
  };
  for (const Case& c : {Case{"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="}}) {
    EXPECT_EQ(base64_encode(bytes(c.text)), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), bytes(c.text)) << c.encoded;
  }
  EXPECT_EQ(base64_decode("QU\nJD"), bytes("ABC"));
  // Spaces, line ends and misplaced padding are skipped, while a tab is refused below.
  EXPECT_EQ(base64_decode("Q U\r\nJ=D=="), bytes("ABC"));
  EXPECT_EQ(base64_decode("QUJD\t"), std::nullopt);
  EXPECT_EQ(base64_decode("QUJD*"), std::nullopt);
  // The URL-safe letters - and _ decode like + and /.
  EXPECT_EQ(base64_decode("-_-_"), base64_decode("+/+/"));
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Lengths 256 down to 252 cover all three remainders modulo 3, hence every padding form.
  for (std::size_t n = 0; n < 5; ++n) {
    const std::span<const std::uint8_t> part(all.data() + n, all.size() - n);
    EXPECT_EQ(base64_decode(base64_encode(part)), std::vector<std::uint8_t>(part.begin(), part.end()));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::commands::file
