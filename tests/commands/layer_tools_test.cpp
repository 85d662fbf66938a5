// The layer tools: isolate and unisolate, freeze, off, lock and unlock by
// object, all on and all thawed, the previous layer table, layer match,
// change to the current layer and making an object's layer current; each
// refusal's text, one undo step per change, and the typed select-then-run
// forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

JsonValue json(std::string_view text) { return parse_json(text).value(); }

class LayerToolsTest : public ::testing::Test {
 protected:
  LayerToolsTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    for (const char* name : {"Walls", "Doors", "walls", "Text"}) d.layers.mut().push_back(doc::Layer::named(name));
    walls = add(d, "Walls");
    doors = add(d, "Doors");
    lower_walls = add(d, "walls");
    doc().undo.clear();
    doc().saved = doc().drawing;
  }
  static doc::Handle add(doc::Drawing& d, const char* layer) {
    doc::Common c;
    c.layer = layer;
    return d.add(doc::Space::model(), c, doc::Line{{0, 0, 0}, {1, 0, 0}}).value();
  }
  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() { return *s.drawing(); }
  const doc::Layer& layer(std::string_view name) {
    for (const doc::Layer& l : *drawing().layers) {
      if (l.name == name) return l;
    }
    ADD_FAILURE() << name;
    return drawing().layers->front();
  }
  std::string header(std::string_view var) { return drawing().header->str(var, "<none>"); }
  static std::string handles(std::initializer_list<doc::Handle> hs) {
    std::string out = R"({"handles": [)";
    for (const doc::Handle h : hs) out += (out.back() == '[' ? "\"" : ", \"") + h.hex() + "\"";
    return out + "]}";
  }
  std::string ok(std::string_view id, std::string_view params) {
    auto r = s.execute(id, json(params));
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : "error";
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = s.execute(id, json(params));
    EXPECT_EQ(doc().drawing, before) << id;
    EXPECT_EQ(doc().undo.size(), steps) << id;
    return r ? std::string("accepted") : r.error().display();
  }

  Session s;
  doc::Handle walls, doors, lower_walls;
};

TEST_F(LayerToolsTest, IsolateThenUnisolate) {
  // Picks in any order: the byte-first name becomes current; both case
  // spellings are kept.
  EXPECT_EQ(ok("layiso", handles({lower_walls, walls, doors})),
            R"({"message":"Layer(s) Doors, Walls, walls have been isolated."})");
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(header("CLAYER"), "Doors");
  EXPECT_FALSE(layer("0").on);
  EXPECT_FALSE(layer("Text").on);
  EXPECT_TRUE(layer("Walls").on && layer("walls").on && layer("Doors").on);
  EXPECT_EQ(header("KAVREL_LAYISO"), header("KAVREL_LAYERP"));

  // A second isolation overwrites the record; unisolating returns to the
  // table as it was after the first, and can be repeated.
  ok("layiso", handles({doors}));
  ok("layer.new", R"({"name": "Later"})");
  const std::vector<doc::Layer> after_first = [&] {
    auto layers = doc::parse_layers(header("KAVREL_LAYISO"));
    return layers ? *layers : std::vector<doc::Layer>{};
  }();
  EXPECT_EQ(ok("layuniso", "{}"), "null");
  // A layer made since the isolation stays, as it was.
  EXPECT_EQ(layer("Later"), doc::Layer::named("Later"));
  const auto without_later = [&] {
    std::vector<doc::Layer> out = *drawing().layers;
    std::erase_if(out, [](const doc::Layer& l) { return l.name == "Later"; });
    return out;
  };
  EXPECT_EQ(without_later(), after_first);
  EXPECT_FALSE(layer("Text").on);
  EXPECT_TRUE(layer("Walls").on);
  EXPECT_EQ(header("CLAYER"), "Doors");
  EXPECT_EQ(ok("layuniso", "{}"), "null");
  EXPECT_EQ(without_later(), after_first);
}

