// The scripted layer commands: creating, changing, renaming, making current,
// deleting and listing layers, each refusal's exact message, and that a
// refusal or a no-op leaves no undo step while a change leaves exactly one.
#include "commands/layer/layer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Runs the layer commands with JSON text and compares the layer table, the exact error text and
// the undo count that come out. LayerJsonTest gives every test its own session with one new
// drawing; ok drives steps that must pass, refusal those that must fail, and run the calls whose
// answer matters. Objects, blocks and viewports are put straight into the drawing through doc_mut,
// and the next command has to deal with them. Results are read afresh through drawing() and
// layer() after a command. Malformed test JSON throws in json, so a typo can't pass as a refusal.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// GoogleTest makes a new object for every TEST_F, so no layer or undo step carries over between
// tests. Each starts with the layers 0 and Defpoints, and with 0 current.
class LayerJsonTest : public ::testing::Test {
 protected:
  LayerJsonTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    d.linetypes.mut().push_back(doc::Linetype{"DASHED", "Dashed", {}});
    // The edit above went round the commands. Pointing saved at the edited drawing keeps the two
    // equal at the start of each test.
    doc().saved = doc().drawing;
  }
  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() { return *s.drawing(); }
  // The reference leads into the current drawing; take it again after a command, which can put
  // another drawing in its place.
  const doc::Layer& layer(std::string_view name) {
    const doc::Layer* l = drawing().layer(name);
    EXPECT_NE(l, nullptr) << name;
    return *l;
  }
  std::expected<JsonValue, EngineError> run(std::string_view id, std::string_view params) {
    return s.execute(id, json(params));
  }
  // Requires a JSON null answer as well as success, so commands that return data go through run. A
  // failed ASSERT_TRUE ends this helper, not the test that called it.
  void ok(std::string_view id, std::string_view params) {
    auto r = run(id, params);
    ASSERT_TRUE(r) << params << ": " << r.error().display();
    EXPECT_TRUE(r->is_null());
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    // An accepted call yields a text that equals no expected message, so the caller's comparison
    // fails.
    return r ? std::string("accepted") : r.error().display();
  }

  Session s;
};

TEST_F(LayerJsonTest, NewLayerRefusals) {
  ok("layer.new", R"({"name": "Walls"})");
  // One more than the longest name allowed; 255 characters pass further down.
  const std::string long_name(256, 'a');
  struct Case {
    std::string params, message;
  };
  // Errors in the name or linetype carry the layer.new prefix, those in colour, lineweight and
  // plot style the layer prefix. The latter come with the usable name X, so refusal's check of the
  // drawing also shows that a bad property leaves no half-made layer behind.
  for (const Case& c : {
           Case{"{}", "invalid parameters for `layer.new`: `name` is required"},
           Case{R"({"name": 5})", "invalid parameters for `layer.new`: `name` is required"},
           Case{R"({"name": "a/b"})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": "a,b"})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": "a=b"})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": "a`b"})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": "   "})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": ""})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": ")" + long_name + R"("})", "invalid parameters for `layer.new`: invalid layer name"},
           Case{R"({"name": "WALLS"})", "invalid parameters for `layer.new`: layer `WALLS` already exists"},
           Case{R"({"name": "X", "linetype": "bylayer"})",
                "invalid parameters for `layer.new`: a layer linetype cannot be ByLayer or ByBlock"},
           Case{R"({"name": "X", "linetype": "Hidden"})",
                "invalid parameters for `layer.new`: linetype `Hidden` is not loaded (load it with LINETYPE)"},
           Case{R"({"name": "X", "color": 0})", "invalid parameters for `layer`: bad colour"},
           Case{R"({"name": "X", "lineweight": true})", "invalid parameters for `layer`: bad lineweight"},
           Case{R"({"name": "X", "plotStyle": "ByLayer"})",
                "invalid parameters for `layer`: a layer's plot style is a style name (such as Normal)"},
       }) {
    EXPECT_EQ(refusal("layer.new", c.params), c.message) << c.params;
  }
  EXPECT_EQ(drawing().layers->size(), 3u);  // 0, Defpoints, Walls
  // The longest name and one with blanks around it are valid and kept as given.
  ok("layer.new", R"({"name": ")" + std::string(255, 'b') + R"("})");
  ok("layer.new", R"({"name": " spaced "})");
  EXPECT_EQ(drawing().layers->back().name, " spaced ");
  // Walls, the 255-character name and the spaced one; the refusals add none.
  EXPECT_EQ(doc().undo.size(), 3u);
}

