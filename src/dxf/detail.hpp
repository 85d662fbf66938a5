// Small private helpers shared by the tag layer's sources (not installed for
// other modules).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"

namespace kavrel::dxf::detail {

// Asks the kernel to back a large, freshly reserved and still untouched
// buffer with huge pages: filling a list of millions of tags otherwise costs
// one page fault per 4 KiB. Only a hint; ignored where it does not apply.
void advise_huge_pages(const void* data, std::size_t bytes) noexcept;

constexpr bool is_ascii_space(unsigned char c) noexcept { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Trims the Unicode White_Space set; the common case (no blank at either end)
// costs two byte tests.
inline std::string_view trim(std::string_view s) noexcept {
  if (s.empty()) return s;
  const auto first = static_cast<unsigned char>(s.front());
  const auto last = static_cast<unsigned char>(s.back());
  if (first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80) return s;
  return trim_white_space(s);
}

// A decimal integer, else a real truncated toward zero (saturating, NaN 0),
// else nothing. `s` is already trimmed.
inline std::optional<std::int64_t> parse_int_lenient(std::string_view s) noexcept {
  if (auto i = parse_int<std::int64_t>(s)) return i;
  if (auto r = parse_real(s)) return saturating_cast<std::int64_t>(*r);
  return std::nullopt;
}

}  // namespace kavrel::dxf::detail
