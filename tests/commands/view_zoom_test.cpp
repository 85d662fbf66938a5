// ZOOM as scripts and users run it: every mode of the scripted form with the
// view read back, the refusals, the zoom history, and the typed machine's
// window, scale, centre, real-time and dynamic view-box stages.
#include "commands/view/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "engine/space_extents.hpp"
#include "render/space.hpp"
#include "render/text.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

JsonValue json(std::string_view text) { return parse_json(text).value(); }

class ZoomTest : public ::testing::Test {
 protected:
  ZoomTest() { s.new_drawing(/*metric=*/false); }
  DocState& doc() { return s.documents[s.active]; }
  View view() { return doc().view(); }

  std::expected<JsonValue, EngineError> run(std::string_view id, std::string_view params) {
    return s.execute(id, json(params));
  }
  std::string refusal(std::string_view id, std::string_view params) {
    auto r = run(id, params);
    return r ? std::string("accepted") : r.error().display();
  }
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line).has_value()) << line; }
  bool echoed(std::string_view line) const { return std::ranges::find(s.history, line) != s.history.end(); }

  void expect_view(Vec2 c, double h, double tol = 1e-9) {
    const View v = view();
    EXPECT_NEAR(v.center.x, c.x, tol);
    EXPECT_NEAR(v.center.y, c.y, tol);
    EXPECT_NEAR(v.height, h, tol);
  }

  Session s;
};

TEST_F(ZoomTest, WindowFitsTheCanvasAspect) {
  struct Case {
    std::uint32_t w, h;
    double height;
  };
  for (const Case c : {Case{1000, 500, 5}, Case{800, 800, 10}, Case{500, 1000, 20}}) {
    s.canvas_width = c.w;
    s.canvas_height = c.h;
    ASSERT_TRUE(run("zoom.window", R"({"p1": [10, 5], "p2": [0, 0]})"));
    expect_view({5, 2.5}, c.height);
  }
  // Typed, with the window keyword and two corners.
  s.canvas_width = 1000;
  s.canvas_height = 500;
  ASSERT_TRUE(run("view.set", R"({"center": [50, 50], "height": 1})"));
  type("zoom w 0,0 10,5");
  EXPECT_FALSE(s.running);
  expect_view({5, 2.5}, 5);
  // The window command asks for its corners without the option list.
  type("zoom.window");
  EXPECT_EQ(s.prompt_text(), "ZOOM.WINDOW Specify first corner:");
  type("2,2");
  // The rubber band: the rectangle from the first corner to the cursor.
  const auto band = s.preview({4, 3});
  ASSERT_EQ(band.size(), 1u);
  const auto* rect = band[0].kind.get_if<doc::LwPolyline>();
  ASSERT_NE(rect, nullptr);
  EXPECT_TRUE(rect->closed);
  ASSERT_EQ(rect->vertices.size(), 4u);
  EXPECT_EQ(rect->vertices[0].p, (Vec2{2, 2}));
  EXPECT_EQ(rect->vertices[2].p, (Vec2{4, 3}));
  type("4,3");
  expect_view({3, 2.5}, 1);
}

TEST_F(ZoomTest, ModesAndRefusals) {
  // A line from (0, 0) to (100, 10): extents height = max(10, 100 / 1.5) × 1.05.
  ASSERT_TRUE(s.add_entity(doc::Line{{0, 0, 0}, {100, 10, 0}}));
  const double ext_height = 100 / 1.5 * 1.05;
  for (const std::string_view params : {"{}", "null", "[1]", R"({"mode": "E"})", R"({"mode": 5})"}) {
    ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 1})"));
    ASSERT_TRUE(run("zoom", params)) << params;
    expect_view({50, 5}, ext_height);
  }
  ASSERT_TRUE(run("zoom", R"({"mode": "WINDOW", "p1": [0, 0], "p2": [3, 2]})"));
  expect_view({1.5, 1}, 2);

  struct Refusal {
    std::string_view id, params, message;
  };
  for (const Refusal& r : {
           Refusal{"zoom", R"({"mode": "r"})", "invalid parameters for `zoom`: unknown mode"},
           Refusal{"zoom", R"({"mode": "window", "p1": [0, 0]})", "invalid parameters for `zoom`: `p2` ([x, y]) is required"},
           Refusal{"zoom.realtime", R"({"factor": 0})", "invalid parameters for `zoom`: factor must be positive"},
           Refusal{"zoom.realtime", "{}", "invalid parameters for `zoom`: `factor` (number) is required"},
           Refusal{"zoom", R"({"mode": "scale", "factor": -2})", "invalid parameters for `zoom`: factor must be positive"},
           Refusal{"zoom", R"({"mode": "c", "height": 3})", "invalid parameters for `zoom`: `center` ([x, y]) is required"},
           Refusal{"zoom.object", R"({"handles": "1A"})", "`handles` must be an array of object handles, got \"1A\""},
       }) {
    const View before = view();
    EXPECT_EQ(refusal(r.id, r.params), r.message) << r.params;
    EXPECT_EQ(view(), before);
  }
  EXPECT_TRUE(doc().undo.empty());
}

