// Fit and text movement of dimensions from files of release 13 and 14, which
// give both in one variable (DIMFIT, group 287), the leader of text moved
// away from the dimension line, and the landing of radial text above the
// line. Fixtures: small files written by python3-ezdxf
// (tests/data/io/make_dim_fit_fixtures.py, make_dim_landing_fixture.py).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/dimension.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "render/dim.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::string fit_file() {
  return test::file_bytes(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "dim_fit_r14.dxf");
}

struct FitCase {
  std::string_view style;
  int fit;
  int text_move;
};

// 0 to 3 choose what moves out of a narrow space, the text staying put; 4
// moves the text alone with a leader, 5 without one (fit as by default).
constexpr FitCase kFits[] = {{"FIT2", 2, 0}, {"LEADER", 3, 1}, {"FREE", 3, 2}, {"Standard", 3, 0}};

void expect_fits(const doc::Drawing& d) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(c.style);
    const doc::DimStyle* s = d.dim_style(c.style);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->fit, c.fit);
    EXPECT_EQ(s->text_move, c.text_move);
  }
}

// Each style takes its fit and text movement from DIMFIT, and a save (which
// writes the later variables) reopens alike, for the program and for the
// independent reader.
TEST(DimFit, StylesOfRelease14TakeFitAndTextMovementFromDimfit) {
  const doc::Drawing d = test::open(fit_file());
  expect_fits(d);
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false);
  const doc::Drawing back = test::open(saved);
  expect_fits(back);
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed to check the save (tools/setup installs it)";
  EXPECT_EQ(test::ezdxf_script(saved, "dimfit",
                               "for n in ('FIT2', 'LEADER', 'FREE', 'Standard'):\n"
                               "  s = d.dimstyles.get(n)\n"
                               "  print(n, s.dxf.get('dimatfit', 3), s.dxf.get('dimtmove', 0))\n"),
            "FIT2 2 0\nLEADER 3 1\nFREE 3 2\nStandard 3 0\n");
}

// A dimension's own DIMFIT override of 4 moves its text with a leader and
// leaves the fit to its style.
TEST(DimFit, DimfitOverrideOfADimensionMovesItsTextWithALeader) {
  const doc::Drawing d = test::open(fit_file());
  const auto e = d.entity(doc::Handle{0x32});
  ASSERT_NE(e, nullptr);
  const auto* dim = e->kind.get_if<doc::Dimension>();
  ASSERT_NE(dim, nullptr);
  const auto move = dim->overrides.find("textMove");
  ASSERT_NE(move, dim->overrides.end());
  EXPECT_EQ(move->second, JsonValue(std::int64_t{1}));
  EXPECT_EQ(dim->overrides.count("fit"), 0u);
  const doc::Drawing back = test::open(dxf_write::bytes(d, dxf::Version::R2000, /*binary=*/true));
  const auto* again = back.entity(doc::Handle{0x32})->kind.get_if<doc::Dimension>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->overrides, dim->overrides);
}

using geom::Vec2;

// The three corners of the leader of text moved away from the dimension line
// (DIMTMOVE 1), one dimension-line piece starting at `mid`; none without it.
std::vector<Vec2> leader_from(const render::DimGeometry& g, Vec2 mid) {
  for (const auto& line : g.lines) {
    if (line.size() == 3 && line.front().dist(mid) < 1e-4) return line;
  }
  return {};
}

// Text that moves with a leader (DIMFIT 4 in this release 14 file) and that
// the picture shows above the dimension line, at the file's point, though the
// file does not flag it as placed: the program draws it there with the
// leader the picture has, from the middle of the dimension line up to the
// text's level one arrow size (0.18) before it, then level to the gap (0.09)
// before the text, whose near side is the file's point.
TEST(DimFit, TextMovedWithALeaderKeepsItsPlaceAndLeader) {
  const doc::Drawing d = test::open(fit_file());
  const auto e = d.entity(doc::Handle{0x46});
  ASSERT_NE(e, nullptr);
  const auto* dim = e->kind.get_if<doc::Dimension>();
  ASSERT_NE(dim, nullptr);
  EXPECT_TRUE(dim->user_text_pos);
  const render::DimGeometry g = render::dimension_in(d, *dim);
  const std::vector<Vec2> leader = leader_from(g, {20.2, 3});
  ASSERT_EQ(leader.size(), 3u);
  EXPECT_LT(leader[1].dist({20.2, 3.41}), 1e-9);
  EXPECT_LT(leader[2].dist({20.38, 3.41}), 1e-9);
  EXPECT_NEAR(g.text_pos.y, 3.41, 1e-9);
  EXPECT_GT(g.text_pos.x, 20.47);
  // The same after a save (which now flags the text as placed).
  const doc::Drawing back = test::open(dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false));
  const auto* again = back.entity(doc::Handle{0x46})->kind.get_if<doc::Dimension>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(leader_from(render::dimension_in(back, *again), {20.2, 3}), leader);
  // A dimension whose text sits on its line is left in its own place.
  EXPECT_FALSE(d.entity(doc::Handle{0x32})->kind.get_if<doc::Dimension>()->user_text_pos);
}

