// The complex-object codecs in whole files: every kind in every form audits
// clean in the independent reader and reads back equal; payload keys that a
// table style name repeats, backslashes in the keyed JSON texts, long multiline style
// names, images and multileaders whose handles the reader had to renumber,
// region parts whose region is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/cow.hpp"
#include "codecs_samples.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/mleader_style.hpp"
#include "doc/mline.hpp"
#include "doc/region.hpp"
#include "doc/table.hpp"
#include "doc/table_break.hpp"
#include "doc/table_style.hpp"
#include "doc/text.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tag.hpp"
#include "dxf/version.hpp"
#include "dxf_test_util.hpp"
#include "io/codecs/dxf_table.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/write.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;

struct Form {
  dxf::Version version;
  bool binary;
};
constexpr Form kForms[] = {{dxf::Version::R2000, false}, {dxf::Version::R2000, true},
                           {dxf::Version::R2018, false}, {dxf::Version::R2018, true}};

std::string bytes_of(const std::vector<dxf::Tag>& tags, Form f) {
  const auto enc = f.version >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  return f.binary ? dxf::write_binary(tags, enc) : dxf::write_ascii_as(tags, enc);
}

doc::Drawing read_bytes(const std::string& bytes) {
  auto r = dxf_read::read(bytes);
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

doc::Drawing reread(const doc::Drawing& d, Form f) { return read_bytes(bytes_of(dxf_write::tags(d, f.version), f)); }

template <class K>
const K* kind_of(const doc::Drawing& d, doc::Handle h) {
  const doc::EntityRef e = d.model->get(h);
  return e ? e->kind.get_if<K>() : nullptr;
}

// The value of the 5 group of the n-th record of that type.
dxf::Tag* handle_group(std::vector<dxf::Tag>& tags, std::string_view type, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    const auto s = tags[i].value.text_if();
    if (tags[i].code != 0 || !s || *s != type) continue;
    if (seen++ != n) continue;
    for (std::size_t j = i + 1; j < tags.size() && tags[j].code != 0; ++j) {
      if (tags[j].code == 5) return &tags[j];
    }
  }
  return nullptr;
}

// [SECTION] Every kind

// The kind as it must come back: a block content's attribute values are
// placed by their definitions on reading, so only their tags and values are
// compared.
doc::EntityKind comparable(doc::EntityKind k) {
  if (auto* m = k.get_if<doc::MLeader>(); m && m->block) {
    for (doc::Attrib& a : m->block->attribs) {
      doc::Attrib plain;
      plain.tag = a.tag;
      plain.text.value = a.text.value;
      a = plain;
    }
  }
  return k;
}

TEST(CodecsFiles, EveryKindAuditsCleanAndReadsBackEqualInEveryForm) {
  const bool ezdxf = test::have_ezdxf();
  const doc::Drawing d = test::every_codec_kind();
  const auto& holder = d.block("HOLDER");
  ASSERT_TRUE(holder);
  for (const Form f : kForms) {
    const std::string form = std::string(dxf::to_string(f.version)) + (f.binary ? " binary" : " ascii");
    SCOPED_TRACE(form);
    const std::string bytes = bytes_of(dxf_write::tags(d, f.version), f);
    if (ezdxf) {
      EXPECT_EQ(test::ezdxf_check(bytes, "codecs_every"), "");
    }
    const doc::Drawing back = read_bytes(bytes);
    for (const auto& e : d.model->iter()) {
      const doc::EntityRef got = back.model->get(e->handle);
      ASSERT_TRUE(got) << e->kind.type_name();
      EXPECT_TRUE(comparable(got->kind) == comparable(e->kind)) << e->kind.type_name();
    }
    const auto& held = back.block("HOLDER");
    ASSERT_TRUE(held);
    for (const auto& e : holder->entities.iter()) {
      const doc::EntityRef got = held->entities.get(e->handle);
      ASSERT_TRUE(got) << e->kind.type_name();
      EXPECT_TRUE(comparable(got->kind) == comparable(e->kind)) << e->kind.type_name();
    }
    EXPECT_EQ(*back.mline_styles, *d.mline_styles);
    const doc::TableStyle* st = back.table_style("Plain");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(*st, *d.table_style("Plain"));
  }
}

// [SECTION] Tables

