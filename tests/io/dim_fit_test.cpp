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

// [SECTION] Landings of radius and diameter text beside the line

// The line of our drawing that starts or ends at the point; empty when none.
std::vector<Vec2> line_at(const render::DimGeometry& g, Vec2 p) {
  for (const auto& line : g.lines) {
    if (line.front().dist(p) < 1e-9 || line.back().dist(p) < 1e-9) return line;
  }
  return {};
}

// Radius and diameter, text outside (automatic) and inside (placed off the
// line), level text on and off, on a sloping line: level text hangs on a
// landing one arrow long (0.18) that ends one gap (0.09) before the text;
// turned text and text clear of a line across the circle leave the line
// whole; text placed on the line still breaks it.
TEST(DimLanding, RadiusAndDiameterTextInsideAndOutsideLevelOrNot) {
  struct Case {
    const char* name;
    bool diameter;
    std::optional<Vec2> placed;  // the text's point; none automatic
    bool level;
    std::size_t points;  // of the line at the arrow point
    bool landing;        // its last piece level and one arrow long
    bool whole;          // the line runs from the centre (radius) or far end (diameter) to the arrow point
  };
  // The circle: centre (0, 0) and radius 5 for a radius, a diameter from
  // (-4, -3) to (4, 3); the arrow at (4, 3) either way.
  const Case cases[] = {
      {"radius outside level", false, std::nullopt, true, 3, true, false},
      {"radius outside turned", false, std::nullopt, false, 2, false, false},
      {"radius inside level", false, Vec2{-1, 2.5}, true, 3, true, false},
      {"radius inside turned", false, Vec2{-1, 2.5}, false, 2, false, true},
      {"radius inside on the line", false, Vec2{1.6, 1.2}, true, 2, false, false},
      {"diameter outside level", true, std::nullopt, true, 3, true, false},
      {"diameter outside turned", true, std::nullopt, false, 2, false, false},
      {"diameter inside level", true, Vec2{-1, 2.5}, true, 2, false, true},
      {"diameter inside turned", true, Vec2{-1, 2.5}, false, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Drawing d = doc::Drawing::bare();
    doc::DimStyle st;
    st.text_inside_horizontal = c.level;
    st.text_outside_horizontal = c.level;
    d.dim_styles = doc::NamedTable<doc::DimStyle>({st});
    doc::Dimension dim;
    dim.style = "Standard";
    if (c.diameter) {
      dim.kind.v = doc::DimKind::Diameter{};
      dim.defpt = {-4, -3, 0};
    } else {
      dim.kind.v = doc::DimKind::Radius{};
      dim.defpt = {0, 0, 0};
    }
    dim.p15 = {4, 3, 0};
    if (c.placed) {
      dim.user_text_pos = true;
      dim.text_mid = {c.placed->x, c.placed->y, 0};
    }
    const render::DimGeometry g = render::dimension_in(d, dim);
    const Vec2 P{4, 3};
    const std::vector<Vec2> line = line_at(g, P);
    ASSERT_EQ(line.size(), c.points);
    const Vec2 a = line[line.size() - 2], b = line.back();
    const bool landing = line.size() == 3 && a.y == b.y && std::fabs(a.dist(b) - 0.18) < 1e-9;
    EXPECT_EQ(landing, c.landing);
    if (landing && c.placed) {
      // Toward the text, one gap short of its near side.
      const double half = g.text_pos.x > b.x ? g.text_pos.x - b.x : b.x - g.text_pos.x;
      EXPECT_GT(half, 0.09);
      EXPECT_EQ(b.y, c.placed->y);
      EXPECT_EQ(b.x > a.x, c.placed->x > a.x);
    }
    const Vec2 S = c.diameter ? Vec2{-4, -3} : Vec2{0, 0};
    const bool whole = line.size() == 2 && ((line[0].dist(S) < 1e-9 && line[1].dist(P) < 1e-9) ||
                                            (line[1].dist(S) < 1e-9 && line[0].dist(P) < 1e-9));
    EXPECT_EQ(whole, c.whole);
    if (c.placed) {
      EXPECT_EQ(g.text_pos, *c.placed);
    }
    // An arrowhead at the arrow point, and at the far end of a whole diameter.
    EXPECT_EQ(g.fills.size(), c.diameter && c.whole ? 2u : 1u);
  }
}

// Another program's radius dimensions as their pictures draw them, as read
// and after a save: text set off a sloping line hangs on a level landing
// (e-uncommon 346), and text the file holds inside the circle without
// flagging it stays there over a whole line (s-dimensions 5E).
TEST(DimLanding, OtherProgramsRadiusTextInsideTheCircleKeepsThePicturesPlace) {
  struct Case {
    const char* file;
    std::uint64_t handle;
  };
  for (const Case c : {Case{"e-uncommon.dxf", 0x346}, Case{"s-dimensions.dxf", 0x5E}}) {
    SCOPED_TRACE(c.file);
    const std::string bytes = test::file_bytes(test::corpus_dxf_dir() / c.file);
    if (bytes.empty()) GTEST_SKIP() << "no corpus (set KAVREL_CORPUS_DIR)";
    const doc::Drawing read = test::open(bytes);
    const doc::Drawing saved = test::open(dxf_write::bytes(read, dxf::Version::R2018, /*binary=*/false));
    for (const doc::Drawing* d : {&read, &saved}) {
      const auto e = d->entity(doc::Handle{c.handle});
      ASSERT_NE(e, nullptr);
      const auto* dim = e->kind.get_if<doc::Dimension>();
      ASSERT_NE(dim, nullptr);
      const render::DimGeometry g = render::dimension_in(*d, *dim);
      const Vec2 C = dim->defpt.xy(), P = dim->p15.xy();
      const std::vector<Vec2> line = line_at(g, P);
      EXPECT_EQ(g.text_pos, dim->text_mid.xy());
      EXPECT_LT(g.text_pos.dist(C), P.dist(C));
      if (c.handle == 0x346) {
        // The picture: (44.051, 52.704) on to (44.890, 53.189), then level to
        // (45.070, 53.189); its text's middle at x 45.620 (our font is wider).
        ASSERT_EQ(line.size(), 3u);
        EXPECT_NEAR(line[1].y, 53.189, 1e-3);
        EXPECT_NEAR(line[2].y, 53.189, 1e-3);
        EXPECT_NEAR(line[2].x - line[1].x, 0.18, 1e-9);
        EXPECT_NEAR(line[2].x, 45.070, 0.1);
      } else {
        // The picture: one line from the centre to the arrow, text above it.
        ASSERT_EQ(line.size(), 2u);
        EXPECT_TRUE((line[0] == C && line[1] == P) || (line[0] == P && line[1] == C));
        EXPECT_EQ(g.plain, "R30.0000");
      }
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
