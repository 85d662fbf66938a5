// JSON values and writers: number kinds, objects with tracked key order, the
// compact, pretty and streaming writers, and the message helpers shared with
// the readers.
#include "base/json.hpp"

#include "base/json_bytes.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kavrel {

JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

// [SECTION] Errors

std::string JsonError::what() const {
  if (line == 0) return message;
  std::string s = message;
  s += " at line ";
  s += std::to_string(line);
  s += " column ";
  s += std::to_string(column);
  return s;
}

// [SECTION] Numbers

std::optional<JsonNumber> JsonNumber::from_f64(double v) noexcept {
  if (!std::isfinite(v)) return std::nullopt;
  return JsonNumber(Kind::Float, 0, 0, v);
}

std::optional<std::uint64_t> JsonNumber::as_u64() const noexcept {
  if (kind_ == Kind::PosInt) return u_;
  return std::nullopt;
}

std::optional<std::int64_t> JsonNumber::as_i64() const noexcept {
  if (kind_ == Kind::NegInt) return i_;
  if (kind_ == Kind::PosInt && u_ <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(u_);
  }
  return std::nullopt;
}

double JsonNumber::as_f64() const noexcept {
  switch (kind_) {
    case Kind::PosInt:
      return static_cast<double>(u_);
    case Kind::NegInt:
      return static_cast<double>(i_);
    case Kind::Float:
      return f_;
  }
  return f_;
}

// Comparing values, finding and appending members are marked hot (here and
// below): the interface builds and compares its state snapshot every frame,
// and hot code is placed side by side, so a process's first comparison runs
// code on the pages its first snapshot already ran (a first run of a page of
// code cost 10-80 us on the virtual machines measured).
[[gnu::hot]] bool operator==(const JsonNumber& a, const JsonNumber& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonNumber::Kind::PosInt:
      return a.u_ == b.u_;
    case JsonNumber::Kind::NegInt:
      return a.i_ == b.i_;
    case JsonNumber::Kind::Float:
      return a.f_ == b.f_;
  }
  return false;
}

// [SECTION] Objects

namespace {

bool key_less(const JsonMember& m, std::string_view key) { return std::string_view(m.key) < key; }

}  // namespace

JsonObject::JsonObject(std::initializer_list<JsonMember> members) {
  for (const auto& m : members) set(m.key, m.value);
}

JsonObject JsonObject::ordered(std::initializer_list<JsonMember> members) {
  JsonObject o;
  for (const auto& m : members) o.push_back(m.key, m.value);
  return o;
}

[[gnu::hot]] JsonObject JsonObject::from_members(std::vector<JsonMember> members) {
  JsonObject o;
  o.members_ = std::move(members);
  for (std::size_t i = 1; i < o.members_.size() && o.sorted_; ++i) {
    const std::string& a = o.members_[i - 1].key;
    const std::string& b = o.members_[i].key;
    // Keys told apart by their first bytes (most) need no call.
    if (!a.empty() && !b.empty() && a[0] != b[0]) {
      o.sorted_ = static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    } else {
      o.sorted_ = a < b;
    }
  }
  return o;
}

JsonValue& JsonObject::set(std::string key, JsonValue value) {
  if (JsonValue* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  if (!sorted_) return push_back(std::move(key), std::move(value));
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
  it = members_.insert(it, JsonMember{std::move(key), std::move(value)});
  return it->value;
}

[[gnu::hot]] JsonValue& JsonObject::push_back(std::string key, JsonValue value) {
  if (sorted_ && !members_.empty() && !(members_.back().key < key)) sorted_ = false;
  members_.push_back(JsonMember{std::move(key), std::move(value)});
  return members_.back().value;
}

bool JsonObject::erase(std::string_view key) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->key == key) {
      members_.erase(it);
      return true;
    }
  }
  return false;
}

[[gnu::hot]] const JsonValue* JsonObject::find(std::string_view key) const noexcept {
  if (sorted_) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
    if (it != members_.end() && it->key == key) return &it->value;
    return nullptr;
  }
  for (const auto& m : members_) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

