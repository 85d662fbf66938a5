// XATTACH, scripted and typed: the reference block with its dependent
// symbols and nested blocks, its one reference placed with point, scale and
// rotation, the reference record, the refusals with their exact messages
// (nothing changed, no undo step), reuse of a reference to the same file,
// overlays not followed from a referenced drawing, and one undo step.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "xref_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::obj;

// Each test gets its own session and drives it with JSON parameters through call and refused, or
// with typed text through cmdline. It then reads back the JSON result, the drawing and the echoed
// history. Tests that need a nested reference first write their own plan.dxf beside site.dxf.
// Counts such as the undo depth, the handle seed and the history length are taken before the
// command, because the assertions compare against them afterwards.
class XrefAttach : public ::testing::Test, public test::XrefSession {};

TEST_F(XrefAttach, AttachesLoadsAndPlacesOneReference) {
  const std::size_t steps = doc().undo.size();
  // No name is passed, so the reference takes the file name without its extension: site.dxf gives
  // "site", which then prefixes its dependent symbols.
  auto r = call("xattach", obj({{"path", "site.dxf"}, {"at", "5,6"}, {"scale", 2.0}, {"rotation", 90.0}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("name")->if_string(), "site");
  const doc::Handle h = *doc::Handle::parse_hex(*r->find("handle")->if_string());
  const doc::EntityRef ins = drawing().entity(h);
  ASSERT_TRUE(ins);
  const auto& placed = *ins->kind.get_if<doc::Insert>();
  EXPECT_EQ(placed.block, "site");
  EXPECT_DOUBLE_EQ(placed.insert.x, 5);
  EXPECT_DOUBLE_EQ(placed.insert.y, 6);
  EXPECT_DOUBLE_EQ(placed.scale.x, 2);
  // The rotation goes in as degrees and is stored in radians, so 90 becomes about 1.5708.
  EXPECT_DOUBLE_EQ(placed.rotation, 90 * 0.017453292519943295);

  const JsonValue& rec = *r->find("xref");
  // Comparing the whole record as text makes an extra or missing field fail too. "path" keeps the
  // text that was passed in while "foundAt" holds the full path, and the 5 objects are the five
  // entities whose layers are listed below.
  EXPECT_EQ(to_json(rec), to_json(obj({{"foundAt", path("site.dxf")},
                                       {"name", "site"},
                                       {"objects", std::uint64_t{5}},
                                       {"path", "site.dxf"},
                                       {"references", std::uint64_t{1}},
                                       {"status", "Loaded"},
                                       {"type", "Attach"}})));
  // Dependent symbols and blocks, re-pointed contents.
  ASSERT_NE(drawing().layer("site|WALLS"), nullptr);
  EXPECT_EQ(drawing().layer("site|WALLS")->linetype, "site|DASHED");
  EXPECT_NE(drawing().linetype("site|DASHED"), nullptr);
  EXPECT_NE(drawing().dim_style("site|ARCH"), nullptr);
  EXPECT_EQ(drawing().dim_style("site|ARCH")->text_style, "site|NOTES");
  EXPECT_TRUE(drawing().block("site|DOOR"));
  EXPECT_TRUE(drawing().block("site|*U1"));
  // Under its new key the block no longer starts with "*", so the flag has to carry the fact that
  // it is anonymous.
  EXPECT_TRUE(drawing().block("site|*U1")->anonymous);
  std::vector<std::string> layers;
  for (const auto& e : drawing().block("site")->entities.iter()) layers.push_back(e->common.layer);
  // Layer "0" keeps its plain name inside the reference; only the entity on WALLS moves to a
  // prefixed layer.
  EXPECT_EQ(layers, (std::vector<std::string>{"0", "site|WALLS", "0", "0", "0"}));
  EXPECT_EQ(last_echo(), "\"site\" loaded from " + path("site.dxf") + ".");
  EXPECT_TRUE(test::dangling_names(drawing()).empty());

  // One undo step takes the whole attachment away.
  EXPECT_EQ(doc().undo.size(), steps + 1);
  ASSERT_TRUE(s.undo());
  EXPECT_FALSE(drawing().block("site"));
  EXPECT_EQ(drawing().layer("site|WALLS"), nullptr);
}

TEST_F(XrefAttach, ContentsTakeTheHostsNextHandlesInOrderAndAreIndexed) {
  // Handles are printed below as offsets from this seed, so it must be read before the attachment
  // uses any.
  const std::uint64_t seed = drawing().handseed;
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}})));
  // The file's blocks first, then its model space, each in draw order.
  std::string got;
  for (const char* key : {"site|*U1", "site|DOOR", "site"}) {
    const auto& b = drawing().block(key);
    ASSERT_TRUE(b) << key;
    got += std::string(key) + ":";
    for (const auto& e : b->entities.iter()) {
      // Each entry reads offset/type/layer, followed by the block name for an insert or the style
      // for a text, as in "4/Block Reference/0/site|DOOR".
      got += " " + std::to_string(e->handle.value - seed) + "/" + std::string(e->kind.type_name()) + "/" +
             e->common.layer.str();
      if (const auto* ins = e->kind.get_if<doc::Insert>()) got += "/" + ins->block;
      if (const auto* t = e->kind.get_if<doc::Text>()) got += "/" + t->style;
      // Looking an entity up by its new handle must give the same entity as iteration, which fails
      // if the block's index still holds other handles.
      EXPECT_EQ(b->entities.get(e->handle), e) << key;
    }
    got += "\n";
  }
  // Seven entities take offsets 0 to 6 across the three blocks. The placed insert takes 7, which
  // leaves the seed at 8 past its start.
  EXPECT_EQ(got,
            "site|*U1: 0/Circle/0\n"
            "site|DOOR: 1/Line/site|WALLS\n"
            "site: 2/Line/0 3/Line/site|WALLS 4/Block Reference/0/site|DOOR 5/Block Reference/0/site|*U1 "
            "6/Text/0/site|NOTES\n");
  // The reference's own insert takes the next one.
  EXPECT_EQ(drawing().handseed, seed + 8);
}

