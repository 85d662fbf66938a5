// JSON toolkit: a value tree, compact/pretty writers, a streaming writer, a
// parser, and a strict pull reader for hand-written record readers whose error
// messages and positions are those of the JSON reader the file formats and the
// control channel were defined with.
//
// [SECTION] Overview
//
//   JsonValue    null, bool, number (non-negative integer, negative integer or
//                float, kept apart: 1 != 1.0), string, array, object.
//   JsonObject   members in stored order. `set` keeps keys in ascending byte
//                order (objects built "as values": replies, inspection objects,
//                summaries); `push_back` appends (records in declaration order).
//   parse_json   text -> JsonValue (objects sorted by key, a repeated key keeps
//                its last value; at most 127 nested containers).
//   to_json / to_json_pretty / JsonWriter   text out. JsonWriter streams into a
//                std::string without a tree and gives the same bytes as writing
//                the equivalent JsonValue.
//   JsonReader   pull reader over text (JsonTextReader, with line/column) or over
//                a JsonValue (JsonValueReader, no positions); read_json_text and
//                read_json_value drive a reader function over either.
//
// [SECTION] Writing a record reader
//
// A record reader is a function `JsonResult<T> read_x(JsonReader& r)`. The same
// function serves text and value trees. For plain records use read_struct with
// a field table; for anything else (objects or arrays, tagged forms, held values)
// use the pull calls. Complete example: a point read from {"x":..,"y":..} or
// [x, y], refusing repeated keys and naming the first missing one:
//
//   struct Point { double x = 0, y = 0; };
//
//   [[nodiscard]] JsonResult<Point> read_point(JsonReader& r) {
//     auto shape = r.begin_record("struct Point");   // '{' or '[', else invalid type
//     if (!shape) return std::unexpected(shape.error());
//     Point p;
//     if (*shape == JsonKind::Array) {
//       double* slots[] = {&p.x, &p.y};
//       for (std::size_t i = 0; i < 2; ++i) {
//         auto more = r.next_element();
//         if (!more) return std::unexpected(more.error());
//         if (!*more) return std::unexpected(r.invalid_length(i, "struct Point with 2 elements"));
//         auto v = r.read_f64();
//         if (!v) return std::unexpected(v.error());
//         *slots[i] = *v;
//       }
//       if (auto end = r.end_array(); !end) return std::unexpected(end.error());  // refuses surplus
//       return p;
//     }
//     bool have_x = false, have_y = false;
//     for (;;) {
//       auto key = r.next_key();
//       if (!key) return std::unexpected(key.error());
//       if (!*key) break;                                   // end of the object
//       bool* seen = **key == "x" ? &have_x : **key == "y" ? &have_y : nullptr;
//       if (!seen) {                                        // unknown keys are skipped
//         if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
//         continue;
//       }
//       if (*seen) return std::unexpected(r.duplicate_field(**key));
//       *seen = true;
//       auto v = r.read_f64();
//       if (!v) return std::unexpected(v.error());
//       (**key == "x" ? p.x : p.y) = *v;
//     }
//     if (!have_x) return std::unexpected(r.missing_field("x"));  // before end_object
//     if (!have_y) return std::unexpected(r.missing_field("y"));
//     if (auto end = r.end_object(); !end) return std::unexpected(end.error());
//     return p;
//   }
//
//   auto p = read_json_text(R"({"x":1,"y":2.5})", read_point);    // text, with positions
//   auto q = read_json_value(some_value, read_point);              // value tree, none
//
// The same with a field table (identical messages):
//
//   [[nodiscard]] JsonResult<Point> read_point(JsonReader& r) {
//     Point p;
//     const JsonField fields[] = {json_field("x", p.x), json_field("y", p.y)};
//     if (auto ok = read_struct(r, "Point", fields); !ok) return std::unexpected(ok.error());
//     return p;
//   }
//
// Rules of the pull API:
// - After next_key() gives a key, read or skip its value before the next call
//   (next_key skips an unread value itself). Report a missing field after
//   next_key() gave "end" and before end_object(), so the position is the one
//   after the closing brace.
// - Reader errors (`error`, `missing_field`, `duplicate_field`, `unknown_field`,
//   `invalid_length`) get the position the record's own bracket handling gives;
//   errors about the value just read (`value_error`, `unknown_variant`) are
//   placed right after that value.
// - A value to be read later (a "value" member seen before the "kind" that says
//   how to read it): `read_value()` holds it as a JsonValue; read it later with
//   a JsonValueReader and pass a failure through `r.error(err)` to give it the
//   record's position.
// - Enumerations: `begin_enum()` reads "name" or {"name": value}; unknown names
//   go through `unknown_variant`; after the value of the object form call
//   `end_enum()`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel {

// JsonError, JsonResult<T>, JsonKind and the forward declarations a header
// needs are in base/json_fwd.hpp (included above).

// [SECTION] Values

// A JSON number: a non-negative integer, a negative integer, or a finite double.
// A literal with a fraction or an exponent (2.0 included) is a double; an
// integer literal outside 64 bits is read as a double; "-0" is the double -0.0.
class JsonNumber {
 public:
  enum class Kind : std::uint8_t { PosInt, NegInt, Float };

  constexpr JsonNumber() noexcept = default;
  static constexpr JsonNumber from_u64(std::uint64_t v) noexcept { return JsonNumber(Kind::PosInt, v, 0, 0); }
  // A non-negative value becomes PosInt.
  static constexpr JsonNumber from_i64(std::int64_t v) noexcept {
    return v < 0 ? JsonNumber(Kind::NegInt, 0, v, 0) : from_u64(static_cast<std::uint64_t>(v));
  }
  // No value for NaN or an infinity.
  static std::optional<JsonNumber> from_f64(double v) noexcept;

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_integer() const noexcept { return kind_ != Kind::Float; }
  // The value as the given type, when it is exactly that kind and in range.
  std::optional<std::uint64_t> as_u64() const noexcept;
  std::optional<std::int64_t> as_i64() const noexcept;
  // Any number as a double (integers rounded to nearest).
  double as_f64() const noexcept;

  // Same kind and value (floats compare with ==, so 0.0 == -0.0).
  friend bool operator==(const JsonNumber& a, const JsonNumber& b) noexcept;

 private:
  constexpr JsonNumber(Kind k, std::uint64_t u, std::int64_t i, double f) noexcept : kind_(k), u_(u), i_(i), f_(f) {}
  Kind kind_ = Kind::PosInt;
  std::uint64_t u_ = 0;
  std::int64_t i_ = 0;
  double f_ = 0;
};

// Object members in stored order. Lookups are binary searches while the keys
// are in ascending byte order (tracked), else linear.
class JsonObject {
 public:
  using iterator = std::vector<JsonMember>::iterator;
  using const_iterator = std::vector<JsonMember>::const_iterator;

  JsonObject() = default;
  // A value-style object: keys sorted, a repeated key keeps the last value.
  JsonObject(std::initializer_list<JsonMember> members);
  // A record-style object: members in the order given.
  static JsonObject ordered(std::initializer_list<JsonMember> members);
  // Takes the members as they are (the caller lists each key once).
  static JsonObject from_members(std::vector<JsonMember> members);

  // Inserts at the key's place in ascending byte order, or replaces the value
  // of an existing key. On an object that is not sorted, appends a new key.
  JsonValue& set(std::string key, JsonValue value);
  // Appends without looking for the key (record writers list each key once).
  JsonValue& push_back(std::string key, JsonValue value);
  bool erase(std::string_view key);

  const JsonValue* find(std::string_view key) const noexcept;
  JsonValue* find(std::string_view key) noexcept;
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }

  std::size_t size() const noexcept;
  bool empty() const noexcept;
  bool is_sorted() const noexcept { return sorted_; }
  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;

  // Objects are maps: equal when they have the same keys with equal values,
  // whatever the member order. (A value-style object and the same record
  // written in declaration order describe the same JSON; order is a property
  // of the text, not of the value.)
  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  std::vector<JsonMember> members_;
  bool sorted_ = true;
};

