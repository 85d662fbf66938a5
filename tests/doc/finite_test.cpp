// The finite-number walk: one NaN or infinity in any visited field fails it,
// absent parts and raw tags are not visited, and after an edit only the
// entities a command changed are walked.
#include "doc/finite.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/entity_json.hpp"
#include "doc/store.hpp"
#include "entity_samples.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The plain values, with the n-th number drawn replaced by a NaN or an
// infinity.
class PoisonSource final : public samples::Source {
 public:
  PoisonSource(std::size_t at, double poison) : at_(at), poison_(poison) {}
  double num() override {
    const double v = plain_.num();
    return drawn_++ == at_ ? poison_ : v;
  }
  std::string str() override { return plain_.str(); }
  bool flag() override { return plain_.flag(); }
  std::uint64_t u64() override { return plain_.u64(); }
  std::size_t count() override { return plain_.count(); }
  bool present() override { return plain_.present(); }
  std::size_t drawn() const { return drawn_; }

 private:
  samples::PlainSource plain_;
  std::size_t at_;
  double poison_;
  std::size_t drawn_ = 0;
};

std::string text_of(const EntityKind& k) {
  std::string out;
  serialize(k, out);
  return out;
}

// Every number of every kind is visited: poisoning any one of them fails
// exactly the sample that holds it, and no other.
TEST(Finite, OneBadNumberInAnyFieldFailsItsKind) {
  PoisonSource counter(std::numeric_limits<std::size_t>::max(), 0);
  const auto plain = samples::all(counter);
  std::vector<std::string> plain_texts;
  for (const auto& s : plain) {
    ASSERT_TRUE(finite::is_finite(s.kind)) << s.name;
    plain_texts.push_back(text_of(s.kind));
  }
  const std::size_t numbers = counter.drawn();
  ASSERT_GT(numbers, 500u);
  // Each number in turn: a NaN, an infinity or a negative infinity.
  const double poisons[] = {kNaN, kInf, -kInf};
  for (std::size_t at = 0; at < numbers; ++at) {
    PoisonSource src(at, poisons[at % 3]);
    const auto poisoned = samples::all(src);
    int changed = 0;
    for (std::size_t i = 0; i < poisoned.size(); ++i) {
      const bool differs = text_of(poisoned[i].kind) != plain_texts[i];
      changed += differs;
      EXPECT_EQ(finite::is_finite(poisoned[i].kind), !differs) << poisoned[i].name << " number " << at;
    }
    EXPECT_EQ(changed, 1) << "number " << at;
  }
}

TEST(Finite, Table) {
  struct Case {
    const char* what;
    EntityKind kind;
    bool finite;
  };
  std::vector<Case> cases;
  cases.push_back({"circle with an infinite radius", Circle{{}, kInf}, false});
  cases.push_back({"plain circle", Circle{{1, 2, 3}, 4}, true});
  {
    Text t;
    cases.push_back({"text without an alignment point", t, true});
    t.align_pt = Vec3{kNaN, 0, 0};
    cases.push_back({"text with a NaN alignment point", t, false});
  }
  {
    Dimension d;
    d.assoc = {DimAssoc{"defpt", Handle{1}, {AssocSnap::OnCircle{kNaN}}}};
    cases.push_back({"NaN onCircle angle", d, false});
    d.assoc = {DimAssoc{"defpt", Handle{1}, {AssocSnap::Vertex{std::numeric_limits<std::uint64_t>::max()}}}};
    cases.push_back({"vertex link", d, true});
    d.overrides["dimtxt"] = JsonValue(JsonArray{JsonValue(1.5), JsonObject{{"a", -2}}});
    cases.push_back({"finite overrides", d, true});
    d.kind = {DimKind::Linear{kInf}};
    cases.push_back({"infinite linear rotation", d, false});
    d.kind = {DimKind::Aligned{}};
    d.marks.jogged = JoggedRadius{{}, {0, kNaN, 0}};
    cases.push_back({"NaN jog point", d, false});
  }
  {
    Hatch h;
    h.loops = {HatchLoop{{geom::PolyVertex{{0, 0}, 0, 0, 0}}, true, {Handle{3}}}};
    cases.push_back({"hatch without gradient", h, true});
    h.gradient = Gradient{"LINEAR", {}, {}, kNaN, false};
    cases.push_back({"hatch with a NaN gradient angle", h, false});
    h.gradient.reset();
    h.pattern_lines = {PatternLine{0, {}, {}, {1, -kInf}}};
    cases.push_back({"hatch with an infinite dash", h, false});
  }
  {
    MText m;
    cases.push_back({"mtext without columns", m, true});
    m.columns = MTextColumns{};
    m.columns->heights = {1, kNaN};
    cases.push_back({"mtext column height NaN", m, false});
  }
  {
    MLeader m;
    m.block = Insert{};
    m.block->attribs = {Attrib{}};
    m.block->attribs[0].text.oblique = kNaN;
    cases.push_back({"NaN inside a multileader's block attribute", m, false});
  }
  {
    Table t;
    t.breaks = TableBreak{};
    t.breaks->offsets = {{0, kInf}};
    cases.push_back({"table break offset", t, false});
  }
  cases.push_back({"unknown with NaN in its raw tags",
                   Unknown{"PROXY", {RawTag{10, "nan"}, RawTag{20, "inf"}, RawTag{40, "1e999"}}}, true});
  for (const auto& c : cases) EXPECT_EQ(finite::is_finite(c.kind), c.finite) << c.what;
}

