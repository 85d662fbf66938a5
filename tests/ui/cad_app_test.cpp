// The application object's request paths and its queue of program-made input.
#include "ui/app/cad_app.hpp"

#include <gtest/gtest.h>

namespace kavrel::ui {
namespace {

using K = InputEvent::Kind;

TEST(SyntheticInput, OneBatchPerFrame) {
  std::deque<InputEvent> q;
  q.push_back(InputEvent::text_event("l"));
  q.push_back(InputEvent::key_event(Key::Enter, true));
  q.push_back(InputEvent::key_event(Key::Enter, false));
  q.push_back(InputEvent::pointer_button(0, true, 10, 20, {.ctrl = true}));
  q.push_back(InputEvent::pointer_move(3, 4));
  q.push_back(InputEvent::text_event("z"));

  auto a = take_synthetic_batch(q);  // up to and including the first key release
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2].kind, K::Key);
  EXPECT_FALSE(a[2].pressed);

  auto b = take_synthetic_batch(q);  // a button: moved there first, with its modifiers
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].kind, K::PointerMove);
  EXPECT_EQ(b[0].x, 10);
  EXPECT_EQ(b[1].kind, K::ModifiersChanged);
  EXPECT_TRUE(b[1].mods.ctrl);
  EXPECT_EQ(b[2].kind, K::PointerButton);

  auto c = take_synthetic_batch(q);  // a move: modifiers all off
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].mods, Modifiers{});

  auto d = take_synthetic_batch(q);  // no release left: the rest
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(take_synthetic_batch(q).empty());
}

TEST(CadApp, ErrorsAreEchoedAndReturned) {
  CadApp app(engine::Session(), FileDialogProviders{});
  app.session.new_drawing(false);
  auto r = app.run("nosuchcommand", nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown command `nosuchcommand`");
  ASSERT_FALSE(app.session.history.empty());
  EXPECT_EQ(app.session.history.back(), r.error());

  app.open_path("/nowhere/a.dxf");
  EXPECT_FALSE(app.status.text.empty());
  EXPECT_GT(app.status.at_ms, 0);
}

}  // namespace
}  // namespace kavrel::ui
