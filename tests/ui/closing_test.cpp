// The closing flow: drawings closed in order, the prompt's answers, the window
// close that meets unsaved work, and an untitled drawing saved through the
// save dialog.
#include "ui/app/cad_app.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "fake_files.hpp"
#include "headless_app.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Three titled drawings One, Two, Three; the ones named in `modified` changed.
CadApp three(std::initializer_list<int> modified) {
  CadApp app(engine::Session(fake::registry()), FileDialogProviders{});
  for (const char* t : {"One", "Two", "Three"}) app.session.open_drawing(doc::Drawing::new_imperial(), t, std::string(t) + ".dxf");
  for (int i : modified) fake::modify(app.session.documents[static_cast<std::size_t>(i)]);
  app.session.active = 2;
  fake::calls.clear();
  fake::qsave_error.clear();
  return app;
}

std::vector<std::string> titles(const CadApp& app) {
  std::vector<std::string> out;
  for (const auto& d : app.session.documents) out.push_back(d.title);
  return out;
}

TEST(ClosingFlow, CloseAllAsksAtTheModifiedOneAndCancelKeepsTheRest) {
  CadApp app = three({1});
  app.request_close_all();
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"close One", "switch Two"}));
  ASSERT_NE(app.asked_document(), nullptr);
  EXPECT_EQ(app.asked_document()->title, "Two");
  app.request_close_all();  // ignored while the prompt asks
  EXPECT_EQ(fake::calls.size(), 2u);
  app.answer_close(CloseAnswer::Cancel);
  EXPECT_FALSE(app.close_flow);
  EXPECT_EQ(titles(app), (std::vector<std::string>{"Two", "Three"}));
}

TEST(ClosingFlow, SaveOrDontSaveClosesAndGoesOn) {
  const std::pair<CloseAnswer, std::vector<std::string>> cases[] = {
      {CloseAnswer::Save, {"close One", "switch Two", "qsave Two", "close Two", "close Three"}},
      {CloseAnswer::DontSave, {"close One", "switch Two", "close Two", "close Three"}},
  };
  for (const auto& [answer, want] : cases) {
    CadApp app = three({1});
    app.request_close_all();
    app.answer_close(answer);
    EXPECT_EQ(fake::calls, want);
    EXPECT_TRUE(app.session.documents.empty());
    EXPECT_FALSE(app.close_flow);
    EXPECT_FALSE(app.quit_request);  // no quit was asked for
  }
}

TEST(ClosingFlow, FailedSaveEndsTheFlowWithAMessage) {
  CadApp app = three({1});
  fake::qsave_error = "disk full";
  app.request_close_all();
  app.answer_close(CloseAnswer::Save);
  EXPECT_FALSE(app.close_flow);
  EXPECT_EQ(app.status.text, "Two was not saved (disk full); it stays open.");
  EXPECT_EQ(app.session.history.back(), app.status.text);
  EXPECT_EQ(titles(app), (std::vector<std::string>{"Two", "Three"}));
}

TEST(ClosingFlow, CloseOthersAndBadIndex) {
  CadApp app = three({});
  app.request_close_others(1);
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"close One", "close Three"}));
  app.request_close(5);
  EXPECT_EQ(app.session.history.back(), "Close: no drawing to close");
  EXPECT_FALSE(app.close_flow);
}

TEST(ClosingFlow, AskedDocumentGoneIsSkipped) {
  CadApp app = three({0, 2});
  app.request_close_all();
  ASSERT_EQ(app.asked_document()->title, "One");
  (void)app.run("close", JsonObject{{"discard", true}, {"index", 0}});  // closed behind the prompt's back
  app.answer_close(CloseAnswer::Save);
  ASSERT_NE(app.asked_document(), nullptr);
  EXPECT_EQ(app.asked_document()->title, "Three");
}

