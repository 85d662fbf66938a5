// Layer states: save replaces a state of exactly the same name and appends
// it, restore replaces matching layers record by record without re-creating
// deleted ones, list, delete and rename with their refusals.
#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Runs the layer state commands with JSON parameters through a Session and compares their results,
// the order of the states and the layers left behind. Calls that should succeed go through ok(),
// which returns the result as JSON text; calls that should fail go through refusal(), which also
// checks that nothing changed. Within a test each step builds on the states and layers left by the
// one before, so the calls can't be reordered.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

class LayerStatesTest : public ::testing::Test {
 protected:
  LayerStatesTest() { s.new_drawing(/*metric=*/false); }
  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() { return *s.drawing(); }
  // A failure is recorded with its message but does not stop the test. The "error" returned then
  // makes any comparison with the expected text fail as well.
  std::string ok(std::string_view id, std::string_view params) {
    auto r = s.execute(id, json(params));
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : "error";
  }
  // Returns the error text for the caller to compare. If the command goes through, the result is
  // "accepted", which matches no expected message, so a missing refusal shows up.
  std::string refusal(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = s.execute(id, json(params));
    EXPECT_EQ(doc().drawing, before) << id;
    EXPECT_EQ(doc().undo.size(), steps) << id;
    return r ? std::string("accepted") : r.error().display();
  }
  // Joins the names in stored order, so a single comparison covers order, spelling and count.
  std::string names() {
    std::string out;
    for (const doc::LayerState& st : *drawing().layer_states) out += st.name + ";";
    return out;
  }

  Session s;
};

TEST_F(LayerStatesTest, SaveListDeleteRename) {
  EXPECT_EQ(ok("layerstate.list", "{}"), R"({"message":"No saved layer states.","states":[]})");
  ok("layerstate.save", R"({"name": "A"})");
  ok("layerstate.save", R"({"name": "B"})");
  ok("layer.new", R"({"name": "Walls"})");
  // Saving an existing name removes the old state and appends the new one: "A;B;" becomes "B;A;".
  // The lower-case "a" is a different name and is added after them.
  ok("layerstate.save", R"({"name": "A"})");  // replaced, now last
  ok("layerstate.save", R"({"name": "a"})");  // case counts
  EXPECT_EQ(names(), "B;A;a;");
  // B was saved with only "0" and "Defpoints", so it has 2 layers. Both A and a were saved after
  // Walls was made and have 3.
  EXPECT_EQ(ok("layerstate.list", "{}"),
            R"({"message":"B, A, a","states":[{"layers":2,"name":"B"},{"layers":3,"name":"A"},)"
            R"({"layers":3,"name":"a"}]})");

  // The new name is trimmed, and the state keeps its place in the list.
  ok("layerstate.rename", R"({"from": "B", "to": "  Plan  "})");
  EXPECT_EQ(names(), "Plan;A;a;");
  ok("layerstate.delete", R"({"name": "a"})");
  EXPECT_EQ(names(), "Plan;A;");

  // 256 characters are too long for a state name.
  const std::string long_name(256, 'x');
  struct Case {
    std::string id, params, message;
  };
  // When these run the states are "Plan" and "A". "plan" and "PLAN" find nothing because case
  // counts, and " A " trims to the state's own name, which is refused as already taken.
  for (const Case& c : {
           Case{"layerstate.save", "{}", "invalid parameters for `layerstate.save`: `name` is required"},
           Case{"layerstate.restore", "{}", "invalid parameters for `layerstate.restore`: `name` is required"},
           Case{"layerstate.restore", R"({"name": "plan"})",
                "invalid parameters for `layerstate.restore`: no such layer state"},
           Case{"layerstate.delete", R"({"name": "PLAN"})",
                "invalid parameters for `layerstate.delete`: no such layer state"},
           Case{"layerstate.rename", R"({"to": "X"})",
                "invalid parameters for `layerstate.rename`: `from` is required"},
           Case{"layerstate.rename", R"({"from": "A"})",
                "invalid parameters for `layerstate.rename`: `to` is required"},
           Case{"layerstate.rename", R"({"from": "A", "to": "a/b"})",
                "invalid parameters for `layerstate.rename`: invalid name"},
           Case{"layerstate.rename", R"({"from": "A", "to": "a,b"})",
                "invalid parameters for `layerstate.rename`: invalid name"},
           Case{"layerstate.rename", R"({"from": "A", "to": "   "})",
                "invalid parameters for `layerstate.rename`: invalid name"},
           Case{"layerstate.rename", R"({"from": "A", "to": ")" + long_name + R"("})",
                "invalid parameters for `layerstate.rename`: invalid name"},
           Case{"layerstate.rename", R"({"from": "A", "to": " A "})",
                "invalid parameters for `layerstate.rename`: layer state `A` already exists"},
           Case{"layerstate.rename", R"({"from": "Nope", "to": "New"})",
                "invalid parameters for `layerstate.rename`: no such layer state"},
       }) {
    EXPECT_EQ(refusal(c.id, c.params), c.message) << c.params;
  }
}

TEST_F(LayerStatesTest, RestoreReplacesMatchingLayersOnly) {
  ok("layer.new", R"({"name": "Walls"})");
  ok("layer.new", R"({"name": "Doors"})");
  ok("layer.new", R"({"name": "Gone"})");
  ok("layerstate.save", R"({"name": "S"})");
  // Layer names match a state's records whatever their case, so WALLS is still found. Its whole
  // record is replaced, which brings back both the spelling "Walls" and the on flag.
  ok("layer.set", R"({"name": "Walls", "on": false, "newName": "WALLS"})");  // spelling only
  // Under its new name this layer matches no record, so the restore leaves it alone and does not
  // bring Doors back.
  ok("layer.set", R"({"name": "Doors", "newName": "Portals"})");
  ok("layer.delete", R"({"name": "Gone"})");
  ok("layer.new", R"({"name": "Later", "color": 3})");
  ok("layer.current", R"({"name": "Later"})");
  // Read after the setup commands and just before the restore, which must not change it.
  const std::string layerp = drawing().header->str("KAVREL_LAYERP", "");
  const std::size_t steps = doc().undo.size();
  EXPECT_EQ(ok("layerstate.restore", R"({"name": "S"})"), "null");
  // However many layers are replaced, the restore is one undo step.
  EXPECT_EQ(doc().undo.size(), steps + 1);

  std::string order;
  for (const doc::Layer& l : *drawing().layers) order += l.name + ";";
  // Gone is not made again, and Later, which the state does not know, keeps its place, its colour
  // and its role as current layer.
  EXPECT_EQ(order, "0;Defpoints;Walls;Portals;Later;");
  EXPECT_TRUE(drawing().layer("Walls")->on);
  EXPECT_EQ(drawing().layer("Later")->color, doc::Color::from_index(3));
  EXPECT_EQ(drawing().header->str("CLAYER", ""), "Later");
  EXPECT_EQ(drawing().header->str("KAVREL_LAYERP", ""), layerp);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
