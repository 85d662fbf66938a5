// The passes after placement: draw-order tables (also for renumbered
// entities), multileader styles, groups, and scale names.
#include <gtest/gtest.h>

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

// A read error is recorded as a failure without leaving the test, since this function returns a
// value; the bare drawing lets the caller go on to its own checks.
doc::Drawing open(const std::vector<Sec>& sections) {
  auto r = read(test::ascii_file(sections));
  if (!r) {
    ADD_FAILURE() << r.error();
    return doc::Drawing::bare();
  }
  return std::move(*r);
}

// The block records give the handles that sort tables name as owner: 1F for model space, 1B for
// paper space and 30 for the block Door.
const Tags kRecords = {S(0, "BLOCK_RECORD"), S(5, "1F"), S(2, "*Model_Space"), S(0, "BLOCK_RECORD"), S(5, "1B"),
                       S(2, "*Paper_Space"), S(0, "BLOCK_RECORD"), S(5, "30"), S(2, "Door")};

// Builds one draw-order table. The 330 before the subclass marker is not the sorted block, hence
// the unusable "ZZ"; the one after it is. In the pairs, group 5 is a sort key, although the same
// code gives the table's own handle at the top.
Tags sortents(const std::string& owner, std::initializer_list<std::pair<const char*, const char*>> pairs,
              bool marker = true) {
  Tags t = {S(0, "SORTENTSTABLE"), S(5, "90"), S(330, "ZZ")};
  if (marker) t.push_back(S(100, "AcDbSortentsTable"));
  t.push_back(S(330, owner));
  for (const auto& [entity, sort] : pairs) {
    t.push_back(S(331, entity));
    t.push_back(S(5, sort));
  }
  return t;
}

std::vector<Handle> hs(std::initializer_list<std::uint64_t> v) {
  std::vector<Handle> out;
  for (auto h : v) out.push_back(Handle(h));
  return out;
}

TEST(DrawOrder, SortTablesReorderTheirStore) {
  // The file order 10, 2A, 20, 21 is deliberately not the handle order, so a store left alone
  // differs from one sorted by handle. Group 67 = 1 puts 40 and 41 in paper space.
  const Tags entities = {S(0, "LINE"), S(5, "10"), S(0, "LINE"), S(5, "2A"), S(0, "LINE"), S(5, "20"),
                         S(0, "LINE"), S(5, "21"), S(0, "LINE"), S(5, "40"), I(67, 1), S(0, "LINE"), S(5, "41"), I(67, 1)};
  struct Case {
    const char* name;
    Tags objects;
    std::vector<Handle> model;
    std::vector<Handle> paper;
  };
  // An entity without a pair sorts by its own handle. With keys exchanged, 2A counts as 10 and 10
  // as 2A, while 20 and 21 keep theirs: 2A, 20, 21, 10. On equal keys the file order decides. A
  // table without a usable pair sorts nothing, so 2A stays before 20. The owner "1b" shows that
  // handles match in either case.
  const Case cases[] = {
      {"keys exchanged", sortents("1F", {{"2A", "10"}, {"10", "2A"}}), hs({0x2A, 0x20, 0x21, 0x10}),
       hs({0x40, 0x41})},
      {"equal keys keep their order", sortents("1F", {{"21", "5"}, {"20", "5"}}), hs({0x20, 0x21, 0x10, 0x2A}),
       hs({0x40, 0x41})},
      {"paper space", sortents("1b", {{"41", "1"}}), hs({0x10, 0x2A, 0x20, 0x21}), hs({0x41, 0x40})},
      {"no marker", sortents("1F", {{"2A", "1"}}, /*marker=*/false), hs({0x10, 0x2A, 0x20, 0x21}), hs({0x40, 0x41})},
      {"pairs that do not parse", sortents("1F", {{"zz", "1"}, {"2A", "q"}}), hs({0x10, 0x2A, 0x20, 0x21}),
       hs({0x40, 0x41})},
  };
  for (const Case& c : cases) {
    const auto d = open({{"TABLES", kRecords}, {"ENTITIES", entities}, {"OBJECTS", c.objects}});
    EXPECT_EQ(d.model->handles(), c.model) << c.name;
    EXPECT_EQ(d.layouts->front().entities.handles(), c.paper) << c.name;
  }
}

TEST(DrawOrder, FollowsAnEntityRenumberedInItsBlock) {
  // Block "Door" repeats the handle 10 of a model-space line: its own line
  // takes a new handle, and its draw-order table still means that line.
  const auto d = open({{"TABLES", kRecords},
                       {"BLOCKS", {S(0, "BLOCK"), S(2, "Door"), S(0, "LINE"), S(5, "10"), S(8, "first"), S(0, "LINE"),
                                   S(5, "11"), S(0, "ENDBLK")}},
                       {"ENTITIES", {S(0, "LINE"), S(5, "10")}},
                       {"OBJECTS", sortents("30", {{"10", "1"}})}});
  const auto& door = d.block("Door");
  ASSERT_NE(door, nullptr);
  const auto handles = door->entities.handles();
  ASSERT_EQ(handles.size(), 2u);
  // The line in the block gives way even though BLOCKS stands before ENTITIES in the file; the
  // model-space line keeps handle 10.
  EXPECT_NE(handles[0], Handle(0x10));
  EXPECT_EQ(door->entities.get(handles[0])->common.layer, "first");  // moved to the front by its old handle
  EXPECT_EQ(handles[1], Handle(0x11));
  EXPECT_EQ(d.model->handles(), hs({0x10}));
}

