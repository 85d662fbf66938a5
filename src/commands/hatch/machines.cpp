// The interactive HATCH, GRADIENT and BOUNDARY commands.
//
// Call flow of HatchM:
//   begin (echo the settings) ─► { prompt ─► input }*
//   input: point ─► loops_at ─► one group | selection ─► loops_from_handles
//          keyword ─► option prompt ─► header variable written at once
//          Enter ─► add_hatches (Done)
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/hatch/hatch.hpp"
#include "doc/library.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::hatch {

namespace {

// Gathers loop groups from picked points or selected objects and turns them into hatches in one
// add_hatches call on Enter; boundary picks create their polylines at once instead. An option
// keyword sets pending_, and the next input is taken as its answer, whatever kind it is. Accepted
// answers go both to settings_, which the preview and the final hatches use, and to the drawing's
// header. The choice between points and objects lives in the session, so begin must run before the
// first prompt to load it.
enum class Pending : std::uint8_t { None, Pattern, Scale, Angle, Origin };

// Fails when the session gives no drawing to write to; callers pass that error on, which ends
// their step.
[[nodiscard]] std::expected<void, EngineError> set_header(Session& s, std::string_view name, doc::HVal value) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set(name, std::move(value));
  return {};
}

// Clamps before narrowing from 64 bits, so a huge header value such as 5000000000 becomes 1000
// instead of overflowing int. Without a drawing the result is 0.
int header_small(const Session& s, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(d->header->i64(name, 0), -1000, 1000));
}

// settings_ is a snapshot taken when the machine is made. Option changes apply to all groups still
// waiting, since hatches are built from settings_ only on Enter.
class HatchM final : public Interactive {
 public:
  HatchM(HatchSettings settings, bool gradient) : settings_(std::move(settings)), gradient_(gradient) {}

