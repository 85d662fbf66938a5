// Character classes, on ICU's Unicode character data.
#include "fonts/chars.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace kavrel::fonts {

bool is_rtl_char(char32_t c) noexcept {
  // Nothing before the Hebrew block is right-to-left (its unassigned code
  // points already are): a Latin line's degree or plus-minus sign need not
  // wake the character database.
  if (c < 0x0590 || c > 0x10FFFF) return false;
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
      return true;
    default:
      return false;
  }
}

bool is_rtl_line(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII is never right-to-left; skip it without a table lookup, eight
    // bytes at a time while none has its top bit set.
    for (std::uint64_t w = 0; text.size() - pos >= sizeof w; pos += sizeof w) {
      std::memcpy(&w, text.data() + pos, sizeof w);
      if (w & 0x8080808080808080u) break;
    }
    if (pos >= text.size()) break;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::optional<char32_t> c = utf8_next(text, pos);
    if (c && is_rtl_char(*c)) return true;
  }
  return false;
}

}  // namespace kavrel::fonts
