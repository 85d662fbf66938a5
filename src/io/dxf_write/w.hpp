// The writer's working state: the growing group list with its builders, and
// the handle counter every record the writer makes draws from.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dxf/tag.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_write {

class W {
 public:
  explicit W(std::uint64_t first_handle) : next_(first_handle) {}

  std::vector<dxf::Tag> out;
  // Named plot styles: upper-cased name -> handle of its placeholder object.
  std::unordered_map<std::string, std::string> plot_styles;
  // Handles of records already turned into bytes and gone from `out` (a
  // streamed save), kept only while `keep_streamed_handles` is set: groups
  // name their members from the records the file really holds.
  bool keep_streamed_handles = false;
  std::vector<std::uint64_t> streamed_handles;
  // The 3D polylines (by handle value) whose vertex records associations
  // name, and the handles those records are given as they are written.
  std::unordered_set<std::uint64_t> vertices_named;
  std::unordered_map<std::uint64_t, std::vector<std::string>> vertex_handles;

  // The value is set in the new group itself: every group of the file
  // passes here, and a value made first and moved in costs as much again.
  void s(std::int32_t code, std::string_view text) { fresh(code).value.set_text(text); }
  // Non-finite reals would make the file unreadable for other programs.
  void f(std::int32_t code, double x) { fresh(code).value.set_real(std::isfinite(x) ? x : 0.0); }
  void i(std::int32_t code, std::int64_t v) { fresh(code).value.set_int(v); }
  void add(std::int32_t code, dxf::Value v) {
    // Filled in place: GCC 12 misreads a moved-in variant as uninitialised.
    dxf::Tag& t = out.emplace_back();
    t.code = code;
    t.value = std::move(v);
  }
  // Groups another builder made, moved to the end of the list.
  void append(std::vector<dxf::Tag> tags) {
    out.insert(out.end(), std::make_move_iterator(tags.begin()), std::make_move_iterator(tags.end()));
  }
  void p(std::int32_t code, geom::Vec3 v) {
    f(code, v.x);
    f(code + 10, v.y);
    f(code + 20, v.z);
  }
  void p2(std::int32_t code, double x, double y) {
    f(code, x);
    f(code + 10, y);
  }
  void group(std::string_view name, std::int32_t code, std::string_view text) {
    s(102, "{" + std::string(name));
    s(code, text);
    s(102, "}");
  }

  // A new handle as upper-case hexadecimal; the counter stops at the top
  // instead of wrapping onto handles already given.
  std::string take() { return hex(take_value()); }
  std::uint64_t take_value() {
    const std::uint64_t h = next_;
    if (next_ != std::numeric_limits<std::uint64_t>::max()) ++next_;
    return h;
  }
  std::uint64_t next() const noexcept { return next_; }

  static std::string hex(std::uint64_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buf[16];
    int n = 0;
    do {
      buf[n++] = kDigits[v & 0xF];
      v >>= 4;
    } while (v != 0);
    std::string r;
    r.reserve(static_cast<std::size_t>(n));
    while (n > 0) r.push_back(buf[--n]);
    return r;
  }

 private:
  dxf::Tag& fresh(std::int32_t code) {
    dxf::Tag& t = out.emplace_back();
    t.code = code;
    return t;
  }

  std::uint64_t next_;
};

}  // namespace kavrel::io::dxf_write
