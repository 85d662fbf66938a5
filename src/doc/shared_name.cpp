// The process's table of record names: one entry per spelling in use, freed
// when its last name goes; each thread keeps its latest spellings at hand so
// that the readers on several threads rarely take the table's lock.
#include "doc/shared_name.hpp"

#include <array>
#include <cstring>
#include <mutex>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kavrel::doc {

namespace {

using Entry = SharedName::Entry;

// The names nearly every drawing uses, never counted or freed.
constexpr std::size_t kFixedCount = 5;
std::array<Entry, kFixedCount>& fixed_entries() noexcept {
  static std::array<Entry, kFixedCount> fixed{{
      {"", {}, true},
      {"0", {}, true},
      {"ByLayer", {}, true},
      {"ByBlock", {}, true},
      {"Continuous", {}, true},
  }};
  return fixed;
}

const Entry* fixed_entry(std::string_view text) noexcept {
  const auto is = [&text](std::string_view fixed) { return std::memcmp(text.data(), fixed.data(), fixed.size()) == 0; };
  auto& fixed = fixed_entries();
  switch (text.size()) {
    case 0:
      return &fixed[0];
    case 1:
      return text[0] == '0' ? &fixed[1] : nullptr;
    case 7:
      if (is("ByLayer")) return &fixed[2];
      return is("ByBlock") ? &fixed[3] : nullptr;
    case 10:
      return is("Continuous") ? &fixed[4] : nullptr;
    default:
      return nullptr;
  }
}

// Entries by text in an open-addressed table of (hash, entry) slots: a
// look-up reads one slot and the entry's text, where a table of nodes read
// a bucket, then node after node, each a miss of its own (a drawing that
// adds tens of thousands of layer names interns and drops each once).
struct NameTable {
  struct Slot {
    std::size_t hash = 0;
    Entry* entry = nullptr;  // null: free
  };
  std::mutex lock;
  std::vector<Slot> slots;  // a power of two in size, at most half full, or empty
  std::size_t used = 0;

  static std::size_t hash_of(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }
  std::size_t home(std::size_t hash) const noexcept {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) &
           (slots.size() - 1);
  }
  // The slot holding that text, or the free slot where it would go; the
  // table is not empty.
  std::size_t at(std::string_view text, std::size_t hash) const noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(hash);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.entry == nullptr || (s.hash == hash && s.entry->text == text)) return i;
    }
  }
  // Puts a new entry in the free slot `i` found for its text; the slot
  // moves when the table grows.
  void fill(std::size_t i, std::size_t hash, Entry* e) {
    slots[i] = Slot{hash, e};
    if (++used * 2 <= slots.size()) return;
    std::vector<Slot> old = std::exchange(slots, std::vector<Slot>(slots.size() * 2));
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.entry == nullptr) continue;
      std::size_t k = home(s.hash);
      while (slots[k].entry != nullptr) k = (k + 1) & mask;
      slots[k] = s;
    }
  }
  // Frees slot `i`, pulling later members of its probe run back over the
  // hole so every run stays unbroken.
  void erase(std::size_t i) noexcept {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots[j].entry != nullptr; j = (j + 1) & mask) {
      const std::size_t k = home(slots[j].hash);
      if (((j - k) & mask) >= ((j - i) & mask)) {
        slots[i] = slots[j];
        i = j;
      }
    }
    slots[i] = Slot{};
    --used;
  }
};

// Never destroyed: names held by objects that outlive the statics (a
// thread's latest spellings, a drawing kept in a static) still find it.
NameTable& table() {
  static NameTable* t = new NameTable;
  return *t;
}

// One more count on an entry found in the table, unless its count already
// reached 0: then whoever dropped the last name is about to free it.
bool retain_live(const Entry* e) noexcept {
  std::size_t n = e->refs.load(std::memory_order_relaxed);
  while (n != 0 && !e->refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  return n != 0;
}

}  // namespace

// A thread's latest spellings, each holding one count so it stays live: one
// slot per spelling by a hash of its length and end bytes, so the few names
// of a drawing's layers and linetypes find theirs with one compare.
struct SharedName::Recent {
  static constexpr std::size_t kSlots = 32;
  std::array<const Entry*, kSlots> slots{};

  Recent() = default;
  Recent(const Recent&) = delete;
  Recent& operator=(const Recent&) = delete;
  ~Recent() {
    for (const Entry* e : slots) {
      if (e) release(e);
    }
  }

  // `text` is not empty (the empty text is fixed).
  static std::size_t slot(std::string_view text) noexcept {
    const auto front = static_cast<unsigned char>(text.front());
    const auto back = static_cast<unsigned char>(text.back());
    return (text.size() * 7 + front * 3 + back) % kSlots;
  }

  const Entry* find(std::string_view text) const noexcept {
    const Entry* e = slots[slot(text)];
    if (e && e->text.size() == text.size() && std::memcmp(e->text.data(), text.data(), text.size()) == 0) return e;
    return nullptr;
  }

  // Keeps `e` (already counted for this cache), letting go of the one in its
  // slot.
  void keep(const Entry* e) noexcept {
    const Entry* old = std::exchange(slots[slot(e->text)], e);
    if (old) release(old);
  }
};

const SharedName::Entry* SharedName::empty_entry() noexcept { return &fixed_entries()[0]; }

SharedName::SharedName() noexcept : e_(empty_entry()) {}

SharedName::SharedName(SharedName&& o) noexcept : e_(std::exchange(o.e_, empty_entry())) {}

SharedName& SharedName::operator=(const SharedName& o) noexcept {
  retain(o.e_);
  release(e_);
  e_ = o.e_;
  return *this;
}

SharedName& SharedName::operator=(SharedName&& o) noexcept {
  std::swap(e_, o.e_);
  return *this;
}

SharedName& SharedName::operator=(std::string_view text) {
  // Also covers a text that views this name's own.
  if (e_->text == text) return *this;
  const Entry* e = intern(text);
  release(e_);
  e_ = e;
  return *this;
}

const SharedName::Entry* SharedName::intern(std::string_view text) {
  if (const Entry* e = fixed_entry(text)) return e;
  thread_local Recent recent;
  if (const Entry* e = recent.find(text)) {
    retain(e);
    return e;
  }
  Entry* found = nullptr;
  {
    NameTable& t = table();
    const std::lock_guard<std::mutex> held(t.lock);
    if (t.slots.empty()) t.slots.resize(64);
    const std::size_t hash = NameTable::hash_of(text);
    const std::size_t i = t.at(text, hash);
    NameTable::Slot& s = t.slots[i];
    if (s.entry != nullptr && retain_live(s.entry)) {
      found = s.entry;
    } else {
      found = new Entry{std::string(text), {}, false};
      found->refs.store(1, std::memory_order_relaxed);
      if (s.entry != nullptr) {
        s.entry = found;  // dying: its dropper sees it replaced
      } else {
        t.fill(i, hash, found);
      }
    }
    // One more count for the thread's cache.
    found->refs.fetch_add(1, std::memory_order_relaxed);
  }
  recent.keep(found);
  return found;
}

void SharedName::drop(const Entry* e) noexcept {
  {
    NameTable& t = table();
    const std::lock_guard<std::mutex> held(t.lock);
    if (!t.slots.empty()) {
      const std::size_t i = t.at(e->text, NameTable::hash_of(e->text));
      if (t.slots[i].entry == e) t.erase(i);
    }
  }
  delete e;
}

std::size_t SharedName::held_count() {
  NameTable& t = table();
  const std::lock_guard<std::mutex> held(t.lock);
  return t.used + kFixedCount;
}

}  // namespace kavrel::doc
