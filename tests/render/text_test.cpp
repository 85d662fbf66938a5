// Text styles, fonts and the plain text of multiline text.
#include "render/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/shapes.hpp"
#include "fonts/stroke.hpp"
#include "fonts/ttf.hpp"
#include "render/builder.hpp"
#include "render/fill.hpp"
#include "render/space.hpp"
#include "scene.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// A bare drawing with the text style "Notes" in an outline font (DejaVu
// Sans), so its text is drawn from glyph outlines rather than strokes.
doc::Drawing with_notes_style(double height = 0) {
  doc::Drawing d = doc::Drawing::bare();
  doc::TextStyle s;
  s.name = "Notes";
  s.font = "DejaVuSans";
  s.height = height;
  d.text_styles.mut().push_back(s);
  return d;
}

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
  doc::Drawing d = with_notes_style(5);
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
  doc::Drawing d = with_notes_style();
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

// Stroke text placed at the origin and drawn moved to its place draws what
// the moved copy of it draws, to the bit: readable or boxed as a speck,
// turned, through a transform, at -0 and far from the origin.
TEST(TextDetail, StrokeTextDrawnMovedDrawsAsItsMovedCopy) {
  const doc::Drawing d = doc::Drawing::bare();
  fonts::Shaped upright = fonts::shape_stroke("12.5000", 2.5, 1, 0);
  fonts::Shaped turned = upright;
  for (Vec2& p : turned.polylines.points()) p = Vec2{-0.0, -0.0} + Vec2{p.x * 0.6 - p.y * 0.8, p.x * 0.8 + p.y * 0.6};
  ASSERT_GE(upright.polylines.size(), 2u);
  struct Case {
    const char* name;
    const fonts::Shaped* run;
    Vec2 at;
    Mat3 m;
    double tolerance;
    bool speck;  // drawn as its box
  };
  const Case cases[] = {
      {"readable", &upright, {3.25, -1.5}, Mat3::identity(), 0.001, false},
      {"at -0", &upright, {-0.0, -0.0}, Mat3::identity(), 0.001, false},
      {"far", &turned, {123456.789, -7.25e7}, Mat3::identity(), 0.001, false},
      {"turned, through a transform", &turned, {-4, 2}, Mat3::rotate_about(1, 2, 0.3), 0.001, false},
      {"a speck", &upright, {5, 5}, Mat3::identity(), 4, true},
      {"a turned speck far off", &turned, {-3e6, 1e-9}, Mat3::scale(0.01), 0.5, true},
  };
  for (const Case& c : cases) {
    fonts::Shaped moved;
    moved.polylines = c.run->polylines;
    for (Vec2& p : moved.polylines.points()) p = c.at + p;
    BuildOptions o;
    o.tolerance = c.tolerance;
    Builder direct(d, o, false), run(d, o, false);
    Ctx ctx = Ctx::top(d, 0x42);
    ctx.transform = c.m;
    const Ink ink{false, {255, 0, 0}, 1};
    draw_shaped(direct, ctx, ink, moved, 0.5f);
    draw_shaped_moved(run, ctx, ink, *c.run, c.at, 0.5f);
    EXPECT_EQ(direct.list.prims.size() == 1, c.speck) << c.name;
    ASSERT_EQ(run.list.prims.size(), direct.list.prims.size()) << c.name;
    for (std::size_t i = 0; i < run.list.prims.size(); ++i) {
      const DPrim &p = run.list.prims[i], &q = direct.list.prims[i];
      EXPECT_TRUE(p.owner == q.owner && std::bit_cast<std::uint32_t>(p.width) == std::bit_cast<std::uint32_t>(q.width) &&
                  p.start == q.start && p.count == q.count && p.rgb == q.rgb && p.kind == q.kind &&
                  p.contrast == q.contrast)
          << c.name << " " << i;
    }
    ASSERT_EQ(run.list.points.size(), direct.list.points.size()) << c.name;
    EXPECT_EQ(std::memcmp(run.list.points.data(), direct.list.points.data(), run.list.points.size() * sizeof(Vec2)), 0)
        << c.name;
    EXPECT_EQ(std::memcmp(&run.list.extents, &direct.list.extents, sizeof(Bounds2)), 0) << c.name;
    EXPECT_EQ(run.room_asked, direct.room_asked) << c.name;
  }
}

// Gives a text the value and look (turn, alignment, stretch, slant and
// mirroring) of a table's case.
template <class Case>
void take_look(doc::Text& t, const Case& c) {
  t.value = c.value;
  t.rotation = c.rotation;
  t.halign = c.halign;
  t.valign = c.valign;
  t.width_factor = c.width_factor;
  t.oblique = c.oblique;
  t.backward = c.backward;
  t.upside_down = c.upside_down;
}