// A long text wrapped at its width runs far below the one line per
// paragraph the drawing model counts: ZOOM E and the first view of an
// opened drawing show all of it as the fonts lay it out.
TEST_F(ZoomTest, ExtentsHoldTheWrappedTextAsLaidOut) {
  doc::MText m;
  m.insert = {0, 0, 0};
  m.height = 1;
  m.width = 12;
  for (int i = 0; i < 60; ++i) m.contents += "a few words that wrap ";
  ASSERT_TRUE(s.add_entity(m));
  const geom::Bounds2 text = render::layout_mtext_entity(*s.drawing(), m).bounds;
  ASSERT_TRUE(text.is_valid());
  ASSERT_LT(text.min.y, -40);  // dozens of lines, not one
  const auto shows = [&](const View& v) {
    EXPECT_LE(v.center.y - v.height / 2, text.min.y);
    EXPECT_GE(v.center.y + v.height / 2, text.max.y);
    // Not a view of everything: the text fills most of it.
    EXPECT_LT(v.height, (text.max.y - text.min.y) * 1.2);
  };
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 1})"));
  ASSERT_TRUE(run("zoom", R"({"mode": "E"})"));
  shows(view());
  ASSERT_TRUE(s.zoom_extents());
  shows(view());
  s.open_drawing(*s.drawing(), "wrapped.dxf", std::nullopt);
  shows(view());
}

// The box holds what was drawn (to rounding).
void expect_holds(const geom::Bounds2& box, const geom::Bounds2& drawn) {
  EXPECT_LE(box.min.x, drawn.min.x + 1e-9);
  EXPECT_LE(box.min.y, drawn.min.y + 1e-9);
  EXPECT_GE(box.max.x, drawn.max.x - 1e-9);
  EXPECT_GE(box.max.y, drawn.max.y - 1e-9);
}

// Texts whose estimate from their characters misses where they are drawn:
// a fitted and an aligned TEXT between their two points (the estimate runs
// far past them) and MTEXT whose columns run past the column's height.
struct MissedTexts {
  doc::Text fitted;
  doc::Text aligned;
  doc::MText columns;
};

MissedTexts texts_the_estimate_misses() {
  MissedTexts t;
  t.fitted.insert = {0, 0, 0};
  t.fitted.align_pt = doc::Vec3{10, 0, 0};
  t.fitted.height = 1;
  t.fitted.value = std::string(60, 'W');
  t.fitted.halign = doc::HAlign::Fit;
  t.aligned = t.fitted;
  t.aligned.halign = doc::HAlign::Aligned;
  t.aligned.value = "Aligned between its points";
  t.columns.height = 1;
  t.columns.width = 10;
  for (int i = 0; i < 80; ++i) t.columns.contents += "words ";
  t.columns.columns = doc::MTextColumns{.count = 2, .gutter = 1, .height = 4, .heights = {}};
  return t;
}

