// The writer's VPORT table and linetypes with embedded texts and shapes:
// the records as written, and what our reader and the independent reader
// make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "doc/header.hpp"
#include "doc/linetype.hpp"
#include "doc/styles.hpp"
#include "doc/view.hpp"
#include "dxf/emitter.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/write.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using Tags = std::vector<dxf::Tag>;

// The records of one table of the written file, each as its groups.
std::vector<Tags> records_of(const Tags& all, std::string_view kind) {
  std::vector<Tags> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].code != 0 || all[i].str() != kind) continue;
    Tags r;
    // The groups kept run from just after the 0 group to the next 0 group, so the record's type
    // itself is not among them. The outer loop then walks over the same groups again and passes
    // them by, as their codes are not 0. A table's own heading never matches: its 0 group says
    // TABLE, and the kind stands in a group 2.
    for (std::size_t k = i + 1; k < all.size() && all[k].code != 0; ++k) r.push_back(all[k]);
    out.push_back(std::move(r));
  }
  return out;
}

// Gives the first group with the code, or null if the record has none. Where a code repeats, as
// 340 does in a linetype, the later ones need a loop of their own. The pointer goes into the
// caller's list and lasts only as long as that does.
const dxf::Tag* first(const Tags& r, std::int32_t code) {
  for (const dxf::Tag& t : r) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

// A missing group gives NaN, which equals nothing, so an EXPECT_EQ on it fails even where 0 is
// expected.
double real(const Tags& r, std::int32_t code) {
  const dxf::Tag* t = first(r, code);
  return t ? t->f64() : std::numeric_limits<double>::quiet_NaN();
}

// The first four numbers are the tile's corners as fractions of the display, 0 to 1. The view
// defaults are plain valid values, so a test spells out only what it is about.
doc::VportTile tile(double llx, double lly, double urx, double ury, double cx = 5, double cy = 6, double h = 10,
                    double aspect = 1.5) {
  return doc::VportTile{{llx, lly}, {urx, ury}, {cx, cy}, h, aspect};
}

TEST(DxfWriteVport, DefaultTileFromTheModelExtents) {
  struct Case {
    geom::Bounds2 ext;
    geom::Vec2 centre;
    double height;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The height comes from the y extent alone, with a tenth added: 50 gives 55, whatever the width
  // of 100. A flat extent gives the floor of 1e-6 instead of 0. With x from -inf to inf the centre
  // is NaN, and the table hands it on as it is, while y still gives 0.5 and 1.1.
  const Case cases[] = {
      {geom::Bounds2::empty(), {6, 4.5}, 9},
      {{{0, 0}, {100, 50}}, {50, 25}, 55},
      {{{-10, 0}, {10, 0}}, {0, 0}, 1e-6},
      {{{-inf, 0}, {inf, 1}}, {std::nan(""), 0.5}, 1.1},
  };
  const doc::Drawing d = doc::Drawing::new_imperial();
  for (const Case& c : cases) {
    const auto entries = dxf_write::vport_table(d, c.ext);
    ASSERT_EQ(entries.size(), 1u);
    const auto& [name, t] = entries[0];
    EXPECT_EQ(name, "*Active");
    EXPECT_EQ(t.lower_left, (geom::Vec2{0, 0}));
    EXPECT_EQ(t.upper_right, (geom::Vec2{1, 1}));
    EXPECT_EQ(t.aspect, 1.6);
    // NaN is unequal to itself, so this case cannot go through EXPECT_EQ.
    if (std::isnan(c.centre.x)) {
      EXPECT_TRUE(std::isnan(t.view_center.x));
    } else {
      EXPECT_EQ(t.view_center.x, c.centre.x);
    }
    EXPECT_EQ(t.view_center.y, c.centre.y);
    // 50 * 1.1 is not exactly 55 in binary, so the comparison allows a few last bits.
    EXPECT_DOUBLE_EQ(t.view_height, c.height);
  }
}

TEST(DxfWriteVport, ActiveTilesThenNamedConfigurations) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // The reference is kept, as the configurations are compared with what is read back further down.
  auto& configs = d.vport_configs.mut();
  configs.push_back({"*Active", {tile(0, 0, 1, 1)}});  // a single tile does not count
  // The name matches without regard to case and is written as "*Active". Its three tiles give
  // three records of that one name.
  configs.push_back({"*ACTIVE", {tile(0, 0, 0.5, 1), tile(0.5, 0, 1, 0.5), tile(0.5, 0.5, 1, 1)}});
  configs.push_back({"", {tile(0, 0, 1, 1)}});
  configs.push_back({"Two", {tile(0, 0, 0.5, 1), tile(0.5, 0, 1, 1)}});
  const auto entries = dxf_write::vport_table(d, geom::Bounds2::empty());
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.first);
  EXPECT_EQ(names, (std::vector<std::string>{"*Active", "*Active", "*Active", "Two", "Two"}));
  // Tiles keep their order within a configuration: entry 1 is the second of the three active
  // tiles.
  EXPECT_EQ(entries[1].second, tile(0.5, 0, 1, 0.5));

  // Read back: the same configurations, the empty name and the single
  // active tile gone.
  const std::string bytes = dxf::write_ascii_as(dxf_write::tags(d, dxf::Version::R2018), dxf::TextEncoding::Utf8);
  auto back = dxf_read::read(bytes);
  ASSERT_TRUE(back.has_value()) << back.error();
  ASSERT_EQ(back->vport_configs->size(), 2u);
  // Reading gathers the records of one name into one configuration again. Only the spelling of the
  // active name differs from what was put in, so it is compared by its tiles; "Two" must come back
  // whole.
  EXPECT_EQ((*back->vport_configs)[0], (doc::VportConfig{"*Active", configs[1].tiles}));
  EXPECT_EQ((*back->vport_configs)[1], configs[3]);
  if (test::have_ezdxf()) {
    EXPECT_EQ(test::ezdxf_check(bytes, "vports"), "");
  }
}

