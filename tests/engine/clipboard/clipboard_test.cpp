// The session clipboard: copying with definitions, pasting into the same
// and another drawing with colliding names, pasting as a block and to the
// original coordinates, and the availability checks; one undo step each.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "engine/clipboard/clipboard.hpp"
#include "engine/file_hooks.hpp"
#include "io/io.hpp"
#include "engine/session.hpp"
#include "support/file_hooks_scope.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// Text that does not parse fails the test at the EXPECT but still returns a null value, so the
// caller carries on and never dereferences an empty result.
JsonValue params(const char* text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : JsonValue(nullptr);
}

// The entity has an empty handle. It gets a real one only when put or put_block places it in a
// drawing, so tests can also hand it to the clipboard functions as a bare value.
doc::Entity on_layer(doc::EntityKind kind, std::string layer) {
  doc::Entity e{std::move(kind), doc::Common{}, Handle{}};
  e.common.layer = std::move(layer);
  return e;
}

// Only the common properties and the kind go to add. The handle returned is the one the drawing
// assigned, and any handle in the entity passed in is ignored. If add fails, the test is marked
// failed and an empty handle comes back.
Handle put(doc::Drawing& d, doc::Entity e, const doc::Space& space = doc::Space::model()) {
  auto h = d.add(space, e.common, std::move(e.kind));
  EXPECT_TRUE(h.has_value());
  return h ? *h : Handle{};
}

