// The document commands through stand-in file hooks: save, save as and open
// round trips, versions and binary DXF, failed saves that keep the old file,
// the DWG not-saved report, switching and closing documents.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "dxf/tokenizer.hpp"
#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

// Drives the document commands by name, then compares the JSON result or refusal text, the file on
// disk and the session's state. The hooks installed here write a drawing as short text: an L for
// each line object, a bar, then `w` with the format and ACADVER, or `as` with the requested
// version and `text` or `bin`. A file's contents therefore show which way a command wrote it. The
// fixture opens no document, so most tests begin with `new`, and later steps build on the paths,
// titles and header values that earlier ones left.
class FileDocuments : public ::testing::Test, public FileSession {
 protected:
  FileDocuments() { use_fake_hooks(); }
};

TEST_F(FileDocuments, SaveAsThenOpenRoundTrip) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(3);
  ASSERT_TRUE(doc().modified());
  const std::string p = path("plan.dxf");
  auto r = call("saveas", obj({{"path", p}}));
  ASSERT_TRUE(r) << r.error().display();
  // The 16 bytes are three L's, the bar and the 12 characters of `w dxf AC1032`. No version was
  // asked for, so 2018 is the release name of the drawing's own AC1032.
  EXPECT_EQ(to_json(*r), to_json(obj({{"binary", false}, {"bytes", 16}, {"path", p}, {"version", "2018"}})));
  EXPECT_EQ(contents(p), "LLL|w dxf AC1032");
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(doc().title, "plan.dxf");
  EXPECT_EQ(doc().path, p);

  // Opening a file that is already open adds a second document instead of going back to the first.
  // The index is therefore 1, and `doc()` below means the newly opened one.
  auto o = call("open", obj({{"path", p}}));
  ASSERT_TRUE(o) << o.error().display();
  EXPECT_EQ(to_json(*o), R"({"entities":3,"index":1,"warnings":[]})");
  EXPECT_EQ(s.active, 1u);
  EXPECT_EQ(doc().title, "plan.dxf");
  EXPECT_EQ(doc().path, p);
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(s.drawing()->model->size(), 3u);

  // A quick save goes back to the document's own path.
  add_lines(1);
  auto q = call("qsave", "{}");
  ASSERT_TRUE(q) << q.error().display();
  // Three lines read from the file plus the one just added give four L's, so the save wrote the
  // opened document and not the first one.
  EXPECT_EQ(contents(p), "LLLL|w dxf AC1032");
  EXPECT_FALSE(doc().modified());
}

TEST_F(FileDocuments, OpenRefusals) {
  const std::string missing = path("missing.dxf");
  // A path problem is reported with the path in front, while a file that exists but can't be read
  // as a drawing gives just the reader's own text, as `bad.dxf` shows below.
  EXPECT_EQ(refusal("open", obj({{"path", missing}})),
            "invalid parameters for `open`: " + missing + ": not found");
  EXPECT_EQ(refusal("open", obj({{"path", dir.string()}})),
            "invalid parameters for `open`: " + dir.string() + ": not a regular file");
  const std::string bad = path("bad.dxf");
  write(bad, "FAIL");
  EXPECT_EQ(refusal("open", obj({{"path", bad}})), "invalid parameters for `open`: not a drawing");
  // The trailing tab alone is enough to refuse the data: white space is not skipped when decoding.
  EXPECT_EQ(refusal("open", obj({{"data", "QUJD\t"}})), "invalid parameters for `open`: invalid base64");
  // A `path` that is a number counts as not given, and with no `data` to fall back to, the refusal
  // asks for either one.
  EXPECT_EQ(refusal("open", obj({{"path", 5}})), "invalid parameters for `open`: `path` or `data` (base64) is required");
  // No `new` was called, so an empty list shows that none of the refused calls left a half-made
  // document behind.
  EXPECT_TRUE(s.documents.empty());
}

