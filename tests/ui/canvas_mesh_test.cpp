// The GPU mesh built from a display list: which stream each primitive goes
// to, widths, colours, marks, coordinates relative to the origin, and the
// origin and key that decide rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>

#include "doc/drawing.hpp"
#include "render/space.hpp"
#include "ui/canvas/paint.hpp"
#include "ui/gpu/canvas_gpu.hpp"
#include "ui/gpu/mesh.hpp"

namespace kavrel::ui::gpu {
namespace {
namespace KAVREL_UNITY_ID {

using render::DisplayList;
using render::DPrim;
using render::PrimKind;

void add(DisplayList& l, PrimKind kind, std::vector<geom::Vec2> pts, float width = 0, bool contrast = false) {
  DPrim p;
  p.kind = kind;
  p.rgb = {10, 20, 30};
  p.width = width;
  p.contrast = contrast;
  auto& arr = render::uses_tri_points(kind) ? l.tri_points : l.points;
  p.start = static_cast<std::uint32_t>(arr.size());
  p.count = static_cast<std::uint32_t>(pts.size());
  arr.insert(arr.end(), pts.begin(), pts.end());
  l.prims.push_back(p);
}

float f32(const Stream& b, std::size_t at) {
  float v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Counts {
  std::size_t lines, fills, quads, marks;
  bool operator==(const Counts&) const = default;
};

// Thin lines count by their indices, two a segment.
Counts counts(const MeshData& m) {
  return {m.line_indices.size(), m.fills.size() / kVertexBytes, m.quads.size() / kInstanceBytes, m.marks.size()};
}

bool same_lines(const MeshData& a, const MeshData& b) {
  return a.line_vertices == b.line_vertices && a.line_indices == b.line_indices && a.line_runs == b.line_runs;
}

// The thin segments as the GPU draws them from the mesh: each index run by
// run, counted from its run's first vertex, names a vertex's 12 bytes.
std::vector<std::array<std::uint8_t, 2 * kVertexBytes>> drawn_segments(const MeshData& m) {
  std::vector<std::array<std::uint8_t, 2 * kVertexBytes>> out;
  if (m.line_runs.empty()) return out;
  for (std::size_t k = 0; k + 1 < m.line_runs.size(); ++k) {
    for (std::size_t i = m.line_runs[k]; i + 1 < m.line_runs[k + 1]; i += 2) {
      std::array<std::uint8_t, 2 * kVertexBytes> seg{};
      for (std::size_t j = 0; j < 2; ++j) {
        const std::size_t v = k * kLineRun + m.line_indices[i + j];
        EXPECT_LE((v + 1) * kVertexBytes, m.line_vertices.size()) << "index " << i + j << " names no vertex";
        if ((v + 1) * kVertexBytes > m.line_vertices.size()) return out;
        std::copy_n(m.line_vertices.begin() + static_cast<std::ptrdiff_t>(v * kVertexBytes), kVertexBytes,
                    seg.begin() + static_cast<std::ptrdiff_t>(j * kVertexBytes));
      }
      out.push_back(seg);
    }
  }
  return out;
}

// The same segments written out as the list holds its thin polylines (no
// width, drawn thin whether lineweights show or not).
std::vector<std::array<std::uint8_t, 2 * kVertexBytes>> list_segments(const DisplayList& l, geom::Vec2 origin) {
  std::vector<std::array<std::uint8_t, 2 * kVertexBytes>> out;
  for (const DPrim& p : l.prims) {
    const auto pts = l.vertices(p);
    if (p.kind != PrimKind::Polyline || p.width > 0 || pts.size() < 2) continue;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
      std::array<std::uint8_t, 2 * kVertexBytes> seg{};
      for (std::size_t j = 0; j < 2; ++j) {
        const float xy[2] = {static_cast<float>(pts[k + j].x - origin.x), static_cast<float>(pts[k + j].y - origin.y)};
        std::memcpy(seg.data() + j * kVertexBytes, xy, 8);
        const std::uint8_t rgba[4] = {p.rgb.r, p.rgb.g, p.rgb.b, 255};
        std::memcpy(seg.data() + j * kVertexBytes + 8, rgba, 4);
      }
      out.push_back(seg);
    }
  }
  return out;
}

TEST(CanvasMesh, EachPrimitiveGoesToItsStream) {
  const color::Rgb back{0x22, 0x28, 0x2f};
  struct Case {
    const char* what;
    std::function<void(DisplayList&)> make;
    Wide wide;
    Counts want;
  } const cases[] = {
      {"empty", [](DisplayList&) {}, Wide::Off, {0, 0, 0, 0}},
      {"polyline of 3 points: 2 thin segments", [](DisplayList& l) { add(l, PrimKind::Polyline, {{0, 0}, {1, 0}, {1, 1}}); },
       Wide::Off, {4, 0, 0, 0}},
      {"one point draws nothing", [](DisplayList& l) { add(l, PrimKind::Polyline, {{0, 0}}); }, Wide::Off, {0, 0, 0, 0}},
      {"0.25 mm comes to 1 point: thin", [](DisplayList& l) { add(l, PrimKind::Polyline, {{0, 0}, {1, 0}}, 0.25f); },
       Wide::On, {2, 0, 0, 0}},
      {"0.30 mm is a quad", [](DisplayList& l) { add(l, PrimKind::Polyline, {{0, 0}, {1, 0}, {2, 0}}, 0.30f); },
       Wide::On, {0, 0, 2, 0}},
      {"lineweights off: thin", [](DisplayList& l) { add(l, PrimKind::Polyline, {{0, 0}, {1, 0}}, 5.0f); }, Wide::Off,
       {2, 0, 0, 0}},
      {"a point with several points is one square",
       [](DisplayList& l) { add(l, PrimKind::Point, {{1, 1}, {2, 2}}); }, Wide::Off, {0, 0, 1, 0}},
      {"seven triangle points are two triangles",
       [](DisplayList& l) { add(l, PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {5, 5}}); },
       Wide::Off, {0, 6, 0, 0}},
      {"a mask without points still starts a segment", [](DisplayList& l) { add(l, PrimKind::Mask, {}); }, Wide::Off,
       {0, 0, 0, 1}},
      {"rays and construction lines stay out",
       [](DisplayList& l) {
         add(l, PrimKind::Ray, {{0, 0}, {1, 0}});
         add(l, PrimKind::XLine, {{0, 0}, {0, 1}});
       },
       Wide::Off, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DisplayList l;
    c.make(l);
    EXPECT_EQ(counts(build_mesh(l, back, c.wide, {0, 0})), c.want) << c.what;
  }
}

TEST(CanvasMesh, OutOfRangePrimitivesReadNothing) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {1, 0}});
  l.prims[0].count = 50;  // runs past the array
  DPrim far = l.prims[0];
  far.start = 0xFFFFFFF0u;
  far.count = 0x20;  // its end does not fit in 32 bits
  l.prims.push_back(far);
  EXPECT_EQ(counts(build_mesh(l, {0, 0, 0}, Wide::Off, {0, 0})), (Counts{0, 0, 0, 0}));
}

