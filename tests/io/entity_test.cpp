// The record cursor, the common entity properties and the dispatch with the
// readers of the plain geometric kinds, on records built in code.
#include "io/dxf_read/entity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dxf_test_util.hpp"
#include "geom/spline.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;
using geom::Vec3;
using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

constexpr double kPi = 3.141592653589793;
// One degree in radians, pi / 180, so `60 * kDeg` stands for 60 degrees in the arc checks.
constexpr double kDeg = 0.017453292519943295;

TEST(Cursor, FirstMatchAndIndependentCoordinates) {
  // The groups are out of order and partly unusable on purpose. "1e400" is beyond the range of a
  // double, "abc" is no number and "nan" is not finite; all three must read as 0.0, so that no
  // infinity or NaN reaches the geometry. The blanks around " 3.5 " are ignored.
  const Tags tags = {R(20, 2), R(10, 1), R(10, 9), R(20, 8), S(40, " 3.5 "), S(41, "abc"), S(42, "1e400"),
                     S(43, "nan"), I(11, 7)};
  const T r(tags);
  EXPECT_EQ(r.p(10), (Vec3{1, 2, 0}));  // group 20 before 10; no 30
  EXPECT_EQ(r.f64(40), 3.5);
  EXPECT_EQ(r.f64(41), 0.0);
  EXPECT_EQ(r.f64(42), 0.0);
  EXPECT_EQ(r.f64(43), 0.0);
  EXPECT_EQ(r.p(11).x, 7.0);  // an integer-typed group converts
  // Group 99 is absent, so the fallback passed by the caller comes back. The lists for the absent
  // group 12 are empty rather than holding a default point.
  EXPECT_EQ(r.f64(99, 4.5), 4.5);
  EXPECT_TRUE(r.all_f(12).empty());
  EXPECT_TRUE(r.pts(12).empty());
}

TEST(Cursor, PointListsPairByIndexAndDropTheSurplus) {
  // Three x values but only two y values: the third x has no partner and `pts` drops it, while
  // `all_f` still returns it. The group 30 at the end does not stand in for the missing y.
  const Tags tags = {R(10, 1), R(20, 2), R(10, 3), R(20, 4), R(10, 5), R(30, 9)};
  const T r(tags);
  EXPECT_EQ(r.pts(10), (std::vector<Vec2>{{1, 2}, {3, 4}}));
  EXPECT_EQ(r.all_f(10), (std::vector<double>{1, 3, 5}));
}

TEST(Common, DefaultsWithoutGroups) {
  EXPECT_EQ(common({}), doc::Common{});
}

TEST(Common, ColourLineweightTransparencyRules) {
  struct Case {
    Tags tags;
    doc::Common want;
  };
  // Builds the expected value from a default `Common`, so a row names just what its groups change.
  // An empty lambda therefore means that the groups must leave the defaults as they are.
  auto with = [](auto f) {
    doc::Common c;
    f(c);
    return c;
  };
  using doc::Color;
  using doc::Lineweight;
  using doc::Transparency;
  // Values wider than 16 bits are narrowed: 65537 is 0x10001 and gives colour 1, and 65533 is
  // 0xFFFD, which is -3 as a signed 16-bit number. The smallest 64-bit integer has zero low bits,
  // giving lineweight 0, yet its colour stays at the default instead of becoming by block as a
  // plain 0 would. The low byte of group 440 is opacity: 0x7F is 127 of 255, so about 50 %
  // transparent, and 0 would be 100 % but is capped at 90.
  const Case cases[] = {
      {{I(62, 0)}, with([](doc::Common& c) { c.color = Color::by_block(); })},
      {{I(62, 256)}, with([](doc::Common&) {})},
      {{I(62, 7)}, with([](doc::Common& c) { c.color = Color::from_index(7); })},
      {{I(62, -7)}, with([](doc::Common&) {})},
      {{I(62, 65537)}, with([](doc::Common& c) { c.color = Color::from_index(1); })},
      {{I(420, 0xFF0000), I(62, 1)}, with([](doc::Common& c) { c.color = Color::from_rgb({255, 0, 0}); })},
      {{I(370, -3)}, with([](doc::Common& c) { c.lineweight = Lineweight::default_weight(); })},
      {{I(370, -2)}, with([](doc::Common& c) { c.lineweight = Lineweight::by_block(); })},
      {{I(370, -1)}, with([](doc::Common&) {})},
      {{I(370, 211)}, with([](doc::Common& c) { c.lineweight = Lineweight::mm100(211); })},
      {{I(370, 212)}, with([](doc::Common&) {})},
      {{I(370, 65533)}, with([](doc::Common& c) { c.lineweight = Lineweight::default_weight(); })},
      {{R(48, 0)}, with([](doc::Common&) {})},
      {{R(48, -2)}, with([](doc::Common&) {})},
      {{R(48, 0.5)}, with([](doc::Common& c) { c.ltscale = 0.5; })},
      {{I(60, 1)}, with([](doc::Common& c) { c.visible = false; })},
      {{I(60, 2)}, with([](doc::Common&) {})},
      {{I(440, 0x020000FF)}, with([](doc::Common& c) { c.transparency = Transparency::percent(0); })},
      {{I(440, 0x0200007F)}, with([](doc::Common& c) { c.transparency = Transparency::percent(50); })},
      {{I(440, 0x02000000)}, with([](doc::Common& c) { c.transparency = Transparency::percent(90); })},
      {{I(440, 0x01000000)}, with([](doc::Common& c) { c.transparency = Transparency::by_block(); })},
      {{I(440, 0)}, with([](doc::Common&) {})},
      {{S(8, "A"), S(8, "B")}, with([](doc::Common& c) { c.layer = "A"; })},
      {{R(210, 0), R(220, 0), R(230, -1)}, with([](doc::Common& c) { c.set_extrusion({0, 0, -1}); })},
      {{I(62, std::numeric_limits<std::int64_t>::min()), I(370, std::numeric_limits<std::int64_t>::min())},
       with([](doc::Common& c) { c.lineweight = Lineweight::mm100(0); })},
  };
  // The rows have no names, so the index in the message is what tells a failing one apart.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(common(cases[i].tags), cases[i].want) << "case " << i;
}