doc::Table extras_table(std::string style) {
  doc::Table t;
  t.insert = {1, 2, 0};
  t.col_widths = {2, 3};
  t.row_heights = {0.5, 0.5};
  t.cells.assign(2, std::vector<doc::TableCell>(2));
  t.cells[0][0].text = "A";
  t.cells[1][0].style = "Money";
  t.cells[1][1].formula = "=A2*2";
  t.style = std::move(style);
  t.row_styles = {"Data", "Money"};
  t.data_link = doc::DataLink{"prices.csv", 1};
  return t;
}

// A table style named like a payload key, or like the writer's own item,
// leaves the table's extras readable.
TEST(CodecsFiles, TableStyleNamedLikeAPayloadKeyKeepsTheExtras) {
  for (const std::string name : {"TABLEX", " TABLEX ", "TABLE", "CELLSTYLES"}) {
    SCOPED_TRACE(name);
    doc::Drawing d = doc::Drawing::new_imperial();
    doc::TableStyle st;
    st.name = name;
    d.table_styles.mut().push_back(st);
    const doc::Table t = extras_table(name);
    auto h = d.add(doc::Space::model(), doc::Common{}, t);
    ASSERT_TRUE(h.has_value());
    const doc::Drawing back = reread(d, kForms[2]);
    const auto* got = kind_of<doc::Table>(back, *h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->row_styles, t.row_styles);
    EXPECT_EQ(got->cells, t.cells);
    EXPECT_EQ(got->data_link, t.data_link);
  }
}

// Other programs write the style's version as a 280 before the description;
// only the 280 after the flags says whether the title row is suppressed.
TEST(CodecsFiles, TableStyleVersionIsNotTakenForTheTitleSwitch) {
  struct Case {
    std::vector<dxf::Tag> lead;  // groups before the description, if any
    std::int64_t title_flag;
    bool title;
  };
  const Case cases[] = {
      {{test::I(280, 1)}, 0, true},   // version 1, title shown
      {{test::I(280, 0)}, 1, false},  // version 0, title suppressed
      {{}, 1, false},                 // our own form: no version group
      {{}, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<dxf::Tag> tags{test::S(100, "AcDbTableStyle")};
    tags.insert(tags.end(), c.lead.begin(), c.lead.end());
    for (dxf::Tag t : {test::S(3, ""), test::I(70, 0), test::I(71, 0), test::R(40, 0.06), test::R(41, 0.06),
                       test::I(280, c.title_flag), test::I(281, 1)}) {
      tags.push_back(std::move(t));
    }
    const doc::TableStyle st = dxf_table::read_table_style("S", tags);
    EXPECT_EQ(st.title, c.title) << c.lead.size() << " " << c.title_flag;
    EXPECT_FALSE(st.header);
  }
}

// Backslashes in the keyed JSON texts never reach a file where a reader
// could take them for the start of a "\U+" escape.
TEST(CodecsFiles, BackslashesInTablePayloadsSurviveEveryForm) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::TableStyle st;
  st.name = "Plain";
  doc::CellStyle cs;
  cs.name = "\\U+0041 cells";
  cs.fill = doc::Color::from_index(3);
  st.set_cell_style(cs);
  d.table_styles.mut().push_back(st);
  doc::Table t = extras_table("Plain");
  t.cells[1][0].style = "\\U+0041 cells";
  t.cells[1][1].formula = "=\"\\U+0041\"&\"\\M+18140\\\\\"";
  t.data_link = doc::DataLink{"C:\\data\\U+0041.csv", 0};
  auto h = d.add(doc::Space::model(), doc::Common{}, t);
  ASSERT_TRUE(h.has_value());
  const auto tags = dxf_write::tags(d, dxf::Version::R2000);
  for (const dxf::Tag& g : tags) {
    if (g.code != 1000) continue;
    EXPECT_EQ(g.str().find("\\U"), std::string::npos) << g.str();
    EXPECT_EQ(g.str().find("\\M"), std::string::npos) << g.str();
    EXPECT_EQ(g.str().find("\\\\"), std::string::npos) << g.str();
  }
  for (const Form f : kForms) {
    SCOPED_TRACE(std::string(dxf::to_string(f.version)) + (f.binary ? " binary" : " ascii"));
    const doc::Drawing back = reread(d, f);
    const auto* got = kind_of<doc::Table>(back, *h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->cells, t.cells);
    EXPECT_EQ(got->data_link, t.data_link);
    const doc::TableStyle* s = back.table_style("Plain");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cell_styles, st.cell_styles);
  }
}

