// Bidirectional text: the visual runs of a line and the embedding level of
// each character, from the Unicode Bidirectional Algorithm; Arabic joining
// and presentation forms for faces that cannot join letters themselves.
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

// The direction of the first strong character (L, or R and AL), if any.
std::optional<Dir> first_strong(std::string_view text);

// Arabic joining type: non-joining, right-joining, dual-joining,
// join-causing, transparent.
enum class Jt : std::uint8_t { U, R, D, C, T };

// Positional forms of a joining letter.
inline constexpr std::uint8_t kIsolated = 0;
inline constexpr std::uint8_t kFinal = 1;    // joins the preceding letter only
inline constexpr std::uint8_t kInitial = 2;  // joins the following letter only
inline constexpr std::uint8_t kMedial = 3;   // joins both

Jt joining_type(char32_t c) noexcept;

// The positional form of every character (none for characters of type U, C
// and T), from its neighbours that are not transparent.
std::vector<std::optional<std::uint8_t>> joining_forms(std::span<const char32_t> chars);

// The presentation-form character of a letter in a positional form; none for
// letters without one. Two-form letters show isolated for initial and final
// for medial.
std::optional<char32_t> presentation_form(char32_t c, std::uint8_t form) noexcept;

}  // namespace kavrel::fonts::bidi
