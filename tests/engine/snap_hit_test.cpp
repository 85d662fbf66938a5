// Snap kinds, their labels and override words, the mode word, and hit equality.
#include "engine/snap_hit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

TEST(SnapHit, LabelsByKind) {
  struct Case {
    std::uint32_t kind;
    std::string_view label;
  };
  // The first fourteen rows are single bits. Zero, a combination such as 3, and bits above the
  // kinds all fall back to "Snap".
  const Case cases[] = {
      {1, "Endpoint"},         {2, "Midpoint"},       {4, "Center"},
      {8, "Node"},             {16, "Quadrant"},      {32, "Intersection"},
      {64, "Insertion"},       {128, "Perpendicular"}, {256, "Tangent"},
      {512, "Nearest"},        {1024, "Geometric Center"}, {2048, "Apparent Intersection"},
      {4096, "Extension"},     {8192, "Parallel"},
      {0, "Snap"},             {3, "Snap"},           {16384, "Snap"},
      {65536, "Snap"},         {0x80000000u, "Snap"},
  };
  for (const auto& c : cases) EXPECT_EQ(snap_label(c.kind), c.label) << c.kind;
}

TEST(SnapHit, TablesCoverEveryKindOnce) {
  // The fourteen kinds hold distinct single bits 0..13 and each keeps its own
  // words in the override table, which adds only "none".
  std::uint32_t seen = 0;
  for (const SnapMode& m : SNAP_MODES) {
    // A bit already in the running mask would mean two rows share a kind. With no overlaps, the
    // final 0x3FFF shows that bits 0 to 13 are all present.
    EXPECT_EQ(seen & m.bit, 0u) << m.label;
    seen |= m.bit;
    EXPECT_FALSE(m.words.empty()) << m.label;
  }
  EXPECT_EQ(seen, 0x3FFFu);
  // Rows are not in bit order: Geometric Center has bit 1024 but sits at index 3.
  EXPECT_EQ(SNAP_MODES[3].label, "Geometric Center");
  EXPECT_EQ(SNAP_MODES[7].label, "Extension");

  std::set<std::string_view> words;
  std::string order;
  for (const SnapOverride& o : SNAP_OVERRIDES) {
    order += std::string(o.words.front()) + " ";
    // The insert fails if a word is already in the set, so no word can select two different
    // overrides.
    for (std::string_view w : o.words) EXPECT_TRUE(words.insert(w).second) << w;
  }
  // The indexed checks below rely on this row order.
  EXPECT_EQ(order,
            "endpoint midpoint center gcenter node quadrant intersection apparent extension insertion "
            "perpendicular tangent nearest parallel none ");
  EXPECT_EQ(SNAP_OVERRIDES[7].mask, kSnapApparentIntersection);
  EXPECT_EQ(SNAP_OVERRIDES[7].words[1], "appint");
  EXPECT_EQ(SNAP_OVERRIDES[2].words[1], "centre");
  EXPECT_EQ(SNAP_OVERRIDES[3].words[1], "gcentre");
  // The "none" row has an empty mask, which is a valid override and differs from a word that is
  // not found.
  EXPECT_EQ(SNAP_OVERRIDES[14].mask, 0u);
}

TEST(SnapHit, ModeWord) {
  EXPECT_EQ(snap_mode_kinds(0), 0u);
  // The off flag wins over every kind bit that is set with it.
  EXPECT_EQ(snap_mode_kinds(kSnapModeOff | 0x3FFF | kSnapModeHatch), 0u);
  // The hatch flag shares the word with the kinds but is not one, so it is masked out here and
  // read by snap_mode_hatch.
  EXPECT_EQ(snap_mode_kinds(kSnapEndpoint | kSnapCenter | kSnapModeHatch), kSnapEndpoint | kSnapCenter);
  EXPECT_TRUE(snap_mode_hatch(65536));
  EXPECT_FALSE(snap_mode_hatch(0x3FFF));
}

TEST(SnapHit, EqualityComparesTheWholeHit) {
  const SnapHit a{{1, 2}, kSnapEndpoint, snap_label(kSnapEndpoint), std::nullopt, std::nullopt};
  SnapHit b = a;
  EXPECT_EQ(a, b);
  b.kind = kSnapMidpoint;
  b.label = snap_label(kSnapMidpoint);
  EXPECT_NE(a, b);  // same place, another kind

  SnapHit c = a;
  // Point, kind and label still match, so the viewport data alone makes the hits differ.
  c.via = ViewportVia{{10, 20}, doc::Handle(0x2A), 0.5};
  EXPECT_NE(a, c);

  const DeferredGeom line{DeferredGeom::Line{{0, 0}, {1, 0}}};
  const DeferredGeom circle{DeferredGeom::Circle{{0, 0}, 1}};
  SnapHit d{{1, 0}, kSnapTangent, kDeferredTangentLabel, std::nullopt, DeferredSnap{circle, {1, 0}, kSnapTangent}};
  SnapHit e = d;
  EXPECT_EQ(d, e);
  // Only the geometry nested in the deferred snap changes, from circle to line. The comparison has
  // to reach that deep, because point, kind and label are still equal.
  e.deferred->geometry = line;
  EXPECT_NE(d, e);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
