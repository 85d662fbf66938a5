// Reading comma-, semicolon- or tab-separated text into records: the
// separator a file uses, quoted fields, doubled quotes and CR LF line ends,
// bounded in records and fields whatever the text holds.
#include "commands/table/csv.hpp"

namespace kavrel::commands::table::breaks {

namespace {

std::string csv_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// The extension outranks the content: only a path that does not end in .txt or .tsv has its first
// line looked at, so "a.csv" starting with "x;y" gives ';' and "x;y,z" gives ','.
char separator_for(std::string_view path, std::string_view text) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 starts a hidden file's name, not an extension, so ".tsv" is judged by its
  // text.
  if (dot != std::string_view::npos && dot > 0) {
    const std::string ext = csv_lower_ascii(name.substr(dot + 1));
    if (ext == "txt" || ext == "tsv") return '\t';
  }
  std::string_view first = text.substr(0, text.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first.find(';') != std::string_view::npos && first.find(',') == std::string_view::npos) return ';';
  return ',';
}

Records parse_records(std::string_view text, char sep) {
  Records out;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool pending = false;
  const auto end_field = [&] {
    // Fields past the limit are dropped while the scan goes on, so the next record still starts at
    // its own line.
    if (record.size() < kMaxFields) record.push_back(std::move(field));
    field.clear();
  };
  const auto end_record = [&] {
    end_field();
    out.push_back(std::move(record));
    record.clear();
    pending = false;
  };
  for (std::size_t i = 0; i < text.size() && out.size() < kMaxRecords; ++i) {
    const char c = text[i];
    // True while characters have been read since the last line end. It lets a last line without a
    // line end become a record, and keeps a final line end from adding an empty one.
    pending = true;
    if (quoted) {
      if (c == '"') {
        // Inside quotes, "" stands for one quote and both characters are consumed; a single quote
        // closes the quoted part. Separators and line ends in between are plain text.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    // A quote opens quoting only while the field is empty; in 5" it is kept as text.
    if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == sep) {
      end_field();
    } else if (c == '\n') {
      end_record();
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_record();
    } else {
      field += c;
    }
  }
  if (pending && out.size() < kMaxRecords) end_record();
  return out;
}

}  // namespace kavrel::commands::table::breaks