// A text record drawn through draw_text (measured without shaping where it
// is tiny) gives the list that shaping it first gives, at every size on the
// screen: the box where it is tiny, its strokes or glyphs otherwise.
TEST(TextDetail, TextRecordsDrawAsTheirShapedRuns) {
  const doc::Drawing d = with_notes_style();
  struct Case {
    const char* style;
    const char* value;
    double rotation;
    doc::HAlign halign;
    double width_factor = 1.0;
    double oblique = 0.0;
    bool backward = false;
    bool upside_down = false;
    doc::VAlign valign = doc::VAlign::Baseline;
  } const texts[] = {
      {"Standard", "Room 12 B", 0.0, doc::HAlign::Left},
      {"Standard", "Room 12 B", 0.7, doc::HAlign::Left},
      {"Standard", "%%uValve%%u %%d", 2.9, doc::HAlign::Center},
      {"Standard", "i.", 0.0, doc::HAlign::Right},
      {"Standard", "   ", 0.0, doc::HAlign::Left},
      {"Standard", "", 1.0, doc::HAlign::Left},
      {"Standard", "a\uE123b", -1.2, doc::HAlign::Left},
      {"Notes", "Room 12", 0.5, doc::HAlign::Left},
      // Outline lines measured without shaping: square and turned, every
      // alignment, stretched, sheared and mirrored, and the lines left to
      // the shaper (rules, right to left, nothing inked).
      {"Notes", "Room 1234 B", 0.0, doc::HAlign::Left},
      {"Notes", "Valve", 0.0, doc::HAlign::Center, 1.0, 0.0, false, false, doc::VAlign::Middle},
      {"Notes", "45%%d x 7", 0.0, doc::HAlign::Right, 0.7},
      {"Notes", "Room 1234 B", 1.3, doc::HAlign::Middle},
      {"Notes", "Room 1234 B", -2.2, doc::HAlign::Left, 1.0, 0.0, false, false, doc::VAlign::Top},
      {"Notes", "NO", 0.0, doc::HAlign::Aligned},
      {"Notes", "NAME", 0.0, doc::HAlign::Fit},
      {"Notes", "Valve", 0.0, doc::HAlign::Left, 1.2, 0.26},
      {"Notes", "Valve", 0.0, doc::HAlign::Left, 1.0, 0.0, /*backward=*/true},
      {"Notes", "Valve", 0.4, doc::HAlign::Left, 1.0, 0.0, false, /*upside_down=*/true},
      {"Notes", "Valve", 0.0, doc::HAlign::Left, -0.8},
      {"Notes", "%%uValve%%u 12", 0.0, doc::HAlign::Left},
      {"Notes", "\u05E9\u05DC\u05D5\u05DD", 0.0, doc::HAlign::Left},
      {"Notes", "a\uE123b \u4E2D", 0.0, doc::HAlign::Left},
      {"Notes", "  ", 0.0, doc::HAlign::Left},
  };
  const auto list_of = [](const DisplayList& l) {
    std::vector<std::tuple<std::uint32_t, std::uint32_t, PrimKind, std::vector<Vec2>>> out;
    for (const DPrim& p : l.prims) {
      const auto v = l.vertices(p);
      out.emplace_back(p.start, p.count, p.kind, std::vector<Vec2>(v.begin(), v.end()));
    }
    return out;
  };
  for (const Case& c : texts) {
    doc::Text t;
    t.insert = {3.25, -7.5, 0};
    t.align_pt = doc::Vec3{9, 1, 0};
    t.height = 2.5;
    t.style = c.style;
    take_look(t, c);
    for (const double tolerance : {40.0, 4.0, 0.9, 0.35, 0.3, 0.25, 0.01}) {
      SCOPED_TRACE(std::string(c.value) + " at " + std::to_string(c.rotation) + ", tolerance " +
                   std::to_string(tolerance));
      BuildOptions o;
      o.tolerance = tolerance;
      Builder measured(d, o, /*plotting=*/false);
      Builder shaped(d, o, /*plotting=*/false);
      const Ctx ctx = Ctx::top(d, 0x2A);
      const Ink ink;
      draw_text(measured, ctx, ink, t, t.value, 0.5f);
      draw_shaped(shaped, ctx, ink, place_text(shaped, t, t.value), 0.5f);
      EXPECT_EQ(list_of(measured.list), list_of(shaped.list));
    }
  }
}

// Many lines as a drawing holds them (room labels and reference numbers in
// an outline font, at any angle, anywhere in a large drawing, at the top
// level and inside a turned, scaled reference), around the size where they
// become specks: each draws as its shaped run draws.
TEST(TextDetail, OutlineLinesNearTheSpeckSizeDrawAsTheirShapedRuns) {
  const doc::Drawing d = with_notes_style();
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53; };
  const auto list_of = [](const DisplayList& l) {
    std::vector<std::pair<PrimKind, std::vector<Vec2>>> out;
    for (const DPrim& p : l.prims) {
      const auto v = l.vertices(p);
      out.emplace_back(p.kind, std::vector<Vec2>(v.begin(), v.end()));
    }
    return out;
  };
  Ctx inner = Ctx::top(d, 0x2B);
  inner.transform =
      Mat3::translate(-1234.5, 877.25).then_before(Mat3::rotate_about(0, 0, 0.61).then_before(Mat3::scale(1.7)));
  std::size_t boxed = 0;
  for (int i = 0; i < 400; ++i) {
    doc::Text t;
    t.insert = {uniform(-9000, 9000), uniform(-9000, 9000), 0};
    t.height = i % 2 == 0 ? 2.5 : 0.8;
    t.value = i % 3 == 0 ? "Room " + std::to_string(next() % 10000) + " B" : std::to_string(next() % 200000);
    t.style = "Notes";
    t.rotation = i % 3 == 1 ? uniform(-7, 7) : 0.0;
    // Tolerances that put the text from well under to just over the speck
    // size (eight tolerances high).
    const double tolerance = t.height / 8 * uniform(0.6, 1.6);
    BuildOptions o;
    o.tolerance = tolerance;
    for (const Ctx& ctx : {Ctx::top(d, 0x2A), inner}) {
      Builder measured(d, o, /*plotting=*/false);
      Builder shaped(d, o, /*plotting=*/false);
      const Ink ink;
      draw_text(measured, ctx, ink, t, t.value, 0.5f);
      draw_shaped(shaped, ctx, ink, place_text(shaped, t, t.value), 0.5f);
      ASSERT_EQ(list_of(measured.list), list_of(shaped.list)) << t.value << " at " << t.rotation;
      boxed += measured.list.prims.size() == 1 && measured.list.prims[0].kind == PrimKind::Polyline;
    }
  }
  EXPECT_GT(boxed, 200u);  // both sides of the speck size were met
  EXPECT_LT(boxed, 700u);
}

// Every filled corner the list draws, in draw order, however it holds them.
std::vector<Vec2> filled_corners(const DisplayList& l) {
  std::vector<Vec2> out, scratch;
  for (const DPrim& p : l.prims) {
    if (p.kind != PrimKind::Triangles && p.kind != PrimKind::Glyph) continue;
    const auto c = l.corners(p, scratch);
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

double triangle_area(std::span<const Vec2> t) {
  double a = 0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) a += std::abs((t[i + 1] - t[i]).cross(t[i + 2] - t[i])) / 2;
  return a;
}

double perimeter(const std::vector<std::vector<Vec2>>& loops) {
  double p = 0;
  for (const auto& l : loops) {
    for (std::size_t i = 0; i + 1 < l.size(); ++i) p += (l[i + 1] - l[i]).length();
  }
  return p;
}

fonts::ttf::OutlineRef dejavu_glyph(char32_t c) {
  const fonts::TextFont f = fonts::ttf::find("DejaVuSans");
  if (f.is_stroke()) return nullptr;
  return fonts::ttf::outline(fonts::ttf::Face{f.data, f.face_index}, fonts::ttf::GlyphKey::ch(c));
}

// A drawing of many entities, a text among every nine, zoomed in so that
// each glyph takes dozens of triangle corners: more than the list's budget
// alone allows, yet every glyph of every text is drawn, since a large
// drawing's budget grows with what it holds.
TEST(TextDetail, TextOfALargeDrawingIsAllThereZoomedIn) {
  doc::Drawing d = with_notes_style();
  std::size_t glyphs = 0;
  for (int i = 0; i < 300; ++i) {
    const double x = (i % 20) * 40.0, y = (i / 20) * 10.0;
    doc::Text t;
    t.insert = {x, y, 0};
    t.height = 2.5;
    t.value = "Room " + std::to_string(i);
    t.style = "Notes";
    glyphs += place_text_entity(d, t, t.value).first.glyphs.size();
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t));
    for (int k = 0; k < 8; ++k) {
      ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{x, y - 1 - k * 0.1, 0}, {x + 30, y - 1, 0}}));
    }
  }
  ASSERT_GT(glyphs, 1500u) << "DejaVu Sans is not installed";
  BuildOptions o;
  o.tolerance = 0.04;  // 2.5-high text some 60 tolerances high
  o.vertex_budget = 20'000;
  DisplayList l;
  build_space(l, d, doc::Space::model(), o, /*plot=*/false);
  ASSERT_GT(filled_corners(l).size(), o.vertex_budget);
  EXPECT_FALSE(l.truncated);
  const auto filled = std::count_if(l.prims.begin(), l.prims.end(), [](const DPrim& p) {
    return p.kind == PrimKind::Triangles || p.kind == PrimKind::Glyph;
  });
  EXPECT_EQ(static_cast<std::size_t>(filled), glyphs);
  // The same budget without the allowance per entity cuts the text short.
  o.vertices_per_entity = 0;
  build_space(l, d, doc::Space::model(), o, /*plot=*/false);
  EXPECT_TRUE(l.truncated);
}