TEST_F(LayerToolsTest, Refusals) {
  struct Case {
    const char* id;
    const char* params;
    const char* message;
  };
  for (const Case& c : {
           Case{"layiso", "{}",
                "invalid parameters for `layiso`: select objects on the layers "
                "to isolate"},
           Case{"layuniso", "{}", "invalid parameters for `layuniso`: No isolated layers."},
           Case{"layerp", "{}", "invalid parameters for `layerp`: No previous layer state."},
           Case{"laymch", "{}", "invalid parameters for `laymch`: `layer` is required"},
           Case{"laymch", R"({"layer": "a/b"})", "invalid parameters for `laymch`: invalid name"},
           Case{"laymch", R"({"layer": "  "})", "invalid parameters for `laymch`: invalid name"},
           Case{"layfrz", "{}", "accepted"},
           Case{"layoff", R"({"handles": []})", "accepted"},
           Case{"laymcur", "{}", "invalid parameters for `laymcur`: select an object"},
       }) {
    EXPECT_EQ(refusal(c.id, c.params), c.message) << c.id;
  }
  // A snapshot that is not an array of layers counts as none.
  for (const char* text : {"", "{}", "[1]", "nonsense"}) {
    (*s.doc_mut())->header.mut().set_str("KAVREL_LAYERP", text);
    (*s.doc_mut())->header.mut().set_str("KAVREL_LAYISO", text);
    EXPECT_EQ(refusal("layerp", "{}"), "invalid parameters for `layerp`: No previous layer state.") << text;
    EXPECT_EQ(refusal("layuniso", "{}"), "invalid parameters for `layuniso`: No isolated layers.") << text;
  }
}

TEST_F(LayerToolsTest, FreezeOffLockUnlockByObject) {
  ok("layer.current", R"({"name": "Walls"})");
  s.set_selection({walls, doors});
  const std::size_t steps = doc().undo.size();
  // The current layer is named but stays thawed; the selection is used and
  // cleared; the previous state is recorded.
  EXPECT_EQ(ok("layfrz", "{}"), R"({"layers":["Doors","Walls"]})");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  EXPECT_TRUE(s.selection().empty());
  EXPECT_FALSE(layer("Walls").frozen);
  EXPECT_TRUE(layer("Doors").frozen);
  EXPECT_FALSE(layer("walls").frozen);  // the first match only
  auto snap = doc::parse_layers(header("KAVREL_LAYERP"));
  ASSERT_TRUE(snap);
  EXPECT_FALSE((*snap)[2].frozen);

  // The current layer may be turned off.
  EXPECT_EQ(ok("layoff", handles({walls})), R"({"layers":["Walls"]})");
  EXPECT_FALSE(layer("Walls").on);
  ok("laylck", handles({doors}));
  EXPECT_TRUE(layer("Doors").locked);
  ok("layulk", handles({doors}));
  EXPECT_FALSE(layer("Doors").locked);

  // All on and all thawed leave locks alone.
  ok("laylck", handles({doors}));
  EXPECT_EQ(ok("layon", "{}"), "null");
  EXPECT_TRUE(layer("Walls").on);
  EXPECT_EQ(ok("laythw", "{}"), "null");
  EXPECT_FALSE(layer("Doors").frozen);
  EXPECT_TRUE(layer("Doors").locked);
}

TEST_F(LayerToolsTest, PreviousLayerTable) {
  ok("layoff", handles({doors}));
  ok("layer.new", R"({"name": "Later"})");  // records no snapshot
  EXPECT_EQ(ok("layerp", "{}"), R"({"message":"Restored previous layer states."})");
  EXPECT_NE(drawing().layer("Later"), nullptr);  // made since: kept
  EXPECT_TRUE(layer("Doors").on);
  ok("layoff", handles({walls}));
  ok("layerp", "{}");
  ok("layerp", "{}");
  EXPECT_TRUE(layer("Walls").on);
  EXPECT_TRUE(layer("Doors").on);

  // The current layer's thaw is already in the snapshot.
  ok("layfrz", handles({doors}));
  ok("layer.current", R"({"name": "Doors"})");
  ok("layerp", "{}");
  EXPECT_FALSE(layer("Doors").frozen);

  // Missing keys take the default layer's values; a saved layer that no
  // longer exists is not brought back.
  ok("layer.current", R"({"name": "Text"})");
  (*s.doc_mut())->header.mut().set_str("KAVREL_LAYERP",
                                       R"([{"name": "Only", "on": false}, {"name": "Doors", "on": false, "extra": 1}, )"
                                       R"({"name": "TEXT", "frozen": true, "color": {"kind": "index", "value": 3}}])");
  const std::size_t count = drawing().layers->size();
  ok("layerp", "{}");
  ASSERT_EQ(drawing().layers->size(), count);
  EXPECT_EQ(drawing().layer("Only"), nullptr);
  EXPECT_EQ(layer("Doors").color, doc::Layer().color);
  EXPECT_FALSE(layer("Doors").on);
  // The current layer keeps its spelling and stays thawed.
  EXPECT_EQ(layer("Text").color, doc::Color::from_index(3));
  EXPECT_FALSE(layer("Text").frozen);
}

