// SETVAR, GETVAR and SYSVARS: the command layer over the system-variable
// store, and the rule by which values are written as text.
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/settings/settings.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::commands::settings {

// Reads, writes and lists system variables through sysvars, both as scripted calls with JSON
// parameters and as the typed SETVAR dialogue. show_value turns a value into text for the
// dialogue: a string appears without quotes, an array is joined with commas by recursion, so
// [1,2,3] becomes 1,2,3, and other values use their JSON form. The scripted calls return a failed
// lookup or store as an error, while the dialogue echoes it to the user.
std::string show_value(const JsonValue& value) {
  if (const std::string* t = value.if_string()) return *t;
  if (const JsonArray* a = value.if_array()) {
    std::string out;
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i > 0) out += ',';
      out += show_value((*a)[i]);
    }
    return out;
  }
  return to_json(value);
}

Run run_getvar(Session& s, const JsonValue& params) {
  const auto name = str_param(params, "name");
  if (!name) return std::unexpected(bad("getvar", "`name` is required"));
  auto value = sysvars::get(s, *name);
  if (!value) return std::unexpected(bad("getvar", "unknown variable `" + std::string(*name) + "`"));
  return JsonValue(JsonObject{{"name", ascii_uppercase(*name)}, {"value", std::move(*value)}});
}

Run run_setvar(Session& s, const JsonValue& params) {
  const auto name = str_param(params, "name");
  if (!name) return std::unexpected(bad("setvar", "`name` is required"));
  const JsonValue* value = params.find("value");
  // Only a missing key is refused here; an explicit null goes on to sysvars::set.
  if (value == nullptr) return std::unexpected(bad("setvar", "`value` is required"));
  if (auto ok = sysvars::set(s, *name, *value); !ok) return std::unexpected(ok.error());
  // Reached only after the store succeeded, so a refused value does not touch the session.
  s.touch();
  // Read back instead of copied from the parameters, so the reply shows what the store now holds,
  // or null if the lookup fails.
  JsonValue now = sysvars::get(s, *name).value_or(JsonValue(nullptr));
  return JsonValue(JsonObject{{"name", ascii_uppercase(*name)}, {"value", std::move(now)}});
}

Run run_sysvars(Session& s, const JsonValue& /*params*/) { return sysvars::list(s); }

namespace {

class SetvarM final : public Interactive {
 public:
  std::string name() const override { return "SETVAR"; }

  Prompt prompt(const Session& s) const override {
    Accept a;
    a.number = true;
    a.text = true;
    a.enter = true;
    // name_ marks the stage: while it is empty the prompt asks for a variable, afterwards for its
    // value.
    if (!name_) return Prompt::ask("Enter variable name", a).kw({"?"});
    Prompt p = Prompt::ask("Enter new value for " + *name_, a);
    if (const auto v = sysvars::get(s, *name_)) p = std::move(p).with_default(show_value(*v));
    return p;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Enter ends either stage without storing, so accepting the default shown leaves the variable
    // as it is.
    if (in.is<Input::Enter>()) return Step::Done;
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (!name_) {
      if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "?") {
        list(s);
        return Step::Done;
      }
      const auto* t = in.as<Input::Text>();
      if (t == nullptr) return Step::Continue;
      std::string name = ascii_uppercase(trim_white_space(t->text));
      const auto value = sysvars::get(s, name);
      if (!value) {
        s.echo("Unknown variable " + name + ". Type SETVAR ? to list variables.");
        return Step::Done;
      }
      if (sysvars::is_read_only(name)) {
        s.echo(name + " = " + show_value(*value) + " (read only)");
        return Step::Done;
      }
      name_ = std::move(name);
      return Step::Continue;
    }
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    // The typed text is passed on as a JSON string whatever the variable holds; sysvars::set
    // decides if it fits. After a refusal name_ stays set, so the same variable is asked for
    // again.
    if (auto ok = sysvars::set(s, *name_, JsonValue(t->text)); !ok) {
      s.echo(ok.error().display());
      return Step::Continue;
    }
    s.touch();
    return Step::Done;
  }

 private:
  static void list(Session& s) {
    const JsonValue all = sysvars::list(s);
    const JsonObject* o = all.if_object();
    if (o == nullptr) return;
    for (const JsonMember& m : *o) {
      std::string line = m.key;
      // The size test keeps resize from cutting names longer than 12.
      if (line.size() < 12) line.resize(12, ' ');
      s.echo(line + " " + show_value(m.value));
    }
  }

  std::optional<std::string> name_;
};

}  // namespace

MachinePtr make_setvar(const Session& /*s*/) { return std::make_unique<SetvarM>(); }

}  // namespace kavrel::commands::settings
