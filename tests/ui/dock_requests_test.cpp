// The dock requests: "ui.dock" with an action or an operation, and
// "ui.dock.reset"; the workspace and the panel flags change together or not at all.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "ui/app/dock_workspace.hpp"
#include "ui/app/ui_state.hpp"

namespace kavrel::ui::docking {
namespace {
namespace KAVREL_UNITY_ID {

// Sends the text through the JSON reader to the request handler. Text that does not parse is
// recorded as a failure and goes on as null, which the handler refuses with "operation is
// required", so the caller still gets a result to look at.
std::expected<JsonValue, std::string> dock(UiState& s, std::string_view args) {
  auto v = parse_json(args);
  EXPECT_TRUE(v) << args;
  return command(s, /*reset=*/false, v ? *v : JsonValue(nullptr));
}

// Each case gives one request and the exact text it must fail with. The cases also fix the order
// of the checks: an unknown operation without a panel reports the panel, and only with a valid
// panel does it report the operation.
TEST(DockRequests, ArgumentErrors) {
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {"null", "operation is required"},
      {"[]", "operation is required"},
      {"{}", "operation is required"},
      {R"({"panel": "layers"})", "operation is required"},
      {R"({"operation": "explode"})", "panel is required"},
      {R"({"operation": "explode", "panel": "layers"})",
       "operation must be open, close, activate, float, move, moveFloating, resizeSplit, setStackOpen or resizeStack"},
      {R"({"operation": "close", "panel": "Layers"})", "Unknown panel: Layers"},
      {R"({"operation": "close", "panel": "canvas"})", "this panel does not allow the requested docking operation"},
      {R"({"operation": "move", "panel": "layers"})", "target is required"},
      {R"({"operation": "move", "panel": "layers", "target": "canvas", "zone": "Left"})",
       "zone must be center, left, right, top or bottom"},
      {R"({"operation": "move", "panel": "layers", "target": "canvas", "zone": "left", "before": null})",
       "before only applies to a center move"},
      {R"({"operation": "move", "panel": "layers", "target": "properties", "before": 3})",
       "before must be a panel ID or null"},
      {R"({"operation": "move", "panel": "layers", "target": "canvas"})",
       "this panel does not allow the requested docking operation"},
      {R"({"operation": "float", "panel": "layers", "rect": [1, 2, 3]})", "rect must be [x,y,width,height]"},
      {R"({"operation": "float", "panel": "layers", "rect": [1, 2, 3, 2000000]})",
       "rect values must be finite and bounded"},
      {R"({"operation": "resizeStack", "panel": "layers"})", "height is required"},
      {R"({"operation": "resizeStack", "panel": "layers", "height": -1})", "height must be finite and bounded"},
      {R"({"operation": "setStackOpen", "panel": "layers", "open": 1})", "open must be a boolean"},
      {R"({"operation": "resizeSplit"})", "path is required"},
      {R"({"operation": "resizeSplit", "path": []})", "size is required"},
  };
  for (const Case& c : cases) {
    // Each case starts from its own defaults, so one that changed the state by mistake could not
    // affect the next.
    UiState s = UiState::defaults();
    const UiState before = s;
    auto r = dock(s, c.args);
    // This has to stop the test, because reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error(), c.error) << c.args;
    // Comparing the whole state covers the panel flags as well as the workspace.
    EXPECT_EQ(s, before) << c.args;
  }
}

TEST(DockRequests, OperationsChangeWorkspaceAndReply) {
  UiState s = UiState::defaults();
  // Opening the document view changes nothing but still replies.
  auto r = dock(s, R"({"operation": "open", "panel": "canvas"})");
  ASSERT_TRUE(r) << r.error();
  // The expected reply is built from the workspace as it stands after the request.
  EXPECT_EQ(*r, JsonValue(JsonObject{{"docking", s.docking.to_json()}}));
  ASSERT_TRUE(dock(s, R"({"operation": "move", "panel": "layers", "target": "canvas", "zone": "left"})"));
  // A split of its own, left of the document view.
  std::vector<Panel> order;
  for (const Panel* p : s.docking.layout.panels()) order.push_back(*p);
  // By default the canvas comes before Layers; the move to its left swaps the two and leaves the
  // others in place.
  EXPECT_EQ(order, (std::vector<Panel>{Panel::ToolSets, Panel::Layers, Panel::Canvas, Panel::Properties}));
  // The order alone does not prove a split, since a tab group of Layers and Canvas would list them
  // the same way.
  EXPECT_FALSE(s.docking.layout.same_group(Panel::Layers, Panel::Canvas));
  // A null height is a valid value here, unlike a missing one, which is refused with "height is
  // required".
  ASSERT_TRUE(dock(s, R"({"operation": "resizeStack", "panel": "properties", "height": null})"));
  // This has to come before the MoveFloating action below, which moves the rectangle this request
  // creates.
  ASSERT_TRUE(dock(s, R"({"operation": "float", "panel": "toolSets", "rect": [10, 20, 300, 200]})"));
  EXPECT_EQ(s.docking.layout.floating.size(), 1u);
  // An action in its JSON form takes the same door.
  ASSERT_TRUE(dock(s, R"({"action": {"MoveFloating": {"panel": "toolSets", "rect": [50, 60, 300, 200]}}, "operation": 5})"));
  EXPECT_EQ(s.docking.layout.floating[0].rect, (velko::Rect{50, 60, 300, 200}));
  EXPECT_FALSE(dock(s, R"({"action": {"Explode": {}}})"));
}

TEST(DockRequests, FlagsFollowTheResult) {
  UiState s = UiState::defaults();
  // The palettes' flag covers Layers and Properties together: it stays on after the first is
  // closed and goes off with the second.
  ASSERT_TRUE(dock(s, R"({"operation": "close", "panel": "layers"})"));
  EXPECT_TRUE(s.show_palettes);
  ASSERT_TRUE(dock(s, R"({"operation": "close", "panel": "properties"})"));
  EXPECT_FALSE(s.show_palettes);
  // Opening either palette is enough to turn the shared flag on again.
  ASSERT_TRUE(dock(s, R"({"operation": "open", "panel": "layers"})"));
  EXPECT_TRUE(s.show_palettes);
  EXPECT_TRUE(s.docking.layout.contains(Panel::Layers));
  // A toggle between requests takes effect with the next request.
  s.show_toolsets = false;
  // The request names Layers, yet the tool sets must go: the flag written above is applied to the
  // layout, not overwritten from it.
  ASSERT_TRUE(dock(s, R"({"operation": "activate", "panel": "layers"})"));
  EXPECT_FALSE(s.docking.layout.contains(Panel::ToolSets));
  // Reset replaces any workspace, valid or not, and shows everything.
  s.docking.layout.root.reset();
  s.show_palettes = false;
  // Both flags are off and the layout has no root at this point, so the checks below can pass only
  // if the reset restores all three. The null argument is accepted here, although the same value
  // without reset is an error.
  ASSERT_TRUE(command(s, /*reset=*/true, nullptr));
  EXPECT_EQ(s.docking, Workspace::default_workspace());
  EXPECT_TRUE(s.show_toolsets);
  EXPECT_TRUE(s.show_palettes);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::docking