TEST(Ocs, MirroredAndNearlyUpright) {
  // With the normal pointing straight down, the arbitrary axis rule gives the x axis (-1, 0, 0)
  // and keeps y, so x and z change sign: (1, 2, 3) becomes (-1, 2, -3).
  EXPECT_EQ(ocs_n({0, 0, -1}, {1, 2, 3}), (Vec3{-1, 2, -3}));
  // A normal that is off by rounding noise counts as upright, and the point must come back bit for
  // bit, hence the exact comparison.
  EXPECT_EQ(ocs_n({0, 0, 1.0000000000001}, {1, 2, 3}), (Vec3{1, 2, 3}));
  // A zero normal has no direction and dividing by its length would give NaN. The result is left
  // open here; it just has to be finite.
  const Vec3 zero = ocs_n({0, 0, 0}, {1, 2, 3});
  EXPECT_TRUE(std::isfinite(zero.x) && std::isfinite(zero.y) && std::isfinite(zero.z));
}

TEST(NormalizeAngle, IntoZeroToTau) {
  // The range is half open: -pi/2 gains a full turn and becomes 1.5 pi, while a full turn itself
  // becomes 0. Infinity and NaN have no place in the range and also give 0.
  EXPECT_DOUBLE_EQ(normalize_angle(-kPi / 2), 1.5 * kPi);
  EXPECT_EQ(normalize_angle(2 * kPi), 0);
  EXPECT_EQ(normalize_angle(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(normalize_angle(std::nan("")), 0);
  EXPECT_EQ(normalize_angle(-1e-300), 0);  // rounds to 2π, which is 0
}

// The kind read from a record, by value (the record lives only for the call).
template <class K>
K read_as(std::string_view name, const Tags& tags) {
  const auto e = entity(name, tags);
  // ASSERT macros return without a value and so cannot be used in a function that returns `K`. A
  // failure is recorded instead and a default `K` returned, so the caller's own checks still run
  // and may fail as well.
  if (!e) {
    ADD_FAILURE() << "no entity";
    return K{};
  }
  const K* k = e->second.template get_if<K>();
  if (!k) {
    ADD_FAILURE() << "other kind " << static_cast<int>(e->second.id());
    return K{};
  }
  return *k;
}

TEST(Dispatch, UnknownNamesKeepEveryGroupAndTheCommonProperties) {
  const Tags tags = {S(5, "2A"), S(8, "Walls"), S(100, "AcDbEntity"), S(330, "1F"), R(40, 2.5), I(62, 3)};
  // The lower-case "line" shows that names are matched with case, and the empty name shows that it
  // is no special case: both end up as `Unknown` under the name they came with.
  for (const char* name : {"line", "MINSERT", "", "3DSOLID"}) {
    const auto e = entity(name, tags);
    ASSERT_TRUE(e.has_value());
    const auto u = read_as<doc::Unknown>(name, tags);
    EXPECT_EQ(u.dxf_type, name);
    // Groups 8 and 62 are read into the common properties and also stay in the raw list, so the
    // count equals that of the input. Raw values are text, so the real 2.5 is held as "2.5".
    ASSERT_EQ(u.tags.size(), tags.size());
    EXPECT_EQ(u.tags[0], (doc::RawTag{5, "2A"}));
    EXPECT_EQ(u.tags[3], (doc::RawTag{330, "1F"}));
    EXPECT_EQ(u.tags[4], (doc::RawTag{40, "2.5"}));
    EXPECT_EQ(e->first.layer, "Walls");
    EXPECT_EQ(e->first.color, doc::Color::from_index(3));
  }
}

TEST(Dispatch, CirclesAndArcs) {
  // A missing radius becomes 1 and a negative one loses its sign.
  EXPECT_EQ(read_as<doc::Circle>("CIRCLE", {}).radius, 1.0);
  EXPECT_EQ(read_as<doc::Circle>("CIRCLE", {R(40, -2)}).radius, 2.0);

  // Mirroring turns an angle a into 180 - a and reverses the direction, so start and end trade
  // places: 30 to 120 degrees becomes 180 - 120 = 60 to 180 - 30 = 150. The centre goes through
  // the same change of axes as any point.
  const auto a = read_as<doc::Arc>("ARC", {R(10, 1), R(20, 2), R(30, 3), R(40, 1), R(50, 30), R(51, 120), R(230, -1)});
  EXPECT_NEAR(a.start, 60 * kDeg, 1e-12);
  EXPECT_NEAR(a.end, 150 * kDeg, 1e-12);
  EXPECT_EQ(a.center, (Vec3{-1, 2, -3}));
  const auto b = read_as<doc::Arc>("ARC", {R(50, 400)});
  EXPECT_DOUBLE_EQ(b.start, 400 * kDeg);  // not normalised when upright
  EXPECT_DOUBLE_EQ(b.end, 360 * kDeg);
}

TEST(Dispatch, Ellipses) {
  // The ratio of minor to major axis is held within 1e-9 and 1: 5 comes down to 1, and 0 is raised
  // so that the ellipse does not collapse to a line.
  EXPECT_EQ(read_as<doc::Ellipse>("ELLIPSE", {R(40, 5)}).ratio, 1.0);
  EXPECT_EQ(read_as<doc::Ellipse>("ELLIPSE", {R(40, 0)}).ratio, 1e-9);
  // A full ellipse must stay 0 to 2 pi when mirrored. Normalising its end would turn 2 pi into 0
  // and leave nothing to draw.
  const auto full = read_as<doc::Ellipse>("ELLIPSE", {R(41, 0), R(42, 2 * kPi), R(230, -1)});
  EXPECT_EQ(full.start, 0);
  EXPECT_EQ(full.end, 2 * kPi);
  // For a mirrored part the parameters are negated and swapped: 0.5 to 1.5 becomes -1.5 to -0.5,
  // then each is brought into the range from 0 to 2 pi.
  const auto part = read_as<doc::Ellipse>("ELLIPSE", {R(41, 0.5), R(42, 1.5), R(230, -1)});
  EXPECT_DOUBLE_EQ(part.start, normalize_angle(-1.5));
  EXPECT_DOUBLE_EQ(part.end, normalize_angle(-0.5));
}

TEST(Dispatch, LightweightPolylines) {
  // The first group 42 comes before any vertex and is dropped; the second belongs to the vertex
  // opened by the group 10 before it. Flag 129 is 128 + 1, so both `plinegen` and `closed` are
  // set.
  const auto p = read_as<doc::LwPolyline>("LWPOLYLINE", {R(42, 9), R(10, 1), R(20, 2), R(42, 0.5), R(10, 3), R(20, 4), I(70, 129), R(43, 0.25)});
  ASSERT_EQ(p.vertices.size(), 2u);
  EXPECT_EQ(p.vertices[0], (geom::PolyVertex{{1, 2}, 0.5, 0, 0}));
  EXPECT_EQ(p.vertices[1], (geom::PolyVertex{{3, 4}, 0, 0, 0}));
  EXPECT_TRUE(p.closed);
  EXPECT_TRUE(p.plinegen);
  EXPECT_EQ(p.const_width, 0.25);

  // The normal leans and is not exactly (0, 0, -1), yet the polyline is treated as a plain mirror
  // image: x changes sign, and so does the bulge, because mirroring reverses the turn of an arc.
  // The elevation is kept.
  const auto m = read_as<doc::LwPolyline>("LWPOLYLINE", {R(38, 5), R(10, 3), R(20, 4), R(42, 0.5), R(210, 0.1), R(230, -1)});
  EXPECT_EQ(m.vertices[0], (geom::PolyVertex{{-3, 4}, -0.5, 0, 0}));
  EXPECT_EQ(m.elevation, 5);

  // The vertex list keeps no spare room for the life of the drawing.
  Tags five;
  for (int k = 0; k < 5; ++k) {
    five.push_back(R(10, k));
    five.push_back(R(20, 0));
  }
  // `entity` is called directly because `read_as` returns a copy, and a copied vector usually has
  // no spare capacity, which would hide what is checked. Growth by doubling, for example, would
  // leave room for 8 after five vertices.
  const auto e = entity("LWPOLYLINE", five);
  ASSERT_TRUE(e.has_value());
  const auto* held = e->second.get_if<doc::LwPolyline>();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->vertices.size(), 5u);
  EXPECT_EQ(held->vertices.capacity(), 5u);
}

TEST(Dispatch, Splines) {
  const Tags ctrl = {R(10, 0), R(20, 0), R(10, 1), R(20, 2), R(10, 3), R(20, 2), R(10, 4), R(20, 0)};
  const Tags fit = {R(11, 0), R(21, 0), R(11, 2), R(21, 3), R(11, 5), R(21, 1), R(11, 7), R(21, 4)};
  auto knots = [](std::initializer_list<double> ks) {
    Tags t;
    for (double k : ks) t.push_back(R(40, k));
    return t;
  };
  auto cat = [](std::initializer_list<Tags> parts) {
    Tags t;
    for (const auto& p : parts) t.insert(t.end(), p.begin(), p.end());
    return t;
  };

  // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. The count fits, so the knots are
  // kept.
  const auto kept = read_as<geom::Spline>("SPLINE", cat({{I(71, 3)}, knots({0, 0, 0, 0, 1, 1, 1, 1}), ctrl}));
  EXPECT_EQ(kept.knots.size(), 8u);
  EXPECT_EQ(kept.control.size(), 4u);

  // Seven knots and no control points cannot define a curve, but the four fit points can, so a
  // valid spline must come out with the fit points still in it.
  const auto refit = read_as<geom::Spline>("SPLINE", cat({{I(71, 3)}, knots({0, 0, 0, 0, 1, 1, 1}), fit}));
  EXPECT_TRUE(refit.is_valid());
  EXPECT_EQ(refit.fit.size(), 4u);

  // One knot short for four control points: the knots are replaced, and the result equals a spline
  // built from the points alone.
  const auto clamped =
      read_as<geom::Spline>("SPLINE", cat({{I(71, 3)}, knots({0, 0, 0, 0, 1, 1, 1}), ctrl}));
  EXPECT_EQ(clamped, geom::Spline::from_control({{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 3));

  // The degree is held within 1 and 10, and is 3 when group 71 is absent.
  EXPECT_EQ(read_as<geom::Spline>("SPLINE", {I(71, 0)}).degree, 1u);
  EXPECT_EQ(read_as<geom::Spline>("SPLINE", {I(71, 25)}).degree, 10u);
  EXPECT_EQ(read_as<geom::Spline>("SPLINE", {}).degree, 3u);
  // A tangent needs its x group; NaN tolerance is cleaned.
  const auto t = read_as<geom::Spline>("SPLINE", {R(22, 1), R(13, 0), R(23, 5), S(44, "nan")});
  EXPECT_FALSE(t.fit_opts.start_tangent.has_value());
  ASSERT_TRUE(t.fit_opts.end_tangent.has_value());
  EXPECT_EQ(*t.fit_opts.end_tangent, (Vec2{0, 1}));
  EXPECT_EQ(t.fit_opts.tolerance, 0);
}

TEST(Dispatch, RaysSolidsFaces) {
  const auto x = read_as<doc::XLine>("XLINE", {R(11, 3), R(21, 4)});
  EXPECT_EQ(x.dir, (Vec3{3, 4, 0}));  // not normalised
  // The fourth corner (group 13) is missing. SOLID repeats the third corner there, whereas 3DFACE
  // takes it as the origin.
  const Tags three = {R(10, 1), R(11, 2), R(12, 3), R(22, 3)};
  const auto s = read_as<doc::Solid>("SOLID", three);
  EXPECT_EQ(s.corners[3], s.corners[2]);
  const auto f = read_as<doc::Face3d>("3DFACE", three);
  EXPECT_EQ(f.corners[3], (Vec3{0, 0, 0}));
  const auto m = read_as<doc::Trace>("TRACE", {R(10, 1), R(20, 2), R(230, -1)});
  EXPECT_EQ(m.corners[0], (Vec3{-1, 2, 0}));
  // Just the low byte of the flags is kept: 0x1F5 becomes 0xF5.
  EXPECT_EQ(read_as<doc::Face3d>("3DFACE", {I(70, 0x1F5)}).hidden_edges, 0xF5);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
