// Opening DWG bytes through a stand-in converter: the converted text is read
// by the DXF reader with the header values patched in, and text the reader
// refuses is named as coming from the conversion.
#include "io/io.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/table.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tag.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::S;

dwg::Converter stand_in(const char* mode) {
  dwg::Converter c;
  c.argv = {"/bin/sh", std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh", mode};
  return c;
}

TEST(IoDwgRead, ConvertedTextOpensWithTheHeaderPatch) {
  // The stand-in hands back its input as the converted text, with ANGBASE
  // 0.5, ANGDIR 1 and ELEVATION -2 for the header.
  const std::string text = test::ascii_file({{"HEADER", {S(9, "$ACADVER"), S(1, "AC1018")}},
                                             {"ENTITIES", {S(0, "LINE"), S(5, "2A"), S(8, "0")}}});
  ASSERT_TRUE(text.starts_with("  0\r\nSECTION\r\n  2\r\nHEADER\r\n")) << "the converter's form";
  auto d = read_dwg(text, stand_in("header"));
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->model->size(), 1u);
  const doc::HVal* angbase = d->header->get("ANGBASE");
  ASSERT_NE(angbase, nullptr);
  ASSERT_NE(angbase->if_real(), nullptr);
  EXPECT_EQ(*angbase->if_real(), 0.5);
}

TEST(IoDwgRead, MergedRangesTheConverterListsOpenAsMergedCells) {
  // The converter keeps a table's merged cells only as the list of its
  // formatted data; the drawing opens with the first row merged.
  std::vector<dxf::Tag> table = {S(0, "ACAD_TABLE"), S(5, "3A"), S(100, "AcDbEntity"), S(8, "0"),
                                 S(100, "AcDbTable"), I(91, 2), I(92, 2)};
  for (int i = 0; i < 4; ++i) {
    for (const dxf::Tag& t : {I(171, 1), I(173, 0), I(175, 1), I(176, 1), S(1, "c" + std::to_string(i))}) {
      table.push_back(t);
    }
  }
  for (const dxf::Tag& t : {S(100, "AcDbFormattedTableData"), I(90, 1), I(91, 0), I(92, 0), I(93, 0), I(94, 1)}) {
    table.push_back(t);
  }
  const std::string text = test::ascii_file({{"HEADER", {S(9, "$ACADVER"), S(1, "AC1024")}}, {"ENTITIES", table}});
  auto d = read_dwg("AC1024 made up\n" + text, stand_in("body"));
  ASSERT_TRUE(d.has_value()) << d.error().display();
  ASSERT_EQ(d->model->size(), 1u);
  const doc::Table* t = nullptr;
  for (const auto& e : d->model->iter()) t = e->kind.get_if<doc::Table>();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->cells.size(), 2u);
  EXPECT_EQ(t->cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
  EXPECT_EQ(t->cells[0][0].text, "c0");
  EXPECT_FALSE(t->cells[1][0].merged);
  EXPECT_FALSE(t->cells[1][1].merged);
}

TEST(IoDwgRead, RefusedTextAndBridgeMessages) {
  auto garbage = read_dwg("AC1018", stand_in("garbage"));
  ASSERT_FALSE(garbage.has_value());
  const std::string said = garbage.error().display();
  EXPECT_TRUE(said.ends_with(" (in the DXF converted from this DWG)")) << said;
  auto refused = read_dwg("AC1018", stand_in("refuse"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), IoError::message("DWG: the file is damaged"));
}

