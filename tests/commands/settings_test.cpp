// The drafting settings commands: the switches and OSNAP (session state, no
// undo step), DSETTINGS (snap and grid spacing in the drawing), SETVAR,
// GETVAR and SYSVARS, ISODRAFT, ISOPLANE and the isocircle, and the drafting
// profile with OPTIONS all or nothing and its lenient restore.
#include "commands/settings/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "commands/settings/iso.hpp"
#include "commands/settings/options.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace st = commands::settings;

// As above, the text must be well-formed, because the value is taken without a check.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// One session with a fresh drawing for each test. Most commands here change only s.settings, so
// the undo list and modified() serve to show when a command touched the drawing.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { s.new_drawing(/*metric=*/false); }
  DocState& doc() { return s.documents[s.active]; }
  std::string ok(std::string_view id, std::string_view params) {
    // Empty params are sent as null, not as an empty object: this is how a command called with no
    // parameters is tested. A failed call is reported here and returns an empty string.
    auto r = s.execute(id, params.empty() ? JsonValue(nullptr) : json(params));
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : "";
  }
  // The refusal's text; the settings, the drawing and the undo list stay.
  std::string refusal(std::string_view id, std::string_view params) {
    // Taken before the call and compared after it, so each refusal also proves that nothing was
    // half applied, neither in the settings nor in the drawing.
    const Settings before = s.settings;
    const SharedDrawing drawing = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = s.execute(id, json(params));
    EXPECT_EQ(s.settings, before) << params;
    EXPECT_EQ(doc().drawing, drawing) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    // The prefix keeps a call that went through from matching an expected refusal, and puts its
    // answer into the failure text.
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
  // checks still run.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line)) << line; }
  std::string last_echo() { return s.history.empty() ? "" : s.history.back(); }
  // Gives JSON text, so the form of a number counts: 45.0 and 45 differ. An unknown name gives a
  // quoted question mark.
  std::string var(std::string_view name) { return to_json(sysvars::get(s, name).value_or(JsonValue("?"))); }

  Session s;
};

// [SECTION] Rows

TEST_F(SettingsTest, RowsInOrderWithTheirFlags) {
  const auto rows = st::specs();
  struct Row {
    std::string_view id;
    bool machine, modifies, transparent;
  };
  // The order matters as well as the flags, since rows are compared by position. A new command
  // needs its row at the same place here.
  const Row want[] = {{"ortho", false, false, true},      {"grid", false, false, true},
                      {"snap", false, false, true},       {"polar", false, false, true},
                      {"otrack", false, false, true},     {"dynmode", false, false, true},
                      {"lwdisplay", false, false, true},  {"isodraft", true, false, true},
                      {"isoplane", true, false, true},    {"transparencydisplay", false, false, false},
                      {"qpmode", false, false, true},     {"selectioncycling", false, false, false},
                      {"osnap", false, false, true},      {"dsettings", false, true, false},
                      {"setvar", true, true, true},       {"getvar", false, false, false},
                      {"sysvars", false, false, false}};
  // Stops the test on a different length, because the loop below indexes this table by the
  // module's rows.
  ASSERT_EQ(rows.size(), std::size(want));
  Session none;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(rows[i].id, want[i].id);
    EXPECT_EQ(rows[i].factory != nullptr, want[i].machine);
    EXPECT_EQ(rows[i].modifies, want[i].modifies);
    EXPECT_EQ(rows[i].transparent, want[i].transparent);
    // With no drawing open, setvar is the one row that is not available. DSETTINGS is available,
    // although it refuses a snap spacing then.
    EXPECT_EQ(rows[i].check(none).has_value(), want[i].id != "setvar");
  }
  // OPTIONS follows the module's rows directly.
  const auto& all = commands::command_specs();
  // The lookup is asserted before use, because the row after it is read next.
  const auto at = std::ranges::find_if(all, [](const CommandSpec& r) { return r.id == "sysvars"; });
  ASSERT_NE(at, all.end());
  EXPECT_EQ((at + 1)->id, "options");
  // Aliases resolve in either case. Typed as a command, "se" means DSETTINGS; inside SELECTSIMILAR
  // the same letters choose its settings option.
  for (const auto& [typed, id] : {std::pair{"os", "osnap"}, {"DDOSNAP", "osnap"}, {"ds", "dsettings"},
                                  {"se", "dsettings"}, {"set", "setvar"}, {"op", "options"}}) {
    EXPECT_EQ(commands::resolve_alias(typed), id);
  }
  EXPECT_EQ(commands::find_command("isoplane")->shortcut, std::optional<std::string_view>("F5"));
  // OPTIONS: no machine, always available, and a step only when the
  // drawing's snap or grid spacing changed.
  const CommandSpec* options = commands::find_command("options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->label, "Options...");
  EXPECT_EQ(options->factory, nullptr);
  EXPECT_TRUE(options->check(none));
  EXPECT_TRUE(options->modifies);
  EXPECT_FALSE(options->transparent);
}

