// The complex-object codecs: a file written by python3-ezdxf
// (tests/data/io/make_codecs_fixture.py) reads to the values ezdxf wrote;
// images, multilines, multileaders, tables and regions survive a write and
// a read; the gap encoding of multilines, the region markers and the table
// payloads hold their edge cases; hostile records stay bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/mline_ops.hpp"
#include "doc/region.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "dxf_test_util.hpp"
#include "io/codecs/codecs.hpp"
#include "io/codecs/dxf_table.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/mtext_dxf.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/write.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;
using test::I;
using test::R;
using test::S;

// Binary mode keeps the line endings as stored. A file that cannot be opened gives an empty
// string, not an error from here.
std::string fixture(std::string_view name) {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

const doc::Drawing& drawing() {
  // The fixture is parsed on first use and then shared by the tests, so a test that wants to
  // change it must take a copy. If the read throws, the static stays unset and the next call tries
  // again.
  static const doc::Drawing d = [] {
    auto r = dxf_read::read(fixture("codecs_2018.dxf"));
    if (!r) throw std::runtime_error(r.error());
    return std::move(*r);
  }();
  return d;
}

// Returns the first entity on the layer, so each layer the tests ask for should hold one entity.
// The pointer is good only as long as the store keeps that entity.
const doc::Entity* on(const doc::EntityStore& s, std::string_view layer) {
  for (const auto& e : s.iter()) {
    if (e->common.layer == layer) return e.get();
  }
  return nullptr;
}

// Throws where a test would use ASSERT, because ASSERT macros return without a value and cannot
// stand in a function that returns a reference. gtest reports the exception as a failure of the
// calling test. The reference points into the drawing, which must outlive it.
template <class K>
const K& kind_in(const doc::Drawing& d, std::string_view layer) {
  const doc::Entity* e = on(*d.model, layer);
  if (!e) throw std::runtime_error("no entity on " + std::string(layer));
  const K* k = e->kind.get_if<K>();
  if (!k) throw std::runtime_error(std::string(layer) + " is " + std::string(e->kind.type_name()));
  return *k;
}

// Goes through the full writer and reader as R2018 text in UTF-8, so what is compared afterwards
// has passed every stage and not just one codec.
doc::Drawing reread(const doc::Drawing& d) {
  const std::string text = dxf::write_ascii_as(dxf_write::tags(d, dxf::Version::R2018), dxf::TextEncoding::Utf8);
  auto r = dxf_read::read(text);
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

TEST(CodecsFixture, ImageTakesItsDefinition) {
  const auto& im = kind_in<doc::Image>(drawing(), "IMG");
  EXPECT_EQ(im.path, "images/logo.png");
  EXPECT_EQ(im.name, "LOGO");
  EXPECT_EQ(im.size, (Vec2{640, 480}));
  EXPECT_EQ(im.pixel_size, (Vec2{0.01, 0.01}));
  EXPECT_EQ(im.resolution_units, 2);
  EXPECT_EQ(im.insert, (Vec3{1, 2, 0}));
  // u and v are the steps of a single pixel, so they are multiplied by the pixel counts: 640 steps
  // of 0.01 make a width of 6.4, and 480 make a height of 4.8.
  EXPECT_NEAR(im.u.x * im.size.x, 6.4, 1e-9);
  EXPECT_NEAR(im.v.y * im.size.y, 4.8, 1e-9);
  EXPECT_EQ(im.brightness, 60);
  EXPECT_EQ(im.contrast, 40);
  EXPECT_EQ(im.fade, 10);
  EXPECT_TRUE(im.clipping);
  EXPECT_GE(im.clip.size(), 4u);
}

TEST(CodecsFixture, MultilineTakesItsStyle) {
  const auto& ml = kind_in<doc::MLine>(drawing(), "ML");
  EXPECT_EQ(ml.style, "TWO");
  EXPECT_EQ(ml.scale, 2);
  EXPECT_EQ(ml.justification, doc::MLineJust::Zero);
  ASSERT_EQ(ml.vertices.size(), 3u);
  EXPECT_EQ(ml.vertices[2].p, (Vec3{10, 5, 0}));
  EXPECT_EQ(ml.def.name, "TWO");
  EXPECT_EQ(ml.def.description, "two lines");
  ASSERT_EQ(ml.def.elements.size(), 2u);
  EXPECT_EQ(ml.def.elements[0].offset, 1.0);
  EXPECT_EQ(ml.def.elements[0].color, doc::Color::from_index(1));
  EXPECT_EQ(ml.def.elements[1].offset, -1.0);
  EXPECT_EQ(ml.def.elements[1].linetype, "DASHED");
  EXPECT_TRUE(ml.vertices[0].cuts.empty());
  const auto* table = drawing().mline_style("TWO");
  ASSERT_NE(table, nullptr);
  // The multiline holds its style in def by value beside the drawing's own list, and after a read
  // the two must agree.
  EXPECT_EQ(*table, ml.def);
}

TEST(CodecsFixture, MultileadersWithTextAndBlock) {
  const auto& t = kind_in<doc::MLeader>(drawing(), "MLT");
  ASSERT_TRUE(t.text.has_value());
  EXPECT_EQ(t.text->contents, "Note");
  EXPECT_EQ(t.text->height, 0.5);
  EXPECT_EQ(t.text->style, "Standard");
  EXPECT_EQ(t.style, "Standard");
  ASSERT_EQ(t.leaders.size(), 2u);
  EXPECT_EQ(t.leaders[0].front(), (Vec3{-5, -3, 0}));
  // The content is either a text or a block, so the member for the other kind must stay empty; the
  // block leader below is checked the other way round.
  EXPECT_FALSE(t.block.has_value());

  const auto& b = kind_in<doc::MLeader>(drawing(), "MLB");
  ASSERT_TRUE(b.block.has_value());
  EXPECT_EQ(b.block->block, "MARK");
  EXPECT_EQ(b.block->scale, (Vec3{2, 2, 2}));
  ASSERT_EQ(b.block->attribs.size(), 1u);
  EXPECT_EQ(b.block->attribs[0].tag, "NUM");
  EXPECT_EQ(b.block->attribs[0].text.value, "42");
  EXPECT_FALSE(b.text.has_value());
}

TEST(CodecsFixture, WrittenAndReadBackUnchanged) {
  const doc::Drawing back = reread(drawing());
  for (const char* layer : {"IMG", "ML", "MLT", "MLB"}) {
    SCOPED_TRACE(layer);
    const doc::Entity* a = on(*drawing().model, layer);
    const doc::Entity* b = on(*back.model, layer);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->kind.id(), b->kind.id());
    // Handles must survive too, since other records refer to an entity by its handle.
    EXPECT_EQ(a->handle, b->handle);
    // The text leader is left out of the whole-value comparison; the fields it must keep are
    // compared one by one after the loop.
    if (std::string_view(layer) != "MLT") {
      EXPECT_TRUE(a->kind == b->kind);
    }
  }
  // A multileader text's attachment comes back from the attachment types.
  const auto& t0 = kind_in<doc::MLeader>(drawing(), "MLT");
  const auto& t1 = kind_in<doc::MLeader>(back, "MLT");
  EXPECT_EQ(t0.leaders, t1.leaders);
  EXPECT_EQ(t0.landing, t1.landing);
  EXPECT_EQ(t0.dogleg, t1.dogleg);
  EXPECT_EQ(t0.text->contents, t1.text->contents);
  EXPECT_EQ(t0.text->insert, t1.text->insert);
}

TEST(CodecsFixture, WrittenFilesAuditClean) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  // A copy, so the region and table added below do not show up in the drawing the other tests
  // share.
  doc::Drawing d = drawing();
  // A region and a table beside the fixture's kinds.
  doc::Region r;
  doc::HatchLoop outer;
  outer.vertices = {{{0, 0}, 0, 0, 0}, {{4, 0}, 0.5, 0, 0}, {{4, 4}, 0, 0, 0}};
  outer.outer = true;
  // The same loop twice, both marked outer, so the audit also covers a region with more than one
  // outer loop.
  r.loops = {outer, outer};
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
  doc::Table t;
  t.col_widths = {2, 2};
  t.row_heights = {1, 1};
  t.cells.assign(2, std::vector<doc::TableCell>(2));
  t.cells[0][0].text = "A";
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t).has_value());
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const auto tags = dxf_write::tags(d, v);
    // DXF text is UTF-8 from R2007 on; the older version gets its non-ASCII characters as escapes.
    // Each version is then checked in both the ASCII and the binary form.
    const auto text = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
    EXPECT_EQ(test::ezdxf_check(dxf::write_ascii_as(tags, text), "codecs"), "") << dxf::to_string(v);
    EXPECT_EQ(test::ezdxf_check(dxf::write_binary(tags, text), "codecsb"), "") << dxf::to_string(v);
  }
}

