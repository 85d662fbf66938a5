// The application's dock workspace: default, validation rules, showing and
// hiding panels with their saved places, sync with the interface flags, and
// the JSON form restored after a restart.
#include "ui/app/dock_workspace.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>

#include "base/json.hpp"
#include "ui/app/ui_state.hpp"
#include "velko/docking/model_json.hpp"
#include "velko/json.hpp"

namespace kavrel::ui::docking {
namespace {
namespace KAVREL_UNITY_ID {

using velko::Zone;

Workspace def() { return Workspace::default_workspace(); }

std::vector<Panel> panels(const Workspace& w) {
  std::vector<Panel> out;
  for (const Panel* p : w.layout.panels()) out.push_back(*p);
  return out;
}

std::vector<Panel> hidden(const Workspace& w) {
  std::vector<Panel> out;
  for (const auto& h : w.hidden) out.push_back(h.first);
  return out;
}

TEST(DockWorkspace, DefaultValidatesAndRoundTrips) {
  const Workspace w = def();
  ASSERT_TRUE(w.validate());
  EXPECT_EQ(panels(w), (std::vector<Panel>{Panel::ToolSets, Panel::Canvas, Panel::Layers, Panel::Properties}));
  auto back = Workspace::from_json(w.to_json());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, w);
  // Missing parts default; the array form is accepted; a bad panel is not.
  EXPECT_EQ(Workspace::from_json(*parse_json("{}")), w);
  EXPECT_EQ(Workspace::from_json(*parse_json("[]")), w);
  EXPECT_FALSE(Workspace::from_json(*parse_json(R"({"hidden": [["Canvas", {"placement": "Tab"}]]})")));
}

TEST(DockWorkspace, PanelNamesAreExact) {
  EXPECT_EQ(parse_panel("quickCalc"), Panel::QuickCalc);
  for (const char* bad : {"Canvas", "quickcalc", ""}) {
    auto p = parse_panel(bad);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), std::string("Unknown panel: ") + bad);
  }
}

TEST(DockWorkspace, DocumentViewStaysPut) {
  Workspace w = def();
  auto r = w.set_visible(Panel::Canvas, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "this panel does not allow the requested docking operation");
  EXPECT_EQ(w, def());
  EXPECT_FALSE(w.apply(Action{Action::Move{Panel::Layers, Panel::Canvas, velko::Placement<Panel>::tab()}}));
  EXPECT_EQ(w, def());
}

TEST(DockWorkspace, ShowingAndHidingKeepSavedPlaces) {
  Workspace w = def();
  ASSERT_TRUE(w.set_visible(Panel::Layers, false));
  ASSERT_TRUE(w.set_visible(Panel::Properties, false));
  EXPECT_EQ(hidden(w), (std::vector<Panel>{Panel::Layers, Panel::Properties}));
  ASSERT_TRUE(sync(w, true, true));
  EXPECT_TRUE(w.hidden.empty());
  EXPECT_EQ(w, def());  // both back at their saved places

  // Never shown: beside the document view, tool sets left, others right.
  Workspace q = def();
  ASSERT_TRUE(q.set_visible(Panel::QuickCalc, true));
  auto where = q.layout.location(Panel::QuickCalc);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->anchor, Panel::Canvas);
  EXPECT_EQ(where->placement, velko::Placement<Panel>::split(Zone::Right));
  Workspace t = def();
  t.layout = Layout{};
  t.layout.root = velko::Node<Panel>{velko::Node<Panel>::Tabs{{Panel::Canvas}, 0}};
  ASSERT_TRUE(t.set_visible(Panel::ToolSets, true));
  EXPECT_EQ(t.layout.location(Panel::ToolSets)->placement, velko::Placement<Panel>::split(Zone::Left));
}

TEST(DockWorkspace, SyncFollowsTheFlags) {
  Workspace w = def();
  ASSERT_TRUE(sync(w, false, false));
  EXPECT_EQ(panels(w), (std::vector<Panel>{Panel::Canvas}));
  ASSERT_TRUE(sync(w, true, true));
  EXPECT_EQ(panels(w).size(), 4u);

  // One palette visible is enough: the other stays closed.
  Workspace one = def();
  ASSERT_TRUE(one.set_visible(Panel::Layers, false));
  ASSERT_TRUE(sync(one, true, true));
  EXPECT_FALSE(one.layout.contains(Panel::Layers));
}

