// Object groups: the name rules and lookups, the scripted GROUP, UNGROUP,
// GROUPEDIT, groups.list and -GROUP with each refusal's message, the typed
// machines, the upkeep after erasing members (undone with the command),
// PICKSTYLE with group picking, and groups surviving a save and reopen.
#include "commands/groups/groups.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "dxf/emitter.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace g = commands::groups;
using doc::Handle;

// Parses the parameter literals of the tests. They have to be valid JSON, since no fallback value
// is given.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Most tests run commands through ok() or refusal() with JSON parameters, or through type() and
// pick() as a user would, and then read the group list of the active drawing. The three ways of
// checking share one session, so step counts and echoed lines add up within a test.
class GroupsTest : public ::testing::Test {
 protected:
  GroupsTest() {
    s.new_drawing(/*metric=*/false);
    // Four unit lines at y = 0, 1, 2, 3; the view shows them all.
    for (int i = 0; i < 4; ++i) {
      // The index doubles as the height: h[i] is the line at y = i, which the click test near the
      // end relies on.
      h.push_back(*s.add_entity(doc::Line{{0, double(i), 0}, {1, double(i), 0}}));
    }
    // Dropping the steps of the set-up lets the tests count undo steps from 0.
    doc().undo.clear();
  }
  DocState& doc() { return s.documents[s.active]; }
  // Call this again after each command instead of keeping the reference, since a command may put a
  // changed copy of the list in place.
  const doc::GroupList& groups() { return *s.drawing()->groups; }
  // The hex text comes with its quotes, ready to stand in a JSON array of handles.
  std::string hex(std::size_t i) { return "\"" + h[i].hex() + "\""; }
  std::expected<JsonValue, EngineError> run(std::string_view id, const std::string& params) {
    return s.execute(id, json(params));
  }
  // Runs a command that should succeed and returns its answer as JSON text. A refusal is reported
  // with its message, and the test goes on with an empty string. The expected texts have their
  // keys in alphabetical order.
  std::string ok(std::string_view id, const std::string& params) {
    auto r = run(id, params);
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : "";
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, const std::string& params) {
    // Both are taken before the call, since a refused command may not leave a half-made change or
    // an empty undo step.
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    // An accepted call is marked as such instead of failing here. Tests use that for commands
    // which succeed but must change nothing.
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // A typed answer the command turns down with a message still passes here; tests look at
  // last_echo() or the prompt for that.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line)) << line; }
  void pick(std::vector<Handle> handles) { ASSERT_TRUE(s.input(Input::selection(std::move(handles)))); }
  std::string last_echo() { return s.history.empty() ? "" : s.history.back(); }
  // Searches the whole history, for a line that need not be the last one.
  bool echoed(std::string_view line) { return std::ranges::find(s.history, line) != s.history.end(); }

  Session s;
  std::vector<Handle> h;
};

TEST_F(GroupsTest, RowsInOrder) {
  const auto rows = g::specs();
  // The checks below go by position in this list, so a new or moved row means changing the indices
  // 3 and 5 too.
  const std::string_view ids[] = {"group", "ungroup", "groupedit", "groups.list", "-group", "pickstyle"};
  ASSERT_EQ(rows.size(), std::size(ids));
  Session none;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    // groups.list is the one row without a machine, which is why typing it runs it at once.
    EXPECT_EQ(rows[i].factory != nullptr, ids[i] != "groups.list");
    // Listing and PICKSTYLE leave the drawing alone, so these two rows are not marked as
    // modifying.
    EXPECT_EQ(rows[i].modifies, i != 3 && i != 5);
    EXPECT_EQ(rows[i].transparent, i == 5);
    if (i < 5) {
      // The first five rows need an open drawing, and the empty session has none.
      EXPECT_EQ(rows[i].check(none).error(), "no drawing open");
    }
  }
  // PICKSTYLE changes a setting of the session, so it is available with no drawing open.
  EXPECT_TRUE(rows[5].check(none));
  // Aliases are found in either letter case.
  EXPECT_EQ(commands::resolve_alias("G"), "group");
  EXPECT_EQ(commands::resolve_alias("-g"), "-group");
}

// [SECTION] Lookups

TEST_F(GroupsTest, NameRules) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The length limit is tried on both sides, 255 and 256. A leading asterisk is kept for unnamed
  // groups, and the control characters include U+0085, which lies outside ASCII, while a letter
  // such as the one in Türen is allowed.
  for (const Case& c : {Case{std::string(255, 'a'), true}, Case{std::string(256, 'a'), false},
                        Case{"Door 12", true}, Case{"Türen", true}, Case{"a/b", false}, Case{"a:b", false},
                        Case{"a,b", false}, Case{"a=b", false}, Case{"a`b", false}, Case{"*A1", false},
                        Case{"", false}, Case{"a\tb", false}, Case{"a\u0085b", false}, Case{"a\x7f", false}}) {
    EXPECT_EQ(g::valid_name(c.name), c.valid) << c.name;
  }
}

TEST_F(GroupsTest, UnnamedNamesReuseTheSmallestFreeNumber) {
  EXPECT_EQ(ok("group", R"({"handles": [)" + hex(0) + "]}"), R"({"members":1,"name":"*A1"})");
  EXPECT_EQ(ok("group", R"({"handles": [)" + hex(1) + "]}"), R"({"members":1,"name":"*A2"})");
  EXPECT_EQ(ok("group", R"({"handles": [)" + hex(2) + "]}"), R"({"members":1,"name":"*A3"})");
  // The name is found without regard to case, but the answer gives it as stored.
  EXPECT_EQ(ok("ungroup", R"({"name": "*a2"})"), R"({"ungrouped":["*A2"]})");
  // Numbers 1 and 3 are taken, so the gap at 2 is filled before 4 is used.
  EXPECT_EQ(g::next_unnamed(groups()), "*A2");
  // A lower-case name read from a file blocks its number too.
  const doc::GroupList list(std::vector<doc::Group>{{"*A1", {}}, {"*a2", {}}});
  EXPECT_EQ(g::next_unnamed(list), "*A3");
}