TEST(DxfWriteVport, RecordGroupsAndRepairs) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Header& h = d.header.mut();
  // A zero snap spacing in x is not kept: both values become 0.5, the valid 1 in y included. The
  // grid spacing below has a zero too, but there it stays, and 0.25 with it.
  h.set("SNAPUNIT", doc::HVal::from_point({0, 1, 0}));
  // The angle is given as text with blanks around it and must still arrive as the number 30 in
  // group 50.
  h.set("SNAPANG", doc::HVal::from_str(" 30 "));
  h.set("SNAPBASE", doc::HVal::from_point({2, 3, 0}));
  h.set("GRIDUNIT", doc::HVal::from_point({0, 0.25, 0}));
  const double inf = std::numeric_limits<double>::infinity();
  // The first tile carries the values to repair: an infinite corner, a negative view height and a
  // zero aspect. The second is there because a single active tile does not count, and the default
  // tile would be written in its place.
  d.vport_configs.mut().push_back({"*Active", {tile(0, 0, 0.5, inf, 1, 2, -3, 0), tile(0.5, 0, 1, 1)}});
  const auto recs = records_of(dxf_write::tags(d, dxf::Version::R2000), "VPORT");
  ASSERT_EQ(recs.size(), 2u);
  const Tags& r = recs[0];
  EXPECT_EQ(first(r, 2)->str(), "*Active");
  EXPECT_EQ(real(r, 10), 0.0);
  EXPECT_EQ(real(r, 11), 1.0);  // the pair is replaced together
  EXPECT_EQ(real(r, 21), 1.0);
  EXPECT_EQ(real(r, 12), 1.0);
  EXPECT_EQ(real(r, 22), 2.0);
  EXPECT_EQ(real(r, 13), 2.0);
  EXPECT_EQ(real(r, 23), 3.0);
  EXPECT_EQ(real(r, 14), 0.5);
  EXPECT_EQ(real(r, 24), 0.5);
  EXPECT_EQ(real(r, 15), 0.0);
  EXPECT_EQ(real(r, 25), 0.25);
  EXPECT_EQ(real(r, 36), 1.0);
  // The height of -3 and the aspect of 0 each become 1, while the view centre (1, 2) beside them
  // is untouched.
  EXPECT_EQ(real(r, 40), 1.0);
  EXPECT_EQ(real(r, 41), 1.0);
  EXPECT_EQ(real(r, 42), 50.0);
  EXPECT_EQ(real(r, 50), 30.0);
  // These groups are left out altogether, not written with a default.
  for (const std::int32_t absent : {43, 44, 51, 71, 72, 79, 281}) EXPECT_EQ(first(r, absent), nullptr) << absent;
}

