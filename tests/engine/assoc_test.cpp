// Associative dimensions: finding associations, following moved geometry,
// dropping associations to erased or abandoned geometry, and the pass that
// runs after every command.
#include "engine/assoc.hpp"

#include <gtest/gtest.h>

#include "../commands/draw_support.hpp"
#include "doc/shapes.hpp"
#include "engine/chunk_memo.hpp"
#include "engine/select/spatial.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::AssocSnap;
using geom::Vec2;
using test::DrawSession;

doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }
doc::Vec3 v3(double x, double y) { return {x, y, 0}; }

doc::Dimension linear(Vec2 a, Vec2 b, double y) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Linear{};
  d.p13 = v3(a.x, a.y);
  d.p14 = v3(b.x, b.y);
  d.defpt = v3(a.x, y);
  d.text_mid = v3((a.x + b.x) / 2, y);
  d.block = "*D1";
  return d;
}

const doc::Dimension& dim_of(const DrawSession& t, doc::Handle h) {
  return *t.drawing().entity(h)->kind.get_if<doc::Dimension>();
}

struct Fixture : ::testing::Test {
  DrawSession t;
  doc::Handle line;
  doc::Handle dim;

  // A line from (0,0) to (10,0) dimensioned at both ends (or only p13).
  void build(bool both = true) {
    line = *t.s.add_entity(seg({0, 0}, {10, 0}));
    doc::Dimension d = linear({0, 0}, {10, 0}, 5);
    d.assoc.push_back({"p13", line, AssocSnap{AssocSnap::Start{}}});
    if (both) d.assoc.push_back({"p14", line, AssocSnap{AssocSnap::End{}}});
    dim = *t.s.add_entity(d);
  }
};

TEST_F(Fixture, StretchedEndDragsItsDefinitionPointOnly) {
  build();
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + line.hex() + R"(","index":2,"to":[12,0]})"));
  const auto& d = dim_of(t, dim);
  EXPECT_EQ(d.p14, v3(12, 0));
  EXPECT_EQ(d.p13, v3(0, 0));
  EXPECT_EQ(d.defpt, v3(0, 5));
  EXPECT_EQ(d.text_mid, v3(5, 5));
  EXPECT_FALSE(d.block.has_value());  // its picture is rebuilt
  EXPECT_EQ(d.assoc.size(), 2u);
  // Line and dimension come back together in one undo step.
  ASSERT_TRUE(t.s.undo());
  EXPECT_EQ(dim_of(t, dim).p14, v3(10, 0));
  EXPECT_EQ(t.drawing().entity(line)->kind.get_if<doc::Line>()->b, v3(10, 0));
  EXPECT_EQ(dim_of(t, dim).assoc.size(), 2u);  // the association survives undo and redo
  ASSERT_TRUE(t.s.redo());
  EXPECT_EQ(dim_of(t, dim).p14, v3(12, 0));
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + line.hex() + R"(","index":2,"to":[14,0]})"));
  EXPECT_EQ(dim_of(t, dim).p14, v3(14, 0));
}

TEST_F(Fixture, RigidMoveCarriesTheWholeDimension) {
  build();
  ASSERT_TRUE(t.call("grip.move", R"({"handle":")" + line.hex() + R"(","index":0,"to":[0,5],"mode":"move"})"));
  const auto& d = dim_of(t, dim);
  EXPECT_EQ(d.p13, v3(0, 5));
  EXPECT_EQ(d.p14, v3(10, 5));
  EXPECT_EQ(d.defpt, v3(0, 10));
  EXPECT_EQ(d.text_mid, v3(5, 10));
}

TEST_F(Fixture, SingleAssociationMovesDefptAndText) {
  build(/*both=*/false);
  ASSERT_TRUE(t.call("grip.move", R"({"handle":")" + line.hex() + R"(","index":0,"to":[3,0],"mode":"move"})"));
  const auto& d = dim_of(t, dim);
  EXPECT_EQ(d.p13, v3(3, 0));
  EXPECT_EQ(d.defpt, v3(3, 5));
  EXPECT_EQ(d.p14, v3(10, 0));
  EXPECT_EQ(d.text_mid, v3(8, 5));
}