TEST_F(LayerJsonTest, NewLayerWithProperties) {
  ok("layer.new",
     R"({"name": "A", "color": "red", "linetype": "dashed", "lineweight": "0.5mm", "frozen": true, "current": true})");
  const doc::Layer& a = layer("A");
  EXPECT_EQ(a.color, doc::Color::from_index(1));
  EXPECT_EQ(a.linetype, "DASHED");  // the table's spelling
  EXPECT_EQ(a.lineweight, doc::Lineweight::mm100(50));
  EXPECT_TRUE(a.frozen);  // frozen and current at once is allowed here
  EXPECT_EQ(commands::layer::current_name(drawing()), "A");
  // Creating the layer, setting its properties and making it current make up one step.
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(LayerJsonTest, ColourValues) {
  ok("layer.new", R"({"name": "C"})");
  struct Case {
    std::string_view value;
    std::string_view result;  // the stored colour's name, or the error
  };
  // A JSON number has to be a whole number from 1 to 255, written without a fraction: 7.0 is
  // refused although "7" as a string passes. The strings "0" and "ByLayer" do parse as colours and
  // are turned down afterwards, hence their different message. In hex, ff8000 is 255, 128 and 0.
  for (const Case& c : {
           Case{R"("7")", "White"},
           Case{"3", "Green"},
           Case{R"("10,20,30")", "10,20,30"},
           Case{R"("#ff8000")", "255,128,0"},
           Case{"7.0", "invalid parameters for `layer`: bad colour"},
           Case{"0", "invalid parameters for `layer`: bad colour"},
           Case{"256", "invalid parameters for `layer`: bad colour"},
           Case{"null", "invalid parameters for `layer`: bad colour"},
           Case{R"("nonsense")", "invalid parameters for `layer`: bad colour"},
           Case{R"("0")", "invalid parameters for `layer`: a layer colour must be an index or true colour"},
           Case{R"("ByLayer")", "invalid parameters for `layer`: a layer colour must be an index or true colour"},
       }) {
    auto r = run("layer.set", R"({"name": "C", "color": )" + std::string(c.value) + "}");
    EXPECT_EQ(r ? layer("C").color.name() : r.error().display(), c.result) << c.value;
  }
}

TEST_F(LayerJsonTest, LineweightValues) {
  struct Case {
    std::string_view value;
    std::string_view result;  // the stored lineweight's name, or empty for "bad lineweight"
  };
  // Millimetres are rounded to hundredths, 0.254 to 0.25 and 0.255 to 0.26, and held between 0.00
  // and 2.11. Words and the mm ending ignore case, and a repeated ending is dropped too. A blank
  // before mm is accepted, one after it is not. The string "nan" counts as a number and ends at
  // 0.00.
  for (const Case& c : {Case{"0.25", "0.25 mm"},     Case{R"("0.25mm")", "0.25 mm"}, Case{R"("0.25 mm")", "0.25 mm"},
                        Case{R"("0.25MM")", "0.25 mm"}, Case{R"("0.25mmmm")", "0.25 mm"}, Case{"0.254", "0.25 mm"},
                        Case{"0.255", "0.26 mm"},     Case{"3", "2.11 mm"},           Case{"-1", "0.00 mm"},
                        Case{R"("nan")", "0.00 mm"},   Case{R"("DeFault")", "Default"}, Case{R"("bylayer")", "ByLayer"},
                        Case{R"("0.25mm ")", ""},      Case{"null", ""},             Case{R"("thin")", ""}}) {
    const auto lw = commands::layer::parse_lw(json(c.value));
    EXPECT_EQ(lw ? lw->name() : std::string(), c.result) << c.value;
  }
  ok("layer.new", R"({"name": "L"})");
  // The parser's empty answer for null becomes this refusal once it goes through a command.
  EXPECT_EQ(refusal("layer.set", R"({"name": "L", "lineweight": null})"),
            "invalid parameters for `layer`: bad lineweight");
}

TEST_F(LayerJsonTest, TransparencyPlotStyleAndFlags) {
  ok("layer.new", R"({"name": "T", "transparency": 95})");
  // 95 is held down to the upper limit of 90.
  EXPECT_EQ(layer("T").transparency, 90);
  // A negative number, a fraction and a string are passed over without an error: ok still succeeds
  // and the 90 stays. Bad colours and lineweights, in contrast, are refused.
  for (const std::string_view ignored : {"-5", "12.5", R"("50")"}) {
    ok("layer.set", R"({"name": "T", "transparency": )" + std::string(ignored) + "}");
    EXPECT_EQ(layer("T").transparency, 90) << ignored;
  }
  // Finds T by its lower-case name, and the blanks around the plot style are cut off.
  ok("layer.set", R"({"name": "t", "plotStyle": "  Normal  ", "on": false, "locked": true, "plot": false,
                      "description": "walls", "newVpFreeze": true})");
  const doc::Layer& t = layer("T");
  EXPECT_EQ(t.plot_style, "Normal");
  EXPECT_FALSE(t.on);
  EXPECT_TRUE(t.locked);
  EXPECT_FALSE(t.plot);
  EXPECT_EQ(t.description, "walls");
  EXPECT_TRUE(t.vp_freeze_new);
  ok("layer.set", R"({"name": "T", "plotStyle": ")" + std::string(300, 'p') + R"("})");
  // An overlong plot style is cut to 255 characters, where an overlong layer name is refused.
  EXPECT_EQ(layer("T").plot_style, std::string(255, 'p'));
  // Blanks are trimmed before the test for an empty name, so three blanks are refused like none.
  for (const std::string_view bad : {R"("")", R"("   ")", R"("ByBlock")"}) {
    EXPECT_EQ(refusal("layer.set", R"({"name": "T", "plotStyle": )" + std::string(bad) + "}"),
              "invalid parameters for `layer`: a layer's plot style is a style name (such as Normal)");
  }
}

TEST_F(LayerJsonTest, SetRefusalsAndNoOps) {
  ok("layer.new", R"({"name": "A"})");
  ok("layer.new", R"({"name": "B"})");
  struct Case {
    std::string_view params, message;
  };
  // Layer 0 is current in a new drawing, which is why freezing it is refused here. Names are
  // matched without regard to case: DEFPOINTS is protected like Defpoints, and A can't become b
  // because B exists.
  for (const Case& c : {
           Case{R"({"on": false})", "invalid parameters for `layer.set`: `name` is required"},
           Case{R"({"name": "Nope"})", "invalid parameters for `layer.set`: no layer `Nope`"},
           Case{R"({"name": "0", "frozen": true})", "invalid parameters for `layer.set`: cannot freeze the current layer"},
           Case{R"({"name": "0", "newName": "Z"})", "invalid parameters for `layer.set`: cannot rename layer 0 or Defpoints"},
           Case{R"({"name": "DEFPOINTS", "newName": "Z"})",
                "invalid parameters for `layer.set`: cannot rename layer 0 or Defpoints"},
           Case{R"({"name": "A", "newName": "b"})", "invalid parameters for `layer.set`: layer `b` already exists"},
           Case{R"({"name": "A", "newName": "x;y"})", "invalid parameters for `layer.set`: invalid layer name"},
           Case{R"({"name": "A", "linetype": "ByBlock"})",
                "invalid parameters for `layer.set`: a layer linetype cannot be ByLayer or ByBlock"},
       }) {
    EXPECT_EQ(refusal("layer.set", c.params), c.message) << c.params;
  }
  // Nothing to change: accepted without an undo step.
  const std::size_t steps = doc().undo.size();
  ok("layer.set", R"({"name": "a", "on": true})");
  ok("layer.set", R"({"name": "A", "newName": "A"})");
  ok("layer.set", R"({"name": "0", "frozen": false})");
  EXPECT_EQ(doc().undo.size(), steps);
  // A name made of two zeros is an ordinary layer; a case change is a rename.
  ok("layer.new", R"({"name": "00"})");
  ok("layer.set", R"({"name": "00", "newName": "Zeros"})");
  // The check for a taken name has to skip the layer itself, since a equals A when case is
  // ignored.
  ok("layer.set", R"({"name": "A", "newName": "a"})");
  EXPECT_EQ(layer("A").name, "a");
}

TEST_F(LayerJsonTest, RenameFollowsObjectsViewportsAndTheCurrentLayer) {
  ok("layer.new", R"({"name": "Old", "current": true})");
  ok("layer.new", R"({"name": "Other"})");
  doc::Drawing& d = **s.doc_mut();
  doc::Common on_old;
  on_old.layer = "OLD";  // other letter case
  doc::Common on_other;
  on_other.layer = "Other";
  // Old is used in model space, on a paper layout, in a viewport and inside a block. Other stands
  // next to it in model space and in the viewport to show that unrelated entries stay.
  const auto model_line = d.add(doc::Space::model(), on_old, doc::Line{{0, 0, 0}, {1, 0, 0}}).value();
  const auto other_line = d.add(doc::Space::model(), on_other, doc::Line{{0, 0, 0}, {1, 0, 0}}).value();
  const auto paper_line = d.add(doc::Space::paper("Layout2"), on_old, doc::Line{{0, 0, 0}, {1, 0, 0}}).value();
  doc::Viewport vp;
  vp.frozen_layers = {"Other", "old"};
  vp.layer_colors = {{"Old", doc::Color::from_index(3)}, {"Other", doc::Color::from_index(4)}};
  const auto viewport = d.add(doc::Space::paper("Layout1"), doc::Common{}, vp).value();
  doc::Block b = doc::Block::named("Part");
  // The handle is set by hand because the entity goes into the block directly and not through
  // d.add; the same number finds it again after the rename.
  b.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 1, 0}}, on_old, doc::Handle(0x9000)});
  d.blocks.mut().emplace("Part", make_cow<doc::Block>(std::move(b)));
  doc().saved = doc().drawing;
  // Kept to show that the command works on a copy: the lines of this drawing must still say OLD
  // afterwards.
  const SharedDrawing before = doc().drawing;
  const std::size_t steps = doc().undo.size();

  ok("layer.set", R"({"name": "old", "newName": "New", "color": 5})");
  // The rename, the references that follow it and the new colour are one step.
  EXPECT_EQ(doc().undo.size(), steps + 1);
  // Read from the session again, not through d, which refers to the drawing as it was before the
  // command.
  const doc::Drawing& r = drawing();
  EXPECT_EQ(r.layer("New")->color, doc::Color::from_index(5));
  EXPECT_EQ(r.layer("Old"), nullptr);
  EXPECT_EQ(r.entity(model_line)->common.layer, "New");
  EXPECT_EQ(r.entity(paper_line)->common.layer, "New");
  EXPECT_EQ(r.entity(other_line)->common.layer, "Other");
  EXPECT_EQ(r.block("Part")->entities.get(doc::Handle(0x9000))->common.layer, "New");
  const auto* w = r.entity(viewport)->kind.get_if<doc::Viewport>();
  EXPECT_EQ(w->frozen_layers, (std::vector<std::string>{"Other", "New"}));
  ASSERT_EQ(w->layer_colors.size(), 2u);
  EXPECT_EQ(w->layer_colors[0].first, "New");
  EXPECT_EQ(w->layer_colors[1].first, "Other");
  EXPECT_EQ(commands::layer::current_name(r), "New");
  // The old drawing (the undo step) is untouched, and undo brings it back.
  EXPECT_EQ(before->entity(model_line)->common.layer, "OLD");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(doc().drawing, before);
}

