// The typed LAYOUT command and the new-layout prompt.
//
// Call flow:
//   Option ─► Copy ─► CopySource ─► CopyTarget ─► run_copy
//          ├► Delete ─► run_delete      ├► New ─► run_new
//          ├► Rename ─► RenameSource ─► RenameTarget ─► run_rename
//          ├► Set (also Enter) ─► layout.set     └► ? ─► List (echo)
//   An error keeps the stage, so the same prompt is asked again.
#include "commands/layout/prompts/prompts.hpp"

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/layer/layer.hpp"
#include "commands/layout/layout.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

// Runs the typed LAYOUT dialogue as a state machine: `prompt` words the question for the current
// `stage_`, and `input` either moves to another stage or carries the operation out and finishes.
// Copy and rename need two answers, so the first is resolved to a stored name and kept in
// `carried_` until the second arrives. The work is done by the scripted `run_*` functions and the
// `layout.set` row, which receive the answers as JSON parameters. `NewLayoutM` asks a single
// question and therefore keeps no state.
constexpr std::size_t kMaxListPatterns = 1000;

// Enter must be accepted beside text because it stands for "take the default": `typed_name` then
// yields nothing and the stage picks its own fallback.
Accept names_and_enter() {
  Accept a;
  a.text = true;
  a.enter = true;
  return a;
}

// The trimmed text of a keyword or text input, when not empty.
std::optional<std::string> typed_name(const Input& in) {
  std::string_view text;
  if (const auto* k = in.as<Input::Keyword>()) {
    text = k->word;
  } else if (const auto* t = in.as<Input::Text>()) {
    text = t->text;
  } else {
    return std::nullopt;
  }
  text = trim_white_space(text);
  // An answer of blanks only counts as no answer, so "  " acts like Enter and selects the default
  // where the stage has one.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::unexpected<EngineError> retry(std::string text) { return std::unexpected(EngineError::message(std::move(text))); }

// Used for errors that come back from the scripted commands, which are shown here without their
// command id.
std::unexpected<EngineError> converted(const EngineError& e) { return std::unexpected(plain(e)); }

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

Prompt LayoutM::prompt(const Session& session) const {
  const Accept a = names_and_enter();
  // Leaves the prompt without a default when there is none to offer, for example when no drawing
  // is open to derive a copy name from.
  const auto with = [](Prompt p, const std::optional<std::string>& def) {
    return def ? std::move(p).with_default(*def) : std::move(p);
  };
  switch (stage_) {
    case Stage::Option: {
      Accept only;
      only.enter = true;
      return Prompt::ask("Enter layout option", only)
          .kw({"Copy", "Delete", "New", "Template", "Rename", "SAveas", "Set", "?"})
          .with_default("set");
    }
    case Stage::CopySource:
      return with(Prompt::ask("Enter name of layout to copy", a), current_layout(session));
    case Stage::CopyTarget: {
      const doc::Drawing* d = session.drawing();
      // The suggested name is for display only: on Enter `input` sends no `to`, and `run_copy`
      // settles the name.
      return with(Prompt::ask("Enter layout name for copy", a), d != nullptr ? copy_name(*d, carried_) : std::nullopt);
    }
    case Stage::Delete:
      return with(Prompt::ask("Enter name of layout to delete", a), current_layout(session));
    case Stage::New: {
      const doc::Drawing* d = session.drawing();
      return Prompt::ask("Enter name of new layout", a).with_default(d != nullptr ? next_layout_name(*d) : "Layout1");
    }
    case Stage::RenameSource:
      return with(Prompt::ask("Enter layout to rename", a), current_layout(session));
    case Stage::RenameTarget:
      // No default is offered here, which matches `input` refusing an empty answer at this stage.
      return Prompt::ask("Enter new layout name", a);
    case Stage::Set: {
      // An empty `layout` in the state means the Model tab is current. `input` falls back in the
      // same order, so Enter does what the prompt shows.
      const DocState* doc = session.state();
      return Prompt::ask("Enter layout to make current", a)
          .with_default(doc != nullptr && doc->layout ? *doc->layout : std::string("Model"));
    }
    case Stage::List:
      return Prompt::ask("Enter layout name(s) to list", a).with_default("*");
  }
  return Prompt::ask("Enter layout option", a);
}

// Only selects the next stage; nothing runs yet. The words are compared exactly, so each must keep
// the spelling it has in the `kw` list of `prompt`, and a new option needs an entry in both
// places.
std::expected<Step, EngineError> LayoutM::option(Session& /*session*/, const std::string& keyword) {
  if (keyword == "Copy") {
    stage_ = Stage::CopySource;
  } else if (keyword == "Delete") {
    stage_ = Stage::Delete;
  } else if (keyword == "New") {
    stage_ = Stage::New;
  } else if (keyword == "Rename") {
    stage_ = Stage::RenameSource;
  } else if (keyword == "Set") {
    stage_ = Stage::Set;
  } else if (keyword == "?") {
    stage_ = Stage::List;
  } else {
    return Step::Done;  // the caller echoes that the option is not built
  }
  return Step::Continue;
}

std::expected<Step, EngineError> LayoutM::input(Session& session, Input in) {
  const std::optional<std::string> typed = typed_name(in);
  switch (stage_) {
    case Stage::Option: {
      if (const auto* k = in.as<Input::Keyword>()) {
        auto step = option(session, k->word);
        if (step && *step == Step::Done) session.echo("LAYOUT " + k->word + " is not available yet.");
        return step;
      }
      if (in.is<Input::Enter>()) {
        // Enter picks Set but still asks for a name; a second Enter then sets the current layout
        // again, or Model if there is none.
        stage_ = Stage::Set;
        return Step::Continue;
      }
      return retry("Invalid option keyword.");
    }
    case Stage::CopySource:
    case Stage::RenameSource: {
      const std::optional<std::string> name = typed ? typed : current_layout(session);
      if (!name) return retry("Requires a layout name.");
      const doc::Drawing* d = session.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      // Read before `stage_` changes below, since both the command id for the lookup and the next
      // stage depend on it.
      const bool copying = stage_ == Stage::CopySource;
      // The source is looked up before the second question, so an unknown name is reported now and
      // not after the user has typed a target.
      auto stored = layout_name(copying ? "layout.copy" : "layout.rename", *d, *name);
      if (!stored) return converted(stored.error());
      carried_ = std::move(*stored);
      stage_ = copying ? Stage::CopyTarget : Stage::RenameTarget;
      return Step::Continue;
    }
    case Stage::CopyTarget: {
      JsonObject params{{"from", carried_}};
      // `to` is left out rather than sent empty, which tells `run_copy` to choose the name itself.
      if (typed) params.set("to", *typed);
      auto r = run_copy(session, JsonValue(std::move(params)));
      if (!r) return converted(r.error());
      // Taken from the result and not from `typed`, because after Enter only `run_copy` knows the
      // name it gave.
      const std::optional<std::string_view> made = commands::str_param(*r, "name");
      session.echo("Layout " + in_quotes(carried_) + " copied to " + in_quotes(made.value_or("")) + ".");
      return Step::Done;
    }
    case Stage::Delete: {
      const std::optional<std::string> name = typed ? typed : current_layout(session);
      if (!name) return retry("Requires a layout name.");
      auto r = run_delete(session, JsonValue(JsonObject{{"name", *name}}));
      if (!r) return converted(r.error());
      session.echo("Layout " + in_quotes(commands::str_param(*r, "deleted").value_or("")) + " deleted.");
      return Step::Done;
    }
    case Stage::New: {
      JsonObject params;
      if (typed) params.set("name", *typed);
      auto r = run_new(session, JsonValue(std::move(params)));
      if (!r) return converted(r.error());
      return Step::Done;
    }
    case Stage::RenameTarget: {
      if (!typed) return retry("Requires a layout name.");
      auto r = run_rename(session, JsonValue(JsonObject{{"from", carried_}, {"to", *typed}}));
      if (!r) return converted(r.error());
      return Step::Done;
    }
    case Stage::Set: {
      std::string name = "Model";
      if (typed) {
        name = *typed;
      } else if (const DocState* doc = session.state(); doc != nullptr && doc->layout) {
        name = *doc->layout;
      }
      // The tab switch is reached through the registry, so the row may be absent or have no `run`;
      // both cases give an error instead of a call through null.
      const CommandSpec* set = session.registry.find("layout.set");
      if (set == nullptr || set->run == nullptr) return std::unexpected(EngineError::unknown_command("layout.set"));
      auto r = set->run(session, JsonValue(JsonObject{{"name", name}}));
      if (!r) return converted(r.error());
      return Step::Done;
    }
    case Stage::List:
      return list(session, typed);
  }
  return Step::Done;
}

std::expected<Step, EngineError> LayoutM::list(Session& session, const std::optional<std::string>& typed) {
  const std::string pattern = typed.value_or("*");
  const DocState* doc = session.state();
  const doc::Drawing* d = session.drawing();
  if (doc == nullptr || d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<std::string> pieces = comma_pieces(pattern, kMaxListPatterns);
  // With no pieces the test below would match nothing, so an empty list is widened to all layouts.
  if (pieces.empty()) pieces.emplace_back("*");
  std::vector<const doc::Layout*> sorted;
  for (const doc::Layout& l : *d->layouts) sorted.push_back(&l);
  // Sorts pointers, which leaves the drawing's own order alone. Equal tab orders keep their stored
  // order: A, B, C with orders 2, 1, 1 are listed as B, C, A.
  std::ranges::stable_sort(sorted, {}, [](const doc::Layout* l) { return l->tab_order; });
  std::vector<std::string> matched;
  for (const doc::Layout* l : sorted) {
    // One matching piece is enough, and a layout that matches several pieces is still listed once.
    if (std::ranges::any_of(pieces, [&](const std::string& p) { return layer::wildcard(p, l->name); })) {
      matched.push_back(l->name);
    }
  }
  session.echo("Active Layout: " + doc->layout.value_or("Model"));
  if (matched.empty()) session.echo("No layout matches " + in_quotes(pattern) + ".");
  for (const std::string& name : matched) session.echo("Layout: " + name);
  return Step::Done;
}

Prompt NewLayoutM::prompt(const Session& session) const {
  const doc::Drawing* d = session.drawing();
  return Prompt::ask("Enter name of new layout", names_and_enter())
      .with_default(d != nullptr ? next_layout_name(*d) : "Layout1");
}

// Blank text or Enter leaves `name` out, so `run_new` picks it. Other kinds of input ask the same
// question again, and errors are passed on unchanged, unlike in `LayoutM`.
std::expected<Step, EngineError> NewLayoutM::input(Session& session, Input in) {
  JsonObject params;
  if (const auto* t = in.as<Input::Text>()) {
    const std::string_view name = trim_white_space(t->text);
    if (!name.empty()) params.set("name", std::string(name));
  } else if (const auto* k = in.as<Input::Keyword>()) {
    params.set("name", k->word);
  } else if (!in.is<Input::Enter>()) {
    return Step::Continue;
  }
  auto r = run_new(session, JsonValue(std::move(params)));
  if (!r) return std::unexpected(r.error());
  return Step::Done;
}

}  // namespace kavrel::commands::layout
