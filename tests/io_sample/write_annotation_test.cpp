// The DXF writer's annotation kinds: text, multiline text, attribute
// definitions, block references with attributes, hatches, dimensions with
// their pictures and styles, leaders and feature control frames. Checked
// group by group where the layout matters, through our reader where it reads
// the kind, and by an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/file/sample.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/helix.hpp"
#include "doc/layout.hpp"
#include "doc/mleader_style.hpp"
#include "doc/shapes.hpp"
#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "io/dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Turns the drawing into groups for that version, then encodes them as ASCII or binary. Strings go
// out as UTF-8 from R2007 on and as escapes before, so a test on R2000 also covers the escaping.
std::string save(const doc::Drawing& d, dxf::Version v, bool binary) {
  const std::vector<dxf::Tag> tags = dxf_write::tags(d, v);
  const auto text = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  return binary ? dxf::write_binary(tags, text) : dxf::write_ascii_as(tags, text);
}

// A parse failure marks the test failed but does not stop it: the caller goes on with an empty
// list, in which record() finds nothing.
std::vector<dxf::Tag> groups(const std::string& bytes) {
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  EXPECT_TRUE(tags.has_value());
  return tags ? *tags : std::vector<dxf::Tag>{};
}

// The groups of the first record of that type in the ENTITIES section (or
// anywhere when `section` is empty), without its 0 group.
std::vector<dxf::Tag> record(const std::vector<dxf::Tag>& all, std::string_view type, std::string_view section = "ENTITIES",
                             std::size_t nth = 0) {
  // With no section named the search starts inside, so matches count from the first group on.
  bool in = section.empty();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A section opens with a 0 group SECTION and then its name in a 2 group. Looking one group
    // back keeps a 2 group of another record (a block or layer name) from switching the state.
    // ENDSEC needs no case, since the next section's name sets the state again.
    if (all[i].code == 2 && i > 0 && all[i - 1].code == 0 && all[i - 1].value.as_str() == "SECTION") {
      in = section.empty() || all[i].value.as_str() == section;
    }
    if (!in || all[i].code != 0 || all[i].value.as_str() != type) continue;
    // Skips the first `nth` matches: with nth = 1 the first match makes it 0 and is passed over,
    // the second is returned. Once it is 0 the decrement wraps, which does no harm because the
    // function returns in the same pass.
    if (nth-- > 0) continue;
    std::vector<dxf::Tag> out;
    // The copy ends at the next 0 group, so records that follow their owner are not part of it:
    // the groups of an INSERT stop before its ATTRIB records.
    for (std::size_t j = i + 1; j < all.size() && all[j].code != 0; ++j) out.push_back(all[j]);
    return out;
  }
  // An empty list means that there is no such record. The loops that count up `nth` below take it
  // as their end.
  return {};
}

// All values of that group code, as text and in file order, repeats included. Numbers are thus
// compared as they print: a real 4 is "4.0", an integer 4 is "4".
std::vector<std::string> values(const std::vector<dxf::Tag>& rec, std::int32_t code) {
  std::vector<std::string> out;
  for (const dxf::Tag& t : rec) {
    if (t.code == code) out.push_back(t.value.as_str());
  }
  return out;
}

bool has(const std::vector<dxf::Tag>& rec, std::int32_t code) { return !values(rec, code).empty(); }

// Puts the entity in model space and drops the result of the add. The order of these calls is the
// order the tests count on when they ask for the nth record of a type.
doc::Entity* last_added(doc::Drawing& d, const doc::Common& c, doc::EntityKind k) {
  (void)d.add(doc::Space::model(), c, std::move(k));
  return nullptr;
}

