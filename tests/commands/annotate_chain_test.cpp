// DIMCONTINUE and DIMBASELINE: chaining from the last dimension, the
// baseline spacing from the style and DIMSCALE, Undo inside the command, the
// begin message without a base, and the scripted forms' refusals.
#include <gtest/gtest.h>

#include <string>

#include "doc/dimension.hpp"
#include "doc/styles.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The prompt as the command line shows it, without the command's name.
std::string shown(const test::DrawSession& d) {
  // Gives an empty string when no prompt is open, so comparing it with an expected prompt fails as
  // a plain mismatch.
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

using doc::Vec3;

const doc::Dimension& chain_dim(const test::DrawSession& d) { return d.last_as<doc::Dimension>(); }

// Compares x and y and leaves z out. The tolerance absorbs rounding in sums such as 5 + 0.38 +
// 0.38.
void near3(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(AnnotateChain, ContinueAndBaselineFromTheLastDimension) {
  struct Case {
    const char* id;
    const char* base_at;
    Vec3 p13, defpt1, defpt2;
  };
  const Case cases[] = {
      {"dimcontinue", "[5,5]", {10, 0, 0}, {5, 5, 0}, {5, 5, 0}},
      {"dimbaseline", "[5,5]", {0, 0, 0}, {5, 5.38, 0}, {5, 5.76, 0}},
      {"dimbaseline", "[5,-5]", {0, 0, 0}, {5, -5.38, 0}, {5, -5.76, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + c.base_at);
    test::DrawSession d;
    // The base carries its own text so that the check on the first chained dimension can show that
    // the text is not inherited.
    ASSERT_TRUE(d.call("dimlinear", std::string(R"({"p1": [0,0], "p2": [10,0], "text": "base", "at": )") + c.base_at + "}"));
    auto r = d.call(c.id, R"({"points": [[20,0], [30,0]]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->find("handles")->if_array()->size(), 2u);
    const auto es = d.entities();
    ASSERT_EQ(es.size(), 3u);
    // Index 0 is the base, 1 and 2 are the chained dimensions in the order of their points.
    const auto& first = *es[1]->kind.get_if<doc::Dimension>();
    near3(first.p13, c.p13);
    near3(first.p14, {20, 0, 0});
    near3(first.defpt, c.defpt1);
    EXPECT_EQ(first.text, "");
    near3(chain_dim(d).defpt, c.defpt2);
    // The newest chained dimension becomes the base for whatever is chained next.
    EXPECT_EQ(d.s.last_dimension, es[2]->handle);
  }
}

TEST(AnnotateChain, SpacingFollowsStyleScaleAndAlignedNormals) {
  test::DrawSession d;
  {
    doc::Drawing& dr = **d.s.doc_mut();
    // A style scale of 0 hands the scaling over to DIMSCALE, here 2, so one step is 0.38 · 2 =
    // 0.76 and the line moves from 5 to 5.76.
    dr.dim_styles.mut()[0].scale = 0;
    dr.header.mut().set("DIMSCALE", doc::HVal::from_int(2));
  }
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,5]})"));
  ASSERT_TRUE(d.call("dimbaseline", R"({"points": [[20,0]]})"));
  near3(chain_dim(d).defpt, {5, 5.76, 0});

  test::DrawSession a;
  ASSERT_TRUE(a.call("dimaligned", R"({"p1": [0,0], "p2": [3,4], "at": [-4,3]})"));
  ASSERT_TRUE(a.call("dimbaseline", R"({"points": [[6,8]]})"));
  // The measured direction is (0.6, 0.8), so the normal towards the location (-4,3) is (-0.8,
  // 0.6). One step of 0.38 along it leads to (-4.304, 3.228).
  near3(chain_dim(a).defpt, {-4 - 0.8 * 0.38, 3 + 0.6 * 0.38, 0});
}

TEST(AnnotateChain, TypedChainWithUndo) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,0],[40,0]]})"));
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,5]})"));
  // Taken after the setup, so that the whole chain, with its inner Undo, can be shown to add a
  // single step.
  const std::size_t steps = d.undo_steps();
  d.type({"dimcontinue"});
  EXPECT_EQ(shown(d), "Specify a second extension line origin or [Select/Undo] <Select>:");
  d.type({"20,0", "40,0"});
  EXPECT_EQ(d.count(), 4u);
  // Both origins lie on the drawn line, 20,0 at its middle and 40,0 at its end, and two
  // association records result.
  EXPECT_EQ(chain_dim(d).assoc.size(), 2u);
  d.type({"U"});
  EXPECT_EQ(d.count(), 3u);
  d.type({"30,0"});
  // After U the chain goes back to the dimension ending at 20,0, so 30,0 is measured from there
  // and not from the removed 40,0.
  near3(chain_dim(d).p13, {20, 0, 0});
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 4u);
  EXPECT_EQ(d.undo_steps(), steps + 1);

  // Everything undone: no base is left and the run leaves no undo step.
  d.type({"dimbaseline", "50,0", "60,0", "U", "U"});
  EXPECT_EQ(d.count(), 4u);
  // The older dimensions are still in the drawing, but none of them is taken up again as the base.
  EXPECT_FALSE(d.s.last_dimension.has_value());
  // A point without a base is answered with a message while the command keeps running, which is
  // why an empty line must still end it.
  d.type({"70,0"});
  EXPECT_EQ(d.last_echo(), "no linear dimension");
  ASSERT_TRUE(d.s.cmdline(""));
  EXPECT_EQ(d.undo_steps(), steps + 1);

  // No base: the command ends at once.
  d.type({"dimcontinue"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_echo(), "No linear dimension to continue. Create one with DIMLINEAR first.");
}

