// Constraint references and the command table: the 34 rows, kind and type
// names, how picks with sub-parts or points resolve for each role, closest
// points, hints read from JSON, and each refusal's text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/constraints/constraints.hpp"
#include "constraints_support.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace c = commands::constraints;
using doc::Sub;
using test::ConstraintSession;

// Pins the command table by position, so inserting or reordering a row fails here until the list
// of ids and the fixed indices further down are brought into line.
TEST(ConstraintRows, ThirtyFourRowsInOrder) {
  const auto rows = c::specs();
  const std::string_view ids[] = {
      "geomconstraint", "gccoincident", "gcperpendicular", "gcparallel", "gctangent", "gchorizontal", "gcvertical",
      "gccollinear", "gcconcentric", "gcsmooth", "gcsymmetric", "gcequal", "gcfix", "autoconstrain",
      "constraintbar", "constraintbar.showall", "constraintbar.hideall", "dimconstraint", "dcaligned",
      "dchorizontal", "dcvertical", "dcangular", "dcradius", "dcdiameter", "dclinear", "dcdisplay",
      "dcdisplay.showall", "dcdisplay.hideall", "delconstraint", "parameters", "constraintsettings",
      "constraintinfer", "constraints.inspect", "constraints.dof"};
  // Fatal on purpose: the loop below runs to rows.size() and indexes ids with the same counter, so
  // a longer table would read past the array.
  ASSERT_EQ(rows.size(), std::size(ids));
  // A session with no drawing opened, so each row's check has to refuse with the same text.
  Session none;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    // The last two rows, 32 (constraints.inspect) and 33 (constraints.dof), are the ones flagged
    // as not modifying the drawing.
    EXPECT_EQ(rows[i].modifies, i < 32);
    EXPECT_NE(rows[i].run, nullptr);
    const auto ok = rows[i].check(none);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error(), "no drawing open");
  }
  EXPECT_EQ(commands::resolve_alias("gcon"), "geomconstraint");
  EXPECT_EQ(commands::resolve_alias("dcon"), "dimconstraint");
  EXPECT_EQ(commands::resolve_alias("par"), "parameters");
  EXPECT_EQ(commands::resolve_alias("csettings"), "constraintsettings");
  EXPECT_EQ(rows[24].menu.size(), 0u);  // dclinear is typed, not in a menu
  EXPECT_EQ(rows[1].menu, (std::vector<std::string_view>{"Tools", "Parametric", "Geometric Constraints", "Coincident"}));
}

TEST(ConstraintNames, KindsAndTypes) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> kind;
  };
  // Outer spaces and letter case are ignored in the kind name, but the prefix is matched in lower
  // case: "gcgcfix" loses both prefixes and gives Fix, while "GCparallel" keeps its prefix and
  // matches nothing. A bare "gc" leaves no name, and "aligned" belongs to the dimensional types
  // below.
  const Case kinds[] = {{"Coincident", "Coincident"}, {"gccoincident", "Coincident"}, {"CONcentric", "Concentric"},
                        {"gcgcfix", "Fix"},           {" PArallel ", "Parallel"},      {"GCparallel", std::nullopt},
                        {"gc", std::nullopt},         {"aligned", std::nullopt}};
  for (const Case& k : kinds) {
    const auto got = c::kind_from_name(k.text);
    // Comparing presence first, fatally, makes it valid to dereference k.kind in the branch below.
    ASSERT_EQ(got.has_value(), k.kind.has_value()) << k.text;
    if (got) {
      EXPECT_EQ(got->name(), *k.kind) << k.text;
    }
  }
  // The expected numbers are the type codes that dc_kind takes; 0 is the linear type, whose axis
  // is chosen from the picked geometry. The "dc" prefix may be repeated here too.
  const std::pair<std::string_view, std::optional<int>> types[] = {
      {"linear", 0}, {"dcRadial", 5}, {"distance", 1}, {" angle ", 4}, {"dcdcdiameter", 6}, {"radii", std::nullopt}};
  for (const auto& [text, code] : types) EXPECT_EQ(c::dc_from_name(text), code) << text;
}

class ConstraintRefs : public ::testing::Test, public ConstraintSession {
 protected:
  // Folds success and failure into one string, so a single table column can hold either a sub-part
  // label or an "error: " text.
  std::string resolved(doc::Handle h, c::Hint hint, c::RefRole role, double aperture = 0.01) {
    auto r = c::resolve(drawing(), h, hint, role, aperture);
    if (!r) return "error: " + r.error();
    return r->sub.label();
  }
};

