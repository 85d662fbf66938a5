// The per-frame input layer run against a headless toolkit context: frames
// never lose a press to its release, text and keys reach a text field, and
// Tab goes to the command line while no field has the keyboard.
#include "ui/platform/input.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <gtest/gtest.h>

#include <string>

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using K = InputEvent::Kind;

// A toolkit context with a fixed display and no backend.
struct Headless {
  Headless() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    install_key_map(io);
  }
  ~Headless() { ImGui::DestroyContext(ctx); }

  // One frame: the layer's next batch, then a window with one text field.
  void frame() {
    std::vector<InputEvent> events = layer.take_frame();
    apply_events(ImGui::GetIO(), events);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("w");
    if (focus) {
      ImGui::SetKeyboardFocusHere();
      focus = false;
    }
    if (ImGui::InputText("##field", &text, ImGuiInputTextFlags_EnterReturnsTrue)) submitted.push_back(text);
    if (ImGui::Button("button")) ++clicks;
    button_min = ImGui::GetItemRectMin();
    ImGui::End();
    ImGui::Render();
  }

  ImGuiContext* ctx;
  InputLayer layer;
  std::string text;
  std::vector<std::string> submitted;
  int clicks = 0;
  bool focus = true;
  ImVec2 button_min;
};

TEST(InputLayer, FramesStopBeforeAnUndo) {
  InputLayer layer;
  layer.push(InputEvent::key_event(Key::Enter, true));
  layer.push(InputEvent::text_event("a"));
  layer.push(InputEvent::key_event(Key::Enter, false));
  layer.push(InputEvent::pointer_move(1, 1));
  layer.push(InputEvent::pointer_button(0, true, 1, 1));
  layer.push(InputEvent::pointer_move(5, 5));  // not in the frame of the press
  layer.push(InputEvent::pointer_button(0, false, 5, 5));
  const auto kinds = [](const std::vector<InputEvent>& v) {
    std::vector<K> out;
    for (const auto& e : v) out.push_back(e.kind);
    return out;
  };
  EXPECT_EQ(kinds(layer.take_frame()), (std::vector<K>{K::Key, K::Text}));
  EXPECT_EQ(kinds(layer.take_frame()), (std::vector<K>{K::Key, K::PointerMove, K::PointerButton}));
  EXPECT_EQ(kinds(layer.take_frame()), (std::vector<K>{K::PointerMove, K::PointerButton}));
  EXPECT_TRUE(layer.take_frame().empty());
  EXPECT_FALSE(layer.has_pending());
}

TEST(InputLayer, TypingAndEnterReachTheField) {
  Headless h;
  h.frame();  // focus the field
  h.frame();
  h.layer.push(InputEvent::text_event("line"));
  h.layer.push(InputEvent::key_event(Key::Backspace, true));
  h.layer.push(InputEvent::key_event(Key::Backspace, false));
  h.layer.push(InputEvent::text_event("é 10,20"));
  h.layer.push(InputEvent::key_event(Key::Enter, true));
  h.layer.push(InputEvent::key_event(Key::Enter, false));
  for (int i = 0; i < 6; ++i) h.frame();
  ASSERT_EQ(h.submitted.size(), 1u);
  EXPECT_EQ(h.submitted[0], "lin\u00e9 10,20");
}

TEST(InputLayer, AClickInOneBatchStillClicks) {
  Headless h;
  h.frame();  // the field takes the keyboard; a click elsewhere must still land
  h.frame();
  const ImVec2 at(h.button_min.x + 4, h.button_min.y + 4);
  h.layer.push(InputEvent::pointer_move(at.x, at.y));
  h.layer.push(InputEvent::pointer_button(0, true, at.x, at.y));
  h.layer.push(InputEvent::pointer_button(0, false, at.x, at.y));
  for (int i = 0; i < 4; ++i) h.frame();
  EXPECT_EQ(h.clicks, 1);
}

TEST(InputLayer, TabIsCapturedOnlyWithoutAFocusedField) {
  std::vector<InputEvent> events{InputEvent::key_event(Key::Tab, true, {.shift = true}), InputEvent::text_event("x"),
                                 InputEvent::key_event(Key::Tab, false), InputEvent::key_event(Key::A, true)};
  std::vector<InputEvent> kept = events;
  capture_tab(kept, /*text_field_focused=*/true);
  EXPECT_EQ(kept.size(), 4u);
  capture_tab(events, /*text_field_focused=*/false);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, K::Text);
  EXPECT_EQ(events[0].text, "\t");
  EXPECT_EQ(events[1].text, "x");
  EXPECT_EQ(events[2].key, Key::A);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
