// RENAME and -RENAME: every table, the name rule, the references each
// rename moves, the block look-up that decides which block a name means,
// and refusals that leave the drawing as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "commands/props/rename/rename.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "props_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// Builds a block whose entities carry default common properties, each under a fresh handle taken
// from the drawing. Tests that need a layer or linetype on an entity inside a block therefore have
// to build or extend that block by hand.
void add_block(doc::Drawing& d, const std::string& name, std::vector<doc::EntityKind> kinds = {}) {
  doc::Block b = doc::Block::named(name);
  for (doc::EntityKind& k : kinds) b.entities.push(doc::Entity{std::move(k), {}, *d.take_handle()});
  // The map key and the block's own name come from the same string. The look-up test below checks
  // that a rename keeps the two equal.
  d.blocks.mut().emplace(name, make_cow<doc::Block>(std::move(b)));
}

// The name is stored as spelled, so two inserts can refer to names that differ only in case.
doc::Insert insert_of(std::string block) {
  doc::Insert i;
  i.block = std::move(block);
  return i;
}

// Letters outside ASCII pass. The length limit is pinned from both sides: 255 characters are
// accepted and 256 are not.
TEST(PropsRename, NameRule) {
  using commands::props::rename::valid_name;
  EXPECT_TRUE(valid_name("Title"));
  EXPECT_TRUE(valid_name("Größe"));
  EXPECT_TRUE(valid_name(std::string(255, 'a')));
  // Covers the empty name, a name of blanks only, and one name for each forbidden character. The
  // asterisk is refused both at the start and in the middle.
  for (const std::string& bad : std::vector<std::string>{"", "  ", "*U1", "A:B", "a<b", "a>b", "a/b", "a\\b", "a\"b", "a;b", "a?b", "a*b", "a|b",
                                "a,b", "a=b", "a`b", std::string(256, 'a')}) {
    EXPECT_FALSE(valid_name(bad)) << bad;
  }
}

TEST(PropsRename, SimpleTablesAndRefusals) {
  PropsSession f;
  doc::Drawing& d = f.edit();
  d.named_views.mut().push_back(test::named<doc::NamedView>("Front"));
  d.table_styles.mut().push_back(test::named<doc::TableStyle>("Bold"));
  d.table_styles.mut().push_back(test::named<doc::TableStyle>("thin"));
  d.mleader_styles.push_back(test::named<doc::MLeaderStyle>("Call"));
  // The header says `bold` and the table says `BOLD` while the style is `Bold`. Both must still
  // follow the rename to `Heavy`, which proves that references are matched without regard to case.
  d.header.mut().set_str("CTABLESTYLE", "bold");
  doc::Table t;
  t.style = "BOLD";
  const doc::Handle table = *d.add(doc::Space::model(), {}, t);
  add_block(d, "*U12");
  f.settle();
  const std::string p = "invalid parameters for `rename`: ";
  struct Case {
    std::string params, message;
  };
  // `Thin` clashes with the existing `thin`, and `*u12` is recognised as the block `*U12`, so
  // these checks ignore case as well. The last case gives no table: the name is then taken as a
  // layer, and the refusal comes from `layer.set` with that command's own prefix.
  for (const Case& c : {
           Case{R"({"table": "tablestyle", "from": "Bold", "to": "Thin"})", p + "`Thin` already exists"},
           Case{R"({"table": "tablestyle", "from": "standard", "to": "X"})", p + "the Standard style cannot be renamed"},
           Case{R"({"table": "view", "from": "Front", "to": "A:B"})", p + "invalid name"},
           Case{R"({"table": "view", "from": "Front", "to": "*Top"})", p + "invalid name"},
           Case{R"({"table": "view", "from": "Front", "to": ")" + std::string(300, 'x') + "\"}", p + "invalid name"},
           Case{R"({"table": "multileaderstyle", "from": "Nope", "to": "X"})", p + "no mleaderstyle `Nope`"},
           Case{R"({"table": "block", "from": "*u12", "to": "X"})", p + "an anonymous block cannot be renamed"},
           Case{R"({"table": "block", "from": "Nope", "to": "X"})", p + "no such block"},
           Case{R"({"table": "linetype", "from": "continuous", "to": "X"})",
                p + "the continuous linetype cannot be renamed"},
           Case{R"({"table": "linetype", "from": "Nope", "to": "X"})", p + "no such linetype"},
           Case{R"({"table": "shape", "from": "a", "to": "b"})", p + "unsupported table"},
           Case{R"({"from": "a"})", p + "`to` is required"},
           Case{R"({"to": "a"})", p + "`from` is required"},
           Case{R"({"from": "Nope", "to": "X"})", "invalid parameters for `layer.set`: no layer `Nope`"},
       }) {
    EXPECT_EQ(f.refusal("rename", c.params), c.message) << c.params;
  }
  // Changing only the case of a name is not a clash with itself. The next call finds the style
  // under its new spelling.
  EXPECT_TRUE(f.step("rename", R"({"table": "TableStyle", "from": "Bold", "to": "bold"})").is_null());
  f.step("rename", R"({"table": "tablestyle", "from": "bold", "to": "Heavy"})");
  EXPECT_EQ(f.drawing().header->str("CTABLESTYLE", ""), "Heavy");
  EXPECT_EQ(f.kind<doc::Table>(table).style, "Heavy");
  // Blanks around the new name are cut off before it is stored, so the view ends up as `Title` and
  // not as the padded text.
  f.step("rename", R"({"table": "view", "from": "front", "to": "  Title  "})");
  EXPECT_EQ((*f.drawing().named_views)[0].name, "Title");
  f.step("rename", R"({"table": "multileaderstyle", "from": "call", "to": "Callout"})");
  EXPECT_NE(f.drawing().mleader_style("Callout"), nullptr);
  ASSERT_TRUE(f.run("layer.new", R"({"name": "Walls"})"));
  f.step("rename", R"({"table": "Layer", "from": "walls", "to": "Partitions"})");
  EXPECT_NE(f.drawing().layer("Partitions"), nullptr);
}

