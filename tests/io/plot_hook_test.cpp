// The plot hook and framed export: export windows, the writer chosen by file
// name and by "output", PNG plot sizes and resolution, plot margins, and the
// fonts a PDF embeds.
#include "io/plot/plotter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "doc/entity.hpp"
#include "io/plot/pdf.hpp"
#include "plot_test_util.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  EXPECT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(png[at + i]);
    return v;
  };
  return {be(16), be(20)};
}

TEST(ExportWindow, Checks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    geom::Bounds2 w;
    const char* message;  // empty: accepted
  } cases[] = {
      {{{0, 0}, {10, 10}}, ""},
      {{{10, 0}, {0, 10}}, "export window: width and height must be positive (got -10 x 10)"},
      {{{0, 0}, {2e12, 10}}, "export window: coordinates must lie within ±1e12"},
      {{{0, nan}, {1, 1}}, "export window: coordinates must be finite numbers"},
      {{{1e6, 0}, {1e6 + 1e-4, 1}}, "export window: width and height must be positive (got 0.00009999994654208422 x 1)"},
  };
  for (const auto& c : cases) {
    const auto r = check_window(c.w);
    EXPECT_EQ(r ? "" : r.error().display(), std::string(c.message));
  }
}

TEST(FramedExport, WriterByExtension) {
  const doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_EQ(write_framed(d, "x.txt", std::nullopt).error().display(), "unsupported file type `txt`");
  // Templates are saved as drawings; drawing files ignore the window.
  EXPECT_EQ(write_framed(d, "x.dwt", std::nullopt).error(), write_framed(d, "x.dwg", std::nullopt).error());
  const geom::Bounds2 huge{{0, 0}, {2e12, 1}};
  EXPECT_EQ(write_framed(d, "x.dxf", huge), write_with(d, "x.dxf", SaveAs{}));
  EXPECT_EQ(write_framed(d, "x.svg", huge).error().display(), "export window: coordinates must lie within ±1e12");
  const auto png = write_framed(d, "drawing.PNG", std::nullopt);
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), (std::pair<std::uint32_t, std::uint32_t>{2400, 1600}));
  const auto pdf = write_framed(d, "a.pdf", geom::Bounds2{{0, 0}, {10, 10}});
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(pdf->starts_with("%PDF-1.4"));
  EXPECT_NE(pdf->find("/Title (Model)"), std::string::npos);
}

TEST(FramedExport, WindowFillsTheImageWithoutMargin) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // A window (0, 0)-(10, 10) on 2,400 x 1,600 pixels: 160 pixels per unit
  // around the image centre; nothing drawn, so only the dark background.
  const auto png = png_framed(d, doc::Space::model(), 2400, 1600, geom::Bounds2{{0, 0}, {10, 10}});
  ASSERT_TRUE(png);
  const auto img = test_plot::decode_png(*png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->at(0, 0), (std::array<std::uint8_t, 4>{33, 40, 48, 255}));
}

// A 30 x 10 filled rectangle: width limits, so it spans 95 % of 2,400
// pixels, from column 60 to column 2,340, centred.
TEST(FramedExport, ExtentsFillNinetyFivePercent) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Solid s;
  s.corners = {geom::Vec3{0, 0, 0}, geom::Vec3{30, 0, 0}, geom::Vec3{0, 10, 0}, geom::Vec3{30, 10, 0}};
  d.model.mut().push(doc::Entity{s, doc::Common{}, doc::Handle{0x40}});
  const auto png = write_framed(d, "drawing.png", std::nullopt);
  ASSERT_TRUE(png);
  const auto img = test_plot::decode_png(*png);
  ASSERT_TRUE(img);
  const auto bg = std::array<std::uint8_t, 4>{33, 40, 48, 255};
  for (const std::uint32_t x : {62u, 1200u, 2338u}) EXPECT_NE(img->at(x, 800), bg) << x;
  for (const std::uint32_t x : {57u, 2343u}) EXPECT_EQ(img->at(x, 800), bg) << x;
  EXPECT_NE(img->at(1200, 800 - 376), bg);  // 10 units of 76 pixels: rows 420..1180
  EXPECT_EQ(img->at(1200, 800 - 384), bg);
}

