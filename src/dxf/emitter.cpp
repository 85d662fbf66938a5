// ASCII and binary DXF emitters.
#include "dxf/emitter.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "base/huge_list.hpp"
#include "base/number.hpp"
#include "dxf/codepage.hpp"
#include "dxf/detail.hpp"
#include "dxf/tokenizer.hpp"

namespace kavrel::dxf {

namespace {

// Writes format_real(x) at p (at most kMaxReal bytes) and returns the end.
constexpr std::size_t kMaxReal = 340;  // "-" + 309 digits + ".0", or 0.000...ddd

using U128 = unsigned __int128;

constexpr int kFullMaxDecimals = 19;  // 17 digits from 1e-3 on
struct Pow10 {
  std::uint64_t p[kFullMaxDecimals + 1];
};
constexpr Pow10 make_pow10() {
  Pow10 t{};
  std::uint64_t v = 1;
  for (int k = 0; k <= kFullMaxDecimals; ++k, v *= 10) t.p[k] = v;
  return t;
}
constexpr Pow10 kPow10 = make_pow10();

struct TwoDigits {
  char c[200];
};
constexpr TwoDigits make_two_digits() {
  TwoDigits t{};
  for (int i = 0; i < 100; ++i) {
    t.c[2 * i] = static_cast<char>('0' + i / 10);
    t.c[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}
constexpr TwoDigits kTwoDigits = make_two_digits();

struct Zeros {
  char c[2 + 18 + 20];
};
constexpr Zeros make_zeros() {
  Zeros z{};
  for (char& c : z.c) c = '0';
  return z;
}
constexpr Zeros kZeros = make_zeros();

// The nine digits of v below 10^9, leading zeros included, at o.
void put_nine(char* o, std::uint32_t v) {
  o[0] = static_cast<char>('0' + v / 100000000);
  v %= 100000000;
  const std::uint32_t high = v / 10000;
  const std::uint32_t low = v % 10000;
  std::memcpy(o + 1, &kTwoDigits.c[2 * (high / 100)], 2);
  std::memcpy(o + 3, &kTwoDigits.c[2 * (high % 100)], 2);
  std::memcpy(o + 5, &kTwoDigits.c[2 * (low / 100)], 2);
  std::memcpy(o + 7, &kTwoDigits.c[2 * (low % 100)], 2);
}

// The digits of d below 10^18 at digits + 2, two zeros before them and
// twenty after (room for copies of a fixed size); returns their end.
char* put_eighteen(char (&digits)[sizeof kZeros.c], std::uint64_t d) {
  std::memcpy(digits, kZeros.c, sizeof digits);
  put_nine(digits + 2, static_cast<std::uint32_t>(d / 1000000000));
  put_nine(digits + 11, static_cast<std::uint32_t>(d % 1000000000));
  return digits + 20;
}

// The number of decimal digits of w, at least 1.
int decimal_digits(std::uint64_t w) {
  // As many digits as w (w + 1 for an even w is never a power of ten), and
  // one for 0.
  const std::uint64_t v = w | 1;
  const int t = (std::bit_width(v) * 1233) >> 12;  // log10 from log2, at most one too many
  return t + 1 - (v < kPow10.p[t] ? 1 : 0);
}

// Drawings are full of values with a few decimals (typed lengths, rounded
// coordinates, 0.0), whose shortest text is found here without the general
// algorithm. Below kShortLimit a unit of x·10^7 is far wider than the
// values that read back as x, so a decimal of at most seven places that
// reads back as x can only be y·10^-7 for y the integer nearest x·10^7, and
// its shortest text is y's without the trailing zeros, as the general
// algorithm would give it.
constexpr int kShortDigits = 7;
constexpr double kShortScale = 1e7;
constexpr double kShortLimit = 0x1p50 / kShortScale;

// The shortest text of a finite, non-zero x with at most kShortDigits
// digits after the point, or null when it has more or x is too large.
char* put_short_real(char* p, double x) {
  if (!(std::fabs(x) < kShortLimit)) return nullptr;
  const double v = x * kShortScale;
  const auto y = static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5);
  // Most values with more digits are a fair part of a unit away.
  if (!(std::fabs(v - static_cast<double>(y)) <= std::fabs(v) * 0x1p-50)) return nullptr;
  // Both are exact, so the quotient is the double the decimal reads as.
  if (static_cast<double>(y) / kShortScale != x) return nullptr;
  if (x < 0) *p++ = '-';
  const std::uint64_t u = y < 0 ? 0 - static_cast<std::uint64_t>(y) : static_cast<std::uint64_t>(y);
  constexpr auto kScale = static_cast<std::uint64_t>(kShortScale);
  // The whole part's digits, the point, the seven decimals without their
  // trailing zeros ("0" when all are).
  char digits[sizeof kZeros.c];
  const char* const point = put_eighteen(digits, u) - kShortDigits;
  const int whole = decimal_digits(u / kScale);
  std::memcpy(p, point - whole, 16);
  p += whole;
  *p++ = '.';
  int decimals = kShortDigits;
  while (decimals > 1 && point[decimals - 1] == '0') --decimals;
  std::memcpy(p, point, 8);
  return p + decimals;
}

// Values computed rather than typed (a bulge's arc, a rotated point, a
// scaled height) need their sixteen or seventeen digits, which the general
// algorithm spends most of a save's formatting on. For the sizes drawings
// hold, x = m·2^-q and the bounds of the values that read back as x scale by
// 10^K into integers of at most 18 digits with a remainder of q+2 bits,
// exactly in 128 bits: the fewest decimals whose integer lies within the
// bounds, then x rounded to that many, is the shortest text, closest to x.
// A tie or a rounded value outside the bounds is left to the general
// algorithm, which settles those the same way it settles every other.
//
// The shortest text of a finite x of at least 1e-3 and below 2^52 that is
// not whole, or null (another size, a whole number, a case left over).
char* put_full_real(char* p, double x) {
  const double a = std::fabs(x);
  if (!(a >= 1e-3 && a < 0x1p52)) return nullptr;
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const auto field = static_cast<int>(bits >> 52);  // normal here: a >= 1e-3
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = frac | (std::uint64_t{1} << 52);
  const int q = 1075 - field;  // a = m·2^-q, 1 <= q <= 62 here
  if ((m & ((std::uint64_t{1} << q) - 1)) == 0) return nullptr;
  // Decimals for 17 significant digits (17 always read back), and the
  // digits before the point: those of the whole part (the text cannot round
  // up to a whole number: one within the bounds would be x), or its 0.
  int K;
  int whole = 1;
  if (a >= 1) {
    whole = decimal_digits(m >> q);
    K = 17 - whole;
  } else {
    K = a >= 0.1 ? 17 : a >= 0.01 ? 18 : 19;
  }
  // The bounds ·2^(q+2): half a unit either side, a quarter below a power
  // of two (its lower neighbour is nearer). A value on a bound reads back
  // as x when m is even.
  const int s = q + 2;
  const std::uint64_t up = 4 * m + 2;
  const std::uint64_t down = 4 * m - (frac == 0 && field > 1 ? 1 : 2);
  const bool on_bound_reads_x = (m & 1) == 0;
  const U128 hi_n = static_cast<U128>(up) * kPow10.p[K];
  const U128 lo_n = static_cast<U128>(down) * kPow10.p[K];
  const U128 mask = (U128{1} << s) - 1;
  const auto vp = static_cast<std::uint64_t>(hi_n >> s);
  const auto vm = static_cast<std::uint64_t>(lo_n >> s);
  // The least and the most integer at 10^-K within the bounds.
  const std::uint64_t hi = (hi_n & mask) != 0 || on_bound_reads_x ? vp : vp - 1;
  const std::uint64_t lo = (lo_n & mask) != 0 || !on_bound_reads_x ? vm + 1 : vm;
  if (lo > hi) return nullptr;
  // Fewer decimals while a multiple of the coarser unit is still within.
  int drop = 0;
  std::uint64_t unit = 1;
  for (std::uint64_t h = hi; drop < K - 1;) {
    const std::uint64_t h10 = h / 10;
    if (h10 * (unit * 10) < lo) break;
    h = h10;
    unit *= 10;
    ++drop;
  }
  const int k = K - drop;
  // x rounded to k decimals.
  const U128 scaled = static_cast<U128>(m) * kPow10.p[k];
  auto d = static_cast<std::uint64_t>(scaled >> q);
  const U128 rest = scaled & ((U128{1} << q) - 1);
  const U128 half = U128{1} << (q - 1);
  if (rest == half) return nullptr;
  if (rest > half) ++d;
  const U128 at_k = static_cast<U128>(d) * unit;
  if (at_k < lo || at_k > hi) return nullptr;
  if (x < 0) *p++ = '-';
  // d (below 10^18) as eighteen digits after two zeros, then its last
  // `whole + k` with the point before the last k, in copies of a fixed size
  // (the caller's room is kMaxReal).
  char digits[sizeof kZeros.c];
  const char* const point = put_eighteen(digits, d) - k;
  std::memcpy(p, point - whole, 16);
  p += whole;
  *p++ = '.';
  std::memcpy(p, point, 20);
  return p + k;
}

char* put_real(char* p, double x) {
  if (!std::isfinite(x)) {
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  // Zero is a fair share of every drawing's reals (elevations, unrotated
  // angles, flat extrusions).
  if (x == 0) {
    if (std::signbit(x)) *p++ = '-';
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  if (char* end = put_short_real(p, x)) return end;
  if (char* end = put_full_real(p, x)) return end;
  // Without a precision, fixed notation gives the shortest text that reads
  // back to x, never with an exponent.
  const auto res = std::to_chars(p, p + kMaxReal, x, std::chars_format::fixed);
  // The text has a point exactly when x is not a whole number: below 2^52 a
  // whole number next to x would be a double of its own, so the shortest
  // text of x is never one; above, every double is whole.
  const bool whole = !(std::fabs(x) < 0x1p52) || static_cast<double>(static_cast<std::int64_t>(x)) == x;
  if (whole) {
    std::memcpy(res.ptr, ".0", 2);
    return res.ptr + 2;
  }
  return res.ptr;
}

}  // namespace

void append_format_real(std::string& out, double x) {
  char buf[kMaxReal + 8];
  out.append(buf, put_real(buf, x));
}

std::string format_real(double x) {
  std::string out;
  append_format_real(out, x);
  return out;
}

namespace {

// The code lines of the codes files use, "  0\r\n" to "1071\r\n", each as
// the eight bytes written at once (the buffers have room for them).
constexpr int kTabledCodes = 1072;
struct CodeLines {
  std::uint64_t line[kTabledCodes];
};
constexpr CodeLines make_code_lines() {
  CodeLines t{};
  for (int c = 0; c < kTabledCodes; ++c) {
    char s[8] = {' ', ' ', ' ', ' ', 0, 0, 0, 0};
    const int n = c < 10 ? 1 : c < 100 ? 2 : c < 1000 ? 3 : 4;
    const int width = n < 3 ? 3 : n;
    for (int i = 0, v = c; i < n; ++i, v /= 10) s[width - 1 - i] = static_cast<char>('0' + v % 10);
    s[width] = '\r';
    s[width + 1] = '\n';
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    t.line[c] = w;
  }
  return t;
}
constexpr CodeLines kCodeLines = make_code_lines();

// Writes the code line at p (up to 16 bytes of room) and returns its end.
char* put_code_line(char* p, std::int32_t code) {
  if (code >= 0 && code < kTabledCodes) {
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(p, &kCodeLines.line[code], 8);
    return p + (code < 1000 ? 5 : 6);
  }
  char digits[16];
  const auto res = std::to_chars(digits, digits + sizeof digits, code);
  const auto len = static_cast<std::size_t>(res.ptr - digits);
  for (std::size_t k = len; k < 3; ++k) *p++ = ' ';
  std::memcpy(p, digits, len);
  p += len;
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

// Makes room for `need` more bytes, doubling; large buffers get the huge-page
// hint before they are first written.
void make_room(std::string& out, std::size_t need) {
  if (out.capacity() - out.size() >= need) return;
  reserve_on_huge_pages(out, std::max(out.capacity() * 2, out.size() + need));
}

// Text with line breaks as blanks, escaped below 2007.
void append_text(std::string& out, std::string_view s, TextEncoding enc) {
  if (enc == TextEncoding::Escaped) {
    escape_unicode(s, out);
    return;
  }
  const std::size_t start = out.size();
  out.append(s);
  // A plain loop: most values are a few bytes, too short for a library
  // search to pay for its call.
  bool breaks = false;
  for (const char c : s) breaks |= (c == '\r') | (c == '\n');
  if (!breaks) return;
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
  }
}

template <class T>
void put_le(std::string& out, T v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));  // x86-64 and the other targets are little-endian
  static_assert(std::endian::native == std::endian::little);
  out.append(bytes, sizeof(T));
}

std::int64_t clamp(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The bytes hexadecimal text spells, other characters skipped, written
// from `out` on; returns where they end.
template <class Out>
Out decode_hex(std::string_view hex, Out out) {
  int high = -1;
  for (const char c : hex) {
    const int h = detail::hex_value(c);
    if (h < 0) continue;
    if (high < 0) {
      high = h;
    } else {
      *out++ = static_cast<char>((high << 4) | h);
      high = -1;
    }
  }
  return out;
}

void write_binary_chunks(std::string& out, std::int16_t code, std::string_view hex) {
  std::string data;
  data.reserve(hex.size() / 2);
  decode_hex(hex, std::back_inserter(data));
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(255, data.size() - pos);
    put_le(out, code);
    out.push_back(static_cast<char>(n));
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
}

}  // namespace

// Room for a value's text: exact for stored text, a typical bound for
// numbers (a longer one only makes the buffer grow once more).
std::size_t text_room(const Value& v, TextEncoding enc) {
  if (const auto s = v.text_if()) return enc == TextEncoding::Escaped ? s->size() * 4 : s->size();
  return 24;
}

std::size_t ascii_room(std::span<const Tag> tags, TextEncoding enc) {
  std::size_t n = 0;
  for (const Tag& t : tags) n += 9 + text_room(t.value, enc);
  return n;
}

std::size_t binary_room(std::span<const Tag> tags, TextEncoding enc) {
  std::size_t n = kBinarySentinel.size();
  for (const Tag& t : tags) {
    switch (kind_of(t.code)) {
      case ValueKind::Text:
        n += 3 + text_room(t.value, enc);
        break;
      case ValueKind::Binary: {
        const std::size_t bytes = text_room(t.value, TextEncoding::Utf8) / 2;
        n += bytes + 3 * (bytes / 255 + 1);
        break;
      }
      default:
        n += 10;
        break;
    }
  }
  return n;
}

void reserve_output(std::string& out, std::size_t bytes) {
  if (out.capacity() - out.size() >= bytes) return;
  reserve_on_huge_pages(out, out.size() + bytes);
}

std::string write_ascii_as(std::span<const Tag> tags, TextEncoding enc) {
  // Sized up front from the tags, so that the output is written once into
  // memory that was never touched before (no copy while growing).
  std::string out;
  reserve_on_huge_pages(out, ascii_room(tags, enc));
  append_ascii(out, tags, enc);
  return out;
}

namespace {

// Groups are written straight into the buffer, each within a bound of its
// size, as long as the room the buffer already holds takes their bounds:
// appending them one piece at a time to the string cost more than making
// their text, and a pass for the bounds ahead of the pass that writes read
// every group twice.
constexpr std::size_t kCodeLine = 16;  // "-2147483648\r\n" and then some

// Runs of groups whose room `room_of` bounds go straight into the buffer
// through `put`; a group it cannot bound (0) goes alone through `one`. The
// buffer grows only for a group whose bound exceeds the room left.
template <class RoomOf, class One, class Put>
void append_in_runs(std::string& out, std::span<const Tag> tags, TextEncoding enc, RoomOf room_of, One one, Put put) {
  std::size_t i = 0;
  while (i < tags.size()) {
    const std::size_t first = room_of(tags[i], enc);
    if (first == 0) {
      one(out, tags[i], enc);
      ++i;
      continue;
    }
    make_room(out, first);
    const std::size_t old = out.size();
    const std::size_t room = out.capacity() - old;
    out.resize_and_overwrite(old + room, [&](char* buf, std::size_t) {
      char* p = put(buf + old, tags[i]);
      char* const end = buf + old + room;
      for (++i; i < tags.size(); ++i) {
        const std::size_t r = room_of(tags[i], enc);
        if (r == 0 || r > static_cast<std::size_t>(end - p)) break;
        p = put(p, tags[i]);
      }
      return static_cast<std::size_t>(p - buf);
    });
  }
}

bool plain_ascii(std::string_view s) noexcept {
  unsigned char any = 0;
  for (const char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// What text does with NUL bytes: binary files end each text with one.
enum class Nul : bool { Keep, Drop };

// True when s may hold a byte below 0x0E (NUL, LF and CR are), eight bytes
// at a time: the text of a drawing's groups is a few dozen bytes, whose
// byte-by-byte test cost more than copying them.
bool may_hold_control(std::string_view s) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const auto below = [](std::uint64_t w) { return ((w - kOnes * 0x0E) & ~w & kHigh) != 0; };
  const char* q = s.data();
  std::size_t n = s.size();
  for (; n >= 8; q += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    if (below(w)) return true;
  }
  if (n == 0) return false;
  // The last bytes, the rest of the word filled with blanks.
  std::uint64_t w = kOnes * 0x20;
  std::memcpy(&w, q, n);
  return below(w);
}

// Text with line breaks as blanks at p; returns the end.
char* put_text(char* p, std::string_view s, Nul nul) {
  const bool drop_nul = nul == Nul::Drop;
  bool odd = false;
  if (may_hold_control(s)) {
    for (const char c : s) odd |= (c == '\r') | (c == '\n') | (drop_nul & (c == '\0'));
  }
  if (!odd) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }
  for (const char c : s) {
    if (c == '\0' && drop_nul) continue;
    *p++ = c == '\r' || c == '\n' ? ' ' : c;
  }
  return p;
}

// The most bytes put_ascii_group writes for `t`; 0 for a group that goes
// through the string (escaped text that is not plain ASCII).
std::size_t ascii_group_room(const Tag& t, TextEncoding enc) {
  switch (t.value.kind()) {
    case Value::Kind::Text: {
      const std::string_view s = t.value.text();
      if (enc == TextEncoding::Escaped && !plain_ascii(s)) return 0;
      return kCodeLine + s.size() + 2;
    }
    case Value::Kind::Binary:
      return kCodeLine + t.value.binary().size() + 2;
    case Value::Kind::Real:
      return kCodeLine + kMaxReal + 2;
    case Value::Kind::Int:
      return kCodeLine + 24 + 2;
    case Value::Kind::Bool:
      return kCodeLine + 3;
  }
  std::unreachable();
}

char* put_ascii_group(char* p, const Tag& t) {
  p = put_code_line(p, t.code);
  switch (t.value.kind()) {
    case Value::Kind::Text:
      // Plain ASCII reads the same escaped or not.
      p = put_text(p, t.value.text(), Nul::Keep);
      break;
    case Value::Kind::Binary: {
      const std::string_view b = t.value.binary();
      std::memcpy(p, b.data(), b.size());
      p += b.size();
      break;
    }
    case Value::Kind::Real:
      p = put_real(p, t.value.real());
      break;
    case Value::Kind::Int:
      p = std::to_chars(p, p + 24, t.value.integer()).ptr;
      break;
    case Value::Kind::Bool:
      *p++ = t.value.boolean() ? '1' : '0';
      break;
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

// One text group through the string: escaped text.
void append_ascii_text(std::string& out, const Tag& t, TextEncoding enc) {
  char buf[kCodeLine];
  char* end = put_code_line(buf, t.code);
  make_room(out, static_cast<std::size_t>(end - buf) + t.value.text().size() + 2);
  out.append(buf, end);
  append_text(out, t.value.text(), enc);
  out += "\r\n";
}

}  // namespace

void append_ascii(std::string& out, std::span<const Tag> tags, TextEncoding enc) {
  append_in_runs(out, tags, enc, ascii_group_room, append_ascii_text, put_ascii_group);
}

std::string write_binary(std::span<const Tag> tags, TextEncoding enc) {
  std::string out;
  reserve_on_huge_pages(out, binary_room(tags, enc));
  out.append(kBinarySentinel);
  append_binary(out, tags, enc);
  return out;
}

namespace {

bool code_fits(std::int32_t code) noexcept {
  return code >= std::numeric_limits<std::int16_t>::min() && code <= std::numeric_limits<std::int16_t>::max();
}

// The most bytes put_binary_group writes for `t`; 0 for a group that goes
// through the string (escaped text that is not plain ASCII, a number where
// the code asks for text or chunks).
std::size_t binary_group_room(const Tag& t, TextEncoding enc) {
  if (!code_fits(t.code)) return 1;
  switch (kind_of(t.code)) {
    case ValueKind::Text: {
      const auto s = t.value.text_if();
      if (!s || (enc == TextEncoding::Escaped && !plain_ascii(*s))) return 0;
      return 2 + s->size() + 1;
    }
    case ValueKind::Binary: {
      const auto s = t.value.text_if();
      if (!s) return 0;
      const std::size_t bytes = s->size() / 2;
      return bytes + 3 * (bytes / 255 + 1);
    }
    case ValueKind::Real:
    case ValueKind::Int64:
      return 2 + 8;
    case ValueKind::Int32:
      return 2 + 4;
    case ValueKind::Int16:
      return 2 + 2;
    case ValueKind::Bool:
      return 2 + 1;
  }
  std::unreachable();
}

template <class T>
char* put_le(char* p, T v) {
  std::memcpy(p, &v, sizeof(T));  // x86-64 and the other targets are little-endian
  return p + sizeof(T);
}

char* put_binary_chunks(char* p, std::int16_t code, std::string_view hex) {
  char* const first = p + 3;
  char* const data = decode_hex(hex, first);
  // The decoded bytes stand after one chunk head; chunks after the first
  // move up to make room for theirs, from the last one down.
  const auto size = static_cast<std::size_t>(data - first);
  const std::size_t chunks = size == 0 ? 1 : (size + 254) / 255;
  for (std::size_t k = chunks; k-- > 0;) {
    const std::size_t from = k * 255;
    const std::size_t n = std::min<std::size_t>(255, size - from);
    char* head = p + k * 258;
    std::memmove(head + 3, first + from, n);
    put_le(head, code);
    head[2] = static_cast<char>(n);
  }
  return p + 3 * chunks + size;
}

char* put_binary_group(char* p, const Tag& t) {
  if (!code_fits(t.code)) return p;
  const auto code = static_cast<std::int16_t>(t.code);
  const Value& v = t.value;
  // Chunks carry the code in each of their heads.
  if (kind_of(t.code) == ValueKind::Binary) return put_binary_chunks(p, code, *v.text_if());
  p = put_le(p, code);
  switch (kind_of(t.code)) {
    case ValueKind::Text:
      // Plain ASCII reads the same escaped or not.
      p = put_text(p, *v.text_if(), Nul::Drop);
      *p++ = '\0';
      return p;
    case ValueKind::Real:
      return put_le(p, v.as_f64());
    case ValueKind::Int16:
      return put_le(p, static_cast<std::int16_t>(clamp(v.as_i64(), -32768, 32767)));
    case ValueKind::Int32:
      return put_le(p, static_cast<std::int32_t>(clamp(v.as_i64(), std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max())));
    case ValueKind::Int64:
      return put_le(p, v.as_i64());
    case ValueKind::Bool:
      *p++ = v.as_i64() != 0 ? '\1' : '\0';
      return p;
    case ValueKind::Binary:
      break;
  }
  return p;
}

// One group through the string.
void append_binary_group(std::string& out, const Tag& t, TextEncoding enc) {
  make_room(out, 16);
  const auto code = static_cast<std::int16_t>(t.code);
  const Value& v = t.value;
  switch (kind_of(t.code)) {
    case ValueKind::Text: {
      put_le(out, code);
      const std::size_t start = out.size();
      if (const auto s = v.text_if()) {
        append_text(out, *s, enc);
      } else {
        append_text(out, v.as_str(), enc);
      }
      bool nul = false;
      for (std::size_t i = start; i < out.size(); ++i) nul |= out[i] == '\0';
      if (nul) {
        std::size_t w = start;
        for (std::size_t r = start; r < out.size(); ++r) {
          if (out[r] != '\0') out[w++] = out[r];
        }
        out.resize(w);
      }
      out.push_back('\0');
      break;
    }
    case ValueKind::Binary:
      write_binary_chunks(out, code, v.as_str());
      break;
    case ValueKind::Real:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Bool: {
      // Never sent here: numbers have a bound.
      char buf[16];
      out.append(buf, put_binary_group(buf, t));
      break;
    }
  }
}

}  // namespace

void append_binary(std::string& out, std::span<const Tag> tags, TextEncoding enc) {
  append_in_runs(out, tags, enc, binary_group_room, append_binary_group, put_binary_group);
}

}  // namespace kavrel::dxf