TEST(CanvasMesh, MarksCountTheStreamsWhereAMaskBegins) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {1, 0}, {2, 0}});
  add(l, PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}});
  add(l, PrimKind::Point, {{3, 3}});
  add(l, PrimKind::Mask, {{0, 0}, {1, 0}, {0, 1}});
  add(l, PrimKind::Polyline, {{0, 0}, {1, 0}});
  const MeshData m = build_mesh(l, {200, 100, 50}, Wide::Off, {0, 0});
  ASSERT_EQ(m.marks.size(), 1u);
  EXPECT_EQ(m.marks[0], (std::array<std::uint32_t, 3>{3, 4, 1}));
  // The mask's vertices take the background colour.
  EXPECT_EQ(m.fills[3 * kVertexBytes + 8], 200);
  EXPECT_EQ(m.fills[3 * kVertexBytes + 9], 100);
  EXPECT_EQ(m.fills[3 * kVertexBytes + 10], 50);
  EXPECT_EQ(m.fills[3 * kVertexBytes + 11], 255);
}

// The indices thin_points() keeps.
std::vector<std::size_t> kept(const std::vector<geom::Vec2>& pts, double tolerance) {
  std::vector<std::size_t> out;
  thin_points(pts, tolerance, [&](std::size_t k) { out.push_back(k); });
  return out;
}

