// The scripted ARRAYEDIT and the operations its machine shares: reading the
// JSON parameters into a record, moving the base point, making a replacement
// block from objects, finding the item under a point and the centre of
// objects. The whole call is built on one working copy and committed at the
// end, so a refusal part-way leaves neither a new block nor a half-changed
// array.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/array/edit/edit.hpp"
#include "commands/modify/work.hpp"
#include "doc/extents.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::array::edit {

using doc::Drawing;
using doc::Handle;
using geom::Mat3;
using geom::Vec2;

namespace ops_impl {
namespace {

constexpr std::string_view kId = "arrayedit";
constexpr double kDegToRad = 0.017453292519943295;

// A JSON non-negative integer below 2^32.
std::optional<std::uint32_t> index_value(const JsonValue& v) {
  const JsonNumber* n = v.if_number();
  if (n == nullptr || !n->is_integer()) return std::nullopt;
  const auto u = n->as_u64();
  if (!u || *u > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*u);
}

// Three outcomes: an error for a bad value, an empty optional when the key is absent or null, or
// the number itself. Callers read the empty optional as "keep what the record has", so leaving a
// key out never resets a count. Zero is refused, because these values are counts of columns, rows,
// items and levels.
std::expected<std::optional<std::uint32_t>, EngineError> whole(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  if (v == nullptr || v->is_null()) return std::optional<std::uint32_t>();
  const auto n = index_value(*v);
  if (!n || *n < 1) return std::unexpected(bad(kId, "`" + std::string(key) + "` must be a whole number of at least 1"));
  return std::optional<std::uint32_t>(*n);
}

// A string is parsed as hex and a number is taken as the plain value, so "1F" and 31 name the same
// handle. A null, a fraction or any other type gives nothing, which the caller reports as a
// missing handle.
std::optional<Handle> handle_param(const JsonValue& p) {
  const JsonValue* v = p.find("handle");
  if (v == nullptr) return std::nullopt;
  if (const std::string* t = v->if_string()) return Handle::parse_hex(*t);
  const JsonNumber* n = v->if_number();
  if (n == nullptr || !n->is_integer()) return std::nullopt;
  const auto u = n->as_u64();
  if (!u) return std::nullopt;
  return Handle(*u);
}

}  // namespace
}  // namespace ops_impl

// Points and objects arrive in world coordinates, while the record and its blocks are kept in the
// array's own frame; this matrix carries one to the other. A placement that can't be inverted is
// refused here, so callers never work with a meaningless local point.
std::expected<Mat3, EngineError> inverse_placement(const ArrayOf& a) {
  const auto inv = a.placement().inverse();
  if (!inv) return std::unexpected(other(kScaleZero));
  return *inv;
}

// [SECTION] Parameters

std::expected<std::optional<double>, EngineError> num_param(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  if (v == nullptr || v->is_null()) return std::optional<double>();
  const auto x = v->if_number() != nullptr ? v->as_f64() : std::nullopt;
  if (!x || !std::isfinite(*x)) return std::unexpected(bad(ops_impl::kId, "`" + std::string(key) + "` must be a number"));
  return std::optional<double>(*x);
}

// Only the first number is mandatory. The second and third fall back to 0 when they are missing or
// are not valid indexes, so [4] reads as {4, 0, 0}. Anything after the third is ignored.
std::optional<Item> item_param(const JsonValue& v) {
  const JsonArray* a = v.if_array();
  if (a == nullptr || a->empty()) return std::nullopt;
  const auto i = ops_impl::index_value((*a)[0]);
  if (!i) return std::nullopt;
  Item out{*i, 0, 0};
  if (a->size() > 1) out[1] = ops_impl::index_value((*a)[1]).value_or(0);
  if (a->size() > 2) out[2] = ops_impl::index_value((*a)[2]).value_or(0);
  return out;
}

// Takes degrees of either sign. The first test is written negated so that NaN fails it too. The
// slack above 360 admits rounding noise, which the clamp then removes: 360.0000000005 comes back
// as exactly 360, while 361 is refused.
std::expected<double, EngineError> fill_angle(double x) {
  if (!(std::abs(x) >= 1e-9) || std::abs(x) > 360.000000001) return std::unexpected(other(kFillRange));
  return std::clamp(x, -360.0, 360.0);
}

