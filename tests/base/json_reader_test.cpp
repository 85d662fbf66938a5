// The strict record reader: the same reader code over text (messages with
// line and column) and over value trees (messages without).
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

// Runs one set of reader functions over JSON text and, for most tables, over the tree parse_json
// builds from the same text. Each reader takes a JsonReader&, opens a container, pulls its keys or
// elements, closes the container, and passes the first failure outward as std::unexpected. The
// case tables pair an input with its expected value or its full message, and a tree pass expects
// that message without its position or a message of its own. Keys and elements must be pulled in
// order and the closing call made last, since the reader advances through the input as it goes.
struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The pull-API reader exactly as the header's example writes it.
JsonResult<Point> read_point(JsonReader& r) {
  // Both the array and the object form are accepted here; the returned kind picks the branch, and
  // anything else fails, as `5` does with "expected struct Point".
  auto shape = r.begin_record("struct Point");
  if (!shape) return std::unexpected(shape.error());
  Point p;
  if (*shape == JsonKind::Array) {
    // Maps an element's position to its member, so [1, 2.5] puts 1 in x and 2.5 in y. Reordering
    // the pointers would change the meaning of the array form.
    double* slots[] = {&p.x, &p.y};
    for (std::size_t i = 0; i < 2; ++i) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      // Here i is the number of elements already read, which is the length to report: `[1]` gives
      // "invalid length 1" and `[ ]` gives "invalid length 0".
      if (!*more) return std::unexpected(r.invalid_length(i, "struct Point with 2 elements"));
      auto v = r.read_f64();
      if (!v) return std::unexpected(v.error());
      *slots[i] = *v;
    }
    // The loop stops after two elements without asking for a third, so a longer array such as
    // [1,2,3] has to be refused from this call on.
    if (auto end = r.end_array(); !end) return std::unexpected(end.error());
    return p;
  }
  // Presence is tracked apart from the values, because a Point starts as {0, 0} and a member given
  // as 0 would look the same as a missing one.
  bool have_x = false, have_y = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    // The first * opens the result and the second the optional inside it, which is empty at the
    // end of the object. A null `seen` marks a key the record does not know; its value is skipped,
    // whatever its nesting.
    bool* seen = **key == "x" ? &have_x : **key == "y" ? &have_y : nullptr;
    if (!seen) {
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      continue;
    }
    // Checked before the value is read, so the error points at the repeated key: in {"x":1 ,
    // "x":2} column 12 is the closing quote of the second "x".
    if (*seen) return std::unexpected(r.duplicate_field(**key));
    *seen = true;
    // The key is compared once more after this read to choose the member, so its text has to
    // outlast the read.
    auto v = r.read_f64();
    if (!v) return std::unexpected(v.error());
    (**key == "x" ? p.x : p.y) = *v;
  }
  // Missing members are looked for before the object is closed, x ahead of y, so an object with
  // neither reports `x`. The position is then the closing brace: column 7 in {"x":1}.
  if (!have_x) return std::unexpected(r.missing_field("x"));
  if (!have_y) return std::unexpected(r.missing_field("y"));
  if (auto end = r.end_object(); !end) return std::unexpected(end.error());
  return p;
}

// The same record through a field table.
JsonResult<Point> read_point_table(JsonReader& r) {
  Point p;
  // The table entries refer to the members of p, so p has to be declared first and stay in place
  // until read_struct has filled it. This reader runs through the same cases as read_point and so
  // must give the same messages, word for word.
  const JsonField fields[] = {json_field("x", p.x), json_field("y", p.y)};
  if (auto ok = read_struct(r, "Point", fields); !ok) return std::unexpected(ok.error());
  return p;
}

// One input with its outcome on both paths. Besides the two meanings noted on value_error, an
// empty string there means the tree result is not compared: the text may not parse at all, or the
// tree may differ from it, as when a repeated key has been merged.
struct PointCase {
  const char* text;
  const char* text_error;   // nullptr: reads {1, 2.5}
  const char* value_error;  // message over the parsed value tree; nullptr: same as text without position
};

