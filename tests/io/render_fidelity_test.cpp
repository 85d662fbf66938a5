// Pictures of files written by another program: each entity of a small
// fixture is drawn where the independent reader that wrote it says it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "doc/hatch.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "io/io.hpp"
#include "render/space.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KAVREL_TEST_DATA_DIR) / "render_dxf";

struct Box {
  double x0, y0, x1, y1;
};

// The "layer min_x min_y max_x max_y" lines of a fixture's extents file.
std::map<std::string, Box> expected_boxes(const fs::path& path) {
  std::map<std::string, Box> out;
  const auto text = read_text_file_limited(path, 1 << 20);
  if (!text) return out;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name;
    Box b{};
    f >> name >> b.x0 >> b.y0 >> b.x1 >> b.y1;
    out[name] = b;
  }
  return out;
}

// Every planar kind with an extrusion, pointing down and tilted: the drawn
// extents match the writer's world extents (flattening aside).
TEST(RenderFidelity, ObjectCoordinateSystemsOfEveryPlanarKind) {
  const auto d = read_file(kData / "ocs_kinds.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  const auto boxes = expected_boxes(kData / "ocs_kinds.txt");
  ASSERT_GE(boxes.size(), 18u);
  std::size_t seen = 0;
  for (const auto& e : d->model->iter()) {
    const auto it = boxes.find(e->common.layer);
    if (it == boxes.end()) continue;
    ++seen;
    const render::DisplayList list = render::build_entity(*d, *e, render::BuildOptions{});
    const Box& want = it->second;
    const geom::Bounds2& got = list.extents;
    const double tol = 0.02;
    EXPECT_NEAR(got.min.x, want.x0, tol) << it->first;
    EXPECT_NEAR(got.min.y, want.y0, tol) << it->first;
    EXPECT_NEAR(got.max.x, want.x1, tol) << it->first;
    EXPECT_NEAR(got.max.y, want.y1, tol) << it->first;
  }
  EXPECT_EQ(seen, boxes.size());
}

// Every vertex a display list holds.
std::vector<geom::Vec2> drawn_points(const render::DisplayList& list) {
  std::vector<geom::Vec2> out(list.points.begin(), list.points.end());
  out.insert(out.end(), list.tri_points.begin(), list.tri_points.end());
  return out;
}

struct TextFrame {
  geom::Vec2 origin, x, y;
};

// The "mtext layer ox oy xx xy yx yy" lines of the text fixture: the plan of
// each text's own axes.
std::map<std::string, TextFrame> text_frames(const fs::path& path) {
  std::map<std::string, TextFrame> out;
  const auto text = read_text_file_limited(path, 1 << 20);
  if (!text) return out;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag, name;
    TextFrame t{};
    f >> tag >> name;
    if (tag != "mtext") continue;
    f >> t.origin.x >> t.origin.y >> t.x.x >> t.x.y >> t.y.x >> t.y.y;
    out[name] = t;
  }
  return out;
}

