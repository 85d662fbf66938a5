// The Drafting Settings dialog pressed headless: switches written into the
// session's settings and read back from them, the increment list, the
// additional angles, and the spacings sent to the drawing once per drag.
#include "ui/dialogs/drafting_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "engine/doc_state.hpp"
#include "engine/drafting.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/control/widgets.hpp"
#include "window_driver.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Opens the dialog in a headless application and gives the tests two views of the settings: the
// session's own, which they may write, and the pair of spacings as the drawing has them.
struct Drafting : WindowDriver {
  Drafting() { open("dsettings"); }
  // A reference, so a test's write lands in the settings that the dialog reads on its next frame.
  engine::Settings& s() { return h.app.session.settings; }
  // The difference between two readings is the number of undo steps added in between.
  std::size_t depth() const { return h.app.session.state()->undo.size(); }
  // Reads the spacings through drafting_settings() and not through s(), to see what has reached
  // the drawing. Any name other than SNAPUNIT gives the grid's pair.
  geom::Vec2 drawing_pair(std::string_view name) {
    const engine::Settings snap = h.app.session.drafting_settings();
    return name == "SNAPUNIT" ? snap.snapunit : snap.gridunit;
  }
};

TEST(DraftingSettings, SwitchesWriteTheSessionAndReadBack) {
  struct Case {
    const char* label;
    bool engine::Settings::*field;
  };
  const Case cases[] = {
      {"Snap On (F9)", &engine::Settings::snapmode},
      {"Grid On (F7)", &engine::Settings::gridmode},
      {"Polar Tracking On (F10)", &engine::Settings::polarmode},
      {"Enable Dynamic Input (F12)", &engine::Settings::dynmode},
      {"Ortho (F8)", &engine::Settings::orthomode},
      {"Show command prompting near the crosshairs", &engine::Settings::dynprompt},
  };
  Drafting d;
  for (const Case& c : cases) {
    // The starting value is read and not assumed, so the test holds whatever the defaults are.
    const bool was = d.s().*c.field;
    ASSERT_TRUE(d.press(c.label, "checkbox")) << c.label;
    EXPECT_EQ(d.s().*c.field, !was) << c.label;
    // A change made elsewhere shows on the next frame.
    d.s().*c.field = was;
    d.h.frames(1);
    // The field was put back without a press, so the box can show it only by reading the session
    // again.
    EXPECT_EQ(d.find(c.label, "checkbox")->selected, was) << c.label;
  }
  const std::pair<const char*, bool engine::Settings::*> radios[] = {
      {"Isometric snap", &engine::Settings::isodraft},
      {"PolarSnap", &engine::Settings::polarsnap},
      {"Cartesian (x, y)", &engine::Settings::dynpiCartesian},
      {"Absolute", &engine::Settings::dynpiAbsolute},
  };
  for (const auto& [label, field] : radios) {
    // Pressing a radio button that is already on would prove nothing, so each one starts switched
    // off.
    d.s().*field = false;
    d.h.frames(1);
    // "Absolute" is also a polar-angle measurement button: the second one is
    // dynamic input's.
    ASSERT_TRUE(d.press(label, "checkbox", std::string_view(label) == "Absolute" ? 1 : 0)) << label;
    EXPECT_TRUE(d.s().*field) << label;
  }
  // The dynamic input block is greyed out while dynamic input is off.
  d.s().dynmode = false;
  d.h.frames(1);
  EXPECT_FALSE(d.find("Cartesian (x, y)", "checkbox")->enabled);
  d.s().dynmode = true;
  d.h.frames(1);
  EXPECT_TRUE(d.find("Cartesian (x, y)", "checkbox")->enabled);
}

TEST(DraftingSettings, ObjectSnapsKeepTheirModesWhileSwitchedOff) {
  Drafting d;
  d.s().osmode = 4133;
  d.h.frames(1);
  ASSERT_TRUE(d.press("Object Snap On (F3)", "checkbox"));
  // 4133 is 4096 + 32 + 4 + 1. Switching off adds 16384, giving 20517, and leaves the chosen modes
  // in the lower bits, so the second press can bring 4133 back.
  EXPECT_EQ(d.s().osmode, 20517u);
  ASSERT_TRUE(d.press("Object Snap On (F3)", "checkbox"));
  EXPECT_EQ(d.s().osmode, 4133u);
  const std::pair<const char*, std::uint32_t> modes[] = {{"Midpoint", 2},        {"Geometric Center", 1024},
                                                         {"Parallel", 8192},     {"Apparent Intersection", 2048},
                                                         {"Endpoint", 1}};
  for (const auto& [label, bit] : modes) {
    const std::uint32_t before = d.s().osmode;
    ASSERT_TRUE(d.press(label, "checkbox")) << label;
    // A press flips one bit and keeps the rest. From 4133, Midpoint sets 2 and gives 4135, while
    // Endpoint, whose bit 1 is already set, is cleared.
    EXPECT_EQ(d.s().osmode, before ^ bit) << label;
  }
}

TEST(DraftingSettings, IncrementListStoresRadiansAndReadsBackAsListed) {
  Drafting d;
  // The combo is looked up by the value it shows, so its label changes with each choice and it has
  // to be found again under the new text.
  const std::optional<control::Widget> combo = d.find("90", "combo");
  ASSERT_TRUE(combo);
  d.click(*combo);
  ASSERT_TRUE(d.press("22.5", "selectable"));
  // The list shows degrees and the setting holds radians: 22.5 × π / 180 is about 0.3927.
  EXPECT_NEAR(d.s().polarang, 0.39269908169872414, 1e-15);
  ASSERT_TRUE(d.find("22.5", "combo"));
  d.click(*d.find("22.5", "combo"));
  ASSERT_TRUE(d.press("30", "selectable"));
  // The list is opened again only to see that the stored radians still match the entry they came
  // from.
  d.click(*d.find("30", "combo"));
  EXPECT_EQ(d.find("30", "selectable")->selected, true);
  ASSERT_TRUE(d.press("30", "selectable"));  // closes the list

  d.s().polarang = 12 * std::numbers::pi / 180;
  d.h.frames(2);
  // An increment of 12 degrees is not among the entries below, so the combo shows it as its own
  // text and no entry may be marked.
  EXPECT_TRUE(d.find("12", "combo"));
  for (const char* deg : {"90", "45", "30", "22.5", "18", "15", "10", "5"}) {
    const std::optional<control::Widget> entry = d.find(deg, "selectable");
    if (entry) {
      EXPECT_EQ(entry->selected, false) << deg;
    }
  }
  // The conversion to radians and back must not leave a tail of digits in the text.
  EXPECT_EQ(dialogs::increment_text(22.5 * std::numbers::pi / 180), "22.5");
}

TEST(DraftingSettings, TrackingFlagRadiosSetAndClearTheirBits) {
  Drafting d;
  d.s().polarFlags = 0;
  d.h.frames(1);
  ASSERT_TRUE(d.press("Track using all polar angle settings", "checkbox"));
  // The two pairs of radio buttons each own one bit: 2 for tracking with all angles and 1 for
  // measuring from the last segment. The presses run through 2, 3, 1 and 0, so each changes its
  // own bit and keeps the other's.
  EXPECT_EQ(d.s().polarFlags, 2u);
  ASSERT_TRUE(d.press("Relative to last segment", "checkbox"));
  EXPECT_EQ(d.s().polarFlags, 3u);
  ASSERT_TRUE(d.press("Track orthogonally only", "checkbox"));
  EXPECT_EQ(d.s().polarFlags, 1u);
  // Two buttons are called Absolute; index 0 is the polar one and index 1 belongs to dynamic
  // input.
  ASSERT_TRUE(d.press("Absolute", "checkbox", 0));
  EXPECT_EQ(d.s().polarFlags, 0u);
  ASSERT_TRUE(d.press("Additional angles", "checkbox"));
  EXPECT_EQ(d.s().polarFlags, 4u);
}