// Every kind of text counts as the display draws it, not by the estimate
// from its characters: a fitted or aligned TEXT between its two points (the
// estimate runs far past them), MTEXT with columns whose lines run past the
// column's height, a turned, an annotative one, and one past thousands of
// others in the space.
TEST_F(ZoomTest, ExtentsHoldEveryTextAsDrawn) {
  const auto [fitted, aligned, columns] = texts_the_estimate_misses();
  doc::MText turned;
  turned.height = 1;
  turned.width = 8;
  turned.rotation = 1;
  for (int i = 0; i < 40; ++i) turned.contents += "turned words ";
  struct Case {
    const char* what;
    doc::EntityKind kind;
    bool annotative = false;
    bool tilted = false;  // out of the plane
    int before = 0;       // small texts added first
  };
  const Case cases[] = {{"fitted", fitted},
                        {"aligned", aligned},
                        {"columns", columns},
                        {"turned", turned},
                        {"annotative", turned, true},
                        {"tilted", turned, false, true},
                        {"past 2,000", turned, false, false, 2100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.new_drawing(/*metric=*/false);
    for (int i = 0; i < c.before; ++i) {
      doc::MText small;
      small.insert = {static_cast<double>(i % 10), static_cast<double>(i / 10) * 0.01, 0};
      small.height = 0.001;
      small.width = 0.01;
      small.contents = "a";
      ASSERT_TRUE(s.add_entity(small));
    }
    auto h = s.add_entity(c.kind);
    ASSERT_TRUE(h);
    if (c.annotative || c.tilted) {
      auto w = s.doc_mut();
      ASSERT_TRUE(w);
      ASSERT_TRUE((**w).modify_entity(*h, [&](doc::Entity& e) {
        if (c.annotative) e.common.set_anno_scales({doc::AnnoScale("1:1", 1, 1)});
        if (c.tilted) e.common.set_extrusion({0, 0.6, 0.8});
      }));
    }
    const doc::Drawing& d = *s.drawing();
    const geom::Bounds2 drawn = render::build_entity(d, *d.entity(*h), {}).extents;
    ASSERT_TRUE(drawn.is_valid());
    const geom::Bounds2 box = laid_out_extents(d, doc::Space::model());
    // Holds the text, and is not a box of far more than the text.
    expect_holds(box, drawn);
    if (c.before == 0) {
      // A turned text's line boxes stand a little past its glyphs.
      EXPECT_LT(box.width(), drawn.width() * 1.05 + 1);
      EXPECT_LT(box.height(), drawn.height() * 1.05 + 1);
    }
    ASSERT_TRUE(run("zoom", R"({"mode": "E"})"));
    const View v = view();
    EXPECT_LE(v.center.y - v.height / 2, drawn.min.y);
    EXPECT_GE(v.center.y + v.height / 2, drawn.max.y);
  }
}

// Texts block references show count as drawn too: a fitted TEXT or a
// column MTEXT inside the block (placed by the reference's point, scale and
// turn; one more reference deep), a fitted attribute of the reference.
TEST_F(ZoomTest, ExtentsHoldTheTextsOfReferencesAsDrawn) {
  const auto [fitted, aligned, columns] = texts_the_estimate_misses();
  struct Case {
    const char* what;
    std::optional<doc::EntityKind> member;  // in the block
    bool attribute = false;                 // the fitted text, as the reference's attribute
    bool nested = false;                    // the block shown through another one
  };
  const Case cases[] = {{"fitted in the block", fitted},
                        {"aligned in the block", aligned},
                        {"columns in the block", columns},
                        {"nested", fitted, false, true},
                        {"attribute", std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.new_drawing(/*metric=*/false);
    {
      auto w = s.doc_mut();
      ASSERT_TRUE(w);
      doc::Drawing& d = **w;
      doc::Block inner = doc::Block::named("TEXTS");
      doc::Entity line;
      line.handle = d.take_handle().value();
      line.common.layer = "0";
      line.kind = doc::Line{{0, -1, 0}, {1, -1, 0}};
      inner.entities.push(std::move(line));
      if (c.member) {
        doc::Entity e;
        e.handle = d.take_handle().value();
        e.common.layer = "0";
        e.kind = *c.member;
        inner.entities.push(std::move(e));
      }
      d.blocks.mut().insert_or_assign("TEXTS", make_cow<doc::Block>(std::move(inner)));
      if (c.nested) {
        doc::Block outer = doc::Block::named("OUTER");
        doc::Entity ref;
        ref.handle = d.take_handle().value();
        ref.common.layer = "0";
        doc::Insert in;
        in.block = "TEXTS";
        in.insert = {5, 5, 0};
        ref.kind = in;
        outer.entities.push(std::move(ref));
        d.blocks.mut().insert_or_assign("OUTER", make_cow<doc::Block>(std::move(outer)));
      }
    }
    doc::Insert ins;
    ins.block = c.nested ? "OUTER" : "TEXTS";
    ins.insert = {100, 50, 0};
    ins.scale = {2, 2, 2};
    ins.rotation = 0.5;
    if (c.attribute) {
      doc::Attrib a;
      a.tag = "TAG";
      a.text = fitted;
      a.text.insert = {100, 50, 0};
      a.text.align_pt = doc::Vec3{120, 50, 0};
      a.text.height = 2;
      ins.attribs.push_back(a);
    }
    auto h = s.add_entity(ins);
    ASSERT_TRUE(h);
    const doc::Drawing& d = *s.drawing();
    const geom::Bounds2 drawn = render::build_entity(d, *d.entity(*h), {}).extents;
    ASSERT_TRUE(drawn.is_valid());
    const geom::Bounds2 box = laid_out_extents(d, doc::Space::model());
    expect_holds(box, drawn);
    // The block's box is placed as a whole, its turned corners held.
    EXPECT_LT(box.width(), drawn.width() * 1.6 + 2);
    EXPECT_LT(box.height(), drawn.height() * 1.6 + 2);
    ASSERT_TRUE(run("zoom", R"({"mode": "E"})"));
    const View v = view();
    EXPECT_LE(v.center.y - v.height / 2, drawn.min.y);
    EXPECT_GE(v.center.y + v.height / 2, drawn.max.y);
  }
}

// A text laid out or ruled out by its sure box gives the same extents to
// the bit: every kind of text, turned, aligned every way, narrow, wide,
// mirrored, leaning, in the stroke font and in faces it falls back to,
// MTEXT with columns and inline codes; each alone, just outside the rest of
// the drawing (which its sure box must reach past) and well inside it.
struct PruneCase {
  std::string what;
  doc::EntityKind kind;
  bool attribute = false;  // the text as an attribute of a reference
  double height = 1;
};

std::vector<PruneCase> prune_cases() {
  const char* values[] = {"W", "MMMMMMMM", "Room 12 Office", "i", "_-_", "Küche Склад", "Ø 150", "%%c50", "a^Jb",
                          "x\\Py", "  ", "20 m²"};
  const double turns[] = {0, 0.8, 1.5707963267948966, 3, -2.2};
  const double widths[] = {1, 0.3, 3, -1};
  const double obliques[] = {0, 0.3, -0.5, 1.4};
  const double heights[] = {1, 2.5, 0.01, 300};
  std::vector<PruneCase> out;
  for (int i = 0; i < 360; ++i) {
    doc::Text t;
    t.insert = {3.0 * (i % 7) - 9, 2.0 * (i % 5) - 4, 0};
    t.height = heights[i % 4];
    t.value = values[i % 12];
    t.rotation = turns[i % 5];
    t.width_factor = widths[(i / 5) % 4];
    t.oblique = obliques[(i / 3) % 4];
    t.halign = static_cast<doc::HAlign>((i / 2) % 6);
    t.valign = static_cast<doc::VAlign>((i / 7) % 4);
    t.backward = i % 11 == 3;
    t.upside_down = i % 13 == 5;
    if (t.halign != doc::HAlign::Left || t.valign != doc::VAlign::Baseline || i % 3 == 0) {
      t.align_pt = doc::Vec3{t.insert.x + 4 * t.height, t.insert.y + (i % 2) * t.height, 0};
    }
    const std::string what = "text " + std::to_string(i) + " '" + t.value + "'";
    switch (i % 3) {
      case 0:
        out.push_back({what, t, false, t.height});
        break;
      case 1: {
        doc::Attrib a;
        a.tag = t.value;
        a.text = t;
        a.text.value = "unused";
        out.push_back({what + " as a definition", a, false, t.height});
        break;
      }
      default: {
        doc::Attrib a;
        a.tag = "TAG";
        a.text = t;
        out.push_back({what + " as an attribute", a, true, t.height});
        break;
      }
    }
  }
  // In outline faces (one of them mirrored by its style) and in the stroke
  // font again, with characters the faces lack and fallback faces draw
  // (Cyrillic, Greek, CJK), missing glyphs, marks and spaces of other kinds.
  const char* drawn[] = {"Room 12 Office", "Küche Склад", "日本語 図面", "Ωμέγα 20 m²", "MMW", "a\u00A0b\u200Bc",
                         "\u0301x", "\U0010FFFD?", "ii", "W"};
  const char* styles[] = {"SANS", "MONO", "BACKSANS", "Standard"};
  for (int i = 0; i < 160; ++i) {
    doc::Text t;
    t.insert = {2.0 * (i % 5) - 4, 3.0 * (i % 3) - 3, 0};
    t.height = heights[(i / 4) % 4];
    t.value = drawn[i % 10];
    t.style = styles[i % 4];
    t.rotation = turns[(i / 2) % 5];
    t.width_factor = widths[(i / 3) % 4];
    t.oblique = obliques[(i / 5) % 4];
    t.halign = static_cast<doc::HAlign>((i / 7) % 6);
    t.valign = static_cast<doc::VAlign>((i / 11) % 4);
    t.backward = i % 9 == 4;
    t.upside_down = i % 13 == 6;
    if (t.halign != doc::HAlign::Left || t.valign != doc::VAlign::Baseline || i % 3 == 0) {
      t.align_pt = doc::Vec3{t.insert.x + 4 * t.height, t.insert.y + (i % 2) * t.height, 0};
    }
    const std::string what = "styled text " + std::to_string(i) + " '" + t.value + "' in " + t.style;
    if (i % 5 == 2) {
      doc::Attrib a;
      a.tag = "TAG";
      a.text = t;
      out.push_back({what + " as an attribute", a, true, t.height});
    } else {
      out.push_back({what, t, false, t.height});
    }
  }
  const char* contents[] = {"plain words of a paragraph",
                            "\\H3x;tall\\Pand \\W4;wide\\Ptab\\tbed",
                            "\\S1/2; stacked and {\\fArial|b1;bold}",
                            "Küche Склад \\U+00D8 20",
                            "long line without a break that runs past the width of the box"};
  for (int i = 0; i < 40; ++i) {
    doc::MText m;
    m.insert = {static_cast<double>(i % 4), static_cast<double>(i % 3), 0};
    m.height = heights[i % 4];
    m.width = i % 5 == 0 ? 0 : 6 * m.height;
    m.rotation = turns[i % 5];
    m.attach = static_cast<std::uint8_t>(1 + i % 9);
    for (int k = 0; k <= i % 6; ++k) m.contents += std::string(contents[i % 5]) + "\\P";
    if (i % 4 == 1) m.columns = doc::MTextColumns{.count = 2, .gutter = 1, .height = 3 * m.height, .heights = {}};
    out.push_back({"mtext " + std::to_string(i), m, false, m.height});
  }
  return out;
}

// Whether the case's line is fitted or aligned between its two points.
bool stretched(const PruneCase& c) {
  const doc::Text* t = c.kind.get_if<doc::Text>();
  if (const doc::Attrib* a = c.kind.get_if<doc::Attrib>(); a != nullptr) t = &a->text;
  return t != nullptr && (t->halign == doc::HAlign::Aligned || t->halign == doc::HAlign::Fit);
}

bool same_bits(const geom::Bounds2& a, const geom::Bounds2& b) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return a.is_valid() == b.is_valid() && bits(a.min.x) == bits(b.min.x) && bits(a.min.y) == bits(b.min.y) &&
         bits(a.max.x) == bits(b.max.x) && bits(a.max.y) == bits(b.max.y);
}

// Puts the case's text in a new drawing, alone or with a line whose box is
// `around`.
void put_prune_case(Session& s, const PruneCase& c, std::optional<geom::Bounds2> around) {
  s.new_drawing(/*metric=*/false);
  {
    auto w = s.doc_mut();
    for (const auto& [name, font, back] : {std::tuple{"SANS", "DejaVuSans.ttf", false},
                                           std::tuple{"MONO", "NotoMono-Regular.ttf", false},
                                           std::tuple{"BACKSANS", "DejaVuSans.ttf", true}}) {
      doc::TextStyle style;
      style.name = name;
      style.font = font;
      style.backwards = back;
      (**w).text_styles.mut().push_back(style);
    }
    doc::Block b = doc::Block::named("HOLDER");
    doc::Entity line;
    line.handle = (**w).take_handle().value();
    line.common.layer = "0";
    line.kind = doc::Line{{0, 0, 0}, {0.001, 0, 0}};
    b.entities.push(std::move(line));
    (**w).blocks.mut().insert_or_assign("HOLDER", make_cow<doc::Block>(std::move(b)));
  }
  if (around) {
    EXPECT_TRUE(s.add_entity(doc::Line{{around->min.x, around->min.y, 0}, {around->max.x, around->max.y, 0}}));
  }
  if (c.attribute) {
    doc::Insert ins;
    ins.block = "HOLDER";
    ins.insert = {0, 0, 0};
    ins.attribs.push_back(*c.kind.get_if<doc::Attrib>());
    EXPECT_TRUE(s.add_entity(ins));
  } else {
    EXPECT_TRUE(s.add_entity(c.kind));
  }
}

// The box grown by `far` on every side but `side` (0 to 3: left, bottom,
// right, top), which stops `near` short of the box's own.
geom::Bounds2 short_of(const geom::Bounds2& b, int side, double far, double near) {
  geom::Bounds2 out{b.min - Vec2{far, far}, b.max + Vec2{far, far}};
  if (side == 0) out.min.x = b.min.x + near;
  if (side == 1) out.min.y = b.min.y + near;
  if (side == 2) out.max.x = b.max.x - near;
  if (side == 3) out.max.y = b.max.y - near;
  return out;
}

TEST_F(ZoomTest, ExtentsOfTextsRuledOutBySureBoxesAreTheLaidOutOnes) {
  std::size_t ruled_out_inside = 0, styled_ruled_out = 0, stretched_ruled_out = 0;
  for (const PruneCase& c : prune_cases()) {
    SCOPED_TRACE(c.what);
    put_prune_case(s, c, std::nullopt);
    LaidOutPass whole{.prune = false};
    const geom::Bounds2 full = laid_out_extents(*s.drawing(), doc::Space::model(), whole);
    ASSERT_TRUE(full.is_valid());
    const double size = std::max({full.width(), full.height(), c.height});
    const double eps = 1e-9 * size;
    std::vector<std::optional<geom::Bounds2>> arounds = {
        std::nullopt, geom::Bounds2{full.min + Vec2{eps, eps}, full.max - Vec2{eps, eps}},
        geom::Bounds2{full.min - Vec2{10 * size, 10 * size}, full.max + Vec2{10 * size, 10 * size}}};
    for (int side = 0; side < 4; ++side) arounds.push_back(short_of(full, side, 10 * size, eps));
    for (std::size_t k = 0; k < arounds.size(); ++k) {
      put_prune_case(s, c, arounds[k]);
      LaidOutPass all{.prune = false}, some;
      const geom::Bounds2 expected = laid_out_extents(*s.drawing(), doc::Space::model(), all);
      const geom::Bounds2 got = laid_out_extents(*s.drawing(), doc::Space::model(), some);
      EXPECT_TRUE(same_bits(got, expected)) << "surrounding " << k;
      if (k == 2 && some.pruned == 1) {
        ++(c.what.starts_with("styled") ? styled_ruled_out : ruled_out_inside);
        if (stretched(c)) ++stretched_ruled_out;
      }
    }
  }
  // Well inside the drawing, the sure boxes rule out the one-line texts of
  // the stroke font's own characters (about a third of the table), and of
  // outline faces and the faces they and the stroke font fall back to.
  EXPECT_GT(ruled_out_inside, 120u);
  EXPECT_GT(styled_ruled_out, 80u);
  // Fitted and aligned lines among them, by their two points.
  EXPECT_GT(stretched_ruled_out, 50u) << stretched_ruled_out;
}

// The comparison above catches a sure box too small to hold its text: made
// two em narrower, a text just inside the rest of the drawing but for one side is
// ruled out and the extents stop short of it there.
TEST_F(ZoomTest, ASureBoxTooSmallChangesTheExtents) {
  // The stroke font's own characters (ASCII and others), an outline face's,
  // and characters a fallback face draws for each.
  for (const auto& [value, style] : {std::pair{"MW", "Standard"}, std::pair{"Ø±²", "Standard"}, std::pair{"MW", "SANS"},
                                     std::pair{"図面", "Standard"}, std::pair{"Ωμ図", "MONO"}}) {
    doc::Text t;
    t.insert = {2, 3, 0};
    t.height = 2;
    t.value = value;
    t.style = style;
    const PruneCase c{t.value + " in " + t.style, t};
    SCOPED_TRACE(c.what);
    put_prune_case(s, c, std::nullopt);
    LaidOutPass whole{.prune = false};
    const geom::Bounds2 full = laid_out_extents(*s.drawing(), doc::Space::model(), whole);
    put_prune_case(s, c, short_of(full, 2, 100, 1e-6));
    LaidOutPass all{.prune = false}, fitting;
    const geom::Bounds2 expected = laid_out_extents(*s.drawing(), doc::Space::model(), all);
    EXPECT_EQ(expected.max.x, full.max.x);
    EXPECT_TRUE(same_bits(laid_out_extents(*s.drawing(), doc::Space::model(), fitting), expected));
    EXPECT_EQ(fitting.pruned, 0u);
    double caught = 0;
    for (double shrink = 0.5; shrink <= 40 && caught == 0; shrink += 0.5) {
      LaidOutPass small{.shrink = shrink};
      if (!same_bits(laid_out_extents(*s.drawing(), doc::Space::model(), small), expected)) caught = shrink;
    }
    // And the sure box stands little past the text on the side it runs to.
    EXPECT_GT(caught, 0);
    EXPECT_LE(caught, 2);
  }
}

// References that repeat an attribute's text, far apart: each counts where
// it is drawn, not where the first of them was.
TEST_F(ZoomTest, ExtentsHoldRepeatedAttributesWhereEachIsDrawn) {
  {
    auto w = s.doc_mut();
    ASSERT_TRUE(w);
    (**w).blocks.mut().insert_or_assign("TAGGED", make_cow<doc::Block>(doc::Block::named("TAGGED")));
  }
  std::vector<doc::Handle> refs;
  for (const Vec2 at : {Vec2{0, 0}, Vec2{500, -300}, Vec2{-200, 400}}) {
    doc::Insert ins;
    ins.block = "TAGGED";
    ins.insert = {at.x, at.y, 0};
    doc::Attrib a;
    a.tag = "TAG";
    a.text.insert = {at.x, at.y, 0};
    a.text.align_pt = doc::Vec3{at.x + 40, at.y, 0};
    a.text.height = 2;
    a.text.value = std::string(50, 'W');
    a.text.halign = doc::HAlign::Fit;
    ins.attribs.push_back(a);
    auto h = s.add_entity(ins);
    ASSERT_TRUE(h);
    refs.push_back(*h);
  }
  const doc::Drawing& d = *s.drawing();
  geom::Bounds2 drawn;
  for (const doc::Handle h : refs) {
    const geom::Bounds2 one = render::build_entity(d, *d.entity(h), {}).extents;
    ASSERT_TRUE(one.is_valid());
    drawn.extend(one.min);
    drawn.extend(one.max);
  }
  const geom::Bounds2 box = laid_out_extents(d, doc::Space::model());
  EXPECT_NEAR(box.min.x, drawn.min.x, 1e-6);
  EXPECT_NEAR(box.min.y, drawn.min.y, 1e-6);
  EXPECT_NEAR(box.max.x, drawn.max.x, 1e-6);
  EXPECT_NEAR(box.max.y, drawn.max.y, 1e-6);
}

TEST_F(ZoomTest, InOutPreviousWalkTheHistory) {
  const View start = view();
  ASSERT_TRUE(run("zoom.in", "{}"));
  expect_view(start.center, start.height / 2);
  ASSERT_TRUE(run("zoom.out", "null"));
  expect_view(start.center, start.height);
  ASSERT_EQ(doc().zoom_history.size(), 2u);
  ASSERT_TRUE(run("zoom.previous", "{}"));
  expect_view(start.center, start.height / 2);
  ASSERT_TRUE(run("zoom.previous", "{}"));
  expect_view(start.center, start.height);
  EXPECT_TRUE(doc().zoom_history.empty());
  // Nothing left: a message, no change, and the same message when typed.
  const auto revision = doc().revision;
  auto r = run("zoom.previous", "{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r), R"({"message":"No previous view saved."})");
  EXPECT_EQ(doc().revision, revision);
  type("zoom.previous");
  EXPECT_EQ(s.history.back(), "No previous view saved.");
  // Zooming changes no content: no undo step and no new revision (the
  // canvas keeps its list and only moves the camera).
  ASSERT_TRUE(run("zoom.in", "{}"));
  EXPECT_EQ(doc().revision, revision);
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_FALSE(doc().modified());
}

TEST_F(ZoomTest, FactorsAboutTheFrame) {
  ASSERT_TRUE(run("view.set", R"({"center": [3, 4], "height": 8})"));
  ASSERT_TRUE(run("zoom.realtime", R"({"factor": 4})"));
  expect_view({3, 4}, 2);
  ASSERT_TRUE(run("zoom", R"({"mode": "scale", "factor": 2, "xp": true})"));  // no viewport: relative
  expect_view({3, 4}, 1);
  // Relative to the limits 0,0..12,9 on a 1200 × 800 canvas: the fit height 9.
  ASSERT_TRUE(run("zoom", R"({"mode": "s", "factor": 3, "limits": true})"));
  expect_view({3, 4}, 3);
  ASSERT_TRUE(run("zoom", R"({"mode": "center", "center": "7,8", "height": 20})"));
  expect_view({7, 8}, 20);
  ASSERT_TRUE(run("zoom.dynamic", R"({"center": [1, 1]})"));  // height kept
  expect_view({1, 1}, 20);
  ASSERT_TRUE(run("zoom", R"({"mode": "c", "center": [0, 0], "height": 0})"));  // raised to the floor
  EXPECT_EQ(view().height, 1e-9);
  ASSERT_TRUE(run("zoom", R"({"mode": "c", "center": [0, 0], "factor": 2, "limits": true})"));
  expect_view({0, 0}, 4.5);
}

TEST_F(ZoomTest, ScaleInsideAViewportCountsPaperUnits) {
  doc::Viewport vp;
  vp.center = {50, 50, 0};
  vp.width = 200;
  vp.height = 100;
  vp.view_center = {0, 0};
  vp.view_height = 10;
  auto h = (*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(vp));
  ASSERT_TRUE(h);
  doc().saved = doc().drawing;
  doc().layout = "Layout1";
  doc().active_vp = *h;
  ASSERT_TRUE(run("zoom", R"({"mode": "scale", "factor": 2, "xp": true})"));
  EXPECT_NEAR(doc().zoom_frame().height, 50, 1e-9);
  // Typed: 4xp shows a model unit as four paper units.
  type("zoom 4xp");
  EXPECT_NEAR(doc().zoom_frame().height, 25, 1e-9);
}

TEST_F(ZoomTest, AllAndObject) {
  // Nothing drawn: the limits grown by 0.02 × 12 on every side.
  ASSERT_TRUE(run("zoom.all", "{}"));
  expect_view({6, 4.5}, 9.48);  // max(9.48, 12.48 / 1.5)
  // Unknown handles: success, no change.
  const View before = view();
  ASSERT_TRUE(run("zoom.object", R"({"handles": ["FFFF", 77777]})"));
  EXPECT_EQ(view(), before);
  auto line = s.add_entity(doc::Line{{10, 10, 0}, {10, 30, 0}});
  ASSERT_TRUE(line);
  ASSERT_TRUE(run("zoom.object", R"({"handles": [")" + line->hex() + R"("]})"));
  expect_view({10, 20}, 22);  // 20 + 2 × 0.05 × 20
  // Typed with the selection.
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 1})"));
  s.set_selection({*line});
  type("zoom o");
  expect_view({10, 20}, 22);
  // View > Zoom > Object with nothing selected asks for the objects first.
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 1})"));
  s.set_selection({});
  ASSERT_TRUE(s.start("zoom.object"));
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.current_prompt()->display(), "Select objects:");
  ASSERT_TRUE(s.input(Input::selection({*line})));
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  expect_view({10, 20}, 22);
  // With the line selected it zooms at once.
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 1})"));
  s.set_selection({*line});
  ASSERT_TRUE(s.start("zoom.object"));
  EXPECT_FALSE(s.running);
  expect_view({10, 20}, 22);
}

