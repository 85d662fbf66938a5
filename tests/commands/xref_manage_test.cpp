// XREF and -XREF: the listing and its table, reload, unload, detach, path
// and type over wildcard patterns, with their echoes, results and refusals;
// references brought in by other references are never acted on; after
// unload and detach no name is left without its record; the typed forms.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "xref_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::obj;

// These tests manage references that are already attached, some through call with JSON parameters
// and some through s.cmdline, where each line answers one prompt of the running command. Both
// routes act on the same host, which starts with SITE, attached directly, and PLAN, whose own
// reference arrives as the dependent block PLAN|INNER. Results are checked in the returned JSON,
// the echoed lines and the drawing itself, since a command could report one thing and do another.
class XrefManage : public ::testing::Test, public test::XrefSession {
 protected:
  // plan.dxf has to be written before it is attached, while site.dxf already exists from the
  // XrefSession constructor. The checks are EXPECT because the ASSERT macros return from the
  // function, which a constructor does not allow.
  XrefManage() {
    doc::Drawing plan = doc::Drawing::new_imperial();
    test::add_reference(plan, "INNER", "site.dxf");
    write_dxf("plan.dxf", plan);
    EXPECT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "SITE"}})));
    EXPECT_TRUE(call("xattach", obj({{"path", "plan.dxf"}, {"name", "PLAN"}, {"at", "20,0"}})));
    // Drops the steps left by the two attachments, so that a test can count its own from zero.
    doc().undo.clear();
  }
  // Reads both result shapes: an array of strings such as "unloaded", and an array of objects such
  // as "xrefs", from which it takes "name". A missing key or a value that is not an array gives an
  // empty list. A "name" must hold a string, as it is dereferenced unchecked.
  std::vector<std::string> listed(const JsonValue& result, std::string_view key) {
    std::vector<std::string> out;
    if (const JsonValue* a = result.find(key); a != nullptr && a->if_array() != nullptr) {
      for (const JsonValue& v : *a->if_array()) {
        if (v.if_string() != nullptr) out.push_back(*v.if_string());
        else if (const JsonValue* n = v.find("name")) out.push_back(*n->if_string());
      }
    }
    return out;
  }
};

