// The dock area: draws a dock layout for one frame through the toolkit
// adapter (velko/gui.hpp) and returns the docking actions the user asked for.
// It never changes the layout; the application applies the actions.
//
// Include this header only in the file that draws a dock area: it holds the
// whole renderer as templates over the panel type.
//
// Index of this file:
// [SECTION] Style, content interface and output
// [SECTION] Dock area
// [SECTION] Renderer state and drags
// [SECTION] Tabs and panel menus
// [SECTION] Limits
// [SECTION] Nodes, groups and bodies
// [SECTION] Floating groups
// [SECTION] Finishing drags
// [SECTION] Frame
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velko/bounds.hpp"
#include "velko/docking/model.hpp"
#include "velko/docking/targets.hpp"
#include "velko/gui.hpp"
#include "velko/layout/resize.hpp"
#include "velko/tabs.hpp"

namespace velko {

// -----------------------------------------------------------------------------
// [SECTION] Style, content interface and output
// -----------------------------------------------------------------------------

struct DockStyle {
  gui::Font font;
  std::string float_label = "Float panel";
  std::string close_label = "Close panel";
  std::string move_label = "Move to group";
  std::string overflow_label = "Panels";
  std::string resize_label = "Resize panels";
  std::string window_resize_label = "Resize panel window";
  gui::Stroke separator;
  // Must be above zero: style_ok refuses the frame otherwise. It is also the width of a floating
  // group's close button.
  float header_height = 26.0f;
  float gap = 4.0f;
  // Used as the smallest body size a panel may ask for and as the weight of a stack entry that has
  // no stored height.
  float min_panel_size = 40.0f;
  gui::Color body_fill, header_fill, active_fill, text, weak_text, accent;

  // The defaults, with colours from the toolkit's current style.
  static DockStyle from_ui() {
    const gui::ToolkitStyle t = gui::toolkit_style();
    DockStyle s;
    s.separator = t.noninteractive;
    s.body_fill = t.panel_fill;
    s.header_fill = t.extreme_fill;
    s.active_fill = t.active_fill;
    s.text = t.text;
    s.weak_text = t.weak_text;
    s.accent = t.selection;
    return s;
  }
};

// What the application draws and decorates. A body is drawn with its child
// region current; menu entries go into the menu that is open.
template <class P>
class DockContent {
 public:
  virtual ~DockContent() = default;
  virtual void body(const Bounds& rect, const P& panel) = 0;
  // The result is both measured for the tab width and drawn, and the same text names the panel in
  // menus. An empty result draws a tab without text.
  virtual std::string label(const P&, std::string_view title, const DockStyle&, gui::Color) const {
    return std::string(title);
  }
  virtual std::string action_label(std::string_view text, const DockStyle&, gui::Color) const {
    return std::string(text);
  }
  virtual void panel_menu(const P&) {}
  // Width wanted at the right of a group's tab strip. The renderer cuts it to the room left in the
  // header and treats NaN or infinity as zero; at zero, group_header is not called.
  virtual float group_header_width(std::span<const P>, const P&, bool /*floating*/) const { return 0.0f; }
  virtual void group_header(const Bounds&, std::span<const P>, const P&, bool /*floating*/) {}
};

// The library's adapter around one body function `void(const P&, const Bounds&)`.
template <class P, class B>
class BodyContent final : public DockContent<P> {
 public:
  explicit BodyContent(B& body) : body_(body) {}
  void body(const Bounds& rect, const P& panel) override { body_(panel, rect); }

 private:
  // Held by reference, so the body function must outlive this adapter. show_with_limits keeps both
  // alive for the length of its call.
  B& body_;
};

// What one frame asks of the application. Several steps of the frame write to it, and for the
// optional fields the last writer wins.
template <class P>
struct DockOutput {
  // In the order the user's input was met. One gesture can queue two entries that belong together,
  // as a stack resize does.
  std::vector<Action<P>> actions;
  // A panel of the dragged floating group and the pointer position at release. It is set when the
  // button goes up over a place that is not blocked while the window has focus.
  std::optional<std::pair<P, Vec2>> group_released;
  // The panel the user last turned to: by a click on its tab, a press in its body, a pick from the
  // overflow menu, a raise request or a finished drop.
  std::optional<P> activated;
  // Set while a floating group is being dragged and the pointer is not over a blocked rectangle.
  std::optional<P> group_outside;
  // When this is set the frame drew nothing, the other fields are empty and a drag in progress was
  // cancelled.
  std::optional<DockError> error;
};

// A tab drag in progress.
template <class P>
struct Drag {
  // Pointer position at the start; finish_drag compares it with the release point to tell a drag
  // from a shaky click.
  Vec2 origin;
  // The rectangle of the whole group, or of the stack entry, that the tab was in. It gives a newly
  // floated panel its size.
  Bounds source;
  // Offset of the pointer inside `source`, so the floating preview keeps the same point under the
  // pointer.
  Vec2 grab;
  P panel;
};

// A floating group drag in progress.
template <class P>
struct GroupDrag {
  // Top-left corner and, below, size of the group before the drag. Escape or loss of window focus
  // sends the group back there.
  Vec2 start;
  Vec2 size;
  P panel;
};

// A place where a dragged tab can land. Targets are collected while groups are drawn and read back
// to front by Renderer::resolve.
template <class P>
struct DropTarget {
  // Panels of the group with their tab rectangles. Panels hidden in the overflow menu have empty
  // bounds; a panel drawn without a header leaves the list empty.
  std::vector<std::pair<P, Bounds>> tabs;
  Bounds rect;
  // The band where a drop picks a position among the tabs; absent when the group is drawn without
  // a header.
  std::optional<Bounds> strip;
  // Whether a drop near an edge may split the target. It is false for floating groups.
  bool splits = false;
  bool accepts_tabs = false;
  // The panel that names this group in a Move action.
  P anchor;
};

// -----------------------------------------------------------------------------
// [SECTION] Dock area
// -----------------------------------------------------------------------------

namespace surface {
// Scopes a memory slot name to one dock area, so two dock areas in the same window do not share
// drags.
inline gui::Id key(gui::Id dock, std::string_view name) { return gui::id(dock, name); }

// Forgets the dock area's drags and stops the toolkit drag when it is one of
// the dock area's own widgets.
inline void cancel_drag(gui::Id dock) {
  // The stored ids are read before the slot is cleared, because they decide whether the running
  // toolkit drag belongs to this dock area. A drag of some other widget goes on.
  std::shared_ptr<void>& owned = gui::memory(key(dock, "owned-interactions"));
  if (owned) gui::stop_drag_if_owned(*std::static_pointer_cast<std::vector<gui::Id>>(owned));
  owned.reset();
  gui::memory(key(dock, "drag")).reset();
  gui::memory(key(dock, "group-drag")).reset();
}
}  // namespace surface

// Handle that the application shows once per frame. What lasts between frames, the drags and the
// widget ids, lives in toolkit memory under `id`, not in this object.
template <class P>
struct DockArea {
  gui::Id id = 0;
  // Rectangles where a release does not count as a drop, for single tabs and for floating groups
  // alike.
  std::vector<Bounds> blocked;
  // A panel whose floating group should come to the front and take the focus. Showing works on a
  // copy and does not clear it, so while it stays set the request is repeated in the next frame.
  std::optional<P> raise;

