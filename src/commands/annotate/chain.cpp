// DIMCONTINUE and DIMBASELINE: chains of linear or aligned dimensions, each
// built on the last dimension made (continued from its second origin, or
// stacked one baseline spacing out from its first).
//
// Call flow of ChainM: begin (a base?) ─► { point ─► add | Undo }* ─► Enter
#include <cmath>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/draw/draw.hpp"
#include "doc/drawing.hpp"
#include "doc/styles.hpp"
#include "engine/assoc.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

// Extends a chain of linear or aligned dimensions by deriving each new one from its predecessor.
// The link between steps is the session's last dimension: chain_base reads it, chained() computes
// the successor, and adding that successor makes it the next base. ChainM does this point by point
// with undo, while chain_run plans a whole list first and then adds it. The limit below bounds the
// length of such a list.
constexpr std::size_t kMaxChainPoints = 100000;

bool is_linear(const doc::Dimension& d) {
  return std::holds_alternative<doc::DimKind::Linear>(d.kind.v) ||
         std::holds_alternative<doc::DimKind::Aligned>(d.kind.v);
}

// Baseline spacing of the base's style and overrides at the overall scale.
double spacing(const Session& s, const doc::Dimension& base) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return 0.38;
  const doc::DimStyle* found = d->dim_style(base.style);
  const doc::DimStyle st = (found != nullptr ? *found : doc::DimStyle{}).with_overrides(base.overrides);
  double scale = 1;
  // The scale of the style wins, then DIMSCALE from the header, then 1; values that are zero,
  // negative or not finite are passed over. A spacing of 0.38 with a style scale of 0 and a
  // DIMSCALE of 50 gives 19.
  if (std::isfinite(st.scale) && st.scale > 0) {
    scale = st.scale;
  } else if (const double h = d->header->f64("DIMSCALE", 0); std::isfinite(h) && h > 0) {
    scale = h;
  }
  const double sp = st.baseline_spacing * scale;
  return std::isfinite(sp) ? sp : 0.38;
}

// No base is stored here. Every step asks chain_base again, so adding a dimension moves the chain
// forward and undoing one moves it back.
class ChainM final : public Interactive {
 public:
  explicit ChainM(bool baseline) : baseline_(baseline) {}

  std::string name() const override { return baseline_ ? "DIMBASELINE" : "DIMCONTINUE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    if (!chain_base(s)) {
      s.echo("No linear dimension to continue. Create one with DIMLINEAR first.");
      return Step::Done;
    }
    // The starting state must be noted before the first dimension is added, because Undo returns
    // to it when nothing of the run is left.
    start_.remember(s);
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    Prompt p = Prompt::ask("Specify a second extension line origin", accept_point_enter())
                   .kw({"Select", "Undo"})
                   .with_default("Select");
    // A baseline step starts from the first origin of the base, a continued step from its second,
    // matching what chained() uses as p13.
    if (const auto b = chain_base(s)) p.base = baseline_ ? b->p13.xy() : b->p14.xy();
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (const auto* pt = in.as<Input::Point>()) {
      const auto b = chain_base(s);
      if (!b) return std::unexpected(EngineError::message("no linear dimension"));
      const doc::Dimension next = chained(s, *b, pt->p, baseline_);
      // The test comes before add_dim, so a refused point changes neither the drawing nor the base
      // of the chain.
      if (coincide(next.p13.xy(), next.p14.xy())) {
        return std::unexpected(EngineError::message("The extension line origin must differ from the base's."));
      }
      auto h = add_dim(s, next);
      if (!h) return std::unexpected(h.error());
      created_.push_back(*h);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Undo") {
      // Undo reaches back only over dimensions made in this run; the one it started from is never
      // removed.
      if (created_.empty()) return Step::Continue;
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      (void)(*d)->remove_entity(created_.back());
      created_.pop_back();
      if (created_.empty()) {
        s.last_dimension.reset();
        // Nothing of this run is left: the drawing goes back as it was, so
        // the run leaves no undo step.
        start_.restore(s);
      } else {
        // The previous dimension becomes the base again, so the next point continues from there.
        s.last_dimension = created_.back();
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Done;
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    const auto b = chain_base(s);
    if (!b) return {};
    return {chained(s, *b, c, baseline_)};
  }

 private:
  // In order of creation, so the back is the dimension that Undo removes next.
  std::vector<doc::Handle> created_;
  draw::StartDrawing start_;
  bool baseline_ = false;
};

Run chain_run(Session& s, const JsonValue& params, bool baseline) {
  const std::string_view id = baseline ? "dimbaseline" : "dimcontinue";
  const JsonValue* pts = params.is_object() ? params.find("points") : nullptr;
  if (pts == nullptr || pts->if_array() == nullptr) return std::unexpected(bad(id, "`points` is required"));
  // The size is checked before any memory is reserved for the points.
  if (pts->if_array()->size() > kMaxChainPoints) {
    return std::unexpected(bad(id, "at most " + std::to_string(kMaxChainPoints) + " `points` per call"));
  }
  std::vector<Vec2> points;
  points.reserve(pts->if_array()->size());
  for (const JsonValue& v : *pts->if_array()) {
    const auto p = point_value(v);
    if (!p) return std::unexpected(bad(id, "`points` must be a list of points"));
    points.push_back(*p);
  }
  // The whole chain is planned before anything is added, so a refused point
  // leaves the drawing as it was.
  std::vector<doc::Dimension> plan;
  plan.reserve(points.size());
  // The base is looked up once and then carried in this variable, since planned dimensions are not
  // in the drawing yet. An empty list needs no base and returns an empty `handles`.
  std::optional<doc::Dimension> base = chain_base(s);
  for (const Vec2 p : points) {
    if (!base) return std::unexpected(bad(id, "no linear dimension to continue"));
    doc::Dimension next = chained(s, *base, p, baseline);
    if (coincide(next.p13.xy(), next.p14.xy())) {
      return std::unexpected(bad(id, "a point of `points` lies on the extension line origin it continues from"));
    }
    // The copy has to be taken before the move in the next line, which leaves `next` without its
    // contents.
    base = next;
    plan.push_back(std::move(next));
  }
  std::optional<assoc::SnapIndex> index;
  // One index is built before the chain is added and serves every dimension, which spares a
  // rebuild for each. assoc_enabled is false without a drawing, so the dereference is guarded by
  // it.
  if (!plan.empty() && assoc_enabled(s)) index.emplace(*s.drawing(), s.space());
  JsonArray handles;
  for (doc::Dimension& next : plan) {
    if (index) {
      const std::pair<std::string, Vec2> named[] = {{"p13", next.p13.xy()}, {"p14", next.p14.xy()}};
      next.assoc = index->auto_assoc(named);
    }
    // This adds the entity directly instead of through add_dim, so the association above and the
    // last dimension below have to be handled here.
    auto h = s.add_entity(std::move(next));
    if (!h) return std::unexpected(h.error());
    s.last_dimension = *h;
    handles.emplace_back(h->hex());
  }
  return JsonObject::ordered({{"handles", std::move(handles)}});
}

}  // namespace