TEST_F(FileDocuments, OpenFromDataAndBinarySentinel) {
  // "path" wins over "data"; a "path" that is no text falls back to it.
  auto r = call("open", obj({{"path", 1}, {"data", commands::file::base64_encode(Bytes{'L', 'L'})}}));
  ASSERT_TRUE(r) << r.error().display();
  // Opened from data, the result has no `entities` count, unlike the result of opening a path in
  // the round trip test.
  EXPECT_EQ(to_json(*r), R"({"index":0,"warnings":[]})");
  // Without a `name` the title is a default, and the path stays unset because there is no file
  // that a later quick save could go back to.
  EXPECT_EQ(doc().title, "Drawing.dxf");
  EXPECT_EQ(doc().path, std::nullopt);
  EXPECT_FALSE(doc().binary);

  // The binary mark is taken from the first bytes of the data, not from the name. The sentinel is
  // put in front of one L, so the same reader still finds one line.
  const std::string sentinel = std::string(dxf::kBinarySentinel) + "L";
  const Bytes bytes(sentinel.begin(), sentinel.end());
  ASSERT_TRUE(call("open", obj({{"data", commands::file::base64_encode(bytes)}, {"name", "/x/bin.dxf"}})));
  // The title is the last part of the given name: `/x/bin.dxf` becomes `bin.dxf`.
  EXPECT_EQ(doc().title, "bin.dxf");
  EXPECT_TRUE(doc().binary);
  // A quick save of a binary DXF document asks for binary; to a DWG it does not.
  const std::string p = path("bin.dxf");
  ASSERT_TRUE(call("qsave", obj({{"path", p}})));
  // The two spaces are the sign of an empty version between `as` and `bin`: binary was asked for,
  // but no version.
  EXPECT_EQ(contents(p), "L|as  bin");
  const std::string dwg = path("bin.dwg");
  ASSERT_TRUE(call("qsave", obj({{"path", dwg}})));
  EXPECT_EQ(contents(dwg), "L|w dwg AC1032");
  // Saving as DWG clears the binary mark, so it does not outlive the format it belongs to.
  EXPECT_FALSE(doc().binary);
}

// Checks the accepted forms of `version` and `binary`, and that a refused option is named in the
// message.
TEST_F(FileDocuments, SaveOptions) {
  ASSERT_TRUE(call("new", "{}"));
  const std::string p = path("v.dxf");
  struct Case {
    JsonValue params;
    const char* result;  // the file's text or the refusal
  };
  // The order of the rows matters, because all of them save the same document. The second row
  // stamps 2013 into the header, so the third, whose null options count as not given, writes
  // AC1027 instead of the AC1032 a new drawing has. The unknown version of 50 letters is echoed
  // cut short, and one that is neither text nor number is echoed as empty.
  const Case cases[] = {
      {obj({{"version", 2018}}), "|as 2018 text"},
      {obj({{"version", "R2013"}}), "|as 2013 text"},
      {obj({{"version", nullptr}, {"binary", nullptr}}), "|w dxf AC1027"},
      {obj({{"binary", true}}), "|as  bin"},
      {obj({{"version", "2019"}}),
       "invalid parameters for `saveas`: unknown version `2019` (use 2000, 2004, 2007, 2010, 2013, 2018)"},
      {obj({{"version", true}}),
       "invalid parameters for `saveas`: unknown version `` (use 2000, 2004, 2007, 2010, 2013, 2018)"},
      {obj({{"version", std::string(50, 'x')}}),
       "invalid parameters for `saveas`: unknown version `xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx` (use 2000, 2004, "
       "2007, 2010, 2013, 2018)"},
      {obj({{"binary", "yes"}}), "invalid parameters for `saveas`: `binary` must be true or false"},
  };
  for (const Case& c : cases) {
    // The row is constant, so its options are copied before the path is added. The failure message
    // below still prints just the options under test.
    JsonObject params = *c.params.if_object();
    params.set("path", JsonValue(p));
    auto r = call("saveas", JsonValue(params));
    // One string covers both outcomes: the file's text after a save, or the error text after a
    // refusal. A row that is accepted by mistake therefore shows what was written.
    EXPECT_EQ(r ? contents(p) : r.error().display(), c.result) << to_json(c.params);
  }
  EXPECT_EQ(refusal("saveas", obj({})), "invalid parameters for `saveas`: `path` is required");
  EXPECT_EQ(refusal("saveas", obj({{"path", path("a.dwg")}, {"binary", true}})),
            "invalid parameters for `saveas`: binary applies to DXF files only");
  // The option is checked before anything is written, so the refused save leaves no DWG file, not
  // even an empty one.
  EXPECT_FALSE(std::filesystem::exists(path("a.dwg")));
}