// One drawing shared by the annotation tests, which pick records by position: HATCH 0 is the
// pattern and 1 the solid; DIMENSION 0 is the linear one, 1 the radius, 2 the arc length (where
// the version writes it as a DIMENSION). An entity added ahead of these shifts the positions and
// the picture names *D1 to *D3.
doc::Drawing annotation_drawing() {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Common c;
  doc::Text t;
  t.insert = {1, 2, 0};
  t.height = 0.25;
  // The umlaut and sharp s need encoding, while the two backslash sequences are plain text that
  // looks like DXF character escapes. A writer that does not guard them would read back \U+0041 as
  // "A".
  t.value = "Grüße \\U+0041 \\M+1A2B4";
  t.rotation = 0.5;
  t.width_factor = 0.8;
  // Center is expected as 1 in group 72, and Top below as 3 in group 73.
  t.halign = doc::HAlign::Center;
  t.align_pt = doc::Vec3{3, 2, 0};
  t.valign = doc::VAlign::Top;
  (void)last_added(d, c, t);

  doc::MText m;
  m.insert = {0, 5, 0};
  m.height = 0.2;
  m.width = 4;
  m.attach = 5;
  // 300 characters pass the 250 limit of one piece, and the tab, caret and bell are the three
  // characters that need special treatment: two are rewritten, the bell is dropped.
  m.contents = std::string(300, 'x') + "\tcaret^ end\x07";
  m.columns = doc::MTextColumns{doc::MTextColumnType::Static, 3, 0.5, 4, false, {}, false};
  (void)last_added(d, c, m);

  doc::Block b = doc::Block::named("TAGGED");
  doc::Attrib def;
  def.tag = "PART";
  def.prompt = "Part number";
  def.text.height = 0.1;
  // Invisible is 1 and constant is 2 in the flags of a definition, so its 70 group is 3.
  def.invisible = true;
  def.constant = true;
  doc::Common def_common;
  // Colour 1 sits on the definition alone. The attribute of the insert sets none, so finding 1
  // there shows that it was taken from here.
  def_common.color = doc::Color::from_index(1);
  (void)b.entities.push(doc::Entity{doc::EntityKind(def), def_common, doc::Handle(0x50)});
  (void)b.entities.push(doc::Entity{doc::EntityKind(doc::Line{{0, 0, 0}, {1, 0, 0}}), doc::Common{}, doc::Handle(0x51)});
  // The block goes straight into the table with handles chosen by hand, 0x50 and 0x51, and does
  // not pass through Drawing::add.
  d.blocks.mut().emplace("TAGGED", make_cow<doc::Block>(std::move(b)));

  doc::Insert ins;
  ins.block = "TAGGED";
  ins.insert = {10, 10, 0};
  doc::Attrib a;
  a.tag = "PART";
  a.text.value = "QZ-7";
  a.text.height = 0.1;
  // Two equal attributes, of which the second gets an explicit ByLayer below. That separates "no
  // colour given", which takes the definition's, from "ByLayer given", which is written as 256.
  ins.attribs = {a, a};
  ins.attribs[1].props.color = doc::Color::by_layer();
  doc::Common on_walls;
  on_walls.layer = "Walls";
  (void)d.add(doc::Space::model(), on_walls, ins);

  doc::Hatch h;
  h.pattern = "ANSI31";
  // A quarter turn in radians. The file holds degrees: 90 for the hatch, and 45 + 90 = 135 for the
  // line family of ANSI31.
  h.angle = 1.5707963267948966;
  // A closed loop of three vertices where just the middle one has a bulge, 0.5. One bulge is
  // enough for the whole polyline to be written with them.
  h.loops = {doc::HatchLoop{{{{0, 0}, 0, 0, 0}, {{4, 0}, 0.5, 0, 0}, {{4, 4}, 0, 0, 0}}, true, {}}};
  h.origin = {1, 2};
  (void)last_added(d, c, h);
  doc::Hatch solid;
  solid.pattern = "SOLID";
  solid.solid = true;
  solid.loops = h.loops;
  // The 300-character name is longer than the 255 that an extended data string may hold, so the
  // full name and its cut copy can be told apart. The second colour packs to 255 * 65536 + 128 *
  // 256 + 0 = 16744448.
  solid.gradient = doc::Gradient{std::string(300, 'g'), doc::Color::from_index(5), doc::Color::from_rgb({255, 128, 0}),
                                 0.25, true};
  solid.background = doc::Color::from_index(2);
  (void)last_added(d, c, solid);

  doc::Dimension lin;
  lin.kind = doc::DimKind{doc::DimKind::Linear{1.5707963267948966}};
  lin.p13 = {0, 0, 0};
  lin.p14 = {0, 3, 0};
  lin.defpt = {-1, 0, 0};
  lin.overrides.emplace("DIMASZ", JsonValue(0.25));
  // The key is in lower case on purpose: it must be found as DIMBLK1 all the same. Its value is a
  // block name, which the file has to hold as a handle, so the writer must also supply the _Dot
  // block.
  lin.overrides.emplace("dimblk1", JsonValue("_Dot"));
  // 40000 is above 32767, the largest value of a 16-bit 1070 group, so this override cannot be
  // written.
  lin.overrides.emplace("DIMDEC", JsonValue(40000));
  (void)last_added(d, c, lin);
  doc::Dimension rad;
  rad.kind = doc::DimKind{doc::DimKind::Radius{}};
  rad.defpt = {5, 5, 0};
  rad.p15 = {6, 5, 0};
  rad.text = "R<>";
  // A text placed by the user adds 128 to the type: 4 for radius + 32 + 128 = 164.
  rad.user_text_pos = true;
  rad.text_mid = {7, 6, 0};
  (void)last_added(d, c, rad);
  doc::Dimension arc;
  arc.kind = doc::DimKind{doc::DimKind::ArcLength{}};
  arc.p13 = {1, 0, 0};
  arc.p14 = {0, 1, 0};
  arc.p15 = {0, 0, 0};
  arc.defpt = {1.2, 1.2, 0};
  (void)last_added(d, c, arc);

  doc::Leader l;
  l.vertices = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}};
  (void)last_added(d, c, l);
  doc::Tolerance tol;
  tol.insert = {3, 3, 0};
  tol.text = "{\\Fgdt;j}%%v0.1";
  (void)last_added(d, c, tol);
  return d;
}

// A round trip of the text through the old escaped encoding and the later UTF-8 one must give the
// same string, and the order of the groups is held as well.
TEST(DxfWriteText, TextGroupsInOrderWithAlignmentAndEscapesGuarded) {
  const doc::Drawing d = annotation_drawing();
  const auto rec = record(groups(save(d, dxf::Version::R2000, false)), "TEXT");
  ASSERT_FALSE(rec.empty());
  // The literal escapes come back as written; the umlaut travels escaped.
  EXPECT_EQ(values(rec, 1), std::vector<std::string>{"Grüße \\U+0041 \\M+1A2B4"});
  EXPECT_EQ(values(rec, 41), std::vector<std::string>{"0.8"});
  EXPECT_EQ(values(rec, 72), std::vector<std::string>{"1"});
  // AcDbText stands twice because the vertical alignment belongs to a second subclass part. The 73
  // group comes after that second marker, hence the check that it is the last group of the record.
  EXPECT_EQ(values(rec, 100), (std::vector<std::string>{"AcDbEntity", "AcDbText", "AcDbText"}));
  EXPECT_EQ(rec.back().code, 73);
  EXPECT_EQ(rec.back().value.as_str(), "3");
  // The same text in binary files of versions that use UTF-8: here it is the backslash sequences
  // that could go wrong, as the umlaut needs no escape.
  for (const dxf::Version v : {dxf::Version::R2007, dxf::Version::R2018}) {
    EXPECT_EQ(values(record(groups(save(d, v, true)), "TEXT"), 1), std::vector<std::string>{"Grüße \\U+0041 \\M+1A2B4"});
  }
}

