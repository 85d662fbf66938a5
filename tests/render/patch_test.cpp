// A model-space list patched after each of a run of random edits (moves,
// layer changes, erasures, new entities, block references among them) is
// the list a build of the whole space makes; edits the patch cannot follow
// are refused, never patched wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geom/mat.hpp"
#include "render/patch.hpp"
#include "render/space.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

BuildOptions options() {
  BuildOptions o;
  o.tolerance = 0.01;
  o.min_pattern = 0.02;
  o.point_height = 10;
  o.text = true;
  o.fill = true;
  o.parallel_from = UINT64_MAX;
  return o;
}

DisplayList whole(const doc::Drawing& d) {
  DisplayList l;
  build_space(l, d, doc::Space::model(), options(), /*plot=*/false);
  return l;
}

// The same primitives in the same order, each drawing the same corners,
// whatever arrays hold them; extents that hold the whole build's.
void expect_same(const DisplayList& patched, const DisplayList& built, int step) {
  SCOPED_TRACE("after edit " + std::to_string(step));
  ASSERT_EQ(patched.prims.size(), built.prims.size());
  std::vector<Vec2> a_scratch, b_scratch;
  for (std::size_t i = 0; i < built.prims.size(); ++i) {
    const DPrim &p = patched.prims[i], &q = built.prims[i];
    ASSERT_TRUE(p.owner == q.owner && p.width == q.width && p.count == q.count && p.rgb == q.rgb &&
                p.kind == q.kind && p.contrast == q.contrast)
        << "primitive " << i;
    const auto a = patched.corners(p, a_scratch), b = built.corners(q, b_scratch);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "corners of primitive " << i;
  }
  EXPECT_EQ(patched.glyph_corners, built.glyph_corners);
  EXPECT_EQ(patched.truncated, built.truncated);
  if (built.extents.is_valid()) {
    EXPECT_TRUE(patched.extents.min.x <= built.extents.min.x && patched.extents.min.y <= built.extents.min.y &&
                patched.extents.max.x >= built.extents.max.x && patched.extents.max.y >= built.extents.max.y);
  }
}

doc::Text text(double x, double y, std::string value) {
  doc::Text t;
  t.insert = {x, y, 0};
  t.height = 1.5;
  t.value = std::move(value);
  return t;
}

doc::EntityKind shape(std::mt19937& rng) {
  std::uniform_real_distribution<double> at(-100, 100);
  const double x = at(rng), y = at(rng);
  switch (rng() % 6) {
    case 0: return doc::Line{{x, y, 0}, {x + 7, y + 3, 0}};
    case 1: return doc::Circle{{x, y, 0}, 4};
    case 2: return doc::Arc{{x, y, 0}, 5, 0.3, 2.4};
    case 3: {
      doc::LwPolyline pl;
      pl.vertices = {{{x, y}}, {{x + 4, y + 1}, 0.5}, {{x + 6, y + 5}}};
      return pl;
    }
    case 4: return text(x, y, "Ab 12");
    default: {
      doc::Insert in;
      in.block = "B";
      in.insert = {x, y, 0};
      in.rotation = 0.4;
      return in;
    }
  }
}

doc::Drawing start(std::mt19937& rng) {
  doc::Drawing d = doc::Drawing::new_metric();
  for (const char* name : {"A", "B"}) {
    doc::Layer l = doc::Layer::named(name);
    l.color = Color::from_index(name[0] == 'A' ? 1 : 3);
    d.layers.mut().push_back(l);
  }
  doc::Block b = doc::Block::named("B");
  for (doc::EntityKind k : {doc::EntityKind(doc::Line{{0, 0, 0}, {2, 0, 0}}), doc::EntityKind(doc::Circle{{1, 1, 0}, 1}),
                            doc::EntityKind(text(0, -2, "in"))}) {
    doc::Entity e;
    e.handle = d.take_handle().value();
    e.kind = std::move(k);
    b.entities.push(std::move(e));
  }
  d.blocks.mut().insert_or_assign("B", make_cow<doc::Block>(std::move(b)));
  // Enough entities for several chunks of the store.
  for (int i = 0; i < 3000; ++i) {
    doc::Common c;
    c.layer = i % 3 == 0 ? "A" : "0";
    EXPECT_TRUE(d.add(doc::Space::model(), c, shape(rng)));
  }
  return d;
}

