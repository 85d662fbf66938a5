// The view cube's parts and clicks, its menus and the UCS icon's menu, in
// headless frames of the application.
#include "ui/canvas/viewcube.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui::viewcube {
namespace {
namespace KAVREL_UNITY_ID {

// Checks the view cube first as plain geometry, then through clicks in a running headless
// application. cube_layout places the parts from the canvas rectangle alone and part_at names the
// part under a point. The later tests aim at those same positions through the Cube fixture and
// read the result from the view centre, the command history, the selection and the ui_state flags.
TEST(ViewCube, PartsWithTheirEdges) {
  const CubeLayout c = cube_layout({{0, 0}, {1000, 700}});
  EXPECT_EQ(c.centre, (ScreenPt{908, 82}));
  const ScreenPt o = c.centre;
  // Offsets are from the cube's centre. The ring takes distances 48 to 68, both ends included.
  // Home's inner corner at (-46, -46) is about 65 away, inside that band, so home has to be tested
  // before the ring.
  const std::pair<ScreenPt, CubePart> cases[] = {
      {o, CubePart::Face},
      {{o.x + 22, o.y + 22}, CubePart::Face},                   // the face's corner
      {{o.x + 48, o.y}, CubePart::Compass},                     // inner edge of the ring band
      {{o.x, o.y - 68}, CubePart::Compass},                     // outer edge
      {{o.x + 30, o.y}, CubePart::None},                        // between face and ring
      {{o.x + 67, o.y + 67}, CubePart::None},                   // a corner of the area
      {{o.x - 56, o.y - 56}, CubePart::Home},
      {{o.x - 46, o.y - 46}, CubePart::Home},                   // home's inner corner inside the ring band
      {{o.x - 66, o.y - 66}, CubePart::Home},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(part_at(c, p), want) << p.x - o.x << "," << p.y - o.y;
  EXPECT_FLOAT_EQ(c.label.min.y, o.y + 76);
  EXPECT_EQ(ucs_origin({{0, 0}, {1000, 700}}), (ScreenPt{36, 666}));
}

struct Cube {
  HeadlessApp h;
  Cube() {
    (void)h.app.session.add_entity(doc::Line{{0, 0, 0}, {1000, 1000, 0}});
    // canvas() dereferences canvas_rect, so frames must have run before a test asks for a
    // position.
    h.frames(2);
  }
  ScreenRect canvas() const { return *h.app.canvas.canvas_rect; }
  CubeLayout cube() const { return cube_layout(canvas()); }
  // Runs four frames after the release, so a menu opened by the click is already recorded when
  // click_widget looks for its entry.
  void click(ScreenPt p, int button = 0) {
    h.layer.push(InputEvent::pointer_move(p.x, p.y));
    h.layer.push(InputEvent::pointer_button(button, true, p.x, p.y));
    h.layer.push(InputEvent::pointer_button(button, false, p.x, p.y));
    h.frames(4);
  }
  bool click_widget(std::string_view label) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label != label) continue;
      click({w.x + w.width / 2, w.y + w.height / 2});
      // Leaves the loop at once, as the frames run by click record the widgets anew.
      return true;
    }
    return false;
  }
  geom::Vec2 view_centre() const { return h.app.session.state()->view().center; }
  bool echoed(std::string_view line) const {
    // Matches a whole line anywhere in the session's history, not just the latest one.
    return std::ranges::find(h.app.session.history, line) != h.app.session.history.end();
  }
};

constexpr std::string_view kRotation =
    "ViewCube: rotating the view needs a view twist, which the 2D plan view doesn't support yet.";

TEST(ViewCube, FaceAndHomeZoomToExtentsAndTheRingExplains) {
  for (const bool home : {false, true}) {
    Cube t;
    const geom::Vec2 before = t.view_centre();
    const CubeLayout c = t.cube();
    t.click(home ? ScreenPt{c.centre.x - 47, c.centre.y - 47} : c.centre);
    // The view ZOOM E gives (the drawing kept clear of the cube itself).
    const geom::Vec2 clicked = t.view_centre();
    ASSERT_TRUE(t.h.app.session.zoom_extents());
    EXPECT_NEAR(clicked.x, t.view_centre().x, 1e-6) << home;
    EXPECT_NEAR(clicked.y, t.view_centre().y, 1e-6) << home;
    EXPECT_NE(t.view_centre().x, before.x);
    EXPECT_FALSE(t.echoed(kRotation)) << "home wins over the ring band";
  }
  Cube t;
  const geom::Vec2 before = t.view_centre();
  // 58 is the middle of the ring's 48 to 68 band.
  t.click({t.cube().centre.x + 58, t.cube().centre.y});
  EXPECT_TRUE(t.echoed(kRotation));
  EXPECT_EQ(t.view_centre().x, before.x);
  // Counted after the ring's message, so one more line would come from the click in the gap.
  const std::size_t lines = t.h.app.session.history.size();
  t.click({t.cube().centre.x + 30, t.cube().centre.y});
  EXPECT_EQ(t.h.app.session.history.size(), lines) << "between the parts nothing happens";
  EXPECT_TRUE(t.h.app.session.selection().empty()) << "the canvas leaves clicks on the cube alone";
}

TEST(ViewCube, MenusHideTheOrnaments) {
  Cube t;
  t.click(t.cube().centre, 1);
  ASSERT_TRUE(t.click_widget("Hide ViewCube")) << "the face's right-click opens the cube's menu";
  EXPECT_FALSE(t.h.app.ui_state.show_viewcube);
  EXPECT_TRUE(t.h.app.ui_state.show_ucs_icon);

  // A fresh application, so the other ornament's flag still has its starting value.
  Cube u;
  const CubeLayout c = u.cube();
  u.click(c.label.center());
  ASSERT_TRUE(u.click_widget("Hide UCS Icon"));
  EXPECT_FALSE(u.h.app.ui_state.show_ucs_icon);
  EXPECT_TRUE(u.h.app.ui_state.show_viewcube);

  Cube w;
  const ScreenPt o = ucs_origin(w.canvas());
  w.click({o.x, o.y - 40});
  ASSERT_TRUE(w.click_widget("Hide UCS Icon"));
  EXPECT_FALSE(w.h.app.ui_state.show_ucs_icon);
  // Hidden, the cube no longer takes the clicks.
  (void)w.h.app.run("ui.toggle.viewcube", JsonValue(JsonObject{{"on", false}}));
  const std::size_t lines = w.h.app.session.history.size();
  // cube() needs just the canvas rectangle, so it still gives the ring's place while the cube is
  // hidden.
  w.click({w.cube().centre.x + 58, w.cube().centre.y});
  EXPECT_FALSE(w.echoed(kRotation));
  EXPECT_GE(w.h.app.session.history.size(), lines);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::viewcube
