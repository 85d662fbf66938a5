// The names of the JSON toolkit (base/json.hpp) for headers that only mention
// them in declarations: a `const JsonValue&` parameter, a JsonValue or
// JsonResult<T> return type, a `JsonReader&` or `JsonWriter&` argument. The
// value classes, the writers and the readers are defined in base/json.hpp,
// which the .cpp files that build, read or write JSON include; a header that
// holds a JSON value as a member, or uses one in an inline function or a
// template, includes base/json.hpp too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kavrel {

// A failure to parse or read JSON. `line` is 0 when no position is known (a
// value tree was read, or the failure is not tied to a place in the text).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  bool has_position() const noexcept { return line != 0; }
  // "message at line L column C", or the message alone without a position.
  std::string what() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class JsonNumber;
class JsonObject;
class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;

class JsonWriter;
class JsonReader;
class JsonTextReader;
class JsonValueReader;
struct JsonEnumStart;
struct JsonField;
struct JsonStructOptions;

}  // namespace kavrel
