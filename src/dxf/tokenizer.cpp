// ASCII and binary DXF tokenizers.
#include "dxf/tokenizer.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/log.hpp"
#include "base/huge_list.hpp"
#include "base/number.hpp"
#include "base/parallel.hpp"
#include "base/utf8.hpp"
#include "dxf/codepage.hpp"
#include "dxf/detail.hpp"
#include "dxf/tokenizer_pieces.hpp"

namespace kavrel::dxf {

namespace {

std::unexpected<DxfError> fail(auto e) { return std::unexpected(DxfError{std::move(e)}); }

void log_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) log_warn("kavrel::dxf", "{}", w);
}

// [SECTION] Pieces on threads

// A large file is read in pieces on several threads; each piece fills its
// own share of a list sized up front, and the pieces are joined in file
// order. Where a piece's start is not where the reading before it ends (a
// blank code line moved the code/value alternation of an ASCII file), the
// rest is read on the calling thread from that end.

constexpr std::size_t kMaxThreads = 8;

// The threads a file's pieces are read on (the calling one among them).
std::size_t thread_budget() noexcept { return usable_cpus(kMaxThreads); }

// Where a run of groups stopped.
struct RunEnd {
  enum class Why : std::uint8_t {
    End,       // the input (or the piece) ran out at a group boundary
    Eof,       // after the EOF group
    Failed,    // at `error`
    Handover,  // a piece stopped at `pos`; the reading carries on from there
  };
  Why why = Why::End;
  std::size_t groups = 0;  // the groups read so far, in the whole list
  std::size_t pos = 0;     // Handover: the byte to carry on from
  std::uint64_t line = 0;  // Handover (ASCII): the lines before pos
  std::optional<DxfError> error;
};

RunEnd stopped(RunEnd::Why why, std::size_t groups, std::size_t pos = 0, std::uint64_t line = 0) {
  return RunEnd{why, groups, pos, line, std::nullopt};
}
RunEnd failed(std::size_t groups, auto e) { return RunEnd{RunEnd::Why::Failed, groups, 0, 0, DxfError{std::move(e)}}; }

// Whether a run reads the whole rest of the input or one piece of it.
enum class Reading : std::uint8_t { Whole, Piece };

// The slot of the group at `slot`: in place inside the share of a list
// sized up front (a piece never goes past its share), appended past its end.
Tag& slot_at(std::vector<Tag>& tags, std::size_t slot) { return slot < tags.size() ? tags[slot] : tags.emplace_back(); }

// [SECTION] ASCII

// Lines split at line feed; a carriage return right before the line feed
// belongs to the line end. No empty line follows a final line feed.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  // From the line that starts at byte pos, `lines_before` lines into the file.
  LineCursor(std::string_view text, std::size_t pos, std::uint64_t lines_before)
      : text_(text), pos_(pos), number_(lines_before) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    ++number_;
    const std::size_t lf = line_feed_from(pos_);
    if (lf == text_.size()) {
      line = text_.substr(pos_);
      pos_ = text_.size();
      return true;
    }
    std::size_t end = lf;
    if (end > pos_ && text_[end - 1] == '\r') --end;
    line = text_.substr(pos_, end - pos_);
    pos_ = lf + 1;
    return true;
  }
  std::uint64_t number() const noexcept { return number_; }
  std::size_t pos() const noexcept { return pos_; }
  // Reads the next line as a group code when it has the form nearly every
  // writer gives: blanks, one to nine digits, the line end. Such a line
  // reads the same as through trim and parse_integer. False, the cursor
  // unmoved, for any other line.
  bool plain_code(std::int32_t& code) noexcept {
    const char* const base = text_.data();
    const std::size_t size = text_.size();
    std::size_t p = pos_;
    while (p < size && base[p] == ' ') ++p;
    const std::size_t digits = p;
    std::int32_t v = 0;
    while (p < size && p - digits < 9 && static_cast<unsigned>(base[p] - '0') <= 9) {
      v = v * 10 + (base[p] - '0');
      ++p;
    }
    if (p == digits || p >= size) return false;
    if (base[p] == '\r' && p + 1 < size) ++p;
    if (base[p] != '\n') return false;
    code = v;
    pos_ = p + 1;
    ++number_;
    return true;
  }
  // Reads the next line as a real when it is a plain decimal and nothing
  // else up to the line end: the value trim and parse_real_fast give that
  // line, read without looking for the line end first (half of a file's
  // groups are such reals). False, the cursor unmoved, for any other line.
  bool plain_real(double& x) noexcept {
    const char* const base = text_.data();
    const char* const end = base + text_.size();
    const char* stop = detail::plain_decimal_prefix(base + pos_, end, x);
    if (stop == nullptr || stop == end) return false;
    if (*stop == '\r' && stop + 1 != end) ++stop;
    if (*stop != '\n') return false;
    pos_ = static_cast<std::size_t>(stop - base) + 1;
    ++number_;
    return true;
  }

 private:
  // The first line feed at or after `from`, or the end of the text. Most
  // lines are a few bytes (a group code, a short number): the 32 bytes
  // ahead are looked at in two compares where the text has them, byte by
  // byte near its end; longer lines go to the library search.
  std::size_t line_feed_from(std::size_t from) const noexcept {
    const char* const base = text_.data();
    const std::size_t size = text_.size();
#if defined(__SSE2__)
    if (size - from >= 32) {
      const __m128i lf = _mm_set1_epi8('\n');
      const auto* ahead = reinterpret_cast<const __m128i*>(base + from);
      auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(ahead), lf)));
      if (mask == 0) {
        mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(ahead + 1), lf))) << 16;
      }
      if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
      const void* hit = std::memchr(base + from + 32, '\n', size - from - 32);
      return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : size;
    }
