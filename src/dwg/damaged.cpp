// Leaving out the records the converter garbled: one pass over the lines,
// the text rebuilt only when something is left out.
#include "dwg/damaged.hpp"

#include <fmt/core.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::dwg {

namespace {

// Record types whose damage cannot be cut out alone: the structure of the
// file hangs on them.
bool is_structure(std::string_view name) {
  return name == "SECTION" || name == "ENDSEC" || name == "TABLE" || name == "ENDTAB" || name == "EOF" ||
         name == "BLOCK" || name == "ENDBLK";
}

bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool has_control(std::string_view line) {
  for (const char c : line) {
    if (is_control(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// A value line as the DXF reader takes a record type: without the carriage
// returns at its end.
std::string_view without_stray_cr(std::string_view s) {
  while (s.ends_with('\r')) s.remove_suffix(1);
  return s;
}

// A record type or header variable name as the converter writes them:
// letters, digits and underscores (a "$" first for a variable), 1 to 64 long,
// with a letter among them. A line of digits alone is a group code, read as
// a value once the groups of a damaged record are out of step.
bool is_name(std::string_view s, bool variable) {
  if (variable) {
    if (s.empty() || s.front() != '$') return false;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 64) return false;
  bool letter = false;
  for (const char c : s) {
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alpha && !(c >= '0' && c <= '9') && c != '_') return false;
    letter = letter || alpha;
  }
  return letter;
}

// A line that reads as a number, as every code line and many values do;
// never a record type.
bool is_number(std::string_view line) { return parse_real(trim_white_space(line)).has_value(); }

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // The line at `at` without its CR LF, and where the next one starts.
  std::string_view line(std::size_t at, std::size_t& next) const {
    const std::size_t end = text_.find("\r\n", at);
    if (end == std::string_view::npos) {
      next = text_.size();
      return text_.substr(at);
    }
    next = end + 2;
    return text_.substr(at, end - at);
  }
  std::size_t size() const { return text_.size(); }

 private:
  std::string_view text_;
};

// Where the next unit starts at or after `from`, looked for line by line (a
// damaged record's groups may be out of step): a "  0" line followed by a
// line that is no number, or in the header a "  9" line followed by a
// variable name. Within the groups of a record a "0" line is a value, and a
// code line follows it; so the next record is found even when its type does
// not read, and a boundary line with stray carriage returns after its name
// (which the DXF reader takes) ends the cut.
std::size_t resync(const Lines& lines, std::size_t from, bool in_header) {
  std::size_t at = from;
  while (at < lines.size()) {
    std::size_t next = 0;
    const std::string_view raw = lines.line(at, next);
    const std::string_view code = trim_white_space(raw);
    if (next < lines.size() && !has_control(raw) && (code == "0" || (in_header && code == "9"))) {
      std::size_t after = 0;
      const std::string_view name = lines.line(next, after);
      if (code == "0" ? !is_number(name) : is_name(name, /*variable=*/true)) return at;
    }
    at = next;
  }
  return lines.size();
}

// What a left-out unit was, for its note: a record type, a record whose type
// did not read (by the section it stood in, when that is known), or a header
// variable. Notes come in that order, record types by name.
struct Kind {
  enum class Of { Record, Untyped, Variable };
  Of of = Of::Record;
  std::string name;  // the record type, or the section of an untyped record

  auto operator<=>(const Kind&) const = default;
};

std::string note(const Kind& kind, std::size_t count) {
  const char* const s = count == 1 ? "" : "s";
  const char* const them = count == 1 ? "it" : "them";
  switch (kind.of) {
    case Kind::Of::Record:
      return fmt::format("{} damaged {} record{} left out (the DWG converter could not read {})", count, kind.name, s,
                         them);
    case Kind::Of::Untyped:
      if (kind.name.empty()) {
        return fmt::format("{} damaged record{} left out (the DWG converter could not read {})", count, s, them);
      }
      return fmt::format("{} damaged record{} in the {} section left out (the DWG converter could not read {})",
                         count, s, kind.name, them);
    case Kind::Of::Variable:
      return fmt::format("{} damaged header variable{} left out (the DWG converter could not read {})", count, s,
                         them);
  }
  std::unreachable();
}

// A table's cells are the groups of its record after the table's own: one
// damaged cell costs the texts from that cell on, not the table, which is
// still drawn with the texts before it.
constexpr std::string_view kTable = "ACAD_TABLE";

// What the tables kept without some of their cells' texts lost, for one note.
struct TablesKept {
  std::size_t tables = 0;
  std::size_t cells_lost = 0;
  std::size_t cells = 0;    // of those tables, as their heads give them
  bool cells_known = true;  // false when a head did not give them
};

std::string note(const TablesKept& t) {
  const char* const its = t.tables == 1 ? "its" : "their";
  const std::string cells = t.cells_known && t.cells >= t.cells_lost
                                ? fmt::format("{} {} cell{}", its, t.cells, t.cells == 1 ? "" : "s")
                                : fmt::format("{} cells", its);
  return fmt::format("{} damaged {} record{} kept without the text{} of {} of {} (the DWG converter could not read {})",
                     t.tables, kTable, t.tables == 1 ? "" : "s", t.cells_lost == 1 ? "" : "s", t.cells_lost, cells,
                     t.cells_lost == 1 ? "it" : "them");
}

}  // namespace

Cleaned drop_damaged_records(std::string text) {
  const Lines lines(text);
  std::map<Kind, std::size_t> dropped;
  std::string out;
  std::size_t copied = 0;  // text before this is in `out` (once something is dropped)
  bool dropping = false;

  // The unit the groups being read belong to: from its 0 group (9 in the
  // header) to the next one. None before the first record.
  bool in_unit = false;
  std::size_t unit_start = 0;
  std::size_t unit_body = 0;  // the line after its name
  Kind unit;
  bool unit_is_structure = false;
  std::string_view section;  // the name of the section being read
  bool in_header = false;
  bool after_section = false;  // the group after "0 SECTION" names the section
  // The cells of the table being read: how many began (each at a 171
  // group), where the last one began, how many its head gives, and whether
  // it has lost texts yet.
  struct Table {
    bool is = false;
    std::size_t cells = 0;
    std::size_t last_cell = 0;
    std::size_t out_at_last_cell = 0;  // the length of the text kept up to it
    bool last_cell_lost_text = false;
    std::int64_t rows = -1;
    std::int64_t cols = -1;
    bool marked = false;
  } table;
  TablesKept kept;
  const auto start_unit = [&](std::size_t at, std::size_t body, Kind kind, bool structure) {
    in_unit = true;
    unit_start = at;
    unit_body = body;
    unit = std::move(kind);
    unit_is_structure = structure;
    table = Table{};
    table.is = unit.of == Kind::Of::Record && unit.name == kTable;
  };
  // Leaves out text [from, to).
  const auto cut = [&](std::size_t from, std::size_t to) {
    if (!dropping) {
      out.reserve(text.size());
      dropping = true;
    }
    out.append(std::string_view(text).substr(copied, from - copied));
    copied = to;
  };
  // Counts `lost` cells' texts of the table being read as left out.
  const auto lose_cells = [&](std::size_t lost) {
    if (!table.marked) {
      table.marked = true;
      ++kept.tables;
      const bool known = table.rows >= 0 && table.cols >= 0;
      kept.cells_known = kept.cells_known && known;
      if (known) kept.cells += static_cast<std::size_t>(table.rows) * static_cast<std::size_t>(table.cols);
    }
    kept.cells_lost += lost;
  };
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t value_at = 0;
    const std::string_view code_line = lines.line(at, value_at);
    std::size_t next = 0;
    const std::string_view value = value_at < lines.size() ? lines.line(value_at, next) : std::string_view();
    if (value_at >= lines.size() && trim_white_space(code_line).empty()) break;  // the final line end
    const std::optional<int> code = parse_int<int>(trim_white_space(code_line));
    bool bad = !code || value_at >= lines.size() || has_control(code_line) || has_control(value);
    const bool whole_code = !has_control(code_line) && value_at < lines.size();
    if (whole_code && in_header && code == 9) {
      if (parse_int<int>(trim_white_space(value))) {
        bad = true;  // a group code for a name: out of step, as below
      } else {
        start_unit(at, next, Kind{Kind::Of::Variable, {}}, /*structure=*/false);
      }
    } else if (whole_code && code == 0) {
      const std::string_view name = without_stray_cr(value);
      if (is_structure(name)) {
        // Taken by the DXF reader with stray carriage returns too: sound.
        if (name == "EOF") break;
        start_unit(at, next, Kind{Kind::Of::Record, std::string(name)}, /*structure=*/true);
        after_section = name == "SECTION";
        if (name == "ENDSEC") {
          in_header = false;
          section = {};
        }
        at = next;
        continue;
      }
      if (is_name(name, false)) {
        start_unit(at, next, Kind{Kind::Of::Record, std::string(name)}, /*structure=*/false);
      } else if (parse_int<int>(trim_white_space(value))) {
        // A group code where a record type belongs: the groups are out of
        // step, in the record being read.
        bad = true;
      } else {
        start_unit(at, next, Kind{Kind::Of::Untyped, std::string(section)}, /*structure=*/false);
        bad = true;
      }
    }
    if (!bad) {
      if (after_section && *code == 2) {
        in_header = value == "HEADER";
        section = value;
        after_section = false;
      } else if (table.is && *code == 171) {
        ++table.cells;
        table.last_cell = at;
        table.out_at_last_cell = out.size() + (at - copied);
        table.last_cell_lost_text = false;
      } else if (table.is && table.cells == 0 && (*code == 91 || *code == 92)) {
        // The grid's size, from the table's own groups (the cells have
        // groups of these codes too).
        const std::optional<int> n = parse_int<int>(trim_white_space(value));
        const std::int64_t side = n && *n >= 0 && *n <= 5000 ? *n : -1;
        (*code == 91 ? table.rows : table.cols) = side;
      }
      at = next;
      continue;
    }
    // Damage before the first record, or in the file's structure: text that
    // is not the converter's, or not to be mended here.
    if (!in_unit || unit_is_structure) return Cleaned{std::move(text), {}};
    if (table.is && table.cells > 0) {
      // A cell's text that holds stray bytes but no line end: the groups
      // stay in step, and only that text is left out.
      const bool text_group = code == 1 || code == 2 || code == 3;
      if (whole_code && text_group) {
        cut(at, next);
        if (!table.last_cell_lost_text) lose_cells(1);
        table.last_cell_lost_text = true;
        at = next;
        continue;
      }
      // Otherwise the groups from the damaged cell on cannot be trusted: the
      // table keeps the cells before it.
      const std::size_t resume = resync(lines, unit_body, in_header);
      if (table.last_cell < copied) {
        // A text of this cell was left out already: what was kept of the
        // cell goes too.
        out.resize(table.out_at_last_cell);
        copied = resume;
      } else {
        cut(table.last_cell, resume);
      }
      const std::size_t before = table.cells - 1;
      const bool known = table.rows >= 0 && table.cols >= 0;
      const std::size_t all = known ? static_cast<std::size_t>(table.rows) * static_cast<std::size_t>(table.cols) : 0;
      std::size_t lost = all > before ? all - before : 1;
      if (table.last_cell_lost_text) --lost;  // counted already
      lose_cells(lost);
      at = resume;
      in_unit = false;
      continue;
    }
    // A damaged unit: cut from its start to where the next one starts.
    const std::size_t resume = resync(lines, unit_body, in_header);
    cut(unit_start, resume);
    ++dropped[unit];
    at = resume;
    in_unit = false;
  }
  if (!dropping) return Cleaned{std::move(text), {}};
  out.append(std::string_view(text).substr(copied));
  Cleaned c;
  c.text = std::move(out);
  for (const auto& [kind, count] : dropped) c.notes.push_back(note(kind, count));
  if (kept.tables > 0) c.notes.push_back(note(kept));
  return c;
}

std::optional<TextGroup> text_group(std::string_view text, std::size_t at) {
  const std::size_t code_end = text.find('\n', at);
  if (code_end == std::string_view::npos) return std::nullopt;
  const std::size_t value_end = text.find('\n', code_end + 1);
  if (value_end == std::string_view::npos) return std::nullopt;
  return TextGroup{trim_white_space(text.substr(at, code_end - at)),
                   trim_white_space(text.substr(code_end + 1, value_end - code_end - 1)), value_end + 1};
}

Cleaned cut_out(std::string_view text, std::span<const std::pair<std::size_t, std::size_t>> cuts,
                const std::map<std::string_view, std::size_t>& left,
                const std::function<std::string(std::string_view type, std::size_t count)>& note) {
  Cleaned c;
  c.text.reserve(text.size());
  std::size_t from = 0;
  for (const auto& [begin, end] : cuts) {
    c.text.append(text.substr(from, begin - from));
    from = end;
  }
  c.text.append(text.substr(from));
  for (const auto& [type, n] : left) c.notes.push_back(note(type, n));
  return c;
}

}  // namespace kavrel::dwg
