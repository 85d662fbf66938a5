// Handle text forms.
#include "doc/handle.hpp"

#include <charconv>

#include "base/utf8.hpp"

namespace kavrel::doc {

std::optional<Handle> Handle::parse_hex(std::string_view text) noexcept {
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused as well.
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char ch : text) {
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // The shift below would drop the top four bits, so they must still be zero. Sixteen F digits
    // pass, since fifteen just equal the limit; a seventeenth is refused.
    if (v > (UINT64_MAX >> 4)) return std::nullopt;
    v = (v << 4) | digit;
  }
  return Handle(v);
}

std::string Handle::hex() const {
  char buf[17];
  // 64 bits need at most 16 hexadecimal digits, so the buffer always suffices and the error code
  // can be ignored.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  (void)ec;
  std::string out(buf, end);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

std::string Handle::debug() const { return "Handle(" + std::to_string(value) + ")"; }

}  // namespace kavrel::doc