// [SECTION] Switches

TEST_F(SettingsTest, SwitchesSetOrFlipAndTakeNoUndoStep) {
  struct Case {
    std::string_view id;
    // A pointer to member lets one loop read a different switch of Settings in each row.
    bool Settings::*field;
    std::string_view label;
  };
  for (const Case& c : {Case{"ortho", &Settings::orthomode, "Ortho"}, Case{"grid", &Settings::gridmode, "Grid"},
                        Case{"snap", &Settings::snapmode, "Snap"}, Case{"polar", &Settings::polarmode, "Polar"},
                        Case{"otrack", &Settings::otrack, "Object Snap Tracking"},
                        Case{"dynmode", &Settings::dynmode, "Dynamic Input"},
                        Case{"lwdisplay", &Settings::lwdisplay, "Lineweight"},
                        Case{"transparencydisplay", &Settings::transparencyDisplay, "Transparency"},
                        Case{"qpmode", &Settings::qpmode, "Quick Properties"},
                        Case{"selectioncycling", &Settings::selectionCycling, "Selection Cycling"}}) {
    SCOPED_TRACE(c.id);
    const std::string on = "{\"message\":\"<" + std::string(c.label) + " on>\",\"on\":true}";
    const std::string off = "{\"message\":\"<" + std::string(c.label) + " off>\",\"on\":false}";
    // On is sent twice to tell setting from flipping: the second call must leave it on. The string
    // "no" counts as false, and the call without parameters then flips off to on, so each switch
    // ends on.
    EXPECT_EQ(ok(c.id, R"({"on": true})"), on);
    EXPECT_EQ(ok(c.id, R"({"on": true})"), on);
    EXPECT_EQ(ok(c.id, R"({"on": "no"})"), off);
    EXPECT_EQ(ok(c.id, ""), on);
    EXPECT_TRUE(s.settings.*c.field);
  }
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_FALSE(doc().modified());
  // The same with no drawing open.
  Session none;
  // The switches belong to the session, so they work before a drawing exists.
  auto r = none.execute("ortho", JsonValue(nullptr));
  ASSERT_TRUE(r);
  EXPECT_TRUE(none.settings.orthomode);
}

TEST_F(SettingsTest, TypedSwitchesEchoAndRunInsideACommand) {
  type("ortho");
  EXPECT_EQ(last_echo(), "<Ortho on>");
  type("line");
  type("0,0");
  // The apostrophe runs the command inside the LINE in progress. Grid starts on, so the flip turns
  // it off, and LINE must still be running afterwards.
  type("'grid");
  EXPECT_FALSE(s.settings.gridmode);
  ASSERT_TRUE(s.running.has_value());
  EXPECT_EQ(s.running->id, "line");
}

