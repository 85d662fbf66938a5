// The typed -LAYER command as a user types it: options, name lists with
// wildcards, the value stages with their retries, the current-layer guards,
// the listing, and one undo step for a whole run.
#include "commands/layer/prompts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Drives the typed -LAYER command through a Session and checks the prompt, the echoed history and
// the layer records left behind. The fixture opens a drawing that holds "0" and "Defpoints", then
// adds A, B, C and a DASHED linetype. A run stays open across calls: once "-layer" has started it,
// later lines go to the same run until an empty answer at the option prompt or a cancel ends it.
// Tests of echoed text take a history mark first and compare what came after it, so the order of
// inputs matters. The last test drives the state machine directly, without an open drawing.
class LayerPromptTest : public ::testing::Test {
 protected:
  LayerPromptTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    for (const char* n : {"A", "B", "C"}) d.layers.mut().push_back(doc::Layer::named(n));
    d.linetypes.mut().push_back(doc::Linetype{"DASHED", "Dashed", {}});
    // Makes the saved drawing match the one just edited, so the setup edits do not count as a
    // difference between the two.
    doc().saved = doc().drawing;
  }
  DocState& doc() { return s.documents[s.active]; }
  // For names that must exist. To check that a layer is absent, ask s.drawing()->layer() and
  // compare with nullptr, as the tests do. Look the layer up again after each command instead of
  // keeping the reference.
  const doc::Layer& layer(std::string_view name) {
    const doc::Layer* l = s.drawing()->layer(name);
    EXPECT_NE(l, nullptr) << name;
    return *l;
  }
  // One answer as typed at the prompt (the whole text, blanks included).
  void answer(std::string_view text) { ASSERT_TRUE(s.typed(text).has_value()) << text; }
  // Unlike answer(), the line is split at blanks and each piece answers the next prompt: "-layer n
  // D,E" starts the command, picks New and gives the name list. An ASSERT here leaves only this
  // helper, so the test itself continues after a failure.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line).has_value()) << line; }
  // The lines echoed since `mark`.
  std::vector<std::string> since(std::size_t mark) const {
    // The mark is a history size taken earlier, so it can't be past the end. Answers given during
    // a run add no line of their own, which is why tests can compare this result exactly.
    return std::vector<std::string>(s.history.begin() + static_cast<std::ptrdiff_t>(mark), s.history.end());
  }
  std::string prompt() const { return s.prompt_text(); }
  std::string current() { return commands::layer::current_name(*s.drawing()); }

  Session s;
};

TEST_F(LayerPromptTest, NewSetFreezeAsTyped) {
  type("-layer n D,E");
  // The alias is echoed as the command's own name. A successful New prints nothing, so the two
  // opening lines are still the last ones.
  EXPECT_EQ(s.history[s.history.size() - 2], "Command: LAYER");
  EXPECT_EQ(s.history.back(), "Current layer:  \"0\"");
  type("s D");
  type("f B");
  EXPECT_EQ(prompt(), "LAYER Enter an option or [?/Make/Set/New/Rename/ON/OFF/Color/Ltype/LWeight/TRansparency/MATerial/"
                      "Plot/Freeze/Thaw/LOck/Unlock/stAte/Description/rEconcile]:");
  // An empty answer at the option prompt ends the run.
  type("");
  EXPECT_FALSE(s.running);
  EXPECT_NE(s.drawing()->layer("E"), nullptr);
  EXPECT_EQ(current(), "D");
  EXPECT_TRUE(layer("B").frozen);
  // The whole run is one undo step.
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().undo.back().label, "Layers");
  // One undo takes back both the new layers and the freeze. B itself stays, because the fixture
  // added it without recording a step.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(s.drawing()->layer("D"), nullptr);
  EXPECT_FALSE(layer("B").frozen);
}

