// Plotter configurations: paper and configuration cleaning, name keys, file
// names, the JSON record form and the file text with its messages.
#include "doc/plotter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// margins[0] and [2] take from the width, [1] and [3] from the height. The result is raw: callers
// run sanitized() when they need it.
DevicePaper paper(std::string name, double w, double h, std::array<double, 4> margins = {}) {
  DevicePaper p;
  p.name = std::move(name);
  p.width = w;
  p.height = h;
  p.margins = margins;
  return p;
}

std::vector<std::string> paper_names(const PlotterConfig& c) {
  std::vector<std::string> names;
  for (const DevicePaper& p : c.papers) names.push_back(p.name);
  return names;
}

// [SECTION] Papers

TEST(PlotterPaper, SizesAreClampedAndMadeUpright) {
  struct Case {
    double w, h;
    double want_w, want_h;
  };
  // Each side is clamped first and turned upright second: 5000 x -3 becomes 5000 x 1 and then 1 x
  // 5000. The range is 1 to 5080, and a side that is not finite becomes 1, so plus infinity
  // doesn't end up at the upper limit.
  const Case cases[] = {
      {5000, -3, 1, 5000}, {kInf, 100, 1, 100},   {kNaN, 300, 1, 300}, {-kInf, 9000, 1, 5080},
      {0, 0, 1, 1},        {297, 210, 210, 297},  {6000, 50, 50, 5080},
  };
  for (const Case& c : cases) {
    const DevicePaper p = paper("P", c.w, c.h).sanitized();
    EXPECT_EQ(p.width, c.want_w) << c.w << " x " << c.h;
    EXPECT_EQ(p.height, c.want_h) << c.w << " x " << c.h;
  }
}

