// The typed VPLAYER: freezing, thawing, resetting and colouring layers in
// chosen viewports, layers frozen in every viewport, the default for new
// viewports, the listing, and one undo step for a whole run.
#include <gtest/gtest.h>

#include "commands/layout/vplayer/vplayer.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;

struct Layers : LayoutSession {
  doc::Handle a;  // (0..4, 0..4)
  doc::Handle b;  // (10..14, 0..4)
  doc::Handle elsewhere;  // on Layout2
  Layers() {
    doc::Drawing& d = **s.doc_mut();
    for (const char* n : {"Wall-A", "WALL-B", "Doors"}) d.layers.mut().push_back(doc::Layer::named(n));
    // Set on the layer only. The viewports made below by the helper still start with empty frozen
    // lists, which the tests rely on; the flag matters for Reset and Vpvisdflt.
    d.layer_mut("Doors")->vp_freeze_new = true;
    // The last argument is the viewport's number, which the listing prints: `b` is viewport 3.
    a = viewport("Layout1", {2, 2}, 4, 4, 8, 2);
    b = viewport("Layout1", {12, 2}, 4, 4, 8, 3);
    elsewhere = viewport("Layout2", {2, 2}, 4, 4, 8, 4);
    settle();
    show("Layout1");
  }
  const std::vector<std::string>& frozen(doc::Handle h) { return vp(h).frozen_layers; }
};

TEST(LayoutVplayer, FreezeBySelection) {
  Layers f;
  f.type("vplayer");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter an option or [?/Color/Freeze/Thaw/Reset/Newfrz/Vpvisdflt]:");
  f.answer("f");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter layer name(s) to freeze:");
  std::size_t mark = f.s.history.size();
  // The pattern ignores case, so "wall*" matches both Wall-A and WALL-B. A name without a match is
  // reported, and the run goes on with the layers that were found.
  f.answer("wall*,xyz");
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"Cannot find layer \"xyz\"."});
  EXPECT_EQ(f.prompt(), "VPLAYER Enter an option or [All/Select]:");
  // This prompt shows no default, but Enter goes on to Select.
  f.answer("");
  EXPECT_EQ(f.prompt(), "VPLAYER Select viewports:");
  mark = f.s.history.size();
  f.click({50, 50});
  f.click({1, 1});
  // A second click in the same viewport adds nothing and prints nothing, so three clicks give only
  // two messages.
  f.click({2, 2});
  EXPECT_EQ(f.since(mark), (std::vector<std::string>{"No viewport found there.", "1 viewport(s) selected."}));
  f.answer("");
  EXPECT_EQ(f.frozen(f.a), (std::vector<std::string>{"Wall-A", "WALL-B"}));
  EXPECT_TRUE(f.frozen(f.b).empty());
  EXPECT_TRUE(f.s.running) << "back at the options";
  // Thaws in all viewports of the layout, including `b`, where the layer was never frozen; that is
  // no error. The empty answer after it ends the command.
  f.answer("t");
  f.answer("WALL-A");
  f.answer("a");
  f.answer("");
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.frozen(f.a), std::vector<std::string>{"WALL-B"});
  EXPECT_EQ(f.depth(), 1u) << "one step for the whole run";
  // A single undo takes back the freeze and the thaw, which were two separate options of one run.
  ASSERT_TRUE(f.s.undo());
  EXPECT_TRUE(f.frozen(f.a).empty());
}