#endif
    const std::size_t inline_end = std::min(size, from + 32);
    std::size_t at = from;
    while (at < inline_end && base[at] != '\n') ++at;
    if (at < inline_end || inline_end == size) return at;
    const void* hit = std::memchr(base + inline_end, '\n', size - inline_end);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : size;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t number_ = 0;
};

// Bytes a binary file's fixed-size value takes (text and binary chunks say
// their own length: 0).
constexpr std::size_t fixed_value_bytes(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::Real:
    case ValueKind::Int64:
      return 8;
    case ValueKind::Int32:
      return 4;
    case ValueKind::Int16:
      return 2;
    case ValueKind::Bool:
      return 1;
    case ValueKind::Text:
    case ValueKind::Binary:
      return 0;
  }
  return 0;
}

// Fills a value in place, over whatever it held (a fresh one, or a group of
// a stretch read before into a reused list): the tag list holds millions of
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
      const std::string_view number = detail::trim(line);
      // A plain decimal is always finite.
      if (double plain = 0; detail::parse_plain_decimal(number, plain)) {
        out.set_real(plain);
        return;
      }
      const auto r = detail::parse_real_fast(number);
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

// Reads groups from `lines` into the list from `slot` on. A piece reads as
// the whole would from its start, and hands over where it would have to
// guess: at a code line whose value line is not in the piece, and at the end
// of its share (`slot_end`).
RunEnd read_ascii_groups(LineCursor& lines, std::vector<Tag>& tags, std::size_t slot, std::size_t slot_end,
                         std::uint64_t limit, Reading reading) {
  const auto handover = [&](std::size_t pos, std::uint64_t line) {
    return stopped(RunEnd::Why::Handover, slot, pos, line);
  };
  std::string_view line;
  for (;;) {
    const std::size_t pos = lines.pos();
    const std::uint64_t before = lines.number();
    if (!lines.next(line)) return stopped(RunEnd::Why::End, slot);
    const std::string_view code_text = detail::trim(line);
    if (code_text.empty()) continue;
    const auto code = detail::parse_integer<std::int32_t>(code_text);
    if (!code) return failed(slot, DxfError::BadCode{printable_excerpt(code_text, 40), lines.number()});
    std::string_view value_line;
    if (!lines.next(value_line)) {
      if (reading == Reading::Piece) return handover(pos, before);
      return failed(slot, DxfError::UnexpectedEof{});
    }
    if (slot == slot_end) return handover(pos, before);
    Tag& tag = slot_at(tags, slot++);
    tag.code = *code;
    ascii_value(tag.value, *code, value_line);
    if (slot > limit) return failed(slot, DxfError::TooLarge{slot, limit});
    if (is_eof_marker(tag)) return stopped(RunEnd::Why::Eof, slot);
  }
}

// The first line start after `from` whose line begins with `word` (two
// bytes or more), or the end of the text. Sixteen positions are looked at a
// step for a line feed followed by the word's first two bytes.
std::size_t find_line_starting(std::string_view text, std::size_t from, std::string_view word) noexcept {
  const char* const base = text.data();
  const std::size_t size = text.size();
  const auto matches = [&](std::size_t lf) {
    return size - lf - 1 >= word.size() && std::memcmp(base + lf + 1, word.data(), word.size()) == 0;
  };
  std::size_t p = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i first = _mm_set1_epi8(word[0]);
  const __m128i second = _mm_set1_epi8(word[1]);
  for (; size - p >= 18; p += 16) {
    const auto* at = reinterpret_cast<const __m128i*>(base + p);
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(at), lf);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + 1)), first);
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + 2)), second);
    auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, _mm_and_si128(b, c))));
    while (mask != 0) {
      const std::size_t hit = p + static_cast<std::size_t>(std::countr_zero(mask));
      if (matches(hit)) return hit + 1;
      mask &= mask - 1;
    }
  }
#endif
  for (; p < size; ++p) {
    if (base[p] == '\n' && matches(p)) return p + 1;
  }
  return size;
}

// Reads plain groups from `lines` until the cursor stands at or past
// `until` between two groups, each into the tag `slot()` gives; false at the
// first group that is not plain (see append_plain_groups).
template <class Slot>
bool read_plain_groups(LineCursor& lines, std::size_t until, Slot&& slot) {
  std::string_view line;
  std::string_view value_line;
  std::int32_t code = 0;
  while (lines.pos() < until) {
    if (!lines.plain_code(code)) {
      if (!lines.next(line)) return true;
      const std::string_view code_text = detail::trim(line);
      if (code_text.empty()) return false;
      const auto parsed = detail::parse_integer<std::int32_t>(code_text);
      if (!parsed) return false;
      code = *parsed;
    }
    double real = 0;
    const bool plain_real = kind_of(code) == ValueKind::Real && lines.plain_real(real);
    if (!plain_real && !lines.next(value_line)) return false;
    Tag& tag = slot();
    tag.code = code;
    if (plain_real) {
      tag.value.set_real(real);
      continue;
    }
    ascii_value(tag.value, code, value_line);
    if (code == 0 && (is_eof_marker(tag) || tag.value.str_equals("SECTION") || tag.value.str_equals("ENDSEC"))) {
      return false;
    }
  }
  return true;
}

