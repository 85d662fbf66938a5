// The PDF writer: number and string forms, content streams (shared strokes,
// colours, masks, points, text objects, marked content), clipping of
// coordinates past the writable range, the document's objects and
// cross-reference table, links, fonts and the options and pages of a plot.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <limits>
#include <regex>

#include "doc/entity.hpp"
#include "doc/plot_style.hpp"
#include "io/plot/pdf.hpp"
#include "plot_test_util.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test_plot::add;
using render::DisplayList;
using render::PrimKind;
using geom::Vec2;

// Non-finite values are sorted out before the clamp: negative infinity gives 0, not -10000000. A
// value that rounds to nothing loses its sign too, so -0.0001 is written as 0.
TEST(PdfSyntax, Numbers) {
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5"},  {3, "3"},          {0.0004, "0"},     {2.83465, "2.835"},
      {1e9, "10000000"}, {-1e9, "-10000000"}, {0.0005, "0.001"}, {-0.0001, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"}, {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(pdf::num(v), want) << v;
}

// The fast path must give the text of exact three-decimal rounding, also
// next to ties.
TEST(PdfSyntax, NumbersMatchExactRounding) {
  // The reference takes the slow road: fmt rounds the exact binary value to three decimals, then
  // the text is trimmed. It repeats the clamp to ten million but has no branch for NaN or
  // infinity, so the loop below must feed it finite numbers.
  const auto reference = [](double v) {
    std::string s = fmt::format("{:.3f}", std::clamp(v, -1e7, 1e7));
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A small negative such as -0.0001 is printed as -0.000 and trimmed to "-0", which has to
    // match the encoder's plain "0".
    return s == "-0" ? std::string("0") : s;
  };
  std::uint64_t r = 99;
  for (int i = 0; i < 50000; ++i) {
    // The multiplication wraps modulo 2^64, which is well defined for unsigned integers, so the
    // same 50,000 values come up on each run.
    r = r * 6364136223846793005ull + 1442695040888963407ull;
    // The remainder picks one of twelve magnitudes from 1e-4 to 1e7, so that values that vanish in
    // rounding and values with seven integer digits are both met.
    const double mag = std::pow(10.0, static_cast<double>(r % 12) - 4.0);
    // The top 53 bits divided by 2^53 give a fraction in [0, 1); shifted by a half and scaled, v
    // lies within half of mag on either side of zero, so this test stays inside the clamp.
    const double v = (static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5) * mag;
    // Beside v itself, the two nearest ties are tried: 1.2344 rounds to 1.234, which gives 1.2345
    // and 1.2335. Few such ties are exact in binary, so the right digit hangs on which side of the
    // tie the stored double falls.
    for (const double x : {v, std::nearbyint(v * 1000) / 1000 + 0.0005, std::nearbyint(v * 1000) / 1000 - 0.0005}) {
      // Seventeen significant digits identify the double exactly, so a failure can be reproduced
      // from the message.
      ASSERT_EQ(pdf::num(x), reference(x)) << fmt::format("{:.17g}", x);
    }
  }
}

// ASCII text is written in parentheses, with parentheses and backslashes escaped. Anything else
// becomes big-endian UTF-16 in hex after the mark FEFF; U+1F600 lies past 16 bits and needs the
// pair D83D DE00.
TEST(PdfSyntax, Strings) {
  const std::pair<const char*, const char*> cases[] = {
      {"A(b)", "(A\\(b\\))"}, {"", "()"}, {"\xC3\x9C", "<FEFF00DC>"}, {"back\\slash", "(back\\\\slash)"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pdf::pdf_string(in), want) << in;
  // Of the 1,500 characters 1,000 are kept, and the two parentheses make 1,002.
  EXPECT_EQ(pdf::pdf_string(std::string(1500, 'x')).size(), 1002u);
}

TEST(PdfSyntax, StreamsCompressReversibly) {
  const std::string data(5000, 'q');
  // Without compression the third argument is empty here and the dictionary holds the length
  // alone; below, the extra entry must come after the filter.
  EXPECT_EQ(pdf::stream("abc", false, ""), "<< /Length 3 >>\nstream\nabc\nendstream");
  const std::string s = pdf::stream(data, true, " /Length1 5000");
  // The match keeps iterators into s rather than copies, so s has to outlive m and stay unchanged
  // while m is read.
  const std::smatch m = [&] {
    std::smatch r;
    std::regex_search(s, r, std::regex("^<< /Length (\\d+) /Filter /FlateDecode /Length1 5000 >>\nstream\n"));
    return r;
  }();
  ASSERT_FALSE(m.empty()) << s.substr(0, 80);
  const std::size_t len = std::stoul(m[1]);
  const std::string body = s.substr(m[0].length(), len);
  // The length in the dictionary must count the compressed bytes exactly: a reader skips that many
  // and expects endstream next.
  EXPECT_EQ(s.substr(m[0].length() + len), "\nendstream");
  std::string back(data.size(), '\0');
  // The buffer has room for the original size and no more. A stream that inflates to more makes
  // uncompress fail, and one that inflates to less leaves zero bytes behind that fail the
  // comparison.
  uLongf back_len = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &back_len, reinterpret_cast<const Bytef*>(body.data()),
                       body.size()),
            Z_OK);
  EXPECT_EQ(back, data);
}

