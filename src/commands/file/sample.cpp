// The sample drawing, built step by step in the order its parts are listed:
// linetypes, layers, header, dimension style, then the entities in draw order.
#include "commands/file/sample.hpp"

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/layout/viewports/viewports.hpp"
#include "doc/dimension.hpp"
#include "doc/library.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "render/paper.hpp"

namespace kavrel::commands::file::sample {

namespace {

using doc::Vec2;
using doc::Vec3;

// The bulge of a quarter circle: tan(π/8).
constexpr double kQuarter = 0.4142135623730951;

// Builds a mounting bracket drawing entirely in code and opens it in a session. bracket() puts in
// the linetypes and layers first, because layers name linetypes and entities name layers. The add_
// functions then append to model space through one Builder. The layout views come last, since
// Layout1 is framed by the extents of the finished model.
struct V {
  double x, y, bulge;
};

// A vertex's bulge shapes the segment that leaves it, and the last vertex's the closing one. 0 is
// a straight edge, 1 a half circle.
doc::LwPolyline closed_poly(std::initializer_list<V> vs) {
  doc::LwPolyline p;
  for (const V& v : vs) p.vertices.push_back(geom::PolyVertex{{v.x, v.y}, v.bulge, 0, 0});
  p.closed = true;
  return p;
}

doc::Line line(double x0, double y0, double x1, double y1) { return doc::Line{{x0, y0, 0}, {x1, y1, 0}}; }

doc::Circle circle(double x, double y, double r) { return doc::Circle{{x, y, 0}, r}; }

// Linear dimensions fill p13 and p14; the diameter and radius ones use defpt and p15 instead.
// Empty text shows the measured value, and "<>" stands for it within other text.
doc::Dimension dim(doc::DimKind kind, Vec3 defpt, Vec3 p13, Vec3 p14, Vec3 p15, std::string text) {
  doc::Dimension d;
  d.kind = std::move(kind);
  d.defpt = defpt;
  d.p13 = p13;
  d.p14 = p14;
  d.p15 = p15;
  d.text = std::move(text);
  return d;
}

// The rotation is in radians. defpt, which places the dimension line, comes last here but second
// in dim().
doc::Dimension linear(double rotation, Vec3 p13, Vec3 p14, Vec3 defpt) {
  return dim(doc::DimKind{doc::DimKind::Linear{rotation}}, defpt, p13, p14, {}, "");
}

doc::Text text(double x, double y, double height, std::string value) {
  doc::Text t;
  t.insert = {x, y, 0};
  t.height = height;
  t.value = std::move(value);
  return t;
}

// Holds only a reference, so the drawing must outlive it. The order of add calls is the draw
// order.
class Builder {
 public:
  explicit Builder(doc::Drawing& d) : d_(d) {}
  void add(std::string_view layer, doc::EntityKind kind) {
    doc::Common common;
    common.layer = std::string(layer);
    // The drawing is fresh and its layers exist, so adding cannot fail.
    (void)d_.add(doc::Space::model(), std::move(common), std::move(kind));
  }