// A Data cell style with a text height of its own: every cell style keeps
// its height through a save (the style's own 0.18, Title 0.252, Header
// 0.18, Data 5), in every form; the file's Data groups carry Data's height
// for other readers.
TEST(CodecsFiles, DataCellHeightOfItsOwnLeavesTheOtherHeights) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::TableStyle st;
  st.name = "Tall data";
  doc::CellStyle data = *st.base_cell_style("Data");
  data.text_height = 5;
  st.set_cell_style(data);
  d.table_styles.mut().push_back(st);
  ASSERT_EQ(st.cell_style("Title").text_height, 0.252);
  for (const Form f : kForms) {
    SCOPED_TRACE(std::string(dxf::to_string(f.version)) + (f.binary ? " binary" : " ascii"));
    const doc::Drawing back = reread(d, f);
    const doc::TableStyle* s = back.table_style("Tall data");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->text_height, 0.18);
    for (const char* name : {"Title", "Header", "Data"}) {
      EXPECT_EQ(s->cell_style(name).text_height, st.cell_style(name).text_height) << name;
    }
    EXPECT_EQ(*s, st);
  }
}

// [SECTION] Multilines

TEST(CodecsFiles, MultilineWithALongStyleNameReopensWithItsStyle) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::MLineStyle st;
  st.name = "A style name of more than thirty-two characters";
  st.description = "three lines";
  st.elements = {{1, doc::Color::from_index(1), "ByLayer"}, {0, {}, "ByLayer"}, {-1, {}, "ByLayer"}};
  // A second style with the same first 32 characters comes later and is not
  // the one the multiline names.
  doc::MLineStyle other = st;
  other.name = st.name.substr(0, 32) + " too";
  other.description = "other";
  d.mline_styles.mut().push_back(st);
  d.mline_styles.mut().push_back(other);
  doc::MLine ml;
  ml.style = st.name;
  ml.def = st;
  ml.vertices = {{{0, 0, 0}, {}}, {{10, 0, 0}, {}}};
  auto h = d.add(doc::Space::model(), doc::Common{}, ml);
  ASSERT_TRUE(h.has_value());
  for (const Form f : {kForms[0], kForms[3]}) {
    const doc::Drawing back = reread(d, f);
    const auto* got = kind_of<doc::MLine>(back, *h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->style, st.name);
    EXPECT_EQ(got->def, st);
  }
}

// Multilines take their table style as they are read, wherever they stand
// (model space, a layout, a block), the style objects coming after them in
// the file; one whose element count differs from its style's keeps the
// style its own groups give.
std::vector<doc::MLine> mlines_in(const doc::EntityStore& store) {
  std::vector<doc::MLine> out;
  for (const doc::EntityRef& e : store.iter()) {
    if (const auto* ml = e->kind.get_if<doc::MLine>()) out.push_back(*ml);
  }
  return out;
}

TEST(CodecsFiles, MultilinesInEverySpaceTakeTheirStyle) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::MLineStyle st;
  st.name = "Three";
  st.description = "three lines";
  st.elements = {{1, doc::Color::from_index(1), "ByLayer"}, {0, {}, "ByLayer"}, {-1, {}, "ByLayer"}};
  st.joints = true;
  d.mline_styles.mut().push_back(st);
  doc::MLine ml;
  ml.style = st.name;
  ml.def = st;
  ml.vertices = {{{0, 0, 0}, {}}, {{10, 0, 0}, {}}};
  doc::MLine two = ml;
  two.def.elements.pop_back();
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, ml).has_value());
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, two).has_value());
  const std::string layout = d.layouts->front().name;
  ASSERT_TRUE(d.add(doc::Space::paper(layout), doc::Common{}, ml).has_value());
  doc::Block b = doc::Block::named("HOLDER");
  doc::Entity in_block;
  in_block.handle = *d.take_handle();
  in_block.kind = ml;
  b.entities.push(std::move(in_block));
  d.blocks.mut().emplace("HOLDER", make_cow<doc::Block>(std::move(b)));

  for (const Form f : {kForms[0], kForms[3]}) {
    const doc::Drawing back = reread(d, f);
    const std::vector<doc::MLine> model = mlines_in(*back.model);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0].def, st);
    EXPECT_EQ(model[1].def.elements.size(), 2u);
    EXPECT_NE(model[1].def.description, st.description);
    const doc::Layout* paper = nullptr;
    for (const doc::Layout& l : *back.layouts) {
      if (l.name == layout) paper = &l;
    }
    ASSERT_NE(paper, nullptr);
    const std::vector<doc::MLine> in_paper = mlines_in(paper->entities);
    ASSERT_EQ(in_paper.size(), 1u);
    EXPECT_EQ(in_paper[0].def, st);
    const auto holder = back.blocks->find("HOLDER");
    ASSERT_NE(holder, back.blocks->end());
    const std::vector<doc::MLine> in_block_back = mlines_in(holder->second->entities);
    ASSERT_EQ(in_block_back.size(), 1u);
    EXPECT_EQ(in_block_back[0].def, st);
  }
}