// MTEXT in a tilted plane, leaning up or down: drawn as the same text laid
// out flat at the origin and carried along the plan of the text's own axes
// (as the independent reader works them out).
TEST(RenderFidelity, TiltedMTextLiesInItsPlane) {
  const auto d = read_file(kData / "ocs_text.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  const auto frames = text_frames(kData / "ocs_text.txt");
  ASSERT_EQ(frames.size(), 2u);
  std::size_t seen = 0;
  for (const auto& e : d->model->iter()) {
    const auto it = frames.find(e->common.layer);
    if (it == frames.end() || !e->kind.get_if<doc::MText>()) continue;
    ++seen;
    doc::Entity flat = *e;
    flat.common.set_extrusion({0, 0, 1});
    doc::MText& m = *flat.kind.get_if<doc::MText>();
    m.insert = {};
    m.rotation = 0;
    m.attach = 1;  // as written
    const TextFrame& f = it->second;
    geom::Bounds2 want = geom::Bounds2::empty();
    for (const geom::Vec2 p : drawn_points(render::build_entity(*d, flat, render::BuildOptions{}))) {
      want.extend(f.origin + f.x * p.x + f.y * p.y);
    }
    ASSERT_TRUE(want.is_valid()) << it->first;
    const geom::Bounds2 got = render::build_entity(*d, *e, render::BuildOptions{}).extents;
    const double tol = 1e-4;  // the frame is written to six places
    EXPECT_NEAR(got.min.x, want.min.x, tol) << it->first;
    EXPECT_NEAR(got.min.y, want.min.y, tol) << it->first;
    EXPECT_NEAR(got.max.x, want.max.x, tol) << it->first;
    EXPECT_NEAR(got.max.y, want.max.y, tol) << it->first;
  }
  EXPECT_EQ(seen, frames.size());
}

// A dimension drawn in a tilted user system (its picture block in world
// coordinates, its text in the dimension's plane) and a table in a tilted
// plane (its corner and cells in its own plane) land where the independent
// reader puts them.
TEST(RenderFidelity, TiltedDimensionsAndTablesLieInTheirPlanes) {
  const auto d = read_file(kData / "ocs_text.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  const auto boxes = expected_boxes(kData / "ocs_text.txt");
  render::BuildOptions lines_only;
  lines_only.text = false;
  std::size_t dims = 0;
  for (const auto& e : d->model->iter()) {
    if (!e->kind.get_if<doc::Dimension>()) continue;
    ++dims;
    const Box& want = boxes.at("dim_tilt");
    const geom::Bounds2 got = render::build_entity(*d, *e, lines_only).extents;
    EXPECT_NEAR(got.min.x, want.x0, 0.02);
    EXPECT_NEAR(got.min.y, want.y0, 0.02);
    EXPECT_NEAR(got.max.x, want.x1, 0.02);
    EXPECT_NEAR(got.max.y, want.y1, 0.02);
  }
  EXPECT_EQ(dims, 1u);

  doc::Table t;
  t.insert = {40, 60, 1.5};
  t.col_widths = {12, 8};
  t.row_heights = {3, 5};
  t.cells.assign(2, std::vector<doc::TableCell>(2));
  t.cells[1][1].text = "x";
  doc::Entity e;
  e.kind = t;
  e.common.set_extrusion(geom::Vec3{0.35, -0.25, 0.9}.unit());
  const Box& want = boxes.at("table_tilt");
  const geom::Bounds2 got = render::build_entity(*d, e, lines_only).extents;
  EXPECT_NEAR(got.min.x, want.x0, 1e-3);
  EXPECT_NEAR(got.min.y, want.y0, 1e-3);
  EXPECT_NEAR(got.max.x, want.x1, 1e-3);
  EXPECT_NEAR(got.max.y, want.y1, 1e-3);
}

// The drawn pieces of each hatch of the model space, by layer.
std::map<std::string, std::size_t> hatch_pieces(const doc::Drawing& d) {
  std::map<std::string, std::size_t> out;
  for (const auto& e : d.model->iter()) {
    if (!e->kind.get_if<doc::Hatch>()) continue;
    out[e->common.layer] = render::build_entity(d, *e, render::BuildOptions{}).prims.size();
  }
  return out;
}

// A metric drawing's ANSI33 stores its lines in millimetres at scale 1: they
// are drawn as stored (as the inch lines at scale 25.4 draw), not replaced by
// the built-in inch lines, which would be 25.4 times too dense. Saving keeps
// them.
TEST(RenderFidelity, HatchesDrawTheirStoredPatternLines) {
  const auto d = read_file(kData / "hatch_metric.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  const auto pieces = hatch_pieces(*d);
  ASSERT_EQ(pieces.size(), 2u);
  const std::size_t metric = pieces.at("metric"), inch = pieces.at("inch_scaled");
  // 100 x 100 at 6.35 mm spacing: some 22 solid lines and 30 dashes on each
  // of 22 dashed ones; the inch lines at scale 1 would give hundreds of each.
  EXPECT_GT(metric, 300u);
  EXPECT_LT(metric, 1200u);
  EXPECT_NEAR(static_cast<double>(metric), static_cast<double>(inch), 0.02 * static_cast<double>(inch));

  const auto saved = write_with(*d, "x.dxf", SaveAs{});
  ASSERT_TRUE(saved.has_value()) << saved.error().display();
  const auto again = read(*saved, "x.dxf");
  ASSERT_TRUE(again.has_value()) << again.error().display();
  // Numbers written and read back may move a dash across the boundary.
  for (const auto& [layer, n] : hatch_pieces(*again)) {
    EXPECT_NEAR(static_cast<double>(n), static_cast<double>(pieces.at(layer)), 0.01 * static_cast<double>(n)) << layer;
  }
}

fs::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return fs::path(env) / "dxf";
  return fs::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// A solid hatch bounded by lines, an arc, an elliptic arc and a spline: its
// elliptic edge stores the angles of its ends, so the fill meets the lines
// beside it and fills what the boundary objects outline (the extents
// python3-ezdxf gives), with no sliver or seam where the edges join.
TEST(RenderFidelity, CurvedHatchBoundariesMeetTheirNeighbours) {
  const auto d = read_file(corpus_dir() / "e-hatches_2.dxf");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  const auto e = d->entity(doc::Handle{0x233});
  ASSERT_TRUE(e);
  const doc::Hatch* h = e->kind.get_if<doc::Hatch>();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->loops.size(), 1u);
  const auto& v = h->loops[0].vertices;
  // The line edges beside the elliptic arc end and start at these points;
  // the arc runs between them above the lines, without a jump.
  const auto at = [&](geom::Vec2 p) {
    return std::find_if(v.begin(), v.end(), [&](const geom::PolyVertex& q) { return q.p.dist(p) < 1e-6; });
  };
  const auto from = at({61.49705431814723, 38.81021154906707});
  const auto to = at({47.21845383585098, 38.81021154906707});
  ASSERT_TRUE(from != v.end() && to != v.end() && from < to);
  ASSERT_GT(to - from, 8);
  for (auto it = from + 1; it != to; ++it) {
    EXPECT_GE(it->p.y, 38.81021154906707 - 1e-6);
    EXPECT_LT(it->p.dist((it - 1)->p), 2.0) << "a jump in the boundary";
  }
  const geom::Bounds2 box = render::build_entity(*d, *e, render::BuildOptions{}).extents;
  EXPECT_NEAR(box.min.x, 15.9462, 0.01);
  EXPECT_NEAR(box.min.y, 13.0695, 0.01);
  EXPECT_NEAR(box.max.x, 70.7959, 0.01);
  EXPECT_NEAR(box.max.y, 43.9709, 0.01);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
