// DIMSPACE: parallel linear and aligned dimensions moved to equal steps on
// the base dimension's side.
//
// Call flow of DimSpaceM: base (single pick) ─► others ─► value ─► Done
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "commands/select_feed.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::annotate {

namespace {

// The direction of a linear or aligned dimension line; none for other kinds.
std::optional<geom::Vec2> line_direction(const doc::Dimension& d) {
  // A rotation is taken as an angle in radians, so 0 gives (1, 0) and pi/2 gives a vertical unit
  // vector.
  if (const auto* l = std::get_if<doc::DimKind::Linear>(&d.kind.v)) return geom::Vec2{std::cos(l->rotation), std::sin(l->rotation)};
  if (std::holds_alternative<doc::DimKind::Aligned>(d.kind.v)) {
    const geom::Vec2 v = d.p14.xy() - d.p13.xy();
    const double len = v.length();
    // Coincident origins give the zero vector rather than nullopt, so the dimension still counts
    // as aligned. As a base it makes the normal zero as well, and then no line is shifted.
    return len > 1e-9 ? v / len : geom::Vec2{0, 0};
  }
  return std::nullopt;
}

}  // namespace

Run run_dimspace(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimspace";
  const auto base_text = commands::str_param(params, "base");
  const auto base = base_text ? doc::Handle::parse_hex(*base_text) : std::nullopt;
  if (!base) return std::unexpected(commands::bad(id, "`base` dimension is required"));
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  const doc::Drawing* drawing = s.drawing();
  if (drawing == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> cands = dims_of(*drawing, *targets);
  // The base must not be among the lines to move, or it would take the first step itself and push
  // the others one step out.
  std::erase(cands, *base);
  const doc::Dimension* b = dimedit::find_dim(*drawing, *base);
  if (b == nullptr) return std::unexpected(commands::bad(id, "`base` is not a dimension"));
  const auto [st, header_scale] = dimedit::effective_style(*drawing, *b);
  double scale = 1;
  // The style's own scale wins if it is finite and positive, then DIMSCALE under the same test,
  // then 1.
  if (std::isfinite(st.scale) && st.scale > 0) {
    scale = st.scale;
  } else if (const auto* v = drawing->header->get("DIMSCALE"); v != nullptr) {
    if (const auto f = v->as_f64(); f && std::isfinite(*f) && *f > 0) scale = *f;
  }
  // Automatic spacing is twice the scaled baseline spacing: a baseline spacing of 3.75 at scale 2
  // gives 15.
  double spacing = 2 * st.baseline_spacing * scale;
  if (const JsonValue* sp = params.find("spacing"); sp != nullptr && sp->is_number()) {
    const double v = *sp->as_f64();
    // Zero is accepted and puts all the lines level with the base. A negative or non-finite number
    // leaves the automatic value in place.
    if (std::isfinite(v) && v >= 0) spacing = v;
  }
  const auto u = line_direction(*b);
  if (!u) return std::unexpected(commands::bad(id, "base must be a linear or aligned dimension"));
  // This is the unit direction turned 90 degrees to the left. Keys, steps and moves are all
  // measured along it.
  const geom::Vec2 n{-u->y, u->x};
  const geom::Vec2 bd = b->defpt.xy();
  // The cross product tells on which side of its first origin the base line lies. With direction
  // (1, 0), origin (0, 0) and base line at (5, -3) it is -3, so side is -1 and the steps run
  // downwards, away from the origins.
  const double side = u->x * (bd.y - b->p13.y) - u->y * (bd.x - b->p13.x) >= 0 ? 1.0 : -1.0;
  struct Keyed {
    double key;
    doc::Handle h;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(cands.size());
  for (const doc::Handle h : cands) {
    const doc::Dimension* d = dimedit::find_dim(*drawing, h);
    // Targets that are gone or of another kind are passed over without an error and do not use up
    // a step.
    if (d == nullptr || !line_direction(*d)) continue;
    // The key is the distance from the base line, positive on the base's side. With side -1 and
    // the base at y = -3, lines at y = 4, -8 and -20 get -7, 5 and 17, so a line on the wrong side
    // sorts first and lands nearest the base.
    keyed.push_back({(d->defpt.xy() - bd).dot(n) * side, h});
  }
  // The sort is stable, so lines at the same distance keep the order in which they were collected.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& c) { return total_less(a.key, c.key); });
  std::vector<doc::Handle> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.h);
  std::size_t i = 0;
  auto moved = dimedit::edit_dims(s, order, [&](doc::Dimension& d) {
    // The step number comes from the counter, so the result depends on edit_dims visiting the
    // handles in the sorted order. A base at y = -3 with spacing 10 and side -1 gives y = -13,
    // -23, -33.
    const geom::Vec2 p = bd + n * (static_cast<double>(i + 1) * spacing * side);
    ++i;
    const geom::Vec2 dp = d.defpt.xy();
    // Only the part of the move along the normal is applied, so the point keeps its place along
    // the line: (40, -8) aimed at (5, -13) becomes (40, -13).
    const geom::Vec2 q = dp + n * n.dot(p - dp);
    d.defpt = {q.x, q.y, 0};
    d.user_text_pos = false;
    return true;
  });
  if (!moved) return std::unexpected(moved.error());
  return JsonValue(JsonObject{{"spaced", *moved}});
}

}  // namespace kavrel::commands::annotate