// Every saved copy of the layer table follows a rename: layer states, a
// named view's snapshot, the previous and the isolation records; restoring
// each later finds its layer, also after a save and reopen.
TEST_F(LayerJsonTest, RenameReachesEverySavedCopyOfTheTable) {
  ok("layer.new", R"({"name": "Old"})");
  doc::Common on_old;
  on_old.layer = "Old";
  const doc::Handle line = (**s.doc_mut()).add(doc::Space::model(), on_old, doc::Line{{0, 0, 0}, {1, 0, 0}}).value();
  ok("layerstate.save", R"({"name": "S"})");
  ASSERT_TRUE(run("view", R"({"option": "save", "name": "Plan"})"));
  ASSERT_TRUE(run("layiso", "{\"handles\": [\"" + line.hex() + "\"]}"));  // previous and isolation records
  // Recolours the layer after the records were taken, so they hold colour 7 while the table holds
  // 3. The rename must change the name in the records and leave that 7 in place.
  ok("layer.set", R"({"name": "Old", "on": true, "color": 3})");
  ok("layer.set", R"({"name": "old", "newName": "New"})");

  // Joins the names in table order, so a missing, doubled or moved layer shows up as well as an
  // old name.
  const auto saved_names = [](const std::vector<doc::Layer>& layers) {
    std::string out;
    for (const doc::Layer& l : layers) out += l.name + ";";
    return out;
  };
  const auto check = [&](const doc::Drawing& d, const char* when) {
    // One is S, the other the snapshot that saving the view Plan added.
    ASSERT_EQ(d.layer_states->size(), 2u) << when;
    for (const doc::LayerState& st : *d.layer_states) EXPECT_EQ(saved_names(st.layers), "0;Defpoints;New;") << st.name << when;
    // These two records are kept as text in header variables; parse_layers turns them back into
    // layers.
    for (const char* var : {"KAVREL_LAYERP", "KAVREL_LAYISO"}) {
      auto snap = doc::parse_layers(d.header->str(var, ""));
      ASSERT_TRUE(snap) << var << when;
      EXPECT_EQ(saved_names(*snap), "0;Defpoints;New;") << var << when;
    }
  };
  check(drawing(), "");
  // Writes and reads a DXF in memory; the new names must be in what is written, not just in the
  // session.
  auto bytes = io::write_with(drawing(), "renamed.dxf", io::SaveAs{});
  ASSERT_TRUE(bytes) << bytes.error().display();
  auto back = io::read(*bytes, "renamed.dxf");
  ASSERT_TRUE(back) << back.error().display();
  check(*back, " after reopening");

  // Restoring each record reaches the renamed layer (its colour was 7 then).
  for (const auto& [id, params] : {std::pair{"layerstate.restore", R"({"name": "S"})"},
                                   std::pair{"view", R"({"option": "restore", "name": "Plan"})"},
                                   std::pair{"layerp", "{}"}, std::pair{"layuniso", "{}"}}) {
    // Sets the colour to 3 before each restore, so that getting 7 proves this restore reached New.
    // A record still naming Old would leave the 3.
    ok("layer.set", R"({"name": "New", "color": 3})");
    ASSERT_TRUE(run(id, params)) << id;
    EXPECT_EQ(layer("New").color, doc::Color::from_index(7)) << id;
  }
}

