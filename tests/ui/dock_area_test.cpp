// The window's dock area hosted by the application: the panels appear in
// their places with translated titles, a stored workspace that breaks the
// rules is replaced, and a drag changes the workspace through the requests.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "headless_app.hpp"
#include "ui/app/dock_workspace.hpp"
#include "velko/gui.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

struct Recorded {
  Recorded() { velko::gui::record_shapes(&shapes); }
  ~Recorded() { velko::gui::record_shapes(nullptr); }
  const velko::gui::Shape* text(std::string_view t) const {
    for (const auto& s : shapes)
      if (s.kind == velko::gui::Shape::Kind::Text && s.text == t) return &s;
    return nullptr;
  }
  std::vector<velko::gui::Shape> shapes;
};

// The one frame's shapes.
void frame(HeadlessApp& h, Recorded& r) {
  r.shapes.clear();
  h.frames(1);
}

const ImGuiWindow* window_named(std::string_view part) {
  for (const ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
  return nullptr;
}

TEST(DockHosting, PanelsAppearInTheirAreas) {
  HeadlessApp h;
  Recorded r;
  h.frames(2);
  frame(h, r);
  const auto* tools = r.text("Tool Sets");
  const auto* layers = r.text("Layers");
  const auto* props = r.text("Properties");
  ASSERT_TRUE(tools && layers && props);
  EXPECT_EQ(r.text("Drawing"), nullptr);  // the document view has no tab
  // Tool Sets in the 220-point left column, the palettes in the 300-point right one.
  EXPECT_LT(tools->rect.x1, 220);
  EXPECT_GT(layers->rect.x0, 1000 - 300);
  EXPECT_LT(layers->rect.y0, props->rect.y0);
  // The canvas sits in the middle column.
  const ImGuiWindow* canvas = window_named("canvas-area");
  ASSERT_NE(canvas, nullptr);
  EXPECT_GE(canvas->Pos.x, 224);
  EXPECT_LE(canvas->Pos.x + canvas->Size.x, 1000 - 300 - 4 + 0.5f);
}

// The document view's panel and the view's window have no fill of their
// own: the view's window covers the whole panel, and the canvas paints all
// of it with its opaque background, in either theme.
TEST(DockHosting, DocumentViewCoversItsPanelOpaquely) {
  for (const ThemePref theme : {ThemePref::Dark, ThemePref::Light}) {
    SCOPED_TRACE(theme == ThemePref::Dark ? "dark" : "light");
    HeadlessApp h;
    h.app.ui_state.theme = theme;
    h.frames(3);
    const ImGuiWindow* canvas = window_named("canvas-area");
    ASSERT_NE(canvas, nullptr);
    const ImGuiWindow* panel = canvas->ParentWindow;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(canvas->Pos.x, panel->Pos.x);
    EXPECT_EQ(canvas->Pos.y, panel->Pos.y);
    EXPECT_EQ(canvas->Size.x, panel->Size.x);
    EXPECT_EQ(canvas->Size.y, panel->Size.y);
    // A filled rectangle is four vertices from its top-left corner round.
    const ImDrawList& painted = *canvas->DrawList;
    bool covered = false;
    for (int i = 0; i + 3 < painted.VtxBuffer.Size && !covered; ++i) {
      const ImDrawVert* v = &painted.VtxBuffer[i];
      covered = v[0].pos.x == canvas->Pos.x && v[0].pos.y == canvas->Pos.y &&
                v[2].pos.x == canvas->Pos.x + canvas->Size.x && v[2].pos.y == canvas->Pos.y + canvas->Size.y &&
                (v[0].col & IM_COL32_A_MASK) == IM_COL32_A_MASK && v[1].col == v[0].col && v[2].col == v[0].col &&
                v[3].col == v[0].col;
    }
    EXPECT_TRUE(covered);
  }
}

// The opaque fills of `colour` that this frame's draw data lays under the
// point, their clip rectangles honoured (a rectangle is two triangles, and
// the point is on at most one of them away from their shared diagonal).
int grounds_under(float x, float y, ImU32 colour) {
  const ImDrawData* dd = ImGui::GetDrawData();
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  const auto side = [](ImVec2 a, ImVec2 b, float px, float py) { return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x); };
  int n = 0;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImDrawList& dl = *dd->CmdLists[l];
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
      if (cmd.UserCallback || x < cmd.ClipRect.x || y < cmd.ClipRect.y || x >= cmd.ClipRect.z || y >= cmd.ClipRect.w) {
        continue;
      }
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3];
        bool plain = true;
        for (int k = 0; k < 3; ++k) {
          v[k] = &dl.VtxBuffer[cmd.VtxOffset + dl.IdxBuffer[cmd.IdxOffset + i + k]];
          plain = plain && v[k]->col == colour && v[k]->uv.x == white.x && v[k]->uv.y == white.y;
        }
        if (!plain) continue;
        const float e0 = side(v[0]->pos, v[1]->pos, x, y), e1 = side(v[1]->pos, v[2]->pos, x, y),
                    e2 = side(v[2]->pos, v[0]->pos, x, y);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) ++n;
      }
    }
  }
  return n;
}

