// The cell formula language and the recalculation of one table: operators,
// functions, cell names, every error value, the limits, cycles and the order
// in which formulas see each other's results.
#include "commands/table/formula/formula.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "doc/table.hpp"
#include "doc/table_style.hpp"

namespace kavrel::commands::table::formula {
namespace {
namespace KAVREL_UNITY_ID {

// Heights, widths and cells are all sized from the same two numbers, so they agree. A new cell has
// empty text and no formula, and neither title nor header is switched on.
doc::Table grid(std::size_t rows, std::size_t cols) {
  doc::Table t;
  t.row_heights.assign(rows, 1.0);
  t.col_widths.assign(cols, 1.0);
  t.cells.assign(rows, std::vector<doc::TableCell>(cols));
  return t;
}

// The text a formula leaves in F10 of a 10 x 6 table holding `texts` (A1-named).
std::string value_of(const std::string& f, const std::vector<std::pair<std::string, std::string>>& texts = {}) {
  doc::Table t = grid(10, 6);
  // Text that starts with "=" goes in as a formula, so a case can chain formulas or pass an error
  // on; everything else is stored as typed. The names are read by parse_cell_name, which gives a
  // zero-based row and column ("B3" is row 2, column 1), and value() throws when a case misspells
  // one.
  for (const auto& [name, text] : texts) {
    const auto at = parse_cell_name(name).value();
    if (!text.empty() && text.front() == '=') t.cells[at.first][at.second].formula = text;
    else t.cells[at.first][at.second].text = text;
  }
  // F10 is the last cell of the grid, so G1 and A11 in the cases lie just one step outside it. The
  // formula is stored unchanged, which lets a case leave out the "=" or double it.
  t.cells[9][5].formula = f;
  recalc(t, doc::TableStyle{});
  return t.cells[9][5].text;
}

TEST(TableFormula, Results) {
  struct Case {
    std::string formula;
    std::vector<std::pair<std::string, std::string>> cells;
    std::string want;
  };
  // Some results fix less obvious rules. "=2^3^2" groups from the right, 2^9 = 512, while a
  // leading minus binds tighter than the power, so "=-2^2" is 4. A range inside arithmetic stands
  // for its sum: (1+0+2)*2 = 6. A comma within cell text is dropped ("1,5" reads as 15), yet
  // between arguments it separates just as ";" does. Text is an error when read directly, but sum
  // and count pass over it.
  const std::vector<Case> cases = {
      {"=1+2*3", {}, "7"},
      {"=(1+2)*3", {}, "9"},
      {"=2^3^2", {}, "512"},
      {"=-2^2", {}, "4"},
      {"=2^-1", {}, "0.5"},
      {"=1--1", {}, "2"},
      {"=+-+-3", {}, "3"},
      {"= 1 +\t2", {}, "3"},
      {"1+2", {}, "3"},
      {"==1", {}, "#SYNTAX"},
      {"=", {}, "#SYNTAX"},
      {"=a1+$A$1+A$1", {{"A1", "2"}}, "6"},
      {"=sum(B3:A1)", {{"A1", "1"}, {"B3", "4"}}, "5"},
      {"=A1:B2:C3", {}, "#SYNTAX"},
      {"=A1:#REF", {}, "#REF"},
      {"=#REF:A1", {}, "#SYNTAX"},
      {"=SUM(A1:A3)+sum(A1:A3)+Sum(A1:A3)", {{"A2", "2"}}, "6"},
      {"=SUM A1", {}, "#SYNTAX"},
      {"=foo(1)", {}, "#SYNTAX"},
      {"=sum()", {}, "#SYNTAX"},
      {"=abs(1;2)", {}, "#SYNTAX"},
      {"=round(1;2;3)", {}, "#SYNTAX"},
      {"=sum(1,2;3)", {}, "6"},
      {"=A1", {{"A1", "abc"}}, "#VALUE"},
      {"=sum(A1)+count(A1)", {{"A1", "abc"}}, "0"},
      {"=average(A1)", {{"A1", "abc"}}, "#DIV/0"},
      {"=avg(A1:A2)", {{"A1", "1"}, {"A2", "2"}}, "1.5"},
      {"=A1+1", {}, "1"},
      {"=min(A1)", {}, "0"},
      {"=max(A1:A3)", {{"A1", "-4"}, {"A2", "7"}}, "7"},
      {"=A1", {{"A1", "1,5"}}, "15"},
      {"=A1", {{"A1", "50%"}}, "0.5"},
      {"=A1", {{"A1", "-5 %"}}, "-0.05"},
      {"=A1", {{"A1", "1e3"}}, "1000"},
      {"=A1", {{"A1", "$5"}}, "#VALUE"},
      {"=A1", {{"A1", "inf"}}, "#VALUE"},
      {"=1/0", {}, "#DIV/0"},
      {"=1/(2-2)", {}, "#DIV/0"},
      {"=10^400", {}, "#VALUE"},
      {"=(-8)^(1/3)", {}, "#VALUE"},
      {"=1e999", {}, "#NUM"},
      {"=1e999+0", {}, "#VALUE"},
      {"=A1+1", {{"A1", "=1/0"}}, "#DIV/0"},
      {"=A1+1", {{"A1", "=1+"}}, "#SYNTAX"},
      {"=sum(A1:A11)", {}, "#REF"},
      {"=G1", {}, "#REF"},
      {"=A11", {}, "#REF"},
      {"=round(2.5)", {}, "3"},
      {"=round(-2.5)", {}, "-3"},
      {"=round(123.456;-1)", {}, "120"},
      {"=round(3.14159; 20)*100000", {}, "314159"},
      {"=abs(-3)", {}, "3"},
      {"=A1:A3*2", {{"A1", "1"}, {"A3", "2"}}, "6"},
      {"=count(A1:B2)", {{"A1", "1"}, {"B2", "x"}, {"A2", "3"}}, "2"},
      {"=2A1", {}, "#SYNTAX"},
      {"=ABCD1", {}, "#SYNTAX"},
      {"=1.2.3", {}, "#SYNTAX"},
      {"=.5+5.", {}, "5.5"},
      {"=1e-3*1000", {}, "1"},
      {"=A1 & B1", {}, "#SYNTAX"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.formula, c.cells), c.want) << c.formula;
}

TEST(TableFormula, CellNames) {
  // Column letters count without a zero digit: 26 one-letter names fill indexes 0 to 25, 676
  // two-letter names fill 26 to 701, and 702 starts the three-letter ones.
  EXPECT_EQ(cell_name(0, 0), "A1");
  EXPECT_EQ(cell_name(0, 25), "Z1");
  EXPECT_EQ(cell_name(0, 26), "AA1");
  EXPECT_EQ(cell_name(9, 27), "AB10");
  EXPECT_EQ(cell_name(99, 701), "ZZ100");
  EXPECT_EQ(cell_name(0, 702), "AAA1");
  // Blanks around the name, "$" marks and letter case make no difference. "aa" is 1*26+1 = 27, so
  // index 26, and row 12 is index 11.
  EXPECT_EQ(parse_cell_name(" $aa$12 "), (std::pair<std::uint32_t, std::uint32_t>{11, 26}));
  EXPECT_EQ(parse_cell_name("ZZZ1"), (std::pair<std::uint32_t, std::uint32_t>{0, 18277}));
  // Refused here are row 0, a row of eight digits, four column letters, a digit in front, a name
  // without a row, and the empty name.
  for (const char* bad : {"A0", "A12345678", "AAAA1", "1A", "A", ""}) EXPECT_FALSE(parse_cell_name(bad)) << bad;
  // Column names obey the same three-letter limit and must consist of letters alone, so a full
  // cell name is no column.
  EXPECT_FALSE(col_index("ABCD"));
  EXPECT_FALSE(col_index("A1"));
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TableFormula, Limits) {
  // Each limit is tried from both sides, the last accepted count and the one after it: 31 and 32
  // parentheses, 32 and 33 signs, 256 and 257 arguments.
  EXPECT_EQ(value_of("=" + repeat("(", 31) + "1" + repeat(")", 31)), "1");
  EXPECT_EQ(value_of("=" + repeat("(", 32) + "1" + repeat(")", 32)), "#LIMIT");
  EXPECT_EQ(value_of("=" + repeat("-", 32) + "1"), "1");
  EXPECT_EQ(value_of("=" + repeat("-", 33) + "1"), "#LIMIT");
  EXPECT_EQ(value_of("=sum(" + repeat("1,", 255) + "1)"), "256");
  EXPECT_EQ(value_of("=sum(" + repeat("1,", 256) + "1)"), "#LIMIT");
  // The blank after the first 1 makes the length come out even: 2 + 511*2 = 1024. The value is 1 +
  // 511 = 512.
  const std::string exact = "1 " + repeat("+1", 511);  // 1024 characters after the "="
  ASSERT_EQ(exact.size(), 1024u);
  EXPECT_EQ(value_of("=" + exact), "512");
  // One more digit turns the last term into 11, which is still valid syntax, so the length alone
  // causes the error.
  EXPECT_EQ(value_of("=" + exact + "1"), "#LIMIT");
  // Deep nesting of calls counts two levels each and must not exhaust the stack.
  EXPECT_EQ(value_of("=" + repeat("abs(", 5000) + "1" + repeat(")", 5000)), "#LIMIT");
  // Ranges: 100,000 cells are accepted by the count (and here reach past the table).
  EXPECT_EQ(value_of("=sum(A1:A100000)"), "#REF");
  // The same kind of range that gave #REF now gives #LIMIT, so the cell count is checked ahead of
  // the table's bounds.
  EXPECT_EQ(value_of("=sum(A1:A100001)"), "#LIMIT");
}

TEST(TableFormula, RecalcOrderAndCycles) {
  doc::Table t = grid(1, 6);
  // C1 reads B1, which reads A1: 5*2 = 10, then 10+1 = 11. With 6 in A1 both must move in a single
  // recalc, to 12 and 13.
  t.cells[0][2].formula = "=B1+1";
  t.cells[0][1].formula = "=A1*2";
  t.cells[0][0].text = "5";
  EXPECT_TRUE(recalc(t, doc::TableStyle{}));
  EXPECT_EQ(t.cells[0][2].text, "11");
  t.cells[0][0].text = "6";
  recalc(t, doc::TableStyle{});
  EXPECT_EQ(t.cells[0][1].text, "12");
  EXPECT_EQ(t.cells[0][2].text, "13");
  EXPECT_FALSE(recalc(t, doc::TableStyle{}));  // nothing changes the second time

  // A1 and B1 read each other. C1 is outside that loop but reads it, and so shows #CYCLE as well.
  // A2 names itself, and B5 lies within the range it sums. D1 depends on none of them and still
  // computes.
  doc::Table c = grid(5, 4);
  c.cells[0][0].formula = "=B1";
  c.cells[0][1].formula = "=A1";
  c.cells[0][2].formula = "=A1+1";
  c.cells[0][3].formula = "=5";
  c.cells[1][0].formula = "=A2+1";
  c.cells[4][1].formula = "=sum(B1:B5)";
  recalc(c, doc::TableStyle{});
  EXPECT_EQ(c.cells[0][0].text, "#CYCLE");
  EXPECT_EQ(c.cells[0][1].text, "#CYCLE");
  EXPECT_EQ(c.cells[0][2].text, "#CYCLE");
  EXPECT_EQ(c.cells[0][3].text, "5");
  EXPECT_EQ(c.cells[1][0].text, "#CYCLE");
  EXPECT_EQ(c.cells[4][1].text, "#CYCLE");
}

TEST(TableFormula, TableLimits) {
  // 20,000 formula cells compute; one more makes all of them #LIMIT.
  doc::Table t = grid(200, 101);
  // 200 rows of 100 formulas are exactly 20,000; the 101st column stays free for the one that goes
  // over.
  for (std::size_t r = 0; r < 200; ++r) {
    for (std::size_t c = 0; c < 100; ++c) t.cells[r][c].formula = "=1";
  }
  recalc(t, doc::TableStyle{});
  EXPECT_EQ(t.cells[199][99].text, "1");
  t.cells[0][100].formula = "=1";
  recalc(t, doc::TableStyle{});
  EXPECT_EQ(t.cells[199][99].text, "#LIMIT");
  EXPECT_EQ(t.cells[0][0].text, "#LIMIT");

  // The visit budget: 41 formulas of 100,000 cells each pass 4,000,000 at
  // the 41st; it and every later formula show #LIMIT, earlier ones compute.
  doc::Table b = grid(1000, 150);
  // CV is column 100, so each range covers 100*1000 cells. The formulas start in the column after
  // it and thus never sum themselves. Forty of them use up 4,000,000 visits exactly, which is
  // still allowed.
  for (std::size_t c = 0; c < 41; ++c) b.cells[0][100 + c].formula = "=sum(A1:CV1000)";
  // This one reads no cells at all, yet it sits in a later row and comes after the budget has run
  // out.
  b.cells[1][149].formula = "=7";
  recalc(b, doc::TableStyle{});
  EXPECT_EQ(b.cells[0][100].text, "0");
  EXPECT_EQ(b.cells[0][139].text, "0");
  EXPECT_EQ(b.cells[0][140].text, "#LIMIT");
  EXPECT_EQ(b.cells[1][149].text, "#LIMIT");
}

TEST(TableFormula, StyleOfResult) {
  doc::Table t = grid(3, 2);
  t.title = true;
  t.header = true;
  t.cells[0][0].formula = "=1/3";
  // Row 0 is the title, row 1 the header and row 2 data, so each formula falls under a different
  // cell style.
  t.cells[1][0].formula = "=2/3";
  t.cells[2][0].formula = "=A2+B2";
  doc::TableStyle st;
  doc::CellStyle text = st.cell_style("Data");
  // In a cell of Text format the formula is not computed: its own source stays as the text.
  text.format = doc::CellFormat::Text;
  st.set_cell_style(text);
  doc::CellStyle header = st.cell_style("Header");
  header.precision = 4;
  st.set_cell_style(header);
  recalc(t, st);
  EXPECT_EQ(t.cells[2][0].text, "=A2+B2");
  EXPECT_EQ(t.cells[1][0].text, "0.6667");
  EXPECT_EQ(formula_cell_style(t, 0, 0), "Title");
  // A style named for the row wins over the header role, after the blanks around it are cut off.
  t.row_styles = {"", " Mine "};
  EXPECT_EQ(formula_cell_style(t, 1, 0), "Mine");
}

// Hostile text: random formulas and CSV never crash, hang or read outside
// the table; every formula ends with a number or one of the six error texts.
TEST(TableFormula, RandomTextIsHarmless) {
  // Characters are drawn one byte at a time, so the two bytes above ASCII also turn up alone, as
  // broken UTF-8.
  const std::string alphabet = "0123456789.eE+-*/^(),;:$#refsumavgrndABZ \t=%\"\n\xC3\xA9";
  // The fixed seed makes every run produce the same formulas, so a failure can be repeated. It
  // must not be zero, since the shifts and xors below would then yield zero forever.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  // One table serves all rounds, so formulas pile up in its 16 cells and can refer to each other's
  // results and errors.
  doc::Table t = grid(4, 4);
  for (int round = 0; round < 2000; ++round) {
    std::string f;
    const std::size_t len = next() % 40;
    for (std::size_t i = 0; i < len; ++i) f += alphabet[next() % alphabet.size()];
    t.cells[next() % 4][next() % 4].formula = f;
    recalc(t, doc::TableStyle{});
    for (const auto& row : t.cells) {
      for (const auto& c : row) {
        if (!c.formula) continue;
        // This has to stop the test, because front() on an empty string is undefined.
        ASSERT_FALSE(c.text.empty()) << f;
        const char first = c.text.front();
        EXPECT_TRUE(first == '#' || first == '-' || (first >= '0' && first <= '9')) << f << " -> " << c.text;
      }
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::commands::table::formula