// Returns a copy, so the base stays usable while entities are added to or removed from the
// drawing. None covers a missing drawing, an erased dimension and one of another kind.
std::optional<doc::Dimension> chain_base(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr || !s.last_dimension) return std::nullopt;
  const doc::EntityRef e = d->entity(*s.last_dimension);
  if (!e) return std::nullopt;
  const auto* dm = e->kind.get_if<doc::Dimension>();
  if (dm == nullptr || !is_linear(*dm)) return std::nullopt;
  return *dm;
}

// Starting from a copy carries over the kind, style and overrides of the base; only the geometry
// and what belongs to that single dimension are replaced.
doc::Dimension chained(const Session& s, const doc::Dimension& base, Vec2 p, bool baseline) {
  doc::Dimension n = base;
  // The direction of the dimension line: the stored rotation for a linear base, the line between
  // the origins for an aligned one. If those origins coincide it stays zero, and the baseline
  // offset below then vanishes.
  Vec2 u{0, 0};
  if (const auto* l = std::get_if<doc::DimKind::Linear>(&base.kind.v)) {
    u = Vec2::polar(l->rotation);
  } else {
    const Vec2 d = base.p14.xy() - base.p13.xy();
    if (d.length() > 1e-9) u = d / d.length();
  }
  const Vec2 l = base.defpt.xy();
  if (baseline) {
    const double sp = spacing(s, base);
    const Vec2 o = base.p13.xy();
    // The sign tells on which side of the first origin the dimension line lies, so that stacking
    // moves away from the object. With origin (0,0), direction (1,0), spacing 0.38 and a line at
    // (10,5), c is 5 and the new line goes through (10,5.38); at (10,-5) it goes through
    // (10,-5.38).
    const double c = u.x * (l.y - o.y) - u.y * (l.x - o.x);
    const double d = c < 0 ? -sp : sp;
    n.defpt = {l.x - u.y * d, l.y + u.x * d, 0};
    n.p13 = {o.x, o.y, 0};
  } else {
    // A continued dimension keeps the same dimension line and begins where the base ended.
    n.defpt = {l.x, l.y, 0};
    n.p13 = {base.p14.x, base.p14.y, 0};
  }
  n.p14 = {p.x, p.y, 0};
  // The text, association records, block, marks and text position describe the base itself. Left
  // in place, they would give the new dimension the override text and the attachments of the old
  // one.
  n.text.clear();
  n.assoc.clear();
  n.block.reset();
  n.marks = {};
  n.user_text_pos = false;
  return n;
}

MachinePtr make_continue(const Session&) { return std::make_unique<ChainM>(/*baseline=*/false); }
MachinePtr make_baseline(const Session&) { return std::make_unique<ChainM>(/*baseline=*/true); }
Run run_continue(Session& s, const JsonValue& params) { return chain_run(s, params, /*baseline=*/false); }
Run run_baseline(Session& s, const JsonValue& params) { return chain_run(s, params, /*baseline=*/true); }

}  // namespace kavrel::commands::annotate
