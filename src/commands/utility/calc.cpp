// The calculator language: one pass over the text with no token list,
// nesting bounded at 200, chains of signs and powers read iteratively so a
// long chain cannot exhaust the stack.
//
// Call flow:  eval_val ─► expr ─► term ─► unary ─► primary ─► (expr | point | number | name | call)
#include "commands/utility/calc.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"

namespace kavrel::commands::utility::calc {

namespace {

// Trigonometric functions, polar points and rotations work in degrees, so these two factors are
// applied right at the std calls, which want radians. They also serve the language's own r2d and
// d2r.
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;
// Sizes the fixed argument buffer in call_args. It has to be at least the largest maximum in
// arity_of, which is the 8 of min and max.
constexpr std::size_t kMaxArgs = 8;

using Fail = std::unexpected<std::string>;

Fail needs_number(std::string_view what) { return Fail(std::string(what) + " needs a number, not a point"); }
Fail needs_point(std::string_view what) { return Fail(std::string(what) + " needs a point, not a number"); }

bool is_ws(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Angle in degrees into [0, 360).
double norm_deg(double a) {
  // std::fmod keeps the sign of its first operand, so a negative angle needs the extra turn: 450
  // gives 90, while -90 stays -90 here and becomes 270 on the next line.
  double r = std::fmod(a, 360.0);
  if (r < 0) r += 360.0;
  return r;
}

// Recursive descent that computes values while it reads, with no tree in between. The methods
// share one cursor, pos_, and each leaves it just past what it consumed. An error is returned
// straight up through every caller, so after a failure the parser's state no longer matters and
// the object is not reused.
class Parser {
 public:
  // Variables that are not a JSON object leave vars_ null, which variable() treats as having no
  // variables.
  Parser(std::string_view text, const JsonValue& vars) : text_(text), vars_(vars.if_object()) {}

  // Lowest precedence level, and the entry point for nested text as well: parentheses, coordinates
  // and call arguments all come back here, which is why the depth is counted here. Error returns
  // may skip the decrement because the first error ends the whole parse.
  Out expr() {
    if (++depth_ > kMaxDepth) return Fail("expression too deeply nested");
    Out left = term();
    while (left) {
      skip_ws();
      // Any other character ends the sum without an error. The caller decides whether a ')' or ','
      // is welcome there, and eval_val rejects what is left at the top level.
      if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) break;
      const bool minus = text_[pos_++] == '-';
      Out right = term();
      if (!right) return right;
      // Folding into left as each operand arrives makes the operators left-associative: 10-4-3 is
      // (10-4)-3 = 3. If add fails, left holds the error, the loop ends and the error is returned
      // below.
      left = add(*left, *right, minus);
    }
    --depth_;
    return left;
  }

  void skip_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
  }
  std::size_t pos() const noexcept { return pos_; }
  std::string_view text() const noexcept { return text_; }