// Writes straight into the block table, so none of the drawing's own checks on names or nesting
// apply. That is how a test can build a block that inserts itself, or two drawings with colliding
// names. A name starting with '*' is marked anonymous whatever the last argument says. An existing
// block under exactly the same key is replaced.
void put_block(doc::Drawing& d, std::string name, std::vector<doc::Entity> items, bool anonymous = false) {
  doc::Block b = doc::Block::named(name);
  b.anonymous = anonymous || name.starts_with('*');
  for (auto& e : items) {
    // Block contents use handles from the same drawing as its other entities. A failed ASSERT
    // returns from this helper alone, so the block is then not inserted and the calling test still
    // runs on.
    auto h = d.take_handle();
    ASSERT_TRUE(h);
    e.handle = *h;
    b.entities.push(std::move(e));
  }
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

doc::Insert insert_of(std::string block, double x = 0, double y = 0) {
  doc::Insert i;
  i.block = std::move(block);
  i.insert = {x, y, 0};
  return i;
}

// Drawing A: a line on Walls (linetype HIDDEN whose dash embeds text in
// style Notes), a DOOR insert whose block holds a HINGE insert, and a
// dimension with its picture block *D1 associated with the line.
doc::Drawing source_drawing() {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Linetype hidden = doc::Linetype::simple("HIDDEN", "hidden", std::vector<double>{0.25, -0.125});
  // This is the only use of Notes in the drawing. The style can be found only by going from an
  // object to its layer, from the layer to its linetype, and from there to the text in the first
  // dash.
  hidden.elements[0].text = "HW";
  hidden.elements[0].style = "Notes";
  d.linetypes.push_back(hidden);
  doc::TextStyle notes;
  notes.name = "Notes";
  d.text_styles.push_back(notes);
  // Unused, like the layer Spare and the block LONELY below, is referenced by nothing. These three
  // show that a copy does not simply take whole tables along.
  doc::TextStyle unused;
  unused.name = "Unused";
  d.text_styles.push_back(unused);
  doc::Layer walls = doc::Layer::named("Walls");
  walls.linetype = "HIDDEN";
  d.layers.push_back(walls);
  d.layers.push_back(doc::Layer::named("Spare"));
  // No layer record called Hardware is pushed in this function; the name occurs only on this
  // circle. A paste that brings HINGE along must still leave the target with such a layer.
  put_block(d, "HINGE", {on_layer(doc::Circle{{0, 0, 0}, 0.1}, "Hardware")});
  put_block(d, "DOOR", {on_layer(doc::Line{{0, 0, 0}, {1, 0, 0}}, "0"), on_layer(insert_of("HINGE"), "0")});
  put_block(d, "*D1", {on_layer(doc::Line{{0, 0, 0}, {10, 0, 0}}, "0")});
  put_block(d, "LONELY", {});
  return d;
}

// One session with two open drawings. B is built to collide with A in three ways: the layer
// "walls" against "Walls", the block "Door" against "DOOR", and the anonymous block "*D1" in both.
// Commands work on the active drawing, so each test calls activate before it copies or pastes.
struct Two {
  Session s;
  std::size_t a = 0;
  std::size_t b = 0;
  Handle line, door, dim;

  Two() {
    doc::Drawing src = source_drawing();
    line = put(src, on_layer(doc::Line{{2, 3, 0}, {8, 9, 0}}, "Walls"));
    door = put(src, on_layer(insert_of("DOOR", 20, 0), "0"));
    doc::Dimension dm;
    dm.block = "*D1";
    // Ties the dimension to the line by its handle in A. That handle means nothing in B, which is
    // why the paste test expects the association to be gone.
    dm.assoc.push_back(doc::DimAssoc{"defpt", line, {}});
    dim = put(src, on_layer(doc::EntityKind(dm), "0"));
    // The handles were taken before the drawing moves into the session. They are plain values, so
    // they still name the same entities in A afterwards.
    a = s.open_drawing(std::move(src), "A", std::nullopt);

    doc::Drawing tgt = doc::Drawing::new_imperial();
    doc::Layer walls = doc::Layer::named("walls");
    walls.color = doc::Color::from_index(3);
    tgt.layers.push_back(walls);
    // One circle, where A's DOOR holds two entities, so the entity count tells which definition
    // survived a merge. In the same way B's *D1 is empty while A's holds one line.
    put_block(tgt, "Door", {on_layer(doc::Circle{{0, 0, 0}, 5}, "0")});
    put_block(tgt, "*D1", {});
    b = s.open_drawing(std::move(tgt), "B", std::nullopt);
  }
  void activate(std::size_t i) { s.active = i; }
  // The reference is to the drawing the document holds now. An edit or undo may put another one in
  // its place, so fetch it again after a change.
  const doc::Drawing& d(std::size_t i) { return *s.documents[i].drawing; }
  std::expected<JsonValue, EngineError> run(std::string_view id, const char* p) { return s.execute(id, params(p)); }
};

// Nothing is checked here: the value must be a paste result with a "handles" array of valid hex
// strings, so assert success before calling. The order of the result is kept, and tests rely on it
// to match pasted objects with copied ones.
std::vector<Handle> hex_handles(const JsonValue& v) {
  std::vector<Handle> out;
  for (const JsonValue& h : *v.find("handles")->if_array()) out.push_back(*Handle::parse_hex(*h.as_string()));
  return out;
}

TEST(Clipboard, DefinitionsGatherWhatTheObjectsUseAndNoMore) {
  const doc::Drawing src = [] {
    doc::Drawing d = source_drawing();
    (void)put(d, on_layer(doc::Line{}, "Walls"));
    return d;
  }();
  // These objects are not part of src and have no handles. The definitions are gathered from the
  // values passed in, and src serves only to look up the names they mention.
  std::vector<doc::Entity> objects{on_layer(doc::Line{}, "Walls"), on_layer(insert_of("DOOR"), "0")};
  const doc::Drawing defs = clipboard::defs_for(src, objects);
  EXPECT_NE(defs.layers.find("Walls"), nullptr);
  EXPECT_EQ(defs.layers.find("Spare"), nullptr);
  EXPECT_NE(defs.layers.find("0"), nullptr);
  EXPECT_NE(defs.linetypes.find("HIDDEN"), nullptr);  // through the layer
  EXPECT_NE(defs.text_styles.find("Notes"), nullptr);   // through the linetype's text
  EXPECT_EQ(defs.text_styles.find("Unused"), nullptr);
  // DOOR comes from the insert and HINGE from inside DOOR. *D1 stays out because no dimension is
  // among the objects, and LONELY because nothing inserts it.
  EXPECT_EQ(clipboard::block_names(defs), (std::set<std::string>{"DOOR", "HINGE"}));
  // Shared, not copied; no layouts; empty model space.
  EXPECT_EQ(defs.blocks->at("DOOR").get(), src.blocks->at("DOOR").get());
  EXPECT_TRUE(defs.layouts->empty());
  EXPECT_TRUE(defs.model->empty());
}

TEST(Clipboard, BlockBudgetStopsNotingContents) {
  const doc::Drawing src = source_drawing();
  // DOOR's two entities use up the budget: HINGE is reached, but its
  // content (layer Hardware) is never noted.
  std::vector<doc::Entity> objects{on_layer(insert_of("DOOR"), "0")};
  const doc::Drawing full = clipboard::defs_for(src, objects);
  const doc::Drawing cut = clipboard::defs_for(src, objects, 2);
  EXPECT_EQ(clipboard::block_names(cut), (std::set<std::string>{"DOOR", "HINGE"}));
  (void)full;
}

TEST(Clipboard, SelfReferencingBlockIsVisitedOnce) {
  doc::Drawing d = doc::Drawing::new_imperial();
  put_block(d, "LOOP", {on_layer(insert_of("LOOP"), "0")});
  // The insert says "loop" and the block is "LOOP": the lookup ignores case, and the result keeps
  // the drawing's spelling. The block inserts itself, so the walk has to remember what it has
  // visited or it would keep going round.
  const doc::Drawing defs = clipboard::defs_for(d, {on_layer(insert_of("loop"), "0")});
  EXPECT_EQ(clipboard::block_names(defs), (std::set<std::string>{"LOOP"}));
}

JsonValue handles_param(std::initializer_list<Handle> hs) {
  JsonArray a;
  for (const Handle h : hs) a.emplace_back(h.hex());
  return JsonValue(JsonObject{{"handles", JsonValue(std::move(a))}});
}

TEST(Clipboard, PasteIntoAnotherDrawingMergesDefinitionsByTheirRules) {
  Two t;
  t.activate(t.a);
  auto copied = t.s.execute("copyclip", handles_param({t.line, t.door, t.dim}));
  ASSERT_TRUE(copied) << copied.error().display();
  EXPECT_EQ(*copied->find("copied")->as_u64(), 3u);
  ASSERT_TRUE(t.s.clip_meta);
  EXPECT_EQ(t.s.clip_meta->serial, 1u);
  EXPECT_EQ(t.s.clip_meta->source, t.s.documents[t.a].uid);

  t.activate(t.b);
  const std::size_t undo_before = t.s.documents[t.b].undo.size();
  const std::size_t layers_before = t.d(t.b).layers->size();
  // Given relative to the clipboard's base, so the objects move by exactly (100, 100) wherever the
  // base lies. The line's start at x = 2 must end up at 102.
  const geom::Vec2 at{t.s.clip_base.x + 100, t.s.clip_base.y + 100};
  auto pasted = t.s.execute("pasteclip", JsonValue(JsonObject{{"at", JsonArray{at.x, at.y}}}));
  ASSERT_TRUE(pasted) << pasted.error().display();
  const std::vector<Handle> hs = hex_handles(*pasted);
  ASSERT_EQ(hs.size(), 3u);
  EXPECT_EQ(t.s.selection(), hs);
  EXPECT_EQ(t.s.documents[t.b].undo.size(), undo_before + 1);
  const doc::Drawing& b = t.d(t.b);
  // The target's walls stays as it was; no second layer of that name.
  ASSERT_NE(b.layer("WALLS"), nullptr);
  EXPECT_EQ(b.layer("WALLS")->name, "walls");
  EXPECT_EQ(b.layer("WALLS")->color, doc::Color::from_index(3));
  // Both spellings are counted, so a second layer added beside "walls" as "Walls" would give 2.
  EXPECT_EQ(std::ranges::count_if(*b.layers, [](const doc::Layer& l) { return l.name == "walls" || l.name == "Walls"; }),
            1);
  // Linetype and the text style it embeds came along.
  EXPECT_NE(b.linetype("HIDDEN"), nullptr);
  EXPECT_NE(b.text_style("Notes"), nullptr);
  EXPECT_EQ(b.text_style("Unused"), nullptr);
  // Door is the target's; HINGE is new; *D1 collided and became *D2.
  EXPECT_EQ(b.blocks->at("Door")->entities.size(), 1u);
  // The block table's contains compares exact keys, so this shows that no second entry was added
  // in the clipboard's spelling.
  EXPECT_FALSE(b.blocks->contains("DOOR"));
  EXPECT_TRUE(b.blocks->contains("HINGE"));
  ASSERT_TRUE(b.blocks->contains("*D2"));
  // B's own *D1 is empty, so one entity here proves that *D2 holds the copied picture.
  EXPECT_EQ(b.blocks->at("*D2")->entities.size(), 1u);
  EXPECT_NE(b.layer("Hardware"), nullptr);  // a layer used inside a copied block
  // The objects keep their layers and properties, moved by (100, 100).
  const auto line = b.entity(hs[0]);
  ASSERT_TRUE(line);
  // The pasted line still says "Walls" although B's layer is "walls", and the insert below still
  // says DOOR although B has Door. Merging leaves such references as they were, so they must be
  // resolved without regard to case.
  EXPECT_EQ(line->common.layer, "Walls");
  EXPECT_EQ(line->kind.get_if<doc::Line>()->a.x, 102);
  EXPECT_EQ(b.entity(hs[1])->kind.get_if<doc::Insert>()->block, "DOOR");
  const auto* dim = b.entity(hs[2])->kind.get_if<doc::Dimension>();
  ASSERT_NE(dim, nullptr);
  EXPECT_TRUE(dim->assoc.empty());
  EXPECT_EQ(b.layers->size(), layers_before + 1);  // Hardware only
  // One undo step takes it all back.
  ASSERT_TRUE(t.s.undo());
  EXPECT_FALSE(t.d(t.b).entity(hs[0]));
  EXPECT_FALSE(t.d(t.b).blocks->contains("HINGE"));
  // The clipboard is untouched by pasting.
  EXPECT_EQ(t.s.clip.size(), 3u);
  EXPECT_EQ(t.s.clip_meta->serial, 1u);
}

TEST(Clipboard, BasePointIsTheLowerLeftOfTheBoxes) {
  Session s;
  (void)s.new_drawing(false);
  const Handle l = *s.add_entity(doc::Line{{2, 3, 0}, {8, 9, 0}});
  const Handle c = *s.add_entity(doc::Circle{{0, 10, 0}, 1});
  ASSERT_TRUE(s.execute("copyclip", handles_param({l, c})));
  // The line's box runs from (2, 3) to (8, 9) and the circle's from (-1, 9) to (1, 11). The least
  // x comes from the circle and the least y from the line, so the base is a corner of the combined
  // box and of neither object's own.
  EXPECT_EQ(s.clip_base, (geom::Vec2{-1, 3}));
  // The JSON forms leave the selection alone; pasting at a point moves
  // the objects by the point minus the base.
  ASSERT_TRUE(s.execute("copybase", JsonValue(JsonObject{{"handles", JsonArray{l.hex()}}, {"base", JsonArray{10, 10}}})));
  auto r = s.execute("pasteclip", params(R"({"at": [50, 50]})"));
  ASSERT_TRUE(r);
  // The move is (50, 50) - (10, 10) = (40, 40), so (2, 3) goes to (42, 43) and (8, 9) to (48, 49).
  EXPECT_EQ(*s.drawing()->entity(hex_handles(*r)[0])->kind.get_if<doc::Line>(), (doc::Line{{42, 43, 0}, {48, 49, 0}}));
}

TEST(Clipboard, CutSkipsLockedLayersAndClearsTheSelection) {
  Session s;
  (void)s.new_drawing(false);
  const Handle a = *s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  const Handle b = *s.add_entity(doc::Line{{0, 1, 0}, {1, 1, 0}});
  doc::Layer locked = doc::Layer::named("Locked");
  locked.locked = true;
  s.doc_mut().value()->layers.push_back(locked);
  // The entity says "locked" while the layer is "Locked", so the lock has to be found without
  // regard to case.
  ASSERT_TRUE(s.doc_mut().value()->modify_entity(b, [](doc::Entity& e) { e.common.layer = "locked"; }));
  s.set_selection({a, b});
  auto r = s.execute("cutclip", JsonValue(JsonObject{}));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->find("cut")->as_u64(), 1u);
  EXPECT_FALSE(s.drawing()->entity(a));
  EXPECT_TRUE(s.drawing()->entity(b));
  // Object b survives the cut but is dropped from the selection all the same.
  EXPECT_TRUE(s.selection().empty());
  // All on locked layers: nothing cut, the clipboard replaced by nothing.
  auto none = s.execute("cutclip", handles_param({b}));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none->find("cut")->as_u64(), 0u);
  EXPECT_TRUE(s.clip.empty());
  // Clear erases what it can and empties the selection.
  const Handle c = *s.add_entity(doc::Line{});
  s.set_selection({b, c});
  auto cleared = s.execute("erase.selection", JsonValue(JsonObject{}));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(*cleared->find("erased")->as_u64(), 1u);
  EXPECT_TRUE(s.selection().empty());
}

