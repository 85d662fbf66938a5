// Colours as DWG files of every version store them, turned into the DXF
// groups the drawing is read from: layers of 2004 and later files store an
// index as method 0xC3 with the index in the low byte, which the converter's
// writer cannot take (every such layer came out off), and entities may carry
// a true colour.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dwg/corrections.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

TEST(DwgColors, TheFourFormsAndThePlainIndexWord) {
  const struct {
    const char* what;
    std::int64_t index;
    std::uint64_t method_rgb;
    std::optional<DxfColor> want;
  } cases[] = {
      {"index in the low byte", 256, 0xC3000007, DxfColor{7, {}}},
      {"index 1, index word 0", 0, 0xC3000001, DxfColor{1, {}}},
      {"index 255", 0, 0xC30000FF, DxfColor{255, {}}},
      {"palette RGB of an index: the index word", 7, 0xC3FFFFFF, DxfColor{7, {}}},
      {"0xC3 by layer", 0, 0xC3000100, DxfColor{256, {}}},
      {"0xC3 by block", 0, 0xC3000000, DxfColor{0, {}}},
      {"true colour, nearest index beside it", 256, 0xC2FF8000, DxfColor{30, 0xFF8000}},
      {"true colour white", 0, 0xC2FFFFFF, DxfColor{7, 0xFFFFFF}},
      {"by layer", 0, 0xC0000000, DxfColor{256, {}}},
      {"by block", 256, 0xC1000000, DxfColor{0, {}}},
      {"plain by layer", 256, 0, DxfColor{256, {}}},
      {"plain by block", 0, 0, DxfColor{0, {}}},
      {"plain index", 5, 0, DxfColor{5, {}}},
      {"plain index of a layer that is off", -5, 0, DxfColor{5, {}}},
      {"no index word", 300, 0, std::nullopt},
      {"colour-book method", 3, 0xC4000003, std::nullopt},
      {"none", 0, 0xC8000000, std::nullopt},
      {"more than 32 bits", 7, 0x1C3000007, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dxf_color_of(c.index, c.method_rgb), c.want);
  }
}

std::string layer(const char* handle, const char* color, const std::string& more = {}) {
  return std::string("  0\r\nLAYER\r\n  5\r\n") + handle +
         "\r\n100\r\nAcDbSymbolTableRecord\r\n100\r\nAcDbLayerTableRecord\r\n  2\r\nL" + handle +
         "\r\n 70\r\n     0\r\n 62\r\n" + color + "\r\n" + more + "  6\r\nContinuous\r\n";
}

std::string tables(const std::string& records) {
  return "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n  5\r\n2\r\n 70\r\n     3\r\n" + records +
         "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(DwgColors, LayersOf2004AndLaterAreOnWithTheirColours) {
  // As the converter reports the layers of a 2004 file: index word 256, the
  // colour in the method word; one layer off by its flag bit, one true colour.
  const RecordFacts facts = parse_record_facts(
      "LAYER 25 0 0 0 0 256 3271557127\n"   // 0xC3000007
      "LAYER 27 0 0 0 0 256 3271557121\n"   // 0xC3000001
      "LAYER 28 1 0 0 0 0 3271557125\n"     // 0xC3000005, off
      "LAYER 29 0 0 0 0 256 3271524352\n"   // 0xC2FF8000
      "LAYER 2A 0 0 0 0 256 3221225472\n"   // 0xC0000000: by layer is no layer colour
      "LAYER 2B 0 0 0 0 256 3271557127\n");
  EXPECT_EQ(facts.layers.size(), 5u);
  const std::string text = tables(layer("25", "    -7") + layer("27", "    -1") + layer("28", "    -5") +
                                  layer("29", "    -7", "420\r\n255\r\n") + layer("2A", "    -3"));
  const std::string want = tables(layer("25", "     7") + layer("27", "     1") + layer("28", "    -5") +
                                  layer("29", "    30", "420\r\n16744448\r\n") + layer("2A", "    -3"));
  EXPECT_EQ(correct_converted(text, "AC1018", facts), want);
  // A true colour the writer left out is added after the colour index.
  const std::string bare = tables(layer("29", "    -7"));
  EXPECT_EQ(correct_converted(bare, "AC1018", facts), tables(layer("29", "    30", "420\r\n16744448\r\n")));
}

