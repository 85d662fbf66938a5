// Entity and drawing extents.
//
// [SECTION] Helpers
// [SECTION] Primitive kinds and polylines
// [SECTION] Block references, dimensions, multileaders, tables, tolerances
// [SECTION] Dispatch and spaces
#include "doc/extents.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>

#include "base/ascii.hpp"
#include "base/memory.hpp"
#include "base/parallel.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/gdt.hpp"
#include "doc/hatch.hpp"
#include "doc/ocs.hpp"
#include "doc/prims.hpp"
#include "doc/table.hpp"
#include "doc/table_geom.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/tol.hpp"

namespace kavrel::doc::extents {

using geom::Bounds2;

// [SECTION] Helpers

namespace {

// The helpers every entity's box goes through several times are forced
// inline: in the large dispatch functions the compiler left them as calls.
[[gnu::always_inline]] inline bool finite_box(const Bounds2& b) noexcept {
  return b.is_valid() && std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y);
}

// Adds b to acc when b is a valid box of finite coordinates. acc is empty
// or finite, so plain comparisons give the union.
[[gnu::always_inline]] inline void merge(Bounds2& acc, const Bounds2& b) noexcept {
  if (!finite_box(b)) return;
  acc.min.x = b.min.x < acc.min.x ? b.min.x : acc.min.x;
  acc.min.y = b.min.y < acc.min.y ? b.min.y : acc.min.y;
  acc.max.x = b.max.x > acc.max.x ? b.max.x : acc.max.x;
  acc.max.y = b.max.y > acc.max.y ? b.max.y : acc.max.y;
}

// Bounds2::extend_finite, inline.
[[gnu::always_inline]] inline void extend_finite(Bounds2& b, Vec2 p) noexcept {
  if (!p.is_finite()) return;
  b.min.x = p.x < b.min.x ? p.x : b.min.x;
  b.min.y = p.y < b.min.y ? p.y : b.min.y;
  b.max.x = p.x > b.max.x ? p.x : b.max.x;
  b.max.y = p.y > b.max.y ? p.y : b.max.y;
}

// utf8_length: a byte count for text all ASCII, whose every byte is one
// character, without decoding it.
std::size_t chars_in(std::string_view s) noexcept {
  for (const char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return utf8_length(s);
  }
  return s.size();
}

Bounds2 moved(const Bounds2& b, Vec2 o) noexcept { return {b.min + o, b.max + o}; }

Vec2 rotated(Vec2 p, double c, double s) noexcept { return {p.x * c - p.y * s, p.x * s + p.y * c}; }

}  // namespace

std::pair<const Bounds2*, bool> BlockCache::look(const Block& block, unsigned depth) const {
  for (std::size_t i = 0; i < first_count_; ++i) {
    if (first_[i].block == &block) return {&first_[i].box, false};
  }
  if (more_count_ != 0) {
    const Kept& k = more_[slot_in_more(&block)];
    if (k.block != nullptr) return {&k.box, false};
  }
  if (cut_.empty()) return {nullptr, false};
  const auto it = cut_.find(DepthKey{&block, depth});
  if (it == cut_.end()) return {nullptr, false};
  return {&it->second, true};
}

std::optional<Bounds2> BlockCache::find(const Block& block, unsigned depth) {
  if (mark_ != 0) {
    if (const auto b = block.kept_box.get(mark_)) return Bounds2{{(*b)[0], (*b)[1]}, {(*b)[2], (*b)[3]}};
  }
  auto [box, cut] = kept_ ? kept_->look(block, depth) : std::pair<const Bounds2*, bool>{nullptr, false};
  if (box == nullptr) std::tie(box, cut) = look(block, depth);
  if (box == nullptr) return std::nullopt;
  // Whoever uses a box the cap cut short was cut short too.
  if (cut) note_cut_off();
  return *box;
}

std::pair<double, double> BlockCache::cos_sin(double angle) noexcept {
  if (std::bit_cast<std::uint64_t>(angle) != turn_) {
    turn_ = std::bit_cast<std::uint64_t>(angle);
    turn_cos_ = std::cos(angle);
    turn_sin_ = std::sin(angle);
  }
  return {turn_cos_, turn_sin_};
}

std::uint64_t BlockCache::new_mark() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void BlockCache::store(const Block& block, unsigned depth, const Bounds2& box, bool cut) {
  if (mark_ != 0 && !cut && block.kept_box.put(mark_, {box.min.x, box.min.y, box.max.x, box.max.y})) return;
  added_ = true;
  if (cut) {
    cut_.insert_or_assign(DepthKey{&block, depth}, box);
    return;
  }
  for (std::size_t i = 0; i < first_count_; ++i) {
    if (first_[i].block == &block) {
      first_[i].box = box;
      return;
    }
  }
  if (first_count_ < kInline) {
    first_[first_count_++] = {&block, box};
    return;
  }
  if ((more_count_ + 1) * 10 > more_.size() * 7) grow_more();
  Kept& k = more_[slot_in_more(&block)];
  if (k.block == nullptr) ++more_count_;
  k = {&block, box};
}

std::size_t BlockCache::slot_home(const Block* block) const noexcept {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (more_.size() - 1);
}

std::size_t BlockCache::slot_in_more(const Block* block) const noexcept {
  const std::size_t mask = more_.size() - 1;
  for (std::size_t i = slot_home(block);; i = (i + 1) & mask) {
    if (more_[i].block == block || more_[i].block == nullptr) return i;
  }
}

void BlockCache::grow_more() {
  std::size_t size = more_.empty() ? 64 : more_.size() * 2;
  // Each doubling leaves a table behind, memory that was new to the process
  // when made: a drawing of tens of thousands of blocks met them all. With
  // the boxes in the blocks, the table holds the few that missed them.
  if (more_.empty() && mark_ == 0) {
    while (size * 7 < room_ * 10) size *= 2;
  }
  std::vector<Kept> old = std::exchange(more_, std::vector<Kept>(size));
  for (const Kept& k : old) {
    if (k.block != nullptr) more_[slot_in_more(k.block)] = k;
  }
}