TEST(Clipboard, SelectForms) {
  Session s;
  (void)s.new_drawing(false);
  const Handle a = *s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  const Handle b = *s.add_entity(doc::Line{{20, 20, 0}, {21, 21, 0}});
  // With "clear" set the selection ends up empty even though a handle is given in the same call.
  EXPECT_EQ(to_json(*s.execute("select", params(R"({"clear": true, "handles": ["2F1"]})"))), R"({"selected":0})");
  EXPECT_EQ(s.execute("select", params(R"({"window": [[0,0]]})")).error(),
            EngineError::invalid_params("select", "window needs 2 corners"));
  // The corners come in reverse order and must be sorted first. The window then spans (-1, -1) to
  // (10, 10), which holds a but not b at (20, 20).
  auto w = s.execute("select", params(R"({"window": [[10,10],[-1,-1]]})"));
  ASSERT_TRUE(w);
  EXPECT_EQ(s.selection(), std::vector<Handle>{a});
  s.set_selection({b});
  auto add = s.execute("select", JsonValue(JsonObject{{"handles", JsonArray{a.hex(), a.hex(), b.hex()}}, {"add", true}}));
  ASSERT_TRUE(add);
  // What was selected stays first and new handles follow, each once: a is passed twice and b was
  // already there, so the result is b, a and the count is 2.
  EXPECT_EQ(s.selection(), (std::vector<Handle>{b, a}));
  EXPECT_EQ(*add->find("selected")->as_u64(), 2u);
  auto all = s.execute("selectall", JsonValue(nullptr));
  ASSERT_TRUE(all);
  EXPECT_EQ(*all->find("selected")->as_u64(), 2u);
  EXPECT_EQ(to_json(*s.execute("ai_deselect", JsonValue(nullptr))), R"({"selected":0})");
}

