// The session's side of point modifiers: typed modifier words, inputs while
// modifiers wait for points, and the passage of a point through the frames.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "engine/snap/osnap.hpp"
#include "engine/units.hpp"

namespace kavrel::engine {

using pointmod::Frame;

namespace {

// At the limit the stack is left untouched. Callers that ignore the result still report the word
// as consumed, so it does not reach the command as text.
bool push(Session& s, Frame f) {
  if (s.frames.size() >= pointmod::kMaxFrames) {
    s.echo("Too many point modifiers.");
    return false;
  }
  s.frames.push_back(f);
  return true;
}

// "tra" is accepted and "tr" is not.
bool prefix_of_tracking(std::string_view w) {
  return w.size() >= 3 && w.size() <= 8 && std::string_view("tracking").starts_with(w);
}

}  // namespace

// An empty result means the text was not used here, while a Result means it was consumed. The
// tests run in a fixed order, angle, axis filter, snap word, then the remaining words, so a snap
// abbreviation wins over a later word spelled the same. Text matching none of them may still be a
// distance for the top frame.
std::optional<Result> Session::typed_modifier(std::string_view raw, const Prompt& prompt) {
  if (!running || !prompt.accept.point || prompt.accept.select || prompt.text.starts_with("Select")) {
    return std::nullopt;
  }
  const std::string text = pointmod::bare(raw);
  const doc::Drawing* d = drawing();
  const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};

  if (!text.empty() && text.front() == '<') {
    std::string_view after = std::string_view(text).substr(1);
    // One leading bracket is only the marker and is removed, but a doubled one is passed on whole:
    // "<45" is parsed as "45" and "<<45" as "<<45".
    const std::string angle_text = after.starts_with("<") ? "<" + std::string(after) : std::string(after);
    // The base is fixed when the lock is typed, so later changes of last_point do not move the
    // locked line.
    const geom::Vec2 base = prompt.base.value_or(last_point);
    if (const auto a = angles.direction(angle_text)) {
      const geom::Vec2 dir{std::cos(*a), std::sin(*a)};
      if (base.is_finite() && dir.is_finite()) {
        Frame f;
        f.kind = Frame::Kind::Angle;
        f.base = base;
        f.dir = dir;
        if (push(*this, f)) {
          std::string_view shown = text;
          while (!shown.empty() && shown.front() == '<') shown.remove_prefix(1);
          echo("Angle Override: " + std::string(shown));
        }
        return Result{};
      }
    }
  } else if (const auto axes = pointmod::Axes::parse(text)) {
    Frame f;
    f.kind = Frame::Kind::Filter;
    f.axes = *axes;
    (void)push(*this, f);
    return Result{};
  } else if (const auto mask = pointmod::parse_snap(text)) {
    Frame f;
    f.kind = Frame::Kind::Snap;
    f.mask = *mask;
    // A new snap word replaces the one on top instead of stacking, so the last one typed counts.
    if (!frames.empty() && frames.back().kind == Frame::Kind::Snap) {
      frames.back() = f;
    } else {
      (void)push(*this, f);
    }
    return Result{};
  } else {
    const std::string w = ascii_lowercase(text);
    std::optional<Frame::Kind> kind;
    if (w == "tt") kind = Frame::Kind::TempTrack;
    if (w == "tk" || prefix_of_tracking(w)) kind = Frame::Kind::Tracking;
    if (w == "fro" || w == "from") kind = Frame::Kind::From;
    if (w == "m2p" || w == "mtp") kind = Frame::Kind::Mid;
    if (kind) {
      Frame f;
      f.kind = *kind;
      (void)push(*this, f);
      return Result{};
    }
  }

  // Not a modifier word: a distance may still be taken by the top frame.
  if (frames.empty()) return std::nullopt;
  // Taken by copy because the branches below pop the frame and then still read its base and
  // direction.
  const Frame top = frames.back();
  const bool is_point = prompt::parse_point_with(text, angles, last_point).has_value();
  if (top.kind == Frame::Kind::Tracking && top.point && !is_point) {
    // A bare distance runs from the last tracking point along the axis on which the cursor is
    // farther away. From (2,3) with the cursor at (7,4), the offsets are 5 and 1, so typing 6
    // gives (8,3).
    if (const auto dist = units::parse_distance(text)) {
      const geom::Vec2 t = *top.point;
      geom::Vec2 dir = std::fabs(cursor.x - t.x) >= std::fabs(cursor.y - t.y)
                           ? geom::Vec2{cursor.x - t.x >= 0 ? 1.0 : -1.0, 0}
                           : geom::Vec2{0, cursor.y - t.y >= 0 ? 1.0 : -1.0};
      if (!dir.is_finite()) dir = {1, 0};
      return modifier_point(t + dir * *dist);
    }
  }
  if (top.kind == Frame::Kind::Angle) {
    // A full point typed by the user overrides the lock: the frame goes and the text is left for
    // normal parsing.
    if (is_point) {
      frames.pop_back();
      return std::nullopt;
    }
    // The lock is popped first, as the computed point already lies on its line; frames below still
    // receive it.
    if (const auto dist = units::parse_distance(text)) {
      frames.pop_back();
      return modifier_point(top.base + top.dir * *dist);
    }
  }
  return std::nullopt;
}

