// The named style commands: text styles (with the one in-use test that
// deleting and renaming share), dimension styles (with the picture blocks a
// change drops), per-dimension overrides, table and multileader styles.
#include <gtest/gtest.h>

#include <string>

#include "commands/props/props.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "props_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// Adds the JSON quotes but no brackets or commas, so callers can join several handles into one
// array.
std::string hx(doc::Handle h) { return "\"" + h.hex() + "\""; }

// Takes both shapes a reply may list styles in, plain strings or objects with a `name`. The reply
// must hold a `styles` array, because the lookups are dereferenced without a check.
std::vector<std::string> names(const JsonValue& list) {
  std::vector<std::string> out;
  for (const JsonValue& v : *list.find("styles")->if_array()) {
    out.emplace_back(v.is_string() ? *v.if_string() : *v.find("name")->if_string());
  }
  return out;
}

TEST(PropsTextStyle, CreateChangeAndRefuse) {
  PropsSession f;
  // The padded name is stored trimmed, and a width factor of 0 is passed over without failing the
  // call, so the default of 1 stays. With no `current` given, the new style becomes the current
  // one.
  const JsonValue r = f.step("style", R"({"name": "  Notes ", "height": 3, "oblique": 15, "widthFactor": 0})");
  EXPECT_EQ(names(r), (std::vector<std::string>{"Standard", "Notes"}));
  EXPECT_EQ(f.drawing().header->str("TEXTSTYLE", ""), "Notes");
  const doc::TextStyle* st = f.drawing().text_style("notes");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->height, 3);
  EXPECT_EQ(st->width_factor, 1);
  EXPECT_NEAR(*(*r.find("styles")->if_array())[1].find("oblique")->as_f64(), 15, 1e-12);
  // A height given as a string is not taken as a number: the call succeeds, but the height stays 3
  // and no undo step appears.
  f.same("style", R"({"name": "Notes", "height": "5"})");
  // Names match whatever their capitals, so this changes the existing record instead of adding a
  // third. Having `current` false leaves TEXTSTYLE alone.
  f.step("style", R"({"name": "NOTES", "current": false, "height": 2})");
  EXPECT_EQ(f.drawing().text_styles->size(), 2u);
  f.step("style", R"({"name": "notes"})");  // capitals as passed
  EXPECT_EQ(f.drawing().header->str("TEXTSTYLE", ""), "notes");
  const std::string p = "invalid parameters for `style`: ";
  EXPECT_EQ(f.refusal("style", "{}"), p + "`name` is required");
  EXPECT_EQ(f.refusal("style", R"({"name": "   "})"), p + "bad style name");
  // The length limit lies between this refusal at 256 characters and the accepted 255 at the end
  // of the test.
  EXPECT_EQ(f.refusal("style", R"({"name": ")" + std::string(256, 'a') + "\"}"), p + "bad style name");
  EXPECT_EQ(f.refusal("style", R"({"name": "a:b"})"), p + "bad style name");
  f.step("style", R"({"name": ")" + std::string(255, 'a') + "\"}");
}

