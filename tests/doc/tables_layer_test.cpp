// Layer and layer-state records: defaults, the JSON text form and its reader,
// saving and restoring states.
#include "doc/layer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base/json.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Layer, NamedTakesEveryDefault) {
  const Layer walls = Layer::named("Walls");
  EXPECT_EQ(walls.name, "Walls");
  EXPECT_EQ(walls.color, Color::from_index(7));
  EXPECT_EQ(walls.linetype, "Continuous");
  EXPECT_EQ(walls.lineweight, Lineweight::default_weight());
  EXPECT_TRUE(walls.on);
  EXPECT_FALSE(walls.frozen);
  EXPECT_FALSE(walls.locked);
  EXPECT_TRUE(walls.plot);
  EXPECT_EQ(walls.transparency, 0);
  EXPECT_EQ(walls.description, "");
  EXPECT_EQ(walls.plot_style, "Normal");
  EXPECT_FALSE(walls.vp_freeze_new);
  // The name is the only thing that separates a named layer from a default one: renamed to "0",
  // the record equals Layer{}.
  Layer renamed = walls;
  renamed.name = "0";
  EXPECT_EQ(renamed, Layer{});
}

TEST(Layer, WritesTwelveKeysInFieldOrder) {
  // The whole text is compared, so a new field, another order or another default shows up here.
  // The default lineweight is written as a plain string, while a numeric one takes the object form
  // {"mm100":25}.
  EXPECT_EQ(to_json_text(Layer{}),
            R"({"name":"0","color":{"kind":"index","value":7},"linetype":"Continuous","lineweight":"default",)"
            R"("on":true,"frozen":false,"locked":false,"plot":true,"transparency":0,"description":"",)"
            R"("plotStyle":"Normal","vpFreezeNew":false})");
}

TEST(Layer, ReaderCases) {
  Layer frozen;
  frozen.frozen = true;
  Layer walls = Layer::named("Walls");
  walls.transparency = 255;
  walls.lineweight = Lineweight::mm100(25);
  using Want = std::variant<Layer, std::string>;
  // Missing keys keep their defaults, and unknown ones, including "NAME" in capitals, are skipped.
  // Known keys are strict: no rounding, and no number or string for a flag. A repeated key fails
  // as soon as it is read, before its value: column 18 is the closing quote of the second "name".
  const std::pair<const char*, Want> cases[] = {
      {"{}", Layer{}},
      {R"({"frozen":true})", frozen},
      {R"({"NAME":"Walls","colour":1})", Layer{}},
      {R"({"name":"Walls","transparency":255,"lineweight":{"mm100":25}})", walls},
      {R"(["Walls"])", Layer::named("Walls")},
      {R"({"transparency":300})", "invalid value: integer `300`, expected u8 at line 1 column 19"},
      {R"({"transparency":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 18"},
      {R"({"transparency":12.5})", "invalid type: floating point `12.5`, expected u8 at line 1 column 20"},
      {R"({"on":1})", "invalid type: integer `1`, expected a boolean at line 1 column 7"},
      {R"({"on":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 12"},
      {R"({"name":"A","name":"B"})", "duplicate field `name` at line 1 column 18"},
      {R"("0")", "invalid type: string \"0\", expected struct Layer at line 1 column 3"},
  };
  for (const auto& [text, want] : cases) {
    auto got = read_json_text(text, read_layer);
    // A null pointer means the row expects an error.
    if (const auto* layer = std::get_if<Layer>(&want)) {
      ASSERT_TRUE(got.has_value()) << text << ": " << got.error().what();
      EXPECT_EQ(*got, *layer) << text;
    } else {
      ASSERT_FALSE(got.has_value()) << text;
      EXPECT_EQ(got.error().what(), std::get<std::string>(want)) << text;
    }
  }
}

TEST(Layer, ListRoundTripsAndFirstBadElementFailsTheList) {
  // The quotes and the line break need escaping and the name has letters outside ASCII, so the
  // round trip covers string handling as well as the fields.
  Layer odd = Layer::named("Ünïcode \"q\"");
  odd.color = Color::from_rgb({1, 2, 3});
  odd.lineweight = Lineweight::by_block();
  odd.description = "line\nbreak";
  odd.vp_freeze_new = true;
  const std::vector<Layer> table = {Layer{}, odd};
  auto back = parse_layers(to_json_text(table));
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, table);
  // One bad element fails the whole list; the valid layer before it is not returned. Text after
  // the closing bracket fails it too.
  EXPECT_FALSE(parse_layers(R"([{}, {"on":null}])").has_value());
  EXPECT_FALSE(parse_layers(R"([{}] x)").has_value());
}

// Unlike a layer, a state has no defaults to fall back on: both name and layers must be present.
// An empty layers list counts as present.
TEST(LayerState, ReaderNeedsBothKeys) {
  auto missing = read_json_text(R"({"name":"plan"})", read_layer_state);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "missing field `layers`");
  auto empty = read_json_text(R"({"name":"plan","layers":[]})", read_layer_state);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->layers.empty());
  auto short_array = read_json_text(R"(["plan"])", read_layer_state);
  ASSERT_FALSE(short_array.has_value());
  EXPECT_EQ(short_array.error().message, "invalid length 1, expected struct LayerState with 2 elements");
  EXPECT_FALSE(read_json_text(R"({"name":"a","layers":[],"name":"b"})", read_layer_state).has_value());

  // The second state has no layers and a name starting with an asterisk; both must survive the
  // round trip.
  const std::vector<LayerState> states = {{"plan", {Layer{}, Layer::named("Walls")}}, {"*VIEW v", {}}};
  auto back = parse_layer_states(to_json_text(states));
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, states);
}

TEST(LayerState, SaveReplacesExactNameOnlyAndRestoreMatchesIgnoringCase) {
  std::vector<Layer> table = {Layer{}, Layer::named("WALLS"), Layer::named("Doors")};
  std::vector<LayerState> states;
  save_layer_state(states, "PLAN", table);
  // Saving compares names exactly, so "plan" does not replace "PLAN" and the two stand side by
  // side.
  save_layer_state(states, "plan", table);
  ASSERT_EQ(states.size(), 2u);
  table[2].frozen = true;
  save_layer_state(states, "PLAN", table);
  ASSERT_EQ(states.size(), 2u);
  // Saving "PLAN" again drops the old entry and appends the new one, so "plan" moves up to the
  // front. Code that holds an index into the list must not expect it to stay valid after a save.
  EXPECT_EQ(states[0].name, "plan");
  EXPECT_EQ(states[1].name, "PLAN");
  // The snapshot holds the table as it was at the second save, after Doors was frozen.
  EXPECT_TRUE(states[1].layers[2].frozen);

  Layer saved = Layer::named("Walls");
  saved.color = Color::from_index(1);
  // "Walls" matches the table's "WALLS" because restoring ignores case. "Gone" matches nothing and
  // is not added, so the table keeps its three layers.
  const LayerState state{"s", {saved, Layer::named("Gone")}};
  // restore_layer_state changes the table in place, so the comparison needs a copy taken first.
  // Layers the state does not mention keep their values, among them the frozen Doors.
  const std::vector<Layer> before = table;
  restore_layer_state(table, state);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1], saved);  // the whole record, the name as saved included
  EXPECT_EQ(table[0], before[0]);
  EXPECT_EQ(table[2], before[2]);

  // A state without layers changes nothing; it does not clear the table.
  restore_layer_state(table, LayerState{"empty", {}});
  EXPECT_EQ(table[1], saved);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
