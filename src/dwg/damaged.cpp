// Leaving out the records the converter garbled: one pass over the lines,
// the text rebuilt only when something is left out.
#include "dwg/damaged.hpp"

#include <fmt/core.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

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

// A record type or header variable name as the converter writes them:
// letters, digits and underscores (a "$" first for a variable), 1 to 64 long.
bool is_name(std::string_view s, bool variable) {
  if (variable) {
    if (s.empty() || s.front() != '$') return false;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 64) return false;
  for (const char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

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

// Where the next unit starts at or after `from`: a "  0" line followed by a
// record name, or in the header a "  9" line followed by a variable name.
std::size_t resync(const Lines& lines, std::size_t from, bool in_header) {
  std::size_t at = from;
  while (at < lines.size()) {
    std::size_t next = 0;
    const std::string_view code = trim_white_space(lines.line(at, next));
    if (next < lines.size() && (code == "0" || (in_header && code == "9"))) {
      std::size_t after = 0;
      const std::string_view name = lines.line(next, after);
      if (is_name(name, code == "9")) return at;
    }
    at = next;
  }
  return lines.size();
}

}  // namespace

Cleaned drop_damaged_records(std::string text) {
  const Lines lines(text);
  std::map<std::string, std::size_t> dropped;  // record type → count
  std::string out;
  std::size_t copied = 0;  // text before this is in `out` (once something is dropped)
  bool dropping = false;

  std::size_t unit_start = 0;
  std::string_view unit_name;
  bool unit_is_variable = false;
  bool in_header = false;
  bool after_section = false;  // the group after "0 SECTION" names the section
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t value_at = 0;
    const std::string_view code_line = lines.line(at, value_at);
    std::size_t next = 0;
    const std::string_view value = value_at < lines.size() ? lines.line(value_at, next) : std::string_view();
    if (value_at >= lines.size() && trim_white_space(code_line).empty()) break;  // the final line end
    const std::optional<int> code = parse_int<int>(trim_white_space(code_line));
    const bool bad = !code || value_at >= lines.size() || has_control(code_line) || has_control(value);
    if (!bad) {
      if (*code == 0 && value == "EOF") break;
      if (*code == 0) {
        unit_start = at;
        unit_name = value;
        unit_is_variable = false;
        after_section = value == "SECTION";
        if (value == "ENDSEC") in_header = false;
      } else if (after_section && *code == 2) {
        in_header = value == "HEADER";
        after_section = false;
      } else if (in_header && *code == 9) {
        unit_start = at;
        unit_name = value;
        unit_is_variable = true;
      }
      at = next;
      continue;
    }
    // A damaged unit: cut from its start to where the next one starts.
    // Damage before the first record, or in the file's structure: text that
    // is not the converter's, or not to be mended here.
    if (!unit_is_variable && (unit_name.empty() || is_structure(unit_name))) return Cleaned{std::move(text), {}};
    const std::size_t resume = resync(lines, at, in_header);
    if (!dropping) {
      out.reserve(text.size());
      dropping = true;
    }
    out.append(std::string_view(text).substr(copied, unit_start - copied));
    copied = resume;
    const std::string name = unit_is_variable               ? std::string("header variable")
                             : is_name(unit_name, false)   ? std::string(unit_name)
                                                           : std::string("unnamed");
    ++dropped[name];
    at = resume;
    unit_start = resume;
    unit_name = {};
    unit_is_variable = false;
  }
  if (!dropping) return Cleaned{std::move(text), {}};
  out.append(std::string_view(text).substr(copied));
  Cleaned c;
  c.text = std::move(out);
  for (const auto& [name, count] : dropped) {
    const bool variable = name == "header variable";
    c.notes.push_back(fmt::format("{} damaged {}{}{} left out (the DWG converter could not read {})", count,
                                  variable ? "" : name, variable ? "header variable" : " record",
                                  count == 1 ? "" : "s", count == 1 ? "it" : "them"));
  }
  return c;
}

}  // namespace kavrel::dwg