std::expected<std::vector<Tag>, DxfError> ascii_result(RunEnd end, std::vector<Tag>& tags) {
  if (end.why == RunEnd::Why::Failed) return std::unexpected(std::move(*end.error));
  tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(end.groups), tags.end());
  if (end.why == RunEnd::Why::End && tags.empty()) return fail(DxfError::NotDxf{});
  return std::move(tags);
}

// Every group takes two lines: half the lines bound the count.
std::size_t ascii_capacity(std::uint64_t line_feeds, std::uint64_t limit) {
  return static_cast<std::size_t>(std::min(line_feeds / 2 + 1, saturating_add<std::uint64_t>(limit, 1)));
}

std::expected<std::vector<Tag>, DxfError> parse_ascii(std::string_view text, std::uint64_t limit,
                                                      std::uint64_t line_feeds) {
  std::vector<Tag> tags;
  reserve_on_huge_pages(tags, ascii_capacity(line_feeds, limit), Backing::Now);
  LineCursor lines(text);
  return ascii_result(read_ascii_groups(lines, tags, 0, SIZE_MAX, limit, Reading::Whole), tags);
}

}  // namespace

namespace detail {

std::vector<std::size_t> even_cuts(std::size_t size) {
  if (size < kPiecesFromBytes) return {};
  const std::size_t pieces = std::min(thread_budget(), size / kMinPieceBytes);
  std::vector<std::size_t> cuts;
  for (std::size_t k = 1; k < pieces; ++k) cuts.push_back(size / pieces * k);
  return cuts;
}

}  // namespace detail