TEST(Finite, CommonPropertiesFailEveryKind) {
  samples::PlainSource src;
  for (const auto& s : samples::all(src)) {
    Entity e;
    e.kind = s.kind;
    EXPECT_TRUE(finite::is_finite(e)) << s.name;
    e.common.set_thickness(kNaN);
    EXPECT_FALSE(finite::is_finite(e)) << s.name;
  }
  Common c;
  c.extrusion_mut().z = kInf;
  EXPECT_FALSE(finite::is_finite(c));
  c = Common{};
  c.ltscale = kNaN;
  EXPECT_FALSE(finite::is_finite(c));
  c = Common{};
  c.set_anno_scales({AnnoScale("1:1", 1, 1), AnnoScale("x", 1, kNaN)});
  EXPECT_FALSE(finite::is_finite(c));
  c.anno_scales_mut().pop_back();
  EXPECT_TRUE(finite::is_finite(c));
}

Entity line(std::uint64_t h, double x) {
  Entity e;
  e.handle = Handle{h};
  e.kind = Line{{0, 0, 0}, {x, 1, 0}};
  return e;
}

TEST(Finite, ChangedNonFiniteWalksOnlyWhatChanged) {
  EntityStore before;
  for (std::uint64_t h = 1; h <= 3000; ++h) before.push(line(h, static_cast<double>(h)));
  // A bad entity that no command touched: reported when nothing is known
  // of the earlier state, ignored while it stays the same shared object.
  before.push(line(5000, kNaN));
  EXPECT_EQ(finite::changed_non_finite(nullptr, before), Handle{5000});

  EntityStore after = before;
  EXPECT_EQ(finite::changed_non_finite(&before, after), std::nullopt);

  // A finite change in the chunk that holds the bad entity.
  ASSERT_TRUE(after.modify(Handle{2999}, [](Entity& e) { e.common.layer = "moved"; }));
  EXPECT_EQ(finite::changed_non_finite(&before, after), std::nullopt);

  ASSERT_TRUE(after.modify(Handle{10}, [](Entity& e) { e.kind = Circle{{}, kInf}; }));
  EXPECT_EQ(finite::changed_non_finite(&before, after), Handle{10});

  EntityStore added = before;
  added.push(line(6000, 1));
  EXPECT_EQ(finite::changed_non_finite(&before, added), std::nullopt);
  added.push(line(6001, -kInf));
  EXPECT_EQ(finite::changed_non_finite(&before, added), Handle{6001});
}

// An entity is compared with the one its chunk held in the same slot, and
// looked up by handle only when that slot now holds another entity.
TEST(Finite, ChangedNonFiniteFollowsEntitiesThatMovedInTheirChunk) {
  EntityStore before;
  for (std::uint64_t h = 1; h <= 3000; ++h) before.push(line(h, static_cast<double>(h)));
  before.push(line(5000, kNaN));  // in the third chunk, untouched by every command below

  // Every later entity of the third chunk moves down a slot.
  EntityStore shifted = before;
  ASSERT_TRUE(shifted.remove(Handle{2100}));
  EXPECT_EQ(finite::changed_non_finite(&before, shifted), std::nullopt);
  ASSERT_TRUE(shifted.modify(Handle{2500}, [](Entity& e) { e.kind = Circle{{}, kNaN}; }));
  EXPECT_EQ(finite::changed_non_finite(&before, shifted), Handle{2500});

  // A bulk edit replaces the records in their slots.
  EntityStore bulk = before;
  const auto bad_radius = [](Entity& e) {
    e.kind = Circle{{}, e.handle == Handle{2996} ? kInf : 1.0};
    return true;
  };
  EXPECT_EQ(bulk.modify_if([](const Entity& e) { return e.handle.value % 7 == 0; }, bad_radius), 3000u / 7);
  EXPECT_EQ(finite::changed_non_finite(&before, bulk), Handle{2996});
}

