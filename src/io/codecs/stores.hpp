// Walking every entity store of a drawing being read (model space, the
// layouts, the blocks), copying a block only when it holds something to
// change, so blocks without such entities stay shared.
#pragma once

#include <vector>

#include "doc/drawing.hpp"

namespace kavrel::io::codecs {

// Calls `fill(store)` on model space, each layout in order, then each block
// for which `wants(block)` is true (copied first when shared).
template <class Wants, class Fill>
void each_store(doc::Drawing& d, Wants&& wants, Fill&& fill) {
  fill(d.model.mut());
  for (doc::Layout& l : d.layouts.mut()) fill(l.entities);
  std::vector<std::string> keys;
  for (const auto& [key, block] : *d.blocks) {
    if (block && wants(*block)) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    if (doc::Block* b = d.block_mut(key)) fill(b->entities);
  }
}

// True when the store holds an entity of the payload type P.
template <class P>
bool holds(const doc::EntityStore& s) {
  for (const doc::EntityRef& e : s.iter()) {
    if (e->kind.get_if<P>()) return true;
  }
  return false;
}

}  // namespace kavrel::io::codecs