// The picture's curves are flattened to its own pixels: a circle of radius
// 10 at 76 pixels a unit is inked on its true outline at every angle, within
// a pixel (flattened for a picture of a tenth of the scale, its chords would
// pass up to 2.5 pixels inside).
TEST(FramedExport, CurvesAreFlattenedToThePicturesPixels) {
  doc::Drawing d = doc::Drawing::new_imperial();
  d.model.mut().push(doc::Entity{doc::Circle{{0, 0, 0}, 10}, doc::Common{}, doc::Handle{0x40}});
  const auto png = png_framed(d, doc::Space::model(), 2400, 1600, std::nullopt);
  ASSERT_TRUE(png);
  const auto img = test_plot::decode_png(*png);
  ASSERT_TRUE(img);
  const auto bg = std::array<std::uint8_t, 4>{33, 40, 48, 255};
  // 95 % of 1,600 rows over 20 units: 76 pixels a unit around the centre.
  for (int k = 0; k < 96; ++k) {
    const double a = k * M_PI / 48 + 0.01;
    const double x = 1200 + 760 * std::cos(a), y = 800 - 760 * std::sin(a);
    bool inked = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        inked = inked || img->at(static_cast<std::uint32_t>(std::lround(x) + dx),
                                 static_cast<std::uint32_t>(std::lround(y) + dy)) != bg;
      }
    }
    EXPECT_TRUE(inked) << "at " << a << " rad: (" << x << ", " << y << ")";
  }
}

TEST(PlotHook, OutputChoice) {
  const doc::Drawing d = doc::Drawing::new_metric();
  const auto plot = [&](std::string_view json) { return plotter::plot(d, doc::Space::model(), *parse_json(json)); };
  EXPECT_TRUE(plot("{}")->starts_with("%PDF-1.4"));
  EXPECT_TRUE(plot(R"({"output": 7})")->starts_with("%PDF-1.4"));
  EXPECT_TRUE(plot(R"({"output": "SVG"})")->starts_with("<svg "));
  EXPECT_EQ(plot(R"({"output": "tiff"})").error().display(), "unsupported file type `tiff`");
  EXPECT_EQ(plot(R"({"output": ""})").error().display(), "unsupported file type ``");
  // A metric drawing plots model space on A4 landscape: 297 x 210 mm at
  // 300 dpi, truncated.
  const auto png = plot(R"({"output": "PNG"})");
  ASSERT_TRUE(png);
  EXPECT_EQ(png_size(*png), (std::pair<std::uint32_t, std::uint32_t>{3507, 2480}));
}

TEST(PlotHook, PngResolution) {
  const doc::Drawing d = doc::Drawing::new_metric();
  const struct {
    const char* resolution;
    std::uint32_t side;
  } cases[] = {{"10", 19}, {"10000", 944}, {"\"600\"", 118}, {"150.5", 59}};
  for (const auto& c : cases) {
    const auto png = plotter::plot(
        d, doc::Space::model(),
        *parse_json(std::string(R"({"output": "png", "width": 10, "height": 10, "resolution": )") + c.resolution + "}"));
    ASSERT_TRUE(png) << c.resolution;
    EXPECT_EQ(png_size(*png), (std::pair{c.side, c.side})) << c.resolution;
  }
}

TEST(PlotHook, Margins) {
  using M = std::optional<std::array<double, 4>>;
  const std::pair<const char*, M> cases[] = {
      {R"({"margins": [10, 10, 10, 10]})", std::array<double, 4>{10, 10, 10, 10}},
      {R"({"margins": [1, "x", 2, null, 3, 4.5]})", std::array<double, 4>{1, 2, 3, 4.5}},
      {R"({"margins": [-0.0, 0, 1000, 0]})", std::array<double, 4>{0, 0, 1000, 0}},
      {R"({"margins": [10, 10, 10]})", std::nullopt},
      {R"({"margins": [10, 10, 10, -1]})", std::nullopt},
      {R"({"margins": [10, 10, 10, 2000]})", std::nullopt},
      {R"({"margins": [1, 2, 3, 4, 5]})", std::nullopt},
      {R"({"margins": "10"})", std::nullopt},
  };
  for (const auto& [json, want] : cases) EXPECT_EQ(plotter::margins(*parse_json(json)), want) << json;
  const doc::Drawing d = doc::Drawing::new_metric();
  const auto with = plotter::sheet(d, doc::Space::model(), PdfOptions{}, std::array<double, 4>{10, 10, 10, 10});
  EXPECT_EQ(with->sheet.printable, (geom::Bounds2{{10, 10}, {287, 200}}));
  const auto without = plotter::sheet(d, doc::Space::model(), PdfOptions{}, std::nullopt);
  EXPECT_EQ(without->sheet.printable, (geom::Bounds2{{6.35, 6.35}, {297 - 6.35, 210 - 6.35}}));
}

