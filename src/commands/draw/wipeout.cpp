// WIPEOUT: masking polygons given point by point or made from a closed
// straight polyline (which may then be erased), and the drawing-wide frame
// mode WIPEOUTFRAME.
//
// Call flow: { point }* ─► Enter ─► Done
//            Polyline ─► pick ─► erase? ─► Done (a refusal goes back to the pick)
//            Frames ─► mode ─► Done
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// Takes the absolute value so that both winding directions pass. Three points on a line, such as
// (0,0), (1,0), (2,0), sum to 0 and are refused. So is a crossed outline whose halves cancel, such
// as (0,0), (1,1), (1,0), (0,1).
bool encloses_area(const std::vector<Vec2>& pts) { return pts.size() >= 3 && std::abs(geom::shoelace(pts)) >= 1e-12; }

// Builds the straight closed polyline that preview shows; it is not added to the drawing.
doc::EntityKind closed_outline(const std::vector<Vec2>& pts) {
  doc::LwPolyline p;
  for (const Vec2 q : pts) p.vertices.push_back(geom::PolyVertex{q, 0, 0, 0});
  p.closed = true;
  return p;
}

// The boundary of a closed straight polyline, or why it cannot be one.
[[nodiscard]] std::expected<std::vector<Vec2>, EngineError> polyline_boundary(const doc::Entity& e) {
  const auto* p = e.kind.get_if<doc::LwPolyline>();
  if (p == nullptr) return std::unexpected(EngineError::message("Select a closed polyline."));
  if (!p->closed || p->vertices.size() <= 2) {
    return std::unexpected(EngineError::message("The polyline must be closed with at least three vertices."));
  }
  std::vector<Vec2> out;
  for (const auto& v : p->vertices) {
    // Any vertex with a bulge beyond rounding noise refuses the whole polyline, because the result
    // keeps bare points and an arc would be flattened into its chord.
    if (std::abs(v.bulge) > 1e-12) {
      return std::unexpected(EngineError::message("Polylines with arc segments cannot be used for wipeouts."));
    }
    out.push_back(v.p);
  }
  return out;
}

// Shared by the prompted and the JSON form. The lookup, the boundary test and the lock test come
// before the add, so a refusal by one of them leaves the drawing as it was. The lock matters only
// when erasing: a polyline on a locked layer can still serve as the source if it is kept.
[[nodiscard]] std::expected<doc::Handle, EngineError> wipeout_from_polyline(Session& s, doc::Handle h, bool erase) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  auto boundary = polyline_boundary(*e);
  if (!boundary) return std::unexpected(boundary.error());
  // Erasing changes the polyline: its layer must allow that.
  if (erase && curves::is_locked(s, h))
    return std::unexpected(EngineError::message("The object is on a locked layer."));
  // The wipeout goes in before the polyline is removed, so a failed add does not cost the user the
  // polyline. The boundary is a separate list of points and does not depend on the source entity.
  auto w = add(s, doc::Wipeout{std::move(*boundary)});
  if (!w) return std::unexpected(w.error());
  if (erase) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (void)(*d)->remove_entity(h);
  }
  return *w;
}

