// The handle source of a reading run and the record of renumbered handles.
#include "io/dxf_read/rx.hpp"

#include <limits>

namespace kavrel::io::dxf_read {

namespace {
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
}

bool HandleSource::accept(Handle h) noexcept {
  if (h.value == 0 || h.value == kNone) return false;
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
