// PURGE: records still in use through dimension styles, leaders, attribute
// overrides and table cell styles are kept (one drawing per case); the scan
// limits refuse instead of guessing and count distinct block names; the
// type table, name patterns, reserved and current records, nested blocks,
// groups, degenerate objects, the report, and the typed machine's stages.
#include "commands/purge/purge.hpp"

#include <gtest/gtest.h>

#include "attrib_support.hpp"
#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/table_style.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace pg = commands::purge;
using doc::Handle;

class PurgeTest : public ::testing::Test, public test::AttribSession {
 protected:
  // Direct write access for preparing a drawing without running a command. It is fetched anew on
  // each call, since commands in between may replace the drawing.
  doc::Drawing& w() { return **s.doc_mut(); }
  Handle add(doc::EntityKind kind, std::string layer = "0") {
    auto h = s.add_entity(std::move(kind));
    EXPECT_TRUE(h);
    // The layer must be in the table before the object names it, so it is created first and the
    // object is moved there afterwards.
    if (layer != "0") {
      w().ensure_layer(layer);
      EXPECT_TRUE(w().modify_entity(*h, [&](doc::Entity& e) { e.common.layer = layer; }));
    }
    return *h;
  }
  // Builds the block straight in the table, replacing any block of that name. It does not create
  // `layer`; a test that wants the layer in the table must add it itself.
  void block(const std::string& name, std::vector<doc::EntityKind> kinds = {}, std::string layer = "0") {
    doc::Block b = doc::Block::named(name);
    for (auto& k : kinds) {
      doc::Entity e;
      e.kind = std::move(k);
      e.common.layer = layer;
      // The objects bypass the usual way of adding, so each one needs a handle drawn from the
      // drawing here.
      e.handle = *w().take_handle();
      b.entities.push(e);
    }
    w().blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
  }
  // Only the name is stored, so the block it refers to need not exist.
  static doc::Insert ref_of(std::string name) {
    doc::Insert i;
    i.block = std::move(name);
    return i;
  }
  // Returns just the `purged` part as compact JSON. Kinds with nothing removed are left out, so an
  // empty result is `{}`, while "?" means the reply had no such part.
  std::string purged(std::string_view type, std::string_view names = "*") {
    const JsonValue r = ok("purge", R"({"type": ")" + std::string(type) + R"(", "names": ")" + std::string(names) +
                                        R"("})");
    const JsonValue* p = r.find("purged");
    return p != nullptr ? to_json(*p) : std::string("?");
  }
};

// [SECTION] Records in use

TEST_F(PurgeTest, ArrowheadBlocksOfDimensionStylesAreInUse) {
  // No insert refers to any of the three; only the style entries below tell the first two from
  // SPARE.
  block("ARROW1");
  block("LDRARROW");
  block("SPARE");
  doc::DimStyle& st = w().dim_styles.mut()[0];
  // Written in lower case against the block ARROW1, so the lookup must ignore capitals.
  st.arrow_block1 = "arrow1";
  st.leader_arrow_block = "LDRARROW";
  EXPECT_EQ(purged("blocks"), R"({"blocks":["SPARE"]})");
}

TEST_F(PurgeTest, LinetypesOfDimensionStylesAreInUse) {
  // A dash of 0.5 and a gap of 0.25, shared by all three linetypes so that they differ only in
  // name and use.
  const double dash[] = {0.5, -0.25};
  w().linetypes.push_back(doc::Linetype::simple("DIMDASH", "", dash));
  w().linetypes.push_back(doc::Linetype::simple("EXTDASH", "", dash));
  w().linetypes.push_back(doc::Linetype::simple("SPAREDASH", "", dash));
  doc::DimStyle& st = w().dim_styles.mut()[0];
  st.dim_linetype = "DIMDASH";
  st.ext_linetype2 = "extdash";
  EXPECT_EQ(purged("linetypes"), R"({"linetypes":["SPAREDASH"]})");
}

TEST_F(PurgeTest, TheDimensionStyleOfALeaderIsInUse) {
  for (const char* name : {"LDR", "SPARE"}) {
    doc::DimStyle st;
    st.name = name;
    w().dim_styles.push_back(st);
  }
  doc::Leader leader;
  leader.vertices = {{0, 0, 0}, {1, 1, 0}};
  // The leader is the only user of LDR, and its spelling differs from the record.
  leader.style = "ldr";
  add(std::move(leader));
  EXPECT_EQ(purged("dimstyles"), R"({"dimstyles":["SPARE"]})");
}

