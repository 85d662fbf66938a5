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
  // draw order. `picks` (const doc::Entity&) -> bool accepts only entities
  // of the `kinds` (`doc::kind_bit`s): a chunk that may hold none of them is
  // passed over unread and not remembered. Otherwise `picks` is called only
  // on the entities of chunks the last call did not see, and there only on
  // the entities the chunk's earlier version (the one with its id) did not
  // hold.
  template <class Picks>
  std::vector<doc::EntityRef> collect(const doc::Drawing& d, std::uint32_t kinds, Picks&& picks) {
    const std::lock_guard lock(mutex_);
    ++round_;
    std::vector<doc::EntityRef> out;
    // The last call's entries by store and chunk id, built at the first
    // chunk this call has not seen.
    std::unordered_map<std::uint64_t, const Entry*> earlier;
    bool earlier_built = false;
    std::uint32_t store_no = 0;
    const auto visit = [&](const doc::EntityStore& store) {
      for (const Cow<doc::Chunk>& chunk : store.chunks()) {
        if ((chunk->kinds() & kinds) == 0) continue;
        auto [it, fresh] = entries_.try_emplace(chunk.get());
        Entry& entry = it->second;
        if (fresh) {
          if (!earlier_built) {
            earlier.reserve(entries_.size());
            for (const auto& [address, e] : entries_) {
              if (e.round != round_ && e.held) earlier.emplace(key_of(e.store_no, e.held->id()), &e);
            }
            earlier_built = true;
          }
          entry.held = chunk;
          entry.store_no = store_no;
          const auto donor = earlier.find(key_of(store_no, chunk->id()));
          fill(entry, donor != earlier.end() ? donor->second : nullptr, picks);
        }
        entry.round = round_;
        out.insert(out.end(), entry.picked.begin(), entry.picked.end());
      }
      ++store_no;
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
    std::uint32_t store_no = 0;
  };
  static std::uint64_t key_of(std::uint32_t store_no, std::uint32_t id) {
    return (std::uint64_t{store_no} << 32) | id;
  }

  // The picked entities of a chunk new to the memo. An entity the earlier
  // version of the chunk held (the very same shared record: the held chunk
  // keeps it alive, so its address names it) keeps its earlier answer; a
  // command that took entities out of every chunk leaves the rest in order,
  // so both lists are walked side by side and only the records the earlier
  // version did not hold are read.
  template <class Picks>
  static void fill(Entry& entry, const Entry* donor, Picks& picks) {
    constexpr std::size_t kAhead = 8;
    const auto& now = entry.held->entities();
    if (donor == nullptr) {
      for (std::size_t i = 0; i < now.size(); ++i) {
        // A first look reads records no cache holds.
        if (i + kAhead < now.size()) __builtin_prefetch(now[i + kAhead].get());
        if (picks(*now[i])) entry.picked.push_back(now[i]);
      }
      return;
    }
    const auto& then = donor->held->entities();
    // The earlier answers slot by slot: picked entities are a part of the
    // chunk's entities in the same order.
    std::vector<bool> was_picked(then.size(), false);
    for (std::size_t j = 0, p = 0; j < then.size() && p < donor->picked.size(); ++j) {
      if (then[j].get() == donor->picked[p].get()) {
        was_picked[j] = true;
        ++p;
      }
    }
    // An entity not held after the last match (moved, or new) costs a walk
    // to the chunk's end: after a few of those the chunk is read as is.
    constexpr std::size_t kMaxMisses = 8;
    std::size_t misses = 0;
    std::size_t k = 0;  // the next slot of the earlier version to match
    for (std::size_t i = 0; i < now.size(); ++i) {
      const doc::Entity* e = now[i].get();
      std::size_t found = then.size();
      if (misses < kMaxMisses) {
        for (std::size_t j = k; j < then.size(); ++j) {
          if (then[j].get() == e) {
            found = j;
            break;
          }
        }
        if (found == then.size()) ++misses;
      }
      if (found < then.size()) {
        if (was_picked[found]) entry.picked.push_back(now[i]);
        k = found + 1;
      } else if (picks(*e)) {
        entry.picked.push_back(now[i]);
      }
    }
  }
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