class JsonValue {
 public:
  JsonValue() noexcept = default;
  JsonValue(std::nullptr_t) noexcept {}
  JsonValue(bool b) noexcept : v_(b) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  JsonValue(I i) noexcept
      : v_(std::is_signed_v<I> ? JsonNumber::from_i64(static_cast<std::int64_t>(i))
                               : JsonNumber::from_u64(static_cast<std::uint64_t>(i))) {}
  // NaN and infinities become null.
  JsonValue(double d) noexcept;
  JsonValue(JsonNumber n) noexcept : v_(n) {}
  JsonValue(std::string s) noexcept : v_(std::move(s)) {}
  JsonValue(std::string_view s) : v_(std::string(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(JsonArray a) noexcept : v_(std::move(a)) {}
  JsonValue(JsonObject o) noexcept : v_(std::move(o)) {}
  // Out of line: copying, moving and destroying visit every kind (and the
  // nested arrays and objects), which each caller would otherwise compile.
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  JsonKind kind() const noexcept { return static_cast<JsonKind>(v_.index()); }
  bool is_null() const noexcept { return kind() == JsonKind::Null; }
  bool is_bool() const noexcept { return kind() == JsonKind::Bool; }
  bool is_number() const noexcept { return kind() == JsonKind::Number; }
  bool is_string() const noexcept { return kind() == JsonKind::String; }
  bool is_array() const noexcept { return kind() == JsonKind::Array; }
  bool is_object() const noexcept { return kind() == JsonKind::Object; }

  // Null when the value is not of that kind.
  const bool* if_bool() const noexcept { return std::get_if<bool>(&v_); }
  const JsonNumber* if_number() const noexcept { return std::get_if<JsonNumber>(&v_); }
  const std::string* if_string() const noexcept { return std::get_if<std::string>(&v_); }
  std::string* if_string() noexcept { return std::get_if<std::string>(&v_); }
  const JsonArray* if_array() const noexcept { return std::get_if<JsonArray>(&v_); }
  JsonArray* if_array() noexcept { return std::get_if<JsonArray>(&v_); }
  const JsonObject* if_object() const noexcept { return std::get_if<JsonObject>(&v_); }
  JsonObject* if_object() noexcept { return std::get_if<JsonObject>(&v_); }

  std::optional<bool> as_bool() const noexcept;
  std::optional<std::uint64_t> as_u64() const noexcept;
  std::optional<std::int64_t> as_i64() const noexcept;
  std::optional<double> as_f64() const noexcept;  // any number
  std::optional<std::string_view> as_string() const noexcept;

  // Member of an object; null when this is not an object or has no such key.
  const JsonValue* find(std::string_view key) const noexcept;
  JsonValue* find(std::string_view key) noexcept;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::variant<std::monostate, bool, JsonNumber, std::string, JsonArray, JsonObject> v_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

// [SECTION] Writing

// Compact text: {"a":1,"b":[true,null]}.
std::string to_json(const JsonValue& v);
void append_json(std::string& out, const JsonValue& v);
// Two-space indentation, "key": value, [] and {} when empty, no final line feed.
std::string to_json_pretty(const JsonValue& v);

// A finite double in the writers' form: shortest round-trip digits, "1.0",
// "0.1", "1e16", "1e-7", "1.5e-7", "0.00001", "1000000000000000.0" (plain
// notation for 1e-5 <= |v| < 1e16, an exponent outside). Non-finite -> "null".
void append_json_f64(std::string& out, double v);
// A JSON string literal with the writers' escapes; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view s);

// Streams JSON text into a string. Keys and values must alternate properly
// inside objects; the output equals writing the equivalent JsonValue.
class JsonWriter {
 public:
  enum class Style : std::uint8_t { Compact, Pretty };
  explicit JsonWriter(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);

  void null();
  void value(std::nullptr_t) { null(); }
  void value(bool b);
  void value(double d);  // non-finite -> null
  void value(std::uint64_t u);
  void value(std::int64_t i);
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char> &&
             !std::is_same_v<I, std::uint64_t> && !std::is_same_v<I, std::int64_t>)
  void value(I i) {
    if constexpr (std::is_signed_v<I>) {
      value(static_cast<std::int64_t>(i));
    } else {
      value(static_cast<std::uint64_t>(i));
    }
  }
  void value(std::string_view s);
  void value(const std::string& s) { value(std::string_view(s)); }
  void value(const char* s) { value(std::string_view(s)); }
  void value(const JsonNumber& n);
  void value(const JsonValue& v);

  // key(k) followed by value(v).
  template <class T>
  void field(std::string_view k, const T& v) {
    key(k);
    value(v);
  }

 private:
  void before_value();
  void newline_indent();
  std::string& out_;
  Style style_;
  bool after_key_ = false;
  std::vector<bool> has_items_;  // one per open container
};

// [SECTION] Parsing

// One JSON value followed only by JSON white space. Objects come out sorted by
// key; a repeated key keeps its last value. Text that is not UTF-8 is refused.
[[nodiscard]] JsonResult<JsonValue> parse_json(std::string_view text);

// [SECTION] Record reading

// The "what was found" part of "invalid type: {}, expected {}" for a value:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"abc\"", "sequence", "map".
std::string json_unexpected(const JsonValue& v);
std::string json_unexpected(const JsonNumber& n);
// Rust-style debug quoting used in messages: "a\"b\n" -> "\"a\\\"b\\n\"".
std::string json_debug_quote(std::string_view s);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string json_one_of(std::span<const std::string_view> names);

// The name/value-presence pair that begins an enumeration value.
struct JsonEnumStart {
  std::string name;
  bool has_value = false;  // {"name": value} rather than "name"
};

class JsonReader {
 public:
  virtual ~JsonReader() = default;

  // Kind of the next value, not consumed.
  [[nodiscard]] virtual JsonResult<JsonKind> peek() = 0;

  // '{' or '[' of a record (either form accepted); otherwise "invalid type: ...,
  // expected <expected>".
  [[nodiscard]] virtual JsonResult<JsonKind> begin_record(std::string_view expected) = 0;
  [[nodiscard]] virtual JsonResult<void> begin_object(std::string_view expected) = 0;
  // The next key, or no value at the end of the object.
  [[nodiscard]] virtual JsonResult<std::optional<std::string>> next_key() = 0;
  // Closes the object. In text, members left unread are refused.
  [[nodiscard]] virtual JsonResult<void> end_object() = 0;

  [[nodiscard]] virtual JsonResult<void> begin_array(std::string_view expected) = 0;
  // True when another element follows (then read or skip it).
  [[nodiscard]] virtual JsonResult<bool> next_element() = 0;
  // Closes the array; surplus elements are refused ("trailing characters" or
  // "trailing comma" in text, "invalid length N, expected fewer elements in
  // array" in a value tree).
  [[nodiscard]] virtual JsonResult<void> end_array() = 0;

  // Scalars. `expected` names the type in "invalid type" messages.
  [[nodiscard]] virtual JsonResult<JsonNumber> read_number(std::string_view expected) = 0;
  [[nodiscard]] virtual JsonResult<bool> read_bool(std::string_view expected = "a boolean") = 0;
  [[nodiscard]] virtual JsonResult<std::string> read_string(std::string_view expected = "a string") = 0;
  [[nodiscard]] virtual JsonResult<void> read_null(std::string_view expected = "unit") = 0;
  [[nodiscard]] JsonResult<double> read_f64(std::string_view expected = "f64");
  // An integer of type I; a float is "invalid type: floating point `1.5`,
  // expected u8", out of range "invalid value: integer `300`, expected u8".
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  [[nodiscard]] JsonResult<I> read_int(std::string_view expected = int_name<I>());
  [[nodiscard]] JsonResult<std::uint8_t> read_u8() { return read_int<std::uint8_t>(); }
  [[nodiscard]] JsonResult<std::uint16_t> read_u16() { return read_int<std::uint16_t>(); }
  [[nodiscard]] JsonResult<std::uint32_t> read_u32() { return read_int<std::uint32_t>(); }
  [[nodiscard]] JsonResult<std::uint64_t> read_u64() { return read_int<std::uint64_t>(); }
  [[nodiscard]] JsonResult<std::int32_t> read_i32() { return read_int<std::int32_t>(); }
  [[nodiscard]] JsonResult<std::int64_t> read_i64() { return read_int<std::int64_t>(); }

  // Skips one value of any kind.
  [[nodiscard]] virtual JsonResult<void> skip_value() = 0;
  // Reads one value of any kind as a tree (to keep it, or to read it later).
  [[nodiscard]] virtual JsonResult<JsonValue> read_value() = 0;

  // An enumeration value: "name" or {"name": value}. Anything else is refused
  // ("expected value" in text, "invalid type: ..., expected string or map" in a
  // value tree; an object without exactly one member is "invalid value: map,
  // expected map with a single key" there). With has_value, read the value and
  // then call end_enum().
  [[nodiscard]] virtual JsonResult<JsonEnumStart> begin_enum() = 0;
  [[nodiscard]] virtual JsonResult<void> end_enum() = 0;

  // Consumes the next value and describes it: "invalid type: <found>,
  // expected <expected>".
  [[nodiscard]] virtual JsonError invalid_type(std::string_view expected) = 0;
  // A failure of the record being read (placed as described at the top).
  [[nodiscard]] virtual JsonError error(std::string message) = 0;
  // Gives a failure without position (from reading a held value) the record's position.
  [[nodiscard]] JsonError error(JsonError from_held);
  // A failure of the value just read, placed right after it.
  [[nodiscard]] virtual JsonError value_error(std::string message) = 0;

  [[nodiscard]] JsonError missing_field(std::string_view name) { return error(fmt_field("missing field `", name)); }
  [[nodiscard]] JsonError duplicate_field(std::string_view name) { return error(fmt_field("duplicate field `", name)); }
  // "unknown field `x`, expected `a` or `b`" / "..., there are no fields".
  [[nodiscard]] JsonError unknown_field(std::string_view name, std::span<const std::string_view> fields);
  // "unknown variant `x`, expected one of `a`, `b`, `c`" (placed after the name).
  [[nodiscard]] JsonError unknown_variant(std::string_view name, std::span<const std::string_view> variants);
  // "invalid length 1, expected struct Point with 2 elements".
  [[nodiscard]] JsonError invalid_length(std::size_t len, std::string_view expected);

  template <class I>
  static constexpr std::string_view int_name() {
    if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
    if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
    if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
    if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
    if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
    if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
    if constexpr (std::is_same_v<I, std::size_t>) return "usize";
    return "integer";
  }

 private:
  static std::string fmt_field(std::string_view head, std::string_view name);
  JsonError integer_error(const JsonNumber& n, std::string_view expected);
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
JsonResult<I> JsonReader::read_int(std::string_view expected) {
  auto n = read_number(expected);
  if (!n) return std::unexpected(std::move(n.error()));
  if (auto u = n->as_u64()) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(*u);
  } else if (auto i = n->as_i64()) {
    if constexpr (std::is_signed_v<I>) {
      if (*i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) return static_cast<I>(*i);
    }
  }
  return std::unexpected(integer_error(*n, expected));
}

// Reads JSON text: positions are reported, repeated keys can be refused by the
// reader, and the text must end after the value (only white space may follow).
class JsonTextReader final : public JsonReader {
 public:
  explicit JsonTextReader(std::string_view text);
  ~JsonTextReader() override;
  JsonTextReader(const JsonTextReader&) = delete;
  JsonTextReader& operator=(const JsonTextReader&) = delete;

  // Refuses anything but white space after the value read.
  [[nodiscard]] JsonResult<void> finish();

  [[nodiscard]] JsonResult<JsonKind> peek() override;
  [[nodiscard]] JsonResult<JsonKind> begin_record(std::string_view expected) override;
  [[nodiscard]] JsonResult<void> begin_object(std::string_view expected) override;
  [[nodiscard]] JsonResult<std::optional<std::string>> next_key() override;
  [[nodiscard]] JsonResult<void> end_object() override;
  [[nodiscard]] JsonResult<void> begin_array(std::string_view expected) override;
  [[nodiscard]] JsonResult<bool> next_element() override;
  [[nodiscard]] JsonResult<void> end_array() override;
  [[nodiscard]] JsonResult<JsonNumber> read_number(std::string_view expected) override;
  [[nodiscard]] JsonResult<bool> read_bool(std::string_view expected = "a boolean") override;
  [[nodiscard]] JsonResult<std::string> read_string(std::string_view expected = "a string") override;
  [[nodiscard]] JsonResult<void> read_null(std::string_view expected = "unit") override;
  [[nodiscard]] JsonResult<void> skip_value() override;
  [[nodiscard]] JsonResult<JsonValue> read_value() override;
  [[nodiscard]] JsonResult<JsonEnumStart> begin_enum() override;
  [[nodiscard]] JsonResult<void> end_enum() override;
  [[nodiscard]] JsonError invalid_type(std::string_view expected) override;
  [[nodiscard]] JsonError error(std::string message) override;
  using JsonReader::error;
  [[nodiscard]] JsonError value_error(std::string message) override;

  struct Impl;

 private:
  Impl* impl_;
};

// Reads a value tree: no positions; a repeated key cannot occur.
class JsonValueReader final : public JsonReader {
 public:
  explicit JsonValueReader(const JsonValue& root);

  [[nodiscard]] JsonResult<JsonKind> peek() override;
  [[nodiscard]] JsonResult<JsonKind> begin_record(std::string_view expected) override;
  [[nodiscard]] JsonResult<void> begin_object(std::string_view expected) override;
  [[nodiscard]] JsonResult<std::optional<std::string>> next_key() override;
  [[nodiscard]] JsonResult<void> end_object() override;
  [[nodiscard]] JsonResult<void> begin_array(std::string_view expected) override;
  [[nodiscard]] JsonResult<bool> next_element() override;
  [[nodiscard]] JsonResult<void> end_array() override;
  [[nodiscard]] JsonResult<JsonNumber> read_number(std::string_view expected) override;
  [[nodiscard]] JsonResult<bool> read_bool(std::string_view expected = "a boolean") override;
  [[nodiscard]] JsonResult<std::string> read_string(std::string_view expected = "a string") override;
  [[nodiscard]] JsonResult<void> read_null(std::string_view expected = "unit") override;
  [[nodiscard]] JsonResult<void> skip_value() override;
  [[nodiscard]] JsonResult<JsonValue> read_value() override;
  [[nodiscard]] JsonResult<JsonEnumStart> begin_enum() override;
  [[nodiscard]] JsonResult<void> end_enum() override;
  [[nodiscard]] JsonError invalid_type(std::string_view expected) override;
  [[nodiscard]] JsonError error(std::string message) override;
  using JsonReader::error;
  [[nodiscard]] JsonError value_error(std::string message) override;

 private:
  struct Frame {
    const JsonValue* container;
    std::size_t next = 0;
  };
  [[nodiscard]] JsonResult<const JsonValue*> take(std::string_view expected);
  const JsonValue* next_ = nullptr;
  std::vector<Frame> frames_;
};

// Runs `read` (JsonResult<T>(JsonReader&)) over text and checks that nothing
// but white space follows the value.
template <class F>
[[nodiscard]] auto read_json_text(std::string_view text, F&& read) -> std::invoke_result_t<F, JsonReader&> {
  JsonTextReader reader(text);
  auto result = std::invoke(std::forward<F>(read), static_cast<JsonReader&>(reader));
  if (!result) return result;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return result;
}

// Runs `read` over a value tree.
template <class F>
[[nodiscard]] auto read_json_value(const JsonValue& value, F&& read) -> std::invoke_result_t<F, JsonReader&> {
  JsonValueReader reader(value);
  return std::invoke(std::forward<F>(read), static_cast<JsonReader&>(reader));
}

// [SECTION] Field tables for plain records

// How a record field may be absent.
enum class JsonPresence : std::uint8_t {
  Required,  // absent: "missing field" (object), "invalid length" (array)
  Default,   // absent: keeps its current value in both forms
  Optional,  // an optional field: absent keeps its value in the object form,
             // but the array form still needs it ("invalid length")
};

struct JsonField {
  std::string_view name;
  JsonPresence presence = JsonPresence::Required;
  std::function<JsonResult<void>(JsonReader&)> read;
};

// Reads into `target` with the read_json_into overload for T (found by
// argument-dependent lookup, so modules add overloads for their own types).
// Reads an array whose elements are read with `read_one` (JsonResult<T>(JsonReader&));
// the first bad element fails the list.
template <class T, class F>
[[nodiscard]] JsonResult<std::vector<T>> read_json_list(JsonReader& r, F&& read_one) {
  if (auto open = r.begin_array("a sequence"); !open) return std::unexpected(std::move(open.error()));
  std::vector<T> out;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto item = read_one(r);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  if (auto end = r.end_array(); !end) return std::unexpected(std::move(end.error()));
  return out;
}

template <class T>
JsonField json_field(std::string_view name, T& target, JsonPresence presence = JsonPresence::Required);

// Options of read_struct.
struct JsonStructOptions {
  bool deny_unknown_fields = false;  // unknown keys fail instead of being skipped
};

// Reads a record "struct <name>" from an object (keys in any order, unknown
// keys skipped, a repeated key refused, the first absent required field in
// table order refused) or from an array of the values in table order (absent
// trailing values with defaults allowed, surplus refused).
[[nodiscard]] JsonResult<void> read_struct(JsonReader& r, std::string_view name, std::span<const JsonField> fields,
                                           JsonStructOptions options = {});

// An enumeration without data: "name" (or {"name": null}). Gives the index of
// the name in `names`, or "unknown variant `x`, expected one of ...".
[[nodiscard]] JsonResult<std::size_t> read_unit_variant(JsonReader& r, std::span<const std::string_view> names);

// The same for an enum E whose enumerators are in the order of `names`.
template <class E>
  requires std::is_enum_v<E>
[[nodiscard]] JsonResult<E> read_unit_enum(JsonReader& r, std::span<const std::string_view> names) {
  auto index = read_unit_variant(r, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}
// read_unit_enum that stores the value in `out`.
template <class E>
  requires std::is_enum_v<E>
[[nodiscard]] JsonResult<void> read_unit_enum_into(JsonReader& r, E& out, std::span<const std::string_view> names) {
  auto value = read_unit_enum<E>(r, names);
  if (!value) return std::unexpected(std::move(value.error()));
  out = *value;
  return {};
}

// Reads a value with `read` (JsonReader& -> JsonResult<T>) and moves it into `out`.
template <class T, class F>
[[nodiscard]] JsonResult<void> read_json_with(JsonReader& r, T& out, F read) {
  auto v = read(r);
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

// read_json_into overloads for the basic types.
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, double& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, bool& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, std::string& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, JsonValue& out);
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, I& out) {
  auto v = r.read_int<I>();
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}
// null -> no value, anything else read as T.
template <class T>
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, std::optional<T>& out) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == JsonKind::Null) {
    if (auto n = r.read_null(); !n) return std::unexpected(std::move(n.error()));
    out.reset();
    return {};
  }
  T value{};
  if (auto ok = read_json_into(r, value); !ok) return ok;
  out = std::move(value);
  return {};
}

template <class T>
JsonField json_field(std::string_view name, T& target, JsonPresence presence) {
  return JsonField{name, presence, [&target](JsonReader& r) { return read_json_into(r, target); }};
}

}  // namespace kavrel
