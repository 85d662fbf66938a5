// Small helpers the codecs share for walking DXF records: the body from a
// subclass marker on, and the records of a section one by one.
#pragma once

#include <span>
#include <string_view>

#include "dxf/tag.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::codecs {

using Rec = dxf_read::T;

// The groups from the first 100 group whose text is exactly `marker`; all
// groups when there is none.
inline std::span<const dxf::Tag> from_marker(std::span<const dxf::Tag> tags, std::string_view marker) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].code != 100) continue;
    const auto s = tags[i].value.text_if();
    if (s && *s == marker) return tags.subspan(i);
  }
  return tags;
}

// Calls `f(type, groups)` for each run from one 0 group to the next; the
// groups exclude the 0 group.
template <class F>
void each_record(std::span<const dxf::Tag> tags, F&& f) {
  std::size_t i = 0;
  while (i < tags.size() && tags[i].code != 0) ++i;
  while (i < tags.size()) {
    const std::size_t begin = i + 1;
    std::size_t end = begin;
    while (end < tags.size() && tags[end].code != 0) ++end;
    const auto s = tags[i].value.text_if();
    f(s ? std::string_view(*s) : std::string_view(), tags.subspan(begin, end - begin));
    i = end;
  }
}

}  // namespace kavrel::io::codecs
