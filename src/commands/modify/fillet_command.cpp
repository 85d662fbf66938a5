// FILLET and CHAMFER: the scripted forms and the one machine that serves
// both. Settings live in the drawing's header so that they travel with it;
// the machine keeps the drawing before each completed corner so that Undo
// steps back one corner at a time inside the command's single undo step.
//
// Call flow of FilletM:
//   begin (echo settings) ─► object prompt ─┬─ keyword ─► option / number prompt ─► object prompt
//                                           ├─ pick (polyline mode) ─► whole polyline ─► next
//                                           ├─ pick (no first object) ─► hold it
//                                           └─ pick (first held) ─► fillet_corner ─► next | echo refusal
//   next: Done, or back to the object prompt with Multiple.
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/finite_number.hpp"
#include "commands/modify/fillet.hpp"
#include "commands/modify/trim.hpp"
#include "commands/reshape/fillet.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/header.hpp"
#include "engine/curves.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::modify {

namespace {

using geom::Vec2;
using reshape::other;

// Pi / 180, for the scripted chamfer angle, which comes in degrees while ChamferCut holds radians.
constexpr double kDegToRad = 0.017453292519943295;

// The result keeps its key even when no object was added, for which the value is null.
JsonValue hex_or_null(const std::optional<doc::Handle>& h) {
  return h ? JsonValue(ascii_uppercase(h->hex())) : JsonValue(nullptr);
}

// "`h1`" style handle parameters: a hexadecimal text or a non-negative integer.
std::optional<doc::Handle> handle_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  return v != nullptr ? curves::handle_value(*v) : std::nullopt;
}

// Gives 0 without a drawing, so prompts can be built without a check of their own.
double setting(const Session& s, std::string_view name) {
  return s.drawing() != nullptr ? header_number(*s.drawing(), name) : 0.0;
}

// The two picked objects of a scripted call; a missing pick point is refused
// rather than read as the origin, which would decide silently which parts
// are kept.
std::expected<CornerRequest, EngineError> corner_params(std::string_view id, const JsonValue& p) {
  CornerRequest r;
  const auto h1 = handle_param(p, "h1");
  if (!h1) return std::unexpected(bad(id, "`h1` is required"));
  const auto h2 = handle_param(p, "h2");
  if (!h2) return std::unexpected(bad(id, "`h2` is required"));
  const auto p1 = point_param(p, "p1");
  if (!p1) return std::unexpected(bad(id, "`p1` is required"));
  const auto p2 = point_param(p, "p2");
  if (!p2) return std::unexpected(bad(id, "`p2` is required"));
  r.first = *h1;
  r.second = *h2;
  r.pick1 = *p1;
  r.pick2 = *p2;
  // A scripted call trims unless it says otherwise; the drawing's TRIMMODE is not consulted here.
  r.trim = bool_or(p, "trim", true);
  return r;
}

// Takes `handle` first and falls back to `h1`, so a caller may reuse the name from the two-object
// form.
std::expected<doc::Handle, EngineError> polyline_handle(std::string_view id, const JsonValue& p) {
  if (auto h = handle_param(p, "handle")) return *h;
  if (auto h = handle_param(p, "h1")) return *h;
  return std::unexpected(bad(id, "`handle` (polyline) is required"));
}

// Only a JSON true selects the polyline form; a number or a text under this key leaves the call in
// the two-object form.
bool polyline_form(const JsonValue& p) {
  const JsonValue* v = p.find("polyline");
  return v != nullptr && v->if_bool() != nullptr && *v->if_bool();
}

}  // namespace