TEST_F(ConstraintRefs, PicksResolveByRole) {
  const auto ln = line(0, 0, 100, 0);
  const auto arc = add(doc::Arc{{0, 0, 0}, 100, 0, std::numbers::pi / 2});
  const auto circle = add(doc::Circle{{50, 50, 0}, 5});
  const auto ellipse = add(doc::Ellipse{{0, 0, 0}, {10, 0, 0}, 0.5, 0, 2 * std::numbers::pi});
  const auto pt = add(doc::Point{{5, 5, 0}, 0});
  // One triangle is added twice, closed and open, with the same vertices. The same pick can then
  // give different segments purely because of the closed flag.
  doc::LwPolyline tri;
  tri.vertices = {{{0, 0}}, {{10, 0}}, {{0, 10}}};
  tri.closed = true;
  const auto closed = add(tri);
  tri.closed = false;
  const auto open = add(tri);
  const auto empty = add(doc::LwPolyline{});
  const auto text = add(doc::Text{});
  using R = c::RefRole;
  const auto at = [](double x, double y) { return c::Hint{geom::Vec2{x, y}}; };
  struct Case {
    doc::Handle h;
    c::Hint hint;
    R role;
    std::string_view want;
  };
  // A near-point pick snaps when it lies within 15% of the object's size: on the arc of radius
  // 100, starting at (100, 0), a pick 14 away gives the start and one 16 away gives the whole
  // object. The pick at (-0.5, 5) is 0.5 from the triangle's closing chord; without that chord the
  // sloping seg1, about 3.9 away, beats seg0 at about 5. A vertex hint has no direction, so the
  // line role refuses it.
  const Case cases[] = {
      {ln, at(99, 0.5), R::NearPoint, "end"},
      {ln, at(30, 0.1), R::NearPoint, "whole"},  // farther than 15 from every point
      {arc, at(100, 14), R::NearPoint, "start"},  // 15 units for radius 100
      {arc, at(100, 16), R::NearPoint, "whole"},
      {pt, at(5.015, 5), R::NearPoint, "whole"},
      {ellipse, {}, R::Axis, "whole"},
      {circle, {}, R::Axis, "error: Select a line, polyline segment or ellipse"},
      {circle, {}, R::Circular, "whole"},
      {ln, {}, R::Circular, "error: Select an arc, circle or ellipse"},
      {closed, c::Hint{Sub::vertex(1)}, R::Line, "error: Select a line or polyline segment"},
      {closed, c::Hint{Sub::segment(1)}, R::Line, "seg1"},
      {closed, at(-0.5, 5), R::Line, "seg2"},  // the closing chord
      {open, at(-0.5, 5), R::Line, "seg1"},    // no closing chord: the nearer real segment
      {open, {}, R::Point, "v0"},
      {empty, {}, R::Point, "error: cannot use this Polyline here"},
      {text, {}, R::Any, "error: Text objects cannot be constrained"},
      {doc::Handle{0xFFFFF}, {}, R::Any, "error: no such object FFFFF"},
  };
  for (const Case& k : cases) EXPECT_EQ(resolved(k.h, k.hint, k.role), k.want) << k.want;
}

TEST_F(ConstraintRefs, BuildRefsNeedsEnoughPicks) {
  const auto a = line(0, 0, 10, 0);
  // Starts 0.2 above the end of the first line, so the coincident case below has to find the
  // nearest pair, not two equal points.
  const auto b = line(10, 0.2, 10, 10);
  const auto d = line(20, 0, 30, 0);
  const std::vector<c::Pick> two{{a, {}}, {b, {}}};
  auto sym = c::build_refs(s, doc::ConstraintKind(doc::ConstraintKind::Tag::Symmetric), two);
  ASSERT_FALSE(sym);
  EXPECT_EQ(sym.error(), "Symmetric needs 3 object(s)");
  // Two objects without hints: the closest pair of end points, never a mid point.
  auto co = c::build_refs(s, doc::ConstraintKind(doc::ConstraintKind::Tag::Coincident), two);
  ASSERT_TRUE(co);
  EXPECT_EQ((*co)[0].sub.label(), "end");
  EXPECT_EQ((*co)[1].sub.label(), "start");
  // Fix given three picks uses the first only.
  const std::vector<c::Pick> three{{d, {}}, {a, {}}, {b, {}}};
  auto fix = c::build_refs(s, doc::ConstraintKind(doc::ConstraintKind::Tag::Fix), three);
  ASSERT_TRUE(fix);
  ASSERT_EQ(fix->size(), 1u);
  EXPECT_EQ((*fix)[0].handle, d);
}

TEST_F(ConstraintRefs, HintsFromJson) {
  // Reduces each outcome to text. The order matters: an absent hint and a named sub-part are
  // handled first, because std::get throws if the value is not a coordinate pair. Truncating to
  // int loses nothing with the whole numbers used here.
  const auto read = [](std::string_view json) -> std::string {
    auto h = c::hint_param("gccoincident", parse_json(json).value(), "p1");
    if (!h) return h.error().display();
    if (h->none()) return "none";
    if (const auto* sub = std::get_if<Sub>(&h->value)) return sub->label();
    const auto p = std::get<geom::Vec2>(h->value);
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
  };
  // A comma in a string separates x from y, so this is the point (12, 5) and not the decimal 12.5.
  EXPECT_EQ(read(R"({"p1": "12,5"})"), "12,5");
  EXPECT_EQ(read(R"({"p1": "mid"})"), "mid");
  EXPECT_EQ(read(R"({"p1": "seg3"})"), "seg3");
  EXPECT_EQ(read(R"({"p1": [1, 2]})"), "1,2");
  // An explicit null counts as no hint and is not an error, unlike the wrong type at the end.
  EXPECT_EQ(read(R"({"p1": null})"), "none");
  EXPECT_EQ(read(R"({"p1": "middle"})"), "invalid parameters for `gccoincident`: `p1`: unknown point `middle`");
  EXPECT_EQ(read(R"({"p1": true})"), "invalid parameters for `gccoincident`: `p1` must be a point name or [x, y]");
}

TEST_F(ConstraintRefs, LinearPicksTheLargerAxis) {
  const auto p = add(doc::Point{{0, 0, 0}, 0});
  const auto q = add(doc::Point{{3, 4, 0}, 0});
  const auto r = add(doc::Point{{4, 4, 0}, 0});
  const std::vector<doc::GeomRef> pq{{p, Sub()}, {q, Sub()}};
  const std::vector<doc::GeomRef> pr{{p, Sub()}, {r, Sub()}};
  // From p to q the offsets are 3 across and 4 up, so the vertical distance wins; from p to r both
  // are 4.
  EXPECT_EQ(c::dc_kind(drawing(), 0, pq).name(), "VerticalDistance");
  EXPECT_EQ(c::dc_kind(drawing(), 0, pr).name(), "HorizontalDistance");  // a tie goes to horizontal
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
