// Layer merge and layer delete: what moves or goes in model space, the
// layouts and the block definitions (an external reference's definition
// stays), the viewport overrides of removed layers, the current layer, each
// refusal's text with nothing changed, one undo step, and the typed forms.
#include "commands/layer/merge/merge.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/layer/layer.hpp"
#include "commands/layer/used.hpp"
#include "engine/session.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Runs the layer merge, delete and rename commands on a small drawing and reads the outcome back
// from the session. Parameters go in as JSON text through execute, or as typed lines and picks at
// the prompts; results come out as JSON, as history lines and as the changed drawing. Every test
// but the last starts from a shared fixture with an empty undo list, so steps are counted from
// zero or from a count taken earlier. Two tests also write the merged drawing to DXF and read it
// again. The last one builds its own sessions to try many close spellings.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

class LayerMergeTest : public ::testing::Test {
 protected:
  LayerMergeTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    // The new drawing already has a Defpoints layer, so this list gives the table a second one;
    // the saved copies checked further down therefore show the name twice.
    for (const char* n : {"A", "B", "C", "Defpoints", "X|Y"}) d.layers.mut().push_back(doc::Layer::named(n));
    // B starts frozen so that a test can tell whether a merge thawed its target.
    d.layer_mut("B")->frozen = true;
    a1 = add(d, doc::Space::model(), "A");
    a2 = add(d, doc::Space::model(), "a");
    b1 = add(d, doc::Space::model(), "B");
    paper_a = add(d, doc::Space::paper("Layout1"), "A");
    doc::Viewport vp;
    vp.frozen_layers = {"A", "C"};
    // The override for A is keyed "a", so dropping it needs a match that ignores letter case.
    vp.layer_colors = {{"a", doc::Color::from_index(3)}, {"C", doc::Color::from_index(4)}};
    viewport = d.add(doc::Space::paper("Layout1"), doc::Common{}, vp).value();
    doc::Common on_a;
    on_a.layer = "A";
    doc::Block part = doc::Block::named("Part");
    // Entities pushed straight into a block get their handles by hand; in_block finds them again
    // by these numbers.
    part.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 1, 0}}, on_a, doc::Handle(0x9000)});
    part.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {2, 1, 0}}, doc::Common{}, doc::Handle(0x9001)});
    d.blocks.mut().emplace("Part", make_cow<doc::Block>(std::move(part)));
    doc::Block ext = doc::Block::named("Ext");
    // The path is what sets Ext apart from Part: its line is on A as well, but merge and delete
    // must leave it there.
    ext.xref_path = "ext.dxf";
    ext.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 1, 0}}, on_a, doc::Handle(0x9100)});
    d.blocks.mut().emplace("Ext", make_cow<doc::Block>(std::move(ext)));
    // Two references show the block; its object still counts once.
    for (int i = 0; i < 2; ++i) {
      doc::Insert ins;
      ins.block = "Part";
      (void)d.add(doc::Space::model(), doc::Common{}, ins).value();
    }
    d.header.mut().set_str("CLAYER", "A");
    // Drops whatever the setup left on the undo list, so that a test may expect exactly one step
    // after one command.
    doc().undo.clear();
    doc().saved = doc().drawing;
  }
  static doc::Handle add(doc::Drawing& d, const doc::Space& space, const char* layer) {
    doc::Common c;
    c.layer = layer;
    return d.add(space, c, doc::Line{{0, 0, 0}, {1, 0, 0}}).value();
  }
  // Needs an open document, because it indexes the session's list. It is looked up on each call
  // instead of being kept.
  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() { return *s.drawing(); }
  // The object must still exist, since the lookup gives null for an erased one. Compare
  // drawing().entity(h) with nullptr to test for erasure.
  std::string layer_of(doc::Handle h) { return drawing().entity(h)->common.layer; }
  // Unlike layer_of, this accepts a missing object and answers "<gone>", so one comparison covers
  // both a changed layer and an erased line. The block itself must exist.
  std::string in_block(std::string_view block, std::uint64_t h) {
    const doc::EntityRef e = drawing().block(block)->entities.get(doc::Handle(h));
    return e ? e->common.layer : "<gone>";
  }
  // Fetched anew from the current drawing each time; a reference kept across a command or an undo
  // would not show the new state.
  const doc::Viewport& vp() { return *drawing().entity(viewport)->kind.get_if<doc::Viewport>(); }
  // A failed command is recorded as a test failure with its parameters and error, and "error" is
  // returned so that the test can go on. Callers compare the whole JSON text, so the order of the
  // keys matters too.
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
    EXPECT_EQ(doc().drawing, before) << id << " " << params;
    EXPECT_EQ(doc().undo.size(), steps) << id << " " << params;
    // A command that wrongly succeeds gives "accepted", which matches none of the expected refusal
    // texts.
    return r ? std::string("accepted") : r.error().display();
  }
  // This goes through the command line, while answer goes through the typed input of a running
  // command. A failed ASSERT leaves only the helper, so the calling test carries on after it.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line).has_value()) << line; }
  void answer(std::string_view text) { ASSERT_TRUE(s.typed(text).has_value()) << text; }
  // Take the mark from s.history.size() before the input; the result is the lines added after
  // that, in order.
  std::vector<std::string> since(std::size_t mark) const {
    return std::vector<std::string>(s.history.begin() + static_cast<std::ptrdiff_t>(mark), s.history.end());
  }

  Session s;
  doc::Handle a1, a2, b1, paper_a, viewport;
};

