// DIMCONSTRAINT and the seven per-type commands: the machine that picks the
// objects or points, measures the current value and asks for the value or a
// name=expression pair, and the scripted form that takes handles and hints.
//
// Call flow: DcM (type prompt) → picking (select::pick → resolve) →
// DcM::picked (dc_kind, measure) → value prompt → DcM::commit →
// add_constraint → echo "name = expr".
#include "commands/constraints/constraints.hpp"

#include <cmath>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "constraints/names.hpp"
#include "constraints/queries.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::constraints {

namespace kc = ::kavrel::constraints;

namespace dimensional_detail {

// Builds a dimensional constraint from references to geometry, a kind and an expression, and adds
// it to the drawing. The interactive class gathers these over several inputs, while the scripted
// function reads them from one set of parameters. Both resolve each object under a role that
// depends on the type code, let dc_kind settle the final kind from the code and the references,
// and end in add_constraint. The order matters, since the kind and the measured value can be found
// only once the references are complete.
constexpr std::string_view kDimId = "dimconstraint";
// These codes must agree with what dc_from_name returns, because its result is compared with them
// directly.
constexpr int kAngular = 4;
constexpr int kRadius = 5;
constexpr int kDiameter = 6;

bool linear_type(int t) { return t >= 0 && t <= 3; }

// Its state lies in two optionals: no type_ means asking for the type, a type_ without pending_
// means picking, and a set pending_ means waiting for the value. Both prompt and input test them
// in this order and must stay in step.
class DcM : public Interactive {
 public:
  explicit DcM(std::optional<int> type) : type_(type) {}

  std::string name() const override { return "DIMCONSTRAINT"; }

