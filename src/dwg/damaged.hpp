// Records the converter garbled, left out of its DXF text one by one, so that
// one bad object costs that object and not the whole drawing. The converter
// writes every group as a code line and a value line ending in CR LF and
// never a control character; its reader sometimes reads a text of a record
// (a TOLERANCE's, for one) as stray bytes, which may hold line ends (the
// groups after it fall out of step) or other control characters.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel::dwg {

struct Cleaned {
  std::string text;
  // One line per kind of record, for the drawing's read notes ("1 damaged
  // TOLERANCE record left out ...", "2 damaged records in the OBJECTS
  // section left out ..." for records whose type does not read, "1 damaged
  // ACAD_TABLE record kept without the text of 1 of its 4 cells ..."); never
  // a byte of the damaged record.
  std::vector<std::string> notes;
};

// The text less every record (from its 0 group up to the next group that
// starts a record) in which a code line is not a number, a line holds a
// control character other than tab, or a group code stands where a record
// type belongs (the groups out of step); in the HEADER section one variable
// (from its 9 group) is left out instead. A table (ACAD_TABLE) keeps the
// cells before its damage with their texts: a cell text with stray bytes but
// no line end costs only that text, other damage the cells from the damaged
// one on. A section, table or block boundary is never cut out with a record:
// the DXF reader takes one with stray carriage returns after its name, so
// such a line ends every cut. Damage in a section or table head cannot be cut
// out alone: the text is then left as it is, for the DXF reader to judge.
// Text without damage comes back unchanged.
Cleaned drop_damaged_records(std::string text);

// One group of an ASCII DXF text from `at`: its code line and its value
// line, each trimmed, and where the next group starts; none where a line end
// is missing (a group cut short).
struct TextGroup {
  std::string_view code;
  std::string_view value;
  std::size_t next = 0;
};
std::optional<TextGroup> text_group(std::string_view text, std::size_t at);

// `text` less the stretches [begin, end) of `cuts` (in order, apart), with
// one note per record type of `left` (type -> records left out), in type
// order, as `note` words it.
Cleaned cut_out(std::string_view text, std::span<const std::pair<std::size_t, std::size_t>> cuts,
                const std::map<std::string_view, std::size_t>& left,
                const std::function<std::string(std::string_view type, std::size_t count)>& note);

}  // namespace kavrel::dwg
