// The drawing seen through the control channel: "document.inspect" and
// "drawing.inspect" answer the inspection object, and the entity query
// pages through the current space by type, layer and window.
#include "ui/control/control.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "headless_app.hpp"

namespace kavrel::ui::control {
namespace {
namespace KAVREL_UNITY_ID {

// Sends requests straight to the control handler of a headless application and checks the JSON
// that comes back. A request passes through call, which unwraps an immediate reply and turns any
// other outcome into the string "deferred"; result_of then insists on success and takes out the
// result. The query helper adds the wrapping of the "entities" command around parameters written
// as JSON text. Requests expected to be refused go through call directly, since result_of would
// report them as failures.
JsonValue call(HeadlessApp& h, std::string_view method, JsonValue params) {
  auto r = handle(h.app, h.shell, method, params);
  const JsonValue* v = std::get_if<JsonValue>(&r);
  return v ? *v : JsonValue("deferred");
}

JsonValue result_of(const JsonValue& reply) {
  EXPECT_EQ(reply.find("ok")->as_bool(), true) << to_json(reply);
  const JsonValue* r = reply.find("result");
  return r ? *r : JsonValue(nullptr);
}

JsonValue query(HeadlessApp& h, std::string_view params) {
  return result_of(call(h, "command", JsonObject{{"command", "entities"}, {"params", *parse_json(params)}}));
}

TEST(ControlInspect, DocumentInspectAnswersTheDrawing) {
  HeadlessApp h;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(h.app.session.add_entity(doc::Line{{double(i), 0, 0}, {double(i), 1, 0}}));
  }
  ASSERT_TRUE(h.app.session.add_entity(doc::Circle{{20, 20, 0}, 1}));
  for (const char* method : {"document.inspect", "drawing.inspect"}) {
    // The limit shortens only the entities array; entityCount and counts still cover the whole
    // drawing.
    const JsonValue v = result_of(call(h, method, JsonObject{{"limit", 2}}));
    EXPECT_EQ(v.find("entityCount")->as_u64(), 6u) << method;
    // Circle comes before Line although the lines were added first.
    EXPECT_EQ(to_json(*v.find("counts")), R"({"Circle":1,"Line":5})");
    EXPECT_EQ(v.find("entities")->if_array()->size(), 2u);
  }
  const JsonValue refused = call(h, "document.inspect", JsonObject{{"limit", 1000000}});
  EXPECT_EQ(refused.find("ok")->as_bool(), false);
  // The refusal names `drawing.inspect` even though the request used the other method name.
  EXPECT_EQ(*refused.find("error")->if_string(),
            "invalid parameters for `drawing.inspect`: `limit` must be at most 100000");
}

// "ui.inspect" reports the cursor, the snap and the closing prompt as the
// canvas and the closing flow hold them.
TEST(ControlInspect, UiInspectGivesCursorSnapAndClosePrompt) {
  HeadlessApp h;
  h.frames(2);
  JsonValue v = result_of(call(h, "ui.inspect", nullptr));
  EXPECT_TRUE(v.find("closePrompt")->is_null());
  // The pointer over the canvas: the cursor in drawing units.
  const auto& rect = *h.app.canvas.canvas_rect;
  h.layer.push(InputEvent::pointer_move(std::round(rect.center().x), std::round(rect.center().y)));
  h.frames(2);
  ASSERT_TRUE(h.app.canvas.cursor);
  v = result_of(call(h, "ui.inspect", nullptr));
  EXPECT_EQ(to_json(*v.find("cursor")),
            to_json(JsonArray{h.app.canvas.cursor->x, h.app.canvas.cursor->y}));
  engine::SnapHit hit;
  hit.point = {1.5, -2};
  hit.kind = engine::kSnapMidpoint;
  hit.label = engine::snap_label(engine::kSnapMidpoint);
  // The snap is written directly and no frame runs before the request, so the reply shows exactly
  // this value and not one worked out from the pointer.
  h.app.canvas.snap = hit;
  v = result_of(call(h, "ui.inspect", nullptr));
  EXPECT_EQ(to_json(*v.find("snap")), R"({"mode":"Midpoint","point":[1.5,-2.0]})");
  // An unsaved change and a close: the prompt names the drawing.
  ASSERT_TRUE(h.app.session.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}}));
  h.app.request_close();
  h.frames(2);
  v = result_of(call(h, "ui.inspect", nullptr));
  ASSERT_TRUE(v.find("closePrompt")->is_string()) << to_json(v);
  // The prompt carries the title of the open drawing, not a fixed text.
  EXPECT_EQ(*v.find("closePrompt")->if_string(), h.app.session.state()->title);
}

TEST(ControlInspect, EntityPagesByTypeLayerAndWindow) {
  HeadlessApp h;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(h.app.session.add_entity(doc::Line{{double(i), 0, 0}, {double(i), 1, 0}}));
  }
  ASSERT_TRUE(h.app.session.add_entity(doc::Circle{{20, 20, 0}, 1}));
  // The type matches regardless of case. Of five lines, offset 3 leaves two, which the limit of 2
  // allows; count stays at 5 because it is taken before paging.
  JsonValue v = query(h, R"({"type": "LINE", "limit": 2, "offset": 3})");
  EXPECT_EQ(v.find("count")->as_u64(), 5u);
  EXPECT_EQ(v.find("returned")->as_u64(), 2u);
  EXPECT_EQ(v.find("offset")->as_u64(), 3u);
  // The circle spans 19 to 21 on both axes, so it lies fully inside even though it touches the
  // window's lower edges.
  v = query(h, R"({"window": [[19, 19], [22, 22]], "crossing": false})");
  ASSERT_EQ(v.find("count")->as_u64(), 1u);
  EXPECT_EQ(*v.find("entities")->if_array()->front().find("type")->if_string(), "Circle");
  // Without "crossing", partial overlap is enough: the thin window cuts through the lines at x 1
  // and x 2 and contains neither.
  v = query(h, R"({"window": [[0.5, 0.5], [2.5, 0.6]]})");
  EXPECT_EQ(v.find("count")->as_u64(), 2u);
  // An unknown layer is an empty result, not an error.
  v = query(h, R"({"layer": "NOSUCH"})");
  EXPECT_EQ(v.find("count")->as_u64(), 0u);
  const JsonValue bad = call(h, "command", JsonObject{{"command", "entities"}, {"params", JsonObject{{"limit", -1}}}});
  EXPECT_EQ(bad.find("ok")->as_bool(), false);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::control