TEST_F(LayerJsonTest, MakeCurrentThawsAndRecordsThePreviousState) {
  ok("layer.new", R"({"name": "F", "frozen": true, "locked": true})");
  // Making a layer current thaws it but leaves the lock. In contrast, layer.new lets a layer be
  // frozen and current at once.
  ok("layer.current", R"({"name": "f"})");
  EXPECT_EQ(commands::layer::current_name(drawing()), "F");
  EXPECT_FALSE(layer("F").frozen);
  EXPECT_TRUE(layer("F").locked);
  const auto snapshot = doc::parse_layers(drawing().header->str("KAVREL_LAYERP", ""));
  ASSERT_TRUE(snapshot);
  // The record holds the whole table: 0, Defpoints and F.
  ASSERT_EQ(snapshot->size(), 3u);
  EXPECT_EQ(snapshot->back(), layer("F"));  // taken after the thaw
  // Again: nothing changes, no step.
  const std::size_t steps = doc().undo.size();
  ok("layer.current", R"({"name": "F"})");
  EXPECT_EQ(doc().undo.size(), steps);
  EXPECT_EQ(refusal("layer.current", R"({"name": "G"})"), "invalid parameters for `layer.current`: no layer `G`");
  EXPECT_EQ(refusal("layer.current", "{}"), "invalid parameters for `layer.current`: `name` is required");
  // The alias runs the same command.
  ASSERT_TRUE(s.cmdline(R"(clayer {"name": "0"})"));
  EXPECT_EQ(commands::layer::current_name(drawing()), "0");
}