  std::string name() const override { return gradient_ ? "GRADIENT" : "HATCH"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    // Restores the picking mode last chosen through a keyword, possibly in an earlier run of the
    // command.
    objects_ = s.hatch_picks_objects;
    s.echo(fmt::format("Current pattern: {}  Scale: {:.4f}  Angle: {:.0f}", settings_.pattern, settings_.scale,
                       settings_.angle * kDegreesPerRadian));
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    switch (pending_) {
      case Pending::Pattern:
        return Prompt::ask("Enter a pattern name", {.text = true, .enter = true}).with_default(settings_.pattern);
      case Pending::Scale:
        return Prompt::ask("Specify a scale for the hatch pattern", {.number = true, .text = true, .enter = true})
            .with_default(fmt::format("{:.4f}", settings_.scale));
      case Pending::Angle: {
        // settings_.angle has the clockwise sign already removed, so it is put back for display.
        // With clockwise angles, a typed 45 is stored as -45 degrees and shown as 45 again.
        const double shown = s.angle_settings().clockwise ? -settings_.angle : settings_.angle;
        return Prompt::ask("Specify an angle for the hatch pattern", {.number = true, .text = true, .enter = true})
            .with_default(units::format_angle(header_small(s, "AUNITS"), header_small(s, "AUPREC"), shown));
      }
      case Pending::Origin:
        return Prompt::ask("Specify the pattern origin", {.point = true, .text = true, .enter = true})
            .kw({"Bottom left", "bottom Right", "Top left", "top riGht", "Center", "Use current"})
            .with_default("Use current");
      case Pending::None:
        break;
    }
    if (objects_) {
      // This list has no Pattern keyword, but seTtings leads to the same pattern question.
      return Prompt::ask("Select objects", {.point = true, .select = true, .enter = true})
          .kw({"picK internal point", "Undo", "seTtings", "sCale", "Angle", "Origin", "sEparate"});
    }
    return Prompt::ask("Pick internal point", {.point = true, .enter = true})
        .kw({"Select objects", "Undo", "seTtings", "Pattern", "sCale", "Angle", "Origin", "sEparate"});
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Cleared before the answer is handled, so each question gets one attempt: a rejected value
    // returns to the main prompt with the setting unchanged.
    const Pending pending = std::exchange(pending_, Pending::None);
    if (pending != Pending::None) return answer(s, pending, in);
    if (const auto* p = in.as<Input::Point>()) {
      // Object mode ignores bare points; without this check they would start boundary detection.
      if (objects_) return Step::Continue;
      auto loops = loops_at(s, p->p);
      if (!loops) {
        // A failed pick is only reported, and the groups gathered so far stay.
        s.echo(loops.error().display());
        return Step::Continue;
      }
      s.echo("Analyzing the selected data... " + std::to_string(loops->size()) + " loop(s)");
      // The outer loop and its islands stay together as one group, which is what lets the islands
      // remain holes in that area.
      groups_.push_back(std::move(*loops));
      return Step::Continue;
    }
    if (const auto* sel = in.as<Input::Selection>()) {
      auto loops = loops_from_handles(s, sel->handles);
      if (!loops) {
        s.echo(loops.error().display());
        return Step::Continue;
      }
      s.echo(std::to_string(sel->handles.size()) + " found");
      if (settings_.separate) {
        for (doc::HatchLoop& l : *loops) {
          // loops_from_handles marks only the first loop as outer, so each loop that becomes its
          // own group must be marked here. Three circles give three groups with separate on, or
          // one group of three loops with it off. The split happens at selection time, so
          // switching separate later does not regroup earlier selections.
          l.outer = true;
          groups_.push_back(Loops{std::move(l)});
        }
      } else {
        groups_.push_back(std::move(*loops));
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      auto groups = std::exchange(groups_, {});
      // Enter with nothing gathered ends the command without touching the drawing.
      if (groups.empty()) return Step::Done;
      auto made = add_hatches(s, settings_, std::move(groups));
      if (!made) return std::unexpected(made.error());
      return Step::Done;
    }
    if (const auto* kw = in.as<Input::Keyword>()) return keyword(s, kw->word);
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& /*s*/, Vec2 /*cursor*/) const override {
    if (groups_.empty()) return {};
    Loops all;
    // Copies the loops, because groups_ is still needed for the real creation. All groups are
    // shown as a single hatch, even when separate is on.
    for (const Loops& g : groups_) all.insert(all.end(), g.begin(), g.end());
    return {doc::EntityKind(settings_.hatch(std::move(all)))};
  }

 private:
  std::expected<Step, EngineError> keyword(Session& s, std::string_view w) {
    if (w == "Undo") {
      // Drops every gathered group, not just the latest; option changes are kept.
      groups_.clear();
    } else if (w == "sCale") {
      pending_ = Pending::Scale;
    } else if (w == "Angle") {
      pending_ = Pending::Angle;
    } else if (w == "Origin") {
      pending_ = Pending::Origin;
    } else if (w == "Pattern" || w == "seTtings") {
      pending_ = Pending::Pattern;
    } else if (w == "sEparate") {
      // Flips the setting without a further question and saves it as 1 or 0.
      settings_.separate = !settings_.separate;
      if (auto ok = set_header(s, "HPSEPARATE", doc::HVal::from_int(settings_.separate ? 1 : 0)); !ok) {
        return std::unexpected(ok.error());
      }
      s.echo(settings_.separate ? "Separate hatches: on" : "Separate hatches: off");
    } else if (w == "Select objects") {
      objects_ = true;
      // Kept in the session as well, so the next machine's begin starts in the same mode.
      s.hatch_picks_objects = true;
    } else if (w == "picK internal point") {
      objects_ = false;
      s.hatch_picks_objects = false;
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> answer(Session& s, Pending pending, const Input& in) {
    std::optional<std::string> text;
    if (const auto* t = in.as<Input::Text>()) text = t->text;
    if (const auto* k = in.as<Input::Keyword>()) text = k->word;
    // A point has no text, so it must be handled before the check for missing text below.
    if (pending == Pending::Origin) {
      if (const auto* p = in.as<Input::Point>()) {
        if (std::isfinite(p->p.x) && std::isfinite(p->p.y)) {
          settings_.origin = p->p;
          if (auto ok = set_header(s, "HPORIGIN", doc::HVal::from_point({p->p.x, p->p.y, 0})); !ok) {
            return std::unexpected(ok.error());
          }
        }
        // Mode 0 makes the explicit origin count; a mode left from before would place the origin
        // by the box of the loops instead.
        settings_.origin_mode = 0;
        if (auto ok = set_header(s, "HPORIGINMODE", doc::HVal::from_int(0)); !ok) return std::unexpected(ok.error());
        return Step::Continue;
      }
    }
    // Enter carries no text, so the current setting stands and the main prompt returns.
    if (!text) return Step::Continue;
    switch (pending) {
      case Pending::Pattern:
        return pattern(s, *text);
      case Pending::Scale: {
        const auto v = units::parse_distance(trim_white_space(*text));
        // Zero, negative, non-finite or unreadable scales are dropped silently, leaving both
        // settings_ and the header as they were.
        if (v && std::isfinite(*v) && *v > 0) {
          settings_.scale = *v;
          if (auto ok = set_header(s, "HPSCALE", doc::HVal::from_real(*v)); !ok) return std::unexpected(ok.error());
        }
        return Step::Continue;
      }
      case Pending::Angle: {
        const AngleSettings a = s.angle_settings();
        const auto parsed = units::parse_units(trim_white_space(*text), a.aunits);
        if (parsed.kind == units::ParsedAngle::Kind::None || !std::isfinite(parsed.radians)) return Step::Continue;
        // Stored in radians with the clockwise sign removed, the same form that goes into HPANG.
        settings_.angle = a.clockwise ? -parsed.radians : parsed.radians;
        if (auto ok = set_header(s, "HPANG", doc::HVal::from_real(settings_.angle)); !ok) {
          return std::unexpected(ok.error());
        }
        return Step::Continue;
      }
      case Pending::Origin: {
        // The codes follow OriginMode, not the order of the prompt: "top riGht" is 3 and "Top
        // left" is 4. Words not listed here, "Use current" among them, leave 0.
        std::uint8_t mode = 0;
        if (*text == "Center") mode = 5;
        if (*text == "Top left") mode = 4;
        if (*text == "top riGht") mode = 3;
        if (*text == "Bottom left") mode = 1;
        if (*text == "bottom Right") mode = 2;
        settings_.origin_mode = mode;
        if (auto ok = set_header(s, "HPORIGINMODE", doc::HVal::from_int(mode)); !ok) return std::unexpected(ok.error());
        return Step::Continue;
      }
      case Pending::None:
        break;
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> pattern(Session& s, std::string_view typed) {
    const std::string_view t = trim_white_space(typed);
    std::string name;
    // An unset result means the text names no file and is itself the pattern name. An empty string
    // means a file was named but gives no pattern to use, so the current one stays.
    if (auto from_file = patfile::typed_file(s, t)) {
      if (from_file->empty()) return Step::Continue;
      name = ascii_uppercase(*from_file);
    } else {
      name = ascii_uppercase(t);
    }
    // Checked before anything is stored, so HPNAME only receives a name found in the library or
    // the user list.
    if (doc::library::pattern(name) == nullptr && !patfile::user_pattern(name)) {
      const auto all = patfile::names();
      std::string list;
      for (std::size_t i = 0; i < all.size(); ++i) list += (i > 0 ? ", " : "") + all[i];
      s.echo("Unknown pattern " + name + ". Available: " + list);
      return Step::Continue;
    }
    settings_.pattern = name;
    if (auto ok = set_header(s, "HPNAME", doc::HVal::from_str(name)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  HatchSettings settings_;
  std::vector<Loops> groups_;
  bool gradient_ = false;
  bool objects_ = false;
  Pending pending_ = Pending::None;
};

// Holds no state between picks: each successful point adds polylines immediately, so Enter only
// ends the command and a failed pick leaves earlier results in place.
class BoundaryM final : public Interactive {
 public:
  std::string name() const override { return "BOUNDARY"; }
  Prompt prompt(const Session& /*s*/) const override {
    return Prompt::ask("Pick internal point", {.point = true, .enter = true});
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* p = in.as<Input::Point>();
    if (p == nullptr) return Step::Continue;
    auto made = boundary_at(s, p->p);
    if (!made) {
      s.echo(made.error().display());
      return Step::Continue;
    }
    s.echo("BOUNDARY created " + std::to_string(made->size()) + " polyline(s)");
    return Step::Continue;
  }
};

}  // namespace

MachinePtr make_hatch_machine(const Session& s) {
  // Null parameters supply no overrides, so the settings come from the header and the defaults.
  // The gradient flag is passed twice, once to shape the settings and once to choose the command
  // name.
  return std::make_unique<HatchM>(HatchSettings::from(s, JsonValue(nullptr), /*gradient=*/false), false);
}

MachinePtr make_gradient_machine(const Session& s) {
  return std::make_unique<HatchM>(HatchSettings::from(s, JsonValue(nullptr), /*gradient=*/true), true);
}

MachinePtr make_boundary_machine(const Session& /*s*/) { return std::make_unique<BoundaryM>(); }

}  // namespace kavrel::commands::hatch
