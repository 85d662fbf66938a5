// DIMINSPECT: inspection markings (shape, label, rate) set on dimensions or
// removed.
//
// Call flow of InspectM: select ─► shape | Remove ─► label ─► rate ─► run
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "commands/select_feed.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::dimedit {

namespace {

// The first n characters (scalar values) of a text.
std::string first_chars(std::string_view s, std::size_t n) {
  // `pos` counts bytes while `i` counts characters, so the cut falls between characters: with n =
  // 2, "aéb" gives "aé", which is three bytes. A text of n characters or fewer comes back whole.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) (void)utf8_next(s, pos);
  return std::string(s.substr(0, pos));
}

}  // namespace

// Removes or sets, one of the two per call. The new mark is complete and its shape checked before
// edit_dims runs, so an unknown shape leaves the drawing as it was. Setting replaces an earlier
// mark as a whole: a call that gives only a shape also resets the label to empty and the rate to
// 100%.
Run run_diminspect(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "diminspect";
  const auto dims = annotate::target_dims(s, params, id, "select dimensions");
  if (!dims) return std::unexpected(dims.error());
  // Only a boolean true removes; false, or a value of another type, falls through to setting a
  // mark.
  if (const JsonValue* r = params.find("remove"); r != nullptr && r->is_bool() && *r->if_bool()) {
    auto n = edit_dims(s, *dims, [](doc::Dimension& d) {
      // Returning false keeps a dimension without a mark out of the count: of three dimensions
      // with one marked, `changed` is 1.
      if (!d.marks.inspect) return false;
      d.marks.inspect.reset();
      return true;
    });
    if (!n) return std::unexpected(n.error());
    return JsonValue(JsonObject{{"changed", *n}});
  }
  const auto shape_text = commands::str_param(params, "shape");
  const std::string shape = shape_text ? ascii_lowercase(*shape_text) : std::string("round");
  doc::Inspection mark;
  if (shape == "round") {
    mark.shape = 0;
  } else if (shape == "angular") {
    mark.shape = 1;
  } else if (shape == "none") {
    mark.shape = 2;
  } else {
    return std::unexpected(commands::bad(id, "unknown shape `" + shape + "` (round, angular, none)"));
  }
  const auto label = commands::str_param(params, "label");
  const auto rate = commands::str_param(params, "rate");
  mark.label = first_chars(label.value_or(""), kMaxInspectChars);
  mark.rate = first_chars(rate.value_or("100%"), kMaxInspectChars);
  auto n = edit_dims(s, *dims, [&](doc::Dimension& d) {
    d.marks.inspect = mark;
    return true;
  });
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"changed", *n}});
}

namespace {

// The stage is read from which members are set. While `phase_` is engaged, objects are being
// picked; after that an unset `shape_`, then an unset `label_`, is the answer due, and with both
// set the rate is asked. `prompt` and `input` must test them in this same order, or an answer
// would land in the wrong place.
class InspectM final : public Interactive {
 public:
  std::string name() const override { return "DIMINSPECT"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> sel = s.selection();
    // A selection made beforehand replaces the picking stage, so `phase_` stays unset and the
    // shape is asked first. If it holds no dimension the command ends at once.
    if (!sel.empty() && pickfirst(s)) {
      s.remember_selection(sel);
      dims_ = annotate::dims_of(s, sel);
      return dims_.empty() ? Step::Done : Step::Continue;
    }
    phase_.emplace();
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (phase_) return phase_->prompt();
    Accept a;
    a.text = true;
    a.enter = true;
    if (!shape_) {
      return Prompt::ask("Enter inspection shape", a).kw({"Round", "Angular", "None", "Remove"}).with_default("Round");
    }
    if (!label_) return Prompt::ask("Enter label (press ENTER for none)", a);
    return Prompt::ask("Enter inspection rate", a).with_default("100%");
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (phase_) {
      Selected picked = feed_select(*phase_, s, in, /*nothing=*/Step::Done);
      if (picked.answer) return *picked.answer;
      phase_.reset();
      dims_ = annotate::dims_of(s, picked.handles);
      if (dims_.empty()) {
        s.echo("No dimensions selected.");
        return Step::Done;
      }
      return Step::Continue;
    }
    const auto* t = in.as<Input::Text>();
    if (!shape_) {
      if (const auto* k = in.as<Input::Keyword>()) {
        if (k->word == "Remove") {
          // Removal needs neither label nor rate, so it runs without asking for them.
          JsonObject p;
          p.set("remove", true);
          return run(s, std::move(p));
        }
        shape_ = k->word == "None" ? "none" : k->word == "Angular" ? "angular" : "round";
      } else if (in.is<Input::Enter>()) {
        shape_ = "round";
      }
      return Step::Continue;
    }
    if (!label_) {
      if (t != nullptr) label_ = t->text;
      // Enter stores an empty string rather than leaving the optional unset, which would ask for
      // the label again.
      if (in.is<Input::Enter>()) label_ = std::string();
      return Step::Continue;
    }
    if (t == nullptr && !in.is<Input::Enter>()) return Step::Continue;
    JsonObject p;
    p.set("shape", *shape_);
    p.set("label", *label_);
    // On Enter the rate is left out of the parameters, and run_diminspect fills in its default of
    // 100%.
    if (t != nullptr) p.set("rate", t->text);
    return run(s, std::move(p));
  }

 private:
  // Hands the answers to the scripted form, so both ways share its checks and limits. The
  // selection is cleared only after success.
  std::expected<Step, EngineError> run(Session& s, JsonObject p) {
    p.set("handles", handles_json(dims_));
    auto out = run_diminspect(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    s.set_selection({});
    return Step::Done;
  }

  std::vector<doc::Handle> dims_;
  std::optional<SelectPhase> phase_;
  std::optional<std::string> label_;
  std::optional<std::string> shape_;
};

}  // namespace

MachinePtr make_diminspect(const Session&) { return std::make_unique<InspectM>(); }

}  // namespace kavrel::commands::dimedit
