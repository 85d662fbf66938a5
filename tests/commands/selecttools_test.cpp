// Select similar (mode bits, types, visibility, refusals, the machine with
// SEttings) and the isolation commands (messages, the hidden-object set,
// undo, and no unsaved change from isolating a saved drawing).
#include "commands/selecttools/selecttools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// Takes the parsed value unchecked, so a test must pass well-formed JSON. Bad parameters are
// tested by their values, not by broken syntax.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// A drawing of near twins: objects of one type that differ in colour, layer, block name or text
// style, so that a mode bit shows by which twin it drops. Tests name the handles instead of
// counting objects.
class SimilarTest : public ::testing::Test {
 protected:
  SimilarTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    d.ensure_layer("a");
    d.ensure_layer("Frozen");
    d.layer_mut("Frozen")->frozen = true;
    circle_a = add("A", doc::Circle{{0, 0, 0}, 1});
    // Differs from circle_a in colour and in the case of its layer name. Matching by layer must
    // still find it, since names compare without case, while matching by colour must drop it. The
    // radius differs too and is not compared.
    circle_a2 = add("a", doc::Circle{{5, 0, 0}, 2}, doc::Color::from_index(3));
    circle_b = add("B", doc::Circle{{9, 0, 0}, 1});
    circle_frozen = add("Frozen", doc::Circle{{9, 9, 0}, 1});
    line_a = add("A", doc::Line{{0, 0, 0}, {1, 1, 0}});
    doc::Insert door;
    door.block = "DOOR";
    ins1 = add("A", door);
    // Same block name in another case and on another layer: mode 128 pairs ins1 with ins2, and
    // leaves out WINDOW although ins3 shares the layer of ins1.
    door.block = "door";
    ins2 = add("B", door);
    door.block = "WINDOW";
    ins3 = add("A", door);
    doc::Text t;
    t.style = "Standard";
    text1 = add("A", t);
    t.style = "Other";
    text2 = add("A", t);
    doc::MText m;
    m.style = "Standard";
    mtext = add("A", m);
    paper_circle = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Circle{{0, 0, 0}, 1});
    // The model space holds no arc, so this reference exists but has nothing to match. Refusals
    // depends on that, so adding an arc to the model here would break it.
    paper_arc = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Arc{{0, 0, 0}, 1, 0, 1});
    s.documents[s.active].undo.clear();
  }
  Handle add(std::string layer, doc::EntityKind k, doc::Color c = doc::Color::by_layer()) {
    doc::Common common;
    common.layer = std::move(layer);
    common.color = c;
    return *(*s.doc_mut())->add(doc::Space::model(), std::move(common), std::move(k));
  }
  // Folds both outcomes into one string, so the JSON answer and the refusal text can each be
  // compared whole.
  std::string run(const std::string& params) {
    auto r = s.execute("selectsimilar", json(params));
    return r ? to_json(*r) : r.error().display();
  }
  // Returns the selection the command leaves, not the handles in its answer. After a failed call
  // that could be an older selection, which is why ModesTable clears it before each row.
  std::vector<Handle> similar(const std::string& params) {
    auto r = s.execute("selectsimilar", json(params));
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().display());
    return s.selection();
  }
  std::string h(Handle x) { return "\"" + x.hex() + "\""; }

  Session s;
  Handle circle_a, circle_a2, circle_b, circle_frozen, line_a, ins1, ins2, ins3, text1, text2, mtext, paper_circle,
      paper_arc;
};

// Without a mode, or with null, the setting's 130 applies (128 + 2). Bit 64 looks at text styles
// only: text1 does not find the MText of the same style because the types differ, and an insert
// reference still matches all three inserts. With text2 and ins3 as references the result is the
// union, in the order the objects were added and not in the order of the references.
TEST_F(SimilarTest, ModesTable) {
  const struct {
    std::string params;
    std::vector<Handle> expected;
  } cases[] = {
      {"{\"handle\":" + h(circle_a) + "}", {circle_a, circle_a2}},                // 130: layer and name
      {"{\"handle\":" + h(circle_a) + ",\"mode\":0}", {circle_a, circle_a2, circle_b}},
      {"{\"handle\":" + h(circle_a) + ",\"mode\":1}", {circle_a, circle_b}},
      {"{\"handle\":" + h(circle_a) + ",\"mode\":null}", {circle_a, circle_a2}},
      {"{\"handle\":" + h(ins1) + ",\"mode\":128}", {ins1, ins2}},
      {"{\"handle\":" + h(line_a) + ",\"mode\":128}", {line_a}},
      {"{\"handle\":" + h(text1) + ",\"mode\":64}", {text1}},
      {"{\"handles\":[" + h(text2) + "," + h(ins3) + "],\"mode\":64}", {ins1, ins2, ins3, text2}},
      // A reference in a layout finds model-space objects of its type.
      {"{\"handle\":" + h(paper_circle) + ",\"mode\":0}", {circle_a, circle_a2, circle_b}},
      // A reference on a frozen layer finds the visible ones like it, not itself.
      {"{\"handle\":" + h(circle_frozen) + ",\"mode\":0}", {circle_a, circle_a2, circle_b}},
  };
  for (const auto& c : cases) {
    // Drops what the previous row selected, so a row can pass only by its own call.
    s.set_selection({});
    EXPECT_EQ(similar(c.params), c.expected) << c.params;
  }
  EXPECT_EQ(run("{\"handle\":" + h(circle_a) + "}"), R"({"handles":[")" + circle_a.hex() + R"(",")" + circle_a2.hex() +
                                                         R"("],"message":"2 found","selected":2})");
}

