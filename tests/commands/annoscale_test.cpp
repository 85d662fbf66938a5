// The annotation scale list (SCALELISTEDIT scripted and typed, the current
// scale, the visibility switch) and the scales of annotative objects
// (OBJECTSCALE, the current-scale commands, ANNORESET, ANNOUPDATE).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/annoscale/annoscale.hpp"
#include "doc/anno.hpp"
#include "doc/drawing.hpp"
#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace as = commands::annoscale;

// Returns an empty string when no prompt is open, so a comparison with an expected prompt fails
// normally instead of reading an empty optional.
std::string shown(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

// Keeps the order of the drawing's list, which the reset test relies on when it looks at the first
// and last name.
std::vector<std::string> list_names(const doc::Drawing& d) {
  std::vector<std::string> out;
  for (const auto& a : *d.anno_scales) out.push_back(a.name);
  return out;
}

// Compares names exactly, while the commands ignore case. Callers have to give the spelling under
// which the scale was stored.
bool listed(const doc::Drawing& d, std::string_view name) {
  for (const auto& a : *d.anno_scales) {
    if (a.name == name) return true;
  }
  return false;
}

// A text carrying the given scales; its handle.
doc::Handle anno_text(test::DrawSession& d, std::vector<doc::AnnoScale> scales, bool in_layout = false) {
  // The text is added to the drawing directly, not through a command, so it may carry scales that
  // are not in the scale list.
  doc::Drawing& dr = **d.s.doc_mut();
  doc::Text t;
  t.value = "T";
  t.height = 1;
  doc::Common c;
  c.set_anno_scales(std::move(scales));
  // The layout case takes the first layout by name, so the drawing needs at least one.
  const doc::Space where = in_layout ? doc::Space::paper(dr.layouts->front().name) : doc::Space::model();
  auto h = dr.add(where, c, t);
  // An ASSERT cannot be used in a function that returns a value. A failed add is recorded here,
  // and the caller goes on with a default handle.
  EXPECT_TRUE(h.has_value());
  return h.value_or(doc::Handle{});
}

// The lookup result is dereferenced at once, so the name has to be one the drawing can find.
doc::AnnoScale scale_of(const test::DrawSession& d, std::string_view name) { return *d.drawing().anno_scale(name); }

TEST(ScaleList, ScriptedAddDeleteAndRefusals) {
  test::DrawSession d;
  // Guards the premise of the test: if 1:25 were already listed, the first add below would be
  // refused as a duplicate.
  ASSERT_FALSE(listed(d.drawing(), "1:25"));
  // No parameters: only the list, nothing changes.
  auto r = d.call("scalelistedit", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->find("current")->if_string(), "1:1");
  EXPECT_EQ(r->find("scales")->if_array()->size(), d.drawing().anno_scales->size());
  EXPECT_EQ(to_json((*r->find("scales")->if_array())[0]), R"({"name":"1:1","paperUnits":1.0,"drawingUnits":1.0})");
  // Asking for the list must not leave an undo step. The later counts build on this zero.
  EXPECT_EQ(d.undo_steps(), 0u);
  // The blanks around the name are trimmed before it is stored. The ratio gives paper units first,
  // so 1:25 becomes 1 paper unit to 25 drawing units.
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": " 1:25 ", "ratio": "1:25"}})"));
  EXPECT_EQ(d.drawing().anno_scales->back(), (doc::AnnoScale{"1:25", 1, 25}));
  // An equals sign separates the two numbers as well as a colon does.
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "Quarter", "ratio": "1=4"}})"));
  EXPECT_EQ(d.drawing().anno_scales->back(), (doc::AnnoScale{"Quarter", 1, 4}));
  // The two unit numbers can be given directly in place of a ratio.
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "Big", "paperUnits": 2, "drawingUnits": 1}})"));
  EXPECT_EQ(d.undo_steps(), 3u);
  // Taken after the three adds, as the size that every refused call below has to leave unchanged.
  const std::size_t size = d.drawing().anno_scales->size();

  // One character over the limit of 255; the name of exactly 255 further down is accepted.
  const std::string long_name(256, 'n');
  struct Case {
    std::string params;
    const char* refusal;
  };
  // Two rows need a closer look. The units 1e-300 and 1e300 are both positive, but their quotient,
  // 1e-600, is too small for a double and becomes zero. The list `["1:25", 3]` is refused for its
  // second element with 1:25 still in place, so the element types are checked before anything is
  // deleted.
  const Case cases[] = {
      {R"({"add": {"name": "1:25", "ratio": "1:5"}})",
       "invalid parameters for `scalelistedit`: a scale named `1:25` already exists"},
      {R"({"add": {"name": "A", "ratio": "1x5"}})", "invalid parameters for `scalelistedit`: `1x5` is not a ratio such as 1:50"},
      {R"({"add": {"name": "A", "ratio": "0:5"}})", "invalid parameters for `scalelistedit`: `0:5` is not a ratio such as 1:50"},
      {R"({"add": {"name": "A", "paperUnits": 1, "drawingUnits": 0}})",
       "invalid parameters for `scalelistedit`: paper and drawing units must be positive"},
      {R"({"add": {"name": "A", "paperUnits": 1e-300, "drawingUnits": 1e300}})",
       "invalid parameters for `scalelistedit`: paper and drawing units must be positive"},
      {R"({"add": {"name": ")" + long_name + R"(", "ratio": "1:2"}})",
       "invalid parameters for `scalelistedit`: a scale name has 1 to 255 characters"},
      {R"({"add": {"name": "   ", "ratio": "1:2"}})",
       "invalid parameters for `scalelistedit`: a scale name has 1 to 255 characters"},
      {R"({"add": {"ratio": "1:2"}})", "invalid parameters for `scalelistedit`: `add.name` is required"},
      {R"({"delete": ["1:25", 3]})", "invalid parameters for `scalelistedit`: scale names must be strings"},
      {R"({"delete": 3})", "invalid parameters for `scalelistedit`: expected a scale name or an array of scale names"},
      {R"({"delete": "9:9"})", "invalid parameters for `scalelistedit`: `9:9` is not in the scale list"},
      {R"({"delete": " 1:1"})", "invalid parameters for `scalelistedit`: `1:1` is the current annotation scale"},
      {R"({"reset": "yes"})", "invalid parameters for `scalelistedit`: `reset` is true, \"metric\" or \"imperial\""},
  };
  // Each refusal has to leave both the list and the undo history as they were, so the rows do not
  // influence each other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal("scalelistedit", c.params), c.refusal);
    EXPECT_EQ(d.drawing().anno_scales->size(), size);
    EXPECT_EQ(d.undo_steps(), 3u);
  }
  // A name of 255 characters (counted as characters, not bytes) is fine.
  std::string wide;
  // Each character takes two bytes in UTF-8, so the name is 510 bytes long and a limit on bytes
  // would refuse it.
  for (int i = 0; i < 255; ++i) wide += "\u00e9";
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": ")" + wide + R"(", "ratio": "1:3"}})"));
  // Deletion ignores case: `quarter` removes `Quarter` and `BIG` removes `Big`.
  ASSERT_TRUE(d.call("scalelistedit", R"({"delete": ["quarter", "BIG"]})"));
  EXPECT_FALSE(listed(d.drawing(), "Quarter"));
  EXPECT_FALSE(listed(d.drawing(), "Big"));
  // Earlier deletions of a failing call stay.
  EXPECT_EQ(d.refusal("scalelistedit", R"({"delete": ["1:25", "nope"]})"),
            "invalid parameters for `scalelistedit`: `nope` is not in the scale list");
  EXPECT_FALSE(listed(d.drawing(), "1:25"));
}

