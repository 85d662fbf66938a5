// Bidirectional text: the visual runs of a line and the embedding level of
// each character, from the Unicode Bidirectional Algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kavrel::fonts::bidi {

enum class Dir : std::uint8_t { Ltr, Rtl };

// A run of character indices [start, end) in display order; rtl when its
// embedding level is odd.
struct VisualRun {
  std::size_t start = 0;
  std::size_t end = 0;
  bool rtl = false;
  bool operator==(const VisualRun&) const = default;
};

// The runs of one line, left to right on screen. No direction: detected from
// the first strong character (left-to-right when there is none).
std::vector<VisualRun> visual_runs(std::span<const char32_t> chars, std::optional<Dir> dir);

// The embedding level of every character of the text after the line rules
// (trailing white space back to the paragraph level). Invalid UTF-8 counts
// as one U+FFFD per invalid sequence.
std::vector<std::uint8_t> char_levels(std::string_view text, std::optional<Dir> dir);

}  // namespace kavrel::fonts::bidi