// Every primitive of `got` draws the corners of the same primitive of `ref`
// to the bit, with the same owner, ink and width; a Glyph stands for
// Triangles.
void expect_same_picture(const DisplayList& ref, const DisplayList& got, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(ref.prims.size(), got.prims.size());
  std::vector<Vec2> ref_scratch, got_scratch;
  for (std::size_t i = 0; i < ref.prims.size(); ++i) {
    const DPrim &p = ref.prims[i], &q = got.prims[i];
    ASSERT_TRUE(p.owner == q.owner && p.width == q.width && p.rgb == q.rgb && p.contrast == q.contrast &&
                p.count == q.count)
        << "primitive " << i;
    ASSERT_EQ(p.kind, q.kind == PrimKind::Glyph ? PrimKind::Triangles : q.kind) << "primitive " << i;
    const auto a = ref.corners(p, ref_scratch), b = got.corners(q, got_scratch);
    ASSERT_EQ(a.size(), b.size()) << "primitive " << i;
    if (!a.empty()) {
      ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec2)), 0) << "primitive " << i;
    }
  }
  EXPECT_EQ(ref.vertex_count(), got.vertex_count());
  const auto bits = [](const Bounds2& b) {
    return std::array{std::bit_cast<std::uint64_t>(b.min.x), std::bit_cast<std::uint64_t>(b.min.y),
                      std::bit_cast<std::uint64_t>(b.max.x), std::bit_cast<std::uint64_t>(b.max.y)};
  };
  EXPECT_EQ(bits(ref.extents), bits(got.extents));
  EXPECT_EQ(ref.truncated, got.truncated);
  EXPECT_EQ(ref.expanded, got.expanded);
}

// A screen list holding glyphs by reference to their kept meshes draws what
// one holding their triangles does: plain, turned and multiline text, text
// told from a speck only past its first few glyphs, a glyph without a
// record among glyphs with one, text in block references (mirrored, turned,
// in an array) drawn from the block's kept list, text seen through a layout
// viewport's clip, a model space built in pieces on several threads, and a
// budget that cuts the text short.
TEST(GlyphUses, DrawTheCornersStoredTrianglesWould) {
  std::string text =
      "style Notes font=DejaVuSans\nstyle Standard font=DejaVuSans\n"
      "block T\ntext 0,0 1 \"Tag 7\" style=Notes\nline 0,0 4,0\nend\n"
      "text 0,0 2.5 \"Room 12\" style=Notes\n"
      "text 10,5 2.5 \"Valve Ag\" rot=33 style=Notes\n"
      // Low marks before tall letters, a speck of them on the axis, and a
      // character no font draws.
      "text 0,30 0.25 \"..... Tall\" style=Notes\n"
      "text 0,0 0.1 \"......\" style=Notes\n"
      "text 0,40 2 \"Room Ag \xf4\x8f\xbf\xbd 7\" style=Notes\n"
      "mtext 3,4 2 \"Room\\P{\\H1.5x;12}\"\n"
      "insert T 20,20 scale=2,2 rot=20\n"
      "insert T 30,20 scale=-1.5,1.5 rot=-40\n"
      "insert T 40,20 scale=2,2 rot=20 cols=3 rows=2 dx=6 dy=4\n"
      "layout Sheet paper=297,210\nviewport 100,100 40,30 12,8 24\nend\n";
  for (int i = 0; i < 40; ++i) {
    text += "text " + std::to_string(i * 3) + ",-10 1.5 \"Ag " + std::to_string(i) + "\" rot=" + std::to_string(i * 9) +
            " style=Notes\n";
  }
  auto scene = test::parse_scene(text);
  ASSERT_TRUE(scene) << scene.error();
  const doc::Drawing& d = scene->drawing;
  struct Case {
    const char* what;
    double tolerance;
    bool parallel;
    bool layout;
    bool cut;
  } const cases[] = {
      {"fine", 0.0005, false, false, false},   {"coarse", 0.02, false, false, false},
      {"pieces", 0.002, true, false, false},   {"viewport", 0.001, false, true, false},
      {"budget", 0.002, false, false, true},   {"budget in pieces", 0.002, true, false, true},
  };
  for (const Case& c : cases) {
    BuildOptions o;
    o.tolerance = c.tolerance;
    o.parallel_from = c.parallel ? 1 : SIZE_MAX;
    const doc::Space space = c.layout ? doc::Space::paper("Sheet") : doc::Space::model();
    const auto build = [&](bool by_reference) {
      o.glyphs_by_reference = by_reference;
      DisplayList l;
      build_space(l, d, space, o, /*plot=*/false);
      return l;
    };
    if (c.cut) {
      o.vertices_per_entity = 0;
      o.vertex_budget = build(false).vertex_count() / 2;
    }
    const DisplayList ref = build(false), got = build(true);
    ASSERT_EQ(ref.truncated, c.cut) << c.what;
    const auto glyphs = [](const DisplayList& l) {
      return std::count_if(l.prims.begin(), l.prims.end(), [](const DPrim& p) { return p.kind == PrimKind::Glyph; });
    };
    EXPECT_EQ(glyphs(ref), 0) << c.what;
    // Glyphs seen through a viewport are clipped, so stored as triangles.
    if (c.layout) {
      EXPECT_EQ(glyphs(got), 0) << c.what;
    } else {
      EXPECT_GT(glyphs(got), 50) << c.what;
    }
    expect_same_picture(ref, got, c.what);
  }
}

