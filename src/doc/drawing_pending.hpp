// Stand-ins for table records not yet on this branch; removed once the table
// records land (same names and fields).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/array_records.hpp"
#include "doc/handle.hpp"
#include "doc/store.hpp"
#include "doc/styles.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

struct PageSetup {
  std::string device = "None";
  bool operator==(const PageSetup&) const = default;
};

struct Layout {
  std::string name;
  std::uint32_t tab_order = 0;
  PageSetup page_setup;
  EntityStore entities;
  static Layout named(std::string name, std::uint32_t tab_order) {
    Layout l;
    l.name = std::move(name);
    l.tab_order = tab_order;
    return l;
  }
};

struct Block {
  std::string name;
  EntityStore entities;
  geom::Vec3 base;
  std::optional<ArrayParams> array;
  bool annotative = false;
  static Block named(std::string name) {
    Block b;
    b.name = std::move(name);
    return b;
  }
};

struct MLeaderStyle {
  std::string name = "Standard";
  bool annotative = false;
};
struct TableStyle {
  std::string name = "Standard";
};
struct NamedView {
  std::string name;
};
struct VportConfig {
  std::string name;
};
struct Ucs {
  std::string name;
};
struct Group {
  std::string name;
  std::vector<Handle> members;
};

inline DimStyle iso25_style() {
  DimStyle s;
  s.name = "ISO-25";
  s.text_height = 2.5;
  s.text_gap = 0.625;
  return s;
}

}  // namespace kavrel::doc
