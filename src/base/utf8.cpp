// UTF-8 decoding, encoding and White_Space trimming.
#include "base/utf8.hpp"

namespace kavrel {

namespace {

// Valid range of the second byte for each lead byte (RFC 3629 table); the
// following continuation bytes are always 80..BF.
struct LeadInfo {
  // Bytes in the whole sequence, or 0 for a byte that cannot start one; lo and hi matter only from
  // length 2 up.
  int len;
  unsigned char lo;
  unsigned char hi;
};

constexpr LeadInfo lead_info(unsigned char b) noexcept {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // Starting at A0 shuts out overlong forms: E0 80 80 would spell U+0000 in three bytes.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC) return {3, 0x80, 0xBF};
  // Stopping at 9F shuts out the surrogates, since ED A0 80 would decode to U+D800.
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xEE && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  // F4 8F BF BF is U+10FFFF, so a higher second byte would pass the end of Unicode.
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

// Needs pos < s.size(), as the first byte is read unchecked. Each call moves pos by at least one
// byte, which is what ends the loops of the callers here.
std::optional<char32_t> utf8_next(std::string_view s, std::size_t& pos) noexcept {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const LeadInfo info = lead_info(b0);
  if (info.len == 1) {
    ++pos;
    return b0;
  }
  if (info.len == 0) {
    ++pos;
    return std::nullopt;
  }
  // Keeps the payload bits of the lead byte: mask 1F, 0F or 07 for lengths 2, 3 and 4. For C3 A9
  // this gives 3, and the loop makes it (3 << 6) | 29 hex = U+00E9.
  char32_t c = b0 & (0xFF >> (info.len + 1));
  std::size_t i = pos + 1;
  for (int k = 1; k < info.len; ++k, ++i) {
    if (i >= s.size()) {
      pos = i;
      return std::nullopt;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char lo = k == 1 ? info.lo : 0x80;
    const unsigned char hi = k == 1 ? info.hi : 0xBF;
    if (b < lo || b > hi) {
      // The byte that does not fit is left unread, as it may start a sequence itself: in E2 41 the
      // E2 is reported invalid and the next call returns 'A'.
      pos = i;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  pos = i;
  return c;
}

bool is_valid_utf8(std::string_view s) noexcept {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!utf8_next(s, pos)) return false;
  }
  return true;
}

void utf8_append(std::string& out, char32_t c) {
  // Replacing c before the length is chosen sends U+FFFD through the three-byte branch, as EF BF
  // BD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    // Tests whether a value is present, not whether it is nonzero, so a NUL character is copied
    // like other valid text.
    if (utf8_next(s, pos)) {
      out.append(s.substr(start, pos - start));
    } else {
      utf8_append(out, kReplacementChar);
    }
  }
  return out;
}

std::string printable_excerpt(std::string_view s, std::size_t max_chars) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte_escape = [](std::string& out, unsigned char b) {
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  };
  std::string out;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < s.size(); ++n) {
    const std::size_t start = pos;
    const auto c = utf8_next(s, pos);
    if (!c) {
      // A cut-off sequence takes one turn of the loop but has each of its bytes written: E2 82 at
      // the end gives \xE2\x82.
      for (std::size_t k = start; k < pos; ++k) byte_escape(out, static_cast<unsigned char>(s[k]));
      continue;
    }
    const char32_t v = *c;
    if (v == '\n') {
      out += "\\n";
    } else if (v == '\r') {
      out += "\\r";
    } else if (v == '\t') {
      out += "\\t";
    } else if (v < 0x20 || v == 0x7F) {
      byte_escape(out, static_cast<unsigned char>(v));
    } else if ((v >= 0x80 && v <= 0x9F) || v == 0x200E || v == 0x200F || (v >= 0x202A && v <= 0x202E) ||
               (v >= 0x2066 && v <= 0x2069)) {
      // C1 controls and the marks that turn the direction of what follows.
      out += "\\u{";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
      out += '}';
    } else {
      out.append(s.substr(start, pos - start));
    }
  }
  return out;
}

std::size_t utf8_length(std::string_view s) noexcept {
  std::size_t pos = 0;
  std::size_t n = 0;
  while (pos < s.size()) {
    (void)utf8_next(s, pos);
    ++n;
  }
  return n;
}

std::string_view trim_white_space_start(std::string_view s) noexcept {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    const auto c = utf8_next(s, next);
    if (!c || !is_white_space(*c)) break;
    pos = next;
  }
  return s.substr(pos);
}

std::string_view trim_white_space_end(std::string_view s) noexcept {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last sequence (at most 4 bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    const auto c = utf8_next(s, next);
    // The next != end test keeps stray continuation bytes. For a space followed by 80, the step
    // back lands on the space, which decodes to one byte and not two, so trimming stops there.
    if (!c || next != end || !is_white_space(*c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) noexcept {
  return trim_white_space_end(trim_white_space_start(s));
}

}  // namespace kavrel
