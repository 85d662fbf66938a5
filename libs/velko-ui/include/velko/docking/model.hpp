// The dock layout as plain data: a tree of splits whose leaves are tab groups
// or stacked groups, plus floating groups; its validation, its queries, and
// the docking actions that change it all or nothing.
//
// The model is generic over a panel identity type P: a small copyable value
// with ==, std::hash<P> and (for the JSON form) a velko::Json<P> reader and
// writer. It never creates, orders or prints panels.
//
// Index of this file:
// [SECTION] Errors, zones, placements and permissions
// [SECTION] Nodes, floating groups, locations and actions
// [SECTION] Layout
// [SECTION] Tree helpers
// [SECTION] Validation and queries
// [SECTION] Taking out and inserting
// [SECTION] Actions
// [SECTION] Restoring a hidden panel
#pragma once

#include "velko/box.hpp"
#include "velko/layout/geometry.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace velko {

// -----------------------------------------------------------------------------
// [SECTION] Errors, zones, placements and permissions
// -----------------------------------------------------------------------------

enum class DockError : std::uint8_t {
  // Returned for too many nodes, panels or floating groups, a tree deeper than kMaxDepth, or a
  // split path or sibling list that is too long.
  LimitExceeded,
  // A panel appears twice in one layout, or restore is asked to bring back a panel that is still
  // present.
  DuplicatePanel,
  // The panel the action is about was not found where the action looks; stack actions report this
  // for a panel in a tab group too.
  MissingSource,
  // The anchor, the `before` panel, the split path or the sibling subtree does not exist. Opening
  // without an anchor while something is docked gives this as well.
  MissingDestination,
  ActiveOutOfBounds,
  // A rect, split size or stack height failed its acceptable_ check, or a floating group has no
  // panels.
  InvalidGeometry,
  // The target exists but cannot be used that way: a panel placed relative to itself, a side split
  // against a floating group, or a saved sibling list that repeats a panel or lacks the anchor.
  UnsupportedPlacement,
  // Comes from apply_with_permissions, after the layout validated and before anything is copied or
  // changed.
  NotPermitted,
};

// The fixed display text of an error.
std::string_view message(DockError e) noexcept;

// Limits of a valid layout.
inline constexpr std::size_t kMaxDepth = 64;
// Leaves room for a full set of one-panel groups: 4096 leaves joined in pairs need 4095 splits,
// which makes 8191 nodes. Empty groups count as nodes too.
inline constexpr std::size_t kMaxNodes = 8192;
// Counted over the tree and the floating groups together, so 4096 docked panels leave no room for
// a floating one.
inline constexpr std::size_t kMaxPanels = 4096;
inline constexpr std::size_t kMaxFloating = 4096;

// Left and Right make a horizontal split, Top and Bottom a vertical one; Left and Top put the new
// panel in the split's `first` child. Center makes no split.
enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

// Where a panel goes relative to an anchor panel.
template <class P>
struct Placement {
  // Join the anchor's group before `before`, or at the end.
  struct Tab {
    // Insertion goes to the end when this panel is not in the anchor's group, but apply_inner
    // rejects that case beforehand with MissingDestination.
    std::optional<P> before;
    friend bool operator==(const Tab&, const Tab&) = default;
  };
  // Beside the anchor's group on a side; Center joins the group.
  struct Split {
    Zone zone = Zone::Center;
    friend bool operator==(const Split&, const Split&) = default;
  };
  // Tab comes first, so a default-made placement appends to the anchor's group.
  std::variant<Tab, Split> kind;

  static Placement tab(std::optional<P> before = std::nullopt) { return {Tab{std::move(before)}}; }
  static Placement split(Zone zone) { return {Split{zone}}; }

  // Tab, or Split with Center: the panel joins the anchor's group.
  bool joins_group() const {
    // A null pointer means the variant holds Tab, which joins the group whatever `before` says.
    const auto* s = std::get_if<Split>(&kind);
    return s == nullptr || s->zone == Zone::Center;
  }

  friend bool operator==(const Placement&, const Placement&) = default;
};

// What a panel allows; the application answers one per panel.
struct Permissions {
  bool can_move = true;
  bool can_float = true;
  bool can_close = true;
  // Asked of the anchor, not of the arriving panel: it says whether others may join this panel's
  // group.
  bool can_share = true;
  friend bool operator==(const Permissions&, const Permissions&) = default;
};

// Size bounds of a panel in the dock area's logical units.
struct SizeLimits {
  float min_width = 0.0f;
  float min_height = 0.0f;
  float max_width = kMaxExtent;
  float max_height = kMaxExtent;
  friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// -----------------------------------------------------------------------------
// [SECTION] Nodes, floating groups, locations and actions
// -----------------------------------------------------------------------------

template <class P>
struct StackEntry {
  P panel;
  // Activating a panel in a stacked group sets this to true, since such a group has no active
  // index.
  bool open = true;              // false: only its header shows
  std::optional<float> height;   // none: the dock area's default
  friend bool operator==(const StackEntry&, const StackEntry&) = default;
};

// A node of the dock tree. The children sit in Boxes because Node cannot contain itself directly,
// and Box copies and compares what it points to, so copying a Node copies its whole subtree.
template <class P>
struct Node {
  struct Split {
    SplitAxis axis = SplitAxis::Horizontal;
    // Lost when either child empties, because the remaining child then replaces the split.
    // Location::size keeps a copy so that restore can bring it back.
    SplitSize size;
    Box<Node> first;
    Box<Node> second;
    friend bool operator==(const Split&, const Split&) = default;
  };
  struct Tabs {
    std::vector<P> panels;
    // An index into `panels`. It must be below the panel count, except that an empty group in the
    // tree is valid with active 0.
    std::uint64_t active = 0;
    friend bool operator==(const Tabs&, const Tabs&) = default;
  };
  struct Stack {
    std::vector<StackEntry<P>> entries;
    friend bool operator==(const Stack&, const Stack&) = default;
  };
  std::variant<Split, Tabs, Stack> kind;