// Turns the angle between neighbours into the total fill, in degrees, keeping the sign of `b`.
// Four items 30 apart span three gaps, so the fill is 90. Six items 60 apart close the circle (6 *
// 60 = 360), so the fill is a full 360 rather than 5 * 60 = 300. Six items 80 apart would span 400
// and are refused. With zero or one item the gap count is held at 1, so the fill is `b` itself and
// not zero.
std::expected<double, EngineError> fill_from_between(std::uint64_t items, double b) {
  if (!(std::abs(b) >= 1e-9)) return std::unexpected(other(kNonzeroAngle));
  const double n = static_cast<double>(items);
  const double fill = std::abs(std::abs(b) * n - 360) < 1e-9
                          ? std::copysign(360.0, b)
                          : b * static_cast<double>(std::max<std::uint64_t>(items == 0 ? 0 : items - 1, 1));
  if (std::abs(fill) > 360.000000001) return std::unexpected(other(kSpan360));
  return fill;
}

// Writes into `record` as it goes, so an error can leave it partly updated; pass a copy and drop
// it on failure. Keys that are absent leave their fields alone, and keys belonging to the other
// kind of array are not looked at. `inverse` must map world points to the array's frame.
std::expected<void, EngineError> apply_params(doc::ArrayParams& record, const JsonValue& p, const Mat3& inverse) {
  using ops_impl::whole;
  auto levels = whole(p, "levels");
  if (!levels) return std::unexpected(levels.error());
  if (*levels) record.levels = **levels;
  auto level_sp = num_param(p, "levelSpacing");
  if (!level_sp) return std::unexpected(level_sp.error());
  if (*level_sp) record.level_spacing = **level_sp;
  if (auto* r = std::get_if<doc::RectArray>(&record.kind)) {
    for (const auto& [key, field] : {std::pair{"cols", &r->cols}, std::pair{"rows", &r->rows}}) {
      auto n = whole(p, key);
      if (!n) return std::unexpected(n.error());
      if (*n) *field = **n;
    }
    const std::pair<const char*, double*> nums[] = {{"colSpacing", &r->col_spacing},
                                                    {"rowSpacing", &r->row_spacing},
                                                    {"axisAngle", &r->axis_angle},
                                                    {"rowElevation", &r->row_elevation}};
    for (const auto& [key, field] : nums) {
      auto x = num_param(p, key);
      if (!x) return std::unexpected(x.error());
      // The address comparison picks out the one angle among the lengths: it is given in degrees
      // but stored in radians, so 90 is stored as about 1.5708. The polar fill further down stays
      // in degrees.
      if (*x) *field = field == &r->axis_angle ? **x * ops_impl::kDegToRad : **x;
    }
    return {};
  }
  auto& k = std::get<doc::PolarArray>(record.kind);
  // The item count has to be stored before `angleBetween` is handled, since that step multiplies
  // by `k.items`. A call that gives both therefore uses the new count.
  for (const auto& [key, field] : {std::pair{"items", &k.items}, std::pair{"rows", &k.rows}}) {
    auto n = whole(p, key);
    if (!n) return std::unexpected(n.error());
    if (*n) *field = **n;
  }
  for (const auto& [key, field] : {std::pair{"rowSpacing", &k.row_spacing}, std::pair{"rowElevation", &k.row_elevation}}) {
    auto x = num_param(p, key);
    if (!x) return std::unexpected(x.error());
    if (*x) *field = **x;
  }
  auto a = num_param(p, "angle");
  if (!a) return std::unexpected(a.error());
  if (*a) {
    auto f = fill_angle(**a);
    if (!f) return std::unexpected(f.error());
    k.fill = *f;
  }
  // Comes after `angle`, so when both are given this one decides the fill. The other must still be
  // valid, as its error has already been returned by now.
  auto between = num_param(p, "angleBetween");
  if (!between) return std::unexpected(between.error());
  if (*between) {
    auto f = fill_from_between(k.items, **between);
    if (!f) return std::unexpected(f.error());
    k.fill = *f;
  }
  if (const JsonValue* rot = p.find("rotate"); rot != nullptr && rot->if_bool() != nullptr) k.rotate = *rot->if_bool();
  // The centre is given in world coordinates but kept in the array's frame, hence the inverse.
  if (const auto c = point_param(p, "center")) k.center = inverse.apply(*c);
  return {};
}