// One page at one point per drawing unit, clipped to (0, 0)-(100, 100).
SheetPage page_of(DisplayList list) {
  // With one point per unit, the coordinates given to a test's primitives appear unchanged in the
  // expected content, while widths are still converted from millimetres.
  SheetPage p;
  p.list = std::move(list);
  p.points_per_unit = 1;
  p.scale = 1;
  p.clip = {{0, 0}, {100, 100}};
  p.width_pt = 100;
  p.height_pt = 100;
  p.name = "Model";
  return p;
}

// The opening shared by the pages of page_of: save the graphics state, set round caps and joins,
// and clip to the sheet. The q here is closed by the Q that ends each expected content.
constexpr std::string_view kHead = "q\n1 J 1 j\n0 0 100 100 re W n\n";

TEST(PdfContent, EmptyPage) { EXPECT_EQ(pdf::content(page_of({}), Fonts{}), std::string(kHead) + "Q\n"); }

// Subpaths of equal colour and width gather in one path under a single S. PDF strokes a path with
// the state in force at that S, so the pending path must be painted before a new width or colour
// is written.
TEST(PdfContent, StrokesShareStateUntilItChanges) {
  DisplayList l;
  // The width is in millimetres: 0.5 / 25.4 * 72 = 1.417 points, and 1 mm below gives 2.835.
  add(l, PrimKind::Polyline, {{0, 0}, {10, 0}}, {255, 0, 0}, 0.5f);
  add(l, PrimKind::Polyline, {{0, 5}, {10, 5}}, {255, 0, 0}, 0.5f);
  add(l, PrimKind::Polyline, {{0, 9}, {10, 9}}, {255, 0, 0}, 1.0f);
  // The contrast flag overrides the colour: this dark grey is written as pure black, where 9 / 255
  // would have given 0.035.
  add(l, PrimKind::Polyline, {{1, 1}, {2, 2}}, {9, 9, 9}, 1.0f, /*contrast=*/true);
  EXPECT_EQ(pdf::content(page_of(l), Fonts{}),
            std::string(kHead) +
                "1 0 0 RG\n1.417 w\n0 0 m\n10 0 l\n0 5 m\n10 5 l\n"
                "S\n2.835 w\n0 9 m\n10 9 l\n"
                "S\n0 0 0 RG\n1 1 m\n2 2 l\nS\nQ\n");
}

TEST(PdfContent, FillsPointsAndMasks) {
  DisplayList l;
  // The fourth vertex does not complete a second triangle and must leave no trace in the output.
  add(l, PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}, {5, 5}}, {0, 0, 255});
  // A mask is painted in the paper's white whatever its own colour, here black.
  add(l, PrimKind::Mask, {{0, 0}, {2, 0}, {0, 2}}, {0, 0, 0});
  // A point of zero width still gets a square of half a point, centred on it: 10 - 0.25 = 9.75. It
  // is white like the mask before it, so the fill colour is not written again.
  add(l, PrimKind::Point, {{10, 10}}, {255, 255, 255}, 0.0f);
  EXPECT_EQ(pdf::content(page_of(l), Fonts{}),
            std::string(kHead) +
                "0 0 1 rg\n0 0 m\n1 0 l\n0 1 l\nh\nf\n"
                "1 1 1 rg\n0 0 m\n2 0 l\n0 2 l\nh\nf\n"
                "9.75 9.75 0.5 0.5 re f\nQ\n");
}

TEST(PdfContent, NonFiniteVertexDropsOnlyItsPrimitive) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}});
  add(l, PrimKind::Polyline, {{0, 0}, {1, 1}});
  EXPECT_EQ(pdf::content(page_of(l), Fonts{}), std::string(kHead) + "1 0 0 RG\n0 w\n0 0 m\n1 1 l\nS\nQ\n");
}

// Neighbouring primitives of one layer share a marked section. The open path is stroked before
// EMC, so that no path straddles two layers, but the colour and width set in the first section
// still hold in the second and are not repeated.
TEST(PdfContent, MarkedContentFollowsLayers) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {1, 1}});
  add(l, PrimKind::Polyline, {{0, 0}, {2, 2}});
  add(l, PrimKind::Polyline, {{0, 0}, {3, 3}});
  // One entry per primitive, in the order of the primitives.
  l.layer_ids = {4, 4, 7};
  SheetPage p = page_of(l);
  p.layers = {4, 7};
  EXPECT_EQ(pdf::content(p, Fonts{}), std::string(kHead) +
                                          "/OC /L4 BDC\n1 0 0 RG\n0 w\n0 0 m\n1 1 l\n0 0 m\n2 2 l\n"
                                          "S\nEMC\n/OC /L7 BDC\n0 0 m\n3 3 l\nS\nEMC\nQ\n");
}

