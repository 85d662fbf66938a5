// Parsing and evaluation of parameter expressions. Texts come from users and
// drawing files, so nesting is bounded, runs of prefix signs are read in a loop,
// and evaluation, name collection and tree teardown use explicit stacks.
#include "constraints/expr.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::constraints::expr {
namespace {

// Moves the children of e onto stack, leaving e shallow.
void take_children(Expr& e, std::vector<ExprPtr>& stack) {
  // Children are checked for null because a node whose operands were already moved out passes
  // through here again when it is destroyed.
  if (auto* n = std::get_if<Negate>(&e.node)) {
    if (n->operand) stack.push_back(std::move(n->operand));
  } else if (auto* b = std::get_if<BinaryOp>(&e.node)) {
    if (b->lhs) stack.push_back(std::move(b->lhs));
    if (b->rhs) stack.push_back(std::move(b->rhs));
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_start(char c) { return is_alpha(c) || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

ExprPtr make(Expr::Node node) { return std::make_unique<Expr>(std::move(node)); }

template <class T>
std::unexpected<ExprError> syntax(T&& message) {
  return std::unexpected(ExprError::bad_syntax(std::forward<T>(message)));
}

// The text between backquotes, as valid UTF-8 (drawing files may hold anything).
std::string quote_text(std::string_view s) {
  std::string out(1, '`');
  out += utf8_lossy(s);
  out += '`';
  return out;
}

// Recursive descent: sum, product, unary, primary, and back to sum inside parentheses. The first
// error ends the parse, so the error paths do not restore depth_.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<ExprPtr, ExprError> parse_all() {
    auto e = parse_sum();
    if (!e) return e;
    skip_space();
    // A complete expression must use up the text. In "2 3" the sum ends after 2, and the rest is
    // reported as unexpected `3`.
    if (pos_ < text_.size()) {
      return syntax("unexpected " + quote_text(trim_white_space(text_.substr(pos_))));
    }
    return e;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // Raises the nesting depth; false when that passes the limit.
  bool enter() { return ++depth_ <= kMaxDepth; }

  // Builds a left-leaning tree, so 8-3-2 is (8-3)-2 = 3. Depth grows once per sum, in effect once
  // per open parenthesis; the terms of a long sum do not count, although each one makes the tree a
  // level deeper.
  std::expected<ExprPtr, ExprError> parse_sum() {
    if (!enter()) return std::unexpected(ExprError::too_complex());
    auto lhs = parse_product();
    if (!lhs) return lhs;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) break;
      const char op = text_[pos_++];
      auto rhs = parse_product();
      if (!rhs) return rhs;
      *lhs = make(BinaryOp{op, std::move(*lhs), std::move(*rhs)});
    }
    --depth_;
    return lhs;
  }

  // Reading whole products as the operands of a sum gives * and / the higher precedence: 2+3*4
  // becomes 2+(3*4). It needs no depth count of its own because it is entered only from parse_sum.
  std::expected<ExprPtr, ExprError> parse_product() {
    auto lhs = parse_unary();
    if (!lhs) return lhs;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size() || (text_[pos_] != '*' && text_[pos_] != '/')) break;
      const char op = text_[pos_++];
      auto rhs = parse_unary();
      if (!rhs) return rhs;
      *lhs = make(BinaryOp{op, std::move(*lhs), std::move(*rhs)});
    }
    return lhs;
  }

  // A run of prefix signs is read in a loop; each sign still counts towards
  // the nesting depth, and only '-' leaves a node behind.
  std::expected<ExprPtr, ExprError> parse_unary() {
    // For "--+2" this counts 3 signs and 2 negations, and the result is the literal 2 inside two
    // Negate nodes.
    std::size_t signs = 0;
    std::size_t negations = 0;
    for (;;) {
      skip_space();
      // Also guarantees parse_primary a readable character at pos_, which it does not check
      // itself.
      if (pos_ >= text_.size()) return syntax("unexpected end");
      const char c = text_[pos_];
      if (c != '+' && c != '-') break;
      ++pos_;
      ++signs;
      if (!enter()) return std::unexpected(ExprError::too_complex());
      if (c == '-') ++negations;
    }
    auto e = parse_primary();
    if (!e) return e;
    // The depth is given back only after the operand is read, so signs and parentheses that
    // alternate, as in -(-(1)), add up towards the same limit.
    depth_ -= signs;
    for (std::size_t i = 0; i < negations; ++i) *e = make(Negate{std::move(*e)});
    return e;
  }

  std::expected<ExprPtr, ExprError> parse_primary() {
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      // Parentheses leave no node behind; the inner tree alone carries the grouping.
      auto e = parse_sum();
      if (!e) return e;
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ')') return syntax("missing `)`");
      ++pos_;
      return e;
    }
    if (is_digit(c) || c == '.') return parse_number();
    if (is_name_start(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
      std::string_view name = text_.substr(start, pos_ - start);
      // Matched in any letter case and turned into a literal here, so a resolver is never asked
      // for pi.
      if (ascii_iequals(name, "pi")) return make(Literal{std::numbers::pi});
      return make(Variable{std::string(name)});
    }
    // Steps over one whole character, so the message quotes that character and not just the first
    // byte of a multi-byte one.
    std::size_t next = pos_;
    (void)utf8_next(text_, next);
    return syntax("unexpected " + quote_text(text_.substr(pos_, next - pos_)));
  }

  // Takes the longest run of digits and dots and leaves the judgement to parse_real, so 1.2.3 is
  // handed over as one piece instead of being split.
  std::expected<ExprPtr, ExprError> parse_number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      std::size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      // An exponent is taken only if at least one digit follows. In "2e" the number is 2, and the
      // e is left over for parse_all to report.
      if (p < text_.size() && is_digit(text_[p])) {
        while (p < text_.size() && is_digit(text_[p])) ++p;
        pos_ = p;
      }
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    // A value beyond the range of doubles reads as an infinity here and is
    // refused by the evaluator as not finite, not as a bad number.
    const auto v = parse_real(digits);
    if (!v) return syntax("bad number " + quote_text(digits));
    return make(Literal{*v});
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