[[gnu::hot]] JsonValue* JsonObject::find(std::string_view key) noexcept {
  return const_cast<JsonValue*>(static_cast<const JsonObject*>(this)->find(key));
}

std::size_t JsonObject::size() const noexcept { return members_.size(); }
bool JsonObject::empty() const noexcept { return members_.empty(); }
JsonObject::iterator JsonObject::begin() noexcept { return members_.begin(); }
JsonObject::iterator JsonObject::end() noexcept { return members_.end(); }
JsonObject::const_iterator JsonObject::begin() const noexcept { return members_.begin(); }
JsonObject::const_iterator JsonObject::end() const noexcept { return members_.end(); }

[[gnu::hot]] bool operator==(const JsonObject& a, const JsonObject& b) {
  if (a.members_.size() != b.members_.size()) return false;
  if (a.sorted_ && b.sorted_) return a.members_ == b.members_;
  for (const auto& m : a.members_) {
    const JsonValue* other = b.find(m.key);
    if (!other || !(*other == m.value)) return false;
  }
  return true;
}

// [SECTION] Values

JsonValue::JsonValue(double d) noexcept {
  if (auto n = JsonNumber::from_f64(d)) v_ = *n;
}

std::optional<bool> JsonValue::as_bool() const noexcept {
  if (const bool* b = if_bool()) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> JsonValue::as_u64() const noexcept {
  if (const JsonNumber* n = if_number()) return n->as_u64();
  return std::nullopt;
}

std::optional<std::int64_t> JsonValue::as_i64() const noexcept {
  if (const JsonNumber* n = if_number()) return n->as_i64();
  return std::nullopt;
}

std::optional<double> JsonValue::as_f64() const noexcept {
  if (const JsonNumber* n = if_number()) return n->as_f64();
  return std::nullopt;
}

std::optional<std::string_view> JsonValue::as_string() const noexcept {
  if (const std::string* s = if_string()) return std::string_view(*s);
  return std::nullopt;
}

const JsonValue* JsonValue::find(std::string_view key) const noexcept {
  if (const JsonObject* o = if_object()) return o->find(key);
  return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) noexcept {
  if (JsonObject* o = if_object()) return o->find(key);
  return nullptr;
}

// Compared kind by kind in pairs: the variant's own comparison is a visit
// through a table of functions, and a plain chain of kinds becomes a jump
// table, each in a page of its own that a process's first comparison then
// reads cold (tens of microseconds on the virtual machines measured).
[[gnu::hot]] bool operator==(const JsonValue& a, const JsonValue& b) {
  const JsonKind kind = a.kind();
  if (kind != b.kind()) return false;
  if (kind >= JsonKind::Array) {
    if (kind == JsonKind::Object) return *a.if_object() == *b.if_object();
    return *a.if_array() == *b.if_array();
  }
  if (kind >= JsonKind::Number) {
    if (kind == JsonKind::String) return *a.if_string() == *b.if_string();
    return *a.if_number() == *b.if_number();
  }
  if (kind == JsonKind::Bool) return *a.if_bool() == *b.if_bool();
  return true;  // both null
}

// [SECTION] Number and string text

namespace {

char* write_u64(char* p, std::uint64_t v) { return std::to_chars(p, p + 20, v).ptr; }

// Room for `more` bytes after the text. While a document is small enough
// for the heap it grows by half of its room at a time: the blocks it leaves
// behind then join into room that a later step fits in, where blocks that
// double never fit in all those before them, and each step would take fresh
// pages (dearer than copying). Larger ones are mappings of their own, given
// back when freed: those double. (The string's own growth always doubles.)
[[gnu::noinline]] void make_room(std::string& out, std::size_t more) {
  constexpr std::size_t kHalfStepsBelow = std::size_t{16} << 20;
  const std::size_t room = out.capacity();
  if (room >= kHalfStepsBelow) {
    out.reserve(out.size() + more);
    return;
  }
  std::string grown;
  grown.reserve(std::max(out.size() + more, room + room / 2));
  grown.append(out);
  out.swap(grown);
}

// Appends what `write` puts from the pointer it is given (at most `most`
// bytes; it returns where it stopped). Written in place, with no call into
// the library per piece: a document is thousands of small pieces (a comma,
// a quoted key, a number), and each `push_back` or `append` was one such
// call.
template <class Write>
[[gnu::always_inline]] inline void append_with(std::string& out, std::size_t most, Write write) {
  const std::size_t at = out.size();
  if (out.capacity() - at < most) make_room(out, most);
  out.resize_and_overwrite(at + most, [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write(data + at) - data);
  });
}

void put(std::string& out, char c) {
  append_with(out, 1, [c](char* p) {
    *p = c;
    return p + 1;
  });
}

void put(std::string& out, const char* bytes, std::size_t n) {
  append_with(out, n, [bytes, n](char* p) {
    std::memcpy(p, bytes, n);
    return p + n;
  });
}

}  // namespace

