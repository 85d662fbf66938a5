// Grip dimension input: the typing state, reading the fields, Tab and Enter,
// the constrained grip point and the dimension lines, arcs and fields.
#include "ui/canvas/grip_dyn.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "engine/units.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/canvas/dyninput.hpp"

namespace kavrel::ui::grip_dyn {

using canvas::col;
using canvas::text_size;
using canvas::box_filled;
using canvas::box_outline;
using canvas::clip_of;
using canvas::clip_point;
using canvas::dv;
using canvas::segment;
using engine::grip_dims::GripDimKind;
using geom::Vec2;

namespace {

// Runs the value fields that appear beside a dragged hot grip, from typed text to the point where
// the grip lands. The public functions first call dims, which matches the stored typing state to
// the current prompt and hot grip. Then values gathers the fields that read as numbers, and
// resolve turns them and the cursor into one point. That point either steers the drag (constrain)
// or is sent to the session as input (submit). The text being typed lives in the command line, not
// here; tab moves it into the stored list under the current field's index.
constexpr double kPi = 3.141592653589793;

// Handle and grip keep their old values; they count only while active is set, so dims tests active
// before comparing them.
void reset(canvas::GripDyn& g) {
  g.active = false;
  g.typed.clear();
  g.current = 0;
}

// Decides in draw between an arc and an offset line.
bool is_angle(GripDimKind k) { return k == GripDimKind::AngleDim || k == GripDimKind::AngleChangeDim; }

// Into (-pi, pi].
double signed_turn(double a) {
  // fmod keeps the sign of its input and leaves a value within one turn either way, so one
  // correction is enough. For example, -340 degrees becomes 20 and 270 becomes -90.
  a = std::fmod(a, 2 * kPi);
  if (a > kPi) a -= 2 * kPi;
  if (a <= -kPi) a += 2 * kPi;
  return a;
}

// Into [0, 2 pi).
double full_turn(double a) {
  a = std::fmod(a, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  // Adding a full turn to a tiny negative angle such as -1e-17 rounds to exactly 2 pi, which would
  // lie outside the half-open range.
  if (a >= 2 * kPi) a = 0;
  return a;
}

std::string degrees(double radians) {
  // Rounds to a tenth of a degree before formatting: 45.26 becomes 453 / 10, so 45.3.
  return fmt_real(std::round(radians * engine::kDegreesPerRadian * 10) / 10) + "\xC2\xB0";
}

std::string live_text(const GripDim& d, Vec2 cursor) {
  // The live value follows the cursor. A change dimension shows the difference from its starting
  // measure: with 10 measured and the cursor 12.5 away, the text gives 2.5.
  const Vec2 v = cursor - d.measured_from;
  switch (d.dim_kind) {
    case GripDimKind::LengthChangeDim:
      return engine::units::format_distance(engine::kLunitsDecimal, 4, v.length() - d.measured);
    case GripDimKind::AngleDim:
      return degrees(full_turn(std::atan2(v.y, v.x)));
    case GripDimKind::AngleChangeDim:
      // Without the wrap, a grip that started at 350 degrees and is now at 10 would read -340
      // instead of 20.
      return degrees(signed_turn(std::atan2(v.y, v.x) - d.measured));
    default:
      return engine::units::format_distance(engine::kLunitsDecimal, 4, v.length());
  }
}

std::optional<Vec2> cursor_of(const CadApp& app) {
  // The canvas's own cursor wins; the session's is the fallback.
  if (app.canvas.cursor) return app.canvas.cursor;
  return app.session.cursor;
}

}  // namespace

std::vector<GripDim> dims(CadApp& app) {
  canvas::GripDyn& g = app.canvas.grip_dyn;
  const std::optional<engine::Prompt> prompt = app.session.current_prompt();
  if (!dyninput::frame(app) || !prompt) {
    // With no input frame or no prompt, typed values are dropped, so they can't carry over into a
    // later drag.
    if (g.active) reset(g);
    return {};
  }
  if (!prompt->hot_grip) {
    reset(g);
    return {};
  }
  const engine::HotGrip hot = *prompt->hot_grip;
  std::vector<GripDim> out = engine::grip_dims::grip_dims(app.session);
  // The same object and grip mean the drag goes on, so the typed values stay. Another grip starts
  // with an empty list and the first field.
  if (g.active && g.handle == hot.handle && g.grip == hot.grip) {
    // The number of dimensions can differ between calls. With an empty result current is still 0,
    // which is why users of the index check it against the size.
    if (g.current >= out.size()) g.current = 0;
  } else {
    g.typed.clear();
    g.active = true;
    g.handle = hot.handle;
    g.grip = hot.grip;
    g.current = 0;
  }
  return out;
}

std::optional<double> read(const CadApp& app, const GripDim& dim, std::string_view text) {
  const std::string_view t = trim_white_space(text);
  // Blank text is no value, not zero, so an untouched field leaves its dimension free.
  if (t.empty()) return std::nullopt;
  std::optional<double> v;
  switch (dim.dim_kind) {
    case GripDimKind::AngleDim:
      // An absolute angle is read as a direction under the session's angle settings, while a
      // change of angle below is a plain turn that needs only the unit and the sense.
      v = app.session.angle_settings().direction(t);
      break;
    case GripDimKind::AngleChangeDim: {
      const engine::AngleSettings a = app.session.angle_settings();
      const engine::units::ParsedAngle p = engine::units::parse_units(t, a.aunits);
      // The result is counter-clockwise positive. If the drawing measures clockwise, a typed 30
      // degrees becomes -30 degrees, in radians.
      if (p.kind != engine::units::ParsedAngle::Kind::None) v = a.clockwise ? -p.radians : p.radians;
      break;
    }
    default:
      v = engine::units::parse_distance(t);
  }
  // An infinite or NaN value would spoil the resolved point, so it counts as unreadable.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::vector<std::pair<std::size_t, double>> values(CadApp& app, const std::vector<GripDim>& d) {
  const canvas::GripDyn& g = app.canvas.grip_dyn;
  const std::string& line = app.command_line.input;
  const bool typing = !trim_white_space(line).empty();
  std::vector<std::pair<std::size_t, double>> out;
  for (const auto& [i, text] : g.typed) {
    // Text in the command line overrides the value stored for the current field, so no index comes
    // out twice. If that text does not read, the field contributes nothing; if the line is blank,
    // the stored value stands.
    if (i >= d.size() || (i == g.current && typing)) continue;
    if (auto v = read(app, d[i], text)) out.emplace_back(i, *v);
  }
  if (g.current < d.size()) {
    if (auto v = read(app, d[g.current], line)) out.emplace_back(g.current, *v);
  }
  return out;
}

bool tab(CadApp& app) {
  const std::vector<GripDim> d = dims(app);
  if (d.empty()) return false;
  canvas::GripDyn& g = app.canvas.grip_dyn;
  std::string& line = app.command_line.input;
  const std::string trimmed(trim_white_space(line));
  // Only text that reads is stored, replacing an earlier value for the same field. Otherwise the
  // line is left as it is and just the current field moves on.
  if (g.current < d.size() && read(app, d[g.current], trimmed)) {
    std::erase_if(g.typed, [&](const auto& e) { return e.first == g.current; });
    g.typed.emplace_back(g.current, trimmed);
    line.clear();
  }
  // Wraps round: with two fields, 1 goes back to 0. The early return on an empty list keeps the
  // divisor above zero.
  g.current = (g.current + 1) % d.size();
  return true;
}

bool submit(CadApp& app) {
  const std::vector<GripDim> d = dims(app);
  if (d.empty()) return false;
  canvas::GripDyn& g = app.canvas.grip_dyn;
  std::string& line = app.command_line.input;
  if (!trim_white_space(line).empty()) {
    // Unreadable text ends the call before anything is cleared, so the user can still correct it.
    if (g.current >= d.size() || !read(app, d[g.current], line)) return false;
  }
  const auto v = values(app, d);
  if (v.empty()) return false;
  // The cursor fills in what the typed values leave open; without one the origin takes its place.
  const Vec2 cursor = cursor_of(app).value_or(Vec2{});
  const Vec2 p = engine::grip_dims::resolve(d, v, cursor);
  // The point is already computed, so the typing state can go before the session takes the input
  // and perhaps changes its prompt. A refusal is echoed, and the call still reports the key as
  // used.
  line.clear();
  reset(g);
  if (auto r = app.session.input(engine::Input::point(p)); !r) app.session.echo(r.error().display());
  return true;
}

std::optional<Vec2> constrain(CadApp& app, Vec2 cursor) {
  const std::vector<GripDim> d = dims(app);
  if (d.empty()) return std::nullopt;
  const auto v = values(app, d);
  // No value typed means no constraint, and the caller's cursor is left alone.
  if (v.empty()) return std::nullopt;
  const Vec2 p = engine::grip_dims::resolve(d, v, cursor);
  if (!p.is_finite()) return std::nullopt;
  return p;
}

bool draw(CadApp& app, ImDrawList& painter) {
  const canvas::CanvasState& st = app.canvas;
  if (!st.canvas_rect || !st.view) return false;
  const std::optional<Vec2> cursor = cursor_of(app);
  if (!cursor) return false;
  const std::vector<GripDim> d = dims(app);
  if (d.empty()) return false;
  const canvas::GripDyn& g = app.canvas.grip_dyn;
  const std::string& line = app.command_line.input;
  const Tokens t = Tokens::get();
  const canvas::ScreenRect rect = *st.canvas_rect;
  // Drawing y points up and screen y down, hence the minus. At scale 2, a point 5 right of and 5
  // above the view centre lands 10 right and 10 up on screen.
  const auto screen = [&](Vec2 p) {
    const canvas::ScreenPt c = rect.center();
    return ImVec2{static_cast<float>(c.x + (p.x - st.view->center.x) * st.view->scale),
                  static_cast<float>(c.y - (p.y - st.view->center.y) * st.view->scale)};
  };
  const ImVec2 G = screen(*cursor);
  int lengths = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const auto typed = std::ranges::find_if(g.typed, [&](const auto& e) { return e.first == i; });
    const bool current_typing = i == g.current && !line.empty();
    std::string text;
    if (current_typing) {
      text = line;
    } else if (typed != g.typed.end()) {
      text = typed->second;
    } else {
      text = live_text(d[i], *cursor);
    }
    // A field with a stored value gets the lock mark, even while new text is being typed over it.
    const bool locked = typed != g.typed.end();
    const ImVec2 F = screen(d[i].measured_from);
    ImVec2 centre;
    const GripDimKind kind = d[i].dim_kind;
    if (!is_angle(kind)) {
      ++lengths;
      const ImVec2 dv{G.x - F.x, G.y - F.y};
      const float len = std::sqrt(dv.x * dv.x + dv.y * dv.y);
      // The unit normal of the measured line. When both ends fall together there is no direction
      // to divide by, so straight up is used.
      const ImVec2 n = len > 0.001f ? ImVec2{-dv.y / len, dv.x / len} : ImVec2{0, -1};
      // Each further length line sits 24 points farther out. For a drag to the right the normal is
      // (0, 1), so the first line runs 24 below the object and the second 48.
      const ImVec2 off{n.x * 24.0f * static_cast<float>(lengths), n.y * 24.0f * static_cast<float>(lengths)};
      segment(painter, {F.x + off.x, F.y + off.y}, {G.x + off.x, G.y + off.y}, col(t.text_secondary), 1);
      for (const ImVec2 e : {F, G}) {
        // Extension lines run from 0.2 to 1.1 of the offset: for the first line, from 4.8 to 26.4
        // points, leaving a gap at the object and a short overshoot.
        segment(painter, {e.x + off.x * 0.2f, e.y + off.y * 0.2f}, {e.x + off.x * 1.1f, e.y + off.y * 1.1f},
                        col(t.text_muted), 1);
      }
      // The first field sits at the middle of its line and later ones at three quarters, which
      // helps keep stacked boxes apart.
      const float k = lengths == 1 ? 0.5f : 0.75f;
      centre = {F.x + off.x + k * dv.x, F.y + off.y + k * dv.y};
    } else {
      const float dist = std::hypot(G.x - F.x, G.y - F.y);
      // A cursor 50 points away gives radius 30, and one 200 away is held at 70. The factor 2.2
      // below then puts the arc of an angle change outside that of a plain angle at the same
      // distance.
      float radius = std::clamp(0.6f * dist, 24.0f, 70.0f);
      if (kind == GripDimKind::AngleChangeDim) radius *= 2.2f;
      const double a0 = kind == GripDimKind::AngleChangeDim ? d[i].measured : 0.0;
      const Vec2 v = *cursor - d[i].measured_from;
      const double a = full_turn(std::atan2(v.y, v.x));
      const double start = -a0;
      // Angles are negated because screen y points down, so the arc ends at -a. It takes the
      // shorter way round: from 0 to a cursor at 270 degrees the sweep is +90 on screen.
      const double sweep = signed_turn(a0 - a);
      for (int s = 0; s <= 24 && std::isfinite(F.x) && std::isfinite(F.y); ++s) {
        const double u = start + sweep * s / 24;
        painter.PathLineTo({F.x + radius * static_cast<float>(std::cos(u)), F.y + radius * static_cast<float>(std::sin(u))});
      }
      painter.PathStroke(col(t.text_secondary), 0, 1);
      const double m = start + sweep / 2;
      centre = {F.x + (radius + 24) * static_cast<float>(std::cos(m)), F.y + (radius + 24) * static_cast<float>(std::sin(m))};
    }
    // A measured point far out has no box to show its value in.
    if (!clip_point(dv(centre), clip_of(painter), 200)) continue;
    const ImVec2 ts = text_size(text);
    // The extra 11 points make room for the lock mark at the right edge; 40 is the least width, so
    // an empty field stays visible.
    const float w = std::max(ts.x + 10 + (locked ? 11.0f : 0.0f), 40.0f);
    const float h = ts.y + 6;
    const ImVec2 a{centre.x - w / 2, centre.y - h / 2};
    const ImVec2 b{centre.x + w / 2, centre.y + h / 2};
    const bool current = i == g.current;
    box_filled(painter, dv(a), dv(b), col(t.surface_alt), 2);
    box_outline(painter, dv(a), dv(b), current ? col(t.accent) : col(t.text_muted), 2, current ? 1.5f : 1.0f);
    canvas::text_at(painter, {a.x + 5, centre.y - ts.y / 2},
                    locked || current_typing ? col(t.text) : col(t.text_muted), text);
    // The caret of the current field, one point past the end of its text.
    if (current) segment(painter, {a.x + 6 + ts.x, a.y + 3}, {a.x + 6 + ts.x, b.y - 3}, col(t.text), 1);
    if (locked) {
      const float lx = b.x - 7;
      box_filled(painter, {lx - 3.5f, centre.y - 1}, {lx + 3.5f, centre.y + 4}, col(t.accent), 1);
      // From pi to 2 pi is the upper half circle on screen, forming the shackle above the filled
      // body.
      painter.PathArcTo({lx, centre.y - 1}, 2, 3.141592653589793f, 2 * 3.141592653589793f);
      painter.PathStroke(col(t.accent), 0, 1.2f);
    }
  }
  return true;
}

}  // namespace kavrel::ui::grip_dyn
