// ACAD_TABLE records. The grid size comes from the file and is checked
// against the cells the record really holds before any cell is built: a
// table never has more than 10,000 rows or columns or 1,000,000 cells, and
// more than 10,000 cells only when the record carries that many.
#include "io/dxf_read/table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "io/codecs/dxf_table.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

constexpr std::int64_t kMaxSide = 10000;
constexpr std::uint64_t kMaxCells = 1000000;
constexpr std::uint64_t kCellsWithoutProof = 10000;

bool text_is(const dxf::Tag& t, std::string_view s) {
  const auto v = t.value.text_if();
  return v && *v == s;
}

std::vector<double> sizes(const T& head, std::int32_t code, std::size_t n, double pad) {
  std::vector<double> out;
  out.reserve(n);
  for (const dxf::Tag& t : head.tags()) {
    if (t.code != code) continue;
    if (out.size() >= n) break;
    const double v = t.f64();
    out.push_back(std::isfinite(v) && v > 0 ? v : 0.27);
  }
  out.resize(n, pad);
  return out;
}

// A cell, whether its 173 group flags it as part of a merge, and the span
// its 175 and 176 groups give.
using Span = std::pair<std::uint32_t, std::uint32_t>;

doc::TableCell cell(std::span<const dxf::Tag> g, bool& covered, std::optional<Span>& span) {
  doc::TableCell c;
  const dxf::Tag* one = nullptr;
  for (const dxf::Tag& t : g) {
    if (t.code == 2 || t.code == 3) c.text += t.str();
    if (t.code == 1 && one == nullptr) one = &t;
  }
  if (one) c.text += one->str();
  // The cell's own text height stands among its format groups, before any
  // value data (where 140 may be a number the cell holds).
  for (const dxf::Tag& t : g) {
    if (t.code == 300 || t.code == 301) break;
    if (t.code != 140) continue;
    const double h = t.f64();
    if (std::isfinite(h) && h > 0) c.text_height = h;
    break;
  }
  const T r(g);
  covered = r.has(173) && r.i64(173) != 0;
  if (r.has(176) && r.has(175)) {
    const std::int64_t rows = r.i64(176);
    const std::int64_t cols = r.i64(175);
    const bool fit = rows > 0 && cols > 0 && rows <= UINT32_MAX && cols <= UINT32_MAX;
    if (fit && !(rows == 1 && cols == 1)) {
      span = Span{static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(cols)};
    }
  }
  if (covered) c.merged = span;
  return c;
}

// One number per grid position (sides are at most kMaxSide).
constexpr std::uint64_t kCellStride = 1 << 16;
std::uint64_t cell_index(std::uint64_t row, std::uint64_t col) { return row * kCellStride + col; }

// Sizes that no drawn table holds side by side: a damaged record (a width
// of 1e-322 beside one of 5e154), not a drawing.
constexpr double kMostSizeRatio = 1e9;
// How far a direction's length may be from 1 (other programs write it
// with six or so digits).
constexpr double kUnitSlack = 1e-4;

// The part of the record from its AcDbTable marker on (the whole record
// without one).
std::span<const dxf::Tag> table_part(std::span<const dxf::Tag> tags) {
  std::size_t start = 0;
  while (start < tags.size() && !(tags[start].code == 100 && text_is(tags[start], "AcDbTable"))) ++start;
  return start < tags.size() ? tags.subspan(start) : tags;
}

// Whether the first n sizes of `code` can lay out a grid: each finite and
// not negative, the largest within kMostSizeRatio of the smallest that is
// not zero (a zero or missing size takes the default).
bool sizes_usable(const T& head, std::int32_t code, std::int64_t n) {
  std::int64_t seen = 0;
  double least = std::numeric_limits<double>::infinity();
  double most = 0;
  for (const dxf::Tag& t : head.tags()) {
    if (t.code != code) continue;
    if (seen++ >= n) break;
    const double v = t.f64();
    if (!std::isfinite(v) || v < 0) return false;
    if (v == 0) continue;
    least = std::min(least, v);
    most = std::max(most, v);
  }
  return most == 0 || most <= least * kMostSizeRatio;
}

}  // namespace

std::optional<std::string_view> table_fault(std::span<const dxf::Tag> tags) {
  const std::span<const dxf::Tag> part = table_part(tags);
  std::size_t first171 = 0;
  while (first171 < part.size() && part[first171].code != 171) ++first171;
  const T head(part.first(first171));
  const std::int64_t rows = head.i64(91);
  const std::int64_t cols = head.i64(92);
  if (!sizes_usable(head, 142, std::clamp<std::int64_t>(cols, 0, kMaxSide))) return "its column widths are not usable";
  if (!sizes_usable(head, 141, std::clamp<std::int64_t>(rows, 0, kMaxSide))) return "its row heights are not usable";
  if (head.has(11) || head.has(21)) {
    const geom::Vec3 dir = head.p(11);
    const double length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!(std::fabs(length - 1) <= kUnitSlack)) return "its direction is not a unit vector";
  }
  if (rows <= 0) return "it has no rows";
  if (cols <= 0) return "it has no columns";
  return std::nullopt;
}

