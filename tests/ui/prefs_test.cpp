// Preferences and profile texts: written whole, read key by key leniently;
// the save format's spellings and the proposed file name.
#include "ui/app/cad_app.hpp"

#include <gtest/gtest.h>

#include "engine/sysvar.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Each call starts from a new session, so a second app doubles as the baseline of defaults in the
// tests below.
CadApp make_app() { return CadApp(engine::Session(), FileDialogProviders{}); }

TEST(Prefs, DefaultsAndRoundTrip) {
  CadApp app = make_app();
  EXPECT_EQ(app.prefs_json(), R"({"interfaceLanguage":"auto","saveFormat":"dxf","saveVersion":"2018","theme":"dark"})");
  // Each value is accepted in a loose spelling and written back in one form: " Light " loses its
  // spaces and capital, ".DWG" its dot and capitals, "R2013" its R.
  app.load_prefs(R"({"theme":" Light ","saveFormat":".DWG","saveVersion":"R2013","interfaceLanguage":"uk"})");
  EXPECT_EQ(app.prefs_json(), R"({"interfaceLanguage":"uk","saveFormat":"dwg","saveVersion":"2013","theme":"light"})");

  CadApp again = make_app();
  again.load_prefs(app.prefs_json());
  // Comparing the whole state also catches a loaded preference that changes some other field.
  EXPECT_EQ(again.ui_state, app.ui_state);
}

TEST(Prefs, BadValuesAreIgnoredOneByOne) {
  CadApp app = make_app();
  app.load_prefs(R"({"theme":"blue","interfaceLanguage":"pt-br","saveFormat":"pdf","saveVersion":"2012","x":1})");
  EXPECT_EQ(app.ui_state, make_app().ui_state);
  // What was left out is answered, key by key, for the window to tell.
  using Notes = std::vector<std::string>;
  // A bad theme gives one note and does not stop the next key: AC1015 is still taken, as version
  // 2000.
  EXPECT_EQ(app.load_prefs(R"({"theme":3,"saveVersion":"AC1015"})"),
            Notes{"the preference \"theme\" is not valid; its default applies"});
  EXPECT_EQ(app.ui_state.theme, ThemePref::Dark);
  EXPECT_EQ(app.ui_state.save_version, "2000");
  // The second text is valid JSON but an array, and is answered just like text that does not
  // parse. Neither touches the version loaded before.
  for (std::string_view text : {"not json", "[1]"}) {
    EXPECT_EQ(app.load_prefs(text), Notes{"the preferences are not a JSON object; the defaults apply"}) << text;
  }
  EXPECT_EQ(app.ui_state.save_version, "2000");
  // Two values of the wrong type give two notes, while a profile the app wrote itself must give
  // none.
  EXPECT_EQ(app.load_profile(R"({"sysvars": 7, "snapMarkerSize": "big"})").size(), 2u);
  EXPECT_TRUE(app.load_profile(app.profile_json()).empty());
}

