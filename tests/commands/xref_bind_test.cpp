// Binding: -XREF's Bind option (Bind and Insert naming, anonymous blocks
// renumbered clear of the host's, all or nothing over several references,
// a bind that would make a block contain itself refused) and XBIND of
// single symbols (layers with their linetypes, dimension styles with their
// text styles, blocks with what they use), scripted and typed. After every
// bind each name the drawing holds has its record.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "xref_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::obj;

class XrefBind : public ::testing::Test, public test::XrefSession {
 protected:
  XrefBind() {
    // The host has its own *U1 and a layer WALLS, and an entity drawn on a
    // dependent layer.
    auto d = s.doc_mut();
    EXPECT_TRUE(d);
    doc::Block anon = doc::Block::named("*U1");
    anon.entities.push(test::entity_in(**d, doc::Line{{0, 0, 0}, {9, 9, 0}}));
    (*d)->blocks.mut().insert_or_assign("*U1", make_cow<doc::Block>(std::move(anon)));
    (*d)->ensure_layer("WALLS");
    EXPECT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "SITE"}})));
    {
      auto w = s.doc_mut();
      EXPECT_TRUE(w);
      mine_ = *(*w)->add(doc::Space::model(), test::on_layer("SITE|WALLS"), doc::Line{{0, 0, 0}, {1, 1, 0}});
    }
    doc().undo.clear();
  }
  std::string layer_of(doc::Handle h) { return drawing().entity(h)->common.layer; }
  std::vector<std::string> block_names() {
    std::vector<std::string> out;
    for (const auto& [k, b] : *drawing().blocks) {
      if (!k.starts_with('*') || k.starts_with("*U")) out.push_back(k);
    }
    return out;
  }
  doc::Handle mine_;
};

