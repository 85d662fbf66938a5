// A compact, stable text form of a display list: one line per primitive with
// its vertices, numbers at fixed decimals. Golden tests compare it; the
// control channel and debugging read it.
#pragma once

#include <string>

#include "render/display_list.hpp"

namespace kavrel::render {

std::string_view kind_name(PrimKind k) noexcept;

// Reals with `decimals` digits after the point, negative zero written as zero.
std::string dump(const DisplayList& list, int decimals = 4);

}  // namespace kavrel::render
