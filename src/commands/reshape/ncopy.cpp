// NCOPY: copies objects nested inside a block reference, at any depth, into
// the current space as independent objects, where the reference shows them
// (optionally moved). The walk is bounded in depth, in leaves and in the
// number of references it visits, so a block of blocks of blocks cannot
// stall it.
//
// Call flow of NcopyM:
//   { pick ─► nearest leaf }* ─► Enter ─► base point ─► second point ─► Done
//                                       └► Enter | keyword ─► in place ─► Done
#include <compare>
#include <string>

#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "engine/curves.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

using geom::Mat3;
using geom::Vec2;

namespace ncopy_impl {
namespace {

// Depth counts from 0 at the picked reference and the walk stops only above this value, so 16
// levels of blocks are read. Reaching this cap or the leaf cap ends that part of the walk quietly
// with what was collected; only the visit budget is reported as an error.
constexpr std::size_t kMaxDepth = 15;
constexpr std::size_t kMaxLeaves = 20000;
constexpr std::size_t kMaxPicked = 20000;
// Limits only what is drawn while the cursor moves; the final placement still copies every picked
// object.
constexpr std::size_t kMaxPreview = 500;

EngineError too_many_references() {
  return other("The block reference nests more than " + std::to_string(kMaxNestedVisits) +
               " block references; nothing was copied.");
}

// State shared by all levels of one recursive walk. It refers to the drawing and to the caller's
// vector, so both must outlive it, and visits has to be a single running total rather than a count
// per level.
struct Walk {
  const doc::Drawing& drawing;
  std::vector<Leaf>& out;
  std::size_t visits = 0;
};

// Appends the leaves of one reference; false when the walk ran over its
// budget of visited references.
bool nested_leaves(Walk& w, const doc::Insert& ref, const Mat3& parent, std::size_t depth) {
  if (depth > kMaxDepth || w.out.size() >= kMaxLeaves) return true;
  // A reference whose block is not in the drawing contributes no leaves and is not treated as a
  // failure.
  const auto& block = w.drawing.block(ref.block);
  if (!block) return true;
  // Composes this reference's own transform with those of the references around it, so m takes
  // block coordinates all the way to the space of the outermost reference. The block's base point
  // goes in because it is the point that lands on the insertion point.
  const Mat3 m = parent.then_before(ref.transform({block->base.x, block->base.y}));
  for (const auto& e : block->entities.iter()) {
    if (w.out.size() >= kMaxLeaves) return true;
    // Attribute definitions belong to the block itself and are not shown as objects by the
    // reference, so they are not leaves.
    if (e->kind.id() == doc::KindId::AttDef) continue;
    if (const auto* inner = e->kind.get_if<doc::Insert>()) {
      // Neither the depth nor the leaf cap bounds this work alone: blocks that hold only ten
      // references each, six levels deep, cost over a million visits without yielding one leaf.
      // The outermost reference is not counted.
      if (++w.visits > kMaxNestedVisits) return false;
      if (!nested_leaves(w, *inner, m, depth + 1)) return false;
      continue;
    }
    // The leaf is a copy, so transforming it leaves the block definition and its other references
    // as they are.
    Leaf leaf{e->common, e->kind};
    leaf.kind.transform(m);
    w.out.push_back(std::move(leaf));
  }
  return true;
}

// The leaf nearest p, measured as a pick measures objects, the earliest on
// equal distance; none without leaves.
std::optional<std::size_t> nearest_leaf(const Session& s, std::span<const Leaf> leaves, Vec2 p) {
  std::optional<std::size_t> best;
  double best_d = 0;
  const double t = s.pick_tolerance() / 4;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    // The distance function takes an entity, so each leaf is wrapped in a temporary one with an
    // empty handle; it never enters the drawing.
    const doc::Entity e{leaves[i].kind, leaves[i].common, doc::Handle{}};
    const double d = select::entity_distance(*s.drawing(), e, p.x, p.y, t);
    // The strict comparison keeps the earliest leaf on a tie: distances 3, 1, 1 choose index 1.
    // The total order also gives a NaN a fixed place, where a plain less-than would be false for
    // it on either side.
    if (!best || std::strong_order(d, best_d) < 0) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

}  // namespace
}  // namespace ncopy_impl

// Resolves the handle, insists on a block reference and walks it from the identity transform at
// depth 0. An empty vector is a valid result, for an empty block for instance, so callers must
// test for it.
std::expected<std::vector<Leaf>, EngineError> leaves_of(Session& s, doc::Handle h) {
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  const auto* ref = e->kind.get_if<doc::Insert>();
  if (ref == nullptr) return std::unexpected(other("Select a block reference."));
  std::vector<Leaf> out;
  ncopy_impl::Walk walk{*s.drawing(), out};
  if (!ncopy_impl::nested_leaves(walk, *ref, Mat3::identity(), 0)) {
    return std::unexpected(ncopy_impl::too_many_references());
  }
  return out;
}

// Adds each leaf, shifted by delta, to the session's current space and returns the new handles in
// the order of the leaves.
std::expected<std::vector<doc::Handle>, EngineError> place_copies(Session& s, std::span<const Leaf> leaves,
                                                                 Vec2 delta) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Space space = s.space();
  // All copies or none: built on a working copy and committed once.
  doc::Drawing w = *current;
  const Mat3 shift = Mat3::translate(delta);
  std::vector<doc::Handle> out;
  out.reserve(leaves.size());
  for (const Leaf& leaf : leaves) {
    doc::Entity e{leaf.kind, leaf.common, doc::Handle{}};
    e.kind.transform(shift);
    auto h = modify::work::push(w, space, std::move(e));
    // Returning here drops the working copy, so copies already pushed into it never reach the
    // session.
    if (!h) return std::unexpected(h.error());
    out.push_back(*h);
  }
  // With no leaves there is nothing to commit, and the session's drawing is not replaced.
  if (out.empty()) return out;
  if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return out;
}