TEST_F(Fixture, DraggedAwayPointLosesItsAssociation) {
  build();
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + dim.hex() + R"(","index":1,"to":[20,0]})"));
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + line.hex() + R"(","index":0,"to":[-1,0]})"));
  const auto& d = dim_of(t, dim);
  ASSERT_EQ(d.assoc.size(), 1u);
  EXPECT_EQ(d.assoc[0].point, "p13");
  EXPECT_EQ(d.p13, v3(-1, 0));
  EXPECT_EQ(d.p14, v3(20, 0));
}

TEST_F(Fixture, ErasedGeometryDropsItsAssociationsAndKeepsThePoints) {
  build();
  const SharedDrawing before = t.s.state()->drawing;
  (void)(*t.s.doc_mut())->remove_entity(line);
  assoc::after_command(t.s, &before, /*check_document=*/false, 0);
  const auto& d = dim_of(t, dim);
  EXPECT_TRUE(d.assoc.empty());
  EXPECT_EQ(d.p14, v3(10, 0));
}

TEST_F(Fixture, LayerChangeRecomputesNothingAndUnchangedDrawingSkipsThePass) {
  build();
  const SharedDrawing before = t.s.state()->drawing;
  assoc::after_command(t.s, &before, false, 0);
  EXPECT_EQ(t.s.state()->drawing, before);  // not even copied
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(line, [](doc::Entity& e) { e.common.layer = "Other"; }));
  const doc::Drawing& a = t.drawing();
  doc::Drawing copy = a;
  EXPECT_EQ(assoc::update(copy, *before), 0u);
}

TEST_F(Fixture, SwitchedDocumentSkipsTheScriptedPass) {
  build();
  const SharedDrawing before = t.s.state()->drawing;
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(line, [](doc::Entity& e) { e.kind = seg({0, 0}, {12, 0}); }));
  assoc::after_command(t.s, &before, /*check_document=*/true, t.s.state()->uid + 1);
  EXPECT_EQ(dim_of(t, dim).p14, v3(10, 0));
  assoc::after_command(t.s, &before, /*check_document=*/true, t.s.state()->uid);
  EXPECT_EQ(dim_of(t, dim).p14, v3(12, 0));
}

// A drawing of several store chunks: the pass reads only the chunks a
// command rewrote and remembers the rest, so a dimension in a chunk no
// command touched must still follow geometry in another one, and one written
// into a chunk the pass has already seen must be found.
TEST(AssocChunks, DimensionsFollowAcrossChunksTheyDoNotShare) {
  DrawSession t;
  std::vector<doc::Handle> lines;
  for (int i = 0; i < 3000; ++i) {
    const double y = 10.0 * i;
    lines.push_back(*t.s.add_entity(seg({0, y}, {10, y})));
  }
  ASSERT_GT(t.drawing().model->chunks().size(), 2u);
  const auto dimension_of = [&](doc::Handle target, double y) {
    doc::Dimension d = linear({0, y}, {10, y}, y + 5);
    d.assoc.push_back({"p14", target, AssocSnap{AssocSnap::End{}}});
    return d;
  };
  // Only the last chunk holds a dimension; it follows a line of the first.
  const doc::Handle far = *t.s.add_entity(dimension_of(lines[0], 0));
  struct Step {
    const char* what;
    doc::Handle line;
    double to_x;
  };
  // Each edit rewrites one chunk; the ones before it are remembered.
  for (const Step& step : {Step{"first chunk", lines[0], 12}, Step{"again", lines[0], 14},
                           Step{"a line no dimension follows", lines[1500], 20}, Step{"back", lines[0], 11}}) {
    SCOPED_TRACE(step.what);
    const double y = t.drawing().entity(step.line)->kind.get_if<doc::Line>()->b.y;
    ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + step.line.hex() + R"(","index":2,"to":[)" +
                                           std::to_string(step.to_x) + "," + std::to_string(y) + "]}"));
  }
  EXPECT_EQ(dim_of(t, far).p14, v3(11, 0));
  ASSERT_TRUE(t.s.undo());
  EXPECT_EQ(dim_of(t, far).p14, v3(14, 0));
  // A dimension written into a middle chunk the pass has already seen.
  const SharedDrawing before = t.s.state()->drawing;
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(lines[1200], [&](doc::Entity& e) {
    e.kind = doc::EntityKind(dimension_of(lines[2999], 29990));
  }));
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(lines[2999], [](doc::Entity& e) {
    e.kind = seg({0, 29990}, {13, 29990});
  }));
  assoc::after_command(t.s, &before, /*check_document=*/false, 0);
  EXPECT_EQ(dim_of(t, lines[1200]).p14, v3(13, 29990));
  EXPECT_EQ(dim_of(t, far).p14, v3(14, 0));
}

