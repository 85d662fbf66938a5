// Files written by python3-ezdxf (tests/data/io/make_fixtures.py) read back
// to the values the script wrote: every simple entity kind with its common
// properties, header variables, a block, paper space, and R12 polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "doc/text.hpp"
#include "geom/spline.hpp"
#include "io/dxf_read/read.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec3;

// Loads fixture drawings as raw bytes, runs them through dxf_read::read and compares the resulting
// model with literal values. The tests share the small helpers below but no state: each one reads
// its own drawing and keeps the result alive while it looks at references and pointers into it.
// Entities are mostly found by the handle or position they have in the fixture, so regenerating a
// fixture with another entity order means changing the numbers here too. Exact comparison is the
// rule, and a tolerance is used mainly where the reader has to convert or compute a value.
constexpr double kDeg = 0.017453292519943295;

// Binary mode keeps the bytes as they are on disk, which the binary DXF fixture needs. A file that
// cannot be opened gives an empty string here and no error, so a wrong name shows up only in what
// the caller does with the text.
std::string load(const char* name) {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Throws because ASSERT macros work only in functions returning void; GoogleTest reports the
// exception as a failure of the running test. The result refers to the drawing's own entity, so
// the drawing must outlive it.
const doc::Entity& at(const doc::Drawing& d, std::uint64_t h) {
  const auto e = d.model->get(Handle(h));
  if (!e) throw std::runtime_error("no entity " + Handle(h).hex());
  return *e;
}

// The tolerance is absolute and applies to each axis, which suits the small coordinates of the
// fixtures. The checks are not fatal, so one call can report all three axes.
void expect_vec(const Vec3& got, const Vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
  EXPECT_NEAR(got.z, want.z, 1e-12);
}

// The parameter is a fixture's file name. One body serves both encodings, so the two files must
// agree in their handles as well as in their values.
class Entities2018 : public ::testing::TestWithParam<const char*> {};

TEST_P(Entities2018, ValuesReadEqualValuesWritten) {
  auto r = dxf_read::read(load(GetParam()));
  ASSERT_TRUE(r.has_value()) << r.error();
  const doc::Drawing& d = *r;

  // Header variables, typed by their groups.
  ASSERT_NE(d.header->get("INSUNITS"), nullptr);
  EXPECT_EQ(*d.header->get("INSUNITS"), doc::HVal::from_int(4));
  // Variables are found with or without the leading dollar sign: INSUNITS above has none, this one
  // has it.
  EXPECT_EQ(*d.header->get("$INSBASE"), doc::HVal::from_point({-10.5, -20.25, 0}));
  EXPECT_EQ(*d.header->get("LTSCALE"), doc::HVal::from_real(2.5));
  EXPECT_EQ(*d.header->get("CLAYER"), doc::HVal::from_str("Walls"));
  EXPECT_EQ(*d.header->get("ACADVER"), doc::HVal::from_str("AC1032"));
  EXPECT_EQ(d.handseed, 0x100u);  // the file's seed (49) is below a new drawing's

  // Handles 0x36 to 0x43 are 14 entities, and each is looked at below. The two entities of the
  // DOOR block, 0x34 and 0x35, must not be counted here.
  ASSERT_EQ(d.model->size(), 14u);
  {
    const auto& e = at(d, 0x36);
    const auto* k = e.kind.get_if<doc::Line>();
    ASSERT_NE(k, nullptr);
    expect_vec(k->a, {1, 2, 3});
    expect_vec(k->b, {4, 5, 6});
    EXPECT_EQ(e.common.layer, "Walls");
    EXPECT_EQ(e.common.color, doc::Color::from_index(1));
    EXPECT_EQ(e.common.linetype, "DASHED");
    EXPECT_EQ(e.common.lineweight, doc::Lineweight::mm100(35));
    EXPECT_EQ(e.common.ltscale, 0.5);
    EXPECT_EQ(e.common.thickness(), 2.0);
  }
  {
    const auto& e = at(d, 0x37);
    const auto* k = e.kind.get_if<doc::Point>();
    ASSERT_NE(k, nullptr);
    expect_vec(k->p, {7, 8, 9});
    // DXF gives this angle in degrees and the model holds radians: 30 becomes about 0.5236. The
    // comparison allows for the rounding of that product.
    EXPECT_DOUBLE_EQ(k->angle, 30 * kDeg);
    EXPECT_EQ(e.common.color, doc::Color::from_rgb({255, 128, 0}));
  }
  {
    const auto& e = at(d, 0x38);
    const auto* k = e.kind.get_if<doc::Circle>();
    ASSERT_NE(k, nullptr);
    expect_vec(k->center, {10, 20, 0});
    EXPECT_EQ(k->radius, 5);
    EXPECT_EQ(e.common.transparency, doc::Transparency::percent(50));
  }
  {
    // Written in the mirrored object coordinate system: start and end swap
    // around the Y axis.
    const auto& e = at(d, 0x39);
    const auto* k = e.kind.get_if<doc::Arc>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->radius, 2);
    // Mirroring turns an angle a into 180 - a and reverses the direction, so the ends trade places
    // to keep the arc counter-clockwise. The file's 30 to 120 becomes 180 - 120 = 60 to 180 - 30 =
    // 150, still a sweep of 90 degrees.
    EXPECT_NEAR(k->start, 60 * kDeg, 1e-12);
    EXPECT_NEAR(k->end, 150 * kDeg, 1e-12);
    EXPECT_EQ(e.common.color, doc::Color::by_block());
    // The extrusion is kept although the angles are already converted, so code using this arc must
    // not mirror it a second time.
    expect_vec(e.common.extrusion(), {0, 0, -1});
  }
  {
    const auto* k = at(d, 0x3A).kind.get_if<doc::Ellipse>();
    ASSERT_NE(k, nullptr);
    expect_vec(k->center, {1, 1, 0});
    expect_vec(k->major, {4, 0, 0});
    EXPECT_EQ(k->ratio, 0.5);
    // Ellipse limits are parameters in radians in DXF itself, unlike arc angles, so they pass
    // through unconverted and compare exactly.
    EXPECT_EQ(k->start, 0.5);
    EXPECT_EQ(k->end, 1.5);
  }
  {
    const auto* k = at(d, 0x3B).kind.get_if<doc::LwPolyline>();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->vertices.size(), 3u);
    // The number after the point is the bulge, the tangent of a quarter of the arc's angle: 0.5
    // means an arc of about 106 degrees to the next vertex.
    EXPECT_EQ(k->vertices[0], (geom::PolyVertex{{0, 0}, 0.5, 0, 0}));
    EXPECT_EQ(k->vertices[1], (geom::PolyVertex{{10, 0}, 0, 1, 2}));
    EXPECT_EQ(k->vertices[2], (geom::PolyVertex{{10, 10}, 0, 0, 0}));
    EXPECT_TRUE(k->closed);
    EXPECT_EQ(k->elevation, 3);
  }
  {
    const auto* k = at(d, 0x3C).kind.get_if<geom::Spline>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->degree, 3u);
    // A spline needs as many knots as control points plus degree plus one: 4 + 3 + 1 = 8. Four
    // equal knots at each end make the cubic start and end on its outer control points.
    EXPECT_EQ(k->knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    ASSERT_EQ(k->control.size(), 4u);
    EXPECT_EQ(k->control[2], (geom::Vec2{3, 2}));
  }
  {
    // Fit points only: the curve is fitted through them.
    const auto* k = at(d, 0x3D).kind.get_if<geom::Spline>();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->is_valid());
    ASSERT_EQ(k->fit.size(), 4u);
    EXPECT_EQ(k->fit[1], (geom::Vec2{2, 3}));
    // The upper end of the domain is where the fitted curve must reach its last point. That
    // position comes out of a computation, hence the wider tolerance of 1e-9.
    const geom::Vec2 end = k->eval(k->domain().second);
    EXPECT_NEAR(end.x, 7, 1e-9);
    EXPECT_NEAR(end.y, 4, 1e-9);
  }
  {
    const auto* k = at(d, 0x3E).kind.get_if<doc::Ray>();
    ASSERT_NE(k, nullptr);
    expect_vec(k->base, {1, 1, 0});
    expect_vec(k->dir, {0.6, 0.8, 0});
    const auto* x = at(d, 0x3F).kind.get_if<doc::XLine>();
    ASSERT_NE(x, nullptr);
    expect_vec(x->dir, {0, 1, 0});
  }
  {
    const auto* k = at(d, 0x40).kind.get_if<doc::Solid>();
    ASSERT_NE(k, nullptr);
    // A triangle in an entity that has four corners: the fourth repeats the third.
    expect_vec(k->corners[2], {1, 2, 0});
    expect_vec(k->corners[3], {1, 2, 0});
    const auto* t = at(d, 0x41).kind.get_if<doc::Trace>();
    ASSERT_NE(t, nullptr);
    expect_vec(t->corners[3], {2, 1, 0});
    const auto* f = at(d, 0x42).kind.get_if<doc::Face3d>();
    ASSERT_NE(f, nullptr);
    // One bit for each edge: 5 = 1 + 4 hides the first and third edges and leaves the second and
    // fourth visible.
    EXPECT_EQ(f->hidden_edges, 5);
    expect_vec(f->corners[2], {1, 1, 1});
  }
  {
    const auto* k = at(d, 0x43).kind.get_if<doc::Insert>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->block, "DOOR");
    EXPECT_EQ(k->insert, (Vec3{5, 5, 0}));
  }

  // The block, with its base point, description and contents.
  const auto& door = d.block("DOOR");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->base, (Vec3{1, 2, 0}));
  EXPECT_EQ(door->description, "a door leaf");
  // The block owns its contents, in file order, and they keep the handles from the file.
  EXPECT_EQ(door->entities.handles(), (std::vector<Handle>{Handle(0x34), Handle(0x35)}));
  EXPECT_FALSE(door->anonymous);
  EXPECT_EQ(d.blocks->size(), 1u);  // the space blocks are spaces, not blocks

  // Paper space: the one layout of a file without layout objects.
  ASSERT_EQ(d.layouts->size(), 1u);
  EXPECT_EQ(d.layouts->front().name, "Layout1");
  EXPECT_EQ(d.layouts->front().entities.size(), 1u);
  EXPECT_NE(d.layer("Walls"), nullptr);
  EXPECT_EQ(d.layers->front().name, "0");
}