// Bit 8 compares linetype scales with a tolerance: 1.0000000005 and the default scale of the
// second line are about 5e-10 apart and count as equal. An exact comparison would find line_a
// alone.
TEST_F(SimilarTest, LinetypeScaleTolerance) {
  doc::Drawing& d = **s.doc_mut();
  const Handle l2 = *d.add(doc::Space::model(), doc::Common{}, doc::Line{});
  ASSERT_TRUE(d.modify_entity(line_a, [](doc::Entity& e) { e.common.ltscale = 1.0000000005; }));
  ASSERT_TRUE(d.modify_entity(l2, [](doc::Entity& e) { e.common.layer = "A"; }));
  EXPECT_EQ(similar("{\"handle\":" + h(line_a) + ",\"mode\":8}"), (std::vector<Handle>{line_a, l2}));
}

TEST_F(SimilarTest, Refusals) {
  // circle_b stays selected and a good handle is given, so the mode is the one thing left to
  // refuse.
  s.set_selection({circle_b});
  // 256 is the first value past the eight bits. 2.0 is refused although it is a whole number, so
  // the parameter has to be written as an integer; null is not in this list because it stands for
  // the setting.
  for (const char* mode : {"256", "-1", "2.5", "\"2\"", "true", "2.0"}) {
    EXPECT_EQ(run("{\"handle\":" + h(circle_a) + ",\"mode\":" + mode + "}"),
              "invalid parameters for `selectsimilar`: `mode` must be a SELECTSIMILARMODE bit code from 0 to 255")
        << mode;
  }
  // With no handles given the command falls back on the selection, so it has to be empty to reach
  // the request for objects.
  s.set_selection({});
  EXPECT_EQ(run("{}"), "invalid parameters for `selectsimilar`: select objects to match");
  EXPECT_EQ(run("{\"handle\":\"FFFF\"}"),
            "invalid parameters for `selectsimilar`: none of the given objects exist in the current space");
  // The arc does exist, in a layout. It finds no arc in model space, and that empty result is
  // reported with the same text as an unknown handle.
  EXPECT_EQ(run("{\"handle\":" + h(paper_arc) + "}"),
            "invalid parameters for `selectsimilar`: none of the given objects exist in the current space");
  EXPECT_TRUE(s.selection().empty());
}

TEST_F(SimilarTest, MachineWithSettings) {
  // Nothing may be selected here, or the command would run at once and never show its prompt.
  s.set_selection({});
  ASSERT_TRUE(s.cmdline("selectsimilar"));
  const auto prompt = [&] { return s.current_prompt()->display(); };
  EXPECT_EQ(prompt(), "Select objects or [SEttings]:");
  ASSERT_TRUE(s.cmdline("se"));
  const std::string settings = "Enter properties to match (SELECTSIMILARMODE bit code) <130>:";
  EXPECT_EQ(prompt(), settings);
  (void)s.cmdline("300");
  // 300 is above 255: the old value stays and the settings prompt is shown again, so the next line
  // typed is still read as a mode.
  EXPECT_EQ(s.settings.selectsimilarmode, 130u);
  EXPECT_EQ(prompt(), settings);
  ASSERT_TRUE(s.cmdline("7"));
  EXPECT_EQ(s.settings.selectsimilarmode, 7u);
  EXPECT_EQ(prompt(), "Select objects or [SEttings]:");
  // Picking only collects the references; the search runs on the Enter that follows.
  ASSERT_TRUE(s.input(Input::selection({circle_a})));
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  // Mode 7: colour, layer and linetype; the other circles differ in one.
  EXPECT_EQ(s.history.back(), "1 found");
  EXPECT_EQ(s.selection(), std::vector<Handle>{circle_a});
  // PICKFIRST: a selection made before runs at once.
  s.set_selection({line_a});
  // Mode 7 is still set from above, and line_a is the only line, so it finds just itself.
  ASSERT_TRUE(s.cmdline("selectsimilar"));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.history.back(), "1 found");
}

