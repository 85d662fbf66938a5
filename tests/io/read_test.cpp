// The reading driver end to end on files built in code: failures, section
// walk, header variables, blocks, the finishing passes, and the repairs of
// zero and repeated handles and of the handle seed.
#include "io/dxf_read/read.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "../../bench/support/mixed_drawing.hpp"
#include "doc/anno.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/io.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using doc::HVal;
using test::I;
using test::R;
using test::S;
using test::Sec;
using Tags = std::vector<dxf::Tag>;

// The reader's failure becomes a non-fatal test failure and a bare drawing comes back, so a caller
// can go on and use d.model without checking. ASSERT_TRUE would not compile here, because it
// returns void from a function that returns a drawing.
doc::Drawing open(const std::vector<Sec>& sections) {
  auto r = read(test::ascii_file(sections));
  if (!r) {
    ADD_FAILURE() << r.error();
    return doc::Drawing::bare();
  }
  return std::move(*r);
}

std::vector<Handle> model_handles(const doc::Drawing& d) { return d.model->handles(); }

TEST(ReadDriver, FailuresAreTheTokenizersOrNoSections) {
  // The tokenizer refuses each of these inputs: text with no group code, nothing at all, and a
  // group code with no value line after it. Parsing the same bytes directly gives the wanted
  // message, so the test holds no wording of its own and shows that the reader passes the
  // tokenizer's error on as it is.
  for (const std::string_view bytes : {std::string_view("hello"), std::string_view(""), std::string_view("  0\r\n")}) {
    auto junk = read(bytes);
    ASSERT_FALSE(junk.has_value());
    auto tok = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
    ASSERT_FALSE(tok.has_value());
    EXPECT_EQ(junk.error(), tok.error().display());
  }
  // These two lines are a well-formed group, so the tokenizer accepts them and the failure comes
  // from the section walk.
  auto empty = read("  0\r\nEOF\r\n");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "no sections found");
}

TEST(ReadDriver, OnlyEntitiesGivesTheNewDrawingAroundThem) {
  const auto d = open({{"ENTITIES", {S(0, "LINE"), S(5, "2A"), S(0, "CIRCLE"), S(5, "2B")}}});
  EXPECT_EQ(model_handles(d), (std::vector<Handle>{Handle(0x2A), Handle(0x2B)}));
  ASSERT_EQ(d.layouts->size(), 1u);
  EXPECT_EQ(d.layouts->front().name, "Layout1");
  EXPECT_EQ(d.layouts->front().tab_order, 1u);
  // The fallback of -1 tells a missing variable from a stored 0, which stands for imperial.
  EXPECT_EQ(d.header->i64("MEASUREMENT", -1), 0);
  EXPECT_NE(d.layer("Defpoints"), nullptr);
  EXPECT_EQ(*d.anno_scales, doc::anno::imperial_scales());
}

TEST(ReadDriver, EveryEntitiesSectionIsKeptAndNamesAreExact) {
  const auto d = open({{"ENTITIES", {S(0, "LINE"), S(5, "2A")}},
                       {"ENTITIES", {S(0, "CIRCLE"), S(5, "2B")}},
                       {"entities", {S(0, "ARC"), S(5, "2C")}}});
  // 2C is missing because its section is named in lower case; the two upper-case sections are
  // joined in file order.
  EXPECT_EQ(model_handles(d), (std::vector<Handle>{Handle(0x2A), Handle(0x2B)}));
}

// A long entity list read in one run makes its entities side by side in
// arenas of the reader's, one read in several runs on the heap: the two
// drawings are the same, entity for entity and in their saves, and an
// entity kept from the first outlives its drawing.
TEST(ReadDriver, ALongListReadInOneRunIsTheListReadInSeveral) {
  const auto bytes = write_with(bench::mixed_drawing(40000), "mixed.dxf",
                                SaveAs{.binary = false, .version = dxf::Version::R2018});
  ASSERT_TRUE(bytes.has_value());
  // The second argument sets the number of runs: 1 takes the side-by-side path, 3 the heap path.
  auto one = read(*bytes, 1);
  auto several = read(*bytes, 3);
  ASSERT_TRUE(one.has_value() && several.has_value());
  // The size check also keeps index 12345, used further down, inside the list.
  ASSERT_GE(one->model->size(), 40000u);
  ASSERT_EQ(one->model->size(), several->model->size());
  // This iterator is stepped by hand beside the loop over the first drawing. The equal sizes
  // asserted above keep it from running past its end.
  auto it = several->model->iter().begin();
  for (const doc::EntityRef& e : one->model->iter()) {
    ASSERT_TRUE(*e == **it) << e->handle.hex();
    ++it;
  }
  const SaveAs as{.binary = false, .version = dxf::Version::R2018};
  // The two names differ, so the saved bytes must not depend on the name either. Comparing inside
  // EXPECT_TRUE keeps a mismatch from printing two whole files.
  EXPECT_TRUE(write_with(*one, "a.dxf", as).value() == write_with(*several, "b.dxf", as).value());
  const doc::EntityRef kept = one->model->get(model_handles(*one)[12345]);
  ASSERT_NE(kept, nullptr);
  const doc::Entity copy = *kept;
  // Assigning an error destroys the drawing held in the result. The kept entity must still be
  // readable afterwards, and the copy taken before shows what it held.
  one = std::unexpected(std::string());
  EXPECT_TRUE(*kept == copy);
}