// Lines placed every way a line can be: turned, mirrored, oblique,
// stretched, every alignment, tiny to huge, far from the origin; and the
// lines that take the longer way (rules, right to left, a character no
// font draws, another face's glyphs, a first glyph too low to tell a
// speck).
struct LineCase {
  const char* value;
  double height;
  double x, y;
  double rotation = 0.0;
  doc::HAlign halign = doc::HAlign::Left;
  doc::VAlign valign = doc::VAlign::Baseline;
  double width_factor = 1.0;
  double oblique = 0.0;
  bool backward = false;
  bool upside_down = false;
};
const std::vector<LineCase>& placed_lines() {
  static const std::vector<LineCase> cases = {
      {"Room 12 B", 2.5, 3.25, -7.5},
      {"Room 12 B", 2.5, 3.25, -7.5, 0.7},
      {"Room 12 B", 2.5, 3.25, -7.5, -2.2, doc::HAlign::Left, doc::VAlign::Top},
      {"Valve Ag", 0.8, 1e7 + 0.1, -3e6, 1.1},
      {"Valve Ag", 0.8, -1e7, 1e7 + 0.3},
      {"Valve", 2.5, 0, 0, 0.0, doc::HAlign::Center, doc::VAlign::Middle},
      {"Valve", 2.5, 0, 0, 1.3, doc::HAlign::Middle},
      {"Valve", 2.5, 0, 0, 0.0, doc::HAlign::Right, doc::VAlign::Baseline, 0.7},
      {"NO 7", 2.5, 0, 0, 0.0, doc::HAlign::Aligned},
      {"NAME", 2.5, 0, 0, 0.0, doc::HAlign::Fit},
      {"Valve", 2.5, 5, 5, 0.0, doc::HAlign::Left, doc::VAlign::Baseline, 1.2, 0.26},
      {"Valve", 2.5, 5, 5, 0.4, doc::HAlign::Left, doc::VAlign::Baseline, 1.0, -0.5},
      {"Valve", 2.5, 5, 5, 0.0, doc::HAlign::Left, doc::VAlign::Baseline, 1.0, 0.0, /*backward=*/true},
      {"Valve", 2.5, 5, 5, 0.4, doc::HAlign::Left, doc::VAlign::Baseline, 1.0, 0.0, false, /*upside_down=*/true},
      {"Valve", 2.5, 5, 5, 0.0, doc::HAlign::Left, doc::VAlign::Baseline, -0.8},
      {"A", 1e-7, 0.5, 0.5},
      {"Tag 12", 1e-3, 123.4, 5.6, 0.3},
      {"Tag 12", 4e5, -2e5, 1e5, 0.3},
      {"45%%d x 7", 2.5, 1, 1},
      {"%%uValve%%u 12", 2.5, 1, 1},
      {"\u05E9\u05DC\u05D5\u05DD", 2.5, 1, 1},
      {"a\uE123b \u4E2D", 2.5, 1, 1},
      {"..... Tall", 0.25, 0, 30},
      // At the origin a line's box has a zero in it, so it is not measured
      // before it is shaped.
      {"......", 0.1, 0, 0},
      {"Room 7", 2.5, 0, 0},
      {"Room Ag \xf4\x8f\xbf\xbd 7", 2, 0, 40},
  };
  return cases;
}

// A case's line in the "Notes" style, its second point (for the
// alignments that take one) six heights along and one up.
doc::Text line_text(const LineCase& c) {
  doc::Text t;
  t.insert = {c.x, c.y, 0};
  t.align_pt = doc::Vec3{c.x + 6 * c.height, c.y + c.height, 0};
  t.height = c.height;
  t.style = "Notes";
  take_look(t, c);
  return t;
}

// The top level and inside turned and mirrored references.
std::array<Ctx, 3> line_contexts(const doc::Drawing& d) {
  Ctx turned = Ctx::top(d, 0x2B);
  turned.transform =
      Mat3::translate(-1234.5, 877.25).then_before(Mat3::rotate_about(0, 0, 0.61).then_before(Mat3::scale(1.7)));
  Ctx mirrored = Ctx::top(d, 0x2C);
  mirrored.transform = Mat3::mirror(0, 0, 1, 2).then_before(Mat3::translate(40, -3));
  return {Ctx::top(d, 0x2A), turned, mirrored};
}

// The line `t` drawn by reference at `tolerance`, expected to be, to the
// bit, what its run placed in full draws.
DisplayList expect_full_run_drawn(const doc::Drawing& d, const Ctx& ctx, const doc::Text& t, double tolerance,
                                  const std::string& what) {
  BuildOptions o;
  o.tolerance = tolerance;
  o.glyphs_by_reference = false;
  Builder ref(d, o, /*plotting=*/false);
  o.glyphs_by_reference = true;
  Builder got(d, o, /*plotting=*/false);
  const Ink ink;
  draw_shaped(ref, ctx, ink, place_text(ref, t, t.value), 0.5f);
  draw_text(got, ctx, ink, t, t.value, 0.5f);
  expect_same_picture(ref.list, got.list, what);
  return std::move(got.list);
}

// A line of screen text held by reference draws, corner for corner and to
// the bit, what its run placed in full and stored as triangles draws, over
// the ways a line can be placed: turned, mirrored, oblique, stretched,
// every alignment, tiny to huge, far from the origin, inside turned and
// mirrored references; and the lines that take the longer way (rules,
// right to left, a character no font draws, another face's glyphs, a first
// glyph too low to tell a speck).
TEST(TextDetail, ScreenLinesHeldByReferenceDrawTheirFullRuns) {
  const doc::Drawing d = with_notes_style();
  std::size_t glyphs = 0;
  for (const LineCase& c : placed_lines()) {
    const doc::Text t = line_text(c);
    for (const Ctx& ctx : line_contexts(d)) {
      // From hundreds of triangles a glyph to the coarsest detail, and the
      // line from readable to a speck (under eight tolerances high).
      for (const double pixels : {2000.0, 40.0, 12.0, 9.0, 6.0, 3.0}) {
        const DisplayList got = expect_full_run_drawn(d, ctx, t, c.height * std::abs(ctx.scale()) / pixels,
                                                      std::string(c.value) + " at " + std::to_string(pixels) + " px");
        glyphs += got.glyph_uses.size();
      }
    }
  }
  EXPECT_GT(glyphs, 500u) << "DejaVu Sans is not installed";
}

