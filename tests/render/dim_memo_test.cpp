// Dimensions drawn together in one build, which keeps what their styles and
// texts share, draw exactly as each does in a build of its own.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "doc/styles.hpp"
#include "render/dim.hpp"
#include "render/dim_memo.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

struct Prim {
  PrimKind kind;
  Rgb rgb;
  float width;
  bool contrast;
  std::vector<Vec2> points;
  bool operator==(const Prim&) const = default;
};

// The primitives one entity drew, in order, with their vertices.
std::vector<Prim> prims_of(const DisplayList& l, std::uint64_t owner) {
  std::vector<Prim> out;
  for (const DPrim& p : l.prims) {
    if (p.owner != owner) continue;
    const auto v = l.vertices(p);
    out.push_back({p.kind, p.rgb, p.width, p.contrast, {v.begin(), v.end()}});
  }
  return out;
}

doc::Dimension linear(double x, double y, double length, std::string_view style) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Linear{0};
  d.p13 = {x, y, 0};
  d.p14 = {x + length, y, 0};
  d.defpt = {x, y + 2, 0};
  d.style = std::string(style);
  return d;
}

doc::Dimension aligned(double x, double y, double length) {
  doc::Dimension d = linear(x, y, length, "Standard");
  d.kind.v = doc::DimKind::Aligned{};
  return d;
}

// The angle at (x, y) from `from` to `to`, its arc through `through` (each
// from the vertex).
doc::Dimension angle(double x, double y, Vec2 from, Vec2 to, Vec2 through) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Angular3P{};
  d.p15 = {x, y, 0};
  d.p13 = {x + from.x, y + from.y, 0};
  d.p14 = {x + to.x, y + to.y, 0};
  d.defpt = {x + through.x, y + through.y, 0};
  return d;
}

// A right angle at (x, y): its sweep is π/2, as the length of `aligned(π/2)`.
doc::Dimension right_angle(double x, double y) { return angle(x, y, {3, 0}, {0, 3}, {2, 2}); }

// The length of the arc about (x, y) from the +x axis to `to`.
doc::Dimension arc_length(double x, double y, Vec2 to, double radius) {
  doc::Dimension d = angle(x, y, {3, 0}, to, {radius, 0});
  d.kind.v = doc::DimKind::ArcLength{};
  d.defpt = {x, y + radius, 0};
  return d;
}

doc::Dimension radius(double x, double y, double r) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Radius{};
  d.defpt = {x, y, 0};
  d.p15 = {x + r, y, 0};
  return d;
}

doc::Drawing styled_drawing() {
  doc::Drawing d = doc::Drawing::bare();
  auto text_style = [&](const char* name, auto set) {
    doc::TextStyle t;
    t.name = name;
    set(t);
    d.text_styles.push_back(t);
  };
  text_style("WideText", [](doc::TextStyle& t) { t.width_factor = 2; });
  text_style("SlantText", [](doc::TextStyle& t) { t.oblique = 0.3; });
  text_style("SansText", [](doc::TextStyle& t) { t.font = "DejaVuSans"; });
  auto dim_style = [&](const char* name, auto set) {
    doc::DimStyle s;
    s.name = name;
    set(s);
    d.dim_styles.push_back(s);
  };
  dim_style("TwoPlaces", [](doc::DimStyle& s) { s.decimals = 2; });
  dim_style("Tall", [](doc::DimStyle& s) { s.text_height = 0.5; });
  dim_style("Wide", [](doc::DimStyle& s) { s.text_style = "WideText"; });
  dim_style("Slanted", [](doc::DimStyle& s) { s.text_style = "SlantText"; });
  dim_style("Sans", [](doc::DimStyle& s) { s.text_style = "SansText"; });
  dim_style("BigArrows", [](doc::DimStyle& s) { s.arrow_size = 0.5; });
  dim_style("Ticks", [](doc::DimStyle& s) { s.tick_size = 0.2; });
  dim_style("RedLines", [](doc::DimStyle& s) { s.dim_line_color = Color::from_index(1); });
  return d;
}

