// Parametric constraint records: names, labels, sub-part parsing, JSON forms
// and the strict readers.
#include "doc/constraint_records.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using Tag = ConstraintKind::Tag;

// Runs one reader over a JSON text through read_json_text. The result tests true and dereferences
// to the value on success, and otherwise carries an error with a message and a position.
template <class F>
auto read_text(std::string_view text, F f) {
  return read_json_text(text, f);
}

// Display names and JSON names are separate forms: Perpendicular is written in lower case as JSON,
// and only the horizontal distance, not the aligned one, has "Distance" in its display name.
TEST(ConstraintKind, DisplayNames) {
  EXPECT_EQ(ConstraintKind(Tag::Coincident).name(), "Coincident");
  EXPECT_EQ(ConstraintKind(Tag::Diameter).name(), "Diameter");
  EXPECT_EQ(ConstraintKind::distance(DistAxis::Aligned).name(), "Aligned");
  EXPECT_EQ(ConstraintKind::distance(DistAxis::Horizontal).name(), "HorizontalDistance");
  // A distance also carries an axis, so it is written as an object with one key; a kind without an
  // axis is a bare string.
  EXPECT_EQ(to_json_text(ConstraintKind::distance(DistAxis::Horizontal)), R"({"distance":"horizontal"})");
  EXPECT_EQ(to_json_text(ConstraintKind(Tag::Perpendicular)), R"("perpendicular")");
}

