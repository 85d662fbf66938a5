// IMPORT and EXPORT through stand-in file hooks: objects moved and scaled,
// tables and blocks merged by name, anonymous blocks renamed with every
// reference, refusals that change nothing, and exports to memory and disk.
#include "commands/file/exchange.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/json.hpp"
#include "commands/families.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

// Tests how drawings come in through `import` and go out through `export`. A source drawing is
// built in memory, turned into text by `stash`, sent as base64 data and merged into the document
// opened by the constructor; the tests then look at the JSON result and at that document's tables,
// blocks and model. Exports go through the same hooks, whose short text (an L for each line
// object, then format and version) is compared in memory or on disk. Source and target are
// separate drawings with their own names and handles, which is why merging has to rename and
// renumber.
class FileExchange : public ::testing::Test, public FileSession {
 protected:
  FileExchange() {
    use_fake_hooks();
    // A constructor can't use ASSERT_TRUE, which returns from the function on failure, so a failed
    // `new` is recorded here and the test body still runs.
    EXPECT_TRUE(call("new", "{}"));
  }
  // Imports a stashed drawing from memory.
  std::expected<JsonValue, EngineError> import(const doc::Drawing& d, JsonObject extra = {}) {
    const std::string text = test::stash(d);
    // Set last, so the encoded drawing replaces any `data` among the extra parameters.
    extra.set("data", JsonValue(commands::file::base64_encode(Bytes(text.begin(), text.end()))));
    return call("import", JsonValue(std::move(extra)));
  }
  // Builds a loose object without a handle. A caller that pushes it straight into a block or the
  // model has to give it one first.
  static doc::Entity entity(doc::EntityKind kind, std::string layer = "0") {
    doc::Entity e;
    e.kind = std::move(kind);
    e.common.layer = std::move(layer);
    return e;
  }
  static void add(doc::Drawing& d, doc::EntityKind kind, std::string layer = "0") {
    doc::Common c;
    c.layer = std::move(layer);
    // Goes through the drawing's own `add`, so callers need not deal with handles, in contrast to
    // objects pushed straight into the model.
    ASSERT_TRUE(d.add(doc::Space::model(), c, std::move(kind)));
  }
  static void add_block(doc::Drawing& d, std::string name, std::vector<doc::EntityKind> kinds = {}) {
    doc::Block b = doc::Block::named(name);
    for (auto& k : kinds) {
      doc::Entity e = entity(std::move(k));
      // The handle comes from the same drawing that gets the block, so it can't clash with that
      // drawing's other objects.
      e.handle = *d.take_handle();
      b.entities.push(std::move(e));
    }
    // The name is both the key and the block's own name; a block already stored under exactly this
    // name is replaced.
    d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
  }
};

TEST_F(FileExchange, ImportMovesAndScalesAndSelects) {
  doc::Drawing src = doc::Drawing::new_imperial();
  for (int i = 0; i < 3; ++i) add(src, doc::Line{{0, double(i), 0}, {1, double(i), 0}});
  // The target already holds one line, so the counts below show that an import adds to the model
  // and that undo stops at what was there before.
  ASSERT_TRUE(call("line", R"({"points": [[0,0],[1,1]]})"));
  const std::size_t steps = doc().undo.size();
  auto r = import(src, JsonObject{{"at", JsonArray{JsonValue(10), JsonValue(0)}}, {"scale", 2}});
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("imported"), JsonValue(3));
  EXPECT_EQ(*r->find("message"), JsonValue("3 objects imported from import.dxf"));
  const JsonArray& handles = *r->find("handles")->if_array();
  ASSERT_EQ(handles.size(), 3u);
  std::vector<doc::Handle> selected;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto h = doc::Handle::parse_hex(*handles[i].as_string());
    ASSERT_TRUE(h);
    selected.push_back(*h);
    const doc::Line* line = s.drawing()->entity(*h)->kind.get_if<doc::Line>();
    ASSERT_NE(line, nullptr);
    // Scaling comes before moving: the end at x 1 becomes 2 and then 12 with the offset of 10.
    // Moving first would give 22.
    EXPECT_EQ(line->a, (doc::Vec3{10, 2.0 * double(i), 0}));
    EXPECT_EQ(line->b, (doc::Vec3{12, 2.0 * double(i), 0}));
  }
  // The imported objects become the selection, in the order of the returned handles, and the line
  // drawn earlier is not part of it.
  EXPECT_EQ(s.selection(), selected);
  EXPECT_EQ(s.drawing()->model->size(), 4u);
  // One undo step takes the whole import back.
  EXPECT_EQ(doc().undo.size(), steps + 1);
  ASSERT_TRUE(call("u", "{}"));
  EXPECT_EQ(s.drawing()->model->size(), 1u);
}

