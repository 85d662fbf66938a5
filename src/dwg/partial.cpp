// Closing the text of a writer that stopped part-way: one pass over its
// groups finds the last record begun and the section it stands in.
#include "dwg/partial.hpp"

#include <fmt/core.h>

#include <cstddef>
#include <string_view>

#include "base/number.hpp"
#include "dwg/damaged.hpp"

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
  std::size_t section_start = 0;  // where the open section's SECTION group starts
  std::size_t section_body = 0;   // where the open section's first record would start
  std::size_t table_records = 0;  // in the tables: the records whole before the last one begun
  std::size_t open_block = 0;     // in the blocks: where the block not yet ended starts
  bool in_block = false;
  bool in_table = false;          // in the tables: a TABLE without its ENDTAB yet
  std::size_t at = 0;
  while (at < t.size()) {
    const std::optional<TextGroup> g = text_group(t, at);
    if (!g) break;  // a group cut short
    const std::string_view value = g->value;
    const std::optional<int> n = parse_int<int>(g->code);
    if (!n) return std::nullopt;
    if (*n == 0) {
      if (value == "EOF") return std::nullopt;  // a whole text is not this case
      if (value == "SECTION") {
        name_next = true;
        section = {};
        section_start = at;
      } else if (value == "ENDSEC") {
        section = {};
      }
      if (section == "BLOCKS") {
        // A block is whole once the record after its ENDBLK begins.
        if (last_name == "ENDBLK") in_block = false;
        if (value == "BLOCK") {
          in_block = true;
          open_block = at;
        }
      }
      // The record before this one is whole now.
      if (section == "TABLES" && last_start >= section_body && last_name != "TABLE" && last_name != "ENDTAB") {
        ++table_records;
      }
      if (section == "TABLES" && value == "TABLE") in_table = true;
      if (section == "TABLES" && value == "ENDTAB") in_table = false;
      last_start = at;
      last_name = value;
    } else if (name_next) {
      name_next = false;
      if (*n == 2) {
        section = value;
        section_body = g->next;
        in_block = false;
        in_table = false;
      }
    }
    at = g->next;
  }
  if (section.empty()) return std::nullopt;
  const bool in_records = last_start >= section_body;
  const bool named = in_records && is_type_name(last_name);
  constexpr std::string_view kWhy = "(the DWG converter could not write them as DXF)";
  KeptPart k;
  std::size_t cut = in_records ? last_start : section_body;
  std::string close = "  0\r\nENDSEC\r\n";
  if (section == "ENTITIES" || section == "OBJECTS") {
    const std::string_view where = section == "ENTITIES" ? "entities" : "objects";
    k.note = named ? fmt::format("a {} record and the drawing's {} after it left out {}", last_name, where, kWhy)
                   : fmt::format("some of the drawing's {} left out {}", where, kWhy);
  } else if (section == "HEADER" || section == "CLASSES") {
    // Nothing of the drawing itself was written yet: there is nothing to
    // open.
    return std::nullopt;
  } else if (section == "TABLES") {
    if (table_records == 0) return std::nullopt;
    // A table the cut leaves open is closed (one whose ENDTAB the cut takes
    // too); a table head cut before goes with the cut.
    const bool open_at_cut = in_records && (last_name == "ENDTAB" || (in_table && last_name != "TABLE"));
    if (open_at_cut) close.insert(0, "  0\r\nENDTAB\r\n");
    k.note = named ? fmt::format("a {} record and the drawing's tables after it, with its blocks, entities and "
                                 "objects, left out {}",
                                 last_name, kWhy)
                   : fmt::format("some of the drawing's tables, and its blocks, entities and objects, left out {}", kWhy);
  } else if (section == "BLOCKS") {
    // A block is kept whole or not at all.
    if (in_block) cut = open_block;
    k.note = fmt::format("a block and the drawing's blocks after it, with its entities and objects, left out {}", kWhy);
  } else {
    // A section after the drawing's own (a preview, application data) goes
    // whole.
    cut = section_start;
    close.clear();
    k.note = is_type_name(section)
                 ? fmt::format("the drawing's {} section and what follows it left out {}", section, kWhy)
                 : fmt::format("the end of the drawing's data left out {}", kWhy);
  }
  text.resize(cut);
  text += close;
  text += "  0\r\nEOF\r\n";
  k.text = std::move(text);
  return k;
}

}  // namespace kavrel::dwg
