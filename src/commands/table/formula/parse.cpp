// Formula text to tokens and parse tree, A1 cell names, and the rectangles a
// formula reads. Nesting is bounded before recursion goes deeper, so hostile
// text cannot exhaust the stack.
#include <algorithm>
#include <limits>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/table/formula/formula.hpp"

namespace kavrel::commands::table::formula {

namespace {

// In the order of the FormulaError values, since error_text() uses the value as an index; a new
// error needs its text at the same position.
constexpr std::array<std::string_view, 6> kErrorTexts = {"#SYNTAX", "#REF", "#CYCLE", "#DIV/0", "#VALUE", "#LIMIT"};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_punct(char c) noexcept {
  switch (c) {
    case '(': case ')': case '*': case '+': case ',': case '-': case '/': case ':': case ';': case '^':
      return true;
    default:
      return false;
  }
}

// A run of digits with at most one point, and at least one digit.
bool valid_mantissa(std::string_view s) noexcept {
  // Whatever is not a digit counts as a point, which holds because tokens() passes in nothing
  // else. "5." and ".5" are accepted, "." and "1.2.3" are not.
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : s) {
    if (is_digit(c)) ++digits;
    else ++points;
  }
  return digits > 0 && points <= 1;
}

// Recursive descent over the token list, loosest binding first: expr() for + and -, term() for *
// and /, power() for ^, unary() for signs, primary() for values, brackets and calls. Each method
// leaves pos_ behind what it used, and returns null with error_ set on failure, which callers pass
// straight up. src_ is only a view, so the text must outlive the parser, and it must be the text
// the tokens were made from.
class FormulaParser {
 public:
  FormulaParser(std::vector<Tok> toks, std::string_view src) : toks_(std::move(toks)), src_(src) {}

  std::variant<ExprPtr, FormulaError> run() {
    if (toks_.empty()) return FormulaError::Syntax;
    auto e = expr();
    if (!e) return error_;
    // Tokens left over mean that two values stand side by side, as in "1 2", or that a closing
    // bracket is extra.
    if (pos_ != toks_.size()) return FormulaError::Syntax;
    return e;
  }

 private:
  const Tok* peek() const noexcept { return pos_ < toks_.size() ? &toks_[pos_] : nullptr; }
  bool at_punct(char c) const noexcept {
    const Tok* t = peek();
    return t != nullptr && t->kind == Tok::Kind::Punct && t->punct == c;
  }
  ExprPtr fail(FormulaError e) {
    error_ = e;
    return nullptr;
  }
  static ExprPtr make(auto node) {
    auto e = std::make_unique<Expr>();
    e->node = std::move(node);
    return e;
  }

  ExprPtr expr() {
    // Brackets and call arguments all come back through here, so this count bounds the recursion.
    // The outermost expression uses one level, which leaves room for 31 nested brackets. A failure
    // does not lower the count again, because it ends the whole parse.
    if (++depth_ > kMaxDepth) return fail(FormulaError::Limit);
    auto first = term();
    if (!first) return nullptr;
    // Operands of equal rank go into one flat list instead of nested pairs, so a long sum adds no
    // depth: 1-2+3 becomes first 1, then (-, 2) and (+, 3).
    Expr::Chain chain;
    while (at_punct('+') || at_punct('-')) {
      const char op = toks_[pos_++].punct;
      auto next = term();
      if (!next) return nullptr;
      chain.rest.emplace_back(op, std::move(next));
    }
    --depth_;
    // A single operand is returned without a wrapper, here as in term() and power().
    if (chain.rest.empty()) return first;
    chain.first = std::move(first);
    return make(std::move(chain));
  }

  // Called by expr() for each operand, so 1+2*3 hands the product over as one finished node.
  ExprPtr term() {
    auto first = power();
    if (!first) return nullptr;
    Expr::Chain chain;
    while (at_punct('*') || at_punct('/')) {
      const char op = toks_[pos_++].punct;
      auto next = power();
      if (!next) return nullptr;
      chain.rest.emplace_back(op, std::move(next));
    }
    if (chain.rest.empty()) return first;
    chain.first = std::move(first);
    return make(std::move(chain));
  }

