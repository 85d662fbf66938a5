// The OBJECTS section: dictionaries, plot style names, XRECORD texts with the
// private handle seed, scales, and layouts with their page setups, order,
// paper-space blocks and saved views.
#include "io/dxf_read/objects.hpp"

#include <gtest/gtest.h>

#include "doc/anno.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_read/read.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using test::I;
using test::R;
using test::S;
using test::Sec;
using Tags = std::vector<dxf::Tag>;

// A failed read is recorded as a test failure and a bare drawing is returned, so the caller's
// checks still run and nothing dereferences the error.
doc::Drawing open(const std::vector<Sec>& sections) {
  auto r = read(test::ascii_file(sections));
  if (!r) {
    ADD_FAILURE() << r.error();
    return doc::Drawing::bare();
  }
  return std::move(*r);
}

TEST(Objects, DictionaryEntries) {
  // The pairing holds one pending name. Handle "1" has no name before it and is dropped, "a" is
  // overwritten by "b" before a handle comes, and "3" finds its name already used. " 2f " comes
  // out trimmed and in upper case.
  const Tags tags = {S(350, "1"), S(3, "a"), S(3, "b"), S(350, " 2f "), S(360, "3"), S(3, "c"), S(360, "4")};
  EXPECT_EQ(dictionary_entries(tags),
            (std::vector<std::pair<std::string, std::string>>{{"b", "2F"}, {"c", "4"}}));
}

TEST(Objects, PlotStyleNamesReachLayersAndEntitiesWhateverTheSectionOrder) {
  const std::string long_name(300, 'x');
  // The chain is root entry, then handle E, then the dictionary of names. The key and the handles
  // differ in case along the way, so both must match regardless of case.
  const Tags objects = {S(0, "DICTIONARY"), S(5, "C"), S(3, "acad_plotstylename"), S(350, "E"),  //
                        S(0, "ACDBDICTIONARYWDFLT"), S(5, "e"), S(3, "Thick"), S(350, "A1"), S(3, long_name),
                        S(350, "A2"), S(3, "  "), S(350, "A3")};
  // OBJECTS stands before its users here, while other tests put it last; handles in group 390 must
  // resolve either way.
  const auto d = open({{"OBJECTS", objects},
                       {"TABLES", {S(0, "LAYER"), S(2, "L"), S(390, "a2")}},
                       {"ENTITIES", {S(0, "LINE"), S(5, "30"), S(100, "AcDbEntity"), S(390, "A1")}}});
  // The name of 300 characters behind A2 is cut to 255.
  EXPECT_EQ(d.layer("L")->plot_style, std::string(255, 'x'));
  EXPECT_EQ(d.model->get(Handle(0x30))->common.plot_style(), "Thick");

  // The first DICTIONARY is taken as the root: a group dictionary first
  // gives no names.
  const auto none = open({{"OBJECTS", {S(0, "DICTIONARY"), S(5, "D"), S(3, "G1"), S(350, "99"),  //
                                       S(0, "DICTIONARY"), S(5, "C"), S(3, "ACAD_PLOTSTYLENAME"), S(350, "E"),
                                       S(0, "DICTIONARY"), S(5, "E"), S(3, "Thick"), S(350, "A1")}},
                          {"ENTITIES", {S(0, "LINE"), S(100, "AcDbEntity"), S(390, "A1")}}});
  // The line has no handle of its own, so it is reached by iteration. Its 390 finds no name and
  // the style stays at the default.
  EXPECT_EQ(none.model->iter().begin()->get()->common.plot_style(), "ByLayer");
}

TEST(Objects, XrecordText) {
  Objects o;
  // Only codes 1 and 3 add to the text, in record order: "ab" then "cd". Codes 2 and 300 are
  // passed over.
  const Tags rec = {S(1, "ab"), S(2, "no"), S(3, "cd"), S(300, "no")};
  // The lookup goes from name to record through the shared handle "7". Unlike the plot style key,
  // this name must match in case.
  o.names.emplace("7", "KAVREL_HANDSEED");
  o.xrecords.emplace("7", rec);
  EXPECT_EQ(o.xrecord_text("KAVREL_HANDSEED"), std::optional<std::string>("abcd"));
  EXPECT_EQ(o.xrecord_text("kavrel_handseed"), std::nullopt);
  EXPECT_EQ(o.xrecord_text("OTHER"), std::nullopt);
}