  friend bool operator==(const Node&, const Node&) = default;
};

// A tab group outside the tree. Unlike a group in the tree it may not be empty, so take erases it
// together with its last panel.
template <class P>
struct Floating {
  std::vector<P> panels;
  std::uint64_t active = 0;
  Rect rect{};
  friend bool operator==(const Floating&, const Floating&) = default;
};

// The state of a stack entry kept with a location.
struct StackState {
  bool open = true;
  std::optional<float> height;
  friend bool operator==(const StackState&, const StackState&) = default;
};

// Where a hidden panel was, so that it can be put back.
template <class P>
struct Location {
  std::optional<Rect> floating;    // it was in a floating group with this rect
  // None when the panel had no neighbour at all, for example as the only docked panel. For a panel
  // alone in its group it is the first panel of the sibling subtree.
  std::optional<P> anchor;         // the panel to place it relative to
  // Names the next panel of the group as `before`, or the side of the split on which the panel
  // stood.
  Placement<P> placement = Placement<P>::tab();
  std::optional<SplitSize> size;   // rule of the split that separated it from its sibling
  std::optional<StackState> stack; // it was a stack entry with this state
  // Restore compares this as a set, so the order does not matter, but each panel may appear once
  // and the anchor must be among them.
  std::vector<P> sibling;          // the sibling subtree's panels when it was alone in its group
  friend bool operator==(const Location&, const Location&) = default;
};

// A request as plain data. Building one checks nothing; permissions, targets and geometry are
// checked when it is applied.
template <class P>
struct Action {
  struct Move {
    P panel;
    P anchor;
    Placement<P> placement;
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Float {
    P panel;
    Rect rect;
    friend bool operator==(const Float&, const Float&) = default;
  };
  struct Close {
    P panel;
    friend bool operator==(const Close&, const Close&) = default;
  };
  struct Activate {
    P panel;
    friend bool operator==(const Activate&, const Activate&) = default;
  };
  struct Open {
    P panel;
    // With an anchor the new panel is appended to the anchor's group. Without one the action works
    // only while nothing is docked, unless the panel is already present and just gets activated.
    std::optional<P> anchor;
    friend bool operator==(const Open&, const Open&) = default;
  };
  struct OpenAt {
    // If this panel is already in the layout, the action is carried out as a Move.
    P panel;
    P anchor;
    Placement<P> placement;
    friend bool operator==(const OpenAt&, const OpenAt&) = default;
  };
  struct MoveFloating {
    // Any panel of the floating group will do; the whole group gets the new rect.
    P panel;
    Rect rect;
    friend bool operator==(const MoveFloating&, const MoveFloating&) = default;
  };
  struct ResizeSplit {
    // For example {true, false} goes from the root to its second child, then to that child's first
    // child, which must itself be a split.
    std::vector<bool> path;  // false: `first`, true: `second`; empty: the root
    SplitSize size;
    friend bool operator==(const ResizeSplit&, const ResizeSplit&) = default;
  };
  struct SetStackOpen {
    P panel;
    bool open = true;
    friend bool operator==(const SetStackOpen&, const SetStackOpen&) = default;
  };
  struct ResizeStack {
    P panel;
    // None clears the stored height, so the entry returns to the default.
    std::optional<float> height;
    friend bool operator==(const ResizeStack&, const ResizeStack&) = default;
  };
  std::variant<Move, Float, Close, Activate, Open, OpenAt, MoveFloating, ResizeSplit, SetStackOpen, ResizeStack> kind;

  friend bool operator==(const Action&, const Action&) = default;
};

// -----------------------------------------------------------------------------
// [SECTION] Layout
// -----------------------------------------------------------------------------

template <class P>
class Layout {
 public:
  using NodeT = Node<P>;
  using EntryT = StackEntry<P>;

  // Becomes none again when take removes the last docked panel. A root with empty groups can still
  // be valid, so a present root does not prove that a panel is docked.
  std::optional<NodeT> root;         // none: nothing is docked
  std::vector<Floating<P>> floating;

  // The first broken invariant, checked in a fixed order; bounded work on any input.
  [[nodiscard]] std::expected<void, DockError> validate() const;
  // Every panel, tree first then floating groups; bounded on invalid layouts.
  std::vector<const P*> panels() const;
  // Builds the full panel list on each call, so the cost grows with the layout; it also inherits
  // the limits of panels().
  bool contains(const P& panel) const;
  [[nodiscard]] std::expected<Location<P>, DockError> location(const P& panel) const;
  // One group of the tree or one floating group holds both.
  bool same_group(const P& a, const P& b) const;

  // Checks the permissions, then performs the action on a copy that replaces
  // this layout only when it validates.
  template <class F>
  [[nodiscard]] std::expected<void, DockError> apply_with_permissions(Action<P> action, F&& permissions);
  // Puts a hidden panel back at a location recorded before it was closed.
  [[nodiscard]] std::expected<void, DockError> restore(const P& panel, const Location<P>& location);

  friend bool operator==(const Layout&, const Layout&) = default;

  // Internal steps, exposed for the library's own tests. They neither check
  // permissions nor validate.
  [[nodiscard]] std::expected<void, DockError> apply_inner(const Action<P>& action);
  // Removes the panel from the tree or its floating group and returns it with its stack state.
  // Tabs and floating panels come back as open with no height. Groups left empty disappear.
  std::optional<EntryT> take(const P& panel);
  [[nodiscard]] std::expected<void, DockError> insert(EntryT entry, const P& anchor, const Placement<P>& placement);

 private:
  // Makes the panel the visible one of its tab group, or opens its entry in a stacked group.
  // Returns false, with nothing changed, when the panel is absent.
  bool activate(const P& panel);
};

// -----------------------------------------------------------------------------
// [SECTION] Tree helpers
// -----------------------------------------------------------------------------
// These recurse, so they run only on validated trees (depth at most 64).

namespace detail {

// Hashes the panel behind the pointer, not the address. A set can then refer to panels stored
// elsewhere without copying them and still find duplicates by value.
template <class P>
struct PanelPtrHash {
  std::size_t operator()(const P* p) const { return std::hash<P>{}(*p); }
};
template <class P>
struct PanelPtrEq {
  bool operator()(const P* a, const P* b) const { return *a == *b; }
};
// The set borrows its panels: they must stay alive and in place as long as the set is used, so the
// vectors they came from must not change meanwhile.
template <class P>
using PanelSet = std::unordered_set<const P*, PanelPtrHash<P>, PanelPtrEq<P>>;

template <class P>
std::optional<std::size_t> index_of(const std::vector<P>& panels, const P& p) {
  auto it = std::find(panels.begin(), panels.end(), p);
  if (it == panels.end()) return std::nullopt;
  return static_cast<std::size_t>(it - panels.begin());
}

template <class P>
std::optional<std::size_t> entry_index(const std::vector<StackEntry<P>>& entries, const P& p) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].panel == p) return i;
  return std::nullopt;
}