// PDF numbers are clamped at ten million: a line from far away would be
// bent into a wrong shape by clamping, so it is clipped to the sheet.
TEST(PdfContent, CoordinatesPastTheWritableRangeAreClippedToTheSheet) {
  DisplayList l;
  // Clamping alone would keep this line level, but would write ends far off the sheet; clipped, it
  // runs from edge to edge.
  add(l, PrimKind::Polyline, {{-1e9, 50}, {1e9, 50}});
  // Clamping would turn both far coordinates into 10000000 and change the slope. Clipping keeps
  // the direction: the line reaches y = 100 at x = 99.99997, which is written as 100.
  add(l, PrimKind::Polyline, {{50, 50}, {3e7, 3e7 + 20}});
  add(l, PrimKind::Triangles, {{-1e9, 0}, {1e9, 0}, {50, 1e9}}, {0, 0, 255});
  // A point this far off the sheet has nothing to clip to and is dropped, which the check for " re
  // f" confirms; the header's own rectangle ends in "re W n" and does not match.
  add(l, PrimKind::Point, {{2e7, 5}});
  const std::string c = pdf::content(page_of(l), Fonts{});
  EXPECT_EQ(c.find("10000000"), std::string::npos) << c;
  EXPECT_NE(c.find("0 50 m\n100 50 l\n"), std::string::npos) << c;
  EXPECT_NE(c.find("50 50 m\n100 100 l\n"), std::string::npos) << c;
  EXPECT_EQ(c.find(" re f"), std::string::npos) << c;
  // The clipped triangle covers the sheet's lower part and stays filled.
  EXPECT_NE(c.find("0 0 1 rg\n"), std::string::npos) << c;
  EXPECT_NE(c.find("h\nf\n"), std::string::npos) << c;
}

// Walks the file as a reader does, from the last startxref to the table and from there to each
// object, and returns the bodies without their obj and endobj lines. The result counts from zero:
// element k is object k + 1.
std::vector<std::string> objects_of(const std::string& pdf) {
  // Every cross-reference entry must point at its own "n 0 obj".
  std::vector<std::string> out;
  const std::size_t startxref = pdf.rfind("startxref\n");
  EXPECT_NE(startxref, std::string::npos);
  const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // The table opens with "xref", a newline and "0 ", seven bytes, so the entry count starts here.
  // It includes the free entry 0, which the loop skips.
  const std::size_t count = std::stoul(pdf.substr(xref + 7));
  for (std::size_t n = 1; n < count; ++n) {
    // Entries are 20 bytes each and follow the count and its newline. With a count of 12 the
    // heading takes 7 + 2 + 1 = 10 bytes, so the entry of object 1 starts 30 bytes after xref.
    const std::size_t entry = xref + 7 + std::to_string(count).size() + 1 + 20 * n;
    // The first ten digits of an entry are the object's byte offset in the file.
    const std::size_t off = std::stoul(pdf.substr(entry, 10));
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << n;
    const std::size_t end = pdf.find("\nendobj\n", off);
    out.push_back(pdf.substr(off + head.size(), end - off - head.size()));
  }
  return out;
}

