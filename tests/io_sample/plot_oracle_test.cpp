// End to end: the sample drawing plotted to PDF, PNG and SVG and checked by
// independent readers (qpdf, pdffonts, pdftotext, pdftoppm, pngcheck,
// xmllint, rsvg-convert); the PDF's rendering must match our own PNG.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/json.hpp"
#include "commands/file/sample.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/styles.hpp"
#include "io/plot/plotter.hpp"
#include "io/plot_test_util.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using namespace test_plot;

#define REQUIRE_TOOL(tool) \
  ASSERT_TRUE(have(tool)) << "the checker `" tool "` is missing: tools/setup installs it (qpdf, poppler-utils, " \
                             "libxml2-utils, librsvg2-bin, pngcheck)"

// The sample drawing with its text in a TrueType font (its own styles use
// the built-in stroke font, which has nothing to embed).
doc::Drawing sample() {
  doc::Drawing d = commands::file::sample::bracket();
  for (doc::TextStyle& s : d.text_styles.mut()) s.font = "DejaVuSans.ttf";
  return d;
}

std::string plotted(const JsonValue& options) {
  const doc::Drawing d = sample();
  auto bytes = plotter::plot(d, doc::Space::model(), options);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
  return bytes ? *bytes : std::string();
}

// A binary PGM (P5) as written by pdftoppm -gray.
std::optional<Decoded> read_pgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  if (magic != "P5" || maxv != 255) return std::nullopt;
  Decoded d{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  in.read(reinterpret_cast<char*>(d.rgba.data()), static_cast<std::streamsize>(d.rgba.size()));
  if (!in) return std::nullopt;
  return d;
}

TEST(PlotOracle, SamplePdfIsCleanWithEmbeddedSubsetsAndText) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdffonts");
  REQUIRE_TOOL("pdftotext");
  const auto dir = temp_dir("pdf");
  const auto pdf = dir / "bracket.pdf";
  write(pdf, plotted(JsonObject{{"output", "pdf"}}));
  const ToolRun check = run("qpdf --check " + pdf.string());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;

  const ToolRun fonts = run("pdffonts " + pdf.string());
  ASSERT_EQ(fonts.status, 0) << fonts.out << fonts.err;
  std::istringstream lines(fonts.out);
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ++listed;
    // name: a six-letter tag and "+"; type CID TrueType; emb and sub both yes.
    EXPECT_EQ(line.find('+'), 6u) << line;
    EXPECT_NE(line.find("CID TrueType"), std::string::npos) << line;
    EXPECT_NE(line.find("Identity-H"), std::string::npos) << line;
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
  }
  EXPECT_GE(listed, 1) << fonts.out;

  const ToolRun text = run("pdftotext " + pdf.string() + " -");
  ASSERT_EQ(text.status, 0) << text.out << text.err;
  for (const char* want : {"MOUNTING BRACKET", "FRONT VIEW", "SECTION A-A", "SHEET 1 OF 1"}) {
    EXPECT_NE(text.out.find(want), std::string::npos) << want << " in:\n" << text.out;
  }
  std::filesystem::remove_all(dir);
}

// Grey levels of a decoded PNG (RGBA) and of a PGM read into the same record
// (one byte a pixel).
int png_grey(const Decoded& png, std::uint32_t x, std::uint32_t y) {
  const auto p = png.at(x, y);
  return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}
int pgm_grey(const Decoded& pgm, std::uint32_t x, std::uint32_t y) {
  return static_cast<int>(pgm.rgba[static_cast<std::size_t>(y) * pgm.width + x]);
}

// Anti-aliasing, line snapping (a PDF renderer widens a 1.4 pixel line to
// two solid pixels) and font hinting spread the same ink over neighbouring
// pixels differently, so two pictures are compared by 3 x 3 averages over
// the pixels either one inks; a pixel differs when its averages are more
// than 80 grey levels apart. A line moved by two pixels, a missing stroke or
// a glyph drawn past its clip still differs.
struct InkDifference {
  std::size_t ink = 0, differ = 0;
};
template <class GreyA, class GreyB>
InkDifference ink_difference(const GreyA& a, const GreyB& b, std::uint32_t w, std::uint32_t h) {
  const auto blurred = [](const auto& grey, std::uint32_t x, std::uint32_t y) {
    int sum = 0;
    for (std::uint32_t yy = y - 1; yy <= y + 1; ++yy) {
      for (std::uint32_t xx = x - 1; xx <= x + 1; ++xx) sum += grey(xx, yy);
    }
    return sum / 9;
  };
  InkDifference out;
  for (std::uint32_t y = 1; y + 1 < h; ++y) {
    for (std::uint32_t x = 1; x + 1 < w; ++x) {
      const int p = blurred(a, x, y), q = blurred(b, x, y);
      if (p > 250 && q > 250) continue;
      ++out.ink;
      out.differ += std::abs(p - q) > 80;
    }
  }
  return out;
}

