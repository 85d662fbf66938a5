// CENTERMARK and CENTERLINE: crosses of two lines over the centres of
// circles and arcs, and the centre line between two lines, all on the CENTER
// linetype and reaching CENTEREXE beyond the objects.
//
// Call flow: CENTERMARK { pick ─► mark }* ─► Enter
//            CENTERLINE first line ─► second line ─► Done
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "commands/draw/draw.hpp"
#include "doc/drawing.hpp"
#include "doc/library.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// CENTEREXE, else 3.5 in a metric drawing and 0.12 otherwise.
double extension(const Session& s) {
  const doc::Drawing* d = s.drawing();
  // Must come before the header is read, as there is none without a drawing.
  if (d == nullptr) return 0.12;
  // NaN stands for "not stored". Every finite value, zero included, therefore counts as a real
  // setting and is returned as it is.
  const double e = d->header->f64("CENTEREXE", std::numeric_limits<double>::quiet_NaN());
  if (std::isfinite(e)) return e;
  // A drawing with no MEASUREMENT reads as 0 and so gets 0.12.
  return d->header->i64("MEASUREMENT", 0) == 1 ? 3.5 : 0.12;
}

// Works in three steps: makes the linetype available, adds the plain line, then puts the line on
// that linetype. Both the marks and the centre line end here.
[[nodiscard]] std::expected<doc::Handle, EngineError> add_center_line(Session& s, Vec2 a, Vec2 b) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  if ((*d)->linetype("center") == nullptr) {
    // The definition comes from the standard set that suits this drawing's header, and is copied
    // in only when the drawing lacks it, so repeated marks add no duplicates.
    for (const doc::Linetype& lt : doc::library::standard_linetypes_for(*(*d)->header)) {
      if (lt.name == "CENTER") {
        (*d)->linetypes.mut().push_back(lt);
        break;
      }
    }
  }
  auto h = add(s, line_kind(a, b));
  if (!h) return std::unexpected(h.error());
  // Fetched afresh because `add` has worked on the session since `d` was taken.
  auto d2 = s.doc_mut();
  if (!d2) return std::unexpected(d2.error());
  auto ok = (*d2)->modify_entity(*h, [](doc::Entity& e) { e.common.linetype = "CENTER"; });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return *h;
}

// Returns the horizontal line first, then the vertical one. An arc is treated like its full
// circle, so the cross spans the whole diameter whatever part the arc covers.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> center_mark(Session& s, doc::Handle h) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  Vec2 c;
  double r = 0;
  if (const auto* ci = e->kind.get_if<doc::Circle>()) {
    c = ci->center.xy();
    r = ci->radius;
  } else if (const auto* a = e->kind.get_if<doc::Arc>()) {
    c = a->center.xy();
    r = a->radius;
  } else {
    return std::unexpected(EngineError::message("Select a circle or arc."));
  }
  // Half the length of each line. With centre (0, 0), radius 10 and an extension of 3.5, the lines
  // run from -13.5 to 13.5 along each axis.
  const double l = r + extension(s);
  auto h1 = add_center_line(s, {c.x - l, c.y}, {c.x + l, c.y});
  if (!h1) return std::unexpected(h1.error());
  auto h2 = add_center_line(s, {c.x, c.y - l}, {c.x, c.y + l});
  if (!h2) return std::unexpected(h2.error());
  return std::vector<doc::Handle>{*h1, *h2};
}

[[nodiscard]] std::expected<doc::Line, EngineError> line_of(const Session& s, doc::Handle h) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  const auto* l = e->kind.get_if<doc::Line>();
  if (l == nullptr) return std::unexpected(EngineError::message("Select a line."));
  // Returned by value, because `l` points into the local `e`.
  return *l;
}

