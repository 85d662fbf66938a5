// The GPU mesh patched after a patch of its list: for each of a table of
// edits (the first or last entity, one in the middle, erased, added, grown
// past its run of thin lines), the streams, tables and line table of the
// patched mesh are those of a mesh built whole from the patched list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "geom/mat.hpp"
#include "render/patch.hpp"
#include "render/space.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/paint.hpp"
#include "ui/gpu/canvas_gpu.hpp"
#include "ui/gpu/mesh.hpp"

namespace kavrel::ui::gpu {
namespace {
namespace KAVREL_UNITY_ID {

using render::DisplayList;

render::BuildOptions options(double tolerance) {
  render::BuildOptions o;
  o.tolerance = tolerance;
  o.min_pattern = 0.02;
  o.point_height = 10;
  o.text = true;
  o.fill = true;
  o.lineweights = true;
  o.parallel_from = UINT64_MAX;
  return o;
}

doc::EntityKind shape(std::mt19937& rng, int i) {
  std::uniform_real_distribution<double> at(-400, 400);
  const double x = at(rng), y = at(rng);
  switch (i % 7) {
    case 0: return doc::Line{{x, y, 0}, {x + 7, y + 3, 0}};
    case 1: return doc::Circle{{x, y, 0}, 6.0 + 2 * (i % 5)};
    case 2: return doc::Arc{{x, y, 0}, 5, 0.3, 2.4};
    case 3: {
      doc::LwPolyline pl;
      pl.vertices = {{{x, y}}, {{x + 4, y + 1}, 0.5}, {{x + 6, y + 5}}};
      if (i % 3 == 0) pl.const_width = 0.4;
      return pl;
    }
    case 4: {
      doc::Text t;
      t.insert = {x, y, 0};
      t.height = 1.5;
      t.value = "Ab " + std::to_string(i);
      return t;
    }
    case 5: return doc::Wipeout{{{x, y}, {x + 3, y}, {x + 3, y + 2}, {x, y + 2}}};
    default: return doc::Point{{x, y, 0}};
  }
}

// Enough entities for several chunks of the store and several runs of thin
// lines; some of them with a lineweight (wide when lineweights are shown).
doc::Drawing drawing() {
  std::mt19937 rng(160);
  doc::Drawing d = doc::Drawing::new_metric();
  for (int i = 0; i < 3000; ++i) {
    doc::Common c;
    if (i % 4 == 0) c.lineweight = doc::Lineweight::mm100(50);
    EXPECT_TRUE(d.add(doc::Space::model(), c, shape(rng, i)));
  }
  return d;
}

DisplayList whole(const doc::Drawing& d, double tolerance) {
  DisplayList l;
  render::build_space(l, d, doc::Space::model(), options(tolerance), /*plot=*/false);
  return l;
}

// Compared as bytes: test code is built without optimization, and the
// streams' element-by-element comparison took seconds.
template <class V>
bool same_bytes(const V& a, const V& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

void expect_same(const MeshData& patched, const MeshData& built, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(same_bytes(patched.line_vertices, built.line_vertices));
  EXPECT_TRUE(same_bytes(patched.line_indices, built.line_indices));
  EXPECT_EQ(patched.line_runs, built.line_runs);
  EXPECT_TRUE(same_bytes(patched.fills, built.fills));
  EXPECT_TRUE(same_bytes(patched.quads, built.quads));
  EXPECT_EQ(patched.marks, built.marks);
  ASSERT_TRUE(patched.lines && built.lines);
  EXPECT_EQ(patched.lines->first, built.lines->first);
  const MeshShape &a = patched.lines->shape, &b = built.lines->shape;
  EXPECT_EQ(a.line_vertices, b.line_vertices);
  EXPECT_EQ(a.line_indices, b.line_indices);
  EXPECT_EQ(a.fills, b.fills);
  EXPECT_EQ(a.quads, b.quads);
  EXPECT_EQ(a.line_runs, b.line_runs);
  EXPECT_EQ(a.marks, b.marks);
}

void move(doc::Drawing& d, std::size_t at) {
  doc::Entity e = *d.entity(d.model->handles().at(at));
  e.kind.transform(geom::Mat3::translate(3, -2));
  ASSERT_TRUE(d.space_mut(doc::Space::model())->replace(std::move(e)));
}

// The entity at `at` replaced by a circle drawn with more vertices than it
// had: every thin line after it moves on by as many.
void grow(doc::Drawing& d, std::size_t at) {
  doc::Entity e = *d.entity(d.model->handles().at(at));
  e.kind = doc::Circle{{0, 0, 0}, 300};
  ASSERT_TRUE(d.space_mut(doc::Space::model())->replace(std::move(e)));
}

TEST(MeshPatch, APatchedMeshIsTheMeshOfAWholeBuild) {
  const doc::Drawing base = drawing();
  const std::size_t n = base.model->size();
  const auto erase = [](doc::Drawing& d, std::size_t at) { (void)d.remove_entity(d.model->handles().at(at)); };
  struct Case {
    const char* what;
    std::function<void(doc::Drawing&)> edit;
    bool narrow;  // one entity changed
  } const cases[] = {
      {"the first entity moved", [&](doc::Drawing& d) { move(d, 0); }, true},
      {"the last entity moved", [&](doc::Drawing& d) { move(d, n - 1); }, true},
      {"an entity in the middle moved", [&](doc::Drawing& d) { move(d, n / 2); }, true},
      {"a text moved", [&](doc::Drawing& d) { move(d, 1404); }, true},
      {"a wipeout moved", [&](doc::Drawing& d) { move(d, 1405); }, true},
      {"an entity in the middle erased", [&](doc::Drawing& d) { erase(d, n / 2 + 1); }, true},
      {"the first entity erased", [&](doc::Drawing& d) { erase(d, 0); }, true},
      {"an entity added", [](doc::Drawing& d) {
         ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Circle{{1, 2, 0}, 5}));
       }, true},
      {"an entity in the middle grown", [&](doc::Drawing& d) { grow(d, n / 3); }, false},
      {"entities far apart moved and erased", [&](doc::Drawing& d) {
         move(d, 10);
         erase(d, n - 20);
       }, false},
  };
  for (const double tolerance : {0.01, 0.03}) {
    const DisplayList before = whole(base, tolerance);
    for (const Wide wide : {Wide::Off, Wide::On}) {
      const MeshData built = build_mesh(before, {0x22, 0x28, 0x2f}, wide, {3, 4}, SIZE_MAX, {}, tolerance);
      ASSERT_GT(built.line_runs.size(), 2u) << "several runs of thin lines";
      ASSERT_FALSE(built.marks.empty());
      ASSERT_FALSE(built.fills.empty());
      if (wide == Wide::On) {
        ASSERT_FALSE(built.quads.empty());
      }
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (wide == Wide::On ? ", wide" : "") +
                     (tolerance > 0.01 ? ", thinned more" : ""));
        doc::Drawing after = base;
        c.edit(after);
        DisplayList list = before;
        const render::Patched p = render::patch_model_list(list, base, after, options(tolerance), 1000);
        ASSERT_TRUE(p);
        const auto edit = patch_mesh(*built.lines, list, p.first, p.was, p.now);
        ASSERT_TRUE(edit);
        MeshData patched = build_mesh(before, {0x22, 0x28, 0x2f}, wide, {3, 4}, SIZE_MAX, {}, tolerance);
        apply_edit(patched, *edit);
        expect_same(patched, build_mesh(list, {0x22, 0x28, 0x2f}, wide, {3, 4}, SIZE_MAX, {}, tolerance), c.what);
        if (c.narrow) {
          EXPECT_LT(edit->line_vertices.bytes.size() + edit->fills.bytes.size() + edit->quads.bytes.size(),
                    (built.line_vertices.size() + built.fills.size() + built.quads.size()) / 50)
              << "only the changed primitives' vertices are written";
        }
      }
    }
  }
}

