// The typed forms: XrefM for XATTACH and -XREF, XbindM for XBIND, and
// XOPEN's select-then-run machine. Every action runs the scripted form.
//
// Call flow of XrefM:
//   -XREF:   ChooseOption ─► Names ─► run_option ─► Done
//                         └► PathNames ─► NewPath* ─► Done
//                         └► File (Attach / Overlay)
//   XATTACH: File ─► attach ─► Insert (the INSERT machine) ─► Done
// Call flow of XbindM: type keyword ─► names ─► run_xbind ─► Done
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/xref/xref.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::xref {

namespace {

// Turns typed answers into parameters for the scripted functions, one prompt at a time. A machine
// keeps its place between calls to input: XrefM in stage_, XbindM in whether type_ is set yet. The
// same state selects the text that prompt shows, so a handler must move it on before it returns
// Continue. Rejected parameters are echoed as a message, while other errors are passed up to the
// session. The make functions at the end choose which machine and which starting stage a command
// gets.
constexpr std::string_view kInvalidKeyword = "Invalid option keyword.";

enum class XStage : std::uint8_t { ChooseOption, Names, PathNames, NewPath, File, Insert };

Accept text_or_enter() {
  Accept a;
  a.text = true;
  a.enter = true;
  return a;
}

// A keyword as declared, or typed text that is not blank, trimmed.
std::optional<std::string> answer_text(const Input& in) {
  // A keyword comes back as declared, so "*" or a file name can only arrive as text. Enter, Cancel
  // and blank text give nullopt, and each caller decides whether that means finish, use a default
  // or ask again.
  if (const auto* k = in.as<Input::Keyword>()) return k->word;
  if (const auto* t = in.as<Input::Text>()) {
    const std::string_view v = trim_white_space(t->text);
    if (!v.empty()) return std::string(v);
  }
  return std::nullopt;
}

JsonValue params_of(std::initializer_list<JsonMember> members) { return JsonValue(JsonObject(members)); }

// Serves two commands that differ only in name and starting stage. Members are filled as stages
// pass: option_ before Names, names_ before NewPath, insert_ before Insert. A handler that changes
// stage_ must set the matching member first, because the next prompt reads it.
class XrefM final : public Interactive {
 public:
  XrefM(std::string name, XStage stage) : name_(std::move(name)), stage_(stage) {}

  std::string name() const override { return name_; }

  Prompt prompt(const Session& s) const override {
    switch (stage_) {
      case XStage::ChooseOption:
        return Prompt::ask("Enter an option", text_or_enter())
            .kw({"?", "Bind", "Detach", "Path", "Unload", "Reload", "Overlay", "Attach"})
            .with_default("Attach");
      case XStage::Names:
        // An empty answer lists everything here, so "*" is offered as the default. The changing
        // options offer no default, and Enter there ends the command without touching a reference.
        if (option_ == "?") return Prompt::ask("Enter xref(s) to list", text_or_enter()).with_default("*");
        return Prompt::ask("Enter xref name(s) to " + option_, text_or_enter());
      case XStage::PathNames:
        return Prompt::ask("Edit path for which xref(s)", text_or_enter());
      case XStage::NewPath: {
        const std::string first = names_.empty() ? std::string() : names_.front();
        // Stays empty when there is no drawing or the block has no saved path, and the prompt then
        // offers an empty default.
        std::string current;
        if (const doc::Drawing* d = s.drawing()) {
          if (const auto& b = d->block(first); b && b->xref_path) current = *b->xref_path;
        }
        return Prompt::ask("Enter new path for \"" + first + "\"", text_or_enter()).with_default(current);
      }
      case XStage::File:
        return Prompt::ask(std::string("Enter name of file to ") + (overlay_ ? "overlay" : "attach"), text_or_enter());
      case XStage::Insert:
        // insert_ is not checked for null: file_answer fills it before it moves to Insert, and no
        // other code sets that stage.
        return insert_->prompt(s);
    }
    std::unreachable();
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Cancel is handled ahead of the stages, so during Insert the inner machine never receives it.
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    switch (stage_) {
      case XStage::ChooseOption: return choose_option(s, in);
      case XStage::Names: return names_answer(s, in);
      case XStage::PathNames: return path_names(s, in);
      case XStage::NewPath: return new_path(s, in);
      case XStage::File: return file_answer(s, in);
      case XStage::Insert: return insert_->input(s, std::move(in));
    }
    std::unreachable();
  }

  std::vector<doc::EntityKind> preview(const Session& s, geom::Vec2 cursor) const override {
    if (stage_ == XStage::Insert) return insert_->preview(s, cursor);
    return {};
  }

 private:
  std::expected<Step, EngineError> choose_option(Session& s, const Input& in) {
    std::string word;
    if (const auto* k = in.as<Input::Keyword>()) {
      word = k->word;
    } else if (const auto* t = in.as<Input::Text>()) {
      // prompt(s) still builds the ChooseOption prompt at this point, so typed text is matched
      // against the very keywords the user was shown.
      const auto m = prompt(s).match_keyword(t->text);
      if (!m) {
        s.echo(std::string(kInvalidKeyword));
        return Step::Continue;
      }
      word = *m;
    } else if (in.is<Input::Enter>()) {
      word = "Attach";
    } else {
      return Step::Continue;
    }
    if (word == "Path") {
      stage_ = XStage::PathNames;
    } else if (word == "Attach" || word == "Overlay") {
      overlay_ = word == "Overlay";
      stage_ = XStage::File;
    } else {
      // The lower-case word is both prompt text and "option" parameter: "Reload" becomes "reload",
      // asks "Enter xref name(s) to reload" and reaches run_dash_xref in a form it knows.
      option_ = word == "?" ? "?" : ascii_lowercase(word);
      stage_ = XStage::Names;
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> names_answer(Session& s, const Input& in) {
    std::optional<std::string> pattern = answer_text(in);
    if (!pattern) {
      if (option_ != "?") return Step::Done;
      pattern = "*";
    }
    auto r = run_option(s, params_of({{"option", JsonValue(option_)}, {"names", JsonValue(*pattern)}}));
    if (!r) return std::unexpected(r.error());
    // r holds an optional: it is empty when run_option has already echoed a rejection, and list
    // takes the null pointer as no rows.
    if (option_ == "?") list(s, *r ? &**r : nullptr);
    return Step::Done;
  }

  std::expected<Step, EngineError> path_names(Session& s, const Input& in) {
    const auto pattern = answer_text(in);
    if (!pattern) return Step::Done;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The pattern is resolved once, here. NewPath then works through this fixed list, so a path
    // changed on the way does not alter which references are still to be asked about.
    names_ = matching(*d, *pattern);
    if (names_.empty()) {
      s.echo("No xref matches \"" + *pattern + "\".");
      return Step::Done;
    }
    stage_ = XStage::NewPath;
    return Step::Continue;
  }

  // Handles one reference per answer. With names_ = {A, B}, the first answer goes to A and leaves
  // {B}, so the machine continues; the second goes to B and empties the list, so it is done. Enter
  // or blank text keeps the saved path and still moves on.
  std::expected<Step, EngineError> new_path(Session& s, const Input& in) {
    if (names_.empty()) return Step::Done;
    const std::string name = names_.front();
    names_.erase(names_.begin());
    if (const auto* t = in.as<Input::Text>(); t != nullptr || in.is<Input::Keyword>()) {
      if (const auto path = answer_text(in)) {
        // The reference goes in as "name", not "names", so it is looked up as one exact name even
        // if it contains "*" or a comma.
        auto r = run_option(s, params_of({{"option", JsonValue("path")},
                                          {"name", JsonValue(name)},
                                          {"path", JsonValue(*path)}}));
        if (!r) return std::unexpected(r.error());
      }
    }
    return names_.empty() ? Step::Done : Step::Continue;
  }

  // A failed attach is echoed and leaves stage_ at File, so the user can type another file name.
  // The insert machine is built only from a successful attach.
  std::expected<Step, EngineError> file_answer(Session& s, const Input& in) {
    const auto path = answer_text(in);
    if (!path) return Step::Continue;
    auto attached = attach(s, insert_file::stem(*path), *path, overlay_);
    if (!attached) {
      if (const auto* b = attached.error().as<EngineError::InvalidParams>()) s.echo(b->message);
      else s.echo(attached.error().display());
      return Step::Continue;
    }
    insert_ = blocks::make_reference_insert_machine(*attached);
    stage_ = XStage::Insert;
    return Step::Continue;
  }

  std::string name_;
  XStage stage_;
  std::string option_;
  bool overlay_ = false;
  std::vector<std::string> names_;
  std::unique_ptr<Interactive> insert_;
};

class XbindM final : public Interactive {
 public:
  std::string name() const override { return "XBIND"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (!type_) {
      return Prompt::ask("Enter symbol type to bind", text_or_enter())
          .kw({"Block", "Dimstyle", "LAyer", "LType", "Style"});
    }
    // type_ holds the scripted word, not the keyword, so choosing LType asks for "linetype" names.
    return Prompt::ask("Enter dependent " + *type_ + " name(s)", text_or_enter());
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!type_) return choose_type(s, in);
    const auto names = answer_text(in);
    if (!names) return Step::Done;
    // The names are sent as one string, which run_xbind reads as comma-separated wildcard
    // patterns.
    auto r = run_xbind(s, params_of({{"type", JsonValue(*type_)}, {"names", JsonValue(*names)}}));
    if (r) return Step::Done;
    if (const auto* b = r.error().as<EngineError::InvalidParams>()) {
      s.echo(b->message);
      return Step::Done;
    }
    return std::unexpected(r.error());
  }

 private:
  // Leaves type_ unset on an unknown word, so the same question is asked again. An empty word
  // equals none of the literals and falls through to the same message.
  std::expected<Step, EngineError> choose_type(Session& s, const Input& in) {
    if (in.is<Input::Enter>() || in.is<Input::Cancel>()) return Step::Cancelled;
    std::optional<std::string> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    else if (const auto* t = in.as<Input::Text>()) word = prompt(s).match_keyword(t->text);
    if (word == "Block") type_ = "block";
    else if (word == "Dimstyle") type_ = "dimstyle";
    else if (word == "LAyer") type_ = "layer";
    else if (word == "LType") type_ = "linetype";
    else if (word == "Style") type_ = "style";
    else s.echo(std::string(kInvalidKeyword));
    return Step::Continue;
  }

  std::optional<std::string> type_;
};

}  // namespace

// Starting at File skips the option question, and overlay_ keeps its initial false, so XATTACH
// attaches rather than overlays.
std::expected<std::unique_ptr<Interactive>, EngineError> make_xattach_machine(const Session& /*s*/) {
  return std::make_unique<XrefM>("XATTACH", XStage::File);
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_dash_xref_machine(const Session& /*s*/) {
  return std::make_unique<XrefM>("-XREF", XStage::ChooseOption);
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_xbind_machine(const Session& /*s*/) {
  return std::make_unique<XbindM>();
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_xopen_machine(const Session& /*s*/) {
  return std::make_unique<SelectRun>("xopen", "XOPEN", std::string("Select xref"));
}

}  // namespace kavrel::commands::xref