TEST(LayoutVplayer, ScopesThroughTheActiveViewport) {
  Layers f;
  ASSERT_TRUE(f.run("mspace", {{"handle", f.b.hex()}}));
  f.type("vplayer");
  // With an active viewport the listing uses it without asking for a pick. It prints a heading and
  // then the layers, hence the look at the last two history entries.
  f.answer("?");
  EXPECT_EQ(f.s.history[f.s.history.size() - 2], "Layers currently frozen in viewport 3:");
  EXPECT_EQ(f.s.history.back(), "  (none)");
  f.answer("f");
  f.answer("Doors");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter an option or [All/Select/Current/Except current] <Current>:");
  // Except current reaches the other viewports of this layout, here only `a`.
  f.answer("e");
  EXPECT_EQ(f.frozen(f.a), std::vector<std::string>{"Doors"});
  EXPECT_TRUE(f.frozen(f.b).empty());
  f.answer("f");
  f.answer("Doors");
  f.answer("");  // Current
  EXPECT_EQ(f.frozen(f.b), std::vector<std::string>{"Doors"});
  // Neither scope leaves the current layout, so the viewport on Layout2 is untouched.
  EXPECT_TRUE(f.frozen(f.elsewhere).empty());
  f.answer("?");
  EXPECT_EQ(f.s.history.back(), "  Doors");
  f.answer("");
  EXPECT_FALSE(f.s.running);

  // Without an active viewport, Except current is every viewport.
  ASSERT_TRUE(f.run("pspace"));
  f.type("vplayer");
  f.answer("f");
  f.answer("Wall-A");
  std::size_t mark = f.s.history.size();
  // After pspace there is no current viewport, so the keyword is refused. The prompt stays open
  // and "a" then answers it.
  f.answer("e");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  f.answer("a");
  EXPECT_EQ(f.frozen(f.a), (std::vector<std::string>{"Doors", "Wall-A"}));
  EXPECT_EQ(f.frozen(f.b), (std::vector<std::string>{"Doors", "Wall-A"}));
  f.s.cancel();
}

TEST(LayoutVplayer, ColorsAndReset) {
  Layers f;
  // Puts `a` in the opposite state of the layer defaults, Doors thawed and Wall-A frozen, so that
  // Reset has to change both. Settling afterwards keeps this call out of the depth check at the
  // end.
  ASSERT_TRUE(f.run("viewport.set", {{"handle", f.a.hex()}, {"thaw", "Doors"}, {"freeze", "Wall-A"}}));
  f.settle();
  f.type("vplayer");
  f.answer("c");
  std::size_t mark = f.s.history.size();
  f.answer("bylayer");
  EXPECT_EQ(f.since(mark).back(), "Requires a color name, a number from 1 to 255 or Red,Green,Blue.");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter color name or number (1-255) or [Truecolor]:");
  f.answer("t");
  EXPECT_EQ(f.prompt(), "VPLAYER Red, Green, Blue:");
  f.answer("10,20,30");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter layer name(s) to change color:");
  f.answer("wall-a,doors");
  f.answer("a");
  // Refers into the drawing as it is now, so it is used only before the next command; the check
  // after Reset fetches the viewport again.
  const auto& colors = f.vp(f.a).layer_colors;
  ASSERT_EQ(colors.size(), 2u);
  // Typed as "wall-a,doors", but Doors comes first in name order, which puts Wall-A at index 1.
  // The stored name is the layer's own spelling, not the typed one.
  EXPECT_EQ(colors[1].first, "Wall-A");  // requests are applied in name order
  EXPECT_EQ(colors[1].second, color::Color::from_rgb({10, 20, 30}));
  EXPECT_EQ(f.vp(f.b).layer_colors.size(), 2u);

  // Reset follows each layer's default for new viewports; colours stay.
  f.answer("r");
  f.answer("Wall-A,Doors");
  f.answer("a");
  // Doors has vp_freeze_new set and becomes frozen; Wall-A has not and is thawed. `b` had no
  // frozen layers and gains Doors the same way.
  EXPECT_EQ(f.frozen(f.a), std::vector<std::string>{"Doors"});
  EXPECT_EQ(f.frozen(f.b), std::vector<std::string>{"Doors"});
  EXPECT_EQ(f.vp(f.a).layer_colors.size(), 2u);
  f.answer("");
  EXPECT_EQ(f.depth(), 1u);
}