TEST_F(PurgeTest, LayersOfAttributeOverridesAreInUse) {
  define("TAGGED", {{"T", "v"}});
  const Handle r = place("TAGGED", 0, 0);
  w().ensure_layer("ATTLAYER");
  w().ensure_layer("SPARE");
  // Changes the layer of the attribute itself. The insert stays where it is, so looking only at
  // the layers of whole objects would miss this use.
  ASSERT_TRUE(w().modify_entity(r, [](doc::Entity& e) {
    e.kind.get_if<doc::Insert>()->attribs[0].props.layer = "attlayer";
  }));
  EXPECT_EQ(purged("layers"), R"({"layers":["SPARE"]})");
}

// One rule of what uses a layer: the layer an attribute of a reference or an
// attribute definition names on its own is in use for layer.delete, the
// layer list and PURGE alike.
TEST_F(PurgeTest, LayersOfAttributeOverridesAreInUseForEveryCommand) {
  define("TAGGED", {{"T", "v"}});
  const Handle r = place("TAGGED", 0, 0);
  for (const char* name : {"ATTLAYER", "DEFLAYER", "SPARE"}) w().ensure_layer(name);
  ASSERT_TRUE(w().modify_entity(r, [](doc::Entity& e) {
    e.kind.get_if<doc::Insert>()->attribs[0].props.layer = "attlayer";
  }));
  {
    // The pointer is confined to this block so that it is not used once the commands below have
    // run. The first function picks the attribute definitions and the second changes them,
    // returning true to report a change.
    doc::Block* b = w().block_mut("TAGGED");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->entities.modify_if([](const doc::Entity& e) { return e.kind.id() == doc::KindId::AttDef; },
                                      [](doc::Entity& e) {
                                        e.kind.get_if<doc::Attrib>()->props.layer = "DefLayer";
                                        return true;
                                      }));
  }
  s.documents[s.active].undo.clear();
  for (const char* name : {"ATTLAYER", "DEFLAYER"}) {
    EXPECT_EQ(refused("layer.delete", R"({"name": ")" + std::string(name) + R"("})"),
              "invalid parameters for `layer.delete`: layer has objects on it")
        << name;
  }
  const JsonValue list = ok("layer", "{}");
  for (const JsonValue& l : *list.find("layers")->if_array()) {
    const std::string& name = *l.find("name")->if_string();
    // These two layers are not part of the case, which leaves ATTLAYER and DEFLAYER as used and
    // SPARE as unused.
    if (name == "0" || name == "Defpoints") continue;
    EXPECT_EQ(*l.find("used")->if_bool(), name != "SPARE") << name;
  }
  EXPECT_EQ(purged("layers"), R"({"layers":["SPARE"]})");
}

TEST_F(PurgeTest, TextStylesOfTableCellStylesAreInUse) {
  for (const char* name : {"CELLTEXT", "SPARE"}) {
    doc::TextStyle st;
    st.name = name;
    w().text_styles.push_back(st);
  }
  doc::TableStyle ts;
  ts.name = "Styled";
  doc::CellStyle cs;
  cs.name = "Notes";
  // The style is named only by an extra cell style of the table style, with no table drawn, and
  // that alone keeps it.
  cs.text_style = "celltext";
  ts.cell_styles.push_back(cs);
  w().table_styles.mut().push_back(ts);
  EXPECT_EQ(purged("textstyles"), R"({"textstyles":["SPARE"]})");
}

// [SECTION] Scan limits

TEST_F(PurgeTest, ADrawingBeyondTheObjectLimitPurgesNothing) {
  // 51 unused blocks sharing one store of 100,000 lines: 5.1 million objects.
  doc::Block big = doc::Block::named("B0");
  for (int i = 0; i < 100000; ++i) {
    doc::Entity e;
    e.kind = doc::Line{{0, 0, 0}, {1, 0, 0}};
    e.handle = *w().take_handle();
    big.entities.push(std::move(e));
  }
  // Copying after the block is filled lets all 51 share the lines. Fifty copies would make exactly
  // 5,000,000 objects, which is not yet more than the limit.
  for (int i = 0; i < 51; ++i) {
    const std::string name = "B" + std::to_string(i);
    doc::Block copy = big;
    copy.name = name;
    w().blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(copy)));
  }
  // Gives the layer purge something it could remove, so the refusal is not just a lack of
  // candidates.
  w().ensure_layer("SPARE");
  s.documents[s.active].undo.clear();
  const std::string message =
      "Nothing was purged: the drawing holds 5100000 objects, more than the 5000000 that can be checked for what is "
      "in use.";
  // The limit holds for each of these types, even those that remove no blocks, because what is in
  // use depends on the objects.
  for (const char* type : {"all", "blocks", "layers", "linetypes", "textstyles", "dimstyles"}) {
    EXPECT_EQ(refused("purge", R"({"type": ")" + std::string(type) + R"("})"), message) << type;
  }
}

