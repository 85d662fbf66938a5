// Table layout (cell styles, merges, borders joined along grid lines, text
// anchors), broken tables part by part, and drawing the result.
#include "render/table.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "base/ascii.hpp"
#include "doc/drawing.hpp"
#include "doc/table.hpp"
#include "doc/table_geom.hpp"
#include "fonts/place.hpp"
#include "render/dispatch.hpp"
#include "render/lookups.hpp"
#include "render/text.hpp"

namespace kavrel::render::table {
namespace {

// Returns a view into `s`, so it lives no longer than the string passed in. A name of blanks alone
// comes back empty, which callers take as "no style named".
std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Folds ASCII letters only. Used as the key of `by_name` in layout, so "DATA" and "Data" share one
// entry.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

double at(const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0; }

// A cell that is drawn, with its span already cut to the grid. `style` indexes layout's `styles`;
// the anchor's own index in `anchors` is what the `owner` grid stores.
struct Anchor {
  std::size_t row, col, rows, cols, style;
};

// In `owner`, a position no anchor has claimed; in shared_border, also the outside of the table.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Only the last line is tried for joining, so callers must walk a grid line from end to end. The
// exact comparison of points holds because neighbouring segments compute their common corner from
// the same edge values. The bound on the cross product grows with both lengths, and its +1 keeps
// it above zero for very short segments.
void add_line(std::vector<TableLine>& lines, Vec2 a, Vec2 b, const doc::CellBorder& border) {
  if (!lines.empty()) {
    TableLine& last = lines.back();
    const Vec2 d1 = last.end - last.start, d2 = b - a;
    if (last.end == a && last.color == border.color && last.lineweight == border.lineweight &&
        std::fabs(d1.cross(d2)) <= (d1.length() * d2.length() + 1) * 1e-12) {
      last.end = b;
      return;
    }
  }
  lines.push_back({a, b, border.color, border.lineweight});
}

}  // namespace

// Returned by value because the fallback is a local. Its text height is not zero, as layout
// divides by it.
doc::TableStyle table_style_of(const doc::Drawing& drawing, const doc::Table& table) {
  if (const doc::TableStyle* s = drawing.table_style(table.style)) return *s;
  doc::TableStyle s;
  s.name = "Standard";
  s.text_height = 0.18;
  s.margin = 0.06;
  s.title = true;
  s.header = true;
  s.cell_styles.clear();
  return s;
}

// Marks the positions hidden under another cell's merge; the merging cell itself stays false, so a
// 2 by 3 merge marks five. Past kMaxPositions the rows come back empty and must not be indexed by
// column: layout returns before asking in that case.
std::vector<std::vector<bool>> table_covered(const doc::Table& t) {
  const std::size_t rows = std::min(t.row_heights.size(), kMaxAxis);
  const std::size_t cols = std::min(t.col_widths.size(), kMaxAxis);
  if (static_cast<std::uint64_t>(rows) * cols > kMaxPositions) return std::vector<std::vector<bool>>(rows);
  std::vector<std::vector<bool>> out(rows, std::vector<bool>(cols, false));
  if (rows == 0 || cols == 0) return out;
  for (std::size_t r = 0; r < rows && r < t.cells.size(); ++r) {
    for (std::size_t c = 0; c < cols && c < t.cells[r].size(); ++c) {
      const auto& m = t.cells[r][c].merged;
      if (!m) continue;
      // A span of zero counts as one.
      const std::size_t rs = std::max<std::size_t>(m->first, 1), cs = std::max<std::size_t>(m->second, 1);
      const std::size_t r1 = std::min({r + rs, t.row_heights.size(), kMaxAxis});
      const std::size_t c1 = std::min({c + cs, t.col_widths.size(), kMaxAxis});
      for (std::size_t i = r; i < r1; ++i) {
        for (std::size_t j = c; j < c1; ++j) {
          if (i != r || j != c) out[i][j] = true;
        }
      }
    }
  }
  return out;
}

// Gives n + 1 running sums from 0. A missing or non-finite size counts as zero, so one bad value
// does not spoil the edges after it: 2, 3, NaN, 4 gives 0, 2, 5, 5, 9.
std::vector<double> edges(std::span<const double> values, std::size_t n) {
  std::vector<double> out(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = i < values.size() && std::isfinite(values[i]) ? values[i] : 0.0;
    out[i + 1] = out[i] + v;
  }
  return out;
}

// Works in passes: anchors with their styles and the `owner` grid first, then fills, border lines
// and texts, which all read them. Row edges are distances down from the insertion point, so they
// are subtracted from y0.
TableGeom layout(const doc::Drawing& drawing, const doc::Table& t) {
  TableGeom g;
  const doc::TableStyle style = table_style_of(drawing, t);
  const std::size_t cols = std::min(t.col_widths.size(), kMaxAxis);
  const std::size_t rows = std::min(t.row_heights.size(), kMaxAxis);
  if (rows == 0 || cols == 0) return g;
  const std::vector<double> ce = edges(t.col_widths, cols), re = edges(t.row_heights, rows);
  const double x0 = t.insert.x, y0 = t.insert.y;
  // A grid this large gets its outline only, before any array with an element per position is
  // allocated.
  if (static_cast<std::uint64_t>(rows) * cols > kMaxPositions) {
    const double w = ce[cols], h = re[rows];
    doc::CellBorder bb;
    bb.color = Color::by_block();
    bb.lineweight = Lineweight::by_block();
    const Vec2 p[] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 - h}, {x0, y0 - h}};
    for (std::size_t i = 0; i < 4; ++i) g.lines.push_back({p[i], p[(i + 1) % 4], bb.color, bb.lineweight});
    return g;
  }
  // The table's text height relative to its style's scales text and margins alike: 0.36 over 0.18
  // gives 2. A zero or non-finite height on either side falls back to 1.
  const double ratio = t.text_height / style.text_height;
  const double k = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
  const auto covered = table_covered(t);

  // One scaled copy for each distinct name, so equal indices mean the same style; shared_border
  // relies on that.
  std::vector<doc::CellStyle> styles;
  std::unordered_map<std::string, std::size_t> by_name;
  std::vector<std::size_t> owner(rows * cols, kNone);
  std::vector<Anchor> anchors;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (covered[r][c]) continue;
      // Null where the cell data is shorter than the row and column sizes. Such a position still
      // becomes an anchor, with fill and borders but no text.
      const doc::TableCell* cell = r < t.cells.size() && c < t.cells[r].size() ? &t.cells[r][c] : nullptr;
      std::size_t rs = 1, cs = 1;
      if (cell && cell->merged) {
        rs = std::max<std::size_t>(cell->merged->first, 1);
        cs = std::max<std::size_t>(cell->merged->second, 1);
      }
      // Keeps the span inside `owner`: four columns asked for at column 3 of 5 become two.
      rs = std::min(rs, rows - r);
      cs = std::min(cs, cols - c);
      // The cell's own style wins, then the row's, then the one its position implies. The header
      // is row 1 under a title and row 0 without one.
      std::string_view name;
      if (cell && !trim(cell->style).empty()) {
        name = trim(cell->style);
      } else if (r < t.row_styles.size() && !trim(t.row_styles[r]).empty()) {
        name = trim(t.row_styles[r]);
      } else if (r == 0 && t.title) {
        name = "Title";
      } else if (t.header && r == (t.title ? 1u : 0u)) {
        name = "Header";
      } else {
        name = "Data";
      }
      const std::string key = lower(name);
      auto it = by_name.find(key);
      if (it == by_name.end()) {
        doc::CellStyle cs_ = style.cell_style(name);
        cs_.text_height *= k;
        cs_.margin_h *= k;
        cs_.margin_v *= k;
        styles.push_back(std::move(cs_));
        it = by_name.emplace(key, styles.size() - 1).first;
      }
      const std::size_t index = anchors.size();
      for (std::size_t i = r; i < r + rs; ++i) {
        for (std::size_t j = c; j < c + cs; ++j) {
          // Where merges overlap, the earlier anchor keeps the position.
          if (owner[i * cols + j] == kNone) owner[i * cols + j] = index;
        }
      }
      anchors.push_back({r, c, rs, cs, it->second});
    }
  }
  for (const Anchor& a : anchors) {
    const doc::CellStyle& s = styles[a.style];
    if (!s.fill) continue;
    const double l = x0 + at(ce, a.col), r = x0 + at(ce, a.col + a.cols);
    const double top = y0 - at(re, a.row), bottom = y0 - at(re, a.row + a.rows);
    g.fills.push_back({{Vec2{l, bottom}, Vec2{r, bottom}, Vec2{r, top}, Vec2{l, top}}, *s.fill});
  }
  auto own = [&](std::size_t r, std::size_t c) { return owner[r * cols + c]; };
  // The border between the cells of anchors a (before) and b (after), either
  // of which may be outside the table: inside a style its inside border,
  // between two styles b's near side shown only where both sides show.
  using Side = doc::CellBorder doc::CellBorders::*;
  // `a` and `b` must not both be kNone, since one of them is then used as an index; the loops
  // below ensure it by skipping equal owners first.
  auto shared_border = [&](std::size_t a, std::size_t b, Side inside, Side a_side, Side b_side) {
    if (a == kNone) return styles[anchors[b].style].borders.*b_side;
    if (b == kNone) return styles[anchors[a].style].borders.*a_side;
    const doc::CellStyle& sa = styles[anchors[a].style];
    const doc::CellStyle& sb = styles[anchors[b].style];
    // Compares styles, not anchors: two separate cells of one style have its inside border between
    // them.
    if (anchors[a].style == anchors[b].style) return sb.borders.*inside;
    doc::CellBorder border = sb.borders.*b_side;
    border.visible = (sa.borders.*a_side).visible && (sb.borders.*b_side).visible;
    return border;
  };
  // Horizontal lines, top to bottom.
  for (std::size_t i = 0; i <= rows; ++i) {
    // Walks along the grid line so that add_line can join neighbouring segments.
    for (std::size_t j = 0; j < cols; ++j) {
      const std::size_t a = i == 0 ? kNone : own(i - 1, j);
      const std::size_t b = i == rows ? kNone : own(i, j);
      // The same anchor on both sides means the inside of a merged cell, which gets no line.
      if (a == b) continue;
      const doc::CellBorder border = shared_border(a, b, &doc::CellBorders::inside_h, &doc::CellBorders::bottom, &doc::CellBorders::top);
      if (!border.visible) continue;
      add_line(g.lines, {x0 + ce[j], y0 - re[i]}, {x0 + ce[j + 1], y0 - re[i]}, border);
    }
  }
  // Vertical lines, left to right.
  for (std::size_t i = 0; i <= cols; ++i) {
    for (std::size_t j = 0; j < rows; ++j) {
      const std::size_t a = i == 0 ? kNone : own(j, i - 1);
      const std::size_t b = i == cols ? kNone : own(j, i);
      if (a == b) continue;
      const doc::CellBorder border = shared_border(a, b, &doc::CellBorders::inside_v, &doc::CellBorders::right, &doc::CellBorders::left);
      if (!border.visible) continue;
      add_line(g.lines, {x0 + ce[i], y0 - re[j]}, {x0 + ce[i], y0 - re[j + 1]}, border);
    }
  }
  for (const Anchor& a : anchors) {
    if (a.row >= t.cells.size() || a.col >= t.cells[a.row].size()) continue;
    const doc::TableCell& cell = t.cells[a.row][a.col];
    if (cell.text.empty()) continue;
    const doc::CellStyle& s = styles[a.style];
    // Alignment 0 is read as 1 and anything above 9 as 9. For 6, `colc` is 2 and `rowc` is 1:
    // right, middle.
    const std::uint8_t al = std::clamp<std::uint8_t>(s.align == 0 ? 1 : s.align, 1, 9);
    const int colc = (al - 1) % 3, rowc = (al - 1) / 3;
    const double l = at(ce, a.col), r = at(ce, a.col + a.cols);
    // Distances down from the insertion point here, not y coordinates as in the fills above.
    const double top = at(re, a.row), bottom = at(re, a.row + a.rows);
    const double x = colc == 0 ? l + s.margin_h : colc == 1 ? (l + r) / 2 : r - s.margin_h;
    const double down = rowc == 0 ? top + s.margin_v : rowc == 1 ? (top + bottom) / 2 : bottom - s.margin_v;
    // A cell's own height is taken as it is; only the style's height carries the factor `k`.
    const double height = cell.text_height ? *cell.text_height : s.text_height;
    g.texts.push_back({s.text_style, cell.text, a.row, a.col, x0 + x, y0 - down, height, s.text_color, al});
  }
  return g;
}

