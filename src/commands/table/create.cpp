// New tables: the builder, the current table style, the scripted TABLE, the
// typed machine that asks for columns, data rows and a point, and the entry
// other families use to place a table of texts.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/table/table.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::table {

// Builds new tables and adds them to the drawing. The scripted command, the typed machine and
// place_table each fill a NewTable and pass it with a style to make_table, which alone decides the
// row layout, sizes and limits. The style comes from style_of, which falls back to the default
// style here when there is no drawing or no table style. Only the callers touch the session;
// make_table works purely on its arguments.
doc::TableStyle default_table_style() { return doc::TableStyle{}; }

// Looks for the name in CTABLESTYLE, ignoring ASCII case. If no style has that name the first one
// in the drawing is used, so the caller gets a usable style in every case.
doc::TableStyle style_of(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return default_table_style();
  const std::string wanted = d->header->str("CTABLESTYLE", "Standard");
  for (const doc::TableStyle& st : *d->table_styles) {
    if (ascii_iequals(st.name, wanted)) return st;
  }
  if (!d->table_styles->empty()) return d->table_styles->front();
  return default_table_style();
}

// Keeps the table rectangular: each row gets exactly cols cells, and every row pushed to cells has
// its height pushed to row_heights. Counts beyond the limits are cut, not refused, and surplus
// texts are dropped.
doc::Table make_table(const doc::TableStyle& style, const NewTable& spec) {
  const std::uint64_t cols = std::clamp<std::uint64_t>(spec.cols, 1, kMaxCols);
  std::uint64_t data_rows = std::min(spec.data_rows, kMaxDataRows);
  // A table needs at least one row; zero data rows are allowed only beside a title or header.
  if (data_rows == 0 && !spec.title && !spec.header) data_rows = 1;
  const double w = spec.col_width.value_or(2.5);
  // One text line at five thirds of the text height plus a margin above and below: text 0.18 and
  // margin 0.06 give 0.3 + 0.12 = 0.42.
  const double h = spec.row_height.value_or(style.text_height * 5.0 / 3.0 + 2 * style.margin);

  doc::Table t;
  t.style = style.name;
  t.text_height = style.text_height;
  t.insert = geom::Vec3{spec.at.x, spec.at.y, 0};
  t.title = spec.title.has_value();
  t.header = spec.header.has_value();
  t.col_widths.assign(cols, w);
  const auto empty_row = [&] { return std::vector<doc::TableCell>(cols); };
  if (spec.title) {
    auto row = empty_row();
    row[0].text = *spec.title;
    // The title spans one row and all columns. The other cells of the row still exist but stay
    // empty under the merge.
    row[0].merged = std::pair<std::uint32_t, std::uint32_t>{1, static_cast<std::uint32_t>(cols)};
    t.cells.push_back(std::move(row));
    // Title text is reckoned 1.4 times as high, so the same style gives 0.42 + 0.12 = 0.54. A
    // requested row height applies to header and data rows, not here.
    t.row_heights.push_back(style.text_height * 1.4 * 5.0 / 3.0 + 2 * style.margin);
  }
  if (spec.header) {
    auto row = empty_row();
    for (std::size_t i = 0; i < spec.header->size() && i < cols; ++i) row[i].text = (*spec.header)[i];
    t.cells.push_back(std::move(row));
    t.row_heights.push_back(h);
  }
  for (std::uint64_t i = 0; i < data_rows; ++i) {
    auto row = empty_row();
    // Rows without given texts are still added, with empty cells.
    if (i < spec.cells.size()) {
      const auto& texts = spec.cells[i];
      for (std::size_t j = 0; j < texts.size() && j < cols; ++j) row[j].text = texts[j];
    }
    t.cells.push_back(std::move(row));
    t.row_heights.push_back(h);
  }
  return t;
}

// Takes the column count from the widest of header and rows: a header of 3 and a row of 5 give 5
// columns, and no texts at all give 1. Anything over the limits is cut by make_table.
std::expected<doc::Handle, EngineError> place_table(Session& s, geom::Vec2 at,
                                                    std::span<const std::vector<std::string>> rows,
                                                    std::optional<std::string> title,
                                                    std::optional<std::vector<std::string>> header) {
  std::uint64_t cols = header ? header->size() : 0;
  for (const auto& r : rows) cols = std::max<std::uint64_t>(cols, r.size());
  NewTable spec;
  spec.data_rows = rows.size();
  spec.cols = std::max<std::uint64_t>(cols, 1);
  spec.title = std::move(title);
  spec.header = std::move(header);
  spec.at = at;
  spec.cells = rows;
  return s.add_entity(make_table(style_of(s), spec));
}

namespace {

// Strings go in without JSON quotes; other values appear as their JSON text, so 12 becomes 12 and
// true becomes true.
std::string cell_json_text(const JsonValue& v) {
  if (const std::string* s = v.if_string()) return *s;
  return to_json(v);
}

}  // namespace