TEST_F(PurgeTest, TheBlockWalkCountsDistinctNames) {
  // 100,001 references of one block are one name; 100,001 names are too many.
  block("USED");
  block("SPARE");
  doc::EntityStore& model = w().model.mut();
  // Pushed straight into the store. If references were counted instead of names, these 100,001
  // would already exceed the limit of 100,000.
  for (int i = 0; i < 100001; ++i) model.push(doc::Entity{ref_of("USED"), {}, *w().take_handle()});
  EXPECT_EQ(purged("blocks"), R"({"blocks":["SPARE"]})");
  // The purge above removed SPARE, so it is put back to leave something purgeable when the refusal
  // comes.
  block("SPARE");
  for (int i = 0; i < 100001; ++i) {
    // None of these blocks exists, which shows that the limit counts the names objects mention and
    // not the records in the block table. The store is fetched again because `model` dates from
    // before the purge.
    w().model.mut().push(doc::Entity{ref_of("MISSING" + std::to_string(i)), {}, *w().take_handle()});
  }
  s.documents[s.active].undo.clear();
  EXPECT_EQ(refused("purge", R"({"type": "blocks"})"),
            "Nothing was purged: the drawing's objects name more than 100000 blocks, more than can be checked for "
            "what is in use.");
}

// [SECTION] Rules and report

TEST_F(PurgeTest, TypesAndTheirLookup) {
  // The lookup ignores capitals and takes singular forms, underscores and the full label alike.
  EXPECT_EQ(pg::kind_of("LTypes")->second, pg::PurgeKind::Linetypes);
  EXPECT_EQ(pg::kind_of("linetype")->second, pg::PurgeKind::Linetypes);
  EXPECT_EQ(pg::kind_of("zero_length")->second, pg::PurgeKind::ZeroLength);
  EXPECT_EQ(pg::kind_of("Zero-length geometry")->second, pg::PurgeKind::ZeroLength);
  EXPECT_EQ(pg::kind_of("style")->second, pg::PurgeKind::TextStyles);
  // Short forms are not accepted here, although the typed command further down takes "z" and "o".
  EXPECT_FALSE(pg::kind_of("LA"));
  EXPECT_EQ(refused("purge", R"({"type": "LA"})"), "invalid parameters for `purge`: unknown type `LA`");
  // Materials is a known type with nothing to remove, so the call succeeds with zero counts where
  // an unknown type is refused.
  EXPECT_EQ(to_json(ok("purge", R"({"type": "materials"})")),
            R"({"blocks":0,"layers":0,"linetypes":0,"message":"No unreferenced objects of this type found.",)"
            R"("purged":{}})");
}

TEST_F(PurgeTest, NothingToPurgeReportsEveryKind) {
  const JsonValue r = ok("purge", "{}");
  // Converting back to JSON escapes the line breaks, so the raw text below holds a backslash and
  // an "n" between the lines.
  EXPECT_EQ(to_json(*r.find("message")),
            R"("No unreferenced blocks found.\nNo unreferenced groups found.\nNo unreferenced dimension styles )"
            R"(found.\nNo unreferenced multileader styles found.\nNo unreferenced table styles found.\nNo )"
            R"(unreferenced layers found.\nNo unreferenced linetypes found.\nNo unreferenced text styles found.")");
  // A purge that removes nothing leaves no undo step.
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(PurgeTest, LayersReservedCurrentAndPatterns) {
  // DEFPOINTS is reserved in any capitals, while Defpoints2 only resembles it and may be purged.
  for (const char* name : {"DEFPOINTS", "Defpoints2", "Current", "Alpha", "beta", "Busy"}) w().ensure_layer(name);
  w().header.mut().set_str("CLAYER", "current");
  add(doc::Line{{0, 0, 0}, {1, 0, 0}}, "Busy");
  // Patterns are trimmed and the empty one between the commas is skipped. `b?` stands for exactly
  // two characters, so "beta" does not match.
  EXPECT_EQ(purged("layers", " b?, , Q* "), R"({})");
  EXPECT_EQ(purged("layers", "A*, b??? "), R"({"layers":["Alpha","beta"]})");
  // An empty pattern list selects nothing; it does not mean every name.
  EXPECT_EQ(purged("layers", ""), R"({})");
  // Alpha and beta are already gone, so Defpoints2 is the only unused layer left that is neither
  // reserved nor current.
  const JsonValue r = ok("purge", R"({"type": "layers"})");
  EXPECT_EQ(to_json(r), R"({"blocks":0,"layers":1,"linetypes":0,"message":"Deleting layer \"Defpoints2\".\n1 layer )"
                        R"(deleted.","purged":{"layers":["Defpoints2"]}})");
  EXPECT_NE(drawing().layer("Busy"), nullptr);
}