  // Keeps the operands in written order; evaluation takes them from the right.
  ExprPtr power() {
    auto first = unary();
    if (!first) return nullptr;
    Expr::Pow pow;
    pow.operands.push_back(std::move(first));
    while (at_punct('^')) {
      ++pos_;
      auto next = unary();
      if (!next) return nullptr;
      pow.operands.push_back(std::move(next));
    }
    if (pow.operands.size() == 1) return std::move(pow.operands.front());
    return make(std::move(pow));
  }

  // Signs bind tighter than ^, because power() asks for its operands here: -2^2 is (-2)^2, so 4.
  // They are handled in a loop, not by recursion, and pairs of minus signs cancel, so "--5" yields
  // just the number 5.
  ExprPtr unary() {
    int signs = 0;
    bool negative = false;
    while (at_punct('+') || at_punct('-')) {
      if (++signs > kMaxSigns) return fail(FormulaError::Limit);
      if (toks_[pos_].punct == '-') negative = !negative;
      ++pos_;
    }
    auto p = primary();
    if (!p || !negative) return p;
    return make(Expr::Neg{std::move(p)});
  }

  ExprPtr primary() {
    // This pointer stays good after pos_ moves on, as the token list is not changed during
    // parsing.
    const Tok* t = peek();
    if (t == nullptr) return fail(FormulaError::Syntax);
    switch (t->kind) {
      case Tok::Kind::Num:
        ++pos_;
        return make(Expr::Num{t->num});
      case Tok::Kind::RefErr:
        ++pos_;
        return make(Expr::RefErr{});
      case Tok::Kind::Cell: {
        ++pos_;
        // Without a colon it is a single cell. With one, the next token must be another cell or
        // #REF.
        if (!at_punct(':')) return make(Expr::Cell{t->row, t->col});
        ++pos_;
        const Tok* u = peek();
        if (u == nullptr) return fail(FormulaError::Syntax);
        if (u->kind == Tok::Kind::RefErr) {
          ++pos_;
          // A range with a lost end has no extent left, so all of it becomes a reference error.
          return make(Expr::RefErr{});
        }
        if (u->kind != Tok::Kind::Cell) return fail(FormulaError::Syntax);
        ++pos_;
        // Corners may be given in any order: B3:A1 is stored as A1:B3, which the size calculations
        // and loops over ranges depend on.
        return make(Expr::Range{std::min(t->row, u->row), std::min(t->col, u->col), std::max(t->row, u->row),
                                std::max(t->col, u->col)});
      }
      case Tok::Kind::Name:
        return call(*t);
      case Tok::Kind::Punct:
        if (t->punct != '(') return fail(FormulaError::Syntax);
        {
          ++pos_;
          auto inner = expr();
          if (!inner) return nullptr;
          if (!at_punct(')')) return fail(FormulaError::Syntax);
          ++pos_;
          return inner;
        }
    }
    return fail(FormulaError::Syntax);
  }

  // Names are matched without regard to ASCII case; an unknown name becomes a syntax error in
  // call().
  static std::optional<Func> func_of(std::string_view word) {
    std::string w;
    for (char c : word) w.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (w == "sum") return Func::Sum;
    if (w == "avg" || w == "average") return Func::Avg;
    if (w == "count") return Func::Count;
    if (w == "min") return Func::Min;
    if (w == "max") return Func::Max;
    if (w == "abs") return Func::Abs;
    if (w == "round") return Func::Round;
    return std::nullopt;
  }