TEST(PropsTextStyle, DeleteSeesEveryUse) {
  PropsSession f;
  doc::Drawing& d = f.edit();
  // Each of the first five gets one kind of user below; Loose gets none and is the one that can
  // go.
  for (const char* n : {"Dim", "Leader", "Cell", "Dash", "Tag", "Loose"}) d.text_styles.push_back(test::named<doc::TextStyle>(n));
  doc::DimStyle ds;
  ds.name = "Fine";
  // Spelled unlike the record "Dim", so the in-use test has to ignore capitals. Several of the
  // users below differ in the same way.
  ds.text_style = "dim";
  d.dim_styles.push_back(ds);
  doc::MLeaderStyle ms;
  ms.name = "Call";
  ms.text_style = "LEADER";
  d.mleader_styles.push_back(ms);
  doc::TableStyle ts;
  ts.name = "Grid";
  doc::CellStyle cs;
  cs.name = "Big";
  cs.text_style = "Cell";
  cs.text_height = 0.5;
  ts.set_cell_style(cs);
  d.table_styles.mut().push_back(ts);
  // A linetype uses a text style through an element that carries text, so the test must look
  // inside the pattern.
  doc::DashElement el = doc::DashElement::plain(0);
  el.text = "GAS";
  el.style = "dash";
  d.linetypes.push_back(doc::Linetype{"GASLINE", "Gas", {el}});
  // This definition sits only inside block B, so its style is found in use only if block contents
  // are searched too.
  doc::Attrib def;
  def.tag = "T";
  def.text.style = "Tag";
  doc::Block b = doc::Block::named("B");
  b.entities.push(doc::Entity{def, {}, *d.take_handle()});
  d.blocks.mut().emplace("B", make_cow<doc::Block>(std::move(b)));
  // Makes the prepared drawing the baseline with an empty undo list, so the checks below measure
  // the commands alone.
  f.settle();
  const std::string p = "invalid parameters for `style.delete`: ";
  struct Case {
    std::string name, message;
  };
  // The messages echo the name as passed, hence `cell` for the record "Cell". The name is not
  // trimmed here, unlike in `style`: " Loose" with its leading space finds no record.
  for (const Case& c : {Case{"STANDARD", p + "the Standard style cannot be deleted"},
                        Case{"Dim", p + "text style `Dim` is in use"}, Case{"Leader", p + "text style `Leader` is in use"},
                        Case{"cell", p + "text style `cell` is in use"}, Case{"Dash", p + "text style `Dash` is in use"},
                        Case{"Tag", p + "text style `Tag` is in use"}, Case{" Loose", p + "no text style ` Loose`"}}) {
    EXPECT_EQ(f.refusal("style.delete", R"({"name": ")" + c.name + "\"}"), c.message) << c.name;
  }
  f.step("style.delete", R"({"name": "loose"})");
  EXPECT_EQ(f.drawing().text_style("Loose"), nullptr);
  // Stores the record's own spelling, "Tag", whereas `style` stores the spelling it was passed.
  f.step("style.current", R"({"name": "tag"})");
  EXPECT_EQ(f.drawing().header->str("TEXTSTYLE", ""), "Tag");
  // Tag is now both current and used in block B. The message shows that the check for the current
  // style comes before the one for use.
  EXPECT_EQ(f.refusal("style.delete", R"({"name": "Tag"})"),
            p + "the current text style cannot be deleted");
}

