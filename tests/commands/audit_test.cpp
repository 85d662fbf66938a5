// AUDIT, RECOVER and DRAWINGRECOVERY through the session: scripted calls,
// their prompts, undo, and the autosave files of other runs.
#include <gtest/gtest.h>

#include "engine/autosave/names.hpp"
#include "engine/process_settings.hpp"
#include "file_support.hpp"
#include "../engine/autosave/autosave_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

// Both ends lie on the same point, which gives the zero length that AUDIT reports. The handle is
// fixed so that the message can be compared: 0x20 is printed in hexadecimal as "object 20".
doc::Entity zero_line(std::uint64_t h) { return doc::Entity{doc::Line{{1, 1, 0}, {1, 1, 0}}, {}, doc::Handle(h)}; }

// Session on fake file hooks. In the texts the tests write as files, the number of L letters is
// the number of entities read back: "LL" gives two, "LLLL" four.
struct AuditCmd : FileSession {
  AuditCmd() { use_fake_hooks(); }
  // Pushes the bad line straight into the model instead of going through a command. The ASSERT
  // leaves only this function on failure, not the test that called it. The handle is the same on
  // each call, so a second call belongs after the first line has been removed.
  void damage() {
    auto d = s.doc_mut();
    ASSERT_TRUE(d.has_value());
    (*d)->model.mut().push(zero_line(0x20));
  }
  std::string error_of(std::string_view id, const JsonValue& p) { return refusal(id, p); }
};

TEST(AuditCommand, ReportsAndRepairsWithOneUndoStep) {
  AuditCmd t;
  t.s.new_drawing(false);
  t.damage();
  // Taken after the damage, so these are the baseline both for the run without a fix and for the
  // undo further down.
  const SharedDrawing damaged = t.doc().drawing;
  const std::size_t steps = t.doc().undo.size();

  auto r = t.call("audit", "{\"fix\":\"yes\"}");  // not a boolean: no fix
  ASSERT_TRUE(r.has_value());
  // Without a fix the error is still counted, but the drawing and the undo list stay as they were.
  EXPECT_EQ(r->find("errors")->as_u64(), 1u);
  EXPECT_EQ(r->find("fixed")->as_u64(), 0u);
  EXPECT_EQ(t.doc().drawing, damaged);
  EXPECT_EQ(t.doc().undo.size(), steps);

  r = t.call("audit", "{\"fix\":true}");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->find("fixed")->as_u64(), 1u);
  // The message has one line for the finding, then the summary.
  EXPECT_EQ(*r->find("message")->as_string(),
            "Model: object 20: Line has zero length (removed)\nAudit: 1 error found, 1 fixed.");
  EXPECT_EQ(t.doc().drawing->model->size(), 0u);
  // The repair is a single step, so one undo brings the zero-length line back.
  ASSERT_EQ(t.doc().undo.size(), steps + 1);
  ASSERT_TRUE(t.s.undo().has_value());
  EXPECT_EQ(t.doc().drawing, damaged);

  // A sound drawing: nothing changes, no undo step.
  ASSERT_TRUE(t.s.redo().has_value());
  // Redo has put the repaired drawing back, so this second fixing run has nothing to do and the
  // count must stay the same.
  const std::size_t after = t.doc().undo.size();
  r = t.call("audit", "{\"fix\":true}");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->find("errors")->as_u64(), 0u);
  EXPECT_EQ(t.doc().undo.size(), after);
}

TEST(AuditCommand, ThePromptTakesYesNoAndEnter) {
  AuditCmd t;
  t.s.new_drawing(false);
  t.damage();
  ASSERT_TRUE(t.s.cmdline("audit"));
  EXPECT_EQ(t.s.current_prompt()->display(), "Fix any errors detected? [Yes/No] <N>:");
  // A wrong answer is not an error of input() itself: the call succeeds, the refusal is echoed to
  // the history and the command keeps asking.
  ASSERT_TRUE(t.s.input(Input::text("maybe")).has_value());
  EXPECT_EQ(t.s.history.back(), "invalid parameters for `audit`: answer Yes or No");
  ASSERT_TRUE(t.s.running.has_value());  // still asking
  ASSERT_TRUE(t.s.input(Input::text("Y")).has_value());
  EXPECT_FALSE(t.s.running.has_value());
  EXPECT_EQ(t.s.history.back(), "Audit: 1 error found, 1 fixed.");
  EXPECT_EQ(t.doc().drawing->model->size(), 0u);

  t.damage();
  ASSERT_TRUE(t.s.cmdline("audit"));
  // Enter takes the default N: the zero-length line stays in the model and the last echoed line
  // tells the user how to fix it.
  ASSERT_TRUE(t.s.input(Input::enter()).has_value());
  EXPECT_EQ(t.s.history.back(), "Run AUDIT and answer Yes to fix them.");
  EXPECT_EQ(t.doc().drawing->model->size(), 1u);
}

