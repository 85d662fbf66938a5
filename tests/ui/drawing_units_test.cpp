// The Drawing Units dialog pressed headless: the working copy, the labels and
// sample that follow the chosen type, OK as one request and one undo step,
// Cancel as nothing.
#include "ui/dialogs/drawing_units.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "engine/doc_state.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "window_driver.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

struct Units : WindowDriver {
  explicit Units(bool metric) {
    h.app.session.documents.clear();
    h.app.session.new_drawing(metric);
    h.frames(1);
  }
  std::int64_t header(std::string_view name) { return h.app.session.drawing()->header->i64(name, -99); }
  std::size_t depth() const { return h.app.session.state()->undo.size(); }
  void choose(std::string_view shown, std::string_view entry, int nth = 0) {
    const std::optional<control::Widget> combo = find(shown, "combo", nth);
    ASSERT_TRUE(combo) << shown;
    click(*combo);
    ASSERT_TRUE(press(entry, "selectable")) << entry;
  }
};

TEST(DrawingUnits, OpensOnTheHeaderOfAMetricDrawing) {
  Units d(/*metric=*/true);
  d.h.app.session.doc_mut().value()->header.mut().remove("AUNITS");
  ASSERT_TRUE(d.h.app.run("units", nullptr));
  d.h.frames(2);
  ASSERT_TRUE(d.find("Drawing Units", "window"));
  // Angle precision 0 is labelled with 45 degrees written at that precision.
  for (const char* shown : {"Decimal", "1.5000", "Decimal Degrees", "45", "Millimeters"}) {
    EXPECT_TRUE(d.find(shown, "combo")) << shown;
  }
  EXPECT_TRUE(d.find("1.5000,2.0039,0.0000", "label"));
}

TEST(DrawingUnits, TypeChangeRebuildsLabelsAndOkAppliesAllInOneStep) {
  Units d(/*metric=*/true);
  d.open("units");
  const std::size_t depth = d.depth();
  d.choose("Decimal", "Architectural");
  // The precision list and the sample follow on the same frame; the drawing
  // has not changed yet.
  EXPECT_FALSE(d.find("1.5000", "combo"));
  EXPECT_EQ(d.header("LUNITS"), 2);
  const std::string sample = dialogs::length_sample(4, 4);
  EXPECT_TRUE(d.find(sample, "label")) << sample;
  d.choose("Decimal Degrees", "Radians");
  d.choose("Millimeters", "Meters");
  EXPECT_EQ(d.depth(), depth);
  ASSERT_TRUE(d.press("OK", "button"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
  EXPECT_EQ(d.header("LUNITS"), 4);
  EXPECT_EQ(d.header("AUNITS"), 3);
  EXPECT_EQ(d.header("INSUNITS"), 6);
  EXPECT_EQ(d.depth(), depth + 1);
  ASSERT_TRUE(d.h.app.session.undo());
  EXPECT_EQ(d.header("LUNITS"), 2);
  EXPECT_EQ(d.header("INSUNITS"), 4);
}

TEST(DrawingUnits, CancelAndCloseForgetTheWorkingCopy) {
  Units d(/*metric=*/true);
  d.open("units");
  const std::size_t depth = d.depth();
  d.choose("Millimeters", "Feet");
  ASSERT_TRUE(d.press("Cancel", "button"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
  EXPECT_EQ(d.header("INSUNITS"), 4);
  EXPECT_EQ(d.depth(), depth);
  EXPECT_FALSE(d.h.app.temp_store.contains(dialogs::kUnitsValuesKey));
  d.open("units");
  EXPECT_TRUE(d.find("Millimeters", "combo"));
}

TEST(DrawingUnits, UnknownTypeShowsEmptyAndIsSentUnchanged) {
  Units d(/*metric=*/false);
  d.h.app.session.doc_mut().value()->header.mut().set("LUNITS", doc::HVal::from_int(0));
  d.open("units");
  EXPECT_TRUE(d.find("", "combo"));
  EXPECT_FALSE(d.find("Decimal", "combo"));
  ASSERT_TRUE(d.press("OK", "button"));
  EXPECT_FALSE(d.h.app.ui_state.dialog);
}

TEST(DrawingUnits, ListsAndDefaults) {
  EXPECT_EQ(dialogs::units_values(nullptr), (dialogs::UnitsValues{2, 4, 0, 0, 1}));
  EXPECT_EQ(dialogs::insertion_units().size(), 25u);
  EXPECT_EQ(dialogs::insertion_units()[24].second, "US Survey Mile");
  EXPECT_EQ(dialogs::length_precisions(2).front().second, "2");
  EXPECT_EQ(dialogs::length_precisions(2).back().second, "1.50000000");
  EXPECT_EQ(dialogs::length_sample(2, 4), "1.5000,2.0039,0.0000");
  // Absurd header values are clamped for the formatters, not trusted.
  EXPECT_FALSE(dialogs::length_sample(2, INT64_MAX).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