// The cut is made on the encoded text, as a tab and a caret grow from one character to two. Full
// pieces go in 3 groups and the rest in the 1 group: 300 x's give one piece of 250, and 50 are
// left for the start of the rest.
TEST(DxfWriteText, MTextIsCutInto250CharacterPiecesAfterEncoding) {
  const auto rec = record(groups(save(annotation_drawing(), dxf::Version::R2018, false)), "MTEXT");
  const auto threes = values(rec, 3);
  const auto ones = values(rec, 1);
  ASSERT_EQ(threes.size(), 1u);
  ASSERT_EQ(ones.size(), 1u);
  EXPECT_EQ(threes[0], std::string(250, 'x'));
  // The tab became ^I, the caret "^ ", the bell is gone.
  EXPECT_EQ(ones[0], std::string(50, 'x') + "^Icaret^  end");
  EXPECT_EQ(values(rec, 71), std::vector<std::string>{"5"});
  EXPECT_EQ(values(rec, 75), std::vector<std::string>{"1"});
  EXPECT_EQ(values(rec, 76), std::vector<std::string>{"3"});
  // The three columns are static, and the 4 given last among their numbers is written once per
  // column.
  EXPECT_EQ(values(rec, 50), (std::vector<std::string>{"4.0", "4.0", "4.0"}));
}

// The attributes are records of their own after the INSERT, closed by a SEQEND. The test follows
// layer, colour and handles through that chain.
TEST(DxfWriteText, InsertCarriesAttributesWithTheirDefinitionsProperties) {
  const auto all = groups(save(annotation_drawing(), dxf::Version::R2018, false));
  const auto ins = record(all, "INSERT");
  // 66 announces that attribute records follow. Scale and rotation are written even at their
  // defaults, while the column count (70) is left out for a single insert.
  EXPECT_EQ(values(ins, 66), std::vector<std::string>{"1"});
  EXPECT_EQ(values(ins, 41), std::vector<std::string>{"1.0"});
  EXPECT_EQ(values(ins, 50), std::vector<std::string>{"0.0"});
  EXPECT_FALSE(has(ins, 70));
  const auto first = record(all, "ATTRIB", "ENTITIES", 0);
  const auto second = record(all, "ATTRIB", "ENTITIES", 1);
  // The definition lies on layer 0 with colour 1: the attribute goes on the
  // insert's layer with the definition's colour, or 256 when it overrides
  // the colour with ByLayer.
  EXPECT_EQ(values(first, 8), std::vector<std::string>{"Walls"});
  EXPECT_EQ(values(first, 62), std::vector<std::string>{"1"});
  EXPECT_EQ(values(second, 62), std::vector<std::string>{"256"});
  EXPECT_EQ(values(first, 2), std::vector<std::string>{"PART"});
  EXPECT_EQ(values(first, 100).back(), "AcDbAttribute");
  const auto seqend = record(all, "SEQEND");
  EXPECT_EQ(values(seqend, 8), std::vector<std::string>{"Walls"});
  // Two attributes take consecutive handles and the SEQEND the next one.
  const auto h1 = std::stoull(values(first, 5)[0], nullptr, 16);
  EXPECT_EQ(std::stoull(values(second, 5)[0], nullptr, 16), h1 + 1);
  EXPECT_EQ(std::stoull(values(seqend, 5)[0], nullptr, 16), h1 + 2);
  // The definition lives in the block, so it is looked up in BLOCKS and not among the entities.
  const auto def = record(all, "ATTDEF", "BLOCKS");
  EXPECT_EQ(values(def, 70), std::vector<std::string>{"3"});
  EXPECT_EQ(values(def, 3), std::vector<std::string>{"Part number"});
}

// The two hatches share their loop, so what differs between the records comes from the pattern,
// the gradient and the background.
TEST(DxfWriteHatch, PatternFamiliesTurnWithTheHatchAndExtraDataFollows) {
  const auto all = groups(save(annotation_drawing(), dxf::Version::R2018, false));
  const auto pat = record(all, "HATCH", "ENTITIES", 0);
  EXPECT_EQ(values(pat, 70), std::vector<std::string>{"0"});
  EXPECT_EQ(values(pat, 72), std::vector<std::string>{"1"});  // one bulge: every vertex has 42
  EXPECT_EQ(values(pat, 42).size(), 3u);
  EXPECT_EQ(values(pat, 52), std::vector<std::string>{"90.0"});
  EXPECT_EQ(values(pat, 53), std::vector<std::string>{"135.0"});  // ANSI31 at 45 degrees
  EXPECT_EQ(values(pat, 1001), std::vector<std::string>{"KAVREL"});
  // The private data of the pattern hatch is the HATCH list alone. The solid one below has the
  // GRADIENT list in front of it.
  EXPECT_EQ(values(pat, 1000), (std::vector<std::string>{"HATCH", ""}));
  const auto solid = record(all, "HATCH", "ENTITIES", 1);
  // A solid fill has no angle and no pattern lines, so those groups are absent, but the seed point
  // count (98) is still there.
  EXPECT_FALSE(has(solid, 52));
  EXPECT_FALSE(has(solid, 78));
  EXPECT_TRUE(has(solid, 98));
  EXPECT_EQ(values(solid, 421), std::vector<std::string>{"16744448"});
  // The gradient name has its full length in 470, while its copy in the extended data is cut to
  // 255 characters.
  EXPECT_EQ(values(solid, 470), std::vector<std::string>{std::string(300, 'g')});
  const auto texts = values(solid, 1000);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "GRADIENT");
  EXPECT_EQ(texts[1], std::string(255, 'g'));
  EXPECT_EQ(texts[4], "HATCH");
  // Both lists stand under a single application name, since an entity may name an application once
  // in its extended data.
  EXPECT_EQ(values(solid, 1001).size(), 1u);
}

