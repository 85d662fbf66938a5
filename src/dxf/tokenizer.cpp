// ASCII and binary DXF tokenizers.
#include "dxf/tokenizer.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/log.hpp"
#include "base/memory.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "dxf/codepage.hpp"
#include "dxf/detail.hpp"

namespace kavrel::dxf {

namespace {

std::unexpected<DxfError> fail(auto e) { return std::unexpected(DxfError{std::move(e)}); }

void log_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) log_warn("kavrel::dxf", "{}", w);
}

// [SECTION] ASCII

// Lines split at line feed; a carriage return right before the line feed
// belongs to the line end. No empty line follows a final line feed.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    ++number_;
    // Most lines are a few bytes (a group code, a short number): they are
    // scanned inline, longer ones by the library search.
    const char* const base = text_.data();
    const std::size_t inline_end = std::min(text_.size(), pos_ + 32);
    std::size_t at = pos_;
    while (at < inline_end && base[at] != '\n') ++at;
    const void* hit = at < inline_end ? base + at
                      : inline_end == text_.size() ? nullptr
                                                   : std::memchr(base + inline_end, '\n', text_.size() - inline_end);
    if (!hit) {
      line = text_.substr(pos_);
      pos_ = text_.size();
      return true;
    }
    const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    std::size_t end = lf;
    if (end > pos_ && text_[end - 1] == '\r') --end;
    line = text_.substr(pos_, end - pos_);
    pos_ = lf + 1;
    return true;
  }
  std::uint64_t number() const noexcept { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t number_ = 0;
};

// The first `n` characters (not bytes) of s.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < s.size(); ++k) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
    } else {
      utf8_next(s, pos);
    }
  }
  return utf8_lossy(s.substr(0, pos));
}

// Fills a fresh (empty text) value in place: the tag list holds millions of
// groups, and building each value apart to move it in cost a copy apiece.
void ascii_value(Value& out, std::int32_t code, std::string_view line) {
  switch (kind_of(code)) {
    case ValueKind::Text: {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      if (!has_escape_introducer(line)) {
        out.set_text(line);
      } else {
        out.set_text(unescape_unicode(line));
      }
      return;
    }
    case ValueKind::Real: {
      const auto r = detail::parse_real_fast(detail::trim(line));
      out.set_real(r && std::isfinite(*r) ? *r : 0.0);
      return;
    }
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
      out.set_int(detail::parse_int_lenient(detail::trim(line)).value_or(0));
      return;
    case ValueKind::Bool: {
      const auto i = detail::parse_integer<std::int64_t>(detail::trim(line));
      out.set_bool(i && *i != 0);
      return;
    }
    case ValueKind::Binary:
      out = Value::make_binary(detail::trim(line));
      return;
  }
  std::unreachable();
}

bool is_eof_marker(const Tag& t) { return t.code == 0 && t.value.str_equals("EOF"); }

std::expected<std::vector<Tag>, DxfError> parse_ascii(std::string_view text, std::uint64_t limit,
                                                      std::uint64_t line_feeds) {
  std::vector<Tag> tags;
  // Every group takes two lines: half the lines bound the count.
  tags.reserve(static_cast<std::size_t>(std::min(line_feeds / 2 + 1, saturating_add<std::uint64_t>(limit, 1))));
  advise_huge_pages(tags.data(), tags.capacity() * sizeof(Tag));
  populate_in_parallel(tags.data(), tags.capacity() * sizeof(Tag));
  LineCursor lines(text);
  std::string_view line;
  while (lines.next(line)) {
    const std::string_view code_text = detail::trim(line);
    if (code_text.empty()) continue;
    const auto code = detail::parse_integer<std::int32_t>(code_text);
    if (!code) return fail(DxfError::BadCode{first_chars(code_text, 40), lines.number()});
    std::string_view value_line;
    if (!lines.next(value_line)) return fail(DxfError::UnexpectedEof{});
    Tag& tag = tags.emplace_back();
    tag.code = *code;
    ascii_value(tag.value, *code, value_line);
    if (tags.size() > limit) return fail(DxfError::TooLarge{tags.size(), limit});
    if (is_eof_marker(tags.back())) return tags;
  }
  if (tags.empty()) return fail(DxfError::NotDxf{});
  return tags;
}

// [SECTION] Binary