TEST(AuditCommand, RecoverOpensAndRepairs) {
  AuditCmd t;
  const std::string sound = t.path("sound.dxf");
  t.write(sound, "LLL|w dxf none");
  auto r = t.call("recover", obj({{"path", JsonValue(sound)}}));
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->find("errors")->as_u64(), 0u);
  // The first document opened has index 0. The uid must be that of the document that is now
  // current.
  EXPECT_EQ(r->find("index")->as_u64(), 0u);
  EXPECT_EQ(r->find("uid")->as_u64(), t.doc().uid);
  // Nothing had to be repaired, so the document counts as unmodified and keeps the path it was
  // read from.
  EXPECT_FALSE(t.doc().modified());
  EXPECT_EQ(t.doc().path, sound);
  EXPECT_EQ(t.doc().title, "sound.dxf");

  // The same sound file opened as a copy has no path and counts as modified, even though the audit
  // finds nothing.
  r = t.call("recover", obj({{"path", JsonValue(sound)}, {"copy", JsonValue(true)}}));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(t.doc().modified());
  EXPECT_FALSE(t.doc().path.has_value());

  doc::Drawing bad = doc::Drawing::new_imperial();
  bad.model.mut().push(zero_line(0x20));
  const std::string stashed = test::stash(std::move(bad));
  // Drawings can also arrive as base64 in `data`. No path or name is passed with it, which is why
  // the title below is "Drawing.dxf".
  const std::string data = commands::file::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(stashed.data()),
                                                              stashed.size()));
  r = t.call("recover", obj({{"data", JsonValue(data)}}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->find("fixed")->as_u64(), 1u);
  EXPECT_EQ(t.doc().title, "Drawing.dxf");
  EXPECT_TRUE(t.doc().modified());
  // `saved` keeps the drawing with its zero-length line while `drawing` holds the repaired one.
  // The two differ, so the document is modified right after opening.
  EXPECT_EQ(t.doc().saved->model->size(), 1u);  // as read
  EXPECT_EQ(t.doc().drawing->model->size(), 0u);

  struct Refusal {
    JsonValue params;
    std::string message;
  };
  // A path of the wrong type is treated like a missing one. The device and the directory are
  // refused for not being regular files; reading /dev/zero would never reach an end. The last row
  // gets past the base64 step and fails as a drawing, and its message uses the given name.
  const Refusal refusals[] = {
      {obj({}), "`path` or `data` (base64) is required"},
      {obj({{"path", JsonValue(5)}}), "`path` or `data` (base64) is required"},
      {obj({{"data", JsonValue("!!")}}), "invalid base64"},
      {obj({{"path", JsonValue(t.path("none.dxf"))}}), t.path("none.dxf") + ": not found"},
      {obj({{"path", JsonValue("/dev/zero")}}), "/dev/zero: not a regular file"},
      {obj({{"path", JsonValue(t.dir.string())}}), t.dir.string() + ": not a regular file"},
      {obj({{"data", JsonValue("RkFJTA==")}, {"name", JsonValue("x.dxf")}}), "x.dxf can't be read: not a drawing"},
  };
  // Counted before the loop, so that a refusal that left a document open would show.
  const std::size_t open = t.s.documents.size();
  for (const Refusal& c : refusals) {
    EXPECT_EQ(t.refusal("recover", c.params), "invalid parameters for `recover`: " + c.message);
  }
  EXPECT_EQ(t.s.documents.size(), open);
}