TEST(CanvasMesh, ThinPolylinesKeepThePointsTheToleranceShows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<geom::Vec2> pts;
    double tolerance;
    std::vector<std::size_t> want;
  } const cases[] = {
      {"no tolerance: every point", {{0, 0}, {0.1, 0}, {0.2, 0}}, 0, {0, 1, 2}},
      {"two points stay two, however near", {{0, 0}, {0.01, 0}}, 0.5, {0, 1}},
      {"points near the one kept before go", {{0, 0}, {0.1, 0}, {0.2, 0}, {2, 0}, {2.05, 0}, {4, 0}}, 0.5, {0, 3, 5}},
      {"the last point stays, however near", {{0, 0}, {2, 0}, {2.1, 0}}, 0.5, {0, 1, 2}},
      {"exactly the tolerance away is near", {{0, 0}, {0.3, 0.4}, {3, 0}}, 0.5, {0, 2}},
      {"a little more is kept", {{0, 0}, {0.3, 0.40001}, {3, 0}}, 0.5, {0, 1, 2}},
      {"all near the first, the end far: one segment to it", {{0, 0}, {0.1, 0.1}, {3, 0}}, 0.5, {0, 2}},
      {"a small closed box: across to its far corner",
       {{0, 0}, {0.2, 0}, {0.2, 0.2}, {0, 0.2}, {0, 0}},
       0.5,
       {0, 2}},
      {"a speck's far point, the first of equals", {{0, 0}, {0.2, 0}, {-0.2, 0}, {0, 0}}, 0.5, {0, 1}},
      {"a point that is not finite is kept", {{0, 0}, {nan, 0}, {0.1, 0}, {5, 0}}, 0.5, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(kept(c.pts, c.tolerance), c.want) << c.what;
}

// Distance from q to the polyline through `path`.
double distance_to(geom::Vec2 q, const std::vector<geom::Vec2>& path) {
  double best = INFINITY;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    const geom::Vec2 a = path[k], d = path[k + 1] - a;
    const double len2 = d.dot(d);
    const double t = len2 > 0 ? std::clamp((q - a).dot(d) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, (q - (a + d * t)).length());
  }
  return best;
}

// Random walks of steps from far under the tolerance to far over it: every
// point left out lies within the tolerance of the path drawn, and the path
// starts where the polyline does (and ends where it does unless it is a
// speck); the mesh holds just those points, the same in parts.
TEST(CanvasMesh, EveryPointLeftOutLiesWithinTheToleranceOfThePathDrawn) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  const double tol = 0.5;
  DisplayList l;
  std::vector<std::vector<geom::Vec2>> walks;
  for (int w = 0; w < 4000; ++w) {
    const double step = std::ldexp(1.0, w % 8 - 5);  // 1/32 to 4 tolerances' worth
    std::vector<geom::Vec2> pts{{unit(rng) * 100, unit(rng) * 100}};
    const int n = 2 + w % 40;
    for (int k = 1; k < n; ++k) pts.push_back(pts.back() + geom::Vec2{unit(rng) * step, unit(rng) * step});
    if (w % 5 == 0) pts.push_back(pts.front());  // closed
    const std::vector<std::size_t> keep = kept(pts, tol);
    ASSERT_GE(keep.size(), 2u);
    EXPECT_EQ(keep.front(), 0u);
    std::vector<geom::Vec2> path;
    for (const std::size_t k : keep) path.push_back(pts[k]);
    const bool speck = std::all_of(pts.begin(), pts.end(), [&](geom::Vec2 q) { return (q - pts[0]).length() <= tol; });
    if (!speck) {
      EXPECT_EQ(keep.back(), pts.size() - 1);
    }
    for (const geom::Vec2 q : pts) ASSERT_LE(distance_to(q, path), tol * (1 + 1e-12)) << "walk " << w;
    add(l, PrimKind::Polyline, pts);
    walks.push_back(std::move(path));
  }
  const MeshData one = build_mesh(l, {0x22, 0x28, 0x2f}, Wide::Off, {0, 0}, SIZE_MAX, {}, tol);
  const MeshData parts = build_mesh(l, {0x22, 0x28, 0x2f}, Wide::Off, {0, 0}, 1, {}, tol);
  EXPECT_TRUE(same_lines(one, parts));
  // What the GPU draws is the kept paths' segments.
  DisplayList paths;
  for (const auto& p : walks) add(paths, PrimKind::Polyline, p);
  EXPECT_EQ(drawn_segments(one), list_segments(paths, {0, 0}));
  EXPECT_LT(one.line_indices.size(), build_mesh(l, {0x22, 0x28, 0x2f}, Wide::Off, {0, 0}).line_indices.size());
}

