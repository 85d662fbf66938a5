// Shared tables of named records (layers, linetypes, styles, blocks) that
// keep a case-folded index of their names, so the lookups that run once per
// entity cost one hash probe instead of a scan of the table. The index is
// built on the first lookup after a write and shared between copies of the
// table like the table itself.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/cow.hpp"

namespace kavrel::doc {

// For each name ignoring ASCII case, where its first record is in a list of
// named records: an open-addressed table of positions, 8 bytes a name with
// no copied names and no allocation per name (a table is built or grown one
// name at a time as drawings are read). A probe compares the list's own
// names, so it is asked with the list it was built from, or a copy of it.
// `records` is the list's size when the index was last brought up to date.
class FoldedIndex {
 public:
  template <class R>
  static FoldedIndex of(const std::vector<R>& list) {
    FoldedIndex ix;
    ix.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) ix.add(list, list[i].name, i);
    ix.records = list.size();
    return ix;
  }

  // The position of the first record of that name in `list`, or none.
  template <class R>
  std::optional<std::size_t> find(const std::vector<R>& list, std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t hash = folded_hash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = start(hash, mask);; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.at == 0) return std::nullopt;
      if (s.hash == hash && s.at - 1 < list.size() && ascii_iequals(list[s.at - 1].name, name)) return s.at - 1;
    }
  }

  // Records that `list[at]` (already there or about to be appended) is named
  // `name`, unless an earlier record of `list` holds the name.
  template <class R>
  void add(const std::vector<R>& list, std::string_view name, std::size_t at) {
    if ((used_ + 1) * 10 > slots_.size() * 7) reserve(used_ + 1);
    const std::uint32_t hash = folded_hash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = start(hash, mask);; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.at == 0) {
        s = Slot{static_cast<std::uint32_t>(at + 1), hash};
        ++used_;
        return;
      }
      if (s.hash == hash && s.at - 1 < list.size() && ascii_iequals(list[s.at - 1].name, name)) return;
    }
  }

  std::size_t records = 0;

 private:
  struct Slot {
    std::uint32_t at = 0;  // position + 1; 0: empty
    std::uint32_t hash = 0;
  };

  static std::uint32_t folded_hash(std::string_view name) noexcept {
    const std::uint64_t h = ascii_ihash(name);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }
  // Names that differ in their last characters differ mostly in the low
  // bits of their hashes: mix before masking.
  static std::size_t start(std::uint32_t hash, std::size_t mask) noexcept {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  // Room for `count` names at most 70 % full; the names held move by their
  // kept hashes, so growing reads no record.
  void reserve(std::size_t count) {
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (size * 7 < count * 10) size *= 2;
    if (size == slots_.size()) return;
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    const std::size_t mask = size - 1;
    for (const Slot& s : old) {
      if (s.at == 0) continue;
      std::size_t i = start(s.hash, mask);
      while (slots_[i].at != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t used_ = 0;
};

// A value shared between copies until one of them writes it, with an index
// derived from it, and whatever else a reader keeps worked out from it
// (`kept`). Writing through `mut` drops the index; the next lookup builds it
// again. Every write drops what is kept. A reference taken from `mut` must not be written through
// after a later lookup (take `mut` again): the index would not see it.
template <class T, class Index>
class IndexedShared {
 public:
  IndexedShared() : p_(make_cow<T>()) {}
  explicit IndexedShared(T value) : p_(make_cow<T>(std::move(value))) {}
  IndexedShared(const IndexedShared& o)
      : p_(o.p_), index_(o.index_.load(std::memory_order_acquire)), kept_(o.kept_.load(std::memory_order_acquire)) {}
  IndexedShared& operator=(const IndexedShared& o) {
    if (this == &o) return *this;
    p_ = o.p_;
    index_.store(o.index_.load(std::memory_order_acquire), std::memory_order_release);
    kept_.store(o.kept_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }
  IndexedShared(IndexedShared&& o) noexcept
      : p_(std::move(o.p_)), index_(o.index_.exchange(nullptr)), kept_(o.kept_.exchange(nullptr)) {}
  IndexedShared& operator=(IndexedShared&& o) noexcept {
    if (this == &o) return *this;
    p_ = std::move(o.p_);
    index_.store(o.index_.exchange(nullptr), std::memory_order_release);
    kept_.store(o.kept_.exchange(nullptr), std::memory_order_release);
    return *this;
  }

  const T& get() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }
  const T& operator*() const noexcept { return *p_; }
  // Write access; copies the value first when another holder shares it.
  T& mut() {
    index_.store(nullptr, std::memory_order_release);
    kept_.store(nullptr, std::memory_order_release);
    return make_mut(p_);
  }
  // The shared pointer itself (identity tells whether two holders share).
  const Cow<T>& ptr() const noexcept { return p_; }

  // What a reader keeps with the current value (of the type it knows it
  // stored), or null. It goes with every write, and is shared by copies
  // until either writes; anything else it depends on it must check itself.
  std::shared_ptr<const void> kept() const { return kept_.load(std::memory_order_acquire); }
  // Keeps `k`, worked out from the current value; a reader may keep while
  // other readers read (the last one kept stays), never while a write runs.
  void keep(std::shared_ptr<const void> k) const { kept_.store(std::move(k), std::memory_order_release); }

 protected:
  // The index of the current value, built when missing (several readers may
  // build it at once; they build the same thing).
  template <class Build>
  std::shared_ptr<const Index> index(Build&& build) const {
    if (auto ix = index_.load(std::memory_order_acquire)) return ix;
    std::shared_ptr<const Index> fresh = std::make_shared<Index>(build(*p_));
    index_.store(fresh, std::memory_order_release);
    return fresh;
  }
  // Rebuilds an index found out of step with the value.
  template <class Build>
  std::shared_ptr<const Index> rebuild(Build&& build) const {
    std::shared_ptr<const Index> fresh = std::make_shared<Index>(build(*p_));
    index_.store(fresh, std::memory_order_release);
    return fresh;
  }
  // Writes the value and keeps its index current: `change(value, index)`
  // gets an index of the value as it stands, built now when there is none
  // or the write had to copy the value (an index may point into the value
  // it was built from), and copied first when another table shares it.
  template <class Build, class Change>
  void write_reindexed(Build&& build, Change&& change) {
    kept_.store(nullptr, std::memory_order_release);
    std::shared_ptr<const Index> ix = index_.exchange(nullptr, std::memory_order_acq_rel);
    const T* before = p_.get();
    T& value = make_mut(p_);
    std::shared_ptr<Index> own;
    if (!ix || &value != before) {
      own = std::make_shared<Index>(build(value));
    } else if (ix.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      own = std::const_pointer_cast<Index>(std::move(ix));
    } else {
      own = std::make_shared<Index>(*ix);
    }
    change(value, *own);
    index_.store(std::move(own), std::memory_order_release);
  }
  // Writes the value and keeps the index: `change(value, index)` gets the
  // index when one is built (copied first when another table shares it),
  // else null.
  template <class Change>
  void write_indexed(Change&& change) {
    kept_.store(nullptr, std::memory_order_release);
    std::shared_ptr<const Index> ix = index_.exchange(nullptr, std::memory_order_acq_rel);
    T& value = make_mut(p_);
    if (!ix) {
      change(value, static_cast<Index*>(nullptr));
      return;
    }
    // Ours alone when no other table holds it (this local is the one count);
    // the fence pairs with the release of the last other holder, as in
    // make_mut.
    std::shared_ptr<Index> own;
    if (ix.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      own = std::const_pointer_cast<Index>(std::move(ix));
    } else {
      own = std::make_shared<Index>(*ix);
    }
    change(value, own.get());
    index_.store(std::move(own), std::memory_order_release);
  }

 private:
  Cow<T> p_;
  mutable std::atomic<std::shared_ptr<const Index>> index_;
  mutable std::atomic<std::shared_ptr<const void>> kept_;
};

// An ordered list of records with a `name`: a name finds the first record
// whose name matches it ignoring ASCII case.
template <class R>
class NamedTable : public IndexedShared<std::vector<R>, FoldedIndex> {
  using Base = IndexedShared<std::vector<R>, FoldedIndex>;

 public:
  using Base::Base;

  // The index of the current records (held, so it outlives the table's
  // next write).
  std::shared_ptr<const FoldedIndex> names() const {
    auto ix = this->index(build);
    if (ix->records != this->get().size()) ix = this->rebuild(build);
    return ix;
  }
  // The position of the first record of that name, or none.
  std::optional<std::size_t> position(std::string_view name) const { return names()->find(this->get(), name); }
  const R* find(std::string_view name) const {
    const auto at = position(name);
    return at ? &this->get()[*at] : nullptr;
  }
  // Appends a record, keeping the index.
  void push_back(R record) {
    this->write_indexed([&](std::vector<R>& list, FoldedIndex* ix) {
      if (ix != nullptr) {
        ix->add(list, record.name, list.size());  // an earlier record of the name wins
        ix->records = list.size() + 1;
      }
      // A table grown one record at a time into the thousands (a layer per
      // object) grows four times larger at a time: the lists left behind
      // were each memory new to the process, and each step moves every
      // record. Room never written costs no memory.
      if (list.size() == list.capacity() && list.size() >= kGrowFaster) list.reserve(list.size() * 4);
      list.push_back(std::move(record));
    });
  }

 private:
  static constexpr std::size_t kGrowFaster = 1024;
  static FoldedIndex build(const std::vector<R>& list) { return FoldedIndex::of(list); }
};

// What the index of a name map may keep of a value beside its slot, for a
// lookup that needs only that (`type`, made by `of(value)`, which may give
// none): nothing for most values. A map whose values have one keeps it for
// each value stored by `insert_or_assign` under a short name, taken from the
// value then; a write through `mut` drops the index and the notes with it.
struct NoIndexNote {};
template <class V>
struct IndexNote {
  using type = NoIndexNote;
};

// The entries of a name map by name ignoring ASCII case: an open-addressed
// table of the map's nodes (one allocation, no copied names), so a name
// that is missing or stored in another letter case costs one probe, as a
// name stored exactly does. `records` is the map's size when it was built
// or last kept current.
//
// With a `Note` type (see IndexNote), the entries that notes were kept for
// also have one in `notes`, with a copy of their name: a lookup that finds
// it there reads neither the map's scattered nodes nor the values, only the
// slot and the note, which lie side by side in the order they were kept.
template <class Entry, class Note = NoIndexNote>
struct FoldedNodes {
  static constexpr bool kNotes = !std::is_same_v<Note, NoIndexNote>;
  // 16 bytes: the table is built on the first lookup after a write, and each
  // page of it is new memory to the process.
  struct Slot {
    const Entry* first = nullptr;   // first in name order of the names folding alike; null: empty
    std::uint32_t hash = 0;         // the low half of the name's folded hash
    std::uint32_t several : 1 = 0;  // other names fold alike
    std::uint32_t note : 31 = 0;    // position + 1 in `notes` of the note of `first`; 0: none
  };
  // A note with the name of its entry, kept for names this short at most.
  static constexpr std::size_t kNoteName = 15;
  struct Noted {
    Note value;
    std::array<char, kNoteName> name{};
    std::uint8_t size = 0;
    std::string_view key() const noexcept { return {name.data(), size}; }
  };
  std::vector<Slot> slots;  // a power of two, at most 70 % full
  std::size_t records = 0;
  std::vector<Noted> notes;  // in the order kept; a note replaced or dropped stays, unused

  explicit FoldedNodes(std::size_t count) : records(count) {
    std::size_t size = 16;
    while (size * 7 < count * 10) size *= 2;
    slots.resize(size);
  }
  // The slot of that name ignoring case, or the empty slot where it would go.
  const Slot& probe(std::string_view name, std::size_t hash) const noexcept { return slots[at(name, hash)]; }
  // For a walk that reads ahead of its lookups: the slot a probe for a name
  // of this folded hash reads first, and the first entry of that hash (the
  // name not compared: a guess, right but for the rare names whose hashes
  // meet).
  const Slot* home(std::size_t hash) const noexcept {
    return &slots[start(static_cast<std::uint32_t>(hash), slots.size() - 1)];
  }
  const Entry* guess(std::size_t hash) const noexcept { return guess_slot(hash).first; }
  // The same for `note`: the note it most likely reads, or null.
  const Noted* guess_note(std::size_t hash) const noexcept {
    const Slot& s = guess_slot(hash);
    return s.note != 0 ? &notes[s.note - 1] : nullptr;
  }
  // `probe`, comparing the name with the copy a slot's note keeps where
  // there is one (the entry's node is not read).
  const Slot& probe_noted(std::string_view name, std::size_t hash) const noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = start(static_cast<std::uint32_t>(hash), mask);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.first == nullptr) return s;
      if (s.hash != static_cast<std::uint32_t>(hash)) continue;
      const std::string_view key = s.note != 0 ? notes[s.note - 1].key() : std::string_view(s.first->first);
      if (ascii_iequals(key, name)) return s;
    }
  }
  // The note of a slot `probe_noted` found, when it is the note of the
  // value a lookup gives: one is kept and no other name folds alike.
  const Note* note_of(const Slot& s) const noexcept {
    return s.note != 0 && !s.several ? &notes[s.note - 1].value : nullptr;
  }
  // Keeps `note` (or, with none, no note) for an entry of the map the index
  // was built from and holds, after its value was stored.
  void keep_note(const Entry& entry, const std::optional<Note>& note) {
    Slot& s = slots[at(entry.first, ascii_ihash(entry.first))];
    if (s.first != &entry) return;  // a name folding alike comes first: the slot is not the entry's
    if (!note || entry.first.size() > kNoteName || notes.size() >= (std::size_t{1} << 31) - 1) {
      s.note = 0;
      return;
    }
    if (s.note == 0) {
      notes.emplace_back();
      s.note = static_cast<std::uint32_t>(notes.size());
    }
    Noted& n = notes[s.note - 1];
    n.value = *note;
    n.size = static_cast<std::uint8_t>(entry.first.size());
    std::copy(entry.first.begin(), entry.first.end(), n.name.begin());
  }
  // Entries come in name order, so the first of a folded name stays.
  void add(const Entry& entry) {
    const std::size_t hash = ascii_ihash(entry.first);
    Slot& s = slots[at(entry.first, hash)];
    if (s.first != nullptr) {
      s.several = true;
      return;
    }
    s = Slot{&entry, static_cast<std::uint32_t>(hash), 0, 0};
  }
  // An entry just added to the map the index was built from, in any name
  // order: the index then holds the map's new size.
  void insert(const Entry& entry) {
    if ((records + 1) * 10 > slots.size() * 7) grow();
    ++records;
    const std::size_t hash = ascii_ihash(entry.first);
    Slot& s = slots[at(entry.first, hash)];
    if (s.first == nullptr) {
      s = Slot{&entry, static_cast<std::uint32_t>(hash), 0, 0};
      return;
    }
    s.several = true;
    if (entry.first < s.first->first) {
      s.first = &entry;
      s.note = 0;
    }
  }

 private:
  // Names that differ in their last characters differ mostly in the low
  // bits of their hashes: mix before masking. The kept half is enough, so
  // growing moves slots without reading a name.
  static std::size_t start(std::uint32_t hash, std::size_t mask) noexcept {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  void grow() {
    std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(slots.size() * 2));
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.first == nullptr) continue;
      std::size_t i = start(s.hash, mask);
      while (slots[i].first != nullptr) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
  const Slot& guess_slot(std::size_t hash) const noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = start(static_cast<std::uint32_t>(hash), mask);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.first == nullptr || s.hash == static_cast<std::uint32_t>(hash)) return s;
    }
  }
  std::size_t at(std::string_view name, std::size_t hash) const noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = start(static_cast<std::uint32_t>(hash), mask);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.first == nullptr || (s.hash == static_cast<std::uint32_t>(hash) && ascii_iequals(s.first->first, name))) {
        return i;
      }
    }
  }
};