// A parameterized suite runs only for the values listed here; another encoding of the same drawing
// needs just its name added.
INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, Entities2018, ::testing::Values("entities_2018.dxf", "entities_2018_bin.dxf"));

TEST(PolylinesR12, EveryPolylineForm) {
  auto r = dxf_read::read(load("polylines_r12.dxf"));
  ASSERT_TRUE(r.has_value()) << r.error();
  const doc::Drawing& d = *r;
  std::vector<doc::Entity> es;
  // Copied into a vector so that the checks can go by position: 0 is the 2D polyline, 1 the 3D
  // one, 2 and 3 the polyface faces, 4 to 9 the mesh faces.
  for (const auto& e : d.model->iter()) es.push_back(*e);
  // 2D, 3D, two polyface faces, six mesh faces.
  ASSERT_EQ(es.size(), 1u + 1u + 2u + 6u);

  // A 2D polyline in the mirrored system: x and bulge negated, elevation kept.
  EXPECT_EQ(es[0].handle, Handle(0x2D));
  const auto* pl = es[0].kind.get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  ASSERT_EQ(pl->vertices.size(), 3u);
  // The file's point (2, 3) with bulge 0.5 becomes (-2, 3) with -0.5. The bulge changes sign
  // because mirroring turns a counter-clockwise arc into a clockwise one.
  EXPECT_EQ(pl->vertices[0], (geom::PolyVertex{{-2, 3}, -0.5, 0, 0}));
  EXPECT_EQ(pl->vertices[2].p, (geom::Vec2{-6, 8}));
  EXPECT_EQ(pl->elevation, 1.5);
  EXPECT_EQ(es[0].common.extrusion(), (Vec3{0, 0, -1}));

  const auto* p3 = es[1].kind.get_if<doc::Polyline3d>();
  ASSERT_NE(p3, nullptr);
  EXPECT_TRUE(p3->closed);
  EXPECT_EQ(p3->points, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 1}, {1, 1, 2}}));

  const auto* quad = es[2].kind.get_if<doc::Face3d>();
  const auto* tri = es[3].kind.get_if<doc::Face3d>();
  ASSERT_NE(quad, nullptr);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(es[2].handle, Handle(0x37));  // the first face keeps the POLYLINE's handle
  EXPECT_EQ(quad->corners[2], (Vec3{1, 1, 0}));
  // A face with three vertices fills the fourth corner with its third, as the solid in the other
  // fixture does.
  EXPECT_EQ(tri->corners[3], tri->corners[2]);
  EXPECT_EQ(tri->corners[0], (Vec3{1, 0, 0}));

  // The 3 by 4 mesh: 2 × 3 faces, row by row.
  const auto* f0 = es[4].kind.get_if<doc::Face3d>();
  ASSERT_NE(f0, nullptr);
  // The corners go round the cell, first along the row, then to the next row and back. Any other
  // order would give a face that crosses itself or winds the other way.
  EXPECT_EQ(f0->corners[0], (Vec3{0, 0, 0}));
  EXPECT_EQ(f0->corners[1], (Vec3{0, 1, 0}));
  EXPECT_EQ(f0->corners[2], (Vec3{1, 1, 1}));
  EXPECT_EQ(f0->corners[3], (Vec3{1, 0, 0}));
  // Face 5 is row 1, column 2, since 1 × 3 + 2 = 5, and sits at 4 + 5 = 9 in the vector. Its third
  // corner is the mesh vertex at row 2, column 3.
  const auto* f5 = es[9].kind.get_if<doc::Face3d>();
  ASSERT_NE(f5, nullptr);
  EXPECT_EQ(f5->corners[2], (Vec3{2, 3, 6}));

  // Handles are distinct and the seed is above all of them.
  std::set<Handle> seen;
  for (const auto& e : es) {
    EXPECT_TRUE(seen.insert(e.handle).second) << e.handle.hex();
    // One POLYLINE becomes several faces, and those after the first need handles of their own. The
    // seed must be strictly greater than each of them, or the next new entity could repeat a
    // handle.
    EXPECT_LT(e.handle.value, d.handseed);
  }
}

