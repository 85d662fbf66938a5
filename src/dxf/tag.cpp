// Group-code kinds, value coercions and the section and record splitters.
#include "dxf/tag.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "dxf/detail.hpp"
#include "dxf/emitter.hpp"

namespace kavrel::dxf {

void Value::wrong_kind() { throw std::bad_variant_access(); }

// Needs a value that owns no block, since the old pointer would be overwritten unfreed. The
// allocation comes first, so if it throws, no member has changed here. kind_ is left to the
// caller.
void Value::put_heap(std::string_view s) {
  char* data = static_cast<char*>(::operator new(s.size()));
  std::memcpy(data, s.data(), s.size());
  const std::size_t size = s.size();
  // Pointer and size go in by memcpy because payload_ is aligned to only 4 bytes.
  std::memcpy(payload_, &data, sizeof data);
  std::memcpy(payload_ + sizeof data, &size, sizeof size);
  len_ = kOnHeap;
}

// Leaves len_ and the stale pointer in place; release() resets len_ right after, which prevents a
// second free.
void Value::free_heap() noexcept {
  const std::string_view s = stored();
  ::operator delete(const_cast<char*>(s.data()), s.size());
}

// Taken when s is longer than 16 bytes or the value now holds a heap block; set_stored() handles
// the rest inline.
void Value::set_stored_slow(Kind k, std::string_view s) {
  if (s.size() <= kInline) {
    // s may view the block about to be freed.
    unsigned char copy[kInline];
    std::memcpy(copy, s.data(), s.size());
    release();
    std::memcpy(payload_, copy, s.size());
    len_ = static_cast<std::uint8_t>(s.size());
  } else {
    // Built aside first: s may view the current block, which the move assignment frees, and a
    // failed allocation leaves the old value intact.
    Value fresh;
    fresh.put_heap(s);
    *this = std::move(fresh);
  }
  // Must come last, as both branches reset or overwrite kind_ on the way.
  kind_ = k;
}

// Kinds are never converted: the integer 1 differs from the real 1.0. Reals compare by number, so
// 0.0 equals -0.0 and a NaN is unequal even to itself.
bool operator==(const Value& a, const Value& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::Text:
    case Value::Kind::Binary:
      return a.stored() == b.stored();
    case Value::Kind::Real:
      return a.raw<double>() == b.raw<double>();
    case Value::Kind::Int:
      return a.raw<std::int64_t>() == b.raw<std::int64_t>();
    case Value::Kind::Bool:
      return a.raw<bool>() == b.raw<bool>();
  }
  std::unreachable();
}

std::int64_t Value::as_i64() const noexcept {
  switch (kind()) {
    case Kind::Text:
      return detail::parse_int_lenient(detail::trim(text())).value_or(0);
    case Kind::Real: {
      const double x = real();
      // The finite test comes first, so NaN and both infinities give 0.
      return std::isfinite(x) ? saturating_cast<std::int64_t>(x) : 0;
    }
    case Kind::Int:
      return integer();
    case Kind::Bool:
      return boolean() ? 1 : 0;
    case Kind::Binary:
      return 0;
  }
  std::unreachable();
}

double Value::as_f64() const noexcept {
  switch (kind()) {
    case Kind::Text: {
      const auto r = detail::parse_real_fast(detail::trim(text()));
      // Text that parses to an infinity or NaN reads as 0.0, just like text that does not parse.
      return r && std::isfinite(*r) ? *r : 0.0;
    }
    case Kind::Real:
      return std::isfinite(real()) ? real() : 0.0;
    case Kind::Int:
      // Rounds integers beyond 2^53 that a double cannot hold exactly.
      return static_cast<double>(integer());
    case Kind::Bool:
      return boolean() ? 1.0 : 0.0;
    case Kind::Binary:
      return 0.0;
  }
  std::unreachable();
}

std::string Value::as_str() const {
  switch (kind()) {
    case Kind::Text:
      return std::string(text());
    case Kind::Real:
      return format_real(real());
    case Kind::Int:
      return std::to_string(integer());
    case Kind::Bool:
      return boolean() ? "1" : "0";
    case Kind::Binary:
      return std::string(binary());
  }
  std::unreachable();
}

bool Value::str_equals(std::string_view s) const {
  // Text and binary compare in place; only numbers and booleans build a string.
  if (const auto t = text_if()) return *t == s;
  return as_str() == s;
}

namespace {

bool is_marker(const Tag& t, std::string_view word) { return t.code == 0 && t.value.str_equals(word); }

}  // namespace

std::vector<Section> sections(std::span<const Tag> tags) {
  std::vector<Section> out;
  std::size_t i = 0;
  while (i < tags.size()) {
    if (!is_marker(tags[i], "SECTION")) {
      ++i;
      continue;
    }
    std::string name;
    if (i + 1 < tags.size() && tags[i + 1].code == 2) name = tags[i + 1].str();
    // With SECTION as the last tag, i + 2 would lie one past the size; clamping gives an empty run
    // instead of an invalid subspan.
    const std::size_t begin = std::min(i + 2, tags.size());
    std::size_t end = begin;
    while (end < tags.size() && !is_marker(tags[end], "ENDSEC")) ++end;
    out.push_back(Section{std::move(name), tags.subspan(begin, end - begin)});
    // Steps over ENDSEC. If it is missing, the run reaches the end of the list and this ends the
    // outer loop.
    i = end + 1;
  }
  return out;
}

// Codes 5, 0, 8, 10, 0 give two records: the first holds 8 and 10, the second is empty.
std::vector<Section> records(std::span<const Tag> tags) {
  std::vector<Section> out;
  std::size_t i = 0;
  while (i < tags.size() && tags[i].code != 0) ++i;  // no record yet: dropped
  while (i < tags.size()) {
    const std::size_t begin = i + 1;
    std::size_t end = begin;
    while (end < tags.size() && tags[end].code != 0) ++end;
    out.push_back(Section{tags[i].str(), tags.subspan(begin, end - begin)});
    // Stays on the next code-0 tag, which names the following record.
    i = end;
  }
  return out;
}

std::string DxfError::display() const {
  struct Visitor {
    std::string operator()(const NotDxf&) const { return "not a DXF file"; }
    std::string operator()(const BadCode& e) const {
      return "line " + std::to_string(e.line) + ": bad group code `" + e.text + "`";
    }
    std::string operator()(const UnexpectedEof&) const { return "unexpected end of file"; }
    std::string operator()(const BinaryR12&) const {
      return "binary DXF of release 12 or older (one-byte group codes) is not read; save it as ASCII DXF";
    }
    std::string operator()(const TooLarge& e) const {
      return "drawing too large: " + std::to_string(e.count) + " DXF group codes, more than the " +
             std::to_string(e.limit) + " Kavrel reads";
    }
  };
  // The visitor needs an overload for each alternative of v, or this does not compile.
  return std::visit(Visitor{}, v);
}

}  // namespace kavrel::dxf