// Scripted form: uses the first target only and copies all its leaves, or just the one nearest
// `pick` when that is given.
std::expected<JsonValue, EngineError> run_ncopy(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad("ncopy", "`handle` (block reference) is required"));
  auto leaves = leaves_of(s, targets->front());
  if (!leaves) return std::unexpected(leaves.error());
  if (p.if_object() != nullptr) {
    if (const auto pick = point_param(p, "pick")) {
      const auto i = ncopy_impl::nearest_leaf(s, *leaves, *pick);
      std::vector<Leaf> one;
      // Moving out of the list is fine because the whole list is replaced right after. If there
      // was no leaf, the replacement is empty too and the check below reports it.
      if (i) one.push_back(std::move((*leaves)[*i]));
      *leaves = std::move(one);
    }
  }
  if (leaves->empty()) return std::unexpected(other("The block reference has no nested objects."));
  Vec2 delta{0, 0};
  // An explicit `delta` wins over `from` and `to`, which count only as a pair: from (1,2) to (5,2)
  // shifts by (4,0). With neither, the copies land exactly where the reference shows them.
  if (const auto d = point_param(p, "delta")) {
    delta = *d;
  } else if (const auto from = point_param(p, "from"), to = point_param(p, "to"); from && to) {
    delta = *to - *from;
  }
  auto made = place_copies(s, *leaves, delta);
  if (!made) return std::unexpected(made.error());
  return draw::added_all(*made);
}

// [SECTION] The NCOPY machine

namespace ncopy_impl {
namespace {

// The stage is held in two fields: selected_ turns true when picking ends, then base_ receives the
// first point. prompt and input test them in that same order, so a new stage has to be added to
// both.
class NcopyM final : public Interactive {
 public:
  std::string name() const override { return "NCOPY"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Drops any earlier selection, since nested objects can only be gathered by picking points.
    s.set_selection({});
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    const Accept pts = draw::accept_point_enter();
    if (!selected_) return Prompt::ask("Select nested objects to copy", pts).kw({"Settings"});
    if (!base_) {
      return Prompt::ask("Specify base point", pts).kw({"Displacement", "Multiple"}).with_default("Displacement");
    }
    Prompt p = Prompt::ask("Specify second point or <use first point as displacement>", pts);
    p.base = *base_;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* pt = in.as<Input::Point>();
    const bool enter = in.is<Input::Enter>();
    if (!selected_) {
      if (pt != nullptr) return pick(s, pt->p);
      if (in.is<Input::Keyword>()) {
        s.echo("Insert mode: Copy (nested objects are copied as independent objects).");
        return Step::Continue;
      }
      if (!enter) return Step::Continue;
      // Enter before anything was picked ends the command without touching the drawing.
      if (picked_.empty()) return Step::Cancelled;
      selected_ = true;
      return Step::Continue;
    }
    if (!base_) {
      if (pt != nullptr) {
        base_ = pt->p;
        return Step::Continue;
      }
      if (enter || in.is<Input::Keyword>()) return place(s, {0, 0});
      return Step::Continue;
    }
    if (pt != nullptr) return place(s, pt->p - *base_);
    // Enter takes the first point itself as the displacement: a base point of (3,4) moves the
    // copies by 3 and 4.
    if (enter) return place(s, *base_);
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 c) const override {
    if (!base_) return {};
    const Mat3 shift = Mat3::translate(c - *base_);
    std::vector<doc::EntityKind> out;
    const std::size_t n = std::min(picked_.size(), kMaxPreview);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(picked_[i].kind);
      out.back().transform(shift);
    }
    return out;
  }

 private:
  std::expected<Step, EngineError> pick(Session& s, Vec2 p) {
    const auto h = curves::pick_at(s, p.x, p.y);
    if (!h) return std::unexpected(other("*Invalid selection*"));
    auto leaves = leaves_of(s, *h);
    if (!leaves) return std::unexpected(leaves.error());
    const auto i = nearest_leaf(s, *leaves, p);
    if (!i) return std::unexpected(other("Nothing nested there."));
    // The type name is read before the next line moves the leaf out of the list.
    s.echo("Nested object: " + std::string((*leaves)[*i].kind.type_name()));
    if (picked_.size() < kMaxPicked) picked_.push_back(std::move((*leaves)[*i]));
    return Step::Continue;
  }

  std::expected<Step, EngineError> place(Session& s, Vec2 delta) {
    auto made = place_copies(s, picked_, delta);
    if (!made) return std::unexpected(made.error());
    return Step::Done;
  }

  bool selected_ = false;
  std::optional<Vec2> base_;
  std::vector<Leaf> picked_;
};

}  // namespace
}  // namespace ncopy_impl

std::expected<std::unique_ptr<Interactive>, EngineError> make_ncopy(const Session&) {
  return std::make_unique<ncopy_impl::NcopyM>();
}

}  // namespace kavrel::commands::reshape
