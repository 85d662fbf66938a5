// The Builder's drawing operations and the per-build lookups.
//
// [SECTION] Display list
// [SECTION] Lookups
// [SECTION] Context
// [SECTION] Builder
// [SECTION] Reach
#include "render/builder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/memory.hpp"
#include "base/saturate.hpp"
#include "doc/drawing.hpp"
#include "doc/ocs.hpp"
#include "doc/shapes.hpp"
#include "geom/flattening.hpp"
#include "render/blocks.hpp"
#include "render/dispatch.hpp"
#include "render/fill.hpp"
#include "render/linetype.hpp"
#include "render/lookups.hpp"
#include "render/plotstyle.hpp"
#include "render/room.hpp"
#include "render/text.hpp"

namespace kavrel::render {

// [SECTION] Display list

namespace {

// Where a glyph use puts its mesh's corners, handed to `f` in order: the
// arithmetic a list of plain triangles did when it stored them, in the same
// order of operations, so every reader of a list sees those very bits.
inline Vec2 glyph_corner(const GlyphUse& use, const Mat3& m, Vec2 q) noexcept {
  return m.apply(use.origin + use.x_axis * q.x + use.y_axis * q.y);
}

void place_glyph(const GlyphUse& use, const Mat3& m, std::span<const Vec2> mesh, std::vector<Vec2>& out) {
  out.resize(mesh.size());
  Vec2* to = out.data();
  for (const Vec2 q : mesh) *to++ = glyph_corner(use, m, q);
}

void take_min_max(Bounds2& box, Vec2 c) noexcept {
  box.min.x = c.x < box.min.x ? c.x : box.min.x;
  box.min.y = c.y < box.min.y ? c.y : box.min.y;
  box.max.x = c.x > box.max.x ? c.x : box.max.x;
  box.max.y = c.y > box.max.y ? c.y : box.max.y;
}

// The box extend_finite() of each corner in turn would make of `box`, when
// every corner is finite. Two boxes, of the even and the odd corners, are
// taken at once and then joined: among finite numbers only zeros of either
// sign compare equal with other bits, so a joined box with a zero in it is
// taken again corner by corner.
std::optional<Bounds2> glyph_box(const GlyphUse& use, const Mat3& m, std::span<const Vec2> mesh, Bounds2 box) {
  Bounds2 even = box, odd;
  double nan = 0;  // stays zero while every corner is finite
  std::size_t i = 0;
  for (; i + 1 < mesh.size(); i += 2) {
    const Vec2 a = glyph_corner(use, m, mesh[i]), b = glyph_corner(use, m, mesh[i + 1]);
    nan += (a.x * 0 + a.y * 0) + (b.x * 0 + b.y * 0);
    take_min_max(even, a);
    take_min_max(odd, b);
  }
  for (; i < mesh.size(); ++i) {
    const Vec2 a = glyph_corner(use, m, mesh[i]);
    nan += a.x * 0 + a.y * 0;
    take_min_max(even, a);
  }
  if (nan != 0 || std::isnan(nan)) return std::nullopt;
  if (odd.is_valid()) {
    take_min_max(even, odd.min);
    take_min_max(even, odd.max);
  }
  if (even.min.x != 0 && even.min.y != 0 && even.max.x != 0 && even.max.y != 0) return even;
  for (const Vec2 q : mesh) take_min_max(box, glyph_corner(use, m, q));
  return box;
}

// Whether the rim's corners alone give the box (and the finite check) that
// all of the mesh's corners placed by `use` through `m` give, to the bit.
// A corner's two steps (origin plus the axes times it, then the transform)
// each round three times at most, so a coordinate is off its exact value by
// less than 2e-15 of the sum of the magnitudes taking part (and the least
// number above zero wherever a step falls below the normal numbers). The
// exact coordinates are affine in the corner: a corner `rim_depth` inside
// the rim's hull lies that far times the row's stretch inside the rim's
// extreme, and when that is more than twice the rounding it comes out
// strictly inside, so it is neither the extreme nor a zero of the other
// sign tied with it. Sums below 1e300 also keep every corner finite.
bool rim_decides(const GlyphMesh& mesh, const GlyphUse& use, const Mat3& m) noexcept {
  if (mesh.rim.empty()) return false;
  const double r = mesh.reach;
  const double px = std::fabs(use.origin.x) + (std::fabs(use.x_axis.x) + std::fabs(use.y_axis.x)) * r;
  const double py = std::fabs(use.origin.y) + (std::fabs(use.x_axis.y) + std::fabs(use.y_axis.y)) * r;
  const double sx = std::fabs(m.a) * px + std::fabs(m.c) * py + std::fabs(m.tx);
  const double sy = std::fabs(m.b) * px + std::fabs(m.d) * py + std::fabs(m.ty);
  constexpr double kLarge = 1e300, kLeast = 1e-300;
  if (!(sx < kLarge && sy < kLarge)) return false;  // and not NaN
  // A lower bound of the stretch of one row of the placement's linear part
  // (a corner's x or y against the corner): its larger entry, less its own
  // rounding.
  const auto stretch = [&](double p, double q) {
    const double ux = p * use.x_axis.x, uy = q * use.x_axis.y, vx = p * use.y_axis.x, vy = q * use.y_axis.y;
    const double u = std::fabs(ux + uy) - (1e-15 * (std::fabs(ux) + std::fabs(uy)) + kLeast);
    const double v = std::fabs(vx + vy) - (1e-15 * (std::fabs(vx) + std::fabs(vy)) + kLeast);
    return std::max(u, v);
  };
  const double ex = 2e-15 * sx + kLeast, ey = 2e-15 * sy + kLeast;
  // Twice the rounding on each side, and twice again for this arithmetic.
  return mesh.rim_depth * stretch(m.a, m.c) > 4 * ex && mesh.rim_depth * stretch(m.b, m.d) > 4 * ey;
}

// Whether every corner of the mesh placed by `use` through `m` is finite
// and lies strictly inside `box`, so that glyph_box() would give `box` back
// to the bit: told from the placed origin and the mesh's reach alone. The
// exact corners lie within the reach times the rows of the placement's
// linear part of the exact origin; each corner and the placed origin are
// off their exact values by at most the rounding bound of rim_decides(), and
// the sums here by far less than the slack of 1e-13 of the magnitudes.
bool surely_inside(const GlyphMesh& mesh, const GlyphUse& use, const Mat3& m, const Bounds2& box) noexcept {
  if (mesh.rim.empty()) return false;  // no reach worked out
  const double r = mesh.reach;
  const double ax = (std::fabs(use.x_axis.x) + std::fabs(use.y_axis.x)) * r;
  const double ay = (std::fabs(use.x_axis.y) + std::fabs(use.y_axis.y)) * r;
  const double px = std::fabs(use.origin.x) + ax, py = std::fabs(use.origin.y) + ay;
  const double sx = std::fabs(m.a) * px + std::fabs(m.c) * py + std::fabs(m.tx);
  const double sy = std::fabs(m.b) * px + std::fabs(m.d) * py + std::fabs(m.ty);
  constexpr double kLarge = 1e300, kLeast = 1e-299;
  if (!(sx < kLarge && sy < kLarge)) return false;  // and not NaN
  const double mx = std::fabs(m.a) * ax + std::fabs(m.c) * ay + 1e-13 * sx + kLeast;
  const double my = std::fabs(m.b) * ax + std::fabs(m.d) * ay + 1e-13 * sy + kLeast;
  const Vec2 o = m.apply(use.origin);
  return o.x - mx > box.min.x && o.x + mx < box.max.x && o.y - my > box.min.y && o.y + my < box.max.y;
}

// The use of a Glyph primitive, when it and its mesh and frame are there and
// the mesh has the primitive's corners.
const GlyphUse* whole_use(const DisplayList& l, const DPrim& p) noexcept {
  if (p.start >= l.glyph_uses.size()) return nullptr;
  const GlyphUse& use = l.glyph_uses[p.start];
  if (use.mesh >= l.glyph_meshes.size() || use.transform >= l.glyph_transforms.size()) return nullptr;
  const auto& mesh = l.glyph_meshes[use.mesh];
  if (!mesh || mesh->triangles.size() != p.count) return nullptr;
  return &use;
}

}  // namespace

// Any closed chain of rim corners turning left serves as their hull: a
// point strictly left of every edge by some depth lies, with the disc of
// that radius around it, inside the hull of the chain's corners (outside it
// the corners would all be seen within half a turn, and the chain could not
// keep turning the same way back to its start). The chain here is the
// monotone chain of the distinct corners; a depth worked out in floating
// point is lowered by a bound of its rounding, so the chain's own rounding
// can only put more corners on the rim.
void find_rim(GlyphMesh& mesh) {
  mesh.rim.clear();
  mesh.rim_depth = 0;
  mesh.reach = 0;
  const std::vector<Vec2>& corners = mesh.triangles;
  if (corners.size() < 3 || corners.size() > 0xFFFFFFFFu) return;
  double reach = 0;
  for (const Vec2 q : corners) {
    if (!q.is_finite()) return;
    reach = std::max({reach, std::fabs(q.x), std::fabs(q.y)});
  }
  // Within these the depth's rounding bound below holds with room to spare.
  if (!(reach > 1e-100 && reach < 1e100)) return;
  // The distinct corners (by their bits: zeros of either sign place apart),
  // in the order they first come.
  const auto bits = [](Vec2 q) {
    return std::pair{std::bit_cast<std::uint64_t>(q.x), std::bit_cast<std::uint64_t>(q.y)};
  };
  std::vector<std::uint32_t> order(corners.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t i, std::uint32_t j) { return bits(corners[i]) < bits(corners[j]); });
  std::vector<std::uint32_t> distinct;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || bits(corners[order[k]]) != bits(corners[order[k - 1]])) distinct.push_back(order[k]);
  }
  std::sort(distinct.begin(), distinct.end());
  // The chain: lower then upper, each turning left.
  std::vector<Vec2> sorted;
  sorted.reserve(distinct.size());
  for (const std::uint32_t i : distinct) sorted.push_back(corners[i]);
  std::sort(sorted.begin(), sorted.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Vec2> chain;
  const auto turns_left = [&](Vec2 p) {
    const std::size_t h = chain.size();
    return (chain[h - 1] - chain[h - 2]).cross(p - chain[h - 2]) > 0;
  };
  for (const Vec2 p : sorted) {
    while (chain.size() >= 2 && !turns_left(p)) chain.pop_back();
    chain.push_back(p);
  }
  const std::size_t lower = chain.size() + 1;
  for (std::size_t k = sorted.size(); k-- > 0;) {
    while (chain.size() >= lower && !turns_left(sorted[k])) chain.pop_back();
    chain.push_back(sorted[k]);
  }
  chain.pop_back();  // the first corner again
  if (chain.size() < 3) return;
  // Each difference rounds once (relative to itself), the cross product and
  // the length a few times more: the depth is off by under 1e-14 of the
  // reach, and taken as 1e-12 of it lower.
  const double slack = 1e-12 * reach;
  // Corners nearer the chain than this join the rim: a placement's rounding
  // must stay under the depth of the rest, in outline units some 2^-12 of
  // the glyph.
  const double near = reach * 0x1p-12;
  double depth = INFINITY;
  for (const std::uint32_t i : distinct) {
    const Vec2 p = corners[i];
    double d = INFINITY;
    for (std::size_t k = 0; k < chain.size() && d >= near; ++k) {
      const Vec2 a = chain[k], e = chain[k + 1 < chain.size() ? k + 1 : 0] - a;
      const double len = e.length();
      if (!(len > 0)) continue;  // a chain through one point twice is the same chain
      d = std::min(d, e.cross(p - a) / len - slack);
    }
    if (d < near) {
      mesh.rim.push_back(p);
    } else {
      depth = std::min(depth, d);
    }
  }
  mesh.rim_depth = depth;
  mesh.reach = reach;
}