void append_json_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    put(out, "null", 4);
    return;
  }
  char buf[40];
  char* p = buf;
  if (std::signbit(v)) *p++ = '-';
  const double a = std::fabs(v);
  // Whole numbers below 2^53 print as their digits: the shortest round-trip
  // form of such a value is the integer itself, and it is below 1e16.
  if (a < 9007199254740992.0 && a == std::floor(a)) {
    p = write_u64(p, static_cast<std::uint64_t>(a));
    *p++ = '.';
    *p++ = '0';
    put(out, buf, static_cast<std::size_t>(p - buf));
    return;
  }
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific);
  // sci is "d[.ddd]e±xx": gather the digits and the decimal exponent.
  char digits[24];
  int n = 0;
  const char* q = sci;
  for (; q < res.ptr && *q != 'e'; ++q) {
    if (*q != '.') digits[n++] = *q;
  }
  int exp = 0;
  bool neg_exp = false;
  if (q < res.ptr) {
    ++q;
    if (*q == '+' || *q == '-') neg_exp = *q++ == '-';
    for (; q < res.ptr; ++q) exp = exp * 10 + (*q - '0');
  }
  if (neg_exp) exp = -exp;
  while (n > 1 && digits[n - 1] == '0') --n;
  // kk: the value lies in [10^(kk-1), 10^kk); k: exponent of the last digit.
  const int kk = exp + 1;
  const int k = kk - n;
  if (k >= 0 && kk <= 16) {
    std::memcpy(p, digits, static_cast<std::size_t>(n));
    p += n;
    std::memset(p, '0', static_cast<std::size_t>(k));
    p += k;
    *p++ = '.';
    *p++ = '0';
  } else if (kk > 0 && kk <= 16) {
    std::memcpy(p, digits, static_cast<std::size_t>(kk));
    p += kk;
    *p++ = '.';
    std::memcpy(p, digits + kk, static_cast<std::size_t>(n - kk));
    p += n - kk;
  } else if (kk > -5 && kk <= 0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-kk));
    p += -kk;
    std::memcpy(p, digits, static_cast<std::size_t>(n));
    p += n;
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<std::size_t>(n - 1));
      p += n - 1;
    }
    *p++ = 'e';
    int e = kk - 1;
    if (e < 0) {
      *p++ = '-';
      e = -e;
    }
    p = write_u64(p, static_cast<std::uint64_t>(e));
  }
  put(out, buf, static_cast<std::size_t>(p - buf));
}

namespace {

// Where the first byte that is not copied as it is stands (the size when
// there is none).
std::size_t plain_prefix(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size() && json_bytes::kClass[static_cast<unsigned char>(s[i])] == 0) ++i;
  return i;
}

