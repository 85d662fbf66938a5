// Closing the text of a writer that stopped part-way: one pass over its
// groups finds the last record begun and the section it stands in.
#include "dwg/partial.hpp"

#include <fmt/core.h>

#include <cstddef>
#include <string_view>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::dwg {

namespace {

// A record type as the converter writes them: letters, digits and
// underscores, 1 to 64 long; anything else is not repeated in a note.
bool is_type_name(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (const char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<KeptPart> keep_whole_records(std::string text) {
  const std::string_view t = text;
  std::string_view section;
  bool name_next = false;
  std::size_t last_start = 0;  // where the last record begun starts
  std::string_view last_name;
  std::size_t section_body = 0;  // where the open section's first record would start
  std::size_t at = 0;
  while (at < t.size()) {
    const std::size_t code_end = t.find('\n', at);
    if (code_end == std::string_view::npos) break;
    const std::size_t value_end = t.find('\n', code_end + 1);
    if (value_end == std::string_view::npos) break;  // a group cut short
    const std::string_view code = trim_white_space(t.substr(at, code_end - at));
    const std::string_view value = trim_white_space(t.substr(code_end + 1, value_end - code_end - 1));
    const std::optional<int> n = parse_int<int>(code);
    if (!n) return std::nullopt;
    if (*n == 0) {
      if (value == "EOF") return std::nullopt;  // a whole text is not this case
      if (value == "SECTION") {
        name_next = true;
        section = {};
      } else if (value == "ENDSEC") {
        section = {};
      }
      last_start = at;
      last_name = value;
    } else if (name_next) {
      name_next = false;
      if (*n == 2) {
        section = value;
        section_body = value_end + 1;
      }
    }
    at = value_end + 1;
  }
  if (section != "ENTITIES" && section != "OBJECTS") return std::nullopt;
  const bool in_records = last_start >= section_body;
  const std::size_t cut = in_records ? last_start : section_body;
  const std::string_view where = section == "ENTITIES" ? "entities" : "objects";
  KeptPart k;
  k.note = in_records && is_type_name(last_name)
               ? fmt::format("a {} record and the drawing's {} after it left out (the DWG converter could not write "
                             "them as DXF)",
                             last_name, where)
               : fmt::format("some of the drawing's {} left out (the DWG converter could not write them as DXF)",
                             where);
  text.resize(cut);
  text += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  k.text = std::move(text);
  return k;
}

}  // namespace kavrel::dwg
