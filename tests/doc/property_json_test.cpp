// JSON forms of colours, lineweights, transparencies and annotation scales:
// what each reader accepts and the exact message of each refusal, the
// writers in both forms, the diagnostic texts and the annotative object list.
#include "doc/property_json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "base/json.hpp"
#include "color/color_json.hpp"
#include "doc/store.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// Each reader is checked by a table pairing a JSON input with either the value it must give or the
// message it must refuse with. An accepted input is read twice, straight from the text and from a
// parsed value tree, and both must agree. The writer tests go the other way, comparing exact
// output text and reading the lineweights back. The last test builds small entity stores and
// checks which of their entities are listed as annotative, in what order, and how one entry is
// written.
template <class T>
using Outcome = std::variant<T, std::string>;  // the value, or the message

// Runs one table through the reader `read`. The alternative held by each row decides the branch: a
// T means the input must be accepted, a string means it must be refused. The ASSERT lines return
// from this function, so a wrong accept or refusal ends the table at that row, while a wrong value
// or message is reported and the next row still runs. `what` only labels the failures.
template <class T, class F>
void check_table(const char* what, F read, std::initializer_list<std::pair<const char*, Outcome<T>>> table) {
  for (const auto& [input, want] : table) {
    auto got = read_json_text(input, read);
    if (const T* value = std::get_if<T>(&want)) {
      ASSERT_TRUE(got.has_value()) << what << " " << input << ": " << got.error().what();
      EXPECT_EQ(*got, *value) << what << " " << input;
      // A value tree of the same text reads the same.
      auto tree = parse_json(input);
      // The tree must exist before it is dereferenced on the next line. This step also shows that
      // the input is well-formed JSON by itself, so a failure further down lies in the typed
      // reader.
      ASSERT_TRUE(tree.has_value()) << input;
      auto from_tree = read_json_value(*tree, read);
      ASSERT_TRUE(from_tree.has_value()) << what << " tree " << input << ": " << from_tree.error().what();
      EXPECT_EQ(*from_tree, *value) << what << " tree " << input;
      continue;
    }
    const std::string& message = std::get<std::string>(want);
    ASSERT_FALSE(got.has_value()) << what << " " << input << " was accepted";
    // With an empty message only the refusal and its position are checked, so rows using kRefused
    // don't pin the wording.
    if (!message.empty()) {
      EXPECT_EQ(got.error().message, message) << what << " " << input;
    }
    // A position is required of every refusal, including those whose text is left open.
    EXPECT_TRUE(got.error().has_position()) << what << " " << input;
  }
}

// An empty message: refused by the JSON reader itself (its own wording).
const std::string kRefused;