TEST(AnnotateChain, ScriptedRefusalsAddNothing) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 5})"));
  // A radius dimension is now the latest one, yet it cannot serve as a base for a chain.
  ASSERT_TRUE(d.call("dimradius", R"({"handle": "100", "at": [9,0]})"));
  EXPECT_EQ(d.refusal("dimcontinue", R"({"points": [[1,1]]})"),
            "invalid parameters for `dimcontinue`: no linear dimension to continue");
  // With a valid base in place, the refusals below come from the parameters alone.
  ASSERT_TRUE(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,5]})"));
  const std::size_t before = d.count();
  std::string many = R"({"points": [)";
  // One point more than the 100000 that the message allows.
  for (int i = 0; i < 100001; ++i) many += i == 0 ? "[1,1]" : ",[1,1]";
  many += "]}";
  struct Case {
    const char* id;
    std::string params;
    const char* error;
  };
  const Case cases[] = {
      {"dimbaseline", "{}", "invalid parameters for `dimbaseline`: `points` is required"},
      {"dimbaseline", many, "invalid parameters for `dimbaseline`: at most 100000 `points` per call"},
      {"dimbaseline", R"({"points": [[1,1], "abc"]})", "invalid parameters for `dimbaseline`: `points` must be a list of points"},
      {"dimcontinue", R"({"points": [[20,0], [20,0]]})",
       "invalid parameters for `dimcontinue`: a point of `points` lies on the extension line origin it continues from"},
  };
  for (const Case& c : cases) {
    // Shortened so that a failure does not print the list of 100001 points.
    SCOPED_TRACE(c.params.substr(0, 40));
    EXPECT_EQ(d.refusal(c.id, c.params), c.error);
  }
  // In the last row the first point is valid by itself. The unchanged count shows that a call is
  // refused as a whole and not half done.
  EXPECT_EQ(d.count(), before);
  // An empty list is accepted and yields no handles, unlike a missing `points`, which is refused.
  auto r = d.call("dimcontinue", R"({"points": []})");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->find("handles")->if_array()->empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
