// What an after-command pass looks for in each entity-store chunk, kept
// between commands: a command rewrites few chunks, so the next pass reads
// only those instead of every entity of a large drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cow.hpp"
#include "doc/drawing.hpp"
#include "doc/store.hpp"

namespace kavrel::engine {

// The entities of each chunk that a predicate picks. Each entry holds its
// chunk: a held chunk is copied before any write, so a chunk's address
// always stands for the same entities here. Only the chunks of the drawing
// last asked about stay; entries are kept in place from one call to the
// next, so an unchanged chunk costs one lookup and no allocation.
class ChunkMemo {
 public:
  ChunkMemo() {
    const std::lock_guard lock(registry().mutex);
    registry().memos.push_back(this);
  }
  ~ChunkMemo() {
    const std::lock_guard lock(registry().mutex);
    std::erase(registry().memos, this);
  }
  ChunkMemo(const ChunkMemo&) = delete;
  ChunkMemo& operator=(const ChunkMemo&) = delete;

  // Lets go of every chunk every memo holds: once the session holds no
  // drawing, nothing is worth remembering, and a held chunk keeps a closed
  // drawing's entities alive.
  static void forget_all() {
    const std::lock_guard lock(registry().mutex);
    for (ChunkMemo* m : registry().memos) {
      const std::lock_guard own(m->mutex_);
      m->entries_.clear();
    }
  }
  // How many chunks every memo holds together (tests).
  static std::size_t held_chunks() {
    const std::lock_guard lock(registry().mutex);
    std::size_t n = 0;
    for (ChunkMemo* m : registry().memos) {
      const std::lock_guard own(m->mutex_);
      n += m->entries_.size();
    }
    return n;
  }

  // Every picked entity of the drawing, model first, then each layout, in
  // draw order. `picks` (const doc::Entity&) -> bool is called only on the
  // entities of chunks the last call did not see.
  template <class Picks>
  std::vector<doc::EntityRef> collect(const doc::Drawing& d, Picks&& picks) {
    const std::lock_guard lock(mutex_);
    ++round_;
    std::vector<doc::EntityRef> out;
    const auto visit = [&](const doc::EntityStore& store) {
      for (const Cow<doc::Chunk>& chunk : store.chunks()) {
        auto [it, fresh] = entries_.try_emplace(chunk.get());
        Entry& entry = it->second;
        if (fresh) {
          entry.held = chunk;
          for (const doc::EntityRef& e : chunk->entities()) {
            if (picks(*e)) entry.picked.push_back(e);
          }
        }
        entry.round = round_;
        out.insert(out.end(), entry.picked.begin(), entry.picked.end());
      }
    };
    visit(*d.model);
    for (const doc::Layout& l : *d.layouts) visit(l.entities);
    std::erase_if(entries_, [&](const auto& kv) { return kv.second.round != round_; });
    return out;
  }

 private:
  struct Entry {
    Cow<doc::Chunk> held;
    std::vector<doc::EntityRef> picked;
    std::uint64_t round = 0;
  };
  struct Registry {
    std::mutex mutex;
    std::vector<ChunkMemo*> memos;
  };
  static Registry& registry() {
    static Registry r;
    return r;
  }

  std::mutex mutex_;
  std::unordered_map<const doc::Chunk*, Entry> entries_;
  std::uint64_t round_ = 0;
};

}  // namespace kavrel::engine
