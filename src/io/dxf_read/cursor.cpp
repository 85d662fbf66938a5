// The record cursor's point and list lookups.
#include "io/dxf_read/cursor.hpp"

#include <algorithm>
#include <new>

namespace kavrel::io::dxf_read {

geom::Vec3 T::p(std::int32_t code) const noexcept {
  // One pass: the three coordinates are independent first matches.
  const Tag* x = nullptr;
  const Tag* y = nullptr;
  const Tag* z = nullptr;
  for (const Tag& t : tags_) {
    if (t.code == code) {
      if (!x) x = &t;
    } else if (t.code == code + 10) {
      if (!y) y = &t;
    } else if (t.code == code + 20) {
      if (!z) z = &t;
    }
    if (x && y && z) break;
  }
  return {x ? x->f64() : 0.0, y ? y->f64() : 0.0, z ? z->f64() : 0.0};
}

std::vector<double> T::all_f(std::int32_t code) const {
  std::vector<double> out;
  for (const Tag& t : tags_) {
    if (t.code == code) out.push_back(t.f64());
  }
  return out;
}

std::vector<geom::Vec2> T::pts(std::int32_t code) const {
  std::vector<double> xs;
  std::vector<double> ys;
  for (const Tag& t : tags_) {
    if (t.code == code) {
      xs.push_back(t.f64());
    } else if (t.code == code + 10) {
      ys.push_back(t.f64());
    }
  }
  const std::size_t n = std::min(xs.size(), ys.size());
  std::vector<geom::Vec2> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({xs[i], ys[i]});
  return out;
}

void T::index() const noexcept {
  // Records past the position range (never produced: the tokenizer caps the
  // groups of a file far below it) keep the plain search.
  if (tags_.size() >= kNone) return;
  try {
    first_.assign(static_cast<std::size_t>(kIndexed), kNone);
  } catch (const std::bad_alloc&) {
    first_.clear();
    return;
  }
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    const std::int32_t c = tags_[i].code;
    if (c < 0 || c >= kIndexed) continue;
    std::uint32_t& at = first_[static_cast<std::size_t>(c)];
    if (at == kNone) at = static_cast<std::uint32_t>(i);
  }
}

}  // namespace kavrel::io::dxf_read