// Runs either on a whole polyline, answering with the number of corners, or on two picked objects,
// answering with the new arc. A missing radius comes from FILLETRAD, and the header is read but
// not written.
std::expected<JsonValue, EngineError> run_fillet(Session& s, const JsonValue& p) {
  if (p.if_object() == nullptr) return std::unexpected(bad("fillet", "`h1` is required"));
  if (polyline_form(p)) {
    auto h = polyline_handle("fillet", p);
    if (!h) return std::unexpected(h.error());
    const double radius = finite_number(p, "radius").value_or(setting(s, "FILLETRAD"));
    auto n = reshape::fillet_polyline(s, *h, radius);
    if (!n) return std::unexpected(n.error());
    return JsonValue(JsonObject{{"filleted", JsonValue(static_cast<std::int64_t>(*n))}});
  }
  auto r = corner_params("fillet", p);
  if (!r) return std::unexpected(r.error());
  r->radius = f64_or(p, "radius", setting(s, "FILLETRAD"));
  auto made = fillet_corner(s, *r);
  if (!made) return std::unexpected(made.error());
  return JsonValue(JsonObject{{"arc", hex_or_null(*made)}});
}

std::expected<JsonValue, EngineError> run_chamfer(Session& s, const JsonValue& p) {
  if (p.if_object() == nullptr) return std::unexpected(bad("chamfer", "`h1` is required"));
  const JsonValue* length = p.find("length");
  const JsonValue* angle = p.find("angle");
  ChamferCut cut;
  // Either key alone selects the length form, and then both must be valid: an angle without a
  // length is refused rather than mixed with stored settings. Length 5 with angle 45 gives a cut
  // of 5 and about 0.7854 radians, while an angle of 180 is refused. The d1 and d2 keys are not
  // read in this case.
  if (length != nullptr || angle != nullptr) {
    const auto l = length != nullptr ? length->as_f64() : std::nullopt;
    const auto a = angle != nullptr ? angle->as_f64() : std::nullopt;
    const bool ok = l && a && std::isfinite(*l) && *l >= 0 && std::isfinite(*a) && *a >= 0 && *a < 180;
    if (!ok) return std::unexpected(bad("chamfer", "`length` (>= 0) and `angle` (degrees, 0 to 180) go together"));
    cut = ChamferCut::length_angle(*l, *a * kDegToRad);
  } else {
    const double d1 = finite_number(p, "d1").value_or(setting(s, "CHAMFERA"));
    // A missing d2 repeats d1, so d1 = 3 alone cuts 3 from both objects. CHAMMODE plays no part in
    // a scripted call: the keys given decide the form.
    cut = ChamferCut::distances_of(d1, finite_number(p, "d2").value_or(d1));
  }
  if (polyline_form(p)) {
    auto h = polyline_handle("chamfer", p);
    if (!h) return std::unexpected(h.error());
    auto n = chamfer_polyline(s, *h, cut);
    if (!n) return std::unexpected(n.error());
    return JsonValue(JsonObject{{"chamfered", JsonValue(static_cast<std::int64_t>(*n))}});
  }
  auto r = corner_params("chamfer", p);
  if (!r) return std::unexpected(r.error());
  r->chamfer = cut;
  auto made = fillet_corner(s, *r);
  if (!made) return std::unexpected(made.error());
  return JsonValue(JsonObject{{"line", hex_or_null(*made)}});
}

// [SECTION] The FILLET and CHAMFER machine

namespace {

// The question the machine is waiting on besides an object pick. At most one of the two prompt
// states is other than None, because keywords, which open them, are read only when both are None.
enum class OptionPrompt : std::uint8_t { None, TrimMode, TrimMethod, ChamferLength, ChamferAngle };
enum class NumberPrompt : std::uint8_t { None, First, Second };

// Header values may be anything, so one that is not finite is shown as 0.0000; 2.5 reads 2.5000.
std::string four(double v) { return fmt_fixed(std::isfinite(v) ? v : 0.0, 4); }

// Missing drawing, missing variable and a value that is no integer all read as 0, which for
// CHAMMODE means the two-distance form.
std::int64_t header_int(const Session& s, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  const doc::HVal* v = d != nullptr ? d->header->get(name) : nullptr;
  return v != nullptr ? v->as_i64().value_or(0) : 0;
}

// Formats in the drawing's own angle units. Both header values are clamped before the narrowing to
// int, so an AUPREC of 12 is treated as 8.
std::string angle_text(const Session& s, double radians) {
  return units::format_angle(static_cast<int>(std::clamp<std::int64_t>(header_int(s, "AUNITS"), 0, 4)),
                             static_cast<int>(std::clamp<std::int64_t>(header_int(s, "AUPREC"), 0, 8)),
                             std::isfinite(radians) ? radians : 0.0);
}

// Only a stored 0 counts as off; an absent or unreadable TRIMMODE shows Trim as the default.
bool trim_off_set(const Session& s) {
  const doc::Drawing* d = s.drawing();
  const doc::HVal* v = d != nullptr ? d->header->get("TRIMMODE") : nullptr;
  return v != nullptr && v->as_i64() == 0;
}

// Changes the setting in the active drawing at once, so prompt() and the next corner read the new
// value from the header; the machine keeps no copy.
std::expected<void, EngineError> write_header(Session& s, std::string_view name, doc::HVal value) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set(name, std::move(value));
  return {};
}