doc::Table table(std::span<const dxf::Tag> tags) {
  const std::span<const dxf::Tag> part = table_part(tags);

  std::size_t first171 = 0;
  while (first171 < part.size() && part[first171].code != 171) ++first171;
  const T head(part.first(first171));
  std::size_t cell_end = first171;
  std::uint64_t count171 = 0;
  for (std::size_t i = first171; i < part.size(); ++i) {
    if (part[i].code == 171) ++count171;
  }
  if (first171 < part.size()) {
    cell_end = first171 + 1;
    while (cell_end < part.size() && part[cell_end].code < 1000) ++cell_end;
  }

  std::int64_t rows = std::clamp<std::int64_t>(head.i64(91), 0, kMaxSide);
  std::int64_t cols = std::clamp<std::int64_t>(head.i64(92), 0, kMaxSide);
  const auto n = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols);
  if (n > kMaxCells || (n > kCellsWithoutProof && count171 < n)) {
    rows = 0;
    cols = 0;
  }

  doc::Table t;
  t.insert = T(tags).p(10);
  t.row_heights = sizes(head, 141, static_cast<std::size_t>(rows), 0.27);
  t.col_widths = sizes(head, 142, static_cast<std::size_t>(cols), 2.5);

  // The cells in file order, each from its 171 group to the next.
  const std::span<const dxf::Tag> range = part.subspan(first171, cell_end - first171);
  std::size_t at = 0;
  std::unordered_set<std::uint64_t> flagged;
  std::vector<std::pair<std::uint64_t, Span>> unflagged;
  t.cells.resize(static_cast<std::size_t>(rows));
  for (auto& row : t.cells) {
    const auto ri = static_cast<std::uint64_t>(&row - t.cells.data());
    row.reserve(static_cast<std::size_t>(cols));
    for (std::int64_t j = 0; j < cols; ++j) {
      while (at < range.size() && range[at].code != 171) ++at;
      if (at >= range.size()) {
        row.emplace_back();
        continue;
      }
      std::size_t stop = at + 1;
      while (stop < range.size() && range[stop].code != 171) ++stop;
      bool covered = false;
      std::optional<Span> span;
      row.push_back(cell(range.subspan(at + 1, stop - at - 1), covered, span));
      if (covered) flagged.insert(cell_index(ri, row.size() - 1));
      if (!covered && span) unflagged.emplace_back(cell_index(ri, row.size() - 1), *span);
      at = stop;
    }
  }
  // Other programs flag only the cells a merge covers, not the one that
  // spans them: a span whose covered cells are all flagged is a merge.
  for (const auto& [at_cell, span] : unflagged) {
    const std::uint64_t r0 = at_cell / kCellStride, c0 = at_cell % kCellStride;
    if (r0 + span.first > t.cells.size() || c0 + span.second > static_cast<std::uint64_t>(cols)) continue;
    bool confirmed = true;
    for (std::uint64_t r = r0; r < r0 + span.first && confirmed; ++r) {
      for (std::uint64_t c = c0; c < c0 + span.second && confirmed; ++c) {
        confirmed = (r == r0 && c == c0) || flagged.contains(cell_index(r, c));
      }
    }
    if (confirmed) t.cells[r0][c0].merged = span;
  }

  const std::span<const dxf::Tag> x = dxf_ext::xdata(tags, "KAVREL");
  std::size_t mark = 0;
  while (mark < x.size() && !(x[mark].code == 1000 && text_is(x[mark], "TABLE"))) ++mark;
  if (mark < x.size()) {
    std::vector<std::int64_t> flags;
    std::optional<double> height;
    std::optional<std::string> style;
    for (std::size_t i = mark + 1; i < x.size(); ++i) {
      if (x[i].code == 1070 && flags.size() < 2) flags.push_back(x[i].value.as_i64());
      if (x[i].code == 1040 && !height) height = x[i].f64();
      if (x[i].code == 1000 && !style) style = x[i].str();
    }
    t.title = !flags.empty() && flags[0] != 0;
    t.header = flags.size() > 1 && flags[1] != 0;
    t.text_height = height && std::isfinite(*height) && *height > 0 ? *height : 0.18;
    t.style = style.value_or("Standard");
  } else {
    const auto full = std::pair{std::uint32_t{1}, static_cast<std::uint32_t>(cols)};
    t.title = cols > 1 && rows >= 1 && t.cells[0][0].merged == full;
    t.header = false;
    t.text_height = 0.18;
    t.style = "Standard";
  }
  dxf_table::read_table_xdata(tags, t);
  return t;
}

}  // namespace kavrel::io::dxf_read