// [SECTION] Renumbered handles

doc::Image image_of(std::string path, Vec3 at) {
  doc::Image im;
  im.insert = at;
  im.u = {0.01, 0, 0};
  im.v = {0, 0.01, 0};
  im.size = {640, 480};
  im.path = std::move(path);
  im.pixel_size = {0.5, 0.5};
  return im;
}

const doc::Image* image_at(const doc::EntityStore& s, Vec3 at) {
  for (const auto& e : s.iter()) {
    if (const auto* im = e->kind.get_if<doc::Image>(); im && im->insert == at) return im;
  }
  return nullptr;
}

// Two images (and one in a block) under one handle in the file: each keeps
// its own definition under the handle the reader gave it.
TEST(CodecsFiles, ImagesWithARepeatedHandleKeepTheirDefinitions) {
  doc::Drawing d = doc::Drawing::new_imperial();
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, image_of("a.png", {0, 0, 0})).has_value());
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, image_of("b.png", {10, 0, 0})).has_value());
  doc::Block b = doc::Block::named("HOLDER");
  doc::Entity in_block;
  in_block.handle = *d.take_handle();
  in_block.kind = image_of("c.png", {20, 0, 0});
  b.entities.push(std::move(in_block));
  d.blocks.mut().emplace("HOLDER", make_cow<doc::Block>(std::move(b)));

  auto tags = dxf_write::tags(d, dxf::Version::R2018);
  dxf::Tag* first = handle_group(tags, "IMAGE", 0);
  ASSERT_NE(first, nullptr);
  const std::string h = first->str();
  for (std::size_t n = 1; n < 3; ++n) {
    dxf::Tag* other = handle_group(tags, "IMAGE", n);
    ASSERT_NE(other, nullptr);
    other->value = dxf::Value::make_text(h);
  }
  const doc::Drawing back = read_bytes(bytes_of(tags, kForms[2]));
  const doc::Image* a = image_at(*back.model, {0, 0, 0});
  const doc::Image* c = image_at(*back.model, {10, 0, 0});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->path, "a.png");
  EXPECT_EQ(c->path, "b.png");
  EXPECT_EQ(c->pixel_size, (Vec2{0.5, 0.5}));
  const auto& holder = back.block("HOLDER");
  ASSERT_TRUE(holder);
  const doc::Image* e = image_at(holder->entities, {20, 0, 0});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "c.png");
}

