// What a file opens with is what its save holds, nothing more and nothing
// less: a record that gives nothing to save is left out at reading, with a
// note; what a drawing read back holds is what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/styles.hpp"
#include "dxf_test_util.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

std::size_t model_count(const doc::Drawing& d) { return static_cast<std::size_t>(d.model->size()); }

std::string saved(const doc::Drawing& d) {
  auto bytes = write_with(d, "resave.dxf", SaveAs{});
  if (!bytes) throw std::runtime_error(bytes.error().display());
  return std::move(*bytes);
}

// A damaged spline (flags 0, degree 3, not one point) beside a line: the
// open leaves it out and says so, and the save reopens with what was read.
TEST(Resave, SplineWithoutPointsIsLeftOutAtReadingWithANote) {
  const std::string file = test::ascii_file(
      {{"ENTITIES",
        {S(0, "LINE"), S(5, "20"), S(8, "0"), R(10, 0), R(20, 0), R(30, 0), R(11, 5), R(21, 0), R(31, 0),
         S(0, "SPLINE"), S(5, "21"), S(8, "0"), I(70, 0), I(71, 3), I(72, 0), I(73, 0), I(74, 0)}}});
  const doc::Drawing d = test::open(file);
  EXPECT_EQ(model_count(d), 1u);
  const std::vector<std::string>& notes = *d.read_notes;
  EXPECT_TRUE(std::ranges::find(notes, "1 damaged record among the entities left out") != notes.end())
      << (notes.empty() ? std::string("no notes") : notes.front());
  EXPECT_EQ(model_count(test::open(saved(d))), model_count(d));
}

// A new metric drawing has neither $CHAMFERA nor $CHAMFERB, and read back
// it still has neither; an imperial one keeps both.
TEST(Resave, DrawingReadBackHoldsTheHeaderWritten) {
  const doc::Drawing metric = test::open(saved(doc::Drawing::new_metric()));
  EXPECT_EQ(metric.header->get("CHAMFERA"), nullptr);
  EXPECT_EQ(metric.header->get("CHAMFERB"), nullptr);
  EXPECT_EQ(metric.header->vars().size(), test::open(saved(metric)).header->vars().size());
  const doc::Drawing imperial = test::open(saved(doc::Drawing::new_imperial()));
  EXPECT_NE(imperial.header->get("CHAMFERA"), nullptr);
  EXPECT_NE(imperial.header->get("CHAMFERB"), nullptr);
}

// A release-12 dimension style names no text style; the STYLE table spells
// its one "STANDARD": the style takes the table's spelling, which is what
// its save reads back as.
TEST(Resave, DimensionStyleTakesTheTextStyleAsTheTableSpellsIt) {
  const std::string file = test::ascii_file(
      {{"HEADER", {S(9, "$ACADVER"), S(1, "AC1009")}},
       {"TABLES",
        {S(0, "TABLE"), S(2, "STYLE"), I(70, 1), S(0, "STYLE"), S(2, "STANDARD"), I(70, 0), R(40, 0), R(41, 1),
         R(50, 0), I(71, 0), R(42, 0.2), S(3, "txt"), S(4, ""), S(0, "ENDTAB"), S(0, "TABLE"), S(2, "DIMSTYLE"),
         I(70, 1), S(0, "DIMSTYLE"), S(2, "STANDARD"), I(70, 0), R(40, 1), R(41, 0.18), S(0, "ENDTAB")}}});
  const doc::Drawing d = test::open(file);
  const doc::DimStyle* style = d.dim_style("STANDARD");
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->text_style, "STANDARD");
  const doc::Drawing back = test::open(saved(d));
  ASSERT_NE(back.dim_style("STANDARD"), nullptr);
  EXPECT_EQ(back.dim_style("STANDARD")->text_style, style->text_style);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
