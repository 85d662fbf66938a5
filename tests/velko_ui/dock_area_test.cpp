// The dock area driven headless: scripted pointer drags over a toolkit
// context without a window, with every painted shape recorded. Each gesture's
// actions are applied to the layout, which must still validate and read back
// from its JSON form.
#include "velko/docking/surface.hpp"

#include <imgui.h>

#include "velko/docking/model_json.hpp"
#include "velko/json.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

using Out = DockOutput<Panel>;

// A toolkit context with a fixed display; the dock area fills one window.
struct Harness {
  Harness() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const ImGuiKey keys[] = {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow,
                             ImGuiKey_Escape};
    for (int i = 0; i < 5; ++i) io.KeyMap[keys[i]] = 300 + i;
    gui::record_shapes(&shapes);
  }
  ~Harness() { ImGui::DestroyContext(ctx); }

  Out frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(mouse.x, mouse.y);
    io.MouseDown[0] = down;
    io.MouseDown[1] = secondary;
    io.KeysDown[304] = escape;
    shapes.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar(2);
    if (origin) ImGui::SetCursorScreenPos(ImVec2(origin->x, origin->y));
    DockArea<Panel> area("test-dock");
    area.raise = raise;
    auto body = [this](const Panel& p, const Bounds& r) { bodies.emplace_back(p, r); };
    bodies.clear();
    Out out = area.show_with_limits(layout, style, [](const Panel& p) { return p; }, perms, limits, body);
    ImGui::End();
    ImGui::Render();
    // Applied at once, as the application does before the next frame.
    for (const auto& a : out.actions) {
        all.push_back(a);
      auto r = layout.apply_with_permissions(a, perms);
      EXPECT_TRUE(r.has_value()) << (r ? "" : std::string(message(r.error())));
    }
    return out;
  }

  // Forgets the actions logged so far; the layout must validate and survive
  // its JSON form.
  void apply() {
    all.clear();
    const std::string text = json::write(json::to_json(layout));
    auto back = json::from_text<L>(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_TRUE(back->validate().has_value()) << text;
    EXPECT_EQ(*back, layout);
  }

  // A press at `from`, a drag in a few steps, and a release at `to`.
  void drag(Vec2 from, Vec2 to) {
    mouse = from;
    down = false;
    frame();
    down = true;
    frame();
    mouse = {from.x + 10, from.y + 3};
    frame();
    mouse = {(from.x + to.x) / 2, (from.y + to.y) / 2};
    frame();
    mouse = to;
    frame();
    down = false;
    frame();
  }
  void click(Vec2 at, bool right = false) {
    mouse = at;
    frame();
    (right ? secondary : down) = true;
    frame();
    (right ? secondary : down) = false;
    frame();
  }

  const gui::Shape* text(std::string_view t, gui::Shape::Kind kind = gui::Shape::Kind::Text) const {
    for (const auto& s : shapes)
      if (s.kind == kind && s.text == t) return &s;
    return nullptr;
  }
  Vec2 tab(std::string_view t) const {
    const gui::Shape* s = text(t);
    EXPECT_NE(s, nullptr) << t;
    return s ? s->rect.center() : Vec2{};
  }
  std::optional<Bounds> body(const Panel& p) const {
    for (const auto& [q, r] : bodies)
      if (q == p) return r;
    return std::nullopt;
  }

  ImGuiContext* ctx;
  std::vector<gui::Shape> shapes;
  std::vector<std::pair<Panel, Bounds>> bodies;
  std::vector<A> all;
  L layout;
  DockStyle style;
  std::optional<Panel> raise;
  std::optional<Vec2> origin;  // where the dock area starts, else the window's corner
  std::function<Permissions(const Panel&)> perms = [](const Panel& p) {
    if (p == "doc") return Permissions{false, false, false, false};
    if (p == "pinned") return Permissions{true, false, true, true};
    return Permissions{};
  };
  std::function<SizeLimits(const Panel&)> limits = [](const Panel& p) {
    if (p == "a") return SizeLimits{200, 0, 400, kMaxExtent};
    return SizeLimits{};
  };
  Vec2 mouse{-100, -100};
  bool down = false, secondary = false, escape = false;
};

