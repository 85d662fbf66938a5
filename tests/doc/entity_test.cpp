// The kind variant and the entity record: kind numbers, type names, boxing,
// deep copies and equality.
#include "doc/entity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// One expected row: a default payload of the kind, its id and the name shown for it.
struct KindCase {
  EntityKind kind;
  KindId id;
  std::string_view name;
};

// The rows stand in the order of the variant's alternatives, because the test below compares each
// row's position with index(). A new kind needs its row at the matching position, not just at the
// end.
std::vector<KindCase> all_kinds() {
  return {
      {Line{}, KindId::Line, "Line"},
      {Point{}, KindId::Point, "Point"},
      {Circle{}, KindId::Circle, "Circle"},
      {Arc{}, KindId::Arc, "Arc"},
      {Ellipse{}, KindId::Ellipse, "Ellipse"},
      {LwPolyline{}, KindId::LwPolyline, "Polyline"},
      {Polyline3d{}, KindId::Polyline3d, "3D Polyline"},
      {geom::Spline{}, KindId::Spline, "Spline"},
      {Helix{}, KindId::Helix, "Helix"},
      {Ray{}, KindId::Ray, "Ray"},
      {XLine{}, KindId::XLine, "Xline"},
      {Text{}, KindId::Text, "Text"},
      {MText{}, KindId::MText, "MText"},
      {Attrib{}, KindId::AttDef, "Attribute Definition"},
      {Insert{}, KindId::Insert, "Block Reference"},
      {Dimension{}, KindId::Dimension, "Dimension"},
      {MLine{}, KindId::MLine, "MLine"},
      {Leader{}, KindId::Leader, "Leader"},
      {MLeader{}, KindId::MLeader, "Multileader"},
      {Hatch{}, KindId::Hatch, "Hatch"},
      {Solid{}, KindId::Solid, "2D Solid"},
      {Trace{}, KindId::Trace, "Trace"},
      {Face3d{}, KindId::Face3d, "3D Face"},
      {Region{}, KindId::Region, "Region"},
      {Viewport{}, KindId::Viewport, "Viewport"},
      {Image{}, KindId::Image, "Raster Image"},
      {Wipeout{}, KindId::Wipeout, "Wipeout"},
      {Table{}, KindId::Table, "Table"},
      {Tolerance{}, KindId::Tolerance, "Tolerance"},
      {Unknown{}, KindId::Unknown, "Proxy"},
  };
}

TEST(EntityKind, NumbersAndTypeNamesOfAllKinds) {
  const auto kinds = all_kinds();
  // Stops the test at once when a kind has no row here; the loop alone would pass over a kind
  // missing from the end.
  ASSERT_EQ(kinds.size(), kKindCount);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto& c = kinds[i];
    EXPECT_EQ(c.kind.index(), i) << c.name;
    EXPECT_EQ(c.kind.id(), c.id) << c.name;
    EXPECT_EQ(c.kind.type_name(), c.name);
    // The lookup by id alone has to agree with the name that the held value reports.
    EXPECT_EQ(EntityKind::type_name(c.id), c.name);
    // Every kind differs from every other, even with default payloads.
    for (std::size_t j = 0; j < kinds.size(); ++j) {
      // Each kind is compared with the whole table, so equality may hold only on the diagonal,
      // where i equals j.
      EXPECT_EQ(c.kind == kinds[j].kind, i == j) << c.name << " vs " << kinds[j].name;
    }
  }
}

TEST(EntityKind, StaysSmall) {
  // Large payloads are boxed: the variant holds at most a few dozen bytes.
  EXPECT_LE(sizeof(EntityKind), 80u);
}

// Ray and XLine are built from the same numbers, and Solid and Trace from defaults, so only the
// alternative held can tell each pair apart. Equality and get_if both have to respect it.
TEST(EntityKind, LookAlikeKindsStayApart) {
  const EntityKind ray = Ray{{Vec3{1, 2, 0}, Vec3{1, 0, 0}}};
  const EntityKind xline = XLine{{Vec3{1, 2, 0}, Vec3{1, 0, 0}}};
  EXPECT_NE(ray, xline);
  EXPECT_NE(ray.get_if<Ray>(), nullptr);
  EXPECT_EQ(ray.get_if<XLine>(), nullptr);

  const EntityKind solid = Solid{};
  const EntityKind trace = Trace{};
  EXPECT_NE(solid, trace);
  EXPECT_EQ(trace.get_if<Solid>(), nullptr);
  EXPECT_NE(trace.get_if<Trace>(), nullptr);
}

TEST(EntityKind, BoxedPayloadsCopyDeeply) {
  Text t;
  t.value = "first";
  EntityKind a = t;
  EntityKind b = a;
  // Writes through the copy. If the two kinds shared one box, a would now read "second" as well.
  b.get_if<Text>()->value = "second";
  EXPECT_EQ(a.get_if<Text>()->value, "first");
  EXPECT_NE(a, b);
  b.get_if<Text>()->value = "first";
  EXPECT_EQ(a, b);

  EntityKind c = std::move(b);
  EXPECT_EQ(c, a);
  b = a;  // a moved-from kind can be assigned again
  EXPECT_EQ(b, a);
}

// Builds the arc record that the equality checks vary one field at a time; the handle is fixed so
// that two calls with the same radius compare equal.
Entity arc_entity(double radius) {
  Entity e;
  e.kind = Arc{Vec3{1, 2, 0}, radius, 0, 1};
  e.handle = Handle(0x2A);
  return e;
}

TEST(Entity, EqualityTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Entity with_nan = arc_entity(nan);
  const Entity nan_copy = with_nan;
  // NaN is unequal to itself, so a record holding one differs even from its own copy.
  EXPECT_NE(with_nan, nan_copy);

  Entity neg_zero = arc_entity(2);
  neg_zero.kind.get_if<Arc>()->center.x = -0.0;
  Entity pos_zero = arc_entity(2);
  pos_zero.kind.get_if<Arc>()->center.x = 0.0;
  // -0.0 and 0.0 compare equal as numbers although their bits differ, so a bytewise comparison of
  // the records would fail here.
  EXPECT_EQ(neg_zero, pos_zero);

  Entity other_handle = pos_zero;
  other_handle.handle = Handle(0x2B);
  EXPECT_NE(other_handle, pos_zero);

  Entity other_layer = pos_zero;
  other_layer.common.layer = "1";
  EXPECT_NE(other_layer, pos_zero);

  Entity d1;
  d1.kind = Dimension{};
  d1.kind.get_if<Dimension>()->overrides["scale"] = JsonValue(1);
  Entity d2 = d1;
  EXPECT_EQ(d1, d2);
  // The integer 1 and the real 1.0 are different JSON values, so changing only the number's type
  // makes the records unequal.
  d2.kind.get_if<Dimension>()->overrides["scale"] = JsonValue(1.0);
  EXPECT_NE(d1, d2);
}

// The NaN rule has to hold through the box too: the comparison must reach the payload's rotation
// and not stop at the box.
TEST(Entity, NaNInsideABoxIsUnequalToItsCopy) {
  Entity e;
  Insert ins;
  ins.rotation = std::numeric_limits<double>::quiet_NaN();
  e.kind = ins;
  const Entity copy = e;
  EXPECT_NE(e, copy);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
