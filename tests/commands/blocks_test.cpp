// Blocks and attributes: the command rows, the scripted BLOCK, -BLOCK,
// INSERT, ATTDEF, BASE and blocks.list with each refusal's message (no
// change and no undo step after a refusal, one step after success), names
// that differ only in case, the handle seed running out, locked layers, and
// the typed BLOCK, INSERT and ATTDEF machines.
#include "commands/blocks/blocks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "draw_support.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace b = commands::blocks;
using doc::Handle;

// Every test starts with three objects, whose handles h[0] to h[2] stand for the first line, the
// second line and the circle. The undo list is emptied after they are added, so a test counts just
// its own steps.
class BlocksTest : public ::testing::Test, public test::DrawSession {
 protected:
  BlocksTest() {
    // Two unit lines and a circle in model space.
    h.push_back(*s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}}));
    h.push_back(*s.add_entity(doc::Line{{0, 1, 0}, {1, 1, 0}}));
    h.push_back(*s.add_entity(doc::Circle{{5, 5, 0}, 1}));
    s.documents[s.active].undo.clear();
  }
  // The question as the command line shows it, without the command's name.
  std::string ask() const {
    // "(none)" stands for no open question, so a comparison with an expected prompt fails with
    // readable text once the command has ended.
    const auto p = s.current_prompt();
    return p ? p->display() : std::string("(none)");
  }
  // The quotes are included so that the handle can be pasted straight into the JSON text of the
  // parameters.
  std::string hex(std::size_t i) const { return "\"" + h[i].hex() + "\""; }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refused(std::string_view id, const std::string& params) {
    // Holding the shared drawing keeps the earlier state for the comparison after the call.
    const SharedDrawing before = s.state()->drawing;
    const std::size_t steps = undo_steps();
    auto r = call(id, params);
    EXPECT_EQ(s.state()->drawing, before) << params;
    EXPECT_EQ(undo_steps(), steps) << params;
    // An unexpected success is returned as text too, so the caller's comparison fails and shows
    // the result.
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // For calls that must succeed. A failure is recorded with its parameters and message, and the
  // null value returned lets the test run on to its next check.
  JsonValue ok(std::string_view id, const std::string& params) {
    auto r = call(id, params);
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // Exact keys, so blocks whose names differ in case are told apart. Null means there is no such
  // key.
  const doc::Block* block(std::string_view key) const {
    const auto it = drawing().blocks->find(key);
    return it == drawing().blocks->end() ? nullptr : &*it->second;
  }
  // Follows a handle in a command's answer to the reference it names. INSERT gives it under
  // "handle" and BLOCK under "insert", hence `key`. A missing key, a null value, an erased object
  // or one of another kind each give null.
  const doc::Insert* insert_of(const JsonValue& r, std::string_view key = "handle") const {
    const JsonValue* v = r.find(key);
    if (v == nullptr || v->if_string() == nullptr) return nullptr;
    const doc::EntityRef e = drawing().entity(*Handle::parse_hex(*v->if_string()));
    return e ? e->kind.get_if<doc::Insert>() : nullptr;
  }
  // A block DOOR at base (5, 5) holding a line, a definition TAG1 (default
  // A), a constant TAG2 and an invisible TAG3.
  void make_door() {
    // Objects are pushed as line, TAG1, TAG2, TAG3, and the attribute questions and values follow
    // this store order. The handles come from the drawing itself, so they can't clash with h.
    doc::Drawing& d = **s.doc_mut();
    doc::Block door = doc::Block::named("DOOR");
    door.base = {5, 5, 0};
    doc::Entity line;
    line.kind = doc::Line{{5, 5, 0}, {6, 5, 0}};
    line.handle = *d.take_handle();
    door.entities.push(line);
    // The differing heights y = 6, 7 and 8 keep the definitions apart, so a position checked later
    // points to one of them.
    const auto def = [&](std::string tag, std::string value, bool constant, bool invisible, double y) {
      doc::Attrib a;
      a.tag = std::move(tag);
      a.text.value = std::move(value);
      a.text.insert = {5, y, 0};
      a.text.height = 0.25;
      a.constant = constant;
      a.invisible = invisible;
      // Built from `a.tag`, because the parameter `tag` has been moved from by now.
      a.prompt = "Value of " + a.tag;
      doc::Entity e;
      e.kind = doc::EntityKind(std::move(a));
      e.handle = *d.take_handle();
      door.entities.push(e);
    };
    def("TAG1", "A", false, false, 6);
    def("TAG2", "K", true, false, 7);
    def("TAG3", "", false, true, 8);
    d.blocks.mut().insert_or_assign("DOOR", make_cow<doc::Block>(std::move(door)));
    // Building the block is no part of what is tested, so no step of it may show in the counts.
    s.documents[s.active].undo.clear();
  }

  std::vector<Handle> h;
};

// [SECTION] Rows

TEST_F(BlocksTest, RowsInOrderBeforeTheModifyRows) {
  // The rows are compared by position, so moving, adding or dropping a command in the table fails
  // here.
  const auto rows = b::specs();
  const std::string_view ids[] = {"block",  "-block",  "insert",  "attdef",         "attedit", "-attedit", "wblock",
                                  "base",   "purge",   "blocks.list", "battman",    "attdisp", "attsync",
                                  "dataextraction", "eattext", "xattach", "xref", "-xref", "xbind", "xopen"};
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(rows.size(), std::size(ids));
  // A session without a drawing; the check of every row must turn it down with the same text.
  Session none;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_FALSE(rows[i].shortcut);
    EXPECT_FALSE(rows[i].transparent);
    // Three rows don't change the drawing: blocks.list, xref and xopen.
    EXPECT_EQ(rows[i].modifies, ids[i] != "blocks.list" && ids[i] != "xref" && ids[i] != "xopen");
    EXPECT_EQ(rows[i].check(none).error(), "no drawing open");
    EXPECT_TRUE(rows[i].check(s).has_value());
  }
  // The registry puts the family directly before ERASE.
  const auto& all = commands::command_specs();
  // xopen is the last row of the family, so the row after it shows where the family sits in the
  // full table.
  const auto at = std::ranges::find_if(all, [](const CommandSpec& r) { return r.id == "xopen"; });
  ASSERT_NE(at, all.end());
  EXPECT_EQ((at + 1)->id, "erase");
  for (const auto& [alias, id] : std::initializer_list<std::pair<const char*, const char*>>{
           {"b", "block"}, {"bmake", "block"}, {"-b", "-block"}, {"i", "insert"}, {"ddinsert", "insert"},
           {"att", "attdef"}, {"w", "wblock"}, {"ate", "attedit"}, {"eattedit", "attedit"},
           {"-ate", "-attedit"}, {"atte", "-attedit"}, {"pu", "purge"}, {"-purge", "purge"},
           {"dx", "dataextraction"}}) {
    EXPECT_EQ(commands::resolve_alias(alias), id) << alias;
  }
}