// Accepts a digit or a word, ignoring case and surrounding white space: " Off " gives 0, "1" gives
// 1 and "d" gives 2. Text that matches nothing is refused before the drawing is taken for writing.
// Returns the stored mode so that the JSON form can report it.
[[nodiscard]] std::expected<std::int64_t, EngineError> set_frames(Session& s, std::string_view text) {
  const std::string t = ascii_lowercase(trim_white_space(text));
  std::int64_t mode = 0;
  if (t == "0" || t == "off") {
    mode = 0;
  } else if (t == "1" || t == "on") {
    mode = 1;
  } else if (t == "2" || t == "d" || t == "display" || t == "display but not plot") {
    mode = 2;
  } else {
    return std::unexpected(EngineError::message("Frames mode must be ON, OFF or Display."));
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set("WIPEOUTFRAME", doc::HVal::from_int(mode));
  return mode;
}

// Driven by stage_: 0 collects points, 1 picks a polyline, 2 asks whether to erase it, and 3 (the
// default branches) asks for the frame mode. prompt and input switch on the same numbers, so a new
// stage needs a case in both.
class WipeoutM final : public Interactive {
 public:
  std::string name() const override { return "WIPEOUT"; }

  Prompt prompt(const Session&) const override {
    Accept enter;
    enter.enter = true;
    switch (stage_) {
      case 0: {
        if (points_.empty()) {
          return Prompt::ask("Specify first point", accept_point_enter())
              .kw({"Frames", "Polyline"})
              .with_default("Polyline");
        }
        Prompt p = Prompt::ask("Specify next point", accept_point_enter());
        p.base = points_.back();
        // Undo is offered from the second point on, while the first prompt offers Frames and
        // Polyline instead.
        if (points_.size() >= 2) return std::move(p).kw({"Undo"});
        return p;
      }
      case 1:
        return Prompt::ask("Select a closed polyline", accept_point_enter());
      case 2:
        return Prompt::ask("Erase polyline?", enter).kw({"Yes", "No"}).with_default("No");
      default:
        return Prompt::ask("Enter mode", enter).kw({"ON", "OFF", "Display but not plot"}).with_default("ON");
    }
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (stage_) {
      case 0:
        return points_input(s, in);
      case 1:
        return pick(s, in);
      case 2:
        return erase(s, in);
      default:
        return frames(s, in);
    }
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    // Outside point entry, or before the first point, there is nothing to draw. The cursor is
    // added to a copy, so moving it does not change the collected points; the outline is shown
    // even while it encloses no area yet.
    if (stage_ != 0 || points_.empty()) return {};
    std::vector<Vec2> pts = points_;
    pts.push_back(cursor);
    return {closed_outline(pts)};
  }

 private:
  [[nodiscard]] std::expected<Step, EngineError> points_input(Session& s, const Input& in) {
    if (const auto* pt = in.as<Input::Point>()) {
      // Points past kMaxPoints are dropped and the prompt repeats, which keeps the prompted form
      // within the limit that run_wipeout also enforces.
      if (points_.size() < kMaxPoints) points_.push_back(pt->p);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Undo" && !points_.empty()) points_.pop_back();
      if (k->word == "Frames") stage_ = 3;
      if (k->word == "Polyline") stage_ = 1;
      return Step::Continue;
    }
    if (!in.is<Input::Enter>()) return Step::Continue;
    // Enter before any point takes the prompt's default, Polyline.
    if (points_.empty()) {
      stage_ = 1;
      return Step::Continue;
    }
    // The points are kept on refusal, so the user can add more or undo some and press Enter again.
    if (!encloses_area(points_)) {
      return std::unexpected(EngineError::message("A wipeout needs three or more points enclosing an area."));
    }
    auto h = add(s, doc::Wipeout{points_});
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // The polyline is checked here, so the erase question is only asked about
  // one that can become a wipeout.
  [[nodiscard]] std::expected<Step, EngineError> pick(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Cancelled;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(EngineError::message("*Invalid selection*"));
    auto e = curves::entity(s, *h);
    if (!e) return std::unexpected(e.error());
    if (auto b = polyline_boundary(*e); !b) return std::unexpected(b.error());
    // polyline_ is set together with the move to stage 2, which relies on it.
    polyline_ = *h;
    stage_ = 2;
    return Step::Continue;
  }

  // A refusal here (a locked layer, a polyline changed meanwhile) goes back
  // to the pick, so the question never repeats an answer that cannot work.
  [[nodiscard]] std::expected<Step, EngineError> erase(Session& s, const Input& in) {
    bool yes = false;
    if (const auto* k = in.as<Input::Keyword>()) {
      // Only the first letter counts, in either case, so "Yes" and "y" both erase. Any other word
      // means no, and so does Enter, matching the prompt's default.
      yes = !k->word.empty() && ascii_lower(k->word.front()) == 'y';
    } else if (const auto* t = in.as<Input::Text>()) {
      const std::string_view w = trim_white_space(t->text);
      yes = !w.empty() && ascii_lower(w.front()) == 'y';
    } else if (!in.is<Input::Enter>()) {
      return Step::Continue;
    }
    if (!polyline_) {
      stage_ = 1;
      return std::unexpected(EngineError::message("No polyline."));
    }
    // The polyline is looked up and checked again here, since pick tested it during an earlier
    // input.
    auto h = wipeout_from_polyline(s, *polyline_, yes);
    if (!h) {
      // The remembered handle is dropped along with the stage change, so the next answer has to
      // come from a new pick.
      polyline_.reset();
      stage_ = 1;
      return std::unexpected(h.error());
    }
    return Step::Done;
  }

  [[nodiscard]] std::expected<Step, EngineError> frames(Session& s, const Input& in) {
    std::string text;
    if (const auto* k = in.as<Input::Keyword>()) {
      text = k->word;
    } else if (const auto* t = in.as<Input::Text>()) {
      text = t->text;
    } else if (in.is<Input::Enter>()) {
      text = "on";
    } else {
      return Step::Continue;
    }
    const std::string_view w = trim_white_space(text);
    // Any answer starting with "d" is shortened to a word set_frames knows, which covers the
    // keyword "Display but not plot". The view w points into text, so it must not be read after
    // this assignment.
    if (!w.empty() && ascii_lower(w.front()) == 'd') text = "display";
    auto m = set_frames(s, text);
    // On an unknown mode stage_ stays at 3, so the mode question remains the current one.
    if (!m) return std::unexpected(m.error());
    return Step::Done;
  }

  std::optional<doc::Handle> polyline_;
  std::vector<Vec2> points_;
  int stage_ = 0;
};

}  // namespace

MachinePtr make_wipeout(const Session&) { return std::make_unique<WipeoutM>(); }

// Tries its parameters in a fixed order: `frames`, then `handle`, then `points`. The first usable
// one decides and the rest are ignored, so a call with both `frames` and `points` sets the mode
// and adds nothing.
Run run_wipeout(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "wipeout";
  if (const auto f = str_param(params, "frames")) {
    auto m = set_frames(s, *f);
    if (!m) return std::unexpected(m.error());
    return JsonObject::ordered({{"WIPEOUTFRAME", *m}});
  }
  if (const JsonValue* hv = params.find("handle")) {
    // A value that cannot be read as a handle is not an error in itself; control falls through to
    // `points`.
    if (const auto h = curves::handle_value(*hv)) {
      auto w = wipeout_from_polyline(s, *h, bool_or(params, "erase", false));
      if (!w) return std::unexpected(w.error());
      return added(*w);
    }
  }
  // More points than a wipeout may hold are refused before they are read.
  if (const JsonValue* v = params.find("points"); v != nullptr && v->is_array() && v->if_array()->size() > kMaxPoints) {
    return std::unexpected(bad(id, "need 3+ points enclosing an area"));
  }
  if (auto pts = points_param(params, "points")) {
    if (!encloses_area(*pts)) {
      return std::unexpected(bad(id, "need 3+ points enclosing an area"));
    }
    auto h = add(s, doc::Wipeout{std::move(*pts)});
    if (!h) return std::unexpected(h.error());
    return added(*h);
  }
  return std::unexpected(bad(id, "`points` (3 or more) or `handle` is required"));
}

}  // namespace kavrel::commands::draw