TEST(PlotOracle, PdfRenderingMatchesOurPng) {
  REQUIRE_TOOL("pdftoppm");
  const auto dir = temp_dir("match");
  write(dir / "b.pdf", plotted(JsonObject{{"output", "pdf"}}));
  const std::string png_bytes = plotted(JsonObject{{"output", "png"}, {"resolution", 100}});
  write(dir / "ours.png", png_bytes);
  const auto png = decode_png(png_bytes);
  ASSERT_TRUE(png);
  const ToolRun r = run("pdftoppm -r 100 -gray -singlefile " + (dir / "b.pdf").string() + " " + (dir / "b").string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto pgm = read_pgm(dir / "b.pgm");
  ASSERT_TRUE(pgm);
  // ANSI A landscape at 100 dpi.
  EXPECT_EQ(png->width, 1100u);
  EXPECT_EQ(png->height, 850u);
  ASSERT_NEAR(static_cast<double>(pgm->width), png->width, 1.0);
  ASSERT_NEAR(static_cast<double>(pgm->height), png->height, 1.0);
  const std::uint32_t w = std::min(pgm->width, png->width), h = std::min(pgm->height, png->height);
  const auto [ink, differ] = ink_difference([&](std::uint32_t x, std::uint32_t y) { return png_grey(*png, x, y); },
                                            [&](std::uint32_t x, std::uint32_t y) { return pgm_grey(*pgm, x, y); }, w, h);
  EXPECT_GT(ink, 5000u) << "the pictures are nearly blank";
  EXPECT_LT(static_cast<double>(differ), 0.03 * static_cast<double>(ink)) << differ << " of " << ink;
  if (std::getenv("KAVREL_KEEP_PLOTS") == nullptr) std::filesystem::remove_all(dir);
}

// Glyphs written as outline paths (text as geometry) look as the embedded
// font text does: the same picture from pdftoppm, with curves and no text
// or fonts in the file.
TEST(PlotOracle, GeometryTextRendersAsTheFontText) {
  REQUIRE_TOOL("pdftoppm");
  REQUIRE_TOOL("pdffonts");
  REQUIRE_TOOL("qpdf");
  const auto dir = temp_dir("geometry");
  const std::string as_text = plotted(JsonObject{{"output", "pdf"}, {"compress", false}});
  const std::string as_geometry = plotted(JsonObject{{"output", "pdf"}, {"compress", false}, {"text", "geometry"}});
  write(dir / "text.pdf", as_text);
  write(dir / "geometry.pdf", as_geometry);
  const auto count = [](const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_GT(count(as_text, "> Tj\n"), 20u);
  EXPECT_EQ(count(as_geometry, "> Tj\n"), 0u);
  // Every glyph is a path of its curves, filled once (no triangles).
  EXPECT_GT(count(as_geometry, " c\n"), 3 * count(as_text, "> Tj\n"));
  const ToolRun check = run("qpdf --check " + (dir / "geometry.pdf").string());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const ToolRun fonts = run("pdffonts " + (dir / "geometry.pdf").string());
  ASSERT_EQ(fonts.status, 0) << fonts.out << fonts.err;
  EXPECT_EQ(count(fonts.out, "CID TrueType"), 0u) << fonts.out;

  std::optional<Decoded> pictures[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "text" : "geometry";
    const ToolRun r = run("pdftoppm -r 200 -gray -singlefile " + (dir / (name + ".pdf")).string() + " " +
                          (dir / name).string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    pictures[i] = read_pgm(dir / (name + ".pgm"));
    ASSERT_TRUE(pictures[i]);
  }
  const Decoded& a = *pictures[0];
  const Decoded& b = *pictures[1];
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  // Font hinting moves glyph edges by a pixel.
  const auto [ink, differ] = ink_difference([&](std::uint32_t x, std::uint32_t y) { return pgm_grey(a, x, y); },
                                            [&](std::uint32_t x, std::uint32_t y) { return pgm_grey(b, x, y); },
                                            a.width, a.height);
  EXPECT_GT(ink, 5000u) << "the pictures are nearly blank";
  EXPECT_LT(static_cast<double>(differ), 0.01 * static_cast<double>(ink)) << differ << " of " << ink;
  if (std::getenv("KAVREL_KEEP_PLOTS") == nullptr) std::filesystem::remove_all(dir);
}

// The SVG export writes each glyph's outline once, curves kept, and every
// glyph as a use of it through its frame.
TEST(PlotOracle, SvgGlyphsArePathsOfTheirCurves) {
  REQUIRE_TOOL("xmllint");
  const auto svg = write_framed(sample(), "x.svg", std::nullopt);
  ASSERT_TRUE(svg);
  std::set<std::string> defined, used;
  std::size_t curved = 0;
  for (std::size_t at = svg->find(R"(<path id=")"); at != std::string::npos;
       at = svg->find(R"(<path id=")", at + 1)) {
    const std::size_t id = at + 10;
    defined.insert(svg->substr(id, svg->find('"', id) - id));
    const std::string_view path(svg->data() + at, svg->find("/>", at) - at);
    curved += path.find('Q') != std::string_view::npos;
  }
  for (std::size_t at = svg->find(R"(<use xlink:href="#)"); at != std::string::npos;
       at = svg->find(R"(<use xlink:href="#)", at + 1)) {
    const std::size_t id = at + 18;
    used.insert(svg->substr(id, svg->find('"', id) - id));
  }
  EXPECT_GT(curved, 5u);
  EXPECT_EQ(used, defined);
  EXPECT_GT(defined.size(), 10u);
  const auto dir = temp_dir("svg_glyphs");
  write(dir / "x.svg", *svg);
  const ToolRun lint = run("xmllint --noout " + (dir / "x.svg").string());
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  std::filesystem::remove_all(dir);
}

TEST(PlotOracle, PngAndSvgPassTheirCheckers) {
  REQUIRE_TOOL("pngcheck");
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("rsvg-convert");
  const auto dir = temp_dir("png_svg");
  const doc::Drawing d = sample();
  const auto framed_png = write_framed(d, "x.png", std::nullopt);
  const auto framed_svg = write_framed(d, "x.svg", std::nullopt);
  ASSERT_TRUE(framed_png && framed_svg);
  write(dir / "framed.png", *framed_png);
  write(dir / "plot.png", plotted(JsonObject{{"output", "PNG"}, {"resolution", 72}}));
  write(dir / "framed.svg", *framed_svg);
  write(dir / "plot.svg", plotted(JsonObject{{"output", "svg"}}));
  for (const char* f : {"framed.png", "plot.png"}) {
    const ToolRun r = run("pngcheck " + (dir / f).string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("OK"), std::string::npos) << r.out;
  }
  for (const char* f : {"framed.svg", "plot.svg"}) {
    const ToolRun lint = run("xmllint --noout " + (dir / f).string());
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    const ToolRun svg = run("rsvg-convert -w 400 -o " + (dir / (std::string(f) + ".png")).string() + " " + (dir / f).string());
    EXPECT_EQ(svg.status, 0) << svg.out << svg.err;
    const auto back = decode_png(kavrel::test::file_bytes(dir / (std::string(f) + ".png")));
    ASSERT_TRUE(back) << f;
    std::size_t dark = 0;
    for (std::size_t i = 0; i < back->rgba.size(); i += 4) dark += back->rgba[i] < 250;
    EXPECT_GT(dark, 500u) << f << ": the rendered SVG is nearly blank";
  }
  if (std::getenv("KAVREL_KEEP_PLOTS") == nullptr) std::filesystem::remove_all(dir);
}

// A layout whose viewports cut model text: one rectangular, one clipped by a
// circle on the sheet, each crossing the text's glyphs.
doc::Drawing cut_text_layout() {
  doc::Drawing d = doc::Drawing::new_metric();
  for (doc::TextStyle& s : d.text_styles.mut()) s.font = "DejaVuSans.ttf";
  const doc::Common c;
  doc::Text t;
  t.insert = {0, 0, 0};
  t.height = 10;
  t.value = "VIEWPORT TEXT";
  (void)d.add(doc::Space::model(), c, t);
  auto& layout = d.layouts.mut().front();
  layout.page_setup.paper = "ISO A4";
  layout.page_setup.width_mm = 210;
  layout.page_setup.height_mm = 297;
  const std::string name = layout.name;
  doc::Viewport box;
  box.center = {80, 140, 0};
  box.width = 63;
  box.height = 9;
  box.view_center = {46, 4};
  box.view_height = 9;
  box.id = 2;
  (void)d.add(doc::Space::paper(name), c, box);
  doc::Viewport round = box;
  round.center = {190, 80, 0};
  round.width = 90;
  round.height = 90;
  round.view_height = 45;
  round.id = 3;
  round.clip = *d.add(doc::Space::paper(name), c, doc::Circle{{190, 80, 0}, 36});
  (void)d.add(doc::Space::paper(name), c, round);
  return d;
}

std::size_t occurrences(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Glyphs cut by a viewport edge are written whole, as font text or outline
// curves, inside the viewport's clip: no triangles are filled, and the PDF
// looks as our own PNG of the clipped glyphs does.
TEST(PlotOracle, ViewportCutGlyphsAreClippedTextNotTriangles) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdftoppm");
  REQUIRE_TOOL("xmllint");
  const doc::Drawing d = cut_text_layout();
  const doc::Space sheet = doc::Space::paper(d.layouts->front().name);
  const auto plot = [&](const std::string& json) {
    auto bytes = plotter::plot(d, sheet, *parse_json(json));
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
    return bytes ? *bytes : std::string();
  };
  const auto dir = temp_dir("vp_glyphs");
  const std::string as_text = plot(R"({"output": "pdf", "compress": false})");
  const std::string as_geometry = plot(R"({"output": "pdf", "compress": false, "text": "geometry"})");
  write(dir / "text.pdf", as_text);
  write(dir / "geometry.pdf", as_geometry);
  // Both viewports cut glyphs, so both clips are written; a filled path
  // closing a triangle would be one of the glyphs' triangles.
  EXPECT_GE(occurrences(as_text, " W* n\n"), 2u);
  // Six glyphs show in the box, four in the circle.
  EXPECT_EQ(occurrences(as_text, "> Tj\n"), 10u);
  EXPECT_EQ(occurrences(as_text, "h\nf\n"), 0u) << as_text;
  EXPECT_EQ(occurrences(as_geometry, "> Tj\n"), 0u);
  EXPECT_GE(occurrences(as_geometry, " W* n\n"), 2u);
  EXPECT_GT(occurrences(as_geometry, " c\n"), 30u);
  for (const char* f : {"text.pdf", "geometry.pdf"}) {
    const ToolRun check = run("qpdf --check " + (dir / f).string());
    EXPECT_EQ(check.status, 0) << f << check.out << check.err;
  }

  const std::string png_bytes = plot(R"({"output": "png", "resolution": 100})");
  write(dir / "ours.png", png_bytes);
  const auto png = decode_png(png_bytes);
  ASSERT_TRUE(png);
  for (const char* name : {"text", "geometry"}) {
    const ToolRun r = run("pdftoppm -r 100 -gray -singlefile " + (dir / (std::string(name) + ".pdf")).string() + " " +
                          (dir / name).string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto pgm = read_pgm(dir / (std::string(name) + ".pgm"));
    ASSERT_TRUE(pgm);
    ASSERT_NEAR(static_cast<double>(pgm->width), png->width, 1.0);
    ASSERT_NEAR(static_cast<double>(pgm->height), png->height, 1.0);
    const std::uint32_t w = std::min(pgm->width, png->width), h = std::min(pgm->height, png->height);
    const auto [ink, differ] = ink_difference([&](std::uint32_t x, std::uint32_t y) { return png_grey(*png, x, y); },
                                              [&](std::uint32_t x, std::uint32_t y) { return pgm_grey(*pgm, x, y); }, w, h);
    EXPECT_GT(ink, 5000u) << name << ": the pictures are nearly blank";
    EXPECT_LT(static_cast<double>(differ), 0.03 * static_cast<double>(ink)) << name << ": " << differ << " of " << ink;
  }

  // The SVG uses the glyph outlines inside a clip path of each viewport and
  // fills no triangles.
  const std::string svg = plot(R"({"output": "svg"})");
  write(dir / "x.svg", svg);
  EXPECT_EQ(occurrences(svg, "<clipPath "), 2u);
  EXPECT_GE(occurrences(svg, R"(<g clip-path=")"), 2u);
  EXPECT_EQ(occurrences(svg, "<use "), 10u);
  EXPECT_EQ(occurrences(svg, R"(<path fill=")"), 0u);
  const ToolRun lint = run("xmllint --noout " + (dir / "x.svg").string());
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  if (std::getenv("KAVREL_KEEP_PLOTS") == nullptr) std::filesystem::remove_all(dir);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
