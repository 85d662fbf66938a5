// The entity walk the audit passes share: model space, the layouts in list
// order, the blocks in name order; within a place, draw order.
#pragma once

#include "doc/drawing.hpp"

namespace kavrel::engine::audit::detail {

template <class F>
void each_store(const doc::Drawing& d, F&& f) {
  f(d.model.get());
  for (const doc::Layout& l : *d.layouts) f(l.entities);
  for (const auto& [name, block] : d.blocks.get()) {
    if (block) f(block->entities);
  }
}

template <class F>
void each_entity(const doc::Drawing& d, F&& f) {
  each_store(d, [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) f(*e);
  });
}

}  // namespace kavrel::engine::audit::detail
