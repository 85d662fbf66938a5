// UTF-8 text helpers: decoding, encoding, lossy repair of invalid bytes and the
// Unicode White_Space set. Strings throughout the program are UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// True when every byte sequence is well-formed UTF-8 (no surrogates, no
// overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s) noexcept;

// Replaces each maximal invalid subsequence with U+FFFD (the "maximal subpart"
// practice that browsers and most decoders follow); valid text is unchanged.
std::string utf8_lossy(std::string_view s);

// Decodes one scalar value at s[pos]. On success advances pos past it; on an
// invalid sequence advances pos past the maximal invalid subpart and returns
// nothing.
std::optional<char32_t> utf8_next(std::string_view s, std::size_t& pos) noexcept;

// Appends the UTF-8 form of c (a surrogate or a value above U+10FFFF appends
// U+FFFD).
void utf8_append(std::string& out, char32_t c);

// Number of scalar values in s (each invalid subpart counts as one).
std::size_t utf8_length(std::string_view s) noexcept;

// A short excerpt of outside bytes (a file's) fit for a message: at most
// `max_chars` characters (an invalid byte counts as one), each control
// character, direction override and invalid byte written as an escape
// ("\n", "\t", "\x1B", "\xFF", "\u{202E}"), so a message never carries the
// raw bytes.
std::string printable_excerpt(std::string_view s, std::size_t max_chars);

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Removes leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view s) noexcept;
std::string_view trim_white_space_start(std::string_view s) noexcept;
std::string_view trim_white_space_end(std::string_view s) noexcept;

}  // namespace kavrel