// [SECTION] Multiline gaps

doc::MLine two_segments(std::vector<doc::MLineCut> cuts, bool closed = false) {
  // The gaps sit on vertex 0 and so apply to the segment from x = 0 to x = 10. Its length of 10 is
  // the limit that the gap cases below are measured against.
  doc::MLine ml;
  ml.vertices = {{{0, 0, 0}, std::move(cuts)}, {{10, 0, 0}, {}}, {{10, 10, 0}, {}}};
  ml.closed = closed;
  return ml;
}

// The 41 values of the first element at vertex 0.
std::vector<double> params(const doc::MLine& ml) {
  const auto tags = dxf_mline::entity_tags(ml, "1");
  std::vector<double> out;
  bool in = false;
  for (const dxf::Tag& t : tags) {
    if (t.code == 74) {
      // Each element opens with its own 74 group, so a second one means the first element is
      // complete. The 75 group, which starts the fill parameters, ends it as well.
      if (in) break;
      in = true;
    } else if (t.code == 41 && in) {
      out.push_back(t.f64());
    } else if (t.code == 75 && in) {
      break;
    }
  }
  return out;
}

TEST(MLineCodec, GapsTravelAsPiecesAndComeBack) {
  struct Case {
    std::vector<doc::MLineCut> cuts;
    std::vector<double> params;  // after p0
    std::vector<std::pair<double, double>> back;
  };
  // After p0 the values alternate between where the line starts and where it stops. A gap from 2
  // to 5 gives 0, 2, 5: drawn from 0 to 2, then again from 5 to the end. A gap from the start to 3
  // gives just 3. A gap that reaches the end leaves a stop with no new start, as in 0, 4, so it
  // reads back as open, with 1e12 for its end.
  const std::vector<Case> cases = {
      {{}, {0}, {}},
      {{{0, 0, 3}}, {3}, {{0, 3}}},
      {{{0, 2, 5}}, {0, 2, 5}, {{2, 5}}},
      {{{0, 4, 10}}, {0, 4}, {{4, 1e12}}},
      {{{0, 0, 10}}, {10}, {{0, 10}}},
      // Overlapping gaps merge; a reversed one is turned round; a gap past
      // the segment is clipped; a non-finite one is ignored.
      {{{0, 2, 4}, {0, 5, 3}, {0, 8, 20}, {0, 1, NAN}}, {0, 2, 5, 8}, {{2, 5}, {8, 1e12}}},
  };
  // In the last case 5 to 3 becomes 3 to 5 and joins 2 to 4 as one gap from 2 to 5. The gap from 8
  // to 20 is cut at the segment's end, 10, so it leaves only the stop at 8. The result is 0, 2, 5,
  // 8.
  for (const Case& c : cases) {
    const doc::MLine ml = two_segments(c.cuts);
    auto p = params(ml);
    // The comparison starts at begin() + 1 to skip p0, which is valid only if the list has at
    // least one value.
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(std::vector<double>(p.begin() + 1, p.end()), c.params);
    dxf_write::W b(0);
    // entity_tags gives only the body, so the subclass marker that read_entity is given in a real
    // record is put in front by hand.
    b.s(100, "AcDbMline");
    auto body = dxf_mline::entity_tags(ml, "1");
    b.out.insert(b.out.end(), body.begin(), body.end());
    const doc::MLine back = dxf_mline::read_entity(b.out);
    std::vector<std::pair<double, double>> got;
    for (const auto& cut : back.vertices[0].cuts) {
      // The cuts of all elements share one list per vertex, so the others are filtered out to
      // match the first element that params looks at.
      if (cut.element == 0) got.emplace_back(cut.start, cut.end);
    }
    EXPECT_EQ(got, c.back);
  }
}

