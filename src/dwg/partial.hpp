// The text of a converter whose DXF writer stopped part-way, on an object it
// could not write: what it wrote before is whole up to the last record it
// began. From the tables on, the drawing opens with what came before: among
// the entities or objects the rest of the drawing is there; in the tables or
// the blocks, what was written so far (a table closed where the cut leaves
// it, a block kept whole or not at all), without the entities, which the
// writer had not reached. The record it stopped on and what would have
// followed are left out and named. A writer that stopped in the header, the
// classes or before the first table record wrote nothing of the drawing
// itself: that text is refused.
#pragma once

#include <optional>
#include <string>

namespace kavrel::dwg {

struct KeptPart {
  std::string text;
  std::string note;  // for the drawing's read notes; never a byte of the record
};

// The text cut before the last record begun (from its 0 group; in the
// blocks, before the block not yet ended) and closed with ENDTAB where a
// table is open, ENDSEC and EOF; a section after the drawing's own is left
// out whole. None when the text stops outside any section, in the header or
// the classes, in the tables before a whole record, is whole, or does not
// read as groups.
std::optional<KeptPart> keep_whole_records(std::string text);

}  // namespace kavrel::dwg