// Covers the type flags, the picture names and the style overrides. The type in group 70 is the
// kind plus 32, for a picture block that belongs to this dimension alone: 0 + 32 for the linear
// one, 5 + 32 = 37 for the arc length, 1 + 32 = 33 for the aligned one.
TEST(DxfWriteDimension, RecordsNameTheirPicturesAndCarryOverrides) {
  const auto all = groups(save(annotation_drawing(), dxf::Version::R2018, false));
  const auto lin = record(all, "DIMENSION", "ENTITIES", 0);
  EXPECT_EQ(values(lin, 2), std::vector<std::string>{"*D1"});
  EXPECT_EQ(values(lin, 70), std::vector<std::string>{"32"});
  EXPECT_EQ(values(lin, 50), std::vector<std::string>{"90.0"});
  EXPECT_EQ(values(lin, 100).back(), "AcDbRotatedDimension");
  // DIMASZ and DIMBLK1 in key order, the 16-bit overflow left out, and the
  // separate-arrows pair last.
  const auto ints = values(lin, 1070);
  // An override is a pair: the group code of the variable in 1070, then its value. 41 is DIMASZ,
  // with its value in 1040; 343 is DIMBLK1, with its value in 1005; 173 takes its value 1 in
  // another 1070. DIMDEC would show here as 271.
  EXPECT_EQ(ints, (std::vector<std::string>{"41", "343", "173", "1"}));
  EXPECT_EQ(values(lin, 1040), std::vector<std::string>{"0.25"});
  // The handle itself is compared further down, once the block table has been walked. This makes
  // sure that there is exactly one.
  ASSERT_EQ(values(lin, 1005).size(), 1u);
  const auto rad = record(all, "DIMENSION", "ENTITIES", 1);
  EXPECT_EQ(values(rad, 70), std::vector<std::string>{"164"});
  EXPECT_EQ(values(rad, 40), std::vector<std::string>{"0.0"});
  EXPECT_EQ(values(rad, 1), std::vector<std::string>{"R<>"});
  // The radius dimension has no overrides and nothing private to keep, so it must not carry an
  // empty extended data list.
  EXPECT_FALSE(has(rad, 1001));
  // The arc-length dimension is an arc dimension record; a 2000 file, which
  // has no such record, holds it as an aligned dimension.
  const auto arc = record(all, "ARC_DIMENSION", "ENTITIES", 0);
  EXPECT_EQ(values(arc, 70), (std::vector<std::string>{"37", "0"}));
  EXPECT_EQ(values(arc, 100).back(), "AcDbArcDimension");
  EXPECT_EQ(values(arc, 1001), std::vector<std::string>{"KAVREL"});
  // The ARCLEN mark is in both versions. In the 2000 file, where the record is an aligned
  // dimension, it is what still tells that this was an arc length.
  EXPECT_EQ(values(arc, 1000), std::vector<std::string>{"ARCLEN"});
  const auto old = groups(save(annotation_drawing(), dxf::Version::R2000, false));
  const auto aligned = record(old, "DIMENSION", "ENTITIES", 2);
  EXPECT_EQ(values(aligned, 70), std::vector<std::string>{"33"});
  EXPECT_EQ(values(aligned, 100).back(), "AcDbAlignedDimension");
  EXPECT_EQ(values(aligned, 1000), std::vector<std::string>{"ARCLEN"});
  // The kind must move to DIMENSION in the old version, not be written twice.
  EXPECT_TRUE(record(old, "ARC_DIMENSION", "ENTITIES", 0).empty());
  // The pictures and the dot arrow block exist, the arrow's handle is the
  // one the override names.
  const auto dot = record(all, "BLOCK_RECORD", "TABLES", 0);
  std::vector<std::string> names;
  std::string dot_handle;
  // Walks the block records until the lookup comes back empty, collecting the names and the handle
  // of _Dot on the way.
  for (std::size_t i = 0;; ++i) {
    const auto br = record(all, "BLOCK_RECORD", "TABLES", i);
    if (br.empty()) break;
    names.push_back(values(br, 2)[0]);
    if (names.back() == "_Dot") dot_handle = values(br, 5)[0];
  }
  for (const char* n : {"*D1", "*D2", "*D3", "_Dot", "TAGGED"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  }
  // Ties the two ends together: the override in the dimension points to the block record that the
  // writer added for the arrow.
  EXPECT_EQ(values(lin, 1005), std::vector<std::string>{dot_handle});
  const auto picture = record(all, "BLOCK", "BLOCKS", 0);
  (void)picture;
}

// The style is changed in fields of different types (angle, block name, character, colour, flag,
// text), and the read style is compared as a whole, so a field lost on either side shows up.
TEST(DxfWriteDimension, StylesTravelInFullAndReadBackEqual) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::DimStyle s = doc::DimStyle::iso25();
  s.name = "Shop";
  s.jog_angle = 30;
  s.arrow_block = "_Oblique";
  s.decimal_separator = ",";
  s.dim_line_color = doc::Color::from_index(3);
  s.alt = true;
  s.post = "<> mm";
  d.dim_styles.mut().push_back(s);
  for (const bool binary : {false, true}) {
    const std::string bytes = save(d, dxf::Version::R2013, binary);
    // Record 0 is Standard, which a new drawing already has; the style appended here is record 1.
    const auto rec = record(groups(bytes), "DIMSTYLE", "TABLES", 1);
    // The separator is stored as a character code: a comma is 44.
    EXPECT_EQ(values(rec, 278), std::vector<std::string>{"44"});
    EXPECT_FALSE(has(rec, 50));  // the jog angle goes to the private list
    EXPECT_EQ(values(rec, 1000), std::vector<std::string>{"DIMVARS"});
    auto back = read(bytes, "out.dxf");
    ASSERT_TRUE(back.has_value()) << back.error().display();
    const doc::DimStyle* got = back->dim_style("Shop");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, s) << to_json_text(*got);
    const doc::DimStyle* standard = back->dim_style("Standard");
    ASSERT_NE(standard, nullptr);
    // Standard must come back with its defaults, untouched by the private list of the style next
    // to it.
    EXPECT_EQ(*standard, doc::DimStyle{});
  }
}