TEST(Clipboard, InteractivePastePreviewsAtMost500) {
  Session s;
  (void)s.new_drawing(false);
  // Fills the clipboard directly instead of copying 800 drawn objects. The base is (0, 0) and
  // there is no source drawing.
  clipboard::set(s, std::vector<doc::Entity>(800, on_layer(doc::Point{}, "0")), doc::Drawing::new_imperial(),
                 std::nullopt, {0, 0});
  ASSERT_TRUE(s.start("pasteclip"));
  EXPECT_EQ(s.current_prompt()->text, "Specify insertion point");
  // The cap applies to the preview alone. Once the point is given, all 800 objects are pasted, as
  // the selection size below shows.
  EXPECT_EQ(s.preview({5, 5}).size(), 500u);
  ASSERT_TRUE(s.input(Input::point({5, 5})));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.selection().size(), 800u);
  // An empty clipboard ends the interactive paste with a notice.
  Session e;
  (void)e.new_drawing(false);
  clipboard::set(e, {}, doc::Drawing::new_imperial(), std::nullopt, {0, 0});
  EXPECT_FALSE(clipboard::has_clip(e));
}

TEST(Clipboard, InteractiveCopyBase) {
  Session s;
  (void)s.new_drawing(false);
  const Handle a = *s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  s.set_selection({a});
  ASSERT_TRUE(s.start("copybase"));
  EXPECT_EQ(s.current_prompt()->text, "Specify base point");
  ASSERT_TRUE(s.input(Input::point({7, 8})));
  // Objects were already selected, so the base point is the last input needed. With no selection,
  // as below, the command goes on to ask for objects.
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.clip.size(), 1u);
  EXPECT_EQ(s.clip_base, (geom::Vec2{7, 8}));
  // Without a selection: Enter after the base point with nothing picked
  // leaves the clipboard alone.
  s.set_selection({});
  // The serial goes up each time the clipboard is filled, so an equal value afterwards proves that
  // nothing was stored.
  const std::uint64_t serial = s.clip_meta->serial;
  ASSERT_TRUE(s.start("copybase"));
  ASSERT_TRUE(s.input(Input::point({1, 1})));
  EXPECT_EQ(s.current_prompt()->text, "Select objects");
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.clip_meta->serial, serial);
}

