// The header variables added to converted DXF text, with the edge cases of
// where and when they go in.
#include "dwg/header_patch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

// Both constants are plain char pointers, so an expression that begins with two of them needs
// std::string(kStart) first: adding two pointers does not compile.
constexpr const char* kStart = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";
constexpr const char* kEnd = "  0\r\nENDSEC\r\n";

// Builds one header variable as DXF groups: the name under code 9, then the value under its own
// code. The code is right-aligned to three places, so 70 gives " 70" and 1 gives "  1". The value
// goes in as given, which lets a test state the exact digits it expects.
std::string var(const char* name, int code, const char* value) {
  char code_text[8];
  std::snprintf(code_text, sizeof code_text, "%3d", code);
  return std::string("  9\r\n") + name + "\r\n" + code_text + "\r\n" + value + "\r\n";
}

HeaderValues all_values() {
  HeaderValues v;
  v.angbase = 0.5;
  v.angdir = 1;
  v.filletrad = 0.0;
  v.chamfera = 2.25;
  v.chamferb = 1e-7;
  v.elevation = -3.0;
  v.thickness = 10.0;
  return v;
}

// The order here is part of what is tested, since the patched text is compared byte for byte. The
// strings must agree with all_values(): change a number in one and the other has to follow.
const std::string kAllSeven = var("$ANGBASE", 50, "0.5") + var("$ANGDIR", 70, "1") + var("$FILLETRAD", 40, "0") +
                              var("$CHAMFERA", 40, "2.25") + var("$CHAMFERB", 40, "0.0000001") +
                              var("$ELEVATION", 40, "-3") + var("$THICKNESS", 40, "10");

TEST(HeaderPatch, AddsTheSevenInOrderBeforeTheHeadersEndsec) {
  const std::string acadver = var("$ACADVER", 1, "AC1018");
  // Holds a second ENDSEC, so variables put before the last one in the text instead of the
  // header's own would fail the comparison.
  const std::string rest = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + std::string(kEnd) + "  0\r\nEOF\r\n";
  const std::string text = kStart + acadver + kEnd + rest;
  EXPECT_EQ(patch_header(text, all_values()), kStart + acadver + kAllSeven + kEnd + rest);
}

TEST(HeaderPatch, Cases) {
  const HeaderValues v = all_values();
  const std::string angdir = var("$ANGDIR", 70, "0");
  // The list without $ANGDIR. The header in that case already says 0 while the values say 1, so
  // the result also shows that a variable already there keeps its value and is not written twice.
  const std::string without_angdir = var("$ANGBASE", 50, "0.5") + var("$FILLETRAD", 40, "0") +
                                     var("$CHAMFERA", 40, "2.25") + var("$CHAMFERB", 40, "0.0000001") +
                                     var("$ELEVATION", 40, "-3") + var("$THICKNESS", 40, "10");
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  };
  // Where the header is not found, or has no end, the wanted text equals the input: the patch then
  // changes nothing.
  const Case cases[] = {
      {"a header that names $ANGDIR gets the other six", kStart + angdir + kEnd,
       kStart + angdir + without_angdir + kEnd},
      {"an empty header section", std::string(kStart) + kEnd, kStart + kAllSeven + kEnd},
      {"a name only counts when its line ends there", kStart + var("$ANGDIRX", 70, "0") + kEnd,
       kStart + var("$ANGDIRX", 70, "0") + kAllSeven + kEnd},
      {"the first ENDSEC ends the header, whatever follows",
       std::string(kStart) + kEnd + "  0\r\nSECTION\r\n  2\r\nTABLES\r\n" + kEnd,
       kStart + kAllSeven + kEnd + "  0\r\nSECTION\r\n  2\r\nTABLES\r\n" + kEnd},
      {"text that does not start with the HEADER section", std::string("  0\r\nSECTION\r\n  2\r\nTABLES\r\n") + kEnd,
       std::string("  0\r\nSECTION\r\n  2\r\nTABLES\r\n") + kEnd},
      {"LF line ends are not the converter's form", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n",
       "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n"},
      {"no ENDSEC", kStart + var("$ACADVER", 1, "AC1018"), kStart + var("$ACADVER", 1, "AC1018")},
      {"shorter than the section start", "  0\r\nSECTION\r\n", "  0\r\nSECTION\r\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(patch_header(c.in, v), c.want) << c.what;
}

TEST(HeaderPatch, ValuesNotFiniteOrNotGivenAreLeftOut) {
  // The three fields not set here stay without a value. Of the four that are set, only the finite
  // one may reach the text.
  HeaderValues v;
  v.angbase = std::numeric_limits<double>::quiet_NaN();
  v.filletrad = std::numeric_limits<double>::infinity();
  v.chamfera = -std::numeric_limits<double>::infinity();
  v.thickness = 1e20;  // finite: written out in full, never with an exponent
  const std::string text = std::string(kStart) + kEnd;
  EXPECT_EQ(patch_header(text, v), kStart + var("$THICKNESS", 40, "100000000000000000000") + kEnd);
  EXPECT_EQ(patch_header(text, HeaderValues{}), text);
}

TEST(HeaderPatch, ReadsTheConvertersValueLines) {
  // One line for each way a value can fail: not a number, not readable, an unknown name, no value
  // at all, and a second ANGDIR out of range. The CR LF after the first ANGDIR must not spoil its
  // value.
  const HeaderValues v = parse_header_values(
      "ANGBASE 0.5\nANGDIR 1\r\nFILLETRAD 1e-7\nCHAMFERA nan\nCHAMFERB x\nELEVATION -2\nOTHER 3\nTHICKNESS\n"
      "ANGDIR 70000\n");
  // Comparing an optional with a number also fails when it is empty, so these lines check both
  // that the value is there and what it is.
  EXPECT_EQ(v.angbase, 0.5);
  EXPECT_EQ(v.angdir, 1);  // 70000 does not fit 16 bits: the earlier value stays
  EXPECT_EQ(v.filletrad, 1e-7);
  EXPECT_FALSE(v.chamfera.has_value());
  EXPECT_FALSE(v.chamferb.has_value());
  EXPECT_EQ(v.elevation, -2.0);
  EXPECT_FALSE(v.thickness.has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
