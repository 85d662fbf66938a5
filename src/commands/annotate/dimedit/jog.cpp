// DIMJOGGED (a radius dimension whose line starts at a centre override and
// carries a jog) and DIMJOGLINE (a jog on a linear or aligned dimension line).
//
// Call flow of JoggedM: circle ─► centre override ─► line location ─► jog ─► Done
// Call flow of JogLineM: [Remove] dimension ─► (jog location | Enter) ─► Done
#include <cmath>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "doc/drawing.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "render/dim.hpp"

namespace kavrel::commands::dimedit {

// Builds the dimension without adding it to the drawing, so run_jogged, the final click of JoggedM
// and its preview share one geometry. Only the direction from C to L matters for the arc point P,
// which lies at distance r from C. With C = (0,0), r = 5, O = (2,0) and L = (10,0), P is (5,0) and
// the default jog point is (3.5,0).
std::optional<doc::EntityKind> jogged_kind(const Session& s, std::optional<Vec2> jog, std::string text, Vec2 c,
                                           double r, Vec2 o, Vec2 l) {
  const double d = c.dist(l);
  const Vec2 u = d > 1e-9 ? (l - c) / d : Vec2{0, 0};
  // Written as !(r > 0) so that a NaN radius is refused too. The finite test catches an infinite
  // L, whose division by an infinite distance gives NaN rather than zero.
  if ((u.x == 0 && u.y == 0) || !(r > 0) || !u.is_finite()) return std::nullopt;
  const Vec2 p = c + u * r;
  const Vec2 j = jog ? *jog : (o + p) * 0.5;
  doc::Dimension dim = annotate::make_dim(s, doc::DimKind{doc::DimKind::Radius{}}, std::move(text), c, {}, {}, p);
  dim.marks.jogged = doc::JoggedRadius{{o.x, o.y, 0}, {j.x, j.y, 0}};
  // The text is pinned to L only when L lies outside the circle. In the example above, L = (10,0)
  // moves it there, while L = (3,0) yields the same P and leaves the text position unset.
  if (d > r + 1e-9) {
    dim.text_mid = {l.x, l.y, 0};
    dim.user_text_pos = true;
  }
  return doc::EntityKind(std::move(dim));
}

// Uses the first target only; further handles are ignored. Each parameter is checked before
// add_dim, so a refused call adds nothing. Without `jog` the jog point falls back to the midpoint.
Run run_jogged(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimjogged";
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(commands::bad(id, "`handle` of an arc or circle is required"));
  const auto circle = annotate::circle_of(s, targets->front());
  if (!circle) return std::unexpected(commands::bad(id, "object is not a circle or arc"));
  auto o = commands::point_req(id, params, "centerOverride");
  if (!o) return std::unexpected(o.error());
  auto l = commands::point_req(id, params, "at");
  if (!l) return std::unexpected(l.error());
  const auto jog = commands::point_param(params, "jog");
  const auto text = commands::str_param(params, "text");
  auto kind = jogged_kind(s, jog, text ? std::string(*text) : std::string(), circle->first, circle->second, *o, *l);
  if (!kind) return std::unexpected(commands::bad(id, "`at` must differ from the centre"));
  auto h = annotate::add_dim(s, std::move(*kind));
  if (!h) return std::unexpected(h.error());
  return annotate::handle_result(*h);
}

namespace {

// Unit direction of the dimension line, with three outcomes callers must tell apart: no value for
// a kind that takes no jog, a zero vector for an aligned dimension whose two points coincide, and
// otherwise a usable direction. A linear dimension takes it from its rotation in radians, not from
// its measured points.
std::optional<Vec2> jog_direction(const doc::Dimension& d) {
  if (const auto* l = std::get_if<doc::DimKind::Linear>(&d.kind.v)) return Vec2{std::cos(l->rotation), std::sin(l->rotation)};
  if (std::holds_alternative<doc::DimKind::Aligned>(d.kind.v)) {
    const Vec2 v = d.p14.xy() - d.p13.xy();
    const double len = v.length();
    return len > 1e-9 ? v / len : Vec2{0, 0};
  }
  return std::nullopt;
}

// Tests the kind only. An aligned dimension with coinciding points passes here and is refused
// later by run_jogline, which also checks for the zero vector.
bool linear_or_aligned_at(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  const doc::Dimension* dim = d != nullptr ? find_dim(*d, h) : nullptr;
  return dim != nullptr && jog_direction(*dim).has_value();
}

}  // namespace

// Sets or removes the jog of the first dimension among the targets. The kind check applies to
// removal as well, so a radius dimension is refused either way.
Run run_jogline(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimjogline";
  const auto dims = annotate::target_dims(s, params, id, "`handle` of a linear or aligned dimension is required");
  if (!dims) return std::unexpected(dims.error());
  // Dereferencing is sound here: target_dims succeeds only with at least one dimension, and
  // dims_of finds none without an active drawing.
  const doc::Drawing& drawing = *s.drawing();
  const doc::Dimension* dim = find_dim(drawing, dims->front());
  if (dim == nullptr) return std::unexpected(commands::bad(id, "not a dimension"));
  const auto u = jog_direction(*dim);
  if (!u || (u->x == 0 && u->y == 0) || !u->is_finite()) {
    return std::unexpected(commands::bad(id, "only linear and aligned dimensions take a jog"));
  }
  const bool remove = commands::bool_or(params, "remove", false);
  std::optional<Vec2> j = commands::point_param(params, "at");
  if (!j && !remove) {
    // Default jog point: halfway along the dimension line from the foot of the first measured
    // point to the text. `f` projects p13 onto the line through defpt, and the text offset is then
    // measured along `u` alone. With u = (1,0), defpt (10,5), p13 (0,0) and text at (5,5.5), f is
    // (0,5) and the jog lands on (2.5,5).
    const Vec2 d = dim->defpt.xy();
    const Vec2 f = d + *u * u->dot(dim->p13.xy() - d);
    const Vec2 t = render::dimension_in(drawing, *dim).text_pos;
    j = f + *u * (0.5 * u->dot(t - f));
  }
  const std::vector<doc::Handle> one{dims->front()};
  auto n = edit_dims(s, one, [&](doc::Dimension& d) {
    if (remove) {
      d.marks.jog_line.reset();
    } else {
      // `j` holds a value on this branch: without removal it came from `at` or from the default
      // above.
      d.marks.jog_line = doc::Vec3{j->x, j->y, 0};
    }
    return true;
  });
  if (!n) return std::unexpected(n.error());
  return annotate::handle_result(dims->front());
}

namespace {

// `circle_`, `center_` and `location_` are filled in that order, and the first unset one is the
// point due. The fourth point is the jog and is used at once instead of being stored.
class JoggedM final : public Interactive {
 public:
  std::string name() const override { return "DIMJOGGED"; }