// The line's handle 1F3 is the highest among the entities, so 1F4 is the lowest seed that cannot
// collide with it.
std::vector<Sec> with_private_seed(const std::string& seed, const std::string& header_seed) {
  return {{"HEADER", {S(9, "$HANDSEED"), S(5, header_seed)}},
          {"ENTITIES", {S(0, "LINE"), S(5, "1F3")}},
          {"OBJECTS",
           {S(0, "DICTIONARY"), S(5, "C"), S(3, "KAVREL_HANDSEED"), S(350, "70"), S(0, "XRECORD"), S(5, "70"),
            S(1, seed)}}};
}

TEST(Objects, PrivateSeedWinsOverTheHeader) {
  EXPECT_EQ(open(with_private_seed("3000", "90000")).handseed, 0x3000u);
  EXPECT_EQ(open(with_private_seed("100", "90000")).handseed, 0x1F4u);  // never below the handles
  // An unreadable private seed does not bring the header's 90000 back; the seed is worked out from
  // the handles, 1F3 + 1.
  EXPECT_EQ(open(with_private_seed("not a handle", "90000")).handseed, 0x1F4u);
}

TEST(Objects, ScalesReplaceTheListAndAreCapped) {
  Tags objects;
  for (int i = 0; i < 1005; ++i) {
    // Each scale gets a different name and ratio, so merging of duplicates cannot account for the
    // count checked below.
    for (const auto& t : {S(0, "SCALE"), S(300, "1:" + std::to_string(i + 1)), R(140, 1), R(141, i + 1)}) {
      objects.push_back(t);
    }
  }
  for (const auto& t : {S(0, "SCALE"), S(300, " "), R(140, 1), R(141, 1)}) objects.insert(objects.begin(), t);
  const auto d = open({{"HEADER", {S(9, "$MEASUREMENT"), I(70, 1)}}, {"OBJECTS", objects}});
  // 1005 scales go in and the first 1000 stay. The size is asserted before front() is called,
  // which needs a list that is not empty.
  ASSERT_EQ(d.anno_scales->size(), 1000u);
  EXPECT_EQ(d.anno_scales->front(), doc::AnnoScale("1:1", 1, 1));
}

Tags layout(const std::string& name, std::int64_t tab, const std::string& block_record, Tags plot = {}) {
  Tags t = {S(0, "LAYOUT"), S(5, "L" + name), S(100, "AcDbPlotSettings")};
  // The plot groups must sit between the two subclass markers, because codes such as 70 to 75 mean
  // different things under AcDbPlotSettings and AcDbLayout.
  t.insert(t.end(), plot.begin(), plot.end());
  for (const auto& g : {S(100, "AcDbLayout"), S(1, name), I(71, tab), S(330, block_record)}) t.push_back(g);
  return t;
}

TEST(Objects, LayoutsInTabOrderWithTheirBlocksAndRepeatedNamesKept) {
  Tags objects;
  // File order differs from tab order on purpose. A and C share tab 1 and keep their file order,
  // MODEL adds no paper layout, and the second A becomes "A (2)".
  for (const Tags& l : {layout("B", 2, "B2"), layout("A", 1, "B1"), layout("C", 1, "B3"), layout("MODEL", 0, "1F"),
                        layout("A", 3, "B4")}) {
    objects.insert(objects.end(), l.begin(), l.end());
  }
  // B3, the record C names, is left out; C must still be listed.
  const Tags tables = {S(0, "BLOCK_RECORD"), S(5, "B1"), S(2, "*Paper_Space"), S(0, "BLOCK_RECORD"), S(5, "B2"),
                       S(2, "*Paper_Space0"), S(0, "BLOCK_RECORD"), S(5, "B4"), S(2, "*Paper_Space1"),
                       S(0, "BLOCK_RECORD"), S(5, "1F"), S(2, "*Model_Space")};
  const Tags blocks = {S(0, "BLOCK"), S(2, "*Paper_Space0"), S(0, "LINE"), S(5, "40"), S(0, "ENDBLK"),
                       S(0, "BLOCK"), S(2, "*Paper_Space1"), S(0, "LINE"), S(5, "41"), S(0, "ENDBLK")};
  const auto d = open({{"TABLES", tables},
                       {"BLOCKS", blocks},
                       {"ENTITIES", {S(0, "CIRCLE"), S(5, "50"), S(330, "B1")}},
                       {"OBJECTS", objects}});
  std::vector<std::string> names;
  for (const auto& l : *d.layouts) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "B", "A (2)"}));
  EXPECT_EQ(d.layout("A")->entities.handles(), (std::vector<Handle>{Handle(0x50)}));
  EXPECT_EQ(d.layout("B")->entities.handles(), (std::vector<Handle>{Handle(0x40)}));
  EXPECT_EQ(d.layout("A (2)")->entities.handles(), (std::vector<Handle>{Handle(0x41)}));
}