// Three pages, of which the first and third use one layer, check that objects are numbered in the
// order they are first needed and that a shared layer gets a single group.
TEST(PdfDocument, ObjectsCatalogLayersAndLinks) {
  doc::Drawing d = doc::Drawing::new_imperial();
  auto& layers = d.layers.mut();
  layers.push_back(doc::Layer::named("Walls"));
  // A layer that is off must be listed under /OFF in the catalog, or a viewer would show its
  // content on opening.
  layers.back().on = false;
  const std::uint32_t walls = static_cast<std::uint32_t>(layers.size() - 1);
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {1, 1}});
  l.layer_ids = {walls};
  SheetPage p1 = page_of(l);
  p1.layers = {walls};
  // One of the four links survives. Its outer blanks are trimmed, and the inner space and the two
  // UTF-8 bytes of the accented letter are percent-encoded. The next two fall to their schemes,
  // compared without regard to case, and the last to its length: 10 + 2,039 = 2,049 bytes.
  p1.links = {{1, 1, 5, 5, " https://example.com/a b\xC3\xA9 "},
              {1, 1, 5, 5, "JavaScript:alert(1)"},
              {1, 1, 5, 5, "data:text/html,x"},
              {1, 1, 5, 5, "https://x/" + std::string(2039, 'a')}};
  SheetPage p2 = page_of({});
  p2.name = "Layout1";
  SheetPage p3 = page_of(l);
  p3.layers = {walls};
  const std::vector<SheetPage> pages{p1, p2, p3};
  const std::string pdf = pdf::assemble(d, pages, Fonts{}, /*compress=*/false, "A(b)");
  // The second line holds four bytes above 127, which tell programs that copy the file to treat it
  // as binary.
  ASSERT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  const auto objs = objects_of(pdf);
  // catalog, pages, page 1, its content, the layer's group, its link,
  // page 2 and content, page 3 and content, information.
  ASSERT_EQ(objs.size(), 11u);
  EXPECT_EQ(objs[4], "<< /Type /OCG /Name (Walls) >>");
  EXPECT_EQ(objs[5], "<< /Type /Annot /Subtype /Link /Rect [1 1 5 5] /Border [0 0 0] /A << /S /URI /URI "
                     "(https://example.com/a%20b%C3%A9) >> >>");
  EXPECT_EQ(objs[2], "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /L" + std::to_string(walls) +
                         " 5 0 R >> >> /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [6 0 R] >>");
  // The third page points at group 5, written for the first page, instead of a copy of its own.
  EXPECT_EQ(objs[8], "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /L" + std::to_string(walls) +
                         " 5 0 R >> >> /MediaBox [0 0 100 100] /Contents 10 0 R >>");
  EXPECT_EQ(objs[6], "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 100 100] /Contents 8 0 R >>");
  EXPECT_EQ(objs[1], "<< /Type /Pages /Kids [3 0 R 7 0 R 9 0 R] /Count 3 >>");
  // Layer groups came with PDF 1.5, so the catalog raises the version above the 1.4 of the header.
  // The document without layers further down has neither /Version nor /OCProperties.
  EXPECT_EQ(objs[0],
            "<< /Type /Catalog /Pages 2 0 R /Version /1.5 /OCProperties << /OCGs [5 0 R] /D << /Name (Layers) "
            "/Order [5 0 R] /OFF [5 0 R] >> >> /PageLabels << /Nums [0 << /P (Model) >> 1 << /P (Layout1) >> "
            "2 << /P (Model) >>] >> >>");
  EXPECT_EQ(objs[10], "<< /Producer (Kavrel) /Creator (Kavrel) /Title (A\\(b\\)) >>");
  // The size is one more than the highest object number, since it counts the free entry 0 as well.
  EXPECT_NE(pdf.find("trailer\n<< /Size 12 /Root 1 0 R /Info 11 0 R >>\nstartxref\n"), std::string::npos);
  // A URL of 2,048 bytes is kept, one more is not.
  SheetPage p4 = page_of({});
  p4.links = {{0, 0, 1, 1, "https://x/" + std::string(2038, 'a')}, {0, 0, 1, 1, "https://x/" + std::string(2039, 'a')}};
  const std::vector<SheetPage> one{p4};
  const auto objs4 = objects_of(pdf::assemble(d, one, Fonts{}, false, ""));
  // Catalog, page tree, page, content, one link and the information: the longer URL has left no
  // object behind.
  ASSERT_EQ(objs4.size(), 6u);
  EXPECT_EQ(objs4[0], "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /P (Model) >>] >> >>");
  EXPECT_TRUE(objs4[4].starts_with("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1]")) << objs4[4];
  EXPECT_EQ(objs4[5], "<< /Producer (Kavrel) /Creator (Kavrel) /Title () >>");
}

// A content of many megabytes is compressed in pieces while it is written:
// the stream must hold exactly the page's content, across every piece
// boundary, compressed or not.
// A page whose content runs past ten megabytes.
std::vector<SheetPage> long_content_page() {
  DisplayList l;
  for (std::uint32_t i = 0; i < 400'000; ++i) {
    // The second product passes 32 bits and wraps, which is harmless for unsigned values. Both
    // multipliers scatter the points over 0 to 99.99, so that the numbers vary in length and the
    // text does not simply repeat.
    const double x = (i * 7919) % 10'000 * 0.01, y = (i * 104'729) % 10'000 * 0.01;
    // Colour changes every 1,000 primitives, width every 5,000 and layer every 20,000, so strokes
    // and marked sections open and close all through the content.
    add(l, PrimKind::Polyline, {{x, y}, {x + 0.003, y + 0.004}, {x + 0.5, y}},
        {static_cast<std::uint8_t>(i / 1000 % 3 * 100), 0, 0}, i / 5000 % 2 ? 0.25f : 0.5f);
    l.layer_ids.push_back(i / 20'000 % 3);
  }
  std::vector<SheetPage> pages{page_of(l)};
  // Layer 2 occurs among the primitives but is left out of the page's list.
  pages[0].layers = {0, 1};
  return pages;
}