// n primitives of every stream, wide and thin, masks, and one out of range.
DisplayList mixed_list(int n) {
  DisplayList l;
  for (int i = 0; i < n; ++i) {
    const double x = i * 0.5;
    switch (i % 7) {
      case 0: add(l, PrimKind::Polyline, {{x, 0}, {x + 1, 0}, {x + 1, 1}}, (i % 3) * 0.5f, i % 2 == 0); break;
      case 1: add(l, PrimKind::Triangles, {{x, 0}, {x + 1, 0}, {x, 1}, {x, 2}, {x + 1, 2}, {x, 3}, {x, 4}}); break;
      case 2: add(l, PrimKind::Point, {{x, 5}}); break;
      case 3: add(l, PrimKind::Mask, {{x, 0}, {x + 1, 0}, {x, 1}}); break;
      case 4: add(l, PrimKind::XLine, {{x, 0}, {0, 1}}); break;
      case 5: add(l, PrimKind::Polyline, {{x, 0}}); break;
      default: add(l, PrimKind::Polyline, {{x, 0}, {x, 9}}, 1.0f); break;
    }
  }
  DPrim far = l.prims[0];
  far.start = 0xFFFFFFF0u;
  l.prims.insert(l.prims.begin() + static_cast<std::ptrdiff_t>(l.prims.size() / 2), far);
  return l;
}

// A large list is meshed in parts on several threads: the bytes, and where
// each mask restarts the draw order, must be those of one pass.
TEST(CanvasMesh, PartsOnSeveralThreadsMakeTheSameBytes) {
  const DisplayList l = mixed_list(2000);
  for (const Wide wide : {Wide::Off, Wide::On}) {
    const MeshData one = build_mesh(l, {0x22, 0x28, 0x2f}, wide, {3, 4}, SIZE_MAX);
    const MeshData parts = build_mesh(l, {0x22, 0x28, 0x2f}, wide, {3, 4}, 1);
    ASSERT_GT(one.marks.size(), 200u);
    EXPECT_TRUE(same_lines(one, parts));
    EXPECT_TRUE(one.fills == parts.fills);
    EXPECT_TRUE(one.quads == parts.quads);
    EXPECT_TRUE(one.marks == parts.marks);
    EXPECT_EQ(one.marks.back(), parts.marks.back());
  }
}

// A mesh written over the streams of one it replaces is the mesh made
// afresh, whatever the old one held (more, less, other bytes).
TEST(CanvasMesh, AMeshWrittenOverAnOldOnesStreamsIsTheSameBytes) {
  const DisplayList l = mixed_list(2000);
  const auto junk = [](MeshData m) {
    for (auto* stream : {&m.line_vertices, &m.fills, &m.quads}) std::fill(stream->begin(), stream->end(), std::uint8_t{0xAB});
    std::fill(m.line_indices.begin(), m.line_indices.end(), std::uint16_t{0xABAB});
    std::fill(m.line_runs.begin(), m.line_runs.end(), 0xABABABABu);
    std::fill(m.marks.begin(), m.marks.end(), std::array<std::uint32_t, 3>{7, 7, 7});
    return m;
  };
  const struct {
    const char* what;
    std::function<MeshData()> old;
  } cases[] = {
      {"none", [] { return MeshData{}; }},
      {"a larger one", [&] { return junk(build_mesh(mixed_list(5000), {1, 2, 3}, Wide::On, {0, 0})); }},
      {"a smaller one", [&] { return junk(build_mesh(mixed_list(40), {1, 2, 3}, Wide::On, {0, 0})); }},
  };
  for (const auto& c : cases) {
    for (const Wide wide : {Wide::Off, Wide::On}) {
      for (const std::size_t parallel_from : {SIZE_MAX, std::size_t{1}}) {
        const MeshData fresh = build_mesh(l, {0x22, 0x28, 0x2f}, wide, {3, 4}, parallel_from);
        const MeshData over = build_mesh(l, {0x22, 0x28, 0x2f}, wide, {3, 4}, parallel_from, c.old());
        ASSERT_FALSE(fresh.marks.empty());
        EXPECT_TRUE(same_lines(fresh, over)) << c.what;
        EXPECT_TRUE(fresh.fills == over.fills) << c.what;
        EXPECT_TRUE(fresh.quads == over.quads) << c.what;
        EXPECT_TRUE(fresh.marks == over.marks) << c.what;
      }
    }
  }
}

