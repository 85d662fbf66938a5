// ATTDISP: the drawing's attribute display mode, the ATTMODE header variable
// (0 off, 1 normal, 2 on), from JSON or from one keyword question.
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/attribs.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::attribs {

// Turns a typed word into a mode number, so " ON " gives 2, and an unknown word gives nothing for
// the caller to report. The JSON command and the typed one both pass through here and then through
// set_attmode, so they accept the same words. Reading goes the other way through attmode_of, which
// supplies the default shown in the prompt.
std::optional<std::int64_t> attmode(std::string_view text) {
  const std::string word = ascii_lowercase(trim_white_space(text));
  if (word == "n" || word == "normal") return 1;
  if (word == "on") return 2;
  if (word == "off") return 0;
  return std::nullopt;
}

// Only 0 and 2 pass through; a stored 7 reads as 1, and the header itself is not corrected.
std::int64_t attmode_of(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("ATTMODE");
  const std::optional<std::int64_t> mode = v != nullptr ? v->as_i64() : std::nullopt;
  return mode && (*mode == 0 || *mode == 2) ? *mode : 1;
}

// Stores the number as it is given; both callers in this file pass a result of attmode, so it is
// 0, 1 or 2.
Run set_attmode(Session& s, std::int64_t mode) {
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  (*w)->header.mut().set("ATTMODE", doc::HVal::from_int(mode));
  return JsonValue(JsonObject{{"attmode", JsonValue(mode)}});
}

Run run_attdisp(Session& s, const JsonValue& params) {
  if (const auto word = str_param(params, "mode")) {
    // An unknown word falls through to the same error as a missing `mode`.
    if (const auto mode = attmode(*word)) return set_attmode(s, *mode);
  }
  return std::unexpected(bad("attdisp", "`mode` (\"normal\", \"on\" or \"off\") is required"));
}

namespace {

class AttdispM final : public Interactive {
 public:
  std::string name() const override { return "ATTDISP"; }

  Prompt prompt(const Session& s) const override {
    Accept a;
    a.enter = true;
    const doc::Drawing* d = s.drawing();
    const std::int64_t mode = d != nullptr ? attmode_of(*d) : 1;
    return Prompt::ask("Enter attribute visibility setting", a)
        .kw({"Normal", "ON", "OFF"})
        .with_default(mode == 2 ? "ON" : (mode == 0 ? "OFF" : "Normal"));
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Enter keeps the current mode without writing, so an absent ATTMODE stays absent.
    if (in.is<Input::Enter>()) return Step::Done;
    // A view into `in`, valid until this call returns.
    std::string_view word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    else if (const auto* t = in.as<Input::Text>()) word = t->text;
    else return Step::Continue;
    // Case is ignored, so the keywords "Normal", "ON" and "OFF" match the lower-case words.
    const auto mode = attmode(word);
    if (!mode) return std::unexpected(EngineError::message("Invalid option keyword."));
    auto r = set_attmode(s, *mode);
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }
};

}  // namespace

MachinePtr make_attdisp_machine(const Session& /*s*/) { return std::make_unique<AttdispM>(); }

}  // namespace kavrel::commands::attribs
