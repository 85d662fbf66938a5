// The JSON text reader and writer, and the JSON form of layouts, locations
// and actions with their reading errors.
#include "velko/json.hpp"

#include "velko/docking/model_json.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace velko::testing {

// A panel type of its own, as an application would define it.
enum class Pane : unsigned char { Canvas, Layers };

}  // namespace velko::testing

// The specialization has to be declared before anything below reads or writes a layout of `Pane`,
// since a template cannot be specialized after its general form has been instantiated for that
// type.
template <>
struct velko::json::Json<velko::testing::Pane> {
  // Position in this table equals the enumerator's value, and both directions rely on it: Layers
  // is 1, so it writes as "layers". Reordering one without the other would swap names while round
  // trips still passed.
  static constexpr std::array<std::string_view, 2> kNames{"canvas", "layers"};
  // The enumerator is used as an index without a range check, so `p` has to be one of the declared
  // ones.
  static Value write(velko::testing::Pane p) { return Value(std::string(kNames[static_cast<std::size_t>(p)])); }
  [[nodiscard]] static std::expected<velko::testing::Pane, std::string> read(const Value& v) {
    // Finds the position of the name in the table; for an unknown name the error text lists the
    // table's entries as the accepted variants.
    auto i = read::unit_enum(v, kNames);
    if (!i) return std::unexpected(std::move(i.error()));
    // The cast is valid because the index came from the same table, which has one name per
    // enumerator.
    return static_cast<velko::testing::Pane>(*i);
  }
};

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

using json::Style;
using json::Value;
using PL = Placement<Panel>;

// The examples in these tests are written with a space after each colon and comma, so they can
// only match the spaced style.
template <class T>
std::string write_spaced(const T& v) {
  return json::write(json::to_json(v), Style::Spaced);
}

// Reads the text as T and writes it back in the same style.
template <class T>
void expect_round_trip(std::string_view text) {
  auto v = json::from_text<T>(text);
  // A failed assertion returns from this helper only, so the calling test goes on to its next
  // example. `ASSERT_TRUE` also requires the helper to return void.
  ASSERT_TRUE(v) << text << ": " << v.error();
  // Holds only for text in the writer's own form: keys in sorted order and whole floats with a
  // fraction, such as 220.0.
  EXPECT_EQ(write_spaced(*v), text);
  // Equal text alone could hide a value that was read wrongly but written back the same way each
  // time, so the second reading is compared as a value too.
  auto again = json::from_text<T>(write_spaced(*v));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *v);
}

// Each example shows the form of a variant: an object with one key, the variant's name, holding
// its fields or its single value. The text given is already in the writer's key order, for
// instance axis, first, second, size.
TEST(JsonForm, ExamplesReadAndWriteBackByteForByte) {
  expect_round_trip<L>(
      R"({"floating": [], "root": {"Split": {"axis": "Horizontal", "first": {"Tabs": {"active": 0, "panels": )"
      R"(["toolSets"]}}, "second": {"Tabs": {"active": 0, "panels": ["canvas"]}}, "size": {"FixedFirst": 220.0}}}})");
  expect_round_trip<A>(R"({"Move": {"anchor": "layers", "panel": "properties", "placement": {"Split": "Bottom"}}})");
  expect_round_trip<A>(R"({"Close": {"panel": "quickCalc"}})");
  expect_round_trip<A>(R"({"ResizeSplit": {"path": [true], "size": {"FixedSecond": 300.0}}})");
}

TEST(JsonForm, CompactWriting) {
  L l = layout(hsplit(tabs({"toolSets"}), tabs({"canvas"}), SplitSize::fixed_first(220.0f)));
  EXPECT_EQ(json::write(json::to_json(l)),
            R"({"floating":[],"root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":)"
            R"(["toolSets"]}},"second":{"Tabs":{"active":0,"panels":["canvas"]}},"size":{"FixedFirst":220.0}}}})");
  // The float 0.1 is widened to double before it is written, so the digits are the shortest that
  // identify that double and not "0.1". An absent size would be a different value from this one,
  // which is present although the entry is closed.
  EXPECT_EQ(json::write(json::to_json(layout(stack({{"a", false, 0.1f}})))),
            R"({"floating":[],"root":{"Stack":{"entries":[{"height":0.10000000149011612,"open":false,"panel":"a"}]}}})");
}

