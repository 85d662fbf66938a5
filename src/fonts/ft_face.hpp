// Private: the calling thread's FreeType handles. An FT_Face must not be used
// by two threads at once, so every thread opens its own handles over the
// shared font bytes; nothing here takes a lock.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fonts/shaped.hpp"

namespace kavrel::fonts::ttf::detail {

struct OpenFace {
  FT_Face face = nullptr;
  double scale = 1.0;       // font units to 1000 units per em
  double ref_height = 1.0;  // cap height (or its stand-ins) at 1000 units per em
};

// The thread's handle for face `index` of the bytes, opened on first use; null
// when the face cannot be read. The pointer stays valid until the thread's
// next call, so callers never hold it across another lookup.
const OpenFace* open_face(const FontBytes& data, std::uint32_t index);

// The thread's FreeType library; null when it could not be created.
FT_Library thread_library();

}  // namespace kavrel::fonts::ttf::detail