TEST_F(GroupsTest, MembershipAndPickedGroup) {
  const doc::GroupList list(std::vector<doc::Group>{{"A", {h[0], h[1]}}, {"B", {h[2]}}, {"C", {h[0]}}});
  // The latest group comes first: h[0] is in A at index 0 and C at index 2, giving 2, 0.
  EXPECT_EQ(g::groups_of(list, h[0]), (std::vector<std::size_t>{2, 0}));
  const Handle picked[] = {h[3], h[0]};
  // h[3] is in no group and is passed over. h[0] then decides, by its latest group.
  EXPECT_EQ(g::picked_group(list, picked), std::optional<std::size_t>(2));
  const Handle none[] = {h[3]};
  EXPECT_EQ(g::picked_group(list, none), std::nullopt);
}

TEST_F(GroupsTest, HandleArrays) {
  // A handle may be hex text or a plain number: "1A" is 0x1A and 31 is 0x1F.
  auto two = g::handles_at(json(R"({"add": ["1A", 31]})"), "add");
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<Handle>{Handle(0x1A), Handle(0x1F)}));
  // A single handle outside an array is refused instead of being taken as a list of one.
  EXPECT_EQ(g::handles_at(json(R"({"add": "1A"})"), "add").error().display(),
            "invalid parameters for `groupedit`: `add` must be an array of object handles, got \"1A\"");
  EXPECT_EQ(g::handles_at(json(R"({"add": [true]})"), "add").error().display(),
            "invalid parameters for `groupedit`: `add`: true is not an object handle");
  // null counts as if the key were left out and gives an empty list, not an error.
  EXPECT_TRUE(g::handles_at(json(R"({"add": null})"), "add")->empty());
}

// Two groups whose names differ only in letter case (a file may hold them):
// the one named exactly is the one changed.
TEST_F(GroupsTest, ExactNameWinsOverACaseFoldedOne) {
  (**s.doc_mut()).groups.mut() = doc::GroupList(std::vector<doc::Group>{{"Doors", {h[0]}}, {"DOORS", {h[1]}}});
  // Blanks around the name are trimmed first. The exact match at index 1 then wins, although index
  // 0 would match without regard to case.
  EXPECT_EQ(g::find(*s.drawing(), " DOORS "), std::optional<std::size_t>(1));
  // No group is spelled this way, so the first match that ignores case is taken.
  EXPECT_EQ(g::find(*s.drawing(), "doors"), std::optional<std::size_t>(0));
  ok("groupedit", R"({"name": "DOORS", "add": [)" + hex(2) + "]}");
  // The sizes 1 and 2 show that the new member went to the second group only.
  EXPECT_EQ(groups()[0].members.size(), 1u);
  EXPECT_EQ(groups()[1].members.size(), 2u);
  // Renaming the second to its own name is no clash with the first.
  ok("groupedit", R"({"name": "DOORS", "rename": "DOORS"})");
}

// [SECTION] Scripted commands

TEST_F(GroupsTest, GroupRefusals) {
  ok("group", R"({"name": "doors", "handles": [)" + hex(0) + "]}");
  // This tail also closes the JSON object, so the cases using it leave their brace open.
  const std::string one = R"(, "handles": [)" + hex(1) + "]}";
  struct Case {
    std::string params, message;
  };
  // The messages quote the trimmed name, as " a/b " shows. A handle that no object has is dropped,
  // so a list holding only FFFF counts as empty.
  for (const Case& c : {
           Case{R"({"name": "DOORS")" + one, "invalid parameters for `group`: a group named \"DOORS\" already exists"},
           Case{R"({"name": " a/b ")" + one, "invalid parameters for `group`: \"a/b\" is not a valid group name"},
           Case{R"({"name": "*x")" + one, "invalid parameters for `group`: \"*x\" is not a valid group name"},
           Case{R"({"handles": ["FFFF"]})", "invalid parameters for `group`: no objects to group"},
           Case{R"({"handles": "1A"})", "`handles` must be an array of object handles, got \"1A\""},
           Case{R"({"handles": []})", "invalid parameters for `group`: no objects to group"},
       }) {
    EXPECT_EQ(refusal("group", c.params), c.message) << c.params;
  }
  // The empty check comes before the limit.
  doc::GroupList& full = (**s.doc_mut()).groups.mut();
  while (full.size() < g::kMaxGroups) full.push_back(doc::Group{"x", {h[0]}});
  // Filling the list by hand may not show up in the step counts refusal() compares.
  doc().undo.clear();
  EXPECT_EQ(refusal("group", R"({"handles": []})"), "invalid parameters for `group`: no objects to group");
  EXPECT_EQ(refusal("group", R"({"handles": [)" + hex(1) + "]}"),
            "invalid parameters for `group`: the drawing has too many groups");
}

TEST_F(GroupsTest, GroupStoresTrimmedNameDescriptionAndOneStep) {
  // Two of the four handles fall away: h[0] is given twice and FFFF names no object. The name is
  // trimmed, while the description keeps its blanks.
  EXPECT_EQ(ok("group", R"({"name": " Doors ", "description": " frame ", "selectable": false, "handles": [)" +
                            hex(0) + "," + hex(0) + "," + hex(1) + R"(, "FFFF"]})"),
            R"({"members":2,"name":"Doors"})");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0], (doc::Group{"Doors", {h[0], h[1]}, " frame ", false}));
  EXPECT_EQ(doc().undo.size(), 1u);
  // The two blanks after the colon are the separator and the description's own first one.
  EXPECT_EQ(g::list_lines(groups(), *s.drawing()),
            std::vector<std::string>{"Doors:  frame , 2 object(s), not selectable"});
}