// A linetype of a dash, a text with a style, a shape of a shape file and one
// of an unknown style, and its drawing's text styles.
doc::Drawing linetype_drawing() {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::TextStyle notes;
  notes.name = "Notes";
  notes.font = "DejaVuSans.ttf";
  d.text_styles.mut().push_back(notes);
  doc::Linetype lt;
  lt.name = "MIXED";
  lt.description = "dash, text, shapes";
  // The lengths are 0.5, -0.2, -0.3 and -0.1, a negative one being a gap. Their absolute values
  // add up to 1.1, the pattern length expected in group 40.
  lt.elements.push_back(doc::DashElement::plain(0.5));
  doc::DashElement text = doc::DashElement::plain(-0.2);
  text.text = "GAS";
  // Differs in case from the style "Notes" above, so finding it takes a lookup that ignores case.
  text.style = "notes";
  text.scale = 0.1;
  text.rotation = 0.5;
  text.x_offset = -0.1;
  text.y_offset = -0.05;
  text.absolute = true;
  lt.elements.push_back(text);
  doc::DashElement shape = doc::DashElement::plain(-0.3);
  shape.shape = std::uint16_t{132};
  // No text style has this name. The element is a shape, so the name is taken as that of a shape
  // file, with the blanks trimmed.
  shape.style = " ltypeshp.shx ";
  shape.scale = 0.2;
  lt.elements.push_back(shape);
  doc::DashElement lost = doc::DashElement::plain(-0.1);
  lost.text = "X";
  lost.style = "Nowhere";
  lt.elements.push_back(lost);
  d.linetypes.mut().push_back(lt);
  return d;
}

TEST(DxfWriteLinetype, ElementsStylesAndShapeFiles) {
  const doc::Drawing d = linetype_drawing();
  const Tags all = dxf_write::tags(d, dxf::Version::R2018);
  const auto styles = records_of(all, "STYLE");
  // Standard (added), Notes, then the shape file's nameless record.
  ASSERT_EQ(styles.size(), 3u);
  const Tags& shx = styles[2];
  EXPECT_EQ(first(shx, 2)->str(), "");
  EXPECT_EQ(first(shx, 70)->value.as_i64(), 1);
  EXPECT_EQ(first(shx, 3)->str(), "ltypeshp.shx");
  Tags mixed;
  for (const Tags& r : records_of(all, "LTYPE")) {
    // Copied, because the list of records lives only as long as the loop.
    if (first(r, 2)->str() == "MIXED") mixed = r;
  }
  ASSERT_FALSE(mixed.empty());
  std::vector<std::int64_t> kinds;
  std::vector<std::string> handles;
  for (const dxf::Tag& t : mixed) {
    if (t.code == 74) kinds.push_back(t.value.as_i64());
    if (t.code == 340) handles.push_back(t.str());
  }
  // Group 74 is a sum of flags: 1 for an absolute rotation, 2 for a text, 4 for a shape. The plain
  // dash gives 0, the absolute text 2 + 1 = 3, the shape 4 and the last text 2.
  EXPECT_EQ(kinds, (std::vector<std::int64_t>{0, 3, 4, 2}));
  // One handle for each element with a text or shape; the plain dash names no style.
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(handles[0], first(styles[1], 5)->str());  // Notes
  EXPECT_EQ(handles[1], first(styles[2], 5)->str());  // the shape file
  EXPECT_EQ(handles[2], first(styles[0], 5)->str());  // Standard, for a style that is missing
  EXPECT_EQ(real(mixed, 40), 1.1);
}