TEST_F(LayerToolsTest, MatchAndChangeToCurrent) {
  EXPECT_EQ(ok("laymch", handles({walls, doors}).insert(1, R"("layer": "New", )")), R"({"changed":2})");
  EXPECT_EQ(layer("New"), doc::Layer::named("New"));
  EXPECT_EQ(drawing().entity(walls)->common.layer, "New");
  EXPECT_EQ(drawing().entity(doors)->common.layer, "New");

  ok("layer.current", R"({"name": "Text"})");
  EXPECT_EQ(ok("laycur", handles({walls})), R"({"changed":1})");
  EXPECT_EQ(drawing().entity(walls)->common.layer, "Text");
  EXPECT_EQ(ok("laycur", "{}"), R"({"changed":0})");
  EXPECT_EQ(ok("laymch", R"({"layer": "X"})"), R"({"changed":0})");
  EXPECT_NE(drawing().layer("X"), nullptr);  // created all the same

  // A handle outside model space and the layouts changes nothing.
  const std::string bad = handles({doors, doc::Handle(0xFFFF)}).insert(1, R"("layer": "Z", )");
  EXPECT_NE(refusal("laymch", bad), "accepted");
  EXPECT_EQ(drawing().layer("Z"), nullptr);
}

TEST_F(LayerToolsTest, MakeObjectsLayerCurrent) {
  EXPECT_EQ(ok("laymcur", handles({walls, doors})), R"({"message":"Doors is now the current layer."})");
  EXPECT_EQ(header("CLAYER"), "Doors");
  const std::size_t steps = doc().undo.size();
  ok("laymcur", handles({doors}));
  EXPECT_EQ(doc().undo.size(), steps);
}

TEST_F(LayerToolsTest, TypedSelectThenRun) {
  ASSERT_TRUE(s.cmdline("LAYFRZ"));
  auto prompt = s.current_prompt();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text, "Select an object on the layer to be frozen");
  // The first pick that finds objects ends the selection.
  ASSERT_TRUE(s.feed(Input::selection({doors})));
  EXPECT_FALSE(s.running.has_value());
  EXPECT_TRUE(layer("Doors").frozen);

  ASSERT_TRUE(s.cmdline("laycur"));
  ASSERT_TRUE(s.feed(Input::selection({walls})));
  ASSERT_TRUE(s.feed(Input::enter()));
  EXPECT_FALSE(s.running.has_value());
  EXPECT_EQ(drawing().entity(walls)->common.layer, "0");
}

TEST_F(LayerToolsTest, TypedWithoutMachineRunsOnTheSelectionAndEchoes) {
  s.set_selection({walls});
  ASSERT_TRUE(s.cmdline("layiso"));
  EXPECT_FALSE(s.running.has_value());
  EXPECT_EQ(s.history.back(), "Layer(s) Walls have been isolated.");
  ASSERT_TRUE(s.cmdline("LAYERP"));
  EXPECT_EQ(s.history.back(), "Restored previous layer states.");
  EXPECT_TRUE(layer("Text").on);
  ASSERT_TRUE(s.cmdline("layerstate.list"));
  EXPECT_EQ(s.history.back(), "No saved layer states.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
