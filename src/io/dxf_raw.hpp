// Records of a DXF file the model does not understand, kept when the file is
// read and woven back into the writer's output when the drawing is saved:
// objects below foreign dictionary entries, extension dictionaries and
// unknown entities, the classes they need, other applications' extended
// data, and the entities of unknown type themselves. Handles of the kept data
// are those of the file read; on writing they are translated to the new
// output (kept objects renumbered, table records and dictionary entries found
// again by kind and name, entities kept when still present).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_raw {

using Identity = doc::Foreign::Identity;

// Largest handle kept (2^48); 0 and anything above count as no handle.
inline constexpr std::uint64_t kMaxHandle = 281474976710656ULL;

// One record of a section: its type, the position of its code-0 group in the
// section and the groups after it.
struct Rec {
  std::string name;
  std::uint64_t index = 0;
  std::span<const dxf::Tag> tags;
};

// What the leading groups of a record say (normalized handle texts).
struct Head {
  std::vector<std::string> reactors;
  std::optional<std::string> handle;
  std::optional<std::string> owner;
  std::optional<std::string> xdict;
  bool has_reactors = false;
};

doc::RawTag raw(const dxf::Tag& t);
std::vector<Rec> split(std::span<const dxf::Tag> tags);
Head head(std::span<const dxf::Tag> tags);
Head head(std::span<const doc::RawTag> tags);
// (name as written, normalized handle) of a dictionary's entries.
std::vector<std::pair<std::string, std::string>> entries(std::span<const dxf::Tag> tags);
// Upper-case hexadecimal without leading zeros for a handle, else the text
// trimmed and ASCII upper-cased.
std::string norm(std::string_view text);
// Handle in the kept range, from normalized or raw text.
std::optional<doc::Handle> in_range(std::string_view text);
std::unordered_map<std::string, Identity> identities(std::span<const Rec> tables, std::span<const Rec> blocks,
                                                     std::span<const Rec> objects);
doc::ForeignExtra extra(std::string_view type, std::span<const dxf::Tag> groups, bool entity, bool unknown,
                        const std::unordered_set<std::string>& kept);

// False when `extra` would find nothing in the record's groups: it takes
// only application groups (102), extended data (1001 on), the 284 and 347
// groups and a colour book name (430).
bool may_hold_extra(std::span<const dxf::Tag> tags);
// The same for one group's code.
constexpr bool may_hold_extra_code(std::int32_t code) noexcept {
  return code == 102 || code >= 1000 || code == 284 || code == 347 || code == 430;
}

// Fills the drawing's kept store from the file's sections; changes nothing
// else, and leaves the store as it was when nothing is kept. A caller that
// already walked the ENTITIES sections passes their records that
// `may_hold_extra`, in file order, and they are not split again.
void read(std::span<const dxf::Section> sections, doc::Drawing& d, const std::vector<Rec>* entity_records = nullptr);

// [Writing back]

// What the entity records already turned into bytes (a streamed save) tell
// the write-back: where in the list they stand, their handles, the highest
// handle among them and the applications of their extended data; and the
// records held back from the bytes until the output's handles are known.
struct Streamed {
  std::size_t cut = 0;                       // list position of the streamed records
  std::vector<std::uint64_t> handles;        // each record's own handle
  std::uint64_t max_handle = 0;              // of every code 5 and 105 group
  std::map<std::string, std::string> apps;   // upper-case name -> name as last written

  // An entity record whose kept data names handles, or an entity of unknown
  // type: `finish` writes it with the handles translated, and the caller
  // puts it where it was held back.
  struct Held {
    std::vector<dxf::Tag> groups;  // the record, its code-0 group first
    bool unknown = false;
    std::vector<dxf::Tag> out;     // the record as written, from `finish`
  };
  std::vector<Held> held;

  // Notes one complete run of streamed records.
  void note(std::span<const dxf::Tag> records);
};