TEST(PatchedList, RandomEditsGiveTheListOfAWholeBuild) {
  std::mt19937 rng(153);
  doc::Drawing d = start(rng);
  DisplayList list = whole(d);
  int patched = 0;
  for (int step = 0; step < 80; ++step) {
    const doc::Drawing before = d;
    std::vector<doc::Handle> handles = d.model->handles();
    const std::size_t edits = 1 + rng() % 4;
    for (std::size_t k = 0; k < edits && !handles.empty(); ++k) {
      const doc::Handle h = handles[rng() % handles.size()];
      switch (rng() % 4) {
        case 0: {  // moved
          doc::Entity e = *d.entity(h);
          e.kind.transform(geom::Mat3::translate(3, -2));
          ASSERT_TRUE(d.space_mut(doc::Space::model())->replace(std::move(e)));
          break;
        }
        case 1: {  // to another layer
          doc::Entity e = *d.entity(h);
          e.common.layer = e.common.layer == "B" ? "0" : "B";
          ASSERT_TRUE(d.space_mut(doc::Space::model())->replace(std::move(e)));
          break;
        }
        case 2:  // erased
          (void)d.remove_entity(h);
          std::erase(handles, h);
          break;
        default:  // drawn
          ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, shape(rng)));
          break;
      }
    }
    const auto p = patch_model_list(list, before, d, options(), 1000);
    ASSERT_TRUE(p) << "edit " << step << " of model-space entities alone is patched";
    ++patched;
    expect_same(list, whole(d), step);
  }
  EXPECT_EQ(patched, 80);
}

