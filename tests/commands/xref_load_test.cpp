// References loaded after OPEN, through the program's own DXF reader:
// nested, missing, circular and broken references with one line each, the
// document unchanged afterwards; saved paths written with backslashes, from
// another computer, or pointing at things that are not drawing files; the
// nesting depth; and reload after the file comes back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/json.hpp"
#include "xref_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::obj;

// Tests here write drawings into the scratch folder, open a host that refers to them, and judge
// the outcome by the status kept on the reference block, the contents of that block and the lines
// echoed on the way. open_host saves the host and then opens it through the command, so references
// are resolved from a saved file and not from the drawing built in memory. A file that a test
// wants found must therefore be on disk before open_host is called.
class XrefLoad : public ::testing::Test, public test::XrefSession {
 protected:
  // Opens the host file and returns the lines echoed while it opened.
  std::string open_host(const doc::Drawing& host, std::string_view name = "host.dxf") {
    write_dxf(name, host);
    // The history keeps growing over the session, so its length before the open marks where the
    // new lines begin.
    const std::size_t from = s.history.size();
    auto r = call("open", obj({{"path", path(name)}}));
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
    return echoed_since(from);
  }
  doc::XrefStatus status(std::string_view name) {
    const auto& b = drawing().block(name);
    // A name without a block gives NotLoaded, which none of these tests expects, so a lost block
    // fails the comparison instead of being dereferenced.
    return b ? b->xref_status : doc::XrefStatus::NotLoaded;
  }
};

TEST_F(XrefLoad, OpenReportsNestedMissingCircularAndBrokenReferences) {
  doc::Drawing plan = doc::Drawing::new_imperial();
  test::add_reference(plan, "SITE", "site.dxf");
  // open_host writes the host later under its default name, host.dxf; with another name this
  // reference would be missing, not circular.
  test::add_reference(plan, "BACK", "host.dxf");  // the host itself: a cycle
  plan.model.mut().push(test::entity_in(plan, doc::Line{{0, 0, 0}, {4, 4, 0}}));
  write_dxf("plan.dxf", plan);
  // SECRET-IN-FILE stands where DXF needs a numeric group code, so the file cannot be parsed. It
  // is also a marker: a message quoting the bad bytes would contain it.
  write(path("broken.dxf"), "0\nSECTION\nSECRET-IN-FILE\nENTITIES\n");

  doc::Drawing host = doc::Drawing::new_imperial();
  test::add_reference(host, "PLAN", "plan.dxf");
  test::add_reference(host, "GONE", "gone.dxf");
  test::add_reference(host, "BROKEN", "broken.dxf");
  // Just PLAN is inserted. GONE and BROKEN are bare block definitions, yet a line is expected for
  // them too, so loading must not depend on a reference being placed.
  doc::Insert ins;
  ins.block = "PLAN";
  host.model.mut().push(test::entity_in(host, ins));
  const std::string lines = open_host(host);

  EXPECT_EQ(status("PLAN"), doc::XrefStatus::Loaded);
  EXPECT_EQ(status("GONE"), doc::XrefStatus::NotFound);
  EXPECT_EQ(status("BROKEN"), doc::XrefStatus::Unresolved);
  EXPECT_TRUE(drawing().block("PLAN|SITE"));  // nested contents came along
  EXPECT_TRUE(drawing().block("PLAN|SITE|DOOR"));
  EXPECT_TRUE(drawing().block("PLAN|BACK"));
  // The cycle ends in a block that exists but is empty.
  EXPECT_TRUE(drawing().block("PLAN|BACK")->entities.empty());
  EXPECT_TRUE(drawing().block("GONE")->entities.empty());
  // One line per reference, in name order; nested failures as lines of
  // their own; no file bytes quoted.
  const auto at = [&lines](std::string_view text) { return lines.find(text); };
  // The reader's own wording after the path is left open. A file that was found is named by its
  // full path, while GONE below is named by its path as saved.
  ASSERT_NE(at("Xref \"BROKEN\" not loaded: " + path("broken.dxf") + ": "), std::string::npos) << lines;
  ASSERT_NE(at("Xref \"GONE\" not loaded: gone.dxf: file not found.\n"), std::string::npos) << lines;
  ASSERT_NE(at("\"PLAN\" loaded from " + path("plan.dxf") + ".\n"), std::string::npos) << lines;
  ASSERT_NE(at("Xref \"\" not loaded: nested xref \"BACK\" not loaded: circular reference.\n"), std::string::npos)
      << lines;
  // The references were added as PLAN, GONE, BROKEN, the reverse of the order expected here, so
  // lines in order of insertion would fail.
  EXPECT_LT(at("BROKEN"), at("GONE"));
  EXPECT_LT(at("GONE"), at("\"PLAN\""));
  EXPECT_EQ(at("SECRET"), std::string::npos);
  EXPECT_FALSE(doc().modified());
  EXPECT_TRUE(test::dangling_names(drawing()).empty());
}