// A stroke-font line with characters drawn from fallback faces (room names
// in other scripts, accents, units) draws, to the bit, what its run placed
// in full draws, over the same placements and references, from readable
// to a speck.
TEST(TextDetail, StrokeLinesWithFallbackGlyphsDrawTheirFullRuns) {
  const doc::Drawing d = with_notes_style();
  const char* const texts[] = {"B\u00FCro 12 Room", "\u0421\u043A\u043B\u0430\u0434 7", "20 m\u00B2",
                               "%%uCaf\u00E9%%u", "\u00FCa\uE123"};
  std::size_t boxed = 0, drawn = 0;
  for (const LineCase& c : placed_lines()) {
    for (const char* text : texts) {
      doc::Text t = line_text(c);
      t.style = "Standard";
      t.value = text;
      for (const Ctx& ctx : line_contexts(d)) {
        for (const double pixels : {40.0, 12.0, 9.0, 6.0, 3.0, 0.5}) {
          const DisplayList got =
              expect_full_run_drawn(d, ctx, t, c.height * std::abs(ctx.scale()) / pixels,
                                    std::string(c.value) + " as " + text + " at " + std::to_string(pixels) + " px");
          const bool box = got.prims.size() == 1 && got.vertex_count() == 5;
          boxed += box;
          drawn += !box;
        }
      }
    }
  }
  EXPECT_GT(boxed, 500u);
  EXPECT_GT(drawn, 500u);
}

// A line drawn for a writer that draws the model's glyphs from their
// records (each glyph's box in the list) gives, to the bit, the boxes and
// records its run placed in full gives, over the same lines, places and
// sizes as the screen's; a walk that only counts the records draws the same
// and counts as many.
TEST(TextDetail, WritersLinesDrawTheBoxesAndRecordsOfTheirFullRuns) {
  const doc::Drawing d = with_notes_style();
  const auto bits = [](Vec2 v) { return std::pair{std::bit_cast<std::uint64_t>(v.x), std::bit_cast<std::uint64_t>(v.y)}; };
  std::size_t records = 0;
  for (const LineCase& c : placed_lines()) {
    const doc::Text t = line_text(c);
    for (const Ctx& ctx : line_contexts(d)) {
      for (const double pixels : {2000.0, 40.0, 12.0, 9.0, 6.0, 3.0}) {
        const std::string what = std::string(c.value) + " at " + std::to_string(pixels) + " px";
        BuildOptions o;
        o.tolerance = c.height * std::abs(ctx.scale()) / pixels;
        o.glyph_records = true;
        Builder ref(d, o, /*plotting=*/false);
        Builder got(d, o, /*plotting=*/false);
        o.count_glyph_records = true;
        Builder counted(d, o, /*plotting=*/false);
        const Ink ink;
        draw_shaped(ref, ctx, ink, place_text(ref, t, t.value), 0.5f);
        draw_text(got, ctx, ink, t, t.value, 0.5f);
        draw_text(counted, ctx, ink, t, t.value, 0.5f);
        expect_same_picture(ref.list, got.list, what);
        expect_same_picture(ref.list, counted.list, what + ", counted");
        EXPECT_TRUE(counted.list.texts.empty()) << what;
        EXPECT_EQ(counted.glyph_records_seen, ref.list.texts.size()) << what;
        ASSERT_EQ(ref.list.texts.size(), got.list.texts.size()) << what;
        for (std::size_t i = 0; i < ref.list.texts.size(); ++i) {
          const PlotText &a = ref.list.texts[i], &b = got.list.texts[i];
          EXPECT_TRUE(a.font == b.font && a.face == b.face && a.group == b.group && a.ch == b.ch &&
                      a.glyph == b.glyph && a.prim == b.prim && a.count == b.count && a.clip == b.clip &&
                      bits(a.origin) == bits(b.origin) && bits(a.x_axis) == bits(b.x_axis) &&
                      bits(a.y_axis) == bits(b.y_axis) && bits(a.bounds.min) == bits(b.bounds.min) &&
                      bits(a.bounds.max) == bits(b.bounds.max))
              << what << ", record " << i;
        }
        records += ref.list.texts.size();
      }
    }
  }
  EXPECT_GT(records, 500u) << "DejaVu Sans is not installed";
}

// Glyphs met again at another size in the same build get the detail their
// own size needs: the list of both texts draws what each drawn alone does.
TEST(GlyphUses, EachSizeGetsItsOwnDetailInOneBuild) {
  doc::Drawing d = with_notes_style();
  std::vector<doc::Entity> texts;
  for (const double height : {0.5, 40.0, 0.5}) {
    doc::Text t;
    t.insert = {0, height, 0};
    t.height = height;
    t.value = "Ag";
    t.style = "Notes";
    doc::Entity e;
    e.handle = doc::Handle{texts.size() + 1};
    e.kind = t;
    texts.push_back(e);
  }
  BuildOptions o;
  o.tolerance = 0.01;
  const DisplayList both = build_entities(d, texts, o);
  std::vector<Vec2> got, want, scratch;
  for (const DPrim& p : both.prims) {
    const auto c = both.corners(p, scratch);
    got.insert(got.end(), c.begin(), c.end());
  }
  for (const doc::Entity& e : texts) {
    const DisplayList alone = build_entity(d, e, o);
    for (const DPrim& p : alone.prims) {
      const auto c = alone.corners(p, scratch);
      want.insert(want.end(), c.begin(), c.end());
    }
  }
  ASSERT_GT(want.size(), 100u) << "DejaVu Sans is not installed";
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(Vec2)), 0);
}