// [SECTION] Operations

std::expected<void, EngineError> rebase(Drawing& w, std::uint64_t maxarray, Handle h, Vec2 p) {
  // Moves the base point to the world point `p` by shifting three things by the same local amount:
  // the source block's base, the polar centre and the array's insertion point. Changing one
  // without the others would make the items jump.
  auto a = array_of(w, h);
  if (!a) return std::unexpected(a.error());
  auto inv = inverse_placement(*a);
  if (!inv) return std::unexpected(inv.error());
  const Vec2 local = inv->apply(p);
  if (!local.is_finite()) return std::unexpected(other("Requires a valid base point."));
  const auto& source = w.block(a->record.source);
  if (!source) return std::unexpected(other(kSourceMissing));
  // Works on a copy under a fresh name instead of editing the block in place, so anything else
  // that refers to the old source keeps its base point.
  doc::Block moved = *source;
  moved.name = w.anonymous_block_name("*U");
  moved.anonymous = true;
  moved.base.x += local.x;
  moved.base.y += local.y;
  doc::ArrayParams record = a->record;
  record.source = moved.name;
  // Taken before the move below, which empties `moved`; the order of evaluation inside the call
  // could not be relied on.
  const std::string name = moved.name;
  w.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(moved)));
  // The centre is measured from the base point, so it shifts the opposite way to stay where it is.
  // With a local move of (2, 1), a centre at (10, 0) becomes (8, -1).
  if (auto* k = std::get_if<doc::PolarArray>(&record.kind)) k->center = k->center - local;
  const Vec2 at = a->placement().apply(local);
  if (auto ok = rebuild(w, maxarray, h, std::move(record), at); !ok) return std::unexpected(ok.error());
  // A refused rebuild is thrown away with the copy; after a good one the
  // moved block is in use and the old source dropped when unused.
  return {};
}

// Builds an anonymous block from copies of the objects and returns its name; the originals stay in
// the drawing. Every refusal comes before the block is stored. The array itself and handles with
// no entity are skipped, and it fails if nothing remains.
std::expected<std::string, EngineError> block_from(Drawing& w, Handle h, std::span<const Handle> objects, Vec2 base) {
  auto a = array_of(w, h);
  if (!a) return std::unexpected(a.error());
  auto inv = inverse_placement(*a);
  if (!inv) return std::unexpected(inv.error());
  std::vector<doc::Entity> copies;
  for (const Handle o : objects) {
    if (o == h) continue;
    if (const doc::EntityRef e = w.entity(o)) copies.push_back(*e);
  }
  if (copies.empty()) return std::unexpected(other("Select objects other than the array."));
  // Both names matter: an object that refers to the array's own block or to its source would make
  // the new block contain itself once it is used as an item.
  const std::vector<std::string> own = {a->insert.block, a->record.source};
  for (const doc::Entity& c : copies) {
    if (refers_to(w, c, own)) return std::unexpected(other("An array's items can't contain the array itself."));
  }
  std::unordered_map<std::string, unsigned> memory;
  if (nesting(w, copies, memory, 0) > kMaxNesting) {
    return std::unexpected(other("The objects nest block references too deeply (more than " +
                                 std::to_string(kNestingShown) + " levels)."));
  }
  // Checked for the whole batch up front, which is what allows the loop below to dereference
  // `take_handle` without testing it.
  if (!modify::work::handles_left(w, copies.size())) return std::unexpected(other(modify::work::kNoHandleLeft));
  doc::Block block = doc::Block::named(w.anonymous_block_name("*U"));
  const Vec2 b = inv->apply(base);
  block.base = {b.x, b.y, 0};
  for (doc::Entity& c : copies) {
    c.handle = *w.take_handle();
    // Copies are taken into the array's frame, because the array's placement is applied again when
    // the items are drawn. Without this, a scaled or rotated array would scale or rotate them
    // twice.
    c.kind.transform(*inv);
    block.entities.push(std::move(c));
  }
  const std::string name = block.name;
  w.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(block)));
  return name;
}