// The active index after the panel at `removed` left a group of old_count panels.
inline std::uint64_t active_after_removal(std::uint64_t active, std::size_t removed, std::size_t old_count) {
  // When another panel left, the active panel stays active, and its index drops by one only if it
  // stood after the gap. With active 3, removing 1 gives 2, while removing 5 from a group of six
  // leaves 3.
  if (active < old_count && active != removed) return active > removed ? active - 1 : active;
  std::size_t left = old_count - 1;
  // When the active panel left, its right neighbour slides into its index and takes over; at the
  // end the new last panel does. From three panels, removing 0 gives 0 and removing 2 gives min(2,
  // 1) = 1. An emptied group gets 0. Callers pass an old_count of at least 1, as otherwise the
  // subtraction above would wrap.
  return left == 0 ? 0 : std::min<std::uint64_t>(removed, left - 1);
}

template <class P>
Node<P> tabs_of(P panel) {
  // The active index keeps its default 0, which is the only panel here.
  typename Node<P>::Tabs t;
  t.panels.push_back(std::move(panel));
  return Node<P>{std::move(t)};
}

// The new split that puts a fresh one-tab group beside `old` on `zone`'s side.
template <class P>
Node<P> split_beside(Node<P> old, P panel, Zone zone, SplitSize size) {
  const bool vertical = zone == Zone::Top || zone == Zone::Bottom;
  // Children are ordered left to right or top to bottom, so a panel going Left or Top must become
  // `first`.
  const bool new_first = zone == Zone::Left || zone == Zone::Top;
  Node<P> fresh = tabs_of(std::move(panel));
  // Each of `fresh` and `old` is moved exactly once, because both conditionals test the same flag.
  // `old` keeps its whole subtree and ends up one level deeper, so the result may exceed kMaxDepth
  // until validate checks it.
  typename Node<P>::Split s{vertical ? SplitAxis::Vertical : SplitAxis::Horizontal, size,
                            new_first ? Box<Node<P>>(std::move(fresh)) : Box<Node<P>>(std::move(old)),
                            new_first ? Box<Node<P>>(std::move(old)) : Box<Node<P>>(std::move(fresh))};
  return Node<P>{std::move(s)};
}

}  // namespace detail

// The first panel in tree order, or null when the subtree holds none.
template <class P>
const P* first_panel(const Node<P>& node) {
  using N = Node<P>;
  if (const auto* s = std::get_if<typename N::Split>(&node.kind)) {
    // The first side may consist of empty groups, in which case the search goes on in the second.
    if (const P* p = first_panel(*s->first)) return p;
    return first_panel(*s->second);
  }
  if (const auto* t = std::get_if<typename N::Tabs>(&node.kind)) return t->panels.empty() ? nullptr : &t->panels[0];
  const auto& st = std::get<typename N::Stack>(node.kind);
  return st.entries.empty() ? nullptr : &st.entries[0].panel;
}

// Appends every panel of the subtree in tree order.
template <class P>
void node_members(const Node<P>& node, std::vector<const P*>& out) {
  using N = Node<P>;
  if (const auto* s = std::get_if<typename N::Split>(&node.kind)) {
    node_members(*s->first, out);
    node_members(*s->second, out);
    return;
  }
  if (const auto* t = std::get_if<typename N::Tabs>(&node.kind)) {
    for (const P& p : t->panels) out.push_back(&p);
    return;
  }
  for (const auto& e : std::get<typename N::Stack>(node.kind).entries) out.push_back(&e.panel);
}

// The location of a panel within a subtree; splits complete the location of a
// panel that is alone in its group.
template <class P>
std::optional<Location<P>> node_location(const Node<P>& node, const P& panel) {
  using N = Node<P>;
  // Finds the panel among the members of one group and describes its place by its neighbours. In
  // [A, B, C], B gives anchor A and `before` C; C gives anchor A and no `before`, meaning the end;
  // A gives B for both.
  auto in_group = [&](const std::vector<const P*>& members) -> std::optional<Location<P>> {
    std::size_t i = 0;
    while (i < members.size() && !(*members[i] == panel)) ++i;
    if (i == members.size()) return std::nullopt;
    // A panel alone in its group leaves here with no anchor. That missing anchor tells the
    // enclosing splits to describe the place by a sibling instead.
    Location<P> loc;
    for (std::size_t j = 0; j < members.size(); ++j) {
      if (j == i) continue;
      loc.anchor = *members[j];
      break;
    }
    loc.placement = Placement<P>::tab(i + 1 < members.size() ? std::optional<P>(*members[i + 1]) : std::nullopt);
    return loc;
  };
  if (const auto* t = std::get_if<typename N::Tabs>(&node.kind)) {
    std::vector<const P*> members;
    for (const P& p : t->panels) members.push_back(&p);
    return in_group(members);
  }
  if (const auto* st = std::get_if<typename N::Stack>(&node.kind)) {
    std::vector<const P*> members;
    for (const auto& e : st->entries) members.push_back(&e.panel);
    auto loc = in_group(members);
    if (!loc) return loc;
    // The index exists, because in_group has just found the panel among these same entries.
    const auto& e = st->entries[*detail::entry_index(st->entries, panel)];
    loc->stack = StackState{e.open, e.height};
    return loc;
  }
  const auto& s = std::get<typename N::Split>(node.kind);
  bool in_second = false;
  auto loc = node_location(*s.first, panel);
  if (!loc) {
    loc = node_location(*s.second, panel);
    in_second = true;
  }
  // Either the panel is not in this subtree, or a group or a deeper split has already described
  // its place. The nearest split that can name a sibling therefore wins.
  if (!loc || loc->anchor) return loc;
  const Node<P>& other = in_second ? *s.first : *s.second;
  const P* other_first = first_panel(other);
  // The sibling holds no panels to refer to, so the location stays without an anchor and the next
  // split up gets its turn.
  if (other_first == nullptr) return loc;
  loc->anchor = *other_first;
  loc->size = s.size;
  // The full list is saved as well as the anchor, because the anchor alone cannot tell whether the
  // panel stood beside one group or beside a larger subtree containing it.
  std::vector<const P*> sib;
  node_members(other, sib);
  loc->sibling.clear();
  for (const P* p : sib) loc->sibling.push_back(*p);
  const bool horizontal = s.axis == SplitAxis::Horizontal;
  // Names the side on which the panel stood, seen from its sibling. In a horizontal split, a panel
  // in `second` gives Right, and split_beside turns Right back into a new `second` child.
  loc->placement = Placement<P>::split(horizontal ? (in_second ? Zone::Right : Zone::Left)
                                                  : (in_second ? Zone::Bottom : Zone::Top));
  return loc;
}

