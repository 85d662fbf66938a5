// The program's own documents in XRECORD objects and layer snapshots in the
// header: cut into pieces a DXF reader cannot change, read back equal, and a
// damaged or foreign document ignored as a whole.
#include "io/dxf_payload.hpp"

#include <gtest/gtest.h>

#include "doc/drawing.hpp"
#include "dxf/emitter.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::io::dxf_ext {
namespace {
namespace KAVREL_UNITY_ID {

using Pieces = std::vector<std::string>;

// Joins the pieces again, so a test can compare the whole text without depending on where it was
// cut.
std::string joined(const Pieces& p) {
  std::string out;
  for (const std::string& s : p) out += s;
  return out;
}

TEST(DxfPayload, PiecesOfTwoHundredFiftyCharacters) {
  EXPECT_EQ(json_chunks(""), Pieces{});
  // One character over the limit gives 250 plus 1, while exactly 250 stays a single piece with no
  // empty one after it.
  const Pieces two = json_chunks(std::string(251, 'a'));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].size(), 250u);
  EXPECT_EQ(two[1], "a");
  EXPECT_EQ(json_chunks(std::string(250, 'a')).size(), 1u);
  // A character above U+FFFF counts once.
  const Pieces wide = json_chunks(std::string(249, 'a') + "\xF0\x9F\x98\x80" + "b");
  // The input is 249 letters, one four-byte character and "b". Counted as characters, the first
  // piece is full at 250 and only "b" is left. Counting bytes would cut inside the four-byte
  // character, and counting UTF-16 units would push it into the second piece.
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[1], "b");
  // A JSON backslash becomes its \u005c escape; an escaped quote after a
  // backslash pair is copied.
  EXPECT_EQ(joined(json_chunks(R"({"a":"x\\U+0041\"y"})")), R"({"a":"x\u005cU+0041\"y"})");
  // Short JSON escapes such as \n pass through as they are; just the escaped backslash is
  // rewritten.
  EXPECT_EQ(joined(json_chunks(R"({"a":"\n\t"})")), R"({"a":"\n\t"})");
}

// Sends a drawing through the writer and the reader in memory. A failed read is recorded without
// stopping the test, and a bare drawing is returned so that the caller still has something to
// compare.
doc::Drawing reread(const doc::Drawing& d, dxf::Version v = dxf::Version::R2000) {
  // Versions from R2007 on are written as UTF-8, earlier ones with escapes, so the version passed
  // in also selects the encoding under test.
  const auto text = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  auto back = read(dxf::write_ascii_as(dxf_write::tags(d, v), text), "x.dxf");
  EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().display());
  return back ? std::move(*back) : doc::Drawing::bare();
}

// Texts that look like the DXF text escapes, a quote, a non-ASCII letter and
// a character above U+FFFF.
const std::string kTricky = "a\\U+0041 \\M+18140 \\\\ \"q\" \xC3\xA9 \xF0\x9F\x98\x80";

TEST(DxfPayload, DocumentsRoundTripThroughBothEncodings) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Layer l;
  l.name = kTricky;
  d.layer_states.mut().push_back(doc::LayerState{"State " + kTricky, {l, doc::Layer{}}});
  doc::Constraint c;
  c.id = 7;
  c.refs = {doc::GeomRef{doc::Handle(0x2A), doc::Sub(doc::Sub::Kind::Start)}};
  c.name = "d1";
  c.expr = "w*2";
  d.constraints.mut().push_back(c);
  d.parametric.mut().parameters.push_back(doc::Parameter{"w", "10", kTricky});
  d.plot_style_tables.mut().push_back(doc::PlotStyleTable::named("mine.stb", kTricky, {}));
  // One version from each side of R2007, so both encodings are covered.
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const doc::Drawing back = reread(d, v);
    EXPECT_EQ(*back.layer_states, *d.layer_states);
    EXPECT_EQ(*back.constraints, *d.constraints);
    EXPECT_EQ(*back.parametric, *d.parametric);
    ASSERT_EQ(back.plot_style_tables->size(), 1u);
    // The expected value is the sanitized form of the table, which may differ from the one put in
    // above.
    EXPECT_EQ(back.plot_style_tables->front(), d.plot_style_tables->front().sanitized());
  }
}