const LayerLookup& BlockCache::layers(const Drawing& drawing) {
  if (shared_ != nullptr) return *shared_;
  if (!own_) own_.emplace(drawing.layers);
  return *own_;
}

const NamedMap<Cow<Block>>::Finder& BlockCache::finder(const Drawing& drawing) {
  if (!blocks_ || !blocks_->serves(drawing.blocks)) blocks_.emplace(drawing.blocks);
  return *blocks_;
}

std::size_t BlockCache::hash_of(std::string_view name) noexcept {
  return name.data() == std::exchange(next_name_, nullptr) ? next_hash_ : ascii_ihash(name);
}

const Block* BlockCache::block(const Drawing& drawing, std::string_view name) {
  const Cow<Block>* b = finder(drawing).find(name, hash_of(name));
  return b != nullptr ? b->get() : nullptr;
}

NamedMap<Cow<Block>>::Finder::Found BlockCache::noted_block(const Drawing& drawing, std::string_view name,
                                                             std::size_t hash) {
  return finder(drawing).find_noted(name, hash);
}

void BlockCache::ask_for(const Block& block) const noexcept {
  if (mark_ != 0) prefetch_line(block.kept_box.address());
  if (kept_) kept_->ask_for(block);
  if (more_count_ != 0) prefetch_line(&more_[slot_home(&block)]);
}

bool BlockCache::holds(const Block& block, unsigned depth) const {
  return (mark_ != 0 && block.kept_box.get(mark_)) || (kept_ && kept_->look(block, depth).first != nullptr) ||
         look(block, depth).first != nullptr;
}

BlockCache BlockCache::boxes() && {
  BlockCache out;
  out.first_ = first_;
  out.first_count_ = first_count_;
  out.more_ = std::move(more_);
  out.more_count_ = std::exchange(more_count_, 0);
  out.cut_ = std::move(cut_);
  cut_.clear();
  out.mark_ = mark_;
  if (kept_) out.add_boxes(*kept_);
  out.added_ = false;
  return out;
}

void BlockCache::add_boxes(const BlockCache& other) {
  const auto add = [this](const Kept& k) {
    if (k.block != nullptr) store(*k.block, 0, k.box, /*cut=*/false);
  };
  for (std::size_t i = 0; i < other.first_count_; ++i) add(other.first_[i]);
  for (const Kept& k : other.more_) add(k);
  for (const auto& [key, box] : other.cut_) cut_.emplace(key, box);
}

namespace {

// What the block boxes of a drawing were measured with: the boxes hold while
// each is still the drawing's (the blocks keep them, and drop them on every
// write). The tables count by the identity of their name indexes, which a
// write to a table replaces (held here, so no new one takes the address);
// the header by its own, held so that a write copies it. The boxes in the
// blocks themselves hold under the kept cache's mark: a block written in
// place is one no other drawing shares, and its drawing drops the mark with
// the rest.
struct KeptBoxes {
  std::shared_ptr<const FoldedIndex> layers;
  std::shared_ptr<const FoldedIndex> text_styles;
  std::shared_ptr<const FoldedIndex> dim_styles;
  Cow<Header> header;
  std::shared_ptr<const BlockCache> boxes;
};

}  // namespace

std::shared_ptr<const BlockCache> kept_block_boxes(const Drawing& d) {
  const auto k = std::static_pointer_cast<const KeptBoxes>(d.blocks.kept());
  if (!k || k->layers != d.layers.names() || k->text_styles != d.text_styles.names() ||
      k->dim_styles != d.dim_styles.names() || k->header != d.header.ptr()) {
    return nullptr;
  }
  return k->boxes;
}

void keep_block_boxes(const Drawing& d, BlockCache boxes) {
  d.blocks.keep(std::make_shared<const KeptBoxes>(KeptBoxes{d.layers.names(), d.text_styles.names(),
                                                            d.dim_styles.names(), d.header.ptr(),
                                                            std::make_shared<const BlockCache>(std::move(boxes))}));
}

// [SECTION] Primitive kinds and polylines

namespace {

// norm_angle without its fmod for an angle within a turn either way, which
// fmod returns as it is.
double norm_turn(double a) noexcept {
  if (!(std::fabs(a) < geom::kTau)) return geom::norm_angle(a);
  if (a < 0) a += geom::kTau;
  return a >= geom::kTau ? 0.0 : a;
}

// Arc::bounds to the bit (a test holds the two together) at less cost for
// the many arcs of a drawing: the sweep is normalised once rather than
// once per axis angle, without fmod, and the unit vectors of the axis
// angles are worked out once, not a sine and cosine per arc.
// `start` is the unit vector of the arc's start angle (Vec2::polar).
Bounds2 arc_box(const geom::Arc& a, Vec2 start) noexcept {
  // As Arc::contains_angle reads a sweep: at or below this, a whole turn.
  constexpr double kFullSweep = 1e-9;
  static constexpr std::array<double, 4> kAxes{0.0, geom::kPi / 2, geom::kPi, 3 * geom::kPi / 2};
  static const std::array<Vec2, 4> units{Vec2::polar(kAxes[0]), Vec2::polar(kAxes[1]), Vec2::polar(kAxes[2]),
                                         Vec2::polar(kAxes[3])};
  Bounds2 b;
  b.extend(a.point_of(start));
  b.extend(a.end_point());
  const double sweep = norm_turn(a.end - a.start);
  const double limit = (sweep <= kFullSweep ? geom::kTau : sweep) + geom::kBulgeTol;
  for (std::size_t k = 0; k < kAxes.size(); ++k) {
    const double phi = norm_turn(kAxes[k] - a.start);
    if (phi <= limit || geom::kTau - phi < geom::kBulgeTol) b.extend(a.center + units[k] * a.radius);
  }
  return b;
}

Bounds2 arc_box(const geom::Arc& a) noexcept { return arc_box(a, Vec2::polar(a.start)); }

void add_prim(Bounds2& b, const Prim& prim) {
  std::visit(
      [&b](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Prim::Seg>) {
          if (const geom::Line* l = p.seg.line()) {
            Bounds2 lb;
            extend_finite(lb, l->start);
            extend_finite(lb, l->end);
            merge(b, lb);
          } else {
            merge(b, arc_box(p.seg.arc()->arc));
          }
        } else if constexpr (std::is_same_v<P, Prim::Circle>) {
          Bounds2 cb;
          extend_finite(cb, p.center - Vec2{p.radius, p.radius});
          extend_finite(cb, p.center + Vec2{p.radius, p.radius});
          merge(b, cb);
        } else if constexpr (std::is_same_v<P, Prim::Ellipse>) {
          merge(b, p.ellipse.bounds());
        } else if constexpr (std::is_same_v<P, Prim::Spline>) {
          merge(b, Bounds2::from_points(p.spline.tessellate(0.001)));
        } else if constexpr (std::is_same_v<P, Prim::Point>) {
          Bounds2 pb;
          extend_finite(pb, p.p);
          merge(b, pb);
        } else if constexpr (std::is_same_v<P, Prim::Infinite>) {
          // Rays and construction lines never enlarge extents.
        } else {
          merge(b, Bounds2::from_points(p.points));
        }
      },
      prim.v);
}