// The window's close button with unsaved work: cancelled, then a flow with
// quit; the window closes only once every drawing is dealt with.
TEST(ClosingFlowFrame, WindowCloseWithUnsavedWork) {
  HeadlessApp h{engine::Session(fake::registry())};
  h.app.session.documents.clear();
  for (const char* t : {"One", "Two"}) h.app.session.open_drawing(doc::Drawing::new_imperial(), t, std::string(t) + ".dxf");
  fake::modify(h.app.session.documents[1]);
  fake::calls.clear();
  h.frames(1);
  h.shell.close_asked = true;
  h.frames(1);
  h.shell.close_asked = false;
  EXPECT_FALSE(h.app.quit_request);
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"close One"}));
  ASSERT_NE(h.app.asked_document(), nullptr);
  h.frames(2);
  // The prompt shows its buttons; Don't Save is chosen by the user.
  h.app.answer_close(CloseAnswer::DontSave);
  EXPECT_TRUE(h.app.quit_request);
  EXPECT_TRUE(h.app.allow_close);

  // Without modified drawings the close goes through at once.
  HeadlessApp plain;
  plain.shell.close_asked = true;
  plain.frames(1);
  EXPECT_TRUE(plain.app.quit_request);
  EXPECT_FALSE(plain.app.close_flow);
}

// An untitled drawing answered with Save is saved as, through the save
// dialog, and then closed; a plain save would have nowhere to write it.
TEST(ClosingFlowFrame, UntitledDrawingIsSavedThroughTheSaveDialog) {
  HeadlessApp h{engine::Session(fake::registry())};
  fake::modify(h.app.session.documents[0]);
  fake::calls.clear();
  h.frames(2);
  h.app.request_close();
  h.app.answer_close(CloseAnswer::Save);
  EXPECT_EQ(h.app.close_flow->step, CloseFlow::Step::ChoosePath);
  h.frames(2);
  h.type_line("/tmp/plan.dxf");
  h.frames(4);
  ASSERT_EQ(fake::calls.size(), 2u);
  EXPECT_EQ(fake::calls[0], "saveas Drawing1 /tmp/plan.dxf dxf");
  EXPECT_EQ(fake::calls[1], "close Drawing1");
  EXPECT_FALSE(h.app.close_flow);

  // A cancelled dialog keeps the drawing open and says so.
  HeadlessApp c{engine::Session(fake::registry())};
  fake::modify(c.app.session.documents[0]);
  c.frames(2);
  c.app.request_close();
  c.app.answer_close(CloseAnswer::Save);
  c.frames(2);
  c.layer.push(InputEvent::key_event(Key::Escape, true));
  c.layer.push(InputEvent::key_event(Key::Escape, false));
  c.frames(3);
  EXPECT_FALSE(c.app.close_flow);
  EXPECT_EQ(c.app.session.documents.size(), 1u);
  EXPECT_EQ(c.app.status.text, "Drawing1 was not saved; it stays open.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// The prompt's texts stay English in another interface language; a click answers it.
TEST(ClosingFlowFrame, PromptStaysEnglishUnderGermanAndIsAnsweredByClick) {
  HeadlessApp h{engine::Session(fake::registry())};
  h.app.ui_state.interface_language = Preference{"de"};
  fake::modify(h.app.session.documents[0]);
  fake::calls.clear();
  h.frames(1);
  h.shell.close_asked = true;
  h.frames(1);
  h.shell.close_asked = false;
  h.frames(2);
  std::optional<control::Widget> button;
  for (const control::Widget& w : control::widgets()) {
    EXPECT_NE(w.label, "Nicht speichern");
    if (w.label == "Don't Save") button = w;
  }
  ASSERT_TRUE(button) << "no Don't Save button";
  const float x = button->x + button->width / 2;
  const float y = button->y + button->height / 2;
  h.layer.push(InputEvent::pointer_move(x, y));
  h.layer.push(InputEvent::pointer_button(0, true, x, y));
  h.layer.push(InputEvent::pointer_button(0, false, x, y));
  h.frames(4);
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"close Drawing1"}));
  EXPECT_TRUE(h.app.quit_request);
  EXPECT_EQ(i18n::current(), "en");  // the frame's language scope ended
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// The quit request meets unsaved work like the window's close button does.
TEST(ClosingFlow, QuitRequestAsksFirst) {
  CadApp app = three({1});
  ASSERT_TRUE(app.run("ui.quit", nullptr));
  EXPECT_FALSE(app.take_close_request());
  ASSERT_NE(app.asked_document(), nullptr);
  EXPECT_EQ(app.asked_document()->title, "Two");
  app.answer_close(CloseAnswer::DontSave);
  EXPECT_TRUE(app.take_close_request());
  EXPECT_TRUE(app.session.documents.empty());

  CadApp clean = three({});
  ASSERT_TRUE(clean.run("ui.quit", nullptr));
  EXPECT_TRUE(clean.take_close_request());
  EXPECT_FALSE(clean.take_close_request());  // one-shot
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