std::span<const Vec2> DisplayList::vertices(const DPrim& p) const noexcept {
  if (p.kind == PrimKind::Glyph) return {};
  const auto& arr = uses_tri_points(p.kind) ? tri_points : points;
  const std::uint64_t end = std::uint64_t{p.start} + p.count;
  if (end > arr.size()) return {};
  return {arr.data() + p.start, p.count};
}

std::span<const Vec2> DisplayList::corners(const DPrim& p, std::vector<Vec2>& scratch) const {
  if (p.kind != PrimKind::Glyph) return vertices(p);
  scratch.clear();
  const GlyphUse* use = whole_use(*this, p);
  if (use == nullptr) return {};
  place_glyph(*use, glyph_transforms[use->transform], glyph_meshes[use->mesh]->triangles, scratch);
  return scratch;
}

std::size_t DisplayList::corner_count(const DPrim& p) const noexcept {
  if (p.kind != PrimKind::Glyph) return vertices(p).size();
  return whole_use(*this, p) != nullptr ? p.count : 0;
}

std::size_t DisplayList::heap_bytes() const noexcept {
  return prims.capacity() * sizeof(DPrim) + points.capacity() * sizeof(Vec2) +
         tri_points.capacity() * sizeof(Vec2) + layer_ids.capacity() * sizeof(std::uint32_t) +
         texts.capacity() * sizeof(PlotText) + pens.capacity() * sizeof(pen::Pen) +
         glyph_uses.capacity() * sizeof(GlyphUse) +
         glyph_meshes.capacity() * sizeof(std::shared_ptr<const GlyphMesh>) + glyph_transforms.capacity() * sizeof(Mat3);
}

// [SECTION] Lookups

std::optional<double> header_number(const doc::Drawing& d, std::string_view name) {
  const doc::HVal* v = d.header->get(name);
  if (v == nullptr) return std::nullopt;
  const auto f = v->as_f64();
  if (!f || !std::isfinite(*f)) return std::nullopt;
  return f;
}

