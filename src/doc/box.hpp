// Box<T>: a heap-held value that copies deeply and compares by value. Large
// entity payloads live in boxes so that an entity stays small; the special
// members are compiled once (box_impl.hpp, explicit instantiations), so a
// header that holds Box<T> needs only a declaration of T.
#pragma once

#include <utility>

namespace kavrel::doc {

template <class T>
class Box {
 public:
  // A default-constructed T.
  Box();
  Box(const T& value);  // NOLINT: implicit, a payload converts to its box
  Box(T&& value);       // NOLINT
  Box(const Box& other);
  Box(Box&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Box& operator=(const Box& other);
  Box& operator=(Box&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Box();

  // A moved-from box holds nothing; everything else holds a value.
  T* get() noexcept { return p_; }
  const T* get() const noexcept { return p_; }
  T& operator*() noexcept { return *p_; }
  const T& operator*() const noexcept { return *p_; }
  T* operator->() noexcept { return p_; }
  const T* operator->() const noexcept { return p_; }

  // By value; two empty boxes are equal.
  bool equals(const Box& other) const;
  friend bool operator==(const Box& a, const Box& b) { return a.equals(b); }

 private:
  T* p_;
};

}  // namespace kavrel::doc
