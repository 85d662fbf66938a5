// Making arrays: the scripted ARRAY, ARRAYRECT and ARRAYPOLAR, the array as
// one block reference (a source block and an array block of item references)
// or as plain copies, the item transforms, the nesting limit, placing block
// members into the world (EXPLODE of an array) and the preview copies. All
// checks run and the whole change is built on a working copy before the
// drawing is taken, so a refusal leaves neither a block nor an undo step.
#include "commands/array/array.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/cow.hpp"
#include "base/json.hpp"
#include "commands/modify/work.hpp"
#include "doc/extents.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::array {

using doc::Drawing;
using doc::Entity;
using doc::Handle;
using geom::Mat3;
using geom::Vec2;

namespace create_impl {
namespace {

// Only the rectangular axis angle is turned into radians with this; the polar fill angle stays in
// degrees in the record.
constexpr double kDegToRad = 0.017453292519943295;

// A count parameter: a non-negative JSON integer, 0 taken as 1; anything
// else keeps the default.
std::uint64_t count_param(const JsonValue& p, std::string_view key, std::uint64_t def) {
  const JsonValue* v = p.find(key);
  if (v == nullptr || v->if_number() == nullptr || !v->if_number()->is_integer()) return def;
  // An integer with no unsigned value, such as a negative one, keeps the default, while 0 becomes
  // 1: with a default of 3, -2 gives 3 and 0 gives 1.
  const auto n = v->as_u64();
  if (!n) return def;
  return *n == 0 ? 1 : *n;
}

// A missing, non-numeric or non-finite value gives the default without an error, so what goes into
// a record from here is finite as long as the default is.
double finite_or(const JsonValue& p, std::string_view key, double def) {
  const JsonValue* v = p.find(key);
  if (v == nullptr) return def;
  const auto x = v->as_f64();
  return x && std::isfinite(*x) ? *x : def;
}

// Clamps instead of casting straight down, because a cast would wrap: 4294967297 would turn into 1
// and pass as a tiny array, where clamping leaves it huge and so still refusable.
std::uint32_t u32_sat(std::uint64_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

// Multiplies the counts while they are still 64 bits wide, before the callers narrow them for the
// record. With 4 columns, 3 rows, 1 level and 2 objects the total is 24. An empty selection counts
// as one object, so the counts alone can still go over the limit.
std::expected<void, EngineError> check_maxarray(const Session& s, std::uint64_t per_item, std::uint64_t rows,
                                                std::uint64_t levels, std::size_t objects) {
  const std::uint64_t items = mul_sat(mul_sat(per_item, rows), levels);
  const std::uint64_t total = mul_sat(items, std::max<std::uint64_t>(objects, 1));
  // More items than a record holds are refused as such further on.
  if (items > doc::ArrayParams::kMaxItems) {
    // The MAXARRAY refusal still comes first for such a count; what passes it skips the memory
    // check, so that the later refusal is about the number of items and not about memory.
    if (total > s.settings.maxarray) return std::unexpected(too_many(total, s.settings.maxarray));
    return {};
  }
  return check_array_size(total, s.settings.maxarray);
}

// The common properties the session gives a new object, on the working copy.
doc::Common new_object_common(const Session& s) {
  doc::Common common = s.current_common();
  // A true colour kept in the header overrides the colour from current_common. It is packed as one
  // integer with the first component in the highest byte, so 0xFF8000 unpacks to 255, 128, 0.
  if (const auto* rgb = s.drawing()->header->get("CECOLOR_RGB"); rgb != nullptr && rgb->if_int() != nullptr) {
    const auto v = static_cast<std::uint64_t>(*rgb->if_int());
    common.color = doc::Color::from_rgb({static_cast<std::uint8_t>((v >> 16) & 0xFF),
                                         static_cast<std::uint8_t>((v >> 8) & 0xFF), static_cast<std::uint8_t>(v & 0xFF)});
  }
  return common;
}

// A layer name the drawing does not know counts as unlocked, so the object is still taken.
bool on_locked_layer(const Drawing& d, const Entity& e) {
  const doc::Layer* l = d.layer(e.common.layer);
  return l != nullptr && l->locked;
}

// Makes independent copies and leaves the originals where they are, as item_mats gives no matrix
// for the first item. Levels above the first are not made, which the echo tells the user. The
// copies go into a working drawing that is dropped on any error and committed once at the end.
Run plain(Session& s, std::span<const Handle> handles, const doc::ArrayParams& record, Vec2 base) {
  if (record.levels > 1) s.echo(std::string(kLevelsEcho));
  const auto items = record.items();
  // Having no item list or no drawing reports zero created objects and not an error, and nothing
  // is committed.
  if (!items || !s.has_document()) return JsonValue(JsonObject{{"created", JsonValue(std::uint64_t{0})}});
  const std::vector<Mat3> mats = item_mats(*items, base);
  Drawing w = *s.drawing();
  struct Source {
    doc::Space space;
    Entity entity;
  };
  // The objects are copied out by value, each with its own space, before the first push, so the
  // loop below holds nothing that points into the drawing it is adding to. Handles that no longer
  // lead to an object are skipped.
  std::vector<Source> sources;
  for (const Handle h : handles) {
    const auto space = w.space_of(h);
    const doc::EntityRef e = w.entity(h);
    if (space && e) sources.push_back(Source{*space, *e});
  }
  // The handles are checked for the whole job before the first copy. A 3 by 4 array of 2 objects
  // needs 11 x 2 = 22, since the originals stand for the first item.
  const std::uint64_t needed = mul_sat(mats.size(), sources.size());
  if (needed == 0) return JsonValue(JsonObject{{"created", JsonValue(std::uint64_t{0})}});
  if (!modify::work::handles_left(w, needed)) return std::unexpected(other(modify::work::kNoHandleLeft));
  std::uint64_t made = 0;
  for (const Mat3& m : mats) {
    for (const Source& src : sources) {
      Entity copy = src.entity;
      copy.kind.transform(m);
      auto h = modify::work::push(w, src.space, std::move(copy));
      if (!h) return std::unexpected(h.error());
      ++made;
    }
  }
  if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"created", JsonValue(made)}});
}