TEST(Sub, LabelsAndParse) {
  EXPECT_EQ(Sub::vertex(7).label(), "v7");
  EXPECT_EQ(Sub::segment(3).label(), "seg3");
  EXPECT_EQ(Sub(Sub::Kind::Center).label(), "center");
  struct Case {
    const char* text;
    std::optional<Sub> want;
  };
  // Parsing ignores case and outer spaces, and lets a space or a plus sign stand before the
  // number. Empty text means the default Sub, while a word that needs a number is refused without
  // one. Indices are 32 bits wide: 4294967295 is the largest accepted, and 4294967296 is refused
  // rather than wrapped to 0.
  const Case cases[] = {
      {" CENTRE ", Sub(Sub::Kind::Center)},
      {"", Sub()},
      {"object", Sub()},
      {"e", Sub(Sub::Kind::End)},
      {"Midpoint", Sub(Sub::Kind::Mid)},
      {"v+7", Sub::vertex(7)},
      {"seg 0", Sub::segment(0)},
      {"vertex 12", Sub::vertex(12)},
      {"Vertex12", Sub::vertex(12)},
      {"SEG 3", Sub::segment(3)},
      {"segment4294967295", Sub::segment(4294967295u)},
      {"v", std::nullopt},
      {"vertex", std::nullopt},
      {"seg", std::nullopt},
      {"v-1", std::nullopt},
      {"vertex 1.5", std::nullopt},
      {"seg4294967296", std::nullopt},
      {"vertexx1", std::nullopt},  // never re-read as "v" + "ertexx1"
      {"segments1", std::nullopt},
      {"x1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Sub::parse(c.text), c.want) << c.text;
}

TEST(Sub, ReadingRules) {
  struct Case {
    const char* text;
    std::optional<Sub> want;  // none: refused
  };
  // Vertex and segment need an index; for the kinds without one it must be absent or null. Unknown
  // keys are skipped, but a repeated key is refused even when both values agree. The array form
  // goes by position and needs both items, so ["end"] fails where {"kind":"end"} passes.
  const Case cases[] = {
      {R"({"kind":"mid","index":null})", Sub(Sub::Kind::Mid)},
      {R"({"kind":"mid"})", Sub(Sub::Kind::Mid)},
      {R"({"kind":"mid","index":3})", std::nullopt},
      {R"({"kind":"segment"})", std::nullopt},
      {R"({"index":2,"kind":"vertex"})", Sub::vertex(2)},
      {R"({"index":-2,"kind":"vertex"})", std::nullopt},
      {R"({"kind":"vertex","index":4294967296})", std::nullopt},
      {R"({"kind":"corner"})", std::nullopt},
      {R"(["vertex",5])", Sub::vertex(5)},
      {R"(["end",null])", Sub(Sub::Kind::End)},
      {R"(["end"])", std::nullopt},
      {R"({"kind":"end","kind":"end"})", std::nullopt},
      {R"({"kind":"end","other":[1,2]})", Sub(Sub::Kind::End)},
  };
  for (const auto& c : cases) {
    auto got = read_text(c.text, read_sub);
    if (c.want) {
      // A failed ASSERT leaves the test here, so the next line never dereferences a result that
      // holds no value.
      ASSERT_TRUE(got) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
  // The writer puts kind before index whatever order was read, and leaves index out for a kind
  // that has none.
  EXPECT_EQ(to_json_text(Sub::vertex(2)), R"({"kind":"vertex","index":2})");
  EXPECT_EQ(to_json_text(Sub(Sub::Kind::End)), R"({"kind":"end"})");
}

TEST(GeomRef, HandleIsAPlainInteger) {
  auto g = read_text(R"({"handle":77})", read_geom_ref);
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, (GeomRef{Handle(77), Sub()}));
  // "4D" is 77 in hexadecimal, yet it is refused: in JSON a handle is a number, never hex text.
  EXPECT_FALSE(read_text(R"({"handle":"4D"})", read_geom_ref));
  EXPECT_FALSE(read_text(R"({"handle":1.5})", read_geom_ref));
  EXPECT_FALSE(read_text(R"({"handle":-1})", read_geom_ref));
  auto missing = read_text(R"({"sub":{"kind":"end"}})", read_geom_ref);
  ASSERT_FALSE(missing);
  // The message field holds the bare text; what() is the form that adds the line and column.
  EXPECT_EQ(missing.error().message, "missing field `handle`");
}

TEST(Constraint, RoundTripKeepsKeyOrder) {
  // The keys come in a shuffled order and without name and expr, which read as empty strings;
  // writing then restores the fixed order and includes both.
  auto c = read_text(R"({"refs":[],"kind":{"distance":"vertical"},"id":3})", read_constraint);
  ASSERT_TRUE(c) << c.error().what();
  EXPECT_EQ(c->id, 3u);
  EXPECT_EQ(c->kind, ConstraintKind::distance(DistAxis::Vertical));
  EXPECT_TRUE(c->name.empty());
  EXPECT_TRUE(c->expr.empty());
  EXPECT_EQ(to_json_text(*c), R"({"id":3,"kind":{"distance":"vertical"},"refs":[],"name":"","expr":""})");

  const Constraint full{9, ConstraintKind(Tag::Tangent),
                        {GeomRef{Handle(0x2A), Sub::segment(1)}, GeomRef{Handle(256), Sub(Sub::Kind::Start)}},
                        "t1", "d1*2"};
  const std::string text = to_json_text(full);
  EXPECT_EQ(text,
            R"({"id":9,"kind":"tangent","refs":[{"handle":42,"sub":{"kind":"segment","index":1}},)"
            R"({"handle":256,"sub":{"kind":"start"}}],"name":"t1","expr":"d1*2"})");
  auto back = read_text(text, read_constraint);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
  // The value tree has sorted keys and reads back the same.
  const JsonValue tree = to_json_value(full);
  EXPECT_EQ(to_json(tree),
            R"({"expr":"d1*2","id":9,"kind":"tangent","name":"t1","refs":[{"handle":42,"sub":)"
            R"({"index":1,"kind":"segment"}},{"handle":256,"sub":{"kind":"start"}}]})");
  auto from_tree = read_json_value(tree, read_constraint);
  ASSERT_TRUE(from_tree);
  EXPECT_EQ(*from_tree, full);
  // Array form in key order, trailing defaults left off.
  auto arr = read_text(R"([4,"fix",[[5]]])", read_constraint);
  // The id is 4, the kind is fix, and refs holds one reference, itself in array form with handle 5
  // and its sub left off.
  ASSERT_TRUE(arr) << arr.error().what();
  EXPECT_EQ(arr->refs.at(0).handle, Handle(5));
  // refs has no default, so an array that stops before it is refused.
  EXPECT_FALSE(read_text(R"([4,"fix"])", read_constraint));
}

TEST(Constraint, RefusesWithPosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"{\"id\":1,\n\"kind\":\"fix\",\"refs\":[],\"id\":2}", "duplicate field `id` at line 2 column 27"},
      {R"({"kind":"fix","refs":[]})", "missing field `id` at line 1 column 24"},
      {R"({"id":1,"kind":"distance","refs":[]})", nullptr},
      {R"({"id":1,"kind":{"fix":"aligned"},"refs":[]})", nullptr},
      {R"({"id":1,"kind":{"distance":"diagonal"},"refs":[]})", nullptr},
      {R"({"id":1,"kind":"bend","refs":[]})", nullptr},
      {R"({"id":-1,"kind":"fix","refs":[]})", nullptr},
      {R"({"id":"1","kind":"fix","refs":[]})", nullptr},
  };
  for (const auto& c : cases) {
    auto got = read_text(c.text, read_constraint);
    ASSERT_FALSE(got) << c.text;
    EXPECT_TRUE(got.error().has_position()) << c.text;
    if (c.message != nullptr) {
      EXPECT_EQ(got.error().what(), c.message);
    }
  }
  auto unknown = read_text(R"({"id":1,"kind":"bend","refs":[]})", read_constraint);
  // The error for an unknown kind must name accepted kinds, here checked through one of them.
  EXPECT_NE(unknown.error().message.find("`coincident`"), std::string::npos) << unknown.error().message;
}

TEST(ParametricSettings, MissingKeysTakeDefaults) {
  auto s = read_text(R"({"infer":true,"unknown":5})", read_parametric_settings);
  ASSERT_TRUE(s);
  ParametricSettings want;
  want.infer = true;
  EXPECT_EQ(*s, want);
  EXPECT_EQ(want.auto_types.size(), 9u);
  // 256 is one more than eight bits hold; it must be refused, not cut down to 0.
  EXPECT_FALSE(read_text(R"({"barTransparency":256})", read_parametric_settings));
  // Pins the defaults and the key order. The automatic types are written by their capitalised
  // display names, unlike the lower-case kind of a constraint.
  EXPECT_EQ(to_json_text(ParametricSettings{}),
            R"({"infer":false,"distanceTolerance":0.05,"angleTolerance":1.0,"autoTypes":["Coincident",)"
            R"("Collinear","Parallel","Perpendicular","Horizontal","Vertical","Tangent","Concentric","Equal"],)"
            R"("barsVisible":true,"barExceptions":[],"dimsVisible":true,"dimExceptions":[],"barTransparency":50})");

  auto p = read_text("{}", read_parametric);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, Parametric{});
  Parametric full;
  full.parameters.push_back({"d1", "10", ""});
  full.settings.bar_exceptions = {Handle(300)};
  auto back = read_text(to_json_text(full), read_parametric);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
  // Settings may lack any key, but a parameter with nothing except its name is refused, and that
  // fails the whole read.
  EXPECT_FALSE(read_text(R"({"parameters":[{"name":"d1"}]})", read_parametric));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