namespace detail {

// Rebuilds the subtree without `panel`; empty groups and emptied splits vanish.
template <class P>
std::optional<Node<P>> remove_node(Node<P>&& node, const P& panel, std::optional<StackEntry<P>>& taken) {
  using N = Node<P>;
  if (auto* s = std::get_if<typename N::Split>(&node.kind)) {
    // Both sides are always visited, even after the panel was found, because each call consumes
    // its node and hands back what is left of it. This also drops groups that were empty before,
    // whether or not the panel is in the tree.
    auto a = remove_node(std::move(*s->first), panel, taken);
    auto b = remove_node(std::move(*s->second), panel, taken);
    // The nodes inside the boxes were moved from, though the boxes still own their storage. The
    // rebuilt children must be moved back in before the split is returned.
    if (a && b) {
      *s->first = std::move(*a);
      *s->second = std::move(*b);
      return std::move(node);
    }
    // One side vanished, so the other takes the place of the split, whose axis and size are
    // dropped. If both vanished, the result is empty and the split above collapses in turn.
    if (a) return a;
    return b;
  }
  if (auto* t = std::get_if<typename N::Tabs>(&node.kind)) {
    if (auto i = index_of(t->panels, panel)) {
      taken = StackEntry<P>{std::move(t->panels[*i]), true, std::nullopt};
      // Taken before the erase, as active_after_removal needs the old panel count.
      const std::size_t old_count = t->panels.size();
      t->panels.erase(t->panels.begin() + static_cast<std::ptrdiff_t>(*i));
      t->active = active_after_removal(t->active, *i, old_count);
    }
    if (t->panels.empty()) return std::nullopt;
    return std::move(node);
  }
  auto& st = std::get<typename N::Stack>(node.kind);
  if (auto i = entry_index(st.entries, panel)) {
    // The whole entry moves out, so a panel moved from one stacked group to another keeps its open
    // state and height.
    taken = std::move(st.entries[*i]);
    st.entries.erase(st.entries.begin() + static_cast<std::ptrdiff_t>(*i));
  }
  if (st.entries.empty()) return std::nullopt;
  return std::move(node);
}

// Puts the entry into the first tree group holding the anchor.
template <class P>
bool insert_node(Node<P>& node, StackEntry<P>& entry, const P& anchor, const Placement<P>& placement) {
  using N = Node<P>;
  // The search stops at the first success. `entry` is moved from only in the group that accepts
  // it, so it is still intact when the second side is tried.
  if (auto* s = std::get_if<typename N::Split>(&node.kind))
    return insert_node(*s->first, entry, anchor, placement) || insert_node(*s->second, entry, anchor, placement);

  auto* t = std::get_if<typename N::Tabs>(&node.kind);
  auto* st = std::get_if<typename N::Stack>(&node.kind);
  // Splits were handled above, so a null `t` means the node is a stacked group and `st` is set.
  std::optional<std::size_t> at = t ? index_of(t->panels, anchor) : entry_index(st->entries, anchor);
  if (!at) return false;

  if (const auto* sp = std::get_if<typename Placement<P>::Split>(&placement.kind); sp && sp->zone != Zone::Center) {
    // The whole group of the anchor moves into the new split, not just the anchor. Only the panel
    // of the entry is passed on, so its open state and height are lost and it becomes a one-tab
    // group.
    node = split_beside(std::move(node), std::move(entry.panel), sp->zone, SplitSize::ratio(0.5f));
    return true;
  }
  const std::size_t count = t ? t->panels.size() : st->entries.size();
  // The end is the default, used for a Tab without `before` or with one that is not in this group.
  std::size_t pos = count;
  if (const auto* tab = std::get_if<typename Placement<P>::Tab>(&placement.kind)) {
    if (tab->before) {
      auto b = t ? index_of(t->panels, *tab->before) : entry_index(st->entries, *tab->before);
      if (b) pos = *b;
    }
  } else {
    // Center places the panel directly after the anchor: joining A in [A, B] gives [A, new, B].
    pos = *at + 1;
  }
  if (t) {
    t->panels.insert(t->panels.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry.panel));
    // The inserted panel becomes the active tab. A stacked group has no active index to update.
    t->active = pos;
  } else {
    st->entries.insert(st->entries.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
  }
  return true;
}

// Finds the panel's entry in a stacked group, or null if the panel is absent or sits in a tab
// group. The pointer leads into the tree and must not be used after entries are inserted or
// removed.
template <class P>
StackEntry<P>* stack_entry_mut(Node<P>& node, const P& panel) {
  using N = Node<P>;
  if (auto* s = std::get_if<typename N::Split>(&node.kind)) {
    if (auto* e = stack_entry_mut(*s->first, panel)) return e;
    return stack_entry_mut(*s->second, panel);
  }
  if (auto* st = std::get_if<typename N::Stack>(&node.kind)) {
    if (auto i = entry_index(st->entries, panel)) return &st->entries[*i];
  }
  return nullptr;
}

// Recognises the group that split_beside and tabs_of create for a single panel, which is how the
// restore helpers find the panel they have just put back.
template <class P>
bool is_lone_tab(const Node<P>& node, const P& panel) {
  const auto* t = std::get_if<typename Node<P>::Tabs>(&node.kind);
  return t != nullptr && t->panels.size() == 1 && t->panels[0] == panel;
}

// Every tab group holding exactly the panel becomes a one-entry stacked group.
template <class P>
void restore_stack_kind(Node<P>& node, const P& panel) {
  using N = Node<P>;
  if (auto* s = std::get_if<typename N::Split>(&node.kind)) {
    restore_stack_kind(*s->first, panel);
    restore_stack_kind(*s->second, panel);
    return;
  }
  if (!is_lone_tab(node, panel)) return;
  typename N::Stack st;
  st.entries.push_back(StackEntry<P>{panel, true, std::nullopt});
  // Must come last, because the assignment replaces the tab group that the lone-tab test has just
  // read.
  node.kind = std::move(st);
}

// Gives the split directly above the panel's lone tab group the saved size.
template <class P>
bool restore_parent_size(Node<P>& node, const P& panel, SplitSize size) {
  auto* s = std::get_if<typename Node<P>::Split>(&node.kind);
  if (s == nullptr) return false;
  // Both children are tested before going deeper. If the panel shares a group with others, no
  // split qualifies, no size changes and the result is false.
  if (is_lone_tab(*s->first, panel) || is_lone_tab(*s->second, panel)) {
    s->size = size;
    return true;
  }
  return restore_parent_size(*s->first, panel, size) || restore_parent_size(*s->second, panel, size);
}

// Pre-order search for the subtree holding exactly the sibling set; it gets
// the panel beside it in a new split.
template <class P>
bool restore_around_subtree(Node<P>& node, const P& panel, const PanelSet<P>& siblings, Zone zone,
                            SplitSize size) {
  // Collected anew at each level, since a subtree can only match as a whole. Equal counts plus
  // every member being in the set mean equal sets, because a valid layout has no duplicates.
  std::vector<const P*> members;
  node_members(node, members);
  if (members.size() == siblings.size() &&
      std::all_of(members.begin(), members.end(), [&](const P* p) { return siblings.contains(p); })) {
    // With siblings {A, B}, a root holding A, B and C does not match, but its child split of A and
    // B does. That split is then wrapped as a whole, so the panel does not land beside A alone.
    // Searching from the top picks the largest matching subtree.
    node = split_beside(std::move(node), panel, zone, size);
    return true;
  }
  auto* s = std::get_if<typename Node<P>::Split>(&node.kind);
  if (s == nullptr) return false;
  return restore_around_subtree(*s->first, panel, siblings, zone, size) ||
         restore_around_subtree(*s->second, panel, siblings, zone, size);
}

}  // namespace detail