TEST(DockWorkspace, ValidationRules) {
  auto with_hidden = [](Panel p, Location where) {
    Workspace w = def();
    w.hidden.emplace_back(p, std::move(where));
    return w.validate();
  };
  Location beside_canvas;
  beside_canvas.anchor = Panel::Canvas;
  beside_canvas.placement = velko::Placement<Panel>::tab();
  EXPECT_EQ(with_hidden(Panel::QuickCalc, beside_canvas).error(), "A hidden panel cannot restore over the document view");
  beside_canvas.placement = velko::Placement<Panel>::split(Zone::Right);
  EXPECT_TRUE(with_hidden(Panel::QuickCalc, beside_canvas));
  EXPECT_EQ(with_hidden(Panel::Canvas, beside_canvas).error(), "A hidden panel has an invalid or duplicate identity");
  EXPECT_EQ(with_hidden(Panel::Layers, beside_canvas).error(), "A hidden panel has an invalid or duplicate identity");

  // A saved place whose anchor is gone still validates, and showing falls back.
  Location gone;
  gone.anchor = Panel::ExternalReferences;
  gone.placement = velko::Placement<Panel>::split(Zone::Bottom);
  Workspace w = def();
  w.hidden.emplace_back(Panel::QuickCalc, gone);
  ASSERT_TRUE(w.validate());
  ASSERT_TRUE(w.set_visible(Panel::QuickCalc, true));
  EXPECT_EQ(w.layout.location(Panel::QuickCalc)->anchor, Panel::Canvas);

  Workspace shared = def();
  shared.layout.root = velko::Node<Panel>{velko::Node<Panel>::Tabs{{Panel::Canvas, Panel::Layers}, 0}};
  EXPECT_EQ(shared.validate().error(), "The document view cannot share a tab group");
  Workspace none = def();
  none.layout.root = velko::Node<Panel>{velko::Node<Panel>::Tabs{{Panel::Layers}, 0}};
  EXPECT_EQ(none.validate().error(), "The panel layout must contain its document view and bounded hidden panels");
}

// The JSON form is what the docking library's writer prints, read back by
// our reader: every kind of node and saved place, floats that print with
// many digits, an exponent or none at all, and a layout nested deeper than
// the reader takes (null).
TEST(DockWorkspace, JsonFormIsTheWritersTextRead) {
  using N = velko::Node<Panel>;
  const auto written = [](const Workspace& w) {
    const velko::json::Value v(velko::json::Object{
        {"layout", velko::json::Json<Layout>::write(w.layout)},
        {"hidden", velko::json::Json<std::vector<Hidden>>::write(w.hidden)},
    });
    auto read = parse_json(velko::json::write(v));
    return read ? std::move(*read) : JsonValue(nullptr);
  };
  const auto same = [&](const Workspace& w) {
    const JsonValue want = written(w);
    const JsonValue got = w.to_json();
    EXPECT_EQ(got, want);
    EXPECT_EQ(to_json(got), to_json(want));  // the number kinds and the signs of zeros too
  };
  const float odd[] = {0.1f,
                       -0.0f,
                       1.0f / 3.0f,
                       16777216.0f,
                       1e20f,
                       -1.5e-7f,
                       std::numeric_limits<float>::denorm_min(),
                       std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};

  Workspace w = def();
  same(w);
  ASSERT_TRUE(w.set_visible(Panel::QuickCalc, true));
  ASSERT_TRUE(w.set_visible(Panel::Layers, false));
  ASSERT_TRUE(w.set_visible(Panel::ToolSets, false));
  same(w);
  Location full;
  full.floating = velko::Rect{odd[0], odd[1], odd[2], odd[3]};
  full.anchor = Panel::Canvas;
  full.placement = velko::Placement<Panel>::split(Zone::Top);
  full.size = velko::SplitSize::fixed_first(odd[4]);
  full.stack = velko::StackState{false, odd[5]};
  full.sibling = {Panel::Layers, Panel::Properties};
  w.hidden.emplace_back(Panel::ExternalReferences, full);
  for (std::size_t i = 0; i + 3 < std::size(odd); ++i) {
    w.layout.floating.push_back(velko::Floating<Panel>{{Panel::QuickCalc}, i, {odd[i], odd[i + 1], odd[i + 2], odd[i + 3]}});
  }
  same(w);

  // Floats of random bits, finite or not.
  std::mt19937 bits(7);
  Workspace r = def();
  r.layout.floating.push_back(velko::Floating<Panel>{{Panel::QuickCalc, Panel::Layers}, 1, {}});
  for (int round = 0; round < 500; ++round) {
    for (float& f : r.layout.floating[0].rect) f = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
    same(r);
  }

  // Splits one in another, on both sides of the deepest nesting the reader
  // takes.
  bool some_null = false;
  bool some_not = false;
  for (int depth = 56; depth <= 66; ++depth) {
    N node{N::Tabs{{Panel::Canvas}, 0}};
    for (int i = 0; i < depth; ++i) {
      node = N{N::Split{velko::SplitAxis::Vertical, velko::SplitSize::ratio(0.5f), std::move(node), N{N::Tabs{{}, 0}}}};
    }
    Workspace deep = def();
    deep.layout.root = std::move(node);
    (written(deep).is_null() ? some_null : some_not) = true;
    SCOPED_TRACE(depth);
    same(deep);
  }
  EXPECT_TRUE(some_null && some_not);
}

TEST(DockWorkspace, RestoredThroughTheInterfaceState) {
  UiState s;
  ASSERT_TRUE(s.docking.set_visible(Panel::QuickCalc, true));
  ASSERT_TRUE(s.docking.set_visible(Panel::Properties, false));
  const std::string text = to_json(ui_state_json(s));
  auto back = read_ui_state(*parse_json(text), UiState{});
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->docking, s.docking);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::docking