TEST(PropsTextStyle, RenameRepointsEveryReference) {
  PropsSession f;
  doc::Drawing& d = f.edit();
  d.text_styles.push_back(test::named<doc::TextStyle>("Old"));
  d.text_styles.push_back(test::named<doc::TextStyle>("Other"));
  doc::DimStyle ds;
  ds.name = "Fine";
  ds.text_style = "OLD";
  d.dim_styles.push_back(ds);
  doc::TableStyle ts;
  ts.name = "Grid";
  doc::CellStyle cs;
  cs.name = "Big";
  cs.text_style = "old";
  cs.text_height = 0.5;
  ts.set_cell_style(cs);
  d.table_styles.mut().push_back(ts);
  doc::Text t;
  t.style = "Old";
  doc::Insert ins;
  ins.block = "B";
  doc::Attrib a;
  a.text.style = "old";
  // Puts a reference three levels down, in an attribute of an insert inside a block, which a pass
  // over model and paper space alone would miss.
  ins.attribs.push_back(a);
  doc::Block b = doc::Block::named("B");
  b.entities.push(doc::Entity{ins, {}, *d.take_handle()});
  d.blocks.mut().emplace("B", make_cow<doc::Block>(std::move(b)));
  d.header.mut().set_str("TEXTSTYLE", "old");
  // The same text goes into model and paper space, so the rename has to reach both.
  const doc::Handle text = *d.add(doc::Space::model(), {}, t);
  const doc::Handle paper = *d.add(doc::Space::paper("Layout1"), {}, t);
  f.settle();
  const std::string p = "invalid parameters for `style.rename`: ";
  // The clash test ignores capitals, so "other" collides with the record "Other". The message
  // repeats the name as requested.
  EXPECT_EQ(f.refusal("style.rename", R"({"from": "Old", "to": "other"})"), p + "a text style `other` already exists");
  EXPECT_EQ(f.refusal("style.rename", R"({"from": "standard", "to": "X"})"), p + "the Standard style cannot be renamed");
  EXPECT_EQ(f.refusal("style.rename", R"({"from": "Nope", "to": "X"})"), p + "no such style");
  EXPECT_EQ(f.refusal("style.rename", R"({"from": "Old", "to": "A|B"})"), p + "bad style name");
  // The old name matches in any capitals and the new one is trimmed, so every reference must read
  // exactly "New", however it was spelled before.
  f.step("style.rename", R"({"from": "old", "to": " New "})");
  // Taken after the rename, so the checks read the drawing the command left behind.
  const doc::Drawing& n = f.drawing();
  EXPECT_NE(n.text_style("New"), nullptr);
  EXPECT_EQ(n.header->str("TEXTSTYLE", ""), "New");
  EXPECT_EQ((*n.dim_styles).back().text_style, "New");
  EXPECT_EQ((*n.table_styles).back().cell_style("Big").text_style, "New");
  EXPECT_EQ(f.kind<doc::Text>(text).style, "New");
  EXPECT_EQ(n.entity(paper)->kind.get_if<doc::Text>()->style, "New");
  const doc::EntityRef inner = *n.block("B")->entities.iter().begin();
  EXPECT_EQ(inner->kind.get_if<doc::Insert>()->attribs[0].text.style, "New");
  // A change of capitals alone does not clash with the style's own record, and it counts as a real
  // change with one undo step.
  f.step("style.rename", R"({"from": "New", "to": "NEW"})");
}

TEST(PropsDimStyle, ChangesDropPicturesAndResync) {
  // The metric drawing brings the ISO-25 style that the dimensions below name.
  PropsSession f(/*metric=*/true);
  doc::Dimension dim;
  dim.style = "ISO-25";
  dim.block = "*D1";
  doc::Dimension child = dim;
  // The parent's name followed by `$0` marks a child style. A change to ISO-25 must drop this
  // dimension's picture as well, again without regard to capitals.
  child.style = "iso-25$0";
  child.block = "*D2";
  doc::Dimension other = dim;
  other.style = "Standard";
  other.block = "*D3";
  const doc::Handle a = f.add(dim);
  const doc::Handle c = f.add(child);
  const doc::Handle o = f.add(other);
  // Sets the header to the value the next call sends, so that call finds no difference in the
  // style or in the header.
  f.edit().header.mut().set("DIMASZ", doc::HVal::from_real(2.5));
  f.settle();
  // Same values: no step and the pictures stay.
  f.same("dimstyle", R"({"name": "ISO-25", "arrowSize": 2.5})");
  EXPECT_TRUE(f.kind<doc::Dimension>(a).block.has_value());
  // DIMASZ sets the same value as `arrowSize`. Keys are matched with their capitals, so "Name" is
  // not the style name and is reported as ignored beside "bogus".
  const JsonValue r = f.step("dimstyle", R"({"name": "ISO-25", "DIMASZ": 4, "Name": "x", "bogus": 1})");
  EXPECT_EQ(*r.find("ignored"), PropsSession::json(R"(["Name", "bogus"])"));
  EXPECT_FALSE(f.kind<doc::Dimension>(a).block.has_value());
  EXPECT_FALSE(f.kind<doc::Dimension>(c).block.has_value());
  // This dimension uses Standard, which did not change, so its picture stays.
  EXPECT_TRUE(f.kind<doc::Dimension>(o).block.has_value());
  EXPECT_EQ(f.drawing().header->f64("DIMASZ", 0), 4);
  // A new style copies the current one.
  f.step("dimstyle", R"({"name": "Big", "DIMTXT": 5})");
  // The arrow size of 4 comes from ISO-25, current when Big was made; the call itself set only
  // DIMTXT.
  EXPECT_EQ(f.drawing().dim_style("Big")->arrow_size, 4);
  EXPECT_EQ(f.drawing().header->str("DIMSTYLE", ""), "Big");
  EXPECT_EQ(f.refusal("dimstyle", R"({"name": "a<b"})"), "invalid parameters for `dimstyle`: bad style name");
  // The refusal names `dimstyle`, not the longer id used for the call.
  EXPECT_EQ(f.refusal("dimstyle.dimension", R"({})"), "invalid parameters for `dimstyle`: `name` is required");
  auto list = f.run("dimstyle.list", R"({"name": "big"})");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list->find("variables")->find("DIMTXT"), JsonValue(5.0));
  EXPECT_EQ(f.run("dimstyle.list", R"({"name": "nope"})").error().display(),
            "invalid parameters for `dimstyle.list`: no dimension style `nope`");
}