  ExprPtr call(const Tok& name) {
    // A name token carries no text, only its byte range, so the word is cut from the source again.
    const auto f = func_of(src_.substr(name.begin, name.end - name.begin));
    if (!f) return fail(FormulaError::Syntax);
    ++pos_;
    if (!at_punct('(')) return fail(FormulaError::Syntax);
    ++pos_;
    // A call takes a level of its own on top of the one its argument takes in expr(), so function
    // calls can be nested 15 deep, fewer than plain brackets.
    if (++depth_ > kMaxDepth) return fail(FormulaError::Limit);
    Expr::Call c{*f, {}};
    if (at_punct(')')) {
      ++pos_;
    } else {
      for (;;) {
        auto arg = expr();
        if (!arg) return nullptr;
        c.args.push_back(std::move(arg));
        if (at_punct(')')) {
          ++pos_;
          break;
        }
        if (at_punct(',') || at_punct(';')) {
          // Tested when another separator shows up, so 256 arguments pass and a 257th is refused.
          // Both ',' and ';' separate arguments.
          if (c.args.size() >= kMaxArgs) return fail(FormulaError::Limit);
          ++pos_;
          continue;
        }
        return fail(FormulaError::Syntax);
      }
    }
    --depth_;
    // Argument counts are settled here because evaluation reads args[0] without looking. An empty
    // list such as SUM() parses up to this point and is then rejected.
    const std::size_t n = c.args.size();
    switch (c.func) {
      case Func::Abs:
        if (n != 1) return fail(FormulaError::Syntax);
        break;
      case Func::Round:
        if (n < 1 || n > 2) return fail(FormulaError::Syntax);
        break;
      case Func::Sum:
      case Func::Avg:
      case Func::Count:
      case Func::Min:
      case Func::Max:
        if (n < 1) return fail(FormulaError::Syntax);
        break;
    }
    return make(std::move(c));
  }

  std::vector<Tok> toks_;
  std::string_view src_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  FormulaError error_ = FormulaError::Syntax;
};

}  // namespace

std::string_view error_text(FormulaError e) noexcept { return kErrorTexts[static_cast<std::size_t>(e)]; }

// Column letters to an index from 0. The letters count as digits from 1 to 26, not 0 to 25, so "A"
// is 0, "Z" is 25 and "AA" is 1*26+1-1, or 26. Three letters at most keep the value small: "ZZZ"
// is 18277.
std::optional<std::uint32_t> col_index(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : letters) {
    if (!is_letter(c)) return std::nullopt;
    const char up = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
    v = v * 26 + static_cast<std::uint32_t>(up - 'A' + 1);
  }
  return v - 1;
}

// Returns row and column counted from 0: "$B$12" gives row 11, column 1. Dollar signs are dropped
// wherever they stand, then the text must be letters followed by digits only.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_name(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  std::string s;
  for (char c : t) {
    if (c != '$') s.push_back(c);
  }
  const std::size_t first_digit = s.find_first_of("0123456789");
  if (first_digit == std::string::npos) return std::nullopt;
  const auto col = col_index(std::string_view(s).substr(0, first_digit));
  if (!col) return std::nullopt;
  const std::string_view digits = std::string_view(s).substr(first_digit);
  // Seven digits at most, so the row number cannot overflow 32 bits.
  if (digits.empty() || digits.size() > 7) return std::nullopt;
  std::uint32_t row = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    row = row * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // Row names start at 1; a 0 would wrap around in the subtraction below.
  if (row == 0) return std::nullopt;
  return std::pair{row - 1, *col};
}

// The reverse of parse_cell_name(), without dollar signs. Letters come out last one first and are
// turned round at the end: column 27 gives 'B' from 27 % 26, then 27 / 26 - 1 is 0 and gives 'A',
// so "AB". The -1 is needed because there is no letter for zero.
std::string cell_name(std::uint64_t row, std::uint64_t col) {
  std::string letters;
  std::uint64_t c = col;
  for (;;) {
    letters.push_back(static_cast<char>('A' + c % 26));
    if (c < 26) break;
    c = c / 26 - 1;
  }
  std::reverse(letters.begin(), letters.end());
  return letters + std::to_string(row + 1);
}