  Prompt prompt(const Session& /*session*/) const override {
    const Accept at_point{.point = true, .enter = true};
    if (!type_) {
      return Prompt::ask("Select a dimension constraint type", Accept{.text = true, .enter = true})
          .kw({"LInear", "Horizontal", "Vertical", "ALigned", "ANgular", "Radius", "Diameter"})
          .with_default("ALigned");
    }
    if (pending_) {
      // The measured value is the default, so Enter fixes the geometry at its present size.
      return Prompt::ask("Enter dimension value or [name=expression]", Accept{.text = true, .enter = true})
          .with_default(kc::format_value(measured_));
    }
    if (*type_ == kRadius || *type_ == kDiameter) return Prompt::ask("Select arc or circle", at_point);
    if (*type_ == kAngular) {
      return Prompt::ask(picks_.empty() ? "Select first line or arc" : "Select second line", at_point);
    }
    if (!points_) return Prompt::ask("Select object", at_point).kw({"Points"});
    return Prompt::ask(picks_.empty() ? "Specify first constraint point" : "Specify second constraint point",
                       at_point);
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // The type and value stages take their input first, so the keyword, Enter and point handling
    // below applies only while picking.
    if (!type_) return choose(in);
    if (pending_) return commit(s, in);
    if (const auto* k = in.as<Input::Keyword>()) {
      // Switches the remaining picks from one whole object to two points. Only types other than
      // radius, diameter and angular look at it.
      if (k->word == "Points") points_ = true;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const auto hit = select::pick(*d, s.space(), pt->p.x, pt->p.y, s.pick_tolerance());
    // A miss keeps the picks made so far and asks again.
    if (!hit) {
      s.echo("*Invalid selection*");
      return Step::Continue;
    }
    // The default for the linear types without Points: a single pick of a line supplies the whole
    // reference.
    RefRole role = RefRole::Line;
    std::size_t needed = 1;
    if (*type_ == kRadius || *type_ == kDiameter) {
      role = RefRole::Circular;
    } else if (*type_ == kAngular) {
      const doc::Entity* e = find_entity(*d, *hit);
      // Only the first pick may be an arc. An arc carries its own angle, so one pick is enough,
      // while a line needs a second line: line then line gives a needed count of 2 at both picks.
      const bool arc = picks_.empty() && e != nullptr && e->kind.get_if<doc::Arc>() != nullptr;
      role = arc ? RefRole::Circular : RefRole::Line;
      needed = (arc || (!picks_.empty() && arc_first_)) ? 1 : 2;
      if (picks_.empty()) arc_first_ = arc;
    } else if (points_) {
      role = RefRole::Point;
      needed = 2;
    }
    // The picked position goes along as the hint, so that the part of the object meant by the pick
    // can be found, within the same tolerance as the hit test.
    auto r = resolve(*d, *hit, Hint{pt->p}, role, s.pick_tolerance());
    if (!r) return std::unexpected(EngineError::message(r.error()));
    picks_.push_back(*r);
    if (picks_.size() < needed) return Step::Continue;
    return picked(s);
  }

 private:
  // Accepts the type as keyword or typed text. An unknown word leaves type_ empty, so the machine
  // is still at its first stage.
  std::expected<Step, EngineError> choose(const Input& in) {
    std::optional<std::string_view> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    // Matches the default offered by the prompt.
    if (in.is<Input::Enter>()) word = "aligned";
    if (!word) return Step::Continue;
    const auto t = dc_from_name(*word);
    if (!t) return std::unexpected(EngineError::message("Invalid option keyword."));
    type_ = *t;
    return Step::Continue;
  }

  // Runs once enough references are collected, right after input has checked that a drawing is
  // open, so the pointer can be dereferenced here.
  std::expected<Step, EngineError> picked(Session& s) {
    const doc::Drawing& d = *s.drawing();
    const ConstraintKind kind = dc_kind(d, *type_, picks_);
    auto v = kc::measure(d, kind, picks_);
    if (!v) {
      // References that cannot be measured are dropped so that picking starts again from the first
      // object; the type and the Points choice are kept.
      picks_.clear();
      arc_first_ = false;
      return std::unexpected(EngineError::message(v.error()));
    }
    // Setting pending_ moves the machine to the value stage, so it is done only after the
    // measurement has succeeded.
    pending_ = kind;
    measured_ = *v;
    return Step::Continue;
  }

  // Turns the answer into a name and an expression and adds the constraint. The command ends here
  // even if adding fails, with the error echoed in place of the result.
  std::expected<Step, EngineError> commit(Session& s, const Input& in) {
    std::optional<std::string_view> typed;
    if (const auto* k = in.as<Input::Keyword>()) typed = k->word;
    if (const auto* t = in.as<Input::Text>()) typed = t->text;
    if (!typed && !in.is<Input::Enter>()) return Step::Continue;
    std::string name;
    std::string expr;
    const std::string_view text = typed ? trim_white_space(*typed) : std::string_view();
    // Blank text counts as Enter and takes the measured value.
    if (text.empty()) {
      expr = kc::format_value(measured_);
    } else if (const auto eq = text.find('='); eq != std::string_view::npos) {
      name = std::string(trim_white_space(text.substr(0, eq)));
      expr = std::string(trim_white_space(text.substr(eq + 1)));
    } else {
      expr = std::string(text);
    }
    doc::Constraint c;
    c.kind = *pending_;
    c.refs = std::move(picks_);
    picks_.clear();
    c.name = std::move(name);
    c.expr = std::move(expr);
    auto id = add_constraint(s, std::move(c));
    std::string line;
    if (id) {
      // Looked up again by id in the session's current drawing, because adding replaces the
      // drawing and the echo is to show the name and expression as stored.
      for (const doc::Constraint& k : *s.drawing()->constraints) {
        if (k.id == *id) line = k.name + " = " + k.expr;
      }
    } else {
      line = id.error().display();
    }
    s.echo(std::move(line));
    s.set_selection({});
    return Step::Done;
  }

  std::optional<int> type_;
  std::vector<GeomRef> picks_;
  bool points_ = false;
  bool arc_first_ = false;
  std::optional<ConstraintKind> pending_;
  double measured_ = 0;
};

}  // namespace dimensional_detail

// A negative code becomes an empty type, which makes the machine start with the type prompt.
std::unique_ptr<Interactive> make_dc(int type) {
  return std::make_unique<dimensional_detail::DcM>(type < 0 ? std::nullopt : std::optional<int>(type));
}

// The scripted form, without prompts or measuring: "h1" is required, and which of "h2", "p1" and
// "p2" are given decides how many references are built and in which roles. Nothing is added until
// all of them have resolved.
std::expected<JsonValue, EngineError> run_dc(Session& s, const JsonValue& params, int type) {
  using namespace dimensional_detail;
  const auto h1 = handle_param(params, "h1");
  if (!h1) return std::unexpected(bad(kDimId, "`h1` is required"));
  auto p1 = hint_param(kDimId, params, "p1");
  if (!p1) return std::unexpected(p1.error());
  auto p2 = hint_param(kDimId, params, "p2");
  if (!p2) return std::unexpected(p2.error());
  const auto h2 = handle_param(params, "h2");
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const double aperture = s.pick_tolerance();
  std::vector<GeomRef> refs;
  // Appends in call order, so the first object's reference comes first. On failure nothing is
  // appended and the error carries the command's name.
  const auto add = [&](Handle h, const Hint& hint, RefRole role) -> std::expected<void, EngineError> {
    auto r = resolve(*d, h, hint, role, aperture);
    if (!r) return std::unexpected(bad(kDimId, r.error()));
    refs.push_back(*r);
    return {};
  };
  std::expected<void, EngineError> ok;
  if (type == kRadius || type == kDiameter) {
    ok = add(*h1, *p1, RefRole::Circular);
  } else if (type == kAngular) {
    // Two handles mean an angle between two lines; a single one must be an arc or circle.
    ok = add(*h1, *p1, h2 ? RefRole::Line : RefRole::Circular);
    if (ok && h2) ok = add(*h2, *p2, RefRole::Line);
  } else if (!h2 && p2->none()) {
    ok = add(*h1, *p1, RefRole::Line);
  } else {
    ok = add(*h1, *p1, RefRole::Point);
    Hint second = *p2;
    // The same object named twice without a second hint would leave the second point open, so its
    // end is taken. For example, "h1" and "h2" both 2A with "p1" at the start give start to end.
    if (h2 && *h2 == *h1 && p2->none()) second = Hint{Sub(Sub::Kind::End)};
    const Sub* sub = std::get_if<Sub>(&p2->value);
    // For type 1, a second hint naming a whole object or a segment asks for a line in place of a
    // point, giving a reference pair of point and line.
    const bool to_line =
        type == 1 && sub != nullptr && (sub->kind() == Sub::Kind::Whole || sub->kind() == Sub::Kind::Segment);
    // Without "h2" the second reference falls on the first object, so "p1" and "p2" can name two
    // points of one object.
    if (ok) ok = add(h2.value_or(*h1), second, to_line ? RefRole::Line : RefRole::Point);
  }
  if (!ok) return std::unexpected(ok.error());
  doc::Constraint c;
  c.kind = dc_kind(*d, type, refs);
  c.refs = std::move(refs);
  // An expression takes precedence over "value", which is then not looked at, even if it is not
  // finite. With neither, the expression is left as the constraint's default.
  if (const auto e = str_param(params, "expr")) {
    c.expr = std::string(trim_white_space(*e));
  } else if (const JsonValue* v = params.is_object() ? params.find("value") : nullptr; v != nullptr && v->is_number()) {
    const double x = v->as_f64().value_or(NAN);
    // A value that is not a finite number has no text the solver could keep.
    if (!std::isfinite(x)) return std::unexpected(bad(kDimId, "`value` must be a finite number"));
    c.expr = kc::format_value(x);
  }
  if (const auto n = str_param(params, "name")) c.name = std::string(trim_white_space(*n));
  auto id = add_constraint(s, std::move(c));
  if (!id) return std::unexpected(id.error());
  // The drawing is fetched again because add_constraint puts a new one in place; d belongs to the
  // state before it.
  return constraint_json(*s.drawing(), *id);
}

// A missing type means "aligned", the same default as the prompt; an unknown one is an error that
// quotes the text given.
std::expected<JsonValue, EngineError> run_dimconstraint(Session& s, const JsonValue& params) {
  const std::string_view type = str_param(params, "type").value_or("aligned");
  const auto code = dc_from_name(type);
  if (!code) {
    return std::unexpected(bad(dimensional_detail::kDimId, "unknown type `" + std::string(type) + "`"));
  }
  return run_dc(s, params, *code);
}

}  // namespace kavrel::commands::constraints