TEST(JsonForm, EverythingWrittenReadsBackEqual) {
  // Covers both split axes, an active index other than 0, stack entries with and without a height,
  // an empty tab group and a negative coordinate. The height 0.1f checks that the longer decimal
  // text narrows back to the same float.
  const L rich = layout(hsplit(vsplit(tabs({"a", "b"}, 1), stack({{"c", false, 12.5f}, {"d", true, std::nullopt}}),
                                      SplitSize::fixed_second(300.0f)),
                               tabs({}), SplitSize::ratio(0.25f)),
                        {floating({"f", "g"}, 1, {-5.5f, 7.0f, 300.0f, 0.1f})});
  // Every field is set here; an empty one could be lost in writing without the comparison
  // noticing.
  const Loc loc{Rect{1, 2, 3, 4}, Panel("a"), PL::tab("b"), SplitSize::fixed_first(9.0f), StackState{false, 3.0f},
                {"x", "y"}};
  // All ten kinds of action appear. `Open` and `ResizeStack` come twice, once with their optional
  // value and once without, since an empty optional takes another path through the JSON form than
  // a set one.
  const std::vector<A> actions = {
      A{A::Move{"a", "b", PL::tab()}},
      A{A::Float{"a", {1, 2, 3, 4}}},
      A{A::Close{"a"}},
      A{A::Activate{"a"}},
      A{A::Open{"a", std::nullopt}},
      A{A::Open{"a", Panel("b")}},
      A{A::OpenAt{"a", "b", PL::split(Zone::Center)}},
      A{A::MoveFloating{"a", {0, 0, 1, 1}}},
      A{A::ResizeSplit{{true, false}, SplitSize::ratio(0.75f)}},
      A{A::SetStackOpen{"a", false}},
      A{A::ResizeStack{"a", 40.0f}},
      A{A::ResizeStack{"a", std::nullopt}},
  };
  // `decay_t` strips the const and the reference from the parameter's type, as the reader needs
  // the plain type. The result is returned as an `expected`; comparing it with a plain value is
  // simply false when reading failed, so the checks below need no separate test for success.
  auto back = [](const auto& v) { return json::from_text<std::decay_t<decltype(v)>>(json::write(json::to_json(v))); };
  EXPECT_EQ(back(rich), rich);
  EXPECT_EQ(back(loc), loc);
  for (const A& a : actions) EXPECT_EQ(back(a), a) << json::write(json::to_json(a));
  // A pair takes the form of a two-element array and not of an object with named members.
  const std::pair<Panel, Loc> hidden{"q", loc};
  EXPECT_EQ(back(hidden), hidden);
}

TEST(JsonForm, PanelTypeOfItsOwn) {
  using PaneLayout = Layout<Pane>;
  // The second panel is active, so the comparison of the written text below also covers an index
  // other than 0.
  const char* text = R"({"floating":[],"root":{"Tabs":{"active":1,"panels":["canvas","layers"]}}})";
  auto l = json::from_text<PaneLayout>(text);
  ASSERT_TRUE(l) << l.error();
  // The checks of the model work on a panel type that is not a string, as do its lookups on the
  // next line.
  EXPECT_TRUE(l->validate());
  EXPECT_TRUE(l->contains(Pane::Layers));
  EXPECT_EQ(json::write(json::to_json(*l)), text);
  auto bad = json::from_text<PaneLayout>(R"({"floating":[],"root":{"Tabs":{"active":0,"panels":["status"]}}})");
  ASSERT_FALSE(bad);
  // The accepted names come from the panel type's own table, in table order. An unknown panel
  // therefore fails while reading, whereas string panels accept any name.
  EXPECT_EQ(bad.error(), "unknown variant `status`, expected `canvas` or `layers`");
}

