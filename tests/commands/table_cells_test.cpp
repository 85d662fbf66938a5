// The cell commands of tables: table.recalc and the regeneration entry,
// table.formula, TABLEDIT on a picked cell, TABLEEXPORT to text and to files
// (through the atomic writer), and cell styles defined, changed, deleted and
// assigned with the tables of their style refreshed.
#include "commands/table/cells/cells.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/table/table.hpp"
#include "doc/table.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace tc = commands::table::cells;
using doc::Handle;

// For literals written in the tests. Malformed text is a mistake in the test itself, so it goes
// through `value()` and is not handled as a refusal.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Binary mode keeps the "\r\n" line ends that the exports are compared with. A file that cannot be
// opened reads as an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets its own session with one new drawing and an empty folder. Tests send commands
// through `ok` when these must succeed and through `refusal` when these must leave the drawing
// alone.
class TableCellsTest : public ::testing::Test {
 protected:
  TableCellsTest() {
    s.new_drawing(/*metric=*/false);
    // The process id keeps test programs running side by side out of each other's folder. Tests
    // within one process share the name, so the folder is cleared before use as well as in the
    // destructor.
    dir = std::filesystem::temp_directory_path() / ("kavrel_tables_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~TableCellsTest() override { std::filesystem::remove_all(dir); }
  // Looks the document up on every call, so the result follows the active one.
  DocState& doc() { return s.documents[s.active]; }
  std::expected<JsonValue, EngineError> run(std::string_view id, const std::string& params) {
    return s.execute(id, json(params));
  }
  // On failure the error is recorded and a null value is returned, so a test that goes on to read
  // a field by name has no object to read it from.
  JsonValue ok(std::string_view id, const std::string& params) {
    auto r = run(id, params);
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue();
  }
  // Runs a command that must fail and checks that neither the drawing nor the number of undo steps
  // changed. Should the command succeed, the returned text starts with "accepted: " and shows the
  // reply, so the comparison in the test fails with a useful message.
  std::string refusal(std::string_view id, const std::string& params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // Returns the new table's handle as hex text, the form in which the tests put it into later
  // parameters.
  std::string make(const std::string& params) {
    return std::string(*ok("table", params).find("handle")->as_string());
  }
  // The handle must name a table in the current drawing; nothing is checked on the way. The
  // reference points into the stored entity, so the tests fetch it again after each command.
  const doc::Table& table(const std::string& hex) {
    return *s.drawing()->entity(*Handle::parse_hex(hex))->kind.get_if<doc::Table>();
  }
  std::string text(const std::string& hex, std::size_t r, std::size_t c) { return table(hex).cells[r][c].text; }
  // Goes through the `table.set` command, so a formula is evaluated on entry. The parameters are
  // built as an object, which spares the text any JSON escaping. ASSERT needs a void function and
  // leaves only this helper, not the test.
  void set(const std::string& hex, int r, int c, const std::string& text) {
    JsonObject o{{"handle", hex}, {"row", r}, {"col", c}, {"text", text}};
    auto res = s.execute("table.set", JsonValue(std::move(o)));
    ASSERT_TRUE(res) << res.error().display();
  }
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line)) << line; }
  std::string prompt() { return s.current_prompt() ? s.current_prompt()->display() : "(none)"; }

  Session s;
  std::filesystem::path dir;
};

TEST_F(TableCellsTest, RecalcCommand) {
  const std::string h = make(R"({"at":[0,0],"rows":2,"cols":2})");
  set(h, 0, 0, "2");
  set(h, 0, 1, "=A1*3");
  // Entering the formula already computed 2 * 3 = 6, so a recalculation finds nothing to change.
  EXPECT_EQ(to_json(ok("table.recalc", "{}")), R"({"changed":0})");
  // A table whose stored texts are stale (as after reading a file) is fixed.
  auto dm = s.doc_mut();
  ASSERT_TRUE(dm);
  // Writes the shown text directly and bypasses the evaluation. The formula is stored apart from
  // that text, which is why the recalculation can restore "6".
  ASSERT_TRUE((*dm)->modify_entity(*Handle::parse_hex(h), [](doc::Entity& e) {
    e.kind.get_if<doc::Table>()->cells[0][1].text = "old";
  }));
  const std::size_t steps = doc().undo.size();
  // "ZZ" is not a hex handle, and still the stale table is found and fixed: the parameter does not
  // limit the recalculation to one table.
  EXPECT_EQ(to_json(ok("table.recalc", R"({"handle":"ZZ"})")), R"({"changed":1})");
  EXPECT_EQ(text(h, 0, 1), "6");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  // The second run changes nothing and reports 0, so the count covers only cells whose text really
  // became different.
  auto n = tc::recalc(s, std::nullopt);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  Session none;
  EXPECT_EQ(tc::recalc(none, std::nullopt).error().display(), "no active document");
}

