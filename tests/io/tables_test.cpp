// The TABLES section: layers, linetypes and text styles with their replace
// and keep rules, and the block record maps that place paper-space entities.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "dxf_test_util.hpp"
#include "io/dxf_read/read.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

// The tags become the TABLES section and the sections in more follow it, so block records stand
// ahead of the BLOCKS and ENTITIES that refer to them. A failed read marks the test failed without
// stopping it, and the bare drawing gives the caller something to go on with.
doc::Drawing open_tables(Tags tables, std::vector<test::Sec> more = {}) {
  std::vector<test::Sec> secs = {{"TABLES", std::move(tables)}};
  secs.insert(secs.end(), more.begin(), more.end());
  auto r = read(test::ascii_file(secs));
  if (!r) {
    ADD_FAILURE() << r.error();
    return doc::Drawing::bare();
  }
  return std::move(*r);
}

TEST(Tables, LayerFields) {
  struct Case {
    Tags groups;
    doc::Layer want;
  };
  // Each expected layer starts from the named defaults and changes just what its groups should
  // change. The whole layer is compared, so a group that touched another field would fail its case
  // too.
  auto layer = [](auto f) {
    doc::Layer l = doc::Layer::named("L");
    f(l);
    return l;
  };
  // In the transparency cases the low byte counts as opacity and the result is a percentage: 0xFF
  // leaves 0, 0x80 is 128 of 255 and gives 50, and 0x00 stops at 90 instead of 100. With a top
  // byte of 01 instead of 02 the value is ignored.
  const Case cases[] = {
      {{I(62, -5)}, layer([](doc::Layer& l) {
         // The sign of group 62 is the on/off switch and its magnitude the color, so -5 is color
         // 5, switched off.
         l.color = doc::Color::from_index(5);
         l.on = false;
       })},
      {{I(62, 0)}, layer([](doc::Layer& l) { l.color = doc::Color::from_index(1); })},
      {{I(62, 300)}, layer([](doc::Layer& l) { l.color = doc::Color::from_index(255); })},
      {{I(62, std::numeric_limits<std::int64_t>::min())}, layer([](doc::Layer& l) {
         // This number has no positive counterpart in 64 bits, so plain negation would overflow.
         // The magnitude must still clamp to 255, as 300 does, and the sign must still turn the
         // layer off.
         l.color = doc::Color::from_index(255);
         l.on = false;
       })},
      {{I(62, 3), I(420, 0xFF8000)}, layer([](doc::Layer& l) { l.color = doc::Color::from_rgb({255, 128, 0}); })},
      {{I(70, 7), S(6, "DASHED"), I(370, -3), I(290, 0)}, layer([](doc::Layer& l) {
         // 70 is 7 = 1 + 2 + 4, which sets all three flags at once. The -3 in 370 leaves the
         // lineweight at its default.
         l.frozen = l.vp_freeze_new = l.locked = true;
         l.linetype = "DASHED";
         l.plot = false;
       })},
      {{I(370, 25)}, layer([](doc::Layer& l) { l.lineweight = doc::Lineweight::mm100(25); })},
      {{I(370, -1)}, layer([](doc::Layer& l) { l.lineweight = doc::Lineweight::by_layer(); })},
      {{I(370, -2)}, layer([](doc::Layer& l) { l.lineweight = doc::Lineweight::by_block(); })},
      {{S(1001, "AcCmTransparency"), I(1071, 0x020000FF)}, layer([](doc::Layer&) {})},
      {{S(1001, "AcCmTransparency"), I(1071, 0x02000000)}, layer([](doc::Layer& l) { l.transparency = 90; })},
      {{S(1001, "AcCmTransparency"), I(1071, 0x02000080)}, layer([](doc::Layer& l) { l.transparency = 50; })},
      {{S(1001, "AcCmTransparency"), I(1071, 0x01000000)}, layer([](doc::Layer&) {})},
      {{S(1001, "AcAecLayerStandard"), S(1000, ""), S(1000, "outer walls")},
       layer([](doc::Layer& l) { l.description = "outer walls"; })},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Tags t = {S(0, "LAYER"), S(2, "L")};
    t.insert(t.end(), cases[i].groups.begin(), cases[i].groups.end());
    const auto d = open_tables(t);
    const doc::Layer* got = d.layer("L");
    ASSERT_NE(got, nullptr) << i;
    EXPECT_EQ(*got, cases[i].want) << "case " << i;
  }
}