// A version given to a save becomes the drawing's own version, so later saves without one keep it,
// and the stamp itself does not count as an unsaved change.
TEST_F(FileDocuments, VersionIsStampedWithoutMarkingModified) {
  ASSERT_TRUE(call("new", "{}"));
  const std::string p = path("a.dxf");
  auto r = call("saveas", obj({{"path", p}, {"version", 2010}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->find("version")->as_string(), "2010");
  // Version 2010 is AC1024 in the header. The quick save below gives no version and must still
  // write AC1024.
  EXPECT_EQ(s.drawing()->header->str("ACADVER", ""), "AC1024");
  EXPECT_FALSE(doc().modified());
  ASSERT_TRUE(call("qsave", "{}"));
  EXPECT_EQ(contents(p), "|w dxf AC1024");
  // Without a version the result names the drawing's own; DWG has no 2000.
  (*s.doc_mut())->header.mut().set_str("ACADVER", "AC1015");
  EXPECT_EQ(call("saveas", obj({{"path", path("b.dxf")}}))->find("version")->as_string(), "2000");
  // The header still says AC1015, which is 2000. For DWG the result names 2004 instead, the lowest
  // version that the format offers here.
  EXPECT_EQ(call("saveas", obj({{"path", path("b.dwg")}}))->find("version")->as_string(), "2004");
}

TEST_F(FileDocuments, SaveWithoutNameOrDocument) {
  // Calling the handler directly skips the availability check made by `call`, so the handler's own
  // error is seen. The next line goes through the command list and gets the general refusal
  // instead.
  EXPECT_EQ(commands::file::run_qsave(s, obj({})).error(), EngineError::no_document());
  EXPECT_EQ(refusal("qsave", obj({})), "command `qsave` is not available right now: no drawing open");
  ASSERT_TRUE(call("new", "{}"));
  EXPECT_EQ(refusal("qsave", obj({})),
            "invalid parameters for `qsave`: drawing has no file name yet; use saveas {path}");
  // A path without extension is DXF and names the document.
  const std::string p = path("noext");
  ASSERT_TRUE(call("saveas", obj({{"path", p}})));
  EXPECT_EQ(doc().path, p);
  EXPECT_EQ(doc().title, "noext");
}

// Saving under an extension such as .svg acts as an export: the file is written, but the document
// keeps its unsaved mark, its title and its missing path.
TEST_F(FileDocuments, ExportFormatsLeaveTheDocumentAlone) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(1);
  const std::string p = path("plan.svg");
  auto r = call("saveas", obj({{"path", p}}));
  ASSERT_TRUE(r) << r.error().display();
  // An SVG file has no DXF release, so the result leaves the key out altogether.
  EXPECT_EQ(r->find("version"), nullptr);
  EXPECT_EQ(contents(p), "L|w svg AC1032");
  EXPECT_TRUE(doc().modified());
  EXPECT_EQ(doc().path, std::nullopt);
  EXPECT_EQ(doc().title, "Drawing1");
  EXPECT_EQ(refusal("saveas", obj({{"path", path("a.xyz")}})),
            "invalid parameters for `saveas`: no writer for .xyz files");
}

// A failed write keeps the old file and the document's state, and leaves no
// temporary file behind.
TEST_F(FileDocuments, FailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(call("new", "{}"));
  const std::string p = path("keep.dxf");
  ASSERT_TRUE(call("saveas", obj({{"path", p}})));
  add_lines(2);
  // One fault for each stage of a save: writing the data, syncing it to disk and renaming it over
  // the target. The old file has to survive a failure at any of the three.
  const std::vector<std::pair<WriteStep, int>> faults{
      {WriteStep::Write, ENOSPC}, {WriteStep::Sync, EIO}, {WriteStep::Rename, EACCES}};
  for (const auto& [step, err] : faults) {
    const auto before = set_write_fault_for_tests({step, err});
    const std::string message = refusal("qsave", obj({}));
    // The earlier fault setting is put back before the checks, so nothing after this line runs
    // with a fault still active.
    set_write_fault_for_tests(before);
    // The path and the system's text, nothing else.
    EXPECT_EQ(message, "invalid parameters for `save`: " + p + ": " + std::strerror(err));
    // The first save was made before the two lines were added. An L in the file would mean that
    // some of the new data had reached it.
    EXPECT_EQ(contents(p), "|w dxf AC1032");
    EXPECT_TRUE(doc().modified());
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  // The folder must hold just `keep.dxf` after three failed saves; a second entry would be a
  // temporary file left over.
  EXPECT_EQ(files, 1u);
  // A folder that does not exist.
  const std::string nowhere = path("no/such/dir/a.dxf");
  EXPECT_EQ(refusal("saveas", obj({{"path", nowhere}})),
            "invalid parameters for `save`: " + nowhere + ": " + std::strerror(ENOENT));
  // A failed save as must not move the document to the new path, or the next quick save would go
  // to a folder that does not exist.
  EXPECT_EQ(doc().path, p);
}

TEST_F(FileDocuments, SaveIntoReadOnlyFolderFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  ASSERT_TRUE(call("new", "{}"));
  const std::string p = path("ro.dxf");
  ASSERT_TRUE(call("saveas", obj({{"path", p}})));
  add_lines(1);
  // Read and search rights remain, so the existing file could still be opened and overwritten, but
  // no entry can be created or renamed in the folder. The save is refused because it needs a new
  // file beside the old one.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string message = refusal("qsave", obj({}));
  // Write permission comes back before the checks, so that the folder's files can be removed again
  // whatever the outcome.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  EXPECT_TRUE(message.starts_with("invalid parameters for `save`: ")) << message;
  EXPECT_EQ(contents(p), "|w dxf AC1032");
  EXPECT_TRUE(doc().modified());
}

TEST_F(FileDocuments, DwgNotSavedReport) {
  ASSERT_TRUE(call("new", "{}"));
  // MESH comes twice, so the report has to count by type, giving 2 and 1, and not list each
  // object.
  for (const char* type : {"MESH", "SURFACE", "MESH"}) {
    ASSERT_TRUE(s.add_entity(doc::Unknown{type, {}}));
  }
  auto dxf = call("saveas", obj({{"path", path("k.dxf")}}));
  ASSERT_TRUE(dxf);
  EXPECT_EQ(dxf->find("notSaved"), nullptr);
  // The history length is taken after the DXF save, so the one line added below can come only from
  // the DWG save.
  const std::size_t echoes = s.history.size();
  auto dwg = call("saveas", obj({{"path", path("k.dwg")}}));
  ASSERT_TRUE(dwg) << dwg.error().display();
  EXPECT_EQ(to_json(*dwg->find("notSaved")), R"({"MESH":2,"SURFACE":1})");
  ASSERT_EQ(s.history.size(), echoes + 1);
  EXPECT_EQ(s.history.back(),
            "Not saved in the DWG file (its writer can't write these object types yet; DXF keeps them): 2 MESH, 1 "
            "SURFACE");
  // The upper-case format is accepted, and the report is also part of the result when the bytes
  // stay in memory.
  auto bytes = call("document.bytes", obj({{"format", "DWG"}}));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(to_json(*bytes->find("notSaved")), R"({"MESH":2,"SURFACE":1})");
}

TEST_F(FileDocuments, DocumentBytes) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(2);
  auto r = call("document.bytes", "{}");
  ASSERT_TRUE(r) << r.error().display();
  const std::string expect = "LL|w dxf AC1032";
  EXPECT_EQ(to_json(*r), to_json(obj({{"bytes", expect.size()},
                                       {"data", commands::file::base64_encode(Bytes(expect.begin(), expect.end()))}})));
  auto v = call("document.bytes", obj({{"version", "2004"}}));
  ASSERT_TRUE(v);
  // The expected bytes spell `LL|as 2004 text`: a given version takes the same way through the
  // writer as in a save.
  EXPECT_EQ(commands::file::base64_decode(*v->find("data")->as_string()), (Bytes{'L', 'L', '|', 'a', 's', ' ', '2', '0',
                                                                             '0', '4', ' ', 't', 'e', 'x', 't'}));
  EXPECT_EQ(refusal("document.bytes", obj({{"format", "xyz"}})),
            "invalid parameters for `document.bytes`: no writer for .xyz files");
  // Handing out the bytes is not a save, so the document stays modified and gets no path.
  EXPECT_TRUE(doc().modified());
  EXPECT_EQ(doc().path, std::nullopt);
}

TEST_F(FileDocuments, SwitchAndClose) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(call("new", "{}"));
  struct Case {
    JsonValue params;
    const char* refusal;
  };
  // A negative number and a number given as text are treated as a missing index. 3 is well formed
  // but one past the last of the three drawings, so it gets the other message.
  for (const Case& c : {Case{obj({{"index", -1}}), "invalid parameters for `document.switch`: `index` is required"},
                        {obj({{"index", "1"}}), "invalid parameters for `document.switch`: `index` is required"},
                        {obj({}), "invalid parameters for `document.switch`: `index` is required"},
                        {obj({{"index", 3}}), "invalid parameters for `document.switch`: no such drawing"}}) {
    EXPECT_EQ(refusal("document.switch", c.params), c.refusal);
  }
  ASSERT_TRUE(call("document.switch", obj({{"index", 1}})));
  EXPECT_EQ(s.active, 1u);
  // Closing one before the active keeps the same document active.
  ASSERT_TRUE(call("close", obj({{"index", 0}})));
  // The active index drops from 1 to 0 because the list moved up by one; the title shows that it
  // is still the same drawing.
  EXPECT_EQ(s.active, 0u);
  EXPECT_EQ(doc().title, "Drawing2");
  EXPECT_EQ(refusal("close", obj({{"index", 2}})), "invalid parameters for `close`: no such drawing");
  // Closing the active last one activates the new last one.
  ASSERT_TRUE(call("document.switch", obj({{"index", 1}})));
  // Without an index the active document is closed. It was last, at 1, so the index has to fall
  // back to 0 to stay within the list.
  ASSERT_TRUE(call("close", "{}"));
  EXPECT_EQ(s.active, 0u);
  EXPECT_EQ(doc().title, "Drawing2");
  // A running command is cancelled first.
  ASSERT_TRUE(s.cmdline("line"));
  ASSERT_TRUE(s.running);
  // Null parameters are accepted like an empty object. The command was started but no points were
  // given, so there is no unsaved change to refuse the close.
  ASSERT_TRUE(call("closeall", "null"));
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(s.documents.empty());
  EXPECT_EQ(s.active, 0u);
}

