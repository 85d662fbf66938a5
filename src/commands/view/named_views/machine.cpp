// The typed VIEW: an option, then a name, name patterns, a window or the
// layer-snapshot setting. Each answer runs one of the operations the
// scripted form uses, and its message is echoed line by line.
//
// States:
//   option ─?─► list names          option ─Delete─► delete names
//   option ─Restore─► restore name  option ─Save─► save name
//   option ─Window─► window name ─► first corner ─► opposite corner
//   option ─sEttings─► settings ─► snapshot choice
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/echo_lines.hpp"
#include "commands/view/named_views/named_views.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::view::named_views {

namespace {

// Runs the typed dialogue as a state machine: prompt() describes the answer that the current state
// expects, and input() takes one answer. An accepted answer either moves state_ on and returns
// Continue, or runs an operation and returns Done. A refused answer returns an error and leaves
// state_ alone, so the same question still stands. A window save spans three answers: the name
// waits in pending_ and the first corner in first_ until the opposite corner arrives.
std::unexpected<EngineError> ask_again(std::string text) {
  return std::unexpected(EngineError::message(std::move(text)));
}

// A keyword's or typed text's words, trimmed; empty for other input.
std::string words_of(const Input& in) {
  if (const auto* k = in.as<Input::Keyword>()) return std::string(trim_white_space(k->word));
  if (const auto* t = in.as<Input::Text>()) return std::string(trim_white_space(t->text));
  // input() reads the empty string as no name given, which is how Enter at a name prompt ends the
  // command.
  return {};
}

std::optional<geom::Vec2> point_of(const Input& in) {
  if (const auto* p = in.as<Input::Point>()) return p->p;
  if (const auto* p = in.as<Input::Picked>()) return p->hit.point;
  return std::nullopt;
}

// Turns the result of an operation into a step. An error passes through unchanged; a success
// finishes the command, with or without a message to echo.
std::expected<Step, EngineError> echoed(Session& session, const std::expected<JsonValue, EngineError>& result) {
  if (!result) return std::unexpected(result.error());
  if (const JsonValue* m = result->is_object() ? result->find("message") : nullptr; m != nullptr && m->is_string()) {
    echo_lines(session, *m->as_string());
  }
  return Step::Done;
}

// The patterns of one typed text.
std::vector<std::string> typed_patterns(std::string_view text) {
  // Wrapped as a `names` parameter so that typed text is split by the same code as the scripted
  // form.
  return name_patterns(JsonValue(JsonObject{{"names", text}}));
}

// The corners may come in any order: (5,1) and (2,4) give the box from (2,1) to (5,4).
geom::Bounds2 box_between(geom::Vec2 a, geom::Vec2 b) {
  return geom::Bounds2{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

}  // namespace

Prompt ViewM::prompt(const Session& session) const {
  // Names may hold blanks: the name prompts take text only, so the whole
  // typed line arrives.
  Accept words;
  words.text = true;
  words.enter = true;
  Accept corner;
  corner.point = true;
  corner.enter = true;
  switch (state_) {
    case State::Option:
      // The capitals mark the short answers that input() accepts. Settings answers to "e" because
      // "s" is taken by Save.
      return Prompt::ask("Enter an option", words)
          .kw({"?", "Delete", "Orthographic", "Restore", "Save", "sEttings", "Window"});
    case State::ListNames:
      // Must agree with input(), which lists "*" when the answer is empty.
      return Prompt::ask("Enter view name(s) to list", words).with_default("*");
    case State::DeleteNames:
      return Prompt::ask("Enter view name(s) to delete", words);
    case State::RestoreName:
      return Prompt::ask("Enter view name to restore", words);
    case State::SaveName:
    case State::WindowName:
      return Prompt::ask("Enter view name to save", words);
    case State::FirstCorner:
      return Prompt::ask("Specify first corner", corner);
    case State::OppositeCorner: {
      Prompt p = Prompt::ask("Specify opposite corner", corner);
      // first_ is set by now, since this state is entered only from FirstCorner.
      p.base = first_;
      return p;
    }
    case State::Settings:
      return Prompt::ask("Enter an option", words).kw({"Layer snapshot"});
    case State::SnapshotChoice:
      // The default shown is the current setting, which matches input(), where Enter leaves the
      // setting as it is.
      return Prompt::ask("Save layer settings with views?", words)
          .kw({"Yes", "No"})
          .with_default(session.settings.viewLayerSnapshot ? "Yes" : "No");
  }
  // Each state returns above. A new state needs a case here and in input(), because reaching this
  // line is undefined behaviour.
  std::unreachable();
}

std::vector<doc::EntityKind> ViewM::preview(const Session& /*session*/, geom::Vec2 cursor) const {
  // Only this state has a fixed corner to stretch a box from.
  if (state_ != State::OppositeCorner) return {};
  doc::LwPolyline box;
  // The corners go round the box, not across it: from (0,0) with the cursor at (3,2) they are
  // (0,0), (3,0), (3,2) and (0,2). Closing the polyline adds the fourth side.
  for (const geom::Vec2 p : {first_, geom::Vec2{cursor.x, first_.y}, cursor, geom::Vec2{first_.x, cursor.y}}) {
    box.vertices.push_back(geom::PolyVertex{p, 0, 0, 0});
  }
  box.closed = true;
  std::vector<doc::EntityKind> out;
  out.emplace_back(std::move(box));
  return out;
}

std::expected<Step, EngineError> ViewM::input(Session& session, Input in) {
  // Tested before the state, so Cancel ends the command at whichever question is open.
  if (in.is<Input::Cancel>()) return Step::Cancelled;
  const std::string text = words_of(in);
  switch (state_) {
    case State::Option: {
      // Must come before the keywords are compared: Enter has no words and would be refused as an
      // invalid option.
      if (in.is<Input::Enter>()) return Step::Done;
      const std::string option = ascii_lowercase(text);
      if (option == "?") state_ = State::ListNames;
      else if (option == "d" || option == "delete") state_ = State::DeleteNames;
      else if (option == "e" || option == "settings") state_ = State::Settings;
      else if (option == "o" || option == "orthographic") {
        session.echo("Orthographic views are not available yet: Kavrel views are 2D.");
        // Ends the command instead of asking for another option.
        return Step::Done;
      } else if (option == "r" || option == "restore") state_ = State::RestoreName;
      else if (option == "s" || option == "save") state_ = State::SaveName;
      else if (option == "w" || option == "window") state_ = State::WindowName;
      else return ask_again("Invalid option keyword.");
      return Step::Continue;
    }
    case State::ListNames:
      return echoed(session, list(session, typed_patterns(text.empty() ? "*" : text)));
    case State::DeleteNames:
      // Unlike the list prompt, an empty answer here does not stand for every view; it deletes
      // nothing.
      if (text.empty()) return Step::Done;
      return echoed(session, remove(session, typed_patterns(text)));
    case State::RestoreName:
      if (text.empty()) return Step::Done;
      return echoed(session, restore(session, text));
    case State::SaveName:
    case State::WindowName: {
      if (text.empty()) return Step::Done;
      // save() makes the same check, but for a window it would come only after both corners had
      // been given.
      if (!valid_name(text)) return ask_again("\"" + text + "\" is not a valid view name.");
      if (state_ == State::SaveName) {
        // Without a window, save() takes what is on screen now.
        return echoed(session, save(session, text, std::nullopt, session.settings.viewLayerSnapshot));
      }
      pending_ = text;
      state_ = State::FirstCorner;
      return Step::Continue;
    }
    case State::FirstCorner: {
      if (in.is<Input::Enter>()) return Step::Done;
      const auto p = point_of(in);
      if (!p) return ask_again("Requires a point.");
      first_ = *p;
      state_ = State::OppositeCorner;
      return Step::Continue;
    }
    case State::OppositeCorner: {
      if (in.is<Input::Enter>()) return Step::Done;
      const auto p = point_of(in);
      if (!p) return ask_again("Requires a point.");
      // A box without area is refused by save(). The error leaves state_ here with first_ kept, so
      // another opposite corner can follow.
      return echoed(session, save(session, pending_, box_between(first_, *p), session.settings.viewLayerSnapshot));
    }
    case State::Settings: {
      if (in.is<Input::Enter>()) return Step::Done;
      const std::string option = ascii_lowercase(text);
      const std::string_view whole = "layer snapshot";
      // Accepts a leading part of the keyword, such as "lay" or "layer snap". Empty text has to be
      // excluded because every string starts with the empty one.
      if (option == "l" || (!option.empty() && option.size() <= whole.size() && whole.starts_with(option))) {
        state_ = State::SnapshotChoice;
        return Step::Continue;
      }
      return ask_again("Invalid option keyword.");
    }
    case State::SnapshotChoice: {
      if (in.is<Input::Enter>()) return Step::Done;
      const std::string answer = ascii_lowercase(text);
      if (answer == "y" || answer == "yes") {
        // The choice lives in the session settings, where later saves, typed or scripted, read it
        // as their default.
        session.settings.viewLayerSnapshot = true;
        return Step::Done;
      }
      if (answer == "n" || answer == "no") {
        session.settings.viewLayerSnapshot = false;
        return Step::Done;
      }
      return ask_again("Requires Yes or No.");
    }
  }
  std::unreachable();
}

// [SECTION] Row

namespace {

std::expected<std::unique_ptr<Interactive>, EngineError> make_view(const Session& /*session*/) {
  return std::make_unique<ViewM>();
}

}  // namespace

std::span<const CommandSpec> specs() {
  // One row serves both forms: `factory` starts the prompts and `run` takes the parameters. The
  // vector is static because the returned span points into it.
  static const std::vector<CommandSpec> rows = {
      CommandSpec{.shortcut = std::nullopt,
                  .id = "view",
                  .label = "Named Views...",
                  .menu = {"View", "Named Views..."},
                  .aliases = {"v"},
                  .params = "{option: save|window|restore|delete|list|settings, name? (save/window/restore), "
                            "names?: \"a,b*\" | [names] (delete/list; wildcards), p1?, p2? (window), "
                            "layerSnapshot?: bool (save: default the Layer snapshot setting; settings: change it)} "
                            "(typed VIEW / -VIEW: option prompts)",
                  .factory = make_view,
                  .available = commands::has_doc,
                  .run = run_view,
                  .modifies = true,
                  .transparent = false},
  };
  return rows;
}

}  // namespace kavrel::commands::view::named_views