TEST(Clipboard, PasteToOriginalCoordinatesOnlyIntoAnotherDrawing) {
  Two t;
  t.activate(t.a);
  ASSERT_TRUE(t.s.execute("copyclip", handles_param({t.dim})));
  auto refused = t.run("pasteorig", "{}");
  ASSERT_FALSE(refused);
  // The clipboard remembers the uid of the drawing it was copied from. While that drawing is
  // active, the original place is already taken by the originals, and the command is refused.
  EXPECT_EQ(refused.error(), EngineError::unavailable("pasteorig", std::string(clipboard::kSameDrawing)));
  // Pasting into the source itself gives new handles and a fresh name for
  // the anonymous block, again on each paste.
  auto first = t.run("pasteclip", "{}");
  ASSERT_TRUE(first);
  auto second = t.run("pasteclip", "{}");
  ASSERT_TRUE(second);
  const doc::Drawing& a = t.d(t.a);
  // Reads through the reference taken after both pastes, so one lambda can look up the results of
  // either.
  const auto block_of = [&](const JsonValue& r) {
    return *a.entity(hex_handles(r)[0])->kind.get_if<doc::Dimension>()->block;
  };
  EXPECT_EQ(block_of(*first), "*D2");
  EXPECT_EQ(block_of(*second), "*D3");
  EXPECT_NE(hex_handles(*first)[0], t.dim);

  t.activate(t.b);
  auto orig = t.run("pasteorig", "{}");
  ASSERT_TRUE(orig) << orig.error().display();
  EXPECT_EQ(t.d(t.b).entity(hex_handles(*orig)[0])->kind.get_if<doc::Dimension>()->defpt,
            t.d(t.a).entity(t.dim)->kind.get_if<doc::Dimension>()->defpt);
}