// Builds two blocks in a working copy: a source block with the objects, and a holder block with
// one reference per item plus the record. The originals are then removed and a single reference to
// the holder takes their place. All refusals return before the commit, so the session's drawing is
// still untouched at that point.
Run associative(Session& s, std::span<const Handle> handles, doc::ArrayParams record, Vec2 base) {
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  const Drawing& d = *s.drawing();
  std::vector<Handle> kept;
  std::vector<Entity> copies;
  for (const Handle h : handles) {
    const doc::EntityRef e = d.entity(h);
    // Objects on locked layers stay in the drawing: they get into neither the source block nor
    // `kept`, and only the handles in `kept` are removed further down.
    if (!e || on_locked_layer(d, *e)) continue;
    kept.push_back(h);
    copies.push_back(*e);
  }
  if (copies.empty()) return std::unexpected(other("No objects to array (objects on locked layers are left out)."));
  // Shared by the whole recursion, so a block used by several objects is measured once.
  std::unordered_map<std::string, unsigned> memory;
  if (nesting(d, copies, memory, 0) > kMaxNesting) {
    return std::unexpected(other("The objects nest block references too deeply to array (more than " +
                                 std::to_string(kNestingShown) + " levels)."));
  }
  if (!base.is_finite()) return std::unexpected(other("The array base point is not a valid point."));
  // The record is checked with its final source name before anything is made.
  record.source = "*";
  if (!record.is_valid()) return std::unexpected(other(kInvalidParams));
  // One handle for each object in the source block, one for each item reference and one for the
  // array's own reference: 2 objects in 12 items need 2 + 12 + 1 = 15.
  const std::uint64_t needed = mul_sat(copies.size(), 1) + record.item_count() + 1;
  Drawing w = d;
  // This check is what allows take_handle to be dereferenced below without a test of its own.
  if (!modify::work::handles_left(w, needed)) return std::unexpected(other(modify::work::kNoHandleLeft));

  doc::Block source = doc::Block::named(w.anonymous_block_name("*U"));
  // The objects are moved so that the base point falls on the source block's origin, and the final
  // reference is inserted at the base point. With base (5, 2), a point at (7, 3) is stored as (2,
  // 1), and the unshifted first item brings it back to (7, 3).
  const Mat3 to_base = Mat3::translate(-base.x, -base.y);
  for (Entity& c : copies) {
    // The copies need handles of their own because the originals are still in the working drawing
    // until the end.
    c.handle = *w.take_handle();
    c.kind.transform(to_base);
    source.entities.push(std::move(c));
  }
  const std::string source_name = source.name;
  // The source block has to be in the drawing before the item references are made from the record
  // that names it, and before the next anonymous name is asked for.
  w.blocks.mut().insert_or_assign(source_name, make_cow<doc::Block>(std::move(source)));

  record.source = source_name;
  auto items = record.item_entities(w);
  if (!items) return std::unexpected(other(kInvalidParams));
  doc::Block holder = doc::Block::named(w.anonymous_block_name("*U"));
  for (Entity& item : *items) holder.entities.push(std::move(item));
  // Read now, because the next line moves the record into the holder; the block names are likewise
  // saved before their blocks are moved.
  const std::uint64_t item_count = record.item_count();
  holder.array = std::move(record);
  const std::string holder_name = holder.name;
  w.blocks.mut().insert_or_assign(holder_name, make_cow<doc::Block>(std::move(holder)));

  for (const Handle h : kept) w.remove_entity(h);
  doc::Insert ref;
  ref.block = holder_name;
  ref.insert = {base.x, base.y, 0};
  auto h = w.add(s.space(), new_object_common(s), doc::EntityKind(std::move(ref)));
  if (!h) return std::unexpected(EngineError::message(h.error().display()));
  if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  const std::uint64_t created = mul_sat(item_count - 1, handles.size());
  return JsonValue(JsonObject{{"associative", JsonValue(true)},
                              {"created", JsonValue(created)},
                              {"handle", JsonValue(h->hex())}});
}

}  // namespace
}  // namespace create_impl