// The model's depth limit has to be the tighter of the two limits: if the text reader stopped
// first, a valid layout could be saved and then not be read again.
TEST(JsonForm, DeepestValidTreeReadsBack) {
  const L deep = layout(chain(kMaxDepth));
  ASSERT_TRUE(deep.validate());
  auto back = json::from_text<L>(json::write(json::to_json(deep)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, deep);
}

TEST(JsonForm, HostileNestingIsRefusedNotFollowed) {
  // As deep as the text reader allows: it reads, and validation refuses it.
  auto deep = json::from_text<L>(json::write(json::to_json(layout(chain(250)))));
  // Each split adds two levels of JSON nesting, the variant object and the object with its fields,
  // so a chain of 250 needs about 500 levels, just under the reader's 512. A chain of 300 needs
  // about 600 and fails in the parser.
  ASSERT_TRUE(deep) << deep.error();
  // Reading alone does not enforce the model's depth limit, so callers have to validate a layout
  // after reading it.
  EXPECT_EQ(err(deep->validate()), DockError::LimitExceeded);
  // Deeper text stops at the reader's nesting limit.
  auto deeper = json::from_text<L>(json::write(json::to_json(layout(chain(300)))));
  ASSERT_FALSE(deeper);
  // Only the start of the message is looked for, because it ends with a line and column that
  // depend on the exact text.
  EXPECT_NE(deeper.error().find("recursion limit exceeded"), std::string::npos);
}

TEST(JsonForm, ReadingAccepts) {
  // A missing `root` reads as no tree, the same as null, whereas `floating` is required.
  auto empty = json::from_text<L>(R"({"floating": []})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, layout(std::nullopt));
  // A struct can also be given as an array with its fields in declaration order: here root, then
  // floating.
  EXPECT_EQ(json::from_text<L>("[null, []]").value(), layout(std::nullopt));

  // `placement` is the only field a location needs; the others fall back to empty.
  auto loc = json::from_text<Loc>(R"({"placement": {"Tab": {}}})");
  ASSERT_TRUE(loc);
  EXPECT_EQ(*loc, Loc{});
  // Five of six elements are enough, because the last one, the sibling panels, defaults to an
  // empty list. Leaving out the fifth as well is an error, unlike in the object form. The integer
  // 1 is accepted where a float is expected.
  auto short_loc = json::from_text<Loc>(R"([[1, 2, 3, 4], "a", {"Split": "Left"}, {"Ratio": 1}, [true, null]])");
  ASSERT_TRUE(short_loc);
  EXPECT_EQ(*short_loc, (Loc{Rect{1, 2, 3, 4}, Panel("a"), PL::split(Zone::Left), SplitSize::ratio(1.0f),
                             StackState{true, std::nullopt}, {}}));

  EXPECT_EQ(json::from_text<PL>(R"({"Tab": {}})").value(), PL::tab());
  // A variant without data may be a plain string or an object holding null; both name the same
  // zone.
  EXPECT_EQ(json::from_text<PL>(R"({"Split": {"Center": null}})").value(), PL::split(Zone::Center));
  // Unknown members such as `note` are skipped and not reported.
  EXPECT_EQ(json::from_text<A>(R"({"Close": {"panel": "layers", "note": 1}})").value(), (A{A::Close{"layers"}}));
  // In the array form an absent height has to be written as null, since the three elements are all
  // required.
  EXPECT_EQ(json::from_text<Entry>(R"(["a", true, null])").value(), (Entry{"a", true, std::nullopt}));
  EXPECT_EQ(json::from_text<Floating<Panel>>(R"([["a"], 0, [1, 2, 3, 4]])").value(),
            (Floating<Panel>{{"a"}, 0, {1, 2, 3, 4}}));

  // Reading checks the form only.
  auto unchecked = json::from_text<L>(R"({"floating": [], "root": {"Tabs": {"panels": [], "active": 7}}})");
  ASSERT_TRUE(unchecked);
  // An empty group allows only the active index 0, so 7 passes the reader and is then caught by
  // validation.
  EXPECT_EQ(err(unchecked->validate()), DockError::ActiveOutOfBounds);
}

TEST(JsonForm, ReadingErrors) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Wrong values are reported as they are met, missing fields only after all members were read: a
  // Split with a bad axis and nothing else complains about the axis, not about the absent
  // children. Arrays that are too short name the struct and its size, while arrays that are too
  // long give a general message. 1e2 counts as a float although it is whole, so it is no valid
  // index.
  const Case layouts[] = {
      {R"({"root": null})", "missing field `floating`"},
      {"[null]", "invalid length 1, expected struct Layout with 2 elements"},
      {"[null, [], 3]", "invalid length 3, expected fewer elements in array"},
      {R"({"floating": [], "floating": []})", "duplicate field `floating`"},
      {R"("x")", "invalid type: string \"x\", expected struct Layout"},
      {R"({"floating": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"floating": [], "root": {"Tabs": ["canvas"]}})", "invalid type: sequence, expected struct variant"},
      {R"({"floating": [], "root": "Tabs"})", "invalid type: unit variant, expected struct variant"},
      {R"({"floating": [], "root": 5})", "invalid type: integer `5`, expected string or map"},
      {R"({"floating": [], "root": {"Tabs": {"panels": []}, "Stack": {"entries": []}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"floating": [], "root": {"Grid": {}}})", "unknown variant `Grid`, expected one of `Split`, `Tabs`, `Stack`"},
      {R"({"floating": [], "root": {"Tabs": {"panels": [], "active": -1}}})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"floating": [], "root": {"Tabs": {"panels": [], "active": 1.5}}})",
       "invalid type: floating point `1.5`, expected usize"},
      {R"({"floating": [], "root": {"Tabs": {"panels": [], "active": 1e2}}})",
       "invalid type: floating point `100.0`, expected usize"},
      {R"({"floating": [], "root": {"Split": {"axis": "Diagonal"}}})",
       "unknown variant `Diagonal`, expected `Horizontal` or `Vertical`"},
      {R"({"floating": [], "root": {"Split": {"axis": "Vertical", "size": {"Ratio": 0.5}, "first": {"Tabs": )"
       R"({"panels": [], "active": 0}}}}})",
       "missing field `second`"},
      {R"({"floating": [], "root": {"Split": {"size": "Ratio"}}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"floating": [], "root": {"Split": {"size": {"Ratio": null}}}})", "invalid type: null, expected f32"},
      {R"({"floating": [{"panels": ["a"], "active": 0, "rect": [1, 2, 3]}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"floating": [{"panels": ["a"], "active": 0, "rect": [1, 2, 3, 4, 5]}]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"floating": [[["a"], 0]]})", "invalid length 2, expected struct Floating with 3 elements"},
      {R"({"floating": [true]})", "invalid type: boolean `true`, expected struct Floating"},
      {R"({"floating": [], "root": {"Stack": {"entries": [["a", true]]}}})",
       "invalid length 2, expected struct StackEntry with 3 elements"},
      {R"({"floating": [], "root": {"Stack": {"entries": [{"panel": "a", "open": "yes"}]}}})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"floating": [], "root": {"Tabs": {"panels": [7], "active": 0}}})",
       "invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : layouts) {
    auto r = json::from_text<L>(c.text);
    // `error()` may only be called on a failed result, so the assertion has to stop the test
    // before the next line.
    ASSERT_FALSE(r) << c.text;
    // The whole text is compared. These messages carry no line and column, unlike the syntax
    // errors from the parser.
    EXPECT_EQ(r.error(), c.want) << c.text;
  }

  // Four elements are too few although five are enough, because only the sibling list has a
  // default in the array form. A variant without data refuses a value: `{"Left": 3}` fails where
  // `{"Left": null}` would read. In the last row the placement is valid, escapes included, so the
  // error comes from `stack`, which has to be an array of two.
  const Case others[] = {
      {R"({"anchor": "a"})", "missing field `placement`"},
      {R"([null, null, {"Tab": {}}, null])", "invalid length 4, expected struct Location with 6 elements"},
      {R"([null, null, {"Tab": {}}, null, null, [], 1])", "invalid length 7, expected fewer elements in array"},
      {R"({"placement": {"Split": "Middle"}})",
       "unknown variant `Middle`, expected one of `Center`, `Left`, `Right`, `Top`, `Bottom`"},
      {R"({"placement": "Tab"})", "invalid type: unit variant, expected struct variant"},
      {R"({"placement": {"Tab": []}})", "invalid type: sequence, expected struct variant"},
      {R"({"placement": {"Split": {"Left": 3}}})", "invalid type: integer `3`, expected unit"},
      {R"({"placement": {"Tab": {}}, "stack": [true]})", "invalid length 1, expected a tuple of size 2"},
      {"{\"placement\": {\"Tab\": {\"before\": \"a\\n\\u0001\"}}, \"stack\": {}}",
       "invalid type: map, expected a tuple of size 2"},
  };
  for (const auto& c : others) {
    auto r = json::from_text<Loc>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.want) << c.text;
  }

  // The fields of an action have to be named: `{"Close": ["a"]}` is refused although plain structs
  // accept an array. A repeated `panel` is reported before the missing anchor and placement,
  // because reading stops at the second occurrence.
  const Case actions[] = {
      {R"({"Dock": {"panel": "a"}})",
       "unknown variant `Dock`, expected one of `Move`, `Float`, `Close`, `Activate`, `Open`, `OpenAt`, "
       "`MoveFloating`, `ResizeSplit`, `SetStackOpen`, `ResizeStack`"},
      {R"({"Close": ["a"]})", "invalid type: sequence, expected struct variant"},
      {R"({"Move": {"panel": "a", "anchor": "b"}})", "missing field `placement`"},
      {R"({"Move": {"panel": "a", "panel": "b"}})", "duplicate field `panel`"},
      {R"({"Close": {"panel": null}})", "invalid type: null, expected a string"},
      {R"({"ResizeSplit": {"path": [1], "size": {"Ratio": 0.5}}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"Float": {"panel": "a", "rect": "wide"}})", "invalid type: string \"wide\", expected an array of length 4"},
  };
  for (const auto& c : actions) {
    auto r = json::from_text<A>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.want) << c.text;
  }

  // One element is too few for a pair; neither half has a default.
  auto pair = json::from_text<std::pair<Panel, Loc>>(R"(["a"])");
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error(), "invalid length 1, expected a tuple of size 2");
}

