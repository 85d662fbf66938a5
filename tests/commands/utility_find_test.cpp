// FIND: replace_in's rules (case, whole word, non-overlapping, characters
// around an occurrence kept), the texts searched per kind, MTEXT formatting
// codes left alone, selection versus replacement with one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/utility/utility.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "fonts/mtext.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace u = commands::utility;
using doc::Handle;

JsonValue json(std::string_view text) { return parse_json(text).value(); }

TEST(ReplaceIn, RulesTable) {
  const struct {
    const char* text;
    const char* find;
    const char* repl;
    bool match_case;
    bool whole;
    const char* want;
    std::size_t n;
  } cases[] = {
      {"abab ab", "ab", "x", false, false, "xx x", 3},
      {"abab ab", "ab", "x", false, true, "abab x", 1},
      {"aaaa", "aa", "b", false, false, "bb", 2},
      {"Door door DOOR", "door", "gate", false, false, "gate gate gate", 3},
      {"Door door DOOR", "Door", "gate", true, false, "gate door DOOR", 1},
      {"the cat sat cat_2 concat cats", "cat", "dog", false, true, "the dog sat dog_2 concat cats", 2},
      {"a-b", "-", "", false, false, "ab", 1},
      {"\u0130stanbul", "stan", "X", false, false, "\u0130Xbul", 1},
      {"ÉTÉ été", "été", "x", false, false, "x x", 2},
      {"abc", "", "x", false, false, "abc", 0},
  };
  for (const auto& c : cases) {
    const auto [out, n] = u::replace_in(c.text, c.find, c.repl, c.match_case ? u::MatchCase::Yes : u::MatchCase::No,
                                        c.whole ? u::WholeWord::Yes : u::WholeWord::No);
    EXPECT_EQ(out, c.want) << c.text << " / " << c.find;
    EXPECT_EQ(n, c.n) << c.text << " / " << c.find;
  }
}

// Holds one object of each searched kind, a line without text, a hidden text and a text on a paper
// layout, so that each test can tell which of them a search reaches.
class FindTest : public ::testing::Test {
 protected:
  FindTest() {
    s.new_drawing(false);
    doc::Text t;
    t.value = "Door and door";
    text = *s.add_entity(t);
    doc::MText m;
    m.contents = "{\\fArial|b1;ABC} DOOR";
    mtext = *s.add_entity(m);
    doc::Insert ins;
    ins.block = "B";
    doc::Attrib a1;
    a1.text.value = "A1";
    doc::Attrib a2;
    a2.text.value = "A2";
    ins.attribs = {a1, a2};
    insert = *s.add_entity(ins);
    doc::Dimension dim;
    dim.text = "<> door";
    dimension = *s.add_entity(dim);
    doc::MLeader ml;
    doc::MText mlt;
    mlt.contents = "a door";
    ml.text = mlt;
    mleader = *s.add_entity(ml);
    doc::Table tb;
    const auto cell = [](std::string text) {
      doc::TableCell c;
      c.text = std::move(text);
      return c;
    };
    // The rows have different lengths, so a search must not assume a full grid.
    tb.cells = {{cell("door"), cell("x")}, {cell("Door")}};
    table = *s.add_entity(tb);
    none = *s.add_entity(doc::Line{});
    doc::Text hidden_text;
    hidden_text.value = "door";
    hidden = *s.add_entity(hidden_text);
    paper = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, hidden_text);
    EXPECT_TRUE(s.execute("hideobjects", json("{\"handle\":\"" + hidden.hex() + "\"}")));
    // Adding and hiding objects may leave undo steps; clearing them lets the tests count from
    // zero.
    doc().undo.clear();
  }
  DocState& doc() { return s.documents[s.active]; }
  template <class T>
  const T& kind(Handle h) {
    // Neither the entity nor its kind is checked, so T must be the type the handle was created
    // with.
    return *s.drawing()->entity(h)->kind.get_if<T>();
  }
  std::string run(const std::string& params) {
    auto r = s.execute("find", json(params));
    return r ? to_json(*r) : r.error().display();
  }

  Session s;
  Handle text, mtext, insert, dimension, mleader, table, none, hidden, paper;
};

TEST_F(FindTest, SearchSelectsEveryKind) {
  const std::string out = run(R"~({"find":"door"})~");
  // The counts add up to 2+1+1+1+2+1 = 8. The hidden text is included, but the one on the paper
  // layout is not.
  EXPECT_EQ(out, R"~({"matches":[{"count":2,"handle":")~" + text.hex() + R"~(","type":"Text"},)~" +
                     R"~({"count":1,"handle":")~" + mtext.hex() + R"~(","type":"MText"},)~" +
                     R"~({"count":1,"handle":")~" + dimension.hex() + R"~(","type":"Dimension"},)~" +
                     R"~({"count":1,"handle":")~" + mleader.hex() + R"~(","type":"Multileader"},)~" +
                     R"~({"count":2,"handle":")~" + table.hex() + R"~(","type":"Table"},)~" +
                     R"~({"count":1,"handle":")~" + hidden.hex() + R"~(","type":"Text"}],)~" +
                     R"~("message":"8 match(es) in 6 object(s)","total":8})~");
  // The selection follows the order in which the objects were added.
  EXPECT_EQ(s.selection(), (std::vector<Handle>{text, mtext, dimension, mleader, table, hidden}));
  EXPECT_TRUE(doc().undo.empty());
  // With case respected, one hit remains in the text and one in the table; the MTEXT spells it
  // DOOR.
  EXPECT_NE(run(R"~({"find":"Door","matchCase":true})~").find(R"~("message":"2 match(es) in 2 object(s)")~"), std::string::npos);
  // Both attributes, A1 and A2, are counted under the block reference that owns them.
  EXPECT_NE(run(R"~({"find":"a"})~").find(R"~({"count":2,"handle":")~" + insert.hex() + R"~(","type":"Block Reference"})~"),
            std::string::npos);
  EXPECT_EQ(run(R"~({"find":""})~"), R"~({"matches":[],"message":"0 match(es) in 0 object(s)","total":0})~");
  // A search that finds nothing clears the selection left by the one before.
  EXPECT_TRUE(s.selection().empty());
}

