// Entity records the converter wrote with nothing but their common part are
// left out and named where their type needs content; records with content of
// their own, types that may come bare (a line at its defaults, block and
// sequence ends), and the records of other sections stay as they came.
#include "dwg/empty_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

const std::string kLine = "  0\r\nLINE\r\n  5\r\n30\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbLine\r\n 10\r\n1.0\r\n";
// As the converter writes a table of a DWG file that holds no content.
const std::string kBareTable = "  0\r\nACAD_TABLE\r\n  5\r\n2B\r\n330\r\n1F\r\n  8\r\nTABLES\r\n";
const std::string kBareTableMarked =
    "  0\r\nACAD_TABLE\r\n  5\r\n2C\r\n102\r\n{ACAD_REACTORS\r\n330\r\n1E\r\n102\r\n}\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n"
    "  8\r\n0\r\n 62\r\n     1\r\n1001\r\nAPP\r\n1000\r\nx\r\n";
const std::string kTable =
    "  0\r\nACAD_TABLE\r\n  5\r\n2D\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbBlockReference\r\n"
    "  2\r\n*T1\r\n 10\r\n0.0\r\n";

const std::string kBareLine = "  0\r\nLINE\r\n  5\r\n32\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n";
const std::string kBareInsert = "  0\r\nINSERT\r\n  5\r\n33\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n";

std::string entities(const std::string& records) {
  return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + records + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(DwgEmptyRecords, RecordsWithOnlyTheirCommonPartAreLeftOutAndNamed) {
  const std::string block_of =
      "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  5\r\n20\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n"
      "100\r\nAcDbBlockBegin\r\n  2\r\nB\r\n";
  const std::string block_end = "  0\r\nENDBLK\r\n  5\r\n21\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n  0\r\nENDSEC\r\n";
  const std::string seqend = "  0\r\nSEQEND\r\n  5\r\n31\r\n330\r\n30\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n";
  const struct {
    const char* what;
    std::string text;
    std::string want;
    std::vector<std::string> notes;
  } cases[] = {
      {"content of their own", entities(kLine + kTable + seqend), entities(kLine + kTable + seqend), {}},
      {"a bare line", entities(kBareLine + kLine), entities(kBareLine + kLine), {}},
      {"a bare insert", entities(kBareInsert + kLine), entities(kLine),
       {"1 INSERT record left out (the DWG converter wrote nothing of it but its common part)"}},
      {"one bare table", entities(kLine + kBareTable + kLine), entities(kLine + kLine),
       {"1 ACAD_TABLE record left out (the DWG converter wrote nothing of it but its common part)"}},
      {"reactors, colour and extended data are no content", entities(kBareTable + kBareTableMarked + kLine),
       entities(kLine),
       {"2 ACAD_TABLE records left out (the DWG converter wrote nothing of them but their common part)"}},
      {"in a block, beside its ends", block_of + kBareTable + kLine + block_end + entities(kLine),
       block_of + kLine + block_end + entities(kLine),
       {"1 ACAD_TABLE record left out (the DWG converter wrote nothing of it but its common part)"}},
      {"other sections", "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n  0\r\nDICTIONARY\r\n  5\r\nC\r\n  0\r\nENDSEC\r\n" +
                             entities(kLine),
       "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n  0\r\nDICTIONARY\r\n  5\r\nC\r\n  0\r\nENDSEC\r\n" + entities(kLine), {}},
      // A text cut off in a record leaves that record to the DXF reader.
      {"cut off", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + kLine + kBareTable,
       "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + kLine + kBareTable, {}},
  };
  for (const auto& c : cases) {
    const Cleaned got = drop_empty_records(c.text);
    EXPECT_EQ(got.text, c.want) << c.what;
    EXPECT_EQ(got.notes, c.notes) << c.what;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
