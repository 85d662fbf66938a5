// A list whose elements are each shared copy-on-write: copying the list (as
// every edit of a drawing's list starts with) copies pointers, and writing
// one element copies that element alone. Its interface is the part of
// std::vector's that the drawing's lists use.
#pragma once

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/cow.hpp"
#include "base/memory.hpp"

namespace kavrel {

template <class T>
class CowList {
  using Items = std::vector<Cow<T>>;

 public:
  // Random access over the elements. Reading through a writable iterator
  // (of a list taken for writing) copies that element first when another
  // list shares it: walk a writable list only to change what is walked, and
  // find what to change through the read-only one.
  template <bool Writable>
  class Iter {
    using Base = std::conditional_t<Writable, typename Items::iterator, typename Items::const_iterator>;

   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Writable, T&, const T&>;
    using pointer = std::conditional_t<Writable, T*, const T*>;

    Iter() = default;
    explicit Iter(Base it) : it_(it) {}
    // A writable iterator reads as a read-only one.
    operator Iter<false>() const  // NOLINT: implicit, as a container's iterators convert
      requires Writable
    {
      return Iter<false>(it_);
    }

    reference operator*() const {
      if constexpr (Writable) {
        return make_mut(*it_);
      } else {
        return **it_;
      }
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iter& operator++() {
      ++it_;
      return *this;
    }
    Iter operator++(int) {
      Iter was = *this;
      ++it_;
      return was;
    }
    Iter& operator--() {
      --it_;
      return *this;
    }
    Iter operator--(int) {
      Iter was = *this;
      --it_;
      return was;
    }
    Iter& operator+=(difference_type n) {
      it_ += n;
      return *this;
    }
    Iter& operator-=(difference_type n) {
      it_ -= n;
      return *this;
    }
    friend Iter operator+(Iter it, difference_type n) { return it += n; }
    friend Iter operator+(difference_type n, Iter it) { return it += n; }
    friend Iter operator-(Iter it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.it_ - b.it_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.it_ == b.it_; }
    friend std::strong_ordering operator<=>(const Iter& a, const Iter& b) { return a.it_ <=> b.it_; }

    // The position in the list of shared pointers.
    Base base() const { return it_; }

   private:
    Base it_{};
  };
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iter<true>;
  using const_iterator = Iter<false>;

  CowList() = default;
  // Copying counts one more holder of every element. Each count sits beside
  // its element, in lines a long list seldom has at hand, and each increment
  // waits for its line before the next may start: the lines are asked for a
  // few elements ahead.
  CowList(const CowList& o) {
    constexpr std::size_t kAhead = 8;
    const std::size_t n = o.items_.size();
    items_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        // The count leads the element in the block make_shared allocates.
        if (const T* ahead = o.items_[i + kAhead].get()) prefetch_line(reinterpret_cast<const char*>(ahead) - 8);
      }
      items_.push_back(o.items_[i]);
    }
  }
  CowList& operator=(const CowList& o) {
    if (this != &o) *this = CowList(o);
    return *this;
  }
  CowList(CowList&&) noexcept = default;
  CowList& operator=(CowList&&) noexcept = default;
  ~CowList() = default;
  explicit CowList(std::vector<T> values) {
    items_.reserve(values.size());
    for (T& v : values) items_.push_back(make_cow<T>(std::move(v)));
  }

  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }

  const_iterator begin() const noexcept { return const_iterator(items_.begin()); }
  const_iterator end() const noexcept { return const_iterator(items_.end()); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  iterator begin() noexcept { return iterator(items_.begin()); }
  iterator end() noexcept { return iterator(items_.end()); }

  const T& operator[](std::size_t i) const { return *items_[i]; }
  // Write access to one element, copying it first when shared.
  T& operator[](std::size_t i) { return make_mut(items_[i]); }
  const T& front() const { return *items_.front(); }
  const T& back() const { return *items_.back(); }
  T& front() { return make_mut(items_.front()); }
  T& back() { return make_mut(items_.back()); }
  // The shared pointer of element i (identity tells whether two lists share
  // it, and so that it is unchanged).
  const Cow<T>& ptr(std::size_t i) const { return items_[i]; }

  void reserve(std::size_t n) { items_.reserve(n); }
  void clear() noexcept { items_.clear(); }
  void push_back(T value) { items_.push_back(make_cow<T>(std::move(value))); }
  // Appends an element shared with whoever else holds it.
  void push_shared(Cow<T> shared) { items_.push_back(std::move(shared)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    auto fresh = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *fresh;
    items_.push_back(std::move(fresh));
    return ref;
  }
  iterator insert(const_iterator at, T value) {
    return iterator(items_.insert(at.base(), make_cow<T>(std::move(value))));
  }
  iterator erase(const_iterator at) { return iterator(items_.erase(at.base())); }
  iterator erase(const_iterator first, const_iterator last) { return iterator(items_.erase(first.base(), last.base())); }

  // Removes the elements `pred` (bool(const T&)) holds for, copying none;
  // the number removed. Found by argument lookup beside std::erase_if.
  template <class Pred>
  friend std::size_t erase_if(CowList& list, Pred pred) {
    return std::erase_if(list.items_, [&pred](const Cow<T>& v) { return pred(std::as_const(*v)); });
  }

  friend bool operator==(const CowList& a, const CowList& b)
    requires std::equality_comparable<T>
  {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CowList& a, const std::vector<T>& b)
    requires std::equality_comparable<T>
  {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  Items items_;
};

}  // namespace kavrel
