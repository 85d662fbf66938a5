// Builders for small dock layouts over string panels.
#pragma once

#include "velko/docking/model.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velko::testing {

using Panel = std::string;
using L = Layout<Panel>;
using N = Node<Panel>;
using A = Action<Panel>;
using Loc = Location<Panel>;
using Entry = StackEntry<Panel>;

inline N tabs(std::vector<Panel> panels, std::uint64_t active = 0) { return N{N::Tabs{std::move(panels), active}}; }
inline N stack(std::vector<Entry> entries) { return N{N::Stack{std::move(entries)}}; }
inline N split(SplitAxis axis, SplitSize size, N first, N second) {
  return N{N::Split{axis, size, std::move(first), std::move(second)}};
}
inline N hsplit(N first, N second, SplitSize size = SplitSize::ratio(0.5f)) {
  return split(SplitAxis::Horizontal, size, std::move(first), std::move(second));
}
inline N vsplit(N first, N second, SplitSize size = SplitSize::ratio(0.5f)) {
  return split(SplitAxis::Vertical, size, std::move(first), std::move(second));
}
inline Floating<Panel> floating(std::vector<Panel> panels, std::uint64_t active = 0,
                                Rect rect = {10.0f, 20.0f, 300.0f, 200.0f}) {
  return Floating<Panel>{std::move(panels), active, rect};
}
inline L layout(std::optional<N> root, std::vector<Floating<Panel>> fl = {}) {
  L l;
  l.root = std::move(root);
  l.floating = std::move(fl);
  return l;
}

inline std::vector<Panel> names(const L& l) {
  std::vector<Panel> out;
  for (const Panel* p : l.panels()) out.push_back(*p);
  return out;
}

// The error of a result, none on success: comparable in test tables.
template <class T>
std::optional<DockError> err(const std::expected<T, DockError>& r) {
  if (r) return std::nullopt;
  return r.error();
}

inline Permissions allow_all(const Panel&) { return Permissions{}; }

// A tree of the given depth (root at depth 1): a chain of splits whose
// `second` children are one-panel tab groups.
inline N chain(std::size_t depth) {
  N node = tabs({"leaf"});
  for (std::size_t d = 1; d < depth; ++d) node = hsplit(std::move(node), tabs({"p" + std::to_string(d)}));
  return node;
}

}  // namespace velko::testing