namespace {

// Makes a table of its own from the part's rows, so layout needs no knowledge of parts. Title and
// header are switched off and each row's style is written out instead, because a row's place in
// the part no longer tells its role: source row 0 stays "Title" wherever it lands.
doc::Table part_table(const doc::Table& t, const doc::TablePart& part) {
  doc::Table p;
  p.col_widths = t.col_widths;
  p.style = t.style;
  p.text_height = t.text_height;
  p.insert = {part.origin.x, part.origin.y, t.insert.z};
  p.title = false;
  p.header = false;
  const std::size_t ncols = t.col_widths.size();
  for (const std::uint64_t src : part.rows) {
    // A source row past the end becomes a row of zero height with empty cells.
    p.row_heights.push_back(src < t.row_heights.size() ? t.row_heights[src] : 0.0);
    std::vector<doc::TableCell> row = src < t.cells.size() ? t.cells[src] : std::vector<doc::TableCell>{};
    row.resize(ncols);
    p.cells.push_back(std::move(row));
    std::string style;
    if (src < t.row_styles.size() && !trim(t.row_styles[src]).empty()) {
      style = std::string(trim(t.row_styles[src]));
    } else if (src == 0 && t.title) {
      style = "Title";
    } else if (t.header && src == (t.title ? 1u : 0u)) {
      style = "Header";
    } else {
      style = "Data";
    }
    p.row_styles.push_back(std::move(style));
  }
  for (std::size_t j = 0; j < p.cells.size(); ++j) {
    for (doc::TableCell& cell : p.cells[j]) {
      if (!cell.merged) continue;
      // A merge reaches only over rows that still follow one another in this part. With part rows
      // 0, 5, 6, 9, a merge of four rows starting at source row 5 is cut to two, as 9 is not 7.
      std::uint32_t rs = cell.merged->first;
      if (rs >= 2) {
        std::uint32_t run = 1;
        while (run < rs && j + run < part.rows.size() && part.rows[j + run] == part.rows[j] + run) ++run;
        rs = run;
      }
      cell.merged->first = rs;
      // A merge left with one row but several columns is kept.
      if (rs <= 1 && cell.merged->second <= 1) cell.merged.reset();
    }
  }
  return p;
}

}  // namespace