TEST_F(LayerMergeTest, MergeMovesEverywhereAndHandsOverTheCurrentLayer) {
  // Both spellings of the source are trimmed and matched without case, so A is merged once and
  // reported as the table spells it. The four objects are a1, a2, paper_a and 0x9000; b1 was on B
  // already and is not counted.
  EXPECT_EQ(ok("laymrg", R"({"from": ["a", " A "], "to": "b"})"),
            R"({"into":"B","merged":["A"],"message":"Merged layer \"A\" into \"B\": 4 objects moved.\n)"
            R"(Layer \"B\" is now current.","moved":4})");
  ASSERT_EQ(doc().undo.size(), 1u);
  for (const doc::Handle h : {a1, a2, b1, paper_a}) EXPECT_EQ(layer_of(h), "B");
  EXPECT_EQ(in_block("Part", 0x9000), "B");
  EXPECT_EQ(in_block("Part", 0x9001), "0");
  EXPECT_EQ(in_block("Ext", 0x9100), "A");  // an external reference is not ours to edit
  EXPECT_EQ(drawing().layer("A"), nullptr);
  // B was frozen at the start. It takes over as the current layer from A, and that thaws it; the
  // next merge test shows B staying frozen when it is not involved.
  EXPECT_FALSE(drawing().layer("B")->frozen);
  EXPECT_EQ(commands::layer::current_name(drawing()), "B");
  // The merged layer's overrides go; the target gains none.
  EXPECT_EQ(vp().frozen_layers, (std::vector<std::string>{"C"}));
  ASSERT_EQ(vp().layer_colors.size(), 1u);
  EXPECT_EQ(vp().layer_colors[0].first, "C");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(layer_of(a1), "A");
  EXPECT_NE(drawing().layer("A"), nullptr);
  // The current layer is held in the drawing's header, so the one undo step brings it back
  // together with the objects and the table.
  EXPECT_EQ(commands::layer::current_name(drawing()), "A");
}

// Over several chunks, the merge leaves each object as moving it on its own
// would, and the drawing it started from stays as it was.
TEST_F(LayerMergeTest, MergeOfManyMatchesMovingEachObject) {
  std::vector<doc::Handle> many;
  {
    doc::Drawing& d = **s.doc_mut();
    const char* layers[] = {"A", "0", "c", "B", "a", "0", "0"};
    // The seven names repeat over 3000 objects, which makes 429 on "A", 429 on "c" and 428 on "a":
    // 1286 objects to move among others that must stay. B appears too, so some objects are already
    // on the target.
    for (int i = 0; i < 3000; ++i) many.push_back(add(d, doc::Space::model(), layers[i % 7]));
    doc().undo.clear();
  }
  const SharedDrawing start = doc().drawing;
  // The reference result is built on a separate copy, one object at a time, so it does not depend
  // on how the merge walks the drawing.
  doc::Drawing one_by_one = *start;
  for (const doc::Handle h : many) {
    const std::string was = start->entity(h)->common.layer;
    if (was != "A" && was != "a" && was != "c") continue;
    ASSERT_TRUE(one_by_one.modify_entity(h, [](doc::Entity& e) { e.common.layer = "B"; }));
  }
  std::vector<doc::Entity> start_values;
  // Values are copied out before the merge runs. Comparing start with itself afterwards could not
  // reveal a write that reached storage it shares with the new drawing.
  for (const doc::Handle h : many) start_values.push_back(*start->entity(h));

  ok("laymrg", R"({"from": ["A", "C"], "to": "B"})");
  for (std::size_t i = 0; i < many.size(); ++i) {
    ASSERT_EQ(*drawing().entity(many[i]), *one_by_one.entity(many[i])) << many[i].hex();
    ASSERT_EQ(*start->entity(many[i]), start_values[i]) << many[i].hex();
  }
  ASSERT_TRUE(s.undo());
  // Undo must bring back the starting drawing as a whole, not just objects with equal layers.
  EXPECT_EQ(doc().drawing, start);
}

