// TABLE (typed and scripted), the edit harness and the structure commands:
// cells and formulas, merges, row and column insertion and deletion with
// formulas shifting, each refusal's message, and one undo step per edit.
#include "commands/table/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/table.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace tb = commands::table;
using doc::Handle;

// value() throws on malformed text, so a slip in a test's own JSON fails that test at once and no
// empty parameters reach a command.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Every command goes through run(); ok() and refusal() wrap it for the two outcomes, and table(),
// text() and formula() read the stored result back from the drawing. Rows and columns in these
// helpers count from 0 while formulas count from 1, so cell (1, 0) is A2 in a formula.
class TableCmdTest : public ::testing::Test {
 protected:
  // The sizes pinned in the tests, such as 2.5 wide columns and a 0.54 high title row, are those
  // of a non-metric drawing; passing true here would put them in doubt.
  TableCmdTest() { s.new_drawing(/*metric=*/false); }
  DocState& doc() { return s.documents[s.active]; }
  std::expected<JsonValue, EngineError> run(std::string_view id, const std::string& params) {
    return s.execute(id, json(params));
  }
  // A refusal is recorded as a non-fatal failure and gives an empty string, so the test runs on
  // and later expectations may fail as a consequence. Look at the first failure first.
  std::string ok(std::string_view id, const std::string& params) {
    auto r = run(id, params);
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : "";
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, const std::string& params) {
    // Held by value, so it still refers to the drawing from before the command even if the command
    // puts another one in the document.
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    // An unexpected success comes back as text with the prefix "accepted: ", so the caller's
    // comparison with the expected message fails and shows what the command returned.
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // A scripted table; returns its handle's hex text.
  std::string make(const std::string& params) {
    // Parameters that are valid JSON but not an object are replaced by an empty object, which
    // TABLE refuses for want of `at`; the expectation below then reports it.
    auto r = run("table", json(params).is_object() ? params : "{}");
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
    return r ? std::string(*r->find("handle")->as_string()) : "";
  }
  // The hex text must name an existing table, as nothing on the way is checked. The reference
  // points into the current drawing: fetch it again after an edit, or copy the table when an
  // earlier state is to be compared.
  const doc::Table& table(const std::string& hex) {
    return *s.drawing()->entity(*Handle::parse_hex(hex))->kind.get_if<doc::Table>();
  }
  // This is the text the cell shows; for a formula cell it is the computed result, while formula()
  // gives the source. A cell without a formula reads there as an empty string.
  std::string text(const std::string& hex, std::size_t r, std::size_t c) { return table(hex).cells[r][c].text; }
  std::string formula(const std::string& hex, std::size_t r, std::size_t c) {
    return table(hex).cells[r][c].formula.value_or("");
  }
  // `field` is raw JSON spliced in before the closing brace, so it can carry several members at
  // once, such as a formula together with a text. Each call is one command and so one undo step.
  std::string set(const std::string& hex, int r, int c, const std::string& field) {
    return ok("table.set", "{\"handle\":\"" + hex + "\",\"row\":" + std::to_string(r) + ",\"col\":" +
                               std::to_string(c) + "," + field + "}");
  }
  // ASSERT_TRUE leaves only this helper, not the calling test, so the lines after a failed type()
  // still run.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line)) << line; }
  std::string prompt() { return s.current_prompt() ? s.current_prompt()->display() : "(none)"; }

  Session s;
};

TEST_F(TableCmdTest, RowsInOrder) {
  // The order is part of what is tested: ids are compared position by position, and the alias and
  // menu checks at the end pick rows by index.
  const auto rows = tb::specs();
  const std::vector<std::string_view> ids = {
      "table",       "table.set",   "table.insertrow",      "table.deleterow", "table.insertcol",
      "table.deletecol", "table.merge", "table.unmerge",     "tablestyle.cellstyle", "table.cellstyle",
      "table.formula", "table.recalc", "tabledit",           "tableexport",     "table.break",
      "datalink",    "datalinkupdate"};
  // This must stop the test on a mismatch, because the loop indexes `ids` by the number of rows
  // and would otherwise read past its end.
  ASSERT_EQ(rows.size(), ids.size());
  // A session in which no drawing was opened, so each row's check has to refuse.
  Session none;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_TRUE(rows[i].modifies);
    EXPECT_FALSE(rows[i].transparent);
    // Asserted, not just expected, because the next line reads error(), which is valid only when
    // the check failed.
    ASSERT_FALSE(rows[i].check(none));
    EXPECT_EQ(rows[i].check(none).error(), "no drawing open");
  }
  EXPECT_EQ(rows[0].aliases, std::vector<std::string_view>{"tb"});
  // Counting from 0, row 15 is "datalink".
  EXPECT_EQ(rows[15].menu, (std::vector<std::string_view>{"Insert", "Data Link..."}));
}