TEST(ColorJson, AcceptsAndRefuses) {
  // Shared by the rows with a capital `Index`: names are matched by case, and the message must be
  // the same whether the kind is a string, a one-member object or the first array element, and
  // whether it comes before or after the value.
  const std::string unknown = "unknown variant `Index`, expected one of `byLayer`, `byBlock`, `index`, `true`";
  // The two members may come in either order, so a value met before its kind can't be judged until
  // the kind is known: `{"value":1,"kind":"Index"}` is refused for its kind, not its value.
  // Unknown members are skipped, whatever they hold. Repeats are refused even once a kind and a
  // value have both been read, as in `{"value":1,"kind":"index","value":2}`. The array form is
  // strict about length: `["byBlock"]` fails, though `{"kind":"byLayer"}` needs no value. An index
  // must fit 0 to 255, so 256 and -1 are refused as values and 1.5 as a type.
  check_table<Color>(
      "colour", color::read_color,
      {
          {R"({"kind":"index","value":7})", Color::from_index(7)},
          {R"({"value":5,"kind":"index"})", Color::from_index(5)},
          {R"({"name":"x","value":5,"kind":"index"})", Color::from_index(5)},
          {R"({"value":5,"name":[1,{"a":2}],"kind":"index","z":null})", Color::from_index(5)},
          {R"({"kind":"index","value":0})", Color::from_index(0)},
          {R"({"kind":"index","value":255})", Color::from_index(255)},
          {R"({"kind":"byLayer"})", Color::by_layer()},
          {R"({"kind":"byLayer","value":null})", Color::by_layer()},
          {R"({"value":null,"kind":"byBlock"})", Color::by_block()},
          // "kind" is one of the four texts, or a one-member object naming one
          // of them with null; no other shape.
          {R"({"kind":{"index":null},"value":4})", Color::from_index(4)},
          {R"({"kind":{"true":null},"value":[4,5,6]})", Color::from_rgb({4, 5, 6})},
          {R"({"value":[4,5,6],"kind":{"true":null}})", Color::from_rgb({4, 5, 6})},
          {R"({"kind":{"byLayer":null}})", Color::by_layer()},
          {R"({"kind":{"Index":null},"value":1})", unknown},
          {R"({"kind":{"index":4},"value":4})", kRefused},
          {R"({"kind":{"index":null,"true":null},"value":4})", kRefused},
          {R"({"kind":{},"value":4})", kRefused},
          {R"({"kind":["index"],"value":4})", kRefused},
          {R"([{"index":null},4])", kRefused},
          {R"({"kind":"true","value":[255,128,0]})", Color::from_rgb({255, 128, 0})},
          {R"(["true",[1,2,3]])", Color::from_rgb({1, 2, 3})},
          {R"(["byLayer",null])", Color::by_layer()},
          {R"(["index",9])", Color::from_index(9)},
          {R"({"kind":"byLayer","value":3})", "invalid type: integer `3`, expected unit variant Color::ByLayer"},
          {R"({"kind":"byBlock","value":"x"})", "invalid type: string \"x\", expected unit variant Color::ByBlock"},
          {R"({"kind":"index"})", "missing field `value`"},
          {R"({"kind":"true"})", "missing field `value`"},
          {R"({"kind":"Index","value":1})", unknown},
          {R"({"value":1,"kind":"Index"})", unknown},
          {R"({"kind":"index","value":256})", "invalid value: integer `256`, expected u8"},
          {R"({"kind":"index","value":-1})", "invalid value: integer `-1`, expected u8"},
          {R"({"kind":"index","value":1.5})", "invalid type: floating point `1.5`, expected u8"},
          {R"({"kind":"true","value":[1,2]})", "invalid length 2, expected tuple struct Rgb with 3 elements"},
          {R"({"kind":"true","value":5})", "invalid type: integer `5`, expected tuple struct Rgb"},
          {R"({"kind":"true","value":[1,2,300]})", "invalid value: integer `300`, expected u8"},
          {R"({"kind":"index","kind":"index","value":1})", "duplicate field `kind`"},
          {R"({"kind":"index","value":1,"kind":"index"})", "duplicate field `kind`"},
          {R"({"kind":"index","value":1,"value":2})", "duplicate field `value`"},
          {R"({"value":1,"value":2,"kind":"index"})", "duplicate field `value`"},
          {R"({"value":1,"kind":"index","value":2})", "duplicate field `value`"},
          {R"({"value":1,"kind":"index","kind":"index"})", "duplicate field `kind`"},
          {R"({"value":1})", "missing field `kind`"},
          {R"({})", "missing field `kind`"},
          {R"({"other":1})", "missing field `kind`"},
          {R"([])", "invalid length 0, expected adjacently tagged enum Color"},
          {R"(["byBlock"])", "invalid length 1, expected adjacently tagged enum Color"},
          {R"([5,null])", "invalid type: integer `5`, expected variant identifier"},
          {R"(["Index",1])", unknown},
          {R"("index")", "invalid type: string \"index\", expected adjacently tagged enum Color"},
          {R"(7)", "invalid type: integer `7`, expected adjacently tagged enum Color"},
          {R"(null)", "invalid type: null, expected adjacently tagged enum Color"},
          {R"(["byLayer",null,1])", kRefused},
          {R"({"kind":5,"value":1})", kRefused},
      });
}