TEST(ScaleList, ScalesInUseCannotBeDeleted) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "1:25", "ratio": "1:25"}})"));
  // The text sits in a layout, not in model space, so the check for scales in use has to look at
  // paper space too.
  anno_text(d, {scale_of(d, "1:1"), scale_of(d, "1:25")}, /*in_layout=*/true);
  EXPECT_EQ(d.refusal("scalelistedit", R"({"delete": "1:25"})"),
            "invalid parameters for `scalelistedit`: `1:25` is used by annotative objects");
  // A scale only a block definition's object carries can go.
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "1:7", "ratio": "1:7"}})"));
  const doc::Handle inner = anno_text(d, {scale_of(d, "1:7")});
  // With `keep` set to `delete`, the text leaves model space and lives on inside the definition of
  // B, where it no longer holds back the deletion of 1:7.
  ASSERT_TRUE(d.call("block", R"({"name": "B", "base": [0,0], "keep": "delete", "handles": [")" + inner.hex() + "\"]}"));
  EXPECT_TRUE(d.call("scalelistedit", R"({"delete": "1:7"})"));
}

TEST(ScaleList, InUseLooksAtEveryScaleAnObjectCarries) {
  // An object carrying more scales than a list may hold: the one at the end
  // still counts as in use.
  test::DrawSession d;
  std::vector<doc::AnnoScale> many;
  // Scale number i is 1 to i + 2, so the last one, s1199, is 1:1201. That is the ratio given to
  // the list entry of the same name below.
  for (int i = 0; i < 1200; ++i) many.emplace_back("s" + std::to_string(i), 1, i + 2);
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "s1199", "ratio": "1:1201"}})"));
  anno_text(d, many);
  EXPECT_EQ(d.refusal("scalelistedit", R"({"delete": "s1199"})"),
            "invalid parameters for `scalelistedit`: `s1199` is used by annotative objects");
  as::InUseCache cache;
  const auto used = as::in_use(d.drawing(), cache);
  // The text carries 1200 scales. The extra one is 1:1, which the text does not carry and which
  // comes first in the result.
  EXPECT_EQ(used.size(), 1201u);
  EXPECT_EQ(used.front().name, "1:1");
  // The walk is kept while the entities stay as they are, and redone after.
  const auto* first = &cache.scales(d.drawing());
  EXPECT_EQ(&cache.scales(d.drawing()), first);
  anno_text(d, {doc::AnnoScale{"extra", 1, 3}});
  // The cache holds what the objects carry: the 1200 scales and `extra`. The 1:1 that in_use puts
  // in front is not counted here.
  EXPECT_EQ(cache.scales(d.drawing()).size(), 1201u);
}

