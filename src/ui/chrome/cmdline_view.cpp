// The command line over the canvas: its geometry, the history strip or
// window, the grip that sets the number of history lines, the prompt with
// clickable keywords, the typed text with its caret, and the suggestions.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/chrome/cmdline.hpp"
#include "ui/chrome/draw.hpp"
#include "ui/control/widgets.hpp"
#include "ui/menus/shortcut_menus.hpp"

namespace kavrel::ui::cmdline {

namespace {

using chrome::col;
using chrome::im;
using chrome::text_at;
using chrome::text_size;

// Height of one history line. The strip's height, the scrolling window and the grip's drag step
// all count in it.
constexpr float kLine = 16.0f;
constexpr float kPromptSize = 12.5f;
constexpr float kSmall = 11.5f;
constexpr float kRow = 20.0f;

// Whole history lines that fit between the canvas top and the bar, leaving 8 points spare. With
// the bar at 500 and the top at 100, 392 / 16 gives 24. The room is held at zero or more because a
// negative float must not be cast to an unsigned type.
std::uint32_t fit_lines(const Rect& b, float canvas_top) {
  const float room = std::max(b.y0 - canvas_top - 8, 0.0f);
  return static_cast<std::uint32_t>(std::floor(room / kLine));
}

// The strip's lift: how far the suggestions sit above the bar.
float lift(const Zones& z) { return z.strip_shown ? z.strip.y1 - z.strip.y0 + 4 : 0.0f; }

// One piece of the prompt line.
struct Piece {
  std::string text;
  theme::Rgba colour;
  // Index into the prompt's keywords; empty for plain text, which cannot be clicked.
  std::optional<std::size_t> keyword;
};

// Splits the prompt line into coloured runs. line_start, keyword_rects and paint all take their
// runs from here, which keeps measured, clickable and painted text in step. A running "line" with
// keywords Close and Undo reads, untranslated, "LINE Specify next point or [Close/Undo]: ".
std::vector<Piece> prompt_pieces(const CadApp& app, const Tokens& tokens) {
  std::vector<Piece> out;
  const engine::Session& s = app.session;
  const std::optional<engine::Prompt> prompt = s.current_prompt();
  if (!prompt) {
    // The hint gives way as soon as something is typed, since the input is painted right after
    // these pieces.
    if (app.command_line.input.empty()) out.push_back({std::string(i18n::t("Type a command")), tokens.text_muted, {}});
    return out;
  }
  if (s.running && s.running->id != "grip") out.push_back({ascii_uppercase(s.running->id) + " ", tokens.text_muted, {}});
  out.push_back({std::string(i18n::t(prompt->text)), tokens.text, {}});
  if (!prompt->keywords.empty()) {
    out.push_back({prompt->text.empty() ? std::string(" [") : std::string(i18n::t(" or [")), tokens.text, {}});
    for (std::size_t i = 0; i < prompt->keywords.size(); ++i) {
      if (i > 0) out.push_back({"/", tokens.text, {}});
      out.push_back({prompt->keywords[i], tokens.blue_text, i});
    }
    out.push_back({"]", tokens.text, {}});
  }
  if (prompt->default_value) out.push_back({" <" + *prompt->default_value + ">", tokens.text, {}});
  out.push_back({": ", tokens.text, {}});
  return out;
}

struct KeywordHit {
  Rect rect;
  std::string word;
  bool hovered = false;
};

// Where the prompt line may show: from after the glyph to before the toggle
// button.
float line_left(const Rect& b) { return b.x0 + 30; }
float line_right(const Rect& b) { return b.x1 - 24; }

// Where the prompt line starts: at its place, or as far to the left as a line
// longer than the bar needs to keep its end (the input and the caret) in
// view, as a text field scrolls; what is left of the bar is cut off.
float line_start(const CadApp& app, const Rect& b) {
  float width = text_size(kPromptSize, app.command_line.input).x + 2;  // the caret after the input
  for (const Piece& p : prompt_pieces(app, Tokens::get())) width += text_size(kPromptSize, p.text).x;
  return line_left(b) - std::max(line_left(b) + width - line_right(b), 0.0f);
}

// The keyword regions of the prompt line, laid out as painted: each cut to
// the part that shows, none for one wholly cut off.
std::vector<KeywordHit> keyword_rects(const CadApp& app, const Rect& b) {
  std::vector<KeywordHit> out;
  float x = line_start(app, b);
  for (const Piece& p : prompt_pieces(app, Tokens::get())) {
    const float w = text_size(kPromptSize, p.text).x;
    if (p.keyword) {
      const float x0 = std::max(x, line_left(b)), x1 = std::min(x + w, line_right(b));
      // A keyword that is wholly cut off gets zero width instead of a negative one, and is still
      // added: paint pairs the n-th keyword piece with the n-th entry. With the left limit at 130,
      // a word from 90 to 120 becomes 130 to 130.
      out.push_back({{x0, b.y0 + 3, std::max(x0, x1), b.y0 + 21}, p.text, false});
    }
    x += w;
  }
  return out;
}

}  // namespace

Rect bar(const Rect& canvas) {
  const float W = canvas.width();
  const float c = std::clamp(0.48f * W, 360.0f, 760.0f);
  // The preferred width yields to a narrow canvas, keeping 4 points free on each side. A canvas
  // 1000 wide gives 480, one 500 wide gives the minimum of 360, and one 300 wide gives 292.
  const float w = std::min(c, std::max(W - 8, 0.0f));
  const float x0 = (canvas.x0 + canvas.x1) / 2 - w / 2;
  return {x0, canvas.y1 - 34, x0 + w, canvas.y1 - 10};
}

Zones zones(const CadApp& app, const Rect& b, float canvas_top, float canvas_bottom) {
  Zones z;
  const std::size_t lines = app.session.history.size();
  // Top edge of whatever history is showing; the grip is centred on it. With no history shown it
  // stays at the bar's top.
  float t = b.y0;
  if (app.command_line.history_expanded) {
    const float n = static_cast<float>(std::max<std::size_t>(lines, 3));
    // The window grows with the history, from three lines up to half the canvas height, though
    // that cap never falls below 48. Ten lines ask for 164: a canvas 600 high allows it, one 200
    // high limits it to 100.
    const float h = std::min(kLine * n + 4, std::max((canvas_bottom - canvas_top) / 2, 48.0f));
    z.window_shown = true;
    z.window = {b.x0, b.y0 - h - 4, b.x1, b.y0 - 2};
    t = b.y0 - h - 4;
  } else {
    // The tightest of four limits wins: the user's setting, the room, the lines that exist and the
    // fixed maximum. A setting of 5 with only 3 lines in the history shows 3, and zero hides the
    // strip.
    const std::size_t k = std::min<std::size_t>(
        {static_cast<std::size_t>(app.ui_state.history_lines), fit_lines(b, canvas_top), lines, kMaxHistoryLines});
    if (k > 0) {
      z.strip_shown = true;
      z.strip = {b.x0, b.y0 - kLine * static_cast<float>(k) - 4, b.x1, b.y0 - 2};
      t = z.strip.y0;
    }
  }
  const float cy = (b.y0 + b.y1) / 2;
  // The grip reaches 3 points to either side of the edge. Without a strip it lies on the bar's top
  // edge, so lines can still be pulled out from a setting of zero.
  z.grip = {b.x0, t - 3, b.x1, t + 3};
  z.toggle = {b.x1 - 14 - 12, cy - 11, b.x1 - 14 + 12, cy + 11};
  z.area = {b.x0, std::min(b.y0, t - 3), b.x1, std::max(b.y1, t + 3)};
  if (!app.session.running) {
    const std::size_t m = suggestions(app.session.registry, app.command_line.input).size();
    if (m > 0) {
      // interact and paint work out the same top for the suggestions, so a change to this formula
      // belongs in all three. With the bar at 500, three suggestions and a two-line strip, the
      // lift is 38 and the top is 396.
      const float s = b.y0 - 6 - kRow * static_cast<float>(m) - lift(z);
      z.area.y0 = std::min(z.area.y0, s);
      z.area.y1 = std::max(z.area.y1, s + 1);
    }
  }
  return z;
}

// Registers the regions from the topmost down, then handles the pointer. Clicks on suggestions and
// keywords are only noted in the loops and carried out at the end, once every region of the frame
// has been registered from the same session state.
void interact(CadApp& app, const Rect& canvas) {
  CmdLine& line = app.command_line;
  const Rect b = bar(canvas);
  const Zones z = zones(app, b, canvas.y0, canvas.y1);
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui reports an unusable position when there is no mouse, and the hit tests and the drag
  // arithmetic must not work with it.
  const bool pointer_known = ImGui::IsMousePosValid();
  const float px = io.MousePos.x;
  const float py = io.MousePos.y;

  ImGui::PushID("cmdline-layer");
  // Suggestions and keywords first: the first region under the pointer
  // takes it, and these lie over the command line's own region.
  std::optional<std::string> started;
  if (!app.session.running) {
    const std::vector<Suggestion> list = suggestions(app.session.registry, line.input);
    const float top = b.y0 - 6 - kRow * static_cast<float>(list.size()) - lift(z);
    for (std::size_t i = 0; i < list.size(); ++i) {
      ImGui::PushID("sug");
      // Every row uses the same label, so the index is what makes its ImGui id unique.
      ImGui::PushID(static_cast<int>(i));
      const float y = top + kRow * static_cast<float>(i);
      // Suggestion names are command ids in upper case; lowering them gives back the id that
      // app.start is called with.
      if (chrome::region("row", im(b.x0 + 24, y), im(b.x1, y + kRow))) started = ascii_lowercase(list[i].name);
      control::record_widget(list[i].name, "button");
      ImGui::PopID();
      ImGui::PopID();
    }
  }
  std::optional<std::string> picked;
  const std::vector<KeywordHit> keywords = keyword_rects(app, b);
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (keywords[i].rect.width() <= 0) continue;  // cut off: not there to click
    ImGui::PushID("kw");
    ImGui::PushID(static_cast<int>(i));
    if (chrome::region("word", im(keywords[i].rect.x0, keywords[i].rect.y0), im(keywords[i].rect.x1, keywords[i].rect.y1))) {
      picked = keywords[i].word;
    }
    control::record_widget(keywords[i].word, "button");
    ImGui::PopID();
    ImGui::PopID();
  }
  const bool clicked = chrome::region("cmdline", im(z.area.x0, z.area.y0), im(z.area.x1, z.area.y1));
  // These two queries refer to the last item submitted, so they must directly follow the region
  // above.
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  menus::shortcut_menus::attach(app, menus::shortcut_menus::command_line_entries);
  ImGui::PopID();

