// Split geometry: lengths are computed in double precision and stored as
// single precision, so the same layout always cuts the same way.
#include "velko/layout/resize.hpp"

#include <algorithm>
#include <cmath>

namespace velko {

namespace geometry {

// Cuts r along axis into first, gap and second, which share their edges exactly. With width 100,
// gap 4, ratio 0.5 and minimum 10, avail is 96 and the parts run 0 to 48, 48 to 52 and 52 to 100.
std::optional<SplitLayout> split_rect(const Bounds& r, SplitAxis axis, SplitSize size, float gap, float minimum) {
  const float w = r.width(), h = r.height();
  if (!r.finite() || !std::isfinite(w) || !std::isfinite(h) || w < 0.0f || h < 0.0f) return std::nullopt;
  if (!std::isfinite(gap) || gap < 0.0f || !std::isfinite(minimum) || minimum < 0.0f) return std::nullopt;
  if (!std::isfinite(size.value)) return std::nullopt;
  const bool horizontal = axis == SplitAxis::Horizontal;
  const double len = horizontal ? w : h;
  // A gap longer than the rectangle shrinks to its whole length, which leaves avail at 0 and both
  // panes empty instead of negative.
  const double g = std::min<double>(gap, len);
  const double avail = len - g;
  double wanted = 0.0;
  switch (size.kind) {
    case SplitSize::Kind::Ratio:
      wanted = static_cast<double>(size.value) * avail;
      break;
    case SplitSize::Kind::FixedFirst:
      wanted = size.value;
      break;
    case SplitSize::Kind::FixedSecond:
      wanted = avail - static_cast<double>(size.value);
      break;
  }
  // Capping the minimum at half keeps m <= avail - m, which std::clamp requires. With avail 30 and
  // minimum 20, m becomes 15 and each side gets 15.
  const double m = std::min<double>(minimum, avail / 2.0);
  SplitLayout out;
  out.first_len = static_cast<float>(std::clamp(wanted, m, avail - m));
  out.available = static_cast<float>(avail);
  const float gf = static_cast<float>(g);
  if (horizontal) {
    // Adding in single precision can round past the far edge, so both cuts are held at x1 and
    // second never gets a negative width.
    const float s = std::min(r.x0 + out.first_len, r.x1);
    const float e = std::min(s + gf, r.x1);
    out.first = {r.x0, r.y0, s, r.y1};
    out.gap_rect = {s, r.y0, e, r.y1};
    out.second = {e, r.y0, r.x1, r.y1};
  } else {
    const float s = std::min(r.y0 + out.first_len, r.y1);
    const float e = std::min(s + gf, r.y1);
    out.first = {r.x0, r.y0, r.x1, s};
    out.gap_rect = {r.x0, s, r.x1, e};
    out.second = {r.x0, e, r.x1, r.y1};
  }
  return out;
}

}  // namespace geometry

// Turns a movement of the divider back into a size of the same kind. The start is first_len, the
// length after clamping, and not size.value, which is only checked for being finite. With
// first_len 48, available 96, delta 12 and minimum 10, pos is 60: the result is 0.625 as a ratio,
// 60 as FixedFirst or 36 as FixedSecond.
std::optional<SplitSize> SplitLayout::resized(SplitSize size, float delta, float minimum) const {
  if (!std::isfinite(size.value) || !std::isfinite(delta) || !std::isfinite(minimum) || minimum < 0.0f)
    return std::nullopt;
  // The ratio below divides by this length. Written as a negation, the test refuses NaN as well as
  // zero and negative lengths.
  if (!(available > 0.0f)) return std::nullopt;
  const double avail = available;
  const double m = std::min<double>(minimum, avail / 2.0);
  const double pos = std::clamp(static_cast<double>(first_len) + delta, m, avail - m);
  switch (size.kind) {
    case SplitSize::Kind::Ratio:
      return SplitSize{size.kind, static_cast<float>(pos / avail)};
    case SplitSize::Kind::FixedFirst:
      return SplitSize{size.kind, static_cast<float>(pos)};
    case SplitSize::Kind::FixedSecond:
      return SplitSize{size.kind, static_cast<float>(avail - pos)};
  }
  return std::nullopt;
}

}  // namespace velko

namespace velko {

// Returns the response with the movement asked for in this call along the split axis. Nothing is
// resized here: the caller has to apply the delta, for which SplitLayout::resized has the matching
// parameter.
std::pair<gui::Response, float> ResizeHandle::show() const {
  const bool horizontal = axis == SplitAxis::Horizontal;
  // The grab area grows only across the divider, along the direction it moves in. The fills below
  // still paint the narrower rect.
  const Bounds wide = horizontal ? Bounds{rect.x0 - grab_margin, rect.y0, rect.x1 + grab_margin, rect.y1}
                                 : Bounds{rect.x0, rect.y0 - grab_margin, rect.x1, rect.y1 + grab_margin};
  bool enabled = rect.finite() && rect.width() >= 0.0f && rect.height() >= 0.0f && wide.finite() &&
                 std::isfinite(grab_margin) && grab_margin >= 0.0f && grab_margin <= 4096.0f && std::isfinite(step) &&
                 step >= 0.0f;
  if (enabled && value) {
    const auto& [cur, lo, hi] = *value;
    enabled = std::isfinite(cur) && std::isfinite(lo) && std::isfinite(hi) && lo <= hi;
  }
  if (!enabled) {
    // A handle with unusable numbers still issues its item and description under the same id, but
    // with empty areas, marked as not enabled and with a delta of 0.
    const gui::Response none = gui::item(id, {}, {});
    gui::describe({"button", label, false, std::nullopt});
    return {none, 0.0f};
  }
  gui::Response r = gui::item(id, wide.clipped(gui::clip()), {.click = false, .drag = true, .focus = true});
  gui::describe({value ? "slider" : "button", label, true, std::nullopt});
  // Holding the handle gives it focus so that the arrow keys can go on moving it. r was taken
  // before this, so the key branch below still sees the old focus state in this call.
  if (r.held && !r.has_focus) gui::give_focus(id);
  float delta = 0.0f;
  if (r.held) delta = horizontal ? r.drag_delta.x : r.drag_delta.y;
  if (r.has_focus) {
    // Key steps add to the drag, so both can count in one call.
    if (gui::key_pressed(horizontal ? gui::Key::Left : gui::Key::Up)) delta -= step;
    if (gui::key_pressed(horizontal ? gui::Key::Right : gui::Key::Down)) delta += step;
  }
  // A non-finite drag or an overflowing sum counts as no movement; resized would refuse such a
  // delta.
  if (!std::isfinite(delta)) delta = 0.0f;
  if (r.held) {
    gui::fill(rect, drag_color);
  } else if (r.has_focus) {
    gui::fill(rect, focus_color);
  } else if (r.hovered) {
    gui::fill(rect, hover_color);
  }
  if (r.hovered || r.held) gui::set_cursor(horizontal ? gui::Cursor::ResizeHorizontal : gui::Cursor::ResizeVertical);
  return {r, delta};
}

}  // namespace velko