// One record of the writer's output.
struct Written {
  std::string section;
  std::string type;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Map {
  const doc::Foreign* store = nullptr;
  std::unordered_map<std::string, std::string> remap;  // kept object -> new handle
  std::unordered_set<std::string> kept;                // every kept object's handle
  std::map<Identity, std::string> new_ids;             // identity -> new handle
  // A handle names an entity written when it is among the handles of the
  // records written and the drawing's entities. Most saves never ask, so
  // the handles are sorted and the drawing looked through on the first
  // question only.
  const doc::Drawing* drawing = nullptr;
  void set_written(std::vector<std::uint64_t> handles);

  bool is_written(std::uint64_t handle) const;
  bool present(std::uint64_t handle) const;
  std::optional<std::string> get(std::string_view h) const;
  dxf::Tag group(const doc::RawTag& t) const;
  void handle_group(std::vector<dxf::Tag>& out, std::string_view name, std::int32_t code,
                    std::span<const std::string> handles) const;

 private:
  mutable std::vector<std::uint64_t> written_;
  mutable bool written_sorted_ = false;
  mutable std::optional<std::vector<std::uint64_t>> present_;  // sorted
};

// A batch of unknown entities' group lists (each from its code-0 group),
// paired with their section, to go before one record of the output.
using Batch = std::vector<std::pair<std::string, std::vector<dxf::Tag>>>;
struct UnknownPlan {
  std::map<std::size_t, Batch> before;  // record start -> batch
  std::vector<doc::Handle> placed;
};

dxf::Tag tag(const doc::RawTag& t);
std::vector<Written> written_records(std::span<const dxf::Tag> tags);
std::optional<std::size_t> seed_index(std::span<const dxf::Tag> tags);
std::uint64_t seed(std::span<const dxf::Tag> tags);
std::uint64_t max_handle(std::span<const dxf::Tag> tags);
std::vector<doc::Handle> unknown_handles(const doc::Drawing& d);
// True for an entity of unknown type that `finish` writes when its space or
// block is written (it has a handle and a type that can stand as a record).
bool placed(const doc::Entity& e);
// With `spaces_streamed`, model space and the first layout are left out:
// their unknown entities were held back where they stand.
UnknownPlan plan_unknown(std::span<const Written> recs, std::span<const dxf::Tag> tags,
                         const std::map<Identity, std::string>& new_ids, const doc::Drawing& d,
                         bool spaces_streamed = false);
// With `streamed`, its applications count too and its cut follows the records added.
void add_appids(std::vector<dxf::Tag>& tags, Streamed* streamed = nullptr);

// What became of one streamed entity record.
enum class Weave : std::uint8_t {
  Plain,  // nothing kept for it: out untouched
  Woven,  // its kept data woven in, the record appended to out
  Held,   // its kept data names handles: held back in `streamed`, out untouched
};

// The groups of one streamed entity record (its code-0 group first) with
// its kept data woven in, or held back until `finish` knows the handles.
Weave weave_entity(const doc::Foreign& store, std::span<const dxf::Tag> record, std::vector<dxf::Tag>& out,
                   Streamed& streamed);

// Holds back an entity of unknown type met among the streamed records
// (owned by `owner`, in paper space when `paper`); false when it is not
// written at all.
bool hold_unknown(const doc::Entity& e, const std::string& owner, bool paper, Streamed& streamed);

// Weaves the kept store and the unknown entities into the writer's complete
// list, adds APPID records for every application with extended data and
// raises $HANDSEED above the highest handle. Leaves the list exactly as it
// was when there is nothing kept and no unknown entity. With `streamed`, the
// list lacks the records streamed at streamed->cut (the entity records of
// model space and the first layout), the cut is moved to where they stand in
// the new list and the held records are written into their `out`.
void finish(std::vector<dxf::Tag>& tags, const doc::Drawing& d, Streamed* streamed = nullptr);

}  // namespace kavrel::io::dxf_raw