  // The id comes from the name alone, so an object rebuilt with the same name finds its drags
  // again.
  explicit DockArea(std::string_view name) : id(gui::id(0, name)) {}

  using TitleFn = std::function<std::string(const P&)>;
  using PermFn = std::function<Permissions(const P&)>;
  using LimitFn = std::function<SizeLimits(const P&)>;

  template <class B>
  DockOutput<P> show_with_limits(const Layout<P>& layout, const DockStyle& style, TitleFn title, PermFn permissions,
                                 LimitFn limits, B&& body) {
    // The adapter refers to `body` and lives on this stack frame; the renderer does not outlive
    // the call either.
    BodyContent<P, std::remove_reference_t<B>> content(body);
    return show_customized(layout, style, std::move(title), std::move(permissions), std::move(limits), content);
  }
  DockOutput<P> show_customized(const Layout<P>& layout, const DockStyle& style, TitleFn title, PermFn permissions,
                                LimitFn limits, DockContent<P>& content);
};

// -----------------------------------------------------------------------------
// [SECTION] Renderer state and drags
// -----------------------------------------------------------------------------

namespace detail {

// Bounds the id lists, which are searched linearly for duplicates. Ids past this count are not
// recorded.
inline constexpr std::size_t kMaxOwned = 32768;
// Stands for "no limit" in size limits. Sums are cut back to it, so that adding unlimited children
// does not grow without end.
inline constexpr float kBig = 1e6f;

// Widget ids are built from this value, so the panel type needs a std::hash whose result stays the
// same from frame to frame.
template <class P>
std::uint64_t panel_hash(const P& p) {
  return static_cast<std::uint64_t>(std::hash<P>{}(p));
}

// State for drawing one frame. It refers to the style, layout and content without owning them.
// Drawing fills `targets`, and the finish functions read them afterwards, so these have to run
// last.
template <class P>
struct Renderer {
  gui::Id id = 0;
  const DockStyle& style;
  const Layout<P>& layout;
  DockContent<P>& content;
  std::function<std::string(const P&)> title;
  std::function<Permissions(const P&)> permissions;
  std::function<SizeLimits(const P&)> limits;
  std::vector<Bounds> blocked;
  std::optional<P> raise;
  std::vector<DropTarget<P>> targets;
  std::vector<gui::Id> owned;
  DockOutput<P> out;

  // Built from the panel rather than from its place in the layout, so a tab keeps its id, and with
  // it its focus or drag, when the panel moves to another group.
  gui::Id wid(std::string_view name, const P& p) const { return gui::id(id, name, panel_hash(p)); }

  // Adds an id to this frame's list and at once to the stored one, so a drag
  // that starts on it this frame is already known as the dock area's own.
  void register_interaction(gui::Id w) {
    if (owned.size() < kMaxOwned && std::find(owned.begin(), owned.end(), w) == owned.end()) owned.push_back(w);
    std::shared_ptr<void>& slot = gui::memory(surface::key(id, "owned-interactions"));
    if (!slot) slot = std::make_shared<std::vector<gui::Id>>();
    // This list can still hold ids from the previous frame. show_customized replaces it with
    // `owned` at the end of the frame, which drops widgets that are gone.
    auto& stored = *std::static_pointer_cast<std::vector<gui::Id>>(slot);
    if (stored.size() < kMaxOwned && std::find(stored.begin(), stored.end(), w) == stored.end()) stored.push_back(w);
  }

  // Null when no tab is being dragged. The slot is untyped and the cast unchecked, so one dock id
  // must be used with a single panel type.
  std::shared_ptr<Drag<P>> drag() const {
    return std::static_pointer_cast<Drag<P>>(gui::memory(surface::key(id, "drag")));
  }
  std::shared_ptr<GroupDrag<P>> group_drag() const {
    return std::static_pointer_cast<GroupDrag<P>>(gui::memory(surface::key(id, "group-drag")));
  }
  void begin_drag(Vec2 pointer, const Bounds& source, Vec2 grab, const P& panel) {
    gui::memory(surface::key(id, "drag")) = std::make_shared<Drag<P>>(Drag<P>{pointer, source, grab, panel});
  }

  bool blocked_at(Vec2 p) const {
    return std::any_of(blocked.begin(), blocked.end(), [&](const Bounds& b) { return b.contains(p); });
  }

  // Queues the action and also reports the panel. The tab looks unchanged until the application
  // has applied the action.
  void activate(const P& panel) {
    out.actions.push_back(Action<P>{typename Action<P>::Activate{panel}});
    out.activated = panel;
  }

  // [SECTION] Tabs and panel menus ------------------------------------------

  // One entry naming a panel in a menu; true when chosen.
  bool menu_label(const P& panel) {
    const std::string text = content.label(panel, title(panel), style, style.text);
    return gui::menu_button(text, wid("menu-label", panel));
  }