TEST(PlotterPaper, MarginsAreClampedThenDroppedWhenNothingIsPrintable) {
  using M = std::array<double, 4>;
  struct Case {
    double w;
    M margins;
    M want;
  };
  // Each margin is clamped to 0 to 1000, with non-finite ones set to 0. Then opposite margins are
  // added: on a width of 20, 10 + 10 leaves nothing and drops all four, while 9 + 9 leaves 2 and
  // is kept.
  const Case cases[] = {
      {20, {10, 10, 10, 10}, {0, 0, 0, 0}},     // left + right equals the width
      {20, {9, 0, 9, 0}, {9, 0, 9, 0}},         // 2 mm left
      {5080, {1500, -2, kNaN, kInf}, {1000, 0, 0, 0}},
      {5080, {1000, 0, 0, 1000}, {1000, 0, 0, 1000}},
      {20, {kInf, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const DevicePaper p = paper("P", c.w, 5080, c.margins).sanitized();
    EXPECT_EQ(p.margins, c.want) << c.margins[0] << ", " << c.margins[1] << ", " << c.margins[2];
  }
  // Bottom + top is tested against the height.
  EXPECT_EQ(paper("P", 100, 100, {0, 50, 0, 50}).sanitized().margins, (M{0, 0, 0, 0}));
}

TEST(PlotterPaper, BlankNamesAreMadeFromTheUprightSize) {
  // Blanks and control characters count as no name. The name is made after the sides are swapped,
  // so 297 x 210 gives 210.00 first, with two decimals.
  EXPECT_EQ(paper("  \x01 ", 297, 210).sanitized().name, "User (210.00 x 297.00 MM)");
  EXPECT_EQ(paper("", 215.9, 279.4).sanitized().name, "User (215.90 x 279.40 MM)");
  // Control characters are removed and not turned into blanks, so the two parts join where the tab
  // was.
  EXPECT_EQ(paper(" ISO\tA4 ", 210, 297).sanitized().name, "ISOA4");
}

// [SECTION] Configurations

TEST(PlotterConfigs, PapersAreCutToDistinctKeysAndThe512First) {
  PlotterConfig c;
  c.name = "P";
  // "A4" and "a-4" share the key "a4", so the first stays. The two unnamed papers, 100 x 200 and
  // 200 x 100, become the same upright size and hence get the same generated name, so duplicates
  // have to be dropped after naming.
  c.papers = {paper("A4", 210, 297), paper("a-4", 100, 100), paper("", 100, 200), paper("  ", 200, 100),
              paper("Letter", 215.9, 279.4)};
  EXPECT_EQ(paper_names(c.sanitized()),
            (std::vector<std::string>{"A4", "User (100.00 x 200.00 MM)", "Letter"}));

  c.papers.clear();
  for (int i = 0; i < 600; ++i) c.papers.push_back(paper("Paper " + std::to_string(i), 100, 100));
  const PlotterConfig many = c.sanitized();
  ASSERT_EQ(many.papers.size(), 512u);
  EXPECT_EQ(many.papers.back().name, "Paper 511");
}

TEST(PlotterConfigs, DefaultPaperBecomesTheExactNameOfAPaper) {
  PlotterConfig c;
  c.papers = {paper("Letter", 215.9, 279.4), paper("ISO_A4", 210, 297)};
  struct Case {
    const char* asked;
    const char* want;
  };
  // The request is matched by key and replaced by the paper's own spelling. An unknown name, an
  // empty one, or one like "-_ " whose key is empty falls back to the first paper.
  for (const Case& k : {Case{"iso a4", "ISO_A4"}, Case{"A3", "Letter"}, Case{"", "Letter"}, Case{"-_ ", "Letter"}}) {
    c.default_paper_name = k.asked;
    EXPECT_EQ(c.sanitized().default_paper_name, k.want) << k.asked;
  }
  c.papers.clear();
  c.default_paper_name = "A4";
  EXPECT_EQ(c.sanitized().default_paper_name, "");
}

TEST(PlotterConfigs, NameDescriptionAndResolutionAreCleaned) {
  PlotterConfig c;
  c.name = "  \tPlotter\x07 ";
  // The description may hold several lines, so the newline survives while the carriage return, tab
  // and escape are removed.
  c.description = "line one\r\nline\ttwo\x1b";
  c.resolution = 0;
  PlotterConfig s = c.sanitized();
  EXPECT_EQ(s.name, "Plotter");
  EXPECT_EQ(s.description, "line one\nlinetwo");
  EXPECT_EQ(s.resolution, 50u);

  c.name = std::string(150, 'n');
  // The limit is 1000 characters. After the tab is removed, the 999 letters and the two-byte é
  // make exactly 1000, and "xyz" is cut.
  c.description = std::string(999, 'd') + "\t\xC3\xA9xyz";  // the tab does not count
  c.resolution = 100000;
  s = c.sanitized();
  EXPECT_EQ(s.name, std::string(100, 'n'));
  EXPECT_EQ(s.description, std::string(999, 'd') + "\xC3\xA9");
  EXPECT_EQ(s.resolution, 2400u);

  // Control characters removed before the cut do not count toward the 100.
  c.name = std::string(50, '\x01') + std::string(100, 'a') + "b";
  EXPECT_EQ(c.sanitized().name, std::string(100, 'a'));
  // The cut can leave a blank at the end, which is trimmed again.
  c.name = std::string(99, 'a') + " b";
  EXPECT_EQ(c.sanitized().name, std::string(99, 'a'));
}

TEST(PlotterConfigs, PapersAreFoundByKey) {
  PlotterConfig c;
  // "---" is a usable paper name, but its key is empty because hyphens are left out of keys.
  c.papers = {paper("---", 100, 100), paper("ISO A4", 210, 297)};
  EXPECT_EQ(plotter::key("ISO A4"), "isoa4");
  EXPECT_EQ(plotter::key("iso-a4"), "isoa4");
  EXPECT_EQ(plotter::key("ISO_A4"), "isoa4");
  // The expected literal is split because "a" is a hex digit and would otherwise be read as part
  // of the \x84 escape.
  EXPECT_EQ(plotter::key("\xC3\x84 A"), "\xC3\x84" "a");  // only ASCII letters are folded
  ASSERT_NE(c.paper("iso_a4"), nullptr);
  EXPECT_EQ(c.paper("iso_a4")->name, "ISO A4");
  EXPECT_EQ(c.paper("- _"), nullptr);  // an empty key matches nothing, not even "---"
  EXPECT_EQ(c.paper("A3"), nullptr);

  // "A3" matches no paper, so the first one answers. It is "---", which lookup by key can't find.
  c.default_paper_name = "A3";
  ASSERT_NE(c.default_paper(), nullptr);
  EXPECT_EQ(c.default_paper()->name, "---");
  c.papers.clear();
  EXPECT_EQ(c.default_paper(), nullptr);
}

TEST(PlotterConfigs, OutputIsParsedLeniently) {
  // Outer blanks and case are ignored here, unlike in the JSON reader, which refuses "PDF".
  EXPECT_EQ(parse_plot_output(" PDF "), PlotOutput::Pdf);
  EXPECT_EQ(parse_plot_output("Svg"), PlotOutput::Svg);
  EXPECT_EQ(parse_plot_output("png\n"), PlotOutput::Png);
  EXPECT_FALSE(parse_plot_output("jpeg"));
  EXPECT_FALSE(parse_plot_output("  "));
}

// [SECTION] File names

TEST(PlotterFileName, NamesNeverLeaveThePlottersFolder) {
  struct Case {
    // std::string holds the embedded NUL in one of the names; a plain C string would end there.
    std::string name;
    std::optional<std::string> file;
  };
  // Control characters disappear, and each character that isn't a letter, digit, blank or accepted
  // punctuation becomes one underscore. "../x" gives three of them, and "x\n/../y" loses the
  // newline and gives four. Dots are replaced as well, so the name can't add an extension or climb
  // a folder. Nothing left after trimming means no file name.
  const Case cases[] = {
      {"My Plotter 1.2", "My Plotter 1_2.plotter.json"},
      {"...", "___.plotter.json"},
      {"../x", "___x.plotter.json"},
      {"a/b", "a_b.plotter.json"},
      {"C:\\x", "C__x.plotter.json"},
      {"/etc/passwd", "_etc_passwd.plotter.json"},
      {"..", "__.plotter.json"},
      {std::string("a\0b", 3), "ab.plotter.json"},
      {"x\n/../y", "x____y.plotter.json"},
      {"A (B+C), D-E", "A (B+C), D-E.plotter.json"},
      {"Pl\xC3\xB6tter \xE5\x9B\xBE \xD9\xA3", "Pl\xC3\xB6tter \xE5\x9B\xBE \xD9\xA3.plotter.json"},  // ö, 图, Arabic 3
      {"a\xE3\x80\x80" "b*?", "a_b__.plotter.json"},  // ideographic space inside
      {"   ", std::nullopt},
      {"\x01\x02\x7f", std::nullopt},
      {"\xC2\x85 \xC2\xA0", std::nullopt},  // Unicode white space only
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto file = plotter::plotter_file_name(c.name);
    EXPECT_EQ(file, c.file) << c.name;
    if (!file) continue;
    // The fixed suffix has dots of its own, so it is taken off before the stem is searched for
    // them.
    const std::string stem = file->substr(0, file->size() - std::string_view(".plotter.json").size());
    EXPECT_EQ(stem.find_first_of("/\\.:"), std::string::npos) << *file;
    EXPECT_EQ(stem.find('\0'), std::string::npos);
  }
}

// [SECTION] JSON record form

TEST(PlotterJson, EmptyObjectReadsTheDefaults) {
  const auto c = read_json_value(JsonObject{}, read_plotter_config);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, PlotterConfig{});
  EXPECT_EQ(c->output, PlotOutput::Pdf);
  EXPECT_EQ(c->resolution, 300u);
  EXPECT_EQ(c->orientation, Orientation::Landscape);
  EXPECT_TRUE(c->papers.empty());
  EXPECT_EQ(c->sanitized().default_paper_name, "");

  // A one-element array sets the name alone; the size and margins default to 210 x 297 and zero.
  const auto p = read_json_value(*parse_json(R"(["A4"])"), read_device_paper);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, paper("A4", 210, 297));
}