 private:
  // Skips white space even when the character does not match, so a failed try may move pos_ but
  // never past anything meaningful.
  bool eat(char c) {
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::expected<void, std::string> expect(char c) {
    if (eat(c)) return {};
    return Fail(std::string("missing ") + c);
  }

  static Out add(const Val& a, const Val& b, bool minus) {
    if (a.is_number() && b.is_number()) return Val::number(minus ? a.num() - b.num() : a.num() + b.num());
    if (a.is_point() && b.is_point()) return Val::point(minus ? a.pt() - b.pt() : a.pt() + b.pt());
    return Fail("can't add or subtract a number and a point");
  }

  // Products bind tighter than sums and fold from the left like them. Operand kinds choose the
  // meaning: `*` multiplies, scales a point or takes a dot product, and `&` is the 2D cross
  // product of two points.
  Out term() {
    Out left = unary();
    while (left) {
      skip_ws();
      if (pos_ >= text_.size()) break;
      const char op = text_[pos_];
      if (op != '*' && op != '/' && op != '&') break;
      ++pos_;
      // Tested before the right operand is read, so a number on the left is reported ahead of any
      // error further along.
      if (op == '&' && !left->is_point()) return needs_point("&");
      Out right = unary();
      if (!right) return right;
      const Val& a = *left;
      const Val& b = *right;
      if (op == '*') {
        if (a.is_number() && b.is_number()) {
          left = Val::number(a.num() * b.num());
        } else if (a.is_number()) {
          left = Val::point(b.pt() * a.num());
        } else if (b.is_number()) {
          left = Val::point(a.pt() * b.num());
        } else {
          // Dot product: [1,2]*[3,4] is 3 + 8 = 11.
          left = Val::number(a.pt().x * b.pt().x + a.pt().y * b.pt().y);
        }
      } else if (op == '/') {
        // The divisor has to be a number whatever the left side is; a point can be divided but
        // cannot divide.
        if (b.is_point()) return needs_number("/");
        if (b.num() == 0) return Fail("division by zero");
        if (a.is_number()) {
          left = Val::number(a.num() / b.num());
        } else {
          left = Val::point(a.pt() * (1.0 / b.num()));
        }
      } else {
        if (!b.is_point()) return needs_point("&");
        // The sign depends on operand order: [1,0]&[0,1] is 1, and [0,1]&[1,0] is -1.
        left = Val::number(a.pt().x * b.pt().y - a.pt().y * b.pt().x);
      }
    }
    return left;
  }

  // signs* primary ('^' unary)?, read as a loop: each link of a power chain
  // keeps its own sign count, and the chain is folded from the right.
  Out unary() {
    struct Link {
      bool negate;
      Val base;
    };
    // Only a power chain keeps links: a plain operand, by far the common
    // case, asks the heap for nothing.
    std::vector<Link> chain;  // the links before `last`
    // The starting value is a placeholder; the first pass of the loop either overwrites it or
    // returns an error.
    Link last{false, Val::number(0)};
    while (true) {
      bool negate = false;
      while (true) {
        skip_ws();
        if (pos_ < text_.size() && text_[pos_] == '+') {
          ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == '-') {
          ++pos_;
          // Signs only toggle a flag here and are applied after the power, so -2^2 is -(2^2) = -4.
          negate = !negate;
        } else {
          break;
        }
      }
      Out base = primary();
      if (!base) return base;
      last = {negate, *base};
      if (!eat('^')) break;
      chain.push_back(last);
    }
    // The rightmost operand is the innermost exponent, so it starts the fold, with its own sign
    // applied first: 2^-1 is 0.5.
    Val v = last.base;
    if (last.negate) v = negated(v);
    // Walks the links from right to left, which makes `^` right-associative. For 2^-2^2, v starts
    // at 2, the middle link gives 2^2 = 4 and negates it to -4, and the first link gives 2^-4 =
    // 0.0625.
    for (std::size_t i = chain.size(); i-- > 0;) {
      // Kinds are tested inside the loop, so a point with no `^` after it passes through and
      // -[1,2] is valid.
      if (v.is_point()) return needs_number("^");
      if (chain[i].base.is_point()) return needs_number("^");
      v = Val::number(std::pow(chain[i].base.num(), v.num()));
      if (chain[i].negate) v = negated(v);
    }
    return v;
  }

  static Val negated(const Val& v) { return v.is_number() ? Val::number(-v.num()) : Val::point(-v.pt()); }

  // Chooses by the first character alone. The bracket characters are consumed here, whereas
  // number() and name() start on their own first character.
  Out primary() {
    skip_ws();
    if (pos_ >= text_.size()) return Fail("expected a number");
    const char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      Out v = expr();
      if (!v) return v;
      if (auto e = expect(')'); !e) return Fail(e.error());
      return v;
    }
    if (c == '[') {
      ++pos_;
      return point_literal();
    }
    if (is_digit(c) || c == '.') return number();
    if (is_alpha(c) || c == '_') return name();
    return Fail("expected a number");
  }

