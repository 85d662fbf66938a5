// Damaged records left out of the converter's text, as the DXF reader then
// reads it: the dropping keeps every section boundary the reader takes, so
// no sound entity goes with a damaged record.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/table.hpp"
#include "dwg/damaged.hpp"
#include "io/dxf_read/read.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

const std::string kLine = "  0\r\nLINE\r\n  5\r\n2A\r\n  8\r\n0\r\n 10\r\n1.0\r\n 20\r\n0.0\r\n 11\r\n2.0\r\n 21\r\n0.0\r\n";
const std::string kEntities = "  0\r\nSECTION\r\r\n  2\r\nENTITIES\r\n" + kLine + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
const std::string kHeader = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n";

std::size_t entities_read(const std::string& text) {
  auto d = dxf_read::read(text);
  if (!d) {
    ADD_FAILURE() << d.error();
    return 0;
  }
  return d->model->size();
}

TEST(IoDwgDamaged, SectionBoundariesTheReaderTakesStay) {
  const struct {
    const char* what;
    std::string text;
    std::string note;
    bool readable = true;  // as it is
  } cases[] = {
      {"a header variable, then ENDSEC and SECTION with stray CRs",
       kHeader + "  9\r\n$MENU\r\n  1\r\n\x01.\r\n  0\r\nENDSEC\r\r\n"s + kEntities, "1 damaged header variable"},
      {"a record before SECTION with a stray CR", "  0\r\nCLASS\r\n  1\r\nA\x01\r\n"s + kEntities,
       "1 damaged CLASS record"},
      // Out of step after a line end in its text (which the reader refuses),
      // the variable's groups swallow the 0 line of its section's ENDSEC.
      {"a header variable out of step before ENDSEC",
       kHeader + "  9\r\n$MENU\r\n  1\r\nab\r\n7\r\n 70\r\n1\r\n  0\r\nENDSEC\r\n" + kEntities,
       "1 damaged header variable", /*readable=*/false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readable) {
      ASSERT_EQ(entities_read(c.text), 1u) << "as it is";
    }
    const dwg::Cleaned r = dwg::drop_damaged_records(c.text);
    EXPECT_EQ(entities_read(r.text), 1u);
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note + " left out (the DWG converter could not read it)"});
  }
}

TEST(IoDwgDamaged, AnEntityOutOfStepIsLeftOutWhole) {
  // A text's stray line end put a value "0" where a code stands and the
  // colour code 420 where a type stands: only the groups from there on were
  // cut, and the reader made a TOLERANCE of the rest.
  const std::string text = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + kLine +
                           "  0\r\nTOLERANCE\r\n  5\r\n2B\r\n  8\r\n0\r\n  1\r\nx\r\n0\r\n420\r\n255\r\n 10\r\n0.0\r\n" +
                           kLine + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const dwg::Cleaned r = dwg::drop_damaged_records(text);
  EXPECT_EQ(entities_read(r.text), 2u);
  EXPECT_EQ(r.notes,
            std::vector<std::string>{"1 damaged TOLERANCE record left out (the DWG converter could not read it)"});
}

// A 2 x 2 table as the converter writes one of a 2000 drawing: the table's
// own groups, then each cell from its 171 group, its text in the 1 group.
std::string table(const std::string& c) {
  std::string t = "  0\r\nACAD_TABLE\r\n  5\r\n2B\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbBlockReference\r\n"
                  "  2\r\n*T1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n100\r\nAcDbTable\r\n 90\r\n    22\r\n"
                  " 11\r\n1.0\r\n 21\r\n0.0\r\n 31\r\n0.0\r\n 92\r\n        2\r\n 91\r\n        2\r\n142\r\n2.5\r\n"
                  "142\r\n2.5\r\n141\r\n1.0\r\n141\r\n1.0\r\n";
  for (const std::string text : {"A", "B", c.c_str(), "D"}) {
    t += "171\r\n     1\r\n172\r\n     0\r\n173\r\n     0\r\n175\r\n        1\r\n176\r\n        1\r\n"
         "145\r\n0.0\r\n  1\r\n" + text + "\r\n";
  }
  return t + " 93\r\n        0\r\n";
}

std::vector<std::string> cell_texts(const std::string& text) {
  std::vector<std::string> out;
  auto d = dxf_read::read(text);
  if (!d) {
    ADD_FAILURE() << d.error();
    return out;
  }
  for (const auto& e : d->model->iter()) {
    const doc::Table* t = e->kind.get_if<doc::Table>();
    if (t == nullptr) continue;
    for (const auto& row : t->cells) {
      for (const auto& cell : row) out.push_back(cell.text);
    }
  }
  return out;
}

TEST(IoDwgDamaged, ATableKeepsTheTextsBeforeItsDamage) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = kLine + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  ASSERT_EQ(cell_texts(head + table("C") + tail), (std::vector<std::string>{"A", "B", "C", "D"}));
  const struct {
    const char* what;
    std::string garbled;
    std::vector<std::string> texts;
    std::string note;
  } cases[] = {
      {"stray bytes in one text", "\x8f\x01\x02"s, {"A", "B", "", "D"},
       "1 damaged ACAD_TABLE record kept without the text of 1 of its 4 cells (the DWG converter could not read it)"},
      // The groups after a line end are out of step: the cells from the
      // damaged one on lose their texts.
      {"a line end in one text", "C\r\n\xff 1\x02"s, {"A", "B", "", ""},
       "1 damaged ACAD_TABLE record kept without the texts of 2 of its 4 cells (the DWG converter could not read "
       "them)"},
      {"stray bytes, then a line end", "\x01\r\n\xff"s, {"A", "B", "", ""},
       "1 damaged ACAD_TABLE record kept without the texts of 2 of its 4 cells (the DWG converter could not read "
       "them)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const dwg::Cleaned r = dwg::drop_damaged_records(head + table(c.garbled) + tail);
    EXPECT_EQ(cell_texts(r.text), c.texts);
    EXPECT_EQ(entities_read(r.text), 2u) << "the table and the line after it";
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
  }
}

TEST(IoDwgDamaged, TablesKeptAreCountedTogetherAndADamagedHeadCostsTheTable) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const dwg::Cleaned two = dwg::drop_damaged_records(head + table("\x01") + table("C\r\n\x02") + tail);
  EXPECT_EQ(cell_texts(two.text), (std::vector<std::string>{"A", "B", "", "D", "A", "B", "", ""}));
  EXPECT_EQ(two.notes, std::vector<std::string>{"2 damaged ACAD_TABLE records kept without the texts of 3 of their 8 "
                                                "cells (the DWG converter could not read them)"});

  // Before its first cell the table's own groups are damaged: nothing of it
  // can be trusted.
  std::string bad_head = table("C");
  bad_head.replace(bad_head.find("*T1"), 3, "*T\x01");
  const dwg::Cleaned gone = dwg::drop_damaged_records(head + bad_head + kLine + tail);
  EXPECT_EQ(entities_read(gone.text), 1u);
  EXPECT_EQ(gone.notes,
            std::vector<std::string>{"1 damaged ACAD_TABLE record left out (the DWG converter could not read it)"});
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