// Every refusal has to come before the first change to the document, so one comparison after all
// of them is enough.
TEST_F(FileExchange, ImportOptionRefusalsChangeNothing) {
  doc::Drawing src = doc::Drawing::new_imperial();
  add(src, doc::Line{{0, 0, 0}, {1, 0, 0}});
  const SharedDrawing before = doc().drawing;
  struct Case {
    JsonObject params;
    const char* message;
  };
  const std::string scale = "invalid parameters for `import`: `scale` must be a non-zero number";
  // The scale must be a number and not just differ from zero: 1e-10 is refused as too small and
  // 2e9 as too large. A null `at` is refused too and not taken as left out.
  for (const Case& c : std::vector<Case>{
           {JsonObject{{"scale", 0}}, "`scale` must be a non-zero number"},
           {JsonObject{{"scale", 1e-10}}, "`scale` must be a non-zero number"},
           {JsonObject{{"scale", 2e9}}, "`scale` must be a non-zero number"},
           {JsonObject{{"scale", "2"}}, "`scale` must be a non-zero number"},
           {JsonObject{{"at", nullptr}}, "`at` must be a point [x, y]"},
           {JsonObject{{"at", "here"}}, "`at` must be a point [x, y]"},
       }) {
    auto r = import(src, c.params);
    EXPECT_EQ(r ? std::string("accepted") : r.error().display(),
              "invalid parameters for `import`: " + std::string(c.message));
  }
  EXPECT_EQ(refusal("import", obj({})), "invalid parameters for `import`: `path` or `data` (base64) is required");
  EXPECT_EQ(refusal("import", obj({{"data", "%%"}})), "invalid parameters for `import`: invalid base64");
  const std::string bad = path("bad.dxf");
  write(bad, "FAIL");
  EXPECT_EQ(refusal("import", obj({{"path", bad}})), "invalid parameters for `import`: not a drawing");
  EXPECT_EQ(doc().drawing, before);
  // The undo list is checked as well, since a refused import that left an empty step would make
  // the next undo do nothing visible.
  EXPECT_TRUE(doc().undo.empty());
  // Accepted forms: typed-point text and a mirroring scale.
  auto r = import(src, JsonObject{{"at", "5,5"}, {"scale", -1}});
  ASSERT_TRUE(r) << r.error().display();
  const auto h = doc::Handle::parse_hex(*(*r->find("handles")->if_array())[0].as_string());
  // The end at (1, 0) becomes (-1, 0) under the scale of -1, and the offset of (5, 5) takes it to
  // (4, 5).
  EXPECT_EQ(s.drawing()->entity(*h)->kind.get_if<doc::Line>()->b, (doc::Vec3{4, 5, 0}));
}