  // Draws and handles one tab, for groups and for stack headers. `active` means the front tab in a
  // group and an open entry in a stack; `group_rect` is what a drag or the float entry takes its
  // size from.
  void tab(const P& panel, const Bounds& rect, bool active, const Bounds& group_rect) {
    const Permissions perms = permissions(panel);
    const std::string name = title(panel);
    const gui::Color color = active ? style.text : style.weak_text;
    const std::string label = content.label(panel, name, style, color);
    const gui::Id w = wid("tab", panel);
    // A tab without a usable rectangle is still declared, but without input and unpainted. The
    // popup code below runs for it as well, so its menu can stay open.
    const bool valid = rect.usable();
    const gui::Response r =
        valid ? gui::item(w, rect, {.click = true, .drag = perms.can_move, .focus = true}) : gui::item(w, {}, {});
    gui::describe({"tab", name, valid, active});
    if (valid) {
      gui::push_clip(rect.clipped(gui::clip()));
      gui::fill(rect, active || r.hovered ? style.active_fill : style.header_fill);
      if (!label.empty()) {
        const Vec2 size = gui::text_size(label, style.font);
        const Vec2 c = rect.center();
        gui::text({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, label, style.font, color);
      }
      // The ring lies 2 units inside the tab, so a tab of 4 units or less has no room for it.
      if (r.has_focus && rect.width() > 4.0f && rect.height() > 4.0f) {
        const Bounds inner = rect.shrunk(2.0f);
        // At most half of the shorter inner side: a tab 5 units high leaves 1 unit inside and gets
        // a stroke of 0.5.
        const float w2 = std::min(1.0f, std::min(inner.width(), inner.height()) * 0.5f);
        gui::outline(inner, {w2, style.accent});
      }
      gui::pop_clip();
    }
    register_interaction(w);
    if (r.clicked) activate(panel);
    if (perms.can_move && r.drag_started) {
      const auto p = gui::pointer();
      // Without a finite pointer position or a usable group there is nothing to measure the grab
      // offset from, so no drag begins.
      if (p && std::isfinite(p->x) && std::isfinite(p->y) && group_rect.usable()) {
        // For a group starting at x 100 and a pointer at 130 the offset is 30. The clamp keeps it
        // inside the group.
        const Vec2 grab{std::clamp(p->x - group_rect.x0, 0.0f, group_rect.width()),
                        std::clamp(p->y - group_rect.y0, 0.0f, group_rect.height())};
        begin_drag(*p, group_rect, grab, panel);
      }
    }
    if (r.secondary_clicked) gui::open_popup(w);
    if (gui::begin_popup(w)) {
      panel_menu(panel, perms, group_rect, w);
      gui::end_popup();
    }
  }

  // Entries of the open tab menu: the application's own come first, then those the permissions
  // allow. `w` is the tab's id, from which the entries derive theirs.
  void panel_menu(const P& panel, const Permissions& perms, const Bounds& group_rect, gui::Id w) {
    content.panel_menu(panel);
    if (perms.can_move) {
      if (perms.can_float &&
          gui::menu_button(content.action_label(style.float_label, style, style.text), gui::id(w, "float"))) {
        // Shifted by 24 both ways so the new window does not cover its old place exactly: a group
        // at (100, 50) asks for (124, 74) at the same size, then clamp_float fits that to the
        // screen.
        const Bounds moved{group_rect.x0 + 24.0f, group_rect.y0 + 24.0f, group_rect.x1 + 24.0f, group_rect.y1 + 24.0f};
        const Bounds r = surface::clamp_float(moved, gui::screen());
        out.actions.push_back(Action<P>{typename Action<P>::Float{panel, Rect{r.x0, r.y0, r.width(), r.height()}}});
        gui::close_popup();
      }
      if (gui::begin_submenu(content.action_label(style.move_label, style, style.text), gui::id(w, "move"))) {
        // Gathered before drawing because the scroll region is told the entry count. The panel
        // itself and panels that do not share their group are left out.
        std::vector<P> candidates;
        for (const P* p : layout.panels())
          if (!(*p == panel) && permissions(*p).can_share) candidates.push_back(*p);
        gui::begin_scroll(gui::id(w, "move-list"), 360.0f, candidates.size());
        for (const P& p : candidates) {
          if (!menu_label(p)) continue;
          out.actions.push_back(Action<P>{typename Action<P>::Move{panel, p, Placement<P>::tab()}});
          gui::close_popup();
        }
        gui::end_scroll();
        gui::end_submenu();
      }
    }
    if (perms.can_close &&
        gui::menu_button(content.action_label(style.close_label, style, style.text), gui::id(w, "close"))) {
      out.actions.push_back(Action<P>{typename Action<P>::Close{panel}});
      gui::close_popup();
    }
  }

  // [SECTION] Limits ----------------------------------------------------------

  static bool bare(const Permissions& p) { return !p.can_move && !p.can_float && !p.can_close && !p.can_share; }

  // Limits of a tab group: the largest minimum and the smallest maximum of its panels, plus the
  // header. With minimum heights 50 and 80 and a header of 26, the group needs 106.
  SizeLimits tabs_limits(std::span<const P> panels) const {
    if (panels.empty()) return {0.0f, style.header_height, kBig, kBig};
    SizeLimits l{style.min_panel_size, style.min_panel_size, kBig, kBig};
    for (const P& p : panels) {
      const SizeLimits pl = limits(p);
      l.min_width = std::max(l.min_width, pl.min_width);
      l.min_height = std::max(l.min_height, pl.min_height);
      l.max_width = std::min(l.max_width, pl.max_width);
      l.max_height = std::min(l.max_height, pl.max_height);
    }
    // When the panels' limits contradict each other the minimum wins, so later code can rely on
    // max being no less than min.
    l.max_width = std::max(l.max_width, l.min_width);
    l.max_height = std::max(l.max_height, l.min_height);
    // A lone panel without any permission has no header, so none is added. group() makes the same
    // test; the two must agree or the panel gets a body of the wrong height.
    if (panels.size() == 1 && bare(permissions(panels[0]))) return l;
    l.min_height = std::min(l.min_height + style.header_height, kBig);
    l.max_height = std::min(l.max_height + style.header_height, kBig);
    return l;
  }

  // Limits of a whole subtree, worked out from the leaves up. split() uses them so that a handle
  // cannot squeeze panels deeper in the tree while there is room for their minimums.
  SizeLimits node_limits(const Node<P>& node) const {
    using N = Node<P>;
    if (const auto* s = std::get_if<typename N::Split>(&node.kind)) {
      const SizeLimits a = node_limits(*s->first), b = node_limits(*s->second);
      const float g = style.gap;
      SizeLimits l;
      if (s->axis == SplitAxis::Horizontal) {
        // Along the split the children add up with the gap: minimum widths 100 and 60 with a gap
        // of 4 give 164. Across it both must fit, so the stricter value counts.
        l = {a.min_width + b.min_width + g, std::max(a.min_height, b.min_height), a.max_width + b.max_width + g,
             std::min(a.max_height, b.max_height)};
      } else {
        l = {std::max(a.min_width, b.min_width), a.min_height + b.min_height + g, std::min(a.max_width, b.max_width),
             a.max_height + b.max_height + g};
      }
      l.max_width = std::max(l.max_width, l.min_width);
      l.max_height = std::max(l.max_height, l.min_height);
      // Two unlimited children would sum to more than kBig; cutting back keeps the "no limit"
      // meaning for the parent.
      return {std::min(l.min_width, kBig), std::min(l.min_height, kBig), std::min(l.max_width, kBig),
              std::min(l.max_height, kBig)};
    }
    if (const auto* t = std::get_if<typename N::Tabs>(&node.kind)) return tabs_limits(t->panels);
    const auto& st = std::get<typename N::Stack>(node.kind);
    if (st.entries.empty()) return {0.0f, 0.0f, kBig, kBig};
    // The maximum height stays at kBig: a stack takes whatever height it is given and shares it
    // among its open entries.
    SizeLimits l{style.min_panel_size, 0.0f, kBig, kBig};
    for (const auto& e : st.entries) {
      const SizeLimits pl = limits(e.panel);
      l.min_width = std::max(l.min_width, pl.min_width);
      l.min_height += style.header_height;
      // A closed entry costs just its header. Three entries with headers of 26, one open with a
      // minimum of 60, need 78 + 60 = 138.
      if (e.open) l.min_height += std::max(pl.min_height, style.min_panel_size);
      l.max_width = std::min(l.max_width, pl.max_width);
    }
    l.max_width = std::max(l.max_width, l.min_width);
    l.min_width = std::min(l.min_width, kBig);
    l.min_height = std::min(l.min_height, kBig);
    l.max_width = std::min(l.max_width, kBig);
    return l;
  }

  // The allowed range of the first length: minimums scaled down when they
  // cannot both hold, maximums dropped when they conflict.
  static std::pair<float, float> split_range(float avail, float amin, float amax, float bmin, float bmax) {
    float s = 1.0f;
    // With 100 available and minimums of 90 and 60 the scale is 100/150, so the first length is
    // pinned at 60 and the second gets 40. The floor of 1 keeps the divisor away from zero.
    if (amin + bmin > avail) s = avail / std::max(amin + bmin, 1.0f);
    const float lo0 = std::min(amin * s, avail);
    const float hi0 = std::min(std::max(avail - bmin * s, lo0), avail);
    // The second child's maximum becomes a lower bound for the first. With 300 available, minimums
    // of 50 and maximums of 200 and 120, the range is 180 to 200.
    const float lo1 = std::max(lo0, avail - bmax);
    const float hi1 = std::min(hi0, amax);
    // Had the first maximum been 100, the bounds would cross (180 to 100) and the range from the
    // minimums, 50 to 250, would be used. In either case the lower bound does not exceed the
    // upper, which the callers' std::clamp needs.
    if (lo1 <= hi1) return {lo1, hi1};
    return {lo0, hi0};
  }

  // [SECTION] Nodes, groups and bodies ---------------------------------------

  void node(const Node<P>& n, const Bounds& rect, std::vector<bool>& path) {
    using N = Node<P>;
    // Skips the whole subtree: no widgets, no drop targets and no handles for a place too small to
    // show.
    if (!rect.usable()) return;
    if (const auto* s = std::get_if<typename N::Split>(&n.kind)) return split(*s, rect, path);
    if (const auto* st = std::get_if<typename N::Stack>(&n.kind)) return stack(*st, rect);
    const auto& t = std::get<typename N::Tabs>(n.kind);
    group(t.panels, t.active, rect, false);
  }

  // Draws a split in two passes: the stored size gives a wished length, the children's limits
  // correct it, and the corrected length gives the final rectangles. The stored size itself
  // changes only through the ResizeSplit action.
  void split(const typename Node<P>::Split& s, const Bounds& rect, std::vector<bool>& path) {
    const bool horizontal = s.axis == SplitAxis::Horizontal;
    const auto first = geometry::split_rect(rect, s.axis, s.size, style.gap, 0.0f);
    if (!first) return;
    const SizeLimits a = node_limits(*s.first), b = node_limits(*s.second);
    const float avail = first->available;
    const auto [lo, hi] = horizontal ? split_range(avail, a.min_width, a.max_width, b.min_width, b.max_width)
                                     : split_range(avail, a.min_height, a.max_height, b.min_height, b.max_height);
    // The correction is for display. A layout squeezed by a small window keeps its stored size and
    // returns to it when the window grows.
    const float len = std::clamp(first->first_len, lo, hi);
    const auto lay = geometry::split_rect(rect, s.axis, SplitSize::fixed_first(len), style.gap, 0.0f);
    if (!lay) return;
    ResizeHandle h;
    h.value = std::array<float, 3>{lay->first_len, lo, hi};
    h.id = gui::id(id, "split");
    // The id follows the way down from the root, false for first and true for second. The handle
    // inside the second child of the first child gets "0" and then "1".
    for (bool second : path) h.id = gui::id(h.id, second ? "1" : "0");
    h.label = style.resize_label;
    h.rect = lay->gap_rect;
    h.hover_color = h.drag_color = h.focus_color = style.accent;
    h.axis = s.axis;
    register_interaction(h.id);
    // The handle goes first: the toolkit gives the pointer to the first
    // widget under it, and the handle's margins overlap the children's headers.
    const auto [resp, delta] = h.show();
    if (delta != 0.0f) {
      // Clamped before it is converted, so the stored size cannot run ahead of the handle. At
      // length 200 with an upper bound of 220, a pull of 50 is passed on as 20.
      const float wanted = std::clamp(lay->first_len + delta, lo, hi);
      if (auto size = lay->resized(s.size, wanted - lay->first_len, 0.0f))
        out.actions.push_back(Action<P>{typename Action<P>::ResizeSplit{path, *size}});
    }
    // `path` is shared by the whole recursion. It must hold this split's own path when the action
    // above copies it, and it is restored before returning.
    path.push_back(false);
    node(*s.first, lay->first, path);
    path.back() = true;
    node(*s.second, lay->second, path);
    path.pop_back();
  }

  // Lays out a column of collapsible entries. Headers take their height first and the open entries
  // share the rest by weight: at height 300 with three headers of 26, weights 100 and 50 get 148
  // and 74 of the remaining 222.
  void stack(const typename Node<P>::Stack& st, const Bounds& rect) {
    const std::size_t n = st.entries.size();
    const float H = rect.height();
    // The floor of 1 makes the weight sum positive as soon as one entry is open, which the
    // divisions below depend on.
    auto weight = [&](const StackEntry<P>& e) { return std::max(e.height.value_or(style.min_panel_size), 1.0f); };
    float W = 0.0f;
    for (const auto& e : st.entries)
      if (e.open) W += weight(e);
    // When the headers do not fit they shrink evenly and no body is left: three entries in a
    // height of 60 get 20 each.
    const float h = std::min(style.header_height, H / static_cast<float>(std::max<std::size_t>(n, 1)));
    const float B = std::max(H - std::min(style.header_height * static_cast<float>(n), H), 0.0f);
    struct Place {
      Bounds header, entry;
      std::optional<Bounds> band;
    };
    std::vector<Place> places;
    places.reserve(n);
    float y = rect.y0;
    for (const auto& e : st.entries) {
      const float body = e.open && W > 0.0f ? B * weight(e) / W : 0.0f;
      // Cut at the stack's end so that rounding in the sums cannot push the last entry past it.
      const float bottom = std::min(y + h + body, rect.y1);
      Place pl{{rect.x0, y, rect.x1, std::min(y + h, bottom)}, {rect.x0, y, rect.x1, bottom}, std::nullopt};
      // The resize band straddles the entry's lower edge, one unit to each side. Closed entries
      // have none, nor does a stack without room for bodies.
      if (B > 0.0f && e.open)
        pl.band = Bounds{rect.x0, std::max(bottom - 1.0f, rect.y0), rect.x1, std::min(bottom + 1.0f, rect.y1)};
      places.push_back(pl);
      y = bottom;
    }
    // Handles first: the toolkit gives the pointer to the first widget under
    // it, and a handle's margins overlap the next entry's header.
    if (W > 0.0f) stack_handles(st, places, B / W, weight);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& e = st.entries[i];
      const Bounds& header = places[i].header;
      const Bounds& entry = places[i].entry;
      // The button is registered before the tab under it so that it gets the pointer.
      const Bounds btn{std::max(rect.x1 - 18.0f, rect.x0), header.y0, rect.x1, header.y1};
      const gui::Id cw = wid("collapse", e.panel);
      const gui::Response cr = gui::item(cw, btn, {.click = true, .drag = false, .focus = true});
      const std::string entry_title = title(e.panel);
      gui::describe({"toggle", entry_title, btn.usable(), e.open});
      tab(e.panel, header, e.open, entry);
      // The sign is painted after tab(), whose background fills the whole header and would cover
      // it.
      if (btn.usable()) {
        const std::string_view glyph = e.open ? gui::text_or("\xE2\x88\x92", "-", style.font) : "+";
        const Vec2 size = gui::text_size(glyph, style.font);
        const Vec2 c = btn.center();
        gui::text({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, glyph, style.font, style.text);
      }
      if (cr.clicked) out.actions.push_back(Action<P>{typename Action<P>::SetStackOpen{e.panel, !e.open}});
      if (e.open) contents(e.panel, {rect.x0, header.y1, rect.x1, entry.y1});
      // Each entry is a drop target of its own with its header as the strip, so a panel can be
      // dropped beside or into a single entry.
      targets.push_back(DropTarget<P>{{{e.panel, header}}, entry, header, true, permissions(e.panel).can_share, e.panel});
    }
  }

  // The handle under each open entry that has an open entry further down;
  // moving it shifts weight between the two and keeps their sum.
  template <class Places, class Weight>
  void stack_handles(const typename Node<P>::Stack& st, const Places& places, float px, Weight weight) {
    // `px` is the number of screen units per unit of weight. Sizes are compared with the limits on
    // screen and turned back into weights for the actions.
    const std::size_t n = st.entries.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!places[i].band) continue;
      // Closed entries in between are passed over, since they have no body to give or take height.
      std::size_t j = i + 1;
      while (j < n && !st.entries[j].open) ++j;
      if (j >= n) continue;
      const auto& ei = st.entries[i];
      const auto& ej = st.entries[j];
      // The sum stays fixed while dragging, so the other entries of the stack keep their heights.
      const float wi = weight(ei), wj = weight(ej), pair = wi + wj;
      const SizeLimits li = limits(ei.panel), lj = limits(ej.panel);
      const float mi = std::max(li.min_height, style.min_panel_size), mj = std::max(lj.min_height, style.min_panel_size);
      const float Mi = std::max(li.max_height, mi), Mj = std::max(lj.max_height, mj);
      // The pair's common height on screen is the room to divide. With px 2 and weights 60 and 40
      // that is 200, and the handle stands at 120.
      const auto [lo, hi] = split_range(px * pair, mi, Mi, mj, Mj);
      ResizeHandle hd;
      const float value = px * wi;
      hd.value = std::array<float, 3>{value, lo, hi};
      hd.id = wid("stack-resize", ei.panel);
      hd.label = style.resize_label;
      hd.rect = *places[i].band;
      hd.hover_color = hd.drag_color = hd.focus_color = style.accent;
      hd.axis = SplitAxis::Vertical;
      register_interaction(hd.id);
      const auto [resp, delta] = hd.show();
      if (delta == 0.0f || !(px > 0.0f)) continue;
      const float wanted = std::clamp(value + delta, lo, hi);
      // In that example a pull of 30 gives 150 on screen and a weight of 75, leaving 25 for the
      // other entry. The bounds keep both weights between 1 and kBig.
      const float wi2 = std::clamp(wi + (wanted - value) / px, std::max(pair - kBig, 1.0f), std::min(pair - 1.0f, kBig));
      // The two actions belong together: applying one without the other changes the sum and shifts
      // the rest of the stack.
      out.actions.push_back(Action<P>{typename Action<P>::ResizeStack{ei.panel, wi2}});
      out.actions.push_back(Action<P>{typename Action<P>::ResizeStack{ej.panel, pair - wi2}});
    }
  }