TEST(ScaleList, ResetKeepsScalesInUse) {
  test::DrawSession d;  // imperial
  // An architectural scale is used because the metric list does not have it; it survives the
  // metric reset just by being in use.
  const doc::AnnoScale arch = scale_of(d, "1/4\" = 1'-0\"");
  anno_text(d, {arch});
  ASSERT_TRUE(d.call("scalelistedit", R"({"reset": "metric"})"));
  const auto names = list_names(d.drawing());
  // The metric list replaces the old one, and the scale in use is appended after it, which makes
  // 18 names with the kept one last.
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names.front(), "1:1");
  EXPECT_EQ(names.back(), "1/4\" = 1'-0\"");
  // A plain `true` goes by the drawing's own units, so it brings back the imperial list even after
  // a metric reset. The equal size also shows that the scale in use, already part of that list, is
  // not entered twice.
  ASSERT_TRUE(d.call("scalelistedit", R"({"reset": true})"));
  EXPECT_EQ(d.drawing().anno_scales->size(), doc::anno::imperial_scales().size());
}

TEST(ScaleList, CurrentScaleAndVisibility) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "1:25", "ratio": "1:25"}})"));
  ASSERT_TRUE(d.call("setvar", R"({"name": "CANNOSCALE", "value": " 1:25 "})"));
  EXPECT_EQ(d.drawing().current_anno_scale().name, "1:25");
  EXPECT_EQ(d.refusal("setvar", R"({"name": "CANNOSCALE", "value": "2:3"})"),
            "invalid parameters for `setvar`: `2:3` is not in the scale list");
  ASSERT_TRUE(as::set_current(d.s, "1:1"));
  EXPECT_EQ(d.drawing().current_anno_scale().name, "1:1");
  struct Case {
    const char* id;
    // An empty value means that the variable is missing from the header before the command runs.
    std::optional<std::int64_t> before;
    std::int64_t after;
  };
  // Toggling a missing variable gives 0, so a missing one counts as 1. The other two commands set
  // a fixed value: `annovisible.current` gives 0 and `annovisible.all` gives 1.
  const Case cases[] = {{"annovisible.toggle", 0, 1},   {"annovisible.toggle", 1, 0},
                        {"annovisible.toggle", {}, 0},  {"annovisible.current", 1, 0},
                        {"annovisible.all", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    doc::Drawing& dr = **d.s.doc_mut();
    if (c.before) {
      dr.header.mut().set("ANNOALLVISIBLE", doc::HVal::from_int(*c.before));
    } else {
      dr.header.mut().remove("ANNOALLVISIBLE");
    }
    auto r = d.call(c.id, "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(to_json(*r), "{\"annoallvisible\":" + std::to_string(c.after) + "}");
    // The fallback of -1 is none of the expected values, so the check fails if the command answers
    // correctly but does not store the variable.
    EXPECT_EQ(d.drawing().header->i64("ANNOALLVISIBLE", -1), c.after);
  }
}

TEST(ScaleList, Typed) {
  test::DrawSession d;
  d.type({"scalelistedit"});
  EXPECT_EQ(shown(d), "Enter option or [?/Add/Delete/Reset/Exit] <Exit>:");
  // Each string is one line of input: the option, the name, then a bad ratio. The refusal repeats
  // the ratio prompt and keeps the name, so the empty line that follows takes the default 1:1 for
  // `Mine`.
  d.type({"a", "Mine", "1x"});
  EXPECT_EQ(d.last_echo(), "Enter a ratio such as 1:50.");
  EXPECT_EQ(shown(d), "Enter scale ratio (paper units:drawing units) <1:1>:");
  d.type({""});
  EXPECT_EQ(d.drawing().anno_scales->back(), (doc::AnnoScale{"Mine", 1, 1}));
  // The name is checked as soon as it is entered, regardless of case, and before a ratio is asked
  // for. The command then returns to its options, which is why the next input can start with `d`.
  d.type({"a", "MINE"});
  EXPECT_EQ(d.last_echo(), "A scale named \"MINE\" already exists.");
  // The typed form shows the same refusal text as the scripted call, and the command keeps
  // running.
  d.type({"d", "1:1"});
  EXPECT_EQ(d.last_echo(), "invalid parameters for `scalelistedit`: `1:1` is the current annotation scale");
  d.type({"zz"});
  EXPECT_EQ(d.last_echo(), "Invalid option keyword.");
  d.type({"a", "Half", "1:2", "?"});
  // `?` prints one line per scale, so the last echo belongs to the scale added last.
  EXPECT_EQ(d.last_echo(), "  Half  (1 paper = 2 drawing)");
  // The reset asks for confirmation and `n` declines it, so `Half` stays. The final empty line
  // takes the default option and ends the command.
  d.type({"d", "mine", "r", "n", ""});
  EXPECT_FALSE(d.running());
  EXPECT_FALSE(listed(d.drawing(), "Mine"));
  EXPECT_TRUE(listed(d.drawing(), "Half"));
  // Two adds and one deletion within a single run of the command make one undo step together.
  EXPECT_EQ(d.undo_steps(), 1u);
}

// Two annotative texts carrying 1:1, a line and a plain text.
struct Four {
  test::DrawSession d;
  std::vector<doc::Handle> h;
  // The tests rely on the order of `h`: 0 and 1 are the annotative texts, 2 is the line and 3 is
  // the plain text. EXPECT is used because an ASSERT cannot stand in a constructor.
  Four() {
    EXPECT_TRUE(d.call("scalelistedit", R"({"add": {"name": "1:25", "ratio": "1:25"}})"));
    h.push_back(anno_text(d, {scale_of(d, "1:1")}));
    h.push_back(anno_text(d, {scale_of(d, "1:1")}));
    EXPECT_TRUE(d.call("line", R"({"points": [[0,0],[1,1]]})"));
    // The handle is read right after the call, before the next command adds another entity.
    h.push_back(d.last().handle);
    EXPECT_TRUE(d.call("text", R"({"at": [0,0], "text": "plain", "height": 1})"));
    h.push_back(d.last().handle);
  }
  std::string handles() const {
    std::string out = "[";
    // At the first handle `out` holds just the bracket, so its size is 1 and no comma is written.
    // Two handles A and B give `["A","B"]`.
    for (const auto x : h) out += (out.size() > 1 ? ",\"" : "\"") + x.hex() + "\"";
    return out + "]";
  }
};

TEST(ObjectScale, AddDeleteAndMessages) {
  Four f;
  auto r = f.d.call("objectscale", R"({"add": "1:25", "handles": )" + f.handles() + "}");
  ASSERT_TRUE(r) << r.error().display();
  // The whole text is compared, order included. All four objects count in the message, while
  // `objects` lists just the two annotative ones.
  EXPECT_EQ(to_json(*r), "{\"annotative\":2,\"changed\":2,\"message\":\"2 of 4 object(s) changed, 2 not annotative\","
                         "\"objects\":[{\"handle\":\"" + f.h[0].hex() + "\",\"scales\":[\"1:1\",\"1:25\"]},"
                         "{\"handle\":\"" + f.h[1].hex() + "\",\"scales\":[\"1:1\",\"1:25\"]}]}");
  const std::size_t steps = f.d.undo_steps();
  // The scales are already there, so nothing changes and no undo step may be added. The name is
  // given as an array this time.
  r = f.d.call("objectscale", R"({"add": ["1:25"], "handles": )" + f.handles() + "}");
  EXPECT_EQ(*r->find("message")->if_string(), "0 of 4 object(s) changed, 2 not annotative");
  EXPECT_EQ(f.d.undo_steps(), steps);
  // Removing the only scale keeps it.
  ASSERT_TRUE(f.d.call("objectscale", R"({"delete": "1:25", "handles": [")" + f.h[0].hex() + "\"]}"));
  r = f.d.call("objectscale", R"({"delete": "1:1", "handles": [")" + f.h[0].hex() + "\"]}");
  EXPECT_EQ(*r->find("message")->if_string(), "0 of 1 object(s) changed, 1 scale(s) kept as an object's only scale");
  // Deleting a name no object carries is no error.
  r = f.d.call("objectscale", R"({"delete": "1:2", "handles": [")" + f.h[0].hex() + "\"]}");
  EXPECT_EQ(*r->find("changed"), JsonValue(0));

  struct Case {
    std::string params;
    const char* refusal;
  };
  // The last row gives a valid scale but no handles, so the empty selection is what gets refused.
  // The other rows have a proper selection and fail on the scale names.
  const Case cases[] = {
      {R"({"add": "9:9", "handles": )" + f.handles() + "}", "invalid parameters for `objectscale`: `9:9` is not in the scale list"},
      {R"({"add": ["1:25", 2], "handles": )" + f.handles() + "}", "invalid parameters for `objectscale`: scale names must be strings"},
      {R"({"delete": {}, "handles": )" + f.handles() + "}",
       "invalid parameters for `objectscale`: expected a scale name or an array of scale names"},
      {R"({"add": "1:25"})", "invalid parameters for `objectscale`: nothing selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const std::size_t before = f.d.undo_steps();
    EXPECT_EQ(f.d.refusal("objectscale", c.params), c.refusal);
    EXPECT_EQ(f.d.undo_steps(), before);
  }
}

