// The UNDO and MREDO machines: each asks one question (UNDO may ask a second
// for its options), runs one scripted action and ends.
//
// UndoM stages: 0 count or option ─► 1 Auto | 2 Control ─► 3 Combine | 4 Layer
//                                 └► 5 "undo everything?" (Back without a mark)
#include <memory>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/edit/edit.hpp"
#include "commands/edit/machines.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::edit {

namespace {

// A whole decimal number above 0 with at most one leading "+".
std::optional<std::uint64_t> positive_integer(std::string_view raw) {
  // Surrounding white space goes first, then a single "+", so " +25 " gives 25 while "++5" fails
  // at the digit check because its second "+" is still there.
  std::string_view t = trim_white_space(raw);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Nineteen digits is the longest length that cannot overflow: 9999999999999999999 still fits in
  // 64 unsigned bits, while some twenty-digit numbers do not. Leading zeros count towards the
  // limit.
  if (t.empty() || t.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v == 0) return std::nullopt;
  return v;
}

// The keyword the input stands for, Enter giving the default.
std::optional<std::string> answer(const Prompt& p, const Input& in) {
  // A keyword input goes through match_keyword just as typed text does, so callers compare against
  // the spelling the prompt gives back. No match yields nothing, which each stage handles in its
  // own way.
  if (const auto* k = in.as<Input::Keyword>()) {
    if (auto m = p.match_keyword(k->word)) return m;
    return std::nullopt;
  }
  if (const auto* t = in.as<Input::Text>()) return p.match_keyword(t->text);
  if (in.is<Input::Enter>()) return p.default_value;
  return std::nullopt;
}

// Filters out inputs that cannot answer a question. UndoM::input returns Continue for them,
// leaving the stage as it is and the same question open.
bool is_answerable(const Input& in) {
  return in.is<Input::Keyword>() || in.is<Input::Text>() || in.is<Input::Enter>();
}

JsonValue params(std::initializer_list<JsonMember> members) { return JsonValue(JsonObject(members)); }

// Holds nothing but the current stage. prompt() and input() both go through effective_stage(), so
// the question shown and the answer read belong to the same stage; a new stage needs a case in
// both switches. Settings are not changed here but handed to run_undo as parameters.
class UndoM final : public Interactive {
 public:
  std::string name() const override { return "UNDO"; }

  Prompt prompt(const Session& session) const override {
    const DocState* d = session.state();
    const UndoControl control = d != nullptr ? d->undo_ctl.control : UndoControl::All;
    const auto text_enter = Accept{.text = true, .enter = true};
    const auto yes_no = [](bool on) { return on ? "Yes" : "No"; };
    switch (effective_stage(session)) {
      case 0: {
        Prompt p = Prompt::ask("Enter the number of operations to undo", Accept{.number = true, .enter = true});
        // Under One the keyword list shrinks to Control, so typing "Mark" matches nothing and ends
        // in the positive integer message. run_undo would refuse Mark, Back, Begin and End in that
        // mode anyway.
        if (control == UndoControl::One) return std::move(p).kw({"Control"}).with_default("1");
        return std::move(p).kw({"Auto", "Control", "BEgin", "End", "Mark", "Back"}).with_default("1");
      }
      // The default here, and in stages 3 and 4, is the current setting, so plain Enter leaves it
      // unchanged. Stage 2 differs: its default is All whatever the control is now.
      case 1:
        return Prompt::ask("Enter UNDO Auto mode", text_enter)
            .kw({"ON", "OFF"})
            .with_default(d == nullptr || d->undo_ctl.auto_ ? "ON" : "OFF");
      case 2:
        return Prompt::ask("Enter an UNDO control option", text_enter)
            .kw({"All", "None", "One", "Combine", "Layer"})
            .with_default("All");
      case 3:
        return Prompt::ask("Combine zooms and pans into one undo step?", text_enter)
            .kw({"Yes", "No"})
            .with_default(yes_no(d == nullptr || d->undo_ctl.combine));
      case 4:
        return Prompt::ask("Combine layer property changes into one undo step?", text_enter)
            .kw({"Yes", "No"})
            .with_default(yes_no(d == nullptr || d->undo_ctl.layer));
      default:
        return Prompt::ask("No mark: undo everything?", text_enter).kw({"Yes", "No"}).with_default("Yes");
    }
  }

  std::expected<Step, EngineError> begin(Session& /*session*/) override { return Step::Continue; }

  std::expected<Step, EngineError> input(Session& session, Input in) override {
    const DocState* d = session.state();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    if (!is_answerable(in)) return Step::Continue;
    // Built before the stage can change, since the answer has to be matched against the keywords
    // and default of the question that was asked.
    const Prompt p = prompt(session);
    const std::optional<std::string> a = answer(p, in);
    switch (effective_stage(session)) {
      case 0:
        return stage0(session, *d, in, a);
      case 1:
        // An empty optional compares unequal to both words, so *a is read only when it holds a
        // value. The Yes/No stages below rely on the same rule.
        if (a == "ON" || a == "OFF") return finish(session, params({{"mode", "auto"}, {"on", *a == "ON"}}));
        return std::unexpected(EngineError::message("Enter ON or OFF."));
      case 2:
        if (!a) return std::unexpected(EngineError::message("Enter All, None, One, Combine or Layer."));
        // Combine and Layer need a yes or no before anything is run. All, None and One have no
        // further question and go straight to run_undo, lower-cased to the words control_undo
        // compares with.
        if (*a == "Combine") return go(3);
        if (*a == "Layer") return go(4);
        return finish(session, params({{"mode", "control"}, {"control", ascii_lowercase(*a)}}));
      case 3:
      case 4:
        if (a != "Yes" && a != "No") return std::unexpected(EngineError::message("Answer Yes or No."));
        // Reading stage_ directly works here because effective_stage() differs from it only when
        // stage_ is 0; in this branch both are 3 or 4.
        return finish(session, params({{"mode", "control"},
                                       {"control", stage_ == 3 ? "combine" : "layer"},
                                       {"on", *a == "Yes"}}));
      default:
        if (a != "Yes" && a != "No") return std::unexpected(EngineError::message("Answer Yes or No."));
        // No is still sent on, as confirm false. back_undo then undoes nothing and reports the
        // state, so both answers end through the same path and echo a message.
        return finish(session, params({{"mode", "back"}, {"confirm", *a == "Yes"}}));
    }
  }

 private:
  // With undo off the first question is the control option, so UNDO can
  // turn the history back on.
  std::uint8_t effective_stage(const Session& session) const {
    // Only the first question is redirected: stage_ itself stays 0, and go(3) or go(4) moves on
    // from there as usual.
    const DocState* d = session.state();
    if (stage_ == 0 && d != nullptr && d->undo_ctl.control == UndoControl::None) return 2;
    return stage_;
  }

  std::expected<Step, EngineError> go(std::uint8_t stage) {
    stage_ = stage;
    return Step::Continue;
  }

  std::expected<Step, EngineError> stage0(Session& session, const DocState& d, const Input& in,
                                          const std::optional<std::string>& a) {
    // Nothing matched, so typed text is tried as a count. "12" becomes count 12; "0", "-3" or an
    // unknown word gives the error and keeps the stage. The upper limit is not checked here, as
    // step_count caps the number later.
    if (!a) {
      if (const auto* t = in.as<Input::Text>()) {
        const auto n = positive_integer(t->text);
        if (!n) return std::unexpected(EngineError::message("Requires a positive integer."));
        return finish(session, params({{"mode", "count"}, {"count", *n}}));
      }
      return finish(session, params({{"mode", "count"}, {"count", 1}}));
    }
    if (*a == "1") return finish(session, params({{"mode", "count"}, {"count", 1}}));
    if (*a == "Auto") return go(1);
    if (*a == "Control") return go(2);
    if (*a == "Back") {
      const std::uint32_t depth = d.depth();
      // A mark counts only at or below the present depth; one above it refers to steps already
      // undone. With depth 4 and marks 6 and 9 none qualifies, so stage 5 asks first. back_undo
      // applies the same test, and the two must stay in agreement.
      for (const std::uint32_t m : d.undo_ctl.marks) {
        if (m <= depth) return finish(session, params({{"mode", "back"}}));
      }
      return go(5);
    }
    // What remains is BEgin, End and Mark, whose lower-case forms are mode names that read_mode
    // knows.
    return finish(session, params({{"mode", ascii_lowercase(*a)}}));
  }

  // A failure is echoed and still ends the command, unlike MredoM, which returns the error from
  // input(). run_undo cancels a running command before it acts; this function is static and reads
  // no stage after that call.
  static std::expected<Step, EngineError> finish(Session& session, const JsonValue& p) {
    auto r = run_undo(session, p);
    if (!r) {
      session.echo(r.error().display());
      return Step::Done;
    }
    if (const JsonValue* m = r->find("message"); m != nullptr && m->is_string()) session.echo(*m->if_string());
    return Step::Done;
  }

  std::uint8_t stage_ = 0;
};

// Keeps no state, since one answer settles it. Its prompt has no default, and Enter leaves without
// redoing anything.
class MredoM final : public Interactive {
 public:
  std::string name() const override { return "MREDO"; }

  Prompt prompt(const Session& /*session*/) const override {
    return Prompt::ask("Enter number of actions", Accept{.number = true, .enter = true}).kw({"All", "Last"});
  }

  std::expected<Step, EngineError> begin(Session& /*session*/) override { return Step::Continue; }

  std::expected<Step, EngineError> input(Session& session, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    std::string typed;
    if (const auto* k = in.as<Input::Keyword>()) typed = k->word;
    else if (const auto* t = in.as<Input::Text>()) typed = t->text;
    else return Step::Continue;
    const Prompt p = prompt(session);
    JsonValue run_params;
    // Keywords are tried before numbers. All goes over as a flag rather than a count because
    // run_mredo takes the number from the redo list, which also avoids the cap that step_count
    // puts on counts.
    if (const auto a = p.match_keyword(typed); a == "All") {
      run_params = params({{"all", true}});
    } else if (a == "Last") {
      run_params = params({{"count", 1}});
    } else if (const auto n = positive_integer(typed)) {
      run_params = params({{"count", *n}});
    } else {
      return std::unexpected(EngineError::message("Requires a positive integer."));
    }
    auto r = run_mredo(session, run_params);
    if (!r) return std::unexpected(r.error());
    if (const JsonValue* m = r->find("message"); m != nullptr && m->is_string()) session.echo(*m->if_string());
    return Step::Done;
  }
};

}  // namespace

// Creation does not look at the document. UndoM::prompt copes with a null state, and the first
// input reports the missing document.
std::expected<std::unique_ptr<Interactive>, EngineError> make_undo(const Session& /*session*/) {
  return std::make_unique<UndoM>();
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_mredo(const Session& /*session*/) {
  return std::make_unique<MredoM>();
}

}  // namespace kavrel::commands::edit
