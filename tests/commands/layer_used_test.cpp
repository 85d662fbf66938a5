// The scan of the layers objects use: every space and block definition is
// read, the result is kept for the drawing version it read, and any change
// of the drawing (a command, a direct write, undo) brings a new scan.
#include "commands/layer/used.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

doc::Entity line_on(std::string_view layer, doc::Handle h) {
  doc::Common c;
  c.layer = std::string(layer);
  return doc::Entity{doc::Line{{0, 0, 0}, {1, 1, 0}}, std::move(c), h};
}

TEST(LayerUsedScan, EverySpaceOnceForEachDrawingVersion) {
  Session s;
  s.new_drawing(/*metric=*/false);
  {
    doc::Drawing& d = **s.doc_mut();
    d.model.mut().push(line_on("Walls", doc::Handle(0x9000)));
    d.model.mut().push(line_on("WALLS", doc::Handle(0x9001)));
    d.layouts.mut()[0].entities.push(line_on("Sheet", doc::Handle(0x9002)));
    d.layers.mut().push_back(doc::Layer::named("Sheet"));
    doc::Block part = doc::Block::named("Part");
    part.entities.push(line_on("Inner", doc::Handle(0x9003)));
    d.blocks.mut().emplace("Part", make_cow<doc::Block>(std::move(part)));
  }
  const DocState& doc = *s.state();
  const auto first = commands::layer::used_layer_scan(doc);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->names, (std::unordered_set<std::string>{"walls", "sheet", "inner"}));
  EXPECT_TRUE(first->uses("Inner"));
  EXPECT_FALSE(first->uses("0"));
  EXPECT_EQ(commands::layer::used_layer_scan(doc), first);  // kept

  // A command's change, a direct write and an undo each read again.
  ASSERT_TRUE(s.execute("laymch", parse_json(R"({"handles": ["9000", "9001"], "layer": "Moved"})").value()));
  const auto after = commands::layer::used_layer_scan(*s.state());
  EXPECT_NE(after, first);
  EXPECT_TRUE(after->uses("moved"));
  EXPECT_FALSE(after->uses("walls"));
  (*s.doc_mut())->model.mut().push(line_on("Fresh", doc::Handle(0x9004)));
  EXPECT_TRUE(commands::layer::used_layer_scan(*s.state())->uses("fresh"));
  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(commands::layer::used_layer_scan(*s.state())->uses("walls"));

  // The layer list reports from the same scan.
  const auto listed = s.execute("layer", JsonValue(nullptr));
  ASSERT_TRUE(listed);
  for (const JsonValue& rec : *listed->find("layers")->if_array()) {
    EXPECT_EQ(*rec.find("used")->if_bool(), *rec.find("name")->as_string() == "Sheet");
  }
}

// A layer that only an attribute names for itself (a reference's attribute
// or an attribute definition in a block) is in use: the layer list must not
// offer it as empty, and every remover asks this same scan.
TEST(LayerUsedScan, LayersAttributesSetForThemselvesAreUsed) {
  Session s;
  s.new_drawing(/*metric=*/false);
  {
    doc::Drawing& d = **s.doc_mut();
    for (const char* name : {"AttOnly", "DefOnly", "Spare"}) d.layers.mut().push_back(doc::Layer::named(name));
    doc::Attrib own;
    own.tag = "T";
    own.props.layer = "attonly";
    doc::Insert ref;
    ref.block = "Part";
    ref.attribs.push_back(own);
    d.model.mut().push(doc::Entity{std::move(ref), doc::Common{}, doc::Handle(0x9100)});
    doc::Attrib def;
    def.tag = "T";
    def.props.layer = "DEFONLY";
    doc::Block part = doc::Block::named("Part");
    part.entities.push(doc::Entity{std::move(def), doc::Common{}, doc::Handle(0x9101)});
    d.blocks.mut().emplace("Part", make_cow<doc::Block>(std::move(part)));
  }
  const auto scan = commands::layer::used_layer_scan(*s.state());
  EXPECT_TRUE(scan->uses("AttOnly"));
  EXPECT_TRUE(scan->uses("DefOnly"));
  EXPECT_FALSE(scan->uses("Spare"));
  const auto listed = s.execute("layer", JsonValue(nullptr));
  ASSERT_TRUE(listed);
  for (const JsonValue& rec : *listed->find("layers")->if_array()) {
    const std::string name(*rec.find("name")->as_string());
    EXPECT_EQ(*rec.find("used")->if_bool(), name == "AttOnly" || name == "DefOnly" || name == "0") << name;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