// A number is held as unsigned, signed or double depending on its text. The kind takes part in
// equality, so 1 and 1.0 differ, and the typed readers use it to refuse 1.0 as an index.
TEST(JsonValue, NumbersKeepTheirKind) {
  EXPECT_EQ(json::parse("1").value(), Value(std::uint64_t{1}));
  EXPECT_EQ(json::parse("-1").value(), Value(std::int64_t{-1}));
  EXPECT_EQ(json::parse("1.0").value(), Value(1.0));
  EXPECT_NE(json::parse("1").value(), json::parse("1.0").value());
  // The largest 64-bit unsigned value stays an integer. The next line is one higher, no longer
  // fits and becomes the double 2^64.
  EXPECT_EQ(json::parse("18446744073709551615").value(), Value(std::uint64_t{18446744073709551615u}));
  EXPECT_EQ(json::parse("18446744073709551616").value(), Value(18446744073709551616.0));
  EXPECT_EQ(json::parse("-9223372036854775808").value(), Value(std::numeric_limits<std::int64_t>::min()));
  // An integer has no negative zero, so "-0" is kept as a double to preserve the sign.
  auto neg_zero = json::parse("-0").value();
  ASSERT_TRUE(std::holds_alternative<double>(neg_zero.data));
  // The sign bit is tested directly, because -0.0 == 0.0 is true and a plain comparison would
  // prove nothing.
  EXPECT_TRUE(std::signbit(std::get<double>(neg_zero.data)));
  // Too small a number quietly becomes 0, whereas too large a one, such as 1e999, is a syntax
  // error.
  EXPECT_EQ(json::parse("1e-400").value(), Value(0.0));
  // Objects compare as maps; the member order does not matter.
  EXPECT_EQ(json::parse(R"({"a": 1, "b": 2})").value(), json::parse(R"({"b": 2, "a": 1})").value());
}