// Runs taken out of every chunk shift the rest of each chunk by more than
// a few slots; an entity changed behind such a run, or moved out of order,
// must still be seen.
TEST(Finite, ChangedNonFiniteSeesChangesBehindRunsTakenOut) {
  EntityStore before;
  for (std::uint64_t h = 1; h <= 5000; ++h) before.push(line(h, static_cast<double>(h)));
  std::vector<Handle> runs;
  for (std::uint64_t h = 1; h <= 5000; ++h) {
    if (h % 1000 < 100) runs.emplace_back(h);
  }
  struct Case {
    const char* what;
    std::uint64_t bad;
    bool move;
  };
  for (const Case& c : {Case{"behind a run", 1500, false}, Case{"last of the drawing", 4999, false},
                        Case{"moved ahead of a run", 4700, true}}) {
    SCOPED_TRACE(c.what);
    EntityStore after = before;
    ASSERT_EQ(after.remove_many(runs), runs.size());
    EXPECT_EQ(finite::changed_non_finite(&before, after), std::nullopt);
    if (c.move) {
      ASSERT_TRUE(after.move_next_to(Handle{c.bad}, Handle{4150}, Place::Before));
    }
    EXPECT_EQ(finite::changed_non_finite(&before, after), std::nullopt);
    ASSERT_TRUE(after.modify(Handle{c.bad}, [](Entity& e) { e.kind = Circle{{}, kNaN}; }));
    EXPECT_EQ(finite::changed_non_finite(&before, after), Handle{c.bad});
  }
}

TEST(Finite, ChangedNonFiniteTestsBoundingBoxes) {
  EntityStore before;
  before.push(line(1, 1e200));
  EntityStore after = before;
  ASSERT_TRUE(after.modify(Handle{1}, [](Entity& e) { e.common.layer = "x"; }));
  const finite::BoundsOf infinite = [](const Entity&) {
    return geom::Bounds2{{0, 0}, {kInf, 1}};
  };
  const finite::BoundsOf empty = [](const Entity&) { return geom::Bounds2::empty(); };
  EXPECT_EQ(finite::changed_non_finite(&before, after, infinite), Handle{1});
  EXPECT_EQ(finite::changed_non_finite(&before, after, empty), std::nullopt);
  EXPECT_EQ(finite::changed_non_finite(&before, after), std::nullopt);
}

// The box is asked for only where it could overflow: a large number, or a
// kind measured through a block or a view.
TEST(Finite, ChangedNonFiniteAsksForBoxesOnlyWhereTheyCouldOverflow) {
  Insert small_reference;
  small_reference.block = "B";
  Insert large_reference;
  large_reference.block = "B";
  large_reference.scale = {1e60, 1, 1};
  struct Case {
    const char* what;
    EntityKind kind;
    bool asked;
  };
  const Case cases[] = {
      {"a line of modest numbers", Line{{0, 0, 0}, {1e50, -1e50, 0}}, false},
      {"a line past them", Line{{0, 0, 0}, {1e51, 0, 0}}, true},
      {"a circle of modest numbers", Circle{{3, 4, 0}, 1e20}, false},
      {"a reference of small numbers", small_reference, true},
      {"a reference of large scale", large_reference, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntityStore after;
    Entity e;
    e.handle = Handle{7};
    e.kind = c.kind;
    after.push(std::move(e));
    int asked = 0;
    const finite::BoundsOf infinite = [&asked](const Entity&) {
      ++asked;
      return geom::Bounds2{{0, 0}, {kInf, 1}};
    };
    const auto found = finite::changed_non_finite(nullptr, after, infinite);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(found, c.asked ? std::optional<Handle>(Handle{7}) : std::nullopt);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
