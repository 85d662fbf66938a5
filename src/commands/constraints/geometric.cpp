// GEOMCONSTRAINT and the twelve per-kind commands: the machines that collect
// picks on the canvas and the scripted form that takes handles and sub-part
// names; both hand the references to the solver through add_constraint.
//
// Call flow: GeomM (kind prompt) → GcM::input (pick → select::pick → picks
// complete?) → build_refs → add_constraint → echo and end.
#include "commands/constraints/constraints.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::constraints {

namespace geometric_detail {

using T = ConstraintKind::Tag;
// The id put before every parameter error of the scripted form. The per-kind commands report under
// it too, since run_gc uses it whatever the kind.
constexpr std::string_view kGeomId = "geomconstraint";

// Gathers needed() picks for one kind, then builds the references and adds the constraint within
// the same input call. Once the last pick is in, success and refusal alike end the command with
// one echoed line, so nothing half-built carries over to another input.
class GcM : public Interactive {
 public:
  explicit GcM(ConstraintKind kind) : kind_(kind) {}

  std::string name() const override { return "GEOMCONSTRAINT"; }

  Prompt prompt(const Session& /*session*/) const override {
    const Accept accept{.point = true, .enter = true};
    const bool pointwise = kind_.tag() == T::Coincident || two_points_;
    const bool hv = kind_.tag() == T::Horizontal || kind_.tag() == T::Vertical;
    // Fix is tested first because it takes a single pick and its wording covers both a point and
    // an object.
    if (kind_.tag() == T::Fix) return Prompt::ask("Select point or object", accept);
    if (hv && picks_.empty() && !two_points_) return Prompt::ask("Select an object", accept).kw({"2Points"});
    if (picks_.empty()) return Prompt::ask(pointwise ? "Select first point" : "Select first object", accept);
    if (kind_.tag() == T::Symmetric && picks_.size() == 2) return Prompt::ask("Select symmetry line", accept);
    return Prompt::ask(pointwise ? "Select second point" : "Select second object", accept);
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // For Horizontal and Vertical this raises needed() from 1 to 2, and the second pick makes
    // roles_of ask for two points instead of one axis.
    if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "2Points") {
      two_points_ = true;
      return Step::Continue;
    }
    // Enter ends the command even with picks collected. The drawing is still untouched then,
    // because the constraint is added only after the last pick.
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const auto hit = select::pick(*d, s.space(), pt->p.x, pt->p.y, s.pick_tolerance());
    // A miss adds nothing to picks_, so the same prompt comes again and earlier picks are kept.
    if (!hit) {
      s.echo("*Invalid selection*");
      return Step::Continue;
    }
    // The hint is the raw picked point, not a point on the object. Which end, vertex or segment it
    // means is settled later by resolve, once the role of the pick is known.
    picks_.push_back({*hit, Hint{pt->p}});
    std::vector<Handle> shown;
    // One object can be picked twice, as with two vertices of a polyline. The selection lists it
    // once, while picks_ keeps both entries with their own points.
    for (const auto& [h, hint] : picks_) {
      if (std::ranges::find(shown, h) == shown.end()) shown.push_back(h);
    }
    s.set_selection(std::move(shown));
    if (picks_.size() < needed()) return Step::Continue;
    std::string line;
    auto refs = build_refs(s, kind_, picks_);
    if (!refs) {
      line = refs.error();
    } else {
      doc::Constraint c;
      c.kind = kind_;
      c.refs = std::move(*refs);
      auto id = add_constraint(s, std::move(c));
      line = id ? std::string(kind_.name()) + " constraint #" + std::to_string(*id) + " applied."
                : id.error().display();
    }
    // The highlight served only to show the picks, so it is cleared whether or not the constraint
    // was accepted.
    s.set_selection({});
    s.echo(std::move(line));
    return Step::Done;
  }

 private:
  // Must agree with the role lists of roles_of: with fewer picks build_refs refuses, and picks
  // beyond the roles are ignored there.
  std::size_t needed() const {
    switch (kind_.tag()) {
      case T::Horizontal:
      case T::Vertical: return two_points_ ? 2 : 1;
      case T::Fix: return 1;
      case T::Symmetric: return 3;
      default: return 2;
    }
  }

