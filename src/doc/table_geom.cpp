/*
 * Cuts a table into parts and derives its box, the cell under a point and its grip points from
 * them. part_rows decides which row indices each part holds, then parts places them one after
 * another from the insertion point. The other public functions build on parts, so they agree on
 * one layout. Parts grow right and down from their top-left corner, with y pointing up. Negative,
 * NaN or infinite sizes count as 0.
 */
#include "doc/table_geom.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace kavrel::doc {
namespace {

double usable(double v) noexcept { return std::isfinite(v) && v > 0 ? v : 0.0; }

double row_height(const Table& t, std::uint64_t row) noexcept {
  return row < t.row_heights.size() ? usable(t.row_heights[row]) : 0.0;
}

double rows_height(const Table& t, std::span<const std::uint64_t> rows) noexcept {
  double h = 0;
  for (std::uint64_t r : rows) h += row_height(t, r);
  return h;
}

double total_width(const Table& t) noexcept {
  double w = 0;
  for (double c : t.col_widths) w += usable(c);
  return w;
}

// The enabled flag alone does not break a table; some height must be usable. Enabled with height 0
// and heights {0, -3} still gives one part.
bool is_broken(const Table& t) noexcept {
  if (!t.breaks || !t.breaks->enabled) return false;
  if (usable(t.breaks->height) > 0) return true;
  return std::any_of(t.breaks->heights.begin(), t.breaks->heights.end(), [](double h) { return usable(h) > 0; });
}

// The rows of every part, before placement.
std::vector<std::vector<std::uint64_t>> part_rows(const Table& t) {
  const std::size_t n = t.row_heights.size();
  const std::size_t cap = std::min(n, kTableRowCap);
  auto single = [&] {
    std::vector<std::uint64_t> rows(cap);
    for (std::size_t i = 0; i < cap; ++i) rows[i] = i;
    return std::vector<std::vector<std::uint64_t>>{std::move(rows)};
  };
  if (!is_broken(t)) return single();
  const TableBreak& br = *t.breaks;

  // The flags add up to 0, 1 or 2 leading rows; the minimum covers a table with fewer rows than
  // that.
  const std::size_t repeated = std::min<std::size_t>(n, std::size_t{t.title} + std::size_t{t.header});
  // The last row repeats only if a body row remains before it. With 2 leading rows, 3 rows in all
  // leave the last as body, while 4 make it the bottom row.
  const bool bottom = br.repeat_bottom && repeated + 1 < cap;
  const std::size_t body_end = bottom ? cap - 1 : cap;
  const double reserve = bottom ? row_height(t, cap - 1) : 0.0;
  if (repeated >= body_end) return single();

  std::vector<std::vector<std::uint64_t>> out;
  std::size_t next = repeated;
  for (std::size_t k = 0; next < body_end; ++k) {
    // k is above 0 here, so out.back() exists. It takes the leftover rows whatever its height
    // limit.
    if (k == kTablePartCap) {
      for (; next < body_end; ++next) out.back().push_back(next);
      break;
    }
    // A part's own height wins over the general one, and 0 means no limit. Heights {5, 0} with
    // height 8 give limits 5, 8, 8 and so on.
    const double limit = k < br.heights.size() && usable(br.heights[k]) > 0 ? br.heights[k] : usable(br.height);
    std::vector<std::uint64_t> rows;
    double used = 0;
    // The first part takes the leading rows even without repeat_top, since next starts after them
    // and they would otherwise be in no part.
    if (repeated > 0 && (k == 0 || br.repeat_top)) {
      for (std::size_t r = 0; r < repeated; ++r) {
        rows.push_back(r);
        used += row_height(t, r);
      }
    }
    if (limit == 0) {
      for (; next < body_end; ++next) rows.push_back(next);
    } else {
      // Room for the bottom row is set aside now because that row is appended only after all parts
      // are cut.
      used += reserve;
      bool has_body = false;
      for (; next < body_end; ++next) {
        const double h = row_height(t, next);
        // Each part takes at least one body row, even one taller than the limit; otherwise next
        // would not advance and the outer loop would not end. The 1e-9 absorbs rounding in the
        // sum. With limit 3, a repeated header and three body rows, all 1 high, the parts are {0,
        // 1, 2} and {0, 3}.
        if (used + h > limit + 1e-9 && has_body) break;
        rows.push_back(next);
        used += h;
        has_body = true;
      }
    }
    out.push_back(std::move(rows));
  }
  if (out.empty()) return single();
  if (bottom) {
    for (auto& rows : out) rows.push_back(cap - 1);
  }
  return out;
}

}  // namespace