TEST(Tables, LayerReplaceAndNamelessRecords) {
  // Layer names match without regard to case and the later record replaces the earlier one whole.
  // The last two records, one without a name group and one with an empty name, must add nothing.
  const auto d = open_tables({S(0, "LAYER"), S(2, "0"), I(62, 3), S(0, "LAYER"), S(2, "walls"), S(0, "LAYER"),
                              S(2, "WALLS"), I(62, 2), S(0, "LAYER"), S(0, "LAYER"), S(2, "")});
  ASSERT_EQ(d.layers->size(), 3u);  // "0", "Defpoints", "WALLS"
  // Layer 0 is replaced where it stands: it takes the new color and remains first in the list.
  EXPECT_EQ(d.layers->front().color, doc::Color::from_index(3));
  // The replacement brings its own spelling, so "walls" is gone.
  EXPECT_EQ(d.layers->back().name, "WALLS");
  EXPECT_EQ(d.layers->back().color, doc::Color::from_index(2));
}

TEST(Tables, LinetypesFirstWinsAndElements) {
  // The nameless STYLE with handle 11 is there for the 340 group in GAS to point at. Within a
  // linetype each 49 opens a new element, and the groups behind it belong to that element until
  // the next 49.
  const auto d = open_tables({
      S(0, "STYLE"), S(5, "11"), S(2, ""), S(3, "ltypeshp.shx"),  //
      S(0, "LTYPE"), S(2, "CONTINUOUS"), S(3, "replaced?"), R(49, 1),  //
      S(0, "LTYPE"), S(2, "GAS"), S(3, "Gas line"), R(49, 0.5), R(49, -0.2), I(74, 2), S(9, "GAS"), S(340, "11"),
      R(46, 0.1), R(50, 90), R(44, -0.1), R(45, 0.05), R(49, -0.3), I(74, 0), S(9, "ignored"), R(46, 5),  //
      S(0, "LTYPE"), S(2, "gas"), R(49, 9),
  });
  // Unlike layers, linetypes keep the first definition. The built-in one was there before
  // CONTINUOUS was read, so its spelling stays and the 49 of the record adds no element.
  const doc::Linetype* cont = d.linetype("Continuous");
  ASSERT_NE(cont, nullptr);
  EXPECT_EQ(cont->name, "Continuous");
  EXPECT_TRUE(cont->elements.empty());
  const doc::Linetype* gas = d.linetype("GAS");
  ASSERT_NE(gas, nullptr);
  EXPECT_EQ(gas->description, "Gas line");
  // The three 49 groups of the first GAS record make three elements; the later "gas" with its 9 is
  // dropped.
  ASSERT_EQ(gas->elements.size(), 3u);
  EXPECT_EQ(gas->elements[0], doc::DashElement::plain(0.5));
  const doc::DashElement& t = gas->elements[1];
  EXPECT_EQ(t.text, std::optional<std::string>("GAS"));
  // The style was found by its handle, but it has no name, so the element carries its font file
  // instead.
  EXPECT_EQ(t.style, std::optional<std::string>("ltypeshp.shx"));
  EXPECT_EQ(t.scale, 0.1);
  // Group 50 is in degrees and the element holds radians: 90 becomes half of pi.
  EXPECT_DOUBLE_EQ(t.rotation, 1.5707963267948966);
  EXPECT_EQ(t.x_offset, -0.1);
  EXPECT_EQ(t.y_offset, 0.05);
  // A 74 of 0 says the dash carries no text or shape, so the 9 and 46 behind it are passed over
  // and the element stays plain.
  EXPECT_EQ(gas->elements[2], doc::DashElement::plain(-0.3));
}

// A binary file can carry infinities: such values leave the element's
// defaults standing.
TEST(Tables, LinetypeValuesThatAreNoFiniteNumber) {
  // Our emitter writes no infinity: two marker values are swapped for one.
  const double scale_mark = 12345.625, angle_mark = -9876.5;
  const Tags t = {S(0, "LTYPE"), S(2, "DOTS"), R(49, -0.4), I(74, 4), I(75, 7), R(46, scale_mark), R(50, angle_mark),
                  R(44, 0.25)};
  std::string bytes = dxf::write_binary(test::file_tags({{"TABLES", t}}), dxf::TextEncoding::Utf8);
  for (const double mark : {scale_mark, angle_mark}) {
    // Both strings hold the eight raw bytes of a double, so the swap keeps the file's length and
    // everything after it stays in place.
    std::string from(sizeof mark, '\0'), to(sizeof mark, '\0');
    // The sign of the marker picks the sign of the infinity: the scale gets the positive one, the
    // angle the negative one.
    const double inf = mark < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    std::memcpy(from.data(), &mark, sizeof mark);
    std::memcpy(to.data(), &inf, sizeof inf);
    // The search uses the byte order of the host, so it succeeds just where that is also the order
    // in the file. It replaces the first match, which is why the markers are numbers that are
    // unlikely to turn up elsewhere.
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
  }
  auto d = read(bytes);
  ASSERT_TRUE(d.has_value()) << d.error();
  const doc::Linetype* dots = d->linetype("DOTS");
  ASSERT_NE(dots, nullptr);
  ASSERT_EQ(dots->elements.size(), 1u);
  const doc::DashElement& shape = dots->elements[0];
  // 74 is 4 here, so the element is a shape and 75 gives its number.
  EXPECT_EQ(shape.shape, std::optional<std::uint16_t>(7));
  EXPECT_EQ(shape.scale, 1.0);
  EXPECT_EQ(shape.rotation, 0.0);
  // The offset was finite and is kept: a bad value costs its own field, not the rest of the
  // element.
  EXPECT_EQ(shape.x_offset, 0.25);
}