TEST_F(TableCmdTest, TypedTableWithDefaults) {
  type("table");
  EXPECT_EQ(prompt(), "Enter number of columns <5>:");
  // 0.6 is refused although it would round to 1, whereas the next test sees 200.4 accepted
  // although it lies above 200. Each refusal leaves the question open, so the loop can go on
  // answering it.
  for (const char* bad : {"0.6", "201", "word"}) {
    type(bad);
    EXPECT_EQ(s.history.back(), "Requires an integer between 1 and 200.") << bad;
  }
  // input() itself succeeds here; a point given where a number is wanted is answered with the same
  // message, and the column question stays.
  ASSERT_TRUE(s.input(Input::point({1, 1})));
  EXPECT_EQ(s.history.back(), "Requires an integer between 1 and 200.");
  // Enter takes the default shown in the prompt, 5 columns here and 1 data row at the next
  // question.
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(prompt(), "Enter number of data rows <1>:");
  // Nothing can be previewed while a count is still being asked for; once both counts are known,
  // the preview at the cursor is one object.
  EXPECT_FALSE(s.preview({0, 0}).size() > 0);
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(s.preview({3, 4}).size(), 1u);
  ASSERT_TRUE(s.input(Input::point({2, 3})));
  EXPECT_FALSE(s.running);
  // The loop keeps the result for the last object visited, which works because the table is the
  // only object in the drawing.
  const doc::Table* t = nullptr;
  for (const doc::EntityRef& e : s.drawing()->model->iter()) t = e->kind.get_if<doc::Table>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->col_widths, std::vector<double>(5, 2.5));
  // Title, header and one data row: the typed command adds the first two on top of the number
  // asked for.
  ASSERT_EQ(t->row_heights.size(), 3u);
  // 0.18 * 1.4 * 5 / 3 is 0.42, and 0.12 more gives 0.54 for the title row. The other two rows
  // lack the factor 1.4: 0.18 * 5 / 3 is 0.3, plus 0.12 makes 0.42.
  EXPECT_NEAR(t->row_heights[0], 0.54, 1e-12);
  EXPECT_NEAR(t->row_heights[1], 0.42, 1e-12);
  EXPECT_NEAR(t->row_heights[2], 0.42, 1e-12);
  // The span is stored as rows by columns on the block's top left cell, so the title covers one
  // row and all five columns.
  EXPECT_EQ(t->cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{1, 5}));
  EXPECT_TRUE(t->title && t->header);
  // The three answers together make a single undo step.
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(TableCmdTest, TypedCountsRoundAndEnterCancels) {
  type("table");
  type("200.4");
  EXPECT_EQ(prompt(), "Enter number of data rows <1>:");
  type("2.5");
  EXPECT_EQ(prompt(), "Specify insertion point:");
  // The insertion point has no default, so Enter ends the command here and the drawing stays
  // empty.
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.drawing()->model->size(), 0u);
  type("table");
  // A half rounds up: 2.5 gives the three columns expected at the end.
  type("2.5");
  type("1");
  ASSERT_TRUE(s.input(Input::point({0, 0})));
  const doc::Table* t = nullptr;
  for (const doc::EntityRef& e : s.drawing()->model->iter()) t = e->kind.get_if<doc::Table>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->col_widths.size(), 3u);
}

