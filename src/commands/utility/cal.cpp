// The scripted calculator (`cal`: expressions, conversions, unit lists and
// values of given points), `quickcalc.pick`, and their machines CAL (one
// expression, echoed) and QUICKCALC (points picked in the drawing).
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/utility/calc.hpp"
#include "commands/utility/utility.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::utility {

namespace {

// Puts scripted and interactive front ends on the calc functions. run_cal() tries a unit list, a
// conversion, a point pick and an expression in that order, and run_quickcalc_pick() rewraps its
// parameters to use the same pick route. Scripted calls return JSON with a readable message beside
// the value, and their errors carry this id. The two machines echo one line instead and end after
// a single result.
constexpr std::string_view kCalId = "cal";

std::unexpected<EngineError> cal_bad(std::string message) { return std::unexpected(bad(kCalId, message)); }

// Relies on Val::json() returning an object, since the message is added to it directly.
JsonValue with_message(const calc::Val& v) {
  JsonValue out = v.json();
  out.if_object()->set("message", v.text());
  return out;
}

Run run_convert(const JsonValue& params, const JsonValue& convert) {
  const JsonValue* vars_at = params.find("vars");
  // Anything but an object counts as no variables and is not an error.
  const JsonValue vars = vars_at != nullptr && vars_at->is_object() ? *vars_at : JsonValue(JsonObject{});
  const JsonValue* value = convert.is_object() ? convert.find("value") : nullptr;
  if (value == nullptr) return cal_bad("`convert.value` is required");
  double x = 0;
  if (value->is_number()) {
    x = *value->as_f64();
  } else if (const std::string* text = value->if_string()) {
    const auto v = calc::eval_val(*text, vars);
    if (!v) return cal_bad(v.error());
    // An expression may evaluate to a point, which has no single number to convert.
    if (v->is_point()) return cal_bad("the result is a point, not a number");
    x = v->num();
  } else {
    return cal_bad("`convert.value` must be a number or an expression");
  }
  const auto from = str_param(convert, "from");
  if (!from) return cal_bad("`convert.from` is required");
  const auto to = str_param(convert, "to");
  if (!to) return cal_bad("`convert.to` is required");
  // Optional, unlike `from` and `to`: calc::convert receives it even when absent.
  const auto kind = str_param(convert, "type");
  const auto r = calc::convert(kind, *from, *to, x);
  if (!r) return cal_bad(r.error());
  return JsonValue(JsonObject{
      {"message", calc::num_text(x) + " " + std::string(*from) + " = " + calc::num_text(*r) + " " + std::string(*to)},
      {"value", *r}});
}

Run run_pick(const JsonValue& params, const JsonValue& pick) {
  const std::string_view* word = nullptr;
  std::string_view w;
  if (const std::string* s = pick.if_string()) {
    w = *s;
    word = &w;
  }
  // A `pick` that is not a string leaves `word` null and so gets the same error as an unknown mode
  // name.
  const auto mode = word != nullptr ? calc::parse_pick(*word) : std::nullopt;
  if (!mode) return cal_bad("`pick` must be point, distance, angle or intersection");
  const auto points = points_param(params, "points");
  if (!points) return cal_bad("`points` must be a list of [x, y] points");
  const auto v = calc::pick_value(*mode, *points);
  if (!v) return cal_bad(v.error());
  return with_message(*v);
}

// [SECTION] Machines

class CalM : public Interactive {
 public:
  std::string name() const override { return "CAL"; }
  Prompt prompt(const Session& /*s*/) const override {
    return Prompt::ask(">> Expression", Accept{.text = true, .enter = true});
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    const auto* t = in.as<Input::Text>();
    // Enter, blank text and any other kind of input end the command without an echo. Trimming
    // serves this test only; the text is evaluated as typed.
    if (t == nullptr || trim_white_space(t->text).empty()) return Step::Done;
    const auto v = calc::eval_val(t->text, JsonValue(JsonObject{}));
    // An evaluation error is echoed like a result and the command still ends, so another try means
    // starting CAL again.
    s.echo(v ? v->text() : "CAL: " + v.error());
    return Step::Done;
  }
};

// Asks for a mode, then gathers points until calc::points_needed() is met, echoes the value and
// ends. mode_ stays fixed once set; later keywords are ignored.
class PickM : public Interactive {
 public:
  std::string name() const override { return "QUICKCALC"; }
  Prompt prompt(const Session& /*s*/) const override {
    const Accept accept{.point = true, .enter = true};
    if (!mode_) {
      return Prompt::ask("Get from the drawing", accept)
          .kw({"Point", "Distance", "Angle", "Intersection"});
    }
    Prompt p = Prompt::ask(step_text(), accept);
    // An odd count means a pair is half given, so its first point becomes the base. After two
    // intersection points the second line starts afresh, without one.
    if (points_.size() % 2 == 1) p.base = points_.back();
    return p;
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (in.is<Input::Enter>()) return Step::Done;
    if (const auto* k = in.as<Input::Keyword>()) {
      // An unrecognised word leaves mode_ empty, so the same question is asked again.
      if (!mode_) mode_ = calc::parse_pick(k->word);
      return Step::Continue;
    }
    std::optional<geom::Vec2> p;
    if (const auto* pt = in.as<Input::Point>()) p = pt->p;
    if (const auto* pk = in.as<Input::Picked>()) p = pk->hit.point;
    if (!p) return Step::Continue;
    // A point given before any mode settles on Point and is itself used as the first point.
    if (!mode_) mode_ = calc::Pick::Point;
    points_.push_back(*p);
    if (points_.size() < calc::points_needed(*mode_)) return Step::Continue;
    const auto v = calc::pick_value(*mode_, points_);
    // A failed evaluation also ends the command, with its error shown in place of the value.
    s.echo("QuickCalc: " + (v ? v->text() : v.error()));
    return Step::Done;
  }
  std::vector<doc::EntityKind> preview(const Session& /*s*/, geom::Vec2 cursor) const override {
    // Follows the same pairing as the prompt: a line to the cursor after one or three points, none
    // after zero or two.
    if (points_.size() % 2 == 0) return {};
    const geom::Vec2 a = points_.back();
    return {doc::Line{{a.x, a.y, 0}, {cursor.x, cursor.y, 0}}};
  }

