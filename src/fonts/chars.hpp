// Character classes shared by every shaper and width function of the text
// code: characters that take no room, white space and right-to-left lines.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace kavrel::fonts {

// Zero-width format characters (bidi marks and embeddings, joiners, the BOM):
// no glyph, no advance, no effect on underline or overline runs.
constexpr bool is_zero_width_format(char32_t c) noexcept {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// The character at text[pos], pos moved past it: a plain ASCII byte at
// once, anything else decoded (an invalid sequence as U+FFFD).
inline char32_t next_char(std::string_view text, std::size_t& pos) noexcept {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return utf8_next(text, pos).value_or(kReplacementChar);
}

// True when the character's bidirectional class is AL, R, RLE, RLI or RLO.
bool is_rtl_char(char32_t c) noexcept;

// A line holding at least one right-to-left character (invalid UTF-8 counts
// as U+FFFD, which is not one).
bool is_rtl_line(std::string_view text) noexcept;

}  // namespace kavrel::fonts
