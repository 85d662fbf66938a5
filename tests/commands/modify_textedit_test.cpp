// TEXTEDIT: the editable text of each kind and the way back (paragraph codes
// and escaped backslashes survive a round trip), the scripted refusals, and
// typed edits in Single and Multiple mode with the command's own Undo.
#include <gtest/gtest.h>

#include <string>

#include "commands/reshape/reshape.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

doc::Text text_at(double x, double y, std::string value) {
  doc::Text t;
  t.insert = {x, y, 0};
  t.height = 1;
  t.value = std::move(value);
  return t;
}

doc::MText mtext_at(double x, double y, std::string contents) {
  doc::MText m;
  m.insert = {x, y, 0};
  m.height = 1;
  m.width = 10;
  m.contents = std::move(contents);
  return m;
}

doc::Dimension linear() {
  doc::Dimension d;
  d.kind.v = doc::DimKind::Linear{};
  d.p13 = {0, 0, 0};
  d.p14 = {10, 0, 0};
  d.defpt = {0, 5, 0};
  d.text_mid = {5, 5, 0};
  d.block = "*D7";
  return d;
}

std::string with(Handle h, std::string_view text) {
  JsonObject o{{"handle", JsonValue(h.hex())}, {"text", JsonValue(std::string(text))}};
  return to_json(JsonValue(std::move(o)));
}

TEST(ModifyTextedit, MtextParagraphsAndEscapesRoundTrip) {
  using commands::reshape::text_of;
  test::DrawSession f;
  struct Case {
    const char* contents;
    const char* editable;
  };
  // An escaped backslash before P is no paragraph break; an unescaped one is.
  const Case cases[] = {
      {R"(C:\\Plans)", R"(C:\\Plans)"},
      {R"(one\Ptwo)", "one\ntwo"},
      {R"(a\\\Pb)", "a\\\\\nb"},
      {R"(\fArial;x\Py)", "\\fArial;x\ny"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.contents);
    const Handle h = *f.s.add_entity(mtext_at(0, 0, k.contents));
    const auto editable = text_of(f.drawing().entity(h)->kind);
    ASSERT_TRUE(editable.has_value());
    EXPECT_EQ(*editable, k.editable);
    ASSERT_TRUE(f.call("textedit", with(h, *editable)).has_value());
    EXPECT_EQ(f.drawing().entity(h)->kind.get_if<doc::MText>()->contents, k.contents);
  }
  // A literal backslash typed before a line feed is escaped, so the
  // paragraph break stays one.
  const Handle h = *f.s.add_entity(mtext_at(0, 0, ""));
  ASSERT_TRUE(f.call("textedit", with(h, "C:\\\nnext")).has_value());
  EXPECT_EQ(f.drawing().entity(h)->kind.get_if<doc::MText>()->contents, R"(C:\\\Pnext)");
  EXPECT_EQ(*text_of(f.drawing().entity(h)->kind), "C:\\\\\nnext");
}

TEST(ModifyTextedit, ScriptedKindsAndRefusals) {
  test::DrawSession f;
  const Handle text = *f.s.add_entity(text_at(0, 0, "old"));
  doc::Attrib def;
  def.tag = "T";
  def.text = text_at(0, 5, "default");
  const Handle att = *f.s.add_entity(def);
  const Handle dim = *f.s.add_entity(linear());
  const Handle line = *f.s.add_entity(doc::Line{{0, 0, 0}, {1, 0, 0}});
  const Handle locked = *f.s.add_entity(text_at(0, 9, "fixed"));
  f.lock(locked);
  f.s.documents[f.s.active].undo.clear();
  struct Case {
    std::string params;
    const char* error;
  };
  const Case cases[] = {
      {R"({"text": "x"})", "invalid parameters for `textedit`: `handle` is required"},
      {"{\"handle\": \"" + text.hex() + "\", \"text\": 5}", "invalid parameters for `textedit`: `text` is required"},
      {with(line, "x"), "Select a text, mtext, attribute definition or dimension."},
      {with(locked, "x"), "The object is on a locked layer."},
      {with(text, std::string(1000001, 'x')), "invalid parameters for `textedit`: text is too long"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params.substr(0, 80));
    EXPECT_EQ(f.refusal("textedit", k.params), k.error);
    EXPECT_EQ(f.undo_steps(), 0u);
  }
  EXPECT_TRUE(f.call("textedit", with(text, std::string(1000000, 'y'))).has_value());
  auto r = f.call("textedit", with(text, "new"));
  EXPECT_EQ(f.handle_of(r), text);
  EXPECT_EQ(f.drawing().entity(text)->kind.get_if<doc::Text>()->value, "new");
  ASSERT_TRUE(f.call("textedit", with(att, "other")).has_value());
  EXPECT_EQ(f.drawing().entity(att)->kind.get_if<doc::Attrib>()->text.value, "other");
  // A dimension: an override drops the picture block; "<>" clears it.
  EXPECT_EQ(*commands::reshape::text_of(f.drawing().entity(dim)->kind), "<>");
  ASSERT_TRUE(f.call("textedit", with(dim, "12.5")).has_value());
  const auto* d = f.drawing().entity(dim)->kind.get_if<doc::Dimension>();
  EXPECT_EQ(d->text, "12.5");
  EXPECT_FALSE(d->block.has_value());
  ASSERT_TRUE(f.call("textedit", with(dim, "<>")).has_value());
  EXPECT_EQ(f.drawing().entity(dim)->kind.get_if<doc::Dimension>()->text, "");
  EXPECT_EQ(f.undo_steps(), 5u);
}

TEST(ModifyTextedit, TypedSingleMultipleAndUndo) {
  test::DrawSession f;
  const Handle text = *f.s.add_entity(text_at(0, 0, "Hello"));
  const Handle para = *f.s.add_entity(mtext_at(0, 20, R"(first\Psecond)"));
  doc::Attrib def;
  def.tag = "T";
  def.text = text_at(0, 40, "tag value");
  const Handle att = *f.s.add_entity(def);
  const Handle line = *f.s.add_entity(doc::Line{{50, 0, 0}, {60, 0, 0}});
  (void)line;
  const Handle dim = *f.s.add_entity(linear());  // picked at its definition point (0, 5)
  const auto value = [&](Handle h) { return f.drawing().entity(h)->kind.get_if<doc::Text>()->value; };
  // Multiple (the default): edit two objects, Undo the second, Enter ends.
  f.type({"ed", "55,0"});
  EXPECT_EQ(f.last_echo(), "Select a text, mtext, attribute definition or dimension.");
  f.type({"1,0.5"});  // inside the text: its corner is the dimension's definition point too
  EXPECT_NE(f.prompt().find("<Hello>"), std::string::npos) << f.prompt();
  f.type({"Hello world"});
  EXPECT_EQ(value(text), "Hello world");
  EXPECT_NE(f.prompt().find("Select an annotation object"), std::string::npos);
  f.type({"0,20"});
  EXPECT_NE(f.prompt().find("first\nsecond"), std::string::npos);
  ASSERT_TRUE(f.s.input(Input::text("one\ntwo")).has_value());
  EXPECT_EQ(f.drawing().entity(para)->kind.get_if<doc::MText>()->contents, R"(one\Ptwo)");
  f.type({"U"});
  EXPECT_EQ(f.drawing().entity(para)->kind.get_if<doc::MText>()->contents, R"(first\Psecond)");
  f.type({"U", "U"});
  EXPECT_EQ(f.last_echo(), "Everything has been undone");
  EXPECT_EQ(value(text), "Hello");
  f.type({"1,0.5", "again", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(value(text), "again");
  EXPECT_EQ(f.undo_steps(), 1u);
  // Single mode ends after one edit; Enter at the new text changes nothing.
  f.type({"textedit", "M", "S", "0,40"});
  EXPECT_NE(f.prompt().find("<tag value>"), std::string::npos) << f.prompt();
  f.type({"new tag"});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.drawing().entity(att)->kind.get_if<doc::Attrib>()->text.value, "new tag");
  f.type({"textedit", "M", "S", "1,0.5", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(value(text), "again");
  EXPECT_EQ(f.undo_steps(), 2u);
  // A dimension shows "<>" without an override; a typed value becomes one.
  f.type({"textedit", "M", "S", "0,5"});
  EXPECT_NE(f.prompt().find("<<>>"), std::string::npos) << f.prompt();
  f.type({"7.25"});
  EXPECT_EQ(f.drawing().entity(dim)->kind.get_if<doc::Dimension>()->text, "7.25");
  EXPECT_EQ(f.undo_steps(), 3u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