TEST_F(TableCellsTest, RegenRecalculatesEveryTable) {
  const std::string h = make(R"({"at":[0,0],"rows":2,"cols":2})");
  set(h, 0, 0, "2");
  set(h, 0, 1, "=A1*3");
  auto dm = s.doc_mut();
  ASSERT_TRUE(dm);
  ASSERT_TRUE((*dm)->modify_entity(*Handle::parse_hex(h), [](doc::Entity& e) {
    e.kind.get_if<doc::Table>()->cells[0][1].text = "old";
  }));
  // The reply has only the message. That the tables were recalculated is visible in the cell text
  // alone.
  EXPECT_EQ(to_json(ok("regen", "{}")), R"({"message":"Regenerating model."})");
  EXPECT_EQ(text(h, 0, 1), "6");
}

TEST_F(TableCellsTest, FormulaCommand) {
  // The title takes row 0 and the header row 1, so `rows` adds four data rows, 2 to 5. Formulas
  // count rows from 1: the first data row is row 2 in parameters and 3 in names, which puts "1" in
  // A3 and "4" in B4.
  const std::string h = make(R"({"at":[0,0],"title":"T","header":["a","b"],"rows":4,"cells":[["1","2"],["3","4"]]})");
  const std::string p = "{\"handle\":\"" + h + "\",";
  JsonValue r = ok("table.formula", p + R"("row":5,"col":0})");
  // Without a function the command takes Sum, and without a range it takes the data cells above
  // the target. For row 5 that is A3:A5, leaving out title and header; 1 + 3 and an empty cell
  // give 4.
  EXPECT_EQ(*r.find("formula")->as_string(), "=Sum(A3:A5)");
  EXPECT_EQ(text(h, 5, 0), "4");
  r = ok("table.formula", p + R"("row":3,"col":1,"function":" Average "})");
  // Spaces around the function name are ignored. Only B3 lies above this cell, so the average is
  // its value, 2, which replaces the 4 that B4 held.
  EXPECT_EQ(*r.find("formula")->as_string(), "=Average(B3:B3)");
  EXPECT_EQ(text(h, 3, 1), "2");
  r = ok("table.formula", p + R"("row":5,"col":1,"function":"cell","cell":"a1"})");
  EXPECT_EQ(*r.find("formula")->as_string(), "=a1");
  // The expression may bring its own equals sign, and no second one is added. B3 holds 2, so the
  // cell shows 4.
  r = ok("table.formula", p + R"("row":4,"col":1,"function":"equation","expression":"=B3*2"})");
  EXPECT_EQ(text(h, 4, 1), "4");
  // A function that is not a string falls back to Sum. The given range, trimmed of its spaces,
  // takes the place of the one that would be worked out from the cells above.
  r = ok("table.formula", p + R"("row":4,"col":0,"function":7,"range":" A3:A4 "})");
  EXPECT_EQ(*r.find("formula")->as_string(), "=Sum(A3:A4)");
  const std::string id = "invalid parameters for `table.formula`: ";
  // Row 2 is the first data row. Only the title and the header lie above it, and they are not
  // data, so no range can be worked out.
  EXPECT_EQ(refusal("table.formula", p + R"("row":2,"col":0,"function":"average"})"),
            id + "`range` is required (no data cells above this one)");
  EXPECT_EQ(refusal("table.formula", p + R"("row":2,"col":0,"function":"cell","cell":"A0"})"), id + "invalid cell A0");
  EXPECT_EQ(refusal("table.formula", p + R"("row":2,"col":0,"function":"avg"})"),
            id + "unknown function avg (sum, average, count, min, max, cell, equation)");
  EXPECT_EQ(refusal("table.formula", p + R"("col":0})"), id + "`row` is required");
  EXPECT_EQ(refusal("table.formula", p + R"("row":3,"col":0,"function":"equation"})"), id + "`expression` is required");
}