// One linetype is referred to from a layer, the header, an object in model space and an object
// inside a block, in three different spellings. After the rename all four must read `DASH2`.
TEST(PropsRename, LinetypeMovesLayersHeaderAndObjects) {
  PropsSession f;
  doc::Drawing& d = f.edit();
  d.linetypes.push_back(doc::Linetype{"DASHED", "Dashed", {}});
  d.layers.push_back(doc::Layer{});
  d.layers.mut().back().name = "Walls";
  d.layers.mut().back().linetype = "dashed";
  d.header.mut().set_str("CELTYPE", "Dashed");
  doc::Common c;
  c.linetype = "DASHED";
  const doc::Handle ln = *d.add(doc::Space::model(), c, doc::Line{});
  // Built by hand because add_block would give the line default properties, and here it has to
  // carry the linetype.
  doc::Block b = doc::Block::named("B");
  b.entities.push(doc::Entity{doc::Line{}, c, *d.take_handle()});
  d.blocks.mut().emplace("B", make_cow<doc::Block>(std::move(b)));
  f.settle();
  // The refused name must leave the linetype in place, since the next step still renames it.
  EXPECT_EQ(f.refusal("rename", R"({"table": "ltype", "from": "DASHED", "to": "A,B"})"),
            "invalid parameters for `rename`: invalid name");
  f.step("rename", R"({"table": "ltype", "from": "dashed", "to": "DASH2"})");
  EXPECT_NE(f.drawing().linetype("DASH2"), nullptr);
  EXPECT_EQ(f.drawing().layer("Walls")->linetype, "DASH2");
  EXPECT_EQ(f.drawing().header->str("CELTYPE", ""), "DASH2");
  EXPECT_EQ(f.get(ln).common.linetype, "DASH2");
  EXPECT_EQ((*f.drawing().block("B")->entities.iter().begin())->common.linetype, "DASH2");
}