namespace {

// [SECTION] Binary

template <class T>
T get_le(const char* p) noexcept {
  static_assert(std::endian::native == std::endian::little);
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Eight bytes at a time: a zero byte of `v` shows as the top bit of its byte
// in the result, the lowest one set marking the first zero (a borrow can
// only mark bytes above a real zero).
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kTopBits = 0x8080808080808080;
constexpr std::uint64_t zero_bytes(std::uint64_t v) noexcept { return (v - kEveryByte) & ~v & kTopBits; }

// The index of the first zero byte at or after p, or n. Short texts, the
// common case, are scanned inline a word at a time.
inline std::size_t find_nul(const char* base, std::size_t p, std::size_t n) noexcept {
  const std::size_t inline_end = std::min(n, p + 32);
  std::size_t i = p;
  for (; inline_end - i >= 8; i += 8) {
    if (const std::uint64_t z = zero_bytes(get_le<std::uint64_t>(base + i)); z != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(z) / 8);
    }
  }
  for (; i < inline_end; ++i) {
    if (base[i] == '\0') return i;
  }
  if (inline_end == n) return n;
  const void* hit = std::memchr(base + inline_end, 0, n - inline_end);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : n;
}

// True when bytes are all ASCII and hold no backslash: such a text reads the
// same under every code page and holds no escape. Read a word at a time, the
// last one padded with zero bytes (ASCII, and no backslash).
inline bool is_plain_ascii(std::string_view bytes) noexcept {
  constexpr std::uint64_t kBackslashes = 0x5C5C5C5C5C5C5C5C;
  std::uint64_t any = 0;
  std::uint64_t backslash = 0;
  const auto take = [&](std::uint64_t v) {
    any |= v;
    backslash |= zero_bytes(v ^ kBackslashes);
  };
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  for (; size - i >= 8; i += 8) take(get_le<std::uint64_t>(data + i));
  if (i < size) {
    std::uint64_t last = 0;
    std::memcpy(&last, data + i, size - i);
    take(last);
  }
  return ((any & kTopBits) | backslash) == 0;
}

// The group boundaries a binary body can be read in pieces from.
struct BinaryCuts {
  struct At {
    std::size_t pos = 0;
    std::uint64_t groups = 0;  // the groups before pos
  };
  std::vector<At> at;  // the first boundary at or after each cut
  // From here on no group changes how texts are decoded (a $DWGCODEPAGE or
  // $ACADVER name and the value after it); `groups` is kUnsettled while the
  // walk ends inside such a pair.
  At settled;
  static constexpr std::uint64_t kUnsettled = UINT64_MAX;
};

// Walks the group structure of a binary body and counts its groups, stopping
// at the first fault, at the EOF group or after limit + 1 groups. The
// tokenizer reserves exactly this many tags. With `out`, it also notes the
// boundaries at the cuts and where the text decoding settles.
std::uint64_t count_binary_groups(std::string_view body, std::uint64_t limit, std::span<const std::size_t> cuts = {},
                                  BinaryCuts* out = nullptr) {
  const char* const base = body.data();
  const std::size_t size = body.size();
  std::size_t p = 0;
  std::uint64_t count = 0;
  std::size_t next_cut = 0;
  if (out) out->at.reserve(cuts.size());
  while (count <= limit && size - p >= 2) {
    if (next_cut < cuts.size() && p >= cuts[next_cut]) {
      out->at.push_back({p, count});
      while (next_cut < cuts.size() && cuts[next_cut] <= p) ++next_cut;
    }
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
        // The text state follows a header variable's name (code 9) and the
        // next text after it; only pieces past that pair share one state.
        if (out && code == 9) {
          out->settled.groups = BinaryCuts::kUnsettled;
        } else if (out && out->settled.groups == BinaryCuts::kUnsettled) {
          out->settled = {end + 1, count};
        }
        if (code == 0 && end - p == 3 && std::memcmp(base + p, "EOF", 3) == 0) return count;
        p = end + 1;
        continue;
      }
      case ValueKind::Binary:
        if (size - p < 1) return count;
        need = 1 + static_cast<unsigned char>(base[p]);
        break;
      default:
        need = fixed_value_bytes(kind_of(code));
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

// Reads groups from byte p into the list from `slot` on, up to `slot_end`
// or the first group boundary at or past byte `until` (where it hands
// over), decoding texts as `text` says.
RunEnd read_binary_groups(std::string_view body, std::size_t p, std::vector<Tag>& tags, std::size_t slot,
                          std::size_t slot_end, std::uint64_t limit, BinaryText& text, std::size_t until = SIZE_MAX) {
  const char* const base = body.data();
  const std::size_t size = body.size();
  const auto done = [&](std::unexpected<DxfError> e) {
    return RunEnd{RunEnd::Why::Failed, slot, p, 0, std::move(e.error())};
  };
  for (;;) {
    if (slot == slot_end || p >= until) return stopped(RunEnd::Why::Handover, slot, p);
    if (size - p < 2) return done(fail(DxfError::UnexpectedEof{}));
    std::int32_t code = get_le<std::int16_t>(base + p);
    p += 2;
    if (code == 255) {
      if (size - p < 2) return done(fail(DxfError::UnexpectedEof{}));
      code = get_le<std::int16_t>(base + p);
      p += 2;
    }
    const std::size_t left = size - p;
    Tag& tag = slot_at(tags, slot++);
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
    if (slot > limit) return done(fail(DxfError::TooLarge{slot, limit}));
    if (is_eof_marker(tag)) return stopped(RunEnd::Why::Eof, slot, p);
    // Data that ends right after a complete value reads as a whole file, as
    // ASCII data without its EOF group does; a cut inside a value fails above,
    // and the release-12 layout was refused before the walk.
    if (p == size) return stopped(RunEnd::Why::End, slot, p);
  }
}

std::expected<std::vector<Tag>, DxfError> binary_result(RunEnd end, std::vector<Tag>& tags) {
  if (end.why == RunEnd::Why::Failed) return std::unexpected(std::move(*end.error));
  tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(end.groups), tags.end());
  return std::move(tags);
}

// The line feeds of `bytes`, counted on the calling thread.
std::uint64_t count_feeds_here(std::string_view bytes) noexcept {
#if defined(__SSE2__)
  // Sixteen bytes a step into per-byte counters (a match compares as -1),
  // summed before any of them can pass 255. (The baseline instruction set
  // has no bit count instruction: a call per step cost more than the scan.)
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t count = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (n >= 16) {
    __m128i lanes = zero;
    const std::size_t steps = std::min<std::size_t>(n / 16, 255);
    for (std::size_t i = 0; i < steps; ++i, p += 16) {
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
    }
    n -= steps * 16;
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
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

// The first 0 / ENDSEC pair of lines, read as find_section_end reads them
// from `from`, whose ENDSEC line follows a line feed at a byte in [lo, hi)
// (from <= lo <= hi <= the text's size).
std::optional<std::size_t> section_end_in(std::string_view text, std::size_t from, std::size_t lo,
                                          std::size_t hi) noexcept {
  constexpr std::string_view kEnd = "ENDSEC";
  // The word after a line feed must fit in `near`: only line feeds below hi
  // are seen there.
  const std::string_view near = text.substr(0, std::min(text.size(), hi + kEnd.size() + 1));
  for (std::size_t pos = lo; pos < near.size();) {
    const std::size_t at = find_line_starting(near, pos, kEnd);
    if (at == near.size()) break;
    pos = at;
    std::size_t rest = at + kEnd.size();
    while (rest < text.size() && text[rest] == '\r') ++rest;
    if (rest < text.size() && text[rest] != '\n') continue;
    // The line before: its code must read as 0.
    const std::size_t code_end = at - 1;
    const std::size_t lf = code_end > from ? text.rfind('\n', code_end - 1) : std::string_view::npos;
    const std::size_t code_start = lf == std::string_view::npos || lf < from ? from : lf + 1;
    if (code_start >= code_end) continue;
    const auto code = detail::parse_integer<std::int32_t>(detail::trim(text.substr(code_start, code_end - code_start)));
    if (code && *code == 0) return code_start;
  }
  return std::nullopt;
}

}  // namespace

// A large file's bytes are looked at in pieces on several threads (a pass
// over all of them on one costs tens of milliseconds at every open); where
// no thread is to be had, on this one.
std::uint64_t count_line_feeds(std::string_view bytes) noexcept {
  if (bytes.size() >= detail::kPiecesFromBytes && thread_budget() > 1) {
    try {
      return detail::count_line_feeds_cut(bytes, detail::even_cuts(bytes.size()));
    } catch (...) {
    }
  }
  return count_feeds_here(bytes);
}

std::optional<std::size_t> find_section_end(std::string_view text, std::size_t from) noexcept {
  if (from < text.size() && text.size() - from >= detail::kPiecesFromBytes && thread_budget() > 1) {
    try {
      std::vector<std::size_t> cuts = detail::even_cuts(text.size() - from);
      for (std::size_t& cut : cuts) cut += from;
      return detail::find_section_end_cut(text, from, cuts);
    } catch (...) {
    }
  }
  return section_end_in(text, from, from, text.size());
}

std::optional<std::size_t> append_plain_groups(std::string_view text, std::size_t from, std::size_t until,
                                               std::vector<Tag>& out) {
  std::size_t used = out.size();
  const std::optional<std::size_t> stop = put_plain_groups(text, from, until, out, used);
  if (stop) out.erase(out.begin() + static_cast<std::ptrdiff_t>(used), out.end());
  return stop;
}

std::optional<std::size_t> put_plain_groups(std::string_view text, std::size_t from, std::size_t until,
                                            std::vector<Tag>& out, std::size_t& used, StretchRead* told) {
  until = std::min(until, text.size());
  if (from >= until) return from;
  if (until - from >= detail::kPiecesFromBytes && thread_budget() > 1) {
    // The stretch ends at the first line start at or past `until` that is a
    // group boundary (an even number of lines from `from`: plain groups
    // take two lines each), and is cut in pieces at such boundaries, each
    // holding exactly half its lines as groups.
    std::size_t end = until;
    if (text[end - 1] != '\n') {
      const std::size_t lf = text.find('\n', end);
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    const std::string_view stretch = text.substr(from, end - from);
    const detail::LineSplit split = detail::split_lines(stretch, detail::even_cuts(stretch.size()));
    std::uint64_t lines = 0;
    for (const std::uint64_t f : split.feeds) lines += f;
    if (stretch.back() != '\n') ++lines;
    if (lines % 2 != 0) {
      if (end == text.size()) return std::nullopt;  // a code line without its value
      const std::size_t lf = text.find('\n', end);
      end = lf == std::string_view::npos ? text.size() : lf + 1;
      ++lines;
    }
    struct Piece {
      std::size_t start = 0;  // in text
      std::size_t slot = 0;   // in out
    };
    std::vector<Piece> pieces;
    const std::size_t base = used;
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < split.starts.size(); ++k) {
      std::size_t start = from + split.starts[k];
      std::uint64_t at_line = before;
      before += split.feeds[k];
      if (at_line % 2 != 0) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos || lf + 1 >= end) continue;
        start = lf + 1;
        ++at_line;
      }
      if (!pieces.empty() && start <= pieces.back().start) continue;
      pieces.push_back({start, base + static_cast<std::size_t>(at_line / 2)});
    }
    const std::size_t last = base + static_cast<std::size_t>(lines / 2);
    if (out.size() < last) out.resize(last);
    std::vector<char> plain(pieces.size(), 0);
    run_parts(pieces.size(), [&](std::size_t k) {
      const std::size_t piece_end = k + 1 < pieces.size() ? pieces[k + 1].start : end;
      const std::size_t slot_end = k + 1 < pieces.size() ? pieces[k + 1].slot : last;
      std::size_t slot = pieces[k].slot;
      bool over = false;
      LineCursor cursor(text.substr(0, piece_end), pieces[k].start, 0);
      plain[k] = read_plain_groups(cursor, piece_end, [&]() -> Tag& {
        if (slot == slot_end) {
          over = true;
          return out[slot_end - 1];
        }
        return out[slot++];
      }) && !over && slot == slot_end;
      if (plain[k] && told) told->read(pieces[k].slot, slot_end);
    }, thread_budget());
    if (!std::ranges::all_of(plain, [](char p) { return p != 0; })) return std::nullopt;
    used = last;
    return end;
  }
  LineCursor lines(text, from, 0);
  const std::size_t first = used;
  if (!read_plain_groups(lines, until, [&]() -> Tag& { return slot_at(out, used++); })) return std::nullopt;
  if (told && used > first) told->read(first, used);
  return lines.pos();
}