// Columns count the bytes consumed when the error arises. A wrong scalar has been read by then, so
// `true` in {"x":true,"y":1} reports column 9, its last letter. A wrong container is refused
// unopened, so {"x": [1],"y":1} reports column 6, the space before the bracket.
const PointCase kPointCases[] = {
    {R"({"x":1,"y":2.5})", nullptr, nullptr},
    {R"({"y":2.5,"x":1,"z":{"deep":[1,{"q":null}]},"w":"s"})", nullptr, nullptr},
    {R"([1, 2.5])", nullptr, nullptr},
    {"[1,\n 2.5]\n", nullptr, nullptr},
    {R"({"x":1})", "missing field `y` at line 1 column 7", "missing field `y`"},
    {R"({"y":1} )", "missing field `x` at line 1 column 7", "missing field `x`"},
    {R"({"x":1 , "x":2})", "duplicate field `x` at line 1 column 12", ""},
    {R"({"x":1,"x" :2})", "duplicate field `x` at line 1 column 11", ""},
    {R"({"x":true,"y":1})", "invalid type: boolean `true`, expected f64 at line 1 column 9", nullptr},
    {R"({"x":"a\nb","y":1})", R"(invalid type: string "a\nb", expected f64 at line 1 column 11)", nullptr},
    {R"({"x":null,"y":1})", "invalid type: null, expected f64 at line 1 column 9", nullptr},
    {R"({"x": [1],"y":1})", "invalid type: sequence, expected f64 at line 1 column 6", nullptr},
    {R"({"x":{},"y":1})", "invalid type: map, expected f64 at line 1 column 5", nullptr},
    {"[1]", "invalid length 1, expected struct Point with 2 elements at line 1 column 3", nullptr},
    {"[ ]", "invalid length 0, expected struct Point with 2 elements at line 1 column 3", nullptr},
    {"[1,2,3]", "trailing characters at line 1 column 6", "invalid length 3, expected fewer elements in array"},
    {"[1,2,]", "trailing comma at line 1 column 6", ""},
    {"5", "invalid type: integer `5`, expected struct Point at line 1 column 1", nullptr},
    {"-2.0", "invalid type: floating point `-2.0`, expected struct Point at line 1 column 4", nullptr},
    {"null", "invalid type: null, expected struct Point at line 1 column 4", nullptr},
    {"\"ab\"", "invalid type: string \"ab\", expected struct Point at line 1 column 4", nullptr},
    {"false", "invalid type: boolean `false`, expected struct Point at line 1 column 5", nullptr},
    {R"({"x":1,"y":2} x)", "trailing characters at line 1 column 15", ""},
    {R"({"x":1e999,"y":2})", "number out of range at line 1 column 10", ""},
    {R"({"x":1,"y":2,"z":[1,]})", "expected value at line 1 column 21", ""},
    {"{\"x\":1,\"y\":2,\"z\":\"\xff\"}", "invalid unicode code point at line 1 column 20", ""},
    {"{\n  \"x\": 1,\n  \"y\": true\n}", "invalid type: boolean `true`, expected f64 at line 3 column 11", nullptr},
};

// Takes the reader as a function pointer so that both Point readers face one table. The ASSERT_
// macros return from this function at the first failure, which keeps the lines after them from
// using a value or an error that is not there, and leaves the remaining cases unrun.
void check_point_reader(JsonResult<Point> (*reader)(JsonReader&)) {
  for (const auto& c : kPointCases) {
    auto got = read_json_text(c.text, reader);
    if (!c.text_error) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, (Point{1, 2.5})) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().what(), c.text_error) << c.text;
    }
    // Over the value tree: no positions; text-only failures have no value.
    auto tree = parse_json(c.text);
    // Text that does not parse, such as [1,2,] or a number out of range, leaves no tree to read,
    // so the case ends with its text check.
    if (!tree) continue;
    auto from_value = read_json_value(*tree, reader);
    // An expectation of its own wins over the text message: [1,2,3] expects "invalid length 3,
    // expected fewer elements in array" here, while [1] falls back to its text message.
    const char* want = c.value_error ? c.value_error : c.text_error;
    if (!want) {
      ASSERT_TRUE(from_value) << c.text << ": " << from_value.error().what();
      EXPECT_EQ(*from_value, (Point{1, 2.5}));
      continue;
    }
    // The empty marker has to be tested before the assertions below, which would otherwise demand
    // a failure with an empty message.
    if (std::string(want).empty()) continue;
    ASSERT_FALSE(from_value) << c.text;
    EXPECT_FALSE(from_value.error().has_position());
    std::string message = want;
    if (auto at = message.find(" at line "); at != std::string::npos) message.resize(at);
    EXPECT_EQ(from_value.error().what(), message) << c.text;
  }
}