  // Reads the rest of a point after its '[', as [x,y], [x,y,z] or polar [radius<angle]. `<` is no
  // operator, so expr() stops in front of it and leaves it to be found here.
  Out point_literal() {
    // Counted in addition to the expr() calls inside, so each nested point literal uses two levels
    // of the depth limit where a parenthesis uses one.
    if (++depth_ > kMaxDepth) return Fail("expression too deeply nested");
    Out x = expr();
    if (!x) return x;
    if (!x->is_number()) return needs_number("a point coordinate");
    geom::Vec2 p;
    if (eat('<')) {
      Out a = expr();
      if (!a) return a;
      if (!a->is_number()) return needs_number("a polar angle");
      const double r = a->num() * kRadPerDeg;
      // [2<90] is a radius of 2 at 90 degrees, about (0,2).
      p = {x->num() * std::cos(r), x->num() * std::sin(r)};
    } else {
      if (auto e = expect(','); !e) return Fail(e.error());
      Out y = expr();
      if (!y) return y;
      if (!y->is_number()) return needs_number("a point coordinate");
      p = {x->num(), y->num()};
      // A third coordinate must be a valid number, but it is then dropped, since values are 2D:
      // [1,2,3] is (1,2).
      if (eat(',')) {
        Out z = expr();
        if (!z) return z;
        if (!z->is_number()) return needs_number("a point coordinate");
      }
    }
    if (auto e = expect(']'); !e) return Fail(e.error());
    --depth_;
    return Val::point(p);
  }

  // Takes any run of digits and dots without counting the dots; 1.2.3 is passed whole to
  // parse_real, which has the final say.
  Out number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      // Looks ahead with q and moves pos_ only once a digit confirms the exponent. In 2e+3 all
      // four characters are taken, while in 2e the number is 2 and the e stays unread.
      std::size_t q = pos_ + 1;
      if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
      if (q < text_.size() && is_digit(text_[q])) {
        while (q < text_.size() && is_digit(text_[q])) ++q;
        pos_ = q;
      }
    }
    const std::string_view taken = text_.substr(start, pos_ - start);
    const auto v = parse_real(taken);
    if (!v) return Fail("bad number `" + std::string(taken) + "`");
    return Val::number(*v);
  }

  // Names are lower-cased once here, so functions, constants and variables all ignore ASCII case.
  Out name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (is_alpha(text_[pos_]) || is_digit(text_[pos_]) || text_[pos_] == '_')) ++pos_;
    const std::string n = ascii_lowercase(text_.substr(start, pos_ - start));
    skip_ws();
    // The parenthesis is tested before the constants, and white space may precede it, so `pi (2)`
    // is a call to an unknown function and not a product.
    if (pos_ < text_.size() && text_[pos_] == '(') {
      ++pos_;
      return call_args(n);
    }
    // Constants are tested before variables, so a caller's variable named e or pi is never
    // reached.
    if (n == "e") return Val::number(kE);
    if (n == "pi") return Val::number(kPi);
    return variable(n);
  }

  // Starts after the '(' has been consumed. Arguments are evaluated before call() looks at the
  // name, so an error inside an argument is reported ahead of an unknown function.
  Out call_args(const std::string& n) {
    std::array<Val, kMaxArgs> args;
    std::size_t count = 0;
    // An empty list still goes to call(), whose arity test produces the message.
    if (eat(')')) return call(n, {});
    while (true) {
      Out a = expr();
      if (!a) return a;
      args[count++] = *a;
      if (eat(')')) return call(n, std::span<const Val>(args.data(), count));
      if (!eat(',')) return Fail("missing ,");
      // Tested after a comma and before the next argument is read, so count is at most 7 when
      // args[count++] is written.
      if (count == kMaxArgs) return Fail("too many arguments to `" + n + "`");
    }
  }

  Out variable(const std::string& n) const {
    const JsonValue* v = nullptr;
    if (vars_ != nullptr) {
      // The exact lower-case key wins and spares the scan below.
      v = vars_->find(n);
      if (v == nullptr) {
        std::string_view best;
        for (const JsonMember& m : *vars_) {
          // Among keys that differ only in case, the smallest in byte order is taken, so the
          // result does not depend on member order: for len, a key LEN is chosen over Len.
          if (ascii_iequals(m.key, n) && (v == nullptr || m.key < best)) {
            v = &m.value;
            best = m.key;
          }
        }
      }
    }
    if (v != nullptr && v->is_number()) return Val::number(*v->as_f64());
    if (v != nullptr && v->is_array()) {
      const JsonArray& a = *v->if_array();
      // Elements after the second are ignored. An array that does not start with two numbers falls
      // through to the same error as a missing name.
      if (a.size() >= 2 && a[0].is_number() && a[1].is_number()) {
        return Val::point({*a[0].as_f64(), *a[1].as_f64()});
      }
    }
    return Fail("unknown name `" + n + "`");
  }

  // A view of the caller's text, and vars_ points into the caller's JSON; both have to outlive the
  // parser.
  std::string_view text_;
  const JsonObject* vars_;
  // Byte offset of the next unread character.
  std::size_t pos_ = 0;
  // Open levels of expr() and point_literal(), limited by kMaxDepth.
  int depth_ = 0;
};