TEST(PlotHook, LayoutMarginsReachThePng) {
  doc::Drawing d = doc::Drawing::new_metric();
  // Layout1's own page setup: ANSI A; a 10 mm margin changes nothing in the
  // image size but must not fail, and an unknown layout fails with its name.
  const auto ok = plotter::plot(d, doc::Space::paper("layout1"),
                                *parse_json(R"({"output": "png", "resolution": 50, "margins": [10, 10, 10, 10]})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(png_size(*ok), (std::pair<std::uint32_t, std::uint32_t>{550, 425}));
  EXPECT_EQ(plotter::plot(d, doc::Space::paper("Nope"), *parse_json(R"({"output": "png"})")).error().display(),
            "no layout `Nope`");
}

// Layout1 of a metric drawing on A4 landscape (297 x 210 mm) with a filled
// square (10, 10)-(20, 20) in paper space, plotted at 25.4 dpi (one pixel a
// millimetre): without "fit" the sheet's corner is the image's corner;
// with "fit" the square fills the printable area's height, centred.
TEST(PlotHook, LayoutPngPlacement) {
  doc::Drawing d = doc::Drawing::new_metric();
  auto& layout = d.layouts.mut().front();
  layout.page_setup.paper = "ISO A4";
  layout.page_setup.width_mm = 210;
  layout.page_setup.height_mm = 297;
  doc::Solid square;
  square.corners = {geom::Vec3{10, 10, 0}, geom::Vec3{20, 10, 0}, geom::Vec3{10, 20, 0}, geom::Vec3{20, 20, 0}};
  layout.entities.push(doc::Entity{square, doc::Common{}, doc::Handle{0x60}});
  const std::string name = layout.name;
  const auto plot = [&](std::string_view fit) {
    const auto png = plotter::plot(d, doc::Space::paper(name),
                                   *parse_json(std::string(R"({"output": "png", "resolution": 50.8)") +
                                               std::string(fit) + "}"));
    EXPECT_TRUE(png);
    return test_plot::decode_png(png ? *png : std::string());
  };
  const auto plain = plot("");
  ASSERT_TRUE(plain);
  // 297 x 210 mm at 2 pixels a millimetre, truncated (k is a hair under 2).
  EXPECT_EQ(plain->width, 593u);
  EXPECT_EQ(plain->height, 419u);
  const auto white = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  // The square covers pixels 20..40 across and rows 420-40..420-20.
  EXPECT_NE(plain->at(30, 419 - 30), white);
  EXPECT_EQ(plain->at(50, 419 - 30), white);
  EXPECT_EQ(plain->at(30, 419 - 50), white);
  const auto fitted = plot(R"(, "fit": true)");
  ASSERT_TRUE(fitted);
  // Printable height 210 - 2 x 6.35 mm; the square is centred on the sheet.
  EXPECT_NE(fitted->at(297, 210), white);
  EXPECT_NE(fitted->at(297, 30), white);
  EXPECT_EQ(fitted->at(297, 5), white);
  EXPECT_EQ(fitted->at(60, 210), white);
}

fonts::FontBytes load_font(const char* path) {
  return std::make_shared<const fonts::FontFile>(kavrel::test::file_octets(path));
}

render::PlotText glyph(fonts::FontBytes font, std::uint16_t id, std::uint32_t ch, std::uint32_t prim) {
  render::PlotText t;
  t.font = std::move(font);
  t.glyph = id;
  t.ch = ch;
  t.prim = prim;
  return t;
}

TEST(PdfFonts, CollectedOncePerFaceWithTheFirstCodePoint) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(path)) << "fonts-dejavu-core is missing: tools/setup installs it";
  const fonts::FontBytes font = load_font(path);
  std::vector<SheetPage> pages(3);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    test_plot::add(pages[p].list, render::PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}});
    pages[p].list.texts.push_back(glyph(font, static_cast<std::uint16_t>(36 + p), 0x41 + p, 0));
    pages[p].list.texts.push_back(glyph(font, 36, 0x5A, 0));        // same glyph, later code point
    pages[p].list.texts.push_back(glyph(font, 0, 0x3F, 0));         // the missing-glyph box
    pages[p].list.texts.push_back(glyph(font, 40, 0x45, 5));        // no such primitive
  }
  const Fonts f = Fonts::collect(pages);
  ASSERT_EQ(f.fonts.size(), 1u);
  EXPECT_EQ(f.fonts[0].glyphs, (std::map<std::uint16_t, std::uint32_t>{{36, 0x41}, {37, 0x42}, {38, 0x43}}));
  EXPECT_EQ(f.font_of(pages[2].list.texts[0]), 0u);
  // A document with 65 distinct faces embeds 64; the last draws as outlines.
  std::vector<SheetPage> many(1);
  std::vector<fonts::FontBytes> faces;
  for (std::uint32_t i = 0; i < 65; ++i) {
    test_plot::add(many[0].list, render::PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}});
    faces.push_back(std::make_shared<const fonts::FontFile>(std::vector<std::uint8_t>(font->begin(), font->end())));
    many[0].list.texts.push_back(glyph(faces.back(), 36, 0x41, i));
  }
  const Fonts m = Fonts::collect(many);
  EXPECT_EQ(m.fonts.size(), 64u);
  EXPECT_FALSE(m.font_of(many[0].list.texts[64]).has_value());
  const std::string content = pdf::content(many[0], m);
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = content.find(what); at != std::string::npos; at = content.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("> Tj\n"), 64u);
  EXPECT_EQ(count("h\nf\n"), 1u);
  EXPECT_EQ(count("BT\n"), 1u);  // one text object, a font switch per face
}

