// A block that holds one attribute definition and nothing else. Every copy
// of it counts against a build's expansion limits while none draws anything,
// so tests of those limits can place millions of copies and stay fast.
// Header-only: the support library links the base module alone, and the
// tests that use this link the drawing module themselves.
#pragma once

#include <string>
#include <utility>

#include "base/cow.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"

namespace kavrel::test {

inline void add_attribute_only_block(doc::Drawing& d, const std::string& name) {
  doc::Block block = doc::Block::named(name);
  doc::Entity member;
  member.handle = d.take_handle().value();
  member.common.layer = "0";
  doc::Attrib tag;
  tag.tag = "T";
  tag.text.value = "T";
  tag.text.height = 1;
  member.kind = tag;
  block.entities.push(std::move(member));
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(block)));
}

}  // namespace kavrel::test