// [SECTION] Functions

struct Arity {
  std::size_t min;
  std::size_t max;
  // A function of one number that `unary_fn` computes: called without
  // testing the name against every other function first.
  bool of_one_number = false;
};

// Decides which function names exist and how many arguments each takes. Every name marked as of
// one number needs its own branch in unary_fn, whose last line treats whatever it did not match as
// trunc.
std::optional<Arity> arity_of(std::string_view n) {
  static constexpr std::array<std::string_view, 13> kOne = {"sin", "cos", "tan",   "asin", "acos", "sqrt", "sqr",
                                                            "ln",  "log", "exp10", "exp",  "r2d",  "d2r"};
  for (const std::string_view f : kOne) {
    if (n == f) return Arity{1, 1, true};
  }
  if (n == "round" || n == "trunc") return Arity{1, 1, true};
  // Not marked as of one number, because abs also accepts a point and returns its length.
  if (n == "abs") return Arity{1, 1};
  if (n == "atan") return Arity{1, 2};
  if (n == "pow" || n == "dist" || n == "vec" || n == "vec1") return Arity{2, 2};
  if (n == "min" || n == "max") return Arity{1, 8};
  if (n == "ang") return Arity{1, 3};
  if (n == "plt" || n == "pld" || n == "rot") return Arity{3, 3};
  if (n == "ill") return Arity{4, 4};
  return std::nullopt;
}

// Reads the arguments in order, testing each one's kind as it is read.
class Args {
 public:
  // Keeps views only, and num() and pt() index without a bounds test. The caller must have checked
  // the argument count first, as call() does through the arity.
  Args(std::string_view name, std::span<const Val> args) : name_(name), args_(args) {}
  std::expected<double, std::string> num(std::size_t i) const {
    if (!args_[i].is_number()) return needs_number(name_);
    return args_[i].num();
  }
  std::expected<geom::Vec2, std::string> pt(std::size_t i) const {
    if (!args_[i].is_point()) return needs_point(name_);
    return args_[i].pt();
  }

 private:
  std::string_view name_;
  std::span<const Val> args_;
};

double unary_fn(std::string_view n, double x) {
  if (n == "sin") return std::sin(x * kRadPerDeg);
  if (n == "cos") return std::cos(x * kRadPerDeg);
  if (n == "tan") return std::tan(x * kRadPerDeg);
  if (n == "asin") return std::asin(x) * kDegPerRad;
  if (n == "acos") return std::acos(x) * kDegPerRad;
  if (n == "sqrt") return std::sqrt(x);
  if (n == "sqr") return x * x;
  if (n == "ln") return std::log(x);
  if (n == "log") return std::log10(x);
  if (n == "exp") return std::exp(x);
  if (n == "exp10") return std::pow(10.0, x);
  if (n == "r2d") return x * kDegPerRad;
  if (n == "d2r") return x * kRadPerDeg;
  if (n == "round") return std::round(x);
  return std::trunc(x);
}

}  // namespace

