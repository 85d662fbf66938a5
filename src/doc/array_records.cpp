// Associative array records: validity, item placement, item inserts,
// re-synchronisation and the JSON form.
#include "doc/array_records.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/store.hpp"
#include "doc/text.hpp"
#include "geom/vec_json.hpp"

namespace kavrel::doc {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;

// Clamps to the largest 64-bit value instead of wrapping, since a wrapped product could look like
// a small, acceptable item count.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<std::uint64_t>::max();
  return r;
}

bool all_finite(std::initializer_list<double> xs) noexcept {
  for (double x : xs) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// The replaced entry deciding each item: the last one listed for its
// (i, j, level). A hash map keeps large arrays linear.
struct ItemKey {
  std::uint32_t i, j, level;
  bool operator==(const ItemKey&) const = default;
};
struct ItemKeyHash {
  std::size_t operator()(const ItemKey& k) const noexcept {
    // The multiplication is done before the exclusive or, so each index enters at a different
    // stage and (1, 0, 0) does not hash like (0, 1, 0). The final shift folds high bits into the
    // low ones.
    std::uint64_t h = k.i;
    h = h * 0x9E3779B97F4A7C15ull ^ k.j;
    h = h * 0x9E3779B97F4A7C15ull ^ k.level;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};
using ReplacedIndex = std::unordered_map<ItemKey, std::size_t, ItemKeyHash>;

// Stores positions in the list rather than block names, so that sync_names can write a new name
// back to the very entry that decides an item.
ReplacedIndex index_replaced(const std::vector<ReplacedItem>& replaced) {
  ReplacedIndex index;
  index.reserve(replaced.size());
  for (std::size_t n = 0; n < replaced.size(); ++n) {
    const ReplacedItem& r = replaced[n];
    index.insert_or_assign(ItemKey{r.i, r.j, r.level}, n);  // later entries win
  }
  return index;
}

// Null means the item uses the array's source block. A pointer returned here points into the
// index, so it must not outlive it.
const std::size_t* find_replaced(const ReplacedIndex& index, const ArrayItem& item) {
  if (index.empty()) return nullptr;
  const auto it = index.find(ItemKey{item.i, item.j, item.level});
  return it == index.end() ? nullptr : &it->second;
}

}  // namespace

// [SECTION] Validity and placement

std::uint64_t ArrayParams::item_count() const noexcept {
  // Both products saturate: 100000 columns by 100000 rows by 4000000000 levels would be 4e19, past
  // 64 bits, and yields the maximum instead. A zero factor still gives 0, which is why is_valid
  // checks the counts before it relies on this number.
  const std::uint64_t per_row =
      std::visit([](const auto& k) -> std::uint64_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(k)>, RectArray>) {
          return mul_sat(k.cols, k.rows);
        } else {
          return mul_sat(k.items, k.rows);
        }
      }, kind);
  return mul_sat(per_row, levels);
}

// The gate for placement: items refuses to run unless this holds, and so do item_entities and
// sync_names through it. It also bounds the memory they reserve.
bool ArrayParams::is_valid() const noexcept {
  if (levels < 1) return false;
  if (const auto* r = std::get_if<RectArray>(&kind)) {
    if (r->cols < 1 || r->rows < 1) return false;
    if (!all_finite({r->col_spacing, r->row_spacing, r->axis_angle, r->row_elevation})) return false;
  } else {
    const auto& p = std::get<PolarArray>(kind);
    if (p.items < 1 || p.rows < 1) return false;
    if (!all_finite({p.center.x, p.center.y, p.fill, p.row_spacing, p.row_elevation})) return false;
  }
  // Three 32-bit factors cannot overflow 64 bits past the saturation point
  // without exceeding the bound, so the saturated count decides.
  if (item_count() > kMaxItems) return false;
  // A name made only of white space is refused; the stored name itself is not trimmed.
  if (trim_white_space(source).empty()) return false;
  if (!std::isfinite(level_spacing)) return false;
  // Only the length of the list is limited. An entry whose indices match no item is accepted and
  // simply never looked up.
  return replaced.size() <= kMaxItems;
}

// The order of the result is a contract: levels outermost, then rows or rings, then columns or
// items around the ring. item_entities hands out handles in this order, and sync_names matches a
// block's inserts to items by position alone, so changing the loops would pair names with the
// wrong items.
std::optional<std::vector<ArrayItem>> ArrayParams::items() const {
  if (!is_valid()) return std::nullopt;
  std::vector<ArrayItem> out;
  out.reserve(item_count());
  if (const auto* r = std::get_if<RectArray>(&kind)) {
    // The axis angle is in radians, unlike the polar fill, which is converted from degrees below.
    const double c = std::cos(r->axis_angle);
    const double s = std::sin(r->axis_angle);
    for (std::uint32_t L = 0; L < levels; ++L) {
      for (std::uint32_t row = 0; row < r->rows; ++row) {
        for (std::uint32_t k = 0; k < r->cols; ++k) {
          const double dk = k;
          const double dr = row;
          // Columns advance along the axis direction (c, s) and rows along its left normal (-s,
          // c). With the axis at a quarter turn, column spacing 10 and row spacing 5, column 1
          // lands at (0, 10) and row 1 at (-5, 0).
          const double x = c * r->col_spacing * dk - s * r->row_spacing * dr;
          const double y = s * r->col_spacing * dk + c * r->row_spacing * dr;
          const double z = level_spacing * L + r->row_elevation * dr;
          out.push_back(ArrayItem{{x, y, z}, 0.0, k, row, L});
        }
      }
    }
    return out;
  }
  const auto& p = std::get<PolarArray>(kind);
  const double f = p.fill * kDegToRad;
  // A full turn either way leaves no item on top of the first; a partial fill
  // puts the last item exactly at the fill angle.
  const double step = std::abs(std::abs(f) - kTwoPi) < 1e-9
                          ? f / static_cast<double>(p.items)
                          : f / static_cast<double>(std::max<std::uint32_t>(p.items - 1, 1));
  const double cx = p.center.x;
  const double cy = p.center.y;
  const double d = std::hypot(cx, cy);
  // Offsets are measured from the first item, which sits at the origin, so this is the unit
  // direction from the centre to that item. When the centre coincides with the origin there is no
  // such direction, and the x axis is used.
  const geom::Vec2 u = d > 1e-9 ? geom::Vec2{-cx / d, -cy / d} : geom::Vec2{1, 0};
  for (std::uint32_t L = 0; L < levels; ++L) {
    for (std::uint32_t ring = 0; ring < p.rows; ++ring) {
      const double dr = ring;
      // (w, v) is the ring's starting arm from the centre, lengthened by the row spacing for each
      // ring; the inner loop turns it about the centre. With the centre at (-10, 0) and row
      // spacing 5, ring 1 starts at (5, 0), and its item a quarter turn on is at (-10, 15).
      const double w = -cx + u.x * p.row_spacing * dr;
      const double v = -cy + u.y * p.row_spacing * dr;
      const double z = level_spacing * L + p.row_elevation * dr;
      for (std::uint32_t k = 0; k < p.items; ++k) {
        const double a = step * k;
        const double ca = std::cos(a);
        const double sa = std::sin(a);
        const double x = cx + w * ca - v * sa;
        const double y = cy + w * sa + v * ca;
        // Without the rotate flag an item still travels round the centre but keeps its original
        // orientation.
        out.push_back(ArrayItem{{x, y, z}, p.rotate ? a : 0.0, k, ring, L});
      }
    }
  }
  return out;
}

// [SECTION] Item inserts