// Values by name in byte order of the names: a name finds the value stored
// under exactly that name, else the first in name order whose name matches
// ignoring ASCII case.
template <class V>
class NamedMap : public IndexedShared<std::map<std::string, V, std::less<>>,
                                      FoldedNodes<typename std::map<std::string, V, std::less<>>::value_type,
                                                  typename IndexNote<V>::type>> {
  using Map = std::map<std::string, V, std::less<>>;
  using Index = FoldedNodes<typename Map::value_type, typename IndexNote<V>::type>;
  using Base = IndexedShared<Map, Index>;

 public:
  using Base::Base;
  using Note = typename IndexNote<V>::type;

  // Stores `value` under exactly `key`, keeping the index: a map filled one
  // entry at a time (a drawing's blocks as a file is read) then needs no
  // walk over all its scattered nodes at the first lookup.
  void insert_or_assign(std::string key, V value) {
    this->write_reindexed(build, [&](Map& map, Index& ix) {
      const auto [it, added] = map.insert_or_assign(std::move(key), std::move(value));
      if (added) ix.insert(*it);
      if constexpr (Index::kNotes) ix.keep_note(*it, IndexNote<V>::of(it->second));
    });
  }

  // The value, or null. The index points into the map it was built from; a
  // write through `mut` drops it, and a change of size rebuilds it.
  const V* find(std::string_view name) const { return Finder(*this).find(name); }

  // Finds names as `find` does in the map as it was when made, for a run of
  // lookups: the index is taken once, not by every lookup (taking it costs
  // several atomic operations, more than a probe that finds the name at
  // once). Holds that map and its index.
  class Finder {
   public:
    explicit Finder(const NamedMap& m) : map_(m.ptr()), ix_(m.index(build)) {
      if (ix_->records != map_->size()) ix_ = m.rebuild(build);
    }
    const V* find(std::string_view name) const { return find(name, ascii_ihash(name)); }
    // The same with the name's `ascii_ihash` known.
    const V* find(std::string_view name, std::size_t hash) const { return found_in(ix_->probe(name, hash), name); }
    // What `find` gives, and the note the index keeps of that value (see
    // IndexNote) or null; with a note, the map's node and the value are not
    // read.
    struct Found {
      const V* value = nullptr;
      const Note* note = nullptr;
    };
    Found find_noted(std::string_view name, std::size_t hash) const {
      const auto& slot = ix_->probe_noted(name, hash);
      if (const Note* note = ix_->note_of(slot)) return {&slot.first->second, note};
      return {found_in(slot, name), nullptr};
    }
    // Whether it finds in `m` as `m` stands (no write since it was made).
    bool serves(const NamedMap& m) const noexcept { return map_ == m.ptr(); }
    // For reading ahead of `find` (the hash is `ascii_ihash` of the name):
    // the memory its probe reads first, and the entry (name and value) it
    // most likely finds.
    const void* home(std::size_t hash) const noexcept { return ix_->home(hash); }
    const typename Map::value_type* guess(std::size_t hash) const noexcept { return ix_->guess(hash); }
    // The note of `find_noted`.
    const Note* note(std::string_view name, std::size_t hash) const { return find_noted(name, hash).note; }
    // For reading ahead of `note`: the kept note (kNoteBytes from there,
    // with its copy of the name) it most likely reads, or null.
    const void* guess_note(std::size_t hash) const noexcept { return ix_->guess_note(hash); }
    static constexpr std::size_t kNoteBytes = sizeof(typename Index::Noted);

   private:
    // The value of the entry in the slot a probe for `name` found.
    const V* found_in(const typename Index::Slot& slot, std::string_view name) const {
      if (slot.first == nullptr) return nullptr;
      if (!slot.several || slot.first->first == name) return &slot.first->second;
      // Names folding alike: an exact one wins over the first in name order.
      if (const auto it = map_->find(name); it != map_->end()) return &it->second;
      return &slot.first->second;
    }

    Cow<Map> map_;
    std::shared_ptr<const Index> ix_;
  };

 private:
  static Index build(const Map& map) {
    Index ix(map.size());
    for (const auto& entry : map) ix.add(entry);
    return ix;
  }
};

}  // namespace kavrel::doc