TEST_F(LayerPromptTest, NewWithBlanksAndFailures) {
  type("-layer n");
  const std::size_t mark = s.history.size();
  // Items are trimmed and handled one by one: X is made, the blank item is passed over silently, A
  // exists, Y/Z is refused for its slash, and W is still made. The five starting layers plus two
  // give 7.
  answer("  X , ,A, Y/Z ,W ");
  EXPECT_EQ(since(mark), (std::vector<std::string>{"layer `A` already exists", "invalid layer name"}));
  for (const char* n : {"X", "W"}) EXPECT_NE(s.drawing()->layer(n), nullptr) << n;
  EXPECT_EQ(s.drawing()->layers->size(), 7u);
}

TEST_F(LayerPromptTest, MakeSetAndRename) {
  type("-layer m A");  // exists: made current, nothing created
  EXPECT_EQ(current(), "A");
  type("m New1");
  EXPECT_EQ(current(), "New1");
  const std::size_t mark = s.history.size();
  type("s Nope");
  type("r Nope");
  // The old name is found whatever its case, so "b" selects B.
  type("r b");
  EXPECT_EQ(prompt(), "LAYER Enter new layer name:");
  // A refused new name drops back to the option prompt and does not ask again. That is why the
  // next line can begin with "r".
  answer("0");
  type("r C");
  answer("Q*");
  type("r c Renamed");
  EXPECT_EQ(since(mark),
            (std::vector<std::string>{"Cannot find layer \"Nope\".", "Cannot find layer \"Nope\".",
                                      "layer `0` already exists", "invalid layer name"}));
  EXPECT_NE(s.drawing()->layer("Renamed"), nullptr);
  EXPECT_EQ(s.drawing()->layer("C"), nullptr);
  type("r 0 Z");
  EXPECT_EQ(s.history.back(), "cannot rename layer 0 or Defpoints");
}

// "*" takes in the current layer "0", which needs a confirmation. Enter and "n" spare only that
// layer while A and B go off, "y" turns off all three, and Esc leaves all three on.
TEST_F(LayerPromptTest, OffAskedForTheCurrentLayer) {
  struct Case {
    std::string_view confirm;  // "" = Enter, "cancel" = Esc
    bool zero_on;
    bool others_on;
  };
  for (const Case& c : {Case{"", true, false}, Case{"n", true, false}, Case{"y", false, false},
                        Case{"cancel", true, true}}) {
    // Each case needs a fresh drawing, since the previous one may have turned layers off. The
    // fixture's layers are not in it, so A and B are added again.
    s.new_drawing(false);
    doc::Drawing& d = **s.doc_mut();
    for (const char* n : {"A", "B"}) d.layers.mut().push_back(doc::Layer::named(n));
    type("-layer off *");
    EXPECT_EQ(prompt(), "LAYER Really want layer \"0\" (the CURRENT layer) off? [Yes/No] <N>:");
    if (c.confirm == "cancel") {
      s.cancel();
    } else {
      answer(c.confirm);
    }
    EXPECT_EQ(layer("0").on, c.zero_on) << c.confirm;
    EXPECT_EQ(layer("A").on, c.others_on) << c.confirm;
    EXPECT_EQ(layer("B").on, c.others_on) << c.confirm;
    // Answering the question returns to the options with the run still open. It has to end here,
    // or the next "-layer" would be read as an answer.
    if (s.running) s.cancel();
  }
}

TEST_F(LayerPromptTest, FreezeSkipsTheCurrentLayer) {
  // B already exists, so Make only makes it current and the freeze guard now applies to B instead
  // of "0".
  type("-layer m B");
  const std::size_t mark = s.history.size();
  type("f *");
  EXPECT_EQ(since(mark), (std::vector<std::string>{"Cannot freeze layer \"B\". It is the CURRENT layer."}));
  EXPECT_FALSE(layer("B").frozen);
  for (const char* n : {"0", "A", "C", "Defpoints"}) EXPECT_TRUE(layer(n).frozen) << n;
  type("t a,c");
  EXPECT_FALSE(layer("A").frozen);
  EXPECT_FALSE(layer("C").frozen);
  EXPECT_TRUE(layer("0").frozen);
  // In a name list "?" stands for exactly one character, so this locks 0, A, B and C but not
  // Defpoints. Locking has no guard for the current layer, so B is locked too.
  type("lo ?");
  type("u a");
  EXPECT_TRUE(layer("B").locked);
  EXPECT_FALSE(layer("A").locked);
  EXPECT_TRUE(layer("C").locked);
}

