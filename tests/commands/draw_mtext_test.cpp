// MTEXT: scripted calls with paragraph and column keys, the attachment names
// and option numbers, and typed sessions through the frame and the options.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "fonts/mtext.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::MTextColumnType;

// Codes number the nine attachment points row by row from the top left, so TL is 1, MC is 5 and BR
// is 9. Blanks around the name and its case do not matter, while a lone "M" or an empty string
// yields an empty optional rather than a default. The number formatter drops trailing zeros and
// shortens long fractions: 57.29578 comes out as 57.2958, and 100 keeps its zeros.
TEST(DrawMText, AttachCodesAndOptionNumbers) {
  EXPECT_EQ(commands::draw::attach_code(" mc "), 5);
  EXPECT_EQ(commands::draw::attach_code("TL"), 1);
  EXPECT_EQ(commands::draw::attach_code("br"), 9);
  EXPECT_FALSE(commands::draw::attach_code("M").has_value());
  EXPECT_FALSE(commands::draw::attach_code("").has_value());
  EXPECT_EQ(commands::draw::mtext_opts::trim(1), "1");
  EXPECT_EQ(commands::draw::mtext_opts::trim(0.25), "0.25");
  EXPECT_EQ(commands::draw::mtext_opts::trim(57.29578), "57.2958");
  EXPECT_EQ(commands::draw::mtext_opts::trim(100), "100");
  EXPECT_EQ(commands::draw::mtext_opts::trim(0), "0");
}

