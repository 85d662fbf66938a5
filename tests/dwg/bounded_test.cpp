// Objects of the converter's text too large to keep and of a type the model
// does not read are left out as the text arrives, and named; everything else
// comes through byte for byte, however the text is cut into pieces.
#include <gtest/gtest.h>

#include <string>

#include "dwg/bounded.hpp"
#include "dwg/bridge.hpp"
#include "dwg/capped_writer.hpp"
#include "support/paths.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

// An object of `type` with about `bytes` of binary data in 310 groups, as the
// converter writes a spatial index.
std::string object(const std::string& type, const std::string& handle, std::size_t bytes) {
  std::string s = "  0\r\n" + type + "\r\n  5\r\n" + handle + "\r\n330\r\nC\r\n100\r\nAcDbIndex\r\n";
  const std::string chunk(254, 'A');
  for (std::size_t n = 0; n < bytes; n += chunk.size()) s += "310\r\n" + chunk + "\r\n";
  return s;
}

std::string drawing(const std::string& objects) {
  return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + object("SPATIAL_INDEX", "20", 3000) +  // not an object here
         "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n" + objects + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(DwgObjectBound, ALargeObjectTheModelDoesNotReadIsLeftOutAndNamed) {
  const std::string kept = object("DICTIONARY", "C", 3000) + object("ACDBPLACEHOLDER", "30", 200) +
                           object("XRECORD", "31", 3000) + "\r\n";  // a blank line where a code is due
  const std::string text = drawing(object("SPATIAL_INDEX", "40", 3000) + kept + object("SPATIAL_INDEX", "41", 2500) +
                                   object("FILER_DATA", "42", 1100) + object("FILER_DATA", "43", 500));
  const std::string want = drawing(kept + object("FILER_DATA", "43", 500));
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, text.size()}) {
    SCOPED_TRACE(piece);
    ObjectBound bound(1024);
    CappedWriter out{.buf = {}, .limit = text.size(), .tripped = false, .bound = &bound};
    for (std::size_t at = 0; at < text.size(); at += piece) {
      ASSERT_TRUE(out.take(std::string_view(text).substr(at, piece)));
    }
    ASSERT_TRUE(bound.finish(out));
    EXPECT_TRUE(out.buf == want) << out.buf.size() << " bytes, want " << want.size();
    const std::vector<std::string> notes = bound.notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "1 FILER_DATA object of 0.0 MB left out (data Kavrel does not use, too large to keep)");
    EXPECT_EQ(notes[1], "2 SPATIAL_INDEX objects of 0.0 MB left out (data Kavrel does not use, too large to keep)");
  }
}

TEST(DwgObjectBound, TextWithoutSuchObjectsComesThroughUnchanged) {
  const std::string text = drawing(object("DICTIONARY", "C", 100)) + "trailing text without a line end";
  ObjectBound bound(1024);
  CappedWriter out{.buf = {}, .limit = text.size(), .tripped = false, .bound = &bound};
  ASSERT_TRUE(out.take(text));
  ASSERT_TRUE(bound.finish(out));
  EXPECT_TRUE(out.buf == text) << out.buf.size() << " bytes, want " << text.size();
  EXPECT_TRUE(bound.notes().empty());
  // The output cap still holds: one byte less and the text is refused.
  ObjectBound again(1024);
  CappedWriter small{.buf = {}, .limit = text.size() - 1, .tripped = false, .bound = &again};
  const bool fed = small.take(text).has_value();
  EXPECT_FALSE(fed && again.finish(small).has_value());
  EXPECT_TRUE(small.tripped);
}

TEST(DwgObjectBound, TheBridgeLeavesOutA5MbSpatialIndex) {
  Converter c;
  c.argv = {"/bin/sh", std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh", "echo"};
  c.needs = {std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh"};
  const std::string text = drawing(object("DICTIONARY", "C", 100) + object("SPATIAL_INDEX", "40", 5u << 20) +
                                   object("ACDBPLACEHOLDER", "30", 100));
  auto got = convert_dwg(text, 1ull << 30, 1ull << 30, c);
  ASSERT_TRUE(got) << got.error();
  EXPECT_LT(got->text.size(), 20'000u);
  EXPECT_NE(got->text.find("ACDBPLACEHOLDER"), std::string::npos);
  EXPECT_EQ(got->text.find("\r\n 40\r\n"), std::string::npos);
  ASSERT_EQ(got->notes.size(), 1u);
  EXPECT_EQ(got->notes[0], "1 SPATIAL_INDEX object of 5.1 MB left out (data Kavrel does not use, too large to keep)");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
