// The object passes that run after the entities are placed: draw orders,
// multileader styles and groups.
#pragma once

#include <string>
#include <unordered_map>

#include "doc/drawing.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

// Which layout receives each paper-space block, and the layout that takes
// the rest.
struct LayoutMap {
  std::unordered_map<std::string, std::string> paper_layouts;  // PAPER BLOCK NAME → layout name
  std::string default_layout;
  // The store of the first layout of each exact name.
  std::unordered_map<std::string, doc::EntityStore*> stores;

  doc::EntityStore* store(const std::string& layout) const {
    const auto it = stores.find(layout);
    return it == stores.end() ? nullptr : it->second;
  }
};

// SORTENTSTABLE objects reorder the store of their block (model space, a
// layout, or a block). An entry naming an entity that had to take another
// handle in that store follows it to its new handle.
void apply_sortents(doc::Drawing& drawing, const Rx& rx, const LayoutMap& layouts, const Objects& objects);

// MLEADERSTYLE objects named by a dictionary entry become multileader styles.
void apply_mleader_styles(doc::Drawing& drawing, const Rx& rx, const Objects& objects);

// GROUP objects named by a dictionary entry become groups of the entities of
// model space and the layouts they list.
void apply_groups(doc::Drawing& drawing, const Objects& objects);

}  // namespace kavrel::io::dxf_read