TEST_F(GroupsTest, UngroupByNamesAndObjects) {
  ok("group", R"({"name": "G1", "handles": [)" + hex(0) + "]}");
  ok("group", R"({"name": "G2", "handles": [)" + hex(1) + "]}");
  ok("group", R"({"name": "G3", "handles": [)" + hex(2) + "]}");
  struct Case {
    std::string params, message;
  };
  // One bad name refuses the whole call, so "G1, nope" leaves G1 in place. A list of only blanks
  // and commas names nothing and ends with the message about the objects.
  for (const Case& c : {
           Case{R"({"name": 5})", "invalid parameters for `ungroup`: `name` must be a group name or an array of "
                                  "names, got 5"},
           Case{R"({"name": ["G1", 2]})", "invalid parameters for `ungroup`: `name` must hold group names"},
           Case{R"({"name": "G1, nope"})", "invalid parameters for `ungroup`: no group named \"nope\""},
           Case{R"({"name": " , "})", "invalid parameters for `ungroup`: the objects are not in a group"},
           Case{R"({"handles": [)" + hex(3) + "]}", "invalid parameters for `ungroup`: the objects are not in a group"},
       }) {
    EXPECT_EQ(refusal("ungroup", c.params), c.message) << c.params;
  }
  const std::size_t steps = doc().undo.size();
  // Empty parts between commas are skipped, and the answer follows the order of the group list,
  // not of the request.
  EXPECT_EQ(ok("ungroup", R"({"name": "G3,  , g1"})"), R"({"ungrouped":["G1","G3"]})");
  EXPECT_EQ(ok("ungroup", R"({"handles": [)" + hex(1) + "]}"), R"({"ungrouped":["G2"]})");
  EXPECT_TRUE(groups().empty());
  // Two calls make two steps, although the first dissolved two groups at once.
  EXPECT_EQ(doc().undo.size(), steps + 2);
}

TEST_F(GroupsTest, GroupEditChecksEverythingFirst) {
  ok("group", R"({"name": "A", "handles": [)" + hex(0) + "," + hex(1) + "]}");
  ok("group", R"({"name": "B", "handles": [)" + hex(2) + "]}");
  struct Case {
    std::string params, message;
  };
  // Where a valid change stands beside a bad one, such as adding h[3] together with FFFF or with a
  // name in use, the valid part must not be carried out. refusal() shows this by comparing the
  // drawing.
  for (const Case& c : {
           Case{"{}", "invalid parameters for `groupedit`: `name` is required"},
           Case{R"({"name": "Z"})", "invalid parameters for `groupedit`: no group named \"Z\""},
           Case{R"({"name": "A", "add": [)" + hex(3) + R"(, "FFFF"]})",
                "invalid parameters for `groupedit`: `add`: no object with handle FFFF"},
           Case{R"({"name": "A", "remove": 3.5})",
                "invalid parameters for `groupedit`: `remove` must be an array of object handles, got 3.5"},
           Case{R"({"name": "A", "add": [)" + hex(3) + R"(], "rename": "b"})",
                "invalid parameters for `groupedit`: \"b\" is not a valid new group name, or a group of that name "
                "exists"},
           Case{R"({"name": "A", "rename": "x|y"})",
                "invalid parameters for `groupedit`: \"x|y\" is not a valid new group name, or a group of that name "
                "exists"},
       }) {
    EXPECT_EQ(refusal("groupedit", c.params), c.message) << c.params;
  }
  // h[0] is in the group already, so 2 members become 3 and not 4.
  EXPECT_EQ(ok("groupedit", R"({"name": "a", "add": [)" + hex(3) + "," + hex(0) + R"(], "rename": " Doors "})"),
            R"({"members":3,"name":"Doors"})");
  // Adding members again and removing non-members changes nothing and takes no step.
  EXPECT_EQ(refusal("groupedit", R"({"name": "Doors", "add": [)" + hex(0) + "], \"remove\": [\"FFFF\"]}"),
            R"(accepted: {"members":3,"name":"Doors"})");
  // Removing the last member deletes the group, so the rename is not carried out, and the answer
  // repeats the name as it was typed.
  EXPECT_EQ(ok("groupedit", R"({"name": "doors", "remove": [)" + hex(0) + "," + hex(1) + "," + hex(3) +
                                R"(], "rename": "Gone"})"),
            R"({"deleted":true,"members":0,"name":"doors"})");
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].name, "B");
}

TEST_F(GroupsTest, ListingShowsOnlyExistingMembers) {
  (**s.doc_mut()).groups.mut() = doc::GroupList(std::vector<doc::Group>{
      {"*A1", {h[0], Handle(0xFFFF), h[0]}, "", true}, {"Gone", {Handle(0xFFFE)}, "d", false}});
  // The member that doesn't exist is left out, while h[0] stands twice as stored. A group with no
  // existing member is still listed, with an empty array.
  EXPECT_EQ(ok("groups.list", "{}"),
            R"({"groups":[{"description":"","members":[)" + hex(0) + "," + hex(0) +
                R"(],"name":"*A1","selectable":true,"unnamed":true},)"
                R"({"description":"d","members":[],"name":"Gone","selectable":false,"unnamed":false}]})");
  type("groups.list");  // no machine: runs at once
  EXPECT_FALSE(s.running.has_value());
  ASSERT_TRUE(g::echo_list(s));
  // The echoed line counts existing members, so the group whose only handle is unknown shows 0.
  EXPECT_EQ(last_echo(), "Gone: d, 0 object(s), not selectable");
}

