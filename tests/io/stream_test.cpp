// The entity stream: polylines with their vertices, meshes, stray records,
// inserts' attribute runs, plot style names and handles.
#include "io/dxf_read/entities.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "dxf_test_util.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec3;
using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

// The run keeps the groups alive, and the reading state whose tails hold
// the entities' owners.
struct Run {
  // What refers into these groups must not outlive them. Moving a vector keeps its elements where
  // they are, so a returned run stays usable; a copied run's entities could still depend on the
  // first one's groups.
  Tags tags;
  Rx rx;
  std::vector<PendingEntity> out;
  // The next free handle after the run: it starts as the value given to stream() and shows how
  // many fresh handles were taken and whether a handle read from a record pushed it up.
  std::uint64_t seed = 0;
};

// The records of `tags` through the entity stream with a fresh seed.
Run stream(Tags tags, std::uint64_t seed = 0x100, Rx rx = {}) {
  Run run;
  // The groups have to be in the run before they are cut into records; records cut from the
  // parameter would not refer to the storage that is handed back.
  run.tags = std::move(tags);
  const auto records = dxf::records(run.tags);
  run.seed = seed;
  run.rx = std::move(rx);
  // The source works on run.seed itself, which is why the tests can read the advanced seed from
  // the returned run.
  HandleSource handles(run.seed);
  run.out = parse_entities(records, handles, run.rx);
  return run;
}

// Every group is written even when zero, but no width (40, 41): such a vertex falls back on the
// polyline's default widths.
Tags vertex(double x, double y, double z = 0, double bulge = 0, std::int64_t flags = 0) {
  return {S(0, "VERTEX"), R(10, x), R(20, y), R(30, z), R(42, bulge), I(70, flags)};
}
// A polyface face record: flag 128 without 64, and up to four corner numbers counted from 1. A
// negative number hides the edge that starts at that corner, and 0 means there is no such corner.
Tags face(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  return {S(0, "VERTEX"), I(70, 128), I(71, a), I(72, b), I(73, c), I(74, d)};
}
// Joins the parts in order. A part that does not begin with a group 0 continues the record before
// it, which is how a test adds a group to the last vertex.
Tags cat(std::initializer_list<Tags> parts) {
  Tags t;
  for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
  return t;
}

TEST(Stream, PolylineRunEndsAtAnotherRecord) {
  // There is no SEQEND here: the LINE itself ends the run of vertices and must still be read as an
  // entity of its own.
  const auto run = stream(cat({{S(0, "POLYLINE"), I(70, 0)}, vertex(1, 2), vertex(3, 4), {S(0, "LINE"), S(5, "9")}}));
  ASSERT_EQ(run.out.size(), 2u);
  const auto* pl = run.out[0].entity->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->vertices.size(), 2u);
  EXPECT_NE(run.out[1].entity->kind.get_if<doc::Line>(), nullptr);
}

TEST(Stream, StrayRecordsGiveNothingAndTakeNoHandle) {
  const auto run = stream({S(0, "VERTEX"), S(0, "SEQEND"), S(0, "ATTRIB"), S(2, "TAG")});
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.seed, 0x100u);
}

TEST(Stream, TwoDimensionalPolylineWidthsAndMirror) {
  // An extrusion pointing down the z axis mirrors the x axis, so x 2 becomes -2, and the bulge
  // changes sign because a mirrored arc turns the other way. The elevation comes from the
  // polyline's own group 30.
  const auto mirrored = stream(cat({{S(0, "POLYLINE"), R(30, 7), R(230, -1)}, vertex(2, 3, 0, 0.5), {S(0, "SEQEND")}}));
  const auto* pl = mirrored.out.at(0).entity->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->vertices[0], (geom::PolyVertex{{-2, 3}, -0.5, 0, 0}));
  EXPECT_EQ(pl->elevation, 7);
  EXPECT_EQ(mirrored.out[0].entity->common.extrusion(), (Vec3{0, 0, -1}));

  // Default widths that differ go to the vertices (a vertex's own widths
  // win); equal ones are the constant width; a negative one is none.
  const auto widths = stream(cat({{S(0, "POLYLINE"), R(40, 2), R(41, 0.5)}, vertex(0, 0), vertex(1, 0),
                                  {R(40, 3)}, {S(0, "SEQEND"), S(0, "POLYLINE"), R(40, -1), R(41, -1)},
                                  {S(0, "POLYLINE"), R(40, 0.25), R(41, 0.25)}, vertex(0, 0), {S(0, "SEQEND")}}));
  ASSERT_EQ(widths.out.size(), 3u);
  const auto* differ = widths.out[0].entity->kind.get_if<doc::LwPolyline>();
  EXPECT_EQ(differ->const_width, 0);
  ASSERT_EQ(differ->vertices.size(), 2u);
  EXPECT_EQ(differ->vertices[0], (geom::PolyVertex{{0, 0}, 0, 2, 0.5}));
  // The vertex's own start width 3 replaces the default 2, while its end width, not given, still
  // takes the default 0.5.
  EXPECT_EQ(differ->vertices[1], (geom::PolyVertex{{1, 0}, 0, 3, 0.5}));
  // A polyline without any vertices still gives an entity here, unlike a mesh without faces.
  EXPECT_EQ(widths.out[1].entity->kind.get_if<doc::LwPolyline>()->const_width, 0);
  const auto* equal = widths.out[2].entity->kind.get_if<doc::LwPolyline>();
  EXPECT_EQ(equal->const_width, 0.25);
  EXPECT_EQ(equal->vertices.at(0), (geom::PolyVertex{{0, 0}, 0, 0, 0}));
}