// `s` quoted, when it needs no escape and no check.
void put_plain_string(std::string& out, std::string_view s) {
  append_with(out, s.size() + 2, [s](char* p) {
    *p++ = '"';
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    *p++ = '"';
    return p;
  });
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Most texts (keys, layer names, numbers' kinds) are plain ASCII: written
  // in one piece.
  std::size_t i = plain_prefix(s);
  if (i == s.size()) {
    put_plain_string(out, s);
    return;
  }
  put(out, '"');
  std::size_t run = 0;  // start of the bytes not yet copied
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::uint8_t cls = json_bytes::kClass[c];
    if (cls == 0) {
      ++i;
      continue;
    }
    if (cls == 2) {
      if (const std::size_t len = json_bytes::sequence_length(s, i)) {
        i += len;
        continue;
      }
      out.append(s.data() + run, i - run);
      std::size_t j = i;
      (void)utf8_next(s, j);  // skips the maximal invalid subpart
      out += "\xEF\xBF\xBD";
      i = j;
      run = i;
      continue;
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    ++i;
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  put(out, '"');
}

namespace {

// A compact key with its colon, after a comma when one goes before it; a
// plain key goes out in one piece.
void put_compact_key(std::string& out, std::string_view k, bool comma) {
  if (plain_prefix(k) == k.size()) {
    append_with(out, k.size() + 4, [k, comma](char* p) {
      *p = ',';
      p += comma ? 1 : 0;
      *p++ = '"';
      std::memcpy(p, k.data(), k.size());
      p += k.size();
      *p++ = '"';
      *p++ = ':';
      return p;
    });
    return;
  }
  if (comma) put(out, ',');
  append_json_string(out, k);
  put(out, ':');
}

void put_bool(std::string& out, bool b) {
  if (b) {
    put(out, "true", 4);
  } else {
    put(out, "false", 5);
  }
}

void put_u64(std::string& out, std::uint64_t u) {
  append_with(out, 20, [u](char* p) { return write_u64(p, u); });
}

void put_i64(std::string& out, std::int64_t i) {
  append_with(out, 20, [i](char* p) { return std::to_chars(p, p + 20, i).ptr; });
}

void put_number(std::string& out, const JsonNumber& n) {
  switch (n.kind()) {
    case JsonNumber::Kind::PosInt:
      put_u64(out, *n.as_u64());
      return;
    case JsonNumber::Kind::NegInt:
      put_i64(out, *n.as_i64());
      return;
    case JsonNumber::Kind::Float:
      append_json_f64(out, n.as_f64());
      return;
  }
}

}  // namespace

// [SECTION] Streaming writer

void JsonWriter::newline_indent() {
  put(out_, '\n');
  out_.append(2 * has_items_.size(), ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) put(out_, ',');
  has_items_.back() = true;
  if (style_ == Style::Pretty) newline_indent();
}

void JsonWriter::key(std::string_view k) {
  const bool comma = has_items_.back();
  has_items_.back() = true;
  if (style_ == Style::Compact) {
    put_compact_key(out_, k, comma);
  } else {
    if (comma) put(out_, ',');
    newline_indent();
    append_json_string(out_, k);
    out_ += ": ";
  }
  after_key_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  put(out_, '{');
  has_items_.push_back(false);
}

void JsonWriter::end_object() {
  const bool had = has_items_.back();
  has_items_.pop_back();
  if (style_ == Style::Pretty && had) newline_indent();
  put(out_, '}');
}

void JsonWriter::begin_array() {
  before_value();
  put(out_, '[');
  has_items_.push_back(false);
}

void JsonWriter::end_array() {
  const bool had = has_items_.back();
  has_items_.pop_back();
  if (style_ == Style::Pretty && had) newline_indent();
  put(out_, ']');
}

void JsonWriter::null() {
  before_value();
  put(out_, "null", 4);
}

void JsonWriter::value(bool b) {
  before_value();
  put_bool(out_, b);
}

void JsonWriter::value(double d) {
  before_value();
  append_json_f64(out_, d);
}

void JsonWriter::value(std::uint64_t u) {
  before_value();
  put_u64(out_, u);
}

void JsonWriter::value(std::int64_t i) {
  before_value();
  put_i64(out_, i);
}

void JsonWriter::value(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}

void JsonWriter::value(const JsonNumber& n) {
  before_value();
  put_number(out_, n);
}

void JsonWriter::value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      null();
      return;
    case JsonKind::Bool:
      value(*v.if_bool());
      return;
    case JsonKind::Number:
      value(*v.if_number());
      return;
    case JsonKind::String:
      value(std::string_view(*v.if_string()));
      return;
    case JsonKind::Array:
      begin_array();
      for (const JsonValue& e : *v.if_array()) value(e);
      end_array();
      return;
    case JsonKind::Object:
      begin_object();
      for (const JsonMember& m : *v.if_object()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      return;
  }
}

namespace {

// The compact text of a tree, written straight from it: the streaming
// writer's bytes without its bookkeeping of open containers per piece.
void append_compact(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      put(out, "null", 4);
      return;
    case JsonKind::Bool:
      put_bool(out, *v.if_bool());
      return;
    case JsonKind::Number:
      put_number(out, *v.if_number());
      return;
    case JsonKind::String:
      append_json_string(out, *v.if_string());
      return;
    case JsonKind::Array: {
      put(out, '[');
      bool comma = false;
      for (const JsonValue& e : *v.if_array()) {
        if (comma) put(out, ',');
        comma = true;
        append_compact(out, e);
      }
      put(out, ']');
      return;
    }
    case JsonKind::Object: {
      put(out, '{');
      bool comma = false;
      for (const JsonMember& m : *v.if_object()) {
        put_compact_key(out, m.key, comma);
        comma = true;
        append_compact(out, m.value);
      }
      put(out, '}');
      return;
    }
  }
}

}  // namespace