// [SECTION] Upkeep

TEST_F(GroupsTest, ErasingMembersShrinksThenRemovesTheGroupAndUndoBringsItBack) {
  ok("group", R"({"name": "Pair", "handles": [)" + hex(0) + "," + hex(1) + "]}");
  // The number of lines is kept to show later that neither the shrinking nor the removal echoes
  // anything.
  const std::size_t lines = s.history.size();
  // The erase command knows the group only through its member: the group shrinks from two members
  // to one as part of the same command.
  ok("erase", R"({"handles": [)" + hex(0) + "]}");
  EXPECT_EQ(groups()[0].members, std::vector<Handle>{h[1]});
  ok("erase", R"({"handles": [)" + hex(1) + "]}");
  EXPECT_TRUE(groups().empty());
  EXPECT_EQ(s.history.size(), lines);  // silently
  // This takes back only the second erase. The line and the group return together, and the group
  // has just h[1] because the first erase still stands.
  ASSERT_TRUE(s.undo());
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].members, std::vector<Handle>{h[1]});
  EXPECT_NE(s.drawing()->entity(h[1]), nullptr);
}

// Only the groups that lost members are copied: the others stay shared with
// the drawing before the command. A member of a layout goes with its entity
// as one of model space does.
TEST_F(GroupsTest, UpkeepCopiesOnlyTheGroupsThatLostMembers) {
  // The line is added to a layout directly in the drawing, to have a group member outside model
  // space.
  const Handle sheet =
      *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Line{{0, 0, 0}, {1, 0, 0}});
  ok("group", R"({"name": "A", "handles": [)" + hex(0) + "," + hex(1) + "]}");
  ok("group", R"({"name": "B", "handles": [)" + hex(2) + "]}");
  ok("group", R"({"name": "C", "handles": [")" + sheet.hex() + R"(", )" + hex(3) + "]}");
  // Holding on to the old drawing keeps its group list alive, so ptr() can be compared: equal
  // pointers mean the group was not copied.
  SharedDrawing before = doc().drawing;
  ok("erase", R"({"handles": [)" + hex(0) + "]}");
  ASSERT_EQ(groups().size(), 3u);
  EXPECT_EQ(groups()[0].members, std::vector<Handle>{h[1]});
  // A lost h[0] and has to be a new object, while B and C must be the very same ones.
  EXPECT_NE(groups().ptr(0), before->groups->ptr(0));
  EXPECT_EQ(groups().ptr(1), before->groups->ptr(1));
  EXPECT_EQ(groups().ptr(2), before->groups->ptr(2));
  // The comparison starts afresh here, so that it covers the next erase alone.
  before = doc().drawing;
  ok("erase", R"({"handles": [")" + sheet.hex() + R"("]})");
  EXPECT_EQ(groups()[2].members, std::vector<Handle>{h[3]});
  EXPECT_EQ(groups().ptr(0), before->groups->ptr(0));
  EXPECT_EQ(groups().ptr(1), before->groups->ptr(1));
  // h[2] was the only member of B. The group goes, and C moves up from index 2 to 1.
  ok("erase", R"({"handles": [)" + hex(2) + "]}");
  ASSERT_EQ(groups().size(), 2u);
  EXPECT_EQ(groups()[1].name, "C");
}

TEST_F(GroupsTest, UpkeepSkipsUnwrittenDrawingsAndDropsEmptyGroups) {
  (**s.doc_mut()).groups.mut() = doc::GroupList(std::vector<doc::Group>{{"Empty", {}}, {"Ok", {h[0]}}});
  SharedDrawing same = doc().drawing;
  // The second argument is the drawing from before the command. As it equals the present one, the
  // upkeep returns early and even the empty group stays.
  g::after_command(s, &same);  // nothing was written: kept as read
  EXPECT_EQ(groups().size(), 2u);
  EXPECT_EQ(doc().drawing, same);
  // With no earlier drawing to compare, the list is checked in any case and the empty group is
  // dropped.
  g::after_command(s, nullptr);
  ASSERT_EQ(groups().size(), 1u);
  EXPECT_EQ(groups()[0].name, "Ok");
  // A clean list is not rewritten.
  same = doc().drawing;
  // Without this rule each command would replace the drawing even when no group needed a change.
  g::after_command(s, nullptr);
  EXPECT_EQ(doc().drawing, same);
}

// [SECTION] Machines

