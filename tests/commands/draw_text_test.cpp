// TEXT: scripted calls (justifications, heights, rotation, refusals) and typed
// sessions that remember TEXTSIZE and stack lines one spacing apart.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "commands/draw/draw.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Runs the text command through scripted JSON calls and typed lines, then compares the stored
// doc::Text, the prompts and the undo count. Nearly every case builds its own DrawSession, so a
// header value or undo step from one case does not reach the next. The set_textsize helper writes
// TEXTSIZE straight into the header before a command reads it as its default height. That write
// must not add an undo step, because the typed session that starts with it expects exactly one
// step at its end.
void set_textsize(test::DrawSession& d, doc::HVal v) { (*d.s.doc_mut())->header.mut().set("TEXTSIZE", std::move(v)); }

TEST(DrawText, JustifyWords) {
  struct Case {
    const char* word;
    int h;
    int v;
  };
  // The first number is the horizontal code, the second the vertical one. The vertical code rises
  // from the bottom: BL gives 1, ML gives 2 and TL gives 3, while the single words leave it at 0.
  // Letter case does not matter.
  const Case ok[] = {{"L", 0, 0},       {"left", 0, 0},  {"c", 1, 0},   {"Center", 1, 0}, {"R", 2, 0},
                     {"align", 3, 0},   {"M", 4, 0},     {"fit", 5, 0}, {"tl", 0, 3},     {"TC", 1, 3},
                     {"tr", 2, 3},      {"ML", 0, 2},    {"mc", 1, 2},  {"MR", 2, 2},     {"BL", 0, 1},
                     {"bc", 1, 1},      {"BR", 2, 1}};
  for (const Case& c : ok) {
    const auto j = commands::draw::justify(c.word);
    ASSERT_TRUE(j.has_value()) << c.word;
    EXPECT_EQ(j->first, c.h) << c.word;
    EXPECT_EQ(j->second, c.v) << c.word;
  }
  // The whole word has to match and nothing is trimmed: " L" fails on its space, and "T" fails
  // although TL, TC and TR begin with it.
  for (const char* w : {"", "TOP", " L", "LEFTX", "T"}) EXPECT_FALSE(commands::draw::justify(w).has_value()) << w;
}