// Tables another program wrote (no table header of ours: the style comes
// from the record's style handle) under one handle each keep their style.
TEST(CodecsFiles, ForeignTablesWithARepeatedHandleKeepTheirStyles) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (const char* name : {"Plain", "Bold"}) {
    doc::TableStyle st = test::sample_table_style();
    st.name = name;
    d.table_styles.mut().push_back(st);
  }
  for (const auto& [style, x] : {std::pair{"Plain", 0.0}, std::pair{"Bold", 20.0}}) {
    doc::Table t = test::sample_extras_table();
    t.insert = {x, 0, 0};
    t.style = style;
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t).has_value());
  }
  auto tags = dxf_write::tags(d, dxf::Version::R2018);
  // Leave out our own extended data of the tables.
  std::vector<dxf::Tag> foreign;
  bool in_table = false, ours = false;
  for (const dxf::Tag& t : tags) {
    const auto s = t.value.text_if();
    if (t.code == 0) in_table = s && *s == "ACAD_TABLE", ours = false;
    if (in_table && t.code == 1001) ours = s && *s == "KAVREL";
    if (!ours) foreign.push_back(t);
  }
  dxf::Tag* first = handle_group(foreign, "ACAD_TABLE", 0);
  dxf::Tag* second = handle_group(foreign, "ACAD_TABLE", 1);
  ASSERT_TRUE(first && second);
  second->value = dxf::Value::make_text(first->str());
  const doc::Drawing back = read_bytes(bytes_of(foreign, kForms[2]));
  std::vector<std::pair<double, std::string>> styles;
  for (const auto& e : back.model->iter()) {
    if (const auto* t = e->kind.get_if<doc::Table>()) styles.emplace_back(t->insert.x, t->style);
  }
  std::sort(styles.begin(), styles.end());
  EXPECT_EQ(styles, (std::vector<std::pair<double, std::string>>{{0.0, "Plain"}, {20.0, "Bold"}}));
}

const doc::MLeader* mleader_on(const doc::EntityStore& s, std::string_view layer) {
  for (const auto& e : s.iter()) {
    if (e->common.layer == layer) return e->kind.get_if<doc::MLeader>();
  }
  return nullptr;
}

// Multileaders under one handle in the file (two in model space, one in a
// block) each get their own style and attribute values.
TEST(CodecsFiles, MultileadersWithARepeatedHandleKeepTheirReferences) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (const char* name : {"One", "Two", "Three"}) {
    doc::MLeaderStyle st;
    st.name = name;
    d.mleader_styles.mut().push_back(st);
  }
  doc::Block mark = doc::Block::named("MARK");
  doc::Entity def;
  def.handle = *d.take_handle();
  doc::Attrib a;
  a.tag = "NUM";
  a.text.insert = {1, 1, 0};
  a.text.height = 0.5;
  def.kind = doc::EntityKind(a);
  mark.entities.push(std::move(def));
  d.blocks.mut().emplace("MARK", make_cow<doc::Block>(std::move(mark)));

  const auto leader = [](std::string style, std::string value) {
    doc::MLeader m;
    m.leaders = {{{0, 0, 0}, {5, 5, 0}}};
    m.landing = {5, 5, 0};
    m.dogleg = 1;
    m.arrow_size = 0.2;
    m.style = std::move(style);
    doc::Insert ins;
    ins.block = "MARK";
    ins.insert = {8, 5, 0};
    doc::Attrib v;
    v.tag = "NUM";
    v.text.value = std::move(value);
    ins.attribs = {v};
    m.block = ins;
    return m;
  };
  doc::Common one;
  one.layer = "ONE";
  doc::Common two;
  two.layer = "TWO";
  ASSERT_TRUE(d.add(doc::Space::model(), one, leader("One", "1")).has_value());
  ASSERT_TRUE(d.add(doc::Space::model(), two, leader("Two", "2")).has_value());
  doc::Block holder = doc::Block::named("HOLDER");
  doc::Entity in_block;
  in_block.handle = *d.take_handle();
  in_block.common.layer = "THREE";
  in_block.kind = leader("Three", "3");
  holder.entities.push(std::move(in_block));
  d.blocks.mut().emplace("HOLDER", make_cow<doc::Block>(std::move(holder)));

  auto tags = dxf_write::tags(d, dxf::Version::R2018);
  dxf::Tag* first = handle_group(tags, "MULTILEADER", 0);
  ASSERT_NE(first, nullptr);
  const std::string h = first->str();
  for (std::size_t n = 1; n < 3; ++n) {
    dxf::Tag* other = handle_group(tags, "MULTILEADER", n);
    ASSERT_NE(other, nullptr);
    other->value = dxf::Value::make_text(h);
  }
  const doc::Drawing back = read_bytes(bytes_of(tags, kForms[2]));
  const auto& held = back.block("HOLDER");
  ASSERT_TRUE(held);
  const std::pair<const doc::MLeader*, std::string> cases[] = {
      {mleader_on(*back.model, "ONE"), "1"}, {mleader_on(*back.model, "TWO"), "2"},
      {mleader_on(held->entities, "THREE"), "3"}};
  const char* styles[] = {"One", "Two", "Three"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(styles[i]);
    const doc::MLeader* m = cases[i].first;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->style, styles[i]);
    ASSERT_TRUE(m->block.has_value());
    ASSERT_EQ(m->block->attribs.size(), 1u);
    EXPECT_EQ(m->block->attribs[0].text.value, cases[i].second);
  }
}

