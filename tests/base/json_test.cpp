// JSON values, writers and the parser: number kinds, key order, escapes, the
// float text form, syntax errors with their positions.
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <map>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kavrel {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string f64_text(double v) {
  std::string s;
  append_json_f64(s, v);
  return s;
}

TEST(JsonWrite, FloatTextSwitchPoints) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      // Plain notation up to 16 integer digits, exponent from 1e16.
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1234567890123456.8, "1234567890123456.8"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123e18, "1.23e20"},
      {1e21, "1e21"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      // Plain notation down to 1e-5, exponent below.
      {0.00001, "0.00001"},
      {0.00001234, "0.00001234"},
      {0.0001234, "0.0001234"},
      {0.000001, "1e-6"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {-2.5e-10, "-2.5e-10"},
      // Writers never produce non-numbers.
      {kNaN, "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f64_text(c.in), c.want) << c.in;
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},                        // DEL stays raw
      {"\xc3\xa9\xe2\x80\xa8", "\"\xc3\xa9\xe2\x80\xa8\""},  // é and U+2028 raw
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      // Invalid UTF-8 never fails the writer: each bad subpart becomes U+FFFD.
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"\xe2\x82", "\"\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // encoded surrogate
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                  // overlong
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

JsonValue sample_value() {
  JsonObject inner = JsonObject::ordered({{"z", JsonArray{}}, {"y", JsonObject{}}, {"x", -3}});
  return JsonObject{{"b", JsonArray{true, nullptr, 1.5, "s"}},
                    {"a", 1},
                    {"c", std::move(inner)},
                    {"d", std::uint64_t{18446744073709551615ULL}}};
}

TEST(JsonWrite, CompactAndKeyOrder) {
  EXPECT_EQ(to_json(JsonObject{{"a", 1}, {"b", JsonArray{true, nullptr}}}), R"({"a":1,"b":[true,null]})");
  // Built as a value: keys end sorted by bytes whatever the insertion order;
  // ordered(): declaration order kept.
  EXPECT_EQ(to_json(sample_value()),
            R"({"a":1,"b":[true,null,1.5,"s"],"c":{"z":[],"y":{},"x":-3},"d":18446744073709551615})");
  JsonObject o;
  o.set("b", 1);
  o.set("B", 2);
  o.set("a", 3);
  o.set("b", 4);  // replaces in place
  EXPECT_EQ(to_json(o), R"({"B":2,"a":3,"b":4})");
  EXPECT_EQ(to_json(JsonValue(kNaN)), "null");
  EXPECT_EQ(to_json(JsonValue(2.0)), "2.0");
  EXPECT_EQ(to_json(JsonValue(-7)), "-7");
}

TEST(JsonWrite, Pretty) {
  EXPECT_EQ(to_json_pretty(sample_value()),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    true,\n"
            "    null,\n"
            "    1.5,\n"
            "    \"s\"\n"
            "  ],\n"
            "  \"c\": {\n"
            "    \"z\": [],\n"
            "    \"y\": {},\n"
            "    \"x\": -3\n"
            "  },\n"
            "  \"d\": 18446744073709551615\n"
            "}");
  EXPECT_EQ(to_json_pretty(JsonArray{}), "[]");
  EXPECT_EQ(to_json_pretty(JsonObject{}), "{}");
  EXPECT_EQ(to_json_pretty(JsonValue("x")), "\"x\"");
}

TEST(JsonWrite, LongDocumentsKeepEveryPieceWhileTheirTextGrows) {
  // Written after text already there, through every step of the text's
  // growth (the heap's and the larger ones'), in pieces of each kind.
  for (const std::size_t items : {std::size_t{1}, std::size_t{3'000}, std::size_t{400'000}}) {
    std::string out = "prefix ";
    std::string expected = out + "[";
    JsonWriter w(out);
    w.begin_array();
    for (std::size_t i = 0; i < items; ++i) {
      const std::string n = std::to_string(i);
      if (i > 0) expected += ',';
      w.begin_object();
      w.field("i", std::uint64_t{i});
      w.field("plain key " + n, "t" + n);
      w.field("q", "a\"" + n);
      w.field("x", 0.5);
      w.end_object();
      expected += "{\"i\":" + n + ",\"plain key " + n + "\":\"t" + n + "\",\"q\":\"a\\\"" + n + "\",\"x\":0.5}";
    }
    w.end_array();
    expected += ']';
    ASSERT_EQ(out.size(), expected.size()) << items;
    EXPECT_TRUE(out == expected) << items;
  }
}

TEST(JsonWrite, StreamingMatchesTree) {
  for (auto style : {JsonWriter::Style::Compact, JsonWriter::Style::Pretty}) {
    std::string out;
    JsonWriter w(out, style);
    w.begin_object();
    w.field("type", "line");
    w.field("handle", std::uint64_t{42});
    w.key("start");
    w.begin_object();
    w.field("x", 1.0);
    w.field("y", -0.5);
    w.end_object();
    w.key("tags");
    w.begin_array();
    w.value(-1);
    w.null();
    w.value(kInf);
    w.value(false);
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("empty");
    w.begin_object();
    w.end_object();
    w.end_object();

    const JsonValue tree = JsonObject::ordered({
        {"type", "line"},
        {"handle", 42},
        {"start", JsonObject::ordered({{"x", 1.0}, {"y", -0.5}})},
        {"tags", JsonArray{-1, nullptr, nullptr, false, JsonArray{}}},
        {"empty", JsonObject{}},
    });
    EXPECT_EQ(out, style == JsonWriter::Style::Compact ? to_json(tree) : to_json_pretty(tree));
  }
}

TEST(JsonValue, NumberKindsAndEquality) {
  EXPECT_NE(JsonValue(1), JsonValue(1.0));
  EXPECT_EQ(JsonValue(1), JsonValue(std::uint64_t{1}));
  EXPECT_EQ(JsonValue(-1), JsonValue(std::int64_t{-1}));
  EXPECT_EQ(JsonValue(0.0), JsonValue(-0.0));
  EXPECT_EQ(JsonValue(kNaN), JsonValue());
  EXPECT_EQ(JsonValue(5).if_number()->kind(), JsonNumber::Kind::PosInt);
  EXPECT_EQ(JsonValue(-5).if_number()->kind(), JsonNumber::Kind::NegInt);
  EXPECT_EQ(JsonValue(5).as_i64(), 5);
  EXPECT_EQ(JsonValue(-5).as_u64(), std::nullopt);
  EXPECT_EQ(JsonValue(2.5).as_u64(), std::nullopt);
  EXPECT_EQ(JsonValue(3).as_f64(), 3.0);
  // Objects are maps: member order does not matter.
  EXPECT_EQ(JsonValue(JsonObject::ordered({{"b", 1}, {"a", 2}})), JsonValue(JsonObject{{"a", 2}, {"b", 1}}));
  EXPECT_NE(JsonValue(JsonObject{{"a", 2}}), JsonValue(JsonObject{{"a", 2}, {"b", 1}}));
  EXPECT_NE(JsonValue(JsonObject{{"a", 2}}), JsonValue(JsonObject{{"a", 2.0}}));
  EXPECT_NE(JsonValue(JsonArray{1, 2}), JsonValue(JsonArray{2, 1}));
  const JsonValue v = JsonObject::ordered({{"z", 1}, {"a", "x"}});
  ASSERT_NE(v.find("a"), nullptr);
  EXPECT_EQ(v.find("a")->as_string(), "x");
  EXPECT_EQ(v.find("q"), nullptr);
}

// Values of every kind, two of each that differ only in their content:
// each equals its copy and no other.
TEST(JsonValue, EqualityAcrossKinds) {
  const JsonValue values[] = {nullptr, false, true, 0, -1, 1.5, "", "a", JsonArray{}, JsonArray{1}, JsonObject{},
                              JsonObject{{"a", 1}}};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const JsonValue copy = values[i];
    EXPECT_EQ(values[i], copy) << to_json(copy);
    for (std::size_t j = 0; j < std::size(values); ++j) {
      if (i == j) continue;
      EXPECT_NE(values[i], values[j]) << to_json(values[i]) << " vs " << to_json(values[j]);
    }
  }
}

// [SECTION] Parser

TEST(JsonParse, Values) {
  auto v = parse_json(R"( {"b": [1, -2, 1.0, 1e2, "\u00e9\ud83d\ude00\n"], "a": null, "c": true} )");
  ASSERT_TRUE(v) << v.error().what();
  EXPECT_EQ(to_json(*v), "{\"a\":null,\"b\":[1,-2,1.0,100.0,\"\xc3\xa9\xf0\x9f\x98\x80\\n\"],\"c\":true}");

  struct NumCase {
    const char* text;
    JsonNumber::Kind kind;
    const char* written;
  } nums[] = {
      {"0", JsonNumber::Kind::PosInt, "0"},
      {"-0", JsonNumber::Kind::Float, "-0.0"},
      {"2.0", JsonNumber::Kind::Float, "2.0"},
      {"18446744073709551615", JsonNumber::Kind::PosInt, "18446744073709551615"},
      {"18446744073709551616", JsonNumber::Kind::Float, "1.8446744073709552e19"},
      {"-9223372036854775808", JsonNumber::Kind::NegInt, "-9223372036854775808"},
      {"-9223372036854775809", JsonNumber::Kind::Float, "-9.223372036854776e18"},
      {"1E-2", JsonNumber::Kind::Float, "0.01"},
      {"1e-400", JsonNumber::Kind::Float, "0.0"},
      {"-1e-400", JsonNumber::Kind::Float, "-0.0"},
      {"0.1e+1", JsonNumber::Kind::Float, "1.0"},
  };
  for (const auto& c : nums) {
    auto n = parse_json(c.text);
    ASSERT_TRUE(n) << c.text << ": " << n.error().what();
    ASSERT_TRUE(n->is_number());
    EXPECT_EQ(n->if_number()->kind(), c.kind) << c.text;
    EXPECT_EQ(to_json(*n), c.written) << c.text;
  }
}

TEST(JsonParse, RepeatedKeyKeepsLastAndKeysSort) {
  auto v = parse_json(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_json(*v), R"({"a":2,"b":3})");
}

// Keys order by their bytes as unsigned values, the first byte deciding
// where it differs: an empty key first, a byte past 0x7F after every ASCII one.
TEST(JsonParse, KeysSortByUnsignedBytes) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"{\"\xc3\xa9\":1,\"z\":2,\"A\":3,\"\":4}", "{\"\":4,\"A\":3,\"z\":2,\"\xc3\xa9\":1}"},
      {"{\"ab\":1,\"a\":2,\"a\xc3\xa9\":3,\"aZ\":4}", "{\"a\":2,\"aZ\":4,\"ab\":1,\"a\xc3\xa9\":3}"},
  };
  for (const Case& c : cases) {
    const auto v = parse_json(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(to_json(*v), c.written) << c.text;
  }
}