Bounds2 prims_box(const EntityKind& kind) {
  Bounds2 b;
  // The commonest kinds without building their primitive list; the same
  // boxes as the list gives.
  switch (kind.id()) {
    case KindId::Line: {
      const Line& l = *kind.get_if<Line>();
      extend_finite(b, l.a.xy());
      extend_finite(b, l.b.xy());
      return finite_box(b) ? b : Bounds2{};
    }
    case KindId::Point:
      extend_finite(b, kind.get_if<Point>()->p.xy());
      return b;
    case KindId::Circle: {
      const Circle& c = *kind.get_if<Circle>();
      const double r = std::fabs(c.radius);
      extend_finite(b, c.center.xy() - Vec2{r, r});
      extend_finite(b, c.center.xy() + Vec2{r, r});
      return finite_box(b) ? b : Bounds2{};
    }
    case KindId::Arc: {
      const Arc& a = *kind.get_if<Arc>();
      const geom::Arc arc{a.center.xy(), std::fabs(a.radius), norm_turn(a.start), norm_turn(a.end)};
      merge(b, arc_box(arc));
      return b;
    }
    default:
      break;
  }
  for (const Prim& p : prims(kind)) add_prim(b, p);
  return b;
}

// The box of a wide arc span: the points of the arc flattened at radius
// r + max(h0, h1) within 1e-4 of that radius, each pushed out and in by the
// half width there (h0 at the span's start to h1 at its end), grown by the
// flattening tolerance. The sample angles are those Arc::tessellate uses;
// the unit vectors come from one rotation per step instead of a sine and
// cosine per point.
// `start` is the unit vector of the arc's start angle (Vec2::polar).
Bounds2 wide_arc_box(const geom::DirectedArc& span, double h0, double h1, Vec2 start) {
  const Vec2 c = span.arc.center;
  const double r = span.arc.radius;
  const double outer = r + std::fmax(h0, h1);
  const double t = 1e-4 * outer;
  const double sweep = span.arc.span();
  // Pieces as the flattening counts them for a tolerance of 1e-4 × radius.
  long long n = 1;
  if (outer > geom::kLenTol && std::isfinite(outer)) {
    const double step = 2 * std::acos(1 - 1e-4);
    n = std::clamp<long long>(saturating_cast<long long>(std::ceil(sweep / step)), 1, 4096);
  }
  const double da = sweep / static_cast<double>(n);
  const double cd = std::cos(da);
  const double sd = std::sin(da);
  Vec2 u = start;
  // Plain comparisons: every point is checked finite first.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  const auto add = [&](Vec2 p) {
    if (!p.is_finite()) return;
    x0 = p.x < x0 ? p.x : x0;
    y0 = p.y < y0 ? p.y : y0;
    x1 = p.x > x1 ? p.x : x1;
    y1 = p.y > y1 ? p.y : y1;
  };
  // One width along the span (the usual case): each point is c + u·R for
  // one R per edge, and rounding is monotonic, so the least x of the points
  // is c.x + (least u.x)·R for R ≥ 0 (the greatest u.x for R < 0), to the
  // bit but for the sign of a zero, which the growth below removes. The
  // loop then only turns u. With a huge coordinate some point may not be
  // finite, and then the general loop below skips it as ever.
  const double inner = r - h0;
  constexpr double kHuge = 1e300;
  if (h0 == h1 && std::fabs(c.x) < kHuge && std::fabs(c.y) < kHuge && std::fabs(outer) < kHuge &&
      std::fabs(inner) < kHuge && std::isfinite(sweep) && std::isfinite(span.arc.start)) {
    double ux0 = kInf, uy0 = kInf, ux1 = -kInf, uy1 = -kInf;
    for (long long k = 0; k <= n; ++k) {
      if (k > 0 && k % 64 == 0) {
        u = Vec2::polar(span.arc.start + sweep * static_cast<double>(k) / static_cast<double>(n));
      }
      ux0 = u.x < ux0 ? u.x : ux0;
      uy0 = u.y < uy0 ? u.y : uy0;
      ux1 = u.x > ux1 ? u.x : ux1;
      uy1 = u.y > uy1 ? u.y : uy1;
      u = rotated(u, cd, sd);
    }
    const auto edge = [&](double radius) {
      const Vec2 lo{ux0, uy0};
      const Vec2 hi{ux1, uy1};
      return radius >= 0 ? Bounds2{c + lo * radius, c + hi * radius} : Bounds2{c + hi * radius, c + lo * radius};
    };
    const Bounds2 o = edge(outer);
    const Bounds2 i = edge(inner);
    add(o.min), add(o.max), add(i.min), add(i.max);
    const Bounds2 ab{{x0, y0}, {x1, y1}};
    return ab.is_valid() ? ab.grown(t) : ab;
  }
  for (long long k = 0; k <= n; ++k) {
    if (k > 0 && k % 64 == 0) {
      u = Vec2::polar(span.arc.start + sweep * static_cast<double>(k) / static_cast<double>(n));
    }
    // Flattening runs counter-clockwise; a clockwise span starts at the
    // arc's end.
    const double along = static_cast<double>(k) / static_cast<double>(n);
    const double s = span.ccw ? along : 1.0 - along;
    const double h = h0 + s * (h1 - h0);
    add(c + u * (r + h));
    add(c + u * (r - h));
    u = rotated(u, cd, sd);
  }
  const Bounds2 ab{{x0, y0}, {x1, y1}};
  return ab.is_valid() ? ab.grown(t) : ab;
}

Bounds2 lwpolyline_box(const LwPolyline& pl) {
  // The centre line: every vertex, and the exact box of each arc span.
  Bounds2 out;
  Bounds2 centre;
  for (const geom::PolyVertex& v : pl.vertices) extend_finite(centre, v.p);
  const std::size_t n = pl.vertices.size();
  if (n == 0) return out;
  const std::size_t segments = pl.closed ? n : n - 1;
  const auto half = [](double w) { return std::isfinite(w) && w > 0 ? w / 2 : 0.0; };
  for (std::size_t i = 0; i < segments; ++i) {
    const geom::PolyVertex& v0 = pl.vertices[i];
    const geom::PolyVertex& v1 = pl.vertices[(i + 1) % n];
    const auto arc = geom::bulge_to_arc(v0.p, v1.p, v0.bulge);
    // The start's unit vector serves both boxes of an arc span.
    const Vec2 start = arc ? Vec2::polar(arc->arc.start) : Vec2{};
    if (arc) centre = Bounds2::union_(centre, arc_box(arc->arc, start));
    double h0 = 0;
    double h1 = 0;
    if (pl.const_width > 0) {
      h0 = h1 = std::isfinite(pl.const_width) ? pl.const_width / 2 : 0.0;
    } else {
      h0 = half(v0.start_width);
      h1 = half(v0.end_width);
    }
    if (h0 == 0 && h1 == 0) continue;
    if (arc) {
      merge(out, wide_arc_box(*arc, h0, h1, start));
      continue;
    }
    const Vec2 d = v1.p - v0.p;
    const double len = d.length();
    if (!(len > 1e-9)) continue;
    const Vec2 nrm{d.y / len, -d.x / len};
    Bounds2 sb;
    extend_finite(sb, v0.p + nrm * h0);
    extend_finite(sb, v0.p - nrm * h0);
    extend_finite(sb, v1.p + nrm * h1);
    extend_finite(sb, v1.p - nrm * h1);
    merge(out, sb);
  }
  merge(out, centre);
  return out;
}

}  // namespace

// [SECTION] Block references, dimensions, multileaders, tables, tolerances

namespace {

// Whether an entity of a block's content counts.
bool counts_in_block(const Entity& e, const LayerLookup& layers) {
  if (e.kind.id() == KindId::AttDef) return false;
  if (!e.common.visible) return false;
  if (e.common.layer == "0") return true;
  const Layer* l = layers.find(e.common.layer);
  return l == nullptr || (l->on && !l->frozen);
}

Bounds2 attrib_box(const Attrib& a) { return text_box(a.text, chars_in(a.text.value)); }

// The union of the boxes of a block's counted entities, for an entity at
// `depth` that refers to the block (its content lies at depth + 1). Each
// block is walked once per cache, which bounds the work of blocks that
// refer to themselves, directly or through one another.
Bounds2 block_box(const Drawing& d, const Block& block, unsigned depth, BlockCache& cache) {
  if (const auto cached = cache.find(block, depth)) return *cached;
  const std::uint64_t cuts = cache.cut_offs();
  const LayerLookup& layers = cache.layers(d);
  Bounds2 local;
  for (const EntityRef& e : block.entities.iter()) {
    if (counts_in_block(*e, layers)) merge(local, bounds_in(d, *e, depth + 1, cache));
  }
  cache.store(block, depth, local, /*cut=*/cache.cut_offs() != cuts);
  return local;
}

// A count of 0 counts as 1.
double array_steps(std::uint32_t count) noexcept { return count > 1 ? static_cast<double>(count - 1) : 0.0; }

// Whether a reference's box holds its attributes' estimates.
enum class Attribs : bool { Counted, Left };

Bounds2 insert_box(const Drawing& d, const Insert& ins, unsigned depth, BlockCache& cache,
                   Attribs attribs = Attribs::Counted) {
  if (depth >= kMaxDepth) {
    cache.note_cut_off();
    return {};
  }
  // A block the index keeps a note of is measured from the note alone: a
  // note is only kept of a block, so the entry (a map node elsewhere in
  // memory) is not read to see that there is one.
  const auto found = cache.noted_block(d, ins.block, cache.hash_of(ins.block));
  if (found.value == nullptr) return {};
  Bounds2 local;
  Vec2 base;
  if (found.note != nullptr) {
    local = found.note->box;
    base = found.note->base;
  } else {
    if (*found.value == nullptr) return {};
    const Block& block = **found.value;
    local = block_box(d, block, depth, cache);
    base = block.base.xy();
  }

  Bounds2 out;
  if (local.is_valid()) {
    // Most references are not turned: the sine and cosine of ±0 are ±0
    // and 1 exactly, so the call is passed over with the same result.
    const bool turned = ins.rotation != 0;
    const auto [c, s] = turned ? cache.cos_sin(ins.rotation) : std::pair<double, double>{1.0, ins.rotation};
    const Vec2 at = ins.insert.xy();
    const std::array<Vec2, 4> corners{local.min, Vec2{local.max.x, local.min.y}, local.max,
                                      Vec2{local.min.x, local.max.y}};
    Bounds2 placed;
    for (const Vec2& p : corners) {
      extend_finite(placed, at + rotated(Vec2{ins.scale.x * (p.x - base.x), ins.scale.y * (p.y - base.y)}, c, s));
    }
    merge(out, placed);
    if (ins.cols >= 2 || ins.rows >= 2) {
      const Vec2 o =
          rotated(Vec2{array_steps(ins.cols) * ins.col_spacing, array_steps(ins.rows) * ins.row_spacing}, c, s);
      if (finite_box(placed) && o.is_finite()) merge(out, moved(placed, o));
    }
  }
  if (attribs == Attribs::Left) return out;
  for (const Attrib& a : ins.attribs) {
    if (!a.invisible) merge(out, attrib_box(a));
  }
  return out;
}

Bounds2 dimension_box(const Drawing& d, const Dimension& dim, unsigned depth, BlockCache& cache) {
  Bounds2 pts;
  const auto add = [&pts](const Vec3& p) { extend_finite(pts, p.xy()); };
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DimKind::Linear> || std::is_same_v<K, DimKind::Aligned> ||
                      std::is_same_v<K, DimKind::ArcLength>) {
          add(dim.defpt), add(dim.p13), add(dim.p14);
        } else if constexpr (std::is_same_v<K, DimKind::Angular>) {
          add(dim.defpt), add(dim.p13), add(dim.p14), add(dim.p15), add(dim.p16);
        } else if constexpr (std::is_same_v<K, DimKind::Angular3P>) {
          add(dim.defpt), add(dim.p13), add(dim.p14), add(dim.p15);
        } else if constexpr (std::is_same_v<K, DimKind::Diameter> || std::is_same_v<K, DimKind::Radius>) {
          add(dim.defpt), add(dim.p15);
        } else {
          // A new kind must choose its points here.
          static_assert(std::is_same_v<K, DimKind::Ordinate>);
          add(dim.p13), add(dim.p14);
        }
      },
      dim.kind.v);
  if (dim.user_text_pos) add(dim.text_mid);

  const double dimscale = d.header->f64("DIMSCALE", 1.0);
  const bool header_scale = std::isfinite(dimscale) && dimscale > 0;
  double m = 0;
  if (const DimStyle* style = d.dim_style(dim.style)) {
    const DimStyle eff = style->with_overrides(dim.overrides);
    const double s = std::isfinite(eff.scale) && eff.scale > 0 ? eff.scale : header_scale ? dimscale : 1.0;
    m = 2.5 * eff.text_height * s;
  } else if (const HVal* v = d.header->get("DIMSCALE"); v != nullptr && v->as_f64() && std::isfinite(*v->as_f64())) {
    m = 2.5 * 0.18 * std::fmax(*v->as_f64(), 1e-9);
  } else {
    m = 2.5 * 0.18;
  }
  // A margin that is not finite would make the box depend on it.
  if (!std::isfinite(m)) m = 0;

  Bounds2 out;
  if (pts.is_valid()) merge(out, pts.grown(m));
  if (dim.block) {
    if (depth >= kMaxDepth) {
      cache.note_cut_off();
    } else if (const Block* block = cache.block(d, *dim.block); block && !block->redrawn_picture) {
      merge(out, block_box(d, *block, depth, cache));
    }
  }
  return out;
}