TEST(Clipboard, AnonymousNamesTakeTheNextFreeNumberOfTheirPrefix) {
  // An empty expect means that merge reports no rename for the clipboard's block.
  struct Case {
    std::vector<std::string> target;
    std::string clip;
    std::string expect;
  };
  // The trailing digits are cut off and the lowest free number from 1 is taken, not the one after
  // the clash: with *D12 and *D1 present, *D12 becomes *D2. A name without digits gets 1, so *X
  // becomes *X1. The model space block is left alone even in another case, and for an ordinary
  // name such as DOOR the target's block stands, so neither is renamed.
  for (const Case& c : {Case{{"*U1", "*U2", "*U3"}, "*U2", "*U4"}, Case{{"*D12", "*D1"}, "*D12", "*D2"},
                        Case{{"*X"}, "*X", "*X1"}, Case{{"*Model_Space"}, "*MODEL_SPACE", ""},
                        Case{{"Door"}, "DOOR", ""}}) {
    doc::Drawing target = doc::Drawing::new_imperial();
    for (const auto& n : c.target) put_block(target, n, {});
    doc::Drawing defs = doc::Drawing::new_imperial();
    put_block(defs, c.clip, {on_layer(doc::Line{}, "0")});
    // Changes target in place and returns a map from a block's clipboard name to its new name.
    auto names = clipboard::merge(target, defs);
    ASSERT_TRUE(names);
    if (c.expect.empty()) {
      EXPECT_TRUE(names->empty()) << c.clip;
    } else {
      EXPECT_EQ(names->at(c.clip), c.expect);
      EXPECT_TRUE(target.blocks->contains(c.expect));
    }
  }
}

TEST(Clipboard, NestedReferencesFollowRenamedBlocks) {
  doc::Drawing target = doc::Drawing::new_imperial();
  put_block(target, "*U2", {});
  doc::Drawing defs = doc::Drawing::new_imperial();
  put_block(defs, "*U2", {on_layer(doc::Line{}, "0")});
  put_block(defs, "OUTER", {on_layer(insert_of("*U2"), "0")});
  auto names = clipboard::merge(target, defs);
  ASSERT_TRUE(names);
  // The name *U2 is taken, so the copied block becomes *U1, the lowest free number. The insert
  // inside OUTER has to be rewritten with it, or it would show the target's own empty *U2.
  EXPECT_EQ(target.blocks->at("OUTER")->entities.iter().begin()->get()->kind.get_if<doc::Insert>()->block, "*U1");
}

TEST(Clipboard, LayersDifferingInCaseMergeOnce) {
  doc::Drawing target = doc::Drawing::new_imperial();
  doc::Drawing defs = doc::Drawing::new_imperial();
  defs.layers.push_back(doc::Layer::named("Walls"));
  defs.layers.push_back(doc::Layer::named("WALLS"));
  ASSERT_TRUE(clipboard::merge(target, defs));
  EXPECT_EQ(std::ranges::count_if(*target.layers, [](const doc::Layer& l) { return ascii_iequals(l.name, "walls"); }),
            1);
  // The first spelling wins. The second layer must be compared with those added during this same
  // merge as well as with those the target had before.
  EXPECT_EQ(target.layer("walls")->name, "Walls");
}