TEST_F(LayerMergeTest, MergeOfAnotherLayerLeavesTheCurrentOne) {
  // A single name may be given as a plain string instead of an array. C has no objects, yet its
  // table entry and viewport overrides still go, and that is one undo step. The message has no
  // second line because the current layer did not change.
  EXPECT_EQ(ok("laymrg", R"({"from": "C", "to": "A"})"),
            R"({"into":"A","merged":["C"],"message":"Merged layer \"C\" into \"A\": 0 objects moved.","moved":0})");
  EXPECT_EQ(commands::layer::current_name(drawing()), "A");
  EXPECT_TRUE(drawing().layer("B")->frozen);
  EXPECT_EQ(vp().frozen_layers, (std::vector<std::string>{"A"}));
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(LayerMergeTest, DeleteErasesEverywhereAndClearsTheSelection) {
  s.set_selection({b1});
  // The current layer cannot be deleted, so B must take over from A first. This is an undo step of
  // its own, which is why two are expected after the delete.
  ok("layer.current", R"({"name": "B"})");
  // The names array and the single name are taken together. Both layers go in one command, and the
  // four erased objects are all from A, since C is empty.
  EXPECT_EQ(ok("laydel", R"({"names": ["A"], "name": "c"})"),
            R"({"deleted":["A","C"],"erased":4,"message":"Deleted layers \"A\", \"C\" and 4 objects."})");
  ASSERT_EQ(doc().undo.size(), 2u);
  for (const doc::Handle h : {a1, a2, paper_a}) EXPECT_EQ(drawing().entity(h), nullptr);
  EXPECT_EQ(layer_of(b1), "B");
  EXPECT_EQ(in_block("Part", 0x9000), "<gone>");
  EXPECT_EQ(in_block("Part", 0x9001), "0");
  EXPECT_EQ(in_block("Ext", 0x9100), "A");
  EXPECT_EQ(drawing().layer("A"), nullptr);
  EXPECT_EQ(drawing().layer("C"), nullptr);
  EXPECT_TRUE(vp().frozen_layers.empty());
  EXPECT_TRUE(vp().layer_colors.empty());
  // The selected b1 is on B and survives the delete, but the selection still ends up empty.
  EXPECT_TRUE(doc().selection.empty());
  ASSERT_TRUE(s.undo());
  EXPECT_NE(drawing().entity(a1), nullptr);
  EXPECT_EQ(in_block("Part", 0x9000), "A");
}

TEST_F(LayerMergeTest, DeleteTakesALayerGivenSeveralTimesOnce) {
  // The three spellings come down to one table entry, so the message speaks of one layer.
  EXPECT_EQ(ok("laydel", R"({"names": ["c", "C", " c "]})"),
            R"({"deleted":["C"],"erased":0,"message":"Deleted layer \"C\" and 0 objects."})");
  EXPECT_EQ(drawing().layer("C"), nullptr);
}

