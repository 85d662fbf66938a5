// ASCII case-insensitive helpers.
#include "base/ascii.hpp"

#include <algorithm>

namespace kavrel {

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_uppercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// The first differing byte decides; otherwise the shorter string comes first, so "abc" sorts
// before "ABCD" and equals "ABC".
int ascii_icompare(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto ca = static_cast<unsigned char>(ascii_lower(a[i]));
    const auto cb = static_cast<unsigned char>(ascii_lower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t ascii_ihash(std::string_view s) noexcept {
  // FNV-1a over the lower-cased bytes.
  std::size_t h = 14695981039346656037ull;
  for (char c : s) {
    // Without the cast, a negative char would be sign-extended and flip the upper bits of h too.
    h ^= static_cast<unsigned char>(ascii_lower(c));
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace kavrel
