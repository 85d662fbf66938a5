// The JSON form of the dock layout, locations and actions. Enumerations are
// externally tagged ("Center", {"Ratio": 0.5}, {"Move": {...}}); records are
// objects of their fields and may also be read as arrays of field values.
// Reading checks only the form: validate a read layout before using it.
#pragma once

#include "velko/docking/model.hpp"
#include "velko/json.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace velko::json {

namespace detail {

// Position in each table is the contract. For the axis, size kind and zone tables the index is
// cast straight to and from the C++ enumeration, so the names must stay in enumerator order. For
// the placement, node and action tables the index selects a branch in the matching read. Moving a
// name without moving its enumerator or branch would make stored text load as something else.
inline constexpr std::array<std::string_view, 2> kAxisNames{"Horizontal", "Vertical"};
inline constexpr std::array<std::string_view, 3> kSizeNames{"Ratio", "FixedFirst", "FixedSecond"};
inline constexpr std::array<std::string_view, 5> kZoneNames{"Center", "Left", "Right", "Top", "Bottom"};
// The writers of placements, nodes and actions spell their tags as literals and don't use these
// tables. A renamed tag therefore has to change in both places, or written output can no longer be
// read back.
inline constexpr std::array<std::string_view, 2> kPlacementNames{"Tab", "Split"};
inline constexpr std::array<std::string_view, 3> kNodeNames{"Split", "Tabs", "Stack"};
// The index picks the case in Json<Action<P>>::read: "Move" is 0, "OpenAt" is 5 and "ResizeStack"
// is 9, which lands in the default branch. A new action inserted in the middle shifts the case
// numbers after it.
inline constexpr std::array<std::string_view, 10> kActionNames{
    "Move", "Float", "Close", "Activate", "Open", "OpenAt", "MoveFloating", "ResizeSplit", "SetStackOpen",
    "ResizeStack"};

using FieldResult = std::expected<void, std::string>;

// Reads one field into `out`.
template <class T>
[[nodiscard]] FieldResult into(T& out, const Value& v) {
  // `out` is assigned only after the read has succeeded, so on an error it keeps its earlier value
  // and the message moves on to the caller. The setters passed to read::record are built from
  // this, one call per field index.
  auto r = Json<T>::read(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = std::move(*r);
  return {};
}

// Builds the externally tagged form, an object with exactly one member: tagged("Ratio", 0.5) gives
// {"Ratio": 0.5}. The content is taken by value and moved in, so a caller that passes a temporary
// or a moved value doesn't copy the subtree.
inline Value tagged(std::string_view name, Value content) {
  Object o;
  o.push_back(Member{std::string(name), std::move(content)});
  return Value(std::move(o));
}

// Members appear in the output in the order of the braced list, and duplicate keys are not looked
// for. The elements of an initializer_list are const, so each value is copied here even when the
// caller passed a temporary. That is fine for small records but costly for nested ones, which is
// why a Split node builds its object by hand.
inline Value fields(std::initializer_list<std::pair<std::string_view, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.push_back(Member{std::string(k), v});
  return Value(std::move(o));
}

// A required field that has no default value; filled once read.
template <class T>
struct Slot {
  // Empty until a field has been read into it. This lets a reader hold a place for a P, a Node or
  // a Placement without requiring that type to be default constructible.
  std::optional<T> v;
};

// Overload for slots. Partial ordering prefers it over the general `into` because Slot<T>& is more
// specialised than T&, so setters can call detail::into for slots and plain variables alike. The
// general version would look for Json<Slot<T>>, which this header doesn't define.
template <class T>
[[nodiscard]] FieldResult into(Slot<T>& out, const Value& v) {
  auto r = Json<T>::read(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out.v = std::move(*r);
  return {};
}

}  // namespace detail

// The full specialisations for SplitAxis, Zone, SplitSize and StackState must stay above the
// templates that use them. Those uses don't depend on P, so a compiler may instantiate them as
// soon as it parses the template, and a specialisation declared after that point is ill-formed.
template <>
struct Json<SplitAxis> {
  // The value must be a real enumerator: it indexes the table through operator[], which does no
  // range check. Value 1 is written as "Vertical", and reading "Vertical" gives index 1 and so the
  // same enumerator.
  static Value write(SplitAxis a) { return Value(std::string(detail::kAxisNames[static_cast<std::size_t>(a)])); }
  [[nodiscard]] static std::expected<SplitAxis, std::string> read(const Value& v) {
    // Although this function is also called read, `read::` still finds the namespace: a name
    // before :: is looked up only among namespaces, types and templates of types. The same holds
    // in every specialisation below.
    auto i = read::unit_enum(v, detail::kAxisNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<SplitAxis>(*i);
  }
};

template <>
struct Json<Zone> {
  static Value write(Zone z) { return Value(std::string(detail::kZoneNames[static_cast<std::size_t>(z)])); }
  [[nodiscard]] static std::expected<Zone, std::string> read(const Value& v) {
    auto i = read::unit_enum(v, detail::kZoneNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<Zone>(*i);
  }
};

template <>
struct Json<SplitSize> {
  // The kind becomes the tag and the number its bare content, so a size of kind 1 with value 240
  // is written as {"FixedFirst": 240}.
  static Value write(SplitSize s) {
    return detail::tagged(detail::kSizeNames[static_cast<std::size_t>(s.kind)], Json<float>::write(s.value));
  }
  [[nodiscard]] static std::expected<SplitSize, std::string> read(const Value& v) {
    auto var = read::variant(v, detail::kSizeNames);
    if (!var) return std::unexpected(std::move(var.error()));
    // The content is a plain number here, not a record, hence newtype_content and not
    // struct_content. The result is an expected holding a pointer to the value, which is why it is
    // dereferenced twice.
    auto content = read::newtype_content(*var);
    if (!content) return std::unexpected(std::move(content.error()));
    auto f = read::f32(**content);
    if (!f) return std::unexpected(std::move(f.error()));
    // The number is stored as read, without comparing it with the kind. A ratio of 3 or a negative
    // fixed size passes this function and is left to the later validation of the layout.
    return SplitSize{static_cast<SplitSize::Kind>(var->index), *f};
  }
};

template <class P>
struct Json<Placement<P>> {
  // The two alternatives have different shapes: a tab carries a record, {"Tab": {"before": ...}},
  // while a split carries the zone name directly, as in {"Split": "Left"}. The std::get relies on
  // Split being the only alternative left after Tab.
  static Value write(const Placement<P>& p) {
    if (const auto* t = std::get_if<typename Placement<P>::Tab>(&p.kind))
      return detail::tagged("Tab", detail::fields({{"before", Json<std::optional<P>>::write(t->before)}}));
    return detail::tagged("Split", Json<Zone>::write(std::get<typename Placement<P>::Split>(p.kind).zone));
  }
  [[nodiscard]] static std::expected<Placement<P>, std::string> read(const Value& v) {
    auto var = read::variant(v, detail::kPlacementNames);
    if (!var) return std::unexpected(std::move(var.error()));
    // Index 1 is "Split" in kPlacementNames; the code after this branch handles "Tab". All five
    // zone names are accepted, so {"Split": "Center"} also passes here.
    if (var->index == 1) {
      auto content = read::newtype_content(*var);
      if (!content) return std::unexpected(std::move(content.error()));
      auto z = Json<Zone>::read(**content);
      if (!z) return std::unexpected(std::move(z.error()));
      return Placement<P>::split(*z);
    }
    auto content = read::struct_content(*var);
    if (!content) return std::unexpected(std::move(content.error()));
    // The flag in each read::Field marks a field that may be absent. Without "before" the optional
    // below stays empty, and the result is a tab placement that names no panel to go before.
    static constexpr read::Field kFields[] = {{"before", true}};
    std::optional<P> before;
    auto r = read::record(**content, {kFields, {}, 0},
                          [&](std::size_t, const Value& f) { return detail::into(before, f); });
    if (!r) return std::unexpected(std::move(r.error()));
    return Placement<P>::tab(std::move(before));
  }
};

template <class P>
struct Json<StackEntry<P>> {
  static Value write(const StackEntry<P>& e) {
    return detail::fields({{"panel", Json<P>::write(e.panel)},
                           {"open", Value(e.open)},
                           {"height", Json<std::optional<float>>::write(e.height)}});
  }
  [[nodiscard]] static std::expected<StackEntry<P>, std::string> read(const Value& v) {
    // The position in this table is the index handed to the setter, and also the place of the
    // value when the record is given as an array: [panel, open, height]. Reordering the entries
    // requires reordering the tests in the lambda, and changes which arrays are accepted.
    static constexpr read::Field kFields[] = {{"panel", false}, {"open", false}, {"height", true}};
    detail::Slot<P> panel;
    // The initial value is only a placeholder: "open" is flagged as required, so it is replaced
    // before the entry is built.
    bool open = true;
    std::optional<float> height;
    auto r = read::record(v, {kFields, "struct StackEntry", 0}, [&](std::size_t i, const Value& f) {
      if (i == 0) return detail::into(panel, f);
      if (i == 1) return detail::into(open, f);
      return detail::into(height, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    // Dereferencing the slot relies on read::record succeeding only when each required field has
    // been passed to the setter. If "panel" were flagged as optional, a record without it would
    // reach this line with an empty slot.
    return StackEntry<P>{std::move(*panel.v), open, height};
  }
};

template <class P>
struct Json<Floating<P>> {
  static Value write(const Floating<P>& g) {
    return detail::fields({{"panels", Json<std::vector<P>>::write(g.panels)},
                           {"active", Value(g.active)},
                           {"rect", Json<Rect>::write(g.rect)}});
  }
  [[nodiscard]] static std::expected<Floating<P>, std::string> read(const Value& v) {
    static constexpr read::Field kFields[] = {{"panels", false}, {"active", false}, {"rect", false}};
    // Filled in place without slots, since a list of panels, an index and a rectangle can start
    // with defaults whatever P is. The active index is not compared with the number of panels: one
    // panel with an active index of 7 is still read.
    Floating<P> g;
    auto r = read::record(v, {kFields, "struct Floating", 0}, [&](std::size_t i, const Value& f) {
      if (i == 0) return detail::into(g.panels, f);
      if (i == 1) return detail::into(g.active, f);
      return detail::into(g.rect, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return g;
  }
};

template <class P>
struct Json<Node<P>> {
  using N = Node<P>;
  // Recursive: a Split writes both children through this same function, so call depth follows tree
  // depth. Both child pointers are dereferenced without a test and must be set.
  static Value write(const N& n) {
    if (const auto* s = std::get_if<typename N::Split>(&n.kind))
    {
      // Built by moving, so that a deep tree is not copied once per level.
      Object o;
      o.push_back(Member{"axis", Json<SplitAxis>::write(s->axis)});
      o.push_back(Member{"size", Json<SplitSize>::write(s->size)});
      o.push_back(Member{"first", write(*s->first)});
      o.push_back(Member{"second", write(*s->second)});
      return detail::tagged("Split", Value(std::move(o)));
    }
    if (const auto* t = std::get_if<typename N::Tabs>(&n.kind))
      return detail::tagged("Tabs", detail::fields({{"panels", Json<std::vector<P>>::write(t->panels)},
                                                    {"active", Value(t->active)}}));
    // Reached when the node is neither Split nor Tabs. A new node kind needs its own branch above,
    // otherwise std::get would throw std::bad_variant_access for it.
    return detail::tagged(
        "Stack", detail::fields({{"entries", Json<std::vector<StackEntry<P>>>::write(
                                                 std::get<typename N::Stack>(n.kind).entries)}}));
  }
  [[nodiscard]] static std::expected<N, std::string> read(const Value& v) {
    auto var = read::variant(v, detail::kNodeNames);
    if (!var) return std::unexpected(std::move(var.error()));
    auto content = read::struct_content(*var);
    if (!content) return std::unexpected(std::move(content.error()));
    const Value& c = **content;
    if (var->index == 0) {
      static constexpr read::Field kFields[] = {{"axis", false}, {"size", false}, {"first", false}, {"second", false}};
      SplitAxis axis{};
      SplitSize size;
      // Slots are needed because a child is a whole Node. Each one is filled through detail::into,
      // which calls Json<N>::read and so comes back to this function for the next level down. An
      // error in a deep child travels up through each level and abandons the whole tree.
      detail::Slot<N> first, second;
      auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) -> detail::FieldResult {
        if (i == 0) return detail::into(axis, f);
        if (i == 1) return detail::into(size, f);
        // The conditional yields a reference to one of the two slots, so the child is stored in
        // the chosen variable: index 2 is "first" and index 3 is "second".
        return detail::into(i == 2 ? first : second, f);
      });
      if (!r) return std::unexpected(std::move(r.error()));
      return N{typename N::Split{axis, size, std::move(*first.v), std::move(*second.v)}};
    }
    // Index 1 is "Tabs"; what follows this branch handles "Stack". As with floating groups, the
    // active index is stored without checking it against the panels.
    if (var->index == 1) {
      static constexpr read::Field kFields[] = {{"panels", false}, {"active", false}};
      typename N::Tabs t;
      auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
        return i == 0 ? detail::into(t.panels, f) : detail::into(t.active, f);
      });
      if (!r) return std::unexpected(std::move(r.error()));
      return N{std::move(t)};
    }
    static constexpr read::Field kFields[] = {{"entries", false}};
    typename N::Stack st;
    auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t, const Value& f) { return detail::into(st.entries, f); });
    if (!r) return std::unexpected(std::move(r.error()));
    return N{std::move(st)};
  }
};

template <class P>
struct Json<Layout<P>> {
  static Value write(const Layout<P>& l) {
    return detail::fields({{"root", Json<std::optional<Node<P>>>::write(l.root)},
                           {"floating", Json<std::vector<Floating<P>>>::write(l.floating)}});
  }
  [[nodiscard]] static std::expected<Layout<P>, std::string> read(const Value& v) {
    // A layout may leave out its root, which reads as having no docked tree, but "floating" is
    // required: a layout without floating groups must still carry an empty list.
    static constexpr read::Field kFields[] = {{"root", true}, {"floating", false}};
    Layout<P> l;
    auto r = read::record(v, {kFields, "struct Layout", 0}, [&](std::size_t i, const Value& f) {
      return i == 0 ? detail::into(l.root, f) : detail::into(l.floating, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return l;
  }
};

// The stack state of a location: [open, height].
template <>
struct Json<StackState> {
  static Value write(const StackState& s) {
    // Written by position, without keys, so the order here must match the indexes used in read:
    // element 0 is open and element 1 is height, as in [false, 120].
    return Value(Array{Value(s.open), Json<std::optional<float>>::write(s.height)});
  }
  [[nodiscard]] static std::expected<StackState, std::string> read(const Value& v) {
    auto t = read::tuple(v, 2, "a tuple of size 2");
    if (!t) return std::unexpected(std::move(t.error()));
    StackState s;
    // Indexing 0 and 1 is valid because read::tuple was asked for exactly two elements and its
    // error has already been returned.
    if (auto r = detail::into(s.open, (*t)[0]); !r) return std::unexpected(std::move(r.error()));
    if (auto r = detail::into(s.height, (*t)[1]); !r) return std::unexpected(std::move(r.error()));
    return s;
  }
};

template <class P>
struct Json<Location<P>> {
  static Value write(const Location<P>& l) {
    return detail::fields({{"floating", Json<std::optional<Rect>>::write(l.floating)},
                           {"anchor", Json<std::optional<P>>::write(l.anchor)},
                           {"placement", Json<Placement<P>>::write(l.placement)},
                           {"size", Json<std::optional<SplitSize>>::write(l.size)},
                           {"stack", Json<std::optional<StackState>>::write(l.stack)},
                           {"sibling", Json<std::vector<P>>::write(l.sibling)}});
  }
  [[nodiscard]] static std::expected<Location<P>, std::string> read(const Value& v) {
    // All fields but "placement" may be absent. A field the setter isn't called for keeps what the
    // default-constructed Location holds, which for the optional ones is no value. "sibling" is
    // the one flagged field that is a list and not an optional.
    static constexpr read::Field kFields[] = {{"floating", true}, {"anchor", true}, {"placement", false},
                                              {"size", true},     {"stack", true},  {"sibling", true}};
    Location<P> l;
    auto r = read::record(v, {kFields, "struct Location", 5}, [&](std::size_t i, const Value& f) {
      switch (i) {
        case 0: return detail::into(l.floating, f);
        case 1: return detail::into(l.anchor, f);
        case 2: return detail::into(l.placement, f);
        case 3: return detail::into(l.size, f);
        case 4: return detail::into(l.stack, f);
        default: return detail::into(l.sibling, f);
      }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return l;
  }
};

// A hidden panel with its saved location: [panel, location].
template <class P>
struct Json<std::pair<P, Location<P>>> {
  static Value write(const std::pair<P, Location<P>>& h) {
    return Value(Array{Json<P>::write(h.first), Json<Location<P>>::write(h.second)});
  }
  [[nodiscard]] static std::expected<std::pair<P, Location<P>>, std::string> read(const Value& v) {
    // The panel is read before its location, so when both are malformed the error reported is the
    // panel's.
    auto t = read::tuple(v, 2, "a tuple of size 2");
    if (!t) return std::unexpected(std::move(t.error()));
    auto panel = Json<P>::read((*t)[0]);
    if (!panel) return std::unexpected(std::move(panel.error()));
    auto loc = Json<Location<P>>::read((*t)[1]);
    if (!loc) return std::unexpected(std::move(loc.error()));
    return std::pair<P, Location<P>>(std::move(*panel), std::move(*loc));
  }
};

template <class P>
struct Json<Action<P>> {
  using A = Action<P>;

  static Value write(const A& action) {
    using detail::fields;
    using detail::tagged;
    const auto panel = [](const P& p) { return Json<P>::write(p); };
    // The branch is chosen at compile time by the exact alternative type. The last else takes
    // whatever is left as ResizeStack, so a new action needs its own branch before it; one that
    // happened to have panel and height members would otherwise compile and be written under the
    // wrong tag.
    return std::visit(
        [&](const auto& a) -> Value {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, typename A::Move>)
            return tagged("Move", fields({{"panel", panel(a.panel)},
                                          {"anchor", panel(a.anchor)},
                                          {"placement", Json<Placement<P>>::write(a.placement)}}));
          else if constexpr (std::is_same_v<T, typename A::Float>)
            return tagged("Float", fields({{"panel", panel(a.panel)}, {"rect", Json<Rect>::write(a.rect)}}));
          else if constexpr (std::is_same_v<T, typename A::Close>)
            return tagged("Close", fields({{"panel", panel(a.panel)}}));
          else if constexpr (std::is_same_v<T, typename A::Activate>)
            return tagged("Activate", fields({{"panel", panel(a.panel)}}));
          else if constexpr (std::is_same_v<T, typename A::Open>)
            return tagged("Open",
                          fields({{"panel", panel(a.panel)}, {"anchor", Json<std::optional<P>>::write(a.anchor)}}));
          else if constexpr (std::is_same_v<T, typename A::OpenAt>)
            return tagged("OpenAt", fields({{"panel", panel(a.panel)},
                                            {"anchor", panel(a.anchor)},
                                            {"placement", Json<Placement<P>>::write(a.placement)}}));
          else if constexpr (std::is_same_v<T, typename A::MoveFloating>)
            return tagged("MoveFloating",
                          fields({{"panel", panel(a.panel)}, {"rect", Json<Rect>::write(a.rect)}}));
          else if constexpr (std::is_same_v<T, typename A::ResizeSplit>)
            return tagged("ResizeSplit", fields({{"path", Json<std::vector<bool>>::write(a.path)},
                                                 {"size", Json<SplitSize>::write(a.size)}}));
          else if constexpr (std::is_same_v<T, typename A::SetStackOpen>)
            return tagged("SetStackOpen", fields({{"panel", panel(a.panel)}, {"open", Value(a.open)}}));
          else
            return tagged("ResizeStack",
                          fields({{"panel", panel(a.panel)}, {"height", Json<std::optional<float>>::write(a.height)}}));
        },
        action.kind);
  }

  [[nodiscard]] static std::expected<A, std::string> read(const Value& v) {
    auto var = read::variant(v, detail::kActionNames);
    if (!var) return std::unexpected(std::move(var.error()));
    auto content = read::struct_content(*var);
    if (!content) return std::unexpected(std::move(content.error()));
    const Value& c = **content;
    // Each case number is an index into kActionNames. Actions with the same fields share a helper
    // and differ only in the type passed to it: {"MoveFloating": {...}} has index 6 and goes
    // through read_rect_action, just as "Float" does at index 1.
    switch (var->index) {
      case 0: return read_move<typename A::Move>(c);
      case 1: return read_rect_action<typename A::Float>(c);
      case 2: return read_panel_only<typename A::Close>(c);
      case 3: return read_panel_only<typename A::Activate>(c);
      // Open can't use read_move or read_panel_only because its anchor may be absent; the optional
      // is then passed on empty.
      case 4: {
        static constexpr read::Field kFields[] = {{"panel", false}, {"anchor", true}};
        detail::Slot<P> panel;
        std::optional<P> anchor;
        auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
          return i == 0 ? detail::into(panel, f) : detail::into(anchor, f);
        });
        if (!r) return std::unexpected(std::move(r.error()));
        return A{typename A::Open{std::move(*panel.v), std::move(anchor)}};
      }
      case 5: return read_move<typename A::OpenAt>(c);
      case 6: return read_rect_action<typename A::MoveFloating>(c);
      // The path is a list of booleans of any length, the empty one included. Nothing here checks
      // that it leads to a split, since no layout is at hand while reading.
      case 7: {
        static constexpr read::Field kFields[] = {{"path", false}, {"size", false}};
        typename A::ResizeSplit a;
        auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
          return i == 0 ? detail::into(a.path, f) : detail::into(a.size, f);
        });
        if (!r) return std::unexpected(std::move(r.error()));
        return A{std::move(a)};
      }
      case 8: {
        static constexpr read::Field kFields[] = {{"panel", false}, {"open", false}};
        detail::Slot<P> panel;
        bool open = true;
        auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
          return i == 0 ? detail::into(panel, f) : detail::into(open, f);
        });
        if (!r) return std::unexpected(std::move(r.error()));
        return A{typename A::SetStackOpen{std::move(*panel.v), open}};
      }
      // Stands for index 9, "ResizeStack". A name appended to kActionNames without a case of its
      // own would also end up here and be read as a resize.
      default: {
        static constexpr read::Field kFields[] = {{"panel", false}, {"height", true}};
        detail::Slot<P> panel;
        std::optional<float> height;
        auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
          return i == 0 ? detail::into(panel, f) : detail::into(height, f);
        });
        if (!r) return std::unexpected(std::move(r.error()));
        return A{typename A::ResizeStack{std::move(*panel.v), height}};
      }
    }
  }

