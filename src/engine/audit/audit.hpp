// Drawing audit and repair: checks a whole drawing for inconsistencies
// (missing standard table entries, names that refer to nothing, current
// settings that name nothing, a handle seed not above the handles in use,
// impossible geometry, missing or repeated handles, blocks that contain
// themselves, group members and constraints that point at nothing), repairs
// each finding in one fixed way, and reports the findings as text and JSON.
//
// Call flow of `repair` (each pass sees the repairs of the ones before it):
//   what reading merged ─► tables ─► current settings ─► handle seed ─► entities (apply per place)
//   ─► missing blocks ─► missing layers ─► references (apply per place)
//   ─► block cycles ─► groups ─► constraints
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"

namespace kavrel::engine::audit {

// One finding and its repair.
struct Issue {
  std::string_view kind;  // "missingTableEntry", "invalidGeometry", ...
  std::string location;   // "tables", "header", "groups", "constraints" or a place's label
  std::optional<std::string> handle;  // upper-case hexadecimal
  std::string message;
  std::string fix;

  // {"kind","location"[,"handle"],"message","fix"} in this order.
  JsonValue to_json() const;
  bool operator==(const Issue&) const = default;
};

// A finding about one entity.
Issue issue(std::string_view kind, std::string location, doc::Handle handle, std::string message, std::string fix);

// A place that holds entities: model space, a layout by index, a block by name.
struct Loc {
  struct Model {};
  struct Layout {
    std::size_t index = 0;
  };
  struct Block {
    std::string name;
  };
  std::variant<Model, Layout, Block> where;

  static Loc model() { return Loc{Model{}}; }
  static Loc layout(std::size_t index) { return Loc{Layout{index}}; }
  static Loc block(std::string name) { return Loc{Block{std::move(name)}}; }

  // "Model", "layout NAME" ("layout ?" past the end), "block NAME".
  std::string label(const doc::LayoutList& layouts) const;
  // The place's store, or null.
  const doc::EntityStore* store(const doc::Drawing& drawing) const;
};

// Model space, every layout in list order, every block in name order.
std::vector<Loc> locations(const doc::Drawing& drawing);

// One change to one entity of a place.
struct Action {
  struct Remove {
    doc::Handle handle;
  };
  struct Replace {
    doc::Entity entity;
  };
  struct Rehandle {
    doc::Handle handle;
  };
  std::variant<Remove, Replace, Rehandle> change;
};

// Carries out a place's actions: new handles first (in action order, from the
// seed), then the actions in order; a re-handled entity moves to the end of
// the place's draw order.
void apply(doc::Drawing& drawing, const Loc& loc, std::vector<Action> actions);

// The handles of every entity of every place.
std::unordered_set<doc::Handle> all_handles(const doc::Drawing& drawing);

// Runs every check on the drawing, repairing it in place; the findings in
// the order found. Never fails.
std::vector<Issue> repair(doc::Drawing& drawing);

// What the commands hand on.
struct Report {
  std::vector<Issue> issues;
  bool fixed = false;

  // At most 100 issue lines, "… and N more", the summary and (found, not
  // fixed) the hint to run AUDIT with fixing.
  std::string message() const;
  // {"errors","fixed","issues","message"} in this order.
  JsonValue to_json() const;
};

// [SECTION] Passes (audit.cpp: 0 to 5; references.cpp: 6 to 11)
namespace detail {
void read_notes(doc::Drawing& d, std::vector<Issue>& out);
void tables(doc::Drawing& d, std::vector<Issue>& out);
void current_settings(doc::Drawing& d, std::vector<Issue>& out);
void handseed(doc::Drawing& d, std::vector<Issue>& out);
void entities(doc::Drawing& d, std::vector<Issue>& out);
void missing_blocks(doc::Drawing& d, std::vector<Issue>& out);
void missing_layers(doc::Drawing& d, std::vector<Issue>& out);
void references(doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, std::vector<Issue>& out);
void block_cycles(doc::Drawing& d, std::vector<Issue>& out);
void groups(doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, std::vector<Issue>& out);
void constraints(doc::Drawing& d, const std::unordered_set<doc::Handle>& handles, std::vector<Issue>& out);
}  // namespace detail

}  // namespace kavrel::engine::audit
