// Copy-on-write sharing: documents, stores and tables are held as shared
// immutable values and copied only when a shared one is about to be written.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace kavrel {

// A shared, read-only value. Copying one copies a pointer.
template <class T>
using Cow = std::shared_ptr<const T>;

// Builds a shared value. Always create `Cow` values through this (or from a
// `std::shared_ptr<T>`): `make_mut` writes in place when the value is not
// shared, which is only defined for an object that was not created const.
template <class T, class... Args>
Cow<T> make_cow(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

// Gives write access to the value behind `p`, copying it first when anyone
// else holds it. Afterwards `p` is the only holder of the value returned.
template <class T>
T& make_mut(Cow<T>& p) {
  if (!p) {
    auto fresh = std::make_shared<T>();
    T& ref = *fresh;
    p = std::move(fresh);
    return ref;
  }
  if (p.use_count() == 1) {
    // use_count() is a relaxed load: pair it with the release of the last
    // other holder's decrement before writing in place.
    std::atomic_thread_fence(std::memory_order_acquire);
    return const_cast<T&>(*p);
  }
  auto copy = std::make_shared<T>(*p);
  T& ref = *copy;
  p = std::move(copy);
  return ref;
}

}  // namespace kavrel
