// The entity store's whole-store moves: all records out at once, and many
// records known to be new in at once (a drawing file inserted as a block
// hands its records over this way).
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

}  // namespace kavrel::doc