TEST_F(TableCmdTest, ScriptedTable) {
  // The longest row sets the column count, and the shorter second row is filled up with an empty
  // cell.
  const std::string h = make(R"({"at":[0,0],"cells":[["a","b"],["c"]]})");
  const doc::Table& t = table(h);
  EXPECT_FALSE(t.title);
  EXPECT_FALSE(t.header);
  EXPECT_EQ(t.cells.size(), 2u);
  EXPECT_EQ(t.col_widths.size(), 2u);
  EXPECT_EQ(t.cells[1][1].text, "");
  // Title and header take rows 0 and 1, so the data starts at row 2. Data values that are not
  // strings are stored as their JSON text, but a header entry that is not a string becomes an
  // empty cell. A text starting with "=" stays plain text here, whereas table.set would turn it
  // into a formula.
  const std::string k = make(R"({"at":[0,0],"cells":[[12,true,null,"=A1+1"]],"header":[12,"H"],"title":"T","rowHeight":1})");
  EXPECT_EQ(text(k, 2, 0), "12");
  EXPECT_EQ(text(k, 2, 1), "true");
  EXPECT_EQ(text(k, 2, 2), "null");
  EXPECT_EQ(text(k, 2, 3), "=A1+1");
  EXPECT_FALSE(table(k).cells[2][3].formula);
  EXPECT_EQ(text(k, 1, 0), "");
  EXPECT_EQ(text(k, 1, 1), "H");
  EXPECT_EQ(table(k).row_heights[1], 1.0);
  // `rowHeight` sets the header row to 1 but leaves the title row at its computed height.
  EXPECT_NEAR(table(k).row_heights[0], 0.18 * 1.4 * 5 / 3 + 0.12, 1e-12);
  // With no data rows the title row alone is enough for a table; without a title, one empty row is
  // still made.
  const std::string only_title = make(R"({"at":[0,0],"title":"T","rows":0})");
  EXPECT_EQ(table(only_title).cells.size(), 1u);
  EXPECT_EQ(table(make(R"({"at":[0,0],"rows":0})")).cells.size(), 1u);
  EXPECT_FALSE(table(make(R"({"at":[0,0],"title":5})")).title);

  const std::string msg = "invalid parameters for `table`: rows must be ≤ 2000 and columns 1..=200";
  // The command refuses sizes out of range, where make_table() pulls them into range.
  EXPECT_EQ(refusal("table", R"({"at":[0,0],"rows":2001})"), msg);
  EXPECT_EQ(refusal("table", R"({"at":[0,0],"cols":0})"), msg);
  EXPECT_EQ(refusal("table", R"({"rows":1})"), "invalid parameters for `table`: `at` ([x, y]) is required");
  EXPECT_EQ(refusal("table", R"({"at":[0,0],"colWidth":-1})"), "invalid parameters for `table`: `colWidth` must be positive");
  // The one row listed in `cells` decides the size, not the 3 given in `rows`.
  EXPECT_EQ(table(make(R"({"at":[0,0],"rows":3.0,"cells":[["x"]]})")).cells.size(), 1u);
}

TEST_F(TableCmdTest, MakeTableClamps) {
  tb::NewTable spec;
  spec.data_rows = 5000;
  spec.cols = 0;
  spec.title = "";
  // A title or header that is set but empty still takes a row. 5000 data rows are cut to 2000, and
  // these two make 2002; 0 columns become 1.
  spec.header = std::vector<std::string>{};
  const doc::Table t = tb::make_table(tb::default_table_style(), spec);
  EXPECT_EQ(t.col_widths.size(), 1u);
  EXPECT_EQ(t.cells.size(), 2002u);
}

TEST_F(TableCmdTest, PlaceTableForOtherFamilies) {
  const std::vector<std::vector<std::string>> rows = {{"Tag", "Count"}, {"A", "2"}, {"B", "3", "extra"}};
  // The title goes above the given rows, so three rows make four, and the third one lands at index
  // 3. Its extra entry widens the whole table to three columns.
  auto h = tb::place_table(s, {5, 5}, rows, std::string("Parts"));
  ASSERT_TRUE(h);
  const doc::Table& t = table(h->hex());
  EXPECT_EQ(t.col_widths.size(), 3u);
  EXPECT_EQ(t.cells.size(), 4u);
  EXPECT_EQ(t.cells[3][2].text, "extra");
  EXPECT_EQ(t.cells[0][0].text, "Parts");
}

TEST_F(TableCmdTest, SetCellsAndFormulas) {
  const std::string h = make(R"({"at":[0,0],"rows":4,"cols":3})");
  set(h, 0, 0, R"("text":"5")");
  set(h, 1, 0, R"("text":"=A1+1")");
  EXPECT_EQ(formula(h, 1, 0), "=A1+1");
  EXPECT_EQ(text(h, 1, 0), "6");
  set(h, 2, 0, R"x("formula":"Sum(A1:A2)","text":"ignored")x");
  // `formula` wins over `text` when both are given; a missing "=" is put in front and the spelling
  // of the function name is kept.
  EXPECT_EQ(formula(h, 2, 0), "=Sum(A1:A2)");
  EXPECT_EQ(text(h, 2, 0), "11");
  set(h, 0, 0, R"("text":"10")");
  // One edit recalculates the whole chain: A1 is now 10, A2 becomes 11, and their sum 21.
  EXPECT_EQ(text(h, 2, 0), "21");
  set(h, 1, 0, R"("text":42)");
  // A `text` that is not a string empties the cell and drops its formula.
  EXPECT_EQ(text(h, 1, 0), "");
  EXPECT_FALSE(table(h).cells[1][0].formula);
  set(h, 0, 1, R"("text":"  padded  ")");
  EXPECT_EQ(text(h, 0, 1), "  padded  ");
  EXPECT_EQ(doc().undo.size(), 7u);  // TABLE and six edits

  const std::string p = "{\"handle\":\"" + h + "\",\"row\":";
  // The handle names no object, yet the message is about the formula: the formula is checked
  // before the table is looked up. An empty one is read as a bare "=".
  EXPECT_EQ(refusal("table.set", R"({"handle":"FFFF","row":0,"col":0,"formula":""})"),
            "invalid parameters for `table.set`: #SYNTAX: not a formula Kavrel can evaluate: =");
  EXPECT_EQ(refusal("table.set", p + R"(0,"col":0,"text":"=sum("})"),
            "invalid parameters for `table.set`: #SYNTAX: not a formula Kavrel can evaluate: =sum(");
  EXPECT_EQ(refusal("table.set", p + R"(5,"col":0})"), "invalid parameters for `table.set`: cell (5, 0) is outside the 4×3 table");
  EXPECT_EQ(refusal("table.set", p + R"(1.5,"col":0})"), "invalid parameters for `table.set`: `row` is required");
  EXPECT_EQ(refusal("table.set", "{\"handle\":\"" + h + "\",\"row\":0}"), "invalid parameters for `table.set`: `col` is required");
  EXPECT_EQ(refusal("table.set", R"({"row":0,"col":0})"), "invalid parameters for `table.set`: `handle` of a table is required");
  EXPECT_EQ(refusal("table.set", R"({"handle":"zz","row":0,"col":0})"),
            "invalid parameters for `table.set`: `handle` of a table is required");
  auto line = s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(line);
  // The table is selected to show that a valid handle of another kind of object is refused and
  // does not fall back to the selection.
  s.set_selection({*Handle::parse_hex(h)});
  EXPECT_EQ(refusal("table.set", "{\"handle\":\"" + line->hex() + "\",\"row\":0,\"col\":0}"),
            "invalid parameters for `table.set`: object is not a table");
  // Without a usable handle the selected table is taken; a number names it too.
  ok("table.set", R"({"handle":"zz","row":3,"col":2,"text":"sel"})");
  EXPECT_EQ(text(h, 3, 2), "sel");
  // The number is the handle's value in decimal, not its hex digits.
  ok("table.set", "{\"handle\":" + std::to_string(Handle::parse_hex(h)->value) + ",\"row\":3,\"col\":2,\"text\":\"n\"}");
  EXPECT_EQ(text(h, 3, 2), "n");
}

TEST_F(TableCmdTest, MergeAndUnmerge) {
  const std::string h = make(R"({"at":[0,0],"cells":[["a","","x"],["b","c","y"],["","","z"]]})");
  const std::string p = "{\"handle\":\"" + h + "\",";
  ok("table.merge", p + R"("row":0,"col":0,"rows":2,"cols":2})");
  // The texts of the block are joined row by row with single spaces, skipping empty cells, into
  // the top left cell; the others are emptied.
  EXPECT_EQ(text(h, 0, 0), "a b c");
  EXPECT_EQ(text(h, 1, 0), "");
  EXPECT_EQ(table(h).cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
  set(h, 1, 1, R"("text":"into")");
  // Writing to a covered cell, (1, 1) here, goes to the top left cell of its block.
  EXPECT_EQ(text(h, 0, 0), "into");
  // Overlapping an earlier block dissolves all of it.
  ok("table.merge", p + R"("row":1,"col":1,"rows":9,"cols":2})");
  EXPECT_FALSE(table(h).cells[0][0].merged);
  // Nine rows were asked for, but only rows 1 and 2 remain below the start, so the span is cut to
  // 2.
  EXPECT_EQ(table(h).cells[1][1].merged, (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
  EXPECT_EQ(refusal("table.merge", p + R"("row":0,"col":0,"rows":0,"cols":1})"),
            "invalid parameters for `table.merge`: merge at least two cells (`rows` / `cols`)");
  // Any cell of the block can name it: (2, 2) is its last one, not the one holding the span.
  ok("table.unmerge", p + R"("row":2,"col":2})");
  EXPECT_FALSE(table(h).cells[1][1].merged);
  ok("table.unmerge", p + R"("row":0,"col":0})");  // in no block: fine

  const std::string t = make(R"({"at":[0,0],"title":"Title","cols":3})");
  ok("table.unmerge", "{\"handle\":\"" + t + "\",\"row\":0,\"col\":2}");
  EXPECT_FALSE(table(t).cells[0][0].merged);
  EXPECT_EQ(text(t, 0, 0), "Title");
}

TEST_F(TableCmdTest, InsertAndDeleteRows) {
  const std::string h = make(R"({"at":[0,0],"title":"T","cols":2,"rows":3,"cells":[["1"],["2"],["3"]]})");
  const std::string p = "{\"handle\":\"" + h + "\",";
  set(h, 3, 1, R"x("text":"=SUM(A2:A4)")x");
  EXPECT_EQ(text(h, 3, 1), "6");
  // A row past the end is appended, and a height that is not positive is replaced by that of the
  // row above.
  ok("table.insertrow", p + R"("row":99,"height":-1})");
  EXPECT_EQ(table(h).row_heights.size(), 5u);
  EXPECT_EQ(table(h).row_heights[4], table(h).row_heights[3]);
  ok("table.insertrow", p + R"("row":1,"height":2})");
  // The new row 1 pushes the data from A2:A4 to A3:A5, and the formula's own cell from row 3 to
  // row 4.
  EXPECT_EQ(formula(h, 4, 1), "=SUM(A3:A5)");
  EXPECT_EQ(table(h).cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
  EXPECT_EQ(table(h).row_heights[1], 2.0);
  ok("table.deleterow", p + R"("row":2})");
  EXPECT_EQ(formula(h, 3, 1), "=SUM(A3:A4)");
  // Row 2 held the value 1, so the shrunken range adds up 2 and 3.
  EXPECT_EQ(text(h, 3, 1), "5");
  ok("table.deleterow", p + R"("row":0})");
  // Removing the title row also clears the table's title flag, so the next row is not taken for a
  // title.
  EXPECT_FALSE(table(h).title);
  EXPECT_EQ(formula(h, 2, 1), "=SUM(A2:A3)");
  EXPECT_EQ(refusal("table.deleterow", p + R"("row":1.5})"), "invalid parameters for `table.deleterow`: `row` is required");
  // Unlike insertion, deletion does not pull a row past the end into range.
  EXPECT_EQ(refusal("table.deleterow", p + R"("row":40})"),
            "invalid parameters for `table.deleterow`: no such row (a table keeps at least one row)");
}

TEST_F(TableCmdTest, DeletingEveryRowOfARangeGivesRef) {
  // Deleting row 2 under =SUM(A2:A2) used to leave A2:A1 behind: a range
  // that loses all its cells is #REF, one that loses some shrinks.
  const std::string h = make(R"({"at":[0,0],"rows":4,"cols":2,"cells":[["1"],["2"],["3"]]})");
  set(h, 3, 1, R"("text":"=SUM(A2:A2)+A3")");
  ok("table.deleterow", "{\"handle\":\"" + h + "\",\"row\":1}");
  EXPECT_EQ(formula(h, 2, 1), "=SUM(#REF)+A2");
  // One lost reference spoils the whole result, even though A2 still holds a number.
  EXPECT_EQ(text(h, 2, 1), "#REF");
}

TEST(TableShift, Rewrites) {
  // `index` counts rows or columns from 0, so DeleteRow with 4 removes row 5 of the formula. The
  // expected text is compared exactly, spaces included.
  struct Case {
    std::string formula;
    tb::Shift change;
    std::uint64_t index;
    std::string want;
  };
  using S = tb::Shift;
  // References at or after the index move; when an end of a range is deleted, that end steps
  // inwards, so A2:A5 without row 5 is A2:A4. A reference that moves loses its "$" signs, one that
  // stays keeps them, and text that does not parse comes back untouched.
  const std::vector<Case> cases = {
      {"=SUM(A2:A5)", S::InsertRow, 0, "=SUM(A3:A6)"},
      {"=SUM(A2:A5)", S::DeleteRow, 1, "=SUM(A2:A4)"},
      {"=SUM(A2:A5)", S::DeleteRow, 4, "=SUM(A2:A4)"},
      {"=SUM(A5:A2)", S::DeleteRow, 4, "=SUM(A4:A2)"},
      {"=SUM(A2:A2)", S::DeleteRow, 1, "=SUM(#REF)"},
      {"=SUM(A1:A1)", S::DeleteRow, 0, "=SUM(#REF)"},
      {"=SUM(A1:C1)", S::DeleteCol, 0, "=SUM(A1:B1)"},
      {"=SUM(B1:B3)", S::DeleteCol, 1, "=SUM(#REF)"},
      {"=A2*2", S::DeleteRow, 1, "=#REF*2"},
      {"=A2*2", S::DeleteRow, 0, "=A1*2"},
      {"=$B$2+1", S::InsertCol, 0, "=C2+1"},
      {"=$B$2+1", S::InsertCol, 5, "=$B$2+1"},
      {"= A1 + B1", S::InsertRow, 0, "= A2 + B2"},
      {"  =a1  ", S::InsertRow, 5, "=a1"},
      {"=A1:#REF+1", S::DeleteRow, 0, "=A1:#REF+1"},
      {" =bad\"x ", S::InsertRow, 0, " =bad\"x "},
      // A number against a reference stays a number beside a reference.
      {"=7D2", S::InsertCol, 3, "=7 E2"},
      {"=2F1", S::DeleteCol, 4, "=2 E1"},
      {"=1.D1+1", S::InsertCol, 0, "=1. E1+1"},
      {"=7 D2", S::InsertCol, 3, "=7 E2"},
      {"=7C2", S::InsertCol, 1, "=7D2"},
      // A reference pushed past the last name a formula can hold stays "#REF".
      {"=A9999999", S::InsertRow, 0, "=#REF"},
      {"=ZZZ1", S::InsertCol, 0, "=#REF"},
      {"=SUM(A1:A9999999)+1", S::InsertRow, 0, "=SUM(#REF)+1"},
      {"=SUM(ZZZ1:A1)", S::InsertCol, 0, "=SUM(#REF)"},
      {"=A9999999:#REF", S::InsertRow, 0, "=#REF"},
      {"=A9999998", S::InsertRow, 0, "=A9999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(tb::shift_formula(c.formula, c.change, c.index), c.want) << c.formula;
}

TEST_F(TableCmdTest, ColumnsAndLimits) {
  const std::string h = make(R"({"at":[0,0],"cols":3,"cells":[["1","2","=A1+B1"]]})");
  EXPECT_EQ(table(h).cells[0][2].text, "=A1+B1");  // TABLE keeps texts as texts
  set(h, 0, 2, R"("text":"=A1+B1")");
  EXPECT_EQ(text(h, 0, 2), "3");
  const std::string p = "{\"handle\":\"" + h + "\",";
  ok("table.insertcol", p + R"("col":1,"width":"wide"})");
  EXPECT_EQ(formula(h, 0, 3), "=A1+C1");
  // A width that is not a number is ignored and the new column gets 2.5 like its neighbours.
  EXPECT_EQ(table(h).col_widths[1], 2.5);
  ok("table.deletecol", p + R"("col":2})");
  // Column 2 held B1 before the insertion and is C1 now; a single reference to a deleted cell has
  // nothing to shrink to and becomes #REF.
  EXPECT_EQ(formula(h, 0, 2), "=A1+#REF");
  EXPECT_EQ(text(h, 0, 2), "#REF");
  EXPECT_EQ(refusal("table.deletecol", p + R"("col":"x"})"), "invalid parameters for `table.deletecol`: `col` is required");

  const std::string wide = make(R"({"at":[0,0],"cols":200})");
  EXPECT_EQ(refusal("table.insertcol", "{\"handle\":\"" + wide + "\"}"),
            "invalid parameters for `table.insertcol`: too many columns");
  const std::string tall = make(R"({"at":[0,0],"rows":2000})");
  EXPECT_EQ(refusal("table.insertrow", "{\"handle\":\"" + tall + "\"}"),
            "invalid parameters for `table.insertrow`: too many rows");
}

TEST_F(TableCmdTest, DeletingTopOfMergedBlockHandsTextDown) {
  const std::string h = make(R"({"at":[0,0],"rows":4,"cols":2,"cells":[["top"]]})");
  const std::string p = "{\"handle\":\"" + h + "\",";
  // `cols` is left out and counts as 1, so the block is three rows by one column.
  ok("table.merge", p + R"("row":0,"col":0,"rows":3})");
  ok("table.deleterow", p + R"("row":0})");
  EXPECT_EQ(text(h, 0, 0), "top");
  EXPECT_EQ(table(h).cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
  // A stored grid out of step with the sizes is squared by any edit.
  auto dm = s.doc_mut();
  ASSERT_TRUE(dm);
  // This edits the stored table directly, past the commands: row 0 gets a third cell and the last
  // row of cells goes, while the three heights and two widths stay. The unmerge that follows must
  // trim the row and add the missing one.
  ASSERT_TRUE((*dm)->modify_entity(*Handle::parse_hex(h), [](doc::Entity& e) {
    auto* t = e.kind.get_if<doc::Table>();
    t->cells[0].push_back(doc::TableCell{"extra", {}, {}, {}, {}});
    t->cells.pop_back();
  }));
  ok("table.unmerge", p + R"("row":0,"col":0})");
  EXPECT_EQ(table(h).cells[0].size(), 2u);
  EXPECT_EQ(table(h).cells.size(), 3u);
}

TEST_F(TableCmdTest, OneUndoStepRestoresTheTable) {
  const std::string h = make(R"({"at":[0,0],"rows":3,"cols":2})");
  // A copy, as a reference would not keep the state from before the insertion.
  const doc::Table before = table(h);
  ok("table.insertrow", "{\"handle\":\"" + h + "\",\"row\":0}");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(table(h), before);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
