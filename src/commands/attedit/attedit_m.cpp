// The typed ATTEDIT: pick one block reference, then answer one value
// question per editable attribute; the answers are applied at the end.
//
// Call flow: choosing ─► (selection) ─► entering × n ─► apply ─► done
#include "base/json.hpp"
#include "commands/attedit/attedit.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::attedit {

namespace {

// Two states held in the fields: without `reference_` the machine is choosing, with it the number
// of answers is the index of the current question. `reference_` is set only together with a
// non-empty attribute list, which keeps that index valid.
class AtteditM final : public Interactive {
 public:
  std::string name() const override { return "ATTEDIT"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (!reference_) {
      Accept pick;
      pick.point = true;
      pick.select = true;
      pick.enter = true;
      return Prompt::ask("Select block reference", pick);
    }
    Accept text;
    text.text = true;
    text.enter = true;
    const Editable& a = attributes_[answers_.size()];
    return Prompt::ask("Enter value for " + a.tag, text).with_default(a.value);
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!reference_) return choose(s, in);
    const Editable& a = attributes_[answers_.size()];
    // Typed text is stored as it is, while Enter stores the value read when the reference was
    // picked. Other kinds of input add no answer, so the same question is asked again.
    if (const auto* t = in.as<Input::Text>()) answers_.push_back(t->text);
    else if (in.is<Input::Enter>()) answers_.push_back(a.value);
    else return Step::Continue;
    if (answers_.size() < attributes_.size()) return Step::Continue;
    // The last answer has to be dropped on failure because a full answer list would make the next
    // prompt index past the end of `attributes_`.
    auto done = apply(s);
    // After a failure the last question is asked again.
    if (!done) answers_.pop_back();
    return done;
  }

 private:
  // `index` is the position in the reference's full list. With a constant attribute at 0, the
  // first question belongs to index 1.
  struct Editable {
    std::size_t index = 0;
    std::string tag;
    std::string value;
  };

  std::expected<Step, EngineError> choose(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Done;
    if (in.is<Input::Keyword>() || in.is<Input::Text>()) {
      return std::unexpected(EngineError::message("Select a block reference."));
    }
    const auto* sel = in.as<Input::Selection>();
    if (sel == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    bool bare_reference = false;
    // The first reference with an editable attribute is taken and the rest of the selection is
    // ignored. References without one are only remembered, to choose the error message.
    for (const doc::Handle h : sel->handles) {
      const doc::EntityRef e = d->entity(h);
      const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
      if (ins == nullptr) continue;
      std::vector<Editable> found;
      for (std::size_t i = 0; i < ins->attribs.size(); ++i) {
        const doc::Attrib& a = ins->attribs[i];
        // Invisible attributes are asked for too; only constant ones are left out.
        if (!a.constant) found.push_back({i, a.tag, a.text.value});
      }
      if (found.empty()) {
        bare_reference = true;
        continue;
      }
      reference_ = h;
      attributes_ = std::move(found);
      return Step::Continue;
    }
    return std::unexpected(EngineError::message(bare_reference ? "That block reference has no editable attributes."
                                                               : "Select a block reference."));
  }

  std::expected<Step, EngineError> apply(Session& s) {
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
      const std::string& answer = answers_[i];
      // An answer equal to the value leaves the drawing unshared.
      if (const doc::Drawing* d = s.drawing()) {
        const doc::EntityRef e = d->entity(*reference_);
        const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
        const std::size_t at = attributes_[i].index;
        // Reads the drawing afresh for each answer, so when a failed apply is repeated, the values
        // already written compare equal and are skipped.
        if (ins != nullptr && (at >= ins->attribs.size() || ins->attribs[at].text.value == answer)) continue;
      }
      auto w = s.doc_mut();
      if (!w) return std::unexpected(w.error());
      // The rule ignores the current value and returns the answer whole, since this is a plain
      // overwrite.
      auto r = edit(**w, *reference_, attributes_[i].index,
                    [&](const std::string&) { return std::optional<std::string>(answer); });
      if (!r) return std::unexpected(EngineError::message(r.error().display()));
    }
    return Step::Done;
  }

  std::optional<doc::Handle> reference_;
  std::vector<Editable> attributes_;
  std::vector<std::string> answers_;
};

}  // namespace

MachinePtr make_attedit_machine(const Session& /*s*/) { return std::make_unique<AtteditM>(); }

}  // namespace kavrel::commands::attedit
