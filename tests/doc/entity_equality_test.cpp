// Value semantics of entity records: field-wise equality under IEEE rules
// (NaN, ±0), kinds that share a payload, order of lists, the integer/float
// distinction of dimension overrides, and copies that share nothing.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "doc/entity.hpp"
#include "doc/entity_json.hpp"
#include "doc/finite.hpp"
#include "doc/styles.hpp"
#include "entity_samples.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// Checks the equality operators and the copying of entity values. A table of pairs with a stated
// result is compared in both directions, and generated samples are compared with their own copies
// while NaN values are scattered among their numbers. Further tests take one Entity, and a list of
// dimension styles, through a series of differences, resetting the second value from the first in
// between. The copy test changes nested parts of a copy and compares the original with a text
// taken before the change.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct EqCase {
  const char* what;
  EntityKind a;
  EntityKind b;
  bool equal;
};

// Each push_back stores the current values of the locals, so a block can go on changing a and b
// for its next case. Cases in a block build on one another: earlier differences must be levelled
// first, or a case would pass for the wrong reason.
std::vector<EqCase> equality_cases() {
  std::vector<EqCase> cases;
  // The first coordinate and the last number differ only in the sign of zero, so a comparison of
  // bytes would call these unequal.
  cases.push_back({"+0 equals -0", Point{{0.0, 1, 2}, 0}, Point{{-0.0, 1, 2}, -0.0}, true});
  cases.push_back({"NaN radius", Circle{{}, kNaN}, Circle{{}, kNaN}, false});
  {
    Ray r;
    XLine x;
    r.base = x.base = {1, 2, 0};
    r.dir = x.dir = {1, 0, 0};
    cases.push_back({"ray vs xline", r, x, false});
    Line l{{1, 2, 0}, {1, 0, 0}};
    // The line's two points hold the ray's base and direction, so only the kind tells the values
    // apart.
    cases.push_back({"line vs ray with the same numbers", l, r, false});
  }
  {
    Solid s;
    Trace t;
    s.corners[2] = t.corners[2] = {1, 1, 0};
    cases.push_back({"solid vs trace", s, t, false});
  }
  {
    Text a, b;
    a.style = "Standard";
    b.style = "STANDARD";
    cases.push_back({"text style case", a, b, false});
    b.style = "Standard";
    cases.push_back({"equal texts", a, b, true});
    // A present point at the origin is not the same as no point, though the texts are otherwise
    // equal.
    b.align_pt = Vec3{};
    cases.push_back({"alignment point present vs absent", a, b, false});
  }
  {
    const geom::PolyVertex v1{{0, 0}, 0, 0, 0}, v2{{1, 0}, 0, 0, 0}, v3{{1, 1}, 0.5, 0, 0};
    Hatch a, b;
    a.loops = {HatchLoop{{v1, v2, v3}, true, {Handle{1}, Handle{2}}}};
    // The same three vertices in the same cyclic order, starting at v2. Comparison goes by
    // position and does not look for a matching rotation.
    b.loops = {HatchLoop{{v2, v3, v1}, true, {Handle{1}, Handle{2}}}};
    cases.push_back({"hatch loop vertices rotated", a, b, false});
    b.loops = {HatchLoop{{v1, v2, v3}, true, {Handle{2}, Handle{1}}}};
    cases.push_back({"hatch loop sources swapped", a, b, false});
    b.loops = {HatchLoop{{v1, v2, v3}, true, {Handle{1}, Handle{2}}}};
    cases.push_back({"equal hatches", a, b, true});
    // c and d end up with the same two loops, the added one last in c and first in d.
    Hatch c = a, d = a;
    c.loops.push_back(HatchLoop{{v1}, false, {}});
    d.loops.insert(d.loops.begin(), HatchLoop{{v1}, false, {}});
    cases.push_back({"hatch loops in another order", c, d, false});
    Region ra{a.loops}, rb{c.loops};
    cases.push_back({"region loops", ra, rb, false});
  }
  {
    Dimension a, b;
    a.overrides["dimscale"] = JsonValue(1);
    b.overrides["dimscale"] = JsonValue(1.0);
    cases.push_back({"override 1 vs 1.0", a, b, false});
    b.overrides["dimscale"] = JsonValue(1);
    cases.push_back({"override 1 vs 1", a, b, true});
    // dimscale is 1 on both sides by now, so the zeros decide. The rule for signed zeros holds
    // inside JSON values too.
    a.overrides["dimgap"] = JsonValue(0.0);
    b.overrides["dimgap"] = JsonValue(-0.0);
    cases.push_back({"override 0.0 vs -0.0", a, b, true});
    a.overrides["list"] = JsonValue(JsonArray{1, 2});
    b.overrides["list"] = JsonValue(JsonArray{2, 1});
    cases.push_back({"override arrays in order", a, b, false});
  }
  {
    Dimension a, b;
    a.block = "*D1";
    b.block = "*D2";
    cases.push_back({"dimension block names", a, b, false});
    b.block.reset();
    cases.push_back({"dimension block vs none", a, b, false});
    a.block.reset();
    a.kind = {DimKind::Linear{0}};
    b.kind = {DimKind::Aligned{}};
    cases.push_back({"linear vs aligned", a, b, false});
    a.kind = {DimKind::Ordinate{true}};
    b.kind = {DimKind::Ordinate{false}};
    cases.push_back({"ordinate x-type flag", a, b, false});
    a.kind = b.kind = {DimKind::Linear{kNaN}};
    cases.push_back({"linear rotation NaN", a, b, false});
    // Replaces the NaN rotation; left in place, it would make every later pair in this block
    // unequal whatever the case tests.
    a.kind = b.kind = {DimKind::Radius{}};
    a.assoc = {DimAssoc{"defpt", Handle{5}, {AssocSnap::OnCircle{0.5}}}};
    b.assoc = {DimAssoc{"defpt", Handle{5}, {AssocSnap::OnCircle{0.25}}}};
    cases.push_back({"onCircle angle", a, b, false});
    b.assoc = {DimAssoc{"defpt", Handle{5}, {AssocSnap::Vertex{0}}}};
    cases.push_back({"snap variant", a, b, false});
    // Levels the associations so that the order of the breaks is the only difference left.
    b.assoc = a.assoc;
    a.marks.breaks = {DimBreak{{}, 1, true}, DimBreak{{}, 2, false}};
    b.marks.breaks = {DimBreak{{}, 2, false}, DimBreak{{}, 1, true}};
    cases.push_back({"breaks in order", a, b, false});
  }
  {
    Attrib a, b;
    b.props.layer = "0";
    cases.push_back({"unset vs set override", a, b, false});
  }
  {
    MLine a, b;
    // Relies on a default MLine having two elements. The second has offset -0.5, so this changes
    // one number inside the style held by the entity.
    b.def.elements[1].offset = -0.25;
    cases.push_back({"multiline style copy", a, b, false});
  }
  {
    Table a, b;
    a.cells = b.cells = {{TableCell{}}};
    // A span of one by one is still a present value, unlike the empty optional in a.
    b.cells[0][0].merged = std::pair<std::uint32_t, std::uint32_t>{1, 1};
    cases.push_back({"cell merge span present", a, b, false});
    b.cells = a.cells;
    a.breaks = TableBreak{};
    b.breaks = TableBreak{};
    b.breaks->heights = {1};
    cases.push_back({"break heights", a, b, false});
  }
  {
    Unknown a{"PROXY", {RawTag{8, "0"}}}, b{"PROXY", {RawTag{8, "0"}}};
    cases.push_back({"unknown kinds", a, b, true});
    b.tags[0].code = 62;
    cases.push_back({"unknown tag codes", a, b, false});
  }
  return cases;
}

