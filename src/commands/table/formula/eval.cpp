// Evaluating a parsed formula against one table: reading cells, operators,
// functions, and the error values that spread from cell to cell.
#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/table/formula/formula.hpp"

namespace kavrel::commands::table::formula {

namespace {

// Ties go away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) noexcept { return std::round(v); }

// Numbers gathered for one aggregate, or the first error met, which ends the gathering.
struct ArgList {
  std::vector<double> nums;
  std::optional<FormulaError> error;
};

}  // namespace

// Strips blanks and commas and applies a trailing percent sign, so "1,250.5" gives 1250.5 and "12
// %" gives 0.12. A comma is never a decimal point. Empty text, more than 64 bytes after trimming,
// or a result that is not finite gives none.
std::optional<double> number_of(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.empty() || t.size() > 64) return std::nullopt;
  double scale = 1;
  if (t.back() == '%') {
    t.remove_suffix(1);
    t = trim_white_space_end(t);
    scale = 0.01;
  }
  std::string s;
  for (char c : t) {
    if (c != ' ' && c != ',') s.push_back(c);
  }
  if (s.empty()) return std::nullopt;
  // Only a plain decimal: the words for infinity and not-a-number are text.
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
    if (!ok) return std::nullopt;
  }
  const auto v = parse_real(s);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  const double r = *v * scale;
  if (!std::isfinite(r)) return std::nullopt;
  return r;
}

// Keeps a reference, so the table must outlive this object. Taking the smaller of the two row
// counts means that a row below rows_ can always be indexed in both lists.
Values::Values(const doc::Table& table)
    : table_(table),
      rows_(std::min(table.row_heights.size(), table.cells.size())),
      cols_(table.col_widths.size()) {}

void Values::set(std::uint32_t row, std::uint32_t col, Outcome value) {
  // The key is unique only while col is below cols_: with 4 columns, row 2 and column 3 give 11.
  results_[std::uint64_t{row} * cols_ + col] = value;
}

// Looks at computed results first, then at the stored text. A formula cell must have been given
// its result through set() before another formula reads it, hence the need to evaluate in
// dependency order.
std::variant<std::monostate, double, FormulaError> Values::cell(std::uint32_t row, std::uint32_t col) const {
  if (row >= rows_ || col >= cols_) return FormulaError::Ref;
  if (const auto it = results_.find(std::uint64_t{row} * cols_ + col); it != results_.end()) {
    if (const double* d = std::get_if<double>(&it->second)) return *d;
    return std::get<FormulaError>(it->second);
  }
  const auto& cells = table_.cells[row];
  // A row may hold fewer cells than the table has columns; the rest read as empty.
  if (col >= cells.size()) return std::monostate{};
  const doc::TableCell& c = cells[col];
  // A formula still without a result means its value is not available yet, which is reported as a
  // cycle rather than read from its old text.
  if (c.formula) return FormulaError::Cycle;
  if (const auto v = number_of(c.text)) return *v;
  return std::monostate{};
}

Outcome Values::eval(const Expr& e) const { return eval_at(e, 0); }

// Collects the numbers of all arguments, then combines them. Cells named directly or through a
// range are skipped when they hold text or nothing, while an error in one of them becomes the
// result, for Count as well.
Outcome Values::aggregate(Func f, const std::vector<ExprPtr>& args) const {
  ArgList list;
  const auto take_cell = [&](std::uint32_t r, std::uint32_t c) -> bool {
    const auto v = cell(r, c);
    if (const double* d = std::get_if<double>(&v)) {
      list.nums.push_back(*d);
      return true;
    }
    if (const auto* err = std::get_if<FormulaError>(&v)) {
      list.error = *err;
      return false;
    }
    return true;
  };
  for (const ExprPtr& a : args) {
    if (const auto* c = std::get_if<Expr::Cell>(&a->node)) {
      if (!take_cell(c->row, c->col)) return *list.error;
      continue;
    }
    if (const auto* rg = std::get_if<Expr::Range>(&a->node)) {
      // The whole range must lie inside the table, and its size is checked before the loop starts,
      // so an oversized range costs nothing.
      if (rg->bottom >= rows_ || rg->right >= cols_) return FormulaError::Ref;
      const std::uint64_t cells = (std::uint64_t{rg->bottom} - rg->top + 1) * (std::uint64_t{rg->right} - rg->left + 1);
      if (cells > kMaxRangeCells) return FormulaError::Limit;
      for (std::uint32_t r = rg->top; r <= rg->bottom; ++r) {
        for (std::uint32_t c = rg->left; c <= rg->right; ++c) {
          if (!take_cell(r, c)) return *list.error;
        }
      }
      continue;
    }
    // Any other argument is evaluated as an ordinary expression, where text is not skipped: with
    // text in A1, SUM(A1) is 0 but SUM(A1+1) is #VALUE.
    const Outcome v = eval(*a);
    if (const auto* err = std::get_if<FormulaError>(&v)) return *err;
    list.nums.push_back(std::get<double>(v));
  }
  double out = 0;
  const auto& n = list.nums;
  switch (f) {
    case Func::Sum:
      for (double x : n) out += x;
      break;
    case Func::Avg:
      // An average of no numbers would divide by zero; Min and Max of no numbers give 0 instead.
      if (n.empty()) return FormulaError::DivZero;
      for (double x : n) out += x;
      out /= static_cast<double>(n.size());
      break;
    case Func::Count:
      out = static_cast<double>(n.size());
      break;
    case Func::Min:
      out = n.empty() ? 0 : *std::min_element(n.begin(), n.end());
      break;
    case Func::Max:
      out = n.empty() ? 0 : *std::max_element(n.begin(), n.end());
      break;
    case Func::Abs:
    case Func::Round:
      return FormulaError::Value;  // not aggregates; never routed here
  }
  // Catches sums that overflow to infinity.
  if (!std::isfinite(out)) return FormulaError::Value;
  return out;
}

