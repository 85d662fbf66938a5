// A small JSON value model with a strict text reader and a writer, plus the
// reading helpers the typed forms share, so that every reading error carries
// the conventional message ("missing field `x`", "invalid length 1, expected
// ...", "unknown variant `x`, expected ...").
//
// Objects keep their members as given (a key may repeat, so that the typed
// readers can refuse it); the writer prints members in ascending byte order of
// their keys, stable for repeated keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velko::json {

struct Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

struct Value {
  // Integers keep their sign class: a non-negative literal is UInt, a negative
  // one Int; other numbers are Float.
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data;

  Value() : data(nullptr) {}
  Value(std::nullptr_t) : data(nullptr) {}                     // NOLINT
  Value(bool b) : data(b) {}                                   // NOLINT
  Value(std::int64_t i) : data(i) {}                           // NOLINT
  Value(std::uint64_t u) : data(u) {}                          // NOLINT
  Value(double d) : data(d) {}                                 // NOLINT
  Value(std::string s) : data(std::move(s)) {}                 // NOLINT
  Value(const char* s) : data(std::string(s)) {}               // NOLINT
  Value(Array a) : data(std::move(a)) {}                       // NOLINT
  Value(Object o) : data(std::move(o)) {}                      // NOLINT

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
  bool is_number() const {
    return std::holds_alternative<std::int64_t>(data) || std::holds_alternative<std::uint64_t>(data) ||
           std::holds_alternative<double>(data);
  }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }
  // The number as a double; nullopt when not a number.
  std::optional<double> as_double() const;

  // Structural equality; objects compare as key-ordered maps (member order
  // does not matter); 1 and 1.0 differ.
  friend bool operator==(const Value& a, const Value& b);
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

// Nesting deeper than this is refused by the text reader. Deep enough for a
// tree of the dock layout's full depth, shallow enough for the recursion.
inline constexpr std::size_t kMaxNesting = 512;

// Reads one JSON text (surrounding white space allowed). Errors read like
// "expected value at line 1 column 1".
[[nodiscard]] std::expected<Value, std::string> parse(std::string_view text);

enum class Style : std::uint8_t {
  Compact,  // {"a":1,"b":[]}
  Spaced,   // {"a": 1, "b": []}: one line, a blank after each ':' and ','
};
// Floats print as the shortest decimal that reads back ("220.0",
// "0.10000000149011612", "1e20"); a non-finite float prints as null.
std::string write(const Value& value, Style style = Style::Compact);

// -----------------------------------------------------------------------------
// Typed reading and writing. Specialise Json<T> with
//   static Value write(const T&);
//   static std::expected<T, std::string> read(const Value&);
// The panel type of a dock layout needs one.
// -----------------------------------------------------------------------------

template <class T>
struct Json;

template <class T>
Value to_json(const T& v) {
  return Json<T>::write(v);
}

template <class T>
[[nodiscard]] std::expected<T, std::string> from_json(const Value& v) {
  return Json<T>::read(v);
}