TEST(EntityEquality, Table) {
  for (const auto& c : equality_cases()) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
  }
}

// A source of plain values with an occasional NaN and nothing else special.
class NanSource final : public samples::Source {
 public:
  // Both generators get the seed, but rng_ serves only num(). The inner num() is not used because
  // it can give infinities, for which a copy is equal and yet not finite.
  explicit NanSource(std::uint64_t seed) : inner_(seed), rng_(seed) {}
  // One draw in 25 on average gives NaN; the others are eighths from 0 to 999 / 8 = 124.875, which
  // a double holds exactly.
  double num() override { return rng_() % 25 == 0 ? kNaN : static_cast<double>(rng_() % 1000) / 8; }
  std::string str() override { return inner_.str(); }
  bool flag() override { return inner_.flag(); }
  std::uint64_t u64() override { return inner_.u64(); }
  std::size_t count() override { return inner_.count(); }
  bool present() override { return inner_.present(); }

 private:
  samples::RandomSource inner_;
  std::mt19937_64 rng_;
};

// Any NaN anywhere makes a kind unequal to its exact copy; without one the
// copy is equal. With no infinities about, the finite walk (which visits
// every number, finite_test.cpp) tells whether a NaN is there.
TEST(EntityEquality, NanAnywhereMakesAKindUnequalToItsCopy) {
  // Counts of both outcomes, checked at the end so that the test cannot pass with one side hardly
  // tried. 100 seeds of 37 samples give 3700 comparisons.
  int with_nan = 0, without = 0;
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    NanSource src(seed);
    for (const auto& s : samples::all(src)) {
      const EntityKind copy = s.kind;
      const bool finite = finite::is_finite(s.kind);
      EXPECT_EQ(copy == s.kind, finite) << s.name << " seed " << seed;
      (finite ? without : with_nan) += 1;
    }
  }
  EXPECT_GT(with_nan, 100);
  EXPECT_GT(without, 100);
}