TEST_F(TableCellsTest, TableditOnAPickedCell) {
  const std::string h = make(R"({"at":[0,10],"rows":3,"cols":3,"colWidth":1,"rowHeight":1,"cells":[["1"],["2"]]})");
  // Cell B3 (row 2, col 1) spans x 1..2, y 8..7.
  EXPECT_EQ(refusal("tabledit", R"({"at":[50,50],"text":"x"})"),
            "invalid parameters for `tabledit`: no table cell at that point");
  // The raw string needs the `x` delimiter, because the formula's closing parenthesis is followed
  // by a quote and would otherwise end the literal. A1 and A2 hold 1 and 2 and A3 is empty, so the
  // sum is 3.
  ok("tabledit", R"x({"at":[1.5,7.5],"text":"=sum(A1:A3)"})x");
  EXPECT_EQ(text(h, 2, 1), "3");

  type("tabledit");
  EXPECT_EQ(prompt(), "Pick a table cell:");
  // A pick outside every table does not end the command; the next point is taken as another try.
  ASSERT_TRUE(s.input(Input::point({40, 40})));
  EXPECT_EQ(s.history.back(), "No table cell there.");
  ASSERT_TRUE(s.input(Input::point({1.5, 7.5})));
  // The default offered is the formula and not its result 3. Otherwise accepting it with Enter
  // would replace the formula by a fixed number.
  EXPECT_EQ(prompt(), "Enter text for cell B3 (=formula) <=sum(A1:A3)>:");
  const std::size_t steps = doc().undo.size();
  type("=sum(");
  // A formula that cannot be parsed keeps the prompt open, so the text can be typed again without
  // picking the cell a second time.
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.history.back(),
            "invalid parameters for `table.set`: #SYNTAX: not a formula Kavrel can evaluate: =sum(");
  type("=A1*2");
  EXPECT_FALSE(s.running);
  EXPECT_EQ(text(h, 2, 1), "2");
  EXPECT_EQ(doc().undo.size(), steps + 1);

  type("tabledit");
  ASSERT_TRUE(s.input(Input::point({1.5, 7.5})));
  // Enter accepts the text already there. Nothing changes, so no undo step is added either.
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(doc().undo.size(), steps + 1);
}

TEST_F(TableCellsTest, CsvText) {
  // The cells cover the cases for quoting: one with a comma, one with quotes, one with a line
  // break, one with outer spaces and one with a semicolon. The title spans the table but fills
  // only the first field of its line.
  const std::string h = make(R"({"at":[0,0],"title":"Parts","cols":3,"cells":[["a,b","say \"hi\"","line\nbreak"],[" sp ","a;b",""]]})");
  set(h, 2, 2, "=1/0");
  JsonValue r = ok("tableexport", "{\"handle\":\"" + h + "\"}");
  // Only fields with the separator, a quote or a line break are quoted, and inner quotes are
  // doubled. Lines end in "\r\n", while the break inside a cell stays a single "\n". Outer spaces
  // are kept without quotes.
  EXPECT_EQ(*r.find("csv")->as_string(),
            "Parts,,\r\n\"a,b\",\"say \"\"hi\"\"\",\"line\nbreak\"\r\n sp ,a;b,#DIV/0\r\n");
  EXPECT_EQ(*r.find("rows")->as_u64(), 3u);
  EXPECT_EQ(*r.find("cols")->as_u64(), 3u);
  EXPECT_EQ(r.find("path"), nullptr);
  // With a semicolon as separator the quoting changes sides: `a;b` now needs it and `a,b` does
  // not. A path of spaces alone counts as no path, so the text comes back and no message about a
  // file is given.
  r = ok("tableexport", "{\"handle\":\"" + h + "\",\"separator\":\";\",\"path\":\"   \"}");
  EXPECT_EQ(*r.find("csv")->as_string(), "Parts;;\r\na,b;\"say \"\"hi\"\"\";\"line\nbreak\"\r\n sp ;\"a;b\";#DIV/0\r\n");
  EXPECT_EQ(r.find("message"), nullptr);
  const std::string tab1 = to_json(ok("tableexport", "{\"handle\":\"" + h + "\",\"separator\":\"tab\"}"));
  const std::string tab2 = to_json(ok("tableexport", "{\"handle\":\"" + h + "\",\"separator\":\"\\t\"}"));
  EXPECT_EQ(tab1, tab2);
  EXPECT_NE(tab1.find("Parts\\t\\t\\r\\n"), std::string::npos);
  // The handle is also accepted as a plain number, and the reply still gives it as hex. A
  // separator that is not a string does not lead to a refusal.
  EXPECT_EQ(*ok("tableexport", "{\"handle\":" + std::to_string(Handle::parse_hex(h)->value) + ",\"separator\":5}")
                 .find("handle")
                 ->as_string(),
            h);
  // The word for a tab is matched exactly, so "TAB" is refused although "tab" works. A separator
  // is a single character, which rules out ",,".
  for (const char* bad : {"TAB", "|", ",,"}) {
    EXPECT_EQ(refusal("tableexport", "{\"handle\":\"" + h + "\",\"separator\":\"" + bad + "\"}"),
              "invalid parameters for `tableexport`: unsupported separator \"" + std::string(bad) +
                  "\" (\",\", \";\" or tab)");
  }
  EXPECT_EQ(refusal("tableexport", "{}"), "invalid parameters for `tableexport`: `handle` of a table is required");
  EXPECT_EQ(refusal("tableexport", R"({"handle":"FFFFF"})"), "invalid parameters for `tableexport`: object is not a table");
  // Long tables stop at 2000 lines while "rows" says how many there are.
  doc::Table big;
  big.row_heights.assign(2500, 1);
  big.col_widths.assign(1, 1);
  big.cells.assign(2500, std::vector<doc::TableCell>(1));
  // Each row has one empty cell and becomes just "\r\n", two characters. The length 2000 * 2
  // therefore shows that 2000 of the 2500 rows were written.
  EXPECT_EQ(tc::table_csv(big, ',').size(), 2000u * 2);
}

TEST_F(TableCellsTest, ExportToFiles) {
  const std::string h = make(R"({"at":[0,0],"cells":[["x","y"]]})");
  const std::filesystem::path target = dir / "out.csv";
  {
    std::ofstream old(target);
    old << "previous";
  }
  // A writer failure leaves the old file whole: nothing is truncated first.
  const auto saved = set_write_fault_for_tests({WriteStep::Write, ENOSPC});
  const std::string err = refusal("tableexport", "{\"handle\":\"" + h + "\",\"path\":\"" + target.string() + "\"}");
  set_write_fault_for_tests(saved);
  EXPECT_EQ(err, "invalid parameters for `tableexport`: " + target.string() + ": No space left on device");
  EXPECT_EQ(slurp(target), "previous");
  // The spaces around the path are trimmed, and both the file written and the message use the
  // trimmed name. The file that was there is replaced without a question.
  JsonValue r = ok("tableexport", "{\"handle\":\"" + h + "\",\"path\":\" " + target.string() + " \"}");
  EXPECT_EQ(slurp(target), "x,y\r\n");
  EXPECT_EQ(*r.find("message")->as_string(), "Table exported to " + target.string() + ".");
  EXPECT_EQ(refusal("tableexport", "{\"handle\":\"" + h + "\",\"path\":\"" + dir.string() + "\"}"),
            "invalid parameters for `tableexport`: " + dir.string() + ": is a folder");
  const std::filesystem::path fifo = dir / "pipe.csv";
  // Opening a pipe for writing waits until somebody reads from it. The kind of file has to be
  // checked before it is opened, or this test would hang instead of getting a refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(refusal("tableexport", "{\"handle\":\"" + h + "\",\"path\":\"" + fifo.string() + "\"}"),
            "invalid parameters for `tableexport`: " + fifo.string() + ": not a regular file");

  // Typed: the default path beside the drawing, then a typed one.
  doc().path = (dir / "site.dwg").string();
  // The default is the drawing's own path with its extension changed to "csv". A drawing without a
  // path gets plain "table.csv", as checked at the end.
  EXPECT_EQ(tc::default_path(s), (dir / "site.csv").string());
  type("tableexport");
  auto line = s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(line);
  // Selecting an object that is not a table only brings a message, and the command keeps asking,
  // so the next selection can be the table.
  ASSERT_TRUE(s.input(Input::selection({*line})));
  EXPECT_EQ(s.history.back(), "The object is not a table.");
  ASSERT_TRUE(s.input(Input::selection({*Handle::parse_hex(h)})));
  EXPECT_EQ(prompt(), "Enter file name <" + (dir / "site.csv").string() + ">:");
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(s.running);
  EXPECT_EQ(slurp(dir / "site.csv"), "x,y\r\n");
  doc().path.reset();
  EXPECT_EQ(tc::default_path(s), "table.csv");
}

TEST_F(TableCellsTest, ValueReaders) {
  // Alignments are numbers from 1 to 9, read row by row from top left: TL is 1, the centre 5, BR
  // 9. Names are matched without regard to case, dash or space; "left" alone gives no row and 1.0
  // is not a whole number, so both are refused.
  EXPECT_EQ(tc::align_value(json("\"Top-Left\"")), 1);
  EXPECT_EQ(tc::align_value(json("\"top left\"")), 1);
  EXPECT_EQ(tc::align_value(json("\"TL\"")), 1);
  EXPECT_EQ(tc::align_value(json("1")), 1);
  EXPECT_EQ(tc::align_value(json("\"center\"")), 5);
  EXPECT_EQ(tc::align_value(json("\"middle\"")), 5);
  for (const char* bad : {"0", "10", "\"left\"", "1.0"}) EXPECT_FALSE(tc::align_value(json(bad))) << bad;
  for (const char* lw : {"\"0.25mm\"", "\"0.25 MM\"", "0.25"}) {
    EXPECT_EQ(tc::lineweight_value(json(lw)), doc::Lineweight::mm100(25)) << lw;
  }
  // Values snap to a standard lineweight. 0.07 mm lies midway between 0.05 and 0.09 and takes the
  // lower one. 2.12 is above the heaviest, 2.11, and is refused and not cut down.
  EXPECT_EQ(tc::lineweight_value(json("0.07")), doc::Lineweight::mm100(5));
  EXPECT_EQ(tc::lineweight_value(json("\"BYBLOCK\"")), doc::Lineweight::by_block());
  EXPECT_FALSE(tc::lineweight_value(json("2.12")));
  EXPECT_FALSE(tc::lineweight_value(json("\"25\"")));
  // Numbers count only as color indexes, so 0 and 256 are refused. The same values written as text
  // are accepted and mean by block and by layer.
  EXPECT_FALSE(tc::color_value(json("0")));
  EXPECT_FALSE(tc::color_value(json("256")));
  EXPECT_EQ(tc::color_value(json("\"0\"")), doc::Color::by_block());
  EXPECT_EQ(tc::color_value(json("\"256\"")), doc::Color::by_layer());
  EXPECT_EQ(tc::color_value(json("3")), doc::Color::from_index(3));
  EXPECT_EQ(tc::color_value(json(R"({"kind":"index","value":5})")), doc::Color::from_index(5));
  EXPECT_FALSE(tc::color_value(json("true")));
}

TEST_F(TableCellsTest, CellStylesDefinedChangedDeleted) {
  // Naming a built-in style without any property changes nothing: the reply lists the three
  // built-in ones, and the table style still stores none itself.
  JsonValue r = ok("tablestyle.cellstyle", R"({"name":"Data"})");
  EXPECT_EQ(r.find("cellStyles")->if_array()->size(), 3u);
  EXPECT_TRUE(s.drawing()->table_style("Standard")->cell_styles.empty());

  const std::string h = make(R"({"at":[0,0],"rows":2,"cols":2,"cells":[["1","2"]]})");
  set(h, 1, 0, "=A1/B1");
  EXPECT_EQ(text(h, 1, 0), "0.5");
  // The name matches whatever its case, so this changes Data, the style the data cells use. Their
  // text is formatted again at once: 1 / 2 with one decimal as a percentage gives 50.0%.
  ok("tablestyle.cellstyle", R"({"name":"data","format":"percent","precision":1})");
  EXPECT_EQ(text(h, 1, 0), "50.0%");
  ok("tablestyle.cellstyle", R"({"name":"Data","format":"text"})");
  EXPECT_EQ(text(h, 1, 0), "=A1/B1");
  // Deleting a built-in style removes only the changes made to it, so Data formats as at the
  // start. Title had no changes, and deleting it is accepted all the same, while the unknown name
  // Ghost is refused below.
  ok("tablestyle.cellstyle", R"({"name":"Data","delete":true})");
  EXPECT_EQ(text(h, 1, 0), "0.5");
  ok("tablestyle.cellstyle", R"({"name":"Title","delete":true})");

  r = ok("tablestyle.cellstyle",
         R"({"name":"Mine","fill":"red","align":"br","margin":0.1,"marginV":0.2,"borders":{"Top":true,"all":false}})");
  const doc::CellStyle mine = s.drawing()->table_style("Standard")->cell_style("Mine");
  EXPECT_EQ(mine.name, "Mine");
  EXPECT_EQ(mine.align, 9);
  EXPECT_EQ(mine.margin_h, 0.1);
  EXPECT_EQ(mine.margin_v, 0.2);
  // Border keys apply one after the other. Here `all` follows `Top` and switches it off again; in
  // the next call `all` comes first, so the top border stays on. Names are read without regard to
  // case.
  EXPECT_FALSE(mine.borders.top.visible);
  EXPECT_TRUE(mine.fill.has_value());
  // Changes the stored style in place. A null fill removes the fill, whereas a null `textColor` is
  // refused below, since text cannot go without a color.
  ok("tablestyle.cellstyle", R"({"name":"Mine","borders":{"all":false,"top":true},"fill":null})");
  const doc::CellStyle m2 = s.drawing()->table_style("Standard")->cell_style("Mine");
  EXPECT_TRUE(m2.borders.top.visible);
  EXPECT_FALSE(m2.borders.bottom.visible);
  EXPECT_FALSE(m2.fill);
  // `r` is still the reply from creating Mine: the three built-in styles and the new one. The
  // deleted changes to Data did not take the style out of the list.
  EXPECT_EQ(r.find("cellStyles")->if_array()->size(), 4u);

  const std::string id = "invalid parameters for `tablestyle.cellstyle`: ";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {R"({"name":"X","style":"Nope"})", "no such table style"},
      {R"({"name":"  "})", "`name` of the cell style is required"},
      {R"({"name":"Ghost","delete":true})", "no cell style Ghost"},
      {R"({"name":"X","textHeight":"2"})", "invalid textHeight: \"2\""},
      {R"({"name":"X","textHeight":0})", "invalid textHeight: 0"},
      {R"({"name":"X","textColor":null})", "invalid textColor null"},
      {R"({"name":"X","fill":true})", "invalid fill true"},
      {R"({"name":"X","align":"left"})", "invalid align \"left\" (TL, TC, TR, ML, MC, MR, BL, BC, BR)"},
      {R"({"name":"X","margin":-0.1})", "invalid margin: -0.1"},
      {R"({"name":"X","marginV":"a"})", "invalid marginV: \"a\""},
      {R"({"name":"X","borders":{"diagonal":true}})", "unknown border diagonal"},
      {R"({"name":"X","borders":{"top":{"color":true}}})", "invalid border color true"},
      {R"({"name":"X","borders":{"top":{"lineweight":"25"}}})", "invalid lineweight \"25\""},
      {R"({"name":"X","format":" Fancy "})", "invalid format  Fancy  (general, decimal, percent, text)"},
      {R"({"name":"X","precision":null})", "invalid precision null (0..8)"},
      {R"({"name":"X","precision":9})", "invalid precision 9 (0..8)"},
  };
  for (const auto& [params, message] : bad) EXPECT_EQ(refusal("tablestyle.cellstyle", params), id + message);

  // The 64-style limit refuses a new name but still changes a stored one.
  for (int i = 0; i < 63; ++i) ok("tablestyle.cellstyle", "{\"name\":\"S" + std::to_string(i) + "\",\"precision\":3}");
  // Mine and S0 to S62 make 64 stored styles. The built-in ones do not count while they are
  // unchanged, so the limit is reached exactly here.
  EXPECT_EQ(refusal("tablestyle.cellstyle", R"({"name":"One more","precision":3})"), id + "too many cell styles");
  ok("tablestyle.cellstyle", R"({"name":"S1","precision":4})");
  const std::string long_name(300, 'n');
  // Makes room for one more; at the limit the long name below would be refused before its length
  // mattered.
  ok("tablestyle.cellstyle", "{\"name\":\"S2\",\"delete\":true}");
  ok("tablestyle.cellstyle", "{\"name\":\"" + long_name + "\",\"precision\":5}");
  // A name longer than 255 characters is cut and not refused. New styles go to the end of the
  // list.
  EXPECT_EQ(s.drawing()->table_style("Standard")->cell_style_names().back(), std::string(255, 'n'));
}

TEST_F(TableCellsTest, CellStylesAssigned) {
  ok("tablestyle.cellstyle", R"({"name":"Wide","precision":4})");
  const std::string h = make(R"({"at":[0,0],"rows":4,"cols":3,"cells":[["1","3"]]})");
  set(h, 1, 0, "=A1/B1");
  EXPECT_EQ(text(h, 1, 0), "0.33");
  const std::string p = "{\"handle\":\"" + h + "\",";
  // Given a row and a column, the style is set on that one cell. Its precision of 4 applies at
  // once, and 1 / 3 changes from 0.33 to 0.3333.
  ok("table.cellstyle", p + R"("style":"Wide","row":1,"col":0})");
  EXPECT_EQ(text(h, 1, 0), "0.3333");
  ok("table.cellstyle", p + R"("style":"wide","row":2})");
  // A row without a column sets the style of the row itself and not of its cells. The list grows
  // only as far as needed, with empty names for rows 0 and 1, and keeps the name as typed.
  EXPECT_EQ(table(h).row_styles, (std::vector<std::string>{"", "", "wide"}));
  ok("table.cellstyle", p + R"("style":null,"row":2})");
  // A null style takes the assignment away. The empty entries left at the end are dropped too, so
  // the list is as it was before the first assignment.
  EXPECT_TRUE(table(h).row_styles.empty());
  // A count of 0 rows is raised to 1, and 100 columns are cut to those the table has. Row 0 from
  // column 1 on gets the style, and row 1 stays as it was.
  ok("table.cellstyle", p + R"("style":"Wide","row":0,"rows":0,"col":1,"cols":100})");
  EXPECT_EQ(table(h).cells[0][2].style, "Wide");
  EXPECT_EQ(table(h).cells[1][1].style, "");
  const std::string id = "invalid parameters for `table.cellstyle`: ";
  EXPECT_EQ(refusal("table.cellstyle", p + R"("row":0})"), id + "`style` (cell style name) is required");
  EXPECT_EQ(refusal("table.cellstyle", p + R"("style":5})"), id + "`style` must be a cell style name");
  EXPECT_EQ(refusal("table.cellstyle", p + R"("style":"Nope"})"),
            id + "table style Standard has no cell style Nope (it has Title, Header, Data, Wide)");
  // Only counts are fitted to the table. A start row or column outside it is refused.
  EXPECT_EQ(refusal("table.cellstyle", p + R"("style":"Data","row":9})"), id + "row 9 is outside the table");
  EXPECT_EQ(refusal("table.cellstyle", p + R"("style":"Data","col":3})"), id + "column 3 is outside the table");
}

TEST_F(TableCellsTest, CellStyleMachine) {
  type("tablestyle.cellstyle");
  EXPECT_EQ(prompt(), "Enter cell style name of table style Standard <Data>:");
  type("Totals");
  // Entering an unknown name stores the new style right away, before any property is chosen.
  EXPECT_EQ(s.drawing()->table_style("Standard")->cell_style_names().back(), "Totals");
  type("p");
  EXPECT_EQ(prompt(), "Enter precision (0-8):");
  type("many");
  // Typed text that is not a number reaches the range check as 99, so it is refused with the same
  // message as a number out of range. The command then returns to its options, where "h" is read
  // as the next one.
  EXPECT_EQ(s.history.back(), "invalid precision 99 (0..8)");
  type("h");
  type("abc");
  EXPECT_EQ(s.history.back(), "Requires a number.");
  type("b");
  type("off");
  // "off" switches the borders off together; the left one stands for them here.
  EXPECT_FALSE(s.drawing()->table_style("Standard")->cell_style("Totals").borders.left.visible);
  type("zzz");
  EXPECT_EQ(s.history.back(), "Invalid option keyword.");
  type("x");
  EXPECT_FALSE(s.running);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