TEST(DxfWriteLinetype, ElementsReadBackForEveryEncoding) {
  const doc::Drawing d = linetype_drawing();
  doc::Linetype want = *d.linetype("MIXED");
  want.elements[1].style = "Notes";          // the style's own spelling
  want.elements[2].style = "ltypeshp.shx";  // the shape file, trimmed
  want.elements[3].style = "Standard";      // the stand-in the file names
  for (const bool binary : {false, true}) {
    const Tags tags = dxf_write::tags(d, dxf::Version::R2013);
    const std::string bytes = binary ? dxf::write_binary(tags, dxf::TextEncoding::Utf8)
                                     : dxf::write_ascii_as(tags, dxf::TextEncoding::Utf8);
    auto back = dxf_read::read(bytes);
    ASSERT_TRUE(back.has_value()) << back.error();
    const doc::Linetype* got = back->linetype("MIXED");
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->elements.size(), want.elements.size());
    for (std::size_t i = 0; i < want.elements.size(); ++i) {
      const doc::DashElement& a = want.elements[i];
      const doc::DashElement& b = got->elements[i];
      EXPECT_EQ(b.text, a.text) << i;
      EXPECT_EQ(b.style, a.style) << i;
      EXPECT_EQ(b.shape, a.shape) << i;
      EXPECT_EQ(b.absolute, a.absolute) << i;
      EXPECT_EQ(b.length, a.length) << i;
      EXPECT_EQ(b.scale, a.scale) << i;
      // The file holds the angle in degrees, so 0.5 radians is converted twice and may lose its
      // last bits. The other numbers are written as they are and must match exactly.
      EXPECT_NEAR(b.rotation, a.rotation, 1e-12) << i;
      EXPECT_EQ(b.x_offset, a.x_offset) << i;
      EXPECT_EQ(b.y_offset, a.y_offset) << i;
    }
    EXPECT_EQ(back->text_style(""), nullptr);  // the shape file is no text style
  }
}

// The independent reader finds the text and the shape in the pattern we
// wrote, with the styles they name.
TEST(DxfWriteLinetype, IndependentReaderSeesTheComplexElements) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const doc::Drawing d = linetype_drawing();
  const std::string bytes = dxf::write_ascii_as(dxf_write::tags(d, dxf::Version::R2018), dxf::TextEncoding::Utf8);
  EXPECT_EQ(test::ezdxf_check(bytes, "ltype"), "");
  // The second line printed follows each style handle to its record and shows the name, or the
  // font where the name is empty, as it is for the shape file.
  const std::string out = test::ezdxf_script(
      bytes, "ltype",
      "t = d.linetypes.get('MIXED').pattern_tags.tags\n"
      "print([(x.code, x.value) for x in t if x.code in (74, 75, 9)])\n"
      "print([d.entitydb[x.value].dxf.name or d.entitydb[x.value].dxf.font for x in t if x.code == 340])");
  EXPECT_EQ(out,
            "[(74, 0), (74, 3), (75, 0), (9, 'GAS'), (74, 4), (75, 132), (74, 2), (75, 0), (9, 'X')]\n"
            "['Notes', 'ltypeshp.shx', 'Standard']\n");
}