TEST(DxfPayload, LayerSnapshotsSurviveSaveAndReopen) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Layer l;
  l.name = kTricky;
  const std::vector<doc::Layer> layers = {doc::Layer{}, l};
  d.header.mut().set_str("KAVREL_LAYERP", doc::to_json_text(std::span<const doc::Layer>(layers)));
  // The second snapshot covers just the first of the two layers, so mixing up the two header
  // variables would show.
  d.header.mut().set_str("KAVREL_LAYISO", doc::to_json_text(std::span<const doc::Layer>(layers.data(), 1)));
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const doc::Drawing back = reread(d, v);
    for (const char* name : {"KAVREL_LAYERP", "KAVREL_LAYISO"}) {
      const doc::HVal* got = back.header->get(name);
      // Has to be an assertion, because the next statement dereferences both the pointer and the
      // string.
      ASSERT_TRUE(got && got->if_str()) << name;
      const auto parsed = doc::parse_layers(*got->if_str());
      ASSERT_TRUE(parsed.has_value()) << name << " " << *got->if_str();
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address.
      EXPECT_EQ(*parsed, name == std::string("KAVREL_LAYERP") ? layers : std::vector<doc::Layer>{doc::Layer{}});
    }
  }
}

TEST(DxfPayload, DamagedOrForeignDocumentsAreIgnoredWhole) {
  // One document text, whether it must parse, and how many states it then yields. The count is
  // checked only for readable texts.
  struct Case {
    const char* text;
    bool readable;
    std::size_t states;
  };
  // A missing "states" list or an unknown key is accepted. Another version, 1.0 in place of 1, no
  // version, a repeated key, trailing text, a cut-off end or a value of the wrong type rejects the
  // whole text, even when a complete state comes before the damage.
  const Case cases[] = {
      {R"({"version":1,"states":[{"name":"a","layers":[]}]})", true, 1},
      {R"({"version":1})", true, 0},
      {R"({"version":1,"states":[],"future":{"x":1}})", true, 0},
      {R"({"version":2,"states":[]})", false, 0},
      {R"({"version":1.0,"states":[]})", false, 0},
      {R"({"states":[]})", false, 0},
      {R"({"version":1,"states":[]} x)", false, 0},
      {R"({"version":1,"version":1,"states":[]})", false, 0},
      {R"({"version":1,"states":[{"name":"a","layers":[]},)", false, 0},
      {R"({"version":1,"states":{"name":"a"}})", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    const auto got = parse_layer_states(c.text);
    EXPECT_EQ(got.has_value(), c.readable) << c.text;
    if (got) {
      EXPECT_EQ(got->size(), c.states) << c.text;
    }
  }
  EXPECT_FALSE(parse_constraints(R"({"version":2})"));
  EXPECT_TRUE(parse_constraints(R"({"version":1})"));
  // A string where the list of blocks belongs fails the whole document.
  EXPECT_FALSE(parse_anno(R"({"version":1,"blocks":"A"})"));
  EXPECT_FALSE(parse_plot_styles(std::string(kMaxPayloadBytes + 1, ' ')));
  // A table whose name is blank is dropped.
  const auto tables = parse_plot_styles(R"({"version":1,"tables":[{"name":"  ","description":"","kind":"named","styles":[]}]})");
  // The document itself still counts as readable: the result is an empty list, which differs from
  // no result.
  ASSERT_TRUE(tables.has_value());
  EXPECT_TRUE(tables->empty());
}

TEST(DxfPayload, UnreadableDocumentInAFileLeavesTheDrawingAsItWas) {
  doc::Drawing d = doc::Drawing::new_imperial();
  d.layer_states.mut().push_back(doc::LayerState{"S", {}});
  std::vector<dxf::Tag> tags = dxf_write::tags(d, dxf::Version::R2018);
  bool changed = false;
  for (dxf::Tag& t : tags) {
    // Finds the piece that opens the layer state document by its first characters, so this depends
    // on the writer putting the version first, then the states, without spaces.
    if (t.code == 1 && t.str().starts_with("{\"version\":1,\"states\"")) {
      t.value = dxf::Value::make_text("{\"version\":2,\"states\":[]}");
      changed = true;
    }
  }
  // Without a replaced tag the file would still carry the good document, and the check at the end
  // would say nothing about an unreadable one.
  ASSERT_TRUE(changed);
  auto back = read(dxf::write_ascii_as(tags, dxf::TextEncoding::Utf8), "x.dxf");
  ASSERT_TRUE(back.has_value());
  // The file opens normally; just the layer states are absent.
  EXPECT_TRUE(back->layer_states->empty());
}

TEST(DxfPayload, AnnotationDocument) {
  doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_FALSE(anno_chunks(d));  // 1:1, all visible, nothing annotative
  doc::Block b;
  b.name = "Tag";
  b.annotative = true;
  d.blocks.mut().emplace("Tag", make_cow<doc::Block>(b));
  doc::Common c;
  c.set_anno_scales({doc::AnnoScale("1:50", 1, 50)});
  const auto text = d.add(doc::Space::model(), c, doc::Text{});
  // Added without any scales, unlike the text above; the applying part below relies on this
  // difference.
  const auto line = d.add(doc::Space::model(), doc::Common{}, doc::Line{});
  ASSERT_TRUE(text && line);
  d.header.mut().set_str("CANNOSCALE", "1:50");
  const doc::Drawing back = reread(d, dxf::Version::R2018);
  EXPECT_EQ(back.header->get("CANNOSCALE")->if_str() ? *back.header->get("CANNOSCALE")->if_str() : "", "1:50");
  ASSERT_TRUE(back.block("Tag"));
  EXPECT_TRUE(back.block("Tag")->annotative);
  ASSERT_TRUE(back.entity(*text));
  EXPECT_EQ(back.entity(*text)->common.anno_scales(), c.anno_scales());

  // Applying: bad entries are skipped one by one.
  doc::Drawing t = back;
  AnnoPayload p;
  p.cannoscale = "   ";
  p.annoallvisible = 5;
  p.blocks = {"TAG", "missing"};
  // "zz" is not a hexadecimal handle. The line's handle exists and its scale is well formed, but
  // the line has no scales of its own. The text's list mixes a scale with a zero, a good one and a
  // second one under the same name.
  p.objects = {AnnoObject{"zz", {doc::AnnoScale("1:2", 1, 2)}},
               AnnoObject{line->hex(), {doc::AnnoScale("1:2", 1, 2)}},
               AnnoObject{text->hex(),
                          {doc::AnnoScale("bad", 0, 2), doc::AnnoScale("1:4", 1, 4), doc::AnnoScale("1:4", 2, 8)}}};
  apply_anno(t, std::move(p));
  // The blank name did not replace the scale read from the file.
  EXPECT_EQ(*t.header->get("CANNOSCALE")->if_str(), "1:50");
  EXPECT_EQ(t.header->get("ANNOALLVISIBLE")->as_i64(), 1);
  EXPECT_TRUE(t.entity(*line)->common.anno_scales().empty());
  // Of the three scales, the one with a zero is dropped and the first "1:4" wins over the later 2
  // to 8 of that name. The result replaces the former 1:50 instead of being added to it.
  EXPECT_EQ(t.entity(*text)->common.anno_scales(), (std::vector<doc::AnnoScale>{doc::AnnoScale("1:4", 1, 4)}));
  // The payload was moved from, so it is reset before being filled again.
  p = {};
  // A name of 300 characters is refused just as the blank one was.
  p.cannoscale = std::string(300, 'x');
  apply_anno(t, std::move(p));
  EXPECT_EQ(*t.header->get("CANNOSCALE")->if_str(), "1:50");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_ext