Lookups::Lookups(const doc::Drawing& d) : drawing(&d) {
  const auto& layers = *d.layers;
  layers_.reserve(layers.size());
  for (std::size_t i = 0; i < layers.size() && i < 0xFFFFFFFFu; ++i) {
    layers_.try_emplace(layers[i].name, static_cast<std::uint32_t>(i));
  }
  for (const doc::Linetype& lt : *d.linetypes) linetypes_.try_emplace(lt.name, &lt);

  const doc::Header& h = *d.header;
  if (const doc::HVal* v = h.get("LWDEFAULT")) {
    if (const auto i = v->as_i64()) lwdefault_mm = (*i >= 0 && *i <= 211) ? static_cast<double>(*i) / 100 : 0.25;
  }
  ltscale = header_number(d, "LTSCALE").value_or(1.0);
  fillmode = h.i64("FILLMODE", 1) != 0;
  textfill = h.i64("TEXTFILL", 1) != 0;
  attmode = h.i64("ATTMODE", 1);
  pdmode = h.i64("PDMODE", 0);
  pdsize = header_number(d, "PDSIZE").value_or(0.0);
  wipeoutframe = h.i64("WIPEOUTFRAME", 1);
  psltscale = h.i64("PSLTSCALE", 1) != 0;
}

std::uint32_t Lookups::layer_id(std::string_view name) const {
  const std::size_t ends = name.empty() ? 0 : static_cast<unsigned char>(name.front()) * 3u + static_cast<unsigned char>(name.back());
  LayerSlot& slot = last_layers_[(name.size() * 5 + ends) % kLayerSlots];
  if (slot.valid && name == slot.name) return slot.id;
  const auto it = layers_.find(name);
  const std::uint32_t id = it == layers_.end() ? kNoLayer : it->second;
  slot.name.assign(name);
  slot.id = id;
  slot.valid = true;
  return id;
}

const Cow<doc::Block>& Lookups::block(std::string_view name) const {
  if (last_block_ != nullptr && name == last_block_name_) return *last_block_;
  const Cow<doc::Block>& found = drawing->block(name);
  last_block_name_.assign(name);
  last_block_ = &found;
  return found;
}

const doc::Layer* Lookups::layer(std::string_view name) const {
  const std::uint32_t id = layer_id(name);
  return id == kNoLayer ? nullptr : &(*drawing->layers)[id];
}

const doc::Linetype* Lookups::linetype(std::string_view name) const {
  if (last_lt_valid_ && name == last_lt_name_) return last_lt_;
  const auto it = linetypes_.find(name);
  last_lt_ = it == linetypes_.end() ? nullptr : it->second;
  last_lt_name_.assign(name);
  last_lt_valid_ = true;
  return last_lt_;
}

const doc::TextStyle* Lookups::text_style(std::string_view name) const {
  // The table's own lookup takes a shared index every thread of a build
  // would contend for, text after text.
  if (last_style_valid_ && name == last_style_name_) return last_style_;
  last_style_ = drawing->text_style(name);
  last_style_name_.assign(name);
  last_style_valid_ = true;
  return last_style_;
}

const fonts::TextFont& Lookups::font(const std::string& name) {
  auto it = fonts_.find(name);
  if (it == fonts_.end()) it = fonts_.emplace(name, resolve_font(*drawing, name)).first;
  return it->second;
}

std::uint64_t vertex_budget_for(const BuildOptions& options, std::uint64_t entities) noexcept {
  const std::uint64_t per = options.vertices_per_entity;
  const std::uint64_t cap = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t scaled = per != 0 && entities > cap / per ? cap : per * entities;
  return std::max(options.vertex_budget, scaled);
}

// [SECTION] Context

double Ctx::scale() const noexcept {
  if (transform == Mat3::identity() && outer_scale == 1.0) return 1.0;
  const double k = std::sqrt(std::fabs(transform.det())) * outer_scale;
  return std::isfinite(k) ? std::max(k, 1e-12) : 1e-12;
}

// [SECTION] Builder

Builder::Builder(const doc::Drawing& drawing, BuildOptions opts, bool plotting)
    : Builder(std::make_shared<Lookups>(drawing), std::move(opts), plotting) {}

Builder::Builder(std::shared_ptr<Lookups> lookups, BuildOptions opts, bool plotting)
    : options(std::move(opts)), plot(plotting), vertex_budget(options.vertex_budget), lookups_(std::move(lookups)) {
  if (options.plot_styles) styler = std::make_shared<const plotstyle::Styler>(*lookups_->drawing, options.plot_styles);
}

Builder Builder::fresh() const {
  BuildOptions opts = options;
  opts.plot_styles = nullptr;  // the applier is shared, not made again
  Builder b(lookups_, std::move(opts), plot);
  b.options.plot_styles = options.plot_styles;
  b.styler = styler;
  b.vertex_budget = vertex_budget;
  return b;
}

std::pair<Ink, float> Builder::styled(const Ink& ink, float width) const {
  if (!styler) return {ink, width};
  return styler->apply(ink, named_style, options.lineweights, width);
}

void Builder::record_pens(const Ink& ink, std::size_t first) {
  if (!styler || list.prims.size() <= first) return;
  const pen::Pen p = styler->pen(ink, named_style);
  if (p == pen::Pen{}) return;
  list.pens.resize(list.prims.size());
  for (std::size_t i = first; i < list.prims.size(); ++i) {
    if (list.prims[i].kind == PrimKind::Polyline || list.prims[i].kind == PrimKind::Triangles) list.pens[i] = p;
  }
}

namespace {

// The identity to the bit (a zero of either sign in the linear part sums
// the same; a negative zero offset would not).
bool is_identity(const Mat3& m) noexcept {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return bits(m.a) == bits(1.0) && m.b == 0 && m.c == 0 && bits(m.d) == bits(1.0) && bits(m.tx) == 0 &&
         bits(m.ty) == 0;
}

// Below this an array's new room is backed as soon as it is made: on small
// pages a fault each cost a first list three times the page's clearing,
// and the room is at most a few megabytes more than the list keeps.
constexpr std::size_t kBackAtOnceBelow = std::size_t{16} << 20;

// Past the growth of its factor, an array grows to its projection only
// below this size.
constexpr std::size_t kProjectOnlyBelow = std::size_t{4} << 20;

// Room for `need` elements, at most `limit`. A first build of a large list
// grows it into fresh memory several times: the new block asks for huge
// pages, and the part the old contents are copied into is backed before the
// copy (the rest only as it is filled, so a large list that stops short of
// its capacity keeps no more memory than before). Each new page costs far
// more than the copy into it, and every block left behind was all new pages
// once: past 64 KiB the list grows fourfold, so the blocks it leaves
// behind add up to a third of its size rather than all of it.
// `projected` gives what the walk will want for the size now, asked only
// when the array grows: most calls find room; `settled` says the walk so
// far is long enough to tell the rest by.
template <class T, class Projected>
void grow_backed(std::vector<T>& v, std::size_t need, std::uint64_t limit, Projected&& projected_for,
                 bool settled = false) {
  if (need <= v.capacity()) return;
  const std::size_t projected = projected_for(v.size());
  constexpr std::size_t kQuadrupleFrom = (std::size_t{64} << 10) / sizeof(T);
  const std::size_t factor = v.capacity() >= kQuadrupleFrom ? 4 : 2;
  std::size_t grown = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{factor} * v.capacity(), std::max<std::uint64_t>(limit, need)));
  // A projection that holds the need is nearer the end than a blind factor:
  // the copy made now is the last one, and no room is backed that the list
  // will not fill. Past the factor, it is taken only from a settled pace
  // and while small: a list of a few megabytes then grows once, where each
  // step of a factor was a copy of all so far, and a pace that misjudges
  // the rest backs a few megabytes at most.
  if (projected >= need && projected <= grown) grown = projected;
  if (projected > grown && settled && projected <= std::min<std::uint64_t>(limit, kProjectOnlyBelow / sizeof(T))) {
    grown = projected;
  }
  std::vector<T> fresh;
  reserve_on_huge_pages(fresh, std::max(need, grown));
  const std::size_t bytes = fresh.capacity() * sizeof(T);
  populate_in_parallel(fresh.data(), v.size() * sizeof(T));
  if (bytes < kBackAtOnceBelow) {
    populate_now(fresh.data(), bytes);
  } else {
    back_fresh_room(fresh.data(), bytes, v.size() * sizeof(T));
  }
  fresh.insert(fresh.end(), v.begin(), v.end());
  v.swap(fresh);
}

}  // namespace