TEST_F(GroupsTest, TypedGroupWithNameAndDescription) {
  type("group");
  // N asks for the name, and a refused name is asked again without leaving the command.
  type("N");
  type("a/b");
  EXPECT_EQ(last_echo(), "\"a/b\" is not a valid group name.");
  type("Doors");
  type("D");
  type("frame parts");
  // After name and description the command is back at picking objects.
  EXPECT_EQ(s.prompt_text(), "GROUP Select objects or [Name/Description]:");
  pick({h[0], h[1]});
  type("");
  // The whole history is searched, so the test doesn't depend on this line being the last.
  EXPECT_TRUE(echoed("Group \"Doors\" created with 2 object(s)."));
  EXPECT_FALSE(s.running.has_value());
  // Objects picked during the command don't stay selected, unlike a selection made before it, as
  // the next test shows.
  EXPECT_TRUE(s.selection().empty());
  EXPECT_EQ(groups()[0], (doc::Group{"Doors", {h[0], h[1]}, "frame parts", true}));
  EXPECT_EQ(doc().undo.size(), 1u);
  // A name already used, in any case, is asked again.
  type("group");
  // The new name differs from the stored one only in case and still counts as taken. The question
  // mark then lists the groups and leaves the question open.
  type("n");
  type("DOORS");
  EXPECT_EQ(last_echo(), "A group named \"DOORS\" already exists.");
  EXPECT_EQ(s.prompt_text(), "GROUP Enter a group name or [?]:");
  type("?");
  EXPECT_EQ(last_echo(), "Doors: frame parts, 2 object(s), selectable");
  s.cancel();
  // Enter on an empty selection makes nothing.
  type("group");
  // Enter with nothing picked ends the command. The counts stay at one group and one step.
  type("");
  EXPECT_FALSE(s.running.has_value());
  EXPECT_EQ(groups().size(), 1u);
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(GroupsTest, TypedGroupTakesThePickfirstSelection) {
  // With objects selected beforehand, the command makes an unnamed group at once without a prompt
  // and leaves the selection as it was.
  s.set_selection({h[0], h[1], h[2]});
  type("g");
  EXPECT_EQ(last_echo(), "Unnamed group *A1 created with 3 object(s).");
  EXPECT_EQ(s.selection().size(), 3u);
  EXPECT_FALSE(s.running.has_value());
}

TEST_F(GroupsTest, TypedUngroup) {
  ok("group", R"({"name": "Old", "handles": [)" + hex(0) + "]}");
  ok("group", R"({"name": "New", "handles": [)" + hex(0) + "," + hex(1) + "]}");
  ok("group", R"({"name": "Other", "handles": [)" + hex(2) + "]}");
  type("ungroup");
  // An object in no group only brings a message, and the command goes on asking.
  pick({h[3]});
  EXPECT_EQ(last_echo(), "The object is not a member of any group.");
  // h[0] is in Old and New. Only the latest, New, is dissolved, leaving two groups.
  pick({h[0]});
  EXPECT_EQ(last_echo(), "Group New ungrouped.");
  ASSERT_EQ(groups().size(), 2u);
  // Pre-selected objects in two groups dissolve both, in list order.
  s.set_selection({h[2], h[0]});
  // The selection names h[2] before h[0], yet Old goes before Other, since the order is that of
  // the list.
  type("ungroup");
  // Two lines are echoed, so the first of them is one before the last.
  EXPECT_EQ(s.history[s.history.size() - 2], "Group Old ungrouped.");
  EXPECT_EQ(last_echo(), "Group Other ungrouped.");
  EXPECT_TRUE(groups().empty());
}

TEST_F(GroupsTest, TypedGroupEdit) {
  ok("group", R"({"name": "A", "handles": [)" + hex(0) + "," + hex(1) + "]}");
  ok("group", R"({"name": "B", "handles": [)" + hex(2) + "]}");
  type("groupedit");
  // Picking any member chooses its group; h[1] is only in A, so there is no doubt.
  pick({h[1]});
  EXPECT_EQ(s.prompt_text(), "GROUPEDIT Enter an option or [Add objects/Remove objects/REName]:");
  // An unknown option is asked again, which lets the next line choose REName by its capital
  // letters.
  type("xyz");
  EXPECT_EQ(last_echo(), "Invalid option.");
  type("ren");
  EXPECT_EQ(s.prompt_text(), "GROUPEDIT Enter a new name for the group or [?] <A>:");
  // The name is taken by the second group in another case. The command stays at the question
  // through both refusals.
  type("b");
  EXPECT_EQ(last_echo(), "invalid parameters for `groupedit`: a group named \"b\" already exists");
  type("x/y");
  EXPECT_EQ(last_echo(), "invalid parameters for `groupedit`: \"x/y\" is not a valid group name");
  type("Doors");
  EXPECT_EQ(last_echo(), "Group A renamed to Doors.");
  type("groupedit");
  // N asks for the group by name, in any case, in place of picking a member.
  type("n");
  type("doors");
  type("a");
  pick({h[3]});
  type("");
  EXPECT_EQ(last_echo(), "1 object(s) added to group Doors.");
  type("groupedit");
  type("n");
  type("Doors");
  type("r");
  // These are all the members by now: the two from the start and h[3] added just before.
  pick({h[0], h[1], h[3]});
  type("");
  EXPECT_EQ(last_echo(), "Group Doors has no objects left and was deleted.");
  EXPECT_EQ(groups().size(), 1u);
  // Two groups made, one rename, one add and one remove come to 5; the refused answers add
  // nothing.
  EXPECT_EQ(doc().undo.size(), 5u);
}

// [SECTION] -GROUP

TEST_F(GroupsTest, DashGroupScripted) {
  ok("group", R"({"name": "Doors", "handles": [)" + hex(0) + "," + hex(1) + "," + hex(2) + "," + hex(3) + "]}");
  ok("group", R"({"name": "win1", "description": "w", "handles": [)" + hex(0) + "]}");
  ok("group", R"({"name": "window", "handles": [)" + hex(1) + "]}");
  // Options are taken in any case, and the name may hold several patterns with * and ?. "win?"
  // asks for exactly one more character, so it matches win1 but not window.
  EXPECT_EQ(ok("-group", R"({"option": "LIST", "name": "door*, win?"})"),
            R"({"groups":[{"description":"","members":[)" + hex(0) + "," + hex(1) + "," + hex(2) + "," + hex(3) +
                R"(],"name":"Doors","selectable":true},{"description":"w","members":[)" + hex(0) +
                R"(],"name":"win1","selectable":true}]})");
  struct Case {
    std::string params, message;
  };
  // Doors has four members, so positions run from 0 to 3. From 2 with count 3 would need position
  // 4 and is refused, as is a count of 0. The last case sets a value the group already has, which
  // is accepted without a step.
  for (const Case& c : {
           Case{R"({"option": " Nope "})", "invalid parameters for `-group`: unknown option `nope`"},
           Case{R"({"option": "order", "from": 1, "to": 0})", "invalid parameters for `-group`: `name` is required"},
           Case{R"({"option": "order", "name": "X", "from": 1, "to": 0})",
                "invalid parameters for `-group`: no group named \"X\""},
           Case{R"({"option": "order", "name": "Doors", "to": 0})", "invalid parameters for `-group`: `from` is required"},
           Case{R"({"option": "order", "name": "Doors", "from": 1.5, "to": 0})",
                "invalid parameters for `-group`: `from` must be a whole number from 0"},
           Case{R"({"option": "order", "name": "Doors", "from": -1, "to": 0})",
                "invalid parameters for `-group`: `from` must be a whole number from 0"},
           Case{R"({"option": "order", "name": "Doors", "from": 1})", "invalid parameters for `-group`: `to` is required"},
           Case{R"({"option": "order", "name": "Doors", "from": 1, "to": 0, "count": 0})",
                "invalid parameters for `-group`: positions must be within 0-3"},
           Case{R"({"option": "order", "name": "Doors", "from": 2, "to": 0, "count": 3})",
                "invalid parameters for `-group`: positions must be within 0-3"},
           Case{R"({"option": "order", "name": "Doors", "from": 1, "to": 4})",
                "invalid parameters for `-group`: positions must be within 0-3"},
           Case{R"({"option": "rename", "name": "Doors"})", "invalid parameters for `-group`: `newName` is required"},
           Case{R"({"option": "rename", "name": "Doors", "newName": "WIN1"})",
                "invalid parameters for `groupedit`: a group named \"WIN1\" already exists"},
           Case{R"({"option": "selectable", "name": "Doors", "selectable": true})", "accepted: {\"selectable\":true}"},
       }) {
    EXPECT_EQ(refusal("-group", c.params), c.message) << c.params;
  }
  // The member at position 1 goes to the front: 0,1,2,3 becomes 1,0,2,3.
  EXPECT_EQ(ok("-group", R"({"option": "order", "name": "doors", "from": 1, "to": 0})"),
            R"({"members":[)" + hex(1) + "," + hex(0) + "," + hex(2) + "," + hex(3) + R"(],"name":"Doors"})");
  // The block 1,0 is taken out first, leaving 2,3. Position 3 lies past these two, so the block
  // goes to the end.
  EXPECT_EQ(ok("-group", R"({"option": "order", "name": "doors", "from": 0, "count": 2, "to": 3})"),
            R"({"members":[)" + hex(2) + "," + hex(3) + "," + hex(1) + "," + hex(0) + R"(],"name":"Doors"})");
  // With no value given the flag is switched over, so two calls bring it back to true.
  EXPECT_EQ(ok("-group", R"({"option": "selectable", "name": "Doors"})"), R"({"selectable":false})");
  EXPECT_EQ(ok("-group", R"({"option": "selectable", "name": "Doors"})"), R"({"selectable":true})");
  // The group had one member, so the removal also deletes it, and the answer says both.
  EXPECT_EQ(ok("-group", R"({"option": "remove", "name": "win1", "handles": [)" + hex(0) + "]}"),
            R"({"deleted":true,"removed":1})");
  // h[1] is a member already; only h[2] counts as added.
  EXPECT_EQ(ok("-group", R"({"option": "add", "name": "window", "handles": [)" + hex(1) + "," + hex(2) + "]}"),
            R"({"added":1})");
  EXPECT_EQ(ok("-group", R"({"option": "rename", "name": "window", "newName": " Win "})"), R"({"name":"Win"})");
  EXPECT_EQ(ok("-group", R"({"option": "explode", "name": "win"})"), R"({"ungrouped":["Win"]})");
  // With no option the command creates a group from the selection. The unnamed group gets *A1
  // because that number is free.
  s.set_selection({h[3]});
  EXPECT_EQ(ok("-group", "{}"), R"({"name":"*A1"})");
}

// GROUPEDIT's REName and -GROUP's REName ask the new name alike: Enter ends
// with the name kept, "?" lists the groups, a refused name is said and asked
// again, a good one renames and ends.
TEST_F(GroupsTest, RenamePromptOfBothCommands) {
  // Each row is one answer to the rename question, with what should follow from it.
  struct Answer {
    std::string_view typed;
    bool running;
    std::string echo;  // the last line echoed ("" when none is)
    std::string name;  // the group's name after
  };
  const Answer answers[] = {
      {"", false, "", "A"},
      {"?", true, "B: 1 object(s), selectable", "A"},  // the list ends with B
      {"b", true, "invalid parameters for `groupedit`: a group named \"b\" already exists", "A"},
      {"x/y", true, "invalid parameters for `groupedit`: \"x/y\" is not a valid group name", "A"},
      {" Doors ", false, "Group A renamed to Doors.", "Doors"},
  };
  // Every answer is tried afresh in both commands, with the groups built anew, because the last
  // row renames A.
  for (const bool dash : {false, true}) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(dash ? "-group " : "groupedit ") + std::string(a.typed));
      (**s.doc_mut()).groups.mut().clear();
      ok("group", R"({"name": "A", "handles": [)" + hex(0) + "," + hex(1) + "]}");
      ok("group", R"({"name": "B", "handles": [)" + hex(2) + "]}");
      if (dash) {
        type("-group");
        type("ren");
        // This command asks for the group by name, while GROUPEDIT below takes it from a picked
        // member. Both arrive at the same question.
        type("a");
      } else {
        type("groupedit");
        pick({h[1]});
        type("ren");
      }
      // Needed to tell a silent ending from one that echoes, since last_echo() would otherwise
      // return an older line.
      const std::size_t lines = s.history.size();
      type(a.typed);
      EXPECT_EQ(s.running.has_value(), a.running);
      EXPECT_EQ(s.history.size() > lines ? last_echo() : std::string(), a.echo);
      EXPECT_EQ(groups().front().name, a.name);
      // Rows that leave the question open need one Enter or two to end the command, or the next
      // row would type into it.
      if (s.running) type("");
      if (s.running) type("");
    }
  }
}