// A canvas that rebuilds its mesh before any renderer took the old one (no
// GPU, or two rebuilds in one frame) writes the new one over the old one's
// memory, which the process has backed already; a mesh someone still holds
// is left as it is.
TEST(CanvasMesh, ARebuiltMeshTakesTheMemoryOfOneNobodyHolds) {
  canvas::CanvasState state;
  state.list = mixed_list(3000);
  state.list_stamp = canvas::ListStamp{1, 1, 0, 0, 1, std::nullopt};
  const canvas::ScreenView view = canvas::ScreenView::fit({{0, 0}, {100, 100}}, {0, 0}, 10);
  const auto slot_mesh = [&] {
    std::lock_guard lock(state.mesh_slot->mutex);
    return state.mesh_slot->mesh;
  };
  const auto rebuild = [&] {
    ++state.list_generation;  // another list, as a regen makes
    return refresh_mesh(state, view, Wide::Off);
  };
  ASSERT_TRUE(rebuild());
  const std::uint8_t* first = slot_mesh()->line_vertices.data();
  ASSERT_TRUE(rebuild());
  const auto second = slot_mesh();
  EXPECT_EQ(second->line_vertices.data(), first) << "the unread mesh's memory is written over";
  const MeshData fresh = build_mesh(*state.list, canvas::ink_ground(state), Wide::Off, state.mesh_origin,
                                    kMeshParallelFrom, {}, canvas::list_tolerance(state.list_stamp->zoom_level));
  EXPECT_TRUE(same_lines(*second, fresh));
  EXPECT_TRUE(second->fills == fresh.fills);
  EXPECT_TRUE(second->quads == fresh.quads);
  // `second` is held here, as a renderer holds the mesh it uploads.
  ASSERT_TRUE(rebuild());
  EXPECT_NE(slot_mesh()->line_vertices.data(), second->line_vertices.data());
  EXPECT_TRUE(same_lines(*second, fresh)) << "a held mesh is not written over";
  EXPECT_TRUE(second->fills == fresh.fills);
}

// Outline text held as references to glyph meshes meshes to the very bytes
// its stored triangles do, turned or not, on one thread or several.
TEST(CanvasMesh, GlyphsByReferenceMakeTheBytesOfTheirTriangles) {
  doc::Drawing d = doc::Drawing::bare();
  doc::TextStyle style;
  style.name = "Notes";
  style.font = "DejaVuSans";
  d.text_styles.mut().push_back(style);
  for (int i = 0; i < 60; ++i) {
    doc::Text t;
    t.insert = {(i % 6) * 12.0, (i / 6) * 4.0, 0};
    t.height = 2.5;
    t.value = "Room " + std::to_string(i);
    t.style = "Notes";
    t.rotation = i * 0.3;
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t));
  }
  render::BuildOptions o;
  o.tolerance = 0.003;
  const auto build = [&](bool by_reference) {
    o.glyphs_by_reference = by_reference;
    DisplayList l;
    render::build_space(l, d, doc::Space::model(), o, /*plot=*/false);
    return l;
  };
  const DisplayList stored = build(false), held = build(true);
  ASSERT_TRUE(std::any_of(held.prims.begin(), held.prims.end(), [](const DPrim& p) {
    return p.kind == PrimKind::Glyph;
  })) << "DejaVu Sans is not installed";
  for (const std::size_t parallel_from : {SIZE_MAX, std::size_t{1}}) {
    const MeshData a = build_mesh(stored, {0x22, 0x28, 0x2f}, Wide::Off, {30, 20}, parallel_from);
    const MeshData b = build_mesh(held, {0x22, 0x28, 0x2f}, Wide::Off, {30, 20}, parallel_from);
    ASSERT_GT(a.fills.size(), 10'000u);
    EXPECT_TRUE(a.fills == b.fills);
    EXPECT_TRUE(same_lines(a, b));
    EXPECT_TRUE(a.quads == b.quads);
  }
}