TEST_F(FileExchange, TablesMergeByNameIgnoringCase) {
  {
    // Edits the target directly, without a command, to give it a layer whose name differs from the
    // source's in case and whose colour differs too.
    doc::Drawing& d = **s.doc_mut();
    doc::Layer walls = doc::Layer::named("WALLS");
    walls.color = doc::Color::from_index(3);
    d.layers.mut().push_back(walls);
  }
  doc::Drawing src = doc::Drawing::new_imperial();
  doc::Layer walls = doc::Layer::named("walls");
  walls.color = doc::Color::from_index(1);
  src.layers.mut().push_back(walls);
  src.layers.mut().push_back(doc::Layer::named("Doors"));
  // Two source layers that differ in case alone must end up as one layer in the target.
  src.layers.mut().push_back(doc::Layer::named("DOORS"));
  doc::Linetype dash = src.linetypes->front();
  dash.name = "MyDash";
  src.linetypes.mut().push_back(dash);
  add(src, doc::Line{{0, 0, 0}, {1, 0, 0}}, "walls");
  // An object on a layer the source's table lacks.
  doc::Entity loose = entity(doc::Line{{0, 0, 0}, {1, 0, 0}}, "Loose");
  loose.handle = *src.take_handle();
  // Pushed straight into the model, so the layer table is not touched; the check below makes sure
  // that the source really lacks the layer.
  src.model.mut().push(std::move(loose));
  ASSERT_EQ(src.layer("Loose"), nullptr);
  auto r = import(src);
  ASSERT_TRUE(r) << r.error().display();
  // `walls` matches the target's WALLS and DOORS matches Doors, so one layer is counted. Loose is
  // created for its object as well, but does not raise the count.
  EXPECT_EQ(*r->find("layers"), JsonValue(1));
  // The copied linetype is the one new name among the styles; those that both drawings have are
  // not counted.
  EXPECT_EQ(*r->find("styles"), JsonValue(1));
  const doc::Drawing& d = *s.drawing();
  // On a name clash the target wins: WALLS keeps colour 3 and does not take colour 1 from the
  // source.
  EXPECT_EQ(d.layer("WALLS")->color, doc::Color::from_index(3));
  EXPECT_NE(d.layer("Doors"), nullptr);
  EXPECT_NE(d.layer("Loose"), nullptr);
  EXPECT_NE(d.linetype("MyDash"), nullptr);
}