template <class T>
T get_le(const char* p) noexcept {
  static_assert(std::endian::native == std::endian::little);
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// The index of the first zero byte at or after p, or n. Short texts, the
// common case, are scanned inline.
inline std::size_t find_nul(const char* base, std::size_t p, std::size_t n) noexcept {
  const std::size_t inline_end = std::min(n, p + 24);
  for (std::size_t i = p; i < inline_end; ++i) {
    if (base[i] == '\0') return i;
  }
  if (inline_end == n) return n;
  const void* hit = std::memchr(base + inline_end, 0, n - inline_end);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : n;
}

// True when bytes are all ASCII and hold no backslash: such a text reads the
// same under every code page and holds no escape.
inline bool is_plain_ascii(std::string_view bytes) noexcept {
  unsigned char any = 0;
  bool backslash = false;
  for (const char c : bytes) {
    any |= static_cast<unsigned char>(c);
    backslash |= c == '\\';
  }
  return any < 0x80 && !backslash;
}

// Walks the group structure of a binary body and counts its groups, stopping
// at the first fault, at the EOF group or after limit + 1 groups. The
// tokenizer reserves exactly this many tags.
std::uint64_t count_binary_groups(std::string_view body, std::uint64_t limit) noexcept {
  const char* const base = body.data();
  const std::size_t size = body.size();
  std::size_t p = 0;
  std::uint64_t count = 0;
  while (count <= limit && size - p >= 2) {
    std::int32_t code = get_le<std::int16_t>(base + p);
    p += 2;
    if (code == 255) {
      if (size - p < 2) break;
      code = get_le<std::int16_t>(base + p);
      p += 2;
    }
    std::size_t need = 0;
    switch (kind_of(code)) {
      case ValueKind::Text: {
        const std::size_t end = find_nul(base, p, size);
        if (end == size) return count;
        ++count;
        if (code == 0 && end - p == 3 && std::memcmp(base + p, "EOF", 3) == 0) return count;
        p = end + 1;
        continue;
      }
      case ValueKind::Real:
      case ValueKind::Int64:
        need = 8;
        break;
      case ValueKind::Int32:
        need = 4;
        break;
      case ValueKind::Int16:
        need = 2;
        break;
      case ValueKind::Bool:
        need = 1;
        break;
      case ValueKind::Binary:
        if (size - p < 1) return count;
        need = 1 + static_cast<unsigned char>(base[p]);
        break;
    }
    if (size - p < need) return count;
    p += need;
    ++count;
  }
  return count;
}

// True when a binary body is in the release-12 layout, whose group codes are
// one byte (255 escaping a two-byte code): its first group, after an
// optional 999 comment, is the one-byte code 0 with the text SECTION. In the
// two-byte layout the same bytes would be read as codes such as 0x5300.
bool is_one_byte_layout(std::string_view body) noexcept {
  constexpr std::string_view kFirst{"\0SECTION\0", 9};
  if (body.starts_with('\xE7')) {
    const std::size_t end = body.find('\0', 1);
    if (end == std::string_view::npos) return false;
    body.remove_prefix(end + 1);
  }
  return body.starts_with(kFirst);
}

std::string upper_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHex[b >> 4];
    out[2 * i + 1] = kHex[b & 0xF];
  }
  return out;
}

}  // namespace

std::uint64_t count_line_feeds(std::string_view bytes) noexcept {
#if defined(__SSE2__)
  // Sixteen bytes a step: compare, take the mask, count its bits.
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t count = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  for (; n >= 16; p += 16, n -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    count += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))));
  }
  for (; n > 0; --n) count += (*p++ == '\n');
  return count;
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLf = kOnes * 0x0A;
  constexpr std::uint64_t kLow7 = kOnes * 0x7F;
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t count = 0;
  while (n >= 8) {
    // Per-byte counters, folded before any of them can pass 255.
    std::uint64_t lanes = 0;
    for (int k = 0; k < 255 && n >= 8; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t x = w ^ kLf;                          // zero bytes where the line feeds are
      const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;  // high bit set in every non-zero byte
      lanes += (~nonzero >> 7) & kOnes;                         // one per line feed, in its byte
      p += 8;
      n -= 8;
    }
    // Pairs of byte lanes into 16-bit lanes (each at most 510), then their sum.
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL);
    count += (pairs * 0x0001000100010001ULL) >> 48;
  }
  for (; n > 0; --n) count += (*p++ == '\n');
  return count;
#endif
}

std::expected<std::vector<Tag>, DxfError> parse_ascii_with_limit(std::string_view text, std::uint64_t limit) {
  return parse_ascii(text, limit, count_line_feeds(text));
}