// Tests each item's world-aligned bounding box, grown by `tolerance`, and returns the hit whose
// centre is nearest to `p`. The box is not the exact outline, so a point beside a rotated shape
// can still count as a hit. An unreadable array or a missing block gives no item at all.
std::optional<Item> item_at(const Drawing& d, Handle h, Vec2 p, double tolerance) {
  auto a = array_of(d, h);
  if (!a) return std::nullopt;
  const auto items = a->record.items();
  if (!items) return std::nullopt;
  std::map<Item, const std::string*> replaced;
  // If an item is listed more than once, the last entry wins.
  for (const doc::ReplacedItem& r : a->record.replaced) replaced[Item{r.i, r.j, r.level}] = &r.block;
  struct BlockBox {
    geom::Bounds2 box;
    Vec2 base;
  };
  // Bounds are kept per block name, since many items usually share one source and measuring its
  // entities for each item would be wasted work.
  std::map<std::string, BlockBox, std::less<>> boxes;
  doc::extents::BlockCache cache;
  const Mat3 m = a->placement();
  std::optional<Item> best;
  double best_dist = 0;
  for (const doc::ArrayItem& it : *items) {
    const Item key{it.i, it.j, it.level};
    const auto rep = replaced.empty() ? replaced.end() : replaced.find(key);
    const std::string& name = rep != replaced.end() ? *rep->second : a->record.source;
    auto found = boxes.find(name);
    if (found == boxes.end()) {
      const auto& b = d.block(name);
      if (!b) return std::nullopt;
      geom::Bounds2 box;
      for (const auto& e : b->entities.iter()) box = geom::Bounds2::union_(box, doc::extents::bounds_in(d, *e, 1, cache));
      found = boxes.emplace(name, BlockBox{box, Vec2{b->base.x, b->base.y}}).first;
    }
    const BlockBox& bb = found->second;
    // A block with nothing to measure has no box and can't be picked.
    if (!bb.box.is_valid()) continue;
    const double c = std::cos(it.rotation);
    const double sn = std::sin(it.rotation);
    // Rotates about the block's base point and then puts that point on the item's offset. For a
    // quarter turn with base (1, 0) and offset (5, 0), the translation is (5, -1), and the base
    // lands on (5, 0) as it should.
    const Mat3 local{c, sn, -sn, c, it.offset.x - (c * bb.base.x - sn * bb.base.y),
                     it.offset.y - (sn * bb.base.x + c * bb.base.y)};
    const Mat3 t = m.then_before(local);
    geom::Bounds2 world;
    // All four corners are needed: after a rotation, the images of min and max alone no longer
    // bound the box.
    for (const Vec2 corner : {bb.box.min, Vec2{bb.box.max.x, bb.box.min.y}, bb.box.max, Vec2{bb.box.min.x, bb.box.max.y}}) {
      world.extend(t.apply(corner));
    }
    if (!world.is_valid()) continue;
    const geom::Bounds2 grown = world.grown(tolerance);
    if (p.x < grown.min.x || p.x > grown.max.x || p.y < grown.min.y || p.y > grown.max.y) continue;
    const Vec2 centre = world.center();
    const double dist = std::hypot(p.x - centre.x, p.y - centre.y);
    // The small margin keeps the earlier item when two centres are equally far away, so rounding
    // noise doesn't decide between them.
    if (!best || dist < best_dist - 1e-12) {
      best = key;
      best_dist = dist;
    }
  }
  return best;
}

Vec2 centroid(const Drawing& d, std::span<const Handle> handles) { return objects_centre(d, handles); }

// [SECTION] The scripted ARRAYEDIT