// Inlined: it stands where every primitive is added, as its two calls did.
template <class T>
[[gnu::always_inline]] inline void Builder::make_room(std::vector<T>& items, std::size_t more, std::size_t prims) {
  const auto pace = [this](std::size_t filled) { return projected(filled); };
  grow_backed(items, items.size() + more, vertex_budget, pace, settled());
  grow_backed(list.prims, list.prims.size() + prims, vertex_budget, pace, settled());
}

std::size_t Builder::projected(std::size_t filled) const noexcept {
  if (top_done == 0 || top_total <= top_done) return 0;
  // An eighth more than the pace so far: a walk whose later entities are a
  // little heavier still ends without another copy.
  const double share = static_cast<double>(top_total) / static_cast<double>(top_done) * 1.125;
  return saturating_cast<std::size_t>(static_cast<double>(filled) * share);
}

bool Builder::settled() const noexcept {
  // At least sixteen entities and a sixty-fourth of the walk.
  return top_done >= 16 && top_done >= top_total / 64;
}

bool Builder::room(std::size_t n) {
  const std::uint64_t used = list.vertex_count();
  room_asked = std::max<std::uint64_t>(room_asked, used + n);
  if (used + n <= vertex_budget) return true;
  list.truncated = true;
  return false;
}

namespace {

// Appends a primitive's record made in its place. A record made apart and
// handed over was read back in two halves before its narrower fields'
// stores had landed, a stall of its own on every record.
void add_prim(std::vector<DPrim>& prims, std::uint64_t owner, float width, std::size_t start, std::size_t n, Rgb rgb,
              PrimKind kind, bool contrast) {
  prims.emplace_back(owner, width, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n), rgb, kind,
                     contrast);
}

// Records written into an array made longer ahead by as many as at most
// come, for calls that add many: an append each was a call of its own per
// record. The array is cut back to those written when the writer goes.
class PrimWriter {
 public:
  PrimWriter(std::vector<DPrim>& prims, std::size_t most) : prims_(prims), at_(prims.size()) {
    prims_.resize(at_ + most);
  }
  ~PrimWriter() { prims_.resize(at_); }
  PrimWriter(const PrimWriter&) = delete;
  PrimWriter& operator=(const PrimWriter&) = delete;

  void add(std::uint64_t owner, float width, std::size_t start, std::size_t n, Rgb rgb, PrimKind kind, bool contrast) {
    DPrim& p = prims_[at_++];
    p.owner = owner;
    p.width = width;
    p.start = static_cast<std::uint32_t>(start);
    p.count = static_cast<std::uint32_t>(n);
    p.rgb = rgb;
    p.kind = kind;
    p.contrast = contrast;
  }

 private:
  std::vector<DPrim>& prims_;
  std::size_t at_;
};

}  // namespace

void Builder::add_polyline_run(const Ctx& ctx, const Ink& ink, std::size_t start, float width) {
  const std::size_t n = list.points.size() - start;
  if (n < 2) {
    list.points.resize(start);
    return;
  }
  add_prim(list.prims, ctx.owner, width, start, n, ink.rgb, PrimKind::Polyline, ink.contrast);
}

namespace {

#ifdef __SSE2__
// Vertices placed by the identity, both coordinates at once, in the same
// operations as one at a time: a sum with +0 (which moves them off negative
// zero, as the identity's sums do), a magnitude below infinity (false for
// NaN) and the box's comparisons, whose instructions keep the box's own
// value on a tie as take_min_max does.
class PlainPlacing {
 public:
  explicit PlainPlacing(const Bounds2& box)
      : lo_(_mm_set_pd(box.min.y, box.min.x)), hi_(_mm_set_pd(box.max.y, box.max.x)) {}
  static __m128d placed(__m128d p) noexcept { return _mm_add_pd(p, _mm_setzero_pd()); }
  // All ones in each lane whose coordinate is finite.
  static __m128d finite(__m128d q) noexcept {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    return _mm_cmplt_pd(_mm_and_pd(q, magnitude), _mm_set1_pd(std::numeric_limits<double>::infinity()));
  }
  void take(__m128d q) noexcept {
    lo_ = _mm_min_pd(q, lo_);
    hi_ = _mm_max_pd(q, hi_);
  }
  void store(Bounds2& box) const noexcept {
    _mm_storel_pd(&box.min.x, lo_);
    _mm_storeh_pd(&box.min.y, lo_);
    _mm_storel_pd(&box.max.x, hi_);
    _mm_storeh_pd(&box.max.y, hi_);
  }