class FilletM final : public Interactive {
 public:
  explicit FilletM(bool chamfer) : chamfer_(chamfer) {}

  std::string name() const override { return chamfer_ ? "CHAMFER" : "FILLET"; }

  // Drops any earlier selection, since the command holds its own picks, and echoes the settings in
  // force. For CHAMFER the CHAMMODE value decides whether length and angle or the two distances
  // are shown.
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    s.set_selection({});
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    const std::string mode = trim_mode(s) ? "TRIM" : "NOTRIM";
    if (!chamfer_) {
      s.echo("Current settings: Mode = " + mode + ", Radius = " + four(setting(s, "FILLETRAD")));
    } else if (header_int(s, "CHAMMODE") == 1) {
      s.echo("(" + mode + " mode) Current chamfer Length = " + four(setting(s, "CHAMFERC")) +
             ", Angle = " + angle_text(s, setting(s, "CHAMFERD")));
    } else {
      s.echo("(" + mode + " mode) Current chamfer Dist1 = " + four(setting(s, "CHAMFERA")) +
             ", Dist2 = " + four(setting(s, "CHAMFERB")));
    }
    return Step::Continue;
  }

  // Tests the states in the same order as input() does: number, option, polyline, first object.
  // The two must stay in step, or an answer would be read as the reply to a different question.
  Prompt prompt(const Session& s) const override {
    const Accept number{.number = true, .enter = true};
    const Accept text{.text = true, .enter = true};
    const Accept point{.point = true, .enter = true};
    if (number_ != NumberPrompt::None) {
      if (!chamfer_) return Prompt::ask("Specify fillet radius", number).with_default(four(setting(s, "FILLETRAD")));
      // Both distance questions offer CHAMFERA. By the second one it already holds the first
      // answer, so after typing 3 the default for the second distance is 3.0000.
      return Prompt::ask(number_ == NumberPrompt::First ? "Specify first chamfer distance"
                                                        : "Specify second chamfer distance",
                         number)
          .with_default(four(setting(s, "CHAMFERA")));
    }
    switch (option_) {
      case OptionPrompt::TrimMode:
        return Prompt::ask("Enter Trim mode option", text)
            .kw({"Trim", "No trim"})
            .with_default(trim_off_set(s) ? "No trim" : "Trim");
      case OptionPrompt::TrimMethod:
        return Prompt::ask("Enter trim method", text)
            .kw({"Distance", "Angle"})
            .with_default(header_int(s, "CHAMMODE") == 1 ? "Angle" : "Distance");
      case OptionPrompt::ChamferLength:
        return Prompt::ask("Specify chamfer length on the first line", number)
            .with_default(four(setting(s, "CHAMFERC")));
      case OptionPrompt::ChamferAngle:
        return Prompt::ask("Specify chamfer angle from the first line", number)
            .with_default(angle_text(s, setting(s, "CHAMFERD")));
      case OptionPrompt::None: break;
    }
    if (polyline_) return Prompt::ask("Select 2D polyline", point);
    // The shorter keyword list applies while an object is held. Changing a setting here does not
    // release that object, so the next prompt asks for the second one again.
    if (first_) {
      if (chamfer_) {
        return Prompt::ask("Select second line or shift-select to apply corner", point)
            .kw({"Distance", "Angle", "Method"});
      }
      return Prompt::ask("Select second object or shift-select to apply corner", point).kw({"Radius"});
    }
    if (chamfer_) {
      // The method keyword is spelled mEthod beside Multiple and Method at the second pick;
      // on_keyword compares whole words with case, so it has to know both spellings.
      return Prompt::ask("Select first line", point)
          .kw({"Undo", "Polyline", "Distance", "Angle", "Trim", "mEthod", "Multiple"});
    }
    return Prompt::ask("Select first object", point).kw({"Undo", "Polyline", "Radius", "Trim", "Multiple"});
  }

  // Routes one input by state. Pending questions come first, because there Enter means "keep the
  // default", whereas at the object prompt it ends the command.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (number_ != NumberPrompt::None) return on_number(s, in);
    if (option_ != OptionPrompt::None) return on_option(s, in);
    if (in.is<Input::Enter>()) return Step::Done;
    if (const auto* kw = in.as<Input::Keyword>()) return on_keyword(s, kw->word);
    std::optional<Vec2> at;
    if (const auto* pt = in.as<Input::Point>()) at = pt->p;
    if (const auto* pk = in.as<Input::Picked>()) at = pk->hit.point;
    if (!at) return Step::Continue;
    // A typed or clicked point and an already picked object take the same path: only the
    // coordinates are used, and the object is looked up again there. A miss changes no state, so
    // the same prompt comes back.
    const auto hit = curves::pick_at(s, at->x, at->y);
    if (!hit) {
      s.echo("*Invalid selection*");
      return Step::Continue;
    }
    if (!s.has_document()) return std::unexpected(EngineError::no_document());
    if (polyline_) return on_polyline(s, *hit);
    if (!first_) {
      // The pick point is kept with the handle because the corner needs to know which part of each
      // object was picked.
      first_ = std::pair{*hit, *at};
      s.set_selection({*hit});
      return Step::Continue;
    }
    CornerRequest r;
    r.first = first_->first;
    r.second = *hit;
    r.trim = trim_mode(s);
    r.pick1 = first_->second;
    r.pick2 = *at;
    r.radius = setting(s, "FILLETRAD");
    if (in.shift) {
      // Shift on the second pick asks for the sharp corner, as the prompt offers.
      r.radius = 0;
    } else if (chamfer_) {
      auto cut = chamfer_cut(s);
      if (!cut) return std::unexpected(cut.error());
      r.chamfer = *cut;
    }
    // Must be read before the operation: taken afterwards it would already hold the finished
    // corner, and Undo would have nothing to go back to.
    const SharedDrawing before = s.state()->drawing;
    auto made = fillet_corner(s, r);
    if (!made) {
      // A refused pair is reported but not returned as an error, so the command goes on; the first
      // object is released and both must be picked again.
      s.echo(made.error().display());
      first_.reset();
      s.set_selection({});
      return Step::Continue;
    }
    return next(s, before);
  }

 private:
  // Closes a successful step: stores the drawing from before it and returns to the plain object
  // prompt. The polyline mode lasts for one polyline, while Multiple stays on until the command
  // ends.
  Step next(Session& s, SharedDrawing before) {
    undo_.push_back(std::move(before));
    first_.reset();
    polyline_ = false;
    s.set_selection({});
    return multiple_ ? Step::Continue : Step::Done;
  }

  // Handles a whole polyline in one step, so a single Undo takes back all its corners. Errors are
  // returned here rather than echoed, and polyline_ then stays set because next() is not reached.
  std::expected<Step, EngineError> on_polyline(Session& s, doc::Handle h) {
    const SharedDrawing before = s.state()->drawing;
    if (chamfer_) {
      auto cut = chamfer_cut(s);
      if (!cut) return std::unexpected(cut.error());
      auto n = chamfer_polyline(s, h, *cut);
      if (!n) return std::unexpected(n.error());
      s.echo(std::to_string(*n) + " lines were chamfered");
    } else {
      auto n = reshape::fillet_polyline(s, h, setting(s, "FILLETRAD"));
      if (!n) return std::unexpected(n.error());
      s.echo(std::to_string(*n) + " lines were filleted");
    }
    return next(s, before);
  }

  // Keywords only change state or settings and never end the command; the question they open is
  // asked by the following prompt(). An unknown word changes nothing.
  std::expected<Step, EngineError> on_keyword(Session& s, std::string_view word) {
    if (word == "Undo") return undo_last(s);
    if (word == "Polyline") {
      polyline_ = true;
    } else if (word == "Radius" || word == "Distance") {
      if (chamfer_) {
        // Choosing Distance switches the mode before any number is typed, so the switch holds even
        // when the defaults are then accepted with Enter. Angle does the same with the value 1.
        if (auto ok = write_header(s, "CHAMMODE", doc::HVal::from_int(0)); !ok) return std::unexpected(ok.error());
      }
      number_ = NumberPrompt::First;
    } else if (word == "Angle" && chamfer_) {
      if (auto ok = write_header(s, "CHAMMODE", doc::HVal::from_int(1)); !ok) return std::unexpected(ok.error());
      option_ = OptionPrompt::ChamferLength;
    } else if (word == "Trim") {
      option_ = OptionPrompt::TrimMode;
    } else if (word == "mEthod" || word == "Method") {
      option_ = OptionPrompt::TrimMethod;
    } else if (word == "Multiple") {
      multiple_ = true;
    }
    return Step::Continue;
  }

  // Enter leaves value empty, meaning "keep the stored setting"; input that is neither text nor
  // Enter is ignored. An invalid text returns before number_ changes, so the same question stays
  // open. Zero is accepted.
  std::expected<Step, EngineError> on_number(Session& s, const Input& in) {
    std::optional<double> value;
    if (const auto* t = in.as<Input::Text>()) {
      value = units::parse_distance(t->text);
      if (!value || !std::isfinite(*value) || *value < 0) {
        return std::unexpected(other("Requires a non-negative distance."));
      }
    } else if (!in.is<Input::Enter>()) {
      return Step::Continue;
    }
    if (!chamfer_) {
      if (value) {
        if (auto ok = write_header(s, "FILLETRAD", doc::HVal::from_real(*value)); !ok) {
          return std::unexpected(ok.error());
        }
      }
      number_ = NumberPrompt::None;
      return Step::Continue;
    }
    // The first distance is stored before the second is asked, because the second question takes
    // its default from it.
    if (number_ == NumberPrompt::First) {
      if (value) {
        if (auto ok = write_header(s, "CHAMFERA", doc::HVal::from_real(*value)); !ok) {
          return std::unexpected(ok.error());
        }
      }
      number_ = NumberPrompt::Second;
      return Step::Continue;
    }
    // Enter repeats the first distance instead of keeping the old CHAMFERB. With CHAMFERB at 8,
    // typing 3 and then pressing Enter stores 3 and 3.
    const double second = value.value_or(setting(s, "CHAMFERA"));
    if (auto ok = write_header(s, "CHAMFERB", doc::HVal::from_real(second)); !ok) return std::unexpected(ok.error());
    number_ = NumberPrompt::None;
    return Step::Continue;
  }

  // Answers to the lettered questions and to the chamfer length and angle. Enter leaves typed
  // empty, which keeps the current value in each case.
  std::expected<Step, EngineError> on_option(Session& s, const Input& in) {
    std::string typed;
    if (const auto* kw = in.as<Input::Keyword>()) {
      typed = kw->word;
    } else if (const auto* t = in.as<Input::Text>()) {
      typed = t->text;
    } else if (!in.is<Input::Enter>()) {
      return Step::Continue;
    }
    // Choices are decided by their first letter after trimming and lowering, so "N", "no" and the
    // keyword "No trim" all mean the same.
    typed = ascii_lowercase(trim_white_space(typed));
    const int aunits = AngleSettings::from_header(*s.drawing()->header).aunits;
    const OptionPrompt was = option_;
    // Cleared before the switch, so every case returns to the object prompt unless it opens a
    // further question. The old value is kept in was to select the case.
    option_ = OptionPrompt::None;
    const auto invalid = [] { return std::unexpected(other("Invalid option keyword.")); };
    switch (was) {
      case OptionPrompt::TrimMode:
        if (typed.empty()) break;
        if (typed.front() != 'n' && typed.front() != 't') return invalid();
        if (auto ok = write_header(s, "TRIMMODE", doc::HVal::from_int(typed.front() == 'n' ? 0 : 1)); !ok) {
          return std::unexpected(ok.error());
        }
        break;
      case OptionPrompt::TrimMethod:
        if (typed.empty()) break;
        if (typed.front() != 'a' && typed.front() != 'd') return invalid();
        if (auto ok = write_header(s, "CHAMMODE", doc::HVal::from_int(typed.front() == 'a' ? 1 : 0)); !ok) {
          return std::unexpected(ok.error());
        }
        break;
      case OptionPrompt::ChamferLength:
        if (!typed.empty()) {
          const auto v = units::parse_distance(typed);
          if (!v || !std::isfinite(*v) || *v < 0) return std::unexpected(other("Requires a non-negative distance."));
          if (auto ok = write_header(s, "CHAMFERC", doc::HVal::from_real(*v)); !ok) return std::unexpected(ok.error());
        }
        // The angle is asked next whether a new length was typed or the stored one kept.
        option_ = OptionPrompt::ChamferAngle;
        break;
      case OptionPrompt::ChamferAngle:
        if (!typed.empty()) {
          // Read in the drawing's AUNITS, the same units angle_text uses for the default shown.
          // The header receives radians: with decimal degrees, 45 is stored as about 0.7854. The
          // upper bound is open, so 180 degrees is refused.
          const auto a = units::parse_units(typed, aunits);
          const bool ok_angle = a.kind != units::ParsedAngle::Kind::None && std::isfinite(a.radians) &&
                                a.radians >= 0 && a.radians < std::numbers::pi;
          if (!ok_angle) return std::unexpected(other("Requires an angle from 0 to 180 degrees."));
          if (auto ok = write_header(s, "CHAMFERD", doc::HVal::from_real(a.radians)); !ok) {
            return std::unexpected(ok.error());
          }
        }
        break;
      case OptionPrompt::None: break;
    }
    return Step::Continue;
  }

  // Goes back by one completed corner or polyline. A held first object is released in any case,
  // even when there is nothing to undo.
  std::expected<Step, EngineError> undo_last(Session& s) {
    first_.reset();
    s.set_selection({});
    if (undo_.empty() || !s.has_document()) {
      s.echo("Nothing to undo.");
      return Step::Continue;
    }
    // Settings chosen during the run survive: only the objects go back.
    auto back = std::make_shared<doc::Drawing>(*undo_.back());
    // The header of the present drawing replaces the older one, on a copy because the stored
    // drawing is shared. If the radius went from 2 to 5 after the corner, Undo removes the corner
    // and FILLETRAD stays 5.
    back->header = s.drawing()->header;
    undo_.pop_back();
    auto st = s.state_mut();
    if (!st) return std::unexpected(st.error());
    (*st)->drawing = std::move(back);
    // The drawing is put into the state directly here, without a commit, so the generation is
    // raised by hand.
    ++(*st)->generation;
    return Step::Continue;
  }

  // First object and its pick point while the second is awaited; empty at the start and after
  // every finished, refused or undone corner.
  std::optional<std::pair<doc::Handle, Vec2>> first_;
  // Drawings from before each completed step, the latest at the back; Undo takes them from there.
  std::vector<SharedDrawing> undo_;
  bool chamfer_ = false;
  bool polyline_ = false;
  // Set by the Multiple keyword and not cleared again in this run.
  bool multiple_ = false;
  OptionPrompt option_ = OptionPrompt::None;
  NumberPrompt number_ = NumberPrompt::None;
};

}  // namespace

// The session is not needed to build the machine; begin() checks for a drawing and reads the
// settings.
std::expected<std::unique_ptr<Interactive>, EngineError> make_fillet(const Session&) {
  return std::make_unique<FilletM>(false);
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_chamfer(const Session&) {
  return std::make_unique<FilletM>(true);
}

}  // namespace kavrel::commands::modify