// Ten model-space lines, h[0] to h[9], and one circle in a layout. The counts in the messages are
// worked out from those ten, so changing the number of lines changes nearly all expected texts.
class IsolateTest : public ::testing::Test {
 protected:
  IsolateTest() {
    s.new_drawing(false);
    for (int i = 0; i < 10; ++i) h.push_back(*s.add_entity(doc::Line{{0, double(i), 0}, {1, double(i), 0}}));
    paper = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Circle{{0, 0, 0}, 1});
    doc().undo.clear();
    // Makes the drawing as built the saved one, so modified() starts out false and a later true
    // comes from the test's own steps.
    doc().saved = doc().drawing;
  }
  DocState& doc() { return s.documents[s.active]; }
  std::string run(std::string_view id, const std::string& params) {
    auto r = s.execute(id, json(params));
    return r ? to_json(*r) : r.error().display();
  }
  std::string hs(std::initializer_list<std::size_t> idx) {
    std::string out = "{\"handles\":[";
    // Until the first handle is added the text ends in '[', afterwards in a quote, which decides
    // whether a comma is needed. For handles 1F and 20 the result is {"handles":["1F","20"]}.
    // Indexes must be below 10.
    for (const std::size_t i : idx) out += (out.back() == '[' ? "\"" : ",\"") + h[i].hex() + "\"";
    return out + "]}";
  }
  std::size_t hidden() const { return s.drawing()->hidden_objects->size(); }

  Session s;
  std::vector<Handle> h;
  Handle paper;
};

TEST_F(IsolateTest, MessagesAndSet) {
  s.set_selection({h[0], h[1]});
  EXPECT_EQ(run("hideobjects", "{}"), R"({"hidden":2,"message":"2 objects hidden"})");
  EXPECT_TRUE(s.selection().empty());
  // The count is of objects newly hidden: both are hidden already, so it is 0 and not an error.
  EXPECT_EQ(run("hideobjects", hs({0, 1})), R"({"hidden":0,"message":"0 objects hidden"})");
  EXPECT_EQ(run("unisolateobjects", "{}"), R"({"message":"2 objects shown","shown":2})");
  EXPECT_EQ(run("unisolateobjects", "{}"), R"({"message":"No objects are isolated or hidden.","shown":0})");
  EXPECT_EQ(run("hideobjects", hs({3})), R"({"hidden":1,"message":"1 object hidden"})");
  // h[3] is hidden already and h[4] is kept, so 10 - 2 = 8 are newly hidden and the set grows to
  // 9. The circle in the layout is neither counted nor hidden.
  EXPECT_EQ(run("isolateobjects", hs({4})), R"({"hidden":8,"message":"8 objects hidden"})");
  EXPECT_EQ(hidden(), 9u);
  EXPECT_FALSE(s.drawing()->is_hidden_object(h[4]));
  EXPECT_FALSE(s.drawing()->is_hidden_object(paper));
  EXPECT_EQ(run("unisolateobjects", "{}"), R"({"message":"9 objects shown","shown":9})");
  EXPECT_EQ(run("hideobjects", hs({3})), R"({"hidden":1,"message":"1 object hidden"})");
  // Isolating a hidden object leaves it hidden.
  EXPECT_EQ(run("isolateobjects", hs({3})), R"({"hidden":9,"message":"9 objects hidden"})");
  EXPECT_TRUE(s.drawing()->is_hidden_object(h[3]));
  EXPECT_EQ(run("unisolateobjects", "{}"), R"({"message":"10 objects shown","shown":10})");
  EXPECT_EQ(run("unisolateobjects", "{}"), R"({"message":"No objects are isolated or hidden.","shown":0})");
}