// A glyph held by reference widens the list's box by exactly what its
// corners taken in turn would, and is refused exactly when one of them is
// not finite, however it is placed: the builder takes the box from the few
// corners on its mesh's rim where the placement's rounding allows, so the
// placements here stretch that (turned, mirrored, oblique, tiny and huge,
// far from the origin, through a block reference's and the screen's
// transforms, overflowing), and many more are drawn at random over every
// scale. The list's box before the glyph is empty, holds zeros of the
// other sign than the corners that tie with them, falls short of the
// corners' box by one step of the numbers or holds it with one step to
// spare, or holds it with room all round.
TEST(GlyphUses, WidenTheBoxAsAllTheirCornersWould) {
  std::vector<std::shared_ptr<const GlyphMesh>> meshes;
  for (const char32_t c : std::u32string_view(U"Og@W%i.")) {
    const auto outline = dejavu_glyph(c);
    ASSERT_TRUE(outline) << "DejaVu Sans is not installed";
    for (const int level : {0, 3, 6}) {
      meshes.push_back(std::make_shared<const GlyphMesh>(mesh_outline(outline->path, std::ldexp(1.0, level))));
    }
  }
  // A fine glyph's rim is a small part of its corners, with the rest well
  // inside; a mesh without a rim worked out counts every corner.
  const GlyphMesh& fine_o = *meshes[0];
  EXPECT_GT(fine_o.rim_depth, fine_o.reach * 1e-3);
  EXPECT_LT(fine_o.rim.size() * 4, fine_o.triangles.size());
  GlyphMesh bare = *meshes[1];
  bare.rim.clear();
  meshes.push_back(std::make_shared<const GlyphMesh>(std::move(bare)));
  // A square whose corners reach as far as the mesh's reach allows both
  // ways at once: its placed box is as large as any bound from the reach.
  GlyphMesh square;
  square.triangles = {{-500, -500}, {500, -500}, {500, 500}, {-500, -500}, {500, 500}, {-500, 500}};
  find_rim(square);
  ASSERT_FALSE(square.rim.empty());
  meshes.push_back(std::make_shared<const GlyphMesh>(std::move(square)));

  struct Placement {
    const char* what;
    Vec2 origin, x_axis, y_axis;
    Mat3 m;
  };
  const double k = 1e-3;  // outline units to a text one high
  const Vec2 turn{std::cos(0.6), std::sin(0.6)};
  const Mat3 block{2 * turn.x, 2 * turn.y, 1.5 * turn.y, -1.5 * turn.x, 20, 20};  // turned, mirrored, stretched
  const Mat3 screen{37.3, 0, 0, -37.3, -3.7e8, 2.1e8};
  std::vector<Placement> placements = {
      {"plain", {0, 0}, {k, 0}, {0, k}, Mat3::identity()},
      {"turned", {3, 4}, turn * k * 2.5, Vec2{-turn.y, turn.x} * k * 2.5, Mat3::identity()},
      {"mirrored", {3, 4}, {-k, 0}, {0, k}, Mat3::identity()},
      {"upside down", {3, 4}, {k, 0}, {0, -k}, Mat3::identity()},
      {"oblique", {3, 4}, {k, 0}, {std::tan(0.3) * k, k}, Mat3::identity()},
      {"tiny", {0.5, 0.25}, {1e-12 * k, 0}, {0, 1e-12 * k}, Mat3::identity()},
      {"huge", {-1e5, 3e5}, {1e9 * k, 0}, {0, 1e9 * k}, Mat3::identity()},
      {"far", {1e7, -1e7}, {0.2 * k, 0}, {0, 0.2 * k}, Mat3::identity()},
      {"far and tiny", {1e7, -1e7}, {1e-8 * k, 0}, {0, 1e-8 * k}, Mat3::identity()},
      {"in a block reference", {1, 2}, {k, 0}, {0, k}, block},
      {"far on the screen", {1e7 + 0.5, 5.6e6}, turn * k * 3, Vec2{-turn.y, turn.x} * k * 3, screen},
      {"a zero of either sign", {-0.0, -0.0}, {-k, 0}, {0, -k}, Mat3::identity()},
      {"flat", {1, 1}, {k, 0}, {k, 0}, Mat3::identity()},
      {"overflowing", {0, 0}, {1e305 * k, 0}, {0, 1e305 * k}, Mat3::scale(1e4)},
      {"near overflowing", {0, 0}, {1e302 * k, 0}, {0, 1e302 * k}, Mat3::identity()},
      {"not a number", {std::nan(""), 0}, {k, 0}, {0, k}, Mat3::identity()},
  };
  std::mt19937_64 random(12345);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const auto scale = [&](double lo, double hi) { return std::exp2(uniform(lo, hi)); };
  for (int i = 0; i < 400; ++i) {
    const double h = scale(-40, 40) * k, angle = uniform(-4, 4), slant = uniform(-1.2, 1.2);
    const Vec2 x = Vec2{std::cos(angle), std::sin(angle)} * h * (i % 3 == 0 ? -1 : 1);
    const Vec2 y = Vec2{-std::sin(angle + slant), std::cos(angle + slant)} * h * uniform(0.2, 2);
    const Vec2 origin{uniform(-1, 1) * scale(-10, 40), uniform(-1, 1) * scale(-10, 40)};
    const double s = scale(-20, 20), t = uniform(-4, 4);
    const Mat3 m{s * std::cos(t), s * std::sin(t), -s * std::sin(t) * uniform(0.5, 1.5), s * std::cos(t),
                 uniform(-1, 1) * scale(-10, 40), uniform(-1, 1) * scale(-10, 40)};
    placements.push_back({"random", origin, x, y, i % 4 == 0 ? Mat3::identity() : m});
  }

  doc::Drawing d = doc::Drawing::bare();
  const auto bits = [](const Bounds2& b) {
    return std::array{std::bit_cast<std::uint64_t>(b.min.x), std::bit_cast<std::uint64_t>(b.min.y),
                      std::bit_cast<std::uint64_t>(b.max.x), std::bit_cast<std::uint64_t>(b.max.y)};
  };
  std::size_t held = 0, refused = 0;
  for (std::size_t pi = 0; pi < placements.size(); ++pi) {
    const Placement& pl = placements[pi];
    for (std::size_t mi = 0; mi < meshes.size(); ++mi) {
      const GlyphMesh& mesh = *meshes[mi];
      std::vector<Vec2> corners;
      for (const Vec2 q : mesh.triangles) corners.push_back(pl.m.apply(pl.origin + pl.x_axis * q.x + pl.y_axis * q.y));
      const bool finite = std::all_of(corners.begin(), corners.end(), [](Vec2 c) { return c.is_finite(); });
      enum class Before { Empty, Zeros, Short, Spare, Room };
      for (const Before before : {Before::Empty, Before::Zeros, Before::Short, Before::Spare, Before::Room}) {
        const bool zeros = before == Before::Zeros;
        Builder b(d, BuildOptions{}, /*plotting=*/false);
        const Bounds2 tight = Bounds2::from_points(corners);
        const auto step = [](Bounds2 box, double in) {
          return Bounds2{{std::nextafter(box.min.x, in * INFINITY), std::nextafter(box.min.y, in * INFINITY)},
                         {std::nextafter(box.max.x, -in * INFINITY), std::nextafter(box.max.y, -in * INFINITY)}};
        };
        if (zeros && finite) {
          // A box whose edges are zeros of the sign the corners tying with
          // them do not have.
          const auto other = [](double v) { return v == 0 ? -std::copysign(0.0, v) : v; };
          b.list.extents = {{other(tight.min.x), other(tight.min.y)}, {other(tight.max.x), other(tight.max.y)}};
        }
        if (finite && before == Before::Short) b.list.extents = step(tight, 1);
        if (finite && before == Before::Spare) b.list.extents = step(tight, -1);
        if (finite && before == Before::Room) {
          const Vec2 span = tight.max - tight.min;
          b.list.extents = {tight.min - span, tight.max + span};
        }
        Bounds2 want = b.list.extents;
        for (const Vec2 c : corners) want.extend_finite(c);
        Ctx ctx = Ctx::top(d, 1);
        ctx.transform = pl.m;
        const bool took = b.glyph(ctx, Ink{}, meshes[mi], pl.origin, pl.x_axis, pl.y_axis);
        const std::string what = std::string(pl.what) + " #" + std::to_string(pi) + ", mesh " + std::to_string(mi);
        ASSERT_EQ(took, finite) << what;
        if (!took) {
          ++refused;
          continue;
        }
        ++held;
        ASSERT_EQ(bits(b.list.extents), bits(want)) << what << (zeros ? ", zeros" : "");
      }
    }
  }
  EXPECT_GT(held, 15000u);
  EXPECT_GT(refused, 0u);
}