TEST(LayoutVplayer, NewFrozenAndDefaults) {
  Layers f;
  f.type("vplayer");
  f.answer("n");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter name(s) of new layers frozen in all viewports:");
  std::size_t mark = f.s.history.size();
  // The blank after the comma is not part of the name. Doors exists and is only reported; that
  // does not stop Hidden from being created.
  f.answer("Doors, Hidden");
  EXPECT_EQ(f.since(mark), std::vector<std::string>{"Layer \"Doors\": layer `Doors` already exists"});
  ASSERT_NE(f.drawing().layer("Hidden"), nullptr);
  EXPECT_TRUE(f.drawing().layer("Hidden")->vp_freeze_new);
  // Unlike the All scope, this covers the viewports of every layout, so Layout2 is included. Doors
  // stays out of the lists because its name was refused.
  for (const doc::Handle h : {f.a, f.b, f.elsewhere}) EXPECT_EQ(f.frozen(h), std::vector<std::string>{"Hidden"});

  f.answer("v");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter layer name(s) to change default viewport visibility:");
  f.answer("Doors,Hidden");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter a default viewport visibility option or [Frozen/Thawed] <Thawed>:");
  // Enter means Thawed. It clears the flag on both layers but leaves the frozen lists of the
  // viewports alone.
  f.answer("");
  EXPECT_FALSE(f.drawing().layer("Doors")->vp_freeze_new);
  EXPECT_FALSE(f.drawing().layer("Hidden")->vp_freeze_new);
  EXPECT_EQ(f.frozen(f.a), std::vector<std::string>{"Hidden"}) << "existing viewports stay";
  f.answer("v");
  f.answer("wall-a");
  f.answer("f");
  EXPECT_TRUE(f.drawing().layer("Wall-A")->vp_freeze_new);
  mark = f.s.history.size();
  f.answer("x");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  f.answer("");
  EXPECT_FALSE(f.s.running);
  // Creating a layer, freezing it and changing the defaults three times over still make one undo
  // step.
  EXPECT_EQ(f.depth(), 1u);
}

TEST(LayoutVplayer, TheModelTabAndListPick) {
  Layers f;
  ASSERT_TRUE(f.run("layout.set", {{"name", "Model"}}));
  f.type("vplayer");
  EXPECT_EQ(f.s.history.back(), "** Command not allowed in Model Tab ** (switch to a layout first)");
  EXPECT_FALSE(f.s.running);
  f.show("Layout1");
  f.type("vplayer");
  // No viewport is active here, so the listing has to ask for one; text is refused and the
  // question stays open.
  f.answer("?");
  EXPECT_EQ(f.prompt(), "VPLAYER Select a viewport:");
  std::size_t mark = f.s.history.size();
  f.answer("x");
  EXPECT_EQ(f.since(mark).back(), "Requires a point inside a viewport.");
  f.click({12, 2});
  EXPECT_EQ(f.since(mark).back(), "  (none)");
  EXPECT_EQ(f.prompt(), "VPLAYER Enter an option or [?/Color/Freeze/Thaw/Reset/Newfrz/Vpvisdflt]:");
  // A colour number becomes a JSON number, while ByLayer, which means no override, becomes null.
  EXPECT_EQ(commands::layout::vplayer::color_value(color::Color::from_index(3)), JsonValue(3));
  EXPECT_EQ(commands::layout::vplayer::color_value(color::Color::by_layer()), JsonValue(nullptr));
  f.s.cancel();
}

TEST(LayoutVplayer, SnappedPicksChooseViewports) {
  Layers f;
  commands::layout::VplayerM m;
  ASSERT_TRUE(m.begin(f.s));
  for (const char* word : {"Freeze"}) ASSERT_TRUE(m.input(f.s, Input::keyword(word)));
  ASSERT_TRUE(m.input(f.s, Input::text("Doors")));
  ASSERT_TRUE(m.input(f.s, Input::keyword("Select")));
  SnapHit corner;  // an endpoint snap on the viewport's own corner
  // Viewport `b` spans x 10..14 and y 0..4, so this is its lower left corner. A pick exactly on
  // the border must count as inside.
  corner.point = {10, 0};
  ASSERT_TRUE(m.input(f.s, Input::picked(corner)));
  EXPECT_EQ(f.s.history.back(), "1 viewport(s) selected.");
  ASSERT_TRUE(m.input(f.s, Input::enter()));
  EXPECT_EQ(f.frozen(f.b), std::vector<std::string>{"Doors"});
  EXPECT_TRUE(f.frozen(f.a).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