TEST(MLineCodec, ProvisionalStyleGivesTheSameElementLines) {
  doc::MLine ml = two_segments({});
  ml.def.elements = {{2, {}, "ByLayer"}, {0.5, {}, "ByLayer"}, {-1, {}, "ByLayer"}};
  ml.scale = 3;
  ml.justification = doc::MLineJust::Top;
  dxf_write::W b(0);
  b.s(100, "AcDbMline");
  auto body = dxf_mline::entity_tags(ml, "1");
  b.out.insert(b.out.end(), body.begin(), body.end());
  const doc::MLine back = dxf_mline::read_entity(b.out);
  ASSERT_EQ(back.def.elements.size(), 3u);
  // The record holds distances for each line, not the style's elements, so the reader can only
  // make up elements that fit them. Hence the final offsets are compared and not def.elements,
  // whose values may differ.
  const auto a = doc::offsets(ml);
  const auto c = doc::offsets(back);
  ASSERT_EQ(a.size(), c.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c[i], 1e-9);
}

TEST(MLineCodec, HostileRecordIsBounded) {
  std::vector<dxf::Tag> t{S(100, "AcDbMline")};
  for (int i = 0; i < 120000; ++i) {
    t.push_back(R(11, i));
    // Only the first vertex carries parameters, 20 elements of 3000 values each, so the limits on
    // elements and on cuts are both exceeded there without making the record many times larger.
    if (i == 0) {
      for (int k = 0; k < 20; ++k) {
        t.push_back(I(74, 3000));
        for (int j = 0; j < 3000; ++j) t.push_back(R(41, j));
      }
    }
  }
  const doc::MLine ml = dxf_mline::read_entity(t);
  // Exact counts show that the reader keeps what fits and drops the rest, rather than refusing the
  // whole record.
  EXPECT_EQ(ml.vertices.size(), 100000u);
  EXPECT_EQ(ml.def.elements.size(), 16u);
  EXPECT_LE(ml.vertices[0].cuts.size(), 1000u);
}

