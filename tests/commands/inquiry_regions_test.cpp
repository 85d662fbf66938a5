// UNION, SUBTRACT and INTERSECT of separate, nested and holed regions with
// arcs, the refusal of meeting boundaries, the scripted refusals, one undo
// step per Boolean; MASSPROP against hand-computed values.
#include "commands/inquiry/inquiry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "doc/region.hpp"
#include "doc/region_ops.hpp"
#include "engine/session.hpp"
#include "inquiry_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::disc;
using test::InquirySession;
using test::region;
using test::square;
// Each test opens its own InquirySession, adds regions built from straight and arc outlines, runs
// a command from JSON text or typed lines and reads the outcome back by handle or from the
// returned JSON. A Boolean leaves its result under the first handle it was given, so a test asks
// for that handle again and expects the other operand to be gone. Refusals go through
// InquirySession::refusal, which itself checks that the drawing and the undo list stayed as they
// were. MASSPROP leaves no undo step, so its tests compare numbers and report text instead.
constexpr double kPi = std::numbers::pi;

// Null means either that the handle has no entity left or that the entity is not a region. The
// pointer leads into the drawing, so read it before the next command runs.
const doc::Region* region_of(InquirySession& t, doc::Handle h) {
  const doc::EntityRef e = t.s.drawing()->entity(h);
  return e ? e->kind.get_if<doc::Region>() : nullptr;
}

// Builds a JSON array of quoted hex handles. While out holds just the bracket its size is 1 and no
// comma is written, so handles 1F and 20 give ["1F","20"] and an empty list gives [].
std::string hs(std::initializer_list<doc::Handle> handles) {
  std::string out = "[";
  for (const doc::Handle h : handles) out += (out.size() > 1 ? ",\"" : "\"") + h.hex() + "\"";
  return out + "]";
}

TEST(InquiryRegions, UnionOfSeparateAndNested) {
  InquirySession t;
  const doc::Handle a = t.add(region({square(0, 0, 1)}));
  const doc::Handle b = t.add(region({square(5, 0, 1)}));
  t.doc().undo.clear();
  JsonValue v = t.ok("union", "{\"handles\": " + hs({a, b}) + "}");
  EXPECT_EQ(to_json(v), "{\"handle\":\"" + a.hex() + "\",\"message\":\"\"}");
  ASSERT_NE(region_of(t, a), nullptr);
  // The squares cover x from 0 to 1 and from 5 to 6, so neither contains the other: both loops
  // survive in one region, and the second is an outer loop, not a hole.
  EXPECT_EQ(region_of(t, a)->loops.size(), 2u);
  EXPECT_TRUE(region_of(t, a)->loops[1].outer);
  EXPECT_FALSE(t.s.drawing()->entity(b));
  EXPECT_EQ(t.doc().undo.size(), 1u);
  // A smaller square inside: only the larger stays.
  const doc::Handle big = t.add(region({square(20, 0, 10)}));
  const doc::Handle small = t.add(region({square(22, 2, 2)}));
  (void)t.ok("union", "{\"handles\": " + hs({big, small}) + "}");
  EXPECT_EQ(region_of(t, big)->loops, (std::vector<doc::HatchLoop>{square(20, 0, 10)}));
}