TEST(ReadHeader, Variables) {
  // Markers the emitter writes as they are, patched afterwards into values
  // it would never write.
  constexpr double kNanMarker = 12345.678;
  constexpr double kInfMarker = 87654.321;
  const Tags header = {
      S(9, "$$acadver"), S(1, "AC1032"),                          //
      S(9, "$DIMJOGANG"), R(40, 0.7853981633974483),              //
      S(9, "$DIMDSEP"), I(70, 44),                                //
      S(9, "$DIMTFAC"), R(40, 0.1),                               //
      S(9, "$SNAPUNIT"), R(10, 0), R(20, 0.5),                    // not stored: x = 0
      S(9, "$GRIDUNIT"), R(10, 0), R(20, 0),                      //
      S(9, "$EXTMIN"), R(10, 1),                                  // one group: a real
      S(9, "$EXTMAX"), R(10, 1), R(20, 2), R(30, 3),              //
      S(9, "$PAIR"), R(40, 1), R(40, 2),                          // two groups, first not 10
      S(9, "$FOUR"), R(10, 1), R(20, 2), R(30, 3), R(40, 4),      //
      S(9, "$NOTHING"),                                           //
      S(9, "$TWICE"), I(70, 1), S(9, "$TWICE"), I(70, 2),         //
      S(9, "$LTSCALE"), R(40, kNanMarker),                               // not a number: the preset stays
      S(9, "$PSLTSCALE"), R(40, kInfMarker),
  };
  // Binary carries non-finite reals as they are stored in the file.
  std::string bytes = dxf::write_binary(test::file_tags({{"HEADER", header}}), dxf::TextEncoding::Utf8);
  // Finds the first place where the marker's eight bytes stand, in the host's byte order, and
  // overwrites them. The length stays the same, so nothing after them moves. The marker must not
  // occur earlier in the file, or the wrong value would change.
  auto patch = [&bytes](double marker, double value) {
    const std::string from(reinterpret_cast<const char*>(&marker), 8);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, &value, 8);
  };
  patch(kNanMarker, std::numeric_limits<double>::quiet_NaN());
  patch(kInfMarker, -std::numeric_limits<double>::infinity());
  auto r = read(bytes);
  ASSERT_TRUE(r.has_value()) << r.error();
  const doc::Header& h = *r->header;
  // Both dollar signs are dropped and the name is raised to upper case, so "$$acadver" is found as
  // ACADVER.
  EXPECT_EQ(*h.get("ACADVER"), HVal::from_str("AC1032"));
  // The file holds this angle in radians and the header in degrees: 0.7853981633974483 is a
  // quarter of pi, hence 45.
  EXPECT_EQ(*h.get("DIMJOGANG"), HVal::from_real(45));
  // The file stores the separator as a character code, the header as text: 44 is the comma.
  EXPECT_EQ(*h.get("DIMDSEP"), HVal::from_str(","));
  EXPECT_EQ(*h.get("DIMTFAC"), HVal::from_real(0.1));
  EXPECT_EQ(*h.get("SNAPUNIT"), HVal::from_point({0.5, 0.5, 0}));  // the preset
  // Unlike SNAPUNIT, a grid spacing of zero is accepted. The missing third coordinate becomes 0.
  EXPECT_EQ(*h.get("GRIDUNIT"), HVal::from_point({0, 0, 0}));
  EXPECT_EQ(*h.get("EXTMIN"), HVal::from_real(1));
  EXPECT_EQ(*h.get("EXTMAX"), HVal::from_point({1, 2, 3}));
  EXPECT_EQ(h.get("PAIR"), nullptr);
  EXPECT_EQ(h.get("FOUR"), nullptr);
  EXPECT_EQ(h.get("NOTHING"), nullptr);
  // When a variable is repeated, the last value wins.
  EXPECT_EQ(*h.get("TWICE"), HVal::from_int(2));
  EXPECT_EQ(*h.get("LTSCALE"), HVal::from_real(1.0));
  EXPECT_EQ(*h.get("PSLTSCALE"), HVal::from_int(1));  // the preset
}