// Each dimension draws alike whatever was drawn before it in the build: the
// same measurement in another style, kind or prefix, the same text in
// another height, width, slant or font, or placed elsewhere and turned.
TEST(DimMemo, DimensionsInOneBuildDrawAsEachAlone) {
  std::vector<doc::Dimension> dims = {
      linear(0, 0, 10, "Standard"),
      linear(20, 5, 10, "Standard"),  // the same text placed elsewhere
      linear(0, 10, 10, "TwoPlaces"),
      linear(0, 20, 10, "Tall"),
      linear(0, 30, 10, "Wide"),
      linear(0, 40, 10, "Slanted"),
      linear(0, 50, 10, "Sans"),
      linear(0, 60, 10, "BigArrows"),
      linear(0, 70, 10, "Ticks"),
      aligned(0, 80, std::numbers::pi / 2),
      right_angle(0, 90),  // its sweep has the bits of the length before
      // Arcs of the angles before, elsewhere and of other radii, and of
      // other angles in between.
      angle(30, 90, {3, 0}, {0, 3}, {5, 5}),
      angle(60, 90, {3, 0}, {3, 3}, {2, 1}),
      angle(90, 90, {3, 0}, {-3, 0}, {0, 2}),
      arc_length(120, 90, {0, 3}, 2),
      angle(150, 90, {3, 0}, {0, 3}, {1, 1}),
      // As many chords as the right angle's, over its sweep only or from
      // its start only.
      angle(180, 90, {0, 3}, {-3, 0}, {-2, 2}),
      angle(210, 90, {3, 0}, {0.1, 3}, {2, 2}),
      angle(240, 90, {3, 0}, {3, 3}, {-2, -1}),
      radius(0, 100, 10),  // "R" before the length of the first
      linear(0, 110, 10, "Missing"),
      linear(0, 120, 10, "missing"),
  };
  doc::Dimension turned = linear(0, 130, 10, "Standard");
  turned.p14 = {7, 137, 0};
  turned.kind.v = doc::DimKind::Aligned{};
  dims.push_back(turned);
  doc::Dimension user_text = linear(0, 140, 10, "Standard");
  user_text.text = "<> mm";
  dims.push_back(user_text);
  // A text longer than a string holds in place, again in other sizes and
  // fonts, and as before.
  for (const char* style : {"Standard", "Tall", "Wide", "Sans", "Standard"}) {
    doc::Dimension long_text = linear(40, 140 + 10 * static_cast<double>(dims.size()), 10, style);
    long_text.text = "<> between the two long walls";
    dims.push_back(long_text);
  }
  doc::Dimension inspected = linear(0, 150, 10, "Standard");
  inspected.marks.inspect = doc::Inspection{0, "A", "50%"};
  dims.push_back(inspected);
  doc::Dimension overridden = linear(0, 160, 10, "Standard");
  overridden.overrides["decimals"] = JsonValue(std::int64_t{1});
  dims.push_back(overridden);
  doc::Dimension taller = linear(0, 170, 10, "Standard");
  taller.overrides["textHeight"] = JsonValue(0.5);
  dims.push_back(taller);
  dims.push_back(linear(0, 180, 10, "Standard"));  // after the overridden ones
  // The same style in another colour of its own, of its layer and by block,
  // then as it was: each keeps its own inks.
  const std::size_t first_coloured = dims.size();
  for (int i = 0; i < 4; ++i) dims.push_back(linear(0, 190 + 10 * i, 10, "Standard"));
  dims.push_back(linear(0, 230, 10, "RedLines"));

  std::vector<doc::Entity> es;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    doc::Entity e;
    e.handle = doc::Handle{0x100 + i};
    e.kind = dims[i];
    es.push_back(std::move(e));
  }
  es[first_coloured].common.color = Color::from_index(3);
  es[first_coloured + 1].common.layer = "Blue";
  es[first_coloured + 2].common.color = Color::by_block();
  doc::Drawing drawing = styled_drawing();
  doc::Layer blue;
  blue.name = "Blue";
  blue.color = Color::from_index(5);
  drawing.layers.push_back(blue);
  const DisplayList together = build_entities(drawing, es, BuildOptions{});
  for (const doc::Entity& e : es) {
    const std::vector<Prim> alone = prims_of(build_entity(drawing, e, BuildOptions{}), e.handle.value);
    ASSERT_FALSE(alone.empty()) << "dimension " << e.handle.value - 0x100;
    EXPECT_EQ(prims_of(together, e.handle.value), alone) << "dimension " << e.handle.value - 0x100;
  }
}

// A build of more distinct measurements than it keeps starts its memory of
// them afresh and still draws each alike.
TEST(DimMemo, MoreDistinctTextsThanKeptDrawAlike) {
  const doc::Drawing drawing = styled_drawing();
  std::vector<doc::Entity> es;
  for (int i = 0; i < 4500; ++i) {
    doc::Entity e;
    e.handle = doc::Handle{static_cast<std::uint64_t>(0x100 + i)};
    e.kind = linear((i % 50) * 20.0, (i / 50) * 5.0, 1 + i * 0.001, i % 2 ? "Standard" : "Tall");
    es.push_back(std::move(e));
  }
  const DisplayList together = build_entities(drawing, es, BuildOptions{});
  for (std::size_t i = 0; i < es.size(); i += 7) {
    const std::vector<Prim> alone = prims_of(build_entity(drawing, es[i], BuildOptions{}), es[i].handle.value);
    EXPECT_EQ(prims_of(together, es[i].handle.value), alone) << "dimension " << i;
  }
}