// Objects of every size up to past forty members, keys scrambled and
// repeated, each nested in the middle of its parent's members and beside
// arrays: each comes out sorted, the last of a repeated key standing, and
// every container holding exactly its own entries.
TEST(JsonParse, ObjectsOfAnySizeSortAndKeepTheLastOfARepeatedKey) {
  std::uint64_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  for (int size = 0; size <= 45; ++size) {
    std::string text = "[{";
    std::map<std::string, std::string> want;
    for (int m = 0; m < size; ++m) {
      const std::string key = "k" + std::to_string(next() % (size / 2 + 1));
      const std::string value = m == size / 2 ? R"({"z":[1,{"y":2,"x":[]}],"a":0})" : std::to_string(m);
      want[key] = m == size / 2 ? R"({"a":0,"z":[1,{"x":[],"y":2}]})" : value;
      text += (m > 0 ? "," : "") + ("\"" + key + "\":") + value;
    }
    text += "},[3,{\"b\":1,\"a\":2}]]";
    std::string expected = "[{";
    for (const auto& [k, v] : want) expected += (expected.size() > 2 ? "," : "") + ("\"" + k + "\":") + v;
    expected += R"(},[3,{"a":2,"b":1}]])";
    const auto v = parse_json(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(to_json(*v), expected) << text;
  }
}

TEST(JsonParse, RoundTrips) {
  const char* texts[] = {
      R"({"a":[1,-1,0.5,1e-7,1e16,"x\"y"],"b":{},"c":[],"d":{"e":null,"f":false}})",
      R"([[],[[]],{"":0}])",
      R"("\u0001\u001f\b\f")",
  };
  for (const char* t : texts) {
    auto v = parse_json(t);
    ASSERT_TRUE(v) << t;
    EXPECT_EQ(to_json(*v), t);
    auto again = parse_json(to_json_pretty(*v));
    ASSERT_TRUE(again) << to_json_pretty(*v);
    EXPECT_EQ(*again, *v);
  }
}