// Hundreds of unused layers go in one step, out of the table and out of the
// viewports' frozen lists; the used ones stay in both.
TEST_F(PurgeTest, ManyLayersGoInOneStepAndLeaveTheViewports) {
  std::vector<std::string> spare;
  for (int i = 0; i < 300; ++i) spare.push_back("Spare" + std::to_string(i));
  for (const std::string& name : spare) w().ensure_layer(name);
  add(doc::Line{{0, 0, 0}, {1, 0, 0}}, "Busy");
  doc::Viewport vp;
  // Two purged layers, spelled unlike the table, surround one that stays, so the list has to be
  // filtered without regard to capitals.
  vp.frozen_layers = {"spare7", "Busy", "SPARE299"};
  const Handle view = *w().add(doc::Space::paper("Layout1"), doc::Common{}, vp);
  // Read after the setup, so the difference below counts the purge alone.
  const std::size_t steps = undo_steps();
  const JsonValue r = ok("purge", R"({"type": "layers"})");
  EXPECT_EQ(r.find("layers")->as_u64(), 300u);
  EXPECT_EQ(undo_steps(), steps + 1);
  for (const std::string& name : spare) EXPECT_EQ(drawing().layer(name), nullptr) << name;
  EXPECT_NE(drawing().layer("Busy"), nullptr);
  EXPECT_EQ(drawing().entity(view)->kind.get_if<doc::Viewport>()->frozen_layers, std::vector<std::string>{"Busy"});
  const JsonArray& listed = *r.find("purged")->find("layers")->if_array();
  ASSERT_EQ(listed.size(), 300u);
  EXPECT_EQ(listed.front(), JsonValue("Spare0"));
  // The report keeps the table's order: sorted by name, the last entry would be Spare99 instead.
  EXPECT_EQ(listed.back(), JsonValue("Spare299"));
}

TEST_F(PurgeTest, AllRemovesUnusedBlocksThenWhatOnlyTheyUsed) {
  // WALLS is used only inside the unused block OUTER, which holds the only
  // reference of INNER; KEPT is referenced by a dimension's own block.
  block("INNER");
  block("OUTER", {ref_of("INNER"), doc::Line{}}, "WALLS");
  w().ensure_layer("WALLS");
  block("KEPT");
  doc::Dimension dim;
  dim.block = "KEPT";
  add(std::move(dim));
  // Purging layers alone still counts the objects of unused blocks, so OUTER keeps WALLS in use.
  EXPECT_EQ(purged("layers"), R"({})");
  // Blocks go first here. Removing OUTER frees INNER, whose only reference it held, and then
  // WALLS, all in one call and one undo step.
  const JsonValue r = ok("purge", R"({"type": "all"})");
  EXPECT_EQ(to_json(*r.find("purged")), R"({"blocks":["INNER","OUTER"],"layers":["WALLS"]})");
  EXPECT_EQ(r.find("blocks")->as_u64(), 2u);
  EXPECT_TRUE(drawing().block("KEPT"));
  EXPECT_EQ(undo_steps(), 1u);
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(drawing().block("OUTER"));
}

TEST_F(PurgeTest, GroupsWithoutSurvivingMembers) {
  const Handle a = add(doc::Line{{0, 0, 0}, {1, 0, 0}});
  const Handle b = add(doc::Line{{0, 1, 0}, {1, 1, 0}});
  w().groups.mut().push_back({"GONE", {b}});
  w().groups.mut().push_back({"LIVE", {b, a}});
  // A group that was empty from the start is purged like GONE, whose only member is removed below;
  // LIVE still has `a`.
  w().groups.mut().push_back({"EMPTY", {}});
  (void)w().remove_entity(b);
  EXPECT_EQ(purged("groups"), R"({"groups":["GONE","EMPTY"]})");
}