TEST(JsonReader, PointWithPullApi) { check_point_reader(read_point); }
TEST(JsonReader, PointWithFieldTable) { check_point_reader(read_point_table); }

// The reader's own duplicate check does not fire here: the tree holds one x, with the value 3, by
// the time read_point sees it. Read directly as text, a repeated x is an error.
TEST(JsonReader, DuplicateKeyInValueTreeKeepsLast) {
  // Text parsed into a tree first keeps the last occurrence.
  auto tree = parse_json(R"({"x":1,"x":3,"y":2})");
  ASSERT_TRUE(tree);
  auto p = read_json_value(*tree, read_point);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (Point{3, 2}));
}

// Reads the value of an object's single member as an I. The key's name is not compared, so the
// inputs must hold the one member meant to be read.
template <class I>
JsonResult<I> read_int_member(JsonReader& r) {
  if (auto b = r.begin_object("struct N"); !b) return std::unexpected(b.error());
  auto key = r.next_key();
  if (!key) return std::unexpected(key.error());
  auto v = r.read_int<I>();
  if (!v) return v;
  // Asks for a further key so that the reader moves past the value and meets the end of the object
  // before end_object is called.
  auto end = r.next_key();
  if (!end) return std::unexpected(end.error());
  if (auto e = r.end_object(); !e) return std::unexpected(e.error());
  return v;
}

TEST(JsonReader, Integers) {
  // The number's written kind is judged before its range. 300 is an integer too large for u8 and
  // gives "invalid value", while 5.0 is a float and gives "invalid type" although its value would
  // fit. -0 also counts as a float, since no integer keeps its sign.
  struct Case {
    const char* text;
    const char* want;  // nullptr: accepted
  } u8_cases[] = {
      {R"({"n":255})", nullptr},
      {R"({"n":0})", nullptr},
      {R"({"n":300})", "invalid value: integer `300`, expected u8 at line 1 column 8"},
      {R"({"n":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 7"},
      {R"({"n":1.5})", "invalid type: floating point `1.5`, expected u8 at line 1 column 8"},
      {R"({"n":5.0})", "invalid type: floating point `5.0`, expected u8 at line 1 column 8"},
      {R"({"n":-0})", "invalid type: floating point `-0.0`, expected u8 at line 1 column 7"},
      {R"({"n":1e20})", "invalid type: floating point `1e20`, expected u8 at line 1 column 9"},
      {R"({"n":"7"})", R"(invalid type: string "7", expected u8 at line 1 column 8)"},
      {R"({"n":true})", "invalid type: boolean `true`, expected u8 at line 1 column 9"},
  };
  for (const auto& c : u8_cases) {
    auto got = read_json_text(c.text, read_int_member<std::uint8_t>);
    if (!c.want) {
      EXPECT_TRUE(got) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().what(), c.want);
    }
  }
  // 3000000000 lies past INT32_MAX, 2147483647. The checks from here down to the tree case compare
  // `message`, which carries no position, instead of what().
  auto big = read_json_text(R"({"n":3000000000})", read_int_member<std::int32_t>);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "invalid value: integer `3000000000`, expected i32");
  // One below INT32_MIN, which is the smallest value accepted and is read next.
  auto low = read_json_text(R"({"n":-2147483649})", read_int_member<std::int32_t>);
  ASSERT_FALSE(low);
  EXPECT_EQ(low.error().message, "invalid value: integer `-2147483649`, expected i32");
  auto min = read_json_text(R"({"n":-2147483648})", read_int_member<std::int32_t>);
  ASSERT_TRUE(min);
  EXPECT_EQ(*min, INT32_MIN);
  // This is 2^64, one past the largest u64. The number is therefore held as a float, and the error
  // is about its type, with the rounded float text, instead of its range.
  auto huge = read_json_text(R"({"n":18446744073709551616})", read_int_member<std::uint64_t>);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "invalid type: floating point `1.8446744073709552e19`, expected u64");
  // This is 2^63, one past INT64_MAX but still within u64, so it remains an integer and fails on
  // its range.
  auto i64 = read_json_text(R"({"n":9223372036854775808})", read_int_member<std::int64_t>);
  ASSERT_FALSE(i64);
  EXPECT_EQ(i64.error().message, "invalid value: integer `9223372036854775808`, expected i64");
  // Over a value tree the messages are the same, without position.
  auto tree = parse_json(R"({"n":300})");
  ASSERT_TRUE(tree);
  auto v = read_json_value(*tree, read_int_member<std::uint8_t>);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().what(), "invalid value: integer `300`, expected u8");
}

