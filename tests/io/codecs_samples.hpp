// Sample objects of every kind the complex-object codecs carry, and a
// drawing that holds them all in model space and in a block, for the codec
// tests that write and read whole files.
#pragma once

#include <string>
#include <vector>

#include "base/cow.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/region.hpp"
#include "doc/table.hpp"
#include "doc/table_break.hpp"
#include "doc/table_style.hpp"
#include "doc/text.hpp"

namespace kavrel::io::test {

// Three vertices, closed, with gaps on two elements (none reaching past its
// segment's end, which would come back as reaching on without end).
inline doc::MLine sample_mline() {
  doc::MLine ml;
  ml.style = "TWO";
  ml.def.name = "TWO";
  ml.vertices = {{{0, 0, 0}, {{0, 1, 2}, {1, 3, 5}}}, {{10, 0, 0}, {}}, {{10, 10, 0}, {{1, 0, 4}}}};
  ml.closed = true;
  return ml;
}

// Two leaders and a text content, or a block content of MARK with its NUM
// attribute.
inline doc::MLeader sample_mleader(bool block) {
  doc::MLeader m;
  m.leaders = {{{0, 0, 0}, {5, 5, 0}}, {{0, 10, 0}, {5, 5, 0}}};
  m.landing = {5, 5, 0};
  m.dogleg = 1;
  m.arrow_size = 0.2;
  if (block) {
    doc::Insert ins;
    ins.block = "MARK";
    ins.insert = {8, 5, 0};
    ins.scale = {2, 2, 2};
    doc::Attrib a;
    a.tag = "NUM";
    a.text.value = "7";
    ins.attribs = {a};
    m.block = ins;
  } else {
    doc::MText t;
    t.contents = "Note";
    t.insert = {7, 5, 0};
    t.height = 0.25;
    t.attach = 5;
    m.text = t;
  }
  return m;
}

// An outer loop with a bulge and one hole.
inline doc::Region sample_region() {
  doc::Region r;
  doc::HatchLoop a;
  a.vertices = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0.5, 0, 0}, {{10, 10}, 0, 0, 0}};
  a.outer = true;
  doc::HatchLoop b;
  b.vertices = {{{2, 2}, 0, 0, 0}, {{3, 2}, 0, 0, 0}, {{3, 3}, 0, 0, 0}};
  r.loops = {a, b};
  return r;
}

// A table of style Plain with row styles, a styled cell, formulas, breaks
// and a data link.
inline doc::Table sample_extras_table() {
  doc::Table t;
  t.col_widths = {2, 3};
  t.row_heights = {0.5, 0.5};
  t.cells.assign(2, std::vector<doc::TableCell>(2));
  t.cells[0][0].text = "Item";
  t.cells[1][0].style = "Money";
  t.cells[1][1].formula = "=A2*2";
  t.style = "Plain";
  t.row_styles = {"Data", "Money"};
  doc::TableBreak br;
  br.heights = {1, 2};
  t.breaks = br;
  t.data_link = doc::DataLink{"prices.csv", 1};
  return t;
}

// Plain, with a custom Money cell style and a taller Title.
inline doc::TableStyle sample_table_style() {
  doc::TableStyle st;
  st.name = "Plain";
  doc::CellStyle cs;
  cs.name = "Money";
  cs.fill = doc::Color::from_index(3);
  st.set_cell_style(cs);
  doc::CellStyle title;
  title.name = "Title";
  title.text_height = 0.7;
  st.set_cell_style(title);
  return st;
}

// Every kind above and a clipped image, each in model space and in the
// block HOLDER; the styles they name; the block MARK with its attribute
// definition.
inline doc::Drawing every_codec_kind() {
  doc::Drawing d = doc::Drawing::new_imperial();
  d.table_styles.mut().push_back(sample_table_style());
  doc::MLineStyle two;
  two.name = "TWO";
  d.mline_styles.mut().push_back(two);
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
  doc::Image im;
  im.size = {10, 10};
  im.u = {1, 0, 0};
  im.v = {0, 1, 0};
  im.path = "a.png";
  im.name = "a";
  im.clip = {{0, 0}, {5, 0}, {5, 5}};
  im.clipping = true;
  const std::vector<doc::EntityKind> kinds = {im, sample_mline(), sample_mleader(false), sample_mleader(true),
                                              sample_region(), sample_extras_table()};
  doc::Block holder = doc::Block::named("HOLDER");
  for (const doc::EntityKind& k : kinds) {
    (void)d.add(doc::Space::model(), doc::Common{}, k);
    doc::Entity e;
    e.handle = *d.take_handle();
    e.kind = k;
    holder.entities.push(std::move(e));
  }
  d.blocks.mut().emplace("HOLDER", make_cow<doc::Block>(std::move(holder)));
  return d;
}

}  // namespace kavrel::io::test