Bounds2 mleader_box(const Drawing& d, const Entity& e, const MLeader& ml, unsigned depth, BlockCache& cache) {
  Bounds2 out;
  Bounds2 pts;
  for (const auto& leader : ml.leaders) {
    for (const Vec3& p : leader) extend_finite(pts, p.xy());
  }
  extend_finite(pts, ml.landing.xy());
  merge(out, pts);
  if (ml.text) {
    Bounds2 at;
    extend_finite(at, ml.text->insert.xy());
    merge(out, at);
    if (!blank(ml.text->contents)) merge(out, mtext_box(*ml.text));
  }
  if (ml.block) {
    const Entity content{EntityKind(*ml.block), e.common, e.handle};
    merge(out, bounds_in(d, content, depth, cache));
  }
  return out;
}

Bounds2 table_box(const Table& t) {
  if (t.breaks && t.breaks->enabled) {
    bool limited = std::isfinite(t.breaks->height) && t.breaks->height > 0;
    for (double h : t.breaks->heights) limited = limited || (std::isfinite(h) && h > 0);
    if (limited) return bounds(t);
  }
  double w = 0;
  for (double c : t.col_widths) w += c;
  double h = 0;
  for (double r : t.row_heights) h += r;
  const double x0 = t.insert.x;
  const double y0 = t.insert.y;
  const Bounds2 b{{std::fmin(x0, x0 + w), std::fmin(y0 - h, y0)}, {std::fmax(x0, x0 + w), std::fmax(y0 - h, y0)}};
  return finite_box(b) ? b : Bounds2{};
}

Bounds2 tolerance_box(const Drawing& d, const Tolerance& tol) {
  const StyleView view{*d.dim_styles, *d.text_styles, &*d.header};
  const auto [height, gap] = text_size(tol, view);
  double angle = 0;
  if (tol.dir.is_finite() && tol.dir.xy().length() > 1e-12) {
    angle = std::atan2(tol.dir.y, tol.dir.x);
    if (angle < 0) angle += 2 * std::numbers::pi;
    if (angle >= 2 * std::numbers::pi) angle = 0;
  }
  const gdt::MeasureText measure_fn = [](double h, std::string_view text) { return measure(h, text); };
  return gdt::layout_frame(tol.text, measure_fn, tol.insert.x, tol.insert.y, angle, height, gap).bounds;
}

Bounds2 image_box(const Image& img) {
  Bounds2 b;
  const Vec2 at = img.insert.xy();
  const Vec2 u = img.u.xy() * img.size.x;
  const Vec2 v = img.v.xy() * img.size.y;
  extend_finite(b, at);
  extend_finite(b, at + u);
  extend_finite(b, at + v);
  extend_finite(b, at + u + v);
  return b;
}

}  // namespace

// [SECTION] Dispatch and spaces