 private:
  // Shared by Move and OpenAt. T must be constructible from panel, anchor and placement in that
  // order: the braces match by position, and since panel and anchor are both a P, swapping them
  // would still compile.
  template <class T>
  [[nodiscard]] static std::expected<A, std::string> read_move(const Value& c) {
    static constexpr read::Field kFields[] = {{"panel", false}, {"anchor", false}, {"placement", false}};
    detail::Slot<P> panel, anchor;
    detail::Slot<Placement<P>> placement;
    auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
      if (i == 0) return detail::into(panel, f);
      if (i == 1) return detail::into(anchor, f);
      return detail::into(placement, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return A{T{std::move(*panel.v), std::move(*anchor.v), std::move(*placement.v)}};
  }
  // Shared by Float and MoveFloating, whose members must be the panel and then the rectangle. The
  // size and position of the rectangle are not checked here.
  template <class T>
  [[nodiscard]] static std::expected<A, std::string> read_rect_action(const Value& c) {
    static constexpr read::Field kFields[] = {{"panel", false}, {"rect", false}};
    detail::Slot<P> panel;
    Rect rect{};
    auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t i, const Value& f) {
      return i == 0 ? detail::into(panel, f) : detail::into(rect, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return A{T{std::move(*panel.v), rect}};
  }
  // Shared by Close and Activate. With a single field the setter can ignore its index.
  template <class T>
  [[nodiscard]] static std::expected<A, std::string> read_panel_only(const Value& c) {
    static constexpr read::Field kFields[] = {{"panel", false}};
    detail::Slot<P> panel;
    auto r = read::record(c, {kFields, {}, 0}, [&](std::size_t, const Value& f) { return detail::into(panel, f); });
    if (!r) return std::unexpected(std::move(r.error()));
    return A{T{std::move(*panel.v)}};
  }
};

}  // namespace velko::json