// A layer and a text style used across several chunks, a layout and a
// block: each object ends as renaming its reference on its own would leave
// it, the drawing the rename started from stays as it was, and one undo
// brings it back.
TEST(PropsRename, LayerAndTextStyleOfManyObjects) {
  // `uses` tells whether an entity refers to the old name and `rename` makes the expected change
  // on a copy. The second may assume that the first returned true, which is why the text style
  // version does not check for a null Text.
  struct Case {
    const char* name;
    std::string params;
    bool (*uses)(const doc::Entity&);
    void (*rename)(doc::Entity&);
  };
  const std::vector<Case> cases = {
      {"layer", R"({"table": "layer", "from": "walls", "to": "Partitions"})",
       [](const doc::Entity& e) { return ascii_iequals(e.common.layer, "walls"); },
       [](doc::Entity& e) { e.common.layer = "Partitions"; }},
      {"text style", R"({"table": "style", "from": "NOTES", "to": "Labels"})",
       [](const doc::Entity& e) {
         const auto* t = e.kind.get_if<doc::Text>();
         return t != nullptr && ascii_iequals(t->style, "notes");
       },
       [](doc::Entity& e) { e.kind.get_if<doc::Text>()->style = "Labels"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropsSession f;
    doc::Drawing& d = f.edit();
    d.layers.push_back(doc::Layer::named("Walls"));
    d.text_styles.push_back(test::named<doc::TextStyle>("Notes"));
    std::vector<doc::Handle> hs;
    // Two thirds of the objects are on the layer, in two spellings, and a quarter are texts with
    // the style, also in two spellings. Every 101st goes to the layout. For example, i = 202 gives
    // a line on `WALLS` in Layout1, and i = 8 gives a text with style `Notes` on layer `0`.
    for (int i = 0; i < 3000; ++i) {
      doc::Common common;
      common.layer = i % 3 == 0 ? "Walls" : (i % 3 == 1 ? "WALLS" : "0");
      const doc::Space where = i % 101 == 0 ? doc::Space::paper("Layout1") : doc::Space::model();
      if (i % 4 == 0) {
        doc::Text t;
        t.style = i % 8 == 0 ? "Notes" : "notes";
        hs.push_back(*d.add(where, common, t));
      } else {
        hs.push_back(*d.add(where, common, doc::Line{{0, 0, 0}, {1, 0, 0}}));
      }
    }
    doc::Common on_walls;
    on_walls.layer = "walls";
    doc::Text in_block;
    in_block.style = "Notes";
    add_block(d, "Part", {doc::EntityKind(in_block)});
    // The block is copied, extended and put back as a new value. It then holds one user for each
    // case: the text for the style and the line for the layer.
    doc::Block part = *d.block("Part");
    part.entities.push(doc::Entity{doc::Line{}, on_walls, *d.take_handle()});
    d.blocks.mut()["Part"] = make_cow<doc::Block>(part);
    f.settle();

    const SharedDrawing start = f.doc().drawing;
    // Values are copied out before the rename. Comparing the old drawing only with itself would
    // not reveal a change made in place to data that both drawings share.
    std::vector<doc::Entity> start_values;
    for (const doc::Handle h : hs) start_values.push_back(*start->entity(h));
    f.step("rename", c.params);
    for (std::size_t i = 0; i < hs.size(); ++i) {
      // The expected entity starts from the old value, so the comparison also catches an unrelated
      // property that changed, or an object that should have been left alone.
      doc::Entity expected = start_values[i];
      if (c.uses(expected)) c.rename(expected);
      ASSERT_EQ(f.get(hs[i]), expected) << hs[i].hex();
      ASSERT_EQ(*start->entity(hs[i]), start_values[i]) << hs[i].hex();
    }
    // The handles inside the block were not kept, so this only checks that no entity there still
    // uses the old name.
    for (const doc::EntityRef& e : f.drawing().block("Part")->entities.iter()) EXPECT_FALSE(c.uses(*e));
    ASSERT_TRUE(f.s.undo());
    EXPECT_EQ(f.doc().drawing, start);
  }
}

TEST(PropsRename, BlockFollowsTheDrawingsOwnLookUp) {
  PropsSession f;
  doc::Drawing& d = f.edit();
  // Two blocks whose names differ only in case: "Door" names the first.
  add_block(d, "DOOR");
  add_block(d, "Door");
  add_block(d, "Holder", {insert_of("Door"), insert_of("DOOR")});
  // The exact spelling decides: the insert of `Door` moves to `Door-1`, while the insert of `DOOR`
  // and its block stay untouched. A reference match that ignored case would wrongly move both.
  const doc::Handle door = *d.add(doc::Space::model(), {}, insert_of("Door"));
  const doc::Handle upper = *d.add(doc::Space::model(), {}, insert_of("DOOR"));
  doc::DimStyle ds;
  ds.name = "Arrows";
  ds.arrow_block1 = "Door";
  ds.leader_arrow_block = "Door";
  d.dim_styles.push_back(ds);
  d.header.mut().set_str("INSNAME", "Door");
  f.settle();
  // The check for a taken name ignores case, unlike the choice of the block to rename: `holder` is
  // refused because `Holder` exists.
  EXPECT_EQ(f.refusal("rename", R"({"table": "block", "from": "Door", "to": "holder"})"),
            "invalid parameters for `rename`: a block `holder` already exists");
  f.step("rename", R"({"table": "block", "from": "Door", "to": "Door-1"})");
  const doc::Drawing& n = f.drawing();
  EXPECT_TRUE(n.blocks->contains("Door-1"));
  EXPECT_TRUE(n.blocks->contains("DOOR"));
  EXPECT_FALSE(n.blocks->contains("Door"));
  // The map key and the name inside the block have to change together.
  EXPECT_EQ(n.block("Door-1")->name, "Door-1");
  EXPECT_EQ(f.kind<doc::Insert>(door).block, "Door-1");
  EXPECT_EQ(f.kind<doc::Insert>(upper).block, "DOOR");
  std::vector<std::string> inner;
  for (const doc::EntityRef& e : n.block("Holder")->entities.iter()) inner.push_back(e->kind.get_if<doc::Insert>()->block);
  EXPECT_EQ(inner, (std::vector<std::string>{"Door-1", "DOOR"}));
  EXPECT_EQ(n.dim_style("Arrows")->arrow_block1, "Door-1");
  // Of the two arrow fields set above, only arrow_block1 follows the rename. This one keeps its
  // text.
  EXPECT_EQ(n.dim_style("Arrows")->leader_arrow_block, "Door");
  EXPECT_EQ(n.header->str("INSNAME", ""), "Door-1");
}

TEST(PropsRename, DashRenameMachine) {
  PropsSession f;
  f.edit().dim_styles.push_back(test::named<doc::DimStyle>("Fine"));
  f.settle();
  // Marks the end of the history, so that later checks see only the messages this command has
  // added.
  std::size_t mark = f.s.history.size();
  f.type("-rename");
  f.answer("d");
  EXPECT_NE(f.s.prompt_text().find("\nEnter old dimension style name:"), std::string::npos);
  f.answer("Nope");
  EXPECT_EQ(f.since(mark).back(), "No dimension style named \"Nope\".");
  // An unknown old name does not end the command. It asks the same question again, and `fine` then
  // finds `Fine`.
  f.answer("fine");
  f.answer("standard");
  EXPECT_EQ(f.since(mark).back(), "a dimension style `standard` already exists");
  // A new name that is taken is also asked for again, with the old name remembered. This answer
  // completes the rename.
  f.answer("Finer");
  EXPECT_FALSE(f.s.running.has_value());
  EXPECT_NE(f.drawing().dim_style("Finer"), nullptr);
  EXPECT_EQ(f.depth(), 1u);
  mark = f.s.history.size();
  f.type("-rename");
  f.answer("x");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  // After the invalid keyword the option can still be answered. The viewport choice takes both
  // names before it reports that it is not available, then ends without adding to the undo depth
  // of 1.
  f.answer("vp");
  f.answer("Any");
  f.answer("Other");
  EXPECT_EQ(f.since(mark).back(), "Renaming a viewport configuration is not available yet.");
  EXPECT_FALSE(f.s.running.has_value());
  EXPECT_EQ(f.depth(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