// -----------------------------------------------------------------------------
// [SECTION] Validation and queries
// -----------------------------------------------------------------------------

template <class P>
std::expected<void, DockError> Layout<P>::validate() const {
  using N = NodeT;
  if (floating.size() > kMaxFloating) return std::unexpected(DockError::LimitExceeded);
  detail::PanelSet<P> seen;
  auto see = [&](const P& p) -> std::expected<void, DockError> {
    // The limit comes before the duplicate test, so with 4096 panels already seen, a further one
    // gives LimitExceeded even if it is a repeat.
    if (seen.size() >= kMaxPanels) return std::unexpected(DockError::LimitExceeded);
    if (!seen.insert(&p).second) return std::unexpected(DockError::DuplicatePanel);
    return {};
  };
  if (root) {
    // An explicit stack takes the place of recursion, so a very deep tree cannot exhaust the call
    // stack before the depth limit is reported. The root counts as depth 1.
    std::vector<std::pair<const N*, std::size_t>> stack;
    stack.emplace_back(&*root, 1);
    std::size_t visited = 0;
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (depth > kMaxDepth) return std::unexpected(DockError::LimitExceeded);
      if (++visited > kMaxNodes) return std::unexpected(DockError::LimitExceeded);
      if (const auto* s = std::get_if<typename N::Split>(&node->kind)) {
        if (!acceptable_size(s->size)) return std::unexpected(DockError::InvalidGeometry);
        // The second child is pushed first so that the first one is popped next. This keeps tree
        // order, which decides which of several errors is reported.
        stack.emplace_back(&*s->second, depth + 1);
        stack.emplace_back(&*s->first, depth + 1);
      } else if (const auto* t = std::get_if<typename N::Tabs>(&node->kind)) {
        if (t->panels.size() > kMaxPanels) return std::unexpected(DockError::LimitExceeded);
        // The exception admits an empty tab group with active 0; an empty group with any other
        // index is rejected.
        if (t->active >= t->panels.size() && !(t->active == 0 && t->panels.empty()))
          return std::unexpected(DockError::ActiveOutOfBounds);
        for (const P& p : t->panels)
          if (auto r = see(p); !r) return r;
      } else {
        const auto& st = std::get<typename N::Stack>(node->kind);
        if (st.entries.size() > kMaxPanels) return std::unexpected(DockError::LimitExceeded);
        for (const auto& e : st.entries) {
          if (e.height && !acceptable_height(*e.height)) return std::unexpected(DockError::InvalidGeometry);
          if (auto r = see(e.panel); !r) return r;
        }
      }
    }
  }
  for (const auto& f : floating) {
    if (!acceptable_rect(f.rect)) return std::unexpected(DockError::InvalidGeometry);
    // An empty floating group is reported as InvalidGeometry, not as an index error, because this
    // test comes before the active one.
    if (f.panels.empty()) return std::unexpected(DockError::InvalidGeometry);
    if (f.panels.size() > kMaxPanels) return std::unexpected(DockError::LimitExceeded);
    if (f.active >= f.panels.size()) return std::unexpected(DockError::ActiveOutOfBounds);
    for (const P& p : f.panels)
      if (auto r = see(p); !r) return r;
  }
  return {};
}

// The pointers lead into this layout and become invalid once its groups change. On a valid layout
// none of the limits cuts the list short; on others it may be incomplete.
template <class P>
std::vector<const P*> Layout<P>::panels() const {
  using N = NodeT;
  std::vector<const P*> out;
  auto full = [&] { return out.size() >= kMaxPanels; };
  if (root) {
    std::vector<const N*> stack{&*root};
    std::size_t visited = 0;
    // Applies the limits of validate but stops quietly where validate would report an error.
    while (!stack.empty() && visited < kMaxNodes && !full()) {
      const N* node = stack.back();
      stack.pop_back();
      ++visited;
      if (const auto* s = std::get_if<typename N::Split>(&node->kind)) {
        stack.push_back(&*s->second);
        stack.push_back(&*s->first);
      } else if (const auto* t = std::get_if<typename N::Tabs>(&node->kind)) {
        for (std::size_t i = 0; i < t->panels.size() && !full(); ++i) out.push_back(&t->panels[i]);
      } else {
        const auto& st = std::get<typename N::Stack>(node->kind);
        for (std::size_t i = 0; i < st.entries.size() && !full(); ++i) out.push_back(&st.entries[i].panel);
      }
    }
  }
  for (std::size_t g = 0; g < floating.size() && g < kMaxFloating && !full(); ++g)
    for (std::size_t i = 0; i < floating[g].panels.size() && !full(); ++i) out.push_back(&floating[g].panels[i]);
  return out;
}

template <class P>
bool Layout<P>::contains(const P& panel) const {
  for (const P* p : panels())
    if (*p == panel) return true;
  return false;
}

