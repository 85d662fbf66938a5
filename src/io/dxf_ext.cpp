// Owner links, extended data and handle keys of DXF records.
#include "io/dxf_ext.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace kavrel::io::dxf_ext {

namespace {

std::string_view text_of(const dxf::Tag& t) {
  const std::string* s = t.value.text_if();
  return s ? std::string_view(*s) : std::string_view();
}

}  // namespace

std::optional<std::string_view> owner(std::span<const dxf::Tag> tags) {
  bool in_group = false;
  for (const dxf::Tag& t : tags) {
    if (t.code >= 1000) break;
    if (t.code == 102) {
      if (in_group) {
        in_group = false;
      } else {
        const std::string_view s = trim_white_space(text_of(t));
        in_group = !s.empty() && s.front() == '{';
      }
      continue;
    }
    if (t.code == 330 && !in_group) {
      if (const std::string* s = t.value.text_if()) return std::string_view(*s);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::span<const dxf::Tag> xdata(std::span<const dxf::Tag> tags, std::string_view app) {
  std::size_t i = 0;
  for (; i < tags.size(); ++i) {
    if (tags[i].code == 1001 && ascii_iequals(trim_white_space(text_of(tags[i])), app)) break;
  }
  if (i == tags.size()) return {};
  const std::size_t from = i + 1;
  std::size_t to = from;
  while (to < tags.size() && tags[to].code != 1001) ++to;
  return tags.subspan(from, to - from);
}

std::string handle_key(std::string_view text) {
  // Handles are plain hexadecimal: the Unicode trim is needed only when an
  // end is not ASCII.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
    text = trim_white_space(text);
  }
  return ascii_uppercase(text);
}

}  // namespace kavrel::io::dxf_ext
