// Surfaces whose transformation matrices the converter wrote incomplete are
// left out alone and named; whole ones, other entities and surfaces outside
// the drawing's entities and blocks stay as they came.
#include "dwg/surfaces.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

// Writes the given count of numbers under one group code. The value is 1.0 at 0, 5, 10 and 15, so
// 16 values make a 4 by 4 identity matrix; 9 make a short one, 17 one too long, and 0 gives an
// empty string, a matrix that is missing altogether.
std::string matrix(int code, int values) {
  std::string out;
  for (int i = 0; i < values; ++i) out += std::to_string(code) + "\r\n" + (i % 5 == 0 ? "1.0" : "0.0") + "\r\n";
  return out;
}

// An extruded surface with three matrices, under codes 40, 46 and 47, whose lengths the caller
// picks; it is whole at 16 each. The single 42 between them is a plain number and belongs to no
// matrix. Another subclass name takes away the marker under which the matrices are looked for, and
// the record then counts as incomplete even with 16 of each.
std::string extruded(const char* handle, int first, int second, int third, const char* subclass = "AcDbExtrudedSurface") {
  return std::string("  0\r\nEXTRUDEDSURFACE\r\n  5\r\n") + handle +
         "\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbModelerGeometry\r\n 70\r\n     1\r\n100\r\nAcDbSurface\r\n"
         " 71\r\n     0\r\n100\r\n" + subclass + "\r\n 90\r\n    12\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n1.0\r\n" +
         matrix(40, first) + " 42\r\n0.0\r\n" + matrix(46, second) + matrix(47, third) + "290\r\n     0\r\n";
}

const std::string kLine = "  0\r\nLINE\r\n  5\r\n30\r\n  8\r\n0\r\n 10\r\n1.0\r\n";

// Closes the section and the file, so it has to come last when a case joins it to a blocks
// section.
std::string entities(const std::string& records) {
  return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + records + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(DwgSurfaces, IncompleteMatricesAreLeftOutAndNamed) {
  // Stops after 12 of the 16 numbers.
  const std::string lofted_short = "  0\r\nLOFTEDSURFACE\r\n  5\r\n41\r\n100\r\nAcDbLoftedSurface\r\n" + matrix(40, 12);
  // Has 16 groups under code 42, but the last is "nan": counting groups alone would take this
  // matrix for whole.
  const std::string revolved_nan =
      "  0\r\nREVOLVEDSURFACE\r\n  5\r\n42\r\n100\r\nAcDbRevolvedSurface\r\n" + matrix(42, 15) + " 42\r\nnan\r\n";
  // A swept surface needs four matrices, under 40, 41, 46 and 47. The 1040 number after them is
  // extended data, and the record must still be kept with it.
  const std::string swept_whole = "  0\r\nSWEPTSURFACE\r\n  5\r\n43\r\n100\r\nAcDbSweptSurface\r\n" + matrix(40, 16) +
                                  matrix(41, 16) + matrix(46, 16) + matrix(47, 16) + "1001\r\nAPP\r\n1040\r\n2.0\r\n";
  // The notes hold one line for each type, not for each record: two extruded surfaces, one lacking
  // its third matrix and one with 17 numbers in its first, share a line with the count 2.
  const struct {
    const char* what;
    std::string text;
    std::string want;
    std::vector<std::string> notes;
  } cases[] = {
      {"whole", entities(kLine + extruded("40", 16, 16, 16) + swept_whole),
       entities(kLine + extruded("40", 16, 16, 16) + swept_whole), {}},
      {"a matrix short", entities(kLine + extruded("40", 16, 9, 16) + kLine), entities(kLine + kLine),
       {"1 EXTRUDEDSURFACE record left out (the DWG converter wrote its transformation matrices incomplete)"}},
      {"a matrix missing, a number too many", entities(extruded("40", 16, 16, 0) + extruded("44", 17, 16, 16) + kLine),
       entities(kLine),
       {"2 EXTRUDEDSURFACE records left out (the DWG converter wrote their transformation matrices incomplete)"}},
      {"no subclass", entities(extruded("40", 16, 16, 16, "AcDbSomethingElse") + kLine), entities(kLine),
       {"1 EXTRUDEDSURFACE record left out (the DWG converter wrote its transformation matrices incomplete)"}},
      {"each kind, in a block too",
       "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  2\r\nB\r\n" + lofted_short +
           "  0\r\nENDBLK\r\n  0\r\nENDSEC\r\n" + entities(revolved_nan + kLine),
       "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  2\r\nB\r\n  0\r\nENDBLK\r\n  0\r\nENDSEC\r\n" +
           entities(kLine),
       {"1 LOFTEDSURFACE record left out (the DWG converter wrote its transformation matrices incomplete)",
        "1 REVOLVEDSURFACE record left out (the DWG converter wrote its transformation matrices incomplete)"}},
      // Only the drawing's entities and blocks hold surfaces.
      {"elsewhere", "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n" + extruded("40", 1, 1, 1) + "  0\r\nENDSEC\r\n",
       "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n" + extruded("40", 1, 1, 1) + "  0\r\nENDSEC\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Cleaned got = drop_unreadable_surfaces(c.text);
    EXPECT_EQ(got.text, c.want);
    // Compares the whole list, so an extra note or another order fails too, and a case with an
    // empty list checks that nothing was reported.
    EXPECT_EQ(got.notes, c.notes);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
