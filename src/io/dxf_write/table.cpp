// Tables: the ACAD_TABLE record with its cells and the program's private
// table data, the "*T" blocks holding each table's graphics, and the
// TABLESTYLE objects.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "io/codecs/dxf_table.hpp"
#include "io/dxf_write/parts.hpp"
#include "render/table.hpp"

namespace kavrel::io::dxf_write {

namespace {

// The row and column counts written to the record and the loops over heights, widths and cells
// share this cap, so the announced sizes match what follows: 12000 rows go out as 10000.
constexpr std::size_t kMaxAxis = 10000;

// Starts with the by-block colour. Fills and lines replace it with their own colour, while table
// text keeps it.
doc::Entity piece(const std::string& layer, doc::EntityKind kind) {
  doc::Entity e;
  e.common.layer = layer;
  e.common.color = doc::Color::by_block();
  e.kind = std::move(kind);
  return e;
}

// Visits model space, then the layouts, then the block definitions, passing over block entries
// that hold no block. This order decides which table gets which block name and handle.
template <class F>
void each_table(const doc::Drawing& d, F&& f) {
  const auto walk = [&f](const doc::EntityStore& s) {
    for (const doc::EntityRef& e : s.iter()) {
      if (const auto* t = e->kind.get_if<doc::Table>()) f(*e, *t);
    }
  };
  walk(*d.model);
  for (const doc::Layout& l : *d.layouts) walk(l.entities);
  for (const auto& [key, b] : *d.blocks) {
    if (b) walk(b->entities);
  }
}

// Pieces of at most 250 Unicode scalar values.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    std::size_t count = 0;
    while (j < text.size() && count < 250) {
      // The first byte is taken whatever it is, so the loop advances even on malformed text. The
      // continuation bytes after it belong to the same character, so a cut never splits one: 600
      // ASCII letters give pieces of 250, 250 and 100.
      ++j;
      while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
      ++count;
    }
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

// Must run before any table is written: table() looks up the block name and record handle stored
// here in ctx.tables, and writes nothing for a table without an entry.
void plan_tables(W& w, const doc::Drawing& d, Ctx& ctx, std::vector<GenBlock>& out) {
  if (!ctx.kinds.has(doc::KindId::Table)) return;
  std::uint64_t counter = 1;
  each_table(d, [&](const doc::Entity& e, const doc::Table& t) {
    // One block per handle value; a repeated handle keeps the entry made first.
    if (ctx.tables.contains(e.handle.value)) return;
    GenBlock b;
    b.flags = 1;
    // The counter runs on across all tables, and names the drawing already uses are skipped. With
    // *T1 and *T2 taken, the first table gets *T3 and the next search starts at *T4.
    do {
      b.name = "*T" + std::to_string(counter++);
    } while (d.block(b.name));
    b.record = w.take();
    ctx.tables.emplace(e.handle.value, std::make_pair(b.name, b.record));
    const render::table::TableGeom g = render::table::table_geometry(d, t);
    const std::string& layer = e.common.layer;
    // The ACAD_TABLE record is a block reference at the table's insertion
    // point, so its block holds the graphics relative to that point; drawn
    // where the table lies they would show twice as far from the origin.
    const double ox = std::isfinite(t.insert.x) ? t.insert.x : 0.0;
    const double oy = std::isfinite(t.insert.y) ? t.insert.y : 0.0;
    // With the insertion point at (100, 50), a corner at (110, 45) is stored as (10, -5), and the
    // reference moves it back.
    const auto at = [ox, oy](double x, double y) { return geom::Vec3{x - ox, y - oy, 0}; };
    for (const render::table::TableFill& f : g.fills) {
      doc::Entity s = piece(layer, doc::Solid{{{at(f.corners[0].x, f.corners[0].y), at(f.corners[1].x, f.corners[1].y),
                                                at(f.corners[2].x, f.corners[2].y),
                                                at(f.corners[3].x, f.corners[3].y)}}});
      s.common.color = f.color;
      b.entities.push_back(std::move(s));
    }
    for (const render::table::TableLine& l : g.lines) {
      doc::Entity s = piece(layer, doc::Line{at(l.start.x, l.start.y), at(l.end.x, l.end.y)});
      s.common.color = l.color;
      s.common.lineweight = l.lineweight;
      b.entities.push_back(std::move(s));
    }
    for (const render::table::TableText& tt : g.texts) {
      doc::MText m;
      m.insert = at(tt.x, tt.y);
      m.height = tt.height;
      m.attach = tt.align;
      m.style = tt.style;
      m.contents = tt.text;
      m.width = 0;
      m.rotation = 0;
      m.line_spacing = 1;
      b.entities.push_back(piece(layer, std::move(m)));
    }
    // The pieces get no handles here; blocks() assigns one to each entity whose handle is still 0.
    out.push_back(std::move(b));
  });
}

bool table(W& w, const doc::Entity& e, const doc::Table& t, std::string_view owner, bool paper, const Ctx& ctx) {
  const auto planned = ctx.tables.find(e.handle.value);
  // Leaves before the first group is written, so a refused table adds no partial record.
  if (planned == ctx.tables.end()) return false;
  const std::size_t rows = std::min(t.row_heights.size(), kMaxAxis);
  const std::size_t cols = std::min(t.col_widths.size(), kMaxAxis);
  common(w, "ACAD_TABLE", e, owner, paper);
  w.s(100, "AcDbBlockReference");
  w.s(2, planned->second.first);
  w.p(10, t.insert);
  w.s(100, "AcDbTable");
  w.i(280, 0);
  std::string style_handle = "0";
  // The first style stands in when no name matches t.style, ignoring ASCII case. The handle stays
  // "0" only when there are no styles.
  if (!ctx.table_styles.empty()) {
    style_handle = ctx.table_styles.front().second;
    for (const auto& [name, h] : ctx.table_styles) {
      if (ascii_iequals(name, t.style)) {
        style_handle = h;
        break;
      }
    }
  }
  w.s(342, style_handle);
  w.s(343, planned->second.second);
  w.p(11, {1, 0, 0});
  w.i(90, 0);
  w.i(91, static_cast<std::int64_t>(rows));
  w.i(92, static_cast<std::int64_t>(cols));
  for (const std::int32_t c : {93, 94, 95, 96}) w.i(c, 0);
  for (std::size_t r = 0; r < rows; ++r) w.f(141, t.row_heights[r]);
  if (cols > 0) {
    for (std::size_t c = 0; c < cols; ++c) w.f(142, t.col_widths[c]);
  }
  if (rows > 0 && cols > 0) {
    const std::vector<std::vector<bool>> covered = render::table::table_covered(t);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < cols; ++c) {
        // The cell grid may be smaller than the height and width lists. A missing cell is still
        // written, with empty text, because readers expect rows times columns cells.
        const doc::TableCell* cell = r < t.cells.size() && c < t.cells[r].size() ? &t.cells[r][c] : nullptr;
        const bool hidden = r < covered.size() && c < covered[r].size() && covered[r][c];
        std::optional<std::pair<std::uint32_t, std::uint32_t>> span;
        // A span of 1 by 1, or with a zero side, counts as no merge.
        if (cell && cell->merged && cell->merged->first >= 1 && cell->merged->second >= 1 &&
            !(cell->merged->first == 1 && cell->merged->second == 1)) {
          span = cell->merged;
        }
        w.i(171, 1);
        w.i(172, 0);
        // The span holds rows first, columns second, while 175 takes columns and 176 rows. A cell
        // merged over 2 rows and 3 columns writes 173=1, 175=3, 176=2; a cell covered by it writes
        // 1, 0, 0; a plain cell writes 0, 1, 1.
        w.i(173, hidden || span ? 1 : 0);
        w.i(174, 0);
        w.i(175, hidden ? 0 : (span ? std::min<std::uint32_t>(span->second, 32767) : 1));
        w.i(176, hidden ? 0 : (span ? std::min<std::uint32_t>(span->first, 32767) : 1));
        w.i(91, 0);
        w.i(178, 0);
        w.f(145, 0.0);
        if (cell && cell->text_height) w.f(140, *cell->text_height);
        std::vector<std::string> parts = pieces(cell ? std::string_view(cell->text) : std::string_view());
        // Empty text yields no pieces, yet parts.back() below needs one, and the cell still gets
        // its closing group 1.
        if (parts.empty()) parts.emplace_back();
        // Each piece guarded on its own: the reader undoes escapes group by group.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) w.s(2, guarded(parts[i]));
        w.s(1, guarded(parts.back()));
      }
    }
  }
  w.s(1001, "KAVREL");
  w.s(1000, "TABLE");
  // The two 1070 groups differ only by position: title first, then header.
  w.i(1070, t.title ? 1 : 0);
  w.i(1070, t.header ? 1 : 0);
  w.f(1040, t.text_height);
  // The name is kept as the table has it, even where the handle above fell back to another style.
  w.s(1000, t.style);
  for (std::string& s : dxf_table::table_xdata(t)) w.s(1000, std::move(s));
  return true;
}

