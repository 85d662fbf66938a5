// The corrections of the converter's DXF text: modeller data removed from
// files of 2007 on, merged table ranges applied, table-style switches taken
// from the flag word from 2010 on; and text without such data, or with data
// not of the expected form, coming back byte for byte.
#include "dwg/corrections.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

// One group as the converter writes it: the code right-aligned in three
// columns, CR LF line ends.
std::string g(int code, const std::string& value) {
  // The width in "%3d" is a minimum: code 5 becomes "  5", while the four digits of 1001 are
  // written whole. Sixteen bytes hold the text of a 32-bit int with its sign and terminator.
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "%3d", code);
  return std::string(code_text) + "\r\n" + value + "\r\n";
}

// The body must be made of whole groups, since it is joined on without a separator; half a group
// would put every later code and value out of step.
std::string section(const char* name, const std::string& body) {
  return g(0, "SECTION") + g(2, name) + body + g(0, "ENDSEC");
}

// The header says AC1027 in every drawing. The version under test is the argument given to
// correct_converted, so one text can be run as several versions.
std::string drawing(const std::string& entities, const std::string& objects = {}) {
  return section("HEADER", g(9, "$ACADVER") + g(1, "AC1027")) + section("ENTITIES", entities) +
         section("OBJECTS", g(0, "DICTIONARY") + g(5, "C") + objects) + g(0, "EOF");
}

// A plain record to stand beside the ones under test: it must come back unchanged, which shows
// that a correction ends at its own entity.
const std::string kLine = g(0, "LINE") + g(5, "2B") + g(100, "AcDbEntity") + g(8, "0") + g(100, "AcDbLine") +
                          g(10, "0.0") + g(20, "0.0") + g(11, "1.0") + g(21, "1.0");

// A solid-type entity with its modeller data and what is left without it.
std::pair<std::string, std::string> modeller_entity(const char* kind) {
  // The head stops after the 70 group of AcDbModelerGeometry, so the subclass marker and its 70
  // are expected to outlive the data.
  const std::string head = g(0, kind) + g(5, "2A") + g(100, "AcDbEntity") + g(8, "0") +
                           g(100, "AcDbModelerGeometry") + g(70, "     1");
  // Only these 1 and 3 groups differ between the two results. The tail opens with the next
  // subclass marker, and its 1001 and 1000 groups must survive too.
  const std::string data = g(1, "nmm ^ ?:;:") + g(3, "more of the line") + g(1, "nmm ;: ?");
  const std::string tail = g(100, "AcDb3dSolid") + g(350, "0") + g(1001, "APP") + g(1000, "kept");
  return {head + data + tail, head + tail};
}

// A cell's merged flag, column span and row span as the text carries them.
struct CellGroups {
  // The defaults describe an unmerged cell, spanning one column and one row. Results are compared
  // byte for byte, so the padding of these values counts as much as the digit.
  const char* merged = "     0";
  const char* cols = "     1";
  const char* rows = "     1";
};

// Indices are zero-based and both ends belong to the range: {0, 0, 1, 2} covers rows 0 to 1 and
// columns 0 to 2, six cells.
struct Range {
  int top, left, bottom, right;
};

// An ACAD_TABLE of rows x cols cells with the given groups (row by row) and
// the merged ranges of its formatted data (none: no such subclass).
std::string table(int rows, int cols, const std::vector<CellGroups>& cells, const std::vector<Range>* ranges) {
  // Here 91 and 92 hold the grid size, but 91 returns in every cell and both return in the range
  // list, so a code's meaning depends on where it stands.
  std::string s = g(0, "ACAD_TABLE") + g(5, "3A") + g(100, "AcDbEntity") + g(8, "0") + g(100, "AcDbBlockReference") +
                  g(2, "*T1") + g(10, "0.0") + g(20, "0.0") + g(100, "AcDbTable") + g(280, "     0") +
                  g(342, "D") + g(343, "1A") + g(90, "        22") + g(91, "        " + std::to_string(rows)) +
                  g(92, "        " + std::to_string(cols)) + g(93, "         0");
  for (int r = 0; r < rows; ++r) s += g(141, "0.5");
  for (int c = 0; c < cols; ++c) s += g(142, "2.0");
  // The number of cells written comes from the vector, not from rows x cols, which lets a test
  // build a table with fewer cells than its grid.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    s += g(171, "     1") + g(172, "     0") + g(173, cells[i].merged) + g(174, "     0") + g(175, cells[i].cols) +
         g(176, cells[i].rows) + g(91, "         0") + g(178, "     0") + g(145, "0.0") +
         g(1, "cell " + std::to_string(i));
  }
  // A null pointer leaves the subclass out, while an empty vector writes it with a range count of
  // 0; both forms are tested.
  if (ranges != nullptr) {
    // The table format block holds codes of the range list too: they are not
    // the list.
    s += g(100, "AcDbFormattedTableData") + g(300, "TABLEFORMAT") + g(1, "TABLEFORMAT_BEGIN") +
         g(90, "         4") + g(91, "         1") + g(92, "         1") + g(93, "         2") +
         g(94, "         2") + g(309, "TABLEFORMAT_END") + g(90, "         " + std::to_string(ranges->size()));
    for (const Range& m : *ranges) {
      s += g(91, std::to_string(m.top)) + g(92, std::to_string(m.left)) + g(93, std::to_string(m.bottom)) +
           g(94, std::to_string(m.right));
    }
  }
  return s;
}