TEST(EntityEquality, EntityComparesHandleCommonAndKind) {
  Entity a;
  a.kind = Line{{0, 0, 0}, {1, 1, 0}};
  a.handle = Handle{7};
  Entity b = a;
  EXPECT_EQ(a, b);
  b.handle = Handle{8};
  EXPECT_NE(a, b);
  b = a;
  b.common.set_anno_scales({AnnoScale("1:1", 1, 1)});
  EXPECT_NE(a, b);
  b = a;
  b.common.layer = "walls";
  // a changes here too, so the names differ in case alone; the next b = a carries the new name
  // over to both.
  a.common.layer = "Walls";
  EXPECT_NE(a, b);
  b = a;
  b.common.set_thickness(kNaN);
  a.common.set_thickness(kNaN);
  EXPECT_NE(a, b);
}

TEST(EntityEquality, DimensionStyleLists) {
  std::vector<DimStyle> a(2), b(2);
  EXPECT_EQ(a, b);
  b[1].text_gap = 0.1;
  EXPECT_NE(a, b);
  b = a;
  b.pop_back();
  EXPECT_NE(a, b);
  a[0].scale = b[0].scale = kNaN;
  // Brings b back to two elements with an equal second one, so the NaN scale in the first is the
  // only cause of the inequality.
  b.push_back(a[1]);
  EXPECT_NE(a, b);
}

// Gives a snapshot that shares no storage with the kind, so a change that reached the original
// through shared storage would show up against it.
std::string text_of(const EntityKind& k) {
  std::string out;
  serialize(k, out);
  return out;
}