TEST(GlyphDetail, LevelIsTheCoarsestWithinTheTolerance) {
  struct Case {
    double unit;
    double tolerance;
    int level;
  } const cases[] = {
      {0.001, 0.001, 0},                      // one outline unit
      {0.001, 0.0039, 1},                     // 3.9 units: level 1 (2 units), not 2 (4 units)
      {0.001, 0.004, 2},
      {0.001, 1e-6, kFinestGlyphLevel},       // huge on the screen
      {1e-6, 1.0, kCoarsestGlyphLevel},       // a speck
      {0.0, 1.0, kCoarsestGlyphLevel},        // no size at all
      {0.001, 0.0, kFinestGlyphLevel},        // no tolerance
      {std::nan(""), 1.0, kFinestGlyphLevel},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_level(c.unit, c.tolerance), c.level) << c.unit << " " << c.tolerance;
}

// The level is the floor of the base-2 logarithm of the tolerance in
// outline units, kept to the levels there are, for every ratio: at and next
// to each power of two within reach and past it, in the subnormals, and at
// random over all magnitudes.
TEST(GlyphDetail, LevelIsTheLogarithmsFloor) {
  const auto by_logarithm = [](double unit, double tolerance) {
    const double t = tolerance / unit;
    if (!(t > 0) || std::isnan(t)) return kFinestGlyphLevel;
    if (!std::isfinite(t)) return kCoarsestGlyphLevel;
    return std::clamp(static_cast<int>(std::floor(std::log2(t))), kFinestGlyphLevel, kCoarsestGlyphLevel);
  };
  std::vector<double> ratios;
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    for (const double r : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), p * (1 + 0x1p-23),
                           p * (2 - 0x1p-22), p * 1.5}) {
      ratios.push_back(r);
    }
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-1070, 1020), unit_exponent(-30, 30);
  for (int i = 0; i < 20000; ++i) ratios.push_back(std::exp2(exponent(rng)));
  for (const double r : ratios) {
    for (const double unit : {1.0, 0.001, std::exp2(unit_exponent(rng))}) {
      const double tolerance = r * unit;
      ASSERT_EQ(glyph_level(unit, tolerance), by_logarithm(unit, tolerance)) << unit << " " << tolerance;
    }
  }
}

// Each level keeps the glyph within its tolerance: the filled area moves by
// at most tolerance x perimeter; coarser levels take fewer triangles, and
// the coarsest is the glyph's box. Needs DejaVu Sans (fonts-dejavu-core).
TEST(GlyphDetail, LevelsStayWithinTheirToleranceAndCostLess) {
  const auto o = dejavu_glyph(U'g');
  ASSERT_TRUE(o && !o->contours.empty()) << "DejaVu Sans is not installed";
  const double exact = triangle_area(fill::triangulate(o->contours, fill::FillRule::NonZero));
  const double edge = perimeter(o->contours);
  std::size_t finest = 0, previous = SIZE_MAX;
  for (int k = kFinestGlyphLevel; k <= kCoarsestGlyphLevel; ++k) {
    const double tol = std::ldexp(1.0, k);
    const GlyphMesh m = mesh_outline(o->path, tol);
    ASSERT_FALSE(m.triangles.empty()) << k;
    EXPECT_LE(std::abs(triangle_area(m.triangles) - exact), tol * edge) << k;
    if (k == kFinestGlyphLevel) finest = m.triangles.size();
    if (k >= 0) {
      EXPECT_LE(m.triangles.size(), previous) << k;
      previous = m.triangles.size();
    }
    ASSERT_TRUE(m.first.has_value());
    EXPECT_EQ(*m.first, o->path.points.front());
  }
  EXPECT_LT(mesh_outline(o->path, 32).triangles.size() * 4, finest);
  EXPECT_EQ(mesh_outline(o->path, std::ldexp(1.0, kCoarsestGlyphLevel)).triangles.size(), 6u);
}

