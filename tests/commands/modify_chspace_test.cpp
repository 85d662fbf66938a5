// CHSPACE: model space to a layout through its viewport and back, the
// target and viewport choices, skipped objects, and the refusals that move
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using doc::Space;

JsonArray hexes(std::initializer_list<Handle> hs) {
  JsonArray out;
  for (const Handle h : hs) out.emplace_back(h.hex());
  return out;
}

struct Sheet : test::LayoutSession {
  Handle vp;
  Sheet() {
    viewport("Layout1", {2, 2}, 10, 10, 10, 1);  // the sheet's own viewport
    vp = viewport("Layout1", {5, 4}, 8, 5, 50, 2);
    (**s.doc_mut()).modify_entity(vp, [](doc::Entity& e) {
      e.kind.get_if<doc::Viewport>()->view_center = {100, 100};
    }).value();
    settle();
  }
};

TEST(ModifyChspace, ModelToLayoutAndBack) {
  Sheet f;
  const Handle c = f.circle(Space::model(), {100, 100}, 10);
  const Handle locked = f.circle(Space::model(), {0, 0}, 1);
  (**f.s.doc_mut()).ensure_layer("Fixed");
  (**f.s.doc_mut()).layer_mut("Fixed")->locked = true;
  (**f.s.doc_mut()).modify_entity(locked, [](doc::Entity& e) { e.common.layer = "Fixed"; }).value();
  f.settle();
  auto r = f.run("chspace", {{"handles", hexes({c, locked})}, {"to", "MODEL"}});
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(to_json(*r), R"({"moved":1,"to":"Layout1"})");
  EXPECT_EQ(f.depth(), 1u);
  EXPECT_EQ(f.drawing().space_of(c), Space::paper("Layout1"));
  EXPECT_EQ(f.drawing().space_of(locked), Space::model());
  const auto* moved = f.drawing().entity(c)->kind.get_if<doc::Circle>();
  EXPECT_NEAR(moved->center.x, 5, 1e-12);
  EXPECT_NEAR(moved->center.y, 4, 1e-12);
  EXPECT_NEAR(moved->radius, 1, 1e-12);
  // Typed from the layout: back to its model coordinates, same handle.
  f.show("Layout1");
  const std::size_t mark = f.s.history.size();
  f.type("chspace");
  f.click({5 + 1, 4});
  f.type("");
  EXPECT_EQ(f.since(mark).back(), "1 object(s) changed from PAPER space to MODEL space.");
  EXPECT_EQ(f.drawing().space_of(c), Space::model());
  const auto* back = f.drawing().entity(c)->kind.get_if<doc::Circle>();
  EXPECT_NEAR(back->center.x, 100, 1e-9);
  EXPECT_NEAR(back->radius, 10, 1e-9);
  EXPECT_EQ(f.depth(), 2u);
}

TEST(ModifyChspace, TargetsViewportsAndRefusals) {
  test::LayoutSession f;
  // Only the sheet viewport: the objects keep their coordinates.
  f.viewport("Layout2", {2, 2}, 10, 10, 10, 1);
  const Handle l = f.line(Space::model(), {1, 1}, {2, 2});
  f.settle();
  EXPECT_EQ(f.refusal("chspace", {{"handles", hexes({l})}, {"to", "Nowhere"}}), "Layout \"Nowhere\" not found.");
  EXPECT_EQ(f.depth(), 0u);
  auto r = f.run("chspace", {{"handles", hexes({l})}, {"to", "layout2"}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(to_json(*r), R"({"moved":1,"to":"Layout2"})");
  EXPECT_EQ(f.drawing().entity(l)->kind, doc::EntityKind(doc::Line{{1, 1, 0}, {2, 2, 0}}));
  // Objects of another space are neither moved nor counted.
  r = f.run("chspace", {{"handles", hexes({l})}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(to_json(*r), R"({"moved":0,"to":"Layout1"})");
  EXPECT_EQ(f.depth(), 1u);
  // A drawing without layouts.
  (**f.s.doc_mut()).layouts.mut().clear();
  f.settle();
  EXPECT_EQ(f.refusal("chspace", {{"handles", hexes({l})}}), "No layout to move objects to.");
  EXPECT_EQ(f.depth(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