 private:
  doc::Drawing& d_;
};

void add_front_view(Builder& b) {
  // A plate 8 by 5 with corner radius 0.5, drawn counter-clockwise so that positive bulges curve
  // outwards. Each quarter bulge sits where its arc starts: (8.5, 1) runs to (9, 1.5) about (8.5,
  // 1.5).
  b.add("Outline", closed_poly({{1.5, 1, 0},
                                {8.5, 1, kQuarter},
                                {9, 1.5, 0},
                                {9, 5.5, kQuarter},
                                {8.5, 6, 0},
                                {1.5, 6, kQuarter},
                                {1, 5.5, 0},
                                {1, 1.5, kQuarter}}));
  // Each mounting hole with its two centre lines reaching 0.55 past the centre.
  for (const Vec2 c : {Vec2{2, 2}, Vec2{8, 2}, Vec2{2, 5}, Vec2{8, 5}}) {
    b.add("Outline", circle(c.x, c.y, 0.3125));
    b.add("Center", line(c.x - 0.55, c.y, c.x + 0.55, c.y));
    b.add("Center", line(c.x, c.y - 0.55, c.x, c.y + 0.55));
  }
  // These radii fix heights in the section: 3.5 ± 1.5 gives the boss from 2 to 5, and 3.5 ± 0.875
  // the bore from 2.625 to 4.375. Change both views together.
  b.add("Outline", circle(5, 3.5, 1.5));
  b.add("Outline", circle(5, 3.5, 0.875));
  b.add("Hidden", circle(5, 3.5, 1.125));
  b.add("Center", line(3.1, 3.5, 6.9, 3.5));
  b.add("Center", line(5, 1.6, 5, 5.4));
  // A slot: the bulge of 1 turns each 0.4 high end into a half circle of radius 0.2, so it spans x
  // from 3.8 to 6.2.
  b.add("Outline", closed_poly({{4, 1.5, 0}, {6, 1.5, 1}, {6, 1.9, 0}, {4, 1.9, 1}}));
}

void add_section(Builder& b) {
  // The plate seen from the side, 0.5 thick, with the same heights of 1 and 6 as in the front
  // view; the boss adjoins it at x = 11.5.
  b.add("Outline", closed_poly({{11, 1, 0}, {11.5, 1, 0}, {11.5, 6, 0}, {11, 6, 0}}));
  b.add("Outline", closed_poly({{11.5, 2, 0}, {13, 2, 0}, {13, 5, 0}, {11.5, 5, 0}}));
  b.add("Outline", line(11, 2.625, 13, 2.625));
  b.add("Outline", line(11, 4.375, 13, 4.375));
  b.add("Center", line(10.6, 3.5, 13.4, 3.5));
  // Plate and boss are hatched separately above and below the bore, which leaves the band from
  // 2.625 to 4.375 open.
  b.add("Hatch", rect_hatch(11, 4.375, 11.5, 6));
  b.add("Hatch", rect_hatch(11, 1, 11.5, 2.625));
  b.add("Hatch", rect_hatch(11.5, 4.375, 13, 5));
  b.add("Hatch", rect_hatch(11.5, 2, 13, 2.625));
}

void add_dimensions(Builder& b) {
  b.add("Dimensions", linear(0, {1, 1, 0}, {9, 1, 0}, {5, 0.35, 0}));
  // π/2 turns the measurement upright: from y = 1 to y = 6 it reads 5.
  b.add("Dimensions", linear(1.5707963267948966, {1, 1, 0}, {1, 6, 0}, {0.3, 3.5, 0}));
  b.add("Dimensions", linear(0, {2, 5, 0}, {8, 5, 0}, {5, 6.6, 0}));
  // The two points differ in height, but at rotation 0 only x counts, so this reads 2.
  b.add("Dimensions", linear(0, {11, 6, 0}, {13, 5, 0}, {12, 6.6, 0}));
  // The boss diameter across the angle 0.8 rad about (5, 3.5).
  b.add("Dimensions", dim(doc::DimKind{doc::DimKind::Diameter{}}, {6.045060064020748, 4.576034136349284, 0}, {}, {},
                          {3.954939935979252, 2.4239658636507158, 0}, ""));
  // One hole's radius at −0.7 rad, labelled for all four.
  b.add("Dimensions", dim(doc::DimKind{doc::DimKind::Radius{}}, {8, 2, 0}, {}, {},
                          {8.239013183526403, 1.7986819727382215, 0}, "4X <>"));
}

void add_notes(Builder& b) {
  b.add("Notes", text(10.8, -0.3, 0.16, "SECTION A-A"));
  b.add("Notes", text(4.1, -0.3, 0.16, "FRONT VIEW"));
  doc::MText m;
  m.insert = {14.2, 6.2, 0};
  m.height = 0.12;
  m.width = 3.4;
  // Attachment 1 is the top left corner, so the notes run down and to the right of the insertion
  // point.
  m.attach = 1;
  m.line_spacing = 1;
  m.line_spacing_exact = false;
  // In MText \P starts a new paragraph and %%c is the diameter sign. The 1.750 must match the bore
  // circle, 2 × 0.875.
  m.contents =
      "NOTES:\\P1. MATERIAL: 6061-T6 ALUMINUM.\\P2. BREAK ALL SHARP EDGES 0.02 MAX.\\P3. BORE %%c1.750 THRU, "
      "H7.\\P4. FINISH: CLEAR ANODIZE.";
  b.add("Notes", std::move(m));
}

void add_title_block(Builder& b) {
  b.add("Title", closed_poly({{14, -0.5, 0}, {18, -0.5, 0}, {18, 1.5, 0}, {14, 1.5, 0}}));
  b.add("Title", line(14, 0.7, 18, 0.7));
  b.add("Title", line(14, 0.1, 18, 0.1));
  // Splits only the bottom row, between the scale and the sheet number.
  b.add("Title", line(16, -0.5, 16, 0.1));
  b.add("Title", text(14.15, 1.0, 0.22, "MOUNTING BRACKET"));
  b.add("Title", text(14.15, 0.32, 0.12, "KAVREL SAMPLE  DWG NO. QZ-0001"));
  b.add("Title", text(14.15, -0.28, 0.12, "SCALE 1:1"));
  b.add("Title", text(16.15, -0.28, 0.12, "SHEET 1 OF 1"));
  // The sheet border, 18.5 by 8, shares its lower right corner with the title block.
  b.add("Title", closed_poly({{-0.5, -0.5, 0}, {18, -0.5, 0}, {18, 7.5, 0}, {-0.5, 7.5, 0}}));
}

// The scales a drafter picks from, largest first.
constexpr double kSampleScales[] = {1.0, 0.5, 0.25, 0.125, 0.1, 0.0625, 0.05, 0.04, 0.025, 0.02, 0.01};

// The largest standard scale at which `box` fits a viewport of that size.
double sample_scale(const geom::Bounds2& box, double width, double height) {
  // The scales fall, so the first that fits is the largest. A box 18.5 by 8 in a 10 by 7.5
  // viewport fails at 1.0 and fits at 0.5, as 9.25 by 4.
  for (const double s : kSampleScales) {
    if (box.width() * s <= width && box.height() * s <= height) return s;
  }
  // A box too large even for 0.01 still gets 0.01 and is then not shown whole.
  return kSampleScales[std::size(kSampleScales) - 1];
}

// One viewport filling the layout's printable area, looking at `box` at the
// largest standard scale that shows it whole.
void add_sample_view(doc::Drawing& d, const std::string& layout, const geom::Bounds2& box) {
  const std::optional<render::Sheet> sheet = render::paper::sheet(d, layout);
  // Without a sheet or valid bounds the layout simply gets no view.
  if (!sheet || !sheet->printable.is_valid() || !box.is_valid()) return;
  doc::Viewport vp = layout::new_viewport(d, sheet->printable, layout::next_viewport_id(d));
  vp.view_center = box.center();
  // The view height is in model units: a viewport 7.5 high at scale 0.5 shows 15.
  vp.view_height = vp.height / sample_scale(box, vp.width, vp.height);
  (void)d.add(doc::Space::paper(layout), doc::Common{}, std::move(vp));
}

}  // namespace

// The lineweight is in hundredths of a millimetre, so 50 is 0.50 mm.
doc::Layer layer(std::string name, std::uint8_t color_index, std::string linetype, std::uint16_t lineweight_mm100) {
  doc::Layer l;
  l.name = std::move(name);
  l.color = doc::Color::from_index(color_index);
  l.linetype = std::move(linetype);
  l.lineweight = doc::Lineweight::mm100(lineweight_mm100);
  return l;
}

doc::Hatch rect_hatch(double x0, double y0, double x1, double y1) {
  doc::Hatch h;
  h.pattern = "ANSI31";
  h.solid = false;
  h.scale = 1;
  h.angle = 0;
  h.associative = false;
  h.style = 0;
  h.elevation = 0;
  // All hatches share origin, scale and angle, so their lines run on unbroken where plate and boss
  // meet.
  h.origin = {0, 0};
  doc::HatchLoop loop;
  loop.outer = true;
  // The corners run counter-clockwise from the lower left; the edge back to the first is implied.
  for (const Vec2 p : {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}}) {
    loop.vertices.push_back(geom::PolyVertex{p, 0, 0, 0});
  }
  h.loops.push_back(std::move(loop));
  return h;
}