TEST(JsonParse, SyntaxErrorsAndPositions) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"[1,x]", "expected value at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}x", "trailing characters at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12g4")", "invalid escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1ex", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.5e999]", "number out of range at line 1 column 9"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      // Lines count from 1; the column is bytes consumed on the line.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
      {"[\n1\n,\n]", "trailing comma at line 4 column 1"},
      // Not UTF-8: refused inside strings and outside them.
      {"\"a\xff\"", "invalid unicode code point at line 1 column 4"},
      {"\xff", "expected value at line 1 column 1"},
      {"[\"\xc3\"]", "invalid unicode code point at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().what(), c.want) << c.text;
  }
}

// Floats read as the double nearest to their decimal text (as the library's
// conversion gives it, bit for bit): short plain decimals, long ones, powers
// of ten at and past the exactly held ones, signs and zeros.
TEST(JsonParse, FloatsAreTheNearestDouble) {
  std::vector<std::string> texts = {
      "0.1",  "0.25", "-0.0", "-0.0e5", "0.0e-30", "1e22", "1e23", "1e-22", "1e-23", "4.35e-23", "-1234.5",
      "9007199254740992.0", "9007199254740993.0", "9007199254740995.0", "900719925474099.3e1", "0.30000000000000004",
      "123456789012345678901.5", "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308",
      "0.000000000000000000000000000001", "1000000000000000000000000000000.0", "-4999.999999999999"};
  std::uint64_t seed = 7;
  const auto next = [&seed](std::uint64_t below) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % below;
  };
  for (int k = 0; k < 20000; ++k) {
    std::string t = next(2) ? "-" : "";
    const auto digits = [&](std::uint64_t most) {
      std::string d;
      for (std::uint64_t n = 1 + next(most); n > 0; --n) d.push_back(static_cast<char>('0' + next(10)));
      return d;
    };
    std::string whole = digits(k % 3 == 0 ? 20 : 6);
    while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
    t += whole;
    if (k % 5 != 0) t += "." + digits(k % 2 == 0 ? 20 : 8);
    if (k % 5 == 0 || k % 7 == 0) t += "e" + std::string(next(2) ? "-" : "") + std::to_string(next(40));
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double want = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), want);
    ASSERT_EQ(res.ec, std::errc()) << t;
    const auto v = parse_json(t);
    ASSERT_TRUE(v) << t << ": " << v.error().what();
    ASSERT_EQ(v->if_number()->kind(), JsonNumber::Kind::Float) << t;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*v->as_f64()), std::bit_cast<std::uint64_t>(want)) << t;
  }
}