// Reads one expression, then insists that nothing but white space follows it and that the result
// is finite.
Out eval_val(std::string_view text, const JsonValue& vars) {
  // The limit counts bytes and is tested before any parsing.
  if (text.size() > kMaxText) return Fail("expression too long");
  Parser p(text, vars);
  Out v = p.expr();
  if (!v) return v;
  p.skip_ws();
  // Catches text the grammar stopped at without an error: `2 3` evaluates 2 and then reports the
  // 3.
  if (p.pos() < p.text().size()) return Fail("unexpected `" + std::string(p.text().substr(p.pos())) + "`");
  // Only the final value is tested. Steps on the way may be NaN or infinite, so sqrt(-1) fails
  // while min(sqrt(-1),2) gives 2.
  if (v->is_number() ? !std::isfinite(v->num()) : !v->pt().is_finite()) return Fail("result is not a finite number");
  return v;
}

// Checks the name, then the count, then the kinds of the arguments as they are read. The count
// test has to stay ahead of the rest, since the branches index args directly. The result may be
// non-finite; that test is made in eval_val.
Out call(std::string_view n, std::span<const Val> args) {
  const auto arity = arity_of(n);
  if (!arity) return Fail("unknown function `" + std::string(n) + "`");
  if (args.size() < arity->min || args.size() > arity->max) {
    std::string msg = "`" + std::string(n) + "` takes " + std::to_string(arity->min);
    if (arity->max != arity->min) msg += "\u2013" + std::to_string(arity->max);
    return Fail(msg + " argument(s)");
  }
  const Args a(n, args);
  if (arity->of_one_number) {
    const auto x = a.num(0);
    if (!x) return Fail(x.error());
    return Val::number(unary_fn(n, *x));
  }
  if (n == "abs") {
    if (args[0].is_point()) return Val::number(args[0].pt().length());
    return Val::number(std::abs(args[0].num()));
  }
  if (n == "atan") {
    const auto y = a.num(0);
    if (!y) return Fail(y.error());
    if (args.size() == 1) return Val::number(std::atan(*y) * kDegPerRad);
    const auto x = a.num(1);
    if (!x) return Fail(x.error());
    // With two arguments the vertical part comes first, as in std::atan2, and the quadrant is
    // kept: atan(1,-1) is 135.
    return Val::number(std::atan2(*y, *x) * kDegPerRad);
  }
  if (n == "pow") {
    const auto x = a.num(0);
    if (!x) return Fail(x.error());
    const auto y = a.num(1);
    if (!y) return Fail(y.error());
    return Val::number(std::pow(*x, *y));
  }
  if (n == "min" || n == "max") {
    // NaN stands for "nothing taken yet". NaN arguments are skipped, so the result is NaN only
    // when every argument is.
    double r = std::nan("");
    for (std::size_t i = 0; i < args.size(); ++i) {
      const auto x = a.num(i);
      if (!x) return Fail(x.error());
      if (std::isnan(*x)) continue;
      // The isnan test lets the first real number in; without it every comparison with r would be
      // false and r would stay NaN.
      if (std::isnan(r) || (n == "min" ? *x < r : *x > r)) r = *x;
    }
    return Val::number(r);
  }
  if (n == "ang") {
    std::array<geom::Vec2, 3> p;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const auto q = a.pt(i);
      if (!q) return Fail(q.error());
      p[i] = *q;
    }
    const auto dir = [](geom::Vec2 v) { return norm_deg(std::atan2(v.y, v.x) * kDegPerRad); };
    // One point is read as a vector from the origin, two as the direction from the first to the
    // second.
    if (args.size() == 1) return Val::number(dir(p[0]));
    if (args.size() == 2) return Val::number(dir(p[1] - p[0]));
    // With three points the first is the vertex and the angle runs counterclockwise from the
    // second to the third. For (0,0), (0,1), (1,0) this is 0 - 90 = -90, normalised to 270.
    return Val::number(norm_deg(dir(p[2] - p[0]) - dir(p[1] - p[0])));
  }
  if (n == "dist" || n == "vec" || n == "vec1") {
    const auto p1 = a.pt(0);
    if (!p1) return Fail(p1.error());
    const auto p2 = a.pt(1);
    if (!p2) return Fail(p2.error());
    const geom::Vec2 d = *p2 - *p1;
    if (n == "dist") return Val::number(d.length());
    if (n == "vec") return Val::point(d);
    const double l = d.length();
    // Without this test the division below would turn a zero vector into NaN coordinates.
    if (l == 0) return Fail("vec1 of two equal points");
    return Val::point(d * (1.0 / l));
  }
  if (n == "plt" || n == "pld" || n == "rot") {
    const auto p1 = a.pt(0);
    if (!p1) return Fail(p1.error());
    const auto p2 = a.pt(1);
    if (!p2) return Fail(p2.error());
    // Only pld divides by the distance; plt and rot accept two equal points.
    if (n == "pld" && (*p2 - *p1).length() == 0) return Fail("pld of two equal points");
    const auto t = a.num(2);
    if (!t) return Fail(t.error());
    // plt takes a fraction of the way, with 0 at the first point and 1 at the second; values
    // outside that range extend the line.
    if (n == "plt") return Val::point(*p1 + (*p2 - *p1) * *t);
    // pld takes a distance from the first point towards the second: for (0,0), (3,4) and 10 the
    // factor is 10/5 = 2, giving (6,8).
    if (n == "pld") return Val::point(*p1 + (*p2 - *p1) * (*t / (*p2 - *p1).length()));
    const double r = *t * kRadPerDeg;
    // rot turns the first point about the second, so the offset is taken from the centre, turned
    // counterclockwise and added back: (1,0) about (0,0) by 90 lands at about (0,1).
    const geom::Vec2 v = *p1 - *p2;
    return Val::point(*p2 + geom::Vec2{v.x * std::cos(r) - v.y * std::sin(r), v.x * std::sin(r) + v.y * std::cos(r)});
  }
  if (n == "ill") {
    std::array<geom::Vec2, 4> p;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto q = a.pt(i);
      if (!q) return Fail(q.error());
      p[i] = *q;
    }
    const auto r = intersection(p[0], p[1], p[2], p[3]);
    if (!r) return Fail(r.error());
    return Val::point(*r);
  }
  const auto x = a.num(0);
  if (!x) return Fail(x.error());
  return Val::number(unary_fn(n, *x));
}

