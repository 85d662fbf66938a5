// The record cursor: a borrowed view over the groups of one record and the
// one way every reader finds a value by group code (first group wins) and
// turns it into a number, an integer, a text or a point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/tag.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_read {

using dxf::Tag;

class T {
 public:
  // A long record (a dimension style holds well over a hundred groups) is
  // indexed by code in one pass once it is looked up more than a few times,
  // so that its many look-ups do not each walk the whole record; a long
  // record read by one walk of its own (a multiline, a hatch) never pays for
  // the index.
  explicit T(std::span<const Tag> tags) : tags_(tags) {}

  std::span<const Tag> tags() const noexcept { return tags_; }

  // The first group with the code, or null.
  const Tag* first(std::int32_t code) const noexcept {
    if (first_.empty() && !folded_) {
      ++walks_;
      if (tags_.size() > kIndexFrom) {
        if (walks_ > kWalksBeforeIndex) index();
      } else if (walks_ == 2) {
        fold();
      }
    }
    if (!first_.empty() && code >= 0 && code < kIndexed) {
      const std::uint32_t i = first_[static_cast<std::size_t>(code)];
      return i == kNone ? nullptr : &tags_[i];
    }
    if (folded_ && (codes_ & code_bit(code)) == 0) return nullptr;
    for (const Tag& t : tags_) {
      if (t.code == code) return &t;
    }
    return nullptr;
  }
  bool has(std::int32_t code) const noexcept { return first(code) != nullptr; }

  // The first group's value by the numeric rule (never non-finite), or `def`
  // when no group has the code.
  double f64(std::int32_t code, double def = 0.0) const noexcept {
    const Tag* t = first(code);
    return t ? t->f64() : def;
  }
  // The first group's value by the integer rule, or `def`.
  std::int64_t i64(std::int32_t code, std::int64_t def = 0) const noexcept {
    const Tag* t = first(code);
    return t ? t->value.as_i64() : def;
  }
  // The first group's value by the text rule, or `def`.
  std::string str(std::int32_t code, std::string_view def = {}) const {
    const Tag* t = first(code);
    return t ? t->str() : std::string(def);
  }

  // x from the code, y from code + 10, z from code + 20, each looked up on
  // its own; a missing coordinate is 0.
  geom::Vec3 p(std::int32_t code) const noexcept;
  // Every value of exactly that code, in record order.
  std::vector<double> all_f(std::int32_t code) const;
  // The values of the code paired with those of code + 10; the shorter list
  // decides the count.
  std::vector<geom::Vec2> pts(std::int32_t code) const;

 private:
  static constexpr std::size_t kIndexFrom = 48;
  static constexpr std::uint32_t kWalksBeforeIndex = 4;
  static constexpr std::int32_t kIndexed = 1072;  // the standard codes, extended data included
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Builds the index; it changes no answer, only the cost of the next ones.
  void index() const noexcept;
  // A short record looked up more than once is read by a kind's reader,
  // which asks for a dozen codes, many of them absent (a text's alignment,
  // width, obliquing): the codes it holds, folded to one bit each of 64,
  // answer most absent ones without a walk. Changes no answer either.
  static std::uint64_t code_bit(std::int32_t code) noexcept {
    return std::uint64_t{1} << ((static_cast<std::uint32_t>(code) * 0x9E3779B1u) >> 26);
  }
  void fold() const noexcept {
    for (const Tag& t : tags_) codes_ |= code_bit(t.code);
    folded_ = true;
  }

  std::span<const Tag> tags_;
  // code -> position of its first group; empty for short records and until
  // the record is looked up often enough. (An allocation failure leaves it
  // empty: the plain walk answers the same.)
  mutable std::vector<std::uint32_t> first_;
  mutable std::uint32_t walks_ = 0;
  mutable std::uint64_t codes_ = 0;  // fold()'s bits
  mutable bool folded_ = false;
};

}  // namespace kavrel::io::dxf_read