TEST(ObjectScale, CurrentScaleCommandsResetAndUpdate) {
  Four f;
  // The current-scale command reports its refusal under the name `objectscale`.
  EXPECT_EQ(f.d.refusal("aiobjectscaleadd", "{}"), "invalid parameters for `objectscale`: nothing selected");
  // With 1:25 as the current scale, the next command adds it to both texts and the one after
  // removes it again, which leaves them with 1:1.
  ASSERT_TRUE(f.d.call("setvar", R"({"name": "CANNOSCALE", "value": "1:25"})"));
  auto r = f.d.call("aiobjectscaleadd", R"({"handles": )" + f.handles() + "}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("changed"), JsonValue(2));
  r = f.d.call("aiobjectscaleremove", R"({"handles": )" + f.handles() + "}");
  EXPECT_EQ(*r->find("changed"), JsonValue(2));
  r = f.d.call("annoreset", R"({"handles": )" + f.handles() + "}");
  EXPECT_EQ(to_json(*r), R"({"message":"2 annotative object(s) synchronized","objects":2})");
  EXPECT_EQ(f.d.refusal("annoreset", "{}"), "invalid parameters for `annoreset`: nothing selected");
  EXPECT_EQ(f.d.refusal("annoupdate", "{}"), "invalid parameters for `annoupdate`: nothing selected");
  // The text style turns annotative: the plain text follows; the annotative
  // ones stay. A dimension with scales whose style is plain loses them.
  {
    doc::Drawing& dr = **f.d.s.doc_mut();
    // The first text style is the one the texts use, so changing it affects what ANNOUPDATE makes
    // of the plain text.
    dr.text_styles.mut()[0].annotative = true;
  }
  r = f.d.call("annoupdate", R"({"handles": )" + f.handles() + "}");
  EXPECT_EQ(to_json(*r), R"({"message":"1 object(s) updated","updated":1})");
  // The text that follows its style receives the current scale, 1:25, not the first one of the
  // list.
  EXPECT_EQ(f.d.drawing().entity(f.h[3])->common.anno_scales(), (std::vector<doc::AnnoScale>{scale_of(f.d, "1:25")}));
  ASSERT_TRUE(f.d.call("dimlinear", R"({"p1": [0,0], "p2": [4,0], "at": [2,-1]})"));
  const doc::Handle dim = f.d.last().handle;
  // The scale is put on the dimension directly, so that the object and its plain style disagree
  // before the update.
  ASSERT_TRUE((*f.d.s.doc_mut())->modify_entity(dim, [&](doc::Entity& e) { e.common.set_anno_scales({scale_of(f.d, "1:1")}); }));
  r = f.d.call("annoupdate", R"({"handles": [")" + dim.hex() + "\"]}");
  EXPECT_EQ(*r->find("updated"), JsonValue(1));
  EXPECT_TRUE(f.d.drawing().entity(dim)->common.anno_scales().empty());
}

