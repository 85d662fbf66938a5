// The identity of a drawing object: a 64-bit number, shown to users as
// upper-case hexadecimal and in diagnostics as Handle(decimal).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::doc {

struct Handle {
  std::uint64_t value = 0;

  constexpr Handle() noexcept = default;
  constexpr explicit Handle(std::uint64_t v) noexcept : value(v) {}

  constexpr auto operator<=>(const Handle&) const noexcept = default;

  // Hexadecimal digits after trimming Unicode white space, with one optional
  // leading '+'; no sign '-', no "0x", at most 64 bits (leading zeros are
  // fine). Anything else gives no handle.
  static std::optional<Handle> parse_hex(std::string_view text) noexcept;

  // User and file form: "1A".
  std::string hex() const;
  // Diagnostic form: "Handle(26)".
  std::string debug() const;
};

}  // namespace kavrel::doc

template <>
struct std::hash<kavrel::doc::Handle> {
  std::size_t operator()(kavrel::doc::Handle h) const noexcept { return std::hash<std::uint64_t>{}(h.value); }
};