std::vector<CellGroups> plain_cells(int n) { return std::vector<CellGroups>(static_cast<std::size_t>(n)); }

// Code 280 appears twice: the first follows the subclass marker and is always 0 here, the second,
// after the flag word in 71, is the title switch.
std::string style(const char* flags, const char* title, const char* heading) {
  return g(0, "TABLESTYLE") + g(5, "D") + g(100, "AcDbTableStyle") + g(280, "     0") + g(3, "Standard") +
         g(70, "     0") + g(71, flags) + g(40, "0.06") + g(41, "0.06") + g(280, title) + g(281, heading) +
         g(7, "Standard") + g(140, "0.18") + g(170, "     2");
}

TEST(DwgCorrections, VersionOfADwgFile) {
  EXPECT_EQ(dwg_version_of("AC1027\0\0\0"), "AC1027");
  EXPECT_EQ(dwg_version_of("AC1015"), "AC1015");
  // No version comes back for text that is too short, has a letter among the digits, or starts as
  // DXF. Later tests also pass such an empty version to correct_converted.
  EXPECT_EQ(dwg_version_of("AC10"), "");
  EXPECT_EQ(dwg_version_of("AC10X5 "), "");
  EXPECT_EQ(dwg_version_of("  0\r\nSECTION"), "");
}

TEST(DwgCorrections, TextWithoutSuchDataComesBackByteForByte) {
  // One cell that already has a row span of 2 is enough for the whole table to be left alone,
  // although the range given with it is valid.
  const std::vector<CellGroups> spanned = {{}, {"     1", "     1", "     2"}, {}, {}};
  const std::vector<Range> one = {{0, 0, 1, 1}};
  const std::vector<Range> none;
  // In order: a single cell, a bottom above its top, and a right edge before its left.
  const std::vector<Range> single = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}};
  const std::vector<CellGroups> too_few = plain_cells(3);
  // 2^62 + 1 rows of 4 columns would make 4 cells if the count wrapped round.
  const std::vector<Range> second_row = {{1, 0, 1, 1}};
  std::string huge = drawing(table(1, 4, plain_cells(4), &second_row));
  const std::string one_row = " 91\r\n        1\r\n";
  // The first match is the table's own row count, padded with eight spaces; the 91 groups of the
  // cells and the format block have nine. Without a match, find would return npos and replace
  // would throw.
  huge.replace(huge.find(one_row), one_row.size(), " 91\r\n4611686018427387905\r\n");
  std::string bad_code_line = drawing(table(2, 2, plain_cells(4), &one));
  // The bad line goes in just before EOF, after a table whose range could be applied, so the test
  // shows that the whole text is given back, not only the part after the bad line.
  bad_code_line.insert(bad_code_line.rfind("  0\r\nEOF"), "x\r\n1\r\n");
  const std::pair<const char*, std::string> cases[] = {
      {"lines only", drawing(kLine + kLine)},
      {"a table without a range list", drawing(table(2, 2, plain_cells(4), nullptr))},
      {"a table with an empty range list", drawing(table(2, 2, plain_cells(4), &none))},
      {"a table whose cells already carry a span", drawing(table(2, 2, spanned, &one))},
      {"single-cell and inverted ranges", drawing(table(2, 2, plain_cells(4), &single))},
      {"a table with fewer cells than its grid", drawing(table(2, 2, too_few, &one))},
      {"a style whose switches agree with its flags", drawing(kLine, style("     3", "     1", "     1"))},
      {"a style without its switches", drawing(kLine, g(0, "TABLESTYLE") + g(100, "AcDbTableStyle") + g(71, "3"))},
      {"not group text", "not a drawing\r\nAcDbModelerGeometry TABLESTYLE AcDbFormattedTableData\r\n"},
      {"a code line that is no number", bad_code_line},
      {"a grid too large to hold", huge},
  };
  for (const auto& [what, text] : cases) {
    for (const char* version : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032", ""}) {
      EXPECT_EQ(correct_converted(text, version), text) << what << " " << version;
    }
  }
}

TEST(DwgCorrections, ModellerDataGoesFromFilesOf2007On) {
  for (const char* kind : {"3DSOLID", "BODY", "REGION"}) {
    // The first text has the modeller data, the second is the same entity without it.
    const auto [with, without] = modeller_entity(kind);
    const std::string text = drawing(kLine + with + kLine);
    for (const char* version : {"AC1015", "AC1018"}) {
      EXPECT_EQ(correct_converted(text, version), text) << kind << " " << version;
    }
    for (const char* version : {"AC1021", "AC1024", "AC1027", "AC1032"}) {
      EXPECT_EQ(correct_converted(text, version), drawing(kLine + without + kLine)) << kind << " " << version;
    }
  }
}

