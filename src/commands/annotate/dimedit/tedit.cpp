// DIMTEDIT: dimension texts moved, justified along the dimension line,
// rotated or sent home; the menu rows fix the action.
//
// Call flow of TEditM: dimension ─► (location | keyword | Angle ─► angle) ─► Done
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

Run run_dimtedit(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimtedit";
  const auto dims = target_dims(s, params, id, "select dimensions");
  if (!dims) return std::unexpected(dims.error());
  const auto mode_text = commands::str_param(params, "mode");
  const std::string mode = mode_text ? ascii_lowercase(*mode_text) : std::string();
  const JsonValue* at_v = params.find("at");
  const std::optional<Vec2> at = at_v != nullptr ? commands::point_value(*at_v) : std::nullopt;
  std::optional<double> angle;
  // The angle arrives in degrees and is kept in radians. A non-finite number counts as no angle,
  // so mode "angle" is then refused before any dimension is touched.
  if (const JsonValue* a = params.find("angle"); a != nullptr && a->is_number()) {
    if (const double v = *a->as_f64(); std::isfinite(v)) angle = v * kDeg;
  }
  if (mode == "angle" && !angle) return std::unexpected(commands::bad(id, "`angle` (degrees) is required"));
  const doc::Drawing& drawing = *s.drawing();
  auto n = dimedit::edit_dims(s, *dims, [&](doc::Dimension& d) {
    // The location is applied before the mode, so a call that gives both ends with the mode's
    // settings: "home" clears the flag set here.
    if (at) {
      d.text_mid = {at->x, at->y, 0};
      d.user_text_pos = true;
      const auto [st, dimscale] = dimedit::effective_style(drawing, d);
      // The style adjusts the rest of the dimension to the new text place. preview() repeats these
      // steps, and the two must stay alike or the result will differ from what the user saw.
      st.follow_text(d, dimscale);
    }
    if (mode == "angle") {
      d.text_rotation = *angle;
    } else if (mode == "home") {
      d.user_text_pos = false;
      d.text_rotation = 0;
      // The override is erased rather than set to 0, because 0 is itself a choice (centred) and
      // would go on hiding the style's justification.
      d.overrides.erase("textJust");
    } else if (mode == "left" || mode == "center" || mode == "right") {
      // Justification places the text by rule, so a position set by hand has to be given up first.
      d.user_text_pos = false;
      // The stored codes are 0 for centre, 1 for left and 2 for right.
      d.overrides["textJust"] = JsonValue(mode == "left" ? 1 : mode == "right" ? 2 : 0);
    }
    return true;
  });
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"changed", *n}});
}

Run run_tedit(Session& s, const JsonValue& params, std::string_view action) {
  // The parameters are const, so the mode is set on a copy, where the row's action replaces any
  // mode the caller passed.
  JsonObject copy = params.if_object() != nullptr ? *params.if_object() : JsonObject{};
  copy.set("mode", std::string(action));
  return run_dimtedit(s, JsonValue(std::move(copy)));
}

}  // namespace kavrel::commands::annotate

namespace kavrel::commands::dimedit {

namespace {

// Two fields hold the whole state: chosen_ tells whether a dimension is known, angle_ whether an
// angle or a location is wanted. prompt(), input() and preview() test them in the same order.
class TEditM final : public Interactive {
 public:
  explicit TEditM(bool angle) : angle_(angle) {}

  std::string name() const override { return "DIMTEDIT"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    if (pickfirst(s)) {
      const std::vector<doc::Handle> dims = annotate::dims_of(s, s.selection());
      // An earlier selection is used only if it holds exactly one dimension. With two or more the
      // choice would be arbitrary, so the user is asked.
      if (dims.size() == 1) chosen_ = dims.front();
    }
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    Accept a;
    a.enter = true;
    if (!chosen_) {
      a.point = true;
      a.select = true;
      return Prompt::ask("Select dimension", a);
    }
    if (angle_) {
      a.number = true;
      a.text = true;
      return Prompt::ask("Specify angle for dimension text", a);
    }
    a.point = true;
    return Prompt::ask("Specify new location for dimension text", a).kw({"Left", "Right", "Center", "Home", "Angle"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Enter has no default at any stage, so it ends the command without a change.
    if (in.is<Input::Enter>()) return Step::Cancelled;
    if (!chosen_) {
      const auto* sel = in.as<Input::Selection>();
      if (sel == nullptr || sel->handles.empty()) return Step::Continue;
      const std::vector<doc::Handle> dims = annotate::dims_of(s, sel->handles);
      if (dims.empty()) {
        s.echo("Object selected is not a dimension.");
        return Step::Continue;
      }
      // If a pick brings in several dimensions, the first one is edited.
      chosen_ = dims.front();
      return Step::Continue;
    }
    if (angle_) {
      const auto* t = in.as<Input::Text>();
      if (t == nullptr) return Step::Continue;
      const doc::Drawing* d = s.drawing();
      // The typed angle is read by the drawing's own angle settings, or by default ones when no
      // drawing is open.
      const AngleSettings settings = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
      const auto a = settings.direction(t->text);
      if (!a) {
        s.echo("Requires a valid angle.");
        return Step::Continue;
      }
      JsonObject p;
      p.set("mode", "angle");
      // The parsed angle is in radians but the scripted form takes degrees, so pi/2 is passed as
      // 90 and turned back there.
      p.set("angle", std::isfinite(*a) ? JsonValue(*a * kToDegrees) : JsonValue(nullptr));
      return run(s, std::move(p));
    }
    if (const auto* pt = in.as<Input::Point>()) {
      JsonObject p;
      p.set("at", point_json(pt->p));
      return run(s, std::move(p));
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Angle") {
        // This is the flag make_tedit_angle starts with, so the keyword and the menu row share the
        // same path from here on.
        angle_ = true;
        return Step::Continue;
      }
      JsonObject p;
      // The lower-cased keyword is already the mode name: "Left" becomes "left".
      p.set("mode", ascii_lowercase(k->word));
      return run(s, std::move(p));
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (!chosen_ || angle_) return {};
    const doc::Drawing* d = s.drawing();
    const doc::Dimension* dim = d != nullptr ? find_dim(*d, *chosen_) : nullptr;
    if (dim == nullptr) return {};
    // The preview changes a copy, so moving the cursor leaves the drawing as it is.
    doc::Dimension copy = *dim;
    copy.text_mid = {cursor.x, cursor.y, 0};
    copy.user_text_pos = true;
    const auto [st, dimscale] = effective_style(*d, copy);
    st.follow_text(copy, dimscale);
    // The block holds graphics made for the old text position, so the copy lets go of it.
    copy.block.reset();
    std::vector<doc::EntityKind> out;
    out.emplace_back(std::move(copy));
    return out;
  }

 private:
  std::expected<Step, EngineError> run(Session& s, JsonObject p) {
    JsonArray h;
    // This needs a chosen dimension. Its handle is passed explicitly, so the edit does not depend
    // on the current selection.
    h.emplace_back(chosen_->hex());
    p.set("handles", JsonValue(std::move(h)));
    auto out = annotate::run_dimtedit(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    return Step::Done;
  }

  std::optional<doc::Handle> chosen_;
  bool angle_ = false;
};

}  // namespace

MachinePtr make_tedit(const Session&) { return std::make_unique<TEditM>(false); }
MachinePtr make_tedit_angle(const Session&) { return std::make_unique<TEditM>(true); }

}  // namespace kavrel::commands::dimedit