TEST(InquiryRegions, SubtractAndIntersectNestedWithArcs) {
  InquirySession t;
  const doc::Handle outer = t.add(region({square(0, 0, 10)}));
  const doc::Handle hole = t.add(region({disc(5, 5, 2)}));
  (void)t.ok("subtract", "{\"from\": " + hs({outer}) + ", \"remove\": " + hs({hole}) + "}");
  const doc::Region* r = region_of(t, outer);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->loops.size(), 2u);
  EXPECT_FALSE(r->loops[1].outer);
  // 100 − 4π is about 87.434. The tight tolerance needs the bulge spans measured as true arcs; an
  // area taken from chords would miss it.
  EXPECT_NEAR(doc::area(*r), 100 - 4 * kPi, 1e-9);
  // Intersecting the holed square with a disc inside the hole: empty.
  const doc::Handle inner = t.add(region({disc(5, 5, 1)}));
  JsonValue v = t.ok("intersect", "{\"handles\": " + hs({outer, inner}) + "}");
  // An empty result is a success with a null handle, not a refusal, and both operands are erased.
  EXPECT_EQ(to_json(v), R"({"handle":null,"message":"The result is empty: the regions were erased."})");
  EXPECT_FALSE(t.s.drawing()->entity(outer));
  EXPECT_FALSE(t.s.drawing()->entity(inner));
  // Nested squares intersect to the inner one; separate ones to nothing.
  const doc::Handle p = t.add(region({square(0, 0, 10)}));
  const doc::Handle q = t.add(region({square(2, 2, 3)}));
  v = t.ok("intersect", "{\"handles\": " + hs({p, q}) + "}");
  // The shape comes from q, yet it is stored under p, the first handle.
  EXPECT_EQ(region_of(t, p)->loops, (std::vector<doc::HatchLoop>{square(2, 2, 3)}));
  // Subtracting the outer square from the inner one leaves nothing.
  const doc::Handle o2 = t.add(region({square(50, 0, 10)}));
  const doc::Handle i2 = t.add(region({square(52, 2, 2)}));
  v = t.ok("subtract", "{\"from\": " + hs({i2}) + ", \"remove\": " + hs({o2}) + "}");
  EXPECT_TRUE(v.find("handle")->is_null());
}

TEST(InquiryRegions, MeetingBoundariesAreRefused) {
  InquirySession t;
  const std::pair<doc::HatchLoop, doc::HatchLoop> cases[] = {
      {square(0, 0, 1), square(1, 0, 1)},          // shared edge
      {square(0, 0, 2), square(1, 1, 2)},          // crossing
      {square(0, 0, 1), square(1, 1, 1)},          // touching at a corner
      {disc(0, 0, 1), square(0.5, -0.2, 2)},       // arc crossing a square
      {square(0, 0, 1), square(1.000001, 0, 1)},   // within ten times the tolerance
  };
  // Refusals leave the drawing alone, so one pair of regions serves all three commands.
  for (const auto& [la, lb] : cases) {
    const doc::Handle a = t.add(region({la}));
    const doc::Handle b = t.add(region({lb}));
    for (const char* id : {"union", "intersect"}) {
      EXPECT_EQ(t.refusal(id, "{\"handles\": " + hs({a, b}) + "}"),
                "Combining regions whose boundaries overlap is not available yet.");
    }
    EXPECT_EQ(t.refusal("subtract", "{\"from\": " + hs({a}) + ", \"remove\": " + hs({b}) + "}"),
              "Combining regions whose boundaries overlap is not available yet.");
  }
}

TEST(InquiryRegions, ScriptedRefusalsAndSingleRegions) {
  InquirySession t;
  const doc::Handle l = t.line(0, 0, 1, 1);
  const doc::Handle r = t.add(region({square(0, 0, 1)}));
  // Objects that are not regions are dropped from the selection without an error of their own; the
  // refusal comes from nothing being left. The union of l and r further down passes for the same
  // reason.
  EXPECT_EQ(t.refusal("union", "{\"handles\": " + hs({l}) + "}"), "Select at least one region.");
  EXPECT_EQ(t.refusal("massprop", "{\"handles\": " + hs({l}) + "}"), "Select one or more regions.");
  EXPECT_EQ(t.refusal("subtract", "{\"from\": " + hs({l}) + ", \"remove\": []}"), "Select regions to subtract from.");
  EXPECT_EQ(t.refusal("subtract", "{\"from\": " + hs({r}) + ", \"remove\": " + hs({r}) + "}"),
            "A region can't be subtracted from itself.");
  EXPECT_EQ(t.refusal("subtract", R"({"from": "1", "remove": []})"),
            "invalid parameters for `subtract`: `from` (array of handles) is required");
  EXPECT_EQ(t.refusal("subtract", R"({"from": []})"),
            "invalid parameters for `subtract`: `remove` (array of handles) is required");
  // The handles are checked before the selection: an empty from list would be refused too, but the
  // bad number is reported first.
  EXPECT_EQ(t.refusal("subtract", R"({"from": [], "remove": [-1]})"),
            "invalid parameters for `subtract`: `remove`: -1 is not a handle");
  EXPECT_EQ(t.refusal("subtract", R"({"from": [], "remove": [2.5]})"),
            "invalid parameters for `subtract`: `remove`: 2.5 is not a handle");
  // A single region stays as it is; an empty one is erased.
  EXPECT_EQ(*t.ok("union", "{\"handles\": " + hs({l, r}) + "}").find("handle")->if_string(), r.hex());
  EXPECT_EQ(region_of(t, r)->loops, (std::vector<doc::HatchLoop>{square(0, 0, 1)}));
  // A region without loops has no area, so its union is the empty result.
  const doc::Handle empty = t.add(region({}));
  EXPECT_TRUE(t.ok("union", "{\"handles\": " + hs({empty}) + "}").find("handle")->is_null());
  EXPECT_FALSE(t.s.drawing()->entity(empty));
}