 private:
  __m128d lo_, hi_;
};
#endif

#ifdef __SSE2__
// Places the vertices of the lines of two points or more (each `by` + it
// first with kMoved) as place_finite<true, kMoved>() does, line after line
// into one box, and writes them end to end at `out`: whether every one
// came out finite (else what was written and taken is to be dropped).
template <bool kMoved>
bool place_run(std::span<const std::span<const Vec2>> lines, Vec2 by, Vec2* out, PlainPlacing& placing) noexcept {
  const __m128d moved_by = _mm_set_pd(by.y, by.x);
  __m128d finite = _mm_castsi128_pd(_mm_set1_epi64x(-1));
  for (const std::span<const Vec2> pts : lines) {
    if (pts.size() < 2) continue;
    for (const Vec2& p : pts) {
      __m128d v = _mm_loadu_pd(&p.x);
      if constexpr (kMoved) v = _mm_add_pd(moved_by, v);
      const __m128d q = PlainPlacing::placed(v);
      _mm_storeu_pd(&out->x, q);
      ++out;
      finite = _mm_and_pd(finite, PlainPlacing::finite(q));
      placing.take(q);
    }
  }
  return _mm_movemask_pd(finite) == 3;
}
#endif

// Places the vertices from `from` on through `m` (a plain one only moved off
// negative zero, as the identity's sums do) and writes them at `out`, taking
// each into `box`, until one comes out non-finite: returns its index, or the
// count when none does. With kMoved each vertex is `by` + it before that.
template <bool kPlain, bool kMoved = false>
std::size_t place_finite(const Mat3& m, std::span<const Vec2> pts, std::size_t from, Vec2* out, Bounds2& box,
                         Vec2 by = {}) {
#ifdef __SSE2__
  if constexpr (kPlain) {
    const __m128d moved_by = _mm_set_pd(by.y, by.x);
    PlainPlacing placing(box);
    std::size_t i = from;
    for (; i < pts.size(); ++i) {
      __m128d p = _mm_loadu_pd(&pts[i].x);
      if constexpr (kMoved) p = _mm_add_pd(moved_by, p);
      const __m128d q = PlainPlacing::placed(p);
      if (_mm_movemask_pd(PlainPlacing::finite(q)) != 3) break;
      _mm_storeu_pd(&out->x, q);
      ++out;
      placing.take(q);
    }
    placing.store(box);
    return i;
  }
#endif
  Bounds2 b = box;
  std::size_t i = from;
  for (; i < pts.size(); ++i) {
    const Vec2 p = kMoved ? by + pts[i] : pts[i];
    const Vec2 q = kPlain ? Vec2{p.x + 0.0, p.y + 0.0} : m.apply(p);
    if (!q.is_finite()) break;
    *out++ = q;
    take_min_max(b, q);
  }
  box = b;
  return i;
}

}  // namespace

void Builder::write_polylines(const Ctx& ctx, const Ink& ink, std::span<const std::span<const Vec2>> lines,
                              LineCount count, float width, const Vec2* by) {
  const Mat3& m = ctx.transform;
  const bool plain = is_identity(m);
  std::size_t at = list.points.size();
  const std::uint64_t others = list.vertex_count() - at;
  // The room is made: the vertices are written straight in.
  list.points.resize(at + count.vertices);
  Vec2* const out = list.points.data();
  Bounds2 box = list.extents;
#ifdef __SSE2__
  // A top-level entity's run (or one moved first) with every vertex
  // finite, nearly every run: its vertices in one pass, the box kept in
  // registers throughout, then one record a line; the same operations in
  // the same order as below.
  if (plain) {
    PlainPlacing placing(box);
    const bool finite = by != nullptr ? place_run<true>(lines, *by, out + at, placing)
                                      : place_run<false>(lines, Vec2{}, out + at, placing);
    if (finite) {
      PrimWriter prims(list.prims, count.lines);
      for (const std::span<const Vec2> pts : lines) {
        if (pts.size() < 2) continue;
        room_asked = std::max<std::uint64_t>(room_asked, others + at + pts.size());
        prims.add(ctx.owner, width, at, pts.size(), ink.rgb, PrimKind::Polyline, ink.contrast);
        at += pts.size();
      }
      placing.store(list.extents);
      return;
    }
  }
#endif
  for (const std::span<const Vec2> pts : lines) {
    if (pts.size() < 2) continue;
    room_asked = std::max<std::uint64_t>(room_asked, others + at + pts.size());
    // A non-finite vertex is never stored: the polyline is split around it,
    // and the vertices after it are placed through the transform.
    std::size_t i = by != nullptr ? (plain ? place_finite<true, true>(m, pts, 0, out + at, box, *by)
                                           : place_finite<false, true>(m, pts, 0, out + at, box, *by))
                    : plain ? place_finite<true>(m, pts, 0, out + at, box)
                            : place_finite<false>(m, pts, 0, out + at, box);
    std::size_t start = at;
    at += i;
    for (;;) {
      const std::size_t n = at - start;
      if (n < 2) {
        at = start;
      } else {
        add_prim(list.prims, ctx.owner, width, start, n, ink.rgb, PrimKind::Polyline, ink.contrast);
      }
      if (i >= pts.size()) break;
      start = at;
      const std::size_t next = by != nullptr ? place_finite<false, true>(m, pts, i + 1, out + at, box, *by)
                                             : place_finite<false>(m, pts, i + 1, out + at, box);
      at += next - (i + 1);
      i = next;
    }
  }
  list.extents = box;
  if (at < list.points.size()) list.points.resize(at);
}

void Builder::polyline(const Ctx& ctx, const Ink& given, std::span<const Vec2> pts, float given_width) {
  if (pts.size() < 2 || !room(pts.size())) return;
  const auto [ink, width] = styled(given, given_width);
  // A primitive holds at least one vertex: the budget bounds both arrays.
  make_room(list.points, pts.size(), 1);
  const std::size_t first = list.prims.size();
  const Mat3& m = ctx.transform;
  std::size_t start = list.points.size();
  // The room is made: the vertices are written straight in, and a top-level
  // entity's are only moved off negative zero, as the identity's sums do.
  list.points.resize(start + pts.size());
  Vec2* out = list.points.data() + start;
  const bool plain = is_identity(m);
  Bounds2 box = list.extents;
  std::size_t i = 0;
  for (; i < pts.size(); ++i) {
    const Vec2 q = plain ? Vec2{pts[i].x + 0.0, pts[i].y + 0.0} : m.apply(pts[i]);
    if (!q.is_finite()) break;
    out[i] = q;
    box.extend_finite(q);
  }
  list.extents = box;
  if (i < pts.size()) list.points.resize(start + i);
  // A non-finite vertex is never stored: the polyline is split around it.
  for (; i < pts.size(); ++i) {
    const Vec2 q = m.apply(pts[i]);
    if (!q.is_finite()) {
      add_polyline_run(ctx, ink, start, width);
      start = list.points.size();
      continue;
    }
    list.points.push_back(q);
    list.extents.extend_finite(q);
  }
  add_polyline_run(ctx, ink, start, width);
  record_pens(given, first);
}

void Builder::polylines(const Ctx& ctx, const Ink& given, std::span<const std::span<const Vec2>> lines,
                        float given_width) {
  draw_lines(ctx, given, lines, given_width, nullptr);
}

void Builder::polylines_moved(const Ctx& ctx, const Ink& given, std::span<const std::span<const Vec2>> lines, Vec2 by,
                              float given_width) {
  draw_lines(ctx, given, lines, given_width, &by);
}

void Builder::draw_lines(const Ctx& ctx, const Ink& given, std::span<const std::span<const Vec2>> lines,
                         float given_width, const Vec2* by) {
  std::size_t total = 0, drawn = 0;
  for (const std::span<const Vec2> pts : lines) {
    if (pts.size() < 2) continue;
    total += pts.size();
    ++drawn;
  }
  if (drawn == 0) return;
  // Each line asks for room after those before it took theirs; when all of
  // them fit, so does each, and only the most asked for is kept.
  if (list.vertex_count() + total > vertex_budget) {
    for (const std::span<const Vec2> pts : lines) {
      if (by == nullptr) {
        polyline(ctx, given, pts, given_width);
        continue;
      }
      scratch.resize(pts.size());
      for (std::size_t i = 0; i < pts.size(); ++i) scratch[i] = *by + pts[i];
      polyline(ctx, given, scratch, given_width);
    }
    return;
  }
  const auto [ink, width] = styled(given, given_width);
  make_room(list.points, total, drawn);
  const std::size_t first = list.prims.size();
  write_polylines(ctx, ink, lines, LineCount{total, drawn}, width, by);
  record_pens(given, first);
}