TEST(DwgColors, EntityColoursStoredByMethod) {
  const RecordFacts facts = parse_record_facts(
      "COLOR 40 256 3271524352\n"   // 0xC2FF8000
      "COLOR 41 0 3221225472\n"     // 0xC0000000
      "COLOR 42 0 3271557123\n"     // 0xC3000003
      "COLOR 43 256 3271557127\n"   // a text: its alignment is corrected too
      "TEXT 43 2\n"
      "COLOR 44 0 3355443200\n");   // 0xC8000000: none, left as written
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const auto line = [](const char* handle, const std::string& colour) {
    return std::string("  0\r\nLINE\r\n  5\r\n") + handle + "\r\n100\r\nAcDbEntity\r\n  8\r\nWALLS\r\n" + colour +
           "100\r\nAcDbLine\r\n 10\r\n1.0\r\n1001\r\nAPP\r\n1000\r\n 62\r\n";
  };
  const std::string text = head + line("40", " 62\r\n   256\r\n") + line("41", " 62\r\n     5\r\n420\r\n255\r\n") +
                           line("42", "") +
                           "  0\r\nTEXT\r\n  5\r\n43\r\n  8\r\n0\r\n 62\r\n     0\r\n100\r\nAcDbText\r\n 73\r\n     0\r\n" +
                           line("44", " 62\r\n     1\r\n") + tail;
  const std::string want = head + line("40", " 62\r\n    30\r\n420\r\n16744448\r\n") +
                           line("41", " 62\r\n   256\r\n") + line("42", " 62\r\n     3\r\n") +
                           "  0\r\nTEXT\r\n  5\r\n43\r\n  8\r\n0\r\n 62\r\n     7\r\n100\r\nAcDbText\r\n 73\r\n     2\r\n" +
                           line("44", " 62\r\n     1\r\n") + tail;
  EXPECT_EQ(correct_converted(text, "AC1018", facts), want);
}

TEST(DwgColors, DimensionStyleAndCurrentColourStoredByMethod) {
  // The writer puts the raw 32 bits of a style's colours into its groups and
  // takes a current colour "by layer" (0xC0000000) for "by block".
  const RecordFacts facts = parse_record_facts(
      "CECOLOR 0 3221225472\n"
      "DIMSTYLE 31 0 3238002688 0 3271557121 256 3271524352\n"  // by block, index 1, true colour
      "DIMSTYLE 32 0 3238002688 0 3238002688\n");                // a pair short
  ASSERT_TRUE(facts.current_color);
  EXPECT_EQ(*facts.current_color, (DxfColor{256, {}}));
  EXPECT_EQ(facts.dimstyles.size(), 1u);
  const auto dimstyle = [](const char* handle, const char* d, const char* e, const char* t) {
    return std::string("  0\r\nDIMSTYLE\r\n105\r\n") + handle + "\r\n  2\r\nStandard\r\n176\r\n" + d +
           "\r\n177\r\n" + e + "\r\n178\r\n" + t + "\r\n";
  };
  const std::string head = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$HANDSEED\r\n  5\r\n31\r\n  9\r\n$CECOLOR\r\n 62\r\n";
  const std::string rest = "  9\r\n$CELTYPE\r\n  6\r\nByLayer\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nTABLES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const std::string text = head + "     0\r\n" + rest +
                           dimstyle("31", "-1056964608", "-1023410175", "-1023443200") +
                           dimstyle("32", "-1056964608", "-1056964608", "-1056964608") + tail;
  const std::string want = head + "   256\r\n" + rest + dimstyle("31", "0", "1", "30") +
                           dimstyle("32", "-1056964608", "-1056964608", "-1056964608") + tail;
  EXPECT_EQ(correct_converted(text, "AC1018", facts), want);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