TEST(Tables, TextStyles) {
  const auto d = open_tables({
      S(0, "STYLE"), S(2, "Notes"), S(3, "TXT.SHX "), R(41, 0.8), R(50, 15), I(71, 6), I(70, 4), S(1001, "KAVREL"),
      S(1000, "FONT"), S(1000, "DejaVuSans.ttf"), S(1001, "AcadAnnotative"), S(1000, "AnnotativeData"),
      S(1002, "{"), I(1070, 1), I(1070, 1), S(1002, "}"),  //
      S(0, "STYLE"), S(2, "Other"), S(3, "romans.shx"), S(1001, "KAVREL"), S(1000, "FONT"), S(1000, "x.ttf"),
      S(0, "STYLE"), S(2, ""), S(3, "shapes.shx"),
  });
  // The lookup ignores case, as "notes" finds "Notes".
  const doc::TextStyle* n = d.text_style("notes");
  ASSERT_NE(n, nullptr);
  // The font named in the extended data takes the place of TXT.SHX here, while in "Other"
  // romans.shx stands against x.ttf.
  EXPECT_EQ(n->font, "DejaVuSans.ttf");
  EXPECT_EQ(n->width_factor, 0.8);
  EXPECT_DOUBLE_EQ(n->oblique, 15 * 0.017453292519943295);
  // 71 is 6 = 2 + 4 for backwards and upside down, and 70 is 4 for vertical.
  EXPECT_TRUE(n->backwards && n->upside_down && n->vertical && n->annotative);
  EXPECT_EQ(d.text_style("Other")->font, "romans.shx");
  EXPECT_EQ(d.text_styles->size(), 3u);  // Standard, Notes, Other
}

TEST(Tables, BlockRecordsRouteOwnedEntitiesAndCarryFlags) {
  // Owner handles are compared as numbers, not as text: the record says "1b" and the entity " 1B
  // ", with blanks and another letter case.
  const auto d = open_tables(
      {S(0, "BLOCK_RECORD"), S(5, "1F"), S(2, "*Model_Space"), S(0, "BLOCK_RECORD"), S(5, "1b"), S(2, "*Paper_Space"),
       S(0, "BLOCK_RECORD"), S(5, "30"), S(2, "Door"), I(70, 4), I(280, 0)},
      {{"BLOCKS", {S(0, "BLOCK"), S(2, "Door"), S(0, "LINE"), S(5, "40"), S(0, "ENDBLK")}},
       {"ENTITIES", {S(0, "LINE"), S(5, "50"), S(330, "1F"), S(0, "LINE"), S(5, "51"), S(330, " 1B ")}}});
  EXPECT_EQ(d.model->handles(), (std::vector<doc::Handle>{doc::Handle(0x50)}));
  EXPECT_EQ(d.layouts->front().entities.handles(), (std::vector<doc::Handle>{doc::Handle(0x51)}));
  const auto& door = d.block("Door");
  ASSERT_NE(door, nullptr);
  // Units and explodability stand in the block record, the contents in BLOCKS; the shared name
  // brings them together.
  EXPECT_EQ(door->units, 4);
  EXPECT_FALSE(door->explodable);
}

