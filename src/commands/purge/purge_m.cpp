// The typed PURGE (-PURGE): a type, name patterns, whether to verify each
// name, then either one purge of the kind or a question per candidate.
//
// Call flow of PurgeM:
//   Type ─► (zero-length, empty text, orphaned data: purge, finish)
//        ─► Names ─► Verify ─► No: purge_kind, finish
//                           ─► Yes: next_confirm ─► Confirm × n ─► next_confirm … ─► finish
#include <deque>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/purge/purge.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::purge {

namespace {

// Walks the user through a purge as a stage machine: stage_ decides both the question shown and
// how the next answer is read. input() hands an answer to dispatch(), which moves the stage on,
// purges the whole kind at once, or fills kinds_ and lets next_confirm() queue names one kind at a
// time. Report lines gather in report_ and are echoed before the next question or at the end. The
// Confirm stage needs a non-empty queue_, since its prompt shows the front name.
enum class PurgeStage : std::uint8_t { Type, Names, Verify, Confirm };

class PurgeM final : public Interactive {
 public:
  std::string name() const override { return "-PURGE"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept a;
    a.enter = true;
    switch (stage_) {
      case PurgeStage::Type: return Prompt::ask("Enter type of unused objects to purge", a).kw(type_keywords());
      case PurgeStage::Names: {
        Accept t = a;
        t.text = true;
        t.number = true;
        return Prompt::ask("Enter name(s) to purge", t).with_default("*");
      }
      case PurgeStage::Verify:
        return Prompt::ask("Verify each name to be purged?", a).kw({"Yes", "No"}).with_default("Y");
      case PurgeStage::Confirm:
        return Prompt::ask("Purge " + std::string(singular(kind_)) + " \"" + queue_.front() + "\"?", a)
            .kw({"Yes", "No"})
            .with_default("N");
    }
    std::unreachable();
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    auto step = dispatch(s, in);
    // After any error but the two input messages the type is asked again.
    if (!step && !input_error_) stage_ = PurgeStage::Type;
    input_error_ = false;
    return step;
  }

 private:
  EngineError input_message(std::string text) {
    input_error_ = true;
    return EngineError::message(std::move(text));
  }

  std::expected<Step, EngineError> dispatch(Session& s, const Input& in) {
    const auto* kw = in.as<Input::Keyword>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    switch (stage_) {
      case PurgeStage::Type: {
        if (enter) return Step::Done;
        const auto kind = kw != nullptr ? kind_of(kw->word) : std::nullopt;
        if (!kind) return std::unexpected(input_message("Invalid option keyword."));
        if (kind->second == PurgeKind::ZeroLength || kind->second == PurgeKind::EmptyText ||
            kind->first == "Orphaned data") {
          if (auto ok = purge_kind(s, kind->second, "*", report_); !ok) return std::unexpected(ok.error());
          return finish(s);
        }
        kind_ = kind->second;
        stage_ = PurgeStage::Names;
        return Step::Continue;
      }
      case PurgeStage::Names: {
        std::string_view typed;
        if (kw != nullptr) typed = kw->word;
        if (text != nullptr) typed = text->text;
        // Enter or a blank answer leaves an empty view, which becomes "*", the default the prompt
        // shows.
        const std::string_view t = trim_white_space(typed);
        names_ = t.empty() ? std::string("*") : std::string(t);
        stage_ = PurgeStage::Verify;
        return Step::Continue;
      }
      case PurgeStage::Verify:
        if (kw != nullptr && kw->word == "No") {
          if (auto ok = purge_kind(s, kind_, names_, report_); !ok) return std::unexpected(ok.error());
          return finish(s);
        }
        if (kw == nullptr && !enter) return std::unexpected(input_message("Enter Yes or No."));
        // A pass that ended in an error can leave kinds waiting here while the type is asked
        // again, so the list starts afresh.
        kinds_.clear();
        if (kind_ == PurgeKind::All) kinds_.assign(std::begin(kAllOrder), std::end(kAllOrder));
        else kinds_.push_back(kind_);
        return next_confirm(s);
      case PurgeStage::Confirm: {
        if (kw == nullptr && !enter) return std::unexpected(input_message("Enter Yes or No."));
        const std::string name = std::move(queue_.front());
        // The name leaves the queue before the purge, so one that purge_one() declines with false
        // is passed over, not asked again. Enter skips the name just as No does.
        queue_.pop_front();
        if (kw != nullptr && kw->word == "Yes") {
          auto removed = purge_one(s, kind_, name);
          if (!removed) {
            queue_.clear();
            return std::unexpected(removed.error());
          }
          if (*removed) {
            report_.add(kind_, name);
            // Echoed now, ahead of the next question, then popped so that echo_pending() does not
            // print it a second time.
            s.echo(std::move(report_.lines.back()));
            report_.lines.pop_back();
          }
        }
        if (!queue_.empty()) return Step::Continue;
        report_.summary(kind_);
        return next_confirm(s);
      }
    }
    std::unreachable();
  }

  // Names are matched when a kind's turn comes, after the deletions of the kinds before it, so a
  // text style freed by a deleted dimension style can still be offered. A kind without candidates
  // adds its summary and the loop goes on: with All and nothing to purge, eight summaries gather
  // before finish() echoes them.
  std::expected<Step, EngineError> next_confirm(Session& s) {
    while (!kinds_.empty()) {
      const PurgeKind kind = kinds_.front();
      kinds_.pop_front();
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      auto list = matching(*d, kind, names_);
      if (!list) return std::unexpected(list.error());
      if (!list->empty()) {
        kind_ = kind;
        queue_.assign(list->begin(), list->end());
        stage_ = PurgeStage::Confirm;
        echo_pending(s);
        return Step::Continue;
      }
      report_.summary(kind);
    }
    return finish(s);
  }

  void echo_pending(Session& s) {
    for (std::string& line : report_.lines) s.echo(std::move(line));
    report_.lines.clear();
  }

  std::expected<Step, EngineError> finish(Session& s) {
    echo_pending(s);
    // Cancel returns from input() before reaching this, so it leaves the selection as it was.
    s.set_selection({});
    return Step::Done;
  }

  Report report_;
  PurgeStage stage_ = PurgeStage::Type;
  // The chosen type, possibly All, until next_confirm() replaces it with the kind whose names are
  // queued.
  PurgeKind kind_ = PurgeKind::All;
  std::string names_ = "*";
  std::deque<std::string> queue_;
  std::deque<PurgeKind> kinds_;
  // Set by input_message() so that input() keeps the current stage after a mistyped answer.
  bool input_error_ = false;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_purge_machine(const Session& /*s*/) {
  return std::make_unique<PurgeM>();
}

}  // namespace kavrel::commands::purge