// [a b] | ([doc] over [c; d]), the first column 40% wide.
L sample() {
  return layout(hsplit(tabs({"a", "b"}), vsplit(tabs({"doc"}), stack({{"c", true, {}}, {"d", true, {}}})),
                       SplitSize::ratio(0.4f)));
}

// The document view's rectangle (its bare group fills it).
Bounds doc_rect(const Harness& h) { return *h.body("doc"); }

TEST(DockArea, DrawsTreeBodiesAndTabs) {
  Harness h;
  h.layout = sample();
  h.frame();
  for (const char* p : {"a", "c", "d", "doc"}) EXPECT_TRUE(h.body(p).has_value()) << p;
  EXPECT_FALSE(h.body("b").has_value());  // an inactive tab has no body
  for (const char* t : {"a", "b", "c", "d"}) EXPECT_NE(h.text(t), nullptr) << t;
  EXPECT_EQ(h.text("doc"), nullptr);  // the bare document view has no tab
  // The first column is 40% of the width less the gap; the body starts under the header.
  EXPECT_NEAR(h.body("a")->x1, 0.4f * 996, 0.01);
  EXPECT_FLOAT_EQ(h.body("a")->y0, 26.0f);
}

TEST(DockArea, ClickOnTabActivates) {
  Harness h;
  h.layout = sample();
  h.frame();
  h.click(h.tab("b"));
  h.frame();
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Activate{"b"}}));
  h.apply();
  EXPECT_EQ(std::get<N::Tabs>(std::get<N::Split>(h.layout.root->kind).first->kind).active, 1u);
}

struct ZoneCase {
  const char* name;
  float fx, fy;  // where in the document view the tab is dropped
  Zone zone;
};

class DropZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(DropZones, TabDroppedOnEdgeSplitsBesideTheDocumentView) {
  const ZoneCase& c = GetParam();
  Harness h;
  h.layout = sample();
  h.frame();
  const Bounds d = doc_rect(h);
  h.drag(h.tab("b"), {d.x0 + c.fx * d.width(), d.y0 + c.fy * d.height()});
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"b", "doc", Placement<Panel>::split(c.zone)}}));
  h.apply();
  auto loc = h.layout.location("b");
  ASSERT_TRUE(loc.has_value());
  EXPECT_EQ(loc->anchor, Panel("doc"));
  EXPECT_EQ(loc->placement, Placement<Panel>::split(c.zone));
}

INSTANTIATE_TEST_SUITE_P(Edges, DropZones,
                         ::testing::Values(ZoneCase{"left", 0.1f, 0.5f, Zone::Left},
                                           ZoneCase{"right", 0.9f, 0.5f, Zone::Right},
                                           ZoneCase{"top", 0.5f, 0.1f, Zone::Top},
                                           ZoneCase{"bottom", 0.5f, 0.9f, Zone::Bottom}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DockArea, PreviewWhileDraggingShowsTheZone) {
  Harness h;
  h.layout = sample();
  h.frame();
  const Bounds d = doc_rect(h);
  h.mouse = h.tab("b");
  h.frame();
  h.down = true;
  h.frame();
  h.mouse = {h.mouse.x + 10, h.mouse.y};
  h.frame();
  h.mouse = {d.x0 + 5, d.y0 + d.height() / 2};
  h.frame();
  const gui::Shape* fill = nullptr;
  for (const auto& s : h.shapes)
    if (s.layer == "drop-preview" && s.kind == gui::Shape::Kind::Fill) fill = &s;
  ASSERT_NE(fill, nullptr);
  EXPECT_FLOAT_EQ(fill->rect.x0, d.x0 + 1);
  EXPECT_FLOAT_EQ(fill->rect.x1, d.x0 + d.width() / 2 - 1);
  EXPECT_EQ(fill->color, gui::scaled(h.style.accent, 0.15f));
  // Escape abandons the drag: the release makes nothing.
  h.escape = true;
  h.frame();
  h.escape = false;
  h.down = false;
  h.frame();
  EXPECT_TRUE(h.all.empty());
}

TEST(DockArea, TabDroppedOnStackEntryJoinsItsGroupOrStrip) {
  Harness h;
  h.layout = sample();
  h.frame();
  const Bounds c = *h.body("c");
  // Middle of the entry's body: centre zone, the panel joins the stack.
  h.drag(h.tab("b"), c.center());
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"b", "c", Placement<Panel>::split(Zone::Center)}}));
  h.apply();
  h.frame();
  // Onto the left half of d's header: before d.
  const gui::Shape* d = h.text("d");
  ASSERT_NE(d, nullptr);
  h.drag(h.tab("a"), {c.x0 + 2, d->rect.center().y});
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"a", "d", Placement<Panel>::tab("d")}}));
  h.apply();
}