// Strings must be UTF-8 (no overlong form, surrogate or value past
// U+10FFFF), checked between escapes, whose text is always whole. A string
// that is not is refused at its closing quote, so a later fault of the same
// string (a control character, a bad escape, the end of the text) is the
// one reported. Read and skipped strings follow the same rule.
TEST(JsonParse, StringsThatAreNotUtf8AreRefusedAtTheirClosingQuote) {
  struct Case {
    std::string text;
    const char* want;                // the error, or the value written back
    const char* skipped = nullptr;   // when skipping reports otherwise
  } cases[] = {
      {"\"\xe2\x82\xac\\n\xf0\x9f\x98\x80\\u00e9\xc3\xa9\"", "\"\xe2\x82\xac\\n\xf0\x9f\x98\x80\xc3\xa9\xc3\xa9\""},
      {"\"\xc3\\u00e9\"", "invalid unicode code point at line 1 column 9"},   // cut short by an escape
      {"\"\\u00e9\xa9\"", "invalid unicode code point at line 1 column 9"},   // a tail after an escape
      {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 4"},      // cut short by the quote
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},  // surrogate
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 6"},
      {"\"\xe0\x9f\xbf\"", "invalid unicode code point at line 1 column 5"},  // overlong
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xf8\x88\x80\x80\x80\"", "invalid unicode code point at line 1 column 7"},
      {"{\"\xc3\":1}", "invalid unicode code point at line 1 column 4"},
      {"[\"ok\",\"\xe2\x82\"]", "invalid unicode code point at line 1 column 10"},
      {"\"\xff\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\xff", "EOF while parsing a string at line 1 column 2"},
      {"\"\xff\\x\"", "invalid escape at line 1 column 4"},
      {"\"\xff\\ud800\"", "unexpected end of hex escape at line 1 column 9",
       "invalid unicode code point at line 1 column 9"},
  };
  const auto skip = [](JsonReader& r) -> JsonResult<int> {
    if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
    return 0;
  };
  for (const Case& c : cases) {
    const auto v = parse_json(c.text);
    const auto skipped = read_json_text(c.text, skip);
    if (v) {
      EXPECT_EQ(to_json(*v), c.want) << c.text;
      EXPECT_TRUE(skipped) << c.text;
      continue;
    }
    EXPECT_EQ(v.error().what(), c.want) << c.text;
    // Skipping checks an escape's form only (a lone surrogate passes), and
    // places a control character before it.
    ASSERT_FALSE(skipped) << c.text;
    EXPECT_EQ(skipped.error().what(), c.skipped ? c.skipped : c.want) << c.text;
  }
}

TEST(JsonParse, DepthLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(ok));
  auto deep = parse_json(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().what(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  auto deep_obj = parse_json(objects);
  ASSERT_FALSE(deep_obj);
  EXPECT_EQ(deep_obj.error().message, "recursion limit exceeded");
  // Hostile depth never recurses without bound.
  EXPECT_FALSE(parse_json(std::string(1'000'000, '[')));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel
