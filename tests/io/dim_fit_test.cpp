// Fit and text movement of dimensions from files of release 13 and 14, which
// give both in one variable (DIMFIT, group 287), and the leader of text moved
// away from the dimension line. Fixture: a small file written by
// python3-ezdxf (tests/data/io/make_dim_fit_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "doc/dimension.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"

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

// Each style takes its fit and text movement from DIMFIT, and a save (which
// writes the later variables) reopens alike, for the program and for the
// independent reader.
TEST(DimFit, StylesOfRelease14TakeFitAndTextMovementFromDimfit) {
  const doc::Drawing d = test::open(fit_file());
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(c.style);
    const doc::DimStyle* s = d.dim_style(c.style);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->fit, c.fit);
    EXPECT_EQ(s->text_move, c.text_move);
  }
  const std::string saved = dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false);
  const doc::Drawing back = test::open(saved);
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(c.style);
    const doc::DimStyle* s = back.dim_style(c.style);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->fit, c.fit);
    EXPECT_EQ(s->text_move, c.text_move);
  }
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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
