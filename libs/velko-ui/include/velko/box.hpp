// An owning pointer with value semantics: copying copies the pointee and
// equality compares the pointees. Lets recursive trees be plain values.
#pragma once

#include <memory>
#include <utility>

namespace velko {

template <class T>
class Box {
 public:
  Box(const T& v) : p_(std::make_unique<T>(v)) {}         // NOLINT: implicit by design
  Box(T&& v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT: implicit by design
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace velko