TEST_F(FileExchange, BlocksKeepTargetDefinitionsAndRenameAnonymousOnes) {
  {
    doc::Drawing& d = **s.doc_mut();
    add_block(d, "Door");
    // The target already uses *U1 to *U3, so the first free anonymous name is *U4, which the
    // source uses for a different block.
    for (const char* n : {"*U1", "*U2", "*U3"}) add_block(d, n);
  }
  doc::Drawing src = doc::Drawing::new_imperial();
  add_block(src, "DOOR", {doc::Line{{0, 0, 0}, {9, 9, 0}}});
  add_block(src, "*U3", {doc::Circle{{0, 0, 0}, 1}});
  doc::Insert nested;
  // *U4 refers to *U3 in the source, so the reference inside the block has to be renamed along
  // with the block itself.
  nested.block = "*U3";
  add_block(src, "*U4", {nested});
  add_block(src, "*Model_Space");
  add_block(src, "*Paper_Space0");
  doc::Insert door;
  door.block = "DOOR";
  add(src, door);
  doc::Insert u3;
  u3.block = "*U3";
  add(src, u3);
  doc::Dimension dim;
  dim.block = "*U3";
  // This handle belongs to the source drawing. In the target it could point to an unrelated
  // object, so the import has to drop the association.
  dim.assoc.push_back(doc::DimAssoc{"defpt", doc::Handle(0x123), {}});
  add(src, dim);
  // The target's next handle before the import. Anything imported must be numbered from here on,
  // or it could share a handle with an existing object.
  const std::uint64_t seed = s.drawing()->handseed;

  auto r = import(src);
  ASSERT_TRUE(r) << r.error().display();
  // The two are *U3, stored as *U4, and *U4, stored as *U5. DOOR exists in the target under
  // another case, and the layout blocks are not brought in.
  EXPECT_EQ(*r->find("blocks"), JsonValue(2));
  const doc::Drawing& d = *s.drawing();
  // The target's Door was empty and has to stay so; the line in the source's DOOR is not merged
  // into it.
  EXPECT_EQ(d.blocks->at("Door")->entities.size(), 0u);
  EXPECT_FALSE(d.blocks->contains("DOOR"));
  EXPECT_FALSE(d.blocks->contains("*Model_Space"));
  ASSERT_TRUE(d.blocks->contains("*U4"));
  ASSERT_TRUE(d.blocks->contains("*U5"));
  // *U4 must hold the circle from the source's *U3. An empty block here would mean that its
  // contents were lost in the renaming.
  EXPECT_TRUE(d.blocks->at("*U4")->entities.iter().begin() != d.blocks->at("*U4")->entities.iter().end());
  // The nested reference inside the renamed *U4 (now *U5) follows *U3 → *U4.
  for (const auto& e : d.blocks->at("*U5")->entities.iter()) {
    EXPECT_EQ(e->kind.get_if<doc::Insert>()->block, "*U4");
    EXPECT_GE(e->handle.value, seed);
  }
  std::vector<std::string> names;
  for (const auto& e : d.model->iter()) {
    EXPECT_GE(e->handle.value, seed);
    if (const auto* i = e->kind.get_if<doc::Insert>()) names.push_back(i->block);
    if (const auto* m = e->kind.get_if<doc::Dimension>()) {
      // A dimension that lost its block shows up as a dash, so the comparison below fails on it
      // instead of skipping it.
      names.push_back(m->block.value_or("-"));
      EXPECT_TRUE(m->assoc.empty());
    }
  }
  // Each reference is renamed once. Applying the renames one after another would carry *U3 on to
  // *U4 and then *U5. The insert of DOOR keeps its spelling, since block names are matched without
  // regard to case.
  EXPECT_EQ(names, (std::vector<std::string>{"DOOR", "*U4", "*U4"}));
}

TEST_F(FileExchange, ImportWithoutHandlesLeftChangesNothing) {
  doc::Drawing src = doc::Drawing::new_imperial();
  add(src, doc::Line{{0, 0, 0}, {1, 0, 0}});
  add(src, doc::Line{{0, 0, 0}, {1, 0, 0}});
  (*s.doc_mut())->handseed = std::numeric_limits<std::uint64_t>::max() - 1;
  doc().saved = doc().drawing;
  const SharedDrawing before = doc().drawing;
  auto r = import(src);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid parameters for `import`: the drawing has no handles left");
  // The import must succeed as a whole or leave the drawing as it was; a first line added before
  // the handles ran out would show here.
  EXPECT_EQ(doc().drawing, before);
}