TEST_F(BlocksTest, WblockAndBaseTypedRunWithNullParameters) {
  // A command typed without arguments runs with null parameters, so it must name what is missing.
  // The alias "w" is reported under the full name of its command.
  for (const auto& [line, message] : std::initializer_list<std::pair<const char*, const char*>>{
           {"wblock", "invalid parameters for `wblock`: `path` is required"},
           {"w", "invalid parameters for `wblock`: `path` is required"},
           {"base", "invalid parameters for `base`: `at` ([x, y]) is required"}}) {
    auto r = s.cmdline(line);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().display(), message);
  }
  type({"blocks.list"});
  // A listing is no change and leaves no step behind.
  EXPECT_EQ(undo_steps(), 0u);
}

// [SECTION] BLOCK scripted

TEST_F(BlocksTest, BlockRefusalsLeaveNothing) {
  // 256 characters, which is too long for a block name.
  const std::string long_name(256, 'n');
  // Each name case carries a good handle, so the name alone is at fault. A handle that matches no
  // object is passed over, which leaves nothing selected. The message about a wrong type of
  // `handles` comes without the usual prefix.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "invalid parameters for `block`: `name` is required"},
      {"{\"name\": 5}", "invalid parameters for `block`: `name` is required"},
      {"{\"name\": \"*A\", \"handles\": [" + hex(0) + "]}", "invalid parameters for `block`: invalid block name"},
      {"{\"name\": \"A*B\", \"handles\": [" + hex(0) + "]}", "invalid parameters for `block`: invalid block name"},
      {"{\"name\": \"  \", \"handles\": [" + hex(0) + "]}", "invalid parameters for `block`: invalid block name"},
      {"{\"name\": \"" + long_name + "\", \"handles\": [" + hex(0) + "]}",
       "invalid parameters for `block`: invalid block name"},
      {"{\"name\": \"A\", \"handles\": [\"FFFFF\"]}", "invalid parameters for `block`: no objects selected"},
      {"{\"name\": \"A\", \"handles\": []}", "invalid parameters for `block`: no objects selected"},
      {"{\"name\": \"A\", \"handles\": 7}",
       "`handles` must be an array of object handles, got 7"},
  };
  for (const auto& [params, message] : cases) EXPECT_EQ(refused("block", params), message) << params;
  // -block reports as block too.
  EXPECT_EQ(refused("-block", "{\"name\": \"A\", \"handles\": []}"),
            "invalid parameters for `block`: no objects selected");
}

TEST_F(BlocksTest, KeepModes) {
  struct Case {
    const char* id;
    const char* keep;  // null: the command's default
    bool originals_stay;
    bool reference;
  };
  // Without `keep`, BLOCK turns the originals into a reference and -BLOCK deletes them. The words
  // are matched exactly: "Retain" and "whatever" are not known, and both act like "delete".
  const Case cases[] = {{"block", nullptr, false, true},  {"-block", nullptr, false, false},
                        {"block", "retain", true, false}, {"block", "Retain", false, false},
                        {"block", "delete", false, false}, {"-block", "convert", false, true},
                        {"block", "whatever", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + (c.keep ? c.keep : "(default)"));
    // A new session for each case, since most modes remove the originals the next case would need.
    test::DrawSession fresh;
    const Handle a = *fresh.s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
    const Handle b2 = *fresh.s.add_entity(doc::Line{{0, 1, 0}, {1, 1, 0}});
    fresh.s.documents[fresh.s.active].undo.clear();
    // The closing brace is left off so that `keep` can be appended; it is added in the call.
    std::string params = "{\"name\": \"B1\", \"base\": [1, 2], \"handles\": [\"" + a.hex() + "\", \"" + b2.hex() + "\"]";
    if (c.keep) params += std::string(", \"keep\": \"") + c.keep + "\"";
    auto r = fresh.call(c.id, params + "}");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r->find("block"), JsonValue("B1"));
    // The answer has the "insert" key in every mode; it is null when no reference was made.
    EXPECT_EQ(r->find("insert")->is_null(), !c.reference);
    EXPECT_EQ(static_cast<bool>(fresh.drawing().entity(a)), c.originals_stay);
    const doc::Block& def = *fresh.drawing().block("B1");
    EXPECT_EQ(def.entities.size(), 2u);
    EXPECT_EQ(def.base, (geom::Vec3{1, 2, 0}));
    // Copies keep their coordinates and get fresh handles.
    for (const auto& e : def.entities.iter()) EXPECT_NE(e->handle, a);
    if (c.reference) {
      const auto* ins = fresh.drawing().entity(*Handle::parse_hex(*r->find("insert")->if_string()))->kind
                            .get_if<doc::Insert>();
      ASSERT_NE(ins, nullptr);
      // The reference stands at the block's base point, so the objects appear exactly where the
      // originals were.
      EXPECT_EQ(ins->insert, (geom::Vec3{1, 2, 0}));
    }
    EXPECT_EQ(fresh.undo_steps(), 1u);
    // The originals may be gone, so the command must not leave their handles selected.
    EXPECT_TRUE(fresh.s.selection().empty());
  }
}

