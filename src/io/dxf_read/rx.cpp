// The handle source of a reading run and the record of renumbered handles.
#include "io/dxf_read/rx.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <thread>

namespace kavrel::io::dxf_read {

namespace {
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
}

void HandleSet::reserve(std::size_t n) {
  std::size_t cap = 16;
  while (cap * 3 < n * 4 + 4) cap *= 2;
  if (cap > slots_.size()) grow(cap);
}

void HandleSet::grow(std::size_t capacity) {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  size_ = 0;
  for (const std::uint64_t h : old) {
    if (h != 0) insert(h);
  }
}

bool HandleSet::insert(std::uint64_t h) {
  if (h == 0) return false;
  if ((size_ + 1) * 4 > slots_.size() * 3) grow(slots_.empty() ? 16 : slots_.size() * 2);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(h);; i = (i + 1) & mask) {
    if (slots_[i] == h) return false;
    if (slots_[i] == 0) {
      slots_[i] = h;
      ++size_;
      return true;
    }
  }
}

bool HandleSet::contains(std::uint64_t h) const noexcept {
  if (h == 0 || slots_.empty()) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(h);; i = (i + 1) & mask) {
    if (slots_[i] == h) return true;
    if (slots_[i] == 0) return false;
  }
}

bool HandleSource::usable(Handle h) noexcept { return h.value != 0 && h.value != kNone; }

bool HandleSource::accept(Handle h) noexcept {
  if (!usable(h)) return false;
  if (h.value >= seed_) seed_ = h.value + 1;  // at most kNone: the seed is then used up
  return true;
}

Handle HandleSource::fresh() noexcept {
  if (seed_ == 0) seed_ = 1;
  if (seed_ != kNone) return Handle(seed_++);
  // The seed is used up: hand out the top of the range downwards. A value a
  // later record also claims is caught by the duplicate passes, which ask
  // again; every call gives a value never given before.
  const std::uint64_t h = down_;
  if (down_ > 1) --down_;
  return Handle(h);
}

std::string StoreKey::text() const {
  switch (kind) {
    case Kind::Model:
      return "M";
    case Kind::Layout:
      return "L:" + name;
    case Kind::Block:
      return "B:" + name;
  }
  return "M";
}

void Rx::note_renumbered(const StoreKey& store, Handle from, Handle to) {
  renumbered[store.text()].insert_or_assign(from.value, to.value);
}

}  // namespace kavrel::io::dxf_read