Run run_arrayedit(Session& s, const JsonValue& p) {
  using ops_impl::kId;
  const auto h = ops_impl::handle_param(p);
  if (!h) return std::unexpected(bad(kId, "`handle` (the array) is required"));
  if (auto ok = refuse_while_editing(s); !ok) return std::unexpected(ok.error());
  const std::uint64_t limit = s.settings.maxarray;
  // Each step below edits this copy and reads the array from it again, because the step before may
  // have changed the record. The order is reset, replace, base, parameters, then opening the
  // source.
  Drawing w = *s.drawing();
  bool changed = false;
  auto first = array_of(w, *h);
  if (!first) return std::unexpected(first.error());
  auto inv = inverse_placement(*first);
  if (!inv) return std::unexpected(inv.error());

  // Runs before `replace`, so one call can clear the old replacements and set new ones. Only a
  // literal true counts.
  if (const JsonValue* reset = p.find("reset"); reset != nullptr && reset->if_bool() != nullptr && *reset->if_bool()) {
    auto a = array_of(w, *h);
    if (!a) return std::unexpected(a.error());
    a->record.replaced.clear();
    if (auto ok = rebuild(w, limit, *h, std::move(a->record), std::nullopt); !ok) return std::unexpected(ok.error());
    changed = true;
  }

  if (const JsonValue* rep = p.find("replace"); rep != nullptr && !rep->is_null()) {
    auto objects = targets(s, *rep);
    if (!objects) return std::unexpected(objects.error());
    const auto base = point_param(*rep, "base").value_or(centroid(w, *objects));
    auto name = block_from(w, *h, *objects, base);
    if (!name) return std::unexpected(name.error());
    auto a = array_of(w, *h);
    if (!a) return std::unexpected(a.error());
    const JsonValue* items = rep->find("items");
    if (items != nullptr && items->if_string() != nullptr && ascii_iequals(*items->if_string(), "source")) {
      // Changes the shared source, so items with a replacement of their own keep it.
      a->record.source = *name;
    } else if (items != nullptr && items->if_array() != nullptr) {
      const JsonArray& list = *items->if_array();
      const std::size_t n = std::min<std::size_t>(list.size(), doc::ArrayParams::kMaxItems);
      for (std::size_t k = 0; k < n; ++k) {
        const auto item = item_param(list[k]);
        if (!item) return std::unexpected(bad(kId, "`replace.items` holds [i, j, level] item numbers"));
        a->record.replaced.push_back(doc::ReplacedItem{(*item)[0], (*item)[1], (*item)[2], *name});
      }
    } else {
      return std::unexpected(bad(kId, "`replace.items` must be a list of [i, j, level] or \"source\""));
    }
    if (auto ok = rebuild(w, limit, *h, std::move(a->record), std::nullopt); !ok) return std::unexpected(ok.error());
    // A replacement that no item took would be left orphaned.
    const std::string made[] = {*name};
    drop_unused(w, made);
    changed = true;
  }

  if (const auto base = point_param(p, "base")) {
    if (auto ok = rebase(w, limit, *h, *base); !ok) return std::unexpected(ok.error());
    changed = true;
  }

  {
    auto a = array_of(w, *h);
    if (!a) return std::unexpected(a.error());
    doc::ArrayParams copy = a->record;
    if (auto ok = apply_params(copy, p, *inv); !ok) return std::unexpected(ok.error());
    // Parameters that repeat the current values cause no rebuild and don't mark the drawing as
    // changed.
    if (!(copy == a->record)) {
      if (auto ok = rebuild(w, limit, *h, std::move(copy), std::nullopt); !ok) return std::unexpected(ok.error());
      changed = true;
    }
  }

  JsonObject out{{"handle", JsonValue(h->hex())}};
  const JsonValue* src = p.find("source");
  if (src == nullptr || src->is_null()) {
    // A call that altered nothing still returns the handle but commits nothing.
    if (changed) {
      if (auto ok = commit_copy(s, std::move(w)); !ok) return std::unexpected(ok.error());
    }
    return JsonValue(std::move(out));
  }
  Item item{0, 0, 0};
  if (const JsonValue* it = src->find("item")) {
    const auto read = item_param(*it);
    if (!read) return std::unexpected(bad(kId, "`source.item` is [i, j, level]"));
    item = *read;
  }
  auto placed = open_source_in(w, *h, item);
  if (!placed) return std::unexpected(placed.error());
  if (auto ok = commit_copy(s, std::move(w)); !ok) return std::unexpected(ok.error());
  // Has to follow the commit: the placed objects were made in the working copy, and the session's
  // drawing gets them only then.
  s.set_selection(*placed);
  s.echo("Edit the source objects, then enter ARRAYCLOSE to save or discard the changes.");
  JsonArray hexes;
  for (const Handle ph : *placed) hexes.emplace_back(ph.hex());
  out.set("source", JsonValue(std::move(hexes)));
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::array::edit