TEST(InquiryRegions, TypedSubtract) {
  InquirySession t;
  const doc::Handle outer = t.add(region({square(0, 0, 10)}));
  const doc::Handle hole = t.add(region({square(4, 4, 2)}));
  EXPECT_EQ(t.type({"subtract"}), std::vector<std::string>{"Select regions to subtract from .."});
  (void)t.s.input(Input::selection({outer}));
  // An empty line ends the first selection and moves on to the second; the next empty line ends
  // that one and runs the command.
  EXPECT_EQ(t.type({""}), std::vector<std::string>{"Select regions to subtract .."});
  (void)t.s.input(Input::selection({hole}));
  (void)t.type({""});
  EXPECT_FALSE(t.running());
  EXPECT_EQ(region_of(t, outer)->loops.size(), 2u);
  EXPECT_EQ(t.doc().undo.size(), 1u);
}

TEST(InquiryMassprop, HandComputedValues) {
  InquirySession t;
  const doc::Handle unit = t.add(region({square(0, 0, 1)}));
  const doc::Handle wide = t.add(region({test::loop({{0, 0}, {2, 0}, {2, 1}, {0, 1}})}));
  const doc::Handle ring = t.add(region({disc(0, 0, 2), disc(0, 0, 1, false)}));
  const doc::Handle ell = t.add(region({test::loop({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})}));
  const JsonValue v = t.ok("massprop", "{\"handles\": " + hs({unit, wide, ring, ell}) + "}");
  const JsonArray& list = *v.find("regions")->if_array();
  ASSERT_EQ(list.size(), 4u);
  // Reads a number by key, taking element i when the value is an array. Anything that is not a
  // number becomes NaN, which fails every EXPECT_NEAR.
  auto at = [](const JsonValue& o, std::string_view key, std::size_t i = 0, std::size_t j = 9) {
    const JsonValue* x = o.find(key);
    if (x->is_array()) x = &(*x->if_array())[i];
    if (j != 9) x = &(*x->if_array())[j];
    return x->as_f64().value_or(NAN);
  };
  const JsonValue& u = list[0];
  EXPECT_NEAR(at(u, "area"), 1, 1e-12);
  EXPECT_NEAR(at(u, "perimeter"), 4, 1e-12);
  EXPECT_NEAR(at(u, "centroid", 0), 0.5, 1e-12);
  // About the X axis through the origin: the integral of y² over the unit square is 1/3.
  EXPECT_NEAR(at(u, "momentsOfInertia", 0), 1.0 / 3, 1e-12);
  EXPECT_NEAR(at(u, "productOfInertia"), 0.25, 1e-12);
  EXPECT_NEAR(at(u, "radiiOfGyration", 1), std::sqrt(1.0 / 3), 1e-12);
  // Taken about the centroid instead: 1/3 − 1 · 0.5² = 1/12.
  EXPECT_NEAR(at(u, "principalMoments", 0), 1.0 / 12, 1e-12);
  EXPECT_NEAR(at(u, "principalMoments", 1), 1.0 / 12, 1e-12);
  EXPECT_EQ(to_json(*u.find("boundingBox")), "[[0.0,0.0],[1.0,1.0]]");
  const JsonValue& w = list[1];
  // For width 2 and height 1 this is 2 · 1³ / 3 = 2/3 about X and 1 · 2³ / 3 = 8/3 about Y. About
  // the centroid the divisor is 12, giving 1/6 and 2/3.
  EXPECT_NEAR(at(w, "momentsOfInertia", 0), 2.0 / 3, 1e-12);
  EXPECT_NEAR(at(w, "momentsOfInertia", 1), 8.0 / 3, 1e-12);
  EXPECT_NEAR(at(w, "principalMoments", 0), 1.0 / 6, 1e-12);
  EXPECT_NEAR(at(w, "principalMoments", 1), 2.0 / 3, 1e-12);
  // Circle of radius 2 with a hole of radius 1: area 3π, polar parts π(2⁴ − 1)/4.
  const JsonValue& r = list[2];
  EXPECT_NEAR(at(r, "area"), 3 * kPi, 1e-9);
  EXPECT_NEAR(at(r, "perimeter"), 6 * kPi, 1e-9);
  EXPECT_NEAR(at(r, "momentsOfInertia", 0), 15 * kPi / 4, 15 * kPi / 4 * 2e-4);  // flattened arcs
  EXPECT_NEAR(at(r, "centroid", 0), 0, 1e-9);
  // L of three unit squares: centroid (5/6, 5/6), Ix = Iy = 3 (about the origin).
  const JsonValue& l = list[3];
  EXPECT_NEAR(at(l, "area"), 3, 1e-12);
  EXPECT_NEAR(at(l, "centroid", 0), 5.0 / 6, 1e-12);
  EXPECT_NEAR(at(l, "centroid", 1), 5.0 / 6, 1e-12);
  // The two lower squares give 1/3 each, the upper one (2³ − 1³) / 3 = 7/3.
  EXPECT_NEAR(at(l, "momentsOfInertia", 0), 3, 1e-12);
  // The squares centred at (0.5, 0.5), (1.5, 0.5) and (0.5, 1.5) add 0.25 + 0.75 + 0.75.
  EXPECT_NEAR(at(l, "productOfInertia"), 1.75, 1e-12);
  // Four report blocks, each starting with the REGIONS line.
  const std::string m = *v.find("message")->if_string();
  std::size_t blocks = 0;
  // The ++p steps past the first character of the header just found; without it find would return
  // the same place forever.
  for (std::size_t p = 0; (p = m.find("----------------   REGIONS   ----------------", p)) != std::string::npos; ++p) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 4u);
  EXPECT_EQ(m.substr(0, m.find("\n----")),
            "----------------   REGIONS   ----------------\n"
            "Area:                    1.0000\n"
            "Perimeter:               4.0000\n"
            "Bounding box:         X: 0.0000  --  1.0000\n"
            "                      Y: 0.0000  --  1.0000\n"
            "Centroid:             X: 0.5000\n"
            "                      Y: 0.5000\n"
            "Moments of inertia:   X: 0.3333\n"
            "                      Y: 0.3333\n"
            "Product of inertia:  XY: 0.2500\n"
            "Radii of gyration:    X: 0.5774\n"
            "                      Y: 0.5774\n"
            "Principal moments and X-Y directions about centroid:\n"
            "                      I: 0.0833 along [1.0000 0.0000]\n"
            "                      J: 0.0833 along [0.0000 1.0000]");
  EXPECT_TRUE(t.doc().undo.empty());
}