void append_json(std::string& out, const JsonValue& v) { append_compact(out, v); }

std::string to_json(const JsonValue& v) {
  std::string out;
  append_json(out, v);
  return out;
}

std::string to_json_pretty(const JsonValue& v) {
  std::string out;
  JsonWriter w(out, JsonWriter::Style::Pretty);
  w.value(v);
  return out;
}

// [SECTION] Message helpers

namespace {

// Characters the debug quoting shows as \u{..}: controls, the invisible
// format characters and the common combining (grapheme-extending) marks. An
// approximation of "not printable" that covers what can reach a message from
// a file: control codes, bidi marks, BOM, separators, accents on their own.
bool debug_escaped(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kCombining[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
      {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
      {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
  };
  for (const auto& [lo, hi] : kCombining) {
    if (c >= lo && c <= hi) return true;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xAD || c == 0x061C || c == 0x180E || c == 0xFEFF) return true;
  if (c >= 0x200B && c <= 0x200F) return true;
  if (c >= 0x2028 && c <= 0x202E) return true;
  if (c >= 0x2060 && c <= 0x206F) return true;
  if (c >= 0xFFF9 && c <= 0xFFFB) return true;
  return false;
}

}  // namespace

std::string json_debug_quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const auto c = utf8_next(s, i);
    if (!c) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (*c) {
      case U'\0':
        out += "\\0";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (debug_escaped(*c)) {
      char buf[16];
      const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(*c), 16);
      out += "\\u{";
      out.append(buf, r.ptr);
      out.push_back('}');
      continue;
    }
    out.append(s.data() + start, i - start);
  }
  out.push_back('"');
  return out;
}

std::string json_unexpected(const JsonNumber& n) {
  switch (n.kind()) {
    case JsonNumber::Kind::PosInt:
      return "integer `" + std::to_string(*n.as_u64()) + "`";
    case JsonNumber::Kind::NegInt:
      return "integer `" + std::to_string(*n.as_i64()) + "`";
    case JsonNumber::Kind::Float: {
      std::string s = "floating point `";
      append_json_f64(s, n.as_f64());
      s.push_back('`');
      return s;
    }
  }
  return {};
}

std::string json_unexpected(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return *v.if_bool() ? "boolean `true`" : "boolean `false`";
    case JsonKind::Number:
      return json_unexpected(*v.if_number());
    case JsonKind::String:
      return "string " + json_debug_quote(*v.if_string());
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
  }
  return {};
}

std::string json_one_of(std::span<const std::string_view> names) {
  std::string s;
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  s = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += ", ";
    s.push_back('`');
    s += names[i];
    s.push_back('`');
  }
  return s;
}

}  // namespace kavrel