TableGeom table_geometry(const doc::Drawing& drawing, const doc::Table& t) {
  const std::vector<doc::TablePart> parts = doc::parts(t);
  if (parts.size() < 2) return layout(drawing, t);
  TableGeom out;
  for (const doc::TablePart& part : parts) {
    // Each part is laid out into its own geometry, so border lines are not joined across parts.
    TableGeom g = layout(drawing, part_table(t, part));
    out.fills.insert(out.fills.end(), g.fills.begin(), g.fills.end());
    out.lines.insert(out.lines.end(), g.lines.begin(), g.lines.end());
    for (TableText& text : g.texts) {
      // Layout numbered the rows within the part; this turns them back into rows of the source
      // table.
      text.row = text.row < part.rows.size() ? part.rows[text.row] : text.row;
      out.texts.push_back(std::move(text));
    }
  }
  return out;
}

void draw(Builder& b, const Ctx& ctx, const doc::Table& t, const Ink& entity_ink, float width) {
  const TableGeom g = table_geometry(*ctx.drawing, t);
  auto ink_of = [&](const Color& c) {
    // Both kinds take the ink resolved for the table entity.
    if (c.kind() == Color::Kind::ByLayer || c.kind() == Color::Kind::ByBlock) return entity_ink;
    return ink(c, Color::from_index(7), Color::from_index(7));
  };
  if (b.options.fill) {
    for (const TableFill& f : g.fills) {
      const Vec2 tri[] = {f.corners[0], f.corners[1], f.corners[2], f.corners[0], f.corners[2], f.corners[3]};
      b.tris(ctx, ink_of(f.color), tri);
    }
  }
  const double lwdefault = b.lookups().lwdefault_mm;
  for (const TableLine& l : g.lines) {
    // The entity's width stands for by-layer and by-block lines; the other kinds replace it.
    float w = width;
    switch (l.lineweight.kind()) {
      case Lineweight::Kind::ByLayer:
      case Lineweight::Kind::ByBlock:
        break;
      case Lineweight::Kind::Default:
        w = static_cast<float>(lwdefault);
        break;
      case Lineweight::Kind::Mm100:
        // Stored in hundredths: 25 gives 0.25.
        w = static_cast<float>(l.lineweight.width() / 100.0);
        break;
    }
    // Must come after the switch, so that it overrides whichever width was chosen.
    if (!b.options.lineweights) w = 0;
    const Vec2 pts[] = {l.start, l.end};
    b.polyline(ctx, ink_of(l.color), pts, w);
  }
  if (!b.options.text) return;
  const doc::Drawing& d = *ctx.drawing;
  for (const TableText& tt : g.texts) {
    const doc::TextStyle ts = text_style(d, tt.style);
    fonts::TextPlacement p;
    // Layout gives a single point, already moved in by the margins; the alignments below decide on
    // which side of it the text lies.
    p.align = Vec2{tt.x, tt.y};
    p.insert = Vec2{tt.x, tt.y};
    p.height = tt.height;
    p.width_factor = ts.width_factor;
    p.oblique = ts.oblique;
    // Cell attachment 1-9: top, middle, bottom rows of left, centre, right.
    p.valign = tt.align <= 3 ? fonts::VAlign::Top : tt.align <= 6 ? fonts::VAlign::Middle : fonts::VAlign::Bottom;
    const int colc = (tt.align - 1) % 3;
    // The centre column uses Middle for attachment 5 alone; 2 and 8 use Center with their top or
    // bottom alignment.
    p.halign = colc == 0   ? fonts::HAlign::Left
               : colc == 2 ? fonts::HAlign::Right
                           : (tt.align == 5 ? fonts::HAlign::Middle : fonts::HAlign::Center);
    draw_placed(b, ctx, ink_of(tt.color), b.lookups_mut().font(ts.font), tt.text, p, width);
  }
}

}  // namespace kavrel::render::table
