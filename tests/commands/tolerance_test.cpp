// TOLERANCE: the readers of tolerance values and datums, the scripted frame
// with its refusals, and the typed machine from characteristic to location.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json.hpp"
#include "commands/tolerance/tolerance.hpp"
#include "doc/gdt.hpp"
#include "doc/tolerance.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace tol = commands::tolerance;

// A finished command has no prompt and gives an empty string.
std::string shown(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

TEST(ToleranceValues, TextsGiveValueDiameterAndMaterial) {
  struct Case {
    const char* text;
    const char* value;
    bool diameter;
    const char* material;  // "" for none
  };
  // The diameter marks are "%%c", "dia" in small letters and the sign U+2300; "Dia" is not one and
  // stays in the value. A material letter in brackets is taken off the end and made a capital, and
  // the value may then be empty.
  const Case cases[] = {
      {"%%c0.1(M)", "0.1", true, "M"},  {"dia 0.2(l)", "0.2", true, "L"}, {"Dia 0.2", "Dia 0.2", false, ""},
      {"(M)", "", false, "M"},          {"\u2300 0.05 (s)", "0.05", true, "S"}, {" 0.3 ", "0.3", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const doc::GdtTol t = tol::parse_tol(c.text);
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.diameter, c.diameter);
    EXPECT_EQ(t.material.value_or(""), c.material);
  }
  EXPECT_EQ(tol::parse_datum(" A(M) "), (doc::GdtDatum{"A", "M"}));
  // Unlike the material, the datum letter keeps its case.
  EXPECT_EQ(tol::parse_datum("b"), (doc::GdtDatum{"b", std::nullopt}));
  auto four = parse_json(R"(["A","B","C","D"])");
  // A frame has room for three datums, so the fourth is dropped; an entry that is neither text nor
  // object, like the 5 below, is skipped without using up a place.
  EXPECT_EQ(tol::datums_value(&*four).size(), 3u);
  auto mixed = parse_json(R"([5, "A"])");
  ASSERT_EQ(tol::datums_value(&*mixed).size(), 1u);
  EXPECT_EQ(tol::datums_value(&*mixed)[0].letter, "A");
  auto num = parse_json("0.05");
  EXPECT_EQ(tol::tol_value(&*num)->value, "0.05");
  auto obj = parse_json(R"({"value": 0.05, "diameter": "yes", "material": "X"})");
  // Only a JSON boolean sets the diameter; the string "yes" counts as false. The material of an
  // object is taken as it stands.
  EXPECT_FALSE(tol::tol_value(&*obj)->diameter);
  EXPECT_EQ(tol::tol_value(&*obj)->material, "X");
}

TEST(Tolerance, ScriptedTwoRowsDatumsAndConditions) {
  test::DrawSession d;
  // The characteristic may be given by name, as in the first row, or by its letter in the gdt
  // font, as "j" in `line2`.
  auto r = d.call("tolerance", R"j({"at": [2,3], "symbol": "Total Runout", "tol1": "%%c0.1(M)",
      "datums": ["A(M)", "B", {"letter": "C", "material": "L"}],
      "line2": {"symbol": "j", "tol1": {"value": 0.05, "diameter": true}, "datums": ["A"]},
      "height": 2, "projected": true, "datumId": "D", "rotation": 90})j");
  ASSERT_TRUE(r) << r.error().display();
  const auto& t = d.last_as<doc::Tolerance>();
  EXPECT_EQ(*r->find("text")->if_string(), t.text);
  // "%%v" parts the compartments and "^J" the lines. No second tolerance was given, so two "%%v"
  // stand side by side before datum A to hold its place. The letter n marks a diameter, and m and
  // l the materials. The projected height 2 and the datum identifier D follow on lines of their
  // own.
  EXPECT_EQ(t.text,
            "{\\Fgdt;t}%%v{\\Fgdt;n}0.1{\\Fgdt;m}%%v%%vA{\\Fgdt;m}%%vB%%vC{\\Fgdt;l}^J"
            "{\\Fgdt;j}%%v{\\Fgdt;n}0.05%%v%%vA^J2{\\Fgdt;p}^JD");
  // 90 degrees turns the direction to (0, 1); the tolerance allows for rounding in the cosine.
  EXPECT_NEAR(t.dir.x, 0, 1e-12);
  EXPECT_NEAR(t.dir.y, 1, 1e-12);
  EXPECT_EQ(t.insert, (doc::Vec3{2, 3, 0}));
  EXPECT_EQ(*r->find("handle")->if_string(), d.last().handle.hex());
  // A ready frame text is cut to 4096 characters; the style keeps its spelling.
  const std::string long_text(5000, 'x');
  r = d.call("tolerance", R"({"at": [0,0], "style": "standard", "rotation": "90", "text": ")" + long_text + "\"}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(d.last_as<doc::Tolerance>().text.size(), 4096u);
  EXPECT_EQ(d.last_as<doc::Tolerance>().style, "standard");
  // The rotation was sent as the string "90", which is not a number, so the frame stays
  // horizontal.
  EXPECT_EQ(d.last_as<doc::Tolerance>().dir, (doc::Vec3{1, 0, 0}));
}

TEST(Tolerance, ScriptedRefusals) {
  struct Case {
    const char* params;
    const char* refusal;
  };
  // Letters that mean something else in the frame, such as n for the diameter sign, are no
  // characteristics. Blanks around a name are removed before the message quotes it. A text made of
  // separators only counts as empty, like a frame whose parts are all "none" or blank.
  const Case cases[] = {
      {R"({"symbol": "flatness"})", "invalid parameters for `tolerance`: `at` ([x, y]) is required"},
      {R"({"at": [0,0], "symbol": "Roughness"})",
       "invalid parameters for `tolerance`: unknown geometric characteristic `Roughness`"},
      {R"({"at": [0,0], "symbol": " n "})", "invalid parameters for `tolerance`: unknown geometric characteristic `n`"},
      {R"({"at": [0,0], "symbol": "mmc"})",
       "invalid parameters for `tolerance`: unknown geometric characteristic `mmc`"},
      {R"({"at": [0,0], "line2": {"symbol": "X"}, "symbol": "flatness"})",
       "invalid parameters for `tolerance`: unknown geometric characteristic `X`"},
      {R"({"at": [0,0]})", "invalid parameters for `tolerance`: the feature control frame is empty"},
      {R"({"at": [0,0], "symbol": "none", "tol1": "  "})",
       "invalid parameters for `tolerance`: the feature control frame is empty"},
      {R"({"at": [0,0], "text": "%%v%%v"})", "invalid parameters for `tolerance`: the feature control frame is empty"},
      {R"({"at": [0,0], "symbol": "flatness", "style": "Nope"})",
       "invalid parameters for `tolerance`: no dimension style `Nope`"},
  };
  for (const Case& c : cases) {
    // A new session for each case, so the counts below can be compared with zero.
    test::DrawSession d;
    SCOPED_TRACE(c.params);
    EXPECT_EQ(d.refusal("tolerance", c.params), c.refusal);
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.undo_steps(), 0u);
  }
}

TEST(Tolerance, TypedFrameWithDatums) {
  test::DrawSession d;
  d.type({"tolerance"});
  EXPECT_EQ(shown(d),
            "Enter geometric characteristic or [POsition/COncentricity/SYmmetry/PArallelism/PErpendicularity/ANgularity/"
            "CYlindricity/Flatness/CIrcularity/STraightness/SUrface/LIne/Runout/TOtal/None] <Position>:");
  // An unknown word is refused and the same question stays, so the next answer is again a
  // characteristic.
  d.type({"roughness"});
  EXPECT_EQ(d.last_echo(), "Requires a geometric characteristic or None.");
  // Two letters are needed, since Position, Parallelism and Perpendicularity share the first; "pe"
  // becomes the letter b in the frame.
  d.type({"pe"});
  EXPECT_EQ(shown(d), "Enter first tolerance value <none>:");
  // The word "none" answers the second tolerance like Enter and leaves an empty compartment in the
  // text below.
  d.type({"%%c0.02(m)", "none"});
  EXPECT_EQ(shown(d), "Enter datum reference 1 <none>:");
  d.type({"A", "B(S)", "C"});
  EXPECT_EQ(shown(d), "Enter tolerance location:");
  EXPECT_EQ(d.s.preview({4, 4}).size(), 1u);
  d.type({"4,4"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_as<doc::Tolerance>().text, "{\\Fgdt;b}%%v{\\Fgdt;n}0.02{\\Fgdt;m}%%v%%vA%%vB{\\Fgdt;s}%%vC");
  EXPECT_EQ(d.undo_steps(), 1u);
}

TEST(Tolerance, TypedEnterAndEmptyFrame) {
  test::DrawSession d;
  // Four times Enter: the default Position, no first and no second tolerance, and no first datum.
  // An empty first datum also skips the questions for the other two.
  d.type({"tolerance", "", "", "", ""});
  EXPECT_EQ(shown(d), "Enter tolerance location:");
  d.type({"1,1"});
  // Empty compartments at the end are dropped, so only the symbol is left.
  EXPECT_EQ(d.last_as<doc::Tolerance>().text, "{\\Fgdt;j}");
  const std::size_t n = d.count();
  // With nothing in the frame the command ends by itself and does not ask for a location.
  d.type({"tolerance", "none", "", "", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), n);
  // The message is the last line but one, as another line follows it when the command ends.
  EXPECT_EQ(d.s.history[d.s.history.size() - 2], "The feature control frame is empty.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
