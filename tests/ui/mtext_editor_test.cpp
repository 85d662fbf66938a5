// The Text Editor for MTEXT run through the application's headless frame:
// shown while MTEXT asks for its text, its toolbar inserting codes, OK making
// one object in one undo step, Cancel none, and a refused text kept.
#include "ui/dialogs/mtext_editor.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/text.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/host.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Test driver around one headless application. Its helpers queue input on `h.layer` or click
// through `h`, and `find` looks in the recorded widgets of the drawn frames, so a change made by
// input can only be seen once frames have run. `key`, `type` and `start_mtext` run those frames
// themselves.
struct Editor {
  HeadlessApp h;

  explicit Editor(engine::Session s = engine::Session()) : h(std::move(s)) {
    // Set before the first frames, so the window is laid out at this size from the start; it comes
    // after `h` is built because `GetIO` needs a live ImGui context.
    ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
    h.frames(2);
  }
  // Label and role must both match, and the first match wins. The widget is returned as a copy, so
  // it doesn't depend on the record that later frames change.
  std::optional<control::Widget> find(std::string_view label, std::string_view role) {
    for (const control::Widget& w : control::widgets()) {
      if (w.label == label && w.role == role) return w;
    }
    return std::nullopt;
  }
  bool shown() { return find("Text Editor", "window").has_value(); }
  void click(const control::Widget& w) {
    // The centre is rounded to whole pixels: x 10 with width 25 gives 22.5, clicked at 23.
    const float x = std::round(w.x + w.width / 2), y = std::round(w.y + w.height / 2);
    h.click(x, y);
  }
  bool press(std::string_view label) {
    const auto w = find(label, "button");
    // A missing button is reported as false instead of clicking somewhere else, so callers wrap
    // this in `ASSERT_TRUE`.
    if (!w) return false;
    click(*w);
    return true;
  }
  // Press and release fall in separate frames, so the press is seen as held for one frame. The
  // modifiers go with the press only; the release carries none.
  void key(Key k, Modifiers m = {}) {
    h.layer.push(InputEvent::key_event(k, true, m));
    h.frames(1);
    h.layer.push(InputEvent::key_event(k, false, {}));
    h.frames(2);
  }
  void type(std::string text) {
    h.layer.push(InputEvent::text_event(std::move(text)));
    h.frames(2);
  }
  // MTEXT up to its text prompt.
  void start_mtext() {
    h.app.start("mtext");
    // The two corners MTEXT asks for before its text. A failed assertion here leaves only this
    // helper, not the calling test.
    ASSERT_TRUE(h.app.session.input(engine::Input::point({0, 0})));
    ASSERT_TRUE(h.app.session.input(engine::Input::point({10, -5})));
    h.frames(3);
  }
  std::string buffer() {
    return h.app.temp_store.get<std::string>(dialogs::kTextEditorBuffer).value_or("<none>");
  }
  // Contents as the drawing stores them, so a line break reads as `\P`, not as a newline.
  std::vector<std::string> mtexts() {
    std::vector<std::string> out;
    for (const doc::EntityRef& e : h.app.session.drawing()->model->iter()) {
      if (const auto* m = e->kind.get_if<doc::MText>()) out.push_back(m->contents);
    }
    return out;
  }
  std::size_t undo_depth() { return h.app.session.state()->undo.size(); }
};

