// Drawing files and blocks with the program's own DXF reader and writer
// behind the file hooks: INSERT of a file (another writer's fixture) with
// its layers and nested blocks adopted, the file answers and their refusals,
// and WBLOCK files and a saved host read back by our reader and checked by
// the independent reader (audit, unique handles, attribute tags and values).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/blocks/blocks.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"
#include "file_support.hpp"
#include "io/io.hpp"
#include "support/helper_program.hpp"
#include "support/paths.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using test::obj;

// The file hooks speak in plain bytes and strings, so the bytes are viewed as text without a copy
// and the reader's error is flattened to its display text. That text is what ends up behind the
// path in a refusal's message.
std::expected<doc::Drawing, std::string> dxf_read(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
// Writes with the default save options. The writer answers with text, copied here into the byte
// container the hook has to return.
std::expected<Bytes, std::string> dxf_write(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

std::string fixture(std::string_view name) {
  return (std::filesystem::path(KAVREL_TEST_DATA_DIR) / "blocks" / name).string();
}

// The checker script's lines for a file.
std::string independent_view(const std::string& path) {
  // A non-fatal check, because gtest's ASSERT macros can't be used in a function that returns a
  // value. Without the Python module the test fails with this hint beside the checker's own odd
  // output.
  EXPECT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  return kavrel::test::python_file_result(fixture("check_dxf.py"), {path});
}

// Each test starts on an empty imperial drawing with the DXF hooks in place and no undo steps.
// File commands therefore run through the real reader and writer, and any undo step counted later
// belongs to the test.
class BlocksFile : public ::testing::Test, public test::FileSession {
 protected:
  BlocksFile() {
    use_hooks({.read = dxf_read, .write = dxf_write, .plot = nullptr});
    s.new_drawing(/*metric=*/false);
    doc().undo.clear();
  }
  // Fetched anew at each use, so a check made after a command or an undo looks at the drawing the
  // session holds at that moment.
  const doc::Drawing& drawing() { return *s.drawing(); }
  // Keeps the shared drawing and the number of undo steps from before the call and compares both
  // afterwards. A command that succeeds gives "accepted: " and its result, so a comparison with an
  // expected message fails and shows what came back.
  std::string refused(std::string_view id, const JsonValue& params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = call(id, params);
    EXPECT_EQ(doc().drawing, before);
    EXPECT_EQ(doc().undo.size(), steps);
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // Looks a block up by its exact key and gives null when there is none. Case counts here:
  // block("door") does not find a block stored as DOOR, which the tests use to see which spelling
  // was kept.
  const doc::Block* block(std::string_view key) {
    const auto it = drawing().blocks->find(key);
    return it == drawing().blocks->end() ? nullptr : &*it->second;
  }
  // Takes the new object's handle from `d`, so `d` must be the drawing the object goes into; a
  // handle from another drawing could repeat one already used there.
  doc::Entity child(doc::EntityKind kind, doc::Drawing& d) {
    doc::Entity e;
    e.kind = std::move(kind);
    e.handle = *d.take_handle();
    return e;
  }
  // A drawing file whose model space holds a reference of its own block DOOR.
  std::string self_referencing_file() {
    doc::Drawing d = doc::Drawing::new_imperial();
    doc::Block door = doc::Block::named("DOOR");
    door.entities.push(child(doc::Line{{0, 0, 0}, {1, 0, 0}}, d));
    d.blocks.mut().insert_or_assign("DOOR", make_cow<doc::Block>(std::move(door)));
    doc::Insert ins;
    ins.block = "DOOR";
    d.model.mut().push(child(ins, d));
    // The file name matters. INSERT names the new block after the stem, "door", and puts the
    // file's model space into it. That model space holds a reference of DOOR, the same name but
    // for case, so the block would contain itself.
    const std::string p = path("door.dxf");
    auto bytes = dxf_write(d, p);
    EXPECT_TRUE(bytes);
    EXPECT_TRUE(write_file_atomic(p, *bytes));
    return p;
  }
};

// [SECTION] INSERT of a drawing file

TEST_F(BlocksFile, InsertOfAFileAdoptsWhatTheDrawingLacks) {
  {
    // The drawing gets its own version of things before the insert: a coloured layer, a WINDOW
    // with one circle, and two anonymous blocks. With *U1 and *U2 taken, the next free anonymous
    // name is *U3.
    doc::Drawing& d = **s.doc_mut();
    d.ensure_layer("Walls");
    d.layer_mut("Walls")->color = doc::Color::from_index(3);
    doc::Block window = doc::Block::named("WINDOW");
    window.entities.push(child(doc::Circle{{0, 0, 0}, 9}, d));
    d.blocks.mut().insert_or_assign("WINDOW", make_cow<doc::Block>(std::move(window)));
    d.blocks.mut().insert_or_assign("*U1", make_cow<doc::Block>(doc::Block::named("*U1")));
    d.blocks.mut().insert_or_assign("*U2", make_cow<doc::Block>(doc::Block::named("*U2")));
    doc().undo.clear();
  }
  // Counted after Walls was added, so the equality below means that the insert brought in no
  // further layer, not even one spelled differently.
  const std::size_t layers = drawing().layers->size();
  // No `name` is given, so the block is called after the file: door.dxf becomes "door".
  auto r = call("insert", obj({{"file", fixture("door.dxf")}, {"at", JsonValue(JsonArray{10, 10})}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("unknownTags"), nullptr);
  const doc::Block* door = block("door");
  ASSERT_NE(door, nullptr);
  // The base point comes with the file and has nothing to do with `at`, which is (10, 10) here.
  EXPECT_EQ(door->base, (geom::Vec3{2, 3, 0}));
  ASSERT_EQ(door->entities.size(), 4u);
  std::vector<std::string> refs;
  for (const auto& e : door->entities.iter()) {
    // Names are collected in draw order, so the comparison below checks the order of the
    // references as well as their names.
    if (const auto* ins = e->kind.get_if<doc::Insert>()) refs.push_back(ins->block);
  }
  // The drawing's WINDOW serves; the file's anonymous block arrives as *U3.
  EXPECT_EQ(refs, (std::vector<std::string>{"WINDOW", "*U3"}));
  EXPECT_EQ(block("WINDOW")->entities.size(), 1u);
  ASSERT_NE(block("*U3"), nullptr);
  EXPECT_EQ(block("*U3")->entities.size(), 1u);
  // The drawing's Walls stays as it was.
  EXPECT_EQ(drawing().layers->size(), layers);
  // Layers are found whatever the case: asking for WALLS gives the record spelled Walls.
  EXPECT_EQ(drawing().layer("WALLS")->name, "Walls");
  EXPECT_EQ(drawing().layer("WALLS")->color, doc::Color::from_index(3));
  const doc::EntityRef ref = drawing().entity(*Handle::parse_hex(*r->find("handle")->if_string()));
  EXPECT_EQ(ref->kind.get_if<doc::Insert>()->block, "door");
  // The file's objects took the drawing's next handles in draw order, just
  // before the reference placed, and the block's index finds each by it.
  std::uint64_t next = ref->handle.value - door->entities.size();
  // Counts up from the first child's handle. With four objects and a reference at handle 54 (hex),
  // the children must be 50, 51, 52 and 53.
  for (const auto& e : door->entities.iter()) {
    EXPECT_EQ(e->handle.value, next++);
    EXPECT_EQ(door->entities.get(e->handle), e);
  }
  EXPECT_EQ(doc().undo.size(), 1u);
  // A single undo takes back the reference, the block and the anonymous block that came with it,
  // so no adopted definition is left behind.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(block("door"), nullptr);
  EXPECT_EQ(block("*U3"), nullptr);
}

TEST_F(BlocksFile, FileAnswers) {
  // Both kinds of slash separate folders on every platform, and just the last extension is
  // dropped.
  EXPECT_EQ(commands::insert_file::stem("C:\\plans\\door.rev.dwg"), "door.rev");
  // A dot that begins the name belongs to it and starts no extension.
  EXPECT_EQ(commands::insert_file::stem("/tmp/.profile"), ".profile");
  EXPECT_EQ(commands::insert_file::stem("/tmp/dir/"), "");
  (**s.doc_mut()).blocks.mut().insert_or_assign("a/b", make_cow<doc::Block>(doc::Block::named("a/b")));
  // `file` tells whether the typed text counts as a file at all. The last three fields are
  // compared just for texts that do.
  struct Case {
    const char* text;
    bool file;
    const char* name;
    const char* path;
    bool confirmed;
  };
  // An extension in any case or a folder separator makes the text a file, and outer blanks are
  // dropped. `name=path` gives the name and counts as confirmed; with nothing after the sign the
  // name is also the path, and with nothing before it the text is no file. "A/B" has a separator
  // but stays a block name, because the block a/b added above matches it apart from case.
  const Case cases[] = {
      {"plan.DXF", true, "plan", "plan.DXF", false},
      {"plan", false, "", "", false},
      {" ./plan ", true, "plan", "./plan", false},
      {"DOOR=parts/door2.dxf", true, "DOOR", "parts/door2.dxf", true},
      {"DOOR= ", true, "DOOR", "DOOR", true},
      {"=x.dxf", false, "", "", false},
      {"A/B", false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ref = commands::insert_file::file_ref(s, c.text);
    // Fatal on a mismatch, since the lines below dereference the answer.
    ASSERT_EQ(ref.has_value(), c.file);
    if (!ref) continue;
    EXPECT_EQ(ref->name, c.name);
    EXPECT_EQ(ref->path, c.path);
    EXPECT_EQ(ref->confirmed, c.confirmed);
  }
}

TEST_F(BlocksFile, FileRefusalsChangeNothingAndQuoteNoBytes) {
  std::filesystem::create_directories(path("sub"));
  {
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before INSERT opens the files.
    std::ofstream(path("notes.dxf")) << "SECRET-BYTES not a drawing\n";
    std::ofstream(path("old.dwg")) << "AC1032 and more than that, but no drawing";
  }
  // A valid insertion point for every case, which leaves the file or the name as the reason for a
  // refusal.
  const auto at = JsonValue(JsonArray{0, 0});
  const std::pair<JsonValue, std::string> cases[] = {
      {obj({{"file", path("nothing.dxf")}, {"at", at}}), path("nothing.dxf") + ": file not found"},
      // A folder, then two missing candidates: the last one is named.
      {obj({{"file", path("sub")}, {"at", at}}), path("sub.dxf") + ": file not found"},
      {obj({{"name", "a<b"}, {"file", fixture("door.dxf")}, {"at", at}}), "\"a<b\" is not a valid block name"},
  };
  for (const auto& [params, message] : cases) {
    EXPECT_EQ(refused("insert", params), "invalid parameters for `insert`: " + message) << to_json(params);
  }
  // A DWG goes to the converter, whose answer (or that it is not installed)
  // is the bridge's.
  const std::string dwg = refused("insert", obj({{"file", path("old.dwg")}, {"at", at}}));
  EXPECT_TRUE(dwg.starts_with("invalid parameters for `insert`: " + path("old.dwg") + ": DWG: ")) << dwg;
  // What the reader says after the path is left open. The marker word from the file's first line
  // must not turn up in it.
  const std::string junk = refused("insert", obj({{"file", path("notes.dxf")}, {"at", at}}));
  EXPECT_TRUE(junk.starts_with("invalid parameters for `insert`: " + path("notes.dxf") + ": ")) << junk;
  EXPECT_EQ(junk.find("SECRET"), std::string::npos) << junk;
  // A /proc file says it is empty; whatever it holds is never quoted.
  const std::string proc = refused("insert", obj({{"file", "/proc/self/status"}, {"at", at}}));
  // On Linux this file begins with "Name:", so finding that text would mean that some of its
  // contents had been quoted.
  EXPECT_EQ(proc.find("Name:"), std::string::npos) << proc;
}

TEST_F(BlocksFile, AFileThatReferencesItsOwnBlockIsRefused) {
  const std::string p = self_referencing_file();
  // Going through refused() also shows that nothing adopted from the file stays in the drawing
  // when the self-reference is found.
  EXPECT_EQ(refused("insert", obj({{"file", p}, {"at", JsonValue(JsonArray{0, 0})}})),
            "invalid parameters for `insert`: Block \"door\" references itself.");
}

TEST_F(BlocksFile, AFileRedefinesTheBlockOfItsNameAndKeepsItsSpelling) {
  {
    // An empty DOOR with a reference in model space. The file's stem is "door", so the two names
    // meet without being spelled alike.
    doc::Drawing& d = **s.doc_mut();
    d.blocks.mut().insert_or_assign("DOOR", make_cow<doc::Block>(doc::Block::named("DOOR")));
    doc::Insert old;
    old.block = "DOOR";
    (void)d.add(doc::Space::model(), doc::Common{}, old);
    doc().undo.clear();
  }
  std::filesystem::copy_file(fixture("door.dxf"), path("door.dxf"));
  // Typed: a plain path asks first; name=path does not.
  ASSERT_TRUE(s.cmdline("insert"));
  ASSERT_TRUE(s.cmdline(path("door.dxf")));
  EXPECT_EQ(s.current_prompt()->display(), "Block \"door\" already exists. Redefine it? [Yes/No] <N>:");
  ASSERT_TRUE(s.cmdline("y"));
  // The four objects of the file replace the empty contents under the old key, and no second
  // record named "door" appears beside it.
  EXPECT_EQ(block("DOOR")->entities.size(), 4u);
  EXPECT_EQ(drawing().blocks->count("door"), 0u);
  s.cancel();
  // The definition stays with the command's undo step even after a cancel.
  EXPECT_EQ(block("DOOR")->entities.size(), 4u);
  ASSERT_TRUE(s.cmdline("insert"));
  ASSERT_TRUE(s.cmdline("Other=" + path("door.dxf")));
  EXPECT_EQ(s.current_prompt()->display(), "Specify insertion point or [Basepoint/Scale/Rotate]:");
  s.cancel();
  // The definition was stored when the name question was answered, before any point was given, so
  // it outlives the cancel.
  ASSERT_NE(block("Other"), nullptr);
}

TEST_F(BlocksFile, TypedRedefinitionFromAnUnreadableFileAsksForTheNameAgain) {
  (**s.doc_mut()).blocks.mut().insert_or_assign("gone", make_cow<doc::Block>(doc::Block::named("gone")));
  std::filesystem::create_directories(path("gone.dxf"));  // a folder, not a file
  ASSERT_TRUE(s.cmdline("insert"));
  // The block exists, so the command first asks whether to redefine it. That the path can't be
  // read comes out after the Yes, as an echoed line and a return to the name question.
  ASSERT_TRUE(s.cmdline(path("gone.dxf")));
  ASSERT_TRUE(s.cmdline("Yes"));
  EXPECT_EQ(s.history.back(),
            "invalid parameters for `insert`: " + path("gone.dxf") + ": not a regular file");
  EXPECT_EQ(s.current_prompt()->display(), "Enter block name or [?]:");
  EXPECT_EQ(block("gone")->entities.size(), 0u);
  s.cancel();
  EXPECT_EQ(commands::insert_file::explode_insert(s, Handle{0xFFFFFF}).error().display(), "no such object");
}

TEST_F(BlocksFile, ScriptedFileWithZeroScaleKeepsTheDefinition) {
  EXPECT_EQ(refused("insert", obj({{"file", self_referencing_file()}, {"at", JsonValue(JsonArray{0, 0})}})),
            "invalid parameters for `insert`: Block \"door\" references itself.");
  // Uses call() and not refused(), since the drawing does change: the file is read and its block
  // stored before the zero scale is turned down.
  auto r = call("insert", obj({{"name", "Plan"}, {"file", fixture("door.dxf")}, {"at", JsonValue(JsonArray{0, 0})},
                               {"scale", 0}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid parameters for `insert`: scale cannot be 0");
  EXPECT_NE(block("Plan"), nullptr);
}

// [SECTION] WBLOCK and saved hosts

class BlocksWblock : public BlocksFile {
 protected:
  // Runs after the fixture's constructor, so the hooks and the empty drawing are there. It leaves
  // three objects in model space in this order: the reference, then the two lines. The checker's
  // "model" line depends on that order.
  void SetUp() override {
    // A block TAGGED (base 5, 5) with a line and an attribute definition,
    // one reference of it with a value, and two loose lines.
    auto made = call("attdef", obj({{"tag", "room"}, {"default", "101"}, {"at", JsonValue(JsonArray{5, 6})}}));
    ASSERT_TRUE(made);
    const Handle def = *Handle::parse_hex(*made->find("handle")->if_string());
    loose.push_back(*s.add_entity(doc::Line{{5, 5, 0}, {7, 5, 0}}));
    ASSERT_TRUE(call("block", obj({{"name", "TAGGED"},
                                   {"base", JsonValue(JsonArray{5, 5})},
                                   {"keep", "delete"},
                                   {"handles", JsonValue(JsonArray{def.hex(), loose[0].hex()})}})));
    // The first line went into the block and its original was deleted, so its handle is dropped.
    // From here loose[0] and loose[1] are the two lines added below.
    loose.clear();
    // The value 204 differs from the default 101, so a written file that mixed up the definition
    // and the attribute would show it.
    auto r = call("insert", obj({{"name", "TAGGED"},
                                 {"at", JsonValue(JsonArray{20, 20})},
                                 {"attribs", JsonValue(JsonObject{{"ROOM", "204"}})}}));
    ASSERT_TRUE(r);
    reference = *Handle::parse_hex(*r->find("handle")->if_string());
    loose.push_back(*s.add_entity(doc::Line{{1, 1, 0}, {2, 2, 0}}));
    loose.push_back(*s.add_entity(doc::Line{{3, 3, 0}, {4, 4, 0}}));
    doc().undo.clear();
  }
  // Reads through the library directly and not through the session. A failed read marks the test
  // as failed and gives a bare drawing, as a value is needed either way.
  doc::Drawing read_back(const std::string& p) {
    auto d = io::read_file(p);
    EXPECT_TRUE(d) << (d ? "" : d.error().display());
    return d ? std::move(*d) : doc::Drawing::bare();
  }

  std::vector<Handle> loose;
  Handle reference;
};

TEST_F(BlocksWblock, ABlockIsWrittenAboutItsBasePoint) {
  const std::string p = path("tagged.dxf");
  const SharedDrawing before = doc().drawing;
  // Both `name` and `handles` are given, and the name wins: the two objects of the block are
  // written and loose[0] is not. The name is matched whatever its case.
  auto r = call("wblock", obj({{"path", p}, {"name", "tagged"}, {"handles", JsonValue(JsonArray{loose[0].hex()})}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("entities"), JsonValue(2));
  EXPECT_EQ(*r->find("path"), JsonValue(p));
  EXPECT_EQ(*r->find("bytes"), JsonValue(std::filesystem::file_size(p)));
  EXPECT_EQ(doc().drawing, before);
  EXPECT_EQ(doc().undo.size(), 0u);
  const doc::Drawing back = read_back(p);
  EXPECT_EQ(*back.header->get("INSBASE")->if_point(), (geom::Vec3{0, 0, 0}));
  std::vector<std::string> kinds;
  for (const auto& e : back.model->iter()) kinds.emplace_back(e->kind.type_name());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Attribute Definition", "Line"}));
  const auto* line = (*std::next(back.model->iter().begin()))->kind.get_if<doc::Line>();
  ASSERT_NE(line, nullptr);
  // The line ran from (5, 5) to (7, 5) in the block. Taking away the base (5, 5) gives (0, 0) to
  // (2, 0).
  EXPECT_EQ(line->a, (geom::Vec3{0, 0, 0}));
  EXPECT_EQ(line->b, (geom::Vec3{2, 0, 0}));
  // The definition is written as well as its loose contents, which is why the checker also lists
  // an attdef of TAGGED.
  EXPECT_NE(back.block("TAGGED"), nullptr);
  EXPECT_EQ(independent_view(p),
            "audit errors 0\nrepeated handles 0\nmodel ATTDEF LINE\nattdef TAGGED ROOM 101\n");
}

TEST_F(BlocksWblock, ObjectsKeepTheirPlaceAndHandlesNeverRepeat) {
  // The whole drawing: every object of model space, the reference with its
  // attribute included.
  std::vector<JsonValue> all;
  for (const auto& e : drawing().model->iter()) all.emplace_back(e->handle.hex());
  const std::string p = path("all.dxf");
  auto r = call("wblock", obj({{"path", p}, {"handles", JsonValue(JsonArray(all.begin(), all.end()))}}));
  ASSERT_TRUE(r) << r.error().display();
  // The attribute travels inside its reference and is not counted as an object of its own.
  EXPECT_EQ(*r->find("entities"), JsonValue(3));
  const doc::Drawing back = read_back(p);
  ASSERT_EQ(back.model->size(), 3u);
  const auto* ins = (*back.model->iter().begin())->kind.get_if<doc::Insert>();
  ASSERT_NE(ins, nullptr);
  EXPECT_EQ(ins->insert, (geom::Vec3{20, 20, 0}));
  ASSERT_EQ(ins->attribs.size(), 1u);
  EXPECT_EQ(ins->attribs[0].text.value, "204");
  EXPECT_EQ(independent_view(p),
            "audit errors 0\nrepeated handles 0\nmodel INSERT LINE LINE\nattdef TAGGED ROOM 101\n"
            "attrib TAGGED ROOM 204\n");
  // A selection moved by a base point; unknown handles write an empty model.
  auto moved = call("wblock", obj({{"path", path("two.dxf")},
                                   {"handles", JsonValue(JsonArray{loose[1].hex(), loose[1].hex()})},
                                   {"base", JsonValue(JsonArray{3, 3})}}));
  // The same handle given twice is written once.
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved->find("entities"), JsonValue(1));
  // The second line starts at (3, 3), and the base (3, 3) moves that point to the origin.
  EXPECT_EQ((*read_back(path("two.dxf")).model->iter().begin())->kind.get_if<doc::Line>()->a,
            (geom::Vec3{0, 0, 0}));
  auto none = call("wblock", obj({{"path", path("none.dxf")}, {"handles", JsonValue(JsonArray{"FFFFFF"})}}));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none->find("entities"), JsonValue(0));
}

TEST_F(BlocksWblock, Refusals) {
  std::ofstream(path("kept.dxf")) << "old contents";
  // Makes the sync step of the next file write fail, after the new contents have been produced but
  // before they could replace the old file.
  set_write_fault_for_tests({.step = WriteStep::Sync, .err = EIO});
  const std::string failed = refused("wblock", obj({{"path", path("kept.dxf")}, {"name", "TAGGED"}}));
  // The fault lives outside the session, so it is taken away at once; otherwise later writes would
  // meet it too.
  set_write_fault_for_tests({});
  EXPECT_TRUE(failed.starts_with("invalid parameters for `wblock`: " + path("kept.dxf") + ": ")) << failed;
  // Never a truncating write in place: the old file is intact.
  EXPECT_EQ(contents(path("kept.dxf")), "old contents");
  const std::pair<JsonValue, std::string> cases[] = {
      {JsonValue(nullptr), "invalid parameters for `wblock`: `path` is required"},
      {obj({{"path", path("x.dxf")}, {"name", "Nope"}}), "invalid parameters for `wblock`: no block `Nope`"},
      {obj({{"path", path("x.dwg")}, {"name", "TAGGED"}}),
       "invalid parameters for `wblock`: DWG version `AC1032` can't be written: this build writes no DWG version"},
  };
  for (const auto& [params, message] : cases) EXPECT_EQ(refused("wblock", params), message);
  EXPECT_FALSE(std::filesystem::exists(path("x.dxf")));
  // A used-up seed in the new drawing fails before anything is written.
  (**s.doc_mut()).blocks.mut().insert_or_assign("HIGH", [&] {
    // With a handle this high already in use, the new drawing's seed has to start above it, and
    // nothing is left for the line that is to be written.
    doc::Block high = doc::Block::named("HIGH");
    doc::Entity e;
    e.kind = doc::Line{};
    e.handle = Handle{UINT64_MAX - 1};
    high.entities.push(e);
    return make_cow<doc::Block>(std::move(high));
  }());
  EXPECT_EQ(refused("wblock", obj({{"path", path("x.dxf")}, {"handles", JsonValue(JsonArray{loose[0].hex()})}})),
            "invalid parameters for `wblock`: no handle left: the drawing's handle seed is used up");
  EXPECT_FALSE(std::filesystem::exists(path("x.dxf")));
}

TEST_F(BlocksWblock, ASavedHostKeepsDefinitionsAndAttributes) {
  const std::string p = path("host.dxf");
  auto r = call("saveas", obj({{"path", p}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(independent_view(p),
            "audit errors 0\nrepeated handles 0\nmodel INSERT LINE LINE\nattdef TAGGED ROOM 101\n"
            "attrib TAGGED ROOM 204\n");
  const doc::Drawing back = read_back(p);
  const Cow<doc::Block>& tagged = back.block("TAGGED");
  ASSERT_TRUE(tagged);
  // A saved drawing keeps the block's base at (5, 5), unlike WBLOCK by name, which moves the
  // contents to the origin.
  EXPECT_EQ(tagged->base, (geom::Vec3{5, 5, 0}));
  EXPECT_EQ(tagged->entities.size(), 2u);
  const auto* ins = (*back.model->iter().begin())->kind.get_if<doc::Insert>();
  ASSERT_NE(ins, nullptr);
  EXPECT_EQ(ins->attribs.at(0).tag, "ROOM");
  EXPECT_EQ(ins->attribs.at(0).text.value, "204");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
