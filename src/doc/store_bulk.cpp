// The entity store's whole-store moves: all records out at once, many
// records known to be new in at once, and every record given a new handle
// where it lies (a drawing file inserted as a block or attached as a
// reference hands its records over these ways).
#include "doc/store.hpp"

namespace kavrel::doc {

void EntityStore::append_new_records(std::vector<EntityRef> refs) {
  reserve_index(count_ + refs.size());
  for (EntityRef& e : refs) {
    assert(!chunk_id(e->handle) && "EntityStore: a new record's handle is already stored");
    append_new(std::move(e));
  }
}

std::vector<EntityRef> EntityStore::take_all() {
  std::vector<EntityRef> out;
  out.reserve(static_cast<std::size_t>(count_));
  for (Cow<Chunk>& chunk : chunks_) {
    // Moved out of a chunk only this version holds: each reference changes
    // hands without its count going up and then down again.
    if (chunk.use_count() == 1) {
      Chunk& c = make_mut(chunk);
      for (EntityRef& e : c.entities_) out.push_back(std::move(e));
      continue;
    }
    out.insert(out.end(), chunk->entities_.begin(), chunk->entities_.end());
  }
  *this = EntityStore{};
  return out;
}

void EntityStore::reindex_handles(bool moved_lists) {
  gone_.reset();
  // A table only this version holds is emptied and filled again: a large
  // store's tables are megabytes, which fresh memory would cost far more
  // to back than to clear.
  for (Cow<Shard>& s : index_) {
    if (!s) continue;
    if (s.use_count() == 1) {
      make_mut(s).clear();
    } else {
      s.reset();
    }
  }
  reserve_index(count_);
  for (const Cow<Chunk>& chunk : chunks_) {
    const Chunk& c = *chunk;
    for (std::size_t i = 0; i < c.handles_.size(); ++i) {
      const Handle h(c.handles_[i]);
      set_entry(h, c, i, c.entities_[i].get());
      // New handles mostly run in order: the line the entry 64 on will
      // probe is asked for now, as appending does.
      const Handle next(h.value + 64);
      if (const auto& shard = index_[shard_of(next)]) shard->prefetch(next.value);
    }
  }
  if (moved_lists) reindex_chunks();
}

}  // namespace kavrel::doc