template <class P>
std::expected<Location<P>, DockError> Layout<P>::location(const P& panel) const {
  // Needed before node_location, which recurses and relies on the depth limit. An invalid layout
  // therefore reports its own error even if the panel exists.
  if (auto v = validate(); !v) return std::unexpected(v.error());
  for (const auto& f : floating) {
    auto i = detail::index_of(f.panels, panel);
    if (!i) continue;
    Location<P> loc;
    loc.floating = f.rect;
    // Picks the first other panel of the group as anchor. A panel that floats alone has none, and
    // restore then uses the saved rect to make a new floating group.
    for (std::size_t j = 0; j < f.panels.size(); ++j) {
      if (j == *i) continue;
      loc.anchor = f.panels[j];
      break;
    }
    loc.placement = Placement<P>::tab(*i + 1 < f.panels.size() ? std::optional<P>(f.panels[*i + 1]) : std::nullopt);
    return loc;
  }
  if (root) {
    if (auto loc = node_location(*root, panel)) return std::move(*loc);
  }
  return std::unexpected(DockError::MissingSource);
}

namespace detail {
// 1: the first group holding a also holds b; 0: it does not; -1: no group holds a.
template <class P>
int same_group_in(const Node<P>& node, const P& a, const P& b) {
  using N = Node<P>;
  if (const auto* s = std::get_if<typename N::Split>(&node.kind)) {
    // Only -1 sends the search to the second side. A 0 already settles the question, since `a` was
    // found and a valid layout holds it once.
    int r = same_group_in(*s->first, a, b);
    return r >= 0 ? r : same_group_in(*s->second, a, b);
  }
  if (const auto* t = std::get_if<typename N::Tabs>(&node.kind)) {
    if (!index_of(t->panels, a)) return -1;
    return index_of(t->panels, b) ? 1 : 0;
  }
  const auto& st = std::get<typename N::Stack>(node.kind);
  if (!entry_index(st.entries, a)) return -1;
  return entry_index(st.entries, b) ? 1 : 0;
}
}  // namespace detail

template <class P>
bool Layout<P>::same_group(const P& a, const P& b) const {
  if (root) {
    int r = detail::same_group_in(*root, a, b);
    if (r >= 0) return r == 1;
  }
  for (const auto& f : floating) {
    // The group holding `a` decides. If `a` is nowhere in the layout the answer is false, even
    // when both arguments are the same panel.
    if (detail::index_of(f.panels, a)) return detail::index_of(f.panels, b).has_value();
  }
  return false;
}

// -----------------------------------------------------------------------------
// [SECTION] Taking out and inserting
// -----------------------------------------------------------------------------

template <class P>
std::optional<StackEntry<P>> Layout<P>::take(const P& panel) {
  std::optional<EntryT> taken;
  // The root is rebuilt from what remains and becomes none when nothing does. Even for a floating
  // panel this pass runs first and drops empty groups from the tree.
  if (root) root = detail::remove_node(std::move(*root), panel, taken);
  if (taken) return taken;
  for (auto& f : floating) {
    auto i = detail::index_of(f.panels, panel);
    if (!i) continue;
    taken = EntryT{std::move(f.panels[*i]), true, std::nullopt};
    const std::size_t old_count = f.panels.size();
    f.panels.erase(f.panels.begin() + static_cast<std::ptrdiff_t>(*i));
    f.active = detail::active_after_removal(f.active, *i, old_count);
    // Erasing shifts or destroys the groups, which would break the loop and the reference `f`; the
    // function returns straight after it.
    std::erase_if(floating, [](const Floating<P>& g) { return g.panels.empty(); });
    return taken;
  }
  return std::nullopt;
}

// Looks for the anchor in the floating groups first, then in the tree. A panel is held once in a
// valid layout, so the order does not affect the result.
template <class P>
std::expected<void, DockError> Layout<P>::insert(EntryT entry, const P& anchor, const Placement<P>& placement) {
  for (auto& f : floating) {
    auto at = detail::index_of(f.panels, anchor);
    if (!at) continue;
    std::size_t pos = f.panels.size();
    if (const auto* sp = std::get_if<typename Placement<P>::Split>(&placement.kind)) {
      // A floating group is a flat list of tabs and has no tree in which a side split could be
      // made.
      if (sp->zone != Zone::Center) return std::unexpected(DockError::UnsupportedPlacement);
      pos = *at + 1;
    } else if (const auto& before = std::get<typename Placement<P>::Tab>(placement.kind).before) {
      if (auto b = detail::index_of(f.panels, *before)) pos = *b;
    }
    // Only the panel is stored, since floating groups keep no open state or height.
    f.panels.insert(f.panels.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry.panel));
    f.active = pos;
    return {};
  }
  if (!root) return std::unexpected(DockError::MissingDestination);
  if (!detail::insert_node(*root, entry, anchor, placement)) return std::unexpected(DockError::MissingDestination);
  return {};
}

// -----------------------------------------------------------------------------
// [SECTION] Actions
// -----------------------------------------------------------------------------

template <class P>
bool Layout<P>::activate(const P& panel) {
  struct Visit {
    static bool run(NodeT& node, const P& panel) {
      if (auto* s = std::get_if<typename NodeT::Split>(&node.kind))
        return run(*s->first, panel) || run(*s->second, panel);
      if (auto* t = std::get_if<typename NodeT::Tabs>(&node.kind)) {
        auto i = detail::index_of(t->panels, panel);
        if (i) t->active = *i;
        return i.has_value();
      }
      auto& st = std::get<typename NodeT::Stack>(node.kind);
      auto i = detail::entry_index(st.entries, panel);
      // The other entries of the stack stay as they are, so several can be open at once.
      if (i) st.entries[*i].open = true;
      return i.has_value();
    }
  };
  if (root && Visit::run(*root, panel)) return true;
  for (auto& f : floating) {
    if (auto i = detail::index_of(f.panels, panel)) {
      f.active = *i;
      return true;
    }
  }
  return false;
}