TEST_F(GroupsTest, DashGroupTyped) {
  // Create through every default.
  s.set_selection({});
  type("-group");
  EXPECT_EQ(s.prompt_text(),
            "-GROUP Enter a group option or [?/Order/Add/Remove/Explode/REName/Selectable/Create] <Create>:");
  // This Enter takes the default Create, and the next two pass the questions that come before the
  // picking.
  type("");
  type("");
  type("");
  pick({h[0], h[1], h[2], h[3]});
  type("");
  EXPECT_EQ(last_echo(), "Group *A1 created with 4 object(s).");
  // Order on the four members: range checks, then the last member to the front.
  ok("group", R"({"name": "Five", "handles": [)" + hex(0) + "," + hex(1) + "," + hex(2) + "," + hex(3) + "]}");
  // h[0] is in the group already, so in spite of its name the group has four members and positions
  // run from 0 to 3.
  ok("-group", R"({"option": "add", "name": "Five", "handles": [)" + hex(0) + "]}");  // already in: 0 added
  type("-group");
  type("o");
  type("five");
  EXPECT_EQ(s.prompt_text(), "-GROUP Enter the position of the first object to move (0-3):");
  // Values just past the range and values with a fraction get the same message, and the position
  // is asked again.
  type("4");
  EXPECT_EQ(last_echo(), "Requires a whole number between 0 and 3.");
  type("1.5");
  EXPECT_EQ(last_echo(), "Requires a whole number between 0 and 3.");
  type("3");
  type("0");
  EXPECT_EQ(s.prompt_text(), "-GROUP Number of objects to move <1>:");
  // From position 3 of four members only one is left to move, so the range shrinks to 1-1 and
  // Enter gives the default 1.
  type("2");
  EXPECT_EQ(last_echo(), "Requires a whole number between 1 and 1.");
  type("");
  EXPECT_EQ(last_echo(), "Group reordered.");
  // Index 1 is the group Five, as *A1 was made before it.
  EXPECT_EQ((*s.drawing()->groups)[1].members, (std::vector<Handle>{h[3], h[0], h[1], h[2]}));
  // Selectable: Enter switches it off silently.
  type("-group");
  type("s");
  type("Five");
  EXPECT_EQ(s.prompt_text(), "-GROUP Group Five is selectable. Make it unselectable? [Yes/No] <Y>:");
  const std::size_t lines = s.history.size();
  // Enter takes the default Yes, which switches the flag off without a line in the history.
  type("");
  EXPECT_FALSE((*s.drawing()->groups)[1].selectable);
  EXPECT_EQ(s.history.size(), lines);
  // A listing counts members whose objects are gone.
  ok("erase", R"({"handles": [)" + hex(3) + "]}");
  (**s.doc_mut()).groups.mut()[1].members.push_back(Handle(0xFFFF));
  type("-group");
  type("?");
  type("f*");
  // Three members are left after the erase, and the unknown handle 0xFFFF added by hand makes 4.
  // This listing counts stored members, unlike the one of groups.list.
  EXPECT_EQ(last_echo(), "Five: 4 object(s), not selectable");
  // Remove taking every member.
  type("-group");
  type("r");
  type("*A1");
  // *A1 began with four members, but h[3] left it when the line was erased, so these three are all
  // of them.
  pick({h[0], h[1], h[2]});
  type("");
  EXPECT_EQ(last_echo(), "The group has no objects left and was deleted.");
  type("-group");
  type("bogus");
  EXPECT_EQ(last_echo(), "Invalid option keyword.");
}