std::vector<TablePart> parts(const Table& t) {
  auto rows = part_rows(t);
  std::vector<TablePart> out;
  out.reserve(rows.size());
  const double w = total_width(t);
  const double spacing = t.breaks ? usable(t.breaks->spacing) : 0.0;
  const BreakDirection dir = t.breaks ? t.breaks->direction : BreakDirection::Right;
  // corner follows the undisplaced chain and offsets touch only origin, so moving one part leaves
  // later ones in place. Width 10 and spacing 0.5 to the right put corners at 0, 10.5 and 21 from
  // the insertion point.
  geom::Vec2 corner = t.insert.xy();
  for (std::size_t j = 0; j < rows.size(); ++j) {
    geom::Vec2 origin = corner;
    if (j > 0) {
      switch (dir) {
        case BreakDirection::Right:
          corner.x += w + spacing;
          break;
        case BreakDirection::Left:
          corner.x -= w + spacing;
          break;
        case BreakDirection::Down:
          // Reads out[j - 1] because rows[j - 1] has already been moved from.
          corner.y -= spacing + rows_height(t, out[j - 1].rows);
          break;
      }
      origin = corner;
      if (t.breaks && j - 1 < t.breaks->offsets.size() && t.breaks->offsets[j - 1].is_finite()) {
        origin = corner + t.breaks->offsets[j - 1];
      }
    }
    out.push_back(TablePart{std::move(rows[j]), origin});
  }
  return out;
}

geom::Bounds2 bounds(const Table& t) {
  geom::Bounds2 box;
  const double w = total_width(t);
  for (const TablePart& part : parts(t)) {
    const double h = rows_height(t, part.rows);
    box.extend(part.origin);
    box.extend({part.origin.x + w, part.origin.y - h});
  }
  return box;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_at_point(const Table& t, geom::Vec2 p) {
  for (const TablePart& part : parts(t)) {
    const double dx = p.x - part.origin.x;
    const double dy = part.origin.y - p.y;
    if (!(std::isfinite(dx) && std::isfinite(dy) && dx >= 0 && dy >= 0)) continue;
    std::optional<std::uint64_t> row;
    double sum = 0;
    for (std::uint64_t r : part.rows) {
      sum += row_height(t, r);
      // A row of height 0 below another row is never hit, as the sum has already reached dy at the
      // row above.
      if (sum >= dy) {
        row = r;
        break;
      }
    }
    // The point lies below this part, but a later one may still hold it. Where parts overlap, the
    // earlier one wins.
    if (!row) continue;
    sum = 0;
    for (std::size_t c = 0; c < t.col_widths.size(); ++c) {
      sum += usable(t.col_widths[c]);
      if (sum >= dx) return std::pair<std::uint64_t, std::uint64_t>{*row, c};
    }
  }
  return std::nullopt;
}

std::vector<geom::Vec2> grip_points(const Table& t) {
  std::vector<geom::Vec2> out{t.insert.xy()};
  if (!is_broken(t)) return out;
  const auto ps = parts(t);
  for (std::size_t j = 1; j < ps.size(); ++j) out.push_back(ps[j].origin);
  return out;
}

}  // namespace kavrel::doc