std::optional<std::vector<Entity>> ArrayParams::item_entities(std::uint64_t& handseed) const {
  auto placed = items();
  if (!placed) return std::nullopt;
  // Handle 0 is never an object's; the largest value is the exhausted seed.
  std::uint64_t seed = handseed == 0 ? 1 : handseed;
  // Checked before any handle is given out, so the increments below cannot wrap. With the seed two
  // below the maximum, two items fit and leave the seed at the maximum; three are refused.
  if (placed->size() > std::numeric_limits<std::uint64_t>::max() - seed) return std::nullopt;

  // Layer 0 and the ByBlock properties let the items take their appearance from the insert that
  // displays the array, by the usual drawing convention.
  Common common;
  common.layer = "0";
  common.color = Color::by_block();
  common.linetype = "ByBlock";
  common.lineweight = Lineweight::by_block();

  const ReplacedIndex index = index_replaced(replaced);
  std::vector<Entity> out;
  out.reserve(placed->size());
  for (const ArrayItem& item : *placed) {
    Insert ins;
    const std::size_t* hit = find_replaced(index, item);
    ins.block = hit ? replaced[*hit].block : source;
    ins.insert = item.offset;
    ins.rotation = item.rotation;
    out.push_back(Entity{EntityKind(std::move(ins)), common, Handle(seed++)});
  }
  handseed = seed;
  return out;
}

// The reverse of item_entities: takes block names back from the inserts into source and replaced.
// Positions are not compared, only names are read. On any false return the record is unchanged.
bool ArrayParams::sync_names(const EntityStore& block_entities) {
  const std::uint64_t n = item_count();
  // Comparing the counts first avoids building the placement for a block that cannot match, and
  // keeps the running index below inside the placed list.
  if (block_entities.size() != n) return false;
  const auto placed = items();
  if (!placed) return false;

  // Names are collected in a copy because a later insert may still make the whole call fail.
  std::vector<ReplacedItem> new_replaced = replaced;
  const ReplacedIndex index = index_replaced(replaced);
  const std::string* first_source = nullptr;
  std::size_t k = 0;
  for (const EntityRef& e : block_entities.iter()) {
    const Insert* ins = e->kind.get_if<Insert>();
    if (ins == nullptr) return false;
    const ArrayItem& item = (*placed)[k++];
    if (const std::size_t* hit = find_replaced(index, item)) {
      new_replaced[*hit].block = ins->block;
      continue;
    }
    // Items without a replaced entry must all name one block, ignoring ASCII case, and the first
    // spelling is kept: "Door" then "DOOR" gives "Door", while "Door" then "Window" fails.
    if (first_source == nullptr) {
      first_source = &ins->block;
    } else if (!ascii_iequals(ins->block, *first_source)) {
      return false;
    }
  }
  replaced = std::move(new_replaced);
  // When every item is covered by a replaced entry, nothing tells what the source is now, so the
  // old name stays.
  if (first_source != nullptr) source = *first_source;
  return true;
}

// [SECTION] JSON