TEST(DrawText, ScriptedCalls) {
  struct Case {
    const char* params;
    double height;
    double rotation;
    int h;
    int v;
    const char* error;
  };
  // Scripted rotation is in degrees and stored in radians, so 90 must come back as exactly this
  // value; the comparison below has no tolerance.
  const double q = std::numbers::pi / 2;
  // An optional parameter of the wrong type counts as absent: height "3" gives the default 0.2 and
  // justify 7 gives left. A required one does not get that leniency, so text 5 is refused. In the
  // refused rows the numbers are fillers that are not compared.
  const Case cases[] = {
      {R"({"at": [1,2], "text": "A"})", 0.2, 0, 0, 0, ""},
      {R"({"at": [1,2], "text": "%%c10", "height": 3, "rotation": 90})", 3, q, 0, 0, ""},
      {R"({"at": [1,2], "text": "A", "justify": "tc"})", 0.2, 0, 1, 3, ""},
      {R"({"at": [1,2], "text": "A", "justify": "Fit"})", 0.2, 0, 5, 0, ""},
      {R"({"at": [1,2], "text": "A", "justify": 7, "height": "3", "rotation": "90"})", 0.2, 0, 0, 0, ""},
      {R"({"at": [1,2], "text": "A", "justify": "TOP"})", 0, 0, 0, 0,
       "invalid parameters for `text`: unknown justification"},
      {R"({"at": [1,2], "text": "A", "height": 0})", 0, 0, 0, 0,
       "invalid parameters for `text`: height must be positive"},
      {R"({"at": [1,2], "text": "A", "height": -2})", 0, 0, 0, 0,
       "invalid parameters for `text`: height must be positive"},
      {R"({"at": [1,2], "text": 5})", 0, 0, 0, 0, "invalid parameters for `text`: `text` is required"},
      {R"({"text": "A"})", 0, 0, 0, 0, "invalid parameters for `text`: `at` ([x, y]) is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    EXPECT_EQ(d.refusal("text", c.params), c.error);
    // A refusal must come before the drawing is touched, so it leaves neither an entity nor an
    // undo step.
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    const auto& t = d.last_as<doc::Text>();
    EXPECT_EQ(t.insert, (geom::Vec3{1, 2, 0}));
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.rotation, c.rotation);
    EXPECT_EQ(static_cast<int>(t.halign), c.h);
    EXPECT_EQ(static_cast<int>(t.valign), c.v);
    // Justified text carries an alignment point on its insertion point.
    EXPECT_EQ(t.align_pt.has_value(), c.h != 0 || c.v != 0);
    // The check above does not stop the test when it fails, so the point needs its own guard
    // before it is dereferenced.
    if (t.align_pt) {
      EXPECT_EQ(*t.align_pt, t.insert);
    }
    EXPECT_EQ(t.style, "Standard");
    EXPECT_EQ(t.width_factor, 1.0);
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

TEST(DrawText, ScriptedDefaultsComeFromTheHeader) {
  test::DrawSession d;
  // The height is held here as a string with spaces around it; the command still has to read 2.5
  // from it.
  set_textsize(d, doc::HVal::from_str(" 2.5 "));
  (*d.s.doc_mut())->header.mut().set_str("TEXTSTYLE", "Notes");
  ASSERT_EQ(d.refusal("text", R"({"at": [0,0], "text": "%%p1"})"), "");
  EXPECT_EQ(d.last_as<doc::Text>().height, 2.5);
  EXPECT_EQ(d.last_as<doc::Text>().style, "Notes");
  // The %% code is stored as given, not replaced by the symbol it stands for.
  EXPECT_EQ(d.last_as<doc::Text>().value, "%%p1");
  // The scripted height is not remembered.
  ASSERT_EQ(d.refusal("text", R"({"at": [0,0], "text": "x", "height": 7})"), "");
  // Comparing the raw string, spaces included, shows that neither call wrote the variable back.
  EXPECT_EQ(*d.drawing().header->get("TEXTSIZE")->if_str(), " 2.5 ");
}

TEST(DrawText, ANonPositiveRememberedHeightIsRefused) {
  // A TEXTSIZE of zero or below would make text nobody can see or place.
  for (const double h : {0.0, -1.0}) {
    test::DrawSession d;
    set_textsize(d, doc::HVal::from_real(h));
    // A height taken from the header passes through the same check as one given in the call.
    EXPECT_EQ(d.refusal("text", R"({"at": [0,0], "text": "A"})"),
              "invalid parameters for `text`: height must be positive");
    // The empty line is Enter at the height prompt. It offers the remembered value, which is
    // refused, and the same prompt comes back.
    d.type({"text", "0,0", ""});
    EXPECT_EQ(d.last_echo(), "Requires a positive height.");
    EXPECT_EQ(d.prompt(), "TEXT Specify height <" + std::string(h == 0 ? "0.0000" : "-1.0000") + ">:");
    EXPECT_EQ(d.count(), 0u);
  }
}

TEST(DrawText, TypedSessionStacksLinesAndKeepsTheDefaultHeight) {
  test::DrawSession d;
  set_textsize(d, doc::HVal::from_real(2.5));
  d.type({"text"});
  EXPECT_EQ(d.last_echo(), "Current text style:  \"Standard\"  Text height:  2.5000  Annotative:  No  Justify:  Left");
  EXPECT_EQ(d.prompt(), "TEXT Specify start point of text or [Justify/Style]:");
  d.type({"0,0"});
  EXPECT_EQ(d.prompt(), "TEXT Specify height <2.5000>:");
  // Enter accepts the height in angle brackets, and the next Enter does the same for the rotation.
  d.type({""});
  EXPECT_EQ(d.prompt(), "TEXT Specify rotation angle of text <0>:");
  d.type({""});
  EXPECT_EQ(d.prompt(), "TEXT Enter text:");
  // Each line with text adds one entity and asks again; the empty line ends the command.
  d.type({"first line", "second", "third", ""});
  EXPECT_FALSE(d.running());
  const auto es = d.entities();
  ASSERT_EQ(es.size(), 3u);
  const char* values[] = {"first line", "second", "third"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& t = *es[i]->kind.get_if<doc::Text>();
    EXPECT_EQ(t.value, values[i]);
    EXPECT_EQ(t.height, 2.5);
    // Line i lies i * 5/3 text heights below the start. At height 2.5 the three lines are at y =
    // 0, about -4.167 and about -8.333.
    EXPECT_NEAR(t.insert.y, -static_cast<double>(i) * 5.0 / 3.0 * 2.5, 1e-12);
    EXPECT_NEAR(t.insert.x, 0, 1e-12);
  }
  // Enter took the default without rewriting it.
  EXPECT_NE(d.drawing().header->get("TEXTSIZE")->if_real(), nullptr);
  // All three lines belong to one command and so to one undo step.
  EXPECT_EQ(d.undo_steps(), 1u);
}

TEST(DrawText, TypedHeightAndRotation) {
  test::DrawSession d;
  // Both refused heights leave the command at the height prompt, which is why the "1" typed later
  // still answers it.
  d.type({"text", "0,0", "0"});
  EXPECT_EQ(d.last_echo(), "Requires a positive height.");
  d.type({"-1"});
  EXPECT_EQ(d.last_echo(), "Requires a positive height.");
  d.type({"1"});
  // The typed height reaches the header as soon as it is accepted, while the command is still
  // asking for the rotation.
  EXPECT_EQ(*d.drawing().header->get("TEXTSIZE")->if_real(), 1.0);
  d.type({"abc"});
  EXPECT_EQ(d.last_echo(), "Requires an angle.");
  d.type({"90", "a", "b", "c", ""});
  const auto es = d.entities();
  ASSERT_EQ(es.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& t = *es[i]->kind.get_if<doc::Text>();
    EXPECT_NEAR(t.rotation, std::numbers::pi / 2, 1e-12);
    // The stacking direction turns with the text: at 90 degrees, lines that would go down go
    // towards +x instead. At height 1 they are at x = 0, about 1.667 and about 3.333.
    EXPECT_NEAR(t.insert.x, static_cast<double>(i) * 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(t.insert.y, 0, 1e-12);
  }

  // A picked height is its distance from the start and is not remembered;
  // a picked rotation is the direction to the point.
  test::DrawSession p;
  // From the start 1,1 the pick 1,5 is 4 units away, giving height 4. The pick 1,0 lies straight
  // below, giving 270 degrees rather than -90.
  p.type({"text", "1,1", "1,5", "1,0", "x", ""});
  const auto& t = p.last_as<doc::Text>();
  EXPECT_EQ(t.height, 4);
  EXPECT_NEAR(t.rotation, 3 * std::numbers::pi / 2, 1e-12);
  // Either a header without TEXTSIZE or one holding another value passes; only a stored 4 would
  // fail.
  EXPECT_EQ(p.drawing().header->get("TEXTSIZE") == nullptr ||
                p.drawing().header->get("TEXTSIZE")->as_f64() != std::optional<double>(4.0),
            true);
}

TEST(DrawText, JustifyOption) {
  struct Case {
    std::vector<std::string_view> words;
    int h;
    int v;
  };
  const Case cases[] = {
      {{"j", "tr"}, 2, 3},
      {{"j", "c"}, 1, 0},
      {{"j", "BC"}, 1, 1},
      {{"j", "xyz"}, 0, 0},  // an unknown word leaves the alignment as it was
  };
  for (const Case& c : cases) {
    test::DrawSession d;
    d.type({"text"});
    // Whether the word was known or not, the command must return to the start point prompt, so the
    // same answers can follow in every case.
    for (const auto w : c.words) d.type({w});
    EXPECT_EQ(d.prompt(), "TEXT Specify start point of text or [Justify/Style]:");
    d.type({"2,3", "1", "0", "A", ""});
    const auto& t = d.last_as<doc::Text>();
    EXPECT_EQ(static_cast<int>(t.halign), c.h);
    EXPECT_EQ(static_cast<int>(t.valign), c.v);
    EXPECT_EQ(t.align_pt.has_value(), c.h != 0 || c.v != 0);
  }
  // The option prompt lists every justification.
  test::DrawSession d;
  d.type({"text", "j"});
  EXPECT_EQ(d.prompt(), "TEXT Enter an option or [Left/Center/Right/Align/Middle/Fit/TL/TC/TR/ML/MC/MR/BL/BC/BR]:");
}

TEST(DrawText, EnterBeforeAnyLineAddsNothing) {
  test::DrawSession d;
  // The three empty lines answer height, rotation and the first text line in that order. The last
  // ends the command before anything was added, so no undo step is left either.
  d.type({"text", "0,0", "", "", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.undo_steps(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
