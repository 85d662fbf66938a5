// Test support for the array commands: a drawing session with a few objects
// to array, and looks at the anonymous blocks and the array record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/cow.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"

namespace kavrel::engine::test {

struct ArraySession : DrawSession {
  doc::Handle line(geom::Vec2 a, geom::Vec2 b) { return *s.add_entity(doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}); }
  doc::Handle circle(geom::Vec2 c, double r) { return *s.add_entity(doc::Circle{{c.x, c.y, 0}, r}); }

  // A reference to a block at the origin.
  static doc::Insert ref(std::string block) {
    doc::Insert ins;
    ins.block = std::move(block);
    return ins;
  }
  // The names of the anonymous "*U" blocks, in name order.
  std::vector<std::string> anonymous() const {
    std::vector<std::string> out;
    for (const auto& [name, b] : drawing().blocks.get()) {
      if (name.starts_with("*U")) out.push_back(name);
    }
    return out;
  }
  const doc::Insert& insert_of(doc::Handle h) const { return *drawing().entity(h)->kind.get_if<doc::Insert>(); }
  // The array block of an array reference.
  const doc::Block& holder(doc::Handle h) const { return *drawing().block(insert_of(h).block); }
  const doc::ArrayParams& record(doc::Handle h) const { return *holder(h).array; }
  const doc::Block& source(doc::Handle h) const { return *drawing().block(record(h).source); }
  // Puts a block into the drawing directly.
  void put_block(doc::Block b) {
    doc::Drawing& d = **s.doc_mut();
    const std::string name = b.name;
    d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
  }
  // {"handles": ["h1", ...]<rest>}.
  static std::string objects(const std::vector<doc::Handle>& hs, std::string_view rest = "") {
    std::string out = "{\"handles\": [";
    for (std::size_t i = 0; i < hs.size(); ++i) out += (i ? ", \"" : "\"") + hs[i].hex() + "\"";
    return out + "]" + std::string(rest) + "}";
  }
  // {"handle": "h"<rest>}.
  static std::string array(doc::Handle h, std::string_view rest = "") {
    return "{\"handle\": \"" + h.hex() + "\"" + std::string(rest) + "}";
  }
};

}  // namespace kavrel::engine::test
