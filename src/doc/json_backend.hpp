// The two JSON back-ends of the field descriptions (entity_fields.hpp):
// compact text through JsonWriter (keys in field order) and a JsonValue tree
// whose objects keep their keys in ascending byte order. Both write a
// non-finite number as null and replace invalid UTF-8, so printing the tree
// and parsing the text give the same object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/common.hpp"
#include "doc/property_json.hpp"

namespace kavrel::doc {

// A copy of a JSON value with every object's keys in ascending byte order and
// invalid UTF-8 in strings and keys replaced.
JsonValue normalized_json(const JsonValue& v);

// A string for the tree: valid UTF-8 as it is, anything else repaired.
std::string tree_string(std::string_view s);

// An object of the members with keys in ascending byte order. Where two keys
// are the same (keys that differed only in invalid UTF-8), the later member
// stays, as it does when the text is parsed.
JsonObject sorted_object(std::vector<JsonMember> members);

class TextBackend {
 public:
  explicit TextBackend(JsonWriter& w) noexcept : w_(w) {}
  static constexpr bool done() noexcept { return false; }
  void begin_object() { w_.begin_object(); }
  void end_object() { w_.end_object(); }
  void key(std::string_view k) { w_.key(k); }
  void begin_array() { w_.begin_array(); }
  void end_array() { w_.end_array(); }
  void null() { w_.null(); }
  void boolean(bool b) { w_.value(b); }
  void number(double d) { w_.value(d); }
  void integer(std::uint64_t u) { w_.value(u); }
  void integer(std::int64_t i) { w_.value(i); }
  void string(std::string_view s) { w_.value(s); }
  void json(const JsonValue& v) { w_.value(v); }
  void color(const Color& c);
  void lineweight(Lineweight lw) { write_json(w_, lw); }
  void transparency(Transparency t) { write_json(w_, t); }

 private:
  JsonWriter& w_;
};

// Members and items are gathered on two stacks every open object and array
// shares, so each object and array gets its exact room once; a back-end kept
// for many values (ten thousand property records) keeps the stacks' room.
class TreeBackend {
 public:
  TreeBackend() {
    frames_.reserve(8);
    members_.reserve(16);
    items_.reserve(16);
  }
  static constexpr bool done() noexcept { return false; }
  void begin_object() { frames_.push_back(Frame{true, members_.size(), {}}); }
  void end_object() {
    const auto from = members_.begin() + static_cast<std::ptrdiff_t>(frames_.back().start);
    std::vector<JsonMember> members(std::make_move_iterator(from), std::make_move_iterator(members_.end()));
    members_.erase(from, members_.end());
    frames_.pop_back();
    put(sorted_object(std::move(members)));
  }
  void key(std::string_view k) { frames_.back().key = tree_string(k); }
  void begin_array() { frames_.push_back(Frame{false, items_.size(), {}}); }
  void end_array() {
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(frames_.back().start);
    JsonArray items(std::make_move_iterator(from), std::make_move_iterator(items_.end()));
    items_.erase(from, items_.end());
    frames_.pop_back();
    put(std::move(items));
  }
  void null() { put(nullptr); }
  void boolean(bool b) { put(b); }
  void number(double d) { put(d); }
  void integer(std::uint64_t u) { put(u); }
  void integer(std::int64_t i) { put(i); }
  void string(std::string_view s) { put(tree_string(s)); }
  void json(const JsonValue& v) { put(normalized_json(v)); }
  void color(const Color& c);
  void lineweight(Lineweight lw) { put(to_json_value(lw)); }
  void transparency(Transparency t) { put(to_json_value(t)); }

  JsonValue take() { return std::move(result_); }

 private:
  struct Frame {
    bool object;
    std::size_t start;  // where its members or items begin on their stack
    std::string key;
  };
  void put(JsonValue v) {
    if (frames_.empty()) {
      result_ = std::move(v);
      return;
    }
    Frame& top = frames_.back();
    if (top.object) {
      members_.push_back(JsonMember{std::move(top.key), std::move(v)});
    } else {
      items_.push_back(std::move(v));
    }
  }

  std::vector<Frame> frames_;
  std::vector<JsonMember> members_;
  JsonArray items_;
  JsonValue result_;
};

}  // namespace kavrel::doc
