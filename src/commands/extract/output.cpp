// Data extraction's two outputs: the delimited file (CSV, or tab-separated
// for .txt) and the table placed in the drawing.
#include <algorithm>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "commands/extract/extract.hpp"
#include "commands/table/table.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::extract {

namespace {

// The final name's text after its last dot, unless that dot leads the name.
std::string_view extension_of(std::string_view path) {
  // The folder part is cut off before the dot is sought, so "a.txt/list" has no extension.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

// Only the separator in use forces quotes: `a,b` is quoted in a comma file and stays plain in a
// tab-separated one.
std::string csv_field(std::string_view text, char separator) {
  // Fields keep their bytes: the file is data, and values that start with
  // "-" or "=" are ordinary in drawings.
  if (text.find_first_of(std::string{separator, '\n', '\r', '"'}) == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled, or a reader would take it for the end of the
    // field: `5" door` becomes `"5"" door"`.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Without rows the result is the header line alone. Cells pass through text(), so numbers are
// rounded to four decimals here.
std::string csv(std::span<const std::string> columns, std::span<const Row> rows, char separator) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += separator;
    out += csv_field(columns[i], separator);
  }
  out += "\r\n";
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += separator;
      out += csv_field(row[i].text(), separator);
    }
    out += "\r\n";
  }
  return out;
}

char separator_for(std::string_view path) { return ascii_iequals(extension_of(path), "txt") ? '\t' : ','; }

std::expected<void, EngineError> write_file(std::string_view path, std::span<const std::string> columns,
                                            std::span<const Row> rows) {
  // The whole text is built in memory first, so the writer gets the complete content in one call.
  const std::string text = csv(columns, rows, separator_for(path));
  auto ok = write_file_atomic(std::filesystem::path(std::string(path)), std::string_view(text));
  if (ok) return {};
  // The writer names the step and the path; the message names the path as
  // given, then the system's reason.
  const std::string& why = ok.error();
  // The last ": " is taken because the path or step before it may contain one too. "cannot write
  // a.csv: access denied" leaves "access denied"; a message without the mark is kept whole.
  const std::size_t at = why.rfind(": ");
  return std::unexpected(
      EngineError::message(std::string(path) + ": " + (at == std::string::npos ? why : why.substr(at + 2))));
}

// Only reads the cells, as extract() moves their texts into its reply afterwards. The size limits
// are not tested here; extract() applies them before the call.
std::expected<std::string, EngineError> insert_table(Session& s, std::span<const std::string> columns,
                                                     std::span<const Row> rows, geom::Vec2 at,
                                                     const std::optional<std::string>& title) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  doc::TableStyle style;
  const std::string wanted = d->header->str("CTABLESTYLE", "Standard");
  // The style named in the header comes first, then the drawing's first style, and a default-built
  // one when there are none. It is a copy, so no pointer into the drawing is kept while the entity
  // is added.
  if (const doc::TableStyle* found = d->table_style(wanted)) style = *found;
  else if (!d->table_styles->empty()) style = d->table_styles->front();

  std::vector<std::vector<std::string>> texts;
  texts.reserve(rows.size());
  for (const Row& row : rows) {
    std::vector<std::string> line;
    line.reserve(row.size());
    for (const Cell& c : row) line.push_back(c.text());
    texts.push_back(std::move(line));
  }
  const std::vector<std::string> header(columns.begin(), columns.end());
  doc::Table table = commands::table::make_table(style, commands::table::NewTable{.data_rows = texts.size(),
                                                                        .cols = columns.size(),
                                                                        .row_height = std::nullopt,
                                                                        .col_width = std::nullopt,
                                                                        .title = title,
                                                                        .header = header,
                                                                        .at = at,
                                                                        .cells = texts});
  const double h = style.text_height;
  const double m = style.margin;
  for (std::size_t c = 0; c < table.col_widths.size(); ++c) {
    // The longest text decides the width, header included. Length is counted in characters rather
    // than bytes, so accented text does not widen a column. The title is not measured.
    std::size_t n = c < columns.size() ? utf8_length(columns[c]) : 0;
    for (const auto& line : texts) {
      if (c < line.size()) n = std::max(n, utf8_length(line[c]));
    }
    // A column of empty texts still gets the width of one character, and a text of 300 is counted
    // as 80, so one long value cannot stretch the table without limit.
    n = std::clamp<std::size_t>(n, 1, 80);
    // One text height, a margin on each side and 0.9 of the height per character: height 2, margin
    // 1 and 10 characters give 2 + 2 + 18 = 22.
    table.col_widths[c] = h + 2.0 * m + 0.9 * h * static_cast<double>(n);
  }
  // The table is moved into the session here, so the widths have to be set before this line.
  auto handle = s.add_entity(doc::EntityKind(std::move(table)));
  if (!handle) return std::unexpected(handle.error());
  return handle->hex();
}

}  // namespace kavrel::commands::extract