// A long name list over a large table is matched through an index of the
// names; it selects what trying every pattern on every name selects.
TEST_F(LayerPromptTest, ALongListOverALargeTableSelectsWhatEachPatternOnEachNameDoes) {
  {
    doc::Drawing& d = **s.doc_mut();
    // Every third name starts with "L" and the rest with "l", so a lookup that minded case would
    // miss names.
    for (int i = 0; i < 400; ++i) {
      d.layers.mut().push_back(doc::Layer::named((i % 3 == 0 ? "L" : "l") + std::to_string(i)));
    }
    // Names with letters outside ASCII are included so that the index must agree with wildcard()
    // on those as well.
    for (const char* n : {"Lx", "L", "Wall-A", "wall-b", "\u0141" "1", "L1\u0142", "\u0138"}) {
      d.layers.mut().push_back(doc::Layer::named(n));
    }
  }
  std::vector<std::string> patterns = {"L1*", "l2?", "L#", "*1", "wall*", "WALL-A", "\u0141*", "l1\u0142",
                                       "?1",  "nothing", "L", "L399", "#*", "a*", "L3#9", "w?ll-*"};
  // These run from "l0*" to "l1393*". The numbered layers stop at 399, so from "l406*" on they
  // select nothing.
  for (int i = 0; i < 200; ++i) patterns.push_back("l" + std::to_string(i * 7) + "*");
  std::string list;
  // The trailing comma leaves an empty last item, which must not select anything.
  for (const std::string& p : patterns) list += p + ",";
  std::vector<std::string> expected;
  std::unordered_set<std::string> taken;
  // The order is part of the result: patterns in list order, then layers in table order. A layer
  // hit by several patterns stays where the first one put it, because inserting its lower-cased
  // name again fails.
  for (const std::string& p : patterns) {
    for (const doc::Layer& l : *s.drawing()->layers) {
      if (commands::layer::wildcard(p, l.name) && taken.insert(ascii_lowercase(l.name)).second) {
        expected.push_back(l.name);
      }
    }
  }
  // 216 patterns times 412 layers is 88,992, above the 65,536 asked for here. Shrinking either
  // list could drop the product below that.
  ASSERT_GT(patterns.size() * s.drawing()->layers->size(), std::size_t{1} << 16);  // through the index
  EXPECT_EQ(commands::layer::matching(s, list), expected);
}

TEST_F(LayerPromptTest, MatchingListsEachLayerOnceAndReportsMissesLast) {
  const std::size_t mark = s.history.size();
  // "a*" takes A, so the later "A" adds nothing, yet it is no miss and gets no message. "b" comes
  // back in the table's spelling, "B".
  const auto names = commands::layer::matching(s, "a*, A ,nothing*,b");
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(since(mark), (std::vector<std::string>{"Cannot find layer \"nothing*\"."}));
  // The listing: padded columns, then the current layer; a pattern that
  // selects nothing still shows the header and the current layer.
  doc::Drawing& d = **s.doc_mut();
  d.layer_mut("A")->plot = false;
  d.layer_mut("A")->on = false;
  type("-layer ? a");
  // One selected layer makes three lines: header, row and current layer.
  const auto lines = since(s.history.size() - 3);
  EXPECT_EQ(lines[0],
            "Layer name               State                      Color      Linetype       Lineweight");
  EXPECT_EQ(lines[1],
            "A                        Off Thawed Unlocked No plot White      Continuous     Default");
  EXPECT_EQ(lines[2], "Current layer:  \"0\"");
  const std::size_t before = s.history.size();
  type("? zz");
  const auto none = since(before);
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(none[0], "Cannot find layer \"zz\".");
  EXPECT_EQ(none[1], lines[0]);
  EXPECT_EQ(none[2], lines[2]);
}

TEST_F(LayerPromptTest, LineweightStage) {
  struct Case {
    std::string_view typed;
    std::string_view prompt;  // empty: refused
  };
  // Typed values snap to a listed weight, and halfway values do not all go one way: 0.45 gives
  // 0.40, but 2.055 gives 2.11. A lower-case "mm" may be repeated, while "MM" is refused. After a
  // refusal the same question is asked again.
  for (const Case& c : {Case{"0.33mm", "0.35"}, Case{"0.45", "0.40"}, Case{"0.225", "0.20"}, Case{"2.055", "2.11"},
                        Case{"0.3mmmm", "0.30"}, Case{"0", "0.00"}, Case{"2.2", ""}, Case{"-1", ""},
                        Case{"0.3MM", ""}, Case{"inf", ""}, Case{"thin", ""}}) {
    type("-layer lw");
    answer(c.typed);
    if (c.prompt.empty()) {
      EXPECT_EQ(s.history.back(), "Enter a lineweight from 0.0mm to 2.11mm.") << c.typed;
      EXPECT_EQ(prompt(), "LAYER Enter lineweight (0.0mm - 2.11mm):") << c.typed;
    } else {
      EXPECT_EQ(prompt(), "LAYER Enter name list of layer(s) for lineweight " + std::string(c.prompt) + "mm <0>:")
          << c.typed;
    }
    s.cancel();
  }
  type("-layer lw 0.45 a");
  // Stored in hundredths of a millimetre after snapping: 0.45 becomes 0.40, hence 40.
  EXPECT_EQ(layer("A").lineweight, doc::Lineweight::mm100(40));
  EXPECT_DOUBLE_EQ(commands::layer::snap_lineweight(1.0), 1.0);
}

TEST_F(LayerPromptTest, TransparencyColourAndLinetypeStages) {
  struct Case {
    std::string_view option, typed, result;  // result: the next prompt, or the retry text
  };
  // Enter is an answer of its own here: 0 for transparency and Continuous for the linetype.
  // ByLayer and ByBlock are refused as layer colours, and ByLayer as a layer linetype.
  for (const Case& c : {
           Case{"tr", "+40", "LAYER Enter name list of layer(s) for transparency 40% <0>:"},
           Case{"tr", "", "LAYER Enter name list of layer(s) for transparency 0% <0>:"},
           Case{"tr", "91", "Enter a transparency value from 0 to 90."},
           Case{"tr", "-5", "Enter a transparency value from 0 to 90."},
           Case{"tr", "40%", "Enter a transparency value from 0 to 90."},
           Case{"tr", "4.5", "Enter a transparency value from 0 to 90."},
           Case{"c", "red", "LAYER Enter name list of layer(s) for color 1 <0>:"},
           Case{"c", "#ff8000", "LAYER Enter name list of layer(s) for color 255,128,0 <0>:"},
           Case{"c", "bylayer", "Enter a color name or a number from 1 to 255."},
           Case{"c", "byblock", "Enter a color name or a number from 1 to 255."},
           Case{"c", "0", "Enter a color name or a number from 1 to 255."},
           Case{"c", "256", "Enter a color name or a number from 1 to 255."},
           Case{"c", "t", "LAYER Red, Green, Blue:"},
           Case{"lt", "", "LAYER Enter name list of layer(s) for linetype \"Continuous\" <0>:"},
           Case{"lt", "dashed", "LAYER Enter name list of layer(s) for linetype \"DASHED\" <0>:"},
           Case{"lt", "bylayer", "Linetype \"bylayer\" is not loaded. Load it with the LINETYPE command."},
           Case{"lt", "Hidden", "Linetype \"Hidden\" is not loaded. Load it with the LINETYPE command."},
           Case{"p", "maybe", "Enter Plot or No."},
           Case{"p", "n", "LAYER Enter layer name(s) for this plot preference <0>:"},
       }) {
    type("-layer");
    answer(c.option);
    answer(c.typed);
    // Accepted answers are seen in the next prompt, refused ones in the last history line. This
    // works because no retry text in the table starts with "LAYER ".
    const bool is_prompt = c.result.starts_with("LAYER ");
    EXPECT_EQ(is_prompt ? prompt() : s.history.back(), c.result) << c.option << " " << c.typed;
    s.cancel();
  }
  type("-layer c t 1,2,3 b");
  EXPECT_EQ(layer("B").color, doc::Color::from_rgb({1, 2, 3}));
  // A colour name is accepted at the colour prompt but not at the red, green, blue one.
  type("c t red");
  EXPECT_EQ(s.history.back(), "Enter three values from 0 to 255, separated by commas.");
  s.cancel();
  type("-layer p n a");
  EXPECT_FALSE(layer("A").plot);
  type("p");
  // Enter at this question means Plot, so it undoes the "n" given just before.
  answer("");
  answer("a");
  EXPECT_TRUE(layer("A").plot);
  // "?" lists the linetypes and asks again, so the next answer is still read as a linetype name.
  // The list shows ByBlock and ByLayer although a layer can't be given ByLayer here.
  type("lt ?");
  EXPECT_EQ(s.history.back(), "Loaded linetypes: ByBlock, ByLayer, Continuous, DASHED");
  answer("dashed");
  answer("");  // the current layer
  EXPECT_EQ(layer("0").linetype, "DASHED");
}