TEST_F(LayerMergeTest, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* params;
    const char* text;
  };
  // A layer found in the table is named as the table spells it, so "x|y" is reported as X|Y, while
  // an unknown name is repeated as given. One bad name refuses the whole request: with C and Q
  // given, C stays as well.
  const std::vector<Case> cases = {
      {"laymrg", R"({"from": ["C"]})", "invalid parameters for `laymrg`: `to` is required"},
      {"laymrg", R"({"from": ["C"], "to": "Q"})", "invalid parameters for `laymrg`: no layer `Q`"},
      {"laymrg", R"({"from": ["C"], "to": "x|y"})",
       "invalid parameters for `laymrg`: cannot merge into xref-dependent layer \"X|Y\""},
      {"laymrg", R"({"to": "C"})", "invalid parameters for `laymrg`: `from` is required"},
      {"laymrg", R"({"from": ["C", "nope"], "to": "B"})", "invalid parameters for `laymrg`: no layer `nope`"},
      {"laymrg", R"({"from": ["0"], "to": "B"})",
       "invalid parameters for `laymrg`: Cannot merge layer \"0\" (layer 0 and Defpoints always stay)."},
      {"laymrg", R"({"from": ["DEFPOINTS"], "to": "B"})",
       "invalid parameters for `laymrg`: Cannot merge layer \"Defpoints\" (layer 0 and Defpoints always stay)."},
      {"laymrg", R"({"from": ["X|Y"], "to": "B"})",
       "invalid parameters for `laymrg`: Cannot merge xref-dependent layer \"X|Y\"."},
      {"laymrg", R"({"from": ["C", "b"], "to": "B"})",
       "invalid parameters for `laymrg`: cannot merge layer \"B\" into itself"},
      {"laydel", R"({})", "invalid parameters for `laydel`: `names` is required"},
      {"laydel", R"({"names": [1, 2]})", "invalid parameters for `laydel`: `names` is required"},
      {"laydel", R"({"names": ["C", "Q"]})", "invalid parameters for `laydel`: no layer `Q`"},
      {"laydel", R"({"name": "a"})", "invalid parameters for `laydel`: Cannot delete the current layer \"A\"."},
      {"laydel", R"({"names": "defpoints"})",
       "invalid parameters for `laydel`: Cannot delete layer \"Defpoints\" (layer 0 and Defpoints always stay)."},
      {"laydel", R"({"names": ["x|y"]})", "invalid parameters for `laydel`: Cannot delete xref-dependent layer \"X|Y\"."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.id, c.params), c.text) << c.id << " " << c.params;
  // A session with no drawing is tested through the command functions directly. The refusal helper
  // does not fit here, because it reads the document of the fixture's own session.
  Session empty;
  EXPECT_EQ(commands::layer::run_laydel(empty, json(R"({"names": ["C"]})")).error().display(), "no active document");
  EXPECT_EQ(commands::layer::run_laymrg(empty, json(R"({"from": ["C"], "to": "B"})")).error().display(),
            "no active document");
}

TEST_F(LayerMergeTest, HelperTexts) {
  EXPECT_EQ(commands::layer::plural(0), "0 objects");
  EXPECT_EQ(commands::layer::plural(1), "1 object");
  EXPECT_EQ(commands::layer::plural(12), "12 objects");
  const std::vector<std::string> one{"A"};
  const std::vector<std::string> two{"A", "B c"};
  EXPECT_EQ(commands::layer::quoted(one), "layer \"A\"");
  EXPECT_EQ(commands::layer::quoted(two), "layers \"A\", \"B c\"");
}

TEST_F(LayerMergeTest, TypedMergeByPickAndByName) {
  type("laymrg");
  EXPECT_EQ(s.prompt_text(), "LAYMRG Select object on layer to merge or [Name]:");
  std::size_t mark = s.history.size();
  // a1 and a2 are on "A" and "a", which count as one layer. Picking paper_a next adds nothing to
  // the list, but the list is echoed again.
  ASSERT_TRUE(s.feed(Input::selection({a1, a2})));
  ASSERT_TRUE(s.feed(Input::selection({paper_a})));
  EXPECT_EQ(since(mark), (std::vector<std::string>{"Selected layers: A.", "Selected layers: A."}));
  mark = s.history.size();
  answer("bogus");
  answer("n");
  // The typed list is split at commas and each name is trimmed, while a blank inside a name is
  // kept. A refused or unknown name gets its own line and is skipped; C is still added after both.
  answer("Defpoints, missing layer ,C");
  EXPECT_EQ(since(mark),
            (std::vector<std::string>{"*Invalid selection*",
                                      "Cannot merge layer \"Defpoints\" (layer 0 and Defpoints always stay).",
                                      "Layer \"missing layer\" not found.", "Selected layers: A, C."}));
  EXPECT_EQ(s.prompt_text(), "LAYMRG Select object on layer to merge or [Name/Undo]:");
  answer("");
  EXPECT_EQ(s.prompt_text(), "LAYMRG Select object on target layer or [Name]:");
  mark = s.history.size();
  answer("Name");
  // C is one of the layers to merge, so it is refused as the target and the same prompt returns
  // with the chosen layers kept.
  answer("c");
  EXPECT_EQ(since(mark), (std::vector<std::string>{"Cannot merge layer \"C\" into itself."}));
  EXPECT_EQ(s.prompt_text(), "LAYMRG Select object on target layer or [Name]:");
  mark = s.history.size();
  ASSERT_TRUE(s.feed(Input::selection({b1})));
  EXPECT_EQ(since(mark), (std::vector<std::string>{"******** WARNING ********",
                                                   "You are about to merge layers \"A\", \"C\" into layer \"B\".",
                                                   "Do you wish to continue?"}));
  EXPECT_EQ(s.prompt_text(), "LAYMRG [Yes/No] <No>:");
  // Nothing is changed before the question is answered; the single undo step appears only after
  // Yes.
  EXPECT_TRUE(doc().undo.empty());
  mark = s.history.size();
  answer("y");
  EXPECT_FALSE(s.running);
  // The two lines of the command's message, joined by a line break in the JSON result, become two
  // history entries.
  EXPECT_EQ(since(mark), (std::vector<std::string>{"Merged layers \"A\", \"C\" into \"B\": 4 objects moved.",
                                                   "Layer \"B\" is now current."}));
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(layer_of(a1), "B");
}