// A lineweight-like enumeration: "byLayer" | "byBlock" | "default" | {"mm100": u16}.
constexpr std::array<std::string_view, 4> kWeightNames = {"byLayer", "byBlock", "default", "mm100"};

// Folds the variant into one int: the three plain names give -1, -2 and -3 by their place in
// kWeightNames, and mm100 gives its own number, which as a u16 is never negative. The two ranges
// cannot collide.
JsonResult<int> read_weight(JsonReader& r) {
  auto start = r.begin_enum();
  if (!start) return std::unexpected(start.error());
  std::size_t i = 0;
  while (i < kWeightNames.size() && kWeightNames[i] != start->name) ++i;
  if (i == kWeightNames.size()) return std::unexpected(r.unknown_variant(start->name, kWeightNames));
  // Tells the bare form "byBlock" from the object form {"byBlock": null}. The bare form has no
  // payload and returns without end_enum; the object form must read its payload and then close.
  if (!start->has_value) {
    if (i == 3) return std::unexpected(r.error("invalid type: unit variant, expected newtype variant"));
    // The index is cast before it is negated because it is unsigned: byBlock has index 1 and gives
    // -1 - 1 = -2.
    return -static_cast<int>(i) - 1;
  }
  int result = 0;
  // Index 3 stands for mm100 here and in the bare-name check above, so a change to the order of
  // kWeightNames has to be matched in both.
  if (i == 3) {
    auto v = r.read_u16();
    if (!v) return std::unexpected(v.error());
    result = *v;
  } else {
    // A plain name written as an object must carry null; {"byLayer": 1} fails here with "expected
    // unit".
    if (auto n = r.read_null(); !n) return std::unexpected(n.error());
    result = -static_cast<int>(i) - 1;
  }
  // Requires the object to end after its single member: {"mm100": 5, "x": 1} is refused although 5
  // was read without error.
  if (auto e = r.end_enum(); !e) return std::unexpected(e.error());
  return result;
}

TEST(JsonReader, Enumerations) {
  struct Case {
    const char* text;
    int value;
    const char* text_error;
    // Also nullptr where the text does not parse, as in {3: 1}; the tree pass is skipped there and
    // this field is not consulted.
    const char* value_error;
  } cases[] = {
      {R"("byBlock")", -2, nullptr, nullptr},
      {R"({"mm100": 50})", 50, nullptr, nullptr},
      {R"({"default":null})", -3, nullptr, nullptr},
      {R"("foo")", 0, "unknown variant `foo`, expected one of `byLayer`, `byBlock`, `default`, `mm100` at line 1 column 5",
       "unknown variant `foo`, expected one of `byLayer`, `byBlock`, `default`, `mm100`"},
      {R"({"Foo" : 1})", 0, "unknown variant `Foo`, expected one of `byLayer`, `byBlock`, `default`, `mm100` at line 1 column 6",
       "unknown variant `Foo`, expected one of `byLayer`, `byBlock`, `default`, `mm100`"},
      // A data variant given as a bare name: outside any record, no position.
      {R"("mm100")", 0, "invalid type: unit variant, expected newtype variant",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"mm100": 70000})", 0, "invalid value: integer `70000`, expected u16 at line 1 column 15",
       "invalid value: integer `70000`, expected u16"},
      {R"({"mm100": 5, "x": 1})", 0, "expected value at line 1 column 11",
       "invalid value: map, expected map with a single key"},
      {"{}", 0, "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {"5", 0, "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {"[]", 0, "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
      {R"({"byLayer": 1})", 0, "invalid type: integer `1`, expected unit at line 1 column 13",
       "invalid type: integer `1`, expected unit"},
      {R"({"mm100" 1})", 0, "expected `:` at line 1 column 10", nullptr},
      {R"({3: 1})", 0, "invalid type: integer `3`, expected variant identifier at line 1 column 2", nullptr},
  };
  for (const auto& c : cases) {
    auto got = read_json_text(c.text, read_weight);
    if (!c.text_error) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, c.value);
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().what(), c.text_error);
    }
    auto tree = parse_json(c.text);
    if (!tree) continue;
    auto from_value = read_json_value(*tree, read_weight);
    if (!c.value_error) {
      ASSERT_TRUE(from_value) << c.text;
      EXPECT_EQ(*from_value, c.value);
    } else {
      ASSERT_FALSE(from_value) << c.text;
      EXPECT_EQ(from_value.error().what(), c.value_error);
    }
  }
}