void Builder::dashed(const Ctx& ctx, const Ink& ink, std::span<const Vec2> pts, const doc::Linetype& lt, double scale,
                     double min, float width) {
  struct Drawn {
    Builder& b;
    const Ctx& ctx;
    const Ink& ink;
    float width;
  } drawn{*this, ctx, ink, width};
  linetype::cut(pts, lt, scale, min, dash_run_, dash_sizes_, &drawn,
                [](void* c, std::span<const Vec2> points, std::span<const std::size_t> sizes) {
                  Drawn& d = *static_cast<Drawn*>(c);
                  d.b.draw_pieces(d.ctx, d.ink, points, sizes, d.width);
                });
}

void Builder::draw_pieces(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points,
                          std::span<const std::size_t> sizes, float width) {
  // The dashes between two dots, then the dot.
  std::size_t from = 0, at = 0, first_point = 0;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (sizes[k] != 1) {
      at += sizes[k];
      continue;
    }
    draw_dashes(ctx, ink, points.subspan(first_point, at - first_point), sizes.subspan(from, k - from), width);
    point(ctx, ink, points[at]);
    at += 1;
    from = k + 1;
    first_point = at;
  }
  draw_dashes(ctx, ink, points.subspan(first_point, at - first_point), sizes.subspan(from), width);
}

void Builder::draw_dashes(const Ctx& ctx, const Ink& given, std::span<const Vec2> points,
                          std::span<const std::size_t> sizes, float given_width) {
  // Every piece here has two points or more (a piece of none adds none):
  // the points are the run's vertices as they are stored, end to end.
  const std::size_t total = points.size();
  if (total == 0) return;
  // A record for each piece at most (a piece of none gets none).
  const std::size_t drawn = sizes.size();
  std::vector<std::span<const Vec2>>& lines = dash_lines_;
  const auto as_lines = [&] {
    lines.clear();
    std::size_t at = 0;
    for (const std::size_t n : sizes) {
      lines.push_back(points.subspan(at, n));
      at += n;
    }
    return std::span<const std::span<const Vec2>>(lines);
  };
  // Near the budget each piece asks for its room as polyline() does.
  if (list.vertex_count() + total > vertex_budget) {
    for (const std::span<const Vec2> piece : as_lines()) polyline(ctx, given, piece, given_width);
    return;
  }
  const auto [ink, width] = styled(given, given_width);
  make_room(list.points, total, drawn);
  const std::size_t first = list.prims.size();
#ifdef __SSE2__
  // A top-level entity's dashes, every vertex finite (all but hostile
  // ones): the points go in as one block, one record a piece, each
  // operation that of write_polylines() in its order.
  if (is_identity(ctx.transform)) {
    const std::size_t start = list.points.size();
    const std::uint64_t others = list.vertex_count() - start;
    list.points.resize(start + total);
    Vec2* const out = list.points.data() + start;
    PlainPlacing placing(list.extents);
    __m128d finite = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (std::size_t i = 0; i < total; ++i) {
      const __m128d q = PlainPlacing::placed(_mm_loadu_pd(&points[i].x));
      _mm_storeu_pd(&out[i].x, q);
      finite = _mm_and_pd(finite, PlainPlacing::finite(q));
      placing.take(q);
    }
    if (_mm_movemask_pd(finite) == 3) {
      PrimWriter prims(list.prims, drawn);
      std::size_t at = start;
      for (const std::size_t n : sizes) {
        if (n < 2) continue;
        prims.add(ctx.owner, width, at, n, ink.rgb, PrimKind::Polyline, ink.contrast);
        at += n;
      }
      room_asked = std::max<std::uint64_t>(room_asked, others + at);
      placing.store(list.extents);
      record_pens(given, first);
      return;
    }
    list.points.resize(start);
  }
#endif
  write_polylines(ctx, ink, as_lines(), LineCount{total, drawn}, width);
  record_pens(given, first);
}

void Builder::tris(const Ctx& ctx, const Ink& given, std::span<const Vec2> pts) {
  if (pts.size() < 3 || !room(pts.size())) return;
  const Ink ink = styled(given, 0).first;
  // Glyphs of outline text fill this array by the million: grown as the
  // polyline points are, into huge pages backed ahead of the copy.
  make_room(list.tri_points, pts.size(), 1);
  const Mat3& m = ctx.transform;
  const std::size_t start = list.tri_points.size();
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
    const Vec2 a = m.apply(pts[i]), b = m.apply(pts[i + 1]), c = m.apply(pts[i + 2]);
    // A triangle with a non-finite corner is left out whole.
    if (!a.is_finite() || !b.is_finite() || !c.is_finite()) continue;
    list.tri_points.push_back(a);
    list.tri_points.push_back(b);
    list.tri_points.push_back(c);
    list.extents.extend_finite(a);
    list.extents.extend_finite(b);
    list.extents.extend_finite(c);
  }
  const std::size_t n = list.tri_points.size() - start;
  if (n < 3) return;
  add_prim(list.prims, ctx.owner, 0.0f, start, n, ink.rgb, PrimKind::Triangles, ink.contrast);
  record_pens(given, list.prims.size() - 1);
}