TEST_F(PurgeTest, DegenerateObjects) {
  const Handle zero = add(doc::Line{{1, 2, 0}, {1, 2, 0}});
  // The ends differ by 1e-12 in height alone, and that is enough for the line to be kept.
  add(doc::Line{{1, 2, 0}, {1, 2, 1e-12}});
  doc::LwPolyline one;
  // A polyline with a single vertex counts as zero length, but the one below without vertices is
  // not listed.
  one.vertices.push_back({{3, 3}});
  const Handle pl = add(std::move(one));
  add(doc::LwPolyline{});
  doc::Text blank;
  blank.value = "   ";
  const Handle t = add(std::move(blank));
  doc::MText para;
  // Holds only a paragraph break. It is not reported as empty text, unlike the text made of spaces
  // above.
  para.contents = "\\P";
  add(std::move(para));
  EXPECT_EQ(purged("zerolength"), R"({"zeroLength":[")" + zero.hex() + R"(",")" + pl.hex() + R"("]})");
  EXPECT_EQ(purged("Empty text objects"), R"({"emptyText":[")" + t.hex() + R"("]})");
}

TEST_F(PurgeTest, ScriptedPurgeClearsTheSelection) {
  const Handle a = add(doc::Line{{0, 0, 0}, {1, 0, 0}});
  s.set_selection({a});
  // There are no groups to remove, yet the selection is cleared all the same.
  ok("purge", R"({"type": "groups"})");
  EXPECT_TRUE(s.selection().empty());
}

// [SECTION] Typed purge

TEST_F(PurgeTest, TypedStagesAndEchoes) {
  type({"purge"});
  // Searching backwards from position 0 tests whether the prompt starts with this text; on failure
  // the whole prompt is printed.
  EXPECT_EQ(ask().rfind("Enter type of unused objects to purge or [Blocks/DEtailviewstyles/Dimstyles/", 0), 0u) << ask();
  // A wrong keyword leaves the command at its first prompt, where the Enter that follows ends it.
  EXPECT_EQ(line_text("qq"), "Invalid option keyword.");
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(running());

  const Handle zero = add(doc::Line{{1, 2, 0}, {1, 2, 0}});
  std::size_t from = s.history.size();
  // This type asks for neither names nor confirmation. The check starts one entry after the mark,
  // skipping the first line the input added.
  type({"-purge", "z"});
  EXPECT_EQ(echoed(from + 1), (std::vector<std::string>{"Deleting zero-length object \"" + zero.hex() + "\".",
                                                        "1 zero-length object deleted."}));
  EXPECT_FALSE(running());

  from = s.history.size();
  type({"pu", "o"});
  EXPECT_EQ(echoed(from + 1), std::vector<std::string>{"No unreferenced objects of this type found."});

  from = s.history.size();
  // This type does pass through the questions: the empty answer takes the default names, and "y"
  // answers the verify question. With nothing found, no name is asked.
  type({"pu", "MAterials", "", "y"});
  EXPECT_EQ(echoed(from + 1), std::vector<std::string>{"No unreferenced objects found."});

  w().ensure_layer("Walls");
  w().ensure_layer("Windows");
  type({"pu", "LAyers", ""});
  EXPECT_EQ(ask(), "Verify each name to be purged? [Yes/No] <Y>:");
  EXPECT_EQ(feed(Input::text("x")), "Enter Yes or No.");
  // The empty answer takes the default Yes, so each name is asked separately.
  type({""});
  EXPECT_EQ(ask(), "Purge layer \"Walls\"? [Yes/No] <N>:");
  EXPECT_EQ(feed(Input::text("x")), "Enter Yes or No.");
  // A wrong answer repeats the question for the same layer instead of moving on to the next.
  EXPECT_EQ(ask(), "Purge layer \"Walls\"? [Yes/No] <N>:");
  EXPECT_EQ(line_text("y"), "Deleting layer \"Walls\".");
  // Declining the last name ends the command, and the total covers only the layer that was
  // accepted.
  EXPECT_EQ(line_text("n"), "1 layer deleted.");
  EXPECT_FALSE(running());
  EXPECT_NE(drawing().layer("Windows"), nullptr);
  EXPECT_EQ(drawing().layer("Walls"), nullptr);

  from = s.history.size();
  type({"pu", "All", "*", "Yes"});
  // The bound stops the loop if the command should keep asking, so a failure shows up in the
  // checks below and not as a hang.
  for (int guard = 0; running() && guard < 50; ++guard) type({"n"});  // no to every name asked
  std::vector<std::string> lines;
  // Reads from the mark itself, since the filter on the wording drops the echoed input anyway.
  for (const std::string& l : echoed(from)) {
    if (l.starts_with("No unreferenced")) lines.push_back(l);
  }
  // Eight is the number of kinds in the scripted report. Windows is still unused and was declined,
  // so layers are reported like a kind with nothing to purge.
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines.front(), "No unreferenced blocks found.");
  EXPECT_EQ(lines.back(), "No unreferenced text styles found.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
