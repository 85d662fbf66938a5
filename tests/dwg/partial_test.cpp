// A converter whose DXF writer stopped on an object it could not write: the
// records before it open, wherever it stopped (an open table closed, a block
// whole or not at all), the one it stopped on and what would follow are left
// out and named; a text that stopped before any of the drawing itself (in
// the header, the classes or before the first table record) or between
// sections is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dwg/bridge.hpp"
#include "dwg/partial.hpp"
#include "support/paths.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

// A header section closed by its own ENDSEC. Used alone it is a text that stopped between
// sections, which is refused.
const std::string kHead = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1018\r\n  0\r\nENDSEC\r\n";
// Leaves both the LAYER table and the TABLES section open. A case that wants them whole adds
// ENDTAB and ENDSEC itself.
const std::string kTables = "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n";
const std::string kLine = "  0\r\nLINE\r\n  5\r\n40\r\n  8\r\n0\r\n 10\r\n1.0\r\n";
const std::string kEntities = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
const std::string kObjects = "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n";
const std::string kDictionary = "  0\r\nDICTIONARY\r\n  5\r\nC\r\n  3\r\nACAD_GROUP\r\n350\r\nD\r\n";
// What a kept text must end with when it was cut inside a section: the section closed, then the
// end of the file.
const std::string kEnd = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
// A whole layer record. It counts as whole only when another record follows it, because the last
// record of a stopped text is dropped even if nothing seems to be missing from it.
const std::string kLayer = "  0\r\nLAYER\r\n  5\r\n10\r\n  2\r\n0\r\n 70\r\n     0\r\n";
const std::string kBlocks = "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n";
// Opens a block without ending it, so that each case decides whether an ENDBLK follows and how
// much of it was written.
const std::string kBlock = "  0\r\nBLOCK\r\n  5\r\n20\r\n  2\r\nB\r\n";