TEST(DockArea, TabDroppedInOwnStripReorders) {
  Harness h;
  h.layout = sample();
  h.frame();
  // Over the left half of a's tab: before a.
  const Vec2 a = h.tab("a");
  h.drag(h.tab("b"), {a.x - 2, a.y});
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"b", "a", Placement<Panel>::tab("a")}}));
  h.apply();
  EXPECT_EQ(names(h.layout)[0], "b");
  // The empty end of the strip: the panel goes last.
  h.frame();
  h.drag(h.tab("b"), {h.body("b")->x1 - 5, 13});
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"b", "a", Placement<Panel>::tab()}}));
  h.apply();
  EXPECT_EQ(names(h.layout)[1], "b");
}

TEST(DockArea, FloatAndRedock) {
  Harness h;
  h.layout = sample();
  h.frame();
  const Bounds d = doc_rect(h);
  // The document view's centre takes no tabs: the panel floats there.
  h.drag(h.tab("b"), d.center());
  ASSERT_EQ(h.all.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<A::Float>(h.all[0].kind));
  h.apply();
  ASSERT_EQ(h.layout.floating.size(), 1u);
  EXPECT_EQ(h.layout.floating[0].panels, std::vector<Panel>{"b"});
  h.frame();
  h.frame();
  ASSERT_TRUE(h.body("b").has_value());
  // Re-dock it: its tab onto the document view's left edge.
  h.frame();
  h.drag(h.tab("b"), {d.x0 + 5, d.y0 + d.height() / 2});
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"b", "doc", Placement<Panel>::split(Zone::Left)}}));
  h.apply();
  EXPECT_TRUE(h.layout.floating.empty());
}

TEST(DockArea, EscapePutsFloatingGroupBack) {
  Harness h;
  h.layout = sample();
  h.layout.floating.push_back(floating({"e"}, 0, {300, 200, 250, 200}));
  h.frame();
  h.frame();
  h.mouse = {306, 213};
  h.frame();
  h.down = true;
  h.frame();
  h.mouse = {330, 250};
  h.frame();
  h.apply();
  EXPECT_EQ(h.layout.floating[0].rect, (Rect{324, 237, 250, 200}));  // moved with the pointer
  h.escape = true;
  h.frame();
  h.apply();
  EXPECT_EQ(h.layout.floating[0].rect, (Rect{300, 200, 250, 200}));
}

TEST(DockArea, ResizeSplitStopsAtLimits) {
  Harness h;
  h.layout = sample();
  h.frame();
  const float gap_x = h.body("a")->x1 + 2;
  // Far left: the first column stops at panel a's minimum width.
  h.drag({gap_x, 300}, {5, 300});
  ASSERT_FALSE(h.all.empty());
  h.apply();
  h.frame();
  EXPECT_NEAR(h.body("a")->width(), 200.0f, 0.01);
  // Far right: it stops at a's maximum width.
  const float gap2 = h.body("a")->x1 + 2;
  h.drag({gap2, 300}, {990, 300});
  h.apply();
  h.frame();
  EXPECT_NEAR(h.body("a")->width(), 400.0f, 0.01);
  // The split keeps its kind: still a ratio.
  EXPECT_EQ(std::get<N::Split>(h.layout.root->kind).size.kind, SplitSize::Kind::Ratio);
}