TEST(DwgCorrections, MergedRangesAreAppliedToTheCells) {
  const char* one = "     1";
  const char* zero = "     0";
  const auto merged = [&](const char* cols, const char* rows) { return CellGroups{one, cols, rows}; };
  struct Case {
    const char* what;
    int rows, cols;
    std::vector<Range> ranges;
    std::vector<CellGroups> want;
  };
  const CellGroups plain;
  // The top-left cell of a range carries the spans; the others are flagged as merged with both
  // spans 0.
  const CellGroups covered = merged(zero, zero);
  // Cells are listed row by row. A range {0, 0, 10, 0} in three rows is cut to bottom row 2,
  // giving a row span of 2 - 0 + 1 = 3. In the last case cell 0 takes the spans of the second
  // range, but cell 1 stays covered by the first.
  const Case cases[] = {
      {"two rows of three columns", 3, 3, {{0, 0, 1, 2}},
       {merged("     3", "     2"), covered, covered, covered, covered, covered, plain, plain, plain}},
      {"a range past the last row is cut at it", 3, 3, {{0, 0, 10, 0}},
       {merged("     1", "     3"), plain, plain, covered, plain, plain, covered, plain, plain}},
      {"a range past the last column is cut at it", 2, 2, {{1, 0, 1, 7}}, {plain, plain, merged("     2", one), covered}},
      {"skipped ranges beside a good one", 2, 3, {{1, 1, 1, 1}, {1, 2, 0, 2}, {0, 1, 1, 1}},
       {plain, merged(one, "     2"), plain, plain, covered, plain}},
      {"a later range over an earlier one wins", 2, 2, {{0, 0, 0, 1}, {0, 0, 1, 0}},
       {merged(one, "     2"), covered, covered, plain}},
  };
  for (const Case& c : cases) {
    const std::string text = drawing(kLine + table(c.rows, c.cols, plain_cells(c.rows * c.cols), &c.ranges));
    // The same ranges go into the expected text, because the list itself must stay as written;
    // only the cells change.
    const std::string want = drawing(kLine + table(c.rows, c.cols, c.want, &c.ranges));
    for (const char* version : {"AC1018", "AC1032"}) {
      EXPECT_EQ(correct_converted(text, version), want) << c.what << " " << version;
    }
  }
}

TEST(DwgCorrections, TableStyleSwitchesFollowTheFlagsFrom2010On) {
  struct Case {
    const char* flags;
    const char* title_in;
    const char* heading_in;
    const char* title_want;
    const char* heading_want;
  };
  // Bit 1 of the flags sets the title switch and bit 2 the heading switch: 2 gives 0 and 1, and -4
  // has both bits clear, so both become 0. In the last row "yes" is replaced by an unpadded 1.
  const Case cases[] = {
      {"     3", "     0", "     0", "     1", "     1"},
      {"     1", "     0", "     1", "     1", "     0"},
      {"     2", "     1", "     0", "     0", "     1"},
      {"     0", "     1", "     1", "     0", "     0"},
      {"    -4", "     1", "     1", "     0", "     0"},
      {"     7", "yes", "1", "1", "1"},
  };
  for (const Case& c : cases) {
    const std::string text = drawing(kLine, style(c.flags, c.title_in, c.heading_in));
    for (const char* version : {"AC1015", "AC1018", "AC1021", ""}) {
      EXPECT_EQ(correct_converted(text, version), text) << c.flags << " " << version;
    }
    const std::string want = drawing(kLine, style(c.flags, c.title_want, c.heading_want));
    for (const char* version : {"AC1024", "AC1027", "AC1032"}) {
      EXPECT_EQ(correct_converted(text, version), want) << c.flags << " " << version;
    }
  }
}

// Removing groups, changing cells and changing a style must work together in one call, although
// the removal shifts all the text after it.
TEST(DwgCorrections, AllThreeInOneDrawing) {
  const auto [with, without] = modeller_entity("3DSOLID");
  const std::vector<Range> ranges = {{0, 0, 0, 1}};
  const std::vector<CellGroups> want = {{"     1", "     2", "     1"}, {"     1", "     0", "     0"}};
  const std::string text = drawing(with + table(1, 2, plain_cells(2), &ranges), style("     1", "     0", "     0"));
  const std::string corrected = drawing(without + table(1, 2, want, &ranges), style("     1", "     1", "     0"));
  EXPECT_EQ(correct_converted(text, "AC1032"), corrected);
  // Blank lines after the end of the drawing, or where a code is due, are
  // passed over as the DXF reader passes them over.
  EXPECT_EQ(correct_converted(text + "\r\n\r\n", "AC1032"), corrected + "\r\n\r\n");
  EXPECT_EQ(correct_converted("\r\n" + text, "AC1032"), "\r\n" + corrected);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