TEST(ReadHeader, SpecialVariables) {
  struct Case {
    Tags groups;
    // Empty means that the file's value is refused: the preset must remain, or the variable must
    // be absent where there is no preset.
    std::optional<HVal> want;
  };
  // 0.1 radians is 5.7295779513... degrees, expected here to nine decimals. Separator codes 0, 9
  // and 150 are control characters and are refused, while 300 is hexadecimal 12C and gives that
  // character. In GRIDUNIT a coordinate that is not a number counts as 0, but a negative one makes
  // the whole value refused.
  const Case cases[] = {
      {{S(9, "$DIMJOGANG"), R(40, 0.1)}, HVal::from_real(5.729577951)},
      {{S(9, "$DIMDSEP"), I(70, 0)}, std::nullopt},
      {{S(9, "$DIMDSEP"), I(70, 9)}, std::nullopt},
      {{S(9, "$DIMDSEP"), I(70, 150)}, std::nullopt},
      {{S(9, "$DIMDSEP"), I(70, 300)}, HVal::from_str("\u012C")},
      {{S(9, "$SNAPUNIT"), R(10, 0.25), R(20, 0.5)}, HVal::from_point({0.25, 0.5, 0})},
      {{S(9, "$GRIDUNIT"), S(10, "nan"), R(20, 2)}, HVal::from_point({0, 2, 0})},
      {{S(9, "$GRIDUNIT"), R(10, -1), R(20, 2)}, std::nullopt},
  };
  // The imperial presets are the right ones to compare with, since a file that does not set
  // $MEASUREMENT reads as imperial.
  const doc::Header presets = doc::Header::imperial();
  for (const Case& c : cases) {
    const auto d = open({{"HEADER", c.groups}});
    // The first group of a case is its variable name; normalizing it gives the key the header
    // stores it under.
    const std::string name = doc::Header::normalize(c.groups[0].str());
    const HVal* got = d.header->get(name);
    const HVal* preset = presets.get(name);
    if (c.want) {
      ASSERT_NE(got, nullptr) << name;
      EXPECT_EQ(*got, *c.want) << name;
    } else if (preset) {
      EXPECT_EQ(*got, *preset) << name;
    } else {
      EXPECT_EQ(got, nullptr) << name;
    }
  }
}