TEST(DockArea, StackHandleKeepsTheWeightSum) {
  Harness h;
  h.layout = sample();
  h.frame();
  const Bounds c = *h.body("c");
  h.drag({c.x0 + 50, c.y1}, {c.x0 + 50, c.y1 + 40});
  ASSERT_GE(h.all.size(), 2u);
  h.apply();
  const auto& st = std::get<N::Stack>(std::get<N::Split>(std::get<N::Split>(h.layout.root->kind).second->kind).second->kind);
  ASSERT_TRUE(st.entries[0].height && st.entries[1].height);
  EXPECT_NEAR(*st.entries[0].height + *st.entries[1].height, 80.0f, 1e-3);  // two default weights of 40
  EXPECT_GT(*st.entries[0].height, 40.0f);
}

TEST(DockArea, PanelMenuEntriesFollowPermissions) {
  Harness h;
  h.layout = sample();
  h.layout.floating.push_back(floating({"pinned"}, 0, {500, 400, 300, 200}));
  h.frame();
  h.frame();
  h.click(h.tab("a"), /*right=*/true);
  h.frame();
  std::vector<std::string> entries;
  for (const auto& s : h.shapes)
    if (s.kind == gui::Shape::Kind::MenuEntry) entries.push_back(s.text);
  EXPECT_EQ(entries, (std::vector<std::string>{"Float panel", "Move to group", "Close panel"}));
  // The submenu lists the panels that share, never the panel itself nor the document view.
  h.mouse = h.text("Move to group", gui::Shape::Kind::MenuEntry)->rect.center();
  for (int i = 0; i < 20; ++i) h.frame();
  std::set<std::string> listed;
  for (const auto& s : h.shapes)
    if (s.kind == gui::Shape::Kind::MenuEntry) listed.insert(s.text);
  EXPECT_EQ(listed, (std::set<std::string>{"Float panel", "Move to group", "Close panel", "b", "c", "d", "pinned"}));
  // Choosing one joins its group as the last tab.
  h.click(h.text("c", gui::Shape::Kind::MenuEntry)->rect.center());
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Move{"a", "c", Placement<Panel>::tab()}}));
  h.apply();
  // A panel that cannot float has no "Float panel".
  h.frame();
  h.click(h.tab("pinned"), /*right=*/true);
  h.frame();
  entries.clear();
  for (const auto& s : h.shapes)
    if (s.kind == gui::Shape::Kind::MenuEntry) entries.push_back(s.text);
  EXPECT_EQ(entries, (std::vector<std::string>{"Move to group", "Close panel"}));
  h.click(h.text("Close panel", gui::Shape::Kind::MenuEntry)->rect.center());
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Close{"pinned"}}));
  h.apply();
  EXPECT_TRUE(h.layout.floating.empty());
}

TEST(DockArea, FloatPanelFromMenuKeepsInsideScreen) {
  Harness h;
  h.layout = layout(tabs({"a", "b"}));
  h.frame();
  h.click(h.tab("a"), /*right=*/true);
  h.frame();
  h.click(h.text("Float panel", gui::Shape::Kind::MenuEntry)->rect.center());
  ASSERT_EQ(h.all.size(), 1u);
  // The group spans the screen: the floated rectangle keeps its size at the corner.
  EXPECT_EQ(h.all[0], (A{A::Float{"a", Rect{0, 0, 1000, 700}}}));
}

TEST(DockArea, RefusedFramesDrawNothing) {
  Harness h;
  h.layout = layout(hsplit(tabs({"a"}), tabs({"a"})));
  Out out = h.frame();
  EXPECT_EQ(out.error, DockError::DuplicatePanel);
  EXPECT_TRUE(h.shapes.empty());
  h.layout = sample();
  h.style.header_height = 0;
  out = h.frame();
  EXPECT_EQ(out.error, DockError::InvalidGeometry);
  EXPECT_TRUE(out.actions.empty());
}