TEST_F(XrefManage, ListingNamesOnlyTheHostsOwnReferences) {
  auto r = call("xref", obj({}));
  ASSERT_TRUE(r) << r.error().display();
  // PLAN|INNER is a reference too, but it belongs to PLAN and must not appear.
  EXPECT_EQ(listed(*r, "xrefs"), (std::vector<std::string>{"PLAN", "SITE"}));
  // The list option reads "names" only as text: an array lists everything.
  r = call("-xref", obj({{"option", " List "}, {"names", JsonValue(JsonArray{JsonValue("S*")})}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(listed(*r, "xrefs"), (std::vector<std::string>{"PLAN", "SITE"}));
  // Without an option the command lists. A pattern that matches nothing gives an empty list here,
  // whereas reload and unload refuse it.
  r = call("-xref", obj({{"names", "nothing*"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r), "{\"xrefs\":[]}");
}

TEST_F(XrefManage, XrefEchoesWhenThereAreNone) {
  ASSERT_TRUE(call("-xref", obj({{"option", "detach"}, {"names", "*"}})));
  auto r = call("xref", obj({}));
  ASSERT_TRUE(r);
  EXPECT_EQ(last_echo(), "No xrefs are attached.");
}

TEST_F(XrefManage, UnloadReloadAndTypeKeepEveryNameResolved) {
  // A host entity on a dependent layer and a host insert of a nested block.
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    // This line makes the host itself depend on a layer that came with SITE. If unload removed the
    // layer, dangling_names below would report it.
    ASSERT_TRUE((*d)->add(doc::Space::model(), test::on_layer("SITE|WALLS"), doc::Line{{0, 0, 0}, {1, 1, 0}}));
  }
  // The text is split at commas; the blank part and the pattern without a match are passed over
  // because S* finds SITE.
  auto r = call("-xref", obj({{"option", "Unload"}, {"names", "S*, ,nothing"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(listed(*r, "unloaded"), std::vector<std::string>{"SITE"});
  EXPECT_EQ(last_echo(), "Xref \"SITE\" unloaded.");
  EXPECT_EQ(drawing().block("SITE")->xref_status, doc::XrefStatus::Unloaded);
  EXPECT_TRUE(drawing().block("SITE")->entities.empty());
  // Blocks that came with the reference go, unlike its layers.
  EXPECT_FALSE(drawing().block("SITE|DOOR"));
  EXPECT_NE(drawing().layer("SITE|WALLS"), nullptr);  // symbols stay
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
  // load_all skips an unloaded reference.
  doc::Drawing copy = drawing();
  // Loading runs on a copy, so the session's drawing keeps its state for the steps below. The
  // single outcome also shows that PLAN|INNER gets none of its own.
  const auto outcomes = commands::xref::load::load_all(copy, doc().path);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].name, "PLAN");

  // Here "r" stands for reload, and the exact name is matched without regard to case.
  r = call("-xref", obj({{"option", "r"}, {"name", "site"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(drawing().block("SITE")->xref_status, doc::XrefStatus::Loaded);
  EXPECT_EQ(drawing().block("SITE")->entities.size(), 5u);

  r = call("-xref", obj({{"option", "type"}, {"names", "SITE"}, {"overlay", true}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r), "{\"type\":\"Overlay\",\"xrefs\":[\"SITE\"]}");
  EXPECT_TRUE(drawing().block("SITE")->overlay);
  // Changing the type must leave the loaded contents in place.
  EXPECT_EQ(drawing().block("SITE")->entities.size(), 5u);
}

TEST_F(XrefManage, DetachErasesEveryReferenceAndItsSymbols) {
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    doc::Insert ins;
    // Lower case on purpose: detach has to find inserts whose block name differs from SITE in
    // case.
    ins.block = "site";
    ASSERT_TRUE((*d)->add(doc::Space::paper("Layout1"), doc::Common{}, ins));
    doc::Block holder = doc::Block::named("HOLDER");
    // An insert inside another block is easy to miss when just model and paper space are searched.
    holder.entities.push(test::entity_in(**d, ins));
    (*d)->blocks.mut().insert_or_assign("HOLDER", make_cow<doc::Block>(std::move(holder)));
    ASSERT_TRUE((*d)->add(doc::Space::model(), test::on_layer("SITE|WALLS"), doc::Line{{0, 0, 0}, {1, 1, 0}}));
  }
  // Selects all of model space, including the insert about to be erased, so handles left behind in
  // the selection would show up below.
  s.set_selection(drawing().model->handles());
  // The option is trimmed and matched without regard to case, and the number in the array is
  // skipped because it is not a name.
  auto r = call("-xref", obj({{"option", " Detach "}, {"names", JsonValue(JsonArray{JsonValue("SITE"), JsonValue(1.0)})}}));
  ASSERT_TRUE(r) << r.error().display();
  // The three are the insert placed by xattach, the one in Layout1 and the one in HOLDER. The line
  // on SITE|WALLS is not counted, but with that layer gone it must no longer name it, which the
  // dangling check confirms.
  EXPECT_EQ(to_json(*r), "{\"detached\":[\"SITE\"],\"erased\":3}");
  EXPECT_EQ(last_echo(), "Xref \"SITE\" detached.");
  EXPECT_TRUE(s.selection().empty());
  EXPECT_FALSE(drawing().block("SITE"));
  EXPECT_FALSE(drawing().block("SITE|DOOR"));
  EXPECT_EQ(drawing().layer("SITE|WALLS"), nullptr);
  EXPECT_EQ(drawing().linetype("SITE|DASHED"), nullptr);
  EXPECT_EQ(drawing().dim_style("SITE|ARCH"), nullptr);
  EXPECT_TRUE(drawing().block("HOLDER")->entities.empty());
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
  // The nested reference of PLAN is a dependent block, never acted on.
  EXPECT_EQ(refused("-xref", obj({{"option", "detach"}, {"names", "PLAN|INNER"}})),
            "invalid parameters for `-xref`: no xref matches \"PLAN|INNER\"");
}

TEST_F(XrefManage, PathChangesTheSavedPathAndReloads) {
  std::filesystem::create_directories(dir / "moved");
  write_dxf("moved/site2.dxf", test::site_drawing());
  const std::size_t from = s.history.size();
  auto r = call("-xref", obj({{"option", "p"}, {"names", "SITE"}, {"path", " moved/site2.dxf "}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"path\":\"moved/site2.dxf\",\"xrefs\":[\"SITE\"]}");
  // The path is kept relative as given, without its outer blanks, while the echo below shows the
  // full path it led to.
  EXPECT_EQ(*drawing().block("SITE")->xref_path, "moved/site2.dxf");
  EXPECT_EQ(echoed_since(from), "\"SITE\" loaded from " + path("moved/site2.dxf") + ".\n");
}

TEST_F(XrefManage, RefusalsChangeNothing) {
  // The letters t and l are refused although r and p work as short forms. An empty name matches
  // nothing rather than everything, and a path of blanks counts as missing.
  const struct {
    JsonValue params;
    std::string message;
  } cases[] = {
      {obj({{"option", "t"}}), "unknown option \"t\""},
      {obj({{"option", "l"}}), "unknown option \"l\""},
      {obj({{"option", "reload"}, {"names", "nothing"}}), "no xref matches \"nothing\""},
      {obj({{"option", "unload"}, {"name", ""}}), "no xref matches \"\""},
      {obj({{"option", "path"}, {"names", "SITE"}}), "`path` is required"},
      {obj({{"option", "path"}, {"names", "SITE"}, {"path", "  "}}), "`path` is required"},
  };
  for (const auto& c : cases) {
    // refused also checks that the drawing and the number of undo steps stay the same.
    EXPECT_EQ(refused("-xref", c.params), "invalid parameters for `-xref`: " + c.message) << to_json(c.params);
  }
  // The message names xattach because the attach option hands its parameters on to that command.
  EXPECT_EQ(refused("-xref", obj({{"option", "attach"}})), "invalid parameters for `xattach`: `path` is required");
}

TEST_F(XrefManage, TypedListingAndPath) {
  ASSERT_TRUE(s.cmdline("-XREF"));
  EXPECT_EQ(s.prompt_text(), "-XREF Enter an option or [?/Bind/Detach/Path/Unload/Reload/Overlay/Attach] <Attach>:");
  ASSERT_TRUE(s.cmdline("?"));
  EXPECT_EQ(s.prompt_text(), "-XREF Enter xref(s) to list <*>:");
  const std::size_t from = s.history.size();
  // An empty answer takes the default shown in angle brackets, here * for all.
  ASSERT_TRUE(s.cmdline(""));
  EXPECT_FALSE(s.running);
  const std::string table = echoed_since(from);
  EXPECT_NE(table.find("Xref name                Type     Status       Path\n"), std::string::npos) << table;
  // The spaces are part of the match, so the column widths are pinned as well.
  EXPECT_NE(table.find("SITE                     Attach   Loaded       site.dxf\n"), std::string::npos) << table;
  EXPECT_NE(table.find("Total xref(s): 2\n"), std::string::npos) << table;

  ASSERT_TRUE(s.cmdline("-XREF"));
  // A wrong keyword is echoed but leaves the option question open, which is why "p" can follow
  // without starting the command again.
  ASSERT_TRUE(s.cmdline("xyz"));
  EXPECT_EQ(last_echo(), "Invalid option keyword.");
  ASSERT_TRUE(s.cmdline("p"));
  EXPECT_EQ(s.prompt_text(), "-XREF Edit path for which xref(s):");
  ASSERT_TRUE(s.cmdline("*"));
  EXPECT_EQ(s.prompt_text(), "-XREF Enter new path for \"PLAN\" <plan.dxf>:");
  ASSERT_TRUE(s.cmdline(""));  // PLAN keeps its path
  EXPECT_EQ(s.prompt_text(), "-XREF Enter new path for \"SITE\" <site.dxf>:");
  ASSERT_TRUE(s.cmdline("gone.dxf"));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(*drawing().block("PLAN")->xref_path, "plan.dxf");
  // The new path is kept even though no file is found there; the failure is just reported.
  EXPECT_EQ(*drawing().block("SITE")->xref_path, "gone.dxf");
  EXPECT_EQ(last_echo(), "Xref \"SITE\" not loaded: gone.dxf: file not found.");

  // A refused option is echoed without the prefix and ends the stage.
  ASSERT_TRUE(s.cmdline("-XREF"));
  ASSERT_TRUE(s.cmdline("Unload"));
  ASSERT_TRUE(s.cmdline("nothing"));
  EXPECT_EQ(last_echo(), "no xref matches \"nothing\"");
  EXPECT_FALSE(s.running);
}

// A reference given by its exact name ("name", or an element of a "names"
// array) is that reference alone, whatever characters its name holds; only
// a "names" text (what is typed) is read as wildcard patterns.
TEST_F(XrefManage, ExactNamesActOnThatReferenceAlone) {
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    // The names are chosen in clashing sets. As a pattern, R# means R and a digit and would match
    // R1 and R2, "A,B" would split into A and B, and S?TE would match the fixture's SITE.
    for (const char* name : {"R#", "R1", "R2", "A,B", "A", "B", "S?TE"}) test::add_reference(**d, name, "site.dxf");
  }
  const struct {
    JsonValue params;
    std::vector<std::string> unloaded;
  } cases[] = {
      {obj({{"option", "unload"}, {"name", "R#"}}), {"R#"}},
      {obj({{"option", "unload"}, {"name", "s?te"}}), {"S?TE"}},
      {obj({{"option", "unload"}, {"names", JsonValue(JsonArray{JsonValue("A,B"), JsonValue("R#")})}}), {"A,B", "R#"}},
      {obj({{"option", "unload"}, {"names", JsonValue(JsonArray{JsonValue("S?TE")})}}), {"S?TE"}},
      // Typed text stays a list of patterns.
      {obj({{"option", "unload"}, {"names", "R#"}}), {"R1", "R2"}},
      {obj({{"option", "unload"}, {"names", "A,B"}}), {"A", "B"}},
  };
  // The cases share one drawing and run in order. R# and S?TE are unloaded twice, so a reference
  // that is already unloaded must still be reported.
  for (const auto& c : cases) {
    auto r = call("-xref", c.params);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(listed(*r, "unloaded"), c.unloaded) << to_json(c.params);
  }
  // SITE would be unloaded by now if S?TE had been read as a pattern.
  EXPECT_EQ(drawing().block("SITE")->xref_status, doc::XrefStatus::Loaded);
  // R#, R1 and R2 all fit R* as a pattern, so this refusal shows that "name" is compared
  // literally.
  EXPECT_EQ(refused("-xref", obj({{"option", "detach"}, {"name", "R*"}})),
            "invalid parameters for `-xref`: no xref matches \"R*\"");
  EXPECT_EQ(refused("-xref", obj({{"option", "detach"}, {"names", JsonValue(JsonArray{JsonValue("R?")})}})),
            "invalid parameters for `-xref`: no xref matches \"R?\"");

  // The typed path stage asks per matched reference and changes only it.
  ASSERT_TRUE(s.cmdline("-XREF"));
  ASSERT_TRUE(s.cmdline("p"));
  ASSERT_TRUE(s.cmdline("R*"));
  EXPECT_EQ(s.prompt_text(), "-XREF Enter new path for \"R#\" <site.dxf>:");
  ASSERT_TRUE(s.cmdline("moved.dxf"));
  EXPECT_EQ(s.prompt_text(), "-XREF Enter new path for \"R1\" <site.dxf>:");
  // Cancelling at the question for R1 keeps the answer already given for R# and leaves R1 and R2
  // as they were.
  ASSERT_TRUE(s.input(Input::cancel()));
  EXPECT_EQ(*drawing().block("R#")->xref_path, "moved.dxf");
  EXPECT_EQ(*drawing().block("R1")->xref_path, "site.dxf");
  EXPECT_EQ(*drawing().block("R2")->xref_path, "site.dxf");
}

TEST_F(XrefManage, TypedReloadUnloadDetachAndOpen) {
  // The steps depend on their order: SITE is unloaded first so that the reload has something to
  // bring back. Echoes are compared by their beginning because the loaded line goes on with a
  // path.
  const struct {
    const char* option;
    const char* names;
    const char* echo;
  } steps[] = {
      {"Unload", "SITE", "Xref \"SITE\" unloaded."},
      {"r", "site", "\"SITE\" loaded from "},
      {"Detach", "PLAN", "Xref \"PLAN\" detached."},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(s.cmdline("-XREF"));
    ASSERT_TRUE(s.cmdline(step.option));
    ASSERT_TRUE(s.cmdline(step.names));
    EXPECT_FALSE(s.running) << step.option;
    EXPECT_TRUE(last_echo().starts_with(step.echo)) << last_echo();
  }
  EXPECT_EQ(drawing().block("SITE")->xref_status, doc::XrefStatus::Loaded);
  EXPECT_FALSE(drawing().block("PLAN"));
  // One undo step for each of the three commands, counted from the history the fixture cleared.
  EXPECT_EQ(doc().undo.size(), 3u);
  // Enter at a names question ends the option with nothing done.
  ASSERT_TRUE(s.cmdline("-XREF"));
  ASSERT_TRUE(s.cmdline("Detach"));
  ASSERT_TRUE(s.cmdline(""));
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(drawing().block("SITE"));

  doc::Handle ref;
  for (const auto& e : drawing().model->iter()) {
    // PLAN was detached above, so the insert left in model space is the one of SITE, and its
    // handle is what XOPEN needs.
    if (e->kind.get_if<doc::Insert>() != nullptr) ref = e->handle;
  }
  ASSERT_TRUE(s.cmdline("XOPEN"));
  EXPECT_EQ(s.prompt_text(), "XOPEN Select xref:");
  ASSERT_TRUE(s.input(Input::selection({ref})));
  // Accepts both ways of ending: the command may finish on the selection itself or wait for Enter.
  if (s.running) {
    ASSERT_TRUE(s.input(Input::enter()));
  }
  EXPECT_FALSE(s.running);
  // The active document is now the referenced file itself, no longer the host.
  EXPECT_EQ(*doc().path, path("site.dxf"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
