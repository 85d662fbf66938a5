// ASCII and binary DXF emitters.
#include "dxf/emitter.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/memory.hpp"
#include "base/number.hpp"
#include "dxf/codepage.hpp"
#include "dxf/detail.hpp"
#include "dxf/tokenizer.hpp"

namespace kavrel::dxf {

namespace {

// Writes format_real(x) at p (at most kMaxReal bytes) and returns the end.
constexpr std::size_t kMaxReal = 340;  // "-" + 309 digits + ".0", or 0.000...ddd

char* put_real(char* p, double x) {
  if (!std::isfinite(x)) {
    std::memcpy(p, "0.0", 3);
    return p + 3;
  }
  // Without a precision, fixed notation gives the shortest text that reads
  // back to x, never with an exponent.
  const auto res = std::to_chars(p, p + kMaxReal, x, std::chars_format::fixed);
  if (!std::memchr(p, '.', static_cast<std::size_t>(res.ptr - p))) {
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

char* put_code_line(char* p, std::int32_t code) {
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
  out.reserve(std::max(out.capacity() * 2, out.size() + need));
  advise_huge_pages(out.data(), out.capacity());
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

void write_binary_chunks(std::string& out, std::int16_t code, std::string_view hex) {
  std::string data;
  data.reserve(hex.size() / 2);
  int high = -1;
  for (const char c : hex) {
    const int h = detail::hex_value(c);
    if (h < 0) continue;
    if (high < 0) {
      high = h;
    } else {
      data.push_back(static_cast<char>((high << 4) | h));
      high = -1;
    }
  }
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
  out.reserve(out.size() + bytes);
  advise_huge_pages(out.data(), out.capacity());
}

std::string write_ascii_as(std::span<const Tag> tags, TextEncoding enc) {
  // Sized up front from the tags, so that the output is written once into
  // memory that was never touched before (no copy while growing).
  std::string out;
  out.reserve(ascii_room(tags, enc));
  advise_huge_pages(out.data(), out.capacity());
  append_ascii(out, tags, enc);
  return out;
}

void append_ascii(std::string& out, std::span<const Tag> tags, TextEncoding enc) {
  // One group's code line and number value, built on the stack and appended
  // in one piece.
  char buf[16 + kMaxReal + 4];
  for (const Tag& t : tags) {
    char* p = put_code_line(buf, t.code);
    switch (t.value.kind()) {
      case Value::Kind::Text:
        make_room(out, static_cast<std::size_t>(p - buf) + t.value.text().size() + 2);
        out.append(buf, p);
        append_text(out, t.value.text(), enc);
        out += "\r\n";
        continue;
      case Value::Kind::Binary:
        make_room(out, static_cast<std::size_t>(p - buf) + t.value.binary().size() + 2);
        out.append(buf, p);
        out += t.value.binary();
        out += "\r\n";
        continue;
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
    make_room(out, static_cast<std::size_t>(p - buf));
    out.append(buf, p);
  }
}

std::string write_binary(std::span<const Tag> tags, TextEncoding enc) {
  std::string out;
  out.reserve(binary_room(tags, enc));
  advise_huge_pages(out.data(), out.capacity());
  out.append(kBinarySentinel);
  append_binary(out, tags, enc);
  return out;
}

void append_binary(std::string& out, std::span<const Tag> tags, TextEncoding enc) {
  for (const Tag& t : tags) {
    make_room(out, 16);
    if (t.code < std::numeric_limits<std::int16_t>::min() || t.code > std::numeric_limits<std::int16_t>::max()) {
      continue;
    }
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
      case ValueKind::Real:
        put_le(out, code);
        put_le(out, v.as_f64());
        break;
      case ValueKind::Int16:
        put_le(out, code);
        put_le(out, static_cast<std::int16_t>(clamp(v.as_i64(), -32768, 32767)));
        break;
      case ValueKind::Int32:
        put_le(out, code);
        put_le(out, static_cast<std::int32_t>(clamp(v.as_i64(), std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max())));
        break;
      case ValueKind::Int64:
        put_le(out, code);
        put_le(out, v.as_i64());
        break;
      case ValueKind::Bool:
        put_le(out, code);
        out.push_back(v.as_i64() != 0 ? '\1' : '\0');
        break;
      case ValueKind::Binary:
        if (const auto s = v.text_if()) {
          write_binary_chunks(out, code, *s);
        } else {
          write_binary_chunks(out, code, v.as_str());
        }
        break;
    }
  }
}

}  // namespace kavrel::dxf