// [SECTION] One long section of a binary body in parts

namespace {

// The byte after the group at p (its code and where its value starts), or
// nothing when the body ends inside it.
struct BinaryGroup {
  std::int32_t code = 0;
  std::size_t value = 0;
  std::size_t end = 0;
};

std::optional<BinaryGroup> binary_group_at(std::string_view body, std::size_t p) noexcept {
  const char* const base = body.data();
  const std::size_t size = body.size();
  if (size - p < 2) return std::nullopt;
  BinaryGroup g;
  g.code = get_le<std::int16_t>(base + p);
  p += 2;
  if (g.code == 255) {
    if (size - p < 2) return std::nullopt;
    g.code = get_le<std::int16_t>(base + p);
    p += 2;
  }
  g.value = p;
  std::size_t need = 0;
  switch (kind_of(g.code)) {
    case ValueKind::Text: {
      const std::size_t end = find_nul(base, p, size);
      if (end == size) return std::nullopt;
      g.end = end + 1;
      return g;
    }
    case ValueKind::Binary:
      if (size - p < 1) return std::nullopt;
      need = 1 + static_cast<unsigned char>(base[p]);
      break;
    default:
      need = fixed_value_bytes(kind_of(g.code));
      break;
  }
  if (size - p < need) return std::nullopt;
  g.end = p + need;
  return g;
}

bool text_is(std::string_view body, const BinaryGroup& g, std::string_view word) noexcept {
  return kind_of(g.code) == ValueKind::Text && body.substr(g.value, g.end - 1 - g.value) == word;
}

// The first byte at or after `from` where the bytes of a 0 / ENDSEC group
// stand (code 0, the text, its terminator), or the body's size. Sixteen
// positions are looked at a step for two zero bytes and the text's first.
std::size_t find_end_marker(std::string_view body, std::size_t from) noexcept {
  constexpr std::string_view kMarker{"\0\0ENDSEC\0", 9};
  const char* const base = body.data();
  const std::size_t size = body.size();
  if (size < kMarker.size() || from > size - kMarker.size()) return size;
  const std::size_t last = size - kMarker.size();  // the last place the marker fits
  const auto matches = [&](std::size_t at) { return std::memcmp(base + at, kMarker.data(), kMarker.size()) == 0; };
  std::size_t p = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i e = _mm_set1_epi8('E');
  for (; last - p >= 16; p += 16) {
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p)), zero);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + 1)), zero);
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + 2)), e);
    auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, _mm_and_si128(b, c))));
    while (mask != 0) {
      const std::size_t hit = p + static_cast<std::size_t>(std::countr_zero(mask));
      if (matches(hit)) return hit;
      mask &= mask - 1;
    }
  }
#endif
  for (; p <= last; ++p) {
    if (matches(p)) return p;
  }
  return size;
}

}  // namespace

std::optional<BinarySections> BinarySections::find(std::string_view body, std::string_view name) {
  if (is_one_byte_layout(body)) return std::nullopt;
  BinarySections s;
  s.body_ = body;
  bool after_section = false;
  for (std::size_t p = 0; p < body.size();) {
    const std::optional<BinaryGroup> g = binary_group_at(body, p);
    if (!g) return std::nullopt;
    p = g->end;
    if (g->code == 0 && text_is(body, *g, "EOF")) return std::nullopt;
    if (after_section && g->code == 2 && text_is(body, *g, name)) {
      // The section is most of a large file: its end is looked for as
      // bytes, not group by group. The first such bytes are its end group
      // when they stand on a group boundary, and they are there by the
      // time the end group is reached; bytes inside a value (a binary
      // chunk, say) stand off every boundary, and reading the groups up to
      // them (append, which stops only on a boundary) refuses the guess.
      s.from_ = p;
      s.to_ = find_end_marker(body, p);
      if (s.to_ == body.size()) return std::nullopt;
      return s;
    }
    after_section = g->code == 0 && text_is(body, *g, "SECTION");
  }
  return std::nullopt;
}

std::optional<std::vector<Tag>> BinarySections::head() {
  std::vector<Tag> tags;
  const RunEnd end = read_binary_groups(body_, 0, tags, 0, SIZE_MAX, UINT64_MAX, text_, from_);
  if (end.why != RunEnd::Why::Handover || end.pos != from_) return std::nullopt;
  tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(end.groups), tags.end());
  return tags;
}

std::optional<std::size_t> BinarySections::append(std::size_t at, std::size_t until, std::vector<Tag>& out) {
  std::size_t used = out.size();
  const std::optional<std::size_t> stop = put(at, until, out, used);
  if (stop) out.erase(out.begin() + static_cast<std::ptrdiff_t>(used), out.end());
  return stop;
}

std::optional<std::size_t> BinarySections::put(std::size_t at, std::size_t until, std::vector<Tag>& out,
                                               std::size_t& used, StretchRead* told) {
  if (at >= to_) return to_;
  const std::size_t first = used;
  const RunEnd end = read_binary_groups(body_.substr(0, to_), at, out, first, SIZE_MAX, UINT64_MAX, text_, until);
  if (end.why == RunEnd::Why::Failed || end.why == RunEnd::Why::Eof) return std::nullopt;
  used = end.groups;
  for (std::size_t i = first; i < used; ++i) {
    const Tag& t = out[i];
    if (t.code == 9 || (t.code == 0 && (t.value.str_equals("SECTION") || t.value.str_equals("ENDSEC")))) {
      return std::nullopt;
    }
  }
  if (told && used > first) told->read(first, used);
  return end.why == RunEnd::Why::End ? to_ : end.pos;
}

std::optional<std::vector<Tag>> BinarySections::tail() {
  std::vector<Tag> tags;
  const RunEnd end = read_binary_groups(body_, to_, tags, 0, SIZE_MAX, UINT64_MAX, text_);
  if (end.why != RunEnd::Why::End && end.why != RunEnd::Why::Eof) return std::nullopt;
  tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(end.groups), tags.end());
  return tags;
}

namespace detail {

LineSplit split_lines(std::string_view text, std::span<const std::size_t> cuts) {
  LineSplit split;
  split.starts.push_back(0);
  for (const std::size_t cut : cuts) {
    if (cut <= split.starts.back() || cut >= text.size()) continue;
    std::size_t start = cut;
    if (text[cut - 1] != '\n') {
      const void* lf = std::memchr(text.data() + cut, '\n', text.size() - cut);
      if (!lf) break;
      start = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    }
    if (start >= text.size()) break;
    if (start > split.starts.back()) split.starts.push_back(start);
  }
  const std::size_t count = split.starts.size();
  split.feeds.resize(count);
  run_parts(count, [&](std::size_t k) {
    const std::size_t end = k + 1 < count ? split.starts[k + 1] : text.size();
    split.feeds[k] = count_feeds_here(text.substr(split.starts[k], end - split.starts[k]));
  }, thread_budget());
  return split;
}

std::expected<std::vector<Tag>, DxfError> parse_ascii_split(std::string_view text, std::uint64_t limit,
                                                            const LineSplit& split) {
  std::uint64_t feeds = 0;
  for (const std::uint64_t f : split.feeds) feeds += f;
  if (split.starts.size() < 2) return parse_ascii(text, limit, feeds);
  const std::uint64_t total_lines = feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);

  // A piece starts at a code line, i.e. after an even number of lines, as long
  // as no blank code line came before (a piece that meets one hands over).
  struct Piece {
    std::size_t start = 0;
    std::uint64_t lines_before = 0;
    std::size_t first_slot() const noexcept { return static_cast<std::size_t>(lines_before / 2); }
  };
  std::vector<Piece> pieces;
  std::uint64_t line = 0;
  for (std::size_t k = 0; k < split.starts.size(); ++k) {
    Piece piece{split.starts[k], line};
    const std::size_t next = k + 1 < split.starts.size() ? split.starts[k + 1] : text.size();
    line += split.feeds[k];
    if (piece.lines_before % 2 != 0) {
      const void* lf = std::memchr(text.data() + piece.start, '\n', next - piece.start);
      if (!lf) continue;
      piece.start = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
      ++piece.lines_before;
    }
    if (k > 0 && piece.start >= next) continue;
    pieces.push_back(piece);
  }
  const std::size_t count = pieces.size();

  std::vector<Tag> tags;
  const std::size_t capacity = ascii_capacity(feeds, limit);
  reserve_on_huge_pages(tags, capacity, Backing::Now);
  tags.resize(static_cast<std::size_t>(std::min<std::uint64_t>((total_lines + 1) / 2, capacity)));

  // A piece that never runs (its share lies past the limit) hands over at its start.
  std::vector<RunEnd> ends(count);
  for (std::size_t k = 0; k < count; ++k) {
    ends[k] = stopped(RunEnd::Why::Handover, pieces[k].first_slot(), pieces[k].start, pieces[k].lines_before);
  }
  run_parts(count, [&](std::size_t k) {
    const std::size_t slot = pieces[k].first_slot();
    if (slot >= tags.size()) return;
    const bool last = k + 1 == count;
    const std::size_t end = last ? text.size() : pieces[k + 1].start;
    const std::size_t slot_end = last ? tags.size() : std::min(pieces[k + 1].first_slot(), tags.size());
    LineCursor lines(text.substr(0, end), pieces[k].start, pieces[k].lines_before);
    ends[k] = read_ascii_groups(lines, tags, slot, slot_end, limit, Reading::Piece);
  }, thread_budget());

  // In file order: the first piece that does not end where the next starts
  // decides. Blank code lines in a piece either leave it short of its share
  // or (an odd number of them) make it hand over at its last code line.
  for (std::size_t k = 0; k < count; ++k) {
    RunEnd& end = ends[k];
    if (end.why == RunEnd::Why::End && k + 1 < count) {
      if (end.groups == pieces[k + 1].first_slot()) continue;
      end = stopped(RunEnd::Why::Handover, end.groups, pieces[k + 1].start, pieces[k + 1].lines_before);
    }
    if (end.why != RunEnd::Why::Handover) return ascii_result(std::move(end), tags);
    tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(end.groups), tags.end());
    LineCursor lines(text, end.pos, end.line);
    return ascii_result(read_ascii_groups(lines, tags, end.groups, SIZE_MAX, limit, Reading::Whole), tags);
  }
  std::unreachable();
}

std::expected<std::vector<Tag>, DxfError> parse_binary_cut(std::string_view body, std::uint64_t limit,
                                                           std::vector<std::string>& warnings,
                                                           std::span<const std::size_t> cuts) {
  if (body.empty()) return fail(DxfError::NotDxf{});
  if (body.size() == 1) return fail(DxfError::UnexpectedEof{});
  if (is_one_byte_layout(body)) return fail(DxfError::BinaryR12{});
  // The count only sizes the list: an escaped "EOF" can end the real walk
  // earlier, so the limit is still tested group by group.
  BinaryCuts walk;
  const auto count = static_cast<std::size_t>(count_binary_groups(body, limit, cuts, cuts.empty() ? nullptr : &walk));
  std::vector<Tag> tags;
  reserve_on_huge_pages(tags, count, Backing::Now);
  BinaryText text;
  const auto done = [&](RunEnd end) {
    warnings.insert(warnings.end(), text.warnings.begin(), text.warnings.end());
    return binary_result(std::move(end), tags);
  };

  // The pieces start where the text decoding has settled, so each starts
  // from the state the groups before it leave.
  std::vector<BinaryCuts::At> starts;
  if (walk.settled.groups != BinaryCuts::kUnsettled) {
    starts.push_back(walk.settled);
    for (const BinaryCuts::At& at : walk.at) {
      if (at.groups > starts.back().groups && at.groups < count) starts.push_back(at);
    }
  }
  if (starts.size() < 2) return done(read_binary_groups(body, 0, tags, 0, SIZE_MAX, limit, text));

  tags.resize(count);
  const auto settled = static_cast<std::size_t>(walk.settled.groups);
  if (RunEnd head = read_binary_groups(body, 0, tags, 0, settled, limit, text); head.why != RunEnd::Why::Handover) {
    return done(std::move(head));
  }
  const std::size_t pieces = starts.size();
  std::vector<RunEnd> ends(pieces);
  std::vector<BinaryText> texts(pieces, text);
  for (BinaryText& t : texts) t.warnings.clear();
  run_parts(pieces, [&](std::size_t k) {
    const auto slot = static_cast<std::size_t>(starts[k].groups);
    const std::size_t slot_end = k + 1 < pieces ? static_cast<std::size_t>(starts[k + 1].groups) : count;
    ends[k] = read_binary_groups(body, starts[k].pos, tags, slot, slot_end, limit, texts[k]);
  }, thread_budget());
  for (std::size_t k = 0; k < pieces; ++k) {
    text.decoder = texts[k].decoder;
    text.utf8 = texts[k].utf8;
    text.pending = texts[k].pending;
    text.warnings.insert(text.warnings.end(), texts[k].warnings.begin(), texts[k].warnings.end());
    if (ends[k].why != RunEnd::Why::Handover) return done(std::move(ends[k]));
  }
  // After the last group the walk counted: its end, or the fault it stopped at.
  return done(read_binary_groups(body, ends.back().pos, tags, count, SIZE_MAX, limit, text));
}