// A measurement shown again once the texts kept since it was last shown
// have started afresh (its own texts in between are all new) is laid out
// anew and draws alike.
TEST(DimMemo, AMeasurementShownAgainAfterTheKeptTextsStartedAfreshDrawsAlike) {
  const doc::Drawing drawing = styled_drawing();
  std::vector<doc::Entity> es;
  const auto add = [&](doc::Dimension d) {
    doc::Entity e;
    e.handle = doc::Handle{0x100 + es.size()};
    e.kind = std::move(d);
    es.push_back(std::move(e));
  };
  add(linear(0, 0, 10, "Standard"));
  for (int i = 0; i < 4200; ++i) {
    doc::Dimension own = linear((i % 50) * 20.0, 5 + (i / 50) * 5.0, 10, "Standard");
    own.text = "<> wall " + std::to_string(i);
    add(own);
  }
  add(linear(0, 500, 10, "Standard"));
  const DisplayList together = build_entities(drawing, es, BuildOptions{});
  for (const std::size_t i : {std::size_t{0}, es.size() - 1}) {
    const std::vector<Prim> alone = prims_of(build_entity(drawing, es[i], BuildOptions{}), es[i].handle.value);
    EXPECT_EQ(prims_of(together, es[i].handle.value), alone) << "dimension " << i;
  }
}

// Dimensions one after another that share a style but not their layer or
// their own linetype draw each line with the linetype each alone takes: by
// layer, by block (the entity's), named, or solid.
TEST(DimMemo, EachDimensionDrawsItsLinesWithItsOwnLinetypes) {
  doc::Drawing drawing = styled_drawing();
  const auto add_linetype = [&](const char* name, double dash) {
    doc::Linetype lt;
    lt.name = name;
    lt.elements = {doc::DashElement::plain(dash), doc::DashElement::plain(-dash / 2)};
    drawing.linetypes.mut().push_back(lt);
  };
  add_linetype("Long", 1.0);
  add_linetype("Short", 0.25);
  for (const char* name : {"LongLayer", "ShortLayer"}) {
    doc::Layer layer;
    layer.name = name;
    layer.linetype = name[0] == 'L' ? "Long" : "Short";
    drawing.layers.push_back(layer);
  }
  doc::DimStyle st;
  st.name = "Dashes";
  st.dim_linetype = "ByLayer";
  st.ext_linetype1 = "ByBlock";
  st.ext_linetype2 = "Short";
  drawing.dim_styles.push_back(st);
  st.name = "OtherDashes";
  st.dim_linetype = "ByBlock";
  st.ext_linetype1 = "Long";
  st.ext_linetype2 = "ByLayer";
  drawing.dim_styles.push_back(st);

  struct Look {
    const char* style;
    const char* layer;
    const char* linetype;
  };
  const Look looks[] = {
      {"Dashes", "LongLayer", "Short"},
      {"Dashes", "ShortLayer", "Short"},  // another layer
      {"Dashes", "ShortLayer", "Long"},   // another linetype of its own
      {"OtherDashes", "ShortLayer", "Long"},  // another style
      {"Dashes", "ShortLayer", "Continuous"},
      {"Dashes", "LongLayer", "ByLayer"},
      {"Dashes", "LongLayer", "Short"},
  };
  std::vector<doc::Entity> es;
  for (const Look& look : looks) {
    doc::Entity e;
    e.handle = doc::Handle{0x100 + es.size()};
    e.kind = linear(0, 10.0 * static_cast<double>(es.size()), 10, look.style);
    e.common.layer = look.layer;
    e.common.linetype = look.linetype;
    es.push_back(std::move(e));
  }
  const DisplayList together = build_entities(drawing, es, BuildOptions{});
  for (const doc::Entity& e : es) {
    const std::vector<Prim> alone = prims_of(build_entity(drawing, e, BuildOptions{}), e.handle.value);
    EXPECT_EQ(prims_of(together, e.handle.value), alone) << "dimension " << e.handle.value - 0x100;
  }
}

// The bits of each coordinate: a point placed otherwise shows here even
// where it compares equal (-0 and 0).
std::vector<std::uint64_t> bits_of(std::span<const Vec2> points) {
  std::vector<std::uint64_t> out;
  for (const Vec2 p : points) {
    out.push_back(std::bit_cast<std::uint64_t>(p.x));
    out.push_back(std::bit_cast<std::uint64_t>(p.y));
  }
  return out;
}

