// The interactive HATCHEDIT: asks for hatches and an option, gathers the
// answers into one option object and hands it to run_hatchedit once.
//
// Call flow: no hatches ─► selection ─► step 0 (option) ─► step 1 | 2 ─► 3 ─► 4
//            | 5 | 6 ─► 7 | 8 ─► apply (run_hatchedit, then Done)
#include <cmath>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/library.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::hatch::edit {

namespace {

// Turns a short dialogue into one hatch edit: an input either moves step_ to another question,
// repeats the current one, or ends the command, through apply when there is something to send.
// While handles_ is empty, prompt and input ignore step_ and deal only with the selection.
// Properties alone gathers answers across steps, in params_ from step 2 to step 4; the other
// options build their JSON object on the spot. Prompt defaults come from the first hatch found,
// but the edit is sent for all of handles_.
JsonArray hex_array(std::span<const doc::Handle> hs) {
  JsonArray a;
  for (doc::Handle h : hs) a.emplace_back(h.hex());
  return a;
}

// No step writes to the drawing before apply, so ending at an earlier question leaves the hatches
// as they were. prompt and input both switch on step_ and must agree on what each number asks.
class HatchEditM final : public Interactive {
 public:
  explicit HatchEditM(std::vector<doc::Handle> handles) : handles_(std::move(handles)) {}

  std::string name() const override { return "HATCHEDIT"; }