// The canvas draws the mesh without blending: that is only the same
// picture while every colour is opaque.
TEST(CanvasMesh, EveryColourIsOpaque) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {1, 0}, {1, 1}});
  add(l, PrimKind::Polyline, {{0, 0}, {2, 2}}, 0, /*contrast=*/true);
  add(l, PrimKind::Polyline, {{0, 0}, {2, 2}, {3, 1}}, 1.0f);
  add(l, PrimKind::Triangles, {{0, 0}, {1, 0}, {0, 1}});
  add(l, PrimKind::Mask, {{0, 0}, {1, 0}, {0, 1}});
  add(l, PrimKind::Point, {{5, 5}});
  for (const color::Rgb back : {color::Rgb{0x22, 0x28, 0x2f}, color::Rgb{255, 255, 255}}) {
    const MeshData m = build_mesh(l, back, Wide::On, {0, 0});
    ASSERT_EQ(counts(m), (Counts{6, 6, 3, 1}));
    for (const auto* stream : {&m.line_vertices, &m.fills}) {
      for (std::size_t at = 11; at < stream->size(); at += kVertexBytes) EXPECT_EQ((*stream)[at], 255) << at;
    }
    for (std::size_t at = 19; at < m.quads.size(); at += kInstanceBytes) EXPECT_EQ(m.quads[at], 255) << at;
  }
}

TEST(CanvasMesh, CoordinatesAreRelativeToTheOriginAndInstancesCarryWidth) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{1e9 + 1.25, 2e9 - 0.5}, {1e9 + 3, 2e9}}, 5.0f);
  add(l, PrimKind::Polyline, {{1, 1}, {2, 2}}, 0, /*contrast=*/true);
  const MeshData m = build_mesh(l, {255, 255, 255}, Wide::On, {1e9, 2e9});
  ASSERT_EQ(m.quads.size(), kInstanceBytes);
  EXPECT_EQ(f32(m.quads, 0), 1.25f);
  EXPECT_EQ(f32(m.quads, 4), -0.5f);
  EXPECT_EQ(f32(m.quads, 8), 3.0f);
  EXPECT_EQ(f32(m.quads, 12), 0.0f);
  EXPECT_EQ(f32(m.quads, 20), 12.0f) << "5 mm is drawn 12 points wide";
  // The contrast ink is black on white.
  ASSERT_EQ(m.line_vertices.size(), 2 * kVertexBytes);
  EXPECT_EQ(f32(m.line_vertices, 0), -999999999.0f);
  EXPECT_EQ(m.line_vertices[8], 0);
  EXPECT_EQ(m.line_vertices[11], 255);
  EXPECT_EQ(std::vector<std::uint16_t>(m.line_indices.begin(), m.line_indices.end()), (std::vector<std::uint16_t>{0, 1}));
}

// Thin lines name their vertices by indices counted from their run's first
// vertex: however the polylines fall across the runs (one crossing several
// within itself, ends and starts on a run's first vertex), on one thread or
// several, the segments drawn are the list's, in its order.
TEST(CanvasMesh, ThinSegmentsNameTheirVerticesAcrossRuns) {
  const auto zigzag = [](DisplayList& l, std::size_t n, double y) {
    std::vector<geom::Vec2> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({static_cast<double>(i) * 0.25, y + static_cast<double>(i % 2)});
    add(l, PrimKind::Polyline, pts);
  };
  const struct {
    const char* what;
    std::function<void(DisplayList&)> make;
  } cases[] = {
      {"one polyline across two runs", [&](DisplayList& l) { zigzag(l, 2 * kLineRun + 3, 0); }},
      {"a polyline ending on a run's first vertex",
       [&](DisplayList& l) {
         zigzag(l, kLineRun + 1, 0);
         zigzag(l, 5, 2);
       }},
      {"a polyline starting on a run's first vertex",
       [&](DisplayList& l) {
         zigzag(l, kLineRun, 0);
         zigzag(l, 5, 2);
         add(l, PrimKind::Polyline, {{0, 0}, {1, 1}}, 0.5f);  // a quad between them
         zigzag(l, 7, 4);
       }},
      {"many short ones and other kinds between", [&](DisplayList& l) {
         for (std::size_t i = 0; i < 3 * kLineRun / 3; ++i) {
           zigzag(l, 3, static_cast<double>(i % 50));
           if (i % 1000 == 0) add(l, PrimKind::Mask, {{0, 0}, {1, 0}, {0, 1}});
         }
       }},
  };
  for (const auto& c : cases) {
    DisplayList l;
    c.make(l);
    const std::size_t vertices = [&] {
      std::size_t n = 0;
      for (const DPrim& p : l.prims) n += p.kind == PrimKind::Polyline && p.width == 0 && p.count >= 2 ? p.count : 0;
      return n;
    }();
    for (const std::size_t parallel_from : {SIZE_MAX, std::size_t{1}}) {
      const MeshData m = build_mesh(l, {0x22, 0x28, 0x2f}, Wide::On, {3, 4}, parallel_from);
      EXPECT_EQ(m.line_runs.size(), (vertices + kLineRun - 1) / kLineRun + 1) << c.what;
      EXPECT_TRUE(std::is_sorted(m.line_runs.begin(), m.line_runs.end())) << c.what;
      EXPECT_EQ(m.line_runs.back(), m.line_indices.size()) << c.what;
      EXPECT_TRUE(drawn_segments(m) == list_segments(l, {3, 4})) << c.what;
    }
  }
}

