// ASCII case-insensitive comparison and hashing: names of layers, linetypes,
// styles and layouts compare this way, whatever the process locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrel {

constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Space, tab, line feed, vertical tab, form feed or carriage return.
constexpr bool is_ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string ascii_lowercase(std::string_view s);
std::string ascii_uppercase(std::string_view s);

constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Three-way comparison of the ASCII-lower-cased bytes: <0, 0 or >0.
int ascii_icompare(std::string_view a, std::string_view b) noexcept;

// Hash consistent with ascii_iequals.
std::size_t ascii_ihash(std::string_view s) noexcept;

// Functors for unordered containers keyed case-insensitively.
struct AsciiIHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return ascii_ihash(s); }
};
struct AsciiIEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return ascii_iequals(a, b);
  }
};
// Ordering functor for ordered containers.
struct AsciiILess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return ascii_icompare(a, b) < 0;
  }
};

}  // namespace kavrel