// [SECTION] Shared pieces

EngineError too_many(std::uint64_t total, std::uint64_t limit) {
  return other("The array would create " + std::to_string(total) + " objects; the limit is " +
               std::to_string(limit) + " (MAXARRAY). Use fewer items or select fewer objects.");
}

namespace {

// A count with thousands separated: 10,000,000.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come divide by three: in 1234567 that is before
    // the 2, with six left, and before the 5, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A "Name:   1234 kB" line of a /proc file, bytes; none when it is missing.
std::optional<std::uint64_t> proc_kb(const char* path, std::string_view name) {
  // The "e" flag has glibc close the descriptor on exec, so a child program does not inherit it.
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return std::nullopt;
  char line[256];
  std::optional<std::uint64_t> out;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const std::string_view l(line);
    // The colon must follow the name directly, so a longer name with the same beginning does not
    // match. The length test comes first and keeps the index inside the line.
    if (l.substr(0, name.size()) != name || l.size() <= name.size() || l[name.size()] != ':') continue;
    unsigned long long kb = 0;
    // The search stops at the first line with this name even when its number cannot be read, and
    // the result is then none.
    if (std::sscanf(line + name.size() + 1, "%llu", &kb) == 1) out = mul_sat(kb, 1024);
    break;
  }
  std::fclose(f);
  return out;
}

}  // namespace

// The smaller of the system's available memory and what is left of the process's address space
// limit. With 8 GB available, a 4 GB limit and 1 GB mapped, the answer is 3 GB. A figure that
// cannot be read sets no bound, so with neither the result is the largest 64-bit value.
std::uint64_t memory_room() noexcept {
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
  if (const auto avail = proc_kb("/proc/meminfo", "MemAvailable")) room = *avail;
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t mapped = proc_kb("/proc/self/status", "VmSize").value_or(0);
    const std::uint64_t limit = as.rlim_cur;
    // A process already mapped beyond its limit gets 0; the plain subtraction would wrap to a huge
    // room.
    room = std::min(room, limit > mapped ? limit - mapped : 0);
  }
  return room;
}

// The limit is tested before memory_room reads /proc, so an oversized count is refused without
// touching files.
std::expected<void, EngineError> check_array_size(std::uint64_t total, std::uint64_t maxarray) {
  if (total > maxarray) return std::unexpected(too_many(total, maxarray));
  return check_array_size(total, maxarray, memory_room());
}

