// The Point Style window pressed headless: each figure, the size in its two
// modes, and the figures drawn.
#include "ui/managers/point_style.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/format.h>

#include <string>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/managers.hpp"
#include "window_driver.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Opens the window with the command itself, and the two frames let its controls be drawn before a
// test looks them up. The sizes and modes are read back from the drawing's header, so the checks
// see what was stored, not just what the window shows.
struct PointStyle : WindowDriver {
  PointStyle() {
    EXPECT_TRUE(h.app.run("ddptype", nullptr));
    h.frames(2);
  }
  managers::PointStyleValues values() { return managers::point_style_values(*h.app.session.drawing()->header); }
  // No test here expects -1000, so falling back to it fails a comparison instead of passing for a
  // real size.
  double pdsize() { return h.app.session.drawing()->header->f64("PDSIZE", -1000); }
  void set_size(double size) {
    // The current mode is sent along so that only the size changes. A failed assertion returns
    // from this helper only; the calling test goes on.
    ASSERT_TRUE(h.app.run("ddptype", JsonObject{{"pdmode", values().mode}, {"pdsize", size}}));
    h.frames(2);
  }
};

TEST(PointStyleWindow, EachFigureIsPickedAndTheCurrentOneSendsNothing) {
  PointStyle d;
  ASSERT_TRUE(d.find("Point Style", "window"));
  for (std::int64_t mode : managers::kPointModes) {
    ASSERT_TRUE(d.press(fmt::format("PDMODE {}", mode), "button")) << mode;
    EXPECT_EQ(d.values().mode, mode);
    EXPECT_EQ(d.find(fmt::format("PDMODE {}", mode), "button")->selected, true) << mode;
  }
  const std::size_t depth = d.h.app.session.state()->undo.size();
  // Relies on the loop having left 100 as the current mode: the press then changes nothing, and
  // the undo depth stays the same.
  ASSERT_TRUE(d.press("PDMODE 100", "button"));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), depth);
}

TEST(PointStyleWindow, SizeModesAndTheShownSize) {
  PointStyle d;
  // The sign holds the mode: negative is relative to the screen, positive is absolute units. A
  // stored 0 is shown as a relative 5, and picking a figure writes that shown size out as -5.
  d.set_size(0);
  EXPECT_TRUE(d.find("5", "field"));
  EXPECT_EQ(d.find("Set Size Relative to Screen", "checkbox")->selected, true);
  ASSERT_TRUE(d.press("PDMODE 3", "button"));
  EXPECT_EQ(d.pdsize(), -5.0);

  d.set_size(-10);
  EXPECT_TRUE(d.find("10", "field"));
  // Switching modes keeps the magnitude and flips the sign: -10 becomes 10, then -10 again.
  ASSERT_TRUE(d.press("Set Size in Absolute Units", "checkbox"));
  EXPECT_EQ(d.pdsize(), 10.0);
  ASSERT_TRUE(d.press("Set Size Relative to Screen", "checkbox"));
  EXPECT_EQ(d.pdsize(), -10.0);

  d.set_size(2.5);
  EXPECT_TRUE(d.find("2.5", "field"));
  // A typed size is one request when the field is left; zero is ignored.
  const std::size_t depth = d.h.app.session.state()->undo.size();
  d.type_into(*d.find("2.5", "field"), "7.25");
  EXPECT_EQ(d.pdsize(), 7.25);
  EXPECT_EQ(d.h.app.session.state()->undo.size(), depth + 1);
  // The field is found by the text it shows, so after the first edit it has to be looked up as
  // 7.25.
  d.type_into(*d.find("7.25", "field"), "0");
  EXPECT_EQ(d.pdsize(), 7.25);
}

TEST(PointStyleWindow, RequestCarriesBothKeys) {
  EXPECT_EQ(to_json(managers::point_style_request(34, 5, true)), R"({"pdmode":34,"pdsize":-5.0})");
  EXPECT_EQ(to_json(managers::point_style_request(0, 2.5, false)), R"({"pdmode":0,"pdsize":2.5})");
  // JSON has no infinity, so the size is written as null while the key stays.
  EXPECT_EQ(to_json(managers::point_style_request(0, INFINITY, false)), R"({"pdmode":0,"pdsize":null})");
}

// Figures by what they add to a draw list: nothing for 1, a filled dot for
// 0, lines for 2 to 4, a circle for bit 32 and a square for bit 64.
TEST(PointStyleWindow, FiguresDrawTheirParts) {
  HeadlessApp h;
  // Counts the vertices one figure adds. The count before is taken after Begin, so the window's
  // own background and title are left out; each call is a complete frame of its own.
  auto vertices = [](std::int64_t mode) {
    ImGui::NewFrame();
    ImGui::Begin("figures");
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const int before = dl.VtxBuffer.Size;
    managers::draw_point(dl, mode, 1.5f, theme::Rgba{255, 255, 255, 255}, ImVec2(50, 50), 9.0f);
    const int added = dl.VtxBuffer.Size - before;
    ImGui::End();
    ImGui::Render();
    return added;
  };
  EXPECT_EQ(vertices(1), 0);
  EXPECT_GT(vertices(0), 0);
  EXPECT_EQ(vertices(2), vertices(3));
  EXPECT_LT(vertices(4), vertices(2));
  // Mode 1 draws nothing, so 33 is the bare circle. 32 is the circle with the dot of 0; taking the
  // dot away must leave the same count.
  EXPECT_EQ(vertices(33), vertices(32) - vertices(0) + vertices(1));
  EXPECT_EQ(vertices(34), vertices(33) + vertices(2));
  // 99 is 3 + 32 + 64, so its count is the figure of 3 plus the bare circle (33) and the bare
  // square (65).
  EXPECT_EQ(vertices(99), vertices(3) + vertices(33) + vertices(65));
  EXPECT_EQ(vertices(97), vertices(33) + vertices(65));
  EXPECT_EQ(vertices(96), vertices(97) + vertices(0));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
