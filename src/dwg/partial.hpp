// The text of a converter whose DXF writer stopped part-way, on an object it
// could not write: what it wrote before is whole up to the last record it
// began, and when that lies among the drawing's entities or objects the rest
// of the drawing (header, tables, blocks, the entities before) is there to
// open. The record it stopped on and what would have followed are left out
// and named.
#pragma once

#include <optional>
#include <string>

namespace kavrel::dwg {

struct KeptPart {
  std::string text;
  std::string note;  // for the drawing's read notes; never a byte of the record
};

// The text cut before the last record begun (from its 0 group) and closed
// with ENDSEC and EOF, when that record stands in the ENTITIES or OBJECTS
// section; none when the text stops elsewhere (the drawing would lack what
// holds it together) or does not read as groups.
std::optional<KeptPart> keep_whole_records(std::string text);

}  // namespace kavrel::dwg
