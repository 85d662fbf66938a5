// STRETCH: the points of objects that lie inside crossing windows moved,
// the rest left in place; objects picked otherwise move whole. The scripted
// form stretches what one crossing window finds.
#include <algorithm>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/modify.hpp"
#include "commands/modify/work.hpp"
#include "doc/dimension.hpp"
#include "doc/grips.hpp"
#include "doc/shapes.hpp"
#include "engine/doc_state.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::Handle;
using geom::Bounds2;
using geom::Vec2;

// Both bounds inclusive.
bool inside(std::span<const Bounds2> windows, double x, double y) {
  // A point inside several overlapping windows still counts once, so it moves by one displacement.
  // With no windows at all nothing is inside.
  return std::ranges::any_of(windows, [&](const Bounds2& b) {
    return b.min.x <= x && x <= b.max.x && b.min.y <= y && y <= b.max.y;
  });
}

// The test uses the point's position before the move, and z is left alone.
void shift(std::span<const Bounds2> windows, geom::Vec3& p, double dx, double dy) {
  if (!inside(windows, p.x, p.y)) return;
  p.x += dx;
  p.y += dy;
}

constexpr std::size_t kStretchPreview = 500;

}  // namespace

// Moves the defining points inside a window and leaves the others, so a line from (0,0) to (10,0)
// with a window around its right end and a displacement of (5,0) ends at (15,0). Kinds without a
// branch of their own move whole or stay. The scripted form, the preview and the final edit all
// come through here, which keeps the preview true to the result.
void stretch_entity(doc::EntityKind& kind, std::span<const Bounds2> windows, double dx, double dy) {
  if (auto* l = kind.get_if<doc::Line>()) {
    shift(windows, l->a, dx, dy);
    shift(windows, l->b, dx, dy);
  } else if (auto* a = kind.get_if<doc::Arc>()) {
    // Only the centre is tested. An arc moves whole, with its radius and angles kept, and an end
    // inside the window does not count.
    shift(windows, a->center, dx, dy);
  } else if (auto* lw = kind.get_if<doc::LwPolyline>()) {
    for (auto& v : lw->vertices) {
      if (inside(windows, v.p.x, v.p.y)) v.p = v.p + Vec2{dx, dy};
    }
  } else if (auto* so = kind.get_if<doc::Solid>()) {
    for (auto& c : so->corners) shift(windows, c, dx, dy);
  } else if (auto* tr = kind.get_if<doc::Trace>()) {
    for (auto& c : tr->corners) shift(windows, c, dx, dy);
  } else if (auto* dim = kind.get_if<doc::Dimension>()) {
    // Each of the four points is tested on its own, so part of a dimension can move while the rest
    // stays.
    shift(windows, dim->defpt, dx, dy);
    shift(windows, dim->text_mid, dx, dy);
    shift(windows, dim->p13, dx, dy);
    shift(windows, dim->p14, dx, dy);
    // The block is dropped even when none of the four points was inside a window.
    dim->block.reset();
  } else {
    // The first grip stands for the whole object: inside a window it carries everything along,
    // otherwise nothing moves. An object without grips stays put.
    const auto grips = doc::grips(kind);
    if (!grips.empty() && inside(windows, grips.front().x, grips.front().y)) kind.transform(geom::Mat3::translate({dx, dy}));
  }
}