TEST(PropsDimStyle, DeleteRenameCurrent) {
  PropsSession f;
  doc::Drawing& d = f.edit();
  for (const char* n : {"Used", "Free", "Other"}) d.dim_styles.push_back(test::named<doc::DimStyle>(n));
  doc::Tolerance tol;
  // One user of Used lies inside a block and the other, the leader below, in paper space; both are
  // spelled unlike the record.
  tol.style = "used";
  doc::Block b = doc::Block::named("B");
  b.entities.push(doc::Entity{tol, {}, *d.take_handle()});
  d.blocks.mut().emplace("B", make_cow<doc::Block>(std::move(b)));
  doc::Leader ld;
  ld.style = "USED";
  const doc::Handle leader = *d.add(doc::Space::paper("Layout1"), {}, ld);
  f.settle();
  const std::string p = "invalid parameters for `dimstyle.delete`: ";
  EXPECT_EQ(f.refusal("dimstyle.delete", R"({"name": "standard"})"), p + "the Standard style cannot be deleted");
  EXPECT_EQ(f.refusal("dimstyle.delete", R"({"name": "Used"})"), p + "dimension style `Used` is in use");
  EXPECT_EQ(f.refusal("dimstyle.delete", R"({"name": "Nope"})"), p + "no dimension style `Nope`");
  f.step("dimstyle.delete", R"({"name": "free"})");
  const std::string q = "invalid parameters for `dimstyle.rename`: ";
  EXPECT_EQ(f.refusal("dimstyle.rename", R"({"from": "Used", "to": "other"})"),
            q + "a dimension style `other` already exists");
  EXPECT_EQ(f.refusal("dimstyle.rename", R"({"from": "Gone", "to": "X"})"), q + "no such dimension style");
  f.step("dimstyle.rename", R"({"from": "used", "to": "Renamed"})");
  EXPECT_EQ(f.kind<doc::Leader>(leader).style, "Renamed");
  const doc::EntityRef inner = *f.drawing().block("B")->entities.iter().begin();
  EXPECT_EQ(inner->kind.get_if<doc::Tolerance>()->style, "Renamed");
  f.step("dimstyle.current", R"({"name": "RENAMED"})");
  EXPECT_EQ(f.drawing().header->str("DIMSTYLE", ""), "Renamed");
  // The style is in use as well, but the check for the current style answers first.
  EXPECT_EQ(f.refusal("dimstyle.delete", R"({"name": "Renamed"})"), p + "the current dimension style cannot be deleted");
}

