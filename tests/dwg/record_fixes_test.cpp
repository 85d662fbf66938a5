// The converter's text mended record by record: layers and text alignments
// as the drawing holds them (from the converter's record lines), and records
// the converter garbled left out alone, with a note that quotes none of
// their bytes.
#include <gtest/gtest.h>

#include <string>

#include "dwg/corrections.hpp"
#include "dwg/damaged.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

std::string layer(const char* handle, const char* flags, const char* color) {
  return std::string("  0\r\nLAYER\r\n  5\r\n") + handle +
         "\r\n100\r\nAcDbSymbolTableRecord\r\n100\r\nAcDbLayerTableRecord\r\n  2\r\nL" + handle + "\r\n 70\r\n" + flags +
         "\r\n 62\r\n" + color + "\r\n  6\r\nContinuous\r\n";
}

std::string tables(const std::string& records) {
  return "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n  5\r\n2\r\n 70\r\n     3\r\n" + records +
         "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(DwgRecordFacts, LayersComeInAsTheDrawingHoldsThem) {
  // The converter's writer gives every layer a negative colour (off).
  const RecordFacts facts = parse_record_facts(
      "LAYER 25 0 0 0 0 7 0\nLAYER 26 1 0 0 0 3 0\nLAYER 27 0 1 1 1 12 0\nLAYER 28 0 0 0 0 5 0\n");
  const std::string text = tables(layer("25", "     0", "    -7") + layer("26", "     0", "    -3") +
                                  layer("27", "    64", "   -12") + layer("28", "     7", "     5") +
                                  layer("29", "     0", "    -9"));
  const std::string want = tables(layer("25", "     0", "     7") + layer("26", "     0", "    -3") +
                                  layer("27", "    71", "    12") + layer("28", "     0", "     5") +
                                  // A layer the converter did not report stays as written.
                                  layer("29", "     0", "    -9"));
  EXPECT_EQ(correct_converted(text, "AC1015", facts), want);
  // The table head (70 = 3 entries) is never taken for a layer.
  EXPECT_EQ(correct_converted(text, "AC1015", {}), text);
}

TEST(DwgRecordFacts, DefpointsOfADrawingWithoutPlotFlagsIsNotPlotted) {
  const auto named = [](const char* name, const std::string& extra) {
    return std::string("  0\r\nLAYER\r\n  5\r\n26\r\n100\r\nAcDbLayerTableRecord\r\n  2\r\n") + name +
           "\r\n 70\r\n     0\r\n 62\r\n     7\r\n  6\r\nContinuous\r\n" + extra + "370\r\n    -3\r\n";
  };
  const std::string not_plotted = "290\r\n     0\r\n";
  const struct {
    const char* version;
    std::string before;
    std::string after;
  } cases[] = {
      {"AC1014", named("Defpoints", ""), named("Defpoints", not_plotted)},
      {"AC1012", named("DEFPOINTS", ""), named("DEFPOINTS", not_plotted)},
      // Another layer plots; a drawing with plot flags says for itself.
      {"AC1014", named("WALLS", ""), named("WALLS", "")},
      {"AC1015", named("Defpoints", ""), named("Defpoints", "")},
      {"AC1014", named("Defpoints", "290\r\n     1\r\n"), named("Defpoints", "290\r\n     1\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version + (" " + c.before));
    EXPECT_EQ(correct_converted(tables(c.before), c.version, {}), tables(c.after));
  }
}

TEST(DwgRecordFacts, LinesThatDoNotReadAreLeftOut) {
  const RecordFacts f = parse_record_facts(
      "LAYER 2A 0 0 0 0 7 0\n"
      "LAYER 2B 0 0 0 0 0 0\n"     // colour 0 is no layer colour
      "LAYER 2C 2 0 0 0 7 0\n"     // a flag of 2
      "LAYER 2G 0 0 0 0 7 0\n"     // not hexadecimal
      "LAYER 2D 0 0 0 7 0\n"       // a value short
      "LAYER 2E 0 0 0 0 7 0 9\n"   // one too many
      "TEXT 5e 2\r\n"              // lower case and CR LF are fine
      "TEXT 5F 4\nTEXT 60 0\n"     // out of range
      "HATCH 61 1\n\n  \n");
  ASSERT_EQ(f.layers.size(), 1u);
  EXPECT_EQ(f.layers.at(0x2A).color, 7);
  ASSERT_EQ(f.text_valign.size(), 1u);
  EXPECT_EQ(f.text_valign.at(0x5E), 2);
}

TEST(DwgRecordFacts, TextVerticalAlignmentIsCarriedOver) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const std::string r14 =  // as the converter writes a text of an R14 drawing: no 73
      "  0\r\nTEXT\r\n  5\r\n5E\r\n100\r\nAcDbEntity\r\n  8\r\nNOTES\r\n100\r\nAcDbText\r\n  1\r\nROOM 1\r\n"
      " 72\r\n     1\r\n 11\r\n30.0\r\n 21\r\n45.0\r\n100\r\nAcDbText\r\n";
  const std::string with73 =
      "  0\r\nTEXT\r\n  5\r\n5F\r\n100\r\nAcDbText\r\n  1\r\nB\r\n100\r\nAcDbText\r\n 73\r\n     0\r\n";
  const std::string bare = "  0\r\nTEXT\r\n  5\r\n60\r\n  1\r\nC\r\n1001\r\nAPP\r\n";
  const RecordFacts facts = parse_record_facts("TEXT 5E 2\nTEXT 5F 3\nTEXT 60 1\n");
  EXPECT_EQ(correct_converted(head + r14 + with73 + bare + tail, "AC1014", facts),
            head + r14 + " 73\r\n     2\r\n" +
                "  0\r\nTEXT\r\n  5\r\n5F\r\n100\r\nAcDbText\r\n  1\r\nB\r\n100\r\nAcDbText\r\n 73\r\n     3\r\n" +
                // No second marker: before the extended data.
                "  0\r\nTEXT\r\n  5\r\n60\r\n  1\r\nC\r\n 73\r\n     1\r\n1001\r\nAPP\r\n" + tail);
}

// A text cut short after its last value, with no line end: the 73 group
// comes on a line of its own, not glued onto that value.
TEST(DwgRecordFacts, TextAlignmentAfterAValueWithoutLineEndGetsItsOwnLine) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const RecordFacts facts = parse_record_facts("TEXT 61 2\n");
  for (const char* end : {"", "\r\n", "\n"}) {
    const std::string cut = head + "  0\r\nTEXT\r\n  5\r\n61\r\n100\r\nAcDbText\r\n  1\r\nD" + end;
    const std::string line_end = *end == '\0' ? "\r\n" : end;
    EXPECT_EQ(correct_converted(cut, "AC1014", facts), head + "  0\r\nTEXT\r\n  5\r\n61\r\n100\r\nAcDbText\r\n  1\r\nD" +
                                                           line_end + " 73\r\n     2\r\n")
        << "line end " << (*end == '\0' ? "none" : end[0] == '\r' ? "CR LF" : "LF");
  }
}