// Outlines filled by winding whatever their loops do: simple loops and
// holes are cut into ears, crossing and same-way nested loops are swept.
TEST(GlyphDetail, OutlinesFillByWinding) {
  using Step = fonts::ttf::OutlinePath::Step;
  const auto square = [](fonts::ttf::OutlinePath& p, double x, double y, double side, bool ccw) {
    p.steps.insert(p.steps.end(), {Step::Move, Step::Line, Step::Line, Step::Line});
    if (ccw) {
      p.points.insert(p.points.end(), {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    } else {
      p.points.insert(p.points.end(), {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
    }
  };
  struct Case {
    const char* what;
    std::vector<std::tuple<double, double, double, bool>> squares;
    double area;
    std::size_t max_corners;
  } const cases[] = {
      {"one square", {{0, 0, 100, true}}, 10000, 6},
      {"clockwise square", {{0, 0, 100, false}}, 10000, 6},
      {"square with a hole", {{0, 0, 100, true}, {25, 25, 50, false}}, 7500, 30},
      {"hole with an island", {{0, 0, 100, true}, {20, 20, 60, false}, {40, 40, 20, true}}, 6800, 60},
      {"two glyphs side by side", {{0, 0, 100, true}, {200, 0, 100, true}}, 20000, 12},
      {"overlapping squares", {{0, 0, 100, true}, {50, 50, 100, true}}, 17500, 200},
      {"same-way nested squares", {{0, 0, 100, true}, {25, 25, 50, true}}, 10000, 200},
  };
  for (const Case& c : cases) {
    fonts::ttf::OutlinePath p;
    for (const auto& [x, y, side, ccw] : c.squares) square(p, x, y, side, ccw);
    const GlyphMesh m = mesh_outline(p, 1);
    EXPECT_NEAR(triangle_area(m.triangles), c.area, 1e-6) << c.what;
    EXPECT_LE(m.triangles.size(), c.max_corners) << c.what;
  }
}

TEST(GlyphDetail, MeshesAreMadeOncePerFontGlyphAndLevel) {
  const fonts::TextFont f = fonts::ttf::find("DejaVuSans");
  ASSERT_FALSE(f.is_stroke()) << "DejaVu Sans is not installed";
  const auto a = glyph_mesh(f.data, f.face_index, 42, 3);
  ASSERT_TRUE(a);
  EXPECT_EQ(glyph_mesh(f.data, f.face_index, 42, 3), a);
  EXPECT_NE(glyph_mesh(f.data, f.face_index, 42, 4), a);
  EXPECT_NE(glyph_mesh(f.data, f.face_index, 43, 3), a);
  EXPECT_EQ(glyph_mesh(nullptr, 0, 42, 3), nullptr);
}

// Readable text on the screen, copied from the cache through each glyph's
// frame: the same filled area as its placed contours (within the tolerance
// along the outline), in fewer triangles the smaller it is on the screen.
TEST(GlyphDetail, ScreenTextCostsWhatItsSizeNeeds) {
  doc::Drawing d = with_notes_style();
  doc::Text t;
  t.insert = {10, 5, 0};
  t.height = 2.5;
  t.value = "Room 12";
  t.style = "Notes";
  t.rotation = 0.5;
  t.oblique = 0.2;
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t));
  const auto [shaped, box] = place_text_entity(d, t, t.value);
  ASSERT_EQ(shaped.glyphs.size(), 6u) << "DejaVu Sans is not installed";
  double exact = 0, edge = 0;
  std::size_t full_detail = 0;  // corners of the placed contours triangulated
  for (const auto& placed : shaped.contours) {
    const fonts::ContourGroup group = placed.copy();
    const auto tri = fill::triangulate(group, fill::FillRule::NonZero);
    exact += triangle_area(tri);
    full_detail += tri.size();
    edge += perimeter(group);
  }
  std::size_t previous = SIZE_MAX, first = 0;
  for (const double tol : {0.0001, 0.004, 0.01, 0.05, 0.2}) {
    BuildOptions o;
    o.tolerance = tol;
    DisplayList l;
    build_space(l, d, doc::Space::model(), o, /*plot=*/false);
    ASSERT_EQ(l.prims.size(), 6u) << tol;
    const std::vector<Vec2> filled = filled_corners(l);
    EXPECT_LE(std::abs(triangle_area(filled) - exact), tol * edge) << tol;
    EXPECT_LE(filled.size(), previous) << tol;
    previous = filled.size();
    if (first == 0) first = previous;
  }
  // Zoomed in, under half the corners of the placed contours swept into
  // bands; at 12 tolerances high (three to six pixels) under a tenth.
  EXPECT_LT(first * 2, full_detail);
  EXPECT_LT(previous * 10, full_detail);
}

// Multiline text, laid out and turned, draws its glyphs from the cache too:
// fewer corners than its pieces' contours swept into bands, the same area.
TEST(GlyphDetail, MTextGlyphsComeFromTheCache) {
  doc::Drawing d = with_notes_style();
  doc::MText t;
  t.insert = {3, 4, 0};
  t.height = 2;
  t.rotation = 0.4;
  t.style = "Notes";
  t.contents = "Room\\P{\\H1.5x;12}";
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t));
  const fonts::MTextLayout lay = layout_mtext_entity(d, t);
  double exact = 0, edge = 0;
  std::size_t full_detail = 0, glyphs = 0;
  for (const auto& piece : lay.pieces) {
    glyphs += piece.shaped.glyphs.size();
    for (const auto& placed : piece.shaped.contours) {
      const fonts::ContourGroup group = placed.copy();
      const auto tri = fill::triangulate(group, fill::FillRule::NonZero);
      exact += triangle_area(tri);
      full_detail += tri.size();
      edge += perimeter(group);
    }
  }
  ASSERT_EQ(glyphs, 6u) << "DejaVu Sans is not installed";
  BuildOptions o;
  o.tolerance = 0.0001;
  DisplayList l;
  build_space(l, d, doc::Space::model(), o, /*plot=*/false);
  const std::vector<Vec2> filled = filled_corners(l);
  EXPECT_LT(filled.size() * 2, full_detail);
  EXPECT_LE(std::abs(triangle_area(filled) - exact), 0.004 * edge);
}

// Writers that draw glyphs from their records get one per glyph; outside
// viewports a box of two triangles stands in for the glyph in the list.
TEST(GlyphDetail, WritersGetRecordsWithBoxesStandingIn) {
  doc::Drawing d = with_notes_style();
  doc::Text t;
  t.height = 2.5;
  t.value = "Ag";
  t.style = "Notes";
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t));
  const auto [shaped, box] = place_text_entity(d, t, t.value);
  ASSERT_EQ(shaped.glyphs.size(), 2u) << "DejaVu Sans is not installed";
  struct Case {
    bool plot;
    bool records;
    std::size_t texts;
    bool boxes;
  } const cases[] = {{false, false, 0, false}, {false, true, 2, true}, {true, false, 2, false}, {true, true, 2, true}};
  for (const Case& c : cases) {
    BuildOptions o;
    o.tolerance = 0.0005;
    o.glyph_records = c.records;
    DisplayList l;
    build_space(l, d, doc::Space::model(), o, c.plot);
    ASSERT_EQ(l.prims.size(), 2u);
    ASSERT_EQ(l.texts.size(), c.texts) << c.plot << c.records;
    for (std::size_t i = 0; i < l.texts.size(); ++i) {
      const PlotText& r = l.texts[i];
      ASSERT_EQ(r.prim, i);
      EXPECT_EQ(r.glyph, shaped.glyphs[i].glyph_id);
      EXPECT_EQ(l.prims[i].count == 6, c.boxes);
      // The stand-in covers the glyph's own contours.
      Bounds2 ink;
      for (const auto& contour : shaped.contours[i]) ink = Bounds2::union_(ink, Bounds2::from_points(contour));
      const Bounds2 drawn = Bounds2::from_points(l.vertices(l.prims[i]));
      EXPECT_NEAR(drawn.min.x, ink.min.x, 0.01);
      EXPECT_NEAR(drawn.min.y, ink.min.y, 0.01);
      EXPECT_NEAR(drawn.max.x, ink.max.x, 0.01);
      EXPECT_NEAR(drawn.max.y, ink.max.y, 0.01);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