// Explicit "rows" and "cols" win over the size of "cells", so smaller counts drop texts and larger
// ones leave empty cells. Without them the size follows the cells, with at least one row and one
// column.
std::expected<JsonValue, EngineError> run_table(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "table";
  const auto at = commands::point_req(id, p, "at");
  if (!at) return std::unexpected(at.error());
  std::vector<std::vector<std::string>> cells;
  std::size_t longest = 0;
  if (const JsonValue* c = p.find("cells"); c != nullptr && c->is_array()) {
    const JsonArray& rows = *c->if_array();
    for (std::size_t i = 0; i < rows.size() && i < kMaxDataRows; ++i) {
      std::vector<std::string> row;
      // An entry that isn't an array becomes an empty row, so the rows after it keep their
      // positions.
      if (const JsonArray* entries = rows[i].if_array()) {
        for (std::size_t j = 0; j < entries->size() && j < kMaxCols; ++j) row.push_back(cell_json_text((*entries)[j]));
      }
      longest = std::max(longest, row.size());
      cells.push_back(std::move(row));
    }
  }
  const JsonValue* rv = p.find("rows");
  const std::uint64_t rows = rv != nullptr && rv->as_u64() ? *rv->as_u64() : std::max<std::uint64_t>(cells.size(), 1);
  const JsonValue* cv = p.find("cols");
  const std::uint64_t cols = cv != nullptr && cv->as_u64() ? *cv->as_u64() : std::max<std::uint64_t>(longest, 1);
  // Counts derived from "cells" are already capped by the loops above, so this refuses only
  // explicit values. Zero rows pass and leave a table of just its title or header, or a single row
  // if it has neither.
  if (rows > kMaxDataRows || cols < 1 || cols > kMaxCols) {
    return std::unexpected(commands::bad(id, "rows must be ≤ 2000 and columns 1..=200"));
  }
  const auto row_height = commands::size_param(id, p, "rowHeight", /*allow_zero=*/false);
  if (!row_height) return std::unexpected(row_height.error());
  const auto col_width = commands::size_param(id, p, "colWidth", /*allow_zero=*/false);
  if (!col_width) return std::unexpected(col_width.error());
  std::optional<std::vector<std::string>> header;
  if (const JsonValue* h = p.find("header"); h != nullptr && h->is_array()) {
    header.emplace();
    // Non-string entries become empty texts instead of being skipped, which keeps later headings
    // over their columns.
    for (const JsonValue& e : *h->if_array()) header->push_back(e.is_string() ? *e.if_string() : std::string());
  }
  NewTable spec;
  spec.data_rows = rows;
  spec.cols = cols;
  spec.row_height = *row_height;
  spec.col_width = *col_width;
  if (const JsonValue* t = p.find("title"); t != nullptr && t->is_string()) spec.title = *t->if_string();
  spec.header = std::move(header);
  spec.at = *at;
  spec.cells = cells;
  auto h = s.add_entity(make_table(style_of(s), spec));
  if (!h) return std::unexpected(h.error());
  return JsonValue(JsonObject{{"handle", h->hex()}});
}

// [SECTION] TABLE typed

namespace {

// Asks for columns, data rows and the insertion point in that order; which of cols_ and rows_ is
// still empty marks the stage. The drawing is changed only once the point is given.
class TableM final : public Interactive {
 public:
  explicit TableM(doc::TableStyle style) : style_(std::move(style)) {}

  std::string name() const override { return "TABLE"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept count;
    count.number = true;
    count.text = true;
    count.enter = true;
    if (!cols_) return Prompt::ask("Enter number of columns", count).with_default("5");
    if (!rows_) return Prompt::ask("Enter number of data rows", count).with_default("1");
    Accept pt;
    pt.point = true;
    pt.enter = true;
    return Prompt::ask("Specify insertion point", pt);
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (!cols_ || !rows_) {
      const std::uint64_t limit = !cols_ ? kMaxCols : kMaxDataRows;
      std::optional<std::uint64_t> n;
      if (in.is<Input::Enter>()) {
        // These values must match the defaults shown by prompt, because Enter brings no text to
        // parse.
        n = !cols_ ? 5 : 1;
      } else if (const auto* t = in.as<Input::Text>()) {
        const auto v = units::parse_distance(t->text);
        // The lower bound holds before rounding (0.7 is refused), the upper one after (200.4 is 200).
        if (v && std::isfinite(*v) && *v >= 1 && std::round(*v) <= static_cast<double>(limit)) {
          // The cast comes after the range check, so negative, huge or non-finite numbers never
          // reach it.
          n = static_cast<std::uint64_t>(std::round(*v));
        }
      }
      if (!n) {
        s.echo("Requires an integer between 1 and " + std::to_string(limit) + ".");
        return Step::Continue;
      }
      (!cols_ ? cols_ : rows_) = n;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Cancelled;
    std::optional<geom::Vec2> at;
    if (const auto* pt = in.as<Input::Point>()) at = pt->p;
    if (const auto* pk = in.as<Input::Picked>()) at = pk->hit.point;
    if (!at) return Step::Continue;
    auto h = s.add_entity(build(*at));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // Uses the same build as the final insertion, so the table shown at the cursor is the one that
  // gets placed. Nothing is drawn until both counts are known.
  std::vector<doc::EntityKind> preview(const Session& /*s*/, geom::Vec2 cursor) const override {
    if (!cols_ || !rows_) return {};
    return {doc::EntityKind(build(cursor))};
  }

 private:
  // Call only when both counts are set, as they are dereferenced unchecked.
  doc::Table build(geom::Vec2 at) const {
    NewTable spec;
    spec.data_rows = *rows_;
    spec.cols = *cols_;
    // An empty text still counts as present for make_table, so the title and header rows asked for
    // by the style are created blank.
    if (style_.title) spec.title = std::string();
    if (style_.header) spec.header = std::vector<std::string>(*cols_);
    spec.at = at;
    return make_table(style_, spec);
  }

  // Fixed when the machine is made, so a change of the current table style during the prompts
  // doesn't affect this table.
  doc::TableStyle style_;
  std::optional<std::uint64_t> cols_;
  std::optional<std::uint64_t> rows_;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_table_machine(const Session& s) {
  return std::make_unique<TableM>(style_of(s));
}

}  // namespace kavrel::commands::table