// [SECTION] Regions

doc::HatchLoop loop(std::vector<Vec2> pts, bool outer) {
  doc::HatchLoop l;
  // All edges start straight, with a bulge of 0; a test that wants an arc sets the bulge
  // afterwards.
  for (const Vec2 p : pts) l.vertices.push_back({p, 0, 0, 0});
  l.outer = outer;
  return l;
}

// Reads each list as an LWPOLYLINE record the way the dispatch does.
std::vector<std::optional<doc::EntityKind>> read_back(const std::vector<std::vector<dxf::Tag>>& lists) {
  std::vector<std::optional<doc::EntityKind>> out;
  for (const auto& body : lists) {
    doc::LwPolyline pl;
    for (const dxf::Tag& t : body) {
      // Group 10 opens a vertex, and 20 and 42 write to the last one. A 10 must therefore come
      // first, or back() would be called on an empty vector.
      if (t.code == 10) pl.vertices.push_back({{t.f64(), 0}, 0, 0, 0});
      if (t.code == 20) pl.vertices.back().p.y = t.f64();
      if (t.code == 42) pl.vertices.back().bulge = t.f64();
      // Extended data starts at 1001 and is no part of the outline. from_polyline still gets the
      // whole body, since the region's marker and other loops are in that part.
      if (t.code == 1001) break;
    }
    out.push_back(dxf_region::from_polyline(body, std::move(pl)));
  }
  return out;
}

TEST(RegionCodec, LoopsComeBackAsOneRegion) {
  doc::Region r;
  r.loops = {loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), loop({{1, 1}, {3, 1}, {2, 3}}, false),
             loop({{5, 5}, {7, 5}, {6, 7}}, false)};
  r.loops[0].vertices[1].bulge = 0.5;
  const auto lists = dxf_region::polylines(r);
  ASSERT_EQ(lists.size(), 3u);
  const auto back = read_back(lists);
  ASSERT_TRUE(back[0].has_value());
  const auto* got = back[0]->get_if<doc::Region>();
  ASSERT_NE(got, nullptr);
  // The first polyline brings back the whole region, with the bulge and both holes. The other two
  // lists give nothing, because their loops would otherwise appear a second time.
  EXPECT_EQ(*got, r);
  EXPECT_FALSE(back[1].has_value());
  EXPECT_FALSE(back[2].has_value());
}