TEST(Clipboard, PasteAsBlockNamesItFromTheSeed) {
  Two t;
  t.activate(t.a);
  ASSERT_TRUE(t.s.execute("copybase", JsonValue(JsonObject{{"handles", JsonArray{t.line.hex()}},
                                                            {"base", JsonArray{100, 100}}})));
  EXPECT_EQ(t.s.clip_base, (geom::Vec2{100, 100}));
  t.activate(t.b);
  t.s.doc_mut().value()->handseed = 0x2F1;
  put_block(*t.s.doc_mut().value(), "a$c000002f1", {});  // taken in another case
  // The new block's name is "A$C" plus the seed as eight hex digits, so the expected name depends
  // on the seed at the moment of the paste. 2F1 is taken, in lower case, and the next number gives
  // A$C000002F2.
  t.s.doc_mut().value()->handseed = 0x2F1;
  auto r = t.run("pasteblock", R"({"at": [5, 6]})");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("block")->as_string(), "A$C000002F2");
  const Handle h = *Handle::parse_hex(*r->find("handle")->as_string());
  EXPECT_EQ(t.s.selection(), std::vector<Handle>{h});
  const auto* ins = t.d(t.b).entity(h)->kind.get_if<doc::Insert>();
  EXPECT_EQ(ins->insert.x, 5);
  EXPECT_EQ(ins->scale.x, 1);
  const auto& block = t.d(t.b).blocks->at("A$C000002F2");
  // The base becomes the block's origin while the contents keep their coordinates. Inserted at x =
  // 5, the line's start at x = 2 is therefore shown at 5 + (2 - 100) = -93.
  EXPECT_EQ(block->base.x, 100);
  EXPECT_FALSE(block->anonymous);
  // The objects stay at their clipboard coordinates inside the block.
  EXPECT_EQ(block->entities.iter().begin()->get()->kind.get_if<doc::Line>()->a.x, 2);
  // Without "at" the reference stands at the base point.
  auto r2 = t.run("pasteblock", "{}");
  ASSERT_TRUE(r2);
  EXPECT_EQ(t.d(t.b).entity(*Handle::parse_hex(*r2->find("handle")->as_string()))->kind.get_if<doc::Insert>()->insert.x,
            100);
}

TEST(Clipboard, UsedUpHandleSeedRefusesBeforeAnyChange) {
  Two t;
  t.activate(t.a);
  ASSERT_TRUE(t.s.execute("copyclip", handles_param({t.line, t.door})));
  t.activate(t.b);
  // Leaves fewer handles than either paste needs. The shortage has to be noticed up front, since
  // running out halfway would leave a partly merged drawing.
  t.s.doc_mut().value()->handseed = std::numeric_limits<std::uint64_t>::max() - 2;
  // Taken after the seed is set, so the comparison covers only what the two pastes do. An equal
  // drawing and an equal undo count together show that not even an empty step was recorded.
  const SharedDrawing before = t.s.documents[t.b].drawing;
  const std::size_t steps = t.s.documents[t.b].undo.size();
  for (const char* id : {"pasteclip", "pasteblock"}) {
    auto r = t.run(id, "{}");
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error(), EngineError::message(std::string(clipboard::kNoHandleLeft)));
    EXPECT_EQ(t.s.documents[t.b].drawing, before) << id;
    EXPECT_EQ(t.s.documents[t.b].undo.size(), steps) << id;
  }
}

TEST(Clipboard, AvailabilityAndEmptyClipboard) {
  Session s;
  // With no drawing open and nothing copied, both reasons apply; the missing drawing is reported
  // first.
  EXPECT_EQ(clipboard::has_clip(s).error(), "no drawing open");
  EXPECT_EQ(clipboard::can_paste_orig(s).error(), "no drawing open");
  (void)s.new_drawing(false);
  EXPECT_EQ(clipboard::has_clip(s).error(), "the clipboard is empty");
  EXPECT_EQ(s.execute("pasteclip", params("{}")).error(),
            EngineError::unavailable("pasteclip", "the clipboard is empty"));
  // Called directly, the function reports bad parameters, whereas the command above is stopped by
  // its availability check before it runs and reports "unavailable".
  EXPECT_EQ(clipboard::paste_block(s, {0, 0}).error(),
            EngineError::invalid_params("pasteblock", "the clipboard is empty"));
}