TEST(PdfDocument, LongContentStreamsHoldTheWholeContent) {
  const doc::Drawing d = doc::Drawing::new_imperial();
  const std::vector<SheetPage> pages = long_content_page();
  const std::string want = pdf::content(pages[0], Fonts{});
  // Guards the test itself: with a shorter content the piece boundaries might not be reached and
  // the comparisons would prove little.
  ASSERT_GT(want.size(), 10u << 20);
  for (const bool compress : {true, false}) {
    const auto objs = objects_of(pdf::assemble(d, pages, Fonts{}, compress, ""));
    ASSERT_GE(objs.size(), 4u);
    // Object 4 is the content of the first page, after the catalog, the page tree and the page.
    const std::string& obj = objs[3];
    std::smatch m;
    // The dictionary stands at the front, so the search is held to 80 bytes and the expression
    // never runs over the megabytes behind it.
    ASSERT_TRUE(std::regex_search(obj.begin(), obj.begin() + std::min<std::size_t>(obj.size(), 80), m,
                                  std::regex(compress ? "^<< /Length (\\d+) /Filter /FlateDecode >>\nstream\n"
                                                      : "^<< /Length (\\d+) >>\nstream\n")))
        << obj.substr(0, 80);
    const std::size_t len = std::stoul(m[1]);
    // The last ten bytes are the newline and the word endstream, so the length must account for
    // the whole rest of the object.
    ASSERT_EQ(obj.size(), m[0].length() + len + 10) << compress;
    EXPECT_EQ(obj.substr(m[0].length() + len), "\nendstream");
    const std::string body = obj.substr(m[0].length(), len);
    if (!compress) {
      // Compared as a plain truth value, since EXPECT_EQ would print both texts of over ten
      // megabytes on failure.
      EXPECT_TRUE(body == want);
      continue;
    }
    // The spare byte lets a stream that inflates to one byte too many finish and then fail the
    // comparison below; a longer one makes uncompress report an error.
    std::string back(want.size() + 1, '\0');
    uLongf back_len = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &back_len,
                         reinterpret_cast<const Bytef*>(body.data()), body.size()),
              Z_OK);
    back.resize(back_len);
    EXPECT_TRUE(back == want) << back.size() << " vs " << want.size();
  }
}