// Edits one after another: each patch starts from the shape the last one
// left, and the mesh stays the whole build's.
TEST(MeshPatch, PatchesInTurnStayTheMeshOfAWholeBuild) {
  doc::Drawing d = drawing();
  DisplayList list = whole(d, 0.05);
  MeshData mesh = build_mesh(list, {255, 255, 255}, Wide::On, {-7, 2}, 1, {}, 0.05);
  std::mt19937 rng(5);
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE("edit " + std::to_string(step));
    const doc::Drawing before = d;
    const std::size_t at = rng() % d.model->size();
    switch (step % 3) {
      case 0: move(d, at); break;
      case 1: grow(d, at); break;
      default: (void)d.remove_entity(d.model->handles().at(at)); break;
    }
    const render::Patched p = render::patch_model_list(list, before, d, options(0.05), 1000);
    ASSERT_TRUE(p);
    const auto edit = patch_mesh(*mesh.lines, list, p.first, p.was, p.now);
    ASSERT_TRUE(edit);
    apply_edit(mesh, *edit);
    expect_same(mesh, build_mesh(list, {255, 255, 255}, Wide::On, {-7, 2}, 1, {}, 0.05), "in turn");
  }
}

// The canvas patches the mesh it handed over after its list was patched,
// where it waits in the slot when no renderer took it; one someone else
// holds is left as it is and the mesh built whole.
TEST(MeshPatch, TheCanvasPatchesItsMeshAfterAListPatch) {
  engine::Session session;
  session.open_drawing(drawing(), "Patched", std::nullopt);
  canvas::CanvasState state;
  const canvas::ScreenView view = canvas::ScreenView::fit({{0, 0}, {800, 600}}, {0, 0}, 900);
  const auto slot_mesh = [&] {
    std::lock_guard lock(state.mesh_slot->mutex);
    return state.mesh_slot->mesh;
  };
  const auto built_whole = [&] {
    return build_mesh(*state.list, canvas::ink_ground(state), Wide::Off, state.mesh_origin, kMeshParallelFrom, {},
                      canvas::list_tolerance(state.list_stamp->zoom_level));
  };
  ASSERT_TRUE(canvas::refresh_list(session, state, view.scale));
  ASSERT_TRUE(refresh_mesh(state, view, Wide::Off));
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a mesh held elsewhere" : "a mesh nobody else holds");
    const std::shared_ptr<const MeshData> holder = held ? slot_mesh() : nullptr;
    auto w = session.doc_mut();
    ASSERT_TRUE(w);
    move(**w, 1700);
    const std::uint64_t generation = state.list_generation, patched = state.meshes_patched;
    ASSERT_TRUE(canvas::refresh_list(session, state, view.scale));
    ASSERT_EQ(state.list_generation, generation + 1);
    ASSERT_TRUE(state.list_edit) << "the list was patched";
    ASSERT_TRUE(refresh_mesh(state, view, Wide::Off));
    EXPECT_EQ(state.meshes_patched, patched + (held ? 0 : 1));
    expect_same(*slot_mesh(), built_whole(), "the slot's mesh");
    if (holder) {
      EXPECT_NE(holder.get(), slot_mesh().get());
    }
  }
}

// A line table of another list is refused, never patched wrong.
TEST(MeshPatch, AnotherListsTableIsRefused) {
  const doc::Drawing d = drawing();
  const DisplayList list = whole(d, 0);
  const MeshData mesh = build_mesh(list, {0, 0, 0}, Wide::Off, {0, 0});
  EXPECT_FALSE(patch_mesh(*mesh.lines, list, 0, 2, 1)) << "one primitive fewer than the table's";
  EXPECT_FALSE(patch_mesh(*mesh.lines, list, list.prims.size(), 0, 1)) << "a stretch past the end";
  EXPECT_TRUE(patch_mesh(*mesh.lines, list, 5, 3, 3)) << "the same list, a stretch redrawn";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::gpu