TEST(Objects, PageSetupAndPaperView) {
  const Tags plot = {S(2, "none_device"), S(4, "ISO_A3_(420.00_x_297.00_MM)"), S(7, "mono.ctb"), R(40, 5), R(41, -1),
                     R(42, 200000), R(43, 7), R(44, 420), R(45, 297), I(73, 0), I(70, 2 + 4 + 16), I(75, 0),
                     R(142, 1), R(143, 50), I(74, 1)};
  Tags objects = layout("Sheet", 1, "X", plot);
  // The saved view travels as extended data, so it is appended after the layout's own groups.
  for (const auto& t : {S(1001, "KAVREL"), S(1000, "PSVIEW"), S(1002, "{"), R(1010, 10), R(1020, 20), R(1040, 30),
                        S(1002, "}")}) {
    objects.push_back(t);
  }
  const auto d = open({{"OBJECTS", objects}});
  ASSERT_EQ(d.layouts->size(), 1u);
  const doc::Layout& l = d.layouts->front();
  const doc::PageSetup& ps = l.page_setup;
  EXPECT_EQ(ps.device, "None");
  EXPECT_EQ(ps.paper, "ISO A3 (420.00 x 297.00 MM)");
  EXPECT_EQ(ps.plot_style_table, "mono.ctb");
  // Margins of -1 and 200000 are out of range and each falls back to 6.35 alone; 5 and 7 are kept.
  EXPECT_EQ(ps.margins_mm, (std::array<double, 4>{5, 6.35, 6.35, 7}));
  // The sheet of 420 by 297 is stored upright, shorter side as width, and the landscape flag
  // carries the direction.
  EXPECT_EQ(ps.width_mm, 297);
  EXPECT_EQ(ps.height_mm, 420);
  EXPECT_TRUE(ps.landscape);  // not rotated, wider than high
  // Flags 2, 4 and 16 add up to 22; the lineweight bit, 128, is not among them.
  EXPECT_TRUE(ps.show_plot_styles && ps.center && ps.scale_to_fit);
  EXPECT_FALSE(ps.lineweights);
  // The ratio 1 to 50 is read and kept even though the page is set to fit.
  EXPECT_EQ(ps.scale, 1.0 / 50);
  EXPECT_EQ(ps.plot_area, "extents");
  ASSERT_TRUE(l.paper_view.has_value());
  EXPECT_EQ(*l.paper_view, (doc::PaperView{10, 20, 30}));
}

TEST(Objects, CyclesAndDanglingLinksOpen) {
  // Dictionaries that list themselves and each other, entries and owners
  // that point nowhere, a layout whose block record is missing, a draw-order
  // table of an unknown block: the drawing opens with what resolves.
  const Tags objects = {
      S(0, "DICTIONARY"), S(5, "C"), S(3, "self"), S(350, "C"), S(3, "other"), S(350, "D"), S(3, "ghost"), S(350, "DEAD"),
      S(3, "ACAD_PLOTSTYLENAME"), S(350, "D"),  //
      S(0, "DICTIONARY"), S(5, "D"), S(330, "C"), S(3, "back"), S(350, "C"), S(3, "KAVREL_HANDSEED"), S(350, "C"),
      S(0, "GROUP"), S(5, "DEAD0"), S(340, "DEAD"),                                             //
      S(0, "SORTENTSTABLE"), S(100, "AcDbSortentsTable"), S(330, "77"), S(331, "30"), S(5, "1"),  //
      S(0, "LAYOUT"), S(100, "AcDbLayout"), S(1, "Sheet"), S(71, "1"), S(330, "NOWHERE"),
  };
  const auto d = open({{"ENTITIES", {S(0, "LINE"), S(5, "30"), S(330, "NOWHERE")}}, {"OBJECTS", objects}});
  // An owner that resolves to nothing leaves the line in model space.
  EXPECT_EQ(d.model->handles(), (std::vector<Handle>{Handle(0x30)}));
  ASSERT_EQ(d.layouts->size(), 1u);
  EXPECT_EQ(d.layouts->front().name, "Sheet");
  // The group's one member, DEAD, is no entity, so the group is not kept.
  EXPECT_TRUE(d.groups->empty());
  // The group's handle DEAD0 does not push the seed up either.
  EXPECT_EQ(d.handseed, 0x100u);  // the seed "record" is a dictionary, not an XRECORD
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