// The independent readers take the long compressed content (written in
// pieces by our own deflate encoder): qpdf finds the file clean, and poppler
// draws the same picture from it as from the file left uncompressed.
TEST(PdfDocument, LongCompressedContentPassesTheIndependentReaders) {
  // A missing tool fails the test instead of skipping it, so the check cannot drop out unnoticed.
  for (const char* tool : {"qpdf", "pdftoppm"}) {
    ASSERT_TRUE(test_plot::have(tool)) << "the checker `" << tool << "` is missing: tools/setup installs it";
  }
  const doc::Drawing d = doc::Drawing::new_imperial();
  const std::vector<SheetPage> pages = long_content_page();
  const auto dir = test_plot::temp_dir("long_content");
  test_plot::write(dir / "packed.pdf", pdf::assemble(d, pages, Fonts{}, /*compress=*/true, ""));
  test_plot::write(dir / "plain.pdf", pdf::assemble(d, pages, Fonts{}, /*compress=*/false, ""));
  const test_plot::ToolRun check = test_plot::run("qpdf --check " + (dir / "packed.pdf").string());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;
  std::string pictures[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k == 0 ? "packed" : "plain";
    // With -singlefile the picture is named without a page number, and -gray makes it a .pgm, the
    // name read back below.
    const test_plot::ToolRun r = test_plot::run("pdftoppm -r 72 -gray -singlefile " + (dir / (name + ".pdf")).string() +
                                                " " + (dir / name).string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    pictures[k] = kavrel::test::file_bytes(dir / (name + ".pgm"));
  }
  // The sheet of 100 x 100 points at 72 dpi is 10,000 grey pixels of one byte each, plus a header.
  // Without this floor two empty files would pass as equal pictures.
  EXPECT_GT(pictures[0].size(), 10'000u);
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the compressed page draws another picture";
  std::filesystem::remove_all(dir);
}

TEST(PdfFonts, CharacterMapBlocksAndSurrogates) {
  Font f;
  // 250 glyphs are split into blocks of 100, 100 and 50, as a block may hold at most 100 entries.
  // The last one therefore opens with glyph 201, which is 00C9.
  for (std::uint16_t g = 1; g <= 250; ++g) f.glyphs[g] = 0x41;
  f.glyphs[7] = 0x1F600;
  const std::string cmap = pdf_fonts::cmap_text(f);
  EXPECT_EQ(cmap.substr(0, 238).size(), 238u);
  EXPECT_NE(cmap.find("100 beginbfchar\n<0001> <0041>\n"), std::string::npos);
  EXPECT_NE(cmap.find("<0007> <D83DDE00>\n"), std::string::npos);
  EXPECT_NE(cmap.find("endbfchar\n50 beginbfchar\n<00C9> <0041>\n"), std::string::npos);
  EXPECT_TRUE(cmap.ends_with("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));
  // The tag depends on the name and the glyph set only.
  f.info.postscript_name = "DejaVuSans";
  Font g = f;
  // Another code point for the same glyph leaves the set of glyphs as it was, so the tag must not
  // change; adding glyph 300 below must change it.
  g.glyphs[7] = 0x42;
  EXPECT_EQ(pdf_fonts::subset_tag(f), pdf_fonts::subset_tag(g));
  EXPECT_TRUE(std::regex_match(pdf_fonts::subset_tag(f), std::regex("[A-Z]{6}")));
  g.glyphs[300] = 0x43;
  EXPECT_NE(pdf_fonts::subset_tag(f), pdf_fonts::subset_tag(g));
}

TEST(PdfOptionsJson, ValuesAndFallbacks) {
  const auto parse = [](std::string_view text) {
    auto v = parse_json(text);
    EXPECT_TRUE(v.has_value()) << text;
    return PdfOptions::from_json(v ? *v : JsonValue());
  };
  const PdfOptions defaults = parse("{}");
  EXPECT_TRUE(defaults.layers && defaults.compress && !defaults.text_as_geometry && !defaults.size);
  // A size needs both sides, and both positive; otherwise it stays unset and the page falls back
  // to its paper.
  EXPECT_FALSE(parse(R"({"width": 100})").size);
  EXPECT_EQ(parse(R"({"width": 100, "height": 50.5})").size, (std::pair{100.0, 50.5}));
  EXPECT_FALSE(parse(R"({"width": 100, "height": -1})").size);
  EXPECT_TRUE(parse(R"({"text": "GeoMetry"})").text_as_geometry);
  EXPECT_FALSE(parse(R"({"text": true})").text_as_geometry);
  EXPECT_FALSE(parse(R"({"scale": 0})").scale);
  EXPECT_FALSE(parse(R"({"scale": -2})").scale);
  // The corners may come in any order and are sorted into minimum and maximum. A window without
  // width, as in the next case, is ignored rather than reported.
  EXPECT_EQ(parse(R"({"window": [[10, 10], [0, 0]]})").window, (geom::Bounds2{{0, 0}, {10, 10}}));
  EXPECT_FALSE(parse(R"({"window": [[0, 0], [0, 10]]})").window);
  // A longer table name is cut to 260 characters, not refused.
  EXPECT_EQ(parse(R"({"plotStyleTable": ")" + std::string(300, 'p') + "\"}").plotStyleTable->size(), 260u);
  // A handle given as a number is taken as it is, 26 being 0x1A, while a string is read as
  // hexadecimal. Entries whose handle is not hexadecimal or is negative, or whose URL is blank
  // after trimming, are left out without failing the rest.
  const PdfOptions links = parse(
      R"({"links": [{"handle": 26, "url": " https://a "}, {"handle": "1B", "url": "x"}, {"handle": "zz", "url": "y"},)"
      R"( {"handle": 1, "url": "   "}, {"handle": -1, "url": "z"}]})");
  EXPECT_EQ(links.links, (std::vector<PdfLink>{{0x1A, "https://a"}, {0x1B, "x"}}));
}

TEST(PdfPages, PaperAndLayoutChoices) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const auto with = [](std::string_view text) { return PdfOptions::from_json(*parse_json(text)); };
  const auto user = pdf::page_for(d, doc::Space::model(), with(R"({"width": 6000, "height": 6000})"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->paper, "User (6000.00 x 6000.00 MM)");
  // The side is limited to 5,080 mm, which is 200 inches or 14,400 points, though the paper's name
  // above keeps the size that was asked for.
  EXPECT_EQ(user->width_mm, 5080);
  // Layout and paper names are both matched without regard to case.
  const auto a4 = pdf::page_for(d, doc::Space::paper("layout1"), with(R"({"paper": "a4"})"));
  ASSERT_TRUE(a4);
  EXPECT_DOUBLE_EQ(a4->width_mm, 210);
  const struct {
    std::string_view json;
    doc::Space space;
    std::string message;
  } failures[] = {
      {R"({"paper": ""})", doc::Space::model(), "unknown paper size ``"},
      {R"({})", doc::Space::paper("Nope"), "no layout `Nope`"},
      {R"({"layouts": 3})", doc::Space::model(), "`layouts` must be a list of layout names"},
      {R"({"layouts": "some"})", doc::Space::model(), "`layouts` must be a list of layout names"},
      {R"({"layouts": ["Model", "Missing"]})", doc::Space::model(), "no layout `Missing`"},
      {R"({"layouts": []})", doc::Space::model(), "there are no sheets to plot"},
  };
  for (const auto& f : failures) {
    const auto r = pdf::plot(d, f.space, *parse_json(f.json));
    ASSERT_FALSE(r) << f.json;
    EXPECT_EQ(r.error().display(), f.message) << f.json;
  }
  std::string many = R"({"layouts": [)";
  // One sheet more than allowed. Repeats of the same sheet count separately towards the limit.
  for (int i = 0; i < 257; ++i) many += std::string(i ? "," : "") + "\"Model\"";
  EXPECT_EQ(pdf::plot(d, doc::Space::model(), *parse_json(many + "]}")).error().display(),
            "at most 256 sheets fit in one PDF");
  // "all" on an empty model space: the layouts in tab order.
  const auto all = pdf::plot(d, doc::Space::model(), *parse_json(R"({"layouts": "ALL", "compress": false})"));
  ASSERT_TRUE(all);
  EXPECT_NE(all->find("/PageLabels << /Nums [0 << /P (Layout1) >> 1 << /P (Layout2) >>]"), std::string::npos);
}

TEST(PdfPages, PlacementOfModelAndLayouts) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // An empty model space plots a page at scale 1, centred on the printable
  // area; a layout without fit keeps its own origin and the whole sheet.
  const auto model = pdf::sheet(d, doc::Space::model(), PdfOptions{});
  ASSERT_TRUE(model);
  EXPECT_EQ(model->scale, 1);
  EXPECT_NEAR(model->width_pt, 792, 1e-9);
  EXPECT_NEAR(model->height_pt, 612, 1e-9);
  // The margin of 6.35 mm is a quarter inch, or 18 points.
  EXPECT_NEAR(model->clip.min.x, 6.35 / 25.4 * 72, 1e-9);
  const auto layout = pdf::sheet(d, doc::Space::paper("Layout1"), PdfOptions{});
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->clip, (geom::Bounds2{{0, 0}, {792, 612}}));
  // One unit of this layout's paper space is an inch, so (1, 1) lands 72 points from the sheet's
  // corner, with no margin added.
  EXPECT_EQ(layout->map({1, 1}), (Vec2{72, 72}));
  EXPECT_EQ(layout->name, "Layout1");
}

// One imperial drawing (a line (0, 0)-(10, 5) of 0.5 mm) on ANSI A
// landscape, 11 x 8.5 inches with quarter-inch margins: printable area
// 10.5 x 8 inches centred at (5.5, 4.25).
TEST(PdfPages, SheetOptions) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Common c;
  c.lineweight = doc::Lineweight::mm100(50);
  d.model.mut().push(doc::Entity{doc::Line{{0, 0, 0}, {10, 5, 0}}, c, doc::Handle{0x50}});
  // Fitting takes the smaller ratio of printable area to drawing: 10.5 / 10 = 1.05 against 8 / 5 =
  // 1.6, and 8 / 10 = 0.8 in portrait. The window of one unit gives 8, and the line's middle, 4.5
  // and 2 units from the window's centre, lands far off the sheet. Pen widths stay in millimetres
  // at each scale.
  const struct {
    const char* json;
    double width_pt, height_pt, scale;
    Vec2 mid_of_line;  // where (5, 2.5) lands, points
    float width_mm;
  } cases[] = {
      {"{}", 792, 612, 1.05, {396, 306}, 0.5f},
      {R"({"fit": false, "scale": 1})", 792, 612, 1, {396, 306}, 0.5f},
      {R"({"fit": false, "scale": 0.5})", 792, 612, 0.5, {396, 306}, 0.5f},
      {R"({"scale": 0.5})", 792, 612, 1.05, {396, 306}, 0.5f},  // fitting wins over a scale
      {R"({"landscape": false})", 612, 792, 0.8, {306, 396}, 0.5f},
      {R"({"paper": "ISO A4", "fit": false})", 297 / 25.4 * 72, 210 / 25.4 * 72, 1,
       {297 / 25.4 * 36, 210 / 25.4 * 36}, 0.5f},
      {R"({"lineweights": false})", 792, 612, 1.05, {396, 306}, 0.0f},
      {R"({"window": [[0, 0], [1, 1]]})", 792, 612, 8, {396 + 4.5 * 8 * 72, 306 + 2 * 8 * 72}, 0.5f},
      {R"({"width": 100, "height": 50, "fit": false})", 100 / 25.4 * 72, 50 / 25.4 * 72, 1,
       {50 / 25.4 * 72, 25 / 25.4 * 72}, 0.5f},
  };
  for (const auto& k : cases) {
    const auto page = pdf::sheet(d, doc::Space::model(), PdfOptions::from_json(*parse_json(k.json)));
    ASSERT_TRUE(page) << k.json;
    EXPECT_NEAR(page->width_pt, k.width_pt, 1e-9) << k.json;
    EXPECT_NEAR(page->height_pt, k.height_pt, 1e-9) << k.json;
    EXPECT_NEAR(page->scale, k.scale, 1e-12) << k.json;
    const Vec2 m = page->map({5, 2.5});
    EXPECT_NEAR(m.x, k.mid_of_line.x, 1e-6) << k.json;
    EXPECT_NEAR(m.y, k.mid_of_line.y, 1e-6) << k.json;
    ASSERT_FALSE(page->list.prims.empty()) << k.json;
    EXPECT_EQ(page->list.prims[0].width, k.width_mm) << k.json;
  }
  // A plot style table named by the options reaches the page setup; an
  // unknown or "None" table plots without one.
  const auto styled = pdf::page_for(d, doc::Space::model(), PdfOptions::from_json(*parse_json(
                                                                  R"({"plotStyleTable": "monochrome.ctb"})")));
  EXPECT_EQ(styled->plot_style_table, "monochrome.ctb");
  // The named table is found although the drawing was given none of its own.
  EXPECT_NE(pdf::plot_styles_for(d, "monochrome.ctb"), nullptr);
  EXPECT_EQ(pdf::plot_styles_for(d, "None"), nullptr);
}

