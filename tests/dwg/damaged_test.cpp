// Leaving out damaged records without taking the file's structure with them:
// section and table boundaries the DXF reader takes stay, whatever stands
// around them, and every record left out is named by its kind, never by a
// group code that the groups falling out of step put where a type belongs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwg/damaged.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

const std::string kLine2A = "  0\r\nLINE\r\n  5\r\n2A\r\n  8\r\n0\r\n 10\r\n1.0\r\n";
const std::string kLine2C = "  0\r\nLINE\r\n  5\r\n2C\r\n  8\r\n0\r\n 10\r\n2.0\r\n";

std::string note(const std::string& kind) {
  return "1 damaged " + kind + " left out (the DWG converter could not read it)";
}

TEST(DwgDamagedStructure, BoundariesWithStrayCarriageReturnsStay) {
  const std::string header = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n";
  const std::string objects = "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n";
  const std::string entities = "  0\r\nSECTION\r\r\n  2\r\nENTITIES\r\n" + kLine2A + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const struct {
    const char* what;
    std::string before;   // kept whole
    std::string damaged;  // the unit left out
    std::string after;    // kept whole
    std::string note;
  } cases[] = {
      {"a header variable before ENDSEC and SECTION", header, "  9\r\n$MENU\r\n  1\r\n\x01.\r\n"s,
       "  0\r\nENDSEC\r\r\n" + entities, note("header variable")},
      {"a record before SECTION", "", "  0\r\nCLASS\r\n  1\r\nA\x01\r\n"s, entities, note("CLASS record")},
      {"an entity before ENDSEC", objects, "  0\r\nTOLERANCE\r\n  1\r\n\x01\r\n"s, "  0\r\nENDSEC\r\r\n" + entities,
       note("TOLERANCE record")},
      {"a layer before ENDTAB", "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n",
       "  0\r\nLAYER\r\n  2\r\nL\x02\r\n"s,
       "  0\r\nENDTAB\r\r\n  0\r\nTABLE\r\r\n  2\r\nSTYLE\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n" + entities,
       note("LAYER record")},
      {"a block's entity before ENDBLK", "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  2\r\nA\r\n",
       "  0\r\nCIRCLE\r\n  8\r\n\x03\x04\r\n"s,
       "  0\r\nENDBLK\r\r\n  5\r\n1F\r\n  0\r\nBLOCK\r\r\n  2\r\nB\r\n  0\r\nENDBLK\r\n  0\r\nENDSEC\r\n" + entities,
       note("CIRCLE record")},
      {"an object before EOF", objects, "  0\r\nXRECORD\r\n  1\r\n\x1b\r\n"s, "  0\r\nENDSEC\r\n  0\r\nEOF\r\r\n",
       note("XRECORD record")},
      // A line end in a text, and only numbers after it: read out of step,
      // the groups swallow the boundary's 0 line.
      {"a header variable out of step before ENDSEC", header, "  9\r\n$MENU\r\n  1\r\nab\r\n7\r\n 70\r\n1\r\n"s,
       "  0\r\nENDSEC\r\n" + entities, note("header variable")},
      {"an entity out of step before ENDSEC+CR", objects, "  0\r\nTOLERANCE\r\n  1\r\nab\r\n7\r\n 40\r\n1\r\n"s,
       "  0\r\nENDSEC\r\r\n" + entities, note("TOLERANCE record")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Cleaned r = drop_damaged_records(c.before + c.damaged + c.after);
    EXPECT_EQ(r.text, c.before + c.after);
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
  }
}

TEST(DwgDamagedStructure, RecordsAreNamedByKindNeverByAGroupCode) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const struct {
    const char* what;
    std::string damaged;
    std::string note;
  } cases[] = {
      // A text's stray line end puts a value "0" where a code stands: the
      // three-digit code after it once made "1 damaged 420 record".
      {"a colour code after a 0", "  0\r\nTOLERANCE\r\n  5\r\n2B\r\n  1\r\nx\r\n0\r\n420\r\n255\r\n 10\r\n0.0\r\n",
       note("TOLERANCE record")},
      {"a real code after a 0", "  0\r\nMLEADER\r\n  5\r\n2B\r\n304\r\nx\r\n0\r\n144\r\n2.5\r\n 10\r\nq\r\n",
       note("MLEADER record")},
      // A padded code after the 0 once made "unnamed" records.
      {"a padded code after a 0", "  0\r\nMTEXT\r\n  1\r\nx\r\n0\r\n 62\r\n1\r\n 10\r\nq\r\n", note("MTEXT record")},
      {"a type that does not read", "  0\r\nLI\x01NE\r\n  5\r\n2B\r\n  8\r\n0\r\n",
       note("record in the ENTITIES section")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The records on both sides stay whole.
    const Cleaned r = drop_damaged_records(head + kLine2A + c.damaged + kLine2C + tail);
    EXPECT_EQ(r.text, head + kLine2A + kLine2C + tail);
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
  }
}

TEST(DwgDamagedStructure, UntypedRecordsAreCountedBySection) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const std::string xrecord = "  0\r\nXRECORD\r\n  5\r\n2D\r\n";
  const Cleaned r = drop_damaged_records(head + "  0\r\n\x01\r\n  5\r\n2B\r\n"s + xrecord +
                                         "  0\r\n{\x02}\r\n  5\r\n2C\r\n"s + tail);
  EXPECT_EQ(r.text, head + xrecord + tail);
  EXPECT_EQ(r.notes, std::vector<std::string>{
                         "2 damaged records in the OBJECTS section left out (the DWG converter could not read them)"});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