const std::string kEntitiesHead = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
const std::string kLine = "  0\r\nLINE\r\n  5\r\n2A\r\n  8\r\n0\r\n 10\r\n1.0\r\n";
const std::string kTail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

std::string tolerance(const std::string& text) {
  return "  0\r\nTOLERANCE\r\n  5\r\n2B\r\n  8\r\n0\r\n  1\r\n" + text + "\r\n 10\r\n0.0\r\n";
}

TEST(DwgDamaged, AGarbledRecordIsLeftOutAloneAndNamedWithoutItsBytes) {
  const struct {
    const char* what;
    std::string garbled;
  } cases[] = {
      // Line ends inside the text: the groups after it fall out of step.
      {"line ends", "\x8f\x01\r\n\xff\xfe garbage \r\n\x02\x03"s},
      {"a lone line feed", "%%v\n0.5"},
      {"control bytes", "{\\Fgdt;j}\x01\x00\x1b"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Cleaned r = drop_damaged_records(kEntitiesHead + kLine + tolerance(c.garbled) + kLine + kTail);
    EXPECT_EQ(r.text, kEntitiesHead + kLine + kLine + kTail);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "1 damaged TOLERANCE record left out (the DWG converter could not read it)");
  }
}

TEST(DwgDamaged, CountsPerTypeAndHeaderVariablesOneByOne) {
  const std::string header =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  9\r\n$MENU\r\n  1\r\n\x01.\r\n"
      "  9\r\n$FILLETRAD\r\n 40\r\n2.5\r\n  0\r\nENDSEC\r\n";
  const std::string text = header + kEntitiesHead + tolerance("a\x02") + kLine + tolerance("\x7f") + kTail;
  const Cleaned r = drop_damaged_records(text);
  EXPECT_EQ(r.text,
            "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  9\r\n$FILLETRAD\r\n 40\r\n2.5\r\n"
            "  0\r\nENDSEC\r\n" +
                kEntitiesHead + kLine + kTail);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0], "2 damaged TOLERANCE records left out (the DWG converter could not read them)");
  EXPECT_EQ(r.notes[1], "1 damaged header variable left out (the DWG converter could not read it)");
}

TEST(DwgDamaged, SoundTextAndDamageThatCannotBeCutOutStayAsTheyAre) {
  const std::string sound = kEntitiesHead + kLine + "  0\r\nMTEXT\r\n  1\r\nA\tB ^I\r\n" + kTail;
  const std::string cases[] = {
      sound,
      "not a drawing at all\n",
      // In a section head: the structure itself is damaged.
      "  0\r\nSECTION\r\n  2\r\nENT\x01ITIES\r\n" + kLine + kTail,
  };
  for (const std::string& text : cases) {
    const Cleaned r = drop_damaged_records(text);
    EXPECT_EQ(r.text, text);
    EXPECT_TRUE(r.notes.empty());
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