// python3-ezdxf reads the file and its audit finds no error; the script's
// further output follows "OK".
std::string ezdxf_run(const std::string& bytes, const std::string& stem, const std::string& extra = "") {
  // `extra` is Python that is appended to the audit script, where `d` is the opened document. The
  // stem gets a prefix to keep the names of these tests apart.
  return test::ezdxf_script(bytes, "annot_" + stem, std::string(test::kEzdxfAudit) + extra);
}

using test::have_ezdxf;

TEST(DxfWriteAnnotation, IndependentReaderReadsEveryKindBackClean) {
  if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // Prints one line per model space entity, in file order, so both the content and the order are
  // compared as one string.
  const std::string extra =
      "m = d.modelspace()\n"
      "for e in m:\n"
      "  t = e.dxftype()\n"
      "  if t == 'TEXT': print(t, round(e.dxf.rotation, 4), e.dxf.halign, e.dxf.valign)\n"
      "  elif t == 'MTEXT': print(t, len(e.text), e.dxf.attachment_point)\n"
      "  elif t == 'INSERT': print(t, e.dxf.name, [a.dxf.text for a in e.attribs])\n"
      "  elif t == 'HATCH': print(t, e.dxf.pattern_name, len(e.paths), len(e.pattern.lines) if e.pattern else 0)\n"
      "  elif t in ('DIMENSION', 'ARC_DIMENSION'): print(t, e.dxf.geometry, e.dimtype)\n"
      "  else: print(t)\n";
  // The rotation is 0.5 radians in degrees. The MTEXT length counts the encoded text: 300 x's + 2
  // for ^I + 5 + 2 for the guarded caret + 4 = 313. The braces are a slot for the arc-length line,
  // which depends on the version, so a literal brace added here would have to be doubled.
  const std::string want =
      "OK\n"
      "TEXT 28.6479 1 3\n"
      "MTEXT 313 5\n"
      "INSERT TAGGED ['QZ-7', 'QZ-7']\n"
      "HATCH ANSI31 1 1\n"
      "HATCH SOLID 1 0\n"
      "DIMENSION *D1 0\n"
      "DIMENSION *D2 4\n"
      "{}\n"
      "LEADER\n"
      "TOLERANCE\n";
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2004, dxf::Version::R2010, dxf::Version::R2018}) {
    // The arc-length dimension: an aligned one where the version has no arc
    // dimension record.
    const std::string arc = v == dxf::Version::R2000 ? "DIMENSION *D3 1" : "ARC_DIMENSION *D3 5";
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", v, binary ? "binary" : "ascii"));
      EXPECT_EQ(ezdxf_run(save(annotation_drawing(), v, binary), "k", extra), fmt::format(fmt::runtime(want), arc));
    }
  }
}

// The sample goes through the same save and read as the small drawings. Handles must return in the
// same order, not merely in the same number.
TEST(DxfWriteAnnotation, SampleDrawingSavesAuditsCleanAndReopensWhole) {
  const doc::Drawing d = commands::file::sample::bracket();
  const bool ezdxf = have_ezdxf();
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", v, binary ? "binary" : "ascii"));
      const std::string bytes = save(d, v, binary);
      auto back = read(bytes, "bracket.dxf");
      ASSERT_TRUE(back.has_value()) << back.error().display();
      EXPECT_EQ(back->model->size(), d.model->size());
      std::size_t i = 0;
      std::vector<doc::Handle> want;
      for (const auto& e : d.model->iter()) want.push_back(e->handle);
      for (const auto& e : back->model->iter()) {
        // The size check above does not stop the test, so a file that reads back with more
        // entities than were saved must not index past the end of `want`.
        if (i < want.size()) {
          EXPECT_EQ(e->handle, want[i]) << i;
        }
        ++i;
      }
      if (ezdxf) {
        EXPECT_EQ(ezdxf_run(bytes, "sample", "print(len(d.modelspace()))\n"),
                  fmt::format("OK\n{}\n", d.model->size()));
      }
    }
  }
  // And the save path no longer refuses it.
  const auto path = std::filesystem::temp_directory_path() / "kavrel_write_bracket.dxf";
  // Goes through write_with, the entry that takes a path and save options, where the loop above
  // builds the groups directly.
  const auto saved = write_with(d, path.string(), SaveAs{});
  EXPECT_TRUE(saved.has_value()) << saved.error().display();
  std::filesystem::remove(path);
}