TEST(DockArea, EmptyLayoutDrawsNothing) {
  Harness h;
  Out out = h.frame();
  EXPECT_FALSE(out.error);
  EXPECT_TRUE(out.actions.empty());
  EXPECT_TRUE(h.shapes.empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

TEST(DockArea, CollapseButtonTogglesStackEntry) {
  Harness h;
  h.layout = sample();
  h.frame();
  // The button sits at the right end of c's header.
  const Bounds c = *h.body("c");
  h.click({c.x1 - 9, c.y0 - 13});
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::SetStackOpen{"c", false}}));
  h.apply();
  h.frame();
  EXPECT_FALSE(h.body("c").has_value());
  ASSERT_TRUE(h.body("d").has_value());
  EXPECT_NE(h.text("+"), nullptr);
}

TEST(DockArea, OverflowListActivatesHiddenTab) {
  Harness h;
  std::vector<Panel> many;
  for (int i = 0; i < 30; ++i) many.push_back("panel number " + std::to_string(i));
  h.layout = layout(tabs(many));
  h.frame();
  EXPECT_EQ(h.text("panel number 29"), nullptr);  // not shown in the strip
  const gui::Shape* dots = h.text("...");
  ASSERT_NE(dots, nullptr);
  h.click(dots->rect.center());
  h.frame();
  const gui::Shape* entry = h.text("panel number 29", gui::Shape::Kind::MenuEntry);
  ASSERT_NE(entry, nullptr);
  h.click(entry->rect.center());
  ASSERT_EQ(h.all.size(), 1u);
  EXPECT_EQ(h.all[0], (A{A::Activate{"panel number 29"}}));
}

TEST(DockArea, FocusedHandleMovesByArrowKeys) {
  Harness h;
  h.layout = sample();
  h.frame();
  const float gap_x = h.body("a")->x1 + 2;
  h.click({gap_x, 300});  // a press gives the handle the keyboard focus
  h.apply();
  ImGui::GetIO().KeysDown[300] = true;  // Left
  h.frame();
  ImGui::GetIO().KeysDown[300] = false;
  h.frame();
  ASSERT_EQ(h.all.size(), 1u);
  h.frame();
  EXPECT_NEAR(h.body("a")->x1, gap_x - 2 - 8, 0.01);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

TEST(DockArea, CornerGripResizesFloatingGroupWithinLimits) {
  Harness h;
  h.layout = sample();
  h.layout.floating.push_back(floating({"e"}, 0, {300, 200, 250, 200}));
  h.frame();
  h.frame();
  h.drag({545, 395}, {595, 445});
  ASSERT_FALSE(h.all.empty());
  h.apply();
  EXPECT_EQ(h.layout.floating[0].rect, (Rect{300, 200, 300, 250}));
  // Not below the group's minimum (40 wide, header + 20 tall at least).
  h.frame();
  h.drag({595, 445}, {100, 100});
  h.apply();
  EXPECT_EQ(h.layout.floating[0].rect, (Rect{300, 200, 40, 66}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

TEST(DockArea, AreaIsRoundedToThirtySecondsOfAPoint) {
  for (auto [x, expected] : {std::pair{10.01f, 10.0f}, std::pair{10.02f, 10.03125f}}) {
    Harness h;
    h.layout = layout(tabs({"doc"}));
    h.origin = Vec2{x, 0};
    h.frame();
    ASSERT_TRUE(h.body("doc").has_value());
    EXPECT_FLOAT_EQ(h.body("doc")->x0, expected) << x;
  }
}

TEST(DockArea, RaiseActivatesFloatingPanel) {
  Harness h;
  h.layout = sample();
  h.layout.floating.push_back(floating({"e", "f"}, 0, {300, 200, 250, 200}));
  h.frame();
  h.raise = Panel("f");
  const Out out = h.frame();
  EXPECT_EQ(out.activated, Panel("f"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing
