// The typed LAYMRG and LAYDEL: layers are gathered by picking their objects
// or by name, a warning is shown and a Yes answer runs the scripted form, so
// the typed and the scripted roads share every check and the one undo step.
//
// Stages:
//   pick-sources ─Name─► type-sources ─► pick-sources
//   pick-sources ─Enter─► pick-target (merge) ─► confirm ─Yes─► apply
//                       └► confirm (delete)
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/echo_lines.hpp"
#include "commands/layer/merge/merge.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

// Each answer goes to the stage that was current when it arrived, and input() moves stage_ itself,
// so prompt() and input() must agree on what a stage accepts. Source names collect in sources_
// through add_source, whether they come from picked objects or typed pieces; set_target stores
// target_ and goes on to the warning. Refusals while gathering are echoed and leave the command
// running. The drawing is not altered until apply() hands the names to the registered run
// function, which looks them up and tests them again.
constexpr std::size_t kMaxTypedPieces = 1000;

// Leaves stage_ alone, so the same question is still open for the next answer.
std::unexpected<EngineError> ask_again(std::string text) {
  return std::unexpected(EngineError::message(std::move(text)));
}

// The text of a typed answer or keyword; none for other input.
std::optional<std::string> typed_text(const Input& in) {
  if (const auto* k = in.as<Input::Keyword>()) return k->word;
  if (const auto* t = in.as<Input::Text>()) return t->text;
  return std::nullopt;
}

// A pick stage's keyword for the input: a keyword as given, or a typed text
// that matches one of the prompt's keywords.
std::optional<std::string> keyword_of(const Prompt& p, const Input& in) {
  if (const auto* k = in.as<Input::Keyword>()) return k->word;
  if (const auto* t = in.as<Input::Text>()) return p.match_keyword(t->text);
  return std::nullopt;
}

std::string joined(std::span<const std::string> names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::expected<Step, EngineError> LayerRemove::begin(Session& /*session*/) { return Step::Continue; }

Prompt LayerRemove::prompt(const Session& /*session*/) const {
  Accept pick;
  pick.point = true;
  pick.select = true;
  pick.text = true;
  pick.enter = true;
  // Names may hold blanks: a text-only prompt takes the whole typed line
  // (a number typed here arrives as its text all the same).
  Accept typed;
  typed.text = true;
  typed.enter = true;
  switch (stage_) {
    case Stage::PickSources: {
      Prompt p = Prompt::ask(mode_ == RemoveMode::Merge ? "Select object on layer to merge"
                                                        : "Select object on layer to delete",
                             pick);
      // Undo is offered only once a source exists. input() matches typed text against this same
      // prompt, so typing Undo with nothing gathered counts as an invalid selection.
      return sources_.empty() ? std::move(p).kw({"Name"}) : std::move(p).kw({"Name", "Undo"});
    }
    case Stage::TypeSources:
      return Prompt::ask("Enter layer name", typed);
    case Stage::PickTarget:
      return Prompt::ask("Select object on target layer", pick).kw({"Name"});
    case Stage::TypeTarget:
      return Prompt::ask("Enter target layer name", typed);
    case Stage::Confirm: {
      Accept only_enter;
      only_enter.enter = true;
      // The question is empty because confirm() has already echoed it. Enter stands for the
      // default No and ends the command.
      return Prompt::ask("", only_enter).kw({"Yes", "No"}).with_default("No");
    }
  }
  // Reaching this is undefined behaviour, so a new Stage needs its own case above.
  std::unreachable();
}

void LayerRemove::echo_sources(Session& session) const {
  session.echo("Selected layers: " + joined(sources_) + ".");
}

// Keeps the stored spelling, not the typed one. The refusal test is the one the scripted form
// uses, but here it is echoed, so the names after a refused one are still tried.
void LayerRemove::add_source(Session& session, std::string_view typed) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return;
  const std::string_view name = trim_white_space(typed);
  const doc::Layer* found = d->layer(name);
  if (found == nullptr) {
    session.echo("Layer \"" + std::string(name) + "\" not found.");
    return;
  }
  if (auto why = source_refusal(*d, found->name, mode_)) {
    session.echo(std::move(*why));
    return;
  }
  // Two picks on the same layer leave one entry, so a single Undo takes it out again.
  if (!std::ranges::any_of(sources_, [&](const std::string& n) { return ascii_iequals(n, found->name); })) {
    sources_.push_back(found->name);
  }
  echo_sources(session);
}

// Each failed test returns before target_ or stage_ is touched, so the stage set by the caller
// stands and another target can be given.
bool LayerRemove::set_target(Session& session, std::string_view typed) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return false;
  const std::string_view name = trim_white_space(typed);
  const doc::Layer* found = d->layer(name);
  if (found == nullptr) {
    session.echo("Layer \"" + std::string(name) + "\" not found.");
    return false;
  }
  if (found->name.find('|') != std::string::npos) {
    session.echo("Cannot merge into xref-dependent layer \"" + found->name + "\".");
    return false;
  }
  // The merge drops the source layers from the table after moving their objects, so a target among
  // the sources would vanish with them.
  if (std::ranges::any_of(sources_, [&](const std::string& n) { return ascii_iequals(n, found->name); })) {
    session.echo("Cannot merge layer \"" + found->name + "\" into itself.");
    return false;
  }
  // Must come before confirm(), whose warning prints the target.
  target_ = found->name;
  confirm(session);
  return true;
}

void LayerRemove::confirm(Session& session) {
  session.echo("******** WARNING ********");
  if (mode_ == RemoveMode::Merge) {
    session.echo("You are about to merge " + quoted(sources_) + " into layer \"" + target_.value_or("") + "\".");
  } else {
    session.echo("You are about to delete " + quoted(sources_) + " and every object on it from this drawing.");
  }
  session.echo("Do you wish to continue?");
  stage_ = Stage::Confirm;
}

std::expected<Step, EngineError> LayerRemove::apply(Session& session) {
  const std::string_view id = mode_ == RemoveMode::Merge ? "laymrg" : "laydel";
  const CommandSpec* row = commands::find_command(id);
  if (row == nullptr || row->run == nullptr) return std::unexpected(EngineError::unknown_command(std::string(id)));
  JsonArray names;
  for (const std::string& n : sources_) names.emplace_back(n);
  // Sources A and B with target C become {from: [A, B], to: C} for a merge; a delete gets {names:
  // [A, B]} and no target.
  const JsonValue params = mode_ == RemoveMode::Merge
                               ? JsonValue(JsonObject{{"from", JsonValue(std::move(names))}, {"to", target_.value_or("")}})
                               : JsonValue(JsonObject{{"names", JsonValue(std::move(names))}});
  auto result = row->run(session, params);
  if (!result) return std::unexpected(result.error());
  // A merge that takes away the current layer adds a second line to this message, after a line
  // break.
  if (const JsonValue* m = result->is_object() ? result->find("message") : nullptr; m && m->is_string()) {
    echo_lines(session, *m->as_string());
  }
  return Step::Done;
}

std::vector<std::string> LayerRemove::layers_of(const Session& session, std::span<const doc::Handle> handles) {
  std::vector<std::string> out;
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return out;
  // The set answers whether a layer was met before, while `out` keeps the order of first meeting,
  // on which PickTarget relies when it takes the front one.
  std::unordered_set<std::string, AsciiIHash, AsciiIEqual> seen;
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    if (seen.insert(e->common.layer).second) out.push_back(e->common.layer);
  }
  return out;
}

std::expected<Step, EngineError> LayerRemove::input(Session& session, Input in) {
  if (in.is<Input::Cancel>()) return Step::Cancelled;
  switch (stage_) {
    case Stage::PickSources: {
      if (const auto* sel = in.as<Input::Selection>()) {
        // One selection may span several layers. Each is tried on its own, so a refused layer 0
        // does not hold back the others.
        for (const std::string& l : layers_of(session, sel->handles)) add_source(session, l);
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) {
        if (sources_.empty()) return Step::Done;
        // Only a merge needs a target; a delete goes straight to the warning.
        if (mode_ == RemoveMode::Merge) stage_ = Stage::PickTarget;
        else confirm(session);
        return Step::Continue;
      }
      if (const auto word = keyword_of(prompt(session), in)) {
        if (*word == "Name") {
          stage_ = Stage::TypeSources;
        } else if (*word == "Undo") {
          // The test matters because a keyword input is taken as given, and pop_back on an empty
          // vector is undefined.
          if (!sources_.empty()) sources_.pop_back();
          echo_sources(session);
        }
        return Step::Continue;
      }
      if (typed_text(in)) session.echo("*Invalid selection*");
      return Step::Continue;
    }
    case Stage::TypeSources: {
      if (in.is<Input::Enter>()) {
        stage_ = Stage::PickSources;
        return Step::Continue;
      }
      const auto text = typed_text(in);
      if (!text) return Step::Continue;
      for (const std::string& piece : comma_pieces(*text, kMaxTypedPieces)) add_source(session, piece);
      stage_ = Stage::PickSources;
      return Step::Continue;
    }
    case Stage::PickTarget: {
      if (const auto* sel = in.as<Input::Selection>()) {
        const auto layers = layers_of(session, sel->handles);
        // A merge has one target, so only the first layer met is tried. The result can be dropped:
        // on success set_target has already moved to Confirm, otherwise PickTarget stays.
        if (!layers.empty()) (void)set_target(session, layers.front());
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) return Step::Done;
      if (const auto word = keyword_of(prompt(session), in)) {
        if (*word == "Name") stage_ = Stage::TypeTarget;
        return Step::Continue;
      }
      if (typed_text(in)) session.echo("*Invalid selection*");
      return Step::Continue;
    }
    case Stage::TypeTarget: {
      if (in.is<Input::Enter>()) {
        stage_ = Stage::PickTarget;
        return Step::Continue;
      }
      const auto text = typed_text(in);
      if (!text) return Step::Continue;
      // Set before the call, not after it: set_target moves on to Confirm when it succeeds, and a
      // later assignment would undo that.
      stage_ = Stage::PickTarget;
      (void)set_target(session, *text);
      return Step::Continue;
    }
    case Stage::Confirm: {
      if (in.is<Input::Enter>()) return Step::Done;
      if (const auto* k = in.as<Input::Keyword>()) {
        // Only the keyword Yes runs the change; another keyword ends the command with the drawing
        // untouched.
        if (k->word == "Yes") return apply(session);
        return Step::Done;
      }
      return ask_again("Enter Yes or No.");
    }
  }
  std::unreachable();
}

}  // namespace kavrel::commands::layer