// An empty result lets the input go on to the command; otherwise the frames have dealt with it.
// The loop repeats only to peel off angle locks, which other input than a point or pick discards
// before the frame below is asked.
std::optional<Result> Session::modifier_input(Input& in) {
  while (!frames.empty()) {
    if (frames.back().kind == Frame::Kind::Angle && !in.is<Input::Point>() && !in.is<Input::Picked>()) {
      frames.pop_back();
      continue;
    }
    if (const auto* pt = in.as<Input::Point>()) return modifier_point(pt->p);
    if (const auto* pk = in.as<Input::Picked>()) {
      if (frames.size() == 1 && frames.back().kind == Frame::Kind::Snap) {
        frames.clear();
        return std::nullopt;  // already snapped by the override on the canvas
      }
      // With other frames waiting only the position matters, so the rest of the hit is dropped
      // here.
      return modifier_point(pk->hit.point);
    }
    // The frames stay on the stack, so the same sub-prompt can be answered again.
    if (in.is<Input::Keyword>() || in.is<Input::Text>() || in.is<Input::Selection>()) {
      echo("Invalid point.");
      return Result{};
    }
    if (in.is<Input::Enter>()) {
      // Enter finishes tracking by handing its last point to the frame below, or to the command if
      // none is left. The pop must come first, or modifier_point() would store the point in this
      // same frame again.
      if (frames.back().kind == Frame::Kind::Tracking && frames.back().point) {
        const geom::Vec2 p = *frames.back().point;
        frames.pop_back();
        return modifier_point(p);
      }
      frames.clear();
      return Result{};
    }
    // Cancel: the modifiers go and the cancel reaches the command.
    frames.clear();
    return std::nullopt;
  }
  return std::nullopt;
}

// Passes the point down the stack from the top. A frame that still needs a first point stores it,
// goes back on the stack and ends the call; a completed frame changes p and hands it to the next.
// The command gets the point only once the stack is empty.
Result Session::modifier_point(geom::Vec2 p) {
  if (!p.is_finite()) {
    echo("Invalid point.");
    return {};
  }
  while (!frames.empty()) {
    Frame f = frames.back();
    frames.pop_back();
    switch (f.kind) {
      case Frame::Kind::From:
        // The first point becomes last_point, which typed_modifier() hands to the point parser;
        // the second point passes through unchanged.
        if (!f.point) {
          f.point = p;
          frames.push_back(f);
          last_point = p;
          return {};
        }
        break;
      case Frame::Kind::Mid:
        if (!f.point) {
          f.point = p;
          frames.push_back(f);
          last_point = p;
          return {};
        }
        p = (*f.point + p) * 0.5;
        break;
      case Frame::Kind::Filter:
        if (!f.point) {
          f.point = p;
          frames.push_back(f);
          return {};
        }
        // A filter ".x" with first point (3,9) and second point (5,7) gives (3,7). The z flag
        // changes nothing here, because points have two coordinates.
        if (f.axes.x) p.x = f.point->x;
        if (f.axes.y) p.y = f.point->y;
        break;
      case Frame::Kind::Angle:
        // Projects onto the locked line, which relies on dir having unit length: with base (0,0)
        // and dir (1,0), the point (3,4) becomes (3,0).
        p = f.base + f.dir * (p - f.base).dot(f.dir);
        break;
      case Frame::Kind::Snap: {
        if (f.mask == 0) break;
        if (!has_document()) return std::unexpected(EngineError::no_document());
        const auto prompt = current_prompt();
        const double px = std::fmax(static_cast<double>(canvas_height), 1.0);
        const double ap = std::isnan(settings.aperture) ? 1.0 : std::fmax(settings.aperture, 1.0);
        // Converts the aperture from pixels to drawing units: a view 100 units high on a 500 pixel
        // canvas with an aperture of 10 gives 2. Both pixel values are held at 1 or more, so the
        // division cannot be by zero.
        const double aperture = documents[active].view().height / px * ap;
        const std::uint32_t mode = f.mask | (settings.osnaphatch ? kSnapModeHatch : 0);
        const auto hit = snap::osnap(*drawing(), space(), mode, prompt ? prompt->base : std::nullopt,
                                     prompt && prompt->with_snap, p, aperture);
        // The override is already popped and is spent by a miss, while the frames below it keep
        // waiting.
        if (!hit) {
          echo("No " + std::string(pointmod::snap_name(f.mask)) + " found for specified point.");
          return {};
        }
        if (!frames.empty()) {
          p = hit->point;
          break;
        }
        // The hit's viewport is in force only during the nested input call and the former value is
        // put back afterwards. A deferred hit travels as a pick because it has to keep more than
        // its position.
        const std::optional<ViewportVia> saved = std::exchange(via, hit->via);
        Result r = hit->deferred ? input(Input::picked(*hit)) : input(Input::point(hit->point));
        via = saved;
        return r;
      }
      case Frame::Kind::TempTrack:
        // The point goes to the tracker and not down the stack, so the command is still waiting
        // for its own point.
        tracker.acquire_temporary(p);
        last_point = p;
        return {};
      case Frame::Kind::Tracking:
        // Squares the point to the last one along the longer offset, ties going horizontal: from
        // (2,3), the point (7,4) becomes (7,3). The frame returns to the stack with the new point,
        // so tracking goes on until Enter.
        if (f.point) {
          const geom::Vec2 t = *f.point;
          p = std::fabs(p.y - t.y) <= std::fabs(p.x - t.x) ? geom::Vec2{p.x, t.y} : geom::Vec2{t.x, p.y};
        }
        f.point = p;
        frames.push_back(f);
        last_point = p;
        return {};
    }
  }
  return feed(Input::point(p));
}

}  // namespace kavrel::engine