// An adjacently tagged record {"kind": ..., "value": ...} in either order:
// a "value" seen first is held unread until "kind" says how to read it.
constexpr std::array<std::string_view, 3> kColorKinds = {"byLayer", "byBlock", "index"};

// Reads the payload for a kind already known, given as an index into kColorKinds. Indices 0 and 1
// require null and return -1 and -2; index 2 returns a u8. It serves both the outer reader and the
// one opened over a held value.
JsonResult<int> read_tagged_value(JsonReader& r, std::size_t kind) {
  if (kind < 2) {
    if (auto n = r.read_null(kind == 0 ? "unit variant Color::ByLayer" : "unit variant Color::ByBlock"); !n) {
      return std::unexpected(n.error());
    }
    return -static_cast<int>(kind) - 1;
  }
  auto v = r.read_u8();
  if (!v) return std::unexpected(v.error());
  return *v;
}

JsonResult<int> read_tagged(JsonReader& r) {
  if (auto b = r.begin_object("adjacently tagged enum Color"); !b) return std::unexpected(b.error());
  // The three optionals carry the state between keys. `kind` is the index once named, `held` is a
  // value that came before its kind, and `result` is set as soon as a value has been interpreted,
  // from either order.
  std::optional<std::size_t> kind;
  std::optional<JsonValue> held;
  std::optional<int> result;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    if (**key == "kind") {
      if (kind) return std::unexpected(r.duplicate_field("kind"));
      auto name = r.read_string();
      if (!name) return std::unexpected(name.error());
      std::size_t i = 0;
      while (i < kColorKinds.size() && kColorKinds[i] != *name) ++i;
      if (i == kColorKinds.size()) return std::unexpected(r.unknown_variant(*name, kColorKinds));
      kind = i;
      // The value came first, so it can be interpreted now. For {"value":7,"kind":"index"}, held
      // is 7 and i is 2, and result becomes 7.
      if (held) {
        auto v = read_json_value(*held, [&](JsonReader& hr) { return read_tagged_value(hr, i); });
        // An error from the held tree has no position of its own, so it is raised again through
        // the outer reader. In {"value":300,"kind":"index"} it reports column 28, just after
        // "index", and not the columns of 300.
        if (!v) return std::unexpected(r.error(v.error()));
        result = *v;
      }
    } else if (**key == "value") {
      // Both are tested because each order leaves a different trace: a value seen before its kind
      // stays in `held`, and one seen after it sets `result` alone.
      if (held || result) return std::unexpected(r.duplicate_field("value"));
      if (!kind) {
        // Without a kind the expected type is unknown, so the value is kept as a tree and a wrong
        // type in it goes unreported until the kind arrives.
        auto v = r.read_value();
        if (!v) return std::unexpected(v.error());
        held = std::move(*v);
      } else {
        auto v = read_tagged_value(r, *kind);
        if (!v) return std::unexpected(v.error());
        result = *v;
      }
    } else if (auto s = r.skip_value(); !s) {
      return std::unexpected(s.error());
    }
  }
  if (!kind) return std::unexpected(r.missing_field("kind"));
  // No value was given. An index cannot do without one, whereas the plain kinds can:
  // {"kind":"byBlock"} has kind 1 and yields -2, the same as with an explicit null.
  if (!result) {
    if (*kind == 2) return std::unexpected(r.missing_field("value"));
    result = -static_cast<int>(*kind) - 1;
  }
  if (auto e = r.end_object(); !e) return std::unexpected(e.error());
  return *result;
}