// Sheet contents: a clipped and locked viewport, and a copy of it that is off with a clip that
// leads nowhere; in model space a wipeout and a helix.
doc::Drawing paper_drawing() {
  doc::Drawing d = doc::Drawing::new_imperial();
  const std::string layout = d.layouts->front().name;
  doc::Common c;
  doc::Viewport vp;
  vp.center = {5, 4, 0};
  vp.width = 6;
  vp.height = 4;
  vp.view_center = {10, 10};
  vp.view_height = 8;
  vp.id = 2;
  vp.locked = true;
  vp.frozen_layers = {"Hidden"};
  // The circle is added before the viewport because the viewport needs its handle as the clip
  // boundary.
  const auto clip = d.add(doc::Space::paper(layout), c, doc::Circle{{5, 4, 0}, 2});
  vp.clip = *clip;
  (void)d.add(doc::Space::paper(layout), c, vp);
  // Starts as a copy, so it stays locked. It loses the frozen layer and gets a layer colour, which
  // gives the two viewports different private lists.
  doc::Viewport off = vp;
  off.on = false;
  off.id = 3;
  // No entity has this handle, so the writer has to leave the clip out and not write a dangling
  // reference.
  off.clip = doc::Handle(0xFFFF);
  off.frozen_layers.clear();
  off.layer_colors = {{"Walls", doc::Color::from_index(1)}};
  (void)d.add(doc::Space::paper(layout), c, off);
  (void)d.add(doc::Space::model(), c, doc::Wipeout{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}});
  doc::Helix h;
  h.turns = 4;
  h.height = 10;
  (void)d.add(doc::Space::model(), c, h);
  return d;
}

TEST(DxfWriteOther, ViewportsWipeoutsAndHelices) {
  const doc::Drawing d = paper_drawing();
  const auto all = groups(save(d, dxf::Version::R2018, false));
  // The sheet's overall viewport goes right before the first viewport.
  const auto overall = record(all, "VIEWPORT", "ENTITIES", 0);
  EXPECT_EQ(values(overall, 69), std::vector<std::string>{"1"});
  EXPECT_EQ(values(overall, 90), std::vector<std::string>{"32768"});
  EXPECT_EQ(values(overall, 1000), std::vector<std::string>{"PAPERVIEW"});
  const auto vp = record(all, "VIEWPORT", "ENTITIES", 1);
  EXPECT_EQ(values(vp, 68), std::vector<std::string>{"2"});
  // The flags add up from the fields: 32768, which all three viewports have, + 16384 for locked +
  // 65536 for the clip = 114688. The one below has no 65536, since its clip does not resolve, and
  // gets 131072 for being off.
  EXPECT_EQ(values(vp, 90), std::vector<std::string>{"114688"});
  EXPECT_EQ(values(vp, 340).size(), 1u);
  EXPECT_EQ(values(vp, 1000), (std::vector<std::string>{"VPFROZEN", "Hidden"}));
  const auto off = record(all, "VIEWPORT", "ENTITIES", 2);
  EXPECT_EQ(values(off, 68), std::vector<std::string>{"0"});
  EXPECT_EQ(values(off, 90), std::vector<std::string>{std::to_string(32768 + 16384 + 131072)});
  EXPECT_FALSE(has(off, 340));  // the clip entity does not exist
  EXPECT_EQ(values(off, 1000), (std::vector<std::string>{"VPCOLORS", "Walls", "Red"}));
  // Two viewports plus the overall one make three records. A fourth would mean that the overall
  // one was written twice.
  EXPECT_TRUE(record(all, "VIEWPORT", "ENTITIES", 3).empty());

  const auto wo = record(all, "WIPEOUT");
  // The wipeout is 4 wide and 2 high, and its corners are given relative to that box: centre at 0,
  // sides at 0.5, y pointing down. Thus (0, 0) becomes (-0.5, 0.5) and (4, 2) becomes (0.5, -0.5).
  // The fifth vertex repeats the first to close the outline.
  EXPECT_EQ(values(wo, 11), std::vector<std::string>{"4.0"});
  EXPECT_EQ(values(wo, 91), std::vector<std::string>{"5"});
  EXPECT_EQ(values(wo, 14), (std::vector<std::string>{"-0.5", "0.5", "0.5", "-0.5", "-0.5"}));
  EXPECT_EQ(values(wo, 24), (std::vector<std::string>{"0.5", "0.5", "-0.5", "-0.5", "0.5"}));
  const auto hx = record(all, "HELIX");
  // The height of one turn: 10 / 4 turns = 2.5. It is taken as the last 42 group of the record.
  EXPECT_EQ(values(hx, 42).back(), "2.5");

  if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  for (const bool binary : {false, true}) {
    // Two entities in model space (wipeout, helix) and four on the sheet: the circle, the overall
    // viewport and the two viewports.
    EXPECT_EQ(ezdxf_run(save(d, dxf::Version::R2010, binary), "paper",
                        "print(len(d.modelspace()), len(d.layouts.get(d.layout_names_in_taborder()[1])))\n"),
              "OK\n2 4\n");
  }
}

