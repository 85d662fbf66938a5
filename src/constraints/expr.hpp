// Parameter expressions: the small arithmetic language of dimensional values
// and user parameters ('d1 * 2 + 5'), and the environment that resolves names.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavrel::constraints::expr {

// Longest expression text and deepest nesting accepted.
inline constexpr std::size_t kMaxTextBytes = 1024;
inline constexpr std::size_t kMaxDepth = 64;
// Longest parameter name, and longest chain of names resolved through others.
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxChain = 64;

struct ExprError {
  enum class Kind { BadSyntax, UnknownParameter, SelfReference, DivisionByZero, TooComplex, NotFinite };
  Kind kind = Kind::BadSyntax;
  // The syntax message of BadSyntax, the name of UnknownParameter and
  // SelfReference; empty otherwise.
  std::string detail;

  static ExprError bad_syntax(std::string message) { return {Kind::BadSyntax, std::move(message)}; }
  static ExprError unknown_parameter(std::string name) { return {Kind::UnknownParameter, std::move(name)}; }
  static ExprError self_reference(std::string name) { return {Kind::SelfReference, std::move(name)}; }
  static ExprError division_by_zero() { return {Kind::DivisionByZero, {}}; }
  static ExprError too_complex() { return {Kind::TooComplex, {}}; }
  static ExprError not_finite() { return {Kind::NotFinite, {}}; }

  friend bool operator==(const ExprError&, const ExprError&) = default;
};

// The message users see, e.g. "syntax error: unexpected end".
std::string to_string(const ExprError& e);

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Literal {
  double value = 0.0;
};
struct Variable {
  std::string name;
};
struct Negate {
  ExprPtr operand;
};
struct BinaryOp {
  char op = '+';  // '+', '-', '*' or '/'
  ExprPtr lhs;
  ExprPtr rhs;
};

// An expression tree; sub-expressions are owned by their parent. Teardown is
// iterative, so a deep tree cannot exhaust the stack.
struct Expr {
  using Node = std::variant<Literal, Variable, Negate, BinaryOp>;
  Node node;

  Expr() = default;
  explicit Expr(Node n) : node(std::move(n)) {}
  Expr(Expr&&) noexcept = default;
  Expr& operator=(Expr&&) noexcept = default;
  ~Expr();
};

// Answers the value of a name, or the error that stops the evaluation.
using Resolver = std::function<std::expected<double, ExprError>(const std::string& name)>;

[[nodiscard]] std::expected<Expr, ExprError> parse(std::string_view text);

// Evaluates left to right, depth first; the first error wins.
[[nodiscard]] std::expected<double, ExprError> eval_with(const Expr& e, const Resolver& resolve);

// Appends every name e uses that out does not hold yet, in order of first
// appearance.
void names(const Expr& e, std::vector<std::string>& out);

// Non-empty, ASCII letter or '_' first, then letters, digits and '_'; at most
// 64 bytes; not "pi" in any letter case.
[[nodiscard]] bool valid_name(std::string_view name);

// Names mapped to expression texts, evaluated on demand. Values are cached
// until the next insert.
class Env {
 public:
  void insert(std::string name, std::string text);

  [[nodiscard]] std::expected<double, ExprError> eval(std::string_view text);
  [[nodiscard]] std::expected<double, ExprError> value(const std::string& name);
  // Resolves name while the names in chain are being evaluated.
  [[nodiscard]] std::expected<double, ExprError> value_inner(const std::string& name,
                                                             std::vector<std::string>& chain);

 private:
  std::map<std::string, std::string, std::less<>> defs_;
  std::map<std::string, double, std::less<>> cache_;
};

}  // namespace kavrel::constraints::expr