// A command that takes runs out of every chunk rewrites them all; the pass
// reuses what it knew of each chunk's remaining entities, and must still
// find a dimension written behind a run and follow geometry moved there.
TEST(AssocChunks, DimensionsFollowInChunksThatLostRuns) {
  DrawSession t;
  std::vector<doc::Handle> lines;
  for (int i = 0; i < 5000; ++i) lines.push_back(*t.s.add_entity(seg({0, 10.0 * i}, {10, 10.0 * i})));
  const auto dimension_of = [&](doc::Handle target, double y) {
    doc::Dimension d = linear({0, y}, {10, y}, y + 5);
    d.assoc.push_back({"p14", target, AssocSnap{AssocSnap::End{}}});
    return d;
  };
  // A dimension the pass has seen, last in the last chunk.
  const doc::Handle seen = *t.s.add_entity(dimension_of(lines[0], 0));
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + lines[1].hex() + R"(","index":2,"to":[12,10]})"));
  std::vector<doc::Handle> runs;
  for (int i = 0; i < 5000; ++i) {
    if (i % 1000 >= 100 && i % 1000 < 200) runs.push_back(lines[i]);
  }
  const SharedDrawing before = t.s.state()->drawing;
  ASSERT_EQ((*t.s.doc_mut())->remove_entities(runs), runs.size());
  // A new dimension behind a run; both follow lines moved in other chunks.
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(lines[1500], [&](doc::Entity& e) {
    e.kind = doc::EntityKind(dimension_of(lines[4999], 49990));
  }));
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(lines[4999], [](doc::Entity& e) {
    e.kind = seg({0, 49990}, {13, 49990});
  }));
  ASSERT_TRUE((*t.s.doc_mut())->modify_entity(lines[0], [](doc::Entity& e) { e.kind = seg({0, 0}, {16, 0}); }));
  assoc::after_command(t.s, &before, /*check_document=*/false, 0);
  EXPECT_EQ(dim_of(t, lines[1500]).p14, v3(13, 49990));
  EXPECT_EQ(dim_of(t, seen).p14, v3(16, 0));
}

// A chunk without the kinds asked for is passed over unread and not held,
// so a write in place (a chunk nothing else holds is not copied) that gives
// it such an entity is found by the next call.
TEST(AssocChunks, AChunkPassedOverIsReadOnceItHoldsTheKind) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<doc::Handle> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back(*d.add(doc::Space::model(), {}, seg({0, 10.0 * i}, {10, 10.0 * i})));
  ChunkMemo memo;
  const std::size_t held = ChunkMemo::held_chunks();
  std::size_t calls = 0;
  const auto dims = [&](const doc::Entity& e) {
    ++calls;
    return e.kind.id() == doc::KindId::Dimension;
  };
  EXPECT_TRUE(memo.collect(d, doc::kind_bit(doc::KindId::Dimension), dims).empty());
  EXPECT_EQ(calls, 0u);
  EXPECT_EQ(ChunkMemo::held_chunks(), held);
  const doc::Chunk* middle = d.model->chunks()[1].get();
  ASSERT_TRUE(d.modify_entity(lines[1500], [](doc::Entity& e) { e.kind = linear({0, 0}, {10, 0}, 5); }));
  ASSERT_EQ(d.model->chunks()[1].get(), middle) << "written in place";
  const auto found = memo.collect(d, doc::kind_bit(doc::KindId::Dimension), dims);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->handle, lines[1500]);
  EXPECT_EQ(calls, d.model->chunks()[1]->size()) << "only the chunk that holds a dimension is read";
}