  ConstraintKind kind_;
  // In pick order, which carries meaning: add_constraint holds the first object still, and for
  // Symmetric the third pick is the line.
  std::vector<Pick> picks_;
  bool two_points_ = false;
};

// Asks for the kind, then becomes a shell around a GcM: from then on both prompt and input are
// forwarded, so the Step that ends the inner machine ends this one as well.
class GeomM : public Interactive {
 public:
  std::string name() const override { return "GEOMCONSTRAINT"; }

  Prompt prompt(const Session& s) const override {
    if (inner_) return inner_->prompt(s);
    return Prompt::ask("Enter constraint type", Accept{.text = true, .enter = true})
        .kw({"Horizontal", "Vertical", "Perpendicular", "PArallel", "Tangent", "SMooth", "Coincident", "CONcentric",
             "COLlinear", "Symmetric", "Equal", "Fix"})
        .with_default("Horizontal");
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (inner_) return inner_->input(s, std::move(in));
    // Only a view of text owned by `in`, so it has to be used up before this call returns.
    std::optional<std::string_view> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    // Has to stay the same kind as the default shown by prompt().
    if (in.is<Input::Enter>()) word = "Horizontal";
    if (!word) return Step::Continue;
    const auto kind = kind_from_name(*word);
    // inner_ is still empty after this error, so a following input would again be read as a kind.
    if (!kind) return std::unexpected(EngineError::message("Invalid option keyword."));
    inner_ = std::make_unique<GcM>(*kind);
    return Step::Continue;
  }

 private:
  std::unique_ptr<GcM> inner_;
};

}  // namespace geometric_detail

std::unique_ptr<Interactive> make_gc(ConstraintKind kind) { return std::make_unique<geometric_detail::GcM>(kind); }
std::unique_ptr<Interactive> make_geom() { return std::make_unique<geometric_detail::GeomM>(); }

// Turns h1..h3 and p1..p3 into the same pick list the canvas builds. For example h1 = "2A" with p1
// = [0,0] and p2 = [5,0] gives two picks on object 2A, which for Horizontal means two points
// rather than one axis.
std::expected<JsonValue, EngineError> run_gc(Session& s, const JsonValue& params, ConstraintKind kind) {
  using geometric_detail::kGeomId;
  std::vector<Pick> picks;
  for (int i = 1; i <= 3; ++i) {
    const std::string p = "p" + std::to_string(i);
    const std::string h = "h" + std::to_string(i);
    auto hint = hint_param(kGeomId, params, p);
    if (!hint) return std::unexpected(hint.error());
    if (const auto handle = handle_param(params, h)) {
      picks.push_back({*handle, *hint});
    } else if (!hint->none() && !picks.empty()) {
      // A point without a handle of its own belongs to the first object; this is how two parts of
      // one object are tied together.
      picks.push_back({picks.front().first, *hint});
    }
  }
  if (picks.empty()) return std::unexpected(bad(kGeomId, "`h1` is required"));
  auto refs = build_refs(s, kind, picks);
  if (!refs) return std::unexpected(bad(kGeomId, refs.error()));
  doc::Constraint c;
  c.kind = kind;
  c.refs = std::move(*refs);
  auto id = add_constraint(s, std::move(c));
  if (!id) return std::unexpected(id.error());
  // The drawing is fetched again here because add_constraint has replaced its content.
  return constraint_json(*s.drawing(), *id);
}

std::expected<JsonValue, EngineError> run_geomconstraint(Session& s, const JsonValue& params) {
  using geometric_detail::kGeomId;
  const auto type = str_param(params, "type");
  if (!type) return std::unexpected(bad(kGeomId, "`type` is required"));
  const auto kind = kind_from_name(*type);
  // kind_from_name knows just the twelve geometric kinds, so a dimensional type such as "radius"
  // is refused here.
  if (!kind) return std::unexpected(bad(kGeomId, "unknown constraint type `" + std::string(*type) + "`"));
  return run_gc(s, params, *kind);
}

}  // namespace kavrel::commands::constraints