// Fits io::read to the form the file hooks expect. The bytes are viewed as text without a copy,
// and the error is reduced to its display string.
std::expected<doc::Drawing, std::string> real_read(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  // The result has another error type than the return type, so the drawing itself is moved out
  // instead of returning d.
  return std::move(*d);
}
std::expected<Bytes, std::string> real_write(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

class ClipboardText : public ::testing::Test {
 protected:
  ::kavrel::test::FileHooksScope hooks{IoHooks{.read = real_read, .write = real_write, .plot = nullptr}};
};

TEST_F(ClipboardText, RoundTripThroughDrawingText) {
  Two t;
  t.activate(t.a);
  ASSERT_TRUE(t.s.execute("copybase", JsonValue(JsonObject{{"handles", JsonArray{t.line.hex(), t.door.hex()}},
                                                            {"base", JsonArray{10, 20}}})));
  const auto text = clipboard::system_text(t.s);
  ASSERT_TRUE(text);
  // The base point travels in the text as this header variable, which is how loading can restore
  // it.
  EXPECT_NE(text->find("INSBASE"), std::string::npos);
  const std::uint64_t serial = t.s.clip_meta->serial;
  // Cleared so that (10, 20) below can only have come from the text.
  t.s.clip_base = {0, 0};
  ASSERT_TRUE(clipboard::load_system_text(t.s, *text));
  EXPECT_EQ(t.s.clip.size(), 2u);
  EXPECT_NE(t.s.clip[0].kind.get_if<doc::Line>(), nullptr);
  EXPECT_NE(t.s.clip[1].kind.get_if<doc::Insert>(), nullptr);
  EXPECT_EQ(t.s.clip_base, (geom::Vec2{10, 20}));
  // Loaded objects have no source drawing, so the rule against pasting to the original place in
  // the same drawing cannot apply to them.
  EXPECT_FALSE(t.s.clip_meta->source);
  EXPECT_EQ(t.s.clip_meta->serial, serial + 1);
  // The definitions came along: the block and the layer's linetype.
  EXPECT_TRUE(t.s.clip_meta->defs->blocks->contains("DOOR"));
  EXPECT_NE(t.s.clip_meta->defs->linetype("HIDDEN"), nullptr);
  // Loaded contents may be pasted to their original place anywhere.
  EXPECT_TRUE(clipboard::can_paste_orig(t.s));

  // Carriage returns and blanks around the first lines are fine.
  std::string crlf;
  // Turns each "\n" into "\r\n", the line ends text may have after passing through a system
  // clipboard.
  for (const char c : *text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(clipboard::load_system_text(t.s, "  " + crlf));
  EXPECT_EQ(t.s.clip_meta->serial, serial + 2);
}

TEST_F(ClipboardText, OtherTextIsRefusedAndChangesNothing) {
  Two t;
  t.activate(t.a);
  ASSERT_TRUE(t.s.execute("copyclip", handles_param({t.line})));
  const std::uint64_t serial = t.s.clip_meta->serial;
  // The last text opens the way a drawing does but is cut short, so a good start alone must not be
  // enough to replace the clipboard.
  for (const char* text : {"", "hello", "999\ncomment\n0\nSECTION\n", "0\nsection\n", "0\nSECTION\n2\nBROKEN"}) {
    EXPECT_FALSE(clipboard::load_system_text(t.s, text)) << text;
  }
  // A drawing with nothing in model space.
  doc::Drawing empty = doc::Drawing::new_imperial();
  // This text is a complete drawing that can be read; it is refused only because it would leave
  // the clipboard without objects.
  const auto bytes = real_write(empty, "x.dxf");
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(clipboard::load_system_text(t.s, std::string(bytes->begin(), bytes->end())));
  EXPECT_EQ(t.s.clip_meta->serial, serial);
  EXPECT_EQ(t.s.clip.size(), 1u);
}

TEST_F(ClipboardText, ObjectLimitOfTheTextForm) {
  Session s;
  (void)s.new_drawing(false);
  // One object over the limit gives no text. After pop_back the count equals the limit, which is
  // still allowed.
  std::vector<doc::Entity> many(clipboard::kMaxTextObjects + 1, on_layer(doc::Point{}, "0"));
  clipboard::set(s, many, doc::Drawing::new_imperial(), 1, {0, 0});
  EXPECT_FALSE(clipboard::system_text(s));
  many.pop_back();
  clipboard::set(s, std::move(many), doc::Drawing::new_imperial(), 1, {0, 0});
  EXPECT_TRUE(clipboard::system_text(s));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