// The real file's dimension 2B0 (text moved by a DIMTMOVE 1 override, no
// placed flag): our leader is the picture's two leader lines.
TEST(DimFit, TextMovedWithALeaderMatchesAnotherProgramsPicture) {
  const std::string bytes = test::file_bytes(test::corpus_dxf_dir() / "e-uncommon.dxf");
  if (bytes.empty()) GTEST_SKIP() << "no corpus (set KAVREL_CORPUS_DIR)";
  const doc::Drawing d = test::open(bytes);
  const auto e = d.entity(doc::Handle{0x2B0});
  ASSERT_NE(e, nullptr);
  const auto* dim = e->kind.get_if<doc::Dimension>();
  ASSERT_NE(dim, nullptr);
  const render::DimGeometry g = render::dimension_in(d, *dim);
  const std::vector<Vec2> leader = leader_from(g, {32.40803, 57.85439});
  ASSERT_EQ(leader.size(), 3u);
  // The picture's lines: (32.4080, 57.8544)-(32.4080, 58.2632) and on to
  // (32.5880, 58.2632); its text's middle at x 33.0343 (our font is wider).
  EXPECT_LT(leader[1].dist({32.40803, 58.26320}), 1e-4);
  EXPECT_LT(leader[2].dist({32.58803, 58.26320}), 1e-4);
  EXPECT_NEAR(g.text_pos.y, 58.26320, 1e-4);
  EXPECT_NEAR(g.text_pos.x, 33.0343, 0.1);
}

// [SECTION] Landings of radius and diameter text above the line

// Level text outside a radius or diameter dimension, above the line
// (DIMTAD 1), sits on a level landing that runs under the whole text, as the
// independent reader's pictures in the file draw it (its text centred over
// its landing, one gap above it): the leader's last piece is level, the
// text's middle over the middle of it, half the text and a gap above.
TEST(DimFit, LevelTextAboveARadialLineSitsOnALandingAsWideAsTheText) {
  const doc::Drawing d =
      test::open(test::file_bytes(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "dim_landing_2018.dxf"));
  for (const std::uint64_t handle : {0x30u, 0x40u, 0x4Eu, 0x5Au}) {
    SCOPED_TRACE(handle);
    const auto e = d.entity(doc::Handle{handle});
    ASSERT_NE(e, nullptr);
    const auto* dim = e->kind.get_if<doc::Dimension>();
    ASSERT_NE(dim, nullptr);
    // The picture's landing and text.
    ASSERT_TRUE(dim->block.has_value());
    const auto& block = d.block(*dim->block);
    ASSERT_TRUE(block);
    std::optional<doc::Line> landing;
    std::optional<Vec2> shown;
    for (const auto& part : block->entities.iter()) {
      if (const auto* l = part->kind.get_if<doc::Line>(); l && l->a.y == l->b.y) landing = *l;
      if (const auto* m = part->kind.get_if<doc::MText>()) shown = m->insert.xy();
    }
    ASSERT_TRUE(landing && shown);
    EXPECT_NEAR(shown->x, (landing->a.x + landing->b.x) / 2, 1e-9);
    EXPECT_NEAR(shown->y, landing->a.y + 0.18, 1e-9);
    // Ours.
    const render::DimGeometry g = render::dimension_in(d, *dim);
    ASSERT_FALSE(g.lines.empty());
    const std::vector<Vec2>* leader = nullptr;
    for (const auto& line : g.lines) {
      if (line.size() == 3) leader = &line;
    }
    ASSERT_NE(leader, nullptr);
    const Vec2 a = (*leader)[1], b = (*leader)[2];
    EXPECT_EQ(a.y, b.y);
    EXPECT_GT(std::fabs(b.x - a.x), 0.18);  // wider than one arrow
    EXPECT_NEAR(g.text_pos.x, (a.x + b.x) / 2, 1e-9);
    EXPECT_NEAR(g.text_pos.y, a.y + g.text_height / 2 + 0.09, 1e-9);
    // On the side the leader slopes to, as in the picture.
    EXPECT_EQ(b.x > a.x, landing->b.x > landing->a.x);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