// [SECTION] PICKSTYLE

TEST_F(GroupsTest, PickstyleValues) {
  // start is the setting before the call, which matters when no value is given.
  struct Case {
    std::string params;
    int start;
    std::string answer;
  };
  // With no usable value the command switches group selection over and keeps the rest: 3 becomes
  // 2, and 2 becomes 3. null, a missing key and an array all count as no value. Numbers may come
  // as text, with blanks and a plus sign.
  for (const Case& c : {
           Case{R"({"value": 2})", 1, R"({"message":"<Group selection off>","value":2})"},
           Case{R"({"value": " +3 "})", 0, R"({"message":"<Group selection on>","value":3})"},
           Case{R"({"value": null})", 3, R"({"message":"<Group selection off>","value":2})"},
           Case{"{}", 2, R"({"message":"<Group selection on>","value":3})"},
           Case{"[1]", 3, R"({"message":"<Group selection off>","value":2})"},
       }) {
    s.settings.pickstyle = static_cast<std::uint8_t>(c.start);
    EXPECT_EQ(ok("pickstyle", c.params), c.answer) << c.params;
  }
  s.settings.pickstyle = 1;
  // Each of these is refused and not rounded, clamped or taken as a request to switch, so the
  // setting stays at 1.
  for (const char* bad : {R"({"value": 4})", R"({"value": -1})", R"({"value": 1.5})", R"({"value": "two"})",
                          R"({"value": ""})", R"({"value": "+"})", R"({"value": true})"}) {
    EXPECT_EQ(refusal("pickstyle", bad), "invalid parameters for `pickstyle`: `value` must be 0, 1, 2 or 3") << bad;
    EXPECT_EQ(s.settings.pickstyle, 1);
  }
  // The setting isn't part of the drawing, so even the accepted changes above left no undo step.
  EXPECT_TRUE(doc().undo.empty());
  type("pickstyle");
  EXPECT_EQ(s.prompt_text(), "PICKSTYLE Enter new value for PICKSTYLE <1>:");
  // A number out of range is asked again, and Enter then keeps the present value shown in the
  // prompt.
  type("7");
  EXPECT_EQ(last_echo(), "Requires an integer between 0 and 3.");
  EXPECT_TRUE(s.running.has_value());
  type("");
  EXPECT_FALSE(s.running.has_value());
  EXPECT_EQ(s.settings.pickstyle, 1);
  type("pickstyle");
  type("0");
  EXPECT_EQ(s.settings.pickstyle, 0);
  EXPECT_EQ(commands::find_command("pickstyle")->shortcut, std::optional<std::string_view>("Cmd+Shift+A"));
}

