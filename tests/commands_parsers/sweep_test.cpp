// Fuzz-style sweeps over the command families' readers of outside text: every prefix
// of a few seed texts and every one of their bytes replaced by characters
// that change what a token is. Each reader gives a value or its error,
// within its limits, and (in the sanitizer build) touches no memory it does
// not own. Shifting formulas is checked to keep everything but the
// references it moves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "commands/table/csv.hpp"
#include "commands/table/formula/formula.hpp"
#include "commands/utility/calc.hpp"
#include "doc/table.hpp"
#include "doc/table_style.hpp"

namespace kavrel::commands {
namespace {
namespace KAVREL_UNITY_ID {

namespace fm = table::formula;
namespace calc = utility::calc;

// Every prefix of the seed, then the seed with each byte replaced in turn.
void sweep(std::string_view seed, std::string_view bytes, const std::function<void(const std::string&)>& check) {
  for (std::size_t n = 0; n <= seed.size(); ++n) check(std::string(seed.substr(0, n)));
  std::string copy(seed);
  for (std::size_t i = 0; i < copy.size(); ++i) {
    const char was = copy[i];
    for (const char b : bytes) {
      if (b == was) continue;
      copy[i] = b;
      check(copy);
    }
    copy[i] = was;
  }
}

// [SECTION] Cell formulas

constexpr std::string_view kFormulaBytes{"\0 (),:-+^9.eEZ$#\xff", 18};

const std::vector<std::string_view> kFormulaSeeds = {
    "=SUM(A1:B3)*2-AVG(C2,$D$4)/ROUND(1.25e2,1)",
    "=7D2+2F1^-A9999999+ZZZ1",
    "= -(--B2) + max(A1:A9999998; 3) + #REF + A1:#REF",
    "=count(A1,B1:C2,.5)+abs(-3)+min(E5:A1)",
};

// How a formula reads apart from its references: every token that is not a
// cell, a "#REF" or a range's colon, numbers by their exact bits.
std::string reading(std::string_view text) {
  std::string_view body = text;
  while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);
  const auto toks = fm::tokens(body);
  if (!std::holds_alternative<std::vector<fm::Tok>>(toks)) return "(no tokens)";
  std::string out;
  for (const fm::Tok& t : std::get<std::vector<fm::Tok>>(toks)) {
    switch (t.kind) {
      case fm::Tok::Kind::Num:
        out += "n" + std::to_string(std::bit_cast<std::uint64_t>(t.num)) + " ";
        break;
      case fm::Tok::Kind::Name:
        out += std::string(body.substr(t.begin, t.end - t.begin)) + " ";
        break;
      case fm::Tok::Kind::Punct:
        if (t.punct != ':') out += std::string(1, t.punct) + " ";
        break;
      case fm::Tok::Kind::Cell:
      case fm::Tok::Kind::RefErr:
        break;
    }
  }
  return out;
}

bool parses(std::string_view text) { return std::holds_alternative<fm::ExprPtr>(fm::parse(text)); }

doc::Table grid() {
  doc::Table t;
  t.row_heights.assign(6, 1.0);
  t.col_widths.assign(5, 1.0);
  t.cells.assign(6, std::vector<doc::TableCell>(5));
  t.cells[0][0].text = "2";
  t.cells[1][1].text = "1,250.5";
  t.cells[2][2].formula = "=A1*3";
  t.cells[3][3].formula = "=E6";  // a cycle through the formula under test
  return t;
}

TEST(FormulaSweep, EveryTextReadsToAValueOrAnError) {
  const doc::TableStyle style;
  for (const std::string_view seed : kFormulaSeeds) {
    sweep(seed, kFormulaBytes, [&](const std::string& text) {
      const auto tokens = fm::tokens(text);
      if (const auto* toks = std::get_if<std::vector<fm::Tok>>(&tokens)) {
        std::size_t last = 0;
        for (const fm::Tok& t : *toks) {
          ASSERT_TRUE(t.begin >= last && t.begin < t.end && t.end <= text.size()) << text;
          last = t.end;
        }
      }
      (void)parses(text);
      doc::Table t = grid();
      t.cells[5][4].formula = text;
      fm::recalc(t, style);
      const std::string& got = t.cells[5][4].text;
      const bool error = got.starts_with("#");
      const bool number = !got.empty() && fm::number_of(got).has_value();
      EXPECT_TRUE(error || number) << "'" << text << "' gave '" << got << "'";
    });
  }
}

// A shift moves references and nothing else: the formula reads the same
// numbers, names and operators, and parses exactly when it did.
TEST(FormulaSweep, ShiftsChangeOnlyTheReferences) {
  using S = fm::Shift;
  std::size_t failures = 0;
  for (const std::string_view seed : kFormulaSeeds) {
    sweep(seed, kFormulaBytes, [&](const std::string& text) {
      for (const S change : {S::InsertRow, S::DeleteRow, S::InsertCol, S::DeleteCol}) {
        for (const std::uint64_t index : {0u, 1u, 3u, 4u, 5u, 25u, 18276u, 9999997u, 9999998u}) {
          const std::string shifted = fm::shift_formula(text, change, index);
          if (reading(shifted) == reading(text) && parses(shifted) == parses(text)) continue;
          if (failures++ < 8) {
            ADD_FAILURE() << "'" << text << "' became '" << shifted << "' (" << static_cast<int>(change) << " at "
                          << index << ")";
          }
        }
      }
    });
  }
  EXPECT_EQ(failures, 0u);
}

// [SECTION] The calculator and its units

constexpr std::string_view kCalcBytes{"\0 ()[],<&^*-+9.eEx\xff", 20};

TEST(CalcSweep, EveryTextGivesAValueOrAMessage) {
  const JsonValue vars = parse_json(R"({"x": 2, "p": [1, 2]})").value();
  const std::vector<std::string_view> seeds = {
      "sqrt(2)*[1,2]+dist([0,0],[3<45])-ang([1,1],[2,0],[0,2])",
      "-(x^-2^0.5)/rot(p,[0,0],90)&vec1([0,0],[0,5])+ill([0,0],[1,1],[0,1],[1,0])",
      "round(1.5e300*1e10)+min(3,-1,2)+log(0)+[2,4]/0",
  };
  for (const std::string_view seed : seeds) {
    sweep(seed, kCalcBytes, [&](const std::string& text) {
      const auto v = calc::eval_val(text, vars);
      if (v) {
        (void)v->text();
        (void)to_json(v->json());
      } else {
        EXPECT_FALSE(v.error().empty()) << text;
      }
    });
  }
}

TEST(CalcSweep, UnitNamesGiveAValueOrAMessage) {
  const std::vector<std::string_view> seeds = {"gal (UK)", "\xc2\xb5m", "m\xc2\xb2", "acre", " MM "};
  for (const std::string_view from : seeds) {
    sweep(from, std::string_view{"\0 (m2\xc2\xb2\xff", 8}, [&](const std::string& text) {
      for (const auto kind : {std::optional<std::string_view>{}, std::optional<std::string_view>{"length"},
                              std::optional<std::string_view>{text}}) {
        const auto r = calc::convert(kind, text, "mm", 1.5);
        if (!r) {
          EXPECT_FALSE(r.error().empty()) << text;
        }
        const auto back = calc::convert(kind, "m2", text, 1e308);
        if (back) {
          EXPECT_TRUE(std::isfinite(*back)) << text;
        }
      }
    });
  }
}

// The longest texts the calculator takes: a chain of 9,999 signs and one of
// powers, each read without deep recursion.
TEST(CalcSweep, LongestChainsOfSignsAndPowers) {
  const JsonValue none;
  const auto minus = calc::eval_val(std::string(9'999, '-') + "1", none);
  ASSERT_TRUE(minus);
  EXPECT_EQ(minus->text(), "-1");
  const auto plus = calc::eval_val(std::string(9'998, '-') + "1", none);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->text(), "1");
  std::string powers = "1";
  while (powers.size() + 2 <= calc::kMaxText) powers += "^1";
  const auto p = calc::eval_val(powers, none);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text(), "1");
  std::string signed_powers = "2";
  while (signed_powers.size() + 3 <= calc::kMaxText) signed_powers += "^-1";
  EXPECT_TRUE(calc::eval_val(signed_powers, none));
  std::string nested = std::string(calc::kMaxDepth - 1, '(') + "1" + std::string(calc::kMaxDepth - 1, ')');
  EXPECT_TRUE(calc::eval_val(nested, none));
  EXPECT_FALSE(calc::eval_val(std::string(calc::kMaxText, '('), none));
  EXPECT_FALSE(calc::eval_val(std::string(calc::kMaxText + 1, '1'), none));
}

// [SECTION] Linked CSV files

TEST(CsvSweep, EveryTextGivesBoundedRecords) {
  const std::vector<std::string_view> seeds = {
      "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\nx\"y,\"q\"tail\n\nlast",
      "h1;h2;h3\r1;2;3\r\n\"open",
      "a\tb\t\"c\td\"\n1\t\t3",
  };
  for (const std::string_view seed : seeds) {
    sweep(seed, std::string_view{"\0\"\r\n,;\t\xff", 8}, [&](const std::string& text) {
      for (const char sep : {',', ';', '\t', table::breaks::separator_for("x.csv", text)}) {
        const table::breaks::Records r = table::breaks::parse_records(text, sep);
        ASSERT_LE(r.size(), table::breaks::kMaxRecords);
        std::size_t bytes = 0;
        for (const auto& record : r) {
          ASSERT_LE(record.size(), table::breaks::kMaxFields);
          for (const auto& f : record) bytes += f.size();
        }
        EXPECT_LE(bytes, text.size()) << text;
      }
    });
  }
}

// Texts past the limits: the records and fields beyond them are dropped,
// and the work stays proportional to the text.
TEST(CsvSweep, LimitsHoldOnLargeTexts) {
  const auto r = table::breaks::parse_records(std::string(1'000'000, ','), ',');
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].size(), table::breaks::kMaxFields);
  EXPECT_EQ(table::breaks::parse_records(std::string(1'000'000, '\n'), ',').size(), table::breaks::kMaxRecords);
  EXPECT_EQ(table::breaks::parse_records("\"" + std::string(1'000'000, 'x'), ',').size(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::commands