TEST_F(BlocksTest, BlockTakesARepeatedHandleOnceAndUndoesInOneStep) {
  // h[0] is given twice and h[1] once, which makes two copies and not three.
  auto r = ok("block", "{\"name\": \"Twice\", \"handles\": [" + hex(0) + ", " + hex(0) + ", " + hex(1) + "]}");
  EXPECT_EQ(block("Twice")->entities.size(), 2u);
  EXPECT_EQ(undo_steps(), 1u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(block("Twice"), nullptr);
  EXPECT_TRUE(drawing().entity(h[0]));
  // Undo brings back both lines and removes the reference, so the three starting objects are there
  // again.
  EXPECT_EQ(count(), 3u);
}

TEST_F(BlocksTest, BlockNamesThatDifferOnlyInCase) {
  {
    // Both spellings are put straight into the table, because BLOCK itself would redefine the
    // first one and not add the second.
    doc::Drawing& d = **s.doc_mut();
    d.blocks.mut().insert_or_assign("Door", make_cow<doc::Block>(doc::Block::named("Door")));
    d.blocks.mut().insert_or_assign("DOOR", make_cow<doc::Block>(doc::Block::named("DOOR")));
  }
  // Exact names choose their own block; another spelling takes the first in
  // byte order, as every reference's look-up does; never a third record.
  ok("block", "{\"name\": \"Door\", \"keep\": \"retain\", \"handles\": [" + hex(0) + "]}");
  EXPECT_EQ(block("Door")->entities.size(), 1u);
  EXPECT_EQ(block("DOOR")->entities.size(), 0u);
  // "door" matches neither key exactly. In byte order capital O comes before small o, so DOOR
  // precedes Door and is the one redefined, with two objects.
  auto r = ok("block", "{\"name\": \"door\", \"keep\": \"retain\", \"handles\": [" + hex(1) + ", " + hex(2) + "]}");
  // The answer repeats the name as it was given, while the definition went under the stored key
  // DOOR.
  EXPECT_EQ(*r.find("block"), JsonValue("door"));
  EXPECT_EQ(block("DOOR")->entities.size(), 2u);
  EXPECT_EQ(block("Door")->entities.size(), 1u);
  EXPECT_EQ(drawing().blocks->size(), 2u);
  // The converted reference names the stored key.
  auto c = ok("block", "{\"name\": \"door\", \"handles\": [" + hex(0) + "]}");
  ASSERT_NE(insert_of(c, "insert"), nullptr);
  EXPECT_EQ(insert_of(c, "insert")->block, "DOOR");
}

TEST_F(BlocksTest, BlockRefusesASelfReference) {
  // B holds a reference of a (lower case); defining A from a reference of B
  // is refused, and nothing changes.
  {
    // The cycle is prepared through the table: B already points to "a" although no such block
    // exists yet. Defining A would close the loop.
    doc::Drawing& d = **s.doc_mut();
    doc::Block bb = doc::Block::named("B");
    doc::Entity inner;
    doc::Insert ia;
    ia.block = "a";
    inner.kind = ia;
    inner.handle = *d.take_handle();
    bb.entities.push(inner);
    d.blocks.mut().insert_or_assign("B", make_cow<doc::Block>(std::move(bb)));
    s.documents[s.active].undo.clear();
  }
  doc::Insert of_b;
  of_b.block = "B";
  const Handle ref = *s.add_entity(of_b);
  s.documents[s.active].undo.clear();
  // The selection is a reference of B and B holds a reference of "a", the same name as A but for
  // case. The search therefore has to go through nested blocks and ignore case.
  EXPECT_EQ(refused("block", "{\"name\": \"A\", \"handles\": [\"" + ref.hex() + "\"]}"),
            "invalid parameters for `block`: Block \"A\" references itself.");
  const std::vector<doc::Entity> picked{*drawing().entity(ref)};
  // "a" is reached through B and "b" directly; nothing in the chain leads to "C".
  EXPECT_TRUE(b::references_block(drawing(), picked, "a"));
  EXPECT_TRUE(b::references_block(drawing(), picked, "b"));
  EXPECT_FALSE(b::references_block(drawing(), picked, "C"));
}

TEST_F(BlocksTest, UsedUpHandleSeedRefusesBeforeAnyChange) {
  (*s.doc_mut())->handseed = UINT64_MAX - 1;  // one handle left
  s.documents[s.active].undo.clear();
  // Two copies need two handles and one is left. The refusal has to come before the first copy is
  // stored, which refused() checks.
  EXPECT_EQ(refused("block", "{\"name\": \"Full\", \"handles\": [" + hex(0) + ", " + hex(1) + "]}"),
            "no handle left: the drawing's handle seed is used up");
  // One copy and the converted reference need two handles.
  EXPECT_EQ(refused("block", "{\"name\": \"Full\", \"handles\": [" + hex(0) + "]}"),
            "no handle left: the drawing's handle seed is used up");
  // With "retain" no reference is made, so the single copy takes the last handle and the command
  // goes through.
  ok("block", "{\"name\": \"Full\", \"keep\": \"retain\", \"handles\": [" + hex(0) + "]}");
  EXPECT_EQ(block("Full")->entities.size(), 1u);
}

TEST_F(BlocksTest, ObjectsOnLockedLayersStayInPlace) {
  lock(h[1]);
  s.documents[s.active].undo.clear();
  ok("-block", "{\"name\": \"L\", \"handles\": [" + hex(0) + ", " + hex(1) + "]}");
  // The locked object is copied into the block like the other one; the lock protects just the
  // original from being deleted.
  EXPECT_EQ(block("L")->entities.size(), 2u);
  EXPECT_FALSE(drawing().entity(h[0]));
  EXPECT_TRUE(drawing().entity(h[1]));
}

TEST_F(BlocksTest, ObjectsOfALayoutMakeABlockReferencedInTheCurrentSpace) {
  // The line is added straight to the layout's space while model space stays the current one, so
  // the two spaces differ when BLOCK runs.
  const Handle paper = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Line{{0, 0, 0}, {2, 0, 0}});
  s.documents[s.active].undo.clear();
  auto r = ok("block", "{\"name\": \"FromPaper\", \"handles\": [\"" + paper.hex() + "\"]}");
  EXPECT_EQ(block("FromPaper")->entities.size(), 1u);
  EXPECT_FALSE(drawing().entity(paper));
  const Handle ref = *Handle::parse_hex(*r.find("insert")->if_string());
  // The reference goes to the current space and not to the layout the object was taken from.
  EXPECT_EQ(drawing().space_of(ref), doc::Space::model());
  // The listing at the name question when no named block exists.
  test::DrawSession empty;
  // A separate session, since the drawing above has a named block by now.
  empty.type({"block", "?"});
  EXPECT_EQ(empty.last_echo(), "Defined blocks: (none)");
  empty.s.cancel();
}