TEST_F(IsolateTest, Refusals) {
  s.set_selection({});
  EXPECT_EQ(run("hideobjects", "{}"), "invalid parameters for `hideobjects`: select objects to hide");
  EXPECT_EQ(run("isolateobjects", "{}"), "invalid parameters for `isolateobjects`: select objects to isolate");
  EXPECT_EQ(run("isolateobjects", R"({"handle":"FFFF"})"),
            "invalid parameters for `isolateobjects`: none of the given objects exist");
  // Unlike isolating, hiding an unknown handle is accepted and hides nothing. It must not leave an
  // undo step either, as the check on the undo list below shows.
  EXPECT_EQ(run("hideobjects", R"({"handle":"FFFF"})"), R"({"hidden":0,"message":"0 objects hidden"})");
  EXPECT_EQ(hidden(), 0u);
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(IsolateTest, UndoRestoresAndNothingUnsaved) {
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(run("isolateobjects", hs({0})), R"({"hidden":9,"message":"9 objects hidden"})");
  // Only what is shown changed: closing asks nothing.
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(run("unisolateobjects", "{}"), R"({"message":"9 objects shown","shown":9})");
  EXPECT_FALSE(doc().modified());
  // The steps come back in reverse: the first undo takes back the showing, so 9 are hidden again,
  // and the second takes back the isolating.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(hidden(), 9u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(hidden(), 0u);
  // A drawing with unsaved changes keeps them.
  (void)*s.add_entity(doc::Line{});
  EXPECT_TRUE(doc().modified());
  EXPECT_EQ(run("hideobjects", hs({1})), R"({"hidden":1,"message":"1 object hidden"})");
  // Hiding must not be mistaken for a save: the line added above is still unsaved.
  EXPECT_TRUE(doc().modified());
}

// Undo and redo of a change of what is shown only, on a just-saved drawing,
// land on drawings that write the saved file: none of them is modified; a
// real edit undone past the save point still is.
TEST_F(IsolateTest, UndoAndRedoOfShownOnlyChangesStayUnmodified) {
  struct Case {
    const char* id;
    std::initializer_list<std::size_t> handles;
  };
  // Each round undoes both of its steps, so the second command starts from the same drawing, with
  // nothing hidden.
  for (const Case& c : {Case{"isolateobjects", {0}}, Case{"hideobjects", {1, 2}}}) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(s.execute(c.id, json(hs(c.handles))));
    EXPECT_FALSE(doc().modified());
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(hidden(), 0u);
    EXPECT_FALSE(doc().modified());
    ASSERT_TRUE(s.redo());
    EXPECT_FALSE(doc().modified());
    EXPECT_TRUE(s.execute("unisolateobjects", json("{}")));
    ASSERT_TRUE(s.undo());
    EXPECT_FALSE(doc().modified());
    ASSERT_TRUE(s.undo());
    EXPECT_FALSE(doc().modified());
  }
  // A real edit, saved, then hidden objects: undoing the hiding keeps the
  // saved state; undoing the edit as well leaves a change to save.
  EXPECT_TRUE(s.execute("erase", json(hs({9}))));
  // Moves the save point past the erase. From here the hiding lies after it and the erase before
  // it.
  doc().saved = doc().drawing;
  EXPECT_TRUE(s.execute("hideobjects", json(hs({3}))));
  ASSERT_TRUE(s.undo());
  EXPECT_FALSE(doc().modified());
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(doc().modified());
  ASSERT_TRUE(s.redo());
  EXPECT_FALSE(doc().modified());
}

TEST_F(IsolateTest, TypedCommandsSelectThenRun) {
  // With pickfirst off, objects must be picked at the command's own prompt.
  s.settings.pickfirst = false;
  ASSERT_TRUE(s.cmdline("hideobjects"));
  ASSERT_TRUE(s.input(Input::selection({h[2]})));
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.history.back(), "1 object hidden");
  ASSERT_TRUE(s.cmdline("isolateobjects"));
  ASSERT_TRUE(s.input(Input::selection({h[0], h[1]})));
  ASSERT_TRUE(s.input(Input::enter()));
  // Two are kept and h[2] is already hidden: 10 - 3 = 7.
  EXPECT_EQ(s.history.back(), "7 objects hidden");
  ASSERT_TRUE(s.cmdline("unisolateobjects"));
  EXPECT_EQ(hidden(), 0u);
  EXPECT_FALSE(doc().modified());
}

TEST_F(IsolateTest, SavedAndReopenedShowsEverything) {
  EXPECT_EQ(run("isolateobjects", hs({0})), R"({"hidden":9,"message":"9 objects hidden"})");
  // Written to memory and read back with nine lines hidden. The hidden set does not go into the
  // file, but the hidden lines do, so all ten return visible.
  const std::string saved = io::dxf_write::bytes(*s.drawing(), dxf::Version::R2018, false);
  auto back = io::read(saved, "isolated.dxf");
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_TRUE(back->hidden_objects->empty());
  EXPECT_EQ(back->model->size(), 10u);
}

TEST_F(IsolateTest, HiddenObjectsAreNotSimilar) {
  EXPECT_EQ(run("hideobjects", hs({1, 2})), R"({"hidden":2,"message":"2 objects hidden"})");
  auto r = s.execute("selectsimilar", json("{\"handle\":\"" + h[0].hex() + "\"}"));
  ASSERT_TRUE(r);
  // Ten lines less the two hidden: the reference itself is counted among the 8.
  EXPECT_EQ(*r->find("selected"), JsonValue(8));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