// Splits the text in one pass. Signs are always tokens of their own, never part of a number, and
// each token records its byte range so that its source text can be found again.
std::variant<std::vector<Tok>, FormulaError> tokens(std::string_view text) {
  std::vector<Tok> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    Tok t;
    t.begin = i;
    if (c == '#') {
      // Setting bit 0x20 folds ASCII letters to lower case, so "#ref" is accepted as well. The
      // length test comes first and keeps the look-ahead inside the text.
      if (i + 4 <= n && (text[i + 1] | 0x20) == 'r' && (text[i + 2] | 0x20) == 'e' && (text[i + 3] | 0x20) == 'f') {
        t.kind = Tok::Kind::RefErr;
        i += 4;
      } else {
        return FormulaError::Syntax;
      }
    } else if (is_punct(c)) {
      t.kind = Tok::Kind::Punct;
      t.punct = c;
      ++i;
    } else if (is_digit(c) || c == '.') {
      std::size_t j = i;
      while (j < n && (is_digit(text[j]) || text[j] == '.')) ++j;
      const std::string_view mant = text.substr(i, j - i);
      if (!valid_mantissa(mant)) return FormulaError::Syntax;
      // An exponent is taken only when at least one digit follows. In "2e+1" it belongs to the
      // number; in "2e" the number ends at 2 and the "e" becomes a name, which the parser then
      // rejects.
      if (j < n && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < n && is_digit(text[k])) {
          while (k < n && is_digit(text[k])) ++k;
          j = k;
        }
      }
      const auto v = parse_real(text.substr(i, j - i));
      if (!v) return FormulaError::Syntax;
      t.kind = Tok::Kind::Num;
      t.num = *v;
      i = j;
    } else if (is_letter(c) || c == '$') {
      std::size_t j = i;
      while (j < n && (is_letter(text[j]) || is_digit(text[j]) || text[j] == '_' || text[j] == '$')) ++j;
      const std::string_view word = text.substr(i, j - i);
      // Cell names are tried before function names, so a word such as LOG10 is read as column LOG,
      // row 10. A word that is neither a cell nor letters only, such as "A0" or "a_1", is a syntax
      // error.
      if (const auto cell = parse_cell_name(word)) {
        t.kind = Tok::Kind::Cell;
        t.row = cell->first;
        t.col = cell->second;
      } else if (std::all_of(word.begin(), word.end(), is_letter)) {
        t.kind = Tok::Kind::Name;
      } else {
        return FormulaError::Syntax;
      }
      i = j;
    } else {
      return FormulaError::Syntax;
    }
    t.end = i;
    out.push_back(t);
  }
  return out;
}

// Entry point from text to tree. The length limit counts characters, not bytes, and is applied
// before any token is made. Text that is empty after the "=" ends as a syntax error from the
// parser.
std::variant<ExprPtr, FormulaError> parse(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (!t.empty() && t.front() == '=') t.remove_prefix(1);
  if (utf8_length(t) > kMaxChars) return FormulaError::Limit;
  auto toks = tokens(t);
  if (auto* e = std::get_if<FormulaError>(&toks)) return *e;
  FormulaParser p(std::move(std::get<std::vector<Tok>>(toks)), t);
  return p.run();
}

// Visits the whole tree and appends in reading order; a cell used twice appears twice. When it
// returns false, out may already hold the rectangles found before the oversized range, so the list
// is incomplete.
bool refs(const Expr& e, std::vector<Rect>& out) {
  return std::visit(
      [&](const auto& n) -> bool {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, Expr::Cell>) {
          out.push_back(Rect{n.row, n.col, n.row, n.col});
          return true;
        } else if constexpr (std::is_same_v<N, Expr::Range>) {
          // Worked out in 64 bits, since the product of the largest row and column counts does not
          // fit in 32. The limit is the one aggregate() applies: A1:Z3846 has 99,996 cells and
          // passes, A1:Z4000 has 104,000 and does not.
          const std::uint64_t h = std::uint64_t{n.bottom} - n.top + 1;
          const std::uint64_t w = std::uint64_t{n.right} - n.left + 1;
          if (h * w > kMaxRangeCells) return false;
          out.push_back(Rect{n.top, n.left, n.bottom, n.right});
          return true;
        } else if constexpr (std::is_same_v<N, Expr::Neg>) {
          return refs(*n.operand, out);
        } else if constexpr (std::is_same_v<N, Expr::Chain>) {
          if (!refs(*n.first, out)) return false;
          for (const auto& [op, operand] : n.rest) {
            if (!refs(*operand, out)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<N, Expr::Pow>) {
          for (const auto& operand : n.operands) {
            if (!refs(*operand, out)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<N, Expr::Call>) {
          for (const auto& a : n.args) {
            if (!refs(*a, out)) return false;
          }
          return true;
        } else {
          // Numbers and #REF read no cells.
          return true;
        }
      },
      e.node);
}

}  // namespace kavrel::commands::table::formula