  // Draws a tab group, docked or floating, and records its drop target. The header is filled from
  // both ends: grip at the left, close button and application area at the right, tabs in what
  // remains.
  void group(const std::vector<P>& panels, std::uint64_t active, const Bounds& R, bool floating) {
    // Also covers an empty group, where no index is valid.
    if (active >= panels.size()) return;
    const P& act = panels[active];
    // A lone panel without permissions fills the whole rectangle. It takes no tabs, but a docked
    // one can still be split by a drop near its edge.
    if (panels.size() == 1 && bare(permissions(act))) {
      contents(act, R);
      targets.push_back(DropTarget<P>{{}, R, std::nullopt, !floating, false, act});
      return;
    }
    const Bounds header{R.x0, R.y0, R.x1, std::min(R.y0 + style.header_height, R.y1)};
    gui::fill(header, style.header_fill);
    float x0 = R.x0;
    if (floating) {
      x0 = std::min(R.x0 + 12.0f, R.x1);
      grip(panels, {R.x0, header.y0, x0, header.y1}, R);
    }
    // A floating group shows a close button for its active panel at the
    // header's right end: it has no other edge to go back to.
    float x1 = R.x1;
    if (floating && permissions(act).can_close) {
      // Reserved before the tabs are fitted, so they do not run under the button. It is narrower
      // than the header height when the group itself is too narrow.
      x1 = std::max(R.x1 - style.header_height, x0);
      close_button(act, {x1, R.y0, R.x1, header.y1});
    }
    float w = content.group_header_width(panels, act, floating);
    // The finite test comes first because clamping would let NaN through. In a docked group 300
    // wide the application can take up to 300, which leaves no room for tabs.
    w = std::isfinite(w) ? std::clamp(w, 0.0f, std::max(x1 - x0, 0.0f)) : 0.0f;
    if (w > 0.0f) {
      const Bounds area{x1 - w, R.y0, x1, header.y1};
      gui::begin_child(wid("header", act), area);
      content.group_header(area, panels, act, floating);
      gui::end_child();
    }
    std::vector<float> widths;
    widths.reserve(panels.size());
    // The width of the label plus 24 units around it. The label is made with the normal text
    // colour here, whatever colour the tab is drawn in.
    for (const P& p : panels)
      widths.push_back(gui::text_size(content.label(p, title(p), style, style.text), style.font).x + 24.0f);
    const TabFit fit = tabs::fit(widths, active, std::max(x1 - x0 - w, 0.0f), 40.0f, 22.0f);
    // The strip reaches to the group's right edge, across the application's area and the close
    // button, so a drop beyond the last tab still counts as a tab drop.
    DropTarget<P> target{{}, R, Bounds{x0, R.y0, R.x1, header.y1}, !floating, permissions(act).can_share, act};
    float x = x0;
    for (const auto& [i, tw] : fit.shown) {
      const Bounds tr{x, R.y0, x + tw, header.y1};
      tab(panels[i], tr, i == active, R);
      target.tabs.emplace_back(panels[i], tr);
      x += tw;
    }
    // Hidden panels have no place on the strip, but resolve() must know they belong to the group,
    // for example to find another panel to anchor to.
    for (std::size_t i : fit.overflow) target.tabs.emplace_back(panels[i], Bounds{});
    if (!fit.overflow.empty() && fit.overflow_width > 0.0f) overflow(panels, fit, act, {x, R.y0, x + fit.overflow_width, header.y1});
    targets.push_back(std::move(target));
    contents(act, {R.x0, header.y1, R.x1, R.y1});
    // Drawn last so the header and body fills do not cover the frame line.
    gui::outline(R, style.separator);
  }

