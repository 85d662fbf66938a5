// Small helpers for the DXF reader tests: tags built in code, whole files
// made from them, and the walk over every entity of a drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::test {

inline dxf::Tag S(std::int32_t code, std::string s) { return dxf::Tag{code, dxf::Value::make_text(std::move(s))}; }
inline dxf::Tag R(std::int32_t code, double x) { return dxf::Tag{code, dxf::Value::make_real(x)}; }
inline dxf::Tag I(std::int32_t code, std::int64_t i) { return dxf::Tag{code, dxf::Value::make_int(i)}; }

// A file of the given sections, each a name and its groups.
struct Sec {
  std::string name;
  std::vector<dxf::Tag> tags;
};
inline std::vector<dxf::Tag> file_tags(const std::vector<Sec>& sections) {
  std::vector<dxf::Tag> out;
  for (const Sec& s : sections) {
    out.push_back(S(0, "SECTION"));
    out.push_back(S(2, s.name));
    out.insert(out.end(), s.tags.begin(), s.tags.end());
    out.push_back(S(0, "ENDSEC"));
  }
  out.push_back(S(0, "EOF"));
  return out;
}
inline std::string ascii_file(const std::vector<Sec>& sections) {
  const auto tags = file_tags(sections);
  return dxf::write_ascii_as(tags, dxf::TextEncoding::Utf8);
}

// Every entity of model space, the layouts and the blocks.
inline void for_each_entity(const doc::Drawing& d, const std::function<void(const doc::Entity&)>& f) {
  for (const auto& e : d.model->iter()) f(*e);
  for (const auto& l : *d.layouts) {
    for (const auto& e : l.entities.iter()) f(*e);
  }
  for (const auto& [name, b] : *d.blocks) {
    for (const auto& e : b->entities.iter()) f(*e);
  }
}

}  // namespace kavrel::io::test