// The pass remembers chunks by holding them; closing the last drawing must
// let them go, or the closed drawing's entities stay in memory.
TEST(AssocChunks, ClosingTheLastDrawingLetsGoOfItsChunks) {
  DrawSession t;
  std::vector<doc::Handle> lines;
  // A dimension in every chunk, so the pass looks into each one.
  for (int i = 0; i < 2100; ++i) {
    const double y = 10.0 * i;
    lines.push_back(i % 50 == 0 ? *t.s.add_entity(linear({0, y}, {10, y}, y + 5))
                                 : *t.s.add_entity(seg({0, y}, {10, y})));
  }
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + lines[5].hex() + R"(","index":2,"to":[12,50]})"));
  EXPECT_GE(ChunkMemo::held_chunks(), t.drawing().model->chunks().size());
  const std::weak_ptr<const doc::Chunk> first = t.drawing().model->chunks().front();
  ASSERT_TRUE(t.call("close", R"({"discard":true})"));
  ASSERT_FALSE(t.s.has_document());
  EXPECT_EQ(ChunkMemo::held_chunks(), 0u);
  spatial::clear_cache();
  EXPECT_TRUE(first.expired());
}

// Closing a drawing while another stays open lets go of its chunks too:
// neither the pass nor the spatial index a selection built keeps them.
TEST(AssocChunks, ClosingOneOfTwoDrawingsLetsGoOfItsChunks) {
  DrawSession t;
  std::vector<doc::Handle> lines;
  // A dimension in every chunk, so the pass looks into each one.
  for (int i = 0; i < 2100; ++i) {
    const double y = 10.0 * i;
    lines.push_back(i % 50 == 0 ? *t.s.add_entity(linear({0, y}, {10, y}, y + 5))
                                 : *t.s.add_entity(seg({0, y}, {10, y})));
  }
  ASSERT_TRUE(t.call("grip.stretch", R"({"handle":")" + lines[5].hex() + R"(","index":2,"to":[12,50]})"));
  ASSERT_GE(ChunkMemo::held_chunks(), t.drawing().model->chunks().size());
  ASSERT_TRUE(spatial::index(t.drawing(), doc::Space::model()));
  const std::weak_ptr<const doc::Chunk> first = t.drawing().model->chunks().front();
  (void)t.s.new_drawing(/*metric=*/false);
  ASSERT_TRUE(t.call("close", R"({"index":0,"discard":true})"));
  ASSERT_EQ(t.s.documents.size(), 1u);
  EXPECT_TRUE(first.expired());
}

// [SECTION] Finding

