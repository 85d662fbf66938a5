// The pattern every replacing modify command follows: build the change on a
// working copy of the drawing, then commit it whole, so a refusal leaves
// nothing behind and no undo step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "engine/error.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::modify::work {

inline constexpr std::string_view kNoHandleLeft = "no handle left: the drawing's handle seed is used up";
inline constexpr std::string_view kLockedObject = "The object is on a locked layer.";

// Its layer (ASCII case ignored) is in the table and locked.
inline bool locked(const doc::Drawing& d, const doc::Entity& e) {
  const doc::Layer* l = d.layer(e.common.layer);
  return l != nullptr && l->locked;
}

// Appends a new object at the end of a space's draw order with the next
// handle; fails when the seed is used up or the space is gone.
inline std::expected<doc::Handle, EngineError> push(doc::Drawing& d, const doc::Space& space, doc::Entity e) {
  doc::EntityStore* store = d.space_mut(space);
  if (store == nullptr) return std::unexpected(EngineError::message("no such space"));
  const auto h = d.take_handle();
  if (!h) return std::unexpected(EngineError::message(std::string(kNoHandleLeft)));
  d.ensure_layer(e.common.layer);
  e.handle = *h;
  store = d.space_mut(space);
  store->push(std::move(e));
  return *h;
}

// The seed can hand out n more handles.
inline bool handles_left(const doc::Drawing& d, std::uint64_t n) {
  return n <= UINT64_MAX - std::max<std::uint64_t>(d.handseed, 1);
}

// Runs `change` (as EntityStore::modify_many takes it) on the objects the
// handles name in model space and the layouts, each chunk holding one
// rewritten once; handles held elsewhere are passed over and a repeated one
// is changed once. Model space is asked first, as a whole; only the handles
// it lacks are looked for in the layouts. The number changed.
template <class Change>
std::size_t modify_each(doc::Drawing& d, std::span<const doc::Handle> handles, Change&& change) {
  const std::vector<std::size_t> not_in_model = d.model->absent(handles);
  std::size_t n = 0;
  if (not_in_model.size() < handles.size()) n += d.model.mut().modify_many(handles, change);
  if (not_in_model.empty()) return n;
  std::vector<std::vector<doc::Handle>> in_layouts(d.layouts->size());
  for (const std::size_t k : not_in_model) {
    for (std::size_t i = 0; i < in_layouts.size(); ++i) {
      if ((*d.layouts)[i].entities.get(handles[k]) == nullptr) continue;
      in_layouts[i].push_back(handles[k]);
      break;
    }
  }
  for (std::size_t i = 0; i < in_layouts.size(); ++i) {
    if (!in_layouts[i].empty()) n += d.layouts.mut()[i].entities.modify_many(in_layouts[i], change);
  }
  return n;
}

// Makes the working copy the drawing: one undo step.
inline std::expected<void, EngineError> commit(Session& s, doc::Drawing&& w) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(w);
  return {};
}

}  // namespace kavrel::commands::modify::work
