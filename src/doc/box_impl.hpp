// Definitions of Box<T>'s members, for the one file that instantiates them.
#pragma once

#include "doc/box.hpp"

namespace kavrel::doc {

// Each box owns its own heap value, and the null that move construction leaves behind is copied,
// compared and deleted without being dereferenced.
template <class T>
Box<T>::Box() : p_(new T()) {}
template <class T>
Box<T>::Box(const T& value) : p_(new T(value)) {}
template <class T>
Box<T>::Box(T&& value) : p_(new T(std::move(value))) {}
template <class T>
Box<T>::Box(const Box& other) : p_(other.p_ ? new T(*other.p_) : nullptr) {}
template <class T>
Box<T>& Box<T>::operator=(const Box& other) {
  if (this == &other) return *this;
  // Copying before the delete means a throwing allocation or copy leaves this box's old value
  // intact.
  T* fresh = other.p_ ? new T(*other.p_) : nullptr;
  delete p_;
  p_ = fresh;
  return *this;
}
template <class T>
Box<T>::~Box() {
  delete p_;
}

template <class T>
bool Box<T>::equals(const Box& other) const {
  // With at least one side null, the pointers match only if both are.
  if (!p_ || !other.p_) return p_ == other.p_;
  return *p_ == *other.p_;
}

}  // namespace kavrel::doc
