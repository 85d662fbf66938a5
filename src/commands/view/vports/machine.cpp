// The typed -VPORTS: an option, then an arrangement, a name or two tiles;
// every answer becomes one call of the scripted form, so both roads share
// the checks and the one undo step.
//
// States:
//   option ─2/3─► arrangement ─► run         option ─4/SIngle─► run
//   option ─Save/Restore─► name ─► run       option ─Delete/?─► names ─► run
//   option ─Join─► dominant ─► join second ─► run
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/echo_lines.hpp"
#include "commands/view/vports/vports.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::view::vports {

namespace {

// Runs the typed dialogue as a small state machine: prompt() words the question for state_, and
// input() takes the answer and either moves state_ on or builds a JSON parameter object and hands
// it to run(). Paths with two questions keep the first answer in a member, arrangement_count_ for
// a divide and dominant_ for a join, so that member has to be set by the time the second question
// is answered. A preset count enters through begin() and from there follows the same route as a
// typed 2, 3 or 4. The command rows at the end connect this dialogue and the scripted functions to
// their command ids.
std::unexpected<EngineError> fail(std::string text) { return std::unexpected(EngineError::message(std::move(text))); }

// A keyword's or typed text's words; none for other input.
std::optional<std::string> text_of(const Input& in) {
  if (const auto* k = in.as<Input::Keyword>()) return k->word;
  if (const auto* t = in.as<Input::Text>()) return t->text;
  return std::nullopt;
}

// Enough for "single", "4" and "list", which require no further key: the first keeps the current
// view, the second ignores any arrangement and the third falls back to the pattern "*".
JsonValue with_option(std::string_view option) { return JsonValue(JsonObject{{"option", option}}); }

}  // namespace

// With a preset the option question is skipped. A preset of 2 or 3 still asks for the arrangement,
// while other counts run at once and return Done without a single prompt.
std::expected<Step, EngineError> VportsM::begin(Session& session) {
  if (preset_) return count(session, *preset_);
  return Step::Continue;
}

// Depends on state_ alone. The switch has no default branch, so a new State needs its own case
// here and in input(), or control reaches std::unreachable, which is undefined behaviour.
Prompt VportsM::prompt(const Session& /*session*/) const {
  Accept words;
  words.text = true;
  words.enter = true;
  Accept pick = words;
  pick.point = true;
  pick.number = true;
  switch (state_) {
    case State::Option:
      return Prompt::ask("Enter an option", words)
          .kw({"Save", "Restore", "Delete", "Join", "SIngle", "?", "2", "3", "4"})
          .with_default("3");
    case State::Arrangement:
      // The four one-large-tile arrangements exist for three tiles only; split() rejects them for
      // two. The defaults shown must agree with the words input() substitutes for Enter.
      if (arrangement_count_ == 2) {
        return Prompt::ask("Enter a configuration option", words).kw({"Horizontal", "Vertical"}).with_default("Vertical");
      }
      return Prompt::ask("Enter a configuration option", words)
          .kw({"Horizontal", "Vertical", "Above", "Below", "Left", "Right"})
          .with_default("Right");
    // Names may hold blanks: these prompts take text only, so the whole
    // typed line arrives.
    case State::SaveName:
      return Prompt::ask("Enter name for new viewport configuration", words).kw({"?"});
    case State::RestoreName:
      return Prompt::ask("Enter name of viewport configuration to restore", words).kw({"?"});
    case State::DeleteNames:
      return Prompt::ask("Enter name(s) of viewport configurations to delete", words).with_default("none");
    case State::ListNames:
      return Prompt::ask("Enter name(s) of viewport configurations to list", words).with_default("*");
    case State::Dominant:
      return Prompt::ask("Select dominant viewport", pick).with_default("current viewport");
    case State::JoinSecond:
      return Prompt::ask("Select viewport to join", pick);
  }
  std::unreachable();
}

// Last step of each path that changes or lists something. A refusal is passed on as an error with
// state_ untouched; a success echoes "message" if the result has one, since a divide or join
// returns only its tiles.
std::expected<Step, EngineError> VportsM::run(Session& session, const JsonValue& params) {
  auto result = run_vports(session, params);
  if (!result) return std::unexpected(result.error());
  if (const JsonValue* m = result->is_object() ? result->find("message") : nullptr; m != nullptr && m->is_string()) {
    echo_lines(session, *m->as_string());
  }
  return Step::Done;
}