TEST(PropsDimStyle, Overrides) {
  PropsSession f;
  doc::Dimension dim;
  dim.block = "*D1";
  // An override set beforehand shows that later calls merge new values and do not replace the
  // whole set.
  dim.overrides["textHeight"] = JsonValue(1.0);
  const doc::Handle a = f.add(dim);
  // A line takes no dimension overrides. It is passed over without an error, so two handles report
  // one change.
  const doc::Handle ln = f.line({0, 0}, {1, 1});
  f.settle();
  const std::string targets = "[" + hx(a) + ", " + hx(ln) + "]";
  // The ignored keys come back in sorted order, capitals first, not in the order of the call.
  EXPECT_EQ(f.refusal("dimstyle.override", R"({"handles": )" + targets + R"(, "bogus": 1, "NAME": "x"})"),
            "invalid parameters for `dimoverride`: no valid dimension variables given (ignored: NAME, bogus)");
  EXPECT_EQ(f.refusal("dimstyle.override", R"({"handles": )" + targets + "}"),
            "invalid parameters for `dimoverride`: no valid dimension variables given (ignored: )");
  // One unknown handle refuses the whole call, so the valid dimension beside it stays as it was.
  // The message shows hexadecimal FFFF as decimal 65535.
  EXPECT_EQ(f.refusal("dimstyle.override", R"({"handles": [)" + hx(a) + R"(, "FFFF"], "DIMASZ": 2})"),
            "no such entity Handle(65535)");
  const JsonValue r = f.step("dimstyle.override", R"({"handles": )" + targets + R"(, "DIMASZ": 2, "zz": 1})");
  EXPECT_EQ(r, PropsSession::json(R"({"changed": 1, "ignored": ["zz"]})"));
  // The value is stored under `arrowSize` although it was sent as DIMASZ, which is why sending 2
  // under the other name below changes nothing.
  EXPECT_EQ(f.kind<doc::Dimension>(a).overrides.at("arrowSize"), JsonValue(2));
  EXPECT_EQ(f.kind<doc::Dimension>(a).overrides.at("textHeight"), JsonValue(1.0));
  EXPECT_FALSE(f.kind<doc::Dimension>(a).block.has_value());
  f.same("dimstyle.override", R"({"handles": )" + targets + R"(, "arrowSize": 2})");
  // Clearing removes the earlier `textHeight` along with the arrow size.
  f.step("dimstyle.override", R"({"handles": )" + targets + R"(, "clear": true})");
  EXPECT_TRUE(f.kind<doc::Dimension>(a).overrides.empty());
}

TEST(PropsTableStyle, TableAndMultileaderStyles) {
  PropsSession f;
  // Without a name the call only reports the current style.
  EXPECT_EQ(*f.same("tablestyle", "{}").find("current"), JsonValue("Standard"));
  f.step("tablestyle", R"({"name": " Schedule "})");
  EXPECT_EQ(f.drawing().header->str("CTABLESTYLE", ""), "Schedule");
  // A margin of 0 is a valid value, while the text height of 0 below is passed over and changes
  // nothing.
  f.step("tablestyle", R"({"name": "schedule", "current": false, "margin": 0})");
  EXPECT_EQ(f.drawing().table_style("Schedule")->margin, 0);
  f.same("tablestyle", R"({"name": "Schedule", "textHeight": 0})");
  f.step("tablestyle", R"({"name": "Schedule", "cellStyle": {"name": "Big", "textHeight": 0.5}})");
  EXPECT_EQ(f.drawing().table_style("Schedule")->cell_style("Big").text_height, 0.5);
  EXPECT_EQ(f.refusal("tablestyle", R"({"name": "a=b"})"), "invalid parameters for `tablestyle`: bad style name");
  // The text style need not exist, since its name is stored as given. A dogleg of 0 is accepted,
  // but the negative arrow size below is ignored.
  f.step("mleaderstyle", R"({"name": "Leader", "dogleg": 0, "textStyle": "Nowhere"})");
  EXPECT_EQ(f.drawing().mleader_style("leader")->dogleg, 0);
  EXPECT_EQ(f.drawing().mleader_style("leader")->text_style, "Nowhere");
  EXPECT_EQ(f.drawing().header->str("CMLEADERSTYLE", ""), "Leader");
  f.same("mleaderstyle", R"({"name": "Leader", "arrowSize": -1})");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
