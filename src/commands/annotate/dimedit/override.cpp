// DIMOVERRIDE (per-dimension variable values, cleared or set, and the text
// override) and the style update that moves dimensions to the current style.
//
// Call flow of OverrideM:
//   variable name ─► value ─► ... ─► Enter | Clear ─► select objects ─► props
#include <map>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "commands/props/props.hpp"
#include "commands/select_feed.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

// Without a `text` key the call goes unchanged to props::dim_override. With one, the work is
// split: the remaining keys go to that function first, then the text is written through edit_dims.
// An error in the first part returns before the text is touched.
Run run_override(Session& s, const JsonValue& params) {
  const JsonObject* obj = params.if_object();
  if (obj == nullptr || !obj->contains("text")) return props::dim_override(s, params);
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  const JsonValue* tv = obj->find("text");
  // A `text` that is not a string, such as null, counts as empty and so clears the text override.
  const std::string text = tv->if_string() != nullptr ? *tv->if_string() : std::string();
  JsonObject rest;
  for (const JsonMember& m : *obj) {
    // Target keys are dropped because the resolved handles are put back below, and `text` because
    // it is handled here. If nothing is left, as with only `handle` and `text`, the variable step
    // is skipped.
    if (m.key != "handles" && m.key != "handle" && m.key != "text") rest.set(m.key, m.value);
  }
  const bool with_vars = !rest.empty();
  JsonValue ignored(nullptr);
  if (with_vars) {
    rest.set("handles", dimedit::handles_json(*targets));
    auto out = props::dim_override(s, JsonValue(std::move(rest)));
    if (!out) return std::unexpected(out.error());
    if (const JsonValue* ig = out->find("ignored")) ignored = *ig;
  }
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  // Filtering first matters: edit_dims fails the whole call on a handle that names no entity, and
  // dims_of drops such handles.
  const std::vector<doc::Handle> dims = dims_of(s, *targets);
  auto n = dimedit::edit_dims(s, dims, [&](doc::Dimension& d) {
    d.text = text;
    return true;
  });
  if (!n) return std::unexpected(n.error());
  if (with_vars) return JsonValue(JsonObject{{"changed", *n}, {"ignored", std::move(ignored)}});
  return JsonValue(JsonObject{{"changed", *n}});
}

// Changes the style name alone; text, marks and other fields of the dimension stay. The name is
// read once before the edit, so each target gets the same style, and a dimension that already had
// it still counts as updated.
Run run_update(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  const std::string name = style(s);
  const std::vector<doc::Handle> dims = dims_of(s, *targets);
  auto n = dimedit::edit_dims(s, dims, [&](doc::Dimension& d) {
    d.style = name;
    return true;
  });
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"updated", *n}});
}

}  // namespace kavrel::commands::annotate

namespace kavrel::commands::dimedit {

namespace {

// Collects name and value pairs until Enter or Clear, then selects objects. `selection_` outranks
// `pending_`, which outranks the name question, and `prompt` and `input` follow that same order.
class OverrideM final : public Interactive {
 public:
  std::string name() const override { return "DIMOVERRIDE"; }

  Prompt prompt(const Session&) const override {
    if (selection_) return selection_->prompt();
    Accept a;
    a.text = true;
    a.enter = true;
    if (pending_) return Prompt::ask("Enter new value for dimension variable " + ascii_uppercase(*pending_), a);
    return Prompt::ask("Enter dimension variable name to override", a).kw({"Clear overrides"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (selection_) return select(s, in);
    if (pending_) {
      const auto* t = in.as<Input::Text>();
      // Enter does not skip a value: anything but text leaves the variable pending and repeats the
      // question.
      if (t == nullptr) return Step::Continue;
      const std::string v(trim_white_space(t->text));
      const auto num = parse_real(v);
      // Text that parses as a number is stored as one, "2.5" as 2.5; a number that is not finite
      // becomes null, and other text stays a string. Naming the same variable again replaces its
      // earlier value.
      JsonValue value = !num ? JsonValue(v) : std::isfinite(*num) ? JsonValue(*num) : JsonValue(nullptr);
      overrides_[*pending_] = std::move(value);
      pending_.reset();
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      if (overrides_.empty()) return Step::Cancelled;
      selection_.emplace();
      return Step::Continue;
    }
    const std::string* word = nullptr;
    if (const auto* k = in.as<Input::Keyword>()) word = &k->word;
    if (const auto* t = in.as<Input::Text>()) word = &t->text;
    if (word == nullptr) return Step::Continue;
    const std::string w(trim_white_space(*word));
    // Clear is the only keyword offered, so any keyword means it. A bare "c" arriving as text is
    // accepted too, before the name check could reject it.
    if (in.is<Input::Keyword>() || w == "c" || w == "C") {
      clear_ = true;
      selection_.emplace();
      return Step::Continue;
    }
    // Names are checked before the value is asked, so only names known to DimStyle reach
    // `pending_` and the map.
    if (!doc::DimStyle::field_name(w)) {
      s.echo("Unknown dimension variable \"" + w + "\".");
      return Step::Continue;
    }
    pending_ = w;
    return Step::Continue;
  }

 private:
  // Sends the picked handles, the collected values and the clear flag in a single call. A missing
  // or unreadable `changed` is reported as 0.
  std::expected<Step, EngineError> select(Session& s, const Input& in) {
    Selected picked = feed_select(*selection_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    JsonObject p;
    p.set("handles", handles_json(picked.handles));
    for (const auto& [k, v] : overrides_) p.set(k, v);
    if (clear_) p.set("clear", true);
    auto out = props::dim_override(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    const JsonValue* c = out->find("changed");
    const std::uint64_t n = c != nullptr ? c->as_u64().value_or(0) : 0;
    s.echo(std::to_string(n) + " dimension(s) changed.");
    return Step::Done;
  }

  std::map<std::string, JsonValue, std::less<>> overrides_;
  std::optional<std::string> pending_;
  bool clear_ = false;
  std::optional<SelectPhase> selection_;
};

}  // namespace

MachinePtr make_override(const Session&) { return std::make_unique<OverrideM>(); }

}  // namespace kavrel::commands::dimedit