// atan2 tells +0 from −0: with a negative second argument the angle jumps from π to −π, so
// directions derived that way would flip.
TEST(InquiryMassprop, SignOfAZeroProductDoesNotTurnTheDirections) {
  InquirySession t;
  // The same rectangle mirrored: its centroidal product of inertia comes
  // out as +0 once and as −0 the other time.
  const doc::Handle a = t.add(region({test::loop({{0, 0}, {2, 0}, {2, 1}, {0, 1}})}));
  // Mirrored in the Y axis, with the corners listed so that the outline still runs
  // counter-clockwise like the first.
  const doc::Handle b = t.add(region({test::loop({{0, 0}, {0, 1}, {-2, 1}, {-2, 0}})}));
  const doc::Handle c = t.add(region({test::loop({{0, 0}, {1, 0}, {1, 2}, {0, 2}})}));
  const JsonValue v = t.ok("massprop", "{\"handles\": " + hs({a, b, c}) + "}");
  const JsonArray& list = *v.find("regions")->if_array();
  // Compared as text, where 0.0 and -0.0 differ although they are equal as numbers.
  EXPECT_EQ(to_json(*list[0].find("principalDirections")), to_json(*list[1].find("principalDirections")));
  // A tall rectangle: I along X, J along Y, no negative zeros.
  EXPECT_EQ(to_json(*list[2].find("principalDirections")), "[[1.0,0.0],[0.0,1.0]]");
  EXPECT_EQ(v.find("message")->if_string()->find("-0.0000"), std::string::npos);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