TEST(Stream, PolyfaceFaces) {
  // The points carry 192, which is 128 + 64; the face records carry 128 alone, and that tells the
  // two apart.
  const Tags points = cat({vertex(0, 0, 0, 0, 192), vertex(1, 0, 0, 0, 192), vertex(1, 1, 0, 0, 192)});
  const auto tri = stream(cat({{S(0, "POLYLINE"), S(5, "50"), I(70, 64)}, points, face(1, 2, -3, 0)}));
  ASSERT_EQ(tri.out.size(), 1u);
  const auto* f = tri.out[0].entity->kind.get_if<doc::Face3d>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->corners[2], (Vec3{1, 1, 0}));
  EXPECT_EQ(f->corners[3], (Vec3{1, 1, 0}));
  // Corner 3 is given as -3, which hides edge 3 (bit 4). The missing fourth corner repeats the
  // third, so the visible closing side of the triangle is now edge 4, and it needs bit 8 to be
  // hidden as well.
  EXPECT_EQ(f->hidden_edges, 4 + 8);
  EXPECT_EQ(tri.out[0].entity->handle, doc::Handle(0x50));

  // An index beyond the points drops the face, and a polyline without faces
  // gives nothing; the most negative index is refused the same way.
  const auto none = stream(cat({{S(0, "POLYLINE"), I(70, 64)}, points, face(1, 2, 7, 0),
                                face(1, 2, std::numeric_limits<std::int64_t>::min(), 3)}));
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(none.seed, 0x100u);
}

TEST(Stream, PolygonMeshGrids) {
  Tags pts;
  for (int i = 0; i < 12; ++i) {
    // Twelve points in 3 rows of 4, row after row, matching the counts 71 = 3 and 72 = 4 below.
    const Tags v = vertex(i % 4, i / 4, 0, 0, 64);
    pts.insert(pts.end(), v.begin(), v.end());
  }
  struct Case {
    std::int64_t flags;
    std::size_t faces;
  };
  // An open grid of 3 by 4 points has 2 × 3 = 6 faces. Closed in both directions (1 and 32), the
  // last row and column join the first, which gives 3 × 4 = 12.
  for (const Case c : {Case{16, 6}, Case{16 + 1 + 32, 12}}) {
    const auto run = stream(cat({{S(0, "POLYLINE"), S(8, "Mesh"), S(330, "1F"), I(70, c.flags), I(71, 3), I(72, 4)}, pts}));
    ASSERT_EQ(run.out.size(), c.faces) << c.flags;
    // Every face carries the polyline's layer and owner, with its own handle.
    std::set<doc::Handle> handles;
    for (const auto& pe : run.out) {
      EXPECT_EQ(pe.entity->common.layer, "Mesh");
      EXPECT_EQ(pe.owner(run.rx.tails), std::optional<std::string_view>("1F"));
      EXPECT_TRUE(handles.insert(pe.entity->handle).second);
    }
  }
  // A smoothed surface's own vertex counts (73, 74) when 71 × 72 does not fit.
  Tags four;
  for (int i = 0; i < 4; ++i) {
    const Tags v = vertex(i % 2, i / 2, 0, 0, 64);
    four.insert(four.end(), v.begin(), v.end());
  }
  // 3 × 3 asks for nine points and only four are there, so the counts 2 × 2 are used, which make a
  // single face.
  const auto smooth = stream(cat({{S(0, "POLYLINE"), I(70, 16), I(71, 3), I(72, 3), I(73, 2), I(74, 2)}, four}));
  EXPECT_EQ(smooth.out.size(), 1u);
  // A grid whose size overflows 64 bits matches nothing.
  const auto huge = stream(cat({{S(0, "POLYLINE"), I(70, 16), I(71, std::numeric_limits<std::int64_t>::max()),
                                 I(72, std::numeric_limits<std::int64_t>::max())},
                                four}));
  EXPECT_TRUE(huge.out.empty());
}

TEST(Stream, InsertTakesItsAttributeRunOnlyWithFlag66) {
  // With the flag, the insert takes the ATTRIB and SEQEND after it, and the LINE is the second
  // entity.
  const auto with = stream({S(0, "INSERT"), S(2, "B"), I(66, 1), S(0, "ATTRIB"), S(2, "T"), S(0, "SEQEND"),
                            S(0, "LINE")});
  ASSERT_EQ(with.out.size(), 2u);
  EXPECT_NE(with.out[1].entity->kind.get_if<doc::Line>(), nullptr);
  const auto without = stream({S(0, "INSERT"), S(2, "B"), S(0, "ATTRIB"), S(2, "T"), S(0, "SEQEND")});
  EXPECT_EQ(without.out.size(), 1u);
  // One handle went to the insert; the ATTRIB and SEQEND that it did not take are stray records
  // and use none.
  EXPECT_EQ(without.seed, 0x101u);
}

TEST(Stream, PlotStyleOnlyFromTheEntitySubclass) {
  Rx rx;
  rx.plot_style_handles.emplace("A1", "Thick");
  // The first line has its 390 groups before the entity subclass and after it, so neither counts.
  // The second has one inside, found despite its blanks and lower case, and the unknown "zz" after
  // it does not undo that.
  const auto run = stream({S(0, "LINE"), S(390, "a1"), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbLine"),
                           S(390, "A1"),  // outside: ignored
                           S(0, "LINE"), S(100, "AcDbEntity"), S(390, " a1 "), S(390, "zz"), S(100, "AcDbLine")},
                          0x100, rx);
  ASSERT_EQ(run.out.size(), 2u);
  EXPECT_EQ(run.out[0].entity->common.plot_style(), "ByLayer");
  EXPECT_EQ(run.out[1].entity->common.plot_style(), "Thick");
}

TEST(Stream, Handles) {
  struct Case {
    const char* name;
    Tags tags;
    std::vector<std::uint64_t> handles;
    std::uint64_t seed;
  };
  // Each case starts from seed 0x100. A handle at or above the seed moves it to one past that
  // handle (2A0 gives 2A1), a lower one leaves it alone. Handles are compared as numbers, so 2A
  // and 2a are the same and the second record gets a fresh one.
  const Case cases[] = {
      {"kept, seed raised", {S(0, "LINE"), S(5, "2A0")}, {0x2A0}, 0x2A1},
      {"below the seed", {S(0, "LINE"), S(5, "2A")}, {0x2A}, 0x100},
      {"missing and unparsable", {S(0, "LINE"), S(0, "LINE"), S(5, "xyz")}, {0x100, 0x101}, 0x102},
      {"repeated: the first keeps it", {S(0, "LINE"), S(5, "2A"), S(0, "LINE"), S(5, "2a")}, {0x2A, 0x100}, 0x101},
      {"zero is no handle", {S(0, "LINE"), S(5, "0")}, {0x100}, 0x101},
      {"the top value is no handle", {S(0, "LINE"), S(5, "FFFFFFFFFFFFFFFF")}, {0x100}, 0x101},
      {"a fresh handle a later record claims",
       {S(0, "LINE"), S(0, "LINE"), S(5, "100")},
       {0x100, 0x101},
       0x102},
  };
  for (const Case& c : cases) {
    const auto run = stream(c.tags);
    std::vector<std::uint64_t> got;
    for (const auto& pe : run.out) got.push_back(pe.entity->handle.value);
    EXPECT_EQ(got, c.handles) << c.name;
    EXPECT_EQ(run.seed, c.seed) << c.name;
  }
}

TEST(Stream, HandlesStayDistinctWhenTheSeedIsUsedUp) {
  // The first handle moves the seed to the top value, which is not a usable handle. The two lines
  // without handles must then get other free values, and none may coincide with the one the last
  // record asks for.
  const auto run = stream({S(0, "LINE"), S(5, "FFFFFFFFFFFFFFFE"), S(0, "LINE"), S(0, "LINE"), S(0, "LINE"),
                           S(5, "FFFFFFFFFFFFFFFD")});
  ASSERT_EQ(run.out.size(), 4u);
  std::set<std::uint64_t> seen;
  for (const auto& pe : run.out) {
    EXPECT_NE(pe.entity->handle.value, 0u);
    EXPECT_NE(pe.entity->handle.value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(seen.insert(pe.entity->handle.value).second) << pe.entity->handle.hex();
  }
  EXPECT_EQ(run.seed, std::numeric_limits<std::uint64_t>::max());  // no handle left for new work
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