TEST(ColorJson, OptionalColourReadsNullAsAbsent) {
  // Wraps the in-place reader in a lambda, because read_json_text takes a reader that returns its
  // result, while read_json_into fills an existing variable.
  auto none = read_json_text("null", [](JsonReader& r) -> JsonResult<std::optional<Color>> {
    // Starts with a colour set, so the test passes only if null clears the old content. Had it
    // started empty, a reader that ignored null would pass too.
    std::optional<Color> c = Color::from_index(1);
    if (auto ok = read_json_into(r, c); !ok) return std::unexpected(ok.error());
    return c;
  });
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(LineweightJson, AcceptsAndRefuses) {
  // The capital B is the only difference from an accepted name. The same text is expected for the
  // bare string and for the object form.
  const std::string unknown = "unknown variant `ByLayer`, expected one of `byLayer`, `byBlock`, `default`, `mm100`";
  // The names without a number may be a bare string or an object holding null, so `"default"` and
  // `{"default":null}` read alike, but `{"byLayer":3}` is refused for its payload. `mm100` needs
  // its number, so the bare string fails. 65535 is the largest number taken and 65536 the first
  // refused. An object must have exactly one member: none or two are both refused.
  check_table<Lineweight>(
      "lineweight", read_lineweight,
      {
          {R"("byLayer")", Lineweight::by_layer()},
          {R"("byBlock")", Lineweight::by_block()},
          {R"("default")", Lineweight::default_weight()},
          {R"({"mm100":25})", Lineweight::mm100(25)},
          {R"({"mm100":65535})", Lineweight::mm100(65535)},
          {R"({"default":null})", Lineweight::default_weight()},
          {R"({"byBlock":null})", Lineweight::by_block()},
          {R"({"mm100":65536})", "invalid value: integer `65536`, expected u16"},
          {R"({"mm100":-1})", "invalid value: integer `-1`, expected u16"},
          {R"({"mm100":2.5})", "invalid type: floating point `2.5`, expected u16"},
          {R"("mm100")", "invalid type: unit variant, expected newtype variant"},
          {R"("ByLayer")", unknown},
          {R"({"ByLayer":null})", unknown},
          {R"({"byLayer":3})", "invalid type: integer `3`, expected unit"},
          {R"(25)", kRefused},
          {R"({"mm100":1,"byLayer":null})", kRefused},
          {R"({})", kRefused},
      });
}

TEST(AnnoScaleJson, AcceptsAndRefuses) {
  // Members may come in any order and unknown ones are skipped. When several are missing, the
  // message names the first in the order name, paperUnits, drawingUnits: `{"name":"a"}` lacks two
  // and reports `paperUnits`. The array form goes by place and needs exactly three elements. Whole
  // numbers are accepted for the units, as is 2.5.
  check_table<AnnoScale>("anno scale", read_anno_scale,
                         {
                             {R"({"name":"1:50","paperUnits":1,"drawingUnits":50})", AnnoScale("1:50", 1, 50)},
                             {R"({"drawingUnits":2.5,"x":[1],"name":"a","paperUnits":1})", AnnoScale("a", 1, 2.5)},
                             {R"(["1:2",1,2])", AnnoScale("1:2", 1, 2)},
                             {R"({"name":"a"})", "missing field `paperUnits`"},
                             {R"({"paperUnits":1,"drawingUnits":1})", "missing field `name`"},
                             {R"({"name":"a","paperUnits":1})", "missing field `drawingUnits`"},
                             {R"({"name":"a","name":"b","paperUnits":1,"drawingUnits":1})", "duplicate field `name`"},
                             {R"(["a",1])", "invalid length 2, expected struct AnnoScale with 3 elements"},
                             {R"("x")", "invalid type: string \"x\", expected struct AnnoScale"},
                             {R"({"name":1,"paperUnits":1,"drawingUnits":1})", "invalid type: integer `1`, expected a string"},
                             {R"(["a",1,2,3])", kRefused},
                         });
}

TEST(AnnoScaleJson, ListReader) {
  auto empty = read_json_text("[]", read_anno_scales);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // Mixes the array and object forms in one list, since each element may choose its own.
  auto two = read_json_text(R"([["1:1",1,1],{"name":"1:2","paperUnits":1,"drawingUnits":2}])", read_anno_scales);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (std::vector<AnnoScale>{AnnoScale("1:1", 1, 1), AnnoScale("1:2", 1, 2)}));
  // One bad element refuses the whole list, even after a good one, and the message is the
  // element's own, with nothing added about the list.
  auto bad = read_json_text(R"([["1:1",1,1],{"name":"x"}])", read_anno_scales);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "missing field `paperUnits`");
}

// Gives the compact text of a value through the streaming writer, which appends to `out`. The
// writer for Color is called by its qualified name in the color namespace; the untaken branch is
// discarded at compile time for each T.
template <class T>
std::string text_of(const T& v) {
  std::string out;
  JsonWriter w(out);
  if constexpr (std::is_same_v<T, Color>) {
    color::write_json(w, v);
  } else {
    write_json(w, v);
  }
  return out;
}