TEST(CanvasMesh, OriginIsTheMiddleOfTheExtentsOrFollowsTheViewFarAway) {
  geom::Bounds2 small;
  small.extend({-10, 0});
  small.extend({30, 8});
  EXPECT_EQ(mesh_origin(small, 5, {100, 100}), (geom::Vec2{10, 4}));
  EXPECT_EQ(mesh_origin(geom::Bounds2::empty(), 5, {100, 100}), (geom::Vec2{0, 0}));
  geom::Bounds2 huge;
  huge.extend({-1e7, -1e7});
  huge.extend({1e7, 1e7});
  // View height 1: snapped to multiples of 64, halves away from zero.
  EXPECT_EQ(mesh_origin(huge, 1, {100, -32}), (geom::Vec2{128, -64}));
  EXPECT_EQ(mesh_origin(huge, 1, {NAN, 0}), (geom::Vec2{0, 0})) << "a view centre that is not finite";
}

TEST(CanvasMesh, KeyChangesWithEveryInputAndOnlyThen) {
  const canvas::ListStamp s{1, 2, -3, 0, 77, std::nullopt};
  const std::uint64_t k = mesh_key(s, {1, 2}, {3, 4, 5}, Wide::Off);
  EXPECT_EQ(mesh_key(s, {1, 2}, {3, 4, 5}, Wide::Off), k);
  canvas::ListStamp s2 = s;
  s2.revision = 3;
  EXPECT_NE(mesh_key(s2, {1, 2}, {3, 4, 5}, Wide::Off), k);
  s2 = s;
  s2.zoom_level = -2;
  EXPECT_NE(mesh_key(s2, {1, 2}, {3, 4, 5}, Wide::Off), k);
  EXPECT_NE(mesh_key(s, {1, 2.5}, {3, 4, 5}, Wide::Off), k);
  EXPECT_NE(mesh_key(s, {1, 2}, {3, 4, 6}, Wide::Off), k);
  EXPECT_NE(mesh_key(s, {1, 2}, {3, 4, 5}, Wide::On), k);
  s2 = s;
  s2.layout = "Layout1";
  EXPECT_NE(mesh_key(s2, {1, 2}, {3, 4, 5}, Wide::Off), k) << "another tab, another mesh";
}

// On a layout's sheet the contrast ink (colour 7) and masks stand on the
// paper: black on the white sheet, as the plot draws them, not white.
TEST(CanvasMesh, ContrastInkOnALayoutIsMeasuredAgainstThePaper) {
  for (const bool sheet : {false, true}) {
    canvas::CanvasState state;
    DisplayList l;
    add(l, PrimKind::Polyline, {{0, 0}, {1, 0}}, 0, /*contrast=*/true);
    if (sheet) l.sheet = render::Sheet{{}, 10, 10, 25.4};
    state.list = l;
    state.list_stamp = canvas::ListStamp{1, 1, 0, 0, 1, std::nullopt};
    const canvas::ScreenView view = canvas::ScreenView::fit({{0, 0}, {100, 100}}, {0, 0}, 10);
    ASSERT_TRUE(refresh_mesh(state, view, Wide::Off));
    const auto mesh = state.mesh_slot->mesh;
    ASSERT_TRUE(mesh && mesh->line_vertices.size() >= kVertexBytes);
    const std::uint8_t want = sheet ? 0 : 255;
    EXPECT_EQ(mesh->line_vertices[8], want) << (sheet ? "sheet" : "model space");
    EXPECT_EQ(mesh->line_vertices[9], want);
    EXPECT_EQ(mesh->line_vertices[10], want);
  }
}

