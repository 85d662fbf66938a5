// What a frame changes against the one before it: the rectangle the shell
// draws again must hold every pixel whose triangles differ, paint callbacks
// whole, and nothing when nothing changed.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>

#include "ui/platform/frame_damage.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

constexpr float kW = 400, kH = 300;

void paint(const ImDrawList*, const ImDrawCmd*) {}

struct Frames {
  ImGuiContext* ctx = ImGui::CreateContext();
  FrameDamage damage;
  Frames() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kW, kH);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{7}));
  }
  ~Frames() { ImGui::DestroyContext(ctx); }

  // One frame whose window's list `draw` fills; the draw data after it.
  ImDrawData& frame(const std::function<void(ImDrawList&)>& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({kW, kH});
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    draw(*ImGui::GetWindowDrawList());
    ImGui::End();
    ImGui::Render();
    return *ImGui::GetDrawData();
  }
  std::optional<PixelRect> compare(const std::function<void(ImDrawList&)>& draw, bool callbacks_unchanged = false) {
    return damage.compare(frame(draw), callbacks_unchanged, 7);
  }
};

// The list's paint callback as the renderer will call it.
ImDrawCallback painted(const ImDrawData& dd) {
  for (const ImDrawCmd& cmd : dd.CmdLists[0]->CmdBuffer) {
    if (cmd.UserCallback != nullptr && cmd.UserCallback != ImDrawCallback_ResetRenderState) return cmd.UserCallback;
  }
  return nullptr;
}

