// Group-code kinds, value coercions and the section and record splitters.
#include "dxf/tag.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "dxf/detail.hpp"
#include "dxf/emitter.hpp"

namespace kavrel::dxf {

namespace {

constexpr ValueKind kind_by_ranges(std::int32_t c) noexcept {
  if (c < 0) return ValueKind::Text;
  if (c <= 9) return ValueKind::Text;
  if (c <= 59) return ValueKind::Real;
  if (c <= 79) return ValueKind::Int16;
  if (c <= 89) return ValueKind::Text;
  if (c <= 99) return ValueKind::Int32;
  if (c <= 109) return ValueKind::Text;
  if (c <= 149) return ValueKind::Real;
  if (c <= 159) return ValueKind::Text;
  if (c <= 169) return ValueKind::Int64;
  if (c <= 179) return ValueKind::Int16;
  if (c <= 209) return ValueKind::Text;
  if (c <= 239) return ValueKind::Real;
  if (c <= 269) return ValueKind::Text;
  if (c <= 289) return ValueKind::Int16;
  if (c <= 299) return ValueKind::Bool;
  if (c <= 309) return ValueKind::Text;
  if (c <= 319) return ValueKind::Binary;
  if (c <= 369) return ValueKind::Text;
  if (c <= 389) return ValueKind::Int16;
  if (c <= 399) return ValueKind::Text;
  if (c <= 409) return ValueKind::Int16;
  if (c <= 419) return ValueKind::Text;
  if (c <= 429) return ValueKind::Int32;
  if (c <= 439) return ValueKind::Text;
  if (c <= 459) return ValueKind::Int32;
  if (c <= 469) return ValueKind::Real;
  if (c <= 999) return ValueKind::Text;
  if (c <= 1003) return ValueKind::Text;
  if (c == 1004) return ValueKind::Binary;
  if (c <= 1009) return ValueKind::Text;
  if (c <= 1059) return ValueKind::Real;
  if (c <= 1070) return ValueKind::Int16;
  if (c == 1071) return ValueKind::Int32;
  return ValueKind::Text;
}

// Group codes are looked up per group of every file: a table for the
// standard range, the ranges above for building it.
constexpr std::int32_t kTableSize = 1072;
constexpr auto kKinds = [] {
  std::array<ValueKind, kTableSize> t{};
  for (std::int32_t c = 0; c < kTableSize; ++c) t[static_cast<std::size_t>(c)] = kind_by_ranges(c);
  return t;
}();

}  // namespace

ValueKind kind_of(std::int32_t c) noexcept {
  if (c < 0 || c >= kTableSize) return ValueKind::Text;
  return kKinds[static_cast<std::size_t>(c)];
}

const std::string* Value::text_if() const noexcept {
  if (const auto* s = std::get_if<0>(&v_)) return s;
  if (const auto* h = std::get_if<4>(&v_)) return &h->digits;
  return nullptr;
}

std::int64_t Value::as_i64() const noexcept {
  switch (kind()) {
    case Kind::Text:
      return detail::parse_int_lenient(detail::trim(text())).value_or(0);
    case Kind::Real: {
      const double x = real();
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
      const auto r = parse_real(detail::trim(text()));
      return r && std::isfinite(*r) ? *r : 0.0;
    }
    case Kind::Real:
      return std::isfinite(real()) ? real() : 0.0;
    case Kind::Int:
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
      return text();
    case Kind::Real:
      return format_real(real());
    case Kind::Int:
      return std::to_string(integer());
    case Kind::Bool:
      return boolean() ? "1" : "0";
    case Kind::Binary:
      return binary();
  }
  std::unreachable();
}

bool Value::str_equals(std::string_view s) const {
  if (const auto* t = text_if()) return *t == s;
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
    const std::size_t begin = std::min(i + 2, tags.size());
    std::size_t end = begin;
    while (end < tags.size() && !is_marker(tags[end], "ENDSEC")) ++end;
    out.push_back(Section{std::move(name), tags.subspan(begin, end - begin)});
    i = end + 1;
  }
  return out;
}

std::vector<Section> records(std::span<const Tag> tags) {
  std::vector<Section> out;
  std::size_t i = 0;
  while (i < tags.size() && tags[i].code != 0) ++i;  // no record yet: dropped
  while (i < tags.size()) {
    const std::size_t begin = i + 1;
    std::size_t end = begin;
    while (end < tags.size() && tags[end].code != 0) ++end;
    out.push_back(Section{tags[i].str(), tags.subspan(begin, end - begin)});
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
    std::string operator()(const TooLarge& e) const {
      return "drawing too large: " + std::to_string(e.count) + " DXF group codes, more than the " +
             std::to_string(e.limit) + " Kavrel reads";
    }
  };
  return std::visit(Visitor{}, v);
}

}  // namespace kavrel::dxf