// [SECTION] Regions

doc::HatchLoop square_loop(double x, double size, bool outer) {
  doc::HatchLoop l;
  for (const Vec2 p : {Vec2{x, 0}, Vec2{x + size, 0}, Vec2{x + size, size}, Vec2{x, size}}) {
    l.vertices.push_back({p, 0, 0, 0});
  }
  l.outer = outer;
  return l;
}

std::size_t count_kind(const doc::EntityStore& s, doc::KindId id) {
  std::size_t n = 0;
  for (const auto& e : s.iter()) n += e->kind.id() == id ? 1 : 0;
  return n;
}

// Removes the n-th record of that type (its 0 group up to the next).
void remove_record(std::vector<dxf::Tag>& tags, std::string_view type, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const auto s = tags[i].value.text_if();
    if (tags[i].code != 0 || !s || *s != type || seen++ != n) continue;
    std::size_t end = i + 1;
    while (end < tags.size() && tags[end].code != 0) ++end;
    tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(i), tags.begin() + static_cast<std::ptrdiff_t>(end));
    return;
  }
}

TEST(CodecsFiles, RegionPartsWithoutTheirRegionStayPolylines) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Region r;
  r.loops = {square_loop(0, 10, true), square_loop(2, 2, false), square_loop(6, 2, false)};
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
  auto tags = dxf_write::tags(d, dxf::Version::R2018);
  {
    const doc::Drawing whole = read_bytes(bytes_of(tags, kForms[2]));
    EXPECT_EQ(count_kind(*whole.model, doc::KindId::Region), 1u);
    EXPECT_EQ(count_kind(*whole.model, doc::KindId::LwPolyline), 0u);
  }
  // Another program deleted the polyline that carried the region.
  remove_record(tags, "LWPOLYLINE", 0);
  const doc::Drawing back = read_bytes(bytes_of(tags, kForms[2]));
  EXPECT_EQ(count_kind(*back.model, doc::KindId::Region), 0u);
  EXPECT_EQ(count_kind(*back.model, doc::KindId::LwPolyline), 2u);
  for (const auto& e : back.model->iter()) {
    const auto* pl = e->kind.get_if<doc::LwPolyline>();
    ASSERT_NE(pl, nullptr);
    EXPECT_TRUE(pl->closed);
    EXPECT_EQ(pl->vertices.size(), 4u);
  }
  // Saved again, they stay polylines.
  const doc::Drawing again = reread(back, kForms[2]);
  EXPECT_EQ(count_kind(*again.model, doc::KindId::LwPolyline), 2u);
}

// A part that follows another entity, not its region, is no part of it.
TEST(CodecsFiles, RegionPartsAfterOtherEntitiesStayPolylines) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Region r;
  r.loops = {square_loop(0, 10, true), square_loop(2, 2, false)};
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
  auto tags = dxf_write::tags(d, dxf::Version::R2018);
  // Move the part record to the front of the entities.
  std::size_t part = 0;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const auto s = tags[i].value.text_if();
    if (tags[i].code == 0 && s && *s == "LWPOLYLINE" && seen++ == 1) part = i;
  }
  ASSERT_GT(part, 0u);
  std::size_t end = part + 1;
  while (tags[end].code != 0) ++end;
  std::vector<dxf::Tag> rec(tags.begin() + static_cast<std::ptrdiff_t>(part), tags.begin() + static_cast<std::ptrdiff_t>(end));
  tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(part), tags.begin() + static_cast<std::ptrdiff_t>(end));
  std::size_t at = 0;
  seen = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const auto s = tags[i].value.text_if();
    if (tags[i].code == 0 && s && *s == "LWPOLYLINE") {
      at = i;
      break;
    }
  }
  ASSERT_GT(at, 0u);
  tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), rec.begin(), rec.end());
  const doc::Drawing back = read_bytes(bytes_of(tags, kForms[2]));
  EXPECT_EQ(count_kind(*back.model, doc::KindId::Region), 1u);
  EXPECT_EQ(count_kind(*back.model, doc::KindId::LwPolyline), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