TEST(JsonReader, HeldValueReadLater) {
  struct Case {
    const char* text;
    // Compared when `error` is nullptr; the refused cases put a plain 0 here.
    int value;
    const char* error;
  } cases[] = {
      {R"({"kind":"index","value":7})", 7, nullptr},
      {R"({"value":7,"kind":"index"})", 7, nullptr},
      {R"({"kind":"byBlock"})", -2, nullptr},
      {R"({"value":300,"kind":"index"})", 0, "invalid value: integer `300`, expected u8 at line 1 column 28"},
      {R"({"value":300,"kind":"index" , "x":1})", 0, "invalid value: integer `300`, expected u8 at line 1 column 28"},
      {R"({"kind":"index","value":300})", 0, "invalid value: integer `300`, expected u8 at line 1 column 27"},
      {R"({"value":1,"kind":"byLayer"})", 0, "invalid type: integer `1`, expected unit variant Color::ByLayer at line 1 column 28"},
      {R"({"kind":"index"})", 0, "missing field `value` at line 1 column 16"},
      {R"({"value":1})", 0, "missing field `kind` at line 1 column 11"},
      {R"({})", 0, "missing field `kind` at line 1 column 2"},
      {R"({"kind":"Index","value":1})", 0, "unknown variant `Index`, expected one of `byLayer`, `byBlock`, `index` at line 1 column 15"},
      {R"({"kind":"byLayer","kind":"byLayer"})", 0, "duplicate field `kind` at line 1 column 24"},
      {R"({"value":1,"value":2})", 0, "duplicate field `value` at line 1 column 18"},
      {"[]", 0, "invalid type: sequence, expected adjacently tagged enum Color at line 1 column 0"},
      {"7", 0, "invalid type: integer `7`, expected adjacently tagged enum Color at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto got = read_json_text(c.text, read_tagged);
    if (!c.error) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, c.value);
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().what(), c.error);
    }
  }
}

// The initial values matter: count keeps 7 when its key is absent, and scale stays empty when its
// key is absent or null.
struct Options {
  std::string name;
  std::uint32_t count = 7;
  std::optional<double> scale;
};

JsonResult<Options> read_options(JsonReader& r, bool deny_unknown) {
  Options o;
  // The order of the entries is part of the behaviour. It gives each field its place in the array
  // form and the order in which the unknown-field message lists the names. `name` states no
  // presence and is required.
  const JsonField fields[] = {
      json_field("name", o.name),
      json_field("count", o.count, JsonPresence::Default),
      json_field("scale", o.scale, JsonPresence::Optional),
  };
  if (auto ok = read_struct(r, "Options", fields, {.deny_unknown_fields = deny_unknown}); !ok) {
    return std::unexpected(ok.error());
  }
  return o;
}

TEST(JsonReader, FieldTablePresence) {
  // These two fix deny_unknown, turning the two-argument reader into the one-argument form that
  // read_json_text calls.
  auto read = [](JsonReader& r) { return read_options(r, false); };
  auto strict = [](JsonReader& r) { return read_options(r, true); };

  auto a = read_json_text(R"({"name":"a"})", read);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->count, 7u);
  EXPECT_FALSE(a->scale);
  auto b = read_json_text(R"({"scale":null,"count":3,"name":"b"})", read);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->count, 3u);
  EXPECT_FALSE(b->scale);
  auto c = read_json_text(R"(["c", 4, 0.5])", read);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->scale, 0.5);

  // ["c"] reports length 2, not 1: count, at index 1, falls back to its default, and the failure
  // comes at scale, at index 2. ["c", 4] stops at the same place and reports the same length.
  struct Case {
    const char* text;
    bool deny;
    const char* error;
  } cases[] = {
      {R"({"count":1})", false, "missing field `name` at line 1 column 11"},
      // In the array form an optional field is still positional.
      {R"(["c"])", false, "invalid length 2, expected struct Options with 3 elements at line 1 column 5"},
      {R"(["c", 4])", false, "invalid length 2, expected struct Options with 3 elements at line 1 column 8"},
      {R"(["c", 4, 1, 2])", false, "trailing characters at line 1 column 13"},
      {R"({"name":"a","zz":1})", true, "unknown field `zz`, expected one of `name`, `count`, `scale` at line 1 column 16"},
      {R"({"name":"a","name":"b"})", false, "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a","count":-3})", false, "invalid value: integer `-3`, expected u32 at line 1 column 22"},
      {R"({"name":"a","scale":"x"})", false, "invalid type: string \"x\", expected f64 at line 1 column 23"},
  };
  for (const auto& t : cases) {
    auto got = t.deny ? read_json_text(t.text, strict) : read_json_text(t.text, read);
    ASSERT_FALSE(got) << t.text;
    EXPECT_EQ(got.error().what(), t.error);
  }
}

