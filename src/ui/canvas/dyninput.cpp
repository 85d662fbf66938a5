// Dynamic input: parsing the typed fields, holding the cursor to them,
// completing them into a point text, the key handling the command line
// offers here first, and the box and popup at the cursor.
#include "ui/canvas/dyninput.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "engine/units.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/canvas/grip_dyn.hpp"
#include "ui/i18n/i18n.hpp"

namespace kavrel::ui::dyninput {

using canvas::OptionsMenu;
using geom::Vec2;

namespace {

// Reads the command line's text as two value fields, holds the cursor to them, turns them into a
// point text for Enter, and paints the box and popup at the cursor. The text is parsed again on
// each use: frame() decides whether fields apply, parse() splits the text, and the result feeds
// constrain(), complete() and dynamic_input(). What lasts between calls sits in app.canvas.dyn:
// the locked text, the open menu, the box anchor and the popup rows. A painting pass clears the
// rows first, draws the box, then lets options_menu() record them again.
std::optional<double> distance(std::string_view text) { return engine::units::parse_distance(text); }
// Angles typed into the fields are decimal degrees from the x axis, whatever
// the drawing's angle form.
std::optional<double> angle(std::string_view text) { return engine::AngleSettings{}.direction(text); }

// Case-sensitive, and applied to the prompt's text before translation, so the interface language
// does not change which prompts get fields.
bool starts_with_select(std::string_view text) { return text.starts_with("Select"); }

// The point the typed values count from. With base (3,4) and relative entry it is (3,4); with no
// base or with absolute entry it is (0,0), so the values are plain coordinates.
Vec2 origin(const Frame& f) { return f.base && !f.absolute ? *f.base : Vec2{0, 0}; }

}  // namespace

std::optional<Frame> frame(const CadApp& app) {
  const engine::Session& s = app.session;
  if (!s.settings.dynmode || s.implied_window || !s.running) return std::nullopt;
  const std::optional<engine::Prompt> p = s.current_prompt();
  if (!p || !p->accept.point || p->accept.select || starts_with_select(p->text)) return std::nullopt;
  return Frame{p->base, s.settings.dynpiCartesian, s.settings.dynpiAbsolute};
}

// None means the text is not for the fields, and callers then leave it as typed. "5<30" gives
// first "5", second "30", polar; a lone "5" is polar only when there is a base and the frame is
// not cartesian, which decides the separator Tab adds.
std::optional<Parsed> parse(std::string_view text, const Frame& f) {
  const std::string_view t = trim_white_space(text);
  // These prefixes already state how the point is meant. complete() writes them too, so its result
  // is not split into fields a second time.
  if (!t.empty() && (t.front() == '#' || t.front() == '@')) return std::nullopt;
  Parsed out;
  // The comma is looked for before '<', so a text holding both splits at its first comma.
  if (const std::size_t comma = t.find(','); comma != std::string_view::npos) {
    out.first = trim_white_space(t.substr(0, comma));
    out.second = trim_white_space(t.substr(comma + 1));
    out.separator = true;
  } else if (const std::size_t lt = t.find('<'); lt != std::string_view::npos) {
    out.first = trim_white_space(t.substr(0, lt));
    out.second = trim_white_space(t.substr(lt + 1));
    out.polar = true;
    out.separator = true;
  } else {
    out.first = t;
    out.polar = f.base.has_value() && !f.cartesian;
  }
  // An empty first field passes: in ",5" the missing value is later taken from the cursor. That is
  // why first_is_distance() must be asked before the value is used.
  if (!out.first.empty() && !distance(out.first)) return std::nullopt;
  // Only one separator is allowed. "1,2,3" leaves "2,3" as the second field and is refused here.
  if (out.second.find_first_of(",<") != std::string::npos) return std::nullopt;
  if (!out.second.empty() && !(out.polar ? angle(out.second) : distance(out.second))) return std::nullopt;
  return out;
}

bool first_is_distance(const Parsed& input) { return !input.first.empty() && distance(input.first).has_value(); }

bool can_lock_second(std::string_view text, const Frame& f) {
  const std::optional<Parsed> p = parse(text, f);
  if (!p || !p->separator || !first_is_distance(*p)) return false;
  const std::string_view second = trim_white_space(p->second);
  if (second.empty()) return false;
  return p->polar ? angle(second).has_value() : distance(second).has_value();
}

// Returns the cursor unchanged until a separator follows a usable first value; a lone "5" does not
// hold it yet.
Vec2 constrain(const Parsed& input, const Frame& f, bool second_locked, Vec2 cursor) {
  if (!input.separator || !first_is_distance(input)) return cursor;
  const Vec2 o = origin(f);
  const double v = *distance(input.first);
  const std::string_view second = trim_white_space(input.second);
  // A second value that is typed but not locked is ignored here, so the cursor stays free in that
  // direction until Tab locks it.
  if (second_locked && !second.empty()) {
    std::optional<Vec2> r;
    if (input.polar) {
      if (const auto a = angle(second)) r = o + Vec2{v * std::cos(*a), v * std::sin(*a)};
    } else if (const auto w = distance(second)) {
      r = o + Vec2{v, *w};
    }
    // A result that overflowed is dropped, and the cursor is then held by the first value alone.
    if (r && r->is_finite()) return *r;
  }
  if (input.polar) {
    const Vec2 d = cursor - o;
    const double len = d.length();
    // Scales the cursor's offset to the typed length. With origin (0,0), cursor (3,4) and 10
    // typed, the length is 5 and the result (6,8). An offset of almost zero has no direction and
    // would divide by zero, so the point then goes along the x axis.
    if (len > 1e-12) return o + d * (v / len);
    return o + Vec2{v, 0};
  }
  return {o.x + v, cursor.y};
}

// Fields left empty are filled from the cursor c, measured from the origin. Polar angles are in
// radians throughout and become degrees only in the text.
std::optional<std::string> complete(const Parsed& input, const Frame& f, Vec2 c, Vec2 last) {
  if (!input.separator) return std::nullopt;
  const Vec2 o = origin(f);
  const Vec2 d = c - o;
  double first = 0;
  double second = 0;
  if (!input.first.empty()) {
    const std::optional<double> v = distance(input.first);
    if (!v) return std::nullopt;
    first = *v;
    // The first value is typed, so only the second comes from the cursor; a typed second value
    // replaces it further down.
    second = input.polar ? (d.length() <= 1e-12 ? 0.0 : std::atan2(d.y, d.x)) : d.y;
  } else if (input.polar) {
    first = d.length();
    second = std::atan2(d.y, d.x);
  } else {
    first = d.x;
    second = d.y;
  }
  if (!input.second.empty()) {
    const std::optional<double> w = input.polar ? angle(input.second) : distance(input.second);
    if (!w) return std::nullopt;
    second = *w;
  }
  // The relative form is used only when the base is also the last point. For "5,2" with base
  // (10,0), a last point of (10,0) gives "@5,2", while a last point of (0,0) gives the absolute
  // "#15,2".
  if (f.base && !f.absolute && *f.base == last) {
    if (input.polar) return "@" + fmt_real(first) + "<<" + fmt_real(second * engine::kDegreesPerRadian);
    return "@" + fmt_real(first) + "," + fmt_real(second);
  }
  const double x = input.polar ? o.x + first * std::cos(second) : o.x + first;
  const double y = input.polar ? o.y + first * std::sin(second) : o.y + second;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return "#" + fmt_real(x) + "," + fmt_real(y);
}

// Compares the whole input, so any edit releases the lock without the editing code having to clear
// it, and restoring the exact text locks it again.
bool second_locked(const CadApp& app) {
  return app.canvas.dyn.locked_copy && *app.canvas.dyn.locked_copy == app.command_line.input;
}

namespace {

// Tab: the grip fields first, then moving to or locking the second field.
bool tab(CadApp& app) {
  if (grip_dyn::tab(app)) return true;
  const std::optional<Frame> f = frame(app);
  if (!f) return false;
  std::string& text = app.command_line.input;
  const std::optional<Parsed> p = parse(text, *f);
  // With nothing typed, Tab is left to the command line (the next snap
  // candidate), so cycling works with the fields shown.
  if (p && !p->separator && !p->first.empty()) {
    // Typing the separator is what moves to the second field: "5" becomes "5<" or "5,", and the
    // next parse sees the separator.
    text += p->polar ? '<' : ',';
    return true;
  }
  if (can_lock_second(text, *f)) {
    app.canvas.dyn.locked_copy = text;
    return true;
  }
  return false;
}

// Enter: the grip fields first; else the typed fields become a point text
// and the command line submits it as usual.
bool enter(CadApp& app) {
  if (grip_dyn::submit(app)) return true;
  // Done before the text is rewritten and even when no fields apply, so a lock never outlasts the
  // entry it was made for.
  app.canvas.dyn.locked_copy.reset();
  const std::optional<Frame> f = frame(app);
  if (!f) return false;
  std::string& text = app.command_line.input;
  const std::optional<Parsed> p = parse(text, *f);
  if (!p) return false;
  const Vec2 cursor = app.canvas.cursor.value_or(app.session.cursor);
  // When complete() gives nothing the text stays as typed. The function returns false either way,
  // because the command line must still see the event to submit the line.
  if (auto done = complete(*p, *f, cursor, app.session.last_point)) text = std::move(*done);
  return false;
}

}  // namespace

// Tab and space may arrive as typed text as well as keys, so both kinds are checked. Key releases
// are ignored, and a space counts as Enter only when space_submits is set.
bool command_line_event(CadApp& app, const InputEvent& e, bool space_submits) {
  const bool key = e.kind == InputEvent::Kind::Key && e.pressed;
  const bool text = e.kind == InputEvent::Kind::Text;
  if (!key && !text) return false;
  if ((key && e.key == Key::Tab) || (text && e.text == "\t")) return tab(app);
  if ((key && (e.key == Key::Enter || e.key == Key::KeypadEnter)) || (text && e.text == " " && space_submits)) {
    return enter(app);
  }
  if (key && e.key == Key::Down && !e.mods.ctrl && !e.mods.shift && !e.mods.alt && !e.mods.super) {
    const engine::Settings& s = app.session.settings;
    // Down is left to the command line while it is browsing or grips are hot.
    if (!s.dynmode || !s.dynprompt || app.command_line.browse || !app.canvas.hot_grips.empty()) return false;
    const std::optional<engine::Prompt> p = app.session.current_prompt();
    if (!p) return false;
    app.canvas.dyn.menu = OptionsMenu::open(p->keywords);
    // A prompt without keywords yields no menu, so the event is reported as unused.
    return app.canvas.dyn.menu.has_value();
  }
  return false;
}

}  // namespace kavrel::ui::dyninput