bool is_utf8_cut(std::string_view bytes, std::span<const std::size_t> cuts) {
  std::vector<std::size_t> starts{0};
  for (std::size_t cut : cuts) {
    cut = std::max(cut, starts.back());
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) ++cut;
    if (cut > starts.back() && cut < bytes.size()) starts.push_back(cut);
  }
  const std::size_t count = starts.size();
  std::vector<char> valid(count);
  run_parts(count, [&](std::size_t k) {
    const std::size_t end = k + 1 < count ? starts[k + 1] : bytes.size();
    valid[k] = codepage::is_utf8(bytes.substr(starts[k], end - starts[k]));
  }, thread_budget());
  return std::ranges::all_of(valid, [](char v) { return v != 0; });
}

std::optional<std::size_t> find_section_end_cut(std::string_view text, std::size_t from,
                                                std::span<const std::size_t> cuts) {
  std::vector<std::size_t> starts{from};
  for (const std::size_t cut : cuts) {
    if (cut > starts.back() && cut < text.size()) starts.push_back(cut);
  }
  const std::size_t count = starts.size();
  std::vector<std::optional<std::size_t>> found(count);
  run_parts(count, [&](std::size_t k) {
    found[k] = section_end_in(text, from, starts[k], k + 1 < count ? starts[k + 1] : text.size());
  }, thread_budget());
  for (const std::optional<std::size_t>& at : found) {
    if (at) return at;
  }
  return std::nullopt;
}

std::uint64_t count_line_feeds_cut(std::string_view bytes, std::span<const std::size_t> cuts) {
  std::vector<std::size_t> starts{0};
  for (const std::size_t cut : cuts) {
    if (cut > starts.back() && cut < bytes.size()) starts.push_back(cut);
  }
  const std::size_t count = starts.size();
  std::vector<std::uint64_t> feeds(count);
  run_parts(count, [&](std::size_t k) {
    const std::size_t end = k + 1 < count ? starts[k + 1] : bytes.size();
    feeds[k] = count_feeds_here(bytes.substr(starts[k], end - starts[k]));
  }, thread_budget());
  std::uint64_t total = 0;
  for (const std::uint64_t f : feeds) total += f;
  return total;
}

}  // namespace detail

namespace {

bool is_utf8_in_pieces(std::string_view text, const detail::LineSplit& split) {
  const std::size_t count = split.starts.size();
  std::vector<char> valid(count);
  run_parts(count, [&](std::size_t k) {
    const std::size_t end = k + 1 < count ? split.starts[k + 1] : text.size();
    valid[k] = codepage::is_utf8(text.substr(split.starts[k], end - split.starts[k]));
  }, thread_budget());
  return std::ranges::all_of(valid, [](char v) { return v != 0; });
}

}  // namespace

std::expected<std::vector<Tag>, DxfError> parse_ascii_with_limit(std::string_view text, std::uint64_t limit) {
  return detail::parse_ascii_split(text, limit, detail::split_lines(text, detail::even_cuts(text.size())));
}

// A binary file is read in one piece: its values need no parsing, so filling
// its list is bound by the memory written, and the pieces would first have to
// fill the whole list with empty tags (a second pass as long as theirs).
// Measured with 48-byte tags, 1M entities: 400 ms in one piece, 390-450 in
// pieces on six cores; the ASCII reading of the same drawing halves.
std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(std::string_view body, std::uint64_t limit,
                                                                  std::vector<std::string>& warnings) {
  return detail::parse_binary_cut(body, limit, warnings, {});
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
  // The line feeds of a large file are counted in its pieces, which its text
  // keeps when it is already UTF-8 (the common case).
  detail::LineSplit split = detail::split_lines(bytes, detail::even_cuts(bytes.size()));
  std::uint64_t line_feeds = 0;
  for (const std::uint64_t f : split.feeds) line_feeds += f;
  const std::uint64_t estimate = line_feeds / 2 + line_feeds % 2;
  if (estimate > limit) return fail(DxfError::TooLarge{estimate, limit});
  // Valid UTF-8 is read as it is; the pieces are checked on their threads
  // (a cut after a line feed never falls inside a character).
  if (split.starts.size() > 1 && is_utf8_in_pieces(bytes, split)) return detail::parse_ascii_split(bytes, limit, split);
  DecodedFile decoded = codepage::decode_ascii_file(bytes);
  if (decoded.warning) warnings.push_back(std::move(*decoded.warning));
  const std::string_view text = decoded.text.text();
  if (text.data() != bytes.data() || text.size() != bytes.size()) {
    split = detail::split_lines(text, detail::even_cuts(text.size()));
  }
  return detail::parse_ascii_split(text, limit, split);
}

std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes, std::uint64_t limit) {
  std::vector<std::string> warnings;
  auto r = parse_with_limit(bytes, limit, warnings);
  log_warnings(warnings);
  return r;
}

}  // namespace kavrel::dxf