// A palette stands on the panel's ground, docked or floating, in either
// theme; with every panel docked it is laid once under every point of its
// body (a second layer of the same colour is the same pixels again, at a
// software GPU's cost).
TEST(DockHosting, PalettesStandOnThePanelGroundLaidOnce) {
  for (const ThemePref theme : {ThemePref::Dark, ThemePref::Light}) {
    for (const bool floating : {false, true}) {
      SCOPED_TRACE(std::string(theme == ThemePref::Dark ? "dark" : "light") + (floating ? ", floating" : ", docked"));
      HeadlessApp h;
      h.app.ui_state.theme = theme;
      for (const char* panel : {"quickCalc", "externalReferences"}) {
        ASSERT_TRUE(docking::command(h.app.ui_state, /*reset=*/false,
                                     JsonValue(JsonObject{{"operation", "open"}, {"panel", panel}})));
      }
      if (floating) {
        ASSERT_TRUE(docking::command(h.app.ui_state, /*reset=*/false,
                                     *parse_json(R"({"operation": "float", "panel": "layers", "rect": [300, 200, 300, 250]})")));
      }
      h.frames(3);
      const ImU32 ground = ImGui::GetColorU32(ImGuiCol_ChildBg);
      ASSERT_TRUE(docking::on_panel_ground(ground));
      int bodies = 0;
      for (const char* body : {"dock-layers", "dock-properties", "dock-quickcalc", "dock-xrefs"}) {
        const ImGuiWindow* w = window_named(body);
        if (w == nullptr) continue;
        ++bodies;
        // Away from the body's edges, where its panel's outline lies.
        for (float fy = 0.05f; fy < 0.97f; fy += 0.1f) {
          for (float fx = 0.05f; fx < 0.97f; fx += 0.1f) {
            const float x = w->Pos.x + 2.3f + fx * (w->Size.x - 4.6f), y = w->Pos.y + 2.7f + fy * (w->Size.y - 5.4f);
            const int laid = grounds_under(x, y, ground);
            ASSERT_GE(laid, 1) << body << " at " << x << ", " << y;
            // With a floating group the host keeps its own ground under the
            // docked panels' fills.
            if (!floating) {
              ASSERT_EQ(laid, 1) << body << " at " << x << ", " << y;
            }
          }
        }
      }
      EXPECT_EQ(bodies, 4);
    }
  }
}

TEST(DockHosting, TitlesFollowTheLanguage) {
  const std::string_view layers = i18n::tr("uk", "Layers");
  ASSERT_NE(layers, "Layers");
  HeadlessApp h;
  h.app.ui_state.interface_language = *i18n::Preference::parse("uk");
  Recorded r;
  h.frames(2);
  frame(h, r);
  EXPECT_NE(r.text(layers), nullptr);
}

TEST(DockHosting, BrokenWorkspaceIsReplaced) {
  HeadlessApp h;
  h.app.ui_state.docking.layout.root.reset();
  h.frames(1);
  EXPECT_EQ(h.app.ui_state.docking, docking::Workspace::default_workspace());
  EXPECT_EQ(h.app.status.text,
            "Panel layout could not be restored: The panel layout must contain its document view and bounded hidden "
            "panels");
}

TEST(DockHosting, PaletteToggleClosesAndRestoresPanels) {
  HeadlessApp h;
  h.frames(1);
  h.app.ui_state.show_palettes = false;
  h.frames(1);
  EXPECT_FALSE(h.app.ui_state.docking.layout.contains(Panel::Layers));
  ASSERT_EQ(h.app.ui_state.docking.hidden.size(), 2u);
  h.app.ui_state.show_palettes = true;
  h.frames(1);
  EXPECT_EQ(h.app.ui_state.docking, docking::Workspace::default_workspace());
}

TEST(DockHosting, DraggedTabMovesThePanel) {
  HeadlessApp h;
  Recorded r;
  h.frames(2);
  frame(h, r);
  const auto* layers = r.text("Layers");
  ASSERT_NE(layers, nullptr);
  const velko::Vec2 from = layers->rect.center();
  const ImGuiWindow* canvas = window_named("canvas-area");
  ASSERT_NE(canvas, nullptr);
  // Onto the document view near its left edge: a split left of it.
  const float tx = canvas->Pos.x + 10, ty = canvas->Pos.y + canvas->Size.y / 2;
  auto& app = h.app;
  app.queue_input(InputEvent::pointer_move(from.x, from.y));
  app.queue_input(InputEvent::pointer_button(0, true, from.x, from.y));
  app.queue_input(InputEvent::pointer_move(from.x - 20, from.y + 5));
  app.queue_input(InputEvent::pointer_move((from.x + tx) / 2, (from.y + ty) / 2));
  app.queue_input(InputEvent::pointer_move(tx, ty));
  app.queue_input(InputEvent::pointer_button(0, false, tx, ty));
  h.frames(12);
  auto loc = app.ui_state.docking.layout.location(Panel::Layers);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->anchor, Panel::Canvas);
  EXPECT_EQ(loc->placement, velko::Placement<Panel>::split(velko::Zone::Left));
  EXPECT_TRUE(app.ui_state.docking.validate());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

TEST(DockHosting, TabsJoinTheElementList) {
  HeadlessApp h;
  h.frames(2);
  std::vector<std::string> tabs;
  for (const auto& w : control::widgets())
    if (w.role == "tab") tabs.push_back(w.label);
  for (const char* t : {"Tool Sets", "Layers", "Properties"})
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), t), tabs.end()) << t;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
