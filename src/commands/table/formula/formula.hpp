// The cell formula language of tables: tokens, the parse tree, A1 cell
// names, reading cells, evaluation with the six error values, and the
// recalculation of one table in dependency order. Pure computation on a
// table handed in; the drawing is never touched here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "doc/table.hpp"
#include "doc/table_style.hpp"

namespace kavrel::commands::table::formula {

// [SECTION] Limits of one formula and of one table
inline constexpr std::size_t kMaxChars = 1024;
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxSigns = 32;
inline constexpr std::size_t kMaxArgs = 256;
inline constexpr std::uint64_t kMaxRangeCells = 100'000;
inline constexpr std::size_t kMaxFormulaCells = 20'000;
inline constexpr std::uint64_t kVisitBudget = 4'000'000;

enum class FormulaError : std::uint8_t { Syntax, Ref, Cycle, DivZero, Value, Limit };

// "#SYNTAX", "#REF", "#CYCLE", "#DIV/0", "#VALUE", "#LIMIT".
std::string_view error_text(FormulaError e) noexcept;

// [SECTION] Tokens
struct Tok {
  enum class Kind : std::uint8_t { Num, Cell, Name, RefErr, Punct };
  Kind kind = Kind::Num;
  double num = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  char punct = 0;
  std::size_t begin = 0;  // byte range in the source
  std::size_t end = 0;
};

// The tokens of a formula body (no leading "=" handling); Syntax on failure.
[[nodiscard]] std::variant<std::vector<Tok>, FormulaError> tokens(std::string_view text);

// [SECTION] Parse tree
enum class Func : std::uint8_t { Sum, Avg, Count, Min, Max, Abs, Round };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  struct Num {
    double value;
  };
  struct Cell {
    std::uint32_t row;
    std::uint32_t col;
  };
  struct Range {  // normalised: top <= bottom, left <= right
    std::uint32_t top;
    std::uint32_t left;
    std::uint32_t bottom;
    std::uint32_t right;
  };
  struct RefErr {};
  struct Neg {
    ExprPtr operand;
  };
  struct Chain {
    ExprPtr first;
    std::vector<std::pair<char, ExprPtr>> rest;
  };
  struct Pow {
    std::vector<ExprPtr> operands;
  };
  struct Call {
    Func func;
    std::vector<ExprPtr> args;
  };
  std::variant<Num, Cell, Range, RefErr, Neg, Chain, Pow, Call> node;
};

// Leading/trailing white space and one leading "=" are dropped first.
[[nodiscard]] std::variant<ExprPtr, FormulaError> parse(std::string_view text);

// [SECTION] Cell names
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_name(std::string_view text);
std::string cell_name(std::uint64_t row, std::uint64_t col);
std::optional<std::uint32_t> col_index(std::string_view letters);

struct Rect {
  std::uint32_t top = 0;
  std::uint32_t left = 0;
  std::uint32_t bottom = 0;
  std::uint32_t right = 0;
};
// Appends every rectangle the expression reads; false once a range covers
// more than 100,000 cells.
bool refs(const Expr& e, std::vector<Rect>& out);

// [SECTION] Shifting references (shift.cpp)
enum class Shift : std::uint8_t { InsertRow, DeleteRow, InsertCol, DeleteCol };
// Rewrites the cell references of one formula text after a row or column at
// `index` is inserted or deleted. A range that loses all its rows (or
// columns) becomes "#REF", one that loses some shrinks; a reference moved
// past the last cell name a formula can hold reads "#REF" as it did. Nothing
// else of how the formula reads changes; a text that does not tokenise is
// given back as it is.
std::string shift_formula(const std::string& formula, Shift change, std::uint64_t index);

// [SECTION] Evaluation
using Outcome = std::variant<double, FormulaError>;

// A cell's text read as a number ("1,250.5", "12 %", "1e3"); none otherwise.
std::optional<double> number_of(std::string_view text);

class Values {
 public:
  explicit Values(const doc::Table& table);

  // A number, not a number (none), or an error.
  std::variant<std::monostate, double, FormulaError> cell(std::uint32_t row, std::uint32_t col) const;
  Outcome eval(const Expr& e) const;
  Outcome aggregate(Func f, const std::vector<ExprPtr>& args) const;

  void set(std::uint32_t row, std::uint32_t col, Outcome value);
  std::size_t rows() const noexcept { return rows_; }
  std::size_t cols() const noexcept { return cols_; }

 private:
  Outcome eval_at(const Expr& e, int depth) const;
  const doc::Table& table_;
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::unordered_map<std::uint64_t, Outcome> results_;  // key row * cols + col
};

// [SECTION] Recalculation of one table
// The cell style name a formula cell is formatted with.
std::string formula_cell_style(const doc::Table& table, std::size_t row, std::size_t col);
// Recomputes the texts of every formula cell; true when a text changed.
bool recalc(doc::Table& table, const doc::TableStyle& style);

}  // namespace kavrel::commands::table::formula