TEST_F(XrefAttach, RefusalsChangeNothing) {
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    (*d)->blocks.mut().insert_or_assign("Plain", make_cow<doc::Block>(doc::Block::named("Plain")));
    // This name is already tied to other.dxf, so attaching site.dxf as "other" must be refused;
    // the message shows the stored spelling "Other".
    test::add_reference(**d, "Other", "other.dxf");
  }
  // The marker text gives the check below something to search for if the reader's complaint ever
  // quotes the file's contents.
  write(path("garbage.dxf"), "0\nSECTION\nSECRET-BYTES\nENTITIES\n");
  test::FileSession::write(path("host.dxf"), "0\nEOF\n");
  // One byte over the longest accepted name; the last check of this test attaches with 255.
  const std::string long_name(256, 'n');
  const struct {
    JsonValue params;
    std::string message;
  } cases[] = {
      {obj({}), "`path` is required"},
      {obj({{"path", "   "}}), "`path` is required"},
      {obj({{"path", 3.0}}), "`path` is required"},
      {obj({{"path", "site.dxf"}, {"name", "*site"}}), "\"*site\" is not a valid xref name"},
      {obj({{"path", "site.dxf"}, {"name", "a|b"}}), "\"a|b\" is not a valid xref name"},
      {obj({{"path", "site.dxf"}, {"name", "a,b"}}), "\"a,b\" is not a valid xref name"},
      {obj({{"path", "site.dxf"}, {"name", long_name}}), "\"" + long_name + "\" is not a valid xref name"},
      {obj({{"path", "site.dxf"}, {"name", "PLAIN"}}), "a block named \"Plain\" already exists"},
      {obj({{"path", "site.dxf"}, {"name", "other"}}),
       "an xref named \"Other\" is already attached from another file"},
      {obj({{"path", "gone.dxf"}}), "gone.dxf can't be attached: gone.dxf: file not found"},
      {obj({{"path", "host.dxf"}}), "host.dxf can't be attached: circular reference"},
      {obj({{"path", "site.dxf"}, {"scale", 0.0}}), "scale must be a non-zero number"},
      {obj({{"path", "site.dxf"}, {"scale", JsonValue(JsonArray{JsonValue(2.0), JsonValue(0.0)})}}),
       "scale must be a non-zero number"},
      {obj({{"path", "site.dxf"}, {"scale", JsonValue(JsonArray{JsonValue("x")})}}),
       "`scale` must be a number or [x, y]"},
  };
  // The cases share one document, so a case that wrongly attached something could change the
  // outcome of those after it.
  for (const auto& c : cases) {
    EXPECT_EQ(refused("xattach", c.params), "invalid parameters for `xattach`: " + c.message) << to_json(c.params);
  }
  // A file that does not read: the reader's complaint, never the file's bytes.
  const std::string bad = refused("xattach", obj({{"path", "garbage.dxf"}}));
  // Only the start is compared, since the rest is the reader's own wording.
  EXPECT_TRUE(bad.starts_with("invalid parameters for `xattach`: garbage.dxf can't be attached: " +
                              path("garbage.dxf") + ": "))
      << bad;
  EXPECT_EQ(bad.find("SECRET"), std::string::npos) << bad;
  // 255 bytes is a valid name.
  EXPECT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", std::string(255, 'n')}})));
}