// Parameters are read before the drawing, and the edits go into a copy that is committed at the
// end, so an error on the way leaves the session's drawing as it was.
Run run_stretch(Session& s, const JsonValue& p) {
  const JsonValue* win = p.find("window");
  const JsonArray* arr = win != nullptr ? win->if_array() : nullptr;
  std::vector<Vec2> corners;
  bool readable = arr != nullptr;
  if (arr != nullptr) {
    for (const auto& v : *arr) {
      const auto pt = point_value(v);
      if (!pt) {
        readable = false;
        break;
      }
      corners.push_back(*pt);
    }
  }
  if (!readable) return std::unexpected(bad("stretch", "`window` [[x,y],[x,y]] is required"));
  // Corners past the second are accepted and ignored, though each must still read as a point.
  if (corners.size() < 2) return std::unexpected(bad("stretch", "window needs 2 corners"));
  Vec2 d;
  // A readable `delta` wins, and `from` and `to` are then not looked at. Otherwise from (2,3) to
  // (7,3) gives (5,0).
  if (const auto delta = point_param(p, "delta")) {
    d = *delta;
  } else {
    auto from = point_req("stretch", p, "from");
    if (!from) return std::unexpected(from.error());
    auto to = point_req("stretch", p, "to");
    if (!to) return std::unexpected(to.error());
    d = *to - *from;
  }
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  Bounds2 window;
  // Extending by both corners makes their order irrelevant: (10,8) and (2,3) give a minimum of
  // (2,3) and a maximum of (10,8).
  window.extend(corners[0]);
  window.extend(corners[1]);
  const std::vector<Handle> found = select::select_window(*current, s.space(), window, /*crossing=*/true);
  const Bounds2 windows[] = {window};
  doc::Drawing w = *current;
  std::uint64_t n = 0;
  // Straight into the space's store: one lookup per object, and none for
  // the lock test when no layer is locked.
  doc::EntityStore* store = found.empty() ? nullptr : w.space_mut(s.space());
  const bool any_locked = std::ranges::any_of(*w.layers, [](const doc::Layer& l) { return l.locked; });
  for (const Handle h : found) {
    if (store == nullptr) break;
    if (any_locked) {
      const doc::EntityRef e = store->get(h);
      if (!e || work::locked(w, *e)) continue;
    }
    if (!store->modify(h, [&](doc::Entity& x) { stretch_entity(x.kind, windows, d.x, d.y); })) {
      return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
    }
    // Counts the objects edited, not the points moved: a line that crosses the window with both
    // ends outside is counted too.
    ++n;
  }
  if (n > 0) {
    if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  }
  return JsonValue(JsonObject{{"stretched", JsonValue(n)}});
}

// [SECTION] The STRETCH machine