  Prompt prompt(const Session&) const override {
    if (auto p = text_.prompt()) return *p;
    if (!circle_) return Prompt::ask("Select arc or circle", annotate::accept_point_enter());
    if (!center_) {
      Prompt p = Prompt::ask("Specify center location override", annotate::accept_point_enter());
      p.base = circle_->first;
      return p;
    }
    Prompt p = location_ ? Prompt::ask("Specify jog location", annotate::accept_point_enter())
                         : Prompt::ask("Specify dimension line location", annotate::accept_point_enter())
                               .kw({"Mtext", "Text", "Angle"});
    p.base = *center_;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // The text helper gets each input first. If it came after the Enter and keyword tests below,
    // an Enter meant for its own question would cancel the command.
    if (text_.answer(s, in)) return Step::Continue;
    if (in.is<Input::Enter>()) return Step::Cancelled;
    if (const auto* k = in.as<Input::Keyword>()) {
      // The text keywords are offered only with the dimension line location, so at other stages a
      // keyword is dropped.
      if (circle_ && center_ && !location_) text_.keyword(k->word);
      return Step::Continue;
    }
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    if (!circle_) {
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      const auto c = h ? annotate::circle_of(s, *h) : std::nullopt;
      if (!c) {
        s.echo("Object selected is not a circle or arc.");
        return Step::Continue;
      }
      circle_ = c;
      return Step::Continue;
    }
    if (!center_) {
      center_ = pt->p;
      return Step::Continue;
    }
    if (!location_) {
      location_ = pt->p;
      return Step::Continue;
    }
    // The text is passed empty because `text_.apply` puts the user's text choices on the finished
    // kind. A location on the centre gives no direction, and the command then ends without adding
    // a dimension.
    auto kind = jogged_kind(s, pt->p, "", circle_->first, circle_->second, *center_, *location_);
    if (!kind) return Step::Done;
    auto h = annotate::add_dim(s, text_.apply(std::move(*kind)));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // Before the location is fixed the cursor stands in for it and the jog sits at its default
  // midpoint; afterwards the cursor is the jog point. Nothing is shown until both circle and
  // centre override are known.
  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (!circle_ || !center_) return {};
    auto kind = location_ ? jogged_kind(s, cursor, "", circle_->first, circle_->second, *center_, *location_)
                          : jogged_kind(s, std::nullopt, "", circle_->first, circle_->second, *center_, cursor);
    if (!kind) return {};
    std::vector<doc::EntityKind> out;
    out.push_back(text_.apply(std::move(*kind)));
    return out;
  }