namespace {

void write_kind(JsonWriter& w, const ArrayKind& kind) {
  w.begin_object();
  if (const auto* r = std::get_if<RectArray>(&kind)) {
    w.field("type", "rect");
    w.field("cols", r->cols);
    w.field("rows", r->rows);
    w.field("colSpacing", r->col_spacing);
    w.field("rowSpacing", r->row_spacing);
    w.field("axisAngle", r->axis_angle);
    w.field("rowElevation", r->row_elevation);
  } else {
    const auto& p = std::get<PolarArray>(kind);
    w.field("type", "polar");
    w.key("center");
    geom::write_json(w, p.center);
    w.field("items", p.items);
    w.field("fill", p.fill);
    w.field("rotate", p.rotate);
    w.field("rows", p.rows);
    w.field("rowSpacing", p.row_spacing);
    w.field("rowElevation", p.row_elevation);
  }
  w.end_object();
}

constexpr std::string_view kKindTypes[] = {"rect", "polar"};
constexpr std::string_view kKindExpected = "internally tagged enum ArrayKind";

// The layout's fields once its type is known, from a held object or array.
JsonResult<ArrayKind> read_layout(std::string_view type, const JsonValue& held) {
  // The type has passed read_type_name by now, so whatever is not "rect" is "polar". A further
  // layout needs its own branch here as well as in the name check.
  if (type == "rect") {
    RectArray a;
    constexpr auto kDef = JsonPresence::Default;
    // An array form has no key names, so the order of this table decides which value goes to which
    // field.
    const JsonField fields[] = {json_field("cols", a.cols),
                                json_field("rows", a.rows),
                                json_field("colSpacing", a.col_spacing),
                                json_field("rowSpacing", a.row_spacing),
                                json_field("axisAngle", a.axis_angle, kDef),
                                json_field("rowElevation", a.row_elevation, kDef)};
    auto ok = read_json_value(held, [&](JsonReader& r) { return read_struct(r, "RectArray", fields); });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return ArrayKind(a);
  }
  PolarArray a;
  constexpr auto kDef = JsonPresence::Default;
  const JsonField fields[] = {json_field("center", a.center),
                              json_field("items", a.items),
                              json_field("fill", a.fill),
                              json_field("rotate", a.rotate),
                              json_field("rows", a.rows, kDef),
                              json_field("rowSpacing", a.row_spacing, kDef),
                              json_field("rowElevation", a.row_elevation, kDef)};
  auto ok = read_json_value(held, [&](JsonReader& r) { return read_struct(r, "PolarArray", fields); });
  if (!ok) return std::unexpected(std::move(ok.error()));
  return ArrayKind(a);
}

// These lists must agree with the field tables in read_layout. read_kind drops keys not found here
// before the layout is read, so a field added only there would never arrive from an object.
bool known_layout_key(std::string_view type, std::string_view key) {
  static constexpr std::string_view rect[] = {"cols", "rows", "colSpacing", "rowSpacing", "axisAngle",
                                              "rowElevation"};
  static constexpr std::string_view polar[] = {"center", "items", "fill", "rotate", "rows", "rowSpacing",
                                               "rowElevation"};
  const auto& keys = type == "rect" ? std::span<const std::string_view>(rect) : std::span<const std::string_view>(polar);
  for (std::string_view k : keys) {
    if (k == key) return true;
  }
  return false;
}

JsonResult<std::string> read_type_name(JsonReader& r) {
  auto s = r.read_string("variant identifier");
  if (!s) return std::unexpected(std::move(s.error()));
  if (*s != "rect" && *s != "polar") return std::unexpected(r.unknown_variant(*s, kKindTypes));
  return s;
}

// The tag may stand anywhere among the layout's keys, so the other members
// are held (in order, repeats kept) until the tag says how to read them.
JsonResult<ArrayKind> read_kind(JsonReader& r) {
  auto shape = r.begin_record(kKindExpected);
  if (!shape) return std::unexpected(std::move(shape.error()));
  // In the array form the type comes first and the remaining elements are the layout's values,
  // gathered so that read_layout can treat both forms alike.
  if (*shape == JsonKind::Array) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(r.invalid_length(0, kKindExpected));
    auto type = read_type_name(r);
    if (!type) return std::unexpected(std::move(type.error()));
    JsonArray rest;
    for (;;) {
      more = r.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      auto v = r.read_value();
      if (!v) return std::unexpected(std::move(v.error()));
      rest.push_back(std::move(*v));
    }
    auto kind = read_layout(*type, JsonValue(std::move(rest)));
    // The layout is read from the held value by a reader of its own, so its error is raised again
    // through r, the reader of the actual input.
    if (!kind) return std::unexpected(r.error(std::move(kind.error())));
    if (auto e = r.end_array(); !e) return std::unexpected(std::move(e.error()));
    return kind;
  }
  std::optional<std::string> type;
  std::vector<JsonMember> held;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    if (**key == "type") {
      if (type) return std::unexpected(r.duplicate_field("type"));
      auto t = read_type_name(r);
      if (!t) return std::unexpected(std::move(t.error()));
      type = std::move(*t);
      continue;
    }
    auto v = r.read_value();
    if (!v) return std::unexpected(std::move(v.error()));
    held.push_back(JsonMember{std::move(**key), std::move(*v)});
  }
  // Nothing held can be interpreted without the type, so this comes before the held members are
  // examined.
  if (!type) return std::unexpected(r.missing_field("type"));
  std::vector<JsonMember> members;
  members.reserve(held.size());
  for (JsonMember& m : held) {
    // Keys foreign to the chosen layout are ignored, even when repeated: "cols" in a polar object
    // does no harm. A repeated key of the layout is an error. Since repeats are refused, the inner
    // scan covers at most seven members.
    if (!known_layout_key(*type, m.key)) continue;
    for (const JsonMember& seen : members) {
      if (seen.key == m.key) return std::unexpected(r.duplicate_field(m.key));
    }
    members.push_back(std::move(m));
  }
  auto kind = read_layout(*type, JsonValue(JsonObject::from_members(std::move(members))));
  if (!kind) return std::unexpected(r.error(std::move(kind.error())));
  if (auto e = r.end_object(); !e) return std::unexpected(std::move(e.error()));
  return kind;
}