TEST_F(XrefBind, BindNamingKeepsEveryNameResolved) {
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    (*d)->ensure_layer("SITE$0$WALLS");  // taken: the next number is used
  }
  const std::size_t steps = doc().undo.size();
  auto r = call("-xref", obj({{"option", "bind"}, {"names", "SITE"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"bound\":[\"SITE\"]}");
  EXPECT_EQ(last_echo(), "Xref \"SITE\" bound.");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  ASSERT_NE(drawing().layer("SITE$1$WALLS"), nullptr);
  EXPECT_EQ(drawing().layer("SITE$1$WALLS")->linetype, "SITE$0$DASHED");
  EXPECT_EQ(drawing().layer("SITE|WALLS"), nullptr);
  EXPECT_NE(drawing().dim_style("SITE$0$ARCH"), nullptr);
  EXPECT_EQ(drawing().dim_style("SITE$0$ARCH")->text_style, "SITE$0$NOTES");
  // The reference's *U1 became the next free *U, clear of the host's.
  EXPECT_EQ(block_names(), (std::vector<std::string>{"*U1", "*U2", "SITE", "SITE$0$DOOR"}));
  EXPECT_EQ(drawing().block("*U1")->entities.size(), 1u);
  EXPECT_TRUE(drawing().block("*U2")->anonymous);
  const doc::Block& site = *drawing().block("SITE");
  EXPECT_FALSE(site.xref_path);
  EXPECT_EQ(site.xref_status, doc::XrefStatus::NotLoaded);
  std::vector<std::string> inserted;
  for (const auto& e : site.entities.iter()) {
    if (const auto* ins = e->kind.get_if<doc::Insert>()) inserted.push_back(ins->block);
  }
  EXPECT_EQ(inserted, (std::vector<std::string>{"SITE$0$DOOR", "*U2"}));
  EXPECT_EQ(layer_of(mine_), "SITE$1$WALLS");  // the host's own entity follows
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
  // A later load of all references skips the bound block.
  doc::Drawing copy = drawing();
  EXPECT_TRUE(commands::xref::load::load_all(copy, doc().path).empty());
}

TEST_F(XrefBind, InsertNamingMergesWithTheHostsSymbols) {
  auto r = call("-xref", obj({{"option", "b"}, {"names", "site"}, {"insert", true}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(drawing().layer("SITE|WALLS"), nullptr);
  EXPECT_EQ(layer_of(mine_), "WALLS");
  std::vector<std::string> layers;
  for (const auto& e : drawing().block("SITE")->entities.iter()) layers.push_back(e->common.layer);
  EXPECT_EQ(layers[1], "WALLS");
  EXPECT_EQ(block_names(), (std::vector<std::string>{"*U1", "*U2", "DOOR", "SITE"}));
  EXPECT_NE(drawing().linetype("DASHED"), nullptr);
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
}

TEST_F(XrefBind, AllOrNothingAndNoBlockContainsItself) {
  // A second reference whose drawing has a block named like the host's
  // block that holds it: Insert naming would put SELFISH inside itself.
  doc::Drawing other = doc::Drawing::new_imperial();
  doc::Block holder = doc::Block::named("HOLDER");
  holder.entities.push(test::entity_in(other, doc::Line{{0, 0, 0}, {1, 0, 0}}));
  other.blocks.mut().insert_or_assign("HOLDER", make_cow<doc::Block>(std::move(holder)));
  doc::Insert h;
  h.block = "HOLDER";
  other.model.mut().push(test::entity_in(other, h));
  write_dxf("other.dxf", other);
  ASSERT_TRUE(call("xattach", obj({{"path", "other.dxf"}, {"name", "TWO"}})));
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    doc::Block mine = doc::Block::named("HOLDER");
    doc::Insert two;
    two.block = "TWO";
    mine.entities.push(test::entity_in(**d, two));
    (*d)->blocks.mut().insert_or_assign("HOLDER", make_cow<doc::Block>(std::move(mine)));
  }
  EXPECT_EQ(refused("-xref", obj({{"option", "bind"}, {"names", "TWO"}, {"insert", true}})),
            "invalid parameters for `-xref`: binding \"TWO\" would make a block reference itself");
  // SITE binds, TWO (unloaded) does not: neither is bound.
  ASSERT_TRUE(call("-xref", obj({{"option", "unload"}, {"names", "TWO"}})));
  const std::size_t from = s.history.size();
  EXPECT_EQ(refused("-xref", obj({{"option", "bind"}, {"names", "SITE,TWO"}})),
            "invalid parameters for `-xref`: xref \"TWO\" is not loaded");
  EXPECT_EQ(s.history.size(), from);
  EXPECT_TRUE(drawing().block("SITE")->xref_path);
  ASSERT_TRUE(call("-xref", obj({{"option", "reload"}, {"names", "TWO"}})));
  auto r = call("-xref", obj({{"option", "bind"}, {"names", "SITE,TWO"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
}

TEST_F(XrefBind, XbindAddsOrdinaryCopiesAndLeavesTheReferenceLoaded) {
  auto r = call("xbind", obj({{"type", " LA "}, {"names", "SITE|WALLS"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"bound\":[\"SITE$0$WALLS\"]}");
  EXPECT_EQ(last_echo(), "1 symbol(s) bound.");
  EXPECT_EQ(drawing().layer("SITE$0$WALLS")->linetype, "SITE$0$DASHED");
  EXPECT_NE(drawing().layer("SITE|WALLS"), nullptr);
  EXPECT_EQ(drawing().block("SITE")->xref_status, doc::XrefStatus::Loaded);
  // Asked again: the bound name, nothing added.
  const std::size_t layers = drawing().layers->size();
  r = call("xbind", obj({{"type", "layer"}, {"names", JsonValue(JsonArray{JsonValue("site|walls")})}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r), "{\"bound\":[\"SITE$0$WALLS\"]}");
  EXPECT_EQ(drawing().layers->size(), layers);

  r = call("xbind", obj({{"type", "d"}, {"names", "SITE|*"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), "{\"bound\":[\"SITE$0$Standard\",\"SITE$0$ARCH\"]}");
  EXPECT_EQ(drawing().dim_style("SITE$0$ARCH")->text_style, "SITE$0$NOTES");

  r = call("xbind", obj({{"type", "b"}, {"names", "SITE|DOOR"}}));
  ASSERT_TRUE(r) << r.error().display();
  const doc::Block& door = *drawing().block("SITE$0$DOOR");
  const doc::Block& dependent = *drawing().block("SITE|DOOR");
  ASSERT_EQ(door.entities.size(), 1u);
  const auto& copy = **door.entities.iter().begin();
  EXPECT_EQ(copy.common.layer, "SITE$0$WALLS");
  EXPECT_NE(copy.handle, (**dependent.entities.iter().begin()).handle);
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
}

TEST_F(XrefBind, XbindRefusals) {
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    doc::MLeaderStyle m;
    m.name = "SITE|CALLOUT";
    (*d)->mleader_styles.mut().push_back(m);
  }
  const struct {
    JsonValue params;
    std::string message;
  } cases[] = {
      {obj({{"names", "SITE|WALLS"}}), "`type` must be block, dimstyle, layer, linetype or style"},
      {obj({{"type", "lay"}, {"names", "SITE|WALLS"}}), "`type` must be block, dimstyle, layer, linetype or style"},
      {obj({{"type", "line"}, {"names", "SITE|WALLS"}}), "`type` must be block, dimstyle, layer, linetype or style"},
      {obj({{"type", "layer"}}), "`names` is required"},
      {obj({{"type", "layer"}, {"names", "WALLS"}}), "no xref-dependent symbol matches \"WALLS\""},
      {obj({{"type", "layer"}, {"names", "SITE|NOPE"}}), "no xref-dependent symbol matches \"SITE|NOPE\""},
      // A list's names are exact: no pattern reaches other symbols, and one
      // name matching nothing binds none of the others.
      {obj({{"type", "layer"}, {"names", JsonValue(JsonArray{JsonValue("SITE|*")})}}),
       "no xref-dependent symbol matches \"SITE|*\""},
      {obj({{"type", "layer"}, {"names", JsonValue(JsonArray{JsonValue("site|walls"), JsonValue("SITE|W?LLS")})}}),
       "no xref-dependent symbol matches \"SITE|W?LLS\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused("xbind", c.params), "invalid parameters for `xbind`: " + c.message) << to_json(c.params);
  }
  // Multileader styles are not bound by XBIND (its type words never select
  // them); the binder itself says so.
  doc::Drawing copy = drawing();
  auto b = commands::xref::bind::xbind_in(copy, commands::xref::Sym::MLeaderStyle, "SITE|CALLOUT", 0);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "only blocks, dimension styles, layers, linetypes and text styles can be bound");
  for (const char* name : {"WALLS", "|WALLS", "SITE|"}) {
    auto e = commands::xref::bind::xbind_in(copy, commands::xref::Sym::Layer, name, 0);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "\"" + std::string(name) + "\" is not an xref-dependent name");
  }
  // An unloaded reference's symbols are not bound, and nothing before the
  // failure stays bound.
  ASSERT_TRUE(call("-xref", obj({{"option", "unload"}, {"names", "SITE"}})));
  EXPECT_EQ(refused("xbind", obj({{"type", "layer"}, {"names", "SITE|*"}})),
            "invalid parameters for `xbind`: xref \"SITE\" is not loaded");
}

TEST_F(XrefBind, TypedXbind) {
  ASSERT_TRUE(s.cmdline("XBIND"));
  EXPECT_EQ(s.prompt_text(), "XBIND Enter symbol type to bind or [Block/Dimstyle/LAyer/LType/Style]:");
  ASSERT_TRUE(s.cmdline("zz"));
  EXPECT_EQ(last_echo(), "Invalid option keyword.");
  ASSERT_TRUE(s.cmdline("la"));
  EXPECT_EQ(s.prompt_text(), "XBIND Enter dependent layer name(s):");
  ASSERT_TRUE(s.cmdline("SITE|WALLS"));
  EXPECT_FALSE(s.running);
  EXPECT_NE(drawing().layer("SITE$0$WALLS"), nullptr);

  ASSERT_TRUE(s.cmdline("XBIND"));
  ASSERT_TRUE(s.cmdline(""));  // Enter cancels
  EXPECT_FALSE(s.running);
  ASSERT_TRUE(s.cmdline("XBIND"));
  ASSERT_TRUE(s.cmdline("LT"));
  ASSERT_TRUE(s.cmdline(""));  // Enter ends quietly
  EXPECT_FALSE(s.running);
}

TEST_F(XrefBind, TypedBind) {
  ASSERT_TRUE(s.cmdline("-XREF"));
  ASSERT_TRUE(s.cmdline("b"));
  EXPECT_EQ(s.prompt_text(), "-XREF Enter xref name(s) to bind:");
  ASSERT_TRUE(s.cmdline("SITE"));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(last_echo(), "Xref \"SITE\" bound.");
  EXPECT_NE(drawing().layer("SITE$0$WALLS"), nullptr);
  EXPECT_FALSE(drawing().block("SITE")->xref_path);
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(XrefBind, XopenOpensTheReferencedFile) {
  {
    auto d = s.doc_mut();
    ASSERT_TRUE(d);
    (*d)->blocks.mut().insert_or_assign("PLAIN", make_cow<doc::Block>(doc::Block::named("PLAIN")));
  }
  const doc::Handle line = *s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  doc::Handle ref;
  for (const auto& e : drawing().model->iter()) {
    if (const auto* ins = e->kind.get_if<doc::Insert>(); ins != nullptr && ins->block == "SITE") ref = e->handle;
  }
  EXPECT_EQ(refused("xopen", obj({{"handle", line.hex()}})),
            "invalid parameters for `xopen`: the selected object is not an xref");
  EXPECT_EQ(refused("xopen", obj({{"name", "PLAIN"}})), "invalid parameters for `xopen`: \"PLAIN\" is not an xref");
  EXPECT_EQ(refused("xopen", obj({{"name", "NONE"}})), "invalid parameters for `xopen`: no xref \"NONE\"");
  const std::size_t host = s.active;
  auto r = call("xopen", obj({{"handles", JsonValue(JsonArray{JsonValue(line.hex()), JsonValue(ref.hex())})}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_NE(s.active, host);
  EXPECT_EQ(*doc().path, path("site.dxf"));
  EXPECT_EQ(drawing().model->size(), 5u);
  // Moved away: the saved path in the message.
  s.active = host;
  std::filesystem::remove(path("site.dxf"));
  EXPECT_EQ(refused("xopen", obj({{"name", "site"}})), "invalid parameters for `xopen`: site.dxf: file not found");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