TEST_F(BlocksTest, AnnotativeBlockAndItsReference) {
  auto r = ok("block", "{\"name\": \"Ann\", \"annotative\": true, \"handles\": [" + hex(0) + "]}");
  EXPECT_TRUE(block("Ann")->annotative);
  const doc::EntityRef e = drawing().entity(*Handle::parse_hex(*r.find("insert")->if_string()));
  // The reference of an annotative block gets at least one annotation scale, so it isn't enough to
  // mark the definition.
  EXPECT_FALSE(e->common.anno_scales().empty());
  EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(BlocksTest, ListNamesTheBlocksThatAreNotAnonymous) {
  {
    doc::Drawing& d = **s.doc_mut();
    doc::Block odd = doc::Block::named("Odd");
    // JSON has no infinity, so this coordinate must come out as null while the other one keeps its
    // number.
    odd.base = {INFINITY, 2, 0};
    odd.description = "strange";
    d.blocks.mut().insert_or_assign("Odd", make_cow<doc::Block>(std::move(odd)));
    d.blocks.mut().insert_or_assign("*U1", make_cow<doc::Block>(doc::Block::named("*U1")));
    s.documents[s.active].undo.clear();
  }
  // *U1 is in the table too but is missing from the list, as its name begins with a star.
  EXPECT_EQ(to_json(ok("blocks.list", "null")),
            "{\"blocks\":[{\"base\":[null,2.0],\"description\":\"strange\",\"entities\":0,\"name\":\"Odd\"}]}");
  EXPECT_EQ(undo_steps(), 0u);
}

// [SECTION] INSERT scripted

TEST_F(BlocksTest, InsertRefusals) {
  make_door();
  // The parameters are checked in turn, and each case passes the checks before its own. A `file`
  // that is no string is ignored, so "x.dxf" is looked up as a block name and not opened. The last
  // two messages come without the command's prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "invalid parameters for `insert`: `name` is required"},
      {"{\"name\": \"DOOR\"}", "invalid parameters for `insert`: `at` ([x, y]) is required"},
      {"{\"name\": \"DOOR\", \"at\": [0, 0], \"scale\": [1]}",
       "invalid parameters for `insert`: `scale` must be a number or [x, y]"},
      {"{\"name\": \"DOOR\", \"at\": [0, 0], \"scale\": 0}", "invalid parameters for `insert`: scale cannot be 0"},
      {"{\"name\": \"DOOR\", \"at\": [0, 0], \"scale\": [0, 1]}",
       "invalid parameters for `insert`: scale cannot be 0"},
      {"{\"name\": \"Nope\", \"at\": [0, 0]}", "Block \"Nope\" not found."},
      {"{\"name\": \"x.dxf\", \"file\": 3, \"at\": [0, 0]}", "Block \"x.dxf\" not found."},
  };
  for (const auto& [params, message] : cases) EXPECT_EQ(refused("insert", params), message) << params;
}

