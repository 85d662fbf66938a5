// The two JSON back-ends of the field descriptions (entity_fields.hpp):
// compact text through JsonWriter (keys in field order) and a JsonValue tree
// whose objects keep their keys in ascending byte order. Both write a
// non-finite number as null and replace invalid UTF-8, so printing the tree
// and parsing the text give the same object.
#pragma once

#include <algorithm>
#include <cstdint>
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

class TreeBackend {
 public:
  TreeBackend() { stack_.reserve(8); }
  static constexpr bool done() noexcept { return false; }
  void begin_object() { stack_.push_back(Frame{true, {}, {}, {}}); }
  void end_object() {
    std::vector<JsonMember> members = std::move(stack_.back().members);
    stack_.pop_back();
    std::sort(members.begin(), members.end(),
              [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    put(JsonObject::from_members(std::move(members)));
  }
  void key(std::string_view k) { stack_.back().key = tree_string(k); }
  void begin_array() { stack_.push_back(Frame{false, {}, {}, {}}); }
  void end_array() {
    JsonArray items = std::move(stack_.back().items);
    stack_.pop_back();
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
    std::vector<JsonMember> members;
    JsonArray items;
    std::string key;
  };
  void put(JsonValue v) {
    if (stack_.empty()) {
      result_ = std::move(v);
      return;
    }
    Frame& top = stack_.back();
    if (top.object) {
      top.members.push_back(JsonMember{std::move(top.key), std::move(v)});
    } else {
      top.items.push_back(std::move(v));
    }
  }

  std::vector<Frame> stack_;
  JsonValue result_;
};

}  // namespace kavrel::doc
