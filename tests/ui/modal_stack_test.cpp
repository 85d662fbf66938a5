// Two modal windows in one frame: the closing prompt and the recovery window
// stay open together, the later over the earlier, and closing the later one
// returns to the earlier; the closing prompt's buttons, order and Escape.
#include "ui/dialogs/modal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_files.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

std::vector<std::string> button_labels() {
  std::vector<std::string> out;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "button") out.push_back(w.label);
  }
  return out;
}

bool has_button(std::string_view label) {
  for (const std::string& b : button_labels()) {
    if (b == label) return true;
  }
  return false;
}

void press(HeadlessApp& h, std::string_view label) {
  for (const control::Widget& w : control::widgets()) {
    if (w.role != "button" || w.label != label) continue;
    const float x = w.x + w.width / 2;
    const float y = w.y + w.height / 2;
    h.click(x, y);
    return;
  }
  ADD_FAILURE() << "no button " << label;
}

struct TwoModals {
  HeadlessApp h{engine::Session(fake::registry())};
  TwoModals() {
    engine::autosave::native::Recoverable entry;
    entry.path = "/nonexistent/Plan.dxf";
    entry.drawing = "Plan";
    h.app.recovery.push_back(entry);
    fake::modify(h.app.session.documents[0]);
    fake::calls.clear();
    h.frames(3);
  }
};

TEST(ModalStack, LaterModalOpensOverTheEarlierAndBothStay) {
  TwoModals t;
  ASSERT_TRUE(has_button("Later"));
  t.h.app.request_close();
  // Frame after frame both stay: neither closes the other.
  for (int i = 0; i < 4; ++i) {
    t.h.frames(1);
    EXPECT_TRUE(has_button("Later")) << i;
    EXPECT_TRUE(has_button("Don't Save")) << i;
  }
  EXPECT_EQ(t.h.app.modals.order(), (std::vector<std::string>{"qz_drawing_recovery", "qz_close_prompt"}));
  // The prompt on top takes the click; answering it returns to the window below.
  press(t.h, "Cancel");
  EXPECT_FALSE(t.h.app.close_flow);
  t.h.frames(2);
  EXPECT_TRUE(has_button("Later"));
  EXPECT_EQ(t.h.app.modals.order(), (std::vector<std::string>{"qz_drawing_recovery"}));
  press(t.h, "Later");
  t.h.frames(2);
  EXPECT_TRUE(t.h.app.recovery.empty());
  EXPECT_TRUE(t.h.app.modals.order().empty());
}

TEST(ClosingPrompt, ButtonsInOrderAndEscapeCancels) {
  HeadlessApp h{engine::Session(fake::registry())};
  fake::modify(h.app.session.documents[0]);
  fake::calls.clear();
  h.frames(2);
  h.app.request_close();
  h.frames(3);
  std::vector<std::string> order;
  for (const std::string& b : button_labels()) {
    if (b == "Save" || b == "Cancel" || b == "Don't Save") order.push_back(b);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
  h.layer.push(InputEvent::key_event(Key::Escape, true));
  h.layer.push(InputEvent::key_event(Key::Escape, false));
  h.frames(3);
  EXPECT_FALSE(h.app.close_flow);
  EXPECT_EQ(h.app.session.documents.size(), 1u);
  EXPECT_TRUE(fake::calls.empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