TEST_F(FileExchange, Export) {
  ASSERT_TRUE(call("line", R"({"points": [[0,0],[1,1]]})"));
  // Spaces around the format, a leading dot and upper case are all accepted; the result names the
  // plain form `svg`.
  auto mem = call("export", obj({{"format", " .SVG "}}));
  ASSERT_TRUE(mem) << mem.error().display();
  const std::string svg = "L|w svg AC1032";
  EXPECT_EQ(to_json(*mem), to_json(obj({{"bytes", svg.size()},
                                         {"data", commands::file::base64_encode(Bytes(svg.begin(), svg.end()))},
                                         {"format", "svg"}})));
  // The extension is read without regard to case, so .PDF picks the pdf writer, while the file
  // keeps the name as given.
  const std::string p = path("plan.PDF");
  auto disk = call("export", obj({{"path", p}}));
  ASSERT_TRUE(disk) << disk.error().display();
  EXPECT_EQ(*disk->find("message"), JsonValue("Exported to " + p));
  EXPECT_EQ(contents(p), "L|w pdf AC1032");
  // The format given wins over the path's extension.
  ASSERT_TRUE(call("export", obj({{"path", path("x.txt")}, {"format", "dxf"}})));
  EXPECT_EQ(contents(path("x.txt")), "L|w dxf AC1032");
  // The line drawn at the start is still unsaved: even an export as DXF does not count as saving
  // and gives the document no path.
  EXPECT_TRUE(doc().modified());
  EXPECT_EQ(doc().path, std::nullopt);
  const std::string format =
      "invalid parameters for `export`: `format` must be dxf, dwg, svg, png or pdf (or give a `path` with one of "
      "those extensions)";
  // A format outside the list and no format at all get the same message, which names both ways to
  // give one.
  EXPECT_EQ(refusal("export", obj({{"format", "dwt"}})), format);
  EXPECT_EQ(refusal("export", obj({})), format);
  const std::string nowhere = path("no/such/plan.pdf");
  const std::string missing_dir = refusal("export", obj({{"path", nowhere}}));
  // The error names `export` here, while a failed document save is reported under `save`.
  EXPECT_EQ(missing_dir, "invalid parameters for `export`: " + nowhere + ": " + std::strerror(ENOENT));
  // A missing folder is an error and is not created on the way.
  EXPECT_FALSE(std::filesystem::exists(path("no")));
  // A full disk leaves the old file.
  const auto before = set_write_fault_for_tests({WriteStep::Write, ENOSPC});
  // The target already exists from the export above, so this also tests replacing a file, not just
  // creating one.
  EXPECT_EQ(refusal("export", obj({{"path", p}})), "invalid parameters for `export`: " + p + ": " + std::strerror(ENOSPC));
  set_write_fault_for_tests(before);
  EXPECT_EQ(contents(p), "L|w pdf AC1032");
}

TEST_F(FileExchange, NotAvailableYet) {
  struct Case {
    const char* id;
    const char* message;
  };
  for (const Case& c : {
           Case{"attach", "ATTACH is not available yet: raster images and PDF/DWF/DGN underlays can't be shown yet"},
           {"share",
            "SHARE is not available yet: there is no online service to share through; EXPORT or PUBLISH the drawing "
            "and send the file"},
           {"3dorbit", "3DORBIT is not available yet: Kavrel draws in 2D (plan view) only"},
       }) {
    // The parameters are not looked at: an unknown one changes nothing about the message.
    EXPECT_EQ(refusal(c.id, obj({{"anything", 1}})), c.message);
  }
  ASSERT_TRUE(call("closeall", "{}"));
  // With no drawing open the general availability check answers first, so the command's own
  // message is not reached.
  EXPECT_EQ(refusal("attach", obj({})), "command `attach` is not available right now: no drawing open");
}

// The exchange commands stand together in the command list in their own
// order, plot preview and publish after export and before the commands that
// are not available yet.
TEST(FileExchangeRows, ListedInTheirOrder) {
  const std::vector<std::string_view> want{"import", "export", "preview", "publish", "attach", "share", "3dorbit"};
  const auto rows = commands::family_rows();
  // The place of `import` is searched for, not fixed, so families listed before it can grow
  // without changing this test.
  const auto first = std::find_if(rows.begin(), rows.end(), [](const CommandSpec& r) { return r.id == "import"; });
  ASSERT_NE(first, rows.end());
  // Stops the test if fewer than seven rows follow from `import` on; the loop below would
  // otherwise run past the end.
  ASSERT_GE(static_cast<std::size_t>(rows.end() - first), want.size());
  std::vector<std::string_view> got;
  for (auto it = first; it != first + static_cast<std::ptrdiff_t>(want.size()); ++it) got.push_back(it->id);
  EXPECT_EQ(got, want);
  for (const std::string_view id : want) {
    // Counts over all rows, because a second entry with the same id elsewhere in the list would
    // not show in the run compared above.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const CommandSpec& r) { return r.id == id; }), 1) << id;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