TEST(ObjectScale, Typed) {
  Four f;
  f.d.type({"objectscale"});
  EXPECT_EQ(shown(f.d), "Select annotative objects:");
  // Neither the line nor the plain text is annotative, so the empty line that closes the selection
  // ends the command with a message instead of the option prompt.
  ASSERT_TRUE(f.d.s.input(Input::selection({f.h[2], f.h[3]})));
  ASSERT_TRUE(f.d.s.cmdline(""));
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(f.d.last_echo(), "No annotative objects selected.");
  f.d.type({"objectscale"});
  ASSERT_TRUE(f.d.s.input(Input::selection({f.h[0], f.h[1], f.h[2]})));
  ASSERT_TRUE(f.d.s.cmdline(""));
  EXPECT_EQ(shown(f.d), "Enter an option or [Add/Delete/?]:");
  f.d.type({"a"});
  EXPECT_EQ(shown(f.d), "Enter named scale to add or [?] <1:1>:");
  f.d.type({"1:25"});
  // The line was selected too, but it is dropped when the selection closes. The count therefore
  // speaks of 2 objects, not 3.
  EXPECT_EQ(f.d.last_echo(), "2 of 2 object(s) changed");
  f.d.type({"?"});
  EXPECT_EQ(f.d.last_echo(), "Scales of the selected objects: 1:1, 1:25");
  // An unknown scale is refused with a message and the command stays open, as the next option
  // shows.
  f.d.type({"a", "7:7"});
  EXPECT_EQ(f.d.last_echo(), "invalid parameters for `objectscale`: `7:7` is not in the scale list");
  // The empty line accepts the scale offered by the prompt, here 1:1. Both texts also carry 1:25
  // by now, so the removal is not held back as their last scale.
  f.d.type({"d", ""});
  EXPECT_EQ(f.d.last_echo(), "2 of 2 object(s) changed");
  f.d.type({""});
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(f.d.drawing().entity(f.h[0])->common.anno_scales(), (std::vector<doc::AnnoScale>{scale_of(f.d, "1:25")}));
}

TEST(ObjectScale, SelectRunRows) {
  Four f;
  // The selection exists before the command starts, so the command runs without a prompt and ends
  // at once. Unlike in the typed run above, the line stays in the count, hence 1 of 2 with 1 not
  // annotative.
  f.d.s.set_selection({f.h[0], f.h[2]});
  ASSERT_TRUE(f.d.call("setvar", R"({"name": "CANNOSCALE", "value": "1:25"})"));
  f.d.type({"aiobjectscaleadd"});
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(f.d.last_echo(), "1 of 2 object(s) changed, 1 not annotative");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