TEST_F(ZoomTest, TypedFactorForms) {
  struct Case {
    std::string_view text;
    std::string_view json;  // empty: refused
  };
  for (const Case c : {Case{"2", R"({"factor":2.0,"limits":true,"xp":false})"},
                       Case{" 2X ", R"({"factor":2.0,"limits":false,"xp":false})"},
                       Case{"0.5xp", R"({"factor":0.5,"limits":false,"xp":true})"},
                       Case{"1/2x", R"({"factor":0.5,"limits":false,"xp":false})"}, Case{"xp", ""}, Case{"x", ""},
                       Case{"0x", ""}, Case{"-2", ""}, Case{"abc", ""}}) {
    const auto f = commands::view::typed_factor(c.text);
    EXPECT_EQ(f ? to_json(*f) : std::string(), c.json) << c.text;
  }
}

TEST_F(ZoomTest, TypedCentreAndMagnification) {
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 8})"));
  type("zoom c 5,5");
  EXPECT_EQ(s.prompt_text(), "ZOOM Enter magnification or height <8.0000>:");
  for (const std::string_view bad : {"0", "abc", "0x"}) {
    type(bad);
    EXPECT_EQ(s.history.back(), "Requires a scale factor (n, nX or nXP).");
  }
  type("2x");
  expect_view({5, 5}, 4);
  type("zoom c 1,2 50");
  expect_view({1, 2}, 50);
  type("zoom c 3,3");
  type("");  // Enter: recentred at the same height
  expect_view({3, 3}, 50);
  // Text at the first prompt that is no factor is refused there.
  type("zoom");
  type("abc");
  EXPECT_EQ(s.history.back(), "Requires a point, scale factor or option keyword.");
  type("2");  // relative to the limits: 9 / 2
  expect_view({3, 3}, 4.5);
  type("zoom s 3x");
  expect_view({3, 3}, 1.5);
}

