// PREVIEW and PUBLISH: picture sizes from the page setup, paper and width,
// the picture itself, publishing sheets to files named by their output, and
// the refusals that come before any file is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/exchange/exchange.hpp"
#include "commands/file/file.hpp"
#include "engine/session.hpp"
#include "layout_support.hpp"
#include "plot_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;
using test::PlotFolder;

// Each fixture joins a folder for output with a session that runs commands, so a test can set up
// sheets, run PREVIEW or PUBLISH and compare the returned JSON with the files that appear. The two
// differ in the units the session starts with, and so in the default paper: ANSI A here, ISO A4
// for the metric one.
class ExchangeImperial : public ::testing::Test, public PlotFolder, public LayoutSession {};
class ExchangeMetric : public ::testing::Test, public PlotFolder, public LayoutSession {
 protected:
  ExchangeMetric() : LayoutSession(/*metric=*/true) {}
};

// Nothing is checked before the values are read, so the result must come from a preview that
// succeeded.
std::pair<std::uint64_t, std::uint64_t> size_of(const JsonValue& r) {
  return {*r.find("width")->as_u64(), *r.find("height")->as_u64()};
}

TEST_F(ExchangeImperial, PreviewSizesFollowThePaper) {
  line(doc::Space::model(), {0, 0}, {10, 5});
  auto r = run("preview");
  ASSERT_TRUE(r) << r.error().display();
  // The default width is 1200 pixels, and the height follows the landscape sheet: 1200 x 8.5 / 11
  // = 927.27, cut to 927.
  EXPECT_EQ(size_of(*r), (std::pair<std::uint64_t, std::uint64_t>{1200, 927}));
  EXPECT_EQ(*r->find("paper")->if_string(), "ANSI A (8.50 x 11.00 Inches)");
  EXPECT_EQ(*r->find("layout")->if_string(), "Model");
  EXPECT_EQ(*r->find("landscape")->as_bool(), true);
  const auto png = commands::file::base64_decode(*r->find("data")->if_string());
  ASSERT_TRUE(png && png->size() > 8);
  // The first byte of a PNG file is not a letter; the name follows in bytes 1 to 3. The size test
  // above keeps these iterators in range.
  EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");

  const struct {
    const char* params;
    std::uint64_t w;
  } widths[] = {{R"({"width": 5})", 16}, {R"({"width": 10000})", 4096}, {R"({"width": 800.5})", 1200}};
  // Widths are held between 16 and 4096. 800.5 is no whole number, so it is ignored and the
  // default 1200 is used; it is not rounded.
  for (const auto& c : widths) {
    r = run("preview", *parse_json(c.params)->if_object());
    ASSERT_TRUE(r);
    EXPECT_EQ(size_of(*r).first, c.w) << c.params;
  }
  EXPECT_EQ(refusal("preview", {{"layout", "Sheet9"}}), "invalid parameters for `preview`: no layout `Sheet9`");
  EXPECT_EQ(refusal("preview", {{"paper", "Z9"}}), "invalid parameters for `preview`: unknown paper size `Z9`");
  // Neither the previews nor the refusals left an undo step.
  EXPECT_EQ(depth(), 0u);
}