  // Pointer shape.
  if (line.resize) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  } else if (hovered && pointer_known) {
    if (!z.window_shown && z.grip.contains(px, py)) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    } else if (z.toggle.contains(px, py) || (z.strip_shown && z.strip.contains(px, py))) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
  }
  // The grip: dragging up adds a line per 16 points.
  const ImVec2 press = io.MouseClickedPos[ImGuiMouseButton_Left];
  // The press position decides, not the current one: by the time the movement counts as a drag,
  // the pointer may already be off the grip, which is only 6 points high.
  if (!line.resize && active && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !z.window_shown &&
      z.grip.contains(press.x, press.y)) {
    // The drag starts from the setting reduced to what fits. With a setting of 12 and room for 5
    // it starts at 5, so pulling down takes effect at once instead of first using up seven unseen
    // lines.
    const auto lines = std::min({app.ui_state.history_lines, fit_lines(b, canvas.y0), kMaxHistoryLines});
    line.resize = Resize{press.y, lines};
  }
  if (line.resize) {
    if (active && pointer_known) {
      // Measured from the start of the drag and not from the last frame, so rounding does not add
      // up. Starting with 3 lines, 40 points upward asks for 5.5, which rounds to 6.
      const double asked = std::round(static_cast<double>(line.resize->start_lines) +
                                      static_cast<double>(line.resize->start_y - py) / kLine);
      // Clamped before the cast, as dragging far down makes the value negative.
      const auto lines = static_cast<std::uint32_t>(std::clamp(asked, 0.0, static_cast<double>(kMaxHistoryLines)));
      // The command runs only when the whole number of lines changes, not on every frame of the
      // drag.
      if (lines != app.ui_state.history_lines) (void)app.run("ui.cmdline.lines", JsonObject{{"lines", lines}});
    }
    if (!active) line.resize.reset();
  }
  // A click that was no drag: the toggle or the strip flips the history window.
  const float drag = io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left];
  // ImGui keeps the drag distance squared, so the threshold is squared too: 6 points compare as
  // 36. The distance is the largest since the press, so dragging away and back is no click.
  const float threshold = io.MouseDragThreshold * io.MouseDragThreshold;
  if (clicked && pointer_known && drag < threshold &&
      (z.toggle.contains(px, py) || (z.strip_shown && z.strip.contains(px, py)))) {
    (void)app.run("ui.toggle.history", JsonObject{});
  }
  if (picked) {
    if (auto r = app.session.input(engine::Input::keyword(*picked)); !r) {
      // The answer to a keyword click is not shown.
    }
  }
  if (started) {
    // The typed part of the name goes first; otherwise it would remain as input for the command
    // being started.
    line.input.clear();
    app.start(*started);
  }
}

