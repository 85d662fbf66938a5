/*
 * Checks the JSON form of Color in both directions. A small table of colours goes out through the
 * streaming writer and through a JSON value tree, and comes back in through read_color from text
 * and from a tree. A larger table feeds hand-written JSON to read_color and pins either the
 * resulting colour or the exact error message. The last tests cover surplus elements, the line
 * reported for a late error, and null in an optional colour field. Each test builds its own data,
 * so their order does not matter.
 */
#include "color/color_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json.hpp"

namespace kavrel::color {
namespace {
namespace KAVREL_UNITY_ID {

// The writer fills `out`, which is returned with no closing call on the writer, so write_json has
// to leave a complete document behind.
std::string write(const Color& c) {
  std::string out;
  JsonWriter w(out);
  write_json(w, c);
  return out;
}

// Both writers are compared as strings, so key order and the absence of blanks are part of the
// contract: `kind` comes first, and the two colours without data leave `value` out altogether.
TEST(ColorJson, WritersAgree) {
  struct Case {
    Color color;
    const char* text;
  } cases[] = {
      {Color::by_layer(), R"({"kind":"byLayer"})"},
      {Color::by_block(), R"({"kind":"byBlock"})"},
      {Color::from_index(7), R"({"kind":"index","value":7})"},
      {Color::from_rgb({255, 128, 0}), R"({"kind":"true","value":[255,128,0]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write(c.color), c.text);
    EXPECT_EQ(to_json(to_json_value(c.color)), c.text);
    EXPECT_EQ(read_json_text(c.text, read_color), c.color) << c.text;
    // Reading goes through text and through a value tree, because both sources have to end in the
    // same colour for the same document.
    EXPECT_EQ(read_json_value(to_json_value(c.color), read_color), c.color) << c.text;
  }
}

// Members may come in either order, unknown ones are skipped, and a two-element array stands for
// the object form. The order matters for the messages: a `value` met before `kind` can be judged
// once the kind is known, yet it must give the same refusal as the usual order.
TEST(ColorJson, Reads) {
  struct Case {
    const char* text;
    std::optional<Color> want;
    // Rows that expect a colour leave this out. A row with nullopt has to give the text, since it
    // is compared with the reported message.
    const char* error = nullptr;
  } cases[] = {
      {R"({"value":5,"kind":"index"})", Color::from_index(5)},
      {R"(["index",5])", Color::from_index(5)},
      {R"({"name":"x","value":5,"other":[1,{}],"kind":"index","more":null})", Color::from_index(5)},
      {R"({"kind":"byBlock","value":null})", Color::by_block()},
      {R"({"kind":"byLayer"})", Color::by_layer()},
      {R"({"value":null,"kind":"byLayer"})", Color::by_layer()},
      {R"(["byBlock",null])", Color::by_block()},
      {R"(["true",[1,2,3]])", Color::from_rgb({1, 2, 3})},
      {R"({"kind":"index","value":0})", Color::from_index(0)},
      // "kind" is one of the four texts, or a one-member object naming one of
      // them with null; no other shape of the name.
      {R"({"kind":{"true":null},"value":[4,5,6]})", Color::from_rgb({4, 5, 6})},
      {R"({"value":9,"kind":{"index":null}})", Color::from_index(9)},
      {R"({"kind":{"byBlock":null}})", Color::by_block()},
      {R"({"kind":{"index":5},"value":9})", std::nullopt, "invalid type: integer `5`, expected unit"},
      {R"({"kind":{"Index":null},"value":9})", std::nullopt,
       "unknown variant `Index`, expected one of `byLayer`, `byBlock`, `index`, `true`"},
      {R"({"kind":{},"value":9})", std::nullopt, "expected value"},
      {R"({"kind":{"index":null,"true":null},"value":9})", std::nullopt, "expected value"},
      {R"([{"index":null},9])", std::nullopt, "invalid type: map, expected variant identifier"},
      {R"({"kind":["index"],"value":9})", std::nullopt, "invalid type: sequence, expected variant identifier"},
      {R"({"kind":null})", std::nullopt, "invalid type: null, expected variant identifier"},
      {R"({"kind":"index"})", std::nullopt, "missing field `value`"},
      {R"({"kind":"true"})", std::nullopt, "missing field `value`"},
      {R"({"value":5})", std::nullopt, "missing field `kind`"},
      {R"({})", std::nullopt, "missing field `kind`"},
      {R"({"kind":"index","kind":"index","value":1})", std::nullopt, "duplicate field `kind`"},
      {R"({"kind":"index","value":1,"kind":"index"})", std::nullopt, "duplicate field `kind`"},
      {R"({"kind":"index","value":1,"value":2})", std::nullopt, "duplicate field `value`"},
      {R"({"value":1,"value":2,"kind":"index"})", std::nullopt, "duplicate field `value`"},
      {R"({"value":1,"kind":"index","value":2})", std::nullopt, "duplicate field `value`"},
      {R"({"kind":"Index","value":1})", std::nullopt,
       "unknown variant `Index`, expected one of `byLayer`, `byBlock`, `index`, `true`"},
      {R"({"kind":"index","value":5.0})", std::nullopt, "invalid type: floating point `5.0`, expected u8"},
      {R"({"kind":"index","value":256})", std::nullopt, "invalid value: integer `256`, expected u8"},
      {R"({"kind":"index","value":-1})", std::nullopt, "invalid value: integer `-1`, expected u8"},
      {R"({"kind":"byLayer","value":3})", std::nullopt,
       "invalid type: integer `3`, expected unit variant Color::ByLayer"},
      {R"({"value":3,"kind":"byBlock"})", std::nullopt,
       "invalid type: integer `3`, expected unit variant Color::ByBlock"},
      {R"({"kind":"true","value":[1,2]})", std::nullopt, "invalid length 2, expected tuple struct Rgb with 3 elements"},
      {R"({"kind":"true","value":"#ff0000"})", std::nullopt,
       "invalid type: string \"#ff0000\", expected tuple struct Rgb"},
      {R"(["byBlock"])", std::nullopt, "invalid length 1, expected adjacently tagged enum Color"},
      {R"([])", std::nullopt, "invalid length 0, expected adjacently tagged enum Color"},
      {R"([5,1])", std::nullopt, "invalid type: integer `5`, expected variant identifier"},
      {R"("red")", std::nullopt, "invalid type: string \"red\", expected adjacently tagged enum Color"},
      {R"(7)", std::nullopt, "invalid type: integer `7`, expected adjacently tagged enum Color"},
  };
  for (const auto& c : cases) {
    const auto got = read_json_text(c.text, read_color);
    if (c.want) {
      // A failed ASSERT leaves the whole test, so later rows do not run; the streamed JSON text
      // tells which row stopped it.
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, *c.want) << c.text;
      continue;
    }
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message, c.error) << c.text;
    // The message is compared without its position, so this checks separately that errors read
    // from text carry one.
    EXPECT_TRUE(got.error().has_position()) << c.text;
  }
}

// Both array forms are fixed in length: the pair takes two elements and the RGB value three. One
// element more has to fail the read instead of being dropped.
TEST(ColorJson, SurplusPairElementsAreRefused) {
  EXPECT_FALSE(read_json_text(R"(["index",5,6])", read_color));
  EXPECT_FALSE(read_json_text(R"({"kind":"true","value":[1,2,3,4]})", read_color));
}

TEST(ColorJson, HeldValueErrorsTakeTheRecordPosition) {
  const auto got = read_json_text("{\"value\":3,\n\"kind\":\"byBlock\"}", read_color);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().line, 2u);
}

TEST(ColorJson, OptionalColourReadsNullAsAbsent) {
  // Starting with a colour makes the null visible: the read has to clear `fill`, not just leave it
  // alone.
  std::optional<Color> fill = Color::from_index(1);
  // The field entry is tied to the variable `fill`, so both reads below store into the same
  // object, and the second one finds it empty.
  const JsonField fields[] = {json_field("fill", fill)};
  const auto ok = read_json_text(R"({"fill":null})", [&](JsonReader& r) { return read_struct(r, "Style", fields); });
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_FALSE(fill);
  const auto again =
      read_json_text(R"({"fill":["index",3]})", [&](JsonReader& r) { return read_struct(r, "Style", fields); });
  ASSERT_TRUE(again) << again.error().what();
  EXPECT_EQ(fill, Color::from_index(3));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::color
