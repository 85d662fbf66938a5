// A large model space is built on several threads over runs of entities and
// joined in draw order: the list must be the very one a single walk makes,
// whatever the drawing holds, and where a limit cuts the picture too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "base/file_io.hpp"
#include "render/space.hpp"
#include "scene.hpp"
#include "support/paths.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// The list one walk makes, and the list of pieces of one or a few entities.
DisplayList build_with(const doc::Drawing& d, BuildOptions o, bool parallel) {
  o.parallel_from = parallel ? 1 : std::numeric_limits<std::uint64_t>::max();
  DisplayList l;
  build_space(l, d, doc::Space::model(), o, /*plot=*/false);
  return l;
}

void expect_same(const DisplayList& a, const DisplayList& b, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(a.prims.size(), b.prims.size());
  for (std::size_t i = 0; i < a.prims.size(); ++i) {
    const DPrim &p = a.prims[i], &q = b.prims[i];
    ASSERT_TRUE(p.owner == q.owner && p.width == q.width && p.start == q.start && p.count == q.count &&
                p.rgb == q.rgb && p.kind == q.kind && p.contrast == q.contrast)
        << "primitive " << i;
  }
  EXPECT_TRUE(a.points == b.points);
  EXPECT_TRUE(a.tri_points == b.tri_points);
  std::vector<Vec2> a_scratch, b_scratch;
  for (std::size_t i = 0; i < a.prims.size(); ++i) {
    if (a.prims[i].kind != PrimKind::Glyph) continue;
    const auto p = a.corners(a.prims[i], a_scratch), q = b.corners(b.prims[i], b_scratch);
    ASSERT_TRUE(std::equal(p.begin(), p.end(), q.begin(), q.end())) << "glyph " << i;
  }
  EXPECT_EQ(a.glyph_corners, b.glyph_corners);
  EXPECT_EQ(a.extents.min, b.extents.min);
  EXPECT_EQ(a.extents.max, b.extents.max);
  EXPECT_EQ(a.expanded, b.expanded);
  EXPECT_EQ(a.truncated, b.truncated);
  EXPECT_EQ(a.omitted_copies, b.omitted_copies);
}

test::Scene scene(const std::string& text) {
  auto s = test::parse_scene(text);
  EXPECT_TRUE(s) << s.error();
  return s ? std::move(*s) : test::Scene{};
}

// Every kind of the golden scenes, each model-space screen build of them.
TEST(ParallelBuild, EveryGoldenSceneGivesTheSameList) {
  const fs::path root = fs::path(KAVREL_TEST_DATA_DIR) / "render";
  std::size_t builds = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    const auto text = read_text_file_limited(entry.path() / "scene.txt", 1 << 20);
    if (!text) continue;
    const test::Scene s = scene(*text);
    for (const test::BuildRequest& r : s.builds) {
      if (!r.space.is_model() || r.plot || r.options.plot_styles) continue;
      const doc::Drawing& d = r.drawing ? *r.drawing : s.drawing;
      expect_same(build_with(d, r.options, false), build_with(d, r.options, true),
                  entry.path().filename().string() + " " + r.label);
      ++builds;
    }
  }
  EXPECT_GT(builds, 20u);
}

// A few thousand entities of the kinds large drawings hold: block references
// sharing a block at a few scales (one cached block list per scale, kept by
// whichever piece meets it first), texts, hatches, dashed lines, arrays.
std::string mixed_scene(int count) {
  std::string t =
      "layer A color=1\nlayer B color=3 lt=Dash\nlinetype Dash 2 -1\n"
      "block P\nline -2,-2 2,-2\nline 2,-2 2,2\ncircle 0,0 1.5\nattdef -2,2.4 0.8 NO\nend\n";
  for (int i = 0; i < count; ++i) {
    const std::string x = std::to_string((i * 37) % 500), y = std::to_string((i * 53) % 300);
    const std::string layer = i % 3 == 0 ? " layer=A" : i % 3 == 1 ? " layer=B" : "";
    switch (i % 8) {
      case 0: t += "line " + x + "," + y + " " + std::to_string((i * 37) % 500 + 7) + "," + y + layer + "\n"; break;
      case 1: t += "circle " + x + "," + y + " " + std::to_string(1 + i % 5) + layer + "\n"; break;
      case 2: t += "arc " + x + "," + y + " 3 " + std::to_string(i % 360) + " 200" + layer + "\n"; break;
      case 3: t += "text " + x + "," + y + " 2.5 \"Room " + std::to_string(i) + "\"" + layer + "\n"; break;
      case 4: t += "insert P " + x + "," + y + " scale=" + std::to_string(1 + i % 3) + "," + std::to_string(1 + i % 3) + layer + "\n"; break;
      case 5: t += "lwpoly " + x + "," + y + " " + x + "," + std::to_string((i * 53) % 300 + 4) + ",0.5 " +
                   std::to_string((i * 37) % 500 + 5) + "," + y + layer + "\n"; break;
      case 6: t += "hatch " + x + "," + y + " " + std::to_string((i * 37) % 500 + 4) + "," + y + " " + x + "," +
                   std::to_string((i * 53) % 300 + 4) + (i % 16 == 6 ? " pattern=ANSI31 scale=0.5" : "") + "\n"; break;
      default: t += i % 64 == 7 ? "insert P " + x + "," + y + " cols=30 rows=20 dx=5 dy=5\n" : "point " + x + "," + y + "\n";
    }
  }
  return t;
}

TEST(ParallelBuild, AMixedDrawingGivesTheSameListAtEveryDetail) {
  const test::Scene s = scene(mixed_scene(3000));
  for (const double tolerance : {0.001, 0.5, 16.0}) {
    BuildOptions o;
    o.tolerance = tolerance;
    o.min_pattern = tolerance * 2;
    o.lineweights = tolerance > 1;
    const DisplayList one = build_with(s.drawing, o, false);
    ASSERT_GT(one.prims.size(), 3000u);
    ASSERT_GT(one.expanded, 0u);
    expect_same(one, build_with(s.drawing, o, true), "tolerance " + std::to_string(tolerance));
  }
}

// Where a limit cuts the picture, what is cut must not depend on how the
// work was split: one walk's vertex budget and expansion limit decide.
TEST(ParallelBuild, LimitsCutTheListWhereOneWalkWould) {
  const test::Scene s = scene(mixed_scene(2000));
  const DisplayList whole = build_with(s.drawing, BuildOptions{}, false);
  ASSERT_FALSE(whole.truncated);
  const std::uint64_t vertices = whole.vertex_count();
  for (const std::uint64_t budget : {vertices, vertices - 1, vertices / 2, vertices / 50}) {
    BuildOptions o;
    o.vertex_budget = budget;
    const DisplayList one = build_with(s.drawing, o, false);
    EXPECT_EQ(one.truncated, budget < vertices);
    expect_same(one, build_with(s.drawing, o, true), "budget " + std::to_string(budget));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
