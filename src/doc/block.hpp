// Block definitions, also the carriers of external references.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/array_records.hpp"
#include "doc/block_box.hpp"
#include "doc/store.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// Load state of an external reference (the drawing file's values).
enum class XrefStatus : std::uint8_t { NotLoaded = 0, Loaded = 1, Unloaded = 2, NotFound = 3, Unresolved = 4 };

// "Not loaded", "Loaded", "Unloaded", "Not Found", "Unresolved"; a loaded
// reference that nothing inserts is "Unreferenced".
std::string_view xref_status_text(XrefStatus status, bool referenced) noexcept;

struct Block {
  std::string name;      // also the drawing's key for the block
  EntityStore entities;  // in draw order; copies share chunks
  std::string description;
  geom::Vec3 base;  // insertion base point
  // The content box the extents walks of the drawing's current state
  // measured, beside the base point that placing it reads.
  BlockBoxSlot kept_box;
  std::optional<std::string> xref_path;  // as given; relative to the drawing's folder
  XrefStatus xref_status = XrefStatus::NotLoaded;
  bool overlay = false;
  std::optional<ArrayParams> array;  // the associative array whose items this block holds
  bool annotative = false;
  bool anonymous = false;
  bool explodable = true;
  std::uint8_t units = 0;  // the drawing file's insertion units code; 0 unitless

  // A new empty block at the origin; anonymous exactly when the name starts
  // with '*'.
  static Block named(std::string name);
};

}  // namespace kavrel::doc
