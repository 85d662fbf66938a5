// Entity records the converter wrote with nothing but their common part (an
// empty table of a DWG file comes out as its handle, owner and layer): no
// reader can make anything of one, and written back it is an invalid entity
// that other readers remove.
#pragma once

#include <string>

#include "dwg/damaged.hpp"

namespace kavrel::dwg {

// The text less every record of the ENTITIES and BLOCKS sections (from its 0
// group up to the next) of a type that is nothing without groups of its own
// (a table, an insert, a dimension, a hatch, a polyline, …) whose groups are
// only those every entity has (handle, owner, reactors, the AcDbEntity
// marker, layer, linetype, colour, line weight, visibility, space, extended
// data), with one note per type ("1 ACAD_TABLE record left out (the DWG
// converter wrote nothing of it but its common part)"). Text without such a
// record comes back unchanged.
Cleaned drop_empty_records(std::string text);

}  // namespace kavrel::dwg