// Whole doubles keep a ".0", so that they read back as doubles and not as integers. Plain notation
// runs from 0.00001 up to below 1e16; outside that range the exponent form is used, as in 1e-6 and
// 1e16.
TEST(JsonValue, FloatsWriteShortest) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {220.0, "220.0"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e20, "1e20"},
      {1.25e20, "1.25e20"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write(Value(c.in)), c.want) << c.want;
  // JSON has no NaN or infinity, so both are written as null. A float field refuses null on
  // reading, so such a value does not survive a round trip.
  EXPECT_EQ(json::write(json::to_json(std::numeric_limits<float>::quiet_NaN())), "null");
}

TEST(JsonValue, StringsAndKeyOrder) {
  // The input uses each short escape, a control character, a two-byte character and a surrogate
  // pair that encodes a single character.
  auto v = json::parse(R"({"b": "x\"\\\/\b\f\n\r\t\u0001\u00e9\ud83d\ude00", "a": [], "B": {}})");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(json::write(*v), "{\"B\":{},\"a\":[],\"b\":\"x\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\xc3\xa9\xf0\x9f\x98\x80\"}");
  // A repeated key survives parsing, so that typed readers can refuse it.
  auto dup = json::parse(R"({"k": 1, "k": 2})");
  ASSERT_TRUE(dup);
  // Both members are still there; merging them here would make the "duplicate field" error
  // impossible.
  EXPECT_EQ(dup->as_object()->size(), 2u);
}

TEST(JsonValue, SyntaxErrors) {
  struct Case {
    std::string text;
    const char* want;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"x", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1,\n 2", "EOF while parsing a list at line 2 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {std::string(json::kMaxNesting + 1, '['), "recursion limit exceeded at line 1 column 513"},
  };
  for (const auto& c : cases) {
    auto r = json::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.want) << c.text;
  }
  // Nesting of exactly the limit is allowed. The brackets have to be closed, or the text would
  // fail for ending early instead.
  EXPECT_TRUE(json::parse(std::string(json::kMaxNesting, '[') + std::string(json::kMaxNesting, ']')));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing
