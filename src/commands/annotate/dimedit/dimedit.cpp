// DIMEDIT: dimension texts sent home, replaced or rotated, and the extension
// lines of linear and aligned dimensions obliqued.
//
// Call flow of DimEditM:
//   mode ─► (New: text | Rotate: angle) ─► select ─► (Oblique: angle) ─► run
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "commands/select_feed.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::dimedit {

namespace {

// Changes the text, text rotation or obliquing of dimensions, from parameters or through a
// dialogue. run_dimedit() checks the mode and angle, builds one callback for the mode and lets
// edit_dims() apply it to all targets. DimEditM gathers mode, value and dimensions, then calls
// run_dimedit() with the same kind of parameters. Angles are radians inside and degrees in the
// parameters, so each crossing between the two converts.
constexpr double kTwoPi = 6.283185307179586;

// Brings an angle into the range from 0 up to, but not including, a full turn; NaN and infinity
// become 0.
double turn(double a) {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTwoPi);
  // fmod keeps the sign of its input, so -90 degrees (-1.5708) needs a full turn added and becomes
  // 4.7124.
  if (r < 0) r += kTwoPi;
  // For a tiny negative angle such as -1e-20 the addition rounds to exactly kTwoPi, which has to
  // become 0 to stay in range.
  return r < kTwoPi ? r : 0;
}

bool linear_or_aligned(const doc::Dimension& d) {
  return std::holds_alternative<doc::DimKind::Linear>(d.kind.v) ||
         std::holds_alternative<doc::DimKind::Aligned>(d.kind.v);
}

}  // namespace

// All parameters are checked before edit_dims() runs, so a refused call changes nothing.
Run run_dimedit(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimedit";
  const auto dims = annotate::target_dims(s, params, id, "select dimensions");
  if (!dims) return std::unexpected(dims.error());
  const auto mode_text = commands::str_param(params, "mode");
  const std::string mode = mode_text ? ascii_lowercase(*mode_text) : std::string("home");
  std::optional<double> angle;
  if (const JsonValue* a = params.find("angle"); a != nullptr && !a->is_null()) {
    const auto v = a->is_number() ? a->as_f64() : std::nullopt;
    // Checked for every mode, so a malformed `angle` fails even where the mode does not use it.
    // Null counts as absent.
    if (!v || !std::isfinite(*v)) return std::unexpected(commands::bad(id, "`angle` must be a number (degrees)"));
    angle = *v * annotate::kDeg;
  }
  Change change;
  if (mode == "new") {
    const auto t = commands::str_param(params, "text");
    std::string text = t ? std::string(*t) : std::string();
    // A lone `<>`, with or without blanks around it, is stored as empty text, just like a missing
    // `text`. Something like `<> mm` is kept as typed.
    if (trim_white_space(text) == "<>") text.clear();
    change = [text](doc::Dimension& d) {
      d.text = text;
      return true;
    };
  } else if (mode == "home") {
    change = [](doc::Dimension& d) {
      // Three settings can move or turn the text away from home: a user position, a rotation and a
      // justification override. All of them are reset.
      d.user_text_pos = false;
      d.text_rotation = 0;
      d.overrides.erase("textJust");
      return true;
    };
  } else if (mode == "rotate") {
    if (!angle) return std::unexpected(commands::bad(id, "`angle` (degrees) is required"));
    const double r = turn(*angle);
    change = [r](doc::Dimension& d) {
      d.text_rotation = r;
      return true;
    };
  } else if (mode == "oblique") {
    // Unlike `rotate`, a missing angle is valid here: it clears the stored obliquing. An angle of
    // 450 degrees is stored as 90.
    const std::optional<double> r = angle ? std::optional<double>(turn(*angle)) : std::nullopt;
    change = [r](doc::Dimension& d) {
      // Dimensions of other kinds are passed over and not counted, so a mixed selection works.
      if (!linear_or_aligned(d)) return false;
      d.marks.oblique = r;
      return true;
    };
  } else {
    return std::unexpected(commands::bad(id, "unknown mode `" + mode + "` (home, new, rotate, oblique)"));
  }
  auto n = edit_dims(s, *dims, change);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"changed", *n}});
}

Run run_dimedit_oblique(Session& s, const JsonValue& params) {
  if (const JsonObject* o = params.if_object()) {
    JsonObject copy = *o;
    // Overwrites any `mode` the caller gave; the copy is needed because params is const.
    copy.set("mode", "oblique");
    return run_dimedit(s, JsonValue(std::move(copy)));
  }
  return run_dimedit(s, params);
}

namespace {

// Mode_ selects the question and phase_ overrides it while a selection is open. New and Rotate ask
// for their value before selecting, Oblique after it, and Home needs none. prompt() and input()
// must agree on this.
class DimEditM final : public Interactive {
 public:
  enum class Mode : std::uint8_t { Home = 0, New = 1, Rotate = 2, Oblique = 3, Unset = 255 };

  explicit DimEditM(Mode mode) : mode_(mode) {}

  std::string name() const override { return "DIMEDIT"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // When the command starts as Oblique the mode question is skipped and selection comes first.
    if (mode_ == Mode::Oblique) return select(s);
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (phase_) return phase_->prompt();
    Accept a;
    a.text = true;
    a.enter = true;
    switch (mode_) {
      case Mode::Unset:
        return Prompt::ask("Enter type of dimension editing", a)
            .kw({"Home", "New", "Rotate", "Oblique"})
            .with_default("Home");
      case Mode::New:
        return Prompt::ask("Enter new dimension text", a).with_default("<>");
      case Mode::Rotate:
        a.number = true;
        return Prompt::ask("Specify angle for dimension text", a);
      case Mode::Oblique:
        a.number = true;
        return Prompt::ask("Enter obliquing angle (press ENTER for none)", a);
      case Mode::Home:
        break;
    }
    return phase_ ? phase_->prompt() : SelectPhase{}.prompt();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (phase_) {
      Selected picked = feed_select(*phase_, s, in, /*nothing=*/Step::Done);
      if (picked.answer) return *picked.answer;
      phase_.reset();
      return after_selection(s, picked.handles);
    }
    const auto* t = in.as<Input::Text>();
    switch (mode_) {
      case Mode::Unset:
        if (const auto* k = in.as<Input::Keyword>()) {
          if (k->word == "New") {
            // These two modes still need a value, so the next prompt asks for it; Oblique and Home
            // go directly to the selection.
            mode_ = Mode::New;
            return Step::Continue;
          }
          if (k->word == "Rotate") {
            mode_ = Mode::Rotate;
            return Step::Continue;
          }
          mode_ = k->word == "Oblique" ? Mode::Oblique : Mode::Home;
          return select(s);
        }
        if (in.is<Input::Enter>()) {
          mode_ = Mode::Home;
          return select(s);
        }
        if (t != nullptr) s.echo("Invalid option keyword.");
        return Step::Continue;
      case Mode::New:
        if (in.is<Input::Enter>()) {
          text_ = std::string();
          return select(s);
        }
        if (t == nullptr) return Step::Continue;
        // Stored as typed; run_dimedit() handles the `<>` form.
        text_ = t->text;
        return select(s);
      case Mode::Rotate:
        if (in.is<Input::Enter>()) return Step::Cancelled;
        if (t == nullptr) return Step::Continue;
        // After text that is not an angle the same question is asked again, with read_angle()
        // having told the user why.
        if (auto a = read_angle(s, t->text)) {
          angle_ = *a;
          return select(s);
        }
        return Step::Continue;
      case Mode::Oblique:
        if (chosen_.empty()) return in.is<Input::Enter>() ? Step::Cancelled : Step::Continue;
        // Enter passes no angle, which removes the obliquing from the chosen dimensions.
        if (in.is<Input::Enter>()) return run(s, chosen_, std::nullopt);
        if (t == nullptr) return Step::Continue;
        if (auto a = read_angle(s, t->text)) return run(s, chosen_, *a);
        return Step::Continue;
      case Mode::Home:
        break;
    }
    return in.is<Input::Enter>() ? Step::Cancelled : Step::Continue;
  }

 private:
  static std::optional<double> read_angle(Session& s, std::string_view text) {
    const auto a = s.angle_settings().direction(text);
    if (!a) s.echo("Requires a valid angle.");
    return a;
  }

  // With the pickfirst setting on, objects selected beforehand are used at once and no selection
  // is asked for. Otherwise phase_ opens, and input() continues from there to after_selection().
  std::expected<Step, EngineError> select(Session& s) {
    const std::vector<doc::Handle> chosen = s.selection();
    if (!chosen.empty() && pickfirst(s)) {
      s.remember_selection(chosen);
      return after_selection(s, chosen);
    }
    phase_.emplace();
    return Step::Continue;
  }

  std::expected<Step, EngineError> after_selection(Session& s, const std::vector<doc::Handle>& handles) {
    std::vector<doc::Handle> dims = annotate::dims_of(s, handles);
    if (dims.empty()) {
      s.echo("No dimensions selected.");
      return Step::Done;
    }
    // Oblique has no angle yet, so the dimensions are kept and input() asks for it. The other
    // modes have all they need and run now.
    if (mode_ == Mode::Oblique) {
      chosen_ = std::move(dims);
      return Step::Continue;
    }
    return run(s, dims, angle_);
  }

  std::expected<Step, EngineError> run(Session& s, const std::vector<doc::Handle>& handles,
                                       std::optional<double> angle) {
    JsonObject p;
    p.set("handles", handles_json(handles));
    switch (mode_) {
      case Mode::Home:
      case Mode::Unset:
        p.set("mode", "home");
        break;
      case Mode::New:
        p.set("mode", "new");
        p.set("text", text_.value_or(std::string()));
        break;
      case Mode::Rotate:
        p.set("mode", "rotate");
        // Converted because the angle read from the user is in radians, while run_dimedit()
        // expects degrees.
        p.set("angle", angle ? JsonValue(*angle * kToDegrees) : JsonValue(nullptr));
        break;
      case Mode::Oblique:
        p.set("mode", "oblique");
        p.set("angle", angle ? JsonValue(*angle * kToDegrees) : JsonValue(nullptr));
        break;
    }
    auto out = run_dimedit(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    const JsonValue* n = out->find("changed");
    s.echo(std::to_string(n != nullptr ? n->as_u64().value_or(0) : 0) + " dimension(s) changed.");
    // Reached after success only; an error returns earlier and leaves the selection as it was.
    s.set_selection({});
    return Step::Done;
  }

  Mode mode_;
  // Set by Rotate before the selection. Oblique passes its angle directly to run().
  std::optional<double> angle_;
  // Filled for Oblique only, between the selection and the angle.
  std::vector<doc::Handle> chosen_;
  std::optional<std::string> text_;
  std::optional<SelectPhase> phase_;
};

}  // namespace

MachinePtr make_dimedit(const Session&) { return std::make_unique<DimEditM>(DimEditM::Mode::Unset); }
MachinePtr make_dimedit_oblique(const Session&) { return std::make_unique<DimEditM>(DimEditM::Mode::Oblique); }

}  // namespace kavrel::commands::dimedit