TEST(Profile, DisplayOptionsRoundTripAndLimits) {
  CadApp app = make_app();
  // Turned off first, so that the true in the profile has something to change.
  app.ui_state.system_cursor = false;
  // The leading # is optional: "102030" is read as hex pairs 10, 20, 30, giving 16, 32, 48 with
  // full opacity.
  app.load_profile(R"({"modelBackground":"#FFFFFF","paperBackground":"102030","snapMarkerSize":5,"systemCursor":true})");
  EXPECT_EQ(app.canvas_settings.model_background, (theme::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(app.canvas_settings.paper_background, (theme::Rgba{16, 32, 48, 255}));
  EXPECT_EQ(app.canvas_settings.snap_marker_size, 5.0f);
  EXPECT_TRUE(app.ui_state.system_cursor);
  const std::string text = app.profile_json();
  // rfind from position 0 is a prefix test, so whatever follows the display options is left
  // unchecked.
  EXPECT_EQ(text.rfind(R"({"modelBackground":"#ffffff","paperBackground":"#102030","snapMarkerSize":5.0,)", 0), 0u)
      << text;

  // false never turns the cursor off; out-of-range sizes and bad colours
  // keep what was there; null clears a background.
  app.load_profile(R"({"systemCursor":false,"snapMarkerSize":40,"paperBackground":"#12345","modelBackground":null})");
  EXPECT_TRUE(app.ui_state.system_cursor);
  EXPECT_EQ(app.canvas_settings.snap_marker_size, 5.0f);
  EXPECT_EQ(app.canvas_settings.paper_background, (theme::Rgba{16, 32, 48, 255}));
  EXPECT_FALSE(app.canvas_settings.model_background);
  // 31 is taken where 40 was refused, so the upper limit lies between them.
  app.load_profile(R"({"snapMarkerSize":31})");
  EXPECT_EQ(app.canvas_settings.snap_marker_size, 31.0f);

  // An over-long profile is ignored whole.
  std::string big = R"({"snapMarkerSize":6,"pad":")" + std::string(70000, 'x') + "\"}";
  // The text is well formed and 6 is a size within the limits, so only the length can be why 31
  // stays.
  app.load_profile(big);
  EXPECT_EQ(app.canvas_settings.snap_marker_size, 31.0f);
}

TEST(Profile, DraftingVariablesRoundTrip) {
  // The whole drafting profile travels (PICKBOX and GRIPSIZE are not among
  // the switches).
  const std::pair<std::string_view, int> changed[] = {{"ORTHOMODE", 1}, {"PICKBOX", 7}, {"GRIPSIZE", 9}};
  CadApp app = make_app();
  for (const auto& [name, value] : changed) ASSERT_TRUE(engine::sysvars::set(app.session, name, value)) << name;
  CadApp again = make_app();
  again.load_profile(app.profile_json());
  for (const auto& [name, value] : changed) {
    EXPECT_EQ(engine::sysvars::get(again.session, name), engine::sysvars::get(app.session, name)) << name;
    // Guards the check above: if a changed value equalled the default, the two apps would agree
    // even with nothing loaded.
    EXPECT_NE(engine::sysvars::get(again.session, name), engine::sysvars::get(make_app().session, name)) << name;
  }

  // A refused or unknown entry is skipped; the others still apply.
  CadApp lenient = make_app();
  lenient.load_profile(R"({"sysvars":{"APERTURE":-5,"NOSUCHVAR":1,"PICKBOX":7}})");
  // The refused APERTURE and the unknown name come before PICKBOX, which must still reach the 7
  // set in the first app.
  EXPECT_EQ(engine::sysvars::get(lenient.session, "PICKBOX"), engine::sysvars::get(app.session, "PICKBOX"));
}

TEST(SaveFormat, ParseAndSuggestedName) {
  EXPECT_EQ(parse_save_format(" ..DXF "), SaveFormat::Dxf);
  EXPECT_EQ(parse_save_format(".dwg"), SaveFormat::Dwg);
  EXPECT_EQ(parse_save_format("dxf2"), std::nullopt);
  // A missing or blank name becomes "Drawing". A drawing extension already there wins over the
  // format, so "plan.dwg" stays under Dxf. A leading dot or a dot in a folder name is no
  // extension: "a.b/plan" still gets ".dxf".
  const std::tuple<SaveFormat, std::optional<std::string_view>, std::string> cases[] = {
      {SaveFormat::Dwg, std::nullopt, "Drawing.dwg"}, {SaveFormat::Dxf, "plan", "plan.dxf"},
      {SaveFormat::Dxf, "plan.dwg", "plan.dwg"},      {SaveFormat::Dwg, ".hidden", ".hidden.dwg"},
      {SaveFormat::Dxf, "  ", "Drawing.dxf"},         {SaveFormat::Dxf, "a.b/plan", "a.b/plan.dxf"},
  };
  for (const auto& [format, name, want] : cases) EXPECT_EQ(suggested_name(format, name), want) << want;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