// Walks the tree with one branch per node kind. The first error met is returned unchanged, so it
// spreads to every formula that uses the cell.
Outcome Values::eval_at(const Expr& e, int depth) const {
  // The parser bounds nesting; this guards trees built by other means.
  if (depth > 4 * kMaxDepth + 8) return FormulaError::Limit;
  return std::visit(
      [&](const auto& n) -> Outcome {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, Expr::Num>) {
          return n.value;
        } else if constexpr (std::is_same_v<N, Expr::Cell>) {
          const auto v = cell(n.row, n.col);
          if (const double* d = std::get_if<double>(&v)) return *d;
          if (const auto* err = std::get_if<FormulaError>(&v)) return *err;
          // No number here means text or a blank. Text in arithmetic is an error, a blank counts
          // as 0. Indexing the row is fine because cell() has already answered Ref for a row
          // outside the table.
          const auto& row = table_.cells[n.row];
          if (n.col < row.size() && !trim_white_space(row[n.col].text).empty()) return FormulaError::Value;
          return 0.0;
        } else if constexpr (std::is_same_v<N, Expr::Range>) {
          // A range standing alone is summed, so "=A1:A3" equals SUM(A1:A3). It is wrapped in a
          // node of its own because aggregate() takes a list of owned expressions.
          std::vector<ExprPtr> one;
          auto copy = std::make_unique<Expr>();
          copy->node = n;
          one.push_back(std::move(copy));
          return aggregate(Func::Sum, one);
        } else if constexpr (std::is_same_v<N, Expr::RefErr>) {
          return FormulaError::Ref;
        } else if constexpr (std::is_same_v<N, Expr::Neg>) {
          const Outcome v = eval_at(*n.operand, depth + 1);
          if (const double* d = std::get_if<double>(&v)) return -*d;
          return v;
        } else if constexpr (std::is_same_v<N, Expr::Chain>) {
          Outcome acc = eval_at(*n.first, depth + 1);
          if (std::holds_alternative<FormulaError>(acc)) return acc;
          double v = std::get<double>(acc);
          // Strictly left to right, which gives operators of equal rank their usual meaning: 8/4*2
          // is 4.
          for (const auto& [op, operand] : n.rest) {
            const Outcome r = eval_at(*operand, depth + 1);
            if (std::holds_alternative<FormulaError>(r)) return r;
            const double x = std::get<double>(r);
            switch (op) {
              case '+': v += x; break;
              case '-': v -= x; break;
              case '*': v *= x; break;
              // The parser puts only + - * / into a chain, so this case is division.
              default:
                if (x == 0) return FormulaError::DivZero;
                v /= x;
                break;
            }
          }
          if (!std::isfinite(v)) return FormulaError::Value;
          return v;
        } else if constexpr (std::is_same_v<N, Expr::Pow>) {
          const Outcome last = eval_at(*n.operands.back(), depth + 1);
          if (std::holds_alternative<FormulaError>(last)) return last;
          double v = std::get<double>(last);
          // Right to left, starting from the last operand: 2^3^2 is 2^9, or 512. The index is
          // tested and then lowered, so the loop ends after operand 0 without going below it.
          for (std::size_t i = n.operands.size() - 1; i-- > 0;) {
            const Outcome b = eval_at(*n.operands[i], depth + 1);
            if (std::holds_alternative<FormulaError>(b)) return b;
            v = std::pow(std::get<double>(b), v);
          }
          if (!std::isfinite(v)) return FormulaError::Value;
          return v;
        } else {
          static_assert(std::is_same_v<N, Expr::Call>);
          switch (n.func) {
            case Func::Abs: {
              // Reading args[0] relies on the parser, which accepts Abs with exactly one argument
              // and Round with one or two.
              const Outcome v = eval_at(*n.args[0], depth + 1);
              if (const double* d = std::get_if<double>(&v)) return std::fabs(*d);
              return v;
            }
            case Func::Round: {
              const Outcome x = eval_at(*n.args[0], depth + 1);
              if (std::holds_alternative<FormulaError>(x)) return x;
              double places = 0;
              if (n.args.size() > 1) {
                const Outcome p = eval_at(*n.args[1], depth + 1);
                if (std::holds_alternative<FormulaError>(p)) return p;
                // Places are rounded to a whole number and held between -8 and 8. Negative places
                // round to the left of the point: ROUND(1234.567, -2) scales by 0.01 to 12.34567,
                // rounds to 12 and returns 1200.
                places = std::clamp(round_half_away(std::get<double>(p)), -8.0, 8.0);
                if (std::isnan(places)) places = 0;
              }
              const double scale = std::pow(10.0, places);
              const double r = round_half_away(std::get<double>(x) * scale) / scale;
              if (!std::isfinite(r)) return FormulaError::Value;
              return r;
            }
            case Func::Sum:
            case Func::Avg:
            case Func::Count:
            case Func::Min:
            case Func::Max:
              return aggregate(n.func, n.args);
          }
          return FormulaError::Value;
        }
      },
      e.node);
}

}  // namespace kavrel::commands::table::formula