// Glyph records may come in any order; of several for one primitive the
// last stands, as if only it had been recorded.
TEST(PdfFonts, GlyphRecordsInAnyOrderLastOneStanding) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(path)) << "fonts-dejavu-core is missing: tools/setup installs it";
  const fonts::FontBytes font = load_font(path);
  const fonts::FontBytes other =
      std::make_shared<const fonts::FontFile>(std::vector<std::uint8_t>(font->begin(), font->end()));
  const auto record = [](fonts::FontBytes f, std::uint16_t id, std::uint32_t prim) {
    render::PlotText t = glyph(std::move(f), id, 0x41 + id, prim);
    t.origin = {prim * 2.0, 1};
    t.x_axis = {1, 0};
    t.y_axis = {0, 1};
    return t;
  };
  std::vector<SheetPage> shuffled(1);
  for (int i = 0; i < 4; ++i) {
    test_plot::add(shuffled[0].list, render::PrimKind::Triangles, {{i * 2.0, 0}, {i * 2.0 + 1, 0}, {i * 2.0, 1}});
  }
  std::vector<SheetPage> plain = shuffled;
  shuffled[0].list.texts = {record(other, 40, 3), record(font, 37, 1), record(font, 36, 0), record(font, 38, 0),
                            record(font, 39, 9)};
  plain[0].list.texts = {record(font, 38, 0), record(font, 37, 1), record(other, 40, 3)};
  const Fonts f = Fonts::collect(plain);
  ASSERT_EQ(f.fonts.size(), 2u);
  const std::string want = pdf::content(plain[0], f);
  EXPECT_EQ(pdf::content(shuffled[0], f), want);
  EXPECT_NE(want.find("<0026> Tj"), std::string::npos) << want;
  EXPECT_EQ(want.find("<0024> Tj"), std::string::npos) << want;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