TEST_F(LayerJsonTest, Delete) {
  ok("layer.new", R"({"name": "Used"})");
  ok("layer.new", R"({"name": "Free"})");
  ok("layer.new", R"({"name": "Cur", "current": true})");
  doc::Drawing& d = **s.doc_mut();
  doc::Common on_used;
  on_used.layer = "used";
  doc::Block b = doc::Block::named("Part");
  // The one object on Used sits inside a block definition, so the search for objects has to look
  // into blocks as well as the model and paper spaces.
  b.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 1, 0}}, on_used, doc::Handle(0x9000)});
  d.blocks.mut().emplace("Part", make_cow<doc::Block>(std::move(b)));
  doc::Viewport vp;
  // A viewport's mention of a layer does not count as use: Free can be deleted although the
  // viewport names it twice.
  vp.frozen_layers = {"FREE", "Used"};
  vp.layer_colors = {{"free", doc::Color::from_index(3)}};
  const auto viewport = d.add(doc::Space::paper("Layout1"), doc::Common{}, vp).value();

  struct Case {
    std::string_view params, message;
  };
  for (const Case& c : {
           Case{"{}", "invalid parameters for `layer.delete`: `name` is required"},
           Case{R"({"name": "0"})", "invalid parameters for `layer.delete`: cannot delete layer 0, Defpoints or the current layer"},
           Case{R"({"name": "defpoints"})", "invalid parameters for `layer.delete`: cannot delete layer 0, Defpoints or the current layer"},
           Case{R"({"name": "CUR"})", "invalid parameters for `layer.delete`: cannot delete layer 0, Defpoints or the current layer"},
           Case{R"({"name": "Used"})", "invalid parameters for `layer.delete`: layer has objects on it"},
       }) {
    EXPECT_EQ(refusal("layer.delete", c.params), c.message) << c.params;
  }
  const std::size_t steps = doc().undo.size();
  // Deleting a layer that does not exist is a success without effect, whereas layer.set and
  // layer.current refuse an unknown name.
  ok("layer.delete", R"({"name": "Missing"})");
  EXPECT_EQ(doc().undo.size(), steps);
  ok("layer.delete", R"({"name": "free"})");
  EXPECT_EQ(drawing().layer("Free"), nullptr);
  const auto* w = drawing().entity(viewport)->kind.get_if<doc::Viewport>();
  // The viewport's entries for Free go with the layer, whatever their letter case; left behind,
  // they would name a layer that is gone.
  EXPECT_EQ(w->frozen_layers, (std::vector<std::string>{"Used"}));
  EXPECT_TRUE(w->layer_colors.empty());
  EXPECT_EQ(doc().undo.size(), steps + 1);
}