TEST_F(ZoomTest, EnterStartsRealtimeWithOneHistoryStep) {
  const View start = view();
  type("zoom");
  type("");
  EXPECT_TRUE(s.realtime_zoom_active());
  ASSERT_TRUE(s.realtime_zoom(-100));
  ASSERT_TRUE(s.realtime_zoom(-100));
  type("");
  EXPECT_FALSE(s.running);
  ASSERT_EQ(doc().zoom_history.size(), 1u);
  EXPECT_EQ(doc().zoom_history.back(), start);
  EXPECT_LT(view().height, start.height);
  type("zoom e");
  EXPECT_FALSE(s.running);
  EXPECT_EQ(doc().zoom_history.size(), 2u);
}

TEST_F(ZoomTest, DynamicBoxSizesFromItsLeftEdge) {
  s.canvas_width = 1000;
  s.canvas_height = 500;
  ASSERT_TRUE(run("view.set", R"({"center": [0, 0], "height": 10})"));
  const std::size_t history = doc().zoom_history.size();
  type("zoom.dynamic");
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.prompt_text(), "ZOOM.DYNAMIC Specify center of view box <accept>:");
  // Box 20 wide (aspect 2) placed at (50, 50): left edge 40; a point left of
  // it gives the minimum width 0.02.
  type("50,50");
  EXPECT_EQ(s.prompt_text(), "ZOOM.DYNAMIC Specify size of view box <accept>:");
  EXPECT_EQ(s.preview({0, 0}).size(), 4u);
  type("0,0");
  EXPECT_EQ(s.preview({0, 0}).size(), 6u);  // placing shows the diagonals too
  type("abc");
  EXPECT_EQ(s.history.back(), "Requires a point, or Enter to accept the view.");
  type("");
  EXPECT_FALSE(s.running);
  expect_view({40.01, 50}, 0.01);
  // One history step: the view from before the box.
  ASSERT_EQ(doc().zoom_history.size(), history + 1);
  EXPECT_EQ(doc().zoom_history.back(), (View{{0, 0}, 10}));
}

TEST_F(ZoomTest, TransparentInsideAnotherCommand) {
  ASSERT_TRUE(s.add_entity(doc::Line{{0, 0, 0}, {30, 0, 0}}));
  type("-layer");
  type("'zoom e");
  EXPECT_EQ(s.history.back(), "Resuming LAYER command.");
  expect_view({15, 0}, 30 / 1.5 * 1.05);
  const double h = view().height;
  type("'zoom.in");
  EXPECT_NEAR(view().height, h / 2, 1e-12);
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.running->id, "layer");
  type("");
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(ZoomTest, WithoutADocument) {
  Session none;
  EXPECT_EQ(none.execute("zoom", JsonValue(nullptr)).error().display(),
            "command `zoom` is not available right now: no drawing open");
  // The scripted form itself reports the missing document after the
  // parameters it reads first.
  EXPECT_EQ(commands::view::zoom(none, json(R"({"mode": "in"})")).error().display(), "no active document");
  EXPECT_EQ(commands::view::zoom(none, json(R"({"mode": "w"})")).error().display(),
            "invalid parameters for `zoom`: `p1` ([x, y]) is required");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