namespace kavrel::commands::dimedit {

namespace {

class DimSpaceM final : public Interactive {
 public:
  std::string name() const override { return "DIMSPACE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Starting from an empty selection keeps objects picked earlier from being taken as the base.
    s.set_selection({});
    phase_ = SelectPhase{};
    phase_.single = true;
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (value_stage_) {
      Accept a;
      a.number = true;
      a.text = true;
      a.enter = true;
      return Prompt::ask("Enter value", a).kw({"Auto"}).with_default("Auto");
    }
    Prompt p = phase_.prompt();
    if (!phase_.remove) p.text = base_ ? "Select dimensions to space" : "Select base dimension";
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // The value stage must be tested first, since the selection phase is finished by then and
    // would misread a typed number.
    if (value_stage_) return value(s, in);
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    if (!base_) {
      const doc::Drawing* d = s.drawing();
      const doc::Handle first = picked.handles.front();
      if (d == nullptr || find_dim(*d, first) == nullptr) {
        s.echo("Select a dimension.");
      } else {
        base_ = first;
      }
      // The phase restarts after a miss as well as a hit. It stays single until a base is known,
      // then takes many objects.
      phase_ = SelectPhase{};
      phase_.single = !base_;
      s.set_selection({});
      return Step::Continue;
    }
    others_ = std::move(picked.handles);
    value_stage_ = true;
    return Step::Continue;
  }

 private:
  std::expected<Step, EngineError> value(Session& s, const Input& in) {
    // A missing spacing stands for Auto, and run_dimspace then derives it from the base's style.
    if (in.is<Input::Enter>() || in.is<Input::Keyword>()) return apply(s, std::nullopt);
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    const std::string w = ascii_lowercase(trim_white_space(t->text));
    if (w == "a" || w == "auto") return apply(s, std::nullopt);
    const auto v = units::parse_distance(trim_white_space(t->text));
    if (!v || !std::isfinite(*v) || *v < 0) {
      s.echo("Requires a non-negative number or Auto.");
      return Step::Continue;
    }
    return apply(s, *v);
  }

  std::expected<Step, EngineError> apply(Session& s, std::optional<double> spacing) {
    JsonObject p;
    // The dialogue ends in the scripted command, so both forms share one set of checks and one
    // calculation.
    p.set("base", base_->hex());
    p.set("handles", handles_json(others_));
    if (spacing) p.set("spacing", std::isfinite(*spacing) ? JsonValue(*spacing) : JsonValue(nullptr));
    auto out = annotate::run_dimspace(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    s.set_selection({});
    const JsonValue* n = out->find("spaced");
    s.echo(std::to_string(n != nullptr ? n->as_u64().value_or(0) : 0) + " dimension(s) spaced.");
    return Step::Done;
  }

  std::optional<doc::Handle> base_;
  std::vector<doc::Handle> others_;
  SelectPhase phase_;
  bool value_stage_ = false;
};

}  // namespace

MachinePtr make_dimspace(const Session&) { return std::make_unique<DimSpaceM>(); }

}  // namespace kavrel::commands::dimedit