doc::Drawing bracket() {
  doc::Drawing d = doc::Drawing::new_imperial();
  {
    auto& lts = d.linetypes.mut();
    const auto& builtin = doc::library::standard_linetypes();
    lts.insert(lts.end(), builtin.begin(), builtin.end());
  }
  {
    auto& layers = d.layers.mut();
    layers.push_back(layer("Outline", 7, "Continuous", 50));
    layers.push_back(layer("Center", 1, "CENTER", 18));
    layers.push_back(layer("Hidden", 2, "HIDDEN", 25));
    layers.push_back(layer("Dimensions", 4, "Continuous", 18));
    layers.push_back(layer("Hatch", 8, "Continuous", 13));
    layers.push_back(layer("Notes", 3, "Continuous", 18));
    layers.push_back(layer("Title", 7, "Continuous", 35));
  }
  // Halves the dash lengths of all linetypes in the drawing.
  d.header.mut().set("LTSCALE", doc::HVal::from_real(0.5));
  d.header.mut().set_str("CLAYER", "Outline");
  // front() on an empty list is undefined, so the first style is adjusted only if there is one.
  if (!d.dim_styles->empty()) {
    doc::DimStyle& s = d.dim_styles.mut().front();
    s.arrow_size = 0.12;
    s.ext_offset = 0.06;
    s.ext_extend = 0.1;
    s.text_height = 0.14;
    s.text_gap = 0.05;
    s.decimals = 2;
    s.text_above = 1;
  }
  Builder b(d);
  add_front_view(b);
  add_section(b);
  add_dimensions(b);
  add_notes(b);
  add_title_block(b);
  // Layout1 shows the whole sheet of views, Layout2 the front view with its
  // dimensions, each at a standard scale.
  add_sample_view(d, "Layout1", d.extents(doc::Space::model()));
  // A fixed box, 9.8 by 7: it takes in the dimension lines at x = 0.3, y = 0.35 and y = 6.6 but
  // ends before the section, which starts at x = 10.6.
  add_sample_view(d, "Layout2", geom::Bounds2{{-0.1, 0.1}, {9.7, 7.1}});
  return d;
}

// No path is passed, because the drawing does not come from a file.
std::size_t open(Session& session) { return session.open_drawing(bracket(), "Bracket", std::nullopt); }

}  // namespace kavrel::commands::file::sample