TEST(PlotterJson, ReaderMessages) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The record reader refuses wrong types and out-of-range numbers and leaves cleaning to
  // sanitized(). Variant names must match exactly. In the array form papers is the seventh and
  // last field, so "x" there is the wrong type and an eighth element is one too many.
  const Case cases[] = {
      {R"({"output":"PDF"})", "unknown variant `PDF`, expected one of `pdf`, `png`, `svg`"},
      {R"({"orientation":{"portrait":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"resolution":-5})", "invalid value: integer `-5`, expected u32"},
      {R"({"resolution":300.5})", "invalid type: floating point `300.5`, expected u32"},
      {R"({"resolution":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"papers":[{"margins":[1,2,3]}]})", "invalid length 3, expected an array of length 4"},
      {R"({"papers":[{"margins":[1,2,3,4,5]}]})", "invalid length 5, expected fewer elements in array"},
      {R"({"papers":[{"margins":"0"}]})", "invalid type: string \"0\", expected an array of length 4"},
      {R"({"papers":[{"width":"1"}]})", "invalid type: string \"1\", expected f64"},
      {R"({"papers":{}})", "invalid type: map, expected a sequence"},
      {R"({"papers":[5]})", "invalid type: integer `5`, expected struct DevicePaper"},
      {R"(["n","d","pdf",300,"landscape","","x"])", "invalid type: string \"x\", expected a sequence"},
      {R"(["n","d","pdf",300,"landscape","",[],1])", "invalid length 8, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct PlotterConfig"},
  };
  for (const Case& c : cases) {
    const auto v = parse_json(c.json);
    ASSERT_TRUE(v) << c.json;
    const auto r = read_json_value(*v, read_plotter_config);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().message, c.error) << c.json;
  }
  const auto ok = read_json_value(*parse_json(R"({"output":{"svg":null},"orientation":"portrait"})"),
                                  read_plotter_config);
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_EQ(ok->output, PlotOutput::Svg);
  EXPECT_EQ(ok->orientation, Orientation::Portrait);
}