TEST(DxfWriteLayout, PageSetupsAndPaperViewsSurviveSaveAndReopen) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Layout& l = d.layouts.mut().front();
  // The spaces around the name are dropped on save, so the expected setup below has the trimmed
  // name and is otherwise the one set here.
  l.page_setup.device = " Plotter 1 ";
  l.page_setup.paper = "ISO A4 (210.00 x 297.00 MM)";
  l.page_setup.width_mm = 210;
  l.page_setup.height_mm = 297;
  l.page_setup.margins_mm = {5, 6, 7, 8};
  l.page_setup.plot_area = "extents";
  l.page_setup.scale = 2;
  l.page_setup.plot_style_table = "monochrome.ctb";
  l.page_setup.center = true;
  l.page_setup.lineweights = false;
  l.paper_view = doc::PaperView{5, 4, 9};
  const std::string bytes = save(d, dxf::Version::R2018, true);
  const auto all = groups(bytes);
  // The first LAYOUT is that of model space, written with a default page setup and no private
  // view. The sheet comes second.
  const auto model = record(all, "LAYOUT", "OBJECTS", 0);
  EXPECT_EQ(values(model, 2), std::vector<std::string>{"none_device"});
  EXPECT_EQ(values(model, 4), std::vector<std::string>{"ANSI_A_(8.50_x_11.00_Inches)"});
  // Group 70 stands twice in a LAYOUT, first for the plot flags and then for the layout's own
  // flags, so the sheet below is checked by its first value.
  EXPECT_EQ(values(model, 70), (std::vector<std::string>{"688", "1"}));
  EXPECT_FALSE(has(model, 1001));
  const auto paper = record(all, "LAYOUT", "OBJECTS", 1);
  EXPECT_EQ(values(paper, 2), std::vector<std::string>{"Plotter 1"});
  // 4 is for the centred plot. The 128 for lineweights, which is part of the model's 688, is
  // missing because they are turned off here.
  EXPECT_EQ(values(paper, 70).front(), std::to_string(32 + 512 + 4));
  EXPECT_EQ(values(paper, 75), std::vector<std::string>{"16"});
  EXPECT_EQ(values(paper, 1000), std::vector<std::string>{"PSVIEW"});
  auto back = read(bytes, "out.dxf");
  ASSERT_TRUE(back.has_value()) << back.error().display();
  const doc::Layout* got = back->layout(l.name);
  ASSERT_NE(got, nullptr);
  doc::PageSetup want = l.page_setup;
  want.device = "Plotter 1";
  EXPECT_EQ(got->page_setup, want);
  EXPECT_EQ(got->paper_view, l.paper_view);
}

// One drawing with many small tables, each holding an entry that must be dropped or normalised
// beside those that must survive.
TEST(DxfWriteObjects, GroupsScalesAndTheSeedSurviveSaveAndReopen) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const auto a = d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {1, 0, 0}});
  const auto b = d.add(doc::Space::model(), doc::Common{}, doc::Circle{{0, 0, 0}, 1});
  ASSERT_TRUE(a && b);
  // The handle in the middle belongs to no entity. The second group has an anonymous name,
  // starting with an asterisk, and the third has no name at all, so it is not written.
  d.groups.mut().push_back(doc::Group{"Doors", {*a, doc::Handle(0xFFFF0), *b}});
  d.groups.mut().push_back(doc::Group{"*A1", {*b}});
  d.groups.mut().push_back(doc::Group{"", {*a}});
  auto& scales = d.anno_scales.mut();
  scales.clear();
  scales.emplace_back("1:1", 1, 1);
  scales.emplace_back("1:2", 1, 2);
  // A scale with a zero in it is unusable as a ratio and is not written, so two of the three come
  // back.
  scales.emplace_back("broken", 0, 1);
  // " Heavy " and "heavy" below are one plot style: spaces are trimmed and case is ignored, and
  // the first spelling wins. Both layers read back as "Heavy".
  d.layers.mut().front().plot_style = " Heavy ";
  doc::Layer thin;
  thin.name = "Thin";
  thin.plot_style = "heavy";
  thin.transparency = 40;
  thin.description = "Thin lines";
  d.layers.mut().push_back(thin);
  doc::Common styled;
  styled.set_plot_style("Dashed");
  (void)d.add(doc::Space::model(), styled, doc::Line{{0, 0, 0}, {0, 1, 0}});
  // The seed is far above the handles in use, so its return as 0x5000 shows that it was stored and
  // not worked out again from the entities. The XRECORD holds it as hexadecimal text.
  d.handseed = 0x5000;
  doc::MLeaderStyle callout;
  callout.name = "Callout";
  callout.arrow_size = 0.25;
  callout.text_height = 0.3;
  callout.landing_gap = 0.05;
  callout.dogleg = 0.5;
  callout.annotative = true;
  d.mleader_styles.mut().push_back(callout);
  doc::TextStyle notes;
  notes.name = "Notes";
  notes.annotative = true;
  notes.oblique = 0.2;
  d.text_styles.mut().push_back(notes);
  d.named_views.mut().push_back(doc::NamedView{"Front"});
  d.ucs_list.mut().push_back(doc::Ucs{"Tilted"});
  const std::string bytes = save(d, dxf::Version::R2004, false);
  const auto all = groups(bytes);
  const auto doors = record(all, "GROUP", "OBJECTS", 0);
  EXPECT_EQ(values(doors, 340), (std::vector<std::string>{a->hex(), b->hex()}));  // the missing member is dropped
  EXPECT_EQ(values(doors, 70), std::vector<std::string>{"0"});
  // An anonymous group is marked by 1 in group 70, a named one by 0.
  EXPECT_EQ(values(record(all, "GROUP", "OBJECTS", 1), 70), std::vector<std::string>{"1"});
  EXPECT_TRUE(record(all, "GROUP", "OBJECTS", 2).empty());
  // 290 marks the unit scale: 1 for 1:1 and 0 for 1:2.
  EXPECT_EQ(values(record(all, "SCALE", "OBJECTS", 0), 290), std::vector<std::string>{"1"});
  EXPECT_EQ(values(record(all, "SCALE", "OBJECTS", 1), 290), std::vector<std::string>{"0"});
  EXPECT_TRUE(record(all, "SCALE", "OBJECTS", 2).empty());
  EXPECT_EQ(values(record(all, "XRECORD", "OBJECTS"), 1), std::vector<std::string>{"5000"});
  // "Normal", then each name once in the spelling first met.
  const auto names = record(all, "ACDBDICTIONARYWDFLT", "OBJECTS");
  EXPECT_EQ(values(names, 3), (std::vector<std::string>{"Normal", "Heavy", "Dashed"}));
  // The handles run parallel to the names: [0] is Normal, which 340 names as the default, and [2]
  // is Dashed, which the styled line refers to. The size check must stop the test before these are
  // indexed.
  const auto handles = values(names, 350);
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(values(names, 340), std::vector<std::string>{handles[0]});
  EXPECT_EQ(values(record(all, "LINE", "ENTITIES", 1), 390), std::vector<std::string>{handles[2]});
  // A line without a plot style of its own gets no reference, not one to Normal.
  EXPECT_FALSE(has(record(all, "LINE", "ENTITIES", 0), 390));

  auto back = read(bytes, "out.dxf");
  ASSERT_TRUE(back.has_value()) << back.error().display();
  ASSERT_EQ(back->groups->size(), 2u);
  // Equal to the saved group but for the unknown handle; the order of the members is kept.
  EXPECT_EQ((*back->groups)[0], (doc::Group{"Doors", {*a, *b}}));
  EXPECT_EQ((*back->groups)[1], (doc::Group{"*A1", {*b}}));
  ASSERT_EQ(back->anno_scales->size(), 2u);
  EXPECT_EQ((*back->anno_scales)[1].name, "1:2");
  EXPECT_EQ(back->handseed, 0x5000u);
  EXPECT_EQ(back->layer("0")->plot_style, "Heavy");
  EXPECT_EQ(back->layer("Thin")->plot_style, "Heavy");
  EXPECT_EQ(back->layer("Thin")->transparency, 40);
  EXPECT_EQ(back->layer("Thin")->description, "Thin lines");
  ASSERT_NE(back->text_style("Notes"), nullptr);
  EXPECT_EQ(*back->text_style("Notes"), notes);  // the stroke font travels as txt and comes back
  EXPECT_EQ(*back->named_views, *d.named_views);
  EXPECT_EQ(*back->mleader_styles, *d.mleader_styles);
  EXPECT_EQ(*back->ucs_list, *d.ucs_list);
  if (have_ezdxf()) {
    EXPECT_EQ(ezdxf_run(bytes, "objects", "print(len(d.groups))\n"), "OK\n2\n");
  }
}