// Each case cuts the text at another place. With a table open, the last record goes and an ENDTAB
// is put in. A text that stops right after ENDTAB loses that one as the last record and gets a
// bare one back, so its tables read the same as before. In the blocks the cut goes back to the
// last finished block: the second block's first LINE is whole, yet it goes with its block.
TEST(DwgPartial, TheRecordsBeforeTheStopAreKept) {
  // Closed tables and entities, ending between sections. The cases add the section in which the
  // writer stops, and all of this has to come back unchanged.
  const std::string done = kHead + kTables + "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n" + kEntities + kLine + "  0\r\nENDSEC\r\n";
  const struct {
    const char* what;
    std::string text;
    // Empty means that the text is refused; the note is then not compared and stays "".
    std::optional<std::string> want;
    std::string note;
  } cases[] = {
      {"among the objects, the record begun cut off", done + kObjects + kDictionary + "  0\r\nMATERIAL\r\n  5\r\n4",
       done + kObjects + kDictionary + kEnd,
       "a MATERIAL record and the drawing's objects after it left out (the DWG converter could not write them as DXF)"},
      {"a record that may be whole is not taken for whole", done + kObjects + kDictionary,
       done + kObjects + kEnd,
       "a DICTIONARY record and the drawing's objects after it left out (the DWG converter could not write them as "
       "DXF)"},
      {"among the entities", kHead + kEntities + kLine + "  0\r\nLINE\r\n  5\r\n41\r\n  8\r\n",
       kHead + kEntities + kLine + kEnd,
       "a LINE record and the drawing's entities after it left out (the DWG converter could not write them as DXF)"},
      {"nothing of the section yet", done + kObjects + " 10", done + kObjects + kEnd,
       "some of the drawing's objects left out (the DWG converter could not write them as DXF)"},
      {"in the tables: the open table closed",
       kHead + kTables + kLayer + "  0\r\nLAYER\r\n  5\r\n10\r\n",
       kHead + kTables + kLayer + "  0\r\nENDTAB\r\n" + kEnd,
       "a LAYER record and the drawing's tables after it, with its blocks, entities and objects, left out (the DWG "
       "converter could not write them as DXF)"},
      {"at a table's end", kHead + kTables + kLayer + "  0\r\nENDTAB\r\n",
       kHead + kTables + kLayer + "  0\r\nENDTAB\r\n" + kEnd,
       "a ENDTAB record and the drawing's tables after it, with its blocks, entities and objects, left out (the DWG "
       "converter could not write them as DXF)"},
      {"at a table's head", kHead + kTables + kLayer + "  0\r\nENDTAB\r\n  0\r\nTABLE\r\n  2\r\nSTYLE\r\n",
       kHead + kTables + kLayer + "  0\r\nENDTAB\r\n" + kEnd,
       "a TABLE record and the drawing's tables after it, with its blocks, entities and objects, left out (the DWG "
       "converter could not write them as DXF)"},
      {"in the blocks: a block whole or not at all",
       kHead + kBlocks + kBlock + kLine + "  0\r\nENDBLK\r\n  5\r\n21\r\n" + kBlock + kLine + "  0\r\nLINE\r\n",
       kHead + kBlocks + kBlock + kLine + "  0\r\nENDBLK\r\n  5\r\n21\r\n" + kEnd,
       "a block and the drawing's blocks after it, with its entities and objects, left out (the DWG converter could "
       "not write them as DXF)"},
      {"in a block's end", kHead + kBlocks + kBlock + kLine + "  0\r\nENDBLK\r\n  5\r\n",
       kHead + kBlocks + kEnd,
       "a block and the drawing's blocks after it, with its entities and objects, left out (the DWG converter could "
       "not write them as DXF)"},
      // Nothing of the drawing itself yet: refused.
      {"in the header", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1018\r\n  9\r\n$INSBASE\r\n 10\r\n",
       std::nullopt, ""},
      {"in the classes", kHead + "  0\r\nSECTION\r\n  2\r\nCLASSES\r\n  0\r\nCLASS\r\n  1\r\nX\r\n  0\r\nCLASS\r\n",
       std::nullopt, ""},
      {"in the tables before a whole record", kHead + kTables + "  0\r\nLAYER\r\n  5\r\n10\r\n", std::nullopt, ""},
      {"in a section after the objects", done + kObjects + kDictionary + "  0\r\nENDSEC\r\n" +
       "  0\r\nSECTION\r\n  2\r\nACDSDATA\r\n 70\r\n",
       done + kObjects + kDictionary + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       "the drawing's ACDSDATA section and what follows it left out (the DWG converter could not write them as DXF)"},
      {"outside any section", kHead, std::nullopt, ""},
      {"a whole text", done + kObjects + kDictionary + kEnd, std::nullopt, ""},
      {"no groups", "not a drawing\r\nat all\r\n", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<KeptPart> got = keep_whole_records(c.text);
    // An ASSERT ends the whole test at the first case that differs, so the lines below can rely on
    // both sides having a text or neither having one.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // A refused case is done here; going on would read an empty optional.
    if (!got) continue;
    EXPECT_EQ(got->text, *c.want);
    EXPECT_EQ(got->note, c.note);
  }
}

// The same cut seen through convert_dwg, with a shell script in the converter's place. It covers
// the way from a stopped converter to the kept text and its note, and to the error when nothing
// can be kept.
TEST(DwgPartial, TheBridgeOpensWhatTheWriterPutOutBeforeItStopped) {
  Converter c;
  c.argv = {"/bin/sh", std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh", "stopped"};
  c.needs = {std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh"};
  // The objects section is left open after a whole DICTIONARY. The record added in the call below
  // breaks off inside its handle, and its beginning is also what shows that the DICTIONARY was
  // whole.
  const std::string body = kHead + kEntities + kLine + "  0\r\nENDSEC\r\n" + kObjects + kDictionary;
  auto got = convert_dwg("AC1018 made up\n" + body + "  0\r\nSPATIAL_FILTER\r\n  5\r\n4", 1ull << 30, 1ull << 30, c);
  ASSERT_TRUE(got) << got.error();
  EXPECT_NE(got->text.find(kLine), std::string::npos);
  // Searched as one piece: the closing lines must follow the dictionary directly, so nothing of
  // the record cut off can stand between them.
  EXPECT_NE(got->text.find(kDictionary + kEnd), std::string::npos);
  // Checked with ASSERT because the next line reads the first note, which must not be done on an
  // empty list.
  ASSERT_EQ(got->notes.size(), 1u);
  EXPECT_EQ(got->notes[0],
            "a SPATIAL_FILTER record and the drawing's objects after it left out (the DWG converter could not write "
            "them as DXF)");
  // Stopped between sections: refused with the converter's reason.
  auto refused = convert_dwg("AC1018 made up\n" + kHead, 1ull << 30, 1ull << 30, c);
  // The error may only be read when there is no result, so a conversion that succeeds has to end
  // the test here.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "DWG→DXF: could not write an object");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
