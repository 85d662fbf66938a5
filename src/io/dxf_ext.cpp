// Owner links, extended data and handle keys of DXF records.
#include "io/dxf_ext.hpp"

#include "base/ascii.hpp"
#include "base/json.hpp"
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
      // "{NAME" opens an application group; any other 102 closes it.
      in_group = trim_white_space_start(text_of(t)).starts_with('{');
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

std::span<const dxf::Tag> xdata_list(std::span<const dxf::Tag> xdata, std::string_view name) {
  std::size_t i = 0;
  while (i < xdata.size() && !(xdata[i].code == 1000 && ascii_iequals(trim_white_space(text_of(xdata[i])), name))) ++i;
  if (i + 1 >= xdata.size()) return {};
  if (xdata[i + 1].code != 1002 || trim_white_space(text_of(xdata[i + 1])) != "{") return {};
  const std::size_t from = i + 2;
  std::size_t depth = 0;
  for (std::size_t j = from; j < xdata.size(); ++j) {
    if (xdata[j].code != 1002) continue;
    const std::string_view b = trim_white_space(text_of(xdata[j]));
    if (b == "{") {
      ++depth;
    } else if (b == "}") {
      if (depth == 0) return xdata.subspan(from, j - from);
      --depth;
    }
  }
  return xdata.subspan(from);
}

std::optional<doc::ArrayParams> read_array(std::span<const dxf::Tag> tags) {
  const auto list = xdata_list(xdata(tags, "KAVREL"), "ARRAY");
  std::string json;
  const std::size_t n = list.size() < 4096 ? list.size() : 4096;
  for (std::size_t i = 0; i < n; ++i) {
    if (list[i].code == 1000) json += text_of(list[i]);
  }
  if (json.empty()) return std::nullopt;
  auto params = read_json_text(json, [](JsonReader& r) { return doc::read_array_params(r); });
  if (!params || !params->is_valid()) return std::nullopt;
  return std::move(*params);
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