// Solves a1 + d1*t for the point on line b using cross products. t is not limited to 0..1, so the
// crossing may lie outside both given segments.
std::expected<geom::Vec2, std::string> intersection(geom::Vec2 a1, geom::Vec2 a2, geom::Vec2 b1, geom::Vec2 b2) {
  const geom::Vec2 d1 = a2 - a1;
  const geom::Vec2 d2 = b2 - b1;
  const double cross = d1.x * d2.y - d1.y * d2.x;
  const auto len = [](geom::Vec2 d) {
    const double l = d.length();
    // A NaN length is replaced by the floor explicitly, because std::max(l, 1e-300) would return
    // the NaN.
    return std::isnan(l) ? 1e-300 : std::max(l, 1e-300);
  };
  // The cross product equals both lengths times the sine of the angle between the lines. Scaling
  // the tolerance by the lengths therefore compares that sine with 1e-12, whatever the size of the
  // drawing.
  const double tol = 1e-12 * len(d1) * len(d2);
  // Written as a negated `>` so that a NaN cross product also counts as parallel. Two equal points
  // defining a line give a cross product of 0 and end here too.
  if (!(std::abs(cross) > tol)) return std::unexpected("the lines are parallel");
  // For (0,0)-(2,2) and (0,2)-(2,0), cross is -8 and the numerator -4, so t is 0.5 and the result
  // (1,1).
  const double t = ((b1.x - a1.x) * d2.y - (b1.y - a1.y) * d2.x) / cross;
  return a1 + d1 * t;
}