TEST_F(XrefLoad, SavedPathsWithBackslashesOrFromAnotherComputer) {
  std::filesystem::create_directories(dir / "refs");
  std::filesystem::create_directories(dir / "work");
  write_dxf("refs/a.dxf", test::site_drawing());
  write_dxf("work/b.dxf", test::site_drawing());
  doc::Drawing host = doc::Drawing::new_imperial();
  // A is reached from the host's folder, work, by going up and into refs once backslashes count as
  // separators. The folder saved for B does not exist here, so its last part, b.dxf, has to lead
  // to the copy beside the host.
  test::add_reference(host, "A", "..\\refs\\a.dxf");
  test::add_reference(host, "B", "C:\\Projects\\Old\\b.dxf");
  const std::string lines = open_host(host, "work/host.dxf");
  EXPECT_EQ(status("A"), doc::XrefStatus::Loaded) << lines;
  EXPECT_EQ(status("B"), doc::XrefStatus::Loaded) << lines;
  EXPECT_NE(lines.find("\"B\" loaded from " + path("work/b.dxf") + "."), std::string::npos) << lines;
}

TEST_F(XrefLoad, ThingsThatAreNotDrawingFilesAreRefused) {
  ASSERT_EQ(::mkfifo(path("pipe.dxf").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder.dxf");
  doc::Drawing host = doc::Drawing::new_imperial();
  test::add_reference(host, "PIPE", path("pipe.dxf"));  // would block a plain read
  test::add_reference(host, "FOLDER", "folder.dxf");
  test::add_reference(host, "PROC", "/proc/self/status");  // claims size 0
  const std::string lines = open_host(host);
  // The pipe and the folder exist but count as not found. /proc/self/status is a regular file, so
  // its type does not rule it out; its text is no drawing, which leaves it Unresolved.
  EXPECT_EQ(status("PIPE"), doc::XrefStatus::NotFound) << lines;
  EXPECT_EQ(status("FOLDER"), doc::XrefStatus::NotFound) << lines;
  EXPECT_EQ(status("PROC"), doc::XrefStatus::Unresolved) << lines;
  // VmRSS is a field name in /proc/self/status, so finding it would mean that file contents were
  // echoed.
  EXPECT_EQ(lines.find("VmRSS"), std::string::npos) << lines;
}

TEST_F(XrefLoad, SeventeenNestedLevelsStopAtTheSixteenth) {
  // level i references level i + 1; level 17 is empty.
  for (int i = 1; i <= 17; ++i) {
    doc::Drawing d = doc::Drawing::new_imperial();
    // Each file gets a line, l17.dxf included, so an empty block at the end means its file was not
    // loaded, not that it had nothing to give.
    d.model.mut().push(test::entity_in(d, doc::Line{{0, 0, 0}, {double(i), 0, 0}}));
    if (i < 17) test::add_reference(d, "L" + std::to_string(i + 1), "l" + std::to_string(i + 1) + ".dxf");
    write_dxf("l" + std::to_string(i) + ".dxf", d);
  }
  doc::Drawing host = doc::Drawing::new_imperial();
  test::add_reference(host, "L1", "l1.dxf");
  const std::string lines = open_host(host);
  EXPECT_EQ(status("L1"), doc::XrefStatus::Loaded);
  EXPECT_NE(lines.find("nested xref \"L17\" not loaded: xrefs are nested too deeply"), std::string::npos) << lines;
  // Every shallower level loaded: L1|L2|…|L16 holds its line.
  std::string deepest = "L1";
  // A nested name carries its whole chain: after i = 3 this is L1|L2|L3. L1 in the host counts as
  // the first level, so L16 is the last to load and L17 is refused.
  for (int i = 2; i <= 16; ++i) deepest += "|L" + std::to_string(i);
  ASSERT_TRUE(drawing().block(deepest)) << deepest;
  EXPECT_EQ(drawing().block(deepest)->entities.size(), 1u);
  ASSERT_TRUE(drawing().block(deepest + "|L17"));
  EXPECT_TRUE(drawing().block(deepest + "|L17")->entities.empty());
}

TEST_F(XrefLoad, MissingFileLoadsOnceItIsBack) {
  doc::Drawing host = doc::Drawing::new_imperial();
  test::add_reference(host, "LATER", "later.dxf");
  const std::string lines = open_host(host);
  EXPECT_EQ(status("LATER"), doc::XrefStatus::NotFound);
  write_dxf("later.dxf", test::site_drawing());
  // The name is given in lower case and still has to find LATER.
  auto r = call("-xref", obj({{"option", "reload"}, {"names", "later"}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(to_json(*r), to_json(obj({{"xrefs", JsonValue(JsonArray{obj({{"detail", path("later.dxf")},
                                                                        {"name", "LATER"},
                                                                        {"status", "Loaded"}})})}})));
  // Five is the model space of site_drawing: two lines, two inserts and a text.
  EXPECT_EQ(drawing().block("LATER")->entities.size(), 5u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
