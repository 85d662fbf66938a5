// Degree-of-freedom analysis: remaining freedom and redundancy per drawing
// and object, the size limits (too many equations, too many free unknowns for
// a per-object answer), requested unconstrained objects, and the cap on the
// constraints taken.
#include "constraints/dof.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"

namespace kavrel::constraints::dof {
namespace {
namespace KAVREL_UNITY_ID {

using doc::ConstraintKind;
using Tag = ConstraintKind::Tag;

struct Chain {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<Handle> lines;
};

// `n` lines end to end along x, each end tied to the next start.
Chain chain(std::size_t n) {
  Chain c;
  std::vector<doc::Constraint> list;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    c.lines.push_back(*c.d.add(doc::Space::model(), {}, doc::Line{{x, 0, 0}, {x + 1, 0.5, 0}}));
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    list.push_back({static_cast<std::uint32_t>(i + 1), ConstraintKind(Tag::Coincident),
                    {{c.lines[i], doc::Sub::Kind::End}, {c.lines[i + 1], doc::Sub::Kind::Start}}, {}, {}});
  }
  c.d.constraints = doc::Shared<std::vector<doc::Constraint>>(std::move(list));
  return c;
}

TEST(Dof, NoConstraints) {
  const doc::Drawing d = doc::Drawing::new_imperial();
  const auto r = dof(d, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(to_json_value(*r)),
            R"({"constraints":0,"dof":0,"message":"No constraints","objects":[],"redundant":0,"status":"unconstrained"})");
}

TEST(Dof, ChainCounts) {
  const Chain c = chain(3);
  const auto r = dof(c.d, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dof, 12u - 4u);
  EXPECT_EQ(r->constraints, 2u);
  EXPECT_EQ(r->status, DofStatus::Under);
  EXPECT_EQ(r->message, "8 degrees of freedom remaining");
  ASSERT_EQ(r->objects.size(), 3u);
  EXPECT_EQ(r->objects[0].params, 4u);
  EXPECT_EQ(r->objects[0].type, "Line");
  EXPECT_EQ(r->objects[1].dof, 4u);
  // A requested handle of a constrained object is listed once; an
  // unconstrained one as its own unknowns.
  doc::Drawing d = c.d;
  const Handle loose = *d.add(doc::Space::model(), {}, doc::Point{{9, 9, 0}, 0});
  const Handle asked[] = {c.lines[1], loose, c.lines[1], Handle{0xFFFFFF}};
  const auto only = dof(d, asked);
  ASSERT_TRUE(only);
  ASSERT_EQ(only->objects.size(), 2u);
  EXPECT_EQ(only->objects[0].handle, c.lines[1].hex());
  EXPECT_EQ(only->objects[1].status, DofStatus::Unconstrained);
  EXPECT_EQ(only->objects[1].dof, 2u);
  EXPECT_EQ(only->dof, 10u);
}

TEST(Dof, TooManyEquationsIsUnknown) {
  const Chain c = chain(402);  // 401 ties, 802 equations
  const auto r = dof(c.d, {});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->dof.has_value());
  EXPECT_EQ(r->status, DofStatus::Unknown);
  EXPECT_EQ(r->message, "Too large to analyse");
  ASSERT_FALSE(r->objects.empty());
  EXPECT_FALSE(r->objects[0].dof.has_value());
  EXPECT_EQ(r->objects[0].status, DofStatus::Unknown);
}

TEST(Dof, ManyFreeUnknownsKeepTotalsOnly) {
  const Chain c = chain(151);  // 604 free unknowns, 300 equations
  const auto r = dof(c.d, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dof, 604u - 300u);
  EXPECT_EQ(r->status, DofStatus::Under);
  EXPECT_FALSE(r->objects[0].dof.has_value());
  EXPECT_EQ(r->objects[0].status, DofStatus::Unknown);
}

TEST(Dof, OnlyTheFirst5000ConstraintsCount) {
  Chain c = chain(2);
  std::vector<doc::Constraint> list = *c.d.constraints;
  for (std::uint32_t i = 2; i <= 5001; ++i) {
    const double y = 10.0 + i;
    const Handle h = *c.d.add(doc::Space::model(), {}, doc::Line{{0, y, 0}, {1, y + 1, 0}});
    list.push_back({i, ConstraintKind(Tag::Horizontal), {{h, doc::Sub()}}, {}, {}});
  }
  const Handle last = list.back().refs[0].handle;
  c.d.constraints = doc::Shared<std::vector<doc::Constraint>>(std::move(list));
  const auto r = dof(c.d, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->constraints, 5000u);
  EXPECT_EQ(r->dof, 6u + 4999u * 3u);
  EXPECT_EQ(r->objects.size(), 2u + 4999u);
  EXPECT_NE(r->objects.back().handle, last.hex());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::constraints::dof