std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(std::string_view body, std::uint64_t limit,
                                                                  std::vector<std::string>& warnings) {
  if (body.empty()) return fail(DxfError::NotDxf{});
  if (body.size() == 1) return fail(DxfError::UnexpectedEof{});
  if (is_one_byte_layout(body)) return fail(DxfError::BinaryR12{});
  // The count only sizes the list: an escaped "EOF" can end the real walk
  // earlier, so the limit is still tested group by group below.
  std::vector<Tag> tags;
  tags.reserve(static_cast<std::size_t>(count_binary_groups(body, limit)));
  advise_huge_pages(tags.data(), tags.capacity() * sizeof(Tag));
  populate_in_parallel(tags.data(), tags.capacity() * sizeof(Tag));
  BinaryText text;
  const char* const base = body.data();
  const std::size_t size = body.size();
  std::size_t p = 0;
  auto done = [&](std::expected<std::vector<Tag>, DxfError> r) {
    warnings.insert(warnings.end(), text.warnings.begin(), text.warnings.end());
    return r;
  };
  for (;;) {
    if (size - p < 2) return done(fail(DxfError::UnexpectedEof{}));
    std::int32_t code = get_le<std::int16_t>(base + p);
    p += 2;
    if (code == 255) {
      if (size - p < 2) return done(fail(DxfError::UnexpectedEof{}));
      code = get_le<std::int16_t>(base + p);
      p += 2;
    }
    const std::size_t left = size - p;
    Tag& tag = tags.emplace_back();
    tag.code = code;
    Value& value = tag.value;
    switch (kind_of(code)) {
      case ValueKind::Text: {
        const std::size_t end = find_nul(base, p, size);
        if (end == size) return done(fail(DxfError::UnexpectedEof{}));
        const std::string_view bytes = body.substr(p, end - p);
        if (is_plain_ascii(bytes)) {
          value.set_text(bytes);
          text.observe(code, bytes);
        } else {
          std::string s = text.string(code, bytes);
          if (has_escape_introducer(s)) s = unescape_unicode(s);
          value.set_text(s);
        }
        p = end + 1;
        break;
      }
      case ValueKind::Real:
        if (left < 8) return done(fail(DxfError::UnexpectedEof{}));
        value.set_real(get_le<double>(base + p));
        p += 8;
        break;
      case ValueKind::Int16:
        if (left < 2) return done(fail(DxfError::UnexpectedEof{}));
        value.set_int(get_le<std::int16_t>(base + p));
        p += 2;
        break;
      case ValueKind::Int32:
        if (left < 4) return done(fail(DxfError::UnexpectedEof{}));
        value.set_int(get_le<std::int32_t>(base + p));
        p += 4;
        break;
      case ValueKind::Int64:
        if (left < 8) return done(fail(DxfError::UnexpectedEof{}));
        value.set_int(get_le<std::int64_t>(base + p));
        p += 8;
        break;
      case ValueKind::Bool:
        if (left < 1) return done(fail(DxfError::UnexpectedEof{}));
        value.set_bool(base[p] != 0);
        p += 1;
        break;
      case ValueKind::Binary: {
        if (left < 1) return done(fail(DxfError::UnexpectedEof{}));
        const std::size_t n = static_cast<unsigned char>(base[p]);
        if (left - 1 < n) return done(fail(DxfError::UnexpectedEof{}));
        value = Value::make_binary(upper_hex(body.substr(p + 1, n)));
        p += 1 + n;
        break;
      }
    }
    if (tags.size() > limit) return done(fail(DxfError::TooLarge{tags.size(), limit}));
    if (is_eof_marker(tags.back())) return done(std::move(tags));
    // Data that ends right after a complete value reads as a whole file, as
    // ASCII data without its EOF group does; a cut inside a value fails above,
    // and the release-12 layout was refused before the walk.
    if (p == size) return done(std::move(tags));
  }
}

std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(std::string_view body, std::uint64_t limit) {
  std::vector<std::string> warnings;
  auto r = parse_binary_with_limit(body, limit, warnings);
  log_warnings(warnings);
  return r;
}

std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes, std::uint64_t limit,
                                                           std::vector<std::string>& warnings) {
  if (bytes.size() >= kBinarySentinel.size() && bytes.starts_with(kBinarySentinel)) {
    return parse_binary_with_limit(bytes.substr(kBinarySentinel.size()), limit, warnings);
  }
  const std::uint64_t line_feeds = count_line_feeds(bytes);
  const std::uint64_t estimate = line_feeds / 2 + line_feeds % 2;
  if (estimate > limit) return fail(DxfError::TooLarge{estimate, limit});
  DecodedFile decoded = codepage::decode_ascii_file(bytes);
  if (decoded.warning) warnings.push_back(std::move(*decoded.warning));
  return parse_ascii(decoded.text.text(), limit, line_feeds);
}

std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes, std::uint64_t limit) {
  std::vector<std::string> warnings;
  auto r = parse_with_limit(bytes, limit, warnings);
  log_warnings(warnings);
  return r;
}

}  // namespace kavrel::dxf
