// Drafting settings: the record's JSON form, its reader's refusals, and the
// session snapshot with the drawing's snap and grid spacing.
#include "engine/drafting.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Checks the settings record in three stages: its exact JSON text, the way back through the
// reader, and the copy a Session hands out. The reader fills missing keys with defaults but
// refuses values of the wrong kind or out of range. The Session's copy starts from its own
// settings and takes snap and grid spacing from the active drawing's header where those values are
// usable.
TEST(DraftingSettings, DefaultJsonForm) {
  EXPECT_EQ(to_json(Settings{}.serialize()),
            R"({"osmode":4133,"orthomode":false,"polarmode":true,"polarang":1.5707963267948966,"gridmode":true,)"
            R"("snapmode":false,"snapunit":{"x":0.5,"y":0.5},"osnaphatch":false,"gridunit":{"x":0.5,"y":0.5},)"
            R"("gridmajor":5,"zoomfactor":60,"viewLayerSnapshot":true,"dynmode":true,"dyndigrip":31,"dyndivis":1,)"
            R"("dynpiCartesian":false,"dynpiAbsolute":false,"dynprompt":true,"lwdisplay":false,)"
            R"("transparencyDisplay":false,"selectionCycling":false,"selectsimilarmode":130,"otrack":true,)"
            R"("pickbox":3.0,"aperture":10.0,"pickfirst":true,"pickadd":true,"pickstyle":1,"gripsize":5.0,)"
            R"("cursorsize":5.0,"maxarray":100000,"isodraft":false,"isoplane":"left","annoallvisible":true,)"
            R"("annoautoscale":false,"qpmode":false,"polarFlags":0,"polaraddang":[],"polarsnap":false,)"
            R"("polardist":0.0})");
  EXPECT_EQ(Settings{}.serialize().if_object()->size(), 40u);
}

TEST(DraftingSettings, RoundTripsThroughJson) {
  // The values set here differ from the defaults, so a field lost on the way out or back would
  // return as its default and fail the comparison.
  Settings s;
  s.osmode = 16383;
  s.orthomode = true;
  s.polarang = 0.7853981633974483;
  s.snapunit = {10, 2.5};
  s.gridunit = {0, 0};
  s.dyndivis = 2;
  s.pickstyle = 3;
  s.isodraft = true;
  s.isoplane = IsoPlane::Right;
  s.polaraddang = {0.1, 0.2, 3.0};
  s.maxarray = 10000000;
  s.polardist = 1e-7;
  s.selectionCycling = true;
  const std::string text = to_json(s.serialize());
  const auto back = read_json_text(text, read_settings);
  ASSERT_TRUE(back) << back.error().what();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(to_json(back->serialize()), text);
  // Missing keys take their defaults; unknown keys are skipped.
  const auto partial = read_json_text(R"({"orthomode":true,"later":1})", read_settings);
  ASSERT_TRUE(partial);
  Settings expected;
  expected.orthomode = true;
  EXPECT_EQ(*partial, expected);
}

TEST(DraftingSettings, ReaderRefusals) {
  // The numbers sit just past their limits, such as 3 where 2 is the highest and eleven angles
  // where ten are allowed. The second entry is a fragment of the message, so the wording around it
  // is free to change.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"osmode":1,"osmode":2})", "duplicate field `osmode`"},
      {R"({"osmode":-1})", "expected u32"},
      {R"({"orthomode":1})", "expected a boolean"},
      {R"({"polarang":null})", "null"},
      {R"({"dyndivis":3})", "expected 0 to 2"},
      {R"({"pickstyle":4})", "expected 0 to 3"},
      {R"({"isoplane":"up"})", "unknown variant `up`"},
      {R"({"snapunit":[1]})", "invalid length"},
      {R"({"polaraddang":[1,2,3,4,5,6,7,8,9,10,11]})", "at most 10"},
      {R"({"polaraddang":"10;20"})", "sequence"},
      {R"([])", ""},  // the array form: every field has a default
  };
  for (const auto& [text, fragment] : cases) {
    SCOPED_TRACE(text);
    const auto r = read_json_text(text, read_settings);
    if (*fragment == '\0') {
      EXPECT_TRUE(r);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().what().find(fragment), std::string::npos) << r.error().what();
  }
}

TEST(DraftingSettings, SnapshotTakesTheDrawingsSpacing) {
  Session s;
  s.settings.snapunit = {0.5, 0.5};
  // Without a document there is no header to read, so the session's settings come back unchanged.
  EXPECT_EQ(s.drafting_settings(), s.settings);
  s.new_drawing(false);
  struct Case {
    const char* name;
    std::optional<doc::HVal> value;
    geom::Vec2 snap;
    geom::Vec2 grid;
  };
  const double nan = std::nan("");
  // Snap needs both x and y above zero, while grid also accepts zero: (10, 0) is refused for snap
  // and kept for grid. A negative or non-finite part, or a value that is no point, leaves the
  // session's 0.5 for both. The z of a point is ignored.
  const Case cases[] = {
      {"missing", std::nullopt, {0.5, 0.5}, {0.5, 0.5}},
      {"positive", doc::HVal::from_point({10, 2, 7}), {10, 2}, {10, 2}},
      {"zero x", doc::HVal::from_point({10, 0, 0}), {0.5, 0.5}, {10, 0}},
      {"zero", doc::HVal::from_point({0, 0, 0}), {0.5, 0.5}, {0, 0}},
      {"negative", doc::HVal::from_point({-1, 2, 0}), {0.5, 0.5}, {0.5, 0.5}},
      {"not finite", doc::HVal::from_point({nan, 2, 0}), {0.5, 0.5}, {0.5, 0.5}},
      {"not a point", doc::HVal::from_real(3), {0.5, 0.5}, {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Header& h = (*s.doc_mut())->header.mut();
    // The cases share one drawing, so both variables are removed first; otherwise a value from the
    // case before could remain.
    h.remove("SNAPUNIT");
    h.remove("GRIDUNIT");
    if (c.value) {
      h.set("SNAPUNIT", *c.value);
      h.set("GRIDUNIT", *c.value);
    }
    const Settings snap = s.drafting_settings();
    EXPECT_EQ(snap.snapunit, c.snap);
    EXPECT_EQ(snap.gridunit, c.grid);
  }
  // The session's own spacing is untouched by the drawing's.
  EXPECT_EQ(s.settings.snapunit, (geom::Vec2{0.5, 0.5}));
}

TEST(DraftingSettings, AngleSettingsWithoutDocument) {
  // Being const, the session shows that reading the angle settings changes nothing in it; with no
  // document they are the defaults.
  const Session s;
  EXPECT_EQ(s.angle_settings(), AngleSettings{});
  EXPECT_EQ(s.angle_settings().aunits, 0);
  EXPECT_EQ(s.angle_settings().angbase, 0);
  EXPECT_FALSE(s.angle_settings().clockwise);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