// Entry i of ctx.table_styles is the handle of style i in the drawing, since build() fills it from
// the same list in order; the loop over the styles relies on that.
void table_styles(W& w, const doc::Drawing& d, const std::string& dict, const std::string& root, const Ctx& ctx) {
  w.s(0, "DICTIONARY");
  w.s(5, dict);
  w.s(330, root);
  w.s(100, "AcDbDictionary");
  w.i(281, 1);
  for (const auto& [name, h] : ctx.table_styles) {
    w.s(3, name);
    w.s(350, h);
  }
  const std::vector<doc::TableStyle>& styles = *d.table_styles;
  for (std::size_t i = 0; i < styles.size() && i < ctx.table_styles.size(); ++i) {
    const doc::TableStyle& st = styles[i];
    w.s(0, "TABLESTYLE");
    w.s(5, ctx.table_styles[i].second);
    w.group("ACAD_REACTORS", 330, dict);
    w.s(330, dict);
    w.s(100, "AcDbTableStyle");
    w.s(3, "");
    w.i(70, 0);
    w.i(71, 0);
    w.f(40, st.margin);
    w.f(41, st.margin);
    // Groups 280 and 281 say that a row is suppressed, so the flags are inverted: a shown title
    // writes 0.
    w.i(280, st.title ? 0 : 1);
    w.i(281, st.header ? 0 : 1);
    for (const std::string_view n : {"Data", "Header", "Title"}) {
      const doc::CellStyle cs = st.cell_style(n);
      // A text style the drawing lacks becomes Standard, which tables() adds to the STYLE table
      // when the drawing has none.
      const std::string ts = d.text_style(cs.text_style) ? cs.text_style : std::string("Standard");
      for (dxf::Tag& t : dxf_table::cell_type_tags(cs, ts)) w.add(t.code, std::move(t.value));
    }
    const std::vector<std::string> x = dxf_table::cell_styles_xdata(st);
    if (!x.empty()) {
      w.s(1001, "KAVREL");
      for (const std::string& s : x) w.s(1000, s);
    }
  }
}

}  // namespace kavrel::io::dxf_write