// Groups 10 to 21 are the tile's corners as fractions of the screen, 12 and 22 the view center and
// 40 the view height. Extra groups go at the end of the record.
Tags vport(const std::string& name, double llx, double lly, double urx, double ury, double height = 10, Tags extra = {}) {
  Tags t = {S(0, "VPORT"), S(2, name), R(10, llx), R(20, lly), R(11, urx), R(21, ury), R(12, 5), R(22, 6), R(40, height)};
  t.insert(t.end(), extra.begin(), extra.end());
  return t;
}
Tags cat(std::initializer_list<Tags> parts) {
  Tags t;
  for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

TEST(Tables, ViewportConfigurations) {
  Tags many;
  for (int i = 0; i < 65; ++i) {
    const Tags v = vport("Many", 0, 0, 1, 1);
    many.insert(many.end(), v.begin(), v.end());
  }
  // The corner at -0.0000000005 is within tolerance, -0.001 is not. Thin is 0.0000005 wide and
  // Flat has no view height, so both are dropped, as is the record without a name.
  const auto d = open_tables(cat({
      vport("*ACTIVE", -0.0000000005, 0, 0.5, 1, 10, {R(14, 0.5), R(24, 0), R(15, 0), R(25, 0), R(13, 1), R(23, 2), R(50, 30)}),
      vport("*active", 0.5, 0, 1, 1),
      vport("Two", 0, 0, 1, 1),
      vport("Lone", 0, 0, 1, 1),
      vport("Bad", -0.001, 0, 1, 1),
      vport("Thin", 0.5, 0, 0.5000005, 1),
      vport("Flat", 0, 0, 1, 1, 0),
      vport("", 0, 0, 1, 1),
      many,
      vport("*Active", 0, 0, 1, 1, 10, {R(15, 7), R(25, 7)}),  // a later active record sets nothing
  }));
  std::vector<std::pair<std::string, std::size_t>> got;
  for (const auto& c : *d.vport_configs) got.emplace_back(c.name, c.tiles.size());
  // Records gather under one name whatever its case, in order of first appearance, so the last
  // *Active joins the first two. Many stops at 64 of its 65 tiles.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::size_t>>{{"*Active", 3}, {"Two", 1}, {"Lone", 1}, {"Many", 64}}));
  EXPECT_EQ(d.vport_configs->front().tiles[0].lower_left, (geom::Vec2{0, 0}));
  EXPECT_EQ(*d.header->get("SNAPUNIT"), doc::HVal::from_point({0.5, 0.5, 0}));  // 24 = 0: the preset stays
  // A grid spacing of zero is taken over, where a zero snap spacing is not. The 7 from the last
  // active record must not show here.
  EXPECT_EQ(*d.header->get("GRIDUNIT"), doc::HVal::from_point({0, 0, 0}));
  EXPECT_EQ(*d.header->get("SNAPBASE"), doc::HVal::from_point({1, 2, 0}));
  EXPECT_EQ(*d.header->get("SNAPANG"), doc::HVal::from_real(30));

  // A single active tile is the plain canvas and is not kept.
  const auto single = open_tables(vport("*Active", 0, 0, 1, 1));
  EXPECT_TRUE(single.vport_configs->empty());
}

TEST(Tables, DimensionStyles) {
  // The list under DIMVARS runs in pairs: a 1070 with the code of the variable, then its value.
  // Here 41 is set to 0.3 and 271 to 3.
  const auto d = open_tables({
      S(0, "BLOCK_RECORD"), S(5, "B0"), S(2, "_Dot"),  //
      S(0, "DIMSTYLE"), S(105, "D1"), S(2, "Arch"), R(41, 0.25), R(140, 0.2), R(147, 0.05), I(271, 2),
      S(342, "b0"), R(50, 0.7853981633974483), I(73, 0), S(1001, "KAVREL"), S(1000, "DIMVARS"), S(1002, "{"),
      I(1070, 41), R(1040, 0.3), I(1070, 271), I(1070, 3), S(1002, "}"),  //
      S(0, "DIMSTYLE"), S(2, ""), R(41, 9),                              // no name
      S(0, "DIMSTYLE"), S(2, "STANDARD"), R(40, 2),                      // replaces the built-in
  });
  const doc::DimStyle* arch = d.dim_style("Arch");
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(arch->arrow_size, 0.3);  // the program's list wins over the code
  EXPECT_EQ(arch->text_height, 0.2);
  EXPECT_EQ(arch->text_gap, 0.05);
  EXPECT_EQ(arch->decimals, 3);
  // The 342 handle "b0" leads to the block record "B0", and the style keeps that record's name.
  EXPECT_EQ(arch->arrow_block, "_Dot");
  // Group 50 is in radians here and the field in degrees: a quarter of pi becomes 45.
  EXPECT_EQ(arch->jog_angle, 45);
  EXPECT_FALSE(arch->text_inside_horizontal);
  // The nameless style is dropped and STANDARD takes the built-in's place, so two remain.
  ASSERT_EQ(d.dim_styles->size(), 2u);
  EXPECT_EQ(d.dim_styles->front().name, "STANDARD");
  EXPECT_EQ(d.dim_styles->front().scale, 2);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