TEST(IoDwgRead, AGarbledObjectIsLeftOutAndNamedInTheReadNotes) {
  // A TOLERANCE whose text the converter read as stray bytes, line ends
  // among them: the drawing opens without it, and the note quotes none of
  // the bytes.
  const std::string text = test::ascii_file(
      {{"HEADER", {S(9, "$ACADVER"), S(1, "AC1015")}},
       {"ENTITIES",
        {S(0, "LINE"), S(5, "2A"), S(8, "0"), S(0, "TOLERANCE"), S(5, "2B"), S(8, "0"), S(1, "GARBLE"),
         S(0, "LINE"), S(5, "2C"), S(8, "0")}}});
  const std::size_t at = text.find("GARBLE");
  ASSERT_NE(at, std::string::npos);
  std::string garbled = text;
  garbled.replace(at, 6, std::string("\x8f\x01\r\n\xff 99\r\n\x02"));
  auto d = read_dwg("AC1015 made up\n" + garbled, stand_in("body"));
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->model->size(), 2u);
  ASSERT_EQ(d->read_notes->size(), 1u);
  EXPECT_EQ(d->read_notes->front(), "1 damaged TOLERANCE record left out (the DWG converter could not read it)");
}

// A table the converter wrote with nothing but its handle, owner and layer
// (as it writes the empty tables of DWG files from 2010 on): the drawing
// opens without it, named in the notes, and a save writes no such stub.
TEST(IoDwgRead, ATableWithoutContentIsLeftOutAndNamed) {
  const std::string text = test::ascii_file(
      {{"HEADER", {S(9, "$ACADVER"), S(1, "AC1024")}},
       {"ENTITIES",
        {S(0, "LINE"), S(5, "2A"), S(8, "0"), S(0, "ACAD_TABLE"), S(5, "2B"), S(330, "1F"), S(8, "0"),
         S(0, "LINE"), S(5, "2C"), S(8, "0")}}});
  auto d = read_dwg("AC1024 made up\n" + text, stand_in("body"));
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->model->size(), 2u);
  ASSERT_EQ(d->read_notes->size(), 1u);
  EXPECT_EQ(d->read_notes->front(),
            "1 ACAD_TABLE record left out (the DWG converter wrote nothing of it but its common part)");
  auto saved = write_with(*d, "saved.dxf", SaveAs{});
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->find("\nACAD_TABLE\r\n"), std::string::npos);
  EXPECT_NE(saved->find("\nLINE\r\n"), std::string::npos);
}

// A converter that left out records its writer trapped on: the drawing
// opens, and the notes name the records by type, a type that is no plain
// name not shown.
TEST(IoDwgRead, RecordsTheWriterTrappedOnAreNamedInTheNotes) {
  const std::string text = test::ascii_file(
      {{"HEADER", {S(9, "$ACADVER"), S(1, "AC1024")}}, {"ENTITIES", {S(0, "LINE"), S(5, "2A"), S(8, "0")}}});
  auto d = read_dwg("AC1024 made up\n" + text, stand_in("left"));
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->model->size(), 1u);
  const std::vector<std::string> want = {"1 record left out (the DWG converter could not write it as DXF)",
                                         "2 ACAD_TABLE records left out (the DWG converter could not write them as DXF)",
                                         "1 CIRCLE record left out (the DWG converter could not write it as DXF)"};
  EXPECT_EQ(*d->read_notes, want);
}

TEST(IoDwgRead, DwgBeforeR13IsRefusedAsTooOld) {
  const std::pair<std::string, const char*> old[] = {
      {"AC1.40\0\0\0", "AC1.40"}, {"AC2.10\0\0", "AC2.10"}, {"AC1.2\0\0\0", "AC1.2"},
      {"AC1009\0\0\0", "AC1009"}, {"AC1004 x", "AC1004"},
  };
  for (const auto& [bytes, version] : old) {
    auto d = read(bytes, "plan.dwg");
    ASSERT_FALSE(d) << version;
    EXPECT_EQ(d.error().display(),
              std::string("DWG: this drawing is of a release before R13 (version ") + version +
                  "), too old to open; Kavrel opens DWG files from R13 on: save it as DXF, or as a newer DWG, in a "
                  "program that reads it");
    // By content, whatever the name.
    EXPECT_EQ(read(bytes, "plan.dxf").error(), d.error());
  }
  for (const char* recent : {"AC1012 x", "AC1015 x", "AC1032 x", "AC10ab x", "ACAD"}) {
    EXPECT_EQ(old_dwg_version(recent), "") << recent;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