// Makes one definition from BLOCK to ENDBLK. The extra groups must come before the contents: after
// the first group 0 they would belong to an entity, and an external path in group 1 would no
// longer be the block's.
Tags block(const std::string& name, std::int64_t flags, const Tags& contents, const Tags& extra = {}) {
  Tags t = {S(0, "BLOCK"), S(2, name), I(70, flags), R(10, 1), R(20, 2), R(30, 3), S(4, "about " + name)};
  t.insert(t.end(), extra.begin(), extra.end());
  t.insert(t.end(), contents.begin(), contents.end());
  t.push_back(S(0, "ENDBLK"));
  return t;
}
Tags blocks(std::initializer_list<Tags> parts) {
  Tags t;
  for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

TEST(ReadBlocks, SpacesAndDefinitions) {
  const auto d = open({
      {"BLOCKS", blocks({
                     block("*Model_Space", 0, {S(0, "LINE"), S(5, "2A"), S(8, "Undefined")}),
                     block("*Paper_Space", 0, {S(0, "LINE"), S(5, "30")}),
                     block("*Paper_Space0", 0, {S(0, "LINE"), S(5, "31")}),
                     block("_closedfilled", 0, {S(0, "LINE"), S(5, "32")}),
                     block("_Dot", 0, {}),
                     block("_ClosedFilledWide", 0, {}),
                     block("Twice", 0, {S(0, "LINE"), S(5, "33")}),
                     block("Twice", 0, {S(0, "CIRCLE"), S(5, "34")}),
                     block("TWICE", 0, {}),
                     block("Xref", 4, {S(0, "LINE"), S(5, "35")}, {S(1, "plans/site.dxf")}),
                     block("Overlay", 12, {}, {S(1, "o.dxf")}),
                     block("*U7", 2, {S(0, "LINE"), S(5, "36")}),
                 })},
      {"ENTITIES", {S(0, "CIRCLE"), S(5, "40"), S(0, "LINE"), S(5, "41"), I(67, 1), S(8, "PaperOnly")}},
  });
  // Model-space block contents come first, and create their layers.
  EXPECT_EQ(model_handles(d), (std::vector<Handle>{Handle(0x2A), Handle(0x40)}));
  EXPECT_NE(d.layer("Undefined"), nullptr);
  // Both paper-space blocks land in the only layout, with the paper entity;
  // a paper entity's layer is created too.
  ASSERT_EQ(d.layouts->size(), 1u);
  EXPECT_EQ(d.layouts->front().entities.handles(), (std::vector<Handle>{Handle(0x30), Handle(0x31), Handle(0x41)}));
  EXPECT_NE(d.layer("PaperOnly"), nullptr);

  // An arrowhead block nobody inserts is the file's own drawing of it,
  // kept; an empty one is left for the writer to make.
  ASSERT_EQ(d.blocks->count("_closedfilled"), 1u);
  EXPECT_EQ(d.blocks->at("_closedfilled")->entities.handles(), (std::vector<Handle>{Handle(0x32)}));
  EXPECT_EQ(d.blocks->count("_Dot"), 0u);
  // Arrowhead names are matched whole: this one merely begins like one, so it is kept although it
  // is empty.
  EXPECT_EQ(d.blocks->count("_ClosedFilledWide"), 1u);
  const auto& twice = d.blocks->at("Twice");
  // The later definition of the same name replaces the earlier one, so 33 is gone and 34 remains.
  EXPECT_EQ(twice->entities.handles(), (std::vector<Handle>{Handle(0x34)}));
  // Names that differ in case are separate blocks, so this one did not replace "Twice".
  EXPECT_EQ(d.blocks->count("TWICE"), 1u);
  EXPECT_EQ(twice->base, (geom::Vec3{1, 2, 3}));
  EXPECT_EQ(twice->description, "about Twice");

  const auto& xref = d.blocks->at("Xref");
  // Flag 4 marks an external reference. The LINE written inside it is dropped, since its contents
  // belong to the other file.
  EXPECT_TRUE(xref->entities.empty());
  EXPECT_EQ(xref->xref_path, std::optional<std::string>("plans/site.dxf"));
  EXPECT_FALSE(xref->overlay);
  // The flags 12 are 4 for an external reference plus 8 for an overlay.
  EXPECT_TRUE(d.blocks->at("Overlay")->overlay);
  const auto& anon = d.blocks->at("*U7");
  // The flags are 2, without the anonymous bit 1, so it is the star in the name that makes the
  // block anonymous.
  EXPECT_TRUE(anon->anonymous);
  EXPECT_FALSE(anon->xref_path.has_value());
  EXPECT_EQ(anon->entities.size(), 1u);
}

TEST(ReadBlocks, UnterminatedDefinitionSwallowsTheRest) {
  // With no ENDBLK the definition runs to the end of the section, and the block is kept with both
  // lines rather than dropped.
  const auto d = open({{"BLOCKS", {S(0, "BLOCK"), S(2, "Open"), S(0, "LINE"), S(5, "2A"), S(0, "LINE"), S(5, "2B")}}});
  EXPECT_EQ(d.blocks->at("Open")->entities.size(), 2u);
}

// Counts the entities visited and collects their distinct handles. The two numbers are equal
// exactly when no handle repeats.
std::set<std::uint64_t> all_handles(const doc::Drawing& d, std::size_t& count) {
  std::set<std::uint64_t> seen;
  count = 0;
  test::for_each_entity(d, [&](const doc::Entity& e) {
    ++count;
    seen.insert(e.handle.value);
  });
  return seen;
}

// The ENTITIES section's handles in rising order (looked for by halving)
// and in any order.
class ReadHandlesRepeats : public ::testing::TestWithParam<Tags> {};

TEST_P(ReadHandlesRepeats, AnywhereInTheDrawingAreRenumbered) {
  // 2A, 2B and 2C are each used twice and one LINE has the handle 0, so four entities need a new
  // handle.
  const auto d = open({
      {"HEADER", {S(9, "$HANDSEED"), S(5, "60")}},
      {"BLOCKS", blocks({
                     block("*Model_Space", 0, {S(0, "LINE"), S(5, "2A")}),
                     block("*Paper_Space", 0, {S(0, "LINE"), S(5, "2B"), S(0, "LINE"), S(5, "0")}),
                     block("A", 0, {S(0, "LINE"), S(5, "2C"), S(0, "ARC"), S(5, "2D")}),
                     block("B", 0, {S(0, "LINE"), S(5, "2C"), S(0, "LINE"), S(5, "2B")}),
                 })},
      {"ENTITIES", GetParam()},
  });
  std::size_t count = 0;
  const auto handles = all_handles(d, count);
  // One entity in model space, two in paper space, two in each of A and B, and two from ENTITIES
  // make 9.
  EXPECT_EQ(count, 9u);  // nothing lost: the model-space LINE and the CIRCLE both stay
  EXPECT_EQ(handles.size(), count);
  EXPECT_FALSE(handles.contains(0));
  for (const std::uint64_t h : handles) EXPECT_LT(h, d.handseed);

  // The ENTITIES section keeps its handles; the block copies move.
  const auto circle = d.model->get(Handle(0x2A));
  ASSERT_NE(circle, nullptr);
  // The LINE of the model-space block was read first with 2A, yet the CIRCLE from ENTITIES holds
  // that handle now.
  EXPECT_NE(circle->kind.get_if<doc::Circle>(), nullptr);
  ASSERT_EQ(d.model->size(), 3u);
  EXPECT_NE(d.model->iter().begin()->get()->kind.get_if<doc::Line>(), nullptr);  // still first in draw order
  // Inside one block a repeat of another block's handle moves, its own stays.
  EXPECT_EQ(d.blocks->at("A")->entities.handles(), (std::vector<Handle>{Handle(0x2C), Handle(0x2D)}));
  // The seed stays above every handle, including renumbered ones.
  EXPECT_GE(d.handseed, 0x60u);
}

// Both lists hold the same two circles, so the same expectations fit. The repeated handle 2A
// stands first in the rising list and last in the other.
INSTANTIATE_TEST_SUITE_P(ReadHandles, ReadHandlesRepeats,
                         ::testing::Values(Tags{S(0, "CIRCLE"), S(5, "2A"), S(0, "CIRCLE"), S(5, "2E")},
                                           Tags{S(0, "CIRCLE"), S(5, "2E"), S(0, "CIRCLE"), S(5, "2A")}));

TEST(ReadHandles, Seed) {
  struct Case {
    const char* name;
    Tags header;
    std::uint64_t seed;
    std::string header_seed;
  };
  const Tags entities = {S(0, "LINE"), S(5, "1F3")};
  // The highest handle is 1F3, so the lowest usable seed is 1F4. The file's 20000 lies above that
  // and stays; 1F0 would hand out used handles, "xyz" is not hexadecimal, and the largest 64-bit
  // value leaves no room to count on, so these give 1F4.
  const Case cases[] = {
      {"file seed above the handles", {S(9, "$HANDSEED"), S(5, "20000")}, 0x20000, "20000"},
      {"file seed below the handles", {S(9, "$HANDSEED"), S(5, "1F0")}, 0x1F4, "1F4"},
      {"missing", {}, 0x1F4, "1F4"},
      {"no handle", {S(9, "$HANDSEED"), S(5, "xyz")}, 0x1F4, "1F4"},
      {"saturated", {S(9, "$HANDSEED"), S(5, "FFFFFFFFFFFFFFFF")}, 0x1F4, "1F4"},
  };
  for (const Case& c : cases) {
    std::vector<Sec> secs;
    // The "missing" case therefore has no HEADER section at all, not an empty one.
    if (!c.header.empty()) secs.push_back({"HEADER", c.header});
    secs.push_back({"ENTITIES", entities});
    const auto d = open(secs);
    EXPECT_EQ(d.handseed, c.seed) << c.name;
    // The header variable must be rewritten together with the drawing's own seed, as hexadecimal
    // text.
    EXPECT_EQ(d.header->str("HANDSEED", ""), c.header_seed) << c.name;
  }
}

TEST(ReadFinish, AnnotationScalesFollowMeasurement) {
  // The drawing is a temporary that lives until the comparison is done, so its scale list can be
  // used directly.
  EXPECT_EQ(*open({{"HEADER", {S(9, "$MEASUREMENT"), I(70, 1)}}}).anno_scales, doc::anno::metric_scales());
  EXPECT_EQ(*open({{"HEADER", {S(9, "$MEASUREMENT"), I(70, 0)}}}).anno_scales, doc::anno::imperial_scales());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