// Takes the free room as an argument, so its answer depends on nothing but its inputs. It tests
// the limit again because it can also be called directly. An array that needs exactly the room
// there is passes.
std::expected<void, EngineError> check_array_size(std::uint64_t total, std::uint64_t maxarray, std::uint64_t room) {
  if (total > maxarray) return std::unexpected(too_many(total, maxarray));
  if (mul_sat(total, kArrayObjectBytes) > room) {
    // Shifting by 20 bits turns bytes into whole MB, rounded down in both figures.
    return std::unexpected(other("Not enough memory for the array of " + grouped(total) + " objects (about " +
                                 grouped(mul_sat(total, kArrayObjectBytes) >> 20) + " MB; " + grouped(room >> 20) +
                                 " MB free). Use fewer items or select fewer objects."));
  }
  return {};
}

// Stops at the largest value on overflow. A wrapped product could come out small and slip under a
// limit, while the saturated one still compares as too large.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<std::uint64_t>::max();
  return r;
}

// Arrays are associative unless the header holds an integer 0; no drawing, no variable or a value
// that is not an integer all mean yes.
bool associativity(const Session& s) {
  const Drawing* d = s.drawing();
  if (d == nullptr) return true;
  const doc::HVal* v = d->header->get("ARRAYASSOCIATIVITY");
  if (v == nullptr) return true;
  const auto n = v->as_i64();
  return !n || *n != 0;
}

Vec2 objects_centre(const Drawing& d, std::span<const Handle> handles) {
  geom::Bounds2 box;
  for (const Handle h : handles) {
    const doc::EntityRef e = d.entity(h);
    if (e) box = geom::Bounds2::union_(box, doc::extents::entity_bounds(d, *e, 0));
  }
  const Vec2 c = box.center();
  // When the joined box has no finite centre, the origin is used, so callers get a point they can
  // calculate with.
  return c.is_finite() ? c : Vec2{0, 0};
}

// [SECTION] Scripted forms

Run run_array(Session& s, const JsonValue& p) {
  // The type is matched without regard to case and may be shortened, and leaving it out means
  // rectangular. The same parameters then go on unchanged to the command found in the registry,
  // which does its own reading and checking.
  std::string type = "rectangular";
  if (const auto t = str_param(p, "type")) type = ascii_lowercase(*t);
  std::string_view id;
  if (type == "r" || type == "rect" || type == "rectangular") {
    id = "arrayrect";
  } else if (type == "po" || type == "polar") {
    id = "arraypolar";
  } else if (type == "pa" || type == "path") {
    id = "arraypath";
  } else {
    return std::unexpected(bad("array", "`type` must be \"rectangular\", \"polar\" or \"path\""));
  }
  const CommandSpec* row = s.registry.find(id);
  // A registry row that has no scripted form is reported like a command that does not exist.
  if (row == nullptr || row->run == nullptr) return std::unexpected(EngineError::unknown_command(std::string(id)));
  return row->run(s, p);
}

Run run_arrayrect(Session& s, const JsonValue& p) {
  using namespace create_impl;
  auto handles = targets(s, p);
  if (!handles) return std::unexpected(handles.error());
  const std::uint64_t rows = count_param(p, "rows", 3);
  const std::uint64_t cols = count_param(p, "cols", 4);
  const std::uint64_t levels = count_param(p, "levels", 1);
  // Checked on the full 64-bit counts, before u32_sat can make them smaller.
  if (auto ok = check_maxarray(s, cols, rows, levels, handles->size()); !ok) return std::unexpected(ok.error());
  doc::RectArray kind;
  kind.cols = u32_sat(cols);
  kind.rows = u32_sat(rows);
  kind.col_spacing = finite_or(p, "colSpacing", 1.0);
  kind.row_spacing = finite_or(p, "rowSpacing", 1.0);
  kind.axis_angle = finite_or(p, "axisAngle", 0.0) * kDegToRad;
  kind.row_elevation = finite_or(p, "rowElevation", 0.0);
  std::optional<Vec2> base;
  // A `base` that cannot be read as a point is treated like a missing one, and the centre of all
  // the objects together is used.
  if (const JsonValue* b = p.find("base")) base = point_value(*b);
  if (!base) {
    if (!s.has_document()) return std::unexpected(EngineError::no_document());
    base = objects_centre(*s.drawing(), *handles);
  }
  doc::ArrayParams record;
  // Stands in until a source block exists: associative() writes the real name, and plain() makes
  // no block at all.
  record.source = "*";
  record.levels = u32_sat(levels);
  // Without its own value the level spacing follows the row spacing given for this array, not a
  // fixed 1.
  record.level_spacing = finite_or(p, "levelSpacing", kind.row_spacing);
  record.kind = kind;
  const bool assoc = bool_or(p, "associative", associativity(s));
  return create(s, *handles, std::move(record), assoc, *base);
}