 private:
  std::optional<std::pair<Vec2, double>> circle_;
  std::optional<Vec2> center_;
  std::optional<Vec2> location_;
  annotate::DimText text_;
};

// Two stages split by `chosen_`: pick a dimension, then place the jog. With `remove_` set the pick
// itself finishes the command, so `chosen_` is never set on that path.
class JogLineM final : public Interactive {
 public:
  std::string name() const override { return "DIMJOGLINE"; }

  Prompt prompt(const Session&) const override {
    Accept a;
    a.point = true;
    a.enter = true;
    if (chosen_) return Prompt::ask("Specify jog location (or press ENTER)", a);
    a.select = true;
    if (remove_) return Prompt::ask("Select jog to remove", a);
    return Prompt::ask("Select dimension to add jog", a).kw({"Remove"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!chosen_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      if (const auto* k = in.as<Input::Keyword>()) {
        if (k->word == "Remove") remove_ = true;
        return Step::Continue;
      }
      const auto* sel = in.as<Input::Selection>();
      if (sel == nullptr || sel->handles.empty()) return Step::Continue;
      std::optional<doc::Handle> found;
      // The first linear or aligned dimension in the selection wins, and other objects picked
      // along with it are passed over.
      for (const doc::Handle h : annotate::dims_of(s, sel->handles)) {
        if (linear_or_aligned_at(s, h)) {
          found = h;
          break;
        }
      }
      if (!found) {
        s.echo("Select a linear or aligned dimension.");
        return Step::Continue;
      }
      if (!remove_) {
        chosen_ = found;
        return Step::Continue;
      }
      JsonObject p;
      p.set("handle", found->hex());
      p.set("remove", true);
      return run(s, std::move(p));
    }
    JsonObject p;
    p.set("handle", chosen_->hex());
    if (const auto* pt = in.as<Input::Point>()) {
      p.set("at", point_json(pt->p));
      return run(s, std::move(p));
    }
    // Enter sends no `at`, which makes run_jogline compute the default point.
    if (in.is<Input::Enter>()) return run(s, std::move(p));
    return Step::Continue;
  }

 private:
  static std::expected<Step, EngineError> run(Session& s, JsonObject p) {
    auto out = run_jogline(s, JsonValue(std::move(p)));
    if (!out) return std::unexpected(out.error());
    return Step::Done;
  }

  std::optional<doc::Handle> chosen_;
  bool remove_ = false;
};

}  // namespace

MachinePtr make_jogged(const Session&) { return std::make_unique<JoggedM>(); }
MachinePtr make_jogline(const Session&) { return std::make_unique<JogLineM>(); }

}  // namespace kavrel::commands::dimedit