void Builder::one_tri_each(const Ctx& ctx, const Ink& given, std::span<const Vec2> pts) {
  const std::size_t count = pts.size() / 3;
  if (count == 0) return;
  // Near the budget each triangle asks for its room as tris() would.
  if (list.vertex_count() + 3 * count > vertex_budget) {
    for (std::size_t i = 0; i < count; ++i) tris(ctx, given, pts.subspan(3 * i, 3));
    return;
  }
  const Ink ink = styled(given, 0).first;
  make_room(list.tri_points, 3 * count, count);
  const std::size_t first = list.prims.size();
  const Mat3& m = ctx.transform;
  // The room is made: the corners are written straight in.
  std::size_t at = list.tri_points.size();
  const std::uint64_t others = list.vertex_count() - at;
  list.tri_points.resize(at + 3 * count);
  Vec2* const out = list.tri_points.data();
  Bounds2 box = list.extents;
  std::size_t left = count;  // the triangles the general loop below takes
  {
    PrimWriter prims(list.prims, count);
#ifdef __SSE2__
    // A top-level entity's corners, both coordinates at once; the box takes
    // them in the order the loop below does.
    if (is_identity(m)) {
      PlainPlacing placing(box);
      for (std::size_t i = 0; i < count; ++i) {
        room_asked = std::max<std::uint64_t>(room_asked, others + at + 3);
        const __m128d a = PlainPlacing::placed(_mm_loadu_pd(&pts[3 * i].x));
        const __m128d b = PlainPlacing::placed(_mm_loadu_pd(&pts[3 * i + 1].x));
        const __m128d c = PlainPlacing::placed(_mm_loadu_pd(&pts[3 * i + 2].x));
        // A triangle with a non-finite corner is left out whole.
        const __m128d finite =
            _mm_and_pd(_mm_and_pd(PlainPlacing::finite(a), PlainPlacing::finite(b)), PlainPlacing::finite(c));
        if (_mm_movemask_pd(finite) != 3) continue;
        _mm_storeu_pd(&out[at].x, a);
        _mm_storeu_pd(&out[at + 1].x, b);
        _mm_storeu_pd(&out[at + 2].x, c);
        placing.take(a);
        placing.take(b);
        placing.take(c);
        prims.add(ctx.owner, 0.0f, at, 3, ink.rgb, PrimKind::Triangles, ink.contrast);
        at += 3;
      }
      placing.store(box);
      left = 0;
    }
#endif
    for (std::size_t i = 0; i < left; ++i) {
      room_asked = std::max<std::uint64_t>(room_asked, others + at + 3);
      const Vec2 a = m.apply(pts[3 * i]), b = m.apply(pts[3 * i + 1]), c = m.apply(pts[3 * i + 2]);
      // A triangle with a non-finite corner is left out whole.
      if (!a.is_finite() || !b.is_finite() || !c.is_finite()) continue;
      out[at] = a;
      out[at + 1] = b;
      out[at + 2] = c;
      take_min_max(box, a);
      take_min_max(box, b);
      take_min_max(box, c);
      prims.add(ctx.owner, 0.0f, at, 3, ink.rgb, PrimKind::Triangles, ink.contrast);
      at += 3;
    }
  }  // the records stand as written before their pens are noted
  list.extents = box;
  if (at < list.tri_points.size()) list.tri_points.resize(at);
  record_pens(given, first);
}

bool Builder::glyph(const Ctx& ctx, const Ink& given, const std::shared_ptr<const GlyphMesh>& mesh, Vec2 origin,
                    Vec2 x_axis, Vec2 y_axis) {
  const std::vector<Vec2>& tri = mesh->triangles;
  if (tri.size() < 3 || tri.size() % 3 != 0 || tri.size() > 0xFFFFFFFFu || list.glyph_uses.size() >= 0xFFFFFFFFu) {
    return false;
  }
  const Mat3& m = ctx.transform;
  GlyphUse use{0, 0, origin, x_axis, y_axis};
  // Most glyphs of a large drawing land well inside the box of what came
  // before them: their corners need not be placed to know it.
  const std::optional<Bounds2> box =
      surely_inside(*mesh, use, m, list.extents)
          ? std::optional<Bounds2>(list.extents)
          : glyph_box(use, m, rim_decides(*mesh, use, m) ? std::span<const Vec2>(mesh->rim) : tri, list.extents);
  if (!box) return false;
  if (!room(tri.size())) return true;
  const Ink ink = styled(given, 0).first;
  make_room(list.glyph_uses, 1, 1);
  // The list keeps each mesh once, and a frame once per run of glyphs
  // placed through it (a text's glyphs share their entity's).
  const auto same_mesh = [&](std::uint32_t i) { return i < list.glyph_meshes.size() && list.glyph_meshes[i].get() == mesh.get(); };
  // A glyph's mesh is found among the recent ones by its address first.
  std::uint32_t& recent = recent_glyph_mesh_[(std::bit_cast<std::uintptr_t>(mesh.get()) >> 6) % recent_glyph_mesh_.size()];
  if (same_mesh(recent)) {
    use.mesh = recent;
  } else if (const auto at = glyph_mesh_at_.find(mesh.get()); at != glyph_mesh_at_.end() && same_mesh(at->second)) {
    use.mesh = at->second;
  } else {
    use.mesh = static_cast<std::uint32_t>(list.glyph_meshes.size());
    list.glyph_meshes.push_back(mesh);
    glyph_mesh_at_.insert_or_assign(mesh.get(), use.mesh);
  }
  recent = use.mesh;
  // Bit for bit: a frame of the other zero's sign places corners otherwise.
  const auto bits = [](const Mat3& t) {
    return std::array<std::uint64_t, 6>{std::bit_cast<std::uint64_t>(t.a),  std::bit_cast<std::uint64_t>(t.b),
                                        std::bit_cast<std::uint64_t>(t.c),  std::bit_cast<std::uint64_t>(t.d),
                                        std::bit_cast<std::uint64_t>(t.tx), std::bit_cast<std::uint64_t>(t.ty)};
  };
  if (list.glyph_transforms.empty() || bits(list.glyph_transforms.back()) != bits(m)) {
    list.glyph_transforms.push_back(m);
  }
  use.transform = static_cast<std::uint32_t>(list.glyph_transforms.size() - 1);
  list.extents = *box;
  list.prims.push_back(DPrim{ctx.owner, 0.0f, static_cast<std::uint32_t>(list.glyph_uses.size()),
                             static_cast<std::uint32_t>(tri.size()), ink.rgb, PrimKind::Glyph, ink.contrast});
  list.glyph_uses.push_back(use);
  list.glyph_corners += tri.size();
  record_pens(given, list.prims.size() - 1);
  return true;
}

void Builder::point(const Ctx& ctx, const Ink& given, Vec2 p) {
  const Ink ink = styled(given, 0).first;
  const Vec2 q = ctx.transform.apply(p);
  if (!q.is_finite() || !room(1)) return;
  const std::size_t start = list.points.size();
  list.points.push_back(q);
  list.extents.extend_finite(q);
  list.prims.push_back(
      DPrim{ctx.owner, 0.0f, static_cast<std::uint32_t>(start), 1, ink.rgb, PrimKind::Point, ink.contrast});
}

void Builder::infinite(const Ctx& ctx, const Ink& ink, Vec2 base, Vec2 dir, bool ray) {
  const Vec2 b = ctx.transform.apply(base);
  const Vec2 d = ctx.transform.apply_vec(dir).unit();
  if (!b.is_finite() || !d.is_finite() || !room(2)) return;
  const std::size_t start = list.points.size();
  list.points.push_back(b);
  list.points.push_back(d);
  list.prims.push_back(DPrim{ctx.owner, 0.0f, static_cast<std::uint32_t>(start), 2, ink.rgb,
                             ray ? PrimKind::Ray : PrimKind::XLine, ink.contrast});
}

void Builder::shaped(const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, float width) {
  // Glyphs at the detail the view needs, and tiny text as its box: the text
  // module decides.
  draw_shaped(*this, ctx, ink, text, width);
}

