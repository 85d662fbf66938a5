// AUTOCONSTRAIN and CONSTRAINTINFER, and the object-selection machine behind
// AUTOCONSTRAIN, DELCONSTRAINT, CONSTRAINTBAR and DCDISPLAY.
#include "commands/constraints/constraints.hpp"

#include <cmath>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/select_feed.hpp"
#include "constraints/infer.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::constraints {

namespace kc = ::kavrel::constraints;

namespace auto_detail {

// Reads and sets the inference flag and runs automatic constraint inference over a set of objects,
// each in a scripted form taking JSON and an interactive form. The interactive classes hold little
// logic: they turn typed text or picked objects into the parameters of the scripted functions,
// which do the checking. The object-selection class also serves deletion and the two display
// commands, choosing by its mode. The drawing is changed only at the end of a successful run, and
// a run with nothing to change leaves it untouched.
constexpr std::string_view kAutoId = "autoconstrain";
constexpr std::string_view kInferId = "constraintinfer";

// The value of CONSTRAINTINFER a parameter names: true/false, 0/1 as a number
// or as text; none for null or a missing key.
std::expected<std::optional<bool>, EngineError> infer_value(const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("value") : nullptr;
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (const bool* b = v->if_bool()) return *b;
  if (v->is_number()) {
    // A number that cannot be read as a double becomes NAN, which equals neither 0 nor 1 and so
    // ends in the error below, as 0.5 or 2 does.
    const double x = v->as_f64().value_or(NAN);
    if (x == 0) return false;
    if (x == 1) return true;
  }
  if (const std::string* t = v->if_string()) {
    // Only the digits count as text, with blanks around them ignored: " 1 " is true, while "true"
    // as a string is an error.
    const std::string_view w = trim_white_space(*t);
    if (w == "0") return false;
    if (w == "1") return true;
  }
  return std::unexpected(bad(kInferId, "`value` must be 0 or 1"));
}

// One prompt whose default is the current value. It ends on Enter or on an accepted value, and
// asks again after a rejected one.
class InferM : public Interactive {
 public:
  std::string name() const override { return "CONSTRAINTINFER"; }
  Prompt prompt(const Session& s) const override {
    const doc::Drawing* d = s.drawing();
    const bool on = d != nullptr && d->parametric->settings.infer;
    return Prompt::ask("Enter new value for CONSTRAINTINFER", Accept{.text = true, .enter = true})
        .with_default(on ? "1" : "0");
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    std::optional<std::string_view> typed;
    if (const auto* k = in.as<Input::Keyword>()) typed = k->word;
    if (const auto* t = in.as<Input::Text>()) typed = t->text;
    // Enter accepts the default shown, which is the current setting, so nothing has to be written.
    if (in.is<Input::Enter>()) return Step::Done;
    if (!typed) return Step::Continue;
    JsonValue params = JsonObject{{"value", std::string(trim_white_space(*typed))}};
    // The text goes through the same parsing as the scripted form. Typing 2 fails there, so the
    // message is echoed and the prompt stays open instead of the command ending with an error.
    if (!run_constraintinfer(s, params)) {
      s.echo("Requires an integer between 0 and 1.");
      return Step::Continue;
    }
    return Step::Done;
  }
};

// Collects objects and hands them once to the command chosen by the mode. With a selection made
// beforehand and pickfirst on, begin does all the work and no prompt appears; otherwise input
// feeds the selection phase until it yields the handles.
class SelM : public Interactive {
 public:
  explicit SelM(SelMode mode) : mode_(mode) {}

  std::string name() const override {
    switch (mode_) {
      case SelMode::Auto: return "AUTOCONSTRAIN";
      case SelMode::Delete: return "DELCONSTRAINT";
      case SelMode::Bars: return "CONSTRAINTBAR";
      case SelMode::Dims: return "DCDISPLAY";
    }
    // Reached by no SelMode value, as each one returns above; a new mode needs its own case here
    // and in apply.
    std::unreachable();
  }
  Prompt prompt(const Session& /*session*/) const override { return phase_.prompt(); }

  std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<Handle> chosen = s.selection();
    if (!chosen.empty() && s.settings.pickfirst) {
      // The selection has to be recorded before apply runs, because apply clears it.
      s.remember_selection(chosen);
      phase_.handles = chosen;
      from_selection_ = true;
      apply(s, chosen);
      return Step::Done;
    }
    phase_ = SelectPhase{};
    return Step::Continue;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // An answer means the selection phase has already decided the next step, so it is returned as
    // it is. Without one, the picked handles are final and the command runs.
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    apply(s, picked.handles);
    return Step::Done;
  }