TEST_F(GroupsTest, PickingAMemberSelectsItsSelectableGroups) {
  // This line will sit on a layer that is off, so it is a group member that can't be seen.
  Handle far = *s.add_entity(doc::Line{{0, 9, 0}, {1, 9, 0}});
  doc::Drawing& d = **s.doc_mut();
  d.layers.mut().push_back(doc::Layer{});
  d.layers.mut().back().name = "Off";
  d.layers.mut().back().on = false;
  ASSERT_TRUE(d.modify_entity(far, [](doc::Entity& e) { e.common.layer = "Off"; }));
  // Another member lies on a layout, outside the space where the picks happen.
  const Handle paper = *d.add(doc::Space::paper("Layout1"), doc::Common{}, doc::Line{{0, 0, 0}, {1, 0, 0}});
  // G mixes three ordinary lines with one on the layer that is off, one on a layout and one handle
  // without an object. h[0] is in both G and H, and h[1] and h[3] share a group that is not
  // selectable.
  d.groups.mut() = doc::GroupList(std::vector<doc::Group>{{"G", {h[2], h[0], far, paper, Handle(0xFFFF), h[1]}},
                    {"H", {h[0], h[3]}},
                    {"Hidden", {h[1], h[3]}, "", false}});
  const auto expand = [&](std::vector<Handle> picked) { return g::pick::expand(s, std::move(picked)); };
  // The picked line comes first, then the rest of G in member order without the three that can't
  // be picked. Widening goes one level only: h[0] comes in through G, but its other group H
  // doesn't bring h[3].
  EXPECT_EQ(expand({h[1]}), (std::vector<Handle>{h[1], h[2], h[0]}));
  // A handle picked twice stays twice. G adds h[1] and then H adds h[3], each handle only once.
  EXPECT_EQ(expand({h[0], h[0], h[2]}), (std::vector<Handle>{h[0], h[0], h[2], h[1], h[3]}));
  s.settings.pickstyle = 2;
  // At 2 group selection is off, so the pick comes back as it was given.
  EXPECT_EQ(expand({h[1]}), std::vector<Handle>{h[1]});
  s.settings.pickstyle = 3;
  // A click on the canvas goes through the same expansion.
  ASSERT_TRUE(s.idle_click(false, 0.5, 3));
  // The click at (0.5,3) hits h[3]. H brings h[0] along, and the group that is not selectable
  // doesn't bring h[1].
  EXPECT_EQ(s.selection(), (std::vector<Handle>{h[3], h[0]}));
  // While -GROUP or GROUPEDIT picks, nothing widens.
  type("groupedit");
  EXPECT_EQ(expand({h[1]}), std::vector<Handle>{h[1]});
}

// [SECTION] Files

TEST_F(GroupsTest, GroupsSurviveSaveAndReopen) {
  ok("group", R"({"name": "Doors", "description": "frame parts", "handles": [)" + hex(0) + "," + hex(2) + "]}");
  // The second group is unnamed and not selectable, so the comparison covers both of these
  // properties as well.
  ok("group", R"({"selectable": false, "handles": [)" + hex(1) + "]}");
  // The group list and the streamed save (every ordinary save) both name the members.
  const std::string text =
      dxf::write_ascii_as(io::dxf_write::tags(*s.drawing(), dxf::Version::R2018), dxf::TextEncoding::Utf8);
  // This form and the binary one go through a different writing path from the tag list above, and
  // one of them could lose groups without the other.
  const std::string streamed = io::dxf_write::bytes(*s.drawing(), dxf::Version::R2018, false);
  const std::string binary = io::dxf_write::bytes(*s.drawing(), dxf::Version::R2013, true);
  for (const std::string* saved : {&text, &streamed, &binary}) {
    // The file is read back by the program's own reader before the outside check below.
    auto back = io::read(*saved, "groups.dxf");
    ASSERT_TRUE(back) << back.error().display();
    // The whole lists are compared: names, descriptions, flags, order and members. The members can
    // match only if the objects keep their handles through the file.
    EXPECT_EQ(*back->groups, groups()) << (saved == &text ? "group list" : saved == &streamed ? "ascii" : "binary");
  }
  const std::string* bytes = &streamed;
  // The process id keeps test runs going on at the same time from writing to the same file.
  const auto path = std::filesystem::temp_directory_path() / ("kavrel_groups_" + std::to_string(::getpid()) + ".dxf");
  {
    // The inner block closes the stream, so the whole file is on disk before another program opens
    // it.
    std::ofstream f(path, std::ios::binary);
    f << *bytes;
  }
  // Tried on its own first, so that a missing Python module is reported as such and not as a bad
  // file.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  // The script exits with 1 if the audit finds errors, the group Doors is missing, its description
  // differs or it doesn't have two members. An exception while reading also gives a nonzero
  // status. The path is in single quotes for the shell.
  const std::string check =
      "/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); a = d.audit(); "
      "g = d.groups.get('Doors'); "
      "sys.exit(1 if a.has_errors or g is None or g.dxf.description != 'frame parts' or len(g) != 2 else 0)\" '" +
      path.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::filesystem::remove(path);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