// The picture blocks of earlier saves: one that just a model space dimension names is drawn again
// under its own name, while one that a dimension inside a block uses is left as it is.
TEST(DxfWriteDimension, OldPicturesAreRegeneratedOrKeptWhereStillUsed) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // *D3 was the picture of a model dimension, *D7 of one inside a block.
  doc::Block old = doc::Block::named("*D3");
  (void)old.entities.push(doc::Entity{doc::EntityKind(doc::Line{{0, 0, 0}, {1, 0, 0}}), doc::Common{}, doc::Handle(0x40)});
  (void)old.entities.push(doc::Entity{doc::EntityKind(doc::Line{{0, 1, 0}, {1, 1, 0}}), doc::Common{}, doc::Handle(0x41)});
  d.blocks.mut().emplace("*D3", make_cow<doc::Block>(std::move(old)));
  doc::Block kept = doc::Block::named("*D7");
  (void)kept.entities.push(doc::Entity{doc::EntityKind(doc::Line{{0, 0, 0}, {2, 0, 0}}), doc::Common{}, doc::Handle(0x42)});
  d.blocks.mut().emplace("*D7", make_cow<doc::Block>(std::move(kept)));
  // One dimension serves three times, with `block` set anew before it is used: *D7 inside HOLDER,
  // then *D3 and *D7 in model space.
  doc::Dimension dim;
  dim.kind = doc::DimKind{doc::DimKind::Linear{0}};
  dim.p13 = {0, 0, 0};
  dim.p14 = {4, 0, 0};
  dim.defpt = {0, 1, 0};
  dim.block = "*D7";
  doc::Block holder = doc::Block::named("HOLDER");
  (void)holder.entities.push(doc::Entity{doc::EntityKind(dim), doc::Common{}, doc::Handle(0x43)});
  d.blocks.mut().emplace("HOLDER", make_cow<doc::Block>(std::move(holder)));
  dim.block = "*D3";
  (void)d.add(doc::Space::model(), doc::Common{}, dim);
  dim.block = "*D7";  // used inside a block: kept, so this one gets a new picture
  (void)d.add(doc::Space::model(), doc::Common{}, dim);
  doc::Insert ins;
  ins.block = "HOLDER";
  (void)d.add(doc::Space::model(), doc::Common{}, ins);

  const std::string bytes = save(d, dxf::Version::R2018, false);
  const auto all = groups(bytes);
  EXPECT_EQ(values(record(all, "DIMENSION", "ENTITIES", 0), 2), std::vector<std::string>{"*D3"});
  // *D7 is taken by the dimension in HOLDER, so this one gets a free name, and *D1 is the lowest.
  EXPECT_EQ(values(record(all, "DIMENSION", "ENTITIES", 1), 2), std::vector<std::string>{"*D1"});
  EXPECT_EQ(values(record(all, "DIMENSION", "BLOCKS", 0), 2), std::vector<std::string>{"*D7"});
  // The regenerated *D3 keeps the handles of the old picture's entities.
  std::vector<std::string> handles;
  // Collects the handles of all lines in BLOCKS. The checks ask just whether a handle is present,
  // as a regenerated picture may hold further lines.
  for (std::size_t i = 0;; ++i) {
    const auto line = record(all, "LINE", "BLOCKS", i);
    if (line.empty()) break;
    handles.push_back(values(line, 5)[0]);
  }
  EXPECT_NE(std::find(handles.begin(), handles.end(), "40"), handles.end());
  EXPECT_NE(std::find(handles.begin(), handles.end(), "41"), handles.end());
  // The line of *D7, which was kept and not redrawn.
  EXPECT_NE(std::find(handles.begin(), handles.end(), "42"), handles.end());
  if (have_ezdxf()) {
    EXPECT_EQ(ezdxf_run(bytes, "dimblocks"), "OK\n");
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