TEST_F(BlocksTest, InsertScaleRotationAndName) {
  make_door();
  struct Case {
    const char* extra;
    geom::Vec3 scale;
    double rotation;
  };
  // One number scales all three axes. With [2, 3] the z factor follows x, giving (2, 3, 2). Text
  // in place of a number is ignored and the default stays, and 90 degrees are stored as half of
  // pi.
  const Case cases[] = {
      {"", {1, 1, 1}, 0},
      {", \"scale\": 2", {2, 2, 2}, 0},
      {", \"scale\": [2, 3]", {2, 3, 2}, 0},
      {", \"scale\": \"2\"", {1, 1, 1}, 0},
      {", \"scale\": -1", {-1, -1, -1}, 0},
      {", \"rotation\": 90", {1, 1, 1}, std::numbers::pi / 2},
      {", \"rotation\": \"90\"", {1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    // The blanks around the name are dropped and the stored key DOOR is found from "door".
    auto r = ok("insert", std::string("{\"name\": \" door \", \"at\": [10, 10]") + c.extra + "}");
    const doc::Insert* ins = insert_of(r);
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->block, "DOOR");
    EXPECT_EQ(ins->scale, c.scale);
    EXPECT_DOUBLE_EQ(ins->rotation, c.rotation);
    EXPECT_EQ(ins->insert, (geom::Vec3{10, 10, 0}));
  }
  EXPECT_EQ(undo_steps(), std::size(cases));
  // A base-point override: block point (6, 5) lands on (10, 10).
  auto r = ok("insert", "{\"name\": \"DOOR\", \"at\": [10, 10], \"scale\": 2, \"basePoint\": [6, 5]}");
  // The point (6, 5) lies (1, 0) from the block's base, which the scale 2 makes (2, 0). For it to
  // land on (10, 10) the reference has to stand at (8, 10).
  EXPECT_EQ(insert_of(r)->insert, (geom::Vec3{8, 10, 0}));
  // Scripted INSERT leaves INSNAME alone.
  EXPECT_EQ(drawing().header->str("INSNAME", ""), "");
}

TEST_F(BlocksTest, InsertAttributeValues) {
  make_door();
  struct Case {
    const char* attribs;
    const char* value;
    const char* unknown;  // the unknownTags array, or null
  };
  // An exact tag wins over other spellings, even when its value is null, which means the default.
  // Without an exact match the first spelling that fits is taken. Numbers and true become text.
  // OTHER has no definition and TAG2 is constant, so neither can take a value and both are
  // reported. An array in place of an object counts as no values.
  const Case cases[] = {
      {"{}", "A", nullptr},
      {"{\"tag1\": \"B\"}", "B", nullptr},
      {"{\"TAG1\": null, \"tag1\": \"B\"}", "A", nullptr},
      {"{\"TAG1\": 7}", "7", nullptr},
      {"{\"TAG1\": 2.5}", "2.5", nullptr},
      {"{\"TAG1\": true}", "true", nullptr},
      {"{\"Tag1\": \"x\", \"tAG1\": \"y\"}", "x", nullptr},
      {"{\"TAG1\": \"C\", \"OTHER\": 1, \"TAG2\": \"k\"}", "C", "[\"OTHER\",\"TAG2\"]"},
      {"[1]", "A", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribs);
    auto r = ok("insert", std::string("{\"name\": \"DOOR\", \"at\": [10, 10], \"attribs\": ") + c.attribs + "}");
    const doc::Insert* ins = insert_of(r);
    ASSERT_NE(ins, nullptr);
    // One attribute per non-constant definition, in store order.
    ASSERT_EQ(ins->attribs.size(), 2u);
    EXPECT_EQ(ins->attribs[0].tag, "TAG1");
    EXPECT_EQ(ins->attribs[0].text.value, c.value);
    EXPECT_FALSE(ins->attribs[0].invisible);
    EXPECT_EQ(ins->attribs[1].tag, "TAG3");
    EXPECT_TRUE(ins->attribs[1].invisible);
    // The question belongs to the definition and is not copied to the attribute of a reference.
    EXPECT_TRUE(ins->attribs[1].prompt.empty());
    EXPECT_EQ(ins->attribs[1].props, doc::AttribProps{});
    // The definition at (5, 6) in a block based at (5, 5), placed at (10, 10).
    EXPECT_EQ(ins->attribs[0].text.insert, (geom::Vec3{10, 11, 0}));
    const JsonValue* unknown = r.find("unknownTags");
    // The key is left out altogether when each tag was used, so a missing key and an empty array
    // are not the same thing.
    EXPECT_EQ(unknown ? to_json(*unknown) : std::string("none"), c.unknown ? c.unknown : "none");
  }
}

TEST_F(BlocksTest, InsertExplodedRunsTheExplodeCommand) {
  make_door();
  const std::size_t before = count();
  // The star in front of the name asks for the block's objects instead of a reference. Blanks
  // before it don't matter.
  auto r = ok("insert", "{\"name\": \" *door \", \"at\": [0, 0], \"attribs\": {\"TAG1\": \"Q\"}}");
  // The explode command's own result: the new objects' handles.
  EXPECT_EQ(r.find("unknownTags"), nullptr);
  EXPECT_EQ(r.find("handle"), nullptr) << to_json(r);
  bool has_insert = false;
  for (const auto& e : entities()) has_insert = has_insert || e->kind.id() == doc::KindId::Insert;
  EXPECT_FALSE(has_insert);
  EXPECT_GT(count(), before);
  // Placing and exploding share one step, so a single undo would not stop at the reference in
  // between.
  EXPECT_EQ(undo_steps(), 1u);
}

// [SECTION] ATTDEF, BASE

TEST_F(BlocksTest, AttdefScripted) {
  // A usable tag is demanded before the point, so an empty object is refused for its tag.
  const std::pair<const char*, const char*> refusals[] = {
      {"{}", "invalid parameters for `attdef`: `tag` is required"},
      {"{\"tag\": \"\", \"at\": [0, 0]}", "invalid parameters for `attdef`: tag must be non-empty without spaces"},
      {"{\"tag\": \"a b\", \"at\": [0, 0]}", "invalid parameters for `attdef`: tag must be non-empty without spaces"},
      {"{\"tag\": \"ab\"}", "invalid parameters for `attdef`: `at` ([x, y]) is required"},
  };
  for (const auto& [params, message] : refusals) EXPECT_EQ(refused("attdef", params), message) << params;

  // The tag is stored in capitals, while the question, when none is given, is the tag as typed.
  auto r = ok("attdef", "{\"tag\": \"part-no\", \"at\": [1, 2]}");
  const doc::Attrib& a = last_as<doc::Attrib>();
  EXPECT_EQ(last().kind.id(), doc::KindId::AttDef);
  EXPECT_EQ(a.tag, "PART-NO");
  EXPECT_EQ(a.prompt, "part-no");
  EXPECT_EQ(a.text.insert, (geom::Vec3{1, 2, 0}));
  EXPECT_EQ(a.text.style, "Standard");
  EXPECT_FALSE(a.invisible);
  EXPECT_FALSE(a.constant);
  EXPECT_EQ(handle_of(r), last().handle);

  (*s.doc_mut())->header.mut().set("TEXTSIZE", doc::HVal::from_str(" 2.5 "));
  (*s.doc_mut())->header.mut().set("TEXTSTYLE", doc::HVal::from_str("Nowhere"));
  ok("attdef", "{\"tag\": \"t\\tab\", \"at\": [0, 0], \"default\": \"d\", \"prompt\": \"p\", \"invisible\": true}");
  // A space in a tag is refused but a tab is not; it stays in the stored tag.
  EXPECT_EQ(last_as<doc::Attrib>().tag, "T\tAB");
  // TEXTSIZE held as text is read as a number, with the blanks around it ignored.
  EXPECT_EQ(last_as<doc::Attrib>().text.height, 2.5);
  // The style name is taken from TEXTSTYLE as it stands, even though nothing here defines a style
  // called Nowhere.
  EXPECT_EQ(last_as<doc::Attrib>().text.style, "Nowhere");
  EXPECT_EQ(last_as<doc::Attrib>().text.value, "d");
  EXPECT_TRUE(last_as<doc::Attrib>().invisible);
  ok("attdef", "{\"tag\": \"z\", \"at\": [0, 0], \"height\": 0}");
  // A height of 0 that is given outright is kept; neither TEXTSIZE nor the default replaces it.
  EXPECT_EQ(last_as<doc::Attrib>().text.height, 0);
  (*s.doc_mut())->header.mut().set("TEXTSIZE", doc::HVal::from_str("big"));
  ok("attdef", "{\"tag\": \"z\", \"at\": [0, 0]}");
  // "big" is no number, so the height falls back to 0.2.
  EXPECT_EQ(last_as<doc::Attrib>().text.height, 0.2);
}

TEST_F(BlocksTest, AttdefThenBlockThenInsertCarriesTheAttribute) {
  const Handle def = handle_of(call("attdef", "{\"tag\": \"room\", \"default\": \"101\", \"at\": [0, 2]}"));
  ok("block", "{\"name\": \"Tagged\", \"keep\": \"delete\", \"handles\": [" + hex(0) + ", \"" + def.hex() + "\"]}");
  auto r = ok("insert", "{\"name\": \"Tagged\", \"at\": [3, 3], \"attribs\": {\"ROOM\": \"204\"}}");
  ASSERT_EQ(insert_of(r)->attribs.size(), 1u);
  EXPECT_EQ(insert_of(r)->attribs[0].text.value, "204");
  // The block has no `base`, so its base is the origin. The definition at (0, 2) lands at (3, 3) +
  // (0, 2) = (3, 5).
  EXPECT_EQ(insert_of(r)->attribs[0].text.insert, (geom::Vec3{3, 5, 0}));
}

TEST_F(BlocksTest, BaseSetsInsbase) {
  (*s.doc_mut())->header.mut().set("INSBASE", doc::HVal::from_point({1, 1, 9}));
  s.documents[s.active].undo.clear();
  EXPECT_EQ(refused("base", "{\"at\": \"nowhere\"}"), "invalid parameters for `base`: `at` ([x, y]) is required");
  EXPECT_TRUE(ok("base", "{\"at\": [4, 5]}").is_null());
  // `at` has two coordinates, and the earlier height 9 becomes 0 instead of being carried over.
  EXPECT_EQ(*drawing().header->get("INSBASE")->if_point(), (geom::Vec3{4, 5, 0}));
  EXPECT_EQ(undo_steps(), 1u);
}

// [SECTION] Typed machines

TEST_F(BlocksTest, TypedBlockWithRedefineAndListing) {
  make_door();
  // Asking for the list does not use up the question: the next line is still read as a block name,
  // and so is the one after a bad name.
  type({"b", "?"});
  EXPECT_EQ(last_echo(), "Defined blocks: DOOR");
  type({"bad/name"});
  EXPECT_EQ(last_echo(), "Invalid block name.");
  type({"  door  "});
  EXPECT_EQ(ask(), "Block \"door\" already exists. Redefine it? [Yes/No] <N>:");
  type({""});  // Enter: back to the name
  EXPECT_EQ(ask(), "Enter block name or [?]:");
  type({"door", "yEs"});
  EXPECT_EQ(ask(), "Specify insertion base point or [Annotative]:");
  // With objects already selected the command would take those and end at the base point, so the
  // selection is emptied to reach the question for objects.
  s.set_selection({});
  type({"5,5"});
  ASSERT_TRUE(s.input(Input::selection({h[0], h[2]})));
  type({""});
  EXPECT_FALSE(running());
  // The echo uses the name as typed, while the definition is stored under DOOR.
  EXPECT_EQ(last_echo(), "Block \"door\" defined with 2 object(s).");
  EXPECT_EQ(block("DOOR")->entities.size(), 2u);
  EXPECT_EQ(drawing().blocks->size(), 1u);
  EXPECT_EQ(undo_steps(), 1u);
  // BLOCK converts: the originals became one reference at the base point.
  EXPECT_EQ(count(), 2u);
  // Two of the three objects went into the block and one reference came in, which leaves two; the
  // reference is the last one.
  EXPECT_EQ(last_as<doc::Insert>().insert, (geom::Vec3{5, 5, 0}));
}

TEST_F(BlocksTest, TypedDashBlockWithPickfirstEndsAtTheBasePoint) {
  s.set_selection({h[1]});
  // The line selected beforehand serves as the objects, so the answer to the base point is the
  // last one needed.
  type({"-b", "Shelf", "0,0"});
  EXPECT_FALSE(running());
  EXPECT_EQ(last_echo(), "Block \"Shelf\" defined with 1 object(s).");
  EXPECT_FALSE(drawing().entity(h[1]));
  EXPECT_EQ(count(), 2u);  // deleted, no reference
}

TEST_F(BlocksTest, TypedBlockCancelsOnAnEmptySelection) {
  s.set_selection({});
  // The final Enter closes an empty selection, and the command ends without a block and without an
  // error.
  type({"block", "Empty", "0,0", ""});
  EXPECT_FALSE(running());
  EXPECT_EQ(block("Empty"), nullptr);
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(BlocksTest, TypedInsertWithPresetsAndAttributes) {
  make_door();
  type({"insert"});
  EXPECT_EQ(ask(), "Enter block name or [?]:");
  type({"door"});
  // The stored spelling is remembered, and as soon as the name is accepted, before the block is
  // placed.
  EXPECT_EQ(drawing().header->str("INSNAME", ""), "DOOR");
  EXPECT_EQ(ask(), "Specify insertion point or [Basepoint/Scale/Rotate]:");
  // Scale and rotation are set before the point, so their questions are skipped and the attribute
  // questions come next.
  type({"S", "0.5", "R", "30", "10,10"});
  EXPECT_EQ(ask(), "Value of TAG1 <A>:");
  type({"B-7"});
  // TAG2 is constant and is not asked for. TAG3 is asked although it is invisible, and its empty
  // default shows as <>.
  EXPECT_EQ(ask(), "Value of TAG3 <>:");
  type({""});
  EXPECT_FALSE(running());
  const auto& ins = last_as<doc::Insert>();
  EXPECT_EQ(ins.block, "DOOR");
  EXPECT_EQ(ins.scale, (geom::Vec3{0.5, 0.5, 0.5}));
  // The angle is typed in degrees and kept in radians: 30 degrees are pi / 6.
  EXPECT_NEAR(ins.rotation, std::numbers::pi / 6, 1e-12);
  ASSERT_EQ(ins.attribs.size(), 2u);
  EXPECT_EQ(ins.attribs[0].text.value, "B-7");
  EXPECT_EQ(ins.attribs[1].text.value, "");
  EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(BlocksTest, TypedInsertScaleQuestions) {
  make_door();
  struct Case {
    std::vector<std::string_view> lines;
    geom::Vec2 scale;
  };
  // Enter at the Y question repeats X. A corner is measured from the insertion point (1, 1): for
  // "3,-2" the factors are 3 - 1 = 2 and -2 - 1 = -3, and it answers X and Y together, with or
  // without the word C first.
  const Case cases[] = {
      {{"2", ""}, {2, 2}},
      {{"2", "-3"}, {2, -3}},
      {{"3,-2"}, {2, -3}},
      {{"C", "3,-2"}, {2, -3}},
      {{"", ""}, {1, 1}},
  };
  for (const Case& c : cases) {
    type({"insert", "DOOR", "1,1"});
    EXPECT_EQ(ask(), "Enter X scale factor, specify opposite corner or [Corner] <1>:");
    for (const auto line : c.lines) type({line});
    EXPECT_EQ(ask(), "Specify rotation angle <0>:");
    // Three times Enter: one for the rotation and one for each of the two attributes that can be
    // set.
    type({"", "", ""});
    EXPECT_FALSE(running());
    // The command line asks for no z factor; z takes the value of x.
    EXPECT_EQ(last_as<doc::Insert>().scale, (geom::Vec3{c.scale.x, c.scale.y, c.scale.x}));
  }
  // Refusals keep the question.
  type({"insert", "DOOR", "1,1"});
  type({"0"});
  EXPECT_EQ(last_echo(), "Requires a non-zero number.");
  // This corner has the same x as the insertion point (1, 1), so the x factor would be 0.
  type({"1,5"});
  EXPECT_EQ(last_echo(), "The corner must not be level with the insertion point.");
  EXPECT_EQ(ask(), "Enter X scale factor, specify opposite corner or [Corner] <1>:");
  type({"1", ""});
  type({"north"});
  EXPECT_EQ(last_echo(), "Requires an angle.");
  // A pick straight below the insertion point: 3π/2.
  type({"1,-4", "", ""});
  EXPECT_FALSE(running());
  // The pick (1, -4) lies 5 below (1, 1). The angle is measured once around from 0, so it is three
  // quarters of a turn and not minus a quarter.
  EXPECT_NEAR(last_as<doc::Insert>().rotation, 3 * std::numbers::pi / 2, 1e-12);
}

TEST_F(BlocksTest, TypedInsertExplodedAndByRememberedName) {
  make_door();
  const std::size_t before = count();
  type({"insert", "*DOOR", "0,0"});
  // An exploded insert has one factor for all axes, so there is a single scale question and no
  // corner to pick.
  EXPECT_EQ(ask(), "Specify scale factor for XYZ axes <1>:");
  type({"", ""});  // scale 1, rotation 0: placed and exploded, no attribute questions
  EXPECT_FALSE(running());
  for (const auto& e : entities()) EXPECT_NE(e->kind.id(), doc::KindId::Insert);
  EXPECT_GT(count(), before);
  // Enter at the name question takes INSNAME.
  type({"insert"});
  // The name is remembered without the star, so Enter here places an ordinary reference.
  EXPECT_EQ(ask(), "Enter block name or [?] <DOOR>:");
  // After the point, five times Enter: X, Y, rotation, TAG1 and TAG3.
  type({"", "0,0", "", "", "", "", ""});
  EXPECT_FALSE(running());
  EXPECT_EQ(last_as<doc::Insert>().block, "DOOR");
  // An unknown name is echoed and asked again.
  type({"insert", "Nope"});
  EXPECT_EQ(last_echo(), "Block \"Nope\" not found.");
  // A wrong name doesn't end the command, so it has to be cancelled to leave the session idle.
  EXPECT_TRUE(running());
  s.cancel();
}

TEST_F(BlocksTest, InsertPreviewFollowsTheCursor) {
  make_door();
  type({"insert", "DOOR", "10,10"});
  // At the X question the cursor acts as the opposite corner: (13, 12) less (10, 10) gives the
  // factors 3 and 2, and z follows x.
  auto kinds = s.preview({13, 12});
  ASSERT_EQ(kinds.size(), 1u);
  const auto* ins = kinds[0].kind.get_if<doc::Insert>();
  ASSERT_NE(ins, nullptr);
  EXPECT_EQ(ins->scale, (geom::Vec3{3, 2, 3}));
  // The values have not been asked for yet, so the preview carries no attributes.
  EXPECT_TRUE(ins->attribs.empty());
  s.cancel();
}

TEST_F(BlocksTest, TypedAttdef) {
  // An empty tag, one with a space and one of blanks are each turned down, and the question for
  // the tag stays.
  type({"attdef", "", "a b", "  "});
  EXPECT_EQ(ask(), "Enter attribute tag name:");
  type({"serial", ""});
  EXPECT_EQ(ask(), "Enter default attribute value:");
  type({"", "2,3"});
  EXPECT_FALSE(running());
  const doc::Attrib& a = last_as<doc::Attrib>();
  EXPECT_EQ(a.tag, "SERIAL");
  // An empty answer leaves the question empty, whereas the scripted command falls back to the tag.
  EXPECT_EQ(a.prompt, "");
  EXPECT_EQ(a.text.value, "");
  EXPECT_EQ(a.text.height, 0.2);
  EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(BlocksTest, AtteditHelpers) {
  const JsonValue map = parse_json("{\"TAG1\": \"x\", \"OTHER\": 2}").value();
  // Tags are found whatever their case, and a number comes back as text. The whole tag has to
  // match, so "OTHERS" does not find OTHER.
  EXPECT_EQ(commands::attedit::value_for(map, "tag1"), "x");
  EXPECT_EQ(commands::attedit::value_for(map, "other"), "2");
  EXPECT_EQ(commands::attedit::value_for(map, "OTHERS"), std::nullopt);
  make_door();
  auto r = ok("insert", "{\"name\": \"DOOR\", \"at\": [0, 0]}");
  const Handle ref = handle_of(r);
  // The reference has TAG1 but no OTHER, so that tag alone is added to the given result. In the
  // second call "tag3" fits TAG3 and the result stays as it was.
  EXPECT_EQ(to_json(commands::attedit::with_unknown_tags(s, ref, map, JsonValue(JsonObject{}))),
            "{\"unknownTags\":[\"OTHER\"]}");
  EXPECT_EQ(to_json(commands::attedit::with_unknown_tags(s, ref, parse_json("{\"tag3\": 1}").value(), JsonValue(JsonObject{}))),
            "{}");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