TEST_F(XrefAttach, SameFileInAnotherCaseReusesTheReference) {
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "SITE"}})));
  const std::size_t lines = s.history.size();
  // Path and name differ from the first attachment only in case, and the result keeps the stored
  // "SITE". The text scale and the unreadable point are not refused here: they fall back to 1 and
  // to the origin, unlike the bad scale array in the refusals above.
  auto r = call("xattach", obj({{"path", "SITE.DXF"}, {"name", "site"}, {"scale", "2"}, {"at", "nowhere"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("name")->if_string(), "SITE");
  EXPECT_EQ(s.history.size(), lines);  // nothing loaded, nothing echoed
  // The count covers both inserts, the one from the first call and this one.
  EXPECT_EQ(r->find("xref")->find("references")->as_u64(), 2u);
  const auto& ins = *drawing().entity(*doc::Handle::parse_hex(*r->find("handle")->if_string()))->kind.get_if<doc::Insert>();
  EXPECT_DOUBLE_EQ(ins.scale.x, 1);  // a text scale counts as 1
  EXPECT_DOUBLE_EQ(ins.insert.x, 0);
}

TEST_F(XrefAttach, OverlayByFlagOrTypeAndNestedOverlaysAreNotFollowed) {
  doc::Drawing plan = doc::Drawing::new_imperial();
  test::add_reference(plan, "SITE", "site.dxf");
  // No such file is written, so following this overlay would add a "not loaded" line to the
  // history; the exact echo check at the end would catch it.
  test::add_reference(plan, "GRID", "missing-grid.dxf", /*overlay=*/true);
  write_dxf("plan.dxf", plan);
  const std::size_t from = s.history.size();
  // The type alone makes it an overlay, in any case of letters, even though the flag says false.
  auto r = call("xattach", obj({{"path", "plan.dxf"}, {"overlay", false}, {"type", "OVERLAY"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("xref")->find("type")->if_string(), "Overlay");
  EXPECT_TRUE(drawing().block("plan")->overlay);
  // The nested attachment came along as a dependent block; the overlay
  // inside plan.dxf was not followed and gave no line.
  EXPECT_TRUE(drawing().block("plan|SITE"));
  // Without a path of its own, the nested block is a dependent of "plan" and not a separate
  // reference of the host.
  EXPECT_FALSE(drawing().block("plan|SITE")->xref_path);
  EXPECT_EQ(echoed_since(from), "\"plan\" loaded from " + path("plan.dxf") + ".\n");
}

TEST_F(XrefAttach, NestedFailuresAttachAndEchoEveryLine) {
  doc::Drawing plan = doc::Drawing::new_imperial();
  test::add_reference(plan, "LOST", "lost.dxf");
  write_dxf("plan.dxf", plan);
  const std::size_t from = s.history.size();
  // A missing nested file does not fail the call: plan.dxf still attaches, and the loss is only
  // reported, after the line for plan.dxf itself.
  ASSERT_TRUE(call("xattach", obj({{"path", "plan.dxf"}})));
  EXPECT_EQ(echoed_since(from), "\"plan\" loaded from " + path("plan.dxf") +
                                    ".\nXref \"\" not loaded: nested xref \"LOST\" not loaded: lost.dxf: file not "
                                    "found.\n");
}

TEST_F(XrefAttach, TypedAttachAsksForTheFileThenPlaces) {
  ASSERT_TRUE(s.cmdline("XATTACH"));
  EXPECT_EQ(s.prompt_text(), "XATTACH Enter name of file to attach:");
  ASSERT_TRUE(s.cmdline(""));  // Enter asks again, quietly
  EXPECT_EQ(s.prompt_text(), "XATTACH Enter name of file to attach:");
  const std::size_t from = s.history.size();
  // A file that can't be attached leaves the command at the file prompt, so site.dxf can be typed
  // next without starting again.
  ASSERT_TRUE(s.cmdline("gone.dxf"));
  EXPECT_NE(echoed_since(from).find("gone.dxf can't be attached: gone.dxf: file not found"), std::string::npos);
  // The typed form shows the reason without the parameter prefix that scripted calls get.
  EXPECT_EQ(echoed_since(from).find("invalid parameters"), std::string::npos);
  ASSERT_TRUE(s.cmdline("site.dxf"));
  EXPECT_EQ(s.prompt_text(), "XATTACH Specify insertion point or [Basepoint/Scale/Rotate]:");
  ASSERT_TRUE(s.cmdline("3,4"));
  ASSERT_TRUE(s.cmdline(""));  // X scale 1
  ASSERT_TRUE(s.cmdline(""));  // Y scale as X
  ASSERT_TRUE(s.cmdline(""));  // rotation 0
  EXPECT_FALSE(s.running);
  // Typed input hands back no handle, so the insert is found by scanning model space; the count
  // also shows that it was placed exactly once.
  std::size_t inserts = 0;
  for (const auto& e : drawing().model->iter()) {
    const auto* ins = e->kind.get_if<doc::Insert>();
    if (ins != nullptr && ins->block == "site") {
      ++inserts;
      EXPECT_DOUBLE_EQ(ins->insert.x, 3);
    }
  }
  EXPECT_EQ(inserts, 1u);
}

TEST_F(XrefAttach, CancelAtTheFilePromptAttachesNothing) {
  ASSERT_TRUE(s.cmdline("XATTACH"));
  // Cancelling comes before any file is named, so no block may have been defined.
  s.cancel();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(drawing().block("site"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