TEST(Tables2018, TablesLayoutsGroupsAndDrawOrder) {
  auto r = dxf_read::read(load("tables_2018.dxf"));
  ASSERT_TRUE(r.has_value()) << r.error();
  const doc::Drawing& d = *r;

  const doc::Layer* walls = d.layer("Walls");
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(walls->color, doc::Color::from_index(3));
  EXPECT_TRUE(walls->locked);
  EXPECT_FALSE(walls->plot);
  EXPECT_EQ(walls->lineweight, doc::Lineweight::mm100(50));
  EXPECT_EQ(walls->transparency, 50);
  EXPECT_TRUE(d.layer("Frozen")->frozen);

  const doc::Linetype* gas = d.linetype("GAS");
  ASSERT_NE(gas, nullptr);
  EXPECT_EQ(gas->description, "Gas line ----GAS----GAS----");
  ASSERT_EQ(gas->elements.size(), 3u);
  EXPECT_EQ(gas->elements[0].length, 0.5);
  const doc::DashElement& text = gas->elements[1];
  // A positive length is a dash and a negative one a gap, so the text sits on a gap of 0.2. One
  // repeat of the pattern is 0.5 + 0.2 + 0.25 = 0.95 long.
  EXPECT_EQ(text.length, -0.2);
  EXPECT_EQ(text.text, std::optional<std::string>("GAS"));
  // The file points to the style by its handle; the model holds the style's name.
  EXPECT_EQ(text.style, std::optional<std::string>("Standard"));
  EXPECT_EQ(text.scale, 0.1);
  EXPECT_EQ(text.x_offset, -0.1);
  EXPECT_EQ(text.y_offset, -0.05);
  EXPECT_EQ(gas->elements[2].length, -0.25);

  const doc::TextStyle* notes = d.text_style("Notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->font, "DejaVuSans.ttf");
  EXPECT_EQ(notes->width_factor, 0.8);
  const doc::DimStyle* arch = d.dim_style("Arch");
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(arch->arrow_size, 0.25);
  EXPECT_EQ(arch->text_height, 0.2);
  EXPECT_EQ(arch->decimals, 2);
  ASSERT_EQ(d.named_views->size(), 1u);
  EXPECT_EQ(d.named_views->front().name, "Front");
  ASSERT_EQ(d.ucs_list->size(), 1u);
  EXPECT_EQ(d.ucs_list->front().name, "Tilted");

  // The draw-order table puts the circle first and the first line last.
  EXPECT_EQ(d.model->handles(), (std::vector<Handle>{Handle(0x39), Handle(0x38), Handle(0x37)}));
  ASSERT_EQ(d.groups->size(), 1u);
  EXPECT_EQ(d.groups->front().name, "Pair");
  // Members stay in the group's own order, 0x37 before 0x38, although the draw order above has
  // them the other way round.
  EXPECT_EQ(d.groups->front().members, (std::vector<Handle>{Handle(0x37), Handle(0x38)}));

  std::vector<std::string> names;
  for (const auto& l : *d.layouts) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Layout1", "Sheet"}));
  const doc::Layout* sheet = d.layout("Sheet");
  int circles = 0;
  for (const auto& e : sheet->entities.iter()) circles += e->kind.get_if<doc::Circle>() != nullptr;
  EXPECT_EQ(circles, 1);  // beside the sheet's viewport
  const doc::PageSetup& ps = sheet->page_setup;
  EXPECT_EQ(ps.device, "DWG to PDF.pc3");
  EXPECT_EQ(ps.paper, "ezdxf (420.00 x 297.00 MM)");
  // Width and height describe the sheet upright, 297 by 420, and the landscape flag turns it to
  // the 420 by 297 of the paper's name. Swapping the numbers as well would turn it twice.
  EXPECT_EQ(ps.width_mm, 297);
  EXPECT_EQ(ps.height_mm, 420);
  EXPECT_TRUE(ps.landscape);
  EXPECT_EQ(ps.margins_mm, (std::array<double, 4>{10, 10, 10, 10}));
  EXPECT_TRUE(ps.lineweights);
  EXPECT_EQ(ps.scale, 1.0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Objects2018, ViewportArrangementsShapesStylesAndGroups) {
  auto r = dxf_read::read(load("objects_2018.dxf"));
  ASSERT_TRUE(r.has_value()) << r.error();
  const doc::Drawing& d = *r;

  ASSERT_EQ(d.vport_configs->size(), 2u);
  const doc::VportConfig& active = (*d.vport_configs)[0];
  EXPECT_EQ(active.name, "*Active");
  // VPORT records that share a name form one arrangement, so two records named *Active become two
  // tiles of a single entry.
  ASSERT_EQ(active.tiles.size(), 2u);
  EXPECT_EQ(active.tiles[0], (doc::VportTile{{0, 0}, {0.5, 1}, {10, 20}, 30, 0.8}));
  // The tiles divide the screen at x = 0.5: the first runs from 0 to 0.5, this one from 0.5 to 1,
  // both over the full height.
  EXPECT_EQ(active.tiles[1], (doc::VportTile{{0.5, 0}, {1, 1}, {50, 60}, 70, 0.8}));
  EXPECT_EQ((*d.vport_configs)[1], (doc::VportConfig{"Two", {doc::VportTile{{0, 0}, {1, 1}, {1, 2}, 3, 1.5}}}));
  // The first active tile's snap and grid reach the header.
  EXPECT_EQ(d.header->get("SNAPUNIT")->if_point()->x, 2.0);
  EXPECT_EQ(d.header->get("GRIDUNIT")->if_point()->y, 4.0);

  const doc::Linetype* fence = d.linetype("FENCE");
  ASSERT_NE(fence, nullptr);
  ASSERT_EQ(fence->elements.size(), 4u);
  const doc::DashElement& shape = fence->elements[1];  // the writer puts the shape on the gap before it
  EXPECT_EQ(shape.length, -0.1);
  EXPECT_EQ(shape.shape, std::optional<std::uint16_t>(132));
  // An element that carries a shape has no text at all.
  EXPECT_FALSE(shape.text.has_value());
  EXPECT_EQ(shape.style, std::optional<std::string>("ltypeshp.shx"));  // the shape file's nameless style
  EXPECT_EQ(shape.scale, 0.1);
  EXPECT_EQ(shape.x_offset, -0.1);
  EXPECT_EQ(d.text_style(""), nullptr);

  // The search goes by name, so the style's place among the others does not matter. The pointer
  // stays null if there is no such style, and the assertion after the loop stops the test before
  // it is used.
  const doc::MLeaderStyle* callout = nullptr;
  for (const doc::MLeaderStyle& s : *d.mleader_styles) {
    if (s.name == "Callout") callout = &s;
  }
  ASSERT_NE(callout, nullptr);
  EXPECT_EQ(callout->arrow_size, 0.5);
  EXPECT_EQ(callout->text_height, 0.35);
  EXPECT_EQ(callout->landing_gap, 0.1);
  EXPECT_EQ(callout->dogleg, 1.25);
  EXPECT_EQ(callout->text_style, "Standard");

  const auto model = d.model->handles();
  // The size is checked first because the expected groups below index into this list.
  ASSERT_EQ(model.size(), 2u);
  // Kept lists its members against the model's order, so a reader that sorted them would fail. The
  // last field marks the anonymous group. Comparing the whole list also catches a group too many.
  EXPECT_EQ(*d.groups, (std::vector<doc::Group>{{"Kept", {model[1], model[0]}, "two things", false},
                                                {"*A1", {model[0]}, "", true}}));

  // Paper space with the program's pairs; paper space without them; a
  // negative twist past a full turn comes back within one; width 0 is not kept.
  const std::vector<doc::NamedView> views{
      {"Front", std::nullopt, std::nullopt, 10, 20, 30, 40, 30 * kDeg},
      {"Sheet", "Plan only", "Layout1", 5, 4, 8, 11, 0},
      {"Back", std::nullopt, "", -1, -2, 3, 4, 270 * kDeg},
  };
  // The twist is brought into one turn by adding whole turns: -450 degrees, for example, would
  // become -450 + 720 = 270.
  EXPECT_EQ(*d.named_views, views);
  // Each entry is a name, an origin and the X and Y axes. The axes are perpendicular unit vectors,
  // for Tilted 0.6 × -0.8 + 0.8 × 0.6 = 0, so the Z axis follows from them.
  EXPECT_EQ(*d.ucs_list, (std::vector<doc::Ucs>{{"Tilted", {1, 2, 3}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}},
                                                 {"Side", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