TEST(PropertyJson, Writers) {
  EXPECT_EQ(text_of(Color::from_index(7)), R"({"kind":"index","value":7})");
  EXPECT_EQ(text_of(Color::from_rgb({255, 128, 0})), R"({"kind":"true","value":[255,128,0]})");
  // No `value` member is written here, though the reader also accepts one holding null.
  EXPECT_EQ(text_of(Color::by_block()), R"({"kind":"byBlock"})");
  EXPECT_EQ(text_of(Lineweight::mm100(25)), R"({"mm100":25})");
  EXPECT_EQ(text_of(Lineweight::default_weight()), R"("default")");
  EXPECT_EQ(text_of(Transparency::percent(40)), R"({"percent":40})");
  EXPECT_EQ(text_of(Transparency::by_block()), R"("byBlock")");
  const AnnoScale s("1:50", 1, 50);
  // The units are floating point and keep a decimal part when written, so 50 comes out as 50.0.
  EXPECT_EQ(text_of(s), R"({"name":"1:50","paperUnits":1.0,"drawingUnits":50.0})");
  // The tree form holds the same JSON, keys sorted.
  EXPECT_EQ(to_json(to_json_value(s)), R"({"drawingUnits":50.0,"name":"1:50","paperUnits":1.0})");
  // Comparing the sorted tree with the streamed text works here because there is a single key. The
  // colour two lines down also matches, as `kind` sorts before `value`. The scale above needs its
  // own expected text, because its streamed order isn't sorted.
  EXPECT_EQ(to_json(to_json_value(Lineweight::mm100(25))), text_of(Lineweight::mm100(25)));
  EXPECT_EQ(to_json(to_json_value(Transparency::percent(40))), text_of(Transparency::percent(40)));
  EXPECT_EQ(to_json(color::to_json_value(Color::from_rgb({1, 2, 3}))), text_of(Color::from_rgb({1, 2, 3})));
  // Every lineweight written reads back.
  for (const Lineweight lw : {Lineweight::by_layer(), Lineweight::by_block(), Lineweight::default_weight(),
                              Lineweight::mm100(0), Lineweight::mm100(211)}) {
    // The loop covers the three named forms and two numbers, 0 among them, so a zero weight must
    // not turn into one of the named forms.
    auto back = read_json_text(text_of(lw), read_lineweight);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, lw);
  }
}

TEST(PropertyJson, DiagnosticTexts) {
  // These texts use capitalised names, unlike the JSON ones, and the readers above refuse such
  // spellings as `ByLayer`. The two forms can't stand in for each other.
  EXPECT_EQ(debug_text(Color::by_layer()), "ByLayer");
  EXPECT_EQ(debug_text(Color::by_block()), "ByBlock");
  EXPECT_EQ(debug_text(Color::from_index(7)), "Index(7)");
  EXPECT_EQ(debug_text(Color::from_rgb({255, 128, 0})), "True(Rgb(255, 128, 0))");
  EXPECT_EQ(debug_text(Lineweight::default_weight()), "Default");
  EXPECT_EQ(debug_text(Lineweight::mm100(25)), "Mm100(25)");
}

// Builds an entity with just a handle, a kind and its scales. The last two are taken by value and
// moved in, so callers can pass the same list again, as the test below does with `one`.
Entity entity(std::uint64_t handle, EntityKind kind, std::vector<AnnoScale> scales) {
  Entity e;
  e.handle = Handle{handle};
  e.kind = std::move(kind);
  e.common.set_anno_scales(std::move(scales));
  return e;
}

TEST(PropertyJson, AnnotativeObjectsInSpaceAndDrawOrder) {
  const std::vector<AnnoScale> one{AnnoScale("1:1", 1, 1)};
  EntityStore model;
  // Handles are given in hexadecimal because the list shows them that way: 0x2A must appear as
  // "2A", in upper case and without a prefix.
  model.push(entity(0x10, Text{}, {}));   // no scales: nothing
  model.push(entity(0x11, Line{}, one));  // not an annotative kind
  EntityStore layout1;
  layout1.push(entity(0x2A, MText{}, one));
  EntityStore layout2;
  layout2.push(entity(0xB1, Hatch{}, {AnnoScale("1:2", 1, 2), AnnoScale("1:4", 1, 4)}));
  layout2.push(entity(0xB0, Insert{}, one));

  // The model store comes first but adds nothing, since its text has no scales and its line isn't
  // an annotative kind. The only entry is the MText from the layout.
  const EntityStore* only_layout[] = {&model, &layout1};
  auto list = anno_objects(only_layout);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (AnnoObject{"2A", one}));

  const EntityStore* all[] = {&model, &layout1, &layout2};
  list = anno_objects(all);
  ASSERT_EQ(list.size(), 3u);
  // B1 comes before B0 because it was pushed first: within a store, entries follow draw order and
  // aren't sorted by handle.
  EXPECT_EQ(list[1].handle, "B1");
  EXPECT_EQ(list[1].scales.size(), 2u);
  EXPECT_EQ(list[2].handle, "B0");

  std::string out;
  JsonWriter w(out);
  // The list was reassigned above, but its first entry is still the MText, since the model store
  // still adds nothing ahead of it.
  write_json(w, list[0]);
  EXPECT_EQ(out, R"({"handle":"2A","scales":[{"name":"1:1","paperUnits":1.0,"drawingUnits":1.0}]})");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