// Changing a copy never shows in the original (the sanitizer build also
// catches a shared buffer freed twice).
TEST(EntityCopy, ChangedCopyLeavesTheOriginal) {
  // The plain source is needed here: its lists have one or two entries and its optional parts are
  // present, so each [0], begin() and dereference below has something to reach.
  samples::PlainSource src;
  for (const auto& s : samples::all(src)) {
    const EntityKind original = s.kind;
    const std::string before = text_of(original);
    EntityKind copy = original;
    ASSERT_EQ(copy, original) << s.name;
    // The lambda is instantiated for every alternative, and if constexpr drops the branches whose
    // members a type lacks. Records held in a Box are reached with an arrow, the others with a
    // dot.
    std::visit(
        [](auto& held) {
          using H = std::remove_cvref_t<decltype(held)>;
          if constexpr (std::is_same_v<H, LwPolyline>) {
            held.vertices[0].p.x = 99;
          } else if constexpr (std::is_same_v<H, Box<Text>>) {
            held->value += "!";
          } else if constexpr (std::is_same_v<H, Box<MText>>) {
            held->columns->heights[0] = 99;
          } else if constexpr (std::is_same_v<H, Box<Attrib>>) {
            held->props.layer->append("!");
          } else if constexpr (std::is_same_v<H, Box<Insert>>) {
            held->attribs[0].text.value += "!";
          } else if constexpr (std::is_same_v<H, Box<Dimension>>) {
            // The sample's JSON values are never strings, so a string is sure to differ from the
            // one replaced.
            held->overrides.begin()->second = JsonValue("changed");
            held->marks.breaks[0].size = 99;
          } else if constexpr (std::is_same_v<H, Box<MLine>>) {
            held->def.elements[0].linetype += "!";
            held->vertices[0].cuts[0].end = 99;
          } else if constexpr (std::is_same_v<H, Box<Leader>>) {
            held->vertices[0].z = 99;
          } else if constexpr (std::is_same_v<H, Box<MLeader>>) {
            held->text->contents += "!";
            held->block->attribs[0].tag += "!";
            held->leaders[0][0].x = 99;
          } else if constexpr (std::is_same_v<H, Box<Hatch>>) {
            held->loops[0].vertices[0].bulge = 99;
            held->pattern_lines[0].dashes[0] = 99;
          } else if constexpr (std::is_same_v<H, Region>) {
            held.loops[0].sources[0] = Handle{99};
          } else if constexpr (std::is_same_v<H, Box<Viewport>>) {
            held->frozen_layers[0] += "!";
            held->layer_colors[0].first += "!";
          } else if constexpr (std::is_same_v<H, Box<Table>>) {
            held->cells[0][0].text += "!";
            held->breaks->offsets[0].x = 99;
            held->data_link->path += "!";
          } else if constexpr (std::is_same_v<H, Box<geom::Spline>>) {
            held->control[0].x = 99;
          } else if constexpr (std::is_same_v<H, Box<Unknown>>) {
            held->tags[0].value += "!";
          } else if constexpr (std::is_same_v<H, Box<Image>>) {
            held->clip[0].x = 99;
          } else if constexpr (std::is_same_v<H, Box<Tolerance>>) {
            held->text += "!";
          } else if constexpr (std::is_same_v<H, Wipeout>) {
            held.boundary[0].x = 99;
          } else if constexpr (std::is_same_v<H, Polyline3d>) {
            held.points[0].x = 99;
          } else if constexpr (std::is_same_v<H, Box<Solid>> || std::is_same_v<H, Box<Trace>> ||
                               std::is_same_v<H, Box<Face3d>>) {
            held->corners[0].x = 99;
          } else {
            // Plain kinds hold no shared storage; change a number.
            held = H{};
          }
        },
        copy.variant());
    // Shows that the branch taken did change the copy; without this the next check would prove
    // nothing.
    EXPECT_NE(copy, original) << s.name;
    EXPECT_EQ(text_of(original), before) << s.name;

    Entity e;
    e.kind = original;
    e.common.set_anno_scales({AnnoScale("1:1", 1, 1)});
    Entity e2 = e;
    // Writes through the copy's mutable access. e must keep "1:1" while e2 now has "1:1!".
    e2.common.anno_scales_mut()[0].name += "!";
    e2.common.layer = e2.common.layer + "!";
    EXPECT_EQ(e.common.anno_scales()[0].name, "1:1");
    EXPECT_EQ(e.common.layer, "0");
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