// The selection's outline: a strip per path whose vertices carry their
// distance along it (measured through the points the tolerance leaves
// out), a solid box per fill or text, points and unbounded lines left to
// the painter; and only the primitives asked for.
TEST(CanvasMesh, OutlineStripsCarryTheirDistanceAlongAndBoxesAreSolid) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{10, 0}, {13, 4}, {13, 4.001}, {13, 10}});  // 0: lengths 5, 0.001, 5.999
  add(l, PrimKind::Triangles, {{0, 0}, {4, 0}, {4, 2}});                  // 1
  add(l, PrimKind::Point, {{7, 7}});                                      // 2
  add(l, PrimKind::Ray, {{0, 0}, {1, 0}});                                // 3
  add(l, PrimKind::Polyline, {{50, 50}, {60, 50}});                       // 4: not asked for
  const std::uint32_t asked[] = {0, 1, 2, 3};
  const OutlineMesh o = build_outline(l, asked, /*origin=*/{10, 0}, /*tolerance=*/0.01);
  EXPECT_EQ(o.on_screen, (std::vector<std::uint32_t>{2, 3}));
  const auto vertex = [&](std::uint32_t k) {
    const std::size_t at = std::size_t{k} * kOutlineVertexBytes;
    return std::array<float, 3>{f32(o.vertices, at), f32(o.vertices, at + 4), f32(o.vertices, at + 8)};
  };
  // The path: (13, 4.001) lies within the tolerance of (13, 4) and is left
  // out, the distance to the last point still 11.
  ASSERT_EQ(o.indices.size(), 3u + 1 + 5 + 1);
  EXPECT_EQ(o.indices[3], kOutlineRestart);
  EXPECT_EQ(o.indices[9], kOutlineRestart);
  const std::array<float, 3> path[] = {{0, 0, 0}, {3, 4, 5}, {3, 10, 11}};
  for (std::uint32_t k = 0; k < 3; ++k) {
    const auto v = vertex(o.indices[k]);
    EXPECT_FLOAT_EQ(v[0], path[k][0]) << k;
    EXPECT_FLOAT_EQ(v[1], path[k][1]) << k;
    EXPECT_NEAR(v[2], path[k][2], 1e-5) << k;
  }
  // The fill's box, closed, relative to the origin, solid.
  const std::array<float, 2> box[] = {{-10, 0}, {-6, 0}, {-6, 2}, {-10, 2}, {-10, 0}};
  for (std::uint32_t k = 0; k < 5; ++k) {
    const auto v = vertex(o.indices[4 + k]);
    EXPECT_EQ(v[0], box[k][0]) << k;
    EXPECT_EQ(v[1], box[k][1]) << k;
    EXPECT_LT(v[2], 0) << "a box is solid";
  }
}

// With the mesh's line table a selected thin path is marked on the mesh's
// own vertices (its distances along, the rest below 0) and gets no strip;
// a wide one still does.
TEST(CanvasMesh, SelectedThinPathsAreMarkedOnTheMeshsOwnVertices) {
  DisplayList l;
  add(l, PrimKind::Polyline, {{0, 0}, {3, 4}, {3, 10}});       // 0: thin, 3 vertices
  add(l, PrimKind::Polyline, {{0, 0}, {0, 2}});                // 1: thin, not selected
  add(l, PrimKind::Polyline, {{5, 5}, {9, 5}}, /*width=*/1.0f);  // 2: wide
  add(l, PrimKind::Polyline, {{1, 1}, {1, 1.001}, {4, 5}});    // 3: thin, its middle point left out
  const MeshData m = build_mesh(l, {0, 0, 0}, Wide::On, {0, 0}, kMeshParallelFrom, {}, /*tolerance=*/0.01);
  ASSERT_TRUE(m.lines);
  EXPECT_EQ(m.lines->first, (std::vector<std::uint32_t>{0, 3, 5, 5, 7}));
  const std::uint32_t asked[] = {0, 2, 3};
  const OutlineMesh o = build_outline(l, asked, {0, 0}, 0.01, m.lines.get());
  ASSERT_EQ(o.line_along.size(), 7u);
  // Path 3 measured through the point the mesh left out.
  const std::vector<float> want{0, 5, 11, -1, -1, 0, static_cast<float>(0.001 + std::hypot(3.0, 3.999))};
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(o.line_along[k], want[k], 1e-5) << k;
  EXPECT_EQ(o.indices.size(), 3u) << "one strip, the wide path's two points and its restart";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::gpu
