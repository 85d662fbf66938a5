// Text styles, fonts and the plain text of multiline text.
#include "render/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

TEST(MTextParagraphs, FormattingCodesAreTakenOut) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"plain", {"plain"}},
      {"one\\Ptwo", {"one", "two"}},
      {"{\\fArial|b1;bold} \\C1;red", {"bold red"}},
      {"\\H2.5x;big\\W0.8;narrow", {"bignarrow"}},
      {"a\\~b\\\\c\\{d\\}", {"a b\\c{d}"}},
      {"\\S1/2;\\S3^4;\\S5#6;", {"1/23/45/6"}},
      {"\\Lunder\\l \\Oover\\o \\K\\k", {"under over "}},
      {"\\U+00B0C", {"\xC2\xB0" "C"}},
      {"\\U+D800x", {"x"}},  // a surrogate is no character: the code is dropped
      {"\\Qslant;\\T2;\\A1;\\pxi-3;", {""}},
      {"trailing\\", {"trailing\\"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mtext_paragraphs(c.in), c.out) << c.in;
}

TEST(TextStyles, FoundIgnoringCaseElseTheStrokeDefault) {
  doc::Drawing d = doc::Drawing::bare();
  doc::TextStyle s;
  s.name = "Notes";
  s.font = "DejaVuSans";
  s.height = 5;
  d.text_styles.mut().push_back(s);
  EXPECT_EQ(text_style(d, "NOTES").font, "DejaVuSans");
  EXPECT_EQ(text_style(d, "missing").font, "Kavrel Stroke");
  EXPECT_TRUE(resolve_font(d, "").is_stroke());
  EXPECT_TRUE(resolve_font(d, "kavrel stroke").is_stroke());
  EXPECT_TRUE(resolve_font(d, "NoSuchFontAnywhere").is_stroke());
  // FONTALT stands in for a font that is not installed.
  d.header.mut().set("FONTALT", doc::HVal::from_str("DejaVuSans"));
  EXPECT_FALSE(resolve_font(d, "NoSuchFontAnywhere").is_stroke()) << "DejaVu Sans is not installed";

  // The style's fixed height is not used: the text's own height is.
  doc::Text t;
  t.height = 2.5;
  t.value = "H";
  t.style = "notes";
  const auto [shaped, box] = place_text_entity(d, t, t.value);
  EXPECT_FALSE(shaped.contours.empty());
  EXPECT_LT(box.height(), 5.0);
}

// Text under eight flattening tolerances on the screen (two to four pixels)
// is drawn as its box (one closed polyline along its baseline, rotated with
// it); readable text keeps its glyphs, and plots always do.
TEST(TextDetail, TinyTextIsDrawnAsItsBox) {
  doc::Drawing d = doc::Drawing::bare();
  doc::TextStyle s;
  s.name = "Notes";
  s.font = "DejaVuSans";
  d.text_styles.mut().push_back(s);
  for (const char* style : {"Notes", "Standard"}) {  // outline and stroke fonts
    doc::Text t;
    t.height = 2.5;
    t.value = "Room 12";
    t.style = style;
    const bool outline = std::string_view(style) == "Notes";
    t.rotation = outline ? 0.5 : 0.0;
    doc::Drawing one = d;
    ASSERT_TRUE(one.add(doc::Space::model(), doc::Common{}, t));
    struct Case {
      double tolerance;
      bool plot;
      bool box;
    } const cases[] = {{4, false, true}, {0.35, false, true}, {0.25, false, false}, {0.01, false, false},
                       {4, true, false}};
    for (const Case& c : cases) {
      BuildOptions o;
      o.tolerance = c.tolerance;
      DisplayList l;
      build_space(l, one, doc::Space::model(), o, c.plot);
      if (!c.box) {
        EXPECT_GT(l.prims.size(), 1u) << style << " " << c.tolerance;
        continue;
      }
      ASSERT_EQ(l.prims.size(), 1u) << style << " " << c.tolerance;
      const auto v = l.vertices(l.prims[0]);
      ASSERT_EQ(v.size(), 5u);
      EXPECT_EQ(v[0], v[4]);
      // Outline glyphs give the baseline: the first edge runs along it (the
      // stroke font's strokes carry no frame, their box is upright).
      const Vec2 along = v[1] - v[0];
      EXPECT_NEAR(std::atan2(along.y, along.x), t.rotation, 1e-9) << style;
      if (outline) {
        EXPECT_LT((v[3] - v[0]).length(), 2.5 * 1.3);
      }
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