std::expected<double, ExprError> finite(double v) {
  if (!std::isfinite(v)) return std::unexpected(ExprError::not_finite());
  return v;
}

}  // namespace

// Moves descendants onto a heap stack so that each node has no children when it is destroyed. The
// default teardown would recurse once per level, and a long sum such as 1+1+1 and so on is as deep
// as it has terms.
Expr::~Expr() {
  std::vector<ExprPtr> stack;
  take_children(*this, stack);
  while (!stack.empty()) {
    ExprPtr e = std::move(stack.back());
    stack.pop_back();
    take_children(*e, stack);
  }
}

std::string to_string(const ExprError& e) {
  switch (e.kind) {
    case ExprError::Kind::BadSyntax:
      return "syntax error: " + e.detail;
    case ExprError::Kind::UnknownParameter:
      return "unknown parameter `" + e.detail + "`";
    case ExprError::Kind::SelfReference:
      return "parameter `" + e.detail + "` refers to itself";
    case ExprError::Kind::DivisionByZero:
      return "division by zero";
    case ExprError::Kind::TooComplex:
      return "expression too long or too deeply nested";
    case ExprError::Kind::NotFinite:
      return "result is not a finite number";
  }
  std::unreachable();
}

std::expected<Expr, ExprError> parse(std::string_view text) {
  // Checked before any parsing: the length limit is what bounds the depth of trees built by long
  // sums and products, which the nesting count does not see.
  if (text.size() > kMaxTextBytes) return std::unexpected(ExprError::too_complex());
  if (trim_white_space(text).empty()) return syntax("empty expression");
  auto e = Parser(text).parse_all();
  if (!e) return std::unexpected(std::move(e.error()));
  return std::move(**e);
}

// Post-order evaluation with two explicit stacks. An operator is visited twice: first to schedule
// its operands, then to combine their values. For 2*(3+4), `values` goes 2; 2, 3; 2, 3, 4; 2, 7;
// 14.
std::expected<double, ExprError> eval_with(const Expr& root, const Resolver& resolve) {
  struct Frame {
    const Expr* e;
    bool children_done;
  };
  std::vector<Frame> todo{{&root, false}};
  std::vector<double> values;
  while (!todo.empty()) {
    const Frame f = todo.back();
    todo.pop_back();
    std::expected<double, ExprError> v = 0.0;
    if (const auto* lit = std::get_if<Literal>(&f.e->node)) {
      // Refuses literals such as 1e999, which the parser lets through as an infinity.
      v = finite(lit->value);
    } else if (const auto* var = std::get_if<Variable>(&f.e->node)) {
      v = resolve(var->name);
      if (v) v = finite(*v);
    } else if (const auto* neg = std::get_if<Negate>(&f.e->node)) {
      if (!f.children_done) {
        todo.push_back({f.e, true});
        todo.push_back({neg->operand.get(), false});
        continue;
      }
      v = finite(-values.back());
      values.pop_back();
    } else {
      const auto& bin = std::get<BinaryOp>(f.e->node);
      if (!f.children_done) {
        // The left side is on top, so it is evaluated (and fails) first.
        todo.push_back({f.e, true});
        todo.push_back({bin.rhs.get(), false});
        todo.push_back({bin.lhs.get(), false});
        continue;
      }
      // The right operand was evaluated last, so it is on top and must be popped first; swapping
      // the two would turn 8-3 into 3-8.
      const double r = values.back();
      values.pop_back();
      const double l = values.back();
      values.pop_back();
      switch (bin.op) {
        case '+': v = finite(l + r); break;
        case '-': v = finite(l - r); break;
        case '*': v = finite(l * r); break;
        default:
          // Tested before dividing so that the error names the cause and not merely a result that
          // is not finite. The comparison also matches negative zero.
          if (r == 0.0) return std::unexpected(ExprError::division_by_zero());
          v = finite(l / r);
          break;
      }
    }
    if (!v) return v;
    values.push_back(*v);
  }
  return values.back();
}