// Each row makes one scripted call in a session of its own, so entity and undo counts start from
// zero. A non-empty error means the call must be refused, and the numeric columns of that row are
// then not read.
TEST(DrawMText, ScriptedPlacement) {
  struct Case {
    const char* params;
    double height;
    double width;
    int attach;
    const char* contents;
    const char* error;
  };
  // Several bad values fall back instead of failing. A whole `attach` is clamped (0 to 1, 12 to
  // 9), but 5.5 is ignored and gives 1. A string `justify` wins over `attach`, so "mc" with 3
  // gives 5; a `justify` of 7 is passed over and `attach` 4 counts. The unknown name "XX" is
  // refused even though a usable `attach` stands beside it. A height given as a string leaves 0.2,
  // whereas a numeric 0 is an error, and a width of -5 becomes 0.
  const Case cases[] = {
      {R"({"at": [1,2], "text": "a\nb"})", 0.2, 0, 1, "a\\Pb", ""},
      {R"({"at": [1,2], "text": "x", "attach": 0})", 0.2, 0, 1, "x", ""},
      {R"({"at": [1,2], "text": "x", "attach": 12})", 0.2, 0, 9, "x", ""},
      {R"({"at": [1,2], "text": "x", "attach": 5.5})", 0.2, 0, 1, "x", ""},
      {R"({"at": [1,2], "text": "x", "justify": "mc", "attach": 3})", 0.2, 0, 5, "x", ""},
      {R"({"at": [1,2], "text": "x", "justify": 7, "attach": 4})", 0.2, 0, 4, "x", ""},
      {R"({"at": [1,2], "text": "x", "height": "3", "width": -5})", 0.2, 0, 1, "x", ""},
      {R"({"at": [1,2], "text": "x", "height": 2, "width": 12})", 2, 12, 1, "x", ""},
      {R"({"at": [1,2], "text": "x", "justify": "XX", "attach": 3})", 0, 0, 0, "",
       "invalid parameters for `mtext`: `justify` must be TL, TC, TR, ML, MC, MR, BL, BC or BR"},
      {R"({"at": [1,2], "text": "x", "height": 0})", 0, 0, 0, "",
       "invalid parameters for `mtext`: height must be positive"},
      {R"({"at": [1,2], "text": "x", "style": "nosuch"})", 0, 0, 0, "",
       "invalid parameters for `mtext`: no text style \"nosuch\""},
      {R"({"at": [1,2]})", 0, 0, 0, "", "invalid parameters for `mtext`: `text` is required"},
      {R"({"text": "x"})", 0, 0, 0, "", "invalid parameters for `mtext`: `at` ([x, y]) is required"},
      {R"({"at": [1,2], "text": "x", "width": -5, "columns": {"type": "static", "height": 5}})", 0, 0, 0, "",
       "invalid parameters for `mtext`: columns need a `width` (the width of one column)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    // An accepted call yields an empty refusal text, so this one comparison covers both kinds of
    // row.
    EXPECT_EQ(d.refusal("mtext", c.params), c.error);
    if (*c.error != '\0') {
      // A refusal has to come before the drawing is touched: neither an entity nor an undo step
      // may remain.
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    const auto& m = d.last_as<doc::MText>();
    // The insertion point is `at` whatever the attachment.
    EXPECT_EQ(m.insert, (geom::Vec3{1, 2, 0}));
    EXPECT_EQ(m.height, c.height);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.attach, c.attach);
    // The JSON newline in the first row must arrive as the paragraph code \P, not as a line break
    // character.
    EXPECT_EQ(m.contents, c.contents);
    EXPECT_EQ(m.style, "Standard");
    EXPECT_FALSE(m.columns.has_value());
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

// The style name is matched without regard to case but stored as the drawing spells it,
// "Standard". Rotation is given in degrees and kept in radians, so 90 must become exactly the
// double nearest to pi/2. A line spacing of 2 is kept as the factor 2.
TEST(DrawMText, ScriptedStyleRotationAndSpacing) {
  test::DrawSession d;
  ASSERT_EQ(d.refusal("mtext", R"({"at": [0,0], "text": "x", "style": "STANDARD", "rotation": 90,
                                   "lineSpacing": 2, "lineSpacingExact": true})"),
            "");
  const auto& m = d.last_as<doc::MText>();
  EXPECT_EQ(m.style, "Standard");
  EXPECT_EQ(m.rotation, 1.5707963267948966);
  EXPECT_EQ(m.line_spacing, 2);
  EXPECT_TRUE(m.line_spacing_exact);
}

TEST(DrawMText, ParagraphKeys) {
  // The expected list text comes from the same helper the fonts code offers, so the row checks
  // that the command hands over the three paragraphs, the number style and the indent of 3,
  // without spelling out the codes here.
  const std::string list3 = fonts::mtext::para::list_contents({"a", "b", "c"}, fonts::ListStyle::Number, 3);
  std::string tabs70 = "[";
  // The stops run downwards, 70, 69 and so on to 1, so that the result shows whether the limit or
  // the sorting comes first.
  for (int i = 0; i < 70; ++i) tabs70 += (i ? "," : "") + std::to_string(70 - i);
  tabs70 += "]";
  std::string first64 = "\\pxi0,l0,t";
  // The first 64 stops in input order are 70 down to 7; sorted, they read 7 to 70. Sorting before
  // cutting would have left 1 to 64 instead.
  for (int i = 7; i <= 70; ++i) first64 += (i > 7 ? "," : "") + std::to_string(i);
  first64 += ";x";
  struct Case {
    std::string keys;
    std::string text;
    std::string contents;
    std::string error;
  };
  // The codes go once in front of the whole text, first-line indent before left indent, and are
  // left out when nothing differs from the defaults. That is why an indent of -2, which counts as
  // 0, leaves "a" bare, while a first indent of -2 is kept. A value of 1000 is still accepted;
  // 1000.5 and a tab stop at 1001 are refused with the same message as a wrong type. With `list`
  // present, the nonsense `align` is not reported.
  const Case cases[] = {
      {"", "a\\Pb", "a\\Pb", ""},
      {R"("indent": 2)", "a\\Pb", "\\pxi0,l2;a\\Pb", ""},
      {R"("indent": -2)", "a", "a", ""},
      {R"("firstIndent": -2)", "a", "\\pxi-2,l0;a", ""},
      {R"("rightIndent": 1.5)", "a", "\\pxi0,l0,r1.5;a", ""},
      {R"("indent": 1000)", "a", "\\pxi0,l1000;a", ""},
      {R"("indent": 1000.5)", "a", "", "`indent` must be a number"},
      {R"("firstIndent": null)", "a", "", "`firstIndent` must be a number"},
      {R"("tabs": [8, 2, 5])", "a", "\\pxi0,l0,t2,5,8;a", ""},
      {R"("tabs": [1001])", "a", "", "`tabs` must be an array of numbers"},
      {R"("tabs": ["2"])", "a", "", "`tabs` must be an array of numbers"},
      {R"("tabs": 2)", "a", "", "`tabs` must be an array of numbers"},
      {R"("tabs": )" + tabs70, "x", first64, ""},
      {R"("align": "Centre")", "a", "\\pxi0,l0,qc;a", ""},
      {R"("align": "c")", "a", "\\pxi0,l0,qc;a", ""},
      {R"("align": "d")", "a", "\\pxi0,l0,qd;a", ""},
      {R"("align": 3)", "a", "", "`align` must be left, center, right, justify or distributed"},
      {R"("list": "numbered", "align": "nonsense")", "a\\Pb\\Pc", list3, ""},
      {R"("list": "x")", "a", "", "`list` must be bullet, number, lower or upper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    test::DrawSession d;
    std::string params = R"({"at": [0,0], "text": ")" + std::string();
    // Backslashes are doubled because the text is pasted into a JSON string. A single \P is no
    // valid JSON escape; written as \\P it is parsed back to the paragraph code.
    for (const char ch : c.text) params += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    params += "\"";
    // The keys are a raw JSON fragment, so they need the comma in front; the empty row must add
    // nothing or the object would not parse.
    if (!c.keys.empty()) params += ", " + c.keys;
    params += "}";
    // The table holds just the end of each message; the common prefix is put on here, and an
    // accepted row expects an empty text.
    const std::string want = c.error.empty() ? "" : "invalid parameters for `mtext`: " + c.error;
    EXPECT_EQ(d.refusal("mtext", params), want);
    if (!c.error.empty()) {
      EXPECT_EQ(d.count(), 0u);
      continue;
    }
    EXPECT_EQ(d.last_as<doc::MText>().contents, c.contents);
  }
}

// Three outcomes are told apart: columns stored, the call accepted without columns (`none` set, no
// error), and the call refused (error set).
TEST(DrawMText, ColumnKeys) {
  struct Case {
    const char* columns;
    bool none;
    MTextColumnType type;
    std::vector<double> heights;
    double height;
    int count;
    double gutter;
    bool auto_height;
    bool reversed;
    const char* error;
  };
  // In a `heights` list, entries that are not positive numbers are skipped, so [3, -1, "x", 5]
  // leaves 3 and 5 and a column height of 5. Dynamic columns keep that list, static ones drop it.
  // A dynamic type with `height` alone turns automatic height on. A missing type means static. The
  // count is held to 1..100, so 0 becomes 1 and 500 becomes 100, and a gutter of -1 gives 0.5
  // while 0 is kept. An explicit height of 0 is refused even when `heights` holds a 3.
  const Case cases[] = {
      {R"({"type": "dynamic", "heights": [3, -1, "x", 5]})", false, MTextColumnType::Dynamic, {3, 5}, 5, 1, 0.5,
       false, false, ""},
      {R"({"type": "static", "heights": [3, -1, "x", 5]})", false, MTextColumnType::Static, {}, 5, 2, 0.5, false,
       false, ""},
      {R"({"type": "D", "height": 4, "gutter": 0, "reversed": true})", false, MTextColumnType::Dynamic, {}, 4, 1, 0,
       true, true, ""},
      {R"({"height": 4, "count": 0})", false, MTextColumnType::Static, {}, 4, 1, 0.5, false, false, ""},
      {R"({"height": 4, "count": 500})", false, MTextColumnType::Static, {}, 4, 100, 0.5, false, false, ""},
      {R"({"height": 4, "count": 2.5, "gutter": -1})", false, MTextColumnType::Static, {}, 4, 2, 0.5, false, false,
       ""},
      {R"({"type": "none"})", true, MTextColumnType::Static, {}, 0, 0, 0, false, false, ""},
      {"null", true, MTextColumnType::Static, {}, 0, 0, 0, false, false, ""},
      {R"({"type": "dynamic"})", true, MTextColumnType::Static, {}, 0, 0, 0, false, false,
       "columns need a positive `height`"},
      {R"({"type": "static", "heights": [3], "height": 0})", true, MTextColumnType::Static, {}, 0, 0, 0, false, false,
       "columns need a positive `height`"},
      {R"({"type": "wide", "height": 3})", true, MTextColumnType::Static, {}, 0, 0, 0, false, false,
       "`columns.type` must be static or dynamic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    test::DrawSession d;
    // The width is part of the fixed keys because columns without one are refused, which would
    // hide the errors these rows look for.
    const std::string params =
        std::string(R"({"at": [0,0], "text": "x", "height": 0.5, "width": 10, "columns": )") + c.columns + "}";
    const std::string want = *c.error ? "invalid parameters for `mtext`: " + std::string(c.error) : "";
    EXPECT_EQ(d.refusal("mtext", params), want);
    if (*c.error) continue;
    const auto& m = d.last_as<doc::MText>();
    // This has to stop the test on a mismatch, since the lines below dereference the optional.
    ASSERT_EQ(m.columns.has_value(), !c.none);
    if (c.none) continue;
    EXPECT_EQ(m.columns->type, c.type);
    EXPECT_EQ(m.columns->heights, c.heights);
    EXPECT_EQ(m.columns->height, c.height);
    EXPECT_EQ(m.columns->count, c.count);
    EXPECT_EQ(m.columns->gutter, c.gutter);
    EXPECT_EQ(m.columns->auto_height, c.auto_height);
    EXPECT_EQ(m.columns->flow_reversed, c.reversed);
  }
  // Without a width every column type but none is refused before the heights
  // are looked at.
  test::DrawSession d;
  EXPECT_EQ(d.refusal("mtext", R"({"at": [0,0], "text": "x", "columns": {"type": "d", "height": -1}})"),
            "invalid parameters for `mtext`: columns need a `width` (the width of one column)");
  // "no" also means no columns, so the missing width is not an error here.
  EXPECT_EQ(d.refusal("mtext", R"({"at": [0,0], "text": "x", "columns": {"type": "no"}})"), "");
}

// The corners, options and text are typed one line at a time, and the last empty line ends both
// the text and the command.
TEST(DrawMText, TypedFrameAndLines) {
  struct Case {
    std::vector<std::string_view> lines;
    geom::Vec2 insert;
    double width;
    int attach;
    const char* contents;
  };
  // The insertion point is the frame's attachment point, not the first corner picked. Corners
  // (0,0) and (10,-4) with MC give the centre (5,-2). Picking (10,0) and then (0,4) with the
  // default top left gives (0,4), so the order of the corners does not matter. Typing a width of
  // 20 replaces the opposite corner: the next line is already text, and the first corner (3,3) is
  // the insertion point.
  const Case cases[] = {
      {{"0,0", "10,-4", "a", "b", ""}, {0, 0}, 10, 1, "a\\Pb"},
      {{"0,0", "j", "mc", "10,-4", "x\\Py", ""}, {5, -2}, 10, 5, "x\\Py"},
      {{"10,0", "0,4", "x", ""}, {0, 4}, 10, 1, "x"},
      {{"0,0", "j", "br", "10,4", "x", ""}, {10, 0}, 10, 9, "x"},
      {{"3,3", "w", "20", "x", ""}, {3, 3}, 20, 1, "x"},
  };
  for (const Case& c : cases) {
    test::DrawSession d;
    d.type({"mtext"});
    for (const auto l : c.lines) d.type({l});
    EXPECT_FALSE(d.running());
    const auto& m = d.last_as<doc::MText>();
    EXPECT_NEAR(m.insert.x, c.insert.x, 1e-12);
    EXPECT_NEAR(m.insert.y, c.insert.y, 1e-12);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.attach, c.attach);
    EXPECT_EQ(m.contents, c.contents);
    // The frame sets the width alone. Its height, 4 in several rows, must not reach the text
    // height.
    EXPECT_EQ(m.height, 0.2);
    // A whole session, however many lines were typed, is undone in one step.
    EXPECT_EQ(d.undo_steps(), 1u);
  }
}

// Walks through the places where the command can end before there is any text: Enter at the first
// corner, at the opposite corner and at the first text line, and a cancel. All share one session,
// so the counts at the end cover all of them.
TEST(DrawMText, TypedPromptsAndEndingsWithoutText) {
  test::DrawSession d;
  d.type({"mtext"});
  EXPECT_EQ(d.last_echo(), "Current text style:  \"Standard\"  Text height:  0.2000  Annotative:  No");
  EXPECT_EQ(d.prompt(), "MTEXT Specify first corner:");
  d.type({"0,0"});
  EXPECT_EQ(d.prompt(),
            "MTEXT Specify opposite corner or [Height/Justify/Line spacing/Rotation/Style/Width/Columns]:");
  d.type({""});
  EXPECT_FALSE(d.running());
  d.type({"mtext", "0,0", "5,5"});
  EXPECT_EQ(d.prompt(), "MTEXT Enter text (use \\P for new paragraphs):");
  d.type({"a"});
  EXPECT_EQ(d.prompt(), "MTEXT Enter next line of text (empty line to finish):");
  // One line of text has been entered by now, and cancelling must drop it rather than write an
  // entity from it.
  d.s.cancel();
  d.type({"mtext", "0,0", "5,5", ""});
  EXPECT_FALSE(d.running());
  d.type({"mtext", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.undo_steps(), 0u);
}

// Each row types its options after the first corner, then finishes the frame and one line of text,
// and reads the outcome from the finished entity.
TEST(DrawMText, TypedOptions) {
  // Height is remembered in TEXTSIZE; line spacing as a factor or a distance.
  struct Case {
    std::vector<std::string_view> lines;
    double height;
    double spacing;
    bool exact;
    const char* echo;
  };
  // A trailing x marks a factor, and a bare number is a distance. With text height 1, a distance
  // of 5 is divided by 5/3 of the height, the single spacing, which gives the factor 3. The upper
  // limit of 4 has a small tolerance: 4.000000001x is taken and stored as typed, 4.01x is refused.
  // After a refusal the old values, 0.2 and 1, must still hold.
  const Case cases[] = {
      {{"l", "e", "2x"}, 0.2, 2, true, ""},
      {{"h", "1", "l", "", "5"}, 1, 3, false, ""},
      {{"l", "at", "4.000000001x"}, 0.2, 4.000000001, false, ""},
      {{"l", "a", "4.01x"}, 0.2, 1, false, "Requires a factor between 0.25x and 4x, or a distance."},
      {{"l", "a", "0.2x"}, 0.2, 1, false, "Requires a factor between 0.25x and 4x, or a distance."},
      {{"h", "0"}, 0.2, 1, false, "Requires a positive height."},
      {{"l", "sometimes"}, 0.2, 1, false, "Invalid option keyword."},
  };
  for (const Case& c : cases) {
    test::DrawSession d;
    d.type({"mtext", "0,0"});
    for (const auto l : c.lines) d.type({l});
    if (*c.echo) {
      EXPECT_EQ(d.last_echo(), c.echo);
      // A refused value leaves its own prompt open, so an Enter is needed to keep the default and
      // get back to the corner prompt; without it the corner typed next would be read as a height
      // or a spacing.
      d.type({""});
      // The unknown keyword was refused one question earlier, at the spacing type. The first Enter
      // accepts the type, and this second one accepts the spacing value that is asked after it.
      if (std::string_view(c.echo).starts_with("Invalid")) d.type({""});
    }
    d.type({"9,-9", "x", ""});
    const auto& m = d.last_as<doc::MText>();
    EXPECT_EQ(m.height, c.height);
    EXPECT_EQ(m.line_spacing, c.spacing);
    EXPECT_EQ(m.line_spacing_exact, c.exact);
  }
  test::DrawSession d;
  d.type({"mtext", "0,0", "h", "2.5"});
  // The height is written to the header as soon as it is accepted, before any text exists.
  EXPECT_EQ(*d.drawing().header->get("TEXTSIZE")->if_real(), 2.5);
  d.type({"r"});
  EXPECT_EQ(d.prompt(), "MTEXT Specify rotation angle <0>:");
  d.type({"90", "s"});
  EXPECT_EQ(d.prompt(), "MTEXT Enter style name or [?] <Standard>:");
  d.type({"?"});
  EXPECT_EQ(d.last_echo(), "Text styles: Standard");
  // An unknown name is reported and the style is asked for again, which is why the next line typed
  // can be the valid name directly.
  d.type({"nosuch"});
  EXPECT_EQ(d.last_echo(), "Cannot find text style \"nosuch\".");
  d.type({"STANDARD", "l"});
  EXPECT_EQ(d.prompt(), "MTEXT Enter line spacing type or [At least/Exactly] <At least>:");
  // Two Enters: one keeps the spacing type, the other the spacing value.
  d.type({"", ""});
  // Rotated 90°: the frame's x runs up the page and its top lies towards -x.
  d.type({"-4,10", "x", ""});
  // At 90° the frame's own x axis is (0,1) and its y axis is (-1,0). The corner (-4,10) therefore
  // lies at 10 along and 4 up in the frame, giving a width of 10. The top left, 0 along and 4 up,
  // lands at (-4,0) in the drawing.
  const auto& m = d.last_as<doc::MText>();
  EXPECT_NEAR(m.rotation, std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(m.style, "Standard");
  EXPECT_NEAR(m.width, 10, 1e-12);
  EXPECT_NEAR(m.insert.x, -4, 1e-12);
  EXPECT_NEAR(m.insert.y, 0, 1e-12);
}

// Static columns ask for total width, count, gutter and height; dynamic ones ask for the width of
// one column, gutter and height.
TEST(DrawMText, TypedColumns) {
  struct Case {
    std::vector<std::string_view> lines;
    double width;
    MTextColumnType type;
    int count;
    double gutter;
    double height;
    const char* echo;  // after the line before last
  };
  // The stored width is that of a single column. A total of 10 with three columns and gutters of 1
  // leaves (10 - 2 × 1) / 3 = 8/3. Enter at the count takes 2, so with no gutter each column gets
  // 10 / 2 = 5. Three columns with gutters of 6 need 12 for the gutters alone and do not fit into
  // 10. Unlike the scripted call, typed counts of 0, 2.5 and 101 are refused, not adjusted. The
  // total width has no default here, so Enter is refused as well.
  const Case cases[] = {
      {{"c", "s", "10", "3", "1", "5"}, 8.0 / 3.0, MTextColumnType::Static, 3, 1, 5, ""},
      {{"c", "s", "10", "", "0", "5"}, 5, MTextColumnType::Static, 2, 0, 5, ""},
      {{"c", "d", "4", "0.5", "6"}, 4, MTextColumnType::Dynamic, 2, 0.5, 6, ""},
      {{"c", "s", "10", "3", "6"}, 0, MTextColumnType::Static, 0, 0, 0,
       "The columns and gutters don't fit in the total width."},
      {{"c", "s", "10", "0"}, 0, MTextColumnType::Static, 0, 0, 0,
       "Requires a whole number of columns from 1 to 100."},
      {{"c", "s", "10", "2.5"}, 0, MTextColumnType::Static, 0, 0, 0,
       "Requires a whole number of columns from 1 to 100."},
      {{"c", "s", "10", "101"}, 0, MTextColumnType::Static, 0, 0, 0,
       "Requires a whole number of columns from 1 to 100."},
      {{"c", "s", "-1"}, 0, MTextColumnType::Static, 0, 0, 0, "Requires a positive value."},
      {{"c", "s", ""}, 0, MTextColumnType::Static, 0, 0, 0, "Requires a positive value."},
  };
  for (const Case& c : cases) {
    test::DrawSession d;
    d.type({"mtext", "0,0"});
    for (const auto l : c.lines) d.type({l});
    if (*c.echo) {
      EXPECT_EQ(d.last_echo(), c.echo);
      // A refusal must leave the command waiting for a better value, not end it.
      EXPECT_TRUE(d.running());
      continue;
    }
    // The columns already fix the width, so the opposite corner is skipped and the text is asked
    // for at once.
    EXPECT_EQ(d.prompt(), "MTEXT Enter text (use \\P for new paragraphs):");
    d.type({"x", ""});
    const auto& m = d.last_as<doc::MText>();
    EXPECT_NEAR(m.width, c.width, 1e-12);
    ASSERT_TRUE(m.columns.has_value());
    EXPECT_EQ(m.columns->type, c.type);
    EXPECT_EQ(m.columns->count, c.count);
    EXPECT_EQ(m.columns->gutter, c.gutter);
    EXPECT_EQ(m.columns->height, c.height);
    EXPECT_TRUE(m.columns->heights.empty());
    // Typed dynamic columns get one common height and no list of heights, and they are the ones
    // marked as automatic.
    EXPECT_EQ(m.columns->auto_height, c.type == MTextColumnType::Dynamic);
  }
  // "No" removes the columns again; the opposite corner is then asked.
  test::DrawSession d;
  d.type({"mtext", "0,0", "c"});
  EXPECT_EQ(d.prompt(), "MTEXT Enter column type or [Dynamic/Static/No] <No>:");
  d.type({"n", "4,-4", "x", ""});
  EXPECT_FALSE(d.last_as<doc::MText>().columns.has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Builds the entity straight from the options, without a session. With no opposite corner the two
// numbers at the end are the insertion point. The columns in the options are dropped while the
// width is 0 and appear once it is 3.
TEST(DrawMText, EntityKeepsColumnsOnlyWithAWidth) {
  commands::draw::MTextOpts o;
  o.columns = doc::MTextColumns{};
  o.width = 0.0;
  EXPECT_FALSE(o.mtext(std::nullopt, "x", 1, 2).columns.has_value());
  o.width = 3.0;
  const doc::MText m = o.mtext(std::nullopt, "x", 1, 2);
  EXPECT_TRUE(m.columns.has_value());
  EXPECT_EQ(m.insert, (geom::Vec3{1, 2, 0}));
  EXPECT_EQ(m.width, 3);
  // Attachment codes outside 1..9 are clamped.
  o.attachment = 0;
  EXPECT_EQ(o.mtext(geom::Vec2{5, 5}, "x", 0, 0).attach, 1);
  o.attachment = 12;
  // Code 12 is taken as 9, the bottom right. The frame runs from (0,0) to (5,5), so that corner is
  // (5,0), which shows that the clamped code also decides the insertion point.
  EXPECT_EQ(o.mtext(geom::Vec2{5, 5}, "x", 0, 0).insert, (geom::Vec3{5, 0, 0}));
}

// There is nothing to preview until the first corner is set; after that the cursor acts as the
// opposite corner.
TEST(DrawMText, PreviewIsTheFrameOutline) {
  test::DrawSession d;
  d.type({"mtext"});
  EXPECT_TRUE(d.s.preview({3, 3}).empty());
  d.type({"1,1"});
  const auto pv = d.s.preview({4, -1});
  ASSERT_EQ(pv.size(), 1u);
  const auto* p = pv[0].kind.get_if<doc::LwPolyline>();
  // A null pointer here would be dereferenced on the next line, so the test has to stop.
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->closed);
  std::vector<geom::Vec2> corners;
  for (const auto& v : p->vertices) corners.push_back(v.p);
  // The outline starts at the picked corner and first runs along x to the cursor, then down. A
  // list with the same corners in another order would fail.
  EXPECT_EQ(corners, (std::vector<geom::Vec2>{{1, 1}, {4, 1}, {4, -1}, {1, -1}}));
  d.type({"w", "5"});
  // With the width typed, no frame is left to pick, so the same cursor position must show nothing.
  EXPECT_TRUE(d.s.preview({4, -1}).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// The header is set to a text height of 0 first. The scripted call gives no height of its own,
// takes that 0 and is refused, whereas the typed command can ask for a better one.
TEST(DrawMText, ANonPositiveRememberedHeightIsAskedFor) {
  test::DrawSession d;
  (*d.s.doc_mut())->header.mut().set("TEXTSIZE", doc::HVal::from_real(0));
  EXPECT_EQ(d.refusal("mtext", R"({"at": [0,0], "text": "x"})"),
            "invalid parameters for `mtext`: height must be positive");
  d.type({"mtext", "0,0"});
  // This prompt comes between the first corner and the opposite corner, and it offers the unusable
  // 0 as its default.
  EXPECT_EQ(d.prompt(), "MTEXT Specify height <0.0000>:");
  d.type({""});
  EXPECT_EQ(d.last_echo(), "Requires a positive height.");
  // Enter chose the default 0 and was refused, so the height prompt is still open and takes the 2;
  // the frame and the text follow as usual.
  d.type({"2", "5,-5", "x", ""});
  EXPECT_EQ(d.last_as<doc::MText>().height, 2);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