// Works out the geometry again from the current state, so a change made by interact shows in the
// same frame. Painting runs from back to front: history, bar, prompt line, toggle, then the
// suggestions, which may cover the open history window.
void paint(CadApp& app, const Rect& canvas) {
  const CmdLine& line = app.command_line;
  const Tokens tokens = Tokens::get();
  const Rect b = bar(canvas);
  const Zones z = zones(app, b, canvas.y0, canvas.y1);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect(im(canvas.x0, canvas.y0), im(canvas.x1, canvas.y1), /*intersect_with_current_clip_rect=*/true);
  const float cy = (b.y0 + b.y1) / 2;
  const std::vector<std::string>& history = app.session.history;

  if (z.window_shown) {
    dl.AddRectFilled(im(z.window.x0, z.window.y0), im(z.window.x1, z.window.y1), col(tokens.overlay), 3);
    dl.AddRect(im(z.window.x0, z.window.y0), im(z.window.x1, z.window.y1), col(tokens.border), 3);
    // The child window moves the layout cursor, so the host window's position is saved here and
    // restored afterwards.
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(im(z.window.x0 + 8, z.window.y0 + 3));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // ImGui reads a child size of zero or less as relative to the remaining space, hence the
    // minimum of 1.
    const ImVec2 size(std::max(z.window.width() - 16, 1.0f), std::max(z.window.height() - 6, 1.0f));
    if (ImGui::BeginChild("cmd_history", size, /*border=*/false)) {
      // Read before the rows are laid out: the view follows new lines only if it was already at
      // the end, and a user who has scrolled up stays put.
      const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
      ImGuiListClipper clipper;
      // The clipper lays out only the visible rows and relies on each being exactly kLine high,
      // which is why the item spacing is zero. The count is capped to fit an int.
      clipper.Begin(static_cast<int>(std::min<std::size_t>(history.size(), 1u << 30)), kLine);
      ImDrawList& inner = *ImGui::GetWindowDrawList();
      while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
          const ImVec2 at = ImGui::GetCursorScreenPos();
          text_at(inner, kSmall, at.x, at.y + kLine / 2, tokens.text_secondary, history[static_cast<std::size_t>(i)]);
          // Gives the row its height in the layout, which scrolling depends on.
          ImGui::Dummy(ImVec2(1, kLine));
        }
      }
      if (at_end) ImGui::SetScrollHereY(1.0f);
    }
    // EndChild is due even when BeginChild returned false, so it stays outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::SetCursorScreenPos(saved);
  } else if (z.strip_shown) {
    dl.AddRectFilled(im(z.strip.x0, z.strip.y0), im(z.strip.x1, z.strip.y1), col(tokens.overlay_dim), 3);
    // Gets the line count back from the height zones gave the strip, 16 per line plus 2: a height
    // of 50 gives 3. Rounding absorbs float error.
    const auto k = static_cast<std::size_t>(std::lround((z.strip.height() - 2) / kLine));
    for (std::size_t i = 0; i < k && i < history.size(); ++i) {
      // The newest k lines with the oldest of them on top: for 10 lines and k = 3, indices 7, 8
      // and 9.
      const std::string& text = history[history.size() - k + i];
      dl.AddText(ImGui::GetFont(), kSmall, im(b.x0 + 8, z.strip.y0 + 1 + kLine * static_cast<float>(i)),
                 col(tokens.text_secondary), text.data(), text.data() + text.size());
    }
  }
  // The bar.
  dl.AddRectFilled(im(b.x0, b.y0), im(b.x1, b.y1), col(tokens.overlay), 3);
  dl.AddRect(im(b.x0 + 0.5f, b.y0 + 0.5f), im(b.x1 - 0.5f, b.y1 - 0.5f), col(tokens.overlay_line), 3);
  text_at(dl, 12.0f, b.x0 + 8, cy, tokens.text_secondary, ">_");
  float x = line_start(app, b);
  // Cuts off the part of a long line that starts left of the bar, so it cannot run over the glyph.
  // This clip is popped before the toggle is drawn.
  dl.PushClipRect(im(line_left(b), b.y0), im(line_right(b), b.y1), /*intersect_with_current_clip_rect=*/true);
  const std::vector<KeywordHit> keywords = keyword_rects(app, b);
  // Counts keyword pieces only, to find each one's rectangle.
  std::size_t kw = 0;
  for (const Piece& p : prompt_pieces(app, tokens)) {
    if (p.keyword && kw < keywords.size()) {
      const Rect& r = keywords[kw++].rect;
      if (r.width() > 0 && ImGui::IsMousePosValid() && r.contains(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y)) {
        dl.AddRectFilled(im(r.x0, r.y0), im(r.x1, r.y1), col(tokens.blue_muted), 2);
      }
    }
    x += text_at(dl, kPromptSize, x, cy, p.colour, p.text);
  }
  x += text_at(dl, kPromptSize, x, cy, tokens.text, line.input);
  // The caret blinks with a period of a second for a while after input (the
  // application asks for the frames), then stays lit.
  if (!app.carets_blink() || static_cast<long long>(ImGui::GetTime() * 2) % 2 == 0) {
    dl.AddLine(im(x + 1, b.y0 + 5), im(x + 1, b.y1 - 5), col(tokens.text), 1);
  }
  dl.PopClipRect();
  // The toggle's chevron on a 24 grid scaled into 14 points.
  const float s = 14.0f / 24.0f;
  const float ox = b.x1 - 14 - 7;
  const float oy = cy - 7;
  // Maps grid points into a 14-point square centred on the toggle region from zones; (12, 9) lands
  // 7 right and 5.25 down from its corner.
  const auto g = [&](float gx, float gy) { return im(ox + gx * s, oy + gy * s); };
  const ImVec2 up[] = {g(6, 15), g(12, 9), g(18, 15)};
  const ImVec2 down[] = {g(6, 9), g(12, 15), g(18, 9)};
  dl.AddPolyline(z.window_shown ? down : up, 3, col(tokens.text_secondary), 0, 1.5f);

  if (!app.session.running) {
    const std::vector<Suggestion> list = suggestions(app.session.registry, line.input);
    if (!list.empty()) {
      const float m = static_cast<float>(list.size());
      const float top = b.y0 - 6 - kRow * m - lift(z);
      const float left = b.x0 + 24;
      const float right = left + std::max(b.width() - 24, 0.0f);
      dl.AddRectFilled(im(left, top), im(right, top + kRow * m), col(tokens.surface_deep), 3);
      dl.AddRect(im(left, top), im(right, top + kRow * m), col(tokens.overlay_line), 3);
      const ImVec2 mouse = ImGui::GetIO().MousePos;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const float y = top + kRow * static_cast<float>(i);
        // The lower and right edges are excluded, so on a shared border only one row lights up.
        const bool over = ImGui::IsMousePosValid() && mouse.x >= left && mouse.x < right && mouse.y >= y &&
                          mouse.y < y + kRow;
        // The first row is always marked because it is the one Tab completes to; the hover colour
        // takes precedence.
        if (i == 0 || over) {
          dl.AddRectFilled(im(left + 1, y + 1), im(right - 1, y + kRow - 1),
                           col(over ? tokens.blue_muted : tokens.surface_mid), 2);
        }
        text_at(dl, kPromptSize, left + 8, y + kRow / 2, tokens.text, list[i].name);
        const std::string_view label = i18n::t(list[i].label);
        // The label is measured first so that it can end 8 points before the right edge.
        const float w = text_size(kSmall, label).x;
        text_at(dl, kSmall, right - 8 - w, y + kRow / 2, tokens.text_muted, label);
      }
    }
  }
  dl.PopClipRect();
}

void show(CadApp& app, const Rect& canvas) {
  // Input comes first, so a click is already reflected in what is painted next.
  interact(app, canvas);
  paint(app, canvas);
}

}  // namespace kavrel::ui::cmdline