TEST(AuditCommand, RecoverPromptTakesQuotedNames) {
  AuditCmd t;
  const std::string file = t.path("plan.dxf");
  t.write(file, "LL|w dxf none");
  // Typed with no drawing open: recovering is how one gets a drawing back.
  ASSERT_TRUE(t.s.documents.empty());
  const auto started = t.s.cmdline("recover");
  ASSERT_TRUE(started.has_value()) << started.error().display();
  EXPECT_EQ(t.s.current_prompt()->display(), "Enter name of drawing file to recover:");
  // A name that cannot be read keeps the prompt and opens nothing.
  ASSERT_TRUE(t.s.input(Input::text(t.path("none.dxf"))).has_value());
  EXPECT_TRUE(t.s.running.has_value());
  EXPECT_TRUE(t.s.documents.empty());
  // Blanks around the name and the quotes themselves are stripped before the file is opened, as
  // the path check below shows.
  ASSERT_TRUE(t.s.input(Input::text("  \"" + file + "\" ")).has_value());
  EXPECT_FALSE(t.s.running.has_value());
  ASSERT_EQ(t.s.documents.size(), 1u);
  EXPECT_EQ(t.doc().path, file);
  EXPECT_EQ(t.doc().drawing->model->size(), 2u);
  // Opening is not an undoable edit, so the recovered drawing starts with an empty undo list.
  EXPECT_TRUE(t.doc().undo.empty());
  EXPECT_EQ(t.s.history.back(), "Audit: 0 errors found, 0 fixed.");

  // With a drawing open it opens another one.
  ASSERT_TRUE(t.s.cmdline("recover"));
  ASSERT_TRUE(t.s.input(Input::text(file)).has_value());
  EXPECT_EQ(t.s.documents.size(), 2u);

  ASSERT_TRUE(t.s.cmdline("recover"));
  // Quotes with nothing between them end the command without opening anything, unlike an
  // unreadable name, which keeps the prompt.
  ASSERT_TRUE(t.s.input(Input::text("\"\"")).has_value());
  EXPECT_FALSE(t.s.running.has_value());
  EXPECT_EQ(t.s.documents.size(), 2u);

  // Cancelled on an empty session it leaves nothing behind.
  Session empty;
  ASSERT_TRUE(empty.cmdline("recover"));
  empty.cancel();
  EXPECT_FALSE(empty.running.has_value());
  EXPECT_TRUE(empty.documents.empty());
  // AUDIT still needs a drawing.
  EXPECT_EQ(empty.cmdline("audit").error().display(), "command `audit` is not available right now: no drawing open");
}

TEST(AuditCommand, DrawingRecoveryListsOpensAndDiscards) {
  // Declared before the session, so it is destroyed after it.
  const autosave::test::PrefsScope prefs;
  AuditCmd t;
  autosave::set_savefilepath("");
  auto r = t.call("drawingrecovery", "{}");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->find("files")->if_array()->empty());

  autosave::set_savefilepath(t.dir.string());
  t.write(t.path("plan_10-a_1.sv$"), "LLLL|w dxf none");
  t.write(t.path("old_10-a_2.sv$"), "L|w dxf none");
  autosave::test::age(t.dir / "old_10-a_2.sv$", 100);
  // The action is matched in any case: "LIST" and "Open" are accepted here, and the refusal of
  // "Purge" quotes it in lower case.
  r = t.call("drawingrecovery", "{\"action\":\"LIST\"}");
  ASSERT_TRUE(r.has_value());
  const JsonArray& files = *r->find("files")->if_array();
  ASSERT_EQ(files.size(), 2u);
  // The drawing's name is the file name without its tail: old_10-a_2.sv$ is listed as "old", and
  // plan_10-a_1.sv$ opens below with the title "plan".
  EXPECT_EQ(*files[0].find("drawing")->as_string(), "old");

  EXPECT_EQ(t.refusal("drawingrecovery", obj({{"action", JsonValue("open")}})),
            "invalid parameters for `drawingrecovery`: `path` is required");
  // The extension alone is not enough: a path that is not one of the autosave files found is
  // refused.
  EXPECT_EQ(t.refusal("drawingrecovery", obj({{"action", JsonValue("Open")}, {"path", JsonValue("x.sv$")}})),
            "invalid parameters for `drawingrecovery`: x.sv$ is not a recoverable autosave file");
  EXPECT_EQ(t.refusal("drawingrecovery", obj({{"action", JsonValue("Purge")}})),
            "invalid parameters for `drawingrecovery`: unknown action `purge` (list, open or discard)");

  r = t.call("drawingrecovery", obj({{"action", JsonValue("open")}, {"path", JsonValue(t.path("plan_10-a_1.sv$"))}}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(t.doc().title, "plan");
  EXPECT_EQ(t.doc().drawing->model->size(), 4u);
  // An autosave opens as modified, since its content has not been saved as a drawing.
  EXPECT_TRUE(t.doc().modified());
  EXPECT_TRUE(std::filesystem::exists(t.path("plan_10-a_1.sv$")));  // stays until adopted or discarded

  // Discarding deletes the file and answers with the new listing. One entry is left, because
  // opening the plan autosave did not remove it.
  r = t.call("drawingrecovery", obj({{"action", JsonValue("discard")}, {"path", JsonValue(t.path("old_10-a_2.sv$"))}}));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->find("files")->if_array()->size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(t.path("old_10-a_2.sv$")));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
