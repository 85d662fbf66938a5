// The in-memory form of DXF groups: one group code with its typed value, the
// table of value kinds by code, the lenient accessors every reader uses, and
// the two cuts of a flat tag list into sections and records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavrel::dxf {

// The kind of value a group code carries.
enum class ValueKind : std::uint8_t { Text, Real, Int16, Int32, Int64, Bool, Binary };

namespace detail {

constexpr ValueKind kind_by_ranges(std::int32_t c) noexcept {
  constexpr struct {
    std::int32_t last;
    ValueKind kind;
  } kRanges[] = {
      {9, ValueKind::Text},     {59, ValueKind::Real},    {79, ValueKind::Int16},   {89, ValueKind::Text},
      {99, ValueKind::Int32},   {109, ValueKind::Text},   {149, ValueKind::Real},   {159, ValueKind::Text},
      {169, ValueKind::Int64},  {179, ValueKind::Int16},  {209, ValueKind::Text},   {239, ValueKind::Real},
      {269, ValueKind::Text},   {289, ValueKind::Int16},  {299, ValueKind::Bool},   {309, ValueKind::Text},
      {319, ValueKind::Binary}, {369, ValueKind::Text},   {389, ValueKind::Int16},  {399, ValueKind::Text},
      {409, ValueKind::Int16},  {419, ValueKind::Text},   {429, ValueKind::Int32},  {439, ValueKind::Text},
      {459, ValueKind::Int32},  {469, ValueKind::Real},   {1003, ValueKind::Text},  {1004, ValueKind::Binary},
      {1009, ValueKind::Text},  {1059, ValueKind::Real},  {1070, ValueKind::Int16}, {1071, ValueKind::Int32},
  };
  if (c < 0) return ValueKind::Text;
  for (const auto& r : kRanges) {
    if (c <= r.last) return r.kind;
  }
  return ValueKind::Text;
}

// Looked up once per group of every file: a table over the standard range.
inline constexpr std::int32_t kKindTableSize = 1072;
inline constexpr auto kKindTable = [] {
  struct Table {
    ValueKind kinds[kKindTableSize];
  } t{};
  for (std::int32_t c = 0; c < kKindTableSize; ++c) t.kinds[c] = kind_by_ranges(c);
  return t;
}();

}  // namespace detail

// The kind of value of a group code; every code outside the standard ranges
// (negative codes included) carries text.
constexpr ValueKind kind_of(std::int32_t code) noexcept {
  if (code < 0 || code >= detail::kKindTableSize) return ValueKind::Text;
  return detail::kKindTable.kinds[code];
}

// The value of one group. Integers of every width are held as 64-bit values:
// the width belongs to the code. Binary chunks are held as hexadecimal text.
class Value {
 public:
  enum class Kind : std::uint8_t { Text, Real, Int, Bool, Binary };

  Value() = default;  // the empty text
  static Value make_text(std::string s) { return Value(std::in_place_index<0>, std::move(s)); }
  static Value make_real(double x) { return Value(std::in_place_index<1>, x); }
  static Value make_int(std::int64_t i) { return Value(std::in_place_index<2>, i); }
  static Value make_bool(bool b) { return Value(std::in_place_index<3>, b); }
  static Value make_binary(std::string hex) { return Value(std::in_place_index<4>, Hex{std::move(hex)}); }

  // Replace the value in place, without building another first: the
  // tokenizers fill millions of groups.
  void set_real(double x) noexcept { v_.emplace<1>(x); }
  void set_int(std::int64_t i) noexcept { v_.emplace<2>(i); }
  void set_bool(bool b) noexcept { v_.emplace<3>(b); }

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  // The stored text of a Text or Binary value, nullptr for the other kinds.
  const std::string* text_if() const noexcept;
  // Typed reads; each requires the matching kind.
  const std::string& text() const { return std::get<0>(v_); }
  // The stored text of a Text value, for filling it in place.
  std::string& text_mut() { return std::get<0>(v_); }
  double real() const { return std::get<1>(v_); }
  std::int64_t integer() const { return std::get<2>(v_); }
  bool boolean() const { return std::get<3>(v_); }
  const std::string& binary() const { return std::get<4>(v_).digits; }

  // Lenient reads: never fail (see the .cpp for the rules per kind).
  std::int64_t as_i64() const noexcept;
  double as_f64() const noexcept;
  std::string as_str() const;
  // True when as_str() would equal s, without building the text.
  bool str_equals(std::string_view s) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  struct Hex {
    std::string digits;
    friend bool operator==(const Hex&, const Hex&) = default;
  };
  template <std::size_t I, class T>
  Value(std::in_place_index_t<I> i, T&& x) : v_(i, std::forward<T>(x)) {}

  std::variant<std::string, double, std::int64_t, bool, Hex> v_;
};

// One DXF group.
struct Tag {
  std::int32_t code = 0;
  Value value;

  double f64() const noexcept { return value.as_f64(); }
  std::string str() const { return value.as_str(); }

  friend bool operator==(const Tag&, const Tag&) = default;
};

// A named run of tags: a view into the tag list it was cut from, which must
// outlive it (a file of tens of millions of groups is not copied again).
struct Section {
  std::string name;
  std::span<const Tag> tags;
};

// The file's SECTION ... ENDSEC runs; the tag after "SECTION" (the name) is
// never part of the run.
std::vector<Section> sections(std::span<const Tag> tags);
// The runs from one code-0 tag to the next, named by that tag, which is not
// repeated in the run; tags before the first code-0 tag are dropped.
std::vector<Section> records(std::span<const Tag> tags);

// Failure of a tokenizer. The display texts are what the user finally sees.
struct DxfError {
  struct NotDxf {
    friend bool operator==(const NotDxf&, const NotDxf&) = default;
  };
  struct BadCode {
    std::string text;  // the trimmed code line, at most 40 characters
    std::uint64_t line = 0;
    friend bool operator==(const BadCode&, const BadCode&) = default;
  };
  struct UnexpectedEof {
    friend bool operator==(const UnexpectedEof&, const UnexpectedEof&) = default;
  };
  // A binary file in the release-12 layout (one-byte group codes), which is
  // not read; ASCII files of that release and binary files from release 13
  // on are.
  struct BinaryR12 {
    friend bool operator==(const BinaryR12&, const BinaryR12&) = default;
  };
  struct TooLarge {
    std::uint64_t count = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };

  std::variant<NotDxf, BadCode, UnexpectedEof, BinaryR12, TooLarge> v;

  std::string display() const;
  friend bool operator==(const DxfError&, const DxfError&) = default;
};

}  // namespace kavrel::dxf