TEST(RegionCodec, LargeOtherLoopsStayPolylines) {
  doc::Region r;
  r.loops.push_back(loop({{0, 0}, {10, 0}, {10, 10}}, true));
  std::vector<Vec2> big;
  // 301 points at steps of 0.02 radians cover 6 radians, almost a full circle.
  for (int i = 0; i < 301; ++i) big.push_back({std::cos(i * 0.02), std::sin(i * 0.02)});
  r.loops.push_back(loop(big, false));
  const auto back = read_back(dxf_region::polylines(r));
  ASSERT_EQ(back.size(), 2u);
  ASSERT_TRUE(back[0] && back[0]->get_if<doc::Region>());
  // The big loop does not travel with the first polyline, so the region comes back with one loop.
  // Its own list must then give a polyline and not an empty result, or the loop would be lost.
  EXPECT_EQ(back[0]->get_if<doc::Region>()->loops.size(), 1u);
  ASSERT_TRUE(back[1] && back[1]->get_if<doc::LwPolyline>());
}

TEST(RegionCodec, HostileLoopCountIsBounded) {
  // The application name is in lower case here, and the record must still be taken as a region.
  std::vector<dxf::Tag> t{S(100, "AcDbPolyline"), S(1001, "kavrel"), S(1000, "REGION"), S(1002, "{")};
  for (int i = 0; i < 12000; ++i) {
    t.push_back(S(1000, "LOOP"));
    for (int j = 0; j < 3; ++j) {
      t.push_back(R(1010, j));
      // The points (0, 0), (1, 1) and (2, 4) do not lie on one line, so each loop is a proper
      // triangle and only the count can make the reader drop it.
      t.push_back(R(1020, j * j));
    }
  }
  t.push_back(S(1002, "}"));
  doc::LwPolyline pl;
  pl.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}, {{1, 1}, 0, 0, 0}, {{0, 1}, 0, 0, 0}};
  const auto k = dxf_region::from_polyline(t, pl);
  ASSERT_TRUE(k && k->get_if<doc::Region>());
  EXPECT_EQ(k->get_if<doc::Region>()->loops.size(), 10000u);
}

// [SECTION] Tables

TEST(TableCodec, ChunksNeverSplitACharacter) {
  EXPECT_TRUE(dxf_table::chunks("").empty());
  // 600 bytes split into 250, 250 and 100.
  const auto a = dxf_table::chunks(std::string(600, 'a'));
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2].size(), 100u);
  // The two-byte character would take bytes 250 and 251, across the limit. The first piece
  // therefore ends one byte short, at 249, and the second starts with the whole character.
  const auto b = dxf_table::chunks(std::string(249, 'a') + "\xC3\xA9" + "b");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].size(), 249u);
  // The literal is in two parts because b is a hex digit: written as one, the escape would take it
  // in as part of its number.
  EXPECT_EQ(b[1], "\xC3\xA9" "b");
}

doc::Table sample_table() {
  doc::Table t;
  t.insert = {5, 6, 0};
  t.col_widths = {3, 2};
  t.row_heights = {1, 0.5, 0.5};
  t.cells.assign(3, std::vector<doc::TableCell>(2));
  t.cells[0][0].text = "Title";
  // One row by two columns, the full width of this grid.
  t.cells[0][0].merged = std::pair{1u, 2u};
  // Long enough to need three pieces in the file, so the reader has to join them again.
  t.cells[1][1].text = std::string(600, 'x');
  t.cells[2][0].style = "Money";
  t.cells[2][1].formula = "=A3*2";
  t.style = "Plain";
  t.text_height = 0.25;
  t.title = true;
  t.header = true;
  t.row_styles = {"Title", "Header", "Data"};
  return t;
}