 private:
  // Runs the command for the mode and reports through the echo line. A failure is echoed too and
  // not returned, so the callers finish with Done in either case.
  void apply(Session& s, const std::vector<Handle>& handles) {
    JsonArray list;
    for (const Handle h : handles) list.emplace_back(h.hex());
    // Auto and Delete take their objects from these parameters as hexadecimal text; the two
    // display modes pass the handles directly.
    const JsonValue params = JsonObject{{"handles", std::move(list)}};
    std::expected<JsonValue, EngineError> out = JsonValue(nullptr);
    switch (mode_) {
      case SelMode::Auto: out = run_autoconstrain(s, params); break;
      case SelMode::Delete: out = run_delconstraint(s, params); break;
      case SelMode::Bars: out = set_bars(s, BarTarget::Bars, "show", handles); break;
      case SelMode::Dims: out = set_bars(s, BarTarget::Dims, "show", handles); break;
    }
    if (!out) {
      s.echo(out.error().display());
    } else if (const JsonValue* m = out->find("message"); m != nullptr && m->is_string()) {
      s.echo(*m->if_string());
    }
    // Cleared after success and failure alike.
    s.set_selection({});
  }

  SelMode mode_;
  SelectPhase phase_;
  bool from_selection_ = false;
};

}  // namespace auto_detail

std::unique_ptr<Interactive> make_infer() { return std::make_unique<auto_detail::InferM>(); }
std::unique_ptr<Interactive> make_sel(SelMode mode) { return std::make_unique<auto_detail::SelM>(mode); }

// Starts from the tolerances and types stored in the drawing, lets the parameters override them
// for this run only, then infers on a copy. Finding no constraint is a success with "added" 0.
std::expected<JsonValue, EngineError> run_autoconstrain(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (handles->empty()) return std::unexpected(bad(auto_detail::kAutoId, "select objects (or pass `handles`)"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::ParametricSettings& set = d->parametric->settings;
  kc::inference::InferOptions opts;
  opts.auto_types = set.auto_types;
  opts.distance_tolerance = set.distance_tolerance;
  opts.angle_tolerance = set.angle_tolerance;
  // The drawing's list restricts by what it names, so an empty list infers
  // nothing; an explicit empty "types" lifts every restriction.
  bool none_allowed = set.auto_types.empty();
  if (params.is_object()) {
    if (const JsonValue* v = params.find("tolerance"); v != nullptr && v->is_number()) {
      // A value that is not finite is ignored here, leaving the drawing's own tolerance in force.
      if (const double x = v->as_f64().value_or(NAN); std::isfinite(x)) opts.distance_tolerance = x;
    }
    if (const JsonValue* v = params.find("angleTolerance"); v != nullptr && v->is_number()) {
      if (const double x = v->as_f64().value_or(NAN); std::isfinite(x)) opts.angle_tolerance = x;
    }
    if (const JsonValue* v = params.find("types"); v != nullptr && v->is_array()) {
      std::vector<std::string> types;
      for (const JsonValue& e : *v->if_array()) {
        const std::string* t = e.if_string();
        if (t == nullptr) continue;
        const auto k = kind_from_name(*t);
        // A recognised name is replaced by the kind's own name; an unrecognised one is passed on
        // unchanged.
        types.push_back(k ? std::string(k->name()) : *t);
      }
      opts.auto_types = std::move(types);
      none_allowed = false;
    }
  }
  std::vector<std::uint32_t> ids;
  if (!none_allowed) {
    // Inference changes the drawing it is given, so it works on a copy. The copy becomes the
    // active drawing only if it gained constraints, and d is not used after that.
    doc::Drawing copy = *d;
    ids = kc::inference::autoconstrain(copy, *handles, opts);
    if (!ids.empty()) adopt(s, std::move(copy));
  }
  JsonArray id_list;
  for (const std::uint32_t id : ids) id_list.emplace_back(id);
  return JsonValue(JsonObject{{"added", ids.size()},
                              {"ids", std::move(id_list)},
                              {"message", std::to_string(ids.size()) + " constraint(s) applied to " +
                                              std::to_string(handles->size()) + " object(s)"}});
}

// Serves as both query and setter: without a value it only reports the current one.
std::expected<JsonValue, EngineError> run_constraintinfer(Session& s, const JsonValue& params) {
  auto value = auto_detail::infer_value(params);
  if (!value) return std::unexpected(value.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Asking for mutable access only when the value differs keeps a query or a repeated value from
  // touching the document.
  if (*value && **value != d->parametric->settings.infer) {
    auto m = s.doc_mut();
    if (!m) return std::unexpected(m.error());
    (*m)->parametric.mut().settings.infer = **value;
  }
  // Read again from the session, since d was fetched before the possible change.
  const bool on = s.drawing()->parametric->settings.infer;
  return JsonValue(JsonObject{{"value", on ? 1 : 0}, {"message", std::string("CONSTRAINTINFER = ") + (on ? "1" : "0")}});
}

}  // namespace kavrel::commands::constraints