// Performs the action directly on this layout. A failure can leave it half changed: a Move takes
// the panel out before insert may reject the target. The callers here therefore run it on a copy
// and drop the copy on failure.
template <class P>
std::expected<void, DockError> Layout<P>::apply_inner(const Action<P>& action) {
  using A = Action<P>;
  using E = std::expected<void, DockError>;
  const auto fail = [](DockError e) { return E(std::unexpect, e); };

  if (const auto* a = std::get_if<typename A::Move>(&action.kind)) {
    // Taking the panel out would remove the very anchor it is to be placed by.
    if (a->panel == a->anchor) return fail(DockError::UnsupportedPlacement);
    if (!contains(a->anchor)) return fail(DockError::MissingDestination);
    if (const auto* tab = std::get_if<typename Placement<P>::Tab>(&a->placement.kind); tab && tab->before) {
      // Placing a panel before itself asks for the position it already has. Within the same group
      // that succeeds and changes nothing, not even the active tab.
      if (*tab->before == a->panel) {
        if (same_group(a->panel, a->anchor)) return {};
        return fail(DockError::UnsupportedPlacement);
      }
      // Checked before the panel is taken out. Neither the anchor nor `before` is the moved panel
      // at this point, so both remain in their group and insert will find them.
      if (!same_group(a->anchor, *tab->before)) return fail(DockError::MissingDestination);
    }
    // The positions are looked up after the removal. In [A, B, C], moving A before C first leaves
    // [B, C], then inserts at index 1 and gives [B, A, C].
    auto entry = take(a->panel);
    if (!entry) return fail(DockError::MissingSource);
    return insert(std::move(*entry), a->anchor, a->placement);
  }
  if (const auto* a = std::get_if<typename A::Float>(&action.kind)) {
    if (!acceptable_rect(a->rect)) return fail(DockError::InvalidGeometry);
    auto entry = take(a->panel);
    if (!entry) return fail(DockError::MissingSource);
    // A fresh group is made even if the panel was already floating alone; its old group was erased
    // by take. The new group goes to the end of the list.
    floating.push_back(Floating<P>{{std::move(entry->panel)}, 0, a->rect});
    return {};
  }
  if (const auto* a = std::get_if<typename A::Close>(&action.kind)) {
    if (!take(a->panel)) return fail(DockError::MissingSource);
    return {};
  }
  if (const auto* a = std::get_if<typename A::Activate>(&action.kind)) {
    if (!activate(a->panel)) return fail(DockError::MissingSource);
    return {};
  }
  if (const auto* a = std::get_if<typename A::Open>(&action.kind)) {
    // Opening a panel that is already present only activates it where it is; the anchor does not
    // move it.
    if (contains(a->panel)) {
      if (!activate(a->panel)) return fail(DockError::MissingSource);
      return {};
    }
    if (!a->anchor) {
      if (root) return fail(DockError::MissingDestination);
      root = detail::tabs_of(a->panel);
      return {};
    }
    for (auto& f : floating) {
      if (!detail::index_of(f.panels, *a->anchor)) continue;
      // Open appends at the end of the group and does not use the position next to the anchor.
      f.panels.push_back(a->panel);
      f.active = f.panels.size() - 1;
      return {};
    }
    if (!root) return fail(DockError::MissingDestination);
    struct Append {
      static bool run(NodeT& node, const P& anchor, const P& panel) {
        if (auto* s = std::get_if<typename NodeT::Split>(&node.kind))
          return run(*s->first, anchor, panel) || run(*s->second, anchor, panel);
        if (auto* t = std::get_if<typename NodeT::Tabs>(&node.kind)) {
          if (!detail::index_of(t->panels, anchor)) return false;
          t->panels.push_back(panel);
          t->active = t->panels.size() - 1;
          return true;
        }
        auto& st = std::get<typename NodeT::Stack>(node.kind);
        if (!detail::entry_index(st.entries, anchor)) return false;
        st.entries.push_back(StackEntry<P>{panel, true, std::nullopt});
        return true;
      }
    };
    if (!Append::run(*root, *a->anchor, a->panel)) return fail(DockError::MissingDestination);
    return {};
  }
  if (const auto* a = std::get_if<typename A::OpenAt>(&action.kind)) {
    // The Move takes the existing panel out first; inserting it directly would leave it in the
    // layout twice.
    if (contains(a->panel)) return apply_inner(A{typename A::Move{a->panel, a->anchor, a->placement}});
    if (const auto* tab = std::get_if<typename Placement<P>::Tab>(&a->placement.kind); tab && tab->before) {
      if (!same_group(*tab->before, a->anchor)) return fail(DockError::MissingDestination);
    }
    return insert(EntryT{a->panel, true, std::nullopt}, a->anchor, a->placement);
  }
  if (const auto* a = std::get_if<typename A::MoveFloating>(&action.kind)) {
    if (!acceptable_rect(a->rect)) return fail(DockError::InvalidGeometry);
    for (auto& f : floating) {
      if (!detail::index_of(f.panels, a->panel)) continue;
      f.rect = a->rect;
      return {};
    }
    return fail(DockError::MissingSource);
  }
  if (const auto* a = std::get_if<typename A::ResizeSplit>(&action.kind)) {
    // A path of n steps ends at depth n + 1, so 63 steps reach the deepest allowed level and 64
    // would go past it.
    if (a->path.size() >= kMaxDepth) return fail(DockError::LimitExceeded);
    if (!acceptable_size(a->size)) return fail(DockError::InvalidGeometry);
    if (!root) return fail(DockError::MissingDestination);
    NodeT* node = &*root;
    for (bool second : a->path) {
      auto* s = std::get_if<typename NodeT::Split>(&node->kind);
      // The path leads through a tab or stacked group, which has no children to choose from.
      if (s == nullptr) return fail(DockError::MissingDestination);
      node = second ? &*s->second : &*s->first;
    }
    auto* s = std::get_if<typename NodeT::Split>(&node->kind);
    if (s == nullptr) return fail(DockError::MissingDestination);
    s->size = a->size;
    return {};
  }
  if (const auto* a = std::get_if<typename A::SetStackOpen>(&action.kind)) {
    // Looks only in stacked groups, so a docked tab or a floating panel gives MissingSource
    // although the layout contains it.
    EntryT* e = root ? detail::stack_entry_mut(*root, a->panel) : nullptr;
    if (e == nullptr) return fail(DockError::MissingSource);
    e->open = a->open;
    return {};
  }
  const auto& a = std::get<typename A::ResizeStack>(action.kind);
  if (a.height && !acceptable_height(*a.height)) return fail(DockError::InvalidGeometry);
  EntryT* e = root ? detail::stack_entry_mut(*root, a.panel) : nullptr;
  if (e == nullptr) return fail(DockError::MissingSource);
  e->height = a.height;
  return {};
}