TEST_F(LayerMergeTest, TypedDeleteAsksAndNoChangesNothing) {
  // Moves the current layer off A, which could not be deleted otherwise. The step count is taken
  // after this command and later checks add to it.
  ok("layer.current", R"({"name": "0"})");
  const std::size_t steps = doc().undo.size();
  for (const char* no : {"", "No"}) {
    type("laydel");
    answer("n");
    answer("C");
    answer("");
    EXPECT_EQ(s.history.back(), "Do you wish to continue?");
    EXPECT_EQ(s.history[s.history.size() - 2],
              "You are about to delete layer \"C\" and every object on it from this drawing.");
    answer(no);
    EXPECT_FALSE(s.running) << no;
  }
  EXPECT_NE(drawing().layer("C"), nullptr);
  EXPECT_EQ(doc().undo.size(), steps);

  type("laydel");
  std::size_t mark = s.history.size();
  ASSERT_TRUE(s.feed(Input::selection({a1})));
  // Undo inside the command takes back the last choice and echoes the list, now empty; the command
  // goes on and accepts a new pick.
  answer("u");
  EXPECT_EQ(since(mark), (std::vector<std::string>{"Selected layers: A.", "Selected layers: ."}));
  ASSERT_TRUE(s.feed(Input::selection({paper_a})));
  answer("");
  // A point is no answer to the question. It brings a reminder and leaves the question open, so
  // the Yes that follows still counts.
  ASSERT_TRUE(s.feed(Input::point({1, 1})));
  EXPECT_EQ(s.history.back(), "Enter Yes or No.");
  answer("Yes");
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.history.back(), "Deleted layer \"A\" and 4 objects.");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  // A name with blanks is taken whole from the command line.
  ok("layer.new", R"({"name": "Two words"})");
  type("laydel");
  type("n");
  type("two Words");
  EXPECT_EQ(s.history.back(), "Selected layers: Two words.");
  type("");
  type("y");
  EXPECT_EQ(drawing().layer("Two words"), nullptr);
  // Two steps more than at the last count: one for making the layer and one for deleting it.
  EXPECT_EQ(doc().undo.size(), steps + 3);
  // Enter with no layer chosen ends at once.
  type("laydel");
  answer("");
  EXPECT_FALSE(s.running);
  EXPECT_EQ(doc().undo.size(), steps + 3);
}