namespace {

// The box of an entity of a kind measured from its own values alone (any
// kind but those `stored_bounds` gives the drawing to), before its own
// plane is seen from above.
Bounds2 alone_bounds(const Entity& e) {
  Bounds2 out;
  switch (e.kind.id()) {
    case KindId::LwPolyline:
      return lwpolyline_box(*e.kind.get_if<LwPolyline>());
    case KindId::Text: {
      const Text& t = *e.kind.get_if<Text>();
      if (blank(t.value)) return {};
      merge(out, text_box(t, chars_in(t.value)));
      return out;
    }
    case KindId::MText: {
      const MText& m = *e.kind.get_if<MText>();
      if (blank(m.contents)) return {};
      const auto written = ocs::as_written(m, e.common.extrusion());
      merge(out, mtext_box(written ? *written : m));
      return out;
    }
    case KindId::AttDef: {
      const Attrib& a = *e.kind.get_if<Attrib>();
      merge(out, text_box(a.text, chars_in(a.tag)));
      return out;
    }
    case KindId::Image:
      return image_box(*e.kind.get_if<Image>());
    case KindId::Viewport:
      // The first viewport of a layout is the sheet's own view: never drawn.
      if (e.kind.get_if<Viewport>()->id == 1) return {};
      return prims_box(e.kind);
    case KindId::Table:
      return table_box(*e.kind.get_if<Table>());
    default:
      return prims_box(e.kind);
  }
}

// The box of an entity drawn from its stored values, before its own plane is
// seen from above.
Bounds2 stored_bounds(const Drawing& d, const Entity& e, unsigned depth, BlockCache& cache) {
  Bounds2 out;
  switch (e.kind.id()) {
    case KindId::Insert:
      return insert_box(d, *e.kind.get_if<Insert>(), depth, cache);
    case KindId::Dimension:
      return dimension_box(d, *e.kind.get_if<Dimension>(), depth, cache);
    case KindId::MLeader:
      return mleader_box(d, e, *e.kind.get_if<MLeader>(), depth, cache);
    case KindId::Tolerance:
      merge(out, tolerance_box(d, *e.kind.get_if<Tolerance>()));
      return out;
    case KindId::Unknown: {
      const std::string name = kept_dimension_block(*e.kind.get_if<Unknown>());
      if (name.empty()) return {};
      if (depth >= kMaxDepth) {
        cache.note_cut_off();
      } else if (const Block* block = cache.block(d, name)) {
        merge(out, block_box(d, *block, depth, cache));
      }
      return out;
    }
    default:
      return alone_bounds(e);
  }
}

// `box`, drawn from the entity's stored values, with its plane seen from
// above.
Bounds2 seen_from_above(const Entity& e, const Bounds2& box) {
  // Most entities lie in the plan itself (the default extrusion): nothing
  // to map, and no call to find that out.
  const Vec3& n = e.common.extrusion();
  if (!box.is_valid() || (n.x == 0 && n.y == 0 && n.z == 1)) return box;
  const auto plan = ocs::plan_map(e);
  if (!plan) return box;
  Bounds2 out;
  for (const Vec2 p : {box.min, Vec2{box.max.x, box.min.y}, box.max, Vec2{box.min.x, box.max.y}}) {
    out.extend(plan->apply(p));
  }
  return out;
}

// What a block's content may hold for `own_box` to measure it: work counted
// as one an entity and one a polyline vertex.
constexpr std::size_t kOwnBoxWork = 256;

// The work of measuring an entity for `own_box`, or none when its box needs
// more than its own values or costs more than a few steps (a wide
// polyline's arcs are flattened).
std::optional<std::size_t> own_box_work(const Entity& e) {
  switch (e.kind.id()) {
    case KindId::Line:
    case KindId::Point:
    case KindId::Circle:
    case KindId::Arc:
    case KindId::Text:
      return 1;
    case KindId::LwPolyline: {
      const LwPolyline& pl = *e.kind.get_if<LwPolyline>();
      if (pl.const_width != 0) return std::nullopt;
      for (const geom::PolyVertex& v : pl.vertices) {
        if (v.start_width != 0 || v.end_width != 0) return std::nullopt;
      }
      return 1 + pl.vertices.size();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

Bounds2 bounds_in(const Drawing& d, const Entity& e, unsigned depth, BlockCache& cache) {
  return seen_from_above(e, stored_bounds(d, e, depth, cache));
}

std::optional<Bounds2> own_box(const Block& block) {
  if (block.entities.size() > kOwnBoxWork) return std::nullopt;
  std::size_t work = 0;
  Bounds2 local;
  // As block_box measures it: the entities that never count are passed
  // over, and those on layer "0" always count.
  for (const EntityRef& ref : block.entities.iter()) {
    const Entity& e = *ref;
    if (e.kind.id() == KindId::AttDef || !e.common.visible) continue;
    const auto w = own_box_work(e);
    if (!w || e.common.layer != "0") return std::nullopt;
    work += *w;
    if (work > kOwnBoxWork) return std::nullopt;
    merge(local, seen_from_above(e, alone_bounds(e)));
  }
  return local;
}

Bounds2 entity_bounds(const Drawing& d, const Entity& e, unsigned depth, BlockCache& cache) {
  if (depth > 0) return bounds_in(d, e, depth, cache);
  const AnnoDraw how = d.anno_draw(e);
  switch (how.kind) {
    case AnnoDraw::Kind::Hidden:
      return {};
    case AnnoDraw::Kind::Scaled:
      return bounds_in(d, anno::anno_scaled(e, how.factor), 0, cache);
    case AnnoDraw::Kind::AsStored:
      return bounds_in(d, e, 0, cache);
  }
  std::unreachable();
}

Bounds2 entity_bounds(const Drawing& d, const Entity& e, unsigned depth) {
  BlockCache cache;
  return entity_bounds(d, e, depth, cache);
}

// Reading ahead of a walk's references to blocks whose boxes are not held
// yet. Finding such a block and measuring it is a chain of reads, each
// needing the one before: the reference's payload, the slot of its name in
// the blocks' index, then the note the index keeps of a small block (the
// end of the chain) or the map's node, the block, its chunk list, the
// chunk, its list and the first record. On a walk's first pass none of them
// is in cache, and a drawing of many one-use blocks spent most of that pass
// waiting on them one after another. A reference some steps ahead is taken
// one link further every few steps, the next link asked for from memory,
// so the chains of several references are fetched at once and the walk
// finds each one's links in cache.
class BlockChains {
 public:
  BlockChains(const Drawing& d, BlockCache& cache) : drawing_(d), cache_(cache) {}

  // Before the walk measures refs[i] at depth 0, i counting up from 0 in
  // each list (and when it measures it, the lookup it makes is given its
  // name's hash).
  void step(std::span<const EntityRef> refs, std::size_t i) {
    if (i == 0) next_ = 0;
    if (active_ != 0) {
      for (Chain& c : chains_) {
        if (c.stage == Stage::Done) continue;
        if (c.wait != 0) {
          --c.wait;
          continue;
        }
        advance(c);
      }
    }
    Chain& next = chains_[next_];
    next_ = next_ + 1 == kAhead ? 0 : next_ + 1;
    if (next.name != nullptr) cache_.next_name(next.name, next.hash);
    if (next.stage != Stage::Done) --active_;
    next = Chain{};
    if (i + kAhead >= refs.size()) return;
    const Entity& e = *refs[i + kAhead];
    const Insert* ins = e.kind.get_if<Insert>();
    // A run of references to one block meets its links once.
    if (ins == nullptr || (last_ != nullptr && ins->block == *last_)) return;
    last_ = &ins->block;
    ask_record(e);
    prefetch_line(ins);
    next.at = ins;
    next.stage = Stage::Payload;
    next.wait = kGap - 1;
    ++active_;
  }

 private:
  enum class Stage : std::uint8_t { Done, Payload, Slot, Node, Held, ChunkList, Chunk, RefList };
  struct Chain {
    const void* at = nullptr;    // what the stage reads, asked for kGap steps before
    const char* name = nullptr;  // the block name's characters, once hashed
    std::size_t hash = 0;
    Stage stage = Stage::Done;
    std::uint8_t wait = 0;       // steps left before the stage reads
  };
  // A reference enters this many steps ahead: a chain that ends at a note
  // (three links) has them all asked for and read before the step that
  // measures it; a longer one is finished by the walk.
  static constexpr std::size_t kAhead = 10;
  // The steps between asking for a link and reading it: one step of the
  // walk takes less than a read from memory on a loaded machine, and a link
  // read a step after it was asked for held the walk up.
  static constexpr std::uint8_t kGap = 2;

  void advance(Chain& c) {
    switch (c.stage) {
      case Stage::Done:
        return;
      case Stage::Payload: {
        const std::string& name = static_cast<const Insert*>(c.at)->block;
        c.name = name.data();
        c.hash = ascii_ihash(name);
        ask(c, cache_.finder(drawing_).home(c.hash), Stage::Slot);
        return;
      }
      case Stage::Slot: {
        // A block with a note is measured from the note alone.
        const auto& blocks = cache_.finder(drawing_);
        if (const auto* note = static_cast<const unsigned char*>(blocks.guess_note(c.hash))) {
          prefetch_line(note);
          prefetch_line(note + NamedMap<Cow<Block>>::Finder::kNoteBytes - 1);
          finish(c);
          return;
        }
        // The lookup compares the name, then reads the value.
        const auto* entry = blocks.guess(c.hash);
        if (entry != nullptr) prefetch_line(&entry->first);
        ask(c, entry != nullptr ? &entry->second : nullptr, Stage::Node);
        return;
      }
      case Stage::Node: {
        const Block* b = static_cast<const Cow<Block>*>(c.at)->get();
        if (b != nullptr) {
          cache_.ask_for(*b);
          // The block's box and base point open it, its chunk list right
          // after them: all asked for at once.
          prefetch_line(&b->entities);
        }
        ask(c, b, Stage::Held);
        return;
      }
      case Stage::Held: {
        const Block* b = static_cast<const Block*>(c.at);
        if (cache_.holds(*b, 0)) {
          finish(c);
          return;
        }
        const auto& chunks = b->entities.chunks();
        ask(c, chunks.empty() ? nullptr : chunks.data(), Stage::ChunkList);
        return;
      }
      case Stage::ChunkList:
        ask(c, static_cast<const Cow<Chunk>*>(c.at)->get(), Stage::Chunk);
        return;
      case Stage::Chunk:
        ask(c, static_cast<const Chunk*>(c.at)->entities().data(), Stage::RefList);
        return;
      case Stage::RefList:
        ask_record(*static_cast<const EntityRef*>(c.at)->get());
        finish(c);
        return;
    }
  }
  // Every line of a record: measuring reads its kind, layer, flags and
  // points, and of a reference whether it is annotative.
  static void ask_record(const Entity& e) noexcept {
    for (std::size_t at = 0; at < sizeof(Entity); at += 64) {
      prefetch_line(reinterpret_cast<const unsigned char*>(&e) + at);
    }
  }
  void ask(Chain& c, const void* p, Stage next) noexcept {
    if (p == nullptr) {
      finish(c);
      return;
    }
    prefetch_line(p);
    c.at = p;
    c.stage = next;
    c.wait = kGap - 1;
  }

  void finish(Chain& c) noexcept {
    c.stage = Stage::Done;
    --active_;
  }

  const Drawing& drawing_;
  BlockCache& cache_;
  std::array<Chain, kAhead> chains_{};
  std::size_t next_ = 0;    // the chain of the reference measured next
  std::size_t active_ = 0;  // chains not done
  const std::string* last_ = nullptr;  // the block name of the last reference entered
};

}  // namespace kavrel::doc::extents

namespace kavrel::doc {

std::optional<BlockNote> IndexNote<Cow<Block>>::of(const Cow<Block>& block) {
  if (!block) return std::nullopt;
  const auto box = extents::own_box(*block);
  if (!box) return std::nullopt;
  return BlockNote{*box, block->base.xy()};
}

namespace {

// Spaces of this many entities and more are measured on several threads,
// each over a run of whole chunks.
constexpr std::uint64_t kMeasureInParallelFrom = 32768;

}  // namespace

extents::ShownText extents::TextHolders::shown(const Drawing& d, const Entity& e) {
  const Insert* ins = e.kind.get_if<Insert>();
  if (ins == nullptr || e.common.extrusion() != Vec3{0, 0, 1} || d.anno_draw(e).kind != AnnoDraw::Kind::AsStored) {
    return ShownText::None;
  }
  if (last_block_ == nullptr || ins->block != last_name_) {
    last_block_ = d.block(ins->block).get();
    if (last_block_ == nullptr) return ShownText::None;
    last_name_ = ins->block;
    last_holds_ = block_holds(d, *last_block_, 0);
  }
  if (last_holds_) return ShownText::Block;
  return ins->attribs.empty() ? ShownText::None : ShownText::Attributes;
}

bool extents::TextHolders::block_holds(const Drawing& d, const Block& block, unsigned depth) {
  if (const auto it = known_.find(&block); it != known_.end()) return it->second;
  // A block that refers to itself holds no text on the way round.
  known_.emplace(&block, false);
  const bool out = [&] {
    // A dimension's text and lines are laid out as well (the estimates know
    // only its points).
    constexpr std::uint32_t kTexts = kind_bit(KindId::Text) | kind_bit(KindId::MText) | kind_bit(KindId::Dimension);
    for (const auto& chunk : block.entities.chunks()) {
      const std::uint32_t kinds = chunk->kinds();
      if ((kinds & kTexts) != 0) return true;
      if ((kinds & kind_bit(KindId::Insert)) == 0 || depth + 1 >= kMaxDepth) continue;
      for (const EntityRef& e : chunk->entities()) {
        const Insert* ins = e->kind.get_if<Insert>();
        if (ins == nullptr) continue;
        if (!ins->attribs.empty()) return true;
        const Block* inner = d.block(ins->block).get();
        if (inner != nullptr && block_holds(d, *inner, depth + 1)) return true;
      }
    }
    return false;
  }();
  known_[&block] = out;
  return out;
}

geom::Bounds2 Drawing::extents(const Space& s, OwnTexts texts) const {
  const EntityStore* store = space(s);
  if (store == nullptr) return {};
  const auto& chunks = store->chunks();
  // Block boxes an earlier call measured hold while the drawing's blocks and
  // what their boxes depend on are unchanged: a drawing of many inserts
  // measures each block once, not once per call.
  const std::shared_ptr<const extents::BlockCache> kept = extents::kept_block_boxes(*this);
  const LayerLookup layer_lookup(layers);
  const bool leave_texts = texts != OwnTexts::Estimated;
  const bool leave_references = texts == OwnTexts::WithReferences;
  constexpr std::uint32_t kOwnTextKinds =
      kind_bit(KindId::Text) | kind_bit(KindId::MText) | kind_bit(KindId::AttDef);
  // The box of chunks [from, to): the boxes of runs merge into the box of
  // all of them whatever their order. The cache serves one run: the drawing
  // cannot change meanwhile, and cached boxes do not depend on the order
  // they were met in.
  const auto measure = [&](std::size_t from, std::size_t to, extents::BlockCache& cache) {
    // A cache holds a box per block met; the run's own references meet at
    // most one block each (nested ones more, and then its table grows).
    const std::uint64_t all_blocks = blocks->size();
    std::uint64_t run = 0;
    for (std::size_t c = from; c < to && run < all_blocks; ++c) run += chunks[c]->size();
    cache.room_for(static_cast<std::size_t>(std::min(all_blocks, run)));
    geom::Bounds2 out;
    ShownLayers shown_layers(layer_lookup);
    const bool any_hidden = !hidden_objects->empty();
    // Only a walk with no boxes kept reads ahead: a later one finds the box
    // of every block met before without measuring it, and the rest name no
    // block or one nothing met.
    std::optional<extents::BlockChains> ahead;
    if (!kept) ahead.emplace(*this, cache);
    extents::TextHolders holders;
    for (std::size_t c = from; c < to; ++c) {
      const auto& refs = chunks[c]->entities();
      for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i + 32 < refs.size()) prefetch_line(&refs[i + 32]->handle);
        if (ahead) ahead->step(refs, i);
        const Entity& e = *refs[i];
        // is_visible, with each layer's state looked up once per walk.
        if (!e.common.visible) continue;
        if (!shown_layers.shown(e.common.layer) || (any_hidden && is_hidden_object(e.handle))) continue;
        if (leave_texts && (kind_bit(e.kind.id()) & kOwnTextKinds) != 0) continue;
        if (leave_references && e.kind.id() == KindId::Insert) {
          switch (holders.shown(*this, e)) {
            case extents::ShownText::None:
              break;
            case extents::ShownText::Attributes:
              // The block as the estimates place it; its attributes are laid out.
              extents::merge(out, extents::seen_from_above(e, extents::insert_box(*this, *e.kind.get_if<Insert>(), 0,
                                                                                  cache, extents::Attribs::Left)));
              continue;
            case extents::ShownText::Block:
              continue;
          }
        }
        extents::merge(out, extents::entity_bounds(*this, e, 0, cache));
      }
    }
    return out;
  };
  const std::size_t threads = std::min<std::size_t>(usable_cpus(), chunks.size());
  // A walk with nothing kept keeps its boxes in the blocks under a new mark,
  // which the drawing keeps for the walks after it.
  const std::uint64_t mark = kept ? 0 : extents::BlockCache::new_mark();
  if (store->size() < kMeasureInParallelFrom || threads < 2) {
    extents::BlockCache cache(&layer_lookup);
    cache.use_kept(kept);
    if (!kept) cache.in_blocks(mark);
    const geom::Bounds2 out = measure(0, chunks.size(), cache);
    if (cache.added() || !kept) extents::keep_block_boxes(*this, std::move(cache).boxes());
    return out;
  }
  std::vector<geom::Bounds2> parts(threads);
  std::vector<extents::BlockCache> caches;
  caches.reserve(threads);
  for (std::size_t k = 0; k < threads; ++k) {
    caches.emplace_back(&layer_lookup).use_kept(kept);
    if (!kept) caches.back().in_blocks(mark);
  }
  run_parts(threads, [&](std::size_t k) {
    parts[k] = measure(chunks.size() * k / threads, chunks.size() * (k + 1) / threads, caches[k]);
  });
  geom::Bounds2 out;
  for (const geom::Bounds2& part : parts) extents::merge(out, part);
  if (!kept || std::ranges::any_of(caches, [](const extents::BlockCache& c) { return c.added(); })) {
    extents::BlockCache all = std::move(caches[0]).boxes();
    for (std::size_t k = 1; k < threads; ++k) all.add_boxes(caches[k]);
    extents::keep_block_boxes(*this, std::move(all));
  }
  return out;
}

}  // namespace kavrel::doc