// [SECTION] File text

TEST(PlotterFile, TextLayout) {
  PlotterConfig c;
  c.name = "Pen \"A\"";
  c.output = PlotOutput::Png;
  c.papers = {paper("A4", 297, 210, {6.35, 0, 6.35, 0})};
  // The text is written from the sanitised configuration: the paper is turned to 210 x 297 and the
  // default paper becomes "A4", though neither was set so. Keys are sorted, whole doubles keep
  // ".0" and no newline ends the text.
  EXPECT_EQ(c.to_file_text(),
            "{\n"
            "  \"defaultPaper\": \"A4\",\n"
            "  \"description\": \"\",\n"
            "  \"kavrelPlotter\": 1,\n"
            "  \"name\": \"Pen \\\"A\\\"\",\n"
            "  \"orientation\": \"landscape\",\n"
            "  \"output\": \"png\",\n"
            "  \"papers\": [\n"
            "    {\n"
            "      \"height\": 297.0,\n"
            "      \"margins\": [\n"
            "        6.35,\n"
            "        0.0,\n"
            "        6.35,\n"
            "        0.0\n"
            "      ],\n"
            "      \"name\": \"A4\",\n"
            "      \"width\": 210.0\n"
            "    }\n"
            "  ],\n"
            "  \"resolution\": 300\n"
            "}");
  EXPECT_EQ(c.papers[0].width, 297);  // the configuration itself is not changed

  c.papers.clear();
  const std::string empty = c.to_file_text();
  EXPECT_NE(empty.find("\n  \"papers\": [],\n"), std::string::npos) << empty;
  EXPECT_NE(empty.find("\n  \"defaultPaper\": \"\",\n"), std::string::npos) << empty;
}

TEST(PlotterFile, WriteReadWriteIsByteIdentical) {
  PlotterConfig c;
  c.name = "  Wide\x01 plotter \xE2\x9C\x93 ";
  c.description = "first\r\nsecond\tline";
  c.output = PlotOutput::Svg;
  c.resolution = 10;
  c.orientation = Orientation::Portrait;
  c.default_paper_name = "iso a3";
  // "iso a4" repeats the key of "ISO_A4" and is dropped. The unnamed 5000 x -3 becomes 1 x 5000
  // before it is named, and both sides of "Odd" end as 1. Margins such as 0.1 and 1e-7 must come
  // back as the same doubles.
  c.papers = {paper("ISO_A4", 297, 210, {5, 5, 5, 5}), paper("ISO-A3", 420, 297, {0.1, 0.2, 0.3, 1e-7}),
              paper("", 5000, -3), paper("iso a4", 1, 1), paper("Odd", kNaN, 1.0 / 3.0, {kNaN, 1500, -2, 0})};
  const std::string text = c.to_file_text();
  const auto back = PlotterConfig::from_file_text(text);
  ASSERT_TRUE(back) << back.error();
  // Writing already sanitises, so the read copy equals c.sanitized() and writes the same bytes
  // again. This holds only if sanitising twice changes nothing more.
  EXPECT_EQ(*back, c.sanitized());
  EXPECT_EQ(back->to_file_text(), text);
  EXPECT_EQ(back->default_paper_name, "ISO-A3");
  EXPECT_EQ(paper_names(*back), (std::vector<std::string>{"ISO_A4", "ISO-A3", "User (1.00 x 5000.00 MM)", "Odd"}));

  // A configuration whose name cleans to nothing is written, but not read.
  c.name = " \x02 ";
  EXPECT_EQ(PlotterConfig::from_file_text(c.to_file_text()).error(), "the plotter configuration has no name");
}