  Prompt prompt(const Session& s) const override {
    if (handles_.empty()) return Prompt::ask("Select hatch object", {.point = true, .select = true, .enter = true});
    // Null without a drawing or when no handle resolves to a hatch, so each default taken from it
    // needs a fallback.
    const doc::Hatch* first = first_hatch(s);
    switch (step_) {
      case 1: {
        const std::uint8_t st = first != nullptr ? first->style : 0;
        // Style 1 shows Outer and 2 shows Ignore; 0 and any other value show Normal.
        return Prompt::ask("Island detection style", {.text = true, .enter = true})
            .kw({"Ignore", "Outer", "Normal"})
            .with_default(st == 1 ? "Outer" : st == 2 ? "Ignore" : "Normal");
      }
      case 2:
        return Prompt::ask("Enter a pattern name", {.text = true, .enter = true})
            .with_default(first != nullptr ? first->pattern : "");
      case 3:
        return Prompt::ask("Specify a scale for the hatch pattern", {.number = true, .text = true, .enter = true})
            .with_default(fmt::format("{:.4f}", first != nullptr ? first->scale : 1.0));
      case 4:
        // The stored angle is in radians and is shown in whole degrees: 0.7854 appears as 45.
        return Prompt::ask("Specify an angle for the hatch pattern", {.number = true, .text = true, .enter = true})
            .with_default(fmt::format("{:.0f}", first != nullptr ? first->angle * kDegreesPerRadian : 0.0));
      case 5:
        return Prompt::ask("Specify the pattern origin", {.point = true, .text = true, .enter = true})
            .kw({"Bottom left", "bottom Right", "Top left", "top riGht", "Center", "Use current"})
            .with_default("Use current");
      case 6:
        return Prompt::ask("Type of boundary object", {.text = true, .enter = true}).kw({"Polyline"}).with_default(
            "Polyline");
      case 7:
        return Prompt::ask("Associate the hatch with the new boundary?", {.text = true, .enter = true})
            .kw({"Yes", "No"})
            .with_default("No");
      case 8:
        return Prompt::ask("Select boundary objects (Enter finds them)", {.point = true, .select = true, .enter = true});
      default:
        return Prompt::ask("Enter a hatch option", {.text = true, .enter = true})
            .kw({"Disassociate", "Style", "Properties", "recreate Boundary", "ASsociate", "separate Hatches", "Origin"});
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (handles_.empty()) return pick(s, in);
    // Typed text and keywords become one trimmed string, so both pass through the same
    // comparisons. It stays unset for Enter, points and selections, and an unset optional equals
    // none of the words.
    std::optional<std::string> answer;
    if (const auto* t = in.as<Input::Text>()) answer = std::string(trim_white_space(t->text));
    if (const auto* k = in.as<Input::Keyword>()) answer = std::string(trim_white_space(k->word));
    const bool enter = in.is<Input::Enter>();
    switch (step_) {
      case 0:
        if (enter) return Step::Done;
        // Comparisons are exact, capitals included, so these words must stay identical to the
        // keyword list in prompt.
        if (answer == "Disassociate") return apply(s, JsonObject{{"associative", false}});
        if (answer == "Style") return go(1);
        if (answer == "Properties") return go(2);
        if (answer == "recreate Boundary") return go(6);
        if (answer == "ASsociate") return go(8);
        if (answer == "separate Hatches") return apply(s, JsonObject{{"separate", true}});
        if (answer == "Origin") return go(5);
        s.echo("Choose one of the options.");
        return Step::Continue;
      case 1:
        if (enter) return Step::Done;
        if (answer) {
          if (auto st = island_style(*answer)) {
            // Indexed by the code from island_style, so the order must remain 0 normal, 1 outer, 2
            // ignore.
            static constexpr std::string_view kWords[] = {"normal", "outer", "ignore"};
            return apply(s, JsonObject{{"style", kWords[*st]}});
          }
        }
        return Step::Continue;
      case 2:
        // Enter or blank text leaves "pattern" out of params_, so the default taken from the first
        // hatch is not sent for the others.
        if (!answer || answer->empty()) return go(3);
        {
          const std::string name = ascii_uppercase(*answer);
          // A name must be in the built-in library or the user list; otherwise step 2 is asked
          // again and params_ is untouched.
          if (doc::library::pattern(name) == nullptr && !patfile::user_pattern(name)) {
            s.echo("Unknown pattern " + name + ".");
            return Step::Continue;
          }
          params_.set("pattern", JsonValue(name));
        }
        return go(3);
      case 3:
        if (!answer) return go(4);
        // Unreadable, non-finite, zero or negative scales repeat the question, while 0.5 is stored
        // and leads on to the angle.
        if (auto v = units::parse_distance(*answer); v && std::isfinite(*v) && *v > 0) {
          params_.set("scale", JsonValue(*v));
          return go(4);
        }
        return Step::Continue;
      case 4: {
        if (!answer) return apply(s, params_);
        const AngleSettings a = s.drawing() != nullptr ? AngleSettings::from_header(*s.drawing()->header)
                                                        : AngleSettings{};
        const auto parsed = units::parse_units(*answer, a.aunits);
        if (parsed.kind == units::ParsedAngle::Kind::None || !std::isfinite(parsed.radians)) return Step::Continue;
        // Clockwise drawings flip the sign, and the option is sent in degrees: with degree units,
        // typing 30 sends 30, or -30 when clockwise.
        const double r = a.clockwise ? -parsed.radians : parsed.radians;
        params_.set("angle", JsonValue(r * kDegreesPerRadian));
        return apply(s, params_);
      }
      case 5: {
        if (enter) return Step::Done;
        if (const auto* p = in.as<Input::Point>()) {
          JsonArray pt;
          pt.emplace_back(p->p.x);
          pt.emplace_back(p->p.y);
          // The picked point travels with mode "current", because the other modes derive the
          // origin from the box of the loops.
          return apply(s, JsonObject{{"origin", JsonValue(std::move(pt))}, {"originMode", "current"}});
        }
        if (answer == "Use current") return Step::Done;
        // Pairs each prompt word with the originMode value to send; "Use current" is absent
        // because it ends the command without an edit.
        static constexpr std::pair<std::string_view, std::string_view> kModes[] = {
            {"Bottom left", "bottomLeft"}, {"bottom Right", "bottomRight"}, {"Top left", "topLeft"},
            {"top riGht", "topRight"},     {"Center", "center"}};
        for (const auto& [word, mode] : kModes) {
          if (answer == word) return apply(s, JsonObject{{"originMode", mode}});
        }
        return Step::Continue;
      }
      case 6:
        // Polyline is the only type offered, so the answer is not examined.
        return go(7);
      case 7:
        // Only an exact "Yes" associates; Enter and any other answer count as No, in line with the
        // prompt's default.
        return apply(s, JsonObject{{"recreate", "polyline"}, {"associate", answer == "Yes"}});
      case 8:
        if (const auto* sel = in.as<Input::Selection>()) {
          return apply(s, JsonObject{{"associative", true}, {"boundary", JsonValue(hex_array(sel->handles))}});
        }
        // Enter sends no "boundary" key, which sets this request apart from the one carrying
        // picked objects.
        if (enter) return apply(s, JsonObject{{"associative", true}});
        return Step::Continue;
      default:
        return Step::Continue;
    }
  }

 private:
  std::expected<Step, EngineError> go(int step) {
    step_ = step;
    return Step::Continue;
  }

  // Skips handles that no longer resolve or are not hatches, so one stale handle does not hide the
  // defaults of the rest.
  const doc::Hatch* first_hatch(const Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return nullptr;
    for (doc::Handle h : handles_) {
      const doc::EntityRef e = d->entity(h);
      if (const doc::Hatch* x = e ? e->kind.get_if<doc::Hatch>() : nullptr) return x;
    }
    return nullptr;
  }

  std::expected<Step, EngineError> pick(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* sel = in.as<Input::Selection>();
    if (sel == nullptr) return Step::Continue;
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    // Keeps only the hatches of the selection. If none remain, handles_ stays empty and the
    // selection prompt comes back.
    handles_ = hatches(*s.drawing(), sel->handles);
    if (handles_.empty()) s.echo("No hatch selected.");
    return Step::Continue;
  }

  // Runs the edit once with the gathered options; the command ends either way.
  std::expected<Step, EngineError> apply(Session& s, JsonObject options) {
    // Added here so that no caller of apply has to supply the targets; options is a copy, so
    // params_ itself is not changed.
    options.set("handles", JsonValue(hex_array(handles_)));
    auto r = run_hatchedit(s, JsonValue(std::move(options)));
    if (!r) {
      // A failed edit is reported as text and still ends the command normally, so the user does
      // not return to the last question.
      s.echo(r.error().display());
      return Step::Done;
    }
    const JsonValue* made = r->find("handles");
    if (made != nullptr && made->if_array() != nullptr && !made->if_array()->empty()) {
      s.echo(std::to_string(made->if_array()->size()) + " object(s) created.");
    }
    return Step::Done;
  }

  std::vector<doc::Handle> handles_;
  // Holds only the properties the user actually answered; skipped ones have no key.
  JsonObject params_;
  int step_ = 0;
};

}  // namespace

// Hatches already selected skip the selection prompt. With no drawing, or no hatch in the
// selection, the machine starts with an empty list and asks.
MachinePtr make_machine(const Session& s) {
  std::vector<doc::Handle> hs;
  if (s.drawing() != nullptr) hs = hatches(*s.drawing(), s.selection());
  return std::make_unique<HatchEditM>(std::move(hs));
}

}  // namespace kavrel::commands::hatch::edit