TEST(DraftingSettings, AdditionalAnglesReplaceTheListOnlyWhenTheTextReads) {
  Drafting d;
  // Bit 4 is the one that the Additional angles box sets.
  d.s().polarFlags = 4;
  d.s().polaraddang = {std::numbers::pi / 180 * 7};
  d.h.frames(1);
  const std::optional<control::Widget> field = d.find("7", "field");
  ASSERT_TRUE(field);
  const std::vector<double> before = d.s().polaraddang;
  // One part that is not a number rejects the whole text, including the valid 10 and 20. The field
  // then shows 7 again, which the next lookup relies on.
  d.type_into(*field, "10;20;x");
  EXPECT_EQ(d.s().polaraddang, before);
  d.type_into(*d.find("7", "field"), "10;20");
  ASSERT_EQ(d.s().polaraddang.size(), 2u);
  EXPECT_NEAR(d.s().polaraddang[1], 20 * std::numbers::pi / 180, 1e-12);
  // Eleven angles are too many, and the list keeps its two instead of taking the first few.
  d.type_into(*d.find("10;20", "field"), "1;2;3;4;5;6;7;8;9;10;11");
  EXPECT_EQ(d.s().polaraddang.size(), 2u);
}

// One drag is one request and one undo step; the other component travels
// unchanged.
TEST(DraftingSettings, SpacingDragSendsOneSetvarWhenItEnds) {
  struct Case {
    const char* label;
    const char* var;
  };
  for (const Case c : {Case{"Grid spacing", "GRIDUNIT"}, Case{"Snap X spacing", "SNAPUNIT"}}) {
    // A new dialog and drawing for each variable, so the undo depth and spacings of one case do
    // not carry over to the next.
    Drafting d;
    // The two components differ, so a drag that copied x into y would show in the check on y.
    ASSERT_TRUE(d.h.app.run("setvar", JsonObject{{"name", c.var}, {"value", JsonArray{JsonValue(10.0), JsonValue(20.0)}}}));
    d.h.frames(2);
    // Taken after the setvar above, so that any step it made is not counted as the drag's.
    const std::size_t depth = d.depth();
    const std::optional<control::Widget> field = d.find(c.label, "field");
    ASSERT_TRUE(field) << c.label;
    // The button is still down when this returns; the drag ends only with release(), and the
    // checks between the two see the drawing untouched.
    d.drag_by(*field, 40, 8);
    EXPECT_EQ(d.drawing_pair(c.var).x, 10.0) << c.label << ": sent during the drag";
    EXPECT_EQ(d.depth(), depth);
    d.release();
    const geom::Vec2 now = d.drawing_pair(c.var);
    EXPECT_GT(now.x, 10.0) << c.label;
    EXPECT_EQ(now.y, 20.0) << c.label;
    EXPECT_EQ(d.depth(), depth + 1) << c.label;
  }
}

TEST(DraftingSettings, PolarDistanceOnlyWithPolarSnapAndSpacingsWithoutADrawing) {
  Drafting d;
  d.s().polarsnap = false;
  d.h.frames(1);
  EXPECT_FALSE(d.find("Polar distance", "field")->enabled);
  d.s().polarsnap = true;
  d.h.frames(1);
  EXPECT_TRUE(d.find("Polar distance", "field")->enabled);

  engine::Settings odd;
  odd.snapunit = {0, 2};
  odd.gridunit = {-1, 3};
  // A snap of 0 and a grid of -1 are not usable, and the fallback is whole: the 2 and 3 beside
  // them are dropped too.
  const dialogs::Spacings fallback = dialogs::spacings_of(odd, true);
  EXPECT_EQ(fallback, dialogs::Spacings{});
  odd.snapunit = {1, 2};
  odd.gridunit = {0, 3};
  // A grid spacing of 0 is accepted, as long as the snap spacings are positive.
  EXPECT_EQ(dialogs::spacings_of(odd, true), (dialogs::Spacings{1, 2, 0, 3}));
  // The same readable values give the defaults when the second argument is false.
  EXPECT_EQ(dialogs::spacings_of(odd, false), dialogs::Spacings{});

  // Without a drawing the change still goes out and its failure is echoed.
  d.h.app.session.documents.clear();
  d.h.frames(2);
  const std::size_t echoed = d.h.app.session.history.size();
  d.drag_by(*d.find("Grid spacing", "field"), 40, 4);
  d.release();
  // The echo is seen as growth of the history, since there is no drawing left whose spacings or
  // undo steps could be compared.
  EXPECT_GT(d.h.app.session.history.size(), echoed);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
