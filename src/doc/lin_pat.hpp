// Readers of linetype (.lin) and hatch pattern (.pat) file texts. They never
// fail as a whole: a line that cannot be used is skipped with a warning
// "line N: ..." and the rest of the text is read.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/linetype.hpp"
#include "doc/pattern.hpp"

namespace kavrel::doc {

// A hatch pattern read from a file.
struct UserPattern {
  std::string name;  // ASCII upper case
  std::string description;
  std::vector<PatternLine> lines;  // at least one

  bool operator==(const UserPattern&) const = default;
};

namespace files {

inline constexpr std::size_t kMaxWarnings = 100;
inline constexpr std::size_t kMaxLineChars = 4096;
inline constexpr std::size_t kMaxDefinitions = 4096;
inline constexpr std::size_t kMaxNameChars = 255;
inline constexpr double kMaxMagnitude = 1'000'000.0;
// What a caller should read of a user's file at most before handing its text
// to a reader: far more than any real definition file.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

template <class T>
struct Parsed {
  std::vector<T> items;               // in file order
  std::vector<std::string> warnings;  // "line N: message", at most 100 plus one

  // Records "line N: message" while fewer than 100 are held; the next call
  // records "more problems not listed" and later calls nothing.
  void warn(std::size_t line, std::string_view message) {
    if (warnings.size() < kMaxWarnings) {
      std::string w = "line " + std::to_string(line) + ": ";
      w += message;
      warnings.push_back(std::move(w));
    } else if (warnings.size() == kMaxWarnings) {
      warnings.emplace_back("more problems not listed");
    }
  }
};

[[nodiscard]] Parsed<Linetype> parse_lin(std::string_view text);
[[nodiscard]] Parsed<UserPattern> parse_pat(std::string_view text);

// The name and description of a definition line (the text after its '*'),
// or the message that refuses it.
[[nodiscard]] std::expected<std::pair<std::string, std::string>, std::string> header(std::string_view text);
// The trimmed field as a finite decimal real of magnitude at most 1,000,000.
[[nodiscard]] std::optional<double> number(std::string_view field);
// An angle in radians from degrees (default, or a "d" suffix), grads ("g")
// or radians ("r"); the number must be finite and at most 100,000.
[[nodiscard]] std::optional<double> angle(std::string_view field);

}  // namespace files
}  // namespace kavrel::doc
