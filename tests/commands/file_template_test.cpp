// New drawings: plain imperial or metric ones, or copies of a template file
// read through the hooks, with their numbering, view and refusals; and the
// answers of every file command while no file hooks are installed.
#include <gtest/gtest.h>

#include "engine/process_settings.hpp"
#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

TEST(FileNoHooks, EveryFileCommandSaysNotAvailable) {
  const ::kavrel::test::FileHooksScope none;
  FileSession f;
  const std::string p = f.path("t.dxf");
  FileSession::write(p, "LL");
  ASSERT_TRUE(f.call("new", "{}"));
  const std::string missing = "file formats are not available in this build";
  EXPECT_EQ(f.refusal("open", obj({{"path", p}})), "invalid parameters for `open`: " + missing);
  EXPECT_EQ(f.refusal("new", obj({{"template", p}})), "invalid parameters for `new`: " + missing);
  EXPECT_EQ(f.refusal("saveas", obj({{"path", p}})), "invalid parameters for `saveas`: " + missing);
  EXPECT_EQ(f.refusal("document.bytes", obj({})), "invalid parameters for `document.bytes`: " + missing);
  EXPECT_EQ(FileSession::contents(p), "LL");
  EXPECT_EQ(f.s.documents.size(), 1u);

  // The write hook alone does not give versions or binary DXF.
  ASSERT_TRUE(install_io_hooks({.read = test::fake_read, .write = test::fake_write, .plot = nullptr}));
  EXPECT_EQ(f.refusal("saveas", obj({{"path", p}, {"version", 2013}})),
            "invalid parameters for `saveas`: saving at a chosen version or as binary DXF is not available in this "
            "build");
  EXPECT_EQ(FileSession::contents(p), "LL");
}

// Clears QNEWTEMPLATE on both sides of a test, because the setting outlives the session: left set,
// it would point a later `new` at a template in a scratch folder that is already deleted.
class FileTemplate : public ::testing::Test, public FileSession {
 protected:
  FileTemplate() {
    use_fake_hooks();
    templates::set_qnew_template("");
  }
  ~FileTemplate() override { templates::set_qnew_template(""); }
  std::string title() { return doc().title; }
};

TEST_F(FileTemplate, WhichDrawingNewMakes) {
  const std::string t = path("two.dwt");
  write(t, "LL");
  templates::set_qnew_template(t);
  struct Case {
    const char* params;
    std::size_t lines;
    bool metric, from_template;
  };
  // With QNEWTEMPLATE set, a `metric` key of any value tried here still gives a plain drawing, and
  // "yes" counts as not metric. A template of "." or blanks also asks for a plain one. Null, no
  // key at all and parameters that are not an object fall back to the setting, whose file holds
  // two lines.
  for (const Case& c : {Case{R"({"metric": false})", 0, false, false}, {R"({"metric": true})", 0, true, false},
                        {R"({"metric": "yes"})", 0, false, false}, {R"({"template": "."})", 0, false, false},
                        {R"({"template": "   "})", 0, false, false}, {R"({"template": null})", 2, false, true},
                        {"{}", 2, false, true}, {"[1]", 2, false, true}}) {
    SCOPED_TRACE(c.params);
    auto r = call("new", c.params);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(s.drawing()->model->size(), c.lines);
    // Compares two truths, so an imperial drawing that carries ISO-25 fails as surely as a metric
    // one without it.
    EXPECT_EQ(s.drawing()->header->str("DIMSTYLE", "") == "ISO-25", c.metric);
    EXPECT_EQ(r->find("template") != nullptr, c.from_template);
    // A template's path must not become the drawing's own, or the next qsave would write over the
    // template.
    EXPECT_EQ(doc().path, std::nullopt);
    EXPECT_FALSE(doc().modified());
  }
  // An explicit template wins over QNEWTEMPLATE.
  const std::string three = path("three.dxf");
  write(three, "LLL");
  auto r = call("new", obj({{"template", "  " + three + " "}}));
  ASSERT_TRUE(r);
  // The eight cases above left eight drawings open, hence index 8 and Drawing9. The answer gives
  // the path without the blanks around it.
  EXPECT_EQ(to_json(*r), to_json(obj({{"index", 8}, {"template", three}, {"title", "Drawing9"}})));
  EXPECT_EQ(s.drawing()->model->size(), 3u);
  EXPECT_EQ(refusal("new", obj({{"template", 5}})), "invalid parameters for `new`: `template` must be a file path");
}

TEST_F(FileTemplate, FailuresAddNothingAndKeepTheNumbering) {
  ASSERT_TRUE(call("new", "{}"));
  EXPECT_EQ(title(), "Drawing1");
  const std::string missing = path("missing.dwt");
  EXPECT_EQ(refusal("new", obj({{"template", missing}})),
            "invalid parameters for `new`: template " + missing + ": not found");
  const std::string bad = path("bad.dwt");
  write(bad, "FAIL");
  EXPECT_EQ(refusal("new", obj({{"template", bad}})),
            "invalid parameters for `new`: template " + bad + ": not a drawing");
  // Neither refusal left a document behind, and the next title is Drawing2, so a failed `new` uses
  // up no number.
  EXPECT_EQ(s.documents.size(), 1u);
  const std::string t = path("t.dwt");
  write(t, "L");
  ASSERT_TRUE(call("new", obj({{"template", t}})));
  EXPECT_EQ(title(), "Drawing2");
  ASSERT_TRUE(call("new", obj({{"template", t}})));
  EXPECT_EQ(title(), "Drawing3");
  ASSERT_TRUE(call("new", "{}"));
  EXPECT_EQ(title(), "Drawing4");
  EXPECT_EQ(refusal("qsave", obj({})) , "invalid parameters for `qsave`: drawing has no file name yet; use saveas {path}");
  // The counter stops at its largest value.
  s.new_drawings = std::numeric_limits<std::uint32_t>::max();
  ASSERT_TRUE(call("new", obj({{"template", t}})));
  EXPECT_EQ(title(), "Drawing4294967295");
}

TEST_F(FileTemplate, EmptyTemplateShowsItsLimits) {
  struct Case {
    const char* text;
    std::optional<View> view;  // none: the view opening chose stays
  };
  // Limits of 0,0 to 420,297 give the centre (210, 148.5) and the height 297. The others have no
  // width, no height or a bound that is not finite (strtod reads "inf" and "nan" as such), and
  // must leave the default view.
  for (const Case& c : {Case{"|lim 0 0 420 297", View{{210, 148.5}, 297}}, {"|lim 10 10 10 20", std::nullopt},
                        {"|lim 0 5 10 5", std::nullopt}, {"|lim 0 0 inf 10", std::nullopt},
                        {"|lim 0 0 nan 10", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    const std::string t = path("limits.dwt");
    write(t, c.text);
    ASSERT_TRUE(call("new", obj({{"template", t}})));
    EXPECT_EQ(doc().view(), c.view.value_or(kDefaultView));
  }
  // With objects the drawing's extents decide, not its limits.
  const std::string t = path("full.dwt");
  write(t, "L|lim 0 0 420 297");
  ASSERT_TRUE(call("new", obj({{"template", t}})));
  // The single line runs from (0,0) to (1,0), so a view fitted to it has no reason to be 297 high.
  EXPECT_NE(doc().view().height, 297);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