  // Queues a Close without asking for permission; group() checks can_close before calling it.
  void close_button(const P& panel, const Bounds& btn) {
    const gui::Id cw = wid("float-close", panel);
    const gui::Response r = gui::item(cw, btn, {.click = true, .drag = false, .focus = true});
    gui::describe({"button", style.close_label, btn.usable(), std::nullopt});
    register_interaction(cw);
    if (btn.usable()) {
      if (r.hovered) gui::fill(btn, style.active_fill);
      const std::string_view glyph = gui::text_or("\xC3\x97", "x", style.font);
      const Vec2 size = gui::text_size(glyph, style.font);
      const Vec2 c = btn.center();
      gui::text({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, glyph, style.font, style.text);
    }
    if (r.clicked) out.actions.push_back(Action<P>{typename Action<P>::Close{panel}});
  }

  // Button and popup for the panels that did not fit on the strip. Choosing one queues its
  // activation, as a click on its tab would.
  void overflow(const std::vector<P>& panels, const TabFit& fit, const P& act, const Bounds& btn) {
    const gui::Id ow = wid("overflow", act);
    const gui::Response r = gui::item(ow, btn, {.click = true, .drag = false, .focus = true});
    gui::describe({"button", style.overflow_label, btn.usable(), std::nullopt});
    if (btn.usable()) {
      const std::string_view glyph = gui::text_or("\xE2\x80\xA6", "...", style.font);
      const Vec2 size = gui::text_size(glyph, style.font);
      const Vec2 c = btn.center();
      gui::text({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, glyph, style.font, style.text);
    }
    if (r.clicked) gui::open_popup(ow);
    if (!gui::begin_popup(ow)) return;
    gui::begin_scroll(gui::id(ow, "list"), 360.0f, fit.overflow.size());
    for (std::size_t i : fit.overflow) {
      if (!menu_label(panels[i])) continue;
      activate(panels[i]);
      gui::close_popup();
    }
    gui::end_scroll();
    gui::end_popup();
  }

  // The move grip of a floating group.
  void grip(const std::vector<P>& panels, const Bounds& band, const Bounds& R) {
    // The first panel stands for the whole group in the widget id, in the drag record and in the
    // MoveFloating action.
    const P& first = panels.front();
    const gui::Id gw = wid("move-group", first);
    register_interaction(gw);
    const gui::Response r = gui::item(gw, band, {.click = false, .drag = true, .focus = true});
    gui::describe({"button", style.move_label, band.usable(), std::nullopt});
    const Vec2 c = band.center();
    gui::line({c.x, c.y - 5.0f}, {c.x, c.y + 5.0f}, style.separator);
    if (r.hovered) gui::set_cursor(gui::Cursor::Grab);
    // One panel that may not move holds the whole group in place. The grip is still drawn, but its
    // drags are ignored.
    const bool movable =
        std::all_of(panels.begin(), panels.end(), [&](const P& p) { return permissions(p).can_move; });
    if (!movable) return;
    if (r.drag_started)
      gui::memory(surface::key(id, "group-drag")) =
          std::make_shared<GroupDrag<P>>(GroupDrag<P>{R.min(), {R.width(), R.height()}, first});
    // The record is required as well as the toolkit's drag: once finish_group_drag has dropped it,
    // further pointer movement no longer moves the group. Escape is left to that function, which
    // restores the old place.
    if (r.dragged && group_drag() && !gui::key_pressed(gui::Key::Escape) && gui::window_focused()) {
      // The step is added to the rectangle drawn in this frame, which already holds the moves the
      // application has applied.
      const Bounds moved{R.x0 + r.drag_delta.x, R.y0 + r.drag_delta.y, R.x1 + r.drag_delta.x, R.y1 + r.drag_delta.y};
      const Bounds m = surface::clamp_float(moved, gui::screen());
      out.actions.push_back(
          Action<P>{typename Action<P>::MoveFloating{first, Rect{m.x0, m.y0, m.width(), m.height()}}});
    }
  }

  // Fills and draws one panel body. The child region gets the full rectangle, while the
  // application's body function is handed the part that is visible.
  void contents(const P& panel, const Bounds& rect) {
    if (!rect.usable()) return;
    gui::fill(rect, style.body_fill);
    const Bounds inner = rect.clipped(gui::clip());
    gui::begin_child(wid("body", panel), rect);
    content.body(inner, panel);
    // Read while the child region is current, before end_child closes it.
    const bool pressed = gui::pointer_over(inner) && gui::primary_pressed();
    gui::end_child();
    // Reported without an Activate action: a panel whose body can be pressed is already its
    // group's active one or an open stack entry.
    if (pressed) out.activated = panel;
  }

  // [SECTION] Floating groups --------------------------------------------------

  void floating_groups() {
    // Groups are drawn in the toolkit's stacking order. That also puts their drop targets in this
    // order, and resolve() relies on it to find the group in front.
    std::vector<std::pair<std::size_t, const Floating<P>*>> order;
    for (const Floating<P>& f : layout.floating) {
      // A group the toolkit does not know yet sorts after the known ones; the stable sort keeps
      // new groups in layout order among themselves.
      std::size_t key = SIZE_MAX;
      if (!f.panels.empty()) {
        if (auto at = gui::area_order(wid("floating", f.panels.front()))) key = *at;
      }
      order.emplace_back(key, &f);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const Bounds screen = gui::screen();
    for (const auto& [key, f] : order) {
      if (f->panels.empty()) continue;
      SizeLimits l = tabs_limits(f->panels);
      const float w = std::min(std::max(f->rect[2], l.min_width), l.max_width);
      const float h = std::min(std::max(f->rect[3], l.min_height), l.max_height);
      // The limits and the screen change what is drawn, not the layout. The stored rectangle is
      // replaced when the user moves or resizes the group.
      const Bounds R = surface::clamp_float({f->rect[0], f->rect[1], f->rect[0] + w, f->rect[1] + h}, screen);
      const P& first = f->panels.front();
      const gui::Id area = wid("floating", first);
      const bool raised = raise && std::find(f->panels.begin(), f->panels.end(), *raise) != f->panels.end();
      gui::begin_area(area, R.min(), {R.width(), R.height()});
      if (raised) {
        gui::bring_to_front(area);
        // The tab's id can be given the focus before group() draws it, because the id depends on
        // nothing but the dock area and the panel.
        gui::give_focus(wid("tab", *raise));
        out.activated = *raise;
      }
      group(f->panels, f->active, R, true);
      corner_grip(f->panels, area, R, l, screen);
      gui::end_area();
    }
  }

  // Resizes a floating group from its lower right corner, by dragging or with the arrow keys while
  // it has the focus. The top-left corner stays where it is drawn.
  void corner_grip(const std::vector<P>& panels, gui::Id area, const Bounds& R, const SizeLimits& l,
                   const Bounds& screen) {
    const Bounds g{std::max(R.x1 - 12.0f, R.x0), std::max(R.y1 - 12.0f, R.y0), R.x1, R.y1};
    const gui::Id gw = gui::id(area, "resize");
    register_interaction(gw);
    // Its own small child region, above the body's, so that it gets the pointer.
    gui::begin_child(gui::id(gw, "region"), g);
    const gui::Response r = gui::item(gw, g.clipped(gui::clip()), {.click = false, .drag = true, .focus = true});
    gui::describe({"button", style.window_resize_label, g.usable(), std::nullopt});
    // Grabbing the corner also focuses it, so the arrow keys can continue where the pointer
    // stopped.
    if (r.held && !r.has_focus) gui::give_focus(gw);
    // Pointer and key steps add up; one arrow press counts 8 units.
    Vec2 d = r.held ? r.drag_delta : Vec2{};
    if (r.has_focus) {
      if (gui::key_pressed(gui::Key::Left)) d.x -= 8.0f;
      if (gui::key_pressed(gui::Key::Right)) d.x += 8.0f;
      if (gui::key_pressed(gui::Key::Up)) d.y -= 8.0f;
      if (gui::key_pressed(gui::Key::Down)) d.y += 8.0f;
    }
    if (r.hovered) gui::set_cursor(gui::Cursor::ResizeDiagonal);
    if (r.hovered || r.held || r.has_focus) gui::line({g.x0, g.y1}, {g.x1, g.y0}, {2.0f, style.accent});
    gui::end_child();
    // Tested after end_child so that the region is closed on this path too. Without a finite,
    // non-zero step no action is queued.
    if (!g.usable() || (d.x == 0.0f && d.y == 0.0f) || !std::isfinite(d.x) || !std::isfinite(d.y)) return;
    // The floor applies even if the panels ask for less: it leaves 20 units of body below the
    // header.
    const float lo_w = std::max(l.min_width, 40.0f), lo_h = std::max(l.min_height, style.header_height + 20.0f);
    // The outer minimum comes last, so the group's maximum and the screen win over the floor. A
    // group 300 wide pulled by -280 stops at 40 if its own minimum is no larger.
    const float w = std::min({std::max(R.width() + d.x, lo_w), l.max_width, screen.width()});
    const float h = std::min({std::max(R.height() + d.y, lo_h), l.max_height, screen.height()});
    out.actions.push_back(Action<P>{typename Action<P>::MoveFloating{panels.front(), Rect{R.x0, R.y0, w, h}}});
  }

  // [SECTION] Finishing drags --------------------------------------------------

  const Floating<P>* floating_of(const P& panel) const {
    // The result points into the layout and is null for a panel that is docked or no longer
    // present.
    for (const Floating<P>& f : layout.floating)
      if (std::find(f.panels.begin(), f.panels.end(), panel) != f.panels.end()) return &f;
    return nullptr;
  }

  // Decides how a floating group drag goes on or ends. grip() does the moving; this function
  // restores the old place or reports where the group was let go.
  void finish_group_drag() {
    const auto gd = group_drag();
    if (!gd) return;
    const Floating<P>* f = floating_of(gd->panel);
    auto forget = [&] { gui::memory(surface::key(id, "group-drag")).reset(); };
    // The application may have changed the layout or the permissions during the drag. The record
    // is then dropped without restoring anything.
    if (f == nullptr ||
        !std::all_of(f->panels.begin(), f->panels.end(), [&](const P& p) { return permissions(p).can_move; })) {
      forget();
      return;
    }
    const bool escape = gui::key_pressed(gui::Key::Escape);
    const bool focused = gui::window_focused();
    const auto p = gui::pointer();
    // Puts the group back where the drag began, undoing the moves applied since.
    const Action<P> back{typename Action<P>::MoveFloating{gd->panel, Rect{gd->start.x, gd->start.y, gd->size.x, gd->size.y}}};
    if (escape) {
      forget();
      out.actions.push_back(back);
      return;
    }
    if (gui::primary_down() && focused) {
      // While the button is held the record is kept and the report is repeated in each such frame.
      if (p && !blocked_at(*p)) out.group_outside = gd->panel;
      return;
    }
    const P panel = gd->panel;
    forget();
    // Checked before the release, so a button let go while another window has the focus restores
    // the group instead of dropping it.
    if (!focused) {
      out.actions.push_back(back);
      return;
    }
    if (gui::primary_released() && p && std::isfinite(p->x) && std::isfinite(p->y) && !blocked_at(*p))
      out.group_released = std::make_pair(panel, *p);
  }

  // A drop that would be possible now: the placement relative to `anchor`, the area to highlight
  // and, for a place among tabs, the line that marks it.
  struct Resolved {
    Placement<P> placement;
    P anchor;
    Bounds preview;
    std::optional<Bounds> marker;
  };

  std::optional<Resolved> resolve(const P& dragged, Vec2 p) const {
    // Gives up on a layout with this many targets instead of searching it; the drag is then
    // treated as being over no target.
    if (targets.empty() || targets.size() > 4096) return std::nullopt;
    // Backwards, because floating groups are added after docked ones. The first target under the
    // pointer decides, and if it refuses, nothing behind it is tried.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
      const DropTarget<P>& t = *it;
      if (!t.rect.usable() || !t.rect.contains(p)) continue;
      if (t.tabs.size() > 4096) return std::nullopt;
      const bool has_dragged = std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& e) { return e.first == dragged; });
      const bool has_other = std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& e) { return !(e.first == dragged); });
      // The dragged panel is alone in this group, so a drop here would change nothing.
      if (t.anchor == dragged && !has_other) return std::nullopt;
      // A move is anchored to another panel of the group: the dragged panel
      // is usually its group's active one, and nothing anchors to itself.
      P anchor = t.anchor;
      if (anchor == dragged) {
        for (const auto& e : t.tabs)
          if (!(e.first == dragged)) {
            anchor = e.first;
            break;
          }
      }
      if (t.strip && t.strip->usable() && t.strip->contains(p)) {
        if (!t.accepts_tabs) return std::nullopt;
        const Bounds& s = *t.strip;
        std::optional<P> before;
        float x = s.x0;
        bool found = false;
        // The new tab goes before the first one whose centre lies right of the pointer. With tabs
        // at 0 to 80 and 80 to 160, a pointer at 100 picks the second and marks 80; at 150 none is
        // found and the mark stands at 160.
        for (const auto& [panel, r] : t.tabs) {
          // Panels in the overflow menu have no rectangle and cannot mark a position.
          if (!r.usable()) continue;
          x = std::max(x, r.x1);
          if (!found && r.center().x > p.x) {
            before = panel;
            found = true;
            x = r.x0;
            break;
          }
        }
        if (!found) x = std::min(std::max(x, s.x0), s.x1);
        const Bounds marker{std::max(x - 1.0f, s.x0), s.y0, std::min(x + 1.0f, s.x1), s.y1};
        return Resolved{Placement<P>::tab(before), anchor, t.rect, marker};
      }
      Zone zone = Zone::Center;
      // A floating group is not split, so any point outside its strip counts as the centre.
      if (t.splits) {
        const auto z = targets::drop_zone(t.rect, 0.0f, p);
        if (!z) return std::nullopt;
        zone = *z;
      }
      // A centre drop joins the group, which is pointless for a panel already in it. The edges
      // stay open to that panel, so a tab can be split off its own group.
      if (zone == Zone::Center && (!t.accepts_tabs || has_dragged)) return std::nullopt;
      const auto preview = targets::zone_rect(t.rect, zone);
      if (!preview) return std::nullopt;
      return Resolved{Placement<P>::split(zone), anchor, *preview, std::nullopt};
    }
    return std::nullopt;
  }

  // Shows the preview while a tab is dragged and turns the release into an action. It needs the
  // targets of the whole frame, so it runs after docked and floating groups are drawn.
  void finish_drag() {
    const auto d = drag();
    if (!d) return;
    const bool escape = gui::key_pressed(gui::Key::Escape);
    const auto p = gui::pointer();
    const bool down = gui::primary_down(), released = gui::primary_released();
    if (escape || !gui::window_focused()) return surface::cancel_drag(id);
    // The panel may have been removed meanwhile, or the button may have gone up without a release
    // being seen; either would leave the drag hanging.
    if (!layout.contains(d->panel) || (!down && !released)) return surface::cancel_drag(id);
    // A missing pointer position does not end the drag while the button is down; a release without
    // a position drops nothing.
    if (!p || !std::isfinite(p->x) || !std::isfinite(p->y)) {
      if (released) surface::cancel_drag(id);
      return;
    }
    if (blocked_at(*p)) {
      if (released) surface::cancel_drag(id);
      return;
    }
    const auto target = resolve(d->panel, *p);
    const Permissions perms = permissions(d->panel);
    // Where the panel would float: at the size of its old group, with the grabbed point under the
    // pointer, fitted to the screen.
    const Bounds floated = surface::clamp_float(
        {p->x - d->grab.x, p->y - d->grab.y, p->x - d->grab.x + d->source.width(), p->y - d->grab.y + d->source.height()},
        gui::screen());
    if (down) {
      if (target) {
        const Bounds r = target->preview.shrunk(1.0f);
        gui::fill(r, gui::scaled(style.accent, 0.15f), "drop-preview");
        gui::outline(r, {2.0f, style.accent}, "drop-preview");
        if (target->marker) gui::fill(*target->marker, style.accent, "drop-preview");
      } else if (perms.can_float) {
        gui::outline(floated, {2.0f, style.accent}, "drop-preview");
      }
    }
    if (!released) return;
    const Drag<P> was = *d;
    surface::cancel_drag(id);
    // Less than 2 units of travel counts as a click: a shift of (1, 1) is about 1.4 and drops
    // nothing.
    if (std::hypot(p->x - was.origin.x, p->y - was.origin.y) < 2.0f) return;
    std::optional<Action<P>> action;
    if (!target) {
      // Letting go over its own docked group leaves the panel there. One that already floats may
      // float again even inside its old rectangle.
      if (perms.can_float && (!was.source.contains(*p) || floating_of(was.panel) != nullptr))
        action = Action<P>{typename Action<P>::Float{was.panel, Rect{floated.x0, floated.y0, floated.width(), floated.height()}}};
    } else {
      action = Action<P>{typename Action<P>::Move{was.panel, target->anchor, target->placement}};
    }
    if (!action) return;
    // Tried on a copy first, so an action the model refuses does not reach the application and the
    // given layout stays untouched.
    Layout<P> trial = layout;
    if (!trial.apply_with_permissions(*action, permissions)) return;
    out.actions.push_back(std::move(*action));
    out.activated = was.panel;
  }
};