TEST_F(ExchangeMetric, PreviewOfMetricSheets) {
  auto r = run("preview");
  ASSERT_TRUE(r);
  EXPECT_EQ(size_of(*r), (std::pair<std::uint64_t, std::uint64_t>{1200, 848}));
  EXPECT_EQ(*r->find("paper")->if_string(), "ISO A4 (210.00 x 297.00 MM)");
  r = run("preview", {{"paper", "A3"}, {"landscape", false}});
  ASSERT_TRUE(r);
  // A3 upright gives 1200 x 420 / 297 = 1696.97, and the expected 1696 shows that the fraction is
  // dropped. A4 upright below gives 1697.14 and so 1697.
  EXPECT_EQ(size_of(*r), (std::pair<std::uint64_t, std::uint64_t>{1200, 1696}));
  ASSERT_TRUE(run("pagesetup", {{"layout", "Layout1"}, {"paper", "A4"}, {"landscape", false}}));
  // The layout is found without regard to case, its own page setup supplies paper and direction,
  // and the result reports the name as stored.
  r = run("preview", {{"layout", "layout1"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(size_of(*r), (std::pair<std::uint64_t, std::uint64_t>{1200, 1697}));
  EXPECT_EQ(*r->find("layout")->if_string(), "Layout1");
}

// The preview is a valid PNG of the sheet; KAVREL_KEEP_PLOTS keeps the
// picture for a look.
TEST_F(ExchangeMetric, PreviewPictureShowsTheDrawing) {
  line(doc::Space::model(), {0, 0}, {200, 100});
  circle(doc::Space::model(), {100, 50}, 40);
  auto r = run("preview", {{"width", 600}});
  ASSERT_TRUE(r);
  const auto png = commands::file::base64_decode(*r->find("data")->if_string());
  ASSERT_TRUE(png);
  ASSERT_TRUE(write_file_atomic(path("preview.png"), *png));
  // A missing tool fails the test instead of skipping it.
  ASSERT_TRUE(test::has_tool("pngcheck")) << "pngcheck is needed: run tools/setup";
  const auto check = test::run_tool("pngcheck " + path("preview.png"));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(ExchangeImperial, PublishNamesFilesByEachSheetsOutput) {
  line(doc::Space::model(), {0, 0}, {10, 5});
  // Names from drawing files may hold characters no folder takes.
  (*s.doc_mut())->layouts.mut()[1].name = "A/B:C";
  // Only this sheet is set to a PNG device, so one publish run has to give two kinds of file.
  ASSERT_TRUE(run("pagesetup", {{"layout", "Layout1"}, {"device", "Kavrel PNG"}}));
  auto r = run("publish", {{"path", path("out/Plan.pdf")}});
  EXPECT_FALSE(r);  // the folder does not exist: the first sheet's plot fails
  std::filesystem::create_directories(path("out"));
  r = run("publish", {{"path", path("out/Plan.pdf")}});
  ASSERT_TRUE(r) << r.error().display();
  // The path supplies the folder and the stem "Plan", while its ".pdf" does not bind the sheets:
  // each takes the ending of its own output. This listing is in name order; the result below keeps
  // the order of the layouts.
  EXPECT_EQ(names_in(path("out")),
            (std::vector<std::string>{"Plan-A_B_C.pdf", "Plan-Layout1.png", "Plan-Model.pdf"}));
  const auto& sheets = *r->find("sheets")->if_array();
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(*sheets[1].find("layout")->if_string(), "Layout1");
  EXPECT_EQ(*sheets[1].find("path")->if_string(), path("out/Plan-Layout1.png"));
  EXPECT_EQ(*r->find("message")->if_string(), "Published 3 sheet(s): " + path("out/Plan-Model.pdf") + ", " +
                                                  path("out/Plan-Layout1.png") + ", " + path("out/Plan-A_B_C.pdf"));
  EXPECT_EQ(test::plot_bytes(sheets[1]).substr(1, 3), "PNG");

  // Without a path each sheet comes back as data.
  r = run("publish", {{"layouts", *parse_json(R"(["a/b:c"])")}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->find("message")->if_string(), "Published 1 sheet(s)");
  EXPECT_TRUE(test::plot_bytes(r->find("sheets")->if_array()->front()).starts_with("%PDF-"));
}

TEST_F(ExchangeImperial, PublishRefusesBeforeWritingAnything) {
  (*s.doc_mut())->layouts.mut()[0].name = "A/B";
  (*s.doc_mut())->layouts.mut()[1].name = "A:B";
  // In the last row two different names both become "A_B" once cleaned. Without the refusal the
  // second sheet would overwrite the first.
  const struct {
    JsonObject params;
    std::string message;
  } cases[] = {
      {{{"layouts", "all"}}, "`layouts` must be a list of layout names"},
      {{{"layouts", *parse_json("[1]")}}, "`layouts` must be a list of layout names"},
      {{{"layouts", *parse_json("[]")}}, "there are no sheets to publish"},
      {{{"layouts", *parse_json(R"(["Sheet9"])")}}, "no layout `Sheet9`"},
      {{{"path", path("set.pdf")}},
       "sheets `A/B` and `A:B` would both be written to `" + path("set-A_B.pdf") + "`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal("publish", c.params), "invalid parameters for `publish`: " + c.message);
  }
  JsonArray many;
  // 257 is one over the limit. Model exists, so no unknown name can cause the refusal.
  for (int i = 0; i < 257; ++i) many.emplace_back("Model");
  EXPECT_EQ(refusal("publish", {{"layouts", JsonValue(std::move(many))}}),
            "invalid parameters for `publish`: at most 256 sheets can be published at once");
  // The folder is still empty after every refusal, so the checks come before the first plot.
  EXPECT_TRUE(names_in(dir).empty());
}

TEST(ExchangeNames, FileParts) {
  // Each character that is replaced gives its own underscore, so "*?" becomes two. Spaces, dots,
  // hyphens and accented letters stay as they are.
  EXPECT_EQ(commands::exchange::file_part("A/B:C"), "A_B_C");
  EXPECT_EQ(commands::exchange::file_part("Layout 1"), "Layout 1");
  EXPECT_EQ(commands::exchange::file_part("Étage 2.b_x-y"), "Étage 2.b_x-y");
  EXPECT_EQ(commands::exchange::file_part("a\\b*?"), "a_b__");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