namespace {

// Automatic lets the drag direction decide. The other two force the kind of the next window only.
enum class WindowMode : std::uint8_t { Automatic, Window, Crossing };
// Select leads to Base. From there a point leads to Second, while Enter or a keyword leads to
// Displacement.
enum class Phase : std::uint8_t { Select, Base, Displacement, Second };

class StretchM final : public Interactive {
 public:
  std::string name() const override { return "STRETCH"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    s.set_selection({});
    s.echo("Select objects to stretch by crossing-window or crossing-polygon...");
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    const Accept pe = draw::accept_point_enter();
    switch (phase_) {
      case Phase::Select: {
        if (first_corner_) {
          Prompt p = Prompt::ask("Specify opposite corner", pe);
          p.base = *first_corner_;
          return p;
        }
        if (mode_ != WindowMode::Automatic) return Prompt::ask("Specify first corner", pe);
        return Prompt::ask(remove_ ? "Remove objects" : "Select objects", pe);
      }
      case Phase::Base: return Prompt::ask("Specify base point", pe).kw({"Displacement"}).with_default("Displacement");
      case Phase::Displacement: return Prompt::ask("Specify displacement", pe).with_default("0,0");
      case Phase::Second: {
        Prompt p = Prompt::ask("Specify second point or <use first point as displacement>", pe);
        p.base = base_;
        return p;
      }
    }
    // Every phase returns above. A new Phase value needs its own case here and in input(), or
    // control runs into undefined behaviour.
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* pt = in.as<Input::Point>();
    const bool enter = in.is<Input::Enter>();
    switch (phase_) {
      case Phase::Select: return select_input(s, in);
      case Phase::Base:
        if (pt != nullptr) {
          base_ = pt->p;
          phase_ = Phase::Second;
        } else if (enter || in.as<Input::Keyword>() != nullptr) {
          phase_ = Phase::Displacement;
        }
        return Step::Continue;
      case Phase::Displacement:
        // Enter takes the default 0,0, which moves nothing, so the command ends without a commit.
        if (enter) return Step::Done;
        if (pt != nullptr) return apply(s, pt->p);
        return Step::Continue;
      case Phase::Second:
        // With base (10,10) and second point (15,12) the displacement is (5,2). On Enter the base
        // point itself is the displacement, here (10,10).
        if (pt != nullptr) return apply(s, pt->p - base_);
        if (enter) return apply(s, base_);
        return Step::Continue;
    }
    std::unreachable();
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    std::vector<doc::EntityKind> out;
    if (phase_ == Phase::Select && first_corner_) {
      const Vec2 f = *first_corner_;
      // The corners run round the rectangle, and the modulo below joins the last one back to the
      // first.
      const Vec2 q[] = {f, {c.x, f.y}, c, {f.x, c.y}};
      for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 a = q[i];
        const Vec2 b = q[(i + 1) % 4];
        out.emplace_back(doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}});
      }
      return out;
    }
    if (phase_ != Phase::Second || s.drawing() == nullptr) return out;
    const Vec2 d = c - base_;
    std::size_t n = 0;
    for (const Handle h : selected_) {
      // Bounds the work done for each preview. Objects past the cap are not drawn here but are
      // still stretched by apply().
      if (n++ >= kStretchPreview) break;
      const doc::EntityRef e = s.drawing()->entity(h);
      if (!e) continue;
      // Works on a copy of the geometry, so the drawing is not touched. The choice between whole
      // and stretched must match the one in apply().
      doc::EntityKind k = e->kind;
      if (std::ranges::find(whole_, h) != whole_.end()) {
        k.transform(geom::Mat3::translate(d));
      } else {
        stretch_entity(k, windows_, d.x, d.y);
      }
      out.push_back(std::move(k));
    }
    out.emplace_back(doc::Line{{base_.x, base_.y, 0}, {c.x, c.y, 0}});
    return out;
  }

 private:
  // Adds or removes handles, depending on remove_. `whole` marks objects that were not found by a
  // window and so move as one piece.
  void add(Session& s, const std::vector<Handle>& hs, bool whole) {
    if (hs.empty()) {
      s.echo("0 found");
      return;
    }
    for (const Handle h : hs) {
      if (remove_) {
        std::erase(selected_, h);
        // Forgetting the mark as well lets an object that is removed and then added again by a
        // window be stretched.
        std::erase(whole_, h);
        continue;
      }
      if (std::ranges::find(selected_, h) == selected_.end()) selected_.push_back(h);
      // The mark sticks: an object picked first and caught by a window later still moves whole.
      if (whole && std::ranges::find(whole_, h) == whole_.end()) whole_.push_back(h);
    }
    s.echo(std::to_string(hs.size()) + " found, " + std::to_string(selected_.size()) + " total");
    s.set_selection(selected_);
  }

  std::expected<Step, EngineError> select_input(Session& s, const Input& in) {
    const doc::Drawing* d = s.drawing();
    if (const auto* pt = in.as<Input::Point>()) {
      if (d == nullptr) return Step::Continue;
      if (first_corner_) {
        const Vec2 f = *first_corner_;
        Bounds2 win;
        win.extend(f);
        win.extend(pt->p);
        // In automatic mode a drag to the left is a crossing window: first corner at x = 10,
        // second at x = 4. Equal x values give a plain window.
        const bool crossing = mode_ == WindowMode::Crossing || (mode_ == WindowMode::Automatic && pt->p.x < f.x);
        const auto found = select::select_window(*d, s.space(), win, crossing);
        // A window used for removal is not recorded, and earlier ones stay. Recorded windows apply
        // to every selected object not marked whole, whichever window found it.
        if (!remove_) windows_.push_back(win);
        add(s, found, false);
        first_corner_.reset();
        mode_ = WindowMode::Automatic;
        return Step::Continue;
      }
      // After an explicit window or crossing option the pick is skipped, so a corner may be placed
      // on top of an object.
      if (mode_ == WindowMode::Automatic) {
        if (const auto hit = select::pick(*d, s.space(), pt->p.x, pt->p.y, s.pick_tolerance())) {
          add(s, {*hit}, true);
          return Step::Continue;
        }
      }
      first_corner_ = pt->p;
      return Step::Continue;
    }
    if (const auto* sel = in.as<Input::Selection>()) {
      add(s, sel->handles, true);
      return Step::Continue;
    }
    std::optional<std::string> word;
    if (const auto* kw = in.as<Input::Keyword>()) word = kw->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    if (word) {
      // Any typed word abandons a window whose first corner was already given.
      first_corner_.reset();
      const std::string w = ascii_lowercase(trim_white_space(*word));
      if (w == "a" || w == "add") {
        remove_ = false;
      } else if (w == "r" || w == "remove") {
        remove_ = true;
      } else if (w == "w" || w == "window") {
        mode_ = WindowMode::Window;
      } else if (w == "c" || w == "crossing") {
        mode_ = WindowMode::Crossing;
      } else if (w == "f" || w == "fence" || w == "cp" || w == "wp") {
        s.echo("Polygon and fence selection are not available yet in STRETCH; use a crossing window.");
      } else if (w == "all" && d != nullptr) {
        std::vector<Handle> all;
        if (const doc::EntityStore* store = d->space(s.space())) {
          // Hidden objects are left out. Objects on locked layers are taken in here and skipped
          // later by apply().
          for (const auto& e : store->iter()) {
            if (d->is_visible(*e)) all.push_back(e->handle);
          }
        }
        add(s, all, true);
      } else if ((w == "l" || w == "last") && d != nullptr) {
        std::vector<Handle> last;
        if (const doc::EntityStore* store = d->space(s.space())) {
          // Each pass overwrites the single entry, which leaves the final object in the store's
          // order.
          for (const auto& e : store->iter()) last.assign(1, e->handle);
        }
        if (!last.empty()) add(s, last, true);
      } else if (w == "p" || w == "previous") {
        const auto* st = s.state();
        add(s, st != nullptr ? st->previous_selection : std::vector<Handle>{}, true);
      } else {
        s.echo("*Invalid selection*");
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // The first Enter only cancels an open window or a forced mode. Another one is needed to
      // finish selecting.
      if (first_corner_ || mode_ != WindowMode::Automatic) {
        first_corner_.reset();
        mode_ = WindowMode::Automatic;
        return Step::Continue;
      }
      if (selected_.empty()) return Step::Done;
      s.remember_selection(selected_);
      phase_ = Phase::Base;
    }
    return Step::Continue;
  }

  // Edits a copy and commits it once, so a failed edit leaves the session's drawing unchanged.
  // Missing objects and those on locked layers are skipped, and with nothing edited there is no
  // commit.
  std::expected<Step, EngineError> apply(Session& s, Vec2 d) {
    const doc::Drawing* current = s.drawing();
    if (current == nullptr) return std::unexpected(EngineError::no_document());
    doc::Drawing w = *current;
    bool changed = false;
    for (const Handle h : selected_) {
      const doc::EntityRef e = w.entity(h);
      if (!e || work::locked(w, *e)) continue;
      const bool whole = std::ranges::find(whole_, h) != whole_.end();
      auto ok = w.modify_entity(h, [&](doc::Entity& x) {
        if (whole) {
          x.kind.transform(geom::Mat3::translate(d));
        } else {
          stretch_entity(x.kind, windows_, d.x, d.y);
        }
      });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
      changed = true;
    }
    if (changed) {
      if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
    }
    s.set_selection({});
    return Step::Done;
  }

  std::optional<Vec2> first_corner_;
  Vec2 base_;
  std::vector<Handle> selected_;
  // Always a subset of selected_, because add() changes the two together.
  std::vector<Handle> whole_;
  std::vector<Bounds2> windows_;
  bool remove_ = false;
  WindowMode mode_ = WindowMode::Automatic;
  Phase phase_ = Phase::Select;
};

}  // namespace

MachinePtr make_stretch(const Session&) { return std::make_unique<StretchM>(); }

}  // namespace kavrel::commands::modify