// A pen with square ends strokes a model-space line into a filled outline
// at the plot scale, as a layout's lines are.
TEST(PdfPages, ModelSpacePensStrokeAtThePlotScale) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // The table is changed before it is moved into the drawing. Its first style serves colour index
  // 1, which the line below is given so that this pen applies to it.
  doc::PlotStyleTable t = doc::PlotStyleTable::color_dependent("pens.ctb", "", [](doc::PlotStyle&) {});
  t.styles[0].end = doc::EndStyle::Square;  // Color_1
  // Hundredths of a millimetre, so this pen is 1 mm wide.
  t.styles[0].lineweight = 100;
  d.plot_style_tables.mut().push_back(std::move(t));
  doc::Common c;
  c.color = doc::Color::from_index(1);
  d.model.mut().push(doc::Entity{doc::Line{{0, 0, 0}, {10, 0, 0}}, c, doc::Handle{0x50}});
  const auto page = pdf::sheet(d, doc::Space::model(),
                               PdfOptions::from_json(*parse_json(R"({"plotStyleTable": "pens.ctb", "scale": 1, "fit": false})")));
  ASSERT_TRUE(page);
  // The pens have been used up in making the outline: what is left is filled triangles, which need
  // no pen when the page is written.
  EXPECT_TRUE(page->list.pens.empty());
  ASSERT_EQ(page->list.prims.size(), 1u);
  EXPECT_EQ(page->list.prims[0].kind, PrimKind::Triangles);
  // 1 mm wide at 1 inch per unit: half a millimetre each side, and the
  // square ends reach as far past the line's ends.
  const double h = 0.5 / 25.4;
  geom::Bounds2 b;
  for (const Vec2& v : page->list.vertices(page->list.prims[0])) b.extend(v);
  EXPECT_NEAR(b.min.x, -h, 1e-9);
  EXPECT_NEAR(b.max.x, 10 + h, 1e-9);
  EXPECT_NEAR(b.max.y, h, 1e-9);
}