// A file written by the independent reader's own writer: its GAS linetype
// goes through our writer and reads back as it was read first.
TEST(DxfWriteLinetype, FixtureLinetypesSurviveASave) {
  const auto path = std::filesystem::path(KAVREL_SOURCE_DIR) / "tests" / "data" / "io" / "tables_2018.dxf";
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  auto first = dxf_read::read(buf.str());
  ASSERT_TRUE(first.has_value()) << first.error();
  const doc::Linetype* gas = first->linetype("GAS");
  ASSERT_NE(gas, nullptr);
  // Without this, a text lost on the first read would go unnoticed, since both reads would then
  // agree on a plain gap.
  ASSERT_TRUE(gas->elements[1].text.has_value());
  for (const bool binary : {false, true}) {
    const Tags tags = dxf_write::tags(*first, dxf::Version::R2018);
    auto again = dxf_read::read(binary ? dxf::write_binary(tags, dxf::TextEncoding::Utf8)
                                       : dxf::write_ascii_as(tags, dxf::TextEncoding::Utf8));
    ASSERT_TRUE(again.has_value()) << again.error();
    ASSERT_NE(again->linetype("GAS"), nullptr);
    EXPECT_EQ(*again->linetype("GAS"), *gas);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Read in binary mode, so line ends and binary files arrive unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// The streamed bytes of a save equal what the emitters make of the whole
// group list, for every version and both encodings: on the fixtures, on a
// drawing large enough to stream in many pieces, and on the corpus files.
TEST(DxfWriteBytes, StreamedOutputEqualsTheGroupList) {
  std::vector<std::pair<std::string, doc::Drawing>> drawings;
  const auto data = std::filesystem::path(KAVREL_SOURCE_DIR) / "tests" / "data" / "io";
  for (const char* name : {"tables_2018.dxf", "objects_2018.dxf", "entities_2018.dxf", "kinds_2018.dxf",
                           "codecs_2018.dxf", "foreign_2018.dxf", "polylines_r12.dxf"}) {
    auto d = dxf_read::read(file_text(data / name));
    // The fixtures must all be readable; a corpus file that is not is merely passed over below.
    ASSERT_TRUE(d.has_value()) << name << ": " << d.error();
    drawings.emplace_back(name, std::move(*d));
  }
  doc::Drawing big = linetype_drawing();
  doc::Common c;
  // Gives 6000 entities on seven layers, L0 to L6, every third pair with the complex linetype.
  // Fractions such as 1/3 at i = 2 also put numbers with many digits through both ways of writing.
  for (int i = 0; i < 3000; ++i) {
    c.layer = "L" + std::to_string(i % 7);
    c.linetype = i % 3 == 0 ? "MIXED" : "";
    (void)big.add(doc::Space::model(), c, doc::Line{{i * 0.5, 1.0 / (i + 1), 0}, {-i * 1e-3, 7, 0}});
    (void)big.add(doc::Space::model(), c, doc::Circle{{i * 1.25, -3, 0}, 1.0 + i});
  }
  drawings.emplace_back("generated", std::move(big));
  const char* corpus = std::getenv("KAVREL_CORPUS_DIR");
  const auto dir = corpus && *corpus ? std::filesystem::path(corpus) / "dxf"
                                     : std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
  // Without a corpus the test still runs on the fixtures and the generated drawing.
  if (std::filesystem::is_directory(dir)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".dxf" && e.file_size() < (8u << 20)) files.push_back(e.path());
    }
    // A directory is listed in no fixed order; sorting makes the choice of every sixth file the
    // same on each run.
    std::sort(files.begin(), files.end());
    // A spread of the corpus keeps the test quick.
    for (std::size_t i = 0; i < files.size(); i += 6) {
      const auto& p = files[i];
      auto d = dxf_read::read(file_text(p));
      if (d) drawings.emplace_back(p.filename().string(), std::move(*d));
    }
  }
  for (const auto& [name, d] : drawings) {
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2007, dxf::Version::R2018}) {
      // From 2007 on the text is UTF-8, before that it is escaped. The list must be emitted with
      // the encoding that bytes() picks for the version, or any text beyond ASCII would differ.
      const auto enc = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
      const Tags all = dxf_write::tags(d, v);
      // Compared inside EXPECT_TRUE, so a mismatch reports the name and version and does not print
      // two whole files.
      EXPECT_TRUE(dxf_write::bytes(d, v, false) == dxf::write_ascii_as(all, enc)) << name << " " << dxf::to_string(v);
      EXPECT_TRUE(dxf_write::bytes(d, v, true) == dxf::write_binary(all, enc)) << name << " " << dxf::to_string(v);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