TEST(JsonReader, MessageHelpers) {
  // The wording depends on how many names there are: one stands alone, two are joined by "or", and
  // three take the "one of" list.
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(json_one_of(one), "`a`");
  EXPECT_EQ(json_one_of(two), "`a` or `b`");
  EXPECT_EQ(json_one_of(three), "one of `a`, `b`, `c`");
  const JsonValue null_value;
  JsonValueReader r(null_value);
  EXPECT_EQ(r.unknown_field("q", {}).message, "unknown field `q`, there are no fields");
  EXPECT_EQ(r.unknown_variant("q", two).message, "unknown variant `q`, expected `a` or `b`");
  // The length 11 is passed because the literal holds a zero byte, where a plain C string would
  // end. The zero-width space U+200B comes out as an escape, while é, also beyond ASCII, is kept
  // as it is.
  EXPECT_EQ(json_debug_quote(std::string("a\"\\\t\x01\0\xe2\x80\x8b\xc3\xa9", 11)),
            "\"a\\\"\\\\\\t\\u{1}\\0\\u{200b}\xc3\xa9\"");
  // A combining accent, U+0301, is escaped even after a letter it could attach to.
  EXPECT_EQ(json_debug_quote("e\xcc\x81"), "\"e\\u{301}\"");
  EXPECT_EQ(json_unexpected(JsonValue(1e300)), "floating point `1e300`");
  EXPECT_EQ(json_unexpected(JsonValue(-4)), "integer `-4`");
}

TEST(JsonReader, UnreadValuesAreSkippedAndDeepSkipsAreIterative) {
  // A key whose value is not read is skipped by the next next_key call.
  auto keys = read_json_text(R"({"a":[1,{"b":2}],"c":3})", [](JsonReader& r) -> JsonResult<std::string> {
    if (auto b = r.begin_object("map"); !b) return std::unexpected(b.error());
    std::string all;
    for (;;) {
      auto k = r.next_key();
      if (!k) return std::unexpected(k.error());
      if (!*k) break;
      // Neither value is read, so the next call of next_key has to step over the whole array; the
      // inner key b must not show up, which leaves "ac".
      all += **k;
    }
    if (auto e = r.end_object(); !e) return std::unexpected(e.error());
    return all;
  });
  ASSERT_TRUE(keys) << keys.error().what();
  EXPECT_EQ(*keys, "ac");
  // Skipping a deeply nested value works without recursion.
  const std::string deep = "{\"x\":1,\"y\":2,\"z\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The 100000 nested brackets belong to the unknown key z, so they pass through skip_value in
  // read_point. They go far beyond the depth at which the opened arrays below are refused.
  auto p = read_json_text(deep, read_point);
  ASSERT_TRUE(p) << p.error().what();
  // Records nested too deeply are refused.
  auto r = read_json_text(std::string(200, '[') + "1", [](JsonReader& rd) -> JsonResult<int> {
    // Opens arrays without closing them. The refusal comes at column 128, the 128th bracket, so
    // the loop leaves through an error return long before 200.
    for (int i = 0; i < 200; ++i) {
      if (auto b = rd.begin_array("a sequence"); !b) return std::unexpected(b.error());
      if (auto m = rd.next_element(); !m) return std::unexpected(m.error());
    }
    return 0;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().what(), "recursion limit exceeded at line 1 column 128");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

TEST(JsonReader, UnitVariantByName) {
  // The result is an index into this array, so "landscape" reads as 1 and {"portrait":null} as 0.
  constexpr std::string_view names[] = {"portrait", "landscape"};
  auto read = [&](JsonReader& r) { return read_unit_variant(r, names); };
  struct Case {
    const char* text;
    std::size_t index;
    // An empty string marks an accepted input in this table, where the others use nullptr; the
    // loop tests the first character accordingly.
    const char* error;
  } cases[] = {
      {R"("landscape")", 1, ""},
      {R"({"portrait":null})", 0, ""},
      {R"("Landscape")", 0, "unknown variant `Landscape`, expected `portrait` or `landscape` at line 1 column 11"},
      {R"({"portrait":1})", 0, "invalid type: integer `1`, expected unit at line 1 column 13"},
  };
  for (const auto& c : cases) {
    auto got = read_json_text(c.text, read);
    if (*c.error == '\0') {
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, c.index);
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().what(), std::string(c.error)) << c.text;
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