// Joins the midpoint of the two start points to the midpoint of the two end points, then lengthens
// the result at both ends.
[[nodiscard]] std::expected<doc::Handle, EngineError> center_line(Session& s, doc::Handle first, doc::Handle second) {
  auto l1 = line_of(s, first);
  if (!l1) return std::unexpected(l1.error());
  auto l2 = line_of(s, second);
  if (!l2) return std::unexpected(l2.error());
  const Vec2 a1 = l1->a.xy();
  const Vec2 b1 = l1->b.xy();
  Vec2 a2 = l2->a.xy();
  Vec2 b2 = l2->b.xy();
  // Makes both lines run the same way. For (0,0)-(10,0) and (10,4)-(0,4) the dot product is -100,
  // so the second is turned round and the midpoints are (0,2) and (10,2). Unturned, both midpoints
  // would be (5,2) and no direction would be left.
  if ((b1 - a1).dot(b2 - a2) < 0) std::swap(a2, b2);
  const Vec2 st = (a1 + a2) / 2;
  const Vec2 t = (b1 + b2) / 2;
  const double len = t.dist(st);
  // Guards the division below; written with `!` so that NaN is refused too.
  if (!(len > 1e-9)) return std::unexpected(EngineError::message("The lines do not define a center line."));
  const Vec2 u = (t - st) / len;
  const double e = extension(s);
  return add_center_line(s, st - u * e, t + u * e);
}

// One machine for both commands: `mark_` is set at construction and decides the name, the prompts
// and whether a pick repeats or leads to a second one.
class CenterM final : public Interactive {
 public:
  explicit CenterM(bool mark) : mark_(mark) {}

  std::string name() const override { return mark_ ? "CENTERMARK" : "CENTERLINE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Drops any earlier selection, so the command works only from its own picks.
    s.set_selection({});
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (mark_) return Prompt::ask("Select circle or arc to add center mark", accept_point_enter());
    return Prompt::ask(first_ ? "Select second line" : "Select first line", accept_point_enter());
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    // Input that is neither Enter nor a point is ignored, and the same question stands.
    if (pt == nullptr) return Step::Continue;
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(EngineError::message("*Invalid selection*"));
    if (mark_) {
      auto r = center_mark(s, *h);
      if (!r) return std::unexpected(r.error());
      return Step::Continue;
    }
    if (!first_) {
      // Checked at the first pick, so a circle is refused at once and `first_` stays empty;
      // otherwise the error would surface only after the second pick.
      if (auto l = line_of(s, *h); !l) return std::unexpected(l.error());
      first_ = *h;
      return Step::Continue;
    }
    auto r = center_line(s, *first_, *h);
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }

 private:
  bool mark_ = true;
  // Empty until a valid first line is picked; the prompt reads it to choose its text. Unused for
  // centre marks.
  std::optional<doc::Handle> first_;
};

}  // namespace

MachinePtr make_centermark(const Session&) { return std::make_unique<CenterM>(/*mark=*/true); }
MachinePtr make_centerline(const Session&) { return std::make_unique<CenterM>(/*mark=*/false); }

Run run_centermark(Session& s, const JsonValue& params) {
  auto hs = targets(s, params);
  if (!hs) return std::unexpected(hs.error());
  if (hs->empty()) return std::unexpected(bad("centermark", "`handle` or `handles` is required"));
  std::vector<doc::Handle> out;
  // Targets are handled in order, and the first failure ends the run with its error.
  for (const doc::Handle h : *hs) {
    auto r = center_mark(s, h);
    if (!r) return std::unexpected(r.error());
    // Two handles per target, so three circles report six.
    out.insert(out.end(), r->begin(), r->end());
  }
  return added_all(out);
}

Run run_centerline(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "centerline";
  const JsonValue* v1 = params.find("h1");
  // A missing key and a value that is no handle both end up empty and share one message. Both
  // handles are read before the drawing is touched.
  const auto h1 = v1 != nullptr ? curves::handle_value(*v1) : std::nullopt;
  if (!h1) return std::unexpected(bad(id, "`h1` is required"));
  const JsonValue* v2 = params.find("h2");
  const auto h2 = v2 != nullptr ? curves::handle_value(*v2) : std::nullopt;
  if (!h2) return std::unexpected(bad(id, "`h2` is required"));
  auto h = center_line(s, *h1, *h2);
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