Run run_arraypolar(Session& s, const JsonValue& p) {
  using namespace create_impl;
  auto handles = targets(s, p);
  if (!handles) return std::unexpected(handles.error());
  auto center = point_req("arraypolar", p, "center");
  if (!center) return std::unexpected(center.error());
  const std::uint64_t items = count_param(p, "count", 6);
  const std::uint64_t rows = count_param(p, "rows", 1);
  const std::uint64_t levels = count_param(p, "levels", 1);
  if (auto ok = check_maxarray(s, items, rows, levels, handles->size()); !ok) return std::unexpected(ok.error());
  std::optional<Vec2> base;
  if (const JsonValue* b = p.find("base")) base = point_value(*b);
  if (!base) {
    // The default base is the centre of the first object only, unlike ARRAYRECT, which uses them
    // all. The polar centre itself serves when there is no object or its box has no finite centre.
    base = *center;
    const Drawing* d = s.drawing();
    if (d != nullptr && !handles->empty()) {
      if (const doc::EntityRef e = d->entity(handles->front())) {
        const Vec2 c = doc::extents::entity_bounds(*d, *e, 0).center();
        base = c.is_finite() ? c : *center;
      }
    }
  }
  doc::PolarArray kind;
  // The record keeps the centre relative to the base point: a centre at (10, 0) with base (13, 4)
  // is stored as (-3, -4).
  kind.center = *center - *base;
  kind.items = u32_sat(items);
  kind.rows = u32_sat(rows);
  kind.fill = finite_or(p, "angle", 360.0);
  const JsonValue* rot = p.find("rotate");
  // Only an explicit false turns rotation off; a missing or non-boolean value leaves it on.
  kind.rotate = rot == nullptr || rot->if_bool() == nullptr || *rot->if_bool();
  kind.row_spacing = finite_or(p, "rowSpacing", 1.0);
  kind.row_elevation = finite_or(p, "rowElevation", 0.0);
  doc::ArrayParams record;
  record.source = "*";
  record.levels = u32_sat(levels);
  record.level_spacing = finite_or(p, "levelSpacing", kind.row_spacing);
  record.kind = kind;
  const bool assoc = bool_or(p, "associative", associativity(s));
  return create(s, *handles, std::move(record), assoc, *base);
}

// [SECTION] Creating

Run create(Session& s, std::span<const Handle> handles, doc::ArrayParams record, bool associative, Vec2 base) {
  // The plain form adds copies beside the originals, while the associative form replaces the
  // originals with one reference.
  if (!associative) return create_impl::plain(s, handles, record, base);
  return create_impl::associative(s, handles, std::move(record), base);
}

std::vector<Mat3> item_mats(std::span<const doc::ArrayItem> items, Vec2 base) {
  std::vector<Mat3> out;
  for (const doc::ArrayItem& it : items) {
    // The first item is where the originals already stand. Higher levels differ in height, which a
    // 2D matrix cannot carry, so their copies would fall on those of level 0.
    if (it.level != 0 || (it.i == 0 && it.j == 0)) continue;
    const double c = std::cos(it.rotation);
    const double sn = std::sin(it.rotation);
    // Turns about the base point and then shifts by the item's offset. With base (1, 0), a quarter
    // turn and offset (5, 0) the last two values are 6 and -1, which takes the base point to (6,
    // 0), exactly base plus offset.
    out.push_back(Mat3{c, sn, -sn, c, base.x + it.offset.x - (c * base.x - sn * base.y),
                       base.y + it.offset.y - (sn * base.x + c * base.y)});
  }
  return out;
}