TEST_F(SettingsTest, Osnap) {
  struct Case {
    std::uint32_t start;
    std::string_view params;
    std::string answer;
  };
  // 4133 is 4096 + 32 + 4 + 1, and 16384 on top marks snapping as off while the modes are kept:
  // 4133 + 16384 = 20517. With no parameters that bit is flipped. A value of the wrong kind, such
  // as -1, 3.5 or a plain string for modes, leaves the sum alone and does not flip it. When
  // several keys are given, modes wins over osmode, and osmode wins over on.
  for (const Case& c : {
           Case{4133, "", R"({"message":"<Osnap off>","modes":["Endpoint","Center","Intersection","Extension"],"on":false,"osmode":20517})"},
           Case{20517, "", R"({"message":"<Osnap on>","modes":["Endpoint","Center","Intersection","Extension"],"on":true,"osmode":4133})"},
           Case{1, R"({"osmode": 65535})",
                R"({"message":"<Osnap off>","modes":["Endpoint","Midpoint","Center","Geometric Center","Node","Quadrant","Intersection","Extension","Insertion","Perpendicular","Tangent","Nearest","Apparent Intersection","Parallel"],"on":false,"osmode":32767})"},
           Case{5, R"({"osmode": -1})", R"({"message":"<Osnap on>","modes":["Endpoint","Center"],"on":true,"osmode":5})"},
           Case{5, R"({"osmode": 3.5})", R"({"message":"<Osnap on>","modes":["Endpoint","Center"],"on":true,"osmode":5})"},
           Case{16389, R"({"modes": ["END", "Midpoint", "x", 7, "en"]})",
                R"({"message":"<Osnap on>","modes":["Endpoint","Midpoint"],"on":true,"osmode":3})"},
           Case{5, R"({"modes": []})", R"({"message":"<Osnap on>","modes":[],"on":true,"osmode":0})"},
           Case{5, R"({"osmode": 1, "modes": ["cen"]})", R"({"message":"<Osnap on>","modes":["Center"],"on":true,"osmode":4})"},
           Case{5, R"({"modes": "end"})", R"({"message":"<Osnap on>","modes":["Endpoint","Center"],"on":true,"osmode":5})"},
           Case{5, R"({"on": false})", R"({"message":"<Osnap off>","modes":["Endpoint","Center"],"on":false,"osmode":16389})"},
           Case{5, R"({"on": false, "osmode": 5})", R"({"message":"<Osnap on>","modes":["Endpoint","Center"],"on":true,"osmode":5})"},
       }) {
    // Set directly, so a row does not depend on the one before.
    s.settings.osmode = c.start;
    EXPECT_EQ(ok("osnap", c.params), c.answer) << c.params;
  }
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(SettingsTest, DraftingSettings) {
  const std::string before = var("SNAPUNIT");
  // A snap spacing of 0 is dropped without an error, while gridmajor is clamped up to 1. The later
  // key still runs after the dropped one.
  ok("dsettings", R"({"snapunit": [0, 1], "gridmajor": 0})");
  EXPECT_EQ(var("SNAPUNIT"), before);
  EXPECT_EQ(s.settings.gridmajor, 1u);
  EXPECT_TRUE(doc().undo.empty());  // nothing of the drawing changed
  // Unlike the snap spacing, a grid spacing of 0 is accepted. A pair may be a string, a list or an
  // object with x and y. 250 is clamped to 100. The angle comes in degrees and is stored in
  // radians, 45 as 0.785..., and POLARANG gives it back in degrees.
  const std::string out = ok("dsettings", R"({"gridunit": "0,0", "gridmajor": 250, "polarang": 45, "snapunit": {"x": 2, "y": 3}})");
  EXPECT_EQ(s.settings.gridmajor, 100u);
  EXPECT_DOUBLE_EQ(s.settings.polarang, 0.7853981633974483);
  EXPECT_EQ(var("POLARANG"), "45.0");
  EXPECT_EQ(var("GRIDUNIT"), "[0.0,0.0]");
  EXPECT_EQ(var("SNAPUNIT"), "[2.0,3.0]");
  EXPECT_NE(out.find(R"("gridunit":{"x":0.0,"y":0.0})"), std::string::npos) << out;
  // Both spacings change in one call and make one undo step.
  EXPECT_EQ(doc().undo.size(), 1u);
  // A negative angle and a number given as a string are ignored, not clamped or converted.
  ok("dsettings", R"({"polarang": -5, "gridmajor": "7"})");
  EXPECT_DOUBLE_EQ(s.settings.polarang, 0.7853981633974483);
  EXPECT_EQ(s.settings.gridmajor, 100u);
  // Without a drawing the spacing cannot be set; the later keys do not run.
  Session none;
  auto r = none.execute("dsettings", json(R"({"snapunit": [1, 1], "gridmajor": 9})"));
  ASSERT_FALSE(r);
  // 5 is the default: the call stopped at the snap spacing, before it reached gridmajor.
  EXPECT_EQ(none.settings.gridmajor, 5u);
}

// [SECTION] System variables

TEST_F(SettingsTest, GetvarAndSetvarScripted) {
  // Names are trimmed and matched in either case, and the answer carries the upper-case name.
  EXPECT_EQ(ok("getvar", R"({"name": " osmode"})"), R"({"name":" OSMODE","value":4133})");
  EXPECT_EQ(refusal("getvar", R"({"name": "nosuch"})"), "invalid parameters for `getvar`: unknown variable `nosuch`");
  EXPECT_EQ(refusal("getvar", "{}"), "invalid parameters for `getvar`: `name` is required");
  EXPECT_EQ(refusal("setvar", R"({"name": "ORTHOMODE"})"), "invalid parameters for `setvar`: `value` is required");
  EXPECT_EQ(refusal("setvar", R"({"value": 1})"), "invalid parameters for `setvar`: `name` is required");
  EXPECT_EQ(refusal("setvar", R"({"name": "dwgname", "value": "x"})"),
            "invalid parameters for `setvar`: DWGNAME is read-only");
  // A null value is not a missing one: it passes the check for `value` and is then refused by the
  // variable itself.
  EXPECT_EQ(refusal("setvar", R"({"name": "gridmajor", "value": null})"),
            "invalid parameters for `setvar`: invalid value for GRIDMAJOR");
  EXPECT_EQ(ok("setvar", R"({"name": "orthomode", "value": 1})"), R"({"name":"ORTHOMODE","value":1})");
  EXPECT_TRUE(s.settings.orthomode);
  EXPECT_TRUE(doc().undo.empty());  // session state
  // The text "2,2" is read as a point and answered as a list, in the form GETVAR would give.
  EXPECT_EQ(ok("setvar", R"({"name": "SNAPUNIT", "value": "2,2"})"), R"({"name":"SNAPUNIT","value":[2.0,2.0]})");
  EXPECT_EQ(doc().undo.size(), 1u);  // the drawing's header
  EXPECT_EQ(ok("sysvars", ""), to_json(sysvars::list(s)));
}

TEST_F(SettingsTest, ShowValue) {
  EXPECT_EQ(st::show_value(json(R"("abc")")), "abc");
  EXPECT_EQ(st::show_value(json(R"([10, 5.5])")), "10,5.5");
  // Nested lists are flattened into one comma-separated line. Strings lose their quotes, and an
  // object falls back to its JSON text.
  EXPECT_EQ(st::show_value(json(R"([["a", 1], true])")), "a,1,true");
  EXPECT_EQ(st::show_value(json("0.5")), "0.5");
  EXPECT_EQ(st::show_value(json(R"({"a": 1})")), R"({"a":1})");
}

TEST_F(SettingsTest, TypedSetvar) {
  type("setvar");
  EXPECT_EQ(s.prompt_text(), "SETVAR Enter variable name or [?]:");
  // The name typed next has spaces around it, which are trimmed before the lookup; the second
  // prompt shows the current value in angle brackets.
  ASSERT_TRUE(s.typed("  orthomode "));
  EXPECT_EQ(s.prompt_text(), "SETVAR Enter new value for ORTHOMODE <0>:");
  type("1");
  EXPECT_TRUE(s.settings.orthomode);
  EXPECT_FALSE(s.running.has_value());
  type("setvar");
  type("dwgname");
  // A read-only variable is shown and the command ends, without asking for a value.
  EXPECT_EQ(last_echo(), "DWGNAME = " + doc().title + " (read only)");
  EXPECT_FALSE(s.running.has_value());
  type("setvar");
  type("nosuch");
  EXPECT_EQ(last_echo(), "Unknown variable NOSUCH. Type SETVAR ? to list variables.");
  type("setvar");
  type("gridmajor");
  EXPECT_EQ(s.prompt_text(), "SETVAR Enter new value for GRIDMAJOR <5>:");
  type("abc");
  EXPECT_EQ(last_echo(), "invalid parameters for `setvar`: invalid value for GRIDMAJOR");
  // A refused value keeps the command at the same prompt, so it has to be cancelled before SETVAR
  // can be typed again.
  EXPECT_EQ(s.prompt_text(), "SETVAR Enter new value for GRIDMAJOR <5>:");
  s.cancel();
  type("setvar");
  type("?");
  // In the list the name is padded so that the value starts after 13 characters. 0.5 is the snap
  // spacing of a new non-metric drawing.
  EXPECT_NE(std::ranges::find(s.history, "SNAPUNIT     0.5,0.5"), s.history.end());
  EXPECT_FALSE(s.running.has_value());
}

// [SECTION] Isometric drafting

TEST_F(SettingsTest, IsodraftAndIsoplane) {
  struct Case {
    std::string_view id, params;
    bool start_on;
    std::string answer;
  };
  // A plane may be shortened and is trimmed. A valid plane decides alone, whatever `on` says:
  // "left" turns the mode on despite false, and "Orthographic" turns it off despite true, keeping
  // the last plane. A plane that is not a string is ignored, so `on` applies. ISOPLANE changes
  // only the plane and leaves the mode as it was.
  for (const Case& c : {
           Case{"isodraft", R"({"plane": " T"})", false,
                R"({"message":"<Isodraft Top>","on":true,"plane":"Top","snapisopair":1,"snapstyl":1})"},
           Case{"isodraft", R"({"plane": "ortho"})", true,
                R"({"message":"<Isodraft off>","on":false,"plane":"Left","snapisopair":0,"snapstyl":0})"},
           Case{"isodraft", "{}", false,
                R"({"message":"<Isodraft Left>","on":true,"plane":"Left","snapisopair":0,"snapstyl":1})"},
           Case{"isodraft", R"({"plane": 5, "on": true})", true,
                R"({"message":"<Isodraft Left>","on":true,"plane":"Left","snapisopair":0,"snapstyl":1})"},
           Case{"isodraft", R"({"plane": "left", "on": false})", false,
                R"({"message":"<Isodraft Left>","on":true,"plane":"Left","snapisopair":0,"snapstyl":1})"},
           Case{"isodraft", R"({"plane": "Orthographic", "on": true})", true,
                R"({"message":"<Isodraft off>","on":false,"plane":"Left","snapisopair":0,"snapstyl":0})"},
           Case{"isoplane", "{}", false,
                R"({"message":"<Isoplane Top>","on":false,"plane":"Top","snapisopair":1,"snapstyl":0})"},
           Case{"isoplane", R"({"plane": "R"})", true,
                R"({"message":"<Isoplane Right>","on":true,"plane":"Right","snapisopair":2,"snapstyl":1})"},
       }) {
    s.settings.isodraft = c.start_on;
    s.settings.isoplane = IsoPlane::Left;
    EXPECT_EQ(ok(c.id, c.params), c.answer) << c.id << " " << c.params;
  }
  // A blank plane is refused, not treated as absent. ISOPLANE does not take orthographic, because
  // it has no way to turn the mode off.
  for (const auto& [id, params, message] :
       {std::tuple{"isodraft", R"({"plane": "x"})", "`plane` is left, top, right or orthographic"},
        std::tuple{"isodraft", R"({"plane": " "})", "`plane` is left, top, right or orthographic"},
        std::tuple{"isoplane", R"({"plane": "orthographic"})", "`plane` is left, top or right"}}) {
    EXPECT_EQ(refusal(id, params), "invalid parameters for `" + std::string(id) + "`: " + message) << params;
  }
  s.settings.isoplane = IsoPlane::Left;
  s.settings.isodraft = false;
  // From Left, three calls go through Top and Right and back to Left, so SNAPISOPAIR ends at 0,
  // without turning the mode on.
  for (const char* plane : {"Top", "Right", "Left"}) {
    auto r = s.execute("isoplane", JsonValue(nullptr));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->find("plane"), JsonValue(plane));
  }
  EXPECT_FALSE(s.settings.isodraft);
  EXPECT_EQ(var("SNAPISOPAIR"), "0");
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(SettingsTest, TypedIsodraftAndIsoplane) {
  s.settings.isodraft = true;
  type("isodraft");
  // The default offered is the opposite of the present state: Orthographic while the mode is on,
  // the current plane while it is off. Enter therefore works as a toggle.
  EXPECT_EQ(s.prompt_text(), "ISODRAFT Drafting mode? [Orthographic/Left/Top/Right] <Orthographic>:");
  type("");
  EXPECT_EQ(last_echo(), "<Isodraft off>");
  type("isodraft");
  EXPECT_EQ(s.prompt_text(), "ISODRAFT Drafting mode? [Orthographic/Left/Top/Right] <Left>:");
  type("Left");
  EXPECT_EQ(last_echo(), "<Isodraft Left>");
  EXPECT_FALSE(s.running.has_value());
  type("isoplane");
  // The default is the next plane in the cycle, not the current one.
  EXPECT_EQ(s.prompt_text(), "ISOPLANE Isometric plane? [Left/Top/Right] <Top>:");
  type("xyz");
  EXPECT_EQ(last_echo(), "invalid parameters for `isoplane`: `plane` is left, top, right or orthographic");
  // The bad word leaves the command waiting, so the "r" typed next answers the same prompt.
  EXPECT_TRUE(s.running.has_value());
  type("r");
  EXPECT_EQ(last_echo(), "<Isoplane Right>");
}

TEST_F(SettingsTest, ScriptedIsocircle) {
  // Calls the function behind ELLIPSE directly, so the plane comes from the parameters and not
  // from the isoplane setting.
  auto r = st::iso::run_isocircle(s, json(R"({"isocircle": {"center": [0, 0], "radius": 10, "plane": "top"}})"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("plane"), JsonValue("Top"));
  const auto h = doc::Handle::parse_hex(*r->find("handle")->as_string());
  const auto* e = s.drawing()->entity(*h)->kind.get_if<doc::Ellipse>();
  ASSERT_NE(e, nullptr);
  // The major half axis is the radius times the square root of 1.5: 10 * 1.2247 = 12.247. On the
  // top plane it lies level, and the ratio is 1 over the square root of 3.
  EXPECT_NEAR(e->major.x, -12.24744871391589, 1e-12);
  EXPECT_NEAR(e->major.y, 0, 1e-12);
  EXPECT_EQ(e->ratio, 0.5773502691896258);
  EXPECT_EQ(doc().undo.size(), 0u);  // a direct call; the session records ELLIPSE's step
  // A diameter of 10 must give the same ellipse as a radius of 5. No plane is named, so the
  // session's current one, Left, is used.
  const auto d = st::iso::isocircle({0, 0}, 5, IsoPlane::Left);
  auto by_diameter = st::iso::run_isocircle(s, json(R"({"isocircle": {"center": "0,0", "diameter": 10}})"));
  ASSERT_TRUE(by_diameter);
  EXPECT_EQ(s.drawing()->entity(*doc::Handle::parse_hex(*by_diameter->find("handle")->as_string()))->kind,
            doc::EntityKind(d));
  // The center is checked before the size, so a call with only a radius asks for the center. The
  // refusals name `ellipse`, the command a user would have called.
  for (const auto& [params, message] : {
           std::pair{R"({})", "`isocircle` is required"},
           std::pair{R"({"isocircle": {"radius": 1}})", "`center` ([x, y]) is required"},
           std::pair{R"({"isocircle": {"center": [0, 0]}})", "`radius` (number) is required"},
           std::pair{R"({"isocircle": {"center": [0, 0], "radius": 0}})",
                     "the isocircle needs a finite center and a positive radius"},
           std::pair{R"({"isocircle": {"center": [0, 0], "radius": 1, "plane": "ortho"}})",
                     "an isocircle's `plane` is left, top or right"},
       }) {
    auto bad = st::iso::run_isocircle(s, json(params));
    ASSERT_FALSE(bad) << params;
    EXPECT_EQ(bad.error().display(), "invalid parameters for `ellipse`: " + std::string(message));
  }
}

TEST_F(SettingsTest, IsocircleInput) {
  s.settings.isoplane = IsoPlane::Top;
  // Drives the machine by hand, without a running command, so its prompts and its pending results
  // can be checked step by step.
  st::iso::IsoCircle c;
  EXPECT_EQ(c.prompt().text, "Specify center of isocircle");
  ASSERT_TRUE(c.input(s, Input::point({1, 1})));
  EXPECT_EQ(c.prompt().display(), "Specify radius of isocircle or [Diameter]:");
  // A point at the centre gives no radius; 0 is ignored; letters are refused.
  EXPECT_TRUE(std::holds_alternative<st::iso::IsoCircle::Pending>(*c.input(s, Input::point({1, 1}))));
  EXPECT_TRUE(std::holds_alternative<st::iso::IsoCircle::Pending>(*c.input(s, Input::text("0"))));
  EXPECT_EQ(c.input(s, Input::text("abc")).error().display(), "Requires a distance.");
  // Ten units straight up lie ten along each axis of the top plane.
  const auto preview = c.preview(s, {1, 11});
  ASSERT_TRUE(preview);
  // The distance is measured in the plane, not on the screen: ten along each of two axes is a
  // radius of 14.142, which is then stretched by 1.2247 to the major half axis.
  EXPECT_NEAR(std::hypot(preview->major.x, preview->major.y), 14.142135623730951 * 1.224744871391589, 1e-9);
  ASSERT_TRUE(c.input(s, Input::keyword("Diameter")));
  EXPECT_EQ(c.prompt().text, "Specify diameter of isocircle");
  // After the keyword the number is a diameter, so 10 gives a radius of 5. The center picked
  // earlier is kept.
  auto done = c.input(s, Input::text("10"));
  ASSERT_TRUE(done);
  EXPECT_EQ(std::get<doc::Ellipse>(*done), st::iso::isocircle({1, 1}, 5, IsoPlane::Top));
}

TEST_F(SettingsTest, EllipseHandsItsIsocircleOver) {
  type("ellipse");
  // The Isocircle option is offered only while isometric drafting is on; the same command shows it
  // after ISODRAFT below.
  EXPECT_EQ(s.prompt_text(), "ELLIPSE Specify axis endpoint of ellipse or [Arc/Center]:");
  s.cancel();
  ok("isodraft", R"({"plane": "top"})");
  type("ellipse");
  EXPECT_EQ(s.prompt_text(), "ELLIPSE Specify axis endpoint of ellipse or [Arc/Center/Isocircle]:");
  type("i");
  EXPECT_EQ(s.prompt_text(), "ELLIPSE Specify center of isocircle:");
  type("");  // Enter belongs to the isocircle prompt
  type("0,0");
  // A radius of 0 is ignored and the prompt stays, so the 10 that follows is still read as the
  // radius.
  type("0");
  EXPECT_EQ(s.prompt_text(), "ELLIPSE Specify radius of isocircle or [Diameter]:");
  type("10");
  EXPECT_FALSE(s.running.has_value());
  // One step for the whole command. ISODRAFT added none, being session state.
  ASSERT_EQ(doc().undo.size(), 1u);
  const doc::Handle last = s.drawing()->model->handles().back();
  EXPECT_EQ(s.drawing()->entity(last)->kind, doc::EntityKind(st::iso::isocircle({0, 0}, 10, IsoPlane::Top)));
  auto r = s.execute("ellipse", json(R"({"isocircle": {"center": [5, 5], "radius": 1, "plane": "R"}})"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("plane"), JsonValue("Right"));
  EXPECT_EQ(doc().undo.size(), 2u);
}

// [SECTION] The drafting profile

TEST_F(SettingsTest, OptionsAllOrNothing) {
  const std::string listed = ok("options", "");
  const JsonValue all = json(listed);
  EXPECT_EQ(all.if_object()->size(), 28u);  // 27 variables and the message
  EXPECT_EQ(*all.find("message"),
            JsonValue("Options: change profile settings with SETVAR, or OPTIONS {\"NAME\": value}"));
  ok("options", R"({"pickbox": 5})");
  EXPECT_EQ(s.settings.pickbox, 5);
  // Keys are trimmed and matched in either case.
  ok("options", R"({"PICKBOX ": 6})");
  EXPECT_EQ(s.settings.pickbox, 6);
  // One unknown name refuses the whole call: ORTHOMODE is a good setting, yet it must be unchanged
  // afterwards.
  EXPECT_EQ(refusal("options", R"({"ORTHOMODE": 1, "ZOOMFACTOR": 50})"),
            "invalid parameters for `options`: ZOOMFACTOR is not a profile setting");
  // The reset is taken back too, or the pickbox of 6 and the other settings would have been lost
  // to a call that failed.
  EXPECT_EQ(refusal("options", R"({"reset": true, "orthomode": 1, "PICKBOX": "big"})"),
            "invalid parameters for `options`: invalid value for PICKBOX: invalid value for PICKBOX");
  EXPECT_EQ(refusal("options", R"({"reset": "yes"})"), "invalid parameters for `options`: `reset` must be true or false");
  EXPECT_EQ(refusal("options", "[1]"), "invalid parameters for `options`: expected an object");
  EXPECT_EQ(refusal("options", "3"), "invalid parameters for `options`: expected an object");
  // A snap spacing applied before a later refusal is taken back too.
  EXPECT_EQ(refusal("options", R"({"SNAPUNIT": [4, 4], "ZZZ": 1})"),
            "invalid parameters for `options`: ZZZ is not a profile setting");
  // A null reset counts as no reset, so the pickbox keeps its 6 while osmode is set.
  ok("options", R"({"reset": null, "osmode": 7})");
  EXPECT_EQ(s.settings.osmode, 7u);
  EXPECT_EQ(s.settings.pickbox, 6);
  // Still empty: the snap spacing refused above was taken back together with its step.
  EXPECT_TRUE(doc().undo.empty());
  ok("options", R"({"reset": true})");
  EXPECT_EQ(s.settings.osmode, 4133u);
  EXPECT_EQ(s.settings.pickbox, 3);
  // The snap spacing is the drawing's: that change is one undo step.
  ok("options", R"({"SNAPUNIT": [4, 4]})");
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_TRUE(commands::options::apply(s, json(R"({"gridmajor": 9})")));
  // A direct call to apply has its own wording for a value that is not an object, different from
  // the command's.
  EXPECT_EQ(commands::options::apply(s, json("[]")).error().display(),
            "invalid parameters for `options`: expected an object of profile variables");
}

TEST_F(SettingsTest, ProfileRestoresLeniently) {
  s.settings.orthomode = true;
  s.settings.pickbox = 9;
  s.settings.osmode = 3;
  // The snap spacing is part of the profile although it is kept in the drawing, so the session
  // that restores it needs a drawing too.
  ASSERT_TRUE(sysvars::set(s, "SNAPUNIT", json("[2, 2]")));
  const JsonValue saved = commands::options::profile(s);
  EXPECT_EQ(saved.if_object()->size(), 27u);
  Session other;
  other.new_drawing(false);
  commands::options::restore(other, saved);
  // Compares the two profiles as text, which covers all 27 variables in one check.
  EXPECT_EQ(to_json(commands::options::profile(other)), to_json(saved));
  // 300 entries: only profile variables among the first 256 keys in order;
  // a refused value is skipped and the others stay.
  JsonObject many;
  // The keys B1000 to B1299 are not variables and only use up the limit. After APERTURE and
  // AUTOSNAP, 254 of them fill the first 256 places, so PICKBOX is never reached and keeps its
  // default of 3.
  for (int i = 0; i < 300; ++i) many.set("B" + std::to_string(1000 + i), i);
  many.set("APERTURE", 20);     // sorts first
  many.set("AUTOSNAP", "big");  // refused
  many.set("PICKBOX", 11);      // sorts after the 300 others
  Session third;
  commands::options::restore(third, JsonValue(std::move(many)));
  EXPECT_EQ(third.settings.aperture, 20);
  EXPECT_EQ(third.settings.pickbox, 3);
  // The refused AUTOSNAP must not have changed polar mode on its way out, nor stopped APERTURE
  // from being applied.
  EXPECT_EQ(third.settings.polarmode, Settings{}.polarmode);
  commands::options::restore(third, json("[1, 2]"));  // ignored
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