TEST(TableCodec, TableAndStyleSurviveWriteAndRead) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::TableStyle plain;
  plain.name = "Plain";
  plain.text_height = 0.3;
  plain.margin = 0.1;
  plain.title = false;
  doc::CellStyle money;
  money.name = "Money";
  money.format = doc::CellFormat::Decimal;
  money.fill = doc::Color::from_index(3);
  plain.set_cell_style(money);
  d.table_styles.mut().push_back(plain);
  auto h = d.add(doc::Space::model(), doc::Common{}, sample_table());
  ASSERT_TRUE(h.has_value());
  const doc::Drawing back = reread(d);
  const doc::EntityRef e = back.model->get(*h);
  ASSERT_TRUE(e);
  const auto* t = e->kind.get_if<doc::Table>();
  ASSERT_NE(t, nullptr);
  // Compared with a freshly built sample, so any field the codec loses or changes fails here, not
  // just the ones named in this test.
  EXPECT_EQ(*t, sample_table());
  const doc::TableStyle* st = nullptr;
  // Looked up by name because a new drawing may bring styles of its own. st points into back and
  // is valid only while that drawing is.
  for (const auto& s : *back.table_styles) {
    if (s.name == "Plain") st = &s;
  }
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(*st, plain);
  // The table's picture went to a block the reader leaves out again.
  EXPECT_FALSE(back.block("*T1"));
}

// Cell text that looks like the reader's escapes comes back as it was,
// also where the 250-character pieces cut it.
TEST(TableCodec, CellTextLookingLikeAnEscapeSurvives) {
  // If the first text were decoded, \U+0041 would come back as the letter A. In the second, 247
  // letters and the three characters \U+ fill the first piece exactly, so the digits 00C9 start
  // the next one and the escape shows only once the pieces are joined.
  for (const std::string& text : {std::string("\\U+0041 \\M+18140"), std::string(247, 'x') + "\\U+00C9 end"}) {
    doc::Drawing d = doc::Drawing::new_imperial();
    doc::Table t = sample_table();
    t.cells[1][0].text = text;
    auto h = d.add(doc::Space::model(), doc::Common{}, t);
    ASSERT_TRUE(h.has_value());
    const doc::Drawing back = reread(d);
    const doc::EntityRef e = back.model->get(*h);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind.get_if<doc::Table>()->cells[1][0].text, text);
  }
}

TEST(TableCodec, PictureBlockLiesAroundTheInsertionPoint) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Table t = sample_table();
  t.insert = {100, 50, 0};
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t).has_value());
  const auto tags = dxf_write::tags(d, dxf::Version::R2018);
  // The table's block reference and the lines of its block.
  bool in_block = false;
  double min_x = 1e300, max_y = -1e300;
  std::string ref;
  std::string record;
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code == 0) record = tags[i].str();
    // The name in group 2 decides whether this is the table's block. The record type is tracked
    // for that, since group 2 has other meanings elsewhere.
    if (record == "BLOCK" && tags[i].code == 2) in_block = tags[i].str() == "*T1";
    if (tags[i].code == 0 && tags[i].str() == "ENDBLK") in_block = false;
    if (in_block && tags[i].code == 10) min_x = std::min(min_x, tags[i].f64());
    if (in_block && tags[i].code == 20) max_y = std::max(max_y, tags[i].f64());
    // ref doubles as the state of a small search: empty before the table, "table" once its record
    // starts, then the value of the next group 2, after which nothing more matches.
    if (tags[i].code == 0 && tags[i].str() == "ACAD_TABLE") ref = "table";
    if (!ref.empty() && tags[i].code == 2 && ref == "table") ref = tags[i].str();
  }
  EXPECT_EQ(ref, "*T1");
  // A table grows to the right and downwards, so its insertion corner has the smallest x and the
  // largest y, both 0 in the block's own coordinates.
  EXPECT_NEAR(min_x, 0, 1e-9);
  EXPECT_NEAR(max_y, 0, 1e-9);
}

