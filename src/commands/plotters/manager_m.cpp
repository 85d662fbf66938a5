// PLOTTERMANAGER typed: list the devices, create one, delete one, or add a
// paper to one. Every change is a request to the scripted form, so its rules
// and messages are the only ones.
//
// Call flow:
//   Menu ─► ? / Enter ─► list, done
//        ├► New ─► NewName ─► NewOutput ─► "new", done
//        ├► Delete ─► DeleteName ─► "delete", done
//        └► Paper ─► PaperDevice ─► PaperName ─► PaperDims ─► "set", done
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/plotters/plotters.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::plotters {

namespace {

using Stage = PlotterManagerM::Stage;

// Treats a keyword and free text alike, so a stage can accept either. Enter, blank text and other
// kinds of input all give no value, and the stage decides whether that means a default or an
// error.
std::optional<std::string> typed_text(const Input& in) {
  std::string_view t;
  if (const auto* k = in.as<Input::Keyword>()) {
    t = k->word;
  } else if (const auto* x = in.as<Input::Text>()) {
    t = x->text;
  } else {
    return std::nullopt;
  }
  t = trim_white_space(t);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

EngineError say(std::string text) { return EngineError::message(std::move(text)); }

// A parameter error of the scripted form is shown as its message alone.
EngineError plain_error(EngineError e) {
  // Keeps the message and drops the command id that an InvalidParams error comes with; other kinds
  // of error pass through unchanged.
  if (const auto* bad = e.as<EngineError::InvalidParams>()) return EngineError::message(bad->message);
  return e;
}

std::string upper_output(doc::PlotOutput o) { return ascii_uppercase(doc::json_name(o)); }

void list_devices(Session& session) {
  const auto line = [&](const doc::PlotterConfig& c, std::string_view kind) {
    session.echo(c.name + " (" + upper_output(c.output) + ", " + std::string(kind) + ", " +
                 std::to_string(c.papers.size()) + " paper sizes)");
  };
  // The same devices in the same order as the scripted list, but as echoed lines instead of JSON.
  for (const BuiltinRow& row : kBuiltinDevices) line(builtin(row.name, row.output, row.description), "built-in");
  for (const doc::PlotterConfig& c : user_devices()) line(c, "user");
}

// Enter is let through on purpose, so that input() can answer an empty reply with its own message.
constexpr Accept kTextOrEnter{.text = true, .enter = true};

}  // namespace

// Depends on stage_ alone and changes nothing, so it may be asked again after an error and gives
// the same question.
Prompt PlotterManagerM::prompt(const Session& /*session*/) const {
  switch (stage_) {
    case Stage::Menu:
      return Prompt::ask("Enter a plotter option", Accept{.enter = true})
          .kw({"?", "New", "Delete", "Paper"})
          .with_default("?");
    case Stage::NewName:
      return Prompt::ask("Enter a name for the new plotter", kTextOrEnter);
    case Stage::NewOutput:
      return Prompt::ask("Enter the output", Accept{.enter = true}).kw({"Pdf", "PNg", "Svg"}).with_default("pdf");
    case Stage::DeleteName:
      return Prompt::ask("Enter the plotter to delete", kTextOrEnter);
    case Stage::PaperDevice:
      return Prompt::ask("Enter the plotter to add a paper size to", kTextOrEnter);
    case Stage::PaperName:
      return Prompt::ask("Enter the paper name", kTextOrEnter);
    case Stage::PaperDims:
      return Prompt::ask("Enter the paper width,height in mm", kTextOrEnter);
  }
  return Prompt::ask("");
}

std::expected<Step, EngineError> PlotterManagerM::input(Session& session, Input in) {
  // Cancelling leaves nothing to undo at any stage: until the final request is sent, the answers
  // are held only in device_ and paper_.
  if (in.is<Input::Cancel>()) return Step::Cancelled;
  const std::optional<std::string> text = typed_text(in);
  // The way to the scripted form for the three changes. Nothing here writes to the store directly.
  const auto run = [&](JsonObject request) { return run_plottermanager(session, JsonValue(std::move(request))); };
  switch (stage_) {
    case Stage::Menu: {
      if (const auto* k = in.as<Input::Keyword>()) {
        if (k->word == "New") {
          stage_ = Stage::NewName;
          return Step::Continue;
        }
        if (k->word == "Delete") {
          stage_ = Stage::DeleteName;
          return Step::Continue;
        }
        if (k->word == "Paper") {
          stage_ = Stage::PaperDevice;
          return Step::Continue;
        }
      }
      // New, Delete and Paper have returned above, so the only keyword left is "?", which does the
      // same as Enter.
      if (in.is<Input::Enter>() || in.is<Input::Keyword>()) {
        list_devices(session);
        return Step::Done;
      }
      // Returning an error leaves stage_ as it was, here and in the stages below, so the same
      // question stands and the earlier answers are kept.
      return std::unexpected(say("Invalid option keyword."));
    }
    case Stage::NewName:
      if (!text) return std::unexpected(say("Requires a name."));
      // Tells the user before the output is asked for. The scripted "new" checks again when it
      // runs, and that check is the one that counts, since it also looks at the file name.
      if (find_device(*text)) return std::unexpected(say("Plotter \"" + *text + "\" already exists."));
      device_ = *text;
      stage_ = Stage::NewOutput;
      return Step::Continue;
    case Stage::NewOutput: {
      // The fallback for Enter must match the default shown by prompt(). The text is passed on
      // unchecked, and run_new refuses one that is no output kind.
      auto r = run({{"action", "new"}, {"name", device_}, {"output", text.value_or("pdf")}});
      if (!r) return std::unexpected(plain_error(std::move(r.error())));
      session.echo("Plotter \"" + device_ + "\" created.");
      return Step::Done;
    }
    case Stage::DeleteName: {
      if (!text) return std::unexpected(say("Requires a name."));
      auto r = run({{"action", "delete"}, {"name", *text}});
      if (!r) return std::unexpected(plain_error(std::move(r.error())));
      // The reply carries the stored name, so the message shows the device's own spelling and not
      // what was typed.
      const JsonValue* d = r->find("deleted");
      session.echo("Plotter \"" + std::string(d != nullptr && d->if_string() ? *d->if_string() : "") + "\" deleted.");
      return Step::Done;
    }
    case Stage::PaperDevice: {
      if (!text) return std::unexpected(say("Requires a name."));
      auto device = find_device(*text);
      if (!device) return std::unexpected(say("Plotter \"" + *text + "\" not found."));
      // Asked of the name that was found, not of the typed text. Refusing here saves the user from
      // entering a paper that "set" would turn down at the end.
      if (is_builtin(device->name)) {
        return std::unexpected(say("\"" + device->name + "\" is built in; create a new plotter first."));
      }
      // The stored spelling goes into the later request and message.
      device_ = device->name;
      stage_ = Stage::PaperName;
      return Step::Continue;
    }
    case Stage::PaperName:
      if (!text) return std::unexpected(say("Requires a name."));
      // Not compared with the papers the device has. With a name already in use, edit_paper gives
      // that paper the new size and keeps its margins.
      paper_ = *text;
      stage_ = Stage::PaperDims;
      return Step::Continue;
    case Stage::PaperDims: {
      if (!text) return std::unexpected(say("Requires a name."));
      std::vector<double> values;
      std::string_view rest = *text;
      // Splits at each comma and needs a readable length in every part: "594,841" gives 594 and
      // 841. At the last part comma is npos, so substr takes all that remains and the loop ends.
      for (;;) {
        const std::size_t comma = rest.find(',');
        const auto v = units::parse_distance(trim_white_space(rest.substr(0, comma)));
        if (!v) return std::unexpected(say("Enter width,height in mm."));
        values.push_back(*v);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      // A single number or a third one, as in "594,841,5", is refused here; whether the sizes are
      // in range is left to mm_param.
      if (values.size() != 2) return std::unexpected(say("Enter width,height in mm."));
      JsonObject paper{{"name", paper_}, {"width", values[0]}, {"height", values[1]}};
      // Sends no margins, so a new paper gets zero margins.
      auto r = run({{"action", "set"}, {"name", device_}, {"paper", JsonValue(std::move(paper))}});
      if (!r) return std::unexpected(plain_error(std::move(r.error())));
      session.echo("Paper \"" + paper_ + "\" added to \"" + device_ + "\".");
      return Step::Done;
    }
  }
  return Step::Continue;
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_plottermanager_m(const Session& /*session*/) {
  return std::make_unique<PlotterManagerM>();
}

}  // namespace kavrel::commands::plotters