TEST(PlotterFile, ReaderMessages) {
  struct Case {
    std::string text;
    std::string error;  // the whole message, or its beginning when it ends in "..."
  };
  // Syntax is checked first, then the marker, which must be a non-negative integer, then its
  // version. A name made of blanks and control characters counts as missing. The later cases give
  // the name "a" so that the missing-name message can't be the one returned.
  const Case cases[] = {
      {"", "not a Kavrel plotter configuration: ..."},
      {" \n\t ", "not a Kavrel plotter configuration: ..."},
      {R"({"kavrelPlotter":1,"name":"a"} {"kavrelPlotter":1})", "not a Kavrel plotter configuration: ..."},
      {"[]", "not a Kavrel plotter configuration (no `kavrelPlotter`)"},
      {"{}", "not a Kavrel plotter configuration (no `kavrelPlotter`)"},
      {R"({"kavrelPlotter":"1","name":"a"})", "not a Kavrel plotter configuration (no `kavrelPlotter`)"},
      {R"({"kavrelPlotter":1.0,"name":"a"})", "not a Kavrel plotter configuration (no `kavrelPlotter`)"},
      {R"({"kavrelPlotter":-1,"name":"a"})", "not a Kavrel plotter configuration (no `kavrelPlotter`)"},
      {R"({"kavrelPlotter":2,"name":"a"})", "plotter configuration format version 2 is newer than this Kavrel reads"},
      {R"({"kavrelPlotter":0,"name":"a"})", "plotter configuration format version 0 is not one this Kavrel reads"},
      {R"({"kavrelPlotter":1})", "the plotter configuration has no name"},
      {R"({"kavrelPlotter":1,"name":"  \u0001\t "})", "the plotter configuration has no name"},
      {R"({"kavrelPlotter":1,"name":"a","resolution":-5})",
       "bad plotter configuration: invalid value: integer `-5`, expected u32"},
      {R"({"kavrelPlotter":1,"name":"a","resolution":300.5})",
       "bad plotter configuration: invalid type: floating point `300.5`, expected u32"},
      {R"({"kavrelPlotter":1,"name":"a","output":"PDF"})",
       "bad plotter configuration: unknown variant `PDF`, expected one of `pdf`, `png`, `svg`"},
  };
  for (const Case& c : cases) {
    const auto r = PlotterConfig::from_file_text(c.text);
    ASSERT_FALSE(r) << c.text;
    if (c.error.ends_with("...")) {
      EXPECT_TRUE(r.error().starts_with(c.error.substr(0, c.error.size() - 3))) << r.error();
      EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

TEST(PlotterFile, ReadingCleansValuesAndKeepsTheLastRepeatedKey) {
  // The marker may follow other keys, and an unknown key such as "extra" is ignored. The 0 x 0
  // paper becomes 1 x 1, takes its name from that size and, as the first paper, becomes the
  // default.
  const auto r = PlotterConfig::from_file_text(
      R"({"name":"first","kavrelPlotter":1,"resolution":9000,"name":"second",)"
      R"("papers":[{"width":0,"height":0}],"extra":[1,2]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "second");
  EXPECT_EQ(r->resolution, 2400u);
  ASSERT_EQ(r->papers.size(), 1u);
  EXPECT_EQ(r->papers[0].name, "User (1.00 x 1.00 MM)");
  EXPECT_EQ(r->default_paper_name, "User (1.00 x 1.00 MM)");
}

TEST(PlotterFile, SizeIsCheckedBeforeParsing) {
  std::string text = R"({"kavrelPlotter":1,"name":"big"})";
  // The limit itself is still accepted; trailing blanks keep the JSON valid.
  text.resize(kPlotterFileLimit, ' ');
  const auto at_limit = PlotterConfig::from_file_text(text);
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->name, "big");
  // The added brace makes the text both too long and malformed. Getting the size message shows
  // that the length is tested before the parser runs.
  text.push_back('{');
  EXPECT_EQ(PlotterConfig::from_file_text(text).error(), "the plotter configuration file is too large");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