TEST_F(FindTest, ReplaceIsOneUndoStepAndKeepsCodes) {
  // Selects an object the search cannot match, so any change to the selection by the replacement
  // would show.
  s.set_selection({none});
  EXPECT_NE(run(R"~({"find":"door","replace":"gate"})~").find(R"~("message":"8 replacement(s) in 6 object(s)")~"),
            std::string::npos);
  EXPECT_EQ(s.selection(), std::vector<Handle>{none});
  EXPECT_EQ(kind<doc::Text>(text).value, "gate and gate");
  EXPECT_EQ(kind<doc::MText>(mtext).contents, "{\\fArial|b1;ABC} gate");
  EXPECT_EQ(kind<doc::Dimension>(dimension).text, "<> gate");
  EXPECT_EQ(kind<doc::MLeader>(mleader).text->contents, "a gate");
  EXPECT_EQ(kind<doc::Table>(table).cells[1][0].text, "gate");
  EXPECT_EQ(kind<doc::Text>(paper).value, "door");  // other layouts are not searched
  EXPECT_EQ(doc().undo.size(), 1u);
  // One undo must bring back every object changed, which the text and the table stand for here.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(kind<doc::Text>(text).value, "Door and door");
  EXPECT_EQ(kind<doc::Table>(table).cells[1][0].text, "Door");
}

TEST_F(FindTest, MtextCodesAreNeverChanged) {
  // Every letter of the font code and the bold flag would be hit by a plain
  // replacement; only the visible ABC changes, and it still parses alike.
  EXPECT_TRUE(s.execute("find", json(R"~({"find":"A","replace":"x"})~")));
  // Touching the A of Arial would name another font.
  EXPECT_EQ(kind<doc::MText>(mtext).contents, "{\\fArial|b1;xBC} DOOR");
  EXPECT_EQ(fonts::mtext::plain_mtext(kind<doc::MText>(mtext).contents), "xBC DOOR");
  // The JSON text stands for a brace and a backslash. The total of 1 also shows that the block
  // name B is not searched.
  EXPECT_NE(run(R"~({"find":"b","replace":"{\\"})~").find(R"~("total":1)~"), std::string::npos);
  // Both inserted characters have a meaning in MTEXT, so each is written with a backslash before
  // it; unescaped, they would open a group or start a code.
  EXPECT_EQ(kind<doc::MText>(mtext).contents, "{\\fArial|b1;x\\{\\\\C} DOOR");
  EXPECT_EQ(fonts::mtext::plain_mtext(kind<doc::MText>(mtext).contents), "x{\\C DOOR");
  // %%d, \P and a stack are codes too.
  ASSERT_TRUE((*s.doc_mut())->modify_entity(mtext, [](doc::Entity& e) {
    e.kind.get_if<doc::MText>()->contents = "d%%d\\Pd\\S1d/2;";
  }));
  EXPECT_TRUE(s.execute("find", json(R"~({"find":"d","replace":"Q"})~")));
  // Two of the five letters are visible text, the first one and the one after \\P. The others
  // belong to the diameter sign and to the stack, or they would no longer read the same.
  EXPECT_EQ(kind<doc::MText>(mtext).contents, "Q%%d\\PQ\\S1d/2;");
  // A code's argument ends at the first ';', a stack's at the first unescaped one.
  ASSERT_TRUE((*s.doc_mut())->modify_entity(mtext, [](doc::Entity& e) {
    e.kind.get_if<doc::MText>()->contents = "\\fa\\b;a\\Sa\\;a;a";
  }));
  EXPECT_TRUE(s.execute("find", json(R"~({"find":"a","replace":"Z"})~")));
  // The font name runs through a\\b to the first semicolon, and the stack runs past its escaped
  // semicolon to the next one. That leaves two visible letters, one after each code.
  EXPECT_EQ(kind<doc::MText>(mtext).contents, "\\fa\\b;Z\\Sa\\;a;Z");
}

TEST_F(FindTest, Refusals) {
  // A number in place of the text is refused just like a missing parameter.
  EXPECT_EQ(run(R"~({"find":5})~"), "invalid parameters for `find`: `find` is required");
  EXPECT_EQ(run(R"~({})~"), "invalid parameters for `find`: `find` is required");
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_EQ(run(R"~({"find":"zzz","replace":"y"})~"),
            R"~({"matches":[],"message":"0 replacement(s) in 0 object(s)","total":0})~");
  // A replacement that matches nothing succeeds, yet adds no empty undo step.
  EXPECT_TRUE(doc().undo.empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