void push_raw(Builder& b, const DPrim& tmpl, PrimKind kind, std::span<const Vec2> pts) {
  DisplayList& l = b.list;
  switch (kind) {
    case PrimKind::Polyline: {
      if (pts.size() < 2 || !b.room(pts.size())) return;
      std::size_t start = l.points.size();
      auto close = [&] {
        const std::size_t n = l.points.size() - start;
        if (n >= 2) {
          l.prims.push_back(DPrim{tmpl.owner, tmpl.width, static_cast<std::uint32_t>(start),
                                  static_cast<std::uint32_t>(n), tmpl.rgb, kind, tmpl.contrast});
        } else {
          l.points.resize(start);
        }
        start = l.points.size();
      };
      for (const Vec2 p : pts) {
        if (!p.is_finite()) {
          close();
          continue;
        }
        l.points.push_back(p);
        l.extents.extend_finite(p);
      }
      close();
      return;
    }
    case PrimKind::Triangles:
    case PrimKind::Mask:
    case PrimKind::Glyph: {
      if (pts.size() < 3 || !b.room(pts.size())) return;
      // A glyph's corners given here are stored as they are.
      if (kind == PrimKind::Glyph) kind = PrimKind::Triangles;
      const std::size_t start = l.tri_points.size();
      for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
        if (!pts[i].is_finite() || !pts[i + 1].is_finite() || !pts[i + 2].is_finite()) continue;
        for (std::size_t k = 0; k < 3; ++k) {
          l.tri_points.push_back(pts[i + k]);
          l.extents.extend_finite(pts[i + k]);
        }
      }
      const std::size_t n = l.tri_points.size() - start;
      if (n < 3) return;
      l.prims.push_back(DPrim{tmpl.owner, 0.0f, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n),
                              tmpl.rgb, kind, tmpl.contrast});
      return;
    }
    case PrimKind::Point:
    case PrimKind::XLine:
    case PrimKind::Ray: {
      if (pts.empty()) return;
      const std::size_t n = kind == PrimKind::Point ? 1 : std::min<std::size_t>(pts.size(), 2);
      for (std::size_t i = 0; i < n; ++i) {
        if (!pts[i].is_finite()) return;
      }
      if (!b.room(n)) return;
      const std::size_t start = l.points.size();
      l.points.insert(l.points.end(), pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(n));
      // Infinite lines reach no extents: each consumer extends them itself.
      if (kind == PrimKind::Point) l.extents.extend_finite(pts[0]);
      l.prims.push_back(DPrim{tmpl.owner, kind == PrimKind::Point ? 0.0f : tmpl.width,
                              static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n), tmpl.rgb, kind,
                              tmpl.contrast});
      return;
    }
  }
}

// [SECTION] Reach

namespace {

// A box that remembers whether every point offered to it was finite (a
// plain box passes over the others, which a reach must not).
struct FiniteBox {
  Bounds2 box;
  bool finite = true;

  void take(Vec2 p) noexcept {
    finite = finite && p.is_finite();
    box.extend(p);
  }
  // A circle's points, centre plus unit times radius, whichever way the
  // unit was worked out.
  void take_circle(Vec2 c, double r) noexcept {
    const double a = std::fabs(r);
    take(Vec2{c.x - a, c.y - a});
    take(Vec2{c.x + a, c.y + a});
  }
};

// A polyline without width drawn continuous: each span's chord ends, or
// its arc's whole circle; two vertices asked a straight span (its
// flattening's ends, before joins are taken out), an arc its chords and one.
bool polyline_reach(const doc::LwPolyline& pl, double tol, FiniteBox& box, std::uint64_t& vertices) {
  if (!(pl.const_width == 0)) return false;
  const std::size_t n = pl.vertices.size();
  if (n == 0) return false;
  for (const geom::PolyVertex& v : pl.vertices) {
    if (!(v.start_width == 0 && v.end_width == 0)) return false;
    box.take(v.p);
  }
  if (!box.finite) return false;
  const std::size_t spans = pl.closed ? n : n - 1;
  for (std::size_t i = 0; i < spans; ++i) {
    const geom::PolyVertex& v = pl.vertices[i];
    if (const auto a = geom::bulge_to_arc(v.p, pl.vertices[(i + 1) % n].p, v.bulge)) {
      box.take_circle(a->arc.center, a->arc.radius);
      vertices += static_cast<std::uint64_t>(geom::arc_pieces(a->arc, tol)) + 1;
    } else {
      vertices += 2;
    }
  }
  return true;
}

}  // namespace

std::optional<Reach> reach(Builder& b, const Ctx& ctx, const doc::Entity& e) {
  // In plan at its own scale, every vertex is its flattening's point as it
  // stands (only moved off negative zero).
  if (b.styler || ctx.depth != 0 || !ctx.vp_frozen.empty() || !ctx.vp_colors.empty() || ctx.outer_scale != 1.0 ||
      !is_identity(ctx.transform)) {
    return std::nullopt;
  }
  const doc::EntityKind& k = e.kind;
  const doc::Line* line = k.get_if<doc::Line>();
  const doc::Circle* circle = k.get_if<doc::Circle>();
  const doc::Arc* arc = k.get_if<doc::Arc>();
  const doc::LwPolyline* poly = k.get_if<doc::LwPolyline>();
  const doc::Text* text = k.get_if<doc::Text>();
  const doc::Insert* ins = k.get_if<doc::Insert>();
  if (!line && !circle && !arc && !poly && !text && !ins) return std::nullopt;
  if (!e.common.anno_scales().empty() || doc::ocs::plan_map(e)) return std::nullopt;
  if (ins) return insert_reach(b, ctx, e, *ins);
  if (text) {
    if (!b.options.text) return std::nullopt;
    const std::optional<TextReach> t = text_reach(b, ctx, *text, text->value);
    if (!t || (!t->box.is_valid() && t->vertices > 0)) return std::nullopt;
    return Reach{t->box, t->vertices, 0, t->glyph_records};
  }
  // A linetype's dashes may be many more than the curve's points, and its
  // texts and shapes reach beyond it.
  if (resolve_entity(b, ctx, e.common).linetype != nullptr) return std::nullopt;
  const double tol = b.options.tolerance;
  FiniteBox box;
  std::uint64_t vertices = 0;
  if (line) {
    box.take(line->a.xy());
    box.take(line->b.xy());
    vertices = 2;
  } else if (circle) {
    box.take_circle(circle->center.xy(), circle->radius);
    // The circle's steps are the whole arc's at the same tolerance; one
    // more for any difference in how the two round.
    const geom::Arc whole{circle->center.xy(), std::fabs(circle->radius), 0, 0};
    vertices = static_cast<std::uint64_t>(geom::arc_pieces(whole, tol)) + 2;
  } else if (arc) {
    const geom::Arc ga{arc->center.xy(), arc->radius, geom::norm_angle(arc->start), geom::norm_angle(arc->end)};
    box.take_circle(ga.center, ga.radius);
    vertices = static_cast<std::uint64_t>(geom::arc_pieces(ga, tol)) + 1;
  } else if (!polyline_reach(*poly, tol, box, vertices)) {
    return std::nullopt;
  }
  if (!box.finite || !box.box.is_valid()) return std::nullopt;
  // Far more than the rounding of centre plus unit times radius.
  const Bounds2& in = box.box;
  const double mag = std::max({std::fabs(in.min.x), std::fabs(in.min.y), std::fabs(in.max.x), std::fabs(in.max.y)});
  return Reach{in.grown(1e-9 * mag), vertices};
}

}  // namespace kavrel::render