// Clamps rather than refuses: 0 and 1 run the single form, and 4 or more runs the four-way divide,
// so a preset of 7 makes four tiles. Only 2 and 3 need another question.
std::expected<Step, EngineError> VportsM::count(Session& session, std::uint32_t n) {
  if (n >= 4) return run(session, with_option("4"));
  if (n == 2 || n == 3) {
    arrangement_count_ = n;
    state_ = State::Arrangement;
    return Step::Continue;
  }
  return run(session, with_option("single"));
}

// Turns an answer into a tile index counted from 0. A missing document is reported here, because
// model_only lets that case pass.
std::expected<std::size_t, EngineError> VportsM::tile(const Session& session, const Input& in) const {
  const DocState* doc = session.state();
  if (doc == nullptr) return std::unexpected(EngineError::no_document());
  const tiles::Live now = live(*doc, session.canvas_width, session.canvas_height);
  // A point or a pick is not looked up by its coordinates; like Enter, it stands for the tile that
  // is current when the answer arrives.
  if (in.is<Input::Point>() || in.is<Input::Picked>() || in.is<Input::Enter>()) return now.current;
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) return fail("Requires a viewport.");
  const doc::VportConfig* config = active_config(*doc->drawing);
  // Without an "*Active" configuration the Model tab counts as one tile, so 1 is then the only
  // number accepted.
  const std::size_t n = config != nullptr ? config->tiles.size() : 1;
  // Wrapping the text in a JSON object lets typed numbers obey the scripted rules: with three
  // tiles "+2" gives index 1, while "0" and "4" are refused.
  auto index = tile_param(JsonValue(JsonObject{{"tile", t->text}}), "tile", n, "-vports");
  if (!index) return std::unexpected(index.error());
  return index->value_or(now.current);
}

// Handles one answer for the current state. Continue means the prompt for state_ comes next, Done
// and Cancelled end the dialogue. Cancel is tested before the switch, so it works alike in each
// state and runs nothing.
std::expected<Step, EngineError> VportsM::input(Session& session, Input in) {
  if (in.is<Input::Cancel>()) return Step::Cancelled;
  const std::optional<std::string> typed = text_of(in);
  switch (state_) {
    case State::Option: {
      // Enter has to mean the default shown by prompt(), which is "3". Input that is neither Enter
      // nor text becomes an empty string and ends at the refusal below.
      const std::string option = in.is<Input::Enter>() ? std::string("3")
                                 : typed ? ascii_lowercase(trim_white_space(*typed))
                                         : std::string();
      // The guard leaves only one-character digits, so subtracting '0' gives 2, 3 or 4. A typed
      // "1" is refused here although the scripted form takes it.
      if (option == "2" || option == "3" || option == "4") return count(session, option.front() - '0');
      // Whole words are compared, not prefixes, which keeps "s" for Save apart from "si" for
      // SIngle.
      if (option == "?") state_ = State::ListNames;
      else if (option == "d" || option == "delete") state_ = State::DeleteNames;
      else if (option == "r" || option == "restore") state_ = State::RestoreName;
      else if (option == "s" || option == "save") state_ = State::SaveName;
      else if (option == "si" || option == "single") return run(session, with_option("single"));
      else if (option == "j" || option == "join") {
        // join() makes the same check later; asking here spares the user two tile questions in a
        // layout tab that could only end in a refusal.
        if (auto ok = model_only(session); !ok) return std::unexpected(ok.error());
        state_ = State::Dominant;
      } else {
        return fail("Invalid option keyword.");
      }
      return Step::Continue;
    }
    case State::Arrangement: {
      std::string arrangement;
      if (in.is<Input::Enter>()) arrangement = arrangement_count_ == 2 ? "vertical" : "right";
      else if (typed) arrangement = ascii_lowercase(*typed);
      else return fail("Invalid option keyword.");
      // The arrangement is passed on without being checked, since split() trims it, accepts its
      // short forms and decides whether it suits the count.
      return run(session, JsonValue(JsonObject{{"arrangement", arrangement},
                                               {"option", std::to_string(arrangement_count_)}}));
    }
    case State::SaveName:
    case State::RestoreName: {
      const std::string_view name = typed ? trim_white_space(*typed) : std::string_view{};
      // Enter or a blank line leaves quietly, with nothing saved or restored.
      if (name.empty()) return Step::Done;
      // No name is lost to this answer, because valid_name rejects names containing a question
      // mark.
      if (name == "?") {
        auto listed = run_vports(session, with_option("list"));
        if (!listed) return std::unexpected(listed.error());
        if (const JsonValue* m = listed->find("message"); m != nullptr && m->is_string()) {
          echo_lines(session, *m->as_string());
        }
        // state_ is unchanged, so after the listing the same name question is asked again.
        return Step::Continue;
      }
      return run(session, JsonValue(JsonObject{{"name", name},
                                               {"option", state_ == State::SaveName ? "save" : "restore"}}));
    }
    case State::DeleteNames: {
      const std::string_view names_text = typed ? trim_white_space(*typed) : std::string_view{};
      // Enter means the default "none": the dialogue ends without calling run_vports, which would
      // refuse a delete that has no names.
      if (names_text.empty()) return Step::Done;
      return run(session, JsonValue(JsonObject{{"names", names_text}, {"option", "delete"}}));
    }
    case State::ListNames: {
      const std::string_view names_text = typed ? trim_white_space(*typed) : std::string_view{};
      return run(session, JsonValue(JsonObject{{"names", names_text.empty() ? std::string_view("*") : names_text},
                                               {"option", "list"}}));
    }
    case State::Dominant: {
      auto index = tile(session, in);
      if (!index) return std::unexpected(index.error());
      // Kept as an index from 0; the parameters built in the next state count from 1.
      dominant_ = *index;
      state_ = State::JoinSecond;
      return Step::Continue;
    }
    case State::JoinSecond: {
      auto index = tile(session, in);
      if (!index) return std::unexpected(index.error());
      // Both indices go back to tile numbers, so tiles 0 and 1 are sent as 1 and 2. Whether they
      // differ and share a whole edge is left to join().
      return run(session, JsonValue(JsonObject{{"dominant", static_cast<std::uint64_t>(dominant_ + 1)},
                                               {"join", static_cast<std::uint64_t>(*index + 1)},
                                               {"option", "join"}}));
    }
  }
  std::unreachable();
}

// [SECTION] Rows

namespace {

std::expected<std::unique_ptr<Interactive>, EngineError> make_vports(const Session& session) {
  return vports_factory(session);
}

}  // namespace

// In a layout tab the typed command becomes MVIEW's own dialogue, so a VportsM made here starts in
// the Model tab or without a document.
std::expected<std::unique_ptr<Interactive>, EngineError> vports_factory(const Session& session) {
  const DocState* doc = session.state();
  if (doc != nullptr && doc->layout) {
    const CommandSpec* row = commands::find_command("mview");
    if (row == nullptr || row->factory == nullptr) return std::unexpected(EngineError::unknown_command("mview"));
    return row->factory(session);
  }
  return std::make_unique<VportsM>();
}

std::span<const CommandSpec> specs() {
  // The returned span points into this vector, so it must be static; a local one would leave the
  // caller with a dangling view.
  static const std::vector<CommandSpec> rows = {
      CommandSpec{.shortcut = std::nullopt,
                  .id = "-vports",
                  .label = "Viewports",
                  .menu = {},
                  .aliases = {},
                  .params = "{option: single|2|3|4|join|save|restore|delete|list, arrangement?: horizontal|vertical "
                            "(2) | horizontal|vertical|above|below|left|right (3; default right), applyTo?: "
                            "current|display (default current: split the current tile), name? (save/restore), "
                            "names? (delete/list; wildcards), dominant?, join? (tile numbers from 1; dominant "
                            "defaults to the current tile)} (model space; in a layout: MVIEW)",
                  .factory = make_vports,
                  .available = commands::has_doc,
                  .run = run_vports,
                  .modifies = true,
                  .transparent = false},
      CommandSpec{.shortcut = std::nullopt,
                  .id = "vports.activate",
                  .label = "Set Current Viewport",
                  .menu = {},
                  .aliases = {},
                  .params = "{index: tile number from 1}",
                  .factory = nullptr,
                  .available = commands::has_doc,
                  .run = run_activate,
                  .modifies = false,
                  .transparent = false},
  };
  return rows;
}

}  // namespace kavrel::commands::view::vports