// Appends each variable name not yet in `out`, in reading order, and keeps what is already there,
// so one list can gather several expressions. For b+a*b the names are b, a. The comparison is
// case-sensitive.
void names(const Expr& e, std::vector<std::string>& out) {
  std::vector<const Expr*> todo{&e};
  while (!todo.empty()) {
    const Expr* cur = todo.back();
    todo.pop_back();
    if (const auto* var = std::get_if<Variable>(&cur->node)) {
      if (std::find(out.begin(), out.end(), var->name) == out.end()) out.push_back(var->name);
    } else if (const auto* neg = std::get_if<Negate>(&cur->node)) {
      todo.push_back(neg->operand.get());
    } else if (const auto* bin = std::get_if<BinaryOp>(&cur->node)) {
      // The right side goes on the stack first so that the left side is visited first.
      todo.push_back(bin->rhs.get());
      todo.push_back(bin->lhs.get());
    }
  }
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (!is_name_start(name.front())) return false;
  if (!std::all_of(name.begin() + 1, name.end(), is_name_char)) return false;
  // The parser reads pi in any letter case as the constant, so an expression could never refer to
  // a parameter of that name.
  return !ascii_iequals(name, "pi");
}

void Env::insert(std::string name, std::string text) {
  defs_.insert_or_assign(std::move(name), std::move(text));
  // Drops the whole cache, not just this name's entry, because other cached values may depend on
  // it. If b is a*2, a new text for a makes the cached b stale.
  cache_.clear();
}

// The text itself has no name, so evaluation starts with an empty chain; values of the parameters
// it uses are still cached for later calls.
std::expected<double, ExprError> Env::eval(std::string_view text) {
  auto tree = parse(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::vector<std::string> chain;
  return eval_with(*tree, [&](const std::string& name) { return value_inner(name, chain); });
}

std::expected<double, ExprError> Env::value(const std::string& name) {
  std::vector<std::string> chain;
  return value_inner(name, chain);
}

// `chain` holds the parameters being evaluated, outermost first. With a = "b+1" and b = "a",
// asking for a makes the chain a, b; b then asks for a, which is found there and reported as a
// self-reference.
std::expected<double, ExprError> Env::value_inner(const std::string& name,
                                                  std::vector<std::string>& chain) {
  if (const auto hit = cache_.find(name); hit != cache_.end()) return hit->second;
  if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
    return std::unexpected(ExprError::self_reference(name));
  }
  // Evaluation inside one expression is iterative, but each parameter that refers to another
  // recurses through eval_with. This limit bounds that use of the call stack.
  if (chain.size() >= kMaxChain) return std::unexpected(ExprError::too_complex());
  const auto def = defs_.find(name);
  if (def == defs_.end()) return std::unexpected(ExprError::unknown_parameter(name));
  auto tree = parse(def->second);
  if (!tree) return std::unexpected(std::move(tree.error()));
  chain.push_back(name);
  auto v = eval_with(*tree, [&](const std::string& inner) { return value_inner(inner, chain); });
  // Removed on failure as well as on success, so the chain lists only parameters still in
  // progress. A parameter used twice side by side, as in a*a, is therefore not taken for a cycle.
  chain.pop_back();
  // Only successful values are cached; a parameter that failed is evaluated again the next time it
  // is asked for.
  if (v) cache_.insert_or_assign(name, *v);
  return v;
}

}  // namespace kavrel::constraints::expr