// Reads a JSON text and then a typed value from it.
template <class T>
[[nodiscard]] std::expected<T, std::string> from_text(std::string_view text) {
  auto v = parse(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return Json<T>::read(*v);
}

// Helpers for readers: messages in the conventional wording.
namespace read {

// How a value shows in "invalid type: {}": "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string unexpected(const Value& v);
// "invalid type: {unexpected}, expected {what}"
std::string invalid_type(const Value& v, std::string_view what);
std::string invalid_type_unit_variant(std::string_view what);
// "invalid length {n}, expected {what}"
std::string invalid_length(std::size_t n, std::string_view what);
// "unknown variant `{name}`, expected one of `A`, `B`" (or "`A` or `B`", "`A`").
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

[[nodiscard]] std::expected<bool, std::string> boolean(const Value& v);
// Any number, rounded to single precision (overflow gives an infinity).
[[nodiscard]] std::expected<float, std::string> f32(const Value& v);
// A non-negative integer.
[[nodiscard]] std::expected<std::uint64_t, std::string> index(const Value& v);
[[nodiscard]] std::expected<std::string, std::string> string(const Value& v);

// The elements of an array, or "invalid type: ..., expected {what}".
[[nodiscard]] std::expected<std::span<const Value>, std::string> sequence(const Value& v,
                                                                          std::string_view what = "a sequence");
// Exactly n elements; fewer: "invalid length k, expected {what}"; more:
// "invalid length k, expected fewer elements in array".
[[nodiscard]] std::expected<std::span<const Value>, std::string> tuple(const Value& v, std::size_t n,
                                                                       std::string_view what);

// An enumeration value: a string naming a variant, or an object with exactly
// one member whose key names it. `content` is null for the string form.
struct Variant {
  std::size_t index = 0;
  const Value* content = nullptr;
};
[[nodiscard]] std::expected<Variant, std::string> variant(const Value& v, std::span<const std::string_view> names);
// A data-less variant: no content, or null.
[[nodiscard]] std::expected<void, std::string> unit_content(const Variant& v);
// A one-value variant needs its value.
[[nodiscard]] std::expected<const Value*, std::string> newtype_content(const Variant& v);
// A variant with named fields needs an object of them.
[[nodiscard]] std::expected<const Value*, std::string> struct_content(const Variant& v);

// Reads a data-less enumeration (a string, or {"Name": null}).
[[nodiscard]] std::expected<std::size_t, std::string> unit_enum(const Value& v,
                                                                std::span<const std::string_view> names);

// A record given as an object of named fields (any order, unknown keys
// ignored, a repeated key refused, optional fields may be missing) or, when
// `name` is given, as an array of its field values in declaration order
// (`min_len` to fields.size() elements).
struct Field {
  std::string_view key;
  bool optional = false;
};
struct Record {
  std::span<const Field> fields;
  std::string_view name;       // "struct Layout"; empty: an object only (a struct variant)
  std::size_t min_len = 0;     // for the array form; 0 means every field
};
// Calls read_field(i, value) for each field that is present, in the order the
// members come (objects: ascending key order; arrays: declaration order).
[[nodiscard]] std::expected<void, std::string> record(
    const Value& v, const Record& rec,
    const std::function<std::expected<void, std::string>(std::size_t, const Value&)>& read_field);

}  // namespace read

// -----------------------------------------------------------------------------
// Specialisations for the plain types.
// -----------------------------------------------------------------------------

template <>
struct Json<bool> {
  static Value write(bool b) { return Value(b); }
  [[nodiscard]] static std::expected<bool, std::string> read(const Value& v) { return read::boolean(v); }
};

template <>
struct Json<float> {
  static Value write(float f);
  [[nodiscard]] static std::expected<float, std::string> read(const Value& v) { return read::f32(v); }
};

template <>
struct Json<std::uint64_t> {
  static Value write(std::uint64_t u) { return Value(u); }
  [[nodiscard]] static std::expected<std::uint64_t, std::string> read(const Value& v) { return read::index(v); }
};

template <>
struct Json<std::string> {
  static Value write(const std::string& s) { return Value(s); }
  [[nodiscard]] static std::expected<std::string, std::string> read(const Value& v) { return read::string(v); }
};

template <class T>
struct Json<std::optional<T>> {
  static Value write(const std::optional<T>& o) { return o ? Json<T>::write(*o) : Value(); }
  [[nodiscard]] static std::expected<std::optional<T>, std::string> read(const Value& v) {
    if (v.is_null()) return std::optional<T>();
    auto r = Json<T>::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>(std::move(*r));
  }
};

template <class T>
struct Json<std::vector<T>> {
  static Value write(const std::vector<T>& xs) {
    Array a;
    a.reserve(xs.size());
    for (const auto& x : xs) a.push_back(Json<T>::write(x));
    return Value(std::move(a));
  }
  [[nodiscard]] static std::expected<std::vector<T>, std::string> read(const Value& v) {
    auto seq = read::sequence(v);
    if (!seq) return std::unexpected(std::move(seq.error()));
    std::vector<T> out;
    out.reserve(seq->size());
    for (const Value& e : *seq) {
      auto r = Json<T>::read(e);
      if (!r) return std::unexpected(std::move(r.error()));
      out.push_back(std::move(*r));
    }
    return out;
  }
};

template <>
struct Json<std::vector<bool>> {
  static Value write(const std::vector<bool>& xs) {
    Array a;
    for (bool x : xs) a.emplace_back(x);
    return Value(std::move(a));
  }
  [[nodiscard]] static std::expected<std::vector<bool>, std::string> read(const Value& v) {
    auto seq = read::sequence(v);
    if (!seq) return std::unexpected(std::move(seq.error()));
    std::vector<bool> out;
    for (const Value& e : *seq) {
      auto r = read::boolean(e);
      if (!r) return std::unexpected(std::move(r.error()));
      out.push_back(*r);
    }
    return out;
  }
};

// A rect and other fixed arrays of four floats.
template <>
struct Json<std::array<float, 4>> {
  static Value write(const std::array<float, 4>& r);
  [[nodiscard]] static std::expected<std::array<float, 4>, std::string> read(const Value& v);
};

}  // namespace velko::json