// Unsaved work is closed only when the call says so; refused calls change
// nothing, and drawings without changes close as before.
TEST_F(FileDocuments, CloseRefusesUnsavedWorkWithoutDiscard) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(call("new", "{}"));
  ASSERT_TRUE(call("document.switch", obj({{"index", 1}})));
  add_lines(2);
  const SharedDrawing before = doc().drawing;
  struct Case {
    const char* id;
    JsonValue params;
  };
  // The active drawing is the changed one, so a close without an index meets it too. `discard` has
  // to be the value true: the text `yes` does not count. Close all names just Drawing2, as the
  // other two have no changes.
  for (const Case& c : {Case{"close", obj({{"index", 1}})}, Case{"close", JsonValue(nullptr)},
                        Case{"close", obj({{"index", 1}, {"discard", "yes"}})},
                        Case{"closeall", obj({{"discard", false}})}, Case{"closeall", JsonValue(nullptr)}}) {
    EXPECT_EQ(refusal(c.id, c.params), std::string("invalid parameters for `") + c.id +
                                           "`: unsaved changes in Drawing2: save it first, or pass \"discard\": "
                                           "true to close without saving")
        << c.id << " " << to_json(c.params);
    ASSERT_EQ(s.documents.size(), 3u);
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(doc().drawing, before);
    EXPECT_TRUE(doc().modified());
  }
  // The unchanged ones close without being asked.
  ASSERT_TRUE(call("close", obj({{"index", 0}})));
  ASSERT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(doc().title, "Drawing2");
  // After the first close Drawing2 has moved to index 0, and `discard` now lets it go with its
  // unsaved lines.
  ASSERT_TRUE(call("close", obj({{"index", 0}, {"discard", true}})));
  ASSERT_EQ(s.documents.size(), 1u);
  EXPECT_EQ(doc().title, "Drawing3");

  // Close All names every drawing with unsaved changes and closes none of them.
  ASSERT_TRUE(call("new", "{}"));
  add_lines(1);
  ASSERT_TRUE(call("document.switch", obj({{"index", 0}})));
  add_lines(1);
  EXPECT_EQ(refusal("closeall", obj({})),
            "invalid parameters for `closeall`: unsaved changes in Drawing3, Drawing4: save them first, or pass "
            "\"discard\": true to close without saving");
  EXPECT_EQ(s.documents.size(), 2u);
  ASSERT_TRUE(call("closeall", obj({{"discard", true}})));
  EXPECT_TRUE(s.documents.empty());
  // The parameter descriptions say that a drawing with unsaved changes is refused.
  for (const char* id : {"close", "closeall"}) {
    const CommandSpec* row = s.registry.find(id);
    ASSERT_NE(row, nullptr) << id;
    // Looks for a fragment of the wording, so the description may change around it as long as it
    // still tells what happens without `discard`.
    EXPECT_NE(row->params.find("without it"), std::string_view::npos) << row->params;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