TEST(TableCodec, ExtrasOutsideTheGridOrUnreadableAreLeftOut) {
  doc::Table t = sample_table();
  const auto apply = [](std::string json, doc::Table& into) {
    // The marker has blanks around it, and the payload after it must still be found.
    std::vector<dxf::Tag> tags{S(1001, "KAVREL"), S(1000, "TABLE"), S(1000, " TABLEX ")};
    for (auto& p : dxf_table::chunks(json)) tags.push_back(S(1000, p));
    dxf_table::read_table_xdata(tags, into);
  };
  doc::Table a = t;
  // An entry is row, column, style and formula. The sample has 3 rows and 2 columns, so row 5 and
  // column 9 are skipped while the entry for row 1, column 0 is applied.
  apply(R"({"v":1,"cells":[[5,0,"X",null],[0,9,"Y",null],[1,0,"Z","=1"]]})", a);
  EXPECT_EQ(a.cells[1][0].style, "Z");
  EXPECT_EQ(a.cells[1][0].formula, "=1");
  // A readable payload replaces the row styles even when it names none, so the three of the sample
  // are gone.
  EXPECT_TRUE(a.row_styles.empty());
  doc::Table b = t;
  apply(R"({"v":2})", b);
  EXPECT_EQ(b, t);
  // An entry with three values instead of four makes the whole payload unreadable. The table must
  // keep even its row styles, which a payload that was applied would have cleared.
  apply(R"({"v":1,"cells":[[0,0,"X"]]})", b);
  EXPECT_EQ(b, t);
}

// [SECTION] Images and multileaders on their own

TEST(ImageCodec, DefinitionsAreSharedByPathAndNameAndNamedUniquely) {
  const auto image = [](std::string path, std::string name, std::uint64_t h) {
    doc::Entity e;
    e.handle = doc::Handle(h);
    doc::Image im;
    im.path = std::move(path);
    im.name = std::move(name);
    e.kind = im;
    return e;
  };
  // Images 1 and 3 match in path and name and share a definition with two reactors, so six images
  // give five. Names clash regardless of case, hence LOGO_2 and logo_3. Without a name the file
  // name is used, with the backslash taken as a separator and only the last extension removed:
  // site.plan. With no path either, it is Image.
  const doc::Entity es[] = {image("a/logo.png", "Logo", 1), image("b/logo.png", "LOGO", 2),
                            image("a/logo.png", "Logo", 3), image("c\\site.plan.png", "", 4),
                            image("", "", 5), image("d/x.png", "logo", 6)};
  std::vector<const doc::Entity*> list;
  // The list points into es, so the array has to stay in place while the plan is made.
  for (const auto& e : es) list.push_back(&e);
  dxf_write::W w(0x100);
  const auto plan = dxf_image::plan(list, w);
  ASSERT_EQ(plan.defs.size(), 5u);
  EXPECT_EQ(plan.defs[0].name, "Logo");
  EXPECT_EQ(plan.defs[0].reactors.size(), 2u);
  EXPECT_EQ(plan.defs[1].name, "LOGO_2");
  EXPECT_EQ(plan.defs[2].name, "site.plan");
  EXPECT_EQ(plan.defs[3].name, "Image");
  EXPECT_EQ(plan.defs[4].name, "logo_3");
}

TEST(ImageCodec, HostileClipIsBounded) {
  std::vector<dxf::Tag> t{S(100, "AcDbRasterImage"), I(71, 2)};
  for (int i = 0; i < 150000; ++i) {
    t.push_back(R(14, i));
    t.push_back(R(24, i));
  }
  t.push_back(I(281, -5));
  t.push_back(I(70, 70000));
  const doc::Image im = dxf_image::read_entity(t);
  EXPECT_EQ(im.clip.size(), 100000u);
  // Values out of range do not spoil the record: a brightness of -5 reads as 0 and a display value
  // of 70000 as 7.
  EXPECT_EQ(im.brightness, 0);
  EXPECT_EQ(im.display, 7);
}

