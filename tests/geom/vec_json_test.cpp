/*
 * Checks the JSON form of vectors and polyline vertices in both directions. The streaming writer
 * is compared with literal text and then with the value tree built from the same value. Reading
 * starts from text or from a tree, and for text a failure must carry the exact message and a
 * position.
 */
#include "geom/vec_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"

namespace kavrel::geom {
namespace {
namespace KAVREL_UNITY_ID {

std::string write(auto value) {
  std::string out;
  JsonWriter w(out);
  write_json(w, value);
  return out;
}

TEST(VecJson, WritersAgree) {
  EXPECT_EQ(write(Vec2{1, 2.5}), R"({"x":1.0,"y":2.5})");
  // The keys x, y and z are already in alphabetical order, so the tree's sorted output can be
  // compared with the writer's text directly. PolyVertex below cannot be compared this way.
  EXPECT_EQ(to_json(to_json_value(Vec2{1, 2.5})), write(Vec2{1, 2.5}));
  EXPECT_EQ(write(Vec3{-1, 0, 3}), R"({"x":-1.0,"y":0.0,"z":3.0})");
  EXPECT_EQ(to_json(to_json_value(Vec3{-1, 0, 3})), write(Vec3{-1, 0, 3}));
  // The five numbers all differ, so a swapped key or member would show up in the text.
  const PolyVertex v{{1, 2}, 0.5, 0.25, 0};
  EXPECT_EQ(write(v), R"({"p":{"x":1.0,"y":2.0},"bulge":0.5,"start_width":0.25,"end_width":0.0})");
  // The value tree is the same object; like every value tree it prints its
  // keys sorted.
  EXPECT_EQ(to_json_value(v), *parse_json(write(v)));
  EXPECT_EQ(to_json(to_json_value(v)), R"({"bulge":0.5,"end_width":0.0,"p":{"x":1.0,"y":2.0},"start_width":0.25})");
}

// Key order does not matter and unknown keys are skipped, even with nested values. A short array
// is a length error, while a third element is reported as trailing characters.
TEST(VecJson, ReadsObjectOrPair) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads as (1, 2)
  } cases[] = {
      {"[1, 2]", nullptr},
      {R"({"y": 2, "x": 1, "z": 9})", nullptr},
      {R"({"x": 1.0, "note": {"a": [1]}, "y": 2})", nullptr},
      {"[1]", "invalid length 1, expected struct Vec2 with 2 elements"},
      {"[]", "invalid length 0, expected struct Vec2 with 2 elements"},
      {"[1, 2, 3]", "trailing characters"},
      {R"({"x": 1})", "missing field `y`"},
      {R"({"x": 1, "x": 1, "y": 2})", "duplicate field `x`"},
      {R"({"x": "1", "y": 2})", "invalid type: string \"1\", expected f64"},
      {"\"1,2\"", "invalid type: string \"1,2\", expected struct Vec2"},
      {"null", "invalid type: null, expected struct Vec2"},
  };
  for (const auto& c : cases) {
    const auto got = read_json_text(c.text, read_vec2);
    if (!c.error) {
      // Has to be an ASSERT, as the next line dereferences the result.
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, (Vec2{1, 2})) << c.text;
      continue;
    }
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message, c.error) << c.text;
    EXPECT_TRUE(got.error().has_position()) << c.text;
  }
}

TEST(VecJson, ReadsValueTrees) {
  EXPECT_EQ(read_json_value(to_json_value(Vec2{3, -4}), read_vec2), (Vec2{3, -4}));
  // A tree has no text to point into, so this error carries no position.
  const auto bad = read_json_value(JsonValue(JsonArray{1, 2, 3}), read_vec2);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().has_position());
  // As a field of a larger record.
  struct Pair {
    Vec2 a, b;
  } pair;
  // The fields are tied to the members of pair, so the values land there and pair must outlive the
  // read.
  const JsonField fields[] = {json_field("a", pair.a), json_field("b", pair.b)};
  const auto ok = read_json_text(R"({"a": [1, 2], "b": {"x": 3, "y": 4}})",
                                 [&](JsonReader& r) { return read_struct(r, "Pair", fields); });
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_EQ(pair.b, (Vec2{3, 4}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::geom
