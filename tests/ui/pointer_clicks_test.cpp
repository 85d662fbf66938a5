// Clicks and pointer moves sent through the control channel reach the canvas
// and the running command where a user's would: at the drawing point shown
// under that pixel.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "headless_app.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/control/control.hpp"

namespace kavrel::ui::control {
namespace {
namespace KAVREL_UNITY_ID {

JsonValue call(HeadlessApp& h, std::string_view method, JsonValue params = JsonObject{}) {
  return std::get<JsonValue>(handle(h.app, h.shell, method, params));
}

// The pixel where the drawing point is shown, from what the window reports:
// its canvas rectangle and its view.
std::pair<double, double> pixel_of(HeadlessApp& h, double wx, double wy) {
  const JsonValue r = *call(h, "ui.inspect").find("result");
  const JsonArray& rect = *r.find("canvasRect")->if_array();
  const JsonValue& view = *r.find("view");
  const JsonArray& c = *view.find("center")->if_array();
  const double x = *rect[0].as_f64(), y = *rect[1].as_f64(), w = *rect[2].as_f64(), hh = *rect[3].as_f64();
  const double s = hh / *view.find("height")->as_f64();
  return {x + w / 2 + (wx - *c[0].as_f64()) * s, y + hh / 2 - (wy - *c[1].as_f64()) * s};
}

std::string prompt(HeadlessApp& h) {
  return std::string(*call(h, "cmdline.state").find("result")->find("prompt")->as_string());
}

TEST(PointerClicks, ClickOnTheCanvasPicksForTheRunningCommand) {
  HeadlessApp h;
  ASSERT_TRUE(h.app.run("line", *parse_json(R"({"points": [[0, 0], [10, 0]]})")));
  ASSERT_TRUE(h.app.run("zoom", *parse_json(R"({"mode": "window", "p1": [-5, -5], "p2": [15, 5]})")));
  h.frames(3);
  call(h, "cmdline.input", JsonObject{{"text", "erase"}});
  h.frames(2);
  const auto [x, y] = pixel_of(h, 4, 0);
  EXPECT_EQ(call(h, "ui.click", JsonObject{{"x", x}, {"y", y}}), ok(nullptr));
  h.frames(6);
  call(h, "cmdline.input", JsonObject{{"text", ""}});
  h.frames(2);
  EXPECT_TRUE(h.app.session.drawing()->model->empty()) << prompt(h);
}

// The toolkit keeps whole points; a pixel named to a fraction is still the
// drawing point "ui.pointer" names for it, zoomed in so far that a fraction
// of a point is a visible distance.
TEST(PointerClicks, MoveAndPointerAtAFractionalPixelAgree) {
  HeadlessApp h;
  ASSERT_TRUE(h.app.run("zoom", *parse_json(R"({"mode": "window", "p1": [0, 0], "p2": [0.01, 0.01]})")));
  h.frames(3);
  const auto [x, y] = pixel_of(h, 0.005, 0.005);
  const double fx = x + 0.6, fy = y + 0.3;
  EXPECT_EQ(call(h, "ui.move", JsonObject{{"x", fx}, {"y", fy}}), ok(nullptr));
  h.frames(3);
  const JsonValue moved = *call(h, "ui.inspect").find("result")->find("cursor");
  const JsonValue named = *call(h, "ui.pointer", JsonObject{{"x", fx}, {"y", fy}, {"space", "window"}, {"action", "move"}})
                               .find("result")
                               ->find("world");
  ASSERT_TRUE(moved.is_array()) << to_json(moved);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(*(*moved.if_array())[i].as_f64(), *(*named.if_array())[i].as_f64(), 1e-9) << to_json(moved) << to_json(named);
  }
  // The pointer the named point queues stays where it was named.
  h.frames(3);
  EXPECT_EQ(to_json(*call(h, "ui.inspect").find("result")->find("cursor")), to_json(named));
}

// Requests of one frame: a zoom, then a point named in window coordinates
// by the view the window reports, before the canvas has drawn the zoom.
TEST(PointerClicks, PointerInWindowCoordinatesFollowsAZoomNotYetDrawn) {
  HeadlessApp h;
  h.frames(3);
  ASSERT_TRUE(h.app.run("zoom", *parse_json(R"({"mode": "window", "p1": [100, 100], "p2": [110, 110]})")));
  const auto [x, y] = pixel_of(h, 104, 107);
  const JsonValue r = call(h, "ui.pointer", JsonObject{{"x", x}, {"y", y}, {"space", "window"}, {"action", "move"}});
  const JsonArray& world = *r.find("result")->find("world")->if_array();
  EXPECT_NEAR(*world[0].as_f64(), 104, 1e-6) << to_json(r);
  EXPECT_NEAR(*world[1].as_f64(), 107, 1e-6) << to_json(r);
  // Its pointer move lands on the same point once drawn.
  h.frames(3);
  const JsonValue shown = *call(h, "ui.inspect").find("result");
  ASSERT_TRUE(shown.find("cursor")->is_array()) << to_json(shown);
  const JsonArray& cursor = *shown.find("cursor")->if_array();
  EXPECT_NEAR(*cursor[0].as_f64(), 104, 1e-6);
  EXPECT_NEAR(*cursor[1].as_f64(), 107, 1e-6);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::control
