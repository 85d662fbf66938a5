// Surfaces the converter wrote so that other readers refuse the drawing: an
// extruded, lofted, revolved or swept surface carries transformation
// matrices of 16 numbers each in its own subclass (AcDbExtrudedSurface: 40,
// 46 and 47; AcDbLoftedSurface: 40; AcDbRevolvedSurface: 42;
// AcDbSweptSurface: 40, 41, 46 and 47), and the converter's writer can leave
// numbers out, or the subclass. The model keeps such an entity as it came and
// writes it back into every save, where a reader that checks the matrices
// refuses the whole file; left out, the drawing saves as others read it.
#pragma once

#include <string>

#include "dwg/damaged.hpp"

namespace kavrel::dwg {

// The text less every such surface of the ENTITIES and BLOCKS sections (from
// its 0 group up to the next) whose subclass is missing or one of whose
// matrices is not 16 finite numbers, with one note per type ("1
// EXTRUDEDSURFACE record left out (the DWG converter wrote its
// transformation matrices incomplete)"). Text without such a surface comes
// back unchanged.
Cleaned drop_unreadable_surfaces(std::string text);

}  // namespace kavrel::dwg