// Hyperlinks become rectangles around their entity's primitives (grown by two
// points, cut to the clip); layers that are off are drawn in hidden groups
// only when asked for.
TEST(PdfPages, LinksAndOffLayers) {
  doc::Drawing d = doc::Drawing::new_imperial();
  d.layers.mut().push_back(doc::Layer::named("Hidden"));
  d.layers.mut().back().on = false;
  doc::Common hidden;
  hidden.layer = "Hidden";
  d.model.mut().push(doc::Entity{doc::Line{{0, 0, 0}, {10, 5, 0}}, doc::Common{}, doc::Handle{0x1A}});
  d.model.mut().push(doc::Entity{doc::Line{{0, 5, 0}, {10, 0, 0}}, hidden, doc::Handle{0x1B}});
  const auto options = [](std::string_view json) { return PdfOptions::from_json(*parse_json(json)); };
  // The handle "77" is read as 0x77, which no entity here has, so its link yields no rectangle.
  const auto page = pdf::sheet(d, doc::Space::model(),
                               options(R"({"links": [{"handle": 26, "url": "https://a"}, {"handle": "77", "url": "b"}]})"));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->links.size(), 1u);
  const LinkRect& r = page->links[0];
  const Vec2 lo = page->map({0, 0}), hi = page->map({10, 5});
  // Fitted, the line spans the printable width: across, the grown box is
  // cut to the clip; up and down it keeps its two points.
  EXPECT_NEAR(r.min_x, page->clip.min.x, 1e-9);
  EXPECT_NEAR(lo.x, page->clip.min.x, 1e-9);
  EXPECT_NEAR(r.max_x, page->clip.max.x, 1e-9);
  EXPECT_NEAR(r.min_y, lo.y - 2, 1e-9);
  EXPECT_NEAR(r.max_y, hi.y + 2, 1e-9);
  EXPECT_EQ(r.url, "https://a");
  EXPECT_EQ(page->list.prims.size(), 1u);  // the off layer is not drawn

  const doc::Space model = doc::Space::model();
  const auto shown = pdf::pdf_sheets(d, std::span(&model, 1), options(R"({"offLayers": true, "compress": false})"));
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find("<< /Type /OCG /Name (Hidden) >>"), std::string::npos);
  EXPECT_NE(shown->find(" /PageMode /UseOC"), std::string::npos);
  // The match refers into the text held by shown, which therefore has to stay alive as long as off
  // is used. The expression accepts exactly one reference in the list, so a second layer marked
  // off would fail here.
  const std::smatch off = [&] {
    std::smatch m;
    std::regex_search(*shown, m, std::regex("/OFF \\[(\\d+) 0 R\\]"));
    return m;
  }();
  ASSERT_FALSE(off.empty());
  // The object listed as off must be the group of the hidden layer itself, not merely some group.
  EXPECT_NE(shown->find(off[1].str() + " 0 obj\n<< /Type /OCG /Name (Hidden) >>"), std::string::npos);
  // With layers off, off layers stay hidden and no groups are written.
  const auto plain =
      pdf::pdf_sheets(d, std::span(&model, 1), options(R"({"offLayers": true, "layers": false, "compress": false})"));
  EXPECT_EQ(plain->find("/OCG"), std::string::npos);
  EXPECT_EQ(plain->find("/OCProperties"), std::string::npos);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