TEST_F(LayerPromptTest, DescriptionEnterEnterClearsTheCurrentLayers) {
  (*s.doc_mut())->layer_mut("0")->description = "old";
  type("-layer d");
  EXPECT_EQ(prompt(), "LAYER Enter layer description:");
  // Enter is taken as an empty description, not as a way out. The second Enter then accepts the
  // default layer "0".
  answer("");
  EXPECT_EQ(prompt(), "LAYER Enter name list of layer(s) to apply description <0>:");
  answer("");
  EXPECT_EQ(layer("0").description, "");
  type("d");
  answer("outer walls, north");  // text prompt: blanks and commas kept
  answer("a,b");
  EXPECT_EQ(layer("A").description, "outer walls, north");
  EXPECT_EQ(layer("B").description, "outer walls, north");
}

TEST_F(LayerPromptTest, OptionRefusalsAndFailuresPerLayer) {
  type("-layer");
  const std::size_t mark = s.history.size();
  // The capitals in an option name are enough to pick it: "mat" for MATerial, "e" for rEconcile. A
  // refusal stays at the option prompt, so the answers can follow one another.
  answer("mat");
  answer("xyz");
  answer("e");
  EXPECT_EQ(since(mark), (std::vector<std::string>{"-LAYER MATerial is not available yet.", "Invalid option keyword.",
                                                   "-LAYER rEconcile is not available yet."}));
  // A change that a layer refuses is reported for that layer; the others go on.
  const std::size_t before = s.history.size();
  type("f 0,a");
  EXPECT_TRUE(layer("A").frozen);
  EXPECT_EQ(since(before), (std::vector<std::string>{"Cannot freeze layer \"0\". It is the CURRENT layer."}));
  type("");
  EXPECT_FALSE(s.running);
}

TEST_F(LayerPromptTest, WithoutADocument) {
  // The machine itself keeps working and names layer "0"; the changes find nothing.
  Session none;
  // The session refuses layer commands when no drawing is open, so the machine is called directly.
  commands::layer::LayerM m;
  ASSERT_TRUE(m.begin(none));
  EXPECT_EQ(none.history.back(), "Current layer:  \"0\"");
  ASSERT_TRUE(m.input(none, Input::keyword("Make")));
  EXPECT_EQ(m.input(none, Input::text("A")).error().display(), "no active document");
  // The failed Make has returned to the option stage. The machine gives only the bare text; the
  // session's prompt adds the command name and the keywords.
  EXPECT_EQ(m.prompt(none).text, "Enter an option");
  ASSERT_TRUE(m.input(none, Input::keyword("?")));
  ASSERT_TRUE(m.input(none, Input::text("*")));
  // Still only the line from begin(): without a drawing the listing prints nothing, not even its
  // header.
  EXPECT_EQ(none.history.size(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