TEST(DrawOrder, FollowsAnEntityRenumberedInTheEntitiesSection) {
  // A handle the ENTITIES section repeats (the first keeps it) or gives as
  // zero: the line that took a new handle is the one a sort entry of that
  // handle means, and it comes first.
  struct Case {
    const char* name;
    Tags entities;
    const char* sorted;  // the handle the sort entry names
  };
  const Case cases[] = {
      {"repeated", {S(0, "LINE"), S(5, "10"), S(8, "a"), S(0, "LINE"), S(5, "20"), S(8, "b"), S(0, "LINE"), S(5, "10"),
                    S(8, "moved")},
       "10"},
      {"zero", {S(0, "LINE"), S(5, "10"), S(8, "a"), S(0, "LINE"), S(5, "20"), S(8, "b"), S(0, "LINE"), S(5, "0"),
                S(8, "moved")},
       "0"},
  };
  for (const Case& c : cases) {
    const auto d = open({{"TABLES", kRecords}, {"ENTITIES", c.entities}, {"OBJECTS", sortents("1F", {{c.sorted, "1"}})}});
    const auto handles = d.model->handles();
    ASSERT_EQ(handles.size(), 3u) << c.name;
    // The new handle is not known beforehand, so the layer identifies the line. Its key 1 puts it
    // ahead of the others, which sort by their own handles, 10 and 20.
    EXPECT_EQ(d.model->get(handles[0])->common.layer, "moved") << c.name;
    EXPECT_EQ(std::vector<Handle>(handles.begin() + 1, handles.end()), hs({0x10, 0x20})) << c.name;
  }
}

TEST(Objects, MultileaderStylesAndGroups) {
  // The dictionary pairs a name (3) with a handle (350), and styles and groups get their names
  // only from there. "Off" points to 81, which no object has.
  const Tags objects = {
      S(0, "DICTIONARY"), S(5, "C"), S(3, "Callout"), S(350, "70"), S(3, "Doors"), S(350, "80"), S(3, "Off"),
      S(350, "81"),  //
      S(0, "MLEADERSTYLE"), S(5, "70"), S(342, "99"), R(44, 0), R(45, 0), R(42, 0.5), R(43, -1), I(296, 1),
      S(0, "MLEADERSTYLE"), S(5, "71"), R(44, 9),  // no dictionary name: passed over
      S(0, "GROUP"), S(5, "80"), S(300, "d"), S(340, "zz"), S(340, "77"), S(340, "40"), S(340, "10"), S(340, "10"),
      S(0, "GROUP"), S(5, "82"), S(340, "10"),  // no dictionary name
  };
  const auto d = open({{"BLOCKS", {S(0, "BLOCK"), S(2, "B"), S(0, "LINE"), S(5, "40"), S(0, "ENDBLK")}},
                       {"ENTITIES", {S(0, "LINE"), S(5, "10")}},
                       {"OBJECTS", objects}});
  // Names are looked up without regard to case: the dictionary says "Callout".
  const doc::MLeaderStyle* s = d.mleader_style("callout");
  ASSERT_NE(s, nullptr);
  // Zero is a valid arrow size and is kept, but a text height of 0 and a dogleg of -1 give way to
  // the defaults 0.18 and 0.36. Text style handle 99 matches nothing in the file, so the name
  // becomes Standard.
  EXPECT_EQ(s->arrow_size, 0);
  EXPECT_EQ(s->text_height, 0.18);
  EXPECT_EQ(s->landing_gap, 0.5);
  EXPECT_EQ(s->dogleg, 0.36);
  EXPECT_EQ(s->text_style, "Standard");
  EXPECT_TRUE(s->annotative);
  EXPECT_EQ(d.mleader_styles->size(), 2u);  // Standard and Callout

  ASSERT_EQ(d.groups->size(), 1u);
  EXPECT_EQ(d.groups->front().name, "Doors");
  // Of the five entries, "zz" does not parse, 77 names no entity and 40 lies inside block B. The
  // handle 10 is listed twice and stays twice.
  EXPECT_EQ(d.groups->front().members, hs({0x10, 0x10}));  // block contents are no members
}

TEST(Objects, TheFirstScaleOfANameWins) {
  const auto d = open({{"OBJECTS", {S(0, "SCALE"), S(300, "1:2"), R(140, 1), R(141, 2), S(0, "SCALE"), S(300, "1:2"),
                                    R(140, 1), R(141, 3), S(0, "SCALE"), S(300, "1:50"), R(140, 0), R(141, 50)}}});
  // The second "1:2", with 3 drawing units, is dropped as a repeated name, and "1:50" because its
  // paper units are 0.
  ASSERT_EQ(d.anno_scales->size(), 1u);
  EXPECT_EQ(d.anno_scales->front(), doc::AnnoScale("1:2", 1, 2));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