TEST(AssocFind, PrioritiesAndDrawOrder) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Space model = doc::Space::model();
  const auto add = [&](doc::EntityKind k) { return *d.add(model, {}, std::move(k)); };
  const doc::Handle ends_at = add(seg({-5, 0}, {0, 0}));   // end at the origin
  const doc::Handle starts_at = add(seg({0, 0}, {0, 7}));  // start at the origin
  const doc::Handle second_start = add(seg({0, 0}, {3, 3}));
  const doc::Handle mid_line = add(seg({20, 0}, {30, 0}));
  const doc::Handle circle = add(doc::Circle{v3(25, 0), 2});
  (void)ends_at;
  (void)second_start;
  (void)mid_line;
  const auto at_origin = assoc::find_snap(d, model, 0, 0);
  ASSERT_TRUE(at_origin);
  EXPECT_EQ(at_origin->handle, starts_at);  // start (0) beats end (1); first start wins
  EXPECT_EQ(at_origin->snap, AssocSnap{AssocSnap::Start{}});
  const auto at_centre = assoc::find_snap(d, model, 25, 0);
  ASSERT_TRUE(at_centre);
  EXPECT_EQ(at_centre->handle, circle);  // centre (50) beats midpoint (102)
  const assoc::SnapIndex index(d, model);
  for (Vec2 p : {Vec2{0, 0}, Vec2{25, 0}, Vec2{30, 0}, Vec2{3, 3}, Vec2{1, 1}, Vec2{0, 7.0000001}}) {
    EXPECT_EQ(index.find(p.x, p.y), assoc::find_snap(d, model, p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_FALSE(assoc::find_snap(d, doc::Space::paper("Nope"), 0, 0));
  EXPECT_FALSE(assoc::find_snap(d, model, NAN, 0));
}

// A space large enough to be looked up through the spatial index: arcs
// whose centre lies far outside their box, a tilted circle (found by raw
// coordinates), and equal points in several chunks, where the earliest in
// draw order must win. The sorted snap index is the reference.
TEST(AssocFind, IndexedLookupAnswersAsTheSortedIndex) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Space model = doc::Space::model();
  std::vector<Vec2> probes;
  for (int i = 0; i < 3000; ++i) {
    const double x = (i * 37) % 200;
    const double y = (i * 11) % 50;
    switch (i % 6) {
      case 0: (void)d.add(model, {}, seg({x, y}, {x + 4, y})); break;
      case 1: (void)d.add(model, {}, seg({x + 4, y}, {x, y + 2})); break;  // ends where case 0 starts
      case 2: (void)d.add(model, {}, doc::Arc{v3(x, y - 1000), 1000, 1.5707, 1.5709}); break;
      case 3: (void)d.add(model, {}, doc::Circle{v3(x, y), 1}); break;
      case 4: {
        doc::Common tilted;
        tilted.set_extrusion({0, 0.6, 0.8});
        (void)d.add(model, tilted, doc::Circle{v3(x + 500, y), 1});
        probes.push_back({x + 500, y});
        break;
      }
      default: {
        doc::LwPolyline pl;
        pl.vertices = {{{x, y}}, {{x + 1, y + 1}}, {{x + 2, y}}};
        (void)d.add(model, {}, std::move(pl));
      }
    }
    probes.push_back({x, y});
    probes.push_back({x, y - 1000});
    probes.push_back({x + 2, y});
    probes.push_back({x + 4, y});
    // Just inside the tolerance above and below a point.
    probes.push_back({x, y + 9e-7});
    probes.push_back({x + 4, y - 9e-7});
  }
  const assoc::SnapIndex index(d, model);
  ASSERT_EQ(d.space(model)->size(), 3000u);
  int found = 0;
  for (const Vec2 p : probes) {
    const auto walked = index.find(p.x, p.y);
    found += walked ? 1 : 0;
    ASSERT_EQ(assoc::find_snap(d, model, p.x, p.y), walked) << p.x << "," << p.y;
  }
  EXPECT_GT(found, 2000);
}

TEST(AssocFind, RadiusDimensionMatchesItsCircle) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Space model = doc::Space::model();
  const doc::Handle c = *d.add(model, {}, doc::Circle{v3(1e-7, 0), 5});
  doc::Dimension r;
  r.kind.v = doc::DimKind::Radius{};
  r.defpt = v3(0, 0);
  r.p15 = v3(0, 5);
  const auto found = assoc::reassociate(d, model, r);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].point, "defpt");
  EXPECT_EQ(found[0].handle, c);
  EXPECT_EQ(found[0].snap, AssocSnap{AssocSnap::Center{}});
  const auto* on = std::get_if<AssocSnap::OnCircle>(&found[1].snap.v);
  ASSERT_NE(on, nullptr);
  EXPECT_NEAR(on->angle, geom::kPi / 2, 1e-6);
  r.p15 = v3(0, 5.01);  // radius 5.01 against the circle's 5
  EXPECT_TRUE(assoc::reassociate(d, model, r).empty());
}

TEST(AssocFind, IntersectionOfTwoLines) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::Handle a = *d.add(doc::Space::model(), {}, seg({0, 0}, {1, 1}));
  const doc::Handle b = *d.add(doc::Space::model(), {}, seg({4, 0}, {3, 1}));
  const doc::Handle p = *d.add(doc::Space::model(), {}, seg({0, 1}, {1, 2}));
  const auto hit = assoc::snap_point(d, {"defpt", a, AssocSnap{AssocSnap::Intersection{b}}});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x, 2, 1e-12);
  EXPECT_NEAR(hit->y, 2, 1e-12);
  EXPECT_FALSE(assoc::snap_point(d, {"defpt", a, AssocSnap{AssocSnap::Intersection{p}}}));  // parallel
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