// Rounds to the nearest multiple of 1/32, halves away from zero.
inline float round32(float v) { return std::round(v * 32.0f) / 32.0f; }

// Rejects NaN, infinite, negative and very large lengths before any geometry is computed from
// them. Gap, minimum size and line width may be zero; header and font size may not.
inline bool style_ok(const DockStyle& s) {
  auto len = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 4096.0f; };
  return len(s.header_height) && len(s.gap) && len(s.min_panel_size) && len(s.separator.width) &&
         std::isfinite(s.font.size) && s.font.size > 0.0f && s.font.size <= 4096.0f && s.header_height > 0.0f;
}

}  // namespace detail

// -----------------------------------------------------------------------------
// [SECTION] Frame
// -----------------------------------------------------------------------------

template <class P>
DockOutput<P> DockArea<P>::show_customized(const Layout<P>& layout, const DockStyle& style, TitleFn title,
                                           PermFn permissions, LimitFn limits, DockContent<P>& content) {
  const Bounds avail = gui::available();
  // Snaps the edges to steps of 1/32: 10.02 becomes 321/32 = 10.03125.
  const Bounds area{detail::round32(avail.x0), detail::round32(avail.y0), detail::round32(avail.x1),
                    detail::round32(avail.y1)};
  DockOutput<P> refused;
  // Checked before anything is drawn, so the renderer works on a valid layout. The drag is
  // cancelled because its panel may no longer have a place.
  if (auto v = layout.validate(); !v) {
    surface::cancel_drag(id);
    refused.error = v.error();
    return refused;
  }
  if (!detail::style_ok(style) || !area.usable()) {
    surface::cancel_drag(id);
    refused.error = DockError::InvalidGeometry;
    return refused;
  }
  // Filled by position, so the values must follow the order in which Renderer declares its
  // members. The three empty ones are the targets, the owned ids and the output.
  detail::Renderer<P> r{id,      style,   layout, content, std::move(title), std::move(permissions), std::move(limits),
                        blocked, raise,   {},     {},      {}};
  // Without a root there are no docked panels, but floating groups are still shown.
  if (layout.root) {
    std::vector<bool> path;
    r.node(*layout.root, area, path);
    gui::reserve(area);
  }
  // Floating groups are fitted to the screen, so they are skipped when it has no usable size.
  if (gui::screen().usable()) r.floating_groups();
  // Both finish steps follow the drawing: grips and tabs start their drags there, and the drop
  // targets are complete only now.
  r.finish_group_drag();
  r.finish_drag();
  // Replaces the accumulated list with the ids seen in this frame, so cancel_drag does not claim
  // widgets that are no longer shown.
  gui::memory(surface::key(id, "owned-interactions")) = std::make_shared<std::vector<gui::Id>>(r.owned);
  return std::move(r.out);
}

}  // namespace velko