namespace detail {
// The permission check in front of an action: which flags it needs of whom.
template <class P, class F>
bool permitted(const Action<P>& action, F& permissions) {
  using A = Action<P>;
  // Asks the application anew each time, so one action can call it twice for the same panel, as
  // Float does. It is held by reference and not moved, so repeated calls use the same callable.
  auto perms = [&](const P& p) -> Permissions { return std::invoke(permissions, p); };
  if (const auto* a = std::get_if<typename A::Move>(&action.kind)) {
    if (!perms(a->panel).can_move) return false;
    // Splitting beside the anchor leaves its group alone, so can_share is asked only when the
    // panel would join it.
    return !a->placement.joins_group() || perms(a->anchor).can_share;
  }
  if (const auto* a = std::get_if<typename A::OpenAt>(&action.kind)) {
    // Opening at a chosen place needs can_move even for a panel that is not in the layout yet.
    if (!perms(a->panel).can_move) return false;
    return !a->placement.joins_group() || perms(a->anchor).can_share;
  }
  if (const auto* a = std::get_if<typename A::Float>(&action.kind)) {
    if (!perms(a->panel).can_float) return false;
    return perms(a->panel).can_move;
  }
  if (const auto* a = std::get_if<typename A::MoveFloating>(&action.kind)) return perms(a->panel).can_move;
  if (const auto* a = std::get_if<typename A::Close>(&action.kind)) return perms(a->panel).can_close;
  if (const auto* a = std::get_if<typename A::Open>(&action.kind)) return !a->anchor || perms(*a->anchor).can_share;
  // Activating, resizing a split and the two stack actions need no permission.
  return true;
}
}  // namespace detail

// The one entry point that asks for permissions. Every failure returns before the final
// assignment, so the caller's layout stays as it was.
template <class P>
template <class F>
std::expected<void, DockError> Layout<P>::apply_with_permissions(Action<P> action, F&& permissions) {
  // The later steps recurse and expect each panel at most once, so an invalid layout is refused
  // before any action, even one that would repair it.
  if (auto v = validate(); !v) return v;
  if (!detail::permitted(action, permissions)) return std::unexpected(DockError::NotPermitted);
  Layout copy = *this;
  if (auto r = copy.apply_inner(action); !r) return r;
  // Catches what apply_inner does not check itself, such as a new split that pushes the tree past
  // kMaxDepth or a new panel beyond kMaxPanels.
  if (auto v = copy.validate(); !v) return v;
  *this = std::move(copy);
  return {};
}

// -----------------------------------------------------------------------------
// [SECTION] Restoring a hidden panel
// -----------------------------------------------------------------------------

template <class P>
std::expected<void, DockError> Layout<P>::restore(const P& panel, const Location<P>& loc) {
  using E = std::expected<void, DockError>;
  const auto fail = [](DockError e) { return E(std::unexpect, e); };
  using A = Action<P>;

  if (auto v = validate(); !v) return v;
  // A second copy would break uniqueness. Restoring does not move or activate a panel that is
  // already there.
  if (contains(panel)) return fail(DockError::DuplicatePanel);
  // The location is plain data that may have been stored or edited since it was recorded, so its
  // numbers are checked again before use.
  if (loc.size && !acceptable_size(*loc.size)) return fail(DockError::InvalidGeometry);
  if (loc.stack && loc.stack->height && !acceptable_height(*loc.stack->height))
    return fail(DockError::InvalidGeometry);

  Layout copy = *this;
  const auto* split = std::get_if<typename Placement<P>::Split>(&loc.placement.kind);
  if (loc.floating) {
    if (!acceptable_rect(*loc.floating)) return fail(DockError::InvalidGeometry);
    // The panel floated alone, so it gets a group of its own at the saved rect.
    if (!loc.anchor) {
      copy.floating.push_back(Floating<P>{{panel}, 0, *loc.floating});
    } else {
      // The saved group is recognised by its anchor, which must still float. The panel then joins
      // that group at its present rect; the saved one is checked but not applied.
      const bool anchor_floats = std::any_of(copy.floating.begin(), copy.floating.end(), [&](const auto& f) {
        return detail::index_of(f.panels, *loc.anchor).has_value();
      });
      if (!anchor_floats) return fail(DockError::MissingDestination);
      if (auto r = copy.apply_inner(A{typename A::OpenAt{panel, *loc.anchor, loc.placement}}); !r) return r;
    }
  } else if (!loc.anchor) {
    // The panel was the only one docked and no neighbour was recorded. If something has been
    // docked since, there is nothing to place it by.
    if (copy.root) return fail(DockError::MissingDestination);
    copy.root = detail::tabs_of(panel);
  } else if (!copy.contains(*loc.anchor)) {
    return fail(DockError::MissingDestination);
  } else if (split != nullptr && split->zone != Zone::Center && !loc.sibling.empty()) {
    if (loc.sibling.size() > kMaxPanels) return fail(DockError::LimitExceeded);
    // Holds pointers into loc.sibling, which stays unchanged throughout this call.
    detail::PanelSet<P> siblings;
    for (const P& p : loc.sibling)
      if (!siblings.insert(&p).second) return fail(DockError::UnsupportedPlacement);
    if (!siblings.contains(&*loc.anchor)) return fail(DockError::UnsupportedPlacement);
    // Fails when no subtree holds exactly the saved panels any more, for example because one of
    // them was closed or another was opened among them.
    if (!copy.root || !detail::restore_around_subtree(*copy.root, panel, siblings, split->zone,
                                                      loc.size.value_or(SplitSize::ratio(0.5f))))
      return fail(DockError::MissingDestination);
  } else {
    // Used for a place inside a group and for a side placement without a sibling list. A saved
    // `before` panel that has left the anchor's group makes this fail with MissingDestination.
    if (auto r = copy.apply_inner(A{typename A::OpenAt{panel, *loc.anchor, loc.placement}}); !r) return r;
    // OpenAt creates its split with ratio 0.5, so the saved size is put in afterwards. If the
    // panel joined a group it is no lone tab, and the call changes nothing.
    if (loc.size && copy.root) detail::restore_parent_size(*copy.root, panel, *loc.size);
  }
  // The panel may have come back as a lone tab group, so that is turned into a stacked group
  // first; only then is there an entry to receive the saved state. If it joined a tab group it
  // stays a tab and the state is dropped.
  if (loc.stack && copy.root) {
    detail::restore_stack_kind(*copy.root, panel);
    if (EntryT* e = detail::stack_entry_mut(*copy.root, panel)) {
      e->open = loc.stack->open;
      e->height = loc.stack->height;
    }
  }
  // The panel or the split just added may exceed a limit, so the copy replaces this layout only
  // once it passes.
  if (auto v = copy.validate(); !v) return v;
  *this = std::move(copy);
  return {};
}

}  // namespace velko