// An attribute that names its own layer goes with that layer as an object
// on it would: renamed with it, moved to the merge target, erased with it;
// a definition's own layer entry is renamed, moved or dropped. One undo
// step brings every entry back.
TEST_F(LayerMergeTest, AttributeLayersFollowRenameMergeAndDelete) {
  const auto attrib = [](const char* tag, std::optional<std::string> layer) {
    doc::Attrib a;
    a.tag = tag;
    a.props.layer = std::move(layer);
    return a;
  };
  doc::Handle ref;
  {
    doc::Drawing& d = **s.doc_mut();
    doc::Insert ins;
    ins.block = "Part";
    ins.attribs = {attrib("ON_A", "a"), attrib("ON_C", "C"), attrib("OWN", std::nullopt)};
    // The reference is on C, so deleting A takes only its ON_A attribute and the reference itself
    // stays.
    doc::Common on_c;
    on_c.layer = "C";
    ref = d.add(doc::Space::model(), on_c, ins).value();
    doc::Block tagged = doc::Block::named("Tagged");
    tagged.entities.push(doc::Entity{attrib("DEF", "A"), doc::Common{}, doc::Handle(0x9200)});
    tagged.entities.push(doc::Entity{ins, on_c, doc::Handle(0x9201)});
    d.blocks.mut().emplace("Tagged", make_cow<doc::Block>(std::move(tagged)));
    // With A current, the delete case below would be refused.
    d.header.mut().set_str("CLAYER", "0");
    doc().undo.clear();
  }
  const auto layers = [](const std::vector<doc::Attrib>& attribs) {
    std::string out;
    for (const doc::Attrib& a : attribs) out += a.tag + "=" + a.props.layer.value_or("-") + " ";
    return out;
  };
  // Lists the attributes of the model reference, of the reference inside Tagged, and the
  // definition in Tagged, in that order. A dash means the attribute names no layer of its own.
  const auto state = [&] {
    const auto& tagged = drawing().block("Tagged")->entities;
    return layers(drawing().entity(ref)->kind.get_if<doc::Insert>()->attribs) + "| " +
           layers(tagged.get(doc::Handle(0x9201))->kind.get_if<doc::Insert>()->attribs) + "| " +
           layers({*tagged.get(doc::Handle(0x9200))->kind.get_if<doc::Attrib>()});
  };
  const std::string before = state();
  ASSERT_EQ(before, "ON_A=a ON_C=C OWN=- | ON_A=a ON_C=C OWN=- | DEF=A ");
  struct Case {
    const char* id;
    const char* params;
    const char* after;
    const char* reply;  // objects counted are those on the layer alone
  };
  const Case cases[] = {
      {"rename", R"({"from": "A", "to": "Renamed"})",
       "ON_A=Renamed ON_C=C OWN=- | ON_A=Renamed ON_C=C OWN=- | DEF=Renamed ", ""},
      {"layer.set", R"({"name": "a", "newName": "Renamed"})",
       "ON_A=Renamed ON_C=C OWN=- | ON_A=Renamed ON_C=C OWN=- | DEF=Renamed ", ""},
      {"laymrg", R"({"from": "A", "to": "B"})", "ON_A=B ON_C=C OWN=- | ON_A=B ON_C=C OWN=- | DEF=B ",
       R"("moved":4)"},
      {"laydel", R"({"names": "A"})", "ON_C=C OWN=- | ON_C=C OWN=- | DEF=- ", R"("erased":4)"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(ok(c.id, c.params).find(c.reply), std::string::npos) << c.id;
    EXPECT_EQ(state(), c.after) << c.id;
    EXPECT_NE(drawing().entity(ref), nullptr) << c.id;
    EXPECT_EQ(doc().undo.size(), 1u) << c.id;
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(state(), before) << c.id;
    // Each case relies on the undo before this to bring A back, and on an empty list for its own
    // count of one step.
    doc().undo.clear();
  }
}

// The saved copies of the table follow a merge: a copy that has the target
// keeps its own entry for it, one without takes the merged layer's entry
// under the target's name; none names a merged layer, also after reopening.
TEST_F(LayerMergeTest, MergeReachesEverySavedCopyOfTheTable) {
  ok("layerstate.save", R"({"name": "Both"})");
  {
    doc::Layer a = doc::Layer::named("a");
    // A colour of its own makes this entry recognisable after it has been renamed to the target.
    a.color = doc::Color::from_index(4);
    (**s.doc_mut()).layer_states.mut().push_back(doc::LayerState{"OnlyA", {doc::Layer::named("0"), a}});
  }
  ok("layon", "{}");  // the previous record
  ok("laymrg", R"({"from": ["A", "C"], "to": "B"})");

  // An asterisk marks a frozen layer. The copies must still show B frozen after the merge,
  // although the live B is thawed on becoming current.
  const auto saved = [](const std::vector<doc::Layer>& layers) {
    std::string out;
    for (const doc::Layer& l : layers) out += l.name + (l.frozen ? "*" : "") + ";";
    return out;
  };
  const auto check = [&](const doc::Drawing& d, const char* when) {
    // A failed ASSERT ends only this check, which keeps it from reading entries that are not
    // there.
    ASSERT_EQ(d.layer_states->size(), 2u) << when;
    EXPECT_EQ(saved((*d.layer_states)[0].layers), "0;Defpoints;B*;Defpoints;X|Y;") << when;
    EXPECT_EQ(saved((*d.layer_states)[1].layers), "0;B;") << when;
    EXPECT_EQ((*d.layer_states)[1].layers[1].color, doc::Color::from_index(4)) << when;
    auto prev = doc::parse_layers(d.header->str("KAVREL_LAYERP", ""));
    ASSERT_TRUE(prev) << when;
    EXPECT_EQ(saved(*prev), "0;Defpoints;B*;Defpoints;X|Y;") << when;
  };
  check(drawing(), "");
  // Writing and reading back shows that the saved states and the previous record also name no
  // merged layer in the file.
  auto back = io::read(io::dxf_write::bytes(drawing(), dxf::Version::R2018, false), "merged.dxf");
  ASSERT_TRUE(back) << back.error().display();
  check(*back, " after reopening");
  // Restoring finds the target.
  ok("layerstate.restore", R"({"name": "OnlyA"})");
  EXPECT_EQ(drawing().layer("B")->color, doc::Color::from_index(4));
}

// The objects of an external reference's definition are the reference's:
// one rule for what uses a layer and what rename, merge and delete reach.
// They count for the reference's own layers ("|") and follow a rename of
// one; the host's layers are neither kept in use by them nor edited there.
TEST_F(LayerMergeTest, ExternalReferenceObjectsCountForTheirOwnLayersOnly) {
  {
    doc::Drawing& d = **s.doc_mut();
    doc::Block ext = *d.block("Ext");
    for (const auto& [layer, h] : {std::pair{"C", 0x9101}, std::pair{"B", 0x9102}, std::pair{"X|Y", 0x9103}}) {
      doc::Common c;
      c.layer = layer;
      ext.entities.push(doc::Entity{doc::Line{{0, 0, 0}, {1, 1, 0}}, c, doc::Handle(h)});
    }
    d.blocks.mut()["Ext"] = make_cow<doc::Block>(std::move(ext));
    doc().undo.clear();
  }
  const auto used = commands::layer::used_layers(drawing());
  EXPECT_FALSE(used.contains("c"));  // only the reference's object is on it
  EXPECT_TRUE(used.contains("x|y"));
  EXPECT_TRUE(used.contains("b"));  // a host object is on it too
  // C is empty as far as the host is concerned, and that is what lets the delete below go through.
  EXPECT_FALSE(commands::layer::layer_in_use(doc(), "C"));

  // layer.delete and LAYDEL agree: C goes, the reference's object stays.
  EXPECT_EQ(ok("layer.delete", R"({"name": "C"})"), "null");
  EXPECT_EQ(drawing().layer("C"), nullptr);
  EXPECT_EQ(in_block("Ext", 0x9101), "C");

  ok("layer.set", R"({"name": "B", "newName": "B2"})");
  EXPECT_EQ(layer_of(b1), "B2");
  EXPECT_EQ(in_block("Ext", 0x9102), "B");
  ok("layer.set", R"({"name": "x|y", "newName": "XZ"})");
  EXPECT_EQ(in_block("Ext", 0x9103), "XZ");
  EXPECT_EQ(in_block("Ext", 0x9100), "A");
}

TEST_F(LayerMergeTest, MergedDrawingSurvivesSavingAndTheIndependentReader) {
  ok("laymrg", R"({"from": ["A", "C"], "to": "B"})");
  const std::string bytes = io::dxf_write::bytes(*s.drawing(), dxf::Version::R2018, false);
  auto back = io::read(bytes, "merged.dxf");
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->layer("A"), nullptr);
  EXPECT_EQ(back->layer("C"), nullptr);
  for (const doc::Handle h : {a1, a2, paper_a}) EXPECT_EQ(back->entity(h)->common.layer, "B");
  EXPECT_EQ(back->block("Part")->entities.get(doc::Handle(0x9000))->common.layer, "B");

  // The process number keeps test runs at the same time from writing to one another's file.
  const auto path = std::filesystem::temp_directory_path() / ("kavrel_laymrg_" + std::to_string(::getpid()) + ".dxf");
  {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  // A missing reader fails the test instead of skipping it, so the check cannot drop out
  // unnoticed.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  // No layer A or C in the table, every model and paper line on B, and the
  // block's line on B.
  const std::string check =
      "/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); a = d.audit(); "
      "names = {l.dxf.name.lower() for l in d.layers}; "
      "spaces = [d.modelspace(), *[d.layouts.get(n) for n in d.layouts.names() if n != 'Model'], "
      "d.blocks.get('Part')]; "
      "got = sorted(e.dxf.layer for sp in spaces for e in sp if e.dxftype() == 'LINE'); "
      "sys.exit(1 if a.has_errors or 'a' in names or 'c' in names or got != ['0'] + ['B'] * 5 "
      "else 0)\" '" +
      path.string() + "'";
  // The script expects six lines: a1, a2, b1, paper_a and 0x9000 on B, and 0x9001 still on "0".
  // Any other set, an audit error, or a layer A or C left in the table gives a nonzero exit.
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::filesystem::remove(path);
}

// Layer names that differ in one byte (first, middle or last), in letter
// case only, or in length, at every length around the 16 bytes a scan
// compares as two words, objects on them taking turns: LAYDEL takes and
// LAYMRG moves exactly the objects on the layers named (a merge rewrites
// the names the scan has just read), and the used-layer scan afterwards
// names exactly the layers left.
TEST(LayerDeleteSpellings, NamesStayApartAtEveryLength) {
  std::vector<std::string> names;
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::string base(n, 'q');
    names.push_back(base);
    std::string last = base;
    last.back() = 'r';
    names.push_back(last);
    std::string first = base;
    first.front() = 's';
    names.push_back(first);
    // With fewer than three bytes there is no byte that is neither first nor last. Lengths 1 and 2
    // thus give three names each and the other 38 give four, 158 in all.
    if (n < 3) continue;
    std::string middle = base;
    middle[n / 2] = 't';
    names.push_back(middle);
  }
  for (const std::string_view command : {"laydel", "laymrg"}) {
    SCOPED_TRACE(std::string(command));
    // Each command gets a fresh session, because the first run removes half of the layers.
    Session s;
    s.new_drawing(/*metric=*/false);
    std::vector<std::pair<doc::Handle, std::size_t>> objects;  // and the index of its layer
    {
      doc::Drawing& d = **s.doc_mut();
      for (const std::string& n : names) d.layers.mut().push_back(doc::Layer::named(n));
      for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < names.size(); ++i) {
          doc::Common c;
          // The second round puts objects on the same layers in capitals, so each layer has two
          // objects under different spellings.
          c.layer = round == 0 ? names[i] : ascii_uppercase(names[i]);
          objects.emplace_back(d.add(doc::Space::model(), c, doc::Line{{0, 0, 0}, {1, 0, 0}}).value(), i);
        }
      }
    }
    JsonArray given;
    std::unordered_set<std::string> left;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Every second name is given to the command, so names that differ in one byte fall on both
      // sides. At length 3, "qqq" stays and "qqr" goes.
      if (i % 2 == 1) {
        given.emplace_back(names[i]);
      } else {
        left.insert(names[i]);
      }
    }
    const bool merge = command == "laymrg";
    auto r = merge ? s.execute(command, JsonValue(JsonObject{{"from", JsonValue(std::move(given))}, {"to", "0"}}))
                   : s.execute(command, JsonValue(JsonObject{{"names", JsonValue(std::move(given))}}));
    ASSERT_TRUE(r) << r.error().display();
    // The division counts the odd positions and the factor is the two rounds: 158 / 2 * 2 = 79
    // layers with two objects each, 158 objects. Regrouping it would go wrong for an odd number of
    // names.
    EXPECT_EQ(*r->find(merge ? "moved" : "erased")->as_u64(), names.size() / 2 * 2);
    for (const auto& [h, i] : objects) {
      const doc::EntityRef e = s.drawing()->entity(h);
      if (!merge) {
        EXPECT_EQ(e == nullptr, i % 2 == 1) << names[i];
        continue;
      }
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->common.layer == "0", i % 2 == 1) << names[i];
    }
    // A merge puts the moved objects on "0", which makes that layer used; after a delete no object
    // is on it. The scan reports lower-case names, and the names made here are lower case already.
    if (merge) left.insert("0");
    EXPECT_EQ(commands::layer::used_layer_scan(*s.state())->names, left);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