TEST(TextEditor, ListForms) {
  using dialogs::ListForm;
  // The indent code stands once before the whole list, while the bullet or number is repeated for
  // each line. An empty text still gets one item, and a trailing newline opens another.
  const std::string indent = "\\pxi-3,l3,t3;";
  const std::string bullet = "\xE2\x80\xA2\t";
  struct Case {
    std::string text;
    ListForm form;
    std::string want;
  };
  const Case cases[] = {
      {"a\nb", ListForm::Bulleted, indent + bullet + "a\n" + bullet + "b"},
      {"a\nb", ListForm::Numbered, indent + "1.\ta\n2.\tb"},
      {"", ListForm::Numbered, indent + "1.\t"},
      {"a\n", ListForm::Bulleted, indent + bullet + "a\n" + bullet},
      // A second list form nests: the new bullet comes first on every line.
      {indent + bullet + "a", ListForm::Bulleted, indent + bullet + indent + bullet + "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(dialogs::as_list(c.text, c.form), c.want) << c.text;
  // The trailing newline becomes a `\P` too; nothing is trimmed.
  EXPECT_EQ(dialogs::finished_text("one\ntwo\n"), "one\\Ptwo\\P");
}

TEST(TextEditor, HeightFromTextsize) {
  EXPECT_EQ(dialogs::editor_text_height(nullptr), 0.2);
  doc::Drawing d;
  EXPECT_EQ(dialogs::editor_text_height(&d), 0.2);
  // Reals, integers and numeric text with spaces around it are taken; text that is no number, and
  // NaN, fall back to 0.2 as a missing drawing does.
  const std::pair<doc::HVal, double> cases[] = {
      {doc::HVal::from_real(2.5), 2.5},      {doc::HVal::from_int(3), 3.0},
      {doc::HVal::from_str(" 1.25 "), 1.25}, {doc::HVal::from_str("tall"), 0.2},
      {doc::HVal::from_real(NAN), 0.2},
  };
  for (const auto& [value, want] : cases) {
    d.header.mut().set("TEXTSIZE", value);
    EXPECT_EQ(dialogs::editor_text_height(&d), want);
  }
}

TEST(TextEditor, OkMakesOneMtextInOneUndoStep) {
  Editor e;
  EXPECT_FALSE(e.shown());
  e.h.app.start("mtext");
  e.h.frames(2);
  EXPECT_FALSE(e.shown()) << "not while MTEXT asks for corners";
  // Ends the command still waiting for corners, so that `start_mtext` begins with a fresh one.
  e.h.app.session.cancel();
  e.start_mtext();
  ASSERT_TRUE(e.shown());
  EXPECT_TRUE(e.find("Height: 0.2000", "label"));
  // Taken with the command already running, so the one extra step counted below comes from OK
  // alone.
  const std::size_t depth = e.undo_depth();
  // The field has the focus from the first frame; Enter starts a new line.
  e.type("first");
  e.key(Key::Enter);
  EXPECT_TRUE(e.shown());
  e.type("second");
  EXPECT_EQ(e.buffer(), "first\nsecond");
  ASSERT_TRUE(e.press("OK"));
  EXPECT_EQ(e.mtexts(), std::vector<std::string>{"first\\Psecond"});
  EXPECT_EQ(e.undo_depth(), depth + 1);
  EXPECT_FALSE(e.h.app.session.running);
  EXPECT_FALSE(e.shown());
  // The stored buffer is removed when the command ends, not just emptied.
  EXPECT_EQ(e.buffer(), "<none>");
}

TEST(TextEditor, ToolbarAppendsCodesAndListForms) {
  Editor e;
  e.start_mtext();
  e.type("x");
  const std::pair<const char*, const char*> buttons[] = {
      {"B", "{\\fArial|b1;}"}, {"Stack", "\\S1/2;"},   {"\xC2\xB0", "%%d"},
      {"\xC2\xB1", "%%p"},     {"Diameter symbol", "%%c"}, {"Insert tab", "\t"},
  };
  std::string want = "x";
  for (const auto& [face, code] : buttons) {
    ASSERT_TRUE(e.press(face)) << face;
    // Codes pile up at the end of the text: after the first two buttons it reads
    // `x{\fArial|b1;}\S1/2;`.
    want += code;
    EXPECT_EQ(e.buffer(), want) << face;
  }
  ASSERT_TRUE(e.press("Numbered list"));
  // Unlike the buttons above, a list button rewrites the whole buffer. It holds no newline here,
  // so it becomes a single item, "1.".
  EXPECT_EQ(e.buffer(), dialogs::as_list(want, dialogs::ListForm::Numbered));
}

TEST(TextEditor, CtrlEnterFinishesAndCancelMakesNothing) {
  {
    Editor e;
    e.start_mtext();
    e.type("quick");
    e.key(Key::Enter, Modifiers{.ctrl = true});
    EXPECT_EQ(e.mtexts(), std::vector<std::string>{"quick"});
    EXPECT_FALSE(e.shown());
  }
  {
    Editor e;
    e.start_mtext();
    e.type("gone");
    // Read after typing, so the check below covers the cancel itself.
    const std::size_t depth = e.undo_depth();
    ASSERT_TRUE(e.press("Cancel"));
    EXPECT_TRUE(e.mtexts().empty());
    EXPECT_EQ(e.undo_depth(), depth);
    EXPECT_EQ(e.h.app.session.history.back(), "*Cancel*");
    EXPECT_FALSE(e.shown());
  }
  {
    // OK with nothing typed only ends the command.
    Editor e;
    e.start_mtext();
    ASSERT_TRUE(e.press("OK"));
    EXPECT_TRUE(e.mtexts().empty());
    EXPECT_FALSE(e.h.app.session.running);
  }
}

// A stand-in MTEXT that refuses to finish until allowed, as the real one
// does when it cannot add the object: it says why and keeps asking.
struct Gate {
  // Static because the factory creates the command inside the session, where the test has no
  // handle on it.
  static inline bool allow = false;
  static inline std::vector<std::string> lines;
  static inline std::vector<std::string> made;
};
// Text is stored and the command goes on; any other input tries to finish. A refusal returns an
// error and leaves `lines` as they were, so the text survives for the next try.
class RefusingText final : public engine::Interactive {
 public:
  std::string name() const override { return "MTEXT"; }
  engine::Prompt prompt(const engine::Session&) const override {
    engine::Accept a;
    a.text = true;
    a.enter = true;
    return engine::Prompt::ask("Enter text", a);
  }
  std::expected<engine::Step, engine::EngineError> input(engine::Session&, engine::Input in) override {
    if (const auto* t = in.as<engine::Input::Text>()) {
      Gate::lines.push_back(t->text);
      return engine::Step::Continue;
    }
    if (!Gate::allow) return std::unexpected(engine::EngineError::message("The current layer is locked."));
    for (const std::string& l : Gate::lines) Gate::made.push_back(l);
    return engine::Step::Done;
  }
};
std::expected<std::unique_ptr<engine::Interactive>, engine::EngineError> refusing(const engine::Session&) {
  return std::make_unique<RefusingText>();
}
const std::vector<engine::CommandSpec>& refusing_rows() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for every registry made from it.
  static const std::vector<engine::CommandSpec> rows = [] {
    engine::CommandSpec spec;
    spec.id = "mtext";
    spec.label = "MText";
    spec.factory = refusing;
    return std::vector<engine::CommandSpec>{spec};
  }();
  return rows;
}

TEST(TextEditor, ARefusedTextStaysWithTheReason) {
  // These values outlive a single test run in the process, so they are reset before the command
  // starts.
  Gate::allow = false;
  Gate::lines.clear();
  Gate::made.clear();
  Editor e(engine::Session(commands::Registry{refusing_rows(), nullptr}));
  // `start_mtext` wouldn't do here: this command asks for text at once and would take a corner
  // point as an attempt to finish.
  e.h.app.start("mtext");
  e.h.frames(3);
  ASSERT_TRUE(e.shown());
  e.type("keep me");
  ASSERT_TRUE(e.press("OK"));
  EXPECT_TRUE(e.shown());
  EXPECT_EQ(e.buffer(), "keep me");
  EXPECT_TRUE(e.find("The current layer is locked.", "label"));
  EXPECT_TRUE(Gate::made.empty());
  // The command holds the text already: the second OK only ends it.
  Gate::allow = true;
  ASSERT_TRUE(e.press("OK"));
  // The first OK had already put "keep me" in `lines` before the refusal. Had the second OK sent
  // the text again, `made` would hold it twice.
  EXPECT_EQ(Gate::made, std::vector<std::string>{"keep me"});
  EXPECT_FALSE(e.shown());
  EXPECT_EQ(e.buffer(), "<none>");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