namespace kavrel::ui::canvas {

using geom::Vec2;

// Refusing an empty list means a menu opened here has at least one row, and its starting selection
// 0 is valid.
std::optional<OptionsMenu> OptionsMenu::open(const std::vector<std::string>& options) {
  if (options.empty()) return std::nullopt;
  return OptionsMenu{options, 0};
}

namespace {

std::string live_distance(double v) { return engine::units::format_distance(engine::kLunitsDecimal, 4, v); }

std::string degrees_text(double deg) { return fmt_real(deg) + "\xC2\xB0"; }

// One value field of the box; returns its right edge.
float draw_field(ImDrawList& painter, const Tokens& t, float x, float mid, float row, std::string_view value,
                 bool typed, bool active, bool locked) {
  const ImVec2 ts = text_size(value);
  // dynamic_input() measures the box with this same formula, so a change here must be made there
  // too. A locked field gets 10 more points for the padlock: 30 points of text give 50, and short
  // values still take 48.
  const float w = std::max(ts.x + 10 + (locked ? 10.0f : 0.0f), 48.0f);
  const ImVec2 a{x, mid - row / 2};
  const ImVec2 b{x + w, mid + row / 2};
  box_filled(painter, dv(a), dv(b), col(t.surface_alt), 2);
  box_outline(painter, dv(a), dv(b), active ? col(t.accent) : col(t.border), 2, active ? 1.5f : 1.0f);
  text_at(painter, {x + 5, mid - ts.y / 2}, typed ? col(t.text) : col(t.text_muted), value);
  if (active) {
    const float cx = x + 6 + ts.x;
    painter.AddLine({cx, a.y + 3}, {cx, b.y - 3}, col(t.text), 1);
  }
  if (locked) {
    const float lx = b.x - 8 - 3.5f;
    box_filled(painter, {lx, mid - 1}, {lx + 7, mid + 4}, col(t.accent), 1);
    // Screen y grows downward, so the arc from pi to 2 pi is the upper half circle: the shackle
    // above the padlock's body.
    painter.PathArcTo({lx + 3.5f, mid - 1}, 2, 3.141592653589793f, 2 * 3.141592653589793f);
    painter.PathStroke(col(t.accent), 0, 1.2f);
  }
  return b.x;
}

void options_arrow(ImDrawList& painter, const Tokens& t, float right, float mid) {
  const float cx = right - 9;
  const float cy = mid + 1;
  painter.AddTriangleFilled({cx - 4, cy - 2.5f}, {cx + 4, cy - 2.5f}, {cx, cy + 2.5f}, col(t.text_secondary));
}

// Where a box of that size hangs (its left and bottom): up and to the right of
// the cursor, flipped to the other side near the canvas's right or top edge
// and kept inside the canvas, so a panel docked beside it never covers it.
ImVec2 box_place(const CadApp& app, ImVec2 anchor, float w, float h) {
  float left = anchor.x + 18;
  float bottom = anchor.y - 14;
  const std::optional<ScreenRect>& r = app.canvas.canvas_rect;
  if (!r) return {left, bottom};
  // On a canvas from 0 to 800 with the anchor at 780, a box 100 wide would end at 898, so it flips
  // to start at 662.
  if (left + w > r->max.x) left = anchor.x - 18 - w;
  // The outer max wins when the box is wider than the canvas, keeping its left edge in view.
  left = std::max(r->min.x, std::min(left, r->max.x - w));
  if (bottom - h < r->min.y) bottom = anchor.y + 14 + h;
  bottom = std::min(r->max.y, std::max(bottom, r->min.y + h));
  return {left, bottom};
}

}  // namespace

void dynamic_input(CadApp& app, ImDrawList& painter, float px, float py) {
  DynInputState& dyn = app.canvas.dyn;
  // Cleared before any early return, so a pass that paints no popup leaves no old rows to click.
  dyn.rows.clear();
  // The anchor follows the pointer until a menu opens, then stays put, so the pointer can travel
  // to a row without the box moving away.
  if (!dyn.menu) {
    dyn.anchor = {px, py};
    dyn.anchor_frozen = false;
  } else if (!dyn.anchor_frozen) {
    dyn.anchor = {px, py};
    dyn.anchor_frozen = true;
  }
  const std::optional<engine::Prompt> prompt = app.session.current_prompt();
  if (!app.session.running || !prompt) return;
  const engine::Settings& s = app.session.settings;
  const Tokens t = Tokens::get();
  const std::string label = s.dynprompt ? std::string(i18n::t(prompt->text)) : std::string();
  const bool arrow = s.dynprompt && !prompt->keywords.empty();
  const std::optional<geom::Vec2> cursor = app.canvas.cursor;
  const std::string& input = app.command_line.input;
  const std::optional<dyninput::Frame> f = dyninput::frame(app);
  // Text the fields refuse, such as one starting with '@', gives no parse, and the prompt form is
  // painted instead.
  const std::optional<dyninput::Parsed> parsed = f ? dyninput::parse(input, *f) : std::nullopt;
  const ImVec2 anchor{dyn.anchor.x, dyn.anchor.y};
  float box_left = anchor.x + 18;
  float box_bottom = anchor.y - 14;

  if (f && parsed && cursor) {
    // The field form.
    const Vec2 o = f->base && !f->absolute ? *f->base : Vec2{0, 0};
    const Vec2 d = *cursor - o;
    std::string live[2];
    if (parsed->polar) {
      live[0] = live_distance(d.length());
      double deg = std::round(std::atan2(d.y, d.x) * engine::kDegreesPerRadian * 10) / 10;
      // Rounding can turn -179.96 into -180; it is shown as 180, so this angle lies above -180 and
      // up to 180.
      if (deg <= -180) deg += 360;
      live[1] = degrees_text(deg);
    } else {
      live[0] = live_distance(d.x);
      live[1] = live_distance(d.y);
    }
    const std::string typed[2] = {parsed->first, parsed->second};
    const bool locked2 = dyninput::second_locked(app);
    // The first field is active until a separator is typed, then the second until it is locked;
    // after that neither shows a caret.
    const bool active[2] = {!parsed->separator, parsed->separator && !locked2};
    const bool locked[2] = {parsed->separator && dyninput::first_is_distance(*parsed), locked2};
    const char* labels[2] = {parsed->polar ? "" : "X", parsed->polar ? "<" : "Y"};
    const bool at_marker = f->base && !f->absolute;
    const float row = text_size(label.empty() ? "X" : label).y + 6;
    // Measure first, then paint into the box.
    float w = 6 + text_size(label).x + 6;
    if (at_marker) w += text_size("@").x;
    for (int i = 0; i < 2; ++i) {
      const std::string& v = typed[i].empty() ? live[i] : typed[i];
      w += 6 + text_size(labels[i]).x + 3 + std::max(text_size(v).x + 10 + (locked[i] ? 10.0f : 0.0f), 48.0f);
    }
    w += 6 + (arrow ? 14.0f : 0.0f);
    const float h = row + 10;
    const ImVec2 place = box_place(app, anchor, w, h);
    box_left = place.x;
    box_bottom = place.y;
    const ImVec2 a{box_left, box_bottom - h};
    const ImVec2 b{box_left + w, box_bottom};
    box_filled(painter, dv(a), dv(b), col(t.overlay, 240), 3);
    box_outline(painter, dv(a), dv(b), col(t.overlay_line), 3, 1);
    const float mid = (a.y + b.y) / 2;
    float x = a.x + 6;
    text_at(painter, {x, mid - text_size(label).y / 2}, col(t.text_secondary), label);
    x += text_size(label).x + 6;
    if (at_marker) {
      text_at(painter, {x, mid - text_size("@").y / 2}, col(t.text_muted), "@");
      x += text_size("@").x;
    }
    for (int i = 0; i < 2; ++i) {
      x += 6;
      text_at(painter, {x, mid - text_size(labels[i]).y / 2}, col(t.text_muted), labels[i]);
      x += text_size(labels[i]).x + 3;
      const bool has_typed = !typed[i].empty();
      x = draw_field(painter, t, x, mid, row, has_typed ? typed[i] : live[i], has_typed, active[i], locked[i]);
    }
    if (arrow) options_arrow(painter, t, b.x, mid);
  } else {
    // The prompt form.
    if (!s.dynprompt) return;
    std::string text;
    if (!input.empty()) {
      text = label + ": " + input;
    } else if (prompt->base && cursor) {
      const Vec2 d = *cursor - *prompt->base;
      double deg = std::round(std::atan2(d.y, d.x) * engine::kDegreesPerRadian * 10) / 10;
      // Unlike the field form, negative angles wrap to a full turn here: -90 reads 270.
      if (deg < 0) deg += 360;
      if (deg >= 360) deg -= 360;
      text = label + "   " + live_distance(d.length()) + "  <  " + degrees_text(deg);
    } else if (cursor) {
      text = label + "   " + live_distance(cursor->x) + ", " + live_distance(cursor->y);
    } else {
      text = label;
    }
    const ImVec2 ts = text_size(text);
    const ImVec2 place = box_place(app, anchor, ts.x + (arrow ? 26.0f : 12.0f), ts.y + 8);
    box_left = place.x;
    box_bottom = place.y;
    const ImVec2 a{box_left, box_bottom - (ts.y + 8)};
    const ImVec2 b{box_left + ts.x + (arrow ? 26.0f : 12.0f), box_bottom};
    box_filled(painter, dv(a), dv(b), col(t.overlay, 240), 3);
    box_outline(painter, dv(a), dv(b), col(t.overlay_line), 3, 1);
    text_at(painter, {a.x + 6, a.y + 4}, col(t.text), text);
    if (arrow) options_arrow(painter, t, b.x, (a.y + b.y) / 2);
  }
  // Receives the live pointer, not the frozen anchor, because hovering picks the row.
  options_menu(app, painter, box_left, box_bottom, px, py);
}

void options_menu(CadApp& app, ImDrawList& painter, float left, float bottom, float px, float py) {
  DynInputState& dyn = app.canvas.dyn;
  if (!dyn.menu) return;
  OptionsMenu& menu = *dyn.menu;
  const Tokens t = Tokens::get();
  float h = 12;
  float w = 60;
  for (const std::string& o : menu.options) {
    const ImVec2 s = text_size(o);
    h = std::max(h, s.y);
    w = std::max(w, s.x);
  }
  h += 6;
  w += 28;
  const float top = bottom + 2;
  const float n = static_cast<float>(menu.options.size());
  box_filled(painter, {left, top}, {left + w, top + n * h + 4}, col(t.overlay, 240), 3);
  box_outline(painter, {left, top}, {left + w, top + n * h + 4}, col(t.overlay_line), 3, 1);
  // Hover is settled before the rows are painted, so the highlight matches the pointer in the same
  // pass. With the pointer off the rows the selection stays; on a shared edge the upper row wins.
  for (std::size_t i = 0; i < menu.options.size(); ++i) {
    const float y0 = top + 2 + static_cast<float>(i) * h;
    if (px >= left + 2 && px <= left + w - 2 && py >= y0 && py <= y0 + h) {
      menu.selected = i;
      break;
    }
  }
  for (std::size_t i = 0; i < menu.options.size(); ++i) {
    // The same geometry as the hover test: with top 100 and h 18, the rows span 102 to 120, then
    // 120 to 138.
    const ScreenRect r{{left + 2, top + 2 + static_cast<float>(i) * h},
                       {left + w - 2, top + 2 + static_cast<float>(i + 1) * h}};
    const float mid = (r.min.y + r.max.y) / 2;
    if (i == menu.selected) {
      box_filled(painter, {r.min.x, r.min.y}, {r.max.x, r.max.y}, col(t.blue_muted), 2);
      disc(painter, {r.min.x + 9, mid}, 2.5, col(t.accent));
    }
    text_at(painter, {r.min.x + 20, mid - text_size(menu.options[i]).y / 2}, col(t.text), menu.options[i]);
    dyn.rows.emplace_back(r, menu.options[i]);
  }
}

}  // namespace kavrel::ui::canvas