TEST(MLeaderCodec, HostileRecordIsBounded) {
  std::vector<dxf::Tag> t{S(100, "AcDbMLeader"), S(300, "CONTEXT_DATA{")};
  for (int r = 0; r < 300; ++r) {
    t.push_back(S(302, "LEADER{"));
    for (int l = 0; l < 20; ++l) {
      t.push_back(S(304, "LEADER_LINE{"));
      for (int v = 0; v < 30; ++v) {
        t.push_back(R(10, v));
        t.push_back(R(20, r));
      }
      t.push_back(S(305, "}"));
    }
    t.push_back(S(303, "}"));
  }
  t.push_back(S(301, "}"));
  const auto p = dxf_mleader::parse(t);
  EXPECT_EQ(p.roots.size(), 256u);
  std::size_t lines = 0, vertices = 0;
  for (const auto& root : p.roots) {
    lines += root.lines.size();
    for (const auto& l : root.lines) vertices += l.size();
  }
  // The record has 300 leaders of 20 lines with 30 points each. The 256 leaders kept would still
  // hold 5120 lines, so the limit of 4096 counts lines over the whole record and not per leader.
  // Those lines would hold 122880 points, which is why the points need a limit of their own.
  EXPECT_EQ(lines, 4096u);
  EXPECT_LE(vertices, 100000u);
}

// [SECTION] MTEXT columns in the embedded object

std::filesystem::path corpus_dir() {
  // A variable that is set but empty counts as not set, so the path beside the source tree is
  // used.
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

TEST(MTextColumns, EmbeddedColumnsReadAndRoundTrip) {
  const auto path = corpus_dir() / "e-mtext_columns_R2018.dxf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << path;
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  auto d = dxf_read::read(ss.str());
  ASSERT_TRUE(d.has_value()) << d.error();
  std::vector<doc::MText> texts;
  for (const auto& e : d->model->iter()) {
    if (const auto* m = e->kind.get_if<doc::MText>()) texts.push_back(*m);
  }
  ASSERT_EQ(texts.size(), 3u);
  for (const auto& m : texts) {
    ASSERT_TRUE(m.columns.has_value());
    EXPECT_EQ(m.width, 20);
    EXPECT_EQ(m.columns->gutter, 1);
    EXPECT_EQ(m.rotation, 0);
  }
  EXPECT_EQ(texts[0].columns->type, doc::MTextColumnType::Static);
  EXPECT_EQ(texts[0].columns->count, 3);
  EXPECT_EQ(texts[0].columns->height, 100);
  EXPECT_EQ(texts[1].columns->type, doc::MTextColumnType::Dynamic);
  EXPECT_TRUE(texts[1].columns->auto_height);
  EXPECT_EQ(texts[1].columns->height, 50);
  // The columns have heights of their own here, and the single height is the largest of them, 30.
  EXPECT_EQ(texts[2].columns->heights, (std::vector<double>{20, 30, 0}));
  EXPECT_EQ(texts[2].columns->count, 3);
  EXPECT_EQ(texts[2].columns->height, 30);

  const doc::Drawing back = reread(*d);
  std::vector<doc::MText> again;
  for (const auto& e : back.model->iter()) {
    if (const auto* m = e->kind.get_if<doc::MText>()) again.push_back(*m);
  }
  // The vectors are compared in order, so the texts must also keep their sequence in the model.
  EXPECT_EQ(again, texts);
}

TEST(MTextColumns, ColumnWidthIsNoLinetypeScale) {
  const std::vector<dxf::Tag> t{S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbMText"), R(10, 0), R(40, 1),
                                I(75, 1), I(76, 2), R(48, 591.5), R(49, 1), R(50, 4), R(50, 4)};
  // Group 48 is the linetype scale only within AcDbEntity. After AcDbMText it is the column width,
  // so 591.5 must leave the scale at its default of 1.
  EXPECT_EQ(dxf_read::common(t).ltscale, 1.0);
  const std::vector<dxf::Tag> own{S(100, "AcDbEntity"), R(48, 2.5), S(100, "AcDbMText"), R(48, 7)};
  EXPECT_EQ(dxf_read::common(own).ltscale, 2.5);
}

TEST(MTextColumns, EmbeddedInsertionPointIsNoDirection) {
  const std::vector<dxf::Tag> t{S(100, "AcDbMText"), R(10, 5), R(20, 5), R(40, 1), S(1, "x"),
                                S(101, "Embedded Object"), R(11, 5), R(21, 5), I(71, 0)};
  const doc::MText m = dxf_read::mtext(t, doc::Common{});
  // Before the embedded object, groups 11 and 21 give the text direction; inside it they repeat
  // the insertion point. Taken as a direction, (5, 5) would turn the text by 45 degrees.
  EXPECT_EQ(m.rotation, 0);
  EXPECT_FALSE(m.columns.has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