 private:
  // Must not be called before mode_ is set; prompt() checks that first.
  std::string step_text() const {
    const std::size_t n = points_.size();
    switch (*mode_) {
      case calc::Pick::Point: return "Specify point";
      case calc::Pick::Distance:
      case calc::Pick::Angle: return n == 0 ? "Specify first point" : "Specify second point";
      case calc::Pick::Intersection: {
        static constexpr std::string_view kSteps[] = {
            "Specify first point of first line", "Specify second point of first line",
            "Specify first point of second line", "Specify second point of second line"};
        return std::string(kSteps[std::min<std::size_t>(n, 3)]);
      }
    }
    // Each mode returns above. A new calc::Pick value needs its own case, because reaching this
    // line is undefined behaviour.
    std::unreachable();
  }

  std::vector<geom::Vec2> points_;
  std::optional<calc::Pick> mode_;
};

}  // namespace

Run run_cal(Session& /*s*/, const JsonValue& params) {
  if (!params.is_object()) return cal_bad("`expr` is required");
  // Only a true value asks for the unit list; `units` set to false falls through to the other
  // forms, as do a null `convert` and a null `pick`.
  if (const JsonValue* u = params.find("units"); u != nullptr && u->as_bool() == true) {
    return JsonValue(JsonObject{{"units", calc::units_json()}});
  }
  if (const JsonValue* c = params.find("convert"); c != nullptr && !c->is_null()) return run_convert(params, *c);
  if (const JsonValue* p = params.find("pick"); p != nullptr && !p->is_null()) return run_pick(params, *p);
  if (const auto expr = str_param(params, "expr")) {
    const JsonValue* vars_at = params.find("vars");
    const JsonValue vars = vars_at != nullptr && vars_at->is_object() ? *vars_at : JsonValue(JsonObject{});
    const auto v = calc::eval_val(*expr, vars);
    if (!v) return cal_bad(v.error());
    return with_message(*v);
  }
  return cal_bad("`expr` is required");
}

Run run_quickcalc_pick(Session& s, const JsonValue& params) {
  std::string mode = "point";
  if (const auto m = str_param(params, "mode")) mode = *m;
  const JsonValue* points = params.is_object() ? params.find("points") : nullptr;
  // Absent points are passed on as null, leaving run_pick() to judge them. Mode errors likewise
  // come from there and so name `pick`, not `mode`.
  return run_cal(s, JsonValue(JsonObject{{"pick", mode}, {"points", points != nullptr ? *points : JsonValue(nullptr)}}));
}

MachinePtr make_cal(const Session& /*s*/) { return std::make_unique<CalM>(); }
MachinePtr make_pick(const Session& /*s*/) { return std::make_unique<PickM>(); }

}  // namespace kavrel::commands::utility