TEST_F(LayerJsonTest, List) {
  ok("layer.new", R"({"name": "Walls", "color": "1", "lineweight": 0.3, "current": true})");
  ok("layer.new", R"({"name": "Empty", "color": "10,20,30"})");
  doc::Common c;
  c.layer = "WALLS";
  // WALLS differs from the table's Walls in case, yet the object makes that layer count as used.
  ASSERT_TRUE((*s.doc_mut())->add(doc::Space::model(), c, doc::Line{{0, 0, 0}, {1, 0, 0}}));
  (*s.doc_mut())->layer_states.mut().push_back(doc::LayerState{"Plan", {}});
  auto r = run("layer", "null");
  ASSERT_TRUE(r);
  const JsonArray& layers = *r->find("layers")->if_array();
  ASSERT_EQ(layers.size(), 4u);  // 0, Defpoints, Walls, Empty
  // Keys come out in alphabetical order. The lineweight 0.3 is shown with two decimals, and the
  // colour both by name and as hex.
  EXPECT_EQ(to_json(layers[2]),
            R"({"color":"Red","colorRgb":"#ff0000","current":true,"description":"","frozen":false,)"
            R"("linetype":"Continuous","lineweight":"0.30 mm","locked":false,"name":"Walls","newVpFreeze":false,)"
            R"("on":true,"plot":true,"plotStyle":"Normal","transparency":0,"used":true})");
  EXPECT_EQ(to_json(*layers[0].find("used")), "false");
  EXPECT_EQ(to_json(*layers[3].find("colorRgb")), R"("#0a141e")");
  EXPECT_EQ(to_json(*r->find("states")), R"(["Plan"])");
  // A session with no drawing open; the listing is called directly and must answer with an error.
  Session none;
  EXPECT_EQ(commands::layer::run_list(none, JsonValue(nullptr)).error().display(), "no active document");
}

TEST(LayerNames, Wildcards) {
  struct Case {
    std::string_view pattern, text;
    bool match;
  };
  // A star stands for any run of characters, even none, a question mark for exactly one and # for
  // one digit; letter case is ignored and the whole text has to match. For a*b*c against aXbYbZc
  // the stars can take X and YbZ; with the final c gone, no split works.
  for (const Case& c : {Case{"*", "", true}, Case{"w*", "Walls", true}, Case{"*LL*", "walls", true},
                        Case{"w?lls", "Walls", true}, Case{"w?lls", "Wlls", false}, Case{"l#", "L7", true},
                        Case{"l#", "Lx", false}, Case{"a*b*c", "aXbYbZc", true}, Case{"a*b*c", "aXbYbZ", false},
                        Case{"é?", "éx", true}, Case{"walls", "wall", false}}) {
    EXPECT_EQ(commands::layer::wildcard(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
