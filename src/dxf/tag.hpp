// The in-memory form of DXF groups: one group code with its typed value, the
// table of value kinds by code, the lenient accessors every reader uses, and
// the two cuts of a flat tag list into sections and records.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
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

// The value of one group, in 20 bytes: a file's tag list is about three
// times the file, and backing fresh memory is the largest cost of opening a
// large one. Integers of every width are held as 64-bit values: the width
// belongs to the code. Binary chunks are held as hexadecimal text. Texts of
// up to 16 bytes are held in place, longer ones in a block of their own.
class Value {
 public:
  enum class Kind : std::uint8_t { Text, Real, Int, Bool, Binary };

  Value() noexcept = default;  // the empty text
  Value(const Value& o) : kind_(o.kind_), len_(o.len_) {
    if (o.len_ != kOnHeap) {
      std::memcpy(payload_, o.payload_, sizeof payload_);
      return;
    }
    put_heap(o.stored());
  }
  Value(Value&& o) noexcept : kind_(o.kind_), len_(o.len_) {
    std::memcpy(payload_, o.payload_, sizeof payload_);
    o.kind_ = Kind::Text;
    o.len_ = 0;
  }
  Value& operator=(const Value& o) {
    if (this != &o) *this = Value(o);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this == &o) return *this;
    release();
    kind_ = o.kind_;
    len_ = o.len_;
    std::memcpy(payload_, o.payload_, sizeof payload_);
    o.kind_ = Kind::Text;
    o.len_ = 0;
    return *this;
  }
  ~Value() { release(); }

  static Value make_text(std::string_view s) {
    Value v;
    v.set_text(s);
    return v;
  }
  static Value make_real(double x) noexcept {
    Value v;
    v.set_real(x);
    return v;
  }
  static Value make_int(std::int64_t i) noexcept {
    Value v;
    v.set_int(i);
    return v;
  }
  static Value make_bool(bool b) noexcept {
    Value v;
    v.set_bool(b);
    return v;
  }
  static Value make_binary(std::string_view hex) {
    Value v;
    v.set_stored(Kind::Binary, hex);
    return v;
  }

  // Replace the value in place, without building another first: the
  // tokenizers fill millions of groups. `s` may view this value's own text.
  void set_text(std::string_view s) { set_stored(Kind::Text, s); }
  void set_real(double x) noexcept { set_number(Kind::Real, x); }
  void set_int(std::int64_t i) noexcept { set_number(Kind::Int, i); }
  void set_bool(bool b) noexcept { set_number(Kind::Bool, b); }

  Kind kind() const noexcept { return kind_; }
  // The stored text of a Text or Binary value, nothing for the other kinds.
  std::optional<std::string_view> text_if() const noexcept {
    if (kind_ != Kind::Text && kind_ != Kind::Binary) return std::nullopt;
    return stored();
  }
  // Typed reads; each requires the matching kind (std::bad_variant_access
  // otherwise). The views live as long as the value is not changed.
  std::string_view text() const {
    require(Kind::Text);
    return stored();
  }
  double real() const { return number<double>(Kind::Real); }
  std::int64_t integer() const { return number<std::int64_t>(Kind::Int); }
  bool boolean() const { return number<bool>(Kind::Bool); }
  std::string_view binary() const {
    require(Kind::Binary);
    return stored();
  }

  // Lenient reads: never fail (see the .cpp for the rules per kind).
  std::int64_t as_i64() const noexcept;
  double as_f64() const noexcept;
  std::string as_str() const;
  // True when as_str() would equal s, without building the text.
  bool str_equals(std::string_view s) const;

  friend bool operator==(const Value& a, const Value& b) noexcept;

 private:
  static constexpr std::size_t kInline = 16;
  static constexpr std::uint8_t kOnHeap = 0xFF;  // in len_: the payload holds {data, size}

  std::string_view stored() const noexcept {
    if (len_ != kOnHeap) return {reinterpret_cast<const char*>(payload_), len_};
    const char* data;
    std::size_t size;
    std::memcpy(&data, payload_, sizeof data);
    std::memcpy(&size, payload_ + sizeof data, sizeof size);
    return {data, size};
  }
  void require(Kind k) const {
    if (kind_ != k) wrong_kind();
  }
  [[noreturn]] static void wrong_kind();
  template <class T>
  T raw() const noexcept {
    T x;
    std::memcpy(&x, payload_, sizeof x);
    return x;
  }
  template <class T>
  T number(Kind k) const {
    require(k);
    return raw<T>();
  }
  template <class T>
  void set_number(Kind k, T x) noexcept {
    release();
    kind_ = k;
    std::memcpy(payload_, &x, sizeof x);
  }
  void set_stored(Kind k, std::string_view s) {
    if (s.size() <= kInline && len_ != kOnHeap) {
      std::memmove(payload_, s.data(), s.size());
      len_ = static_cast<std::uint8_t>(s.size());
      kind_ = k;
      return;
    }
    set_stored_slow(k, s);
  }
  void set_stored_slow(Kind k, std::string_view s);
  // Takes a heap copy of s into a value that holds no heap block (or is
  // being built).
  void put_heap(std::string_view s);
  // Back to an empty text, freeing a heap block.
  void release() noexcept {
    if (len_ == kOnHeap) free_heap();
    kind_ = Kind::Text;
    len_ = 0;
  }
  void free_heap() noexcept;

  Kind kind_ = Kind::Text;
  std::uint8_t len_ = 0;  // the in-place text's length, or kOnHeap
  alignas(4) unsigned char payload_[kInline] = {};
};

// One DXF group.
struct Tag {
  std::int32_t code = 0;
  Value value;

  double f64() const noexcept { return value.as_f64(); }
  std::string str() const { return value.as_str(); }

  friend bool operator==(const Tag&, const Tag&) = default;
};
static_assert(sizeof(Tag) <= 24, "a file's tag list is about three times its size: keep the group small");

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
    std::string text;  // the trimmed code line: its first 40 characters, escaped (printable_excerpt)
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