JsonResult<ReplacedItem> read_replaced_item(JsonReader& r) {
  ReplacedItem item;
  const JsonField fields[] = {json_field("i", item.i), json_field("j", item.j),
                              json_field("level", item.level, JsonPresence::Default),
                              json_field("block", item.block)};
  if (auto ok = read_struct(r, "ReplacedItem", fields); !ok) return std::unexpected(std::move(ok.error()));
  return item;
}

JsonResult<void> read_replaced_list(JsonReader& r, std::vector<ReplacedItem>& out) {
  if (auto b = r.begin_array("a sequence"); !b) return b;
  // The list is built aside and moved out only after the closing bracket was read, so a failure
  // leaves the caller's list as it was.
  std::vector<ReplacedItem> list;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto item = read_replaced_item(r);
    if (!item) return std::unexpected(std::move(item.error()));
    list.push_back(std::move(*item));
  }
  if (auto e = r.end_array(); !e) return e;
  out = std::move(list);
  return {};
}

}  // namespace

void write_json(JsonWriter& w, const ArrayParams& p) {
  w.begin_object();
  w.field("source", p.source);
  w.key("kind");
  write_kind(w, p.kind);
  w.field("levels", p.levels);
  w.field("levelSpacing", p.level_spacing);
  // An empty list is left out, which read_array_params accepts because it treats the key as
  // optional.
  if (!p.replaced.empty()) {
    w.key("replaced");
    w.begin_array();
    for (const ReplacedItem& item : p.replaced) {
      w.begin_object();
      w.field("i", item.i);
      w.field("j", item.j);
      w.field("level", item.level);
      w.field("block", item.block);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
}

std::string to_json_text(const ArrayParams& p) {
  std::string out;
  JsonWriter w(out);
  write_json(w, p);
  return out;
}

// Checks form and types only. Ranges such as at least one level are left to is_valid, so a record
// that reads well can still yield no items.
JsonResult<ArrayParams> read_array_params(JsonReader& r) {
  ArrayParams p;
  const JsonField fields[] = {
      json_field("source", p.source),
      JsonField{"kind", JsonPresence::Required,
                [&p](JsonReader& fr) -> JsonResult<void> {
                  auto k = read_kind(fr);
                  if (!k) return std::unexpected(std::move(k.error()));
                  p.kind = std::move(*k);
                  return {};
                }},
      json_field("levels", p.levels, JsonPresence::Default),
      json_field("levelSpacing", p.level_spacing, JsonPresence::Default),
      JsonField{"replaced", JsonPresence::Default,
                [&p](JsonReader& fr) { return read_replaced_list(fr, p.replaced); }},
  };
  if (auto ok = read_struct(r, "ArrayParams", fields); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

}  // namespace kavrel::doc