// Returns how many block references lie inside one another: 0 for plain objects, 1 for a reference
// to a block of lines, 2 for a reference to a block holding such a reference. Results are kept in
// `memory` under the upper-case block name, and the count does not go beyond kDepthCap.
unsigned nesting(const Drawing& d, std::span<const Entity> entities, std::unordered_map<std::string, unsigned>& memory,
                 unsigned depth) {
  unsigned deepest = 0;
  for (const Entity& e : entities) {
    const doc::Insert* ins = e.kind.get_if<doc::Insert>();
    if (ins == nullptr) continue;
    unsigned found = kDepthCap;
    if (depth < kDepthCap) {
      std::string key = ascii_uppercase(ins->block);
      if (const auto it = memory.find(key); it != memory.end()) {
        found = it->second;
      } else {
        // Entered at the cap first, so a block that contains itself ends there.
        memory.emplace(key, kDepthCap);
        // A reference to a block the drawing does not have is measured as if the block were empty
        // and counts 1.
        unsigned inner = 0;
        if (const auto& b = d.block(ins->block)) {
          std::vector<Entity> members;
          members.reserve(static_cast<std::size_t>(b->entities.size()));
          for (const auto& m : b->entities.iter()) {
            // Only references can add depth, so the other members are not copied.
            if (m->kind.get_if<doc::Insert>() != nullptr) members.push_back(*m);
          }
          inner = nesting(d, members, memory, depth + 1);
        }
        found = std::min(inner + 1, kDepthCap);
        // Looked up again by key, because the recursion may have added entries and an iterator
        // from before would no longer hold.
        memory[key] = found;
      }
    }
    deepest = std::max(deepest, found);
  }
  return deepest;
}

// Gives a block member the place and look it has through its reference: the matrix is applied,
// layer "0" becomes the reference's layer, and ByBlock colour, linetype and lineweight take the
// reference's values. Other properties stay the member's own.
Entity placed(const Entity& reference, const Entity& member, const Mat3& m) {
  Entity out = member;
  out.kind.transform(m);
  if (out.common.layer == "0") out.common.layer = reference.common.layer;
  if (out.common.color == doc::Color::by_block()) out.common.color = reference.common.color;
  if (ascii_iequals(out.common.linetype, "ByBlock")) out.common.linetype = reference.common.linetype;
  if (out.common.lineweight == doc::Lineweight::by_block()) out.common.lineweight = reference.common.lineweight;
  return out;
}

std::optional<std::vector<Entity>> explode_array(const Drawing& d, const Entity& e) {
  const auto record = d.array_params(e);
  // No result means the object is not an array with a holder block, which is different from an
  // empty list, the result for an array without items.
  if (!record) return std::nullopt;
  const doc::Insert* ins = e.kind.get_if<doc::Insert>();
  const auto& holder = d.block(ins->block);
  if (!holder) return std::nullopt;
  const Mat3 m = ins->transform(Vec2{holder->base.x, holder->base.y});
  const auto& source = d.block(record->source);
  std::vector<Entity> out;
  for (const auto& item : holder->entities.iter()) {
    Entity p = placed(e, *item, m);
    const doc::Insert* pi = p.kind.get_if<doc::Insert>();
    // Items that refer to the source block are opened down to its objects. Replaced items refer to
    // other blocks and stay block references, as do all items when the source block is missing.
    if (pi != nullptr && source && ascii_iequals(pi->block, record->source)) {
      const Mat3 m2 = pi->transform(Vec2{source->base.x, source->base.y});
      // The item `p` has already taken its properties from the array's reference, so a ByBlock
      // member inside a ByBlock item ends up with the array's own values.
      for (const auto& member : source->entities.iter()) out.push_back(placed(p, *member, m2));
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<doc::EntityKind> preview_copies(const Session& s, std::span<const Handle> handles,
                                            std::span<const Mat3> mats) {
  std::vector<doc::EntityKind> out;
  const Drawing* d = s.drawing();
  if (d == nullptr) return out;
  std::vector<doc::EntityKind> shapes;
  // The cap limits the shapes read here and also the total made below, so a large selection or a
  // large array cannot slow the preview down without bound.
  for (std::size_t k = 0; k < handles.size() && k < kMaxPreviewShapes; ++k) {
    if (const doc::EntityRef e = d->entity(handles[k])) shapes.push_back(e->kind);
  }
  if (shapes.empty()) return out;
  for (const Mat3& m : mats) {
    for (const doc::EntityKind& k : shapes) {
      // The cut may fall in the middle of an item, leaving its last shapes undrawn.
      if (out.size() >= kMaxPreviewShapes) return out;
      doc::EntityKind copy = k;
      copy.transform(m);
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace kavrel::commands::array
