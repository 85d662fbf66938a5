// Dimension text: prefix, DIMPOST, limits and tolerance stacks, alternate
// units, the user's override and the inspection label and rate.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "doc/dimension.hpp"
#include "doc/styles.hpp"
#include "render/dim.hpp"

namespace kavrel::render {
namespace {
namespace KAVREL_UNITY_ID {

// The style each case starts from. Two decimals with zero_suppression 0 keep the trailing zero, so
// 12.5 reads "12.50" in the expected texts, and a case sets just the fields it is about.
doc::DimStyle base() {
  doc::DimStyle s;
  s.decimals = 2;
  s.zero_suppression = 0;
  s.linear_unit = 2;
  return s;
}

TEST(DimText, LinearText) {
  const struct {
    const char* name;
    // Changes the case's own style and dimension before the text is made; the plain case leaves
    // both as they are.
    std::function<void(doc::DimStyle&, doc::Dimension&)> set;
    const char* prefix;
    // The expected string is the raw text with its formatting codes, where \S stacks the upper
    // value over the lower one. A text override of one space gives an empty string, and an
    // inspection with empty label and rate adds no spacing around the value.
    const char* text;
  } cases[] = {
      {"plain", [](doc::DimStyle&, doc::Dimension&) {}, "", "12.50"},
      {"post placeholder", [](doc::DimStyle& s, doc::Dimension&) { s.post = "<> mm"; }, "", "12.50 mm"},
      {"post suffix", [](doc::DimStyle& s, doc::Dimension&) { s.post = "mm"; }, "", "12.50mm"},
      {"post twice", [](doc::DimStyle& s, doc::Dimension&) { s.post = "<>/<>"; }, "", "12.50/12.50"},
      {"limits",
       [](doc::DimStyle& s, doc::Dimension&) {
         // The two limits replace the measurement: 12.5 + 0.1 over 12.5 - 0.05 gives 12.60 over
         // 12.45. The prefix passed in does not appear in the result.
         s.limits = true;
         s.tol_plus = 0.1;
         s.tol_minus = 0.05;
       },
       "%%c", "{\\H1.4286x;\\S12.60^12.45;}"},
      {"limits win over tolerances",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.limits = true;
         s.tolerance = true;
         s.tol_plus = 0.1;
         s.tol_minus = 0.05;
         // A NaN scale would show in the \H factor if it were used; the text must equal that of
         // limits alone.
         s.tol_scale = std::numeric_limits<double>::quiet_NaN();
       },
       "", "{\\H1.4286x;\\S12.60^12.45;}"},
      {"symmetric",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.tolerance = true;
         // Equal deviations collapse into one value after %%p rather than a stack.
         s.tol_plus = s.tol_minus = 0.05;
         s.tol_decimals = 2;
       },
       "", "12.50%%p0.05"},
      {"deviation bottom",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.tolerance = true;
         s.tol_plus = 0.1;
         s.tol_minus = 0.05;
         s.tol_decimals = 2;
         // The justification is written as \A0 ahead of the stack; with 1, as in the next case, no
         // \A code is written.
         s.tol_just = 0;
       },
       "", "12.50{\\H1.4286x;\\A0;\\S+0.10^-0.05;}"},
      {"deviation centred",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.tolerance = true;
         s.tol_plus = 0.1;
         s.tol_minus = 0.05;
         s.tol_decimals = 2;
         s.tol_just = 1;
       },
       "", "12.50{\\H1.4286x;\\S+0.10^-0.05;}"},
      {"deviation zero upper, signs",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.tolerance = true;
         // A zero deviation takes no sign, so the upper value is "0.00", not "+0.00".
         s.tol_plus = 0;
         s.tol_minus = 0.1;
         s.tol_decimals = 2;
         s.tol_just = 2;
       },
       "", "12.50{\\H1.4286x;\\A2;\\S0.00^-0.10;}"},
      {"deviation both negative",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.tolerance = true;
         s.tol_plus = -0.05;
         // The lower deviation is the negated tol_minus, so -0.1 prints as +0.10, while tol_plus
         // keeps its own sign.
         s.tol_minus = -0.1;
         s.tol_decimals = 2;
       },
       "", "12.50{\\H1.4286x;\\S-0.05^+0.10;}"},
      {"alternate",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.alt = true;
         // 12.5 * 25.4 = 317.5, shown in brackets after the main value.
         s.alt_factor = 25.4;
         s.alt_decimals = 2;
         s.alt_unit = 2;
       },
       "", "12.50 [317.50]"},
      {"alternate architectural unstacked",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.alt = true;
         s.alt_factor = 1;
         s.alt_decimals = 2;
         s.alt_unit = 6;
         // The alternate's own post text goes inside the brackets, around its value.
         s.alt_post = "<> in";
       },
       "", "12.50 [1'-0 1/2\" in]"},
      {"linear factor and rounding",
       [](doc::DimStyle& s, doc::Dimension&) {
         s.linear_factor = 2;
         // The factor applies before rounding: 12.5 * 2 = 25 is already a multiple of 5. Rounding
         // 12.5 first would give 10 or 15, and so 20 or 30.
         s.round = 5;
       },
       "R", "R25.00"},
      {"override with placeholder", [](doc::DimStyle&, doc::Dimension& d) { d.text = "<> TYP"; }, "", "12.50 TYP"},
      {"override exactly placeholder", [](doc::DimStyle&, doc::Dimension& d) { d.text = "<>"; }, "", "12.50"},
      {"override twice", [](doc::DimStyle&, doc::Dimension& d) { d.text = "<>-<>"; }, "", "12.50-12.50"},
      {"override blank", [](doc::DimStyle&, doc::Dimension& d) { d.text = " "; }, "", ""},
      {"override replaces", [](doc::DimStyle&, doc::Dimension& d) { d.text = "ABOUT 12"; }, "", "ABOUT 12"},
      {"inspection",
       [](doc::DimStyle&, doc::Dimension& d) { d.marks.inspect = doc::Inspection{0, "A", "100%"}; }, "",
       "A  12.50  100%"},
      {"inspection value only",
       [](doc::DimStyle&, doc::Dimension& d) { d.marks.inspect = doc::Inspection{0, "", ""}; }, "", "12.50"},
  };
  for (const auto& c : cases) {
    // A fresh style and dimension for each case, so no setting carries over to the next.
    doc::DimStyle s = base();
    doc::Dimension d;
    c.set(s, d);
    EXPECT_EQ(dim::linear_text(d, s, c.prefix, 12.5), c.text) << c.name;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::render