// Edits at the ends of the store's chunks, where the runs kept before and
// after the rewritten chunks meet: each is patched to the whole build's
// list. Every fifth entity draws nothing, so runs of no primitives lie on
// both sides of the edits.
TEST(PatchedList, EditsAtTheChunksEndsGiveTheListOfAWholeBuild) {
  constexpr std::size_t kFill = doc::EntityStore::kChunkFill;
  const auto make = [](std::size_t count) {
    std::mt19937 rng(11);
    doc::Drawing d = doc::Drawing::new_metric();
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, i % 5 == 4 ? doc::EntityKind(text(0, 0, "")) : shape(rng)));
    }
    return d;
  };
  const auto move = [](doc::Drawing& d, std::size_t at) {
    doc::Entity e = *d.entity(d.model->handles().at(at));
    e.kind.transform(geom::Mat3::translate(3, -2));
    ASSERT_TRUE(d.space_mut(doc::Space::model())->replace(std::move(e)));
  };
  const auto erase = [](doc::Drawing& d, std::size_t at) { (void)d.remove_entity(d.model->handles().at(at)); };
  {
    doc::Entity empty;
    empty.kind = text(0, 0, "");
    ASSERT_TRUE(build_entity(doc::Drawing::new_metric(), empty, options()).prims.empty()) << "an empty text draws nothing";
  }
  struct Case {
    const char* what;
    std::size_t count;
    int chunks;  // chunks the edit adds to the store
    std::function<void(doc::Drawing&)> edit;
  } const cases[] = {
      {"the first entity moved", 4 * kFill + 100, 0, [&](doc::Drawing& d) { move(d, 0); }},
      {"the last entity moved", 4 * kFill + 100, 0, [&](doc::Drawing& d) { move(d, 4 * kFill + 99); }},
      {"the last entity of a chunk near the front erased", 4 * kFill + 100, 0,
       [&](doc::Drawing& d) { erase(d, kFill - 1); }},
      {"the first entity of a chunk near the back erased", 4 * kFill + 100, 0,
       [&](doc::Drawing& d) { erase(d, 3 * kFill); }},
      {"an entity that draws nothing moved", 4 * kFill + 100, 0, [&](doc::Drawing& d) { move(d, 2 * kFill + 1); }},
      {"a whole chunk erased", 3 * kFill, -1, [&](doc::Drawing& d) {
         for (std::size_t k = 0; k < kFill; ++k) erase(d, kFill);
       }},
      {"an entity added past a full last chunk", 3 * kFill, 1, [](doc::Drawing& d) {
         ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {9, 9, 0}}));
       }},
      {"the first and the last chunk rewritten, those between shared", 5 * kFill + 7, 0, [&](doc::Drawing& d) {
         move(d, 3);
         erase(d, 5 * kFill + 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc::Drawing d = make(c.count);
    const doc::Drawing before = d;
    DisplayList list = whole(d);
    c.edit(d);
    ASSERT_EQ(std::ssize(d.model->chunks()), std::ssize(before.model->chunks()) + c.chunks);
    ASSERT_TRUE(patch_model_list(list, before, d, options(), 2 * kFill));
    expect_same(list, whole(d), 0);
  }
}

// An edit past the limit is refused before anything is drawn, having
// compared no more records than the limit lets through (none when the
// chunks' counts tell it already), and the list left as it was; an edit of
// a few percent of the entities, spread over every chunk, is patched to the
// whole build's list.
TEST(PatchedList, EditsPastTheLimitAreRefusedBeforeAnythingIsDrawn) {
  std::mt19937 rng(29);
  const doc::Drawing d = start(rng);
  const std::size_t count = d.model->size();
  const std::size_t most = count / 4 + 64;
  const auto every = [](doc::Drawing& x, std::size_t step, bool erase) {
    const std::vector<doc::Handle> handles = x.model->handles();
    for (std::size_t k = 0; k < handles.size(); k += step) {
      if (erase) {
        (void)x.remove_entity(handles[k]);
        continue;
      }
      doc::Entity e = *x.entity(handles[k]);
      e.kind.transform(geom::Mat3::translate(3, -2));
      ASSERT_TRUE(x.space_mut(doc::Space::model())->replace(std::move(e)));
    }
  };
  struct Case {
    const char* what;
    std::function<void(doc::Drawing&)> edit;
    PatchStatus status;
    std::size_t compared_at_most;
  } const cases[] = {
      {"every entity moved", [&](doc::Drawing& x) { every(x, 1, false); }, PatchStatus::TooMany, most + 1},
      {"half the entities erased", [&](doc::Drawing& x) { every(x, 2, true); }, PatchStatus::TooMany, 0},
      {"every twentieth entity moved", [&](doc::Drawing& x) { every(x, 20, false); }, PatchStatus::Patched, 2 * count},
      {"every twentieth entity erased", [&](doc::Drawing& x) { every(x, 20, true); }, PatchStatus::Patched, 2 * count},
  };
  const DisplayList built = whole(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc::Drawing after = d;
    c.edit(after);
    DisplayList list = built;
    const Patched p = patch_model_list(list, d, after, options(), most);
    EXPECT_EQ(p.status, c.status);
    EXPECT_LE(p.compared, c.compared_at_most);
    if (c.status == PatchStatus::Patched) {
      EXPECT_GT(p.drawn + p.removed, count / 25);
      expect_same(list, whole(after), 0);
      continue;
    }
    EXPECT_EQ(p.drawn, 0u) << "nothing is drawn before the patch gives up";
    EXPECT_EQ(list.prims.size(), built.prims.size()) << "the list is left as it was";
    EXPECT_EQ(list.points.size(), built.points.size());
  }
}

// What the patch cannot follow is refused and the list left as it was: a
// change outside the entities (a layer's colour, a block), entities put in
// another order without being rewritten, too many changes.
TEST(PatchedList, ChangesBesidesTheEntitiesAreRefused) {
  std::mt19937 rng(7);
  const doc::Drawing d = start(rng);
  const DisplayList built = whole(d);
  struct Case {
    const char* what;
    std::size_t most;
    void (*edit)(doc::Drawing&);
  } const cases[] = {
      {"a layer's colour", 1000, [](doc::Drawing& x) { x.layers.mut()[0].color = Color::from_index(5); }},
      {"a block's entities", 1000, [](doc::Drawing& x) { x.blocks.mut().insert_or_assign("B", make_cow<doc::Block>(doc::Block::named("B"))); }},
      {"draw order (the same record put first)", 1000,
       [](doc::Drawing& x) {
         doc::EntityRef e = x.remove_entity(x.model->handles().back());
         x.space_mut(doc::Space::model())->push_front(std::move(e));
       }},
      {"more changes than allowed", 2,
       [](doc::Drawing& x) {
         const std::vector<doc::Handle> handles = x.model->handles();
         for (std::size_t k = 0; k < 3; ++k) (void)x.remove_entity(handles[k]);
       }},
  };
  for (const Case& c : cases) {
    doc::Drawing after = d;
    c.edit(after);
    DisplayList list = built;
    EXPECT_FALSE(patch_model_list(list, d, after, options(), c.most)) << c.what;
    EXPECT_EQ(list.prims.size(), built.prims.size()) << c.what << ": the list is left as it was";
  }
  // A text too long to draw whole is counted as cut by the whole walk.
  {
    doc::Drawing after = d;
    ASSERT_TRUE(after.add(doc::Space::model(), doc::Common{}, text(0, 0, std::string(200'000, 'x'))));
    DisplayList list = built;
    EXPECT_FALSE(patch_model_list(list, d, after, options(), 1000)) << "a cut text added";
  }
  // Points sized by the space's extents: any edit may size them anew.
  doc::Drawing relative = d;
  relative.header.mut().set("PDMODE", doc::HVal::from_int(35));
  BuildOptions o = options();
  o.point_height = 0;
  DisplayList list;
  build_space(list, relative, doc::Space::model(), o, /*plot=*/false);
  doc::Drawing after = relative;
  ASSERT_TRUE(after.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {500, 500, 0}}));
  EXPECT_FALSE(patch_model_list(list, relative, after, o, 1000)) << "points sized by the extents";
  EXPECT_TRUE(patch_model_list(list, relative, after, options(), 1000)) << "points of a set height";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