std::string num_text(double x) {
  // Has to come first: an infinity would pass the size test below, and its text has no 'e' for the
  // exponent code to split at.
  if (!std::isfinite(x)) return fmt_real(x);
  if (x != 0 && (std::abs(x) >= 1e15 || std::abs(x) < 1e-6)) {
    std::array<char, 64> buf;
    // Without a precision, std::to_chars writes the shortest digits that read back as the same
    // double, which fits the buffer easily.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific);
    const std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const std::size_t e = s.find('e');
    std::string out(s.substr(0, e));
    out += 'e';
    std::string_view exp = s.substr(e + 1);
    // std::to_chars writes a sign and at least two exponent digits. Dropping the plus and the
    // leading zeros turns 1e+15 into 1e15 and 1e-07 into 1e-7.
    if (exp.front() == '-') out += '-';
    if (exp.front() == '-' || exp.front() == '+') exp.remove_prefix(1);
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    out += exp;
    return out;
  }
  std::string out = fmt_fixed(x, 10);
  // Zeros are trimmed only behind a decimal point; otherwise 100 would shrink to 1.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // Negative zero skips the scientific branch because it equals 0, and its sign may survive the
  // trimming.
  if (out == "-0") out = "0";
  return out;
}

std::string Val::text() const {
  if (is_number()) return num_text(num());
  return num_text(pt().x) + "," + num_text(pt().y);
}

JsonValue Val::json() const {
  // JSON has no notation for NaN or infinity, so such a number becomes null.
  const auto fin = [](double x) { return std::isfinite(x) ? JsonValue(x) : JsonValue(nullptr); };
  if (is_number()) return JsonValue(JsonObject{{"value", fin(num())}});
  return JsonValue(JsonObject{{"point", JsonArray{fin(pt().x), fin(pt().y)}}});
}

// [SECTION] Picked values

std::optional<Pick> parse_pick(std::string_view word) {
  std::string w = ascii_lowercase(word);
  const std::size_t a = w.find_first_not_of(" \t\n\v\f\r");
  // Blank input ends here, so the search for the last non-blank character below is sure to find
  // one.
  if (a == std::string::npos) return std::nullopt;
  w = w.substr(a, w.find_last_not_of(" \t\n\v\f\r") - a + 1);
  if (w == "p" || w == "point" || w == "coordinates") return Pick::Point;
  if (w == "d" || w == "distance") return Pick::Distance;
  if (w == "a" || w == "angle") return Pick::Angle;
  if (w == "i" || w == "intersection") return Pick::Intersection;
  return std::nullopt;
}

std::size_t points_needed(Pick pick) noexcept {
  switch (pick) {
    case Pick::Point: return 1;
    case Pick::Distance: return 2;
    case Pick::Angle: return 2;
    case Pick::Intersection: return 4;
  }
  // Each enumerator returns above, and reaching this line is undefined behaviour, so a new Pick
  // needs its own case here and in pick_value.
  std::unreachable();
}

Out pick_value(Pick pick, std::span<const geom::Vec2> points) {
  const std::size_t n = points_needed(pick);
  // The count must match exactly; surplus points are refused as well. This test is what makes the
  // fixed indexes below valid.
  bool usable = points.size() == n;
  for (const geom::Vec2& p : points) usable = usable && p.is_finite();
  if (!usable) return Fail(std::to_string(n) + " point(s) are needed");
  switch (pick) {
    case Pick::Point: return Val::point(points[0]);
    case Pick::Distance: return Val::number(points[0].dist(points[1]));
    case Pick::Angle: {
      const geom::Vec2 d = points[1] - points[0];
      // Direction from the first point to the second, as ang gives for two points; equal points
      // give 0, since std::atan2(0, 0) is 0.
      return Val::number(norm_deg(std::atan2(d.y, d.x) * kDegPerRad));
    }
    case Pick::Intersection: {
      const auto r = intersection(points[0], points[1], points[2], points[3]);
      if (!r) return Fail(r.error());
      return Val::point(*r);
    }
  }
  std::unreachable();
}

}  // namespace kavrel::commands::utility::calc