// The sketch's text where it is drawn: a turned text the memo keeps moved
// to its place, point by point as drawing moves it.
fonts::Shaped placed_text(const dim::Sketch& s) {
  if (s.text_turned == nullptr) return s.text_shape;
  fonts::Shaped out;
  out.polylines = s.text_turned->polylines;
  for (Vec2& p : out.polylines.points()) p = s.text_at + p;
  return out;
}

// A text a build keeps turned and moves to each dimension showing it lands
// on the very points placing it there directly gives, whatever the kind,
// angle, place (negative, -0) and font, the turned copy made by another
// dimension of the same text and angle elsewhere.
TEST(DimMemo, KeptTurnedTextsLandWherePlacingPutsThem) {
  struct Case {
    const char* name;
    doc::Dimension d;
  };
  const auto at_text = [](doc::Dimension d, double x, double y) {
    d.user_text_pos = true;
    d.text_mid = {x, y, 0};
    return d;
  };
  doc::Dimension turned = linear(-7.25, -3.5, 10, "Standard");
  turned.kind.v = doc::DimKind::Aligned{};
  turned.p14 = {-1.5, 4.75, 0};
  doc::Dimension steep = turned;
  steep.p14 = {-9.5, 6.25, 0};  // its text turned back to read upright
  doc::Dimension ordinate;
  ordinate.kind.v = doc::DimKind::Ordinate{true};
  ordinate.p13 = {3.5, 1.25, 0};
  ordinate.p14 = {3.5, 6, 0};
  doc::Dimension diameter = radius(-2, -2, 3.5);
  diameter.kind.v = doc::DimKind::Diameter{};
  doc::Dimension rotated = linear(1, 1, 10, "Standard");
  rotated.text_rotation = 2.5;
  doc::Dimension two_lines = linear(-30, 0, 10, "Standard");
  two_lines.text = "<>\\Pmm";
  const Case cases[] = {
      {"linear", linear(-12.5, -0.75, 10, "Standard")},
      {"wide", linear(0, 0, 10, "Wide")},
      {"slanted", linear(0, 0, 10, "Slanted")},
      {"outline font", linear(0, 0, 10, "Sans")},
      {"aligned", turned},
      {"aligned, read upright", steep},
      {"text at -0", at_text(turned, -0.0, -0.0)},
      {"text at -0, level", at_text(linear(0, 0, 3, "Standard"), -0.0, -0.0)},
      {"angular", angle(-4, 2, {3, 0}, {0.5, 3}, {2, 2})},
      {"radius", radius(-3, 5, 2.25)},
      {"diameter", diameter},
      {"ordinate", ordinate},
      {"own rotation", rotated},
      {"two lines", two_lines},
  };
  const doc::Drawing drawing = styled_drawing();
  for (const Case& c : cases) {
    const DimGeometry direct = dimension_in(drawing, c.d);
    ASSERT_FALSE(direct.text_lines.points().empty() && direct.text_contours.points().empty()) << c.name;
    const doc::DimStyle* style = drawing.dim_style(c.d.style);
    ASSERT_NE(style, nullptr) << c.name;
    const DimTextFont font = dim_text(drawing, *style);
    const dim::Setup setup = dim::setup_of(*style, font, 1);
    // The same text turned otherwise first, then at the same angle
    // elsewhere: the dimension's text is turned anew, then drawn from the
    // turned copy the other one made.
    doc::Dimension other_angle = c.d;
    other_angle.text_rotation = c.d.text_rotation + 1;
    doc::Dimension elsewhere = c.d;
    for (doc::Vec3* p : {&elsewhere.p13, &elsewhere.p14, &elsewhere.p15, &elsewhere.defpt, &elsewhere.text_mid}) {
      *p = *p + doc::Vec3{40, 25, 0};
    }
    dim::Memo memo;
    for (const doc::Dimension* before : {&other_angle, &elsewhere}) {
      dim::sketch(*before, *style, font, setup, &memo, style, memo.sketch);
      dim::sketch(c.d, *style, font, setup, &memo, style, memo.sketch);
      const fonts::Shaped drawn = placed_text(memo.sketch);
      EXPECT_EQ(bits_of(drawn.polylines.points()), bits_of(direct.text_lines.points())) << c.name;
      EXPECT_EQ(bits_of(drawn.contours.points()), bits_of(direct.text_contours.points())) << c.name;
      EXPECT_EQ(drawn.polylines.size(), direct.text_lines.size()) << c.name;
      EXPECT_EQ(drawn.glyphs.size(), direct.glyphs.size()) << c.name;
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