bool holds(const PixelRect& outer, const PixelRect& inner) {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}
bool meets(const PixelRect& a, const PixelRect& b) {
  return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

void rect(ImDrawList& dl, float x0, float y0, float x1, float y1, ImU32 col) { dl.AddRectFilled({x0, y0}, {x1, y1}, col); }

constexpr ImU32 kRed = IM_COL32(255, 0, 0, 255), kBlue = IM_COL32(0, 0, 255, 255), kGrey = IM_COL32(90, 90, 90, 255);

TEST(FrameDamage, TheFirstFrameIsWholeAndAnUnchangedOneIsNothing) {
  Frames f;
  const auto draw = [](ImDrawList& dl) {
    rect(dl, 10, 10, 50, 50, kRed);
    dl.AddText({60, 60}, kGrey, "caret");
  };
  EXPECT_EQ(f.compare(draw), std::nullopt);
  const auto again = f.compare(draw);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
}

// A change between a common beginning and end of the list: the rectangle
// holds what changed, before and after, and stays clear of the rest.
TEST(FrameDamage, AChangeInTheMiddleOfAListIsItsOwnRectangle) {
  struct Case {
    const char* name;
    std::function<void(ImDrawList&)> middle_before, middle_after;
    PixelRect changed;
  };
  const Case cases[] = {
      {"colour", [](ImDrawList& dl) { rect(dl, 100, 100, 140, 130, kRed); },
       [](ImDrawList& dl) { rect(dl, 100, 100, 140, 130, kBlue); }, {100, 100, 140, 130}},
      {"moved", [](ImDrawList& dl) { rect(dl, 100, 100, 140, 130, kRed); },
       [](ImDrawList& dl) { rect(dl, 150, 100, 190, 130, kRed); }, {100, 100, 190, 130}},
      {"appears", [](ImDrawList&) {}, [](ImDrawList& dl) { rect(dl, 100, 100, 140, 130, kRed); }, {100, 100, 140, 130}},
      {"goes", [](ImDrawList& dl) { rect(dl, 100, 100, 140, 130, kRed); }, [](ImDrawList&) {}, {100, 100, 140, 130}},
      // The same two in the other order: their overlap shows the other one.
      {"order",
       [](ImDrawList& dl) {
         rect(dl, 100, 100, 140, 130, kRed);
         rect(dl, 120, 110, 160, 140, kBlue);
       },
       [](ImDrawList& dl) {
         rect(dl, 120, 110, 160, 140, kBlue);
         rect(dl, 100, 100, 140, 130, kRed);
       },
       {100, 100, 160, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    const auto around = [&](const std::function<void(ImDrawList&)>& middle) {
      return [&](ImDrawList& dl) {
        rect(dl, 0, 0, 40, 40, kGrey);
        middle(dl);
        rect(dl, 300, 250, 390, 290, kGrey);
      };
    };
    (void)f.compare(around(c.middle_before));
    const auto d = f.compare(around(c.middle_after));
    ASSERT_TRUE(d);
    EXPECT_TRUE(holds(*d, c.changed));
    EXPECT_FALSE(meets(*d, {0, 0, 40, 40}));
    EXPECT_FALSE(meets(*d, {300, 250, 390, 290}));
  }
}

// A callback's pixels are its own: changed unless the application says so,
// and drawn whole when anything beneath or over it changed.
TEST(FrameDamage, PaintCallbacksAreChangedUnlessSaidAndNeverCut) {
  const PixelRect canvas{50, 50, 250, 200};
  const auto with = [](ImU32 over, float overlay_x) {
    return [=](ImDrawList& dl) {
      dl.PushClipRect({50, 50}, {250, 200});
      dl.AddCallback(&paint, nullptr);
      dl.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
      dl.PopClipRect();
      rect(dl, overlay_x, 100, overlay_x + 20, 120, over);
    };
  };
  {
    Frames f;
    (void)f.compare(with(kRed, 300));
    const auto d = f.compare(with(kRed, 300));
    ASSERT_TRUE(d);
    EXPECT_TRUE(holds(*d, canvas)) << "a callback nobody vouched for";
  }
  {
    Frames f;
    (void)f.compare(with(kRed, 300));
    const auto d = f.compare(with(kRed, 300), /*callbacks_unchanged=*/true);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->empty());
    // A change off the callback leaves it out of the redraw.
    const auto off = f.compare(with(kBlue, 300), true);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->empty());
    EXPECT_FALSE(meets(*off, canvas));
    ImDrawData& dd = *ImGui::GetDrawData();
    FrameDamage::limit(dd, *off);
    EXPECT_NE(painted(dd), nullptr);
    EXPECT_NE(painted(dd), &paint);
    // A change over it: the whole callback and all over it again.
    (void)f.compare(with(kRed, 100), true);
    const auto over = f.compare(with(kBlue, 100), true);
    ASSERT_TRUE(over);
    EXPECT_TRUE(holds(*over, canvas));
    ImDrawData& kept = *ImGui::GetDrawData();
    FrameDamage::limit(kept, *over);
    EXPECT_EQ(painted(kept), &paint);
  }
}

// A texture other than the one that never changes may have new pixels
// under the same name: its triangles count as changed.
TEST(FrameDamage, TrianglesOfAnotherTextureAreAlwaysChanged) {
  Frames f;
  const auto draw = [](ImDrawList& dl) {
    dl.AddImage(reinterpret_cast<ImTextureID>(std::uintptr_t{9}), {20, 30}, {80, 90});
  };
  (void)f.compare(draw);
  const auto d = f.compare(draw);
  ASSERT_TRUE(d);
  EXPECT_TRUE(holds(*d, {20, 30, 80, 90}));
}

TEST(FrameDamage, AnotherSizeIsWhole) {
  Frames f;
  const auto draw = [](ImDrawList& dl) { rect(dl, 10, 10, 50, 50, kRed); };
  (void)f.compare(draw);
  ImGui::GetIO().DisplaySize = ImVec2(kW + 10, kH);
  EXPECT_EQ(f.compare(draw), std::nullopt);
}

// A frame beyond what the comparison keeps is drawn whole, and so is the
// frame after it: nothing of the large one was kept to compare with.
TEST(FrameDamage, AFrameBeyondTheBudgetIsWholeAndNotKept) {
  Frames f;
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  const auto huge = [](ImDrawList& dl) {
    for (std::size_t i = 0; i < FrameDamage::kKeptTriangles / 2 + 1; ++i) {
      const float x = static_cast<float>(i % 300);
      rect(dl, x, 10, x + 1, 11, kRed);
    }
  };
  const auto small = [](ImDrawList& dl) { rect(dl, 10, 10, 50, 50, kRed); };
  EXPECT_EQ(f.compare(huge), std::nullopt);
  EXPECT_EQ(f.compare(huge), std::nullopt);
  EXPECT_EQ(f.compare(small), std::nullopt);
  const auto again = f.compare(small);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
}

// The cut clip rectangle scissors exactly the pixels of the renderer's own
// scissor that lie within the damage, whatever fractions it had.
TEST(FrameDamage, CutClipRectanglesScissorWholePixels) {
  Frames f;
  const auto draw = [](ImDrawList& dl) {
    dl.PushClipRect({10.5f, 20.25f}, {90.7f, 80.6f});
    rect(dl, 0, 0, 200, 200, kRed);
    dl.PopClipRect();
  };
  (void)f.compare(draw);
  ImDrawData& dd = f.frame(draw);
  FrameDamage::limit(dd, {0, 0, 50, 60});
  ImVec4 c;
  for (const ImDrawCmd& cmd : dd.CmdLists[0]->CmdBuffer) {
    if (cmd.ElemCount > 0) c = cmd.ClipRect;
  }
  // The renderer scissors int(80.2) columns from int(10.5), and int(60.35)
  // rows up from int(300 - 80.6): rows 21 to 81 from the top.
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.z, 50);
  EXPECT_EQ(c.y, 21);
  EXPECT_EQ(c.w, 60);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
